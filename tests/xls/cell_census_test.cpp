/*
 * Tests countCellRecords, which walks a record stream from a byte offset and tallies the cell, ROW
 * and row-block records whose lengths it accepts, plus a row bound one past the highest row a cell
 * names. Streams are built by streamOf from Rec values. One table-driven test covers refused
 * lengths, multi-cell records, EOF, start offsets, and truncated records and headers.
 */
#include "test_support.h"

#include <cstdint>
#include <vector>

#include "xls/cell_census.h"

namespace celvo {
namespace {

struct Rec {
    std::uint16_t id;
    std::uint16_t length;
    std::uint16_t row = 0;  // the first two bytes of the data
};

// Ids and lengths go in low byte first, followed by length zero bytes; row is patched in only when
// length is at least 2, so {0x027E, 10} gives 14 bytes: 7E 02 0A 00 and ten zeros.
std::vector<std::uint8_t> streamOf(std::initializer_list<Rec> records)
{
    std::vector<std::uint8_t> out;
    for (const Rec& r : records) {
        out.push_back(static_cast<std::uint8_t>(r.id));
        out.push_back(static_cast<std::uint8_t>(r.id >> 8));
        out.push_back(static_cast<std::uint8_t>(r.length));
        out.push_back(static_cast<std::uint8_t>(r.length >> 8));
        const std::size_t data = out.size();
        out.insert(out.end(), r.length, 0);
        if (r.length >= 2) {
            out[data] = static_cast<std::uint8_t>(r.row);
            out[data + 1] = static_cast<std::uint8_t>(r.row >> 8);
        }
    }
    return out;
}

// A record whose data starts with the row `row` (the rest zero).
Rec at(std::uint16_t id, std::uint16_t length, std::uint16_t row) { return Rec{id, length, row}; }

// MULRK lengths are 6 plus 6 per entry and MULBLANK lengths are 6 plus 2 per entry, so 24 and 12
// give 3 + 1 = 4 entries, 6 gives none, and 13 or 9 is refused. The row bound is 65535 + 1 =
// 65536, and a later row 3 does not lower it.
TEST(CellCensus, CountsOnlyRecordsTheirReadersAccept)
{
    // from is where the walk starts: 14 skips the first record's 4-byte header and 10 data bytes,
    // and 100 lies past a 14-byte stream.
    struct Case {
        const char* what;
        std::vector<std::uint8_t> stream;
        std::size_t from;
        CellCensus expected;
    };
    // With the last byte gone, the second RK record runs one byte past the end, so only the first
    // is counted.
    std::vector<std::uint8_t> cutShort = streamOf({{0x027E, 10}, {0x027E, 10}});
    cutShort.resize(cutShort.size() - 1);
    // The two trailing bytes are an id with no length field, too short for a header.
    std::vector<std::uint8_t> halfHeader = streamOf({{0x00FD, 10}});
    halfHeader.insert(halfHeader.end(), {0x7E, 0x02});
    // Expected counts: rk, number, labelSst, blank, boolErr, label, formula,
    // rows, row blocks, row bound.
    const Case cases[] = {
        {"one of each", streamOf({{0x027E, 10}, {0x0203, 14}, {0x00FD, 10}, {0x0201, 6}, {0x000A, 0}}), 0, {1, 1, 1, 1, 0, 0, 0, 0, 0, 1}},
        {"wrong lengths are not counted", streamOf({{0x027E, 9}, {0x0203, 10}, {0x00FD, 11}, {0x0201, 0}}), 0, {}},
        {"MULRK entries", streamOf({{0x00BD, 6 + 3 * 6}, {0x00BD, 6 + 6}, {0x00BD, 6}, {0x00BD, 13}}), 0, {4, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"MULBLANK entries", streamOf({{0x00BE, 6 + 2 * 3}, {0x00BE, 8}, {0x00BE, 6}, {0x00BE, 9}}), 0, {0, 0, 0, 4, 0, 0, 0, 0, 0, 1}},
        {"the other cells, rows and row blocks",
         streamOf({{0x0205, 8}, {0x0205, 9}, {0x0204, 8}, {0x0204, 7}, {0x0006, 22}, {0x0006, 21}, {0x0208, 16},
                   {0x0208, 15}, {0x00D7, 4}, {0x00D7, 10}, {0x00D7, 5}}),
         0, {0, 0, 0, 0, 1, 1, 1, 1, 2, 1}},
        {"the row bound is that of the last row a cell names",
         streamOf({at(0x027E, 10, 7), at(0x0006, 22, 65535), at(0x00FD, 10, 3), at(0x0208, 16, 65535)}), 0,
         {1, 0, 1, 0, 0, 0, 1, 1, 0, 65536}},
        {"a ROW record alone names no row of cells", streamOf({at(0x0208, 16, 900)}), 0, {0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
        {"stops at EOF", streamOf({{0x027E, 10}, {0x000A, 0}, {0x027E, 10}}), 0, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"starts at the offset", streamOf({{0x027E, 10}, {0x00FD, 10}}), 14, {0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
        {"offset past the end", streamOf({{0x027E, 10}}), 100, {}},
        {"record running past the end", cutShort, 0, {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
        {"half a header at the end", halfHeader, 0, {0, 0, 1, 0, 0, 0, 0, 0, 0, 1}},
        {"empty stream", {}, 0, {}},
    };
    // Comparing field by field makes a failure name the count that differs.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CellCensus got = countCellRecords(c.stream, c.from);
        EXPECT_EQ(got.rk, c.expected.rk);
        EXPECT_EQ(got.number, c.expected.number);
        EXPECT_EQ(got.labelSst, c.expected.labelSst);
        EXPECT_EQ(got.blank, c.expected.blank);
        EXPECT_EQ(got.boolErr, c.expected.boolErr);
        EXPECT_EQ(got.label, c.expected.label);
        EXPECT_EQ(got.formula, c.expected.formula);
        EXPECT_EQ(got.rows, c.expected.rows);
        EXPECT_EQ(got.rowBlocks, c.expected.rowBlocks);
        EXPECT_EQ(got.rowBound, c.expected.rowBound);
    }
}

}  // namespace
}  // namespace celvo
