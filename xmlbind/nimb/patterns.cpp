#include "nimb/patterns.h"

#include <cstdint>

#include "nimb/spec.h"

namespace nimb {

namespace {

bool is_hex(char c, bool lower_too)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (lower_too && c >= 'a' && c <= 'f');
}

// {8-4-4-4-12 hex digits}: 38 characters, braces at the ends and hyphens
// at 9, 14, 19 and 24.
bool guid(std::string_view t, bool lower_too)
{
    if (t.size() != 38 || t.front() != '{' || t.back() != '}') return false;
    for (std::size_t i = 1; i < 37; ++i) {
        const bool hyphen = i == 9 || i == 14 || i == 19 || i == 24;
        if (hyphen ? t[i] != '-' : !is_hex(t[i], lower_too)) return false;
    }
    return true;
}

// The next character of a UTF-8 text at `i`, moving `i` past it; false at
// a sequence that is not UTF-8 (no pattern matches such a text).
bool next_char(std::string_view t, std::size_t& i, std::uint32_t& c)
{
    const auto b = static_cast<unsigned char>(t[i]);
    int more;
    if (b < 0x80) { c = b; more = 0; }
    else if (b >= 0xC2 && b <= 0xDF) { c = b & 0x1Fu; more = 1; }
    else if (b >= 0xE0 && b <= 0xEF) { c = b & 0x0Fu; more = 2; }
    else if (b >= 0xF0 && b <= 0xF4) { c = b & 0x07u; more = 3; }
    else return false;
    if (t.size() - i - 1 < static_cast<std::size_t>(more)) return false;
    for (int k = 1; k <= more; ++k) {
        const auto n = static_cast<unsigned char>(t[i + static_cast<std::size_t>(k)]);
        if ((n & 0xC0) != 0x80) return false;
        c = (c << 6) | (n & 0x3Fu);
    }
    if ((more == 2 && (c < 0x800 || (c >= 0xD800 && c < 0xE000))) || (more == 3 && (c < 0x10000 || c > 0x10FFFF)))
        return false;
    i += static_cast<std::size_t>(more) + 1;
    return true;
}

bool is_space(std::uint32_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The characters of a token of a media type, by their ASCII code: printable
// ASCII, not a space, not one of the separators.
struct token_chars {
    bool of[0x80] = {};
    constexpr token_chars()
    {
        for (unsigned c = 0x21; c < 0x7F; ++c) of[c] = true;
        for (const char* s = "()<>@,;:\\\"/[]?={}"; *s; ++s) of[static_cast<unsigned char>(*s)] = false;
    }
};
constexpr token_chars k_token_chars;

bool is_token_char(std::uint32_t c) { return c < 0x80 && k_token_chars.of[c]; }

// A character that stands for itself inside a quoted string: a printable
// character of ASCII or of the Latin-1 supplement, other than the quote.
bool is_quoted_char(std::uint32_t c) { return ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) && c != '"'; }

// The states of the content type's automaton; several may hold at once,
// as a backslash in a quoted string may stand for itself or start an
// escape.
enum : unsigned {
    ct_start = 1u << 0,         // nothing read
    ct_type = 1u << 1,          // in the type
    ct_slash = 1u << 2,         // after "/"
    ct_subtype = 1u << 3,       // in the subtype (an end)
    ct_space = 1u << 4,         // white space before ";"
    ct_semicolon = 1u << 5,     // after ";" and the white space after it
    ct_name = 1u << 6,          // in a parameter's name
    ct_equals = 1u << 7,        // after "="
    ct_token_value = 1u << 8,   // in a value that is a token (an end)
    ct_quoted = 1u << 9,        // in a quoted value
    ct_escape = 1u << 10,       // after a backslash that escapes
    ct_closed = 1u << 11,       // after the closing quote (an end)
    ct_ends = ct_subtype | ct_token_value | ct_closed,
};

unsigned content_type_step(unsigned states, std::uint32_t c)
{
    const bool token = is_token_char(c), space = is_space(c);
    unsigned next = 0;
    if ((states & (ct_start | ct_type)) && token) next |= ct_type;
    if ((states & ct_type) && c == '/') next |= ct_slash;
    if ((states & (ct_slash | ct_subtype)) && token) next |= ct_subtype;
    if ((states & (ct_subtype | ct_space | ct_token_value | ct_closed)) && space) next |= ct_space;
    if ((states & (ct_subtype | ct_space | ct_token_value | ct_closed)) && c == ';') next |= ct_semicolon;
    if ((states & ct_semicolon) && space) next |= ct_semicolon;
    if ((states & (ct_semicolon | ct_name)) && token) next |= ct_name;
    if ((states & ct_name) && c == '=') next |= ct_equals;
    // (A token right after a closing quote is taken as the rest of the
    // value, as the general matcher of the pattern took it before: a value
    // read so far is read still.)
    if ((states & (ct_equals | ct_token_value | ct_closed)) && token) next |= ct_token_value;
    if ((states & ct_equals) && c == '"') next |= ct_quoted;
    if (states & ct_quoted) {
        if (is_quoted_char(c) || space) next |= ct_quoted;
        if (c == '\\') next |= ct_escape;
        if (c == '"') next |= ct_closed;
    }
    if ((states & ct_escape) && c < 0x80) next |= ct_quoted;
    return next;
}

}  // namespace

bool matches_guid(std::string_view text) { return guid(text, false); }

bool matches_guid_any_case(std::string_view text) { return guid(text, true); }

bool matches_digits(std::string_view t)
{
    for (char c : t)
        if (c < '0' || c > '9') return false;
    return true;
}

bool matches_extension(std::string_view t)
{
    if (t.empty()) return false;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '%') {
            if (t.size() - i < 3 || !is_hex(t[i + 1], true) || !is_hex(t[i + 2], true)) return false;
            i += 2;
            continue;
        }
        const bool letter_or_digit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        bool listed = false;
        for (const char* s = "!$&'()*+,:=@-_~"; *s; ++s)
            if (c == *s) listed = true;
        if (!letter_or_digit && !listed) return false;
    }
    return true;
}

// The commonest form, a type and a subtype without parameters
// ("application/xml"), told in one pass; false for any other text, which
// the automaton judges.
bool plain_content_type(std::string_view text)
{
    const std::size_t slash = text.find('/');
    if (slash == 0 || slash == std::string_view::npos || slash + 1 == text.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (i != slash && !is_token_char(static_cast<unsigned char>(text[i]))) return false;
    return true;
}

bool matches_content_type(std::string_view text)
{
    if (plain_content_type(text)) return true;
    unsigned states = ct_start;
    std::size_t i = 0;
    while (i < text.size() && states) {
        std::uint32_t c;
        // (A control character other than white space is not of XML: no
        // text of a document holds one, and no pattern takes one.)
        if (!next_char(text, i, c) || (c < 0x20 && !is_space(c))) return false;
        states = content_type_step(states, c);
    }
    return (states & ct_ends) != 0;
}

enimb_error check_pattern(c_xml_reader& reader, bool matched)
{
    return matched ? e_no_error : static_cast<enimb_error>(report_value_error(reader, e_no_pattern_matched));
}

}  // namespace nimb
