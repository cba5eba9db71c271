-- Unions of references read and written alike by both formats: ReadFormula
-- gives ";" between a function's arguments and "," between the references
-- of a union (a "," inside parentheses that open no call), in a .xlsx book
-- as in a .xls one, and WriteFormula on .xlsx stores "," for both, so that
-- a formula read from one format and written into the other names the same
-- cells. A table of formulas with unions as arguments, beside arguments,
-- around calls and inside ranges, with strings and sheet names that hold
-- "," and ";", and with array constants (whose "," and ";" separate
-- columns and rows), is written into a book of each format: openpyxl reads
-- the text the .xlsx package stores, LibreOffice computes the values of
-- both books. Then the formulas of LibreOffice's .xls conversion of the
-- .xlsx book read as the .xlsx book reads them, and written into a new
-- .xlsx book, are stored as before and compute the same values
-- (union_formulas_check.py); and the unions of a book read from a file
-- read with their "," wherever no call's parentheses hold them.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local tmp = t.tempDir()
local check = t.python .. " " .. t.quote(t.here() .. "/union_formulas_check.py")

-- The cells the formulas name: Data!A1:D4 holds 2 to the power 4 * row +
-- column (A1 1, B2 32, C3 1024, D4 32768), so that a sum tells which cells
-- it took; 'a,b'!A1 holds 100 and 'c;d'!B2 200. The formulas stand in
-- column F of Data, one a row.
local function filled(book)
  local data = m.AddSheet(book, "Data")
  for r = 0, 3 do
    for c = 0, 3 do m.WriteNumber(data, r, c, 2 ^ (4 * r + c)) end
  end
  m.WriteNumber(m.AddSheet(book, "a,b"), 0, 0, 100)
  m.WriteNumber(m.AddSheet(book, "c;d"), 1, 1, 200)
  return data
end
local COL = 5

-- The formulas: the text written, the text the .xlsx package stores, the
-- text ReadFormula gives in both formats, and the value LibreOffice shows
-- (nil: not compared). `xls`: the message with which a .xls book refuses
-- the text written (its compiler takes no union and no array constant);
-- nil where it takes it and reads it back as the other format does.
-- `refused`: the message with which both formats refuse the text.
local cases = {
  { "SUM((A1,B2))", "SUM((A1,B2))", "SUM((A1,B2))", "33", xls = "error in formula" },
  { "SUM(A1;B2)", "SUM(A1,B2)", "SUM(A1;B2)", "33" },
  { "SUM(A1,B2)", "SUM(A1,B2)", "SUM(A1;B2)", "33" },
  { "AREAS((A1,B2,C3))", "AREAS((A1,B2,C3))", "AREAS((A1,B2,C3))", "3", xls = "error in formula" },
  { "SUM((A1,B2);C3)", "SUM((A1,B2),C3)", "SUM((A1,B2);C3)", "1057", xls = "error in formula" },
  { "COUNT(A1;(B2,C3);D4)", "COUNT(A1,(B2,C3),D4)", "COUNT(A1;(B2,C3);D4)", "4", xls = "error in formula" },
  { "INDEX((A1:B2,C3:D4);1;1;2)", "INDEX((A1:B2,C3:D4),1,1,2)", "INDEX((A1:B2,C3:D4);1;1;2)", "1024",
    xls = "error in formula" },
  { "LARGE((A1,B2,C3);2)", "LARGE((A1,B2,C3),2)", "LARGE((A1,B2,C3);2)", "32", xls = "error in formula" },
  -- A call inside a union (which LibreOffice does not compute: Err:509), a
  -- union inside a range.
  { "SUM((A1,INDEX(B1:B4;2)))", "SUM((A1,INDEX(B1:B4,2)))", "SUM((A1,INDEX(B1:B4;2)))", nil,
    xls = "error in formula" },
  { "SUM((B1:B4 A2:D2,C3):D4)", "SUM((B1:B4 A2:D2,C3):D4)", "SUM((B1:B4 A2:D2,C3):D4)", "61152",
    xls = "error in formula" },
  -- Strings and sheet names that hold the separators.
  { 'IF(A1=1;"a,b";"c;d")', 'IF(A1=1,"a,b","c;d")', 'IF(A1=1;"a,b";"c;d")', "a,b" },
  { "SUM(('a,b'!A1,'c;d'!B2))", "SUM(('a,b'!A1,'c;d'!B2))", "SUM(('a,b'!A1,'c;d'!B2))", "300",
    xls = "error in formula" },
  -- Array constants.
  { "SUM({1,2;3,4})", "SUM({1,2;3,4})", "SUM({1,2;3,4})", "10", xls = "incorrect token in formula" },
  { "SUM({1,2;3,4};(A1,B2))", "SUM({1,2;3,4},(A1,B2))", "SUM({1,2;3,4};(A1,B2))", "43",
    xls = "error in formula" },
  -- A ";" between the references of a union separates nothing.
  { "SUM((A1;B2))", refused = "error in formula" },
}

local facts = {}
local function fact(...) facts[#facts + 1] = table.concat({ ... }, "\t") end

local made = {}
for _, format in ipairs({ { "xlsx", m.CreateXMLBook }, { "xls", m.CreateBook } }) do
  local name = format[1]
  local book = format[2]()
  local data = filled(book)
  for i, c in ipairs(cases) do
    local where = ("%s: %s"):format(name, c[1])
    local refusal = c.refused or (name == "xls" and c.xls)
    t.eq(m.WriteFormula(data, i - 1, COL, c[1]), not refusal, where .. ": WriteFormula")
    t.eq(m.GetErrorMessage(book), refusal or "ok", where .. ": the message")
    local read = m.ReadFormula(data, i - 1, COL)
    t.eq(read, not refusal and c[3] or nil, where .. ": ReadFormula")
  end
  local path = tmp .. "/written." .. name
  t.eq(m.Save(book, path), true, name .. ": Save: " .. m.GetErrorMessage(book))
  made[name] = path
  m.BookRelease(book)
  for i, c in ipairs(cases) do
    if not (c.refused or (name == "xls" and c.xls)) then
      if name == "xlsx" then fact("formula", path, 0, i - 1, COL, c[2]) end
      if c[4] then fact("lo", path, i - 1, COL, c[4]) end
    end
  end
end
local converted = tmp .. "/lo"
fact("xls", made.xlsx, converted)
local factFile = tmp .. "/facts.tsv"
t.writeFile(factFile, table.concat(facts, "\n") .. "\n")
t.checker(check .. " " .. t.quote(factFile), "openpyxl and LibreOffice read the written books")

-- LibreOffice's .xls conversion of the .xlsx book: its formulas read as the
-- .xlsx book's, and written into a new .xlsx book are stored as before.
local xls = m.CreateBook()
t.eq(m.Load(xls, converted .. "/written.xls"), true, "Load of LibreOffice's .xls: " .. m.GetErrorMessage(xls))
local fromXls = m.GetSheet(xls, 0)
local book = m.CreateXMLBook()
local data = filled(book)
facts = {}
for i, c in ipairs(cases) do
  if not c.refused then
    local where = "LibreOffice's .xls: " .. c[1]
    local read = m.ReadFormula(fromXls, i - 1, COL)
    t.eq(read, c[3], where .. ": ReadFormula")
    t.eq(m.WriteFormula(data, i - 1, COL, read or ""), true, where .. ": WriteFormula into a .xlsx book")
    t.eq(m.ReadFormula(data, i - 1, COL), c[3], where .. ": ReadFormula of the .xlsx book")
    fact("formula", tmp .. "/copied.xlsx", 0, i - 1, COL, c[2])
    if c[4] then fact("lo", tmp .. "/copied.xlsx", i - 1, COL, c[4]) end
  end
end
t.eq(m.Save(book, tmp .. "/copied.xlsx"), true, "Save of the copies: " .. m.GetErrorMessage(book))
m.BookRelease(book)
m.BookRelease(xls)
t.writeFile(factFile, table.concat(facts, "\n") .. "\n")
t.checker(check .. " " .. t.quote(factFile), "openpyxl and LibreOffice read the formulas copied from the .xls book")

-- Formulas read from a file (union_formulas_check.py made writes them as
-- the package stores them): a union outside every parenthesis reads with
-- its "," as one inside parentheses does, only a call's arguments taking
-- ";"; each text read is written back and reads the same, and the package
-- saved stores the formulas as the file did.
local LOADED = {
  { "B1:B2,C3", "B1:B2,C3" },
  { "A1,B2:C3 D4,D1", "A1,B2:C3 D4,D1" },
  { "(B1:B2,C3)", "(B1:B2,C3)" },
  { "SUM(B1:B2,C3)", "SUM(B1:B2;C3)" },
  { "SUM((B1:B2,C3),D4)", "SUM((B1:B2,C3);D4)" },
}
local madePath = tmp .. "/unions-read.xlsx"
if t.checker(check .. " made " .. t.quote(madePath), "the book of unions read from a file is made") then
  local loaded = m.CreateXMLBook()
  t.eq(m.Load(loaded, madePath), true, "Load of the book of unions: " .. m.GetErrorMessage(loaded))
  local sheet = m.GetSheet(loaded, 0)
  facts = {}
  for i, c in ipairs(LOADED) do
    local where = "read from a file: " .. c[1]
    local read = m.ReadFormula(sheet, i - 1, COL)
    t.eq(read, c[2], where .. ": ReadFormula")
    t.eq(m.WriteFormula(sheet, i - 1, COL, read or ""), true, where .. ": WriteFormula of the text read")
    t.eq(m.ReadFormula(sheet, i - 1, COL), c[2], where .. ": ReadFormula of the text written")
    fact("formula", tmp .. "/unions-saved.xlsx", 0, i - 1, COL, c[1])
  end
  t.eq(m.Save(loaded, tmp .. "/unions-saved.xlsx"), true, "Save of the unions: " .. m.GetErrorMessage(loaded))
  m.BookRelease(loaded)
  t.writeFile(factFile, table.concat(facts, "\n") .. "\n")
  t.checker(check .. " " .. t.quote(factFile), "openpyxl reads the unions saved as the file stored them")
end

t.finish("union_formulas")
