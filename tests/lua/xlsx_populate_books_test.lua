-- Books as the npm package xlsx-populate writes them (see
-- xlsx_populate_books_check.py, which makes them): a data validation given
-- as a partial object, whose booleans it writes as "undefined" (and, for a
-- list, its operator too), and colours of six hex digits (a rich text run's
-- in the shared strings, a font's in the styles, a tab's in the worksheet).
-- Each loads and reads its cells; a copy saved unchanged and one saved
-- after a written cell load again with the same cells; openpyxl,
-- LibreOffice and Gnumeric read each copy as the original (openpyxl refuses
-- the list's "undefined" operator in both alike) with no warning the
-- original does not draw, and every value the engine only carries is
-- written as read.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local here = t.here()
local tmp = t.tempDir()
local checker = t.python .. " " .. t.quote(here .. "/xlsx_populate_books_check.py")

if not t.checker(checker .. " build " .. t.quote(tmp), "making the books") then
  t.finish("xlsx_populate_books_test")
end

-- What the cells of each book read: row, column, then a string or a number.
local books = {
  { file = "populate-validation.xlsx", cells = { { 0, 0, "Name" }, { 1, 0, 42 } } },
  { file = "populate-list.xlsx", cells = { { 0, 0, "Name" }, { 1, 0, 42 } } },
  { file = "populate-rich.xlsx", cells = { { 0, 0, "plain blue" }, { 1, 0, 7.5 } } },
}
-- The cell a second copy has written before it is saved (A5 = 99).
local written = { row = 4, col = 0, value = 99, ref = "A5=99" }

local function readBook(cells, handle, label)
  local sheet = m.GetSheet(handle, 0)
  for _, c in ipairs(cells) do
    local row, col, want = c[1], c[2], c[3]
    local what = ("%s %d,%d"):format(label, row, col)
    if type(want) == "string" then
      t.eq(m.ReadString(sheet, row, col), want, what .. " text")
    else
      t.eq(m.ReadNumber(sheet, row, col), want, what .. " number")
    end
  end
end

for _, book in ipairs(books) do
  local original = tmp .. "/" .. book.file
  local handle = m.CreateXMLBook()
  local loaded = m.Load(handle, original)
  t.eq(loaded, true, book.file .. " loads: " .. tostring(m.GetErrorMessage(handle)))
  if loaded then
    readBook(book.cells, handle, book.file)
    local unchanged = tmp .. "/unchanged-" .. book.file
    t.eq(m.Save(handle, unchanged), true, book.file .. " saves: " .. tostring(m.GetErrorMessage(handle)))
    t.eq(m.WriteNumber(m.GetSheet(handle, 0), written.row, written.col, written.value), true,
      book.file .. " takes a written cell")
    local edited = tmp .. "/edited-" .. book.file
    t.eq(m.Save(handle, edited), true, book.file .. " saves after the write: " .. tostring(m.GetErrorMessage(handle)))
    local editedCells = { { written.row, written.col, written.value } }
    for _, c in ipairs(book.cells) do editedCells[#editedCells + 1] = c end
    for _, copy in ipairs({ { unchanged, "-", book.cells }, { edited, written.ref, editedCells } }) do
      local path, change, cells = copy[1], copy[2], copy[3]
      local again = m.CreateXMLBook()
      t.eq(m.Load(again, path), true, path .. " loads again: " .. tostring(m.GetErrorMessage(again)))
      readBook(cells, again, path)
      m.BookRelease(again)
      local report = t.checker(("%s compare %s %s %s %s"):format(checker, t.quote(original), t.quote(path), change,
        t.quote(tmp .. "/work-" .. (change == "-" and "unchanged-" or "edited-") .. book.file)),
        path .. " reads as the original and carries what it carried")
      if report then io.write(report) end
    end
  end
  m.BookRelease(handle)
end

os.execute("rm -rf " .. t.quote(tmp))
t.finish("xlsx_populate_books_test")
