// The book's arena for string texts and formula bytes: bump allocation in
// blocks, freed only all at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace celvo {

// Base of heap objects whose lifetime the pool takes over.
class BaseClass {
public:
    virtual ~BaseClass() = default;
};

// The blocks are mapped from the system and given back to it when the pool
// is emptied, so that the texts of a released book never stay in the
// process. They grow from a small first block (a book of a few texts maps
// little) to kBlockSize.
class MemPool {
public:
    static constexpr std::size_t kBlockSize = 10000000;  // bytes, or UTF-16 units
    static constexpr std::size_t kFirstBlockSize = 16384;

    MemPool() = default;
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
        std::size_t bytes;
    };
    // The blocks of one kind; the last is the one bump allocation serves.
    struct Blocks {
        std::vector<Block> blocks;
        std::size_t used = 0;  // of the last block, in units
        std::size_t size = 0;  // of the last block, in units
        std::size_t next = kFirstBlockSize;  // units of the next ordinary block
    };
    template <class T>
    static T* bump(Blocks& blocks, std::size_t n);
    static void release(Blocks& blocks) noexcept;

    Blocks bytes_;
    Blocks wide_;
    std::vector<BaseClass*> objects_;
};

}  // namespace celvo
