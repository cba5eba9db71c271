-- Dimensions of formulas: see dimensions.lua for what each entry holds.
--
-- The terms of one formula: a sum of n cells (A1+A2+...), written into a
-- cell and read back, and a function of n arguments. The largest sum stays
-- within what one .xls formula record holds (about 1,360 such terms); a
-- function takes at most 255 arguments.

-- "A1+A2+...+An".
local function sumOfTerms(n)
  local parts = {}
  for i = 1, n do parts[i] = "A" .. i end
  return table.concat(parts, "+")
end

-- "SUM(A1;A2;...;An)".
local function functionOfArguments(n)
  local parts = {}
  for i = 1, n do parts[i] = "A" .. i end
  return "SUM(" .. table.concat(parts, ";") .. ")"
end

-- Writes the text into one cell and reads it back, a number of times so
-- that the figure stands above the clock's grain; answers the seconds.
local function writeAndRead(m, xml, text)
  local book = xml and m.CreateXMLBook() or m.CreateBook()
  local sheet = m.AddSheet(book, "Terms")
  local rounds = 200
  local start = os.clock()
  for _ = 1, rounds do
    assert(m.WriteFormula(sheet, 0, 1, text), m.GetErrorMessage(book))
    assert(m.ReadFormula(sheet, 0, 1), m.GetErrorMessage(book))
  end
  local seconds = os.clock() - start
  m.BookRelease(book)
  return seconds
end

return {
  {
    name = "xls_formula_terms",
    what = "write and read one .xls formula A1+A2+...+An (200 times)",
    sizes = { 128, 256, 512, 1024, 1360 },
    expect = "linear",
    run = function(m, n) return writeAndRead(m, false, sumOfTerms(n)) end,
  },
  {
    name = "xlsx_formula_terms",
    what = "write and read one .xlsx formula A1+A2+...+An (200 times), for comparison",
    sizes = { 128, 256, 512, 1024, 1360 },
    expect = "linear",
    run = function(m, n) return writeAndRead(m, true, sumOfTerms(n)) end,
  },
  {
    name = "xls_formula_arguments",
    what = "write and read one .xls formula SUM(A1;A2;...;An) (200 times)",
    sizes = { 16, 32, 64, 128, 255 },
    expect = "linear",
    run = function(m, n) return writeAndRead(m, false, functionOfArguments(n)) end,
  },
}
