// A scanner over the bytes of an XML document held in memory that takes the
// plain forms of markup the way the reader would take them: the readers of
// parts of many items (rows and cells, shared strings) read the common forms
// of their items with it, and leave anything else to the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "nimb/input.h"
#include "nimb/reader.h"
#include "nimb/values.h"

namespace markup {

// A string value of the schema, its _xHHHH_ escapes decoded.
inline std::u16string widen_value(std::string_view t)
{
    std::u16string out;
    nimb::from_string_wstring(&out, std::string(t));
    return out;
}

// The length of the UTF-8 sequence at p, whose first byte is 0x80 or above,
// as the reader's decoder takes it; 0 when it would refuse it.
inline std::size_t utf8_length(const unsigned char* p, const unsigned char* end)
{
    unsigned lead = *p;
    int count;
    unsigned lo = 0x80, hi = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) count = 1;
    else if (lead == 0xE0) count = 2, lo = 0xA0;
    else if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF) count = 2;
    else if (lead == 0xED) count = 2, hi = 0x9F;
    else if (lead == 0xF0) count = 3, lo = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3) count = 3;
    else if (lead == 0xF4) count = 3, hi = 0x8F;
    else return 0;
    if (end - p < count + 1) return 0;
    for (int i = 1; i <= count; ++i) {
        unsigned b = p[i];
        if (i == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return 0;
    }
    return static_cast<std::size_t>(count) + 1;
}

// Classes of the bytes that the scanner takes one by one.
enum : unsigned char {
    byte_name_start = 1,  // starts a name: a letter or "_"
    byte_name = 2,        // goes on with a name: those, a digit, ".", "-" or ":"
    byte_plain = 4,       // stands for itself in a value or text: ASCII, no control character, "<" or "&"
};

struct byte_classes {
    unsigned char of[256] = {};
    constexpr byte_classes()
    {
        for (int c = 0x20; c < 0x80; ++c)
            if (c != '<' && c != '&') of[c] |= byte_plain;
        for (int c = 'a'; c <= 'z'; ++c) of[c] |= byte_name_start | byte_name;
        for (int c = 'A'; c <= 'Z'; ++c) of[c] |= byte_name_start | byte_name;
        of[static_cast<unsigned char>('_')] |= byte_name_start | byte_name;
        for (int c = '0'; c <= '9'; ++c) of[c] |= byte_name;
        of[static_cast<unsigned char>('.')] |= byte_name;
        of[static_cast<unsigned char>('-')] |= byte_name;
        of[static_cast<unsigned char>(':')] |= byte_name;
    }
    bool is(char c, unsigned char what) const { return (of[static_cast<unsigned char>(c)] & what) != 0; }
};

inline constexpr byte_classes bytes_of;

// A scanner over the document's bytes that takes the plain forms only:
// every step answers false where the markup is of another kind, and the
// caller then goes back to a mark and leaves the rest to the reader.
class scanner {
public:
    struct mark {
        const char* p;
        int lines;
    };

    scanner(const char* begin, const char* end) : m_begin(begin), m_p(begin), m_end(end) {}

    std::size_t used() const { return static_cast<std::size_t>(m_p - m_begin); }
    int lines() const { return m_lines; }
    mark here() const { return {m_p, m_lines}; }
    void back(const mark& m)
    {
        m_p = m.p;
        m_lines = m.lines;
    }

    // White space (no carriage return: line ends are the reader's to fold).
    bool space()
    {
        while (m_p < m_end) {
            char c = *m_p;
            if (c == ' ' || c == '\t') ++m_p;
            else if (c == '\n') ++m_p, ++m_lines;
            else if (c == '\r') return false;
            else break;
        }
        return true;
    }

    bool literal(std::string_view s)
    {
        if (static_cast<std::size_t>(m_end - m_p) < s.size()) return false;
        for (std::size_t i = 0; i < s.size(); ++i)
            if (m_p[i] != s[i]) return false;
        m_p += s.size();
        return true;
    }

    // A start tag "<name" of exactly this name.
    // (Inlined: it runs for each cell of a sheet.)
    __attribute__((always_inline)) bool start_tag(std::string_view name)
    {
        const std::size_t n = name.size();
        if (static_cast<std::size_t>(m_end - m_p) < n + 2 || m_p[0] != '<') return false;
        for (std::size_t i = 0; i < n; ++i)
            if (m_p[1 + i] != name[i]) return false;
        const char after = m_p[1 + n];
        if (after != ' ' && after != '\t' && after != '\n' && after != '>' && after != '/') return false;
        m_p += 1 + n;
        return true;
    }

    // An end tag "</name>".
    bool end_tag(std::string_view name)
    {
        const std::size_t n = name.size();
        if (static_cast<std::size_t>(m_end - m_p) < n + 3 || m_p[0] != '<' || m_p[1] != '/') return false;
        for (std::size_t i = 0; i < n; ++i)
            if (m_p[2 + i] != name[i]) return false;
        if (m_p[2 + n] == '>') {
            m_p += n + 3;
            return true;
        }
        return spaced_end_tag(n);
    }

    // The rest of an end tag whose name of n bytes is followed by white
    // space. (Out of line: the common end tag, "</name>", runs for each
    // cell of a sheet and needs none of it.)
    __attribute__((noinline)) bool spaced_end_tag(std::size_t n)
    {
        mark m = here();
        m_p += n + 2;
        if (space() && literal(">")) return true;
        back(m);
        return false;
    }

    // After the name of a start tag: the next attribute (true, with its
    // name and value), or the end of the tag (false; `closed` tells "/>"
    // from ">"). `ok` turns false on anything else.
    // (Inlined: it runs a few times for each cell of a sheet.)
    __attribute__((always_inline)) bool attribute(std::string_view& name, std::string_view& value, bool& closed,
                                                  bool& ok)
    {
        const char* before = m_p;
        ok = space();
        if (!ok) return false;
        if (m_p == m_end) return ok = false;
        if (*m_p == '>') {
            ++m_p;
            closed = false;
            return false;
        }
        if (*m_p == '/' && m_end - m_p >= 2 && m_p[1] == '>') {
            m_p += 2;
            closed = true;
            return false;
        }
        // An attribute stands after white space.
        if (m_p == before || !bytes_of.is(*m_p, byte_name_start)) return ok = false;
        const char* start = m_p;
        while (++m_p < m_end && bytes_of.is(*m_p, byte_name)) {
        }
        name = std::string_view(start, static_cast<std::size_t>(m_p - start));
        if (m_p < m_end && *m_p == '=') {
            ++m_p;
        } else if (!space() || !literal("=")) {
            return ok = false;
        }
        if (!space() || m_p == m_end || (*m_p != '"' && *m_p != '\'')) return ok = false;
        const char quote = *m_p++;
        start = m_p;
        for (;;) {
            while (m_p < m_end && *m_p != quote && bytes_of.is(*m_p, byte_plain)) ++m_p;
            if (m_p == m_end) return ok = false;
            if (*m_p == quote) break;
            // "<", "&", a control character, or the first byte of a sequence.
            const auto c = static_cast<unsigned char>(*m_p);
            if (c < 0x80) return ok = false;
            std::size_t n = utf8_length(reinterpret_cast<const unsigned char*>(m_p),
                                        reinterpret_cast<const unsigned char*>(m_end));
            if (n == 0) return ok = false;
            m_p += n;
        }
        value = std::string_view(start, static_cast<std::size_t>(m_p - start));
        ++m_p;
        return true;
    }

    // Element text that stands for itself (ASCII without control
    // characters, references or "_", so that it needs no decoding) up to
    // the next "<": true with the text; false, and nothing passed, for any
    // other.
    bool plain_text(std::string_view& out)
    {
        const char* start = m_p;
        const char* p = m_p;
        while (p < m_end && bytes_of.is(*p, byte_plain) && *p != '_') ++p;
        if (p == m_end || *p != '<') return false;
        out = std::string_view(start, static_cast<std::size_t>(p - start));
        m_p = p;
        return true;
    }

    // Element text up to the next "<", references resolved.
    bool text(std::string& out)
    {
        out.clear();
        for (;;) {
            const char* run = m_p;
            while (m_p < m_end && bytes_of.is(*m_p, byte_plain)) ++m_p;
            out.append(run, static_cast<std::size_t>(m_p - run));
            if (m_p == m_end) return false;
            auto c = static_cast<unsigned char>(*m_p);
            if (c == '<') return true;
            if (c == '&') {
                if (!reference(out)) return false;
            } else if (c == '\n') {
                out.push_back('\n');
                ++m_p;
                ++m_lines;
            } else if (c == '\t') {
                out.push_back('\t');
                ++m_p;
            } else if (c >= 0x80) {
                std::size_t n = utf8_length(reinterpret_cast<const unsigned char*>(m_p),
                                            reinterpret_cast<const unsigned char*>(m_end));
                if (n == 0) return false;
                out.append(m_p, n);
                m_p += n;
            } else {
                return false;  // a carriage return or another control character
            }
        }
    }

private:
    // A predefined entity or a character reference, after which m_p stands.
    bool reference(std::string& out)
    {
        static const struct {
            const char* name;
            char c;
        } entities[] = {{"&lt;", '<'}, {"&gt;", '>'}, {"&amp;", '&'}, {"&quot;", '"'}, {"&apos;", '\''}};
        for (const auto& e : entities)
            if (literal(e.name)) {
                out.push_back(e.c);
                return true;
            }
        if (!literal("&#")) return false;
        bool hex = literal("x");
        std::uint32_t cp = 0;
        int digits = 0;
        while (m_p < m_end && *m_p != ';') {
            char c = *m_p;
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else return false;
            cp = cp * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
            if (cp > 0x10FFFF || ++digits > 8) return false;
            ++m_p;
        }
        if (digits == 0 || !literal(";") || !nimb::is_xml_char(cp) || cp == '\r') return false;
        char buf[8];
        out.append(buf, static_cast<std::size_t>(nimb::utf8_encode(cp, buf)));
        return true;
    }

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    int m_lines = 0;
};

// Runs `scan` (a function of the scanner: false for an error to stop at)
// over the document's bytes from where the reader stands, when names without
// prefix are of the namespace `main_ns` there, and passes what it took. A scan that stops where the bytes held in memory end goes on when
// the source then holds more (a part read as it is inflated).
template <class Scan>
bool scan_raw(nimb::c_xml_reader& reader, unsigned main_ns, Scan&& scan)
{
    const char *begin, *end;
    // (The scanner takes names without prefix, of the main namespace only.)
    if (reader.getter().lookup_prefix(std::string()) != main_ns || !reader.raw_input(begin, end)) return true;
    for (;;) {
        scanner s(begin, end);
        if (!scan(s)) return false;
        reader.skip_raw_input(s.used(), s.lines());
        const std::size_t left = static_cast<std::size_t>(end - begin) - s.used();
        if (!reader.raw_input(begin, end) || static_cast<std::size_t>(end - begin) <= left) return true;
    }
}

// An error about the item being read, through the reader's hook; returns
// the hook's answer.
inline int report(nimb::c_xml_reader& reader, nimb::enimb_error code, const std::string& item, const char* label,
                  int line)
{
    nimb::enimb_error c = reader.capture_error(code, item, label, line);
    return reader.on_error(c, item, label, line);
}

// The same for a value refused, naming the element whose attribute or text
// holds it.
inline int report_value(nimb::c_xml_reader& reader, nimb::enimb_error code, const std::string& item,
                        const std::string& element, const char* label, int line)
{
    nimb::enimb_error c = reader.capture_error(code, item, label, line);
    reader.name_value_element(element);
    return reader.on_error(c, item, label, line);
}

// Moves the reader to the next event of element-only content (character
// data there passed over); false when the hook stops.
inline bool next_event(nimb::c_xml_reader& reader, nimb::enimb_error& error, const char* label, int line)
{
    nimb::enimb_error e;
    reader.scan_content_event(e, reader.current_name());
    if (!e) return true;
    std::string item = reader.element_name_at(reader.innermost_element_offset());
    if (int answer = report(reader, e, item, label, line)) {
        error = static_cast<nimb::enimb_error>(answer);
        return false;
    }
    return true;
}

}  // namespace markup
