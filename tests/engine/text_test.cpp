/*
 * Checks the UTF-8 and UTF-16 conversions and the text helpers. Ill-formed input in either
 * direction becomes U+FFFD, and the conversions can report that they replaced something. Results
 * are checked when returned as strings, when appended, and when written into storage the caller
 * holds, and the byte counts must agree. utf16ToUtf8 is compared with ICU on random mixed units.
 * compareNoCase must not follow the process locale.
 */
#include "platform/text.h"

#include <unicode/ustring.h>

#include <cstdint>
#include <cwctype>

#include "test_support.h"

using namespace celvo;

TEST(Text, Utf8Utf16RoundTripOutsideTheBmp)
{
    struct Case { const char* utf8; std::u16string utf16; };
    const Case cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"\xC3\xA4\xC3\xB6", u"\u00E4\u00F6"},
        {"\xE2\x82\xAC", u"\u20AC"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"},                         // surrogate pair
        {"x\xF0\x90\x80\x80y\xF4\x8F\xBF\xBF", u"x\U00010000y\U0010FFFF"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToUtf16(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
        // Into storage the caller holds, as many units as bytes.
        std::u16string held(std::string_view(c.utf8).size() + 1, u'#');
        held.resize(toUtf16(c.utf8, held.data()));
        EXPECT_EQ(held, c.utf16) << c.utf8;
    }
    // A four-byte UTF-8 sequence becomes two UTF-16 units.
    EXPECT_EQ(utf8ToUtf16("\xF0\x9F\x98\x80").size(), 2u);
}

TEST(Text, IllFormedInputIsSubstituted)
{
    // One invalid byte becomes one U+FFFD and the text around it is kept.
    EXPECT_EQ(utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(utf8ToUtf16("\xC3"), u"\uFFFD");               // truncated sequence
    char16_t held[4];
    // The buffer form gives the same replacement and returns the single unit it wrote.
    EXPECT_EQ(toUtf16("\xC3", held), 1u);
    EXPECT_EQ(held[0], u'\uFFFD');
    std::u16string lone = u"a";
    lone.push_back(char16_t(0xD800));                       // lone high surrogate
    lone.push_back(u'b');
    EXPECT_EQ(utf16ToUtf8(lone), "a\xEF\xBF\xBD" "b");
}

// The conversion tells whether it replaced anything, so that a caller can
// say so: every kind of ill-formed input does, well-formed text (U+FFFD
// itself and NUL among it) does not.
TEST(Text, ReplacementIsReported)
{
    struct Case {
        const char* what;
        std::string utf8;
        std::u16string utf16;
        bool replaced;
    };
    const std::u16string fffd = u"\uFFFD";
    // A surrogate encoded in UTF-8 gives one replacement per byte, three in all, and the overlong
    // two-byte form gives two. U+FFFD that is already in the text and an embedded NUL count as
    // well formed.
    const Case cases[] = {
        {"plain", "abc", u"abc", false},
        {"non-ASCII", "caf\xC3\xA9 \xF0\x9F\x98\x80", u"caf\u00E9 \U0001F600", false},
        {"U+FFFD written as such", "\xEF\xBF\xBD", fffd, false},
        {"a NUL", std::string("a\0b", 3), std::u16string(u"a\0b", 3), false},
        {"a Latin-1 byte", "caf\xE9", u"caf" + fffd, true},
        {"a surrogate encoded in UTF-8", "a\xED\xA0\x80", u"a" + fffd + fffd + fffd, true},
        {"a sequence cut at the end", "ab\xE2\x82", u"ab" + fffd, true},
        {"an overlong form", "\xC0\x80x", fffd + fffd + u"x", true},
        {"a lone continuation byte", "\x80", fffd, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        bool replaced = false;
        EXPECT_EQ(utf8ToUtf16(c.utf8, replaced), c.utf16);
        EXPECT_EQ(replaced, c.replaced);
        std::u16string held(c.utf8.size() + 1, u'#');
        bool into = false;
        // The buffer form reports replacement through an optional pointer, which must agree with
        // the string form.
        held.resize(toUtf16(c.utf8, held.data(), &into));
        EXPECT_EQ(held, c.utf16);
        EXPECT_EQ(into, c.replaced);
        // A flag already set stays set.
        bool already = true;
        (void)utf8ToUtf16(c.utf8, already);
        EXPECT_TRUE(already);
    }
}

TEST(Text, LoneSurrogatesBecomeReplacementCharacters)
{
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case { std::u16string utf16; std::string utf8; };
    // A high surrogate followed by another high one is replaced, and the second pairs with the low
    // surrogate after it. A low surrogate before a high one gives two replacements. U+DBFF U+DFFF
    // is the highest code point, U+10FFFF. The next case crosses each boundary between the one-,
    // two- and three-byte forms.
    const Case cases[] = {
        {{char16_t(0xDC00)}, fffd},                                        // lone low
        {{u'a', char16_t(0xD83D)}, "a" + fffd},                            // high at the end
        {{char16_t(0xD83D), char16_t(0xD83D), char16_t(0xDE00)}, fffd + "\xF0\x9F\x98\x80"},
        {{char16_t(0xDE00), char16_t(0xD83D)}, fffd + fffd},               // low before high
        {{char16_t(0xD800), u'x', char16_t(0xDFFF)}, fffd + "x" + fffd},
        {{char16_t(0xDBFF), char16_t(0xDFFF)}, "\xF4\x8F\xBF\xBF"},
        {{char16_t(0x7F), char16_t(0x80), char16_t(0x7FF), char16_t(0x800), char16_t(0xFFFF)},
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {{u'a', char16_t(0), u'b'}, std::string("a\0b", 3)},                // NUL inside a view
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(utf16ToUtf8(c.utf16), c.utf8);
        std::string appended = "prefix";
        // appendUtf8 adds to what is already in the string.
        appendUtf8(appended, c.utf16);
        EXPECT_EQ(appended, "prefix" + c.utf8);
        // utf8Size gives the exact byte count of the output.
        EXPECT_EQ(utf8Size(c.utf16), c.utf8.size());
        std::string held(c.utf8.size() + 1, '#');
        // toUtf8 writes exactly that many bytes and no terminator, so the '#' after them stays.
        EXPECT_EQ(toUtf8(c.utf16, held.data()), c.utf8.size());
        EXPECT_EQ(held, c.utf8 + "#");
    }
}

TEST(Text, Utf16ToUtf8AgreesWithIcuOnMixedUnits)
{
    // Texts built from units of every range, surrogates in every order.
    const std::u16string pairAtChunkEnd = std::u16string(127, u'a') + u"\U0001F600" + u"b";
    EXPECT_EQ(utf16ToUtf8(pairAtChunkEnd), std::string(127, 'a') + "\xF0\x9F\x98\x80" + "b");
    // The table holds units from each encoding range, both kinds and both ends of the surrogate
    // ranges, U+FFFD, U+FFFF and NUL.
    const char16_t units[] = {u'A', 0x00E9, 0x07FF, 0x0800, 0x20AC, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xFFFD, 0xFFFF, 0};
    std::uint32_t seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        std::u16string text;
        // A linear congruential step with a fixed seed uses its upper bits. Every tenth round
        // gives a length of 120 to 419, and the other rounds give 0 to 11.
        seed = seed * 1103515245u + 12345u;
        // Now and then a text long enough to be converted in several chunks.
        const std::size_t length = round % 10 == 0 ? 120 + (seed >> 16) % 300 : (seed >> 16) % 12;
        for (std::size_t i = 0; i < length; ++i) {
            seed = seed * 1103515245u + 12345u;
            text.push_back(units[(seed >> 16) % (sizeof units / sizeof units[0])]);
        }
        // Three bytes per unit is always enough: a pair takes four bytes for two units, and a
        // single unit, replaced or not, takes at most three.
        std::string expected(text.size() * 3, '\0');
        int32_t len = 0;
        UErrorCode status = U_ZERO_ERROR;
        // ICU with 0xFFFD as its substitute is the reference output.
        u_strToUTF8WithSub(expected.data(), static_cast<int32_t>(expected.size()), &len, text.data(),
                           static_cast<int32_t>(text.size()), 0xFFFD, nullptr, &status);
        ASSERT_TRUE(U_SUCCESS(status));
        expected.resize(static_cast<std::size_t>(len));
        ASSERT_EQ(utf16ToUtf8(text), expected) << "round " << round;
        ASSERT_EQ(utf8Size(text), expected.size()) << "round " << round;
        // The buffer is exactly as large as the expected output, so writing past it would be out
        // of bounds.
        std::string held(expected.size(), '#');
        ASSERT_EQ(toUtf8(text, held.data()), expected.size()) << "round " << round;
        ASSERT_EQ(held, expected) << "round " << round;
    }
}

TEST(Text, CaseInsensitiveCompareIgnoresProcessLocale)
{
    // Under a Turkish process locale the C library lowers I to dotless i;
    // the comparison must not follow it.
    CELVO_SWITCH_LOCALE(turkish, LC_ALL, "tr_TR.UTF-8");
    // This proves the Turkish locale is really in effect before the cases rely on it.
    ASSERT_EQ(std::towlower(L'I'), static_cast<std::wint_t>(0x0131)) << "the process locale is Turkish";
    struct Case { std::u16string a, b; int expected; };
    // Results are -1, 0 or 1. Dotless i is a letter distinct from i, and a prefix sorts before the
    // longer text.
    const Case cases[] = {
        {u"Sheet1", u"SHEET1", 0},
        {u"PRINT_TITLES", u"print_titles", 0},    // I and i are one letter here
        {u"Print_Area", u"Pr\u0131nt_Area", -1},  // dotless i is a letter of its own
        {u"\u00C4rger", u"\u00E4RGER", 0},        // non-ASCII pair
        {u"\u0416", u"\u0436", 0},                // Cyrillic Zhe
        {u"abc", u"abd", -1},
        {u"abd", u"ABC", 1},
        {u"ab", u"abc", -1},
        {u"", u"", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(compareNoCase(c.a, c.b), c.expected) << utf16ToUtf8(c.a);
    EXPECT_TRUE(equalNoCase(u"Print_Area", u"PRINT_AREA"));
    EXPECT_FALSE(equalNoCase(u"a", u"ab"));
}

TEST(Text, LengthOfNullAndTerminatedText)
{
    // A null pointer counts as empty text, and lengths are counted in UTF-16 units, so one emoji
    // counts as 2.
    EXPECT_EQ(u16len(nullptr), 0u);
    EXPECT_EQ(u16len(u"\U0001F600"), 2u);
    EXPECT_EQ(u16(nullptr).size(), 0u);
}
