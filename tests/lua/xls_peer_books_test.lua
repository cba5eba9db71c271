-- Real .xls books that the applications open, in forms the engine refused
-- before (the folder of such books, ../shared/corpus-peers, is given as
-- CELVO_CORPUS_PEERS; the test skips when it is not):
--   * poi__47251.xls (Apache POI's tests): an MSODRAWING whose drawing
--     container has recVer 0 instead of 0xF, read as the container its type
--     names, as LibreOffice reads it; and an INTERFACEEND with 2 bytes;
--   * libxls__xls2csv_ole_read_MSAT_body_637.xls (a fuzz input of libxls): a
--     compound document whose header counts 0x800002 FAT sectors where its
--     DIFAT lists 2, which the FAT marks as its own: the chain decides, as
--     LibreOffice reads it.
-- Each loads with the message given and reads every cell (blanks too) as
-- xlrd reads it; its copy saved unchanged reloads without a warning and
-- reads the same cells. xlrd reads the same cells of the original and the
-- copy, LibreOffice shows every sheet of the copy as it shows the
-- original's, and Gnumeric converts the copy with no warning the original
-- does not draw (xls_peer_books_check.py; Gnumeric refuses the libxls
-- original, whose FAT count it believes, and reads its copy).
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local peers = os.getenv("CELVO_CORPUS_PEERS") or ""
if peers == "" then t.skipNow("the folder of the peers' books is not given (set CELVO_CORPUS_PEERS)") end
t.requireLibreOffice()
t.requireCommand("ssconvert", "Gnumeric")

local BOOKS = {
  { name = "poi__47251.xls",
    message = "warning: the bytes past the fields of record InterfaceEnd of the workbook globals are dropped" },
  { name = "libxls__xls2csv_ole_read_MSAT_body_637.xls", message = "ok" },
}

local tmp = t.tempDir()

-- A text with its tabs, line breaks and backslashes escaped, for one line.
local function escaped(s)
  return (s:gsub("\\", "\\\\"):gsub("\t", "\\t"):gsub("\n", "\\n"):gsub("\r", "\\r"))
end

-- Every cell of the book, one line each: sheet, row, column, type and value
-- (a number in its shortest exact form); the sheets' names first.
local function cellsOf(book)
  local out = {}
  for i = 0, m.GetSheetCount(book) - 1 do
    local s = m.GetSheet(book, i)
    out[#out + 1] = ("sheet\t%d\t%s"):format(i, escaped(m.GetSheetName(s)))
    for r = m.GetFirstRow(s), m.GetLastRow(s) - 1 do
      for c = m.GetFirstColumn(s), m.GetLastColumn(s) - 1 do
        local kind = m.GetCellType(s, r, c)
        if kind ~= 0 then
          local v = ""
          if kind == 1 then v = ("%.17g"):format(m.ReadNumber(s, r, c))
          elseif kind == 2 then v = escaped(m.ReadString(s, r, c))
          elseif kind == 3 then v = m.ReadBool(s, r, c) and "1" or "0"
          end
          out[#out + 1] = ("cell\t%d\t%d\t%d\t%d\t%s"):format(i, r, c, kind, v)
        end
      end
    end
  end
  return out
end

local facts = {}
for _, b in ipairs(BOOKS) do
  local path = peers .. "/xls/" .. b.name
  local book = m.CreateBook()
  t.eq(m.Load(book, path), true, b.name .. " loads: " .. m.GetErrorMessage(book))
  t.eq(m.GetErrorMessage(book), b.message, b.name .. ": the load's message")
  local cells = cellsOf(book)
  local copy = tmp .. "/" .. b.name:gsub("%.xls$", "-copy.xls")
  t.eq(m.Save(book, copy), true, b.name .. " is saved: " .. m.GetErrorMessage(book))
  local again = m.CreateBook()
  t.eq(m.Load(again, copy), true, b.name .. ": the copy reloads: " .. m.GetErrorMessage(again))
  t.eq(m.GetErrorMessage(again), "ok", b.name .. ": the copy reloads without a warning")
  t.eq(table.concat(cellsOf(again), "\n"), table.concat(cells, "\n"), b.name .. ": the copy reads the same cells")
  m.BookRelease(again)
  m.BookRelease(book)
  facts[#facts + 1] = ("book\t%s\t%s"):format(path, copy)
  for _, line in ipairs(cells) do facts[#facts + 1] = line end
end
t.writeFile(tmp .. "/cells.tsv", table.concat(facts, "\n") .. "\n")

t.checker(("%s %s %s"):format(t.python, t.quote(t.here() .. "/xls_peer_books_check.py"), t.quote(tmp)),
  "xlrd, LibreOffice and Gnumeric read the books and their copies")

os.execute("rm -rf " .. t.quote(tmp))
t.finish("xls_peer_books_test")
