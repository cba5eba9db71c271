// Helpers of the .xls book tests.
#pragma once

#include <gtest/gtest.h>

#include "xls/book.h"
#include "xls/compound_document.h"
#include "xls_test_util.h"

namespace celvo::test {

// A new book, released at the end of the scope.
struct BookHolder {
    BookImplT* book = new BookImplT();
    BookHolder() = default;
    BookHolder(const BookHolder&) = delete;
    BookHolder& operator=(const BookHolder&) = delete;
    ~BookHolder() { book->release(); }
    BookImplT* operator->() const { return book; }
};

// A compound document around the given workbook stream.
inline Bytes xlsFile(const Bytes& stream)
{
    Xls xls;
    xls.create();
    xls.output().writeBytes(stream.data(), stream.size());
    return xls.write();
}

// The file of a book saved to memory (empty, and a failed check, when the
// save fails).
inline Bytes saveToBytes(BookImplT* book)
{
    const char* data = nullptr;
    unsigned size = 0;
    EXPECT_TRUE(book->saveToMemory(&data, &size)) << book->errorMessage();
    if (!data) return Bytes();
    return Bytes(reinterpret_cast<const std::uint8_t*>(data), reinterpret_cast<const std::uint8_t*>(data) + size);
}

// Loads a file from memory into a book.
inline bool loadBytes(BookImplT* book, const Bytes& file)
{
    return book->loadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size()));
}

}  // namespace celvo::test
