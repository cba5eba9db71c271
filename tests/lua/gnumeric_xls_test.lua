-- .xls books as Gnumeric writes them, made by Gnumeric when the test runs
-- (gnumeric_xls_check.py make): a chart sheet whose substream opens with
-- two chart BOF records, a drop-down whose list data stops short of its
-- own fields, text boxes whose runs go past their count; and two books made
-- from the last, a text box whose runs go past its text, and one whose TXO
-- counts fewer characters than its text CONTINUE holds. Each loads through
-- the module and reads its sheets and cells, saves, and the copy loads and
-- reads the same; Gnumeric opens each copy as quietly as the book it came
-- from and reads the same in both, and so do xlrd and LibreOffice; each
-- text box of a copy has its runs in order inside its text.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local here = t.here()
local tmp = t.tempDir()
local script = t.quote(t.python) .. " " .. t.quote(here .. "/gnumeric_xls_check.py")

if not t.checker(script .. " make " .. t.quote(tmp), "Gnumeric makes the books") then
  os.execute("rm -rf " .. t.quote(tmp))
  t.finish(arg[0])
end

-- Each book: its sheets in order, each with its cells { row, col, value }
-- (a number or a text) or chart = true for a chart sheet.
local books = {
  { "chart", { { "Data", cells = { { 0, 0, 1 }, { 1, 0, 2 }, { 2, 0, 3 } } }, { "Chart", chart = true } } },
  { "dropdown", { { "Sheet1", cells = { { 0, 0, "a" }, { 1, 0, "b" }, { 2, 0, "c" } } } } },
  { "textbox", { { "Sheet1", cells = { { 0, 0, "x" } } } } },
  { "runspast", { { "Sheet1", cells = { { 0, 0, "x" } } } } },
  { "shortcount", { { "Sheet1", cells = { { 0, 0, "x" } } } } },
}

-- What the module reads of a loaded book, checked against its table.
local function reads(book, sheets, what)
  t.eq(m.GetSheetCount(book), #sheets, what .. ": sheets")
  for i, want in ipairs(sheets) do
    local sheet = m.GetSheet(book, i - 1)
    local name = what .. ": sheet " .. want[1]
    t.eq(m.GetSheetName(sheet), want[1], name .. " has its name")
    if want.chart then
      t.eq(m.GetCellType(sheet, 0, 0), 0, name .. " holds no cell")
      t.eq(m.WriteNumber(sheet, 0, 0, 1), false, name .. " takes no cell")
      t.eq(m.GetErrorMessage(book), "a chart sheet holds no cells", name .. " says why")
    end
    for _, c in ipairs(want.cells or {}) do
      local at = ("%s at %d,%d"):format(name, c[1], c[2])
      if type(c[3]) == "number" then
        t.eq(m.ReadNumber(sheet, c[1], c[2]), c[3], at .. " reads its number")
      else
        t.eq(m.ReadString(sheet, c[1], c[2]), c[3], at .. " reads its text")
      end
    end
  end
end

local copies = {}
for _, b in ipairs(books) do
  local name, sheets = b[1], b[2]
  local path, saved = tmp .. "/" .. name .. ".xls", tmp .. "/" .. name .. ".saved.xls"
  local book = m.CreateBook()
  local loaded = m.Load(book, path)
  t.eq(loaded, true, name .. ": Gnumeric's book loads (" .. m.GetErrorMessage(book) .. ")")
  if loaded then
    t.eq(m.GetErrorMessage(book), "ok", name .. ": the load says ok")
    reads(book, sheets, name)
    t.eq(m.Save(book, saved), true, name .. ": the book saves (" .. m.GetErrorMessage(book) .. ")")
  end
  m.BookRelease(book)
  if t.readFile(saved) then
    local again = m.CreateBook()
    t.eq(m.Load(again, saved), true, name .. ": the saved copy loads (" .. m.GetErrorMessage(again) .. ")")
    reads(again, sheets, name .. " saved")
    m.BookRelease(again)
    copies[#copies + 1] = t.quote(path) .. " " .. t.quote(saved)
  end
end

t.eq(#copies, #books, "every book has a saved copy")
if #copies > 0 then
  local body = t.checker(script .. " check " .. t.quote(tmp) .. " " .. table.concat(copies, " "),
    "Gnumeric, xlrd and LibreOffice read the saved copies as the books")
  if body then io.write(body) end
end

os.execute("rm -rf " .. t.quote(tmp))
t.finish(arg[0])
