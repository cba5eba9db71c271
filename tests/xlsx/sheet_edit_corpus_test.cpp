// Real books with formulas, edited: rows and columns inserted and removed on
// every sheet. LibreOffice, recalculating every formula, computes the same
// values at the moved cells as in the book saved unedited, and openpyxl
// opens the edited books (edit_values_compare.py). And a book of our own
// whose removed rows and columns take cells that formulas and names refer
// to: LibreOffice computes what a spreadsheet computes after the removal.
// And rows and columns inserted across the cells of blocks of markup
// compatibility: LibreOffice shows each cell once, where it moved.
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "book_cells.h"
#include "xlsx/book.h"
#include "ooxml/sml-workbook.h"
#include "xlsx/sheet.h"

namespace celvo {
namespace {

struct Variant {
    const char* id;
    // What the edited sheet shows: "rows K N" (N empty rows at row K), "cols
    // K N" (N empty columns at column K), or "same".
    const char* expect;
    std::function<bool(ISheetT&)> edit;
};

bool saveBook(XMLBookImplT& book, const std::string& path)
{
    const std::u16string wide(path.begin(), path.end());
    return book.save(wide.c_str());
}

TEST(XlsxSheetEditsCorpus, LibreOfficeComputesTheSameValues)
{
    CELVO_REQUIRE_CORPUS();
    CELVO_REQUIRE_LIBREOFFICE();
    // The books, with the edits left out for each: columns inserted inside
    // the dense function tables of the POI book rightly change what
    // COUNTBLANK, INDEX and SUMX2MY2 find in the ranges they widen.
    struct Book {
        const char* file;
        std::string skipped;
    };
    const std::vector<Book> books = {
        {"calamine__issue_567_absolute_shared.xlsx", ""},
        {"calamine__shared_formula_reversed.xlsx", ""},
        {"readxl__dates-leap-year-1900-xlsx.xlsx", ""},
        {"poi__FormulaEvalTestData_Copy.xlsx", "inside"},
        {"poi__Tables.xlsx", ""},
        {"excelize__Book1.xlsx", ""},
    };
    const std::vector<Variant> variants = {
        {"top", "rows 0 2", [](ISheetT& s) { return s.insertRows(0, 1); }},
        {"middle", "rows 3 2", [](ISheetT& s) { return s.insertRows(3, 4); }},
        {"left", "cols 0 1", [](ISheetT& s) { return s.insertColumns(0, 0); }},
        {"inside", "cols 2 1", [](ISheetT& s) { return s.insertColumns(2, 2); }},
        {"rowsback", "rows 0 1", [](ISheetT& s) { return s.insertRows(0, 2) && s.removeRows(1, 2); }},
        {"colsback", "same", [](ISheetT& s) { return s.insertColumns(1, 2) && s.removeColumns(1, 2); }},
    };
    const std::string dir = test::processTempDir() + "xlsx_edit_corpus";
    ASSERT_EQ(std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str()), 0);
    std::ofstream list(dir + "/pairs.tsv");
    for (std::size_t b = 0; b < books.size(); ++b) {
        SCOPED_TRACE(books[b].file);
        const std::string file = test::corpusDir() + "/xlsx/" + books[b].file;
        const std::u16string wide(file.begin(), file.end());
        const std::string plain = dir + "/b" + std::to_string(b) + "plain.xlsx";
        {
            XMLBookImplT* book = new XMLBookImplT();
            ASSERT_TRUE(book->load(wide.c_str())) << book->errorMessage();
            ASSERT_TRUE(saveBook(*book, plain)) << book->errorMessage();
            book->release();
        }
        for (const Variant& v : variants) {
            if (books[b].skipped == v.id) continue;
            SCOPED_TRACE(v.id);
            XMLBookImplT* book = new XMLBookImplT();
            ASSERT_TRUE(book->load(wide.c_str())) << book->errorMessage();
            for (int i = 0; i < book->sheetCount(); ++i) {
                ISheetT* s = book->sheet(i);
                ASSERT_NE(s, nullptr);
                EXPECT_TRUE(v.edit(*s)) << "sheet " << i << ": " << book->errorMessage();
            }
            const std::string edited = dir + "/b" + std::to_string(b) + v.id + ".xlsx";
            EXPECT_TRUE(saveBook(*book, edited)) << book->errorMessage();
            book->release();
            list << books[b].file << "\t" << v.expect << "\t" << plain << "\t" << edited << "\n";
        }
    }
    list.close();
    std::string out;
    CELVO_ASSERT_CHECKER(test::pythonScript(CELVO_XLSX_TEST_DIR "/edit_values_compare.py", dir + "/pairs.tsv"), out);
    if (!HasFailure()) std::system(("rm -rf " + dir).c_str());
}

TEST(XlsxSheetEditsCorpus, LibreOfficeComputesWhatRemovalLeaves)
{
    CELVO_REQUIRE_LIBREOFFICE();
    XMLBookImplT* book = new XMLBookImplT();
    ISheetT* data = book->addSheet(u"Data", nullptr);
    ISheetT* other = book->addSheet(u"Other", nullptr);
    ISheetT* cols = book->addSheet(u"Cols", nullptr);
    for (int r = 0; r < 6; ++r) data->writeNumber(r, 0, r + 1, nullptr);
    data->writeFormula(0, 1, u"SUM(A1:A6)", nullptr);
    data->writeFormula(1, 1, u"A3*10", nullptr);
    data->writeFormula(5, 2, u"A5+1", nullptr);
    other->writeFormula(0, 0, u"Data!A4*2", nullptr);
    other->writeFormula(1, 0, u"SUM(Data!A2:A5)", nullptr);
    other->writeFormula(2, 0, u"Pick*1", nullptr);
    other->writeFormula(3, 0, u"IFERROR(Dead;-1)", nullptr);
    for (int c = 0; c < 3; ++c) cols->writeNumber(0, c, c + 1, nullptr);
    cols->writeFormula(1, 0, u"SUM(A1:C1)", nullptr);
    cols->writeFormula(1, 1, u"B1*2", nullptr);
    cols->writeFormula(1, 2, u"C1*2", nullptr);
    auto& names = *static_cast<XMLBookImplT*>(book)->root().definedNames.get();
    for (const auto& [name, text] : {std::pair<const char16_t*, const char16_t*>{u"Pick", u"Data!$A$5"},
                                     {u"Dead", u"Data!$A$3"}}) {
        workbook::c_CT_DefinedName* n = names.definedName.append();
        n->name.set(name);
        n->content.set(text);
    }
    EXPECT_TRUE(data->removeRows(2, 3)) << book->errorMessage();
    EXPECT_TRUE(cols->removeColumns(1, 1)) << book->errorMessage();
    const std::string dir = test::processTempDir() + "xlsx_edit_removal";
    ASSERT_EQ(std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str()), 0);
    ASSERT_TRUE(saveBook(*book, dir + "/removed.xlsx")) << book->errorMessage();
    book->release();
    std::string out;
    CELVO_ASSERT_CHECKER(
        test::pythonScript(CELVO_XLSX_TEST_DIR "/edit_values_compare.py", "--show " + dir + "/removed.xlsx"), out);
    const std::string expected =
        "Cols!0,0 1\nCols!0,1 3\nCols!1,0 4\nCols!1,1 6\n"
        "Data!0,0 1\nData!0,1 14\nData!1,0 2\nData!1,1 #REF!\nData!2,0 5\nData!3,0 6\nData!3,2 6\n"
        "Other!0,0 #REF!\nOther!1,0 7\nOther!2,0 5\nOther!3,0 -1\n";
    EXPECT_EQ(out, expected);
    if (!HasFailure()) std::system(("rm -rf " + dir).c_str());
}

// The cells of a sheet that hold a value, by place, each as the checker's
// facts name a value: "n", "s", "b" or "e", a tab and the value.
std::map<std::pair<int, int>, std::string> valuesOf(ISheetT& sheet)
{
    std::map<std::pair<int, int>, std::string> out;
    for (int r = sheet.firstRow(); r < sheet.lastRow(); ++r) {
        for (int c = sheet.firstColumn(); c < sheet.lastColumn(); ++c) {
            char number[40];
            switch (sheet.cellType(r, c)) {
            case CELLTYPE_NUMBER:
                std::snprintf(number, sizeof number, "%.17g", sheet.readNumber(r, c, nullptr));
                out[{r, c}] = std::string("n\t") + number;
                break;
            case CELLTYPE_STRING: out[{r, c}] = "s\t" + utf16ToUtf8(sheet.readString(r, c, nullptr)); break;
            case CELLTYPE_BOOLEAN: out[{r, c}] = sheet.readBool(r, c, nullptr) ? "b\t1" : "b\t0"; break;
            case CELLTYPE_ERROR: out[{r, c}] = "e\t"; break;
            default: break;
            }
        }
    }
    return out;
}

ISheetT* sheetNamed(IBookT& book, const std::u16string& name)
{
    for (int i = 0; i < book.sheetCount(); ++i)
        if (ISheetT* s = book.sheet(i); s && s->name() == name) return s;
    return nullptr;
}

// A book of the engine loaded from a file, or nullptr with a failure that
// names it.
IBookT* loaded(const std::string& path)
{
    IBookT* book = new XMLBookImplT();
    if (book->load(std::u16string(path.begin(), path.end()).c_str())) return book;
    ADD_FAILURE() << path << " does not load: " << book->errorMessage();
    book->release();
    return nullptr;
}

// Rows inserted across a row that stands in a block of markup compatibility,
// and columns across a cell that does, in every form of block (its Choice
// taken, its Fallback taken, in a Fallback, in a Choice; the books of
// tests/lua/xlsx_element_content_check.py): the cells move as those of the
// same book without the blocks do, the copy reloads with them in their new
// places, each place written once in its part and none left at the old
// one, and LibreOffice shows each cell where the engine reads it (one
// LibreOffice run for the four copies, through the same checker).
TEST(XlsxBlockEdits, InsertionsAcrossBlocksMoveTheirCells)
{
    CELVO_REQUIRE_LIBREOFFICE();
    const std::string script = CELVO_XLSX_TEST_DIR "/../lua/xlsx_element_content_check.py";
    const std::string dir = test::processTempDir() + "xlsx_block_edits";
    ASSERT_EQ(std::system(("rm -rf " + dir + " && mkdir -p " + dir).c_str()), 0);
    std::string out;
    CELVO_ASSERT_CHECKER(test::pythonScript(script, "build " + dir), out);
    // Each edit: the sheet, and a row or a column inserted at `at`.
    struct Insertion {
        const char16_t* sheet;
        bool rows;
        int at;
    };
    const Insertion insertions[] = {{u"sheetData", true, 1}, {u"row", false, 1}};
    // What each edited sheet reads after its edit: the cells of the book
    // without blocks, moved.
    std::map<std::u16string, std::map<std::pair<int, int>, std::string>> want;
    {
        test::BookHandle plain(loaded(dir + "/plain.xlsx"));
        ASSERT_NE(plain.book, nullptr);
        for (const Insertion& e : insertions) {
            ISheetT* s = sheetNamed(*plain.book, e.sheet);
            ASSERT_NE(s, nullptr);
            for (const auto& [at, value] : valuesOf(*s)) {
                const int row = at.first + (e.rows && at.first >= e.at ? 1 : 0);
                const int col = at.second + (!e.rows && at.second >= e.at ? 1 : 0);
                want[e.sheet][{row, col}] = value;
            }
        }
    }
    std::string facts;
    for (const char* form : {"block-known-choice", "block-unknown-choice", "block-in-fallback", "block-in-choice"}) {
        SCOPED_TRACE(form);
        const std::string copy = dir + "/" + form + "-inserted.xlsx";
        {
            test::BookHandle book(loaded(dir + "/" + form + ".xlsx"));
            if (!book.book) continue;
            for (const Insertion& e : insertions) {
                ISheetT* s = sheetNamed(*book.book, e.sheet);
                ASSERT_NE(s, nullptr);
                EXPECT_TRUE(e.rows ? s->insertRows(e.at, e.at) : s->insertColumns(e.at, e.at))
                    << book.book->errorMessage();
                EXPECT_EQ(valuesOf(*s), want[e.sheet]) << "the cells moved in memory";
            }
            // The cells that hold a block inside them are written as their
            // values: the formula of the sheet "c", so that LibreOffice
            // computes no result anew, and the runs of the sheet "is", of
            // which LibreOffice reads none that stands in a block.
            ISheetT* c = sheetNamed(*book.book, u"c");
            ISheetT* runs = sheetNamed(*book.book, u"is");
            ASSERT_TRUE(c && runs);
            EXPECT_TRUE(c->writeNumber(1, 1, 5, nullptr));
            EXPECT_TRUE(runs->writeString(0, 0, u"onetwothree", nullptr));
            ASSERT_TRUE(saveBook(*static_cast<XMLBookImplT*>(book.book), copy)) << book.book->errorMessage();
        }
        test::BookHandle again(loaded(copy));
        if (!again.book) continue;
        const std::string label = std::string(form) + "/inserted";
        facts += "BOOK\t" + label + "\t" + copy + "\n";
        for (int i = 0; i < again.book->sheetCount(); ++i) {
            ISheetT* s = again.book->sheet(i);
            ASSERT_NE(s, nullptr);
            const std::string name = utf16ToUtf8(s->name());
            facts += "SHEET\t" + label + "\t" + name + "\n";
            const auto values = valuesOf(*s);
            for (const auto& [at, value] : values)
                facts += "CELL\t" + label + "\t" + name + "\t" + std::to_string(at.first) + "\t" +
                         std::to_string(at.second) + "\t" + value + "\n";
            for (int col = 0; col < 7; ++col)
                if (s->isColumnHidden(col))
                    facts += "HIDDEN\t" + label + "\t" + name + "\t" + std::to_string(col) + "\n";
            const auto moved = want.find(s->name());
            if (moved == want.end()) continue;
            EXPECT_EQ(values, moved->second) << name << ": the cells moved in the copy";
            // Every place of the sheet's first rows and columns stands once in
            // the part where the engine reads a cell, and nowhere else.
            for (int r = 0; r < 5; ++r)
                for (int col = 0; col < 5; ++col)
                    facts += "WRITTEN\t" + label + "\t" + name + "\t" + std::to_string(r) + "\t" +
                             std::to_string(col) + "\n";
        }
    }
    std::ofstream(dir + "/facts.tsv") << facts;
    CELVO_ASSERT_CHECKER(test::pythonScript(script, "compare " + dir + " " + dir + "/facts.tsv"), out);
    if (!HasFailure()) std::system(("rm -rf " + dir).c_str());
}

}  // namespace
}  // namespace celvo
