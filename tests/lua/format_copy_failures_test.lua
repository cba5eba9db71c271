-- BookAddFormat(book, model) when memory runs out. Run by
-- allocation_failures_host, whose allocator makes the n-th allocation of a
-- call fail, this script sweeps n over every allocation of the copy of a
-- model (its font and a custom number format) into a
-- book of each format, the model taken from the same book, from another
-- book of the same format and from a book of the other format. For each n
-- the call either fails with "out of memory" and leaves the book as it was
-- (a save gives the bytes of a save before the call), or succeeds with
-- "ok" and a format that has the model's number format text.
--
-- Then a model whose fill, border, font and number format are all new to the
-- book (format_copies_fixture.py) is copied into .xlsx books that lack what
-- the copy adds: a new book, which has no styles part yet; a book whose
-- stylesheet has no number formats; a book whose stylesheet is empty.
-- A failure leaves no part, relationship or content type, no fill, no
-- empty list and no base record behind.
--
--   allocation_failures_host format_copy_failures_test.lua
package.path = (arg[0]:match("^(.*)/[^/]*$") or ".") .. "/?.lua;" .. package.path
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

t.requireFailingAllocator("format_copy_failures_test")

local OOM = "out of memory"
local CREATE = { xls = "CreateBook", xlsx = "CreateXMLBook" }
local TEXT = "0.000 \"kg\""
local tmp = t.tempDir()

-- A book with a cell, and a model format in it with a custom number format.
local function bookWithModel(format)
  local b = m[CREATE[format]]()
  local s = m.AddSheet(b, "Data")
  assert(m.WriteNumber(s, 0, 0, 1.5))
  local f = m.BookAddFormat(b, 0)
  m.SetFormatNumFormat(f, m.BookAddCustomNumFormat(b, TEXT))
  m.SetCellFormat(s, 0, 0, f)
  return b, f
end

local function saved(b, format)
  local path = ("%s/book.%s"):format(tmp, format)
  assert(m.Save(b, path), m.GetErrorMessage(b))
  return t.readFile(path)
end

-- Where the model comes from.
local sources = {
  { "the same book", function(target) return nil, target end },
  { "another book of the same format", function(target) return target end },
  { "a book of the other format", function(target) return target == "xls" and "xlsx" or "xls" end },
}

for _, target in ipairs({ "xls", "xlsx" }) do
  for _, source in ipairs(sources) do
    local where = ("%s: a model of %s"):format(target, source[1])
    local n, failures = 0, 0
    while true do
      n = n + 1
      local book, model = bookWithModel(target)
      local other
      local otherFormat = source[2](target)
      if otherFormat then other, model = bookWithModel(otherFormat) end
      local before = saved(book, target)
      failalloc.arm(n, false)
      local ok, copy = pcall(m.BookAddFormat, book, model)
      local _, failed = failalloc.disarm()
      local message = m.GetErrorMessage(book)
      local at = ("%s, allocation %d"):format(where, n)
      if ok and copy and copy ~= 0 then
        t.eq(message, "ok", at .. ": the message of a copy")
        local id = m.GetFormatNumFormat(copy)
        t.eq(m.BookGetCustomNumFormat(book, id), TEXT, at .. ": the copy's number format text")
      else
        t.eq(ok and message or tostring(copy):match(OOM) or tostring(copy), OOM, at .. ": the message of a failure")
        t.eq(saved(book, target) == before, true, at .. ": a save gives the bytes of a save before the call")
      end
      if other then m.BookRelease(other) end
      m.BookRelease(book)
      if failed == 0 then break end
      failures = failures + 1
    end
    t.eq(failures > 0, true, where .. ": the copy allocates")
  end
end

-- ---- what the copy adds to a .xlsx book --------------------------------

local fixture = tmp .. "/source.xlsx"
local out, status = t.run(("%s %s %s"):format(t.python, t.quote(t.here() .. "/format_copies_fixture.py"),
  t.quote(fixture)))
t.eq(status, 0, "the fixture is written: " .. out)
-- Row 12 of the fixture: number format 61 ("0.00 \"kg\""), a solid red fill,
-- blue borders, a green font; row 6: theme colours, tints, 8.25 points.
local KG = "0.00 \"kg\""
local models = { { "number format, fill, border and font", 11, KG }, { "theme colours and tints", 5 } }

local function oneCell(b)
  local s = m.GetSheet(b, 0)
  if s == 0 then s = m.AddSheet(b, "Data") end
  assert(m.WriteNumber(s, 1, 1, 2.5))
  return b
end
local targets = {
  { "a new book", function() return oneCell(m.CreateXMLBook()) end },
  { "a book without number formats", function()
    local b = oneCell(m.CreateXMLBook())
    m.SetCellFormat(m.GetSheet(b, 0), 1, 1, m.BookAddFormat(b, 0))
    return b
  end },
  { "a book whose stylesheet is empty", function()
    local b = m.CreateXMLBook()
    assert(m.Load(b, tmp .. "/empty.xlsx"), m.GetErrorMessage(b))
    return oneCell(b)
  end },
}

local source = m.CreateXMLBook()
t.eq(m.Load(source, fixture), true, "Load of the fixture: " .. m.GetErrorMessage(source))
for _, target in ipairs(targets) do
  for _, model in ipairs(models) do
    local where = ("xlsx: %s, a model of %s"):format(target[1], model[1])
    local format = m.GetCellFormat(m.GetSheet(source, 0), model[2], 0)
    local n, failures = 0, 0
    while true do
      n = n + 1
      local book = target[2]()
      local before = saved(book, "xlsx")
      failalloc.arm(n, false)
      local ok, copy = pcall(m.BookAddFormat, book, format)
      local _, failed = failalloc.disarm()
      local message = m.GetErrorMessage(book)
      local at = ("%s, allocation %d"):format(where, n)
      if ok and copy and copy ~= 0 then
        t.eq(message, "ok", at .. ": the message of a copy")
        if model[3] then
          t.eq(m.BookGetCustomNumFormat(book, m.GetFormatNumFormat(copy)), model[3], at .. ": the number format text")
        end
      else
        t.eq(ok and message or tostring(copy):match(OOM) or tostring(copy), OOM, at .. ": the message of a failure")
        t.eq(saved(book, "xlsx") == before, true, at .. ": a save gives the bytes of a save before the call")
      end
      m.BookRelease(book)
      if failed == 0 then break end
      failures = failures + 1
    end
    t.eq(failures > 0, true, where .. ": the copy allocates")
  end
end
m.BookRelease(source)

t.finish("format_copy_failures_test")
