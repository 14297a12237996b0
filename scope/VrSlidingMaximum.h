#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>

namespace kz {

class TVrSampleHistory;

// The largest of the newest `window` samples of one history, kept up to
// date push by push: a queue of the samples that can still become the
// largest (each larger than every newer one it outlived), oldest first.
// A push costs O(1) amortised whatever the history's length; asking with a
// window of another size rebuilds the queue from the history once.
//
// Use: after every history.Push(value, limit), call Pushed(value, count)
// with the history's count after that push; Maximum(history, window) then
// answers in O(1) while the window stays the same.
class TVrSlidingMaximum {
public:
    void Pushed(int value, std::size_t count);
    std::optional<int> Maximum(const TVrSampleHistory& history, std::size_t window);

private:
    struct Entry {
        std::uint64_t serial; // position in the stream of pushes
        int value;
    };
    void Rebuild(const TVrSampleHistory& history);
    // Drops the entries older than the newest min(window, count) samples.
    void DropOlderThan(std::size_t count);

    // Invariant: serials rise and values fall strictly from front to back;
    // the front is the largest sample of the window.
    std::deque<Entry> queue_;
    std::uint64_t pushes_ = 0;
    std::size_t window_ = 0;
};

} // namespace kz
