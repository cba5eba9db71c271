// A .xls book loaded from arbitrary bytes: every cell of every sheet read
// (within a window that keeps one run short, book_cells.h), every formula's
// text, and the book saved. A saved book must load again.
#include <cstddef>
#include <cstdint>

#include "book_round_trip.h"
#include "celvo/factory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* const target = "xls_book_fuzz";
    celvo::test::BookHandle h(celvo::createXlsBook());
    if (!h.book || !fuzz::loads(target, *h.book, data, size)) return 0;
    celvo::test::bookText(*h.book);
    const char* saved = nullptr;
    unsigned savedSize = 0;
    if (!h.book->saveToMemory(&saved, &savedSize)) return 0;
    fuzz::loadsAgain(target, celvo::createXlsBook, saved, savedSize, nullptr);
    return 0;
}
