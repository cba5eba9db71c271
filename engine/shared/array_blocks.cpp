/*
 * Normalises and sorts a sheet's arrays and data tables by first row, so that refuseCut can find,
 * by binary search, the blocks that may reach an edited row range.
 */
#include "shared/array_blocks.h"

#include <algorithm>
#include <utility>

#include "celvo/xlerror.h"

namespace celvo {

void ArrayIndex::build(std::vector<ArrayBlock> blocks)
{
    tallest_ = 0;
    for (ArrayBlock& a : blocks) {
        // A block read from a file may name its corners in either order.
        if (a.r2 < a.r1) std::swap(a.r1, a.r2);
        if (a.c2 < a.c1) std::swap(a.c1, a.c2);
        // A block spanning rows 3..7 gives 4, so refuseCut starts its scan 4 rows above the edit.
        tallest_ = std::max(tallest_, a.r2 - a.r1);
    }
    std::sort(blocks.begin(), blocks.end(), [](const ArrayBlock& a, const ArrayBlock& b) { return a.r1 < b.r1; });
    blocks_ = std::move(blocks);
    built_ = true;
}

std::size_t ArrayIndex::firstFrom(std::uint32_t row) const noexcept
{
    // Gives the index of the first block whose first row is at least `row`, or blocks_.size() when
    // there is none.
    return static_cast<std::size_t>(
        std::lower_bound(blocks_.begin(), blocks_.end(), row,
                         [](const ArrayBlock& a, std::uint32_t r) { return a.r1 < r; }) -
        blocks_.begin());
}

void ArrayIndex::throwPartOf(const ArrayBlock& a)
{
    throw xlerror(a.table ? kDataTablePartMessage : kArrayPartMessage);
}

}  // namespace celvo
