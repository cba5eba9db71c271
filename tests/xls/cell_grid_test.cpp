/*
 * Tests CellGrid, a 65536-row by 256-column sheet of 32-bit slot words, and the helpers that pack
 * a cell's kind and position into a word. A row is allocated when slot() first writes to it, and
 * slot() throws xlerror off the sheet. at() reads without allocating and answers zero for anything
 * absent. The tests also check that rows widen in steps and what copies, moves, erase, clear and
 * forEachCell keep or free.
 */
#include "test_support.h"

#include "xls/cell_grid.h"
#include "celvo/xlerror.h"

namespace celvo {
namespace {

// Bit 0 marks a present cell, bits 1 to 3 hold the kind (RK 1 through Label 7), and the position
// sits above them: Label at 1000 is 1000*16 + 15 = 16015, and 0xFFFFFFF5 is Number at position
// 0x0FFFFFFF.
TEST(CellGridTest, SlotWordsEncodeKindAndPosition)
{
    struct Case {
        CellKind kind;
        std::size_t position;
        std::uint32_t slot;
    };
    const Case cases[] = {
        {CellKind::RK, 0, 3},         {CellKind::Number, 0, 5},  {CellKind::LabelSst, 0, 7},
        {CellKind::Blank, 0, 9},      {CellKind::BoolErr, 0, 11}, {CellKind::Formula, 0, 13},
        {CellKind::Label, 0, 15},     {CellKind::RK, 1, 19},      {CellKind::Label, 1000, 16015},
        {CellKind::Number, kMaxSlotPosition, 0xFFFFFFF5u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        std::uint32_t slot = makeSlot(c.kind, c.position);
        EXPECT_EQ(slot, c.slot);
        EXPECT_TRUE(slotPresent(slot));
        EXPECT_EQ(slotKind(slot), c.kind);
        EXPECT_EQ(slotPosition(slot), c.position);
    }
    EXPECT_FALSE(slotPresent(0));
    // One past the largest position no longer fits above the kind bits, so makeSlot throws.
    EXPECT_THROW(makeSlot(CellKind::RK, kMaxSlotPosition + 1), xlerror);
}

TEST(CellGridTest, RowsAreAllocatedOnFirstWrite)
{
    CellGrid grid;
    EXPECT_EQ(grid.allocatedRows(), 0u);
    EXPECT_FALSE(grid.rowExists(65535));
    // slot() hands back a writable reference and allocates the row, here at the last row and
    // column of the sheet.
    grid.slot(65535, 255) = makeSlot(CellKind::Number, 0);
    EXPECT_EQ(grid.allocatedRows(), 1u);
    EXPECT_TRUE(grid.rowExists(65535));
    EXPECT_FALSE(grid.rowExists(65534));
    EXPECT_EQ(grid.get(65535, 255), 5u);
    EXPECT_EQ(grid.get(65535, 0), 0u) << "a new row starts with empty slots";
    // at() answers empty for absent rows and positions off the grid.
    EXPECT_EQ(grid.at(0, 0), 0u);
    // These lie one past the sheet, where slot() would throw and at() answers zero.
    EXPECT_EQ(grid.at(65536, 0), 0u);
    EXPECT_EQ(grid.at(65535, 256), 0u);
    EXPECT_FALSE(grid.rowExists(70000));
}

TEST(CellGridTest, RowsWidenAndKeepTheirSlots)
{
    // Columns written in this order into one row; every earlier slot stays.
    // (at the edges of each width a row takes: 16, 24, 32, 48, ... 256).
    const std::uint32_t columns[] = {0, 15, 16, 23, 24, 31, 47, 100, 3, 191, 192, 255, 128};
    CellGrid grid;
    std::vector<std::uint32_t> written;
    for (std::uint32_t col : columns) {
        SCOPED_TRACE(col);
        grid.slot(7, col) = makeSlot(CellKind::RK, col);
        written.push_back(col);
        for (std::uint32_t c : written) EXPECT_EQ(grid.at(7, c), makeSlot(CellKind::RK, c));
        // Columns 1 and 254 are never written, so each widening must leave the new slots zero
        // without adding a row.
        EXPECT_EQ(grid.at(7, 1), 0u);
        EXPECT_EQ(grid.at(7, 254), 0u);
        EXPECT_EQ(grid.allocatedRows(), 1u);
    }
    EXPECT_FALSE(grid.rowExists(6));
    EXPECT_EQ(grid.at(6, 0), 0u);
    EXPECT_EQ(grid.at(8, 0), 0u);
}

TEST(CellGridTest, ErasingEmptiesASlotWithoutWideningItsRow)
{
    CellGrid grid;
    grid.slot(4, 2) = makeSlot(CellKind::RK, 0);
    grid.slot(4, 3) = makeSlot(CellKind::RK, 1);
    // erase also gets unwritten columns, an absent row and positions off the sheet; none of these
    // may throw or allocate a row.
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{4, 2}, {4, 200}, {4, 255}, {9, 0}, {65536, 0}, {4, 256}};
    for (const auto& c : cases) grid.erase(c.first, c.second);
    EXPECT_EQ(grid.at(4, 2), 0u);
    EXPECT_EQ(grid.at(4, 3), makeSlot(CellKind::RK, 1));
    EXPECT_FALSE(grid.rowExists(9));
    EXPECT_EQ(grid.allocatedRows(), 1u);
    std::size_t cells = 0;
    grid.forEachCell([&](std::uint32_t, std::uint32_t, std::uint32_t) { ++cells; });
    EXPECT_EQ(cells, 1u);
}

TEST(CellGridTest, PositionsOffTheSheetAreRefused)
{
    const std::pair<std::uint32_t, std::uint32_t> cases[] = {{65536, 0}, {0, 256}, {0xFFFFFFFFu, 0}, {3, 0xFFFFFFFFu}};
    CellGrid grid;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "," << c.second);
        EXPECT_THROW(grid.slot(c.first, c.second), xlerror);
        EXPECT_EQ(grid.at(c.first, c.second), 0u);
    }
    EXPECT_EQ(grid.allocatedRows(), 0u);
}

TEST(CellGridTest, CopyIsDeepAndClearFreesRows)
{
    CellGrid grid;
    grid.slot(2, 3) = makeSlot(CellKind::Blank, 7);
    grid.slot(9, 0) = makeSlot(CellKind::RK, 1);
    CellGrid copy(grid);
    // Emptying the original's slot leaves the copy's unchanged, so the copy owns its own rows.
    grid.slot(2, 3) = 0;
    EXPECT_EQ(copy.at(2, 3), makeSlot(CellKind::Blank, 7));
    EXPECT_EQ(copy.allocatedRows(), 2u);

    CellGrid assigned;
    // The raw word 3 is RK at position 0; assignment must drop row 100, not merge it.
    assigned.slot(100, 100) = 3;
    assigned = copy;
    EXPECT_EQ(assigned.at(100, 100), 0u);
    EXPECT_EQ(assigned.at(9, 0), makeSlot(CellKind::RK, 1));

    copy.clear();
    EXPECT_EQ(copy.allocatedRows(), 0u);
    EXPECT_FALSE(copy.rowExists(2));
    EXPECT_EQ(assigned.at(2, 3), makeSlot(CellKind::Blank, 7));

    // Moved, the rows go along and the grid left behind is empty; a grid
    // moved onto another gives its own rows up first.
    CellGrid moved(std::move(assigned));
    EXPECT_EQ(moved.at(9, 0), makeSlot(CellKind::RK, 1));
    EXPECT_EQ(moved.allocatedRows(), 2u);
    EXPECT_EQ(assigned.allocatedRows(), 0u);
    EXPECT_EQ(assigned.at(9, 0), 0u);
    CellGrid target;
    target.slot(40, 40) = 9;
    target = std::move(moved);
    EXPECT_EQ(target.at(40, 40), 0u);
    EXPECT_EQ(target.at(2, 3), makeSlot(CellKind::Blank, 7));
    EXPECT_EQ(target.allocatedRows(), 2u);
}

TEST(CellGridTest, CellsAreVisitedRowByRowThenColumnByColumn)
{
    CellGrid grid;
    grid.slot(5, 1) = makeSlot(CellKind::RK, 0);
    grid.slot(0, 200) = makeSlot(CellKind::RK, 1);
    grid.slot(5, 0) = makeSlot(CellKind::RK, 2);
    // Writing zero through slot() still allocates row 3, but forEachCell skips empty slots.
    grid.slot(3, 3) = 0;  // allocated row, no cell
    std::vector<std::pair<std::uint32_t, std::uint32_t>> seen;
    // The cells were written out of order and come back sorted by row, then by column.
    grid.forEachCell([&](std::uint32_t r, std::uint32_t c, std::uint32_t) { seen.emplace_back(r, c); });
    const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{{0, 200}, {5, 0}, {5, 1}};
    EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace celvo
