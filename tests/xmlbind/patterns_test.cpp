// The value patterns of the schema tables, checked by code of our own, must
// accept and refuse what the XML Schema regular expressions they stand for
// accept and refuse. libxml2's matcher of those expressions judges each
// case beside the expected answer, and a sweep of made-up texts besides.
#include "nimb/patterns.h"

#include <random>
#include <string_view>
#include <string>
#include <vector>

#include <libxml/xmlregexp.h>

#include "test_support.h"

using namespace nimb;

namespace {

const char* const kGuid = "\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}";
const char* const kGuidAnyCase = "\\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\}";
const char* const kDigits = "[0-9]*";
const char* const kExtension = "([!$&'\\(\\)\\*\\+,:=]|(%[0-9a-fA-F][0-9a-fA-F])|[:@]|[a-zA-Z0-9\\-_~])+";
const char* const kContentType =
    "(((([\\p{IsBasicLatin}-[\\p{Cc}\\(\\)<>@,;:\\\\\"/\\[\\]\\?=\\{\\}\\s\\t]])+))/"
    "((([\\p{IsBasicLatin}-[\\p{Cc}\\(\\)<>@,;:\\\\\"/\\[\\]\\?=\\{\\}\\s\\t]])+))"
    "((\\s+)*;(\\s+)*(((([\\p{IsBasicLatin}-[\\p{Cc}\\(\\)<>@,;:\\\\\"/\\[\\]\\?=\\{\\}\\s\\t]])+))="
    "((([\\p{IsBasicLatin}-[\\p{Cc}\\(\\)<>@,;:\\\\\"/\\[\\]\\?=\\{\\}\\s\\t]])+)|"
    "(\"(([\\p{IsLatin-1Supplement}\\p{IsBasicLatin}-[\\p{Cc}\"\\n\\r]]|(\\s+))|(\\\\[\\p{IsBasicLatin}]))*\"))))*)";

using pattern_fn = bool (*)(std::string_view);

// One pattern of the tables and the function that checks it.
struct Pattern {
    const char* name;
    const char* expression;
    pattern_fn check;
};
const Pattern kPatterns[] = {
    {"guid", kGuid, matches_guid},
    {"guid in either case", kGuidAnyCase, matches_guid_any_case},
    {"extension", kExtension, matches_extension},
    {"content type", kContentType, matches_content_type},
};

// Whether libxml2 takes a whole text as of the expression. Its matcher
// answers 1 for a match, 0 for none and a negative number when it fails (as
// on a character that XML does not allow): the value was refused then.
class Regexp {
public:
    explicit Regexp(const char* expression) : m_(xmlRegexpCompile(reinterpret_cast<const xmlChar*>(expression))) {}
    ~Regexp() { xmlRegFreeRegexp(m_); }
    Regexp(const Regexp&) = delete;
    Regexp& operator=(const Regexp&) = delete;
    bool compiled() const { return m_ != nullptr; }
    bool match(const std::string& text) const
    {
        return xmlRegexpExec(m_, reinterpret_cast<const xmlChar*>(text.c_str())) == 1;
    }

private:
    xmlRegexpPtr m_;
};

}  // namespace

TEST(Patterns, AcceptAndRefuseAsTheExpressionsDo)
{
    struct Case {
        pattern_fn check;
        const char* expression;
        std::string text;
        bool accepted;
    };
    const Case cases[] = {
        // GUIDs: the form exactly, upper case only for the first.
        {matches_guid, kGuid, "{00000000-0000-0000-0000-000000000000}", true},
        {matches_guid, kGuid, "{9A8B7C6D-5E4F-3A2B-1C0D-EEFF00112233}", true},
        {matches_guid, kGuid, "{9a8b7c6d-5e4f-3a2b-1c0d-eeff00112233}", false},
        {matches_guid, kGuid, "9A8B7C6D-5E4F-3A2B-1C0D-EEFF00112233", false},
        {matches_guid, kGuid, "{9A8B7C6D-5E4F-3A2B-1C0D-EEFF0011223}", false},
        {matches_guid, kGuid, "{9A8B7C6D-5E4F-3A2B-1C0D-EEFF001122334}", false},
        {matches_guid, kGuid, "{9A8B7C6D5E4F-3A2B-1C0D-EEFF00112233-}", false},
        {matches_guid, kGuid, "{9A8B7C6D-5E4F-3A2B-1C0D-EEFF00112233} ", false},
        {matches_guid, kGuid, " {9A8B7C6D-5E4F-3A2B-1C0D-EEFF00112233}", false},
        {matches_guid, kGuid, "{9A8B7C6D-5E4F-3A2G-1C0D-EEFF00112233}", false},
        {matches_guid, kGuid, "", false},
        {matches_guid_any_case, kGuidAnyCase, "{9a8b7c6d-5e4f-3a2b-1c0d-eeff00112233}", true},
        {matches_guid_any_case, kGuidAnyCase, "{9A8b7C6d-5E4f-3A2b-1C0d-EeFf00112233}", true},
        {matches_guid_any_case, kGuidAnyCase, "{9a8b7c6d-5e4f-3a2b-1c0d-eeff0011223g}", false},
        {matches_guid_any_case, kGuidAnyCase, "(9a8b7c6d-5e4f-3a2b-1c0d-eeff00112233)", false},
        // Extensions: letters, digits, the listed marks and %-escapes; no dot.
        {matches_extension, kExtension, "xml", true},
        {matches_extension, kExtension, "rels", true},
        {matches_extension, kExtension, "a-b_c~d", true},
        {matches_extension, kExtension, "!$&'()*+,:=@", true},
        {matches_extension, kExtension, "%41%7e", true},
        {matches_extension, kExtension, "x%2", false},
        {matches_extension, kExtension, "%g1", false},
        {matches_extension, kExtension, "%", false},
        {matches_extension, kExtension, "", false},
        {matches_extension, kExtension, ".xml", false},
        {matches_extension, kExtension, "x ml", false},
        {matches_extension, kExtension, "x/ml", false},
        {matches_extension, kExtension, "x#", false},
        {matches_extension, kExtension, "j\xC3\xA9g", false},
        // Digits, or none (a cell's style given as s="").
        {matches_digits, kDigits, "", true},
        {matches_digits, kDigits, "0", true},
        {matches_digits, kDigits, "0123456789", true},
        {matches_digits, kDigits, " 1", false},
        {matches_digits, kDigits, "+1", false},
        {matches_digits, kDigits, "-1", false},
        {matches_digits, kDigits, "1a", false},
        {matches_digits, kDigits, "\xD9\xA1", false},
        // Content types: type/subtype, then parameters.
        {matches_content_type, kContentType, "application/xml", true},
        {matches_content_type, kContentType,
         "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml", true},
        {matches_content_type, kContentType, "text/plain;charset=utf-8", true},
        {matches_content_type, kContentType, "text/plain ; charset=utf-8", true},
        {matches_content_type, kContentType, "text/plain\t;\r\n charset=utf-8;a=b", true},
        {matches_content_type, kContentType, "text/plain; charset=\"utf-8\"", true},
        {matches_content_type, kContentType, "text/plain; a=\"x y;z=w\"", true},
        {matches_content_type, kContentType, "text/plain; a=\"\"", true},
        {matches_content_type, kContentType, "text/plain; a=\"\\\"\"", true},
        {matches_content_type, kContentType, "text/plain; a=\"\\\"", true},
        {matches_content_type, kContentType, "text/plain; a=\"\\\";b=c", true},
        {matches_content_type, kContentType, "text/plain; a=\"\\\"; b=\"c\"", true},
        {matches_content_type, kContentType, "text/plain; a=\"caf\xC3\xA9\"", true},
        {matches_content_type, kContentType, "text/plain; a=\"\xC2\xA0\xC3\xBF\"", true},
        {matches_content_type, kContentType, "text/plain; a=\"\xC2\x85\"", false},
        {matches_content_type, kContentType, "text/plain; a=\"\xC4\x80\"", false},
        // A control character other than white space is refused even when
        // escaped: XML allows none.
        {matches_content_type, kContentType, "text/plain; a=\"\\\x01\"", false},
        {matches_content_type, kContentType, "text/plain; a=\"\x01\"", false},
        {matches_content_type, kContentType, "text/plain; a=\"\t\n\r\"", true},
        {matches_content_type, kContentType, "text/plain; a=\"x", false},
        // The general matcher took a token right after a closing quote as
        // part of the value, and so does the checker; not a quote after it.
        {matches_content_type, kContentType, "text/plain; a=\"x\"y", true},
        {matches_content_type, kContentType, "text/plain; a=\"x\"y;b=c", true},
        {matches_content_type, kContentType, "text/plain; a=\"x\"y\"z\"", false},
        {matches_content_type, kContentType, "text/plain; a=y\"x\"", false},
        {matches_content_type, kContentType, "text/plain; a=\"x\"\"y\"", false},
        // White space stands before a ";" only, never at the end.
        {matches_content_type, kContentType, "text/plain; a=\"x\" ", false},
        {matches_content_type, kContentType, "text/plain; a=x ", false},
        {matches_content_type, kContentType, "text/plain ", false},
        {matches_content_type, kContentType, "text/plain;", false},
        {matches_content_type, kContentType, "text/plain; a", false},
        {matches_content_type, kContentType, "text/plain; a=", false},
        {matches_content_type, kContentType, "text/plain; =b", false},
        {matches_content_type, kContentType, "text/plain; a=b=c", false},
        {matches_content_type, kContentType, "text/plain a=b", false},
        {matches_content_type, kContentType, "text/plain;; a=b", false},
        {matches_content_type, kContentType, "text", false},
        {matches_content_type, kContentType, "text/", false},
        {matches_content_type, kContentType, "/plain", false},
        {matches_content_type, kContentType, "text/plain/x", false},
        {matches_content_type, kContentType, " text/plain", false},
        {matches_content_type, kContentType, "te xt/plain", false},
        {matches_content_type, kContentType, "text/pl@in", false},
        {matches_content_type, kContentType, "text/pl{a}in", false},
        {matches_content_type, kContentType, "t\xC3\xA9xt/plain", false},
        {matches_content_type, kContentType, "text/plain\x7F", false},
        {matches_content_type, kContentType, "!#$%&'*+-.^_`|~/x", true},
        {matches_content_type, kContentType, "", false},
        // Whatever is not UTF-8 is of no pattern.
        {matches_content_type, kContentType, "text/plain; a=\"\xC3\"", false},
        {matches_content_type, kContentType, "text/plain; a=\"\xE9\"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.check(c.text), c.accepted) << testing::PrintToString(c.text);
        // libxml2 reads a C string and so judges texts of proper UTF-8 only.
        const bool utf8 = c.text.find("\xC3\"") == std::string::npos && c.text.find("\xE9") == std::string::npos;
        if (!utf8) continue;
        const Regexp regexp(c.expression);
        ASSERT_TRUE(regexp.compiled()) << c.expression;
        EXPECT_EQ(regexp.match(c.text), c.accepted) << "libxml2 on " << testing::PrintToString(c.text);
    }
}

// Texts made at random of the pieces the patterns are built of: each check
// answers as libxml2's matcher of its expression does.
TEST(Patterns, AnswerAsLibxml2OnMadeUpTexts)
{
    const std::vector<std::string> pieces = {
        "a", "Z", "0", "9", "f", "F", "g", "{", "}", "-", "%", "%4", "%41", "%zz", "!", "$", "&", "'", "(", ")",
        "*", "+", ",", ":", "=", "@", "_", "~", ".", "/", ";", " ", "\t", "\n", "\r", "\"", "\\", "\\\"", "#",
        "text", "plain", "xml", "charset", "utf-8", "\xC3\xA9", "\xC2\xA0", "\xC2\x85", "\xC4\x80", "\x01", "\x7F",
        "{9A8B7C6D-5E4F-3A2B-1C0D-EEFF00112233}", "{9a8b7c6d-5e4f-3a2b-1c0d-eeff00112233}", "0000", "00000000",
        "text/plain", "; a=", "=\"", "\";",
    };
    std::mt19937 random(20261213);
    for (const Pattern& p : kPatterns) {
        const Regexp regexp(p.expression);
        ASSERT_TRUE(regexp.compiled()) << p.name;
        int accepted = 0;
        for (int n = 0; n < 4000; ++n) {
            std::string text;
            const int count = static_cast<int>(random() % 9);
            for (int k = 0; k < count; ++k) text += pieces[random() % pieces.size()];
            const bool ours = p.check(text);
            accepted += ours;
            ASSERT_EQ(ours, regexp.match(text)) << p.name << ": " << testing::PrintToString(text);
        }
        // The sweep must have reached texts of each pattern, not only refusals.
        EXPECT_GT(accepted, 0) << p.name;
    }
}
