/*
 * Wraps a SQLite connection whose library is loaded at run time through QLibrary, with its
 * functions resolved into TApi. SQLite's code therefore stays in the process only while a
 * connection lives. Open loads, resolves and opens. The destructor closes the handle, shuts SQLite
 * down if this object did the first load, unloads the library and returns free heap. Failures are
 * kept on the connection: Failed copies SQLite's code and message, and Fail sets a message of its
 * own. A TStatement uses its connection's handle and api, so it must go before the connection
 * does.
 */
#include "SqliteConnection.h"

#include <dlfcn.h>

#include <sqlite3.h>

#include <QByteArray>

#include "FreeMemory.h"

namespace kz {

namespace {

// The name the dynamic linker knows SQLite's library by (QLibrary's
// "sqlite3", version 0).
constexpr const char* LibraryFile = "libsqlite3.so.0";

bool AlreadyLoaded() {
    // RTLD_NOLOAD only finds a library that is already mapped; the handle is closed at once to
    // drop the reference this lookup added.
    void* handle = ::dlopen(LibraryFile, RTLD_LAZY | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

} // namespace

bool TSqliteConnection::TError::IsDamage() const {
    // An extended code keeps its primary code in the low byte, so SQLITE_CORRUPT_VTAB also counts
    // as damage.
    const int primary = Code & 0xFF;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}

// The functions of SQLite's library a connection calls, resolved once per
// load.
struct TSqliteConnection::TApi {
    decltype(&sqlite3_open_v2) Open = nullptr;
    decltype(&sqlite3_close) Close = nullptr;
    decltype(&sqlite3_shutdown) Shutdown = nullptr;
    decltype(&sqlite3_busy_timeout) BusyTimeout = nullptr;
    decltype(&sqlite3_exec) Exec = nullptr;
    decltype(&sqlite3_changes) Changes = nullptr;
    decltype(&sqlite3_file_control) FileControl = nullptr;
    decltype(&sqlite3_extended_errcode) ErrorCode = nullptr;
    decltype(&sqlite3_errmsg16) ErrorMessage = nullptr;
    decltype(&sqlite3_errstr) ErrorText = nullptr;
    decltype(&sqlite3_prepare_v2) Prepare = nullptr;
    decltype(&sqlite3_bind_text16) BindText = nullptr;
    decltype(&sqlite3_bind_int64) BindInt = nullptr;
    decltype(&sqlite3_step) Step = nullptr;
    decltype(&sqlite3_reset) Reset = nullptr;
    decltype(&sqlite3_clear_bindings) ClearBindings = nullptr;
    decltype(&sqlite3_column_int64) ColumnInt = nullptr;
    decltype(&sqlite3_column_text16) ColumnText = nullptr;
    decltype(&sqlite3_column_bytes16) ColumnBytes = nullptr;
    decltype(&sqlite3_finalize) Finalize = nullptr;

    bool Resolve(QLibrary& library) {
        // Each pointer is cast to its own declared type; the && chain stops at the first missing
        // symbol and Resolve returns false.
        const auto get = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                library.resolve(name));
            return function != nullptr;
        };
        return get(Open, "sqlite3_open_v2") && get(Close, "sqlite3_close") &&
               get(Shutdown, "sqlite3_shutdown") && get(BusyTimeout, "sqlite3_busy_timeout") &&
               get(Exec, "sqlite3_exec") && get(Changes, "sqlite3_changes") &&
               get(FileControl, "sqlite3_file_control") &&
               get(ErrorCode, "sqlite3_extended_errcode") &&
               get(ErrorMessage, "sqlite3_errmsg16") && get(ErrorText, "sqlite3_errstr") &&
               get(Prepare, "sqlite3_prepare_v2") && get(BindText, "sqlite3_bind_text16") &&
               get(BindInt, "sqlite3_bind_int64") && get(Step, "sqlite3_step") &&
               get(Reset, "sqlite3_reset") && get(ClearBindings, "sqlite3_clear_bindings") &&
               get(ColumnInt, "sqlite3_column_int64") && get(ColumnText, "sqlite3_column_text16") &&
               get(ColumnBytes, "sqlite3_column_bytes16") && get(Finalize, "sqlite3_finalize");
    }
};

TSqliteConnection::TSqliteConnection() = default;

TSqliteConnection::~TSqliteConnection() {
    if (db)
        api->Close(db);
    // Shutdown runs only when this connection mapped the library, so another user of an already
    // loaded SQLite keeps its state.
    if (api && ownLoad)
        api->Shutdown();
    api.reset();
    // Unloaded with its code, and the heap its work grew given back: what
    // the program keeps is what it had before.
    if (library.isLoaded())
        library.unload();
    platform::ReturnFreeMemory();
}

bool TSqliteConnection::Open(const QString& name, TAccess access, int busyTimeoutMs) {
    // This is checked before load, since after load the library is always mapped.
    ownLoad = !AlreadyLoaded();
    library.setFileNameAndVersion(QStringLiteral("sqlite3"), 0);
    auto functions = std::make_unique<TApi>();
    if (!library.load() || !functions->Resolve(library)) {
        error = TError{
            SQLITE_ERROR,
            QStringLiteral("SQLite's library cannot be loaded (%1)").arg(library.errorString())};
        // After a failed resolve the library is unloaded here and api stays empty, so the
        // destructor calls nothing in it.
        if (library.isLoaded())
            library.unload();
        return false;
    }
    api = std::move(functions);
    // Only read-only opens take URI names; read-write opens create a missing file.
    const int flags = access == TAccess::ReadOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_URI
                                                  : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    sqlite3* opened = nullptr;
    const int result = api->Open(name.toUtf8().constData(), &opened, flags, nullptr);
    db = opened; // also on failure: its message is read, then it is closed
    if (result != SQLITE_OK) {
        // Failed reads the message from the half-opened handle; when that handle reports OK, the
        // open's own result code is kept instead.
        Failed();
        if (error.Code == SQLITE_OK)
            error.Code = result;
        api->Close(db);
        db = nullptr;
        return false;
    }
    // A locked file is retried for up to busyTimeoutMs before a statement fails as busy.
    api->BusyTimeout(db, busyTimeoutMs);
    return true;
}

bool TSqliteConnection::Failed() {
    // Without a handle the code is SQLITE_ERROR and the text comes from sqlite3_errstr.
    error.Code = db ? api->ErrorCode(db) : SQLITE_ERROR;
    const auto* message = db ? static_cast<const char16_t*>(api->ErrorMessage(db)) : nullptr;
    error.Message = message ? QString::fromUtf16(message) : QString();
    if (error.Message.isEmpty())
        error.Message = QString::fromUtf8(api->ErrorText(error.Code));
    // Always false, so callers write "ok || Failed()" to record the error and still return false.
    return false;
}

void TSqliteConnection::Fail(const QString& message) {
    error = TError{SQLITE_ERROR, message};
}

bool TSqliteConnection::Exec(const char* sql) {
    if (!db)
        return false;
    return api->Exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK || Failed();
}

// The first column of the first row; nullopt on failure; a null QString when there was no row.
std::optional<QString> TSqliteConnection::FirstText(const char* sql) {
    TStatement statement(*this, sql);
    if (statement.Next())
        return statement.Text(0);
    if (statement.Failed())
        return std::nullopt;
    return QString();
}

int TSqliteConnection::Changes() const {
    return db ? api->Changes(db) : 0;
}

bool TSqliteConnection::KeepLog() {
    int keep = 1;
    // With the value 1, SQLite keeps the write-ahead log after the last connection closes instead
    // of deleting it.
    return db &&
           (api->FileControl(db, "main", SQLITE_FCNTL_PERSIST_WAL, &keep) == SQLITE_OK || Failed());
}

TSqliteConnection::TStatement::TStatement(TSqliteConnection& connection, const char* sql)
    : connection(connection) {
    if (!connection.db)
        return;
    // -1 makes SQLite read sql up to its terminating zero. A failed prepare may leave a statement
    // behind; it is finalized and set to null, so every later call sees none.
    if (connection.api->Prepare(connection.db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        connection.Failed();
        connection.api->Finalize(statement);
        statement = nullptr;
        failed = true;
    }
}

TSqliteConnection::TStatement::TStatement(TSqliteConnection& connection, const QString& sql)
    : TStatement(connection, sql.toUtf8().constData()) {}

TSqliteConnection::TStatement::~TStatement() {
    if (statement)
        connection.api->Finalize(statement);
}

void TSqliteConnection::TStatement::Bind(int index, std::int64_t value) {
    if (statement)
        connection.api->BindInt(statement, index, value);
}

void TSqliteConnection::TStatement::Bind(int index, const QString& text) {
    if (!statement)
        return;
    static const char16_t empty[] = u"";
    // A null QString binds as zero-length text rather than as SQL NULL.
    const void* characters = text.isNull() ? static_cast<const void*>(empty) : text.utf16();
    // The length is in bytes, two per UTF-16 unit; SQLITE_TRANSIENT makes SQLite copy the text, so
    // the QString may go after the call.
    connection.api->BindText(statement, index, characters,
                             static_cast<int>(text.size() * sizeof(char16_t)), SQLITE_TRANSIENT);
}

bool TSqliteConnection::TStatement::Next() {
    // A statement that failed to prepare counts as a failed step, without calling SQLite.
    if (!statement) {
        failed = true;
        return false;
    }
    const int result = connection.api->Step(statement);
    if (result == SQLITE_ROW)
        return true;
    // Any code other than a row or done is an error, marked on the statement and copied to the
    // connection.
    if (result != SQLITE_DONE) {
        failed = true;
        connection.Failed();
    }
    return false;
}

bool TSqliteConnection::TStatement::Run() {
    // Steps past every row, discarding them; the result is false once any step failed.
    while (Next()) {
    }
    return !failed;
}

std::int64_t TSqliteConnection::TStatement::Int(int column) const {
    return connection.api->ColumnInt(statement, column);
}

QString TSqliteConnection::TStatement::Text(int column) const {
    const auto* characters =
        static_cast<const char16_t*>(connection.api->ColumnText(statement, column));
    // ColumnText is called before ColumnBytes, so the byte count is that of the UTF-16 form;
    // halving it gives the number of characters.
    return QString::fromUtf16(characters, connection.api->ColumnBytes(statement, column) /
                                              static_cast<int>(sizeof(char16_t)));
}

void TSqliteConnection::TStatement::Reset() {
    if (!statement)
        return;
    // Reset rewinds the statement and ClearBindings sets every parameter back to NULL. Clearing
    // failed keeps an earlier run's error from marking the next run.
    connection.api->Reset(statement);
    connection.api->ClearBindings(statement);
    failed = false;
}

} // namespace kz
