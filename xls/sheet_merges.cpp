// Merged ranges of a sheet: set, found and removed, through an index by
// tile of the sheet (made when first needed) so that finding the range of a
// cell or the ranges a new one or a clear meets does not read every range.
// Ranges never cross: a range that shares a cell with another one is
// refused.
#include <algorithm>
#include <string>

#include "xls/book.h"
#include "xls/sheet.h"

namespace celvo {

namespace {

RangeTiles::Box boxOf(const CellRange16& r)
{
    return RangeTiles::Box{r.firstRow, r.firstCol, r.lastRow, r.lastCol};
}

// The block of one cell on the sheet.
CellRange16 cellAt(int row, int col)
{
    CellRange16 r;
    r.firstRow = r.lastRow = static_cast<std::uint16_t>(row);
    r.firstCol = r.lastCol = static_cast<std::uint16_t>(col);
    return r;
}

}  // namespace

// ---- the index -------------------------------------------------------------------

void SheetImplT::buildMergeIndex()
{
    mergeIndexBuilt_ = false;
    mergePlaces_.clear();
    mergeTiles_.clear();
    for (std::size_t i = 0; i < mergeCells_.size(); ++i)
        for (const CellRange16& range : mergeCells_[i].ranges) {
            mergeTiles_.add(static_cast<std::uint32_t>(mergePlaces_.size()), boxOf(range));
            mergePlaces_.push_back({static_cast<std::uint32_t>(i), range});
        }
    mergeIndexBuilt_ = true;
}

std::vector<std::uint32_t> SheetImplT::mergesMeeting(const CellRange16& block)
{
    if (!mergeIndexBuilt_) buildMergeIndex();
    const RangeTiles::Box b = boxOf(block);
    return mergeTiles_.meeting(b, [&](std::uint32_t id) { return boxOf(mergePlaces_[id].range).meets(b); });
}

void SheetImplT::removeMerge(std::uint32_t id) noexcept
{
    const MergePlace& place = mergePlaces_[id];
    // The first range of its record that equals it: of two equal ones,
    // either stands for the other.
    auto& ranges = mergeCells_[place.record].ranges;
    const auto it = std::find(ranges.begin(), ranges.end(), place.range);
    if (it != ranges.end()) ranges.erase(it);
    mergeTiles_.remove(id, boxOf(place.range));
}

// ---- the interface ---------------------------------------------------------------

bool SheetImplT::setMerge(int rowFirst, int rowLast, int colFirst, int colLast)
{
    return guarded(false, [&] {
        checkHoldsCells();
        if (static_cast<unsigned>(colFirst) >= kMaxCellCols || static_cast<unsigned>(colLast) >= kMaxCellCols)
            throw xlerror("col must be in range 0-255");
        if (static_cast<unsigned>(rowFirst) >= kMaxCellRows || static_cast<unsigned>(rowLast) >= kMaxCellRows)
            throw xlerror("row must be in range 0-65535");
        if (rowLast < rowFirst) throw xlerror("rowLast must be greater than or equal to rowFirst");
        if (colLast < colFirst) throw xlerror("colLast must be greater than or equal to colFirst");

        CellRange16 range;
        range.firstRow = static_cast<std::uint16_t>(rowFirst);
        range.lastRow = static_cast<std::uint16_t>(rowLast);
        range.firstCol = static_cast<std::uint16_t>(colFirst);
        range.lastCol = static_cast<std::uint16_t>(colLast);
        // The same range again is already merged; any other range that
        // shares a cell with one of the sheet's would make the file invalid.
        bool present = false;
        for (std::uint32_t id : mergesMeeting(range)) {
            if (mergePlaces_[id].range == range)
                present = true;
            else
                throw xlerror("merged range overlaps another merged range");
        }
        if (!present) {
            // The range is listed and added, or neither.
            const bool newRecord =
                mergeCells_.empty() || mergeCells_.back().ranges.size() >= MergeCells::kMaxRangesPerRecord;
            const auto id = static_cast<std::uint32_t>(mergePlaces_.size());
            const auto record = static_cast<std::uint32_t>(mergeCells_.size() - (newRecord ? 0 : 1));
            try {
                mergePlaces_.push_back({record, range});
                mergeTiles_.add(id, boxOf(range));
                if (newRecord) mergeCells_.emplace_back();
                mergeCells_.back().ranges.push_back(range);
            } catch (...) {
                if (newRecord && mergeCells_.size() > record) mergeCells_.pop_back();
                mergeTiles_.remove(id, boxOf(range));
                mergePlaces_.resize(id);
                throw;
            }
        }

        // The empty cells of the range become blanks with the corner's format.
        std::uint16_t xf = kDefaultXf;
        const std::uint32_t corner = slotAt(rowFirst, colFirst);
        if (slotPresent(corner)) {
            switch (slotKind(corner)) {
            case CellKind::RK:
            case CellKind::Number:
            case CellKind::LabelSst:
            case CellKind::Blank: xf = xfOf(corner); break;
            default: break;
            }
        }
        for (int r = rowFirst; r <= rowLast; ++r) {
            for (int c = colFirst; c <= colLast; ++c) {
                if (slotPresent(slotAt(r, c))) continue;
                cellForWrite(blankCells_, CellKind::Blank, r, c, xf, [](Blank&, bool) {});
            }
        }
        dimensions_.include(range.firstRow, range.firstCol);
        dimensions_.include(range.lastRow, range.lastCol);
        return true;
    });
}

bool SheetImplT::getMerge(int row, int col, int* rowFirst, int* rowLast, int* colFirst, int* colLast)
{
    return guarded(false, [&] {
        checkPosition(row, col);
        // Of two ranges that hold the cell (a file may overlap them), the
        // first of the list.
        const std::vector<std::uint32_t> found = mergesMeeting(cellAt(row, col));
        if (found.empty()) throw xlerror("this cell isn't in merging block");
        const CellRange16& r = mergePlaces_[found.front()].range;
        if (rowFirst) *rowFirst = r.firstRow;
        if (rowLast) *rowLast = r.lastRow;
        if (colFirst) *colFirst = r.firstCol;
        if (colLast) *colLast = r.lastCol;
        return true;
    });
}

bool SheetImplT::deleteMerge(int row, int col)
{
    const std::string before = book_ ? message() : std::string();
    bool erased = false;
    const bool ok = guarded(false, [&] {
        checkPosition(row, col);
        for (std::uint32_t id : mergesMeeting(cellAt(row, col))) {
            removeMerge(id);
            erased = true;
        }
        return true;
    });
    // Only a position off the sheet leaves its message; the others leave the
    // message as it was.
    if (ok) message() = before;
    return ok && erased;
}

}  // namespace celvo
