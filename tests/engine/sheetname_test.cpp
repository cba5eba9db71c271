// Sheet-name text functions shared by both engines.
#include "test_support.h"

#include <string>
#include <vector>

#include "celvo/xlerror.h"
#include "shared/sheet_name_index.h"
#include "shared/sheetname.h"

namespace celvo {
namespace {

TEST(SheetNames, QuoteUnquoteReplaceSplit)
{
    struct QuoteCase {
        u16string name, quoted;
    };
    // An apostrophe alone does not force quotes ("Year's"), but inside quotes it is doubled. Every
    // pair must also unquote back to the name.
    for (const QuoteCase& c : std::vector<QuoteCase>{{u"Data", u"Data"},
                                                    {u"My Sheet", u"'My Sheet'"},
                                                    {u"Year's Data", u"'Year''s Data'"},
                                                    {u"Year's", u"Year's"},
                                                    {u"", u""}}) {
        EXPECT_EQ(quoteSheetName(c.name), c.quoted) << utf16ToUtf8(c.name);
        EXPECT_EQ(unquoteSheetName(c.quoted), c.name) << utf16ToUtf8(c.quoted);
    }
    struct UnquoteCase {
        u16string text, name;
    };
    // Outer quotes are stripped and doubled apostrophes collapse even without outer quotes, while
    // a single apostrophe is left as it is.
    for (const UnquoteCase& c : std::vector<UnquoteCase>{{u"''", u"'"}, {u"'a'", u"a"}, {u"a''b", u"a'b"}, {u"'", u"'"}})
        EXPECT_EQ(unquoteSheetName(c.text), c.name) << utf16ToUtf8(c.text);

    struct ReplaceCase {
        u16string text, from, to, result;
        bool replaced;
    };
    // The result tells whether anything was replaced. Inserted text is not searched again, so
    // "aaa" with a→aa gives six letters. An empty search string replaces nothing.
    for (const ReplaceCase& c : std::vector<ReplaceCase>{{u"a'b'c", u"'", u"''", u"a''b''c", true},
                                                        {u"aaa", u"a", u"aa", u"aaaaaa", true},
                                                        {u"abc", u"x", u"y", u"abc", false},
                                                        {u"", u"a", u"b", u"", false},
                                                        {u"abc", u"", u"b", u"abc", false}}) {
        u16string text = c.text;
        EXPECT_EQ(replaceAll(text, c.from, c.to), c.replaced) << utf16ToUtf8(c.text);
        EXPECT_EQ(text, c.result);
    }

    u16string before = u"x", after = u"y";
    // With no separator found, before and after keep their old values.
    EXPECT_FALSE(splitString(u"Sheet1", u":", before, after));
    EXPECT_EQ(before + after, u"xy");
    // The separator argument is a set of characters; the text splits at the first one found and
    // the rest is kept whole.
    EXPECT_TRUE(splitString(u"A:B:C", u":!", before, after));
    EXPECT_EQ(before, u"A");
    EXPECT_EQ(after, u"B:C");
}

TEST(SheetNames, CutTo31Units)
{
    // Starting the flag at true shows a call that fails to clear it when nothing is cut.
    bool cut = true;
    EXPECT_EQ(cutSheetName(u"Data", &cut), u"Data");
    EXPECT_FALSE(cut);
    const u16string exact(31, u'x');
    EXPECT_EQ(cutSheetName(exact, &cut), exact);
    EXPECT_FALSE(cut);
    EXPECT_EQ(cutSheetName(exact + u"yz", &cut), exact);
    EXPECT_TRUE(cut);
    // A surrogate pair across the 31st unit is left out whole.
    const u16string pair = u16string(30, u'x') + u"\U0001F600";
    EXPECT_EQ(cutSheetName(pair, &cut), u16string(30, u'x'));
    EXPECT_TRUE(cut);
}

TEST(SheetNames, ForbiddenNamesAreRefused)
{
    struct Case {
        u16string name;
        const char* message;  // null: allowed
    };
    const char* const kChars = "sheet name can't contain [ ] : * ? / \\";
    const char* const kApostrophe = "sheet name can't begin or end with an apostrophe";
    // Other punctuation is allowed. An empty name, any of the seven listed characters, or an
    // apostrophe at either end is refused, and so is History in any letter case. History inside a
    // longer name is allowed.
    const std::vector<Case> cases = {
        {u"Sheet1", nullptr}, {u"Year's data", nullptr}, {u"a-b_c (d) {e} #1 !", nullptr},
        {u"", "sheet name can't be empty"},
        {u"a[b", kChars}, {u"a]b", kChars}, {u"a:b", kChars}, {u"a*b", kChars},
        {u"a?b", kChars}, {u"a/b", kChars}, {u"a\\b", kChars},
        {u"'ab", kApostrophe}, {u"ab'", kApostrophe}, {u"'", kApostrophe},
        {u"History", "sheet name History is reserved"}, {u"HISTORY", "sheet name History is reserved"},
        {u"hiStory", "sheet name History is reserved"}, {u"History1", nullptr}, {u"My History", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf16ToUtf8(c.name));
        try {
            checkSheetName(c.name);
            EXPECT_EQ(c.message, nullptr);
        } catch (const xlerror& e) {
            // An allowed name that throws fails here with its message compared against
            // "(allowed)".
            EXPECT_STREQ(e.what(), c.message ? c.message : "(allowed)");
        }
    }
}

// Two names of one sheet: every letter case through simple case folding,
// each character folded alone to one (the final sigma as the capital,
// Cyrillic and accented Latin letters, letters outside the Basic
// Multilingual Plane); a character that folds only to several stays
// itself, so that the names a book may hold apart are two. The index's
// keys agree.
TEST(SheetNames, SameNameInEveryLetterCase)
{
    struct Case {
        u16string a, b;
        bool same;
    };
    const std::vector<Case> cases = {
        {u"Data", u"DATA", true},
        {u"Σίσυφος", u"ΣΊΣΥΦΟΣ", true},
        {u"Σίσυφος", u"σίσυφοσ", true},
        {u"Данные", u"ДАННЫЕ", true},
        {u"Ёлка", u"ёЛКА", true},
        {u"Éclair Ångström", u"éCLAIR åNGSTRÖM", true},
        {u"\U00010400", u"\U00010428", true},
        {u"Ǆ", u"ǆ", true},
        {u"ẞ", u"ß", true},
        {u"S\xD800", u"s\xD800", true},
        {u"Straße", u"STRASSE", false},
        {u"Straße", u"strasse", false},
        {u"İx", u"i\u0307x", false},
        {u"İx", u"ix", false},
        {u"ﬁ", u"FI", false},
        {u"ﬁ", u"fi", false},
        {u"\U00010400", u"\U00010400x", false},
        {u"\U0001D538x", u"\U0001D539x", false},  // one high surrogate, two low ones
        {u"Data", u"Data2", false},
        {u"Σίσυφος", u"Σισυφος", false},
        {u"S\xD800", u"S\xDC00", false},
        {u"S\xD800", u"S\uFFFD", false},
        {u"a", u"", false},
        {u"", u"", true},
    };
    // Each pair is checked in both orders, and the equality of the two keys must agree with
    // sameSheetName.
    for (const Case& c : cases) {
        SCOPED_TRACE(utf16ToUtf8(c.a) + " / " + utf16ToUtf8(c.b));
        EXPECT_EQ(sameSheetName(c.a, c.b), c.same);
        EXPECT_EQ(sameSheetName(c.b, c.a), c.same);
        EXPECT_EQ(sheetNameKey(c.a) == sheetNameKey(c.b), c.same);
    }
}

}  // namespace
}  // namespace celvo
