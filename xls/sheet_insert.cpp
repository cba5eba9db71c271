// Inserting and removing rows and columns: the cells move, and with them
// their comments, merged ranges, row heights and column widths; formulas of
// every sheet and the book's defined names keep pointing at the same cells
// (references to removed cells become #REF!). Shared, array and table
// formulas stay whole: a shared formula that the edit splits gives its cells
// formulas of their own, and an edit that would cut through an array or a
// data table is refused. Everything is checked and computed before anything
// changes.
#include <algorithm>
#include <functional>
#include <map>

#include "xls/book.h"
#include "xls/book_formula.h"
#include "xls/formula/ptg.h"
#include "xls/formula/shift.h"
#include "platform/bytes.h"
#include "xls/sheet.h"
#include "xls/sheet_insert.h"

namespace celvo {

namespace {

// ARRAY: range (u16 rows, u8 columns), u16 options, u32 unused, u16 token
// size, the tokens. TABLE: range, u16 options, then the two input cells.
constexpr std::size_t kArrayTokensAt = 14;
// The table's two input cells begin after six bytes of range and two of options, so they start at
// byte 8; each cell is a row and a column of two bytes each, so the record needs 8 + 2 × 4 = 16
// bytes.
constexpr std::size_t kTableInputsAt = 8;
constexpr std::size_t kTableSize = 16;
// A member that leaves its shared group has this bit cleared, together with FormulaBlock::shared.
constexpr std::uint16_t kSharedFlag = 0x0008;  // FORMULA options: part of a shared formula

// A cell's place after the edit. A negative row or column, which valid() rejects, marks a cell
// that the edit removes.
struct Pos {
    int row = -1;
    int col = -1;
    bool valid() const noexcept { return row >= 0 && col >= 0; }
    // Used to tell whether a cell keeps its place, as in staysPut and in the check for a changed
    // shared formula.
    bool operator==(const Pos& o) const noexcept { return row == o.row && col == o.col; }
};

// The range of an ARRAY or TABLE record.
CellRange16 recordRange(const RawRecord& r)
{
    // Rows are 16-bit words and columns single bytes. Callers reach this only after isArray or
    // isTable has checked that the record is long enough.
    CellRange16 range;
    range.firstRow = getU16(r.data.data());
    range.lastRow = getU16(r.data.data() + 2);
    range.firstCol = r.data[4];
    range.lastCol = r.data[5];
    return range;
}

// Columns are cut to a byte, matching the width that recordRange reads.
void putRecordRange(RawRecord& r, const CellRange16& range)
{
    putU16(r.data.data(), range.firstRow);
    putU16(r.data.data() + 2, range.lastRow);
    r.data[4] = static_cast<std::uint8_t>(range.firstCol);
    r.data[5] = static_cast<std::uint8_t>(range.lastCol);
}

// An ARRAY record stands after the formula. It must hold its 14-byte header and at least as many
// token bytes as the size word at byte 12 claims. For example, 20 bytes of data with a size of 6
// pass, because 20 − 14 = 6.
bool isArray(const FormulaBlock& b)
{
    if (b.following.id != FormulaBlock::kArrayId || b.following.data.size() < kArrayTokensAt) return false;
    return b.following.data.size() - kArrayTokensAt >= getU16(b.following.data.data() + kArrayTokensAt - 2);
}

// Only the id and the full 16 bytes are checked; the range and the input cells are read from fixed
// offsets.
bool isTable(const FormulaBlock& b)
{
    return b.following.id == FormulaBlock::kTableId && b.following.data.size() >= kTableSize;
}

// The anchor a member of a group points at: PtgExp (shared and array
// formulas) or PtgTbl (data tables).
bool groupTarget(const Formula& f, std::uint8_t id, std::uint16_t& row, std::uint16_t& col)
{
    // The token id is followed by the anchor's row and column as words at bytes 1 and 3, so at
    // least 5 bytes are needed.
    if (f.tokens.size() < 5 || f.tokens[0] != id) return false;
    row = getU16(f.tokens.data() + 1);
    col = getU16(f.tokens.data() + 3);
    return true;
}

}  // namespace

// Works in two phases. plan() reads every sheet and the book's names, may throw, and changes
// nothing; it only queues the writes in commits_. commit() runs those writes, then moves the
// edited sheet's cells, notes, merged ranges, rows and columns. A refused edit therefore leaves
// the book as it was.
class GridEditor {
public:
    GridEditor(SheetImplT& sheet, const GridEdit& edit, FormulaContext& context)
        : sheet_(sheet), book_(*sheet.book()), edit_(edit), context_(context) {}

    // The interface operations: arguments checked, the book's message kept
    // on success unless the operation reports "ok".
    static bool run(SheetImplT& sheet, bool columns, bool insert, int first, int last, bool keepMessage);
    // Every token stream of the book's sheets: cell formulas, shared formulas
    // and array formulas.
    static void forEachTokenStream(BookImplT& book, const std::function<void(std::vector<std::uint8_t>&)>& f);
    // The same walk as forEachTokenStream, but it hands over the bytes where they are stored
    // instead of a copy.
    static void forEachTokenPlace(SheetImplT& sheet,
                                  const std::function<void(std::vector<std::uint8_t>&, std::size_t, std::size_t)>& f);

    void plan();
    void commit();

private:
    // A formula cell at its place before the edit, with the block that holds its formula.
    struct Cell {
        SheetImplT* sheet = nullptr;
        std::uint16_t row = 0, col = 0;
        FormulaBlock* block = nullptr;
    };

    // Only the coordinate on the edited axis goes through edit_.map; the other coordinate is kept
    // as it is.
    Pos moved(std::uint16_t row, std::uint16_t col) const
    {
        if (edit_.columns) return {row, edit_.map(col)};
        return {edit_.map(row), col};
    }
    // Only the edited sheet's cells move. Cells of other sheets keep their places, although their
    // references may still shift.
    Pos movedOn(const SheetImplT& s, std::uint16_t row, std::uint16_t col) const
    {
        return &s == &sheet_ ? moved(row, col) : Pos{row, col};
    }

    // home is the sheet's index, which shiftReferences receives in order to decide which
    // references point into the edited sheet.
    void planSheet(SheetImplT& s, int home);
    // A group whose tokens cannot be read stays as it is when none of its
    // cells moves; otherwise the edit is refused with the reader's message.
    bool staysPut(const SheetImplT& s, const std::vector<Cell>& members) const;
    void planShared(SheetImplT& s, int home, FormulaBlock& anchor, std::vector<Cell>& members);
    void planSharedTokens(SheetImplT& s, int home, FormulaBlock& anchor, std::vector<Cell>& members);
    void planArray(SheetImplT& s, int home, FormulaBlock& anchor, std::vector<Cell>& members);
    void planArrayTokens(SheetImplT& s, int home, FormulaBlock& anchor, std::vector<Cell>& members);
    void planTable(SheetImplT& s, FormulaBlock& anchor, std::vector<Cell>& members);
    void refuseSplit(const CellRange16& range, const char* message) const;
    // Members point at the anchor's new place.
    void repoint(std::vector<Cell>& members, std::uint8_t id, Pos anchor);

    void moveCells();
    void moveNotes();
    void moveMerges();
    void moveRowsAndColumns();
    CellPos& positionOf(std::uint32_t slot);

    // Fields are references into the sheet and book being edited; edit_ is a copy.
    SheetImplT& sheet_;
    BookImplT& book_;
    GridEdit edit_;
    FormulaContext& context_;
    // The deferred writes, run in the order they were queued. Each captures raw pointers into
    // formula blocks, records or names, so nothing may reallocate those between plan() and
    // commit().
    std::vector<std::function<void()>> commits_;
};

void GridEditor::refuseSplit(const CellRange16& range, const char* message) const
{
    // Only the span along the edited axis matters: columns for a column edit, rows for a row edit.
    const int a = edit_.columns ? range.firstCol : range.firstRow;
    const int b = edit_.columns ? range.lastCol : range.lastRow;
    if (edit_.splits(a, b)) throw xlerror(message);
}

// The write is deferred like every other: each member's first token becomes id, followed by the
// anchor's new row and column as words.
void GridEditor::repoint(std::vector<Cell>& members, std::uint8_t id, Pos anchor)
{
    for (Cell& m : members) {
        FormulaBlock* block = m.block;
        commits_.push_back([block, id, anchor] {
            block->formula.tokens[0] = id;
            putU16(block->formula.tokens.data() + 1, static_cast<std::uint16_t>(anchor.row));
            putU16(block->formula.tokens.data() + 3, static_cast<std::uint16_t>(anchor.col));
        });
    }
}

// A group with no members counts as staying, because all_of over an empty range is true.
bool GridEditor::staysPut(const SheetImplT& s, const std::vector<Cell>& members) const
{
    return std::all_of(members.begin(), members.end(),
                       [&](const Cell& m) { return movedOn(s, m.row, m.col) == Pos{m.row, m.col}; });
}

void GridEditor::planShared(SheetImplT& s, int home, FormulaBlock& anchor, std::vector<Cell>& members)
{
    // std::bad_alloc derives from std::exception, so it must be caught and rethrown first.
    // Otherwise a memory failure would be taken for unreadable tokens.
    try {
        planSharedTokens(s, home, anchor, members);
    } catch (const std::bad_alloc&) {
        // Running out of memory decides nothing about the tokens.
        throw;
    } catch (const std::exception&) {
        // Tokens that cannot be read stay as they are where nothing moves.
        if (!staysPut(s, members)) throw;
    }
}

// For each member, the shared tokens are resolved at its old place, shifted by the edit, then made
// relative again at its new place. The group stays one shared formula only when every surviving
// member gives the same relative tokens and moves by the same amount. Otherwise each surviving
// member gets its own resolved formula.
void GridEditor::planSharedTokens(SheetImplT& s, int home, FormulaBlock& anchor, std::vector<Cell>& members)
{
    const std::vector<std::uint8_t>& shared = anchor.shrFmla.tokens;
    struct Own {
        FormulaBlock* block;
        Pos to;
        std::vector<std::uint8_t> tokens;  // resolved and shifted
    };
    std::vector<Own> owns;
    bool keep = true;
    bool changed = false;
    std::vector<std::uint8_t> relative;
    int dRow = 0, dCol = 0;
    for (const Cell& m : members) {
        const Pos to = movedOn(s, m.row, m.col);
        // A removed member rules out keeping the group whole. It gets no entry in owns, so no
        // write is queued for its block.
        if (!to.valid()) {
            keep = false;
            changed = true;
            continue;
        }
        std::vector<std::uint8_t> own = resolveSharedTokens(shared, m.row, m.col);
        shiftReferences(own, edit_, home, context_);
        std::vector<std::uint8_t> rel =
            relativeSharedTokens(own, shared, static_cast<std::uint16_t>(to.row), static_cast<std::uint16_t>(to.col));
        // The first surviving member sets the relative tokens and the move that every other member
        // must match.
        if (owns.empty()) {
            relative = rel;
            dRow = to.row - m.row;
            dCol = to.col - m.col;
        } else if (rel != relative || to.row - m.row != dRow || to.col - m.col != dCol) {
            keep = false;
        }
        // Even unchanged tokens count as a change when the cell moves, because the group's range
        // and the anchor's place must follow.
        if (rel != shared || !(to == Pos{m.row, m.col})) changed = true;
        owns.push_back({m.block, to, std::move(own)});
    }
    // With every member in place and the same tokens, nothing is queued.
    if (!changed) return;
    // When every member was removed, owns is empty; the loop below then queues nothing and the
    // cells simply go.
    if (keep && !owns.empty()) {
        // The group moves whole: new tokens, its range and the anchor's
        // place in every member.
        CellRange16 range{0xFFFF, 0, 0xFFFF, 0};
        for (const Own& o : owns) {
            range.firstRow = std::min<std::uint16_t>(range.firstRow, static_cast<std::uint16_t>(o.to.row));
            range.lastRow = std::max<std::uint16_t>(range.lastRow, static_cast<std::uint16_t>(o.to.row));
            range.firstCol = std::min<std::uint16_t>(range.firstCol, static_cast<std::uint16_t>(o.to.col));
            range.lastCol = std::max<std::uint16_t>(range.lastCol, static_cast<std::uint16_t>(o.to.col));
        }
        FormulaBlock* a = &anchor;
        commits_.push_back([a, range, rel = std::move(relative)]() mutable {
            a->shrFmla.tokens = std::move(rel);
            a->shrFmla.firstRow = range.firstRow;
            a->shrFmla.lastRow = range.lastRow;
            a->shrFmla.firstCol = static_cast<std::uint8_t>(range.firstCol);
            a->shrFmla.lastCol = static_cast<std::uint8_t>(range.lastCol);
        });
        // The anchor's own formula points at itself, so the anchor is one of the members. With
        // keep still true, it was not removed and its new place is valid.
        repoint(members, ptg::kExp, movedOn(s, anchor.row(), anchor.col()));
        return;
    }
    // Split, cut or not the same at every cell: each cell that stays gets
    // the formula it means on its own.
    const std::vector<std::uint8_t> extra = anchor.shrFmla.extra;
    for (Own& o : owns) {
        FormulaBlock* block = o.block;
        commits_.push_back([block, tokens = std::move(o.tokens), extra]() mutable {
            block->formula.tokens = std::move(tokens);
            block->formula.extra = extra;
            // Clearing the flag and the shared member makes the block a plain cell formula that is
            // no longer tied to the anchor.
            block->formula.options = static_cast<std::uint16_t>(block->formula.options & ~kSharedFlag);
            block->shared = false;
        });
    }
}

void GridEditor::planArray(SheetImplT& s, int home, FormulaBlock& anchor, std::vector<Cell>& members)
{
    try {
        planArrayTokens(s, home, anchor, members);
    } catch (const std::bad_alloc&) {
        // Running out of memory decides nothing about the tokens.
        throw;
    } catch (const std::exception&) {
        // As with shared formulas: unreadable array tokens are left as they are, but only when no
        // member moves.
        if (!staysPut(s, members)) throw;
    }
}

void GridEditor::planArrayTokens(SheetImplT& s, int home, FormulaBlock& anchor, std::vector<Cell>& members)
{
    // On the edited sheet, an edit that cuts through the array throws before anything is queued.
    // An edit that removes the whole array queues nothing, because its cells go with moveCells.
    const CellRange16 range = recordRange(anchor.following);
    if (&s == &sheet_) {
        refuseSplit(range, kArrayPartMessage);
        if (edit_.removesAll(edit_.columns ? range.firstCol : range.firstRow, edit_.columns ? range.lastCol : range.lastRow))
            return;
    }
    const auto& d = anchor.following.data;
    // The token size at byte 12; isArray has already checked that this many bytes follow byte 14.
    const std::size_t cce = getU16(d.data() + kArrayTokensAt - 2);
    const std::vector<std::uint8_t> tokens(d.begin() + kArrayTokensAt,
                                           d.begin() + static_cast<std::ptrdiff_t>(kArrayTokensAt + cce));
    // On other sheets the anchor keeps its place, so dRow and dCol are 0 and only the tokens can
    // change.
    const Pos to = movedOn(s, anchor.row(), anchor.col());
    std::vector<std::uint8_t> own = resolveSharedTokens(tokens, anchor.row(), anchor.col());
    shiftReferences(own, edit_, home, context_);
    std::vector<std::uint8_t> rel =
        relativeSharedTokens(own, tokens, static_cast<std::uint16_t>(to.row), static_cast<std::uint16_t>(to.col));
    const int dRow = to.row - anchor.row(), dCol = to.col - anchor.col();
    // Unchanged tokens at an unmoved anchor need no write.
    if (rel == tokens && dRow == 0 && dCol == 0) return;
    CellRange16 next = range;
    // refuseSplit has ensured the whole range moves together, so shifting both ends by the
    // anchor's move gives the new range.
    next.firstRow = static_cast<std::uint16_t>(range.firstRow + dRow);
    next.lastRow = static_cast<std::uint16_t>(range.lastRow + dRow);
    next.firstCol = static_cast<std::uint16_t>(range.firstCol + dCol);
    next.lastCol = static_cast<std::uint16_t>(range.lastCol + dCol);
    RawRecord* record = &anchor.following;
    commits_.push_back([record, next, rel = std::move(rel)] {
        std::copy(rel.begin(), rel.end(), record->data.begin() + kArrayTokensAt);
        putRecordRange(*record, next);
    });
    repoint(members, ptg::kExp, to);
}

void GridEditor::planTable(SheetImplT& s, FormulaBlock& anchor, std::vector<Cell>& members)
{
    // Data tables on other sheets are left alone; only the edited sheet's tables move.
    if (&s != &sheet_) return;
    const CellRange16 range = recordRange(anchor.following);
    refuseSplit(range, kDataTablePartMessage);
    if (edit_.removesAll(edit_.columns ? range.firstCol : range.firstRow, edit_.columns ? range.lastCol : range.lastRow))
        return;
    const Pos to = moved(anchor.row(), anchor.col());
    const int dRow = to.row - anchor.row(), dCol = to.col - anchor.col();
    // The input cells follow their cells when those stay.
    std::uint8_t inputs[8];
    // Copies the 8 bytes of the two input cells, each a row word then a column word.
    std::copy(anchor.following.data.begin() + kTableInputsAt, anchor.following.data.begin() + kTableSize, inputs);
    for (int i = 0; i < 2; ++i) {
        std::uint8_t* p = inputs + 4 * i;
        const Pos in = moved(getU16(p), getU16(p + 2));
        // An input cell that the edit removes keeps its old place, because there is nowhere to
        // move it.
        if (!in.valid()) continue;
        putU16(p, static_cast<std::uint16_t>(in.row));
        putU16(p + 2, static_cast<std::uint16_t>(in.col));
    }
    CellRange16 next = range;
    next.firstRow = static_cast<std::uint16_t>(range.firstRow + dRow);
    next.lastRow = static_cast<std::uint16_t>(range.lastRow + dRow);
    next.firstCol = static_cast<std::uint16_t>(range.firstCol + dCol);
    next.lastCol = static_cast<std::uint16_t>(range.lastCol + dCol);
    RawRecord* record = &anchor.following;
    std::vector<std::uint8_t> in(inputs, inputs + 8);
    commits_.push_back([record, next, in] {
        std::copy(in.begin(), in.end(), record->data.begin() + kTableInputsAt);
        putRecordRange(*record, next);
    });
    repoint(members, ptg::kTbl, to);
}

// Pass one splits the formula cells into plain formulas and group members, which start with PtgExp
// or PtgTbl. Pass two files each member under its anchor. Plain formulas are then shifted, and
// each group is planned as a shared formula, an array or a data table.
void GridEditor::planSheet(SheetImplT& s, int home)
{
    // Formula cells by the group they belong to.
    std::vector<Cell> own;
    std::map<std::uint32_t, std::pair<Cell, std::vector<Cell>>> groups;  // by anchor: anchor, members
    auto groupOf = [&](std::uint16_t row, std::uint16_t col) -> std::vector<Cell>* {
        // The anchor's row shifted left by 8 bits, OR'd with its column. For example, row 3 and
        // column 2 give 770. std::map then visits the groups in that key order.
        const std::uint32_t key = (std::uint32_t(row) << 8) | col;
        auto found = groups.find(key);
        if (found != groups.end()) return &found->second.second;
        const std::uint32_t slot = s.cells_.at(row, col);
        // A target that is not a formula cell gets no group, so its members are never planned and
        // keep their tokens.
        if (!slotPresent(slot) || slotKind(slot) != CellKind::Formula) return nullptr;
        auto& g = groups[key];
        g.first = Cell{&s, row, col, &s.formulaCells_.at(slotPosition(slot))};
        return &g.second;
    };
    std::vector<Cell> members;
    s.cells_.forEachCell([&](std::uint32_t r, std::uint32_t c, std::uint32_t slot) {
        if (slotKind(slot) != CellKind::Formula) return;
        FormulaBlock& block = s.formulaCells_.at(slotPosition(slot));
        const Cell cell{&s, static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(c), &block};
        std::uint16_t ar = 0, ac = 0;
        if (groupTarget(block.formula, ptg::kExp, ar, ac) || groupTarget(block.formula, ptg::kTbl, ar, ac))
            members.push_back(cell);
        else
            own.push_back(cell);
    });
    for (const Cell& m : members) {
        std::uint16_t ar = 0, ac = 0;
        // A member matched one of the two ids in pass one, so one of these two reads fills ar and
        // ac.
        if (!groupTarget(m.block->formula, ptg::kExp, ar, ac)) groupTarget(m.block->formula, ptg::kTbl, ar, ac);
        if (std::vector<Cell>* g = groupOf(ar, ac)) g->push_back(m);
    }
    for (const Cell& c : own) {
        std::vector<std::uint8_t> tokens = c.block->formula.tokens;
        // shiftReferences returns false when the tokens need no change, and then nothing is
        // queued.
        if (!shiftReferences(tokens, edit_, home, context_)) continue;
        FormulaBlock* block = c.block;
        commits_.push_back([block, tokens = std::move(tokens)]() mutable { block->formula.tokens = std::move(tokens); });
    }
    for (auto& entry : groups) {
        auto& g = entry.second;
        FormulaBlock& anchor = *g.first.block;
        std::uint16_t ar = 0, ac = 0;
        // Shared formulas and arrays are recognised only at a cell whose own PtgExp points at
        // itself. A data table is recognised by its TABLE record alone.
        const bool selfExp = groupTarget(anchor.formula, ptg::kExp, ar, ac) && ar == anchor.row() && ac == anchor.col();
        if (anchor.shared && selfExp)
            planShared(s, home, anchor, g.second);
        else if (isArray(anchor) && selfExp)
            planArray(s, home, anchor, g.second);
        else if (isTable(anchor))
            planTable(s, anchor, g.second);
        // Members of an anchor that is not there stay as they are.
    }
}

void GridEditor::plan()
{
    // Every sheet is planned, because any sheet's formulas may refer to the edited one.
    const auto& sheets = book_.sheets();
    for (std::size_t i = 0; i < sheets.size(); ++i) planSheet(*sheets[i], static_cast<int>(i));
    // The edited sheet is planned as well when the book's list does not hold it, using the sheet
    // index carried in the edit.
    if (book_.sheetIndex(&sheet_) < 0) planSheet(sheet_, edit_.sheet);
    for (Lbl& name : book_.names()) {
        std::vector<std::uint8_t> tokens = name.formula;
        // Defined names belong to no sheet, so they pass home −1 and are marked as a name's
        // tokens.
        if (!shiftReferences(tokens, edit_, -1, context_, TokenOwner::Name)) continue;
        Lbl* n = &name;
        commits_.push_back([n, tokens = std::move(tokens)]() mutable { n->formula = std::move(tokens); });
    }
}

CellPos& GridEditor::positionOf(std::uint32_t slot)
{
    // Each kind of cell keeps its place in its own list entry; a formula cell keeps it in its
    // formula.
    const std::size_t p = slotPosition(slot);
    switch (slotKind(slot)) {
    case CellKind::RK: return sheet_.rkCells_.at(p);
    case CellKind::Number: return sheet_.numberCells_.at(p);
    case CellKind::LabelSst: return sheet_.labelSstCells_.at(p);
    case CellKind::Blank: return sheet_.blankCells_.at(p);
    case CellKind::BoolErr: return sheet_.boolErrCells_.at(p);
    case CellKind::Formula: return sheet_.formulaCells_.at(p).formula;
    case CellKind::Label: return sheet_.labelCells_.at(p);
    default: throw xlerror("unknown type of cell");
    }
}

void GridEditor::moveCells()
{
    // Slots are written into a fresh grid. Writing in place could let a moved cell overwrite one
    // that has not been visited yet.
    CellGrid next;
    std::vector<std::uint32_t> gone;
    sheet_.cells_.forEachCell([&](std::uint32_t r, std::uint32_t c, std::uint32_t slot) {
        const Pos to = moved(static_cast<std::uint16_t>(r), static_cast<std::uint16_t>(c));
        if (!to.valid()) {
            // Unlinked: never written again, and no longer a user of its text.
            if (slotKind(slot) == CellKind::LabelSst) gone.push_back(slot);
            return;
        }
        CellPos& pos = positionOf(slot);
        pos.row = static_cast<std::uint16_t>(to.row);
        pos.col = static_cast<std::uint16_t>(to.col);
        next.slot(static_cast<std::uint32_t>(to.row), static_cast<std::uint32_t>(to.col)) = slot;
    });
    sheet_.cells_ = std::move(next);
    // Texts are released only after the new grid is in place, when no slot of the sheet links
    // these cells any more.
    for (std::uint32_t slot : gone) sheet_.releaseText(slot);
}

void GridEditor::moveNotes()
{
    auto& notes = sheet_.notes_;
    // Comments on removed cells are erased; every other comment takes its cell's new place.
    notes.erase(std::remove_if(notes.begin(), notes.end(),
                               [&](Note& n) {
                                   const Pos to = moved(n.row, n.col);
                                   if (!to.valid()) return true;
                                   n.row = static_cast<std::uint16_t>(to.row);
                                   n.col = static_cast<std::uint16_t>(to.col);
                                   return false;
                               }),
                notes.end());
}

void GridEditor::moveMerges()
{
    for (MergeCells& record : sheet_.mergeCells_) {
        // For example, a merge of rows 2–6 with rows inserted at row 4 gives rows 2–3 in kept and
        // rows 4–6, passed through mapSpan, in pieces. Pieces go after every range of the record.
        std::vector<CellRange16> kept, pieces;  // pieces split off go last
        for (const CellRange16& range : record.ranges) {
            int a = edit_.columns ? range.firstCol : range.firstRow;
            int b = edit_.columns ? range.lastCol : range.lastRow;
            std::vector<std::pair<std::pair<int, int>, std::vector<CellRange16>*>> spans;
            if (edit_.insert && a < edit_.first && edit_.first <= b) {
                // An insertion inside the range splits it: the part above
                // stays, the part from the insertion on moves.
                spans.push_back({{a, edit_.first - 1}, &kept});
                int c = edit_.first, d = b;
                if (edit_.mapSpan(c, d)) spans.push_back({{c, d}, &pieces});
            } else if (edit_.mapSpan(a, b)) {
                spans.push_back({{a, b}, &kept});
            }
            for (const auto& [span, into] : spans) {
                CellRange16 next = range;
                if (edit_.columns) {
                    next.firstCol = static_cast<std::uint16_t>(span.first);
                    next.lastCol = static_cast<std::uint16_t>(span.second);
                } else {
                    next.firstRow = static_cast<std::uint16_t>(span.first);
                    next.lastRow = static_cast<std::uint16_t>(span.second);
                }
                // A single cell is no merge.
                if (next.firstRow == next.lastRow && next.firstCol == next.lastCol) continue;
                into->push_back(next);
            }
        }
        kept.insert(kept.end(), pieces.begin(), pieces.end());
        // Swapping leaves each record with its new list; a record left empty is skipped when the
        // sheet is written.
        record.ranges.swap(kept);
    }
}

void GridEditor::moveRowsAndColumns()
{
    if (edit_.columns) {
        auto& cols = sheet_.colInfos_;
        cols.erase(std::remove_if(cols.begin(), cols.end(),
                                  [&](ColInfo& c) {
                                      const int to = edit_.map(c.firstCol);
                                      // A single-column entry moves to its column's new place. An
                                      // entry spanning several columns stays as it is unless its
                                      // first column is removed, in which case it goes.
                                      if (to < 0 || c.firstCol != c.lastCol) return to < 0;
                                      c.firstCol = c.lastCol = static_cast<std::uint16_t>(to);
                                      return false;
                                  }),
                   cols.end());
        return;
    }
    auto& rows = sheet_.rows_;
    rows.erase(std::remove_if(rows.begin(), rows.end(),
                              [&](Row& r) {
                                  // Rows that the edit removes lose their entry, and with it their
                                  // height; the others take their new number.
                                  const int to = edit_.map(r.row);
                                  if (to < 0) return true;
                                  r.row = static_cast<std::uint16_t>(to);
                                  return false;
                              }),
               rows.end());
}

void GridEditor::commit()
{
    // The queued writes run first. They change tokens, ranges and flags through pointers;
    // moveCells then changes only places and the grid, so those pointers stay valid.
    for (auto& c : commits_) c();
    moveCells();
    moveNotes();
    moveMerges();
    moveRowsAndColumns();
    // Marks the used range to be worked out again, which the writer does before DIMENSIONS.
    sheet_.usedRangeDirty_ = true;
}

bool GridEditor::run(SheetImplT& sheet, bool columns, bool insert, int first, int last, bool keepMessage)
{
    // A sheet outside a book cannot be edited, so false is returned at once.
    if (!sheet.book()) return false;
    const std::string before = sheet.message();
    return sheet.guarded(false, [&] {
        sheet.checkHoldsCells();
        // The arguments are checked before anything is planned. For example, insertRows(3, 5)
        // gives first 3 and a count of 3.
        if (last < first)
            throw xlerror(columns ? "colLast must be greater than or equal to colFirst"
                                  : "rowLast must be greater than or equal to rowFirst");
        const int limit = columns ? 255 : 65535;
        if (first < 0 || last > limit)
            throw xlerror(columns ? "col must be in range 0-255" : "row must be in range 0-65535");
        GridEdit edit{columns, insert, first, last - first + 1, sheet.sheetIndex()};
        BookFormulaContext context(*sheet.book());
        GridEditor editor(sheet, edit, context);
        // Everything is planned before the cached arrays and places are forgotten. A refusal
        // thrown here therefore leaves the sheet's caches as well as its cells untouched.
        editor.plan();
        // The arrays, merged ranges and comments move with their cells: they
        // are found again when next needed.
        sheet.arrays_.forget();
        sheet.forgetPlaces();
        editor.commit();
        sheet.cellsChanged();
        // With keepMessage, the message from before the call is restored over whatever the
        // successful edit set.
        if (keepMessage) sheet.message() = before;
        return true;
    });
}

void GridEditor::forEachTokenStream(BookImplT& book, const std::function<void(std::vector<std::uint8_t>&)>& f)
{
    for (const auto& s : book.sheets()) {
        s->cells_.forEachCell([&](std::uint32_t, std::uint32_t, std::uint32_t slot) {
            if (slotKind(slot) != CellKind::Formula) return;
            FormulaBlock& block = s->formulaCells_.at(slotPosition(slot));
            f(block.formula.tokens);
            if (block.shared) f(block.shrFmla.tokens);
            if (isArray(block)) {
                auto& d = block.following.data;
                const auto begin = d.begin() + static_cast<std::ptrdiff_t>(kArrayTokensAt);
                // Array tokens are copied out of their record, so f works on a vector of their
                // own.
                std::vector<std::uint8_t> tokens(begin, begin + getU16(d.data() + kArrayTokensAt - 2));
                const std::size_t size = tokens.size();
                f(tokens);
                // The tokens are written back only when f keeps their size, because a different
                // size would not fit the record's fixed token part.
                if (tokens.size() == size) std::copy(tokens.begin(), tokens.end(), begin);
            }
        });
    }
}

// Each wrapper passes the axis, whether it inserts, and whether the earlier message is kept.
bool SheetImplT::insertRows(int rowFirst, int rowLast)
{
    return GridEditor::run(*this, false, true, rowFirst, rowLast, true);
}

bool SheetImplT::insertColumns(int colFirst, int colLast)
{
    return GridEditor::run(*this, true, true, colFirst, colLast, true);
}

bool SheetImplT::removeRows(int rowFirst, int rowLast)
{
    return GridEditor::run(*this, false, false, rowFirst, rowLast, false);
}

bool SheetImplT::removeColumns(int colFirst, int colLast)
{
    return GridEditor::run(*this, true, false, colFirst, colLast, true);
}

void GridEditor::forEachTokenPlace(
    SheetImplT& sheet, const std::function<void(std::vector<std::uint8_t>&, std::size_t, std::size_t)>& f)
{
    sheet.cells_.forEachCell([&](std::uint32_t, std::uint32_t, std::uint32_t slot) {
        if (slotKind(slot) != CellKind::Formula) return;
        FormulaBlock& block = sheet.formulaCells_.at(slotPosition(slot));
        f(block.formula.tokens, 0, block.formula.tokens.size());
        if (block.shared) f(block.shrFmla.tokens, 0, block.shrFmla.tokens.size());
        if (isArray(block)) {
            auto& d = block.following.data;
            // An array formula is passed as its record's bytes, starting at 14 and running for the
            // size word at byte 12.
            f(d, kArrayTokensAt, getU16(d.data() + kArrayTokensAt - 2));
        }
    });
}

// Gives the rest of the book GridEditor's walk over every formula stream.
void forEachSheetTokenStream(BookImplT& book, const std::function<void(std::vector<std::uint8_t>&)>& f)
{
    GridEditor::forEachTokenStream(book, f);
}

// The same, one sheet at a time, without copying the bytes.
void forEachSheetTokenPlace(SheetImplT& sheet,
                            const std::function<void(std::vector<std::uint8_t>&, std::size_t, std::size_t)>& f)
{
    GridEditor::forEachTokenPlace(sheet, f);
}

}  // namespace celvo
