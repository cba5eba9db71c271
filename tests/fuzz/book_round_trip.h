// The checks that the whole-book fuzz targets share: a book refused must
// say why, and a book the engine saved must load again into a new book of
// its kind and read as the book it was saved from.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

#include "book_cells.h"
#include "celvo/IBookT.h"
#include "fuzz_support.h"

namespace fuzz {

// Loads the input into the book; false when the book refuses it, which it
// must say why.
inline bool loads(const char* target, celvo::IBookT& book, const std::uint8_t* data, std::size_t size)
{
    if (book.loadFromMemory(reinterpret_cast<const char*>(data), static_cast<unsigned>(size))) return true;
    if (!book.errorMessage() || !*book.errorMessage()) fail(target, "refused without a reason");
    return false;
}

// The file a book saved loads again into a new book that `make` gives and,
// when `before` is given, reads what the book it was saved from read then;
// `check`, when given, is handed what the book loaded again reads.
inline void loadsAgain(const char* target, celvo::IBookT* (*make)(), const char* saved, unsigned savedSize,
                       const std::u16string* before,
                       const std::function<void(const std::u16string&)>& check = nullptr)
{
    celvo::test::BookHandle again(make());
    if (!again.book) return;
    if (!again.book->loadFromMemory(saved, savedSize)) {
        std::fprintf(stderr, "%s\n", again.book->errorMessage());
        fail(target, "our own saved book is refused");
    }
    if (!before && !check) return;
    const std::u16string after = celvo::test::bookText(*again.book);
    if (check) check(after);
    if (before && after != *before) {
        celvo::test::printDifference(*before, after);
        fail(target, "the book saved and loaded again reads otherwise");
    }
}

}  // namespace fuzz
