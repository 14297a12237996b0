#include "JpegDecoder.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <QFile>

#include <jpeglib.h>

namespace kz {

namespace {

// Pictures of the About box are small; a header claiming more than this
// comes from damaged data and must not make us allocate gigabytes.
constexpr JDIMENSION kMaxSide = 8192;

// libjpeg reports errors through this manager. Its default ends the process;
// ours jumps back to the decoding function instead, also on the first
// warning, since libjpeg only warns about truncated or corrupt data and would
// otherwise hand back a picture padded with grey.
struct ErrorManager {
    jpeg_error_mgr base; // must stay first: libjpeg hands us a pointer to it
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

ErrorManager& Manager(j_common_ptr info) {
    return *reinterpret_cast<ErrorManager*>(info->err);
}

[[noreturn]] void FailWithMessage(j_common_ptr info) {
    ErrorManager& manager = Manager(info);
    (*info->err->format_message)(info, manager.message);
    std::longjmp(manager.jump, 1);
}

void OnMessage(j_common_ptr info, int level) {
    if (level < 0) // a warning: the data is damaged
        FailWithMessage(info);
    // Trace messages (level >= 0) are of no interest.
}

// Owns a decompressor; destroys it however decoding ends.
struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorManager errors{};
    bool created = false;

    Decompressor() {
        info.err = jpeg_std_error(&errors.base);
        errors.base.error_exit = FailWithMessage;
        errors.base.emit_message = OnMessage;
    }
    ~Decompressor() {
        if (created)
            jpeg_destroy_decompress(&info);
    }
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    void Fail(const char* text) {
        std::snprintf(errors.message, sizeof errors.message, "%s", text);
    }
};

// Decodes into image. libjpeg leaves this function by longjmp on an error,
// so it holds no object with a destructor of its own: the decompressor and
// the image belong to the caller.
bool DecodeInto(Decompressor& decoder, const QByteArray& data, QImage& image) {
    if (setjmp(decoder.errors.jump) != 0)
        return false;
    jpeg_create_decompress(&decoder.info);
    decoder.created = true;
    jpeg_mem_src(&decoder.info, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&decoder.info, TRUE);
    if (decoder.info.image_width > kMaxSide || decoder.info.image_height > kMaxSide) {
        decoder.Fail("Picture too large");
        return false;
    }
    decoder.info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&decoder.info);
    if (decoder.info.output_components != 3) {
        decoder.Fail("Unsupported colour layout");
        return false;
    }
    image = QImage(static_cast<int>(decoder.info.output_width),
                   static_cast<int>(decoder.info.output_height), QImage::Format_RGB888);
    if (image.isNull()) {
        decoder.Fail("Not enough memory for the picture");
        return false;
    }
    while (decoder.info.output_scanline < decoder.info.output_height) {
        JSAMPROW row = image.scanLine(static_cast<int>(decoder.info.output_scanline));
        jpeg_read_scanlines(&decoder.info, &row, 1);
    }
    jpeg_finish_decompress(&decoder.info);
    return true;
}

} // namespace

QImage DecodeJpeg(const QByteArray& data, QString* error) {
    Decompressor decoder;
    QImage image;
    if (DecodeInto(decoder, data, image))
        return image;
    if (error)
        *error = QString::fromLocal8Bit(decoder.errors.message);
    return QImage();
}

QImage LoadJpegPicture(const QString& path) {
    QString error;
    QImage image;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        error = file.errorString();
    else
        image = DecodeJpeg(file.readAll(), &error);
    if (image.isNull())
        std::fprintf(stderr, "Cannot show picture %s: %s\n", qPrintable(path), qPrintable(error));
    return image;
}

} // namespace kz
