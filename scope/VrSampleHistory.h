#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace kz {

// A channel's bounded history of samples, newest first.
//
// Kept as a ring of integers so that a push and a paint are cheap; Text()
// renders the history as the text of fixed-width 10-character decimal
// records, newest first, that callers read.
//
// Push(value, limit) keeps at most `limit` records, counting the new one; a
// limit of 0 or below leaves the history empty. A lower limit therefore
// trims only at the next push.
class TVrSampleHistory {
public:
    void Push(int value, int limit);
    void Clear();

    std::size_t Count() const { return count_; }
    bool Empty() const { return count_ == 0; }
    // The k-th newest sample (k = 0 is the newest); k < Count().
    int At(std::size_t k) const {
        const std::size_t i = newest_ + k;
        return ring_[i < ring_.size() ? i : i - ring_.size()];
    }

    std::string Text() const;

    // One record: at least 10 digits for a value of 0 or more, a minus sign
    // and at least 9 digits for a negative one.
    static std::string FormatRecord(int value);

private:
    void Grow();

    std::vector<int> ring_;
    std::size_t newest_ = 0; // index of the newest sample in ring_
    std::size_t count_ = 0;
};

} // namespace kz
