-- Array formulas over both formats: an array formula changes only as a
-- whole. A write of any kind, a ClearCells or the destination of a copy that
-- would change part of an array (its first cell, which holds the formula,
-- too) is refused with "can't change part of an array" and leaves every
-- cell as it was; a ClearCells that holds the whole array removes it, a
-- write over an array of one cell replaces it, and SetCellFormat stays
-- allowed. One table of cases runs on a .xls and a .xlsx book made by
-- made_books.py (the .xlsx one holds a dynamic array as the applications
-- write it); each book is saved, read back through the module,
-- and its arrays checked by openpyxl (the .xls books through LibreOffice).
-- A real book with a dynamic array, from the corpus, ends the script.
--
-- Where the formats differ by nature: the other cells of a .xls array hold
-- formulas that point at its first cell, those of a .xlsx array only
-- values; the cases compare each cell with what it read before the call
-- (and a .xlsx book saved after a change holds no result of a formula).
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local tmp = t.tempDir()
local part = "can't change part of an array"
local formats, releaseAll = t.bookFormats(m)

if not t.checker(t.python .. " " .. t.quote(t.here() .. "/made_books.py") .. " " .. t.quote(tmp),
  "the books with array formulas are made") then
  t.finish("array_formulas_test")
end

-- The places of the fixture (rows and columns from 0): the array B13:B17
-- held by B13, the array of one cell D13, the number 9 in F13, the array
-- of one row by two columns H13:I13 and the array of two by two H16:I17.
local B, D, F, H, I = 1, 3, 5, 7, 8
-- Each array: the cell that holds it, its block, its first and last row
-- and its first and last column.
local arrays = {
  { "B13", "B13:B17", 12, 16, B, B },
  { "D13", "D13", 12, 12, D, D },
  { "H13", "H13:I13", 12, 12, H, I },
  { "H16", "H16:I17", 15, 16, H, I },
}

-- What a cell reads as: its type, whether it holds a formula, the formula
-- and the number.
local function cellState(sheet, row, col)
  local text = m.ReadFormula(sheet, row, col)
  return ("%s/%s/%s/%s"):format(tostring(m.GetCellType(sheet, row, col)), tostring(m.GetCellIsFormula(sheet, row, col)),
    tostring(text), tostring((m.ReadNumber(sheet, row, col))))
end

local function snapshot(sheet)
  local s = {}
  for row = 10, 22 do
    for col = 0, 9 do s[row * 16 + col] = cellState(sheet, row, col) end
  end
  return s
end

-- Cases: what, the call (sheet, format handle) giving its result, the
-- result, the message, the cells it changes ({row, col, number} for a number
-- without a formula, {row, col} for an empty cell) and the arrays it removes.
local cases = {
  { "WriteNumber into the array", function(s) return m.WriteNumber(s, 14, B, 7) end, false, part },
  { "WriteString into the array", function(s) return m.WriteString(s, 14, B, "x") end, false, part },
  { "WriteBool into the array", function(s) return m.WriteBool(s, 13, B, 1) end, false, part },
  { "WriteFormula into the array", function(s) return m.WriteFormula(s, 16, B, "A1+1") end, false, part },
  { "WriteBlank into the array", function(s, f) return m.WriteBlank(s, 15, B, f) end, false, part },
  { "WriteNumber onto the cell that holds the formula", function(s) return m.WriteNumber(s, 12, B, 7) end, false,
    part },
  { "WriteFormula onto the cell that holds the formula", function(s) return m.WriteFormula(s, 12, B, "SUM(A13:A21)") end,
    false, part },
  { "ClearCells of one cell of the array", function(s) return m.ClearCells(s, 14, 14, B, B) end, true, part },
  { "ClearCells of a block holding the formula's cell, not the whole array",
    function(s) return m.ClearCells(s, 10, 14, 0, 2) end, true, part },
  { "ClearCells of a block over the array's end", function(s) return m.ClearCells(s, 16, 30, B, B) end, true, part },
  { "ClearCells of the whole array removes it", function(s) return m.ClearCells(s, 12, 16, B, B) end, true, "ok",
    { { 12, B }, { 13, B }, { 14, B }, { 15, B }, { 16, B } }, { B13 = true } },
  { "ClearCells of a block around both arrays removes them",
    function(s) return m.ClearCells(s, 11, 17, B, D) end, true, "ok",
    { { 12, B }, { 13, B }, { 14, B }, { 15, B }, { 16, B }, { 12, D } }, { B13 = true, D13 = true } },
  { "a write where a whole array was cleared",
    function(s) return m.ClearCells(s, 12, 16, B, B) and m.WriteNumber(s, 14, B, 7) end, true, "ok",
    { { 12, B }, { 13, B }, { 14, B, 7 }, { 15, B }, { 16, B } }, { B13 = true } },
  { "WriteNumber over an array of one cell replaces it", function(s) return m.WriteNumber(s, 12, D, 5) end, true,
    "ok", { { 12, D, 5 } }, { D13 = true } },
  { "WriteNumber beside the arrays", function(s) return m.WriteNumber(s, 12, F, 5) end, true, "ok",
    { { 12, F, 5 } } },
  -- A format changes no value: the array stays whole.
  { "SetCellFormat of a cell of the array",
    function(s, f) m.SetCellFormat(s, 14, B, f); return m.GetCellFormat(s, 14, B) == f end, true, "ok" },
}

-- The arrays over two columns, where an edit that misses the last column
-- or the last row would pass for one that holds the array: every kind of
-- write and a ClearCells on each of their cells, a ClearCells of each of
-- their columns, and a ClearCells of the whole block, which removes them.
local writes = {
  { "WriteNumber", function(s, row, col) return m.WriteNumber(s, row, col, 7) end },
  { "WriteString", function(s, row, col) return m.WriteString(s, row, col, "x") end },
  { "WriteBool", function(s, row, col) return m.WriteBool(s, row, col, 1) end },
  { "WriteFormula", function(s, row, col) return m.WriteFormula(s, row, col, "A1+1") end },
  { "WriteBlank", function(s, row, col, f) return m.WriteBlank(s, row, col, f) end },
  { "ClearCells", function(s, row, col) return m.ClearCells(s, row, row, col, col) end },
}
for _, a in ipairs({ arrays[3], arrays[4] }) do
  local name, r1, r2, c1, c2 = a[2], a[3], a[4], a[5], a[6]
  for row = r1, r2 do
    for col = c1, c2 do
      for _, w in ipairs(writes) do
        -- A write answers false; a ClearCells answers true and leaves the
        -- message.
        cases[#cases + 1] = { ("%s into %s%d of %s"):format(w[1], string.char(65 + col), row + 1, name),
          function(s, f) return w[2](s, row, col, f) end, w[1] == "ClearCells", part }
      end
    end
  end
  for col = c1, c2 do
    cases[#cases + 1] = { ("ClearCells of column %s of %s"):format(string.char(65 + col), name),
      function(s) return m.ClearCells(s, r1, r2, col, col) end, true, part }
  end
  local cleared = {}
  for row = r1, r2 do
    for col = c1, c2 do cleared[#cleared + 1] = { row, col } end
  end
  cases[#cases + 1] = { "ClearCells of the whole array " .. name .. " removes it",
    function(s) return m.ClearCells(s, r1, r2, c1, c2) end, true, "ok", cleared, { [a[1]] = true } }
end

local facts = {}
for _, fmt in ipairs(formats) do
  for i, c in ipairs(cases) do
    local what = fmt.name .. ": " .. c[1]
    local book = fmt.create()
    t.eq(m.Load(book, tmp .. "/arrays" .. fmt.ext), true, what .. ": Load " .. m.GetErrorMessage(book))
    local sheet = m.GetSheet(book, 0)
    local format = m.BookAddFormat(book, 0)
    local before = snapshot(sheet)
    t.eq(c[2](sheet, format), c[3], what .. ": result")
    t.eq(m.GetErrorMessage(book), c[4], what .. ": message")

    -- Every cell reads as before but those the case changes, here and
    -- after a save and a load.
    local want = {}
    for k, v in pairs(before) do want[k] = v end
    for _, changed in ipairs(c[5] or {}) do
      want[changed[1] * 16 + changed[2]] = changed[3] and ("1/false/nil/" .. tostring(changed[3])) or "0/false/nil/0"
    end
    local path = ("%s/%s-%d%s"):format(tmp, fmt.name, i, fmt.ext)
    t.eq(m.Save(book, path), true, what .. ": Save " .. m.GetErrorMessage(book))
    local again = fmt.create()
    t.eq(m.Load(again, path), true, what .. ": Load of the saved book " .. m.GetErrorMessage(again))
    -- A .xlsx book whose cells changed is saved with its formulas to be
    -- calculated when opened: read back, each formula reads as not yet
    -- calculated, and the other cells of an array that stays, which held
    -- only its results, as blanks. (A .xls book keeps the results.)
    local wantSaved = want
    if fmt.name == "xlsx" and c[4] == "ok" then
      wantSaved = {}
      for k, v in pairs(want) do wantSaved[k] = (v:gsub("^%d+/true/(.*)/[^/]*$", "1/true/%1/0")) end
      for _, a in ipairs(arrays) do
        if not (c[6] and c[6][a[1]]) then
          for row = a[3], a[4] do
            for col = a[5], a[6] do
              if row ~= a[3] or col ~= a[5] then wantSaved[row * 16 + col] = "4/false/nil/0" end
            end
          end
        end
      end
    end
    local states = { { "", snapshot(sheet), want }, { " after a save", snapshot(m.GetSheet(again, 0)), wantSaved } }
    for _, state in ipairs(states) do
      for row = 10, 22 do
        for col = 0, 9 do
          local k = row * 16 + col
          t.eq(state[2][k], state[3][k], ("%s%s: cell %d,%d"):format(what, state[1], row, col))
        end
      end
    end
    for _, a in ipairs(arrays) do
      local gone = c[6] and c[6][a[1]]
      if gone then
        for row = a[3], a[4] do
          for col = a[5], a[6] do
            facts[#facts + 1] = ("plain\t%s\tArrays\t%s%d"):format(path, string.char(65 + col), row + 1)
          end
        end
      else
        facts[#facts + 1] = ("array\t%s\tArrays\t%s\t%s"):format(path, a[1], a[2])
      end
    end
    releaseAll()
  end
end

-- A real book: B13 holds _xlfn.UNIQUE(A13:A21), a dynamic array spilling
-- to B17; C13 an array of one cell.
local corpus = t.corpus ~= "" and t.corpus .. "/xlsx/sheetjs__metadata_2019.xlsx"
if corpus then
  local book = m.CreateXMLBook()
  t.eq(m.Load(book, corpus), true, "the real book loads: " .. m.GetErrorMessage(book))
  local sheet = m.GetSheet(book, 0)
  local before = snapshot(sheet)
  t.eq(m.WriteNumber(sheet, 14, B, 7), false, "the real book: WriteNumber into B15")
  t.eq(m.GetErrorMessage(book), part, "the real book: message")
  m.ClearCells(sheet, 13, 13, B, B)
  t.eq(m.GetErrorMessage(book), part, "the real book: ClearCells of B14")
  local path = tmp .. "/metadata_2019.xlsx"
  t.eq(m.Save(book, path), true, "the real book: Save " .. m.GetErrorMessage(book))
  local after = snapshot(sheet)
  for k, v in pairs(before) do t.eq(after[k], v, "the real book: cell " .. k) end
  facts[#facts + 1] = ("array\t%s\tSheet1\tB13\tB13:B17"):format(path)
  m.BookRelease(book)
end

t.writeFile(tmp .. "/facts.tsv", table.concat(facts, "\n") .. "\n")
t.checker(t.python .. " " .. t.quote(t.here() .. "/saved_books_check.py") .. " " .. t.quote(tmp .. "/facts.tsv") ..
  " " .. t.quote(tmp .. "/work"), "openpyxl and LibreOffice read the arrays")
if not corpus then t.skip("the corpus folder is not given (set CELVO_CORPUS_DIR)") end
t.finish("array_formulas_test")
