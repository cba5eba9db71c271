-- The memory a book held goes back to the system when it is released,
-- whatever other books stay open. In a process of its own, a book of one
-- cell is made and the process's resident memory taken; then a book of a
-- million cells is written and saved, or loaded from a file and read, and
-- released; the resident memory must come back within 5 MB of what it was
-- (a long-lived host would otherwise stay at its peak). The one-cell book is
-- made before the large one, or halfway through writing it, so that their
-- memory is interleaved. The texts written are made before the first
-- measure, so that the figures are the module's and not the interpreter's.
--
-- Many distinct texts are a case of their own: a book of a million cells
-- whose half are distinct texts is loaded and read, and a book is given
-- 300,000 distinct texts, three times each in one process, the memory
-- measured after each release. Texts held in the host's heap would stay
-- there (its allocator keeps what it was given back, more of it round after
-- round), where texts held in the book's own memory go with it.
--
--   lua5.1 memory_given_back_test.lua              the test
--   lua5.1 memory_given_back_test.lua child <format> <path> <file>
--                                                  the measures of one case (used
--                                                  by the test)
package.path = (arg[0]:match("^(.*)/[^/]*$") or ".") .. "/?.lua;" .. package.path
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local ROWS, COLS, TEXTS = 50000, 20, 20000
-- The book given distinct texts: this many of them, in rows of COLS.
local DISTINCT = 300000
local LIMIT_KB = 5 * 1024
local CREATE = { xls = "CreateBook", xlsx = "CreateXMLBook" }

-- What each case does, and how many times in its process: "load distinct"
-- reads the file of "distinct", a million cells whose texts (every other
-- cell) are all different; "give distinct" writes DISTINCT distinct texts
-- and releases the book unsaved.
local CASES = {
  { path = "write", rounds = 1 },
  { path = "load", rounds = 1 },
  { path = "interleaved", rounds = 1 },
  { path = "load distinct", rounds = 3 },
  { path = "give distinct", rounds = 3 },
}

local texts = {}
for i = 0, TEXTS - 1 do texts[i] = "text " .. i end

-- The distinct texts of a case that has them (made before any measure).
local distinct = {}
local function makeDistinct(count)
  for i = 0, count - 1 do distinct[i] = "distinct text " .. i end
end

-- Writes the rows from `first` to `last` of the million cells (or of the
-- first rows of them).
local function writeRows(sheet, first, last)
  for r = first, last do
    for c = 0, COLS - 1 do
      if c % 2 == 0 then
        assert(m.WriteNumber(sheet, r, c, r * 1.5 + c))
      else
        assert(m.WriteString(sheet, r, c, texts[(r * 31 + c) % TEXTS]))
      end
    end
  end
end

-- The million cells of "load distinct": numbers in even columns, a text
-- of its own in each odd one.
local function writeDistinctRows(sheet)
  for r = 0, ROWS - 1 do
    for c = 0, COLS - 1 do
      if c % 2 == 0 then
        assert(m.WriteNumber(sheet, r, c, r * 1.5 + c))
      else
        assert(m.WriteString(sheet, r, c, distinct[(r * COLS + c - 1) / 2]))
      end
    end
  end
end

-- Reads the million cells of a loaded book; `text` gives the text a cell
-- must hold.
local function readRows(sheet, text)
  local sum = 0
  for r = 0, ROWS - 1 do
    for c = 0, COLS - 1 do
      if m.GetCellType(sheet, r, c) == 1 then
        sum = sum + m.ReadNumber(sheet, r, c)
      else
        local got = m.ReadString(sheet, r, c)
        if text and got ~= text(r, c) then error(("cell %d,%d holds %q"):format(r, c, tostring(got))) end
      end
    end
  end
  assert(sum > 0)
end

local function residentKb()
  local f = assert(io.open("/proc/self/statm"))
  local pages = tonumber(f:read("*l"):match("^%S+ (%S+)"))
  f:close()
  return pages * 4
end

-- The measures of one case: prints "VERDICT <growth in KiB>" after each
-- round.
local function child(format, path, file)
  if path == "load distinct" then makeDistinct(ROWS * COLS / 2)
  elseif path == "give distinct" then makeDistinct(DISTINCT) end
  -- The first use of the module maps its code and its libraries' and sets
  -- up what the process keeps whatever the book (the allocator's own room
  -- for each thread, say): a book a tenth as large is written, saved,
  -- loaded, read and released before the baseline, so that the figure is
  -- the memory of the large book alone.
  do
    local warm = m[CREATE[format]]()
    writeRows(m.AddSheet(warm, "Warm"), 0, ROWS / 10 - 1)
    assert(m.Save(warm, file .. ".warm"), m.GetErrorMessage(warm))
    assert(m.Load(warm, file .. ".warm"), m.GetErrorMessage(warm))
    local sheet = m.GetSheet(warm, 0)
    for r = 0, ROWS / 10 - 1 do
      for c = 0, COLS - 1 do
        if m.GetCellType(sheet, r, c) == 1 then m.ReadNumber(sheet, r, c) else m.ReadString(sheet, r, c) end
      end
    end
    m.BookRelease(warm)
    os.remove(file .. ".warm")
  end
  local small
  local function makeSmall()
    small = m[CREATE[format]]()
    m.WriteString(m.AddSheet(small, "Small"), 0, 0, "one")
  end
  -- The small book is made before the baseline, but for "interleaved",
  -- where it is made halfway through writing the large one (its own few
  -- kilobytes then count in the growth).
  if path ~= "interleaved" then makeSmall() end
  collectgarbage("collect")
  local baseline = residentKb()
  local rounds = 1
  for _, c in ipairs(CASES) do
    if c.path == path then rounds = c.rounds end
  end
  for _ = 1, rounds do
    local book = m[CREATE[format]]()
    if path == "load" then
      assert(m.Load(book, file), m.GetErrorMessage(book))
      readRows(m.GetSheet(book, 0))
    elseif path == "load distinct" then
      assert(m.Load(book, file), m.GetErrorMessage(book))
      readRows(m.GetSheet(book, 0), function(r, c) return distinct[(r * COLS + c - 1) / 2] end)
    elseif path == "give distinct" then
      local sheet = m.AddSheet(book, "Data")
      for i = 0, DISTINCT - 1 do
        assert(m.WriteString(sheet, math.floor(i / COLS), i % COLS, distinct[i]))
      end
      m.WriteString(m.GetSheet(small, 0), 1, 0, "two")
    else
      local sheet = m.AddSheet(book, "Data")
      writeRows(sheet, 0, ROWS / 2 - 1)
      if path == "interleaved" then makeSmall() end
      m.WriteString(m.GetSheet(small, 0), 1, 0, "two")
      writeRows(sheet, ROWS / 2, ROWS - 1)
      assert(m.Save(book, file), m.GetErrorMessage(book))
    end
    m.BookRelease(book)
    collectgarbage("collect")
    print(("VERDICT %d"):format(residentKb() - baseline))
    io.stdout:flush()
  end
  assert(m.ReadString(m.GetSheet(small, 0), 0, 0) == "one")
  m.BookRelease(small)
end

if arg[1] == "child" then
  child(arg[2], arg[3], arg[4])
  os.exit(0)
end

if os.getenv("CELVO_SANITIZED") then
  -- The sanitizers keep freed memory aside and map their own: the resident
  -- memory of the process says nothing of the module's there.
  t.skipNow("the resident memory is not the module's under the sanitizers")
end

local tmp = t.tempDir()
local lua = arg[-1] or "lua5.1"
for _, format in ipairs({ "xls", "xlsx" }) do
  local file = ("%s/million.%s"):format(tmp, format)
  -- The file of "load distinct", written here: a child's figures are of its
  -- own loads.
  local distinctFile = ("%s/distinct.%s"):format(tmp, format)
  do
    makeDistinct(ROWS * COLS / 2)
    local book = m[CREATE[format]]()
    writeDistinctRows(m.AddSheet(book, "Data"))
    assert(m.Save(book, distinctFile), m.GetErrorMessage(book))
    m.BookRelease(book)
    distinct = {}
    collectgarbage("collect")
  end
  for _, c in ipairs(CASES) do
    local path = c.path
    local target = path == "interleaved" and file .. ".again" or path == "load distinct" and distinctFile or file
    local out, status = t.run(("%s %s child %s %s %s"):format(t.quote(lua), t.quote(arg[0]), format,
      t.quote(path), t.quote(target)))
    local figures = {}
    for kb in out:gmatch("VERDICT (%-?%d+)") do figures[#figures + 1] = tonumber(kb) end
    local shown = {}
    for i, kb in ipairs(figures) do shown[i] = ("%.1f"):format(kb / 1024) end
    print(("%s, %s: %s"):format(format, path, #figures > 0 and table.concat(shown, ", ") .. " MB above the baseline"
      or ("no figure, exit status " .. status .. ": " .. out)))
    t.eq(status, 0, ("%s, %s: the child's exit status"):format(format, path))
    t.eq(#figures, c.rounds, ("%s, %s: the figures of the rounds"):format(format, path))
    for i = 1, c.rounds do
      local kb = figures[i]
      t.eq(kb ~= nil and kb < LIMIT_KB, true,
        ("%s, %s, round %d: the memory of the released book went back (within 5 MB of the baseline)"):format(
          format, path, i))
    end
  end
end
os.execute("rm -rf " .. t.quote(tmp))
t.finish("memory_given_back_test")
