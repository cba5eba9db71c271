// One call on a book, made again and again with each of its allocations
// failing in turn (alone, and with every one after it), for the programs
// linked with the allocator that fails on demand (failing_alloc.h). A call
// that fails must say "out of memory" and leave the book as it was, so that
// it saves the very bytes it saved before the call; a call that succeeds
// must save what the call saves when nothing fails.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "celvo/IBookT.h"
#include "failing_alloc.h"

namespace celvo {
namespace test {

// The bytes a book saves (empty when it can't be saved, which fails the test).
inline std::vector<std::uint8_t> savedBytesOf(IBookT& book)
{
    const char* data = nullptr;
    unsigned size = 0;
    EXPECT_TRUE(book.saveToMemory(&data, &size)) << book.errorMessage();
    return data ? std::vector<std::uint8_t>(data, data + size) : std::vector<std::uint8_t>();
}

// Makes `call` on a new book (of `makeBook`) loaded from `file`, with
// allocation n failing and every one after it when `every` is true, and each
// allocation in turn; n = 0 fails none.
inline void expectFailedCallsLeaveTheBook(const std::function<IBookT*()>& makeBook,
                                          const std::vector<std::uint8_t>& file,
                                          const std::function<bool(IBookT&)>& call)
{
    struct Outcome {
        bool done = false;
        std::string message;
        int sheets = 0;
        std::vector<std::uint8_t> saved;
        long allocations = 0;
    };
    const auto release = [](IBookT* b) { b->release(); };
    const auto attempt = [&](long n, bool every) {
        std::unique_ptr<IBookT, decltype(release)> book(makeBook(), release);
        EXPECT_TRUE(book->loadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size())))
            << book->errorMessage();
        Outcome o;
        failalloc_arm(n, every ? 1 : 0);
        o.done = call(*book);
        o.allocations = failalloc_disarm();
        o.message = book->errorMessage();
        o.sheets = book->sheetCount();
        o.saved = savedBytesOf(*book);
        return o;
    };

    std::unique_ptr<IBookT, decltype(release)> loaded(makeBook(), release);
    ASSERT_TRUE(loaded->loadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size())))
        << loaded->errorMessage();
    const std::vector<std::uint8_t> before = savedBytesOf(*loaded);
    const int sheetsBefore = loaded->sheetCount();

    const Outcome clean = attempt(0, false);
    ASSERT_TRUE(clean.done) << clean.message;
    ASSERT_GT(clean.allocations, 0);
    ASSERT_NE(clean.saved, before);
    int failures = 0;
    for (long n = 1; n <= clean.allocations; ++n)
        for (const bool every : {false, true}) {
            SCOPED_TRACE("allocation " + std::to_string(n) + (every ? " and every one after it" : "") + " of " +
                         std::to_string(clean.allocations) + " failing");
            const Outcome o = attempt(n, every);
            if (o.done) {
                EXPECT_EQ(o.saved, clean.saved);
                continue;
            }
            ++failures;
            EXPECT_EQ(o.message, "out of memory");
            EXPECT_EQ(o.sheets, sheetsBefore);
            EXPECT_EQ(o.saved, before);
        }
    EXPECT_GT(failures, 0) << "no failed allocation made the call fail";
}

}  // namespace test
}  // namespace celvo
