#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

namespace kz::platform {

// The contents of the section called name in the ELF file at path, found
// through the file's section headers. Returns nothing when the file cannot be
// read, is not a 32- or 64-bit ELF file in this machine's byte order, has no
// such section, the section has no contents in the file, is longer than
// maxSize, or any header points outside the file.
std::optional<QByteArray> ReadElfSection(const QString& path, const QByteArray& name,
                                         qint64 maxSize);

} // namespace kz::platform
