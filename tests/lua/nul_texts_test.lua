-- Cell texts that hold NUL characters keep them, over a .xls and a .xlsx
-- book: written, read back, saved, loaded and read again. The .xls book
-- holds a NUL as any UTF-16 unit, which xlrd reads as it is; the .xlsx book
-- writes it in the format's escape form "_x0000_", as it writes the other
-- control characters, which openpyxl shows as written. A .xlsx book written
-- by hand whose shared strings hold "_x0000_" reads as NULs. The other
-- texts a loaded book may hold with a NUL (its sheets' names, a formula's
-- string constant, a number format) read whole too, are saved whole, and a
-- format copied into a book of either kind takes its whole number format.
-- A number format added with a NUL is taken whole, saved and loaded so.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local tmp = t.tempDir()
local q = t.quote

-- Facts for the checker (nul_texts_check.py tells their kinds): a text of
-- a saved book and where it stands, the text last, which goes as the
-- hexadecimal digits of its UTF-8 bytes.
local facts = {}
local function hex(s) return (s:gsub(".", function(c) return ("%02X"):format(c:byte()) end)) end
local function fact(kind, path, ...)
  local fields = { kind, path, ... }
  fields[#fields] = hex(fields[#fields])
  facts[#facts + 1] = table.concat(fields, "\t")
end

-- A text shown with its control characters visible, for the messages; a
-- long one by its ends and its length.
local function shown(s)
  if s == nil then return "nil" end
  local text = s:gsub("%c", function(c) return ("\\%d"):format(c:byte()) end)
  if #text <= 80 then return text end
  return ("%s...%s (%d bytes)"):format(text:sub(1, 30), text:sub(-30), #s)
end
-- The text read must be the text wanted, byte for byte.
local function sameText(got, want, what)
  t.eq(got == want, true, ("%s: got %s, want %s"):format(what, shown(got), shown(want)))
end

-- What openpyxl reads of a text the .xlsx book wrote: the control characters
-- XML cannot hold (all below U+0020 but tab and line feed) and the carriage
-- return stay in their escape form.
local function asEscaped(s)
  return (s:gsub("[%z\1-\8\11-\31]", function(c) return ("_x%04X_"):format(c:byte()) end))
end

local LONG = ("x"):rep(5000)
local texts = {
  { "a NUL in the middle", "ab\0cd" },
  { "a NUL first", "\0abc" },
  { "a NUL last", "abc\0" },
  { "a NUL alone", "\0" },
  { "only NULs", "\0\0\0" },
  { "NULs among other control characters", "a\0\1\7\r\27\0b" },
  { "a NUL between non-ASCII characters", "caf\195\169\0\240\159\152\128" },
  { "a NUL past the 256 bytes widened in place", ("a"):rep(300) .. "\0tail" },
  { "a NUL in a text longer than 4,096 bytes", LONG .. "\0" .. LONG },
  { "a NUL in a text that ends one also without it", "same\0" },
  { "that text without it", "same" },
}

local formats, releaseAll = t.bookFormats(m)

-- The books written by hand (nul_texts_check.py tells what they hold).
local made = tmp .. "/made"
os.execute("mkdir -p " .. q(made))
local madeOut, madeStatus = t.run(t.python .. " " .. q(t.here() .. "/nul_texts_check.py") .. " make " .. q(made))
t.eq(madeStatus, 0, "the books written by hand: " .. madeOut)

-- What named.xls and named.xlsx hold: the names of their sheets, the
-- formula of the first sheet's A1 and the number format of its A2, id 164.
local NAMES = { "a\0b", "a\0c", "\0" }
local FORMULA = "\"a\0b\"&\"c\""
local NUMBER_FORMAT = "0.0 \"a\0b\""

local function readAll(sheet, fmt, when)
  for i, c in ipairs(texts) do
    local s, ok = m.ReadString(sheet, i, 0)
    t.eq(ok, true, ("%s, %s: %s read"):format(fmt.name, when, c[1]))
    sameText(s, c[2], ("%s, %s: %s"):format(fmt.name, when, c[1]))
  end
end

t.runCases(formats, {
  { "texts with NULs written, read, saved and loaded", function(fmt, dir)
    local book = fmt.create()
    local sheet = m.AddSheet(book, "Texts")
    for i, c in ipairs(texts) do
      t.eq(m.WriteString(sheet, i, 0, c[2]), true, fmt.name .. ": " .. c[1] .. " written")
    end
    readAll(sheet, fmt, "as written")
    -- Written over in place with itself, then read again.
    for i, c in ipairs(texts) do m.WriteString(sheet, i, 0, c[2]) end
    readAll(sheet, fmt, "written over")
    local path = dir .. "/texts" .. fmt.ext
    t.eq(m.Save(book, path), true, fmt.name .. ": saved: " .. m.GetErrorMessage(book))
    local loaded = fmt.create()
    t.eq(m.Load(loaded, path), true, fmt.name .. ": loaded: " .. m.GetErrorMessage(loaded))
    readAll(m.GetSheet(loaded, 0), fmt, "loaded")
    for i, c in ipairs(texts) do fact("cell", path, i, 0, fmt.name == "xls" and c[2] or asEscaped(c[2])) end
  end },

  { "a book written by hand with escaped NULs", xlsxOnly = "the escape form is a .xlsx one", function(fmt, dir)
    local book = fmt.create()
    t.eq(m.Load(book, made .. "/escaped.xlsx"), true, "the book written by hand loads: " .. m.GetErrorMessage(book))
    local escaped = {
      { "ab\0cd", "ab_x0000_cd" },
      { "\0", "_x0000_" },
      { "\0\0", "_x0000__x0000_" },
      { "x\0\7\ry", "x_x0000__x0007__x000D_y" },
    }
    local function readEscaped(sheet, when)
      for row, e in ipairs(escaped) do
        local s, ok = m.ReadString(sheet, row - 1, 0)
        t.eq(ok, true, when .. ": row " .. row .. " read")
        sameText(s, e[1], when .. ": " .. e[2])
      end
    end
    readEscaped(m.GetSheet(book, 0), "written by hand")
    local path = dir .. "/escaped-saved.xlsx"
    t.eq(m.Save(book, path), true, "the book written by hand saved: " .. m.GetErrorMessage(book))
    local loaded = fmt.create()
    t.eq(m.Load(loaded, path), true, "saved again, it loads: " .. m.GetErrorMessage(loaded))
    readEscaped(m.GetSheet(loaded, 0), "saved again")
    for row, e in ipairs(escaped) do fact("cell", path, row - 1, 0, e[2]) end
  end },

  { "sheet names, formulas and number formats of a loaded book", function(fmt, dir)
    -- As the file's reader reads a text this book saved.
    local function saved(text) return fmt.name == "xls" and text or asEscaped(text) end
    local function readNamed(book, names, when)
      local what = fmt.name .. ", " .. when
      t.eq(m.GetSheetCount(book), #names, what .. ": the sheets")
      for i, name in ipairs(names) do
        sameText(m.GetSheetName(m.GetSheet(book, i - 1)), name, ("%s: the name of sheet %d"):format(what, i - 1))
      end
      local first = m.GetSheet(book, 0)
      local formula, ok = m.ReadFormula(first, 0, 0)
      t.eq(ok, true, what .. ": the formula read: " .. m.GetErrorMessage(book))
      sameText(formula, FORMULA, what .. ": the formula")
      sameText(m.BookGetCustomNumFormat(book, 164), NUMBER_FORMAT, what .. ": number format 164")
      t.eq(m.GetFormatNumFormat(m.GetCellFormat(first, 1, 0)), 164, what .. ": the number format of A2")
    end

    local book = fmt.create()
    t.eq(m.Load(book, made .. "/named" .. fmt.ext), true, fmt.name .. ": the book loads: " .. m.GetErrorMessage(book))
    readNamed(book, NAMES, "loaded")
    -- Three names that begin alike are three names: a fourth that is none
    -- of them is taken, and a name holding a NUL is still refused.
    t.eq(m.AddSheet(book, "a\0b"), 0, fmt.name .. ": AddSheet of a name holding a NUL")
    t.eq(m.GetErrorMessage(book), "sheet name can't contain [ ] : * ? / \\", fmt.name .. ": its message")
    t.eq(m.AddSheet(book, "a") ~= 0, true, fmt.name .. ": AddSheet a: " .. m.GetErrorMessage(book))
    local names = { NAMES[1], NAMES[2], NAMES[3], "a" }
    readNamed(book, names, "a sheet added")

    local path = dir .. "/named" .. fmt.ext
    t.eq(m.Save(book, path), true, fmt.name .. ": saved: " .. m.GetErrorMessage(book))
    local loaded = fmt.create()
    t.eq(m.Load(loaded, path), true, fmt.name .. ": loaded again: " .. m.GetErrorMessage(loaded))
    readNamed(loaded, names, "saved and loaded")
    for i, name in ipairs(names) do fact("sheet", path, i - 1, saved(name)) end
    fact("numfmt", path, 1, 0, saved(NUMBER_FORMAT))
    if fmt.name == "xlsx" then fact("formula", path, 0, 0, "=" .. saved(FORMULA)) end

    -- The format of A2 copied into a new book of each kind.
    for _, into in ipairs(formats) do
      local what = ("%s, copied into a .%s book"):format(fmt.name, into.name)
      local target = into.create()
      local sheet = m.AddSheet(target, "Copy")
      local copy = m.BookAddFormat(target, m.GetCellFormat(m.GetSheet(book, 0), 1, 0))
      t.eq(copy ~= 0, true, what .. ": " .. m.GetErrorMessage(target))
      sameText(m.BookGetCustomNumFormat(target, m.GetFormatNumFormat(copy)), NUMBER_FORMAT, what)
      t.eq(m.WriteNumber(sheet, 0, 0, 1.5), true, what .. ": WriteNumber")
      m.SetCellFormat(sheet, 0, 0, copy)
      local copyPath = ("%s/copy-%s%s"):format(dir, fmt.name, into.ext)
      t.eq(m.Save(target, copyPath), true, what .. ": saved: " .. m.GetErrorMessage(target))
      local again = into.create()
      t.eq(m.Load(again, copyPath), true, what .. ": loaded: " .. m.GetErrorMessage(again))
      local format = m.GetCellFormat(m.GetSheet(again, 0), 0, 0)
      sameText(m.BookGetCustomNumFormat(again, m.GetFormatNumFormat(format)), NUMBER_FORMAT, what .. ", saved and loaded")
      fact("numfmt", copyPath, 0, 0, into.name == "xls" and NUMBER_FORMAT or asEscaped(NUMBER_FORMAT))
    end
  end },

  { "number formats added with NULs are taken whole", function(fmt, dir)
    local function saved(text) return fmt.name == "xls" and text or asEscaped(text) end
    local book = fmt.create()
    local sheet = m.AddSheet(book, "Formats")
    -- Texts that differ only past a NUL, or by their NULs, are formats of
    -- their own; the text up to the NUL is another format too.
    local formatTexts = { NUMBER_FORMAT, "0.0 \"a", "\0", "\0\0", "0\0", "\0" .. "0" }
    local ids, seen = {}, {}
    for i, text in ipairs(formatTexts) do
      local what = ("%s: number format %s"):format(fmt.name, shown(text))
      ids[i] = m.BookAddCustomNumFormat(book, text)
      t.eq(ids[i] ~= 0 and not seen[ids[i]], true, what .. ": a new id: " .. m.GetErrorMessage(book))
      t.eq(m.GetErrorMessage(book), "ok", what .. ": the message")
      seen[ids[i]] = true
      sameText(m.BookGetCustomNumFormat(book, ids[i]), text, what .. ": read back")
    end
    for i, text in ipairs(formatTexts) do
      t.eq(m.BookAddCustomNumFormat(book, text), ids[i], ("%s: number format %s again"):format(fmt.name, shown(text)))
    end
    -- Cells of the first and of the NUL-only format, saved and loaded.
    for row, i in ipairs({ 1, 3 }) do
      local format = m.BookAddFormat(book, 0)
      m.SetFormatNumFormat(format, ids[i])
      t.eq(m.WriteNumber(sheet, row - 1, 0, 1.5), true, fmt.name .. ": WriteNumber")
      m.SetCellFormat(sheet, row - 1, 0, format)
    end
    local path = dir .. "/added" .. fmt.ext
    t.eq(m.Save(book, path), true, fmt.name .. ": saved: " .. m.GetErrorMessage(book))
    local loaded = fmt.create()
    t.eq(m.Load(loaded, path), true, fmt.name .. ": loaded: " .. m.GetErrorMessage(loaded))
    for row, i in ipairs({ 1, 3 }) do
      local format = m.GetCellFormat(m.GetSheet(loaded, 0), row - 1, 0)
      sameText(m.BookGetCustomNumFormat(loaded, m.GetFormatNumFormat(format)), formatTexts[i],
        ("%s: the number format of row %d, saved and loaded"):format(fmt.name, row))
      fact("numfmt", path, row - 1, 0, saved(formatTexts[i]))
    end
  end },
}, tmp, releaseAll)

local factsPath = tmp .. "/facts.tsv"
t.writeFile(factsPath, table.concat(facts, "\n") .. "\n")
t.checker(t.python .. " " .. q(t.here() .. "/nul_texts_check.py") .. " check " .. q(factsPath), "xlrd and openpyxl")
os.execute("rm -rf " .. q(tmp))
t.finish("nul_texts")
