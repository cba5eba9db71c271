// The memory that one write of a long formula holds at its peak: a sum of n
// cells (A1+A2+...+An) written into a cell that holds a formula, in a new
// book of either format, and the kilobytes that the engine's allocations
// reach during the call above what they held before it. Every allocation of
// this program goes through the operator new below, which counts the bytes
// live and their peak; the figure does not hang on where the C library puts
// the memory, nor on what it keeps from one call to the next.
//
//     dim_formula_memory xls|xlsx <n>    prints "<kilobytes> <the book's message>"
//
// A write that the engine refuses for its length still makes what it makes
// before it finds that out: the figure of a refusal past the longest
// formula that fits shows whether the refusal came before its lists grew
// past those of that formula. Exits with 1 when the book cannot be made.
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "celvo/IBookT.h"
#include "celvo/ISheetT.h"
#include "celvo/factory.h"

namespace {

// The bytes of the allocations live now, and the most they have reached
// since the count was last set back.
std::size_t live = 0;
std::size_t peak = 0;

void* allocate(std::size_t size)
{
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    live += malloc_usable_size(p);
    peak = std::max(peak, live);
    return p;
}

void release(void* p) noexcept
{
    if (!p) return;
    live -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "xls") != 0 && std::strcmp(argv[1], "xlsx") != 0)) {
        std::fprintf(stderr, "usage: dim_formula_memory xls|xlsx <n>\n");
        return 2;
    }
    const bool xls = std::strcmp(argv[1], "xls") == 0;
    const long n = std::strtol(argv[2], nullptr, 10);
    celvo::IBookT* book = xls ? celvo::createXlsBook() : celvo::createXlsxBook();
    celvo::ISheetT* sheet = book ? book->addSheet(u"Terms", nullptr) : nullptr;
    // A formula that fits and a text refused as no formula first, so that
    // what every write and every refusal makes once (the table of
    // functions, the message) is there before the count starts.
    if (!sheet || !sheet->writeFormula(0, 1, u"SUM(A1)*2", nullptr) || sheet->writeFormula(0, 1, u"SUM(A1)*", nullptr)) {
        std::fprintf(stderr, "dim_formula_memory: %s\n", book ? book->errorMessage() : "no book");
        return 1;
    }
    std::u16string text;
    for (long i = 1; i <= n; ++i) {
        if (i > 1) text += u'+';
        text += u'A';
        for (char c : std::to_string(i)) text += static_cast<char16_t>(c);
    }
    const std::size_t before = live;
    peak = live;
    sheet->writeFormula(0, 1, text.c_str(), nullptr);
    std::printf("%zu %s\n", (peak - before + 1023) / 1024, book->errorMessage());
    book->release();
    return 0;
}
