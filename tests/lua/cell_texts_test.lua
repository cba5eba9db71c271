-- Texts read from cells come back as written, however often they are read
-- and whatever was read before them: many distinct texts (more than the
-- module keeps at hand, so that they share and take over its slots), texts
-- rewritten in place, empty, long and non-ASCII texts. The table of books
-- takes the .xlsx book once its cells are written through the module.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local function luaKb()
  collectgarbage("collect")
  collectgarbage("collect")
  return collectgarbage("count")
end
local startKb = luaKb()  -- the Lua memory of the script before any text is read

local ROWS, COLS = 20000, 8  -- 160,000 distinct texts

local function textAt(r, c) return ("t%d.%d"):format(r, c) end

local books = {
  { "xls", m.CreateBook },
}

for _, b in ipairs(books) do
  local format, create = b[1], b[2]
  local book = create()
  local sheet = m.AddSheet(book, "Texts")
  local other = m.AddSheet(book, "Other")
  for r = 0, ROWS - 1 do
    for c = 0, COLS - 1 do
      assert(m.WriteString(sheet, r, c, textAt(r, c)), m.GetErrorMessage(book))
    end
  end

  -- Every text twice, in two orders.
  local wrong = 0
  for pass = 1, 2 do
    for i = 0, ROWS * COLS - 1 do
      local r, c = i % ROWS, math.floor(i / ROWS)
      if pass == 2 then r, c = ROWS - 1 - r, COLS - 1 - c end
      local s, ok = m.ReadString(sheet, r, c)
      if s ~= textAt(r, c) or ok ~= true then
        wrong = wrong + 1
        if wrong <= 5 then t.eq(s, textAt(r, c), ("%s pass %d cell %d,%d"):format(format, pass, r, c)) end
      end
    end
  end
  t.eq(wrong, 0, format .. ": texts read back wrong")

  -- A cell read, rewritten and read again; texts around the cache's limits.
  local cases = {
    { "rewritten to a text of the same length", "t0.0", "u0.0" },
    { "rewritten to a longer text", "u0.0", "u0.0 and more" },
    { "empty", "x", "" },
    { "48 bytes", "y", ("a"):rep(48) },
    { "49 bytes", ("a"):rep(48), ("a"):rep(49) },
    { "one byte less", ("a"):rep(49), ("a"):rep(47) },
    { "non-ASCII", "plain", "Grüße 😀" },
    { "the same bytes on another sheet", "Grüße 😀", "Grüße 😀" },
  }
  for i, case in ipairs(cases) do
    local name, before, after = case[1], case[2], case[3]
    local target = (i == #cases) and other or sheet
    assert(m.WriteString(target, 0, 0, before))
    t.eq(m.ReadString(target, 0, 0), before, format .. ": " .. name .. " (before)")
    assert(m.WriteString(target, 0, 0, after))
    t.eq(m.ReadString(target, 0, 0), after, format .. ": " .. name)
    t.eq(m.ReadString(target, 0, 0), after, format .. ": " .. name .. " (again)")
  end
  m.BookRelease(book)
end

-- Texts written as they come from Lua: plain ASCII up to the length the
-- module widens on its own (256 bytes) and beyond it, NUL bytes (kept as
-- any other byte), non-ASCII and bytes that are no UTF-8 (U+FFFD) on
-- either side of that length; each read back over both formats.
local A = ("a"):rep(254)
local writtenTexts = {
  -- name, text written, text read back when it differs
  { "plain", "text 12345" },
  { "one byte", "x" },
  { "DEL, the last ASCII byte", "a\127" },
  { "254 bytes", A },
  { "256 bytes", A .. "bc" },
  { "257 bytes", A .. "bcd" },
  { "4000 bytes", ("abcd"):rep(1000) },
  { "NUL inside", "ab\0cd" },
  { "NUL first", "\0abc" },
  { "NUL last", "abc\0" },
  { "NUL at byte 256", A .. "bc\0d" },
  { "NUL after 300 bytes", A .. ("b"):rep(46) .. "\0tail" },
  { "NUL before non-ASCII", "ab\0\195\169" },
  { "non-ASCII", "caf\195\169" },
  { "non-ASCII as byte 256", A .. "\195\169" },
  { "non-ASCII as byte 257", A .. "b\195\169" },
  { "non-ASCII, then NUL", "\195\169\0x" },
  { "no UTF-8", "\255ab", "\239\191\189ab" },
  { "a lone continuation byte", "\128", "\239\191\189" },
  { "no UTF-8 after 300 bytes", A .. ("b"):rep(46) .. "\255", A .. ("b"):rep(46) .. "\239\191\189" },
  -- U+0080 to U+00FF are no ASCII bytes, whether alone, among ASCII, or
  -- in a text longer than the module copies in a call's own frame.
  { "U+0080", "\194\128" },
  { "U+00FF", "\195\191" },
  { "U+0080 to U+00FF among ASCII", "a\194\128b\194\129c\195\169d\195\191" },
  { "U+0080 after 1,100 bytes", ("x"):rep(1100) .. "\194\128" },
}
local writeFormats, releaseAll = t.bookFormats(m)
t.runCases(writeFormats, {
  { "texts written read back", function(fmt)
    local book = fmt.create()
    local sheet = m.AddSheet(book, "Written")
    for i, c in ipairs(writtenTexts) do
      t.eq(m.WriteString(sheet, i, 1, c[2]), true, fmt.name .. ": " .. c[1] .. " written")
      -- The same text again, now that the book holds it.
      t.eq(m.WriteString(sheet, i, 2, c[2]), true, fmt.name .. ": " .. c[1] .. " written twice")
    end
    for i, c in ipairs(writtenTexts) do
      for col = 1, 2 do
        local s, ok = m.ReadString(sheet, i, col)
        t.eq(s, c[3] or c[2], fmt.name .. ": " .. c[1] .. " read back")
        t.eq(ok, true, fmt.name .. ": " .. c[1] .. " read back (second result)")
      end
      t.eq(m.GetCellType(sheet, i, 1), 2, fmt.name .. ": " .. c[1] .. " is a string cell")
    end
  end },
}, t.tempDir(), releaseAll)

-- A text that its last cell gave up keeps its entry of the table until a
-- new text takes the entry; a cell that takes the text again before that
-- keeps reading it (a .xls table counts the cells of each entry and gives
-- an entry no cell uses to the next new text). Each script writes cells of
-- the first row in turn (a text, a number, or "clear"); then every cell
-- must read what was written last (nothing after a clear), before and
-- after a save and a load.
local givenUp = {
  { "a text given up, written into another cell, then a text new to the book",
    { { 0, "x" }, { 0, 7 }, { 1, "x" }, { 2, "z" } }, { 7, "x", "z" } },
  { "a text given up by a clear, written into another cell, then a new text",
    { { 0, "x" }, { 0, "clear" }, { 1, "x" }, { 2, "z" } }, { nil, "x", "z" } },
  { "a text given up by both its cells, written again, then a new text",
    { { 0, "x" }, { 1, "x" }, { 0, 7 }, { 1, 8 }, { 2, "x" }, { 3, "z" } }, { 7, 8, "x", "z" } },
  { "a text given up twice, the second time after it was taken again, then two new texts",
    { { 0, "x" }, { 0, 7 }, { 1, "x" }, { 1, 8 }, { 2, "z" }, { 3, "w" }, { 4, "x" } }, { 7, 8, "z", "w", "x" } },
  { "a text written over in place, the old text written again, then a new text",
    { { 0, "x" }, { 0, "y" }, { 1, "x" }, { 2, "z" } }, { "y", "x", "z" } },
  { "a text given up and taken by a new text, then written again",
    { { 0, "x" }, { 0, 7 }, { 1, "z" }, { 2, "x" } }, { 7, "z", "x" } },
}
t.runCases(writeFormats, {
  { "texts given up and taken again", function(fmt, dir)
    for _, case in ipairs(givenUp) do
      local book = fmt.create()
      local sheet = m.AddSheet(book, "Given up")
      for _, step in ipairs(case[2]) do
        local col, value = step[1], step[2]
        if value == "clear" then m.ClearCells(sheet, 0, 0, col, col)
        elseif type(value) == "number" then assert(m.WriteNumber(sheet, 0, col, value))
        else assert(m.WriteString(sheet, 0, col, value)) end
      end
      local path = dir .. "/given up" .. fmt.ext
      assert(m.Save(book, path), m.GetErrorMessage(book))
      local again = fmt.create()
      assert(m.Load(again, path), m.GetErrorMessage(again))
      for when, s in pairs({ written = sheet, ["saved and loaded"] = m.GetSheet(again, 0) }) do
        for col = 0, 4 do
          local want = case[3][col + 1]
          local got = type(want) == "number" and m.ReadNumber(s, 0, col) or m.ReadString(s, 0, col)
          t.eq(got, want, ("%s: %s: the cell of column %d %s"):format(fmt.name, case[1], col, when))
        end
      end
    end
  end },
}, t.tempDir(), releaseAll)

-- The module keeps the short texts read lately (see the first part): a
-- kept text whose bytes begin with those of the text read must not stand
-- for it. Pairs of texts, the longer read first, each pair in one cell and
-- the next, so many that a few share a slot of the kept texts.
local PAIRS = 30000
t.runCases(writeFormats, {
  { "texts that begin with another text", function(fmt)
    local book = fmt.create()
    local sheet = m.AddSheet(book, "Prefixes")
    local wrong = 0
    for i = 1, PAIRS do
      local short = "p" .. i
      local long = short .. "s9h"
      m.WriteString(sheet, 0, 0, long)
      m.WriteString(sheet, 0, 1, short)
      local gotLong, gotShort = m.ReadString(sheet, 0, 0), m.ReadString(sheet, 0, 1)
      if gotLong ~= long or gotShort ~= short then
        wrong = wrong + 1
        if wrong <= 5 then
          t.eq(gotLong, long, fmt.name .. ": the longer text of pair " .. i)
          t.eq(gotShort, short, fmt.name .. ": the shorter text of pair " .. i)
        end
      end
    end
    t.eq(wrong, 0, fmt.name .. ": pairs read back wrong")
  end },
}, t.tempDir(), releaseAll)

-- A text read from a book's shared strings is also kept by its place
-- there, once texts of that table were read many times in a row: a text
-- read after the table changed must be the new one. Each case writes the
-- cells, reads them again and again (so that their texts are kept by their
-- place), changes the book by its steps, and then every cell must read
-- what it holds; a read that the kept texts answer sets the message "ok".
-- The cells are those of the first row, from column 0 on, written in
-- their order (so that a .xlsx table numbers its texts so).
local function readOften(sheet, cells)
  for _ = 1, 100 do
    for col = 0, #cells do m.ReadString(sheet, 0, col) end
  end
end
local function put(sheet, col, value)
  if type(value) == "number" then assert(m.WriteNumber(sheet, 0, col, value))
  else assert(m.WriteString(sheet, 0, col, value)) end
end
local function writeRow(sheet, cells)
  for col = 0, #cells do put(sheet, col, cells[col]) end
end
local changedTables = {
  -- name, cells written, the change, cells then
  { "a text written over in place", { [0] = "alpha", "beta" },
    function(_, sheet) put(sheet, 0, "gamma") end, { [0] = "gamma", "beta" } },
  { "a cell given the text of another, then a new text in a third",
    { [0] = "alpha", "beta" },
    function(_, sheet) put(sheet, 0, "beta"); put(sheet, 2, "gamma") end, { [0] = "beta", "beta", "gamma" } },
  { "a text left by its cell, then taken by a new text",
    { [0] = "alpha", "beta" },
    function(_, sheet) put(sheet, 0, 5); put(sheet, 2, "gamma") end, { [0] = 5, "beta", "gamma" } },
  { "a text left by its cell, then the book saved",
    { [0] = "alpha", "beta", "delta" },
    function(fmt, sheet, book, dir)
      put(sheet, 0, 5)
      assert(m.Save(book, dir .. "/renumbered" .. fmt.ext), m.GetErrorMessage(book))
    end, { [0] = 5, "beta", "delta" } },
  { "the book loaded from another file", { [0] = "alpha", "beta" },
    function(fmt, _, book, dir)
      local other = fmt.create()
      writeRow(m.AddSheet(other, "Other"), { [0] = "uno", "dos" })
      assert(m.Save(other, dir .. "/other" .. fmt.ext), m.GetErrorMessage(other))
      assert(m.Load(book, dir .. "/other" .. fmt.ext), m.GetErrorMessage(book))
    end, { [0] = "uno", "dos" } },
}
t.runCases(writeFormats, {
  { "texts kept by their place after the table changed", function(fmt, dir)
    for _, case in ipairs(changedTables) do
      local name, before, change, after = case[1], case[2], case[3], case[4]
      local book = fmt.create()
      local sheet = m.AddSheet(book, "Places")
      writeRow(sheet, before)
      readOften(sheet, before)
      change(fmt, sheet, book, dir)
      sheet = m.GetSheet(book, 0)
      for col = 0, #after do
        local want = after[col]
        local got = type(want) == "number" and m.ReadNumber(sheet, 0, col) or m.ReadString(sheet, 0, col)
        t.eq(got, want, ("%s: %s: the cell of column %d"):format(fmt.name, name, col))
      end
      readOften(sheet, after)
      m.ReadNumber(sheet, 0, 1)
      t.eq(m.ReadString(sheet, 0, 1), after[1], ("%s: %s: read often"):format(fmt.name, name))
      t.eq(m.GetErrorMessage(book), "ok", ("%s: %s: the message of a kept text"):format(fmt.name, name))
    end
  end },
  { "two books read in turn", function(fmt)
    -- Each book's first text is the first entry of its table: read in
    -- turn, one text at a time and in runs, each keeps its own.
    local books, sheets = {}, {}
    for i, text in ipairs({ "first book", "second book" }) do
      books[i] = fmt.create()
      sheets[i] = m.AddSheet(books[i], "Turn")
      writeRow(sheets[i], { [0] = text, text .. " again" })
    end
    local wrong = 0
    for round = 1, 200 do
      local run = round % 2 == 0 and 1 or 50
      for i, text in ipairs({ "first book", "second book" }) do
        for _ = 1, run do
          if m.ReadString(sheets[i], 0, 0) ~= text or m.ReadString(sheets[i], 0, 1) ~= text .. " again" then
            wrong = wrong + 1
          end
        end
      end
    end
    t.eq(wrong, 0, fmt.name .. ": texts of two books read in turn read back wrong")
  end },
}, t.tempDir(), releaseAll)

-- A Lua finalizer runs wherever the module allocates: while a read keeps
-- its text, one may write over the text of the cell being read or of
-- another, read texts of the book or of another book, or release a book.
-- The cells are read in three rounds: the first half with finalizers doing
-- all of that at every allocation (each collection finishes a cycle), the
-- same again with none (so that their texts are kept), then the other half
-- with finalizers that only write over and read texts of the book. A read
-- gives its cell's text from before or after what ran inside it; once the
-- finalizers are quiet, every cell reads its last text, twice (the second
-- time from the texts kept).
t.runCases(writeFormats, {
  { "finalizers acting inside reads of kept texts", function(fmt)
    local N = 300
    local book, other = fmt.create(), fmt.create()
    local sheet, otherSheet = m.AddSheet(book, "Read"), m.AddSheet(other, "Other")
    local texts, others = {}, {}
    for r = 0, N - 1 do
      texts[r], others[r] = "text " .. r, "other " .. r
      assert(m.WriteString(sheet, r, 0, texts[r]))
      assert(m.WriteString(otherSheet, r, 0, others[r]))
    end
    local spare = m[fmt.creator]()
    local wrong, acted, quiet, current, kinds = 0, 0, true, 0, 5
    local arm
    local function act()
      if not quiet then
        quiet = true
        acted = acted + 1
        local kind, r = acted % kinds, acted % N
        if kind == 0 or kind == 1 then
          -- The cell being read, or another.
          if kind == 0 then r = current end
          texts[r] = "text " .. r .. " written over " .. acted
          m.WriteString(sheet, r, 0, texts[r])
        elseif kind == 2 then
          if m.ReadString(sheet, r, 0) ~= texts[r] then wrong = wrong + 1 end
        elseif kind == 3 then
          if m.ReadString(otherSheet, r, 0) ~= others[r] then wrong = wrong + 1 end
        else
          m.BookRelease(spare)
          spare = m[fmt.creator]()
        end
        quiet = false
      end
      arm()
    end
    arm = function() getmetatable(newproxy(true)).__gc = act end
    local pause = collectgarbage("setpause", 0)
    local stepmul = collectgarbage("setstepmul", 1000000)
    -- With a pause of 0, the cycle after this one starts at once.
    collectgarbage("collect")
    arm()
    local rounds = {
      { from = 0, to = N / 2 - 1, quiet = false, kinds = 5 },
      { from = 0, to = N / 2 - 1, quiet = true },
      { from = N / 2, to = N - 1, quiet = false, kinds = 3 },
    }
    for _, round in ipairs(rounds) do
      quiet, kinds = round.quiet, round.kinds or kinds
      for r = round.from, round.to do
        current = r
        local before = texts[r]
        local got = m.ReadString(sheet, r, 0)
        if got ~= before and got ~= texts[r] then wrong = wrong + 1 end
      end
    end
    quiet = true
    collectgarbage("setpause", pause)
    collectgarbage("setstepmul", stepmul)
    for _ = 1, 2 do
      for r = 0, N - 1 do
        if m.ReadString(sheet, r, 0) ~= texts[r] then wrong = wrong + 1 end
      end
    end
    m.BookRelease(spare)
    t.eq(wrong, 0, fmt.name .. ": texts read wrong with finalizers acting inside the reads")
    t.eq(acted > N / 2, true, fmt.name .. ": finalizers acted " .. acted .. " times")
  end },
}, t.tempDir(), releaseAll)

-- The texts kept go with the book they came from: reading many distinct
-- short texts fills the table of kept texts (megabytes of Lua memory), and
-- releasing the book, the last one, lets them go.
t.runCases(writeFormats, {
  { "kept texts go with their book", function(fmt)
    -- Released here, not with the books of the table.
    local book = m[fmt.creator]()
    local sheet = m.AddSheet(book, "Kept")
    for i = 0, 69999 do m.WriteString(sheet, i, 0, ("kept text %d"):format(i)) end
    for i = 0, 69999 do m.ReadString(sheet, i, 0) end
    local filled = luaKb()
    m.BookRelease(book)
    local after = luaKb()
    t.eq(filled - after > 2048, true, ("%s: the release gives back the texts kept (%.0f KB before it, %.0f KB after)"):format(
      fmt.name, filled, after))
    t.eq(after - startKb < 512, true, ("%s: with no book left, Lua memory is %.0f KB above the start"):format(
      fmt.name, after - startKb))
  end },
}, t.tempDir(), releaseAll)

t.finish(arg[0])
