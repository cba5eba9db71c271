// The shared string table of a .xls book: every string cell refers to one
// entry by position. A hash index (FNV-1 over the UTF-16 units of the text)
// finds an equal entry without scanning the table.
#pragma once

#include <cstdint>
#include <vector>

#include "xls/biff_stream.h"
#include "xls/biff_string.h"
#include "platform/bulk_vector.h"
#include "platform/mempool.h"
#include "platform/stamp.h"
#include "platform/text.h"

namespace celvo {

// 32-bit FNV-1 over the text's code units.
std::uint32_t sstHash(u16view text) noexcept;
// Equal texts, equal run and phonetic flags, no phonetic block, equal runs.
bool sstEqual(const RichString& a, const RichString& b) noexcept;

class SST {
public:
    static constexpr std::uint16_t kId = 0x00FC;

    // The characters of new entries go into the pool.
    explicit SST(MemPool& pool);
    ~SST();
    SST(const SST&) = delete;
    SST& operator=(const SST&) = delete;

    // Finds an equal entry (unless force) or appends the entry; *added tells
    // which. The index then maps the entry's text to the returned position.
    unsigned add(const RichString& entry, bool force, bool* added = nullptr);
    // Replaces the entry at position; the old text no longer leads to it.
    // When memory runs out, the table is as it was.
    void setString(unsigned position, const RichString& entry);
    // A string cell's new text: an equal entry, else an entry no cell uses
    // any more (given the text), else a new one; the entry counts one more
    // cell. When memory runs out, the table and its counts are as they were.
    unsigned addString(u16view text, bool force = false);
    // The text of the entry at `index`, which one cell alone uses, written
    // over. The new text takes a block that goes back when the entry is
    // written over again, so that a cell written again and again keeps one
    // text and not all it ever held. When memory runs out, the table is as
    // it was.
    void replaceString(unsigned index, u16view text);

    // The cells that use each entry, counted so that a cell written over
    // knows at once whether it alone uses its entry, and so that an entry
    // that the last of its cells left is taken by the next new text rather
    // than a new entry. Entries that no cell used when the table was read
    // keep their place and text: only those that edits left are taken.
    void use(std::size_t index) noexcept;
    void release(std::size_t index) noexcept;
    bool usedByOthers(std::size_t index) const noexcept { return index < uses_.size() && uses_[index].cells > 1; }
    // The uses of all entries (for the check of the counts at a save).
    std::size_t uses() const noexcept;

    std::size_t size() const noexcept { return entries_.size(); }
    // The table's state: a fresh stamp whenever an entry's text changes or
    // the table is emptied (appended entries leave the others as they were).
    std::uint64_t stamp() const noexcept { return stamp_; }
    const RichString& at(std::size_t i) const { return entries_.at(i); }
    void clear();

    // SST record with its CONTINUE records: the counts, then cstUnique
    // strings taken at the positions the file gives them.
    void read(RecordCursor& in);
    // The SST record, continued where the strings need it.
    void write(BiffOutput& out);
    // At least the bytes write() puts for plain strings (two bytes a
    // character), for the room a stream is written into.
    std::size_t sizeHint() const noexcept;

    std::uint32_t cstTotal = 0;
    std::uint32_t cstUnique = 0;

private:
    // The index: open addressing over slots that keep each text's hash
    // beside its position, so that a probe compares hashes without going to
    // the entries, and texts only when the hashes are equal.
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr std::uint32_t kDeleted = 0xFFFFFFFEu;
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t position = kEmpty;
    };
    // The first slot a hash probes.
    std::size_t slotOf(std::uint32_t hash) const noexcept;
    // Position of an entry equal to e, or -1.
    long long find(const RichString& e) const;
    long long find(const RichString& e, std::uint32_t hash) const;
    // Maps the entry at `position` (its text not in the index yet).
    void index(std::uint32_t position, std::uint32_t hash);
    // Room for `count` texts in the index; rebuildIndex makes it anew.
    void reserveIndex(std::size_t count);
    void rebuildIndex(std::size_t count);
    // Appends the entry and its key.
    std::uint32_t append(const RichString& entry, std::uint32_t hash);
    // Drops the index's key for position i when it is there.
    void unindex(std::uint32_t i);
    // Room in the index for one more key, so that index() then needs no
    // memory.
    void reserveOneKey();
    // The next entry that edits left unused, or kNoEntry; such entries form
    // a stack through Use::next. An entry taken again by an equal text stays
    // on the stack until it comes up, where it is passed over.
    std::uint32_t takeUnused() noexcept;
    // Gives back the block of an entry's text when the table owns it.
    static void freeText(RichString& entry) noexcept;

    // The entries and the index are in blocks of their own once large, as
    // the texts are in the pool's: they go back to the system with the
    // table, not to the host's heap.
    MemPool* pool_;
    std::uint64_t stamp_ = freshStamp();
    BulkVector<RichString> entries_;
    static constexpr std::uint32_t kNoEntry = 0xFFFFFFFFu;
    static constexpr std::uint32_t kNotStacked = 0xFFFFFFFEu;
    struct Use {
        std::uint32_t cells = 0;
        std::uint32_t next = kNotStacked;  // the entry below on the stack of unused ones
    };
    BulkVector<Use> uses_;  // beside entries_, one for each
    std::uint32_t unusedTop_ = kNoEntry;
    BulkVector<Slot> slots_;     // a power of two of them, at most half in use
    std::size_t slotsUsed_ = 0;  // slots not empty, deleted ones counted
    std::size_t slotsLive_ = 0;  // slots that map a text
};

}  // namespace celvo
