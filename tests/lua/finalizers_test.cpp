// Lua finalizers that call the module, run inside each of its functions
// over real books of both formats: at each allocation of the call where Lua
// may collect garbage (see armed_finalizer.h), a finalizer releases the
// book, releases another, reads texts, writes cells, loads, saves or
// deletes a sheet. The call must return what it read (as it returns when
// no finalizer runs), or what it reads once the finalizer has acted, or
// nothing when the finalizer took away what it reads; and never freed
// bytes (the sanitizers stop the test at the first such read).

#include <lua.hpp>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "armed_finalizer.h"
#include "celvo/IBookT.h"
#include "handles.h"
#include "test_support.h"
#include "wrapper.h"

using namespace celvo;
using celvo::test::ArmedFinalizer;

namespace {

// The Lua side of a case: fixture makes the globals B, S, S1, F, CUSTOM, B2 and S2; prepare saves
// SOURCE; calls lists each call as text, and its do block adds every function testlib lists that
// no row names; callOf turns a row into a function and its arguments; describe turns results into
// text, naming handles; actions are the finalizer bodies; stillServes checks that books still work
// after. The C++ side addresses rows by number across separate states, so it relies on each state
// building these tables in the same order.
const char* const kPrelude = R"lua(
W = CelvoWrapper
-- Texts longer than a call copies in its own frame, and texts that are no
-- plain ASCII.
LONG = ("long text "):rep(500)
MEDIUM = ("Grüße, "):rep(100)
LONG_FORMULA = ("SUM(A1:B2)+"):rep(400) .. "1"

local made, names = {}, {}
local function keep(name, h)
  _G[name] = h
  names[h] = name
  return h
end
local function creator(fmt) return fmt == "xls" and W.CreateBook or W.CreateXMLBook end

-- The books of a case: B of the format (sheets S and S1, format F, a
-- custom number format) and B2 (sheet S2, always a .xlsx book, the cheaper
-- to make), with short, medium and long texts and formulas; SOURCE is a
-- book of other content that prepare() saved.
function fixture(fmt, dir)
  DIR, EXT = dir, fmt == "xls" and ".xls" or ".xlsx"
  SOURCE = dir .. "/source" .. EXT
  made[#made + 1] = keep("B", creator(fmt)())
  keep("S", W.AddSheet(B, "First"))
  keep("S1", W.AddSheet(B, "Second"))
  keep("F", W.BookAddFormat(B, 0))
  CUSTOM = W.BookAddCustomNumFormat(B, '0.00 "units"')
  assert(W.WriteString(S, 0, 0, "short"))
  assert(W.WriteString(S, 0, 1, MEDIUM))
  assert(W.WriteString(S, 0, 2, LONG))
  assert(W.WriteFormula(S, 1, 0, "SUM(A3:B4)"))
  assert(W.WriteFormula(S, 1, 1, LONG_FORMULA))
  assert(W.WriteNumber(S, 2, 0, 1.5))
  W.SetCellFormat(S, 2, 0, F)
  assert(W.WriteBool(S, 2, 1, 1))
  made[#made + 1] = keep("B2", W.CreateXMLBook())
  keep("S2", W.AddSheet(B2, "Other"))
  assert(W.WriteString(S2, 0, 0, "other " .. LONG))
  assert(W.WriteString(S2, 0, 1, "Ärger"))
  assert(W.WriteFormula(S2, 0, 2, "1+2"))
end

function prepare(fmt, dir)
  local b = creator(fmt)()
  local s = W.AddSheet(b, "Loaded")
  W.WriteString(s, 0, 0, "loaded text")
  W.WriteString(s, 0, 2, ("loaded "):rep(500))
  W.WriteFormula(s, 1, 0, "2*3")
  assert(W.Save(b, dir .. "/source" .. (fmt == "xls" and ".xls" or ".xlsx")), W.GetErrorMessage(b))
  W.BookRelease(b)
end

function cleanup()
  for _, h in ipairs(made) do pcall(W.BookRelease, h) end
  made, names = {}, {}
end

-- The calls: each function with what it reads or writes in the fixture,
-- with a number where it takes a text (Lua converts it: an allocation
-- before the handles are looked up), and with a handle of the wrong kind
-- (raising the error allocates). `handles` marks a call that gives a handle,
-- `book` one that makes a book, `failing` a call made while the engine
-- cannot make books.
calls = {
  { "CreateBook()", handles = true, book = true }, { "CreateBook()", failing = true },
  { "CreateXMLBook()", handles = true, book = true }, { "CreateXMLBook()", failing = true },
  { "Load(B, SOURCE)" }, { "Load(B, 404)" }, { "Load(S, SOURCE)" },
  { "Save(B, DIR .. '/saved' .. EXT)" }, { "Save(S, DIR .. '/saved' .. EXT)" },
  { "BookRelease(B)" }, { "BookRelease(S)" },
  { "ReadString(S, 0, 0)" }, { "ReadString(S, 0, 1)" }, { "ReadString(S, 0, 2)" }, { "ReadString(S, 7, 7)" },
  { "ReadString(B, 0, 0)" },
  { "WriteString(S, 3, 0, 'new')" }, { "WriteString(S, 3, 0, 12.5)" }, { "WriteString(B, 3, 0, 'new')" },
  { "ReadNumber(S, 2, 0)" }, { "ReadNumber(B, 2, 0)" },
  { "WriteNumber(S, 3, 1, 2.5)" }, { "WriteNumber(B, 3, 1, 2.5)" },
  { "ReadFormula(S, 1, 0)" }, { "ReadFormula(S, 1, 1)" }, { "ReadFormula(B, 1, 0)" },
  { "WriteFormula(S, 3, 2, 'A1*2')" }, { "WriteFormula(S, 3, 2, 7)" }, { "WriteFormula(B, 3, 2, 'A1*2')" },
  { "ReadBool(S, 2, 1)" }, { "ReadBool(B, 2, 1)" },
  { "WriteBool(S, 3, 3, 1)" }, { "WriteBool(B, 3, 3, 1)" },
  { "WriteBlank(S, 3, 4, F)" }, { "WriteBlank(S, 3, 4, S)" },
  { "ClearCells(S, 0, 0, 0, 0)" }, { "ClearCells(B, 0, 0, 0, 0)" },
  { "GetSheetCount(B)" }, { "GetSheetCount(S)" },
  { "GetSheetName(S)" }, { "GetSheetName(S1)" }, { "GetSheetName(B)" },
  { "GetSheetIsHidden(S)" }, { "GetSheetIsHidden(B)" },
  { "GetSheetIsProtected(S)" }, { "GetSheetIsProtected(B)" },
  { "GetFirstRow(S)" }, { "GetFirstRow(B)" }, { "GetLastRow(S)" }, { "GetLastRow(B)" },
  { "GetFirstColumn(S)" }, { "GetFirstColumn(B)" }, { "GetLastColumn(S)" }, { "GetLastColumn(B)" },
  { "GetErrorMessage(B)" }, { "GetErrorMessage(S)" },
  { "GetCellIsDate(S, 2, 0)" }, { "GetCellIsDate(B, 2, 0)" },
  { "GetCellIsFormula(S, 1, 0)" }, { "GetCellIsFormula(B, 1, 0)" },
  { "GetCellType(S, 0, 0)" }, { "GetCellType(B, 0, 0)" },
  { "GetRowIsHidden(S, 0)" }, { "GetRowIsHidden(B, 0)" },
  { "GetColumnIsHidden(S, 0)" }, { "GetColumnIsHidden(B, 0)" },
  { "GetCellFormat(S, 2, 0)", handles = true }, { "GetCellFormat(B, 2, 0)" },
  { "SetCellFormat(S, 2, 1, F)" }, { "SetCellFormat(S, 2, 1, B)" },
  { "AddSheet(B, 'Added')", handles = true }, { "AddSheet(B, 42)", handles = true }, { "AddSheet(S, 'Added')" },
  { "InsertSheet(B, 0, 'Inserted')" }, { "InsertSheet(B, 0, 43)" }, { "InsertSheet(S, 0, 'Inserted')" },
  { "DeleteSheet(B, 1)" }, { "DeleteSheet(S, 1)" },
  { "GetSheet(B, 0)", handles = true }, { "GetSheet(S, 0)" },
  { "GetActiveSheetNumber(B)" }, { "GetActiveSheetNumber(S)" },
  { "SetActiveSheetNumber(B, 1)" }, { "SetActiveSheetNumber(S, 1)" },
  { "BookAddFormat(B, F)", handles = true }, { "BookAddFormat(B, S)" },
  { "BookGetCustomNumFormat(B, CUSTOM)" }, { "BookGetCustomNumFormat(S, CUSTOM)" },
  { "BookAddCustomNumFormat(B, '0.000')" }, { "BookAddCustomNumFormat(B, 5)" },
  { "BookAddCustomNumFormat(S, '0.000')" },
  { "GetPackedDate(B, 2024, 2, 29, 12, 0, 0, 0)" }, { "GetPackedDate(S, 2024, 2, 29, 12, 0, 0, 0)" },
  { "GetUnpackedDate(B, 45351.5)" }, { "GetUnpackedDate(S, 45351.5)" },
  { "GetFormatNumFormat(F)" }, { "GetFormatNumFormat(B)" },
  { "SetFormatNumFormat(F, 14)" }, { "SetFormatNumFormat(B, 14)" },
  { "DirectoryExists(DIR)" }, { "DirectoryExists(123)" },
  { "FileExists(SOURCE)" }, { "FileExists(123)" },
}

-- A function of the table that no call above names is called with the
-- fixture's B, S and F for its handles and 1 for its other arguments (a
-- number, converted where it takes a text), as its README row names them,
-- and again with a handle of the wrong kind first. (One that gives a new
-- handle wants a row of its own above, marked `handles`: its handle
-- differs from run to run.)
do
  local named = {}
  for _, c in ipairs(calls) do named[c[1]:match("^%w+")] = true end
  local t = require "testlib"
  for _, f in ipairs(t.functions(W)) do
    if not named[f.name] then
      local args = t.argumentsOf(f, { book = "B", sheet = "S", format = "F" })
      calls[#calls + 1] = { f.name .. "(" .. table.concat(args, ", ") .. ")" }
      if t.takesHandle(f) then
        args[1] = args[1] == "B" and "S" or "B"
        calls[#calls + 1] = { f.name .. "(" .. table.concat(args, ", ") .. ")" }
      end
    end
  end
end

-- The function of a call and its arguments, as values on the stack.
function callOf(i)
  local name, args = calls[i][1]:match("^(%w+)%((.*)%)$")
  return W[name], assert(loadstring("return " .. args))()
end
function nameOf(i) return (calls[i][1]:match("^%w+")) end
function actionName(i) return actions[i][1] end

-- What a call gave, as text: handles by their names in the fixture.
function describe(i, ...)
  local out = {}
  for k = 1, select("#", ...) do
    local v = select(k, ...)
    if type(v) == "number" and calls[i].handles and v ~= 0 then
      if calls[i].book then made[#made + 1] = v end
      v = names[v] or "a new handle"
    elseif type(v) == "string" then
      v = ("%q"):format(v)
    else
      v = tostring(v)
    end
    out[#out + 1] = v
  end
  return table.concat(out, " ")
end

-- What finalizers do.
actions = {
  { "release the book", function() W.BookRelease(B) end },
  { "release another book", function() W.BookRelease(B2) end },
  { "read texts", function()
    W.GetSheetName(S2)
    W.ReadString(S2, 0, 0)
    W.ReadString(S2, 0, 1)
    W.ReadFormula(S2, 0, 2)
    W.GetErrorMessage(B2)
    W.GetSheetName(S1)
    W.ReadString(S, 0, 1)
    W.ReadFormula(S, 1, 1)
    W.BookGetCustomNumFormat(B, CUSTOM)
  end },
  { "write cells", function()
    W.WriteString(S, 0, 0, "written over")
    W.WriteString(S, 0, 1, "written over too")
    W.WriteString(S, 0, 2, ("longer "):rep(800))
    W.WriteFormula(S, 1, 1, "7*6")
    W.WriteNumber(S, 2, 0, 9)
    W.WriteString(S2, 0, 0, "x")
  end },
  { "load", function() W.Load(B, SOURCE) end },
  { "save", function()
    W.Save(B, DIR .. "/in-finalizer" .. EXT)
    W.Save(B2, DIR .. "/in-finalizer-2.xlsx")
  end },
  { "delete a sheet", function() W.DeleteSheet(B, 0) end },
}

-- The module still serves after the call: "ok", or what went wrong.
function stillServes()
  local b = W.CreateXMLBook()
  local s = W.AddSheet(b, "After")
  W.WriteString(s, 0, 0, "après " .. LONG)
  local text = W.ReadString(s, 0, 0)
  W.BookRelease(b)
  return text == "après " .. LONG and "ok" or tostring(text)
end
)lua";

// The scripts' testlib.lua, which lists the functions of the table.
const char* const kFindTestlib = "package.path = '" CELVO_LUA_TEST_SCRIPTS "/?.lua;' .. package.path";

// Installed as both book makers for the rows marked failing, so CreateBook and CreateXMLBook meet
// a maker that throws.
IBookT* failingMaker() { throw std::runtime_error("no book today"); }

void doString(lua_State* L, const std::string& chunk)
{
    // On failure the message is popped before it is thrown, so the stack is left as it was.
    if (luaL_dostring(L, chunk.c_str()) != 0) {
        const std::string e = lua_tostring(L, -1);
        lua_pop(L, 1);
        throw std::runtime_error(e);
    }
}

// A Lua global function called with text and number arguments, giving its
// first result as text.
std::string callGlobal(lua_State* L, const char* name, std::initializer_list<std::string> texts, int number = 0)
{
    lua_getglobal(L, name);
    int n = 0;
    // A positive number goes first and the texts after it; 0 passes none, so callGlobal(L,
    // "nameOf", {}, 3) calls nameOf(3).
    if (number > 0) {
        lua_pushinteger(L, number);
        ++n;
    }
    for (const auto& t : texts) {
        lua_pushlstring(L, t.data(), t.size());
        ++n;
    }
    // One result is kept; an error carries the function's name before the Lua message.
    if (lua_pcall(L, n, 1, 0) != 0) {
        const std::string e = lua_tostring(L, -1);
        lua_pop(L, 1);
        throw std::runtime_error(std::string(name) + ": " + e);
    }
    // A result Lua cannot turn into text, such as nil, gives "".
    const char* r = lua_tostring(L, -1);
    const std::string result = r ? r : "";
    lua_pop(L, 1);
    return result;
}

struct Outcome {
    // "error: " and the message when the call raised, otherwise describe's text of its results.
    std::string result;  // what the call gave, or "error: " and its message
    // fired and firedInside are copied from the ArmedFinalizer after the call; the test reads
    // firedInside to tell whether the finalizer ran within it.
    bool fired = false;
    bool firedInside = false;
    // "ok" when a book made after the call still reads back what it wrote, else what it read.
    std::string serves;  // stillServes() after the call
};

// One format and the directory its files go to; each run uses a fresh Lua state.
class Case {
public:
    Case(std::string format, std::string dir) : format_(std::move(format)), dir_(std::move(dir)) {}

    // Runs call `call` on a fresh fixture: after action `action` has run
    // (k = 0), or with the action armed at the call's k-th collecting
    // allocation; -1 for no action.
    Outcome run(int call, int action, int k) const
    {
        // The state is closed on both paths, before the ArmedFinalizer made for it goes out of
        // scope with its block.
        lua_State* L = luaL_newstate();
        Outcome out;
        {
            ArmedFinalizer armed(L);
            try {
                out = runIn(L, armed, call, action, k);
            } catch (...) {
                lua_close(L);
                throw;
            }
            lua_close(L);
        }
        return out;
    }

    void prepare() const
    {
        // Saves SOURCE, which fixture names and the load rows and action read.
        lua_State* L = newState();
        callGlobal(L, "prepare", {format_, dir_});
        lua_close(L);
    }

    static int count(const char* table)
    {
        // A fresh state, so the count includes the rows the prelude's do block adds.
        lua_State* L = newState();
        lua_getglobal(L, table);
        const int n = static_cast<int>(lua_objlen(L, -1));
        lua_close(L);
        return n;
    }

    static std::string text(const char* function, int i)
    {
        lua_State* L = newState();
        // The row number goes in as the one number argument.
        const std::string r = callGlobal(L, function, {}, i);
        lua_close(L);
        return r;
    }

private:
    static lua_State* newState()
    {
        lua_State* L = luaL_newstate();
        // The library table that openLibrary pushes is popped; testlib's path is set before the
        // prelude, whose do block requires testlib.
        luaL_openlibs(L);
        lua::openLibrary(L);
        lua_pop(L, 1);
        doString(L, kFindTestlib);
        doString(L, kPrelude);
        return L;
    }

    Outcome runIn(lua_State* L, ArmedFinalizer& armed, int call, int action, int k) const
    {
        // The same setup as newState, on the state run made, with the ArmedFinalizer already
        // attached.
        luaL_openlibs(L);
        lua::openLibrary(L);
        lua_pop(L, 1);
        doString(L, kFindTestlib);
        doString(L, kPrelude);
        callGlobal(L, "fixture", {format_, dir_});
        // k 0 runs the action right before the call; a positive k hands it to setAction while its
        // function is on top of the stack; -1 runs no action.
        if (action > 0) {
            lua_getglobal(L, "actions");
            lua_rawgeti(L, -1, action);
            lua_rawgeti(L, -1, 2);
            if (k == 0) {
                if (lua_pcall(L, 0, 0, 0) != 0) throw std::runtime_error(lua_tostring(L, -1));
            } else {
                armed.setAction();
            }
            // Pops the row and the actions table; when k is 0, lua_pcall has already taken the
            // function.
            lua_pop(L, 2);
        }
        lua_getglobal(L, "calls");
        lua_rawgeti(L, -1, call);
        lua_getfield(L, -1, "failing");
        const bool failing = lua_toboolean(L, -1);
        // Pops the failing field, the row and the calls table.
        lua_pop(L, 3);

        const int base = lua_gettop(L);
        lua_getglobal(L, "callOf");
        lua_pushinteger(L, call);
        lua_call(L, 1, LUA_MULTRET);
        // callOf pushes the function and its arguments, so "ReadString(S, 0, 0)" gives nargs 3.
        const int nargs = lua_gettop(L) - base - 1;
        // The failing makers stand only for the call itself; the real makers are back for
        // describe, stillServes and the next run.
        if (failing) lua::setBookMakers({&failingMaker, &failingMaker});
        const int status = armed.pcall(nargs, k);
        lua::setBookMakers(lua::defaultBookMakers());

        Outcome out;
        out.fired = armed.fired;
        out.firedInside = armed.firedInside;
        // On error the message becomes the result and the stack goes back to base.
        if (status != 0) {
            const char* e = lua_tostring(L, -1);
            out.result = std::string("error: ") + (e ? e : "?");
            lua_settop(L, base);
        } else {
            // describe and the row number go in below the results, making describe(i, ...): with
            // one result the call has 2 arguments.
            lua_getglobal(L, "describe");
            lua_insert(L, base + 1);
            lua_pushinteger(L, call);
            lua_insert(L, base + 2);
            lua_call(L, lua_gettop(L) - base - 1, 1);
            out.result = lua_tostring(L, -1);
            lua_settop(L, base);
        }
        // Checked after every call, then cleanup releases the books the case made.
        out.serves = callGlobal(L, "stillServes", {});
        callGlobal(L, "cleanup", {});
        return out;
    }

    std::string format_, dir_;
};

// Compares the 7 characters of the prefix runIn puts on errors.
bool isError(const std::string& r) { return r.compare(0, 7, "error: ") == 0; }
// What a call gives when what it read went away meanwhile.
bool isNothing(const std::string& r) { return r == "nil" || r == "nil false"; }

// Keeps failure messages readable when texts such as LONG are in the results.
std::string shortened(const std::string& r) { return r.size() > 160 ? r.substr(0, 160) + "..." : r; }

// Runs once per book format, "xls" and "xlsx".
class LuaFinalizers : public ::testing::TestWithParam<const char*> {};

TEST_P(LuaFinalizers, RunInsideEveryFunctionWithoutHarm)
{
    const std::string format = GetParam();
    // create_directories returns false for a directory that already exists, so the assertion needs
    // a directory of its own for each format.
    const std::string dir = celvo::test::processTempDir() + format;
    ASSERT_TRUE(std::filesystem::create_directories(dir));
    const int calls = Case::count("calls");
    const int actions = Case::count("actions");
    // Element 0 is a placeholder, so names[i] matches row i in Lua.
    std::vector<std::string> names{""}, actionNames{""};  // from 1, as in Lua
    for (int i = 1; i <= calls; ++i) names.push_back(Case::text("nameOf", i));
    for (int a = 1; a <= actions; ++a) actionNames.push_back(Case::text("actionName", a));
    // Each call makes at most a few allocations; the first position at which
    // the finalizer no longer runs inside ends a case.
    constexpr int kLastPosition = 8;
    // Keyed by function name; each run with the finalizer inside the call adds one.
    std::map<std::string, int> inside;  // runs of a finalizer inside each function
    int armedRuns = 0, insideRuns = 0;
    const Case c(format, dir);
    // Made once for the whole test; the load actions read the file it saves.
    c.prepare();
    for (int i = 1; i <= calls; ++i) {
        const std::string what = format + ": " + names[i] + " (call " + std::to_string(i) + ")";
        // Action -1: the call with no finalizer, the result armed runs are held against.
        const Outcome before = c.run(i, -1, 0);
        ASSERT_EQ(before.serves, "ok") << what;
        for (int a = 1; a <= actions; ++a) {
            // What the call gives once the action has run, asked for when
            // the call gives another result than before.
            std::string after;
            // Positions go up until the first one at which the finalizer no longer runs inside the
            // call; there the result must equal before, since nothing acted on the call.
            for (int k = 1; k <= kLastPosition; ++k) {
                const Outcome armed = c.run(i, a, k);
                ++armedRuns;
                const std::string where = what + ", " + actionNames[a] + " at allocation " + std::to_string(k);
                EXPECT_EQ(armed.serves, "ok") << where;
                if (!armed.firedInside) {
                    EXPECT_EQ(armed.result, before.result) << where;
                    break;
                }
                ++insideRuns;
                ++inside[names[i]];
                if (armed.result == before.result) continue;
                // Fetched once per action, the first time a result differs, by running the action
                // just before the call.
                if (after.empty()) after = c.run(i, a, 0).result;
                // Sound is the result after the action, or nothing (nil, or nil and false) where
                // after the action the call raised: a finalizer that took away what the call reads
                // may leave it with nothing, where a call started afterwards raises.
                const bool sound = armed.result == after || (isError(after) && isNothing(armed.result));
                EXPECT_TRUE(sound) << where << "\n  got:    " << shortened(armed.result)
                                   << "\n  before: " << shortened(before.result) << "\n  after:  " << shortened(after);
            }
        }
    }
    // Every function of the table had a finalizer run inside it.
    lua_State* L = luaL_newstate();
    // The library table is the only value on the stack, so lua_next walks it at -2 with nil as the
    // first key.
    lua::openLibrary(L);
    int functions = 0;
    lua_pushnil(L);
    while (lua_next(L, -2) != 0) {
        ++functions;
        const std::string name = lua_tostring(L, -2);
        // operator[] adds a zero entry for a function no run reached, which also grows the map.
        EXPECT_GT(inside[name], 0) << name << ": no finalizer ran inside it";
        lua_pop(L, 1);
    }
    lua_close(L);
    // And the calls name the functions of the table, none other.
    EXPECT_EQ(inside.size(), static_cast<std::size_t>(functions));
    // An empty table would pass the two checks above.
    EXPECT_GT(functions, 0);
    // Totals for the run, printed so that a case with few finalizer runs inside a call shows.
    std::printf("%s: %d armed runs, %d with the finalizer inside the call, over %zu functions\n", format.c_str(),
                armedRuns, insideRuns, inside.size());
}

// Runs the whole test once for each book format.
INSTANTIATE_TEST_SUITE_P(Formats, LuaFinalizers, ::testing::Values("xls", "xlsx"));

}  // namespace
