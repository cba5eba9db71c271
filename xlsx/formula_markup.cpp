#include "xlsx/formula_markup.h"

#include <cstddef>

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
        else out += c;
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

}  // namespace

bool rewriteFormulaElements(std::string_view m, const MarkupDeclarations& outer,
                            const std::vector<FormulaElementName>& names,
                            const std::function<bool(u16string&)>& visit, std::string& out)
{
    Namespaces ns(outer);
    // The declaration marks of the open elements.
    std::vector<std::size_t> open;
    std::string rewritten, expanded, uri;
    std::size_t copied = 0;
    bool changed = false;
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
        std::size_t p = i + 1;
        const std::size_t nameStart = p;
        while (p < m.size() && isNameByte(m[p])) ++p;
        if (p == nameStart) return false;
        const std::string_view qname = m.substr(nameStart, p - nameStart);
        const std::size_t scope = ns.mark();
        bool empty = false;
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
        if (empty) {
            ns.pop(scope);
            continue;
        }
        open.push_back(scope);
        bool wanted = false;
        if (ns.resolve(prefix, uri)) {
            for (const FormulaElementName& n : names)
                if (n.local == local && n.ns == uri) wanted = true;
        }
        if (!wanted) continue;
        // Only an element of text alone: its content runs to its end tag.
        const std::size_t textEnd = m.find('<', i);
        if (textEnd == std::string_view::npos) return false;
        if (m.substr(textEnd, 2) != "</") continue;
        if (!expandReferences(m.substr(i, textEnd - i), expanded)) continue;
        u16string formula = utf8ToUtf16(expanded);
        if (!visit(formula)) continue;
        rewritten.append(m.substr(copied, i - copied));
        appendEscaped(rewritten, utf16ToUtf8(formula));
        copied = textEnd;
        changed = true;
        i = textEnd;
    }
    if (!open.empty()) return false;
    if (!changed) return false;
    rewritten.append(m.substr(copied));
    out = std::move(rewritten);
    return true;
}

}  // namespace celvo
