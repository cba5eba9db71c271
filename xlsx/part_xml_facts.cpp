#include "xlsx/part_xml_facts.h"

#include "nimb/values.h"
#include "xlsx/part.h"
#include "xlsx/zip_package.h"

namespace celvo {

// ---- the bytes of a part ----------------------------------------------------------

PartByteSource::PartByteSource(const BinaryFile& part) : part_(part) { rewind(); }

PartByteSource::~PartByteSource() = default;

void PartByteSource::rewind()
{
    stream_.reset();
    if (const ZipPackedEntry* packed = part_.packed()) {
        if (!piece_) piece_ = std::make_unique<std::uint8_t[]>(kPiece);
        stream_ = std::make_unique<PackedEntryStream>(*packed);
        cur_ = end_ = piece_.get();
    } else {
        // (A part that is not packed holds its bytes: nothing is inflated.)
        const std::vector<std::uint8_t>& bytes = part_.bytes();
        cur_ = bytes.data();
        end_ = cur_ + bytes.size();
    }
}

int PartByteSource::get()
{
    if (cur_ == end_) {
        if (!stream_) return -1;
        const std::size_t n = stream_->read(piece_.get(), kPiece);
        if (n == 0) return -1;
        cur_ = piece_.get();
        end_ = cur_ + n;
    }
    return *cur_++;
}

// ---- the walk ------------------------------------------------------------------------

XmlFactWalk::XmlFactWalk(nimb::c_read& source) : reader_(&source, nullptr, partReaderLimits()) {}

XmlFactWalk::~XmlFactWalk() = default;

bool XmlFactWalk::fail()
{
    failed_ = true;
    tag_ = Tag::None;
    return false;
}

bool XmlFactWalk::root()
{
    parentDepth_ = 0;
    return child();
}

bool XmlFactWalk::child()
{
    if (failed_) return false;
    if (tag_ != Tag::None) pass();
    if (failed_) return false;
    const std::size_t depth = reader_.getter().depth();
    if (depth < parentDepth_) {
        // An empty element entered has no children; the walk is back in
        // the element around it.
        parentDepth_ = depth;
        return false;
    }
    for (;;) {
        nimb::enimb_error error = nimb::e_no_error;
        switch (reader_.scan_element_event(error, reader_.current_name())) {
        case nimb::tok_text:
            continue;
        case nimb::tok_name:
            reader_.get_element_namespace(ns_);
            local_ = reader_.name_record().local;
            tag_ = Tag::Open;
            return true;
        case nimb::tok_element_end:
            // The end of the element entered (its children are passed
            // whole), which must close it; the walk is back in the element
            // around it.
            if (entered_.empty() || reader_.current_name() != entered_.back()) return fail();
            entered_.pop_back();
            parentDepth_ = reader_.getter().depth();
            return false;
        case nimb::tok_end_of_document:
            // Before the document element a document that holds none; in
            // it, one cut short.
            if (!entered_.empty() || depth > 0) fail();
            return false;
        default:
            return fail();
        }
    }
}

void XmlFactWalk::enter()
{
    const std::string name = reader_.current_name();
    finishTag();
    if (failed_) return;
    // The children of an element that has content stand one level below
    // it; an empty one is closed already, so that child() finds none.
    if (tag_ == Tag::Content) entered_.push_back(name);
    parentDepth_ = tag_ == Tag::Content ? reader_.getter().depth() : reader_.getter().depth() + 1;
    tag_ = Tag::None;
}

void XmlFactWalk::finishTag()
{
    if (tag_ != Tag::Open) return;
    const int t = reader_.finish_start_tag();
    if (t == nimb::tok_start_tag_end) tag_ = Tag::Content;
    else if (t == nimb::tok_element_end) tag_ = Tag::Empty;
    else fail();
}

void XmlFactWalk::pass()
{
    // (skip_element reads the rest of the start tag first when it is open,
    // and the content up to the end tag of the current name.)
    if ((tag_ == Tag::Open || tag_ == Tag::Content) && !reader_.skip_element()) {
        fail();
        return;
    }
    tag_ = Tag::None;
}

bool XmlFactWalk::is(std::string_view ns, std::string_view local) const
{
    return tag_ != Tag::None && local_ == local && ns_ == ns;
}

bool XmlFactWalk::inNamespace(std::string_view ns) const { return tag_ != Tag::None && ns_ == ns; }

bool XmlFactWalk::attribute(std::string_view name, std::string& value)
{
    if (tag_ != Tag::Open) return false;
    bool found = false;
    std::string attribute;
    int t;
    while ((t = reader_.next_attribute(attribute)) == nimb::tok_name) {
        const nimb::c_name_record& n = reader_.name_record();
        const bool wanted = !n.has_prefix && n.local == name;
        // (A start tag that names an attribute twice is not well-formed.)
        if (wanted && found) return fail();
        if (!reader_.get_attribute_text(wanted ? value : scratch_, wanted ? nimb::ws_collapse : nimb::ws_preserve))
            return fail();
        found = found || wanted;
    }
    if (t == nimb::tok_start_tag_end) tag_ = Tag::Content;
    else if (t == nimb::tok_element_end) tag_ = Tag::Empty;
    else return fail();
    return found;
}

// ---- facts -------------------------------------------------------------------------

SheetRoot sheetRootOf(nimb::c_read& source)
{
    XmlFactWalk walk(source);
    if (!walk.root()) return SheetRoot::Other;
    if (walk.is(kSpreadsheetNamespace, "worksheet")) return SheetRoot::Worksheet;
    if (walk.is(kSpreadsheetNamespace, "chartsheet")) return SheetRoot::Chartsheet;
    return SheetRoot::Other;
}

bool chartContentProtected(const BinaryFile& part)
{
    PartByteSource source(part);
    XmlFactWalk walk(source);
    if (!walk.root() || !walk.is(kSpreadsheetNamespace, "chartsheet")) return false;
    walk.enter();
    while (walk.child()) {
        if (!walk.inNamespace(kSpreadsheetNamespace)) continue;
        const std::string& name = walk.localName();
        if (name == "sheetPr" || name == "sheetViews") continue;
        if (name != "sheetProtection") return false;
        std::string value;
        if (!walk.attribute("content", value) || !nimb::is_valid_bool(value)) return false;
        bool content = false;
        nimb::from_string_bool(&content, value);
        return content;
    }
    return false;
}

namespace {

// The colours of a colour scheme as theme colour indexes name them: light 1
// and dark 1 first, where the scheme lists dark 1 first.
constexpr std::string_view kSchemeColors[12] = {"lt1", "dk1", "lt2", "dk2", "accent1", "accent2",
                                                "accent3", "accent4", "accent5", "accent6", "hlink", "folHlink"};

// The RGB value of six hex digits; -1 for any other text.
int hexColor(const std::string& text)
{
    if (text.size() != 6) return -1;
    int rgb = 0;
    for (const char c : text) {
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : -1;
        if (digit < 0) return -1;
        rgb = rgb * 16 + digit;
    }
    return rgb;
}

// The colour of a scheme entry (the walk in it): the value of its srgbClr,
// or the last colour of its sysClr; -1 for any other colour.
int schemeEntryColor(XmlFactWalk& walk)
{
    while (walk.child()) {
        if (!walk.inNamespace(kDrawingNamespace)) continue;
        std::string value;
        if (walk.localName() == "srgbClr" && walk.attribute("val", value)) return hexColor(value);
        if (walk.localName() == "sysClr" && walk.attribute("lastClr", value)) return hexColor(value);
        return -1;
    }
    return -1;
}

// Goes into the child of the element the walk is in that the schema puts
// first: true in it; false when another element of the namespace comes
// first, or none (elements of other namespaces are passed).
bool enterFirst(XmlFactWalk& walk, std::string_view name)
{
    while (walk.child()) {
        if (!walk.inNamespace(kDrawingNamespace)) continue;
        if (walk.localName() != name) return false;
        walk.enter();
        return true;
    }
    return false;
}

}  // namespace

bool themeSchemeColors(const BinaryFile& part, std::array<int, 12>& colors)
{
    PartByteSource source(part);
    XmlFactWalk walk(source);
    if (!walk.root() || !walk.is(kDrawingNamespace, "theme")) return false;
    walk.enter();
    if (!enterFirst(walk, "themeElements") || !enterFirst(walk, "clrScheme")) return false;
    std::array<int, 12> found;
    found.fill(-1);
    while (walk.child()) {
        if (!walk.inNamespace(kDrawingNamespace)) continue;
        std::size_t i = 0;
        while (i < found.size() && walk.localName() != kSchemeColors[i]) ++i;
        // (Of an entry given twice the first counts.)
        if (i == found.size() || found[i] >= 0) continue;
        walk.enter();
        found[i] = schemeEntryColor(walk);
        if (found[i] < 0) return false;
        // The rest of the entry.
        while (walk.child()) {
        }
    }
    if (walk.failed()) return false;
    for (const int rgb : found)
        if (rgb < 0) return false;
    colors = found;
    return true;
}

}  // namespace celvo
