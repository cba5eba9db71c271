#include "celvo/bulk.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define CELVO_POOL_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CELVO_POOL_FROM_HEAP 1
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

// Blocks of this size or more are placed on a boundary of it and asked to
// be held in huge pages: where the system grants them (transparent huge
// pages), a huge page is mapped at once and costs one fault where its small
// pages would cost one each.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

void* mapBlock(std::size_t bytes, bool populate)
{
    if (bytes < kHugePage) {
        void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                       MAP_PRIVATE | MAP_ANONYMOUS | (populate ? MAP_POPULATE : 0), -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return p;
    }
    // A huge page more than asked for, cut back to a block on its boundary.
    if (bytes > std::numeric_limits<std::size_t>::max() - kHugePage) throw std::bad_alloc();
    void* raw = mmap(nullptr, bytes + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned > start) munmap(raw, aligned - start);
    const std::uintptr_t tail = aligned + bytes, rawEnd = start + bytes + kHugePage;
    if (rawEnd > tail) munmap(reinterpret_cast<void*>(tail), rawEnd - tail);
    void* p = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(p, bytes, MADV_HUGEPAGE);
#endif
    if (populate) bulkPopulate(p, bytes);
    return p;
}

// Set once the system turns down MADV_POPULATE_WRITE (kernels before 5.14).
std::atomic<bool> populateByTouch{false};

}  // namespace

std::size_t bulkRound(std::size_t bytes) noexcept
{
    const std::size_t page = pageSize();
    if (bytes == 0) return page;
    if (bytes > std::numeric_limits<std::size_t>::max() - page) return 0;
    return (bytes + page - 1) / page * page;
}

void* bulkAllocate(std::size_t bytes)
{
    const std::size_t size = bulkRound(bytes);
    if (size == 0) throw std::bad_alloc();
    return mapBlock(size, true);
}

void bulkFree(void* block, std::size_t bytes) noexcept
{
    if (block) munmap(block, bulkRound(bytes));
}

void* bulkResize(void* block, std::size_t oldBytes, std::size_t newBytes, bool populate)
{
    const std::size_t size = bulkRound(newBytes);
    if (size == 0) throw std::bad_alloc();
    if (!block) return mapBlock(size, populate);
    const std::size_t old = bulkRound(oldBytes);
    if (size == old) return block;
    void* moved = mremap(block, old, size, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED) throw std::bad_alloc();
    if (populate && size > old) bulkPopulate(static_cast<std::uint8_t*>(moved) + old, size - old);
    return moved;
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
    // written is the one that is there.
    for (std::uintptr_t p = first; p < end; p += page) {
        volatile std::uint8_t* byte = reinterpret_cast<volatile std::uint8_t*>(p);
        *byte = *byte;
    }
}

// ---- BulkBytes ---------------------------------------------------------------

void BulkBytes::reserve(std::size_t n, bool populate)
{
    if (n > capacity_) {
        const std::size_t size = bulkRound(n);
        if (size == 0) throw std::bad_alloc();
        data_ = static_cast<std::uint8_t*>(bulkResize(data_, capacity_, size, false));
        capacity_ = size;
    }
    if (populate && n > mapped_) {
        bulkPopulate(data_ + mapped_, n - mapped_);
        mapped_ = std::max(mapped_, std::min(capacity_, bulkRound(n)));
    }
}

void BulkBytes::makeRoom(std::size_t n)
{
    if (n > std::numeric_limits<std::size_t>::max() / 2 - size_) throw std::bad_alloc();
    const std::size_t need = size_ + n;
    if (need > capacity_) {
        // Half as much again: the pages past what is written are not mapped,
        // so room kept costs no memory.
        const std::size_t size = bulkRound(std::max({need, capacity_ + capacity_ / 2, kBulkThreshold}));
        if (size == 0) throw std::bad_alloc();
        data_ = static_cast<std::uint8_t*>(bulkResize(data_, capacity_, size, false));
        capacity_ = size;
    }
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
    if (data_) bulkFree(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = mapped_ = 0;
}

// ---- the pool ----------------------------------------------------------------

namespace {

#ifdef CELVO_POOL_FROM_HEAP

std::atomic<std::size_t> heapBlocks{0};

#else

// Blocks come in sizes of whole grains, carved from slabs.
constexpr std::size_t kGrain = 16;
constexpr std::size_t kClasses = kPoolMax / kGrain;
constexpr std::size_t kSlabBytes = kHugePage;

std::size_t classOf(std::size_t bytes) noexcept { return (std::max<std::size_t>(bytes, 1) + kGrain - 1) / kGrain - 1; }

struct FreeBlock {
    FreeBlock* next;
};

struct Pool {
    std::mutex mutex;
    FreeBlock* free[kClasses] = {};
    std::vector<void*> slabs;
    std::uint8_t* cursor = nullptr;
    std::uint8_t* end = nullptr;
    std::size_t live = 0;
};

// Never destroyed: blocks may still be freed while the process ends.
Pool& pool()
{
    static Pool* instance = new Pool;
    return *instance;
}

#endif

}  // namespace

void* poolAllocate(std::size_t bytes)
{
#ifdef CELVO_POOL_FROM_HEAP
    void* p = ::operator new(std::max<std::size_t>(bytes, 1));
    heapBlocks.fetch_add(1, std::memory_order_relaxed);
    return p;
#else
    if (bytes > kPoolMax) return ::operator new(bytes);
    const std::size_t cls = classOf(bytes);
    const std::size_t size = (cls + 1) * kGrain;
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (FreeBlock* block = p.free[cls]) {
        p.free[cls] = block->next;
        ++p.live;
        return block;
    }
    if (static_cast<std::size_t>(p.end - p.cursor) < size) {
        p.slabs.reserve(p.slabs.size() + 1);
        auto* slab = static_cast<std::uint8_t*>(bulkAllocate(kSlabBytes));
        p.slabs.push_back(slab);
        p.cursor = slab;
        p.end = slab + kSlabBytes;
    }
    void* block = p.cursor;
    p.cursor += size;
    ++p.live;
    return block;
#endif
}

void poolFree(void* block, std::size_t bytes) noexcept
{
    if (!block) return;
#ifdef CELVO_POOL_FROM_HEAP
    (void)bytes;
    ::operator delete(block);
    heapBlocks.fetch_sub(1, std::memory_order_relaxed);
#else
    if (bytes > kPoolMax) {
        ::operator delete(block);
        return;
    }
    const std::size_t cls = classOf(bytes);
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    auto* freed = static_cast<FreeBlock*>(block);
    freed->next = p.free[cls];
    p.free[cls] = freed;
    if (--p.live != 0) return;
    // Nothing in use: the slabs go back, but for the first, which serves
    // anew from its start.
    std::fill(std::begin(p.free), std::end(p.free), nullptr);
    for (std::size_t i = 1; i < p.slabs.size(); ++i) bulkFree(p.slabs[i], kSlabBytes);
    p.slabs.resize(1);
    p.cursor = static_cast<std::uint8_t*>(p.slabs.front());
    p.end = p.cursor + kSlabBytes;
#endif
}

PoolFigures poolFigures() noexcept
{
    PoolFigures f;
#ifdef CELVO_POOL_FROM_HEAP
    f.blocks = heapBlocks.load(std::memory_order_relaxed);
#else
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    f.blocks = p.live;
    f.slabs = p.slabs.size();
#endif
    return f;
}

}  // namespace celvo
