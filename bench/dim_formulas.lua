-- Dimensions of formulas: see dimensions.lua for what each entry holds.
--
-- The terms of one formula: a sum of n cells (A1+A2+...), written into a
-- cell and read back, and a function of n arguments. The largest sum stays
-- within what one .xls formula record holds (about 1,360 such terms); a
-- function takes at most 255 arguments. Past that, a sum of n cells is
-- written again and again: .xls refuses it, .xlsx writes it.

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

-- The kilobytes that one write of a sum of n cells holds at its peak in the
-- engine, from the program dim_formula_memory (CELVO_DIM_FORMULA_MEMORY
-- names it), which counts its allocations; nil without it.
local function peakKb(format, n)
  local program = os.getenv("CELVO_DIM_FORMULA_MEMORY")
  if not program then return nil end
  local p = io.popen(("%q %s %d 2>&1"):format(program, format, n))
  local out = p:read("*a")
  p:close()
  return assert(tonumber(out:match("^(%d+) ")), "dim_formula_memory: " .. out)
end

-- Writes a sum of n cells, past what a .xls record holds, into a cell that
-- holds a formula, 200 times, each call followed by the book's message as a
-- caller reads it; answers the seconds, and the kilobytes one call holds at
-- its peak. A .xls write must be refused with the record's message, a .xlsx
-- one must succeed. A refusal found once its lists have grown past those of
-- the longest formula that fits holds more than that formula's write: past
-- the size from which the C library gives freed memory back to the system
-- at once (128 KB), the process may ask the system for that memory again at
-- every call, at a cost that passes that of the work itself.
local function writePastTheRecord(m, format, n)
  local text = sumOfTerms(n)
  local book = format == "xlsx" and m.CreateXMLBook() or m.CreateBook()
  local sheet = m.AddSheet(book, "Terms")
  assert(m.WriteFormula(sheet, 0, 1, "SUM(A1)*2"), m.GetErrorMessage(book))
  local fits = format == "xlsx"
  local rounds = 200
  local start = os.clock()
  for _ = 1, rounds do
    local written = m.WriteFormula(sheet, 0, 1, text)
    local message = m.GetErrorMessage(book)
    if written ~= fits or (not fits and message ~= "Formula record is too long") then
      error(("%s: WriteFormula gave %s, %s"):format(format, tostring(written), message))
    end
  end
  local seconds = os.clock() - start
  m.BookRelease(book)
  local peak = peakKb(format, n)
  return seconds, peak and ("peak_%d_KB"):format(peak) or "-"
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
    name = "formula_terms_past_the_record",
    what = "write one formula A1+A2+...+An past a .xls record (200 times): .xls refuses, .xlsx writes",
    sizes = { 2000, 3000, 4000, 8000 },
    formats = { "xls", "xlsx" },
    expect = "linear",
    run = function(m, n, format) return writePastTheRecord(m, format, n) end,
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
