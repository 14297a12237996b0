#pragma once

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "DataLimit.h"

namespace kz {

// The limits file, "limits.conf" beside the settings record: an INI text,
// one group per limit, that users and scripts may write by hand:
//
//   [Mobile]
//   Interface=wwan0          ; a kernel name, or "all"
//   Limit=50 GB
//   Direction=both           ; down, up or both
//   Period=month             ; month, week or day
//   Start=1                  ; month: day 1-31; week: Monday..Sunday
//   Warn=80,100
//   Used=1.5 GB 2026-12-03   ; optional
//
// It is read and written under the settings record's rules: a regular file
// only (a link, a pipe, a device or a folder at its name is neither
// followed, read nor replaced, and reading never blocks), saved atomically,
// and a file that cannot be read or is damaged as a whole is reported and
// never overwritten. A group that holds a key or a value this reader does
// not know is reported by its name and skipped; the other groups work.
namespace LimitsFile {

// The file's name, and its path beside the settings record at
// settingsFile.
QString FileName();
QString PathBeside(const QString& settingsFile);

struct TReadResult {
    enum Outcome {
        Missing,  // nothing at that name: no limits
        Read,     // Limits holds the groups that could be read
        Unusable, // not a regular file, unreadable or damaged; see Reason
    };
    Outcome outcome = Missing;
    QList<TDataLimit> Limits;
    // One line per group skipped, naming it: "[Mobile]: Limit \"50 GX\" is
    // not an amount".
    QStringList Problems;
    // For Unusable: why, e.g. "a symbolic link", "line 4 is neither a group,
    // a key nor a comment".
    QString Reason;
};

// A Warn value, "80,100" (spaces allowed), into ascending thresholds of
// 1-1000 % without repeats; nothing for anything else. The dialog reads
// what the user types by the same rule.
std::optional<QList<int>> ParseThresholds(const QString& text);

// Reads the file at path.
TReadResult Read(const QString& path);
// Reads the text of a limits file (what Read does once the bytes are in).
TReadResult Parse(const QByteArray& text);

// What is wrong with a limit, in words ("the limit is 0 bytes"), for the
// reader of the file and the dialog alike; empty when nothing.
QString Problem(const TDataLimit& limit);

// The text of a file holding the limits, in their order.
QByteArray Format(const QList<TDataLimit>& limits);

// Replaces the file at path with the limits, atomically (a temporary file
// written, synced and renamed over it). Raises EFCreateError ("Cannot create
// file ...") when something other than a regular file is at that name, the
// file is read-only, the folder refuses a new file, or the file there is
// unreadable or damaged (it is left for its owner to mend); the same, with
// nothing written, when a limit has a Problem or two share a name.
void Write(const QString& path, const QList<TDataLimit>& limits);

} // namespace LimitsFile

} // namespace kz
