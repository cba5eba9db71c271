// Formula cells through the sheet: text written, compiled and read back in
// both reference modes; refused texts leave the cell as it was; shared,
// array and table formulas stay consistent when one of their cells gets a
// formula of its own; the rectangles a PtgMemArea caches after the tokens,
// cut short or missing, read and save as LibreOffice reads them.

#include "test_support.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/text.h"
#include "xls/book.h"
#include "xls/compound_document.h"
#include "xls/formula/ptg.h"
#include "book_test_util.h"
#include "xls/sheet.h"
#include "xls_test_util.h"

namespace celvo {
namespace {

using test::Bytes;
using test::BookHolder;
using test::cat;
using test::rec;
using test::word;

// A FORMULA record with the cached number 0 and the given tokens.
Bytes formulaRecord(std::uint16_t row, std::uint16_t col, const Bytes& tokens)
{
    return rec(0x0006, cat({word(row), word(col), word(15), Bytes(8, 0), word(0), Bytes(4, 0),
                            word(static_cast<std::uint16_t>(tokens.size())), tokens}));
}

Bytes groupRef(std::uint8_t id, std::uint16_t row, std::uint16_t col) { return cat({{id}, word(row), word(col)}); }

// A worksheet substream of these records, read into the sheet.
void readInto(SheetImplT& sheet, const Bytes& body)
{
    const Bytes bof = rec(0x0809, cat({word(0x0600), word(0x0010), word(0x18D3), word(0x07CD), Bytes{1, 0, 0, 0},
                                       Bytes{6, 0, 0, 0}}));
    BiffInput in(cat({bof, body, rec(0x000A, {})}));
    sheet.read(in);
}

struct Book {
    BookHolder holder;
    SheetImplT* sheet = nullptr;
    explicit Book(std::initializer_list<const char16_t*> names = {u"Sheet1", u"Sheet2", u"My Sheet", u"Year's"})
    {
        for (const char16_t* name : names) {
            auto* s = static_cast<SheetImplT*>(holder->addSheet(name, nullptr));
            if (!sheet) sheet = s;
        }
    }
    BookImplT& book() { return *holder.book; }
    std::u16string read(int row, int col)
    {
        const char16_t* text = sheet->readFormula(row, col, nullptr);
        return text ? std::u16string(text) : u"<" + std::u16string(book().errorMessage(), book().errorMessage() + std::strlen(book().errorMessage())) + u">";
    }
    // Saved and loaded again: the first sheet of the new book.
    SheetImplT* reloaded(BookHolder& again)
    {
        const char* data = nullptr;
        unsigned size = 0;
        EXPECT_TRUE(holder->saveToMemory(&data, &size)) << holder->errorMessage();
        EXPECT_TRUE(again->loadFromMemory(data, size)) << again->errorMessage();
        return static_cast<SheetImplT*>(again->sheet(0));
    }
};

std::vector<Bytes> formulaTokensOf(const std::vector<std::uint8_t>& stream)
{
    std::vector<Bytes> out;
    std::size_t pos = 0;
    while (pos + 4 <= stream.size()) {
        const std::uint16_t id = getU16(&stream[pos]);
        const std::uint16_t len = getU16(&stream[pos + 2]);
        if (id == 0x0006 && len >= 22) out.emplace_back(stream.begin() + pos + 26, stream.begin() + pos + 4 + len);
        pos += 4 + len;
    }
    return out;
}

bool streamHas(SheetImplT& sheet, std::uint16_t wanted)
{
    BiffOutput out;
    sheet.write(out);
    const auto& stream = out.bytes();
    for (std::size_t pos = 0; pos + 4 <= stream.size(); pos += 4 + getU16(&stream[pos + 2]))
        if (getU16(&stream[pos]) == wanted) return true;
    return false;
}

TEST(SheetFormula, TextReadsBackAndSurvivesSaving)
{
    struct Case {
        const char16_t* written;
        const char16_t* read;
    };
    const Case cases[] = {
        {u"1+2*3", u"1+2*3"},
        {u"=A1+B2", u"A1+B2"},
        {u"sum(a1:b2;$C$3;4)", u"SUM(A1:B2;$C$3;4)"},
        {u"A1&B1=\"xy\"", u"A1&B1=\"xy\""},
        {u"IF(A1>0;\"say \"\"hi\"\"\";\"no\")", u"IF(A1>0;\"say \"\"hi\"\"\";\"no\")"},
        {u"Sheet2!A1+'My Sheet'!B2*'Year''s'!C3", u"Sheet2!A1+'My Sheet'!B2*'Year''s'!C3"},
        {u"SUM(Sheet1:Sheet2!A1)", u"SUM(Sheet1:Sheet2!A1)"},
        {u"rate*2", u"Rate*2"},
        {u"-2^2", u"-2^2"},
        {u"0.1+1E+20", u"0.1+1e+20"},
        {u"ROUND(PI();2)", u"ROUND(PI();2)"},
        {u"TODAY()", u"TODAY()"},
    };
    Book b;
    Lbl rate;
    rate.text.assign(u"Rate", b.book().pool());
    rate.formula = {0x1E, 0x05, 0x00};
    b.book().names().push_back(rate);

    int row = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.written, c.written + std::char_traits<char16_t>::length(c.written)).c_str());
        ASSERT_TRUE(b.sheet->writeFormula(row, 1, c.written, nullptr)) << b.book().errorMessage();
        EXPECT_STREQ(b.book().errorMessage(), "ok");
        EXPECT_TRUE(b.sheet->isFormula(row, 1));
        EXPECT_EQ(b.read(row, 1), c.read);
        ++row;
    }
    BookHolder again;
    SheetImplT* loaded = b.reloaded(again);
    ASSERT_NE(loaded, nullptr);
    row = 0;
    for (const Case& c : cases) {
        const char16_t* text = loaded->readFormula(row++, 1, nullptr);
        ASSERT_NE(text, nullptr) << again->errorMessage();
        EXPECT_EQ(std::u16string(text), c.read);
    }
}

// What the cell held before a refused text is still there, and the message
// is the compiler's.
// A text of 8-bit characters with its 16-bit count and option byte, as
// SUPBOOK records hold file and sheet names.
Bytes linkText(const std::string& text)
{
    Bytes out = cat({word(static_cast<std::uint16_t>(text.size())), Bytes{0}});
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// An EXTERNNAME record of a name with an 8-bit count.
RawRecord externName(const std::string& name)
{
    Bytes body = cat({Bytes(6, 0), Bytes{static_cast<std::uint8_t>(name.size()), 0}});
    body.insert(body.end(), name.begin(), name.end());
    return RawRecord{0x0023, body};
}

// A SUPBOOK record of another workbook: its path as the file encodes it and
// its sheet names.
RawRecord otherBook(const std::string& path, std::initializer_list<std::string> sheets)
{
    Bytes body = cat({word(static_cast<std::uint16_t>(sheets.size())), linkText(path)});
    for (const std::string& sheet : sheets) body = cat({body, linkText(sheet)});
    return RawRecord{SupBook::kId, body};
}

// References into other workbooks and calls of add-in functions print as the
// file names them: the workbook's folder and name, the sheet, the function's
// name; what the book does not hold fails with a message.
TEST(SheetFormula, OtherWorkbooksAndAddInsPrintAsTheFileNamesThem)
{
    Book b;
    // SUPBOOK 0 the book itself, 1 add-in functions, 2 to 5 other workbooks.
    std::vector<SupBook>& links = b.book().supBooks();
    SupBook& block = links.emplace_back();
    block.supBook = RawRecord{SupBook::kId, cat({word(4), Bytes{0x01, 0x04}})};
    block.records = {
        RawRecord{SupBook::kId, cat({word(1), Bytes{0x01, 0x3A}})}, externName("EDATE"), externName("EOMONTH"),
        otherBook(std::string("\x01\x01" "C\x03" "Data\x03" "Book2.xls"), {"Sheet1", "My Data"}),
        externName("Rate"),
        otherBook(std::string("\x01\x05\x1A" "http://host/dir/Book3.xls"), {"S"}),
        otherBook("Book4.xls", {"T", "U"}),
        otherBook(std::string("\x01\x02" "Docs\x03\x04" "Tom's.xls"), {"V"}),
    };
    block.hasXti = true;
    // EXTERNSHEET 0 Sheet1 of the book, 1 the add-ins, 2 Sheet1 of Book2,
    // 3 its second sheet, 4 to 6 the other books, 7 a sheet Book4 lacks.
    block.externSheet.entries = {{0, 0, 0}, {1, -2, -2}, {2, 0, 0}, {2, 1, 1}, {3, 0, 0}, {4, 0, 1}, {5, 0, 0},
                                 {4, 5, 5}};
    struct Case {
        Bytes tokens;
        const char16_t* text;
    };
    const Bytes b2{0x44, 1, 0, 1, 0xC0};  // B2
    const Bytes loc{1, 0, 1, 0xC0};
    const Case cases[] = {
        {cat({{0x39}, word(1), word(1), word(0), b2, {0x1E, 1, 0, 0x42, 3, 0xFF, 0}}), u"EDATE(B2;1)"},
        {cat({{0x39}, word(1), word(2), word(0), {0x42, 1, 0xFF, 0}}), u"EOMONTH()"},
        {cat({{0x3A}, word(0), loc}), u"Sheet1!B2"},
        {cat({{0x3A}, word(2), loc}), u"'C:\\Data\\[Book2.xls]Sheet1'!B2"},
        {cat({{0x3A}, word(3), loc}), u"'C:\\Data\\[Book2.xls]My Data'!B2"},
        {cat({{0x3A}, word(4), loc}), u"'http://host/dir/[Book3.xls]S'!B2"},
        {cat({{0x3B}, word(5), word(0), word(1), word(0), word(1)}), u"'[Book4.xls]T:U'!$A$1:$B$2"},
        {cat({{0x3A}, word(6), loc}), u"'\\Docs\\..\\[Tom''s.xls]V'!B2"},
        {cat({{0x3A}, word(7), loc}), u"#REF!B2"},
        {cat({{0x39}, word(2), word(1), word(0)}), u"'C:\\Data\\Book2.xls'!Rate"},
        {cat({{0x39}, word(1), word(3), word(0)}), u"<can't print formula: external name 3 is not found>"},
        {cat({{0x39}, word(4), word(1), word(0)}), u"<can't print formula: external name 1 is not found>"},
        {cat({{0x39}, word(9), word(1), word(0)}), u"<can't print formula: external name 1 is not found>"},
    };
    Bytes records;
    for (std::size_t i = 0; i < std::size(cases); ++i)
        records = cat({records, formulaRecord(static_cast<std::uint16_t>(i), 0, cases[i].tokens)});
    readInto(*b.sheet, records);
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(b.read(static_cast<int>(i), 0), cases[i].text) << i;
}

TEST(SheetFormula, RefusedTextLeavesTheCellAsItWas)
{
    const char16_t* refused[] = {u"1+", u"SUM(1;", u"", u"Nowhere!A1", u"\"open", u"NOSUCHFUNCTION(1)"};
    enum Before { Empty, Number, Text, OwnFormula };
    for (Before before : {Empty, Number, Text, OwnFormula}) {
        for (const char16_t* text : refused) {
            Book b;
            SheetImplT& s = *b.sheet;
            bool made = true;
            if (before == Number) made = s.writeNumber(2, 2, 4.5, nullptr);
            if (before == Text) made = s.writeString(2, 2, u"kept", nullptr);
            if (before == OwnFormula) made = s.writeFormula(2, 2, u"Sheet2!A1*2", nullptr);
            ASSERT_TRUE(made);
            EXPECT_FALSE(s.writeFormula(2, 2, text, nullptr)) << std::string(text, text + std::char_traits<char16_t>::length(text));
            EXPECT_STRNE(b.book().errorMessage(), "ok");
            switch (before) {
            case Empty: EXPECT_EQ(s.cellType(2, 2), CELLTYPE_EMPTY); break;
            case Number: EXPECT_EQ(s.readNumber(2, 2, nullptr), 4.5); break;
            case Text: EXPECT_EQ(std::u16string(s.readString(2, 2, nullptr)), u"kept"); break;
            case OwnFormula: EXPECT_EQ(b.read(2, 2), u"Sheet2!A1*2"); break;
            }
            EXPECT_EQ(s.isFormula(2, 2), before == OwnFormula);
        }
    }
}

// A formula too long for its record, by a little or by far, is refused
// with the record's message, and the book saves the same bytes as before:
// the cell keeps its formula and the book gains no EXTERNSHEET entry for
// the sheets the refused text names.
TEST(SheetFormula, FormulaTooLongForItsRecordLeavesTheBookAsItWas)
{
    auto sum = [](const std::u16string& prefix, int terms, const std::u16string& term) {
        std::u16string text;
        for (int i = 1; i <= terms; ++i) {
            if (i > 1) text += u'+';
            const std::string number = std::to_string(i);
            text += prefix + term + std::u16string(number.begin(), number.end());
        }
        return text;
    };
    struct Case { std::u16string text; const char* what; };
    const Case cases[] = {
        {sum(u"", 1368, u"A"), "1,368 cells, a term past the record"},
        {sum(u"", 2000, u"A"), "2,000 cells"},
        {sum(u"", 3000, u"A"), "3,000 cells"},
        {sum(u"", 4000, u"A"), "4,000 cells"},
        {sum(u"", 8000, u"A"), "8,000 cells"},
        {sum(u"Sheet2!", 3000, u"A"), "3,000 cells of another sheet"},
        {u"SUM('My Sheet'!A1)+" + sum(u"", 1500, u"1.") + u"+'Year''s'!A1", "numbers between two sheets"},
    };
    Book b;
    SheetImplT& s = *b.sheet;
    ASSERT_TRUE(s.writeFormula(2, 2, u"A1*2", nullptr));
    const char* data = nullptr;
    unsigned size = 0;
    ASSERT_TRUE(b.holder->saveToMemory(&data, &size));
    const std::string before(data, size);
    for (const Case& c : cases) {
        EXPECT_FALSE(s.writeFormula(2, 2, c.text.c_str(), nullptr)) << c.what;
        EXPECT_STREQ(b.book().errorMessage(), "Formula record is too long") << c.what;
        EXPECT_TRUE(b.read(2, 2) == u"A1*2") << c.what;
        ASSERT_TRUE(b.holder->saveToMemory(&data, &size));
        EXPECT_TRUE(std::string(data, size) == before) << c.what;
    }
}

TEST(SheetFormula, PositionsFormatsAndMessages)
{
    Book b;
    SheetImplT& s = *b.sheet;
    struct Case {
        int row, col;
        const char* message;
    };
    const Case cases[] = {{-1, 0, "row must be in range 0-65535"}, {65536, 0, "row must be in range 0-65535"},
                          {0, 256, "col must be in range 0-255"}, {0, -1, "col must be in range 0-255"}};
    for (const Case& c : cases) {
        EXPECT_FALSE(s.writeFormula(c.row, c.col, u"1", nullptr));
        EXPECT_STREQ(b.book().errorMessage(), c.message);
        EXPECT_EQ(s.readFormula(c.row, c.col, nullptr), nullptr);
        EXPECT_STREQ(b.book().errorMessage(), c.message);
    }

    ASSERT_TRUE(s.writeNumber(0, 0, 3, nullptr));
    IFormatT* format = reinterpret_cast<IFormatT*>(&s);
    EXPECT_EQ(s.readFormula(0, 0, &format), nullptr);
    EXPECT_EQ(format, nullptr);
    EXPECT_STREQ(b.book().errorMessage(), "cell doesn't contain a formula");
    EXPECT_EQ(s.readFormula(5, 5, nullptr), nullptr);
    EXPECT_STREQ(b.book().errorMessage(), "cell doesn't contain a formula");

    // The cell keeps its format unless one is given; the cached result is 0.
    IFormatT* f21 = b.book().format(20);
    ASSERT_NE(f21, nullptr);
    s.setCellFormat(0, 0, f21);
    ASSERT_TRUE(s.writeFormula(0, 0, u"1+1", nullptr));
    EXPECT_EQ(s.cellFormat(0, 0), f21);
    EXPECT_EQ(s.readNumber(0, 0, nullptr), 0.0);
    EXPECT_EQ(s.cellType(0, 0), CELLTYPE_NUMBER);
    ASSERT_NE(s.readFormula(0, 0, &format), nullptr);
    EXPECT_EQ(format, f21);
    IFormatT* f3 = b.book().format(3);
    ASSERT_TRUE(s.writeFormula(0, 0, u"2", f3));
    EXPECT_EQ(s.cellFormat(0, 0), f3);

    // A format of another book is refused before anything changes.
    BookHolder other;
    ASSERT_NE(other->addSheet(u"x", nullptr), nullptr);
    EXPECT_FALSE(s.writeFormula(1, 1, u"1", other->format(0)));
    EXPECT_STREQ(b.book().errorMessage(), "specified format not found");
    EXPECT_EQ(s.cellType(1, 1), CELLTYPE_EMPTY);
    EXPECT_EQ(s.lastRow(), 1);
}

TEST(SheetFormula, ReferenceModeR1C1BothWays)
{
    struct Case {
        int row, col;
        const char16_t* written;  // in R1C1
        const char16_t* read;
        const char16_t* a1;
    };
    const Case cases[] = {
        {4, 2, u"R[-1]C+1", u"R[-1]C+1", u"C4+1"},
        {9, 2, u"R[-1]C+1", u"R[-1]C+1", u"C9+1"},
        {4, 2, u"SUM(R1C1:R[1]C[1])", u"SUM(R1C1:R[1]C[1])", u"SUM($A$1:D6)"},
        {0, 0, u"Sheet2!R2C[0]", u"Sheet2!R2C", u"Sheet2!A$2"},
    };
    for (const Case& c : cases) {
        Book b;
        b.book().setRefR1C1(true);
        ASSERT_TRUE(b.sheet->writeFormula(c.row, c.col, c.written, nullptr)) << b.book().errorMessage();
        EXPECT_EQ(b.read(c.row, c.col), c.read);
        b.book().setRefR1C1(false);
        EXPECT_EQ(b.read(c.row, c.col), c.a1);
    }
}

// A1 to A3 share the formula "the cell to the right"; C1:C2 hold the array
// formula A1*2; E1 is the first cell of a data table.
struct Groups : Book {
    Groups()
    {
        const Bytes shared = rec(0x04BC, cat({word(0), word(2), Bytes{0, 0, 0, 3}, word(5),
                                              Bytes{0x2C, 0, 0, 0x01, 0xC0}}));
        const Bytes arrayTokens{0x44, 0, 0, 0, 0, 0x1E, 2, 0, 0x05};
        const Bytes array = rec(0x0221, cat({word(0), word(1), Bytes{2, 2}, word(0), Bytes(4, 0),
                                             word(static_cast<std::uint16_t>(arrayTokens.size())), arrayTokens}));
        const Bytes table = rec(0x0236, cat({word(0), word(1), Bytes{4, 4}, word(0), word(0), word(0), word(0),
                                             word(0)}));
        readInto(*sheet, cat({formulaRecord(0, 0, groupRef(0x01, 0, 0)), shared,
                              formulaRecord(0, 2, groupRef(0x01, 0, 2)), array,
                              formulaRecord(0, 4, groupRef(0x02, 0, 4)), table,
                              formulaRecord(1, 0, groupRef(0x01, 0, 0)),
                              formulaRecord(1, 2, groupRef(0x01, 0, 2)),
                              formulaRecord(1, 4, groupRef(0x02, 0, 4)),
                              formulaRecord(2, 0, groupRef(0x01, 0, 0))}));
    }
};

TEST(SheetFormula, SharedAndArrayFormulasPrintAtEachCell)
{
    Groups g;
    struct Case {
        int row, col;
        const char16_t* text;
    };
    // A cell of a data table has no formula text of its own: reading it
    // fails with a message.
    const char16_t* const table = u"<can't print formula: a cell of a data table has no formula text>";
    const Case cases[] = {{0, 0, u"B1"}, {1, 0, u"B2"}, {2, 0, u"B3"}, {0, 2, u"$A$1*2"},
                          {1, 2, u"$A$1*2"}, {0, 4, table}, {1, 4, table}};
    for (const Case& c : cases) EXPECT_EQ(g.read(c.row, c.col), c.text) << c.row << "," << c.col;
    g.book().setRefR1C1(true);
    EXPECT_EQ(g.read(2, 0), u"RC[1]");
    EXPECT_EQ(g.read(1, 2), u"R1C1*2");
}

TEST(SheetFormula, CellsLeavingTheirGroupKeepTheOthersConsistent)
{
    struct Case {
        const char* what;
        int row, col;
        const char* message;
        // Texts of A1..A3 and C1..C2 afterwards.
        std::vector<std::u16string> texts;
        bool sharedRecord, arrayRecord;
    };
    // An array formula changes only as a whole: a write into part of it is
    // refused.
    const char* part = "can't change part of an array";
    const Case cases[] = {
        {"first cell of the shared formula", 0, 0, "ok", {u"7", u"B2", u"B3", u"$A$1*2", u"$A$1*2"}, true, true},
        {"member of the shared formula", 1, 0, "ok", {u"B1", u"7", u"B3", u"$A$1*2", u"$A$1*2"}, true, true},
        {"first cell of the array", 0, 2, part, {u"B1", u"B2", u"B3", u"$A$1*2", u"$A$1*2"}, true, true},
        {"member of the array", 1, 2, part, {u"B1", u"B2", u"B3", u"$A$1*2", u"$A$1*2"}, true, true},
    };
    const std::pair<int, int> cells[] = {{0, 0}, {1, 0}, {2, 0}, {0, 2}, {1, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Groups g;
        EXPECT_EQ(g.sheet->writeFormula(c.row, c.col, u"7", nullptr), std::string(c.message) == "ok");
        EXPECT_STREQ(g.book().errorMessage(), c.message);
        EXPECT_EQ(streamHas(*g.sheet, 0x04BC), c.sharedRecord);
        EXPECT_EQ(streamHas(*g.sheet, 0x0221), c.arrayRecord);
        BookHolder again;
        SheetImplT* loaded = g.reloaded(again);
        ASSERT_NE(loaded, nullptr);
        for (std::size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(g.read(cells[i].first, cells[i].second), c.texts[i]) << i;
            const char16_t* text = loaded->readFormula(cells[i].first, cells[i].second, nullptr);
            ASSERT_NE(text, nullptr) << again->errorMessage();
            EXPECT_EQ(std::u16string(text), c.texts[i]) << "after saving, " << i;
        }
    }
}

// The shared formula goes to its next cell; the cells of an array formula,
// which refuses the write, still point at its first cell.
TEST(SheetFormula, CellsThatStayHoldTheseTokens)
{
    struct Case {
        const char* what;
        int row, col;
        bool written;
        std::vector<Bytes> present;
    };
    const Case cases[] = {
        {"first cell of the shared formula", 0, 0, true, {groupRef(0x01, 1, 0), {0x2C, 0, 0, 0x01, 0xC0}}},
        {"member of the array", 1, 2, false, {groupRef(0x01, 0, 2), groupRef(0x01, 0, 0)}},
        {"first cell of the array", 0, 2, false, {groupRef(0x01, 0, 2)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Groups g;
        EXPECT_EQ(g.sheet->writeFormula(c.row, c.col, u"7", nullptr), c.written);
        BiffOutput out;
        g.sheet->write(out);
        std::vector<Bytes> tokens = formulaTokensOf(out.bytes());
        const auto& stream = out.bytes();
        for (std::size_t pos = 0; pos + 4 <= stream.size(); pos += 4 + getU16(&stream[pos + 2]))
            if (getU16(&stream[pos]) == 0x04BC) tokens.emplace_back(stream.begin() + pos + 4 + 10, stream.begin() + pos + 4 + getU16(&stream[pos + 2]));
        for (const Bytes& want : c.present)
            EXPECT_NE(std::find(tokens.begin(), tokens.end(), want), tokens.end()) << want.size();
    }
}

// A data table changes only as a whole, as an array formula does: every
// kind of write and a clear of part of it, its first cell (which the TABLE
// record follows) or another, is refused and leaves the table as it was; a
// clear of the whole table removes its cells and its TABLE record.
TEST(SheetFormula, DataTableCellsAreNotRewritten)
{
    const char* part = "can't change part of a data table";
    const char16_t* const noText = u"<can't print formula: a cell of a data table has no formula text>";
    struct Write {
        const char* what;
        std::function<bool(SheetImplT&, int, int)> call;
    };
    const Write writes[] = {
        {"writeFormula", [](SheetImplT& s, int r, int c) { return s.writeFormula(r, c, u"7", nullptr); }},
        {"writeNumber", [](SheetImplT& s, int r, int c) { return s.writeNumber(r, c, 7, nullptr); }},
        {"writeString", [](SheetImplT& s, int r, int c) { return s.writeString(r, c, u"x", nullptr); }},
        {"writeBool", [](SheetImplT& s, int r, int c) { return s.writeBool(r, c, true, nullptr); }},
        {"writeBlank", [](SheetImplT& s, int r, int c) { return s.writeBlank(r, c, nullptr); }},
        {"clearCells", [](SheetImplT& s, int r, int c) { return s.clearCells(r, r, c, c); }},
        {"copyCell onto it", [](SheetImplT& s, int r, int c) { return s.copyCell(0, 0, r, c); }},
    };
    for (const Write& w : writes)
        for (const auto& [row, col] : {std::pair<int, int>{0, 4}, {1, 4}}) {
            SCOPED_TRACE(std::string(w.what) + " at row " + std::to_string(row));
            Groups g;
            EXPECT_FALSE(w.call(*g.sheet, row, col));
            EXPECT_STREQ(g.book().errorMessage(), part);
            EXPECT_TRUE(streamHas(*g.sheet, 0x0236));
            EXPECT_EQ(g.read(0, 4), noText);
            EXPECT_EQ(g.read(1, 4), noText);
        }
    // A block over the table and beside it: the table goes, TABLE record too.
    Groups g;
    EXPECT_TRUE(g.sheet->clearCells(0, 1, 3, 4));
    EXPECT_STREQ(g.book().errorMessage(), "ok");
    EXPECT_FALSE(streamHas(*g.sheet, 0x0236));
    EXPECT_FALSE(g.sheet->isFormula(0, 4));
    EXPECT_FALSE(g.sheet->isFormula(1, 4));
    EXPECT_TRUE(g.sheet->writeNumber(1, 4, 7, nullptr));
}

TEST(SheetFormula, RewritingDropsTheCachedString)
{
    Book b;
    const Bytes stringResult{0x00, 0, 0, 0, 0, 0, 0xFF, 0xFF};
    readInto(*b.sheet, cat({rec(0x0006, cat({word(0), word(0), word(15), stringResult, word(0), Bytes(4, 0),
                                             word(3), Bytes{0x1E, 1, 0}})),
                            rec(0x0207, cat({word(2), Bytes{0, 'h', 'i'}}))}));
    EXPECT_EQ(b.sheet->cellType(0, 0), CELLTYPE_STRING);
    ASSERT_TRUE(b.sheet->writeFormula(0, 0, u"2", nullptr));
    EXPECT_EQ(b.sheet->cellType(0, 0), CELLTYPE_NUMBER);
    EXPECT_FALSE(streamHas(*b.sheet, 0x0207));
}

// The rectangles a PtgMemArea caches after the tokens are data that no
// formula's text needs: where they are cut short or missing (after the
// last array constant's values), the formula reads as LibreOffice reads it
// and the copy holds the rectangles that were whole under a count that
// says so, which LibreOffice reads alike. Those of two PtgMemArea tokens
// both stand before an array constant's values.
TEST(SheetFormula, CachedRectanglesCutOrMissingReadAsLibreOfficeReadsThem)
{
    CELVO_REQUIRE_LIBREOFFICE();
    // A PtgMemArea over the area after it, and the areas A1:B2 and C1:D2.
    const auto mem = [](const Bytes& area) { return cat({Bytes{0x26, 0, 0, 0, 0, 9, 0}, area}); };
    const Bytes a1b2{0x25, 0, 0, 1, 0, 0, 0xC0, 1, 0xC0};
    const Bytes c1d2{0x25, 0, 0, 1, 0, 2, 0xC0, 3, 0xC0};
    const Bytes absolute{0x25, 0, 0, 1, 0, 0, 0, 1, 0};  // $A$1:$B$2
    const Bytes sum1{0x22, 1, 4, 0}, sum3{0x22, 3, 4, 0};
    const Bytes arrayToken{0x40, 0, 0, 0, 0, 0, 0, 0};
    // The count of a PtgMemArea's rectangles, and `whole` of them.
    const auto rectangles = [](unsigned counted, unsigned whole) {
        Bytes out = word(counted);
        for (unsigned i = 0; i < whole; ++i) out = cat({out, word(0), word(1), word(0), word(1)});
        return out;
    };
    const auto formula = [](unsigned row, unsigned col, std::uint16_t options, const Bytes& tokens,
                            const Bytes& data) {
        return rec(0x0006, cat({word(row), word(col), word(15), Bytes(8, 0), word(options), Bytes(4, 0),
                                word(static_cast<unsigned>(tokens.size())), tokens, data}));
    };
    const Bytes one{1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, two{1, 0, 0, 0, 0, 0, 0, 0, 0x40};
    const Bytes cells = cat({
        // F1: no rectangles; F2: its one rectangle cut; F3: two counted, one
        // held.
        formula(0, 5, 0, cat({mem(a1b2), sum1}), {}),
        formula(1, 5, 0, cat({mem(a1b2), sum1}), Bytes{1, 0, 0, 0, 1, 0, 0}),
        formula(2, 5, 0, cat({mem(a1b2), sum1}), rectangles(2, 1)),
        // F4: two whole, then an array constant's values.
        formula(3, 5, 0, cat({mem(a1b2), mem(c1d2), arrayToken, sum3}),
                cat({rectangles(1, 1), word(1), word(0), word(1), word(2), word(3), Bytes{1, 0, 0}, one, two})),
        // F5: an array formula of its own cell, no rectangles.
        formula(4, 5, 0, groupRef(0x01, 4, 5), {}),
        rec(0x0221, cat({word(4), word(4), Bytes{5, 5}, word(0), Bytes(4, 0), word(20), mem(absolute), sum1})),
        // F6:G6: a shared formula whose rectangle is cut.
        formula(5, 5, 8, groupRef(0x01, 5, 5), {}),
        rec(0x04BC, cat({word(5), word(5), Bytes{5, 6, 0, 2}, word(20), mem(absolute), sum1, Bytes{1, 0, 0, 0}})),
        formula(5, 6, 8, groupRef(0x01, 5, 5), {}),
    });
    const std::string read = "F1 SUM(A1:B2)\nF2 SUM(A1:B2)\nF3 SUM(A1:B2)\nF4 SUM(A1:B2;C1:D2;{1,2})\n"
                             "F5 SUM($A$1:$B$2)\nF6 SUM($A$1:$B$2)\nG6 SUM($A$1:$B$2)\n";
    // The book: A1:D2 hold 1 to 8, the formulas stand before its WINDOW2.
    Bytes stream;
    {
        BookHolder made;
        ISheetT* sheet = made->addSheet(u"S1", nullptr);
        for (int i = 0; i < 8; ++i) ASSERT_TRUE(sheet->writeNumber(i / 4, i % 4, i + 1, nullptr));
        Xls xls;
        xls.read(test::saveToBytes(made.book));
        const ByteSpan bytes = xls.input().bytes();
        stream.assign(bytes.data(), bytes.data() + bytes.size());
    }
    std::size_t window = 0;
    for (std::size_t at = 0; at + 4 <= stream.size() && !window; at += 4 + getU16(&stream[at + 2]))
        if (getU16(&stream[at]) == 0x023E) window = at;
    ASSERT_NE(window, 0u);
    stream.insert(stream.begin() + static_cast<std::ptrdiff_t>(window), cells.begin(), cells.end());
    const std::string dir = test::processTempDir() + "rectangles";
    ASSERT_EQ(::mkdir(dir.c_str(), 0700), 0);
    {
        std::ofstream out(dir + "/original.xls", std::ios::binary);
        const Bytes file = test::xlsFile(stream);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
    }

    const auto formulas = [](IBookT& book) {
        std::string out;
        ISheetT* sheet = book.sheet(0);
        for (int row = 0; row < 6; ++row)
            for (int col = 5; col < 7; ++col) {
                if (!sheet->isFormula(row, col)) continue;
                const char16_t* text = sheet->readFormula(row, col, nullptr);
                out += std::string(1, static_cast<char>('A' + col)) + std::to_string(row + 1) + " " +
                       (text ? utf16ToUtf8(text) : std::string("<") + book.errorMessage() + ">") + "\n";
            }
        return out;
    };
    BookHolder book;
    ASSERT_TRUE(test::loadBytes(book.book, test::xlsFile(stream))) << book->errorMessage();
    EXPECT_STREQ(book->errorMessage(),
                 "warning: the bytes past the fields of record Formula of sheet \"S1\" and of 1 more records are dropped");
    EXPECT_EQ(formulas(*book.book), read);
    const Bytes copy = test::saveToBytes(book.book);
    BookHolder again;
    ASSERT_TRUE(test::loadBytes(again.book, copy)) << again->errorMessage();
    EXPECT_STREQ(again->errorMessage(), "ok");
    EXPECT_EQ(formulas(*again.book), read);
    {
        std::ofstream out(dir + "/copy.xls", std::ios::binary);
        out.write(reinterpret_cast<const char*>(copy.data()), static_cast<std::streamsize>(copy.size()));
    }
    // Each FORMULA, ARRAY and SHRFMLA of the copy holds the data its tokens
    // take, whole.
    {
        Xls xls;
        xls.read(copy);
        const ByteSpan bytes = xls.input().bytes();
        for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4 + getU16(bytes.data() + at + 2)) {
            const std::uint16_t id = getU16(bytes.data() + at);
            const std::size_t tokensAt = id == 0x0006 ? 22 : id == 0x0221 ? 14 : id == 0x04BC ? 10 : 0;
            if (!tokensAt) continue;
            const std::uint8_t* data = bytes.data() + at + 4;
            const std::size_t length = getU16(bytes.data() + at + 2);
            const std::size_t cce = getU16(data + tokensAt - 2);
            bool cacheShort = true;
            EXPECT_EQ(tokenDataSize(data + tokensAt, cce, data + tokensAt + cce, length - tokensAt - cce, false,
                                    &cacheShort),
                      length - tokensAt - cce)
                << "the record at " << at;
            EXPECT_FALSE(cacheShort) << "the record at " << at;
        }
    }
    // LibreOffice reads the original and the copy alike (its own text puts
    // "," between arguments).
    const test::OutsideRun converted =
        test::runOutside("cd " + test::shellQuoted(dir) + " && HOME=" + test::shellQuoted(dir) +
                   " soffice -env:UserInstallation=file://" + dir + "/lo --headless --convert-to xlsx --outdir " +
                   test::shellQuoted(dir) + " original.xls copy.xls");
    ASSERT_EQ(converted.status, 0) << converted.output;
    std::string shown = read;
    std::replace(shown.begin(), shown.end(), ';', ',');
    std::string expected;
    for (std::size_t at = 0; at < shown.size();) {
        const std::size_t end = shown.find('\n', at);
        const std::string line = shown.substr(at, end - at);
        const std::string cell = line.substr(0, line.find(' '));
        expected += "S1 " + cell + (cell == "F5" ? " array" : "") + line.substr(cell.size()) + "\n";
        at = end + 1;
    }
    for (const char* name : {"original", "copy"}) {
        SCOPED_TRACE(name);
        std::string lo;
        CELVO_ASSERT_CHECKER(test::pythonScript(CELVO_XLS_TEST_DIR "/lo_formulas.py", test::shellQuoted(dir + "/" + name + ".xlsx")),
                             lo);
        EXPECT_EQ(lo, expected) << converted.output;
    }
}

}  // namespace
}  // namespace celvo
