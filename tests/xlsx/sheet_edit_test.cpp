// Clearing, inserting, removing and copying cells of a .xlsx sheet: what
// each operation leaves of the cells, rows, merged ranges, column records,
// formulas and defined names.
#include "test_support.h"

#include <functional>
#include <string>
#include <vector>

#include "xlsx/book.h"
#include "ooxml/sml-workbook.h"
#include "shared/cellref.h"
#include "xlsx/sheet.h"

namespace celvo {
namespace {

// Converts to UTF-8 so that names, refs and formula texts can be compared with the std::string
// expectations below.
std::string u8(const u16string& s) { return utf16ToUtf8(s); }

// The SpreadsheetML main namespace, put on the root element of every worksheet document that load
// builds.
const std::string kMain = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";

// A book with the sheets "Data" and "Other".
struct Fixture {
    // The fixture holds the book and its destructor releases it; the sheet pointers below come
    // from the book and are never deleted here.
    XMLBookImplT* book = new XMLBookImplT();
    XMLSheetImplT* sheet = nullptr;
    XMLSheetImplT* other = nullptr;
    // The sheet built by load: kept alive by this pointer rather than by the book, and replaced,
    // with the previous one destroyed, on each call of load.
    std::unique_ptr<XMLSheetImplT> loaded;

    // The sheets are added in this order, Data first and Other second; the cases edit Data and
    // read Other to see what follows across sheets.
    Fixture()
    {
        sheet = static_cast<XMLSheetImplT*>(book->addSheet(u"Data", nullptr));
        other = static_cast<XMLSheetImplT*>(book->addSheet(u"Other", nullptr));
    }
    ~Fixture() { book->release(); }
    // The book's last message: the cases expect "ok" after an edit that succeeds, and the
    // refusal's text after one that fails.
    std::string message() const { return book->errorMessage(); }

    // A sheet read from a worksheet document, bound to the book outside its list.
    XMLSheetImplT& load(const std::string& sheetData, const std::string& before = "", const std::string& after = "")
    {
        // The optional parts go around sheetData as given, so a case can add elements before or
        // after the cells without writing the whole document.
        const std::string doc =
            "<worksheet " + kMain + ">" + before + "<sheetData>" + sheetData + "</sheetData>" + after + "</worksheet>";
        loaded = std::make_unique<XMLSheetImplT>(doc.data(), doc.size());
        // The reference returned stays valid only until the next call of load or the end of the
        // fixture.
        loaded->bind(book, -1);
        return *loaded;
    }
    // Refs are stored exactly as given, lower case and reversed corners included, so the tests see
    // what the edits do with refs as a file may write them. The count is set to the number of refs
    // in this call, not to the size of the whole list.
    void merges(XMLSheetImplT& s, std::vector<const char16_t*> refs)
    {
        sheet::c_CT_MergeCells* m = s.root().mergeCells.get();
        for (const char16_t* ref : refs) m->mergeCell.append()->ref.set(ref);
        m->count.set(static_cast<unsigned>(refs.size()));
    }
    // One list of column records per entry, {min, max} each.
    void cols(XMLSheetImplT& s, std::vector<std::vector<std::pair<unsigned, unsigned>>> lists)
    {
        for (const auto& list : lists) {
            sheet::c_CT_Cols* cols = s.root().cols.append();
            for (const auto& [a, b] : list) {
                sheet::c_CT_Col* c = cols->col.append();
                c->min.set(a);
                c->max.set(b);
                c->width.set(12.5);
            }
        }
    }
    // Appends to the book's list with no sheet scope, so the name is global and its content must
    // name its sheet.
    void name(const char16_t* name, const char16_t* formula)
    {
        workbook::c_CT_DefinedName* n = book->root().definedNames.get()->definedName.append();
        n->name.set(name);
        n->content.set(formula);
    }
    // Each name as "name=content" in list order, joined by spaces; an empty string when the book
    // has no definedNames element, which peek reports as null.
    std::string names()
    {
        std::string out;
        if (const workbook::c_CT_DefinedNames* list = book->root().definedNames.peek())
            for (std::size_t i = 0; i < list->definedName.size(); ++i)
                out += (out.empty() ? "" : " ") + u8(list->definedName.at(i)->name.value) + "=" +
                       u8(list->definedName.at(i)->content.value);
        return out;
    }
};

// The sheet as text: its cells ("A8=2", a formula as "B1:=A1*2", with its
// group as "{shared 0 B1:B4}" and its style as "/s3"), rows with settings
// ("row 3 ht 30"), merged ranges with the list's count, column records per
// list, and the used range.
std::string picture(XMLSheetImplT& s)
{
    // Rows and cells are printed in the order the sheet data holds them, so an edit that leaves a
    // row or cell out of order shows up as a different picture.
    std::string out = "cells:";
    for (const sheet::c_CT_Row& row : s.sheetData().rows) {
        // The row number in the file is 1-based; r is the 0-based index that the sheet's methods
        // take.
        const std::uint32_t r = row.r.value - 1;
        for (const sheet::c_CT_Cell& cell : row.cells) {
            char ref[kCellRefA1Max];
            // The buffer is filled with the length that formatCellRefA1 returns, so only that many
            // characters become the ref text.
            out += " " + std::string(ref, formatCellRefA1(ref, r, cell.column()));
            // A shared member holds no text of its own, so it prints as ":={shared 0}" with
            // nothing between ":=" and the brace.
            if (const sheet::c_CT_CellFormula* f = cell.formula()) {
                out += ":=" + u8(f->content.value);
                if (f->t.present) out += "{" + u8(f->t.value);
                if (f->si.present) out += " " + std::to_string(f->si.value);
                // (An index read as a text that did not read, while it
                // stands for the number.)
                if (const nimb::c_kept* k = f->kept(); k && f->si.present)
                    if (const std::string* text = k->standing_for("si", std::to_string(f->si.value)))
                        out += "=\"" + *text + "\"";
                // ref is printed only where the file holds it: the leading cell of a shared group,
                // an array, or a data table.
                if (f->ref.present) out += " " + u8(f->ref.value);
                // r1 is the input cell of a data table; it is printed so that the tests see it
                // move along with the table.
                if (f->r1.present) out += " r1 " + u8(f->r1.value);
                if (f->t.present) out += "}";
            } else {
                // Cells that hold no formula print their value text, so a cached array member such
                // as C2 prints "=4".
                out += "=" + cell.value_text();
            }
            if (cell.has_s()) out += "/s" + std::to_string(cell.s());
        }
        // The height is printed after the row's cells, so a row that has lost all its cells but
        // kept its height still shows, e.g. "(row 3 ht 30)".
        if (row.ht.present) out += " (row " + std::to_string(r + 1) + " ht " + std::to_string(static_cast<int>(row.ht.value)) + ")";
    }
    // The merges part appears only while the element exists, so a case whose last range goes
    // prints no "; merges:" at all; the count prints "-" when absent.
    if (const sheet::c_CT_MergeCells* m = s.root().mergeCells.peek()) {
        out += "; merges:";
        for (std::size_t i = 0; i < m->mergeCell.size(); ++i) out += " " + u8(m->mergeCell.at(i)->ref.value);
        out += " (count " + (m->count.present ? std::to_string(m->count.value) : std::string("-")) + ")";
    }
    // Each cols element gets its own "; cols:" part, so the picture shows whether an emptied list
    // was taken away.
    for (std::size_t l = 0; l < s.root().cols.size(); ++l) {
        const sheet::c_CT_Cols* cols = s.root().cols.at(l);
        out += "; cols:";
        for (std::size_t i = 0; i < cols->col.size(); ++i)
            out += " " + std::to_string(cols->col.at(i)->min.value) + "-" + std::to_string(cols->col.at(i)->max.value);
    }
    // lastRow and lastColumn are one past the last used place: a sheet whose last cell is A8
    // prints rows 0-8, and an empty sheet prints "0-0 0-0".
    out += "; used " + std::to_string(s.firstRow()) + "-" + std::to_string(s.lastRow()) + " " +
           std::to_string(s.firstColumn()) + "-" + std::to_string(s.lastColumn());
    return out;
}

// The edge cases of the operations, each on a sheet of its own: the setup,
// the operation, its result and message, and the sheet it leaves.
TEST(XlsxSheetEdits, EdgeCases)
{
    using Setup = std::function<void(Fixture&, XMLSheetImplT&)>;
    using Edit = std::function<bool(XMLSheetImplT&)>;
    // One row of the table: the name shown by SCOPED_TRACE, how the sheet is filled, the edit and
    // its return value, the expected message, and the expected picture afterwards.
    struct Case {
        const char* what;
        Setup setup;
        Edit edit;
        bool result;
        const char* message;
        const char* after;
    };
    // Each value is r*10+c, so it names its first place: (5, 3) holds 53 and (1048574, 0) holds
    // 10485740, and a moved cell can be traced back to where it started.
    auto numbers = [](std::vector<std::pair<int, int>> cells) {
        return [cells](Fixture&, XMLSheetImplT& s) {
            for (const auto& [r, c] : cells) s.writeNumber(r, c, r * 10 + c, nullptr);
        };
    };
    // A1:B2 holds the value in A1 and D4:E5 the value in D4, so clearing one cell of a range shows
    // whether only the ranges it meets go.
    auto twoMerges = [](Fixture& f, XMLSheetImplT& s) {
        s.writeNumber(0, 0, 1, nullptr);
        s.writeNumber(3, 3, 2, nullptr);
        f.merges(s, {u"A1:B2", u"D4:E5"});
    };
    // The rows are found by their 0-based index, which works here because writeNumber has already
    // created them; in the picture they show as rows 3 and 4.
    auto heightRow = [](Fixture&, XMLSheetImplT& s) {
        s.writeNumber(2, 0, 1, nullptr);
        s.writeNumber(2, 1, 2, nullptr);
        s.writeNumber(3, 1, 3, nullptr);
        // Row 3 keeps the cell A3 after the clear of column B, while row 4 loses its only cell;
        // both heights must stay.
        s.sheetData().rows.find(2)->ht.set(30);
        s.sheetData().rows.find(3)->ht.set(40);
    };
    const std::vector<Case> cases = {
        {"the whole sheet cleared", numbers({{0, 0}, {5, 3}, {1048575, 16383}}),
         [](XMLSheetImplT& s) { return s.clearCells(0, 1048575, 0, 16383); }, true, "ok", "cells:; used 0-0 0-0"},
        {"a block far past the sheet is cut at its edges", numbers({{0, 0}, {5, 3}}),
         [](XMLSheetImplT& s) { return s.clearCells(-5, 2000000, 1, 20000); }, true, "ok",
         "cells: A1=0; used 0-1 0-1"},
        {"a row keeps its height when its last cell goes, and when a cell stays", heightRow,
         [](XMLSheetImplT& s) { return s.clearCells(2, 3, 1, 1); }, true, "ok",
         "cells: A3=1 (row 3 ht 30) (row 4 ht 40); used 2-4 0-1"},
        {"one cell of a merged range takes the range away", twoMerges,
         [](XMLSheetImplT& s) { return s.clearCells(0, 0, 0, 0); }, true, "ok",
         "cells: D4=2; merges: D4:E5 (count 1); used 3-5 3-5"},
        {"the last merged range cleared takes the list away", twoMerges,
         [](XMLSheetImplT& s) { return s.clearCells(0, 10, 0, 10); }, true, "ok", "cells:; used 0-0 0-0"},
        {"clearCells refuses rows in reverse", numbers({{0, 0}}),
         [](XMLSheetImplT& s) { return s.clearCells(3, 2, 0, 0); }, false,
         "rowLast must be greater than or equal to rowFirst", "cells: A1=0; used 0-1 0-1"},
        {"clearCells refuses columns in reverse", numbers({{0, 0}}),
         [](XMLSheetImplT& s) { return s.clearCells(0, 0, 3, 2); }, false,
         "colLast must be greater than or equal to colFirst", "cells: A1=0; used 0-1 0-1"},
        {"rows inserted move the cells below; formulas follow",
         [](Fixture&, XMLSheetImplT& s) {
             // insertRows(2, 3) inserts the rows at indexes 2 and 3, two rows in all, so A6 moves
             // to A8 and C1's reference A6 follows it to A8, while A1 above the edit stays.
             s.writeNumber(0, 0, 1, nullptr);
             s.writeNumber(5, 0, 2, nullptr);
             s.writeFormula(0, 2, u"A6*2", nullptr);
         },
         [](XMLSheetImplT& s) { return s.insertRows(2, 3); }, true, "ok", "cells: A1=1 C1:=A8*2 A8=2; used 0-8 0-3"},
        {"rows inserted inside a merged range cut it", [](Fixture& f, XMLSheetImplT& s) { f.merges(s, {u"A1:A5"}); },
         [](XMLSheetImplT& s) { return s.insertRows(2, 2); }, true, "ok",
         "cells:; merges: A1:A2 A4:A6 (count 2); used 0-6 0-1"},
        {"the cut parts go after the ranges", [](Fixture& f, XMLSheetImplT& s) { f.merges(s, {u"A1:A5", u"C1:C5"}); },
         [](XMLSheetImplT& s) { return s.insertRows(2, 2); }, true, "ok",
         "cells:; merges: A1:A2 C1:C2 A4:A6 C4:C6 (count 4); used 0-6 0-3"},
        {"insertRows refuses rows in reverse", numbers({{0, 0}}), [](XMLSheetImplT& s) { return s.insertRows(5, 4); },
         false, "rowLast must be greater than or equal to rowFirst", "cells: A1=0; used 0-1 0-1"},
        {"insertRows refuses rows off the sheet", numbers({{0, 0}}),
         [](XMLSheetImplT& s) { return s.insertRows(-1, 4); }, false, "row must be in range 0-1048575",
         "cells: A1=0; used 0-1 0-1"},
        {"rows pushed off the sheet go", numbers({{1048574, 0}, {1048575, 1}}),
         [](XMLSheetImplT& s) { return s.insertRows(0, 0); }, true, "ok", "cells: A1048576=10485740; used 1048575-1048576 0-1"},
        {"rows removed from a merged range narrow it; cells below move up",
         [](Fixture& f, XMLSheetImplT& s) {
             // removeRows(2, 3) takes rows 3 and 4: A1:A6 loses two rows and becomes A1:A4, B3:B4
             // lies wholly inside the removed rows and goes, and A6 moves up to A4.
             s.writeNumber(5, 0, 6, nullptr);
             f.merges(s, {u"A1:A6", u"B3:B4"});
         },
         [](XMLSheetImplT& s) { return s.removeRows(2, 3); }, true, "ok",
         "cells: A4=6; merges: A1:A4 (count 1); used 0-4 0-1"},
        {"ranges below the removed rows move up", [](Fixture& f, XMLSheetImplT& s) { f.merges(s, {u"A3:A4", u"A6:A7"}); },
         [](XMLSheetImplT& s) { return s.removeRows(2, 3); }, true, "ok",
         "cells:; merges: A4:A5 (count 1); used 3-5 0-1"},
        {"the last range removed takes the list away", [](Fixture& f, XMLSheetImplT& s) { f.merges(s, {u"A3:A4"}); },
         [](XMLSheetImplT& s) { return s.removeRows(2, 3); }, true, "ok", "cells:; used 0-0 0-0"},
        {"removeRows refuses rows in reverse", numbers({{0, 0}}), [](XMLSheetImplT& s) { return s.removeRows(3, 2); },
         false, "rowLast must be greater than or equal to rowFirst", "cells: A1=0; used 0-1 0-1"},
        {"columns inserted inside a column record cut it", [](Fixture& f, XMLSheetImplT& s) { f.cols(s, {{{1, 5}}}); },
         [](XMLSheetImplT& s) { return s.insertColumns(2, 2); }, true, "ok", "cells:; cols: 1-2 4-6; used 0-0 0-0"},
        {"columns inserted move cells and merged ranges right",
         [](Fixture& f, XMLSheetImplT& s) {
             // insertColumns(1, 2) inserts two columns at B: D1 moves to F1 and C2:D3 to E2:F3,
             // while A1, left of the edit, stays.
             s.writeNumber(0, 0, 1, nullptr);
             s.writeNumber(0, 3, 2, nullptr);
             f.merges(s, {u"C2:D3"});
         },
         [](XMLSheetImplT& s) { return s.insertColumns(1, 2); }, true, "ok",
         "cells: A1=1 F1=2; merges: E2:F3 (count 1); used 0-3 0-6"},
        {"insertColumns refuses columns in reverse", numbers({{0, 0}}),
         [](XMLSheetImplT& s) { return s.insertColumns(3, 2); }, false,
         "colLast must be greater than or equal to colFirst", "cells: A1=0; used 0-1 0-1"},
        {"columns removed narrow or take away column records, and empty lists go",
         [](Fixture& f, XMLSheetImplT& s) { f.cols(s, {{{2, 3}, {5, 5}}, {{2, 2}}}); },
         [](XMLSheetImplT& s) { return s.removeColumns(1, 2); }, true, "ok", "cells:; cols: 3-3; used 0-0 0-0"},
        {"a column removed takes its cells; a row left empty keeps its height",
         [](Fixture&, XMLSheetImplT& s) {
             // removeColumns(0, 0) takes column A: B1's value 2 moves to A1, A3 goes, and row 3
             // remains with its height and no cells, so the used range still reaches row 3.
             s.writeNumber(0, 0, 1, nullptr);
             s.writeNumber(0, 1, 2, nullptr);
             s.writeNumber(2, 0, 3, nullptr);
             s.sheetData().rows.find(2)->ht.set(30);
         },
         [](XMLSheetImplT& s) { return s.removeColumns(0, 0); }, true, "ok", "cells: A1=2 (row 3 ht 30); used 0-3 0-1"},
        {"removeColumns refuses columns in reverse", numbers({{0, 0}}),
         [](XMLSheetImplT& s) { return s.removeColumns(3, 2); }, false,
         "colLast must be greater than or equal to colFirst", "cells: A1=0; used 0-1 0-1"},
        {"a copy of a number keeps its style",
         [](Fixture&, XMLSheetImplT& s) {
             // The style index is set straight on the cell record, so the copy to C5 must carry
             // the record's style as well as its value.
             s.writeNumber(0, 0, 1.5, nullptr);
             s.findCell(0, 0)->set_s(1);
         },
         [](XMLSheetImplT& s) { return s.copyCell(0, 0, 4, 2); }, true, "ok", "cells: A1=1.5/s1 C5=1.5/s1; used 0-5 0-3"},
        {"a copied formula keeps its text",
         [](Fixture&, XMLSheetImplT& s) { s.writeFormula(0, 0, u"B1+1", nullptr); },
         [](XMLSheetImplT& s) { return s.copyCell(0, 0, 2, 0); }, true, "ok", "cells: A1:=B1+1 A3:=B1+1; used 0-3 0-1"},
        {"a copy over a cell takes its place", numbers({{0, 0}, {1, 1}}),
         [](XMLSheetImplT& s) { return s.copyCell(1, 1, 0, 0); }, true, "ok", "cells: A1=11 B2=11; used 0-2 0-2"},
        {"a copy from a missing cell changes nothing", numbers({{0, 0}}),
         [](XMLSheetImplT& s) { return s.copyCell(3, 3, 0, 0); }, false, "empty cell", "cells: A1=0; used 0-1 0-1"},
        {"a copy onto itself changes nothing",
         [](Fixture&, XMLSheetImplT& s) {
             // A copy onto itself returns true and leaves the value and the style as they were.
             s.writeNumber(0, 0, 7, nullptr);
             s.findCell(0, 0)->set_s(2);
         },
         [](XMLSheetImplT& s) { return s.copyCell(0, 0, 0, 0); }, true, "ok", "cells: A1=7/s2; used 0-1 0-1"},
        {"a copy to a place off the sheet is refused", numbers({{0, 0}}),
         [](XMLSheetImplT& s) { return s.copyCell(0, 0, 0, 16384); }, false, "col must be in range 0-16383",
         "cells: A1=0; used 0-1 0-1"},
    };
    // Every case gets a fresh fixture, so no edit or message carries over from one case to the
    // next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        c.setup(f, *f.sheet);
        EXPECT_EQ(c.edit(*f.sheet), c.result);
        EXPECT_EQ(f.message(), c.message);
        EXPECT_EQ(picture(*f.sheet), c.after);
    }
}

// Formulas of every sheet and the book's defined names follow an edit of
// the "Data" sheet; those of other sheets' cells stay.
// A clear takes out of the list only the ranges it meets: the others stay
// as the file wrote them, and stay found (the index of the ranges follows
// each removal) by getMerge, deleteMerge, setMerge and the next clears.
TEST(XlsxSheetEdits, ClearsTakeOnlyTheRangesTheyMeet)
{
    // The list is read after each step, so the test checks both which ranges are left and that the
    // count follows the list.
    Fixture f;
    XMLSheetImplT& s = *f.sheet;
    // The count's value is read without checking whether it is present; merges always sets it.
    auto merges = [](XMLSheetImplT& sheet) {
        std::string out;
        if (const sheet::c_CT_MergeCells* m = sheet.root().mergeCells.peek()) {
            for (std::size_t i = 0; i < m->mergeCell.size(); ++i) out += u8(m->mergeCell.at(i)->ref.value) + " ";
            out += "(count " + std::to_string(m->count.value) + ")";
        }
        return out;
    };
    // The refs are kept as written, lower case and corners in reverse included, so the ranges a
    // clear does not meet must stay unchanged, text and all.
    f.merges(s, {u"b2:c3", u"E5:D4", u"A1:A2", u"G7:H8", u"ZZZ1"});
    int rf = -1;
    // Row 7, column 7 is H8, inside G7:H8, whose first row has index 6.
    ASSERT_TRUE(s.getMerge(7, 7, &rf, nullptr, nullptr, nullptr));  // the index is made
    EXPECT_EQ(rf, 6);
    // A1 lies only in A1:A2, so only that range goes; the others keep their text and their order.
    ASSERT_TRUE(s.clearCells(0, 0, 0, 0));
    EXPECT_EQ(merges(s), "b2:c3 E5:D4 G7:H8 ZZZ1 (count 4)");
    // Row 7, column 6 is G8, which is inside G7:H8, so that range goes.
    ASSERT_TRUE(s.deleteMerge(7, 6));
    EXPECT_EQ(merges(s), "b2:c3 E5:D4 ZZZ1 (count 3)");
    // The new range A10:B10 is written in normal form at the end of the list.
    ASSERT_TRUE(s.setMerge(9, 9, 0, 1));
    // C3 is the lower corner of b2:c3, so that range goes; the lookup just below must still find
    // the range that was added before this clear.
    ASSERT_TRUE(s.clearCells(2, 2, 2, 2));
    EXPECT_TRUE(s.getMerge(9, 1, &rf, nullptr, nullptr, nullptr));
    EXPECT_EQ(rf, 9);
    // B2 was in b2:c3, which the clear before took away.
    EXPECT_FALSE(s.getMerge(1, 1, nullptr, nullptr, nullptr, nullptr));
    // D4:F5 is rows 3-4 and columns 3-5; it holds the cells of E5:D4, which is removed, and it is
    // written in normal form at the end.
    EXPECT_TRUE(s.setMerge(3, 4, 3, 5)) << "a range that holds E5:D4 whole takes its place";
    EXPECT_EQ(merges(s), "ZZZ1 A10:B10 D4:F5 (count 3)");
    // F5:F10 shares F5 with D4:F5, so the range is refused and the message names the overlap.
    EXPECT_FALSE(s.setMerge(4, 9, 5, 5));
    EXPECT_EQ(f.message(), "detect overlap");

    // Two ranges in three cleared one by one, past the point where the
    // index is made again from the list.
    XMLSheetImplT& many = *f.other;
    // Enough ranges that the index has to be made again from the list part way through the clears.
    constexpr int kRanges = 3000;
    std::vector<u16string> refs;  // range i: rows 2i and 2i+1, columns A and B
    for (int i = 0; i < kRanges; ++i)
        refs.push_back(u"A" + widenAscii(std::to_string(2 * i + 1)) + u":B" + widenAscii(std::to_string(2 * i + 2)));
    std::vector<const char16_t*> texts;
    for (const u16string& r : refs) texts.push_back(r.c_str());
    f.merges(many, texts);
    // i % 3 == 1 marks the range kept in each group of three. For example i = 0 clears A1:B2, then
    // the kept range 1 (A3:B4) must be found from B4 (row 3) with first row 2.
    for (int i = 0; i < kRanges; ++i) {
        if (i % 3 == 1) continue;
        ASSERT_TRUE(many.clearCells(2 * i, 2 * i, 0, 0)) << i;
        const int kept = i % 3 == 0 ? i + 1 : i - 1;
        ASSERT_TRUE(many.getMerge(2 * kept + 1, 1, &rf, nullptr, nullptr, nullptr)) << i;
        ASSERT_EQ(rf, 2 * kept) << i;
    }
    const sheet::c_CT_MergeCells* m = many.root().mergeCells.peek();
    ASSERT_NE(m, nullptr);
    // One range in three remains: refs[1], refs[4], refs[7] and so on, in their first order.
    ASSERT_EQ(m->mergeCell.size(), static_cast<std::size_t>(kRanges / 3));
    for (std::size_t k = 0; k < m->mergeCell.size(); ++k)
        ASSERT_EQ(u8(m->mergeCell.at(k)->ref.value), u8(refs[3 * k + 1])) << k;
    EXPECT_EQ(m->count.value, static_cast<unsigned>(kRanges / 3));
    // Row 3, column 0 is A4, inside refs[1] (A3:B4), the first range left, so after it goes
    // refs[4] comes first.
    EXPECT_TRUE(many.deleteMerge(3, 0));
    EXPECT_EQ(u8(m->mergeCell.at(0)->ref.value), u8(refs[4]));
}

TEST(XlsxSheetEdits, FormulasAndNamesOfEverySheetFollow)
{
    // For each edit of Data, the picture expected of Data, the picture expected of Other, and the
    // expected list of names.
    struct Case {
        const char* what;
        std::function<bool(XMLSheetImplT&)> edit;
        const char* data;
        const char* other;
        const char* names;
    };
    const std::vector<Case> cases = {
        {"rows inserted", [](XMLSheetImplT& s) { return s.insertRows(1, 2); },
         "cells: A1:=SUM(A4:A6)+Other!A2 A4=1 A6=3; used 0-6 0-1",
         "cells: A1:=Data!A4+A2+'Data'!$A$6 A2=5; used 0-2 0-1",
         "Block=Data!$A$4:$A$6 Title=Data!$1:$1 Far=Other!$A$2"},
        {"rows removed", [](XMLSheetImplT& s) { return s.removeRows(1, 1); },
         "cells: A1:=SUM(A2:A3)+Other!A2 A3=3; used 0-3 0-1",
         "cells: A1:=#REF!+A2+'Data'!$A$3 A2=5; used 0-2 0-1", "Block=Data!$A$2:$A$3 Title=Data!$1:$1 Far=Other!$A$2"},
        {"a column inserted", [](XMLSheetImplT& s) { return s.insertColumns(0, 0); },
         "cells: B1:=SUM(B2:B4)+Other!A2 B2=1 B4=3; used 0-4 1-2",
         "cells: A1:=Data!B2+A2+'Data'!$B$4 A2=5; used 0-2 0-1", "Block=Data!$B$2:$B$4 Title=Data!$1:$1 Far=Other!$A$2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // Data's formula reads its own column and a cell of Other; Other's formula reads Data by a
        // plain and by a quoted sheet name and reads its own A2. For example removeRows(1, 1)
        // takes A2, so Other's Data!A2 becomes #REF! and SUM(A2:A4) shrinks to A2:A3.
        f.sheet->writeFormula(0, 0, u"SUM(A2:A4)+Other!A2", nullptr);
        f.sheet->writeNumber(1, 0, 1, nullptr);
        f.sheet->writeNumber(3, 0, 3, nullptr);
        f.other->writeFormula(0, 0, u"Data!A2+A2+'Data'!$A$4", nullptr);
        f.other->writeNumber(1, 0, 5, nullptr);
        // Block is a range of Data, Title a whole row of Data, and Far a cell of Other, which must
        // not change when Data is edited.
        f.name(u"Block", u"Data!$A$2:$A$4");
        f.name(u"Title", u"Data!$1:$1");
        f.name(u"Far", u"Other!$A$2");
        // Only Data is edited; Other's own references such as A2, and the name Far, must stay as
        // they were.
        ASSERT_TRUE(c.edit(*f.sheet)) << f.message();
        EXPECT_EQ(picture(*f.sheet), c.data);
        EXPECT_EQ(picture(*f.other), c.other);
        EXPECT_EQ(f.names(), c.names);
    }
}

// Shared and array formulas stay consistent: a group moves whole when its
// cells keep reading the same formulas, its cells get formulas of their own
// otherwise, and an edit that would change part of an array is refused.
TEST(XlsxSheetEdits, SharedAndArrayFormulasStayConsistent)
{
    // B1 leads the shared group 0 over B1:B3 with A1*2; B2 and B3 hold no text and so read A2*2
    // and A3*2 from their places.
    const std::string shared =
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" si=\"0\">A1*2</f></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><f t=\"shared\" si=\"0\"/></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><f t=\"shared\" si=\"0\"/></c></row>";
    // Every member's formula is A3 taken relative to its own place: B1 reads A3, B2 reads A4, and
    // B3 reads A5. Removing row 4 turns B2 into #REF! and moves B3's A5 to A4.
    const std::string reach =
        "<row r=\"1\"><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" si=\"4\">A3</f></c></row>"
        "<row r=\"2\"><c r=\"B2\"><f t=\"shared\" si=\"4\"/></c></row>"
        "<row r=\"3\"><c r=\"B3\"><f t=\"shared\" si=\"4\"/></c></row>";
    // A member of group 7 with no leading cell in the sheet, so it has no text, only its cached
    // value 3.
    const std::string orphan = "<row r=\"2\"><c r=\"B2\"><f t=\"shared\" si=\"7\"/><v>3</v></c></row>";
    // A group whose index does not read: its cells share its formula by
    // the text, beside a group of a number.
    const std::string text =
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><f t=\"shared\" ref=\"B1:B3\" si=\"abc\">A1*2</f></c>"
        "<c r=\"C1\"><f t=\"shared\" ref=\"C1:C2\" si=\"0\">A1+1</f></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\"><f t=\"shared\" si=\"abc\"/></c>"
        "<c r=\"C2\"><f t=\"shared\" si=\"0\"/></c></row>"
        "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><f t=\"shared\" si=\"abc\"/></c></row>";
    // An array over C1:C2 whose formula is held in C1; C2 holds only its cached value 4.
    const std::string array =
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"C1\"><f t=\"array\" ref=\"C1:C2\">A1:A2*2</f><v>2</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"C2\"><v>4</v></c></row>";
    // An array of one cell, which a value written over it may replace whole.
    const std::string single = "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"C1\"><f t=\"array\" ref=\"C1\">A1*2</f>"
                               "<v>2</v></c></row>";
    // A data table over C2:C3 with its settings and input cell A1 held in C2; C3 holds only a
    // cached value.
    const std::string table =
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
        "<row r=\"2\"><c r=\"C2\"><f t=\"dataTable\" ref=\"C2:C3\" dt2D=\"0\" dtr=\"0\" r1=\"A1\"/><v>1</v></c></row>"
        "<row r=\"3\"><c r=\"C3\"><v>2</v></c></row>";
    struct Case {
        const char* what;
        // A reference to one of the strings above: the loop tells the table and orphan cases apart
        // by its address.
        const std::string& cells;
        std::function<bool(XMLSheetImplT&)> edit;
        bool result;
        const char* after;
    };
    // For example, clearing B1 in shared hands the group to B2, which then holds the text A2*2 and
    // keeps the ref B1:B3.
    const std::vector<Case> cases = {
        {"a row inserted inside a shared group: it moves whole and grows", shared,
         [](XMLSheetImplT& s) { return s.insertRows(1, 1); }, true,
         "cells: A1=1 B1:=A1*2{shared 0 B1:B4} A3=2 B3:={shared 0} A4=3 B4:={shared 0}; used 0-4 0-2"},
        {"a column inserted before the group moves it and its text", shared,
         [](XMLSheetImplT& s) { return s.insertColumns(0, 0); }, true,
         "cells: B1=1 C1:=B1*2{shared 0 C1:C3} B2=2 C2:={shared 0} B3=3 C3:={shared 0}; used 0-3 1-3"},
        {"the leading cell removed: the others get their own formulas", shared,
         [](XMLSheetImplT& s) { return s.removeRows(0, 0); }, true,
         "cells: A1=2 B1:=A1*2 A2=3 B2:=A2*2; used 0-2 0-2"},
        {"a member reading removed cells: every cell gets its own formula", reach,
         [](XMLSheetImplT& s) { return s.removeRows(3, 3); }, true,
         "cells: B1:=A3 B2:=#REF! B3:=A4; used 0-3 1-2"},
        {"rows inserted above an array move it whole", array, [](XMLSheetImplT& s) { return s.insertRows(0, 0); },
         true, "cells: A2=1 C2:=A2:A3*2{array C2:C3} A3=2 C3=4; used 1-3 0-3"},
        {"a row inserted inside an array is refused", array, [](XMLSheetImplT& s) { return s.insertRows(1, 1); },
         false, "cells: A1=1 C1:=A1:A2*2{array C1:C2} A2=2 C2=4; used 0-2 0-3"},
        {"a row removed from an array is refused", array, [](XMLSheetImplT& s) { return s.removeRows(1, 1); }, false,
         "cells: A1=1 C1:=A1:A2*2{array C1:C2} A2=2 C2=4; used 0-2 0-3"},
        {"clearing the leading cell hands the group on", shared,
         [](XMLSheetImplT& s) { return s.clearCells(0, 0, 1, 1); }, true,
         "cells: A1=1 A2=2 B2:=A2*2{shared 0 B1:B3} A3=3 B3:={shared 0}; used 0-3 0-2"},
        {"clearing part of an array is refused", array, [](XMLSheetImplT& s) { return s.clearCells(1, 1, 2, 2); },
         false, "cells: A1=1 C1:=A1:A2*2{array C1:C2} A2=2 C2=4; used 0-2 0-3"},
        {"clearing the cell holding an array's formula is refused", array,
         [](XMLSheetImplT& s) { return s.clearCells(0, 0, 2, 2); }, false,
         "cells: A1=1 C1:=A1:A2*2{array C1:C2} A2=2 C2=4; used 0-2 0-3"},
        {"clearing the whole array removes it", array, [](XMLSheetImplT& s) { return s.clearCells(0, 1, 1, 3); },
         true, "cells: A1=1 A2=2; used 0-2 0-1"},
        {"rows inserted above a data table move it and its input cell", table,
         [](XMLSheetImplT& s) { return s.insertRows(0, 0); }, true,
         "cells: A2=1 C3:={dataTable C3:C4 r1 A2} C4=2; used 1-4 0-3"},
        {"a row inserted inside a data table is refused", table, [](XMLSheetImplT& s) { return s.insertRows(2, 2); },
         false, "cells: A1=1 C2:={dataTable C2:C3 r1 A1} C3=2; used 0-3 0-3"},
        // A data table changes only as a whole, as an array does.
        {"a value written onto a cell of a data table is refused", table,
         [](XMLSheetImplT& s) { return s.writeNumber(2, 2, 7, nullptr); }, false,
         "cells: A1=1 C2:={dataTable C2:C3 r1 A1} C3=2; used 0-3 0-3"},
        {"a formula written onto the cell holding a data table's settings is refused", table,
         [](XMLSheetImplT& s) { return s.writeFormula(1, 2, u"A1+1", nullptr); }, false,
         "cells: A1=1 C2:={dataTable C2:C3 r1 A1} C3=2; used 0-3 0-3"},
        {"clearing part of a data table is refused", table, [](XMLSheetImplT& s) { return s.clearCells(2, 5, 0, 5); },
         false, "cells: A1=1 C2:={dataTable C2:C3 r1 A1} C3=2; used 0-3 0-3"},
        {"a copy onto a cell of a data table is refused", table,
         [](XMLSheetImplT& s) { return s.copyCell(0, 0, 2, 2); }, false,
         "cells: A1=1 C2:={dataTable C2:C3 r1 A1} C3=2; used 0-3 0-3"},
        {"clearing the whole data table removes it", table, [](XMLSheetImplT& s) { return s.clearCells(1, 2, 1, 2); },
         true, "cells: A1=1; used 0-1 0-1"},
        {"a copy onto a cell of an array is refused", array, [](XMLSheetImplT& s) { return s.copyCell(0, 0, 1, 2); },
         false, "cells: A1=1 C1:=A1:A2*2{array C1:C2} A2=2 C2=4; used 0-2 0-3"},
        {"a value written onto a cell of an array is refused", array,
         [](XMLSheetImplT& s) { return s.writeNumber(1, 2, 7, nullptr); }, false,
         "cells: A1=1 C1:=A1:A2*2{array C1:C2} A2=2 C2=4; used 0-2 0-3"},
        {"a formula written onto the cell holding an array's formula is refused", array,
         [](XMLSheetImplT& s) { return s.writeFormula(0, 2, u"A1+1", nullptr); }, false,
         "cells: A1=1 C1:=A1:A2*2{array C1:C2} A2=2 C2=4; used 0-2 0-3"},
        {"a value written over an array of one cell replaces it", single,
         [](XMLSheetImplT& s) { return s.writeNumber(0, 2, 7, nullptr); }, true, "cells: A1=1 C1=7; used 0-1 0-3"},
        {"a value written where a whole array was cleared stays", array,
         [](XMLSheetImplT& s) { return s.clearCells(0, 1, 2, 2) && s.writeNumber(1, 2, 7, nullptr); }, true,
         "cells: A1=1 A2=2 C2=7; used 0-2 0-3"},
        {"an array moved by an edit is found at its new place", array,
         [](XMLSheetImplT& s) { return s.clearCells(5, 5, 5, 5) && s.insertRows(0, 0) && !s.clearCells(2, 2, 2, 2); },
         true, "cells: A2=1 C2:=A2:A3*2{array C2:C3} A3=2 C3=4; used 1-3 0-3"},
        {"an array moved by an edit no longer holds its old place", array,
         [](XMLSheetImplT& s) { return s.clearCells(5, 5, 5, 5) && s.insertRows(0, 0) && s.writeNumber(0, 2, 5, nullptr); },
         true, "cells: C1=5 A2=1 C2:=A2:A3*2{array C2:C3} A3=2 C3=4; used 0-3 0-3"},
        {"a copied member of a group without its leading cell keeps only its value", orphan,
         [](XMLSheetImplT& s) { return s.copyCell(1, 1, 3, 1); }, true, "cells: B2:={shared 7} B4=3; used 1-4 1-2"},
        {"a group of an index text read: its cells share its formula", text,
         [](XMLSheetImplT&) { return true; }, true,
         "cells: A1=1 B1:=A1*2{shared 1=\"abc\" B1:B3} C1:=A1+1{shared 0 C1:C2} A2=2 B2:={shared 1=\"abc\"} "
         "C2:={shared 0} A3=3 B3:={shared 1=\"abc\"}; used 0-3 0-3"},
        {"a row inserted inside a group of an index text: it moves whole, its text kept", text,
         [](XMLSheetImplT& s) { return s.insertRows(1, 1); }, true,
         "cells: A1=1 B1:=A1*2{shared 1=\"abc\" B1:B4} C1:=A1+1{shared 0 C1:C3} A3=2 B3:={shared 1=\"abc\"} "
         "C3:={shared 0} A4=3 B4:={shared 1=\"abc\"}; used 0-4 0-3"},
        {"clearing the leading cell of a group of an index text hands it on, text and all", text,
         [](XMLSheetImplT& s) { return s.clearCells(0, 0, 1, 1); }, true,
         "cells: A1=1 C1:=A1+1{shared 0 C1:C2} A2=2 B2:=A2*2{shared 1=\"abc\" B1:B3} C2:={shared 0} A3=3 "
         "B3:={shared 1=\"abc\"}; used 0-3 0-3"},
        {"the leading cell of a group of an index text removed: the others get their own formulas", text,
         [](XMLSheetImplT& s) { return s.removeRows(0, 0); }, true,
         "cells: A1=2 B1:=A1*2 C1:=A1+1 A2=3 B2:=A2*2; used 0-2 0-3"},
        {"a copied member of a group of an index text reads as a formula of its own", text,
         [](XMLSheetImplT& s) { return s.copyCell(2, 1, 5, 1); }, true,
         "cells: A1=1 B1:=A1*2{shared 1=\"abc\" B1:B3} C1:=A1+1{shared 0 C1:C2} A2=2 B2:={shared 1=\"abc\"} "
         "C2:={shared 0} A3=3 B3:={shared 1=\"abc\"} B6:=A3*2; used 0-6 0-3"},
        {"a copied member reads as a formula of its own", shared,
         [](XMLSheetImplT& s) { return s.copyCell(2, 1, 5, 1); }, true,
         "cells: A1=1 B1:=A1*2{shared 0 B1:B3} A2=2 B2:={shared 0} A3=3 B3:={shared 0} B6:=A3*2; used 0-6 0-2"},
    };
    // Each case loads its cells as a sheet bound to a fresh book and applies its edit to that
    // sheet.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Fixture f;
        XMLSheetImplT& s = f.load(c.cells);
        const bool done = c.edit(s);
        EXPECT_EQ(done, c.result) << f.message();
        // A refused edit of a data table says why.
        if (&c.cells == &table && !c.result) {
            EXPECT_EQ(f.message(), "can't change part of a data table");
        }
        EXPECT_EQ(picture(s), c.after);
        // Every member reads the formula that its place gives it (a member
        // without its leading cell has no text); the cell that holds a data
        // table's settings is a formula cell of no text, as a .xls book's
        // cells of a data table are.
        for (const sheet::c_CT_Row& row : s.sheetData().rows)
            for (const sheet::c_CT_Cell& cell : row.cells) {
                // The row in the file is 1-based; isFormula and readFormula take the 0-based
                // index.
                const int r = static_cast<int>(row.r.value - 1), col = static_cast<int>(cell.column());
                // A data-table cell counts as a formula, yet reading its text gives null and sets
                // the message instead.
                if (cell.formula() && cell.formula()->t.value == u"dataTable") {
                    EXPECT_TRUE(s.isFormula(r, col));
                    EXPECT_EQ(s.readFormula(r, col, nullptr), nullptr);
                    EXPECT_EQ(f.message(), "can't print formula: a cell of a data table has no formula text");
                    continue;
                }
                // The orphan member has no leading cell to give it text, so it is left out of the
                // text check.
                if (!cell.formula() || &c.cells == &orphan) continue;
                // Each other formula cell, shared members included, must yield non-empty stored
                // text: for example B3 of shared yields A3*2, taken from B1's text and its own
                // place.
                EXPECT_FALSE(s.storedFormulaText(row.r.value - 1, cell).empty()) << picture(s);
            }
    }
}

}  // namespace
}  // namespace celvo
