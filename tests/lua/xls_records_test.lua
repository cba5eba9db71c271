-- .xls books written back as they were read: books with AutoFilters (one
-- filtering rows) and a scenario, made by openpyxl and LibreOffice, loaded
-- and saved as they are and after an edit. The records the module keeps
-- without reading them (sort and filter, scenario and the others) stand in
-- the saved books where they stood, and xlrd and LibreOffice see the same
-- filters and scenarios as in the originals (xls_records_check.py).
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local tmp = t.tempDir()
local q = t.quote
local checkScript = q(t.here() .. "/xls_records_check.py")
t.requireLibreOffice()

local facts = {}
local function fact(...) facts[#facts + 1] = table.concat({ ... }, "\t") end

local function did(book, ok, what)
  t.eq(ok, true, what .. ": " .. m.GetErrorMessage(book))
  return ok
end

if t.checker(t.python .. " " .. checkScript .. " make " .. q(tmp), "the books to start from") then
  -- Book, and an edit of a loaded book before it is saved again.
  local edits = {
    { "as loaded", function() end },
    { "with a cell written", function(book)
      did(book, m.WriteNumber(m.GetSheet(book, 0), 0, 7, 42), "WriteNumber")
    end },
  }
  for _, name in ipairs({ "filter", "scenario" }) do
    local original = ("%s/%s.xls"):format(tmp, name)
    for i, edit in ipairs(edits) do
      local book = m.CreateBook()
      if did(book, m.Load(book, original), name .. ": Load") then
        edit[2](book)
        local saved = ("%s/%s-saved%d.xls"):format(tmp, name, i)
        if did(book, m.Save(book, saved), name .. " " .. edit[1] .. ": Save") then
          fact("order", original, saved)
          fact("shows", original, saved)
        end
      end
      m.BookRelease(book)
    end
  end
end

local factFile = tmp .. "/facts.tsv"
t.writeFile(factFile, table.concat(facts, "\n") .. "\n")
t.checker(t.python .. " " .. checkScript .. " check " .. q(factFile), "xlrd and LibreOffice read the saved books")

t.finish("xls_records")
