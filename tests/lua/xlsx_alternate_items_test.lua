-- A block of markup compatibility (mc:AlternateContent) in a list whose
-- items are counted or named by their place is the item of the branch a
-- reader takes, as LibreOffice reads it: a book (made by
-- xlsx_alternate_items_check.py) with a block whose Choice requires the
-- writer's own namespace and whose Fallback holds the item in every such
-- list reads every sheet, text and number format at the place LibreOffice
-- gives it (a block whose Choice requires nothing, which no reader takes,
-- gives a number format the Fallback's date, and its cell reads as a
-- date); its copy saved unchanged, and its copy after a sheet added, a
-- new format (a copy of one that stands in a block) and a new text, keep
-- every block as written, and LibreOffice reads them as the original, the
-- new format at the place after the blocks. Then the real book of a Hancom
-- writer that wraps cell formats and fonts so (in the folder of real books
-- the peers open, CELVO_CORPUS_PEERS) loads, and every cell reads the
-- number format LibreOffice reads, in the book and in its copy.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local here = t.here()
local tmp = t.tempDir()
local checker = t.python .. " " .. t.quote(here .. "/xlsx_alternate_items_check.py")

local made = t.checker(checker .. " build " .. t.quote(tmp), "making the book")
if not made then t.finish("xlsx_alternate_items_test") end

local file, sheets, cells, source = nil, {}, {}, nil
for line in made:gmatch("[^\n]+") do
  local f = t.fields(line)
  if f[1] == "BOOK" then file = tmp .. "/" .. f[2]
  elseif f[1] == "SHEET" then sheets[#sheets + 1] = f[2]
  elseif f[1] == "CELL" then
    cells[#cells + 1] = { row = tonumber(f[2]), col = tonumber(f[3]), kind = f[4], value = f[5], format = f[6] }
  elseif f[1] == "SOURCE" then source = { row = tonumber(f[2]), col = tonumber(f[3]) }
  end
end
t.eq(file ~= nil and #cells > 0 and source ~= nil, true, "the fixture names its book and cells")

-- The text of a cell's number format: its custom text, "General" for
-- format 0, "builtin:<id>" for another built-in one.
local function formatText(book, sheet, row, col)
  local format = sheet and m.GetCellFormat(sheet, row, col)
  if not format or format == 0 then return "no format" end
  local id = m.GetFormatNumFormat(format)
  if id == 0 then return "General" end
  local text = m.BookGetCustomNumFormat(book, id)
  return text or ("builtin:" .. id)
end

local function readBook(book, label, extraSheets)
  t.eq(m.GetSheetCount(book), #sheets + #extraSheets, label .. ": the sheets")
  for i, name in ipairs(sheets) do
    t.eq(m.GetSheetName(m.GetSheet(book, i - 1)), name, ("%s: sheet %d"):format(label, i - 1))
  end
  for i, name in ipairs(extraSheets) do
    t.eq(m.GetSheetName(m.GetSheet(book, #sheets + i - 1)), name, ("%s: sheet %d"):format(label, #sheets + i - 1))
  end
  local sheet = m.GetSheet(book, 0)
  for _, c in ipairs(cells) do
    local what = ("%s %d,%d"):format(label, c.row, c.col)
    if c.kind == "n" then
      t.eq(m.ReadNumber(sheet, c.row, c.col), tonumber(c.value), what .. ": the number")
      t.eq(m.GetCellIsDate(sheet, c.row, c.col), c.format:find("yyyy", 1, true) ~= nil, what .. ": a date")
    else
      t.eq(m.ReadString(sheet, c.row, c.col), c.value, what .. ": the text")
    end
    t.eq(formatText(book, sheet, c.row, c.col), c.format == "" and "General" or c.format, what .. ": the number format")
  end
end

local book = m.CreateXMLBook()
t.eq(m.Load(book, file), true, "the book loads: " .. tostring(m.GetErrorMessage(book)))
readBook(book, "the book", {})
local same = tmp .. "/same.xlsx"
t.eq(m.Save(book, same), true, "the copy saves: " .. tostring(m.GetErrorMessage(book)))

-- A sheet, a format copied from one that stands in a block with a number
-- format of its own, and a text, each added after the blocks of its list.
local added = m.AddSheet(book, "Added")
t.eq(added ~= 0, true, "AddSheet: " .. tostring(m.GetErrorMessage(book)))
local first = m.GetSheet(book, 0)
local format = m.BookAddFormat(book, m.GetCellFormat(first, source.row, source.col))
t.eq(format ~= 0, true, "BookAddFormat: " .. tostring(m.GetErrorMessage(book)))
local id = m.BookAddCustomNumFormat(book, "0.00000")
m.SetFormatNumFormat(format, id)
t.eq(m.GetErrorMessage(book), "ok", "SetFormatNumFormat")
for _, at in ipairs({ { first, 10 }, { added, 0 } }) do
  t.eq(m.WriteNumber(at[1], at[2], 0, 1.23456), true, "WriteNumber")
  m.SetCellFormat(at[1], at[2], 0, format)
end
t.eq(m.WriteString(first, 11, 0, "new text"), true, "WriteString")
local edited = tmp .. "/edited.xlsx"
t.eq(m.Save(book, edited), true, "the edited copy saves: " .. tostring(m.GetErrorMessage(book)))
m.BookRelease(book)

for _, copy in ipairs({ { same, {} }, { edited, { "Added" } } }) do
  local again = m.CreateXMLBook()
  t.eq(m.Load(again, copy[1]), true, copy[1] .. " loads: " .. tostring(m.GetErrorMessage(again)))
  readBook(again, copy[1], copy[2])
  if #copy[2] > 0 then
    local s = m.GetSheet(again, 0)
    t.eq(formatText(again, s, 10, 0), "0.00000", "the new format of the first sheet")
    t.eq(formatText(again, m.GetSheet(again, 3), 0, 0), "0.00000", "the new format of the new sheet")
    t.eq(m.ReadString(s, 11, 0), "new text", "the new text")
  end
  m.BookRelease(again)
end

local report = t.checker(("%s compare %s %s %s"):format(checker, t.quote(file), t.quote(same), t.quote(edited)),
  "LibreOffice reads the book and its copies alike")
if report then io.write(report) end

-- The real book of a Hancom writer, where the folder of the peers' books
-- is given.
local peers = os.getenv("CELVO_CORPUS_PEERS") or ""
local hancom = peers .. "/xlsx/poi__style-alternate-content.xlsx"
if peers == "" then
  print("NOTE the real book of a Hancom writer is not read: CELVO_CORPUS_PEERS is not set")
else
  local h = m.CreateXMLBook()
  t.eq(m.Load(h, hancom), true, "the Hancom book loads: " .. tostring(m.GetErrorMessage(h)))
  local facts = {}
  for i = 0, m.GetSheetCount(h) - 1 do
    local s = m.GetSheet(h, i)
    local name = m.GetSheetName(s)
    facts[#facts + 1] = "SHEET\t" .. name
    for r = m.GetFirstRow(s), m.GetLastRow(s) - 1 do
      for c = m.GetFirstColumn(s), m.GetLastColumn(s) - 1 do
        if m.GetCellType(s, r, c) ~= 0 then
          facts[#facts + 1] = ("FORMAT\t%s\t%d\t%d\t%s"):format(name, r, c, formatText(h, s, r, c))
        end
      end
    end
  end
  t.eq(#facts > 10, true, "the Hancom book's cells are read")
  local copy = tmp .. "/hancom-copy.xlsx"
  t.eq(m.Save(h, copy), true, "the Hancom book saves: " .. tostring(m.GetErrorMessage(h)))
  m.BookRelease(h)
  local factsPath = tmp .. "/hancom-facts.tsv"
  local out = assert(io.open(factsPath, "w"))
  out:write(table.concat(facts, "\n"), "\n")
  out:close()
  local said = t.checker(("%s formats %s %s %s"):format(checker, t.quote(hancom), t.quote(factsPath), t.quote(copy)),
    "LibreOffice reads the Hancom book's number formats as the module")
  if said then io.write(said) end
end

os.execute("rm -rf " .. t.quote(tmp))
t.finish("xlsx_alternate_items_test")
