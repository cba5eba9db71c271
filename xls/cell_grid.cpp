/*
 * Keeps a CellGrid's rows in blocks of the small-block pool. slot() falls to grow() to make or
 * widen a row, which copies the old slots into a fresh zeroed block and frees the old one. clear()
 * returns every block; copying undoes itself when it fails, and moving hands the rows over.
 */
#include "xls/cell_grid.h"

#include <algorithm>
#include <utility>

#include "celvo/xlerror.h"
#include "platform/bulk.h"

namespace celvo {

void tooManyCells() { throw xlerror("too many cells"); }

namespace {

// Slots a row needs to hold column col: from 16 up to 256, the powers of
// two and the steps halfway between them (16, 24, 32, 48, 64, ...), so that
// at most a third of a row's storage lies past its last column.
std::uint32_t widthFor(std::uint32_t col) noexcept
{
    // For col 40: 16 becomes 24 (a power of two, times 3/2), 24 becomes 32 (times 4/3), and 32
    // becomes 48, which passes 40, so the row gets 48 slots; growth stops at 256.
    std::uint32_t width = 16;
    while (width <= col && width < kMaxCellCols) width = (width & (width - 1)) != 0 ? width / 3 * 4 : width / 2 * 3;
    return width;
}

// A row's slots, all empty.
std::uint32_t* newSlots(std::uint32_t width)
{
    auto* cells = static_cast<std::uint32_t*>(poolAllocate(width * sizeof(std::uint32_t)));
    // Zero is the empty slot, so a new row reads as empty until written.
    std::fill(cells, cells + width, 0u);
    return cells;
}

void freeSlots(std::uint32_t* cells, std::uint32_t width) noexcept
{
    poolFree(cells, width * sizeof(std::uint32_t));
}

}  // namespace

CellGrid::CellGrid(const CellGrid& other) : allocated_(other.allocated_), lastWidth_(other.lastWidth_)
{
    rows_.resize(other.rows_.size());
    try {
        for (std::size_t r = 0; r < other.rows_.size(); ++r) {
            const Row& from = other.rows_[r];
            if (!from.width) continue;
            rows_[r].cells = static_cast<std::uint32_t*>(poolAllocate(from.width * sizeof(std::uint32_t)));
            std::copy(from.cells, from.cells + from.width, rows_[r].cells);
            // The width is set only once the block exists, so clear() after a throw frees just the
            // rows already copied.
            rows_[r].width = from.width;
        }
    } catch (...) {
        clear();
        throw;
    }
}

CellGrid& CellGrid::operator=(const CellGrid& other)
{
    if (this != &other) {
        // Copying first leaves *this untouched if the copy throws; the move then frees the old
        // rows.
        CellGrid copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CellGrid::CellGrid(CellGrid&& other) noexcept
    : rows_(std::move(other.rows_)), allocated_(std::exchange(other.allocated_, 0)),
      lastWidth_(std::exchange(other.lastWidth_, 0))
{
}

CellGrid& CellGrid::operator=(CellGrid&& other) noexcept
{
    if (this != &other) {
        // Without clear() the blocks of this grid's rows would be lost when rows_ is overwritten.
        clear();
        rows_ = std::move(other.rows_);
        allocated_ = std::exchange(other.allocated_, 0);
        lastWidth_ = std::exchange(other.lastWidth_, 0);
    }
    return *this;
}

std::uint32_t& CellGrid::grow(std::uint32_t row, std::uint32_t col)
{
    if (row >= kMaxCellRows || col >= kMaxCellCols) throw xlerror("cell position is off the sheet");
    if (row >= rows_.size()) rows_.resize(row + 1);  // grows geometrically
    Row& r = rows_[row];
    std::uint32_t width = widthFor(col);
    // A new row written at column 3 after a row of 48 slots gets 48 slots, not 16.
    if (!r.width && lastWidth_ > width) width = lastWidth_;
    std::uint32_t* cells = newSlots(width);
    if (r.width) {
        std::copy(r.cells, r.cells + r.width, cells);
        freeSlots(r.cells, r.width);
    } else {
        ++allocated_;
    }
    r.cells = cells;
    r.width = width;
    lastWidth_ = width;
    return r.cells[col];
}

void CellGrid::clear() noexcept
{
    for (Row& r : rows_)
        if (r.width) freeSlots(r.cells, r.width);
    rows_.release();
    allocated_ = 0;
    lastWidth_ = 0;
}

}  // namespace celvo
