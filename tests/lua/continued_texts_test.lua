-- Long texts that a .xls book writes in CONTINUE records keep every pair of
-- surrogates (a character outside the Basic Multilingual Plane) whole: the
-- texts are made so that a pair stands on each place where the writer fills
-- a record (the shared-string table cut in its SST record and in a
-- CONTINUE record after a CONTINUE, after a short string, and with a
-- string whose header opens a CONTINUE record; a loaded cell text saved as
-- a LABEL record of several pieces). The record before each cut must end
-- before the pair, the next go on with it whole; each text reads back
-- whole through the module, Gnumeric (which opens every book quietly) and
-- LibreOffice, and through xlrd, which reads of a LABEL only the characters
-- of its first record, as whole characters (continued_texts_check.py checks
-- the records and the readers). The text of a comment, which the
-- module's functions do not write, is checked the same way by
-- tests/xls/sheet_comments_test.cpp.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local here = t.here()
local tmp = t.tempDir()
local script = t.quote(t.python) .. " " .. t.quote(here .. "/continued_texts_check.py")

-- U+1F600 in UTF-8: one character, two UTF-16 units.
local PAIR = "\240\159\152\128"

-- Facts for the checker: the text of a cell, as the hexadecimal digits of
-- its UTF-8 bytes, and the number of cuts of a book.
local facts = {}
local function hex(s) return (s:gsub(".", function(c) return ("%02X"):format(c:byte()) end)) end
local function fact(...) facts[#facts + 1] = table.concat({ ... }, "\t") end

-- The same text, or where it differs.
local function sameText(got, want, what)
  if got == want then
    t.eq(true, true, what)
    return
  end
  local at = 1
  while got and at <= #want and got:byte(at) == want:byte(at) do at = at + 1 end
  t.eq(got and ("%d bytes, differing at byte %d"):format(#got, at), ("%d bytes"):format(#want), what)
end

-- Reads the texts of the first sheet of a book saved at path, loaded again.
local function readsBack(path, cells, what)
  local again = m.CreateBook()
  t.eq(m.Load(again, path), true, what .. ": the saved book loads (" .. m.GetErrorMessage(again) .. ")")
  local sheet = m.GetSheet(again, 0)
  for _, c in ipairs(cells) do
    sameText(m.ReadString(sheet, c[1], c[2]), c[3], ("%s: the text at %d,%d reads back"):format(what, c[1], c[2]))
  end
  m.BookRelease(again)
end

-- The shared-string table: a new book's strings, in the order written,
-- each in a cell of column A. The record holds 8,216 bytes after the
-- table's counts, a CONTINUE record 8,223 after its option byte; a string
-- takes 3 bytes of header and 2 bytes a unit. Each long text is all pairs,
-- after an "a" where the units that fill the first record are even in
-- number, so that a pair stands at every end of a record.
local SST_CASES = {
  { "the first string, cut by the SST record and by a CONTINUE after a CONTINUE",
    { "a" .. PAIR:rep(6000) }, cuts = 2 },
  { "a string after a short one, with an odd number of units left in the record",
    { "bb", PAIR:rep(5000) }, cuts = 2 },
  { "a string whose header opens a CONTINUE record (9 bytes were left)",
    { ("b"):rep(4102), "a" .. PAIR:rep(5000) }, cuts = 2 },
}

for i, c in ipairs(SST_CASES) do
  local what, texts = c[1], c[2]
  local path = ("%s/sst%d.xls"):format(tmp, i)
  local book = m.CreateBook()
  local sheet = m.AddSheet(book, "Texts")
  local cells = {}
  for row, text in ipairs(texts) do
    t.eq(m.WriteString(sheet, row - 1, 0, text), true, what .. ": the text is written")
    cells[#cells + 1] = { row - 1, 0, text }
    fact("cell", path, row - 1, 0, hex(text))
  end
  t.eq(m.Save(book, path), true, what .. ": the book saves (" .. m.GetErrorMessage(book) .. ")")
  m.BookRelease(book)
  readsBack(path, cells, what)
  fact("cuts", path, c.cuts)
end

-- A loaded cell text written back as a LABEL record: 9 bytes of the record
-- before its characters, 8,223 of a CONTINUE after its option byte.
if t.checker(script .. " make " .. t.quote(tmp), "the checker makes the book of a long LABEL") then
  local text = PAIR:rep(5000)
  local path, saved = tmp .. "/label.xls", tmp .. "/label.saved.xls"
  local book = m.CreateBook()
  t.eq(m.Load(book, path), true, "label.xls loads (" .. m.GetErrorMessage(book) .. ")")
  sameText(m.ReadString(m.GetSheet(book, 0), 1, 1), text, "label.xls: the text of B2 reads whole")
  t.eq(m.Save(book, saved), true, "label.xls saves (" .. m.GetErrorMessage(book) .. ")")
  m.BookRelease(book)
  readsBack(saved, { { 1, 1, text } }, "label.xls")
  fact("label", saved, 1, 1, hex(text))
  fact("cuts", saved, 2)
end

local factsPath = tmp .. "/facts.tsv"
t.writeFile(factsPath, table.concat(facts, "\n") .. "\n")
t.checker(script .. " check " .. t.quote(factsPath),
  "every record ends before a pair and xlrd and LibreOffice read every text whole")

os.execute("rm -rf " .. t.quote(tmp))
t.finish(arg[0])
