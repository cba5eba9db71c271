// Number-format ids as both file formats number them: 0 to 163 are built in,
// 164 and above name the book's custom formats.
#pragma once

#include "celvo/xlerror.h"
#include "platform/text.h"

namespace celvo {

constexpr int kFirstCustomNumFormat = 164;

// Throws what SetFormatNumFormat reports for an id that a format can't take:
// one outside 0 to 65535 ("number format id is out of range"), or a custom id
// that the book does not hold (`held` false: "custom number format not
// found").
inline void checkNumFormatId(int id, bool held)
{
    if (id < 0 || id > 0xFFFF) throw xlerror("number format id is out of range");
    if (id >= kFirstCustomNumFormat && !held) throw xlerror("custom number format not found");
}

// Whether a built-in number format shows a date or a time: 1 for ids 14 to
// 22 and 45 to 47, and for the East Asian dates and times, 27 to 36 and 50
// to 58 (which a book need not define: LibreOffice shows a number of such
// an id as a date or a time, and xlrd takes it for a date); 0 for 0 to 13,
// 37 to 44, 48 and 49; -1 for any other id, whose text (a custom format's)
// decides. Both engines ask this only of an id the book does not define:
// where it defines one, its text decides.
inline int builtInNumFormatIsDate(int id) noexcept
{
    if (id >= 0 && id <= 13) return 0;
    if (id >= 14 && id <= 22) return 1;
    if (id >= 27 && id <= 36) return 1;
    if (id >= 37 && id <= 44) return 0;
    if (id >= 45 && id <= 47) return 1;
    if (id == 48 || id == 49) return 0;
    if (id >= 50 && id <= 58) return 1;
    return -1;
}

// Whether the text between square brackets of a number format counts an
// elapsed time ([h], [mm], [ss]): one of the letters h, m, s, repeated.
inline bool numFormatBracketIsElapsed(u16view inside) noexcept
{
    if (inside.empty()) return false;
    const auto lower = [](char16_t ch) { return static_cast<char16_t>(ch | 0x20); };  // ASCII letters
    const char16_t first = lower(inside[0]);
    if (first != u'h' && first != u'm' && first != u's') return false;
    for (char16_t ch : inside)
        if (lower(ch) != first) return false;
    return true;
}

// Whether the text from `at` begins with the keyword General, in any case.
inline bool numFormatGeneralAt(u16view text, std::size_t at) noexcept
{
    constexpr char kGeneral[] = "general";
    constexpr std::size_t kLength = sizeof kGeneral - 1;
    if (text.size() - at < kLength) return false;
    for (std::size_t k = 0; k < kLength; ++k)
        if (static_cast<char16_t>(text[at + k] | 0x20) != static_cast<char16_t>(kGeneral[k])) return false;
    return true;
}

// A number-format text shows a date or a time when one of the format codes
// of its first section is a date or time code: one of the letters m d y h s
// (either case); the era codes, g (either case: g, gg and ggg name the era,
// as in `[$-411]ggge"年"`) and a lower-case e (the year of the era); or an
// elapsed time in square brackets. An e or E before a sign or a digit
// placeholder is the exponent of a scientific format (`0.00E+00`,
// `0.0e-0`, `0e0`), and an upper-case E is no date code at all, as Gnumeric
// reads it. What the format prints as it is does not count: the keyword
// General, text in double quotes, the character after a backslash, the
// character whose width "_" leaves or that "*" repeats, and the other
// bracketed parts (colours, conditions, currencies and locales such as
// [Red], [>100], [$€-407] or [$-411]). So `0 "pcs"` and `0.00E+00` are
// numbers, `yyyy-mm-dd`, `[h]:mm` and `ggge` dates.
//
// The first section decides for every number, whichever section shows it,
// as openpyxl decides: `0;e`, `0;-0;0;e` and `0;yyyy` are numbers, `yyyy;0`
// and `dd/mm/yyyy;@` dates. (LibreOffice takes a format whose sections mix
// dates and numbers for a number, Gnumeric decides by the section that
// shows the number: both read the numbers of `0;e` that its first section
// shows as numbers.) The first section ends at the first semicolon that is
// no part of quoted text, of a bracketed part or of what a backslash, "_"
// or "*" takes (`"a;b"yyyy` is a date); a condition in it does not hand the
// decision to another section (`[<0]yyyy;0` is a date), and an empty first
// section or the text section `@` shows no date (`;e`, `@;yyyy`).
inline bool numFormatTextIsDate(u16view text) noexcept
{
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        switch (text[i]) {
        case u'"':
            // Quoted text runs to the next quote (or to the end).
            ++i;
            while (i < n && text[i] != u'"') ++i;
            break;
        case u'\\': case u'_': case u'*': ++i; break;
        case u';': return false;  // the end of the first section
        case u'[': {
            std::size_t close = i + 1;
            while (close < n && text[close] != u']') ++close;
            if (numFormatBracketIsElapsed(text.substr(i + 1, close - i - 1))) return true;
            i = close;
            break;
        }
        case u'm': case u'd': case u'y': case u'h': case u's':
        case u'M': case u'D': case u'Y': case u'H': case u'S': return true;
        case u'g': case u'G':
            if (!numFormatGeneralAt(text, i)) return true;
            i += 6;  // past "General"
            break;
        case u'e': {
            const char16_t next = i + 1 < n ? text[i + 1] : u'\0';
            if (next != u'+' && next != u'-' && next != u'0' && next != u'#' && next != u'?') return true;
            break;
        }
        default: break;
        }
    }
    return false;
}

}  // namespace celvo
