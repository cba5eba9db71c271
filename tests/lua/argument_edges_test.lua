-- Arguments at their edges, by one table over a .xls and a .xlsx book:
-- - A row, column, index or id whose value is no 32-bit whole number
--   (2^32 + 5, 2^40, 2^53, -2^32, the infinities, NaN) is off the sheet: each
--   function answers as it answers for an ordinary place off the sheet (its
--   results and its message), and the book is as it was (the bytes of a
--   save before and after the call), never the place its low 32 bits name
--   (2^32 + 5 is not row 5). A fraction within 32 bits is truncated toward
--   zero. A handle past 32 bits is unknown; a date part past 32 bits is a
--   date out of range; a ClearCells bound past 32 bits lies off the sheet
--   on its side, and one of NaN makes a block that clears nothing.
-- - The day before the first of each date system is refused, the first day
--   taken (1900-01-01 is serial 1; 1904-01-01 serial 0 in a book of the
--   1904 system, made by made_books.py).
-- - GetSheetCount leaves "ok" after a failed AddSheet.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local tmp = t.tempDir()
local q = t.quote
local formats, releaseAll = t.bookFormats(m)

if not t.checker(t.python .. " " .. q(t.here() .. "/made_books.py") .. " " .. q(tmp), "the books are made") then
  t.finish("argument_edges")
end

local SIZES = { xls = { rows = 65536, cols = 256 }, xlsx = { rows = 1048576, cols = 16384 } }
local TWO32 = 2 ^ 32

-- A book of two sheets: "One" holds numbers at rows 0 and 5 of columns 0
-- and 5 (the places that 2^32, 2^32 + 5 and -2^32 + 5 name by their low
-- bits), a formula and a custom number format; "Two" is empty. Answers the
-- book, the first sheet and a format of the custom number format.
local function bookOf(fmt)
  local book = fmt.create()
  local sheet = m.AddSheet(book, "One")
  m.AddSheet(book, "Two")
  for _, place in ipairs({ { 0, 0 }, { 0, 5 }, { 5, 0 }, { 5, 5 } }) do
    m.WriteNumber(sheet, place[1], place[2], 10 * place[1] + place[2] + 1)
  end
  m.WriteFormula(sheet, 1, 0, "A1*2")
  local format = m.BookAddFormat(book, 0)
  m.SetFormatNumFormat(format, m.BookAddCustomNumFormat(book, "0.0 \"kg\""))
  m.SetCellFormat(sheet, 5, 0, format)
  return book, sheet, format
end

-- The bytes the book saves.
local saves = 0
local function bytesOf(fmt, book)
  saves = saves + 1
  local path = ("%s/save%d%s"):format(tmp, saves, fmt.ext)
  t.eq(m.Save(book, path), true, fmt.name .. ": Save: " .. m.GetErrorMessage(book))
  local bytes = t.readFile(path)
  os.remove(path)
  return bytes
end

-- What a call answers, its results and the message it leaves, as one text.
local function answerOf(book, f, ...)
  m.AddSheet(book, "")  -- a failed call first, so that a message left as it was shows
  local r = t.pack(m[f](...))
  local out = {}
  for i = 1, r.n do out[i] = tostring(r[i]) end
  return table.concat(out, ", ") .. " / " .. m.GetErrorMessage(book)
end

-- Values that are no 32-bit whole number, each with the ordinary place
-- off the sheet that it must answer as: past the end for those above, -1
-- for those below and for NaN. The comment gives the place the low 32 bits
-- name.
local PAST = {
  { TWO32 + 5, "past" },    -- 5
  { TWO32, "past" },        -- 0
  { 2 ^ 40, "past" },       -- 0
  { 2 ^ 53, "past" },       -- 0
  { 1 / 0, "past" },
  { -TWO32 + 5, "before" }, -- 5
  { -TWO32, "before" },     -- 0
  { -2 ^ 53, "before" },    -- 0
  { -1 / 0, "before" },
  { 0 / 0, "before" },
}

-- The calls, X standing for the value tried; "S", "B" and "F" for the
-- sheet, the book and the format; each with the kind of place X is, which
-- gives the ordinary place past it ("row": the row count, "col": the
-- column count, "index": 10 (the book has two sheets), "id": 65536).
local X = {}
local calls = {
  { "row", "WriteNumber", "S", X, 0, 99 }, { "col", "WriteNumber", "S", 0, X, 99 },
  { "row", "WriteString", "S", X, 0, "x" }, { "col", "WriteString", "S", 5, X, "x" },
  { "row", "WriteBool", "S", X, 5, 1 }, { "col", "WriteBool", "S", 0, X, 1 },
  { "row", "WriteFormula", "S", X, 0, "1+1" }, { "col", "WriteFormula", "S", 0, X, "1+1" },
  { "row", "WriteBlank", "S", X, 0, "F" }, { "col", "WriteBlank", "S", 5, X, "F" },
  { "row", "SetCellFormat", "S", X, 5, "F" }, { "col", "SetCellFormat", "S", 0, X, "F" },
  { "row", "ReadNumber", "S", X, 0 }, { "col", "ReadNumber", "S", 0, X },
  { "row", "ReadString", "S", X, 0 }, { "row", "ReadBool", "S", X, 0 },
  { "row", "ReadFormula", "S", X, 0 }, { "col", "ReadFormula", "S", 1, X },
  { "row", "GetCellType", "S", X, 0 }, { "col", "GetCellType", "S", 5, X },
  { "row", "GetCellIsDate", "S", X, 0 }, { "row", "GetCellIsFormula", "S", X, 0 },
  { "row", "GetCellFormat", "S", X, 0 }, { "col", "GetCellFormat", "S", 5, X },
  { "row", "GetRowIsHidden", "S", X }, { "col", "GetColumnIsHidden", "S", X },
  { "index", "GetSheet", "B", X }, { "index", "DeleteSheet", "B", X }, { "index", "InsertSheet", "B", X, "New" },
  { "index", "SetActiveSheetNumber", "B", X },
  { "id", "BookGetCustomNumFormat", "B", X }, { "id", "SetFormatNumFormat", "F", X },
}

local function argumentsOf(call, book, sheet, format, value)
  local args = {}
  for i = 3, #call do
    local a = call[i]
    if a == X then a = value
    elseif a == "S" then a = sheet
    elseif a == "B" then a = book
    elseif a == "F" then a = format end
    args[#args + 1] = a
  end
  return args
end

local function placePast(kind, side, size)
  if side == "before" then return -1 end
  return ({ row = size.rows, col = size.cols, index = 10, id = 65536 })[kind]
end

-- A block cleared with bounds past 32 bits clears what the block of the
-- ordinary bounds beside it clears: the two books save the same bytes.
local blocks = {
  { "rows past 32 bits whose low bits are 5", { TWO32 + 5, TWO32 + 5, 0, 5 }, { "past", "past", 0, 5 } },
  { "rows below -2^32 whose low bits are 5", { -TWO32 + 5, -TWO32 + 5, 0, 5 }, { -1, -1, 0, 5 } },
  { "columns past 32 bits whose low bits are 0 to 5", { 0, 5, TWO32, TWO32 + 5 }, { 0, 5, "pastcol", "pastcol" } },
  { "rows from 0 to 2^40: to the last row", { 0, 2 ^ 40, 0, 0 }, { 0, "past", 0, 0 } },
  { "columns from -inf to +inf", { 5, 5, -1 / 0, 1 / 0 }, { 5, 5, -1, "pastcol" } },
  { "a first row of NaN", { 0 / 0, 5, 0, 5 }, { "past", "past", 0, 5 } },
  { "a last column of NaN", { 0, 5, 0, 0 / 0 }, { "past", "past", 0, 5 } },
}

local function boundsOf(bounds, size)
  local out = {}
  for i, b in ipairs(bounds) do
    out[i] = b == "past" and size.rows or b == "pastcol" and size.cols or b
  end
  return out
end

-- Date parts of which one is no 32-bit whole number: each is out of range,
-- whatever its low bits (the first three come to 2000-01-01 by them).
local pastDates = {
  { 2000, TWO32 + 1, 1, 0, 0, 0, 0 }, { TWO32 + 2000, 1, 1, 0, 0, 0, 0 }, { 2000, 1, 1, 0, 0, TWO32, 0 },
  { 2000, 1, 1, 0, 0, 0, 0 / 0 }, { 2000, 1, 1 / 0, 0, 0, 0, 0 }, { 2000, 1, 1, -2 ^ 40, 0, 0, 0 },
}

-- The first days of the date systems and their neighbours: the serial, or
-- false for a date refused with "date is out of range".
local firstDays = {
  ["1900"] = {
    { { 1899, 12, 31, 0, 0, 0, 0 }, false },
    { { 1900, 1, 0, 0, 0, 0, 0 }, false },
    { { 1899, 12, 31, 23, 59, 59, 9 }, false },
    { { 1900, 1, 1, -1, 0, 0, 0 }, false },
    { { 1900, 1, 1, 0, 0, 0, 0 }, 1 },
    { { 1899, 12, 31, 24, 0, 0, 0 }, 1 },
    { { 1900, 1, 2, 0, 0, 0, 0 }, 2 },
    { { 0, 0, 0, 12, 0, 0, 0 }, 0.5 },
  },
  ["1904"] = {
    { { 1903, 12, 31, 0, 0, 0, 0 }, false },
    { { 1904, 1, 0, 0, 0, 0, 0 }, false },
    { { 1904, 1, 1, -1, 0, 0, 0 }, false },
    { { 1899, 12, 31, 0, 0, 0, 0 }, false },
    { { 1904, 1, 1, 0, 0, 0, 0 }, 0 },
    { { 1903, 12, 31, 24, 0, 0, 0 }, 0 },
    { { 1904, 1, 2, 0, 0, 0, 0 }, 1 },
  },
}

t.runCases(formats, {
  { "rows, columns, indexes and ids past 32 bits are off the sheet", function(fmt)
    local size = SIZES[fmt.name]
    local book, sheet, format = bookOf(fmt)
    for _, call in ipairs(calls) do
      for _, v in ipairs(PAST) do
        local what = ("%s: %s with %s %s"):format(fmt.name, call[2], call[1], tostring(v[1]))
        local before = bytesOf(fmt, book)
        local want = answerOf(book, call[2], unpack(argumentsOf(call, book, sheet, format,
          placePast(call[1], v[2], size))))
        local got = answerOf(book, call[2], unpack(argumentsOf(call, book, sheet, format, v[1])))
        t.eq(got, want, what .. ": the answer of a place off the sheet")
        t.eq(bytesOf(fmt, book) == before, true, what .. ": the book is as it was")
      end
    end
    -- The answers users meet most.
    local rowMessage = ("row must be in range 0-%d"):format(size.rows - 1)
    t.eq(answerOf(book, "WriteNumber", sheet, TWO32 + 5, 0, 99), "false / " .. rowMessage, "WriteNumber at 2^32 + 5")
    t.eq(m.ReadNumber(sheet, 5, 0), 51, fmt.name .. ": row 5 keeps its number")
    t.eq(answerOf(book, "GetSheet", book, TWO32), "0 / index is out of range", "GetSheet at 2^32")
    t.eq(answerOf(book, "DeleteSheet", book, TWO32 + 1), "0 / index is out of range", "DeleteSheet at 2^32 + 1")
    t.eq(m.GetSheetCount(book), 2, fmt.name .. ": both sheets stay")
  end },

  { "a fraction is truncated toward zero", function(fmt)
    local book, sheet = bookOf(fmt)
    t.eq(m.WriteNumber(sheet, 7.9, 2.5, 1), true, fmt.name .. ": WriteNumber at 7.9, 2.5")
    t.eq(m.ReadNumber(sheet, 7, 2), 1, fmt.name .. ": it is at row 7, column 2")
    t.eq(m.WriteNumber(sheet, -0.5, -0.99, 2), true, fmt.name .. ": WriteNumber at -0.5, -0.99")
    t.eq(m.ReadNumber(sheet, 0, 0), 2, fmt.name .. ": it is at row 0, column 0")
    t.eq(m.GetSheetName(m.GetSheet(book, 1.5)), "Two", fmt.name .. ": GetSheet 1.5")
  end },

  { "a handle past 32 bits is unknown", function(fmt)
    local book, sheet = bookOf(fmt)
    for _, c in ipairs({
      { "GetSheetCount", TWO32 + book }, { "GetSheetCount", book - TWO32 }, { "GetSheetCount", 0 / 0 },
      { "ReadNumber", TWO32 + sheet, 5, 0 }, { "WriteNumber", sheet + 2 ^ 40, 5, 0, 1 },
      { "SetCellFormat", sheet, 0, 0, TWO32 }, { "BookAddFormat", book, -TWO32 },
    }) do
      local err = t.errorOf(m[c[1]], unpack(c, 2)) or "no error"
      t.eq(err:match("bad argument #%d to '[^']*' %(invalid handle%)") ~= nil, true,
        ("%s: %s with a handle past 32 bits raises: %s"):format(fmt.name, c[1], err))
    end
    t.eq(m.ReadNumber(sheet, 5, 0), 51, fmt.name .. ": row 5 keeps its number")
  end },

  { "ClearCells bounds past 32 bits lie off the sheet", function(fmt)
    local size = SIZES[fmt.name]
    for _, b in ipairs(blocks) do
      local what = fmt.name .. ": ClearCells of " .. b[1]
      local book, sheet = bookOf(fmt)
      local beside, besideSheet = bookOf(fmt)
      t.eq(m.ClearCells(sheet, unpack(b[2])), true, what)
      local message = m.GetErrorMessage(book)
      t.eq(m.ClearCells(besideSheet, unpack(boundsOf(b[3], size))), true, what .. ": the block beside it")
      t.eq(message, m.GetErrorMessage(beside), what .. ": the message")
      t.eq(bytesOf(fmt, book) == bytesOf(fmt, beside), true, what .. ": clears what the block beside it clears")
    end
    -- Nothing at the low bits of the bounds goes.
    local book, sheet = bookOf(fmt)
    m.ClearCells(sheet, TWO32 + 5, TWO32 + 5, 0, 5)
    t.eq(m.ReadNumber(sheet, 5, 0), 51, fmt.name .. ": row 5 keeps its number")
    m.ClearCells(sheet, 0, 2 ^ 40, 0, 0)
    t.eq(m.GetCellType(sheet, 5, 0), 0, fmt.name .. ": rows 0 to 2^40 of column 0 clear row 5")
    t.eq(m.ReadNumber(sheet, 5, 5), 56, fmt.name .. ": and no other column")
  end },

  { "date parts past 32 bits are out of range", function(fmt)
    local book = fmt.create()
    for _, p in ipairs(pastDates) do
      local what = fmt.name .. ": GetPackedDate " .. table.concat(p, ", ")
      t.eq(m.GetPackedDate(book, unpack(p)), 0, what)
      t.eq(m.GetErrorMessage(book), "date is out of range", what .. ": message")
    end
  end },

  { "the first day of each date system", function(fmt)
    local books = { ["1900"] = fmt.create(), ["1904"] = fmt.create() }
    t.eq(m.Load(books["1904"], tmp .. "/date1904" .. fmt.ext), true,
      fmt.name .. ": the book of the 1904 system loads: " .. m.GetErrorMessage(books["1904"]))
    for _, system in ipairs({ "1900", "1904" }) do
      local book = books[system]
      for _, d in ipairs(firstDays[system]) do
        local what = ("%s, %s system: GetPackedDate %s"):format(fmt.name, system, table.concat(d[1], ", "))
        t.eq(m.GetPackedDate(book, unpack(d[1])), d[2] or 0, what)
        t.eq(m.GetErrorMessage(book), d[2] and "ok" or "date is out of range", what .. ": message")
      end
    end
    t.eq(table.concat({ m.GetUnpackedDate(books["1900"], 1) }, ","), "1900,1,1,0,0,0,0", fmt.name .. ": serial 1")
    t.eq(table.concat({ m.GetUnpackedDate(books["1904"], 0) }, ","), "1904,1,1,0,0,0,0",
      fmt.name .. ": serial 0 of the 1904 system")
  end },

  { "GetSheetCount leaves ok after a failed AddSheet", function(fmt)
    local book = fmt.create()
    m.AddSheet(book, "Sheet")
    for _, name in ipairs({ "", "Sheet", "a/b" }) do
      t.eq(m.AddSheet(book, name), 0, fmt.name .. ": AddSheet " .. name)
      t.eq(m.GetSheetCount(book), 1, fmt.name .. ": GetSheetCount")
      t.eq(m.GetErrorMessage(book), "ok", fmt.name .. ": the message of GetSheetCount after AddSheet " .. name)
    end
  end },
}, tmp, releaseAll)

os.execute("rm -rf " .. q(tmp))
t.finish("argument_edges")
