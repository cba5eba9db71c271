// The cell store of a .xlsx sheet: finding and creating rows and cells in the
// worksheet binding, the common first step of every cell write, and the used
// range.
#include <algorithm>

#include "shared/cellref.h"

#include "xlsx/book.h"
#include "xlsx/sheet.h"

namespace celvo {

bool readRangeRef(u16view ref, std::uint32_t& r1, std::uint32_t& c1, std::uint32_t& r2, std::uint32_t& c2)
{
    // A reference is a few ASCII characters ("XFD1048576:XFD1048576" the
    // longest): read from a copy on the stack.
    char text[32];
    if (ref.size() >= sizeof text) return false;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        if (ref[i] >= 0x80) return false;
        text[i] = static_cast<char>(ref[i]);
    }
    return parseRangeRefA1(text, ref.size(), r1, c1, r2, c2);
}


sheet::c_CT_Row* XMLSheetImplT::findRow(int row) const
{
    const sheet::c_CT_SheetData* data = root_.sheetData.peek();
    if (!data || row < 0) return nullptr;
    return data->rows.find(static_cast<std::uint32_t>(row));
}

sheet::c_CT_Cell* XMLSheetImplT::findCell(int row, int col) const
{
    if (col < 0) return nullptr;
    const sheet::c_CT_Row* r = findRow(row);
    return r ? r->cells.find(static_cast<std::uint32_t>(col)) : nullptr;
}

void XMLSheetImplT::checkPosition(int row, int col)
{
    // The column is checked first; a negative index fails as a huge one.
    if (static_cast<unsigned>(col) > sheet::c_CT_Cell::max_column) throw xlerror("col must be in range 0-16383");
    if (static_cast<unsigned>(row) > sheet::max_row_index) throw xlerror("row must be in range 0-1048575");
}

sheet::c_CT_Cell& XMLSheetImplT::cellForWrite(int row, int col, IFormatT* format, bool clearContents)
{
    checkPosition(row, col);
    // The style is found before anything changes, so that an unknown format
    // leaves the sheet as it was.
    const bool styled = format != nullptr;
    const std::uint32_t style = styled ? styleOfFormat(format) : 0;
    const auto r = static_cast<std::uint32_t>(row), c = static_cast<std::uint32_t>(col);
    // A new content may not change part of an array formula.
    if (clearContents) refuseArrayCut(r, c, r, c);
    bool rowCreated = false, created = false;
    sheet::c_CT_Row* rowObject = sheetData().rows.find_or_create(r, &rowCreated);
    sheet::c_CT_Cell* cell = nullptr;
    try {
        cell = rowObject->cells.find_or_create(c, &created);
    } catch (...) {
        // A row made for the cell goes with it.
        if (rowCreated) sheetData().rows.erase(r);
        throw;
    }
    if (!created && clearContents) {
        releaseSharedFormula(r, *cell);
        const bool hadStyle = cell->has_s() && cell->s() != 0;
        const std::uint32_t oldStyle = cell->s();
        cell->reset();
        if (hadStyle) cell->set_s(oldStyle);
    }
    if (styled) cell->set_s(style);
    widenUsedRange(row, col);
    // Nothing of the write fails from here on (its caller has made what it
    // puts in the cell): the book's cells changed.
    book_->cellsChanged();
    return *cell;
}

// ---- the used range ---------------------------------------------------------------

void XMLSheetImplT::widenUsedRows(int row) noexcept
{
    if (usedRangeDirty_) return;  // recomputed when next asked for
    UsedRange& u = usedRange_;
    if (u.rowFirst == u.rowEnd) {
        u.rowFirst = row;
        u.rowEnd = row + 1;
    } else {
        u.rowFirst = std::min(u.rowFirst, row);
        u.rowEnd = std::max(u.rowEnd, row + 1);
    }
}

void XMLSheetImplT::widenUsedRange(int row, int col) noexcept
{
    if (usedRangeDirty_) return;  // recomputed when next asked for
    widenUsedRows(row);
    UsedRange& u = usedRange_;
    if (u.colFirst == u.colEnd) {
        u.colFirst = col;
        u.colEnd = col + 1;
    } else {
        u.colFirst = std::min(u.colFirst, col);
        u.colEnd = std::max(u.colEnd, col + 1);
    }
}

void XMLSheetImplT::updateUsedRange()
{
    UsedRange u;
    const sheet::c_CT_SheetData* data = root_.sheetData.peek();
    if (data && !data->rows.empty()) {
        u.rowFirst = static_cast<int>(data->rows.first()->r.value) - 1;
        u.rowEnd = static_cast<int>(data->rows.last()->r.value);
        bool anyCell = false;
        for (const sheet::c_CT_Row& row : data->rows) {
            if (row.cells.empty()) continue;
            const int first = static_cast<int>(row.cells.first()->column());
            const int last = static_cast<int>(row.cells.last()->column()) + 1;
            u.colFirst = anyCell ? std::min(u.colFirst, first) : first;
            u.colEnd = anyCell ? std::max(u.colEnd, last) : last;
            anyCell = true;
        }
    }
    // Merged ranges count as used (a range that names no cells is left out).
    if (const sheet::c_CT_MergeCells* merges = root_.mergeCells.peek()) {
        for (std::size_t i = 0; i < merges->mergeCell.size(); ++i) {
            std::uint32_t r1, c1, r2, c2;
            if (!readRangeRef(merges->mergeCell.at(i)->ref.value, r1, c1, r2, c2)) continue;
            const bool noRows = u.rowFirst == u.rowEnd, noCols = u.colFirst == u.colEnd;
            u.rowFirst = noRows ? static_cast<int>(r1) : std::min(u.rowFirst, static_cast<int>(r1));
            u.rowEnd = noRows ? static_cast<int>(r2) + 1 : std::max(u.rowEnd, static_cast<int>(r2) + 1);
            u.colFirst = noCols ? static_cast<int>(c1) : std::min(u.colFirst, static_cast<int>(c1));
            u.colEnd = noCols ? static_cast<int>(c2) + 1 : std::max(u.colEnd, static_cast<int>(c2) + 1);
        }
    }
    usedRange_ = u;
    usedRangeDirty_ = false;
    usedColumnsDirty_ = false;
}

void XMLSheetImplT::shrinkUsedRows() noexcept
{
    columnsTidy_ = false;
    if (usedRangeDirty_) return;
    // Merged ranges count as used: with any, the range is found again whole.
    const sheet::c_CT_MergeCells* merges = root_.mergeCells.peek();
    if (merges && merges->mergeCell.size() != 0) {
        usedRangeDirty_ = true;
        return;
    }
    const sheet::c_CT_SheetData* data = root_.sheetData.peek();
    if (!data || data->rows.empty()) {
        usedRange_ = UsedRange();
        usedColumnsDirty_ = false;
        return;
    }
    usedRange_.rowFirst = static_cast<int>(data->rows.first()->r.value) - 1;
    usedRange_.rowEnd = static_cast<int>(data->rows.last()->r.value);
    usedColumnsDirty_ = true;
}

const XMLSheetImplT::UsedRange& XMLSheetImplT::usedRange()
{
    if (usedRangeDirty_ || usedColumnsDirty_) updateUsedRange();
    return usedRange_;
}

const XMLSheetImplT::UsedRange& XMLSheetImplT::usedRows()
{
    if (usedRangeDirty_) updateUsedRange();
    return usedRange_;
}

}  // namespace celvo
