// Inserting and removing rows and columns of a .xlsx sheet: the cells move
// with their rows (row heights, hidden flags and styles go with them), the
// column records and merged ranges follow, and the formulas of every sheet
// and the book's defined names keep pointing at the same cells (references
// to removed cells become #REF!). A shared formula stays one group when its
// cells keep reading the same formulas, and otherwise gives each of its
// cells the formula it reads; an edit that would cut through an array
// formula or a data table is refused. Everything is checked and computed
// before anything changes.
#include "xlsx/sheet_insert.h"

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

#include "xlsx/book.h"
#include "shared/cellref.h"
#include "shared/formulatext.h"
#include "shared/gridedit.h"
#include "xlsx/sheet.h"
#include "xlsx/sheet_merges.h"

namespace celvo {

// Both the "shared" type and a group id must be present. A cell typed shared but without si is no
// member here, so planSheet edits it as plain text.
const sheet::c_CT_CellFormula* sharedFormulaOf(const sheet::c_CT_Cell& cell)
{
    const sheet::c_CT_CellFormula* f = cell.formula();
    return f && f->t.present && f->t.value == u"shared" && f->si.present ? f : nullptr;
}

const sheet::c_CT_CellFormula* arrayFormulaOf(const sheet::c_CT_Cell& cell)
{
    const sheet::c_CT_CellFormula* f = cell.formula();
    return f && f->t.present && f->t.value == u"array" ? f : nullptr;
}

const sheet::c_CT_CellFormula* dataTableOf(const sheet::c_CT_Cell& cell)
{
    const sheet::c_CT_CellFormula* f = cell.formula();
    return f && f->t.present && f->t.value == u"dataTable" ? f : nullptr;
}

void ownFormula(sheet::c_CT_Cell& cell, u16string text)
{
    sheet::c_CT_CellFormula* f = cell.get_f();
    f->t.clear_value(u"normal");
    f->si.clear_value();
    f->ref.clear_value();
    f->content.set(std::move(text));
}

// Worked example, with rows and columns counted from 0: blockRef(0, 0, 1, 1) gives "A1:B2", and
// blockRef(2, 3, 2, 3) gives "D3".
u16string blockRef(std::uint32_t r1, std::uint32_t c1, std::uint32_t r2, std::uint32_t c2)
{
    // Room for two references and the colon. formatCellRefA1 returns the count of characters it
    // wrote, and only that count is copied out, so no terminator is needed.
    char text[2 * kCellRefA1Max + 1];
    std::size_t n = formatCellRefA1(text, r1, c1);
    if (r1 != r2 || c1 != c2) {
        text[n++] = ':';
        n += formatCellRefA1(text + n, r2, c2);
    }
    return u16string(text, text + n);
}

namespace {

// A cell's place after the edit. valid() is false when either coordinate is negative, as with the
// defaults of -1, and planShared treats such a member as gone from its group.
struct Pos {
    std::int64_t row = -1;
    std::int64_t col = -1;
    bool valid() const noexcept { return row >= 0 && col >= 0; }
    bool operator==(const Pos& o) const noexcept { return row == o.row && col == o.col; }
};

// Checks and plans a whole structural edit before anything changes. plan() only queues closures in
// commits_ and throws on refusal. commit() runs them and only then moves cells, column records and
// merges. The closures hold raw cell and name pointers taken while planning, so nothing may change
// the sheets between plan() and commit().
class GridEditor {
public:
    GridEditor(XMLSheetImplT& sheet, const GridEdit& edit, u16view name) : sheet_(sheet), edit_(edit), name_(name) {}

    void plan();
    void commit();

private:
    // A cell of a shared group with its row counted from 0, as the row's r value minus 1.
    struct Member {
        std::uint32_t row;
        sheet::c_CT_Cell* cell;
    };
    // lead is the first member in row order whose formula holds text. A null lead means the group
    // has no text to read.
    struct Group {
        Member lead{0, nullptr};
        std::vector<Member> members;
    };

    // Only one axis changes: the column for a column edit, the row otherwise.
    Pos moved(std::uint32_t row, std::uint32_t col) const
    {
        if (edit_.columns) return {row, edit_.map(static_cast<int>(col))};
        return {edit_.map(static_cast<int>(row)), col};
    }
    // Cells of other sheets keep their places. Only the edited sheet's cells move.
    Pos movedOn(bool home, std::uint32_t row, std::uint32_t col) const
    {
        return home ? moved(row, col) : Pos{row, col};
    }

    void planSheet(XMLSheetImplT& s);
    void planText(sheet::c_CT_Cell* cell, const FormulaEditPlace& place);
    void planRanged(sheet::c_CT_Cell* cell, std::uint32_t row, const FormulaEditPlace& place, const char* refusal);
    void planShared(Group& g, bool home, const FormulaEditPlace& place);

    void moveCells();
    void moveColumnRecords();

    XMLSheetImplT& sheet_;
    GridEdit edit_;
    // A view of the sheet's name. editGrid keeps the string alive for the editor's whole life.
    u16view name_;
    // Filled in plan order and run in that order by commit().
    std::vector<std::function<void()>> commits_;
};

// The text is edited on a copy. A commit is queued only when editFormulaReferences reports a
// change, so untouched formulas are never rewritten.
void GridEditor::planText(sheet::c_CT_Cell* cell, const FormulaEditPlace& place)
{
    u16string text = cell->formula()->content.value;
    if (!editFormulaReferences(text, edit_, place)) return;
    commits_.push_back([cell, text = std::move(text)]() mutable { cell->get_f()->content.set(std::move(text)); });
}

// An array formula or a data table: its range moves whole with its cells,
// or the edit is refused.
void GridEditor::planRanged(sheet::c_CT_Cell* cell, std::uint32_t row, const FormulaEditPlace& place,
                            const char* refusal)
{
    // The formula's own references are edited on every sheet. The range itself moves only on the
    // edited sheet.
    planText(cell, place);
    if (!place.homeEdited) return;
    const sheet::c_CT_CellFormula* f = cell->formula();
    // Without a ref, the range is the cell alone. A ref that can't be read leaves the range as it
    // is.
    std::uint32_t r1 = row, c1 = cell->column(), r2 = row, c2 = cell->column();
    if (f->ref.present && !readRangeRef(f->ref.value, r1, c1, r2, c2)) return;
    // a and b are the range's edges along the edited axis.
    const int a = static_cast<int>(edit_.columns ? c1 : r1), b = static_cast<int>(edit_.columns ? c2 : r2);
    // Thrown while planning, so a refused edit changes nothing.
    if (edit_.splits(a, b)) throw xlerror(refusal);
    // A range removed whole goes with its cells and needs no new ref.
    if (edit_.removesAll(a, b)) return;
    // The range is not split, so both edges move by the same amount. For example, inserting 2 rows
    // at row 3 maps a range at rows 5..6 to rows 7..8, which gives a delta of 2.
    const int delta = edit_.map(a) - a;
    if (delta == 0) return;
    if (edit_.columns) {
        c1 += static_cast<std::uint32_t>(delta);
        c2 += static_cast<std::uint32_t>(delta);
    } else {
        r1 += static_cast<std::uint32_t>(delta);
        r2 += static_cast<std::uint32_t>(delta);
    }
    u16string ref = blockRef(r1, c1, r2, c2);
    // The input cells of a data table follow their cells when they stay.
    u16string in1 = f->r1.value, in2 = f->r2.value;
    // Input cells are references on this same sheet, so they are edited as on the home sheet,
    // whatever sheet the formula is on.
    const FormulaEditPlace here{true, name_, false};
    for (u16string* input : {&in1, &in2})
        if (!input->empty()) {
            u16string text = *input;
            // An input whose cell would be removed keeps its old text instead of becoming #REF!.
            if (editFormulaReferences(text, edit_, here) && text != u"#REF!") *input = text;
        }
    // Only the attributes the formula already has are set, so a formula without ref, r1 or r2
    // gains none.
    commits_.push_back([cell, ref = std::move(ref), in1 = std::move(in1), in2 = std::move(in2)]() mutable {
        sheet::c_CT_CellFormula* g = cell->get_f();
        if (g->ref.present) g->ref.set(std::move(ref));
        if (g->r1.present) g->r1.set(std::move(in1));
        if (g->r2.present) g->r2.set(std::move(in2));
    });
}

void GridEditor::planShared(Group& g, bool home, const FormulaEditPlace& place)
{
    // The lead's text is read here, before any commit runs. It stays the group's text while every
    // member is planned.
    const u16string& leadText = g.lead.cell->formula()->content.value;
    const std::uint32_t leadCol = g.lead.cell->column();
    struct Own {
        sheet::c_CT_Cell* cell;
        Pos to;
        u16string text;  // read at the old place, references edited
    };
    std::vector<Own> owns;
    owns.reserve(g.members.size());
    bool whole = true, changed = false;
    // Each member's formula is rebuilt from the lead's text, shifted by the member's offset from
    // the lead. For example, a member 2 rows below the lead is shifted by (2, 0). Then it is
    // edited as if it stood alone.
    for (const Member& m : g.members) {
        const Pos to = movedOn(home, m.row, m.cell->column());
        // A removed member leaves no formula to keep, so the group can't stay as it was.
        if (!to.valid()) {
            whole = false;
            changed = true;
            continue;
        }
        u16string text = m.cell == g.lead.cell
                             ? leadText
                             : shiftFormulaText(leadText, static_cast<int>(m.row) - static_cast<int>(g.lead.row),
                                                static_cast<int>(m.cell->column()) - static_cast<int>(leadCol));
        if (editFormulaReferences(text, edit_, place)) changed = true;
        if (!(to == Pos{m.row, m.cell->column()})) changed = true;
        owns.push_back({m.cell, to, std::move(text)});
    }
    // Nothing moved and no reference changed, so the group is left untouched.
    if (!changed) return;
    const Own* lead = nullptr;
    for (const Own& o : owns)
        if (o.cell == g.lead.cell) lead = &o;
    // If the lead itself is removed, the group is broken up.
    if (!lead) whole = false;
    // The group stays one when each cell reads, from the lead's new text
    // at its new place, the formula it reads now.
    for (std::size_t i = 0; whole && i < owns.size(); ++i) {
        const Own& o = owns[i];
        if (&o == lead) continue;
        whole = shiftFormulaText(lead->text, static_cast<int>(o.to.row - lead->to.row),
                                 static_cast<int>(o.to.col - lead->to.col)) == o.text;
    }
    // The group stays one. Only the lead changes: it gets the edited text and a ref that spans the
    // bounding box of the members' new places.
    if (whole) {
        std::uint32_t r1 = sheet::max_row_index, c1 = sheet::c_CT_Cell::max_column, r2 = 0, c2 = 0;
        for (const Own& o : owns) {
            r1 = std::min(r1, static_cast<std::uint32_t>(o.to.row));
            r2 = std::max(r2, static_cast<std::uint32_t>(o.to.row));
            c1 = std::min(c1, static_cast<std::uint32_t>(o.to.col));
            c2 = std::max(c2, static_cast<std::uint32_t>(o.to.col));
        }
        sheet::c_CT_Cell* cell = lead->cell;
        commits_.push_back([cell, text = lead->text, ref = blockRef(r1, c1, r2, c2)]() mutable {
            sheet::c_CT_CellFormula* f = cell->get_f();
            f->content.set(std::move(text));
            if (f->ref.present) f->ref.set(std::move(ref));
        });
        return;
    }
    // Each surviving member gets its own ordinary formula. Removed members are not in owns and go
    // when their cells are erased.
    for (Own& o : owns) {
        sheet::c_CT_Cell* cell = o.cell;
        commits_.push_back([cell, text = std::move(o.text)]() mutable { ownFormula(*cell, std::move(text)); });
    }
}

void GridEditor::planSheet(XMLSheetImplT& s)
{
    // Cells and ranges move only on the sheet being edited. Other sheets only have their
    // references edited.
    const bool home = &s == &sheet_;
    const FormulaEditPlace place{home, name_, false};
    // Members are gathered by group id before any group is planned, because a group's members may
    // lie in any rows.
    std::map<std::uint32_t, Group> groups;  // by si
    for (sheet::c_CT_Row& row : s.sheetData().rows) {
        const std::uint32_t r = row.r.value - 1;
        for (sheet::c_CT_Cell& cell : row.cells) {
            const sheet::c_CT_CellFormula* f = cell.formula();
            if (!f) continue;
            if (sharedFormulaOf(cell)) {
                Group& g = groups[f->si.value];
                g.members.push_back({r, &cell});
                // Rows and cells are walked in order, so the lead is the first member in row order
                // that holds text.
                if (!g.lead.cell && !f->content.value.empty()) g.lead = {r, &cell};
            } else if (arrayFormulaOf(cell)) {
                planRanged(&cell, r, place, kArrayPartMessage);
            } else if (dataTableOf(cell)) {
                planRanged(&cell, r, place, kDataTablePartMessage);
            } else {
                planText(&cell, place);
            }
        }
    }
    // Members of a group without a leading cell read no formula: they stay
    // as they are.
    for (auto& entry : groups)
        if (entry.second.lead.cell) planShared(entry.second, home, place);
}

void GridEditor::plan()
{
    XMLBookImplT* book = sheet_.book();
    bool seen = false;
    // Every sheet of the book is planned, because formulas anywhere may refer to the edited sheet.
    for (int i = 0; book && i < book->sheetEntryCount(); ++i) {
        XMLSheetImplT* s = book->sheetAt(i);
        if (!s) continue;
        seen = seen || s == &sheet_;
        planSheet(*s);
    }
    // A sheet the book does not list is still planned on its own.
    if (!seen) planSheet(sheet_);
    // Defined names are edited only when the sheet has a name to match. The third flag of the
    // place marks a name's text.
    if (!book || name_.empty()) return;
    if (workbook::c_CT_DefinedNames* names = book->root().definedNames.peek()) {
        const FormulaEditPlace place{false, name_, true};
        for (std::size_t i = 0; i < names->definedName.size(); ++i) {
            workbook::c_CT_DefinedName* n = names->definedName.at(i);
            u16string text = n->content.value;
            if (!editFormulaReferences(text, edit_, place)) continue;
            commits_.push_back([n, text = std::move(text)]() mutable { n->content.set(std::move(text)); });
        }
    }
}

void GridEditor::moveCells()
{
    // A worked number for the cut below: with limit 1048575 and count 3, pushedOff is 1048573, so
    // rows 1048573..1048575 are erased before the shift. The std::min keeps limit minus count-1
    // from wrapping, and the std::max keeps the cut at or after first.
    const auto limit = static_cast<std::uint32_t>(edit_.limit());
    const auto first = static_cast<std::uint32_t>(edit_.first);
    const auto count = static_cast<std::uint32_t>(edit_.count);
    // What an insertion pushes off the sheet goes first.
    const std::uint32_t pushedOff = std::max(first, limit - std::min(limit, count - 1));
    // Applied to the list of rows for a row edit, or to each row's cells for a column edit. A
    // false from shift is turned into an error.
    auto edit = [&](auto& list) {
        if (edit_.insert) {
            list.erase_range(pushedOff, limit);
            return list.shift(first, count);
        }
        const std::uint32_t last = static_cast<std::uint32_t>(edit_.last());
        // The removed range is erased and everything after it moves back by count.
        list.erase_range(first, last);
        return list.shift(last + 1, -static_cast<std::int64_t>(count));
    };
    sheet::c_CT_SheetData& data = sheet_.sheetData();
    if (!edit_.columns) {
        if (!edit(data.rows)) throw xlerror("rows can't be moved");
        return;
    }
    for (sheet::c_CT_Row& row : data.rows) {
        if (row.cells.empty()) continue;
        // A row whose last cell lies before the edit has nothing to move.
        if (row.cells.last()->column() < first) continue;
        if (!edit(row.cells)) throw xlerror("cells can't be moved");
        // The columns a row spans are a hint that no longer holds.
        row.spans.present = false;
        row.spans.items.clear();
    }
}

// The column records follow the edit, kept in order: those right of it
// move, a removal narrows those it meets (those it covers go), an insertion
// inside one cuts it in two (sheet_layout.cpp).
void GridEditor::moveColumnRecords()
{
    if (edit_.insert) sheet_.shiftColumnRecords(edit_.first, edit_.count);
    else sheet_.removeColumnRecords(edit_.first, edit_.last());
}

void GridEditor::commit()
{
    // The planned closures run before any cell moves, while the cells they point at are where
    // planning found them.
    for (auto& c : commits_) c();
    moveCells();
    if (edit_.columns) moveColumnRecords();
    moveMerges(sheet_.root(), edit_);
}

bool editGrid(XMLSheetImplT& sheet, bool columns, bool insert, int first, int last)
{
    return sheet.guarded(false, [&] {
        sheet.checkHoldsCells();
        // All arguments are checked before the plan, so a bad range changes nothing.
        if (last < first)
            throw xlerror(columns ? "colLast must be greater than or equal to colFirst"
                                  : "rowLast must be greater than or equal to rowFirst");
        if (columns && (first < 0 || last > static_cast<int>(sheet::c_CT_Cell::max_column)))
            throw xlerror("col must be in range 0-16383");
        if (!columns && (first < 0 || last > static_cast<int>(sheet::max_row_index)))
            throw xlerror("row must be in range 0-1048575");
        // count is last - first + 1. For example, rows 2..4 give a count of 3.
        const GridEdit edit{columns, insert, first, last - first + 1, sheet.sheetNumber(), true};
        XMLBookImplT* book = sheet.book();
        u16string name;
        // If the sheet has no entry, the name stays empty and plan() edits no defined names.
        if (const workbook::c_CT_Sheet* entry = book->sheetEntry(sheet.sheetNumber())) name = entry->name.value;
        GridEditor editor(sheet, edit, name);
        editor.plan();
        editor.commit();
        book->cellsChanged();
        // Leads of shared groups may have moved on any sheet, so each sheet's index of them is
        // dropped. The edited sheet is dropped too, even if the book does not list it.
        for (int i = 0; i < book->sheetEntryCount(); ++i)
            if (XMLSheetImplT* s = book->sheetAt(i)) s->forgetSharedFormulas();
        sheet.forgetSharedFormulas();
        sheet.forgetArrays();
        sheet.markUsedRangeDirty();
        return true;
    });
}

}  // namespace

bool XMLSheetImplT::insertRows(int rowFirst, int rowLast) { return editGrid(*this, false, true, rowFirst, rowLast); }

bool XMLSheetImplT::insertColumns(int colFirst, int colLast) { return editGrid(*this, true, true, colFirst, colLast); }

bool XMLSheetImplT::removeRows(int rowFirst, int rowLast) { return editGrid(*this, false, false, rowFirst, rowLast); }

bool XMLSheetImplT::removeColumns(int colFirst, int colLast)
{
    return editGrid(*this, true, false, colFirst, colLast);
}

}  // namespace celvo
