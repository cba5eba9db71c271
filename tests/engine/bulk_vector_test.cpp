#include "platform/bulk_vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <vector>

namespace celvo {
namespace {

// A value of an odd size, as the cell records are.
struct Cell {
    std::uint16_t row = 0, col = 0, xf = 0;
    std::uint32_t value = 0;
};

Cell cellOf(std::size_t i)
{
    Cell c;
    c.row = static_cast<std::uint16_t>(i);
    c.col = static_cast<std::uint16_t>(i >> 16);
    c.xf = static_cast<std::uint16_t>(i * 7);
    c.value = static_cast<std::uint32_t>(i * 2654435761u);
    return c;
}

void expectCells(const BulkVector<Cell>& list, std::size_t count, std::size_t from = 0)
{
    ASSERT_EQ(list.size(), count);
    for (std::size_t i = from; i < count; ++i) {
        const Cell want = cellOf(i);
        const Cell& got = list[i];
        ASSERT_TRUE(got.row == want.row && got.col == want.col && got.xf == want.xf && got.value == want.value)
            << "value " << i << " of " << count;
    }
}

// Sizes on the heap, across the step into a block of its own, across a huge
// page and well past it, each pushed one by one and reserved ahead.
TEST(BulkVector, HoldsEveryValueWhateverItsSizeAndHowItGrew)
{
    const std::size_t perBlock = kBulkThreshold / sizeof(Cell);
    const std::size_t perHuge = (std::size_t(2) << 20) / sizeof(Cell);
    const std::size_t sizes[] = {0, 1, 7, perBlock - 1, perBlock, perBlock + 1, perHuge - 1, perHuge + 3,
                                 5 * perHuge + 11};
    for (const std::size_t n : sizes) {
        for (const bool reserved : {false, true}) {
            SCOPED_TRACE(testing::Message() << n << (reserved ? " reserved" : " pushed"));
            BulkVector<Cell> list;
            if (reserved) {
                list.reserve(n);
                EXPECT_GE(list.capacity(), n);
            }
            for (std::size_t i = 0; i < n; ++i) {
                if (i % 2)
                    list.push_back(cellOf(i));
                else
                    list.emplace_back() = cellOf(i);
            }
            expectCells(list, n);
            if (n == 0) continue;
            EXPECT_EQ(list.back().value, cellOf(n - 1).value);
            EXPECT_EQ(list.at(n - 1).value, cellOf(n - 1).value);
            EXPECT_THROW(list.at(n), std::out_of_range);

            // Copied, the lists are apart; moved, the storage goes along.
            BulkVector<Cell> copy(list);
            copy[0].value = 12345;
            EXPECT_EQ(list[0].value, cellOf(0).value);
            expectCells(copy, n, 1);
            BulkVector<Cell> moved(std::move(list));
            EXPECT_TRUE(list.empty());
            EXPECT_EQ(list.data(), nullptr);
            expectCells(moved, n);
            list = copy;
            EXPECT_EQ(list[0].value, 12345u);
            list = std::move(moved);
            expectCells(list, n);

            // Shorter, then longer again: the new values are zero.
            list.pop_back();
            list.resize(n / 2);
            list.resize(n + 5);
            ASSERT_EQ(list.size(), n + 5);
            for (std::size_t i = 0; i < n / 2; ++i) ASSERT_EQ(list[i].value, cellOf(i).value) << i;
            for (std::size_t i = n / 2; i < n + 5; ++i) ASSERT_EQ(list[i].value, 0u) << i;
            list.release();
            EXPECT_EQ(list.capacity(), 0u);
        }
    }
}

TEST(BulkVector, PushingOneOfItsOwnValuesWhileGrowing)
{
    // Each push copies the first value at a moment the list is full, so the
    // list grows while the value pushed lies in its old storage.
    BulkVector<Cell> list;
    list.push_back(cellOf(42));
    for (int i = 0; i < 200000; ++i) {
        if (list.size() == list.capacity()) list.push_back(list[0]);
        else list.push_back(list.back());
    }
    for (const Cell& c : list) ASSERT_EQ(c.value, cellOf(42).value);
    std::vector<Cell> plain(list.begin(), list.end());
    EXPECT_EQ(plain.size(), list.size());
}

}  // namespace
}  // namespace celvo
