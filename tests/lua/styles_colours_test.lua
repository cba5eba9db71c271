-- Colours of a .xlsx book's styles as some writers give them: six hex
-- digits (no alpha) are read as an opaque colour, the book loads, and a save
-- keeps the attribute as it was, which openpyxl reads. A colour of another
-- length costs only that colour: the book loads with a warning that names
-- the value, the attribute, its element and the part, and the copy keeps
-- the colours as read (which openpyxl refuses, as it refuses the book).
-- The books are the module's own with the styles part changed by
-- styles_colour_check.py.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local tmp = t.tempDir()
local check = t.python .. " " .. t.quote(t.here() .. "/styles_colour_check.py")

-- One sheet whose cell A1 holds 1.5 in a cell format of its own.
local source = tmp .. "/source.xlsx"
do
  local b = m.CreateXMLBook()
  local s = m.AddSheet(b, "Colours")
  local f = m.BookAddFormat(b, 0)
  m.SetFormatNumFormat(f, m.BookAddCustomNumFormat(b, "0.00"))
  assert(m.WriteNumber(s, 0, 0, 1.5))
  m.SetCellFormat(s, 0, 0, f)
  assert(m.Save(b, source), m.GetErrorMessage(b))
  m.BookRelease(b)
end

-- Cases: what, the font and fill colour written into the styles, the
-- message of the Load (nil: "ok"), and what the file saved from it holds
-- as openpyxl reads it (nil: the copy holds the two colours as read).
local cases = {
  { "six digits", "112233", nil, { "file rgb 112233,112233", "font 00112233", "fill 00112233" } },
  { "six digits in lower case", "a1b2c3", nil, { "file rgb A1B2C3,A1B2C3", "font 00A1B2C3", "fill 00A1B2C3" } },
  { "eight digits", "FF112233", nil, { "file rgb FF112233,FF112233", "font FF112233", "fill FF112233" } },
  { "four digits", "1122", "warning: value is too short in attribute rgb of element color (value \"1122\") in part "
    .. "/xl/styles.xml: it reads as not given, as does 1 more value that does not read as its type" },
  { "ten digits", "FF11223344", "warning: value is too long in attribute rgb of element color (value \"FF11223344\") "
    .. "in part /xl/styles.xml: it reads as not given, as does 1 more value that does not read as its type" },
}

for i, c in ipairs(cases) do
  local what, rgb, message, facts = c[1], c[2], c[3], c[4]
  local file = ("%s/colour%d.xlsx"):format(tmp, i)
  if t.checker(check .. " make " .. t.quote(source) .. " " .. t.quote(file) .. " " .. rgb, what .. ": the book is made") then
    local b = m.CreateXMLBook()
    local loaded = m.Load(b, file)
    t.eq(loaded, true, what .. ": Load")
    t.eq(m.GetErrorMessage(b), message or "ok", what .. ": the message of the Load")
    if loaded then
      local s = m.GetSheet(b, 0)
      t.eq(m.ReadNumber(s, 0, 0), 1.5, what .. ": A1")
      -- The cell format keeps its number format, and a new cell takes it.
      local f = m.GetCellFormat(s, 0, 0)
      t.eq(m.BookGetCustomNumFormat(b, m.GetFormatNumFormat(f)), "0.00", what .. ": the number format of A1")
      assert(m.WriteNumber(s, 1, 0, 2.5))
      m.SetCellFormat(s, 1, 0, f)
      local saved = ("%s/saved%d.xlsx"):format(tmp, i)
      t.eq(m.Save(b, saved), true, what .. ": Save " .. m.GetErrorMessage(b))
      if not facts then
        -- (A reader that fails gives no text, and so no colour.)
        local read = "import sys, zipfile; sys.stdout.write(zipfile.ZipFile(sys.argv[1]).read('xl/styles.xml').decode())"
        local pipe = io.popen(t.python .. " -c " .. t.quote(read) .. " " .. t.quote(saved))
        local styles = pipe:read("*a")
        pipe:close()
        local _, kept = styles:gsub('rgb="' .. rgb .. '"', "")
        t.eq(kept, 2, what .. ": the copy's colours as read in\n" .. styles)
      end
      local seen = facts and t.checker(check .. " look " .. t.quote(saved), what .. ": the saved book as openpyxl reads it")
      if seen then
        for _, fact in ipairs(facts) do
          t.eq(seen:find(fact .. "\n", 1, true) ~= nil, true, what .. ": " .. fact .. " in\n" .. seen)
        end
      end
    end
    m.BookRelease(b)
  end
end
os.execute("rm -rf " .. t.quote(tmp))
t.finish("styles_colours_test")
