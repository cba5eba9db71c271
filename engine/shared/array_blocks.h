// The array formulas of a sheet, found by where they lie, and the rule both
// engines keep for them, as the applications do: an array formula changes
// only as a whole. An edit of a block of cells (a write, a clear, the
// destination of a copy) that meets an array without holding all of it
// would change part of it, and is refused; an edit that holds the whole
// array (a clear of its block, a write to an array of one cell) replaces
// it. A write to the array's first cell, the one that holds the formula, is
// a change of part of the array like any other.
#pragma once

#include <cstdint>
#include <vector>

namespace celvo {

// One array formula: the cell that holds it and its block, bounds included.
struct ArrayBlock {
    std::uint32_t row = 0, col = 0;
    std::uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;

    bool meets(std::uint32_t a1, std::uint32_t b1, std::uint32_t a2, std::uint32_t b2) const noexcept
    {
        return r1 <= a2 && a1 <= r2 && c1 <= b2 && b1 <= c2;
    }
    bool heldBy(std::uint32_t a1, std::uint32_t b1, std::uint32_t a2, std::uint32_t b2) const noexcept
    {
        return a1 <= r1 && r2 <= a2 && b1 <= c1 && c2 <= b2;
    }
};

// The message of an edit refused because it would change part of an array.
inline constexpr char kArrayPartMessage[] = "can't change part of an array";

// The arrays of a sheet, listed when first needed and listed again after an
// edit that moves them. An array the sheet no longer holds (cleared whole,
// or written over) may stay listed until then: each engine checks a listed
// array against its cells before it refuses an edit for it.
class ArrayIndex {
public:
    bool built() const noexcept { return built_; }
    void forget() noexcept
    {
        blocks_.clear();
        built_ = false;
    }
    // Takes the arrays of the sheet, in any order.
    void build(std::vector<ArrayBlock> blocks);

    // Throws "can't change part of an array" when the block r1..r2,
    // c1..c2 meets an array without holding all of it and
    // stillThere(array) finds it on the sheet.
    template <class StillThere>
    void refuseCut(std::uint32_t r1, std::uint32_t c1, std::uint32_t r2, std::uint32_t c2,
                   StillThere&& stillThere) const
    {
        // Only arrays that start at most `tallest_` rows above the block
        // can reach into it; the list is sorted by first row.
        const std::uint32_t from = r1 > tallest_ ? r1 - tallest_ : 0;
        for (std::size_t i = firstFrom(from); i < blocks_.size() && blocks_[i].r1 <= r2; ++i) {
            const ArrayBlock& a = blocks_[i];
            if (a.meets(r1, c1, r2, c2) && !a.heldBy(r1, c1, r2, c2) && stillThere(a)) throwPartOfArray();
        }
    }

private:
    std::size_t firstFrom(std::uint32_t row) const noexcept;
    [[noreturn]] static void throwPartOfArray();

    std::vector<ArrayBlock> blocks_;  // sorted by first row
    std::uint32_t tallest_ = 0;       // rows of the tallest array, less one
    bool built_ = false;
};

}  // namespace celvo
