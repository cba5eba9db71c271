// Tokens of formula text, sheet prefixes and their quoting.
#include "test_support.h"

#include <string>
#include <vector>

#include "shared/formulatext.h"

namespace celvo {
namespace {

// The tokens of a text as "kind:text" items joined by blanks.
std::string tokens(const u16string& text)
{
    // The kind names are picked by using each token's kind as an index into this array, so their
    // order has to follow the kind values tokenizeFormula reports; a kind added there needs its
    // name here at the same position.
    static const char* kinds[] = {"str", "sheet", "err", "num", "word", "br", "{", "}", "sep", "op", "sp", "other"};
    std::string out;
    for (const FormulaToken& t : tokenizeFormula(text)) {
        // The blank goes only between items, so a text with no tokens yields an empty string, as
        // the last case expects.
        if (!out.empty()) out += ' ';
        // A token covers the half-open span [begin, end) of the UTF-16 text, so the length is end
        // - begin; for "SUM(" the word token spans 0 to 3 and prints as word:SUM.
        out += std::string(kinds[t.kind]) + ":" + utf16ToUtf8(text.substr(t.begin, t.end - t.begin));
    }
    return out;
}

// The cases show where the boundaries fall: a sheet prefix keeps its quotes and closing "!" as one
// token, "Sheet1:Sheet3!" is a single token, and "Sheet1:A1" without "!" is word, colon, word.
// Text inside a string stays in its str token. A blank between ranges is an sp token of its own,
// and a quote left open swallows the rest as one other token.
TEST(FormulaText, Tokens)
{
    struct Case {
        u16string text;
        std::string tokens;
    };
    const std::vector<Case> cases = {
        {u"SUM(Data!A1:B2)", "word:SUM op:( sheet:Data! word:A1 op:: word:B2 op:)"},
        {u"'My Sheet'!$A$1+'It''s'!B2", "sheet:'My Sheet'! word:$A$1 op:+ sheet:'It''s'! word:B2"},
        {u"SUM(Sheet1:Sheet3!A1)", "word:SUM op:( sheet:Sheet1:Sheet3! word:A1 op:)"},
        {u"'Jan 1:Mar 2'!A1", "sheet:'Jan 1:Mar 2'! word:A1"},
        {u"[1]Data!A1", "sheet:[1]Data! word:A1"},
        {u"\"Data!A1\"&Data!A1", "str:\"Data!A1\" op:& sheet:Data! word:A1"},
        {u"\"a\"\"b\"", "str:\"a\"\"b\""},
        {u"#REF!A1+#N/A+#DIV/0!", "err:#REF! word:A1 op:+ err:#N/A op:+ err:#DIV/0!"},
        {u"A1:A10 B5:C5", "word:A1 op:: word:A10 sp:  word:B5 op:: word:C5"},
        {u"1.5E-3*.5+2", "num:1.5E-3 op:* num:.5 op:+ num:2"},
        {u"{1,2;3,4}", "{:{ num:1 sep:, num:2 sep:; num:3 sep:, num:4 }:}"},
        {u"1:1+A:A", "num:1 op:: num:1 op:+ word:A op:: word:A"},
        {u"Table1[[#This Row],[Qty]]", "word:Table1 br:[[#This Row],[Qty]]"},
        {u"a<=b<>c>=d", "word:a op:<= word:b op:<> word:c op:>= word:d"},
        {u"_xlfn.XLOOKUP(TRUE,x,y)", "word:_xlfn.XLOOKUP op:( word:TRUE sep:, word:x sep:, word:y op:)"},
        {u"'unclosed", "other:'unclosed"},
        {u"Sheet1:A1", "word:Sheet1 op:: word:A1"},
        {u"", ""},
    };
    // Streaming the input after the check labels any failing case with its formula.
    for (const Case& c : cases) EXPECT_EQ(tokens(c.text), c.tokens) << utf16ToUtf8(c.text);
}

// Splitting a prefix yields the book, the first sheet and the last sheet; a single sheet gives
// equal first and last, the quotes are dropped, and a doubled quote reads back as one.
TEST(FormulaText, SheetPrefixes)
{
    struct Split {
        u16string prefix, book, first, last;
    };
    // A colon splits the pair even inside quotes: 'Jan 1:Mar 2' gives "Jan 1" and "Mar 2", while
    // "[1]Data!" gives book "1".
    for (const Split& c : std::vector<Split>{{u"Data!", u"", u"Data", u"Data"},
                                             {u"'It''s'!", u"", u"It's", u"It's"},
                                             {u"'Jan 1:Mar 2'!", u"", u"Jan 1", u"Mar 2"},
                                             {u"A:B!", u"", u"A", u"B"},
                                             {u"[1]Data!", u"1", u"Data", u"Data"},
                                             {u"[Book.xlsx]'My Data'!", u"Book.xlsx", u"My Data", u"My Data"}}) {
        const SheetPrefixNames n = splitSheetPrefix(c.prefix);
        EXPECT_EQ(n.book, c.book) << utf16ToUtf8(c.prefix);
        EXPECT_EQ(n.first, c.first) << utf16ToUtf8(c.prefix);
        EXPECT_EQ(n.last, c.last) << utf16ToUtf8(c.prefix);
    }
    struct Text {
        u16string first, last, prefix;
    };
    // A name is quoted when it has a blank, a hyphen, a quote or a leading digit, or when it reads
    // as a cell address (A1, XFD1, R1C1, rc) or as TRUE. ABCD1 stays bare because its letters lie
    // past the last column, XFD. Non-ASCII letters stay bare. A pair with one quoted name is
    // quoted as a whole.
    for (const Text& c : std::vector<Text>{{u"Data", u"Data", u"Data!"},
                                           {u"Sheet_1", u"Sheet_1", u"Sheet_1!"},
                                           {u"Data 2024", u"Data 2024", u"'Data 2024'!"},
                                           {u"A-B", u"A-B", u"'A-B'!"},
                                           {u"1st", u"1st", u"'1st'!"},
                                           {u"It's", u"It's", u"'It''s'!"},
                                           {u"A1", u"A1", u"'A1'!"},
                                           {u"XFD1", u"XFD1", u"'XFD1'!"},
                                           {u"R1C1", u"R1C1", u"'R1C1'!"},
                                           {u"rc", u"rc", u"'rc'!"},
                                           {u"TRUE", u"TRUE", u"'TRUE'!"},
                                           {u"ABCD1", u"ABCD1", u"ABCD1!"},
                                           {u"R\u00E9sum\u00E9", u"R\u00E9sum\u00E9", u"R\u00E9sum\u00E9!"},
                                           {u"First", u"Last", u"First:Last!"},
                                           {u"My Sheet", u"Last", u"'My Sheet:Last'!"}}) {
        // Both sides are compared as UTF-8 so that a failure prints readable text.
        EXPECT_EQ(utf16ToUtf8(sheetPrefixText(c.first, c.last)), utf16ToUtf8(c.prefix));
        // What is written reads back as the same sheets.
        const SheetPrefixNames n = splitSheetPrefix(sheetPrefixText(c.first, c.last));
        // Reading the written prefix back must give the same pair, which checks the quoting and
        // the doubling of quotes together.
        EXPECT_EQ(n.first, c.first);
        EXPECT_EQ(n.last, c.last);
    }
}

// Commas join only references: "B1:B2,C3" passes while "1,2", "A1,1" and "(1,A1)" fail. Commas
// between function arguments may leave an argument empty, as in "IF(A1,,2)". A blank between two
// operands counts only when both are references ("1 2" fails). Array constants take constants only
// ("{1,A1}" fails), and an unknown error such as "#BOGUS!" fails.
TEST(FormulaText, WellFormed)
{
    struct Case {
        u16string text;
        bool wellFormed;
    };
    const std::vector<Case> cases = {
        // One expression.
        {u"1", true},
        {u"A1*2", true},
        {u"SUM(A1:B2)", true},
        {u"-A1%+2^3", true},
        {u"+1", true},
        {u" SUM(1, 2) ", true},
        {u"\"a\"\"b\"&\"\"", true},
        {u"SUM()", true},
        {u"IF(A1,,2)", true},
        {u"SUM(1,)", true},
        {u"NOW()", true},
        {u"'My Sheet'!$A$1+Data!B2", true},
        {u"SUM(Sheet1:Sheet3!A1)", true},
        {u"SUM(1:3,A:C)", true},
        {u"Data!1:3", true},
        {u"{1,2;3,-4}", true},
        {u"{\"a\",TRUE,#N/A}", true},
        {u"#REF!A1*2", true},
        {u"SUM(#REF!A1:B2)", true},
        {u"Data!#REF!+#DIV/0!", true},
        {u"Table1[[#This Row],[Qty]]*2", true},
        {u"A1:B2 B1:C3", true},
        {u"SUM((A1,B1))", true},
        {u"B1:B2,C3", true},
        {u"A1,B2:C3 D4, D1", true},
        {u"a<=b<>c>=d", true},
        {u"_xlfn.XLOOKUP(TRUE,x,y)", true},
        {u"((1))", true},
        {u"true", true},
        // Not one expression.
        {u"", false},
        {u" ", false},
        {u"SUM(", false},
        {u"A1+", false},
        {u"1 2", false},
        {u"\"a\" \"b\"", false},
        {u"SUM(A 1,B 2)", false},
        {u"((1)", false},
        {u"(1))", false},
        {u"1)", false},
        {u"()", false},
        {u"*1", false},
        {u"A1:", false},
        {u"\"open", false},
        {u"\"a\"\"", false},
        {u"'unclosed", false},
        {u"{1,2", false},
        {u"{1,A1}", false},
        {u"{}", false},
        {u"#BOGUS!", false},
        {u"#", false},
        {u"Data!", false},
        {u"1A", false},
        {u"A1@B1", false},
        {u"(1,2)", false},
        {u"1,2", false},
        {u"A1,1", false},
        {u"1,A1", false},
        {u"(1,A1)", false},
        {u"SUM((1,A1))", false},
        {u"\"a\",A1", false},
        {u"A1+1,B1", false},
        {u"(A1+1,B1)", false},
        {u"A1,", false},
        {u",A1", false},
        {u"Table1[Qty", false},
        {u"1+=2", false},
    };
    // Each case is checked on its own, and the formula is printed when the result differs.
    for (const Case& c : cases) EXPECT_EQ(isWellFormedFormula(c.text), c.wellFormed) << utf16ToUtf8(c.text);
    // Nesting beyond what any application reads is refused, without
    // running out of stack.
    const u16string deep = u16string(100000, u'(') + u"1" + u16string(100000, u')');
    // 100000 nested parentheses must be refused, and the check must come back without exhausting
    // the stack.
    EXPECT_FALSE(isWellFormedFormula(deep));
    const u16string nested = u16string(100, u'(') + u"1" + u16string(100, u')');
    // 100 levels must still pass, so the nesting limit lies somewhere between 100 and 100000.
    EXPECT_TRUE(isWellFormedFormula(nested));
}

// Each formula is run in both forms: WholeReference turns the whole reference into #REF!, and
// PrefixOnly replaces only the sheet prefix and keeps the cell part. A range of sheets that ends
// at the deleted sheet shrinks to the sheet before it, and one that starts there shrinks to the
// sheet after it. Gone:Gone is lost. Strings, the longer name Gone2 and a reference into another
// book ([1]Gone) stay.
TEST(FormulaText, SheetReferencesRemoved)
{
    struct Case {
        u16string text, whole, prefix;
    };
    // The sheets are Before, Gone and After; Gone is deleted.
    const std::vector<Case> cases = {
        {u"Gone!A1*2", u"#REF!*2", u"#REF!A1*2"},
        {u"'gone'!$A$1+After!A1", u"#REF!+After!A1", u"#REF!$A$1+After!A1"},
        {u"SUM(Gone!A1:B2)", u"SUM(#REF!)", u"SUM(#REF!A1:B2)"},
        {u"SUM(Gone!1:3,Gone!A:A)", u"SUM(#REF!,#REF!)", u"SUM(#REF!1:3,#REF!A:A)"},
        {u"Gone!#REF!", u"#REF!", u"#REF!#REF!"},
        {u"Gone!Price*2", u"#REF!*2", u"#REF!Price*2"},
        {u"SUM(Before:Gone!A1)", u"SUM(Before!A1)", u"SUM(Before!A1)"},
        {u"SUM(Gone:After!A1)", u"SUM(After!A1)", u"SUM(After!A1)"},
        {u"SUM('Before:Gone'!A1)", u"SUM(Before!A1)", u"SUM(Before!A1)"},
        {u"SUM(Gone:Gone!A1)", u"SUM(#REF!)", u"SUM(#REF!A1)"},
        {u"\"Gone!A1\"&Gone2!A1", u"\"Gone!A1\"&Gone2!A1", u"\"Gone!A1\"&Gone2!A1"},
        {u"[1]Gone!A1", u"[1]Gone!A1", u"[1]Gone!A1"},
        {u"SUM(Gone!Things[Qty])+1", u"SUM(#REF!)+1", u"SUM(#REF!Things[Qty])+1"},
    };
    for (const Case& c : cases) {
        for (const auto form : {RemovedSheetRef::WholeReference, RemovedSheetRef::PrefixOnly}) {
            const u16string& want = form == RemovedSheetRef::WholeReference ? c.whole : c.prefix;
            u16string text = c.text;
            // The return value must be true exactly when the text changed; "[1]Gone!A1" stays as
            // it is and must return false.
            EXPECT_EQ(removeSheetReferences(text, u"Gone", u"Before", u"After", form), c.text != want)
                << utf16ToUtf8(c.text);
            EXPECT_EQ(utf16ToUtf8(text), utf16ToUtf8(want));
            if (form == RemovedSheetRef::WholeReference) {
                // Only the whole-reference form is required to parse as one expression; in
                // PrefixOnly form results such as "#REF!#REF!" keep the cell part behind the
                // error.
                EXPECT_TRUE(isWellFormedFormula(text)) << utf16ToUtf8(text);
            }
        }
    }
}

// A sheet's name is matched in every letter case through simple case
// folding, one character to one; a name that only a folding of one
// character to several would match ("STRASSE" for "Straße"), a string that
// holds the name and a sheet whose name begins with it stay.
TEST(FormulaText, SheetReferencesRemovedInEveryLetterCase)
{
    struct Case {
        u16string gone, text, after;
    };
    const std::vector<Case> cases = {
        {u"Σίσυφος", u"'ΣΊΣΥΦΟΣ'!A1*2", u"#REF!*2"},
        {u"Σίσυφος", u"SUM(σίσυφοσ!A1:A3)+'Σίσυφος'!B1", u"SUM(#REF!)+#REF!"},
        {u"Σίσυφος", u"\"'Σίσυφος'!A1\"&'ΣΊΣΥΦΟΣ2'!A1&Σίσυφος2!A1", u"\"'Σίσυφος'!A1\"&'ΣΊΣΥΦΟΣ2'!A1&Σίσυφος2!A1"},
        {u"Straße", u"STRASSE!A1+strasse!B2", u"STRASSE!A1+strasse!B2"},
        {u"Straße", u"STRAßE!A1+'straße'!B2+STRASSE!C3", u"#REF!+#REF!+STRASSE!C3"},
        {u"İx", u"'i\u0307x'!A1+İX!A2", u"'i\u0307x'!A1+#REF!"},
        {u"\U00010400x", u"'\U00010428X'!A1", u"#REF!"},
        {u"Data", u"DATA!A1+DATAX!A1+\"Data!A1\"", u"#REF!+DATAX!A1+\"Data!A1\""},
    };
    // Before and After are passed empty here, since no case names a range of sheets.
    for (const Case& c : cases) {
        u16string text = c.text;
        EXPECT_EQ(removeSheetReferences(text, c.gone, u"", u""), c.text != c.after) << utf16ToUtf8(c.text);
        EXPECT_EQ(utf16ToUtf8(text), utf16ToUtf8(c.after));
    }
}

// References to the tables that went with a deleted sheet (Things, My_Table,
// Πίνακας and AB), structured and bare, become #REF!; those of other tables,
// and texts that only look like them, stay.
TEST(FormulaText, TableReferencesRemoved)
{
    struct Case {
        u16string text, after;
    };
    const std::vector<Case> cases = {
        {u"SUM(Things[Qty])", u"SUM(#REF!)"},
        {u"things[[#This Row],[Qty]]*2", u"#REF!*2"},
        {u"SUM(Things[])+Kept[Qty]", u"SUM(#REF!)+Kept[Qty]"},
        {u"COUNTA(Things[#All])&\"Things[Qty]\"", u"COUNTA(#REF!)&\"Things[Qty]\""},
        {u"Thingsx[Qty]+Thingsx", u"Thingsx[Qty]+Thingsx"},
        {u"My_Table[[Qty]:[Price]]", u"#REF!"},
        {u"[1]Sheet!Things[Qty]", u"[1]Sheet!Things[Qty]"},
        {u"Things[Qty]:Things[Price]", u"#REF!:#REF!"},
        // A bare table name is a reference to the table, in any letter case
        // (a final sigma as a capital one); a function, a name a sheet
        // prefix scopes, a string, the end of a range of columns and a
        // longer name are no table's.
        {u"ROWS(Things)", u"ROWS(#REF!)"},
        {u"SUM(THINGS)+ROWS( my_table )", u"SUM(#REF!)+ROWS( #REF! )"},
        {u"Thingsx[Qty]+Things", u"Thingsx[Qty]+#REF!"},
        {u"COUNTA(ΠΊΝΑΚΑΣ)", u"COUNTA(#REF!)"},
        {u"Things(1)+Other!Things+[1]Book!Things", u"Things(1)+Other!Things+[1]Book!Things"},
        {u"\"Things\"&Things2&Thing&Πίνακας2", u"\"Things\"&Things2&Thing&Πίνακας2"},
        {u"SUM(AB:AB)+ROWS(AB)", u"SUM(AB:AB)+ROWS(#REF!)"},
    };
    // The same four table names serve every case. AB is also a column name, which checks that
    // "AB:AB" stays a column range.
    const std::vector<u16string> tables = {u"Things", u"My_Table", u"Πίνακας", u"AB"};
    for (const Case& c : cases) {
        u16string text = c.text;
        // Like the sheet removal, the call returns true only when the text changed.
        EXPECT_EQ(removeTableReferences(text, tables), c.text != c.after) << utf16ToUtf8(c.text);
        EXPECT_EQ(utf16ToUtf8(text), utf16ToUtf8(c.after));
        // Every result, changed or not, must still parse, so "#REF!:#REF!" counts as one
        // expression.
        EXPECT_TRUE(isWellFormedFormula(text)) << utf16ToUtf8(text);
    }
    u16string none = u"SUM(Things[Qty])";
    // An empty list of tables leaves the text untouched and reports no change.
    EXPECT_FALSE(removeTableReferences(none, {}));
}

TEST(FormulaText, ReferencesShifted)
{
    struct Case {
        u16string text;
        int rows, cols;
        u16string shifted;
    };
    // Parts with "$" stay put and the others move, so "C$3" shifted by one row and one column
    // gives "D$3". Row spans shift only by rows and column spans only by columns: "1:1" becomes
    // "2:2" and "A:A" becomes "B:B". A row or column moved before 1 or past row 1048576 or column
    // XFD turns into #REF!, and a range with a lost end becomes one #REF!. Lower-case addresses
    // come out upper case, so "a1" shifted by one row and one column gives "B2".
    const std::vector<Case> cases = {
        {u"A1+$B$2+C$3+$D4", 1, 1, u"B2+$B$2+D$3+$D5"},
        {u"SUM(A1:B2)*Data!C3+'My Sheet'!D4", 2, 0, u"SUM(A3:B4)*Data!C5+'My Sheet'!D6"},
        {u"SUM(1:1)+COUNT(A:A)+$2:$2", 1, 1, u"SUM(2:2)+COUNT(B:B)+$2:$2"},
        {u"\"A1\"&TRUE&FALSE&LOG10(A1)", 1, 0, u"\"A1\"&TRUE&FALSE&LOG10(A2)"},
        {u"MyName+Tbl1[Qty]+_xlfn.X(A1)", 3, 3, u"MyName+Tbl1[Qty]+_xlfn.X(D4)"},
        {u"A1-1", -1, 0, u"#REF!-1"},
        {u"SUM(A1:B2)", 0, -1, u"SUM(#REF!)"},
        {u"XFD1048576", 0, 0, u"XFD1048576"},
        {u"XFD1", 0, 1, u"#REF!"},
        {u"{1,2;3,4}+#REF!+1.5E3", 5, 5, u"{1,2;3,4}+#REF!+1.5E3"},
        {u"a1+b$2", 1, 1, u"B2+C$2"},
    };
    // Names, table parts, function names such as LOG10 and constants pass through unchanged.
    for (const Case& c : cases)
        EXPECT_EQ(utf16ToUtf8(shiftFormulaText(c.text, c.rows, c.cols)), utf16ToUtf8(c.shifted)) << utf16ToUtf8(c.text);
}


// References keep pointing at their cells when rows or columns of the sheet
// named "Data" are inserted or removed; "home" says whether the formula
// stands on that sheet.
TEST(FormulaText, ReferencesFollowEdits)
{
    // The two helpers differ only in the first field, true for columns, and fill the last two
    // fields with 0 and true in every case.
    auto rows = [](bool insert, int first, int count) { return GridEdit{false, insert, first, count, 0, true}; };
    auto cols = [](bool insert, int first, int count) { return GridEdit{true, insert, first, count, 0, true}; };
    struct Case {
        u16string text;
        GridEdit edit;
        bool home;
        bool name;
        u16string edited;  // empty: unchanged
    };
    // The first edited row or column counts from zero, and an insert goes before it: rows(true, 2,
    // 2) puts two rows ahead of row 3, so A6 becomes A8 and A1 stays. A range end that would pass
    // row 1048576 is held there, as A1048575 plus 3 shows, and a range that already ends there
    // does not change. Without home, a bare reference stays, and a sheet match ignores letter case
    // ('data'). For a defined name, relative parts stay while absolute ones move or are lost.
    const std::vector<Case> cases = {
        // Cells below (right of) the edit move; "$" makes no difference.
        {u"A1+A6+$B$7", rows(true, 2, 2), true, false, u"A1+A8+$B$9"},
        {u"A1+A6+$B$7", rows(false, 2, 2), true, false, u"A1+A4+$B$5"},
        {u"C1+$D$2+B3", cols(true, 2, 1), true, false, u"D1+$E$2+B3"},
        // A reference into removed cells is lost, with its sheet prefix.
        {u"A3+1", rows(false, 2, 2), true, false, u"#REF!+1"},
        {u"SUM(Data!A3:B4)", rows(false, 2, 2), false, false, u"SUM(#REF!)"},
        // Ranges shrink and grow, and a whole-sheet span stays whole.
        {u"SUM(A1:A6)", rows(false, 2, 2), true, false, u"SUM(A1:A4)"},
        {u"SUM(A1:A6)", rows(true, 2, 3), true, false, u"SUM(A1:A9)"},
        {u"SUM(A3:A6)", rows(true, 2, 1), true, false, u"SUM(A4:A7)"},
        {u"SUM(A1:A2)", rows(true, 2, 1), true, false, u""},
        {u"SUM(3:5)+COUNT(B:B)", rows(false, 0, 1), true, false, u"SUM(2:4)+COUNT(B:B)"},
        {u"COUNT(A:C)+SUM(2:2)", cols(false, 1, 1), true, false, u"COUNT(A:B)+SUM(2:2)"},
        {u"SUM(1:1048576)", rows(true, 0, 5), true, false, u""},
        // Pushed off the sheet.
        {u"A1048576", rows(true, 0, 1), true, false, u"#REF!"},
        {u"SUM(A1048570:A1048576)", rows(true, 1048572, 1), true, false, u""},
        {u"SUM(A1048570:A1048575)", rows(true, 1048572, 3), true, false, u"SUM(A1048570:A1048576)"},
        // Other sheets' references, strings, names and functions stay.
        {u"Other!A6+\"A6\"+LOG10(A6)+Data!A6", rows(true, 0, 1), false, false, u"Other!A6+\"A6\"+LOG10(A6)+Data!A7"},
        {u"'data'!A6+Sheet1:Data!A6+[1]Data!A6", rows(true, 0, 1), false, false, u"'data'!A7+Sheet1:Data!A6+[1]Data!A6"},
        {u"A6+Other!A6", rows(true, 0, 1), true, false, u"A7+Other!A6"},
        {u"A6", rows(true, 0, 1), false, false, u""},
        // Defined names: absolute references move, relative ones stay.
        {u"Data!$A$6:$B$7", rows(true, 0, 1), false, true, u"Data!$A$7:$B$8"},
        {u"Data!A6", rows(true, 0, 1), false, true, u""},
        {u"Data!$A$3", rows(false, 2, 1), false, true, u"#REF!"},
    };
    for (const Case& c : cases) {
        u16string text = c.text;
        // The sheet being edited is always "Data"; home and name come from the case.
        const FormulaEditPlace place{c.home, u"Data", c.name};
        const bool changed = editFormulaReferences(text, c.edit, place);
        // The result must report a change exactly when the case gives an edited text, so an empty
        // edited text stands for a formula that must stay as it is.
        EXPECT_EQ(changed, !c.edited.empty()) << utf16ToUtf8(c.text);
        EXPECT_EQ(utf16ToUtf8(text), utf16ToUtf8(c.edited.empty() ? c.text : c.edited)) << utf16ToUtf8(c.text);
    }
}

}  // namespace
}  // namespace celvo
