// Clearing blocks of cells and copying one cell onto another, with the
// comments and merged ranges they touch, and shared and array formulas kept
// whole: a block edit never leaves a formula that points at an anchor that
// is gone, and one that would change part of an array formula is refused.
#include <algorithm>
#include <type_traits>

#include "xls/book.h"
#include "xls/formula/ptg.h"
#include "xls/formula/shift.h"
#include "shared/cellrange.h"
#include "xls/sheet.h"

namespace celvo {

namespace {

// ARRAY record: the range (u16 first row, u16 last row, u8 first column, u8
// last column), u16 options, u32 unused, u16 token size, the tokens, then
// the extra operand bytes.
constexpr std::size_t kArrayTokensAt = 14;
// FORMULA option of a cell that stands for a shared formula.
constexpr std::uint16_t kSharedFormulaOption = 0x0008;

struct Block {
    int r0, r1, c0, c1;
    bool holds(int row, int col) const { return r0 <= row && row <= r1 && c0 <= col && col <= c1; }
};

// The key of a comment's cell in the index of the cells that hold comments.
std::uint32_t noteCell(std::uint32_t row, std::uint32_t col)
{
    return (row << 16) | col;
}

// A merged range over the whole first row stays when a clear meets it.
bool mergeStaysOnClear(const CellRange16& range)
{
    return range.firstRow == 0 && range.lastRow == 0 && range.firstCol == 0 && range.lastCol == 255;
}

}  // namespace

// ---- formula groups ------------------------------------------------------------

bool SheetImplT::isArrayAnchor(const FormulaBlock& block)
{
    return block.following.id == FormulaBlock::kArrayId && block.following.data.size() >= 6;
}

bool SheetImplT::isTableAnchor(const FormulaBlock& block)
{
    return block.following.id == FormulaBlock::kTableId && block.following.data.size() >= 6;
}

CellRange16 SheetImplT::arrayRange(const FormulaBlock& block)
{
    const auto& d = block.following.data;
    CellRange16 r;
    r.firstRow = getU16(d.data());
    r.lastRow = getU16(d.data() + 2);
    r.firstCol = d[4];
    r.lastCol = d[5];
    return r;
}

void SheetImplT::ownFormula(FormulaBlock& block, std::vector<std::uint8_t> tokens, std::vector<std::uint8_t> extra)
{
    block.formula.tokens = std::move(tokens);
    block.formula.extra = std::move(extra);
    block.formula.options = static_cast<std::uint16_t>(block.formula.options & ~kSharedFormulaOption);
    block.shared = false;
    block.following = RawRecord();
    block.followingContinues.clear();
}

void SheetImplT::groupTokens(const FormulaBlock& block, std::vector<std::uint8_t>& tokens,
                             std::vector<std::uint8_t>& extra) const
{
    std::uint16_t r = 0, c = 0;
    if (!expTarget(block.formula, r, c)) {
        tokens = block.formula.tokens;
        extra = block.formula.extra;
        return;
    }
    const std::uint32_t s = cells_.at(r, c);
    if (!slotPresent(s) || slotKind(s) != CellKind::Formula) throw xlerror("shared formula not found");
    const FormulaBlock& anchor = formulaCells_.at(slotPosition(s));
    if (anchor.shared) {
        tokens = resolveSharedTokens(anchor.shrFmla.tokens, block.row(), block.col());
        extra = anchor.shrFmla.extra;
        return;
    }
    if (!isArrayAnchor(anchor)) throw xlerror("shared formula not found");
    const auto& d = anchor.following.data;
    if (d.size() < kArrayTokensAt) throw xlerror("Array size is incorrect");
    const std::size_t cce = getU16(d.data() + kArrayTokensAt - 2);
    if (d.size() - kArrayTokensAt < cce) throw xlerror("Array size is incorrect");
    const auto tokensEnd = d.begin() + static_cast<std::ptrdiff_t>(kArrayTokensAt + cce);
    tokens = resolveSharedTokens(std::vector<std::uint8_t>(d.begin() + kArrayTokensAt, tokensEnd), anchor.row(),
                                 anchor.col());
    extra.assign(tokensEnd, d.end());
    for (const RawRecord& more : anchor.followingContinues) extra.insert(extra.end(), more.data.begin(), more.data.end());
}

void SheetImplT::refuseArrayCut(std::uint32_t r1, std::uint32_t c1, std::uint32_t r2, std::uint32_t c2)
{
    // The array formula or data table whose anchor stands at the slot, if
    // any: the FORMULA record that an ARRAY or a TABLE record follows, whose
    // range the record gives.
    auto arrayAt = [&](std::uint32_t slot, ArrayBlock& a) {
        if (!slotPresent(slot) || slotKind(slot) != CellKind::Formula) return false;
        const FormulaBlock& block = formulaCells_.at(slotPosition(slot));
        const bool table = isTableAnchor(block);
        if (!table && !isArrayAnchor(block)) return false;
        const CellRange16 range = arrayRange(block);
        a = ArrayBlock{block.row(), block.col(), range.firstRow, range.firstCol, range.lastRow, range.lastCol, table};
        return true;
    };
    if (!arrays_.built()) {
        // Each formula cell the grid names; a record the grid no longer
        // names (its cell was cleared or written over) is passed over.
        std::vector<ArrayBlock> found;
        for (std::size_t i = 0; i < formulaCells_.size(); ++i) {
            const std::uint32_t s = cells_.at(formulaCells_[i].row(), formulaCells_[i].col());
            ArrayBlock a;
            if (slotPresent(s) && slotPosition(s) == i && arrayAt(s, a)) found.push_back(a);
        }
        arrays_.build(std::move(found));
    }
    // A block listed whose anchor no longer holds it (it was cleared whole
    // or written over) is passed over.
    arrays_.refuseCut(r1, c1, r2, c2, [&](const ArrayBlock& a) {
        ArrayBlock now;
        return arrayAt(cells_.at(a.row, a.col), now) && now.r1 == a.r1 && now.c1 == a.c1 && now.r2 == a.r2 &&
               now.c2 == a.c2 && now.table == a.table;
    });
}

// ---- comments --------------------------------------------------------------------

bool SheetImplT::commentsIn(int rowFirst, int rowLast, int colFirst, int colLast)
{
    if (!noteIndexBuilt_) {
        std::vector<std::uint32_t> cells;
        cells.reserve(notes_.size());
        for (const Note& n : notes_) cells.push_back(noteCell(n.row, n.col));
        std::sort(cells.begin(), cells.end());
        noteCells_.swap(cells);
        noteIndexBuilt_ = true;
    }
    // From the first cell of the block on, row by row: a row's cells left
    // of the block lead to its first column, those right of it to the next
    // row.
    const auto first = static_cast<std::uint32_t>(colFirst), last = static_cast<std::uint32_t>(colLast);
    const std::uint32_t start = noteCell(static_cast<std::uint32_t>(rowFirst), first);
    const std::uint32_t end = noteCell(static_cast<std::uint32_t>(rowLast), last);
    auto it = std::lower_bound(noteCells_.begin(), noteCells_.end(), start);
    while (it != noteCells_.end() && *it <= end) {
        const std::uint32_t row = *it >> 16, col = *it & 0xFFFF;
        if (first <= col && col <= last) return true;
        it = std::lower_bound(it, noteCells_.end(), col < first ? noteCell(row, first) : noteCell(row + 1, first));
    }
    return false;
}

bool SheetImplT::commentsWithout(int rowFirst, int rowLast, int colFirst, int colLast, MsoDrawing& drawing)
{
    if (!commentsIn(rowFirst, rowLast, colFirst, colLast)) return false;
    const Block b{rowFirst, rowLast, colFirst, colLast};
    // The comment's shape, OBJ and TXO go with its NOTE.
    drawing = drawing_;
    for (const Note& n : notes_)
        if (b.holds(n.row, n.col) && !n.biff5) drawing.removeComment(n.objId);
    return true;
}

// The NOTE records that stay move into place without needing memory.
static_assert(std::is_nothrow_move_assignable_v<Note>, "a NOTE record moves without throwing");

void SheetImplT::takeCommentsWithout(int rowFirst, int rowLast, int colFirst, int colLast,
                                     MsoDrawing& drawing) noexcept
{
    const Block b{rowFirst, rowLast, colFirst, colLast};
    drawing_.swapShapes(drawing);
    notes_.erase(std::remove_if(notes_.begin(), notes_.end(), [&](const Note& n) { return b.holds(n.row, n.col); }),
                 notes_.end());
    noteCells_.erase(std::remove_if(noteCells_.begin(), noteCells_.end(),
                                    [&](std::uint32_t cell) { return b.holds(static_cast<int>(cell >> 16),
                                                                             static_cast<int>(cell & 0xFFFF)); }),
                     noteCells_.end());
}

// ---- clearing --------------------------------------------------------------------

bool SheetImplT::clearCells(int rowFirst, int rowLast, int colFirst, int colLast)
{
    return guarded(false, [&] {
        checkHoldsCells();
        if (rowLast < rowFirst) throw xlerror("rowLast must be greater than or equal to rowFirst");
        if (colLast < colFirst) throw xlerror("colLast must be greater than or equal to colFirst");
        // Only the cells of the block that lie on the sheet go.
        if (!clipBlockToSheet(rowFirst, rowLast, colFirst, colLast, static_cast<int>(kMaxCellRows) - 1,
                              static_cast<int>(kMaxCellCols) - 1))
            return true;
        const Block b{rowFirst, rowLast, colFirst, colLast};

        // An array formula goes only as a whole; the anchors of shared
        // formulas that go hand their formula over to a member that stays.
        refuseArrayCut(static_cast<std::uint32_t>(b.r0), static_cast<std::uint32_t>(b.c0),
                       static_cast<std::uint32_t>(b.r1), static_cast<std::uint32_t>(b.c1));
        std::vector<std::uint32_t> anchors;
        for (int r = b.r0; r <= b.r1; ++r) {
            if (!cells_.rowExists(static_cast<std::uint32_t>(r))) continue;
            for (int c = b.c0; c <= b.c1; ++c) {
                const std::uint32_t s = cells_.get(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c));
                if (!slotPresent(s) || slotKind(s) != CellKind::Formula) continue;
                const FormulaBlock& f = formulaCells_.at(slotPosition(s));
                std::uint16_t tr = 0, tc = 0;
                if (f.shared && expTarget(f.formula, tr, tc) && tr == f.row() && tc == f.col()) anchors.push_back(s);
            }
        }

        // Merged ranges that meet the block go, with the blank fillers of the
        // whole range. A range over the whole first row stays. They are found
        // through the index before anything changes, so that running out of
        // memory leaves the sheet as it was.
        CellRange16 block;
        block.firstRow = static_cast<std::uint16_t>(b.r0);
        block.lastRow = static_cast<std::uint16_t>(b.r1);
        block.firstCol = static_cast<std::uint16_t>(b.c0);
        block.lastCol = static_cast<std::uint16_t>(b.c1);
        std::vector<std::uint32_t> goneRanges = mergesMeeting(block);
        goneRanges.erase(std::remove_if(goneRanges.begin(), goneRanges.end(),
                                        [&](std::uint32_t id) { return mergeStaysOnClear(mergePlaces_[id].range); }),
                         goneRanges.end());
        const bool rangesGo = !goneRanges.empty();
        // The drawing without the comments of the block is made on a copy.
        MsoDrawing drawing;
        const bool commentsGo = commentsWithout(b.r0, b.r1, b.c0, b.c1, drawing);

        // From here on nothing needs memory.
        if (commentsGo) takeCommentsWithout(b.r0, b.r1, b.c0, b.c1, drawing);
        for (int r = b.r0; r <= b.r1; ++r) {
            if (!cells_.rowExists(static_cast<std::uint32_t>(r))) continue;
            for (int c = b.c0; c <= b.c1; ++c) {
                const std::uint32_t gone = cells_.at(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c));
                if (slotPresent(gone)) cellsChanged();
                releaseText(gone);
                cells_.erase(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c));
                dropRecord(gone);
            }
        }
        for (std::uint32_t s : anchors) handOverSharedFormula(s);
        for (std::uint32_t id : goneRanges) {
            const CellRange16 range = mergePlaces_[id].range;
            removeMerge(id);
            for (std::uint32_t r = range.firstRow; r <= range.lastRow; ++r) {
                if (!cells_.rowExists(r)) continue;
                for (std::uint32_t c = range.firstCol; c <= range.lastCol && c < kMaxCellCols; ++c) {
                    const std::uint32_t s = cells_.at(r, c);
                    if (slotPresent(s) && slotKind(s) == CellKind::Blank) {
                        cells_.erase(r, c);
                        dropRecord(s);
                    }
                }
            }
        }
        if (rangesGo) usedRangeDirty_ = true;
        else shrinkUsedRange();
        return true;
    });
}

// ---- copying ---------------------------------------------------------------------

template <class Rec>
void SheetImplT::copyRecord(BulkVector<Rec>& list, std::uint32_t src, CellKind kind, int row, int col)
{
    // The copy is taken first: a new record may move the list. It takes the
    // place of the record it is written into.
    const Rec copy = list.at(slotPosition(src));
    cellForWrite(list, kind, row, col, copy.xf, [&](Rec& cell, bool) {
        Rec placed = copy;
        placed.row = cell.row;
        placed.col = cell.col;
        cell = placed;
    });
}

bool SheetImplT::copyCell(int rowSrc, int colSrc, int rowDst, int colDst)
{
    return guarded(false, [&] {
        checkHoldsCells();
        checkPosition(rowSrc, colSrc);
        checkPosition(rowDst, colDst);
        const std::uint32_t src = slotAt(rowSrc, colSrc);
        if (!slotPresent(src)) throw xlerror("empty cell");
        if (rowSrc == rowDst && colSrc == colDst) return true;
        const auto r = static_cast<std::uint16_t>(rowDst), c = static_cast<std::uint16_t>(colDst);
        const CellKind kind = slotKind(src);

        // A formula of a group is copied as a formula of its own.
        FormulaBlock formula;
        if (kind == CellKind::Formula) {
            formula = formulaCells_.at(slotPosition(src));
            std::uint16_t tr = 0, tc = 0;
            if (expTarget(formula.formula, tr, tc)) {
                std::vector<std::uint8_t> tokens, extra;
                groupTokens(formula, tokens, extra);
                ownFormula(formula, std::move(tokens), std::move(extra));
            }
        } else if (kind == CellKind::Label || kind == CellKind::None) {
            throw xlerror("unknown type of cell");
        }

        // What stood at the destination may not be part of an array; a
        // shared formula it led goes to the next of its cells.
        refuseArrayCut(r, c, r, c);
        const std::uint32_t dst = slotAt(rowDst, colDst);

        switch (kind) {
        case CellKind::RK: copyRecord(rkCells_, src, kind, rowDst, colDst); break;
        case CellKind::Number: copyRecord(numberCells_, src, kind, rowDst, colDst); break;
        case CellKind::LabelSst: {
            // The copy is one more user of the source's entry; a text cell
            // written over gives its own back.
            const std::uint32_t index = labelSstCells_.at(slotPosition(src)).sstIndex;
            const bool overText = slotPresent(dst) && slotKind(dst) == CellKind::LabelSst;
            const std::uint32_t old = overText ? labelSstCells_.at(slotPosition(dst)).sstIndex : 0;
            copyRecord(labelSstCells_, src, kind, rowDst, colDst);
            useTextIndex(index);
            if (overText) releaseTextIndex(old);
            break;
        }
        case CellKind::Blank: copyRecord(blankCells_, src, kind, rowDst, colDst); break;
        case CellKind::BoolErr: copyRecord(boolErrCells_, src, kind, rowDst, colDst); break;
        case CellKind::Formula:
            formula.formula.row = r;
            formula.formula.col = c;
            cellForWrite(formulaCells_, kind, rowDst, colDst, formula.formula.xf,
                         [&](FormulaBlock& cell, bool) { cell = std::move(formula); });
            break;
        default: throw xlerror("unknown type of cell");
        }
        return true;
    });
}

}  // namespace celvo
