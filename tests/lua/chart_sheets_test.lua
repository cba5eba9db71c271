-- The chart sheets of a .xlsx book made by openpyxl (a worksheet, a hidden
-- chart sheet whose content is protected, a worksheet, a visible chart sheet
-- without protection, a worksheet): every sheet that GetSheetCount counts
-- has a handle, as a .xls chart sheet has; a chart sheet's name, hidden
-- state and protection read, it holds no cells and every write of cells is
-- refused with "a chart sheet holds no cells"; its handle follows it through
-- inserted and deleted sheets and ends with it; saved, openpyxl finds every
-- chart sheet with its chart, and the bytes of its part are those read.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local here = t.here()
local tmp = t.tempDir()
local check = t.quote(here .. "/chart_sheets_check.py")
local fixture = tmp .. "/charts.xlsx"
if not t.checker(("%s %s make %s"):format(t.python, check, t.quote(fixture)), "openpyxl makes the fixture") then
  t.finish("chart_sheets_test")
end

local NO_CELLS = "a chart sheet holds no cells"
local SHEETS = {
  { name = "Data", chart = false, hidden = false, protected = false },
  { name = "Chart One", chart = true, hidden = true, protected = true },
  { name = "Middle", chart = false, hidden = false, protected = false },
  { name = "Chart Two", chart = true, hidden = false, protected = false },
  { name = "After", chart = false, hidden = false, protected = false },
}

local books = {}
local function loaded()
  local b = m.CreateXMLBook()
  books[#books + 1] = b
  assert(m.Load(b, fixture), m.GetErrorMessage(b))
  return b
end
local function releaseAll()
  for _, b in ipairs(books) do pcall(m.BookRelease, b) end
  books = {}
end

-- The sheet handles of a book by name, every sheet counted read on the way.
local function sheetsByName(b, what)
  local byName = {}
  for i = 0, m.GetSheetCount(b) - 1 do
    local s = m.GetSheet(b, i)
    t.eq(s ~= nil and s ~= 0, true, what .. ": sheet " .. i .. " has a handle (" .. m.GetErrorMessage(b) .. ")")
    if s and s ~= 0 then byName[m.GetSheetName(s)] = s end
  end
  return byName
end

-- The writes of cells refused on a chart sheet, each with the value it
-- answers; the message tells the refusal.
local WRITES = {
  { "WriteString", function(s) return m.WriteString(s, 0, 0, "text") end, false },
  { "WriteNumber", function(s) return m.WriteNumber(s, 0, 0, 1.5) end, false },
  { "WriteBool", function(s) return m.WriteBool(s, 0, 0, 1) end, false },
  { "WriteFormula", function(s) return m.WriteFormula(s, 0, 0, "1+1") end, false },
  { "WriteBlank", function(s, f) return m.WriteBlank(s, 0, 0, f) end, false },
  { "WriteBlank of format 0", function(s) return m.WriteBlank(s, 0, 0, 0) end, false },
  { "WriteNumber off the sheet", function(s) return m.WriteNumber(s, -1, 0, 1) end, false },
  { "SetCellFormat", function(s, f) return m.SetCellFormat(s, 0, 0, f) end, nil },
  { "ClearCells", function(s) return m.ClearCells(s, 0, 3, 0, 3) end, true },
}

local cases = {
  { "every sheet counted has a handle, with its name, state and protection", function()
    local b = loaded()
    t.eq(m.GetSheetCount(b), #SHEETS, "the sheets counted")
    for i, want in ipairs(SHEETS) do
      local s = m.GetSheet(b, i - 1)
      t.eq(s ~= nil and s ~= 0, true, want.name .. " has a handle (" .. m.GetErrorMessage(b) .. ")")
      if s and s ~= 0 then
        t.eq(m.GetSheet(b, i - 1), s, want.name .. ": the same handle asked again")
        t.eq(m.GetSheetName(s), want.name, want.name .. ": its name")
        t.eq(m.GetSheetIsHidden(s), want.hidden, want.name .. ": hidden")
        t.eq(m.GetSheetIsProtected(s), want.protected, want.name .. ": protected")
      end
    end
  end },
  { "a chart sheet holds no cells", function()
    local b = loaded()
    local s = sheetsByName(b, "loaded")["Chart One"]
    t.eq(m.GetFirstRow(s), 0, "first row")
    t.eq(m.GetLastRow(s), 0, "last row")
    t.eq(m.GetFirstColumn(s), 0, "first column")
    t.eq(m.GetLastColumn(s), 0, "last column")
    t.eq(m.GetCellType(s, 0, 0), 0, "the type of a cell")
    t.eq(m.ReadString(s, 0, 0), nil, "a text read")
    t.eq(m.GetCellFormat(s, 0, 0), 0, "a cell's format")
  end },
  { "every write of cells to a chart sheet is refused, and the book stays as it was", function()
    local b = loaded()
    local f = m.BookAddFormat(b, 0)
    for _, name in ipairs({ "Chart One", "Chart Two" }) do
      local s = sheetsByName(b, "loaded")[name]
      for _, w in ipairs(WRITES) do
        local what = name .. ": " .. w[1]
        t.eq(w[2](s, f), w[3], what .. " answers")
        t.eq(m.GetErrorMessage(b), NO_CELLS, what .. ": the message")
        t.eq(m.GetCellType(s, 0, 0), 0, what .. ": no cell")
        t.eq(m.GetLastRow(s), 0, what .. ": no row")
      end
    end
    -- The worksheets still take cells.
    local data = sheetsByName(b, "loaded")["Data"]
    t.eq(m.WriteString(data, 9, 0, "kept"), true, "a worksheet takes a cell: " .. m.GetErrorMessage(b))
    local path = tmp .. "/refused.xlsx"
    t.eq(m.Save(b, path), true, "Save: " .. m.GetErrorMessage(b))
    local report = t.checker(("%s %s read %s %s"):format(t.python, check, t.quote(path), t.quote(fixture)),
      "openpyxl reads the book saved after refused writes") or ""
    for _, line in ipairs({ "sheet Chart One: kind=chartsheet hidden=1 charts=1",
      "sheet Chart Two: kind=chartsheet hidden=0 charts=1", "part xl/chartsheets/sheet1.xml: same",
      "part xl/chartsheets/sheet2.xml: same" }) do
      t.eq(report:find(line, 1, true) ~= nil, true, "saved after refused writes: " .. line)
    end
  end },
  { "a chart sheet's handle follows it through inserted and deleted sheets, and ends with it", function()
    local b = loaded()
    local before = sheetsByName(b, "loaded")
    m.InsertSheet(b, 0, "First")
    t.eq(m.GetErrorMessage(b), "ok", "InsertSheet")
    t.eq(m.GetSheetName(before["Chart One"]), "Chart One", "after an insert, the chart sheet's name")
    t.eq(m.GetSheet(b, 2), before["Chart One"], "after an insert, its handle at its new place")
    t.eq(m.GetSheetIsHidden(before["Chart One"]), true, "after an insert, its state")
    t.eq(m.DeleteSheet(b, 1), 1, "DeleteSheet of Data: " .. m.GetErrorMessage(b))
    t.eq(m.GetSheetName(before["Chart Two"]), "Chart Two", "after a delete, the other chart sheet's name")
    t.eq(m.GetSheet(b, 3), before["Chart Two"], "after a delete, its handle at its new place")
    t.eq(m.DeleteSheet(b, 1), 1, "DeleteSheet of Chart One: " .. m.GetErrorMessage(b))
    local raised = t.errorOf(m.GetSheetName, before["Chart One"])
    t.eq(raised and raised:find("invalid handle", 1, true) ~= nil, true, "the deleted chart sheet's handle ends")
    t.eq(m.GetSheetName(before["Chart Two"]), "Chart Two", "the chart sheet left keeps its name")
    local names = {}
    for i = 0, m.GetSheetCount(b) - 1 do names[#names + 1] = m.GetSheetName(m.GetSheet(b, i)) end
    t.eq(table.concat(names, ","), "First,Middle,Chart Two,After", "the sheets left")
    local path = tmp .. "/deleted.xlsx"
    t.eq(m.Save(b, path), true, "Save: " .. m.GetErrorMessage(b))
    local report = t.checker(("%s %s read %s %s"):format(t.python, check, t.quote(path), t.quote(fixture)),
      "openpyxl reads the book saved after a chart sheet was deleted") or ""
    t.eq(report:find("sheet Chart Two: kind=chartsheet hidden=0 charts=1", 1, true) ~= nil, true,
      "the chart sheet left is saved with its chart")
    t.eq(report:find("Chart One", 1, true), nil, "the deleted chart sheet is not saved")
    -- A load ends the handles of the sheets it replaces, chart sheets too.
    t.eq(m.Load(b, fixture), true, "Load: " .. m.GetErrorMessage(b))
    raised = t.errorOf(m.GetSheetName, before["Chart Two"])
    t.eq(raised and raised:find("invalid handle", 1, true) ~= nil, true, "a load ends a chart sheet's handle")
    t.eq(m.GetSheetName(m.GetSheet(b, 1)), "Chart One", "the chart sheet loaded again")
  end },
  { "a book with chart sheets, saved and loaded again, keeps them", function()
    local b = loaded()
    local path = tmp .. "/again.xlsx"
    t.eq(m.Save(b, path), true, "Save: " .. m.GetErrorMessage(b))
    local again = m.CreateXMLBook()
    books[#books + 1] = again
    t.eq(m.Load(again, path), true, "Load again: " .. m.GetErrorMessage(again))
    local byName = sheetsByName(again, "loaded again")
    for _, want in ipairs(SHEETS) do
      local s = byName[want.name]
      t.eq(s ~= nil, true, want.name .. " is there again")
      if s then
        t.eq(m.GetSheetIsHidden(s), want.hidden, want.name .. " again: hidden")
        t.eq(m.GetSheetIsProtected(s), want.protected, want.name .. " again: protected")
      end
    end
  end },
}

for _, c in ipairs(cases) do
  local before = t.failed
  local ok, err = pcall(c[2])
  releaseAll()
  t.eq(ok, true, c[1] .. " raised " .. tostring(err))
  if t.failed > before then print("in: " .. c[1]) end
end

os.execute("rm -rf " .. t.quote(tmp))
t.finish("chart_sheets_test")
