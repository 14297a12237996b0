/*
 * Checks the history database and its -wal and -shm files with lstat, so a link is judged as
 * itself and never followed, and builds the file URI a reader opens with.
 */
#include "HistoryFile.h"

#include <sys/stat.h>

#include <QFile>
#include <QUrl>

#include "FileKind.h"

namespace kz {

QString THistoryFile::NotRegular(const QString& path) {
    for (const QString& name :
         {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        struct stat st {};
        // A missing name fails lstat and passes; the first existing non-regular name ends the
        // loop.
        if (::lstat(QFile::encodeName(name).constData(), &st) == 0 && !S_ISREG(st.st_mode))
            return QStringLiteral("\"%1\" is %2, not a regular file, and is left alone")
                .arg(name, platform::FileKindText(st.st_mode));
    }
    return {};
}

bool THistoryFile::IsFile(const QString& name) {
    struct stat st {};
    return ::lstat(QFile::encodeName(name).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

QString THistoryFile::ReaderName(const QString& path) {
    const bool logInUse =
        IsFile(path + QStringLiteral("-wal")) && IsFile(path + QStringLiteral("-shm"));
    QUrl url = QUrl::fromLocalFile(path);
    url.setQuery(logInUse ? QStringLiteral("mode=ro") : QStringLiteral("mode=ro&immutable=1"));
    // FullyEncoded escapes the path's special characters in the URI; the read-only open passes
    // SQLITE_OPEN_URI.
    return url.toString(QUrl::FullyEncoded);
}

} // namespace kz
