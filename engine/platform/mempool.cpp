#include "platform/mempool.h"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/bulk.h"

namespace celvo {

void* MemPool::newBlock(std::size_t bytes)
{
    return bytes <= kPoolMax ? poolAllocate(bytes, arena_) : bulkResize(nullptr, 0, bytes, false);
}

template <class T>
T* MemPool::bump(Blocks& b, std::size_t n)
{
    if (n == 0) return nullptr;
    if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    if (!b.blocks.empty() && n <= b.size - b.used) {
        T* p = static_cast<T*>(b.blocks.back().data) + b.used;
        b.used += n;
        return p;
    }
    b.blocks.reserve(b.blocks.size() + 1);
    if (n * sizeof(T) > b.next) {
        // A block of its own, kept before the current one so that the bump
        // pointer keeps serving the newest ordinary block.
        const Block own{newBlock(n * sizeof(T)), n * sizeof(T)};
        if (b.blocks.empty()) {
            b.blocks.push_back(own);
            b.used = b.size = n;
        } else {
            b.blocks.insert(b.blocks.end() - 1, own);
        }
        return static_cast<T*>(own.data);
    }
    // The next ordinary block, twice as large as the one before (from the
    // pool's largest to the first mapped one) up to kBlockSize units; the
    // pages of a mapped one are mapped as they are written.
    const std::size_t bytes = b.next;
    b.blocks.push_back(Block{newBlock(bytes), bytes});
    b.next = bytes * 2 > kPoolMax ? std::max(bytes * 2, kFirstMappedBytes) : bytes * 2;
    b.next = std::min(b.next, kBlockSize * sizeof(T));
    b.size = bytes / sizeof(T);
    b.used = n;
    return static_cast<T*>(b.blocks.back().data);
}

std::uint8_t* MemPool::allocate(std::size_t n) { return bump<std::uint8_t>(bytes_, n); }

char16_t* MemPool::allocateWide(std::size_t n) { return bump<char16_t>(wide_, n); }

void MemPool::registerObject(BaseClass* object)
{
    if (!object) return;
    try {
        objects_.push_back(object);
    } catch (...) {
        delete object;
        throw;
    }
}

void MemPool::release(Blocks& b) noexcept
{
    for (const Block& block : b.blocks) {
        if (block.bytes <= kPoolMax) poolFree(block.data, block.bytes);
        else bulkFree(block.data, block.bytes);
    }
    b = Blocks();
}

void MemPool::freeAll() noexcept
{
    release(bytes_);
    release(wide_);
    for (BaseClass* o : objects_) delete o;
    objects_.clear();
}

}  // namespace celvo
