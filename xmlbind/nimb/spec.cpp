/*
 * Implements the shared checks and ready-made specs that the header declares. Each check tests a
 * text or a converted value. On a failure it passes an error code to the reader's hook and returns
 * the hook's answer, so a zero answer lets reading go on. Checks with several tests run them in
 * order and stop at the first failure the hook does not forgive. Each spec_ function builds its
 * spec once, as a function-local static, and returns a reference to it.
 */
#include "nimb/spec.h"

#include "nimb/reader.h"

namespace nimb {

c_value_spec_base::~c_value_spec_base() = default;

std::string spaced_as(const std::string& text, int mode)
{
    std::string out;
    c_text_builder spaced(out, mode);
    // Each char is widened through unsigned char so that bytes above 0x7F reach the builder as
    // values 128 to 255 rather than as negative numbers.
    for (char c : text) spaced.put(static_cast<unsigned char>(c));
    return out;
}

int report_value_error(c_xml_reader& reader, enimb_error code) { return reader.handle_value_error(code); }

namespace {

// Turns the hook's int answer back into an error code. A zero answer is e_no_error, which every
// caller here takes as a forgiven failure and continues.
enimb_error answer(c_xml_reader& reader, enimb_error code)
{
    return static_cast<enimb_error>(report_value_error(reader, code));
}

}  // namespace

enimb_error validate_range(c_xml_reader& reader, const std::string& text, const c_big_int& low, const c_big_int& high)
{
    // The tests do not depend on one another: if a bad format is forgiven, the bounds are still
    // compared on the same text.
    if (!is_valid_integer(text))
        if (enimb_error e = answer(reader, e_invalid_value_format)) return e;
    if (!is_ge_bound(text, low))
        if (enimb_error e = answer(reader, e_value_below_minimum)) return e;
    if (!is_le_bound(text, high))
        if (enimb_error e = answer(reader, e_value_above_maximum)) return e;
    return e_no_error;
}

enimb_error validate_unsigned_int(c_xml_reader& reader, const std::string& text)
{
    return validate_range(reader, text, big_int_uint_min(), big_int_uint_max());
}

enimb_error validate_int(c_xml_reader& reader, const std::string& text)
{
    return validate_range(reader, text, big_int_int_min(), big_int_int_max());
}

enimb_error validate_hex_binary(c_xml_reader& reader, const std::string& text)
{
    return is_valid_hex_binary(text) ? e_no_error : answer(reader, e_invalid_value_format);
}

enimb_error validate_boolean_format(c_xml_reader& reader, const std::string& text)
{
    return is_valid_bool(text) ? e_no_error : answer(reader, e_invalid_value_format);
}

enimb_error validate_double_format(c_xml_reader& reader, const std::string& text)
{
    return is_valid_double(text) ? e_no_error : answer(reader, e_invalid_value_format);
}

enimb_error validate_empty(c_xml_reader& reader, const std::string& text)
{
    return text.empty() ? e_no_error : answer(reader, e_invalid_value_format);
}

enimb_error check_binary_length(c_xml_reader& reader, const c_binary& value, std::size_t length)
{
    if (value.size() < length)
        if (enimb_error e = answer(reader, e_length_too_short)) return e;
    if (value.size() > length)
        if (enimb_error e = answer(reader, e_length_too_long)) return e;
    return e_no_error;
}

namespace {

enimb_error check_length(c_xml_reader& reader, long long length, long long min, long long max)
{
    // A negative bound is skipped. For example, with min -1 and max 5, a length of 7 reports only
    // e_length_too_long.
    if (min >= 0 && length < min)
        if (enimb_error e = answer(reader, e_length_too_short)) return e;
    if (max >= 0 && length > max)
        if (enimb_error e = answer(reader, e_length_too_long)) return e;
    return e_no_error;
}

}  // namespace

enimb_error check_binary_length(c_xml_reader& reader, const c_binary& value, long long min, long long max)
{
    return check_length(reader, static_cast<long long>(value.size()), min, max);
}

enimb_error check_string_length(c_xml_reader& reader, const std::u16string& value, long long min, long long max)
{
    long long n = 0;
    // Counts UTF-16 code units, but a high surrogate (0xD800 to 0xDBFF) followed by a low one
    // (0xDC00 to 0xDFFF) counts once. For example, "a" followed by one emoji is three units and
    // gives n = 2. A lone surrogate counts as one.
    for (std::size_t i = 0; i < value.size(); ++i, ++n)
        if (value[i] >= 0xD800 && value[i] < 0xDC00 && i + 1 < value.size() && value[i + 1] >= 0xDC00 &&
            value[i + 1] < 0xE000)
            ++i;
    return check_length(reader, n, min, max);
}

enimb_error check_string_length(c_xml_reader& reader, const std::string& value, long long min, long long max)
{
    long long n = 0;
    // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). For example, "é" is the
    // two bytes C3 A9 and counts as 1.
    for (unsigned char c : value)
        if ((c & 0xC0) != 0x80) ++n;
    return check_length(reader, n, min, max);
}

enimb_error validate_double_range(c_xml_reader& reader, const std::string& text, const c_double_bounds& b)
{
    // Unlike validate_range, a format failure returns the hook's answer at once, even when it is
    // zero, so a forgiven bad format skips the bound checks.
    if (!is_valid_double(text)) return answer(reader, e_invalid_value_format);
    double v = parse_double(text);
    // NaN is the only value unequal to itself. It fails whichever bounds are present.
    bool nan = v != v;
    // With an exclusive minimum, equality also fails. For example, with a minimum of 0 exclusive,
    // "0" reports e_value_below_minimum.
    if (b.has_min && (nan || v < b.min || (!b.min_inclusive && v == b.min)))
        if (enimb_error e = answer(reader, e_value_below_minimum)) return e;
    if (b.has_max && (nan || v > b.max || (!b.max_inclusive && v == b.max)))
        if (enimb_error e = answer(reader, e_value_above_maximum)) return e;
    return e_no_error;
}

enimb_error validate_hex_binary_length_2(c_xml_reader& reader, const c_binary* value)
{
    // The pointer must not be null. The value must be exactly 2 bytes: a shorter one reports
    // e_length_too_short and a longer one e_length_too_long.
    return check_binary_length(reader, *value, 2);
}

enimb_error validate_hex_binary_length_4(c_xml_reader& reader, const c_binary* value)
{
    return check_binary_length(reader, *value, 4);
}

enimb_error check_enumeration(c_xml_reader& reader, std::u16string_view value, const char* const* values)
{
    // The value is converted to UTF-8 so it can be compared with the char texts. The values array
    // must end with a null pointer; an array holding only that null accepts nothing.
    const std::string text = wstring_to_utf8(std::u16string(value));
    for (const char* const* v = values; *v; ++v)
        if (text == *v) return e_no_error;
    return answer(reader, e_not_an_enumeration);
}

const c_value_spec<std::u16string>& spec_string()
{
    // Unlike the other ready-made specs, this one is a text spec, so a string read in a spelling
    // that writing would not give back is kept as read.
    static const c_text_value_spec<std::u16string> s(0, "", nullptr, nullptr, from_string_wstring, to_string_wstring);
    return s;
}
const c_value_spec<std::u16string>& spec_any_uri()
{
    static const c_value_spec<std::u16string> s(2, "", nullptr, nullptr, from_string_uri, to_string_uri);
    return s;
}
const c_value_spec<unsigned>& spec_unsigned_int()
{
    static const c_value_spec<unsigned> s(2, "", validate_unsigned_int, nullptr, from_string_uint, to_string_uint);
    return s;
}
const c_value_spec<int>& spec_int()
{
    static const c_value_spec<int> s(2, "", validate_int, nullptr, from_string_int, to_string_int);
    return s;
}
const c_value_spec<bool>& spec_boolean()
{
    static const c_value_spec<bool> s(2, "", validate_boolean_format, nullptr, from_string_bool, to_string_bool);
    return s;
}
const c_value_spec<double>& spec_double()
{
    static const c_value_spec<double> s(2, "", validate_double_format, nullptr, from_string_double, to_string_double);
    return s;
}
const c_value_spec<c_binary>& spec_hex_binary()
{
    static const c_value_spec<c_binary> s(2, "", validate_hex_binary, nullptr, from_string_binary, to_string_binary);
    return s;
}
const c_value_spec<c_empty>& spec_empty()
{
    // No from_string conversion is needed: validate_empty already accepts only the empty text.
    static const c_value_spec<c_empty> s(0, "", validate_empty, nullptr, from_string_empty, return_argument);
    return s;
}

}  // namespace nimb
