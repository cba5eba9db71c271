-- Forms of values and texts that LibreOffice, Gnumeric and openpyxl read
-- (see xlsx_peer_forms_check.py, which makes the books and holds the table
-- of what each cell reads): empty values, shared-string indexes written
-- with a leading zero, a space or a plus sign, texts held out of their
-- place, runs without a text, s="", empty lists of merged ranges, dates
-- with an offset from UTC, a part whose declaration names the byte
-- order of its UTF-16, the relationships of a pivot cache holding one
-- without Id and Target, and a sheet list with an entry whose r:id is empty
-- (the book counts the other sheets alone), a cell's style in each lexical
-- form of a number and as s="" on every cell, a row's index in other forms
-- of its number and one that does not read, shared formulas whose index
-- does not read, a character between two rows, a view whose active
-- tab is -1 (the first sheet), styles and shared-strings relationships
-- that name no part of their kind, an entry named as the worksheet in
-- other letters, and two sheets of one worksheet part. Each book loads
-- (with the message the table gives, where it gives one, and its copy with
-- "ok" or the message the table gives the copy) and reads each cell of
-- each sheet as the table says (a formula's text too); a copy saved
-- unchanged loads again alike, and so does a copy of the book edited as
-- the table says (a value written, a cell cleared), which reads as the
-- edit leaves it; the three readers read original and copies as the
-- table says; a date cell that holds
-- no date reads as its text, an empty one as an empty cell. A
-- shared-string index that is no number, and a style that names no cell
-- format of the book's styles (one past 32 bits among them), refuse the
-- load with a message that names the cell, the value and the part, and
-- leave the book as it was; a date past the offsets XML Schema allows reads
-- as no date.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local here = t.here()
local tmp = t.tempDir()
local checker = t.python .. " " .. t.quote(here .. "/xlsx_peer_forms_check.py")

local made = t.checker(checker .. " build " .. t.quote(tmp), "making the books")
if not made then t.finish("xlsx_peer_forms_test") end

local books, cells, refused, sheetCounts, notDates, actives, messages = {}, {}, {}, {}, {}, {}, {}
local copyMessages, edits, editedCells = {}, {}, {}
for line in made:gmatch("[^\n]+") do
  local fields = t.fields(line)
  if fields[1] == "BOOK" then
    books[#books + 1] = fields[2]
    cells[fields[2]] = {}
  elseif fields[1] == "CELL" then
    local list = cells[fields[2]]
    list[#list + 1] = { row = tonumber(fields[3]), col = tonumber(fields[4]), kind = fields[5], value = fields[6],
      sheet = tonumber(fields[7]) }
  elseif fields[1] == "MESSAGE" then
    messages[fields[2]] = fields[3]
  elseif fields[1] == "COPYMESSAGE" then
    copyMessages[fields[2]] = fields[3]
  elseif fields[1] == "EDIT" then
    edits[fields[2]] = { what = fields[3], row = tonumber(fields[4]), col = tonumber(fields[5]), value = fields[6] }
    editedCells[fields[2]] = {}
  elseif fields[1] == "EDITCELL" then
    local list = editedCells[fields[2]]
    list[#list + 1] = { row = tonumber(fields[3]), col = tonumber(fields[4]), kind = fields[5], value = fields[6],
      sheet = 0 }
  elseif fields[1] == "SHEETS" then
    sheetCounts[fields[2]] = tonumber(fields[3])
  elseif fields[1] == "ACTIVE" then
    actives[fields[2]] = tonumber(fields[3])
  elseif fields[1] == "REFUSED" then
    refused[#refused + 1] = { file = fields[2], message = fields[3], names = { select(4, unpack(fields)) } }
  elseif fields[1] == "NOTDATE" then
    notDates[#notDates + 1] = fields[2]
  end
end
t.eq(#books > 0 and #refused > 0 and #notDates > 0, true, "the fixture names its books")

local function readCells(handle, list, label)
  for _, c in ipairs(list) do
    local sheet = m.GetSheet(handle, c.sheet)
    local what = ("%s sheet %d %d,%d"):format(label, c.sheet, c.row, c.col)
    if c.kind == "s" then
      t.eq(m.GetCellType(sheet, c.row, c.col), 2, what .. " is a string")
      t.eq(m.ReadString(sheet, c.row, c.col), c.value, what .. " text")
    elseif c.kind == "n" or c.kind == "date" then
      t.eq(m.GetCellType(sheet, c.row, c.col), 1, what .. " is a number")
      local got, want = m.ReadNumber(sheet, c.row, c.col), tonumber(c.value)
      t.eq(math.abs(got - want) < 1e-9, true, ("%s number: got %.12g, want %.12g"):format(what, got, want))
      if c.kind == "date" then t.eq(m.GetCellIsDate(sheet, c.row, c.col), true, what .. " shows a date") end
    elseif c.kind == "none" then
      t.eq(m.GetCellType(sheet, c.row, c.col), 0, what .. " is no cell")
    elseif c.kind == "f" then
      t.eq(m.GetCellIsFormula(sheet, c.row, c.col), true, what .. " is a formula")
      t.eq(m.ReadFormula(sheet, c.row, c.col), c.value, what .. " formula")
    else
      t.eq(m.GetCellType(sheet, c.row, c.col), 4, what .. " is blank")
      t.eq(select(2, m.ReadNumber(sheet, c.row, c.col)), false, what .. " reads no number")
      t.eq(select(2, m.ReadBool(sheet, c.row, c.col)), false, what .. " reads no boolean")
      t.eq(select(2, m.ReadString(sheet, c.row, c.col)), false, what .. " reads no text")
    end
  end
end

for _, file in ipairs(books) do
  local handle = m.CreateXMLBook()
  local loaded = m.Load(handle, tmp .. "/" .. file)
  t.eq(loaded, true, file .. " loads: " .. tostring(m.GetErrorMessage(handle)))
  if loaded then
    if messages[file] then t.eq(m.GetErrorMessage(handle), messages[file], file .. ": the load's message") end
    if sheetCounts[file] then t.eq(m.GetSheetCount(handle), sheetCounts[file], file .. ": the sheets") end
    if actives[file] then t.eq(m.GetActiveSheetNumber(handle), actives[file], file .. ": the active sheet") end
    readCells(handle, cells[file], file)
    local saved = tmp .. "/saved-" .. file
    t.eq(m.Save(handle, saved), true, file .. " saves: " .. tostring(m.GetErrorMessage(handle)))
    local again = m.CreateXMLBook()
    t.eq(m.Load(again, saved), true, file .. ": the copy loads: " .. tostring(m.GetErrorMessage(again)))
    -- (The copy of a book whose load warns holds what the book read.)
    if messages[file] then
      t.eq(m.GetErrorMessage(again), copyMessages[file] or "ok", "saved-" .. file .. ": the load's message")
    end
    if sheetCounts[file] then t.eq(m.GetSheetCount(again), sheetCounts[file], "saved-" .. file .. ": the sheets") end
    if actives[file] then
      t.eq(m.GetActiveSheetNumber(again), actives[file], "saved-" .. file .. ": the active sheet")
    end
    readCells(again, cells[file], "saved-" .. file)
    m.BookRelease(again)
  end
  m.BookRelease(handle)
  local edit = edits[file]
  if edit then
    local edited = m.CreateXMLBook()
    t.eq(m.Load(edited, tmp .. "/" .. file), true, file .. " loads to be edited")
    local sheet = m.GetSheet(edited, 0)
    if edit.what == "number" then
      t.eq(m.WriteNumber(sheet, edit.row, edit.col, tonumber(edit.value)), true, file .. ": the number written")
    elseif edit.what == "text" then
      t.eq(m.WriteString(sheet, edit.row, edit.col, edit.value), true, file .. ": the text written")
    else
      t.eq(m.ClearCells(sheet, edit.row, edit.row, edit.col, edit.col), true, file .. ": the cell cleared")
    end
    local path = tmp .. "/edited-" .. file
    t.eq(m.Save(edited, path), true, file .. ": the edited book saves: " .. tostring(m.GetErrorMessage(edited)))
    m.BookRelease(edited)
    local again = m.CreateXMLBook()
    t.eq(m.Load(again, path), true, "edited-" .. file .. " loads: " .. tostring(m.GetErrorMessage(again)))
    readCells(again, editedCells[file], "edited-" .. file)
    m.BookRelease(again)
  end
end

for _, r in ipairs(refused) do
  local handle = m.CreateXMLBook()
  m.WriteNumber(m.AddSheet(handle, "Kept"), 0, 0, 5)
  t.eq(m.Load(handle, tmp .. "/" .. r.file), false, r.file .. " is refused")
  if r.message ~= "" then
    t.eq(m.GetErrorMessage(handle), r.message, r.file .. ": the message")
  else
    for _, part in ipairs(r.names) do
      t.eq(m.GetErrorMessage(handle):find(part, 1, true) ~= nil, true,
        ("%s: the message %q names %q"):format(r.file, m.GetErrorMessage(handle), part))
    end
  end
  t.eq(m.GetSheetCount(handle), 1, r.file .. ": the refused load leaves the book")
  t.eq(m.ReadNumber(m.GetSheet(handle, 0), 0, 0), 5, r.file .. ": the refused load leaves the cells")
  m.BookRelease(handle)
end

-- A value that is no date of XML Schema in a date cell reads as no date:
-- the load is refused, leaving the book as it was, or the cell reads no
-- number.
for _, file in ipairs(notDates) do
  local handle = m.CreateXMLBook()
  m.WriteNumber(m.AddSheet(handle, "Kept"), 0, 0, 5)
  if m.Load(handle, tmp .. "/" .. file) then
    local sheet = m.GetSheet(handle, 0)
    t.eq(m.GetCellType(sheet, 0, 0) ~= 1, true, file .. ": A1 is no number")
    t.eq(select(2, m.ReadNumber(sheet, 0, 0)), false, file .. ": A1 reads no number")
    t.eq(m.GetCellIsDate(sheet, 0, 0), false, file .. ": A1 is no date")
  else
    t.eq(m.GetSheetCount(handle), 1, file .. ": the refused load leaves the book")
    t.eq(m.ReadNumber(m.GetSheet(handle, 0), 0, 0), 5, file .. ": the refused load leaves the cells")
  end
  m.BookRelease(handle)
end

-- A selection read as the word "true" stays so while its sheet stays the
-- active one: after the active sheet is made active again (once, and once
-- more when the book has chosen its tab), and after another sheet is added
-- and deleted (on the book as loaded, and once the tab is chosen).
do
  local function again(h) m.SetActiveSheetNumber(h, 0) end
  local function addedAndDeleted(h)
    t.eq(m.AddSheet(h, "Other") ~= 0, true, "AddSheet")
    t.eq(m.DeleteSheet(h, 1), 1, "DeleteSheet")
  end
  local steps = {
    { "active again", again },
    { "added and deleted", addedAndDeleted },
    { "active again twice", function(h) again(h); again(h) end },
    { "active again, then added and deleted", function(h) again(h); addedAndDeleted(h) end },
  }
  local copies = {}
  for i, step in ipairs(steps) do
    local h = m.CreateXMLBook()
    t.eq(m.Load(h, tmp .. "/tab-words.xlsx"), true, "tab-words.xlsx loads: " .. tostring(m.GetErrorMessage(h)))
    step[2](h)
    copies[i] = tmp .. "/tab-words-" .. i .. ".xlsx"
    t.eq(m.Save(h, copies[i]), true, step[1] .. ": saves: " .. tostring(m.GetErrorMessage(h)))
    m.BookRelease(h)
  end
  local quoted = {}
  for i, copy in ipairs(copies) do quoted[i] = t.quote(copy) end
  local said = t.checker(("%s views %s %s"):format(checker, t.quote(tmp .. "/tab-words.xlsx"),
    table.concat(quoted, " ")), "the copies' sheet views are the original's")
  if said then io.write(said) end
end

-- A view whose active tab is -1 keeps it only while the active sheet is
-- left alone: a book made to show its second sheet saves that tab.
do
  local h = m.CreateXMLBook()
  t.eq(m.Load(h, tmp .. "/active-tab-none.xlsx"), true, "active-tab-none.xlsx loads: " .. tostring(m.GetErrorMessage(h)))
  m.SetActiveSheetNumber(h, 1)
  local moved = tmp .. "/active-tab-moved.xlsx"
  t.eq(m.Save(h, moved), true, "the book showing its second sheet saves")
  local again = m.CreateXMLBook()
  t.eq(m.Load(again, moved), true, "the copy showing its second sheet loads")
  t.eq(m.GetActiveSheetNumber(again), 1, "the copy shows its second sheet")
  m.BookRelease(again)
  m.BookRelease(h)
end

local report = t.checker(checker .. " compare " .. t.quote(tmp), "the readers read the books and their copies")
if report then io.write(report) end

os.execute("rm -rf " .. t.quote(tmp))
t.finish("xlsx_peer_forms_test")
