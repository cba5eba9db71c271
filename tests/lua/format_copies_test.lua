-- Formats copied by BookAddFormat from books as other programs write them
-- (format_copies_fixture.py): number formats defined under ids below the
-- custom range (in a .xlsx and a .xls book) or redefining a built-in id
-- (.xlsx) travel by their text into
-- books of both formats, and colours of theme, RGB and index take entries of
-- a .xls book's palette. A copy shows what its source shows: the colours of
-- a .xls book whose palette is its own, theme colours and tints, and font
-- sizes of a fraction of a point, copied into new books of both formats, a
-- .xlsx book with a theme and a .xls book with a palette of its own. A new
-- .xls book carries the texts of the built-in currency and accounting
-- formats. xlrd, openpyxl and LibreOffice read the saved books
-- (format_copies_check.py).
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local tmp = t.tempDir()
local source = tmp .. "/source.xlsx"
local out, status = t.run(("%s %s %s"):format(t.python, t.quote(t.here() .. "/format_copies_fixture.py"),
  t.quote(source)))
t.eq(status, 0, "the fixture is written: " .. out)

local facts = {}
local function fact(...) facts[#facts + 1] = table.concat({ ... }, "\t") end

-- A .xls book whose custom number format has id 61, as Gnumeric writes.
local KG = "0.00 \"kg\""
local made = m.CreateBook()
local madeFormat = m.BookAddFormat(made, 0)
m.SetFormatNumFormat(madeFormat, m.BookAddCustomNumFormat(made, KG))
local madeSheet = m.AddSheet(made, "Source")
t.eq(m.WriteNumber(madeSheet, 0, 0, 123456), true, "the .xls fixture's cell")
m.SetCellFormat(madeSheet, 0, 0, madeFormat)
t.eq(m.Save(made, tmp .. "/made.xls"), true, "Save of the .xls fixture: " .. m.GetErrorMessage(made))
m.BookRelease(made)
local xlsSource = tmp .. "/source.xls"
out, status = t.run(("%s %s %s %s"):format(t.python, t.quote(t.here() .. "/format_copies_fixture.py"),
  t.quote(tmp .. "/made.xls"), t.quote(xlsSource)))
t.eq(status, 0, "the .xls fixture is renumbered: " .. out)

-- The rows of the copies: value, the number format text its source defines
-- (nil: General), and the source book and row (the .xlsx fixture's row of
-- the same place when not given).
-- `xls`: what the checker expects of the copy in a .xls book beyond the
-- colours the source shows (format_copies_check.py).
local rows = {
  { 123456, KG, lo = "123456.00 kg" },
  { 1234.5, "0.000", lo = "1234.500" },
  { 1, nil, fill = "theme" },
  { 2, nil, fill = "FF0000", border = "0000FF", font = "00FF00" },
  { 3, nil, fill = "tint" },
  { 123456, KG, lo = "123456.00 kg", from = "xls", row = 0, id = 61 },
  -- Theme colours and tints, fonts of 8.25 and 10.5 points.
  { 4, nil, row = 5 },
  { 5, nil, row = 6 },
  -- A pattern without a background colour: its background is the system's
  -- (65) in a .xls book; a font of 15.75 points.
  { 6, nil, row = 7, xls = "back-index=65" },
  -- FF00FF darkened by 0.25 is BF00BF, nearest the purple entry, not navy.
  { 7, nil, row = 8, xls = "fore-colour=800080" },
  -- 0000FF is held by entries 12 and 39 of the default palette: the first.
  { 8, nil, row = 9, xls = "fore-index=12" },
  { 9, nil, row = 10 },
  { 10, KG, row = 11 },
  -- The .xls book whose palette is its own.
  { 11, nil, from = "palette", row = 0 },
  { 12, nil, from = "palette", row = 1 },
  { 13, nil, from = "palette", row = 2 },
  { 14, nil, from = "palette", row = 3 },
}
local sourcePaths = { xlsx = source, xls = xlsSource, palette = tmp .. "/palette.xls" }

local sourceBooks = {
  xlsx = { m.CreateXMLBook, source }, xls = { m.CreateBook, xlsSource }, palette = { m.CreateBook, sourcePaths.palette },
}
for name, s in pairs(sourceBooks) do
  local b = s[1]()
  t.eq(m.Load(b, s[2]), true, "Load of the " .. name .. " fixture: " .. m.GetErrorMessage(b))
  sourceBooks[name] = { book = b, sheet = m.GetSheet(b, 0) }
end
local function sourceFormat(i, r)
  local s = sourceBooks[r.from or "xlsx"]
  return m.GetCellFormat(s.sheet, r.row or i - 1, 0), s.book
end
for i, r in ipairs(rows) do
  if r[2] then
    local format, b = sourceFormat(i, r)
    local id = m.GetFormatNumFormat(format)
    if r.id then t.eq(id, r.id, "the fixture's format of row " .. i .. " has id " .. r.id) end
    t.eq(m.BookGetCustomNumFormat(b, id), r[2], "the fixture defines the text of row " .. i)
  end
end

-- The books copied into: new ones of both formats, whose cells the checker
-- also reads as named above, and books loaded from the fixtures: a .xlsx
-- book with a theme (its sheet "Copies" empty) and the .xls book whose
-- palette is its own (a sheet "Copies" added after its first).
local function loaded(path, make)
  return function()
    local b = make()
    t.eq(m.Load(b, path), true, "Load of " .. path .. ": " .. m.GetErrorMessage(b))
    return b
  end
end
local targets = {
  { "xls", m.CreateBook, named = true },
  { "xlsx", m.CreateXMLBook, named = true },
  { "xlsx", loaded(tmp .. "/themed.xlsx", m.CreateXMLBook), file = "themed", has = true },
  { "xls", loaded(sourcePaths.palette, m.CreateBook), file = "palette", sheet = 1 },
}
for _, target in ipairs(targets) do
  local name = target[1]
  local book = target[2]()
  local sheet = target.has and m.GetSheet(book, 0) or m.AddSheet(book, "Copies")
  for i, r in ipairs(rows) do
    local where = ("%s: the format of row %d"):format(name, i)
    local copy = m.BookAddFormat(book, (sourceFormat(i, r)))
    t.eq(m.GetErrorMessage(book), "ok", where .. ": BookAddFormat")
    t.eq(m.WriteNumber(sheet, i - 1, 0, r[1]), true, where .. ": WriteNumber")
    m.SetCellFormat(sheet, i - 1, 0, copy)
    if r[2] then
      t.eq(m.BookGetCustomNumFormat(book, m.GetFormatNumFormat(copy)), r[2], where .. ": the number format text")
      t.eq(m.GetCellIsDate(sheet, i - 1, 0), false, where .. ": not a date")
    end
  end
  local path = ("%s/copies-%s%s.%s"):format(tmp, name, target.file and "-" .. target.file or "", name)
  t.eq(m.Save(book, path), true, name .. ": Save: " .. m.GetErrorMessage(book))
  for i, r in ipairs(rows) do
    if target.named then
      fact("cell", path, i - 1, r[2] or "", r.lo or "", r.fill or "", r.border or "", r.font or "")
    end
    fact("copy", sourcePaths[r.from or "xlsx"], 0, r.row or i - 1, path, target.sheet or 0, i - 1,
      name == "xls" and r.xls or "")
  end
  m.BookRelease(book)
end
for _, s in pairs(sourceBooks) do m.BookRelease(s.book) end

-- A new .xls book: the built-in currency and accounting formats show their
-- currency signs, as in a .xlsx book.
local currency = { 5, 6, 7, 8, 41, 42, 43, 44 }
for _, made in ipairs({ { "xls", m.CreateBook }, { "xlsx", m.CreateXMLBook } }) do
  local book = made[2]()
  local sheet = m.AddSheet(book, "Currency")
  for i, id in ipairs(currency) do
    local f = m.BookAddFormat(book, 0)
    m.SetFormatNumFormat(f, id)
    t.eq(m.WriteNumber(sheet, i - 1, 0, 1234.5), true, made[1] .. ": WriteNumber")
    m.SetCellFormat(sheet, i - 1, 0, f)
  end
  local path = ("%s/currency-%s.%s"):format(tmp, made[1], made[1])
  t.eq(m.Save(book, path), true, made[1] .. ": Save: " .. m.GetErrorMessage(book))
  for i, id in ipairs(currency) do fact("currency", path, i - 1, id) end
  m.BookRelease(book)
end

local factFile = tmp .. "/facts.tsv"
t.writeFile(factFile, table.concat(facts, "\n") .. "\n")
t.checker(("%s %s %s"):format(t.python, t.quote(t.here() .. "/format_copies_check.py"), t.quote(factFile)),
  "xlrd, openpyxl and LibreOffice read the copied formats and the currency formats")

t.finish("format_copies")
