#include "platform/bulk.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

// Under AddressSanitizer, bulk blocks and the pool's blocks come from the
// ordinary heap: the sanitizer then checks their bounds and their use after
// they are freed, and its leak check sees the pointers they hold (it does
// not look into memory mapped by other means).
#if defined(__SANITIZE_ADDRESS__)
#define CELVO_BULK_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CELVO_BULK_FROM_HEAP 1
#endif
#endif

namespace celvo {

namespace {

std::size_t pageSize() noexcept
{
    static const std::size_t size = [] {
        const long s = sysconf(_SC_PAGESIZE);
        return s > 0 ? static_cast<std::size_t>(s) : std::size_t(4096);
    }();
    return size;
}

#ifndef CELVO_BULK_FROM_HEAP

// Blocks of this size or more are laid on huge-page boundaries and backed by
// huge pages where the system has them: on a virtual machine the first touch
// of each small page costs a trip out of the guest even when the page was
// mapped ahead, while a huge page costs one for 2 MiB.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

// Asks for huge pages over a block of our own, all of it, so that the block
// stays one mapping that can move as one (a hint: where the system has no
// huge pages, small pages serve).
void adviseHuge(void* block, std::size_t bytes) noexcept { (void)madvise(block, bytes, MADV_HUGEPAGE); }

// Fresh pages of `bytes` bytes (whole pages), the first `populate` bytes of
// them mapped at once; a large block starts on a huge-page boundary.
void* mapBlock(std::size_t bytes, std::size_t populate)
{
    if (bytes < kHugePage) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | (populate >= bytes ? MAP_POPULATE : 0), -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        if (populate && populate < bytes) bulkPopulate(p, populate);
        return p;
    }
    // Room for the block and its alignment, the pages beside it given back.
    if (bytes > std::numeric_limits<std::size_t>::max() - kHugePage) throw std::bad_alloc();
    const std::size_t span = bytes + kHugePage;
    void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto base = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t start = (base + kHugePage - 1) / kHugePage * kHugePage;
    if (start > base) munmap(p, start - base);
    if (base + span > start + bytes) munmap(reinterpret_cast<void*>(start + bytes), base + span - start - bytes);
    auto* block = reinterpret_cast<void*>(start);
    adviseHuge(block, bytes);
    if (populate) bulkPopulate(block, std::min(populate, bytes));
    return block;
}

// Set once the system turns down MADV_POPULATE_WRITE (kernels before 5.14).
std::atomic<bool> populateByTouch{false};

#endif

}  // namespace

std::size_t bulkRound(std::size_t bytes) noexcept
{
    const std::size_t page = pageSize();
    if (bytes == 0) return page;
    if (bytes > std::numeric_limits<std::size_t>::max() - page) return 0;
    return (bytes + page - 1) / page * page;
}

#ifdef CELVO_BULK_FROM_HEAP

void* bulkAllocate(std::size_t bytes)
{
    const std::size_t size = bulkRound(bytes);
    void* block = size ? std::calloc(size, 1) : nullptr;
    if (!block) throw std::bad_alloc();
    return block;
}

void bulkFree(void* block, std::size_t bytes) noexcept
{
    (void)bytes;
    std::free(block);
}

void* bulkResize(void* block, std::size_t oldBytes, std::size_t newBytes, bool populate)
{
    (void)populate;
    if (!block) return bulkAllocate(newBytes);
    const std::size_t old = bulkRound(oldBytes), size = bulkRound(newBytes);
    if (size == old) return block;
    void* moved = bulkAllocate(newBytes);
    std::memcpy(moved, block, std::min(old, size));
    std::free(block);
    return moved;
}

void bulkPopulate(void* start, std::size_t bytes) noexcept
{
    (void)start;
    (void)bytes;
}

void bulkDiscard(void* block, std::size_t from, std::size_t to) noexcept
{
    (void)block;
    (void)from;
    (void)to;
}

#else

namespace {

// The bytes mapped for a block asked `bytes` large: whole pages, whole huge
// pages from the size of one on (the pages past the size asked cost nothing
// until they are written). 0 when that is beyond what can be asked.
std::size_t blockSize(std::size_t bytes) noexcept
{
    const std::size_t size = bulkRound(bytes);
    if (size < kHugePage) return size;
    if (size > std::numeric_limits<std::size_t>::max() - kHugePage) return 0;
    return (size + kHugePage - 1) / kHugePage * kHugePage;
}

}  // namespace

void* bulkAllocate(std::size_t bytes)
{
    const std::size_t size = blockSize(bytes);
    if (size == 0) throw std::bad_alloc();
    return mapBlock(size, bulkRound(bytes));
}

void bulkFree(void* block, std::size_t bytes) noexcept
{
    if (block) munmap(block, blockSize(bytes));
}

void* bulkResize(void* block, std::size_t oldBytes, std::size_t newBytes, bool populate)
{
    const std::size_t size = blockSize(newBytes);
    if (size == 0) throw std::bad_alloc();
    if (!block) return mapBlock(size, populate ? bulkRound(newBytes) : 0);
    const std::size_t old = blockSize(oldBytes);
    if (size == old) return block;
    void* moved = MAP_FAILED;
    if (size > old && size >= kHugePage) {
        // Grown where it is, or moved onto a huge-page boundary: its pages
        // move to room made there (the room's own pages are replaced).
        moved = mremap(block, old, size, 0);
        if (moved == MAP_FAILED) {
            void* room = mapBlock(size, 0);
            moved = mremap(block, old, size, MREMAP_MAYMOVE | MREMAP_FIXED, room);
            if (moved == MAP_FAILED) {
                munmap(room, size);
                throw std::bad_alloc();
            }
        }
        adviseHuge(moved, size);
    } else {
        moved = mremap(block, old, size, MREMAP_MAYMOVE);
        if (moved == MAP_FAILED) throw std::bad_alloc();
    }
    const std::size_t wanted = bulkRound(newBytes);
    if (populate && wanted > old) bulkPopulate(static_cast<std::uint8_t*>(moved) + old, wanted - old);
    return moved;
}

void bulkDiscard(void* block, std::size_t from, std::size_t to) noexcept
{
    if (!block || from >= to) return;
    const std::size_t page = pageSize();
    const auto base = reinterpret_cast<std::uintptr_t>(block);
    // Only pages wholly within the range: the bytes beside it stay.
    const std::uintptr_t first = (base + from + page - 1) / page * page;
    const std::uintptr_t end = (base + to) / page * page;
    if (first < end) (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

void bulkPopulate(void* start, std::size_t bytes) noexcept
{
    if (!start || bytes == 0) return;
    const std::size_t page = pageSize();
    const auto first = reinterpret_cast<std::uintptr_t>(start) / page * page;
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(start) + bytes;
    if (!populateByTouch.load(std::memory_order_relaxed)) {
        if (madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0) return;
        if (errno == EINVAL) populateByTouch.store(true, std::memory_order_relaxed);
    }
    // A write to each page maps it just as well, a fault at a time; the byte
    // written is the one that is there, and always one of the range (its
    // first page may hold another object's bytes).
    const auto from = reinterpret_cast<std::uintptr_t>(start);
    for (std::uintptr_t p = from; p < end; p = (p / page + 1) * page) {
        volatile std::uint8_t* byte = reinterpret_cast<volatile std::uint8_t*>(p);
        *byte = *byte;
    }
}

#endif

// ---- BulkBytes ---------------------------------------------------------------

void BulkBytes::setCapacity(std::size_t n)
{
    if (n < kBulkThreshold) {
        // A short run: a block of the heap, its bytes copied (the run is
        // short, and so was the one before).
        auto* fresh = static_cast<std::uint8_t*>(::operator new(n));
        if (size_) std::memcpy(fresh, data_, size_);
        ::operator delete(data_);
        data_ = fresh;
        capacity_ = mapped_ = n;
        return;
    }
    const std::size_t size = bulkRound(n);
    if (size == 0) throw std::bad_alloc();
    if (!onHeap()) {
        data_ = static_cast<std::uint8_t*>(bulkResize(data_, capacity_, size, false));
        capacity_ = size;
        return;
    }
    // From the heap into a block: the bytes written so far are copied once,
    // onto pages mapped first.
    auto* block = static_cast<std::uint8_t*>(bulkResize(nullptr, 0, size, false));
    if (size_) {
        bulkPopulate(block, size_);
        std::memcpy(block, data_, size_);
    }
    ::operator delete(data_);
    data_ = block;
    capacity_ = size;
    mapped_ = size_ ? std::min(size, bulkRound(size_)) : 0;
}

void BulkBytes::reserve(std::size_t n, bool populate)
{
    if (n > capacity_) setCapacity(n);
    if (populate && n > mapped_) {
        bulkPopulate(data_ + mapped_, n - mapped_);
        mapped_ = std::max(mapped_, std::min(capacity_, bulkRound(n)));
    }
}

void BulkBytes::makeRoom(std::size_t n)
{
    if (n > std::numeric_limits<std::size_t>::max() / 2 - size_) throw std::bad_alloc();
    const std::size_t need = size_ + n;
    // Half as much again: the pages of a block past what is written are not
    // mapped, so room kept costs no memory.
    if (need > capacity_) setCapacity(std::max({need, capacity_ + capacity_ / 2, std::size_t(256)}));
    if (need > mapped_) {
        // Pages are mapped an eighth of what is written ahead (at least
        // 256 KiB, at most 8 MiB).
        const std::size_t ahead = std::clamp<std::size_t>(need / 8, 256 * 1024, 8 * 1024 * 1024);
        const std::size_t upTo = std::min(capacity_, bulkRound(need + std::min(ahead, capacity_ - need)));
        bulkPopulate(data_ + mapped_, upTo - mapped_);
        mapped_ = upTo;
    }
}

void BulkBytes::append(const void* bytes, std::size_t n)
{
    if (n == 0) return;
    std::memcpy(extend(n), bytes, n);
}

void BulkBytes::resize(std::size_t n)
{
    if (n <= size_) {
        size_ = n;
        return;
    }
    const std::size_t old = size_;
    std::uint8_t* p = extend(n - old);
    std::memset(p, 0, n - old);
}

void BulkBytes::release() noexcept
{
    if (onHeap()) ::operator delete(data_);
    else if (data_) bulkFree(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = mapped_ = 0;
}

void BulkBytes::discard(std::size_t from, std::size_t to) noexcept
{
    if (data_ && !onHeap()) bulkDiscard(data_, from, std::min(to, capacity_));
}

// ---- the pool ----------------------------------------------------------------

__thread BlockArena* detail::currentArena = nullptr;

#ifdef CELVO_BULK_FROM_HEAP

// Every block is one of the heap; arenas hold nothing.
class BlockArena {};

namespace {
std::atomic<std::size_t> heapBlocks{0};
}  // namespace

OwnedArena::OwnedArena() = default;
OwnedArena::~OwnedArena() = default;

void* poolAllocate(std::size_t bytes)
{
    void* p = ::operator new(std::max<std::size_t>(bytes, 1));
    heapBlocks.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void* poolAllocate(std::size_t bytes, BlockArena*) { return poolAllocate(bytes); }

void poolFree(void* block, std::size_t bytes) noexcept
{
    (void)bytes;
    if (!block) return;
    ::operator delete(block);
    heapBlocks.fetch_sub(1, std::memory_order_relaxed);
}

PoolFigures poolFigures(const OwnedArena* arena) noexcept
{
    PoolFigures f;
    if (!arena) f.blocks = heapBlocks.load(std::memory_order_relaxed);
    return f;
}

#else

namespace {

// Blocks come in sizes of whole grains, carved from slabs.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = kPoolMax / kGrain;
// Every slab starts on a boundary of this many bytes, with the arena's
// address in its first bytes: a block finds its arena from its own address.
constexpr std::size_t kSlabAlign = kHugePage;
constexpr std::size_t kSlabHeader = 64;
// Slabs double from 64 KiB to a huge page, and stay there.
constexpr std::size_t kFirstSlabBytes = std::size_t(64) << 10;
std::size_t slabBytes(std::size_t index) noexcept
{
    return index >= 5 ? kHugePage : kFirstSlabBytes << index;
}
// The pages of the first slab that are left to be mapped as they are first
// written: a small book writes a page or two of them.
constexpr std::size_t kFirstPagesByTouch = std::size_t(16) << 10;

std::size_t classOf(std::size_t bytes) noexcept { return (std::max<std::size_t>(bytes, 1) + kGrain - 1) / kGrain - 1; }

struct FreeBlock {
    FreeBlock* next;
};

// A slab of an arena: where it starts, and how many of its first bytes are
// mapped (or, of a first slab, left to be mapped as they are written).
struct Slab {
    std::uint8_t* start = nullptr;
    std::size_t mapped = 0;
};

// The small slabs given back, kept mapped for the next arena: a process that
// loads and releases book after book (a server reading many small files)
// then maps and unmaps nothing per book, where each slab mapped and given
// back costs the system a page table set up and torn down, and each of its
// pages a fresh zeroed page. Two of each of the two smallest sizes are kept
// (384 KiB at most, whatever the process does); the others go back to the
// system. A kept slab holds the blocks of the book released before, which
// an arena hands out as it hands out its freed blocks: as they are.
class KeptSlabs {
public:
    // Keeps the slab of an arena's `index`-th place; false when it is not
    // kept (the caller gives it back to the system).
    bool keep(std::size_t index, Slab slab) noexcept
    {
        if (index >= kSizes) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_[index] == kEach) return false;
        slabs_[index][count_[index]++] = slab;
        return true;
    }
    // A kept slab for the `index`-th place (start null: none).
    Slab take(std::size_t index) noexcept
    {
        if (index >= kSizes) return Slab{};
        std::lock_guard<std::mutex> lock(mutex_);
        return count_[index] ? slabs_[index][--count_[index]] : Slab{};
    }

private:
    static constexpr std::size_t kSizes = 2;
    static constexpr std::size_t kEach = 2;
    std::mutex mutex_;
    Slab slabs_[kSizes][kEach] = {};
    std::size_t count_[kSizes] = {};
};

// (Made when the module is loaded, with nothing to make; it needs no
// undoing when the process ends, while slabs may still be given back.)
static_assert(std::is_trivially_destructible_v<KeptSlabs>, "the kept slabs outlive every arena");
KeptSlabs keptSlabsOfTheProcess;
KeptSlabs& keptSlabs() noexcept { return keptSlabsOfTheProcess; }

// Fresh pages of `bytes` bytes starting on a slab boundary, none mapped yet
// (a huge page is asked for when the slab is one).
std::uint8_t* mapSlab(std::size_t bytes)
{
    if (bytes >= kHugePage) return static_cast<std::uint8_t*>(mapBlock(bytes, 0));
    const std::size_t span = bytes + kSlabAlign;
    void* p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    const auto base = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t start = (base + kSlabAlign - 1) / kSlabAlign * kSlabAlign;
    if (start > base) munmap(p, start - base);
    if (base + span > start + bytes) munmap(reinterpret_cast<void*>(start + bytes), base + span - start - bytes);
    return reinterpret_cast<std::uint8_t*>(start);
}

// The slab of an arena's `index`-th place: a kept one, or fresh pages.
Slab takeSlab(std::size_t index)
{
    const Slab kept = keptSlabs().take(index);
    return kept.start ? kept : Slab{mapSlab(slabBytes(index)), 0};
}

// Gives the slab of an arena's `index`-th place back: kept for the next
// arena, or to the system.
void giveBackSlab(std::size_t index, Slab slab) noexcept
{
    if (!keptSlabs().keep(index, slab)) munmap(slab.start, slabBytes(index));
}

}  // namespace

class BlockArena {
public:
    void* allocate(std::size_t bytes)
    {
        const std::size_t cls = classOf(bytes);
        const std::size_t size = (cls + 1) * kGrain;
        std::lock_guard<std::mutex> lock(mutex_);
        if (FreeBlock* block = free_[cls]) {
            free_[cls] = block->next;
            ++live_;
            return block;
        }
        if (static_cast<std::size_t>(end_ - cursor_) < size) newSlab();
        if (static_cast<std::size_t>(mapped_ - cursor_) < size) mapAhead();
        void* block = cursor_;
        cursor_ += size;
        ++live_;
        return block;
    }

    // Takes a block back; true when the arena is then to go (its owner let
    // it go and this was its last block).
    bool free(void* block, std::size_t bytes) noexcept
    {
        const std::size_t cls = classOf(bytes);
        std::lock_guard<std::mutex> lock(mutex_);
        auto* freed = static_cast<FreeBlock*>(block);
        freed->next = free_[cls];
        free_[cls] = freed;
        if (--live_ != 0) return false;
        if (!owned_) return true;
        // Nothing in use: the slabs go back, but for the first, which serves
        // anew from its start, its mapped pages kept.
        std::fill(std::begin(free_), std::end(free_), nullptr);
        if (slabs_.empty()) return false;
        noteMapped();
        for (std::size_t i = 1; i < slabs_.size(); ++i) giveBackSlab(i, slabs_[i]);
        slabs_.resize(1);
        end_ = slabs_[0].start + slabBytes(0);
        cursor_ = slabs_[0].start + kSlabHeader;
        mapped_ = slabs_[0].start + slabs_[0].mapped;
        return false;
    }

    // The owner lets the arena go; true when it is to go now.
    bool disown() noexcept
    {
        std::lock_guard<std::mutex> lock(mutex_);
        owned_ = false;
        return live_ == 0;
    }

    PoolFigures figures() noexcept
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return PoolFigures{live_, slabs_.size()};
    }

    ~BlockArena()
    {
        if (slabs_.empty()) return;
        noteMapped();
        for (std::size_t i = 0; i < slabs_.size(); ++i) giveBackSlab(i, slabs_[i]);
    }

    // The arena of a block of the pool.
    static BlockArena* of(const void* block) noexcept
    {
        const auto slab = reinterpret_cast<std::uintptr_t>(block) / kSlabAlign * kSlabAlign;
        return *reinterpret_cast<BlockArena* const*>(slab);
    }

    explicit BlockArena(bool owned) noexcept : owned_(owned) {}

private:
    void newSlab()
    {
        slabs_.reserve(slabs_.size() + 1);
        // (How much of the slab left is mapped, for when it serves again.)
        if (!slabs_.empty()) noteMapped();
        const std::size_t index = slabs_.size();
        slabs_.push_back(takeSlab(index));
        startSlab(index);
    }

    // Notes how much of the slab serving now is mapped.
    void noteMapped() noexcept { slabs_.back().mapped = static_cast<std::size_t>(mapped_ - slabs_.back().start); }

    // Serves from the start of a slab, past its header, which is written.
    void startSlab(std::size_t index) noexcept
    {
        std::uint8_t* slab = slabs_[index].start;
        end_ = slab + slabBytes(index);
        cursor_ = slab + kSlabHeader;
        // A kept slab is mapped as far as its last arena mapped it. Of a
        // fresh first slab, the first pages are mapped as they are written
        // (a fault each costs less than a call for a page or two).
        mapped_ = slab + std::max(slabs_[index].mapped, index == 0 ? kFirstPagesByTouch : 0);
        if (mapped_ == slab) mapAhead();
        *reinterpret_cast<BlockArena**>(slab) = this;
    }

    // Maps the next pages of the slab before blocks are carved from them: a
    // quarter of a small slab at a time, a huge slab whole.
    void mapAhead() noexcept
    {
        const std::size_t whole = slabBytes(slabs_.size() - 1);
        const std::size_t step = whole >= kHugePage ? whole : whole / 4;
        const std::size_t upTo = std::min<std::size_t>(static_cast<std::size_t>(end_ - mapped_), step);
        bulkPopulate(mapped_, upTo);
        mapped_ += upTo;
    }

    std::mutex mutex_;
    FreeBlock* free_[kClasses] = {};
    std::vector<Slab> slabs_;
    std::uint8_t* cursor_ = nullptr;
    std::uint8_t* end_ = nullptr;
    // The pages of the current slab below it are mapped (or, of the first
    // slab, left to be mapped as they are written).
    std::uint8_t* mapped_ = nullptr;
    std::size_t live_ = 0;
    bool owned_;
};

namespace {

// The process's arena, for blocks asked for outside any scope. Never
// destroyed: blocks may still be freed while the process ends.
BlockArena& processArena()
{
    static BlockArena* instance = new BlockArena(true);
    return *instance;
}

}  // namespace

OwnedArena::OwnedArena() : arena_(new BlockArena(true)) {}

OwnedArena::~OwnedArena()
{
    if (arena_ && arena_->disown()) delete arena_;
}

void* poolAllocate(std::size_t bytes, BlockArena* arena)
{
    // A block larger than the pool's is one of the heap, or from the system
    // when large (a list of many chunks).
    if (bytes > kPoolMax) return bytes >= kBulkThreshold ? bulkAllocate(bytes) : ::operator new(bytes);
    if (!arena) arena = detail::currentArena;
    return (arena ? *arena : processArena()).allocate(bytes);
}

void* poolAllocate(std::size_t bytes) { return poolAllocate(bytes, nullptr); }

void poolFree(void* block, std::size_t bytes) noexcept
{
    if (!block) return;
    if (bytes > kPoolMax) {
        if (bytes >= kBulkThreshold) bulkFree(block, bytes);
        else ::operator delete(block);
        return;
    }
    BlockArena* arena = BlockArena::of(block);
    if (arena->free(block, bytes)) delete arena;
}

PoolFigures poolFigures(const OwnedArena* arena) noexcept
{
    return (arena && arena->get() ? *arena->get() : processArena()).figures();
}

#endif

}  // namespace celvo
