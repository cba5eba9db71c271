/*
 * Files each range id under every tile its box covers, keyed by the row tile (row >> 6) and the
 * column tile (col >> 4), or in the apart list when listedApart holds. Remove must get the box
 * that add was given, so that it visits the same tiles.
 */
#include "shared/range_tiles.h"

#include <algorithm>

namespace celvo {

namespace {

// Erases only the first copy of id; an id that is absent leaves the list unchanged.
void eraseOne(std::vector<std::uint32_t>& ids, std::uint32_t id) noexcept
{
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it != ids.end()) ids.erase(it);
}

}  // namespace

void RangeTiles::add(std::uint32_t id, const Box& box)
{
    if (listedApart(box)) {
        large_.push_back(id);
        return;
    }
    for (std::uint32_t rt = box.r1 >> kRowShift; rt <= box.r2 >> kRowShift; ++rt)
        for (std::uint32_t ct = box.c1 >> kColShift; ct <= box.c2 >> kColShift; ++ct)
            tiles_[key(rt, ct)].push_back(id);
}

void RangeTiles::remove(std::uint32_t id, const Box& box) noexcept
{
    if (listedApart(box)) {
        eraseOne(large_, id);
        return;
    }
    for (std::uint32_t rt = box.r1 >> kRowShift; rt <= box.r2 >> kRowShift; ++rt)
        for (std::uint32_t ct = box.c1 >> kColShift; ct <= box.c2 >> kColShift; ++ct) {
            const auto tile = tiles_.find(key(rt, ct));
            if (tile == tiles_.end()) continue;
            eraseOne(tile->second, id);
            // Dropping an emptied tile keeps tiles_.size() a count of occupied tiles, which
            // forEachNear compares with a block's tile count.
            if (tile->second.empty()) tiles_.erase(tile);
        }
}

}  // namespace celvo
