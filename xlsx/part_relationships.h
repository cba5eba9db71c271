// A relationships part ("/_rels/.rels", "/xl/_rels/workbook.xml.rels", ...):
// the relations of one source part to other parts and to outside targets.
// The list of the binding root is the stored truth; the index by Id and the
// numbers of the Ids (the highest of which the next Id follows) follow it
// through every operation here (the list is not meant to be changed behind
// the holder's back).
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "ooxml/opc-relationships.h"
#include "xlsx/part.h"

namespace celvo {

class Relationships final : public XmlFile<relationships::c_Relationships> {
public:
    using Item = relationships::c_CT_Relationship;

    Relationships() = default;
    Relationships(const char* data, std::size_t size);
    Relationships(const Relationships& other);
    Relationships& operator=(const Relationships&) = delete;

    std::size_t size() const noexcept { return root_.Relationship.size(); }
    const Item& at(std::size_t i) const { return *root_.Relationship.at(i); }
    // The relationship with that Id (Ids compare exactly), or null.
    const Item* byId(u16view id) const;
    // The target of the relationship with that Id; empty when there is none.
    u16string targetById(u16view id) const;
    // The relationships of a type (known by its last word, see
    // packagetype::relTypeIs), in document order.
    std::vector<const Item*> ofType(u16view word) const;
    // The target of the first relationship of a type; empty when none.
    u16string firstTargetOfType(u16view word) const;
    // True when the relationship points outside the package.
    static bool isExternal(const Item& item);

    // "rId" and one more than the highest number that ends an Id of the list
    // (the number after the first three characters, read as a decimal
    // integer that may be signed; an Id of three characters or fewer, or
    // with no digits there, counts as 0). "rId1" for an empty list.
    u16string nextId() const;
    // Appends a relationship of the full type URI to an internal target;
    // returns its new Id.
    u16string add(u16view type, u16view target);
    // Appends a copy of a relationship under its own Id; throws when the Id
    // is taken.
    void addCopy(const Item& item);
    // Gives the relationship with that Id the full type URI; false when
    // there is none.
    bool setTypeById(u16view id, u16view type);
    // Gives the relationship with that Id a target; false when there is
    // none.
    bool setTargetById(u16view id, u16view target);
    // Removes the first relationship whose Id (target) equals the text
    // exactly; false when there is none.
    bool removeById(u16view id);
    bool removeByTarget(u16view target);
    // Removes relationship i.
    void removeAt(std::size_t i);
    // Removes the relationships from place `count` on, without needing
    // memory: what undoes the additions of a step that failed.
    void truncate(std::size_t count) noexcept;
    // Removes every relationship the predicate takes (called with each in
    // document order); returns how many went. When memory runs out, the
    // list is as it was.
    template <class Pred>
    std::size_t removeIf(Pred pred)
    {
        std::vector<bool> gone(size(), false);
        for (std::size_t i = 0; i < size(); ++i) gone[i] = pred(at(i));
        return remove(findRemoval(gone));
    }

    // Clears and fills the indexes again from the list.
    void rebuildIndexes();

    // A stamp that every change of the list renews, never given to another
    // list of the process: what a holder worked out from the list still
    // holds while the stamp is the one it saw.
    std::uint64_t stamp() const noexcept { return stamp_; }

    // Removal in two steps, for an edit that must not fail halfway: the
    // relationships marked (or the one given) are found first (which needs
    // memory), then they go (which does not). Their Ids leave the index;
    // only a list that holds an Id twice has its index made anew, so that
    // the Id names the item that stays. Nothing may change the list between
    // the two. The one given is looked for from the end of the list, so
    // that its removal costs what moving the items after it costs.
    struct Removal {
        std::vector<const nimb::c_binding*> going;  // sorted
        std::size_t from = 0;                       // the first place that goes
        bool remade = false;
        std::unordered_map<u16string, const Item*> index;  // when remade
    };
    Removal findRemoval(const std::vector<bool>& gone) const;
    Removal findRemoval(const Item& item) const;
    // Returns how many went.
    std::size_t remove(Removal&& removal) noexcept;

private:
    // The relationship with that Id, to be changed (the list takes a new
    // stamp), or null.
    Item* changedById(u16view id);
    static std::uint64_t newStamp() noexcept;
    // The removal of these items (sorted), the first of which stands at
    // place `from`.
    Removal removalOf(std::vector<const nimb::c_binding*> going, std::size_t from) const;
    // Removes the items from place `count` on, with their index entries
    // (not their numbers).
    void dropItems(std::size_t count) noexcept;
    // The highest Id number follows the numbers held.
    void settleHighest() noexcept;

    // The item of each Id: of two items with one Id, the first.
    std::unordered_map<u16string, const Item*> byId_;
    // Whether the list holds an Id twice (a file may).
    bool twiceId_ = false;
    // The number of each Id of the list, and the highest of them (0 when
    // none is above 0).
    std::multiset<std::int64_t> idNumbers_;
    std::int64_t maxIdNumber_ = 0;
    std::uint64_t stamp_ = newStamp();
};

}  // namespace celvo
