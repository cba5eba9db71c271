#include "shared/array_blocks.h"

#include <string>
#include <vector>

#include "celvo/xlerror.h"
#include "test_support.h"

using namespace celvo;

namespace {

// The message of the refusal of an edit of the block, "" when it is let
// through; `gone` names the first cell (row) of arrays the sheet no longer
// holds.
std::string refusal(const ArrayIndex& index, std::uint32_t r1, std::uint32_t c1, std::uint32_t r2, std::uint32_t c2,
                    std::uint32_t gone = 0xFFFFFFFF)
{
    try {
        index.refuseCut(r1, c1, r2, c2, [&](const ArrayBlock& a) { return a.row != gone; });
    } catch (const xlerror& e) {
        return e.what();
    }
    return "";
}

}  // namespace

// An edit is refused when its block meets an array or a data table without
// holding all of it, with the message of its kind; they are found wherever
// they start above the block, past many smaller ones, and one the sheet no
// longer holds refuses nothing.
TEST(ArrayIndex, EditsThatChangePartOfAnArrayAreRefused)
{
    std::vector<ArrayBlock> blocks = {
        {12, 1, 12, 1, 16, 1},      // B13:B17
        {12, 3, 12, 3, 12, 3},      // D13 alone
        {0, 7, 0, 7, 999, 8},       // H1:I1000, tall
        {20, 4, 22, 5, 20, 4},      // E21:F23 with its corners given the other way round
        {2000, 0, 2000, 0, 2001, 0}, // A2001:A2002
        {3000, 2, 3000, 2, 3001, 4, true},  // the data table C3001:E3002
        {3100, 2, 3100, 2, 3100, 2, true},  // a data table of one cell, C3101
    };
    for (std::uint32_t r = 100; r < 600; ++r) blocks.push_back({r, 10, r, 10, r, 10});  // K101..K600, one cell each
    ArrayIndex index;
    EXPECT_FALSE(index.built());
    index.build(blocks);
    EXPECT_TRUE(index.built());
    const std::string part = "can't change part of an array";
    const std::string table = "can't change part of a data table";
    struct Case {
        const char* what;
        std::uint32_t r1, c1, r2, c2;
        std::string message;
    };
    const Case cases[] = {
        {"a cell inside", 14, 1, 14, 1, part},
        {"the cell that holds the formula", 12, 1, 12, 1, part},
        {"the last cell", 16, 1, 16, 1, part},
        {"a block over the first cells", 0, 0, 14, 2, part},
        {"a block over the last cells", 15, 0, 30, 1, part},
        {"the whole array", 12, 1, 16, 1, ""},
        {"a block around the whole array", 0, 0, 17, 2, ""},
        {"a cell beside it", 14, 2, 14, 2, ""},
        {"a cell below it", 17, 1, 17, 1, ""},
        {"a cell above it", 11, 1, 11, 1, ""},
        {"an array of one cell, whole", 12, 3, 12, 3, ""},
        {"a tall array far below its start", 900, 8, 900, 8, part},
        {"a tall array at its start", 0, 7, 0, 7, part},
        {"beside the tall array", 900, 9, 900, 9, ""},
        {"an array whose corners came the other way round", 21, 5, 21, 5, part},
        {"beside that array", 21, 6, 21, 6, ""},
        {"one of many arrays of one cell", 300, 10, 300, 10, ""},
        {"a block holding two of many", 300, 9, 301, 11, ""},
        {"below every array but the last", 1500, 0, 1500, 20, ""},
        {"the last array", 2001, 0, 2001, 0, part},
        // A data table is held as an array is, with a message of its own.
        {"a data table's first cell", 3000, 2, 3000, 2, table},
        {"a data table's last cell", 3001, 4, 3001, 4, table},
        {"a block over a data table's first row", 2990, 0, 3000, 9, table},
        {"a whole data table", 3000, 2, 3001, 4, ""},
        {"beside a data table", 3000, 5, 3001, 5, ""},
        {"a data table of one cell, whole", 3100, 2, 3100, 2, ""},
        {"a block over a whole array and part of a data table", 2000, 0, 3000, 9, table},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(index, c.r1, c.c1, c.r2, c.c2), c.message) << c.what;
    // An array cleared or written over since the list was made.
    EXPECT_EQ(refusal(index, 14, 1, 14, 1, 12), "");
    EXPECT_EQ(refusal(index, 14, 1, 14, 1, 0), part);
    // A list forgotten is empty until built again.
    index.forget();
    EXPECT_FALSE(index.built());
    EXPECT_EQ(refusal(index, 14, 1, 14, 1), "");
}
