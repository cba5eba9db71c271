// Formulas held in XML markup that the engine keeps as it was read: the
// parts it carries as their bytes (charts, tables), the extension elements
// of a worksheet, and the blocks of markup compatibility of every part,
// every branch of them. A delete of a sheet rewrites the formulas there
// that name it (and the defined names of its scope), and nothing else of
// the markup: every byte outside an element that changed stays as it was.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace celvo {

// An element that holds one formula as its text, by its namespace's URI
// and its name without prefix.
struct FormulaElementName {
    std::string_view ns;
    std::string_view local;
};

// The namespace declarations in force where a piece of markup stands
// (prefix, URI; an empty prefix for the default namespace), outermost first.
using MarkupDeclarations = std::vector<std::pair<std::string, std::string>>;

// Walks the markup (UTF-8) and gives `visit` the text of each element of
// one of those names whose content is only text, as an XML reader gives it
// (as UTF-16): its character data with references expanded and line ends
// normalised, and its CDATA sections, in their order, whatever comments and
// processing instructions stand between them. When `visit` changes the
// text and answers true, the element's whole content is written anew in
// `out` as character data (with "&", "<", ">" and a carriage return
// escaped). The markup is read as XML: comments, processing instructions,
// CDATA sections and the prefixes of each element's namespace declarations
// are followed, never a search for the text. False, `out` untouched, when
// no text changed or the markup does not read to its end.
bool rewriteFormulaElements(std::string_view markup, const MarkupDeclarations& outer,
                            const std::vector<FormulaElementName>& names,
                            const std::function<bool(u16string&)>& visit, std::string& out);

// An element of one of the names asked for, as a visit of the markup sees
// it and may change it: its text (as rewriteFormulaElements gives it; that
// of an empty element is empty and stays so), the attributes of its start
// tag, or whether it stays at all.
struct FormulaElement {
    // Its name without prefix (one of the names asked for).
    std::string_view name;
    u16string text;
    // Whether the element is written as an empty-element tag.
    bool empty = false;

    // The value of an attribute by its name as written (references
    // expanded), or null.
    const std::string* attribute(std::string_view name) const;
    // Gives an attribute the element has a new value.
    void setAttribute(std::string_view name, std::string value);
    // The element goes, with its content.
    void remove() noexcept { removed = true; }

    // What the walk found of the start tag, and what the visit asked.
    struct Attribute {
        std::string_view name;
        std::string value;
        std::size_t begin = 0, end = 0;  // of the value in the markup, between its quotes
        bool changed = false;
    };
    std::vector<Attribute> attributes;
    bool removed = false;
};

// The same as rewriteFormulaElements, with a visit that may also change an
// element's attributes or take it away.
bool rewriteFormulaElements(std::string_view markup, const MarkupDeclarations& outer,
                            const std::vector<FormulaElementName>& names,
                            const std::function<bool(FormulaElement&)>& visit, std::string& out);

// The same over the bytes of a whole part, read in the encoding it is in as
// the engine's XML reader reads it (UTF-8, UTF-16 of either byte order,
// UCS-2, and ISO-8859-1 or US-ASCII where its declaration names them): the
// new content is written in that encoding, a character it cannot hold as a
// character reference, and every other byte stays as it was.
bool rewriteFormulaPart(std::string_view part, const std::vector<FormulaElementName>& names,
                        const std::function<bool(u16string&)>& visit, std::string& out);

}  // namespace celvo
