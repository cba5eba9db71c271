-- Values the engine acts on are checked against their type on load (see
-- acted_on_values_fixture.py, which makes the books): a book whose
-- calculation mode is "MANUAL", " manual" or "", whose date system, a
-- font's bold, a colour's automatic flag, a format's wrapping, shrinking,
-- protection or diagonal, a sheet's outline, page fit, grid lines,
-- protection or print options, or a row's or column's hidden flag is none
-- of its type's values is refused, and the message names the attribute and
-- the part. A book in manual calculation ("manual") loads as manual: after
-- a written cell it keeps the cached result of its formula, which a book
-- without a mode (automatic) does not.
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
t.eq(cases, 19, "the cases the fixture made")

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
