#pragma once

namespace kz {

// How a channel's samples are joined.
enum TGraphStyle {
    gsLine = 0, // sloped segments from sample point to sample point
    gsBar = 1,  // a horizontal step per sample, joined by vertical risers
    gsArea = 2, // the line of gsLine over its area: the region below it, from
                // the newest sample to the oldest, in a paler shade (AreaShade)
};

// Where the newest sample is drawn: at the right edge (sdRightToLeft) or at
// the left edge (sdLeftToRight).
enum TScrolldirection { sdRightToLeft = 0, sdLeftToRight = 1 };

// Range of MaxValue and MinValue (TVrScopeInt): every sample in it fits a
// 10-character record, and the difference of two fits a signed 32-bit int.
constexpr int kScopeIntMin = -999999999;
constexpr int kScopeIntMax = 999999999;

} // namespace kz
