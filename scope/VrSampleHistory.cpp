#include "VrSampleHistory.h"

#include <algorithm>
#include <cstdio>

namespace kz {

void TVrSampleHistory::Push(int value, int limit) {
    if (limit <= 0) {
        // The new record is cut off together with everything else.
        Clear();
        return;
    }
    const auto keep = static_cast<std::size_t>(limit);
    if (count_ == ring_.size() && count_ < keep)
        Grow();
    // A full ring reuses the slot of the oldest sample.
    newest_ = newest_ == 0 ? ring_.size() - 1 : newest_ - 1;
    ring_[newest_] = value;
    count_ = std::min(count_ + 1, keep);
}

void TVrSampleHistory::Clear() {
    count_ = 0;
    newest_ = 0;
}

void TVrSampleHistory::Grow() {
    std::vector<int> grown(std::max<std::size_t>(64, ring_.size() * 2));
    // Lay the samples out newest first from index 1, leaving index 0 free for
    // the push that asked for the room.
    for (std::size_t k = 0; k < count_; ++k)
        grown[k + 1] = At(k);
    ring_.swap(grown);
    newest_ = 1;
}

std::string TVrSampleHistory::FormatRecord(int value) {
    char buffer[16];
    const int length = value >= 0 ? std::snprintf(buffer, sizeof buffer, "%010d", value)
                                  : std::snprintf(buffer, sizeof buffer, "-%09lld",
                                                  -static_cast<long long>(value));
    return std::string(buffer, static_cast<std::size_t>(length));
}

std::string TVrSampleHistory::Text() const {
    std::string text;
    text.reserve(count_ * 10);
    for (std::size_t k = 0; k < count_; ++k)
        text += FormatRecord(At(k));
    return text;
}

} // namespace kz
