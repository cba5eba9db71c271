#include "platform/mempool.h"

#include <cstring>

#include "platform/bulk.h"
#include "test_support.h"

using namespace celvo;

namespace {
struct Counted : BaseClass {
    explicit Counted(int* n) : n_(n) {}
    ~Counted() override { ++*n_; }
    int* n_;
};
}  // namespace

TEST(MemPool, BumpAllocationIsContiguousAndZeroIsNull)
{
    MemPool pool;
    EXPECT_EQ(pool.allocate(0), nullptr);
    EXPECT_EQ(pool.allocateWide(0), nullptr);
    std::uint8_t* a = pool.allocate(3);
    std::uint8_t* b = pool.allocate(5);
    EXPECT_EQ(b, a + 3);
    char16_t* w1 = pool.allocateWide(4);
    char16_t* w2 = pool.allocateWide(1);
    EXPECT_EQ(w2, w1 + 4);
    EXPECT_EQ(pool.blockCount(), 1u);
}

TEST(MemPool, OversizedRequestGetsItsOwnBlockAndSmallOnesContinue)
{
    MemPool pool;
    std::uint8_t* a = pool.allocate(10);
    std::uint8_t* big = pool.allocate(MemPool::kBlockSize + 1);
    big[MemPool::kBlockSize] = 1;  // the whole request is writable
    std::uint8_t* b = pool.allocate(10);
    EXPECT_EQ(b, a + 10);
    EXPECT_EQ(pool.blockCount(), 2u);
    // A request that does not fit the rest of a block opens a new one.
    pool.allocate(MemPool::kBlockSize - 15);
    EXPECT_EQ(pool.blockCount(), 3u);
}

TEST(MemPool, RegisteredObjectsAreDeletedOnce)
{
    int deleted = 0;
    {
        MemPool pool;
        pool.registerObject(new Counted(&deleted));
        pool.registerObject(new Counted(&deleted));
        pool.freeAll();
        EXPECT_EQ(deleted, 2);
        pool.registerObject(new Counted(&deleted));
    }
    EXPECT_EQ(deleted, 3);
}

TEST(MemPool, ItsSmallBlocksAreOfItsOwnersArenaWhateverTheScope)
{
    // A book's texts are made in calls on other books too (a format copied
    // from it): they go to its arena all the same, and back to it when the
    // pool is emptied. Blocks past the pool's largest are mapped.
    OwnedArena owner, other;
    const bool fromSlabs = [&] {
        ArenaScope scope(other);
        void* probe = poolAllocate(8);
        const bool slabs = poolFigures(&other).slabs > 0;
        poolFree(probe, 8);
        return slabs;
    }();
    MemPool pool(owner.get());
    {
        ArenaScope scope(other);
        char16_t* text = pool.allocateWide(40);
        std::memset(text, 1, 80);
        std::uint8_t* bytes = pool.allocate(3000);
        std::memset(bytes, 2, 3000);
        std::uint8_t* large = pool.allocate(200000);
        std::memset(large, 3, 200000);
        for (int i = 0; i < 100; ++i) std::memset(pool.allocate(1000), 4, 1000);
        if (fromSlabs) {
            EXPECT_GT(poolFigures(&owner).blocks, 0u);
            EXPECT_EQ(poolFigures(&other).blocks, 0u);
        }
        EXPECT_EQ(text[39], char16_t(0x0101));
        EXPECT_EQ(bytes[2999], 2);
        EXPECT_EQ(large[199999], 3);
    }
    pool.freeAll();
    EXPECT_EQ(poolFigures(&owner).blocks, 0u);
    // Emptied, it serves again.
    EXPECT_NE(pool.allocate(10), nullptr);
}
