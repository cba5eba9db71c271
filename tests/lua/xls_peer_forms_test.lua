-- .xls books in forms that xlrd, LibreOffice and Gnumeric read, which
-- writers other than Excel (or tools that changed a book) leave
-- (xls_peer_forms_fixture.py), read as those applications read them:
--   * formula cells under the FORMULA id of Excel 3.0 and 4.0 (0x0406)
--     read their results, texts and dates among them;
--   * a cell format whose number format id is 0xFFFF reads as General;
--   * FORMAT records that redefine built-in indexes (1 as a date, 14 as a
--     number) decide whether a number of those formats is a date, and of
--     two records of one index the last holds;
--   * a number in a built-in East Asian date or time format (27 to 36, 50
--     to 58) is a date where the book defines none of them, as LibreOffice
--     and xlrd read it; where FORMAT records define them, their texts
--     decide;
--   * a number in a format of era or East Asian year codes (e, ee, g, gg,
--     ggg, with a locale or without) is a date, as LibreOffice and Gnumeric
--     show it (xlrd knows no such code), and the forms beside them (an
--     exponent, General, quoted and escaped letters, brackets) numbers;
--   * a number in a format of more than one section (0;e, yyyy;0, ...) is
--     a date where the format's first section shows a date, whichever
--     section shows the number, as LibreOffice shows the number;
--   * a record of id 0 without data in the globals (what a tool that
--     decrypts books leaves of FILEPASS) is passed over;
--   * records longer than usual (INTERFACEEND, FORMAT, SST, CALCDELTA,
--     SELECTION, BOOLERR, a BIFF5 LABEL) are read as far as their fields
--     go, and the load warns once that the bytes past them are dropped; an
--     empty text without its option byte (LABEL, STYLE) is the empty text;
--   * a string outside the string table whose option byte gives it
--     formatting runs or a phonetic block (a FORMAT, a formula's string
--     constant) reads its text, the runs dropped with the warning;
--   * sheet entries whose offsets name no BOF record take the sheets'
--     substreams in stream order;
--   * a BIFF5 sheet that holds pivot tables' substreams among its cells
--     (one holding a substream of its own), and a BIFF5 book whose BOF
--     gives the version 0x0580 (an embedded chart's data book), load and
--     read, the cells after the substreams among them;
--   * a compound document whose directory gives the workbook stream more
--     bytes than its mini-sectors reach (the chain going on to a
--     mini-sector past the end of the file), or whose header counts more
--     DIFAT sectors than its chain holds, is read as far as its sectors go;
--     one whose FAT sectors all stand in the header's own entries, whose
--     DIFAT start names a sector of data (counted as 0 or 1 DIFAT sectors),
--     is read without its DIFAT chain; one whose header counts 0 DIFAT
--     sectors where its FAT count needs the chain its DIFAT start names (a
--     stream of 7 MB beside the workbook's) is read by that chain, and so
--     is one whose FAT marks a sector of that chain free, as the end of a
--     chain, as a FAT sector or as a link, where the header counts 0 DIFAT
--     sectors or fewer than the chain read; a count of DIFAT sectors other
--     than the chain read is warned of, with the FAT's mark where it is not
--     a DIFAT sector's;
--     one whose DIFAT holds an entry past the header's count of FAT
--     sectors that names no sector (xlwt's book with that entry changed)
--     is read by the count, the entry passed over with a warning, exactly
--     as the unchanged book reads: its copy is the unchanged book's copy,
--     byte for byte;
--   * a sheet's drawing of a comment whose container claims more than its
--     records hold (its second MSODRAWING record bearing another id, so
--     that its TXO stands apart, as in a fuzzed book of Apache POI's) is
--     read to what its records hold, with the warning that names it, and
--     saved with the records kept apart as read; a book whose drawing group
--     does not read beside a sound drawing of a comment loads with the
--     warning that names the group, dropped with the drawing but for the
--     comment, which is saved in a box of its own; both read their cells,
--     and xlrd reads the comment in the books and their copies.
-- Each book loads with the message given, reads every cell of the
-- fixture's cells.tsv, and saves a copy unchanged that reloads alike (a
-- BIFF5 book keeps its refusal to be saved);
-- xlrd, LibreOffice and Gnumeric read the originals and the copies with
-- those cells, Gnumeric with no warning the original does not draw
-- (xls_peer_forms_check.py; Gnumeric refuses the compound documents'
-- originals but the one of the stray DIFAT entry, those of a DIFAT start
-- naming a sector of data, and the small ones whose header counts 0 DIFAT
-- sectors (cddifatend.xls, cddifatlink.xls), and reads their copies; xlrd
-- refuses the originals of the stray entry and of the DIFAT start counted
-- as 1 sector); each copy's compound document is sound (its header counts
-- its DIFAT chain, and its FAT marks each DIFAT and FAT sector as one).
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

t.requireLibreOffice()
t.requireCommand("ssconvert", "Gnumeric")

local tmp = t.tempDir()
local out, status = t.run(("%s %s %s"):format(t.python, t.quote(t.here() .. "/xls_peer_forms_fixture.py"),
  t.quote(tmp)))
t.eq(status, 0, "the fixtures are written: " .. out)

-- The cells of each book, as the fixture lists them.
local cells, order = {}, {}
for line in (t.readFile(tmp .. "/cells.tsv") or ""):gmatch("[^\n]+") do
  local book, sheet, row, col, kind, value = line:match("^([^\t]*)\t(%d+)\t(%d+)\t(%d+)\t(%a)\t([^\t]*)")
  if not cells[book] then
    cells[book] = {}
    order[#order + 1] = book
  end
  table.insert(cells[book], { sheet = tonumber(sheet), row = tonumber(row), col = tonumber(col), kind = kind,
    value = kind == "s" and value or tonumber(value) })
end

-- The message each book loads with.
local messages = {
  ["formula0406.xls"] = "ok",
  ["nofmt.xls"] = "ok",
  ["redefined.xls"] = "ok",
  ["twice.xls"] = "ok",
  ["eastasian.xls"] = "ok",
  ["eastasian-defined.xls"] = "ok",
  ["eras.xls"] = "ok",
  ["sections.xls"] = "ok",
  ["filepass0.xls"] = "ok",
  ["sizes.xls"] = "warning: the bytes past the fields of record InterfaceEnd of the workbook globals and of 5 more"
    .. " records are dropped",
  ["offsets.xls"] = "ok",
  ["biff5label.xls"] = 'warning: the bytes past the fields of record Label of sheet "Sheet1" are dropped',
  ["biff5pivot.xls"] = "ok",
  ["biff5chart.xls"] = "ok",
  ["links.xls"] = "ok",
  ["cdmini.xls"] = "ok",
  ["cddifat0.xls"] = "warning: the header counts 1 DIFAT sector where the DIFAT chain read holds 0: the DIFAT is"
    .. " read by the count of FAT sectors",
  ["cddifat.xls"] = "warning: the header counts 4 DIFAT sectors where the DIFAT chain read holds 1: the DIFAT is"
    .. " read by the count of FAT sectors",
  ["cddifatdata0.xls"] = "ok",
  ["cddifatdata1.xls"] = "warning: the header counts 1 DIFAT sector where the DIFAT chain read holds 0: the DIFAT"
    .. " is read by the count of FAT sectors",
  ["cddifatbig.xls"] = "warning: the header counts 0 DIFAT sectors where the DIFAT chain read holds 1: the DIFAT is"
    .. " read by the count of FAT sectors",
  ["cddifatfree.xls"] = "warning: the header counts 0 DIFAT sectors where the DIFAT chain read holds 1, and the FAT"
    .. " marks its sector 14071 as free: the DIFAT is read by the count of FAT sectors",
  ["cddifatend.xls"] = "warning: the header counts 0 DIFAT sectors where the DIFAT chain read holds 1, and the FAT"
    .. " marks its sector 119 as the end of a chain: the DIFAT is read by the count of FAT sectors",
  ["cddifatfat.xls"] = "warning: the header counts 1 DIFAT sector where the DIFAT chain read holds 2, and the FAT"
    .. " marks its sector 247 as a FAT sector: the DIFAT is read by the count of FAT sectors",
  ["cddifatlink.xls"] = "warning: the header counts 0 DIFAT sectors where the DIFAT chain read holds 2, and the FAT"
    .. " marks its sector 246 as a link to sector 247 (1 more of its sectors not marked as DIFAT sectors either):"
    .. " the DIFAT is read by the count of FAT sectors",
  ["cdstray.xls"] = "warning: the 1 DIFAT entry past the header's count of FAT sectors is passed over",
  ["richtext.xls"] = "warning: the bytes past the fields of record Format of the workbook globals are dropped",
  ["drawing.xls"] = 'warning: the lengths of the drawing that begins with record MsoDrawing at offset 0x26F of sheet'
    .. ' "G" do not match its records (record OfficeArtDgContainer): it is read to what its records hold',
  ["dgroup.xls"] = "warning: the lengths of the drawing group that begins with record MsoDrawingGroup at offset"
    .. " 0x214 of the workbook globals do not match its records (record OfficeArtFDGGBlock): it is read to what its"
    .. " records hold",
  ["dgroupcut.xls"] = "warning: the drawing group that begins with record MsoDrawingGroup at offset 0x214 of the"
    .. " workbook globals does not read (error in record OfficeArtFDGGBlock): it is dropped with every sheet's"
    .. " drawing and their objects, but for the comments whose texts read, which are kept in boxes of their own",
}

-- Checks that the book reads every cell of `list`; `what` names it.
local function readsCells(book, list, what)
  for _, c in ipairs(list) do
    local sheet = m.GetSheet(book, c.sheet)
    local where = ("%s sheet %d row %d col %d"):format(what, c.sheet, c.row, c.col)
    if c.kind == "s" then
      t.eq(m.ReadString(sheet, c.row, c.col), c.value, where .. " reads its text")
    elseif c.kind == "b" then
      t.eq(m.ReadBool(sheet, c.row, c.col), c.value, where .. " reads its boolean")
    else
      t.eq(m.ReadNumber(sheet, c.row, c.col), c.value, where .. " reads its number")
      t.eq(m.GetCellIsDate(sheet, c.row, c.col), c.kind == "d", where .. ": a date or not")
    end
  end
end

-- The fixture lists the cells of every book this test names a message for, and of no other.
for name in pairs(messages) do
  t.eq(cells[name] ~= nil, true, "the fixture lists the cells of " .. name)
end
for _, name in ipairs(order) do
  t.eq(messages[name] ~= nil, true, "the test names the message " .. name .. " loads with")
end
for _, name in ipairs(order) do
  local book = m.CreateBook()
  t.eq(m.Load(book, tmp .. "/" .. name), true, name .. " loads: " .. m.GetErrorMessage(book))
  t.eq(m.GetErrorMessage(book), messages[name], name .. ": the load's message")
  readsCells(book, cells[name], name)
  local copy = tmp .. "/" .. name:gsub("%.xls$", "-copy.xls")
  if name:find("^biff5") then
    t.eq(m.Save(book, copy), false, name .. ": a BIFF5 book is not saved")
    t.eq(m.GetErrorMessage(book), "a BIFF5 workbook can't be saved as BIFF8", name .. ": the message of the save")
  else
    t.eq(m.Save(book, copy), true, name .. " is saved: " .. m.GetErrorMessage(book))
    local again = m.CreateBook()
    t.eq(m.Load(again, copy), true, name .. ": the copy reloads: " .. m.GetErrorMessage(again))
    t.eq(m.GetErrorMessage(again), "ok", name .. ": the copy reloads without a warning")
    readsCells(again, cells[name], name .. " (copy)")
    m.BookRelease(again)
  end
  m.BookRelease(book)
end

-- The formula cells of Excel 3.0's id print and take a write as any.
do
  local book = m.CreateBook()
  t.eq(m.Load(book, tmp .. "/formula0406.xls"), true, "formula0406.xls loads again")
  local sheet = m.GetSheet(book, 0)
  for row, text in ipairs({ "1+2", "4-2", "40000+1", "\"a\"&\"b\"" }) do
    t.eq(m.ReadFormula(sheet, row - 1, 0), text, ("formula0406.xls A%d prints its formula"):format(row))
    t.eq(m.GetCellType(sheet, row - 1, 0), row == 4 and 2 or 1, ("formula0406.xls A%d: the type of its result")
      :format(row))
  end
  m.BookRelease(book)
end

-- The book of the stray DIFAT entry reads exactly as the book xlwt wrote:
-- their copies are the same bytes.
do
  local copies = {}
  for _, name in ipairs({ "cdstray.xls", "cdstray-unchanged.xls" }) do
    local book = m.CreateBook()
    t.eq(m.Load(book, tmp .. "/" .. name), true, name .. " loads: " .. m.GetErrorMessage(book))
    local copy = tmp .. "/" .. name:gsub("%.xls$", "-same.xls")
    t.eq(m.Save(book, copy), true, name .. " is saved: " .. m.GetErrorMessage(book))
    copies[#copies + 1] = t.readFile(copy)
    m.BookRelease(book)
  end
  t.eq(copies[1] ~= nil and copies[1] == copies[2], true, "cdstray.xls saves the bytes its unchanged book saves")
end

-- The cell format of number format 0xFFFF reads as General.
do
  local book = m.CreateBook()
  t.eq(m.Load(book, tmp .. "/nofmt.xls"), true, "nofmt.xls loads again")
  local format = m.GetCellFormat(m.GetSheet(book, 0), 0, 1)
  t.eq(m.GetFormatNumFormat(format), 0, "nofmt.xls B1: its number format is General")
  m.BookRelease(book)
end

-- A formula through a link whose sheet names go on in a CONTINUE record
-- prints the sheet's name and takes a write of its text back.
do
  local book = m.CreateBook()
  t.eq(m.Load(book, tmp .. "/links.xls"), true, "links.xls loads again")
  local sheet = m.GetSheet(book, 0)
  local text = "'[Big.xls]S400'!A1*2"
  t.eq(m.ReadFormula(sheet, 0, 0), text, "links.xls A1 prints its formula")
  t.eq(m.WriteFormula(sheet, 1, 0, text), true, "links.xls: the text printed is written back: " .. m.GetErrorMessage(book))
  t.eq(m.ReadFormula(sheet, 1, 0), text, "links.xls A2 prints as A1")
  m.BookRelease(book)
end

-- A FORMAT with runs is the number format "yyyy-mm-dd", and a string
-- constant with runs prints as its text.
do
  local book = m.CreateBook()
  t.eq(m.Load(book, tmp .. "/richtext.xls"), true, "richtext.xls loads again")
  local sheet = m.GetSheet(book, 0)
  t.eq(m.BookGetCustomNumFormat(book, 164), "yyyy-mm-dd", "richtext.xls: the text of number format 164")
  t.eq(m.ReadFormula(sheet, 1, 0), '"ab"', "richtext.xls A2 prints its formula")
  m.BookRelease(book)
end

-- Of two FORMAT records of one index the last holds: its text is the
-- number format's, a custom format of its text is that index, and one of
-- the text a later record replaced is not.
do
  local book = m.CreateBook()
  t.eq(m.Load(book, tmp .. "/twice.xls"), true, "twice.xls loads again")
  t.eq(m.BookGetCustomNumFormat(book, 14), "yyyy", "twice.xls: the text of number format 14")
  t.eq(m.BookGetCustomNumFormat(book, 164), "0.00", "twice.xls: the text of number format 164")
  t.eq(m.BookAddCustomNumFormat(book, "yyyy"), 14, "twice.xls: the format \"yyyy\" is number format 14")
  t.eq(m.BookAddCustomNumFormat(book, "0.00"), 164, "twice.xls: the format \"0.00\" is number format 164")
  m.BookRelease(book)
end

t.checker(("%s %s %s"):format(t.python, t.quote(t.here() .. "/xls_peer_forms_check.py"), t.quote(tmp)),
  "xlrd, LibreOffice and Gnumeric read the books and their copies")

os.execute("rm -rf " .. t.quote(tmp))
t.finish("xls_peer_forms_test")
