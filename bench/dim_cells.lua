-- Dimensions of cells: see dimensions.lua for what each entry holds.
--
-- Cleaning a sheet from the bottom (one ClearCells, then GetLastRow to find
-- the next row), the first texts read after a Load, and texts written over
-- one cell again and again.
-- Every text cell of a sheet written over with another text, and texts
-- written by turns with numbers into one cell.
local CREATE = { xls = "CreateBook", xlsx = "CreateXMLBook" }

local function tmpPath(name)
  return (os.getenv("TMPDIR") or "/tmp") .. ("/celvo_dim_cells_%s_%d"):format(name, os.time() % 100000 + math.random(1, 99999))
end

-- A sheet of n rows, a number in the first column of each; one ClearCells
-- of the last row's cell followed by GetLastRow, as a loop that cleans a
-- sheet does, costs the same on a long sheet as on a short one. The figure
-- is the seconds of one such step, over a few hundred of them.
local function cleaning(format)
  return function(m, n)
    local b = m[CREATE[format]]()
    local s = m.AddSheet(b, "Sheet1")
    for r = 0, n - 1 do m.WriteNumber(s, r, 0, r) end
    assert(m.GetLastRow(s) == n)
    local steps = 300
    local last = m.GetLastRow(s)
    local t0 = os.clock()
    for _ = 1, steps do
      m.ClearCells(s, last - 1, last - 1, 0, 0)
      last = m.GetLastRow(s)
    end
    local seconds = (os.clock() - t0) / steps
    assert(last == n - steps, "the used range did not follow the cells cleared")
    m.BookRelease(b)
    return seconds
  end
end

-- A small book of 20 distinct texts is saved once; the point loads it and
-- reads n of its texts (n at most 20), so the reads cost what they read
-- and nothing they set up for the whole book or the process. The second
-- figure is the Load's microseconds, for comparison.
local function firstReads(format)
  return function(m, n)
    local path = tmpPath("reads") .. "." .. format
    local b = m[CREATE[format]]()
    local s = m.AddSheet(b, "Sheet1")
    for r = 0, 19 do m.WriteString(s, r, 0, "text number " .. r) end
    assert(m.Save(b, path))
    m.BookRelease(b)
    -- Loaded once before, so that the files and the module are warm.
    b = m[CREATE[format]]()
    assert(m.Load(b, path))
    m.BookRelease(b)
    b = m[CREATE[format]]()
    local t0 = os.clock()
    assert(m.Load(b, path))
    local t1 = os.clock()
    s = m.GetSheet(b, 0)
    for r = 0, n - 1 do assert(m.ReadString(s, r % 20, 0)) end
    local t2 = os.clock()
    m.BookRelease(b)
    os.remove(path)
    return t2 - t1, ("load=%.0fus"):format((t1 - t0) * 1e6)
  end
end

-- Rounds of n texts written over one cell, each round followed by a Save:
-- the figure is the seconds of rounds 2 to 4, the second figure the
-- kilobytes the process grew by from the end of round 2 to the end of
-- round 4, while the book holds one cell all along (it should stay near 0).
local function overwrites(format)
  return function(m, n)
    local path = tmpPath("over") .. "." .. format
    local b = m[CREATE[format]]()
    local s = m.AddSheet(b, "Sheet1")
    local function round(k)
      for i = 1, n do m.WriteString(s, 0, 0, ("round %d text %d"):format(k, i)) end
      assert(m.Save(b, path))
    end
    round(1)
    local t0 = os.clock()
    round(2)
    local kb2 = residentKb()
    round(3)
    round(4)
    local kb4 = residentKb()
    local seconds = os.clock() - t0
    m.BookRelease(b)
    os.remove(path)
    return seconds, ("grew=%dkB"):format(kb4 - kb2)
  end
end

-- A .xls sheet of n text cells, each then written over with another text:
-- the figure is the seconds of the n writes over, which should grow in
-- proportion to n (each costs what its one cell needs).
local function overwriteEveryText(m, n)
  local b = m.CreateBook()
  local s = m.AddSheet(b, "Sheet1")
  for i = 0, n - 1 do m.WriteString(s, i % 1000, math.floor(i / 1000), "first " .. i) end
  local t0 = os.clock()
  for i = 0, n - 1 do m.WriteString(s, i % 1000, math.floor(i / 1000), "second " .. i) end
  local seconds = os.clock() - t0
  assert(m.ReadString(s, 0, 0) == "second 0")
  m.BookRelease(b)
  return seconds
end

-- One .xls cell given a text, then a number, by turns, n times each, after
-- 20,000 such turns first: the figure is the seconds of the n turns, the
-- second figure the kilobytes the process grew by over them, while the
-- book holds one cell all along (it should stay near 0).
local function textsAndNumbers(m, n)
  local b = m.CreateBook()
  local s = m.AddSheet(b, "Sheet1")
  local function turns(from, count)
    for i = from, from + count - 1 do
      m.WriteString(s, 0, 0, "text " .. i)
      m.WriteNumber(s, 0, 0, i)
    end
  end
  turns(0, 20000)
  local kb0 = residentKb()
  local t0 = os.clock()
  turns(20000, n)
  local seconds = os.clock() - t0
  local kb1 = residentKb()
  m.BookRelease(b)
  return seconds, ("grew=%dkB"):format(kb1 - kb0)
end

return {
  { name = "clear_last_row_xls", what = ".xls: one ClearCells of the last row's cell, then GetLastRow, on a sheet of n rows (seconds a step)",
    sizes = { 6400, 64000 }, expect = "flat", run = cleaning("xls") },
  { name = "clear_last_row_xlsx", what = ".xlsx: one ClearCells of the last row's cell, then GetLastRow, on a sheet of n rows (seconds a step)",
    sizes = { 100000, 1000000 }, expect = "flat", run = cleaning("xlsx") },
  { name = "first_reads_xls", what = ".xls: n ReadString after a Load of a small book (the Load's time beside)",
    sizes = { 1, 4, 16 }, expect = "linear", run = firstReads("xls") },
  { name = "first_reads_xlsx", what = ".xlsx: n ReadString after a Load of a small book (the Load's time beside)",
    sizes = { 1, 4, 16 }, expect = "linear", run = firstReads("xlsx") },
  { name = "overwrite_text_xls", what = ".xls: 3 rounds of n texts written over one cell, each round saved (growth of the process beside)",
    sizes = { 30000, 300000 }, expect = "linear", run = overwrites("xls") },
  { name = "overwrite_text_xlsx", what = ".xlsx: 3 rounds of n texts written over one cell, each round saved (growth of the process beside)",
    sizes = { 30000, 300000 }, expect = "linear", run = overwrites("xlsx") },
  { name = "overwrite_every_text_xls", what = ".xls: every text cell of a sheet of n text cells written over with another text",
    sizes = { 10000, 100000 }, expect = "linear", run = overwriteEveryText },
  { name = "text_number_turns_xls", what = ".xls: n turns of a text then a number written into one cell (growth of the process beside)",
    sizes = { 100000, 1000000 }, expect = "linear", run = textsAndNumbers },
}
