/*
 * Converts between 0-based row and column numbers and A1 reference text, in two forms: a
 * wide-string form that keeps the absolute '$' marks, and a narrow form for XML parts that
 * allocates nothing. Column letters are bijective base 26: A is 1, Z is 26, there is no zero
 * digit, and the 0-based index is that value less one. The number text helpers pass straight
 * through to parseInt, parseDouble, formatInt and formatG15.
 */
#include "shared/cellref.h"

#include <algorithm>
#include <cstdint>

#include "celvo/xlerror.h"
#include "shared/numtext.h"

namespace celvo {

void columnLetters(u16string& out, int col)
{
    if (col < 0) return;
    // Eight slots hold the letters of any non-negative int, since seven base-26 digits already
    // pass INT32_MAX; letters are collected least significant first and appended in reverse.
    char16_t letters[8];
    int n = 0;
    long long c = static_cast<long long>(col) + 1;  // bijective base 26
    while (c > 0) {
        // Decrementing before each digit makes the digits run 1 to 26 rather than 0 to 25: column
        // 26 gives c = 27, then 26 gives 'A' with c = 1, then 0 gives 'A', so the text is "AA".
        --c;
        letters[n++] = static_cast<char16_t>(u'A' + c % 26);
        c /= 26;
    }
    while (n > 0) out += letters[--n];
}

u16string rowColToCellRef(int row, int col, bool rowRelative, bool colRelative)
{
    if (row < 0 || row >= kMaxRowsLarge) throw xlerror("row must be in range 0-1048575");
    if (col < 0 || col >= kMaxColsLarge) throw xlerror("col must be in range 0-16383");
    u16string text;
    if (!colRelative) text += u'$';
    columnLetters(text, col);
    if (!rowRelative) text += u'$';
    text += intToWstr(row + 1);
    return text;
}

void cellRefToRowCol(u16view ref, int* row, int* col, bool* rowRelative, bool* colRelative)
{
    // split is the first digit 1 to 9, where the row begins; with no such digit it stays 0, so no
    // letters are read and the whole text goes to the row parse.
    std::size_t split = 0;
    for (std::size_t i = 0; i < ref.size(); ++i) {
        if (ref[i] >= u'1' && ref[i] <= u'9') {
            split = i;
            break;
        }
    }
    if (rowRelative) *rowRelative = true;
    if (colRelative) *colRelative = true;

    if (col) {
        // Accumulated wide and capped, so that long letter runs cannot wrap
        // around into a valid column.
        constexpr long long kCap = 1LL << 40;
        long long value = 0;
        long long weight = 1;
        // Letters are read right to left so that weight grows by 26 per letter; a '$' adds nothing
        // and leaves the weight alone, so "$B$7" gives 2 - 1 = column 1, and the '$' at index 0
        // makes the column absolute.
        for (std::size_t i = split; i-- > 0;) {
            char16_t c = ref[i];
            if (c == u'$') {
                if (i == 0 && colRelative) *colRelative = false;
                continue;
            }
            value += (static_cast<long long>(asciiUpper(c)) - 64) * weight;
            if (value > kCap || value < -kCap) value = value > 0 ? kCap : -kCap;
            if (weight < kCap) weight *= 26;
        }
        value -= 1;
        *col = static_cast<int>(std::clamp<long long>(value, INT32_MIN, INT32_MAX));
    }
    if (row) {
        // The row is absolute when a '$' stands just before its first digit.
        if (split > 0 && ref[split - 1] == u'$' && rowRelative) *rowRelative = false;
        long long r = static_cast<long long>(wstrToInt(ref.substr(split))) - 1;
        *row = static_cast<int>(std::clamp<long long>(r, INT32_MIN, INT32_MAX));
    }
}

std::size_t formatCellRefA1(char* out, std::uint32_t row, std::uint32_t col) noexcept
{
    // After this check a column has at most three letters and a row at most seven digits, ten
    // characters in all; no terminator is written.
    if (row >= static_cast<std::uint32_t>(kMaxRowsLarge) || col >= static_cast<std::uint32_t>(kMaxColsLarge)) return 0;
    char letters[4];
    int n = 0;
    std::uint32_t c = col + 1;  // bijective base 26
    while (c > 0) {
        --c;
        letters[n++] = static_cast<char>('A' + c % 26);
        c /= 26;
    }
    std::size_t len = 0;
    while (n > 0) out[len++] = letters[--n];
    char digits[8];
    int d = 0;
    std::uint32_t r = row + 1;
    do {
        digits[d++] = static_cast<char>('0' + r % 10);
        r /= 10;
    } while (r > 0);
    while (d > 0) out[len++] = digits[--d];
    return len;
}

bool parseCellRefA1(const char* text, std::size_t size, std::uint32_t& row, std::uint32_t& col) noexcept
{
    std::size_t i = 0;
    std::uint32_t c = 0;
    // A fourth letter is read only so that i reaches 4 and the text is refused; the c check then
    // refuses columns past XFD, whose value is 16384.
    for (; i < size && i < 4; ++i) {
        char ch = text[i];
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
        if (ch < 'A' || ch > 'Z') break;
        c = c * 26 + static_cast<std::uint32_t>(ch - 'A' + 1);
    }
    if (i == 0 || i > 3 || c > static_cast<std::uint32_t>(kMaxColsLarge)) return false;
    std::size_t digits = size - i;
    // Seven digits at most keep r far inside 32 bits; leading zeros pass, and a row of 0 is
    // refused below.
    if (digits == 0 || digits > 7) return false;
    std::uint32_t r = 0;
    for (; i < size; ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        r = r * 10 + static_cast<std::uint32_t>(text[i] - '0');
    }
    if (r == 0 || r > static_cast<std::uint32_t>(kMaxRowsLarge)) return false;
    row = r - 1;
    col = c - 1;
    return true;
}

bool parseRangeRefA1(const char* text, std::size_t size, std::uint32_t& r1, std::uint32_t& c1, std::uint32_t& r2,
                     std::uint32_t& c2) noexcept
{
    // colon is the first ':', or size when there is none and the text is one cell; a second colon
    // falls in the second part and fails its digit check.
    std::size_t colon = 0;
    while (colon < size && text[colon] != ':') ++colon;
    if (!parseCellRefA1(text, colon, r1, c1)) return false;
    if (colon == size) {
        r2 = r1;
        c2 = c1;
    } else if (!parseCellRefA1(text + colon + 1, size - colon - 1, r2, c2)) {
        return false;
    }
    // Rows and columns are ordered on their own, so "C1:A3" gives rows 0 to 2 and columns 0 to 2.
    if (r2 < r1) std::swap(r1, r2);
    if (c2 < c1) std::swap(c1, c2);
    return true;
}

int wstrToInt(u16view text) { return parseInt(text); }
double wstrToDouble(u16view text) { return parseDouble(text); }
u16string intToWstr(int value) { return formatInt(value); }
u16string doubleToWstr(double value) { return formatG15(value); }

u16string asciiUpper(u16view text)
{
    u16string out(text);
    for (char16_t& c : out) c = asciiUpper(c);
    return out;
}

}  // namespace celvo
