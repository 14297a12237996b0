#pragma once

// The About box's own texts and link targets, shared with the program's
// version record so that both name the same maker and copyright.

namespace kz::about {

inline constexpr char16_t kMakerName[] = u"Korvane Zivav Project";
inline constexpr char16_t kAuthorLine[] = u"Written by the Korvane Zivav team";
inline constexpr char16_t kCopyright[] = u"Copyright \u00A9 2026 Korvane Zivav Project";
inline constexpr char16_t kAllRights[] = u"All rights reserved.";
inline constexpr char16_t kLicence[] = u"Free software, provided as is, without warranty.";

inline constexpr char16_t kWebPage[] = u"https://korvane-zivav.example.org/";
inline constexpr char16_t kWebPageShown[] = u"korvane-zivav.example.org";
inline constexpr char16_t kMailLink[] = u"mailto:team@korvane-zivav.example.org";
inline constexpr char16_t kMailShown[] = u"Mail the developers";
inline constexpr char16_t kDonateQuery[] = u"?content=supportus";

} // namespace kz::about
