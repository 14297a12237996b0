// Gives the test binary a version record of its own, so that the reader is
// tested on a real linked program file.
#include "TestVersionRecord.h"

#include <cstddef>

namespace kz::test {

namespace {

// LegalTrademarks has an empty value, so queries can tell an empty entry from a missing one.
constexpr platform::VersionString kStrings[] = {
    {u"CompanyName", u"Test Maker"},
    {u"FileDescription", u"Reader test"},
    {u"FileVersion", u"2.5.7.11"},
    {u"LegalTrademarks", u""},
    {u"OriginalFilename", u"platform_version_info_test"},
};

constexpr platform::VersionRecordContent kContent{
    .fixed = {.dwSignature = platform::VS_FFI_SIGNATURE,
              .dwStrucVersion = platform::VS_FFI_STRUCVERSION,
              .dwFileVersionMS = (2u << 16) | 5u,
              .dwFileVersionLS = (7u << 16) | 11u,
              .dwProductVersionMS = (2u << 16) | 5u,
              .dwProductVersionLS = 0,
              .dwFileFlagsMask = platform::VS_FFI_FILEFLAGSMASK,
              .dwFileFlags = 0,
              .dwFileOS = platform::VOS__WINDOWS32,
              .dwFileType = platform::VFT_APP,
              .dwFileSubtype = 0,
              .dwFileDateMS = 0,
              .dwFileDateLS = 0},
    .stringTable = u"040904E4",
    .strings = kStrings,
};

// Builds the record once at compile time just to learn its length, so the array below holds
// exactly its bytes.
constexpr std::size_t kSize = platform::BuildVersionRecord(kContent).size();

// `used` and `retain` keep this unreferenced object and its section in the linked test binary.
[[gnu::used, gnu::retain, gnu::section(KZ_VERSION_SECTION)]] const auto kRecord =
    platform::VersionRecordArray<kSize>(kContent);

} // namespace

const platform::VersionRecordContent kTestRecordContent = kContent;

std::span<const platform::VersionString> TestRecordStrings() {
    return kStrings;
}

} // namespace kz::test
