-- What an element holds is read by one set of rules in every container the
-- module reads: an element the format names is read wherever it stands
-- among its parent's children, an element the format does not define is
-- passed over whole, a block of markup compatibility is the branch a reader
-- takes (a block in a branch alike), and character data, comments and
-- processing instructions where only elements stand are passed over.
-- xlsx_element_content_check.py makes a book for each form (an undefined
-- element first, between, last, nested; a block whose Choice is taken, one
-- whose Fallback is, one in a Fallback, one in a Choice; character data; a
-- comment; a processing instruction; the worksheet's cells in two sheetData,
-- the second after its last child, in two of a block's chosen branch, and
-- in one and two more of a block after it), holding it in every container
-- at once (the worksheet, sheetData, a row, a cell, an inline string, every
-- list of the styles, the sheets, the shared strings, the defined names);
-- a book for each form of the children of the worksheet, the sheet Book,
-- the styles and the workbook out of their places (the columns after the
-- cells, the merged ranges before them, validations after hyperlinks, the
-- cell formats before the fonts, the defined names before the sheets,
-- lists given twice, elements out of their places in a block); and the
-- same book without a form. Every book reads in the module as the one
-- without a form does: its sheets, cells, number formats and hidden
-- columns. Each saves a copy unchanged, and one after edits: a sheet
-- added and one inserted first (the defined names follow their sheets), a
-- format copied from another book and one from a cell whose format stands
-- beside the form, the sheet Gone deleted (a conditional format and a data
-- validation name it), a new text, and a write and a clear of the cells that
-- stand beside or inside the form, blocks included (A1 of the worksheet,
-- which stands in both sheetData of the form that has two). Each copy
-- reloads in the module as the book read before its save, and the checker
-- has LibreOffice read every book and copy (in one run) as the module
-- reads it, each copy alike its original, each copied format as its source
-- and each written cell once. Then the two real books of the peers' second
-- folder whose sheetData begins with an undefined element and whose styles
-- hold empty lists load and read every cell (and its number format) as
-- LibreOffice reads them, and so do their copies.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

t.requireLibreOffice()
local peersNew = t.requireCorpusPeers()[2]
local here = t.here()
local tmp = t.tempDir()
local checker = t.python .. " " .. t.quote(here .. "/xlsx_element_content_check.py")

local made = t.checker(checker .. " build " .. t.quote(tmp), "making the books")
if not made then t.finish("xlsx_element_content_test") end

local forms, source = {}, nil
for line in made:gmatch("[^\n]+") do
  local f = t.fields(line)
  if f[1] == "BOOK" then forms[#forms + 1] = { name = f[2], path = tmp .. "/" .. f[3] }
  elseif f[1] == "SOURCE" then
    source = { path = tmp .. "/" .. f[2], sheet = f[3], row = tonumber(f[4]), col = tonumber(f[5]) }
  end
end
t.eq(#forms > 1 and forms[1].name == "plain" and source ~= nil, true, "the fixture names its books")

-- The facts for the checker, one line each.
local facts = {}
local function fact(...)
  local fields = { ... }
  for i, v in ipairs(fields) do fields[i] = tostring(v) end
  facts[#facts + 1] = table.concat(fields, "\t")
end

local function escaped(s)
  return (s:gsub("\\", "\\\\"):gsub("\t", "\\t"):gsub("\n", "\\n"))
end

-- The text of a cell's number format: its custom text, "General" for
-- format 0, "builtin:<id>" for another built-in one.
local function formatText(book, sheet, row, col)
  local format = m.GetCellFormat(sheet, row, col)
  if not format or format == 0 then return "no format" end
  local id = m.GetFormatNumFormat(format)
  if id == 0 then return "General" end
  return m.BookGetCustomNumFormat(book, id) or ("builtin:" .. id)
end

-- What the module reads of a book: the sheets in order, and maps by place
-- ("sheet!row,col") of the cells (kind and value), of the number formats
-- (of every cell of the sheets `formatsOf` names, or of every sheet when
-- it is true) and of the hidden columns among the first seven.
local function readBook(book, formatsOf)
  local out = { sheets = {}, cells = {}, formats = {}, hidden = {} }
  for i = 0, m.GetSheetCount(book) - 1 do
    local s = m.GetSheet(book, i)
    local name = m.GetSheetName(s)
    out.sheets[#out.sheets + 1] = name
    for r = m.GetFirstRow(s), m.GetLastRow(s) - 1 do
      for c = m.GetFirstColumn(s), m.GetLastColumn(s) - 1 do
        local kind = m.GetCellType(s, r, c)
        local value
        if kind == 1 then value = "n\t" .. ("%.17g"):format(m.ReadNumber(s, r, c))
        elseif kind == 2 then value = "s\t" .. escaped(m.ReadString(s, r, c))
        elseif kind == 3 then value = "b\t" .. ("%d"):format(m.ReadBool(s, r, c))
        elseif kind == 5 then value = "e\t"
        end
        local at = ("%s\t%d\t%d"):format(name, r, c)
        if value then out.cells[at] = value end
        if value and (formatsOf == true or formatsOf[name]) then out.formats[at] = formatText(book, s, r, c) end
      end
    end
    for c = 0, 6 do
      if m.GetColumnIsHidden(s, c) then out.hidden[("%s\t%d"):format(name, c)] = true end
    end
  end
  return out
end

-- The facts of a reading under a label.
local function record(label, path, read)
  fact("BOOK", label, path)
  for _, name in ipairs(read.sheets) do fact("SHEET", label, name) end
  for at, value in pairs(read.cells) do fact("CELL", label, at, value) end
  for at, text in pairs(read.formats) do fact("FORMAT", label, at, text) end
  for at in pairs(read.hidden) do fact("HIDDEN", label, at) end
end

-- The places where two maps differ, the first few.
local function differ(a, b)
  local out = {}
  for k, v in pairs(a) do
    if b[k] ~= v and #out < 5 then out[#out + 1] = ("%s: %s / %s"):format(k, tostring(v), tostring(b[k])) end
  end
  for k, v in pairs(b) do
    if a[k] == nil and #out < 5 then out[#out + 1] = ("%s: nil / %s"):format(k, tostring(v)) end
  end
  return table.concat(out, "; ")
end

local function sameReading(got, want, what)
  t.eq(table.concat(got.sheets, "|"), table.concat(want.sheets, "|"), what .. ": the sheets")
  t.eq(differ(got.cells, want.cells), "", what .. ": the cells (place: got / want)")
  t.eq(differ(got.formats, want.formats), "", what .. ": the number formats (place: got / want)")
  t.eq(differ(got.hidden, want.hidden), "", what .. ": the hidden columns (place: got / want)")
end

-- A saved copy loaded again reads as the book read before its save.
local function reloads(path, want, label, formatsOf)
  local again = m.CreateXMLBook()
  local ok = m.Load(again, path)
  t.eq(ok, true, label .. " loads: " .. tostring(m.GetErrorMessage(again)))
  if ok then
    t.eq(m.GetErrorMessage(again), "ok", label .. ": the message of its load")
    local read = readBook(again, formatsOf)
    sameReading(read, want, label)
    record(label, path, read)
  end
  m.BookRelease(again)
end

local sourceBook = m.CreateXMLBook()
t.eq(m.Load(sourceBook, source.path), true, "the source book loads: " .. tostring(m.GetErrorMessage(sourceBook)))
local sourceFormat = m.GetCellFormat(m.GetSheet(sourceBook, 0), source.row, source.col)

-- The edits of each book: each a sheet name and a function of its handle;
-- the cells they write and clear are listed as WRITTEN for the checker.
local NEW = 1.23456
local EDITS = {
  { "sheetData", { { 1, 0 }, { 1, 1 } },
    function(s) return m.ClearCells(s, 1, 1, 0, 0) and m.WriteNumber(s, 1, 1, 42) end },
  { "row", { { 0, 1 } }, function(s) return m.WriteNumber(s, 0, 1, 43) end },
  { "c", { { 1, 1 } }, function(s) return m.WriteNumber(s, 1, 1, 44) end },
  { "is", { { 0, 0 } }, function(s) return m.WriteString(s, 0, 0, "rewritten") end },
  { "worksheet", { { 1, 1 }, { 0, 0 } },
    function(s) return m.WriteNumber(s, 1, 1, 45) and m.WriteNumber(s, 0, 0, 46) end },
}

local function sheetNamed(book, name)
  for i = 0, m.GetSheetCount(book) - 1 do
    local s = m.GetSheet(book, i)
    if m.GetSheetName(s) == name then return s end
  end
  return 0
end

local plain
for _, form in ipairs(forms) do
  local book = m.CreateXMLBook()
  local ok = m.Load(book, form.path)
  t.eq(ok, true, form.name .. " loads: " .. tostring(m.GetErrorMessage(book)))
  if ok then
    t.eq(m.GetErrorMessage(book), "ok", form.name .. ": the message of its load")
    local read = readBook(book, { Book = true })
    record(form.name, form.path, read)
    if plain then sameReading(read, plain, form.name .. " read as the book without a form")
    else plain = read end

    local same = tmp .. "/" .. form.name .. "-same.xlsx"
    t.eq(m.Save(book, same), true, form.name .. ": the copy saves: " .. tostring(m.GetErrorMessage(book)))
    reloads(same, read, form.name .. "/same", { Book = true })
    fact("SAME", form.name .. "/same", form.name)

    -- The edits: each written cell reads what the script wrote.
    local label = form.name .. "/edited"
    local added = m.AddSheet(book, "Added")
    t.eq(added ~= 0 and m.WriteString(added, 0, 0, "added"), true, label .. ": AddSheet and a text in it")
    m.InsertSheet(book, 0, "Inserted")
    t.eq(m.GetErrorMessage(book), "ok", label .. ": InsertSheet")
    -- The sheet Gone, which a conditional format and a data validation of
    -- the sheet Book name, wherever they stand there.
    for i = 0, m.GetSheetCount(book) - 1 do
      if m.GetSheetName(m.GetSheet(book, i)) == "Gone" then
        t.eq(m.DeleteSheet(book, i), 1, label .. ": DeleteSheet: " .. tostring(m.GetErrorMessage(book)))
        break
      end
    end
    local bookSheet = sheetNamed(book, "Book")
    for i, from in ipairs({ sourceFormat, m.GetCellFormat(bookSheet, 1, 0) }) do
      local copied = m.BookAddFormat(book, from)
      t.eq(copied ~= 0, true, label .. ": BookAddFormat: " .. tostring(m.GetErrorMessage(book)))
      t.eq(m.WriteNumber(bookSheet, 5 + i, 0, NEW), true, label .. ": WriteNumber")
      m.SetCellFormat(bookSheet, 5 + i, 0, copied)
      t.eq(m.GetErrorMessage(book), "ok", label .. ": SetCellFormat")
    end
    fact("NEWCELL", label, "Book", 6, 0, source.path, source.sheet, source.row, source.col)
    fact("NEWCELL", label, "Book", 7, 0, form.path, "Book", 1, 0)
    t.eq(m.WriteString(bookSheet, 4, 2, "new text"), true, label .. ": WriteString of a new text")
    for _, e in ipairs(EDITS) do
      local s = sheetNamed(book, e[1])
      t.eq(s ~= 0 and e[3](s), true, ("%s: the edit of %s: %s"):format(label, e[1], tostring(m.GetErrorMessage(book))))
      for _, at in ipairs(e[2]) do fact("WRITTEN", label, e[1], at[1], at[2]) end
    end
    local edited = readBook(book, { Book = true })
    -- What the edits leave, from the book as read: the same but for the
    -- cells written, cleared and added.
    local want = { sheets = {}, cells = {}, formats = {}, hidden = read.hidden }
    want.sheets[1] = "Inserted"
    for _, name in ipairs(read.sheets) do
      if name ~= "Gone" then want.sheets[#want.sheets + 1] = name end
    end
    want.sheets[#want.sheets + 1] = "Added"
    for at, v in pairs(read.cells) do
      if not at:match("^Gone\t") then want.cells[at] = v end
    end
    for at, v in pairs(read.formats) do want.formats[at] = v end
    local function set(at, value) want.cells[at] = value end
    set("Added\t0\t0", "s\tadded")
    set("Book\t6\t0", "n\t" .. ("%.17g"):format(NEW))
    set("Book\t7\t0", "n\t" .. ("%.17g"):format(NEW))
    set("Book\t4\t2", "s\tnew text")
    want.formats["Book\t6\t0"] = "0.0000000"
    want.formats["Book\t7\t0"] = read.formats["Book\t1\t0"]
    want.formats["Book\t4\t2"] = "General"
    set("sheetData\t1\t0", nil)
    set("sheetData\t1\t1", "n\t42")
    set("row\t0\t1", "n\t43")
    set("c\t1\t1", "n\t44")
    set("is\t0\t0", "s\trewritten")
    set("worksheet\t1\t1", "n\t45")
    set("worksheet\t0\t0", "n\t46")
    sameReading(edited, want, label .. " in memory")
    local editedPath = tmp .. "/" .. form.name .. "-edited.xlsx"
    t.eq(m.Save(book, editedPath), true, label .. ": the copy saves: " .. tostring(m.GetErrorMessage(book)))
    reloads(editedPath, edited, label, { Book = true })
    fact("EDITED", label, form.name)
  end
  m.BookRelease(book)
end
m.BookRelease(sourceBook)

-- The real books of the peers' second folder: every cell and its number
-- format, in the book and in its copy.
for _, name in ipairs({ "xlsxjl__customXml.xlsx", "xlnt__large-first-rows.xlsx" }) do
  local path = peersNew .. "/xlsx/" .. name
  local book = m.CreateXMLBook()
  local ok = m.Load(book, path)
  t.eq(ok, true, name .. " loads: " .. tostring(m.GetErrorMessage(book)))
  if ok then
    t.eq(m.GetErrorMessage(book), "ok", name .. ": the message of its load")
    local read = readBook(book, true)
    local count = 0
    for _ in pairs(read.cells) do count = count + 1 end
    t.eq(count > 0, true, name .. ": the module reads its cells")
    record(name, path, read)
    local copy = tmp .. "/" .. name:gsub("%.xlsx$", "-same.xlsx")
    t.eq(m.Save(book, copy), true, name .. ": the copy saves: " .. tostring(m.GetErrorMessage(book)))
    reloads(copy, read, name .. "/same", true)
    fact("SAME", name .. "/same", name)
  end
  m.BookRelease(book)
end

local factsPath = tmp .. "/facts.tsv"
t.writeFile(factsPath, table.concat(facts, "\n") .. "\n")
local said = t.checker(("%s compare %s %s"):format(checker, t.quote(tmp), t.quote(factsPath)),
  "LibreOffice reads the books and their copies as the module")
if said then io.write(said) end

os.execute("rm -rf " .. t.quote(tmp))
t.finish("xlsx_element_content_test")
