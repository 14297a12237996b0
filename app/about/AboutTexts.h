#pragma once

// The About box's own texts, shared with the program's version record so
// that both name the same maker and copyright. Where its links lead is a
// setting of the build (AboutLinks.h).

namespace kz::about {

inline constexpr char16_t kMakerName[] = u"Korvane Zivav Project";
inline constexpr char16_t kAuthorLine[] = u"Written by the Korvane Zivav team";
inline constexpr char16_t kCopyright[] = u"Copyright \u00A9 2026 Korvane Zivav Project";
inline constexpr char16_t kAllRights[] = u"All rights reserved.";
inline constexpr char16_t kLicence[] = u"Free software, provided as is, without warranty.";
inline constexpr char16_t kMailShown[] = u"Mail the developers";

} // namespace kz::about
