/*
 * Checks how error codes become text, how a c_error_record is written as a report, how a c_error
 * sink counts raises by severity, and how a reader's handle_error picks the code it records. Each
 * test builds its inputs inline and compares them with fixed strings or counts.
 */
#include "nimb/errors.h"

#include <sstream>

#include "nimb/reader.h"
#include "test_support.h"

using namespace nimb;

// Codes 1000 to 1008 read as user defined errors 1 to 9, that is the code minus 999. Codes 48, 999
// and 1009 fit no range and give an empty text.
TEST(ErrorCodes, DescriptionsOfKnownAndUnknownCodes)
{
    struct Case {
        unsigned code;
        const char* text;
    };
    const Case cases[] = {
        {0, "no error"},
        {6, "character encoding not supported"},
        {15, "bytes do not match the character encoding"},
        {34, "unexpected end of document"},
        {46, "element given more or fewer times than allowed on writing"},
        {1000, "user defined error 1"},
        {1004, "user defined error 5"},
        {1008, "user defined error 9"},
        {47, "elements nested more than 512 deep"},
        {48, ""},
        {999, ""},
        {1009, ""},
    };
    for (const auto& c : cases) EXPECT_STREQ(get_error_description(c.code), c.text) << c.code;
}

TEST(ErrorCodes, ReportText)
{
    struct Case {
        c_error_record record;
        const char* text;
    };
    // A line is written only for each field that is set. The default record gives the error line
    // alone, and an XML line of -1 drops the last line.
    const Case cases[] = {
        {{}, "Error: no error\n"},
        {{e_unexpected_attribute, "@foo", "ooxml/sml-workbook", 77, 3},
         "Error: unexpected attribute\nItem: @foo\nProgram file: ooxml/sml-workbook\nProgram line: 77\nXML line: 3\n"},
        {{e_occurs_on_marshal, "sheets", "ooxml/sml-workbook", 12, -1},
         "Error: element given more or fewer times than allowed on writing\nItem: sheets\nProgram file: ooxml/sml-workbook\nProgram line: 12\n"},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        write_error(out, c.record);
        EXPECT_EQ(out.str(), c.text);
    }
}

// A note adds to note_count and to warning_count, and a fatal adds to error_count too. After w, n
// and e the counts are 2, 1 and 1. The fatal makes the errors 2, and the raise after it changes no
// count, code or line.
TEST(ErrorCodes, SinkCountsBySeverityAndStopsAfterFatal)
{
    c_error sink;
    sink.raise(sev_warning, e_bad_comment, "", 1, "w");
    sink.raise(sev_note, e_bad_comment, "", 1, "n");
    sink.raise(sev_error, e_not_well_formed, "", 2, "e");
    EXPECT_EQ(sink.warning_count, 2);
    EXPECT_EQ(sink.note_count, 1);
    EXPECT_EQ(sink.error_count, 1);
    EXPECT_EQ(sink.last_line, 2);
    sink.raise(sev_fatal, e_bad_dtd, "", 3, "f");
    sink.raise(sev_error, e_not_well_formed, "", 4, "ignored");
    EXPECT_EQ(sink.fatal_count, 1);
    EXPECT_EQ(sink.error_count, 2);
    EXPECT_EQ(sink.last_code, e_bad_dtd);
    EXPECT_EQ(sink.last_line, 3);
}

TEST(ErrorCodes, EarlyEndAfterAnEncodingFailureReportsTheEncodingError)
{
    std::string doc = "<a>\xE2\x82\x41</a>";
    c_xml_reader_memory r(doc.data(), doc.size());
    enimb_error err;
    std::string name;
    EXPECT_EQ(r.scan_element_event(err, name), tok_name);
    EXPECT_EQ(r.next_attribute(name), tok_start_tag_end);
    std::string text;
    EXPECT_FALSE(r.get_element_text(text, ws_preserve));
    // The bad third byte stops the text read. When asked next to report an unexpected end,
    // handle_error returns and records the earlier encoding code instead.
    EXPECT_EQ(r.handle_error(e_unexpected_end), int(e_encoding_not_supported));
    EXPECT_EQ(r.error_record().code, e_encoding_not_supported);
}

TEST(ErrorCodes, HookAnswersDecide)
{
    struct forgiving : c_xml_reader_memory {
        using c_xml_reader_memory::c_xml_reader_memory;
        // handle_error returns what user_error answers, here 0, and still fills the record. The
        // item comes from current_name, and the program file and line come from the fields set
        // below.
        int user_error(enimb_error) override { return 0; }
    };
    forgiving r("<a/>", 4);
    r.current_name() = "a";
    r.program_file = "ooxml/test";
    r.program_line = 5;
    EXPECT_EQ(r.handle_error(e_unexpected_attribute), 0);
    EXPECT_EQ(r.error_record().code, e_unexpected_attribute);
    EXPECT_EQ(r.error_record().item, "a");
    EXPECT_EQ(r.get_error_text(), "Error: unexpected attribute\nItem: a\nProgram file: ooxml/test\nProgram line: 5\nXML line: 1\n");
}
