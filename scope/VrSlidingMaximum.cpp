#include "VrSlidingMaximum.h"

#include <algorithm>

#include "VrSampleHistory.h"

namespace kz {

void TVrSlidingMaximum::Pushed(int value, std::size_t count) {
    // A newer sample at least as large outlives every older, smaller one.
    while (!queue_.empty() && queue_.back().value <= value)
        queue_.pop_back();
    queue_.push_back({pushes_++, value});
    DropOlderThan(count);
}

void TVrSlidingMaximum::DropOlderThan(std::size_t count) {
    const std::uint64_t kept = std::min(window_, count);
    while (!queue_.empty() && queue_.front().serial + kept < pushes_)
        queue_.pop_front();
}

std::optional<int> TVrSlidingMaximum::Maximum(const TVrSampleHistory& history, std::size_t window) {
    if (window != window_) {
        window_ = window;
        Rebuild(history);
    }
    if (queue_.empty())
        return std::nullopt;
    return queue_.front().value;
}

void TVrSlidingMaximum::Rebuild(const TVrSampleHistory& history) {
    queue_.clear();
    const std::size_t n = std::min(window_, history.Count());
    // Oldest first, as they were pushed; sample k is push pushes_ - 1 - k.
    for (std::size_t k = n; k-- > 0;) {
        const int value = history.At(k);
        while (!queue_.empty() && queue_.back().value <= value)
            queue_.pop_back();
        queue_.push_back({pushes_ - 1 - k, value});
    }
}

} // namespace kz
