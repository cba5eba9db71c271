-- Reads never change what a save writes, in a .xlsx book whose file gives
-- no stylesheet or one without the records of its first cell format
-- (unstyled_reads_check.py writes them: no styles part, an empty
-- stylesheet, cell formats without fonts, fills or borders). Every reading
-- function of the module (those whose names begin with Get, Read or
-- BookGet), called on each kind of cell and on an empty one, leaves the
-- saved bytes those of the book loaded and saved. The format GetCellFormat
-- gives there is a format like any other: a change through it is saved
-- (openpyxl reads the cell in the number format set, LibreOffice opens the
-- book), a change that leaves it as it was is not, and a cell written
-- without a format adds no styles part.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local tmp = t.tempDir()
local check = t.python .. " " .. t.quote(t.here() .. "/unstyled_reads_check.py")
if not t.checker(check .. " make " .. t.quote(tmp), "the books are written") then t.finish("unstyled_reads") end

local BOOKS = { nostyles = "no", emptystyles = "yes", fontless = "yes" }
-- The cells of the books: a number, a text, a formula, a boolean, an error,
-- and an empty cell.
local CELLS = { { 0, 0 }, { 0, 1 }, { 0, 2 }, { 0, 3 }, { 0, 4 }, { 1, 0 } }

local facts = {}
local function fact(...) facts[#facts + 1] = table.concat({ ... }, "\t") end

local function loaded(name)
  local book = m.CreateXMLBook()
  t.eq(m.Load(book, tmp .. "/" .. name .. ".xlsx"), true, name .. ": Load: " .. m.GetErrorMessage(book))
  return book, m.GetSheet(book, 0)
end

local saves = 0
local function saved(book, what)
  saves = saves + 1
  local path = ("%s/saved%d.xlsx"):format(tmp, saves)
  t.eq(m.Save(book, path), true, what .. ": Save: " .. m.GetErrorMessage(book))
  return t.readFile(path), path
end

-- The reading functions, from the module's own table.
local getters = {}
for _, f in ipairs(t.functions(m)) do
  if (f.name:match("^Get") or f.name:match("^Read") or f.name:match("^BookGet")) and t.takesHandle(f) then
    getters[#getters + 1] = f
  end
end

local VALUES = { index = 0, id = 14 }
for name in pairs(BOOKS) do
  local book = loaded(name)
  local unread = saved(book, name)
  m.BookRelease(book)
  for _, f in ipairs(getters) do
    for _, cell in ipairs(CELLS) do
      local where = ("%s: %s at %d,%d"):format(name, f.name, cell[1], cell[2])
      local b, sheet = loaded(name)
      -- (A function of a format reads the format GetCellFormat gives.)
      local objects = { book = b, sheet = sheet }
      local args = t.argumentsOf(f, objects)
      for i, p in ipairs(f.params) do
        if p == "row" then args[i] = cell[1] elseif p == "col" then args[i] = cell[2] end
        if VALUES[p] then args[i] = VALUES[p] end
        if p == "format" then args[i] = m.GetCellFormat(sheet, cell[1], cell[2]) end
      end
      m[f.name](unpack(args, 1, #f.params))
      t.eq(saved(b, where) == unread, true, where .. ": the save writes the bytes of the book as loaded")
      m.BookRelease(b)
    end
  end

  -- The format of a cell without a style: that of the book's first.
  local b, sheet = loaded(name)
  local format = m.GetCellFormat(sheet, 0, 0)
  t.eq(format ~= 0, true, name .. ": GetCellFormat gives a format: " .. m.GetErrorMessage(b))
  t.eq(m.GetCellFormat(sheet, 0, 1), format, name .. ": every cell without a style has that format")
  t.eq(m.GetFormatNumFormat(format), 0, name .. ": its number format is General")
  m.SetFormatNumFormat(format, 0)
  t.eq(saved(b, name .. ": General set again") == unread, true,
    name .. ": a change that leaves the format as it was saves the bytes of the book as loaded")
  m.SetFormatNumFormat(format, 2)
  t.eq(m.GetFormatNumFormat(format), 2, name .. ": the number format set")
  t.eq(m.GetFormatNumFormat(m.GetCellFormat(sheet, 0, 0)), 2, name .. ": the cell's format is the one changed")
  local _, path = saved(b, name .. ": 0.00 set")
  fact("styles", path, "yes")
  fact("format", path, "0.00")
  fact("lo", path, 0, 0, "1.5")
  m.BookRelease(b)

  -- A cell written without a format needs no stylesheet.
  b, sheet = loaded(name)
  m.GetCellFormat(sheet, 0, 0)
  t.eq(m.WriteNumber(sheet, 1, 0, 2.5), true, name .. ": WriteNumber")
  _, path = saved(b, name .. ": a number written")
  fact("styles", path, BOOKS[name])
  fact("format", path, "General")
  fact("lo", path, 1, 0, "2.5")
  m.BookRelease(b)
end

local factFile = tmp .. "/facts.tsv"
t.writeFile(factFile, table.concat(facts, "\n") .. "\n")
t.checker(check .. " check " .. t.quote(factFile), "openpyxl and LibreOffice read the saved books")

t.finish("unstyled_reads")
