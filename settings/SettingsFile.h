#pragma once

#include <functional>

#include <QIODevice>
#include <QString>

#include "KorvaneErrors.h"
#include "MeterSettings.h"

namespace kz {

// A creation error raised after the temporary file was made, while writing
// it: nothing of the old file was touched.
class ESettingsWriteError : public EFCreateError {
public:
    using EFCreateError::EFCreateError;
};

// The settings file on disk, handled as a regular file only. Whatever else
// sits at its name (a symbolic link, a named pipe, a device, a folder) is
// never followed, opened for writing or replaced, and reading never blocks.
namespace SettingsFile {

// Writes the bytes to the device and returns how many were written (-1 on
// failure). Replaceable so that tests can make a write fail part-way.
using RecordWriter = std::function<qint64(QIODevice& device, const char* data, qint64 size)>;

struct ReadResult {
    enum Outcome {
        Missing,  // nothing at that name
        Complete, // Bytes holds the record
        Short,    // a regular file of fewer than 44 bytes
        Unusable, // not a regular file, or one that cannot be read; see Reason
    };
    Outcome outcome = Missing;
    SettingsBytes Bytes{};
    // For Unusable: what is there, e.g. "a symbolic link".
    QString Reason;
};

// Reads the first 44 bytes of the regular file at path.
ReadResult Read(const QString& path);

// The same rules for a file of any length: its first maxBytes bytes.
struct TextResult {
    ReadResult::Outcome outcome = ReadResult::Missing; // Complete when read
    QByteArray Bytes;
    QString Reason;      // for Unusable
    bool Longer = false; // the file holds more than maxBytes
};
TextResult ReadWhole(const QString& path, qint64 maxBytes);

// Replaces the file at path with the bytes: a temporary file beside it is
// written and synced, renamed over the old one, and the folder synced, so the
// old file stays whole unless all 44 bytes reached the disk. Raises
// EFCreateError ("Cannot create file ...") when path is empty, when something
// other than a regular file is at that name, when the existing file is
// read-only, or when the folder refuses a new file; ESettingsWriteError when
// the write itself fails.
void Write(const QString& path, const SettingsBytes& bytes, const RecordWriter& writer = {});
// The same for bytes of any length.
void WriteBytes(const QString& path, const QByteArray& bytes, const RecordWriter& writer = {});

// Removes the temporary files ("config.kmr.XXXXXX", regular files only) that
// a save interrupted by a kill left beside path. Returns how many went.
int RemoveLeftovers(const QString& path);

} // namespace SettingsFile

} // namespace kz
