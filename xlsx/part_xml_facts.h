// Facts taken from the XML of a part (a chart sheet's protection, the
// theme's colours, the kind of a sheet part) by the XML reader, element by
// element from the part's start and only as far as the fact lies: a part
// kept as it was stored is inflated a piece at a time and stays as stored,
// so that it is saved byte for byte as it was read. Nothing of the part is
// held but the start tag being read; the reader of a fact keeps no more than
// the fact.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "nimb/binding.h"
#include "nimb/input.h"
#include "nimb/reader.h"

namespace celvo {

class BinaryFile;
class PackedEntryStream;

// The main namespaces of the parts facts are read from.
inline constexpr std::string_view kSpreadsheetNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr std::string_view kDrawingNamespace = "http://schemas.openxmlformats.org/drawingml/2006/main";

// The bytes of a part kept as its bytes, from its start: read from memory,
// or inflated a piece at a time while the part is still packed.
class PartByteSource final : public nimb::c_read {
public:
    explicit PartByteSource(const BinaryFile& part);
    ~PartByteSource() override;
    PartByteSource(const PartByteSource&) = delete;
    PartByteSource& operator=(const PartByteSource&) = delete;

    int get() override;
    void rewind() override;

private:
    static constexpr std::size_t kPiece = 4096;
    const BinaryFile& part_;
    std::unique_ptr<PackedEntryStream> stream_;
    std::unique_ptr<std::uint8_t[]> piece_;
    const std::uint8_t* cur_ = nullptr;
    const std::uint8_t* end_ = nullptr;
};

// A walk over the elements of an XML document, for the readers of facts: the
// document element, then the children of each element the walk enters, each
// passed whole unless entered. The children are read by the rules of element
// content that every reader follows (nimb/binding.h): comments, processing
// instructions and text between elements are passed; a block of markup
// compatibility is the elements of its chosen branch, in its place (the
// namespaces the readers of facts know are those of the facts); character
// and entity references are expanded; a document type declaration is
// refused, as in every part. Anything the reader refuses ends the walk
// (failed()).
class XmlFactWalk {
public:
    explicit XmlFactWalk(nimb::c_read& source);
    ~XmlFactWalk();
    XmlFactWalk(const XmlFactWalk&) = delete;
    XmlFactWalk& operator=(const XmlFactWalk&) = delete;

    // Finds the document element: false when the document holds none before
    // it fails or ends.
    bool root();
    // The next child of the element entered last (the document element
    // after root()), the one found before passed whole unless entered;
    // false at the end of the element (the walk is then back in the element
    // around it: the next call gives the next child of that one) or where
    // the walk fails.
    bool child();
    // Goes into the element found last: child() then gives its children.
    void enter();

    // The element found last: its namespace's URI (empty for none) and its
    // name without prefix.
    bool is(std::string_view ns, std::string_view local) const;
    bool inNamespace(std::string_view ns) const;
    const std::string& localName() const noexcept { return local_; }

    // The value of the element's attribute of that name (without prefix),
    // its references expanded and its white space collapsed; false when the
    // start tag has none, or fails. Ask before entering or passing it; the
    // start tag is read once, so each call asks for one attribute of it.
    bool attribute(std::string_view name, std::string& value);
    // The same for several attributes of the start tag at once: their
    // values in `values` (one a name, in the order of the names), and the
    // names found as bits (bit i for the name at i; at most 8 names).
    unsigned attributes(std::initializer_list<std::string_view> names, std::string* values);

    bool failed() const noexcept { return failed_; }

private:
    // The element found last, as the walk has read it.
    enum class Tag { None, Open, Content, Empty };
    // Reads to the end of the start tag (its attributes passed).
    void finishTag();
    // Passes the element found last, whole.
    void pass();
    bool fail();

    nimb::c_xml_reader reader_;
    // The blocks of markup compatibility whose chosen branch the walk is
    // in, each with the number of elements entered where it stands.
    struct Block {
        std::size_t level;
        std::unique_ptr<nimb::c_branch_walk> walk;
    };
    std::vector<Block> blocks_;
    std::string ns_;
    std::string local_;
    std::string scratch_;
    Tag tag_ = Tag::None;
    // The depth of the element whose children child() gives, and the names
    // of the elements entered that are open, outermost first.
    std::size_t parentDepth_ = 0;
    std::vector<std::string> entered_;
    bool failed_ = false;
};

// The kinds of sheet part the engine keeps as they were stored.
enum class SheetPartKind { Chartsheet, Dialogsheet, Macrosheet };

// Whether a sheet part kept as it was stored protects the sheet: its
// sheetProtection element with the attribute that says so, read as a
// boolean of the schema ("1", "true", white space around them collapsed):
// a chart sheet's `content`, a dialog or macro sheet's `sheet`. The element
// is read wherever it stands among the children of the part's root, as
// every element of a part is (elements of other namespaces are passed), and
// of two the later decides, as the later of a child given twice does in the
// parts the bindings read. A part that does not read as its kind, or whose
// value is no boolean, does not protect the sheet.
bool sheetPartProtected(const BinaryFile& part, SheetPartKind kind);

// The name formulas give a table part's table (its displayName, or its
// name when it has none), read from the start tag of its document element;
// false when the part does not read as a table up to there.
bool tableDisplayName(const BinaryFile& part, std::string& name);

// The twelve colours of a theme part's colour scheme (in its theme
// elements, each found wherever it stands among its parent's children) as
// 0xRRGGBB, in the order of theme colour indexes; the part is read only as
// far as the scheme's end. Each entry is read on its own (of one given
// twice the later, as the bindings read a child given twice), from the
// colour it gives in any form of the format: srgbClr,
// scrgbClr (shares of linear light, shown through the sRGB transfer
// function), hslClr, prstClr (the preset names), sysClr (its last colour;
// without one, only the system colours "window" and "windowText" stand for
// a known colour, white and black), or schemeClr naming another entry of
// the scheme (bg1, tx1, bg2 and tx2 naming lt1, dk1, lt2 and dk2), with the
// changes of luminance that follow it (lumMod, lumOff) applied in order.
// An entry that gives a colour the engine cannot tell (another system
// colour, a placeholder, a name of no colour, another change of the
// colour, a loop of references) is kThemeColorUnknown; one the scheme
// leaves out, kThemeColorMissing. False, `colors` left as it was, when the
// part does not read as a theme with a colour scheme up to its end.
inline constexpr int kThemeColorUnknown = -1;
inline constexpr int kThemeColorMissing = -2;
bool themeSchemeColors(const BinaryFile& part, std::array<int, 12>& colors);

// Whether the document element of a part kept as its bytes is the element
// of that namespace and name. The part is read up to that element's name.
bool partRootIs(const BinaryFile& part, std::string_view ns, std::string_view local);

// What the document element of a sheet part says the sheet is: a
// worksheet, a chart sheet (each of the main namespace) or something else,
// a part that holds no document element among them. The part is read up to
// that element's name.
enum class SheetRoot { Worksheet, Chartsheet, Other };
SheetRoot sheetRootOf(nimb::c_read& source);

}  // namespace celvo
