#include "xls/formula/function_table.h"

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <utility>

#include "test_support.h"

using namespace celvo;

TEST(FunctionTable, RowsByName)
{
    struct Case { const char16_t* name; std::uint16_t id; std::uint32_t mask; std::uint8_t count; };
    // One function of every mask and count, and the names with digits.
    const Case cases[] = {
        {u"COUNT", 0, 0x3FFFFFFF, 0}, {u"IF", 1, 0x6, 0}, {u"SUM", 4, 0x3FFFFFFF, 0},
        {u"ROW", 8, 0x1, 0}, {u"NA", 10, 0, 0}, {u"NPV", 11, 0x3FFFFFFE, 0},
        {u"LOG10", 23, 0, 1}, {u"ROUND", 27, 0, 2}, {u"MID", 31, 0, 3}, {u"DCOUNT", 40, 0x7, 3}, {u"DVAR", 47, 0x7, 3}, {u"ARGUMENT", 81, 0x7, 0},
        {u"LINEST", 49, 0x3, 0}, {u"TREND", 50, 0x7, 0}, {u"GOTO", 53, 0x1, 1}, {u"MIRR", 61, 0x1, 3},
        {u"OFFSET", 78, 0x1, 0},
        {u"ABSREF", 79, 0x2, 2}, {u"RELREF", 80, 0x3, 2}, {u"SERIES", 92, 0x17, 0}, {u"ATAN2", 97, 0, 2},
        {u"SET.VALUE", 108, 0x1, 2}, {u"REPLACE", 119, 0, 4}, {u"CELL", 125, 0x2, 0},
        {u"ADD.COMMAND", 153, 0xE, 0}, {u"MMULT", 165, 0, 2}, {u"POKE", 177, 0x6, 3},
        {u"DPRODUCT", 189, 0x7, 3}, {u"DAYS360", 220, 0, 0}, {u"TODAY", 221, 0, 0},
        {u"CREATE.OBJECT", 236, 0x7FE, 0}, {u"FORMULA.CONVERT", 241, 0x1E, 0},
        {u"SUMXMY2", 303, 0, 2}, {u"SUMX2PY2", 305, 0, 2}, {u"SUMIF", 345, 0x5, 0},
        {u"COUNTIF", 346, 0x1, 2}, {u"GETPIVOTDATA", 358, 0x3, 0}, {u"RTD", 379, 0, 0},
        // The first and last names, and the numbers on either side of those
        // that are no function.
        {u"ABS", 24, 0, 1}, {u"ZTEST", 324, 0x1, 0}, {u"UNREGISTER", 201, 0, 1}, {u"USDOLLAR", 204, 0, 0},
        {u"RANK", 216, 0x2, 0}, {u"ADDRESS", 219, 0, 0}, {u"PAUSE", 248, 0, 0}, {u"RESUME", 251, 0, 0},
        {u"DELETE.TOOLBAR", 254, 0, 1}, {u"RESET.TOOLBAR", 256, 0, 1}, {u"TINV", 332, 0, 2},
        {u"MOVIE.COMMAND", 334, 0, 0},
    };
    const FunctionTable& table = FunctionTable::builtIn();
    for (const Case& c : cases) {
        SCOPED_TRACE(utf16ToUtf8(c.name));
        const FunctionTable::Row* row = table.rowByName(c.name);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->id, c.id);
        EXPECT_EQ(row->refMask, c.mask);
        EXPECT_EQ(row->fixedCount, c.count);
        EXPECT_EQ(table.idByName(c.name), c.id);
        FunctionInfo info = table.infoByName(c.name);
        EXPECT_EQ(info.id, c.id);
        EXPECT_EQ(info.refMask, c.mask);
        std::uint8_t count = 99;
        EXPECT_EQ(table.nameById(c.id, &count), c.name);
        EXPECT_EQ(count, c.count);
    }
}

TEST(FunctionTable, ExactLookupsAndMissingRows)
{
    const FunctionTable& table = FunctionTable::builtIn();
    EXPECT_EQ(table.idByName(u"sum"), 255);  // callers pass upper case
    EXPECT_EQ(table.idByName(u""), 255);
    FunctionInfo none = table.infoByName(u"NOSUCH");
    EXPECT_EQ(none.id, 255);
    EXPECT_EQ(none.refMask, 0u);
    for (std::uint16_t missing : {202, 203, 217, 218, 249, 250, 255, 333, 380, 0xFFFF}) {
        std::uint8_t count = 99;
        EXPECT_EQ(table.nameById(missing, &count), u"?") << missing;
        EXPECT_EQ(count, 0) << missing;
    }
}

TEST(FunctionTable, EveryRowFoundByItsNumberAndItsName)
{
    const FunctionTable& table = FunctionTable::builtIn();
    EXPECT_EQ(table.rows().size(), 372u);
    int previous = -1;
    for (const FunctionTable::Row& row : table.rows()) {
        SCOPED_TRACE(utf16ToUtf8(row.name));
        EXPECT_LT(previous, row.id);
        EXPECT_EQ(table.nameById(row.id), row.name);
        EXPECT_EQ(table.rowByName(row.name), &row);
        previous = row.id;
    }
    EXPECT_EQ(previous, 379);
}

// Which arguments each function takes as references, and its fixed count,
// row by row against xlrd's table of the same functions (written from the
// format's documentation, apart from ours): a reference written in the
// value class where an application that heeds the classes wants one in the
// reference class (or the other way round) computes another result there.
// Every row both tables hold is compared; the rows where ours differs on
// purpose are listed with the reason, and each of them must still differ.
TEST(FunctionTable, ClassesAndCountsAgreeWithXlrd)
{
    std::string out;
    CELVO_ASSERT_CHECKER(test::pythonScript(CELVO_XLS_TEST_DIR "/xlrd_functions.py", ""), out);

    // What differs: "name", "count", or "argument k" (from 0).
    struct Difference {
        std::uint16_t id;
        const char* what;
        const char* reason;
    };
    const Difference differences[] = {
        // xlrd's row 92 is the add-in function SERIESSUM, which a formula
        // calls by name; number 92 is the chart's SERIES.
        {92, "name", "SERIES, not the add-in SERIESSUM"},
        {92, "count", "SERIES, not the add-in SERIESSUM"},
        {92, "argument 0", "SERIES, not the add-in SERIESSUM"},
        {92, "argument 1", "SERIES, not the add-in SERIESSUM"},
        {92, "argument 2", "SERIES, not the add-in SERIESSUM"},
        // One number serves the first form of GETPIVOTDATA (pivot table,
        // field) and the one that took its place (data field, pivot table,
        // then pairs of field and item): the count varies, and the pivot
        // table stands first or second. xlrd has the first form alone.
        {358, "count", "the later form of GETPIVOTDATA takes pairs of field and item"},
        {358, "argument 1", "the pivot table of the later form of GETPIVOTDATA"},
        // PHONETIC reads the phonetic text of the cells it is given: its
        // argument is a reference, as xlwt's table has it.
        {360, "argument 0", "PHONETIC takes the cells whose phonetic text it reads"},
    };
    std::map<std::pair<int, std::string>, bool> listed;  // seen to differ
    for (const Difference& d : differences) listed[{d.id, d.what}] = false;

    const FunctionTable& table = FunctionTable::builtIn();
    std::istringstream lines(out);
    int shared = 0;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string word, name, classes;
        int id = -1, least = -1, most = -1;
        if (!(fields >> word >> id >> name >> least >> most >> classes) || word != "function") {
            ADD_FAILURE() << "a line xlrd's table does not give: " << line;
            continue;
        }
        std::uint8_t fixed = 0;
        const std::u16string ours(table.nameById(static_cast<std::uint16_t>(id), &fixed));
        if (ours == u"?") {
            ADD_FAILURE() << "function " << id << " " << name << ": xlrd knows it, our table does not";
            continue;
        }
        ++shared;
        const FunctionTable::Row* row = table.rowByName(ours);
        ASSERT_NE(row, nullptr) << id;
        auto compare = [&](const std::string& what, const std::string& mine, const std::string& theirs) {
            const auto known = listed.find({id, what});
            if (known != listed.end()) {
                known->second = mine != theirs;
                return;
            }
            EXPECT_EQ(mine, theirs) << "function " << id << " " << utf16ToUtf8(ours) << ": " << what;
        };
        compare("name", utf16ToUtf8(ours), name);
        // A count that never varies is the fixed count; 0 where it varies.
        compare("count", std::to_string(fixed), std::to_string(least == most ? least : 0));
        // The table tells the reference arguments from the others (of the
        // value and of the array class alike), for the first 30.
        for (int k = 0; k < std::min(most, 30); ++k) {
            const char kind = classes == "-" ? 'V' : classes[std::min<std::size_t>(k, classes.size() - 1)];
            compare("argument " + std::to_string(k), (row->refMask >> k) & 1u ? "reference" : "value or array",
                    kind == 'R' ? "reference" : "value or array");
        }
    }
    EXPECT_GT(shared, 0) << "xlrd's table gave no row";
    for (const auto& [key, differs] : listed)
        EXPECT_TRUE(differs) << "function " << key.first << ", " << key.second
                             << ": listed as a difference, but agrees with xlrd";
}
