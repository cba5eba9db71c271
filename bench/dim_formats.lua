-- Dimensions of formats: see dimensions.lua for what each entry holds.

-- A book of each file format with n more cell formats made by BookAddFormat
-- (each with a number format of its own among a few custom texts), and a
-- sheet to put them on.
local function bookWithFormats(m, create, n)
  local book = create()
  local sheet = m.AddSheet(book, "Formats")
  local texts = {}
  for i = 1, 8 do texts[i] = m.BookAddCustomNumFormat(book, ("0.%s"):format(("0"):rep(i))) end
  local formats = {}
  for i = 1, n do
    local f = m.BookAddFormat(book, 0)
    assert(f and f ~= 0, m.GetErrorMessage(book))
    m.SetFormatNumFormat(f, texts[i % 8 + 1])
    formats[#formats + 1] = f
  end
  return book, sheet, formats
end

-- 100,000 SetCellFormat calls over 1,000 cells in a book of n formats,
-- with formats from all over the book's list.
local function setCellFormats(create)
  return function(m, n)
    local book, sheet, formats = bookWithFormats(m, create, n)
    for r = 0, 999 do m.WriteNumber(sheet, r, 0, r) end
    local picks, count = {}, #formats
    for i = 1, 97 do picks[i] = formats[(i * 7919) % count + 1] end
    local start = os.clock()
    for i = 0, 99999 do m.SetCellFormat(sheet, i % 1000, 0, picks[i % 97 + 1]) end
    local seconds = os.clock() - start
    m.BookRelease(book)
    return seconds
  end
end

-- 2,000 BookAddFormat calls, each copying a format of the other file
-- format with a custom number format (the text found again in the book),
-- into a book of n formats.
local function addFormats(create, createOther)
  return function(m, n)
    local book = bookWithFormats(m, create, n)
    local other = createOther()
    local models = {}
    for i = 1, 8 do
      local f = m.BookAddFormat(other, 0)
      m.SetFormatNumFormat(f, m.BookAddCustomNumFormat(other, ("0.%s"):format(("0"):rep(i))))
      models[i] = f
    end
    local start = os.clock()
    for i = 1, 2000 do
      local f = m.BookAddFormat(book, models[i % 8 + 1])
      assert(f and f ~= 0, m.GetErrorMessage(book))
    end
    local seconds = os.clock() - start
    m.BookRelease(other)
    m.BookRelease(book)
    return seconds
  end
end

-- 200 DeleteSheet calls of an empty sheet (each added again before it
-- goes; only the deletions are timed) in a .xlsx book of n formats.
local function deleteSheets(m, n)
  local book = bookWithFormats(m, m.CreateXMLBook, n)
  local seconds = 0
  for i = 1, 200 do
    assert(m.AddSheet(book, "Empty" .. i) ~= 0, m.GetErrorMessage(book))
    local start = os.clock()
    assert(m.DeleteSheet(book, 1) == 1, m.GetErrorMessage(book))
    seconds = seconds + os.clock() - start
  end
  m.BookRelease(book)
  return seconds
end

local sizes = { 4000, 16000, 62000 }
-- A .xlsx book holds at most 64,000 formats: room for the copies.
local addSizes = { 4000, 16000, 60000 }

return {
  { name = "xls_set_cell_format", what = "100,000 SetCellFormat calls in a .xls book of n formats",
    sizes = sizes, expect = "flat",
    run = function(m, n) return setCellFormats(m.CreateBook)(m, n) end },
  { name = "xlsx_set_cell_format", what = "100,000 SetCellFormat calls in a .xlsx book of n formats",
    sizes = sizes, expect = "flat",
    run = function(m, n) return setCellFormats(m.CreateXMLBook)(m, n) end },
  { name = "xls_add_format", what = "2,000 BookAddFormat copies of .xlsx formats into a .xls book of n formats",
    sizes = addSizes, expect = "flat",
    run = function(m, n) return addFormats(m.CreateBook, m.CreateXMLBook)(m, n) end },
  { name = "xlsx_add_format", what = "2,000 BookAddFormat copies of .xls formats into a .xlsx book of n formats",
    sizes = addSizes, expect = "flat",
    run = function(m, n) return addFormats(m.CreateXMLBook, m.CreateBook)(m, n) end },
  { name = "xlsx_delete_sheet_beside_formats",
    what = "200 DeleteSheet calls of an empty sheet in a .xlsx book of n formats",
    sizes = sizes, expect = "flat", run = deleteSheets },
}
