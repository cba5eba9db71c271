-- The .xlsx books of the peers' three folders (peers_folder.lua says what
-- the test does with each): each loads; every cell the module reads is
-- listed; each book saves a copy unchanged and one after a text written
-- below its first sheet's cells, which reload with the book's own message
-- and read every cell alike. peers_folder_check.py then has openpyxl and
-- LibreOffice read the originals and the copies with those cells, and
-- openpyxl, LibreOffice and Gnumeric read each copy as they read its
-- original: its sheets, every cell's value, formula and format, and each
-- sheet's validations, conditional formats, hyperlinks, comments and merged
-- ranges.
--
-- It costs one load, two saves and two reloads of each book, one
-- LibreOffice run that converts every book and copy, one more over the
-- books that hold formulas (to find the cells that read the clock), three
-- Gnumeric runs per book and three readings of each book by each reader:
-- some 35 seconds under the sanitizers for the ten small books the folders
-- hold, and about a minute more for a book of 100,000 cells.
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

-- Books whose sheets hold no cell.
local NO_CELLS = {
  ["umya__issue_291.xlsx"] = "its one sheet holds two shapes of a drawing and no row",
}

require("peers_folder").run {
  test = "xlsx_peers_folder_test", extension = "xlsx", create = m.CreateXMLBook, rows = 1048576,
  readers = "openpyxl, LibreOffice and Gnumeric",
  notYetRead = {}, ownTest = {}, noCells = NO_CELLS, warns = {}, unsaved = {}, formulas = {},
  -- What the engine only carries goes back as read, so a copy reloads with
  -- the warning its book loads with.
  copyMessage = function(_, message) return message end,
}
