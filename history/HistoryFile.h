#pragma once

#include <QString>

namespace kz {

// The rules for the history's file that the meter and every reader of it
// share.
class THistoryFile {
public:
    // The database and the files SQLite keeps beside it (its write-ahead
    // log and the log's index) must be regular files or missing: a link is
    // never followed (it could lead anywhere), and a pipe would block the
    // open. The reason when one is not; empty when all are.
    static QString NotRegular(const QString& path);
    // Whether name is a regular file (a link is not followed).
    static bool IsFile(const QString& name);
    // The name a reader opens the file by, so that it creates nothing
    // beside it: while a meter has kept its log and index beside the file,
    // they are read with it (the last minutes may still be only in the
    // log); without them the file holds everything and is opened as
    // immutable, so that SQLite makes no log or index. (A log left by a
    // meter that crashed, without its index, is left for the meter to
    // replay.)
    static QString ReaderName(const QString& path);
};

} // namespace kz
