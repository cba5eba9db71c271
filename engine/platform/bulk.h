// Memory for the large and the numerous: blocks taken straight from the
// system with their pages mapped when the block is made, and a pool of small
// blocks carved from such slabs.
//
// A page of fresh memory costs a fault the first time it is written, and on
// the virtual machines the engine serves (where a fault is a trip out of the
// guest) one fault costs as much as writing several kilobytes. Mapping many
// pages in one call saves part of that, but the machine still pays a first
// touch for each small page; a huge page costs one of each for 2 MiB. So
// blocks of 2 MiB and more start on a huge-page boundary and ask for huge
// pages, and the pool's slabs after the first are huge pages: where the
// system grants them, a million cells cost a few dozen faults instead of tens
// of thousands. The cell stores, the bytes of a file read whole and the
// buffers of a part being read or written take their memory here. Only
// memory about to be written is mapped ahead: a buffer grows its mapped
// pages in steps as it is filled.
//
// Under AddressSanitizer the pool hands out blocks of the ordinary heap, so
// that a block used after it was freed is still caught.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <utility>

namespace celvo {

// Blocks of this many bytes or more come from the system; smaller ones from
// the ordinary heap.
constexpr std::size_t kBulkThreshold = 64 * 1024;

// The size in whole pages.
std::size_t bulkRound(std::size_t bytes) noexcept;

// A block of at least `bytes` bytes (whole pages), its pages mapped and zero.
// Throws std::bad_alloc.
void* bulkAllocate(std::size_t bytes);
// Unmaps a block of bulkAllocate or bulkResize; `bytes` is the size asked for.
void bulkFree(void* block, std::size_t bytes) noexcept;
// The block at a new size, its bytes kept up to the smaller size; its pages
// are moved, never copied, when it must move. Pages past the old size are
// mapped only when `populate`. Throws std::bad_alloc (the block is then as
// it was).
void* bulkResize(void* block, std::size_t oldBytes, std::size_t newBytes, bool populate = true);
// Maps now the pages of a range of a block of bulkAllocate or bulkResize,
// when they are not yet. It gives no advice (a block's own was given when
// it was mapped) and is never used on memory of others, such as the heap's.
void bulkPopulate(void* start, std::size_t bytes) noexcept;

// Gives back to the system the whole pages within bytes [from, to) of a
// block of bulkAllocate or bulkResize: they read as zeros from then on and
// cost no memory until they are written again. (Under the sanitizer, whose
// blocks are of the heap, it does nothing.)
void bulkDiscard(void* block, std::size_t from, std::size_t to) noexcept;

// An allocator for containers that may grow large: a request of
// kBulkThreshold bytes or more is a block of its own from the system.
template <class T>
class BulkAllocator {
public:
    using value_type = T;

    BulkAllocator() noexcept = default;
    template <class U>
    BulkAllocator(const BulkAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kBulkThreshold) return static_cast<T*>(bulkAllocate(bytes));
        return static_cast<T*>(::operator new(bytes));
    }
    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes >= kBulkThreshold) bulkFree(p, bytes);
        else ::operator delete(p);
    }

    template <class U>
    bool operator==(const BulkAllocator<U>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const BulkAllocator<U>&) const noexcept
    {
        return false;
    }
};

// A growing run of bytes. A short run lives on the heap; from
// kBulkThreshold bytes on, its storage is one block from the system that
// grows by moving pages, never by copying, and maps its pages in steps a
// little ahead of what has been written. Not copyable; movable.
class BulkBytes {
public:
    BulkBytes() noexcept = default;
    explicit BulkBytes(std::size_t size) { resize(size); }
    ~BulkBytes() { release(); }
    BulkBytes(const BulkBytes&) = delete;
    BulkBytes& operator=(const BulkBytes&) = delete;
    BulkBytes(BulkBytes&& o) noexcept
        : data_(std::exchange(o.data_, nullptr)), size_(std::exchange(o.size_, 0)),
          capacity_(std::exchange(o.capacity_, 0)), mapped_(std::exchange(o.mapped_, 0))
    {
    }
    BulkBytes& operator=(BulkBytes&& o) noexcept
    {
        if (this != &o) {
            release();
            data_ = std::exchange(o.data_, nullptr);
            size_ = std::exchange(o.size_, 0);
            capacity_ = std::exchange(o.capacity_, 0);
            mapped_ = std::exchange(o.mapped_, 0);
        }
        return *this;
    }

    std::uint8_t* data() noexcept { return data_; }
    const std::uint8_t* data() const noexcept { return data_; }
    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return capacity_; }

    // Room for `n` bytes in all (on the heap below kBulkThreshold), mapped
    // when `populate`; what was written stays.
    void reserve(std::size_t n, bool populate = false);
    // `n` bytes more at the end, their content unspecified: the caller
    // writes them. Valid until the next change of size.
    std::uint8_t* extend(std::size_t n)
    {
        if (n > capacity_ - size_ || size_ + n > mapped_) makeRoom(n);
        std::uint8_t* p = data_ + size_;
        size_ += n;
        return p;
    }
    void append(const void* bytes, std::size_t n);
    // The size becomes `n`; bytes past the old size are zero.
    void resize(std::size_t n);
    // Drops the bytes past `n` (keeps the storage).
    void truncate(std::size_t n) noexcept
    {
        if (n < size_) size_ = n;
    }
    void clear() noexcept { size_ = 0; }
    // Gives the storage back.
    void release() noexcept;
    // Gives back to the system the whole pages of the storage within bytes
    // [from, to), as bulkDiscard does; storage of the heap stays as it is.
    void discard(std::size_t from, std::size_t to) noexcept;

private:
    bool onHeap() const noexcept { return capacity_ != 0 && capacity_ < kBulkThreshold; }
    void makeRoom(std::size_t n);
    // The capacity becomes at least n bytes (more than it is).
    void setCapacity(std::size_t n);

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
    std::size_t mapped_ = 0;  // bytes from the start whose pages are mapped (all of a heap block)
};

// The pool of small blocks: blocks of up to kPoolMax bytes are carved from
// slabs of mapped pages and, once freed, serve later requests of their size.
//
// The pool is made of arenas, and a block belongs to the arena it was carved
// from. An owner of many blocks (a book) has an arena of its own
// (OwnedArena), and the calls that work on it take their blocks there
// (ArenaScope): when the book is released, its slabs go back to the system
// whatever other books hold (but for a few small ones, which the process
// keeps for the next arena: a book loaded after one released maps nothing). Blocks asked for outside any scope come from
// the process's own arena. A block may be freed anywhere: it goes back to
// its own arena, which is safe to use from any thread. An arena's slabs grow
// from 64 KiB, so that a small book maps little, to huge pages of 2 MiB for
// a large one; they go back, but for the first, when no block of the arena
// is in use, and all of them once its owner lets it go. A
// request larger than kPoolMax is a block of the heap, or from the system
// from kBulkThreshold on (as BulkAllocator's).
constexpr std::size_t kPoolMax = 4096;
void* poolAllocate(std::size_t bytes);
void poolFree(void* block, std::size_t bytes) noexcept;

class BlockArena;
// A block of the pool from that arena whatever the scope (null: the
// scope's, as poolAllocate), for an owner's memory that its calls make
// outside its scope.
void* poolAllocate(std::size_t bytes, BlockArena* arena);

// An arena of an owner's own, made with the owner (throws std::bad_alloc).
// When the owner lets it go, its slabs go back as soon as no block of it is
// in use: a block that lives on elsewhere keeps the arena
// until it is freed. Swapping two owners' arenas goes with swapping what
// they hold.
class OwnedArena {
public:
    OwnedArena();
    ~OwnedArena();
    OwnedArena(const OwnedArena&) = delete;
    OwnedArena& operator=(const OwnedArena&) = delete;
    void swap(OwnedArena& other) noexcept { std::swap(arena_, other.arena_); }
    BlockArena* get() const noexcept { return arena_; }

private:
    BlockArena* arena_ = nullptr;
};

namespace detail {
// The arena that poolAllocate serves on this thread (null: the process's).
extern __thread BlockArena* currentArena;
}  // namespace detail

// The calls of an owner take their pool blocks from its arena for as long as
// the scope lasts (scopes nest; the one before comes back at its end).
class ArenaScope {
public:
    explicit ArenaScope(const OwnedArena& arena) noexcept : previous_(detail::currentArena)
    {
        detail::currentArena = arena.get();
    }
    ~ArenaScope() { detail::currentArena = previous_; }
    ArenaScope(const ArenaScope&) = delete;
    ArenaScope& operator=(const ArenaScope&) = delete;

private:
    BlockArena* previous_;
};

// Figures of an arena (the process's when null), for tests: blocks in use
// and slabs held.
struct PoolFigures {
    std::size_t blocks = 0;
    std::size_t slabs = 0;
};
PoolFigures poolFigures(const OwnedArena* arena = nullptr) noexcept;

// An allocator over the pool for the many small blocks of a cell store.
template <class T>
class PoolAllocator {
public:
    using value_type = T;

    PoolAllocator() noexcept = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
        return static_cast<T*>(poolAllocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { poolFree(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const PoolAllocator<U>&) const noexcept
    {
        return true;
    }
    template <class U>
    bool operator!=(const PoolAllocator<U>&) const noexcept
    {
        return false;
    }
};

// A UTF-16 text whose characters are a block of the pool, for the texts of
// parts of many items (a table of shared strings): they go back to the
// system with the arena they came from, not to the host's heap.
using PoolText = std::basic_string<char16_t, std::char_traits<char16_t>, PoolAllocator<char16_t>>;

}  // namespace celvo
