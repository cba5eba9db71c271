// Merged ranges at the edges of the index both engines find them through
// (shared/range_tiles.h: tiles of 64 rows by 16 columns, a range over more
// than 64 tiles listed apart): a range whose last row starts a new row of
// tiles, ranges in an odd column of tiles and across two, a range on as
// many tiles as the index lists under them and one on one more, a range
// over many tiles. Each case sets its ranges, takes some of them away by
// clearing cells and by deleteMerge, and asks getMerge where they stand;
// the ranges that stay are what xlrd and openpyxl read in the saved books,
// and the cells of the ranges that went belong to no range, however often
// they are cleared or asked about again.
#include "test_support.h"

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "celvo/IBookT.h"
#include "celvo/ISheetT.h"
#include "celvo/factory.h"

namespace celvo {
namespace {

using namespace celvo::test;

struct Range {
    int r1, r2, c1, c2;
};

std::string cellName(int row, int col)
{
    std::string letters;
    for (int c = col + 1; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row + 1);
}

std::string rangeName(const Range& r) { return cellName(r.r1, r.c1) + ":" + cellName(r.r2, r.c2); }

struct Step {
    enum Kind { Clear, Delete } kind;
    Range block;  // for Delete, its one cell
    bool result;  // what the call answers
};

Step clear(int r1, int r2, int c1, int c2) { return {Step::Clear, {r1, r2, c1, c2}, true}; }
Step erase(int row, int col, bool result) { return {Step::Delete, {row, row, col, col}, result}; }

struct Probe {
    int row, col;
    const char* range;  // the range getMerge answers, "" for none
};

struct Case {
    const char* name;  // of the saved books
    const char* what;
    std::vector<Range> ranges;
    std::vector<Step> steps;
    std::vector<Probe> probes;
    std::vector<std::string> left;  // the ranges that stay, in A1 form, sorted
};

const std::vector<Case>& cases()
{
    static const std::vector<Case> all = {
        {"many-tiles", "a range over many tiles cleared twice beside a small range",
         {{0, 4999, 0, 25}, {0, 1, 27, 28}},  // A1:Z5000 (158 tiles), AB1:AC2
         {clear(0, 0, 0, 0), clear(1, 1, 1, 1), clear(4999, 4999, 25, 25)},
         {{1, 1, ""}, {4999, 25, ""}, {0, 27, "AB1:AC2"}, {1, 28, "AB1:AC2"}},
         {"AB1:AC2"}},
        {"many-tiles-deleted", "a range over many tiles deleted, then asked for again",
         {{0, 4999, 0, 25}, {0, 1, 27, 28}},
         {erase(0, 0, true), erase(1, 1, false), erase(4999, 25, false), clear(2, 2, 2, 2)},
         {{0, 0, ""}, {2, 2, ""}, {0, 27, "AB1:AC2"}},
         {"AB1:AC2"}},
        {"row-tile-edge", "a range whose last row starts a new row of tiles",
         {{59, 64, 0, 1}, {65, 66, 0, 1}, {0, 1, 0, 1}},  // A60:B65, A66:B67, A1:B2
         {erase(64, 1, true), erase(59, 0, false), clear(65, 65, 1, 1), clear(64, 64, 0, 1)},
         {{59, 0, ""}, {64, 1, ""}, {66, 0, ""}, {1, 1, "A1:B2"}},
         {"A1:B2"}},
        {"row-tile-edge-cleared", "a range whose last row starts a new row of tiles, cleared on that row",
         {{59, 64, 0, 1}, {65, 66, 0, 1}},
         {clear(64, 64, 1, 1), clear(60, 60, 0, 0)},
         {{59, 0, ""}, {64, 0, ""}, {65, 0, "A66:B67"}, {66, 1, "A66:B67"}},
         {"A66:B67"}},
        {"odd-column-tile", "ranges in an odd column of tiles and across two",
         {{0, 2, 16, 31}, {4, 5, 15, 16}, {0, 1, 32, 33}},  // Q1:AF3, P5:Q6, AG1:AH2
         {clear(2, 2, 31, 31), erase(5, 16, true), clear(0, 5, 16, 31), erase(4, 15, false)},
         {{0, 16, ""}, {4, 15, ""}, {5, 16, ""}, {0, 32, "AG1:AH2"}, {1, 33, "AG1:AH2"}},
         {"AG1:AH2"}},
        {"tile-limit", "a range on 64 tiles and one on 65, each taken away and its cells cleared again",
         {{0, 511, 0, 127}, {512, 1343, 0, 79}, {512, 513, 81, 82}},  // A1:DX512, A513:CB1344, CD513:CE514
         {clear(0, 0, 0, 0), clear(600, 600, 5, 5), clear(1, 1, 1, 1), clear(601, 601, 6, 6), erase(700, 7, false)},
         {{511, 127, ""}, {1343, 79, ""}, {512, 81, "CD513:CE514"}, {513, 82, "CD513:CE514"}},
         {"CD513:CE514"}},
    };
    return all;
}

struct Format {
    const char* ext;
    IBookT* (*create)() noexcept;
};

const Format kFormats[] = {{"xls", createXlsBook}, {"xlsx", createXlsxBook}};

struct Held {
    IBookT* book;
    ~Held()
    {
        if (book) book->release();
    }
};

// What getMerge answers for the cell: the range, or "" for none.
std::string mergeAt(ISheetT& sheet, int row, int col)
{
    Range r{-1, -1, -1, -1};
    if (!sheet.getMerge(row, col, &r.r1, &r.r2, &r.c1, &r.c2)) return "";
    return rangeName(r);
}

TEST(MergedRanges, FoundAndTakenAwayAtTheEdgesOfTheIndex)
{
    const std::string dir = processTempDir() + "merged_ranges/";
    ASSERT_EQ(runOutside("rm -rf " + shellQuoted(dir) + " && mkdir -p " + shellQuoted(dir)).status, 0);
    std::string paths;
    std::vector<std::pair<std::string, const Case*>> saved;
    for (const Format& format : kFormats) {
        for (const Case& c : cases()) {
            SCOPED_TRACE(std::string(format.ext) + ": " + c.what);
            Held held{format.create()};
            ASSERT_NE(held.book, nullptr);
            IBookT& book = *held.book;
            ISheetT* sheet = book.addSheet(u"Merges", nullptr);
            ASSERT_NE(sheet, nullptr) << book.errorMessage();
            for (const Range& r : c.ranges) ASSERT_TRUE(sheet->setMerge(r.r1, r.r2, r.c1, r.c2)) << book.errorMessage();
            for (const Range& r : c.ranges) EXPECT_EQ(mergeAt(*sheet, r.r2, r.c2), rangeName(r)) << "as set";
            for (std::size_t i = 0; i < c.steps.size(); ++i) {
                const Step& s = c.steps[i];
                const Range& b = s.block;
                const bool done = s.kind == Step::Clear ? sheet->clearCells(b.r1, b.r2, b.c1, b.c2)
                                                        : sheet->deleteMerge(b.r1, b.c1);
                EXPECT_EQ(done, s.result) << "step " << i + 1 << ": " << (s.kind == Step::Clear ? "clear " : "delete ")
                                          << rangeName(b) << " (" << book.errorMessage() << ")";
            }
            for (const Probe& p : c.probes)
                EXPECT_EQ(mergeAt(*sheet, p.row, p.col), p.range) << "getMerge of " << cellName(p.row, p.col);
            const std::string path = dir + c.name + "." + format.ext;
            ASSERT_TRUE(book.save(widenAscii(path).c_str())) << book.errorMessage();
            paths += " " + shellQuoted(path);
            saved.push_back({path, &c});

            // The saved book read again by the engine: the ranges left, and
            // none where they went.
            Held again{format.create()};
            ASSERT_TRUE(again.book->load(widenAscii(path).c_str())) << again.book->errorMessage();
            ISheetT* reread = again.book->sheet(0);
            ASSERT_NE(reread, nullptr);
            for (const Probe& p : c.probes)
                EXPECT_EQ(mergeAt(*reread, p.row, p.col), p.range)
                    << "read again: getMerge of " << cellName(p.row, p.col);
        }
    }

    // What the independent readers read of the saved books.
    std::string out;
    CELVO_ASSERT_CHECKER(pythonScript(CELVO_ENGINE_TEST_DIR "/merged_ranges_read.py", paths.substr(1)), out);
    for (const auto& [path, c] : saved) {
        const std::string name = path.substr(path.rfind('/') + 1);
        std::string want = "merged " + name + ":";
        for (const std::string& r : c->left) want += " " + r;
        EXPECT_EQ(lineOf(out, "merged " + name + ":"), want)
            << c->what << "\n" << out;
    }
}

}  // namespace
}  // namespace celvo
