-- Array formulas and data tables over both formats: each changes only as a
-- whole. A write of any kind, a ClearCells or the destination of a copy that
-- would change part of an array (its first cell, which holds the formula,
-- too) is refused with "can't change part of an array", part of a data
-- table with "can't change part of a data table", and leaves every cell as
-- it was; a ClearCells that holds the whole array or table removes it, a
-- write over an array of one cell replaces it, and SetCellFormat stays
-- allowed. One table of cases runs on a .xls and a .xlsx book made by
-- made_books.py (the .xlsx one holds a dynamic array as the applications
-- write it, and each a data table of each form: of input values in a row,
-- in a column, and of two); each book is saved, read back through the
-- module, and its arrays checked by openpyxl (the .xls books through
-- LibreOffice); the values of its data tables are read by openpyxl or xlrd,
-- by LibreOffice in one run and by Gnumeric, where a case names them. A
-- real book with a dynamic array, from the corpus, ends the script, and one
-- with data tables of each form.
--
-- Where the formats differ by nature: the other cells of a .xls array or
-- data table hold formulas that point at its first cell, those of a .xlsx
-- one only values; the cases compare each cell with what it read before
-- the call (and a .xlsx book saved after a change holds no result of a
-- formula, but keeps the values of its data tables, as a .xls book keeps
-- every result). The first cell of a data table reads alike in both: a
-- formula cell of its value's type whose formula text is refused.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local tmp = t.tempDir()
local part = "can't change part of an array"
local tablePart = "can't change part of a data table"
local noText = "can't print formula: a cell of a data table has no formula text"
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
-- The data tables, alike: of input values in a row, in a column, and of
-- two; and their values by row.
local C, E = 2, 4
local tables = {
  { "C26", "C26:E27", 25, 26, C, E, { { "3x", "4x", "5x" }, { 30, 40, 50 } } },
  { "C31", "C31:D33", 30, 32, C, D, { { 102, 4 }, { 103, 9 }, { 104, 16 } } },
  { "C38", "C38:E39", 37, 38, C, E, { { 10, 15, 20 }, { 12, 18, 24 } } },
}
local function cellName(row, col) return string.char(65 + col) .. (row + 1) end

-- What a cell reads as: its type, whether it holds a formula, the formula
-- (or the message of its refusal, for a formula cell), the number and the
-- text.
local function cellState(book, sheet, row, col)
  local text = m.ReadFormula(sheet, row, col)
  local refusal = m.GetErrorMessage(book)
  local formula = m.GetCellIsFormula(sheet, row, col)
  if not text and formula then text = refusal end
  return ("%s/%s/%s/%s/%s"):format(tostring(m.GetCellType(sheet, row, col)), tostring(formula), tostring(text),
    tostring((m.ReadNumber(sheet, row, col))), tostring((m.ReadString(sheet, row, col))))
end

-- What the cell of a data table at (i, j) of its values reads as in a book
-- of the format: its value, and a formula with no text in the first cell
-- (in both formats) and the others (in a .xls book, where they name the
-- first).
local function tableCellState(fmt, tb, i, j)
  local v = tb[7][i][j]
  local formula = (i == 1 and j == 1) or fmt.name == "xls"
  local text = type(v) == "string"
  return ("%d/%s/%s/%s/%s"):format(text and 2 or 1, tostring(formula), formula and noText or "nil",
    text and "0" or tostring(v), text and v or "nil")
end

local function snapshot(book, sheet, lastRow)
  local s = {}
  for row = 10, lastRow or 40 do
    for col = 0, 9 do s[row * 16 + col] = cellState(book, sheet, row, col) end
  end
  return s
end

-- Cases: what, the call (sheet, format handle) giving its result, the
-- result, the message, the cells it changes ({row, col, number} for a number
-- without a formula, {row, col} for an empty cell), the arrays and data
-- tables it removes (by their first cell), and whether the peers read the
-- values of the data tables of its copy.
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
    { { 12, F, 5 } }, nil, true },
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

-- The data tables: every kind of write and a ClearCells on the first cell
-- (which holds the table's settings in a .xlsx book) and on the last, a
-- ClearCells of the first column and of the rows but the last, and a
-- ClearCells of the whole block, which removes it. A write refused leaves
-- the book as it was read: its copy, and one where the whole table of two
-- went, are read by the peers.
for n, tb in ipairs(tables) do
  local name, r1, r2, c1, c2 = tb[2], tb[3], tb[4], tb[5], tb[6]
  for _, place in ipairs({ { r1, c1 }, { r2, c2 } }) do
    local row, col = place[1], place[2]
    for _, w in ipairs(writes) do
      cases[#cases + 1] = { ("%s into %s of %s"):format(w[1], cellName(row, col), name),
        function(s, f) return w[2](s, row, col, f) end, w[1] == "ClearCells", tablePart, nil, nil,
        w[1] == "WriteNumber" and row == r1 and n == 1 }
    end
  end
  cases[#cases + 1] = { ("ClearCells of column %s of %s"):format(string.char(65 + c1), name),
    function(s) return m.ClearCells(s, r1, r2, c1, c1) end, true, tablePart }
  cases[#cases + 1] = { "ClearCells of " .. name .. " but its last row",
    function(s) return m.ClearCells(s, r1, r2 - 1, c1, c2) end, true, tablePart }
  local cleared = {}
  for row = r1, r2 do
    for col = c1, c2 do cleared[#cleared + 1] = { row, col } end
  end
  cases[#cases + 1] = { "ClearCells of the whole data table " .. name .. " removes it",
    function(s) return m.ClearCells(s, r1, r2, c1, c2) end, true, "ok", cleared, { [tb[1]] = true }, n == 3 }
end

local facts = {}
for _, fmt in ipairs(formats) do
  for i, c in ipairs(cases) do
    local what = fmt.name .. ": " .. c[1]
    local book = fmt.create()
    t.eq(m.Load(book, tmp .. "/arrays" .. fmt.ext), true, what .. ": Load " .. m.GetErrorMessage(book))
    local sheet = m.GetSheet(book, 0)
    local format = m.BookAddFormat(book, 0)
    local before = snapshot(book, sheet)
    t.eq(c[2](sheet, format), c[3], what .. ": result")
    t.eq(m.GetErrorMessage(book), c[4], what .. ": message")

    -- Every cell reads as before but those the case changes, here and
    -- after a save and a load.
    local want = {}
    for k, v in pairs(before) do want[k] = v end
    for _, changed in ipairs(c[5] or {}) do
      want[changed[1] * 16 + changed[2]] =
        changed[3] and ("1/false/nil/" .. tostring(changed[3]) .. "/nil") or "0/false/nil/0/nil"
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
      for k, v in pairs(want) do wantSaved[k] = (v:gsub("^%d+/true/(.*)/[^/]*/[^/]*$", "1/true/%1/0/nil")) end
      for _, a in ipairs(arrays) do
        if not (c[6] and c[6][a[1]]) then
          for row = a[3], a[4] do
            for col = a[5], a[6] do
              if row ~= a[3] or col ~= a[5] then wantSaved[row * 16 + col] = "4/false/nil/0/nil" end
            end
          end
        end
      end
    end
    -- The cells of a data table that stays read their values in both
    -- formats, in the book and in its copy, whatever the save.
    for _, tb in ipairs(tables) do
      if not (c[6] and c[6][tb[1]]) then
        for i, line in ipairs(tb[7]) do
          for j = 1, #line do
            local k = (tb[3] + i - 1) * 16 + tb[5] + j - 1
            want[k] = tableCellState(fmt, tb, i, j)
            wantSaved[k] = want[k]
          end
        end
      end
    end
    local states = { { "", snapshot(book, sheet), want },
      { " after a save", snapshot(again, m.GetSheet(again, 0)), wantSaved } }
    for _, state in ipairs(states) do
      for row = 10, 40 do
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
    for _, tb in ipairs(c[7] and tables or {}) do
      if c[6] and c[6][tb[1]] then
        for row = tb[3], tb[4] do
          for col = tb[5], tb[6] do facts[#facts + 1] = ("plain\t%s\tArrays\t%s"):format(path, cellName(row, col)) end
        end
      else
        local values = {}
        for _, line in ipairs(tb[7]) do
          for _, v in ipairs(line) do values[#values + 1] = tostring(v) end
        end
        facts[#facts + 1] = ("table\t%s\tArrays\t%s\t%s\t%s"):format(path, tb[1], tb[2], table.concat(values, "|"))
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
  local before = snapshot(book, sheet)
  t.eq(m.WriteNumber(sheet, 14, B, 7), false, "the real book: WriteNumber into B15")
  t.eq(m.GetErrorMessage(book), part, "the real book: message")
  m.ClearCells(sheet, 13, 13, B, B)
  t.eq(m.GetErrorMessage(book), part, "the real book: ClearCells of B14")
  local path = tmp .. "/metadata_2019.xlsx"
  t.eq(m.Save(book, path), true, "the real book: Save " .. m.GetErrorMessage(book))
  local after = snapshot(book, sheet)
  for k, v in pairs(before) do t.eq(after[k], v, "the real book: cell " .. k) end
  facts[#facts + 1] = ("array\t%s\tSheet1\tB13\tB13:B17"):format(path)
  m.BookRelease(book)
end

-- A real book with a data table of each form, all of whose cells show
-- numbers or texts: C27:E28 of input values in a row, C33:E35 in a column,
-- C41:F46 of two. Every cell of each reads as before a write elsewhere, in
-- the book and in its copy, and the peers read its values there.
local realTables = t.corpus ~= "" and t.corpus .. "/xls/poi__testArraysAndTables.xls"
if realTables then
  local blocks = { { "C27", "C27:E28", 26, 27, 2, 4 }, { "C33", "C33:E35", 32, 34, 2, 4 }, { "C41", "C41:F46", 40, 45, 2, 5 } }
  local book = m.CreateBook()
  t.eq(m.Load(book, realTables), true, "the real book of data tables loads: " .. m.GetErrorMessage(book))
  local sheet = m.GetSheet(book, 0)
  local before = snapshot(book, sheet, 50)
  for _, b in ipairs(blocks) do
    t.eq(m.ReadFormula(sheet, b[3], b[5]), nil, "the real book: ReadFormula of " .. b[1])
    t.eq(m.GetErrorMessage(book), noText, "the real book: the message of ReadFormula of " .. b[1])
    t.eq(m.WriteNumber(sheet, b[4], b[6], 7), false, "the real book: WriteNumber into the last cell of " .. b[2])
    t.eq(m.GetErrorMessage(book), tablePart, "the real book: message")
  end
  t.eq(m.WriteNumber(sheet, 50, 0, 1), true, "the real book: WriteNumber beside the tables")
  local path = tmp .. "/testArraysAndTables.xls"
  t.eq(m.Save(book, path), true, "the real book: Save " .. m.GetErrorMessage(book))
  local again = m.CreateBook()
  t.eq(m.Load(again, path), true, "the real book's copy loads: " .. m.GetErrorMessage(again))
  local after = snapshot(again, m.GetSheet(again, 0), 50)
  for _, b in ipairs(blocks) do
    local values = {}
    for row = b[3], b[4] do
      for col = b[5], b[6] do
        local k = row * 16 + col
        t.eq(after[k], before[k], "the real book's copy: " .. cellName(row, col))
        t.eq(before[k]:match("^[12]/true/" .. noText:gsub("%p", "%%%0") .. "/") ~= nil, true,
          "the real book: " .. cellName(row, col) .. " reads as a data table's value: " .. before[k])
        local text = m.ReadString(sheet, row, col)
        values[#values + 1] = text or tostring(m.ReadNumber(sheet, row, col))
      end
    end
    facts[#facts + 1] = ("table\t%s\tSheet1\t%s\t%s\t%s"):format(path, b[1], b[2], table.concat(values, "|"))
  end
  m.BookRelease(again)
  m.BookRelease(book)
end

t.writeFile(tmp .. "/facts.tsv", table.concat(facts, "\n") .. "\n")
t.checker(t.python .. " " .. t.quote(t.here() .. "/saved_books_check.py") .. " " .. t.quote(tmp .. "/facts.tsv") ..
  " " .. t.quote(tmp .. "/work"), "openpyxl, xlrd, LibreOffice and Gnumeric read the arrays and data tables")
if not corpus or not realTables then t.skip("the corpus folder is not given (set CELVO_CORPUS_DIR)") end
t.finish("array_formulas_test")
