-- Text arguments that are not valid UTF-8, over a .xls and a .xlsx book:
-- every function that takes a text (WriteString, WriteFormula, AddSheet,
-- InsertSheet, BookAddCustomNumFormat) takes it with U+FFFD in place of
-- each invalid sequence and says so: the call succeeds and leaves the
-- warning below as the book's message. A call that fails leaves its own
-- failure, as it does for valid text; a call that warns already (a sheet
-- name cut to 31 characters) gives both warnings in one message. Valid
-- text, whatever its characters, leaves "ok", and so do paths, which are
-- bytes and are not converted.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local WARNING = "warning: text is not valid UTF-8, invalid bytes are replaced by U+FFFD"
local CUT = "warning: sheet's name is cut to 31 characters"
local FFFD = "\239\191\189"

-- Each kind of bad input, as the text written and as it reads back: every
-- byte that begins no sequence of its own or ends one too soon stands for
-- one U+FFFD (a lead byte that its next byte does not continue is one, and
-- so is each byte that continues nothing).
local BAD = {
  { "a Latin-1 byte", "caf\233", "caf" .. FFFD },
  { "a surrogate encoded in UTF-8 (ED A0 80)", "s\237\160\128t", "s" .. FFFD:rep(3) .. "t" },
  { "a sequence cut at the end", "cut\226\130", "cut" .. FFFD },
  { "an overlong encoding of '/' (C0 AF)", "o\192\175k", "o" .. FFFD:rep(2) .. "k" },
}
-- Valid text of every length of sequence, and U+FFFD written as such.
local GOOD = { "valid", "caf\195\169 \226\156\147 \240\159\152\128 " .. FFFD, "valid" }

-- The ids BookAddCustomNumFormat gave, by the number of the call.
local IDS = {}

-- What each function does with a text: `call(book, sheet, text, n)` makes
-- the call (n numbers the calls of a case, for places and names that must
-- differ) and answers whether it succeeded and the message it left;
-- `read(book, sheet, n)` reads the text back as the book holds it. `wrap`
-- turns a text into the argument (a formula's string constant, a number
-- format's literal), and `fail(book, sheet, text)` makes a call with the
-- text that fails whatever the text, answering as `call` does.
local functions = {
  { "WriteString",
    wrap = function(s) return s end,
    call = function(book, sheet, text, n) return m.WriteString(sheet, n, 0, text), m.GetErrorMessage(book) end,
    read = function(_, sheet, n) return (m.ReadString(sheet, n, 0)) end,
    fail = function(book, sheet, text) return m.WriteString(sheet, -1, 0, text), m.GetErrorMessage(book) end },
  { "WriteFormula",
    wrap = function(s) return '"' .. s .. '"&"!"' end,
    call = function(book, sheet, text, n) return m.WriteFormula(sheet, n, 1, text), m.GetErrorMessage(book) end,
    read = function(_, sheet, n) return (m.ReadFormula(sheet, n, 1)) end,
    fail = function(book, sheet, text) return m.WriteFormula(sheet, 0, -1, text), m.GetErrorMessage(book) end },
  { "AddSheet",
    wrap = function(s) return s end,
    call = function(book, _, text) return m.AddSheet(book, text) ~= 0, m.GetErrorMessage(book) end,
    read = function(book) return m.GetSheetName(m.GetSheet(book, m.GetSheetCount(book) - 1)) end,
    fail = function(book, _, text) return m.AddSheet(book, "[" .. text) ~= 0, m.GetErrorMessage(book) end },
  { "InsertSheet",
    wrap = function(s) return s end,
    -- (GetSheetCount sets "ok": the message is read before it.)
    call = function(book, _, text)
      local count = m.GetSheetCount(book)
      m.InsertSheet(book, 0, text)
      local message = m.GetErrorMessage(book)
      return m.GetSheetCount(book) == count + 1, message
    end,
    read = function(book) return m.GetSheetName(m.GetSheet(book, 0)) end,
    fail = function(book, _, text)
      local count = m.GetSheetCount(book)
      m.InsertSheet(book, count + 1, text)
      local message = m.GetErrorMessage(book)
      return m.GetSheetCount(book) == count + 1, message
    end },
  { "BookAddCustomNumFormat",
    wrap = function(s) return '0.0 "' .. s .. '"' end,
    call = function(book, _, text, n)
      local id = m.BookAddCustomNumFormat(book, text)
      IDS[n] = id
      return id ~= 0, m.GetErrorMessage(book)
    end,
    read = function(book, _, n) return m.BookGetCustomNumFormat(book, IDS[n]) end,
    -- A text past 255 characters: the .xls book refuses it, the .xlsx book
    -- takes it (and the case then checks the warning of a success).
    fail = function(book, _, text)
      return m.BookAddCustomNumFormat(book, ("#"):rep(300) .. text) ~= 0, m.GetErrorMessage(book)
    end },
}

-- A sheet name holding the text, unique within its case; AddSheet and
-- InsertSheet read it back as it stands.
local function named(f, text, n)
  if f[1] == "AddSheet" or f[1] == "InsertSheet" then return ("%d %s"):format(n, text) end
  return f.wrap(text)
end

local formats, releaseAll = t.bookFormats(m)

local cases = {}
for _, f in ipairs(functions) do
  cases[#cases + 1] = { f[1] .. " takes bad bytes as U+FFFD and warns; valid text leaves \"ok\"", function(fmt)
    local book = t.bookWith(m, fmt, "Cells")
    local sheet = m.GetSheet(book, 0)
    local what = fmt.name .. ": " .. f[1]
    for n, bad in ipairs(BAD) do
      local text, want = named(f, bad[2], n), named(f, bad[3], n)
      local ok, message = f.call(book, sheet, text, n)
      t.eq(ok, true, what .. ", " .. bad[1] .. ": succeeds: " .. message)
      t.eq(message, WARNING, what .. ", " .. bad[1] .. ": the message")
      t.eq(f.read(book, sheet, n), want, what .. ", " .. bad[1] .. ": read back")
    end
    for i, good in ipairs(GOOD) do
      local n = #BAD + i
      local text = named(f, good, n)
      local ok, message = f.call(book, sheet, text, n)
      t.eq(ok, true, what .. ", valid text: succeeds: " .. message)
      t.eq(message, "ok", what .. ", valid text " .. i .. ": the message")
      t.eq(f.read(book, sheet, n), text, what .. ", valid text " .. i .. ": read back")
    end
    -- A call that fails leaves its failure, the same as with valid text.
    local took, message = f.fail(book, sheet, f.wrap("fine"))
    local badTook, badMessage = f.fail(book, sheet, f.wrap(BAD[1][2]))
    t.eq(badTook, took, what .. ": the failing call with bad bytes")
    if took then
      t.eq(badMessage, WARNING, what .. ": a call taken with bad bytes")
    else
      t.eq(message ~= "ok" and message:sub(1, 9) ~= "warning: ", true, what .. ": the failure: " .. message)
      t.eq(badMessage, message, what .. ": the failure with bad bytes")
    end
    -- The next call sets its own message.
    t.eq(m.WriteNumber(sheet, 0, 5, 1), true, what .. ": WriteNumber")
    t.eq(m.GetErrorMessage(book), "ok", what .. ": the message of the next call")
  end }
end

cases[#cases + 1] = { "a sheet name cut and not valid UTF-8 gives both warnings", function(fmt)
  local book = t.bookWith(m, fmt, "Cells")
  local long = ("n"):rep(35)
  local both = CUT .. "; " .. WARNING:sub(#"warning: " + 1)
  t.eq(m.AddSheet(book, "a\233" .. long) ~= 0, true, fmt.name .. ": AddSheet: " .. m.GetErrorMessage(book))
  t.eq(m.GetErrorMessage(book), both, fmt.name .. ": AddSheet's message")
  t.eq(m.GetSheetName(m.GetSheet(book, 1)), ("a" .. FFFD .. long):sub(1, #FFFD + 30), fmt.name .. ": its name")
  m.InsertSheet(book, 0, "b\233" .. long)
  t.eq(m.GetErrorMessage(book), both, fmt.name .. ": InsertSheet's message")
  t.eq(m.GetSheetName(m.GetSheet(book, 0)), ("b" .. FFFD .. long):sub(1, #FFFD + 30), fmt.name .. ": its name")
  -- A name cut past its bad bytes still says they were there.
  t.eq(m.AddSheet(book, long .. "\233") ~= 0, true, fmt.name .. ": AddSheet, bad bytes cut off")
  t.eq(m.GetErrorMessage(book), both, fmt.name .. ": AddSheet's message, bad bytes cut off")
  -- The same name again is refused as it is for valid text.
  t.eq(m.AddSheet(book, "a\233" .. long), 0, fmt.name .. ": the same name again")
  t.eq(m.GetErrorMessage(book), "book already contains such sheet name", fmt.name .. ": its message")
end }

cases[#cases + 1] = { "paths are bytes, taken as they are, with no warning", function(fmt, dir)
  local book = t.bookWith(m, fmt, "Cells")
  local path = dir .. "/caf\233" .. fmt.ext
  t.eq(m.Save(book, path), true, fmt.name .. ": Save: " .. m.GetErrorMessage(book))
  t.eq(m.GetErrorMessage(book), "ok", fmt.name .. ": Save's message")
  t.eq(m.Load(book, path), true, fmt.name .. ": Load: " .. m.GetErrorMessage(book))
  t.eq(m.GetErrorMessage(book), "ok", fmt.name .. ": Load's message")
end }

t.runCases(formats, cases, t.tempDir(), releaseAll)
t.finish("text_arguments")
