#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace kz {

// A growable array of table rows held in the platform's own table form: one
// block with the row count in front and the rows back to back. The platform's
// fill call writes straight into the block (TableBuffer), so a snapshot costs
// no copy of the rows; the array then takes the rows it was given (SetSize).
//
// The block grows on demand and is kept by clear(), so an array refilled
// every tick reuses the same memory. Rows are plain records without
// references; the block's count word belongs to the platform's fill, the
// array's own count is size().
template <typename Table, typename Row> class TTableArray {
public:
    TTableArray() = default;
    TTableArray(TTableArray&& other) noexcept { swap(other); }
    TTableArray& operator=(TTableArray&& other) noexcept {
        TTableArray(std::move(other)).swap(*this);
        return *this;
    }
    // A snapshot can hold megabytes: copies are not made by accident.
    TTableArray(const TTableArray&) = delete;
    TTableArray& operator=(const TTableArray&) = delete;

    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    const Row& operator[](std::size_t i) const { return data()[i]; }
    const Row* data() const { return RowsAt(block.get()); }
    const Row* begin() const { return data(); }
    const Row* end() const { return data() + count; }
    // Forgets the rows and keeps the block for the next fill.
    void clear() { count = 0; }
    // Bytes the block holds, count word included.
    std::size_t capacity() const { return bytes; }
    void swap(TTableArray& other) noexcept {
        std::swap(block, other.block);
        std::swap(bytes, other.bytes);
        std::swap(count, other.count);
    }

    // The block as the platform's table buffer, at least `size` bytes. Only
    // for an empty array: a block that grows keeps none of its contents.
    Table* TableBuffer(std::size_t size) {
        if (size > bytes) {
            // Whole rows past the request: a table a row or two longer next
            // time fits without another allocation.
            const std::size_t grown = size + 4 * sizeof(Row);
            block = std::make_unique_for_overwrite<std::byte[]>(grown);
            bytes = grown;
        }
        return reinterpret_cast<Table*>(block.get());
    }
    // Rows the block can hold.
    std::size_t RowCapacity() const {
        return bytes < RowsOffset ? 0 : (bytes - RowsOffset) / sizeof(Row);
    }
    // The first `rows` rows of the block, as the platform filled them, become
    // the array's rows (no more than the block holds).
    void SetSize(std::size_t rows) { count = rows <= RowCapacity() ? rows : RowCapacity(); }

private:
    static constexpr std::size_t RowsOffset = offsetof(Table, table);
    static_assert(alignof(Table) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
    static const Row* RowsAt(const std::byte* start) {
        return start ? reinterpret_cast<const Row*>(start + RowsOffset) : nullptr;
    }

    std::unique_ptr<std::byte[]> block;
    std::size_t bytes = 0;
    std::size_t count = 0;
};

} // namespace kz
