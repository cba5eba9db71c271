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
-- Then models whose fill, border, font and number format are new to the book
-- (format_copies_fixture.py: one of RGB colours and a custom number format,
-- one of theme colours and tints, one of a .xls book whose palette is its
-- own) are copied into .xlsx books that lack what the copy adds: a new book,
-- which has no styles part yet; a book whose stylesheet has no number
-- formats; a book whose stylesheet is empty. A failure leaves no part,
-- relationship or content type, no fill, no empty list and no base record
-- behind.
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

-- Copies a model into a book with the n-th allocation failing, for n from
-- 1 until the copy needs no more: setup() makes the book and the model (and
-- a book to release after), text is the model's number format text (nil:
-- not checked).
local function sweep(where, format, setup, text)
  local n, failures = 0, 0
  while true do
    n = n + 1
    local book, model, other = setup()
    local before = saved(book, format)
    failalloc.arm(n, false)
    local ok, copy = pcall(m.BookAddFormat, book, model)
    local _, failed = failalloc.disarm()
    local message = m.GetErrorMessage(book)
    local at = ("%s, allocation %d"):format(where, n)
    if ok and copy and copy ~= 0 then
      t.eq(message, "ok", at .. ": the message of a copy")
      if text then
        t.eq(m.BookGetCustomNumFormat(book, m.GetFormatNumFormat(copy)), text, at .. ": the copy's number format text")
      end
    else
      t.eq(ok and message or tostring(copy):match(OOM) or tostring(copy), OOM, at .. ": the message of a failure")
      t.eq(saved(book, format) == before, true, at .. ": a save gives the bytes of a save before the call")
    end
    if other then m.BookRelease(other) end
    m.BookRelease(book)
    if failed == 0 then break end
    failures = failures + 1
  end
  t.eq(failures > 0, true, where .. ": the copy allocates")
end

for _, target in ipairs({ "xls", "xlsx" }) do
  for _, source in ipairs(sources) do
    sweep(("%s: a model of %s"):format(target, source[1]), target, function()
      local book, model = bookWithModel(target)
      local otherFormat = source[2](target)
      if not otherFormat then return book, model end
      local other
      other, model = bookWithModel(otherFormat)
      return book, model, other
    end, TEXT)
  end
end

-- ---- what the copy adds to a .xlsx book --------------------------------

local fixture = tmp .. "/source.xlsx"
local out, status = t.run(("%s %s %s"):format(t.python, t.quote(t.here() .. "/format_copies_fixture.py"),
  t.quote(fixture)))
t.eq(status, 0, "the fixture is written: " .. out)
-- Row 12 of the fixture: number format 61 ("0.00 \"kg\""), a solid red fill,
-- blue borders, a green font; row 6: theme colours, tints, 8.25 points; row
-- 1 of palette.xls: colours of a palette of its own, 8.25 points.
local KG = "0.00 \"kg\""
local models = {
  { "number format, fill, border and font", 11, KG, book = "xlsx" },
  { "theme colours and tints", 5, book = "xlsx" },
  { "a .xls book whose palette is its own", 0, book = "xls" },
}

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

local sourceBooks = { xlsx = m.CreateXMLBook(), xls = m.CreateBook() }
t.eq(m.Load(sourceBooks.xlsx, fixture), true, "Load of the fixture: " .. m.GetErrorMessage(sourceBooks.xlsx))
t.eq(m.Load(sourceBooks.xls, tmp .. "/palette.xls"), true, "Load of palette.xls: " .. m.GetErrorMessage(sourceBooks.xls))
for _, target in ipairs(targets) do
  for _, model in ipairs(models) do
    local format = m.GetCellFormat(m.GetSheet(sourceBooks[model.book], 0), model[2], 0)
    sweep(("xlsx: %s, a model of %s"):format(target[1], model[1]), "xlsx", function() return target[2](), format end,
      model[3])
  end
end
for _, b in pairs(sourceBooks) do m.BookRelease(b) end

t.finish("format_copy_failures_test")
