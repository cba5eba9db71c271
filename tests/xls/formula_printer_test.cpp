#include "xls/formula/printer.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "celvo/xlerror.h"
#include "formula_fake_context.h"
#include "test_support.h"

using namespace celvo;
using celvo::test::doubleHex;
using celvo::test::FakeFormulaContext;
using celvo::test::hexBytes;

namespace {

FakeFormulaContext makeBook()
{
    FakeFormulaContext book = FakeFormulaContext::sample();
    // EXTERNSHEET: 0 all three plain sheets, 1 Sheet2, 2 My Sheet, 3 a
    // deleted sheet, 4 My Sheet to Year's Data, 5 past the sheets, 6 A1, 7 x-y;
    // entries of other links: 20 the add-in functions, 21 a sheet of
    // Book2.xls, 22 a sheet of a workbook whose path needs apostrophes, 23 a
    // workbook without sheet text.
    book.xti = {{0, 2}, {1, 1}, {3, 3}, {-1, -1}, {3, 4}, {2, 9}, {6, 6}, {7, 7}};
    book.xtiLink.assign(20, -1);
    book.xtiLink.insert(book.xtiLink.end(), {0, 1, 2, 3});
    book.linkSheets = {u"", u"[Book2.xls]Sheet1", u"C:\\My Files\\[Tom's Book.xls]Data", u""};
    book.linkNames = {{u"EDATE", u"EOMONTH"}, {u"'Book2.xls'!Rate"}, {}, {}};
    return book;
}

std::u16string print(const std::string& hex, int baseRow = 0, int baseCol = 0, const std::string& extraHex = "",
                     bool oldTokens = false)
{
    FakeFormulaContext book = makeBook();
    book.oldTokens = oldTokens;
    std::vector<std::uint8_t> bytes = hexBytes(hex);
    std::vector<std::uint8_t> extra = hexBytes(extraHex);
    return printFormula(bytes.data(), bytes.size(), book, baseRow, baseCol, extra.data(), extra.size());
}

}  // namespace

TEST(FormulaPrinter, Texts)
{
    struct Case { std::string tokens; const char16_t* text; };
    const Case cases[] = {
        {"1E 01 00 1E 02 00 03 15 1E 03 00 05", u"(1+2)*3"},
        {"1E 01 00 1E 02 00 03 1E 03 00 05", u"1+2*3"},  // no parentheses but the stored ones
        {"1E 01 00 1E 02 00 1E 03 00 05 03", u"1+2*3"},
        {"44 00 00 00 C0 19 10 00 00", u"SUM(A1)"},
        {"44 00 00 00 C0 44 00 00 01 C0 42 02 04 00", u"SUM(A1;B1)"},
        {"1E 01 00 19 02 04 00 1E 02 00 19 40 00 01 03", u"1+2"},  // IF and space attributes leave no trace
        {"19 01 00 00 41 DD 00", u"TODAY()"},
        {"1E 01 00 19 04 02 00 08 00 0C 00 10 00 1E 02 00 19 08 07 00 1E 03 00 19 08 03 00 42 03 64 00",
         u"CHOOSE(1;2;3)"},  // choose and goto attributes as the spreadsheet application writes them
        {"42 00 13 00", u"PI()"},
        {"1E 02 00 41 18 00", u"ABS(2)"},  // a fixed count comes from the table
        {"25 00 00 01 00 00 C0 01 C0 25 00 00 01 00 02 C0 03 C0 41 A5 00", u"MMULT(A1:B2;C1:D2)"},
        {"1E 01 00 1E 02 00 42 02 2F 01", u"SUMXMY2(1;2)"},
        {"1E 05 00 13", u"-5"}, {"1E 05 00 12", u"+5"}, {"1E 05 00 14", u"5%"},
        {"1E 02 00 13 1E 02 00 07", u"-2^2"},
        {"44 00 00 00 C0 44 00 00 01 C0 08 44 00 00 02 C0 0B", u"A1&B1=C1"},
        {"1D 01", u"TRUE"}, {"1D 00", u"FALSE"}, {"1E 39 30", u"12345"},
        // Numbers in their shortest round-trip form.
        {"1F " + doubleHex(0.1), u"0.1"},
        {"1F " + doubleHex(1.0 / 3.0), u"0.3333333333333333"},
        {"1F " + doubleHex(1234567.0), u"1234567"},
        {"1F " + doubleHex(3.14159265), u"3.14159265"},
        {"1F " + doubleHex(1e20), u"1e+20"},
        {"1F " + doubleHex(1.5e-7), u"1.5e-07"},
        // Strings: inner quotes are doubled.
        {"17 03 01 61 00 22 00 62 00", u"\"a\"\"b\""},
        {"17 02 00 68 69", u"\"hi\""},
        {"17 00 00", u"\"\""},
        // References and areas.
        {"44 00 00 00 00", u"$A$1"}, {"24 06 00 01 40", u"B$7"}, {"64 06 00 01 80", u"$B7"},
        {"44 FF FF FF C0", u"IV65536"},
        {"25 00 00 01 00 00 C0 01 00", u"A1:$B$2"},
        // 3-D references through the EXTERNSHEET entries.
        {"5A 00 00 00 00 00 C0", u"Sheet1:Sheet3!A1"},
        {"3A 01 00 01 00 01 C0", u"Sheet2!B2"},
        {"5A 02 00 00 00 00 C0", u"'My Sheet'!A1"},
        {"5A 04 00 00 00 00 C0", u"'My Sheet:Year''s Data'!A1"},
        {"5A 06 00 00 00 00 C0", u"'A1'!A1"},
        {"5A 07 00 00 00 00 C0", u"'x-y'!A1"},
        {"5A 03 00 00 00 00 C0", u"#REF!A1"},
        {"5A 05 00 00 00 00 C0", u"#REF!A1"},
        {"5A 09 00 00 00 00 C0", u"#REF!A1"},
        {"5B 01 00 00 00 01 00 00 C0 01 C0", u"Sheet2!A1:B2"},
        // A range of deleted sheets keeps its cells, so that the text compiles back.
        {"5B 09 00 00 00 01 00 00 00 01 C0", u"#REF!$A$1:B2"},
        // Defined names are numbered from 1, in every class.
        {"43 01 00 00 00", u"Rate"}, {"23 02 00 00 00", u"Tax"}, {"63 02 00 00 00", u"Tax"},
        // Error constants, and references whose cells were deleted, in
        // every class.
        {"1C 00", u"#NULL!"}, {"1C 07", u"#DIV/0!"}, {"1C 0F", u"#VALUE!"}, {"1C 17", u"#REF!"},
        {"1C 1D", u"#NAME?"}, {"1C 24", u"#NUM!"}, {"1C 2A", u"#N/A"},
        {"2A 00 00 00 00", u"#REF!"}, {"4A 00 00 00 00", u"#REF!"}, {"6A 00 00 00 00", u"#REF!"},
        {"2B 00 00 00 00 00 00 00 00", u"#REF!"},
        {"3C 01 00 00 00 00 00", u"Sheet2!#REF!"}, {"5D 02 00 00 00 00 00 00 00 00 00", u"'My Sheet'!#REF!"},
        // A missing argument is nothing between its separators.
        {"16", u""},
        {"1E 01 00 1E 02 00 16 1D 01 42 04 DB 00", u"ADDRESS(1;2;;TRUE)"},
        {"1E 01 00 16 42 02 DB 00", u"ADDRESS(1;)"},
        // A call by name: an add-in function, a defined name, another
        // workbook's name.
        {"39 14 00 01 00 00 00 44 01 00 01 C0 1E 01 00 42 03 FF 00", u"EDATE(B2;1)"},
        {"39 14 00 02 00 00 00 42 01 FF 00", u"EOMONTH()"},
        {"23 01 00 00 00 1E 01 00 42 02 FF 00", u"Rate(1)"},
        {"39 15 00 01 00 00 00", u"'Book2.xls'!Rate"},
        {"39 00 00 02 00 00 00", u"Tax"},  // a name of the book through its own link
        // References into other workbooks.
        {"5A 15 00 01 00 01 C0", u"'[Book2.xls]Sheet1'!B2"},
        {"3B 15 00 00 00 01 00 00 00 01 00", u"'[Book2.xls]Sheet1'!$A$1:$B$2"},
        {"5A 16 00 01 00 01 C0", u"'C:\\My Files\\[Tom''s Book.xls]Data'!B2"},
        {"5A 17 00 01 00 01 C0", u"#REF!B2"},
        // Reference operators, and Mem tokens that only announce the
        // subexpression after them.
        {"25 00 00 01 00 00 C0 01 C0 25 01 00 02 00 01 C0 02 C0 0F", u"A1:B2 B2:C3"},
        {"24 00 00 00 C0 24 00 00 01 C0 10 15", u"(A1,B1)"},
        {"29 0B 00 23 01 00 00 00 23 02 00 00 00 11 19 10 00 00", u"SUM(Rate:Tax)"},
        {"26 00 00 00 00 09 00 25 00 00 01 00 00 C0 01 C0", u"A1:B2"},
        {"48 00 00 00 00 05 00 24 00 00 00 C0", u"A1"},
    };
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(print(c.tokens), c.text) << c.tokens;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.tokens << ": " << e.what();
        }
    }
}

TEST(FormulaPrinter, SharedFormulaAtItsCell)
{
    struct Case { std::string tokens; int row, col; const char16_t* text; };
    const Case cases[] = {
        {"2C 01 00 00 C0", 4, 2, u"C6"},      // one row down, same column
        {"2C FF FF FF C0", 4, 2, u"B4"},      // one up and one left
        {"4C 00 00 00 00", 4, 2, u"$A$1"},    // absolute parts stay
        {"2C 00 00 00 80", 4, 2, u"$A5"},
        {"2D 00 00 01 00 00 C0 01 C0", 4, 2, u"C5:D6"},
        {"44 00 00 00 C0", 4, 2, u"A1"},      // a plain reference holds its own cell
        {"2C 01 00 00 C0", 65535, 255, u"IV1"},  // wraps within the sheet
    };
    for (const Case& c : cases) EXPECT_EQ(print(c.tokens, c.row, c.col), c.text) << c.tokens;
}

TEST(FormulaPrinter, RefusedTokens)
{
    struct Case { std::string tokens; const char* message; };
    const Case cases[] = {
        {"", "can't build infix formula string"},
        {"1E 01 00 1E 02 00", "can't build infix formula string"},
        {"19 01 00 00", "can't build infix formula string"},
        {"00", "can't recognize formula block: unknown ptg"},
        {"1E 01 00 2E", "can't recognize formula block: unknown ptg"},
        {"18 04 00 00 00 00 00", "unknown Ptg 0x18"},
        {"19 03 00 00", "unknown Ptg 0x19"},
        {"1E 01", "GetFormula move1 error"},
        {"17 05 00 61", "GetFormula move1 error"},
        {"19 04 02 00 00 00", "GetFormula move1 error"},
        {"3A 00 00", "GetFormula move1 error"},
        {"13", "toInfix error: incorrect unary minus expression"},
        {"12", "toInfix error: incorrect unary plus expression"},
        {"14", "toInfix error: incorrect percent expression"},
        {"1E 01 00 03", "toInfix error: expected two operands for binary operator"},
        {"15", "toInfix error: incorrect brackets"},
        {"1E 01 00 42 02 04 00", "toInfix error: incorrect function expression"},
        {"19 10 00 00", "toInfix error: incorrect function expression"},
        {"42 00 FF 00", "toInfix error: incorrect function expression"},  // a call by name without its name
        // What has no formula text fails with a message, never with a mark.
        {"1E 01 00 42 01 CA 00", "can't print formula: unknown function number 202"},
        {"1E 01 00 42 01 04 80", "can't print formula: unknown function number 32772"},  // a macro command
        {"1E 01 00 21 CA 00", "can't print formula: unknown function number 202"},
        {"43 03 00 00 00", "can't print formula: defined name 3 is not found"},
        {"43 00 00 00 00", "can't print formula: defined name 0 is not found"},
        {"1C 08", "can't print formula: unknown error value 8"},
        {"39 00 00 03 00 00 00", "can't print formula: external name 3 is not found"},  // the book's own link
        {"39 14 00 03 00 00 00", "can't print formula: external name 3 is not found"},
        {"39 15 00 00 00 00 00", "can't print formula: external name 0 is not found"},
        {"49 15 00 18 0A 00 00 0C 80 25 01 00 03 00 0C 00 0C 00 23 01 00 00 00 0F",
         "can't print formula: natural-language references are not supported"},
        {"01 00 00 00 00", "can't print formula: the shared formula it refers to is not found"},
        {"02 00 00 04 00", "can't print formula: a cell of a data table has no formula text"},
        {"40 00 00 00 00 00 00 00", "can't print formula: the values of an array constant are cut short"},
    };
    for (const Case& c : cases) {
        try {
            std::u16string text = print(c.tokens);
            ADD_FAILURE() << c.tokens << " printed " << utf16ToUtf8(text);
        } catch (const xlerror& e) {
            EXPECT_STREQ(e.what(), c.message) << c.tokens;
        }
    }
}

// Formula text read as the applications read it, as far as the reference
// operators and what stands around them go; gives the terms in postfix
// order without the parentheses ("(A1 B2,C3):D4" gives "A1 B2 isect C3
// union D4 range"). ":" binds tighter than " ", " " tighter than ",", and
// all three tighter than a sign and "+"; inside a call's parentheses a ","
// parts the arguments, as a ";" does. Where the applications take "1:2",
// "A:B" or "Sheet2!A1:B2" for one reference, so does this reader. The .xls
// compiler takes none of these operators, so the printed texts are checked
// against this reader.
class ReferenceText {
public:
    explicit ReferenceText(const std::u16string& text) : text_(text) {}

    std::string postfix()
    {
        additive(false);
        if (at_ != text_.size()) throw std::runtime_error("text left at " + std::to_string(at_));
        return out_;
    }

private:
    bool peek(char16_t c) const { return at_ < text_.size() && text_[at_] == c; }
    void emit(const std::string& term) { out_ += (out_.empty() ? "" : " ") + term; }
    void expect(char16_t c)
    {
        if (!peek(c)) throw std::runtime_error("expected " + std::string(1, static_cast<char>(c)));
        ++at_;
    }

    void additive(bool inArguments)
    {
        unary(inArguments);
        while (peek(u'+')) {
            ++at_;
            unary(inArguments);
            emit("add");
        }
    }
    void unary(bool inArguments)
    {
        if (!peek(u'-')) return unions(inArguments);
        ++at_;
        unary(inArguments);
        emit("neg");
    }
    void unions(bool inArguments)
    {
        intersections();
        while (!inArguments && peek(u',')) {
            ++at_;
            intersections();
            emit("union");
        }
    }
    void intersections()
    {
        ranges();
        while (peek(u' ')) {
            ++at_;
            ranges();
            emit("isect");
        }
    }
    void ranges()
    {
        primary();
        while (peek(u':')) {
            ++at_;
            primary();
            emit("range");
        }
    }
    void primary()
    {
        if (peek(u'(')) {
            ++at_;
            additive(false);
            expect(u')');
            return;
        }
        std::string word = atom();
        if (peek(u'(')) {
            ++at_;
            int count = 0;
            while (!peek(u')')) {
                if (count && (peek(u';') || peek(u','))) ++at_;
                additive(true);
                ++count;
            }
            ++at_;
            emit(word + "/" + std::to_string(count));
            return;
        }
        // Rows, columns and a range of one sheet are one reference.
        const std::size_t mark = at_;
        if (peek(u':')) {
            ++at_;
            const std::string next = atom(false);
            const auto all = [](const std::string& w, bool (*f)(char)) {
                for (char c : w)
                    if (c != '$' && !f(c)) return false;
                return !w.empty();
            };
            const auto digit = [](char c) { return c >= '0' && c <= '9'; };
            const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
            if ((all(word, digit) && all(next, digit)) || (all(word, letter) && all(next, letter)) ||
                (word.find('!') != std::string::npos && !next.empty() && next.find('!') == std::string::npos))
                word += ":" + next;
            else
                at_ = mark;
        }
        emit(word);
    }
    std::string atom(bool required = true)
    {
        std::string word;
        bool quoted = false;
        while (at_ < text_.size()) {
            const char16_t c = text_[at_];
            if (c == u'\'') quoted = !quoted;
            else if (!quoted && !(c < 0x80 && (std::isalnum(static_cast<unsigned char>(c)) || c == u'$' || c == u'!' ||
                                              c == u'.' || c == u'_' || c == u'#')))
                break;
            word += static_cast<char>(c);
            ++at_;
        }
        if (word.empty() && required) throw std::runtime_error("no term at " + std::to_string(at_));
        return word;
    }

    const std::u16string& text_;
    std::size_t at_ = 0;
    std::string out_;
};

// Token lists whose plain printing would not read back as the same formula:
// the reference operators print with the parentheses their order needs, and
// a union as an argument or beside another operator in its own. What has no
// formula text is refused with a message.
TEST(FormulaPrinter, TextsReadBackAsTheirTokens)
{
    const std::string A1 = "24 00 00 00 C0 ", B2 = "24 01 00 01 C0 ", C3 = "24 02 00 02 C0 ", D4 = "24 03 00 03 C0 ";
    const std::string isect = "0F ", unite = "10 ", range = "11 ";
    struct Case {
        std::string tokens, extra;
        const char* terms;    // what the printed text reads as
        const char* message;  // or the refusal
    };
    const Case cases[] = {
        {A1 + B2 + isect + C3 + unite + D4 + range, "", "A1 B2 isect C3 union D4 range", nullptr},
        {A1 + B2 + C3 + unite + isect, "", "A1 B2 C3 union isect", nullptr},
        {A1 + B2 + unite + C3 + isect, "", "A1 B2 union C3 isect", nullptr},
        {A1 + B2 + C3 + range + range, "", "A1 B2 C3 range range", nullptr},
        {A1 + B2 + C3 + unite + unite, "", "A1 B2 C3 union union", nullptr},
        {A1 + B2 + C3 + isect + isect, "", "A1 B2 C3 isect isect", nullptr},
        {A1 + "25 01 00 02 00 01 C0 02 C0 " + range, "", "A1 B2 C3 range range", nullptr},  // an area after ":"
        {A1 + "13 " + B2 + range, "", "A1 neg B2 range", nullptr},
        {A1 + B2 + "03 " + C3 + range, "", "A1 B2 add C3 range", nullptr},
        {"1E 01 00 1E 02 00 " + range, "", "1 2 range", nullptr},  // not the rows 1:2
        {"3A 01 00 00 00 00 C0 " + B2 + range, "", "Sheet2!A1 B2 range", nullptr},  // B2 of this sheet
        // A union as an argument, and beside another operator inside one.
        {A1 + B2 + unite + "42 01 04 00", "", "A1 B2 union SUM/1", nullptr},
        {A1 + B2 + unite + "1E 01 00 03 42 01 04 00", "", "A1 B2 union 1 add SUM/1", nullptr},
        {A1 + B2 + unite + "13 42 01 04 00", "", "A1 B2 union neg SUM/1", nullptr},
        // Numbers that no formula text holds, a column past the sheet's
        // 256, a call of a number.
        {"1F " + doubleHex(HUGE_VAL), "", nullptr, "can't print formula: a number constant is not finite"},
        {"1F " + doubleHex(-HUGE_VAL), "", nullptr, "can't print formula: a number constant is not finite"},
        {"1F " + doubleHex(std::nan("")), "", nullptr, "can't print formula: a number constant is not finite"},
        {"40 00 00 00 00 00 00 00", "00 00 00 01 " + doubleHex(HUGE_VAL), nullptr,
         "can't print formula: a number constant is not finite"},
        {"24 FF FF FF FF", "", nullptr, "can't print formula: a reference names column 16384, past the sheet's 256"},
        {"25 00 00 01 00 00 00 00 01", "", nullptr, "can't print formula: a reference names column 257, past the sheet's 256"},
        {"2C 00 00 00 01", "", nullptr, "can't print formula: a reference names column 257, past the sheet's 256"},
        {"1E 01 00 1E 02 00 42 02 FF 00", "", nullptr, "can't print formula: a function is called by something other than its name"},
        {"24 00 00 00 C0 1E 02 00 42 02 FF 00", "", nullptr,
         "can't print formula: a function is called by something other than its name"},
    };
    for (const Case& c : cases) {
        std::u16string text;
        try {
            text = print(c.tokens, 0, 0, c.extra);
        } catch (const xlerror& e) {
            EXPECT_STREQ(e.what(), c.message ? c.message : "(printed)") << c.tokens;
            continue;
        }
        if (!c.terms) {
            ADD_FAILURE() << c.tokens << " printed " << utf16ToUtf8(text);
            continue;
        }
        try {
            EXPECT_EQ(ReferenceText(text).postfix(), c.terms) << c.tokens << " printed " << utf16ToUtf8(text);
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.tokens << " printed " << utf16ToUtf8(text) << ", which does not read: " << e.what();
        }
    }
}

// A chain of one reference operator as the applications write it: each
// operator after the one before (the chain groups from the left), the whole
// inside a Mem token and its own parentheses where it is an argument. It
// prints as it was typed, with no parentheses around the operand on the
// left, which groups as the text reads anyway; one on the right that is
// itself a chain of the operator keeps its own.
TEST(FormulaPrinter, ChainsOfOneReferenceOperatorPrintAsWritten)
{
    const std::string A1 = "24 00 00 00 C0 ", B1 = "24 00 00 01 C0 ", C1 = "24 00 00 02 C0 ", D1 = "24 00 00 03 C0 ";
    const std::string A1B2 = "25 00 00 01 00 00 C0 01 C0 ", B1C3 = "25 00 00 02 00 01 C0 02 C0 ",
                      A2C2 = "25 01 00 01 00 00 C0 02 C0 ";
    const std::string isect = "0F ", unite = "10 ", range = "11 ", paren = "15 ";
    const std::string sum = "42 01 04 00", attrSum = "19 10 00 00";
    // A Mem token over the tokens of a subexpression: its size is theirs.
    auto mem = [](const std::string& tokens) {
        const std::size_t bytes = hexBytes(tokens).size();
        char head[16];
        std::snprintf(head, sizeof head, "29 %02X %02X ", static_cast<unsigned>(bytes & 0xFF),
                      static_cast<unsigned>(bytes >> 8));
        return head + tokens;
    };
    struct Case { std::string tokens; const char16_t* text; };
    const Case cases[] = {
        // Unions of three and four, in an argument.
        {mem(A1 + B1 + unite + C1 + unite + paren) + sum, u"SUM((A1,B1,C1))"},
        {mem(A1 + B1 + unite + C1 + unite + paren) + attrSum, u"SUM((A1,B1,C1))"},
        {mem(A1 + B1 + unite + C1 + unite + D1 + unite + paren) + sum, u"SUM((A1,B1,C1,D1))"},
        // An intersection of three, in an argument and alone.
        {mem(A1B2 + B1C3 + isect + A2C2 + isect) + sum, u"SUM(A1:B2 B1:C3 A2:C2)"},
        {A1B2 + B1C3 + isect + A2C2 + isect, u"A1:B2 B1:C3 A2:C2"},
        // A range of three cells.
        {A1 + B1 + range + C1 + range, u"A1:B1:C1"},
        // The same chains grouped from the right keep their parentheses.
        {mem(A1 + B1 + C1 + unite + unite + paren) + sum, u"SUM((A1,(B1,C1)))"},
        {A1B2 + B1C3 + A2C2 + isect + isect, u"A1:B2 (B1:C3 A2:C2)"},
    };
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(print(c.tokens), c.text) << c.tokens;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.tokens << ": " << e.what();
        }
    }
}

// Array constants take their values from the bytes after the tokens, in
// the order of their tokens: columns parted by ",", rows by ";". A string
// value's formatting runs and phonetic block, which its option byte says it
// has, are passed over, so that the values after it read.
TEST(FormulaPrinter, ArrayConstants)
{
    struct Case { std::string tokens, extra; const char16_t* text; };
    const Case cases[] = {
        {"40 00 00 00 00 00 00 00",
         "02 00 00 02 02 00 08 01 00 61 62 01 00 05 00 02 02 00 04 02 00 00 00 63 64 22 22 01 " + doubleHex(1),
         u"{\"ab\",\"cd\",1}"},
        {"40 00 00 00 00 00 00 00", "02 00 00 01 " + doubleHex(1) + " 01 " + doubleHex(2.5) + " 01 " + doubleHex(-3),
         u"{1,2.5,-3}"},
        {"60 00 00 00 00 00 00 00", "01 01 00 04 01 00 00 00 00 00 00 00 10 2A 00 00 00 00 00 00 00 "
                                    "02 03 00 00 61 22 62 00 00 00 00 00 00 00 00 00",
         u"{TRUE,#N/A;\"a\"\"b\",}"},
        {"40 00 00 00 00 00 00 00 40 00 00 00 00 00 00 00 05",
         "00 00 00 01 " + doubleHex(1) + " 00 00 00 02 01 00 01 E9 00", u"{1}*{\"\u00e9\"}"},
        // The rectangles of a PtgMemArea before the array stand before its
        // values.
        {"26 00 00 00 00 09 00 25 00 00 01 00 00 C0 01 C0 40 00 00 00 00 00 00 00 22 02 04 00",
         "01 00 00 00 01 00 00 00 01 00 01 00 00 01 " + doubleHex(1) + " 01 " + doubleHex(2), u"SUM(A1:B2;{1,2})"},
        // Those of two PtgMemArea tokens stand before it, one after the other.
        {"26 00 00 00 00 09 00 25 00 00 01 00 00 C0 01 C0 26 00 00 00 00 09 00 25 00 00 01 00 02 C0 03 C0 "
         "40 00 00 00 00 00 00 00 22 03 04 00",
         "01 00 00 00 01 00 00 00 01 00 01 00 00 00 01 00 02 00 03 00 01 00 00 01 " + doubleHex(1) + " 01 " +
             doubleHex(2),
         u"SUM(A1:B2;C1:D2;{1,2})"},
    };
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(print(c.tokens, 0, 0, c.extra), c.text) << c.tokens;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.tokens << ": " << e.what();
        }
    }
}

// The tokens of a BIFF5 book: a row of 14 bits with the relative flags above
// it and a column of one byte, a defined name's number in 14 bytes, 3-D
// references that name their sheets themselves, strings of 8-bit characters
// in the book's code page.
TEST(FormulaPrinter, Biff5Tokens)
{
    struct Case { std::string tokens; int row, col; const char16_t* text; };
    const Case cases[] = {
        {"44 06 C0 01 44 04 C0 01 03", 0, 0, u"B7+B5"},
        {"44 00 C0 00 41 79 00", 0, 0, u"CODE(A1)"},
        {"44 00 00 01 24 FF 3F FF 03 24 00 80 02 03", 0, 0, u"$B$1+$IV$16384+$C1"},
        {"25 03 C0 04 C0 04 04 19 10 00 00", 0, 0, u"SUM(E4:E5)"},
        {"25 00 00 01 00 00 01", 0, 0, u"$A$1:$B$2"},
        {"4C FF FF 01", 4, 2, u"D4"},           // shared: one row up, one column right
        {"2D 00 C0 01 C0 00 01", 4, 2, u"C5:D6"},
        {"17 08 66 69 6C 65 6E 61 6D 65 42 01 7D 00", 0, 0, u"CELL(\"filename\")"},
        {"17 03 61 22 E9", 0, 0, u"\"a\"\"\u00e9\""},
        {"23 01 00 00 00 00 00 00 00 05 00 78 96 F6 14 24 00 C0 00 42 02 FF 00", 0, 0, u"Rate(A1)"},
        {"43 02 00 00 00 00 00 00 00 00 00 00 00 00 00", 0, 0, u"Tax"},
        {"3A FF FF 00 00 00 00 00 00 00 00 01 00 01 00 10 00 0B", 0, 0, u"Sheet2!$L$17"},
        {"3B FF FF 00 00 00 00 00 00 00 00 03 00 04 00 03 00 04 00 04 04", 0, 0, u"'My Sheet:Year''s Data'!$E$4:$E$5"},
        {"3A FF FF 00 00 00 00 00 00 00 00 FF FF FF FF 00 C0 00", 0, 0, u"#REF!A1"},
        {"3C FF FF 00 00 00 00 00 00 00 00 01 00 01 00 00 00 00", 0, 0, u"Sheet2!#REF!"},
        {"2A 00 00 00 2B 00 00 00 00 00 00 03", 0, 0, u"#REF!+#REF!"},
    };
    for (const Case& c : cases) {
        try {
            EXPECT_EQ(print(c.tokens, c.row, c.col, "", true), c.text) << c.tokens;
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.tokens << ": " << e.what();
        }
    }
    struct Refused { std::string tokens; const char* message; };
    const Refused refused[] = {
        {"3A 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 C0 00",
         "can't print formula: references into other workbooks of a BIFF5 book are not supported"},
        {"39 FF FF 00 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00",
         "can't print formula: external names of a BIFF5 book are not supported"},
        {"18 01 00 00 00 00", "can't recognize formula block: unknown ptg"},
        {"44 00 C0", "GetFormula move1 error"},
        {"17 05 61", "GetFormula move1 error"},
    };
    for (const Refused& c : refused) {
        try {
            std::u16string text = print(c.tokens, 0, 0, "", true);
            ADD_FAILURE() << c.tokens << " printed " << utf16ToUtf8(text);
        } catch (const xlerror& e) {
            EXPECT_STREQ(e.what(), c.message) << c.tokens;
        }
    }
}

// Hostile token streams: every outcome is text or the printer's message.
TEST(FormulaPrinter, ArbitraryBytesNeverBreakIt)
{
    FakeFormulaContext book = makeBook();
    std::uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<std::uint8_t>(seed >> 16);
    };
    const std::uint8_t likely[] = {0x03, 0x05, 0x13, 0x15, 0x17, 0x19, 0x1E, 0x1F, 0x22, 0x23, 0x24,
                                   0x25, 0x2C, 0x3A, 0x3B, 0x41, 0x42, 0x43, 0x44, 0x5A, 0x5B};
    for (int round = 0; round < 20000; ++round) {
        std::vector<std::uint8_t> bytes(next() % 24);
        for (std::uint8_t& b : bytes) b = next() % 3 ? next() : likely[next() % sizeof likely];
        try {
            printFormula(bytes.data(), bytes.size(), book, next(), next());
        } catch (const xlerror&) {
        }
    }
}
