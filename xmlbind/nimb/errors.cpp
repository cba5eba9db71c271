/*
 * Maps error codes to their message texts and builds the sink's tallies and a record's report text
 * on that lookup. c_error::raise counts each error by severity and remembers the latest one. It
 * then passes the error to report, whose base version does nothing, and once a fatal error is
 * counted every later call is dropped. write_error prints a record using the looked-up text, and
 * c_xml::get_error_text renders its own record that way. c_xml's on_error defers to user_error.
 */
#include "nimb/errors.h"

#include <sstream>

namespace nimb {

namespace {

// The texts are the messages a book gives of a part that does not read (the
// engine adds the part's name): short lower-case phrases.
const c_error_entry error_table[] = {
    {0, "no error"},
    {1, "can't open file"},
    {2, "an element of a set is missing or given twice"},
    {3, "attribute given twice"},
    {4, "attributes found in an anonymous compositor"},
    {5, "badly formed xml"},
    {6, "character encoding not supported"},
    {7, "element of the wrong choice"},
    {8, "badly formed comment"},
    {9, "badly formed document type declaration"},
    {10, "bad end of element"},
    {11, "bad end of start tag"},
    {12, "syntax error in end tag"},
    {13, "bad xml declaration"},
    {14, "xml version not supported"},
    {15, "bytes do not match the character encoding"},
    {16, "element not found"},
    {17, "reference to an external entity"},
    {18, "too many fraction digits"},
    {19, "value is too long"},
    {20, "value is too short"},
    {21, "required element missing"},
    {22, "value matches no pattern"},
    {23, "xml is not well formed"},
    {24, "recursive entity definition"},
    {25, "required attribute missing"},
    {26, "element given more times than allowed"},
    {27, "too many digits"},
    {28, "can't read attribute value"},
    {29, "can't read element value"},
    {30, "unknown element in a set"},
    {31, "unknown element"},
    {32, "unexpected empty element"},
    {33, "unexpected entity"},
    {34, "unexpected end of document"},
    {35, "invalid value for its type"},
    {36, "value greater than its maximum"},
    {37, "value less than its minimum"},
    {38, "value is none of those allowed"},
    {39, "unexpected attribute"},
    {40, "nil element is not empty"},
    {41, "entity not found"},
    {42, "undefined error"},
    {43, "value differs from its fixed value"},
    {44, "unknown xsi:type"},
    {45, "type not set"},
    {46, "element given more or fewer times than allowed on writing"},
    // (The limit of c_reader_limits::max_depth: a document of hostile
    // depth is refused by it, naming it.)
    {47, "elements nested more than 512 deep"},
    {1000, "user defined error 1"},
    {1001, "user defined error 2"},
    {1002, "user defined error 3"},
    {1003, "user defined error 4"},
    {1004, "user defined error 5"},
    {1005, "user defined error 6"},
    {1006, "user defined error 7"},
    {1007, "user defined error 8"},
    {1008, "user defined error 9"},
};

}  // namespace

const char* get_error_description(enimb_error code)
{
    // A linear scan, because the user codes 1000 to 1008 follow 47 and the table cannot be indexed
    // by code.
    for (const auto& row : error_table)
        if (row.code == code) return row.text;
    // An unknown code yields an empty string rather than null, so write_error can stream the
    // result directly.
    return "";
}

// The base sink discards every error; only the counters and last fields kept by raise record it.
void c_error::report(int, enimb_error, const char*, int, const char*) {}

c_error::~c_error() = default;

void c_error::raise(int severity, enimb_error code, const char* source_name, int line, const char* message)
{
    // After the first fatal error nothing changes any more, so the last fields keep describing
    // that fatal error.
    if (fatal_count >= 1) return;
    switch (severity) {
    case sev_fatal: ++fatal_count; ++error_count; break;
    case sev_error: ++error_count; break;
    case sev_warning: ++warning_count; break;
    // sev_note, sev_none and any other value add one to both warning_count and note_count; a
    // severity of 3 gives one warning and one note.
    default: ++warning_count; ++note_count; break;
    }
    // These are set before report runs, so an override that reads them sees the current error.
    last_severity = severity;
    last_code = code;
    last_line = line;
    report(severity, code, source_name, line, message);
}

std::ostream& write_error(std::ostream& out, const c_error_record& record)
{
    out << "Error: " << get_error_description(record.code) << '\n';
    // For e_no_error only the line "Error: no error" is written.
    if (record.code != e_no_error) {
        out << "Item: " << record.item << '\n';
        // A null pointer is printed as empty text, because streaming a null char pointer is
        // undefined.
        out << "Program file: " << (record.program_file ? record.program_file : "") << '\n';
        out << "Program line: " << record.program_line << '\n';
        // The value -1 means the error has no position in the XML.
        if (record.xml_line != -1) out << "XML line: " << record.xml_line << '\n';
    }
    return out;
}

c_xml::~c_xml() = default;

int c_xml::on_error(enimb_error code, const std::string&, const char*, int) { return user_error(code); }

// Answers the code itself, which is non-zero for every code except e_no_error.
int c_xml::user_error(enimb_error code) { return static_cast<int>(code); }

std::string c_xml::get_error_text()
{
    std::ostringstream out;
    write_error(out, m_record);
    return out.str();
}

}  // namespace nimb
