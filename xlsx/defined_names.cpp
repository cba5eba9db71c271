/*
 * Reads and writes the workbook's defined names on behalf of one sheet. readNameArea parses a
 * name's formula into a NameArea through the shared formula tokenizer and readRefEnd, and
 * nameAreaText builds such a formula back after range checks. XMLSheetNames scans root_'s
 * definedNames list with these two, matching a name's scope by localSheetId equal to sheet_ and
 * its target by sheetName_. Every write goes through store, which reuses the sheet's entry of that
 * name or appends one, and erase resets the list holder when its last name goes.
 */
#include "xlsx/defined_names.h"

#include "celvo/xlerror.h"
#include "shared/cellref.h"
#include "shared/formulatext.h"
#include "shared/sheetname.h"

namespace celvo {

namespace {

// The longest name checkRangeName accepts, counted in UTF-16 units.
constexpr std::size_t kMaxNameLength = 255;

// One end of an area reference: a cell, a whole row or a whole column.
struct RefEnd {
    bool hasRow = false;
    bool hasCol = false;
    int row = 0;
    int col = 0;
};

// Reads "$B$7", "B7", "$7" or "$B" (letters without regard to case); false
// for anything else or a place off the sheet.
bool readRefEnd(u16view w, RefEnd& e)
{
    std::size_t i = 0;
    if (i < w.size() && w[i] == u'$') ++i;
    const std::size_t letters = i;
    long col = 0;
    // At most three letters are read, so "ABCD7" stops at D and then fails the end check. Letters
    // count in base 26 from 1: "B" is 2 and "AA" is 27.
    while (i < w.size() && isAsciiLetter(w[i]) && i - letters < 3) {
        col = col * 26 + (asciiUpper(w[i]) - u'A' + 1);
        ++i;
    }
    const bool hasCol = i > letters;
    // A '$' after the column needs letters before it and text after it. "$7" never reaches here,
    // its only '$' having been taken as a prefix, while "B$" and "$$7" fail.
    if (i < w.size() && w[i] == u'$') {
        if (!hasCol) return false;
        ++i;
        if (i == w.size()) return false;
    }
    const std::size_t digits = i;
    long row = 0;
    // At most eight digits are read; a longer row leaves digits unread and fails the end check.
    while (i < w.size() && isAsciiDigit(w[i]) && i - digits < 8) {
        row = row * 10 + (w[i] - u'0');
        ++i;
    }
    if (i != w.size()) return false;
    e.hasCol = hasCol;
    e.hasRow = i > digits;
    if (!e.hasRow && !e.hasCol) return false;
    // col and row are still 1-based here, so the column bound admits kMaxColsLarge itself, and row
    // 0 ("A0") fails.
    if (e.hasCol && col > kMaxColsLarge) return false;
    if (e.hasRow && (row < 1 || row > kMaxRowsLarge)) return false;
    // Stored 0-based: "$B$7" gives col 1 and row 6. A missing part becomes -1, which callers pass
    // over through hasRow and hasCol.
    e.col = static_cast<int>(col - 1);
    e.row = static_cast<int>(row - 1);
    return true;
}

void checkRows(int first, int last)
{
    // Both ends must lie in 0 to kMaxRowsLarge - 1; first and last are not compared with each
    // other.
    if (first < 0 || last < 0 || first >= kMaxRowsLarge || last >= kMaxRowsLarge)
        throw xlerror("row must be in range 0-1048575");
}

void checkCols(int first, int last)
{
    if (first < 0 || last < 0 || first >= kMaxColsLarge || last >= kMaxColsLarge)
        throw xlerror("col must be in range 0-16383");
}

}  // namespace

bool readNameArea(u16view text, NameArea& out)
{
    // Two shapes are accepted: two tokens (sheet prefix, one cell) or four (prefix, end, ':'
    // operator, end). A union, a function or any other token sequence fails.
    const std::vector<FormulaToken> tokens = tokenizeFormula(text);
    if ((tokens.size() != 2 && tokens.size() != 4) || tokens[0].kind != FormulaToken::SheetPrefix) return false;
    auto part = [&](std::size_t k) { return text.substr(tokens[k].begin, tokens[k].end - tokens[k].begin); };
    const SheetPrefixNames sheet = splitSheetPrefix(part(0));
    // No book part, one sheet rather than a span of sheets, and a non-empty sheet name.
    if (!sheet.book.empty() || sheet.first != sheet.last || sheet.first.empty()) return false;
    RefEnd a, b;
    if (!readRefEnd(part(1), a)) return false;
    if (tokens.size() == 2) {
        // Alone, a reference must be a full cell, so "Data!$3" and "Data!$B" fail.
        if (!a.hasRow || !a.hasCol) return false;
        b = a;
    } else if (tokens[2].kind != FormulaToken::Operator || part(2) != u":" || !readRefEnd(part(3), b)) {
        return false;
    }
    // Both ends must have the same shape, so "Data!$A$1:$3" fails. Ends keep their written order:
    // "Data!$C$5:$A$1" gives rowFirst 4 and rowLast 0.
    if (a.hasRow != b.hasRow || a.hasCol != b.hasCol) return false;
    out.sheet = sheet.first;
    if (a.hasRow && a.hasCol) {
        out.kind = NameArea::Cells;
        out.bounds = {a.row, b.row, a.col, b.col};
    } else if (a.hasRow) {
        out.kind = NameArea::Rows;
        // Whole rows take the full column span and whole columns the full row span.
        out.bounds = {a.row, b.row, 0, kMaxColsLarge - 1};
    } else {
        out.kind = NameArea::Columns;
        out.bounds = {0, kMaxRowsLarge - 1, a.col, b.col};
    }
    return true;
}

u16string nameAreaText(u16view sheet, NameArea::Kind kind, const NameBounds& b)
{
    // Giving the same sheet as first and last makes a one-sheet prefix.
    u16string text = sheetPrefixText(sheet, sheet);
    switch (kind) {
    case NameArea::Cells:
        // The checks run before any reference text is appended, so a throw returns nothing half
        // built.
        checkRows(b.rowFirst, b.rowLast);
        checkCols(b.colFirst, b.colLast);
        text += rowColToCellRef(b.rowFirst, b.colFirst, false, false);
        // Equal ends write a single cell: bounds {1, 1, 1, 1} give "Data!$B$2".
        if (b.rowFirst != b.rowLast || b.colFirst != b.colLast)
            text += u':' + rowColToCellRef(b.rowLast, b.colLast, false, false);
        break;
    case NameArea::Rows:
        checkRows(b.rowFirst, b.rowLast);
        // Rows are written 1-based: rowFirst 0 and rowLast 2 give "$1:$3".
        text += u'$' + intToWstr(b.rowFirst + 1) + u":$" + intToWstr(b.rowLast + 1);
        break;
    case NameArea::Columns:
        checkCols(b.colFirst, b.colLast);
        text += u'$';
        columnLetters(text, b.colFirst);
        text += u":$";
        columnLetters(text, b.colLast);
        break;
    }
    return text;
}

void checkRangeName(u16view name)
{
    // Checked in this order, so " " reports the space; isPlainName decides everything the first
    // three checks leave.
    if (name.find(u' ') != u16view::npos) throw xlerror("space symbol isn't allowed");
    if (name.empty()) throw xlerror("name is empty");
    if (name.size() > kMaxNameLength) throw xlerror("name is longer than 255 characters");
    if (!isPlainName(name)) throw xlerror("name is not a valid defined name");
}

// ---- the names of one sheet ------------------------------------------------------

workbook::c_CT_DefinedName* XMLSheetNames::ofSheet(u16view name) const
{
    const workbook::c_CT_DefinedNames* names = root_.definedNames.peek();
    if (!names) return nullptr;
    for (std::size_t i = 0; i < names->definedName.size(); ++i) {
        workbook::c_CT_DefinedName* n = names->definedName.at(i);
        // Only names scoped to this sheet match here; a global name with the same text is not
        // found.
        if (n->localSheetId.present && n->localSheetId.value == static_cast<unsigned>(sheet_) &&
            equalNoCase(n->name.value, name))
            return n;
    }
    return nullptr;
}

bool XMLSheetNames::pointsHere(const workbook::c_CT_DefinedName& name, NameBounds& bounds) const
{
    NameArea area;
    if (!readNameArea(name.content.value, area) || !sameSheetName(area.sheet, sheetName_)) return false;
    bounds = area.bounds;
    return true;
}

void XMLSheetNames::store(u16view name, u16string formula)
{
    // Reusing the sheet's entry keeps one name per text and scope; set_name then rewrites its
    // spelling to the one given, because matching ignores case.
    workbook::c_CT_DefinedName* n = ofSheet(name);
    if (!n) n = root_.get_definedNames()->definedName.append();
    n->set_name(u16string(name));
    n->set_localSheetId(static_cast<unsigned>(sheet_));
    n->content.set(std::move(formula));
}

bool XMLSheetNames::erase(u16view name)
{
    workbook::c_CT_DefinedNames* names = root_.definedNames.peek();
    if (!names) return false;
    for (std::size_t i = 0; i < names->definedName.size(); ++i) {
        const workbook::c_CT_DefinedName* n = names->definedName.at(i);
        if (n->localSheetId.present && n->localSheetId.value == static_cast<unsigned>(sheet_) &&
            equalNoCase(n->name.value, name)) {
            names->definedName.erase(i);
            // A list holder left empty is reset rather than kept.
            if (names->definedName.empty()) root_.definedNames.reset();
            return true;
        }
    }
    return false;
}

void XMLSheetNames::setNamedRange(u16view name, const NameBounds& bounds)
{
    // checkRangeName and nameAreaText can both throw, and both run before store, so a failure
    // changes nothing.
    checkRangeName(name);
    store(name, nameAreaText(sheetName_, NameArea::Cells, bounds));
}

bool XMLSheetNames::getNamedRange(u16view name, NameBounds& bounds) const
{
    const workbook::c_CT_DefinedNames* names = root_.definedNames.peek();
    if (!names) return false;
    for (std::size_t i = 0; i < names->definedName.size(); ++i) {
        const workbook::c_CT_DefinedName* n = names->definedName.at(i);
        // The first name in list order, of any scope, whose formula points here.
        if (equalNoCase(n->name.value, name) && pointsHere(*n, bounds)) return true;
    }
    return false;
}

bool XMLSheetNames::deleteNamedRange(u16view name) { return erase(name); }

int XMLSheetNames::namedRangeCount() const
{
    const workbook::c_CT_DefinedNames* names = root_.definedNames.peek();
    if (!names) return 0;
    int count = 0;
    NameBounds b;
    // Uses the same test as namedRange, so indexes from 0 to this count minus one reach every such
    // name. The print area, and print titles with a single part, count too when their formula is
    // one area of this sheet.
    for (std::size_t i = 0; i < names->definedName.size(); ++i)
        if (pointsHere(*names->definedName.at(i), b)) ++count;
    return count;
}

bool XMLSheetNames::namedRange(int index, u16string& name, NameBounds& bounds) const
{
    const workbook::c_CT_DefinedNames* names = root_.definedNames.peek();
    if (!names || index < 0) return false;
    for (std::size_t i = 0; i < names->definedName.size(); ++i) {
        const workbook::c_CT_DefinedName* n = names->definedName.at(i);
        if (!pointsHere(*n, bounds)) continue;
        // Only names that point here are counted down, so index 1 is the second such name, however
        // many others lie between.
        if (index-- == 0) {
            name = n->name.value;
            return true;
        }
    }
    return false;
}

void XMLSheetNames::setPrintArea(const NameBounds& bounds)
{
    // No checkRangeName here; the built-in name is stored as it is.
    store(kPrintArea, nameAreaText(sheetName_, NameArea::Cells, bounds));
}

void XMLSheetNames::setPrintTitles(NameArea::Kind kind, const NameBounds& bounds)
{
    // The new part goes into rows or cols according to its kind; the other string starts empty.
    u16string rows, cols;
    (kind == NameArea::Rows ? rows : cols) = nameAreaText(sheetName_, kind, bounds);
    // The part of the other kind that the sheet's titles have stays; a part
    // of any other shape goes, since a sheet has one set of titles.
    if (const workbook::c_CT_DefinedName* old = ofSheet(kPrintTitles)) {
        const u16string& text = old->content.value;
        const std::vector<FormulaToken> tokens = tokenizeFormula(text);
        std::size_t begin = 0;
        // k runs one past the last token, so the text after the last comma is also handled as a
        // piece; each comma separator ends a piece.
        for (std::size_t k = 0; k <= tokens.size(); ++k) {
            const bool last = k == tokens.size();
            if (!last && !(tokens[k].kind == FormulaToken::Separator && text[tokens[k].begin] == u',')) continue;
            const std::size_t end = last ? text.size() : tokens[k].begin;
            const u16view piece = u16view(text).substr(begin, end - begin);
            NameArea area;
            // Only a part of the other kind that points at this sheet is kept. With old text
            // "Data!$1:$2,Data!$A:$B" and new rows, cols becomes "Data!$A:$B" and the old rows
            // part is dropped.
            if (readNameArea(piece, area) && sameSheetName(area.sheet, sheetName_)) {
                if (area.kind == NameArea::Rows && kind == NameArea::Columns) rows.assign(piece);
                if (area.kind == NameArea::Columns && kind == NameArea::Rows) cols.assign(piece);
            }
            // The next piece starts just after the comma.
            if (!last) begin = tokens[k].end;
        }
    }
    // When both parts are present, rows come first, then columns.
    store(kPrintTitles, rows.empty() ? cols : cols.empty() ? rows : rows + u',' + cols);
}

void XMLSheetNames::setPrintRepeatRows(int rowFirst, int rowLast)
{
    // For Rows only the row bounds are read; the column fields are filler.
    setPrintTitles(NameArea::Rows, {rowFirst, rowLast, 0, 0});
}

void XMLSheetNames::setPrintRepeatColumns(int colFirst, int colLast)
{
    setPrintTitles(NameArea::Columns, {0, 0, colFirst, colLast});
}

}  // namespace celvo
