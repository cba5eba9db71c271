// Clearing blocks of cells of a .xlsx sheet and copying one cell onto
// another, with the merged ranges they touch, and shared and array formulas
// and data tables kept whole: a block edit never leaves cells of a shared
// group without the cell that holds the group's formula, and one that would
// change part of an array formula or of a data table is refused. Clearing visits the cells that exist, not every
// position of the block.
#include <algorithm>
#include <map>
#include <vector>

#include "xlsx/book.h"
#include "shared/cellrange.h"
#include "shared/formulatext.h"
#include "xlsx/sheet.h"
#include "xlsx/sheet_insert.h"

namespace celvo {

namespace {

struct Block {
    std::uint32_t r1, c1, r2, c2;
};

// A row keeps its place when it has settings of its own (height, hidden
// flag, style, outline level and the like) after its last cell goes: what
// it carries stays, whatever it says.
bool hasSettings(const sheet::c_CT_Row& row)
{
    // (Elements the row carries, kept among its cells or in its extension
    // list, stay with it.)
    const nimb::c_kept* kept = row.kept();
    return row.s.has() || row.customFormat.has() || row.ht.has() || row.hidden.has() || row.customHeight.has() ||
           row.outlineLevel.has() || row.collapsed.has() || row.thickTop.has() || row.thickBot.has() || row.ph.has() ||
           row.extLst.has() || (kept && !kept->elements.empty());
}

// The formula of a shared group whose leading cell a clear takes away, and
// the member that takes it: the next one in the group's block.
struct Handover {
    std::uint32_t row, col;
    sheet::c_CT_CellFormula formula;
};

// The array formula or data table a cell holds, if any, and its block: its
// ref, or the cell alone when it has none. False for any other cell and
// when the ref cannot be read.
bool arrayBlockOf(const sheet::c_CT_Cell& cell, std::uint32_t row, ArrayBlock& a)
{
    const sheet::c_CT_CellFormula* table = dataTableOf(cell);
    const sheet::c_CT_CellFormula* f = table ? table : arrayFormulaOf(cell);
    if (!f) return false;
    const std::uint32_t col = cell.column();
    a = ArrayBlock{row, col, row, col, row, col, table != nullptr};
    return !f->ref.present || readRangeRef(f->ref.value, a.r1, a.c1, a.r2, a.c2);
}

}  // namespace

void XMLSheetImplT::refuseArrayCut(std::uint32_t r1, std::uint32_t c1, std::uint32_t r2, std::uint32_t c2)
{
    if (!arrays_.built()) {
        std::vector<ArrayBlock> found;
        if (const sheet::c_CT_SheetData* data = root_.sheetData.peek())
            for (const sheet::c_CT_Row& row : data->rows)
                for (const sheet::c_CT_Cell& cell : row.cells) {
                    ArrayBlock a;
                    if (arrayBlockOf(cell, row.r.value - 1, a)) found.push_back(a);
                }
        arrays_.build(std::move(found));
    }
    // A block listed whose cell no longer holds it (it was cleared whole or
    // written over) is passed over.
    arrays_.refuseCut(r1, c1, r2, c2, [&](const ArrayBlock& a) {
        const sheet::c_CT_Cell* holder = findCell(static_cast<int>(a.row), static_cast<int>(a.col));
        ArrayBlock now;
        return holder && arrayBlockOf(*holder, a.row, now) && now.r1 == a.r1 && now.c1 == a.c1 && now.r2 == a.r2 &&
               now.c2 == a.c2 && now.table == a.table;
    });
}

bool XMLSheetImplT::clearCells(int rowFirst, int rowLast, int colFirst, int colLast)
{
    return guarded(false, [&] {
        checkHoldsCells();
        if (rowLast < rowFirst) throw xlerror("rowLast must be greater than or equal to rowFirst");
        if (colLast < colFirst) throw xlerror("colLast must be greater than or equal to colFirst");
        // Only the cells of the block that lie on the sheet go.
        if (!clipBlockToSheet(rowFirst, rowLast, colFirst, colLast, static_cast<int>(sheet::max_row_index),
                              static_cast<int>(sheet::c_CT_Cell::max_column)))
            return true;
        const Block b{static_cast<std::uint32_t>(rowFirst), static_cast<std::uint32_t>(colFirst),
                      static_cast<std::uint32_t>(rowLast), static_cast<std::uint32_t>(colLast)};
        sheet::c_CT_SheetData& data = sheetData();

        // An array formula goes only as a whole; the leading cells of shared
        // groups that go hand their formula over to a member that stays.
        // Everything that needs memory is done before the first cell goes,
        // so that running out of it leaves the sheet as it was.
        refuseArrayCut(b.r1, b.c1, b.r2, b.c2);
        auto inBlock = [&](std::uint32_t r, std::uint32_t c) { return r >= b.r1 && r <= b.r2 && c >= b.c1 && c <= b.c2; };
        std::vector<Handover> handovers;
        bool leadLost = false;
        std::size_t rows = 0;
        for (auto it = data.rows.lower_bound(b.r1); it != data.rows.end() && it->r.value - 1 <= b.r2; ++it) {
            ++rows;
            const std::uint32_t r = it->r.value - 1;
            for (auto c = it->cells.lower_bound(b.c1); c != it->cells.end() && c->column() <= b.c2; ++c) {
                const sheet::c_CT_CellFormula* f = sharedFormulaOf(*c);
                if (!f || f->content.value.empty()) continue;
                leadLost = true;
                Block range{r, 0, sheet::max_row_index, sheet::c_CT_Cell::max_column};
                if (f->ref.present) readRangeRef(f->ref.value, range.r1, range.c1, range.r2, range.c2);
                // The next member of the group, in the order of rows, that
                // the clear leaves.
                const std::uint32_t si = f->si.value;
                for (auto it2 = data.rows.lower_bound(range.r1); it2 != data.rows.end(); ++it2) {
                    const std::uint32_t r2 = it2->r.value - 1;
                    if (r2 > range.r2) break;
                    const sheet::c_CT_Cell* next = nullptr;
                    for (auto c2 = it2->cells.lower_bound(range.c1); c2 != it2->cells.end(); ++c2) {
                        if (c2->column() > range.c2) break;
                        if (inBlock(r2, c2->column())) continue;
                        const sheet::c_CT_CellFormula* g = sharedFormulaOf(*c2);
                        if (g && g->si.value == si && g->content.value.empty()) {
                            next = &*c2;
                            break;
                        }
                    }
                    if (!next) continue;
                    sheet::c_CT_CellFormula moved(*f);
                    moved.content.set(shiftFormulaText(f->content.value, static_cast<int>(r2) - static_cast<int>(r),
                                                       static_cast<int>(next->column()) - static_cast<int>(c->column())));
                    handovers.push_back({r2, next->column(), std::move(moved)});
                    break;
                }
            }
        }
        std::vector<std::uint32_t> emptied;
        emptied.reserve(rows);
        // The merged ranges the block meets, found through their index.
        const MergeRemoval merges = mergesMeeting(MergeRange{b.r1, b.c1, b.r2, b.c2});

        // From here on nothing needs memory.
        removeMerges(merges);

        // The cells of the block go; a row left without cells goes unless it
        // has settings of its own.
        bool erased = false;
        for (auto it = data.rows.lower_bound(b.r1); it != data.rows.end() && it->r.value - 1 <= b.r2; ++it) {
            if (it->cells.erase_range(b.c1, b.c2) == 0) continue;
            erased = true;
            if (it->cells.empty() && !hasSettings(*it)) emptied.push_back(it->r.value - 1);
        }
        if (erased) book_->cellsChanged();
        for (std::uint32_t r : emptied) data.rows.erase(r);
        // (Each member handed a formula holds one already: taking another
        // needs no memory.)
        for (Handover& h : handovers)
            if (sheet::c_CT_Cell* next = findCell(static_cast<int>(h.row), static_cast<int>(h.col)))
                *next->get_f() = std::move(h.formula);
        if (leadLost) forgetSharedFormulas();
        shrinkUsedRows();
        return true;
    });
}

bool XMLSheetImplT::copyCell(int rowSrc, int colSrc, int rowDst, int colDst)
{
    return guarded(false, [&] {
        checkHoldsCells();
        checkPosition(rowSrc, colSrc);
        checkPosition(rowDst, colDst);
        const sheet::c_CT_Cell* src = findCell(rowSrc, colSrc);
        if (!src) throw xlerror("empty cell");
        if (rowSrc == rowDst && colSrc == colDst) return true;

        // The source as a whole, read before the destination is made (which
        // may move the cells of its row); a formula of a group is copied as
        // the formula it reads, on its own.
        sheet::c_CT_Cell_Worker whole;
        if (!src->to_worker(static_cast<std::uint32_t>(rowSrc), whole)) throw xlerror("empty cell");
        const bool grouped = sharedFormulaOf(*src) || arrayFormulaOf(*src);
        const u16string text = grouped ? storedFormulaText(static_cast<std::uint32_t>(rowSrc), *src) : u16string();

        // The destination may not be part of an array (cellForWrite refuses
        // it before anything changes).
        sheet::c_CT_Cell& dst = cellForWrite(rowDst, colDst, nullptr, true);
        dst.from_worker(whole);
        // A member of a group without its leading cell reads no formula:
        // the copy keeps only the value.
        if (grouped && text.empty()) dst.erase_formula();
        else if (grouped) ownFormula(dst, text);
        holdFormula(dst);
        return true;
    });
}

}  // namespace celvo
