-- What the tests of the peers' three folders share, one test for each
-- format (xls_peers_folder_test.lua, xlsx_peers_folder_test.lua): every
-- book of the format in the folders (real books in malformed forms that the
-- peers open, or sound books whose copies must read as the books; each
-- folder's MANIFEST.tsv says which) loads, every cell the module reads is
-- listed, and the book is saved unchanged and after a text written below
-- its first sheet's cells; both copies reload and read every cell alike.
-- peers_folder_check.py then has the independent readers read the books
-- and the copies.
--
--   require("peers_folder").run{ test = "xlsx_peers_folder_test", extension = "xlsx", ... }
--
-- The fields of the table run takes:
--   test        the name the script finishes with
--   extension   "xls" or "xlsx": the books taken from each folder's folder
--               of that name
--   create      makes an empty book of the format (m.CreateBook, ...)
--   rows        the number of rows a sheet of the format holds
--   readers     the readers the checker has read the books, for its message
--   notYetRead  {book = reason}: books the engine does not read yet, which
--               may be refused
--   ownTest     {book = true}: books a test of their own reads and checks
--   noCells     {book = reason}: books that hold no cell the module reads
--   warns       {book = message}: books that load with that warning; every
--               other book may load with any message
--   unsaved     {book = message}: books the module reads and does not save,
--               the save refused with that message
--   formulas    {book = {{sheet, row, col, text}, ...}}: formulas that read
--               as LibreOffice reads them
--   copyMessage function(book, message) giving the message each copy
--               reloads with, the book's own load message given
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local M = {}

-- The books of the format in the three folders, each with its folder.
local function booksOf(spec)
  local files = {}
  for _, peers in ipairs(t.requireCorpusPeers()) do
    local folder = peers .. "/" .. spec.extension
    local p = assert(io.popen("ls " .. t.quote(folder) .. " 2>/dev/null"))
    local found = 0
    for f in p:lines() do
      if f:match("%." .. spec.extension .. "$") and not spec.ownTest[f] then
        files[#files + 1] = { folder = folder, name = f }
        found = found + 1
      end
    end
    p:close()
    if not t.mayHoldNoBook(peers) then
      t.eq(found > 0, true, ("the peers' folder %s holds .%s books"):format(peers, spec.extension))
    end
  end
  return files
end

-- A text on one line: its tabs, line ends and backslashes escaped.
local function escaped(text)
  return (text:gsub("[\t\n\r\\]", { ["\t"] = "\\t", ["\n"] = "\\n", ["\r"] = "\\r", ["\\"] = "\\\\" }))
end

-- One line per cell the module reads (blanks aside): sheet, row, column,
-- kind (n number, d date, s text, b boolean, e error) and value, or with
-- byFormula, for a cell that holds a formula, kind f and its text; and
-- whether any of them holds a formula.
local function cellsOf(book, byFormula)
  local out, formulas = {}, false
  for i = 0, m.GetSheetCount(book) - 1 do
    local s = m.GetSheet(book, i)
    if s and s ~= 0 then
      for r = m.GetFirstRow(s), m.GetLastRow(s) - 1 do
        for c = m.GetFirstColumn(s), m.GetLastColumn(s) - 1 do
          local kind = m.GetCellType(s, r, c)
          local line
          if byFormula and kind ~= 0 and m.GetCellIsFormula(s, r, c) then
            line = "f\t" .. escaped(m.ReadFormula(s, r, c))
          elseif kind == 1 then
            line = ("%s\t%.17g"):format(m.GetCellIsDate(s, r, c) and "d" or "n", m.ReadNumber(s, r, c))
          elseif kind == 2 then
            line = "s\t" .. escaped(m.ReadString(s, r, c))
          elseif kind == 3 then
            line = "b\t" .. (m.ReadBool(s, r, c) == 1 and "1" or "0")
          elseif kind == 5 then
            line = "e\t"
          end
          if line then
            out[#out + 1] = ("%d\t%d\t%d\t%s"):format(i, r, c, line)
            formulas = formulas or m.GetCellIsFormula(s, r, c)
          end
        end
      end
    end
  end
  return out, formulas
end

-- Saves the book unchanged and after the edit, reloads both copies and
-- compares their cells with the book's; gives the line of books.tsv.
local function saveCopies(spec, tmp, name, path, book, loadMessage, cells, formulas)
  local stem = name:sub(1, -#spec.extension - 2)
  local copy = ("%s/%s-copy.%s"):format(tmp, stem, spec.extension)
  if spec.unsaved[name] then
    t.eq(m.Save(book, copy), false, name .. ": the book is not saved")
    t.eq(m.GetErrorMessage(book), spec.unsaved[name], name .. ": the message of the save")
    return name .. "\t" .. path .. "\t\t\t\t" .. tostring(formulas)
  end
  t.eq(m.Save(book, copy), true, name .. " is saved: " .. m.GetErrorMessage(book))
  -- The edit: a text in the first column of the row below the first
  -- sheet's cells, which the edited copy's cells hold besides the book's,
  -- in their order. Where the sheet's used range reaches its last row (a
  -- column's format covers every row), the row below the cells the module
  -- reads there.
  local sheet = m.GetSheet(book, 0)
  local row = m.GetLastRow(sheet)
  if row >= spec.rows then
    row = 0
    for _, line in ipairs(cells) do
      local r = line:match("^0\t(%d+)\t")
      if r then row = math.max(row, tonumber(r) + 1) end
    end
  end
  -- The edited copy leaves its formulas' results to be computed: its
  -- formula cells read as the book's by their formulas.
  local byFormula = formulas and cellsOf(book, true) or cells
  t.eq(m.WriteString(sheet, row, 0, "edited"), true, name .. ": the text is written: " .. m.GetErrorMessage(book))
  local edited = ("%s/%s-edited.%s"):format(tmp, stem, spec.extension)
  t.eq(m.Save(book, edited), true, name .. " is saved after the write: " .. m.GetErrorMessage(book))
  local added, editedCells = ("0\t%d\t0\ts\tedited"):format(row), {}
  for _, line in ipairs(byFormula) do
    if added and not line:match("^0\t") then
      editedCells[#editedCells + 1], added = added, nil
    end
    editedCells[#editedCells + 1] = line
  end
  editedCells[#editedCells + 1] = added
  local message = spec.copyMessage(name, loadMessage)
  for _, c in ipairs({ { copy, cells, "the copy", false }, { edited, editedCells, "the edited copy", true } }) do
    local again = spec.create()
    t.eq(m.Load(again, c[1]), true, ("%s: %s reloads: %s"):format(name, c[3], m.GetErrorMessage(again)))
    t.eq(m.GetErrorMessage(again), message, ("%s: the message %s reloads with"):format(name, c[3]))
    local after = cellsOf(again, c[4])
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
  return ("%s\t%s\t%s\t%s\t%d\t%s"):format(name, path, copy, edited, row, tostring(formulas))
end

function M.run(spec)
  local files = booksOf(spec)
  t.requireLibreOffice()
  t.requireCommand("ssconvert", "Gnumeric")
  local tmp = t.tempDir()
  local list, cellLines = {}, {}
  for _, file in ipairs(files) do
    local name = file.name
    local path = file.folder .. "/" .. name
    local book = spec.create()
    local loaded = m.Load(book, path)
    local message = m.GetErrorMessage(book)
    if not loaded and spec.notYetRead[name] then
      print(("NOT YET READ %s: %s (%s)"):format(name, spec.notYetRead[name], message))
    else
      t.eq(loaded, true, name .. " loads: " .. message)
    end
    if loaded and spec.warns[name] then t.eq(message, spec.warns[name], name .. ": the load's warning") end
    if loaded then
      for _, f in ipairs(spec.formulas[name] or {}) do
        local s = m.GetSheet(book, f[1])
        t.eq(m.ReadFormula(s, f[2], f[3]), f[4], ("%s: the formula of sheet %d row %d column %d"):format(name, f[1],
          f[2], f[3]))
      end
      local cells, formulas = cellsOf(book)
      t.eq(#cells > 0, not spec.noCells[name], name .. ": the module reads cells")
      for _, line in ipairs(cells) do cellLines[#cellLines + 1] = name .. "\t" .. line end
      list[#list + 1] = saveCopies(spec, tmp, name, path, book, message, cells, formulas)
    end
    m.BookRelease(book)
  end
  t.writeFile(tmp .. "/books.tsv", table.concat(list, "\n") .. "\n")
  t.writeFile(tmp .. "/cells.tsv", table.concat(cellLines, "\n") .. "\n")

  t.checker(("%s %s %s"):format(t.python, t.quote(t.here() .. "/peers_folder_check.py"), t.quote(tmp)),
    spec.readers .. " read the peers' books and their copies as the module reads them")

  os.execute("rm -rf " .. t.quote(tmp))
  t.finish(spec.test)
end

return M
