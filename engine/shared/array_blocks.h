// The array formulas and data tables of a sheet, found by where they lie,
// and the rule both engines keep for them, as the applications do: an array
// formula, and a data table, changes only as a whole. An edit of a block of
// cells (a write, a clear, the destination of a copy) that meets one without
// holding all of it would change part of it, and is refused; an edit that
// holds the whole block (a clear of it, a write to a block of one cell)
// replaces it. A write to the block's first cell, the one that holds the
// formula or the table's settings, is a change of part of it like any
// other.
#pragma once

#include <cstdint>
#include <vector>

namespace celvo {

// One array formula or data table: the cell that holds it and its block,
// bounds included.
struct ArrayBlock {
    std::uint32_t row = 0, col = 0;
    std::uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;
    bool table = false;  // a data table rather than an array formula

    bool meets(std::uint32_t a1, std::uint32_t b1, std::uint32_t a2, std::uint32_t b2) const noexcept
    {
        return r1 <= a2 && a1 <= r2 && c1 <= b2 && b1 <= c2;
    }
    bool heldBy(std::uint32_t a1, std::uint32_t b1, std::uint32_t a2, std::uint32_t b2) const noexcept
    {
        return a1 <= r1 && r2 <= a2 && b1 <= c1 && c2 <= b2;
    }
};

// The message of an edit refused because it would change part of an array,
// and of a data table.
inline constexpr char kArrayPartMessage[] = "can't change part of an array";
inline constexpr char kDataTablePartMessage[] = "can't change part of a data table";
// The message of a read of a data table's cell as formula text: the cells
// of a data table are the results of the formula that its input values are
// put into, and hold no formula text of their own (in a .xls book each
// names the table's first cell; in a .xlsx book the first cell holds the
// table's settings).
inline constexpr char kDataTableTextMessage[] = "can't print formula: a cell of a data table has no formula text";

// The arrays and data tables of a sheet, listed when first needed and
// listed again after an edit that moves them. One the sheet no longer holds
// (cleared whole, or written over) may stay listed until then: each engine
// checks a listed block against its cells before it refuses an edit for it.
class ArrayIndex {
public:
    bool built() const noexcept { return built_; }
    void forget() noexcept
    {
        blocks_.clear();
        built_ = false;
    }
    // Takes the arrays and data tables of the sheet, in any order.
    void build(std::vector<ArrayBlock> blocks);

    // Throws "can't change part of an array" (of a data table: "can't
    // change part of a data table") when the block r1..r2, c1..c2 meets one
    // without holding all of it and stillThere(block) finds it on the
    // sheet.
    template <class StillThere>
    void refuseCut(std::uint32_t r1, std::uint32_t c1, std::uint32_t r2, std::uint32_t c2,
                   StillThere&& stillThere) const
    {
        // Only blocks that start at most `tallest_` rows above the edited
        // one can reach into it; the list is sorted by first row.
        const std::uint32_t from = r1 > tallest_ ? r1 - tallest_ : 0;
        for (std::size_t i = firstFrom(from); i < blocks_.size() && blocks_[i].r1 <= r2; ++i) {
            const ArrayBlock& a = blocks_[i];
            if (a.meets(r1, c1, r2, c2) && !a.heldBy(r1, c1, r2, c2) && stillThere(a)) throwPartOf(a);
        }
    }

private:
    std::size_t firstFrom(std::uint32_t row) const noexcept;
    [[noreturn]] static void throwPartOf(const ArrayBlock& a);

    std::vector<ArrayBlock> blocks_;  // sorted by first row
    std::uint32_t tallest_ = 0;       // rows of the tallest block, less one
    bool built_ = false;
};

}  // namespace celvo
