-- The first .xlsx Load of a process, with one of its allocations failing.
-- What the module or its libraries make once, on the first need, is made
-- during that Load: a failure there must neither crash the process nor leave
-- anything half made that breaks the loads after it. Run by
-- allocation_failures_host, this script makes a small book in a child
-- process and then, for each failure point n, loads it in a fresh child (a
-- copy of a process that has made no .xlsx call yet) with the n-th
-- allocation of the Load failing: the Load succeeds or fails with "out of
-- memory" and leaves the book empty, and once the allocator is disarmed a
-- Load of the same file into that book and into a new one succeeds and
-- reads the cells. A child that crashes, aborts or fails a check fails the
-- test.
--
--   allocation_failures_host first_load_failures_test.lua [last point]
package.path = (arg[0]:match("^(.*)/[^/]*$") or ".") .. "/?.lua;" .. package.path
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

if not (failalloc and failalloc.forked) then
  t.eq(false, true, "the script runs in allocation_failures_host, whose allocator fails on demand")
  t.finish("first_load_failures_test")
end

local OOM = "out of memory"
local LAST = tonumber(arg[1])
local tmp = t.tempDir()
local path = tmp .. "/book.xlsx"

-- Made in a child, so that this process stays one that has made no .xlsx
-- call: a text, a number, a formula, a date in a custom format, two sheets.
local how, text = failalloc.forked(function()
  local b = m.CreateXMLBook()
  local s = m.AddSheet(b, "Data")
  assert(m.WriteString(s, 0, 0, "first"))
  assert(m.WriteNumber(s, 0, 1, 1.5))
  assert(m.WriteFormula(s, 1, 0, "SUM(B1:B2)"))
  local f = m.BookAddFormat(b, 0)
  m.SetFormatNumFormat(f, m.BookAddCustomNumFormat(b, "yyyy-mm-dd"))
  assert(m.WriteNumber(s, 2, 0, 45000, f))
  assert(m.WriteString(m.AddSheet(b, "More"), 3, 3, "more"))
  assert(m.Save(b, path), m.GetErrorMessage(b))
  return "made"
end)
t.eq(how .. " " .. text, "exit 0 made", "the book is made")

-- What is wrong with a book loaded from the file, or nil.
local function wrongIn(b)
  if m.GetSheetCount(b) ~= 2 then return "sheets: " .. tostring(m.GetSheetCount(b)) end
  local s = m.GetSheet(b, 0)
  if m.ReadString(s, 0, 0) ~= "first" then return "A1: " .. tostring(m.ReadString(s, 0, 0)) end
  if m.ReadNumber(s, 0, 1) ~= 1.5 then return "B1: " .. tostring(m.ReadNumber(s, 0, 1)) end
  if m.ReadString(m.GetSheet(b, 1), 3, 3) ~= "more" then return "More!D4" end
  return nil
end

-- The first Load of a child with the n-th allocation failing (none for 0):
-- "counted <allocations>" or "ok", or what went wrong.
local function firstLoad(n)
  local b = m.CreateXMLBook()
  failalloc.arm(n)
  -- (Running out of memory may also be raised as the Lua error.)
  local called, ok = pcall(m.Load, b, path)
  local counted = failalloc.disarm()
  local message = called and m.GetErrorMessage(b) or tostring(ok)
  if not called or not ok then
    if n == 0 then return "the Load without failure failed: " .. message end
    if message ~= OOM then return "the failed Load says " .. message end
    if m.GetSheetCount(b) ~= 0 then return "the failed Load left sheets" end
    if not m.Load(b, path) then return "the Load after it failed: " .. m.GetErrorMessage(b) end
  end
  local wrong = wrongIn(b)
  if wrong then return "the book loaded: " .. wrong end
  local again = m.CreateXMLBook()
  if not m.Load(again, path) then return "a Load into a new book failed: " .. m.GetErrorMessage(again) end
  wrong = wrongIn(again)
  if wrong then return "the book loaded again: " .. wrong end
  return n == 0 and ("counted " .. counted) or "ok"
end

how, text = failalloc.forked(function() return firstLoad(0) end)
local total = tonumber(text:match("^counted (%d+)$"))
t.eq(how == "exit 0" and total ~= nil, true, "the first Load without failure: " .. how .. " " .. text)
total = total or 0
local last = math.min(LAST or total, total)
for n = 1, last do
  how, text = failalloc.forked(function() return firstLoad(n) end)
  t.eq(how .. " " .. text, "exit 0 ok", ("the first Load with allocation %d of %d failing"):format(n, total))
end
print(("the first Load makes %d allocations; points 1 to %d failed in turn"):format(total, last))
os.execute("rm -rf " .. t.quote(tmp))
t.finish("first_load_failures_test")
