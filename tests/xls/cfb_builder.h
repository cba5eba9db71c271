// Builds compound documents laid out the way other programs lay them out
// (4096-byte sectors, DIFAT sectors, scattered chains, a mini stream), and
// broken ones, for the container tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "xls/compound_document.h"
#include "xls_test_util.h"

namespace celvo::test {

// Tests fill the public fields through the add calls, or change them by hand to break a file.
// build() then turns them into one file. The mini stream, the directory and the mini FAT become
// chains after all data sectors. The FAT and DIFAT sectors are sized to cover every sector and
// placed last. The header goes first, and each sector follows it, padded to ss bytes.
class CfbBuilder {
public:
    // A shift of 9 gives 512-byte sectors and 12 gives 4096-byte ones, which also set major
    // version 4. The root entry always takes directory index 0 and starts with no sectors.
    explicit CfbBuilder(unsigned shift = 9) : ss(1u << shift)
    {
        header.sectorShift = static_cast<std::uint16_t>(shift);
        if (shift == 12) header.majorVersion = 4;
        dir.emplace_back(u"Root Entry", DirEntry::kRoot, kFreeSector);
    }

    const std::uint32_t ss;
    Xls::Header header;
    std::vector<Bytes> sectors;
    std::vector<std::uint32_t> fat;
    std::vector<DirEntry> dir;
    Bytes miniStream;
    std::vector<std::uint32_t> miniFat;
    // The FAT count starts here, so a test can ask for more than 109 FAT sectors and so force
    // DIFAT sectors; 240 gives two.
    unsigned minFatSectors = 1;
    unsigned stride = 1;  // a chain takes every stride-th new sector; the gaps stay free

    // Sector indexes of the FAT and DIFAT sectors after build().
    std::uint32_t firstFatSector = 0, firstDifatSector = 0;

    // The data in a chain of new sectors; returns its first sector.
    std::uint32_t addChain(const Bytes& data)
    {
        // Empty data adds no sector and returns kEndOfChain. With stride 3 and 1200 bytes into an
        // empty file, data goes to sectors 0, 3 and 6; 1, 2, 4 and 5 stay free; the FAT links
        // 0→3→6→end, and sector 6 holds the last 176 bytes.
        std::uint32_t first = kEndOfChain, prev = kEndOfChain;
        for (std::size_t at = 0; at < data.size(); at += ss) {
            for (unsigned g = 1; g < stride && prev != kEndOfChain; ++g) newSector({});
            std::uint32_t s = newSector(Bytes(data.begin() + at, data.begin() + std::min<std::size_t>(at + ss, data.size())));
            if (prev == kEndOfChain) first = s; else fat[prev] = s;
            fat[s] = kEndOfChain;
            prev = s;
        }
        return first;
    }
    // The data in a chain of new mini-sectors (scattered with the stride too).
    std::uint32_t addMini(const Bytes& data)
    {
        // The same as addChain in 64-byte mini-sectors, linked through miniFat; the gaps are
        // zero-filled mini-sectors left free.
        std::uint32_t first = kEndOfChain, prev = kEndOfChain;
        for (std::size_t at = 0; at < data.size(); at += 64) {
            for (unsigned g = 1; g < stride && prev != kEndOfChain; ++g) newMini({});
            std::uint32_t m = newMini(Bytes(data.begin() + at, data.begin() + std::min<std::size_t>(at + 64, data.size())));
            if (prev == kEndOfChain) first = m; else miniFat[prev] = m;
            miniFat[m] = kEndOfChain;
            prev = m;
        }
        return first;
    }
    // A stream entry below the root (joined to the root's tree as the right
    // sibling of the last one); returns its index.
    std::size_t addStream(u16view name, const Bytes& data, bool mini = false, bool belowRoot = true)
    {
        DirEntry e(name, DirEntry::kStream, kFreeSector);
        e.startSector = data.empty() ? kEndOfChain : (mini ? addMini(data) : addChain(data));
        e.size = data.size();
        return addEntry(e, belowRoot);
    }
    // With belowRoot false the entry is linked to nothing, and the caller must place it. Index 0
    // in lastRootChild_ means the root has no child yet, since the root can never be its own
    // child.
    std::size_t addEntry(const DirEntry& e, bool belowRoot = true)
    {
        dir.push_back(e);
        std::uint32_t i = static_cast<std::uint32_t>(dir.size() - 1);
        if (belowRoot) {
            if (lastRootChild_ == 0) dir[0].child = i; else dir[lastRootChild_].right = i;
            lastRootChild_ = i;
        }
        return i;
    }

    Bytes build()
    {
        // The mini stream becomes a chain only here, so mini streams must all be added before
        // build(); the root entry's start and size then name it.
        if (!miniStream.empty()) {
            dir[0].startSector = addChain(miniStream);
            dir[0].size = miniStream.size();
        }
        Bytes dirBytes;
        {
            ByteWriter w;
            for (const auto& e : dir) e.write(w);
            dirBytes = w.buffer();
            // The directory is padded with zero bytes to whole sectors.
            dirBytes.resize((dirBytes.size() + ss - 1) / ss * ss, 0);
        }
        header.firstDirSector = addChain(dirBytes);
        if (!miniFat.empty()) {
            ByteWriter w;
            for (auto v : miniFat) w.u32(v);
            header.firstMiniFatSector = addChain(w.buffer());
            header.numMiniFatSectors = static_cast<std::uint32_t>((miniFat.size() * 4 + ss - 1) / ss);
        }
        // The smallest FAT count f, from minFatSectors up, whose f*per entries map the data
        // sectors, the f FAT sectors and the x DIFAT sectors. Past the header's 109 slots, each
        // DIFAT sector lists per-1 FAT sectors. With 512-byte sectors, 138 data sectors and
        // minFatSectors 240, x = (240-109+126)/127 = 2 and 138+240+2 ≤ 30720.
        const std::uint32_t per = ss / 4;
        const std::uint32_t content = static_cast<std::uint32_t>(sectors.size());
        std::uint32_t f = minFatSectors, x = 0;
        for (;; ++f) {
            x = f <= 109 ? 0 : (f - 109 + per - 2) / (per - 1);
            if (content + f + x <= f * per) break;
        }
        // The DIFAT sectors follow the data, and the FAT sectors follow them: with 138 data
        // sectors, the DIFAT is 138 and 139 and the FAT starts at 140.
        firstDifatSector = content;
        firstFatSector = content + x;
        for (std::uint32_t i = 0; i < x; ++i) markSector(content + i, kDifatSector);
        for (std::uint32_t i = 0; i < f; ++i) markSector(firstFatSector + i, kFatSector);
        fat.resize(f * per, kFreeSector);

        header.numFatSectors = f;
        header.numDifatSectors = x;
        header.firstDifatSector = x ? firstDifatSector : kEndOfChain;
        std::fill(std::begin(header.difat), std::end(header.difat), kFreeSector);
        for (std::uint32_t i = 0; i < std::min<std::uint32_t>(f, 109); ++i) header.difat[i] = firstFatSector + i;
        // The last entry of each DIFAT sector links to the next one. With f = 240, sector k = 0
        // lists FAT sectors 109 to 235, and k = 1 lists 236 to 239, then free entries and the end
        // of the chain.
        for (std::uint32_t k = 0; k < x; ++k) {
            ByteWriter w;
            for (std::uint32_t i = 0; i < per - 1; ++i) {
                std::uint32_t n = 109 + k * (per - 1) + i;
                w.u32(n < f ? firstFatSector + n : kFreeSector);
            }
            w.u32(k + 1 < x ? firstDifatSector + k + 1 : kEndOfChain);
            sectors[firstDifatSector + k] = w.buffer();
        }
        // The FAT is serialized last, after every chain and mark is in it.
        for (std::uint32_t i = 0; i < f; ++i) {
            ByteWriter w;
            for (std::uint32_t j = 0; j < per; ++j) w.u32(fat[i * per + j]);
            sectors[firstFatSector + i] = w.buffer();
        }
        ByteWriter out;
        header.write(out);
        // This pads the first sector past the 512 header bytes; with 4096-byte sectors, the header
        // gets a sector of its own.
        out.zeros(ss - 512);
        for (const auto& s : sectors) {
            out.bytes(s);
            out.zeros(ss - s.size());
        }
        return out.buffer();
    }

private:
    std::uint32_t newSector(Bytes data)
    {
        sectors.push_back(std::move(data));
        fat.resize(sectors.size(), kFreeSector);
        return static_cast<std::uint32_t>(sectors.size() - 1);
    }
    std::uint32_t newMini(const Bytes& data)
    {
        // The mini stream's length is always a multiple of 64 here, since each call pads it, so
        // this is the next free mini-sector.
        std::uint32_t m = static_cast<std::uint32_t>(miniStream.size() / 64);
        miniStream.insert(miniStream.end(), data.begin(), data.end());
        miniStream.resize((m + 1) * 64, 0);
        miniFat.resize(m + 1, kFreeSector);
        return m;
    }
    void markSector(std::uint32_t s, std::uint32_t mark)
    {
        // The DIFAT and FAT sectors lie past the sectors added so far, so both lists grow to reach
        // them.
        if (sectors.size() <= s) sectors.resize(s + 1);
        if (fat.size() <= s) fat.resize(s + 1, kFreeSector);
        fat[s] = mark;
    }

    std::uint32_t lastRootChild_ = 0;
};

// Bytes counting up, so that a misplaced sector shows.
inline Bytes pattern(std::size_t n, unsigned seed = 1)
{
    Bytes b(n);
    // The term i*7 alone repeats every 256 bytes, so two 512-byte sectors would match. The i/251
    // term shifts it, and the seed sets one stream's bytes apart from another's.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + seed + i / 251) & 0xFF);
    return b;
}

}  // namespace celvo::test
