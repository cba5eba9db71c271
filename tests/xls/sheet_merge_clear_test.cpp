// Merged ranges, clearing blocks of cells and copying cells, with the
// comments, merges and shared and array formulas they touch.
#include "test_support.h"

#include <string>
#include <vector>

#include "sheet_test_util.h"

namespace celvo {
namespace {

using namespace test;

// Collects the payloads of every record with the given id, in the order the sheet writes them, so
// tests can check the written form and not only the read-back API.
std::vector<Bytes> recordsWith(SheetImplT& sheet, std::uint16_t id)
{
    std::vector<Bytes> out;
    for (const auto& r : written(sheet))
        if (r.id == id) out.push_back(r.data);
    return out;
}

// The merged ranges as the sheet writes them: one entry per MERGECELLS
// record, each the list of its ranges.
std::vector<std::vector<CellRange16>> mergesWritten(SheetImplT& sheet)
{
    std::vector<std::vector<CellRange16>> out;
    // 0x00E5 is MERGECELLS. Each record becomes its own inner list, so a test can tell how ranges
    // are split between records as well as which ranges are written.
    for (const Bytes& d : recordsWith(sheet, 0x00E5)) {
        std::vector<CellRange16> ranges;
        // The payload starts with a 16-bit count, then 8 bytes per range holding four 16-bit
        // values in the order setMerge takes them. For example, a count of 1 followed by 0,2,1,3
        // reads back as the range of setMerge(0, 2, 1, 3).
        for (std::size_t i = 0; i < getU16(d.data()); ++i) {
            const std::uint8_t* p = d.data() + 2 + 8 * i;
            ranges.push_back({getU16(p), getU16(p + 2), getU16(p + 4), getU16(p + 6)});
        }
        out.push_back(ranges);
    }
    return out;
}

// Gives the index of the format the cell points to by comparing pointers with every format of the
// book, so the result is the XF number. 0xFFFF means the pointer matched none of them.
std::uint16_t xfAt(SheetImplT& s, BookImplT& book, int row, int col)
{
    IFormatT* f = s.cellFormat(row, col);
    for (int i = 0; i < book.formatCount(); ++i)
        if (book.format(i) == f) return static_cast<std::uint16_t>(i);
    return 0xFFFF;
}

// ---- merged ranges ------------------------------------------------------------------

TEST(SheetMerges, MergingFillsTheRangeWithBlanks)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    ASSERT_TRUE(s->setMerge(0, 2, 1, 3));
    EXPECT_STREQ(book->errorMessage(), "ok");
    for (int r = 0; r <= 2; ++r) {
        for (int c = 1; c <= 3; ++c) {
            // Every cell of the range, including its corner, becomes a blank with XF 15, the
            // format the tests treat as the default.
            EXPECT_EQ(s->cellType(r, c), CELLTYPE_BLANK);
            EXPECT_EQ(xfAt(*s, *book.book, r, c), 15);
        }
    }
    // lastRow and lastColumn are one past the last used ones: rows 0..2 give 3 and columns 1..3
    // give 4, while firstColumn is the first used column itself.
    EXPECT_EQ(s->firstColumn(), 1);
    EXPECT_EQ(s->lastRow(), 3);
    EXPECT_EQ(s->lastColumn(), 4);
    const std::vector<std::vector<CellRange16>> expected{{{0, 2, 1, 3}}};
    EXPECT_EQ(mergesWritten(*s), expected);
}

TEST(SheetMerges, FillersTakeTheFormatOfTheCornerCell)
{
    struct Case {
        const char* corner;
        bool cornerFormatted;  // the fillers take the corner's format
    };
    // The corner kinds whose format the fillers take: number, string and blank do; bool and
    // formula corners leave the fillers at 15.
    const Case cases[] = {{"number", true}, {"string", true}, {"blank", true}, {"bool", false}, {"formula", false}};
    for (const Case& c : cases) {
        BookHolder book;
        SheetImplT* s = addSheet(*book.book);
        IFormatT* f = book->addFormat(nullptr);
        // addFormat appends, so the new format's XF number is the last index, formatCount() - 1.
        const auto xf = static_cast<std::uint16_t>(book->formatCount() - 1);
        const std::string kind = c.corner;
        if (kind == "number") s->writeNumber(1, 1, 4, f);
        if (kind == "string") s->writeString(1, 1, u"x", f);
        if (kind == "blank") s->writeBlank(1, 1, f);
        if (kind == "bool") s->writeBool(1, 1, true, f);
        if (kind == "formula") {
            const Bytes number{0, 0, 0, 0, 0, 0, 0xF0, 0x3F};
            // A FORMULA record (0x0006) read straight in: row 1, column 1 with the new XF, the
            // 8-byte result, a flags word, a 32-bit field, a token length of 3 and an integer
            // token.
            readInto(*s, rec(0x0006, cat(u16s({1, 1, xf}), number, u16s({0}), u32le(0), u16s({3}), Bytes{0x1E, 1, 0})));
        }
        s->writeNumber(3, 3, 9, nullptr);  // a value inside the range stays as it is
        ASSERT_TRUE(s->setMerge(1, 3, 1, 3)) << kind;
        // (2,2) is a filler, so its XF shows whether the corner's format was passed on; (1,1) is
        // the corner and keeps its own XF in every case.
        EXPECT_EQ(xfAt(*s, *book.book, 2, 2), c.cornerFormatted ? xf : 15) << kind;
        EXPECT_EQ(xfAt(*s, *book.book, 1, 1), xf) << kind;
        EXPECT_EQ(s->readNumber(3, 3, nullptr), 9) << kind;
    }
}

TEST(SheetMerges, RefusedRanges)
{
    struct Case {
        int rowFirst, rowLast, colFirst, colLast;
        const char* message;
    };
    // Bounds are refused before any overlap is looked for. The existing range B2:C3 is rows 1..2,
    // columns 1..2, so the last four cases each share at least one cell with it. For example, rows
    // 0..1 by columns 2..4 share C2.
    const Case cases[] = {
        {0, 0, 0, 256, "col must be in range 0-255"},
        {0, 0, -1, 0, "col must be in range 0-255"},
        {0, 65536, 0, 0, "row must be in range 0-65535"},
        {-1, 0, 0, 0, "row must be in range 0-65535"},
        {3, 1, 0, 0, "rowLast must be greater than or equal to rowFirst"},
        {0, 0, 3, 1, "colLast must be greater than or equal to colFirst"},
        // Ranges that cross B2:C3.
        {2, 3, 2, 3, "merged range overlaps another merged range"},
        {0, 5, 0, 5, "merged range overlaps another merged range"},
        {2, 2, 2, 2, "merged range overlaps another merged range"},
        {0, 1, 2, 4, "merged range overlaps another merged range"},
    };
    for (const Case& c : cases) {
        BookHolder book;
        SheetImplT* s = addSheet(*book.book);
        ASSERT_TRUE(s->setMerge(1, 2, 1, 2));
        EXPECT_FALSE(s->setMerge(c.rowFirst, c.rowLast, c.colFirst, c.colLast));
        EXPECT_STREQ(book->errorMessage(), c.message);
        const std::vector<std::vector<CellRange16>> expected{{{1, 2, 1, 2}}};
        EXPECT_EQ(mergesWritten(*s), expected);
        // (3,3) lies inside several of the refused ranges, such as rows 2..3 by columns 2..3, so a
        // filler there would show that a refused range had still written blanks.
        EXPECT_EQ(s->cellType(3, 3), CELLTYPE_EMPTY) << "no filler for a refused range";
    }
}

TEST(SheetMerges, NeighboursAndTheSameRangeAgain)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    ASSERT_TRUE(s->setMerge(1, 2, 1, 2));
    // Merging the exact same range again succeeds without adding a second entry. Ranges that only
    // touch the edges of B2:C3 are accepted and kept in the order they were set.
    ASSERT_TRUE(s->setMerge(1, 2, 1, 2)) << "the same range is merged already";
    ASSERT_TRUE(s->setMerge(3, 4, 1, 2));
    ASSERT_TRUE(s->setMerge(1, 2, 3, 3));
    const std::vector<std::vector<CellRange16>> expected{{{1, 2, 1, 2}, {3, 4, 1, 2}, {1, 2, 3, 3}}};
    EXPECT_EQ(mergesWritten(*s), expected);
}

TEST(SheetMerges, A1027thRangeStartsANewRecord)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    // Each setMerge takes one row of two cells, giving 1027 disjoint ranges.
    for (int i = 0; i < 1027; ++i) ASSERT_TRUE(s->setMerge(i, i, 0, 1)) << i;
    const auto merges = mergesWritten(*s);
    ASSERT_EQ(merges.size(), 2u);
    // A record holds at most 1026 ranges (2 + 8 × 1026 = 8210 payload bytes), so the 1027th opens
    // a second MERGECELLS record.
    EXPECT_EQ(merges[0].size(), 1026u);
    EXPECT_EQ(merges[1].size(), 1u);
}

TEST(SheetMerges, FindAndRemove)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    EXPECT_FALSE(s->deleteMerge(1, 1)) << "a sheet without merges";
    ASSERT_TRUE(s->setMerge(1, 2, 1, 2));
    int rf = -1, rl = -1, cf = -1, cl = -1;
    // getMerge finds the range through any of its cells, not only its corner. Null output pointers
    // are allowed, as the next call shows.
    EXPECT_TRUE(s->getMerge(2, 2, &rf, &rl, &cf, &cl));
    EXPECT_STREQ(book->errorMessage(), "ok");
    EXPECT_EQ((std::vector<int>{rf, rl, cf, cl}), (std::vector<int>{1, 2, 1, 2}));
    EXPECT_TRUE(s->getMerge(1, 1, nullptr, nullptr, nullptr, nullptr));

    rf = rl = cf = cl = -1;
    EXPECT_FALSE(s->getMerge(3, 3, &rf, &rl, &cf, &cl));
    EXPECT_STREQ(book->errorMessage(), "this cell isn't in merging block");
    // On failure the outputs keep the -1 they were given.
    EXPECT_EQ(rf, -1) << "outputs are not written";
    EXPECT_FALSE(s->getMerge(65536, 0, &rf, &rl, &cf, &cl));
    EXPECT_STREQ(book->errorMessage(), "row must be in range 0-65535");

    // deleteMerge takes any cell of the range. A success leaves the previous message unchanged,
    // while a refusal on bad bounds sets a new one.
    EXPECT_TRUE(s->deleteMerge(2, 1));
    EXPECT_STREQ(book->errorMessage(), "row must be in range 0-65535") << "the message is left as it was";
    EXPECT_FALSE(s->deleteMerge(2, 1));
    // Removing the merge leaves the blank fillers it had written.
    EXPECT_EQ(s->cellType(2, 2), CELLTYPE_BLANK) << "the fillers stay";
    EXPECT_FALSE(s->deleteMerge(0, 300));
    EXPECT_STREQ(book->errorMessage(), "col must be in range 0-255");
}

TEST(SheetMerges, RemovingFindsEveryRangeReadFromAFile)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    // Two equal ranges, as some files have them.
    readInto(*s, rec(0x00E5, u16s({2, 1, 2, 1, 2, 1, 2, 1, 2})));
    // One deleteMerge call removes both copies; otherwise getMerge would still find the second
    // one.
    EXPECT_TRUE(s->deleteMerge(1, 1));
    EXPECT_FALSE(s->getMerge(1, 1, nullptr, nullptr, nullptr, nullptr));
}

// ---- clearing -------------------------------------------------------------------------

TEST(SheetClear, MergedRangesThatMeetTheBlockGoWithTheirFillers)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    s->writeNumber(1, 1, 5, nullptr);
    // B2 holds 5 before the merge, so it is the corner with a value and not a filler.
    ASSERT_TRUE(s->setMerge(1, 3, 1, 3));       // B2:D4
    ASSERT_TRUE(s->setMerge(0, 0, 0, 255));     // the whole first row
    ASSERT_TRUE(s->setMerge(10, 11, 10, 11));   // away from the block
    // The block is C3 alone. It meets B2:D4, so that whole range is unmerged and its fillers go,
    // even those outside the block. The first row and K11:L12 are not met and stay.
    ASSERT_TRUE(s->clearCells(2, 2, 2, 2));
    EXPECT_STREQ(book->errorMessage(), "ok");
    EXPECT_EQ(s->readNumber(1, 1, nullptr), 5) << "a value in the range outside the block stays";
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
            if (r != 1 || c != 1) {
                // Every cell of B2:D4 except the corner B2 ends empty, including fillers that lay
                // outside the block.
                EXPECT_EQ(s->cellType(r, c), CELLTYPE_EMPTY) << r << "," << c;
            }
    const std::vector<std::vector<CellRange16>> expected{{{0, 0, 0, 255}, {10, 11, 10, 11}}};
    EXPECT_EQ(mergesWritten(*s), expected);

    // A clear of the whole sheet; the test expects the whole-first-row range to be written
    // afterwards all the same.
    ASSERT_TRUE(s->clearCells(0, 65535, 0, 255));
    EXPECT_EQ(mergesWritten(*s), (std::vector<std::vector<CellRange16>>{{{0, 0, 0, 255}}}))
        << "the whole first row is never unmerged here";
}

TEST(SheetClear, BoundsAreCheckedThenClipped)
{
    struct Case {
        int r0, r1, c0, c1;
        bool ok;
        const char* message;
    };
    // The row order is checked before the column order, so the case with both reversed reports
    // rows. Bounds outside the sheet are clipped rather than refused: -10..70000 by 3..300 clears
    // rows 0..65535 by columns 3..255.
    const Case cases[] = {
        {5, 2, 0, 0, false, "rowLast must be greater than or equal to rowFirst"},
        {0, 0, 5, 2, false, "colLast must be greater than or equal to colFirst"},
        {5, 2, 5, 2, false, "rowLast must be greater than or equal to rowFirst"},
        {-10, 70000, 3, 300, true, "ok"},
    };
    for (const Case& c : cases) {
        BookHolder book;
        SheetImplT* s = addSheet(*book.book);
        s->writeNumber(0, 2, 1, nullptr);
        s->writeNumber(0, 3, 1, nullptr);
        s->writeNumber(65535, 255, 1, nullptr);
        EXPECT_EQ(s->clearCells(c.r0, c.r1, c.c0, c.c1), c.ok);
        EXPECT_STREQ(book->errorMessage(), c.message);
        // Column 2 is left of every block, so (0,2) survives even the clipped clear, while a
        // refused call clears nothing at all.
        EXPECT_EQ(s->cellType(0, 2), CELLTYPE_NUMBER);
        EXPECT_EQ(s->cellType(0, 3), c.ok ? CELLTYPE_EMPTY : CELLTYPE_NUMBER);
        EXPECT_EQ(s->cellType(65535, 255), c.ok ? CELLTYPE_EMPTY : CELLTYPE_NUMBER);
    }
}

// A NOTE record: the comment of a cell, object id, author "A".
Bytes note(std::uint16_t row, std::uint16_t col, std::uint16_t objId)
{
    // Writes row, column, a zero flags word, the object id and an author length of 1, then a zero
    // byte and 'A'. The object id therefore sits at payload offset 6, where the tests read it.
    return rec(0x001C, cat(u16s({row, col, 0, objId, 1}), Bytes{0, 'A', 0}));
}

TEST(SheetClear, CommentsOfClearedCellsGo)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    readInto(*s, cat(note(1, 1, 1), note(2, 2, 2), note(5, 5, 3)));
    // Only the note at (2,2) lies in rows 0..2 by columns 2..4. (1,1) is left of the block and
    // (5,5) below it, so ids 1 and 3 remain.
    ASSERT_TRUE(s->clearCells(0, 2, 2, 4));
    const auto notes = recordsWith(*s, 0x001C);
    ASSERT_EQ(notes.size(), 2u);
    EXPECT_EQ(getU16(notes[0].data() + 6), 1);
    EXPECT_EQ(getU16(notes[1].data() + 6), 3);
}

// The comments a block holds are found through the cells that hold comments,
// row by row: those left and right of the block on its rows stay.
TEST(SheetClear, TheCommentsOfTheBlockAndNoOthersGo)
{
    struct Case {
        int r0, r1, c0, c1;
        std::vector<std::uint16_t> left;  // object ids of the NOTE records that stay
    };
    // Notes sit at (5,0), (5,10), (6,3), (7,200) and (9,2) with ids 1 to 5. For example, rows 5..9
    // by column 1 falls between (5,0) and (5,10) and touches no note, so all five stay.
    const Case cases[] = {
        {5, 9, 2, 4, {1, 2, 4}},      // (6,3) and (9,2)
        {5, 5, 0, 255, {3, 4, 5}},    // the whole of row 5
        {6, 8, 4, 255, {1, 2, 3, 5}}, // (7,200)
        {0, 4, 0, 255, {1, 2, 3, 4, 5}},
        {10, 65535, 0, 255, {1, 2, 3, 4, 5}},
        {5, 9, 1, 1, {1, 2, 3, 4, 5}},  // between the comments of each row
        {0, 65535, 0, 255, {}},
    };
    for (const Case& c : cases) {
        BookHolder book;
        SheetImplT* s = addSheet(*book.book);
        readInto(*s, cat(note(5, 0, 1), note(5, 10, 2), note(6, 3, 3), note(7, 200, 4), note(9, 2, 5)));
        // A first clear that meets no comment makes the index.
        ASSERT_TRUE(s->clearCells(20, 20, 0, 0));
        ASSERT_TRUE(s->clearCells(c.r0, c.r1, c.c0, c.c1));
        std::vector<std::uint16_t> left;
        for (const Bytes& n : recordsWith(*s, 0x001C)) left.push_back(getU16(n.data() + 6));
        EXPECT_EQ(left, c.left) << c.r0 << "-" << c.r1 << " " << c.c0 << "-" << c.c1;
    }
}

// A row of the block whose comments stand left of the block and inside it:
// the comment on the left leads to the block's first column of the same
// row, where the comment inside is found and goes, with no other.
TEST(SheetClear, ACommentLeftOfTheBlockLeadsToTheOneInsideOnItsRow)
{
    struct At {
        int row, col;
    };
    struct Case {
        const char* what;
        std::vector<At> comments;
        int r0, r1, c0, c1;
        std::vector<std::string> left;  // the cells whose comments stay, in A1 form
    };
    const Case cases[] = {
        {"A2 left of C1:E2, D2 inside, F4 below", {{1, 0}, {1, 3}, {3, 5}}, 0, 1, 2, 4, {"A2", "F4"}},
        {"A1 left of C1:E2, D1 inside", {{0, 0}, {0, 3}, {3, 5}}, 0, 1, 2, 4, {"A1", "F4"}},
        {"A2 and B2 left of C1:E2, E2 inside", {{1, 0}, {1, 1}, {1, 4}}, 0, 1, 2, 4, {"A2", "B2"}},
        {"A2 left of C1:E2, C2 inside", {{1, 0}, {1, 2}, {3, 5}}, 0, 1, 2, 4, {"A2", "F4"}},
        {"G1 right, A2 left of C1:E2, D2 inside", {{0, 6}, {1, 0}, {1, 3}}, 0, 1, 2, 4, {"G1", "A2"}},
        {"A1 left of C1:E3, D3 inside", {{0, 0}, {2, 3}, {3, 5}}, 0, 2, 2, 4, {"A1", "F4"}},
        {"A2 left of C1:E2, nothing inside", {{1, 0}, {1, 5}, {3, 5}}, 0, 1, 2, 4, {"A2", "F2", "F4"}},
    };
    // A single letter per column, which is enough because every case uses columns below 26.
    auto cellName = [](int row, int col) {
        return std::string(1, static_cast<char>('A' + col)) + std::to_string(row + 1);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookHolder book;
        SheetImplT* s = addSheet(*book.book);
        for (const At& at : c.comments)
            s->writeComment(at.row, at.col, utf8ToUtf16(cellName(at.row, at.col)).c_str(), u"A", 100, 50);
        ASSERT_STREQ(book->errorMessage(), "ok");
        ASSERT_TRUE(s->clearCells(c.r0, c.r1, c.c0, c.c1));
        std::vector<std::string> left;
        for (const At& at : c.comments) {
            const char16_t* text = s->readComment(at.row, at.col);
            if (!text) continue;
            left.push_back(cellName(at.row, at.col));
            EXPECT_EQ(utf16ToUtf8(text), left.back()) << "the comment's text";
        }
        EXPECT_EQ(left, c.left);
        // The written NOTE records must match the surviving comments, so a comment removed from
        // lookup cannot still be written out.
        EXPECT_EQ(recordsWith(*s, 0x001C).size(), c.left.size()) << "NOTE records written";
    }
}

// The ranges and comments that rows inserted moved, and a comment written
// after a clear, are found by the next clear.
TEST(SheetClear, RangesAndCommentsFoundAfterTheyMoveOrCome)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    // A3:B4 and a comment at E5, set before the first clear builds the indexes.
    ASSERT_TRUE(s->setMerge(2, 3, 0, 1));
    s->writeComment(4, 4, u"moved", nullptr, 100, 50);
    ASSERT_TRUE(s->clearCells(10, 10, 10, 10));  // the indexes are made
    ASSERT_TRUE(s->insertRows(0, 1));             // the range is A5:B6, the comment at E7
    ASSERT_TRUE(s->clearCells(4, 4, 0, 0));
    // The test accepts either no MERGECELLS record at all or one with no ranges.
    EXPECT_TRUE(mergesWritten(*s).empty() || mergesWritten(*s).front().empty()) << "the moved range goes";
    ASSERT_TRUE(s->clearCells(6, 6, 4, 4));
    EXPECT_EQ(s->readComment(6, 4), nullptr) << "the moved comment goes";
    s->writeComment(8, 8, u"new", nullptr, 100, 50);
    ASSERT_TRUE(s->clearCells(8, 8, 8, 8));
    EXPECT_EQ(s->readComment(8, 8), nullptr) << "a comment written after the index was made goes";
    EXPECT_TRUE(recordsWith(*s, 0x001C).empty());
}

// Ranges removed by many clears, one by one: the others stay where they
// stand, found by the next clears and by getMerge, set and removed.
TEST(SheetClear, ManyClearsOfMergedRanges)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    // 3000 one-row ranges fill records of 1026, 1026 and 948.
    constexpr int kRanges = 3000;  // in three records
    for (int i = 0; i < kRanges; ++i) ASSERT_TRUE(s->setMerge(i, i, 0, 1)) << i;
    // Clears every odd row from 2999 down to 1, one cell each, which removes 1500 ranges one at a
    // time. The even rows 0, 2, …, 2998 stay, in order.
    for (int i = kRanges - 1; i >= 0; i -= 2) ASSERT_TRUE(s->clearCells(i, i, 1, 1)) << i;
    std::vector<CellRange16> left;
    for (const auto& record : mergesWritten(*s)) left.insert(left.end(), record.begin(), record.end());
    ASSERT_EQ(left.size(), static_cast<std::size_t>(kRanges / 2));
    for (std::size_t k = 0; k < left.size(); ++k)
        EXPECT_EQ(left[k], (CellRange16{static_cast<std::uint16_t>(2 * k), static_cast<std::uint16_t>(2 * k), 0, 1}));
    int rf = -1;
    // Row 1500 is even, so its range survives and getMerge reports its first row. Row 1501 was
    // cleared, so its range is gone.
    EXPECT_TRUE(s->getMerge(1500, 1, &rf, nullptr, nullptr, nullptr));
    EXPECT_EQ(rf, 1500);
    EXPECT_FALSE(s->getMerge(1501, 1, nullptr, nullptr, nullptr, nullptr));
    EXPECT_TRUE(s->setMerge(1501, 1501, 0, 1)) << "the place of a range cleared is free";
    // Rows 1500..1501 by columns 1..2 meet the range that still covers row 1500 at column 1.
    EXPECT_FALSE(s->setMerge(1500, 1501, 1, 2)) << "the ranges left still refuse crossings";
    EXPECT_TRUE(s->deleteMerge(2998, 0));
    EXPECT_TRUE(s->clearCells(0, 65535, 0, 255));
    // After the whole sheet is cleared, no cell or filler is left, so lastRow drops to 0.
    EXPECT_EQ(s->lastRow(), 0);
}

// ---- shared and array formulas --------------------------------------------------------

struct Written {
    std::vector<std::uint16_t> rows;  // of each FORMULA record, in order
    std::vector<Bytes> tokens;
    std::vector<std::uint16_t> sharedAfter;  // row of the FORMULA before each SHRFMLA
    std::vector<std::uint16_t> arrayAfter;   // and before each ARRAY
};

Written formulasWritten(SheetImplT& s)
{
    Written w;
    for (const auto& r : written(s)) {
        if (r.id == 0x0006) {
            w.rows.push_back(getU16(r.data.data()));
            // Tokens start at payload offset 22: row, column and XF (6 bytes), the 8-byte result,
            // the flags word, a 32-bit field and the 16-bit token length.
            w.tokens.emplace_back(r.data.begin() + 22, r.data.end());
        } else if (r.id == 0x04BC) {
            // This relies on every SHRFMLA (0x04BC) and ARRAY (0x0221) record following at least
            // one FORMULA record.
            w.sharedAfter.push_back(w.rows.back());
        } else if (r.id == 0x0221) {
            w.arrayAfter.push_back(w.rows.back());
        }
    }
    return w;
}

TEST(SheetClear, FormulaGroupsStayWhole)
{
    struct Case {
        const char* name;
        Bytes cells;
        int r0, r1;  // rows of column 0 cleared
        const char* message;
        std::vector<std::uint16_t> rows;
        std::vector<Bytes> tokens;
        std::vector<std::uint16_t> sharedAfter, arrayAfter;
    };
    // Each case sets its message to one of these two pointers, so `c.message == ok` compares
    // pointers to decide whether the clear should succeed.
    const char* ok = "ok";
    const char* part = "can't change part of an array";
    // In the shared cases, the remaining members are expected to take the first survivor as their
    // new anchor: after row 0 goes, rows 1 and 2 point at row 1, and the SHRFMLA record follows
    // row 1. Refused array clears leave both cells and their ARRAY record as they were.
    const Case cases[] = {
        {"shared, anchor cleared", sharedBlock(), 0, 0, ok, {1, 2}, {expOf(1, 0), expOf(1, 0)}, {1}, {}},
        {"shared, member cleared", sharedBlock(), 1, 1, ok, {0, 2}, {expOf(0, 0), expOf(0, 0)}, {0}, {}},
        {"shared, anchor and member cleared", sharedBlock(), 0, 1, ok, {2}, {expOf(2, 0)}, {2}, {}},
        {"shared, all cleared", sharedBlock(), 0, 2, ok, {}, {}, {}, {}},
        // An array formula goes only as a whole.
        {"array, member cleared", arrayBlock(), 1, 1, part, {0, 1}, {expOf(0, 0), expOf(0, 0)}, {}, {0}},
        {"array, anchor cleared", arrayBlock(), 0, 0, part, {0, 1}, {expOf(0, 0), expOf(0, 0)}, {}, {0}},
        {"array, all cleared", arrayBlock(), 0, 1, ok, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        BookHolder book;
        SheetImplT* s = addSheet(*book.book);
        readInto(*s, c.cells);
        EXPECT_EQ(s->clearCells(c.r0, c.r1, 0, 0), c.message == ok) << c.name;
        EXPECT_STREQ(book->errorMessage(), c.message) << c.name;
        const Written w = formulasWritten(*s);
        EXPECT_EQ(w.rows, c.rows) << c.name;
        EXPECT_EQ(w.tokens, c.tokens) << c.name;
        EXPECT_EQ(w.sharedAfter, c.sharedAfter) << c.name;
        EXPECT_EQ(w.arrayAfter, c.arrayAfter) << c.name;
    }
}

TEST(SheetClear, WholeArrayInsideTheBlockKeepsNothingBehind)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    // A two-cell array in column 0 and a plain formula at row 5, outside the block.
    readInto(*s, cat(arrayBlock(), formulaRecord(5, 0, Bytes{0x1E, 2, 0})));
    ASSERT_TRUE(s->clearCells(0, 1, 0, 3));
    const Written w = formulasWritten(*s);
    // The block covers the whole array, so its cells and its ARRAY record all go and only row 5 is
    // written.
    EXPECT_EQ(w.rows, std::vector<std::uint16_t>{5});
    EXPECT_TRUE(w.arrayAfter.empty());
}

// A write of any kind into a cell of an array formula of two cells, its
// first cell too, is refused and leaves the array as it was; an array of
// one cell is written over whole.
TEST(SheetClear, WritingIntoPartOfAnArrayFormulaIsRefused)
{
    // A3 holds an array formula of its own cell alone: the integer 7.
    const Bytes single = cat(formulaRecord(2, 0, expOf(2, 0)),
                             rec(0x0221, cat(u16s({2, 2}), Bytes{0, 0}, u16s({0}), u32le(0), u16s({3}),
                                             Bytes{0x1E, 7, 0})));
    // Rows 0 and 1 are the two cells of the array from arrayBlock; row 2 is the one-cell array.
    // The copy source, (5,1), is a plain formula.
    for (const char* kind : {"number", "string", "bool", "blank", "formula", "copy"}) {
        for (int row : {0, 1, 2}) {
            SCOPED_TRACE(std::string(kind) + " at row " + std::to_string(row));
            BookHolder book;
            SheetImplT* s = addSheet(*book.book);
            readInto(*s, cat(arrayBlock(), single, formulaRecord(5, 1, Bytes{0x1E, 2, 0})));
            const std::string k = kind;
            bool done = false;
            if (k == "number") done = s->writeNumber(row, 0, 5, nullptr);
            if (k == "string") done = s->writeString(row, 0, u"x", nullptr);
            if (k == "bool") done = s->writeBool(row, 0, true, nullptr);
            if (k == "blank") done = s->writeBlank(row, 0, nullptr);
            if (k == "formula") done = s->writeFormula(row, 0, u"1+1", nullptr);
            if (k == "copy") done = s->copyCell(5, 1, row, 0);
            const Written w = formulasWritten(*s);
            // Writing into the one-cell array replaces it whole, so only the array anchored at row
            // 0 keeps an ARRAY record.
            if (row == 2) {
                ASSERT_TRUE(done) << book->errorMessage();
                EXPECT_EQ(w.arrayAfter, std::vector<std::uint16_t>{0});
                continue;
            }
            EXPECT_FALSE(done);
            EXPECT_STREQ(book->errorMessage(), "can't change part of an array");
            // After a refusal, every formula, token and ARRAY record is written exactly as it was
            // read.
            EXPECT_EQ(w.rows, (std::vector<std::uint16_t>{0, 1, 2, 5}));
            EXPECT_EQ(w.tokens, (std::vector<Bytes>{expOf(0, 0), expOf(0, 0), expOf(2, 0), Bytes{0x1E, 2, 0}}));
            EXPECT_EQ(w.arrayAfter, (std::vector<std::uint16_t>{0, 2}));
            // A format is no change of value.
            s->setCellFormat(row, 0, book->format(15));
            EXPECT_STREQ(book->errorMessage(), "ok");
        }
    }
}

// ---- copying --------------------------------------------------------------------------

TEST(SheetCopy, ValuesAndFormatsOfEveryKind)
{
    enum Dest { Empty, SameKind, OtherKind };
    struct Case {
        const char* kind;
        Dest dest;
    };
    std::vector<Case> cases;
    // Five source kinds, each copied onto an empty cell, a cell of the same kind and a cell of
    // another kind: fifteen cases.
    for (const char* kind : {"rk", "number", "string", "bool", "blank"})
        for (Dest d : {Empty, SameKind, OtherKind}) cases.push_back({kind, d});
    for (const Case& c : cases) {
        BookHolder book;
        SheetImplT* s = addSheet(*book.book);
        IFormatT* f = book->addFormat(nullptr);
        const auto xf = static_cast<std::uint16_t>(book->formatCount() - 1);
        const std::string kind = c.kind;
        auto write = [&](int row, int col, const std::string& k, IFormatT* format) {
            if (k == "rk") s->writeNumber(row, col, 1.5, format);
            if (k == "number") s->writeNumber(row, col, 0.1, format);
            if (k == "string") s->writeString(row, col, u"text", format);
            if (k == "bool") s->writeBool(row, col, true, format);
            if (k == "blank") s->writeBlank(row, col, format);
        };
        write(0, 0, kind, f);
        if (c.dest == SameKind) write(4, 4, kind, nullptr);
        // The other kind is a string for every source except a string, whose other kind is a
        // number.
        if (c.dest == OtherKind) write(4, 4, kind == "string" ? "number" : "string", nullptr);
        ASSERT_TRUE(s->copyCell(0, 0, 4, 4)) << kind << c.dest << ": " << book->errorMessage();
        EXPECT_STREQ(book->errorMessage(), "ok");
        // The copy takes both the source's type and its XF; the destination's own format is
        // replaced.
        EXPECT_EQ(s->cellType(4, 4), s->cellType(0, 0)) << kind << c.dest;
        EXPECT_EQ(xfAt(*s, *book.book, 4, 4), xf) << kind << c.dest;
        if (kind == "rk" || kind == "number") {
            EXPECT_EQ(s->readNumber(4, 4, nullptr), kind == "rk" ? 1.5 : 0.1);
        } else if (kind == "string") {
            EXPECT_EQ(std::u16string(s->readString(4, 4, nullptr)), u"text");
        } else if (kind == "bool") {
            EXPECT_TRUE(s->readBool(4, 4, nullptr));
        }
        // The destination (4,4) is the last cell used, so both ends are one past it, 5.
        EXPECT_EQ(s->lastRow(), 5);
        EXPECT_EQ(s->lastColumn(), 5);
        std::size_t cellRecords = 0;
        for (const auto& r : written(*s))
            if (r.id == 0x027E || r.id == 0x0203 || r.id == 0x00FD || r.id == 0x0205 || r.id == 0x0201) ++cellRecords;
        EXPECT_EQ(cellRecords, 2u) << "the destination's old value is not written";
    }
}

TEST(SheetCopy, StringsNameTheSameSharedString)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    s->writeString(0, 0, u"one", nullptr);
    s->writeNumber(1, 0, 3, nullptr);
    ASSERT_TRUE(s->copyCell(0, 0, 1, 0));
    const auto labels = recordsWith(*s, 0x00FD);
    ASSERT_EQ(labels.size(), 2u);
    // The LABELSST payload has row, column and XF (6 bytes), then a 32-bit shared-string index.
    // Both cells are expected to use the same index.
    EXPECT_EQ(getU32(labels[0].data() + 6), getU32(labels[1].data() + 6));
    ASSERT_TRUE(s->writeString(1, 0, u"two", nullptr));
    EXPECT_EQ(std::u16string(s->readString(0, 0, nullptr)), u"one") << "changing the copy leaves the source";
}

TEST(SheetCopy, Refusals)
{
    struct Case {
        int rs, cs, rd, cd;
        const char* message;
    };
    // The destination range check is on the same footing as the source's, and both are checked
    // before the kind of the source cell. A LABEL cell cannot be copied.
    const Case cases[] = {
        {3, 3, 0, 0, "empty cell"},
        {0, 0, 0, 256, "col must be in range 0-255"},
        {0, 0, 65536, 0, "row must be in range 0-65535"},
        {-1, 0, 0, 0, "row must be in range 0-65535"},
        {1, 1, 2, 2, "unknown type of cell"},  // a LABEL cell
    };
    for (const Case& c : cases) {
        BookHolder book;
        SheetImplT* s = addSheet(*book.book);
        // A LABEL record (0x0204) at (1,1) with XF 15 and a one-character string 'L'.
        readInto(*s, rec(0x0204, cat(u16s({1, 1, 15, 1}), Bytes{0, 'L'})));
        s->writeNumber(0, 0, 1, nullptr);
        EXPECT_FALSE(s->copyCell(c.rs, c.cs, c.rd, c.cd));
        EXPECT_STREQ(book->errorMessage(), c.message);
        // (2,2) is the destination of the LABEL case; no failed copy writes anything there.
        EXPECT_EQ(s->cellType(2, 2), CELLTYPE_EMPTY);
    }
}

TEST(SheetCopy, FormulasKeepTheirTokens)
{
    struct Case {
        const char* name;
        Bytes cells;
        int rowSrc, colSrc, rowDst, colDst;
        Bytes tokens;  // of the destination
    };
    const Bytes refA1{0x24, 0, 0, 0, 0xC0};
    // The destination's expected tokens are those of the formula the source stands for. A copy
    // neither moves them to the new cell nor keeps them as a shared or array reference.
    const Case cases[] = {
        // A plain formula: its references are not moved.
        {"plain", formulaRecord(0, 1, refA1), 0, 1, 1, 1, refA1},
        // A member of a shared formula gets the formula it stands for.
        {"shared member", sharedBlock(), 2, 0, 7, 3, Bytes{0x24, 1, 0, 1, 0xC0}},
        {"shared anchor", sharedBlock(), 0, 0, 7, 3, Bytes{0x24, 0xFF, 0xFF, 1, 0xC0}},
        {"array member", arrayBlock(), 1, 0, 7, 3, Bytes{0x1E, 9, 0}},
    };
    for (const Case& c : cases) {
        BookHolder book;
        SheetImplT* s = addSheet(*book.book);
        readInto(*s, c.cells);
        // The destination holds a number first, so the copy overwrites an existing cell.
        s->writeNumber(c.rowDst, c.colDst, 2, nullptr);
        ASSERT_TRUE(s->copyCell(c.rowSrc, c.colSrc, c.rowDst, c.colDst)) << c.name << ": " << book->errorMessage();
        EXPECT_TRUE(s->isFormula(c.rowDst, c.colDst));
        EXPECT_EQ(s->readNumber(c.rowDst, c.colDst, nullptr), 1) << "the cached result comes along";
        bool found = false;
        for (const auto& r : written(*s)) {
            if (r.id != 0x0006 || getU16(r.data.data()) != c.rowDst) continue;
            found = true;
            EXPECT_EQ(getU16(r.data.data() + 2), c.colDst) << c.name;
            // The flags word follows row, column, XF and the 8-byte result, at offset 14. Its
            // 0x0008 bit must be clear on the copy.
            EXPECT_EQ(getU16(r.data.data() + 14) & 0x0008, 0) << c.name << ": not marked as shared";
            EXPECT_EQ(Bytes(r.data.begin() + 22, r.data.end()), c.tokens) << c.name;
        }
        EXPECT_TRUE(found) << c.name;
        // `rfind("shared", 0) == 0` checks that the name starts with "shared". Those cases keep
        // exactly one SHRFMLA record for the original group; the others have none.
        EXPECT_EQ(formulasWritten(*s).sharedAfter.size(), std::string(c.name).rfind("shared", 0) == 0 ? 1u : 0u)
            << c.name << ": the group keeps one shared formula";
    }
}

TEST(SheetCopy, OntoACellOfAGroup)
{
    BookHolder book;
    SheetImplT* s = addSheet(*book.book);
    readInto(*s, sharedBlock());
    s->writeNumber(9, 9, 3, nullptr);
    // Overwriting the shared formula's anchor works like clearing it: rows 1 and 2 stay and
    // re-anchor at row 1.
    ASSERT_TRUE(s->copyCell(9, 9, 0, 0)) << "onto the anchor of the shared formula";
    const Written w = formulasWritten(*s);
    EXPECT_EQ(w.rows, (std::vector<std::uint16_t>{1, 2}));
    EXPECT_EQ(w.tokens, (std::vector<Bytes>{expOf(1, 0), expOf(1, 0)}));
    EXPECT_EQ(w.sharedAfter, std::vector<std::uint16_t>{1});

    BookHolder other;
    SheetImplT* a = addSheet(*other.book);
    readInto(*a, arrayBlock());
    a->writeNumber(9, 9, 3, nullptr);
    // A copy onto an array member is refused like any other write, and the array is written back
    // unchanged.
    EXPECT_FALSE(a->copyCell(9, 9, 1, 0)) << "onto a cell of an array formula";
    EXPECT_STREQ(other->errorMessage(), "can't change part of an array");
    const Written wa = formulasWritten(*a);
    EXPECT_EQ(wa.rows, (std::vector<std::uint16_t>{0, 1}));
    EXPECT_EQ(wa.tokens, (std::vector<Bytes>{expOf(0, 0), expOf(0, 0)}));
    EXPECT_EQ(wa.arrayAfter, std::vector<std::uint16_t>{0});
}

}  // namespace
}  // namespace celvo
