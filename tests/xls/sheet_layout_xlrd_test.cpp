// The layout set through the sheet interface, saved and read by an
// independent reader (xlrd) and by our own loader; formula groups after
// clearing and copying cells as LibreOffice reads them.
#include "test_support.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "sheet_test_util.h"

namespace celvo {
namespace {

using namespace test;

// Runs a shell command and returns all it wrote to standard output; if popen fails the result is
// empty, and pclose's exit status is dropped, so callers judge success by the text returned.
std::string run(const std::string& command)
{
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

// Each char becomes one char16_t unit, so text stays unchanged only when it is ASCII; other bytes
// are not decoded as UTF-8.
std::u16string widen(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// What xlrd reads from the saved file.
std::string xlrdLayout(const std::string& path)
{
    // EXPECT rather than ASSERT lets the body be returned even on failure, so the caller's
    // comparison still shows what xlrd printed.
    const CheckerRun r = runChecker(pythonScript(CELVO_XLS_TEST_DIR "/xlrd_layout.py", shellQuoted(path)));
    EXPECT_TRUE(checkerPassed(r));
    return r.body;
}

// Builds the layout that the "sheet Layout" part of kExpectedLayout describes; each ASSERT stops
// the test at the first setter that refuses.
void setLayout(SheetImplT& s)
{
    ASSERT_TRUE(s.setColumn(0, 0, 10.0, nullptr, false));
    // The final true hides columns 2 and 3, and xlrd still reads them with width 5303.
    ASSERT_TRUE(s.setColumn(2, 3, 20.0, nullptr, true));
    ASSERT_TRUE(s.groupColumns(5, 6, false));
    ASSERT_TRUE(s.setRow(1, 30.0, nullptr, false));
    ASSERT_TRUE(s.setRowHidden(3, true));
    // With true, rows 5 to 7 come back hidden at level 1; the next call nests row 6 inside that
    // group, so row 6 reads level 2.
    ASSERT_TRUE(s.groupRows(5, 7, true));
    ASSERT_TRUE(s.groupRows(6, 6, true));
    // Breaks are added as 20 then 10, yet the expected text lists "10 20", so they are saved in
    // ascending order.
    ASSERT_TRUE(s.setHorizontalPageBreak(20, true));
    ASSERT_TRUE(s.setHorizontalPageBreak(10, true));
    ASSERT_TRUE(s.setVerticalPageBreak(3, true));
    // split returns nothing to assert; xlrd reports it as "frozen: 1 at 2,1".
    s.split(2, 1);
    ASSERT_TRUE(s.setMerge(10, 11, 0, 2));
    ASSERT_TRUE(s.setMerge(12, 12, 3, 4));
    // The number goes into the first cell of the 12,3 to 12,4 merge, and the expected text gives
    // cell 12,3 a different type from its merged neighbour 12,4.
    ASSERT_TRUE(s.writeNumber(12, 3, 7, nullptr));
}

// Used for both the first save and the save after a reload, so it also checks that a load and save
// round trip changes nothing. In "sheet Cleared" only merge 0-1/6-7 is left, because the other two
// merges meet the cleared block of rows 0-4, columns 0-4.
const char* const kExpectedLayout =
    "sheet Layout\n"
    "col 0: width 2743 hidden 0 level 0\n"
    "col 2: width 5303 hidden 1 level 0\n"
    "col 3: width 5303 hidden 1 level 0\n"
    "col 5: width 2340 hidden 0 level 1\n"
    "col 6: width 2340 hidden 0 level 1\n"
    "row 1: height 600 hidden 0 level 0\n"
    "row 3: height 255 hidden 1 level 0\n"
    "row 5: height 255 hidden 1 level 1\n"
    "row 6: height 255 hidden 1 level 2\n"
    "row 7: height 255 hidden 1 level 1\n"
    "horizontal breaks: 10 20\n"
    "vertical breaks: 3\n"
    "frozen: 1 at 2,1\n"
    "merged rows 10-11 cols 0-2\n"
    "merged rows 12-12 cols 3-4\n"
    "cell 10,0: 6\ncell 10,1: 6\ncell 10,2: 6\n"
    "cell 11,0: 6\ncell 11,1: 6\ncell 11,2: 6\n"
    "cell 12,3: 2\ncell 12,4: 6\n"
    "sheet Cleared\n"
    "horizontal breaks: \n"
    "vertical breaks: \n"
    "frozen: 0 at 0,0\n"
    "merged rows 0-1 cols 6-7\n"
    "cell 0,6: 6\ncell 0,7: 6\ncell 1,6: 6\ncell 1,7: 6\n";

// Each test gets its own directory, named with the process id, and TearDown deletes it.
class SheetLayoutFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = ::testing::TempDir() + "sheet_layout_" + std::to_string(getpid());
        // run does not return mkdir's status, so the echo after && is what shows that the
        // directory was made.
        ASSERT_EQ(run("mkdir -p '" + dir_ + "' && echo ok"), "ok\n");
    }
    void TearDown() override { run("rm -rf '" + dir_ + "'"); }
    std::string dir_;
};

TEST_F(SheetLayoutFile, IndependentReaderSeesWhatWasSet)
{
    const std::string path = dir_ + "/layout.xls";
    {
        BookHolder book;
        SheetImplT* s = addSheet(*book.book, u"Layout");
        setLayout(*s);
        SheetImplT* c = addSheet(*book.book, u"Cleared");
        // This number lies inside the 1-3/1-3 merge; the clear below removes it and both merges
        // that meet the block, while merge 0-1/6-7 lies outside the block and stays.
        c->writeNumber(2, 2, 1, nullptr);
        ASSERT_TRUE(c->setMerge(1, 3, 1, 3));
        ASSERT_TRUE(c->setMerge(4, 4, 0, 4));
        ASSERT_TRUE(c->setMerge(0, 1, 6, 7));
        ASSERT_TRUE(c->clearCells(0, 4, 0, 4));
        // The book exists only inside this block; everything after it works from the saved file.
        ASSERT_TRUE(book->save(widen(path).c_str())) << book->errorMessage();
    }
    EXPECT_EQ(xlrdLayout(path), kExpectedLayout);

    // Our own loader reads the same values back.
    BookHolder loaded;
    ASSERT_TRUE(loaded->load(widen(path).c_str())) << loaded->errorMessage();
    auto* s = static_cast<SheetImplT*>(loaded->sheet(0));
    ASSERT_NE(s, nullptr);
    EXPECT_DOUBLE_EQ(s->columnWidth(0), 10.0);
    // Column 1 was never set, so it reads back the default width 8.43.
    EXPECT_DOUBLE_EQ(s->columnWidth(1), 8.43);
    EXPECT_TRUE(s->isColumnHidden(2));
    EXPECT_TRUE(s->isColumnHidden(3));
    EXPECT_FALSE(s->isColumnHidden(4));
    EXPECT_DOUBLE_EQ(s->rowHeight(1), 30.0);
    EXPECT_TRUE(s->isRowHidden(3));
    // Breaks were set at rows 20 and 10, which gives a count of 2; vertical break 0 is the one at
    // column 3.
    EXPECT_EQ(s->horizontalPageBreakCount(), 2);
    EXPECT_EQ(s->verticalPageBreak(0), 3);
    int rf = 0, rl = 0, cf = 0, cl = 0;
    // The lookup starts from cell 11,1, inside the merge rather than at its corner, and returns
    // the whole range.
    ASSERT_TRUE(s->getMerge(11, 1, &rf, &rl, &cf, &cl));
    EXPECT_EQ((std::vector<int>{rf, rl, cf, cl}), (std::vector<int>{10, 11, 0, 2}));
    // Rows 11-12 and columns 2-3 overlap both loaded merges, at cell 11,2 and at cell 12,3.
    EXPECT_FALSE(s->setMerge(11, 12, 2, 3)) << "ranges read from the file still refuse crossings";

    // Saved again unchanged, the file reads the same.
    const std::string again = dir_ + "/again.xls";
    ASSERT_TRUE(loaded->save(widen(again).c_str())) << loaded->errorMessage();
    EXPECT_EQ(xlrdLayout(again), kExpectedLayout);
}

// The "merged" lines of each sheet xlrd reads, under its "sheet" line.
std::string mergedLines(const std::string& layout)
{
    std::string out;
    std::size_t at = 0;
    // Walks the text line by line and keeps lines that begin with "sheet " or "merged "; rfind at
    // position 0 tests only the prefix, and a last line with no newline is still taken, with a
    // newline added.
    while (at < layout.size()) {
        std::size_t end = layout.find('\n', at);
        if (end == std::string::npos) end = layout.size();
        const std::string line = layout.substr(at, end - at);
        if (line.rfind("sheet ", 0) == 0 || line.rfind("merged ", 0) == 0) out += line + "\n";
        at = end + 1;
    }
    return out;
}

// A clear takes every merged range that its block meets, ranges of the
// first row too; only a range over the whole first row stays (xlrd then
// reads it, as the applications do).
TEST_F(SheetLayoutFile, AClearKeepsOnlyARangeOverTheWholeFirstRow)
{
    // Each case merges one range, adds the 5-6/0-1 range, then clears one cell inside the first
    // range; B1IV1 covers columns 1-255, missing column 0, so it is removed, while WholeRow covers
    // 0-255 and stays.
    struct Case {
        const char16_t* sheet;
        int rowFirst, rowLast, colFirst, colLast;  // the range
        int clearRow, clearCol;                    // the cell cleared, in the range
    };
    const Case cases[] = {
        {u"A1B1", 0, 0, 0, 1, 0, 0},
        {u"C1F1", 0, 0, 2, 5, 0, 3},
        {u"A1IU1", 0, 0, 0, 254, 0, 0},
        {u"B1IV1", 0, 0, 1, 255, 0, 200},
        {u"A1IV2", 0, 1, 0, 255, 1, 5},
        {u"WholeRow", 0, 0, 0, 255, 0, 10},
    };
    const std::string path = dir_ + "/first_row.xls";
    {
        BookHolder book;
        for (const Case& c : cases) {
            SheetImplT* s = addSheet(*book.book, c.sheet);
            ASSERT_TRUE(s->setMerge(c.rowFirst, c.rowLast, c.colFirst, c.colLast)) << book->errorMessage();
            // A range the block does not meet stays.
            ASSERT_TRUE(s->setMerge(5, 6, 0, 1)) << book->errorMessage();
            ASSERT_TRUE(s->clearCells(c.clearRow, c.clearRow, c.clearCol, c.clearCol)) << book->errorMessage();
        }
        ASSERT_TRUE(book->save(widen(path).c_str())) << book->errorMessage();
    }
    EXPECT_EQ(mergedLines(xlrdLayout(path)),
              "sheet A1B1\nmerged rows 5-6 cols 0-1\n"
              "sheet C1F1\nmerged rows 5-6 cols 0-1\n"
              "sheet A1IU1\nmerged rows 5-6 cols 0-1\n"
              "sheet B1IV1\nmerged rows 5-6 cols 0-1\n"
              "sheet A1IV2\nmerged rows 5-6 cols 0-1\n"
              "sheet WholeRow\nmerged rows 0-0 cols 0-255\nmerged rows 5-6 cols 0-1\n");
}

// Shared formula A1:A4 of B+1 over the numbers 10, 20, 30, 40 in column B.
Bytes sharedColumn()
{
    const Bytes tokens{0x2C, 0x00, 0x00, 0x01, 0xC0, 0x1E, 0x01, 0x00, 0x03};
    Bytes cells = cat(formulaRecord(0, 0, expOf(0, 0), 8),
                      rec(0x04BC, cat(u16s({0, 3}), Bytes{0, 0, 0, 4}, u16s({9}), tokens)));
    // Rows 1 to 3 get formula records built with the same expOf(0, 0) argument as the anchor at
    // row 0.
    for (std::uint16_t r = 1; r < 4; ++r) cells = cat(cells, formulaRecord(r, 0, expOf(0, 0), 8));
    // Column B gets 10.0 * (r + 1), that is 10, 20, 30 and 40 for rows 0 to 3.
    for (std::uint16_t r = 0; r < 4; ++r) cells = cat(cells, rec(0x0203, cat(u16s({r, 1, 15}), f64le(10.0 * (r + 1)))));
    return cells;
}

TEST_F(SheetLayoutFile, LibreOfficeReadsFormulaGroupsAfterEdits)
{
    CELVO_REQUIRE_LIBREOFFICE();
    const std::string path = dir_ + "/groups.xls";
    {
        BookHolder book;
        SheetImplT* anchor = addSheet(*book.book, u"Anchor");
        readInto(*anchor, sharedColumn());
        // Clearing A1, the cell at 0,0, still leaves A2 to A4 read as B2+1 to B4+1.
        ASSERT_TRUE(anchor->clearCells(0, 0, 0, 0));
        SheetImplT* member = addSheet(*book.book, u"Member");
        readInto(*member, sharedColumn());
        // Copying A3 to D6 gives a cell that LibreOffice reads as B3+1, the same reference as the
        // source, and D7, copied from A1, reads B1+1.
        ASSERT_TRUE(member->copyCell(2, 0, 5, 3));
        ASSERT_TRUE(member->copyCell(0, 0, 6, 3));
        ASSERT_TRUE(member->clearCells(1, 1, 0, 0));
        SheetImplT* array = addSheet(*book.book, u"Array");
        // A1:A2 hold {=B1*2}.
        const Bytes tokens{0x24, 0, 0, 1, 0xC0, 0x1E, 2, 0, 0x05};
        readInto(*array, cat(formulaRecord(0, 0, expOf(0, 0)),
                             rec(0x0221, cat(u16s({0, 1}), Bytes{0, 0}, u16s({0}), u32le(0), u16s({9}), tokens)),
                             formulaRecord(1, 0, expOf(0, 0))));
        // The copy of A2 into E5 reads back as a plain B1*2, not as part of the array.
        ASSERT_TRUE(array->copyCell(1, 0, 4, 4));
        // Part of an array formula is never cleared: the array stays whole.
        ASSERT_FALSE(array->clearCells(1, 1, 0, 0));
        ASSERT_TRUE(book->save(widen(path).c_str())) << book->errorMessage();
    }
    const OutsideRun converted =
        runOutside("cd '" + dir_ + "' && HOME='" + dir_ + "' soffice -env:UserInstallation=file://" + dir_ +
                   "/lo --headless --convert-to xlsx --outdir '" + dir_ + "' groups.xls");
    ASSERT_EQ(converted.status, 0) << converted.output;
    std::string formulas;
    CELVO_ASSERT_CHECKER(pythonScript(CELVO_XLS_TEST_DIR "/lo_formulas.py", "'" + dir_ + "/groups.xlsx'"), formulas);
    // Member A2 is absent because it was cleared; Anchor A1 is absent because the anchor itself
    // was cleared.
    EXPECT_EQ(formulas,
              "Anchor A2 B2+1\nAnchor A3 B3+1\nAnchor A4 B4+1\n"
              "Member A1 B1+1\nMember A3 B3+1\nMember A4 B4+1\nMember D6 B3+1\nMember D7 B1+1\n"
              "Array A1 array B1*2\nArray E5 B1*2\n")
        << converted.output;
}

}  // namespace
}  // namespace celvo
