-- The .xls books of the peers' three folders (peers_folder.lua says what
-- the test does with each): each loads; every cell the module reads is
-- listed, and the formulas listed below read as LibreOffice reads them; a
-- BIFF8 book saves a copy unchanged and one after a text written below its
-- first sheet's cells, which reload without a warning and read every cell
-- alike, and a BIFF5 book keeps its refusal to be saved.
-- peers_folder_check.py then has xlrd and LibreOffice read the originals
-- and the copies with those cells, LibreOffice show of each copy the
-- comments, charts, pictures and text boxes it shows of the original, and
-- Gnumeric convert each copy with no warning its original does not draw.
-- A book that the engine does not read yet may be refused: it is listed
-- below by name, with the reason.
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local NOT_YET_READ = {
  ["poi__64130.xls"] = "its sheet entry (a BOUNDSHEET of 7 bytes, which reads) names a substream whose BOF gives"
    .. " the type 0x8000, which names no kind of sheet: the sheet is refused",
}
-- Books that xls_peer_books_test reads and checks with the readers in a
-- form of their own, since the readers differ on the original: LibreOffice
-- and Gnumeric refuse the compound document whose header's FAT count
-- disagrees with its DIFAT (xlrd reads its three empty sheets), so that
-- test compares the copy with the original whose count is mended.
local OWN_TEST = {
  ["libxls__xls2csv_ole_read_MSAT_body_637.xls"] = true,
}
-- Books that load with a warning, which names what the load passed over
-- or dropped; every other book may load with any message.
local WARNS = {
  -- The compound document holds a stray DIFAT entry, and the sheet's
  -- drawing, whose records lost their ids to fuzzing, claims 23,154 bytes
  -- where the sheet holds 8,114: read to what they hold as one stream
  -- (its MSODRAWING records begin inside its records), two of its shapes,
  -- typed as what no group holds, go with their objects. LibreOffice reads
  -- the cells and leaves the drawing out; it holds no comment.
  ["poi__clusterfuzz-minimized-POIHSSFFuzzer-5436547081830400.xls"] = "warning: the 1 DIFAT entry past the header's"
    .. " count of FAT sectors is passed over; the lengths of the drawing that begins with record MsoDrawing at"
    .. ' offset 0x1DB6 of sheet "Sheet1" do not match its records (record OfficeArtDgContainer): it is read to what'
    .. ' its records hold; the shape that begins in record MsoDrawing at offset 0x32C8 of sheet "Sheet1" and 1 more'
    .. " shapes do not read (error in record OfficeArtRecord): they are dropped with their objects, but for the"
    .. " comments whose texts read, which are kept in boxes of their own",
}
-- Books of BIFF5 (Excel 5.0 and 95), which the module reads and does not save.
local BIFF5 = {
  ["poi__64130.xls"] = "a BIFF5 workbook can't be saved as BIFF8",
  ["sheetjs__biff5-ErrorTypes.xls"] = "a BIFF5 workbook can't be saved as BIFF8",
}
-- Formulas as LibreOffice reads them: sheet, row, column and text.
local FORMULAS = {
  -- An array constant whose columns and rows BIFF5 counts as they are.
  ["sheetjs__biff5-ErrorTypes.xls"] = {
    { 0, 13, 5, "ERROR.TYPE({1,2,3})" }, { 0, 13, 6, "TYPE({1,2,3})" }, { 0, 13, 9, "ISERR({1,2,3})" },
  },
}

require("peers_folder").run {
  test = "xls_peers_folder_test", extension = "xls", create = m.CreateBook, rows = 65536,
  readers = "xlrd, LibreOffice and Gnumeric",
  notYetRead = NOT_YET_READ, ownTest = OWN_TEST, noCells = {}, warns = WARNS, unsaved = BIFF5, formulas = FORMULAS,
  -- A copy holds what the engine repaired written whole.
  copyMessage = function() return "ok" end,
}
