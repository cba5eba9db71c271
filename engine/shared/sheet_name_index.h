// The sheets of a book by name, so that a name is found without a walk of
// the sheet list: used by both engines to refuse a name that a sheet already
// has and to find the sheet a formula names. Letter case is ignored as
// sameSheetName (sheetname.h) ignores it. A book may hold two sheets whose
// names differ only in case (a file had them), so a name may stand for
// several sheets.
//
// The book makes the index when it first wants it, keeps it in step as it
// adds and deletes sheets, and forgets it when names change in any other way
// (a rename, a load), so that it is made again from the list when next
// wanted.
#pragma once

#include <cstddef>
#include <unordered_map>
#include <utility>

#include "platform/text.h"

namespace celvo {

// The text under which a sheet name is indexed: its simple case folding,
// character by character, so that two names have one key exactly when
// sameSheetName holds them equal.
u16string sheetNameKey(u16view name);

template <class Sheet>
class SheetNameIndex {
public:
    using Map = std::unordered_multimap<u16string, Sheet*>;
    using Place = typename Map::iterator;

    bool made() const noexcept { return made_; }

    // Makes the index when it is not made: `at(i)` gives the name and the
    // sheet of place i of a list of `count`. Made aside, so that running out
    // of memory leaves it as it was.
    template <class At>
    void make(std::size_t count, At at)
    {
        if (made_) return;
        Map map;
        map.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            const std::pair<u16view, Sheet*> item = at(i);
            map.emplace(sheetNameKey(item.first), item.second);
        }
        map_.swap(map);
        made_ = true;
    }

    // The sheets of a name (in any letter case); the index must be made.
    std::pair<Place, Place> find(u16view name) { return map_.equal_range(sheetNameKey(name)); }
    bool contains(u16view name) const { return map_.count(sheetNameKey(name)) != 0; }

    // Adds a sheet; the place it answers removes it again (remove), for a
    // later step of the same edit that fails. Nothing else may be added
    // before that.
    Place add(u16view name, Sheet* sheet) { return map_.emplace(sheetNameKey(name), sheet); }
    // The place of that very sheet under its name, found first so that it
    // can be removed later without needing memory (none() when it is not
    // there). Nothing may be added between the two.
    Place placeOf(u16view name, const Sheet* sheet)
    {
        auto range = find(name);
        for (auto it = range.first; it != range.second; ++it)
            if (it->second == sheet) return it;
        return map_.end();
    }
    Place none() noexcept { return map_.end(); }
    void remove(Place place) noexcept
    {
        if (place != map_.end()) map_.erase(place);
    }

    // Drops the index; it is made again when next wanted.
    void forget() noexcept
    {
        map_.clear();
        made_ = false;
    }

private:
    Map map_;
    bool made_ = false;
};

}  // namespace celvo
