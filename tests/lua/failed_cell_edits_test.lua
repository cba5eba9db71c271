-- A cell edit that runs out of memory changes nothing. Run by
-- allocation_failures_host, whose allocator makes the n-th allocation of a
-- call fail (once, or that one and every one after it): each case makes a
-- book, saves it, and makes its call with every n in turn. A call that
-- fails must fail with "out of memory" and leave the book as it was: a Save
-- after it gives the bytes of the Save before it (the string tables, their
-- counts, the package's parts, content types and relationships included).
-- A call that succeeds must have done its whole work: a Save after it gives
-- the bytes of the same call made with nothing failing.
--
--   allocation_failures_host failed_cell_edits_test.lua
package.path = (arg[0]:match("^(.*)/[^/]*$") or ".") .. "/?.lua;" .. package.path
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

t.requireFailingAllocator("failed_cell_edits_test")

local OOM = "out of memory"
local CREATE = { xls = "CreateBook", xlsx = "CreateXMLBook" }
local tmp = t.tempDir()

-- The first exception a thread throws sets up memory of the C++ runtime
-- that it cannot do without: one is thrown before anything fails.
do
  local b = m.CreateBook()
  assert(not m.Load(b, tmp .. "/no such file.xls"))
  m.BookRelease(b)
end

-- ---- the books ---------------------------------------------------------

-- Texts (one of them twice), numbers, a text on a second sheet and a
-- formula.
local function textsBook(b)
  local s = m.AddSheet(b, "Data")
  assert(m.WriteString(s, 0, 0, "alone"))
  assert(m.WriteString(s, 0, 1, "twice"))
  assert(m.WriteString(s, 1, 1, "twice"))
  assert(m.WriteNumber(s, 1, 0, 2.5))
  assert(m.WriteFormula(s, 2, 0, "A2*2"))
  assert(m.WriteString(s, 3, 0, "last"))
  assert(m.WriteString(m.AddSheet(b, "Other"), 0, 0, "alone elsewhere"))
end

-- Numbers alone: a .xlsx book of them, saved and loaded, has no
-- shared-strings part.
local function numbersBook(b)
  local s = m.AddSheet(b, "Data")
  for r = 0, 3 do assert(m.WriteNumber(s, r, 0, r * 1.5)) end
end

-- The path of a saved book of each kind and format, made once.
local made = {}
local function fixture(format, fill)
  local key = format .. tostring(fill)
  if not made[key] then
    local path = ("%s/fixture%d.%s"):format(tmp, #made + 1, format)
    made[#made + 1] = path
    local b = m[CREATE[format]]()
    fill(b)
    assert(m.Save(b, path), m.GetErrorMessage(b))
    m.BookRelease(b)
    made[key] = path
  end
  return made[key]
end

-- A book made by `fill`, or a file of the corpus named by a string.
local function loadBook(format, fill)
  local b = m[CREATE[format]]()
  local path = type(fill) == "string" and t.corpus .. "/" .. fill or fixture(format, fill)
  assert(m.Load(b, path), m.GetErrorMessage(b))
  return b
end

-- The bytes of a Save of the book, or why it could not be saved.
local function savedBytes(b, format)
  local path = tmp .. "/saved." .. format
  if not m.Save(b, path) then return "can't be saved: " .. m.GetErrorMessage(b) end
  local bytes = t.readFile(path)
  os.remove(path)
  return bytes
end

-- ---- the calls ---------------------------------------------------------

-- Each case: the book (loaded from a file of `fill`, or a file of the
-- corpus), the call on its first sheet, and what it must read after a
-- success; a case of a file of the corpus is for its format only. A case
-- with `first` makes that edit, with nothing failing, before the call.
local cases = {
  { "a new text in a new cell", textsBook,
    function(s) return m.WriteString(s, 5, 5, "never seen") end,
    function(s) return m.ReadString(s, 5, 5) == "never seen" end },
  { "a new text over the only cell of a text", textsBook,
    function(s) return m.WriteString(s, 0, 0, "never seen") end,
    function(s) return m.ReadString(s, 0, 0) == "never seen" end },
  { "a new text over a text another cell holds", textsBook,
    function(s) return m.WriteString(s, 0, 1, "never seen") end,
    function(s) return m.ReadString(s, 0, 1) == "never seen" and m.ReadString(s, 1, 1) == "twice" end },
  { "a new text over a number", textsBook,
    function(s) return m.WriteString(s, 1, 0, "never seen") end,
    function(s) return m.ReadString(s, 1, 0) == "never seen" end },
  { "a text the book holds, in a new cell", textsBook,
    function(s) return m.WriteString(s, 6, 0, "twice") end,
    function(s) return m.ReadString(s, 6, 0) == "twice" end },
  { "a new text in a book without a string table", numbersBook,
    function(s) return m.WriteString(s, 0, 1, "never seen") end,
    function(s) return m.ReadString(s, 0, 1) == "never seen" end },
  { "a new text over a number of a book without a string table", numbersBook,
    function(s) return m.WriteString(s, 2, 0, "never seen") end,
    function(s) return m.ReadString(s, 2, 0) == "never seen" end },
  -- A text whose last cell was written over with a number leaves its
  -- entry to the next new text.
  { "a new text taking the entry of a text written over", textsBook,
    function(s) return m.WriteString(s, 5, 5, "never seen") end,
    function(s) return m.ReadString(s, 5, 5) == "never seen" and m.ReadNumber(s, 0, 0) == 7 end,
    first = function(s) assert(m.WriteNumber(s, 0, 0, 7)) end },
  { "a new text over a number, taking the entry the number wrote over", textsBook,
    function(s) return m.WriteString(s, 0, 0, "never seen") end,
    function(s) return m.ReadString(s, 0, 0) == "never seen" and m.ReadString(s, 0, 1) == "twice" end,
    first = function(s) assert(m.WriteNumber(s, 0, 0, 7)) end },
  { "a clear of one text cell", textsBook,
    function(s) return m.ClearCells(s, 0, 0, 0, 0) end,
    function(s) return m.GetCellType(s, 0, 0) == 0 and m.ReadString(s, 0, 1) == "twice" end },
  { "a clear of a block of texts, numbers and a formula", textsBook,
    function(s) return m.ClearCells(s, 0, 2, 0, 1) end,
    function(s) return m.GetCellType(s, 1, 1) == 0 and m.GetCellType(s, 2, 0) == 0 and m.GetLastRow(s) == 4 end },
  { "a clear of the last row", textsBook,
    function(s) return m.ClearCells(s, 3, 3, 0, 0) end,
    function(s) return m.GetCellType(s, 3, 0) == 0 and m.GetLastRow(s) == 3 end },
  { "a clear of the whole sheet", textsBook,
    function(s) return m.ClearCells(s, 0, 100, 0, 100) end,
    function(s) return m.GetLastRow(s) == 0 end },
  -- Cells with comments, and merged ranges, in files of other programs.
  { "a clear of cells with comments", "xls/poi__SimpleWithComments.xls",
    function(s) return m.ClearCells(s, 0, 100, 0, 50) end,
    function(s) return m.GetCellType(s, 0, 0) == 0 end, only = "xls" },
  { "a clear that meets merged ranges", "xls/exceldatareader__Test_git_issue_467_sst_empty_continue.xls",
    function(s) return m.ClearCells(s, 0, 10, 0, 10) end,
    function(s) return m.GetCellType(s, 0, 0) == 0 end, only = "xls" },
  { "a clear of cells with comments and merged ranges", "xlsx/excelize__Book1.xlsx",
    function(s) return m.ClearCells(s, 0, 100, 0, 50) end,
    function(s) return m.GetCellType(s, 0, 0) == 0 end, only = "xlsx" },
}

-- The text of a Lua error raised for running out of memory, without the
-- place of the call that Lua puts before it.
local function isOutOfMemory(err)
  return type(err) == "string" and (err == OOM or err:match("^[^\n]*:%d+: (.*)$") == OOM)
end

-- What is wrong after the call with the n-th allocation failing (nil when
-- nothing); `done` is the bytes of a Save after the call made with nothing
-- failing. Answers whether an allocation failed.
local function attempt(format, case, n, every, done)
  local b = loadBook(format, case[2])
  local s = m.GetSheet(b, 0)
  if case.first then case.first(s) end
  local before = savedBytes(b, format)
  failalloc.arm(n, every)
  local ok, err = pcall(case[3], s)
  local _, failed = failalloc.disarm()
  local message = m.GetErrorMessage(b)
  local fault
  if ok and message == "ok" then
    if not case[4](s) then fault = "succeeded without doing its work"
    elseif savedBytes(b, format) ~= done then fault = "succeeded, and a Save differs from one after a whole call" end
  elseif (ok and message == OOM) or (not ok and isOutOfMemory(err)) then
    if savedBytes(b, format) ~= before then fault = "failed, and a Save after it differs from one before it" end
  else
    fault = "failed with " .. tostring(ok and message or err)
  end
  m.BookRelease(b)
  t.eq(fault, nil, ("%s: %s, allocation %d failing%s"):format(format, case[1], n, every and " and every one after" or ""))
  return failed > 0
end

-- The case with nothing failing, then with each allocation failing in turn
-- (once, and from there on).
local function run(format, case)
  local b = loadBook(format, case[2])
  local s = m.GetSheet(b, 0)
  if case.first then case.first(s) end
  case[3](s)
  t.eq(m.GetErrorMessage(b) == "ok" and case[4](s), true, format .. ": " .. case[1] .. " with nothing failing")
  local done = savedBytes(b, format)
  m.BookRelease(b)
  for _, every in ipairs({ false, true }) do
    local n = 1
    while attempt(format, case, n, every, done) do n = n + 1 end
  end
end

for _, format in ipairs({ "xls", "xlsx" }) do
  for _, case in ipairs(cases) do
    if type(case[2]) == "string" and t.corpus == "" then
      t.skip("the corpus folder is not given (CELVO_CORPUS): " .. case[1])
    elseif not case.only or case.only == format then
      run(format, case)
    end
  end
end

os.execute("rm -rf " .. t.quote(tmp))
t.finish("failed_cell_edits_test")
