/*
 * Converts between the text of XML attributes and elements and typed values, and writes values
 * back. Integer text is compared with normalised decimal bounds as digit strings. Text can be
 * checked as an integer, boolean, double or hexBinary, parsed into saturating numbers or bytes,
 * and, for strings, decoded from the _xHHHH_ form. Writers escape markup and put characters XML
 * cannot hold into that form. The state shared across calls is two function-local statics: a C
 * locale handle for strtod_l, and an iostream word index that marks whether a stream is inside an
 * attribute, which to_string_wstring and to_string_string read.
 */
#include "nimb/values.h"

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <sstream>
#include <type_traits>
#include <locale.h>

#include <charconv>
#include "nimb/input.h"

namespace nimb {

// ---------------------------------------------------------------------------
// Decimal bounds

void c_big_int::assign(const char* text)
{
    // Rebuilt from scratch: a null text reads as "", and only the leading run of digits counts, so
    // "-007" becomes "-7", "+42x" becomes "42" and "abc" becomes "0".
    m_text.clear();
    if (!text) text = "";
    const char* p = text;
    if (*p == '-') m_text.push_back('-');
    if (*p == '-' || *p == '+') ++p;
    while (*p == '0') ++p;
    if (*p >= '0' && *p <= '9') {
        while (*p >= '0' && *p <= '9') m_text.push_back(*p++);
    } else {
        m_text.push_back('0');
    }
}

const c_big_int& big_int_uint_min()
{
    // Built on the first call and shared afterwards; C++ makes this local-static initialisation
    // happen once.
    static const c_big_int b("0");
    return b;
}
const c_big_int& big_int_uint_max()
{
    static const c_big_int b("4294967295");
    return b;
}
const c_big_int& big_int_int_min()
{
    static const c_big_int b("-2147483648");
    return b;
}
const c_big_int& big_int_int_max()
{
    static const c_big_int b("2147483647");
    return b;
}

namespace {

// A signed integer text split for comparison; an empty digits string means zero.
struct split_value {
    bool negative = false;
    std::string digits;  // without sign and leading zeros
};

// Nothing is validated: "-0042" gives negative with "42", "-000" gives negative with "", and any
// non-digits are kept in digits.
split_value split(const std::string& value)
{
    split_value s;
    std::size_t i = 0;
    if (!value.empty() && (value[0] == '-' || value[0] == '+')) {
        s.negative = value[0] == '-';
        i = 1;
    }
    while (i < value.size() && value[i] == '0') ++i;
    s.digits = value.substr(i);
    return s;
}

// True for "-0", "-00" and so on: a sign with no significant digits.
bool is_minus_zero(const split_value& v) { return v.negative && v.digits.empty(); }

}  // namespace

// Compares sign first, then the digit strings, relying on the bound being normalised.
bool is_equal_to_big_int(const std::string& value, const c_big_int& bound)
{
    if (value.empty()) return false;
    split_value v = split(value);
    const std::string& b = bound.text();
    // The bound's text is never empty: assign always appends at least one digit and the default is
    // "0".
    bool bound_negative = b[0] == '-';
    // Different signs are equal only for minus zero against a bound of "0".
    if (v.negative != bound_negative) return is_minus_zero(v) && b == "0";
    // The bound's digits without its "-" must match the value's digits exactly.
    if (!v.digits.empty()) return (bound_negative ? b.substr(1) : b) == v.digits;
    // The value is zero here, so it equals only the bound "0".
    return b == "0";
}

// Decides value < bound using only string lengths and lexical order of the digits, so no width
// limit applies.
bool is_less_than_big_int(const std::string& value, const c_big_int& bound)
{
    if (value.empty()) return false;
    split_value v = split(value);
    const std::string& b = bound.text();
    bool bound_negative = b[0] == '-';
    // A negative value is below any non-negative bound, and a non-negative value is above any
    // negative one; "-0" against "0" is not below it.
    if (v.negative != bound_negative) {
        if (is_minus_zero(v) && b == "0") return false;
        return !bound_negative;
    }
    // A zero value with the bound's sign is below the bound only when the bound is positive.
    if (v.digits.empty()) return !bound_negative && b != "0";
    std::string bd = bound_negative ? b.substr(1) : b;
    // Both non-negative: fewer digits is smaller, and equal lengths compare lexically; "999"
    // against "4294967295" is below it because 3 < 10.
    if (!bound_negative) return v.digits.size() < bd.size() || (v.digits.size() == bd.size() && v.digits < bd);
    // Both negative: the larger magnitude is smaller; "-2147483649" against "-2147483648" has
    // equal lengths and larger digits, so it is below.
    return v.digits.size() > bd.size() || (v.digits.size() == bd.size() && v.digits > bd);
}

// ---------------------------------------------------------------------------
// Lexical checks

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

// Optional sign followed by at least one digit, with no spaces; "", "+" and "1.0" fail, while
// leading zeros pass.
bool is_valid_integer(const std::string& t)
{
    std::size_t i = 0;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (i == t.size()) return false;
    for (; i < t.size(); ++i)
        if (!is_digit(t[i])) return false;
    return true;
}

// Exactly these four spellings, case-sensitive: "True" fails.
bool is_valid_bool(const std::string& t) { return t == "true" || t == "1" || t == "false" || t == "0"; }

// Exact match only, so "inf", "-NaN" and " INF" are not taken.
bool special_double(std::string_view t, double& value) noexcept
{
    if (t == "INF" || t == "+INF") value = std::numeric_limits<double>::infinity();
    else if (t == "-INF") value = -std::numeric_limits<double>::infinity();
    else if (t == "NaN") value = std::numeric_limits<double>::quiet_NaN();
    else return false;
    return true;
}

// Decimal digits on either side of the point both count toward the mantissa, so "5." and ".5" pass
// but "." does not. An exponent needs at least one digit, and nothing may follow. "+50E-1" passes:
// sign, two digits, E, '-', one digit, end.
bool is_valid_double(const std::string& t)
{
    double special;
    if (special_double(t, special)) return true;
    std::size_t i = 0, n = t.size();
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    std::size_t mantissa = 0;
    while (i < n && is_digit(t[i])) ++i, ++mantissa;
    if (i < n && t[i] == '.') {
        ++i;
        while (i < n && is_digit(t[i])) ++i, ++mantissa;
    }
    if (mantissa == 0) return false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
        std::size_t exp = 0;
        while (i < n && is_digit(t[i])) ++i, ++exp;
        if (exp == 0) return false;
    }
    return i == n;
}

bool is_valid_hex_binary(const std::string& t)
{
    // Two hex digits per byte, so "" passes as zero bytes and "ABC" fails.
    if (t.size() % 2) return false;
    for (char c : t)
        if (!is_hex(c)) return false;
    return true;
}

// ---------------------------------------------------------------------------
// Converters

namespace {

// Like the C library's reading of a decimal integer: leading white space, a
// sign, digits up to the first other character; saturating.
template <class T>
T parse_integer(const std::string& text)
{
    // Skips spaces and '\t' through '\r' (tab, line feed, vertical tab, form feed, carriage
    // return) before the sign.
    std::size_t i = 0, n = text.size();
    while (i < n && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    using wide = long double;
    // Both limits are taken as long double so that the signed value can be compared with the
    // signed and unsigned bounds of any T.
    const wide lo = static_cast<wide>(std::numeric_limits<T>::min());
    const wide hi = static_cast<wide>(std::numeric_limits<T>::max());
    unsigned long long magnitude = 0;
    bool big = false;
    for (; i < n && is_digit(text[i]); ++i) {
        // Once another digit could overflow the accumulator, big is set and accumulation stops;
        // the remaining digits are still consumed.
        if (magnitude > (std::numeric_limits<unsigned long long>::max() - 9) / 10) big = true;
        else magnitude = magnitude * 10 + static_cast<unsigned>(text[i] - '0');
    }
    // An accumulator overflow saturates by sign; for an unsigned T the minimum is 0.
    if (big) return negative ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
    wide v = negative ? -static_cast<wide>(magnitude) : static_cast<wide>(magnitude);
    // Range saturation: "-5" for unsigned gives 0, and "300" for unsigned char gives 255.
    if (v < lo) return std::numeric_limits<T>::min();
    if (v > hi) return std::numeric_limits<T>::max();
    if (negative) {
        // The exact minimum is returned directly, because a magnitude of 2^63 for long long does
        // not fit in long long when negated.
        if (v == lo) return std::numeric_limits<T>::min();
        return static_cast<T>(-static_cast<long long>(magnitude));
    }
    // With no digits the magnitude stays 0, so "abc" gives 0, and "  12abc" gives 12.
    return static_cast<T>(magnitude);
}

// Created once and never freed, so strtod_l reads '.' as the decimal point whatever setlocale has
// set.
locale_t c_locale()
{
    static locale_t loc = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return loc;
}

// No validation is done: for a character that is not hex, the mask still keeps the result within
// 0..15.
int hex_value(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return (c - 'A' + 10) & 0x0F;
}

}  // namespace

// The schema words are handled first so that only their exact spellings give infinities or NaN.
// strtod_l reads the longest numeric prefix and gives 0 when there is none.
double parse_double(const std::string& text)
{
    double special;
    if (special_double(text, special)) return special;
    return strtod_l(text.c_str(), nullptr, c_locale());
}

bool whole_number_text(const std::string& text, std::string& digits)
{
    double special;
    // Texts that are not doubles, and the INF or NaN words, are rejected before parsing.
    if (!is_valid_double(text) || special_double(text, special)) return false;
    const double v = parse_double(text);
    // Below 1e18 the value fits in long long and has at most 18 digits; "5.5" fails the floor
    // test.
    if (!std::isfinite(v) || v != std::floor(v) || std::fabs(v) >= 1e18) return false;
    // 24 bytes hold 18 digits and a sign. "-0.0" casts to 0 and gives "0"; "-3e0" gives "-3".
    char out[24];
    const auto r = std::to_chars(out, out + sizeof out, static_cast<long long>(v));
    digits.assign(out, r.ptr);
    return true;
}

void parse_hex_binary(c_binary& out, const std::string& text)
{
    // Cleared first, so text shorter than two characters leaves the value empty.
    out.clear();
    if (text.size() < 2) return;
    out.reserve(text.size() / 2);
    // Pairs are read high nibble first, and an odd last character is dropped: "0aFf" gives 0x0A
    // 0xFF.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2)
        out.push_back(static_cast<unsigned char>(hex_value(text[i]) * 16 + hex_value(text[i + 1])));
}

// Escapes are decoded after conversion to UTF-16, so each _xHHHH_ becomes one code unit, including
// a surrogate.
void from_string_wstring(std::u16string* out, const std::string& text)
{
    utf8_to_wstring(*out, text);
    decode_x_escapes(*out);
}
// In UTF-8 text the escapes decode to UTF-8 sequences, with surrogate escapes paired where
// possible.
void from_string_string(std::string* out, const std::string& text)
{
    *out = text;
    decode_x_escapes(*out);
}
// A URI keeps "_x" sequences as written.
void from_string_uri(std::u16string* out, const std::string& text) { utf8_to_wstring(*out, text); }
void from_string_binary(c_binary* out, const std::string& text) { parse_hex_binary(*out, text); }
void from_string_int(int* out, const std::string& text) { *out = parse_integer<int>(text); }
void from_string_uint(unsigned* out, const std::string& text) { *out = parse_integer<unsigned>(text); }
// Only "true" and "1" give true; any other text, including "TRUE", gives false.
void from_string_bool(bool* out, const std::string& text) { *out = text == "true" || text == "1"; }
void from_string_double(double* out, const std::string& text) { *out = parse_double(text); }
void from_string_short(std::int16_t* out, const std::string& text)
{
    *out = parse_integer<std::int16_t>(text);
}
void from_string_ushort(std::uint16_t* out, const std::string& text) { *out = parse_integer<std::uint16_t>(text); }
void from_string_schar(signed char* out, const std::string& text) { *out = parse_integer<signed char>(text); }
void from_string_uchar(unsigned char* out, const std::string& text) { *out = parse_integer<unsigned char>(text); }
void from_string_int64(long long* out, const std::string& text) { *out = parse_integer<long long>(text); }
void from_string_uint64(unsigned long long* out, const std::string& text)
{
    *out = parse_integer<unsigned long long>(text);
}
// An empty-content type reads nothing from its text.
void from_string_empty(c_empty*, const std::string&) {}

// ---------------------------------------------------------------------------
// Writers

std::ostream& write_double(std::ostream& out, double v)
{
    // The schema words are written in place of the library's forms; NaN is tested first because it
    // compares false with everything.
    if (std::isnan(v)) return out << "NaN";
    if (std::isinf(v)) return out << (v < 0 ? "-INF" : "INF");
    // Zero keeps its sign and gets ".0"; to_chars alone would give "0" or "-0".
    if (v == 0) return out << (std::signbit(v) ? "-0.0" : "0.0");
    // The shortest text that reads back to the same double.
    char buf[32];
    // Without a format, to_chars picks the shortest round-trip text, fixed or scientific: 0.1
    // gives "0.1", 5.0 gives "5" and 1e21 gives "1e+21".
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return out.write(buf, r.ptr - buf);
}

// Booleans as the applications write them: some readers take only 1 and 0.
std::ostream& write_bool(std::ostream& out, bool v) { return out << (v ? '1' : '0'); }

std::ostream& write_hex(std::ostream& out, const c_binary& value)
{
    // Upper-case digits, two per byte, high nibble first: 0x0A gives "0A".
    static const char digits[] = "0123456789ABCDEF";
    for (unsigned char b : value) {
        out.put(digits[b >> 4]);
        out.put(digits[b & 15]);
    }
    return out;
}

std::ostream& to_string_wstring(std::ostream& out, const std::u16string* v)
{
    // Escaped as a string value, for an attribute or for text according to the flag set on the
    // stream.
    write_escaped_value(out, *v, stream_in_attribute(out));
    return out;
}
std::ostream& to_string_string(std::ostream& out, const std::string* v)
{
    write_escaped_value(out, *v, stream_in_attribute(out));
    return out;
}
std::ostream& to_string_uri(std::ostream& out, const std::u16string* v)
{
    // A URI is escaped as plain text, with no protection for "_x" and with a carriage return as
    // &#13;.
    write_escaped_wstring(out, *v);
    return out;
}
std::ostream& to_string_uint(std::ostream& out, const unsigned* v) { return out << std::to_string(*v); }
std::ostream& to_string_int(std::ostream& out, const int* v) { return out << std::to_string(*v); }
// The byte is widened so that a number is written, not a character.
std::ostream& to_string_uchar(std::ostream& out, const unsigned char* v) { return out << std::to_string(unsigned(*v)); }
std::ostream& to_string_schar(std::ostream& out, const signed char* v) { return out << std::to_string(int(*v)); }
std::ostream& to_string_ushort(std::ostream& out, const std::uint16_t* v) { return out << std::to_string(unsigned(*v)); }
std::ostream& to_string_short(std::ostream& out, const std::int16_t* v) { return out << std::to_string(int(*v)); }
std::ostream& to_string_int64(std::ostream& out, const long long* v) { return out << std::to_string(*v); }
std::ostream& to_string_uint64(std::ostream& out, const unsigned long long* v) { return out << std::to_string(*v); }
std::ostream& to_string_bool(std::ostream& out, const bool* v) { return write_bool(out, *v); }
std::ostream& to_string_double(std::ostream& out, const double* v) { return write_double(out, *v); }
std::ostream& to_string_binary(std::ostream& out, const c_binary* v) { return write_hex(out, *v); }
std::ostream& return_argument(std::ostream& out, const c_empty*) { return out; }

// ---------------------------------------------------------------------------
// Text

void utf8_to_wstring(std::u16string& out, const std::string& text)
{
    // Each input byte yields at most one code unit (a four-byte sequence yields two), so the input
    // size is enough to reserve.
    out.clear();
    out.reserve(text.size());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            out.push_back(b);
            ++i;
            continue;
        }
        int count;
        std::uint32_t cp, min;
        // The lead byte sets how many continuation bytes follow and the smallest value that length
        // may encode. Leads C0, C1 and F5 and above are excluded.
        if (b >= 0xC2 && b <= 0xDF) { count = 1; cp = b & 0x1F; min = 0x80; }
        else if (b >= 0xE0 && b <= 0xEF) { count = 2; cp = b & 0x0F; min = 0x800; }
        else if (b >= 0xF0 && b <= 0xF4) { count = 3; cp = b & 0x07; min = 0x10000; }
        else {
            // A stray continuation byte or a forbidden lead becomes one U+FFFD per byte.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        int k = 1;
        // Stops at the end of the text or at the first byte that is not a continuation; k then
        // counts the bytes consumed, lead included.
        for (; k <= count && i + static_cast<std::size_t>(k) < n; ++k) {
            unsigned char c = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((c & 0xC0) != 0x80) break;
            cp = (cp << 6) | (c & 0x3F);
        }
        // k <= count means the sequence was cut short. cp < min is an overlong form: E0 80 80
        // gives 0, which is below 0x800. Surrogates and values above U+10FFFF are also rejected.
        if (k <= count || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out.push_back(0xFFFD);
            // The lead and the continuation bytes seen are skipped, so a byte that broke the
            // sequence is decoded next on its own.
            i += static_cast<std::size_t>(k);
            continue;
        }
        i += static_cast<std::size_t>(count) + 1;
        // Above the BMP a surrogate pair is written: U+1F600 minus 0x10000 is 0xF600, giving
        // D800+0x3D = D83D, and the low 10 bits 0x200 give DE00.
        if (cp >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + (((cp - 0x10000) >> 10) & 0x3FF)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
}

std::u16string utf8_to_wstring(const std::string& text)
{
    std::u16string out;
    utf8_to_wstring(out, text);
    return out;
}

void wstring_from_utf8_literal(std::u16string& out, const char* literal)
{
    // A null literal gives an empty string.
    utf8_to_wstring(out, std::string(literal ? literal : ""));
}

std::u16string wstring_from_utf8_literal(const char* literal)
{
    std::u16string out;
    wstring_from_utf8_literal(out, literal);
    return out;
}

namespace {

// Writes as many bytes of buf as utf8_encode reports having filled.
void put_utf8(std::ostream& out, std::uint32_t cp)
{
    char buf[8];
    out.write(buf, utf8_encode(cp, buf));
}

// Whether a character of a string value (a text the reader decodes
// "_xHHHH_" in) is written in that form: the control characters but tab and
// line feed (a carriage return among them, as the applications write it),
// and the two noncharacters XML cannot hold.
bool written_escaped(std::uint32_t cp) { return (cp < 0x20 && cp != '\t' && cp != '\n') || cp == 0xFFFE || cp == 0xFFFF; }

// Writes one character (not a surrogate) escaped; prev is the character
// before it and index its position. In a value (a string the reader decodes
// "_xHHHH_" in) a carriage return is written in that form, as the
// applications write it; markup kept as read keeps its character reference.
// Without `markup`, the characters go as an XML parser reads them back, in
// the format's escapes alone (what the characters of a value spell).
void put_escaped(std::ostream& out, std::uint32_t cp, std::uint32_t prev, std::size_t index, bool in_attribute,
                 bool value, bool markup = true)
{
    // With markup off, the entity switch is skipped and only the _xHHHH_ form and UTF-8 apply.
    if (markup) switch (cp) {
        case '"': out << "&quot;"; return;
        case '\'': out << "&apos;"; return;
        case '&': out << "&amp;"; return;
        case '<': out << "&lt;"; return;
        // '>' becomes &gt; when it follows ']' and is at least the third character, so the
        // sequence ]]> never appears in the output.
        case '>':
            if (index >= 2 && prev == ']') out << "&gt;";
            else out.put('>');
            return;
        // Outside a value a carriage return becomes &#13;. In a value it falls through to the
        // _x000D_ form below.
        case '\r':
            if (!value) {
                out << "&#13;";
                return;
            }
            break;
        // In an attribute, tab and line feed need character references, since attribute
        // normalisation would turn them into spaces; in text they are written as they are.
        case '\t':
        case '\n':
            if (in_attribute) {
                out << (cp == '\t' ? "&#9;" : "&#10;");
                return;
            }
            break;
        default: break;
        }
    if (written_escaped(cp)) {
        static const char digits[] = "0123456789ABCDEF";
        // cp is at most U+FFFF here, so four upper-case digits suffice: a carriage return gives
        // "_x000D_".
        char buf[8] = {'_', 'x', digits[(cp >> 12) & 15], digits[(cp >> 8) & 15], digits[(cp >> 4) & 15], digits[cp & 15], '_', 0};
        out << buf;
        return;
    }
    // Every other character goes out as its UTF-8 bytes.
    put_utf8(out, cp);
}

int attribute_flag_index()
{
    // One index is allocated for every stream; iword starts at 0, so a stream is outside an
    // attribute until it is marked.
    static const int index = std::ios_base::xalloc();
    return index;
}

}  // namespace

std::string wstring_to_utf8(const std::u16string& text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = text[i];
        // A high surrogate followed by a low one combines into one code point; any other surrogate
        // becomes U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp & 0x3FF) << 10) + (text[i + 1] & 0x3FFu);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        char buf[8];
        int n = utf8_encode(cp, buf);
        out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
}

namespace {

// Whether the "_" at i of a value must be written as _x005F_: it begins "_x"
// and four hexadecimal digits, and what follows them is written as "_" (a
// "_", or a character written in the _xHHHH_ form), so that the written text
// would read as an escape.
template <class S>
bool written_as_escape_at(const S& text, std::size_t i);

void write_wide(std::ostream& out, std::u16string_view text, bool in_attribute, bool value, bool markup = true)
{
    // prev holds the previous code point, not code unit, so put_escaped's ']' test sees whole
    // characters.
    std::uint32_t prev = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t cp = text[i];
        // index is the position of the first unit, so for a pair it is the high surrogate's.
        std::size_t index = i;
        // In a value, an underscore that would read back as an escape is itself escaped, and the
        // characters after it are written normally.
        if (value && cp == '_' && written_as_escape_at(text, i)) {
            out << "_x005F_";
            prev = cp;
            continue;
        }
        // Same pairing as wstring_to_utf8; a lone surrogate is written as U+FFFD.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp & 0x3FF) << 10) + (text[i + 1] & 0x3FFu);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;
        }
        put_escaped(out, cp, prev, index, in_attribute, value, markup);
        prev = cp;
    }
}

void write_narrow(std::ostream& out, const std::string& text, bool in_attribute, bool value)
{
    // Works on bytes. U+FFFE and U+FFFF are among the non-ASCII bytes copied below, so only ASCII
    // characters reach put_escaped.
    std::uint32_t prev = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(text[i]);
        if (value && b == '_' && written_as_escape_at(text, i)) {
            out << "_x005F_";
            prev = b;
            continue;
        }
        if (b >= 0x80) {
            // Multi-byte sequences are copied as they are; the reader has
            // checked them.
            out.put(static_cast<char>(b));
            prev = b;
            continue;
        }
        put_escaped(out, b, prev, i, in_attribute, value);
        prev = b;
    }
}

// Accepts either case and gives -1 for a non-hex character.
int hex_digit(std::uint32_t c)
{
    if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
    if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
    return -1;
}

// Matches exactly '_', 'x' (lower case only), four hex digits and '_'. Each unit is cast through
// the unsigned type first, so a UTF-8 byte is taken as 0..255.
template <class S>
bool x_escape_at(const S& text, std::size_t i)
{
    if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_') return false;
    for (std::size_t k = 2; k < 6; ++k)
        if (hex_digit(static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<typename S::value_type>>(text[i + k]))) < 0)
            return false;
    return true;
}

template <class S>
bool written_as_escape_at(const S& text, std::size_t i)
{
    // The first six units must look like an escape; the seventh decides.
    if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x') return false;
    for (std::size_t k = 2; k < 6; ++k)
        if (hex_digit(static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<typename S::value_type>>(text[i + k]))) < 0)
            return false;
    // The characters put_escaped writes as _xHHHH_ in a value. (In UTF-8
    // text U+FFFE and U+FFFF are bytes of a sequence, copied as they are.)
    const auto next = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<typename S::value_type>>(text[i + 6]));
    // Example: "_x0041_" in a value is written "_x005F_x0041_", which reads back as "_x0041_".
    // "_x0041" followed by a carriage return is also escaped, because the written "_x0041_x000D_"
    // would otherwise read as "A" plus a carriage return.
    return next == '_' || written_escaped(next);
}

// Assumes x_escape_at has matched at i; the digits combine most significant first, so "_x005F_"
// gives 0x5F.
template <class S>
char16_t x_escape_value(const S& text, std::size_t i)
{
    unsigned v = 0;
    for (std::size_t k = 2; k < 6; ++k)
        v = v * 16 + static_cast<unsigned>(hex_digit(static_cast<std::uint32_t>(
                         static_cast<std::make_unsigned_t<typename S::value_type>>(text[i + k]))));
    return static_cast<char16_t>(v);
}

}  // namespace

void decode_x_escapes(std::u16string& text)
{
    // Text with no "_x" is left as it is, without a copy.
    std::size_t i = text.find(u"_x");
    if (i == std::u16string::npos) return;
    // The text before the first "_x" cannot hold an escape and is copied as a whole.
    std::u16string out(text, 0, i);
    while (i < text.size()) {
        // Scanning resumes after an escape's closing '_', so each escape is read once:
        // "_x005F_x0041_" gives "_x0041_".
        if (x_escape_at(text, i)) {
            out.push_back(x_escape_value(text, i));
            i += 7;
        } else {
            out.push_back(text[i++]);
        }
    }
    text.swap(out);
}

void decode_x_escapes(std::string& text)
{
    std::size_t i = text.find("_x");
    if (i == std::string::npos) return;
    std::string out(text, 0, i);
    char buf[8];
    while (i < text.size()) {
        if (!x_escape_at(text, i)) {
            out.push_back(text[i++]);
            continue;
        }
        std::uint32_t cp = x_escape_value(text, i);
        i += 7;
        // A high surrogate escape immediately followed by a low surrogate escape combines into one
        // code point.
        if (cp >= 0xD800 && cp <= 0xDBFF && x_escape_at(text, i)) {
            std::uint32_t low = x_escape_value(text, i);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                cp = 0x10000 + ((cp & 0x3FF) << 10) + (low & 0x3FF);
                i += 7;
            }
        }
        // UTF-8 cannot hold a lone surrogate, so U+FFFD takes its place.
        if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;
        out.append(buf, static_cast<std::size_t>(utf8_encode(cp, buf)));
    }
    text.swap(out);
}

bool spelled_back(std::string_view text)
{
    // Only an underscore (of an escape, or one that would read as one), a
    // carriage return or U+FFFE or U+FFFF (each written as an escape) can
    // be written otherwise than read: a text without them costs one pass.
    bool plain = true;
    for (std::size_t i = 0; plain && i < text.size(); ++i) {
        const char c = text[i];
        // EF BF BE and EF BF BF are the UTF-8 forms of U+FFFE and U+FFFF.
        plain = c != '_' && c != '\r' &&
                !(c == '\xEF' && i + 2 < text.size() && text[i + 1] == '\xBF' &&
                  (text[i + 2] == '\xBE' || text[i + 2] == '\xBF'));
    }
    if (plain) return true;
    // Otherwise the text is decoded and rewritten as a value without entities, since the parser
    // has already resolved them, and then compared.
    std::u16string value = utf8_to_wstring(std::string(text));
    decode_x_escapes(value);
    std::ostringstream written;
    // Example: "_x000d_" decodes to a carriage return, which is written "_x000D_"; the two differ,
    // so the result is false.
    write_wide(written, value, false, true, false);
    return written.str() == text;
}

// Escaping for plain text: no _x005F_ protection, and a carriage return becomes &#13;.
void write_escaped_wstring(std::ostream& out, const std::u16string& text, bool in_attribute)
{
    write_wide(out, text, in_attribute, false);
}
void write_escaped(std::ostream& out, const std::string& text, bool in_attribute)
{
    write_narrow(out, text, in_attribute, false);
}
// Escaping for string values, the counterpart of decode_x_escapes.
void write_escaped_value(std::ostream& out, const std::u16string& text, bool in_attribute)
{
    write_wide(out, text, in_attribute, true);
}
void write_escaped_value(std::ostream& out, std::u16string_view text, bool in_attribute)
{
    write_wide(out, text, in_attribute, true);
}
void write_escaped_value(std::ostream& out, const std::string& text, bool in_attribute)
{
    write_narrow(out, text, in_attribute, true);
}

// The flag lives in the stream's own iword slot, so streams do not share it.
bool stream_in_attribute(std::ostream& out) { return out.iword(attribute_flag_index()) != 0; }
void set_stream_in_attribute(std::ostream& out, bool on) { out.iword(attribute_flag_index()) = on ? 1 : 0; }

// Takes the attribute mode from the mark on the stream.
void write_escaped_wstring(std::ostream& out, const std::u16string& text)
{
    write_escaped_wstring(out, text, stream_in_attribute(out));
}

void write_escaped(std::ostream& out, const std::string& text) { write_escaped(out, text, stream_in_attribute(out)); }

}  // namespace nimb
