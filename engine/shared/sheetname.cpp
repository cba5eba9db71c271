#include "shared/sheetname.h"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include "celvo/xlerror.h"
#include "shared/sheet_name_index.h"

namespace celvo {

bool replaceAll(u16string& text, const u16string& from, const u16string& to)
{
    if (text.empty() || from.empty()) return false;
    bool replaced = false;
    for (std::size_t at = text.find(from); at != u16string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
        replaced = true;
    }
    return replaced;
}

bool splitString(const u16string& text, const u16string& separators, u16string& before, u16string& after)
{
    const std::size_t at = text.find_first_of(separators);
    if (at == u16string::npos) return false;
    before = text.substr(0, at);
    after = text.substr(at + 1);
    return true;
}

u16string enclosedIn(u16view text, char16_t mark)
{
    u16string out;
    enclosedIn(out, text, mark);
    return out;
}

void enclosedIn(u16string& out, u16view text, char16_t mark)
{
    out += mark;
    for (char16_t c : text) {
        if (c == mark) out += mark;
        out += c;
    }
    out += mark;
}

u16string quoteSheetName(const u16string& name)
{
    if (name.find(u' ') == u16string::npos) return name;
    return enclosedIn(name, u'\'');
}

u16string unquoteSheetName(const u16string& text)
{
    u16string name = text;
    if (name.size() > 2 && name.front() == u'\'' && name.back() == u'\'') name = name.substr(1, name.size() - 2);
    replaceAll(name, u"''", u"'");
    return name;
}

u16string cutSheetName(u16view name, bool* cut)
{
    std::size_t n = name.size();
    *cut = n > 31;
    if (n > 31) {
        n = 31;
        // Keep a character outside the Basic Multilingual Plane whole.
        if (isHighSurrogate(name[30])) n = 30;
    }
    return u16string(name.substr(0, n));
}

void checkSheetName(u16view name)
{
    if (name.empty()) throw xlerror("sheet name can't be empty");
    if (name.find_first_of(u"[]:*?/\\") != u16view::npos)
        throw xlerror("sheet name can't contain [ ] : * ? / \\");
    if (name.front() == u'\'' || name.back() == u'\'') throw xlerror("sheet name can't begin or end with an apostrophe");
    // The applications keep this name for the change history of a shared
    // book, and some readers refuse a book that has a sheet of that name.
    if (equalNoCase(name, u"History")) throw xlerror("sheet name History is reserved");
}

namespace {

// The code point at `at`, and `at` moved past it: a surrogate pair is one
// code point, and a surrogate that stands alone is its own.
UChar32 codePointAt(u16view text, std::size_t& at) noexcept
{
    const char16_t unit = text[at++];
    if (isHighSurrogate(unit) && at < text.size() && text[at] >= 0xDC00 && text[at] <= 0xDFFF)
        return U16_GET_SUPPLEMENTARY(unit, text[at++]);
    return unit;
}

// A code point through Unicode's simple case folding: one character to one
// ("Σ" and the final "ς" to "σ", "Ω" to "ω"). A character that folds only
// to several ("ß" to "ss", "ﬁ" to "fi", "İ" to "i" and a dot above) stays
// as it is.
UChar32 foldedAlone(UChar32 c) noexcept { return u_foldCase(c, U_FOLD_CASE_DEFAULT); }

}  // namespace

bool sameSheetName(u16view a, u16view b) noexcept
{
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size())
        if (foldedAlone(codePointAt(a, i)) != foldedAlone(codePointAt(b, j))) return false;
    return i == a.size() && j == b.size();
}

u16string sheetNameKey(u16view name)
{
    // Each character gives one: as many units as the name, or, seldom, a
    // unit more where a character of the Basic Multilingual Plane folds to
    // one outside it.
    u16string key;
    key.reserve(name.size());
    for (std::size_t at = 0; at < name.size();) {
        const UChar32 c = foldedAlone(codePointAt(name, at));
        if (c <= 0xFFFF) {
            key += static_cast<char16_t>(c);
        } else {
            key += static_cast<char16_t>(U16_LEAD(c));
            key += static_cast<char16_t>(U16_TRAIL(c));
        }
    }
    return key;
}

}  // namespace celvo
