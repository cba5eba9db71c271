-- .xls books written back as they were read: books with AutoFilters (one
-- filtering rows) and a scenario, made by openpyxl and LibreOffice, and a
-- book of LibreOffice's (cells, a comment, merged cells, a header and a
-- footer) given three custom views after its WINDOW2 and SELECTION, each
-- with its own selection and page settings, loaded and saved as they are
-- and after an edit. The records the module keeps without reading them
-- (sort and filter, scenario and the others) stand in the saved books
-- where they stood, each custom view whole with its own records in its
-- block; xlrd and LibreOffice see the same filters and scenarios as in
-- the originals, and xlrd, LibreOffice and Gnumeric read the cells,
-- comments and page settings of the book of views and of its copies alike
-- (xls_records_check.py).
--
-- Sheets that state no default row height or column width (a book made
-- byte by byte, and a real one from the corpus) are saved without them, so
-- that LibreOffice lays out their rows as in the originals, and xlrd reads
-- them; a sheet the book makes has both records.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local tmp = t.tempDir()
local q = t.quote
local checkScript = q(t.here() .. "/xls_records_check.py")
t.requireLibreOffice()

local facts = {}
local function fact(...) facts[#facts + 1] = table.concat({ ... }, "\t") end

local function did(book, ok, what)
  t.eq(ok, true, what .. ": " .. m.GetErrorMessage(book))
  return ok
end

if t.checker(t.python .. " " .. checkScript .. " make " .. q(tmp), "the books to start from") then
  -- Book, and an edit of a loaded book before it is saved again.
  local edits = {
    { "as loaded", function() end },
    { "with a cell written", function(book)
      did(book, m.WriteNumber(m.GetSheet(book, 0), 0, 7, 42), "WriteNumber")
    end },
  }
  for _, name in ipairs({ "filter", "scenario", "views" }) do
    local original = ("%s/%s.xls"):format(tmp, name)
    for i, edit in ipairs(edits) do
      local book = m.CreateBook()
      if did(book, m.Load(book, original), name .. ": Load") then
        t.eq(m.GetErrorMessage(book), "ok", name .. ": the load's message")
        edit[2](book)
        local saved = ("%s/%s-saved%d.xls"):format(tmp, name, i)
        if did(book, m.Save(book, saved), name .. " " .. edit[1] .. ": Save") then
          fact("order", original, saved)
          if name == "views" then
            -- The cell the edit wrote, which the copy holds besides the book's.
            fact("reads", original, saved, i == 2 and "0\t0\t7\t42" or "")
          else
            fact("shows", original, saved)
          end
        end
      end
      m.BookRelease(book)
    end
  end
end

-- The DEFAULTROWHEIGHT and DEFCOLWIDTH records (their data in hex, or
-- "none") that the sheets of a case must have.
local NEW = { "0000ff00", "0800" }
local PLAIN, STATED = { "none", "none" }, { "00002c01", "0a00" }
-- Cases over rowheight.xls (sheets Plain, stating neither, and Stated,
-- stating both): the edit, then the records of each sheet of the saved book.
local defaultsCases = {
  { "as loaded", function() end, { Plain = PLAIN, Stated = STATED } },
  { "a sheet added and one inserted", function(book)
    m.AddSheet(book, "Added")
    m.InsertSheet(book, 1, "Between")
  end, { Plain = PLAIN, Between = NEW, Stated = STATED, Added = NEW } },
}
for i, c in ipairs(defaultsCases) do
  local what = "rowheight " .. c[1]
  local original = tmp .. "/rowheight.xls"
  local book = m.CreateBook()
  if did(book, m.Load(book, original), what .. ": Load") then
    c[2](book)
    t.eq(m.GetErrorMessage(book), "ok", what .. ": the edit")
    local saved = ("%s/rowheight-saved%d.xls"):format(tmp, i)
    local count = 0
    for _ in pairs(c[3]) do count = count + 1 end
    t.eq(m.GetSheetCount(book), count, what .. ": the sheets")
    if did(book, m.Save(book, saved), what .. ": Save") then
      for sheet, records in pairs(c[3]) do fact("records", saved, sheet, records[1], records[2]) end
      fact("like", original, saved)
    end
  end
  m.BookRelease(book)
end
-- A new book's sheet.
do
  local book = m.CreateBook()
  local sheet = m.AddSheet(book, "New")
  did(book, m.WriteNumber(sheet, 0, 0, 1), "new book: WriteNumber")
  local saved = tmp .. "/new.xls"
  if did(book, m.Save(book, saved), "new book: Save") then
    fact("records", saved, "New", NEW[1], NEW[2])
  end
  m.BookRelease(book)
end
-- A real book that states no default row height, written by a Java library.
if t.corpus ~= "" then
  local original = t.corpus .. "/xls/poi__BOOK_in_capitals.xls"
  local book = m.CreateBook()
  if did(book, m.Load(book, original), "corpus book: Load") then
    local saved = tmp .. "/corpus-saved.xls"
    if did(book, m.Save(book, saved), "corpus book: Save") then
      fact("records", saved, m.GetSheetName(m.GetSheet(book, 0)), "none", "0a00")
      fact("like", original, saved)
    end
  end
  m.BookRelease(book)
else
  t.skip("the corpus folder is not given (set CELVO_CORPUS_DIR)")
end

local factFile = tmp .. "/facts.tsv"
t.writeFile(factFile, table.concat(facts, "\n") .. "\n")
t.checker(t.python .. " " .. checkScript .. " check " .. q(factFile), "xlrd and LibreOffice read the saved books")

t.finish("xls_records")
