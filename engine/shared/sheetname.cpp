#include "shared/sheetname.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <climits>
#include <new>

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

bool sameSheetName(u16view a, u16view b) noexcept
{
    // (No name of a sheet or a table comes near the limit of ICU's lengths;
    // a text past it is no name of the book.)
    if (a.size() > INT32_MAX || b.size() > INT32_MAX) return a == b;
    UErrorCode status = U_ZERO_ERROR;
    const int order = u_strCaseCompare(a.data(), static_cast<int32_t>(a.size()), b.data(),
                                       static_cast<int32_t>(b.size()), U_FOLD_CASE_DEFAULT, &status);
    return U_SUCCESS(status) ? order == 0 : a == b;
}

u16string sheetNameKey(u16view name)
{
    if (name.empty()) return u16string();
    if (name.size() > INT32_MAX / 3) throw std::bad_alloc();
    // Full case folding makes at most three units of one.
    u16string key(name.size() * 3, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t n = u_strFoldCase(key.data(), static_cast<int32_t>(key.size()), name.data(),
                                    static_cast<int32_t>(name.size()), U_FOLD_CASE_DEFAULT, &status);
    if (U_FAILURE(status)) return u16string(name);
    key.resize(static_cast<std::size_t>(n));
    return key;
}

}  // namespace celvo
