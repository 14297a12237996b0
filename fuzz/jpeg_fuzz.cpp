// The JPEG reader the About box and the meter's pictures go through, fed any
// bytes: it either gives a whole picture or a null image with a reason.

#include <cstddef>
#include <cstdint>

#include <QByteArray>
#include <QImage>
#include <QString>

#include "JpegDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // A copy of exactly the input's size: a read past it is caught.
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QString error;
    const QImage image = kz::DecodeJpeg(bytes, &error);
    if (image.isNull() == error.isEmpty())
        __builtin_trap(); // a failure without its reason, or a picture with one
    if (!image.isNull() && (image.width() <= 0 || image.height() <= 0))
        __builtin_trap();
    return 0;
}
