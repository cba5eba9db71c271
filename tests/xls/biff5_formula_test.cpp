// Formulas of a BIFF5 book: its tokens have layouts of their own (shorter
// cell references, defined names in 14 bytes, 3-D references that name their
// sheets, 8-bit strings in the book's code page), and so has the data after
// them (array constants that count their columns and rows as they are, 0
// columns standing for 256, whose texts have a one-byte length; rectangles
// of a PtgMemArea in 6 bytes); its defined names stay in their NAME records;
// a formula written since reads back as written.
#include "test_support.h"

#include <string>
#include <vector>

#include "platform/bytes.h"
#include "platform/text.h"
#include "xls/book.h"
#include "book_test_util.h"
#include "xls/sheet.h"

namespace celvo {
namespace {

using test::BookHolder;
using test::Bytes;
using test::cat;
using test::rec;
using test::word;

Bytes byteCounted(const std::string& text)
{
    return cat(Bytes{static_cast<std::uint8_t>(text.size())}, Bytes(text.begin(), text.end()));
}

// A FORMULA record with the cached number 0; extra: the values of its
// array constants, after the tokens.
Bytes formula(unsigned row, unsigned col, const Bytes& tokens, const Bytes& extra = {})
{
    return rec(0x06, cat(word(row), word(col), word(0), Bytes(8, 0), word(0), Bytes(4, 0),
                         word(static_cast<unsigned>(tokens.size())), tokens, extra));
}

// A NAME record in the BIFF5 layout: options, key, name length, token
// length, two sheet words, four lengths of menu texts, the name, the tokens.
Bytes name(unsigned options, const std::string& text, const Bytes& tokens)
{
    return rec(0x18, cat(word(options), Bytes{0, static_cast<std::uint8_t>(text.size())},
                         word(static_cast<unsigned>(tokens.size())), word(0), word(0), Bytes(4, 0),
                         Bytes(text.begin(), text.end()), tokens));
}

// A BIFF5 book in code page 1252 of the sheets "Data" (holding the formula
// records given) and "Other Sheet", with the built-in name Print_Area and
// the name Rate.
Bytes biff5Book(const Bytes& cells)
{
    const Bytes font = cat(word(200), word(0), word(0x7FFF), word(400), word(0), Bytes{0, 0, 0, 0},
                           byteCounted("Arial"));
    const Bytes area{0x3B, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1};
    const auto globals = [&](std::uint32_t first, std::uint32_t second) {
        const auto sheet = [](std::uint32_t at, const std::string& text) {
            return rec(0x85, cat(word(at & 0xFFFF), word(at >> 16), Bytes{0, 0}, byteCounted(text)));
        };
        return cat(rec(0x809, {0, 5, 5, 0, 0, 0, 0, 0}), rec(0x42, word(1252)), rec(0x31, font),
                   name(0x0020, "\x06", area), name(0, "Rate", Bytes{0x1E, 5, 0}), sheet(first, "Data"),
                   sheet(second, "Other Sheet"), rec(0x0A, {}));
    };
    const Bytes data = cat(rec(0x809, {0, 5, 0x10, 0, 0, 0, 0, 0}), cells, rec(0x0A, {}));
    const Bytes other = cat(rec(0x809, {0, 5, 0x10, 0, 0, 0, 0, 0}), rec(0x0A, {}));
    const std::size_t size = globals(0, 0).size();
    return test::xlsFile(cat(globals(static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(size + data.size())),
                             data, other));
}

TEST(Biff5Formula, TokensPrintAsTheFileMeansThem)
{
    struct Case {
        unsigned row, col;
        Bytes tokens;  // empty: a member of the shared formula anchored at G2
        u16string text;
        Bytes extra = {};  // the values of an array constant
    };
    const Bytes zeros12(12, 0);
    const Bytes arrayToken{0x40, 0, 0, 0, 0, 0, 0, 0};
    const auto numbers = [](std::initializer_list<double> values) {
        Bytes out;
        for (double v : values) {
            ByteWriter w;
            w.u8(1);
            w.f64(v);
            out = cat(out, w.buffer());
        }
        return out;
    };
    Bytes columns256{0, 1, 0};
    u16string text256 = u"SUM({";
    for (int i = 0; i < 256; ++i) {
        columns256 = cat(columns256, numbers({double(i)}));
        text256 += (i ? u"," : u"") + widenAscii(std::to_string(i));
    }
    text256 += u"})";
    const Case cases[] = {
        {0, 0, {0x44, 2, 0xC0, 1, 0x44, 4, 0xC0, 1, 0x03}, u"B3+B5"},
        {1, 0, {0x44, 0, 0xC0, 0, 0x41, 0x79, 0}, u"CODE(A1)"},
        {2, 0, {0x25, 3, 0xC0, 4, 0xC0, 4, 4, 0x19, 0x10, 0, 0}, u"SUM(E4:E5)"},
        {3, 0, {0x17, 4, 'a', '"', 0x80, 0xE9}, u"\"a\"\"\u20AC\u00E9\""},  // the code page's euro sign
        {4, 0, cat(Bytes{0x43, 2, 0}, zeros12), u"Rate"},
        {5, 0, cat(Bytes{0x23, 1, 0}, zeros12), u"Print_Area"},
        {6, 0, cat(Bytes{0x23, 2, 0}, zeros12, Bytes{0x24, 0, 0xC0, 0, 0x42, 2, 0xFF, 0}), u"Rate(A1)"},
        {7, 0, {0x3A, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 0, 0x10, 0, 0x0B}, u"'Other Sheet'!$L$17"},
        {8, 0, {0x3C, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, u"Data!#REF!"},
        // An array constant of two columns and one row, whose texts have a
        // length of 8 bits.
        {9, 0, {0x60, 0, 0, 0, 0, 0, 0, 0}, u"{\"ab\",\"cde\"}", {2, 1, 0, 0x02, 2, 'a', 'b', 0x02, 3, 'c', 'd', 'e'}},
        // Its columns and rows as they are (as in a real book of Excel 95's),
        // 0 columns for 256.
        {10, 0, cat(arrayToken, Bytes{0x41, 0x05, 0x01}), u"ERROR.TYPE({1,2,3})", cat(Bytes{3, 1, 0}, numbers({1, 2, 3}))},
        {11, 0, cat(arrayToken, Bytes{0x22, 1, 4, 0}), u"SUM({1,2;3,4})", cat(Bytes{2, 2, 0}, numbers({1, 2, 3, 4}))},
        {12, 0, cat(arrayToken, Bytes{0x22, 1, 4, 0}), text256, columns256},
        // A PtgMemArea over A1:B2, its rectangle of 6 bytes before the values.
        {13, 0, cat(Bytes{0x26, 0, 0, 0, 0, 7, 0, 0x25, 0, 0xC0, 1, 0xC0, 0, 1}, arrayToken, Bytes{0x22, 2, 4, 0}),
         u"SUM(A1:B2;{1,2})", cat(Bytes{1, 0, 0, 0, 1, 0, 0, 1, 2, 1, 0}, numbers({1, 2}))},
        {1, 6, {}, u"F1+1"},
        {2, 6, {}, u"F2+1"},
    };
    // G2:G3 share "the cell to the left, one row up, plus 1".
    const Bytes shared = rec(0x04BC, cat(word(1), word(2), Bytes{6, 6, 0, 2}, word(8),
                                         Bytes{0x4C, 0xFF, 0xFF, 0xFF, 0x1E, 1, 0, 0x03}));
    Bytes cells;
    for (const Case& c : cases) {
        cells = cat(cells, formula(c.row, c.col, c.tokens.empty() ? Bytes{0x01, 1, 0, 6, 0} : c.tokens, c.extra));
        if (c.row == 1 && c.col == 6) cells = cat(cells, shared);
    }
    BookHolder book;
    const Bytes file = biff5Book(cells);
    ASSERT_TRUE(book->loadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size())))
        << book->errorMessage();
    ISheetT* sheet = book->sheet(0);
    for (const Case& c : cases) {
        const char16_t* text = sheet->readFormula(static_cast<int>(c.row), static_cast<int>(c.col), nullptr);
        EXPECT_EQ(utf16ToUtf8(text ? u16string(text) : u16string(u"<failed>")), utf16ToUtf8(c.text))
            << c.row << "," << c.col << ": " << book->errorMessage();
    }
    // A formula written into the book has the compiler's tokens and reads
    // back as written, also over a cell read from the file.
    for (const unsigned row : {0u, 20u}) {
        ASSERT_TRUE(sheet->writeFormula(static_cast<int>(row), 0, u"SUM(A1:B2)+'Other Sheet'!C3", nullptr))
            << book->errorMessage();
        const char16_t* text = sheet->readFormula(static_cast<int>(row), 0, nullptr);
        EXPECT_EQ(text ? u16string(text) : u16string(u"<failed>"), u"SUM(A1:B2)+'Other Sheet'!C3") << row;
    }
}

}  // namespace
}  // namespace celvo
