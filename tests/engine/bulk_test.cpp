#include "platform/bulk.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace celvo {
namespace {

TEST(Bulk, BlocksAreWholeZeroPagesThatKeepTheirBytesWhenTheyGrowOrShrink)
{
    const std::size_t page = bulkRound(1);
    EXPECT_EQ(bulkRound(page), page);
    EXPECT_EQ(bulkRound(page + 1), 2 * page);

    auto* block = static_cast<std::uint8_t*>(bulkAllocate(3 * page + 5));
    for (std::size_t i = 0; i < 4 * page; ++i) ASSERT_EQ(block[i], 0) << i;
    for (std::size_t i = 0; i < 4 * page; ++i) block[i] = static_cast<std::uint8_t>(i * 7);

    // Grown far past its room (it may move): the bytes stay, the new ones are zero.
    auto* grown = static_cast<std::uint8_t*>(bulkResize(block, 3 * page + 5, 1000 * page));
    for (std::size_t i = 0; i < 4 * page; ++i) ASSERT_EQ(grown[i], static_cast<std::uint8_t>(i * 7)) << i;
    for (std::size_t i = 4 * page; i < 1000 * page; i += 97) ASSERT_EQ(grown[i], 0) << i;
    // Grown without its pages mapped ahead: they read as zero all the same.
    auto* more = static_cast<std::uint8_t*>(bulkResize(grown, 1000 * page, 2000 * page, false));
    EXPECT_EQ(more[2000 * page - 1], 0);
    EXPECT_EQ(more[page + 3], static_cast<std::uint8_t>((page + 3) * 7));
    auto* shrunk = static_cast<std::uint8_t*>(bulkResize(more, 2000 * page, 2 * page));
    EXPECT_EQ(shrunk[2 * page - 1], static_cast<std::uint8_t>((2 * page - 1) * 7));
    bulkFree(shrunk, 2 * page);
    bulkFree(nullptr, 10);
}

// The flags the system keeps for the mapping that holds `address`, from
// /proc/self/smaps ("" when it is not found).
std::string mappingFlags(const void* address)
{
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    bool inside = false;
    while (std::getline(smaps, line)) {
        std::uintptr_t from = 0, to = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> from >> dash >> to && dash == '-' && line.find(':') > line.find(' ')) {
            inside = from <= at && at < to;
        } else if (inside && line.rfind("VmFlags:", 0) == 0) {
            return line;
        }
    }
    return "";
}

TEST(Bulk, MappingPagesOfMemoryNotOursGivesItNoAdvice)
{
    // Memory of others (here mapped by the test, as the heap maps its large
    // blocks): mapping its pages ahead must not ask for huge pages over it,
    // which would split the owner's mapping and stay after we are done.
    const std::size_t huge = std::size_t(2) << 20;
    const std::size_t span = 4 * huge;
    void* memory = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    auto* bytes = static_cast<std::uint8_t*>(memory);
    bytes[0] = 1;
    bulkPopulate(bytes + 3, span - 3 - 5);
    for (const std::size_t offset : {std::size_t(0), huge, 2 * huge + 7, span - 1}) {
        const std::string flags = mappingFlags(bytes + offset);
        ASSERT_FALSE(flags.empty()) << offset;
        EXPECT_EQ((" " + flags + " ").find(" hg "), std::string::npos) << offset << ": " << flags;
    }
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(bytes[span - 1], 0);
    munmap(memory, span);
}

TEST(Bulk, BytesGrowByExtendAppendAndResize)
{
    BulkBytes bytes;
    EXPECT_TRUE(bytes.empty());
    EXPECT_EQ(bytes.data(), nullptr);
    // Enough appends of an odd size to move through several capacities.
    std::vector<std::uint8_t> expected;
    for (int i = 0; i < 40000; ++i) {
        std::uint8_t piece[37];
        for (std::size_t k = 0; k < sizeof piece; ++k) piece[k] = static_cast<std::uint8_t>(i + k);
        bytes.append(piece, sizeof piece);
        expected.insert(expected.end(), piece, piece + sizeof piece);
    }
    ASSERT_EQ(bytes.size(), expected.size());
    EXPECT_EQ(std::memcmp(bytes.data(), expected.data(), expected.size()), 0);
    EXPECT_GE(bytes.capacity(), bytes.size());

    std::uint8_t* tail = bytes.extend(3);
    tail[0] = 1, tail[1] = 2, tail[2] = 3;
    EXPECT_EQ(bytes.size(), expected.size() + 3);
    EXPECT_EQ(bytes.data()[expected.size() + 2], 3);

    // Truncated and resized again: the bytes past the old size are zero.
    bytes.truncate(10);
    EXPECT_EQ(bytes.size(), 10u);
    bytes.resize(20);
    for (std::size_t i = 10; i < 20; ++i) EXPECT_EQ(bytes.data()[i], 0) << i;
    EXPECT_EQ(bytes.data()[9], expected[9]);

    // Moved, the storage goes with it.
    BulkBytes other(std::move(bytes));
    EXPECT_EQ(bytes.size(), 0u);
    EXPECT_EQ(bytes.data(), nullptr);
    EXPECT_EQ(other.size(), 20u);
    bytes = std::move(other);
    EXPECT_EQ(bytes.size(), 20u);
    bytes.release();
    EXPECT_EQ(bytes.capacity(), 0u);
    bytes.append("abc", 3);
    EXPECT_EQ(std::memcmp(bytes.data(), "abc", 3), 0);
}

TEST(Bulk, ReservedRoomMappedOrNotHoldsWhatIsWritten)
{
    for (const bool populate : {false, true}) {
        BulkBytes bytes;
        bytes.reserve(5u << 20, populate);
        EXPECT_GE(bytes.capacity(), 5u << 20);
        EXPECT_EQ(bytes.size(), 0u);
        std::uint8_t* p = bytes.extend(5u << 20);
        std::memset(p, 0x5A, 5u << 20);
        EXPECT_EQ(bytes.data()[(5u << 20) - 1], 0x5A);
    }
}

TEST(Bulk, DiscardingGivesBackPagesOfABlockAndLeavesAShortRunAsItIs)
{
    // A short run lives on the heap, among blocks of others: discarding
    // pages there would wipe bytes still in use. A large run's block gives
    // its pages back, which then read as zeros.
    struct Case {
        std::size_t size;
        bool givesBack;
    };
    for (const Case c : {Case{kBulkThreshold - 100, false}, Case{std::size_t(5) << 20, true}}) {
        SCOPED_TRACE(c.size);
        BulkBytes bytes;
        bytes.reserve(c.size, true);
        std::memset(bytes.extend(c.size), 0x5A, c.size);
        bytes.discard(0, c.size);
        const std::size_t middle = c.size / 2;
#if defined(__SANITIZE_ADDRESS__)
        // (Under the sanitizer a block is of the heap too, and keeps its bytes.)
        EXPECT_EQ(bytes.data()[middle], 0x5A);
#else
        EXPECT_EQ(bytes.data()[middle], c.givesBack ? 0 : 0x5A);
#endif
        EXPECT_EQ(bytes.size(), c.size);
    }
}

TEST(Bulk, VectorsOfTheBulkAllocatorHoldTheirItemsSmallAndLarge)
{
    std::vector<std::uint64_t, BulkAllocator<std::uint64_t>> items;
    for (std::uint64_t i = 0; i < 300000; ++i) items.push_back(i * 3);
    for (std::uint64_t i = 0; i < 300000; i += 1001) ASSERT_EQ(items[i], i * 3);
    items.resize(5);
    items.shrink_to_fit();
    EXPECT_EQ(items.back(), 12u);
    std::vector<std::uint64_t, BulkAllocator<std::uint64_t>> copy(items);
    EXPECT_EQ(copy, items);
}

TEST(Bulk, PoolBlocksAreDistinctAndServeAgainOnceFreed)
{
    const PoolFigures before = poolFigures();
    std::vector<std::pair<std::uint8_t*, std::size_t>> blocks;
    for (std::size_t i = 0; i < 5000; ++i) {
        const std::size_t size = 1 + (i * 37) % kPoolMax;
        auto* p = static_cast<std::uint8_t*>(poolAllocate(size));
        std::memset(p, static_cast<int>(i & 0xFF), size);
        blocks.emplace_back(p, size);
    }
    EXPECT_EQ(poolFigures().blocks, before.blocks + blocks.size());
    // Every block still holds its own bytes: none overlaps another.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        for (std::size_t k = 0; k < blocks[i].second; k += 13)
            ASSERT_EQ(blocks[i].first[k], static_cast<std::uint8_t>(i & 0xFF)) << i;
    // A block freed serves the next request of its size.
    poolFree(blocks[10].first, blocks[10].second);
    auto* again = static_cast<std::uint8_t*>(poolAllocate(blocks[10].second));
    std::memset(again, 0xEE, blocks[10].second);
    for (auto& [p, size] : blocks)
        if (p != blocks[10].first) poolFree(p, size);
    poolFree(again, blocks[10].second);
    const PoolFigures after = poolFigures();
    EXPECT_EQ(after.blocks, before.blocks);
    // With nothing in use, at most one slab stays.
    if (after.blocks == 0) {
        EXPECT_LE(after.slabs, 1u);
    }

    // Past the pool's largest size (of the heap, then from the system), and
    // of no size at all.
    for (const std::size_t size : {kPoolMax + 1, kBulkThreshold - 1, kBulkThreshold, 3 * kBulkThreshold + 5}) {
        auto* big = static_cast<std::uint8_t*>(poolAllocate(size));
        std::memset(big, 1, size);
        EXPECT_EQ(big[size - 1], 1u) << size;
        poolFree(big, size);
    }
    void* none = poolAllocate(0);
    poolFree(none, 0);
    poolFree(nullptr, 8);
}

TEST(Bulk, PoolServesThreadsSideBySide)
{
    const std::size_t before = poolFigures().blocks;
    auto work = [](unsigned seed) {
        std::vector<std::pair<std::uint32_t*, std::size_t>> mine;
        for (unsigned round = 0; round < 20000; ++round) {
            const std::size_t n = 1 + (seed * 31 + round * 17) % 200;
            auto* p = static_cast<std::uint32_t*>(poolAllocate(n * sizeof(std::uint32_t)));
            std::fill(p, p + n, seed);
            mine.emplace_back(p, n);
            if (round % 3 == 2) {
                auto [q, m] = mine[mine.size() / 2];
                for (std::size_t k = 0; k < m; ++k)
                    if (q[k] != seed) std::abort();
                poolFree(q, m * sizeof(std::uint32_t));
                mine.erase(mine.begin() + static_cast<std::ptrdiff_t>(mine.size() / 2));
            }
        }
        for (auto [q, m] : mine) {
            for (std::size_t k = 0; k < m; ++k)
                if (q[k] != seed) std::abort();
            poolFree(q, m * sizeof(std::uint32_t));
        }
    };
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) threads.emplace_back(work, t + 1);
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(poolFigures().blocks, before);
}

// Whether the page that holds the address is mapped in the process.
bool mapped(const void* address)
{
    const auto page = reinterpret_cast<std::uintptr_t>(address) / bulkRound(1) * bulkRound(1);
    return ::msync(reinterpret_cast<void*>(page), 1, MS_ASYNC) == 0;
}

struct Block {
    std::uint8_t* p;
    std::size_t size;
    std::uint8_t fill;
};

// Blocks of many sizes, each filled with its own byte.
std::vector<Block> makeBlocks(std::size_t count, std::uint8_t fill)
{
    std::vector<Block> blocks;
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t size = 1 + (i * 53) % kPoolMax;
        auto* p = static_cast<std::uint8_t*>(poolAllocate(size));
        std::memset(p, fill, size);
        blocks.push_back(Block{p, size, fill});
    }
    return blocks;
}

// Whether the pool carves its blocks from slabs of arenas: not under the
// sanitizers, where every block is one of the heap and arenas hold none.
bool poolFromSlabs()
{
    OwnedArena probe;
    ArenaScope scope(probe);
    void* block = poolAllocate(8);
    const bool slabs = poolFigures(&probe).slabs > 0;
    poolFree(block, 8);
    return slabs;
}

bool intact(const std::vector<Block>& blocks)
{
    for (const Block& b : blocks)
        for (std::size_t k = 0; k < b.size; k += 7)
            if (b.p[k] != b.fill) return false;
    return true;
}

TEST(Bulk, EachOwnerTakesItsBlocksFromItsOwnArena)
{
    // Blocks of two owners asked for in turn (two books written side by
    // side) come from the arenas of their owners; blocks asked for outside
    // any scope come from the process's.
    const bool fromSlabs = poolFromSlabs();
    const PoolFigures process = poolFigures();
    auto first = std::make_unique<OwnedArena>();
    OwnedArena second;
    std::vector<Block> ofFirst, ofSecond;
    for (int round = 0; round < 40; ++round) {
        ArenaScope outer(*first);
        for (const Block& b : makeBlocks(100, 0x11)) ofFirst.push_back(b);
        {
            ArenaScope inner(second);
            for (const Block& b : makeBlocks(100, 0x22)) ofSecond.push_back(b);
        }
        // The scope before comes back at the end of one nested in it.
        for (const Block& b : makeBlocks(1, 0x11)) ofFirst.push_back(b);
    }
    if (fromSlabs) {
        EXPECT_EQ(poolFigures(first.get()).blocks, ofFirst.size());
        EXPECT_EQ(poolFigures(&second).blocks, ofSecond.size());
        EXPECT_EQ(poolFigures().blocks, process.blocks);
    }
    EXPECT_TRUE(intact(ofFirst));
    EXPECT_TRUE(intact(ofSecond));

    // The first owner goes while a block of its arena lives on elsewhere:
    // the arena stays until that block is freed, outside any scope, and
    // then its slabs go back to the system, but for its two smallest, which
    // the process may keep for the arenas to come.
    const Block kept = ofFirst.back();
    ofFirst.pop_back();
    for (const Block& b : ofFirst) poolFree(b.p, b.size);
    first.reset();
    EXPECT_TRUE(intact({kept}));
    if (fromSlabs) {
        EXPECT_TRUE(mapped(kept.p));
        for (const Block& b : ofSecond) EXPECT_TRUE(mapped(b.p));
    }
    poolFree(kept.p, kept.size);
    if (fromSlabs) {
        EXPECT_FALSE(mapped(kept.p));
        std::set<std::uintptr_t> stillMapped;
        for (const Block& b : ofFirst)
            if (mapped(b.p)) stillMapped.insert(reinterpret_cast<std::uintptr_t>(b.p) >> 21);
        EXPECT_LE(stillMapped.size(), 2u);
    }
    // The other owner's blocks are untouched, and serve again once freed.
    EXPECT_TRUE(intact(ofSecond));
    if (fromSlabs) {
        poolFree(ofSecond[5].p, ofSecond[5].size);
        ArenaScope scope(second);
        EXPECT_EQ(poolAllocate(ofSecond[5].size), ofSecond[5].p);
    }
    for (const Block& b : ofSecond) poolFree(b.p, b.size);
    // With none of its blocks in use, the arena keeps at most one slab.
    EXPECT_EQ(poolFigures(&second).blocks, 0u);
    EXPECT_LE(poolFigures(&second).slabs, 1u);
}

// The slab of an arena's first block, whose start holds the arena.
std::uintptr_t slabOf(const void* block)
{
    constexpr std::uintptr_t kSlab = std::uintptr_t(2) << 20;
    return reinterpret_cast<std::uintptr_t>(block) / kSlab * kSlab;
}

// Whether the slab that starts at `slab` is still mapped: a mapping asked
// for there, where nothing may be replaced, is refused.
bool stillMapped(std::uintptr_t slab)
{
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    void* probe = mmap(reinterpret_cast<void*>(slab), page, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE,
                       -1, 0);
    if (probe == MAP_FAILED) return errno == EEXIST;
    munmap(probe, page);
    // A system that takes the address as a mere hint places it elsewhere
    // when the room is taken.
    return probe != reinterpret_cast<void*>(slab);
}

TEST(Bulk, SlabsOfReleasedArenasServeTheNextOnesAndAFewAreKept)
{
    // Under the sanitizers every block is one of the heap, so that they see
    // each one, and an arena maps no slab: there is nothing to keep.
    if (!poolFromSlabs()) return;
    // One arena made and let go after another (a book released, the next
    // one loaded): the second serves from the first's slab, and its blocks
    // hold what is written into them.
    std::uintptr_t released = 0;
    {
        OwnedArena first;
        ArenaScope scope(first);
        auto* block = static_cast<std::uint8_t*>(poolAllocate(64));
        std::memset(block, 0x5A, 64);
        released = slabOf(block);
        poolFree(block, 64);
    }
    {
        OwnedArena second;
        ArenaScope scope(second);
        std::vector<Block> blocks = makeBlocks(200, 0x21);
        EXPECT_EQ(slabOf(blocks.front().p), released);
        EXPECT_TRUE(intact(blocks));
        for (const Block& b : blocks) poolFree(b.p, b.size);
    }
    // Many arenas let go at once: a few of their slabs stay for the next
    // ones, the others go back to the system.
    constexpr int kArenas = 12;
    std::vector<std::unique_ptr<OwnedArena>> arenas;
    std::vector<void*> blocks;
    std::vector<std::uintptr_t> slabs;
    for (int i = 0; i < kArenas; ++i) {
        arenas.push_back(std::make_unique<OwnedArena>());
        ArenaScope scope(*arenas.back());
        blocks.push_back(poolAllocate(64));
        slabs.push_back(slabOf(blocks.back()));
    }
    for (int i = 0; i < kArenas; ++i) {
        poolFree(blocks[i], 64);
        arenas[i].reset();
    }
    std::vector<std::uintptr_t> kept;
    for (std::uintptr_t slab : slabs)
        if (stillMapped(slab)) kept.push_back(slab);
    EXPECT_GE(kept.size(), 1u);
    EXPECT_LE(kept.size(), 4u);
    for (std::size_t i = 0; i < kept.size(); ++i) {
        OwnedArena next;
        ArenaScope scope(next);
        void* block = poolAllocate(64);
        EXPECT_NE(std::find(kept.begin(), kept.end(), slabOf(block)), kept.end());
        // (Held, so that the next arena takes another kept slab.)
        arenas.push_back(std::make_unique<OwnedArena>());
        next.swap(*arenas.back());
        poolFree(block, 64);
    }
}

TEST(Bulk, OwnersOnThreadsOfTheirOwnShareNothing)
{
    // Each thread works on its own owner, as books are used on the host's
    // threads; the arenas are made and let go there.
    const bool fromSlabs = poolFromSlabs();
    auto work = [fromSlabs](std::uint8_t fill, bool* ok) {
        OwnedArena arena;
        ArenaScope scope(arena);
        std::vector<Block> blocks;
        for (int round = 0; round < 200; ++round) {
            for (const Block& b : makeBlocks(50, fill)) blocks.push_back(b);
            // Every other one of the newest 40 blocks goes.
            const std::size_t n = blocks.size();
            for (std::size_t k = 0; k < 20; ++k) {
                const std::size_t i = n - 1 - 2 * k;
                poolFree(blocks[i].p, blocks[i].size);
                blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(i));
            }
        }
        *ok = intact(blocks) && (!fromSlabs || poolFigures(&arena).blocks == blocks.size());
        for (const Block& b : blocks) poolFree(b.p, b.size);
    };
    bool ok[4] = {};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work, static_cast<std::uint8_t>(0x30 + t), &ok[t]);
    for (std::thread& t : threads) t.join();
    for (bool b : ok) EXPECT_TRUE(b);
}

}  // namespace
}  // namespace celvo
