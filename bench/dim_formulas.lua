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

-- Writes the text into one cell and reads it back, each a number of times
-- so that the figure stands above the clock's grain; answers the seconds of
-- the writes or of the reads (`part`).
local function writeOrRead(m, format, text, part)
  local book = format == "xlsx" and m.CreateXMLBook() or m.CreateBook()
  local sheet = m.AddSheet(book, "Terms")
  assert(m.WriteFormula(sheet, 0, 1, text), m.GetErrorMessage(book))
  local rounds = 200
  local start = os.clock()
  for _ = 1, rounds do
    if part == "write" then
      assert(m.WriteFormula(sheet, 0, 1, text), m.GetErrorMessage(book))
    else
      assert(m.ReadFormula(sheet, 0, 1), m.GetErrorMessage(book))
    end
  end
  local seconds = os.clock() - start
  m.BookRelease(book)
  return seconds
end

-- The writes and the reads of a formula of many terms are measured apart:
-- each builds lists of its own as long as the formula (the items of the
-- text, the tokens, the pieces of the printed text), and each must cost in
-- proportion up to the longest formula.
return {
  {
    name = "formula_terms_write",
    what = "write one formula A1+A2+...+An (200 times)",
    sizes = { 128, 256, 512, 1024, 1360 },
    formats = { "xls", "xlsx" },
    expect = "linear",
    run = function(m, n, format) return writeOrRead(m, format, sumOfTerms(n), "write") end,
  },
  {
    name = "formula_terms_read",
    what = "read one formula A1+A2+...+An (200 times)",
    sizes = { 128, 256, 512, 1024, 1360 },
    formats = { "xls", "xlsx" },
    expect = "linear",
    run = function(m, n, format) return writeOrRead(m, format, sumOfTerms(n), "read") end,
  },
  {
    name = "xls_formula_arguments",
    what = "write and read one .xls formula SUM(A1;A2;...;An) (200 times)",
    sizes = { 16, 32, 64, 128, 255 },
    expect = "linear",
    run = function(m, n)
      local text = functionOfArguments(n)
      return writeOrRead(m, "xls", text, "write") + writeOrRead(m, "xls", text, "read")
    end,
  },
}
