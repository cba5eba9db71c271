-- A .xlsx call that runs out of memory leaves the book exactly as it was: a
-- Save after it gives the bytes that a Save of the untouched book gives. Run
-- by allocation_failures_host, whose allocator makes the n-th allocation of
-- a call fail, this script makes each allocation of each call of the table
-- fail in turn, on a fresh load of its book, until the call runs through
-- with nothing failing. A call that fails must say "out of memory" (as its
-- message or as the Lua error); one that succeeds all the same must give
-- what it gives without the failure. The book saved after a failed Save is
-- read by openpyxl.
--
--   allocation_failures_host failed_edits_test.lua
package.path = (arg[0]:match("^(.*)/[^/]*$") or ".") .. "/?.lua;" .. package.path
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

t.requireFailingAllocator("failed_edits_test")

local OOM = "out of memory"
local tmp = t.tempDir()
local check = t.python .. " " .. t.quote(t.here() .. "/calc_chain_check.py")

-- Three sheets, the first one active: the others have no view of their own
-- (as the module saves them), so that making another one active makes its
-- view. A formula names the second sheet.
local plain = tmp .. "/plain.xlsx"
do
  local b = m.CreateXMLBook()
  for i = 1, 3 do assert(m.WriteString(m.AddSheet(b, "S" .. i), 0, 0, "text " .. i)) end
  assert(m.WriteFormula(m.GetSheet(b, 0), 1, 0, "S2!A1"))
  assert(m.Save(b, plain), m.GetErrorMessage(b))
  m.BookRelease(b)
end
-- The same with a calculation chain, as the applications write one.
local chained = tmp .. "/chained.xlsx"
if not t.checker(check .. " make " .. t.quote(plain) .. " " .. t.quote(chained), "the book with a chain is made") then
  t.finish("failed_edits_test")
end

local function loaded(path)
  local b = m.CreateXMLBook()
  assert(m.Load(b, path), m.GetErrorMessage(b))
  return b
end

-- The bytes that a Save of the book gives.
local function savedBytes(b, path)
  assert(m.Save(b, path), m.GetErrorMessage(b))
  return t.readFile(path)
end

-- Cases: what, the book, the call.
local cases = {
  { "SetActiveSheetNumber of a sheet without a view", plain, function(b) return m.SetActiveSheetNumber(b, 2) end },
  { "Save of a book with a calculation chain", chained, function(b) return m.Save(b, tmp .. "/target.xlsx") end },
}

for _, c in ipairs(cases) do
  local what, file, call = c[1], c[2], c[3]
  local b = loaded(file)
  local before = savedBytes(b, tmp .. "/before.xlsx")
  m.BookRelease(b)
  b = loaded(file)
  call(b)
  t.eq(m.GetErrorMessage(b), "ok", what .. " without failure")
  local after = savedBytes(b, tmp .. "/after.xlsx")
  m.BookRelease(b)
  local n, wrong, lookedAt = 1, 0, false
  while true do
    local book = loaded(file)
    failalloc.arm(n)
    local called, result = pcall(call, book)
    local _, failed = failalloc.disarm()
    -- (The Lua error names where it was raised.)
    local message = called and m.GetErrorMessage(book) or tostring(result):gsub("^[^\n]-:%d+: ", "")
    local saved = tmp .. "/next.xlsx"
    if failed == 0 then
      t.eq(message, "ok", what .. ": the call with nothing failing")
      m.BookRelease(book)
      break
    end
    local bytes = savedBytes(book, saved)
    if message == "ok" then
      if bytes ~= after then wrong = wrong + 1; print(("%s: allocation %d failed, the call succeeded, and the book differs from the book after the call"):format(what, n)) end
    else
      t.eq(message, OOM, ("%s, allocation %d failing: the message"):format(what, n))
      if bytes ~= before then
        wrong = wrong + 1
        print(("%s, allocation %d failing: the book is not as it was"):format(what, n))
      elseif not lookedAt then
        lookedAt = true
        -- What the next Save wrote, as openpyxl reads it.
        local facts = t.checker(check .. " look " .. t.quote(saved), what .. ": the book saved after the failure")
        if facts then
          t.eq(facts:match("chain [^\n]*"), "chain part=0 type=0 relationship=0", what .. ": no chain is saved")
          t.eq(facts:match("sheets [^\n]*"), "sheets S1,S2,S3", what .. ": the sheets openpyxl reads")
          t.eq(facts:match("active [^\n]*"), "active S1", what .. ": the active sheet openpyxl reads")
        end
      end
    end
    m.BookRelease(book)
    n = n + 1
  end
  t.eq(wrong, 0, what .. ": failure points after which the book changed")
  print(("%s: %d failure points"):format(what, n - 1))
end
os.execute("rm -rf " .. t.quote(tmp))
t.finish("failed_edits_test")
