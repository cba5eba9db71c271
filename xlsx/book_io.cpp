// Reading a .xlsx package into a part map, and writing the part map back as
// a package.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>

#include "xlsx/zip_package.h"
#include "xlsx/book.h"
#include "nimb/writer.h"
#include "xlsx/package_parts.h"
#include "xlsx/package_types.h"
#include "xlsx/part_content_types.h"
#include "xlsx/part_drawing.h"
#include "xlsx/part_relationships.h"
#include "xlsx/part_shared_strings.h"
#include "xlsx/part_styles.h"
#include "xlsx/part_xml_facts.h"
#include "platform/bulk.h"
#include "shared/cellref.h"
#include "shared/unread_formats.h"
#include "xlsx/sheet.h"

namespace celvo {

using namespace packagetype;

namespace {

const u16string kContentTypesPart = u"/[Content_Types].xml";

// The namespace of the document element of an XML part: the URI its
// prefix (or the default namespace) is bound to on its own start tag; empty
// when that tag does not bind it.
std::string documentNamespace(const std::vector<std::uint8_t>& bytes)
{
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    constexpr auto npos = std::string_view::npos;
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    // Past the declaration, processing instructions and comments.
    std::size_t i = text.find('<');
    while (i != npos && i + 1 < text.size() && (text[i + 1] == '?' || text[i + 1] == '!')) {
        const std::size_t close = text.find(text[i + 1] == '?' ? "?>" : text.compare(i, 4, "<!--") == 0 ? "-->" : ">", i);
        if (close == npos) return std::string();
        i = text.find('<', close);
    }
    if (i == npos) return std::string();
    std::size_t end = ++i;
    while (end < text.size() && !space(text[end]) && text[end] != '>' && text[end] != '/') ++end;
    const std::string_view name = text.substr(i, end - i);
    const std::size_t colon = name.find(':');
    const std::string wanted = colon == npos ? "xmlns" : "xmlns:" + std::string(name.substr(0, colon));
    // The attributes of the start tag.
    for (i = end;;) {
        while (i < text.size() && space(text[i])) ++i;
        if (i >= text.size() || text[i] == '>' || text[i] == '/') return std::string();
        const std::size_t attrStart = i;
        while (i < text.size() && text[i] != '=' && !space(text[i]) && text[i] != '>') ++i;
        const std::string_view attr = text.substr(attrStart, i - attrStart);
        const std::size_t open = text.find_first_of("\"'", i);
        if (open == npos) return std::string();
        const std::size_t close = text.find(text[open], open + 1);
        if (close == npos) return std::string();
        if (attr == wanted) return std::string(text.substr(open + 1, close - open - 1));
        i = close + 1;
    }
}

// What the bindings say of an XML part that could not be read, with the
// part's name. A part of an edition we do not read says so.
[[noreturn]] void failPart(const std::exception& e, u16view name, const std::vector<std::uint8_t>& bytes)
{
    std::string text = e.what();
    // A workbook of the strict edition is not the transitional one the
    // bindings read.
    static const std::string strict = "http://purl.oclc.org/ooxml/spreadsheetml/main";
    const std::size_t head = std::min<std::size_t>(bytes.size(), 4096);
    if (std::string(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head)).find(strict) !=
        std::string::npos)
        text = "strict Open XML is not supported";
    // The drafts before the standard named SpreadsheetML otherwise
    // (".../spreadsheetml/2006/5/main" and the like).
    static const std::string family = "http://schemas.openxmlformats.org/spreadsheetml/";
    static const std::string standard = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string ns = documentNamespace(bytes);
    // The first beta of Excel 2007 wrote a namespace of its own
    // (".../office/excel/2006/2").
    static const std::string beta = "http://schemas.microsoft.com/office/excel/2006/";
    const bool betaDraft = ns.size() > beta.size() && ns.compare(0, beta.size(), beta) == 0 &&
                           ns.find_first_not_of("0123456789", beta.size()) == std::string::npos;
    if ((ns.compare(0, family.size(), family) == 0 && ns != standard) || betaDraft)
        throw xlerror("part " + utf16ToUtf8(name) + " uses the pre-standard SpreadsheetML namespace, which is not supported");
    throw xlerror(text + " in part " + utf16ToUtf8(name));
}

// The bytes of an entry for the XML reader as they are inflated, a piece at
// a time into one buffer (kept from part to part), so that a part of any size
// touches no more memory than it holds. When the reader has read a piece, or
// a scanner of plain markup asks for bytes while fewer than kKeep of it are
// left, the next piece is inflated behind the unread bytes, which move to the
// front of it so that the bytes stay one run. A piece is no larger than the
// entry declares: a small part is inflated in one piece into room of its own
// size. A failure of the archive ends the bytes; it is kept for the caller,
// who tells it before anything the reader says of the document.
class EntrySource final : public nimb::c_read {
public:
    static constexpr std::size_t kPiece = 256 * 1024;
    static constexpr std::size_t kKeep = kPiece / 4;
    // (A block of its own from the system when large, not of the host's
    // heap.)
    using Buffer = BulkBytes;

    EntrySource(ZipReader& reader, std::uint32_t entry, const ZipLimits& limits, std::uint64_t& total,
                Buffer& buffer)
        : reader_(reader), entry_(entry), limits_(limits), total_(total), totalBefore_(total), buffer_(buffer)
    {
        open();
        // The unread bytes that move before a piece are fewer than kKeep and
        // than a piece. The room's bytes are written before they are read.
        piece_ = static_cast<std::size_t>(std::clamp<std::uint64_t>(stream_->declaredSize(), 1, kPiece));
        keep_ = std::min(kKeep, piece_);
        if (buffer_.size() < keep_ + piece_) {
            buffer_.clear();
            buffer_.extend(keep_ + piece_);
        }
    }

    int get() override
    {
        if (cur_ == end_ && !advance()) return -1;
        return *cur_++;
    }
    void rewind() override { open(); }
    bool peek_span(const unsigned char*& cur, const unsigned char*& end) override
    {
        if (static_cast<std::size_t>(end_ - cur_) < kKeep) advance();
        cur = cur_;
        end = end_;
        return true;
    }
    void skip(std::size_t n) override { cur_ += std::min(n, static_cast<std::size_t>(end_ - cur_)); }

    // Reads what the XML reader left to the end of the entry, which is then
    // checked; false when the archive failed (throwFailure tells how).
    bool finish()
    {
        do cur_ = end_;
        while (advance());
        return !failed_;
    }
    // Throws what failed in the archive, naming the part.
    [[noreturn]] void throwFailure(u16view name) const
    {
        if (outOfMemory_) throw std::bad_alloc();
        failInPart(failure_, name);
    }
    // The first bytes of the entry, at most `count`, inflated again from its
    // start (the entry as read so far is closed first: one entry of the
    // archive is open at a time); none when the archive fails on them.
    std::vector<std::uint8_t> firstBytes(std::size_t count)
    {
        stream_.reset();
        std::uint64_t again = totalBefore_;
        std::vector<std::uint8_t> head(count);
        try {
            ZipEntryStream first(reader_, entry_, limits_, again);
            head.resize(first.read(head.data(), head.size()));
        } catch (const std::bad_alloc&) {
            throw;
        } catch (const std::exception&) {
            head.clear();
        }
        return head;
    }

private:
    // (Again from the start, as if the entry had not been read.)
    void open()
    {
        stream_.reset();
        total_ = totalBefore_;
        stream_ = std::make_unique<ZipEntryStream>(reader_, entry_, limits_, total_);
        cur_ = end_ = nullptr;
        ended_ = failed_ = false;
    }

    // The next piece behind the unread bytes (fewer than kKeep), which move
    // to the front of it; false at the end of the entry or after a failure
    // of the archive, which is kept, the unread bytes left as they are.
    bool advance()
    {
        if (ended_) return false;
        std::uint8_t* start = buffer_.data() + keep_;
        std::size_t size = 0;
        try {
            // Inflated behind the unread bytes first, which may lie where it goes.
            const std::size_t left = static_cast<std::size_t>(end_ - cur_);
            if (left > 0) std::memmove(start - left, cur_, left);
            cur_ = start - left;
            end_ = start;
            size = stream_->read(start, piece_);
        } catch (const std::bad_alloc&) {
            outOfMemory_ = failed_ = true;
        } catch (const std::exception& e) {
            failure_ = e.what();
            if (failure_.empty()) failure_ = "damaged data";
            failed_ = true;
        }
        if (size == 0) {
            ended_ = true;
            return false;
        }
        end_ = start + size;
        return true;
    }

    ZipReader& reader_;
    const std::uint32_t entry_;
    const ZipLimits& limits_;
    std::uint64_t& total_;
    const std::uint64_t totalBefore_;
    Buffer& buffer_;
    std::size_t piece_ = kPiece;
    std::size_t keep_ = kKeep;
    std::unique_ptr<ZipEntryStream> stream_;
    bool ended_ = false;
    const std::uint8_t* cur_ = nullptr;
    const std::uint8_t* end_ = nullptr;
    // What failed in the archive.
    bool failed_ = false;
    std::string failure_;
    bool outOfMemory_ = false;
};

// The first bytes of a part read as it is inflated that tell its edition,
// for the message of a part whose archive is sound but whose XML is not
// (the part is never held whole for the message).
constexpr std::size_t kPartHeadForMessage = 64 * 1024;

// A failure of a part's content, named with the part: what its reader
// says, or that the part is of an edition the engine does not read, which
// its first bytes show (failPart). By what the archive gave of the part:
// its bytes, read whole;
[[noreturn]] void failContent(const std::vector<std::uint8_t>& bytes, const std::exception& e, u16view name)
{
    failPart(e, name, bytes);
}
// its entry as it was stored, whose content was not read;
[[noreturn]] void failContent(const ZipPackedEntry&, const std::exception& e, u16view name)
{
    failPart(e, name, {});
}
// or a source that inflated it as it was read. The archive's failure comes
// first, as it would for a part inflated whole before it is read (what the
// reader says may be no more than its effect); the edition shows in the
// part's first bytes, inflated again.
[[noreturn]] void failContent(const std::unique_ptr<EntrySource>& source, const std::exception& e, u16view name)
{
    if (!source->finish()) source->throwFailure(name);
    failPart(e, name, source->firstBytes(kPartHeadForMessage));
}

// Reads one part of the package; whatever fails while it is read is given
// the part's name here, for every kind of part. The archive first gives
// the part (`take`: its bytes inflated whole, its entry as it is stored, or
// a source that inflates it as it is read), then the part's object is made
// of what it gave (`make`). A failure of the archive says what the archive
// says (failInPart), one of the content what failContent says; running out
// of memory stays what it is.
template <class Take, class Make>
auto readPart(u16view name, Take&& take, Make&& make)
{
    // (What the archive gave outlives a failure of the content, for its
    // message.)
    std::optional<std::decay_t<decltype(take())>> given;
    try {
        given.emplace(take());
        return make(*given);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {
        if (!given) failInPart(e.what(), name);
        failContent(*given, e, name);
    }
}

// Whether a content type says no more of a part than that it is XML (or
// nothing at all, where no declaration gives one): it names no kind that
// could disagree with what the part's name or its document element says.
bool namesNoKind(u16view contentType) { return contentType.empty() || contentType == kXml || contentType == u"text/xml"; }

// The parts of the book that the workbook's relationships name by their
// kind, and the document element each has.
struct RootedKind {
    const char16_t* relationship;
    const char16_t* contentType;
    const char* root;
};
constexpr RootedKind kRootedKinds[] = {
    {u"sharedStrings", kSharedStrings, "sst"},
    {u"styles", kStyles, "styleSheet"},
};

// Reads the book's shared strings and styles where their content type says
// only that they are XML: the part that a relationship of the workbook
// names as one of them, whose document element is that of its kind, is
// read as that kind (its declaration stays as it was read). The part's own
// root decides what the content type leaves open; a part whose root is
// another is left as it was stored, and its relationship refused as one
// that names no part of its kind.
void readPartsByRoot(Package& pkg)
{
    for (const RootedKind& rooted : kRootedKinds)
        for (const Relationships::Item* rel : pkg.workbookRels->ofType(rooted.relationship)) {
            if (Relationships::isExternal(*rel)) continue;
            const u16string name = resolveTarget(pkg.workbookPart, rel->Target.value);
            const auto* held = dynamic_cast<const BinaryFile*>(pkg.parts.find(name));
            if (!held || !namesNoKind(pkg.contentTypes->contentType(name)) ||
                !partRootIs(*held, kSpreadsheetNamespace, rooted.root))
                continue;
            const u16string stored = pkg.parts.nameOf(held);
            const std::unique_ptr<XFile> binary = pkg.parts.release(stored);
            std::unique_ptr<XFile> part =
                readPart(stored, [&] { return std::cref(held->bytes()); }, partKind(rooted.contentType).read);
            pkg.parts.insert(stored, std::move(part));
        }
}

// The refusal of a relationship of the workbook that names no part of the
// kind its type says.
[[noreturn]] void refuseRelatedPart(const Relationships::Item& rel, const std::string& kind)
{
    throw xlerror("the " + kind + " relationship " + utf16ToUtf8(rel.Id.value) + " names no " + kind + " part: \"" +
                  utf16ToUtf8(rel.Target.value) + "\"");
}

// The part of the book's own kind T (the shared strings, the styles) that
// the workbook's relationships of the kind name. A relationship whose
// target is no part of that kind names no part, whatever it names
// instead: a target outside the package (TargetMode="External"), one the
// package does not hold (an empty one, a folder), a part of another kind
// (the workbook, a sheet, the other of the two, a drawing, bytes whose
// document element is another's). It goes into `noPart`, for the caller to
// take away: the book reads as one without that part, as LibreOffice and
// Gnumeric read it. A part kept as its bytes whose document element is
// that of the kind while its content type names another is refused, naming
// the part and its type: its content type and its relationship disagree,
// and its root does not settle which kind it is. Null when no relationship
// names a part of the kind.
template <class T>
T* relatedBookPart(const Package& pkg, const RootedKind& kind, const std::string& kindName,
                   std::vector<const Relationships::Item*>& noPart)
{
    T* first = nullptr;
    for (const Relationships::Item* rel : pkg.workbookRels->ofType(kind.relationship)) {
        const bool external = Relationships::isExternal(*rel);
        const u16string name = external ? u16string() : resolveTarget(pkg.workbookPart, rel->Target.value);
        XFile* named = external ? nullptr : pkg.parts.find(name);
        T* part = dynamic_cast<T*>(named);
        const auto* held = dynamic_cast<const BinaryFile*>(named);
        if (!part && held && partRootIs(*held, kSpreadsheetNamespace, kind.root))
            throw xlerror("the " + kindName + " relationship " + utf16ToUtf8(rel->Id.value) + " names part " +
                          utf16ToUtf8(name) + ", whose content type (\"" +
                          utf16ToUtf8(pkg.contentTypes->declaredType(name)) + "\") is not that of a " + kindName +
                          " part");
        if (!part) noPart.push_back(rel);
        else if (!first) first = part;
    }
    return first;
}

// What a book without its shared strings or styles reads without, for a
// warning: the first relationship of the kind that names no part of it,
// else that the book has none.
std::string withoutPart(const std::vector<const Relationships::Item*>& noPart, const std::string& kindName,
                        const char* none)
{
    if (noPart.empty()) return none;
    const Relationships::Item& rel = *noPart.front();
    return "the " + kindName + " relationship " + utf16ToUtf8(rel.Id.value) + " names no " + kindName + " part (\"" +
           utf16ToUtf8(rel.Target.value) + "\")";
}

// Whether a part of the book whose cells the engine does not read (a macro
// sheet, a revision log) may name items of the shared strings.
bool unreadPartsNameSharedStrings(const Package& pkg);

// Reads the parts held until the workbook names them (the styles): each
// part that a relationship of the workbook of its kind's type names, still
// held as it was stored and declared of that kind. A part that nothing
// names is never inflated.
void readNamedParts(Package& pkg)
{
    for (const PartKind& kind : PartKinds()) {
        if (kind.load != PartLoad::HeldUntilNamed) continue;
        for (const Relationships::Item* rel : pkg.workbookRels->ofType(kind.namedBy)) {
            if (Relationships::isExternal(*rel)) continue;
            const u16string name = resolveTarget(pkg.workbookPart, rel->Target.value);
            const auto* held = dynamic_cast<const BinaryFile*>(pkg.parts.find(name));
            if (!held || pkg.contentTypes->contentType(name) != kind.contentType) continue;
            const u16string stored = pkg.parts.nameOf(held);
            const std::unique_ptr<XFile> binary = pkg.parts.release(stored);
            std::unique_ptr<XFile> part = readPart(stored, [&] { return std::cref(held->bytes()); }, kind.read);
            pkg.parts.insert(stored, std::move(part));
        }
    }
}

// The entries of a package by the names of their parts (in any letter
// case), those of one name in archive order. Part names compare without
// case, but the readers of ZIP archives find an entry by its exact name:
// of entries whose names differ only in letter case, a relationship reaches
// the one it names exactly (readPackage keeps that one as the part).
using PackageEntries = std::multimap<u16string, std::uint32_t, PartNameLess>;

// The entry of a part name: the one named exactly so among those of the
// name, else the first of them in the archive; end() when there is none.
PackageEntries::const_iterator findEntry(const PackageEntries& entries, const u16string& name)
{
    const auto [first, last] = entries.equal_range(name);
    for (auto it = first; it != last; ++it)
        if (it->first == name) return it;
    return first == last ? entries.end() : first;
}

// What reads the entries of a package: the archive, its limits, the bytes
// read so far, the buffer of the parts read as they are inflated, and the
// entries by part name.
struct EntryReading {
    ZipReader& reader;
    const ZipLimits& limits;
    std::uint64_t& total;
    EntrySource::Buffer& buffer;
    const PackageEntries& entries;
};

// Reads entry i as a part of a kind read as it is inflated (the archive
// checks the entry at its end, which the part's reader may not reach). A
// part declared a worksheet whose document element is a chart sheet is not
// read: null, for the sheet list to judge what it is (settleSheetParts).
std::unique_ptr<XFile> readStreamedPart(EntryReading& in, std::uint32_t i, u16view name, const PartKind& kind)
{
    return readPart(
        name, [&] { return std::make_unique<EntrySource>(in.reader, i, in.limits, in.total, in.buffer); },
        [&](const std::unique_ptr<EntrySource>& source) -> std::unique_ptr<XFile> {
            std::unique_ptr<XFile> streamed;
            try {
                streamed = kind.readStreamed(*source);
            } catch (const std::bad_alloc&) {
                throw;
            } catch (const std::exception&) {
                // (Only a part that fails to read as one is looked at again.)
                if (kind.contentType != kWorksheet || !source->finish()) throw;
                source->rewind();
                if (sheetRootOf(*source) == SheetRoot::Chartsheet) return nullptr;
                throw;
            }
            if (!source->finish()) source->throwFailure(name);
            return streamed;
        });
}

// What a content type or the type of a relationship says a sheet part is.
SheetRoot sheetKindOfType(u16view contentType)
{
    if (contentType == kWorksheet) return SheetRoot::Worksheet;
    if (contentType == kChartsheet) return SheetRoot::Chartsheet;
    return SheetRoot::Other;
}
SheetRoot sheetKindOfRelationship(u16view type)
{
    if (relTypeIs(type, u"worksheet")) return SheetRoot::Worksheet;
    if (relTypeIs(type, u"chartsheet")) return SheetRoot::Chartsheet;
    return SheetRoot::Other;
}

// The kind of each sheet part of the list, where its content type, the
// type of the workbook's relationship that names it and its own document
// element disagree: the document element decides. A part whose element is
// a worksheet is read as one, with its cells; one whose element is a chart
// sheet is kept as it was stored and stands for a chart sheet; in both the
// content type and the relationship are made to say so, so that the book
// saved says it to every reader. A part whose element is neither, while
// its content type or relationship says worksheet, is refused naming the
// part (its cells could not be read); any other (a chart sheet that does
// not read as one, a dialog or macro sheet) is kept as it was stored, as
// when all three agree. Each part is read only as far as its document
// element, unless it is read as a worksheet.
void settleSheetParts(EntryReading& in, Package& pkg, const workbook::c_workbook& root)
{
    const workbook::c_CT_Sheets* list = root.sheets.peek();
    for (std::size_t s = 0; list && s < list->sheet.size(); ++s) {
        const workbook::c_CT_Sheet& entry = *list->sheet.at(s);
        const Relationships::Item* rel = pkg.workbookRels->byId(entry.id.value);
        if (!rel || Relationships::isExternal(*rel)) continue;
        const u16string name = resolveTarget(pkg.workbookPart, rel->Target.value);
        const auto* held = dynamic_cast<const BinaryFile*>(pkg.parts.find(name));
        SheetRoot element = SheetRoot::Worksheet;  // a part read as a worksheet is one
        if (held) {
            PartByteSource source(*held);
            element = sheetRootOf(source);
        }
        const SheetRoot type = sheetKindOfType(pkg.contentTypes->contentType(name));
        const SheetRoot related = sheetKindOfRelationship(rel->Type.value);
        if (type == element && related == element) continue;
        if (element == SheetRoot::Other) {
            if (type != SheetRoot::Worksheet && related != SheetRoot::Worksheet) continue;
            failInPart("the root element of sheet '" + utf16ToUtf8(entry.name.value) +
                           "' is neither a worksheet nor a chart sheet",
                       name);
        }
        if (element == SheetRoot::Worksheet && held) {
            const auto found = in.entries.find(name);
            if (found == in.entries.end()) failInPart("the part is not an entry of the package", name);
            // (The entry was counted once in the bytes read already.)
            const std::uint64_t declared = in.reader.declaredSize(found->second);
            std::uint64_t again = in.total - std::min(in.total, declared);
            EntryReading reread{in.reader, in.limits, again, in.buffer, in.entries};
            std::unique_ptr<XFile> sheet = readStreamedPart(reread, found->second, name, partKind(kWorksheet));
            // (Its element was read as a worksheet's a moment ago.)
            if (!sheet) failInPart("the part does not read as a worksheet", name);
            const std::unique_ptr<XFile> stored = pkg.parts.release(name);
            pkg.parts.insert(name, std::move(sheet));
        }
        const bool worksheet = element == SheetRoot::Worksheet;
        pkg.contentTypes->addOverride(name, worksheet ? kWorksheet : kChartsheet);
        pkg.workbookRels->setTypeById(entry.id.value, relType(worksheet ? u"worksheet" : u"chartsheet"));
    }
}

}  // namespace

std::string XMLBookImplT::readPackage(ZipReader& reader, Package& into, workbook::c_workbook& root)
{
    const ZipLimits limits;
    std::uint64_t total = 0;
    const std::uint32_t count = reader.count();
    // One rule names the part of every entry (canonicalPartName), and the
    // package is saved under those names: a book read, saved and read again
    // finds each part under the same name.
    auto entryName = [&](std::uint32_t i) {
        const u16string stored = reader.name(i);
        u16string name = canonicalPartName(stored);
        if (name == u"/") throw xlerror("the package holds an entry that names no part: \"" + utf16ToUtf8(stored) + "\"");
        return name;
    };

    // The entries by the names of their parts; folder entries are not
    // parts. No two entries name one part in the same letter case.
    PackageEntries entries;
    std::vector<const u16string*> names(count, nullptr);
    for (std::uint32_t i = 0; i < count; ++i) {
        if (reader.isDirectory(i)) continue;
        u16string name = entryName(i);
        const auto [first, last] = entries.equal_range(name);
        bool twice = name.empty();
        for (auto it = first; it != last && !twice; ++it) twice = it->first == name;
        if (twice) throw xlerror("the package holds two parts named " + utf16ToUtf8(name));
        names[i] = &entries.emplace_hint(last, std::move(name), i)->first;
    }

    // The content types come first: every other part is made by its type.
    const auto typesAt = findEntry(entries, kContentTypesPart);
    if (typesAt == entries.end()) throw xlerror("the package has no [Content_Types].xml");
    const std::uint32_t typesEntry = typesAt->second;
    {
        std::unique_ptr<ContentTypes> types = readPart(
            kContentTypesPart, [&] { return reader.extract(typesEntry, limits, total); },
            [](const std::vector<std::uint8_t>& bytes) {
                return std::make_unique<ContentTypes>(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            });
        into.contentTypes = types.get();
        into.parts.insert(kContentTypesPart, std::move(types));
    }
    auto kindOf = [&](const u16string& name) -> const PartKind& {
        return partKindOf(name, into.contentTypes->contentType(name));
    };

    // Reads entry i as a part of a kind (the table of part kinds,
    // package_parts.cpp) into the map.
    EntrySource::Buffer buffer;
    EntryReading reading{reader, limits, total, buffer, entries};
    std::vector<bool> read(count, false);
    auto readEntry = [&](std::uint32_t i, const PartKind& kind) -> XFile* {
        const u16string& name = *names[i];
        PartLoad load = kind.load;
        // A part that declares no bytes has none to stream: it is read
        // whole, and fails as a part without bytes does.
        if (load == PartLoad::Streamed && reader.declaredSize(i) == 0) load = PartLoad::ReadWhole;
        std::unique_ptr<XFile> part;
        const std::uint64_t before = total;
        switch (load) {
        case PartLoad::ReadWhole:
            try {
                part = readPart(name, [&] { return reader.extract(i, limits, total); }, kind.read);
            } catch (const xlerror&) {
                // The relationships of a pivot cache, which the engine only
                // carries, are kept as they were stored when they do not
                // read (Excel wrote one with a relationship that has no Id
                // and no Target): nothing of the book rests on them.
                // (A content type compares in any letter case.)
                if (kind.contentType != kRelationships ||
                    !equalNoCase(into.contentTypes->contentType(relationshipsSource(name)), kPivotCacheDefinition))
                    throw;
                total = before;
                part = readPart(name, [&] { return reader.packed(i, limits, total); },
                                [&](ZipPackedEntry& packed) { return kind.keep(std::move(packed)); });
            }
            break;
        case PartLoad::Streamed:
            part = readStreamedPart(reading, i, name, kind);
            if (part) break;
            // A worksheet part that is a chart sheet is kept as it is
            // stored, as if it had not been read.
            total = before;
            [[fallthrough]];
        case PartLoad::HeldAsWorkbook:
        case PartLoad::HeldUntilNamed:
        case PartLoad::KeptAsStored:
            part = readPart(name, [&] { return reader.packed(i, limits, total); },
                            [&](ZipPackedEntry& packed) { return kind.keep(std::move(packed)); });
            break;
        }
        read[i] = true;
        return into.parts.insert(name, std::move(part));
    };

    // What the engine reads is what the relationships reach from the
    // package's root: the package's own relationships, the parts they name,
    // the relationships of those parts and the parts they name in turn
    // (the workbook's, the sheets', the drawings' ...). A work list of the
    // parts reached whose relationships are still to be read, so that a
    // long chain of parts never deepens the stack; each part is reached
    // once.
    std::vector<bool> reached(count, false);
    std::vector<u16string> work;
    auto reachFrom = [&](u16string source) {
        work.push_back(std::move(source));
        for (std::size_t k = 0; k < work.size(); ++k) {
            // (A copy: reaching further grows the list it stands in.)
            const u16string from = work[k];
            const auto relsAt = findEntry(entries, relsPartName(from));
            if (relsAt == entries.end() || read[relsAt->second]) continue;
            reached[relsAt->second] = true;
            // (Relationships of a pivot cache that do not read are kept as
            // they were stored, and reach nothing.)
            const auto* rels = dynamic_cast<const Relationships*>(readEntry(relsAt->second, kindOf(relsAt->first)));
            for (std::size_t r = 0; rels && r < rels->size(); ++r) {
                if (Relationships::isExternal(rels->at(r))) continue;
                const auto target = findEntry(entries, resolveTarget(from, rels->at(r).Target.value));
                if (target == entries.end() || reached[target->second]) continue;
                reached[target->second] = true;
                work.push_back(target->first);
            }
        }
        work.clear();
    };
    reachFrom(u"/");

    // The workbook: the part the package relationships name as the office
    // document, else the only part of a workbook type. An office document
    // that is a part of the binary workbook's type makes the package a
    // .xlsx workbook's binary twin, which the engine does not read. The
    // workbook is reached, with what its relationships reach, however it
    // was found.
    auto isWorkbookEntry = [&](const u16string& name) {
        const auto at = findEntry(entries, name);
        return at != entries.end() && at->second != typesEntry && kindOf(name).load == PartLoad::HeldAsWorkbook;
    };
    u16string workbookPart;
    bool binaryWorkbook = false;
    if (const auto* rels = into.parts.findAs<Relationships>(relsPartName(u"/")))
        for (const Relationships::Item* rel : rels->ofType(u"officeDocument"))
            if (!Relationships::isExternal(*rel)) {
                const u16string name = resolveTarget(u"/", rel->Target.value);
                binaryWorkbook = binaryWorkbook || (into.contentTypes->contentType(name) == kBinaryWorkbook &&
                                                    findEntry(entries, name) != entries.end());
                // Only a part of a workbook type is one: an Override may
                // declare any name of the workbook type, [Content_Types].xml
                // or a relationships part among them.
                if (isWorkbookEntry(name)) {
                    workbookPart = name;
                    break;
                }
            }
    if (workbookPart.empty()) {
        std::size_t found = 0;
        // (Each name once, whatever its entries.)
        for (auto it = entries.begin(); it != entries.end(); it = entries.upper_bound(it->first))
            if (isWorkbookEntry(it->first) && ++found == 1) workbookPart = it->first;
        if (found != 1) workbookPart.clear();
    }
    if (workbookPart.empty()) throw xlerror(binaryWorkbook ? kBinaryWorkbookMessage : "workbook part not found");
    const auto workbookAt = findEntry(entries, workbookPart);
    if (!reached[workbookAt->second]) {
        reached[workbookAt->second] = true;
        reachFrom(workbookPart);
    }

    // Of entries whose names differ only in letter case, the part is the
    // one a relationship reaches (the content types are the one named
    // exactly so), as the applications read the package; where none is
    // reached, the first in the archive. The others are left out of the
    // book under a warning: a package holds no two parts of one name, and
    // a copy that held them would be one that readers which compare names
    // without case refuse. Two that are both reached are refused.
    std::string twinWarning;
    std::size_t twinsLeftOut = 0;
    for (auto group = entries.begin(); group != entries.end();) {
        const auto last = entries.upper_bound(group->first);
        auto part = group;
        for (auto it = group; it != last; ++it) {
            if (!reached[it->second] && it->second != typesEntry) continue;
            if ((reached[part->second] || part->second == typesEntry) && part != it)
                throw xlerror("the package holds two parts named " + utf16ToUtf8(it->first));
            part = it;
        }
        for (auto it = group; it != last;) {
            if (it == part) {
                ++it;
                continue;
            }
            if (twinsLeftOut++ == 0)
                twinWarning = "warning: the package holds the entry \"" + utf16ToUtf8(reader.name(it->second)) +
                              "\", whose name differs only in letter case from the part " + utf16ToUtf8(part->first) +
                              ": no relationship reaches it, and the book leaves it out";
            names[it->second] = nullptr;
            it = entries.erase(it);
        }
        group = last;
    }
    if (twinsLeftOut == 2) twinWarning += ", as it leaves 1 more such entry";
    if (twinsLeftOut > 2) twinWarning += ", as it leaves " + std::to_string(twinsLeftOut - 1) + " more such entries";

    // Every other entry in archive order: a part reached as the kind of its
    // content type says, any other as a part the engine never reads, kept
    // as it is stored whatever its name and type say it is. An image is the
    // exception: it is a picture of the book wherever it stands, as a
    // picture that a script added and has not placed yet is reached by no
    // relationship and must read as one again after a save; its kind is
    // told from its first bytes, which never refuses the book.
    for (std::uint32_t i = 0; i < count; ++i) {
        if (i == typesEntry || !names[i] || read[i]) continue;
        const bool image = isImageType(into.contentTypes->contentType(*names[i]));
        readEntry(i, reached[i] || image ? kindOf(*names[i]) : unreachedPartKind());
    }

    {
        const std::unique_ptr<XFile> held = into.parts.release(workbookPart);
        readPart(
            workbookPart, [&] { return std::cref(static_cast<BinaryFile&>(*held).bytes()); },
            [&](const std::vector<std::uint8_t>& bytes) {
                XmlFile<workbook::c_workbook> document;
                document.load(reinterpret_cast<const char*>(bytes.data()), bytes.size());
                root = std::move(document.root());
                into.workbookValues = *document.unreadValues();
            });
        into.parts.insertUnowned(workbookPart, this);
    }
    into.workbookPart = workbookPart;
    into.workbookDir = partDirectory(workbookPart);

    into.workbookRels = into.parts.findAs<Relationships>(relsPartName(workbookPart));
    if (!into.workbookRels) throw xlerror("workbook relationships not found: " + utf16ToUtf8(relsPartName(workbookPart)));
    // A relationship of the shared strings or the styles whose target is
    // no part of its kind (relatedBookPart) names no part: it goes, and the
    // book reads as one without that part, as the applications read it.
    // R's openxlsx writes a shared-strings relationship into every book and
    // its part only when the book holds a text; LibreOffice 6.3 wrote a
    // styles relationship to a part it left out. A cell that names a shared
    // string or a cell format the book then does not hold reads as the
    // applications read it, under a warning (checkCellIndexes). The content
    // type declared for a target the package does not hold goes with its
    // relationship, so that the book saved relates and declares only parts
    // it holds; a part the relationship named stays what it is.
    std::vector<const Relationships::Item*> noStrings, noStyles;
    readPartsByRoot(into);
    into.sharedStrings = relatedBookPart<SharedStrings>(into, kRootedKinds[0], "shared-strings", noStrings);
    readNamedParts(into);
    into.styles = relatedBookPart<Styles>(into, kRootedKinds[1], "styles", noStyles);
    // An entry of the sheet list whose r:id is empty names no part: the
    // book leaves it out, as openpyxl does, and keeps it for the save.
    setUnlistedSheetsAside(into, root);
    checkSheetList(into, root);
    settleSheetParts(reading, into, root);
    giveEachSheetItsPart(into, root);
    // (A part whose cells the engine does not read may name items of the
    // shared strings the book does not hold, which would name the items of
    // a table the book makes later: such a book is refused as one whose
    // texts could not be read.)
    if (!into.sharedStrings && !noStrings.empty() && unreadPartsNameSharedStrings(into))
        refuseRelatedPart(*noStrings.front(), "shared-strings");
    // The relationships that name no part go, and so do the declarations
    // of their targets that the package does not hold.
    std::set<const Relationships::Item*> going(noStrings.begin(), noStrings.end());
    going.insert(noStyles.begin(), noStyles.end());
    // (A relationship that an entry of the sheet list names is that
    // sheet's, whatever type it claims: the sheet was read through it, and
    // it stays as the book wrote it.)
    if (const workbook::c_CT_Sheets* list = root.sheets.peek())
        for (std::size_t i = 0; i < list->sheet.size(); ++i)
            going.erase(into.workbookRels->byId(list->sheet.at(i)->id.value));
    std::set<u16string, PartNameLess> targets, undeclared;
    for (const Relationships::Item* rel : going)
        if (!Relationships::isExternal(*rel))
            targets.insert(canonicalPartName(resolveTarget(into.workbookPart, rel->Target.value)));
    for (const u16string& target : targets)
        if (!into.parts.contains(target)) undeclared.insert(target);
    // (Where the book has no styles while the package holds a styles part
    // that a relationship reaches, the book is refused: its formats would
    // go unread, and a save would add a second stylesheet beside the
    // first. A part no relationship reaches is no styles part of the book,
    // whatever its type, nor is one that only a relationship that names no
    // part of its kind reached: the shared strings' naming the styles.)
    if (!into.styles && !noStyles.empty())
        for (const auto& [name, part] : into.parts)
            if (!dynamic_cast<const UnreachedPart*>(part) && !targets.count(name) &&
                into.contentTypes->contentType(name) == kStyles)
                refuseRelatedPart(*noStyles.front(), "styles");
    const std::string withoutStrings = withoutPart(noStrings, "shared-strings", "the book has no shared strings");
    const std::string withoutStyles = withoutPart(noStyles, "styles", "the book has no styles");
    if (!going.empty()) {
        into.workbookRels->removeIf([&](const Relationships::Item& rel) { return going.count(&rel) != 0; });
        into.contentTypes->removeOverrides(undeclared);
    }
    const workbook::c_CT_WorkbookPr* pr = root.workbookPr.peek();
    std::string warning = "ok";
    celvo::addWarning(warning, twinWarning.c_str());
    celvo::addWarning(warning, checkCellIndexes(into, pr && pr->date1904.value, withoutStrings, withoutStyles).c_str());
    return warning == "ok" ? std::string() : warning;
}

void XMLBookImplT::checkSheetList(const Package& pkg, const workbook::c_workbook& root)
{
    // A book is refused when it could not be saved soundly: without sheets,
    // or with a sheet whose part is not in the package or is one of the
    // parts the book rests on. A sheet part the engine does not read (a
    // chart sheet) is kept as it is. (Two sheets that name one part are
    // given a part each: giveEachSheetItsPart.)
    const workbook::c_CT_Sheets* list = root.sheets.peek();
    if (!list || list->sheet.size() == 0) throw xlerror("the workbook has no sheets");
    for (std::size_t i = 0; i < list->sheet.size(); ++i) {
        const workbook::c_CT_Sheet& entry = *list->sheet.at(i);
        const std::string sheet = "sheet '" + utf16ToUtf8(entry.name.value) + "'";
        const Relationships::Item* rel = pkg.workbookRels->byId(entry.id.value);
        if (!rel) throw xlerror("relationship of " + sheet + " not found: " + utf16ToUtf8(entry.id.value));
        if (Relationships::isExternal(*rel))
            throw xlerror(sheet + " names a part outside the package: " + utf16ToUtf8(rel->Target.value));
        const u16string name = resolveTarget(pkg.workbookPart, rel->Target.value);
        const XFile* part = pkg.parts.find(name);
        if (!part) throw xlerror("sheet part not found: " + utf16ToUtf8(name));
        // (A styles part that the workbook does not name is held as it was
        // stored, and is no more a sheet for that.)
        const u16string type = pkg.contentTypes->contentType(name);
        const bool sheetPart = dynamic_cast<const XMLSheetImplT*>(part) ||
                               (!isBookPart(part) && !dynamic_cast<const Drawing*>(part) &&
                                !isImageType(type) && type != kStyles);
        if (!sheetPart) throw xlerror("the part of " + sheet + " is not a sheet: " + utf16ToUtf8(name));
    }
}

void XMLBookImplT::giveEachSheetItsPart(Package& pkg, workbook::c_workbook& root) const
{
    // Where two entries of the sheet list name one part, LibreOffice,
    // Gnumeric and openpyxl show two sheets of the same cells, each of
    // which changes apart. So does the book: the later entry takes a copy
    // of the part, with copies of the parts it depends on, as a sheet
    // copied within the book does; its relationship names the copy (one
    // that an earlier entry shares stays that entry's, and the later takes
    // a relationship of its own). The copy saved is a package of a part
    // for each sheet, which every reader reads as the book.
    workbook::c_CT_Sheets* list = root.sheets.peek();
    std::set<u16string, PartNameLess> named;
    std::set<u16string> ids;
    for (std::size_t i = 0; list && i < list->sheet.size(); ++i) {
        workbook::c_CT_Sheet& entry = *list->sheet.at(i);
        const bool sharedId = !ids.insert(entry.id.value).second;
        const u16string name = sheetPartName(pkg, entry);
        if (name.empty() || named.insert(name).second) continue;
        const Relationships::Item* rel = pkg.workbookRels->byId(entry.id.value);
        try {
            const u16string copy = addCopyOfPart(pkg, name);
            named.insert(copy);
            std::vector<u16string> made;
            copyDependentParts(pkg, root, name, copy, made);
            const u16string target = relativeTarget(pkg.workbookPart, copy);
            if (sharedId) {
                const u16string id = pkg.workbookRels->add(rel->Type.value, target);
                entry.set_id(id);
                ids.insert(id);
            } else {
                pkg.workbookRels->setTargetById(entry.id.value, target);
            }
        } catch (const xlerror& e) {
            throw xlerror("two sheets of the workbook name one part, and " + std::string(e.what()) + ": " +
                          utf16ToUtf8(name));
        }
    }
}

void XMLBookImplT::removeCalcChain()
{
    // The workbook's relationships of the calculation-chain type go, except
    // one the workbook names by its Id (as a sheet, an external reference, a
    // pivot cache), whatever type it claims.
    std::set<u16string> named;
    if (const workbook::c_CT_Sheets* list = root_.sheets.peek())
        for (std::size_t i = 0; i < list->sheet.size(); ++i) named.insert(list->sheet.at(i)->id.value);
    // (An external reference or a pivot cache without its id names none.)
    if (const workbook::c_CT_ExternalReferences* refs = root_.externalReferences.peek())
        for (std::size_t i = 0; i < refs->externalReference.size(); ++i)
            if (const u16string* id = refs->externalReference.at(i)->id.find()) named.insert(*id);
    if (const workbook::c_CT_PivotCaches* caches = root_.pivotCaches.peek())
        for (std::size_t i = 0; i < caches->pivotCache.size(); ++i)
            if (const u16string* id = caches->pivotCache.at(i)->id.find()) named.insert(*id);
    // Nothing changes until all that goes is known: a save that runs out of
    // memory here leaves the relationship, the part and its declaration
    // together, as they were.
    Relationships& bookRels = *pkg_.workbookRels;
    std::vector<bool> gone(bookRels.size(), false);
    std::set<u16string, PartNameLess> targets;
    for (std::size_t i = 0; i < bookRels.size(); ++i) {
        const Relationships::Item& rel = bookRels.at(i);
        if (!relTypeIs(rel.Type.value, u"calcChain") || named.count(rel.Id.value)) continue;
        gone[i] = true;
        if (!Relationships::isExternal(rel)) targets.insert(resolveTarget(pkg_.workbookPart, rel.Target.value));
    }

    // The part one of them names goes with it only when it is a calculation
    // chain: declared so, held as its bytes (every part the book rests on is
    // an object of its own kind), and named by no other relationship of the
    // package. A relationship that merely claims the type goes alone.
    std::set<u16string, PartNameLess> chains;
    for (const u16string& name : targets) {
        if (pkg_.contentTypes->contentType(name) != kCalcChain) continue;
        const XFile* part = pkg_.parts.find(name);
        if (part && !dynamic_cast<const BinaryFile*>(part)) continue;
        chains.insert(name);  // with no part, only its declaration goes
    }
    // (A target is resolved only when it ends in the file name of one.)
    auto fileName = [](u16view name) {
        const std::size_t slash = name.find_last_of(u"/\\");
        return slash == u16view::npos ? name : name.substr(slash + 1);
    };
    std::set<u16string, PartNameLess> files;
    for (const u16string& name : chains) files.emplace(fileName(name));
    for (auto it = pkg_.parts.begin(); it != pkg_.parts.end() && !chains.empty(); ++it) {
        const auto* rels = dynamic_cast<const Relationships*>(it->second);
        const u16string source = rels ? relationshipsSource(it->first) : u16string();
        if (source.empty()) continue;
        for (std::size_t i = 0; i < rels->size(); ++i) {
            const Relationships::Item& rel = rels->at(i);
            // (The workbook's relationships that go name the chain no more.)
            if (rels == &bookRels && gone[i]) continue;
            if (!Relationships::isExternal(rel) && files.count(fileName(rel.Target.value)))
                chains.erase(resolveTarget(source, rel.Target.value));
        }
    }
    Relationships::Removal removal = bookRels.findRemoval(gone);
    const ContentTypes::FoundOverrides overrides = pkg_.contentTypes->findOverrides(chains);
    // From here on nothing needs memory.
    bookRels.remove(std::move(removal));
    pkg_.contentTypes->dropOverrides(overrides);
    for (const u16string& name : chains) pkg_.parts.erase(name);
}

namespace {

// The item a string cell names, or false when its value names none (a
// value of another form is left as it is).
bool stringIndexOf(const sheet::c_CT_Cell& cell, std::uint32_t& index)
{
    bool number = false;
    return cell.type() == sheet::cell_type_s && cell.string_index(index, number);
}

// Parts that the engine keeps as their bytes and whose cells may name
// shared strings: macro sheets and revision logs.
bool namesSharedStrings(u16view contentType)
{
    for (u16view t : {kMacrosheet, kIntlMacrosheet, kRevisionLog, kRevisionHeaders})
        if (contentType == t) return true;
    return false;
}

bool unreadPartsNameSharedStrings(const Package& pkg)
{
    for (const auto& [name, part] : pkg.parts) {
        // (A part no relationship reaches names nothing of the book.)
        if (dynamic_cast<const UnreachedPart*>(part)) continue;
        if (namesSharedStrings(pkg.contentTypes->contentType(name))) return true;
    }
    return false;
}

}  // namespace

namespace {

// The cells of a load that read otherwise than they say, for its warning:
// the first is named, the others counted.
struct CellsReadOtherwise {
    std::uint64_t count = 0;
    std::string first;

    // Whether the cell that is counted now is the first.
    bool counted() { return count++ == 0; }
    // The warning (nothing when no cell was counted): the first cell, how
    // it reads, and the others of one cell and of several.
    std::string warning(const char* reads, const char* one, const char* several) const
    {
        if (count == 0) return std::string();
        std::string text = "warning: " + first + ": " + reads;
        if (count == 2) text += std::string(", as does 1 more ") + one;
        if (count > 2) text += ", as do " + std::to_string(count - 1) + " more " + several;
        return text;
    }
};

std::string cellName(const sheet::c_CT_Row& row, const sheet::c_CT_Cell& cell)
{
    char ref[kCellRefA1Max + 1] = {};
    formatCellRefA1(ref, row.r.value - 1, cell.column());
    return "cell " + std::string(ref);
}

}  // namespace

std::string XMLBookImplT::checkCellIndexes(const Package& pkg, bool date1904, const std::string& withoutStrings,
                                           const std::string& withoutStyles)
{
    // Every string cell of every worksheet, however it was read, names an
    // item of the table. One that names none would read as nothing, and
    // once the table is saved with new items it would read one of them: it
    // is refused. In a book without shared strings (whose relationship
    // names no part of them, or that has none) such a cell reads as an
    // empty cell, as LibreOffice and Gnumeric read it: its value is kept
    // aside, so that no table the book makes later gives it one, and the
    // book written without such a table writes it back as read (openpyxl
    // finds the strings by their content type, wherever the relationship
    // points).
    const std::size_t size = pkg.sharedStrings ? pkg.sharedStrings->size() : 0;
    // A cell whose style names no cell format of the book's styles is
    // refused: dropping its style would lose what the file says, and
    // keeping it would give the cell the first cell format the book adds at
    // that index. In a book without styles (whose relationship names no
    // part of them, or that has none) every cell shows the book's first
    // format, as the applications show it, and takes no style of its own.
    // (The first format is there in any book: it is made when the styles
    // have none.)
    const std::uint32_t formats =
        static_cast<std::uint32_t>(std::max(1, pkg.styles ? pkg.styles->formatCount() : 0));
    CellsReadOtherwise datesAsText, stringsNotHeld, stylesNotHeld;
    for (const auto& [name, part] : pkg.parts) {
        auto* s = dynamic_cast<XMLSheetImplT*>(part);
        sheet::c_CT_SheetData* data = s ? s->root().sheetData.peek() : nullptr;
        if (!data) continue;
        for (sheet::c_CT_Row& row : data->rows)
            for (sheet::c_CT_Cell& cell : row.cells) {
                if (cell.has_s() && cell.s() >= formats) {
                    if (pkg.styles)
                        throw xlerror(cellName(row, cell) + " names no cell format (style " + cell.style_as_read() +
                                      ", the styles hold " + std::to_string(formats) + ") in part " +
                                      utf16ToUtf8(name));
                    if (stylesNotHeld.counted())
                        stylesNotHeld.first = cellName(row, cell) + " names a cell format (style " +
                                              cell.style_as_read() + ") in part " + utf16ToUtf8(name) + ", but " +
                                              withoutStyles;
                    cell.unset_s();
                }
                // A date cell whose value names no day of the date system
                // reads as its text. (An empty value is an empty cell, a
                // formula's one a result not yet calculated.)
                double serial = 0;
                if (cell.type() == sheet::cell_type_d && cell.has_value() && !cell.value_is_empty()) {
                    const DateValue date = dateCellValue(cell, date1904, serial);
                    if (date != DateValue::Serial && datesAsText.counted())
                        datesAsText.first = cellName(row, cell) +
                                            (date == DateValue::NoDate
                                                 ? " holds no date"
                                                 : " holds a date outside the book's date system") +
                                            " (value \"" + cell.value_text() + "\") in part " + utf16ToUtf8(name);
                }
                // (An empty value is an empty cell, as the applications
                // read it.)
                std::uint32_t index = 0;
                bool number = false;
                if (cell.type() != sheet::cell_type_s || !cell.has_value() || cell.value_is_empty() ||
                    (cell.string_index(index, number) && index < size))
                    continue;
                if (!pkg.sharedStrings) {
                    if (stringsNotHeld.counted())
                        stringsNotHeld.first = cellName(row, cell) + " names a shared string (value \"" +
                                               cell.value_text() + "\") in part " + utf16ToUtf8(name) + ", but " +
                                               withoutStrings;
                    cell.set_value_aside();
                    continue;
                }
                // The index as read, and what is wrong with it.
                const std::string what = number ? "index " + cell.value_text() + ", the table holds " +
                                                      std::to_string(size)
                                                : "index \"" + cell.value_text() + "\" is no whole number";
                throw xlerror(cellName(row, cell) + " names no shared string (" + what + ") in part " +
                              utf16ToUtf8(name));
            }
    }
    const std::string warnings[] = {
        datesAsText.warning("it reads as its text", "date cell that holds no date the book reads",
                            "date cells that hold no date the book reads"),
        stringsNotHeld.warning("it reads as an empty cell", "cell that names a shared string",
                               "cells that name shared strings"),
        stylesNotHeld.warning("it shows the book's first format", "cell that names a cell format",
                              "cells that name cell formats"),
    };
    std::string warning = "ok";
    for (const std::string& each : warnings) celvo::addWarning(warning, each.c_str());
    return warning == "ok" ? std::string() : warning;
}

void XMLBookImplT::tidySharedStrings()
{
    SharedStrings* strings = pkg_.sharedStrings;
    if (!strings) return;
    // Every part that may name items must be one whose cells are read here:
    // a sheet of the list that is no worksheet must be a chart or dialog
    // sheet. (A part no relationship reaches names nothing of the book.)
    std::vector<XMLSheetImplT*> sheets;
    for (const auto& [name, part] : pkg_.parts) {
        if (auto* s = dynamic_cast<XMLSheetImplT*>(part)) sheets.push_back(s);
        else if (!isBookPart(part) && !dynamic_cast<const UnreachedPart*>(part) &&
                 namesSharedStrings(pkg_.contentTypes->contentType(name)))
            return;
    }
    for (int i = 0; i < sheetEntryCount(); ++i) {
        if (sheetAt(i)) continue;
        const u16string name = sheetPartName(i);
        const u16string type = pkg_.contentTypes->contentType(name);
        if (type != kChartsheet && type != kDialogsheet) return;
    }

    // The items the cells name, and the number of string cells.
    const std::size_t size = strings->size();
    std::vector<bool> used(size, false);
    std::uint64_t cells = 0;
    for (XMLSheetImplT* s : sheets) {
        sheet::c_CT_SheetData* data = s->root().sheetData.peek();
        if (!data) continue;
        for (sheet::c_CT_Row& row : data->rows)
            for (sheet::c_CT_Cell& cell : row.cells) {
                if (cell.type() != sheet::cell_type_s) continue;
                ++cells;
                std::uint32_t index = 0;
                if (stringIndexOf(cell, index) && index < size) used[index] = true;
            }
    }

    // Each item kept takes the place of the items kept before it; an index
    // past the table is left as it is (past the table still). The table
    // changes first: it is left as it was when that fails, and the cells
    // then take their new places, which needs no memory.
    std::vector<std::uint32_t> place(size);
    std::uint32_t kept = 0;
    for (std::size_t i = 0; i < size; ++i) place[i] = used[i] ? kept++ : 0;
    strings->retain(used, cells);
    if (kept != size) {
        for (XMLSheetImplT* s : sheets) {
            sheet::c_CT_SheetData* data = s->root().sheetData.peek();
            if (!data) continue;
            for (sheet::c_CT_Row& row : data->rows)
                for (sheet::c_CT_Cell& cell : row.cells) {
                    std::uint32_t index = 0;
                    if (stringIndexOf(cell, index) && index < size) cell.set_index(place[index]);
                }
        }
    }
}

namespace {

// The stream a part is written to when the package is saved. Its bytes fill
// a block; each full block goes into the part's entry, which deflates it
// before the next block is made, so that a large part is never held whole.
// A part that fits in the block is added whole.
class PartStream : private nimb::c_output_buffer, public std::ostream {
public:
    static constexpr std::size_t kBlock = 1u << 16;

    explicit PartStream(ZipWriter& writer)
        : std::ostream(static_cast<nimb::c_output_buffer*>(this)), writer_(writer),
          block_(static_cast<char*>(bulkAllocate(kBlock)))
    {
        set_block(block_, kBlock);
        exceptions(std::ios::badbit);
    }
    ~PartStream() override { bulkFree(block_, kBlock); }
    PartStream(const PartStream&) = delete;
    PartStream& operator=(const PartStream&) = delete;

    void add(const u16string& name, XFile& part)
    {
        name_ = name;
        open_ = false;
        part.write(*this);
        const std::size_t held = static_cast<std::size_t>(pptr() - pbase());
        set_block(block_, kBlock);
        if (!open_) {
            writer_.add(name, reinterpret_cast<const std::uint8_t*>(block_), held);
            return;
        }
        writer_.write(reinterpret_cast<const std::uint8_t*>(block_), held);
        writer_.closeEntry();
    }

private:
    void write_out(const char* data, std::size_t size) override
    {
        if (!open_) {
            writer_.openEntry(name_);
            open_ = true;
        }
        writer_.write(reinterpret_cast<const std::uint8_t*>(data), size);
    }

    ZipWriter& writer_;
    char* block_;
    u16string name_;
    bool open_ = false;
};

}  // namespace

void XMLBookImplT::writePackage(ZipWriter& writer)
{
    if (sheetEntryCount() == 0) throw xlerror("a workbook without sheets can't be saved");
    removeCalcChain();
    tidySharedStrings();
    attachChangedStyles();
    // The sheets of a book whose cells changed since it was read are
    // written without the results their formulas cached, or with them in a
    // book set to manual calculation (sheet_io.cpp): the workbook asks
    // applications to compute every formula as they open it. Once asked, a
    // book keeps asking in every later save.
    if (results_.stale()) root_.get_calcPr()->set_fullCalcOnLoad(true);
    // Every entry carries the same time, so that a book saved twice gives the
    // same bytes.
    writer.setEntryTime(0x0021, 0);
    PartStream out(writer);
    for (const auto& [name, part] : pkg_.parts) {
        const u16string entry = name.substr(name.size() > 0 && name[0] == u'/' ? 1 : 0);
        // A part still as it was stored goes into the package as it is.
        if (const ZipPackedEntry* packed = part->packed()) writer.addPacked(entry, *packed);
        else out.add(entry, *part);
    }
}

}  // namespace celvo
