/*
 * Tests the JPEG decoder against the two shipped pictures and against pictures that libjpeg
 * encodes in memory. The shipped pictures must decode at their known sizes with no error.
 * Truncated, foreign, bit-flipped and oversized data must each give a null image with a message,
 * and never end the process. Each side of a picture is held to 8192 pixels on its own, and a
 * greyscale picture must decode to equal red, green and blue. LoadJpegPicture must report a broken
 * or missing file on standard error.
 */
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <jpeglib.h>

#include "JpegDecoder.h"

namespace {

using kz::DecodeJpeg;
using kz::LoadJpegPicture;

QByteArray ReadFile(const QString& path) {
    QFile file(path);
    // EXPECT rather than ASSERT, so an unreadable file is reported and the test goes on with the
    // empty array that readAll returns.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
    return file.readAll();
}

struct Picture {
    const char* file;
    QSize size;
};
const Picture kPictures[] = {
    {"MakerLogo.jpg", QSize(69, 61)},
    {"ProductPicture.jpg", QSize(125, 105)},
};

QString SourcePicture(const Picture& picture) {
    // KZ_PICTURES_DIR is a string literal pasted in front of the slash, so the path is joined at
    // compile time.
    return QStringLiteral(KZ_PICTURES_DIR "/") + QString::fromLatin1(picture.file);
}

// A picture of one colour (grey when components is 1), made with libjpeg.
QByteArray EncodeJpeg(int width, int height, int components, unsigned char value) {
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates the output buffer and sets size once compression finishes, which is why
    // both start empty.
    jpeg_mem_dest(&info, &buffer, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = components;
    info.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_start_compress(&info, TRUE);
    // One row of width * components bytes, all set to value, is written again for every scanline.
    // For example, 8193 x 8 RGB gives 24579 bytes per row, written 8 times.
    std::vector<unsigned char> row(static_cast<std::size_t>(width * components), value);
    while (info.next_scanline < info.image_height) {
        JSAMPROW line = row.data();
        jpeg_write_scanlines(&info, &line, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // The QByteArray copies the bytes, so the buffer that jpeg_mem_dest filled can be released
    // with std::free right after.
    QByteArray bytes(reinterpret_cast<const char*>(buffer), static_cast<qsizetype>(size));
    std::free(buffer);
    return bytes;
}

// Takes a plain function pointer, so the callers' lambdas must not capture.
int CountPixels(const QImage& image, bool (*match)(QRgb)) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += match(image.pixel(x, y)) ? 1 : 0;
    return count;
}

TEST(JpegDecoder, ShippedPicturesDecodeAtTheirSizes) {
    for (const Picture& picture : kPictures) {
        QString error;
        const QImage image = DecodeJpeg(ReadFile(SourcePicture(picture)), &error);
        EXPECT_EQ(image.size(), picture.size) << picture.file;
        EXPECT_TRUE(error.isEmpty()) << qPrintable(error);
    }
    // The product picture shows a red and a green trace.
    const QImage meter = DecodeJpeg(ReadFile(SourcePicture(kPictures[1])), nullptr);
    // More than 200 strongly red pixels and more than 50 strongly green ones must survive
    // decoding. The green test allows red and blue up to 120, looser than the red test's 80.
    EXPECT_GT(
        CountPixels(meter, [](QRgb p) { return qRed(p) > 180 && qGreen(p) < 80 && qBlue(p) < 80; }),
        200);
    EXPECT_GT(CountPixels(
                  meter, [](QRgb p) { return qGreen(p) > 180 && qRed(p) < 120 && qBlue(p) < 120; }),
              50);
}

TEST(JpegDecoder, TruncatedAndForeignDataFail) {
    const QByteArray good = ReadFile(SourcePicture(kPictures[1]));
    // The cuts run from empty input through a few header bytes to half the file, and down to only
    // the last two bytes missing. Every one of them must give a null image and a non-empty error.
    const qsizetype cuts[] = {0, 1, 2, 20, 300, good.size() / 2, good.size() - 2};
    for (const qsizetype cut : cuts) {
        QString error;
        EXPECT_TRUE(DecodeJpeg(good.left(cut), &error).isNull()) << cut;
        EXPECT_FALSE(error.isEmpty()) << cut;
    }
    QString error;
    EXPECT_TRUE(DecodeJpeg(QByteArray("GIF89a not a jpeg at all"), &error).isNull());
    EXPECT_TRUE(error.contains(QStringLiteral("JPEG"))) << qPrintable(error);
}

TEST(JpegDecoder, OversizedHeaderIsRefused) {
    QByteArray data = ReadFile(SourcePicture(kPictures[0]));
    // Counting from the FF C0 marker, the two-byte segment length follows, then one byte of
    // precision. Height is at offsets 5 and 6 and width at 7 and 8, both big-endian.
    const qsizetype frame = data.indexOf(QByteArray("\xFF\xC0", 2)); // baseline frame header
    ASSERT_GT(frame, 0);
    data[frame + 5] = '\xEA'; // height 0xEA60 = 60000
    data[frame + 6] = '\x60';
    data[frame + 7] = '\xEA'; // width 60000
    data[frame + 8] = '\x60';
    QString error;
    EXPECT_TRUE(DecodeJpeg(data, &error).isNull());
    EXPECT_EQ(error, QStringLiteral("Picture too large"));
}

// The guard holds each side to 8192 pixels on its own: one side too long is
// enough to refuse the picture.
TEST(JpegDecoder, EachSideIsHeldTo8192Pixels) {
    // Each side is tried at exactly 8192 and at 8193 while the other side stays at 8, so one
    // overlong side alone must trigger the refusal.
    const QSize sizes[] = {{8192, 8}, {8193, 8}, {8, 8192}, {8, 8193}};
    for (const QSize size : sizes) {
        const bool fits = size.width() <= 8192 && size.height() <= 8192;
        QString error;
        const QImage image = DecodeJpeg(EncodeJpeg(size.width(), size.height(), 3, 0x40), &error);
        // A null image is compared as an empty QSize, so a refused picture and an expected refusal
        // match.
        EXPECT_EQ(image.isNull() ? QSize() : image.size(), fits ? size : QSize())
            << size.width() << "x" << size.height();
        EXPECT_EQ(error, fits ? QString() : QStringLiteral("Picture too large"))
            << size.width() << "x" << size.height();
    }
}

TEST(JpegDecoder, GreyscalePictureDecodesToGreyPixels) {
    QString error;
    // The 24 x 16 picture holds one grey byte, 0x80. JPEG is lossy, so the red channel is allowed
    // to be off by 2.
    const QImage image = DecodeJpeg(EncodeJpeg(24, 16, 1, 0x80), &error);
    ASSERT_EQ(image.size(), QSize(24, 16)) << qPrintable(error);
    const QRgb pixel = image.pixel(11, 7);
    EXPECT_EQ(qRed(pixel), qGreen(pixel));
    EXPECT_EQ(qGreen(pixel), qBlue(pixel));
    EXPECT_NEAR(qRed(pixel), 0x80, 2);
}

// Single flipped bits all over both pictures: every decode either fails with
// a message or yields a picture of the right size; none ends the process.
TEST(JpegDecoder, FlippedBitsNeverEndTheProgram) {
    for (const Picture& picture : kPictures) {
        const QByteArray good = ReadFile(SourcePicture(picture));
        int failures = 0;
        // Every third byte is changed, and the flipped bit moves with the offset. At 3, bit 3 is
        // flipped; at 9, bit 1.
        for (qsizetype at = 0; at < good.size(); at += 3) {
            QByteArray bad = good;
            bad[at] = static_cast<char>(bad[at] ^ (1 << (at % 8)));
            QString error;
            const QImage image = DecodeJpeg(bad, &error);
            if (image.isNull()) {
                ++failures;
                EXPECT_FALSE(error.isEmpty()) << picture.file << " byte " << at;
            } else {
                EXPECT_FALSE(image.size().isEmpty()) << picture.file << " byte " << at;
            }
        }
        // At least one corruption per picture must fail, so the loop cannot pass without reaching
        // the decoder's error path.
        EXPECT_GT(failures, 0) << picture.file;
    }
}

TEST(JpegDecoder, LoadingABrokenPictureReportsOnStandardError) {
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    {
        QFile file(broken);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(ReadFile(SourcePicture(kPictures[0])).left(400));
    }
    const QString missing = dir.filePath(QStringLiteral("missing.jpg"));
    // The truncated file and a file that was never written both go through the same check.
    for (const QString& path : {broken, missing}) {
        testing::internal::CaptureStderr();
        const QImage image = LoadJpegPicture(path);
        const std::string output = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(image.isNull());
        // The message must hold the full path followed by ": ". Any reason text after that is not
        // checked.
        EXPECT_NE(output.find("Cannot show picture " + path.toStdString() + ": "),
                  std::string::npos)
            << output;
    }
}

} // namespace
