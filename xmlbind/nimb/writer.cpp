/*
 * Writes XML documents from binding objects to a std::ostream, and provides c_output_buffer, a
 * block buffer that gathers stream writes into write_out calls. Each element being written has a
 * c_writer_element_scope on the caller's stack. The scopes form a chain through m_frame and record
 * whether the element's start tag is still open, whether it has attributes or child elements, and
 * how many namespace declarations were in force when it opened. The declarations in force are one
 * stack of (prefix, URI) pairs. resolve_name, write_kept_declaration and the marshal_any_* methods
 * consult and extend it, and each scope trims it back to its recorded size when it ends. An
 * element is written by constructing its scope, then calling start_element, then writing
 * attributes and declarations, then content or children, then end_element before the scope is
 * destroyed.
 */
#include "nimb/writer.h"

#include <cassert>
#include <cstring>
#include <locale>
#include <sstream>

#include "nimb/holders.h"
#include "nimb/spec.h"
#include "nimb/values.h"

namespace nimb {

// Called when the block has no room for c. The block is handed out first, so c always lands at the
// start of an empty block. An eof argument only flushes, and returning not_eof(c) reports success
// in either case.
c_output_buffer::int_type c_output_buffer::overflow(int_type c)
{
    flush_block();
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
    }
    return traits_type::not_eof(c);
}

// Example with a 65536-byte block holding 65526 bytes: n = 100 does not fit the 10 bytes left, so
// the block is flushed and the 100 bytes are copied to its start; n = 70000 is flushed past and
// goes to write_out directly.
std::streamsize c_output_buffer::xsputn(const char* s, std::streamsize n)
{
    // Returning before the size_t conversion keeps a negative count from turning into a huge size.
    if (n <= 0) return 0;
    const auto size = static_cast<std::size_t>(n);
    if (size > static_cast<std::size_t>(epptr() - pptr())) {
        flush_block();
        // What fills the block anyway goes out as it is, without a copy.
        if (size >= capacity()) {
            write_out(s, size);
            return n;
        }
    }
    std::memcpy(pptr(), s, size);
    // Here n is at most the room left in the block, so it fits the int that pbump takes whenever
    // the block size does.
    pbump(static_cast<int>(n));
    return n;
}

// Makes this scope the writer's current frame and remembers the one it hides. It also records the
// declaration count, so everything declared on this element's start tag can be dropped when the
// scope ends.
c_writer_element_scope::c_writer_element_scope(c_xml_writer& writer)
    : m_writer(&writer), m_previous(writer.m_frame), m_declarations(writer.m_declared.size())
{
    writer.m_frame = this;
}

// The root frame counts as having a closed start tag, so top-level content never writes a '>' for
// a tag that does not exist. It has no previous frame and records zero declarations.
c_writer_element_scope::c_writer_element_scope(c_xml_writer& writer, bool)
    : start_tag_closed(true), m_writer(&writer), m_previous(nullptr), m_declarations(0)
{
}

// Only the current frame unlinks itself. The declaration stack is trimmed only for scopes with a
// previous frame, so the root frame never trims declarations made at the top level.
c_writer_element_scope::~c_writer_element_scope()
{
    if (m_writer->m_frame == this) {
        m_writer->m_frame = m_previous;
        if (m_previous) m_writer->m_declared.resize(m_declarations);
    }
}

// Null layout strings default to a tab and "\n", and the attribute layout defaults to the element
// layout. This relies on m_indent and m_line_end being declared, and so set, before the attribute
// strings.
c_xml_writer::c_xml_writer(std::ostream& out, std::uint8_t flags, const char* indent, const char* line_end,
                           const char* attribute_indent, const char* attribute_line_end)
    : m_out(out), m_root_frame(*this, true),
      m_indent(indent ? indent : "\t"), m_line_end(line_end ? line_end : "\n"),
      m_attribute_indent(attribute_indent ? attribute_indent : m_indent),
      m_attribute_line_end(attribute_line_end ? attribute_line_end : m_line_end)
{
    m_frame = &m_root_frame;
    // Forcing the classic locale keeps numbers written by value specs free of the global locale's
    // digit grouping and decimal mark.
    m_out.imbue(std::locale::classic());
    // Either of the two low bits writes the declaration. Flags 1 give the bare declaration; flags
    // 2 or 3 add standalone="yes".
    if (flags & 3) {
        m_out << "<?xml version=\"1.0\" encoding=\"UTF-8\"";
        if (flags & 2) m_out << " standalone=\"yes\"";
        m_out << "?>" << m_line_end;
    }
}

c_xml_writer::~c_xml_writer() = default;

// The first table set stays in force; later tables, such as those passed by marshal_element for
// nested elements, are ignored.
void c_xml_writer::set_ns_map(const c_ns_entry* table)
{
    if (!m_namespaces) m_namespaces = table;
}

void c_xml_writer::close_parent_start_tag()
{
    // Runs after the child's scope has been pushed, so the parent is the frame before the current
    // one. Without that scope, the wrong element's tag would be closed.
    c_writer_element_scope* parent = m_frame ? m_frame->m_previous : nullptr;
    if (parent && !parent->start_tag_closed) {
        m_out << '>' << m_line_end;
        parent->start_tag_closed = true;
        parent->has_child_elements = true;
    } else if (parent) {
        parent->has_child_elements = true;
    }
}

// Indents by the current depth and leaves the start tag open for attributes and declarations.
// m_level then counts this element as well.
void c_xml_writer::start_element(const char* name)
{
    close_parent_start_tag();
    for (int i = 0; i < m_level; ++i) m_out << m_indent;
    m_out << '<' << name;
    ++m_level;
}

void c_xml_writer::write_attribute_separator()
{
    // The first attribute of a start tag follows the name after one space. Each later one goes on
    // a new line indented m_level + 1 attribute indents, or stays on the same line after the
    // attribute indent, or after a single space when both attribute strings are empty.
    if (!m_frame->attribute_written) {
        m_out << ' ';
        m_frame->attribute_written = true;
        return;
    }
    if (!m_attribute_line_end.empty()) {
        m_out << m_attribute_line_end;
        for (int i = 0; i < m_level + 1; ++i) m_out << m_attribute_indent;
    } else if (m_attribute_indent.empty()) {
        m_out << ' ';
    } else {
        m_out << m_attribute_indent;
    }
}

const std::string* c_xml_writer::declared_uri(const std::string& prefix) const
{
    // Searches from the innermost declaration outward, so a redeclared prefix shadows the outer
    // binding.
    for (auto d = m_declared.rbegin(); d != m_declared.rend(); ++d)
        if (d->first == prefix) return &d->second;
    return nullptr;
}

void c_xml_writer::write_namespace_declarations(bool declare_xsi)
{
    // Writes the table's declarations at most once per writer, on whichever start tag is open at
    // the time. The table ends at the first row with a null URI.
    if (m_declarations_written) return;
    m_declarations_written = true;
    if (m_namespaces)
        for (const c_ns_entry* row = m_namespaces; row->uri; ++row) {
            // A null table prefix stands for the default namespace, written as a bare xmlns.
            std::string prefix = row->prefix ? row->prefix : "";
            write_attribute_separator();
            m_out << "xmlns";
            if (!prefix.empty()) m_out << ':' << prefix;
            m_out << "=\"";
            write_escaped(m_out, row->uri, true);
            m_out << '"';
            // Recorded as in force, so resolve_name reuses these prefixes instead of declaring
            // them again.
            m_declared.emplace_back(prefix, row->uri);
        }
    if (declare_xsi) write_kept_declaration("xsi", "http://www.w3.org/2001/XMLSchema-instance");
}

void c_xml_writer::write_kept_declaration(const std::string& prefix, const std::string& uri)
{
    const std::string* in_force = declared_uri(prefix);
    // Skips a declaration that repeats the binding in force. It also skips xmlns="" when no
    // default namespace is bound, since there is nothing to unset.
    if (in_force ? *in_force == uri : (prefix.empty() && uri.empty())) return;
    write_declaration(prefix, uri);
    m_declared.emplace_back(prefix, uri);
}

void c_xml_writer::write_declaration(const std::string& prefix, const std::string& uri)
{
    write_attribute_separator();
    m_out << "xmlns";
    if (!prefix.empty()) m_out << ':' << prefix;
    m_out << "=\"";
    write_escaped(m_out, uri, true);
    m_out << '"';
}

bool c_xml_writer::declared_here(const std::string& prefix) const
{
    // Looks only at declarations pushed since the current frame opened, that is, the ones on the
    // start tag being written.
    for (std::size_t i = m_frame ? m_frame->m_declarations : 0; i < m_declared.size(); ++i)
        if (m_declared[i].first == prefix) return true;
    return false;
}

void c_xml_writer::prefer_prefix(const std::string& uri, const std::string& prefix)
{
    // Keeps one preferred prefix per URI; a later call for the same URI replaces the earlier
    // prefix.
    for (auto& p : m_preferred)
        if (p.first == uri) {
            p.second = prefix;
            return;
        }
    m_preferred.emplace_back(uri, prefix);
}

std::string c_xml_writer::resolve_name(const char* qname, const c_ns_entry* table, bool attribute,
                                       std::vector<std::pair<std::string, std::string>>& declare)
{
    // Example: qname "a:item" with table row ("a", U). A preferred prefix bound to U wins first,
    // then "a" if it is bound to U, then any prefix bound to U, innermost first. Failing all
    // three, "a" is declared, or ns0, ns1 and so on when "a" is already declared on this tag.
    std::string name = qname;
    std::string::size_type colon = name.find(':');
    std::string prefix = colon == std::string::npos ? std::string() : name.substr(0, colon);
    std::string local = colon == std::string::npos ? name : name.substr(colon + 1);
    // The xml prefix is bound by definition, and unprefixed attributes are in no namespace, so
    // neither needs a binding.
    if (prefix == "xml" || (attribute && prefix.empty())) return name;
    if (!table) table = m_namespaces;
    const char* uri_text = nullptr;
    if (table)
        for (const c_ns_entry* row = table; row->uri; ++row)
            if (prefix == (row->prefix ? row->prefix : "")) {
                uri_text = row->uri;
                break;
            }
    auto bind = [&](const std::string& p, const std::string& u) {
        declare.emplace_back(p, u);
        m_declared.emplace_back(p, u);
    };
    // A prefix missing from the table is returned unchanged, with no declaration added.
    if (!uri_text) {
        // An element of no namespace: the default namespace must be unset.
        if (!prefix.empty()) return name;
        const std::string* in_force = declared_uri("");
        // An unprefixed name outside any namespace inside a non-empty default namespace gets an
        // xmlns="" recorded for the caller to write.
        if (in_force && !in_force->empty()) bind("", "");
        return name;
    }
    const std::string uri = uri_text;
    auto usable = [&](const std::string& p) {
        // Attributes cannot take the default namespace, so an empty prefix never counts for them.
        if (attribute && p.empty()) return false;
        const std::string* u = declared_uri(p);
        return u && *u == uri;
    };
    auto with = [&](const std::string& p) { return p.empty() ? local : p + ":" + local; };
    for (const auto& pref : m_preferred)
        if (pref.first == uri && usable(pref.second)) return with(pref.second);
    if (usable(prefix)) return with(prefix);
    for (auto d = m_declared.rbegin(); d != m_declared.rend(); ++d)
        if (d->second == uri && usable(d->first)) return with(d->first);
    // Not bound where it stands: declare the table's prefix here, or a new
    // one when this start tag binds that prefix otherwise already.
    std::string chosen = prefix;
    // A prefix already bound on this same start tag cannot be rebound there, so a fresh name is
    // needed.
    if ((attribute && chosen.empty()) || declared_here(chosen)) {
        for (unsigned n = 0;; ++n) {
            chosen = "ns" + std::to_string(n);
            // Takes the first ns<n> that has no binding anywhere in force; with ns0 bound, for
            // example, ns1 is used.
            if (!declared_uri(chosen)) break;
        }
    }
    bind(chosen, uri);
    return with(chosen);
}

void c_xml_writer::marshal_attribute(const char* name, const c_value_spec_base& spec, const void* holder)
{
    // An unset value writes nothing, not even the attribute name.
    if (!spec.is_set(holder)) return;
    write_attribute_separator();
    m_out << name << "=\"";
    // The marks come in pairs: each value's is taken off before the next.
    assert(!stream_in_attribute(m_out));
    set_stream_in_attribute(m_out, true);
    spec.write_value(m_out, holder);
    set_stream_in_attribute(m_out, false);
    m_out << '"';
}

void c_xml_writer::marshal_attribute_text(const char* name, const std::string& text)
{
    write_attribute_separator();
    m_out << name << "=\"";
    write_escaped(m_out, text, true);
    m_out << '"';
}

void c_xml_writer::marshal_simple_content(const char*, const c_value_spec_base& spec, const void* holder,
                                          const std::string* as_read)
{
    // An empty value leaves the start tag open, so end_element writes "/>".
    if (spec.is_empty(holder)) return;
    // The tag is closed with '>' and no line end, so text sits on the same line as the start and
    // end tags.
    if (!m_frame->start_tag_closed) {
        m_out << '>';
        m_frame->start_tag_closed = true;
    }
    // Text kept as read is written through XML escaping; otherwise the spec formats the value
    // itself.
    if (as_read) write_escaped(m_out, *as_read, false);
    else spec.write_value(m_out, holder);
}

void c_xml_writer::marshal_element(const char* name, const c_value_spec_base& spec, const void* holder,
                                   const c_ns_entry* namespaces)
{
    // Writes a whole element for one simple value. It returns before opening a scope when the
    // value is unset, so nothing is written.
    if (!spec.is_set(holder)) return;
    c_writer_element_scope frame(*this);
    start_element(name);
    if (namespaces) {
        // Only the first table reaches the writer, and its declarations are written at most once
        // per writer.
        set_ns_map(namespaces);
        write_namespace_declarations(false);
    }
    marshal_simple_content(name, spec, holder);
    end_element(name);
}

void c_xml_writer::open_child_content()
{
    // Does what the start of a child element does to its parent: closes the open start tag and
    // marks the element as having children, so end_element indents the end tag.
    if (!m_frame->start_tag_closed) {
        m_out << '>' << m_line_end;
        m_frame->start_tag_closed = true;
    }
    m_frame->has_child_elements = true;
}

void c_xml_writer::end_element(const char* name)
{
    // Decrementing first indents the end tag at the element's own depth. Example: "<a>text</a>"
    // stays on one line, while "<a>", a child line and "</a>" get the end tag indented like the
    // start tag.
    if (m_level > 0) --m_level;
    if (m_frame->start_tag_closed) {
        if (m_frame->has_child_elements && m_level > 0)
            for (int i = 0; i < m_level; ++i) m_out << m_indent;
        m_out << "</" << name << '>';
    } else {
        m_out << "/>";
    }
    m_out << m_line_end;
}

void c_xml_writer::write_markup_line(const c_any_info& record)
{
    // Kept markup is written as one line at the current depth.
    for (int i = 0; i < m_level; ++i) m_out << m_indent;
    m_out << record.text << m_line_end;
}

namespace {

// The prefixes that the start tag of a kept element's markup declares
// itself ("" for the default namespace), and where its name ends.
std::vector<std::string> own_declarations(const std::string& text, std::size_t& name_end)
{
    // Example: `<p:x xmlns:p="u" a='1'>` gives name_end 4 and the list {"p"}. Scanning starts at 1
    // to skip the '<'. It stops at '/', at '>', or at an attribute with no quoted value.
    std::vector<std::string> out;
    std::size_t i = 1;
    auto stop = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '/' || c == '>'; };
    while (i < text.size() && !stop(text[i])) ++i;
    name_end = i;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r' || text[i] == '\n')) ++i;
        if (i >= text.size() || text[i] == '/' || text[i] == '>') break;
        std::size_t start = i;
        while (i < text.size() && text[i] != '=' && !stop(text[i])) ++i;
        std::string attr = text.substr(start, i - start);
        while (i < text.size() && text[i] != '"' && text[i] != '\'') ++i;
        if (i >= text.size()) break;
        char quote = text[i];
        std::size_t close = text.find(quote, i + 1);
        if (close == std::string::npos) break;
        i = close + 1;
        if (attr == "xmlns") out.emplace_back();
        else if (attr.compare(0, 6, "xmlns:") == 0) out.push_back(attr.substr(6));
    }
    return out;
}

}  // namespace

void c_xml_writer::marshal_any_element(const c_any_info& record)
{
    // The element is a child of the current one, so the parent's start tag is closed as
    // start_element would close it.
    if (!record.present) return;
    if (!m_frame->start_tag_closed) {
        m_out << '>' << m_line_end;
        m_frame->start_tag_closed = true;
    }
    m_frame->has_child_elements = true;
    // The declarations that were in force where the element was read and
    // are not where it is written go on its start tag, so that the markup
    // stays namespace-well-formed wherever it is written.
    std::size_t name_end = 0;
    std::vector<std::string> own;
    std::string added;
    // Only the last declaration of a prefix in the record counts, since it shadows the earlier
    // ones where the element was read.
    for (std::size_t k = 0; k < record.declarations.size(); ++k) {
        const auto& d = record.declarations[k];
        bool later = false;
        for (std::size_t j = k + 1; j < record.declarations.size(); ++j)
            if (record.declarations[j].first == d.first) later = true;
        if (later || d.first == "xml") continue;
        const std::string* in_force = declared_uri(d.first);
        if (in_force ? *in_force == d.second : (d.first.empty() && d.second.empty())) continue;
        // The markup is parsed once. After the first parse, name_end is at least 1, so a markup
        // with no declarations of its own is not parsed again.
        if (own.empty() && name_end == 0) own = own_declarations(record.text, name_end);
        bool declared = false;
        for (const auto& p : own)
            if (p == d.first) declared = true;
        if (declared) continue;
        std::ostringstream decl;
        decl << " xmlns" << (d.first.empty() ? "" : ":") << d.first << "=\"";
        write_escaped(decl, d.second, true);
        decl << '"';
        // Example: the record binds "q" to V, nothing binds "q" here, and the markup does not
        // declare it. Then ` xmlns:q="V"` is inserted right after the element name.
        added += decl.str();
    }
    if (added.empty()) {
        write_markup_line(record);
        return;
    }
    // The insertion is made on a copy, so the caller's record keeps its text as read.
    c_any_info copy = record;
    copy.text.insert(name_end, added);
    write_markup_line(copy);
}

void c_xml_writer::marshal_any_attributes(const c_any_list& records)
{
    for (std::size_t i = 0; i < records.size(); ++i) {
        const c_any_info& r = records[i];
        std::string name = r.name;
        std::string::size_type colon = name.find(':');
        // A prefixed attribute needs its prefix bound to its namespace; one
        // whose prefix was bound to none where it was read (" ") is written
        // as read, without a declaration made up for it.
        if (colon != std::string::npos && !r.ns.empty() && r.ns != " ") {
            std::string prefix = name.substr(0, colon);
            const std::string* in_force = declared_uri(prefix);
            if (prefix != "xml" && (!in_force || *in_force != r.ns)) {
                if (in_force && declared_here(prefix)) {
                    for (unsigned n = 0;; ++n) {
                        prefix = "ns" + std::to_string(n);
                        if (!declared_uri(prefix)) break;
                    }
                    name = prefix + name.substr(colon);
                }
                // The declaration is written before the attribute itself and is recorded as in
                // force for the rest of this start tag.
                write_declaration(prefix, r.ns);
                m_declared.emplace_back(prefix, r.ns);
            }
        }
        write_attribute_separator();
        m_out << name << "=\"";
        write_escaped(m_out, r.text, true);
        m_out << '"';
    }
}

enimb_error c_xml_writer::capture_error(enimb_error code, const std::string& item, const char* program_file, int program_line)
{
    m_record.code = code;
    m_record.item = item;
    m_record.program_file = program_file;
    m_record.program_line = program_line;
    // A writer has no input line, so the line number is set to -1.
    m_record.xml_line = -1;
    return code;
}

int c_xml_writer::handle_error(enimb_error code, const std::string& item, const char* program_file, int program_line)
{
    // Records the error before the hook sees it, so the hook can read the same record.
    enimb_error c = capture_error(code, item, program_file, program_line);
    return on_error(c, item, program_file, program_line);
}

}  // namespace nimb
