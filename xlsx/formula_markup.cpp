#include "xlsx/formula_markup.h"

#include <cstddef>

#include "nimb/errors.h"
#include "nimb/input.h"

namespace celvo {

namespace {

bool isNameByte(char c) noexcept
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.' || c == ':';
}

bool isSpaceByte(char c) noexcept { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void appendCodePoint(std::string& out, unsigned long cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The text with its character and entity references expanded; false for a
// reference XML does not define without a document type.
bool expandReferences(std::string_view t, std::string& out)
{
    out.clear();
    for (std::size_t i = 0; i < t.size();) {
        if (t[i] != '&') {
            out += t[i++];
            continue;
        }
        const std::size_t semi = t.find(';', i);
        if (semi == std::string_view::npos) return false;
        const std::string_view ref = t.substr(i + 1, semi - i - 1);
        if (ref == "amp") out += '&';
        else if (ref == "lt") out += '<';
        else if (ref == "gt") out += '>';
        else if (ref == "quot") out += '"';
        else if (ref == "apos") out += '\'';
        else if (ref.size() >= 2 && ref[0] == '#') {
            const bool hex = ref[1] == 'x';
            const std::string_view digits = ref.substr(hex ? 2 : 1);
            if (digits.empty() || digits.size() > 8) return false;
            unsigned long cp = 0;
            for (char c : digits) {
                unsigned d;
                if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
                else if (hex && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
                else if (hex && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
                else return false;
                cp = cp * (hex ? 16 : 10) + d;
            }
            if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
            appendCodePoint(out, cp);
        } else {
            return false;
        }
        i = semi + 1;
    }
    return true;
}

void appendEscaped(std::string& out, std::string_view text)
{
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else if (c == '\r') out += "&#13;";  // a carriage return read back as itself, not as a line end
        else out += c;
    }
}

// The same for the value of an attribute, which also escapes both quotes
// and the white space that an attribute's value would read as spaces.
void appendEscapedAttribute(std::string& out, std::string_view text)
{
    for (char c : text) {
        if (c == '"') out += "&quot;";
        else if (c == '\'') out += "&apos;";
        else if (c == '\n') out += "&#10;";
        else if (c == '\t') out += "&#9;";
        else appendEscaped(out, std::string_view(&c, 1));
    }
}

// The scopes of namespace declarations of the open elements.
class Namespaces {
public:
    explicit Namespaces(const MarkupDeclarations& outer) : decls_(outer) {}

    std::size_t mark() const noexcept { return decls_.size(); }
    void declare(std::string prefix, std::string uri) { decls_.emplace_back(std::move(prefix), std::move(uri)); }
    void pop(std::size_t mark) { decls_.resize(mark); }
    // The URI of a prefix (empty for the default namespace); false when the
    // prefix is not declared.
    bool resolve(std::string_view prefix, std::string& uri) const
    {
        for (std::size_t i = decls_.size(); i-- > 0;) {
            if (decls_[i].first == prefix) {
                uri = decls_[i].second;
                return true;
            }
        }
        if (prefix.empty()) {
            uri.clear();
            return true;
        }
        return false;
    }

private:
    MarkupDeclarations decls_;
};

// What a visit changed of a formula element: the bytes of the markup that
// give way, and what takes their place (the text of its content, the value
// of an attribute, or nothing where the whole element goes).
struct ContentEdit {
    enum Kind { Content, AttributeValue, Removal };
    std::size_t begin;
    std::size_t end;
    u16string text;
    Kind kind = Content;
};

// The new markup of an edit, escaped as its place asks (UTF-8).
std::string escapedEdit(const ContentEdit& e)
{
    std::string out;
    if (e.kind == ContentEdit::Content) appendEscaped(out, utf16ToUtf8(e.text));
    else if (e.kind == ContentEdit::AttributeValue) appendEscapedAttribute(out, utf16ToUtf8(e.text));
    return out;
}

// The text of an element's content as XML gives it, from `at` (just after
// its start tag) to the "</" of its end tag, into `text` (UTF-8), with the
// place of that end in `end`: character data with its line ends normalised
// and its references expanded, CDATA sections as they stand, comments and
// processing instructions left out. False when the content holds an element
// or a reference XML does not define without a document type (the element
// is no formula), or does not end.
bool contentText(std::string_view m, std::size_t at, std::string& text, std::size_t& end)
{
    text.clear();
    std::string piece, expanded;
    // Line ends as XML reads them: CR LF and a lone CR are LF.
    auto normalised = [&](std::string_view raw) -> std::string& {
        piece.clear();
        for (std::size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] != '\r') {
                piece += raw[k];
                continue;
            }
            piece += '\n';
            if (k + 1 < raw.size() && raw[k + 1] == '\n') ++k;
        }
        return piece;
    };
    for (std::size_t p = at;;) {
        const std::size_t lt = m.find('<', p);
        if (lt == std::string_view::npos) return false;
        if (!expandReferences(normalised(m.substr(p, lt - p)), expanded)) return false;
        text += expanded;
        const std::string_view rest = m.substr(lt);
        if (rest.substr(0, 2) == "</") {
            end = lt;
            return true;
        }
        std::string_view close;
        if (rest.substr(0, 4) == "<!--") close = "-->";
        else if (rest.substr(0, 9) == "<![CDATA[") close = "]]>";
        else if (rest.substr(0, 2) == "<?") close = "?>";
        else return false;  // an element inside
        const std::size_t open = close == "]]>" ? 9 : close.size() == 3 ? 4 : 2;
        const std::size_t closed = m.find(close, lt + open);
        if (closed == std::string_view::npos) return false;
        if (close == "]]>") text += normalised(m.substr(lt + open, closed - lt - open));
        p = closed + close.size();
    }
}

// Walks the markup (UTF-8) and gives `visit` each formula element,
// gathering what it changed in document order; false when the markup does
// not read to its end.
bool scanFormulaElements(std::string_view m, const MarkupDeclarations& outer,
                         const std::vector<FormulaElementName>& names,
                         const std::function<bool(FormulaElement&)>& visit, std::vector<ContentEdit>& edits)
{
    Namespaces ns(outer);
    // The declaration marks of the open elements.
    std::vector<std::size_t> open;
    std::string expanded, uri, content;
    // The attributes of the start tag being read.
    std::vector<FormulaElement::Attribute> tag;
    FormulaElement element;
    std::size_t i = 0;
    auto skipPast = [&](std::string_view end) {
        const std::size_t at = m.find(end, i);
        if (at == std::string_view::npos) return false;
        i = at + end.size();
        return true;
    };
    while (i < m.size()) {
        if (m[i] != '<') {
            ++i;
            continue;
        }
        const std::string_view rest = m.substr(i);
        if (rest.substr(0, 4) == "<!--") {
            if (!skipPast("-->")) return false;
            continue;
        }
        if (rest.substr(0, 9) == "<![CDATA[") {
            if (!skipPast("]]>")) return false;
            continue;
        }
        if (rest.substr(0, 2) == "<?") {
            if (!skipPast("?>")) return false;
            continue;
        }
        if (rest.substr(0, 2) == "<!") return false;  // a document type: no part has one
        if (rest.substr(0, 2) == "</") {
            if (!skipPast(">") || open.empty()) return false;
            ns.pop(open.back());
            open.pop_back();
            continue;
        }
        // A start tag: its name, then its attributes, whose namespace
        // declarations open a scope for it.
        const std::size_t tagStart = i;
        std::size_t p = i + 1;
        const std::size_t nameStart = p;
        while (p < m.size() && isNameByte(m[p])) ++p;
        if (p == nameStart) return false;
        const std::string_view qname = m.substr(nameStart, p - nameStart);
        const std::size_t scope = ns.mark();
        bool empty = false;
        tag.clear();
        for (;;) {
            while (p < m.size() && isSpaceByte(m[p])) ++p;
            if (p >= m.size()) return false;
            if (m[p] == '>') {
                ++p;
                break;
            }
            if (m[p] == '/' && p + 1 < m.size() && m[p + 1] == '>') {
                p += 2;
                empty = true;
                break;
            }
            const std::size_t an = p;
            while (p < m.size() && isNameByte(m[p])) ++p;
            if (p == an) return false;
            const std::string_view attr = m.substr(an, p - an);
            while (p < m.size() && isSpaceByte(m[p])) ++p;
            if (p >= m.size() || m[p] != '=') return false;
            ++p;
            while (p < m.size() && isSpaceByte(m[p])) ++p;
            if (p >= m.size() || (m[p] != '"' && m[p] != '\'')) return false;
            const char quote = m[p];
            const std::size_t close = m.find(quote, p + 1);
            if (close == std::string_view::npos) return false;
            const std::string_view value = m.substr(p + 1, close - p - 1);
            tag.push_back(FormulaElement::Attribute{attr, std::string(), p + 1, close, false});
            p = close + 1;
            if (attr == "xmlns" || attr.substr(0, 6) == "xmlns:") {
                if (!expandReferences(value, expanded)) return false;
                ns.declare(std::string(attr.size() > 5 ? attr.substr(6) : std::string_view()), expanded);
            }
        }
        i = p;
        const std::size_t colon = qname.find(':');
        const std::string_view prefix = colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
        const std::string_view local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
        bool wanted = false;
        if (ns.resolve(prefix, uri)) {
            for (const FormulaElementName& n : names)
                if (n.local == local && n.ns == uri) wanted = true;
        }
        if (empty) ns.pop(scope);
        else open.push_back(scope);
        if (!wanted) continue;
        // Only an element of text alone (character data, CDATA sections,
        // comments and processing instructions, in any mix): its content
        // runs to its end tag, which ends the element.
        std::size_t contentEnd = i, elementEnd = i;
        content.clear();
        if (!empty) {
            if (!contentText(m, i, content, contentEnd)) continue;
            const std::size_t closed = m.find('>', contentEnd);
            if (closed == std::string_view::npos) return false;
            elementEnd = closed + 1;
        }
        // Its attributes' values as XML reads them (one that does not read
        // leaves the element alone).
        bool values = true;
        for (FormulaElement::Attribute& a : tag)
            values = values && expandReferences(m.substr(a.begin, a.end - a.begin), a.value);
        if (!values) continue;
        element.attributes.swap(tag);
        element.name = local;
        element.text = utf8ToUtf16(content);
        element.empty = empty;
        element.removed = false;
        const u16string before = element.text;
        if (visit(element)) {
            if (element.removed) {
                edits.push_back(ContentEdit{tagStart, elementEnd, u16string(), ContentEdit::Removal});
            } else {
                for (const FormulaElement::Attribute& a : element.attributes)
                    if (a.changed)
                        edits.push_back(ContentEdit{a.begin, a.end, utf8ToUtf16(a.value), ContentEdit::AttributeValue});
                if (!empty && element.text != before)
                    edits.push_back(ContentEdit{i, contentEnd, std::move(element.text), ContentEdit::Content});
            }
        }
        element.attributes.swap(tag);
        i = contentEnd;
    }
    return open.empty();
}

// A visit of the text of each element that has content (of an empty
// element none: there is nothing to rewrite).
std::function<bool(FormulaElement&)> textVisit(const std::function<bool(u16string&)>& visit)
{
    return [&visit](FormulaElement& e) { return !e.empty && visit(e.text); };
}

}  // namespace

const std::string* FormulaElement::attribute(std::string_view name) const
{
    for (const Attribute& a : attributes)
        if (a.name == name) return &a.value;
    return nullptr;
}

void FormulaElement::setAttribute(std::string_view name, std::string value)
{
    for (Attribute& a : attributes)
        if (a.name == name) {
            a.value = std::move(value);
            a.changed = true;
        }
}

bool rewriteFormulaElements(std::string_view m, const MarkupDeclarations& outer,
                            const std::vector<FormulaElementName>& names,
                            const std::function<bool(FormulaElement&)>& visit, std::string& out)
{
    std::vector<ContentEdit> edits;
    if (!scanFormulaElements(m, outer, names, visit, edits) || edits.empty()) return false;
    std::string rewritten;
    std::size_t copied = 0;
    for (const ContentEdit& e : edits) {
        rewritten.append(m.substr(copied, e.begin - copied));
        rewritten += escapedEdit(e);
        copied = e.end;
    }
    rewritten.append(m.substr(copied));
    out = std::move(rewritten);
    return true;
}

bool rewriteFormulaElements(std::string_view m, const MarkupDeclarations& outer,
                            const std::vector<FormulaElementName>& names,
                            const std::function<bool(u16string&)>& visit, std::string& out)
{
    return rewriteFormulaElements(m, outer, names, textVisit(visit), out);
}

namespace {

// A part decoded as the engine's XML reader decodes it: the transcoder's
// state for its encoding (nimb::enc_utf8 and the others), the bytes of a
// byte-order mark before its first character, and, for any encoding but
// UTF-8, its characters as UTF-8 with the line ends as they stand, so that
// each character maps to its place in the part.
struct DecodedPart {
    int encoding = nimb::enc_undetected;
    std::size_t mark = 0;
    std::string text;
};

// False when the reader would refuse the part's encoding: one it does not
// know, one the XML declaration names that its bytes are not in, or bytes
// that are no characters of it. A UTF-8 part is not copied.
bool decodePart(std::string_view part, DecodedPart& out)
{
    nimb::c_read_memory source(part.data(), part.size());
    nimb::c_error sink;
    nimb::c_get_as_utf8 in(&source, &sink);
    std::string& text = out.text;
    text.clear();
    // The XML declaration, whose encoding (if it names one) decides how
    // the bytes after it read; its characters are all ASCII.
    int c = in.get_raw();
    if (c < 0) return false;
    text += static_cast<char>(c);
    const std::string_view start = "<?xml";
    while (text.size() < start.size() && text == start.substr(0, text.size()) && (c = in.get_raw()) >= 0)
        text += static_cast<char>(c);
    if (text == start && (c = in.get_raw()) >= 0 && isSpaceByte(static_cast<char>(c))) {
        text += static_cast<char>(c);
        while (text.size() < 2 || text.compare(text.size() - 2, 2, "?>") != 0) {
            if ((c = in.get_raw()) < 0 || c >= 0x80) return false;
            text += static_cast<char>(c);
        }
        const std::size_t at = text.find("encoding");
        if (at != std::string::npos) {
            std::size_t p = at + 8;
            while (p < text.size() && isSpaceByte(text[p])) ++p;
            if (p < text.size() && text[p] == '=') ++p;
            while (p < text.size() && isSpaceByte(text[p])) ++p;
            const char quote = p < text.size() ? text[p] : '\0';
            const std::size_t close = quote == '"' || quote == '\'' ? text.find(quote, p + 1) : std::string::npos;
            if (close == std::string::npos) return false;
            if (!in.set_encoding(text.substr(p + 1, close - p - 1).c_str())) return false;
        }
    }
    out.encoding = in.encoding_state();
    if (out.encoding == nimb::enc_utf8) {
        text.clear();
        return !sink.has_fatal();
    }
    const bool utf16 = out.encoding != nimb::enc_single_byte;
    const auto b0 = part.size() >= 2 ? static_cast<unsigned char>(part[0]) : 0u;
    const auto b1 = part.size() >= 2 ? static_cast<unsigned char>(part[1]) : 0u;
    out.mark = utf16 && ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) ? 2 : 0;
    while ((c = in.get_raw()) >= 0) text += static_cast<char>(c);
    return !sink.has_fatal();
}

// The units of the encoding that the UTF-8 bytes of a character beginning
// with `lead` take: one for a single-byte encoding, one or two of UTF-16.
std::size_t unitsOf(unsigned char lead, int encoding) noexcept
{
    return encoding != nimb::enc_single_byte && lead >= 0xF0 ? 2 : 1;
}

// Appends markup (UTF-8) in the part's encoding: in UTF-16 as itself, in
// UCS-2 and a single-byte encoding a character it cannot hold as a
// character reference.
void appendEncoded(std::string& out, std::string_view escaped, int encoding)
{
    const u16string units = utf8ToUtf16(escaped);
    const bool big = encoding == nimb::enc_utf16_be || encoding == nimb::enc_ucs2_be;
    auto unit = [&](char16_t u) {
        if (encoding == nimb::enc_single_byte) {
            out += static_cast<char>(u);
            return;
        }
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += big ? hi : lo;
        out += big ? lo : hi;
    };
    for (std::size_t k = 0; k < units.size(); ++k) {
        const char16_t u = units[k];
        const bool pair = isHighSurrogate(u) && k + 1 < units.size();
        const bool held = encoding == nimb::enc_single_byte ? u < 0x80
                          : encoding == nimb::enc_utf16_be || encoding == nimb::enc_utf16_le ? true
                                                                                                : !pair;
        if (held) {
            unit(u);
            if (pair) unit(units[++k]);
            continue;
        }
        const unsigned long cp = pair ? 0x10000 + ((static_cast<unsigned long>(u) - 0xD800) << 10) +
                                            (static_cast<unsigned long>(units[k + 1]) - 0xDC00)
                                      : u;
        if (pair) ++k;
        static const char digits[] = "0123456789ABCDEF";
        std::string ref = "&#x";
        bool leading = true;
        for (int shift = 20; shift >= 0; shift -= 4) {
            const unsigned d = (cp >> shift) & 0xF;
            if (leading && d == 0 && shift > 0) continue;
            leading = false;
            ref += digits[d];
        }
        ref += ';';
        for (char r : ref) unit(static_cast<char16_t>(r));
    }
}

}  // namespace

bool rewriteFormulaPart(std::string_view part, const std::vector<FormulaElementName>& names,
                        const std::function<bool(u16string&)>& visit, std::string& out)
{
    DecodedPart decoded;
    // A part in UTF-8, or one whose encoding does not read, is scanned as
    // its bytes stand (the scan stops where the markup does not read).
    if (!decodePart(part, decoded) || decoded.encoding == nimb::enc_utf8)
        return rewriteFormulaElements(part, {}, names, visit, out);
    std::vector<ContentEdit> edits;
    const std::string_view text = decoded.text;
    if (!scanFormulaElements(text, {}, names, textVisit(visit), edits) || edits.empty()) return false;
    // The places of the edits in the part: the characters before each
    // counted once, from one edit to the next.
    std::string rewritten;
    std::size_t at = 0, units = 0, copied = 0;
    const std::size_t width = decoded.encoding == nimb::enc_single_byte ? 1 : 2;
    auto placeOf = [&](std::size_t offset) {
        for (; at < offset; ++at) {
            const auto b = static_cast<unsigned char>(text[at]);
            if ((b & 0xC0) != 0x80) units += unitsOf(b, decoded.encoding);
        }
        return decoded.mark + units * width;
    };
    for (const ContentEdit& e : edits) {
        const std::size_t begin = placeOf(e.begin);
        rewritten.append(part.substr(copied, begin - copied));
        appendEncoded(rewritten, escapedEdit(e), decoded.encoding);
        copied = placeOf(e.end);
    }
    rewritten.append(part.substr(copied));
    out = std::move(rewritten);
    return true;
}

}  // namespace celvo
