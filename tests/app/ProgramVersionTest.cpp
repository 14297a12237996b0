// The installed program carries its version record: the About box of the
// real program reads "FileVersion" from it.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "VersionInfo.h"

namespace {

using namespace kz::platform;

// Reads the version record of the program built as KZ_PROGRAM, then checks its string values and
// its fixed block.
TEST(ProgramVersion, TheMeterCarriesItsVersionRecord) {
    const QString program = QStringLiteral(KZ_PROGRAM);
    // A size of zero means the file has no record, and ASSERT stops the test before an empty
    // buffer is read.
    const std::uint32_t size = GetFileVersionInfoSize(program, nullptr);
    ASSERT_GT(size, 0u);
    std::vector<unsigned char> record(size);
    ASSERT_TRUE(GetFileVersionInfo(program, 0, size, record.data()));

    struct Case {
        const char* key;
        const char* value; // nullptr: the maker's own text, any but empty
    };
    const Case cases[] = {
        {"CompanyName", nullptr},
        {"FileDescription", "Downlod Upload Monitoring Tools"},
        {"FileVersion", "1.0.0.32"},
        {"InternalName", "Korvane Zivav"},
        {"LegalCopyright", nullptr},
        {"LegalTrademarks", ""},
        {"OriginalFilename", "KorvaneMeter"},
        {"ProductName", "KorvaneMeter"},
        {"ProductVersion", "1.0.0.14"},
        {"Comments", ""},
    };
    for (const Case& c : cases) {
        const void* value = nullptr;
        std::uint32_t length = 0;
        // Each key is looked up only under the StringFileInfo block 040904E4, so a key stored
        // elsewhere fails the assertion.
        const QString path = QStringLiteral("StringFileInfo\\040904E4\\") + QLatin1String(c.key);
        ASSERT_TRUE(VerQueryValue(record.data(), path, &value, &length)) << c.key;
        const QString text = VersionStringText(value, length);
        // A null expectation asks only for non-empty text, while "" asks for the key to be present
        // with empty text.
        if (c.value)
            EXPECT_EQ(text, QLatin1String(c.value)) << c.key;
        else
            EXPECT_FALSE(text.isEmpty()) << c.key;
    }

    const void* value = nullptr;
    std::uint32_t length = 0;
    // The root path "\\" yields the fixed binary block rather than a string.
    ASSERT_TRUE(VerQueryValue(record.data(), QStringLiteral("\\"), &value, &length));
    VS_FIXEDFILEINFO fixed;
    // The exact length is checked first, so a short block fails instead of being copied past its
    // end.
    ASSERT_EQ(length, sizeof fixed);
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00010000u); // 1.0
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00000020u); // 0.32
    EXPECT_EQ(fixed.dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed.dwProductVersionLS, 0x00000020u);
    EXPECT_EQ(fixed.dwFileOS, VOS__WINDOWS32);
    EXPECT_EQ(fixed.dwFileType, VFT_APP);
}

} // namespace
