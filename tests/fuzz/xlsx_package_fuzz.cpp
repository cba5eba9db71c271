// A .xlsx package changed at the level of its structure, not its bytes: the
// custom mutator unpacks the package, changes what it says of itself
// (relationships: their type, target, Id and number; the targets of the
// shared strings and the styles; the content types' Overrides and Defaults;
// entry names: separators, a leading slash, letter case, dots; parts
// duplicated, dropped or swapped; the sheet list's Ids; string cells naming
// items past the table, cells whose references name other rows; parts that
// nothing names, bombs among them; how the entries are packed: deflated,
// in the ZIP64 form, streamed with data descriptors) and packs it again.
// Each input is then loaded from memory, every cell read, a text and a date
// of a new cell format written into new cells, the book saved to memory and
// loaded again, and the two readings compared.
//
// A run fails on a crash or a sanitizer report, on a refusal or a failed
// save without a message, on a save that answers true but whose package is
// refused or reads otherwise (a cell that reads another text once the
// string table grew by the new one, a new cell whose text or format the
// saved book does not read), on a save that takes far
// longer than the load did (a path quadratic in the relationships, overrides
// or parts), on a load whose peak memory grows by half the size of the parts
// that nothing reads, and on a package in the ZIP64 form refused while its
// plain form loads.
//
// The input is a package as it is ("PK...", the corpus files), or its
// entries in the text form of xlsx_book_fuzz.cpp, which the mutator writes:
// each entry begins at a line "%%<entry name>" and runs to the newline
// before the next such line. The entries are packed stored, under their
// names exactly as written; a name line may end in a tab and how the entry
// is packed ("deflate", or "zeros <n>" for a deflated entry of n MiB of
// zeros, whose text is not used), and an entry named "!form" says the form
// of the archive ("zip64" or "streamed"; plain otherwise).
#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "xlsx/zip_package.h"
#include "book_round_trip.h"
#include "celvo/IFormatT.h"
#include "celvo/ISheetT.h"
#include "celvo/factory.h"
#include "platform/text.h"
#include "text_form.h"
#include "zip_forge.h"

extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t maxSize);

namespace {

struct Entry {
    std::string name;
    std::string data;
    std::string how;  // how it is packed: "" stored, "deflate", "zeros <MiB>"
};

const char* const kTarget = "xlsx_package_fuzz";
const char* const kFormEntry = "!form";
// The most MiB of zeros one entry may hold.
constexpr unsigned kMostZeros = 768;

// ---- the two forms of an input ---------------------------------------------

std::vector<Entry> fromText(std::string_view text)
{
    std::vector<Entry> out;
    for (const fuzz::TextEntry& e : fuzz::textEntries(text)) {
        const std::size_t tab = e.head.find('\t');
        out.push_back({std::string(e.head.substr(0, tab)), std::string(e.body),
                       tab == std::string_view::npos ? std::string() : std::string(e.head.substr(tab + 1))});
    }
    return out;
}

std::string toText(const std::vector<Entry>& entries)
{
    std::string out;
    for (const Entry& e : entries) {
        if (!out.empty()) out += '\n';
        out += "%%" + e.name + (e.how.empty() ? "" : "\t" + e.how) + "\n" + e.data;
    }
    return out;
}

// The MiB of zeros of an entry packed so, 0 for any other.
unsigned zerosOf(const Entry& e)
{
    if (e.how.compare(0, 6, "zeros ") != 0) return 0;
    return static_cast<unsigned>(std::min<unsigned long>(std::strtoul(e.how.c_str() + 6, nullptr, 10), kMostZeros));
}

// The archive of the entries in the text form, in the form its "!form"
// entry says (or plain, when `plain`).
std::vector<std::uint8_t> packText(const std::vector<Entry>& entries, bool plain)
{
    std::vector<celvo::test::RawEntry> raw;
    celvo::test::ZipForm form = celvo::test::ZipForm::plain;
    for (const Entry& e : entries) {
        if (e.name == kFormEntry) {
            if (!plain && e.data.compare(0, 5, "zip64") == 0) form = celvo::test::ZipForm::zip64;
            if (!plain && e.data.compare(0, 8, "streamed") == 0) form = celvo::test::ZipForm::streamed;
            continue;
        }
        if (const unsigned zeros = zerosOf(e)) raw.push_back(celvo::test::bombEntry(e.name, zeros, 0));
        else if (e.how == "deflate") raw.push_back(celvo::test::deflatedEntry(e.name, e.data));
        else raw.push_back(celvo::test::storedEntry(e.name, e.data));
    }
    return celvo::test::zipArchive(raw, form);
}

// The entries of an input: unpacked from a package, or read from the text
// form; empty when it is neither.
std::vector<Entry> entriesOf(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    if (input.substr(0, 2) != "PK") return fromText(input);
    std::vector<Entry> out;
    try {
        celvo::ZipLimits limits;
        limits.maxEntrySize = 16u << 20;
        limits.maxTotalSize = 32u << 20;
        for (const auto& e : celvo::readZipPackage(data, size, limits))
            out.push_back({celvo::utf16ToUtf8(e.name), std::string(e.data.begin(), e.data.end()), std::string()});
    } catch (...) {
        out.clear();
    }
    return out;
}

// ---- structural mutations --------------------------------------------------

class Mutator : fuzz::Dice {
public:
    Mutator(std::vector<Entry>& entries, unsigned seed) : Dice(seed), e_(entries) {}

    void mutate()
    {
        const unsigned steps = 1 + below(3);
        for (unsigned i = 0; i < steps; ++i) {
            switch (below(12)) {
            case 0:
            case 1:
            case 2: relationship(); break;
            case 3:
            case 4: contentType(); break;
            case 5: entryName(); break;
            case 6: partItself(); break;
            case 7: sheetList(); break;
            case 8: addRelationships(); break;
            case 9: cell(); break;
            case 10: bookRelationship(); break;
            default: packing(); break;
            }
        }
    }

private:
    static bool endsWith(std::string_view s, std::string_view tail)
    {
        return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
    }
    static std::string lower(std::string s)
    {
        for (char& c : s)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        return s;
    }
    std::vector<std::size_t> where(bool (*test)(const std::string&))
    {
        std::vector<std::size_t> out;
        for (std::size_t i = 0; i < e_.size(); ++i)
            if (test(e_[i].name)) out.push_back(i);
        return out;
    }
    static bool isRels(const std::string& n) { return endsWith(lower(n), ".rels"); }
    static bool isTypes(const std::string& n) { return lower(n).find("content_types") != std::string::npos; }
    static bool isWorkbook(const std::string& n) { return endsWith(lower(n), "workbook.xml"); }

    // The elements of a kind in a part: [begin, end) of each.
    static std::vector<std::pair<std::size_t, std::size_t>> elements(const std::string& xml, std::string_view tag)
    {
        std::vector<std::pair<std::size_t, std::size_t>> out;
        const std::string open = "<" + std::string(tag);
        for (std::size_t at = xml.find(open); at != std::string::npos; at = xml.find(open, at + 1)) {
            const char after = at + open.size() < xml.size() ? xml[at + open.size()] : '\0';
            if (after != ' ' && after != '/' && after != '>' && after != '\t' && after != '\n' && after != '\r') continue;
            const std::size_t end = xml.find('>', at);
            if (end == std::string::npos) break;
            out.emplace_back(at, end + 1);
        }
        return out;
    }

    // Sets (or adds) an attribute of the element at [begin, end); returns
    // the new end.
    static std::size_t setAttribute(std::string& xml, std::size_t begin, std::size_t end, std::string_view name,
                                    const std::string& value)
    {
        const std::string key = " " + std::string(name) + "=\"";
        const std::size_t at = xml.find(key, begin);
        if (at != std::string::npos && at < end) {
            const std::size_t from = at + key.size();
            const std::size_t to = xml.find('"', from);
            if (to != std::string::npos && to < end) {
                xml.replace(from, to - from, value);
                return end + value.size() - (to - from);
            }
        }
        const std::size_t close = xml[end - 2] == '/' ? end - 2 : end - 1;
        const std::string text = key + value + "\"";
        xml.insert(close, text);
        return end + text.size();
    }

    static std::string attribute(const std::string& xml, std::size_t begin, std::size_t end, std::string_view name)
    {
        const std::string key = " " + std::string(name) + "=\"";
        const std::size_t at = xml.find(key, begin);
        if (at == std::string::npos || at >= end) return "";
        const std::size_t from = at + key.size();
        const std::size_t to = xml.find('"', from);
        return to == std::string::npos || to >= end ? "" : xml.substr(from, to - from);
    }

    // A name for a part: one of the package's in some form, or another.
    std::string partName(bool absolute)
    {
        std::string name = e_.empty() || chance(10) ? pick(std::vector<std::string>{
                                                          "xl/calcChain.xml", "xl/nothing.xml", "", ".", "..", "/",
                                                          "xl/worksheets/sheet9.xml", "[Content_Types].xml",
                                                          "http://example.com/xl/styles.xml",
                                                          "xl/sharedStrings.xml#part", "xl/styles.xml?x=1"})
                                                    : pick(e_).name;
        if (chance(30)) name = spelledOtherwise(name);
        if (absolute && (name.empty() || name[0] != '/')) name = "/" + name;
        return name;
    }

    // The same name in another form: separators, slashes, case, dots.
    std::string spelledOtherwise(std::string name)
    {
        switch (below(7)) {
        case 0:
            for (char& c : name)
                if (c == '/') c = '\\';
            break;
        case 1: name = (chance(50) ? "/" : "\\") + name; break;
        case 2: {
            const std::size_t slash = name.find('/');
            if (slash != std::string::npos) name.insert(slash, chance(50) ? "/" : "/.");
            break;
        }
        case 3:
            for (char& c : name)
                if (c >= 'a' && c <= 'z' && chance(50)) c = static_cast<char>(c - 'a' + 'A');
            break;
        case 4: name = "../" + name; break;
        case 5: name += chance(50) ? "/" : "."; break;
        default: {
            const std::size_t slash = name.find('/');
            if (slash != std::string::npos) name.insert(slash + 1, "x/../");
            break;
        }
        }
        return name;
    }

    std::string relType()
    {
        static const std::vector<std::string> words = {
            "calcChain", "worksheet", "chartsheet", "sharedStrings", "styles", "officeDocument", "drawing",
            "image", "theme", "comments", "vmlDrawing", "printerSettings", "hyperlink", "table", "x"};
        const std::string prefix = chance(85) ? "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                                              : "http://purl.oclc.org/ooxml/officeDocument/relationships/";
        return prefix + pick(words);
    }

    std::string contentTypeText()
    {
        static const std::vector<std::string> types = {
            "application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml",
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml",
            "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml",
            "application/vnd.openxmlformats-officedocument.spreadsheetml.chartsheet+xml",
            "application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml",
            "application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml",
            "application/vnd.openxmlformats-officedocument.drawing+xml",
            "application/vnd.openxmlformats-package.relationships+xml",
            "application/vnd.openxmlformats-officedocument.theme+xml",
            "application/xml",
            "image/png",
            ""};
        return pick(types);
    }

    std::string anId()
    {
        switch (below(5)) {
        case 0: return "rId" + std::to_string(below(12));
        case 1: return "rId99999999999999999999";
        case 2: return "";
        case 3: return "rId-1";
        default: return "x" + std::to_string(below(4));
        }
    }

    // Changes one relationship: its type, target, Id or mode; repeats or
    // drops it.
    void relationship()
    {
        const auto rels = where(isRels);
        if (rels.empty()) return;
        std::string& xml = e_[pick(rels)].data;
        const auto items = elements(xml, "Relationship");
        if (items.empty()) return;
        auto [begin, end] = pick(items);
        switch (below(7)) {
        case 0: setAttribute(xml, begin, end, "Type", relType()); break;
        case 1: setAttribute(xml, begin, end, "Target", partName(chance(30))); break;
        case 2: setAttribute(xml, begin, end, "Id", anId()); break;
        case 3: setAttribute(xml, begin, end, "TargetMode", chance(70) ? "External" : "Internal"); break;
        case 4: xml.erase(begin, end - begin); break;
        case 5: {
            // The same relationship many times, under new Ids or its own.
            const std::string item = xml.substr(begin, end - begin);
            const unsigned count = chance(80) ? 1 + below(20) : 1 + below(3000);
            const bool sameId = chance(30);
            std::string more;
            for (unsigned i = 0; i < count; ++i) {
                std::string copy = item;
                if (!sameId) setAttribute(copy, 0, copy.size(), "Id", "rIdm" + std::to_string(i));
                more += copy;
            }
            xml.insert(end, more);
            break;
        }
        default: {
            // Another relationship's Id, target or type.
            const auto [b2, e2] = pick(items);
            const char* what = pick(std::vector<const char*>{"Id", "Target", "Type"});
            setAttribute(xml, begin, end, what, attribute(xml, b2, e2, what));
            break;
        }
        }
    }

    // Adds relationships: of any type to any part, in any relationships part.
    void addRelationships()
    {
        const auto rels = where(isRels);
        if (rels.empty()) return;
        std::string& xml = e_[pick(rels)].data;
        const std::size_t close = xml.rfind("</Relationships>");
        if (close == std::string::npos) return;
        const unsigned count = chance(85) ? 1 : 1 + below(2000);
        const std::string type = relType(), target = partName(chance(30));
        std::string more;
        for (unsigned i = 0; i < count; ++i)
            more += "<Relationship Id=\"rIdf" + std::to_string(below(1000000)) + "\" Type=\"" + (count > 1 ? type : relType()) +
                    "\" Target=\"" + (count > 1 ? target : partName(chance(30))) + "\"/>";
        xml.insert(close, more);
    }

    // Changes the content types: an Override's or Default's type, name or
    // extension; drops, repeats or adds one.
    void contentType()
    {
        const auto types = where(isTypes);
        if (types.empty()) return;
        std::string& xml = e_[pick(types)].data;
        const bool override = chance(70);
        const auto items = elements(xml, override ? "Override" : "Default");
        const std::size_t close = xml.rfind("</Types>");
        if (items.empty() || chance(20)) {
            if (close == std::string::npos) return;
            const unsigned count = chance(85) ? 1 : 1 + below(3000);
            std::string more;
            for (unsigned i = 0; i < count; ++i)
                more += override ? "<Override PartName=\"" + (count > 1 ? "/xl/many" + std::to_string(i) + ".xml"
                                                                        : partName(true)) +
                                       "\" ContentType=\"" + contentTypeText() + "\"/>"
                                 : "<Default Extension=\"" + pick(std::vector<std::string>{"xml", "rels", "png", "bin", "XML"}) +
                                       "\" ContentType=\"" + contentTypeText() + "\"/>";
            xml.insert(close, more);
            return;
        }
        auto [begin, end] = pick(items);
        switch (below(4)) {
        case 0: setAttribute(xml, begin, end, "ContentType", contentTypeText()); break;
        case 1:
            if (override) setAttribute(xml, begin, end, "PartName", partName(true));
            else setAttribute(xml, begin, end, "Extension", pick(std::vector<std::string>{"xml", "rels", "png", "", "Xml"}));
            break;
        case 2: xml.erase(begin, end - begin); break;
        default: xml.insert(end, xml.substr(begin, end - begin)); break;
        }
    }

    // Renames an entry: into another form of its name, or another's name.
    void entryName()
    {
        if (e_.empty()) return;
        Entry& e = e_[below(e_.size())];
        e.name = chance(80) ? spelledOtherwise(e.name) : partName(false);
        if (e.name.empty() || e.name.find('\n') != std::string::npos) e.name = "x";
    }

    // Duplicates, drops or swaps parts.
    void partItself()
    {
        if (e_.empty()) return;
        const std::size_t i = below(e_.size());
        switch (below(4)) {
        case 0: e_.erase(e_.begin() + static_cast<std::ptrdiff_t>(i)); break;
        case 1: {
            Entry copy = e_[i];
            copy.name = chance(50) ? spelledOtherwise(copy.name) : partName(false);
            if (copy.name.empty() || copy.name.find('\n') != std::string::npos) copy.name = "y";
            e_.push_back(std::move(copy));
            break;
        }
        case 2: std::swap(e_[i].data, e_[below(e_.size())].data); break;
        default: std::swap(e_[i], e_[below(e_.size())]); break;
        }
    }

    static bool isWorksheet(const std::string& n) { return lower(n).find("sheet") != std::string::npos; }

    // Changes a cell of a worksheet: a string cell whose value names an
    // item past the shared-strings table (or none at all), or a cell whose
    // reference names another row than the one that holds it.
    void cell()
    {
        std::vector<std::size_t> sheets;
        for (std::size_t i = 0; i < e_.size(); ++i)
            if (isWorksheet(e_[i].name) && e_[i].data.find("<sheetData") != std::string::npos) sheets.push_back(i);
        if (sheets.empty()) return;
        std::string& xml = e_[pick(sheets)].data;
        const auto cells = elements(xml, "c");
        if (cells.empty()) return;
        auto [begin, end] = pick(cells);
        if (chance(50)) {
            // The table's size: the items of the shared-strings part.
            std::size_t items = 0;
            for (const Entry& e : e_)
                if (lower(e.name).find("sharedstrings") != std::string::npos) items = elements(e.data, "si").size();
            const std::string index =
                pick(std::vector<std::string>{std::to_string(items), std::to_string(items + below(5)), "-1",
                                              "4294967296", "1e3", "x", std::to_string(below(3))});
            end = setAttribute(xml, begin, end, "t", "s");
            if (xml[end - 2] == '/') {
                xml.replace(end - 2, 2, "><v>" + index + "</v></c>");
                return;
            }
            const std::size_t close = xml.find("</c>", end);
            if (close == std::string::npos) return;
            const std::size_t v = xml.find("<v>", end);
            const std::size_t vEnd = v == std::string::npos ? v : xml.find("</v>", v);
            if (v != std::string::npos && vEnd != std::string::npos && vEnd < close)
                xml.replace(v + 3, vEnd - v - 3, index);
            else
                xml.insert(close, "<v>" + index + "</v>");
            return;
        }
        // Another row: near this one, far, or one past the sheet.
        std::string ref = attribute(xml, begin, end, "r");
        std::size_t letters = 0;
        while (letters < ref.size() && ((ref[letters] >= 'A' && ref[letters] <= 'Z') || (ref[letters] >= 'a' && ref[letters] <= 'z')))
            ++letters;
        const std::string column = letters ? ref.substr(0, letters) : "A";
        const unsigned row = 1 + below(chance(80) ? 12 : 1048577);
        setAttribute(xml, begin, end, "r", column + std::to_string(row));
    }

    // Changes the target of the workbook's shared-strings or styles
    // relationship: the workbook, a folder, a part outside the package,
    // an address, a name with a fragment or a query, another part.
    void bookRelationship()
    {
        const auto rels = where(isRels);
        for (std::size_t i : rels) {
            if (lower(e_[i].name).find("workbook") == std::string::npos) continue;
            std::string& xml = e_[i].data;
            const std::string word = chance(50) ? "sharedStrings" : "styles";
            for (auto [begin, end] : elements(xml, "Relationship")) {
                if (attribute(xml, begin, end, "Type").find("/" + word) == std::string::npos) continue;
                const std::string usual = attribute(xml, begin, end, "Target");
                const std::string target = pick(std::vector<std::string>{
                    "workbook.xml", "", ".", "/", "../../outside.xml", "http://example.com/" + usual, usual + "#part",
                    usual + "?x=1", "worksheets/sheet1.xml", "/" + usual, partName(chance(50))});
                end = setAttribute(xml, begin, end, "Target", target);
                if (chance(15)) setAttribute(xml, begin, end, "TargetMode", "External");
                return;
            }
        }
    }

    // How the package is packed: an entry deflated, a part that nothing
    // names (a bomb of zeros, or bytes of an unknown kind), the form of the
    // archive.
    void packing()
    {
        switch (below(4)) {
        case 0:
            if (!e_.empty()) e_[below(e_.size())].how = chance(80) ? "deflate" : "";
            break;
        case 1: {
            const unsigned mib = chance(70) ? 1 + below(16) : 256 + below(kMostZeros - 255);
            const std::string name = pick(std::vector<std::string>{"xl/zeros.bin", "xl/embeddings/oleObject9.bin",
                                                                   "customXml/item9.xml", "zeros", "xl/media/image9.png",
                                                                   "xl/drawings/drawing9.xml"});
            e_.push_back({name, "", "zeros " + std::to_string(mib)});
            // Images and drawings are declared so, by their extension or by
            // a declaration of their own: kinds of part the book reads, but
            // only when something asks for them.
            const auto types = where(isTypes);
            if (!types.empty() && name.find("/media/") != std::string::npos) {
                std::string& xml = e_[types.front()].data;
                const std::size_t close = xml.rfind("</Types>");
                if (close != std::string::npos && xml.find("Extension=\"png\"") == std::string::npos)
                    xml.insert(close, "<Default Extension=\"png\" ContentType=\"image/png\"/>");
            } else if (!types.empty() && name.find("/drawings/") != std::string::npos) {
                std::string& xml = e_[types.front()].data;
                const std::size_t close = xml.rfind("</Types>");
                if (close != std::string::npos)
                    xml.insert(close, "<Override PartName=\"/" + name +
                                          "\" ContentType=\"application/vnd.openxmlformats-officedocument.drawing+xml\"/>");
            }
            break;
        }
        case 2:
            e_.push_back({"xl/embeddings/object" + std::to_string(below(10)) + ".bin",
                          std::string(1 + below(5000), static_cast<char>(below(256))), chance(50) ? "deflate" : ""});
            break;
        default: {
            for (std::size_t i = 0; i < e_.size(); ++i)
                if (e_[i].name == kFormEntry) {
                    e_.erase(e_.begin() + static_cast<std::ptrdiff_t>(i));
                    break;
                }
            const char* form = pick(std::vector<const char*>{"zip64", "streamed", "plain"});
            e_.push_back({kFormEntry, form, ""});
            break;
        }
        }
    }

    // Changes the sheet list: a sheet's Id, a sheet dropped or repeated.
    void sheetList()
    {
        const auto books = where(isWorkbook);
        if (books.empty()) return;
        std::string& xml = e_[pick(books)].data;
        const auto sheets = elements(xml, "sheet");
        if (sheets.empty()) return;
        auto [begin, end] = pick(sheets);
        switch (below(3)) {
        case 0: setAttribute(xml, begin, end, "r:id", anId()); break;
        case 1: xml.erase(begin, end - begin); break;
        default: {
            std::string copy = xml.substr(begin, end - begin);
            setAttribute(copy, 0, copy.size(), "name", "Copy" + std::to_string(below(100)));
            setAttribute(copy, 0, copy.size(), "sheetId", std::to_string(100 + below(100)));
            if (chance(50)) setAttribute(copy, 0, copy.size(), "r:id", anId());
            xml.insert(end, copy);
            break;
        }
        }
    }

    std::vector<Entry>& e_;
};

// A figure of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 when
// there is none.
long statusKiB(const char* field)
{
    std::FILE* f = std::fopen("/proc/self/status", "r");
    long value = -1;
    char line[256];
    const std::size_t n = std::strlen(field);
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, field, n) == 0) value = std::atol(line + n);
    if (f) std::fclose(f);
    return value;
}

// Brings the peak resident memory (VmHWM) down to the present; false when
// the system does not let it.
bool resetPeakMemory()
{
    std::FILE* f = std::fopen("/proc/self/clear_refs", "w");
    if (!f) return false;
    const bool written = std::fputs("5", f) >= 0;
    return std::fclose(f) == 0 && written;
}

// The processor time of the process (every thread), so that a run starved
// of the processor by a busy machine is not taken for a slow one.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

}  // namespace

extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t maxSize, unsigned int seed)
{
    std::vector<Entry> entries = entriesOf(data, size);
    if (entries.empty()) return LLVMFuzzerMutate(data, size, maxSize);
    // Now and then the bytes of one part change, as a producer's slip would.
    std::minstd_rand rng(seed);
    if (rng() % 10 == 0) {
        Entry& e = entries[rng() % entries.size()];
        const std::size_t room = std::min<std::size_t>(e.data.size() * 2 + 64, 1 << 16);
        const std::size_t keep = std::min(e.data.size(), room);
        e.data.resize(room);
        e.data.resize(LLVMFuzzerMutate(reinterpret_cast<uint8_t*>(&e.data[0]), keep, room));
    } else {
        Mutator(entries, static_cast<unsigned>(rng())).mutate();
    }
    const std::string text = toText(entries);
    if (text.size() > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memcpy(data, text.data(), text.size());
    return text.size();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::uint8_t> packed;
    std::vector<Entry> entries;
    unsigned zeros = 0;  // MiB in parts that nothing reads
    bool otherForm = false;
    if (input.substr(0, 2) != "PK") {
        entries = fromText(input);
        if (entries.empty() || entries.size() > 0xFFFF) return 0;
        for (const Entry& e : entries) {
            if (e.name.size() > 0xFFFF) return 0;
            zeros += zerosOf(e);
            otherForm = otherForm || (e.name == kFormEntry && e.data.compare(0, 5, "plain") != 0);
        }
        // (A package of more zeros than a package may hold is refused.)
        if (zeros > 2 * kMostZeros) return 0;
        packed = packText(entries, false);
        data = packed.data();
        size = packed.size();
    }

    celvo::test::BookHandle h(celvo::createXlsxBook());
    if (!h.book) return 0;
    // The peak memory of a load with large parts that nothing reads grows by
    // far less than they would take inflated.
    const bool measure = zeros >= 256 && resetPeakMemory();
    const long residentBefore = measure ? statusKiB("VmRSS:") : 0;
    double start = cpuSeconds();
    if (!fuzz::loads(kTarget, *h.book, data, size)) {
        if (otherForm) {
            const std::vector<std::uint8_t> plain = packText(entries, true);
            celvo::test::BookHandle p(celvo::createXlsxBook());
            if (p.book && p.book->loadFromMemory(reinterpret_cast<const char*>(plain.data()),
                                                 static_cast<unsigned>(plain.size()))) {
                std::fprintf(stderr, "%s\n", h.book->errorMessage());
                fuzz::fail(kTarget, "a package in the ZIP64 form is refused while its plain form loads");
            }
        }
        return 0;
    }
    const double loading = cpuSeconds() - start;
    if (measure) {
        const long growth = (statusKiB("VmHWM:") - residentBefore) / 1024;
        if (growth > static_cast<long>(zeros / 2)) {
            std::fprintf(stderr, "%ld MiB more for a load with %u MiB in parts that nothing reads\n", growth, zeros);
            fuzz::fail(kTarget, "parts that nothing reads take memory on load");
        }
    }
    // Saving writes what loading read, and deflates it: a save that takes
    // many times the processor time of the load walks something over and
    // over. The book saved as it was loaded reads as it did, the cached
    // results of its formulas too.
    auto save = [&](const char*& saved, unsigned& savedSize) {
        const double began = cpuSeconds();
        if (!h.book->saveToMemory(&saved, &savedSize)) {
            // A book that loads can be saved: what could not be is refused
            // by the load.
            std::fprintf(stderr, "%s\n", h.book->errorMessage());
            fuzz::fail(kTarget, "a book that loaded is not saved");
        }
        const double saving = cpuSeconds() - began;
        if (saving > 5 + 20 * loading) {
            std::fprintf(stderr, "load %.3f s, save %.3f s\n", loading, saving);
            fuzz::fail(kTarget, "the save is far slower than the load");
        }
    };
    const std::u16string unwritten = celvo::test::bookText(*h.book);
    const char* saved = nullptr;
    unsigned savedSize = 0;
    save(saved, savedSize);
    fuzz::loadsAgain(kTarget, celvo::createXlsxBook, saved, savedSize, &unwritten);

    // A text written into a new cell makes the string table grow: a cell
    // that named an item past the table would read it. Every other cell
    // reads as it did before the text was written, before and after a save.
    // Beside it a date of a new cell format: the saved book reads both, so
    // that its string table and its styles must be those it names.
    std::u16string probe;
    if (celvo::ISheetT* s = h.book->sheetCount() > 0 ? h.book->sheet(0) : nullptr) {
        const int row = s->lastRow();
        const char16_t* text = u"written by the fuzz target";
        if (row >= 0 && row < 1048576 && s->writeString(row, 0, text, nullptr)) {
            auto line = [&](int col, int type, const std::u16string& value) {
                std::u16string out;
                celvo::test::putInt(out, row);
                out += u',';
                celvo::test::putInt(out, col);
                out += u' ';
                celvo::test::putInt(out, type);
                return out + u" " + value + u"\n";
            };
            probe = line(0, celvo::CELLTYPE_STRING, text);
            celvo::IFormatT* date = h.book->addFormat(nullptr);
            if (date) {
                date->setNumFormat(14);
                if (s->writeNumber(row, 1, 45000, date)) {
                    std::u16string value;
                    celvo::test::putNumber(value, 45000);
                    probe += line(1, celvo::CELLTYPE_NUMBER, value + u" date");
                }
            }
        }
    }
    auto withoutProbe = [&](std::u16string text) {
        const std::size_t at = probe.empty() ? std::u16string::npos : text.find(probe);
        if (at != std::u16string::npos) text.erase(at, probe.size());
        return text;
    };
    if (withoutProbe(celvo::test::bookText(*h.book)) != unwritten) {
        celvo::test::printDifference(unwritten, withoutProbe(celvo::test::bookText(*h.book)));
        fuzz::fail(kTarget, "writing a new cell changes what other cells read");
    }
    // A book whose cells changed saves its formulas without their cached
    // results, for applications to compute (the book itself still reads
    // them), so that a formula or a cell of an array formula reads otherwise
    // once saved: the book saved again loads, and the cells written read
    // back.
    const bool probeShown = !probe.empty() && celvo::test::bookText(*h.book).find(probe) != std::u16string::npos;
    save(saved, savedSize);
    fuzz::loadsAgain(kTarget, celvo::createXlsxBook, saved, savedSize, nullptr, [&](const std::u16string& after) {
        if (probeShown && after.find(probe) == std::u16string::npos)
            fuzz::fail(kTarget, "the cells written read otherwise after a save");
    });
    return 0;
}
