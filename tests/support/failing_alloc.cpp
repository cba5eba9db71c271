// The allocator that fails on demand (see failing_alloc.h). Each function
// stands in for the system's own of the same name, which it finds with
// dlsym(RTLD_NEXT) and calls unless the thread's count says to fail. While
// the real functions are being looked up (dlsym may itself allocate), small
// requests are served from a static block that is never freed.
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include "failing_alloc.h"

#include <dlfcn.h>
#include <errno.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <new>

namespace {

struct Real {
    void* (*malloc)(std::size_t);
    void* (*calloc)(std::size_t, std::size_t);
    void* (*realloc)(void*, std::size_t);
    void (*free)(void*);
    int (*posix_memalign)(void**, std::size_t, std::size_t);
    void* (*aligned_alloc)(std::size_t, std::size_t);
    void* (*memalign)(std::size_t, std::size_t);
    void* (*valloc)(std::size_t);
    void* (*pvalloc)(std::size_t);
    void* (*mmap)(void*, std::size_t, int, int, int, off_t);
    void* (*mremap)(void*, std::size_t, std::size_t, int, ...);
};

Real real;
// 0 before the look-up, 1 during it, 2 after.
int resolved = 0;

// The block that serves the requests made before the real functions are
// known: those of the libraries loaded before this program starts (the
// sanitizers' set-up, the C++ runtime's own reserve), and the look-up's
// own. Each request is preceded by its size, for realloc; nothing of it is
// ever freed.
alignas(std::max_align_t) unsigned char bootstrap[1 << 20];
std::size_t bootstrapUsed = 0;
constexpr std::size_t kHeader = alignof(std::max_align_t);

bool inBootstrap(const void* p)
{
    const auto* b = static_cast<const unsigned char*>(p);
    return b >= bootstrap && b < bootstrap + sizeof bootstrap;
}

void* bootstrapAllocate(std::size_t n)
{
    const std::size_t size = kHeader + ((n + kHeader - 1) & ~(kHeader - 1));
    if (n > sizeof bootstrap || size > sizeof bootstrap - bootstrapUsed) return nullptr;
    unsigned char* p = bootstrap + bootstrapUsed;
    bootstrapUsed += size;
    std::memcpy(p, &n, sizeof n);
    return p + kHeader;  // zero: the block is static and never reused
}

std::size_t bootstrapSize(const void* p)
{
    std::size_t n = 0;
    std::memcpy(&n, static_cast<const unsigned char*>(p) - kHeader, sizeof n);
    return n;
}

template <class F>
void lookUp(F& f, const char* name)
{
    f = reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The real functions are looked up once, by this program's first
// constructor: earlier, the dynamic loader may itself be asking for memory,
// and a look-up then would call it again.
void resolve()
{
    if (resolved != 0) return;
    resolved = 1;
    lookUp(real.malloc, "malloc");
    lookUp(real.calloc, "calloc");
    lookUp(real.realloc, "realloc");
    lookUp(real.free, "free");
    lookUp(real.posix_memalign, "posix_memalign");
    lookUp(real.aligned_alloc, "aligned_alloc");
    lookUp(real.memalign, "memalign");
    lookUp(real.valloc, "valloc");
    lookUp(real.pvalloc, "pvalloc");
    lookUp(real.mmap, "mmap");
    lookUp(real.mremap, "mremap");
    resolved = 2;
}

// Looked up before main, while the process has one thread.
__attribute__((constructor(101))) void resolveEarly() { resolve(); }

// The thread's count. Plain thread-local data of the program, which takes
// no allocation to reach.
__thread bool armed = false;
__thread int bypass = 0;
__thread long counted = 0;
__thread long failAt = 0;
__thread bool failEvery = false;
__thread long failedCount = 0;

// Counts an allocation and answers whether it fails.
bool fails()
{
    if (!armed || bypass > 0) return false;
    ++counted;
    if (failAt == 0 || counted < failAt || (counted > failAt && !failEvery)) return false;
    ++failedCount;
    return true;
}

void* counted_malloc(std::size_t n)
{
    if (resolved != 2) return bootstrapAllocate(n);
    if (fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return real.malloc(n);
}

void* counted_aligned(std::size_t alignment, std::size_t n)
{
    if (resolved != 2) return alignment <= alignof(std::max_align_t) ? bootstrapAllocate(n) : nullptr;
    if (fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    void* p = nullptr;
    if (real.posix_memalign(&p, alignment < sizeof(void*) ? sizeof(void*) : alignment, n) != 0) return nullptr;
    return p;
}

void counted_free(void* p)
{
    if (!p || inBootstrap(p)) return;
    real.free(p);
}

}  // namespace

extern "C" {

void failalloc_arm(long at, int every)
{
    counted = 0;
    failedCount = 0;
    failAt = at;
    failEvery = every != 0;
    armed = true;
}

long failalloc_disarm()
{
    armed = false;
    return counted;
}

long failalloc_failed() { return failedCount; }

void failalloc_bypass_enter() { ++bypass; }
void failalloc_bypass_leave() { --bypass; }

void* malloc(std::size_t n) { return counted_malloc(n); }

void* calloc(std::size_t count, std::size_t size)
{
    if (resolved != 2) {
        if (size != 0 && count > SIZE_MAX / size) return nullptr;
        return bootstrapAllocate(count * size);
    }
    if (fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return real.calloc(count, size);
}

void* realloc(void* p, std::size_t n)
{
    if (!p) return counted_malloc(n);
    if (inBootstrap(p)) {
        // Moved out of the static block for good.
        void* moved = counted_malloc(n);
        if (moved) std::memcpy(moved, p, std::min(n, bootstrapSize(p)));
        return moved;
    }
    if (n != 0 && fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return real.realloc(p, n);
}

void free(void* p) { counted_free(p); }

int posix_memalign(void** out, std::size_t alignment, std::size_t n)
{
    if (resolved != 2) return (*out = counted_aligned(alignment, n)) ? 0 : ENOMEM;
    if (fails()) return ENOMEM;
    return real.posix_memalign(out, alignment, n);
}

void* aligned_alloc(std::size_t alignment, std::size_t n)
{
    if (resolved != 2) return counted_aligned(alignment, n);
    if (fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return real.aligned_alloc(alignment, n);
}

void* memalign(std::size_t alignment, std::size_t n)
{
    if (resolved != 2) return counted_aligned(alignment, n);
    if (fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return real.memalign(alignment, n);
}

void* valloc(std::size_t n)
{
    if (resolved != 2) return nullptr;
    if (fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return real.valloc(n);
}

void* pvalloc(std::size_t n)
{
    if (resolved != 2) return nullptr;
    if (fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return real.pvalloc(n);
}

// Only anonymous maps are memory asked for; a map of a file is not.
void* mmap(void* addr, std::size_t length, int prot, int flags, int fd, off_t offset)
{
    if (resolved != 2) return reinterpret_cast<void*>(syscall(SYS_mmap, addr, length, prot, flags, fd, offset));
    if ((flags & MAP_ANONYMOUS) && fails()) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return real.mmap(addr, length, prot, flags, fd, offset);
}

void* mmap64(void* addr, std::size_t length, int prot, int flags, int fd, off_t offset)
{
    return mmap(addr, length, prot, flags, fd, offset);
}

// A map that grows asks for memory; one that shrinks does not.
void* mremap(void* old, std::size_t oldSize, std::size_t newSize, int flags, ...)
{
    void* target = nullptr;
    if (flags & MREMAP_FIXED) {
        va_list args;
        va_start(args, flags);
        target = va_arg(args, void*);
        va_end(args);
    }
    if (resolved != 2) return reinterpret_cast<void*>(syscall(SYS_mremap, old, oldSize, newSize, flags, target));
    if (newSize > oldSize && fails()) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return (flags & MREMAP_FIXED) ? real.mremap(old, oldSize, newSize, flags, target)
                                  : real.mremap(old, oldSize, newSize, flags);
}

}  // extern "C"

// The operators of C++ take the same road, so that a failure is counted once
// whichever way the memory was asked for, and the sanitizers' own operators
// (which would not come here) are not used.
namespace {

void* newOrThrow(std::size_t n)
{
    void* p = counted_malloc(n == 0 ? 1 : n);
    if (!p) throw std::bad_alloc();
    return p;
}

void* newAlignedOrThrow(std::size_t n, std::align_val_t alignment)
{
    void* p = counted_aligned(static_cast<std::size_t>(alignment), n == 0 ? 1 : n);
    if (!p) throw std::bad_alloc();
    return p;
}

}  // namespace

void* operator new(std::size_t n) { return newOrThrow(n); }
void* operator new[](std::size_t n) { return newOrThrow(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted_malloc(n == 0 ? 1 : n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted_malloc(n == 0 ? 1 : n); }
void* operator new(std::size_t n, std::align_val_t a) { return newAlignedOrThrow(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return newAlignedOrThrow(n, a); }
void* operator new(std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return counted_aligned(static_cast<std::size_t>(a), n == 0 ? 1 : n);
}
void* operator new[](std::size_t n, std::align_val_t a, const std::nothrow_t&) noexcept
{
    return counted_aligned(static_cast<std::size_t>(a), n == 0 ? 1 : n);
}
void operator delete(void* p) noexcept { counted_free(p); }
void operator delete[](void* p) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete(void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { counted_free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { counted_free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { counted_free(p); }
