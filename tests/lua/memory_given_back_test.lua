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
--   lua5.1 memory_given_back_test.lua              the test
--   lua5.1 memory_given_back_test.lua child <format> <path> <file>
--                                                  one measure (used by the test)
package.path = (arg[0]:match("^(.*)/[^/]*$") or ".") .. "/?.lua;" .. package.path
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local ROWS, COLS, TEXTS = 50000, 20, 20000
local LIMIT_KB = 5 * 1024
local CREATE = { xls = "CreateBook", xlsx = "CreateXMLBook" }

local texts = {}
for i = 0, TEXTS - 1 do texts[i] = "text " .. i end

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

local function residentKb()
  local f = assert(io.open("/proc/self/statm"))
  local pages = tonumber(f:read("*l"):match("^%S+ (%S+)"))
  f:close()
  return pages * 4
end

-- One measure: prints "VERDICT <growth in KiB>".
local function child(format, path, file)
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
  local book = m[CREATE[format]]()
  if path == "load" then
    assert(m.Load(book, file), m.GetErrorMessage(book))
    local sheet = m.GetSheet(book, 0)
    local sum = 0
    for r = 0, ROWS - 1 do
      for c = 0, COLS - 1 do
        if m.GetCellType(sheet, r, c) == 1 then sum = sum + m.ReadNumber(sheet, r, c) else m.ReadString(sheet, r, c) end
      end
    end
    assert(sum > 0)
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
  local after = residentKb()
  assert(m.ReadString(m.GetSheet(small, 0), 0, 0) == "one")
  m.BookRelease(small)
  print(("VERDICT %d"):format(after - baseline))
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
  for _, path in ipairs({ "write", "load", "interleaved" }) do
    local out, status = t.run(("%s %s child %s %s %s"):format(t.quote(lua), t.quote(arg[0]), format, path,
      t.quote(path == "interleaved" and file .. ".again" or file)))
    local growth = tonumber(out:match("VERDICT (%-?%d+)"))
    print(("%s, %s: %s"):format(format, path, growth and ("%.1f MB above the baseline"):format(growth / 1024)
      or ("no figure, exit status " .. status .. ": " .. out)))
    t.eq(status, 0, ("%s, %s: the child's exit status"):format(format, path))
    t.eq(growth ~= nil and growth < LIMIT_KB, true,
      ("%s, %s: the memory of the released book went back (within 5 MB of the baseline)"):format(format, path))
  end
end
os.execute("rm -rf " .. t.quote(tmp))
t.finish("memory_given_back_test")
