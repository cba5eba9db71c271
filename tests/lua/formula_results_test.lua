-- Formulas whose cached result is a text, the empty text among them, read
-- alike from both formats: a string cell with its text. The .xlsx book is
-- written by hand as the applications write it; the .xls book is
-- LibreOffice's conversion of it (where the empty text has a result kind of
-- its own, with no STRING record, and a shared formula's members hold their
-- own results). Each book is read, saved through the module and read again;
-- xlrd reads the same texts in every .xls book.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local here = t.here()
local tmp = t.tempDir()
t.requireLibreOffice()
local checkScript = t.quote(t.python) .. " " .. t.quote(here .. "/formula_results_check.py")

-- Cell, the text of its result.
local results = {
  { 0, 0, "" },   -- =""
  { 0, 1, "x" },  -- ="x"
  { 1, 0, "" },   -- =A1
  { 0, 2, "y" },  -- the first of a run of like formulas
  { 1, 2, "" },   -- a member of the run whose own result is the empty text
  { 2, 2, "y" },
  { 3, 2, "" },
}

local xlsx = tmp .. "/results.xlsx"
assert(t.checker(checkScript .. " make " .. t.quote(xlsx), "the .xlsx book is made"), "the .xlsx book can't be made")
local out = t.run("soffice -env:UserInstallation=file://" .. tmp .. "/lo-profile --headless --convert-to xls --outdir " ..
  t.quote(tmp) .. " " .. t.quote(xlsx))
local xls = tmp .. "/results.xls"
assert(t.readFile(xls), "LibreOffice can't convert the .xlsx book: " .. out)

-- What xlrd reads of a .xls book, checked against the table.
local function xlrdReads(path, what)
  local body = t.checker(checkScript .. " read " .. t.quote(path), what)
  if not body then return end
  for _, r in ipairs(results) do
    t.eq(body:find(("cell %d,%d: text '%s'\n"):format(r[1], r[2], r[3]), 1, true) ~= nil, true,
      ("%s: xlrd reads the text %q at %d,%d in\n%s"):format(what, r[3], r[1], r[2], body))
  end
end

xlrdReads(xls, "LibreOffice's .xls book")

local books = { { "xls", m.CreateBook, xls }, { "xlsx", m.CreateXMLBook, xlsx } }
for _, b in ipairs(books) do
  local format, create, path = b[1], b[2], b[3]
  local saved = ("%s/saved.%s"):format(tmp, format)
  for _, stage in ipairs({ "as read", "as saved" }) do
    local book = create()
    local from = stage == "as read" and path or saved
    t.eq(m.Load(book, from), true, format .. " " .. stage .. ": the book loads")
    local sheet = m.GetSheet(book, 0)
    for _, r in ipairs(results) do
      local what = ("%s %s: the result at %d,%d"):format(format, stage, r[1], r[2])
      t.eq(m.GetCellIsFormula(sheet, r[1], r[2]), true, what .. " is a formula's")
      t.eq(m.GetCellType(sheet, r[1], r[2]), 2, what .. " is a string")
      t.eq(m.ReadString(sheet, r[1], r[2]), r[3], what .. " reads")
    end
    if stage == "as read" then t.eq(m.Save(book, saved), true, format .. ": the book saves") end
    m.BookRelease(book)
  end
end

xlrdReads(tmp .. "/saved.xls", "the .xls book saved through the module")

os.execute("rm -rf " .. t.quote(tmp))
t.finish(arg[0])
