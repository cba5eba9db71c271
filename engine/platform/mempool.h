// The book's arena for string texts and formula bytes: bump allocation in
// blocks, freed only all at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace celvo {

class BlockArena;

// Base of heap objects whose lifetime the pool takes over.
class BaseClass {
public:
    virtual ~BaseClass() = default;
};

// The blocks grow from a small first one to kBlockSize, and go back when the
// pool is emptied, so that the texts of a released book never stay in the
// process. The first blocks, up to the pool's largest (kPoolMax bytes), are
// blocks of the owner's arena: a book of a few texts maps nothing of its
// own for them. The larger ones are mapped from the system.
class MemPool {
public:
    static constexpr std::size_t kBlockSize = 10000000;  // bytes, or UTF-16 units
    static constexpr std::size_t kFirstBlockBytes = 1024;
    // The first block mapped from the system, after the arena's.
    static constexpr std::size_t kFirstMappedBytes = 64 * 1024;

    // Its small blocks from `arena` (null: from the arena of the scope of
    // each request).
    explicit MemPool(BlockArena* arena = nullptr) noexcept : arena_(arena) {}
    ~MemPool() { freeAll(); }
    MemPool(const MemPool&) = delete;
    MemPool& operator=(const MemPool&) = delete;

    // n bytes (null for 0). A request larger than the next block gets a
    // block of its own.
    std::uint8_t* allocate(std::size_t n);
    // n UTF-16 units (null for 0).
    char16_t* allocateWide(std::size_t n);
    // The pool deletes the object when it is emptied.
    void registerObject(BaseClass* object);
    void freeAll() noexcept;

    std::size_t blockCount() const noexcept { return bytes_.blocks.size(); }

private:
    struct Block {
        void* data;
        std::size_t bytes;  // up to kPoolMax: a block of the pool
    };
    // The blocks of one kind; the last is the one bump allocation serves.
    struct Blocks {
        std::vector<Block> blocks;
        std::size_t used = 0;  // of the last block, in units
        std::size_t size = 0;  // of the last block, in units
        std::size_t next = kFirstBlockBytes;  // bytes of the next ordinary block
    };
    template <class T>
    T* bump(Blocks& blocks, std::size_t n);
    // A block of `bytes` bytes: of the pool, or mapped.
    void* newBlock(std::size_t bytes);
    static void release(Blocks& blocks) noexcept;

    BlockArena* arena_;
    Blocks bytes_;
    Blocks wide_;
    std::vector<BaseClass*> objects_;
};

}  // namespace celvo
