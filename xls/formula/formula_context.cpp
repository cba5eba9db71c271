/*
 * Sheet names as formula text shows them, and the default sheet look-ups of FormulaContext.
 * quoteSheetNameForFormula adds apostrophes only when a bare name could misread, and
 * unquoteSheetNameForFormula undoes that. findSheetRange resolves "First:Last" text through
 * sheetCount and sheetName. The default externalSheetIndex refuses every external reference.
 */
#include "xls/formula/formula_context.h"

#include "celvo/xlerror.h"
#include "xls/formula/compiler.h"
#include "shared/cellref.h"
#include "shared/sheetname.h"

namespace celvo {

namespace {

// Letters of any script, digits, "_" and "." can stand in a sheet name
// without apostrophes; everything else (spaces, operators, quotes, "!",
// ":") needs them.
bool isPlainNameChar(char16_t c) noexcept
{
    return c >= 0x80 || isAsciiLetter(c) || isAsciiDigit(c) || c == u'_' || c == u'.';
}

// A name that reads as a cell reference in either notation (A1, R1C1, RC).
bool looksLikeReference(u16view name)
{
    std::size_t i = 0;
    while (i < name.size() && isAsciiLetter(name[i])) ++i;
    std::size_t letters = i;
    while (i < name.size() && isAsciiDigit(name[i])) ++i;
    // A1 shape: one to three letters, then at least one digit. "AB12" is true, while "ABCD1" (four
    // letters) and "Sheet1" (five) fall through to the R1C1 test.
    if (letters > 0 && letters <= 3 && i == name.size() && i > letters) return true;
    const u16string upper = asciiUpper(name);
    if (upper.empty() || upper[0] != u'R') return false;
    i = 1;
    while (i < upper.size() && isAsciiDigit(upper[i])) ++i;
    // "Rate" fails at "A", which is neither a digit nor "C"; "R", "r12", "RC" and "R1C1" all read
    // as references.
    if (i == upper.size()) return true;  // R, R1
    if (upper[i] != u'C') return false;
    ++i;
    while (i < upper.size() && isAsciiDigit(upper[i])) ++i;
    return i == upper.size();  // RC, R1C1, C-less forms above
}

bool needsQuotes(u16view name)
{
    // A leading digit needs quotes, as do an empty name and any name that reads as a reference.
    if (name.empty() || isAsciiDigit(name[0]) || looksLikeReference(name)) return true;
    for (char16_t c : name)
        if (!isPlainNameChar(c)) return true;
    return false;
}

}  // namespace

u16string quoteSheetNameForFormula(u16view name)
{
    if (!needsQuotes(name)) return u16string(name);
    return enclosedIn(name, u'\'');
}

u16string quoteExternalForFormula(u16view text)
{
    return enclosedIn(text, u'\'');
}

u16string unquoteSheetNameForFormula(u16view text)
{
    // Outer apostrophes are stripped only when both ends carry one; "it''s" then becomes "it's",
    // because the second of a doubled pair is skipped.
    if (text.size() >= 2 && text.front() == u'\'' && text.back() == u'\'') text = text.substr(1, text.size() - 2);
    u16string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        if (text[i] == u'\'' && i + 1 < text.size() && text[i + 1] == u'\'') ++i;
    }
    return out;
}

std::uint16_t FormulaContext::externalSheetIndex(const ExternalSheets&)
{
    throw xlerror("sheet is not found");
}

void FormulaContext::findSheetRange(u16view sheetText, int& first, int& last) const
{
    first = last = -1;
    const u16string text = unquoteSheetNameForFormula(sheetText);
    const std::size_t colon = text.find(u':');
    // Without a colon, both halves are the whole name, so a single sheet gives first == last.
    const u16view firstName = colon == u16string::npos ? u16view(text) : u16view(text).substr(0, colon);
    const u16view lastName = colon == u16string::npos ? u16view(text) : u16view(text).substr(colon + 1);
    const int count = sheetCount();
    for (int i = 0; i < count; ++i) {
        const u16string name = sheetName(i);
        // The lowest matching index wins for each end.
        if (first < 0 && sameSheetName(name, firstName)) first = i;
        if (last < 0 && sameSheetName(name, lastName)) last = i;
    }
    if (first < 0 || last < 0) throw xlerror("sheet is not found");
}

}  // namespace celvo
