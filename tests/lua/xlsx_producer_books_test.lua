-- Books as Gnumeric and LibreOffice write them (see
-- xlsx_producer_books_check.py, which makes them, two by Gnumeric itself
-- and one by LibreOffice): rich text whose runs have empty run properties,
-- pictures whose content types are none of the media-type grammar, an
-- autofilter operator outside its enumeration, and booleans written as
-- words. Each loads and reads its cells whole, saves, and reads the same
-- again; the saved copy keeps what the engine only carries as it was
-- written (content types, the operator, the booleans' words), openpyxl
-- opens it (or, for the operator openpyxl refuses, LibreOffice and Gnumeric
-- show it as the original) and xlsx2csv reads it as the original, dates
-- included.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local here = t.here()
local tmp = t.tempDir()
local checker = t.python .. " " .. t.quote(here .. "/xlsx_producer_books_check.py")

if not t.checker(checker .. " build " .. t.quote(tmp), "making the books") then
  t.finish("xlsx_producer_books_test")
end

-- What the cells of each book read: row, column, then a string, or a number
-- (with whether it shows a date).
local books = {
  { file = "gnumeric-rich.xlsx", cells = {
    { 0, 0, "Standard bold" },
    { 1, 0, 42.5 },
  } },
  { file = "gnumeric-image.xlsx", cells = {
    { 0, 0, "Standard bold" },
    { 1, 0, 42.5 },
  } },
  { file = "gnumeric-runs.xlsx", cells = {
    { 0, 0, "Standard bold and plain" },
    { 0, 1, "Shared italic" },
  } },
  { file = "libreoffice-filter.xlsx", readers = "libreoffice,gnumeric", cells = {
    { 0, 0, "Date" },
    { 1, 0, 36526, date = true },
    { 2, 1, 2 },
    { 3, 1, 3 },
  } },
  { file = "libreoffice-dates.xlsx", cells = {
    { 0, 0, "Date" },
    { 1, 0, 45306, date = true },
    { 2, 0, 36525, date = true },
    { 3, 1, 3 },
  } },
}

local function readBook(book, handle, label)
  local sheet = m.GetSheet(handle, 0)
  for _, c in ipairs(book.cells) do
    local row, col, want = c[1], c[2], c[3]
    local what = ("%s %d,%d"):format(label, row, col)
    if type(want) == "string" then
      t.eq(m.ReadString(sheet, row, col), want, what .. " text")
    else
      t.eq(m.ReadNumber(sheet, row, col), want, what .. " number")
      if c.date ~= nil then t.eq(m.GetCellIsDate(sheet, row, col), c.date, what .. " is a date") end
    end
  end
end

for _, book in ipairs(books) do
  local original = tmp .. "/" .. book.file
  local saved = tmp .. "/saved-" .. book.file
  local handle = m.CreateXMLBook()
  local loaded = m.Load(handle, original)
  t.eq(loaded, true, book.file .. " loads: " .. tostring(m.GetErrorMessage(handle)))
  if loaded then
    readBook(book, handle, book.file)
    t.eq(m.Save(handle, saved), true, book.file .. " saves: " .. tostring(m.GetErrorMessage(handle)))
    local again = m.CreateXMLBook()
    t.eq(m.Load(again, saved), true, book.file .. " saved loads again: " .. tostring(m.GetErrorMessage(again)))
    readBook(book, again, "saved " .. book.file)
    m.BookRelease(again)
    local readers = book.readers or "openpyxl"
    local report = t.checker(("%s compare %s %s %s %s"):format(checker, t.quote(original), t.quote(saved), readers,
      t.quote(tmp .. "/work-" .. book.file)),
      book.file .. " saved keeps what it carries, read alike by " .. readers .. " and xlsx2csv")
    if report then io.write(report) end
  end
  m.BookRelease(handle)
end

-- A value the book changes is written as the book writes its own, 1 or 0:
-- the second sheet of LibreOffice's book made the active one.
do
  local original = tmp .. "/libreoffice-filter.xlsx"
  local saved = tmp .. "/switched-libreoffice-filter.xlsx"
  local handle = m.CreateXMLBook()
  if m.Load(handle, original) then
    t.eq(m.GetSheetCount(handle), 2, "libreoffice-filter.xlsx sheet count")
    m.SetActiveSheetNumber(handle, 1)
    t.eq(m.GetActiveSheetNumber(handle), 1, "the second sheet is the active one")
    t.eq(m.Save(handle, saved), true, "the switched book saves: " .. tostring(m.GetErrorMessage(handle)))
    local report = t.checker(("%s switched %s %s"):format(checker, t.quote(original), t.quote(saved)),
      "the values the book changed are written as 1 and 0, the others as read")
    if report then io.write(report) end
  end
  m.BookRelease(handle)
end

os.execute("rm -rf " .. t.quote(tmp))
t.finish("xlsx_producer_books_test")
