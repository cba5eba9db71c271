-- A book whose window names an active tab past its last sheet, by one table
-- over a .xls and a .xlsx book made by made_books.py: the first visible
-- sheet is the active one as the book is read, it stays the active one
-- through sheets added and inserted, and the saved book names it, as the
-- module reads the book back and as openpyxl reads it (a .xls book through
-- LibreOffice). Then the active sheet set in sequences after a load: the
-- saved book selects the active sheet's tab alone.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local tmp = t.tempDir()
local formats, releaseAll = t.bookFormats(m)

if not t.checker(t.python .. " " .. t.quote(t.here() .. "/made_books.py") .. " " .. t.quote(tmp),
  "the books are made") then
  t.finish("active_sheet_test")
end

-- Cases: what, the book (active1: the sheet "Only"; active3: "Hidden"
-- (hidden), "Shown", "Last"; activevery: "VeryHidden" (very hidden),
-- "Shown", "Last"; each names tab 30; activenext: "VeryHidden" (very
-- hidden), "Hidden" (hidden), "Shown", "Last", naming tab 4, just past the
-- last), the edit, the active sheet after it and its name.
local cases = {
  { "one sheet", "active1", function() end, 0, "Only" },
  { "one sheet, a sheet added", "active1", function(b) return m.AddSheet(b, "Added") end, 0, "Only" },
  { "one sheet, a sheet inserted before it", "active1", function(b) return m.InsertSheet(b, 0, "New") end, 1,
    "Only" },
  { "the first sheet hidden", "active3", function() end, 1, "Shown" },
  { "the first sheet hidden, a sheet added", "active3", function(b) return m.AddSheet(b, "Added") end, 1, "Shown" },
  { "the first sheet hidden, a sheet inserted first", "active3", function(b) return m.InsertSheet(b, 0, "New") end,
    2, "Shown" },
  { "the first sheet very hidden", "activevery", function() end, 1, "Shown" },
  { "the first sheet very hidden, a sheet added", "activevery", function(b) return m.AddSheet(b, "Added") end, 1,
    "Shown" },
  { "the first sheet very hidden, a sheet inserted first", "activevery",
    function(b) return m.InsertSheet(b, 0, "New") end, 2, "Shown" },
  { "very hidden and hidden sheets first, the tab just past the last", "activenext", function() end, 2, "Shown" },
  { "very hidden and hidden sheets first, the tab just past the last, a sheet added", "activenext",
    function(b) return m.AddSheet(b, "Added") end, 2, "Shown" },
  { "very hidden and hidden sheets first, the tab just past the last, a sheet inserted first", "activenext",
    function(b) return m.InsertSheet(b, 0, "New") end, 3, "Shown" },
}

local facts = {}
for _, fmt in ipairs(formats) do
  for i, c in ipairs(cases) do
    local what = fmt.name .. ": " .. c[1]
    local book = fmt.create()
    t.eq(m.Load(book, tmp .. "/" .. c[2] .. fmt.ext), true, what .. ": Load " .. m.GetErrorMessage(book))
    c[3](book)
    t.eq(m.GetErrorMessage(book), "ok", what .. ": message")
    t.eq(m.GetActiveSheetNumber(book), c[4], what .. ": the active sheet")
    t.eq(m.GetSheetName(m.GetSheet(book, c[4])), c[5], what .. ": its name")
    local path = ("%s/%s-%d%s"):format(tmp, fmt.name, i, fmt.ext)
    t.eq(m.Save(book, path), true, what .. ": Save " .. m.GetErrorMessage(book))
    local again = fmt.create()
    t.eq(m.Load(again, path), true, what .. ": Load of the saved book " .. m.GetErrorMessage(again))
    t.eq(m.GetActiveSheetNumber(again), c[4], what .. ": the active sheet after a save")
    facts[#facts + 1] = ("active\t%s\t%s"):format(path, c[5])
    releaseAll()
  end
end

-- The active sheet set again and again after a load (selected.xls and
-- .xlsx: "First" active, the tabs of "First" and "Third" selected as read,
-- "Fourth" of the .xlsx book without a view): each sequence of indexes, the
-- last of them the active sheet. The saved book has one selected tab, the
-- active sheet's, as openpyxl and xlrd read it.
local names = { "First", "Second", "Third", "Fourth" }
local sequences = { { 1, 2, 0 }, { 2, 0, 3 }, { 3, 1, 2, 0 }, { 0, 0, 1 }, { 1, 3, 3, 2 }, { 2, 1, 0, 3, 1 } }
for _, fmt in ipairs(formats) do
  for i, sequence in ipairs(sequences) do
    local what = ("%s: SetActiveSheetNumber %s after a load"):format(fmt.name, table.concat(sequence, ", "))
    local book = fmt.create()
    t.eq(m.Load(book, tmp .. "/selected" .. fmt.ext), true, what .. ": Load " .. m.GetErrorMessage(book))
    for _, index in ipairs(sequence) do
      m.SetActiveSheetNumber(book, index)
      t.eq(m.GetErrorMessage(book), "ok", what .. ": message of " .. index)
      t.eq(m.GetActiveSheetNumber(book), index, what .. ": the active sheet after " .. index)
    end
    local active = names[sequence[#sequence] + 1]
    local path = ("%s/%s-selected%d%s"):format(tmp, fmt.name, i, fmt.ext)
    t.eq(m.Save(book, path), true, what .. ": Save " .. m.GetErrorMessage(book))
    facts[#facts + 1] = ("active\t%s\t%s"):format(path, active)
    facts[#facts + 1] = ("selected\t%s\t%s"):format(path, active)
    releaseAll()
  end
end

t.writeFile(tmp .. "/facts.tsv", table.concat(facts, "\n") .. "\n")
t.checker(t.python .. " " .. t.quote(t.here() .. "/saved_books_check.py") .. " " .. t.quote(tmp .. "/facts.tsv") ..
  " " .. t.quote(tmp .. "/work"), "openpyxl, LibreOffice and xlrd read the active sheets and their selected tabs")
t.finish("active_sheet_test")
