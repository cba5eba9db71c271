-- A long formula written and read again and again takes no fresh pages from
-- the system at each call. Each write and each read builds lists as long as
-- the formula (the items of its text, its tokens, the pieces of the printed
-- text); were they larger than the size from which the C library gives
-- freed memory back to the system at once (128 KB), every call would ask
-- for that memory again and fault in its pages anew, which on a virtual
-- machine costs more than the work itself. In a process of its own for each
-- format, after a few rounds to warm up, a formula of 1,360 terms (about
-- the longest a .xls cell holds) is written and read 200 times, and the
-- minor page faults of the process over those rounds must stay under two a
-- round (the interpreter's own strings, collected now and then, take a few):
-- lists that cross the limit cost from six to twenty a round.
--
--   lua5.1 long_formula_pages_test.lua                 the test
--   lua5.1 long_formula_pages_test.lua child <format>  the faults of one format
package.path = (arg[0]:match("^(.*)/[^/]*$") or ".") .. "/?.lua;" .. package.path
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local TERMS, ROUNDS, WARM = 1360, 200, 20
local CREATE = { xls = "CreateBook", xlsx = "CreateXMLBook" }

-- The minor page faults of this process so far.
local function minorFaults()
  local f = assert(io.open("/proc/self/stat"))
  local stat = f:read("*l")
  f:close()
  -- The fields after the command's name in parentheses: state, parent,
  -- group, session, terminal, its group, flags, minor faults.
  local fields = {}
  for field in stat:match("%) (.*)$"):gmatch("%S+") do fields[#fields + 1] = field end
  return tonumber(fields[8])
end

local function child(format)
  local parts = {}
  for i = 1, TERMS do parts[i] = "A" .. i end
  local text = table.concat(parts, "+")
  local book = m[CREATE[format]]()
  local sheet = m.AddSheet(book, "Terms")
  local function round()
    assert(m.WriteFormula(sheet, 0, 1, text), m.GetErrorMessage(book))
    local read = m.ReadFormula(sheet, 0, 1)
    assert(read == text, "the formula reads back as written")
  end
  for _ = 1, WARM do round() end
  collectgarbage("collect")
  local before = minorFaults()
  for _ = 1, ROUNDS do round() end
  print(("VERDICT %d"):format(minorFaults() - before))
  m.BookRelease(book)
end

if arg[1] == "child" then
  child(arg[2])
  os.exit(0)
end

if os.getenv("CELVO_SANITIZED") then
  -- The sanitizers' allocator keeps freed memory aside and maps its own.
  t.skipNow("the pages of the process are not the C library's under the sanitizers")
end

local lua = arg[-1] or "lua5.1"
for _, format in ipairs({ "xls", "xlsx" }) do
  local out, status = t.run(("%s %s child %s"):format(t.quote(lua), t.quote(arg[0]), format))
  local faults = tonumber(out:match("VERDICT (%d+)"))
  print(("%s: %s minor faults in %d writes and reads of %d terms"):format(format, tostring(faults), ROUNDS, TERMS))
  t.eq(status, 0, format .. ": the child's exit status")
  t.eq(faults ~= nil and faults < 2 * ROUNDS, true,
    format .. ": a long formula written and read again takes no fresh pages at each call")
end
t.finish("long_formula_pages_test")
