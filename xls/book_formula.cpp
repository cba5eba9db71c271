#include "xls/book_formula.h"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "xls/book.h"
#include "xls/book_links.h"
#include "celvo/xlerror.h"
#include "xls/codepage.h"
#include "shared/sheetname.h"
#include "platform/bytes.h"
#include "xls/sheet.h"

namespace celvo {

namespace {

constexpr std::uint16_t kNameBuiltIn = 0x0020;

const char16_t* const kBuiltInNames[] = {
    u"Consolidate_Area", u"Auto_Open",  u"Auto_Close",    u"Extract",         u"Database",
    u"Criteria",         u"Print_Area", u"Print_Titles",  u"Recorder",        u"Data_Form",
    u"Auto_Activate",    u"Auto_Deactivate", u"Sheet_Title", u"_FilterDatabase",
};

constexpr std::uint16_t kSelfLink = 0x0401;
// What a formula written into the book meets in a link too short to read.
constexpr const char* kDamagedLink = "a link to another workbook is damaged (SUPBOOK is cut short)";
constexpr std::uint16_t kAddInLink = 0x3A01;

// A SUPBOOK record, the CONTINUE records that go on with it, and the
// EXTERNNAME records that follow it.
struct Link {
    const RawRecord* supBook = nullptr;
    std::vector<const RawRecord*> continues;
    std::vector<const RawRecord*> names;
};

// The records of the book's links in file order: each block's SUPBOOK and
// the records kept with it.
std::vector<const RawRecord*> linkRecords(BookImplT& book)
{
    std::vector<const RawRecord*> list;
    for (const SupBook& block : book.supBooks()) {
        list.push_back(&block.supBook);
        for (const RawRecord& r : block.records) list.push_back(&r);
    }
    return list;
}

// The CONTINUE records right after the record at `at` of a list of records.
std::vector<const RawRecord*> continuesAfter(const std::vector<const RawRecord*>& list, std::size_t at)
{
    std::vector<const RawRecord*> continues;
    for (std::size_t i = at + 1; i < list.size() && list[i]->id == kContinueId; ++i) continues.push_back(list[i]);
    return continues;
}

// Reads the body of a SUPBOOK that goes on in CONTINUE records: numbers
// read on across the end of a record; a text whose characters go on in the
// next record starts it with an option byte that says their width there.
class LinkReader {
public:
    LinkReader(const RawRecord& first, const std::vector<const RawRecord*>& continues, const char* cutShort)
        : cutShort_(cutShort)
    {
        pieces_.push_back(&first.data);
        for (const RawRecord* r : continues) pieces_.push_back(&r->data);
    }
    std::uint8_t u8()
    {
        while (at_ >= pieces_[piece_]->size()) next();
        return (*pieces_[piece_])[at_++];
    }
    std::uint16_t u16()
    {
        const std::uint8_t low = u8();
        return static_cast<std::uint16_t>(low | u8() << 8);
    }
    std::uint32_t u32()
    {
        const std::uint16_t low = u16();
        return static_cast<std::uint32_t>(low | static_cast<std::uint32_t>(u16()) << 16);
    }
    // A text of `count` characters after its option byte (and the fields
    // its bits add), its runs and phonetic block passed over.
    u16string text(std::size_t count)
    {
        StringOptions options;
        options.read(*this);
        bool wide = options.wide();
        u16string out;
        for (std::size_t i = 0; i < count; ++i) {
            if (at_ >= pieces_[piece_]->size()) {
                next();
                wide = u8() & 1;
            }
            out += wide ? static_cast<char16_t>(u16()) : u8();
        }
        for (std::size_t i = 0; i < options.tailSize(); ++i) u8();
        return out;
    }

private:
    void next()
    {
        if (piece_ + 1 >= pieces_.size()) throw xlerror(cutShort_);
        ++piece_;
        at_ = 0;
    }

    std::vector<const std::vector<std::uint8_t>*> pieces_;
    std::size_t piece_ = 0;
    std::size_t at_ = 0;
    const char* cutShort_;
};

// The supporting link at a position among the book's SUPBOOK records (the
// number that EXTERNSHEET entries give); false when there is none.
bool linkAt(BookImplT& book, std::uint16_t ordinal, Link& link)
{
    std::size_t position = 0;
    bool inside = false;
    const std::vector<const RawRecord*> list = linkRecords(book);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const RawRecord& record = *list[i];
        if (record.id == SupBook::kId) {
            inside = position++ == ordinal;
            if (inside) {
                link.supBook = &record;
                link.continues = continuesAfter(list, i);
            }
        } else if (inside && record.id == ExternName::kId) {
            link.names.push_back(&record);
        }
    }
    return link.supBook != nullptr;
}

// The EXTERNSHEET entry at index; false when there is none.
bool externSheetEntry(BookImplT& book, std::uint16_t index, Xti& entry)
{
    const InternalLink own = findInternalLink(book);
    if (!own.externSheet || index >= own.externSheet->entries.size()) return false;
    entry = own.externSheet->entries[index];
    return true;
}

// A text as it crosses out of the engine: a lone surrogate (half of a
// pair without its other half, which no UTF-8 text can hold) shows as
// U+FFFD. A link's path, its sheets' names and its names are shown so, and
// a formula's text is compared with them so: a formula printed with such a
// name names the same sheet or name when it is written back.
void showLoneSurrogates(u16string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (isHighSurrogate(c) && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF)
            ++i;
        else if (c >= 0xD800 && c <= 0xDFFF)
            text[i] = 0xFFFD;
    }
}

// A text of `count` characters after its option byte, as the record holds
// it (a lone surrogate kept).
u16string heldText(ByteReader& in, std::size_t count)
{
    StringOptions options;
    options.read(in);
    u16string text;
    for (std::size_t i = 0; i < count; ++i) text += options.wide() ? static_cast<char16_t>(in.u16()) : in.u8();
    in.skip(options.tailSize());
    return text;
}

// The same text as formulas show it.
u16string unicodeText(ByteReader& in, std::size_t count)
{
    u16string text = heldText(in, count);
    showLoneSurrogates(text);
    return text;
}

// The workbook a SUPBOOK names: its folder (decoded from the file's encoded
// form) and its file name apart, as formulas show them; the path decoded as
// the link holds it; and its sheets' names as the link holds them, which
// formulas show through showLoneSurrogates. What the link holds, a lone
// surrogate kept, tells two links or two sheets apart whose names show
// alike.
struct OtherBook {
    u16string folder;
    u16string file;
    u16string heldPath;
    std::vector<u16string> sheets;
};

// The path a SUPBOOK holds, as the applications show it. A path that
// begins with 0x01 is encoded: 0x01 and a letter name a drive ("C:\"), 0x01
// and "@" the server of a network share ("\\server"), 0x02 the root of the
// book's own drive, 0x03 a folder's end, 0x04 the folder above, 0x05 and a
// length a URL; 0x06 to 0x08 name the application's own folders, which a
// path shows as nothing. Any other control character (a NUL before the
// path, as Apache POI writes it) stands for nothing a path shows either:
// the text shown has none, so that it reads back as a formula.
void decodePath(u16view encoded, OtherBook& book)
{
    u16string path;
    const bool isEncoded = !encoded.empty() && encoded[0] == 0x01;
    for (std::size_t i = isEncoded ? 1 : 0; i < encoded.size(); ++i) {
        const char16_t c = encoded[i];
        if (c >= 0x20) {
            path += c;
            continue;
        }
        if (!isEncoded) continue;
        switch (c) {
        case 0x01:  // a drive, or "@" before the server of a network share
            if (i + 1 < encoded.size()) {
                const char16_t drive = encoded[++i];
                if (drive < 0x20) break;
                if (drive == u'@') {
                    path += u"\\\\";
                    break;
                }
                path += drive;
                path += u':';
                if (i + 1 >= encoded.size() || (encoded[i + 1] != 0x02 && encoded[i + 1] != 0x03)) path += u'\\';
            }
            break;
        case 0x02: case 0x03: path += u'\\'; break;
        case 0x04: path += u"..\\"; break;
        case 0x05:  // a URL with its length before it
            if (i + 1 < encoded.size()) ++i;
            break;
        default: break;  // the application's own folders, and what means nothing
        }
    }
    book.heldPath = path;
    showLoneSurrogates(path);
    const std::size_t cut = path.find_last_of(u"\\/");
    book.folder = cut == u16string::npos ? u16string() : path.substr(0, cut + 1);
    book.file = cut == u16string::npos ? path : path.substr(cut + 1);
}

// Reads a SUPBOOK that names another workbook; false for the book's own
// link and for add-in functions. A control character in a sheet's name
// stands for nothing the name shows, as in the path: the names hold none,
// so that a formula prints without them and names the sheet in the same
// text when it is written back.
bool otherBook(const RawRecord& record, const std::vector<const RawRecord*>& continues, OtherBook& book,
               const char* cutShort = "can't print formula: SUPBOOK is cut short")
{
    LinkReader in(record, continues, cutShort);
    const std::uint16_t sheets = in.u16();
    const std::uint16_t count = in.u16();
    if (count == kSelfLink || count == kAddInLink) return false;
    decodePath(in.text(count), book);
    for (std::uint16_t i = 0; i < sheets; ++i) {
        const std::uint16_t length = in.u16();
        u16string name = in.text(length);
        name.erase(std::remove_if(name.begin(), name.end(), [](char16_t c) { return c < 0x20; }), name.end());
        book.sheets.push_back(std::move(name));
    }
    return true;
}

bool isAddInLink(const RawRecord& record)
{
    return record.data.size() >= 4 && getU16(record.data.data() + 2) == kAddInLink;
}

// How a formula's text is matched with what the links show: first exactly,
// as the printer gave it, so that a text ReadFormula gave names what it was
// printed from; then, for a text written by hand, paths and names in any
// letter case (sheets' names as sameSheetName compares them).
enum class Matching { Exact, AnyCase };

bool samePath(u16view a, u16view b, Matching how)
{
    return how == Matching::Exact ? a == b : equalNoCase(a, b);
}

bool sameSheet(u16view a, u16view b, Matching how)
{
    return how == Matching::Exact ? a == b : sameSheetName(a, b);
}

// A link's sheets or name that a formula's text names, with what tells it
// from another that shows alike: the path and the names as the link holds
// them. Two links of one path (in any letter case) name one workbook, and
// two names of it that compare alike one sheet or name; a lone surrogate
// that shows as U+FFFD is not U+FFFD.
struct LinkedItem {
    std::uint16_t supBook = 0;
    int first = -1;
    int last = -1;
    u16string path;
    u16string firstName;
    u16string lastName;
};

bool sameLinkedSheets(const LinkedItem& a, const LinkedItem& b)
{
    return equalNoCase(a.path, b.path) && sameSheetName(a.firstName, b.firstName) &&
           sameSheetName(a.lastName, b.lastName);
}

bool sameLinkedName(const LinkedItem& a, const LinkedItem& b)
{
    return equalNoCase(a.path, b.path) && equalNoCase(a.firstName, b.firstName);
}

// The refusal of a text that names two sheets, or two names, of linked
// workbooks: their texts show alike (a lone surrogate shows as U+FFFD, as
// every text leaves the module), and no text tells them apart.
constexpr const char* kTwoLinkedSheets = "the formula names two sheets of linked workbooks that show alike";
constexpr const char* kTwoLinkedNames = "the formula names two names of linked workbooks that show alike";

}  // namespace

std::size_t damagedLink(const SupBook& block)
{
    std::vector<const RawRecord*> list{&block.supBook};
    for (const RawRecord& r : block.records) list.push_back(&r);
    std::size_t position = 0;
    for (std::size_t at = 0; at < list.size(); ++at) {
        if (list[at]->id != SupBook::kId) continue;
        ++position;
        OtherBook other;
        try {
            otherBook(*list[at], continuesAfter(list, at), other, kDamagedLink);
        } catch (const xlerror&) {
            return position;
        }
    }
    return 0;
}

std::size_t cutExternName(const SupBook& block)
{
    bool internal = isInternalSupBook(block.supBook);
    std::size_t position = 0;
    for (const RawRecord& r : block.records) {
        if (r.id == SupBook::kId) internal = isInternalSupBook(r);
        if (r.id != ExternName::kId) continue;
        ++position;
        if (internal) continue;
        // Options, two words of sheet and reserved, then the name with an
        // 8-bit count, as externalNameText reads it.
        ByteReader in(r.data, "cut");
        try {
            in.skip(6);
            unicodeText(in, in.u8());
        } catch (const xlerror&) {
            return position;
        }
    }
    return 0;
}

u16string definedNameDisplayText(const Lbl& name)
{
    const u16view text(name.text.textOrEmpty(), name.text.text ? name.text.count : 0);
    if ((name.grbit & kNameBuiltIn) && text.size() == 1 &&
        text[0] < sizeof(kBuiltInNames) / sizeof(kBuiltInNames[0]))
        return kBuiltInNames[text[0]];
    return u16string(text);
}

BookFormulaContext::BookFormulaContext(BookImplT& book, bool biff5Tokens)
    : book_(book), r1c1_(false), biff5_(biff5Tokens)
{
    const auto& sheets = book.sheets();
    r1c1_ = sheets.empty() ? false : sheets.back()->r1c1();
}

int BookFormulaContext::sheetCount() const { return static_cast<int>(book_.sheets().size()); }

u16string BookFormulaContext::sheetName(int index) const
{
    return book_.sheets().at(static_cast<std::size_t>(index))->nameText();
}

void BookFormulaContext::findSheetRange(u16view sheetText, int& first, int& last) const
{
    const u16string text = unquoteSheetNameForFormula(sheetText);
    const std::size_t colon = text.find(u':');
    const u16view firstName = colon == u16string::npos ? u16view(text) : u16view(text).substr(0, colon);
    const u16view lastName = colon == u16string::npos ? u16view(text) : u16view(text).substr(colon + 1);
    first = book_.sheetNamed(firstName);
    last = book_.sheetNamed(lastName);
    if (first < 0 || last < 0) throw xlerror("sheet is not found");
}

std::uint16_t BookFormulaContext::externSheetIndex(int first, int last)
{
    return findOrAddInternalExternSheet(book_, first, last);
}

bool BookFormulaContext::externSheetRange(std::uint16_t index, int& first, int& last) const
{
    return internalExternSheetRange(book_, index, first, last);
}

std::uint32_t BookFormulaContext::definedNameIndex(u16view name) const
{
    const auto& names = book_.names();
    for (std::size_t i = 0; i < names.size(); ++i)
        if (equalNoCase(definedNameDisplayText(names[i]), name)) return static_cast<std::uint32_t>(i + 1);
    return 0;
}

bool BookFormulaContext::definedNameText(std::uint32_t index, u16string& name) const
{
    // A BIFF5 book keeps its NAME records as they were read.
    if (book_.biffVersion() <= 0x0500) return biff5NameText(index, name);
    const auto& names = book_.names();
    if (index == 0 || index > names.size()) return false;
    name = definedNameDisplayText(names[index - 1]);
    return true;
}

bool BookFormulaContext::externalSheetText(std::uint16_t index, u16string& text) const
{
    Xti entry;
    Link link;
    OtherBook other;
    if (!externSheetEntry(book_, index, entry) || !linkAt(book_, entry.supBook, link) ||
        !otherBook(*link.supBook, link.continues, other))
        return false;
    const auto sheet = [&other](int i) -> const u16string* {
        return i >= 0 && static_cast<std::size_t>(i) < other.sheets.size() ? &other.sheets[static_cast<std::size_t>(i)]
                                                                            : nullptr;
    };
    const u16string* first = sheet(entry.firstSheet);
    const u16string* last = sheet(entry.lastSheet);
    if (!first || !last) return false;
    text = other.folder + u'[' + other.file + u']' + *first;
    if (entry.lastSheet != entry.firstSheet) text += u':' + *last;
    showLoneSurrogates(text);
    return true;
}

bool BookFormulaContext::findExternalSheets(u16view sheetText, ExternalSheets& found) const
{
    u16string text = unquoteSheetNameForFormula(sheetText);
    showLoneSurrogates(text);
    if (text.find(u'[') == u16string::npos || text.find(u']') == u16string::npos) return false;
    // The links are few; each that reads as the text and lists the sheets
    // is one the text names. A link's path and its sheets' names may hold
    // brackets too: the workbook's text is the link's own, whichever bracket
    // ends it. A text that names two sheets that show alike is refused,
    // never taken for one of them.
    struct Shown {
        std::size_t ordinal;
        OtherBook other;
        u16string bookText;            // the folder and the file in brackets
        std::vector<u16string> sheets;  // as formulas show them
    };
    std::vector<Shown> links;
    const std::vector<const RawRecord*> list = linkRecords(book_);
    std::size_t position = 0;
    for (std::size_t at = 0; at < list.size(); ++at) {
        const RawRecord& record = *list[at];
        if (record.id != SupBook::kId) continue;
        const std::size_t ordinal = position++;
        Shown link{ordinal, {}, {}, {}};
        if (ordinal > 0xFFFF || !otherBook(record, continuesAfter(list, at), link.other, kDamagedLink)) continue;
        link.bookText = link.other.folder + u'[' + link.other.file + u']';
        if (text.size() < link.bookText.size() ||
            !equalNoCase(u16view(text).substr(0, link.bookText.size()), link.bookText))
            continue;
        link.sheets = link.other.sheets;
        for (u16string& name : link.sheets) showLoneSurrogates(name);
        links.push_back(std::move(link));
    }
    for (const Matching how : {Matching::Exact, Matching::AnyCase}) {
        std::optional<LinkedItem> named;
        bool two = false;
        for (const Shown& link : links) {
            if (!samePath(u16view(text).substr(0, link.bookText.size()), link.bookText, how)) continue;
            const std::vector<u16string>& held = link.other.sheets;
            const u16view sheets = u16view(text).substr(link.bookText.size());
            // A sheet name with a colon is taken whole before the colon is
            // read as the end of the first of a range.
            u16view firstName = sheets, lastName = sheets;
            bool listed = false;
            for (const u16string& name : link.sheets) listed = listed || sameSheet(name, sheets, how);
            if (!listed) {
                const std::size_t colon = sheets.find(u':');
                firstName = sheets.substr(0, colon);
                lastName = colon == u16view::npos ? firstName : sheets.substr(colon + 1);
            }
            int first = -1, last = -1;
            for (std::size_t i = 0; i < link.sheets.size() && i <= 0x7FFF; ++i) {
                for (auto [end, name] : {std::pair<int*, u16view>(&first, firstName), {&last, lastName}}) {
                    if (!sameSheet(link.sheets[i], name, how)) continue;
                    if (*end < 0) *end = static_cast<int>(i);
                    else if (!sameSheetName(held[i], held[static_cast<std::size_t>(*end)])) two = true;
                }
            }
            if (first < 0 || last < 0) continue;
            LinkedItem here{static_cast<std::uint16_t>(link.ordinal), first, last, link.other.heldPath,
                            held[static_cast<std::size_t>(first)], held[static_cast<std::size_t>(last)]};
            if (!named) named = std::move(here);
            else if (!sameLinkedSheets(*named, here)) two = true;
        }
        if (two) throw xlerror(kTwoLinkedSheets);
        if (!named) continue;
        found.supBook = named->supBook;
        found.first = named->first;
        found.last = named->last;
        return true;
    }
    throw xlerror("sheet is not found");
}

bool BookFormulaContext::findExternalName(u16view bookText, u16view name, std::uint16_t& supBook,
                                          std::uint16_t& number) const
{
    // A path may hold a bracket, and be empty.
    u16string text = unquoteSheetNameForFormula(bookText);
    showLoneSurrogates(text);
    u16string shownName(name);
    showLoneSurrogates(shownName);
    // The links are few; each that reads as the text and holds the name is
    // one the text names. A text that names two names that show alike is
    // refused, never taken for one of them.
    const std::vector<const RawRecord*> list = linkRecords(book_);
    for (const Matching how : {Matching::Exact, Matching::AnyCase}) {
        std::optional<LinkedItem> named;
        bool two = false;
        std::size_t position = 0;
        std::size_t names = 0;  // the EXTERNNAME records after the link in hand
        std::optional<u16string> candidate;  // the path the link in hand holds, when it reads as the text
        for (std::size_t at = 0; at < list.size() && !two; ++at) {
            const RawRecord& record = *list[at];
            if (record.id == SupBook::kId) {
                const std::size_t ordinal = position++;
                OtherBook other;
                candidate.reset();
                if (ordinal <= 0xFFFF && !isAddInLink(record) &&
                    otherBook(record, continuesAfter(list, at), other, kDamagedLink) &&
                    samePath(other.folder + other.file, text, how))
                    candidate = std::move(other.heldPath);
                names = 0;
                continue;
            }
            if (record.id != ExternName::kId || !candidate || ++names > 0xFFFF) continue;
            // Options, two words of sheet and reserved, then the name with an
            // 8-bit count; a record too short to hold it names nothing.
            if (record.data.size() < 8) continue;
            ByteReader in(record.data, kDamagedLink);
            in.skip(6);
            const std::size_t count = in.u8();
            u16string held;
            try {
                held = heldText(in, count);
            } catch (const xlerror&) {
                continue;  // a record too short to hold it names nothing
            }
            u16string shown = held;
            showLoneSurrogates(shown);
            if (how == Matching::Exact ? shown != shownName : !equalNoCase(shown, shownName)) continue;
            LinkedItem here;
            here.supBook = static_cast<std::uint16_t>(position - 1);
            here.first = static_cast<int>(names);
            here.path = *candidate;
            here.firstName = std::move(held);
            if (!named) named = std::move(here);
            else if (!sameLinkedName(*named, here)) two = true;
        }
        if (two) throw xlerror(kTwoLinkedNames);
        if (!named) continue;
        supBook = named->supBook;
        number = static_cast<std::uint16_t>(named->first);
        return true;
    }
    return false;
}

std::uint16_t BookFormulaContext::externalSheetIndex(const ExternalSheets& sheets)
{
    return findOrAddExternSheet(book_, sheets.supBook, sheets.first, sheets.last);
}

bool BookFormulaContext::externalNameText(std::uint16_t index, std::uint16_t number, u16string& text) const
{
    Xti entry;
    Link link;
    if (!externSheetEntry(book_, index, entry) || !linkAt(book_, entry.supBook, link)) return false;
    // Under the book's own link, which has no EXTERNNAME records, the number
    // counts the book's own NAME records ("Sheet1!Name" as Excel writes it):
    // the name prints as a name token of that number does.
    if (isInternalSupBook(*link.supBook)) return definedNameText(number, text);
    if (number == 0 || number > link.names.size()) return false;
    // Options, two words of sheet and reserved, then the name with an
    // 8-bit count.
    ByteReader in(link.names[number - 1u]->data, "can't print formula: EXTERNNAME is cut short");
    in.skip(6);
    const u16string name = unicodeText(in, in.u8());
    OtherBook other;
    if (isAddInLink(*link.supBook) || !otherBook(*link.supBook, link.continues, other)) {
        text = name;
        return true;
    }
    text = quoteExternalForFormula(other.folder + other.file) + u'!' + name;
    return true;
}

bool BookFormulaContext::biff5NameText(std::uint32_t index, u16string& name) const
{
    if (index == 0) return false;
    std::uint32_t seen = 0;
    for (const RawRecord& record : book_.rawRecords()) {
        if (record.id != Lbl::kId || ++seen != index) continue;
        // Options, key, name length, token length, two sheet words, four
        // lengths of menu texts, then the name in the book's code page.
        ByteReader in(record.data, "can't print formula: NAME is cut short");
        const std::uint16_t options = in.u16();
        in.skip(1);
        const std::size_t count = in.u8();
        in.skip(10);
        const std::uint8_t* text = in.take(count);
        if ((options & kNameBuiltIn) && count == 1 && text[0] < sizeof(kBuiltInNames) / sizeof(kBuiltInNames[0])) {
            name = kBuiltInNames[text[0]];
            return true;
        }
        name = narrowText(text, count);
        return true;
    }
    return false;
}

u16string BookFormulaContext::narrowText(const std::uint8_t* bytes, std::size_t size) const
{
    CodePageText codePage(book_.codePage());
    return codePage.decode(bytes, size);
}

}  // namespace celvo
