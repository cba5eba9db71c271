-- Every allocation may fail. Run by allocation_failures_host, whose
-- allocator makes the n-th allocation of a call fail (once, or that one and
-- every one after it), this script sweeps n over the calls a script makes on
-- books of both formats: create a book, load one, save it, add a sheet, add
-- a format, write a cell, clear cells, delete a sheet, set the active sheet,
-- pass texts that are not valid UTF-8 (which warn), ask whether a file or a
-- folder exists and release the book. For each n the
-- call must either succeed or fail with "out of memory" and nothing else
-- (its failure value with that message from GetErrorMessage, or that Lua
-- error), and leave the book as it was: a Save of the book after the
-- failure gives the bytes of a Save of the book before the call. The script
-- then goes on as a script would (see "what a script does next"), on that
-- book and on a twin book on which the call was never made, and both must
-- answer, read and save alike. A book after a call that succeeded is read,
-- written, saved, loaded again and released once the allocator is disarmed.
-- A failed save leaves the previous file and nothing beside it. A crash, a
-- double free (which the sanitizers report), another message or a changed
-- book fails the test.
--
-- The books are a book made here; a book made here as other programs write
-- them (formulas on two sheets that refer to each other, a defined name, a
-- calculation chain, a shared formula, texts held in the cells with no
-- shared-strings part in the .xlsx; the .xls converted from it by
-- LibreOffice); and a real one of each format.
--
-- Each call is first made with nothing failing, to count its allocations;
-- n then takes every value from 1 to FIRST (300) and SAMPLES (40) more
-- spread evenly over the rest up to the last, the same every run: only
-- loads and saves make more (up to 2,231 allocations, a load of the real
-- .xlsx book), every other call is swept whole. The twin book and what
-- follows on it are made once for each call and book. Then the first load
-- of a process: for each n (every one up to FIRST_LOAD, 500, and SAMPLES
-- more), a process of its own loads a book once with the n-th allocation
-- failing, must not crash, and a second load there must succeed. The counts
-- of the sweep are printed at the end: some 9,700 runs with failing
-- allocations and 950 processes. The calls that follow a failure stand in
-- for the check of a write, a Save and a Load that a failed call had before
-- and cost about as much: the run takes as long as it did without them
-- (a few per cent more, for the twin books and the calls added). The test
-- command runs the sweep in parts side by side, each well within the time a
-- test may take on a busy machine: the calls on .xls books, the calls on
-- each .xlsx book, and the first loads of each format.
--
--   allocation_failures_host allocation_failures_test.lua [first] [samples] [only] [first load]
--     (only: a Lua pattern that the names of the calls and first loads
--     swept match, "<format>: <call> of <book>" and "<format>: the first
--     load of a process"; first load 0: no first load)
--   allocation_failures_host allocation_failures_test.lua --first-load <format> <file> <n>
--     (one process of the first-load sweep; n = 0 only counts)
package.path = (arg[0]:match("^(.*)/[^/]*$") or ".") .. "/?.lua;" .. package.path
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

t.requireFailingAllocator("allocation_failures_test")

local OOM = "out of memory"
local FIRST = tonumber(arg[1]) or 300
local SAMPLES = tonumber(arg[2]) or 40
-- Only the calls whose "<format>: <call> of <book>" matches this pattern
-- (all when none is given): a part of the sweep, or one call to look into.
local ONLY = arg[3] ~= "" and arg[3] or nil
-- The first load of a process takes every failure point up to this one,
-- and SAMPLES of the rest (none at all when it is 0).
local FIRST_LOAD = tonumber(arg[4]) or 500
local CREATE = { xls = "CreateBook", xlsx = "CreateXMLBook" }

-- ---- the books ---------------------------------------------------------

-- What a fixture holds, checked after every load of it: its first sheet's
-- cells, and a run of like formulas in column G (which LibreOffice writes
-- as one shared formula).
local DATA = {
  { 0, 0, "text", "first" }, { 0, 1, "number", 1.5 }, { 1, 0, "text", "second text" },
  { 1, 1, "number", -2 }, { 2, 0, "text", "é ünïcödé ✓" }, { 2, 2, "formula", "SUM(B1:B2)" },
  { 3, 0, "bool", 1 }, { 4, 3, "text", "first" },
}
for r = 0, 5 do DATA[#DATA + 1] = { r, 6, "formula", ("LEN(A%d)"):format(r + 1) } end

-- A small book of each format: two sheets of texts, numbers, a formula, a
-- boolean, a date in a custom format.
local function makeFixture(format, path)
  local b = m[CREATE[format]]()
  local s = m.AddSheet(b, "Data")
  for _, d in ipairs(DATA) do
    local r, c, kind, v = d[1], d[2], d[3], d[4]
    if kind == "text" then assert(m.WriteString(s, r, c, v))
    elseif kind == "number" then assert(m.WriteNumber(s, r, c, v))
    elseif kind == "formula" then assert(m.WriteFormula(s, r, c, v))
    elseif kind == "bool" then assert(m.WriteBool(s, r, c, v)) end
  end
  local f = m.BookAddFormat(b, 0)
  m.SetFormatNumFormat(f, m.BookAddCustomNumFormat(b, "yyyy-mm-dd hh:mm"))
  assert(m.WriteNumber(s, 5, 0, m.GetPackedDate(b, 2024, 2, 29, 12, 30, 0, 0), f))
  local more = m.AddSheet(b, "More")
  for r = 0, 19 do assert(m.WriteString(more, r, 0, "row " .. r)) end
  assert(m.Save(b, path), m.GetErrorMessage(b))
  m.BookRelease(b)
end

-- The same cells as other programs write them, with what a book made by the
-- module lacks: a formula on each sheet that refers to the other, a defined
-- name a formula uses, a calculation chain, the run of formulas in column G
-- as one shared formula, and texts held in the cells (inline) with no
-- shared-strings part. Written by python3 as a .xlsx package, part by part;
-- the .xls is LibreOffice's conversion of it.
local CROSS_PACKAGE = [==[
import sys
import zipfile

path = sys.argv[1]
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
CT = "application/vnd.openxmlformats-officedocument.spreadsheetml."
def text(ref, s): return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, s)
def num(ref, v, style=0): return '<c r="%s"%s><v>%r</v></c>' % (ref, ' s="%d"' % style if style else "", v)
def formula(ref, f, v): return '<c r="%s"><f>%s</f><v>%r</v></c>' % (ref, f, v)
def shared(ref, v, f=None):
    if f:
        return '<c r="%s"><f t="shared" ref="G1:G6" si="0">%s</f><v>%r</v></c>' % (ref, f, v)
    return '<c r="%s"><f t="shared" si="0"/><v>%r</v></c>' % (ref, v)
def sheet(rows):
    out = "".join('<row r="%d">%s</row>' % (r, "".join(cells)) for r, cells in rows)
    return '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (MAIN, out)
data = sheet([
    (1, [text("A1", "first"), num("B1", 1.5), formula("E1", "More!B1+1", 4.0), formula("F1", "COUNTA(Rows)", 20.0),
         shared("G1", 5.0, "LEN(A1)")]),
    (2, [text("A2", "second text"), num("B2", -2.0), shared("G2", 11.0)]),
    (3, [text("A3", "\u00e9 \u00fcn\u00efc\u00f6d\u00e9 \u2713"), formula("C3", "SUM(B1:B2)", -0.5),
         shared("G3", 11.0)]),
    (4, ['<c r="A4" t="b"><v>1</v></c>', shared("G4", 4.0)]),
    (5, [text("D5", "first"), shared("G5", 0.0)]),
    (6, [num("A6", 45351.520833333336, 1), shared("G6", 18.0)]),
])
more = sheet([(r + 1, [text("A%d" % (r + 1), "row %d" % r)] + ([formula("B1", "Data!B1*2", 3.0)] if r == 0 else []))
              for r in range(20)])
parts = {
    "[Content_Types].xml": '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="%sworksheet+xml"/>'
        '<Override PartName="/xl/worksheets/sheet2.xml" ContentType="%sworksheet+xml"/>'
        '<Override PartName="/xl/styles.xml" ContentType="%sstyles+xml"/>'
        '<Override PartName="/xl/calcChain.xml" ContentType="%scalcChain+xml"/></Types>' % ((CT,) * 5),
    "_rels/.rels": '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
        'Target="xl/workbook.xml"/></Relationships>' % (PKG, REL),
    "xl/workbook.xml": '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Data" sheetId="1" r:id="rId1"/>'
        '<sheet name="More" sheetId="2" r:id="rId2"/></sheets><definedNames>'
        '<definedName name="Rows">More!$A$1:$A$20</definedName></definedNames><calcPr calcId="191029"/></workbook>'
        % (MAIN, REL),
    "xl/_rels/workbook.xml.rels": '<Relationships xmlns="%s">'
        '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
        '<Relationship Id="rId2" Type="%s/worksheet" Target="worksheets/sheet2.xml"/>'
        '<Relationship Id="rId3" Type="%s/styles" Target="styles.xml"/>'
        '<Relationship Id="rId4" Type="%s/calcChain" Target="calcChain.xml"/></Relationships>' % ((PKG,) + (REL,) * 4),
    "xl/styles.xml": '<styleSheet xmlns="%s"><numFmts count="1"><numFmt numFmtId="164" formatCode="yyyy-mm-dd hh:mm"/>'
        '</numFmts><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
        '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>'
        '</fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
        '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
        '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
        '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>'
        '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>' % MAIN,
    "xl/calcChain.xml": '<calcChain xmlns="%s"><c r="E1" i="1"/><c r="F1"/><c r="C3"/><c r="B1" i="2"/></calcChain>' % MAIN,
    "xl/worksheets/sheet1.xml": data,
    "xl/worksheets/sheet2.xml": more,
}
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for name, body in parts.items():
        z.writestr(name, '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' + body)
print("END")
]==]

-- Answers the paths of the .xlsx and .xls books made as other programs
-- write them (nil for the .xls when LibreOffice is missing).
local function makeCrossFixtures(folder)
  local script, xlsx = folder .. "/cross.py", folder .. "/cross.xlsx"
  t.writeFile(script, CROSS_PACKAGE)
  local out, status = t.run(t.quote(t.python) .. " " .. t.quote(script) .. " " .. t.quote(xlsx))
  assert(status == 0 and out:find("END", 1, true), "the .xlsx package can't be made: " .. out)
  if not t.haveCommand("soffice") then
    t.skip("LibreOffice (soffice) is not installed: no .xls book converted from the .xlsx package")
    return { xlsx = xlsx }
  end
  out, status = t.run("soffice -env:UserInstallation=file://" .. folder .. "/lo-profile --headless --convert-to xls --outdir " ..
    t.quote(folder) .. " " .. t.quote(xlsx))
  assert(status == 0 and t.readFile(folder .. "/cross.xls"), "LibreOffice can't convert the .xlsx package: " .. out)
  return { xlsx = xlsx, xls = folder .. "/cross.xls" }
end

-- The books made as other programs write them, made once for every part
-- of the sweep: the test command runs `--make-books <folder>` before the
-- parts and gives them the folder in CELVO_SWEEP_BOOKS, so that
-- LibreOffice, whose start with a new profile costs more than a part's
-- sweep of some calls, converts the package once. Run by hand without it,
-- the script makes them itself.
if arg[1] == "--make-books" then
  os.execute("mkdir -p " .. t.quote(arg[2]))
  local made = makeCrossFixtures(arg[2])
  t.eq(made.xls ~= nil, true, "the .xls book converted by LibreOffice")
  t.finish("allocation_failures_test --make-books")
end
local function crossFixtures(folder)
  local shared = os.getenv("CELVO_SWEEP_BOOKS")
  if shared and shared ~= "" then
    local books = { xlsx = shared .. "/cross.xlsx", xls = shared .. "/cross.xls" }
    if t.readFile(books.xlsx) and t.readFile(books.xls) then return books end
    t.eq(false, true, "the books made before the sweep are in " .. shared)
  end
  return makeCrossFixtures(folder)
end

-- A book that a load must leave as it was.
local function makeBefore(format)
  local b = m[CREATE[format]]()
  assert(m.WriteString(m.AddSheet(b, "Before"), 0, 0, "kept"))
  return b
end

local function isBefore(b)
  return m.GetSheetCount(b) == 1 and m.GetSheetName(m.GetSheet(b, 0)) == "Before" and
    m.ReadString(m.GetSheet(b, 0), 0, 0) == "kept"
end

-- What is wrong with a book loaded from a fixture (nil when nothing).
local function fixtureFault(b)
  local count = m.GetSheetCount(b)
  if count ~= 2 then return "has " .. tostring(count) .. " sheets" end
  local s = m.GetSheet(b, 0)
  if m.GetSheetName(s) ~= "Data" then return "names its first sheet " .. tostring(m.GetSheetName(s)) end
  for _, d in ipairs(DATA) do
    local r, c, kind, v = d[1], d[2], d[3], d[4]
    local got
    if kind == "text" then got = m.ReadString(s, r, c)
    elseif kind == "number" then got = m.ReadNumber(s, r, c)
    elseif kind == "formula" then got = m.ReadFormula(s, r, c)
    elseif kind == "bool" then got = m.ReadBool(s, r, c) end
    if got ~= v then return ("reads %s at %d,%d, not %s"):format(tostring(got), r, c, tostring(v)) end
  end
  if m.ReadString(m.GetSheet(b, 1), 19, 0) ~= "row 19" then return "lost its second sheet's cells" end
  return nil
end

-- The same for a book made as other programs write them: its formulas
-- that refer to the other sheet and to the defined name too.
local function crossFault(b)
  local fault = fixtureFault(b)
  if fault then return fault end
  local data, more = m.GetSheet(b, 0), m.GetSheet(b, 1)
  if m.ReadFormula(data, 0, 4) ~= "More!B1+1" or m.ReadFormula(data, 0, 5) ~= "COUNTA(Rows)" or
    m.ReadFormula(more, 0, 1) ~= "Data!B1*2" then
    return "lost a formula that refers to another sheet or to a name"
  end
  return nil
end

-- What a book holds, in short: its sheets' names and the values of the
-- first rows and columns of each.
local function snapshot(b)
  local out = { tostring(m.GetSheetCount(b)) }
  for i = 0, m.GetSheetCount(b) - 1 do
    local sheet = m.GetSheet(b, i)
    if sheet and sheet ~= 0 then
      out[#out + 1] = m.GetSheetName(sheet)
      for r = m.GetFirstRow(sheet), math.min(m.GetLastRow(sheet), m.GetFirstRow(sheet) + 40) - 1 do
        for c = m.GetFirstColumn(sheet), math.min(m.GetLastColumn(sheet), m.GetFirstColumn(sheet) + 20) - 1 do
          local kind = m.GetCellType(sheet, r, c)
          local value = kind == 1 and m.ReadNumber(sheet, r, c) or kind == 2 and m.ReadString(sheet, r, c) or ""
          out[#out + 1] = ("%d,%d:%s:%s"):format(r, c, tostring(kind), tostring(value))
        end
      end
    end
  end
  return table.concat(out, "\n")
end

local function load(format, path)
  local b = m[CREATE[format]]()
  assert(m.Load(b, path), m.GetErrorMessage(b))
  return b
end

-- The text of a Lua error raised for running out of memory, without the
-- place of the call that Lua puts before it.
local function isOutOfMemory(err)
  return type(err) == "string" and (err == OOM or err:match("^[^\n]*:%d+: (.*)$") == OOM)
end

-- One process of the sweep of the first load of a process: a book loaded
-- with the n-th allocation of the process's first load failing (none when
-- n is 0: the count of its allocations is printed) is loaded, or stays
-- empty and answers "out of memory"; a second load then succeeds.
local function firstLoad(format, path, n)
  local fault = path:find("cross", 1, true) and crossFault or fixtureFault
  local b = m[CREATE[format]]()
  failalloc.arm(n, false)
  local ok, value = pcall(m.Load, b, path)
  local counted = failalloc.disarm()
  if n == 0 then print("allocations " .. counted) end
  local what = ("%s: the first load of a process with allocation %d failing"):format(format, n)
  if ok and value == true then
    t.eq(fault(b), nil, what .. " loaded the book, and it")
  elseif ok then
    t.eq(m.GetErrorMessage(b), OOM, what .. " failed with the message")
    t.eq(m.GetSheetCount(b), 0, what .. " left sheets in the book")
  else
    t.eq(isOutOfMemory(value) and OOM or value, OOM, what .. " raised")
  end
  local again = m[CREATE[format]]()
  local second = m.Load(again, path) and fault(again) or nil
  if second == nil and m.GetErrorMessage(again) ~= "ok" then second = "failed: " .. m.GetErrorMessage(again) end
  t.eq(second, nil, what .. ": a second load")
  m.BookRelease(again)
  m.BookRelease(b)
  t.finish("first load")
end
if arg[1] == "--first-load" then firstLoad(arg[2], arg[3], tonumber(arg[4])) end
-- The whole sweep of a first load in one process started for it: it has
-- done what a process of one point does before its load, and makes each
-- point in a child forked from it, which starts the load in the state a
-- process of its own would start it in and ends as that process does
-- (finish, and the exit handlers). A process started afresh for each of
-- some five hundred points cost more than the loads themselves.
if arg[1] == "--first-loads" then
  local format, path = arg[2], arg[3]
  for i = 4, #arg do
    local n = tonumber(arg[i])
    print("== point " .. n)
    io.stdout:flush()
    local how, text = failalloc.forked(function() firstLoad(format, path, n) end)
    if text and text ~= "" then print(text) end
    print(("== point %d ended: %s"):format(n, how))
  end
  os.exit(0)
end

-- The names in a folder other than the ones given.
-- The host lists the folder itself: a listing by a child process, after
-- every save of the sweep, took most of the sweep's time.
local function othersIn(folder, known)
  local names, why = failalloc.entries(folder)
  if not names then return { "(the folder cannot be listed: " .. tostring(why) .. ")" } end
  local others = {}
  for _, name in ipairs(names) do
    if not known[name] then others[#others + 1] = name end
  end
  table.sort(others)
  return others
end

-- What is wrong with a book after a call, once nothing fails any more (nil
-- when it can be read, written, saved, loaded again and released).
local function unusable(format, b, dir)
  if m.GetSheetCount(b) == 0 and not m.AddSheet(b, "Sheet1") then return "can't take a sheet: " .. m.GetErrorMessage(b) end
  local count = m.GetSheetCount(b)
  local s = m.GetSheet(b, count - 1)
  if not m.WriteString(s, 30, 0, "after") then return "can't be written: " .. m.GetErrorMessage(b) end
  if m.ReadString(s, 30, 0) ~= "after" then return "doesn't read what was written" end
  local path = dir .. "/usable." .. format
  if not m.Save(b, path) then return "can't be saved: " .. m.GetErrorMessage(b) end
  local again = m[CREATE[format]]()
  local ok = m.Load(again, path)
  local fault = not ok and ("its file can't be loaded: " .. m.GetErrorMessage(again)) or
    m.GetSheetCount(again) ~= count and "its file has another number of sheets" or
    m.ReadString(m.GetSheet(again, count - 1), 30, 0) ~= "after" and "its file lost a cell" or nil
  m.BookRelease(again)
  os.remove(path)
  return fault
end

-- ---- what a script does next -------------------------------------------

-- Some undos leave state that no Save right after the failed call shows,
-- only the calls after it: a key of a text left in an index that the next
-- new text then takes, an entry of a string table kept from reuse. So after
-- a failed call the script goes on, on the book the call failed on and on a
-- twin book set up alike on which the call was never made, and the two must
-- answer, read and save alike: the text of the failed call (or a text the
-- books hold) written into another cell, a text new to the book into a
-- third, both read, the format the call copied (or that of cell A6) copied
-- again and a number written with it, a Save (its bytes compared), and a
-- Load of the saved file whose every cell is read back: type, value,
-- formula, number format and its text.
local NEW_TEXT = "a text new to the book"
local NEXT_ROW = 200  -- the cells the calls write: column B of rows 201 to 203

local function shown(v)
  return type(v) == "number" and ("%.17g"):format(v) or tostring(v)
end

-- Every cell of a book, one line each, after the lines in `out`.
local function readEveryCell(b, out)
  for i = 0, m.GetSheetCount(b) - 1 do
    local s = m.GetSheet(b, i)
    out[#out + 1] = ("sheet %d: %s"):format(i, tostring(m.GetSheetName(s)))
    for r = m.GetFirstRow(s), m.GetLastRow(s) - 1 do
      for c = m.GetFirstColumn(s), m.GetLastColumn(s) - 1 do
        local kind = m.GetCellType(s, r, c)
        if kind ~= 0 then
          local value = kind == 1 and m.ReadNumber(s, r, c) or kind == 2 and m.ReadString(s, r, c) or
            kind == 3 and m.ReadBool(s, r, c) or ""
          local format = m.GetCellFormat(s, r, c)
          local id = format ~= 0 and m.GetFormatNumFormat(format) or nil
          out[#out + 1] = ("%d,%d: type %d, %s, formula %s, number format %s %s"):format(r, c, kind, shown(value),
            tostring(m.ReadFormula(s, r, c)), tostring(id), tostring(id and m.BookGetCustomNumFormat(b, id)))
        end
      end
    end
  end
end

-- What the calls that follow answer and read on a book that holds a sheet,
-- and the bytes of their Save (nil when it failed), made in `dir`.
-- `state.text` is the text of the failed call, `state.init` the format it
-- copied.
local function goOn(format, b, state, dir)
  local lines = {}
  local function say(what, ...)
    local values = t.pack(...)
    for i = 1, values.n do values[i] = shown(values[i]) end
    lines[#lines + 1] = ("%s: %s (%s)"):format(what, table.concat(values, ", ", 1, values.n), m.GetErrorMessage(b))
  end
  local s = m.GetSheet(b, 0)
  say("the same text into another cell", m.WriteString(s, NEXT_ROW, 1, state.text or "first"))
  say("a text new to the book", m.WriteString(s, NEXT_ROW + 1, 1, NEW_TEXT))
  say("the two cells read", m.ReadString(s, NEXT_ROW, 1), m.ReadString(s, NEXT_ROW + 1, 1))
  local copied = m.BookAddFormat(b, state.init or m.GetCellFormat(s, 5, 0))
  say("a format copied again", copied ~= 0, copied ~= 0 and m.GetFormatNumFormat(copied))
  say("a number written with it", m.WriteNumber(s, NEXT_ROW + 2, 1, 45351.5, copied))
  local path = dir .. "/next." .. format
  local saved = m.Save(b, path)
  say("save", saved)
  local bytes = saved and t.readFile(path) or nil
  local again = m[CREATE[format]]()
  lines[#lines + 1] = ("load: %s (%s)"):format(tostring(m.Load(again, path)), m.GetErrorMessage(again))
  readEveryCell(again, lines)
  m.BookRelease(again)
  os.remove(path)
  return { lines = lines, bytes = bytes }
end

-- How what followed a failed call differs from what followed on the twin
-- book (nil when it does not).
local function unlikeTwin(got, twin)
  for i = 1, math.max(#got.lines, #twin.lines) do
    if got.lines[i] ~= twin.lines[i] then
      return ("then answers %q where the twin book answers %q"):format(tostring(got.lines[i]), tostring(twin.lines[i]))
    end
  end
  if got.bytes == twin.bytes then return nil end
  if not got.bytes or not twin.bytes then return "then saves where the twin book does not, or the other way" end
  local at = 1
  while got.bytes:byte(at) == twin.bytes:byte(at) do at = at + 1 end
  return ("then saves other bytes than the twin book (%d bytes, not %d; the first other one at offset %d)"):format(
    #got.bytes, #twin.bytes, at - 1)
end

-- ---- the calls ---------------------------------------------------------

-- Each call: `setup(format, dir, fixture)` makes what it needs (with
-- nothing failing) and `run(state)` is the call made while allocations
-- fail, which answers the call's first result. `succeeded(state, value)`
-- tells a success from the failure value; `done(state, value)` what is
-- wrong after a success and `unchanged(state)` what is wrong after a
-- failure (returned or raised), nil when nothing; `book(state)` is the book
-- to check and release afterwards (nil when none is left). `state.bytes`,
-- when setup gives it, is what a Save of that book gives before the call,
-- which a Save after a failure must give again. A call marked `answersZero`
-- fails by answering 0, never by raising.
local calls = {}

local function handleMade(_, value) return value ~= nil and value ~= 0 end
local function returnedTrue(_, value) return value == true end

calls[#calls + 1] = {
  name = "create",
  setup = function(format) return { format = format } end,
  run = function(s)
    s.book = m[CREATE[s.format]]()
    return s.book
  end,
  succeeded = handleMade,
  done = function(s) return m.GetSheetCount(s.book) ~= 0 and "made a book with sheets" or nil end,
  -- A book that could not be made, its handle included, is the handle 0,
  -- with no book to hold a message.
  answersZero = true,
  unchanged = function() return nil end,
  book = function(s) return s.book ~= 0 and s.book or nil end,
}

calls[#calls + 1] = {
  name = "load",
  setup = function(format, dir, fixture)
    return { format = format, book = makeBefore(format), fixture = fixture, bytes = fixture.before }
  end,
  run = function(s) return m.Load(s.book, s.fixture.path) end,
  succeeded = returnedTrue,
  done = function(s) return s.fixture.fault(s.book) end,
  real = true,
  unchanged = function(s) return not isBefore(s.book) and "changed the book" or nil end,
  book = function(s) return s.book end,
}

-- The names beside a target other than its own, which go.
local function leftBeside(s)
  local others = othersIn(s.dir, { ["target." .. s.format] = true })
  for _, name in ipairs(others) do os.remove(s.dir .. "/" .. name) end
  return others[1] and ("left " .. others[1] .. " beside the target") or nil
end

calls[#calls + 1] = {
  name = "save",
  setup = function(format, dir, fixture)
    local target = dir .. "/target." .. format
    t.writeFile(target, "previous")
    return { format = format, book = load(format, fixture.path), target = target, dir = dir, fixture = fixture,
      bytes = fixture.saved }
  end,
  run = function(s) return m.Save(s.book, s.target) end,
  succeeded = returnedTrue,
  done = function(s)
    local again = m[CREATE[s.format]]()
    local fault = not m.Load(again, s.target) and "saved a file that can't be loaded: " .. m.GetErrorMessage(again) or
      s.fixture.fault(again)
    m.BookRelease(again)
    return fault or (t.readFile(s.target) ~= s.fixture.saved and "saved other bytes than a save with nothing failing") or
      leftBeside(s) or s.fixture.fault(s.book)
  end,
  unchanged = function(s)
    return (t.readFile(s.target) ~= "previous" and "changed the previous file") or leftBeside(s) or
      s.fixture.fault(s.book)
  end,
  real = true,
  book = function(s) return s.book end,
}

calls[#calls + 1] = {
  name = "add a sheet",
  setup = function(format, dir, fixture)
    return { book = load(format, fixture.path), fixture = fixture, bytes = fixture.saved }
  end,
  run = function(s) return m.AddSheet(s.book, "New") end,
  succeeded = handleMade,
  done = function(s, sheet)
    return (m.GetSheetCount(s.book) ~= s.fixture.sheets + 1 or m.GetSheetName(sheet) ~= "New") and
      "added no sheet named New" or nil
  end,
  unchanged = function(s)
    return m.GetSheetCount(s.book) ~= s.fixture.sheets and "changed the sheet count" or s.fixture.fault(s.book)
  end,
  real = true,
  book = function(s) return s.book end,
}

calls[#calls + 1] = {
  name = "add a format",
  setup = function(format, dir, fixture)
    local b = load(format, fixture.path)
    return { book = b, init = m.GetCellFormat(m.GetSheet(b, 0), 5, 0), bytes = fixture.saved }
  end,
  run = function(s) return m.BookAddFormat(s.book, s.init) end,
  succeeded = handleMade,
  done = function(s, format)
    return m.GetFormatNumFormat(format) ~= m.GetFormatNumFormat(s.init) and "added a format unlike its model" or nil
  end,
  unchanged = function(s) return fixtureFault(s.book) end,
  book = function(s) return s.book end,
}

-- A cell written over a loaded book's: a new text, a number, a formula.
-- A text longer than the module widens in its own buffer takes memory in
-- the module itself, before the engine sees it.
local writes = {
  { "write a text", m.WriteString, "a text never seen", m.ReadString },
  { "write a long text", m.WriteString, string.rep("a long text ", 30) .. "\208\182", m.ReadString },
  { "write a number", m.WriteNumber, 12345.25, m.ReadNumber },
  { "write a formula", m.WriteFormula, "B1*2+LEN(A1)", m.ReadFormula },
}
for _, w in ipairs(writes) do
  calls[#calls + 1] = {
    name = w[1],
    setup = function(format, dir, fixture)
      local b = load(format, fixture.path)
      return { book = b, sheet = m.GetSheet(b, 0), bytes = fixture.saved, text = w[2] == m.WriteString and w[3] or nil }
    end,
    run = function(s) return w[2](s.sheet, 1, 0, w[3]) end,
    succeeded = returnedTrue,
    done = function(s) return w[4](s.sheet, 1, 0) ~= w[3] and "doesn't read what it wrote" or nil end,
    unchanged = function(s)
      return m.ReadString(s.sheet, 1, 0) ~= "second text" and "changed the cell it failed to write" or fixtureFault(s.book)
    end,
    book = function(s) return s.book end,
  }
end

-- A text new to the book over the first formula of a run of like ones,
-- in a book that has a string table: the run's formula passes to the next
-- cell once the text went into the table, which takes memory, so that the
-- table's undo is tried when it fails (a .xlsx table finds its texts by an
-- index whose key must go with the text). The run is one shared formula in
-- the books made as other programs write them.
local OVER_FORMULA = "a text over a formula"
calls[#calls + 1] = {
  name = "write a text over the first formula of a run",
  setup = function(format, dir, fixture)
    local b = load(format, fixture.path)
    local sheet = m.GetSheet(b, 0)
    assert(m.WriteString(sheet, 9, 0, "a text in the table"))
    return { book = b, sheet = sheet, fixture = fixture, text = OVER_FORMULA }
  end,
  run = function(s) return m.WriteString(s.sheet, 0, 6, OVER_FORMULA) end,
  succeeded = returnedTrue,
  done = function(s)
    return (m.ReadString(s.sheet, 0, 6) ~= OVER_FORMULA or m.ReadFormula(s.sheet, 1, 6) ~= "LEN(A2)") and
      "didn't write the text, and only it" or nil
  end,
  unchanged = function(s)
    return m.ReadFormula(s.sheet, 0, 6) ~= "LEN(A1)" and "changed the formula it failed to write over" or
      s.fixture.fault(s.book)
  end,
  book = function(s) return s.book end,
}

-- A text new to the book into a new cell once the last cell of a text took
-- a number: a .xls table gives the new text the entry that the last cell
-- left, and a text longer than the pool serves (2,048 characters) takes its
-- memory from the heap there, which may fail. The entry must then be left
-- for the next new text, not kept in the table for good.
local LONG_TEXT = string.rep("a long text new to the book ", 80)
calls[#calls + 1] = {
  name = "write a long text once a text lost its last cell",
  setup = function(format, dir, fixture)
    local b = load(format, fixture.path)
    local sheet = m.GetSheet(b, 0)
    assert(m.WriteNumber(sheet, 1, 0, 7))
    return { book = b, sheet = sheet, text = LONG_TEXT }
  end,
  run = function(s) return m.WriteString(s.sheet, 40, 0, LONG_TEXT) end,
  succeeded = returnedTrue,
  done = function(s) return m.ReadString(s.sheet, 40, 0) ~= LONG_TEXT and "doesn't read what it wrote" or nil end,
  unchanged = function(s)
    return m.GetCellType(s.sheet, 40, 0) ~= 0 and "wrote the cell" or
      m.ReadNumber(s.sheet, 1, 0) ~= 7 and "changed the number before it" or nil
  end,
  book = function(s) return s.book end,
}

-- The calls that answer nothing tell their failure by the book's message.
local function messageOk(s) return m.GetErrorMessage(s.book) == "ok" end
local function loaded(format, dir, fixture)
  local b = load(format, fixture.path)
  return { book = b, sheet = m.GetSheet(b, 0), bytes = fixture.saved }
end
local function theBook(s) return s.book end

calls[#calls + 1] = {
  name = "insert a sheet",
  setup = loaded,
  run = function(s) return m.InsertSheet(s.book, 0, "First") end,
  answersNothing = true,
  succeeded = messageOk,
  done = function(s)
    return (m.GetSheetCount(s.book) ~= 3 or m.GetSheetName(m.GetSheet(s.book, 0)) ~= "First") and
      "inserted no sheet named First" or nil
  end,
  unchanged = function(s) return fixtureFault(s.book) end,
  book = theBook,
}

calls[#calls + 1] = {
  name = "delete a sheet",
  setup = loaded,
  run = function(s) return m.DeleteSheet(s.book, 0) end,
  succeeded = function(_, value) return value == 1 end,
  done = function(s)
    return (m.GetSheetCount(s.book) ~= 1 or m.ReadString(m.GetSheet(s.book, 0), 19, 0) ~= "row 19") and
      "didn't leave the second sheet alone" or nil
  end,
  unchanged = function(s) return fixtureFault(s.book) end,
  book = theBook,
}

calls[#calls + 1] = {
  name = "clear cells",
  setup = loaded,
  run = function(s) return m.ClearCells(s.sheet, 0, 2, 0, 2) end,
  answersNothing = true,
  succeeded = messageOk,
  done = function(s)
    return (m.ReadString(s.sheet, 0, 0) ~= nil or m.ReadString(s.sheet, 4, 3) ~= "first") and
      "didn't clear the cells, and only them" or nil
  end,
  unchanged = function(s) return fixtureFault(s.book) end,
  book = theBook,
}

calls[#calls + 1] = {
  name = "clear cells within a run of formulas",
  setup = loaded,
  -- The first two: the run's formula passes to the third.
  run = function(s) return m.ClearCells(s.sheet, 0, 1, 6, 6) end,
  answersNothing = true,
  succeeded = messageOk,
  done = function(s)
    return (m.ReadFormula(s.sheet, 0, 6) ~= nil or m.ReadFormula(s.sheet, 1, 6) ~= nil or
      m.ReadFormula(s.sheet, 2, 6) ~= "LEN(A3)" or m.ReadFormula(s.sheet, 5, 6) ~= "LEN(A6)") and
      "didn't clear the formulas, and only them" or nil
  end,
  unchanged = function(s) return fixtureFault(s.book) end,
  book = theBook,
}

calls[#calls + 1] = {
  name = "format a cell",
  setup = function(format, dir, fixture)
    local s = loaded(format, dir, fixture)
    s.format = m.GetCellFormat(s.sheet, 5, 0)
    s.before = m.GetFormatNumFormat(m.GetCellFormat(s.sheet, 0, 0))
    return s
  end,
  run = function(s) return m.SetCellFormat(s.sheet, 0, 0, s.format) end,
  answersNothing = true,
  succeeded = messageOk,
  done = function(s)
    return m.GetFormatNumFormat(m.GetCellFormat(s.sheet, 0, 0)) ~= m.GetFormatNumFormat(s.format) and
      "didn't give the cell the format" or nil
  end,
  unchanged = function(s)
    return m.GetFormatNumFormat(m.GetCellFormat(s.sheet, 0, 0)) ~= s.before and "changed the cell's format" or
      fixtureFault(s.book)
  end,
  book = theBook,
}

calls[#calls + 1] = {
  name = "add a number format",
  setup = loaded,
  run = function(s) return m.BookAddCustomNumFormat(s.book, '0.000 "kg"') end,
  succeeded = function(_, value) return value ~= nil and value > 0 end,
  done = function(s, id) return m.BookGetCustomNumFormat(s.book, id) ~= '0.000 "kg"' and "lost its text" or nil end,
  unchanged = function(s) return fixtureFault(s.book) end,
  book = theBook,
}

calls[#calls + 1] = {
  name = "set the active sheet",
  setup = loaded,
  run = function(s) return m.SetActiveSheetNumber(s.book, 1) end,
  answersNothing = true,
  succeeded = messageOk,
  done = function(s) return m.GetActiveSheetNumber(s.book) ~= 1 and "didn't make the second sheet active" or nil end,
  unchanged = function(s) return fixtureFault(s.book) end,
  book = theBook,
}

-- A file and a folder that are there: a test that can't be made for want
-- of memory says so, and never answers that they are not there.
for _, test in ipairs({ { "ask whether the file exists", m.FileExists, function(s) return s.fixture.path end },
  { "ask whether the folder exists", m.DirectoryExists, function(s) return s.dir end } }) do
  calls[#calls + 1] = {
    name = test[1],
    setup = function(format, dir, fixture) return { dir = dir, fixture = fixture } end,
    run = function(s)
      local there = test[2](test[3](s))
      s.answered = true
      return there
    end,
    succeeded = returnedTrue,
    done = function() return nil end,
    -- Raising "out of memory" is sound; an answer other than true is not.
    unchanged = function(s) return s.answered and "answered that it is not there" or nil end,
    book = function() return nil end,
  }
end

calls[#calls + 1] = {
  name = "release",
  setup = function(format, dir, fixture) return { book = load(format, fixture.path) } end,
  run = function(s) return m.BookRelease(s.book) end,
  succeeded = function() return true end,
  done = function(s)
    local raised = t.errorOf(m.GetSheetCount, s.book)
    return not (raised and raised:find("invalid handle", 1, true)) and "left its handle valid" or nil
  end,
  unchanged = function() return "a release failed" end,
  book = function() return nil end,
  real = true,
}

-- ---- the sweep ---------------------------------------------------------

-- The values of n: every one up to `first` (FIRST when not given), then
-- SAMPLES spread over the rest and the last.
local function points(total, first)
  first = first or FIRST
  local list = {}
  for n = 1, math.min(total, first) do list[#list + 1] = n end
  if total > first then
    for i = 1, SAMPLES do
      local n = first + math.floor((total - first) * i / SAMPLES)
      if n > list[#list] then list[#list + 1] = n end
    end
  end
  return list
end

-- Texts that are not valid UTF-8: the call succeeds with its warning (the
-- memory for which the book's message takes before the operation is made),
-- or fails with "out of memory" and leaves the book as it was.
local NOT_UTF8 = "warning: text is not valid UTF-8, invalid bytes are replaced by U+FFFD"
local FFFD = "\239\191\189"
-- The message a call left, nil when it is the warning wanted.
local function warned(s, want)
  local message = m.GetErrorMessage(s.book)
  return message ~= want and "left the message " .. message or nil
end

calls[#calls + 1] = {
  name = "write a text that is not valid UTF-8",
  setup = loaded,
  run = function(s) return m.WriteString(s.sheet, 1, 0, "caf\233") end,
  succeeded = returnedTrue,
  done = function(s)
    return warned(s, NOT_UTF8) or (m.ReadString(s.sheet, 1, 0) ~= "caf" .. FFFD and "doesn't read what it wrote") or nil
  end,
  unchanged = function(s)
    return m.ReadString(s.sheet, 1, 0) ~= "second text" and "changed the cell it failed to write" or fixtureFault(s.book)
  end,
  book = theBook,
}

-- A name past 31 characters is cut with a warning, whose memory the book
-- takes before the sheet is added: a sheet added whose warning could not be
-- had would be a sheet added by a call that answered "out of memory". A
-- name that is also not valid UTF-8 gets both warnings.
local LONG_NAME = ("L"):rep(40)
local CUT_WARNING = "warning: sheet's name is cut to 31 characters"
local cutNames = {
  { what = "", name = LONG_NAME, warning = CUT_WARNING, cut = LONG_NAME:sub(1, 31) },
  { what = " and not valid UTF-8", name = "Caf\233" .. ("n"):rep(30), warning = CUT_WARNING .. "; " .. NOT_UTF8:sub(10),
    cut = "Caf" .. FFFD .. ("n"):rep(27) },
}
for _, c in ipairs(cutNames) do
  calls[#calls + 1] = {
    name = "add a sheet whose name is cut" .. c.what,
    setup = function(format, dir, fixture)
      return { book = load(format, fixture.path), fixture = fixture, bytes = fixture.saved }
    end,
    run = function(s) return m.AddSheet(s.book, c.name) end,
    succeeded = handleMade,
    done = function(s, sheet)
      return warned(s, c.warning) or (m.GetSheetName(sheet) ~= c.cut and "added no sheet of the name cut") or nil
    end,
    unchanged = function(s)
      return m.GetSheetCount(s.book) ~= s.fixture.sheets and "changed the sheet count" or s.fixture.fault(s.book)
    end,
    book = theBook,
  }
end

calls[#calls + 1] = {
  name = "insert a sheet whose name is cut",
  setup = loaded,
  run = function(s) return m.InsertSheet(s.book, 0, LONG_NAME) end,
  answersNothing = true,
  succeeded = function(s) return m.GetErrorMessage(s.book) == CUT_WARNING end,
  done = function(s)
    return (m.GetSheetCount(s.book) ~= 3 or m.GetSheetName(m.GetSheet(s.book, 0)) ~= LONG_NAME:sub(1, 31)) and
      "inserted no sheet of the name cut" or nil
  end,
  unchanged = function(s) return fixtureFault(s.book) end,
  book = theBook,
}

calls[#calls + 1] = {
  name = "add a number format that is not valid UTF-8",
  setup = loaded,
  run = function(s) return m.BookAddCustomNumFormat(s.book, '0.0 "\233"') end,
  succeeded = function(_, value) return value ~= nil and value > 0 end,
  done = function(s, id)
    return warned(s, NOT_UTF8) or (m.BookGetCustomNumFormat(s.book, id) ~= '0.0 "' .. FFFD .. '"' and "lost its text") or
      nil
  end,
  unchanged = function(s) return fixtureFault(s.book) end,
  book = theBook,
}

local counts = { calls = 0, runs = 0, failed = 0, succeeded = 0, returned = 0, raised = 0, processes = 0 }

-- The folder of the files a call writes: in memory where the system has
-- such a folder, since every save waits for its file to reach the disk.
local tmp
do
  local made, status = t.run("mktemp -d /dev/shm/celvo-sweep.XXXXXX")
  tmp = status == 0 and made:match("^(%S+)") or t.tempDir()
end
local dir = tmp .. "/run"
os.execute("mkdir -p " .. t.quote(dir))

-- The bytes of a Save of a book (nil when it can't be saved).
local function savedBytes(format, b)
  local path = dir .. "/as saved." .. format
  local bytes = m.Save(b, path) and t.readFile(path) or nil
  os.remove(path)
  return bytes
end

-- What is wrong with a book that a failed call must have left as it was:
-- a Save of it gives other bytes than before the call.
local function notAsItWas(format, state)
  if not state.bytes then return nil end
  local bytes = savedBytes(format, state.book)
  return not bytes and "can't be saved after the failure: " .. m.GetErrorMessage(state.book) or
    bytes ~= state.bytes and "saves other bytes than before the failed call" or nil
end

-- One call made while the n-th allocation fails (n = 0: none); answers
-- the allocations counted.
local function attempt(call, format, fixture, n, every, what, twin)
  local state = call.setup(format, dir, fixture)
  if twin then state.bytes = state.bytes or twin.before end
  failalloc.arm(n, every)
  local ok, value = pcall(call.run, state)
  local counted, failed = failalloc.disarm()
  local outcome
  local judged, fault = pcall(function()
    if ok and call.succeeded(state, value) then
      outcome = "succeeded"
      return call.done(state, value)
    elseif ok then
      outcome = "returned"
      local b = call.book(state)
      local message = b and m.GetErrorMessage(b)
      return (value == nil and not call.answersNothing and "returned nothing") or
        (b and message ~= OOM and "failed with \"" .. tostring(message) .. "\"") or call.unchanged(state) or
        notAsItWas(format, state)
    end
    outcome = "raised"
    if call.answersZero then return "raised " .. tostring(value) .. " instead of answering 0" end
    if isOutOfMemory(value) then return call.unchanged(state) or notAsItWas(format, state) end
    return "raised " .. tostring(value)
  end)
  if not judged then fault = "could not be judged: " .. tostring(fault) end
  local b = call.book(state)
  if b and not fault and outcome ~= "succeeded" and twin and twin.next then
    local went, record = pcall(goOn, format, b, state, dir)
    if went then fault = unlikeTwin(record, twin.next) else fault = "could not go on: " .. tostring(record) end
  elseif b and not fault then
    local usable, why = pcall(unusable, format, b, dir)
    if usable then fault = why else fault = "could not be checked: " .. tostring(why) end
  end
  if b then m.BookRelease(b) end
  os.remove(dir .. "/target." .. format)
  if n > 0 then
    counts.runs = counts.runs + 1
    counts.failed = counts.failed + failed
    counts[outcome] = counts[outcome] + 1
    t.eq(fault, nil, what)
  else
    t.eq(fault, nil, what .. " with nothing failing")
  end
  return counted
end

-- The twin book of a call: set up as for the call, which is never made,
-- and saved as a book is after a failed call; `before` is the bytes of that
-- Save and `next` what the calls that follow give on it (nil when the call
-- leaves no book).
local function twinOf(call, format, fixture)
  local state = call.setup(format, dir, fixture)
  local b = call.book(state)
  if not b then
    -- A call that leaves no book behind (a release) takes the book its
    -- setup made; never made here, it leaves that book to release.
    if state.book then m.BookRelease(state.book) end
    return {}
  end
  local twin = { before = savedBytes(format, b) }
  twin.next = goOn(format, b, state, dir)
  m.BookRelease(b)
  os.remove(dir .. "/target." .. format)
  return twin
end

-- The first exception a thread throws sets up memory of the C++ runtime
-- that it cannot do without: one is thrown before anything fails.
do
  local b = m.CreateBook()
  assert(not m.Load(b, tmp .. "/no such file.xls"))
  m.BookRelease(b)
end

-- The books the calls work on: one made here and one made as other
-- programs write them, which every call takes, and a real one of each
-- format (pictures, comments, a chart, a table), which the calls that read
-- and write whole books take.
local REAL = { xls = "xls/poi__SimpleWithImages.xls", xlsx = "xlsx/excelize__Book1.xlsx" }
local corpus = t.requireCorpus()
local cross = crossFixtures(tmp)

for _, format in ipairs({ "xls", "xlsx" }) do
  local made = ("%s/fixture.%s"):format(tmp, format)
  makeFixture(format, made)
  local real = corpus .. "/" .. REAL[format]
  local realBook = load(format, real)
  local realSnapshot, realSheets = snapshot(realBook), m.GetSheetCount(realBook)
  m.BookRelease(realBook)
  local fixtures = {
    { name = "a book made here", path = made, sheets = 2, fault = fixtureFault },
    { name = "a book made as other programs write them", path = cross[format], sheets = 2, fault = crossFault },
    { name = REAL[format], path = real, sheets = realSheets, realOnly = true,
      fault = function(b) return snapshot(b) ~= realSnapshot and "doesn't hold what the file holds" or nil end },
  }
  -- What a Save gives of a book as it was loaded, and of the book that a
  -- load must leave as it was.
  local before = makeBefore(format)
  local beforeBytes = assert(savedBytes(format, before))
  m.BookRelease(before)
  for _, fixture in ipairs(fixtures) do
    local b = fixture.path and load(format, fixture.path)
    fixture.saved = b and assert(savedBytes(format, b))
    fixture.before = beforeBytes
    if b then m.BookRelease(b) end
  end
  for _, fixture in ipairs(fixtures) do
    for _, call in ipairs(calls) do
      local what = ("%s: %s of %s"):format(format, call.name, fixture.name)
      if fixture.path and (call.real or not fixture.realOnly) and (not ONLY or what:find(ONLY)) then
        -- Twice with nothing failing: the first may set up what stays (a
        -- converter, the handle registry's room), the second counts.
        attempt(call, format, fixture, 0, false, what)
        local total = attempt(call, format, fixture, 0, false, what)
        local twin = twinOf(call, format, fixture)
        counts.calls = counts.calls + 1
        local before = t.failed
        for _, n in ipairs(points(total)) do
          for _, every in ipairs({ false, true }) do
            attempt(call, format, fixture, n, every, ("%s, allocation %d of %d failing%s"):format(what, n, total,
              every and " and every one after" or ""), twin)
          end
        end
        print(("%s makes %d allocations%s"):format(what, total, t.failed > before and " (FAILED)" or ""))
      end
    end
  end
end

-- The first load of a process, of the books made as other programs write
-- them: each failure point in a process of its own (forked by this host
-- running this script with --first-loads), which must end with 0 whatever
-- fails.
local host = arg[-1]
for _, format in ipairs({ "xls", "xlsx" }) do
  if FIRST_LOAD > 0 and cross[format] and (not ONLY or ("%s: the first load of a process"):format(format):find(ONLY)) then
    local function child(n)
      return t.run(("%s %s --first-load %s %s %d"):format(t.quote(host), t.quote(arg[0]), format, t.quote(cross[format]), n))
    end
    local out, status = child(0)
    local total = tonumber(out:match("allocations (%d+)"))
    t.eq(status == 0 and total ~= nil, true, format .. ": the first load of a process with nothing failing:\n" .. out)
    local before = t.failed
    local list = points(total or 0, FIRST_LOAD)
    local numbers = {}
    for i, n in ipairs(list) do numbers[i] = tostring(n) end
    out, status = t.run(("%s %s --first-loads %s %s %s"):format(t.quote(host), t.quote(arg[0]), format,
      t.quote(cross[format]), table.concat(numbers, " ")))
    t.eq(status, 0, format .. ": the process of the first loads ended well:\n" .. out:sub(-4000))
    -- What each point's child printed, and how it ended.
    local said, ended, current = {}, {}, nil
    for line in out:gmatch("[^\n]*\n?") do
      local started = line:match("^== point (%d+)\n?$")
      local n, how = line:match("^== point (%d+) ended: ([^\n]*)")
      if started then
        current = tonumber(started)
        said[current] = {}
      elseif n then
        ended[tonumber(n)] = how
        current = nil
      elseif current and line ~= "" then
        table.insert(said[current], line)
      end
    end
    for _, n in ipairs(list) do
      counts.processes = counts.processes + 1
      local how = ended[n]
      t.eq(how == "exit 0" and "ended well" or ("ended with %s:\n%s"):format(tostring(how),
        table.concat(said[n] or {}, "")), "ended well",
        ("%s: the first load of a process with allocation %d of %d failing"):format(format, n, total))
    end
    print(("%s: the first load of a process makes %s allocations%s"):format(format, tostring(total),
      t.failed > before and " (FAILED)" or ""))
  end
end

print(("%d calls, %d runs with failing allocations, %d allocations failed; %d runs returned the failure with \"out of memory\", %d raised it, %d succeeded all the same; %d processes met a failing allocation in their first load")
  :format(counts.calls, counts.runs, counts.failed, counts.returned, counts.raised, counts.succeeded, counts.processes))
os.execute("rm -rf " .. t.quote(tmp))
t.finish("allocation_failures_test")
