-- Values the engine acts on are checked against their type on load (see
-- acted_on_values_fixture.py, which makes the books and says what the
-- peers make of each value): a book whose calculation mode is "MANUAL",
-- " manual" or "", whose date system, a font's bold, a colour's automatic
-- flag, a format's wrapping, shrinking, protection or diagonal, a sheet's
-- outline, page fit, grid lines, protection or print options, a row's or
-- column's hidden flag, a font's underline or size, a border's style or a
-- number format's id is none of its type's values is refused, and the
-- message names the attribute and the part. A value of a format that a
-- file may leave out, a number or a colour, costs only itself: a colour of
-- seven hexadecimal digits or of two bytes (of a font, a fill, a border,
-- a font's in the chosen branch of a block of markup compatibility),
-- an indexed colour, a format's font, a column's width, a print scale or
-- the active tab in letters reads as not given, the book loads with the
-- warning that names the first such value, its attribute, element and
-- part, and counts the others, its cells read as ever, and its copies,
-- saved unchanged and after an edit, write the value back as read (they
-- load with the same warning). A colour the engine only carries (a sheet's
-- tab, a text run's) is no warning at all, and goes back as read too.
-- A required value of a format left out whose absence the peers read as
-- its default (a font's size or name, a vertical alignment, a number
-- format's code) costs that value alike: the module reads the default
-- font's size or name, the baseline, General (the code of the number
-- format, and the font of a copy of the format into a new book, which the
-- checker reads), under the warning that names the attribute and its
-- element, and the copies leave it out as the book does.
-- LibreOffice reads each copy as it reads the book, and openpyxl refuses
-- the book and its copies alike, or reads them alike where it reads the
-- book (acted_on_values_check.py). A book in manual calculation
-- ("manual") loads as manual: after a written cell it keeps the cached
-- result of its formula, which a book without a mode (automatic) does not.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local here = t.here()
local tmp = t.tempDir()
local fixture = t.python .. " " .. t.quote(here .. "/acted_on_values_fixture.py")

local made = t.checker(fixture .. " " .. t.quote(tmp), "making the books")
if not made then t.finish("acted_on_values_test") end

local cases = 0
for file, part, attribute in made:gmatch("CASE\t([^\t\n]+)\t([^\t\n]+)\t([^\t\n]+)") do
  cases = cases + 1
  local handle = m.CreateXMLBook()
  t.eq(m.Load(handle, tmp .. "/" .. file), false, file .. " is refused")
  local message = tostring(m.GetErrorMessage(handle))
  t.eq(message:find(" in attribute " .. attribute .. " ", 1, true) ~= nil, true,
    file .. ": the message names the attribute " .. attribute .. ": " .. message)
  t.eq(message:sub(-#(" in part " .. part)) == " in part " .. part, true,
    file .. ": the message names the part " .. part .. ": " .. message)
  -- A refused load leaves the book as it was: a new book, without a sheet.
  t.eq(m.GetSheetCount(handle), 0, file .. ": the refused book is as it was")
  m.BookRelease(handle)
end
t.eq(cases, 23, "the cases the fixture made")

-- The cells of the base book, which each book of values read as not given
-- holds as it does.
local function readsCells(sheet, what)
  t.eq(m.ReadNumber(sheet, 0, 0), 1, what .. ": A1")
  t.eq(m.ReadNumber(sheet, 0, 1), 2, what .. ": B1")
  t.eq(m.ReadNumber(sheet, 0, 2), 3, what .. ": C1")
  t.eq(m.ReadString(sheet, 0, 3), "red plain", what .. ": D1")
  t.eq(m.ReadNumber(sheet, 1, 0), 4, what .. ": A2")
end

-- What the module reads of the number format 164 and of the font of B1
-- (cell format 2), in a book or a copy: the format's code, and a copy of
-- the cell's format into a new book (its A1), saved as "font-" and the
-- name of the book, whose font the checker reads.
local reads = {}
for file, code, size, name in made:gmatch("READS\t([^\t\n]+)\t([^\t\n]+)\t([^\t\n]+)\t([^\t\n]+)") do
  reads[file] = { code = code, size = size, name = name }
end
local function readsFormats(handle, file, label)
  t.eq(m.BookGetCustomNumFormat(handle, 164), reads[file].code, label .. ": the code of number format 164")
  local cellFormat = m.GetCellFormat(m.GetSheet(handle, 0), 0, 1) or 0
  t.eq(cellFormat ~= 0, true, label .. ": B1's format")
  if cellFormat == 0 then return end
  local other = m.CreateXMLBook()
  local sheet = m.AddSheet(other, "Sheet1")
  local format = m.BookAddFormat(other, cellFormat)
  t.eq(format ~= 0, true, label .. ": B1's format copied")
  t.eq(m.WriteNumber(sheet, 0, 0, 1), true, label .. ": the copy's A1 written")
  m.SetCellFormat(sheet, 0, 0, format)
  t.eq(m.Save(other, tmp .. "/font-" .. label), true, label .. ": the book of the format saved")
  m.BookRelease(other)
end

local unread = {}
for file, message in made:gmatch("UNREAD\t([^\t\n]+)\t([^\n]+)") do
  unread[#unread + 1] = file
  local handle = m.CreateXMLBook()
  t.eq(m.Load(handle, tmp .. "/" .. file), true, file .. " loads")
  t.eq(m.GetErrorMessage(handle), message, file .. ": the warning")
  local sheet = m.GetSheet(handle, 0)
  readsCells(sheet, file)
  readsFormats(handle, file, file)
  -- (An active tab in letters reads as none given: the first sheet.)
  t.eq(m.GetActiveSheetNumber(handle), 0, file .. ": the active sheet")
  t.eq(m.Save(handle, tmp .. "/saved-" .. file), true, file .. " saves: " .. tostring(m.GetErrorMessage(handle)))
  t.eq(m.WriteNumber(sheet, 1, 1, 7), true, file .. ": B2 written")
  t.eq(m.Save(handle, tmp .. "/edited-" .. file), true, file .. " saves edited")
  m.BookRelease(handle)
  for _, copy in ipairs({ "saved-", "edited-" }) do
    local again = m.CreateXMLBook()
    t.eq(m.Load(again, tmp .. "/" .. copy .. file), true, copy .. file .. " loads")
    t.eq(m.GetErrorMessage(again), message, copy .. file .. ": the value written back as read")
    readsCells(m.GetSheet(again, 0), copy .. file)
    readsFormats(again, file, copy .. file)
    if copy == "edited-" then t.eq(m.ReadNumber(m.GetSheet(again, 0), 1, 1), 7, copy .. file .. ": B2") end
    m.BookRelease(again)
  end
end
t.eq(#unread, 19, "the books of values read as not given or carried")
local files = {}
for _, file in ipairs(unread) do files[#files + 1] = t.quote(file) end
local report = t.checker(t.python .. " " .. t.quote(here .. "/acted_on_values_check.py") .. " " .. t.quote(tmp) .. " " ..
  table.concat(files, " "), "LibreOffice reads each copy as the book, openpyxl both alike")
if report then io.write(report) end

-- The formula C1 = A1 + B1 caches 3. Once D1 is written, the book in
-- manual calculation saves that result (an application computes nothing
-- on load in that mode); the one in automatic calculation saves none and
-- asks for a calculation.
for _, book in ipairs({ { "manual.xlsx", 3 }, { "automatic.xlsx", 0 } }) do
  local file, result = book[1], book[2]
  local handle = m.CreateXMLBook()
  t.eq(m.Load(handle, tmp .. "/" .. file), true, file .. " loads: " .. tostring(m.GetErrorMessage(handle)))
  local sheet = m.GetSheet(handle, 0)
  t.eq(m.ReadNumber(sheet, 0, 2), 3, file .. ": the cached result")
  t.eq(m.WriteNumber(sheet, 0, 3, 5), true, file .. ": D1 written")
  local saved = tmp .. "/saved-" .. file
  t.eq(m.Save(handle, saved), true, file .. " saves: " .. tostring(m.GetErrorMessage(handle)))
  m.BookRelease(handle)
  local again = m.CreateXMLBook()
  t.eq(m.Load(again, saved), true, file .. ": the copy loads: " .. tostring(m.GetErrorMessage(again)))
  t.eq(m.ReadNumber(m.GetSheet(again, 0), 0, 2), result, file .. ": the result the copy keeps")
  t.eq(m.ReadFormula(m.GetSheet(again, 0), 0, 2), "A1+B1", file .. ": the copy's formula")
  m.BookRelease(again)
end

os.execute("rm -rf " .. t.quote(tmp))
t.finish("acted_on_values_test")
