/*
 * Tests the worksheet side of an Excel binary (BIFF) writer and reader through SheetImplT, each
 * test on a fresh book from BookHolder. They write and read cells, the shared string table, number
 * formats and properties through the sheet's API, then check the records the sheet writes through
 * the `written` and `idsOf` helpers. The reading tests mostly start from the writer's own output
 * for a small sheet: withInserts places other programs' records into it, streamOf turns it back
 * into bytes, a second sheet reads them, and its output is compared record by record. Malformed
 * substreams must raise xlerror with an exact message.
 */
#include "test_support.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "xls/book.h"
#include "book_test_util.h"
#include "xls/sheet.h"
#include "sheet_test_util.h"
#include "xls_test_util.h"

namespace celvo {
namespace {

using test::Bytes;
using test::cat;
using test::rec;

using test::BookHolder;
using namespace test;

// ---- the new sheet ---------------------------------------------------------------

TEST(SheetNew, WritesTheDefaultRecordsInOrder)
{
    // The writer's own output for an empty sheet, compared by id and order, so any change in which
    // records a new sheet writes, or in their order, fails here first.
    BookHolder book;
    SheetImplT* sheet = addSheet(*book.book);
    const auto records = written(*sheet);
    // 0x0809 is the BOF id, as the chart tests below build it, and 0x000A is the record that the
    // other tests insert before to put records at the end of a substream.
    const std::vector<std::uint16_t> expected{
        0x0809, 0x020B, 0x000D, 0x000C, 0x000F, 0x0011, 0x0010, 0x005F, 0x002A, 0x002B, 0x0082, 0x0080,
        0x0225, 0x0081, 0x0014, 0x0015, 0x0083, 0x0084, 0x00A1, 0x0055, 0x0200, 0x023E, 0x00EF, 0x000A};
    EXPECT_EQ(idsOf(records), expected);

    struct Value {
        std::uint16_t id;
        Bytes data;
    };
    // Exact payloads of some default records; 0x0200 is the used range, fourteen zero bytes for an
    // empty sheet, which matches the all-zero bounds that the next test reads.
    const Value values[] = {
        {0x000D, u16s({1})},      {0x000C, u16s({100})},   {0x000F, u16s({1})},
        {0x0011, u16s({0})},      {0x0010, f64le(0.001)},  {0x005F, u16s({1})},
        {0x0082, u16s({1})},      {0x0225, u16s({0, 255})}, {0x0081, u16s({0x04C1})},
        {0x0055, u16s({8})},      {0x0200, Bytes(14, 0)},
    };
    // `find` returns the first record of an id. ASSERT_NE leaves the whole test, so a missing id
    // also hides the checks of the ids after it.
    for (const auto& v : values) {
        SCOPED_TRACE(v.id);
        const Record* r = find(records, v.id);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->data, v.data);
    }
    // The first sheet of a book is the selected one, and the one shown.
    const Record* window2 = find(records, 0x023E);
    ASSERT_NE(window2, nullptr);
    // The first 16-bit field of the window record is its flag word; only its value for a lone
    // first sheet is checked, together with the record's length.
    EXPECT_EQ(getU16(window2->data.data()), 0x06B6);
    EXPECT_EQ(window2->data.size(), 18u);
}

// The defaults that the getters report for a sheet that was just added, before anything is set on
// it.
TEST(SheetNew, PropertiesOfANewSheet)
{
    BookHolder book;
    SheetImplT* sheet = addSheet(*book.book);
    EXPECT_TRUE(sheet->displayGridlines());
    EXPECT_FALSE(sheet->printGridlines());
    EXPECT_FALSE(sheet->printHeadings());
    EXPECT_EQ(sheet->zoom(), 100);
    EXPECT_EQ(sheet->printZoom(), 100);
    EXPECT_EQ(sheet->paper(), 0);
    EXPECT_FALSE(sheet->landscape());
    EXPECT_DOUBLE_EQ(sheet->marginLeft(), 0.75);
    EXPECT_DOUBLE_EQ(sheet->marginRight(), 0.75);
    EXPECT_DOUBLE_EQ(sheet->marginTop(), 1.0);
    EXPECT_DOUBLE_EQ(sheet->marginBottom(), 1.0);
    EXPECT_DOUBLE_EQ(sheet->headerMargin(), 0.5);
    EXPECT_FALSE(sheet->isProtected());
    EXPECT_EQ(sheet->hidden(), 0);
    // The last bounds are one past the last used row and column (see the next test), so zero in
    // all four means no cell.
    for (auto bound : {sheet->firstRow(), sheet->lastRow(), sheet->firstColumn(), sheet->lastColumn()})
        EXPECT_EQ(bound, 0);
}

// ---- cells -------------------------------------------------------------------

TEST(SheetCells, ValuesReadBackWithTheirTypes)
{
    // One cell of each writable type, some with a new format and some with none, then each read
    // back with its type and its format.
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    IFormatT* fmt = book->addFormat(nullptr);
    // U+1D538 is a surrogate pair in UTF-16, so the round trip checks that both code units are
    // stored and returned.
    ASSERT_TRUE(s->writeString(0, 0, u"text \U0001D538", nullptr));
    ASSERT_TRUE(s->writeNumber(1, 0, 1.5, nullptr));
    ASSERT_TRUE(s->writeNumber(1, 1, 0.1, fmt));
    ASSERT_TRUE(s->writeNumber(1, 2, -0.0, nullptr));
    ASSERT_TRUE(s->writeBool(2, 0, true, nullptr));
    ASSERT_TRUE(s->writeBlank(3, 0, fmt));
    // The error message describes the last call, so "ok" here means only that the last write
    // succeeded; the ASSERTs cover the others.
    EXPECT_STREQ(book->errorMessage(), "ok");

    struct Case {
        int row, col, type;
    };
    // Row 70000 and column -1 lie outside the sheet, yet cellType reports them as empty rather
    // than failing; row 4 was never written.
    const Case types[] = {{0, 0, CELLTYPE_STRING}, {1, 0, CELLTYPE_NUMBER}, {1, 1, CELLTYPE_NUMBER},
                          {2, 0, CELLTYPE_BOOLEAN}, {3, 0, CELLTYPE_BLANK},  {4, 0, CELLTYPE_EMPTY},
                          {70000, 0, CELLTYPE_EMPTY}, {0, -1, CELLTYPE_EMPTY}};
    for (const Case& c : types) EXPECT_EQ(s->cellType(c.row, c.col), c.type) << c.row << "," << c.col;

    // `got` starts as fmt, so the check that follows proves readString overwrote it with format
    // 15, the one a write with a null format gives the cell.
    IFormatT* got = fmt;
    EXPECT_EQ(std::u16string(s->readString(0, 0, &got)), u"text \U0001D538");
    EXPECT_EQ(got, book->format(15));
    EXPECT_EQ(s->readNumber(1, 0, nullptr), 1.5);
    EXPECT_EQ(s->readNumber(1, 1, &got), 0.1);
    EXPECT_EQ(got, fmt);
    // -0.0 compares equal to 0.0, so only signbit shows that the sign survived the write.
    EXPECT_TRUE(std::signbit(s->readNumber(1, 2, nullptr)));
    EXPECT_TRUE(s->readBool(2, 0, nullptr));
    EXPECT_TRUE(s->readBlank(3, 0, &got));
    EXPECT_EQ(got, fmt);
    EXPECT_EQ(s->cellFormat(3, 0), fmt);
    // A boolean cell holds no error; readError returns 255 for it, and the same value comes back
    // for a number cell in the next test.
    EXPECT_EQ(s->readError(2, 0), 255);
    // Rows 0 to 3 and columns 0 to 2 hold cells, so the exclusive bounds are lastRow 4 and
    // lastColumn 3.
    EXPECT_EQ(s->firstRow(), 0);
    EXPECT_EQ(s->lastRow(), 4);
    EXPECT_EQ(s->lastColumn(), 3);
}

TEST(SheetCells, FailuresAndTheirMessages)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    s->writeNumber(0, 0, 1, nullptr);
    s->writeBlank(0, 1, nullptr);
    // A format made by another book is not found in this one, even though it is a valid format
    // object.
    BookHolder other;
    IFormatT* foreign = other->addFormat(nullptr);
    struct Case {
        const char* what;
        std::function<bool()> call;  // true when the operation reported success
        const char* message;
    };
    // The row limit is 0-65535, the column limit 0-255 and the string limit 32767 units, so each
    // case sits just past one of them. Calls that return no bool are wrapped to return false, and
    // only the message is checked for them.
    const Case cases[] = {
        {"row past the sheet", [&] { return s->writeNumber(65536, 0, 1, nullptr); }, "row must be in range 0-65535"},
        {"negative row", [&] { return s->writeString(-1, 0, u"x", nullptr); }, "row must be in range 0-65535"},
        {"column past the sheet", [&] { return s->writeBool(0, 256, true, nullptr); }, "col must be in range 0-255"},
        {"infinity", [&] { return s->writeNumber(5, 0, INFINITY, nullptr); }, "number is not finite"},
        {"not a number", [&] { return s->writeNumber(5, 0, NAN, nullptr); }, "number is not finite"},
        {"long string", [&] { return s->writeString(5, 0, std::u16string(32768, u'x').c_str(), nullptr); },
         "string is too long"},
        {"foreign format", [&] { return s->writeBlank(5, 0, foreign); }, "specified format not found"},
        {"string from a number", [&] { return s->readString(0, 0, nullptr) != nullptr; },
         "this cell doesn't contain a string"},
        {"number from a blank", [&] { s->readNumber(0, 1, nullptr); return false; },
         "this cell doesn't contain a number"},
        {"bool from a number", [&] { s->readBool(0, 0, nullptr); return false; }, "this cell doesn't contain a bool"},
        {"blank without out-parameter", [&] { return s->readBlank(0, 1, nullptr); }, "format mustn't be NULL"},
        {"blank from a number", [&] { IFormatT* f; return s->readBlank(0, 0, &f); },
         "this cell doesn't contain a blank"},
        {"format of an empty cell", [&] { return s->cellFormat(9, 9) != nullptr; }, "empty cell"},
        {"set a foreign format", [&] { s->setCellFormat(0, 0, foreign); return false; },
         "specified format is not found"},
        {"set a null format", [&] { s->setCellFormat(0, 0, nullptr); return false; },
         "specified format is not found"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case must report failure and leave exactly its message; the cases run in order on
        // one book, so each message is the one of its own call.
        EXPECT_FALSE(c.call());
        EXPECT_STREQ(book->errorMessage(), c.message);
    }
    // The refused writes all aimed at row 5, which stays empty.
    EXPECT_EQ(s->cellType(5, 0), CELLTYPE_EMPTY) << "refused writes change nothing";
    // A successful call puts the message back to "ok", which the check after it relies on.
    EXPECT_EQ(s->readError(0, 0), 255);
    EXPECT_STREQ(book->errorMessage(), "ok");
}

// Each value is stored either as an RK record (0x027E) or as a full NUMBER record (0x0203). The
// choice depends only on whether the compact form gives the same double back. For example, 1.5 and
// 2^40 (1099511627776) have short mantissas and fit, while 0.1, 1e300 and -123456789.25 need all 8
// bytes.
TEST(SheetCells, NumbersChooseRkOrNumberRecords)
{
    struct Case {
        double value;
        std::uint16_t record;
    };
    const Case cases[] = {{1.5, 0x027E}, {0.1, 0x0203}, {1e300, 0x0203}, {-0.0, 0x027E},
                          {2.0, 0x027E}, {-123456789.25, 0x0203}, {1099511627776.0, 0x027E}};
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    // Value i goes to row i, column 0, so a cell record's row tells which case it belongs to.
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) s->writeNumber(i, 0, cases[i].value, nullptr);
    const auto records = written(*s);
    int row = 0;
    // Cell records come out in row order, and the first 16 bits of each payload are its row; that
    // ties each record to its case.
    for (const auto& r : records) {
        if (r.id != 0x027E && r.id != 0x0203) continue;
        ASSERT_LT(row, static_cast<int>(std::size(cases)));
        EXPECT_EQ(r.id, cases[row].record) << cases[row].value;
        EXPECT_EQ(getU16(r.data.data()), row);
        ++row;
    }
    EXPECT_EQ(row, static_cast<int>(std::size(cases)));
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const double back = s->readNumber(i, 0, nullptr);
        // Exact equality, not DOUBLE_EQ, because both record kinds must give back the very bits
        // written; the sign check covers -0.0.
        EXPECT_EQ(back, cases[i].value);
        EXPECT_EQ(std::signbit(back), std::signbit(cases[i].value));
    }
}

// Writing a number over a string cell must drop its LABELSST record (0x00FD) and leave only the
// number's RK record.
TEST(SheetCells, OverwritingAStringKeepsOnlyTheNewValueInTheFile)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    s->writeString(0, 0, u"old", nullptr);
    s->writeNumber(0, 0, 2.5, nullptr);
    const auto records = written(*s);
    EXPECT_EQ(find(records, 0x00FD), nullptr);
    ASSERT_NE(find(records, 0x027E), nullptr);
    EXPECT_EQ(s->cellType(0, 0), CELLTYPE_NUMBER);
}

// Rewriting a string cell either reuses its table entry or adds a new one, depending on how many
// cells use the entry.
TEST(SheetCells, StringsShareTheTableUntilOneChanges)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    SheetImplT* s2 = addSheet(*book.book, u"Two");
    SST& sst = book->sst();
    s->writeString(0, 0, u"alone", nullptr);
    // The table's size after the first string is the baseline for both checks that follow.
    const std::size_t entries = sst.size();
    // Used by this cell only: the entry is replaced in place.
    s->writeString(0, 0, u"replaced", nullptr);
    EXPECT_EQ(sst.size(), entries);
    EXPECT_EQ(std::u16string(s->readString(0, 0, nullptr)), u"replaced");

    // Shared with a cell of another sheet: a new entry, the other cell keeps its text.
    s2->writeString(3, 3, u"replaced", nullptr);
    // With two users the entry can't be overwritten, so "changed" gets a new entry: baseline + 1.
    s->writeString(0, 0, u"changed", nullptr);
    EXPECT_EQ(sst.size(), entries + 1);
    EXPECT_EQ(std::u16string(s2->readString(3, 3, nullptr)), u"replaced");
    EXPECT_EQ(std::u16string(s->readString(0, 0, nullptr)), u"changed");
}

// The string table counts the cells that use each entry: an entry that the
// last of its cells left (written over with a number, cleared, removed with
// its row, deleted with its sheet) takes the next new text instead of the
// table growing, and a cell alone on its entry writes it over in place, while
// cells that share an entry (copies, copied sheets, cells read from a file)
// keep their text when one of them changes.
TEST(SheetCells, StringTableEntriesFollowTheCellsThatUseThem)
{
    // Each case starts from a book with sheets "One" and "Two" and ends by checking the table's
    // size and the texts of column 0 of sheet 0.
    struct Case {
        const char* what;
        // Runs on a book with the sheets "One" and "Two" (and on a copy of
        // the book read back from its bytes when `reload`).
        std::function<void(BookImplT&)> before;
        bool reload;
        std::function<void(BookImplT&)> after;
        std::size_t entries;  // of the table at the end
        std::vector<std::pair<int, const char16_t*>> texts;  // sheet 0, row r, column 0
    };
    // Sheets are taken by position, so after insertSheet(0, ...) one() is the copy and two() is
    // the sheet formerly first.
    auto one = [](BookImplT& b) { return static_cast<SheetImplT*>(b.sheet(0)); };
    auto two = [](BookImplT& b) { return static_cast<SheetImplT*>(b.sheet(1)); };
    // Worked example for the first case: every number written frees the entry, and the next text
    // takes it again, so six turns and "last" end with one entry. In the copied-sheet case, the
    // copy sits at index 0 and two() then writes to the source, so the copy still reads "shared"
    // while the table holds 2 entries.
    const Case cases[] = {
        {"texts and numbers by turns in one cell",
         [&](BookImplT& b) {
             for (int i = 0; i < 6; ++i) {
                 const std::u16string text = u"turn " + std::u16string(1, char16_t(u'a' + i));
                 one(b)->writeString(0, 0, text.c_str(), nullptr);
                 one(b)->writeNumber(0, 0, i, nullptr);
             }
             one(b)->writeString(0, 0, u"last", nullptr);
         },
         false, nullptr, 1, {{0, u"last"}}},
        {"a cleared text cell's entry takes the next text",
         [&](BookImplT& b) {
             one(b)->writeString(0, 0, u"gone", nullptr);
             one(b)->clearCells(0, 0, 0, 0);
             one(b)->writeString(1, 0, u"next", nullptr);
         },
         false, nullptr, 1, {{1, u"next"}}},
        {"a cell left alone on a shared entry writes it over in place",
         [&](BookImplT& b) {
             one(b)->writeString(0, 0, u"both", nullptr);
             one(b)->writeString(1, 0, u"both", nullptr);
             one(b)->writeNumber(1, 0, 1, nullptr);
             one(b)->writeString(0, 0, u"changed", nullptr);
         },
         false, nullptr, 1, {{0, u"changed"}}},
        {"a text of a removed row gives its entry up",
         [&](BookImplT& b) {
             one(b)->writeString(0, 0, u"removed", nullptr);
             one(b)->writeString(1, 0, u"stays", nullptr);
             one(b)->removeRows(0, 0);
             one(b)->writeString(5, 0, u"new", nullptr);
         },
         false, nullptr, 2, {{0, u"stays"}, {5, u"new"}}},
        {"a deleted sheet's texts give their entries up",
         [&](BookImplT& b) {
             two(b)->writeString(0, 0, u"deleted", nullptr);
             one(b)->writeString(0, 0, u"stays", nullptr);
             b.deleteSheet(1);
             one(b)->writeString(1, 0, u"new", nullptr);
         },
         false, nullptr, 2, {{0, u"stays"}, {1, u"new"}}},
        {"a copied cell keeps its text when its source changes",
         [&](BookImplT& b) {
             one(b)->writeString(0, 0, u"copied", nullptr);
             one(b)->copyCell(0, 0, 1, 0);
             one(b)->writeString(0, 0, u"source", nullptr);
         },
         false, nullptr, 2, {{0, u"source"}, {1, u"copied"}}},
        {"a text copied over a text gives the old entry up",
         [&](BookImplT& b) {
             one(b)->writeString(0, 0, u"copied", nullptr);
             one(b)->writeString(1, 0, u"over", nullptr);
             one(b)->copyCell(0, 0, 1, 0);
             one(b)->writeString(2, 0, u"new", nullptr);
         },
         false, nullptr, 2, {{0, u"copied"}, {1, u"copied"}, {2, u"new"}}},
        {"a copied sheet's cells keep their texts",
         [&](BookImplT& b) {
             one(b)->writeString(0, 0, u"shared", nullptr);
             b.insertSheet(0, u"Copy", one(b));
             two(b)->writeString(0, 0, u"changed", nullptr);
         },
         false, nullptr, 2, {{0, u"shared"}}},
        {"cells read from a file keep a shared text",
         [&](BookImplT& b) {
             one(b)->writeString(0, 0, u"shared", nullptr);
             one(b)->writeString(1, 0, u"shared", nullptr);
         },
         true,
         [&](BookImplT& b) { one(b)->writeString(1, 0, u"changed", nullptr); },
         2, {{0, u"shared"}, {1, u"changed"}}},
        {"a cell read from a file alone on its entry writes it over in place",
         [&](BookImplT& b) {
             one(b)->writeString(0, 0, u"alone", nullptr);
             one(b)->writeString(1, 0, u"other", nullptr);
         },
         true,
         [&](BookImplT& b) {
             one(b)->writeString(0, 0, u"changed", nullptr);
             one(b)->writeNumber(1, 0, 1, nullptr);
             one(b)->writeString(2, 0, u"new", nullptr);
         },
         2, {{0, u"changed"}, {2, u"new"}}},
    };
    // Each case gets its own book and sheets, so table counts don't carry over from one case to
    // the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookHolder book;
        addSheet(*book.book, u"One");
        addSheet(*book.book, u"Two");
        c.before(*book.book);
        BookHolder back;
        // Without reload the checks run on the same book. `after` is called only in the reload
        // branch, which is why the cases that don't reload pass nullptr for it.
        BookImplT* b = book.book;
        if (c.reload) {
            const char* data = nullptr;
            unsigned size = 0;
            // Saving and loading rebuilds the table from the file, so the reload cases test how
            // usage counts are set up from cells that were read rather than written.
            ASSERT_TRUE(book->saveToMemory(&data, &size)) << book->errorMessage();
            ASSERT_TRUE(back->loadFromMemory(data, size)) << back->errorMessage();
            b = back.book;
            c.after(*b);
        }
        EXPECT_EQ(b->sst().size(), c.entries);
        for (const auto& t : c.texts) {
            const char16_t* text = one(*b)->readString(t.first, 0, nullptr);
            ASSERT_NE(text, nullptr) << "row " << t.first << ": " << b->errorMessage();
            EXPECT_EQ(std::u16string(text), std::u16string(t.second)) << "row " << t.first;
        }
    }
}

// A format set on an empty cell creates a blank cell that carries it.
TEST(SheetCells, SetCellFormatOnAnEmptyCellMakesABlank)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    IFormatT* fmt = book->addFormat(nullptr);
    s->setCellFormat(2, 2, fmt);
    EXPECT_STREQ(book->errorMessage(), "ok");
    EXPECT_EQ(s->cellType(2, 2), CELLTYPE_BLANK);
    EXPECT_EQ(s->cellFormat(2, 2), fmt);
    // A write with a null format keeps the cell's current format instead of resetting it to the
    // default.
    s->writeNumber(2, 2, 3, nullptr);
    EXPECT_EQ(s->cellFormat(2, 2), fmt) << "a write without a format keeps the cell's format";
}

// Whether a cell counts as a date depends on its format's number format: a built-in id or the text
// of a custom one.
TEST(SheetCells, DatesFollowTheNumberFormat)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    struct Case {
        int numFormat;
        const char16_t* custom;  // text of a custom format, or null
        bool date;
    };
    // Custom formats use -1 as their id and are registered with addCustomNumFormat, which returns
    // the id that is set. For example, "e;0" is a date because its first section holds the year
    // code e, while "0;e" is not, since only the first section decides.
    const Case cases[] = {
        {0, nullptr, false},  {14, nullptr, true},  {22, nullptr, true}, {37, nullptr, false},
        {45, nullptr, true},  {49, nullptr, false}, {-1, u"yyyy-mm-dd", true}, {-1, u"[Red]0.00", false},
        {-1, u"0 \"days\"", false}, {-1, u"0.00%", false},
        // The era and East Asian year codes; an exponent and General.
        {-1, u"[$-411]ggge\"\u5e74\"", true}, {-1, u"ee", true}, {-1, u"G", true},
        {-1, u"0.00E+00", false}, {-1, u"0e0", false}, {-1, u"General", false}, {-1, u"\"e\"0", false},
        // The first section decides for every number, whichever section
        // shows it: a semicolon in quotes or after a backslash ends no
        // section, a condition hands the decision to no other section.
        {-1, u"0;e", false}, {-1, u"General;e", false}, {-1, u"0;ggge", false}, {-1, u"0;-0;0;e", false},
        {-1, u";e", false}, {-1, u"@;yyyy", false}, {-1, u"0;yyyy", false}, {-1, u"0;[h]", false},
        {-1, u"e;0", true}, {-1, u"yyyy;0", true}, {-1, u"[Red]yyyy;0", true}, {-1, u"[<0]yyyy;0", true},
        {-1, u"[$-409]d-mmm-yy;@", true}, {-1, u"\"a;b\"yyyy", true}, {-1, u"0\\;yyyy", true},
        {-1, u"0_;yyyy", true},
    };
    int row = 0;
    for (const Case& c : cases) {
        IFormatT* f = book->addFormat(nullptr);
        // Each case gets its own format object, so no earlier case's number format leaks into the
        // next row.
        const int id = c.custom ? book->addCustomNumFormat(c.custom) : c.numFormat;
        f->setNumFormat(id);
        // A number of either sign, whichever section shows it.
        s->writeNumber(row, 0, 45000, f);
        s->writeNumber(row, 1, -45000, f);
        EXPECT_EQ(s->isDate(row, 0), c.date) << row;
        EXPECT_EQ(s->isDate(row, 1), c.date) << row;
        ++row;
    }
    // A string cell is never a date, whatever its format.
    s->writeString(row, 0, u"x", nullptr);
    EXPECT_FALSE(s->isDate(row, 0));
}

TEST(SheetCells, ClearCellsEmptiesTheBlockAndRecomputesTheRange)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    s->writeNumber(1, 1, 1, nullptr);
    // A cell at the last row and column pushes lastRow to 65536, one past row 65535.
    s->writeNumber(65535, 255, 1, nullptr);
    EXPECT_EQ(s->lastRow(), 65536);
    // The block may reach past the sheet's limits (70000, 300); it is clipped rather than refused
    // and takes the far cell away.
    EXPECT_TRUE(s->clearCells(60000, 70000, 200, 300));
    EXPECT_EQ(s->cellType(65535, 255), CELLTYPE_EMPTY);
    // Only cell (1,1) is left, so the bounds are recomputed from it: firstRow 1, with lastRow and
    // lastColumn one past it at 2.
    EXPECT_EQ(s->firstRow(), 1);
    EXPECT_EQ(s->lastRow(), 2);
    EXPECT_EQ(s->lastColumn(), 2);
    // Reversed bounds are refused with a message for each axis.
    EXPECT_FALSE(s->clearCells(5, 4, 0, 0));
    EXPECT_STREQ(book->errorMessage(), "rowLast must be greater than or equal to rowFirst");
    EXPECT_FALSE(s->clearCells(0, 0, 5, 4));
    EXPECT_STREQ(book->errorMessage(), "colLast must be greater than or equal to colFirst");
    // Clearing the whole sheet brings all four bounds back to zero, the same as a new sheet.
    s->clearCells(0, 65535, 0, 255);
    for (auto bound : {s->firstRow(), s->lastRow(), s->firstColumn(), s->lastColumn()}) EXPECT_EQ(bound, 0);
}

// ---- reading substreams ---------------------------------------------------------

TEST(SheetRead, CellRecordsAndRunsFillTheGrid)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    // RK values traced from the expectations: 10 gives integer 2, and 11 gives the same with a
    // division by 100, so 0.02. The MULRK cells 6, 10 and 14 give 1, 2 and 3, each with its own
    // format (15, 16, 17), and the record ends with its last column, 4.
    readInto(*s, cat(rec(0x027E, cat(u16s({0, 0, 15}), u32le(10))),  // RK integer 2
                     rec(0x027E, cat(u16s({0, 1, 15}), u32le(11))),  // RK 2 / 100
                     rec(0x00BD, cat(u16s({4, 2}), u16s({15}), u32le(6), u16s({16}), u32le(10), u16s({17}),
                                     u32le(14), u16s({4}))),         // MULRK (4,2)..(4,4)
                     rec(0x00BE, u16s({5, 0, 15, 15, 1})),           // MULBLANK (5,0)..(5,1)
                     rec(0x0205, cat(u16s({6, 0, 15}), Bytes{0x07, 0x01})),  // BOOLERR error #DIV/0!
                     rec(0x0203, cat(u16s({7, 0, 15}), f64le(0.25))),
                     rec(0x0201, u16s({7, 1, 15})),                          // BLANK
                     rec(0x0205, cat(u16s({7, 2, 15}), Bytes{0x01, 0x00})),  // BOOLERR true
                     rec(0x027E, cat(u16s({7, 3, 15}), u32le(10))),
                     rec(0x027E, cat(u16s({7, 3, 16}), u32le(14)))));         // the same cell again: the last stands
    struct Case {
        int row, col, type;
        double number;
    };
    // Cell (7,3) is read twice, and the second record (value 3, format 16) replaces the first.
    const Case cases[] = {{0, 0, CELLTYPE_NUMBER, 2},    {0, 1, CELLTYPE_NUMBER, 0.02},  {4, 2, CELLTYPE_NUMBER, 1},
                          {4, 3, CELLTYPE_NUMBER, 2},    {4, 4, CELLTYPE_NUMBER, 3},     {5, 0, CELLTYPE_BLANK, 0},
                          {5, 1, CELLTYPE_BLANK, 0},     {6, 0, CELLTYPE_ERROR, 0},      {7, 0, CELLTYPE_NUMBER, 0.25},
                          {7, 1, CELLTYPE_BLANK, 0},     {7, 2, CELLTYPE_BOOLEAN, 0},    {7, 3, CELLTYPE_NUMBER, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.row) + "," + std::to_string(c.col));
        EXPECT_EQ(s->cellType(c.row, c.col), c.type);
        if (c.type == CELLTYPE_NUMBER) {
            EXPECT_DOUBLE_EQ(s->readNumber(c.row, c.col, nullptr), c.number);
        }
    }
    // The third MULRK cell keeps its own format from the run, not the run's first one.
    EXPECT_EQ(s->cellFormat(4, 4), book->format(17));
    EXPECT_EQ(s->readError(6, 0), 7) << "a constant error reads as an error";
    // MULRK and MULBLANK come back as one record per cell.
    const auto ids = idsOf(written(*s));
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x00BD), 0);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x027E), 6);
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 0x0201), 3);
    EXPECT_TRUE(s->readBool(7, 2, nullptr));
    EXPECT_EQ(s->cellFormat(7, 3), book->format(16));
}

TEST(SheetRead, ErrorConstantsReadAsErrors)
{
    // BOOLERR cells in row 0: the seven error constants, then the two
    // booleans; each copied into row 1 and read again.
    struct Case {
        std::uint8_t value, isError;
        int type, error;
        bool boolValue;
    };
    // Each BOOLERR value byte is paired with the ERRORCODE constant that readError must return.
    // The two booleans give ERRORCODE_FAILURE, because they hold no error.
    const Case cases[] = {
        {0x00, 1, CELLTYPE_ERROR, ERRORCODE_NULL, false},   {0x07, 1, CELLTYPE_ERROR, ERRORCODE_DIV_0, false},
        {0x0F, 1, CELLTYPE_ERROR, ERRORCODE_VALUE, false},  {0x17, 1, CELLTYPE_ERROR, ERRORCODE_REF, false},
        {0x1D, 1, CELLTYPE_ERROR, ERRORCODE_NAME, false},   {0x24, 1, CELLTYPE_ERROR, ERRORCODE_NUM, false},
        {0x2A, 1, CELLTYPE_ERROR, ERRORCODE_NA, false},     {0x01, 0, CELLTYPE_BOOLEAN, ERRORCODE_FAILURE, true},
        {0x00, 0, CELLTYPE_BOOLEAN, ERRORCODE_FAILURE, false},
    };
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    Bytes body;
    std::uint16_t col = 0;
    // All cases go into row 0, one column each, with format 16, in a single substream.
    for (const Case& c : cases) body = cat(body, rec(0x0205, cat(u16s({0, col++, 16}), Bytes{c.value, c.isError})));
    readInto(*s, body);
    // Copying each cell into row 1 checks that copies keep the error or boolean kind as well as
    // the value.
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) ASSERT_TRUE(s->copyCell(0, i, 1, i));
    for (int row = 0; row < 2; ++row) {
        for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(std::to_string(row) + "," + std::to_string(i));
            EXPECT_EQ(s->cellType(row, i), c.type);
            EXPECT_EQ(s->readError(row, i), c.error);
            IFormatT* format = nullptr;
            // readBool on an error cell fails, returns false and leaves the out-parameter at its
            // null start; on a boolean it also reports format 16.
            EXPECT_EQ(s->readBool(row, i, &format), c.boolValue);
            if (c.type == CELLTYPE_ERROR) {
                EXPECT_STREQ(book->errorMessage(), "this cell doesn't contain a bool");
                EXPECT_EQ(format, nullptr);
            } else {
                EXPECT_EQ(format, book->format(16));
            }
            // The number read is ignored; only the message shows that neither an error nor a
            // boolean reads as a number.
            s->readNumber(row, i, nullptr);
            EXPECT_STREQ(book->errorMessage(), "this cell doesn't contain a number");
            EXPECT_FALSE(s->isDate(row, i));
            EXPECT_EQ(s->cellFormat(row, i), book->format(16));
        }
    }
    // Each cell keeps its record: the original ones and the copies.
    std::vector<Bytes> boolErrs;
    // BOOLERR records come out in row order, so the first half are row 0 and the second half the
    // copies in row 1; each must equal its source byte for byte except for the row.
    for (const Record& r : written(*s))
        if (r.id == 0x0205) boolErrs.push_back(r.data);
    ASSERT_EQ(boolErrs.size(), 2 * std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Bytes value{cases[i].value, cases[i].isError};
        const auto col16 = static_cast<std::uint16_t>(i);
        EXPECT_EQ(boolErrs[i], cat(u16s({0, col16, 16}), value)) << i;
        EXPECT_EQ(boolErrs[std::size(cases) + i], cat(u16s({1, col16, 16}), value)) << i;
    }
    // A boolean written over an error constant makes it a boolean.
    ASSERT_TRUE(s->writeBool(0, 1, true, nullptr));
    EXPECT_EQ(s->cellType(0, 1), CELLTYPE_BOOLEAN);
    EXPECT_EQ(s->readError(0, 1), ERRORCODE_FAILURE);
    EXPECT_TRUE(s->readBool(0, 1, nullptr));
}

TEST(SheetRead, FormulaWithItsCachedString)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    // The first result field marks a string result whose text follows in the next 0x0207 record;
    // the second marks an error result whose code, 7, is its third byte.
    const Bytes cached{0x00, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    const Bytes errorResult{0x02, 0, 0x07, 0, 0, 0, 0xFF, 0xFF};
    const Bytes tokens{0x1E, 0x01, 0x00};  // the integer 1
    // The string record holds a length of 2, a flag byte of 0 for 8-bit characters, then "hi".
    readInto(*s, cat(rec(0x0006, cat(u16s({0, 0, 15}), cached, u16s({0}), u32le(0), u16s({3}), tokens)),
                     rec(0x0207, cat(u16s({2}), Bytes{0, 'h', 'i'})),
                     rec(0x0006, cat(u16s({1, 0, 15}), errorResult, u16s({0}), u32le(0), u16s({3}), tokens))));
    EXPECT_TRUE(s->isFormula(0, 0));
    EXPECT_EQ(s->cellType(0, 0), CELLTYPE_STRING);
    EXPECT_EQ(std::u16string(s->readString(0, 0, nullptr)), u"hi");
    EXPECT_EQ(s->cellType(1, 0), CELLTYPE_ERROR);
    EXPECT_EQ(s->readError(1, 0), 7);
    const auto records = written(*s);
    const auto ids = idsOf(records);
    auto formula = std::find(ids.begin(), ids.end(), 0x0006);
    ASSERT_NE(formula, ids.end());
    // The cached string must be written right after its formula, or a reader would attach it to
    // the wrong cell.
    EXPECT_EQ(*(formula + 1), 0x0207) << "the cached string follows its formula";
}

TEST(SheetCells, OverwritingTheFirstCellOfASharedFormulaHandsItOver)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    const Bytes number = f64le(1);
    // Three formulas in rows 0 to 2, whose tokens point to the shared formula at row 0, column 0
    // (bytes 1 to 4 of the token are the row and column).
    auto formula = [&](std::uint16_t row) {
        return rec(0x0006, cat(u16s({row, 0, 15}), number, u16s({0}), u32le(0), u16s({5}), Bytes{0x01, 0, 0, 0, 0}));
    };
    // The shared formula record covers rows 0 to 2 of column 0 and follows the first formula, as
    // reading requires.
    const Bytes shared = rec(0x04BC, cat(u16s({0, 2}), Bytes{0, 0, 0, 3}, u16s({3}), Bytes{0x1E, 0x07, 0x00}));
    readInto(*s, cat(formula(0), shared, formula(1), formula(2)));
    ASSERT_TRUE(s->writeNumber(0, 0, 0.5, nullptr));
    EXPECT_FALSE(s->isFormula(0, 0));
    EXPECT_TRUE(s->isFormula(1, 0));

    const auto records = written(*s);
    std::vector<Bytes> tokens;  // the token bytes of each FORMULA, in row order
    std::vector<std::uint16_t> sharedAfterRow;
    std::uint16_t lastFormulaRow = 0xFFFF;
    for (const auto& r : records) {
        if (r.id == 0x0006) {
            lastFormulaRow = getU16(r.data.data());
            // The token bytes start at offset 22, after row, column and format (6), the result
            // (8), 2 bytes of flags, 4 further bytes and the 2-byte token length: 6+8+2+4+2 = 22.
            tokens.emplace_back(r.data.begin() + 22, r.data.end());
        } else if (r.id == 0x04BC) {
            sharedAfterRow.push_back(lastFormulaRow);
        }
    }
    // Both remaining formulas must now point at row 1: the bytes {0x01, 1, 0, 0, 0} hold row 1,
    // column 0.
    const std::vector<Bytes> expected{Bytes{0x01, 1, 0, 0, 0}, Bytes{0x01, 1, 0, 0, 0}};
    EXPECT_EQ(tokens, expected) << "the remaining cells point at the new first cell";
    // The shared formula record must come after row 1's formula, the new first cell of its range,
    // and only once.
    EXPECT_EQ(sharedAfterRow, std::vector<std::uint16_t>{1}) << "the shared formula moves to the new first cell";
}

// The records of a substream as the writer puts them (BOF to EOF), with
// records inserted next to the first record of an id.
struct Insert {
    // Each Insert is placed next to the first record with its id, in the list as it stands after
    // the earlier inserts, so an insert may target an id that an earlier one supplied.
    bool after;  // after that record, or before it
    std::uint16_t id;
    std::vector<Record> records;
};

// Takes the list by value, so the caller's records stay unchanged, which lets the same written
// output serve both the input and the expected list.
std::vector<Record> withInserts(std::vector<Record> records, const std::vector<Insert>& inserts)
{
    for (const Insert& ins : inserts) {
        auto at = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == ins.id; });
        // A missing id is reported as a failure, but the other inserts still go in, so one bad
        // case doesn't hide the checks of the rest.
        if (at == records.end()) {
            ADD_FAILURE() << "no record " << ins.id << " to insert at";
            continue;
        }
        if (ins.after) ++at;
        records.insert(at, ins.records.begin(), ins.records.end());
    }
    return records;
}

// Turns records back into one byte stream by encoding each with `rec`, the inverse of what
// `written` returns.
Bytes streamOf(const std::vector<Record>& records)
{
    Bytes out;
    for (const Record& r : records) {
        const Bytes one = rec(r.id, r.data);
        out.insert(out.end(), one.begin(), one.end());
    }
    return out;
}

// The selection of a sheet's window, then three custom views as Excel
// writes them after it, each with the records of its own selection and
// page settings between its USERSVIEWBEGIN and USERSVIEWEND: the second
// with page breaks of its own (before row 4 and column 3), the third with
// printer settings that go on in a CONTINUE record and a filter's record.
std::vector<Record> selectionAndCustomViews()
{
    // The sheet's own selection, with view number 0, comes before the views.
    std::vector<Record> out = {{0x001D, cat(Bytes{3}, u16s({0, 0, 0, 1, 0, 0}), Bytes{0, 0})}};
    for (std::uint16_t n = 1; n <= 3; ++n) {
        // Each view's text, "View 1" to "View 3", is written as a 16-bit length of 6, a flag byte
        // of 0 and 8-bit characters, and serves as both its header and its footer.
        const Bytes text = {'V', 'i', 'e', 'w', ' ', static_cast<std::uint8_t>('0' + n)};
        const Bytes header = cat(u16s({6}), Bytes{0}, text);
        // The view begin record starts with 16 bytes of n, so each view's block differs from the
        // others in its first record.
        out.push_back({0x01AA, cat(Bytes(16, static_cast<std::uint8_t>(n)), u16s({1, 0, 100, 0, 0x40, 0, 3, 0, 0x3C, 0}),
                                   u16s({0, n, 0, 0}), Bytes(16, 0), u16s({0xFFFF, 0xFFFF}))});
        out.push_back({0x001D, cat(Bytes{3}, u16s({n, 0, 0, 1, n, n}), Bytes{0, 0})});
        if (n == 2) {
            out.push_back({0x001B, u16s({1, 4, 0, 0xFF})});
            out.push_back({0x001A, u16s({1, 3, 0, 0xFFFF})});
        }
        out.push_back({0x0014, header});
        out.push_back({0x0015, header});
        out.push_back({0x0083, u16s({1})});
        out.push_back({0x0084, u16s({1})});
        // A margin of 0.25 times n gives each view distinct page settings, so a view written with
        // another view's settings would fail the byte comparison.
        out.push_back({0x0026, f64le(0.25 * n)});
        if (n == 3) {
            // The third view's printer settings run on into a 0x003C record; the fill bytes only
            // make the records recognisable and are never interpreted.
            out.push_back({0x004D, cat(u16s({0}), Bytes(40, 0x4D))});
            out.push_back({0x003C, Bytes(20, 0x3C)});
        }
        out.push_back({0x00A1, cat(u16s({9, static_cast<std::uint16_t>(70 + 10 * n), 1, 1, 1, 0, 600, 600}),
                                   f64le(0.3), f64le(0.3), u16s({1}))});
        if (n == 3) out.push_back({0x009D, u16s({2})});
        out.push_back({0x01AB, u16s({1})});
    }
    return out;
}

// Each case lays foreign or reordered records into the writer's output, reads that stream into a
// new sheet and expects the output to hold them in the same places.
TEST(SheetRead, KeptRecordsGoBackWhereTheyStood)
{
    // The records the engine keeps without reading them, as other programs
    // place them among the records it writes itself.
    const Record scenMan{0x00AE, u16s({1, 0, 0, 1})};
    const Record scenario{0x00AF, cat(u16s({1, 0}), Bytes{0, 0}, u16s({1, 0, 0}), Bytes(12, 0x5C))};
    const Record sort{0x0090, cat(u16s({0x0010}), Bytes{0, 0, 0, 0, 1, 0, 'A'})};
    const Record filterMode{0x009B, {}};
    const Record dropDownObjIds{0x0874, Bytes(20, 0x74)};
    const Record autoFilterInfo{0x009D, u16s({3})};
    const Record autoFilter{0x009E, cat(u16s({2, 0}), Bytes(20, 0x9E))};
    const Record autoFilter12{0x087E, Bytes(36, 0x7E)};
    const Record continueFrt12{0x0875, Bytes(24, 0x75)};
    const Record headerFooter{0x089C, Bytes(38, 0x9C)};
    const Record afterCells{0x01C2, Bytes(8, 0xC2)};
    const Record plv{0x088B, Bytes(16, 0x8B)};
    const Record sync{0x0097, u16s({0, 0})};
    const Record lpr{0x0098, Bytes(10, 0x98)};
    const Record condFmt{0x01B0, Bytes(12, 0x11)};
    const Record cf{0x01B1, Bytes(6, 0x22)};
    const Record hlink{0x01B8, Bytes(8, 0x33)};
    const Record dval{0x01B2, Bytes(18, 0x44)};
    const Record dv{0x01BE, Bytes(24, 0x55)};
    const Record featHeader{0x0867, Bytes(23, 0x67)};
    const Record unknown{0x0999, Bytes(5, 0x99)};
    // A sheet saved on a Mac: the printer's own settings, then the usual ones.
    const Record macPls{0x004D, cat(u16s({0x1003}), Bytes(6167, 0x3C))};
    const Record pls{0x004D, cat(u16s({0}), Bytes(120, 0x4D))};
    // Custom views after the sheet's selection, each with its own selection
    // and page settings.
    const std::vector<Record> views = selectionAndCustomViews();
    // The sheet's selection and the first view up to its footer, with the view's end record left
    // out, so the view is never closed.
    const std::vector<Record> openView = {views[0], views[1], views[2], views[3], views[4]};
    std::vector<Record> closedView = openView;
    closedView.push_back({0x01AB, u16s({1})});

    struct Case {
        const char* what;
        std::vector<Insert> inserts;
        // Records of the writer's that another writer leaves out.
        std::vector<std::uint16_t> leftOut = {};
        // What the copy holds in place of the records inserted, where it
        // differs from them.
        std::vector<Insert> back = {};
    };
    const std::vector<Case> cases = {
        {"scenario, sort and filter blocks before DIMENSIONS",
         {{false, 0x0200,
           {scenMan, scenario, sort, filterMode, dropDownObjIds, autoFilterInfo, autoFilter, autoFilter12,
            continueFrt12}}}},
        {"scenario and filter records after SETUP, as LibreOffice writes them",
         {{true, 0x00A1, {scenMan, scenario, filterMode, autoFilterInfo, autoFilter}}}},
        {"HEADERFOOTER after SETUP, a record after the cells, PLV after WINDOW2",
         {{true, 0x00A1, {headerFooter}}, {false, 0x023E, {afterCells}}, {true, 0x023E, {plv}}}},
        {"SYNC and LPR after WSBOOL", {{true, 0x0081, {sync, lpr}}}},
        {"formatting, links, validation and unknown records at the end",
         {{false, 0x000A, {condFmt, cf, hlink, dval, dv, featHeader, unknown}}}},
        {"custom views after the selection", {{true, 0x023E, views}}},
        {"a custom view never closed, before PHONETIC, written closed",
         {{true, 0x023E, openView}},
         {},
         {{true, 0x023E, closedView}}},
        {"two PLS records in the page setup block", {{false, 0x00A1, {macPls, pls}}}},
        {"a PLS record away from the page setup block", {{false, 0x0081, {pls}}}},
        {"no DEFCOLWIDTH record", {}, {0x0055}},
        {"no DEFAULTROWHEIGHT record", {}, {0x0225}},
        {"neither DEFCOLWIDTH nor DEFAULTROWHEIGHT", {}, {0x0055, 0x0225}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookHolder book;
        // What the writer puts for a sheet with a cell, a column and a
        // selection, with the records of the case inserted.
        SheetImplT* made = addSheet(*book.book, u"Made");
        made->writeNumber(2, 1, 7.5, nullptr);
        made->setColumn(1, 1, 12, nullptr, false);
        std::vector<Record> original = withInserts(written(*made), c.inserts);
        // `back` replaces the inserts only where the written copy must differ, as in the case of
        // the view that is written closed.
        std::vector<Record> expected = withInserts(written(*made), c.back.empty() ? c.inserts : c.back);
        // Records that another writer omits are erased from both lists, so both still describe the
        // same substream.
        for (const std::uint16_t id : c.leftOut) {
            for (std::vector<Record>* records : {&original, &expected}) {
                const auto at =
                    std::find_if(records->begin(), records->end(), [&](const Record& r) { return r.id == id; });
                ASSERT_NE(at, records->end()) << "the writer puts no record " << id;
                records->erase(at);
            }
        }

        SheetImplT* s = addSheet(*book.book);
        BiffInput in(streamOf(original));
        s->read(in);
        std::vector<Record> back = written(*s);
        EXPECT_EQ(idsOf(back), idsOf(expected));
        // The id comparison above has already failed when the sizes differ; comparing payloads
        // index by index would only pile up further failures.
        if (back.size() != expected.size()) continue;
        for (std::size_t i = 0; i < back.size(); ++i) {
            // INDEX names where DEFCOLWIDTH stands in this stream.
            if (back[i].id == 0x020B) continue;
            EXPECT_EQ(back[i].data, expected[i].data) << "record " << i << " (" << back[i].id << ")";
        }
        // That is the DEFCOLWIDTH record, or the COLINFO record that takes
        // its place when the sheet has none, wherever the records before it
        // leave it.
        const Record* index = find(back, 0x020B);
        ASSERT_NE(index, nullptr);
        ASSERT_GE(index->data.size(), 16u);
        // The 32-bit value at byte 12 of INDEX is an offset from the start of the substream. Each
        // record takes a 4-byte header plus its data, so summing 4 + size over the records finds
        // the one that starts at that offset.
        const std::uint32_t named = getU32(index->data.data() + 12);
        std::size_t at = 0;
        std::uint16_t there = 0;
        for (const Record& r : back) {
            if (at == named) there = r.id;
            at += 4 + r.data.size();
        }
        // When the substream has no DEFCOLWIDTH (0x0055), INDEX must point at the first COLINFO
        // (0x007D) instead.
        EXPECT_EQ(there, find(back, 0x0055) ? 0x0055 : 0x007D) << "INDEX names the record at " << named;
    }
}

TEST(SheetRead, DefaultSizesOfACopyAreThoseOfItsSource)
{
    // A copy of a sheet has the DEFAULTROWHEIGHT and DEFCOLWIDTH records its
    // source has, so that a reader lays out both alike; a sheet the book
    // makes has both.
    struct Case {
        const char* what;
        std::vector<std::uint16_t> leftOut;  // of the source's substream; none: the book makes it
        bool read;
    };
    const std::vector<Case> cases = {
        {"made by the book", {}, false},
        {"read with both", {}, true},
        {"read without DEFAULTROWHEIGHT", {0x0225}, true},
        {"read without DEFCOLWIDTH", {0x0055}, true},
        {"read without either", {0x0225, 0x0055}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookHolder book;
        SheetImplT* source = addSheet(*book.book, u"Source");
        source->writeNumber(0, 0, 1.5, nullptr);
        if (c.read) {
            std::vector<Record> records = written(*source);
            for (const std::uint16_t id : c.leftOut)
                records.erase(std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == id; }));
            source = addSheet(*book.book, u"Read");
            BiffInput in(streamOf(records));
            source->read(in);
        }
        // Passing a source sheet to addSheet makes the new sheet a copy of it.
        auto* copy = static_cast<SheetImplT*>(book->addSheet(u"Copy", source));
        ASSERT_NE(copy, nullptr) << book->errorMessage();
        SheetImplT* made = addSheet(*book.book, u"Made");
        for (const std::uint16_t id : {0x0225, 0x0055}) {
            // An id counts as in the source unless the case left it out; the copy must match the
            // source, while a sheet made by the book always writes both.
            const bool inSource = std::find(c.leftOut.begin(), c.leftOut.end(), id) == c.leftOut.end();
            EXPECT_EQ(writes(*source, id), inSource) << id;
            EXPECT_EQ(writes(*copy, id), inSource) << id;
            EXPECT_TRUE(writes(*made, id)) << id;
        }
    }
}

TEST(SheetRead, KeptRecordsInsideABlockStayBetweenItsNeighbours)
{
    // A record that splits a run of records the sheet writes together goes
    // back before the run, still after what stood before it.
    const Record kept{0x0999, Bytes(3, 0x99)};
    // The kept record is wedged between records that the sheet writes side by side, so its only
    // possible places are before or after that run.
    const Record protect{0x0012, u16s({1})}, objProtect{0x0063, u16s({1})};
    const Record colInfo{0x007D, u16s({5, 5, 3000, 15, 0, 0})};
    struct Case {
        const char* what;
        std::vector<Insert> inserts;
        std::uint16_t before, after;  // the records the kept one stands between
    };
    // Each case gives the two ids the kept record must fall between. For example, between the
    // protection records it has to come after the setup record 0x00A1 and before 0x0055.
    const std::vector<Case> cases = {
        {"between two protection records", {{true, 0x00A1, {protect, kept, objProtect}}}, 0x00A1, 0x0055},
        {"between two COLINFO records", {{true, 0x007D, {kept, colInfo}}}, 0x0055, 0x0200},
        {"between two cells", {{true, 0x027E, {kept}}}, 0x0200, 0x023E},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookHolder book;
        SheetImplT* made = addSheet(*book.book, u"Made");
        made->writeNumber(2, 1, 7.5, nullptr);
        made->writeNumber(3, 1, 8.5, nullptr);
        made->setColumn(1, 1, 12, nullptr, false);
        SheetImplT* s = addSheet(*book.book);
        BiffInput in(streamOf(withInserts(written(*made), c.inserts)));
        s->read(in);
        const auto ids = idsOf(written(*s));
        // Indexes of first occurrences, so the kept record must stand once and in order.
        const auto at = [&](std::uint16_t id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
        EXPECT_LT(at(c.before), at(kept.id));
        EXPECT_LT(at(kept.id), at(c.after));
        EXPECT_EQ(std::count(ids.begin(), ids.end(), kept.id), 1);
    }
}

TEST(SheetRead, CustomViewsStayBeforeTheMergedRanges)
{
    // The views' blocks stand where the format puts them, after the
    // window's records and before the merged ranges, when the sheet gains a
    // merged range or the views stood last; the sheet's own settings are
    // those outside the views (its header, and its page break before row
    // 8 where a view has one before row 4).
    const std::vector<Record> selectionAndViews = selectionAndCustomViews();
    // The views without the sheet's own selection, in the order that they must be written back.
    const std::vector<Record> views(selectionAndViews.begin() + 1, selectionAndViews.end());
    struct Case {
        const char* what;
        std::vector<Insert> inserts;
        std::vector<std::uint16_t> leftOut;
    };
    // The views either follow the window record or stand at the end, in a substream from which
    // PHONETIC (0x00EF) is taken out.
    const std::vector<Case> cases = {
        {"views before PHONETIC", {{true, 0x023E, selectionAndViews}}, {}},
        {"views last, without PHONETIC", {{false, 0x000A, selectionAndViews}}, {0x00EF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookHolder book;
        SheetImplT* made = addSheet(*book.book, u"Made");
        made->writeNumber(2, 1, 7.5, nullptr);
        // The sheet's own header and its page break before row 8 differ from the views' values, so
        // reading a view's values into the sheet would show up in the checks below.
        ASSERT_TRUE(made->setHeader(u"&CSheet", 0.4));
        ASSERT_TRUE(made->setHorizontalPageBreak(8, true));
        std::vector<Record> original = withInserts(written(*made), c.inserts);
        for (const std::uint16_t id : c.leftOut)
            original.erase(std::find_if(original.begin(), original.end(), [&](const Record& r) { return r.id == id; }));
        SheetImplT* s = addSheet(*book.book);
        BiffInput in(streamOf(original));
        s->read(in);
        EXPECT_EQ(std::u16string(s->header()), u"&CSheet");
        ASSERT_EQ(s->horizontalPageBreakCount(), 1);
        EXPECT_EQ(s->horizontalPageBreak(0), 8);
        // Adding a merged range makes the sheet write a MERGEDCELLS record (0x00E5), which the
        // views must stay before.
        ASSERT_TRUE(s->setMerge(2, 3, 1, 2));
        const std::vector<Record> back = written(*s);
        std::vector<Record> block;
        // Collects views.size() records, starting at the first view begin record.
        for (const Record& r : back) {
            if (r.id == 0x01AA || !block.empty()) block.push_back(r);
            if (block.size() == views.size()) break;
        }
        ASSERT_EQ(block.size(), views.size());
        for (std::size_t i = 0; i < views.size(); ++i) {
            EXPECT_EQ(block[i].id, views[i].id) << "record " << i << " of the views";
            EXPECT_EQ(block[i].data, views[i].data) << "record " << i << " of the views";
        }
        // The sheet's one selection, then the views, the merged range and
        // PHONETIC.
        const auto ids = idsOf(back);
        const auto at = [&](std::uint16_t id) { return std::find(ids.begin(), ids.end(), id) - ids.begin(); };
        // Position one past the last 0x01AB: a reverse iterator to index k gives rend minus it as
        // k + 1.
        const auto lastEnd = ids.rend() - std::find(ids.rbegin(), ids.rend(), 0x01AB);
        // Exactly one selection record before the first view, the sheet's own; the views'
        // selections must stay inside their blocks.
        EXPECT_EQ(std::count(ids.begin(), ids.begin() + at(0x01AA), 0x001D), 1);
        EXPECT_LT(at(0x023E), at(0x01AA));
        EXPECT_LE(lastEnd, at(0x00E5));
        EXPECT_LT(at(0x00E5), at(0x00EF));
    }
}

// A record of a substream moved out of its place to just after the first
// custom view's selection, inside its block.
void moveIntoTheFirstView(std::vector<Record>& records, std::uint16_t id)
{
    const auto from = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == id; });
    ASSERT_NE(from, records.end()) << "no record " << id << " to move";
    const Record moved = *from;
    records.erase(from);
    const auto begin = std::find_if(records.begin(), records.end(), [](const Record& r) { return r.id == 0x01AA; });
    ASSERT_NE(begin, records.end());
    // begin + 2 is past the view's begin record and its selection, so the moved record falls
    // inside the block.
    records.insert(begin + 2, moved);
}

// The USERSVIEWEND of the first view (or of the last) taken out.
void dropViewEnd(std::vector<Record>& records, bool last)
{
    auto end = std::find_if(records.begin(), records.end(), [](const Record& r) { return r.id == 0x01AB; });
    if (last)
        end = std::find_if(records.rbegin(), records.rend(), [](const Record& r) { return r.id == 0x01AB; }).base() - 1;
    records.erase(end);
}

TEST(SheetRead, ACustomViewsBlockHoldsOnlyTheViewsOwnRecords)
{
    // A record the sheet reads for itself that stands inside a view's block
    // (a cell, a row, a column, the used range) is the sheet's: it is read
    // where it stands and written in its own place, and the block goes on to
    // its USERSVIEWEND and is written whole without it. A block left open
    // (its USERSVIEWEND missing, or another view begun first) holds the
    // view's own records and is written closed, before the records of the
    // sheet after it. Each copy, unchanged and after a cell is written, is
    // record for record the copy of the sound sheet, whose views stand
    // whole before its merged range.
    const std::vector<Record> selectionAndViews = selectionAndCustomViews();
    const std::vector<Record> views(selectionAndViews.begin() + 1, selectionAndViews.end());
    const Record condFmt{0x01B0, Bytes(12, 0x11)}, cf{0x01B1, Bytes(6, 0x22)};
    struct Case {
        const char* what;
        // Where the selection and the views stand in the sound sheet, and the
        // sheet's records after them.
        bool last;
        std::vector<Record> after;
        // Captureless lambdas convert to this function pointer type, which keeps the case list as
        // plain data.
        void (*damage)(std::vector<Record>&);
    };
    const std::vector<Case> cases = {
        {"an RK cell inside the first view", false, {}, [](auto& r) { moveIntoTheFirstView(r, 0x027E); }},
        {"a NUMBER cell inside the first view", false, {}, [](auto& r) { moveIntoTheFirstView(r, 0x0203); }},
        {"a ROW inside the first view", false, {}, [](auto& r) { moveIntoTheFirstView(r, 0x0208); }},
        {"a COLINFO inside the first view", false, {}, [](auto& r) { moveIntoTheFirstView(r, 0x007D); }},
        {"DIMENSIONS inside the first view", false, {}, [](auto& r) { moveIntoTheFirstView(r, 0x0200); }},
        {"a formula cell inside the first view", false, {}, [](auto& r) { moveIntoTheFirstView(r, 0x0006); }},
        {"the last view left open before the merged range", false, {}, [](auto& r) { dropViewEnd(r, true); }},
        {"a second view begun before the first ends", false, {}, [](auto& r) { dropViewEnd(r, false); }},
        {"the last view left open before conditional formats", false, {condFmt, cf},
         [](auto& r) { dropViewEnd(r, true); }},
        {"the last view left open at the end of the substream", true, {}, [](auto& r) { dropViewEnd(r, true); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookHolder book;
        SheetImplT* made = addSheet(*book.book, u"Made");
        made->writeNumber(2, 1, 7.5, nullptr);
        made->writeNumber(3, 1, 8.5, nullptr);
        made->writeNumber(3, 2, 1.0 / 3, nullptr);
        ASSERT_TRUE(made->writeFormula(4, 1, u"B3+B4", nullptr));
        ASSERT_TRUE(made->setRow(3, 30, nullptr, false));
        ASSERT_TRUE(made->setColumn(1, 1, 12, nullptr, false));
        ASSERT_TRUE(made->setMerge(6, 7, 1, 2));
        std::vector<Record> inserted = selectionAndViews;
        inserted.insert(inserted.end(), c.after.begin(), c.after.end());
        // When the views stand last, they go in before the closing record (after = false);
        // otherwise they go in after the window record.
        const std::uint16_t at = c.last ? 0x000A : 0x023E;
        std::vector<Record> sound = withInserts(written(*made), {{!c.last, at, inserted}});
        // Views last, after the merged range, in a substream without PHONETIC.
        if (c.last)
            sound.erase(std::find_if(sound.begin(), sound.end(), [](const Record& r) { return r.id == 0x00EF; }));
        std::vector<Record> damaged = sound;
        c.damage(damaged);
        // Each damage must change the id sequence; otherwise the case would compare the sound
        // stream with itself.
        ASSERT_NE(idsOf(damaged), idsOf(sound));

        SheetImplT* fromSound = addSheet(*book.book, u"Sound");
        SheetImplT* fromDamaged = addSheet(*book.book, u"Damaged");
        BiffInput soundIn(streamOf(sound)), damagedIn(streamOf(damaged));
        fromSound->read(soundIn);
        fromDamaged->read(damagedIn);
        // Records moved into a view's block are still read as the sheet's: the number in (3,1) and
        // the height of row 3 are kept.
        EXPECT_EQ(fromDamaged->readNumber(3, 1, nullptr), 8.5);
        EXPECT_EQ(fromDamaged->rowHeight(3), 30);
        // Both passes compare the two copies; the second first writes the same cell to both, so
        // that rewritten output is checked too.
        for (const char* edit : {"unchanged", "with a cell written"}) {
            SCOPED_TRACE(edit);
            if (edit[0] == 'w') {
                ASSERT_TRUE(fromSound->writeNumber(9, 0, 42, nullptr));
                ASSERT_TRUE(fromDamaged->writeNumber(9, 0, 42, nullptr));
            }
            const std::vector<Record> want = written(*fromSound), got = written(*fromDamaged);
            EXPECT_EQ(idsOf(got), idsOf(want));
            for (std::size_t i = 0; i < std::min(got.size(), want.size()); ++i)
                EXPECT_EQ(got[i].data, want[i].data) << "record " << i << " (" << got[i].id << ")";
            // The sound copy's views, whole, before its merged range.
            const auto ids = idsOf(want);
            const auto indexOf = [&](std::uint16_t id) {
                return static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
            };
            // The sound copy's views must be whole, byte for byte, and stand before the merged
            // range, so the damaged copy has to match that layout as well.
            const std::size_t begin = indexOf(0x01AA);
            ASSERT_LE(begin + views.size(), want.size());
            for (std::size_t i = 0; i < views.size(); ++i)
                EXPECT_EQ(want[begin + i].data, views[i].data) << "record " << i << " of the views";
            EXPECT_LE(begin + views.size(), indexOf(0x00E5));
        }
    }
}

TEST(SheetRead, ChartSheetsAndEmbeddedChartsPassThrough)
{
    BookHolder book;
    SheetImplT* chart = addSheet(*book.book, u"Chart");
    // A chart BOF; its second 16-bit field differs from a worksheet BOF's, and that is what makes
    // the sheet pass the substream through.
    const Bytes chartBof = rec(0x0809, cat(u16s({0x0600, 0x0020, 0x18D3, 0x07CD}), u32le(1), u32le(6)));
    // The NUMBER record inside the chart is not read as a cell, which is why (0,0) stays empty
    // below.
    const Bytes body = cat(rec(0x1001, u16s({1})), rec(0x0203, cat(u16s({0, 0, 15}), f64le(1))), rec(0x1033, {}));
    BiffInput in(cat(chartBof, body, kEof));
    chart->read(in);
    BiffOutput out;
    chart->write(out);
    EXPECT_EQ(out.bytes(), cat(chartBof, body, kEof)) << "a chart sheet is written back record for record";
    EXPECT_EQ(chart->cellType(0, 0), CELLTYPE_EMPTY);

    SheetImplT* s = addSheet(*book.book);
    // A drawing of two shapes in two MSODRAWING records: a chart after the
    // first one's OBJ, a text after the second.
    auto oa = [](unsigned verInst, unsigned type, const Bytes& content) {
        return cat(u16s({static_cast<std::uint16_t>(verInst), static_cast<std::uint16_t>(type)}),
                   u32le(static_cast<std::uint32_t>(content.size())), content);
    };
    const Bytes patriarch = oa(0xF, 0xF004, cat(oa(1, 0xF009, Bytes(16, 0)), oa(2, 0xF00A, cat(u32le(0x400), u32le(5)))));
    const Bytes shape1 = oa(0xF, 0xF004, cat(oa(0x52, 0xF00A, cat(u32le(0x401), u32le(0xA00))), oa(0, 0xF011, {})));
    const Bytes shape2 = oa(0xF, 0xF004, cat(oa(0xCA2, 0xF00A, cat(u32le(0x402), u32le(0xA00))), oa(0, 0xF011, {}),
                                            oa(0, 0xF00D, {})));
    const Bytes dg = oa(0xF, 0xF002, cat(oa(0x10, 0xF008, cat(u32le(3), u32le(0x402))),
                                         oa(0xF, 0xF003, cat(patriarch, shape1, shape2))));
    // The first MSODRAWING record holds the drawing without its second shape, while the container
    // lengths still count that shape, so the drawing continues in the second MSODRAWING record.
    const Bytes block1(dg.begin(), dg.end() - static_cast<std::ptrdiff_t>(shape2.size()));
    const Bytes obj = rec(0x005D, cat(u16s({0x15, 0x12, 5, 1, 0x6011}), Bytes(12, 0), Bytes(4, 0)));
    // Between the two drawing records stand the first shape's OBJ and a whole embedded chart
    // substream, BOF to EOF. A text object and its two continue records follow the second record.
    const Bytes drawing = cat(rec(0x00EC, block1), obj, chartBof, rec(0x1001, u16s({1})), kEof, rec(0x00EC, shape2),
                              rec(0x01B6, cat(u16s({0x212, 0, 0, 0, 0, 2, 16, 0}), u16s({0}))),
                              rec(0x003C, Bytes{0, 'h', 'i'}), rec(0x003C, cat(u16s({0, 5}), u32le(0), u16s({2, 0}), u32le(0))));
    // A cell after the drawing shows that reading continues past the embedded chart's EOF within
    // the same sheet.
    readInto(*s, cat(drawing, rec(0x0203, cat(u16s({0, 0, 15}), f64le(1)))));
    EXPECT_EQ(s->cellType(0, 0), CELLTYPE_NUMBER);
    BiffOutput written2;
    s->write(written2);
    const auto& bytes = written2.bytes();
    // The drawing's bytes must appear as one unbroken run in the output.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), drawing.begin(), drawing.end()), bytes.end())
        << "the drawing with its embedded chart is written back unchanged";
}

// Gnumeric writes a chart sheet as a chart BOF, a second chart BOF, the
// chart's records and one EOF: the sheet reads and comes back as it was. A
// BOF anywhere else in a sheet's substream is refused.
TEST(SheetRead, ChartSheetWithTheSecondBofOfGnumeric)
{
    const Bytes chartBof = rec(0x0809, cat(u16s({0x0600, 0x0020, 0x18D3, 0x07CD}), u32le(1), u32le(6)));
    const Bytes biff5ChartBof = rec(0x0809, u16s({0x0500, 0x0020, 0x0DBB, 0x07CC}));
    const Bytes body = cat(rec(0x0014, {}), rec(0x1001, u16s({1})), rec(0x1002, Bytes(16, 0)), rec(0x1033, {}),
                           rec(0x1034, {}));
    // The second BOF may be a full chart BOF or the shorter form with four fields; both are
    // accepted.
    for (const Bytes& inner : {chartBof, biff5ChartBof}) {
        BookHolder book;
        SheetImplT* chart = addSheet(*book.book, u"Chart");
        const Bytes substream = cat(chartBof, inner, body, kEof);
        // Another substream follows, so the position check proves that reading stops at the
        // chart's EOF and doesn't consume the next sheet.
        BiffInput in(cat(substream, kWorksheetBof, kEof));
        chart->read(in);
        EXPECT_EQ(in.position(), substream.size()) << "the chart sheet ends at its one EOF";
        BiffOutput out;
        chart->write(out);
        EXPECT_EQ(out.bytes(), substream) << "the chart sheet is written back record for record";
        EXPECT_EQ(chart->cellType(0, 0), CELLTYPE_EMPTY);
    }

    // A BOF whose body is a single 16-bit field can't say its type, so it is refused as a second
    // BOF.
    const Bytes shortBof = rec(0x0809, u16s({0x0600}));
    struct Case {
        const char* what;
        Bytes substream;
        std::size_t refused;  // the offset of the BOF refused
    };
    // Each offset is the start of the refused BOF within the substream. For example, the third
    // chart BOF begins after two chart BOFs, at 2 * chartBof.size().
    const Case cases[] = {
        {"a worksheet BOF after the chart's", cat(chartBof, kWorksheetBof, body, kEof), chartBof.size()},
        {"a chart BOF after a worksheet's", cat(kWorksheetBof, chartBof, body, kEof), kWorksheetBof.size()},
        {"a chart BOF after the chart's records", cat(chartBof, body, chartBof, kEof), chartBof.size() + body.size()},
        {"a third chart BOF", cat(chartBof, chartBof, chartBof, body, kEof), 2 * chartBof.size()},
        {"a second BOF too short to say its type", cat(chartBof, shortBof, body, kEof), chartBof.size()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookHolder book;
        SheetImplT* s = addSheet(*book.book);
        BiffInput in(c.substream);
        try {
            s->read(in);
            ADD_FAILURE() << "no error";
        } catch (const xlerror& e) {
            char place[64];
            // The offset is printed in upper-case hex, and "Sheet1" is the name that addSheet
            // gives without an argument.
            std::snprintf(place, sizeof place, "(record Bof at offset 0x%zX of sheet \"Sheet1\")", c.refused);
            EXPECT_EQ(std::string(e.what()), "read error: unexpected BOF record " + std::string(place));
        }
    }
}

TEST(SheetRead, MalformedSubstreamsAreRefused)
{
    struct Case {
        const char* what;
        Bytes body;
        const char* message;
    };
    // Column letters in the messages: IV is column 255, the last valid one, so IW is 256 and IU is
    // 254. A MULRK or MULBLANK is named by its first cell, since its last column stands at the end
    // of the record.
    const Case cases[] = {
        {"second BOF", kWorksheetBof,
         "read error: unexpected BOF record (record Bof at offset 0x14 of sheet \"Sheet1\")"},
        {"cell past the last column", rec(0x0203, cat(u16s({0, 256, 15}), f64le(1))),
         "col must be in range 0-255 (record Number at cell IW1 of sheet \"Sheet1\")"},
        {"MULRK past the last column",
         rec(0x00BD, cat(u16s({0, 255}), u16s({15}), u32le(6), u16s({15}), u32le(6), u16s({256}))),
         "col must be in range 0-255 (record MulRk at cell IV1 of sheet \"Sheet1\")"},
        {"MULBLANK past the last column", rec(0x00BE, u16s({0, 254, 15, 15, 15, 256})),
         "col must be in range 0-255 (record MulBlank at cell IU1 of sheet \"Sheet1\")"},
        // A column past the last one a name can say (XFD): the cell is
        // named by its row and column.
        {"RK past the last column a name can say", rec(0x027E, cat(u16s({4, 16384, 15}), u32le(10))),
         "col must be in range 0-255 (record RK at row 4, column 16384 of sheet \"Sheet1\")"},
        {"MULBLANK past the last column a name can say", rec(0x00BE, u16s({0, 40000, 15, 15, 40001})),
         "col must be in range 0-255 (record MulBlank at row 0, column 40000 of sheet \"Sheet1\")"},
        {"FORMULA past the last column a name can say",
         rec(0x0006, cat(u16s({7, 65535, 15}), f64le(1), u16s({0}), u32le(0), u16s({3}), Bytes{0x1E, 1, 0})),
         "col must be in range 0-255 (record Formula at row 7, column 65535 of sheet \"Sheet1\")"},
        {"short NUMBER", rec(0x0203, u16s({0, 0, 15})),
         "Number size is incorrect (record Number at cell A1 of sheet \"Sheet1\")"},
        {"short LABELSST", rec(0x00FD, u16s({0, 0, 15})),
         "LabelSst size is incorrect (record LabelSst at cell A1 of sheet \"Sheet1\")"},
        // The same inside a run of cells, which is read straight from the
        // stream's bytes up to the first record that is not a plain cell.
        {"cell past the last column in a run",
         cat(rec(0x027E, cat(u16s({0, 0, 15}), u32le(10))), rec(0x0201, u16s({0, 1, 15})),
             rec(0x0203, cat(u16s({0, 256, 15}), f64le(1)))),
         "col must be in range 0-255 (record Number at cell IW1 of sheet \"Sheet1\")"},
        {"cell past the last column a name can say in a run",
         cat(rec(0x027E, cat(u16s({0, 0, 15}), u32le(10))), rec(0x0203, cat(u16s({2, 16384, 15}), f64le(1)))),
         "col must be in range 0-255 (record Number at row 2, column 16384 of sheet \"Sheet1\")"},
        {"short RK in a run", cat(rec(0x027E, cat(u16s({0, 0, 15}), u32le(10))), rec(0x027E, u16s({0, 1, 15, 0}))),
         "RK size is incorrect (record RK at cell B1 of sheet \"Sheet1\")"},
        {"short LABELSST in a run", cat(rec(0x0203, cat(u16s({1, 0, 15}), f64le(1))), rec(0x00FD, u16s({1, 1, 15}))),
         "LabelSst size is incorrect (record LabelSst at cell B2 of sheet \"Sheet1\")"},
        // (A BOOLERR longer than its fields is read, its bytes past them
        // dropped, as LibreOffice writes one of 9 bytes.)
        {"short BOOLERR in a run", cat(rec(0x0201, u16s({2, 0, 15})), rec(0x0205, cat(u16s({2, 1, 15}), Bytes{1}))),
         "BoolErr size is incorrect (record BoolErr at cell B3 of sheet \"Sheet1\")"},
        {"a cell running past the end of the stream in a run",
         cat(rec(0x027E, cat(u16s({0, 0, 15}), u32le(10))), Bytes{0x7E, 0x02, 0x0A, 0x00, 0, 0, 1, 0}),
         "read error: record 0x027E runs past the end of the stream (at offset 0x22 of sheet \"Sheet1\")"},
    };
    // Every malformed body must throw, and the message must match exactly, including the record
    // name and the cell or offset.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookHolder book;
        SheetImplT* s = addSheet(*book.book);
        try {
            readInto(*s, c.body);
            ADD_FAILURE() << "no error";
        } catch (const xlerror& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(SheetRead, RecordOfIdZeroIsKept)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    // A record with id zero is unknown to the sheet and is kept raw, while the NUMBER after it is
    // read as a cell, so exactly one raw record remains.
    readInto(*s, cat(rec(0x0000, u16s({0, 1, 0, 1})), rec(0x0203, cat(u16s({0, 0, 15}), f64le(1)))));
    ASSERT_EQ(s->rawRecords().size(), 1u);
    const auto records = written(*s);
    const Record* old = find(records, 0x0000);
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(old->data, u16s({0, 1, 0, 1}));
}

TEST(SheetRead, StreamEndingBeforeEofIsRefused)
{
    // A cut stream would otherwise load as a shorter sheet.
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    // A BOF and a cell but no EOF: the read must throw rather than return a sheet holding a single
    // cell.
    BiffInput in(cat(kWorksheetBof, rec(0x0203, cat(u16s({3, 3, 15}), f64le(9)))));
    try {
        s->read(in);
        ADD_FAILURE() << "a sheet without its EOF record was read";
    } catch (const xlerror& e) {
        EXPECT_STREQ(e.what(), "read error: the workbook stream ends inside sheet \"Sheet1\" (no EOF record)");
    }
}

// ---- writing substreams ----------------------------------------------------------

TEST(SheetWrite, UsedRangeCountsMergedRanges)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    // One merged range with rows 1 to 2 and columns 1 to 2. The used range is rows 1 to 3 and
    // columns 1 to 3, both with exclusive ends.
    readInto(*s, rec(0x00E5, u16s({1, 1, 2, 1, 2})));  // B2:C3
    const auto records = written(*s);
    const Record* dims = find(records, 0x0200);
    ASSERT_NE(dims, nullptr);
    EXPECT_EQ(dims->data, cat(u32le(1), u32le(3), u16s({1, 3, 0})));

    // A range from a file that runs past the last column counts up to it.
    SheetImplT* wide = addSheet(*book.book, u"Wide");
    // Columns 250 to 65535 are clamped, so lastColumn stops at 256, one past the last valid
    // column.
    readInto(*wide, rec(0x00E5, u16s({1, 0, 0, 250, 65535})));
    EXPECT_EQ(wide->firstColumn(), 250);
    EXPECT_EQ(wide->lastColumn(), 256);
}

TEST(SheetWrite, ColumnsOfEqualSettingsShareOneRecord)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    // Columns 2-4 and 7 have equal settings, but column 5 lies between them with another width, so
    // three records come back unchanged.
    readInto(*s, cat(rec(0x007D, u16s({2, 4, 3000, 15, 0, 0})), rec(0x007D, u16s({5, 5, 4000, 15, 0, 0})),
                     rec(0x007D, u16s({7, 7, 3000, 15, 0, 0}))));
    std::vector<Bytes> colinfos;
    for (const auto& r : written(*s))
        if (r.id == 0x007D) colinfos.push_back(r.data);
    const std::vector<Bytes> expected{u16s({2, 4, 3000, 15, 0, 0}), u16s({5, 5, 4000, 15, 0, 0}),
                                      u16s({7, 7, 3000, 15, 0, 0})};
    EXPECT_EQ(colinfos, expected) << "a gap between equal columns starts a new record";
}

TEST(SheetWrite, ZoomIsWrittenOnlyWhenNotOneHundred)
{
    struct Case {
        int set;
        int read;
        bool written;
    };
    // Zoom is clamped to 10 to 400, so 5 becomes 10 and 1000 becomes 400, and the scale record is
    // left out at exactly 100.
    const Case cases[] = {{100, 100, false}, {75, 75, true}, {5, 10, true}, {1000, 400, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        BookHolder book;
        SheetImplT* s = addSheet(*book.book);
        s->setZoom(c.set);
        EXPECT_EQ(s->zoom(), c.read);
        const auto records = written(*s);
        const Record* scl = find(records, 0x00A0);
        EXPECT_EQ(scl != nullptr, c.written);
        if (scl) {
            EXPECT_EQ(scl->data, u16s({static_cast<std::uint16_t>(c.read), 100}));
        }
    }
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    // A scale record read as 3/4 gives a zoom of 75, the ratio times 100.
    readInto(*s, rec(0x00A0, u16s({3, 4})));
    EXPECT_EQ(s->zoom(), 75);
}

// ---- properties ------------------------------------------------------------------

TEST(SheetProperties, NamesAreCutCheckedAndUnique)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    addSheet(*book.book, u"Other");
    addSheet(*book.book, u"Σίσυφος");
    addSheet(*book.book, u"Straße");
    struct Case {
        std::u16string name;
        std::u16string stored;
        const char* message;
    };
    const std::u16string thirtyOne(31, u'a');
    // The cases run in order on one sheet, and each failed rename keeps the name from before it.
    // 30 'c's plus an emoji (a surrogate pair) make 32 units; cutting to 31 would split the pair,
    // so the whole emoji goes and 30 units remain.
    const Case cases[] = {
        {thirtyOne, thirtyOne, "ok"},
        {std::u16string(40, u'b'), std::u16string(31, u'b'), "warning: sheet's name is cut to 31 characters"},
        {std::u16string(30, u'c') + u"\U0001F600", std::u16string(30, u'c'),
         "warning: sheet's name is cut to 31 characters"},
        {u"OTHER", std::u16string(30, u'c'), "book already contains such sheet name"},
        // Names compare through simple case folding (the final sigma too).
        {u"ΣΊΣΥΦΟΣ", std::u16string(30, u'c'), "book already contains such sheet name"},
        {u"", std::u16string(30, u'c'), "sheet name can't be empty"},
        // A character that folds only to several stays itself: "STRASSE"
        // is another name than "Straße", "STRAßE" the same.
        {u"STRASSE", u"STRASSE", "ok"},
        {u"STRAßE", u"STRASSE", "book already contains such sheet name"},
    };
    for (const Case& c : cases) {
        s->setName(c.name.c_str());
        EXPECT_EQ(std::u16string(s->name()), c.stored);
        EXPECT_STREQ(book->errorMessage(), c.message);
    }
}

// The book must keep at least one visible sheet, so hiding its only sheet fails.
TEST(SheetProperties, AtLeastOneSheetStaysVisible)
{
    BookHolder book;
    SheetImplT* a = addSheet(*book.book, u"A");
    EXPECT_FALSE(a->setHidden(1));
    EXPECT_STREQ(book->errorMessage(), "a workbook must contain at least one visible worksheet");
    SheetImplT* b = addSheet(*book.book, u"B");
    EXPECT_TRUE(a->setHidden(2));
    EXPECT_EQ(a->hidden(), 2);
    // With a hidden, b is the only visible sheet and can't be hidden; 3 is not a valid state.
    EXPECT_FALSE(b->setHidden(1));
    EXPECT_FALSE(b->setHidden(3));
    EXPECT_STREQ(book->errorMessage(), "sheet state must be 0, 1 or 2");
    EXPECT_TRUE(a->setHidden(0));
    EXPECT_TRUE(b->setHidden(1));
    EXPECT_EQ(b->hidden(), 1);
}

TEST(SheetProperties, PrintSettings)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    s->setPrintFit(1, 2);
    int w = 0, h = 0;
    EXPECT_TRUE(s->getPrintFit(&w, &h));
    EXPECT_EQ(w, 1);
    EXPECT_EQ(h, 2);
    s->setPrintZoom(80);
    // Setting a print zoom turns off fit-to-pages, so getPrintFit returns false even with null
    // out-parameters.
    EXPECT_FALSE(s->getPrintFit(nullptr, nullptr));
    EXPECT_EQ(s->printZoom(), 80);
    s->setPaper(9);
    EXPECT_EQ(s->paper(), 9);
    s->setLandscape(true);
    EXPECT_TRUE(s->landscape());
    // 0.75 is also the default left margin, yet setting it explicitly makes the sheet write the
    // margin record.
    s->setMarginLeft(0.75);
    EXPECT_TRUE(writes(*s, 0x0026)) << "a margin once set is written";
    EXPECT_TRUE(s->setHeader(u"&CTitle", 0.3));
    EXPECT_EQ(std::u16string(s->header()), u"&CTitle");
    EXPECT_DOUBLE_EQ(s->headerMargin(), 0.3);
    // A footer of 256 characters is refused as too long.
    EXPECT_FALSE(s->setFooter(std::u16string(256, u'f').c_str(), 0.3));
    EXPECT_STREQ(book->errorMessage(), "string is too long");
    s->setProtected(false);
    EXPECT_FALSE(writes(*s, 0x0012)) << "unprotecting an unprotected sheet adds no PROTECT";
    s->setProtected(true);
    EXPECT_TRUE(s->isProtected());
    EXPECT_TRUE(writes(*s, 0x0012));
}

TEST(SheetProperties, CellReferenceText)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    // Zero-based (6,1) is column B, row 7; false for both relative flags gives the $ signs.
    EXPECT_EQ(std::u16string(s->rowColToCellReference(6, 1, false, false)), u"$B$7");
    EXPECT_EQ(std::u16string(s->rowColToCellReference(0, 26, true, true)), u"AA1");
    EXPECT_STREQ(book->errorMessage(), "ok");
    int row = -5, col = -5;
    bool rowRel = false, colRel = false;
    // "ab$12": AB is zero-based column 27 and row 12 is index 11. The $ before the row makes it
    // absolute, while the column stays relative.
    s->cellReferenceToRowCol(u"ab$12", &row, &col, &rowRel, &colRel);
    EXPECT_EQ(row, 11);
    EXPECT_EQ(col, 27);
    EXPECT_FALSE(rowRel);
    EXPECT_TRUE(colRel);
}

}  // namespace
}  // namespace celvo
