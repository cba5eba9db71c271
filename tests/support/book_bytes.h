// A book's file in memory, for the tests of either engine: loaded from
// bytes and saved to bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "celvo/IBookT.h"

namespace celvo::test {

// Loads a file from memory into a book.
inline bool loadBytes(IBookT* book, const std::vector<std::uint8_t>& file)
{
    return book->loadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size()));
}

// The file of a book saved to memory (empty, and a failed check, when the
// save fails).
inline std::vector<std::uint8_t> saveToBytes(IBookT* book)
{
    const char* data = nullptr;
    unsigned size = 0;
    EXPECT_TRUE(book->saveToMemory(&data, &size)) << book->errorMessage();
    if (!data) return {};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
    return std::vector<std::uint8_t>(bytes, bytes + size);
}

}  // namespace celvo::test
