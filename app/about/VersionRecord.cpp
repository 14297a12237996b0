// The program's version record, built at compile time and placed in the
// version section of the executable, where the About box reads it back from
// the program file. Nothing refers to it, so it is marked used and retained;
// it must be linked as an object file, not pulled from an archive.
#include <cstddef>

#include "AboutTexts.h"
#include "VersionRecordWriter.h"

namespace {

using kz::platform::VersionString;

constexpr VersionString kStrings[] = {
    {u"CompanyName", kz::about::kMakerName},
    {u"FileDescription", u"Downlod Upload Monitoring Tools"},
    {u"FileVersion", u"" KZ_VERSION},
    {u"InternalName", u"Korvane Zivav"},
    {u"LegalCopyright", kz::about::kCopyright},
    {u"LegalTrademarks", u""},
    {u"OriginalFilename", u"KorvaneMeter"},
    {u"ProductName", u"KorvaneMeter"},
    {u"ProductVersion", u"1.0.0.14"},
    {u"Comments", u""},
};

// The file version (the project's, from the build) as the two words of the
// fixed part: major.minor, release.build.
constexpr std::uint32_t kVersionMS = (KZ_VERSION_MAJOR << 16) | KZ_VERSION_MINOR;
constexpr std::uint32_t kVersionLS = (KZ_VERSION_PATCH << 16) | KZ_VERSION_TWEAK;

constexpr kz::platform::VersionRecordContent kContent{
    .fixed = {.dwSignature = kz::platform::VS_FFI_SIGNATURE,
              .dwStrucVersion = kz::platform::VS_FFI_STRUCVERSION,
              .dwFileVersionMS = kVersionMS,
              .dwFileVersionLS = kVersionLS,
              .dwProductVersionMS = kVersionMS,
              .dwProductVersionLS = kVersionLS,
              .dwFileFlagsMask = kz::platform::VS_FFI_FILEFLAGSMASK,
              .dwFileFlags = 0,
              .dwFileOS = kz::platform::VOS__WINDOWS32,
              .dwFileType = kz::platform::VFT_APP,
              .dwFileSubtype = 0,
              .dwFileDateMS = 0,
              .dwFileDateLS = 0},
    .stringTable = u"040904E4",
    .strings = kStrings,
    .language = 0x0409,
    .codePage = 0x04E4,
};

constexpr std::size_t kRecordSize = kz::platform::BuildVersionRecord(kContent).size();

[[gnu::used, gnu::retain, gnu::section(KZ_VERSION_SECTION)]] const auto kProgramVersionRecord =
    kz::platform::VersionRecordArray<kRecordSize>(kContent);

} // namespace
