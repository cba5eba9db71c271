-- What the engine only carries is never refused for what its schema asks
-- of its children (see xlsx_carried_content_check.py, which makes the books
-- and holds the table of what each cell reads): an extension without
-- content in the workbook, a worksheet, the styles and the shared strings,
-- of a URI a later edition defines and of one nobody does, as an empty
-- element and with an end tag; a gradient stop without its colour, a
-- phonetic run without its text, a colour scale of one value; elements
-- without a required attribute the engine only carries (a phonetic run's
-- sb or eb, a dimension's ref, a sheet format's default row height, a
-- header or footer margin, a cell style's xfId, a font scheme's value).
-- Each book loads and reads its cells, is saved unchanged and saved after
-- an edit (A2 the number 7, B2 the text "new"), and each copy loads again
-- alike. A book without a required attribute the engine acts on, whose
-- absence leaves it nothing sound to do, is refused, the message naming
-- the attribute, its element and the part,
-- and the book it was loaded into stays as it was. The real books of the
-- peers' next folder (an empty extension in the workbook, a phonetic run
-- without its sb and eb) load, are saved unchanged and after a number
-- written below their cells, and their cells are written out for the
-- checker. The checker then has LibreOffice (one run for every book and
-- copy) and openpyxl read them, and finds each carried element in the
-- copies as read.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local here = t.here()
local tmp = t.tempDir()
local checker = t.python .. " " .. t.quote(here .. "/xlsx_carried_content_check.py")
-- The peers' next folder of real books, as the test command gives it; the
-- script runs the rest without it, and ends as skipped.
local peersNext = os.getenv("CELVO_CORPUS_PEERS_NEXT") or ""
if peersNext == "" then t.skip("the peers' next folder is not given (set CELVO_CORPUS_PEERS_NEXT_DIR)") end

local made = t.checker(checker .. " build " .. t.quote(tmp), "making the books")
if not made then t.finish("xlsx_carried_content_test") end

local books, cells, refused = {}, {}, {}
for line in made:gmatch("[^\n]+") do
  local fields = t.fields(line)
  if fields[1] == "REFUSED" then
    refused[#refused + 1] = { file = fields[2], message = fields[3] }
  elseif fields[1] == "BOOK" then
    books[#books + 1] = fields[2]
    cells[fields[2]] = {}
  elseif fields[1] == "CELL" then
    local list = cells[fields[2]]
    list[#list + 1] = { row = tonumber(fields[3]), col = tonumber(fields[4]), kind = fields[5], value = fields[6] }
  end
end
t.eq(#books > 0 and #refused > 0, true, "the fixture names its books")

local function readCells(handle, list, label)
  local sheet = m.GetSheet(handle, 0)
  for _, c in ipairs(list) do
    local what = ("%s %d,%d"):format(label, c.row, c.col)
    if c.kind == "s" then
      t.eq(m.GetCellType(sheet, c.row, c.col), 2, what .. " is a string")
      t.eq(m.ReadString(sheet, c.row, c.col), c.value, what .. " text")
    else
      t.eq(m.GetCellType(sheet, c.row, c.col), 1, what .. " is a number")
      t.eq(m.ReadNumber(sheet, c.row, c.col), tonumber(c.value), what .. " number")
    end
  end
end

-- Loads a book, or fails the check naming the message.
local function loaded(path, label)
  local handle = m.CreateXMLBook()
  local ok = m.Load(handle, path)
  t.eq(ok, true, label .. " loads: " .. tostring(m.GetErrorMessage(handle)))
  if not ok then
    m.BookRelease(handle)
    return nil
  end
  return handle
end

local edits = {
  { row = 1, col = 0, kind = "n", value = "7" },
  { row = 1, col = 1, kind = "s", value = "new" },
}

for _, file in ipairs(books) do
  local handle = loaded(tmp .. "/" .. file, file)
  if handle then
    readCells(handle, cells[file], file)
    t.eq(m.Save(handle, tmp .. "/saved-" .. file), true, file .. " saves: " .. tostring(m.GetErrorMessage(handle)))
    local sheet = m.GetSheet(handle, 0)
    t.eq(m.WriteNumber(sheet, 1, 0, 7), true, file .. ": A2 written")
    t.eq(m.WriteString(sheet, 1, 1, "new"), true, file .. ": B2 written")
    t.eq(m.Save(handle, tmp .. "/edited-" .. file), true, file .. " saves edited: " .. tostring(m.GetErrorMessage(handle)))
    m.BookRelease(handle)
    for _, copy in ipairs({ "saved-", "edited-" }) do
      local again = loaded(tmp .. "/" .. copy .. file, copy .. file)
      if again then
        readCells(again, cells[file], copy .. file)
        if copy == "edited-" then readCells(again, edits, copy .. file) end
        m.BookRelease(again)
      end
    end
  end
end

for _, r in ipairs(refused) do
  local handle = m.CreateXMLBook()
  m.WriteNumber(m.AddSheet(handle, "Kept"), 0, 0, 5)
  t.eq(m.Load(handle, tmp .. "/" .. r.file), false, r.file .. " is refused")
  t.eq(m.GetErrorMessage(handle), r.message, r.file .. ": the message")
  t.eq(m.GetSheetCount(handle), 1, r.file .. ": the refused load leaves the book")
  t.eq(m.ReadNumber(m.GetSheet(handle, 0), 0, 0), 5, r.file .. ": the refused load leaves the cells")
  m.BookRelease(handle)
end

-- A text in a line of the cells' files: a backslash, a tab, a carriage
-- return and a line feed as \\, \t, \r and \n.
local function escaped(text)
  return (text:gsub("[\\\t\r\n]", { ["\\"] = "\\\\", ["\t"] = "\\t", ["\r"] = "\\r", ["\n"] = "\\n" }))
end

-- The cells of the first sheet of a book, one line each: row, column, kind
-- ("n" or "s") and value (a number in the shortest text that reads back, a
-- text escaped).
-- With `formulas`, a formula cell gives its formula (kind "f") in place of
-- its result: a book whose cells changed is saved without its formulas'
-- results, for the applications to compute them.
local function sheetCells(handle, formulas)
  local sheet = m.GetSheet(handle, 0)
  local out = {}
  for r = m.GetFirstRow(sheet), m.GetLastRow(sheet) - 1 do
    for c = m.GetFirstColumn(sheet), m.GetLastColumn(sheet) - 1 do
      local kind = m.GetCellType(sheet, r, c)
      if formulas and m.GetCellIsFormula(sheet, r, c) then
        out[#out + 1] = ("%d\t%d\tf\t%s"):format(r, c, m.ReadFormula(sheet, r, c))
      elseif kind == 1 then
        local n = m.ReadNumber(sheet, r, c)
        local text = ("%.15g"):format(n)
        if tonumber(text) ~= n then text = ("%.17g"):format(n) end
        out[#out + 1] = ("%d\t%d\tn\t%s"):format(r, c, text)
      elseif kind == 2 then
        out[#out + 1] = ("%d\t%d\ts\t%s"):format(r, c, escaped(m.ReadString(sheet, r, c)))
      end
    end
  end
  return table.concat(out, "\n") .. (#out > 0 and "\n" or "")
end

local real = 0
if peersNext ~= "" then
  local list = io.popen("ls " .. t.quote(peersNext .. "/xlsx") .. "/*.xlsx 2>/dev/null")
  for path in list:lines() do
    local name = path:match("([^/]+)$")
    real = real + 1
    local handle = loaded(path, name)
    if handle then
      local before = sheetCells(handle)
      t.writeFile(tmp .. "/cells-" .. name .. ".tsv", before)
      t.eq(m.Save(handle, tmp .. "/saved-" .. name), true, name .. " saves: " .. tostring(m.GetErrorMessage(handle)))
      local sheet = m.GetSheet(handle, 0)
      t.eq(m.WriteNumber(sheet, m.GetLastRow(sheet), 0, 7), true, name .. ": a number written below the cells")
      local after, afterFormulas = sheetCells(handle), sheetCells(handle, true)
      t.writeFile(tmp .. "/cells-edited-" .. name .. ".tsv", after)
      t.eq(m.Save(handle, tmp .. "/edited-" .. name), true, name .. " saves edited: " .. tostring(m.GetErrorMessage(handle)))
      m.BookRelease(handle)
      for _, copy in ipairs({ "saved-", "edited-" }) do
        local again = loaded(tmp .. "/" .. copy .. name, copy .. name)
        if again then
          if copy == "saved-" then
            t.eq(sheetCells(again), before, copy .. name .. " reads as the book did")
          else
            t.eq(sheetCells(again, true), afterFormulas, copy .. name .. " reads as the book did")
          end
          m.BookRelease(again)
        end
      end
    end
  end
  list:close()
end

local report = t.checker(checker .. " compare " .. t.quote(tmp) .. (peersNext ~= "" and " " .. t.quote(peersNext) or ""),
  "LibreOffice and openpyxl read the books and their copies, which keep what was carried")
if report then io.write(report) end
print(("%d books, %d refused, %d real books"):format(#books, #refused, real))

os.execute("rm -rf " .. t.quote(tmp))
t.finish("xlsx_carried_content_test")
