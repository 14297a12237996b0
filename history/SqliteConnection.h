#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include <QLibrary>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace kz {

// One connection to an SQLite database through SQLite's own C library,
// which is loaded for the connection and unloaded when it goes, with the
// heap its work grew given back: a program that opens the database for a
// piece of work now and then carries no SQL code, nor SQLite's memory,
// between the pieces.
//
// Every failure is kept as SQLite's own result code and message (the last
// one in LastError), so that what is said names SQLite's reason.
class TSqliteConnection {
public:
    struct TError {
        int Code = 0; // SQLite's extended result code; 0 when none
        QString Message;
        // The file is damaged or is no database, as against busy, read-only
        // or missing.
        bool IsDamage() const;
    };
    enum class TAccess {
        ReadWrite, // a path; made when missing
        ReadOnly,  // a file: URI, with its query (mode=ro, immutable=1)
    };
    class TStatement;

    TSqliteConnection();
    ~TSqliteConnection();
    TSqliteConnection(const TSqliteConnection&) = delete;
    TSqliteConnection& operator=(const TSqliteConnection&) = delete;

    // Loads the library and opens the database; false with LastError set.
    bool Open(const QString& name, TAccess access, int busyTimeoutMs);
    bool IsOpen() const { return db != nullptr; }
    // Runs statements that return no rows.
    bool Exec(const char* sql);
    // The first column of a statement's first row as text (a null QString
    // when it gives no row); nullopt when it fails.
    std::optional<QString> FirstText(const char* sql);
    // The rows the last INSERT, UPDATE or DELETE changed.
    int Changes() const;
    // Keeps the write-ahead log and its index beside the file when the last
    // connection closes (after copying the log into the file and emptying
    // it), so that a reader finds them while this program runs.
    bool KeepLog();
    const TError& LastError() const { return error; }
    // Records a failure found by the caller (a row that should be there).
    void Fail(const QString& message);

private:
    struct TApi;
    // Records SQLite's last failure on the connection; returns false.
    bool Failed();
    QLibrary library;
    std::unique_ptr<TApi> api;
    sqlite3* db = nullptr;
    // The library was loaded by this connection (not already in the
    // process): SQLite is shut down before it is unloaded, so that what it
    // allocated for itself goes with it.
    bool ownLoad = false;
    TError error;
};

// A prepared statement on an open connection, finalized with the object.
// A failure to prepare or to step is recorded on the connection.
class TSqliteConnection::TStatement {
public:
    TStatement(TSqliteConnection& connection, const char* sql);
    TStatement(TSqliteConnection& connection, const QString& sql);
    ~TStatement();
    TStatement(const TStatement&) = delete;
    TStatement& operator=(const TStatement&) = delete;

    bool IsValid() const { return statement != nullptr; }
    // Parameters count from 1. A null text is bound as an empty text (the
    // history's columns refuse NULL).
    void Bind(int index, std::int64_t value);
    void Bind(int index, const QString& text);
    // Steps once: true with a row to read; false at the end or on a failure.
    bool Next();
    // Steps to the end: true unless it failed.
    bool Run();
    bool Failed() const { return failed; }
    std::int64_t Int(int column) const;
    QString Text(int column) const;
    // Ready to run again with new parameters.
    void Reset();

private:
    TSqliteConnection& connection;
    sqlite3_stmt* statement = nullptr;
    bool failed = false;
};

} // namespace kz
