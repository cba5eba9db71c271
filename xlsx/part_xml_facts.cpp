#include "xlsx/part_xml_facts.h"

#include <algorithm>
#include <iterator>

#include "nimb/values.h"
#include "xlsx/colours.h"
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

namespace {

// The namespaces the readers of facts read: a Choice of a block that
// requires only these is the branch they take.
const nimb::c_ns_entry* factNamespaces()
{
    static const std::string main(kSpreadsheetNamespace), drawing(kDrawingNamespace);
    static const nimb::c_ns_entry table[] = {
        {nimb::ns_first_binding, "", main.c_str()},
        {nimb::ns_first_binding + 1, "a", drawing.c_str()},
        {nimb::ns_first_binding + 2, "r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
        {0, nullptr, nullptr}};
    return table;
}

}  // namespace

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
        // In a block at this level: the next element of its chosen branch.
        if (!blocks_.empty() && blocks_.back().level == entered_.size()) {
            if (blocks_.back().walk->next(error)) {
                reader_.get_element_namespace(ns_);
                local_ = reader_.name_record().local;
                tag_ = Tag::Open;
                return true;
            }
            blocks_.pop_back();
            if (error) return fail();
            continue;
        }
        switch (reader_.scan_element_event(error, reader_.current_name())) {
        case nimb::tok_text:
            continue;
        case nimb::tok_name:
            if (!entered_.empty() && nimb::is_alternate_content(reader_)) {
                blocks_.push_back(Block{entered_.size(), std::make_unique<nimb::c_branch_walk>(reader_, factNamespaces())});
                continue;
            }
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
    return attributes({name}, &value) != 0;
}

unsigned XmlFactWalk::attributes(std::initializer_list<std::string_view> names, std::string* values)
{
    if (tag_ != Tag::Open) return 0;
    unsigned found = 0;
    std::string attribute;
    int t;
    while ((t = reader_.next_attribute(attribute)) == nimb::tok_name) {
        const nimb::c_name_record& n = reader_.name_record();
        std::size_t i = 0;
        for (const std::string_view name : names) {
            if (!n.has_prefix && n.local == name) break;
            ++i;
        }
        const bool wanted = i < names.size() && i < 8;
        // (A start tag that names an attribute twice is not well-formed.)
        if (wanted && (found >> i & 1u)) {
            fail();
            return 0;
        }
        if (!reader_.get_attribute_text(wanted ? values[i] : scratch_, wanted ? nimb::ws_collapse : nimb::ws_preserve)) {
            fail();
            return 0;
        }
        if (wanted) found |= 1u << i;
    }
    if (t == nimb::tok_start_tag_end) tag_ = Tag::Content;
    else if (t == nimb::tok_element_end) tag_ = Tag::Empty;
    else {
        fail();
        return 0;
    }
    return found;
}

// ---- facts -------------------------------------------------------------------------

bool partRootIs(const BinaryFile& part, std::string_view ns, std::string_view local)
{
    PartByteSource source(part);
    XmlFactWalk walk(source);
    return walk.root() && walk.is(ns, local);
}

SheetRoot sheetRootOf(nimb::c_read& source)
{
    XmlFactWalk walk(source);
    if (!walk.root()) return SheetRoot::Other;
    if (walk.is(kSpreadsheetNamespace, "worksheet")) return SheetRoot::Worksheet;
    if (walk.is(kSpreadsheetNamespace, "chartsheet")) return SheetRoot::Chartsheet;
    return SheetRoot::Other;
}

bool tableDisplayName(const BinaryFile& part, std::string& name)
{
    PartByteSource source(part);
    XmlFactWalk walk(source);
    if (!walk.root() || !walk.is(kSpreadsheetNamespace, "table")) return false;
    std::string values[2];
    const unsigned found = walk.attributes({"displayName", "name"}, values);
    if (found & 1u) name = std::move(values[0]);
    else if (found & 2u) name = std::move(values[1]);
    else return false;
    return !name.empty();
}

bool sheetPartProtected(const BinaryFile& part, SheetPartKind kind)
{
    // The document element of each kind.
    static constexpr std::string_view kMacroNamespace = "http://schemas.microsoft.com/office/excel/2006/main";
    std::string_view ns = kSpreadsheetNamespace, root = "chartsheet", attribute = "sheet";
    switch (kind) {
    case SheetPartKind::Chartsheet: attribute = "content"; break;
    case SheetPartKind::Dialogsheet: root = "dialogsheet"; break;
    case SheetPartKind::Macrosheet: ns = kMacroNamespace, root = "macrosheet"; break;
    }
    PartByteSource source(part);
    XmlFactWalk walk(source);
    if (!walk.root() || !walk.is(ns, root)) return false;
    walk.enter();
    bool isProtected = false;
    while (walk.child()) {
        if (!walk.inNamespace(kSpreadsheetNamespace) || walk.localName() != "sheetProtection") continue;
        std::string value;
        isProtected = false;
        if (walk.attribute(attribute, value) && nimb::is_valid_bool(value)) nimb::from_string_bool(&isProtected, value);
    }
    return isProtected;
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

// A share that the format writes as a percentage: in thousandths of a
// percent ("75000"), or, as later editions write it too, as a percentage
// ("75%", "12.5%"); false for any other text.
bool shareOf(const std::string& text, double& share)
{
    std::size_t i = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
    double value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) value = value * 10 + (text[i] - '0');
    if (digits == 0 || digits > 12) return false;
    if (i == text.size()) {
        share = (negative ? -value : value) / 100000;
        return true;
    }
    if (text[i] == '.') {
        double scale = 1;
        std::size_t decimals = 0;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++decimals) {
            scale /= 10;
            value += (text[i] - '0') * scale;
        }
        if (decimals == 0 || decimals > 12) return false;
    }
    if (i + 1 != text.size() || text[i] != '%') return false;
    share = (negative ? -value : value) / 100;
    return true;
}

// An angle of the format (60,000ths of a degree, from 0 to a whole turn
// excluded) as a share of a whole turn; false for any other text.
bool turnOf(const std::string& text, double& turn)
{
    if (text.empty() || text.size() > 8) return false;
    long angle = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
        angle = angle * 10 + (c - '0');
    }
    if (angle >= 21600000) return false;
    turn = angle / 21600000.0;
    return true;
}

// The entry of the scheme that a schemeClr value names: the background and
// text colours are the light and dark ones, as a book's colour map has them.
// -1 for any other value (the placeholder phClr among them).
int schemeIndexOf(const std::string& value)
{
    static constexpr std::string_view kAliases[4] = {"bg1", "tx1", "bg2", "tx2"};
    for (std::size_t i = 0; i < 4; ++i)
        if (value == kAliases[i]) return static_cast<int>(i);
    for (std::size_t i = 0; i < std::size(kSchemeColors); ++i)
        if (value == kSchemeColors[i]) return static_cast<int>(i);
    return -1;
}

// A scheme entry as read: the colour it gives (a colour of its own, or a
// reference to another entry), and the changes of luminance that follow
// it, at most kMaxChanges (an entry with more is one the engine cannot
// tell).
struct SchemeEntry {
    static constexpr std::size_t kMaxChanges = 8;
    enum Kind : unsigned char { Missing, Own, Reference, Unknown } kind = Missing;
    int rgb = 0;
    std::size_t reference = 0;
    // Each change: a share the luminance is multiplied by (lumMod) or that
    // is added to it (lumOff).
    struct Change {
        bool added;
        double share;
    };
    std::array<Change, kMaxChanges> changes{};
    std::size_t changeCount = 0;
};

// The colour an element of a colour's forms gives (the walk on it, its
// attributes not yet read); -1 where it gives none the engine can tell,
// and for a schemeClr, whose entry goes to `reference`.
int ownColor(XmlFactWalk& walk, int& reference)
{
    const std::string name = walk.localName();
    std::string v[3];
    if (name == "srgbClr") return walk.attributes({"val"}, v) == 1u ? hexColor(v[0]) : -1;
    if (name == "scrgbClr") {
        double r = 0, g = 0, b = 0;
        if (walk.attributes({"r", "g", "b"}, v) != 7u || !shareOf(v[0], r) || !shareOf(v[1], g) || !shareOf(v[2], b))
            return -1;
        return (srgbStepOfLinear(r) << 16) | (srgbStepOfLinear(g) << 8) | srgbStepOfLinear(b);
    }
    if (name == "hslClr") {
        HslColor c;
        if (walk.attributes({"hue", "sat", "lum"}, v) != 7u || !turnOf(v[0], c.h) || !shareOf(v[1], c.s) ||
            !shareOf(v[2], c.l))
            return -1;
        return rgbOf(c);
    }
    if (name == "sysClr") {
        // The colour the system gave when the file was written; without
        // it, the system colours that every scheme of the system gives
        // alike.
        const unsigned found = walk.attributes({"val", "lastClr"}, v);
        if (found & 2u) return hexColor(v[1]);
        if (!(found & 1u)) return -1;
        return v[0] == "window" ? 0xFFFFFF : v[0] == "windowText" ? 0x000000 : -1;
    }
    if (name == "prstClr") return walk.attributes({"val"}, v) == 1u ? presetColor(v[0]) : -1;
    if (name == "schemeClr" && walk.attributes({"val"}, v) == 1u) reference = schemeIndexOf(v[0]);
    return -1;
}

// The colour of a scheme entry (the walk in it, and after it once read):
// its first element of the main namespace, with the changes inside that
// element; the rest of the entry is passed.
SchemeEntry schemeEntry(XmlFactWalk& walk)
{
    SchemeEntry e;
    e.kind = SchemeEntry::Unknown;
    while (walk.child()) {
        if (!walk.inNamespace(kDrawingNamespace)) continue;
        int reference = -1;
        e.rgb = ownColor(walk, reference);
        if (e.rgb >= 0) e.kind = SchemeEntry::Own;
        if (reference >= 0) {
            e.kind = SchemeEntry::Reference;
            e.reference = static_cast<std::size_t>(reference);
        }
        walk.enter();
        while (walk.child()) {
            if (!walk.inNamespace(kDrawingNamespace)) continue;
            const bool added = walk.localName() == "lumOff";
            std::string value;
            double share = 0;
            if ((added || walk.localName() == "lumMod") && walk.attribute("val", value) && shareOf(value, share) &&
                e.changeCount < SchemeEntry::kMaxChanges)
                e.changes[e.changeCount++] = {added, share};
            else
                e.kind = SchemeEntry::Unknown;
        }
        // The rest of the entry.
        while (walk.child()) {
        }
        return e;
    }
    return e;
}

// A colour with the changes of an entry applied, in their order: each
// multiplies the luminance or adds to it, which stays from 0 to 1.
int withChanges(int rgb, const SchemeEntry& e)
{
    if (e.changeCount == 0) return rgb;
    HslColor c = hslOf(rgb);
    for (std::size_t i = 0; i < e.changeCount; ++i) {
        const SchemeEntry::Change& change = e.changes[i];
        c.l = change.added ? c.l + change.share : c.l * change.share;
        c.l = std::max(0.0, std::min(1.0, c.l));
    }
    return rgbOf(c);
}

// The colour of entry i: its own, or the colour of the entry its reference
// names (as that entry gives it, its own changes applied), with the
// changes of entry i applied. A reference that leads to an entry left out
// or to none the engine can tell, or that comes back round, leaves it
// unknown.
int resolvedEntry(const std::array<SchemeEntry, 12>& entries, std::size_t i)
{
    if (entries[i].kind == SchemeEntry::Missing) return kThemeColorMissing;
    std::array<std::size_t, 12> chain{};
    for (std::size_t steps = 0, at = i; steps < chain.size(); ++steps) {
        const SchemeEntry& e = entries[at];
        if (e.kind == SchemeEntry::Missing || e.kind == SchemeEntry::Unknown) return kThemeColorUnknown;
        chain[steps] = at;
        if (e.kind == SchemeEntry::Reference) {
            at = e.reference;
            continue;
        }
        int rgb = e.rgb;
        for (std::size_t k = steps + 1; k-- > 0;) rgb = withChanges(rgb, entries[chain[k]]);
        return rgb;
    }
    // (Twelve references in a row name an entry twice.)
    return kThemeColorUnknown;
}

// Goes into the first child of this name of the element the walk is in,
// wherever it stands among the children: true in it; false when there is
// none.
bool enterChild(XmlFactWalk& walk, std::string_view name)
{
    while (walk.child()) {
        if (!walk.inNamespace(kDrawingNamespace) || walk.localName() != name) continue;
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
    if (!enterChild(walk, "themeElements") || !enterChild(walk, "clrScheme")) return false;
    std::array<SchemeEntry, 12> entries{};
    while (walk.child()) {
        if (!walk.inNamespace(kDrawingNamespace)) continue;
        std::size_t i = 0;
        while (i < entries.size() && walk.localName() != kSchemeColors[i]) ++i;
        if (i == entries.size()) continue;
        walk.enter();
        entries[i] = schemeEntry(walk);
    }
    if (walk.failed()) return false;
    for (std::size_t i = 0; i < entries.size(); ++i) colors[i] = resolvedEntry(entries, i);
    return true;
}

}  // namespace celvo
