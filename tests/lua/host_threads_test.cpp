// The module is a guest in its host's process: every call runs on the
// caller's thread and starts none. This program is such a host. It defines
// pthread_create itself, so that any thread start in the process (std::thread,
// std::async and the like all come here) is counted and refused, and drives
// the built module through a Lua state of its own: books of both formats of a
// million cells made, saved, loaded, read and saved again.

#include <lua.hpp>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <system_error>
#include <thread>

#include "test_support.h"

namespace {
std::atomic<int> threadStarts{0};
}  // namespace

extern "C" int pthread_create(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)
{
    ++threadStarts;
    return EAGAIN;
}

namespace {

class HostThreads : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The module of this build, unless the environment names another.
        const char* module = std::getenv("CELVO_MODULE_DIR");
        if (!module || !*module) module = CELVO_BUILT_MODULE_DIR;
        L = luaL_newstate();
        ASSERT_NE(L, nullptr);
        luaL_openlibs(L);
        lua_getglobal(L, "package");
        lua_pushstring(L, (std::string(module) + "/?.so").c_str());
        lua_setfield(L, -2, "cpath");
        lua_pop(L, 1);
        threadStarts = 0;
    }
    void TearDown() override
    {
        if (L) lua_close(L);
    }

    lua_State* L = nullptr;
};

// The hook sees a thread started the way the library would start one.
TEST_F(HostThreads, AThreadStartIsSeen)
{
    EXPECT_THROW(std::thread([] {}).join(), std::system_error);
    EXPECT_EQ(threadStarts, 1);
}

// Every function a script calls on a book of a million cells, in both
// formats: no thread is started.
TEST_F(HostThreads, NoCallStartsAThread)
{
    const std::string dir = celvo::test::processTempDir();
    const std::string chunk = R"lua(
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"
local dir = ...
for _, f in ipairs({ { "CreateBook", ".xls" }, { "CreateXMLBook", ".xlsx" } }) do
  local create, path = m[f[1]], dir .. "book" .. f[2]
  local book = create()
  local sheet = m.AddSheet(book, "Data")
  local format = m.BookAddFormat(book, 0)
  m.SetFormatNumFormat(format, m.BookAddCustomNumFormat(book, "0.000"))
  for r = 0, 49999 do
    for c = 0, 19 do
      if c % 2 == 0 then m.WriteNumber(sheet, r, c, r * 1.5 + c)
      else m.WriteString(sheet, r, c, "text " .. (r * 31 + c) % 20000) end
    end
  end
  m.SetCellFormat(sheet, 0, 0, format)
  m.WriteFormula(sheet, 50000, 0, "SUM(A1:A50000)")
  assert(m.Save(book, path), m.GetErrorMessage(book))
  m.BookRelease(book)
  book = create()
  assert(m.Load(book, path), m.GetErrorMessage(book))
  sheet = m.GetSheet(book, 0)
  local sum, length = 0, 0
  for r = 0, 49999 do
    for c = 0, 19 do
      if m.GetCellType(sheet, r, c) == 1 then sum = sum + m.ReadNumber(sheet, r, c)
      else length = length + #m.ReadString(sheet, r, c) end
    end
  end
  assert(sum == 18754125000, f[2] .. " sum " .. sum)
  assert(m.ReadFormula(sheet, 50000, 0) ~= nil)
  m.InsertSheet(book, 0, "First")
  assert(m.Save(book, path), m.GetErrorMessage(book))
  assert(m.Load(book, path), m.GetErrorMessage(book))
  m.BookRelease(book)
end
)lua";
    ASSERT_EQ(luaL_loadbuffer(L, chunk.data(), chunk.size(), "chunk"), 0) << lua_tostring(L, -1);
    lua_pushstring(L, dir.c_str());
    ASSERT_EQ(lua_pcall(L, 1, 0, 0), 0) << lua_tostring(L, -1);
    EXPECT_EQ(threadStarts, 0);
}

}  // namespace
