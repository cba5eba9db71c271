/*
 * Reads an XML document in four layers: c_get_as_utf8 yields UTF-8 bytes, c_get_with_entities
 * reads entity replacement texts ahead of those bytes, c_get_for_xml recognises markup, and
 * c_xml_reader turns its tokens into element and attribute events looked up in name tables. scan
 * finds the next token, and a start tag leaves its attributes in m_attrs with the cursor
 * m_attr_pos and the tag open. The caller then takes attributes with next_attribute and
 * get_attribute_text in turn, calls finish_start_tag, and reads text or child elements. Namespace
 * scopes are pushed for each start tag and popped for each end tag or "/>". Problems go to the
 * c_error sink with the source name and current line.
 */
#include "nimb/reader.h"

#include <cstring>

namespace nimb {

// ---------------------------------------------------------------------------
// Characters

bool is_xml_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// Every byte from 128 up counts as a name character, so a non-ASCII character of a UTF-8 name
// passes byte by byte and its code point is not checked here.
bool is_name_start(int c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 128;
}

bool is_name_char(int c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// The Char production of XML: tab, LF, CR and the ranges that leave out other controls, the
// surrogates, U+FFFE and U+FFFF. It is used to refuse character references to code points no
// document may hold.
bool is_xml_char(std::uint32_t cp)
{
    return cp == 0x9 || cp == 0xA || cp == 0xD || (cp >= 0x20 && cp <= 0xD7FF) || (cp >= 0xE000 && cp <= 0xFFFD) ||
           (cp >= 0x10000 && cp <= 0x10FFFF);
}

// In preserve mode each byte is appended as is, and replace mode turns each space character into '
// '. Any other mode collapses: a run of spaces only sets `pending`, and one ' ' is written before
// the next non-space byte, never while out is empty. So "  a \n b " gives "a b", with trailing
// spaces dropped.
void c_text_builder::put(int c)
{
    if (mode == ws_preserve) {
        out->push_back(static_cast<char>(c));
    } else if (mode == ws_replace) {
        out->push_back(is_xml_space(c) ? ' ' : static_cast<char>(c));
    } else if (is_xml_space(c)) {
        pending = true;
    } else {
        if (pending && !out->empty()) out->push_back(' ');
        pending = false;
        out->push_back(static_cast<char>(c));
    }
}

// Code points under 128 go through put as one byte, so the whitespace mode applies to them. Others
// are encoded (utf8_encode writes at most 5 bytes, and buf holds 8) and each byte is put. Bytes of
// 128 and up are never spaces, so they pass unchanged in every mode.
void c_text_builder::put_code_point(std::uint32_t cp)
{
    if (cp < 128) {
        put(static_cast<int>(cp));
        return;
    }
    char buf[8];
    int n = utf8_encode(cp, buf);
    for (int i = 0; i < n; ++i) put(static_cast<unsigned char>(buf[i]));
}

namespace {

// A read cursor over a text, with push-back, for references in values.
struct string_cursor {
    // The cursor holds a reference, so the text it reads must outlive it; expand_value gives each
    // nested expansion its own copy.
    const std::string& text;
    std::size_t pos = 0;
    // At most four characters are held for push-back, read last-in first-out. unget of -1 or of a
    // fifth character is dropped, and end of text is still seen because pos already stands at the
    // end.
    int pushed[4];
    int npushed = 0;

    explicit string_cursor(const std::string& t) : text(t) {}
    int get()
    {
        if (npushed) return pushed[--npushed];
        return pos < text.size() ? static_cast<unsigned char>(text[pos++]) : -1;
    }
    void unget(int c)
    {
        if (c >= 0 && npushed < 4) pushed[npushed++] = c;
    }
};

// character carries cp, entity carries a name still to be looked up, and bad marks an "&" with no
// name or '#' after it, or a numeric reference that cannot be used. semicolon records whether ';'
// closed the reference, so an unresolved one can be written back exactly as read.
struct reference {
    enum kind_t { character, entity, bad } kind = bad;
    std::uint32_t cp = 0;
    std::string name;
    bool semicolon = false;
};

// Reads a reference after its "&".
template <class Src>
reference parse_reference(Src& src)
{
    // Works with any source that has get and unget: string_cursor for attribute values, and the
    // reader itself for element content and entity literals. Every character it consumes is gone
    // unless it is pushed back below.
    reference r;
    int c = src.get();
    if (c == '#') {
        c = src.get();
        // Only a lower-case 'x' starts a hexadecimal reference; "&#X41;" reads no digits and is
        // bad.
        bool hex = c == 'x';
        if (hex) c = src.get();
        int digits = 0;
        std::uint32_t value = 0;
        bool too_big = false;
        for (;; c = src.get()) {
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else break;
            ++digits;
            value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            // Past the Unicode maximum the value is pinned at 0x110000, so more digits cannot
            // overflow 32 bits. For "&#99999999;" the seventh digit gives 9999999, which is over
            // the limit and is pinned; the eighth gives 11141129, which is pinned again, and
            // too_big makes the reference bad.
            if (value > 0x10FFFF) {
                too_big = true;
                value = 0x110000;
            }
        }
        // A missing ';' is tolerated: the character that stopped the digits is pushed back to be
        // read again, and the reference still stands.
        if (c == ';') r.semicolon = true;
        else src.unget(c);
        // Such a reference is bad, and its digits stay consumed.
        if (digits == 0 || too_big || !is_xml_char(value)) return r;
        r.kind = reference::character;
        r.cp = value;
        return r;
    }
    // The character after the '&' is pushed back, so only the '&' itself is lost to the bad
    // reference.
    if (!is_name_start(c)) {
        src.unget(c);
        return r;
    }
    r.name.push_back(static_cast<char>(c));
    for (c = src.get(); is_name_char(c); c = src.get()) r.name.push_back(static_cast<char>(c));
    if (c == ';') r.semicolon = true;
    else src.unget(c);
    r.kind = reference::entity;
    // The five predefined entities resolve at once to their characters; any other name stays an
    // entity for the caller to look up among declared general entities. The comparison is
    // case-sensitive.
    if (r.name == "lt") { r.kind = reference::character; r.cp = '<'; }
    else if (r.name == "gt") { r.kind = reference::character; r.cp = '>'; }
    else if (r.name == "amp") { r.kind = reference::character; r.cp = '&'; }
    else if (r.name == "apos") { r.kind = reference::character; r.cp = '\''; }
    else if (r.name == "quot") { r.kind = reference::character; r.cp = '"'; }
    return r;
}

// Writes back a reference to an entity with no definition as it was read, so "&foo" stays "&foo"
// and "&foo;" keeps its semicolon.
void put_unresolved(c_text_builder& out, const reference& r)
{
    out.put('&');
    for (char ch : r.name) out.put(static_cast<unsigned char>(ch));
    if (r.semicolon) out.put(';');
}

// Text for error messages: -1 reads "end of file", and any other value is one byte, so a
// multi-byte character shows only the byte that was reached.
std::string char_text(int c)
{
    if (c < 0) return "end of file";
    return std::string(1, static_cast<char>(c));
}

}  // namespace

// ---------------------------------------------------------------------------
// Entities

c_get_with_entities::c_get_with_entities(c_read* source, c_error* sink, const c_reader_limits& limits)
    : c_get_as_utf8(source, sink), m_limits(limits)
{
}

// Characters pushed back with unget come first, then the innermost entity expansion (the last
// frame) and outward, and then the document. An exhausted frame is popped and the loop goes on, so
// an empty replacement text simply vanishes.
int c_get_with_entities::get()
{
    if (has_pushed()) return pop_pushed();
    while (!m_frames.empty()) {
        frame& f = m_frames.back();
        if (f.pos < f.text.size()) return static_cast<unsigned char>(f.text[f.pos++]);
        m_frames.pop_back();
    }
    return get_document();
}

// Guards every expansion, and returns false at once after a fatal error. It refuses a name already
// being expanded, either in a pending content frame or in m_active during attribute values, and a
// depth at or beyond max_entity_depth. It then adds size to m_expanded, which nothing here lowers,
// so max_entity_bytes bounds all expansions together: with a limit of 1000, the ninth expansion of
// a 120-byte entity fails (1080).
bool c_get_with_entities::begin_expansion(const std::string& name, std::size_t size, std::size_t depth)
{
    if (sink()->has_fatal()) return false;
    bool recursive = false;
    for (const auto& f : m_frames)
        if (f.name == name) recursive = true;
    for (const auto& n : m_active)
        if (n == name) recursive = true;
    if (recursive) {
        fatal(e_bad_dtd, ("Recursive entity definition for: " + name).c_str());
        return false;
    }
    if (depth >= m_limits.max_entity_depth) {
        fatal(e_bad_dtd, ("Entities nested too deeply at: " + name).c_str());
        return false;
    }
    m_expanded += size;
    if (m_expanded > m_limits.max_entity_bytes) {
        fatal(e_bad_dtd, ("Entity expansion too large at: " + name).c_str());
        return false;
    }
    return true;
}

bool c_get_with_entities::push_entity(const std::string& name, const std::string& text)
{
    // In content the depth is the number of frames still open, so entity references nested inside
    // replacement texts count by how many are being read at once.
    if (!begin_expansion(name, text.size(), m_frames.size())) return false;
    m_frames.push_back(frame{name, text, 0});
    return true;
}

// Parameter entities and general entities are kept in separate maps: general ones are looked up in
// content and attribute values, and parameter ones only inside the DTD.
void c_get_with_entities::define_entity(bool parameter, const std::string& name, const std::string& text)
{
    (parameter ? m_parameter : m_general).set(name, text);
}

// ---------------------------------------------------------------------------
// Markup

c_get_for_xml::c_get_for_xml(c_read* source, c_error* sink, const c_reader_limits& limits)
    : c_get_with_entities(source, sink, limits)
{
    // The xsi, xml and mc namespaces get fixed ids before any table is registered, so tokenise can
    // recognise xsi attributes whatever the document declares. m_uris pairs each id with its URI
    // for namespace_uri.
    m_ns_ids.set("http://www.w3.org/2001/XMLSchema-instance", ns_xsi);
    m_uris.emplace_back(ns_xsi, "http://www.w3.org/2001/XMLSchema-instance");
    m_ns_ids.set("http://www.w3.org/XML/1998/namespace", ns_xml);
    m_uris.emplace_back(ns_xml, "http://www.w3.org/XML/1998/namespace");
    m_ns_ids.set("http://schemas.openxmlformats.org/markup-compatibility/2006", ns_mc);
    m_uris.emplace_back(ns_mc, "http://schemas.openxmlformats.org/markup-compatibility/2006");
    m_attrs.reserve(8);
}

// The table ends at a row whose uri is null. A URI already known keeps its first id, but every
// row's id still lifts m_next_id past it, so ids given later to unknown URIs cannot collide with
// the table's: rows with ids 3 and 7 leave m_next_id at least 8.
void c_get_for_xml::register_namespaces(const c_ns_entry* table)
{
    if (!table) return;
    for (const c_ns_entry* row = table; row->uri; ++row) {
        if (!m_ns_ids.find(row->uri)) {
            m_ns_ids.set(row->uri, row->id);
            m_uris.emplace_back(row->id, row->uri);
        }
        if (row->id + 1 > m_next_id) m_next_id = row->id + 1;
    }
}

// An unknown URI gets the next free id and keeps it for the reader's lifetime, so one URI maps to
// one id across all elements.
unsigned c_get_for_xml::namespace_id(const std::string& uri)
{
    if (const unsigned* id = m_ns_ids.find(uri)) return *id;
    unsigned id = m_next_id++;
    m_ns_ids.set(uri, id);
    m_uris.emplace_back(id, uri);
    return id;
}

// Linear search of m_uris. An unknown id yields a reference to a static empty string, so the
// result can always be read.
const std::string& c_get_for_xml::namespace_uri(unsigned id) const
{
    static const std::string empty;
    for (const auto& u : m_uris)
        if (u.first == id) return u.second;
    return empty;
}

// Searches the innermost scope first and, within a scope, the latest declaration first, so an
// inner binding shadows an outer one. "xml" is bound without any declaration. An unbound empty
// prefix means no namespace, and any other unbound prefix is ns_undeclared.
unsigned c_get_for_xml::lookup_prefix(const std::string& prefix) const
{
    if (prefix == "xml") return ns_xml;
    for (auto s = m_scopes.rbegin(); s != m_scopes.rend(); ++s)
        for (auto d = s->decls.rbegin(); d != s->decls.rend(); ++d)
            if (d->prefix == prefix) return d->id;
    return prefix.empty() ? ns_none : ns_undeclared;
}

void c_get_for_xml::raise(int severity, enimb_error code, const std::string& message)
{
    // Every report carries the source name and the current line of the UTF-8 layer.
    sink()->raise(severity, code, source_name(), line(), message.c_str());
}

int c_get_for_xml::skip_space()
{
    // Returns the first non-space character, already consumed; callers push it back when it is not
    // theirs.
    int c = get();
    while (is_xml_space(c)) c = get();
    return c;
}

// On success the character after the name is pushed back, so the caller reads it next. On failure
// `first` is neither stored nor pushed back.
bool c_get_for_xml::read_name(int first, std::string& out)
{
    out.clear();
    if (!is_name_start(first)) return false;
    out.push_back(static_cast<char>(first));
    int c = get();
    while (is_name_char(c)) {
        out.push_back(static_cast<char>(c));
        c = get();
    }
    unget(c);
    return true;
}

// Skips white space before the opening quote. The value is kept raw, with references unexpanded
// and white space as written, so expand_value can apply the caller's mode later. The quote
// character is kept so get_element_xml can write the attribute back as written.
bool c_get_for_xml::read_quoted(std::string& out, char& quote)
{
    out.clear();
    int c = skip_space();
    if (c != '"' && c != '\'') {
        if (c < 0) raise(sev_fatal, e_unexpected_end, "Unexpected end of file");
        else
            raise(sev_fatal, e_not_well_formed,
                  "Schema is not Well Formed (expected '\"' or ''', got " + char_text(c) + ")");
        return false;
    }
    quote = static_cast<char>(c);
    for (c = get(); c != quote; c = get()) {
        if (c < 0) {
            raise(sev_fatal, e_unexpected_end, "Unexpected end of file");
            return false;
        }
        // A "<" stands in an attribute value only as a reference: written
        // as itself it is not well-formed XML, which no reader may take.
        if (c == '<') {
            raise(sev_fatal, e_not_well_formed, "Schema is not Well Formed ('<' in an attribute value)");
            return false;
        }
        out.push_back(static_cast<char>(c));
    }
    return true;
}

// Called after "<" with the name's first character. It clears the previous tag's attributes and
// cursor, pushes a scope for this element's declarations, and leaves m_tag_open set until
// finish_start_tag. It stops at the first character that cannot start a name (">", "/" or end) and
// pushes it back. The depth test comes before the push, so with max_depth 256 the 257th nested
// element fails.
bool c_get_for_xml::read_start_tag(int first, std::string& name)
{
    read_name(first, name);
    m_attrs.clear();
    m_attr_pos = 0;
    m_content_started = true;
    m_element_read = true;
    if (m_scopes.size() >= m_limits.max_depth) {
        raise(sev_fatal, e_nested_too_deeply, "Elements nested too deeply");
        return false;
    }
    m_scopes.emplace_back();
    m_tag_open = true;
    for (;;) {
        int c = get();
        // spaced records whether white space came before the next name, so `a="1"b="2"` is
        // refused.
        const bool spaced = is_xml_space(c);
        while (is_xml_space(c)) c = get();
        if (!is_name_start(c)) {
            unget(c);
            return true;
        }
        if (!spaced) {
            // White space stands between the name and each attribute.
            raise(sev_fatal, e_not_well_formed,
                  "Schema is not Well Formed (expected white space before the attribute, got " + char_text(c) + ")");
            return false;
        }
        c_tag_attribute a;
        read_name(c, a.name);
        c = skip_space();
        if (c != '=') {
            raise(sev_fatal, e_not_well_formed, "Schema is not Well Formed (expected '=', got '" + char_text(c) + "')");
            return false;
        }
        if (!read_quoted(a.raw, a.quote)) return false;
        // Declarations stay in m_attrs, flagged, so get_element_xml still copies them;
        // next_attribute skips them.
        a.is_declaration = a.name == "xmlns" || a.name.compare(0, 6, "xmlns:") == 0;
        if (a.is_declaration) {
            std::string uri;
            c_text_builder tb(uri, ws_preserve);
            // A declaration is resolved as soon as it is read, with references expanded and white
            // space preserved, so the element's own prefix, split after this returns, already sees
            // it.
            expand_value(a.raw, tb, 0);
            // "xmlns:p" gives "p", and "xmlns", at five characters, gives "".
            std::string prefix = a.name.size() > 5 ? a.name.substr(6) : std::string();
            unsigned id;
            // An empty value unbinds: xmlns="" binds the default to no namespace, and xmlns:p=""
            // marks p as ns_undeclared.
            if (!uri.empty()) id = namespace_id(uri);
            else id = prefix.empty() ? ns_none : ns_undeclared;
            m_scopes.back().decls.push_back(c_ns_scope::decl{prefix, id});
        }
        m_attrs.push_back(std::move(a));
    }
}

// Once m_tag_open is clear this reads nothing and reports tok_start_tag_end. A "/>" pops the
// element's scope at once and reports tok_element_end, so no end tag is expected. After a bad
// character following '/', it skips to '>' and still pops the scope, which keeps scopes and
// elements paired.
int c_get_for_xml::finish_start_tag()
{
    if (!m_tag_open) return tok_start_tag_end;
    m_tag_open = false;
    int c = skip_space();
    if (c == '>') return tok_start_tag_end;
    if (c == '/') {
        c = skip_space();
        if (c == '>') {
            close_element();
            return tok_element_end;
        }
        raise(sev_error, e_end_tag_syntax, "Illegal character(s) after / at end of tag - " + char_text(c));
        while (c >= 0 && c != '>') c = get();
        close_element();
        return tok_parse_error;
    }
    if (c < 0) raise(sev_error, e_unexpected_end, "Premature end of file encountered");
    else raise(sev_error, e_not_well_formed, "XML not Well-Formed");
    return tok_parse_error;
}

void c_get_for_xml::close_element()
{
    // Guarded so that an end tag with no open scope leaves the stack empty instead of popping past
    // it.
    if (!m_scopes.empty()) m_scopes.pop_back();
}

// dashes counts the '-' characters in a row, and a '>' after two or more ends the comment; "--->"
// also warns. With copy, every character through the final '>' is appended, so with "<!--" already
// written the comment is reproduced whole. At end of data it returns false.
bool c_get_for_xml::skip_comment(std::string* copy)
{
    // After "<!--": up to the first ">" that follows two dashes.
    int dashes = 0;
    for (int c = get();; c = get()) {
        if (c < 0) return false;
        if (c == '>' && dashes >= 2) {
            if (dashes > 2) raise(sev_warning, e_bad_comment, "End of comment not Well-Formed");
            if (copy) copy->push_back('>');
            return true;
        }
        dashes = c == '-' ? dashes + 1 : 0;
        if (copy) copy->push_back(static_cast<char>(c));
    }
}

bool c_get_for_xml::skip_pi(std::string* copy)
{
    // Ends at the first "?>"; with copy, everything up to and including the '>' is appended.
    int prev = 0;
    for (int c = get();; c = get()) {
        if (c < 0) return false;
        if (copy) copy->push_back(static_cast<char>(c));
        if (c == '>' && prev == '?') return true;
        prev = c;
    }
}

bool c_get_for_xml::read_cdata(std::string& out)
{
    // After "<![".
    for (const char* p = "CDATA["; *p; ++p)
        if (get() != *p) {
            raise(sev_error, e_not_well_formed, "XML not Well-Formed");
            return false;
        }
    // A run of ']' is counted, not written, so "]]>" can be found. At '>' the last two brackets
    // are the terminator and any before them are content, so "a]]]>" yields "a]". A run followed
    // by anything else is written in full.
    int brackets = 0;
    for (int c = get();; c = get()) {
        if (c < 0) {
            raise(sev_error, e_unexpected_end, "Premature end of file encountered");
            return false;
        }
        if (c == ']') {
            ++brackets;
            continue;
        }
        if (c == '>' && brackets >= 2) {
            out.append(static_cast<std::size_t>(brackets - 2), ']');
            return true;
        }
        out.append(static_cast<std::size_t>(brackets), ']');
        brackets = 0;
        out.push_back(static_cast<char>(c));
    }
}

// Literal tab, LF and CR become spaces before the builder's mode applies, and character references
// are written as their code points. A general entity's replacement text is expanded the same way,
// recursively, with m_active guarding against recursion. A bad or undefined reference makes the
// result false while the rest is still written; after a fatal error it returns false at once. With
// <!ENTITY e "x&e;">, the value "&e;" fails as recursive on the second level.
bool c_get_for_xml::expand_value(const std::string& raw, c_text_builder& out, std::size_t depth)
{
    string_cursor cur(raw);
    bool ok = true;
    for (int c = cur.get(); c >= 0; c = cur.get()) {
        // A tab, line feed or carriage return written as itself in an
        // attribute reads as a space, as every XML parser reads it; one
        // written as a character reference stays.
        if (c != '&') {
            out.put(c == '\t' || c == '\n' || c == '\r' ? ' ' : c);
            continue;
        }
        reference r = parse_reference(cur);
        if (r.kind == reference::character) {
            out.put_code_point(r.cp);
        } else if (r.kind == reference::bad) {
            ok = false;
        } else if (const std::string* text = m_general.find(r.name)) {
            // Depth here is the nesting of attribute-value expansions plus any content frames
            // still open.
            if (!begin_expansion(r.name, text->size(), depth + m_frames.size())) return false;
            m_active.push_back(r.name);
            std::string copy = *text;
            bool inner = expand_value(copy, out, depth + 1);
            m_active.pop_back();
            if (!inner) ok = false;
            if (sink()->has_fatal()) return false;
        } else {
            put_unresolved(out, r);
            ok = false;
        }
    }
    return ok;
}

// Reads from the live stream. A defined general entity is not expanded into out: its text is
// pushed as a frame, so get reads it as content and any markup in it becomes tags. Bad and unknown
// references set failed; only unknown ones are written back.
bool c_get_for_xml::content_reference(c_text_builder& out, bool& failed)
{
    // After "&" in element content. Returns false after a fatal error.
    reference r = parse_reference(*this);
    if (r.kind == reference::character) {
        out.put_code_point(r.cp);
    } else if (r.kind == reference::bad) {
        failed = true;
    } else if (const std::string* text = m_general.find(r.name)) {
        std::string copy = *text;
        if (!push_entity(r.name, copy)) return false;
    } else {
        put_unresolved(out, r);
        failed = true;
    }
    return !sink()->has_fatal();
}

// Reads text up to the next markup that is not a comment, CDATA section or processing instruction.
// Comments and processing instructions are dropped, and CDATA content joins the text through the
// same builder. End of data is an error, since the element is still open. After unresolved
// references it returns false, though out still holds the text.
bool c_get_for_xml::read_text(std::string& out, int mode)
{
    c_text_builder tb(out, mode);
    bool failed = false;
    for (;;) {
        int c = get();
        if (c < 0) {
            raise(sev_error, e_unexpected_end, "Premature end of file encountered");
            return false;
        }
        if (c == '<') {
            int c2 = get();
            if (c2 == '!') {
                int c3 = get();
                if (c3 == '-' && get() == '-') {
                    // At end of data inside a comment the loop goes on, and the next get reports
                    // the premature end.
                    if (!skip_comment(nullptr)) continue;
                } else if (c3 == '[') {
                    std::string cdata;
                    if (!read_cdata(cdata)) return false;
                    for (char ch : cdata) {
                        // CDATA is not subject to the normaliser's collapsing of
                        // leading blanks, but it is still text of this element.
                        tb.put(static_cast<unsigned char>(ch));
                    }
                } else {
                    raise(sev_error, e_not_well_formed, "XML not well-formed");
                    return false;
                }
                continue;
            }
            if (c2 == '?') {
                skip_pi(nullptr);
                continue;
            }
            // c2 is pushed first so that '<' comes out first: the next scan sees the markup whole.
            unget(c2);
            unget('<');
            m_content_started = true;
            return !failed;
        }
        if (c == '&') {
            if (!content_reference(tb, failed)) return false;
            continue;
        }
        tb.put(c);
    }
}

// The name is not compared with the open element here; skip_element and get_element_xml do that.
// White space may stand before '>'.
int c_get_for_xml::read_end_tag(std::string& name)
{
    // After "</".
    int c = get();
    if (!read_name(c, name)) {
        raise(sev_error, e_not_well_formed, "XML not Well-Formed");
        return tok_parse_error;
    }
    c = skip_space();
    if (c != '>') {
        raise(sev_error, e_not_well_formed, "XML not Well-Formed");
        return tok_parse_error;
    }
    close_element();
    return tok_element_end;
}

// After "version", "encoding" and "standalone" may follow only in that order and once each,
// because next only moves forward: "standalone" before "encoding" fails. The encoding is handed to
// set_encoding at once so later bytes are decoded by it, and its false return ends the declaration
// with no report here. Errors other than placement skip to "?>", so scan can go on.
bool c_get_for_xml::read_xml_declaration()
{
    // After "<?xml" and one white-space character.
    if (m_content_started || m_doctype_read) {
        raise(sev_fatal, e_bad_xml_decl, "XML declaration not at start of document");
        return false;
    }
    auto fail = [this](enimb_error code, const std::string& message) {
        raise(sev_error, code, message);
        skip_pi(nullptr);
        return false;
    };
    std::string word, value;
    char quote;
    int c = skip_space();
    read_name(c, word);
    if (word != "version") return fail(e_bad_xml_decl, "Version not present in XML Decl");
    if (skip_space() != '=' || !read_quoted(value, quote)) return fail(e_bad_xml_decl, "Bad XML Decl spec");
    // Only the versions "1.0" and "1.1" are accepted.
    if (value != "1.0" && value != "1.1") return fail(e_unsupported_version, "XML version " + value + " not understood");
    const char* expected[] = {"encoding", "standalone"};
    int next = 0;
    for (;;) {
        c = skip_space();
        if (c == '?') {
            if (get() == '>') return true;
            return fail(e_bad_xml_decl, "Bad XML Decl spec");
        }
        read_name(c, word);
        while (next < 2 && word != expected[next]) ++next;
        if (next == 2) return fail(e_bad_xml_decl, "Bad XML Decl spec");
        if (skip_space() != '=' || !read_quoted(value, quote)) return fail(e_bad_xml_decl, "Bad XML Decl spec");
        if (next == 0 && !set_encoding(value.c_str())) return false;
        ++next;
    }
}

// Used for declarations that are not interpreted and for the rest of an ENTITY declaration. A
// quoted literal is skipped whole, so a '>' inside it does not end the declaration.
bool c_get_for_xml::skip_declaration()
{
    // Up to ">", quoted text skipped whole.
    for (int c = get();; c = get()) {
        if (c < 0) return false;
        if (c == '>') return true;
        if (c == '"' || c == '\'') {
            int q = c;
            for (c = get(); c != q; c = get())
                if (c < 0) return false;
        }
    }
}

// Only internal entities are defined. In the literal, a parameter reference is replaced at once by
// its text: it counts against the limits at depth 0 but is not pushed, so that text is not scanned
// again. Character references become UTF-8, and any other '&' is kept, so general references
// resolve when the entity is used. An external definition only warns, and the declaration is then
// skipped to '>'.
bool c_get_for_xml::read_entity_declaration()
{
    // After "<!ENTITY".
    int c = skip_space();
    bool parameter = false;
    if (c == '%') {
        parameter = true;
        c = skip_space();
    }
    std::string name;
    if (!read_name(c, name)) {
        raise(sev_fatal, e_bad_dtd, "DTD not Well Formed (got " + char_text(c) + ")");
        return false;
    }
    c = skip_space();
    if (c == '"' || c == '\'') {
        int q = c;
        std::string value;
        for (c = get(); c != q; c = get()) {
            if (c < 0) {
                raise(sev_fatal, e_unexpected_end, "Unexpected end of file");
                return false;
            }
            if (c == '%') {
                std::string pname;
                read_name(get(), pname);
                int semi = get();
                if (semi != ';') unget(semi);
                const std::string* text = m_parameter.find(pname);
                if (!text) {
                    raise(sev_error, e_entity_not_found, "Entity '%" + pname + "' not found");
                    continue;
                }
                if (!begin_expansion(pname, text->size(), 0)) return false;
                value += *text;
            } else if (c == '&') {
                int c2 = get();
                if (c2 == '#') {
                    // '#' is pushed back because parse_reference reads it itself to choose a
                    // numeric reference.
                    unget(c2);
                    reference r = parse_reference(*this);
                    if (r.kind == reference::character) {
                        char buf[8];
                        // utf8_encode ends the bytes with a zero, so += appends exactly the
                        // encoded character.
                        utf8_encode(r.cp, buf);
                        value += buf;
                    }
                } else {
                    value.push_back('&');
                    unget(c2);
                }
            } else {
                value.push_back(static_cast<char>(c));
            }
        }
        define_entity(parameter, name, value);
    } else {
        std::string word;
        read_name(c, word);
        if (word == "SYSTEM" || word == "PUBLIC") raise(sev_warning, e_external_entity, "External Entity definitions not supported");
        else raise(sev_error, e_unexpected_entity, "Unexpected value in Entity definition: " + word);
    }
    return skip_declaration();
}

// Accepts one DOCTYPE, before any element or text (m_content_started); refuse_doctype makes any
// DOCTYPE fatal. The external identifier is skipped, with quoted literals taken whole, up to '['
// or '>'. In the internal subset, comments and processing instructions are skipped, ENTITY
// declarations are read, and other declarations are skipped. A parameter reference is pushed as a
// frame, so its text is read as part of the subset.
bool c_get_for_xml::read_doctype()
{
    // After "<!D".
    for (const char* p = "OCTYPE"; *p; ++p)
        if (get() != *p) {
            raise(sev_error, e_not_well_formed, "XML not Well-Formed");
            return false;
        }
    if (m_content_started) {
        raise(sev_error, e_bad_dtd, "Document Type Declaration not at start of document");
        skip_declaration();
        return false;
    }
    if (m_doctype_read) {
        raise(sev_error, e_bad_dtd, "Document Type Declaration already read");
        skip_declaration();
        return false;
    }
    if (m_limits.refuse_doctype) {
        raise(sev_fatal, e_bad_dtd, "Document Type Declaration not allowed");
        return false;
    }
    m_doctype_read = true;
    int c;
    for (c = get(); c >= 0 && c != '[' && c != '>'; c = get())
        if (c == '"' || c == '\'') {
            int q = c;
            for (c = get(); c >= 0 && c != q; c = get()) {
            }
        }
    if (c == '>') return true;
    if (c < 0) {
        raise(sev_fatal, e_unexpected_end, "Unexpected end of file");
        return false;
    }
    for (;;) {
        c = skip_space();
        if (c == ']') {
            c = skip_space();
            if (c == '>') return true;
            raise(sev_fatal, e_bad_dtd, "DTD not Well Formed (expected '>', got " + char_text(c) + ")");
            return false;
        }
        if (c == '<') {
            int c2 = get();
            if (c2 == '?') {
                skip_pi(nullptr);
                continue;
            }
            if (c2 == '!') {
                int c3 = get();
                if (c3 == '-' && get() == '-') {
                    skip_comment(nullptr);
                    continue;
                }
                std::string word;
                read_name(c3, word);
                if (word == "ENTITY") {
                    // A failed entity declaration ends the subset only when the failure was fatal;
                    // otherwise reading goes on with the next declaration.
                    if (!read_entity_declaration() && sink()->has_fatal()) return false;
                } else {
                    skip_declaration();
                }
                continue;
            }
            // '<' followed by anything else falls through to the error below, which reports c2.
            c = c2;
        } else if (c == '%') {
            std::string pname;
            read_name(get(), pname);
            int semi = get();
            if (semi != ';') unget(semi);
            const std::string* text = m_parameter.find(pname);
            if (!text) raise(sev_error, e_entity_not_found, "Entity '%" + pname + "' not found");
            else if (!push_entity(pname, *text)) return false;
            continue;
        }
        if (c < 0) raise(sev_fatal, e_unexpected_end, "Unexpected end of file");
        else raise(sev_fatal, e_bad_dtd, "DTD not Well Formed (got " + char_text(c) + ")");
        return false;
    }
}

// The tokenizer loop. White space between markup is skipped, so a text token starts at its first
// non-space character. Comments, processing instructions, the XML declaration and the DOCTYPE are
// consumed and the loop goes on. It returns tok_text, tok_name with the start tag still open, the
// end-tag token, tok_end_of_document or tok_parse_error.
int c_get_for_xml::scan(std::string& name, std::string& text)
{
    name.clear();
    for (;;) {
        int c = skip_space();
        if (c < 0) {
            m_content_started = true;
            return tok_end_of_document;
        }
        if (c != '<') {
            unget(c);
            text.clear();
            m_content_started = true;
            if (!read_text(text, ws_preserve)) return tok_parse_error;
            // For example "&e;" where e is "<b/>": the frame is pushed and read_text stops at its
            // '<' with nothing written.
            if (text.empty()) continue;  // a reference that expanded to markup
            return tok_text;
        }
        c = get();
        if (is_name_start(c)) {
            if (!read_start_tag(c, name)) return tok_parse_error;
            return tok_name;
        }
        if (c == '/') return read_end_tag(name);
        if (c == '?') {
            std::string target;
            int t = get();
            // "<?xml" followed by white space is the declaration. "<?xml-stylesheet" reads a
            // longer name and is skipped as an ordinary processing instruction.
            if (read_name(t, target) && target == "xml") {
                int s = get();
                if (is_xml_space(s)) {
                    if (!read_xml_declaration()) return tok_parse_error;
                    continue;
                }
                unget(s);
            }
            skip_pi(nullptr);
            continue;
        }
        if (c == '!') {
            int c2 = get();
            if (c2 == '[') {
                // The three characters are pushed back, last one first, so read_text meets "<!["
                // and reads the CDATA section as text.
                unget(c2);
                unget('!');
                unget('<');
                text.clear();
                m_content_started = true;
                if (!read_text(text, ws_preserve)) return tok_parse_error;
                return tok_text;
            }
            if (c2 == '-' && get() == '-') {
                skip_comment(nullptr);
                continue;
            }
            if (c2 == 'D') {
                if (!read_doctype()) return tok_parse_error;
                continue;
            }
            raise(sev_error, e_not_well_formed, "XML not Well-Formed");
            return tok_parse_error;
        }
        // Any other character after '<' is an error; reading skips to the next '>' so a later scan
        // can resume.
        raise(sev_error, e_not_well_formed, "XML not Well-Formed");
        while (c >= 0 && c != '>') c = get();
        return tok_parse_error;
    }
}

// ---------------------------------------------------------------------------
// Reader

c_xml_reader::c_xml_reader(c_read* source, c_error* sink, const c_reader_limits& limits)
    : m_sink(sink ? sink : &m_own_sink), m_get(source, m_sink, limits)
{
    m_name_stack.reserve(256);
}

c_xml_reader::~c_xml_reader() = default;

void c_xml_reader::set_ns_map(const c_ns_entry* table) { m_get.register_namespaces(table); }

// Fills m_record_name. An unprefixed element takes the default namespace in scope, and an
// unprefixed attribute has no namespace. Prefixes resolve against all open scopes, including
// declarations on the current tag. "w:p" with xmlns:w declared gets that URI's id, and an
// undeclared "q:x" gets ns_undeclared.
void c_xml_reader::split_name(const std::string& qname, bool is_element)
{
    c_name_record& r = m_record_name;
    r.qname = qname;
    auto colon = qname.find(':');
    r.has_prefix = colon != std::string::npos;
    if (r.has_prefix) {
        r.prefix = qname.substr(0, colon);
        r.local = qname.substr(colon + 1);
        r.ns_id = m_get.lookup_prefix(r.prefix);
    } else {
        r.prefix.clear();
        r.local = qname;
        r.ns_id = is_element ? m_get.lookup_prefix(std::string()) : ns_none;
    }
}

int c_xml_reader::scan_element_event(enimb_error& error, std::string& name)
{
    error = e_no_error;
    // Counts the sink's reports before scanning, so a failure that reported nothing can be told
    // from one the sink recorded. Unresolved references in text are reported only through
    // read_text's result.
    int raised = m_sink->error_count + m_sink->warning_count;
    m_token = m_get.scan(name, m_value);
    if (m_token == tok_name) split_name(name, true);
    if (m_token == tok_error || m_token == tok_parse_error) {
        // Text whose references could not be resolved raises nothing on the
        // sink: it is an unreadable element value.
        if (m_sink->error_count + m_sink->warning_count == raised) error = e_unable_to_read_element;
        else error = m_sink->last_code != e_no_error ? m_sink->last_code : e_not_well_formed;
    }
    else if (m_token == tok_end_of_document)
        error = e_unexpected_end;
    return m_token;
}

int c_xml_reader::scan_content_event(enimb_error& error, std::string& name)
{
    // Skips text tokens until a token of another kind, which it returns.
    while (scan_element_event(error, name) == tok_text) {
    }
    return m_token;
}

int c_xml_reader::get_element_event(const c_token_entry* table, enimb_error& error, std::string& name)
{
    scan_element_event(error, name);
    // Names are looked up only for a start tag and only when a table is given; otherwise tok_name
    // stays.
    if (m_token == tok_name && table) tokenise(table, true);
    return m_token;
}

// A name in the xsi namespace maps to one of four fixed tokens whatever the table holds, and any
// other xsi name is unknown. Table rows end at a null name and match on namespace id, length and
// the bytes of the local name; the first matching row wins, and no match gives tok_unknown_name.
void c_xml_reader::tokenise(const c_token_entry* table, bool is_element)
{
    if (!is_element_token()) return;
    const c_name_record& r = m_record_name;
    unsigned id = (r.has_prefix || is_element) ? r.ns_id : ns_none;
    if (id == ns_xsi) {
        if (r.local == "type") m_token = tok_xsi_type;
        else if (r.local == "nil") m_token = tok_xsi_nil;
        else if (r.local == "schemaLocation") m_token = tok_xsi_schema_location;
        else if (r.local == "noNamespaceSchemaLocation") m_token = tok_xsi_no_ns_schema_location;
        else m_token = tok_unknown_name;
        return;
    }
    if (table)
        for (const c_token_entry* row = table; row->name; ++row)
            if (row->ns == id && row->length == r.local.size() && std::memcmp(row->name, r.local.data(), row->length) == 0) {
                m_token = static_cast<int>(row->token);
                return;
            }
    m_token = tok_unknown_name;
}

// Skips namespace declarations and returns tok_name for the next attribute, leaving m_attr_pos on
// it. get_attribute_text then reads its value and moves past it, so calling this twice without
// that returns the same attribute again. When none remain it closes the tag, and a parse error
// with no recorded code gets e_not_well_formed.
int c_xml_reader::next_attribute(std::string& name)
{
    auto& attrs = m_get.m_attrs;
    while (m_get.m_attr_pos < attrs.size() && attrs[m_get.m_attr_pos].is_declaration) ++m_get.m_attr_pos;
    if (m_get.m_attr_pos < attrs.size()) {
        name = attrs[m_get.m_attr_pos].name;
        m_attr_name = name;
        split_name(name, false);
        return m_token = tok_name;
    }
    m_token = m_get.finish_start_tag();
    if (m_token == tok_parse_error && !m_sink->last_code) m_sink->last_code = e_not_well_formed;
    return m_token;
}

bool c_xml_reader::raw_input(const char*& begin, const char*& end)
{
    // Refused while the start tag is still open or while entity text is being read, since neither
    // lies in the document bytes that raw_span hands out.
    if (m_get.m_tag_open || m_get.in_entity()) return false;
    return m_get.raw_span(begin, end);
}

int c_xml_reader::finish_start_tag()
{
    // Moves the cursor past every attribute, so attributes not yet read are dropped, and then
    // closes the tag.
    m_get.m_attr_pos = m_get.m_attrs.size();
    return m_token = m_get.finish_start_tag();
}

bool c_xml_reader::get_attribute_text(std::string& out, int mode)
{
    out.clear();
    auto& attrs = m_get.m_attrs;
    // Returns false when no attribute is left, and otherwise returns expand_value's result; out
    // keeps whatever was built either way.
    if (m_get.m_attr_pos >= attrs.size()) return false;
    const std::string& raw = attrs[m_get.m_attr_pos++].raw;
    c_text_builder tb(out, mode);
    return m_get.expand_value(raw, tb, 0);
}

bool c_xml_reader::get_element_text(std::string& out, int mode)
{
    out.clear();
    // After "/>" the element has no content, so its text is empty. Otherwise the start tag must
    // already be finished, and m_token becomes tok_text either way so a later test does not see
    // the element end.
    if (m_token == tok_element_end) return true;
    bool ok = m_get.read_text(out, mode);
    m_token = tok_text;
    return ok;
}

// Takes only optional spaces, then exactly "</" and name, optional spaces and '>'; "</ab>" does
// not match "a". Nothing read is pushed back, so after false the stream stands past the characters
// compared.
bool c_xml_reader::match_end_tag(const std::string& name)
{
    int c = m_get.get();
    while (is_xml_space(c)) c = m_get.get();
    if (c != '<' || m_get.get() != '/') return false;
    for (char ch : name)
        if (m_get.get() != static_cast<unsigned char>(ch)) return false;
    c = m_get.get();
    while (is_xml_space(c)) c = m_get.get();
    if (c != '>') return false;
    m_get.close_element();
    m_token = tok_element_end;
    return true;
}

int c_xml_reader::get_element_ns_id() const
{
    // An undeclared prefix is reported as 0 for a prefixed name and as 1 otherwise; any other id
    // is returned as it is.
    if (m_record_name.ns_id == ns_undeclared) return m_record_name.has_prefix ? 0 : 1;
    return static_cast<int>(m_record_name.ns_id);
}

void c_xml_reader::get_element_namespace(std::string& out) const
{
    unsigned id = m_record_name.ns_id;
    // No namespace gives "", an undeclared prefix gives a single space, and any other id gives its
    // URI, so callers can tell the two apart.
    if (id == ns_none) out.clear();
    else if (id == ns_undeclared) out = " ";
    else out = m_get.namespace_uri(id);
}

namespace {

// Writes attributes back raw with their own quotes, including namespace declarations, so the
// copied markup keeps its references and bindings as written.
void append_tag_attributes(std::string& out, const std::vector<c_tag_attribute>& attrs)
{
    for (const auto& a : attrs) {
        out.push_back(' ');
        out += a.name;
        out.push_back('=');
        out.push_back(a.quote);
        out += a.raw;
        out.push_back(a.quote);
    }
}

}  // namespace

// Copies the current element, from its start tag through the matching end tag, as markup. Open
// names are kept in a stack, and each end tag must equal the innermost one. Bytes are read
// straight from the stream, so references are copied as written, not expanded, and comments, CDATA
// and processing instructions are reproduced. Reading inner tags replaces m_attrs, which is why
// the outer attributes are appended first.
bool c_xml_reader::get_element_xml(const std::string& name, std::string& out, int mode)
{
    out = "<" + name;
    append_tag_attributes(out, m_get.m_attrs);
    int t = finish_start_tag();
    if (t == tok_element_end) {
        out += "/>";
        return true;
    }
    if (t != tok_start_tag_end) return false;
    out.push_back('>');
    std::vector<std::string> open{name};
    c_text_builder text(out, mode);
    for (;;) {
        int c = m_get.get();
        if (c < 0) return false;
        if (c != '<') {
            text.put(c);
            continue;
        }
        // A collapsed space waiting before a tag is dropped: in collapse mode "a <b/>" is copied
        // as "a<b/>".
        text.pending = false;
        int c2 = m_get.get();
        if (c2 == '/') {
            std::string end;
            if (!m_get.read_name(m_get.get(), end)) return false;
            int e = m_get.get();
            while (is_xml_space(e)) e = m_get.get();
            if (e != '>' || end != open.back()) return false;
            m_get.close_element();
            out += "</" + end + ">";
            open.pop_back();
            if (open.empty()) {
                m_token = tok_element_end;
                return true;
            }
        } else if (c2 == '!') {
            int c3 = m_get.get();
            if (c3 == '-' && m_get.get() == '-') {
                out += "<!--";
                if (!m_get.skip_comment(&out)) return false;
            } else if (c3 == '[') {
                std::string cdata;
                if (!m_get.read_cdata(cdata)) return false;
                out += "<![CDATA[" + cdata + "]]>";
            } else {
                return false;
            }
        } else if (c2 == '?') {
            out += "<?";
            if (!m_get.skip_pi(&out)) return false;
        } else if (is_name_start(c2)) {
            std::string inner;
            if (!m_get.read_start_tag(c2, inner)) return false;
            out += "<" + inner;
            append_tag_attributes(out, m_get.m_attrs);
            int it = m_get.finish_start_tag();
            if (it == tok_element_end) {
                out += "/>";
            } else if (it == tok_start_tag_end) {
                out.push_back('>');
                open.push_back(inner);
            } else {
                return false;
            }
        } else {
            return false;
        }
    }
}

// Skips the rest of the current element, whose name is m_name, counting depth through a stack of
// open names. Text is passed over, and each end tag is checked against the innermost open name.
// Any other token, such as a parse error or end of document, makes it fail.
bool c_xml_reader::skip_element()
{
    int t = finish_start_tag();
    if (t == tok_element_end) return true;
    if (t != tok_start_tag_end) return false;
    std::vector<std::string> open{m_name};
    std::string name;
    enimb_error err;
    for (;;) {
        scan_element_event(err, name);
        switch (m_token) {
        case tok_name:
            // A nested tag ending in '>' opens a level. One ending in "/>" has already closed
            // (tok_element_end), and anything else fails.
            if (finish_start_tag() == tok_start_tag_end) open.push_back(name);
            else if (m_token != tok_element_end) return false;
            break;
        case tok_text: break;
        case tok_element_end:
            if (name != open.back()) {
                m_get.raise(sev_error, e_not_well_formed,
                            "Element start tag (" + open.back() + ") and end tag (" + name + ") do not match");
                return false;
            }
            open.pop_back();
            if (open.empty()) return true;
            break;
        default: return false;
        }
    }
}

// Gathers the bindings in force, outermost scope first, so an inner declaration overwrites an
// outer one with the same prefix. Outer xmlns:a="u1" and inner xmlns:a="u2" leave one pair ("a",
// "u2"). An unbinding is recorded with an empty URI, and entries already in info are updated
// rather than added twice.
void c_xml_reader::collect_declarations(c_any_info& info) const
{
    for (const auto& scope : m_get.m_scopes)
        for (const auto& d : scope.decls) {
            std::string uri = d.id == ns_none || d.id == ns_undeclared ? std::string() : m_get.namespace_uri(d.id);
            bool replaced = false;
            for (auto& p : info.declarations)
                if (p.first == d.prefix) {
                    p.second = uri;
                    replaced = true;
                }
            if (!replaced) info.declarations.emplace_back(d.prefix, uri);
        }
}

enimb_error c_xml_reader::capture_error(enimb_error code, const std::string& item, const char* file, int line_no)
{
    // After a fatal error every later read fails; the fatal error is the
    // true cause of whatever is reported then.
    if (code != e_no_error && m_sink->has_fatal()) code = m_sink->last_code;
    // Records the item, the program location and the document line reached, and clears
    // value_element. The possibly replaced code is returned.
    m_record.code = code;
    m_record.item = item;
    m_record.program_file = file;
    m_record.program_line = line_no;
    m_record.xml_line = m_get.line();
    m_record.value_element.clear();
    return code;
}

int c_xml_reader::handle_error(enimb_error code)
{
    // Reports under the current element's name and returns on_error's answer.
    enimb_error c = capture_error(code, m_name, program_file, program_line);
    return on_error(c, m_name, program_file, program_line);
}

int c_xml_reader::handle_attribute_error(enimb_error code)
{
    // Attribute errors are named by "@" and the qualified name last returned by next_attribute, as
    // in "@w:val".
    std::string item = "@" + m_attr_name;
    enimb_error c = capture_error(code, item, program_file, program_line);
    return on_error(c, item, program_file, program_line);
}

// Names are stored back to back in one buffer, each followed by a zero byte. Pushing "a" then "bc"
// gives "a\0bc\0" with offsets 0 and 2, and each offset is both returned and stacked.
std::size_t c_xml_reader::push_element_name(const std::string& name)
{
    std::size_t offset = m_name_stack.size();
    m_name_stack.insert(m_name_stack.end(), name.begin(), name.end());
    m_name_stack.push_back('\0');
    m_name_offsets.push_back(offset);
    return offset;
}

void c_xml_reader::pop_element_name(std::size_t offset)
{
    // Truncates the buffer at offset, dropping that name and any pushed after it. An offset past
    // the end leaves the buffer as it is.
    if (!m_name_offsets.empty()) m_name_offsets.pop_back();
    if (offset <= m_name_stack.size()) m_name_stack.resize(offset);
}

// Reads from the start of the data only as far as the first start tag, skipping text, comments,
// processing instructions and declarations on the way. Declarations on that tag are read with it,
// so an xmlns on the root counts. It returns the tag's namespace in get_element_namespace's form
// and its local name, and false for any other token, such as a parse error or end of data.
bool document_element(const void* data, std::size_t size, std::string& ns, std::string& local)
{
    c_xml_reader_memory reader(data, size);
    for (;;) {
        enimb_error error = e_no_error;
        switch (reader.scan_element_event(error, reader.current_name())) {
        case tok_text:
            continue;
        case tok_name:
            reader.get_element_namespace(ns);
            local = reader.name_record().local;
            return true;
        default:
            return false;
        }
    }
}

}  // namespace nimb
