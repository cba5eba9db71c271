-- Rich text cells of a .xls book as Gnumeric writes them (RSTRING records:
-- the text with its formatting runs), made by Gnumeric's ssconvert from a
-- small Gnumeric file: they read as string cells with their texts, as xlrd
-- reads them; a book saved unchanged keeps each cell with its format and
-- runs; a write over one replaces it as over any cell (rich_text_cells_check.py).
-- A long one, which Gnumeric writes on into a CONTINUE record, reads whole
-- and is saved so that LibreOffice reads it whole.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

t.requireCommand("ssconvert", "Gnumeric")
t.requireLibreOffice()

local tmp = t.tempDir()

-- A1 bold in its middle, B1 plain, C1 italic with characters past Latin 1,
-- A2 a number, B3 bold at its start.
local cells = {
  { 0, 0, 60, "bold=1:6:10", "Plain bold end" },
  { 0, 1, 60, nil, "label" },
  { 0, 2, 60, "italic=1:5:10", "café €中" },
  { 1, 0, 40, nil, "3" },
  { 2, 1, 60, "bold=1:0:1", "xyz" },
}
local xml = { '<?xml version="1.0" encoding="UTF-8"?>\n',
  '<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">',
  '<gnm:SheetNameIndex><gnm:SheetName>Rich</gnm:SheetName></gnm:SheetNameIndex>',
  '<gnm:Sheets><gnm:Sheet><gnm:Name>Rich</gnm:Name><gnm:MaxCol>3</gnm:MaxCol><gnm:MaxRow>3</gnm:MaxRow><gnm:Cells>' }
for _, c in ipairs(cells) do
  xml[#xml + 1] = ('<gnm:Cell Row="%d" Col="%d" ValueType="%d"%s>%s</gnm:Cell>'):format(c[1], c[2], c[3],
    c[4] and (' ValueFormat="@[%s]"'):format(c[4]) or "", c[5])
end
xml[#xml + 1] = "</gnm:Cells></gnm:Sheet></gnm:Sheets></gnm:Workbook>\n"
t.writeFile(tmp .. "/rich.gnumeric", table.concat(xml))
local source = tmp .. "/rich.xls"
local out, status = t.run(("ssconvert -T Gnumeric_Excel:excel_biff8 %s %s"):format(t.quote(tmp .. "/rich.gnumeric"),
  t.quote(source)))
t.eq(status, 0, "Gnumeric writes the book: " .. out)

local function hex(s)
  return (s:gsub(".", function(ch) return ("%02x"):format(ch:byte()) end))
end

local book = m.CreateBook()
t.eq(m.Load(book, source), true, "Load: " .. m.GetErrorMessage(book))
local sheet = m.GetSheet(book, 0)
local lines = {}
for row = m.GetFirstRow(sheet), m.GetLastRow(sheet) - 1 do
  for col = m.GetFirstColumn(sheet), m.GetLastColumn(sheet) - 1 do
    local kind = m.GetCellType(sheet, row, col)
    if kind ~= 0 then
      local text = kind == 2 and m.ReadString(sheet, row, col) or ""
      lines[#lines + 1] = ("%d\t%d\t%d\t%s\n"):format(row, col, kind, hex(text or ""))
    end
  end
end
t.writeFile(tmp .. "/read.tsv", table.concat(lines))
for _, c in ipairs(cells) do
  if c[3] == 60 then
    local what = ("cell %d,%d"):format(c[1], c[2])
    t.eq(m.GetCellType(sheet, c[1], c[2]), 2, what .. " is a string cell")
    t.eq(m.ReadString(sheet, c[1], c[2]), c[5], what .. " reads its text")
    t.eq(m.GetErrorMessage(book), "ok", what .. ": the read succeeds")
    t.eq(m.GetCellFormat(sheet, c[1], c[2]) ~= 0, true, what .. " has a format")
  end
end

t.eq(m.Save(book, tmp .. "/copy.xls"), true, "Save unchanged: " .. m.GetErrorMessage(book))
t.eq(m.WriteString(sheet, 0, 0, "plain"), true, "WriteString over a rich text: " .. m.GetErrorMessage(book))
t.eq(m.WriteNumber(sheet, 2, 1, 2.5), true, "WriteNumber over a rich text: " .. m.GetErrorMessage(book))
t.eq(m.ClearCells(sheet, 0, 0, 2, 2), true, "ClearCells of a rich text")
t.eq(m.ReadString(sheet, 0, 0), "plain", "the text written reads")
t.eq(m.GetCellType(sheet, 0, 2), 0, "the cleared cell is empty")
t.eq(m.Save(book, tmp .. "/edited.xls"), true, "Save after the writes: " .. m.GetErrorMessage(book))
m.BookRelease(book)

-- A rich text longer than a record holds: Gnumeric writes its record's bytes
-- on into a CONTINUE record, cutting a character. The module reads it whole
-- and saves it with the CONTINUE record opened by the width of its
-- characters, which LibreOffice reads whole.
local long = ("αβγδεζηθικλμνξοπρστυ"):rep(250) .. "bold"
t.writeFile(tmp .. "/long.gnumeric", table.concat({ xml[1], xml[2],
  '<gnm:SheetNameIndex><gnm:SheetName>Long</gnm:SheetName></gnm:SheetNameIndex>',
  '<gnm:Sheets><gnm:Sheet><gnm:Name>Long</gnm:Name><gnm:MaxCol>1</gnm:MaxCol><gnm:MaxRow>1</gnm:MaxRow><gnm:Cells>',
  '<gnm:Cell Row="0" Col="0" ValueType="60" ValueFormat="@[bold=1:5000:5004]">', long, '</gnm:Cell>',
  "</gnm:Cells></gnm:Sheet></gnm:Sheets></gnm:Workbook>\n" }))
out, status = t.run(("ssconvert -T Gnumeric_Excel:excel_biff8 %s %s"):format(t.quote(tmp .. "/long.gnumeric"),
  t.quote(tmp .. "/long.xls")))
t.eq(status, 0, "Gnumeric writes the long text: " .. out)
book = m.CreateBook()
t.eq(m.Load(book, tmp .. "/long.xls"), true, "Load of the long text: " .. m.GetErrorMessage(book))
t.eq(m.ReadString(m.GetSheet(book, 0), 0, 0), long, "the long rich text reads whole")
t.eq(m.Save(book, tmp .. "/long-saved.xls"), true, "Save of the long text: " .. m.GetErrorMessage(book))
m.BookRelease(book)
out, status = t.run(("cd %s && soffice -env:UserInstallation=file://%s/lo-profile --headless"
  .. " --convert-to 'csv:Text - txt - csv (StarCalc):44,34,76' --outdir %s %s")
  :format(t.quote(tmp), tmp, t.quote(tmp .. "/lo"), t.quote(tmp .. "/long-saved.xls")))
t.eq(status, 0, "LibreOffice converts the saved long text: " .. out)
local csv = t.readFile(tmp .. "/lo/long-saved.csv")
t.eq(csv and csv:gsub("%s+$", ""):gsub('^"(.*)"$', "%1"), long, "LibreOffice reads the saved long text whole")

t.checker(("%s %s %s %s %s %s"):format(t.python, t.quote(t.here() .. "/rich_text_cells_check.py"), t.quote(source),
  t.quote(tmp .. "/read.tsv"), t.quote(tmp .. "/copy.xls"), t.quote(tmp .. "/edited.xls")), "xlrd reads the books")

os.execute("rm -rf " .. t.quote(tmp))
t.finish("rich_text_cells_test")
