-- Books as other writers make them, each made byte for byte by
-- xlsx_writer_books_check.py: write-excel-file's package, whose local
-- records set the flag of a data descriptor that its central directory
-- clears; R's openxlsx's book of numbers, whose workbook relates a
-- shared-strings part the package does not hold (and the same book with a
-- cell that names a shared string, which reads as an empty cell, as
-- LibreOffice and Gnumeric read it, under a warning; the copy saved
-- unchanged writes the cell's index back as read, and its load warns of it
-- as of a book without shared strings, while the copy written after a text
-- has made a table writes the cell without a value); inline strings of a
-- text and runs together and of a "v" in place of the text; a book whose
-- largest sheetId is 4294967295. Each loads and reads its cells as
-- openpyxl, LibreOffice and Gnumeric read them (the type of each cell
-- agrees with its reads; where the readers differ, the table says so);
-- saved unchanged, and saved again after one cell written, it loads with
-- the same cells, and the readers show the same cells in both copies and
-- open them without a warning they do not give for the original. The copies relate
-- from the workbook only parts the package holds, one shared-strings part
-- at most; the sheets added to the book of the largest sheetId take ids no
-- other sheet has.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local tmp = t.tempDir()
local check = t.python .. " " .. t.quote(t.here() .. "/xlsx_writer_books_check.py")
if not t.checker(check .. " build " .. t.quote(tmp), "the books are made") then t.finish("xlsx_writer_books") end

local STRING, NUMBER, BLANK = 2, 1, 4
-- The cells of each book's first sheet: row, column, type, what a read
-- gives (the text shown, for the readers: a number as they show it, a
-- blank as nothing).
local books = {
  { file = "write-excel-file.xlsx", cells = {
    { 0, 0, STRING, "Name" }, { 0, 1, STRING, "Count" },
    { 1, 0, STRING, "apple" }, { 1, 1, NUMBER, 3 },
    { 2, 0, STRING, "pear" }, { 2, 1, NUMBER, 4.5 },
  } },
  -- (openpyxl refuses openxlsx's book, whose sheet relates a drawing that
  -- the package does not hold, and so the copies, which keep that
  -- relationship as read.)
  { file = "openxlsx-numbers.xlsx", bookrels = true, unread = "openpyxl", cells = {
    { 0, 0, NUMBER, 1 }, { 0, 1, NUMBER, 3 },
    { 1, 0, NUMBER, 2.5 }, { 1, 1, NUMBER, 4 },
  } },
  { file = "openxlsx-text-cell.xlsx", bookrels = true, unread = "openpyxl", cells = {
    { 0, 0, BLANK, "" }, { 0, 1, NUMBER, 3 },
    { 1, 0, NUMBER, 2.5 }, { 1, 1, NUMBER, 4 },
  }, message = 'warning: cell A1 names a shared string (value "0") in part /xl/worksheets/sheet1.xml, but the '
    .. 'shared-strings relationship rId4 names no shared-strings part ("sharedStrings.xml"): it reads as an '
    .. 'empty cell',
    sameMessage = 'warning: cell A1 names a shared string (value "0") in part /xl/worksheets/sheet1.xml, but the '
    .. 'book has no shared strings: it reads as an empty cell' },
  { file = "inline-strings.xlsx", cells = {
    { 0, 0, STRING, "xy" }, { 0, 1, NUMBER, 7 },
    -- (Gnumeric shows the "v" of the second.)
    { 1, 0, BLANK, "", shown = "Gnumeric=x" },
    { 2, 0, STRING, "plain" },
    { 3, 0, STRING, "st" },
  } },
  { file = "sheetid-max.xlsx", added = { "Added", "Also" }, cells = {
    { 0, 0, NUMBER, 1 },
  } },
}
-- The cell written into each book before its second save.
local WRITTEN = { 6, 2, "written" }

local facts = {}
local function fact(...) facts[#facts + 1] = table.concat({ ... }, "\t") end

-- Reads the cells of the book's first sheet: each read as its type says,
-- the reads of the other kinds refused.
local function readCells(book, cells, label)
  local sheet = m.GetSheet(book, 0)
  for _, c in ipairs(cells) do
    local row, col, kind, want = c[1], c[2], c[3], c[4]
    local where = ("%s %d,%d"):format(label, row, col)
    t.eq(m.GetCellType(sheet, row, col), kind, where .. ": GetCellType")
    local text, isText = m.ReadString(sheet, row, col)
    local number, isNumber = m.ReadNumber(sheet, row, col)
    t.eq(isText, kind == STRING, where .. ": ReadString succeeds")
    t.eq(isNumber, kind == NUMBER, where .. ": ReadNumber succeeds")
    if kind == STRING then t.eq(text, want, where .. ": ReadString") end
    if kind == NUMBER then t.eq(number, want, where .. ": ReadNumber") end
  end
end

local function loaded(path, label)
  local book = m.CreateXMLBook()
  t.eq(m.Load(book, path), true, label .. ": Load: " .. m.GetErrorMessage(book))
  return book
end

for _, b in ipairs(books) do
  local original = tmp .. "/" .. b.file
  local book = loaded(original, b.file)
  t.eq(m.GetErrorMessage(book), b.message or "ok", b.file .. ": the load's message")
  readCells(book, b.cells, b.file)
  local function cellFacts(path)
    for _, c in ipairs(b.cells) do
      fact("cell", path, c[1], c[2], c[3] == NUMBER and ("%.14g"):format(c[4]) or c[4], c.shown)
    end
    if b.unread then fact("unread", path, b.unread) end
  end
  cellFacts(original)

  -- Saved unchanged, and saved after one cell written.
  local same, written = tmp .. "/same-" .. b.file, tmp .. "/written-" .. b.file
  t.eq(m.Save(book, same), true, b.file .. ": Save: " .. m.GetErrorMessage(book))
  local sheet = m.GetSheet(book, 0)
  t.eq(m.WriteString(sheet, WRITTEN[1], WRITTEN[2], WRITTEN[3]), true, b.file .. ": WriteString")
  for _, name in ipairs(b.added or {}) do
    t.eq(m.AddSheet(book, name) ~= 0, true, b.file .. ": AddSheet " .. name .. ": " .. m.GetErrorMessage(book))
  end
  t.eq(m.Save(book, written), true, b.file .. ": Save after a write: " .. m.GetErrorMessage(book))
  m.BookRelease(book)

  local after = { WRITTEN[1], WRITTEN[2], STRING, WRITTEN[3] }
  for _, copy in ipairs({ { same, b.cells, b.sameMessage }, { written, { after, unpack(b.cells) } } }) do
    local again = loaded(copy[1], copy[1])
    t.eq(m.GetErrorMessage(again), copy[3] or "ok", copy[1] .. ": the load's message")
    readCells(again, copy[2], copy[1])
    m.BookRelease(again)
    fact("copy", original, copy[1])
    cellFacts(copy[1])
    if b.bookrels then fact("bookrels", copy[1]) end
  end
  fact("cell", written, after[1], after[2], after[4])
  if b.added then
    fact("sheetids", same, 2)
    fact("sheetids", written, 2 + #b.added)
  end
end

local factFile = tmp .. "/facts.tsv"
t.writeFile(factFile, table.concat(facts, "\n") .. "\n")
t.checker(check .. " check " .. t.quote(factFile) .. " " .. t.quote(tmp .. "/work"),
  "openpyxl, LibreOffice and Gnumeric read the books and their copies")

t.finish("xlsx_writer_books")
