-- The .xls books of the peers' three folders: real books in malformed forms
-- that LibreOffice, Gnumeric and xlrd open, or sound books whose copies
-- must read as the books (each folder's MANIFEST.tsv says what each holds;
-- a note begins "MALFORMED (must tolerate)" or "SOUND (its copy must read
-- as the book)"; the third folder may hold none). Each loads; every cell
-- the module reads is listed, and the formulas listed below read as
-- LibreOffice reads them; a BIFF8 book saves a copy unchanged and one after
-- a text written below its first sheet's cells, which reload without a
-- warning and read every cell alike, and a BIFF5 book keeps its refusal to
-- be saved. xls_peers_folder_check.py then has xlrd and LibreOffice read
-- the originals and the copies with those cells, LibreOffice show of each
-- copy the comments, charts, pictures and text boxes it shows of the
-- original, and Gnumeric convert each copy with no warning its original
-- does not draw.
-- A book that the engine does not read yet may be refused: it is listed
-- below by name, with the reason.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local peersFolders = t.requireCorpusPeers()
t.requireLibreOffice()
t.requireCommand("ssconvert", "Gnumeric")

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
local BIFF5 = { ["poi__64130.xls"] = true, ["sheetjs__biff5-ErrorTypes.xls"] = true }
-- Formulas as LibreOffice reads them: sheet, row, column and text.
local FORMULAS = {
  -- An array constant whose columns and rows BIFF5 counts as they are.
  ["sheetjs__biff5-ErrorTypes.xls"] = {
    { 0, 13, 5, "ERROR.TYPE({1,2,3})" }, { 0, 13, 6, "TYPE({1,2,3})" }, { 0, 13, 9, "ISERR({1,2,3})" },
  },
}

local tmp = t.tempDir()
-- The books of the three folders, each with its folder.
local files = {}
for _, peers in ipairs(peersFolders) do
  local folder = peers .. "/xls"
  local p = assert(io.popen("ls " .. t.quote(folder) .. " 2>/dev/null"))
  local found = 0
  for f in p:lines() do
    if f:match("%.xls$") and not OWN_TEST[f] then
      files[#files + 1] = { folder = folder, name = f }
      found = found + 1
    end
  end
  p:close()
  if not t.mayHoldNoBook(peers) then t.eq(found > 0, true, "the peers' folder " .. peers .. " holds .xls books") end
end

-- One line per cell the module reads (blanks aside): sheet, row, column,
-- kind (n number, d date, s text, b boolean, e error) and value.
local function cellsOf(book)
  local out = {}
  for i = 0, m.GetSheetCount(book) - 1 do
    local s = m.GetSheet(book, i)
    if s and s ~= 0 then
      for r = m.GetFirstRow(s), m.GetLastRow(s) - 1 do
        for c = m.GetFirstColumn(s), m.GetLastColumn(s) - 1 do
          local kind = m.GetCellType(s, r, c)
          local line
          if kind == 1 then
            line = ("%s\t%.17g"):format(m.GetCellIsDate(s, r, c) and "d" or "n", m.ReadNumber(s, r, c))
          elseif kind == 2 then
            line = "s\t" .. m.ReadString(s, r, c):gsub("[\t\n\\]", { ["\t"] = "\\t", ["\n"] = "\\n", ["\\"] = "\\\\" })
          elseif kind == 3 then
            line = "b\t" .. (m.ReadBool(s, r, c) == 1 and "1" or "0")
          elseif kind == 5 then
            line = "e\t"
          end
          if line then out[#out + 1] = ("%d\t%d\t%d\t%s"):format(i, r, c, line) end
        end
      end
    end
  end
  return out
end

local list, cellLines = {}, {}
for _, file in ipairs(files) do
  local name = file.name
  local path = file.folder .. "/" .. name
  local book = m.CreateBook()
  local loaded = m.Load(book, path)
  if not loaded and NOT_YET_READ[name] then
    print(("NOT YET READ %s: %s (%s)"):format(name, NOT_YET_READ[name], m.GetErrorMessage(book)))
  else
    t.eq(loaded, true, name .. " loads: " .. m.GetErrorMessage(book))
  end
  if loaded and WARNS[name] then t.eq(m.GetErrorMessage(book), WARNS[name], name .. ": the load's warning") end
  if loaded then
    for _, f in ipairs(FORMULAS[name] or {}) do
      local s = m.GetSheet(book, f[1])
      t.eq(m.ReadFormula(s, f[2], f[3]), f[4], ("%s: the formula of sheet %d row %d column %d"):format(name, f[1], f[2],
        f[3]))
    end
    local cells = cellsOf(book)
    t.eq(#cells > 0, true, name .. ": the module reads cells")
    for _, line in ipairs(cells) do cellLines[#cellLines + 1] = name .. "\t" .. line end
    local copy = tmp .. "/" .. name:gsub("%.xls$", "-copy.xls")
    if BIFF5[name] then
      t.eq(m.Save(book, copy), false, name .. ": a BIFF5 book is not saved")
      t.eq(m.GetErrorMessage(book), "a BIFF5 workbook can't be saved as BIFF8", name .. ": the message of the save")
      list[#list + 1] = name .. "\t" .. path .. "\t\t\t"
    else
      t.eq(m.Save(book, copy), true, name .. " is saved: " .. m.GetErrorMessage(book))
      -- The edit: a text in the first column of the row below the first
      -- sheet's cells, which the edited copy's cells hold besides the
      -- book's, in their order.
      local sheet = m.GetSheet(book, 0)
      local row = m.GetLastRow(sheet)
      t.eq(m.WriteString(sheet, row, 0, "edited"), true, name .. ": the text is written: " .. m.GetErrorMessage(book))
      local edited = tmp .. "/" .. name:gsub("%.xls$", "-edited.xls")
      t.eq(m.Save(book, edited), true, name .. " is saved after the write: " .. m.GetErrorMessage(book))
      local added, editedCells = ("0\t%d\t0\ts\tedited"):format(row), {}
      for _, line in ipairs(cells) do
        if added and not line:match("^0\t") then
          editedCells[#editedCells + 1], added = added, nil
        end
        editedCells[#editedCells + 1] = line
      end
      editedCells[#editedCells + 1] = added
      for _, c in ipairs({ { copy, cells, "the copy" }, { edited, editedCells, "the edited copy" } }) do
        local again = m.CreateBook()
        t.eq(m.Load(again, c[1]), true, ("%s: %s reloads: %s"):format(name, c[3], m.GetErrorMessage(again)))
        t.eq(m.GetErrorMessage(again), "ok", ("%s: %s reloads without a warning"):format(name, c[3]))
        local after = cellsOf(again)
        local first
        for k = 1, math.max(#c[2], #after) do
          if c[2][k] ~= after[k] then
            first = ("%s / %s"):format(tostring(c[2][k]), tostring(after[k]))
            break
          end
        end
        t.eq(first, nil, ("%s: %s reads every cell alike"):format(name, c[3]))
        m.BookRelease(again)
      end
      list[#list + 1] = ("%s\t%s\t%s\t%s\t%d"):format(name, path, copy, edited, row)
    end
  end
  m.BookRelease(book)
end
t.writeFile(tmp .. "/books.tsv", table.concat(list, "\n") .. "\n")
t.writeFile(tmp .. "/cells.tsv", table.concat(cellLines, "\n") .. "\n")

t.checker(("%s %s %s"):format(t.python, t.quote(t.here() .. "/xls_peers_folder_check.py"), t.quote(tmp)),
  "xlrd, LibreOffice and Gnumeric read the peers' books and their copies as the module reads them")

os.execute("rm -rf " .. t.quote(tmp))
t.finish("xls_peers_folder_test")
