-- Every allocation may fail. Run by allocation_failures_host, whose
-- allocator makes the n-th allocation of a call fail (once, or that one and
-- every one after it), this script sweeps n over the calls a script makes on
-- books of both formats: create a book, load one, save it, add a sheet, add
-- a format, write a cell and release the book. For each n the call must
-- either succeed or fail with "out of memory" and nothing else (its failure
-- value with that message from GetErrorMessage, or that Lua error), and
-- leave the book as it was (a failed load, a save, a write, a sheet or a
-- format added) and usable: it is read, written, saved, loaded again and
-- released once the allocator is disarmed. A failed save leaves the previous
-- file and nothing beside it. A crash, a double free (which the sanitizers
-- report), another message or a changed book fails the test.
--
-- Each call is first made with nothing failing, to count its allocations;
-- n then takes every value from 1 to FIRST and a sample of the rest up to
-- the last. The counts of the sweep are printed at the end.
--
--   allocation_failures_host allocation_failures_test.lua [first] [samples]
package.path = (arg[0]:match("^(.*)/[^/]*$") or ".") .. "/?.lua;" .. package.path
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

if not failalloc then
  t.eq(failalloc ~= nil, true, "the script runs in allocation_failures_host, whose allocator fails on demand")
  t.finish("allocation_failures_test")
end

local OOM = "out of memory"
local FIRST = tonumber(arg[1]) or 300
local SAMPLES = tonumber(arg[2]) or 40
-- Only the calls whose "<format>: <call> of <book>" holds this text (all
-- when none is given), to look into one.
local ONLY = arg[3]
local CREATE = { xls = "CreateBook", xlsx = "CreateXMLBook" }

local tmp = t.tempDir()

-- ---- the books ---------------------------------------------------------

-- What a fixture holds, checked after every load of it.
local DATA = {
  { 0, 0, "text", "first" }, { 0, 1, "number", 1.5 }, { 1, 0, "text", "second text" },
  { 1, 1, "number", -2 }, { 2, 0, "text", "é ünïcödé ✓" }, { 2, 2, "formula", "SUM(B1:B2)" },
  { 3, 0, "bool", 1 }, { 4, 3, "text", "first" },
}

-- A small book of each format: two sheets of texts, numbers, a formula, a
-- boolean, a date in a custom format.
local function makeFixture(format, path)
  local b = m[CREATE[format]]()
  local s = m.AddSheet(b, "Data")
  for _, d in ipairs(DATA) do
    local r, c, kind, v = d[1], d[2], d[3], d[4]
    if kind == "text" then assert(m.WriteString(s, r, c, v))
    elseif kind == "number" then assert(m.WriteNumber(s, r, c, v))
    elseif kind == "formula" then assert(m.WriteFormula(s, r, c, v))
    elseif kind == "bool" then assert(m.WriteBool(s, r, c, v)) end
  end
  local f = m.BookAddFormat(b, 0)
  m.SetFormatNumFormat(f, m.BookAddCustomNumFormat(b, "yyyy-mm-dd hh:mm"))
  assert(m.WriteNumber(s, 5, 0, m.GetPackedDate(b, 2024, 2, 29, 12, 30, 0, 0), f))
  local more = m.AddSheet(b, "More")
  for r = 0, 19 do assert(m.WriteString(more, r, 0, "row " .. r)) end
  assert(m.Save(b, path), m.GetErrorMessage(b))
  m.BookRelease(b)
end

-- A book that a load must leave as it was.
local function makeBefore(format)
  local b = m[CREATE[format]]()
  assert(m.WriteString(m.AddSheet(b, "Before"), 0, 0, "kept"))
  return b
end

local function isBefore(b)
  return m.GetSheetCount(b) == 1 and m.GetSheetName(m.GetSheet(b, 0)) == "Before" and
    m.ReadString(m.GetSheet(b, 0), 0, 0) == "kept"
end

-- What is wrong with a book loaded from a fixture (nil when nothing).
local function fixtureFault(b)
  local count = m.GetSheetCount(b)
  if count ~= 2 then return "has " .. tostring(count) .. " sheets" end
  local s = m.GetSheet(b, 0)
  if m.GetSheetName(s) ~= "Data" then return "names its first sheet " .. tostring(m.GetSheetName(s)) end
  for _, d in ipairs(DATA) do
    local r, c, kind, v = d[1], d[2], d[3], d[4]
    local got
    if kind == "text" then got = m.ReadString(s, r, c)
    elseif kind == "number" then got = m.ReadNumber(s, r, c)
    elseif kind == "formula" then got = m.ReadFormula(s, r, c)
    elseif kind == "bool" then got = m.ReadBool(s, r, c) end
    if got ~= v then return ("reads %s at %d,%d, not %s"):format(tostring(got), r, c, tostring(v)) end
  end
  if m.ReadString(m.GetSheet(b, 1), 19, 0) ~= "row 19" then return "lost its second sheet's cells" end
  return nil
end

-- What a book holds, in short: its sheets' names and the values of the
-- first rows and columns of each.
local function snapshot(b)
  local out = { tostring(m.GetSheetCount(b)) }
  for i = 0, m.GetSheetCount(b) - 1 do
    local sheet = m.GetSheet(b, i)
    if sheet and sheet ~= 0 then
      out[#out + 1] = m.GetSheetName(sheet)
      for r = m.GetFirstRow(sheet), math.min(m.GetLastRow(sheet), m.GetFirstRow(sheet) + 40) - 1 do
        for c = m.GetFirstColumn(sheet), math.min(m.GetLastColumn(sheet), m.GetFirstColumn(sheet) + 20) - 1 do
          local kind = m.GetCellType(sheet, r, c)
          local value = kind == 1 and m.ReadNumber(sheet, r, c) or kind == 2 and m.ReadString(sheet, r, c) or ""
          out[#out + 1] = ("%d,%d:%s:%s"):format(r, c, tostring(kind), tostring(value))
        end
      end
    end
  end
  return table.concat(out, "\n")
end

local function load(format, path)
  local b = m[CREATE[format]]()
  assert(m.Load(b, path), m.GetErrorMessage(b))
  return b
end

-- The names in a folder other than the ones given.
local function othersIn(folder, known)
  local out = t.run("ls -A " .. t.quote(folder))
  local others = {}
  for name in out:gmatch("[^\n]+") do
    if not known[name] then others[#others + 1] = name end
  end
  return others
end

-- What is wrong with a book after a call, once nothing fails any more (nil
-- when it can be read, written, saved, loaded again and released).
local function unusable(format, b, dir)
  if m.GetSheetCount(b) == 0 and not m.AddSheet(b, "Sheet1") then return "can't take a sheet: " .. m.GetErrorMessage(b) end
  local count = m.GetSheetCount(b)
  local s = m.GetSheet(b, count - 1)
  if not m.WriteString(s, 30, 0, "after") then return "can't be written: " .. m.GetErrorMessage(b) end
  if m.ReadString(s, 30, 0) ~= "after" then return "doesn't read what was written" end
  local path = dir .. "/usable." .. format
  if not m.Save(b, path) then return "can't be saved: " .. m.GetErrorMessage(b) end
  local again = m[CREATE[format]]()
  local ok = m.Load(again, path)
  local fault = not ok and ("its file can't be loaded: " .. m.GetErrorMessage(again)) or
    m.GetSheetCount(again) ~= count and "its file has another number of sheets" or
    m.ReadString(m.GetSheet(again, count - 1), 30, 0) ~= "after" and "its file lost a cell" or nil
  m.BookRelease(again)
  os.remove(path)
  return fault
end

-- ---- the calls ---------------------------------------------------------

-- Each call: `setup(format, dir, fixture)` makes what it needs (with
-- nothing failing) and `run(state)` is the call made while allocations
-- fail, which answers the call's first result. `succeeded(state, value)`
-- tells a success from the failure value; `done(state, value)` what is
-- wrong after a success and `unchanged(state)` what is wrong after a
-- failure (returned or raised), nil when nothing; `book(state)` is the book
-- to check and release afterwards (nil when none is left).
local calls = {}

local function handleMade(_, value) return value ~= nil and value ~= 0 end
local function returnedTrue(_, value) return value == true end

calls[#calls + 1] = {
  name = "create",
  setup = function(format) return { format = format } end,
  run = function(s)
    s.book = m[CREATE[s.format]]()
    return s.book
  end,
  succeeded = handleMade,
  done = function(s) return m.GetSheetCount(s.book) ~= 0 and "made a book with sheets" or nil end,
  -- A book that could not be made is the handle 0, with no book to hold
  -- a message.
  unchanged = function() return nil end,
  book = function(s) return s.book ~= 0 and s.book or nil end,
}

calls[#calls + 1] = {
  name = "load",
  setup = function(format, dir, fixture) return { format = format, book = makeBefore(format), fixture = fixture } end,
  run = function(s) return m.Load(s.book, s.fixture.path) end,
  succeeded = returnedTrue,
  done = function(s) return s.fixture.fault(s.book) end,
  real = true,
  unchanged = function(s) return not isBefore(s.book) and "changed the book" or nil end,
  book = function(s) return s.book end,
}

-- The names beside a target other than its own, which go.
local function leftBeside(s)
  local others = othersIn(s.dir, { ["target." .. s.format] = true })
  for _, name in ipairs(others) do os.remove(s.dir .. "/" .. name) end
  return others[1] and ("left " .. others[1] .. " beside the target") or nil
end

calls[#calls + 1] = {
  name = "save",
  setup = function(format, dir, fixture)
    local target = dir .. "/target." .. format
    t.writeFile(target, "previous")
    return { format = format, book = load(format, fixture.path), target = target, dir = dir, fixture = fixture }
  end,
  run = function(s) return m.Save(s.book, s.target) end,
  succeeded = returnedTrue,
  done = function(s)
    local again = m[CREATE[s.format]]()
    local fault = not m.Load(again, s.target) and "saved a file that can't be loaded: " .. m.GetErrorMessage(again) or
      s.fixture.fault(again)
    m.BookRelease(again)
    return fault or leftBeside(s) or s.fixture.fault(s.book)
  end,
  unchanged = function(s)
    return (t.readFile(s.target) ~= "previous" and "changed the previous file") or leftBeside(s) or
      s.fixture.fault(s.book)
  end,
  real = true,
  book = function(s) return s.book end,
}

calls[#calls + 1] = {
  name = "add a sheet",
  setup = function(format, dir, fixture) return { book = load(format, fixture.path), fixture = fixture } end,
  run = function(s) return m.AddSheet(s.book, "New") end,
  succeeded = handleMade,
  done = function(s, sheet)
    return (m.GetSheetCount(s.book) ~= s.fixture.sheets + 1 or m.GetSheetName(sheet) ~= "New") and
      "added no sheet named New" or nil
  end,
  unchanged = function(s)
    return m.GetSheetCount(s.book) ~= s.fixture.sheets and "changed the sheet count" or s.fixture.fault(s.book)
  end,
  real = true,
  book = function(s) return s.book end,
}

calls[#calls + 1] = {
  name = "add a format",
  setup = function(format, dir, fixture)
    local b = load(format, fixture.path)
    return { book = b, init = m.GetCellFormat(m.GetSheet(b, 0), 5, 0) }
  end,
  run = function(s) return m.BookAddFormat(s.book, s.init) end,
  succeeded = handleMade,
  done = function(s, format)
    return m.GetFormatNumFormat(format) ~= m.GetFormatNumFormat(s.init) and "added a format unlike its model" or nil
  end,
  unchanged = function(s) return fixtureFault(s.book) end,
  book = function(s) return s.book end,
}

-- A cell written over a loaded book's: a new text, a number, a formula.
-- A text longer than the module widens in its own buffer takes memory in
-- the module itself, before the engine sees it.
local writes = {
  { "write a text", m.WriteString, "a text never seen", m.ReadString },
  { "write a long text", m.WriteString, string.rep("a long text ", 30) .. "\208\182", m.ReadString },
  { "write a number", m.WriteNumber, 12345.25, m.ReadNumber },
  { "write a formula", m.WriteFormula, "B1*2+LEN(A1)", m.ReadFormula },
}
for _, w in ipairs(writes) do
  calls[#calls + 1] = {
    name = w[1],
    setup = function(format, dir, fixture)
      local b = load(format, fixture.path)
      return { book = b, sheet = m.GetSheet(b, 0) }
    end,
    run = function(s) return w[2](s.sheet, 1, 0, w[3]) end,
    succeeded = returnedTrue,
    done = function(s) return w[4](s.sheet, 1, 0) ~= w[3] and "doesn't read what it wrote" or nil end,
    unchanged = function(s)
      return m.ReadString(s.sheet, 1, 0) ~= "second text" and "changed the cell it failed to write" or fixtureFault(s.book)
    end,
    book = function(s) return s.book end,
  }
end

-- The calls that answer nothing tell their failure by the book's message.
local function messageOk(s) return m.GetErrorMessage(s.book) == "ok" end
local function loaded(format, dir, fixture)
  local b = load(format, fixture.path)
  return { book = b, sheet = m.GetSheet(b, 0) }
end
local function theBook(s) return s.book end

calls[#calls + 1] = {
  name = "insert a sheet",
  setup = loaded,
  run = function(s) return m.InsertSheet(s.book, 0, "First") end,
  answersNothing = true,
  succeeded = messageOk,
  done = function(s)
    return (m.GetSheetCount(s.book) ~= 3 or m.GetSheetName(m.GetSheet(s.book, 0)) ~= "First") and
      "inserted no sheet named First" or nil
  end,
  unchanged = function(s) return fixtureFault(s.book) end,
  book = theBook,
}

calls[#calls + 1] = {
  name = "delete a sheet",
  setup = loaded,
  run = function(s) return m.DeleteSheet(s.book, 0) end,
  succeeded = function(_, value) return value == 1 end,
  done = function(s)
    return (m.GetSheetCount(s.book) ~= 1 or m.ReadString(m.GetSheet(s.book, 0), 19, 0) ~= "row 19") and
      "didn't leave the second sheet alone" or nil
  end,
  unchanged = function(s) return fixtureFault(s.book) end,
  book = theBook,
}

calls[#calls + 1] = {
  name = "clear cells",
  setup = loaded,
  run = function(s) return m.ClearCells(s.sheet, 0, 2, 0, 2) end,
  answersNothing = true,
  succeeded = messageOk,
  done = function(s)
    return (m.ReadString(s.sheet, 0, 0) ~= nil or m.ReadString(s.sheet, 4, 3) ~= "first") and
      "didn't clear the cells, and only them" or nil
  end,
  unchanged = function(s) return fixtureFault(s.book) end,
  book = theBook,
}

calls[#calls + 1] = {
  name = "format a cell",
  setup = function(format, dir, fixture)
    local s = loaded(format, dir, fixture)
    s.format = m.GetCellFormat(s.sheet, 5, 0)
    s.before = m.GetFormatNumFormat(m.GetCellFormat(s.sheet, 0, 0))
    return s
  end,
  run = function(s) return m.SetCellFormat(s.sheet, 0, 0, s.format) end,
  answersNothing = true,
  succeeded = messageOk,
  done = function(s)
    return m.GetFormatNumFormat(m.GetCellFormat(s.sheet, 0, 0)) ~= m.GetFormatNumFormat(s.format) and
      "didn't give the cell the format" or nil
  end,
  unchanged = function(s)
    return m.GetFormatNumFormat(m.GetCellFormat(s.sheet, 0, 0)) ~= s.before and "changed the cell's format" or
      fixtureFault(s.book)
  end,
  book = theBook,
}

calls[#calls + 1] = {
  name = "add a number format",
  setup = loaded,
  run = function(s) return m.BookAddCustomNumFormat(s.book, '0.000 "kg"') end,
  succeeded = function(_, value) return value ~= nil and value > 0 end,
  done = function(s, id) return m.BookGetCustomNumFormat(s.book, id) ~= '0.000 "kg"' and "lost its text" or nil end,
  unchanged = function(s) return fixtureFault(s.book) end,
  book = theBook,
}

calls[#calls + 1] = {
  name = "release",
  setup = function(format, dir, fixture) return { book = load(format, fixture.path) } end,
  run = function(s) return m.BookRelease(s.book) end,
  succeeded = function() return true end,
  done = function(s)
    local raised = t.errorOf(m.GetSheetCount, s.book)
    return not (raised and raised:find("invalid handle", 1, true)) and "left its handle valid" or nil
  end,
  unchanged = function() return "a release failed" end,
  book = function() return nil end,
  real = true,
}

-- ---- the sweep ---------------------------------------------------------

-- The values of n: every one up to FIRST, then SAMPLES spread over the rest
-- and the last.
local function points(total)
  local list = {}
  for n = 1, math.min(total, FIRST) do list[#list + 1] = n end
  if total > FIRST then
    for i = 1, SAMPLES do
      local n = FIRST + math.floor((total - FIRST) * i / SAMPLES)
      if n > list[#list] then list[#list + 1] = n end
    end
  end
  return list
end

local counts = { calls = 0, runs = 0, failed = 0, succeeded = 0, returned = 0, raised = 0 }

-- The folder of the files a call writes.
local dir = tmp .. "/run"
os.execute("mkdir -p " .. t.quote(dir))

-- The text of a Lua error raised for running out of memory, without the
-- place of the call that Lua puts before it.
local function isOutOfMemory(err)
  return type(err) == "string" and (err == OOM or err:match("^[^\n]*:%d+: (.*)$") == OOM)
end

-- One call made while the n-th allocation fails (n = 0: none); answers
-- the allocations counted.
local function attempt(call, format, fixture, n, every, what)
  local state = call.setup(format, dir, fixture)
  failalloc.arm(n, every)
  local ok, value = pcall(call.run, state)
  local counted, failed = failalloc.disarm()
  local outcome
  local judged, fault = pcall(function()
    if ok and call.succeeded(state, value) then
      outcome = "succeeded"
      return call.done(state, value)
    elseif ok then
      outcome = "returned"
      local b = call.book(state)
      local message = b and m.GetErrorMessage(b)
      return (value == nil and not call.answersNothing and "returned nothing") or
        (b and message ~= OOM and "failed with \"" .. tostring(message) .. "\"") or call.unchanged(state)
    end
    outcome = "raised"
    if isOutOfMemory(value) then return call.unchanged(state) end
    return "raised " .. tostring(value)
  end)
  if not judged then fault = "could not be judged: " .. tostring(fault) end
  local b = call.book(state)
  if b and not fault then
    local usable, why = pcall(unusable, format, b, dir)
    if usable then fault = why else fault = "could not be checked: " .. tostring(why) end
  end
  if b then m.BookRelease(b) end
  os.remove(dir .. "/target." .. format)
  if n > 0 then
    counts.runs = counts.runs + 1
    counts.failed = counts.failed + failed
    counts[outcome] = counts[outcome] + 1
    t.eq(fault, nil, what)
  else
    t.eq(fault, nil, what .. " with nothing failing")
  end
  return counted
end

-- The first exception a thread throws sets up memory of the C++ runtime
-- that it cannot do without: one is thrown before anything fails.
do
  local b = m.CreateBook()
  assert(not m.Load(b, tmp .. "/no such file.xls"))
  m.BookRelease(b)
end

-- The books the calls work on: one made here, which every call takes, and
-- a real one of each format (pictures, comments, a chart, a table), which
-- the calls that read and write whole books take.
local REAL = { xls = "xls/poi__SimpleWithImages.xls", xlsx = "xlsx/excelize__Book1.xlsx" }
local corpus = t.requireCorpus()

for _, format in ipairs({ "xls", "xlsx" }) do
  local made = ("%s/fixture.%s"):format(tmp, format)
  makeFixture(format, made)
  local real = corpus .. "/" .. REAL[format]
  local realBook = load(format, real)
  local realSnapshot, realSheets = snapshot(realBook), m.GetSheetCount(realBook)
  m.BookRelease(realBook)
  local fixtures = {
    { name = "a book made here", path = made, sheets = 2, fault = fixtureFault },
    { name = REAL[format], path = real, sheets = realSheets, realOnly = true,
      fault = function(b) return snapshot(b) ~= realSnapshot and "doesn't hold what the file holds" or nil end },
  }
  for _, fixture in ipairs(fixtures) do
    for _, call in ipairs(calls) do
      local what = ("%s: %s of %s"):format(format, call.name, fixture.name)
      if (call.real or not fixture.realOnly) and (not ONLY or what:find(ONLY, 1, true)) then
        -- Twice with nothing failing: the first may set up what stays (a
        -- converter, the handle registry's room), the second counts.
        attempt(call, format, fixture, 0, false, what)
        local total = attempt(call, format, fixture, 0, false, what)
        counts.calls = counts.calls + 1
        local before = t.failed
        for _, n in ipairs(points(total)) do
          for _, every in ipairs({ false, true }) do
            attempt(call, format, fixture, n, every, ("%s, allocation %d of %d failing%s"):format(what, n, total,
              every and " and every one after" or ""))
          end
        end
        print(("%s makes %d allocations%s"):format(what, total, t.failed > before and " (FAILED)" or ""))
      end
    end
  end
end

print(("%d calls, %d runs with failing allocations, %d allocations failed; %d runs returned the failure with \"out of memory\", %d raised it, %d succeeded all the same")
  :format(counts.calls, counts.runs, counts.failed, counts.returned, counts.raised, counts.succeeded))
os.execute("rm -rf " .. t.quote(tmp))
t.finish("allocation_failures_test")
