-- Workbooks of the formats the module does not read (unread_formats_fixture.py:
-- worksheets and a workbook of Excel 2.x to 4.0, bare and in a compound
-- document, a binary .xlsx workbook, XML workbooks of Excel 2003 in UTF-8 and
-- UTF-16) are refused by a book of either kind with a
-- message that names the format, and the book stays as it was; files that
-- are no workbook of a known format keep the plain message. LibreOffice and
-- Gnumeric read the fixtures, so that each is a file of the format it names.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

t.requireLibreOffice()
t.requireCommand("ssconvert", "Gnumeric")

local tmp = t.tempDir()
local out, status = t.run(("%s %s %s"):format(t.python, t.quote(t.here() .. "/unread_formats_fixture.py"),
  t.quote(tmp)))
t.eq(status, 0, "the fixtures are written: " .. out)

local ZIP = "the file is a ZIP package (a .xlsx workbook, for a book from CreateXMLBook, or a .xlsb one, "
  .. "which is not read), not a compound document"
local XLSB = "the file is a .xlsb binary workbook (Excel 2007 and later), which is not read"
local SS2003 = "the file is a SpreadsheetML 2003 XML workbook (Excel 2002 and 2003), which is not read"

-- The file, and the message of a .xls book and of a .xlsx book given it.
local cases = {
  { "biff2.xls", "the file is a BIFF2 worksheet (Excel 2.x), which is not read" },
  { "biff3.xls", "the file is a BIFF3 worksheet (Excel 3.0), which is not read" },
  { "biff4.xls", "the file is a BIFF4 worksheet (Excel 4.0), which is not read" },
  { "biff4-book.xlw", "the file is a BIFF4 workbook (Excel 4.0), which is not read" },
  -- A .xls book opens no package: it names both kinds a package may be.
  { "book.xlsb", ZIP, XLSB },
  { "override.xlsb", ZIP, XLSB },
  { "ss2003.xml", SS2003 },
  { "ss2003-prefixed.xml", SS2003 },
  { "ss2003-utf16.xml", SS2003 },
  -- A .xlsx book opens no compound document: it names it as any.
  { "biff4-in-compound.xls", "the file is a BIFF4 worksheet (Excel 4.0), which is not read",
    "the file is a compound document (an encrypted workbook or a .xls file), not a package" },
  { "other.xml", "invalid file format" },
  { "text.txt", "invalid file format" },
}

for _, kind in ipairs({ { "xls", m.CreateBook }, { "xlsx", m.CreateXMLBook } }) do
  for _, c in ipairs(cases) do
    local want = kind[1] == "xlsx" and c[3] or c[2]
    local what = ("%s given %s"):format(kind[1], c[1])
    local book = kind[2]()
    local sheet = m.AddSheet(book, "Mine")
    m.WriteNumber(sheet, 0, 0, 7)
    t.eq(m.Load(book, tmp .. "/" .. c[1]), false, what .. ": Load fails")
    t.eq(m.GetErrorMessage(book), want, what .. ": the message")
    -- The book as it was: its sheet, its cell, its handle.
    t.eq(m.GetSheetCount(book), 1, what .. ": the sheets stay")
    t.eq(m.GetSheet(book, 0), sheet, what .. ": the sheet's handle stays")
    t.eq(m.GetSheetName(sheet), "Mine", what .. ": the sheet's name")
    t.eq(m.ReadNumber(sheet, 0, 0), 7, what .. ": the cell")
    m.BookRelease(book)
  end
end

-- The fixtures are workbooks of their formats: LibreOffice reads the number
-- of each sheet's first cell (its .xlw workbook reader reads no sheet of
-- this one, Gnumeric's does).
local files = { "biff2.xls", "biff3.xls", "biff4.xls", "book.xlsb", "override.xlsb", "ss2003.xml",
  "ss2003-prefixed.xml", "ss2003-utf16.xml", "biff4-in-compound.xls" }
local quoted = {}
for i, f in ipairs(files) do quoted[i] = t.quote(tmp .. "/" .. f) end
out, status = t.run(("cd %s && soffice -env:UserInstallation=file://%s/lo-profile --headless --convert-to csv --outdir %s %s"):format(t.quote(tmp), tmp,
  t.quote(tmp .. "/lo"), table.concat(quoted, " ")))
t.eq(status, 0, "LibreOffice converts the fixtures: " .. out)
for _, f in ipairs(files) do
  local csv = t.readFile(tmp .. "/lo/" .. f:gsub("%.[^.]*$", ".csv"))
  t.eq(csv and csv:gsub("%s+$", ""), "1.5", "LibreOffice reads " .. f)
end
out, status = t.run(("ssconvert %s %s"):format(t.quote(tmp .. "/biff4-book.xlw"), t.quote(tmp .. "/book.csv")))
t.eq(status, 0, "Gnumeric converts the Excel 4.0 workbook: " .. out)
local csv = t.readFile(tmp .. "/book.csv")
t.eq(csv and csv:gsub("%s+$", ""), "1.5", "Gnumeric reads the Excel 4.0 workbook")

os.execute("rm -rf " .. t.quote(tmp))
t.finish("unread_formats_test")
