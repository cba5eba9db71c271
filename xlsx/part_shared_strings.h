// The shared-strings part ("/xl/sharedStrings.xml"): the texts that string
// cells name by their place in the table.
//
// The table is held in its binding as read: plain items (a text alone),
// rich items (runs with their properties), phonetic runs and properties,
// and whatever of other namespaces the part held are all written back.
// Only plain items are found again by their text: a plain write never takes
// the place of a rich item, whose runs would format the new cell.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ooxml/sml-sharedStringTable.h"
#include "xlsx/part.h"
#include "platform/bulk.h"
#include "platform/bulk_vector.h"
#include "platform/stamp.h"
#include "platform/text.h"

namespace sheet {
class c_CT_Rst;
}

namespace celvo {

// The whole text of an inline string of a cell: its own text, or its runs
// joined (phonetic runs left out).
u16string richText(const sheet::c_CT_Rst& item);

class SharedStrings final : public XmlFile<sharedStringTable::c_sst> {
public:
    // An empty table.
    SharedStrings();
    // The table of a part's bytes; "data is empty" for none.
    SharedStrings(const char* data, std::size_t size);
    // The same from a source of the part's bytes, which holds some.
    explicit SharedStrings(nimb::c_read& source);
    // The index refers to the items' own texts.
    SharedStrings(const SharedStrings&) = delete;
    SharedStrings& operator=(const SharedStrings&) = delete;

    std::size_t size() const noexcept { return root_.si.size(); }
    // The table's state: a fresh stamp whenever an item leaves the table or
    // takes another place (appended items leave the others as they were).
    std::uint64_t stamp() const noexcept { return stamp_; }
    // The place of a plain item of this text, a new item when there is none.
    std::uint32_t addString(u16view text);

    // What a call that adds strings gives back when its later steps fail:
    // the items past the mark go with their keys, and the counts are as
    // they were. Needs no memory.
    struct Mark {
        std::size_t items = 0;
        std::size_t keys = 0;
        nimb::c_simple<unsigned long long> count;
        nimb::c_simple<unsigned long long> uniqueCount;
    };
    Mark mark() const { return Mark{root_.si.size(), keys_.size(), root_.count, root_.uniqueCount}; }
    void rollback(const Mark& mark) noexcept;
    // The text of an item (runs joined), valid until the table changes;
    // throws "index is out of range or no value" for a place the table does
    // not hold.
    u16view getString(std::uint32_t index) const;
    bool isRich(std::uint32_t index) const;

    // Keeps only the items whose `keep` is true, in their order: item i
    // takes the place of the items kept before it. Rich items stay whole.
    // The counts written become `cells` string cells and the items kept.
    // When memory runs out, the table is as it was.
    void retain(const std::vector<bool>& keep, std::uint64_t cells);

    // Writes the table with its count of items made true.
    void serialize(std::string& out) override;
    void write(std::ostream& out) override;

private:
    // The index of the items, or of those `keep` keeps at the places they
    // will take.
    void buildIndex(const std::vector<bool>* keep = nullptr);
    // Appends a text to keys_; returns its offset there.
    std::uint32_t keepText(u16view text);
    // Plain items by their text: an open-addressed table, at most half
    // full, over a copy of the texts kept side by side, so that a look-up
    // mostly touches one slot and one text near the others.
    struct Slot {
        std::uint32_t offset = 0;  // of the text in keys_
        std::uint32_t length = 0;
        std::uint32_t check = 0;   // high bits of the text's hash
        std::uint32_t place = 0;   // the item's place + 1; 0 for an empty slot
    };
    using Slots = BulkVector<Slot>;
    Slot* findSlot(u16view text, std::size_t hash);
    // Room in the table for this many items (its size a power of two).
    void reserveIndex(std::size_t items);
    void indexItem(u16view text, std::uint32_t place);
    // The index, the texts and the joined texts are in blocks of their own
    // once large: like the items (in the pool), they go back to the system
    // with the table.
    Slots slots_;
    std::size_t indexed_ = 0;
    std::uint64_t stamp_ = freshStamp();
    BulkVector<char16_t> keys_;
    // The joined texts of items that have runs (their own text, when they
    // have one, and the texts of their runs), kept in keys_, in the order
    // of their places.
    struct Joined {
        std::uint32_t place = 0;
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };
    BulkVector<Joined> joined_;
};

}  // namespace celvo
