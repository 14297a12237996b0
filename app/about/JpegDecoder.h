#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

namespace kz {

// Decodes a JPEG picture held in memory. On failure (not a JPEG, truncated,
// corrupt data, a picture too large to hold) returns a null image and puts
// the decoder's message into *error; warnings about damaged data count as
// failures, so that a half-decoded picture is never shown.
QImage DecodeJpeg(const QByteArray& data, QString* error);

// Reads and decodes the JPEG file at path (a file or a ":/" resource). On
// failure writes "Cannot show picture <path>: <reason>" to standard error and
// returns a null image, which shows as a blank picture.
QImage LoadJpegPicture(const QString& path);

} // namespace kz
