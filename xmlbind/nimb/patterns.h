// The value patterns of the schema tables, each checked by code of its own.
//
// A simple type of a table may restrict its text by a pattern (a regular
// expression of XML Schema). The tables use only a few, and each is checked
// here by a small function that reads the whole text once, keeps no state
// and asks for no memory: a value check can then neither fail for want of
// memory nor leave anything behind that a later check would trip on. The
// generator knows which function checks which pattern (its table of
// patterns); a pattern it does not know stops the build.
#pragma once

#include <string>
#include <string_view>

#include "nimb/errors.h"

namespace nimb {

class c_xml_reader;

// Each answers whether a whole text (UTF-8) is of its pattern.

// \{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}
// A GUID in braces, in upper case.
bool matches_guid(std::string_view text);
// \{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}
// A GUID in braces, in either case.
bool matches_guid_any_case(std::string_view text);
// ([!$&'\(\)\*\+,:=]|(%[0-9a-fA-F][0-9a-fA-F])|[:@]|[a-zA-Z0-9\-_~])+
// The extension of a part name: one or more of those characters or escapes.
bool matches_extension(std::string_view text);
// [0-9]*
// Decimal digits, or none at all.
bool matches_digits(std::string_view text);
// A media type with parameters: type "/" subtype, then any number of
// ";" name "=" value, where the value is a token or a quoted string and
// white space may stand before and after each ";" (the pattern of the
// content types table, whose tokens are the printable ASCII characters
// other than ()<>@,;:\"/[]?={} and space).
bool matches_content_type(std::string_view text);

// Reports e_no_pattern_matched through the reader's hook when a text was
// of no pattern of its type; returns the hook's answer, or 0 when it was.
enimb_error check_pattern(c_xml_reader& reader, bool matched);

}  // namespace nimb
