// The merged ranges of a sheet found by where they lie, for both engines: an
// index of the ranges by tile of the sheet (64 rows by 16 columns), so that
// finding the ranges a cell or a block meets reads the ranges of the tiles
// it covers, not every range of the sheet. A range over many tiles is listed
// apart, and read for every search.
//
// The index holds numbers that the engine gives its ranges; what a number
// stands for (a place in a list, a record and a range in it) is the
// engine's, and so is the check of each range found: a search answers the
// ranges that may meet, never fewer.
#pragma once

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace celvo {

class RangeTiles {
public:
    // A range of cells, bounds included.
    struct Box {
        std::uint32_t r1 = 0, c1 = 0, r2 = 0, c2 = 0;

        bool holds(std::uint32_t row, std::uint32_t col) const noexcept
        {
            return r1 <= row && row <= r2 && c1 <= col && col <= c2;
        }
        bool meets(const Box& o) const noexcept { return r1 <= o.r2 && o.r1 <= r2 && c1 <= o.c2 && o.c1 <= c2; }
        bool inside(const Box& outer) const noexcept
        {
            return outer.r1 <= r1 && r2 <= outer.r2 && outer.c1 <= c1 && c2 <= outer.c2;
        }
    };

    void clear() noexcept
    {
        tiles_.clear();
        large_.clear();
    }
    // Lists range `id` under the tiles it covers. When memory runs out the
    // range may be listed under some of them: the index is then to be
    // cleared (or the range removed).
    void add(std::uint32_t id, const Box& box);
    // Takes range `id`, listed with this box, off its tiles; needs no memory.
    void remove(std::uint32_t id, const Box& box) noexcept;

    // The ranges that meet the block, in ascending order, each once: of
    // the ranges listed under a tile of the block (and those over many
    // tiles), those for which meets(id) is true.
    template <class Meets>
    std::vector<std::uint32_t> meeting(const Box& block, Meets&& meets) const
    {
        std::vector<std::uint32_t> found;
        forEachNear(block, [&](std::uint32_t id) {
            if (meets(id)) found.push_back(id);
        });
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
        return found;
    }
    // Calls f(id) for each range listed under a tile of the block and for
    // each range over many tiles (a range over several tiles of the block
    // comes once for each).
    template <class F>
    void forEachNear(const Box& block, F&& f) const
    {
        for (std::uint32_t id : large_) f(id);
        const std::uint32_t rt1 = block.r1 >> kRowShift, rt2 = block.r2 >> kRowShift;
        const std::uint32_t ct1 = block.c1 >> kColShift, ct2 = block.c2 >> kColShift;
        if (tileCount(block) <= tiles_.size()) {
            // A block of few tiles looks each of them up...
            for (std::uint32_t rt = rt1; rt <= rt2; ++rt)
                for (std::uint32_t ct = ct1; ct <= ct2; ++ct) {
                    const auto tile = tiles_.find(key(rt, ct));
                    if (tile != tiles_.end())
                        for (std::uint32_t id : tile->second) f(id);
                }
        } else {
            // ...one of more tiles than the index holds reads the index.
            for (const auto& [k, ids] : tiles_) {
                const auto rt = static_cast<std::uint32_t>(k >> 32), ct = static_cast<std::uint32_t>(k);
                if (rt1 <= rt && rt <= rt2 && ct1 <= ct && ct <= ct2)
                    for (std::uint32_t id : ids) f(id);
            }
        }
    }

private:
    static constexpr unsigned kRowShift = 6;
    static constexpr unsigned kColShift = 4;
    // A range over more tiles than this is listed apart.
    static constexpr std::uint64_t kMaxTiles = 64;

    static std::uint64_t key(std::uint32_t rowTile, std::uint32_t colTile) noexcept
    {
        return (std::uint64_t{rowTile} << 32) | colTile;
    }
    static std::uint64_t tileCount(const Box& b) noexcept
    {
        return std::uint64_t{(b.r2 >> kRowShift) - (b.r1 >> kRowShift) + 1} *
               ((b.c2 >> kColShift) - (b.c1 >> kColShift) + 1);
    }
    // A range over many tiles, and one whose bounds a file gave in the
    // wrong order (which lies on no tile), are listed apart.
    static bool listedApart(const Box& b) noexcept
    {
        return b.r2 < b.r1 || b.c2 < b.c1 || tileCount(b) > kMaxTiles;
    }

    std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> tiles_;
    std::vector<std::uint32_t> large_;
};

}  // namespace celvo
