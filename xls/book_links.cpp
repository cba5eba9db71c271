/*
 * Keeps the book's own SUPBOOK link and the EXTERNSHEET entries that point into it, and also finds
 * or appends entries for other links. findInternalLink walks the SUPBOOK blocks in order, counting
 * every SUPBOOK record to get the internal link's ordinal and taking the first list a block
 * writes. internalLink builds on it, creating the record or list when missing. The internal
 * find/add functions call follow on the book's InternalXtiIndex before find, and append through
 * appendEntry so that the list and index stay in step.
 */
#include "xls/book_links.h"

#include <algorithm>
#include <climits>

#include "xls/book.h"
#include "celvo/xlerror.h"
#include "platform/bytes.h"

namespace celvo {

namespace {

// Kept below 0x10000 so that the last index, size minus one, still fits the uint16_t that callers
// get back.
constexpr std::size_t kMaxExternSheetEntries = 0xFFFF;

// The sheet count in the first two bytes, cut to 16 bits by the cast, then 0x01 0x04: the exact
// four-byte shape that isInternalSupBook accepts.
std::vector<std::uint8_t> internalSupBookBody(std::size_t sheetCount)
{
    std::vector<std::uint8_t> body(4);
    putU16(body.data(), static_cast<std::uint16_t>(sheetCount));
    body[2] = 0x01;
    body[3] = 0x04;
    return body;
}

// Entries hold int16_t sheets, so a value outside that range matches none; checking first keeps
// key's 16-bit cast from folding 65536 onto 0.
bool fitsAnEntry(int sheet) noexcept { return sheet >= INT16_MIN && sheet <= INT16_MAX; }

// Appends an entry of the link `ordinal` to the list that `index` follows,
// noting it there too: both take it, or neither does.
std::uint16_t appendEntry(ExternSheet& list, std::uint16_t ordinal, int first, int last, InternalXtiIndex& index)
{
    std::vector<Xti>& entries = list.entries;
    if (entries.size() >= kMaxExternSheetEntries) throw xlerror("too many EXTERNSHEET entries");
    Xti entry;
    entry.supBook = ordinal;
    entry.firstSheet = static_cast<std::int16_t>(first);
    entry.lastSheet = static_cast<std::int16_t>(last);
    // Room first, so that the entry goes in without failing once the index
    // holds it.
    if (entries.size() == entries.capacity()) entries.reserve(std::max<std::size_t>(8, entries.size() * 2));
    // add runs before push_back: if it throws, nothing was appended. reserve above means push_back
    // finds room, and added then counts the entry as taken in.
    index.add(entries.size(), entry.firstSheet, entry.lastSheet);
    entries.push_back(entry);
    index.added();
    return static_cast<std::uint16_t>(entries.size() - 1);
}

}  // namespace

void InternalXtiIndex::follow(const ExternSheet& list, std::uint16_t ordinal)
{
    const std::vector<Xti>& entries = list.entries;
    auto takeIn = [&](std::unordered_map<std::uint32_t, std::uint16_t>& index, std::size_t from) {
        // Places above 0xFFFF cannot be stored as uint16_t, so they are left out.
        for (std::size_t i = from; i < entries.size() && i <= 0xFFFF; ++i) {
            const Xti& e = entries[i];
            // emplace leaves an existing key alone, so of equal entries the earliest stays.
            if (e.supBook == ordinal) index.emplace(key(e.firstSheet, e.lastSheet), static_cast<std::uint16_t>(i));
        }
    };
    // Same list and link, not shorter: only entries past length_ are new. Otherwise the map is
    // built aside and swapped in, so a throw leaves the old index whole.
    if (list_ == &list && ordinal_ == ordinal && length_ <= entries.size()) {
        // Entries appended since are taken in where the index stands: when
        // memory runs out halfway, those taken in are taken in again later,
        // and an entry found first stays the one found.
        takeIn(first_, length_);
    } else {
        std::unordered_map<std::uint32_t, std::uint16_t> made;
        made.reserve(entries.size());
        takeIn(made, 0);
        first_.swap(made);
        list_ = &list;
        ordinal_ = ordinal;
    }
    // Set only after takeIn finishes; a throw keeps the old length, so the next call takes those
    // entries in again.
    length_ = entries.size();
}

// long, so that -1 can never equal an index from 0 to 0xFFFF.
long InternalXtiIndex::find(int first, int last) const
{
    if (!fitsAnEntry(first) || !fitsAnEntry(last)) return -1;
    const auto it = first_.find(key(first, last));
    return it == first_.end() ? -1 : it->second;
}

void InternalXtiIndex::add(std::size_t place, int first, int last)
{
    // A place other than length_ means the index is not following this list's end; noting it would
    // give a wrong answer.
    if (place != length_ || place > 0xFFFF) return;
    // (An equal entry before it stays the one found.)
    first_.emplace(key(first, last), static_cast<std::uint16_t>(place));
}

// With list_ null, the next follow always builds the map again from entry 0.
void InternalXtiIndex::forget() noexcept
{
    first_.clear();
    list_ = nullptr;
    ordinal_ = 0;
    length_ = 0;
}

bool isInternalSupBook(const RawRecord& record) noexcept
{
    return record.id == SupBook::kId && record.data.size() == 4 && record.data[2] == 0x01 && record.data[3] == 0x04;
}

InternalLink findInternalLink(BookImplT& book)
{
    InternalLink link;
    std::size_t position = 0;
    // position counts every SUPBOOK record, block headers and inner records alike, so ordinal is
    // the record's place in file order; only the first internal one is kept.
    auto consider = [&](RawRecord& record) {
        if (record.id != SupBook::kId) return;
        if (!link.record && isInternalSupBook(record) && position <= 0xFFFF) {
            link.record = &record;
            link.ordinal = static_cast<std::uint16_t>(position);
        }
        ++position;
    };
    for (SupBook& block : book.supBooks()) {
        consider(block.supBook);
        for (RawRecord& r : block.records) consider(r);
        if (!link.externSheet && block.hasXti) link.externSheet = &block.externSheet;
    }
    return link;
}

InternalLink internalLink(BookImplT& book)
{
    InternalLink link = findInternalLink(book);
    // Both present: the book is left as it was.
    if (link.record && link.externSheet) return link;
    std::vector<SupBook>& blocks = book.supBooks();
    const std::size_t sheets = book.sheets().size();
    // A book without blocks gets one whose header is the internal SUPBOOK, so its ordinal is 0.
    if (blocks.empty()) {
        SupBook& block = blocks.emplace_back();
        block.supBook.id = SupBook::kId;
        block.supBook.data = internalSupBookBody(sheets);
        block.hasXti = true;
        return findInternalLink(book);
    }
    // The EXTERNSHEET list follows every SUPBOOK record: a new SUPBOOK goes
    // into the block that writes the list (or into the last block, which
    // then writes one).
    SupBook* home = nullptr;
    for (SupBook& block : blocks)
        if (block.hasXti) {
            home = &block;
            break;
        }
    if (!home) home = &blocks.back();
    home->hasXti = true;
    // When only the list was missing, setting hasXti above is enough; an internal record already
    // present is not added twice.
    if (!link.record) home->records.push_back(RawRecord{SupBook::kId, internalSupBookBody(sheets)});
    link = findInternalLink(book);
    // A record added past position 0xFFFF is not taken by findInternalLink.
    if (!link.record) throw xlerror("too many SUPBOOK records");
    return link;
}

std::uint16_t findOrAddInternalExternSheet(BookImplT& book, int first, int last)
{
    const InternalLink link = internalLink(book);
    InternalXtiIndex& index = book.internalXtiIndex();
    index.follow(*link.externSheet, link.ordinal);
    const long found = index.find(first, last);
    if (found >= 0) return static_cast<std::uint16_t>(found);
    return appendEntry(*link.externSheet, link.ordinal, first, last, index);
}

// follow runs even though nothing is looked up, so that add's place check matches the list's end.
std::uint16_t addInternalExternSheet(BookImplT& book, int first, int last)
{
    const InternalLink link = internalLink(book);
    InternalXtiIndex& index = book.internalXtiIndex();
    index.follow(*link.externSheet, link.ordinal);
    return appendEntry(*link.externSheet, link.ordinal, first, last, index);
}

std::uint16_t findOrAddExternSheet(BookImplT& book, std::uint16_t supBook, int first, int last)
{
    std::vector<SupBook>& blocks = book.supBooks();
    if (blocks.empty()) throw xlerror("sheet is not found");
    // The list follows every SUPBOOK record: the first block that writes
    // one, or else the last block, which then writes it.
    ExternSheet* list = nullptr;
    for (SupBook& block : blocks)
        if (block.hasXti) {
            list = &block.externSheet;
            break;
        }
    if (!list) list = &blocks.back().externSheet;
    const std::vector<Xti>& entries = list->entries;
    // supBook is compared too, so an equal range of another link is not returned.
    for (std::size_t i = 0; i < entries.size() && i <= 0xFFFF; ++i)
        if (entries[i].supBook == supBook && entries[i].firstSheet == first && entries[i].lastSheet == last)
            return static_cast<std::uint16_t>(i);
    if (entries.size() >= kMaxExternSheetEntries) throw xlerror("too many EXTERNSHEET entries");
    Xti entry;
    entry.supBook = supBook;
    entry.firstSheet = static_cast<std::int16_t>(first);
    entry.lastSheet = static_cast<std::int16_t>(last);
    // Appended without the index; the next follow sees a longer list and takes this entry in.
    list->entries.push_back(entry);
    // Marks the block that owns the list, so a list newly started in the last block gets written.
    for (SupBook& block : blocks)
        if (&block.externSheet == list) block.hasXti = true;
    return static_cast<std::uint16_t>(list->entries.size() - 1);
}

bool internalExternSheetRange(BookImplT& book, std::uint16_t index, int& first, int& last)
{
    const InternalLink link = findInternalLink(book);
    // Nothing is created here; without a record, list or entry, the answer is false.
    if (!link.record || !link.externSheet || index >= link.externSheet->entries.size()) return false;
    const Xti& e = link.externSheet->entries[index];
    if (e.supBook != link.ordinal) return false;
    first = e.firstSheet;
    last = e.lastSheet;
    return true;
}

void updateInternalSheetCount(BookImplT& book)
{
    const InternalLink link = findInternalLink(book);
    // Does nothing when the book has no internal record; the count is cut to 16 bits.
    if (link.record) putU16(link.record->data.data(), static_cast<std::uint16_t>(book.sheets().size()));
}

}  // namespace celvo
