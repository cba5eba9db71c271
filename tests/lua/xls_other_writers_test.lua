-- .xls books as other writers lay them out (xls_other_writers_fixture.py)
-- read as the applications read them:
--   * formulas that name other workbooks' cells and names (Apache POI's
--     path with a NUL before it, the encoded paths of drives, folders,
--     shares and URLs) read as texts without control characters that
--     WriteFormula takes back, naming the same link;
--   * a BIFF5 book without a CODEPAGE record reads its texts as Windows
--     Latin 1 (as does the corpus's such book, as LibreOffice reads it);
--   * RSTRING cells whose run lists do not fit their records read their
--     texts and formats, keep the runs that read whole and the load warns
--     naming the first cell; one whose text does not read refuses the
--     book naming the cell.
-- The copies saved unchanged and after one written cell reload with the
-- same cells, and xlrd, LibreOffice and Gnumeric read them as the
-- originals, with no warning the original does not draw
-- (xls_other_writers_check.py).
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

t.requireLibreOffice()
t.requireCommand("ssconvert", "Gnumeric")

local tmp = t.tempDir()
local out, status = t.run(("%s %s %s"):format(t.python, t.quote(t.here() .. "/xls_other_writers_fixture.py"),
  t.quote(tmp)))
t.eq(status, 0, "the fixtures are written: " .. out)

-- The book loaded, its first sheet and the message the load left.
local function loaded(name)
  local book = m.CreateBook()
  t.eq(m.Load(book, tmp .. "/" .. name), true, name .. " loads: " .. m.GetErrorMessage(book))
  local message = m.GetErrorMessage(book)
  return book, m.GetSheet(book, 0), message
end

-- Saves the book unchanged and after `edit`, and checks that each copy
-- reloads with `cells` ({row, col, text or number} each) as `check`
-- reads them.
local function saveTwice(book, name, edit, check)
  local stem = name:gsub("%.xls$", "")
  t.eq(m.Save(book, tmp .. "/" .. stem .. "-copy.xls"), true, name .. ": Save unchanged: " .. m.GetErrorMessage(book))
  edit(m.GetSheet(book, 0))
  t.eq(m.Save(book, tmp .. "/" .. stem .. "-edited.xls"), true, name .. ": Save after a write: "
    .. m.GetErrorMessage(book))
  for _, copy in ipairs({ "-copy.xls", "-edited.xls" }) do
    local again = m.CreateBook()
    t.eq(m.Load(again, tmp .. "/" .. stem .. copy), true, stem .. copy .. " reloads: " .. m.GetErrorMessage(again))
    t.eq(m.GetErrorMessage(again), "ok", stem .. copy .. " reloads without a warning")
    check(m.GetSheet(again, 0), stem .. copy, copy == "-edited.xls")
    m.BookRelease(again)
  end
end

-- ---- formulas that name other workbooks ---------------------------------------

-- The text of each formula of column A (the fixture's LINKS, in order).
local links = {
  "'[other.xls]Ext'!A1*2",
  "'C:\\Data\\[Book2.xls]Ext'!A1*2",
  "'\\Data\\[Book3.xls]Ext'!A1*2",
  "'..\\[Up.xls]Ext'!A1*2",
  "'\\\\server\\share\\[Net.xls]Ext'!A1*2",
  "'http://x.org/[Web.xls]Ext'!A1*2",
  "'[Plain.xls]Ext'!A1*2",
  -- A name of other.xls.
  "'other.xls'!Rate*2",
}
do
  local book, sheet = loaded("links.xls")
  for row, text in ipairs(links) do
    local got = m.ReadFormula(sheet, row - 1, 0)
    t.eq(got, text, ("links.xls A%d reads the workbook as the applications show it"):format(row))
    t.eq(got and got:find("%c") == nil, true, ("links.xls A%d: no control character"):format(row))
    -- Written back beside it, it names the same link (the checker reads
    -- which), in either letter case and without its apostrophes.
    local written = row == 1 and "[OTHER.XLS]ext!A1*2" or row == #links and "'OTHER.xls'!RATE*2" or text
    t.eq(m.WriteFormula(sheet, row - 1, 1, written), true, ("links.xls B%d: WriteFormula of %s: %s"):format(row,
      written, m.GetErrorMessage(book)))
    t.eq(m.ReadFormula(sheet, row - 1, 1), text, ("links.xls B%d reads as A%d"):format(row, row))
  end
  -- A workbook the book does not link, or a sheet its link does not list,
  -- is refused as a sheet the book does not hold is.
  for _, text in ipairs({ "'[another.xls]Ext'!A1", "'[other.xls]Sheet9'!A1", "'C:\\[Book2.xls]Ext'!A1" }) do
    t.eq(m.WriteFormula(sheet, 10, 0, text), false, "WriteFormula of " .. text .. " fails")
    t.eq(m.GetErrorMessage(book), "sheet is not found", "WriteFormula of " .. text .. ": the message")
  end
  -- A name the link does not hold is refused as a name the book does not
  -- define is.
  t.eq(m.WriteFormula(sheet, 10, 0, "'other.xls'!Tax"), false, "WriteFormula of a name other.xls does not hold")
  t.eq(m.GetErrorMessage(book), "incorrect token in formula", "WriteFormula of 'other.xls'!Tax: the message")
  -- The formulas written are the edit; the unchanged save comes first.
  local b = m.CreateBook()
  t.eq(m.Load(b, tmp .. "/links.xls"), true, "links.xls loads again")
  saveTwice(b, "links.xls", function(s)
    t.eq(m.WriteFormula(s, 0, 1, links[1]), true, "links.xls: a formula naming the POI link is written")
  end, function(s, what, edited)
    for row, text in ipairs(links) do
      t.eq(m.ReadFormula(s, row - 1, 0), text, ("%s A%d"):format(what, row))
    end
    t.eq(m.ReadFormula(s, 0, 1), edited and links[1] or nil, what .. " B1")
  end)
  m.BookRelease(b)
  t.eq(m.Save(book, tmp .. "/links-written.xls"), true, "links.xls saved with column B: " .. m.GetErrorMessage(book))
  m.BookRelease(book)
end

-- ---- a BIFF5 book without a CODEPAGE record --------------------------------------

do
  local book, sheet, message = loaded("nocodepage.xls")
  t.eq(message, "ok", "nocodepage.xls loads without a warning")
  t.eq(m.ReadString(sheet, 0, 0), "café€Ÿ", "nocodepage.xls A1 reads as Windows Latin 1")
  t.eq(m.ReadNumber(sheet, 0, 1), 1, "nocodepage.xls B1")
  t.eq(m.Save(book, tmp .. "/nocodepage-copy.xls"), false, "a BIFF5 book is not saved")
  t.eq(m.GetErrorMessage(book), "a BIFF5 workbook can't be saved as BIFF8", "the message of the BIFF5 save")
  m.BookRelease(book)
end

-- The corpus's BIFF5 book without a CODEPAGE record, where the corpus is
-- given: every text cell as LibreOffice shows it (the checker compares).
local corpusNoCodePage = t.corpus ~= "" and t.corpus .. "/xls/exceldatareader__Test_git_issue_231_NoCodePage.xls"
if corpusNoCodePage then
  local book = m.CreateBook()
  t.eq(m.Load(book, corpusNoCodePage), true, "the corpus's BIFF5 book loads: " .. m.GetErrorMessage(book))
  local sheet = m.GetSheet(book, 0)
  local lines = {}
  for row = m.GetFirstRow(sheet), m.GetLastRow(sheet) - 1 do
    for col = m.GetFirstColumn(sheet), m.GetLastColumn(sheet) - 1 do
      if m.GetCellType(sheet, row, col) == 2 then
        lines[#lines + 1] = ("%d\t%d\t%s\n"):format(row, col, m.ReadString(sheet, row, col))
      end
    end
  end
  t.writeFile(tmp .. "/corpus-texts.tsv", table.concat(lines))
  m.BookRelease(book)
end

-- ---- RSTRING run lists that do not fit their records -------------------------------

-- The cells of runs.xls: A1 to A5 texts (the fixture's RUNS), B1 7.
local texts = { "after", "count", "none", "half", "whole" }
do
  local book, sheet, message = loaded("runs.xls")
  t.eq(message, 'warning: the formatting runs of cell A1 of sheet "Rich" and of 3 more text cells'
    .. " do not fit their record: the runs that do not read whole are dropped", "runs.xls: the load's warning")
  local format = m.GetCellFormat(sheet, 4, 0)
  for row, text in ipairs(texts) do
    t.eq(m.GetCellType(sheet, row - 1, 0), 2, ("runs.xls A%d is a string cell"):format(row))
    t.eq(m.ReadString(sheet, row - 1, 0), text, ("runs.xls A%d reads its text"):format(row))
    t.eq(m.GetCellFormat(sheet, row - 1, 0), format, ("runs.xls A%d keeps its format"):format(row))
  end
  t.eq(m.ReadNumber(sheet, 0, 1), 7, "runs.xls B1")
  saveTwice(book, "runs.xls", function(s)
    t.eq(m.WriteString(s, 0, 1, "written"), true, "runs.xls: B1 written")
  end, function(s, what, edited)
    for row, text in ipairs(texts) do
      t.eq(m.ReadString(s, row - 1, 0), text, ("%s A%d"):format(what, row))
    end
    if edited then
      t.eq(m.ReadString(s, 0, 1), "written", what .. " B1")
    else
      t.eq(m.ReadNumber(s, 0, 1), 7, what .. " B1")
    end
  end)
  m.BookRelease(book)

  -- A text that does not read refuses the book, naming the cell; the book
  -- stays as it was.
  book = m.CreateBook()
  sheet = m.AddSheet(book, "Mine")
  t.eq(m.Load(book, tmp .. "/runs-text.xls"), false, "runs-text.xls is refused")
  t.eq(m.GetErrorMessage(book), 'RString size is incorrect (record RString at cell B3 of sheet "Rich")',
    "runs-text.xls: the message")
  t.eq(m.GetSheet(book, 0), sheet, "runs-text.xls: the book as it was")
  m.BookRelease(book)
end

t.checker(("%s %s %s %s"):format(t.python, t.quote(t.here() .. "/xls_other_writers_check.py"), t.quote(tmp),
  t.quote(corpusNoCodePage or "")), "xlrd, LibreOffice and Gnumeric read the books")

os.execute("rm -rf " .. t.quote(tmp))
t.finish("xls_other_writers_test")
