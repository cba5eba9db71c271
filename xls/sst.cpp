#include "xls/sst.h"

#include <algorithm>
#include <cassert>
#include <stdexcept>

#include "celvo/xlerror.h"
#include "platform/bulk.h"

namespace celvo {

std::uint32_t sstHash(u16view text) noexcept
{
    std::uint32_t h = 2166136261u;
    for (char16_t c : text) {
        h *= 16777619u;
        h ^= static_cast<std::uint32_t>(c);
    }
    return h;
}

namespace {
bool hasRuns(const RichString& s) noexcept { return (s.options & strflag::kRichRuns) != 0; }
bool hasPhonetic(const RichString& s) noexcept { return (s.options & strflag::kPhonetic) != 0; }
}  // namespace

bool sstEqual(const RichString& a, const RichString& b) noexcept
{
    if (a.view() != b.view()) return false;
    if ((a.options & 0x0C) != (b.options & 0x0C)) return false;
    if (hasPhonetic(a)) return false;
    if (hasRuns(a)) {
        const std::size_t na = a.ext ? a.ext->runs.size() : 0;
        const std::size_t nb = b.ext ? b.ext->runs.size() : 0;
        if (na != nb) return false;
        for (std::size_t i = 0; i < na; ++i) {
            const auto& ra = a.ext->runs[i];
            const auto& rb = b.ext->runs[i];
            if (ra.firstChar != rb.firstChar || ra.font != rb.font) return false;
        }
    }
    return true;
}

std::size_t SST::slotOf(std::uint32_t hash) const noexcept
{
    // The slot comes from the low bits, where FNV-1 leaves the last unit of
    // the text unmixed (texts that differ only there would crowd into
    // neighbouring slots): the bits are mixed first.
    std::uint32_t h = hash;
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    return h & (slots_.size() - 1);
}

SST::SST(MemPool& pool) : pool_(&pool) {}

SST::~SST()
{
    for (RichString& e : entries_) freeText(e);
}

void SST::freeText(RichString& entry) noexcept
{
    if (!entry.ownedText) return;
    poolFree(const_cast<char16_t*>(entry.text), (std::size_t(entry.count) + 1) * sizeof(char16_t));
    entry.text = nullptr;
    entry.ownedText = false;
}

void SST::clear()
{
    stamp_ = freshStamp();
    for (RichString& e : entries_) freeText(e);
    entries_.release();
    uses_.release();
    unusedTop_ = kNoEntry;
    slots_.release();
    slotsUsed_ = slotsLive_ = 0;
    cstTotal = 0;
    cstUnique = 0;
}

long long SST::find(const RichString& e) const { return find(e, sstHash(e.view())); }

long long SST::find(const RichString& e, std::uint32_t hash) const
{
    if (slots_.empty()) return -1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = slotOf(hash);; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.position == kEmpty) return -1;
        if (slot.hash == hash && slot.position != kDeleted && sstEqual(entries_[slot.position], e))
            return static_cast<long long>(slot.position);
    }
}

void SST::reserveIndex(std::size_t count)
{
    if (2 * count + 2 > slots_.size()) rebuildIndex(count);
}

void SST::rebuildIndex(std::size_t count)
{
    // At most half the slots in use, deleted ones counted; the deleted ones
    // are dropped here.
    std::size_t size = 16;
    while (size < 2 * count + 2) size *= 2;
    BulkVector<Slot> old;
    old.resize(size);
    old.swap(slots_);
    slotsUsed_ = 0;
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.position == kEmpty || slot.position == kDeleted) continue;
        std::size_t i = slotOf(slot.hash);
        while (slots_[i].position != kEmpty) i = (i + 1) & mask;
        slots_[i] = slot;
        ++slotsUsed_;
    }
    slotsLive_ = slotsUsed_;
}

void SST::reserveOneKey()
{
    if (2 * (slotsUsed_ + 1) + 2 > slots_.size()) rebuildIndex(std::max<std::size_t>(2 * slotsLive_, slotsLive_ + 1));
}

void SST::index(std::uint32_t position, std::uint32_t hash)
{
    reserveOneKey();
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slotOf(hash);
    while (slots_[i].position != kEmpty && slots_[i].position != kDeleted) i = (i + 1) & mask;
    if (slots_[i].position == kEmpty) ++slotsUsed_;
    slots_[i].hash = hash;
    slots_[i].position = position;
    ++slotsLive_;
    // At most half the slots in use, and a text in a slot only once a slot is in use.
    assert(2 * slotsUsed_ + 2 <= slots_.size() && slotsLive_ <= slotsUsed_);
}

std::uint32_t SST::append(const RichString& entry, std::uint32_t hash)
{
    const auto pos = static_cast<std::uint32_t>(entries_.size());
    if (pos >= kDeleted) throw xlerror("too many strings");
    uses_.push_back(Use{});
    try {
        entries_.push_back(entry);
    } catch (...) {
        uses_.pop_back();
        throw;
    }
    try {
        index(pos, hash);
    } catch (...) {
        entries_.pop_back();
        uses_.pop_back();
        throw;
    }
    return pos;
}

void SST::unindex(std::uint32_t i)
{
    // Only the key of position i itself: an equal text at another position
    // keeps its own key.
    if (slots_.empty() || i >= entries_.size()) return;
    const std::uint32_t hash = sstHash(entries_[i].view());
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t k = slotOf(hash); slots_[k].position != kEmpty; k = (k + 1) & mask) {
        if (slots_[k].position == i) {
            slots_[k].position = kDeleted;
            assert(slotsLive_ > 0);
            --slotsLive_;
            return;
        }
    }
}

unsigned SST::add(const RichString& entry, bool force, bool* added)
{
    const std::uint32_t hash = sstHash(entry.view());
    const long long found = find(entry, hash);
    if (found >= 0 && !force) {
        if (added) *added = false;
        return static_cast<unsigned>(found);
    }
    if (found >= 0) unindex(static_cast<std::uint32_t>(found));
    const std::uint32_t pos = append(entry, hash);
    if (added) *added = true;
    return pos;
}

void SST::setString(unsigned position, const RichString& entry)
{
    if (position >= entries_.size()) throw std::out_of_range("string index is out of range");
    // The index makes its room first: from here on nothing needs memory.
    reserveOneKey();
    stamp_ = freshStamp();
    unindex(position);
    const std::uint32_t hash = sstHash(entry.view());
    const long long found = find(entry, hash);
    if (found >= 0) unindex(static_cast<std::uint32_t>(found));
    freeText(entries_[position]);
    entries_[position] = entry;
    index(position, hash);
}

void SST::replaceString(unsigned index, u16view text)
{
    if (index >= entries_.size()) throw std::out_of_range("string index is out of range");
    if (text.size() > 0xFFFF) throw xlerror("string is too long");
    RichString entry;
    entry.options = strflag::kHighByte;
    entry.count = static_cast<std::uint16_t>(text.size());
    auto* block = static_cast<char16_t*>(poolAllocate((text.size() + 1) * sizeof(char16_t)));
    std::copy(text.begin(), text.end(), block);
    block[text.size()] = u'\0';
    entry.text = block;
    entry.ownedText = true;
    try {
        setString(index, entry);
    } catch (...) {
        freeText(entry);
        throw;
    }
}

void SST::use(std::size_t index) noexcept
{
    assert(uses_.size() == entries_.size());
    if (index < uses_.size()) ++uses_[index].cells;
}

void SST::release(std::size_t index) noexcept
{
    // A cell gives back only an entry it was counted for: a count never
    // goes below zero.
    assert(uses_.size() == entries_.size() && (index >= uses_.size() || uses_[index].cells > 0));
    if (index >= uses_.size() || uses_[index].cells == 0) return;
    Use& u = uses_[index];
    if (--u.cells != 0 || u.next != kNotStacked) return;
    u.next = unusedTop_;
    unusedTop_ = static_cast<std::uint32_t>(index);
}

std::size_t SST::uses() const noexcept
{
    std::size_t total = 0;
    for (const Use& u : uses_) total += u.cells;
    return total;
}

std::uint32_t SST::takeUnused() noexcept
{
    while (unusedTop_ != kNoEntry) {
        const std::uint32_t top = unusedTop_;
        Use& u = uses_[top];
        unusedTop_ = u.next;
        u.next = kNotStacked;
        if (u.cells == 0) return top;
    }
    return kNoEntry;
}

unsigned SST::addString(u16view text, bool force)
{
    if (!force && text.size() <= 0xFFFF) {
        // An entry already there needs no copy of the text.
        RichString probe;
        probe.options = strflag::kHighByte;
        probe.text = text.data();
        probe.count = static_cast<std::uint16_t>(text.size());
        const long long found = find(probe);
        if (found >= 0) {
            ++cstTotal;
            ++uses_[static_cast<std::size_t>(found)].cells;
            return static_cast<unsigned>(found);
        }
        // An entry that edits left unused takes the text: the table does
        // not grow while cells take texts and give them up again.
        const std::uint32_t unused = takeUnused();
        if (unused != kNoEntry) {
            assert(uses_[unused].cells == 0 && uses_[unused].next == kNotStacked);
            try {
                replaceString(unused, text);
            } catch (...) {
                // Back on the stack, as it was.
                uses_[unused].next = unusedTop_;
                unusedTop_ = unused;
                throw;
            }
            ++cstTotal;
            uses_[unused].cells = 1;
            return unused;
        }
    }
    bool added = false;
    const unsigned pos = add(RichString(text, *pool_), force, &added);
    assert(uses_.size() == entries_.size() && pos < uses_.size());
    ++cstTotal;
    if (added) ++cstUnique;
    ++uses_[pos].cells;
    return pos;
}

}  // namespace celvo

namespace celvo {

void SST::read(RecordCursor& in)
{
    in.setName("SST");
    if (in.length() < 8) in.fail();
    clear();
    cstTotal = in.u32();
    cstUnique = in.u32();
    const auto count = static_cast<std::int32_t>(cstUnique);
    // Room for the strings the rest of the stream can hold (three bytes at
    // least each), so that a false count reserves nothing beyond the file,
    // and for no more than kReserveAhead of them: a larger table grows as
    // its strings are read.
    if (count > 0) {
        constexpr std::size_t kReserveAhead = std::size_t(1) << 18;
        const std::size_t room =
            std::min({static_cast<std::size_t>(count), in.streamLeft() / 3, kReserveAhead});
        entries_.reserve(room);
        uses_.reserve(room);
        reserveIndex(room);
    }
    for (std::int32_t i = 0; i < count; ++i) {
        // Some writers count more strings than they store: the table ends
        // with its records, at a string boundary (empty CONTINUE records
        // included).
        while (in.atEnd() && in.nextIsContinue()) in.enterContinue();
        if (in.atEnd()) break;
        RichString s;
        s.read(in, *pool_);
        // A string whose characters went on in the 16-bit form is written
        // back in that form, so that none of them loses its high byte.
        for (char16_t c : s.view())
            if (c > 0xFF) s.options |= strflag::kHighByte;
        add(s, true);
    }
    // Bytes after the last string, and CONTINUE records after it (empty
    // ones among them), belong to the table and hold no string: they are
    // dropped, and the table is written without them.
    in.dropRest();
    while (in.tryContinue()) in.dropRest();
}

std::size_t SST::sizeHint() const noexcept
{
    std::size_t bytes = 12;
    for (const RichString& e : entries_) bytes += 3 + 2 * std::size_t(e.count);
    return bytes + bytes / kMaxRecordData * 5 + 4;
}

void SST::write(BiffOutput& out)
{
    cstUnique = static_cast<std::uint32_t>(entries_.size());
    RecordWriter w(out, kId);
    w.u32(cstTotal);
    w.u32(cstUnique);
    std::uint32_t remaining = static_cast<std::uint32_t>(kMaxRecordData - 8);
    for (const RichString& e : entries_) e.write(w, remaining);
    w.finish();
}

}  // namespace celvo
