/*
 * Converts formula text between R1C1 and A1 references, relative to a given cell. The formula is
 * split into tokens: runs of letters and digits (keeping "$" and the bracketed offsets of R[..]
 * and C[..] inside one token), or runs of other characters. Each token is passed to a converter,
 * which returns anything that is not a reference unchanged. Tokens inside quotes, or followed by
 * "(" or "!", are copied as they are, and all tokens are appended in order.
 */
#include "shared/r1c1.h"

#include "shared/cellref.h"

namespace celvo {

namespace {

bool isWordChar(char16_t c) noexcept { return isAsciiLetter(c) || isAsciiDigit(c); }

bool isRowOrColLetter(char16_t c) noexcept
{
    return c == u'R' || c == u'r' || c == u'C' || c == u'c';
}

// Reads one part of an R1C1 reference starting at pos: either "[offset]"
// (relative) or digits (absolute; none: relative with offset 0). Returns
// false when the bracket is not closed.
bool readR1C1Part(u16view t, std::size_t& pos, bool& relative, int& number)
{
    relative = false;
    // "[-3]" gives a relative offset of -3.
    if (pos < t.size() && t[pos] == u'[') {
        std::size_t start = ++pos;
        if (pos < t.size() && t[pos] == u'-') ++pos;
        while (pos < t.size() && isAsciiDigit(t[pos])) ++pos;
        if (pos >= t.size() || t[pos] != u']') return false;
        relative = true;
        number = wstrToInt(t.substr(start, pos - start));
        ++pos;
        return true;
    }
    std::size_t start = pos;
    while (pos < t.size() && isAsciiDigit(t[pos])) ++pos;
    // No digits, as in the R of "RC", means the same row or column as the base cell.
    if (pos == start) {
        relative = true;
        number = 0;
    } else {
        number = wstrToInt(t.substr(start, pos - start));
    }
    return true;
}

// Tracks whether the scan is inside double quotes or apostrophes.
struct QuoteState {
    bool inDouble = false;
    bool inSingle = false;
    bool inside() const noexcept { return inDouble || inSingle; }
    void feed(u16view token) noexcept
    {
        for (char16_t c : token) {
            // An apostrophe inside double quotes, or a double quote inside apostrophes, does not
            // toggle the other state.
            if (c == u'"' && !inSingle) inDouble = !inDouble;
            else if (c == u'\'' && !inDouble) inSingle = !inSingle;
        }
    }
};

// The first token of text, taken off its front; empty when text is empty.
// The rest stays a view of the same characters, so that reading a formula
// token by token costs in proportion to its length.
u16view takeFormulaToken(u16view& text)
{
    if (text.empty()) return {};
    const bool word = isWordChar(text[0]) || text[0] == u'$';
    bool inBracket = false;
    std::size_t i = 1;
    for (; i < text.size(); ++i) {
        char16_t c = text[i];
        char16_t prev = text[i - 1];
        // The '-' of "R[-1]" would otherwise end the word token. For example, "R[-1]C+1" splits
        // into "R[-1]C", "+" and "1".
        if (c == u'-' && prev == u'[') continue;
        if (inBracket && c == u']') {
            inBracket = false;
            continue;
        }
        if (word) {
            if (c == u'[' && isRowOrColLetter(prev)) {
                inBracket = true;
                continue;
            }
            if (c == u'$') continue;
        } else if (c == u'$') {
            break;
        }
        if (isWordChar(c) != word) break;
    }
    const u16view token = text.substr(0, i);
    text.remove_prefix(i);
    return token;
}

template <class Convert>
u16string convertFormula(u16view formula, Convert&& convert)
{
    u16view rest = formula;
    u16string out;
    out.reserve(formula.size());
    QuoteState quotes;
    for (;;) {
        const u16view token = takeFormulaToken(rest);
        if (token.empty()) break;
        // The quote state is the one from before this token. A following "(" marks a function name
        // such as "LOG10", and a following "!" marks a sheet name, neither of which is converted.
        bool leaveAlone = quotes.inside() || (!rest.empty() && (rest[0] == u'(' || rest[0] == u'!'));
        if (leaveAlone) out.append(token.data(), token.size());
        else out += convert(token);
        quotes.feed(token);
    }
    return out;
}

}  // namespace

u16string nextFormulaToken(u16string& text)
{
    u16view rest = text;
    const u16string token(takeFormulaToken(rest));
    text.erase(0, token.size());
    return token;
}

u16string r1c1RefToA1(u16view token, int row, int col, bool xlsLimits)
{
    if (token.empty() || (token[0] != u'R' && token[0] != u'r')) return u16string(token);
    std::size_t pos = 1;
    bool rowRelative = false, colRelative = false;
    int rowNumber = 0, colNumber = 0;
    if (!readR1C1Part(token, pos, rowRelative, rowNumber)) return u16string(token);
    // The token must be exactly R, a part, C and a part, nothing more. So "ROUND" reads an empty
    // relative row and then meets 'O', and is returned unchanged.
    if (pos >= token.size() || (token[pos] != u'C' && token[pos] != u'c')) return u16string(token);
    ++pos;
    if (!readR1C1Part(token, pos, colRelative, colNumber) || pos != token.size())
        return u16string(token);

    // Sums are taken in long long so that a base plus an offset cannot overflow int. An absolute
    // number counts from 1, so R1 is row 0.
    long long r = rowRelative ? static_cast<long long>(row) + rowNumber : static_cast<long long>(rowNumber) - 1;
    long long c = colRelative ? static_cast<long long>(col) + colNumber : static_cast<long long>(colNumber) - 1;
    // A relative reference above the first row or left of the first column wraps around the sheet.
    // For example, R[-1] at row 0 becomes row 65535 with xlsLimits.
    if (rowRelative && r < 0) r += xlsLimits ? 65536 : kMaxRowsLarge;
    if (colRelative && c < 0) c += xlsLimits ? 256 : kMaxColsLarge;
    // Row and column are both clamped to the range -1 to kMaxRowsLarge.
    auto clampInt = [](long long v) {
        return static_cast<int>(v < -1 ? -1 : v > kMaxRowsLarge ? kMaxRowsLarge : v);
    };
    return rowColToCellRef(clampInt(r), clampInt(c), rowRelative, colRelative);
}

u16string a1RefToR1C1(u16view token, int row, int col)
{
    if (token.empty()) return {};
    std::size_t j = 0;
    if (token[j] == u'$') ++j;
    std::size_t letters = j;
    while (j < token.size() && isAsciiLetter(token[j])) ++j;
    // j also counts a leading '$', so the letters may number at most 4 without a '$' and at most 3
    // with one, and digits must follow.
    if (j == letters || j > 4 || j >= token.size()) return u16string(token);
    std::size_t k = j;
    if (token[k] == u'$') ++k;
    std::size_t digits = k;
    while (k < token.size() && isAsciiDigit(token[k])) ++k;
    // The row digits may not start with 0, and together with a '$' before them they may take at
    // most 8 characters. Nothing may follow them.
    if (k == digits || token[digits] == u'0' || k - j > 8 || k != token.size()) return u16string(token);

    int r = 0, c = 0;
    bool rowRelative = true, colRelative = true;
    cellRefToRowCol(token, &r, &c, &rowRelative, &colRelative);
    u16string out(u"R");
    auto part = [&out](bool relative, int value, int base) {
        // An absolute part is written counting from 1, and a relative part equal to the base is
        // left empty. So a reference to the base cell itself gives "RC", and one row above it
        // gives "R[-1]C".
        if (!relative) {
            out += intToWstr(value + 1);
        } else if (value != base) {
            out += u'[';
            out += intToWstr(value - base);
            out += u']';
        }
    };
    part(rowRelative, r, row);
    out += u'C';
    part(colRelative, c, col);
    return out;
}

u16string formulaR1C1ToA1(u16view formula, int row, int col, bool xlsLimits)
{
    return convertFormula(formula, [&](u16view t) { return r1c1RefToA1(t, row, col, xlsLimits); });
}

u16string formulaA1ToR1C1(u16view formula, int row, int col)
{
    return convertFormula(formula, [&](u16view t) { return a1RefToR1C1(t, row, col); });
}

}  // namespace celvo
