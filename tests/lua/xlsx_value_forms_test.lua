-- Values and parts in forms of the format that LibreOffice, Gnumeric and
-- openpyxl read (see xlsx_value_forms_check.py, which makes the books and
-- holds the table of what each cell reads): date cells at the edges of the
-- calendar (leap days, 24:00:00 as the end of a day, offsets of 14 hours, a
-- date alone with an offset, white space around a value) and in every form
-- of ISO 8601 the module reads (a time without seconds, a time alone, a
-- fraction after a comma, offsets without a colon, the letters T and Z in
-- lower case, the last moments of 9999-12-31); date cells whose value
-- names no moment of the calendar, or one before the first day of the date
-- system (1900 and 1904) or past 9999-12-31, which cost that cell alone: it
-- reads as its text and the load warns, naming the first; empty date
-- values, empty cells; a package
-- without a Default content type for its relationships parts whose styles
-- are declared only as XML, one whose Default declares its relationships
-- parts plain XML ("application/xml"), relationships parts typed otherwise
-- by their content types (read as such by their names), built-in number
-- format ids that the book redefines, whose text decides whether a number
-- is a date, a number format id defined twice (the last holds), the
-- built-in East Asian date and time formats (27 to 36, 50 to 58), dates
-- where the book does not define them and as its text says where it does,
-- number formats of era and East Asian year codes (dates) beside the forms
-- that must stay numbers, number formats of more than one section (the
-- first decides whether a number is a date, whichever section shows it, as
-- LibreOffice gives the cell its type where the sections agree), lists of
-- the styles and the sheet that the schema asks one item of, empty, and
-- number cells whose value is a word (read as any other text) or the
-- schema's INF, -INF or NaN (the error #NUM!). Each book loads with the
-- message the table gives and reads each cell as the table says
-- (GetCellIsDate too); a copy saved unchanged loads again alike, and the
-- three readers read original and copy as the table says. Texts left
-- unchanged go back as the book spelled them: escapes of every kind
-- (shared strings, an inline string, a cell value, a number format's code,
-- a data validation's prompt, title and error, a hyperlink's tooltip) and
-- white space at the ends of texts without xml:space and with it (values,
-- inline and shared strings, runs); each reader reads the copy's texts as
-- the book's. A text written into such a book (the table's edit, saved as
-- an "edited-" copy) is written as the applications write it, and read so
-- by the module and the readers.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local here = t.here()
local tmp = t.tempDir()
local checker = t.python .. " " .. t.quote(here .. "/xlsx_value_forms_check.py")

local made = t.checker(checker .. " build " .. t.quote(tmp), "making the books")
if not made then t.finish("xlsx_value_forms_test") end

-- (A text of the table's lines gives a backslash, a tab, a carriage return
-- and a line feed as \\, \t, \r and \n.)
local function unescaped(text)
  return (text:gsub("\\(.)", { ["\\"] = "\\", t = "\t", r = "\r", n = "\n" }))
end

local books, cells, messages, edits, editedCells, formats = {}, {}, {}, {}, {}, {}
for line in made:gmatch("[^\n]+") do
  local fields = t.fields(line)
  if fields[1] == "BOOK" then
    books[#books + 1] = fields[2]
    cells[fields[2]] = {}
    messages[fields[2]] = fields[3]
  elseif fields[1] == "CELL" then
    local list = cells[fields[2]]
    list[#list + 1] = { row = tonumber(fields[3]), col = tonumber(fields[4]), kind = fields[5],
      value = unescaped(fields[6] or "") }
  elseif fields[1] == "FORMAT" then
    formats[fields[2]] = formats[fields[2]] or {}
    formats[fields[2]][tonumber(fields[3])] = unescaped(fields[4])
  elseif fields[1] == "EDIT" then
    edits[fields[2]] = { what = fields[3], row = tonumber(fields[4]), col = tonumber(fields[5]),
      value = unescaped(fields[6] or "") }
    editedCells[fields[2]] = {}
  elseif fields[1] == "EDITCELL" then
    local list = editedCells[fields[2]]
    list[#list + 1] = { row = tonumber(fields[3]), col = tonumber(fields[4]), kind = fields[5],
      value = unescaped(fields[6] or "") }
  end
end
t.eq(#books > 0, true, "the fixture names its books")

-- The custom number formats the table names, as the module reads them.
local function readFormats(handle, file, label)
  for id, code in pairs(formats[file] or {}) do
    t.eq(m.BookGetCustomNumFormat(handle, id), code, ("%s: number format %d"):format(label, id))
  end
end

local function readCells(handle, list, label)
  local sheet = m.GetSheet(handle, 0)
  for _, c in ipairs(list) do
    local what = ("%s %d,%d"):format(label, c.row, c.col)
    if c.kind == "s" then
      t.eq(m.GetCellType(sheet, c.row, c.col), 2, what .. " is a string")
      t.eq(m.ReadString(sheet, c.row, c.col), c.value, what .. " text")
      t.eq(select(2, m.ReadNumber(sheet, c.row, c.col)), false, what .. " reads no number")
      t.eq(m.GetCellIsDate(sheet, c.row, c.col), false, what .. " is no date")
    elseif c.kind == "blank" then
      t.eq(m.GetCellType(sheet, c.row, c.col), 4, what .. " is a blank")
      t.eq(m.GetCellIsDate(sheet, c.row, c.col), false, what .. " is no date")
    elseif c.kind == "e" then
      t.eq(m.GetCellType(sheet, c.row, c.col), 5, what .. " is an error")
      t.eq(select(2, m.ReadNumber(sheet, c.row, c.col)), false, what .. " reads no number")
      t.eq(m.GetCellIsDate(sheet, c.row, c.col), false, what .. " is no date")
    else
      t.eq(m.GetCellType(sheet, c.row, c.col), 1, what .. " is a number")
      local got, want = m.ReadNumber(sheet, c.row, c.col), tonumber(c.value)
      t.eq(math.abs(got - want) < 1e-9, true, ("%s number: got %.12g, want %.12g"):format(what, got, want))
      t.eq(m.GetCellIsDate(sheet, c.row, c.col), c.kind == "d", what .. " is a date")
    end
  end
end

for _, file in ipairs(books) do
  local handle = m.CreateXMLBook()
  local loaded = m.Load(handle, tmp .. "/" .. file)
  t.eq(loaded, true, file .. " loads: " .. tostring(m.GetErrorMessage(handle)))
  t.eq(m.GetErrorMessage(handle), messages[file], file .. ": the load's message")
  if loaded then
    readCells(handle, cells[file], file)
    readFormats(handle, file, file)
    local saved = tmp .. "/saved-" .. file
    t.eq(m.Save(handle, saved), true, file .. " saves: " .. tostring(m.GetErrorMessage(handle)))
    local again = m.CreateXMLBook()
    t.eq(m.Load(again, saved), true, file .. ": the copy loads: " .. tostring(m.GetErrorMessage(again)))
    t.eq(m.GetErrorMessage(again), messages[file], file .. ": the message of the copy's load")
    readCells(again, cells[file], "saved-" .. file)
    readFormats(again, file, "saved-" .. file)
    m.BookRelease(again)
    local edit = edits[file]
    if edit then
      -- (The edits are texts and numbers written into the book.)
      local sheet = m.GetSheet(handle, 0)
      if edit.what == "number" then
        t.eq(m.WriteNumber(sheet, edit.row, edit.col, tonumber(edit.value)), true, file .. ": the number written")
      else
        t.eq(m.WriteString(sheet, edit.row, edit.col, edit.value), true, file .. ": the text written")
      end
      local edited = tmp .. "/edited-" .. file
      t.eq(m.Save(handle, edited), true, file .. " saves edited: " .. tostring(m.GetErrorMessage(handle)))
      local copy = m.CreateXMLBook()
      t.eq(m.Load(copy, edited), true, "edited-" .. file .. " loads: " .. tostring(m.GetErrorMessage(copy)))
      readCells(copy, editedCells[file], "edited-" .. file)
      readFormats(copy, file, "edited-" .. file)
      m.BookRelease(copy)
    end
  end
  m.BookRelease(handle)
end

local report = t.checker(checker .. " compare " .. t.quote(tmp), "the readers read the books and their copies")
if report then io.write(report) end

os.execute("rm -rf " .. t.quote(tmp))
t.finish("xlsx_value_forms_test")
