// The Lua functions driven through a real Lua state over a recording
// fake engine: each function must reach the right operation with the right
// arguments and push the right results, and the handle registry must keep
// stale and wrong-kind handles away from the engine.

#include <lua.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "armed_finalizer.h"
#include "fake_engine.h"
#include "handles.h"
#include "test_support.h"
#include "wrapper.h"

using namespace celvo;
using namespace celvo::test;
using celvo::lua::Kind;
using celvo::lua::registry;

namespace celvo::test {
World& world()
{
    static World w;
    return w;
}
}  // namespace celvo::test

namespace {

IBookT* makeFakeBook() { return new FakeBook(); }
IBookT* makeNoBook() { return nullptr; }

const char* const prelude = R"(
W = CelvoWrapper
function show(...)
  local out = {}
  for i = 1, select('#', ...) do
    local v = select(i, ...)
    local t = type(v)
    if t == 'number' then out[#out + 1] = 'n:' .. string.format('%.17g', v)
    elseif t == 'string' then out[#out + 1] = 's:' .. v
    elseif t == 'boolean' then out[#out + 1] = 'b:' .. tostring(v)
    else out[#out + 1] = t end
  end
  return table.concat(out, ' ')
end
B = W.CreateBook()
S = W.AddSheet(B, "one")
F = W.BookAddFormat(B, 0)
)";

class LuaFunctions : public ::testing::Test {
protected:
    void SetUp() override
    {
        world() = World{};
        lua::setBookMakers({&makeFakeBook, &makeFakeBook});
        L = luaL_newstate();
        luaL_openlibs(L);
        lua::openLibrary(L);
        lua_pop(L, 1);
        // The scripts' testlib.lua, which lists the functions of the table.
        ASSERT_EQ(run("package.path = '" CELVO_LUA_TEST_SCRIPTS "/?.lua;' .. package.path"), "");
        ASSERT_EQ(run(prelude), "");
        world().log.clear();
    }

    void TearDown() override
    {
        while (!world().books.empty()) {
            IBookT* book = world().books.back();
            registry().dropBook(registry().handleOf(Kind::book, book, 0));
            book->release();
        }
        lua_close(L);
        lua::setBookMakers(lua::defaultBookMakers());
    }

    // Runs a chunk and gives the text it returns, or "error: " and the Lua
    // error message (without the position of the chunk's line).
    std::string run(const std::string& chunk)
    {
        if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=case") != 0 || lua_pcall(L, 0, 1, 0) != 0) {
            std::string e = lua_tostring(L, -1);
            lua_pop(L, 1);
            const std::string where = "case:";
            if (e.compare(0, where.size(), where) == 0) e.erase(0, e.find(": ") + 2);
            return "error: " + e;
        }
        const char* s = lua_tostring(L, -1);
        std::string r = s ? s : "";
        lua_pop(L, 1);
        return r;
    }

    struct Bad {
        const char* call;
        const char* error;
    };
    // Each call raises its error and reaches no engine operation.
    void expectErrors(std::initializer_list<Bad> cases)
    {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.call);
            EXPECT_EQ(run(std::string("return (") + c.call + ")"), std::string("error: ") + c.error);
            EXPECT_EQ(world().calls(), "");
        }
    }

    lua_State* L = nullptr;
};

struct Case {
    const char* lua;      // a chunk that returns show(...)
    std::function<void(Script&)> setup;
    const char* calls;    // the engine operations it must make
    const char* results;  // what it must return
};

TEST_F(LuaFunctions, EachFunctionMakesItsCallAndPushesItsResults)
{
    auto F1 = [](Script& s) { s.formatResult = world().formats.at(0); };
    const Case cases[] = {
        // books
        {"local h = W.CreateBook() return show(h > 0 and h ~= B)", nullptr, "", "b:true"},
        {"local h = W.CreateXMLBook() return show(h > 0 and h ~= B)", nullptr, "", "b:true"},
        {"return show(W.Load(B, 'dir/b\xC3\xA9.xls'))", [](Script& s) { s.boolResult = false; },
         "book.load(\"dir/b\xC3\xA9.xls\")", "b:false"},
        {"return show(W.Save(B, 'out.xls'))", nullptr, "book.save(\"out.xls\")", "b:true"},
        {"return show(W.BookRelease(B))", nullptr, "book.release()", ""},
        {"return show(W.GetSheetCount(B))", [](Script& s) { s.intResult = 3; }, "book.sheetCount()", "n:3"},
        {"return show(W.GetErrorMessage(B))", [](Script& s) { s.message = "bad \xE9 byte"; },
         "book.errorMessage()", "s:bad \xE9 byte"},
        {"local h = W.AddSheet(B, 'two') return show(h > 0 and h ~= S, h == W.GetSheet(B, 1))", nullptr,
         "book.addSheet(\"two\",null); book.sheet(1)", "b:true b:true"},
        {"return show(W.InsertSheet(B, 0, 'zero'))", nullptr, "book.insertSheet(0,\"zero\",null)", ""},
        {"W.AddSheet(B, 'two') return show(W.DeleteSheet(B, 1))", nullptr,
         "book.addSheet(\"two\",null); book.sheet(1); book.deleteSheet(1)", "n:1"},
        {"return show(W.DeleteSheet(B, 0))", [](Script& s) { s.boolResult = false; },
         "book.sheet(0); book.deleteSheet(0)", "n:0"},
        {"return show(W.GetSheet(B, 0) == S, W.GetSheet(B, 5))", nullptr, "book.sheet(0); book.sheet(5)",
         "b:true n:0"},
        {"return show(W.GetActiveSheetNumber(B))", [](Script& s) { s.intResult = 2; }, "book.activeSheetNumber()",
         "n:2"},
        {"return show(W.SetActiveSheetNumber(B, 1))", nullptr, "book.setActiveSheetNumber(1)", ""},
        {"local h = W.BookAddFormat(B, F) return show(h > 0 and h ~= F)", nullptr, "book.addFormat(F1)", "b:true"},
        {"return show(W.BookAddFormat(B, 0) > 0)", nullptr, "book.addFormat(null)", "b:true"},
        {"return show(W.BookGetCustomNumFormat(B, 164))", [](Script& s) { s.text = u"0.000"; },
         "book.customNumFormat(164)", "s:0.000"},
        {"return show(W.BookGetCustomNumFormat(B, 7))", [](Script& s) { s.textNull = true; },
         "book.customNumFormat(7)", "nil"},
        {"return show(W.BookAddCustomNumFormat(B, '#,##0'))", [](Script& s) { s.intResult = 164; },
         "book.addCustomNumFormat(\"#,##0\")", "n:164"},
        {"return show(W.GetPackedDate(B, 2024, 2, 29, 13, 45, 30, 5))", [](Script& s) { s.doubleResult = 45351.5; },
         "book.packedDate(2024,2,29,13,45,30,5)", "n:45351.5"},
        {"return show(W.GetPackedDate(B, 2024.9, -2.5, 3, 0, 0, 0, 0))", nullptr, "book.packedDate(2024,-2,3,0,0,0,0)",
         "n:0"},
        {"return show(W.GetUnpackedDate(B, 45351.5))",
         [](Script& s) {
             int parts[7] = {2024, 2, 29, 12, 0, 0, 5};
             std::copy(parts, parts + 7, s.unpacked);
             s.unpackedWritten = 7;
         },
         "book.unpackedDate(45351.5)", "n:2024 n:2 n:29 n:12 n:0 n:0 n:5"},
        {"return show(W.GetUnpackedDate(B, -1e9))",
         [](Script& s) {
             s.unpacked[0] = 1900;
             s.unpacked[1] = 3;
             s.unpackedWritten = 2;
             s.boolResult = false;
         },
         "book.unpackedDate(-1000000000)", "n:1900 n:3 n:0 n:0 n:0 n:0 n:0"},
        // cells
        {"return show(W.ReadString(S, 3, 4))", [](Script& s) { s.text = u"h\u00e9llo"; },
         "S1.readString(3,4,null)", "s:h\xC3\xA9llo b:true"},
        {"return show(W.ReadString(S, 3, 4))", [](Script& s) { s.textNull = true; }, "S1.readString(3,4,null)",
         "nil b:false"},
        {"return show(W.WriteString(S, 1, 2, 'x'))", nullptr, "S1.writeString(1,2,\"x\",null)", "b:true"},
        {"return show(W.WriteString(S, 1, 2, 12.5))", [](Script& s) { s.boolResult = false; },
         "S1.writeString(1,2,\"12.5\",null)", "b:false"},
        {"return show(W.ReadNumber(S, 3, 4))",
         [&](Script& s) {
             F1(s);
             s.doubleResult = 2.5;
         },
         "S1.readNumber(3,4,out)", "n:2.5 b:true"},
        {"return show(W.ReadNumber(S, 3, 4))", nullptr, "S1.readNumber(3,4,out)", "n:0 b:false"},
        {"return show(W.WriteNumber(S, 1, 2, -0.125))", nullptr, "S1.writeNumber(1,2,-0.125,null)", "b:true"},
        {"return show(W.ReadFormula(S, 0, 1))", [](Script& s) { s.text = u"SUM(A1:A2)"; },
         "S1.readFormula(0,1,null)", "s:SUM(A1:A2) b:true"},
        {"return show(W.ReadFormula(S, 0, 1))", [](Script& s) { s.textNull = true; }, "S1.readFormula(0,1,null)",
         "nil b:false"},
        {"return show(W.WriteFormula(S, 0, 0, 'A1+1'))", nullptr, "S1.writeFormula(0,0,\"A1+1\",null)", "b:true"},
        {"return show(W.ReadBool(S, 5, 6))", F1, "S1.readBool(5,6,out)", "n:1 b:true"},
        {"return show(W.ReadBool(S, 5, 6))", [](Script& s) { s.boolResult = false; }, "S1.readBool(5,6,out)",
         "n:0 b:false"},
        {"return show(W.WriteBool(S, 1, 2, 2))", nullptr, "S1.writeBool(1,2,true,null)", "b:true"},
        {"return show(W.WriteBool(S, 1, 2, 0))", nullptr, "S1.writeBool(1,2,false,null)", "b:true"},
        {"return show(W.WriteBool(S, 1, 2, -0.5))", nullptr, "S1.writeBool(1,2,false,null)", "b:true"},
        // a value other than 0 is true, whatever its low 32 bits
        {"return show(W.WriteBool(S, 1, 2, 2^64))", nullptr, "S1.writeBool(1,2,true,null)", "b:true"},
        {"return show(W.WriteBool(S, 1, 2, 2^32))", nullptr, "S1.writeBool(1,2,true,null)", "b:true"},
        {"return show(W.WriteBool(S, 1, 2, -2^32))", nullptr, "S1.writeBool(1,2,true,null)", "b:true"},
        {"return show(W.WriteBool(S, 1, 2, 0/0))", nullptr, "S1.writeBool(1,2,true,null)", "b:true"},
        {"return show(W.WriteBlank(S, 1, 2, F))", nullptr, "S1.writeBlank(1,2,F1)", "b:true"},
        {"return show(W.WriteBlank(S, 1, 2, 0))", [](Script& s) { s.boolResult = false; }, "S1.writeBlank(1,2,null)",
         "b:false"},
        {"return show(W.ClearCells(S, 1, 2, 3, 4))", [](Script& s) { s.boolResult = false; },
         "S1.clearCells(1,2,3,4)", "b:true"},
        {"return show(W.GetSheetName(S))", [](Script& s) { s.text = u"Sheet\U0001F600"; }, "S1.name()",
         "s:Sheet\xF0\x9F\x98\x80"},
        {"return show(W.GetSheetName(S))", [](Script& s) { s.textNull = true; }, "S1.name()", "nil"},
        {"return show(W.GetSheetIsHidden(S))", nullptr, "S1.hidden()", "b:false"},
        {"return show(W.GetSheetIsHidden(S))", [](Script& s) { s.intResult = 1; }, "S1.hidden()", "b:true"},
        {"return show(W.GetSheetIsHidden(S))", [](Script& s) { s.intResult = 2; }, "S1.hidden()", "b:true"},
        {"return show(W.GetSheetIsProtected(S))", nullptr, "S1.isProtected()", "b:true"},
        {"return show(W.GetFirstRow(S))", [](Script& s) { s.intResult = 7; }, "S1.firstRow()", "n:7"},
        {"return show(W.GetLastRow(S))", [](Script& s) { s.intResult = 8; }, "S1.lastRow()", "n:8"},
        {"return show(W.GetFirstColumn(S))", [](Script& s) { s.intResult = 9; }, "S1.firstColumn()", "n:9"},
        {"return show(W.GetLastColumn(S))", [](Script& s) { s.intResult = -1; }, "S1.lastColumn()", "n:-1"},
        {"return show(W.GetCellIsDate(S, 2, 3))", nullptr, "S1.isDate(2,3)", "b:true"},
        {"return show(W.GetCellIsFormula(S, 2, 3))", [](Script& s) { s.boolResult = false; }, "S1.isFormula(2,3)",
         "b:false"},
        {"return show(W.GetCellType(S, 2, 3))", [](Script& s) { s.intResult = 5; }, "S1.cellType(2,3)", "n:5"},
        {"return show(W.GetRowIsHidden(S, 9))", nullptr, "S1.isRowHidden(9)", "b:true"},
        {"return show(W.GetColumnIsHidden(S, 9))", [](Script& s) { s.boolResult = false; }, "S1.isColumnHidden(9)",
         "b:false"},
        {"return show(W.GetCellFormat(S, 1, 2) == F)", F1, "S1.cellFormat(1,2)", "b:true"},
        {"return show(W.GetCellFormat(S, 1, 2))", nullptr, "S1.cellFormat(1,2)", "n:0"},
        {"return show(W.SetCellFormat(S, 1, 2, F))", nullptr, "S1.setCellFormat(1,2,F1)", ""},
        {"return show(W.SetCellFormat(S, 1, 2, 0))", nullptr, "", ""},
        // formats
        {"return show(W.GetFormatNumFormat(F))", [](Script& s) { s.intResult = 14; }, "F1.numFormat()", "n:14"},
        {"return show(W.SetFormatNumFormat(F, 164))", nullptr, "F1.setNumFormat(164)", ""},
        // the file system, without the engine
        {"return show(W.DirectoryExists('/'), W.FileExists('/'))", nullptr, "", "b:true b:false"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lua);
        world().script = Script{};
        if (c.setup) c.setup(world().script);
        world().log.clear();
        EXPECT_EQ(run(c.lua), c.results);
        EXPECT_EQ(world().calls(), c.calls);
        // A fresh book for the next case.
        TearDown();
        SetUp();
    }
}

// Handle 0 gives no results and reaches nothing, for every function of the
// table that takes a handle first (its later handles live ones, its other
// arguments 1), and for SetCellFormat with a 0 format.
TEST_F(LuaFunctions, HandleZeroGivesNoResults)
{
    ASSERT_EQ(run(R"lua(
        local t = require "testlib"
        CALLS = {}
        for _, f in ipairs(t.functions(W)) do
          if t.takesHandle(f) then
            local args = t.argumentsOf(f, { book = "B", sheet = "S", format = "F" })
            args[1] = 0
            CALLS[#CALLS + 1] = "W." .. f.name .. "(" .. table.concat(args, ", ") .. ")"
          end
        end
        return '')lua"),
              "");
    std::vector<std::string> calls;
    const int count = std::stoi(run("return #CALLS"));
    for (int i = 1; i <= count; ++i) calls.push_back(run("return CALLS[" + std::to_string(i) + "]"));
    ASSERT_GT(count, 0);
    for (const char* c : {"W.SetCellFormat(S, 1, 1, 0)",
                          // a handle argument is truncated toward zero like
                          // any whole number: these are 0
                          "W.GetSheetCount(0.75)", "W.GetSheetCount(-0.75)", "W.ReadString(-0.5, 1, 1)"})
        calls.push_back(c);
    for (const std::string& c : calls) {
        SCOPED_TRACE(c);
        EXPECT_EQ(run("return show(select('#', " + c + "))"), "n:0");
        EXPECT_EQ(world().calls(), "");
    }
}

// Unknown, released and wrong-kind handles raise the argument error and
// never reach the engine.
TEST_F(LuaFunctions, InvalidHandlesRaiseTheArgumentError)
{
    ASSERT_EQ(run("B2 = W.CreateBook() S2 = W.AddSheet(B2, 'x') W.BookRelease(B2) return ''"), "");
    world().log.clear();
    expectErrors({
        {"W.GetSheetCount(987654)", "bad argument #1 to 'GetSheetCount' (invalid handle)"},
        {"W.GetSheetCount(-1)", "bad argument #1 to 'GetSheetCount' (invalid handle)"},
        {"W.GetSheetCount(2^31)", "bad argument #1 to 'GetSheetCount' (invalid handle)"},
        // a number past 32 bits names no handle, whatever its low bits
        {"W.GetSheetCount(2^32)", "bad argument #1 to 'GetSheetCount' (invalid handle)"},
        {"W.GetSheetCount(2^32 + B)", "bad argument #1 to 'GetSheetCount' (invalid handle)"},
        {"W.GetSheetCount(-2^32 + B)", "bad argument #1 to 'GetSheetCount' (invalid handle)"},
        {"W.GetSheetCount(2^64)", "bad argument #1 to 'GetSheetCount' (invalid handle)"},
        {"W.GetSheetCount(-2^63)", "bad argument #1 to 'GetSheetCount' (invalid handle)"},
        {"W.GetSheetCount(0/0)", "bad argument #1 to 'GetSheetCount' (invalid handle)"},
        {"W.GetSheetCount(1/0)", "bad argument #1 to 'GetSheetCount' (invalid handle)"},
        {"W.ReadString(2^32 + S, 0, 0)", "bad argument #1 to 'ReadString' (invalid handle)"},
        {"W.SetCellFormat(S, 0, 0, 2^32 + F)", "bad argument #4 to 'SetCellFormat' (invalid handle)"},
        {"W.WriteBlank(S, 0, 0, 2^32)", "bad argument #4 to 'WriteBlank' (invalid handle)"},
        {"W.BookAddFormat(B, -2^32 + F)", "bad argument #2 to 'BookAddFormat' (invalid handle)"},
        {"W.GetSheetCount(S)", "bad argument #1 to 'GetSheetCount' (invalid handle)"},
        {"W.GetSheetCount(F)", "bad argument #1 to 'GetSheetCount' (invalid handle)"},
        {"W.GetSheetCount(B2)", "bad argument #1 to 'GetSheetCount' (invalid handle)"},
        {"W.BookRelease(B2)", "bad argument #1 to 'BookRelease' (invalid handle)"},
        {"W.ReadString(S2, 0, 0)", "bad argument #1 to 'ReadString' (invalid handle)"},
        {"W.ReadString(B, 0, 0)", "bad argument #1 to 'ReadString' (invalid handle)"},
        {"W.ReadString(F, 0, 0)", "bad argument #1 to 'ReadString' (invalid handle)"},
        {"W.GetFormatNumFormat(S)", "bad argument #1 to 'GetFormatNumFormat' (invalid handle)"},
        {"W.SetFormatNumFormat(B, 1)", "bad argument #1 to 'SetFormatNumFormat' (invalid handle)"},
        {"W.SetCellFormat(S, 0, 0, S)", "bad argument #4 to 'SetCellFormat' (invalid handle)"},
        {"W.SetCellFormat(S, 0, 0, 987654)", "bad argument #4 to 'SetCellFormat' (invalid handle)"},
        {"W.WriteBlank(S, 0, 0, B)", "bad argument #4 to 'WriteBlank' (invalid handle)"},
        {"W.BookAddFormat(B, S)", "bad argument #2 to 'BookAddFormat' (invalid handle)"},
        {"W.GetPackedDate(S, 2000, 1, 1, 0, 0, 0, 0)", "bad argument #1 to 'GetPackedDate' (invalid handle)"},
    });
}

// Every argument is read before anything else, so a wrong one raises its
// argument error even with a handle of 0.
// A row, column, index or id past 32 bits (an infinity, NaN) reaches the
// engine as the end of the 32-bit range on its side, where it is off every
// sheet and past every list, never by its low bits; a fraction is truncated
// toward zero. A date part so given makes a date before every calendar; a
// ClearCells bound so given lies off the sheet on its side, and a NaN one
// makes a block that lies nowhere.
TEST_F(LuaFunctions, WholeNumbersPast32BitsReachTheEngineOffTheSheet)
{
    struct Conversion {
        const char* lua;
        const char* calls;
    };
    const Conversion cases[] = {
        {"W.WriteNumber(S, 2^32 + 5, 0, 99)", "S1.writeNumber(2147483647,0,99,null)"},
        {"W.WriteNumber(S, 5, -2^32 + 3, 99)", "S1.writeNumber(5,-2147483648,99,null)"},
        {"W.WriteString(S, 2^53, 1/0, 'x')", "S1.writeString(2147483647,2147483647,\"x\",null)"},
        {"W.ReadNumber(S, 0/0, -1/0)", "S1.readNumber(-2147483648,-2147483648,out)"},
        {"W.ReadFormula(S, 2^40, 0)", "S1.readFormula(2147483647,0,null)"},
        {"W.WriteBool(S, 0, 2^32, 1)", "S1.writeBool(0,2147483647,true,null)"},
        {"W.WriteBlank(S, -2^40, 0, F)", "S1.writeBlank(-2147483648,0,F1)"},
        {"W.GetCellType(S, 2^32, 2^32)", "S1.cellType(2147483647,2147483647)"},
        {"W.SetCellFormat(S, 2^32 + 1, 1, F)", "S1.setCellFormat(2147483647,1,F1)"},
        {"W.GetRowIsHidden(S, 2^32 + 7)", "S1.isRowHidden(2147483647)"},
        {"W.GetColumnIsHidden(S, 0/0)", "S1.isColumnHidden(-2147483648)"},
        {"W.GetSheet(B, 2^32)", "book.sheet(2147483647)"},
        {"W.InsertSheet(B, -2^32, 'x')", "book.insertSheet(-2147483648,\"x\",null)"},
        {"W.SetActiveSheetNumber(B, 0/0)", "book.setActiveSheetNumber(-2147483648)"},
        {"W.BookGetCustomNumFormat(B, 2^32 + 164)", "book.customNumFormat(2147483647)"},
        {"W.SetFormatNumFormat(F, -2^32 + 2)", "F1.setNumFormat(-2147483648)"},
        // fractions within 32 bits are truncated toward zero
        {"W.WriteNumber(S, 4.9, -0.5, 1)", "S1.writeNumber(4,0,1,null)"},
        {"W.GetSheet(B, 2147483647.5)", "book.sheet(2147483647)"},
        // the date parts carry into each other: one past 32 bits is no date
        {"W.GetPackedDate(B, 2000, 2^32 + 1, 1, 0, 0, 0, 0)", "book.packedDate(-2147483648,1,1,0,0,0,0)"},
        {"W.GetPackedDate(B, 1970, 1, 1, 0, 0, 2^31, 0)", "book.packedDate(-2147483648,1,1,0,0,0,0)"},
        {"W.GetPackedDate(B, 2000, 1, 1, 0, 0, 0, 0/0)", "book.packedDate(-2147483648,1,1,0,0,0,0)"},
        {"W.GetPackedDate(B, 2000, 1, 1, 0, 0, -2^31, 0)", "book.packedDate(2000,1,1,0,0,-2147483648,0)"},
        // the bounds of a block
        {"W.ClearCells(S, 0, 2^40, -1/0, 2^32 + 5)", "S1.clearCells(0,2147483647,-2147483648,2147483647)"},
        {"W.ClearCells(S, 2^32 + 5, 2^32 + 10, 0, 5)", "S1.clearCells(2147483647,2147483647,0,5)"},
        {"W.ClearCells(S, 0, 5, 0/0, 5)", "S1.clearCells(-2147483648,-2147483648,-2147483648,-2147483648)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lua);
        world().log.clear();
        EXPECT_NE(run(std::string("return show(") + c.lua + ")").substr(0, 6), "error:");
        EXPECT_EQ(world().calls(), c.calls);
    }
}

TEST_F(LuaFunctions, WrongArgumentsRaiseBeforeAnyCall)
{
    expectErrors({
        {"W.WriteBool(S, 1, 2, true)", "bad argument #4 to 'WriteBool' (number expected, got boolean)"},
        {"W.WriteBool(0, 1, 2, false)", "bad argument #4 to 'WriteBool' (number expected, got boolean)"},
        {"W.ReadString(S, 1)", "bad argument #3 to 'ReadString' (number expected, got no value)"},
        {"W.ReadString(true, 1, 1)", "bad argument #1 to 'ReadString' (number expected, got boolean)"},
        {"W.WriteString(0, 1, 1, {})", "bad argument #4 to 'WriteString' (string expected, got table)"},
        {"W.WriteString(S, 1, 1, nil)", "bad argument #4 to 'WriteString' (string expected, got nil)"},
        {"W.GetUnpackedDate(B, '1x')", "bad argument #2 to 'GetUnpackedDate' (number expected, got string)"},
        {"W.GetPackedDate(B, 2000, 1, 1, 0, 0, 0)", "bad argument #8 to 'GetPackedDate' (number expected, got no value)"},
        {"W.FileExists()", "bad argument #1 to 'FileExists' (string expected, got no value)"},
        {"W.DirectoryExists(false)", "bad argument #1 to 'DirectoryExists' (string expected, got boolean)"},
    });
}

TEST_F(LuaFunctions, HandlesAreStableSmallAndNeverReused)
{
    EXPECT_EQ(run("return show(B > 0 and B < 2^31, S ~= B, F ~= S and F ~= B)"), "b:true b:true b:true");
    EXPECT_EQ(run("return show(W.GetSheet(B, 0) == S, W.GetSheet(B, 0) == W.GetSheet(B, 0))"), "b:true b:true");
    world().script.formatResult = world().formats.at(0);
    EXPECT_EQ(run("return show(W.GetCellFormat(S, 0, 0) == F)"), "b:true");

    // Numbers of released objects are never given out again.
    EXPECT_EQ(run(R"(
        local seen = { [B] = true, [S] = true, [F] = true }
        for i = 1, 20 do
          local b = W.CreateBook()
          local s = W.AddSheet(b, 'x')
          local f = W.BookAddFormat(b, 0)
          for _, h in ipairs({ b, s, f }) do
            if seen[h] then return 'reused ' .. h end
            seen[h] = true
          end
          W.BookRelease(b)
        end
        return 'fresh')"),
              "fresh");
}

TEST_F(LuaFunctions, ReleaseLoadAndDeleteSheetDropTheirHandles)
{
    ASSERT_EQ(run("S2 = W.AddSheet(B, 'two') S3 = W.AddSheet(B, 'three') return ''"), "");

    // DeleteSheet drops the deleted sheet only; a refused deletion drops none.
    EXPECT_EQ(run("return show(W.DeleteSheet(B, 1))"), "n:1");
    EXPECT_EQ(run("return (W.GetSheetName(S2))"), "error: bad argument #1 to 'GetSheetName' (invalid handle)");
    EXPECT_EQ(run("return show(W.GetSheet(B, 1) == S3, W.GetSheetIsHidden(S))"), "b:true b:false");
    world().script.boolResult = false;
    EXPECT_EQ(run("return show(W.DeleteSheet(B, 0), W.GetSheetIsHidden(S))"), "n:0 b:false");
    world().script.boolResult = true;

    // Load replaces the content: sheets and formats go, the book stays.
    const std::size_t before = registry().size();
    EXPECT_EQ(run("return show(W.Load(B, 'x.xls'))"), "b:true");
    EXPECT_EQ(registry().size(), before - 3);
    EXPECT_EQ(run("return (W.GetLastRow(S3))"), "error: bad argument #1 to 'GetLastRow' (invalid handle)");
    EXPECT_EQ(run("return (W.SetFormatNumFormat(F, 1))"),
              "error: bad argument #1 to 'SetFormatNumFormat' (invalid handle)");
    EXPECT_EQ(run("return show(W.GetSheetCount(B))"), "n:0");

    // Release drops the book and everything it owns, leaving other books be.
    ASSERT_EQ(run("B2 = W.CreateBook() S = W.AddSheet(B, 'again') F = W.BookAddFormat(B, 0) return ''"), "");
    EXPECT_EQ(run("W.BookRelease(B) return ''"), "");
    EXPECT_EQ(world().books.size(), 1u);
    world().log.clear();
    for (const char* c : {"W.GetSheetCount(B)", "W.GetSheetIsHidden(S)", "W.GetFormatNumFormat(F)",
                          "W.BookRelease(B)"}) {
        EXPECT_NE(run(std::string("return (") + c + ")").find("(invalid handle)"), std::string::npos) << c;
    }
    EXPECT_EQ(world().calls(), "");
    EXPECT_EQ(run("return show(W.GetSheetCount(B2))"), "n:0");
}

TEST_F(LuaFunctions, NoBookMeansHandleZero)
{
    lua::setBookMakers({&makeNoBook, &makeNoBook});
    EXPECT_EQ(run("return show(W.CreateBook(), W.CreateXMLBook())"), "n:0 n:0");
}

// An exception that escapes an operation becomes a Lua error with its text,
// "out of memory" when memory ran out; the state stays usable.
TEST_F(LuaFunctions, EscapingExceptionsBecomeLuaErrors)
{
    world().script.throwKind = 1;
    EXPECT_EQ(run("return (W.WriteString(S, 1, 1, 'x'))"), "error: engine trouble");
    world().script.throwKind = 2;
    EXPECT_EQ(run("return (W.GetSheetName(S))"), "error: general failure");
    world().script.throwKind = 3;
    EXPECT_EQ(run("return (W.WriteNumber(S, 1, 1, 2))"), "error: out of memory");
    world().script.throwKind = 1;
    EXPECT_EQ(run("return (W.BookAddFormat(B, 0))"), "error: engine trouble");
    EXPECT_EQ(run("return show(W.WriteNumber(S, 0, 0, 1))"), "b:true");
}

// Text outside the Basic Multilingual Plane crosses both ways as surrogate
// pairs; a lone surrogate from the engine comes out as U+FFFD.
TEST_F(LuaFunctions, TextCrossesAsUtf16)
{
    EXPECT_EQ(run("return show(W.WriteString(S, 0, 0, 'a\xF0\x9F\x98\x80\xF0\x90\x8D\x88z'))"), "b:true");
    EXPECT_EQ(world().lastText, u"a\U0001F600\U00010348z");
    EXPECT_EQ(world().lastText.size(), 6u);

    struct Out {
        u16string engine;
        const char* lua;
    };
    const Out outs[] = {
        {u"\U0001F600", "s:\xF0\x9F\x98\x80"},
        {u"x\U0010FFFFy", "s:x\xF4\x8F\xBF\xBFy"},
        {u16string(1, char16_t(0xD800)) + u"!", "s:\xEF\xBF\xBD!"},
        {u"", "s:"},
    };
    for (const auto& o : outs) {
        world().script.text = o.engine;
        EXPECT_EQ(run("return show((W.ReadString(S, 0, 0)))"), o.lua);
    }

    // A Lua string is taken up to its first NUL byte; bad UTF-8 becomes U+FFFD.
    EXPECT_EQ(run("return show(W.WriteString(S, 0, 0, 'ab\\0cd'))"), "b:true");
    EXPECT_EQ(world().lastText, u"ab");
    EXPECT_EQ(run("return show(W.WriteString(S, 0, 0, 'a\\255b'))"), "b:true");
    EXPECT_EQ(world().lastText, u"a\uFFFDb");
}

// A text argument that is not valid UTF-8 reaches the engine with U+FFFD in
// place of each invalid sequence, and a call that succeeds adds the warning
// to the message its operation left, room for it made first: every
// function that takes a text, each kind of bad input. Valid text, and a
// call that fails, add nothing; a book without memory for the warning
// makes the call fail before its operation.
TEST_F(LuaFunctions, TextsNotValidUtf8AreTakenWithAWarning)
{
    const std::string fffd = "\xEF\xBF\xBD";
    const std::string warning = "warning: text is not valid UTF-8, invalid bytes are replaced by U+FFFD";
    struct Input {
        const char* what;
        std::string lua;     // the text argument
        std::string engine;  // what the engine gets, as UTF-8
        bool bad;
    };
    const std::string longText(300, 'x');
    const Input inputs[] = {
        {"a Latin-1 byte", "caf\xE9", "caf" + fffd, true},
        {"a surrogate encoded in UTF-8", "s\xED\xA0\x80t", "s" + fffd + fffd + fffd + "t", true},
        {"a sequence cut at the end", "cut\xE2\x82", "cut" + fffd, true},
        {"an overlong encoding", "o\xC0\xAFk", "o" + fffd + fffd + "k", true},
        {"a bad byte past 256 bytes", longText + "\xFF", longText + fffd, true},
        {"valid text", "caf\xC3\xA9 \xF0\x9F\x98\x80 " + fffd, "caf\xC3\xA9 \xF0\x9F\x98\x80 " + fffd, false},
    };
    struct Function {
        const char* lua;         // a chunk over the global T
        std::string op;          // the operation it makes, "%" for the text
        const char* succeeded;   // its results when the operation succeeds
        std::function<void(Script&)> fail;  // makes the operation fail
        const char* failed;      // its results then
        const char* refused;     // its results when there is no room for the warning
    };
    const Function functions[] = {
        {"return show(W.WriteString(S, 1, 2, T))", "S1.writeString(1,2,\"%\",null)", "b:true",
         [](Script& s) { s.boolResult = false; }, "b:false", "b:false"},
        {"return show(W.WriteFormula(S, 0, 0, T))", "S1.writeFormula(0,0,\"%\",null)", "b:true",
         [](Script& s) { s.boolResult = false; }, "b:false", "b:false"},
        {"return show(W.AddSheet(B, T) ~= 0)", "book.addSheet(\"%\",null)", "b:true",
         [](Script& s) { s.sheetRefused = true; }, "b:false", "b:false"},
        {"return show(W.InsertSheet(B, INDEX, T))", "book.insertSheet(%index,\"%\",null)", "", nullptr, "", ""},
        {"return show(W.BookAddCustomNumFormat(B, T))", "book.addCustomNumFormat(\"%\")", "n:164",
         [](Script& s) { s.intResult = 0; }, "n:0", "n:0"},
    };
    auto opOf = [](std::string op, const std::string& text, int index) {
        const std::string::size_type at = op.find("%index");
        if (at != std::string::npos) op.replace(at, 6, std::to_string(index));
        op.replace(op.find('%'), 1, text);
        return op;
    };
    const std::string reserve = "book.reserveMessage(256); ";
    const std::string warned = "; book.addWarning(" + warning + ")";
    for (const Function& f : functions) {
        for (const Input& in : inputs) {
            SCOPED_TRACE(std::string(f.lua) + ", " + in.what);
            // Succeeding: the warning after the operation's own message.
            for (const char* own : {"ok", "warning: sheet's name is cut to 31 characters"}) {
                world().script = Script{};
                world().script.intResult = 164;
                world().script.message = own;
                world().log.clear();
                lua_pushlstring(L, in.lua.data(), in.lua.size());
                lua_setglobal(L, "T");
                ASSERT_EQ(run("INDEX = 0 return ''"), "");
                EXPECT_EQ(run(f.lua), f.succeeded);
                const std::string op = opOf(f.op, in.engine, 0);
                EXPECT_EQ(world().calls(), in.bad ? reserve + op + warned : op);
                const std::string ownWarning = std::string(own) + "; " + warning.substr(9);
                EXPECT_EQ(world().script.message, !in.bad ? own : std::string(own) == "ok" ? warning : ownWarning);
            }
            // Failing: the failure stands, with no warning.
            world().script = Script{};
            world().script.message = "refused";
            if (f.fail) f.fail(world().script);
            world().log.clear();
            ASSERT_EQ(run("INDEX = 7 return ''"), "");
            EXPECT_EQ(run(f.lua), f.failed);
            EXPECT_EQ(world().calls(), (in.bad ? reserve : "") + opOf(f.op, in.engine, 7));
            EXPECT_EQ(world().script.message, "refused");
            // No memory for the warning: no operation.
            world().script = Script{};
            world().script.intResult = 164;
            world().script.messageRoom = false;
            world().log.clear();
            ASSERT_EQ(run("INDEX = 0 return ''"), "");
            EXPECT_EQ(run(f.lua), in.bad ? f.refused : f.succeeded);
            EXPECT_EQ(world().calls(), in.bad ? "book.reserveMessage(256)" : opOf(f.op, in.engine, 0));
            EXPECT_EQ(world().script.message, in.bad ? "out of memory" : "ok");
            TearDown();
            SetUp();
        }
    }

    // A formula is taken up to its first NUL byte: bytes past it reach no
    // engine and warn of nothing.
    world().log.clear();
    EXPECT_EQ(run("return show(W.WriteFormula(S, 0, 0, 'A1\\0\\233'))"), "b:true");
    EXPECT_EQ(world().calls(), "S1.writeFormula(0,0,\"A1\",null)");
    // Paths are bytes, not converted: nothing to warn of.
    world().log.clear();
    EXPECT_EQ(run("return show(W.Save(B, 'caf\\233.xls'), W.Load(B, 'caf\\233.xls'))"), "b:true b:true");
    EXPECT_EQ(world().calls().find("addWarning"), std::string::npos) << world().calls();
}

// A number format is taken whole, NUL bytes too.
TEST_F(LuaFunctions, NumberFormatsAreTakenWhole)
{
    world().script.intResult = 165;
    EXPECT_EQ(run("return show(W.BookAddCustomNumFormat(B, '0.0 \"a\\0b\"'))"), "n:165");
    EXPECT_EQ(world().calls(), "book.addCustomNumFormat(\"0.0 \"a\")");
    EXPECT_EQ(world().lastText, std::u16string(u"0.0 \"a\0b\"", 9));
    EXPECT_EQ(run("return show(W.BookAddCustomNumFormat(B, '\\0'))"), "n:165");
    EXPECT_EQ(world().lastText, std::u16string(1, u'\0'));
}

// The longest text result a call copies in its own frame.
constexpr std::size_t kFrameText = 4096;

// Text results of every length come back whole from each function that
// gives one: those a call copies in its own frame and longer ones, with a
// character of two, three and four bytes across the frame's end, and
// U+0080 to U+00FF, which are no ASCII bytes.
TEST_F(LuaFunctions, TextResultsComeBackWhole)
{
    struct Text {
        const char* what;
        u16string engine;
        std::string lua;
    };
    const std::string aTwoShort(kFrameText - 2, 'a'), aOneShort(kFrameText - 1, 'a');
    const u16string wTwoShort(kFrameText - 2, u'a'), wOneShort(kFrameText - 1, u'a');
    std::string mixed;
    u16string wideMixed;
    for (int i = 0; i < 4000; ++i) {
        mixed += "z\xC2\x80\xC3\xBF\xE2\x82\xAC\xF0\x9F\x98\x80";
        wideMixed += u"z\u0080\u00FF\u20AC\U0001F600";
    }
    const Text texts[] = {
        {"U+0080", u"\u0080", "\xC2\x80"},
        {"U+00FF between ASCII", u"a\u00FFb", "a\xC3\xBF" "b"},
        {"U+0080 to U+00FF", u"\u0080\u0081\u00A0\u00E9\u00FE\u00FF", "\xC2\x80\xC2\x81\xC2\xA0\xC3\xA9\xC3\xBE\xC3\xBF"},
        {"a byte less than the frame", wOneShort, aOneShort},
        {"as long as the frame", wOneShort + u"b", aOneShort + "b"},
        {"a byte more than the frame", wOneShort + u"bc", aOneShort + "bc"},
        {"two bytes across the end", wOneShort + u"\u00E9", aOneShort + "\xC3\xA9"},
        {"three bytes across the end", wTwoShort + u"\u20AC", aTwoShort + "\xE2\x82\xAC"},
        {"four bytes across the end", wTwoShort + u"\U0001F600", aTwoShort + "\xF0\x9F\x98\x80"},
        {"U+0080 as the frame's last bytes", wTwoShort + u"\u0080", aTwoShort + "\xC2\x80"},
        {"40,000 characters of all sizes", wideMixed, mixed},
    };
    const char* const calls[] = {"W.ReadString(S, 0, 0)", "W.ReadFormula(S, 0, 0)", "W.GetSheetName(S)",
                                 "W.BookGetCustomNumFormat(B, 164)"};
    for (const auto& t : texts) {
        SCOPED_TRACE(t.what);
        for (const char* c : calls) {
            world().script.text = t.engine;
            EXPECT_EQ(run(std::string("return (") + c + ")"), t.lua) << c;
        }
        // The book's message comes back as its bytes.
        world().script.message = t.lua;
        EXPECT_EQ(run("return (W.GetErrorMessage(B))"), t.lua);
    }
}

// The texts of the four functions that read one come back whole, NUL
// units too, in the frame of the call and past it: the engine gives them
// with their length.
TEST_F(LuaFunctions, TextsWithNulsComeBackWhole)
{
    const u16string nul(1, u'\0');
    const u16string longText = u16string(kFrameText, u'x') + nul + u"tail";
    struct Text {
        u16string engine;
        const char* lua;  // the text with each NUL shown as "<0>"
    };
    const Text texts[] = {
        {u"a" + nul + u"b", "a<0>b"},
        {nul, "<0>"},
        {u"\"a" + nul + u"\"&\"c\"", "\"a<0>\"&\"c\""},
        {longText, nullptr},
    };
    const char* const calls[] = {"W.ReadString(S, 0, 0)", "W.ReadFormula(S, 0, 0)", "W.GetSheetName(S)",
                                 "W.BookGetCustomNumFormat(B, 164)"};
    for (const auto& t : texts) {
        const std::string want = t.lua ? t.lua : std::string(kFrameText, 'x') + "<0>tail";
        for (const char* c : calls) {
            SCOPED_TRACE(c);
            world().script.text = t.engine;
            EXPECT_EQ(run(std::string("return ((") + c + "):gsub('%z', '<0>'))"), want);
        }
    }
}

// A text too long for the frame of the call is copied into a block of Lua
// memory. Making the block may run a finalizer, and the engine's texts
// change only through the module's functions: when the finalizer called
// one, the text is read again, and the call gives it as it is then, whether
// longer or shorter, and nothing when the book went; when it called none,
// the text is not read again, so that a long text costs one reading (a
// formula is printed anew at each).
TEST_F(LuaFunctions, LongTextsAreReadAgainAfterAFinalizer)
{
    const std::string longText(kFrameText + 1000, 'a');
    struct Case {
        const char* what;
        const char* action;  // Lua code the finalizer runs
        int at;              // at the call's k-th collecting allocation
        const char* text;    // ReadString's results, or nullptr for longText
        const char* message; // GetErrorMessage's, or nullptr for longText
        int reads;           // how often the engine is asked for the text
    };
    const Case cases[] = {
        {"made longer", "setText(('b'):rep(8000)) W.GetSheetCount(B)", 1, "bbb 8000 true", "bbb 8000", 2},
        {"made shorter", "setText('short') W.GetSheetCount(B)", 1, "sho 5 true", "sho 5", 2},
        {"gone (an empty message)", "setText(nil) W.GetSheetCount(B)", 1, "nil b:false", " 0", 2},
        {"the book released", "W.BookRelease(B)", 1, "nil b:false", "nil", 1},
        {"asked for nothing that changes", "W.GetSheetCount(B)", 1, nullptr, nullptr, 2},
        {"no function of the module called", "local t = { 1, 2, 3 }", 1, nullptr, nullptr, 1},
        {"made shorter after it was read again", "setText('short') W.GetSheetCount(B)", 2, nullptr, nullptr, 1},
        {"the book released after it was read again", "W.BookRelease(B)", 2, nullptr, nullptr, 1},
    };
    auto setText = [](lua_State* S) {
        const char* text = lua_tostring(S, 1);
        world().script.textNull = text == nullptr;
        world().script.text = text ? utf8ToUtf16(text) : u"";
        world().script.message = text ? text : "";
        return 0;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* function : {"ReadString", "GetErrorMessage"}) {
            // A state of its own, closed while the finalizer's object lives.
            TearDown();
            SetUp();
            test::ArmedFinalizer armed(L);
            lua_register(L, "setText", setText);
            ASSERT_EQ(run("function describe(text, ...) "
                          "  if type(text) ~= 'string' then return show(text, ...) end "
                          "  return table.concat({ text:sub(1, 3), #text, "
                          "    select('#', ...) > 0 and tostring((...)) or nil }, ' ') "
                          "end return ''"),
                      "");
            world().script.text = utf8ToUtf16(longText);
            world().script.message = longText;
            ASSERT_EQ(luaL_loadstring(L, c.action), 0);
            armed.setAction();
            lua_getglobal(L, "describe");
            lua_getglobal(L, "W");
            lua_getfield(L, -1, function);
            lua_remove(L, -2);
            lua_getglobal(L, function[0] == 'R' ? "S" : "B");
            int args = 1;
            if (function[0] == 'R') {
                lua_pushinteger(L, 0);
                lua_pushinteger(L, 0);
                args = 3;
            }
            ASSERT_EQ(armed.pcall(args, c.at), 0) << lua_tostring(L, -1);
            EXPECT_TRUE(armed.firedInside) << function;
            lua_call(L, lua_gettop(L) - 1, 1);
            const char* want = function[0] == 'R' ? c.text : c.message;
            const std::string whole = "aaa " + std::to_string(longText.size()) + (function[0] == 'R' ? " true" : "");
            EXPECT_EQ(lua_tostring(L, -1), std::string(want ? want : whole.c_str())) << function;
            lua_pop(L, 1);
            const std::string asked = function[0] == 'R' ? ".readString(" : ".errorMessage(";
            int reads = 0;
            for (const auto& line : world().log) reads += line.find(asked) != std::string::npos ? 1 : 0;
            EXPECT_EQ(reads, c.reads) << function << ": " << world().calls();
            TearDown();
            SetUp();
        }
    }
}

// The text of a failure raised as a Lua error is the failure's own, even
// when a finalizer that runs while the error is raised fails too: in another
// function, or in the very function whose failure is being raised (whose
// text must not wait in a place the inner call shares).
TEST_F(LuaFunctions, FailureTextsSurviveAFinalizerThatFails)
{
    struct Case {
        const char* what;
        const char* inner;  // the call that fails inside the finalizer
        const char* calls;  // the engine operations of both calls
    };
    const Case cases[] = {
        {"another function", "W.GetSheetName, S", "S1.writeString(1,1,\"x\",null); S1.name()"},
        {"the same function", "W.WriteString, S, 2, 2, 'y'",
         "S1.writeString(1,1,\"x\",null); S1.writeString(2,2,\"y\",null)"},
    };
    for (const Case& c : cases) {
        for (int at = 1; at <= 3; ++at) {
            SCOPED_TRACE(std::string(c.what) + " at " + std::to_string(at));
            TearDown();
            SetUp();
            {
                test::ArmedFinalizer armed(L);
                lua_register(L, "failNext", [](lua_State*) {
                    world().script.throwKind = 2;
                    return 0;
                });
                const std::string action = std::string("failNext() inner = select(2, pcall(") + c.inner + "))";
                ASSERT_EQ(luaL_loadstring(L, action.c_str()), 0);
                armed.setAction();
                lua_getglobal(L, "W");
                lua_getfield(L, -1, "WriteString");
                lua_remove(L, -2);
                lua_getglobal(L, "S");
                lua_pushinteger(L, 1);
                lua_pushinteger(L, 1);
                lua_pushliteral(L, "x");
                world().script.throwKind = 1;
                ASSERT_NE(armed.pcall(4, at), 0);
                EXPECT_TRUE(armed.firedInside);
                EXPECT_EQ(armed.actionError, "");
                EXPECT_EQ(std::string(lua_tostring(L, -1)), "engine trouble");
                lua_pop(L, 1);
                EXPECT_EQ(run("return inner"), "general failure");
                EXPECT_EQ(world().calls(), c.calls);
                TearDown();
                SetUp();
            }
        }
    }
}

// The short texts a state keeps go when a book is released or loaded in
// any state: in that state at once, in another at its next text read.
TEST_F(LuaFunctions, KeptTextsGoWhenABookIsReleasedOrLoadedInAnyState)
{
    lua_register(L, "setText", [](lua_State* S) {
        world().script.text = utf8ToUtf16(lua_tostring(S, 1));
        return 0;
    });
    const std::string fill = "for i = 1, 70000 do setText('kept ' .. i) W.ReadString(S, 0, 0) end return ''";
    auto kb = [](lua_State* S) {
        lua_gc(S, LUA_GCCOLLECT, 0);
        lua_gc(S, LUA_GCCOLLECT, 0);
        return lua_gc(S, LUA_GCCOUNT, 0);
    };
    const int start = kb(L);

    lua_State* other = luaL_newstate();
    luaL_openlibs(other);
    lua::openLibrary(other);
    lua_setglobal(other, "W");
    struct Event {
        const char* what;
        const char* chunk;  // run in the other state
    };
    const Event events[] = {
        {"a book released", "W.BookRelease(W.CreateBook()) return ''"},
        {"a book loaded", "local b = W.CreateBook() W.Load(b, 'x.xls') W.BookRelease(b) return ''"},
        {"a failed load and a save change nothing", nullptr},
    };
    for (const auto& e : events) {
        SCOPED_TRACE(e.what);
        ASSERT_EQ(run(fill), "");
        const int filled = kb(L);
        ASSERT_GT(filled - start, 2048) << "the texts read are kept";
        if (e.chunk) {
            ASSERT_EQ(luaL_dostring(other, e.chunk), 0) << lua_tostring(other, -1);
            lua_pop(other, 1);
        } else {
            // (The fake book drops its sheets on any load: B2 has none.)
            world().script.boolResult = false;
            ASSERT_EQ(run("W.Load(W.CreateBook(), 'x.xls') W.Save(B, 'x.xls') return ''"), "");
            world().script.boolResult = true;
        }
        EXPECT_GT(kb(L), filled - 64) << "kept until the state reads a text";
        ASSERT_EQ(run("setText('one more') W.ReadString(S, 0, 0) return ''"), "");
        // A new table holds the text read.
        if (e.chunk)
            EXPECT_LT(kb(L), filled - 2048);
        else
            EXPECT_GT(kb(L), filled - 64);
    }
    // In the state itself, a release lets them go at once.
    ASSERT_EQ(run(fill), "");
    ASSERT_GT(kb(L) - start, 2048);
    ASSERT_EQ(run("W.BookRelease(W.CreateBook()) return ''"), "");
    EXPECT_LT(kb(L), start + 256);
    lua_close(other);
}

TEST(LuaIntegers, TruncatedTowardZeroAndKeptOffTheSheetPast32Bits)
{
    const double inf = std::numeric_limits<double>::infinity();
    using lua::Lies;
    struct Case {
        double in;
        std::int32_t out;
        Lies lies;
    };
    const Case cases[] = {
        {0.0, 0, Lies::inside},
        {1.9, 1, Lies::inside},
        {-1.9, -1, Lies::inside},
        {-0.5, 0, Lies::inside},
        {2147483647.0, INT32_MAX, Lies::inside},
        {2147483647.9, INT32_MAX, Lies::inside},
        {-2147483648.0, INT32_MIN, Lies::inside},
        {-2147483648.9, INT32_MIN, Lies::inside},
        // past 32 bits: the end of the range on its side, never the low bits
        {2147483648.0, INT32_MAX, Lies::above},
        {4294967296.0 + 5, INT32_MAX, Lies::above},
        {1099511627776.0, INT32_MAX, Lies::above},   // 2^40
        {9007199254740992.0, INT32_MAX, Lies::above},  // 2^53
        {1e300, INT32_MAX, Lies::above},
        {inf, INT32_MAX, Lies::above},
        {-2147483649.0, INT32_MIN, Lies::below},
        {-4294967296.0 + 5, INT32_MIN, Lies::below},
        {-1e300, INT32_MIN, Lies::below},
        {-inf, INT32_MIN, Lies::below},
        {std::nan(""), INT32_MIN, Lies::nowhere},
    };
    for (const auto& c : cases) {
        const lua::WholeArgument w = lua::wholeArgument(c.in);
        EXPECT_EQ(w.value, c.out) << c.in;
        EXPECT_EQ(static_cast<int>(w.lies), static_cast<int>(c.lies)) << c.in;
    }
}

}  // namespace
