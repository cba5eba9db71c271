-- Dimensions of merged ranges, comments and charts: see dimensions.lua for
-- what each entry holds.
--
-- A DeleteSheet of a sheet that none of n charts of another sheet names
-- costs the same whatever n, once the first delete has made the index of
-- the formulas the book carries in its charts (its milliseconds are the
-- second figure, in proportion to the charts); a DeleteSheet of a sheet
-- that all n charts name costs n times one chart.
--
-- One ClearCells of a cell that no range and no comment meets costs the
-- same beside n merged ranges (or n comments) as beside none: the ranges
-- and comments the block meets are found through an index, and nothing
-- else is read or copied. The module sets no merged range and writes no
-- comment, so the books are made by dim_books (built beside the module:
-- CELVO_DIM_BOOKS names it) and kept in a folder (CELVO_DIM_CACHE, or
-- celvo_dim_books under TMPDIR) for the next run; a book made once serves
-- every build measured.

local CREATE = { xls = "CreateBook", xlsx = "CreateXMLBook" }

-- The book of n merged ranges or n comments, made when the folder does not
-- hold it yet.
local function book(kind, format, n)
  local folder = os.getenv("CELVO_DIM_CACHE") or ((os.getenv("TMPDIR") or "/tmp") .. "/celvo_dim_books")
  local path = ("%s/%s_%d.%s"):format(folder, kind, n, format)
  local f = io.open(path, "rb")
  if f then
    f:close()
    return path
  end
  local maker = assert(os.getenv("CELVO_DIM_BOOKS"), "CELVO_DIM_BOOKS must name the dim_books program")
  assert(os.execute(("mkdir -p %q"):format(folder)) == 0, "can't make " .. folder)
  local partial = path .. ".part"
  assert(os.execute(("%q %s %s %d %q"):format(maker, kind, format, n, partial)) == 0, "dim_books failed")
  assert(os.rename(partial, path))
  return path
end

-- The seconds of one WriteNumber and ClearCells of A1 on the first sheet of
-- the book, over as many pairs as take about a fifth of a second (at least
-- three, at most 2,000), after a first pair, whose milliseconds are the
-- second figure (first_pair_ms): the first clear also makes the index of
-- the book's ranges or comments, when first needed, in proportion to them.
local function clears(format, kind)
  return function(m, n)
    local path = book(kind, format, n)
    local b = m[CREATE[format]]()
    assert(m.Load(b, path), m.GetErrorMessage(b))
    local s = m.GetSheet(b, 0)
    local t0 = os.clock()
    assert(m.WriteNumber(s, 0, 0, 1))
    assert(m.ClearCells(s, 0, 0, 0, 0))
    local first = os.clock() - t0
    local pairs = 0
    t0 = os.clock()
    repeat
      m.WriteNumber(s, 0, 0, pairs)
      m.ClearCells(s, 0, 0, 0, 0)
      pairs = pairs + 1
    until pairs >= 2000 or (pairs >= 3 and os.clock() - t0 > 0.2)
    local seconds = (os.clock() - t0) / pairs
    assert(m.GetCellType(s, 0, 0) == 0, "A1 was not cleared")
    m.BookRelease(b)
    return seconds, ("first_pair_ms=%.3f"):format(first * 1000)
  end
end

-- The seconds of one DeleteSheet of an empty sheet that no chart names,
-- over 50 (each of E1 to E50 of the book of n charts), after a first one of
-- E0, whose milliseconds are the second figure (first_delete_ms).
local function deletesBesideCharts(m, n)
  local b = m.CreateXMLBook()
  assert(m.Load(b, book("charts", "xlsx", n)), m.GetErrorMessage(b))
  local t0 = os.clock()
  assert(m.DeleteSheet(b, 2) == 1, m.GetErrorMessage(b))
  local first = os.clock() - t0
  t0 = os.clock()
  for _ = 1, 50 do assert(m.DeleteSheet(b, 2) == 1, m.GetErrorMessage(b)) end
  local seconds = (os.clock() - t0) / 50
  assert(m.GetSheetCount(b) == 2, m.GetErrorMessage(b))
  m.BookRelease(b)
  return seconds, ("first_delete_ms=%.3f"):format(first * 1000)
end

-- The seconds of one DeleteSheet of "Named", which the series of all n
-- charts name, after a first DeleteSheet of E0 (which makes the index).
local function deleteNamedByCharts(m, n)
  local b = m.CreateXMLBook()
  assert(m.Load(b, book("charts", "xlsx", n)), m.GetErrorMessage(b))
  assert(m.DeleteSheet(b, 2) == 1, m.GetErrorMessage(b))
  local t0 = os.clock()
  assert(m.DeleteSheet(b, 1) == 1, m.GetErrorMessage(b))
  local seconds = os.clock() - t0
  m.BookRelease(b)
  return seconds
end

return {
  { name = "xlsx_delete_beside_charts",
    what = "one DeleteSheet of an empty sheet of a .xlsx book whose other sheet holds n charts that do not name it",
    sizes = { 250, 1000, 4000 }, expect = "flat", run = deletesBesideCharts },
  { name = "xlsx_delete_sheet_charts_name",
    what = "one DeleteSheet of a .xlsx sheet that the series of n charts of another sheet name",
    sizes = { 250, 1000, 4000 }, expect = "linear", run = deleteNamedByCharts },
  { name = "xlsx_clear_beside_merges",
    what = "one WriteNumber and ClearCells of A1 in a .xlsx sheet of n merged ranges that A1 is not in",
    sizes = { 1000, 4000, 16000, 64000 }, expect = "flat", run = clears("xlsx", "merges") },
  { name = "xls_clear_beside_merges",
    what = "one WriteNumber and ClearCells of A1 in a .xls sheet of n merged ranges that A1 is not in",
    sizes = { 2000, 8000, 32000, 128000 }, expect = "flat", run = clears("xls", "merges") },
  -- A .xls book holds at most 65,535 drawing objects, a comment being one.
  { name = "xls_clear_beside_comments",
    what = "one WriteNumber and ClearCells of A1 in a .xls sheet of n comments, none on A1",
    sizes = { 1000, 4000, 16000, 64000 }, expect = "flat", run = clears("xls", "comments") },
}
