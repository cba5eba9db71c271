-- Formats copied by BookAddFormat from .xlsx books whose themes give their
-- colours in the forms other programs write (theme_copies_check.py writes
-- them): each entry of a theme's colour scheme is read on its own, so that
-- a copy shows what its source shows, and an entry the engine cannot tell,
-- or one the scheme leaves out, leaves only the colours that use it
-- without a colour. The copies go into new books of both formats, into a
-- .xlsx book with a theme in RGB (a theme colour keeps its index and tint)
-- and into one whose theme leaves an entry out (a colour of that entry
-- goes in RGB); openpyxl and xlrd read in the copies the colours
-- LibreOffice shows in the sources.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local tmp = t.tempDir()
local check = t.python .. " " .. t.quote(t.here() .. "/theme_copies_check.py")
if not t.checker(check .. " make " .. t.quote(tmp), "the books are written") then t.finish("theme_copies") end

-- The sources: each row of column A (0 to 12) with its fill and font, and
-- the rows whose entry the engine cannot tell (both slots).
local sources = {
  forms = { unknown = { [10] = true, [11] = true } },
  missing = { unknown = { [2] = true } },
}
local ROWS = 13

local facts = {}
local function fact(...) facts[#facts + 1] = table.concat({ ... }, "\t") end

local function loaded(name, make)
  return function()
    local b = make()
    t.eq(m.Load(b, tmp .. "/" .. name .. ".xlsx"), true, "Load of " .. name .. ": " .. m.GetErrorMessage(b))
    return b
  end
end
local targets = {
  { "xlsx", m.CreateXMLBook },
  { "xls", m.CreateBook },
  { "xlsx", loaded("themed", m.CreateXMLBook), file = "themed", sheet = 0 },
  { "xlsx", loaded("missing", m.CreateXMLBook), file = "missing", sheet = 1 },
}

for name, source in pairs(sources) do
  local from = m.CreateXMLBook()
  t.eq(m.Load(from, tmp .. "/" .. name .. ".xlsx"), true, "Load of " .. name .. ": " .. m.GetErrorMessage(from))
  local fromSheet = m.GetSheet(from, 0)
  for i, target in ipairs(targets) do
    local book = target[2]()
    local sheet = target.sheet == 0 and m.GetSheet(book, 0) or m.AddSheet(book, "Copies")
    for row = 0, ROWS - 1 do
      local where = ("%s into %s %d: row %d"):format(name, target[1], i, row)
      local copy = m.BookAddFormat(book, m.GetCellFormat(fromSheet, row, 0))
      t.eq(copy ~= 0 and m.GetErrorMessage(book), "ok", where .. ": BookAddFormat")
      t.eq(m.WriteNumber(sheet, row, 0, row), true, where .. ": WriteNumber")
      m.SetCellFormat(sheet, row, 0, copy)
    end
    local path = ("%s/%s-%d.%s"):format(tmp, name, i, target[1])
    t.eq(m.Save(book, path), true, name .. ": Save: " .. m.GetErrorMessage(book))
    m.BookRelease(book)
    for row = 0, ROWS - 1 do
      fact("copy", tmp .. "/" .. name .. ".xlsx", row, path, target.sheet or 0, row,
        source.unknown[row] and "fill,font" or "-")
    end
  end
  m.BookRelease(from)
end

local factFile = tmp .. "/facts.tsv"
t.writeFile(factFile, table.concat(facts, "\n") .. "\n")
t.checker(check .. " check " .. t.quote(factFile), "openpyxl and xlrd read in the copies what LibreOffice shows")

t.finish("theme_copies")
