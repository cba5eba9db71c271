-- Dimensions of sheets: see dimensions.lua for what each entry holds.
--
-- Adding and inserting n sheets should cost n times one sheet; deleting the
-- first of n sheets (none of them with formulas) moves the places of the
-- others and nothing more, and the sheet added after it costs what a sheet
-- added in a row does; deleting the last of n sheets costs the same in a
-- book of many sheets as in a book of few; deleting an empty sheet beside
-- n cells of another sheet costs the same whatever n (the cells are not
-- looked at), and deleting a sheet that n formulas name costs n times one
-- formula; writing n formulas that each name another of n sheets should
-- cost n times one formula; making another sheet the active one costs the
-- same in a book of many sheets as in a book of few; a sheet added and
-- deleted again costs the same in a book of many sheets as in a book of
-- few.

local function makers(m)
  return { xls = m.CreateBook, xlsx = m.CreateXMLBook }
end

-- A book of the format with sheets S1..Sn.
local function bookOfSheets(m, format, n)
  local b = makers(m)[format]()
  for i = 1, n do assert(m.AddSheet(b, "S" .. i) ~= 0, m.GetErrorMessage(b)) end
  return b
end

local function addSheets(format)
  return {
    name = format .. "_add_sheets",
    what = "AddSheet of n sheets into a new ." .. format .. " book",
    sizes = { 1000, 4000 },
    expect = "linear",
    run = function(m, n)
      local b = makers(m)[format]()
      local c0 = os.clock()
      for i = 1, n do assert(m.AddSheet(b, "S" .. i) ~= 0, m.GetErrorMessage(b)) end
      local seconds = os.clock() - c0
      m.BookRelease(b)
      return seconds
    end,
  }
end

local function insertSheets(format)
  return {
    name = format .. "_insert_sheets",
    what = "InsertSheet of n sheets, each after the first, into a ." .. format .. " book of one sheet",
    sizes = { 1000, 4000 },
    expect = "linear",
    run = function(m, n)
      local b = bookOfSheets(m, format, 1)
      local c0 = os.clock()
      for i = 1, n do m.InsertSheet(b, 1, "I" .. i) end
      local seconds = os.clock() - c0
      assert(m.GetSheetCount(b) == n + 1, m.GetErrorMessage(b))
      m.BookRelease(b)
      return seconds
    end,
  }
end

-- An entry that makes a book of the format with n sheets and answers what
-- measure(m, book, n) answers (the seconds it timed, and a second figure).
local function onSheets(format, name, what, sizes, expect, measure)
  return {
    name = format .. "_" .. name,
    what = what:gsub("%%s", "." .. format),
    sizes = sizes,
    expect = expect,
    run = function(m, n)
      local b = bookOfSheets(m, format, n)
      local seconds, other = measure(m, b, n)
      m.BookRelease(b)
      return seconds, other
    end,
  }
end

local function deleteFirstSheet(format, sizes)
  return onSheets(format, "delete_first_sheet", "one DeleteSheet of the first sheet of a %s book of n sheets", sizes,
    "linear", function(m, b)
      local c0 = os.clock()
      assert(m.DeleteSheet(b, 0) == 1, m.GetErrorMessage(b))
      return os.clock() - c0
    end)
end

-- One AddSheet right after the first of n sheets was deleted, beside an
-- AddSheet in a row (the second figure, in milliseconds).
local function addAfterDelete(format, sizes)
  return onSheets(format, "add_after_delete", "one AddSheet right after a DeleteSheet of the first of n sheets of a %s book",
    sizes, "flat", function(m, b)
      local c0 = os.clock()
      assert(m.AddSheet(b, "InRow") ~= 0, m.GetErrorMessage(b))
      local inRow = os.clock() - c0
      assert(m.DeleteSheet(b, 0) == 1, m.GetErrorMessage(b))
      c0 = os.clock()
      assert(m.AddSheet(b, "After") ~= 0, m.GetErrorMessage(b))
      return os.clock() - c0, ("add_in_a_row_ms=%.3f"):format(inRow * 1000)
    end)
end

-- 200 DeleteSheet calls, each of the last sheet of a book of n sheets
-- (and the 200 deleted: the book holds n sheets after the last call), in
-- both formats side by side; a .xls book holds at most 65,535 sheets.
local function deleteLastSheet(sizes)
  local rounds = 200
  return {
    name = "delete_last_sheet",
    what = ("%d DeleteSheet calls, each of the last sheet of a book of n sheets (and those still to go)"):format(
      rounds),
    sizes = sizes,
    formats = { "xls", "xlsx" },
    most = { xls = 0xFFFF - rounds },
    expect = "flat",
    run = function(m, n, format)
      local b = bookOfSheets(m, format, n + rounds)
      local c0 = os.clock()
      for i = n + rounds - 1, n, -1 do assert(m.DeleteSheet(b, i) == 1, m.GetErrorMessage(b)) end
      local seconds = os.clock() - c0
      assert(m.GetSheetCount(b) == n, m.GetErrorMessage(b))
      m.BookRelease(b)
      return seconds
    end,
  }
end

-- A book whose first sheet holds n cells (numbers, 100 to a row), with
-- `empty` empty sheets after it.
local function bookBesideCells(m, format, n, empty)
  local b = bookOfSheets(m, format, 0)
  local data = m.AddSheet(b, "Data")
  for i = 0, n - 1 do
    assert(m.WriteNumber(data, math.floor(i / 100), i % 100, i), m.GetErrorMessage(b))
  end
  for i = 1, empty do assert(m.AddSheet(b, "E" .. i) ~= 0, m.GetErrorMessage(b)) end
  return b
end

-- 50 DeleteSheet calls, each of an empty sheet of a book whose other sheet
-- holds n cells.
local function deleteBesideCells(format, sizes)
  local rounds = 50
  return {
    name = format .. "_delete_beside_cells",
    what = ("%d DeleteSheet calls, each of an empty sheet beside a sheet of n cells of a .%s book"):format(rounds,
      format),
    sizes = sizes,
    expect = "flat",
    run = function(m, n)
      local b = bookBesideCells(m, format, n, rounds)
      local c0 = os.clock()
      for _ = 1, rounds do assert(m.DeleteSheet(b, 1) == 1, m.GetErrorMessage(b)) end
      local seconds = os.clock() - c0
      assert(m.GetSheetCount(b) == 1, m.GetErrorMessage(b))
      m.BookRelease(b)
      return seconds
    end,
  }
end

-- One DeleteSheet of a sheet that n formulas of another sheet name (each
-- becomes #REF!), beside n numbers on that sheet.
local function deleteNamedSheet(format, sizes)
  return {
    name = format .. "_delete_named_sheet",
    what = "one DeleteSheet of a sheet that n formulas of another sheet of a ." .. format .. " book name, beside n numbers",
    sizes = sizes,
    expect = "linear",
    run = function(m, n)
      local b = bookBesideCells(m, format, n, 0)
      local data = m.GetSheet(b, 0)
      assert(m.AddSheet(b, "Gone") ~= 0, m.GetErrorMessage(b))
      for i = 0, n - 1 do
        assert(m.WriteFormula(data, math.floor(i / 100), 100 + i % 100, "Gone!A1+" .. i), m.GetErrorMessage(b))
      end
      local c0 = os.clock()
      assert(m.DeleteSheet(b, 1) == 1, m.GetErrorMessage(b))
      local seconds = os.clock() - c0
      local text = m.ReadFormula(data, 0, 100)
      assert(text and not text:find("Gone"), text)
      m.BookRelease(b)
      return seconds
    end,
  }
end

-- 50 pairs of an AddSheet and a DeleteSheet of the sheet added, in a book
-- of n sheets: a delete reads only the parts stored since the one before
-- (for formulas of charts and tables that may name the sheet), never all
-- the book's parts again.
local function addDeletePairs(format, sizes)
  return onSheets(format, "add_delete_pairs", "50 pairs of AddSheet and DeleteSheet of the sheet added in a %s book of n sheets",
    sizes, "flat", function(m, b, n)
      assert(m.AddSheet(b, "First") ~= 0, m.GetErrorMessage(b))
      assert(m.DeleteSheet(b, n) == 1, m.GetErrorMessage(b))
      local c0 = os.clock()
      for i = 1, 50 do
        assert(m.AddSheet(b, "X" .. i) ~= 0, m.GetErrorMessage(b))
        assert(m.DeleteSheet(b, n) == 1, m.GetErrorMessage(b))
      end
      return (os.clock() - c0) / 50
    end)
end

-- 2,000 SetActiveSheetNumber calls, by turns on the first, the last and
-- the middle sheet of a book of n sheets.
local function setActiveSheet(format, sizes)
  return onSheets(format, "set_active_sheet", "2,000 SetActiveSheetNumber calls in a %s book of n sheets", sizes,
    "flat", function(m, b, n)
      local targets = { 0, n - 1, math.floor(n / 2) }
      local c0 = os.clock()
      for i = 1, 2000 do m.SetActiveSheetNumber(b, targets[i % 3 + 1]) end
      local seconds = os.clock() - c0
      assert(m.GetActiveSheetNumber(b) == targets[2000 % 3 + 1], m.GetErrorMessage(b))
      return seconds
    end)
end

local function sheetFormulas(format)
  return onSheets(format, "sheet_formulas",
    "WriteFormula of n formulas =Si!A1*2 on the first of n sheets of a %s book, each naming another sheet",
    { 1000, 8000 }, "linear", function(m, b, n)
      local first = m.GetSheet(b, 0)
      local c0 = os.clock()
      for i = 1, n do
        assert(m.WriteFormula(first, i - 1, 0, "=S" .. i .. "!A1*2"), m.GetErrorMessage(b))
      end
      return os.clock() - c0
    end)
end

return {
  addSheets("xls"),
  addSheets("xlsx"),
  insertSheets("xls"),
  insertSheets("xlsx"),
  deleteFirstSheet("xls", { 1000, 4000, 16000 }),
  deleteFirstSheet("xlsx", { 1600, 6400, 25600, 102400 }),
  addAfterDelete("xlsx", { 1600, 6400, 25600, 102400 }),
  deleteLastSheet({ 1600, 3200, 6400, 12800, 25600, 51200, 102400 }),
  addDeletePairs("xlsx", { 1600, 6400, 25600 }),
  deleteBesideCells("xls", { 16000, 63000, 250000, 1000000 }),
  deleteBesideCells("xlsx", { 16000, 63000, 250000, 1000000 }),
  deleteNamedSheet("xls", { 10000, 40000 }),
  deleteNamedSheet("xlsx", { 10000, 40000, 160000 }),
  -- A .xls book holds at most 65,535 sheets (the active one is a 16-bit
  -- index).
  setActiveSheet("xls", { 1000, 4000, 16000, 64000 }),
  setActiveSheet("xlsx", { 1600, 6400, 25600, 102400 }),
  sheetFormulas("xls"),
  sheetFormulas("xlsx"),
}
