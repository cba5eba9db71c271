-- A book whose sheet "Main" names the sheet "Other" and its table "Things"
-- in every place a book holds formulas (deleted_sheet_refs_check.py makes
-- it byte for byte: a cell formula, a list validation, a formula conditional
-- format and one of the newer kind, a sparkline, a chart's series and
-- title, an internal hyperlink, a defined name and a formula over the
-- table, each beside one that names "Main" only). After DeleteSheet of
-- "Other", the formulas read #REF! where the reference stood; the saved
-- copy names "Other" nowhere, holds #REF! in each place, keeps the chart's
-- cached values; Gnumeric converts it without a message it does not give
-- for the original; openpyxl and LibreOffice read its cells as the table
-- says. The same holds when the book deletes another sheet first, which
-- makes the index of the parts it carries, and for the book as LibreOffice
-- saves it as .xls, in the .xls engine.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local tmp = t.tempDir()
local check = t.python .. " " .. t.quote(t.here() .. "/deleted_sheet_refs_check.py")
if not t.checker(check .. " build " .. t.quote(tmp), "the book is made") then t.finish("deleted_sheet_refs") end
local original = tmp .. "/names-other.xlsx"

-- The cells of "Main" after the delete: row, column, the formula
-- ReadFormula gives (nil for a number), what openpyxl reads, what
-- LibreOffice shows once it computes the copy.
local cells = {
  { 0, 0, nil, "10", "10" },
  { 0, 1, "#REF!*2", "=#REF!*2", "#REF!" },
  { 1, 1, "SUM(#REF!)", "=SUM(#REF!)", "#REF!" },
  { 2, 1, "SUM(A1:A3)", "=SUM(A1:A3)", "60" },
  { 3, 1, "SUM(Gone)+SUM(Kept)", "=SUM(Gone)+SUM(Kept)", "#REF!" },
}

local facts = {}
local function fact(...) facts[#facts + 1] = table.concat({ ... }, "\t") end

-- What a book does before it deletes "Other".
local cases = {
  { "as loaded", function() end },
  { "after another sheet was added and deleted", function(book)
    t.eq(m.AddSheet(book, "Extra") ~= 0, true, "AddSheet: " .. m.GetErrorMessage(book))
    t.eq(m.DeleteSheet(book, 2), 1, "DeleteSheet of the added sheet: " .. m.GetErrorMessage(book))
  end },
}

for i, c in ipairs(cases) do
  local what = c[1]
  local book = m.CreateXMLBook()
  t.eq(m.Load(book, original), true, what .. ": Load: " .. m.GetErrorMessage(book))
  c[2](book)
  t.eq(m.GetSheetName(m.GetSheet(book, 1)), "Other", what .. ": the second sheet")
  t.eq(m.DeleteSheet(book, 1), 1, what .. ": DeleteSheet: " .. m.GetErrorMessage(book))
  local main = m.GetSheet(book, 0)
  local copy = ("%s/deleted-%d.xlsx"):format(tmp, i)
  for _, cell in ipairs(cells) do
    local where = ("%s: %d,%d"):format(what, cell[1], cell[2])
    if cell[3] then
      t.eq(m.ReadFormula(main, cell[1], cell[2]), cell[3], where .. ": ReadFormula")
    else
      t.eq(m.ReadNumber(main, cell[1], cell[2]), tonumber(cell[4]), where .. ": ReadNumber")
    end
    fact("cell", copy, cell[1], cell[2], cell[4], cell[5])
  end
  t.eq(m.Save(book, copy), true, what .. ": Save: " .. m.GetErrorMessage(book))
  m.BookRelease(book)
  fact("deleted", original, copy)
end

-- The same book saved as .xls by LibreOffice, in the .xls engine: the
-- references to "Other" read #REF! there too, in the form of that engine
-- (the cell it named kept after the error), and LibreOffice shows the
-- cells of its copy as those of the .xlsx copy. (LibreOffice's .xls holds
-- no structured reference: it saves the table formula as #N/A.)
do
  local book = m.CreateBook()
  t.eq(m.Load(book, tmp .. "/names-other.xls"), true, ".xls: Load: " .. m.GetErrorMessage(book))
  t.eq(m.GetSheetName(m.GetSheet(book, 1)), "Other", ".xls: the second sheet")
  t.eq(m.DeleteSheet(book, 1), 1, ".xls: DeleteSheet: " .. m.GetErrorMessage(book))
  local main = m.GetSheet(book, 0)
  local copy = tmp .. "/deleted.xls"
  local xlsCells = { { 0, 1, "#REF!A1*2" }, { 2, 1, "SUM(A1:A3)" }, { 3, 1, "SUM(Gone)+SUM(Kept)" } }
  for _, cell in ipairs(xlsCells) do
    t.eq(m.ReadFormula(main, cell[1], cell[2]), cell[3], (".xls: %d,%d: ReadFormula"):format(cell[1], cell[2]))
  end
  for _, cell in ipairs(cells) do
    if cell[2] ~= 1 or cell[1] ~= 1 then fact("xlscell", copy, cell[1], cell[2], cell[5]) end
  end
  t.eq(m.Save(book, copy), true, ".xls: Save: " .. m.GetErrorMessage(book))
  m.BookRelease(book)
  fact("xls", tmp .. "/names-other.xls", copy)
end

local factFile = tmp .. "/facts.tsv"
t.writeFile(factFile, table.concat(facts, "\n") .. "\n")
t.checker(check .. " check " .. t.quote(factFile) .. " " .. t.quote(tmp .. "/work"),
  "the copies name no deleted sheet; Gnumeric, openpyxl and LibreOffice read them")

t.finish("deleted_sheet_refs")
