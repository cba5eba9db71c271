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
--
-- forms.xlsx (made by the same script) names the sheet "Σίσυφος" and its
-- table in the other forms a reader takes for them: a CDATA section, a
-- comment or a processing instruction inside a formula's element, another
-- letter case ('ΣΊΣΥΦΟΣ'!A1), a bare table name (ROWS(Things)), in each
-- place, and in a chart and a table stored in UTF-16; after its delete the
-- copy names it nowhere, while a string that holds the name and the sheet
-- "Σίσυφος2" stay. Both engines match a sheet's name in every letter case
-- through simple case folding: a name taken, a formula written, a sheet
-- deleted (the table of pairs of names below).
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
    t.eq(m.DeleteSheet(book, m.GetSheetCount(book) - 1), 1, "DeleteSheet of the added sheet: " .. m.GetErrorMessage(book))
  end },
}

-- The cells of "Main" of forms.xlsx after "Σίσυφος" is deleted, as above.
local formCells = {
  { 0, 1, "#REF!*2", "=#REF!*2", "#REF!" },
  { 1, 1, "ROWS(#REF!)", "=ROWS(#REF!)", "#REF!" },
  { 2, 1, "LEN(\"'Σίσυφος'!A1\")", "=LEN(\"'Σίσυφος'!A1\")", "12" },
  { 3, 1, "'Σίσυφος2'!A1", "='Σίσυφος2'!A1", "7" },
  { 4, 1, "TableRows+Kept", "=TableRows+Kept", "#REF!" },
  { 5, 1, "SUM(Gone)", "=SUM(Gone)", "#REF!" },
  { 6, 1, "SUM(ThingsToo)", "=SUM(ThingsToo)", "#REF!" },
}

-- Each book, the sheet it deletes, the cells after, and the kinds of its facts.
local books = {
  { original, "Other", cells, "deleted", "cell", "deleted" },
  { tmp .. "/forms.xlsx", "Σίσυφος", formCells, "forms", "formcell", "forms" },
}

for _, b in ipairs(books) do
  local file, gone, bookCells, factKind, cellKind, stem = b[1], b[2], b[3], b[4], b[5], b[6]
  for i, c in ipairs(cases) do
    local what = stem .. ", " .. c[1]
    local book = m.CreateXMLBook()
    t.eq(m.Load(book, file), true, what .. ": Load: " .. m.GetErrorMessage(book))
    c[2](book)
    t.eq(m.GetSheetName(m.GetSheet(book, 1)), gone, what .. ": the second sheet")
    t.eq(m.DeleteSheet(book, 1), 1, what .. ": DeleteSheet: " .. m.GetErrorMessage(book))
    local main = m.GetSheet(book, 0)
    local copy = ("%s/%s-%d.xlsx"):format(tmp, stem, i)
    for _, cell in ipairs(bookCells) do
      local where = ("%s: %d,%d"):format(what, cell[1], cell[2])
      if cell[3] then
        t.eq(m.ReadFormula(main, cell[1], cell[2]), cell[3], where .. ": ReadFormula")
      else
        t.eq(m.ReadNumber(main, cell[1], cell[2]), tonumber(cell[4]), where .. ": ReadNumber")
      end
      fact(cellKind, copy, cell[1], cell[2], cell[4], cell[5])
    end
    t.eq(m.Save(book, copy), true, what .. ": Save: " .. m.GetErrorMessage(book))
    m.BookRelease(book)
    fact(factKind, file, copy)
  end
end

-- blocks.xlsx (made by the same script) names the sheet "Gone" in the
-- branches of blocks of markup compatibility that LibreOffice takes and the
-- engine does not, in cells, defined names, conditional formats, data
-- validations, hyperlinks and extensions. The engine reads each cell from
-- the branch it takes, before the delete and after it, in the copy too;
-- the delete rewrites every branch of every block, so that the copy names
-- "Gone" nowhere and LibreOffice, taking the other branches, shows #REF!
-- where they named it (B1 of "Main", whose Fallback names "S2", is written
-- as its cell once the changed book leaves the results out, as every block
-- of a formula's cell is). Some sheets hold one block alone, so that no
-- other block of theirs leads the delete to it: "Row" one kept among a
-- row's cells, "Value" one around a cell's value. Sheet, row, column, what
-- the engine's cell holds (a formula, a number, or nothing) before the
-- delete and after it, what LibreOffice shows in the copy (for B1 of
-- "Value", the result its Choice holds as read, which LibreOffice shows
-- without computing the formula, and shows where it takes the Choice).
local blockCells = {
  { "Main", 0, 1, "S2!A1*2", "S2!A1*2", "4" },
  { "Main", 0, 2, "N1", "N1", "#REF!" },
  { "Main", 1, 1, 5, 5, "#REF!" },
  { "Main", 2, 1, 7, 7, "#REF!" },
  { "Main", 3, 1, nil, nil, "#REF!" },
  { "Main", 4, 1, nil, nil, "#REF!" },
  { "Main", 5, 1, 8, 8, "#REF!" },
  { "Main", 6, 1, "Gone!A1*3", "#REF!*3", "#REF!" },
  { "S2", 1, 1, 1, 1, "#REF!" },
  { "Last", 0, 1, nil, nil, "#REF!" },
  { "Row", 0, 0, 5, 5, "5" },
  { "Row", 0, 1, nil, nil, "#REF!" },
  { "Value", 0, 1, 5, 5, "6" },
}
do
  local function sheetNamed(book, name)
    for i = 0, m.GetSheetCount(book) - 1 do
      local sheet = m.GetSheet(book, i)
      if m.GetSheetName(sheet) == name then return sheet end
    end
  end
  local function reads(book, when, column)
    for _, c in ipairs(blockCells) do
      local sheet = sheetNamed(book, c[1])
      local where = ("blocks.xlsx %s: %s!%d,%d"):format(when, c[1], c[2], c[3])
      local holds = c[column]
      if not sheet then
        t.eq(nil, c[1], where .. ": the sheet")
      elseif type(holds) == "string" then
        t.eq(m.ReadFormula(sheet, c[2], c[3]), holds, where .. ": ReadFormula")
      elseif holds then
        t.eq(m.ReadNumber(sheet, c[2], c[3]), holds, where .. ": ReadNumber")
      else
        t.eq(m.GetCellType(sheet, c[2], c[3]), 0, where .. ": an empty cell")
      end
    end
  end
  local book = m.CreateXMLBook()
  t.eq(m.Load(book, tmp .. "/blocks.xlsx"), true, "blocks.xlsx: Load: " .. m.GetErrorMessage(book))
  t.eq(m.GetSheetName(m.GetSheet(book, 2)), "Gone", "blocks.xlsx: the third sheet")
  reads(book, "as loaded", 4)
  t.eq(m.DeleteSheet(book, 2), 1, "blocks.xlsx: DeleteSheet: " .. m.GetErrorMessage(book))
  reads(book, "after the delete", 5)
  local copy = tmp .. "/blocks-copy.xlsx"
  t.eq(m.Save(book, copy), true, "blocks.xlsx: Save: " .. m.GetErrorMessage(book))
  m.BookRelease(book)
  local again = m.CreateXMLBook()
  t.eq(m.Load(again, copy), true, "blocks.xlsx: Load of the copy: " .. m.GetErrorMessage(again))
  reads(again, "copy", 5)
  m.BookRelease(again)
  fact("blocks", copy)
  for _, c in ipairs(blockCells) do fact("blockcell", copy, c[1], c[2], c[3], c[6]) end
end

-- Pairs of sheet names, in both engines: one name in two letter cases
-- (through simple case folding, each character folded alone to one: ASCII,
-- Greek with the final sigma as the capital, Cyrillic, accented Latin), or
-- two names a book holds apart, as LibreOffice holds them (a character
-- that folds only to several: "ß" is not "SS", "İ" is not "i" and a dot
-- above, "ﬁ" is not "FI"; a name that begins with the other; two names
-- that differ in a character outside the Basic Multilingual Plane alone). A book of
-- "Main", the first name and, where the second is another name, the
-- second: AddSheet and InsertSheet of the second are refused where it is
-- the first's name, and a formula written with the second names the first
-- there and loses it with the first when DeleteSheet deletes it, in the
-- book and in its copy; where the second is another name, AddSheet takes
-- it (and neither name again), and the formula
-- names the second, before the delete and after it, in the copy too, as
-- LibreOffice reads it. A string that holds the first name stays.
local namePairs = {
  { "Data", "DATA", true },
  { "Σίσυφος", "ΣΊΣΥΦΟΣ", true },
  { "Σίσυφος", "σίσυφοσ", true },
  { "Σίσυφος2", "ΣΊΣΥΦΟΣ2", true },
  { "Данные", "ДАННЫЕ", true },
  { "Éclair Ø", "éCLAIR ø", true },
  { "Straße", "STRASSE", false },
  { "İx", "i\204\135x", false },
  { "ﬁ", "FI", false },
  { "Σίσυφος", "Σίσυφος2", false },
  -- Letters outside the Basic Multilingual Plane: "𝔸x" and "𝔹x" (their
  -- high surrogates alike, their low ones apart) are two names.
  { "\240\157\148\184x", "\240\157\148\185x", false },
}
for _, f in ipairs({ { "xls", m.CreateBook, "#REF!A1*10" }, { "xlsx", m.CreateXMLBook, "#REF!*10" } }) do
  local ext, create, refGone = f[1], f[2], f[3]
  for i, p in ipairs(namePairs) do
    local first, second, same = p[1], p[2], p[3]
    local what = ("%s: %s / %s"):format(ext, first, second)
    local book = create()
    local main = m.AddSheet(book, "Main")
    local one = m.AddSheet(book, first)
    t.eq(main ~= 0 and one ~= 0, true, what .. ": AddSheet: " .. m.GetErrorMessage(book))
    m.WriteNumber(one, 0, 0, 1)
    if same then
      t.eq(m.AddSheet(book, second), 0, what .. ": AddSheet of the second")
      t.eq(m.GetErrorMessage(book), "book already contains such sheet name", what .. ": its message")
      m.InsertSheet(book, 1, second)
      t.eq(m.GetErrorMessage(book), "book already contains such sheet name", what .. ": InsertSheet of the second")
      t.eq(m.GetSheetCount(book), 2, what .. ": the sheets")
    else
      t.eq(m.AddSheet(book, second) ~= 0, true, what .. ": AddSheet of the second: " .. m.GetErrorMessage(book))
      -- Each name is its own sheet's from then on.
      m.InsertSheet(book, 1, second)
      t.eq(m.GetErrorMessage(book), "book already contains such sheet name",
        what .. ": InsertSheet of the second again")
      t.eq(m.AddSheet(book, first), 0, what .. ": AddSheet of the first again")
      t.eq(m.GetSheetCount(book), 3, what .. ": the sheets")
      m.WriteNumber(m.GetSheet(book, 2), 0, 0, 2)
    end
    -- The names are written as the .xls engine prints them: in apostrophes
    -- where they hold a space.
    local function ref(name) return name:find(" ") and "'" .. name .. "'" or name end
    local formula = ref(second) .. "!A1*10"
    local string = "LEN(\"'" .. first .. "'!A1\")"
    t.eq(m.WriteFormula(main, 0, 1, formula), true, what .. ": WriteFormula: " .. m.GetErrorMessage(book))
    t.eq(m.WriteFormula(main, 1, 1, string), true, what .. ": WriteFormula of a string")
    -- The .xls engine prints the sheet the formula names, the .xlsx engine
    -- the text written.
    local named = ref(same and first or second) .. "!A1*10"
    t.eq(m.ReadFormula(main, 0, 1), ext == "xls" and named or formula, what .. ": the formula")
    t.eq(m.DeleteSheet(book, 1), 1, what .. ": DeleteSheet: " .. m.GetErrorMessage(book))
    local after = same and refGone or formula
    t.eq(m.ReadFormula(main, 0, 1), after, what .. ": the formula after the delete")
    t.eq(m.ReadFormula(main, 1, 1), string, what .. ": the string after the delete")
    local copy = ("%s/names-%s-%d.%s"):format(tmp, ext, i, ext)
    t.eq(m.Save(book, copy), true, what .. ": Save: " .. m.GetErrorMessage(book))
    m.BookRelease(book)
    local again = create()
    t.eq(m.Load(again, copy), true, what .. ": Load of the copy: " .. m.GetErrorMessage(again))
    t.eq(m.GetSheetCount(again), same and 1 or 2, what .. ": the sheets of the copy")
    if not same then t.eq(m.GetSheetName(m.GetSheet(again, 1)), second, what .. ": the second sheet of the copy") end
    t.eq(m.ReadFormula(m.GetSheet(again, 0), 0, 1), after, what .. ": the formula of the copy")
    m.BookRelease(again)
    fact("namecell", copy, 0, 1, same and "#REF!" or "20")
  end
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
