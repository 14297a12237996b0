#include "HistoryPeek.h"

#include <sys/stat.h>

#include <sqlite3.h>

#include <QFile>
#include <QUrl>

namespace kz {

namespace {

bool IsFile(const QString& name) {
    struct stat st {};
    return ::lstat(QFile::encodeName(name).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

bool MissingOrFile(const QString& name) {
    struct stat st {};
    return ::lstat(QFile::encodeName(name).constData(), &st) != 0 || S_ISREG(st.st_mode);
}

} // namespace

// The few functions of SQLite's library a peek calls.
struct THistoryPeek::TApi {
    decltype(&sqlite3_open_v2) Open = nullptr;
    decltype(&sqlite3_close_v2) Close = nullptr;
    decltype(&sqlite3_busy_timeout) BusyTimeout = nullptr;
    decltype(&sqlite3_prepare_v2) Prepare = nullptr;
    decltype(&sqlite3_bind_text16) BindText = nullptr;
    decltype(&sqlite3_bind_int64) BindInt = nullptr;
    decltype(&sqlite3_step) Step = nullptr;
    decltype(&sqlite3_column_int64) ColumnInt = nullptr;
    decltype(&sqlite3_column_text16) ColumnText = nullptr;
    decltype(&sqlite3_column_bytes16) ColumnBytes = nullptr;
    decltype(&sqlite3_finalize) Finalize = nullptr;

    bool Resolve(QLibrary& library) {
        const auto get = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                library.resolve(name));
            return function != nullptr;
        };
        return get(Open, "sqlite3_open_v2") && get(Close, "sqlite3_close_v2") &&
               get(BusyTimeout, "sqlite3_busy_timeout") && get(Prepare, "sqlite3_prepare_v2") &&
               get(BindText, "sqlite3_bind_text16") && get(BindInt, "sqlite3_bind_int64") &&
               get(Step, "sqlite3_step") && get(ColumnInt, "sqlite3_column_int64") &&
               get(ColumnText, "sqlite3_column_text16") &&
               get(ColumnBytes, "sqlite3_column_bytes16") && get(Finalize, "sqlite3_finalize");
    }
};

THistoryPeek::THistoryPeek(const QString& path, int busyTimeoutMs, int schemaVersion)
    : library(QStringLiteral("sqlite3"), 0) {
    // A link is never followed and a pipe would block the open; a missing
    // file is not made.
    if (!IsFile(path) || !MissingOrFile(path + QStringLiteral("-wal")) ||
        !MissingOrFile(path + QStringLiteral("-shm")))
        return;
    auto* functions = new TApi;
    if (!library.load() || !functions->Resolve(library)) {
        delete functions;
        return;
    }
    api = functions;
    // As a reader: while a meter writes, its log and index are read with
    // the file; without them the file is opened as immutable, so that
    // nothing is made beside it.
    const bool logInUse =
        IsFile(path + QStringLiteral("-wal")) && IsFile(path + QStringLiteral("-shm"));
    QUrl url = QUrl::fromLocalFile(path);
    url.setQuery(logInUse ? QStringLiteral("mode=ro") : QStringLiteral("mode=ro&immutable=1"));
    sqlite3* opened = nullptr;
    const int result = api->Open(url.toString(QUrl::FullyEncoded).toUtf8().constData(), &opened,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
    if (result != SQLITE_OK) {
        api->Close(opened);
        return;
    }
    db = opened;
    api->BusyTimeout(db, busyTimeoutMs);
    // A file of a later schema version is not read; an earlier one holds
    // the tables read here.
    sqlite3_stmt* statement = nullptr;
    bool ours = false;
    if (api->Prepare(db, "PRAGMA user_version", -1, &statement, nullptr) == SQLITE_OK &&
        api->Step(statement) == SQLITE_ROW) {
        const auto version = api->ColumnInt(statement, 0);
        ours = version >= 0 && version <= schemaVersion;
    }
    api->Finalize(statement);
    if (!ours) {
        api->Close(db);
        db = nullptr;
    }
}

THistoryPeek::~THistoryPeek() {
    if (db)
        api->Close(db);
    delete api;
    // Unloaded with its code: what the meter keeps is what it had before.
    if (library.isLoaded())
        library.unload();
}

bool THistoryPeek::Query(const char* sql, const std::function<void(sqlite3_stmt*)>& bind,
                         const std::function<void(sqlite3_stmt*)>& row) const {
    if (!db)
        return false;
    sqlite3_stmt* statement = nullptr;
    if (api->Prepare(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        api->Finalize(statement);
        return false;
    }
    bind(statement);
    int step;
    while ((step = api->Step(statement)) == SQLITE_ROW)
        row(statement);
    api->Finalize(statement);
    return step == SQLITE_DONE;
}

QString THistoryPeek::Text(sqlite3_stmt* statement, int column) const {
    const auto* characters = static_cast<const char16_t*>(api->ColumnText(statement, column));
    return QString::fromUtf16(characters, api->ColumnBytes(statement, column) / 2);
}

std::uint64_t THistoryPeek::Count(sqlite3_stmt* statement, int column) const {
    const sqlite3_int64 value = api->ColumnInt(statement, column);
    return value > 0 ? static_cast<std::uint64_t>(value) : std::uint64_t{0};
}

std::optional<std::vector<THistoryPeek::THour>>
THistoryPeek::Hours(const QString& interface, std::int64_t first, std::int64_t end) const {
    std::vector<THour> hours;
    const bool read = Query(
        "SELECT b.hour, b.down, b.up FROM buckets b"
        " JOIN interfaces i ON i.id = b.interface"
        " WHERE i.name = ? AND b.hour >= ? AND b.hour < ?",
        [&](sqlite3_stmt* statement) {
            api->BindText(statement, 1, interface.utf16(), static_cast<int>(interface.size() * 2),
                          SQLITE_TRANSIENT);
            api->BindInt(statement, 2, first);
            api->BindInt(statement, 3, end);
        },
        [&](sqlite3_stmt* statement) {
            hours.push_back(
                THour{api->ColumnInt(statement, 0), Count(statement, 1), Count(statement, 2)});
        });
    return read ? std::optional(std::move(hours)) : std::nullopt;
}

std::optional<std::vector<TProgramBuckets::THour>>
THistoryPeek::ProgramHours(std::int64_t first, std::int64_t end) const {
    std::vector<TProgramBuckets::THour> hours;
    const bool read = Query(
        "SELECT b.hour, p.key, p.name, p.icon, p.kind, b.down, b.up"
        " FROM program_buckets b JOIN programs p ON p.id = b.program"
        " WHERE b.hour >= ? AND b.hour < ?",
        [&](sqlite3_stmt* statement) {
            api->BindInt(statement, 1, first);
            api->BindInt(statement, 2, end);
        },
        [&](sqlite3_stmt* statement) {
            hours.push_back(TProgramBuckets::THour{api->ColumnInt(statement, 0), Text(statement, 1),
                                                   Text(statement, 2), Text(statement, 3),
                                                   TProgramBuckets::KindOf(Text(statement, 4)),
                                                   Count(statement, 5), Count(statement, 6)});
        });
    return read ? std::optional(std::move(hours)) : std::nullopt;
}

std::optional<QStringList> THistoryPeek::Interfaces() const {
    QStringList names;
    const bool read = Query(
        "SELECT name FROM interfaces", [](sqlite3_stmt*) {},
        [&](sqlite3_stmt* statement) { names << Text(statement, 0); });
    return read ? std::optional(std::move(names)) : std::nullopt;
}

} // namespace kz
