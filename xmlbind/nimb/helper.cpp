/*
 * Reads one element's attribute values and simple content into typed holders through a value spec,
 * and drives the reading of a whole element through the steps a c_unmarshal_helper subclass
 * supplies. The value functions check and convert text through the spec. Where m_quiet_values is
 * set, they first try a second form of a rejected value without reporting it. They record in
 * m_value_spelled whether the text must be written back as read. The three drivers store the
 * caller's file and line, read every attribute, then finish empty, simple or complex content and
 * require the element's own end tag.
 */
#include "nimb/helper.h"

#include "nimb/spec.h"

namespace nimb {

// ---------------------------------------------------------------------------
// Value operations of the reader

namespace {

// Whether a number's text has a sign that the written form of its value
// has not: a "+" before it, or a "-" before zero ("-0").
bool signed_form(const std::string& text)
{
    if (text.empty()) return false;
    // "+5", "-0" and "-000" give true; "-", "-5" and "-0.5" give false, since every character
    // after the minus must be '0'.
    return text[0] == '+' || (text[0] == '-' && text.size() > 1 && text.find_first_not_of('0', 1) == std::string::npos);
}

}  // namespace

int c_xml_reader::handle_value_error(enimb_error code)
{
    // While m_quiet_values is set the code comes back untouched, with nothing captured and no hook
    // asked, which is how trial conversions fail without a report; otherwise the hook's answer is
    // returned, zero to go on.
    if (m_quiet_values) return code;
    enimb_error c = capture_error(code, m_value_item, program_file, program_line);
    m_record.value_element = m_name;
    return on_error(c, m_value_item, program_file, program_line);
}

enimb_error c_xml_reader::unmarshal_attribute_value(const c_value_spec_base& spec, void* holder)
{
    // Errors about this value name it "@" plus the attribute name; both flags start clear so
    // nothing is left from the previous attribute.
    m_value_item = "@" + m_attr_name;
    m_value_spelled = false;
    m_value_aside = false;
    if (spec.is_set(holder))
        if (int answer = handle_attribute_error(e_attribute_already_read)) return static_cast<enimb_error>(answer);
    // (A value the engine only carries is read as a parser reads it, its
    // spaces too, so that it is written back so; so is every value of an
    // element at a place the engine does not act on.)
    const bool as_read = spec.keeps_text_aside() || spec.carries_text() || m_carrying;
    // Carried and aside-kept values are read with their spaces intact, so the text kept for
    // writing back matches the file; spec.whitespace is applied to a copy below.
    if (!get_attribute_text(m_value, as_read ? ws_preserve : spec.whitespace))
        if (int answer = handle_attribute_error(e_unable_to_read_attribute)) return static_cast<enimb_error>(answer);
    if (spec.carries_text()) return spec.store_text_as_read(holder, m_value);
    if (as_read) {
        // A value the engine only carries, or one of a number or a binary
        // that a file may leave out: a text that is none of its type's
        // values is no error; it is read as not given and the object that
        // owns the holder keeps it, to be written back as read. Where the
        // engine acts on such a value, it is counted for the load's
        // warning. A text that is one, once its spaces are taken as its
        // type takes them, is that value.
        const std::string text = spaced_as(m_value, spec.whitespace);
        // An empty text counts as not given only where the spec says so; the holder stays unset.
        if (text.empty() && spec.empty_is_absent) return e_no_error;
        m_quiet_values = true;
        enimb_error e = spec.validate ? spec.validate(*this, text) : e_no_error;
        if (!e) e = spec.convert_and_store(*this, holder, text);
        // A text the spec refuses may still convert in its whole-number form; success there clears
        // the error and marks the value to be written back as read.
        const bool other_form = e && read_double_form(spec, holder, text);
        if (other_form) e = e_no_error;
        m_quiet_values = false;
        if (e) {
            spec.keep_aside(holder);
            m_value_aside = true;
            if (spec.warns_when_aside() && !m_carrying) note_unread_value(e);
        } else if (spec.keeps_text_aside()) {
            // The text goes back as read when it needed the second form, when applying spaces
            // changed it, or when it has a sign its value drops; e.g. "+3" stores 3 but keeps
            // "+3".
            m_value_spelled = other_form || text != m_value || signed_form(text);
        } else if (!spec.spelled_back(text)) {
            // (A string's escapes as read, its spaces as its type takes
            // them.)
            m_value_spelled = true;
            m_value = text;
        }
        // Every outcome of this branch is success: a value that fails is kept aside, not reported.
        return e_no_error;
    }
    if (m_value.empty() && spec.empty_is_absent) return e_no_error;
    // The quiet pass runs only when not already inside one, so it cannot clear a flag its caller
    // set.
    if (spec.reads_double_forms && spec.validate && !m_quiet_values) {
        // (Another form of one of the type's values is no error: the checks
        // that would report it run quietly first.)
        m_quiet_values = true;
        // True only when the plain check fails and the whole-number form converts; a text the
        // check accepts goes on below.
        const bool other_form = spec.validate(*this, m_value) && read_double_form(spec, holder, m_value);
        m_quiet_values = false;
        if (other_form) return e_no_error;
    }
    if (spec.validate)
        if (enimb_error e = spec.validate(*this, m_value)) return e;
    if (enimb_error e = spec.convert_and_store(*this, holder, m_value)) return e;
    // Set when the spec would not spell the stored value back as this text, so the writer keeps
    // the text read.
    m_value_spelled = !spec.spelled_back(m_value);
    return e_no_error;
}

bool c_xml_reader::read_double_form(const c_value_spec_base& spec, void* holder, const std::string& text)
{
    std::string whole;
    if (!spec.reads_double_forms || !whole_number_text(text, whole)) return false;
    // The derived text must pass the same check as the original; the callers run this with
    // m_quiet_values set, so a failure is not reported.
    if (spec.validate && spec.validate(*this, whole)) return false;
    return spec.convert_and_store(*this, holder, whole) == e_no_error;
}

enimb_error c_xml_reader::unmarshal_content_value(const c_value_spec_base& spec, void* holder)
{
    m_value_item = m_name;
    m_value_spelled = false;
    // Taken before the text is read: a self-closed tag has no end tag to look for.
    bool ended = m_token == tok_element_end;
    if (!get_element_text(m_value, spec.whitespace))
        if (int answer = handle_error(e_unable_to_read_element)) return static_cast<enimb_error>(answer);
    if (!ended && !match_end_tag(m_name))
        if (int answer = handle_error(e_bad_end_of_element)) return static_cast<enimb_error>(answer);
    // Marks the element as ended so later end-tag checks see it finished.
    m_token = tok_element_end;
    // An empty element takes the spec's default text, which is then checked and converted like any
    // other.
    if (m_value.empty()) m_value = spec.default_text;
    if (spec.validate)
        if (enimb_error e = spec.validate(*this, m_value)) return e;
    if (enimb_error e = spec.convert_and_store(*this, holder, m_value)) return e;
    m_value_spelled = !spec.spelled_back(m_value);
    return e_no_error;
}

enimb_error c_xml_reader::unmarshal_element_value(const c_value_spec_base& spec, void* holder, const c_token_entry* table)
{
    int t = finish_start_tag();
    // The start tag must close either as an empty-element tag or with '>' before content.
    if (t != tok_element_end && t != tok_start_tag_end)
        if (int answer = handle_error(e_bad_start_tag_end)) return static_cast<enimb_error>(answer);
    if (enimb_error e = unmarshal_content_value(spec, holder)) return e;
    if (!table) return e_no_error;
    enimb_error e;
    // get_element_event sets e from the next event looked up in the table.
    get_element_event(table, e, m_name);
    return e;
}

// ---------------------------------------------------------------------------
// Helper and drivers

c_unmarshal_helper::c_unmarshal_helper(c_xml_reader& reader)
    : m_reader(&reader), m_name_offset(reader.push_element_name(reader.current_name()))
{
}

// Pops by the offset the constructor pushed, so helpers must be destroyed in the reverse order of
// their construction.
c_unmarshal_helper::~c_unmarshal_helper() { m_reader->pop_element_name(m_name_offset); }

// The base steps claim nothing: false means the step was not taken, so every attribute reaches the
// xsi, kept and unexpected cases of read_attributes.
bool c_unmarshal_helper::unmarshal_attribute(enimb_error&) { return false; }
enimb_error c_unmarshal_helper::check_required_attributes() { return e_no_error; }
bool c_unmarshal_helper::unmarshal_text(enimb_error&) { return false; }
bool c_unmarshal_helper::unmarshal_child_elements(enimb_error&) { return false; }
bool c_unmarshal_helper::is_nil() { return false; }
c_any_list* c_unmarshal_helper::kept_attribute_list(unsigned) { return nullptr; }

enimb_error c_unmarshal_helper::report(enimb_error code)
{
    // The error names this element and the file and line of the last driver call; a zero answer
    // means reading goes on.
    std::string item = element_name();
    enimb_error c = m_reader->capture_error(code, item, m_program_file, m_program_line);
    return static_cast<enimb_error>(m_reader->on_error(c, item, m_program_file, m_program_line));
}

enimb_error c_unmarshal_helper::unmarshal_empty_content(const char* file, int line)
{
    m_program_file = file;
    m_program_line = line;
    m_reader->program_file = file;
    if (enimb_error e = read_attributes()) return e;
    return finish_empty_content();
}

enimb_error c_unmarshal_helper::unmarshal_simple_content(const char* file, int line)
{
    m_program_file = file;
    m_program_line = line;
    m_reader->program_file = file;
    if (enimb_error e = read_attributes()) return e;
    return read_simple_content();
}

enimb_error c_unmarshal_helper::unmarshal_complex_content(const char* file, int line)
{
    m_program_file = file;
    m_program_line = line;
    m_reader->program_file = file;
    if (enimb_error e = read_attributes()) return e;
    return read_child_elements();
}

enimb_error c_unmarshal_helper::read_attributes()
{
    c_xml_reader& r = *m_reader;
    for (;;) {
        std::string name;
        int t = r.next_attribute(name);
        if (t == tok_start_tag_end || t == tok_element_end) return check_required_attributes();
        if (t != tok_name) {
            // A broken start tag is reported as an early end, as the code the sink last recorded,
            // or as not well formed; either way no further attribute is read.
            enimb_error code = t == tok_end_of_document ? e_unexpected_end
                               : r.sink().last_code ? r.sink().last_code : e_not_well_formed;
            enimb_error c = r.capture_error(code, r.current_name(), m_program_file, m_program_line);
            if (int answer = r.on_error(c, r.current_name(), m_program_file, m_program_line))
                return static_cast<enimb_error>(answer);
            return check_required_attributes();
        }
        enimb_error error = e_no_error;
        // A claimed attribute stops the loop only on its first error.
        if (unmarshal_attribute(error)) {
            if (error) return error;
            continue;
        }
        std::string value;
        // Only a prefixed name has a namespace here; an unprefixed attribute is ns_none.
        unsigned ns = r.name_record().has_prefix ? r.name_record().ns_id : ns_none;
        if (ns == ns_xsi) {
            // The value is read only to move past it; its text is dropped.
            r.get_attribute_text(value, ws_preserve);
            continue;
        }
        if (c_any_list* kept = kept_attribute_list(ns)) {
            std::string uri;
            r.get_element_namespace(uri);
            if (!r.get_attribute_text(value, ws_preserve))
                if (int answer = r.handle_attribute_error(e_unable_to_read_attribute)) return static_cast<enimb_error>(answer);
            c_any_info* info = kept->append();
            *info = c_any_info(r.name_record().has_prefix ? uri : std::string(), name, value);
            continue;
        }
        enimb_error c = r.capture_error(e_unexpected_attribute, name, m_program_file, m_program_line);
        if (int answer = r.on_error(c, name, m_program_file, m_program_line)) return static_cast<enimb_error>(answer);
        // When the hook lets reading go on, the value is read and dropped so the next attribute
        // can be reached.
        r.get_attribute_text(value, ws_preserve);
    }
}

bool c_unmarshal_helper::end_tag_is_mine() const
{
    // Comparing with the name this helper pushed keeps a nested element's end tag from counting.
    return m_reader->token() == tok_element_end && m_reader->current_name() == element_name();
}

enimb_error c_unmarshal_helper::finish_empty_content()
{
    c_xml_reader& r = *m_reader;
    if (r.token() == tok_element_end) return e_no_error;
    enimb_error e;
    // A scan error is reported, and stops reading only if the hook answers nonzero.
    r.scan_element_event(e, r.current_name());
    if (e)
        if (enimb_error answer = report(e)) return answer;
    if (end_tag_is_mine()) return e_no_error;
    return report(e_bad_end_of_element);
}

enimb_error c_unmarshal_helper::read_simple_content()
{
    c_xml_reader& r = *m_reader;
    // Puts the element's own name back before the text step and the end-tag match use it.
    r.current_name() = element_name();
    if (is_nil()) {
        if (r.token() != tok_element_end && !r.match_end_tag(r.current_name())) return report(e_bad_end_of_element);
        return e_no_error;
    }
    enimb_error error = e_no_error;
    // Only the error the step sets is returned; its boolean is not used.
    unmarshal_text(error);
    return error;
}

enimb_error c_unmarshal_helper::read_child_elements()
{
    c_xml_reader& r = *m_reader;
    bool self_closed = r.token() == tok_element_end;
    // With set_may_be_empty(true) a self-closed tag is empty content, and no nil check is made.
    if (self_closed && m_may_be_empty) return e_no_error;
    if (!self_closed) {
        enimb_error e;
        r.scan_content_event(e, r.current_name());
        if (e)
            if (enimb_error answer = report(e)) return answer;
    }
    if (is_nil()) {
        // A nil element still open must reach its own end tag at the next event.
        if (self_closed || end_tag_is_mine()) return e_no_error;
        enimb_error e;
        r.scan_element_event(e, r.current_name());
        if (end_tag_is_mine()) return e_no_error;
        return report(e_bad_end_of_element);
    }
    if (self_closed) {
        // An empty-element tag where content is required.
        return report(e_unexpected_empty_element);
    }
    enimb_error error = e_no_error;
    if (!unmarshal_child_elements(error) && error) return error;
    if (end_tag_is_mine()) return e_no_error;
    return report(e_bad_end_of_element);
}

}  // namespace nimb
