"""The patterns the schema tables may give a simple type, each with the
function of the runtime (xmlbind/nimb/patterns.h) that checks a text against
it. A value is checked by code of our own rather than by a general matcher
of regular expressions, so that a check needs no memory and keeps no state.
A pattern that is not in this table stops the generator: a new one needs
its checker written first, and the table test of tests/xmlbind/patterns_test.cpp
extended."""

PATTERNS = {
    r"\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\}": "nimb::matches_guid",
    r"\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}": "nimb::matches_guid_any_case",
    r"[0-9]*": "nimb::matches_digits",
    r"([!$&'\(\)\*\+,:=]|(%[0-9a-fA-F][0-9a-fA-F])|[:@]|[a-zA-Z0-9\-_~])+": "nimb::matches_extension",
    r"(((([\p{IsBasicLatin}-[\p{Cc}\(\)<>@,;:\\" "\"" r"/\[\]\?=\{\}\s\t]])+))/"
    r"((([\p{IsBasicLatin}-[\p{Cc}\(\)<>@,;:\\" "\"" r"/\[\]\?=\{\}\s\t]])+))"
    r"((\s+)*;(\s+)*(((([\p{IsBasicLatin}-[\p{Cc}\(\)<>@,;:\\" "\"" r"/\[\]\?=\{\}\s\t]])+))="
    r"((([\p{IsBasicLatin}-[\p{Cc}\(\)<>@,;:\\" "\"" r"/\[\]\?=\{\}\s\t]])+)|"
    "(\"" r"(([\p{IsLatin-1Supplement}\p{IsBasicLatin}-[\p{Cc}" "\"" r"\n\r]]|(\s+))|(\\[\p{IsBasicLatin}]))*"
    "\"" "))))*)": "nimb::matches_content_type",
}


def checker(pattern):
    """The runtime function that checks the pattern, or None when there is
    none."""
    return PATTERNS.get(pattern)
