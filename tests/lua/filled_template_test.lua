-- A budget template filled in as a user fills one: loaded, its inputs
-- written, saved. The template (filled_template_check.py make) is a .xlsx
-- book as Excel writes it, the same without calculation properties,
-- LibreOffice's .xls conversion of it, and both set to manual calculation,
-- every formula with the result the application cached. The module
-- computes no formula: once a cell changed, a .xlsx book saves its
-- formulas without those results and asks for a full calculation on load,
-- and every sheet of a .xls book is marked uncalculated, so that
-- LibreOffice (with a profile of its own) shows the new totals; the book
-- itself still reads the cached results. A book in manual calculation
-- keeps its results as well as asking, so that LibreOffice, which computes
-- nothing on load in that mode, shows the stored totals rather than 0. A
-- book saved with no cell changed (failed calls and reads only) saves the
-- bytes it saves just after its load; the mark stays through a save and
-- goes with a load. Each edit of cells or of the sheet list sets it; a
-- book made by the module saves as before.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local tmp = t.tempDir()
t.requireLibreOffice()
local check = t.python .. " " .. t.quote(t.here() .. "/filled_template_check.py")

local made = t.checker(check .. " make " .. t.quote(tmp), "the templates are made")
if not made then t.finish("filled_template_test") end
local fills, results = {}, {}
for sheet, row, col, v in made:gmatch("fill (%S+) (%d+) (%d+) (%S+)\n") do
  fills[#fills + 1] = { sheet, tonumber(row), tonumber(col), tonumber(v) }
end
for sheet, row, col, old, new, holder in made:gmatch("result (%S+) (%d+) (%d+) (%S+) (%S+) (%d)\n") do
  results[#results + 1] = { sheet, tonumber(row), tonumber(col), tonumber(old) or old, tonumber(new) or new,
    holder = holder == "1" }
end
t.eq(#fills > 0 and #results > 0, true, "the template's inputs and results are given:\n" .. made)

local books = {
  { "budget", ".xlsx", m.CreateXMLBook },
  { "plain", ".xlsx", m.CreateXMLBook },
  { "budget", ".xls", m.CreateBook },
  { "manual", ".xlsx", m.CreateXMLBook },
  { "manual", ".xls", m.CreateBook },
}

local function sheetNamed(book, name)
  for i = 0, m.GetSheetCount(book) - 1 do
    local s = m.GetSheet(book, i)
    if m.GetSheetName(s) == name then return s end
  end
end

-- The results the book reads are the cached ones of the template.
local function readsOldResults(book, what)
  for _, r in ipairs(results) do
    local sheet = sheetNamed(book, r[1])
    local read = type(r[4]) == "number" and m.ReadNumber or m.ReadString
    local got = sheet and read(sheet, r[2], r[3])
    local near = type(r[4]) == "number" and type(got) == "number" and math.abs(got - r[4]) <= 1e-9 * math.abs(r[4])
    t.eq(near or got == r[4], true, ("%s: %s %d,%d reads the cached result %s, got %s"):format(what, r[1], r[2], r[3],
      tostring(r[4]), tostring(got)))
    -- (The other cells of a .xlsx array formula hold no formula.)
    if r.holder then
      t.eq(sheet and m.GetCellIsFormula(sheet, r[2], r[3]), true, ("%s: %s %d,%d is a formula"):format(what, r[1],
        r[2], r[3]))
    end
  end
end

local function saved(book, path, what)
  t.eq(m.Save(book, path), true, what .. ": saved (" .. m.GetErrorMessage(book) .. ")")
  return t.readFile(path)
end

-- The message of a format of another book given to SetCellFormat.
local FOREIGN_FORMAT = { [".xls"] = "specified format is not found", [".xlsx"] = "unknown format" }

-- Calls that fail, and reads: none of them changes a cell.
local function failedCalls(book, ext, create)
  local s = sheetNamed(book, "Budget")
  local other = create()
  m.SetCellFormat(s, 1, 1, m.BookAddFormat(other, 0))
  t.eq(m.GetErrorMessage(book), FOREIGN_FORMAT[ext], "a format of another book is refused")
  m.BookRelease(other)
  t.eq(m.WriteNumber(s, 1, 1, 0 / 0), false, "a number that is not finite is refused")
  t.eq(m.WriteString(s, -1, 0, "x"), false, "a place off the sheet is refused")
  t.eq(m.WriteFormula(s, 1, 1, "SUM(("), false, "a formula that does not read is refused")
  t.eq(m.WriteNumber(s, 2, 4, 1), false, "a write into part of an array is refused")
  t.eq(m.DeleteSheet(book, 9), 0, "a sheet that is not there is not deleted")
  m.InsertSheet(book, 9, "Late")
  t.eq(m.GetSheetCount(book), 2, "a sheet is not inserted past the end")
  t.eq(m.AddSheet(book, "budget"), 0, "a sheet named as another is not added")
  m.ClearCells(s, 3, 2, 0, 0)
  readsOldResults(book, "after failed calls")
end

for _, b in ipairs(books) do
  local stem, ext, create = b[1], b[2], b[3]
  local template = tmp .. "/" .. stem .. ext
  local function out(kind) return ("%s/%s-%s-%s%s"):format(tmp, stem, ext:sub(2), kind, ext) end
  local what = stem .. ext

  -- Unchanged: a load and a save, and a load, failed calls and a save,
  -- give the same bytes.
  local book = create()
  t.eq(m.Load(book, template), true, what .. ": the template loads (" .. m.GetErrorMessage(book) .. ")")
  readsOldResults(book, what)
  local unchanged = saved(book, out("unchanged"), what .. " unchanged")
  t.eq(m.Load(book, template), true, what .. ": loads again")
  failedCalls(book, ext, create)
  t.eq(saved(book, out("failed"), what .. " after failed calls") == unchanged, true,
    what .. ": a book whose calls failed saves the bytes of the book as loaded")

  -- Filled: the inputs written; the book still reads the cached results.
  t.eq(m.Load(book, template), true, what .. ": loads to be filled")
  for _, f in ipairs(fills) do
    t.eq(m.WriteNumber(sheetNamed(book, f[1]), f[2], f[3], f[4]), true, ("%s: %s %d,%d written"):format(what, f[1],
      f[2], f[3]))
  end
  readsOldResults(book, what .. " filled")
  local filled = saved(book, out("filled"), what .. " filled")
  t.eq(filled ~= unchanged, true, what .. ": the filled book saves other bytes")
  -- The mark stays through a save: the file saved needs the calculation as
  -- much as the first one. A load takes it away.
  t.eq(saved(book, out("again"), what .. " filled, saved again") == filled, true,
    what .. ": a filled book saved twice gives the same bytes")
  t.eq(m.Load(book, template), true, what .. ": loads over the filled book")
  t.eq(saved(book, out("reloaded"), what .. " loaded over the filled book") == unchanged, true,
    what .. ": a book loaded again saves the bytes of the book as loaded")
  m.BookRelease(book)
end

-- Each edit of cells or of the sheet list marks the book; the saved books
-- go to the checker with what it must find. A clear of cells where there
-- are none changes nothing.
local edits = {
  { "WriteString", function(b, s) return m.WriteString(s, 1, 0, "Rent and heat") end },
  { "WriteBool", function(b, s) return m.WriteBool(s, 1, 1, 1) end },
  { "WriteFormula", function(b, s) return m.WriteFormula(s, 1, 1, "1000+200") end },
  { "WriteBlank", function(b, s) return m.WriteBlank(s, 1, 1, m.GetCellFormat(s, 1, 1)) end },
  { "SetCellFormat", function(b, s) m.SetCellFormat(s, 1, 1, m.GetCellFormat(s, 1, 0)); return true end },
  { "ClearCells", function(b, s) return m.ClearCells(s, 2, 2, 1, 2) end },
  { "AddSheet", function(b, s) return m.AddSheet(b, "Notes") ~= 0 end },
  { "InsertSheet", function(b, s) m.InsertSheet(b, 0, "Cover"); return m.GetSheetCount(b) == 3 end },
  { "DeleteSheet", function(b, s) return m.DeleteSheet(b, 1) == 1 end },
  { "ClearCells of no cell", function(b, s) return m.ClearCells(s, 100, 110, 0, 3) end, unmarked = true },
}
local listed = {}
for _, b in ipairs(books) do
  local stem, ext, create = b[1], b[2], b[3]
  for i, e in ipairs(edits) do
    local what = ("%s%s: %s"):format(stem, ext, e[1])
    local book = create()
    t.eq(m.Load(book, tmp .. "/" .. stem .. ext), true, what .. ": loads")
    t.eq(e[2](book, sheetNamed(book, "Budget")), true, what .. ": done (" .. m.GetErrorMessage(book) .. ")")
    local path = ("%s/%s-%s-edit%d%s"):format(tmp, stem, ext:sub(2), i, ext)
    if saved(book, path, what) then listed[#listed + 1] = ("%s\t%d\t%s"):format(path, e.unmarked and 0 or 1, e[1]) end
    m.BookRelease(book)
  end
end

-- A book made by the module holds no result from a file: saved as before.
for _, b in ipairs({ { ".xlsx", m.CreateXMLBook }, { ".xls", m.CreateBook } }) do
  local book = b[2]()
  local s = m.AddSheet(book, "Made")
  m.WriteNumber(s, 0, 0, 2)
  m.WriteFormula(s, 0, 1, "A1*3")
  local path = tmp .. "/made" .. b[1]
  if saved(book, path, "a book made by the module") then listed[#listed + 1] = path .. "\t0\tmade by the module" end
  m.BookRelease(book)
end
t.writeFile(tmp .. "/edits.txt", table.concat(listed, "\n") .. "\n")

t.checker(check .. " check " .. t.quote(tmp), "what the saved books show")
t.finish("filled_template_test")
