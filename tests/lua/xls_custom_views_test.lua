-- Custom views as real books hold them and in the forms damage leaves them,
-- made by xls_custom_views_fixture.py from the four real books of the
-- peers' folders whose sheets hold views (each view's USERSVIEWBEGIN ...
-- USERSVIEWEND block with its own selection and page settings): a record
-- the sheet reads for itself inside the first view's block (a cell, a ROW,
-- a COLINFO, DIMENSIONS), the last view left open, a second view begun
-- before the first ends, and, sound, a view with page breaks of its own
-- beside the sheet's. Each book loads "ok" and is saved unchanged, and
-- edited (a number written below the cells of its sheet of views, and
-- another sheet, where it has one, deleted); each copy loads "ok" and a
-- second load and save gives its bytes again. A damaged book's copies are
-- byte for byte those of the sound book: the records the sheet reads stand
-- in their places, the views' blocks whole and closed. The checker
-- (xls_custom_views_check.py) has LibreOffice and Gnumeric show the
-- damaged books, and LibreOffice the copies and the books they are meant
-- to read as.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local peersFolders = t.requireCorpusPeers()
t.requireLibreOffice()
t.requireCommand("ssconvert", "Gnumeric")

local BOOKS = { "poi__29982.xls", "poi__48026.xls", "poi__49931.xls", "poi__50939.xls" }

local tmp = t.tempDir()
local q = t.quote

-- Each book from the peers' folder that holds it.
local paths = {}
for _, name in ipairs(BOOKS) do
  local found
  for _, peers in ipairs(peersFolders) do
    local path = peers .. "/xls/" .. name
    local _, status = t.run("test -f " .. q(path))
    if status == 0 then found = path end
  end
  t.eq(found ~= nil, true, name .. " stands in a peers' folder")
  if found then paths[#paths + 1] = q(found) end
end

local made = t.checker(("%s %s %s %s"):format(t.python, q(t.here() .. "/xls_custom_views_fixture.py"), q(tmp),
  table.concat(paths, " ")), "the books of custom views")

-- Loads a book, which must say "ok"; nil when it does not load.
local function load(path, what)
  local book = m.CreateBook()
  local loaded = m.Load(book, path)
  t.eq(loaded, true, what .. " loads: " .. m.GetErrorMessage(book))
  if loaded then
    t.eq(m.GetErrorMessage(book), "ok", what .. ": the load's message")
    return book
  end
  m.BookRelease(book)
end

-- Saves the book to path; a second load and save of that copy gives the
-- same bytes.
local function save(book, path, what)
  local saved = m.Save(book, path)
  t.eq(saved, true, what .. " is saved: " .. m.GetErrorMessage(book))
  local again = saved and load(path, what .. "'s copy")
  if again then
    local second = path:gsub("%.xls$", "-again.xls")
    t.eq(m.Save(again, second), true, what .. ": the copy is saved again: " .. m.GetErrorMessage(again))
    t.eq(t.readFile(second) == t.readFile(path), true, what .. ": a second load and save gives the copy's bytes")
    m.BookRelease(again)
  end
end

local facts = {}
-- The copies of each sound book, by the book's name.
local soundCopies = {}
for line in (made or ""):gmatch("[^\n]+") do
  local name, form, path, meant = line:match("^([^\t]+)\t([^\t]+)\t([^\t]+)\t([^\t]+)$")
  if name then
    local what = name .. " " .. form
    local book = load(path, what)
    if book then
      local copy, edited = path:gsub("%.xls$", "-copy.xls"), path:gsub("%.xls$", "-edited.xls")
      save(book, copy, what)
      -- The edit: a number below the cells of the sheet of views (the
      -- first), and the last sheet deleted where it is another.
      local sheet = m.GetSheet(book, 0)
      local row = m.GetLastRow(sheet)
      t.eq(m.WriteNumber(sheet, row, 0, 42), true, what .. ": WriteNumber: " .. m.GetErrorMessage(book))
      local deleted = -1
      if m.GetSheetCount(book) > 1 then
        deleted = m.GetSheetCount(book) - 1
        t.eq(m.DeleteSheet(book, deleted), 1, what .. ": DeleteSheet: " .. m.GetErrorMessage(book))
      end
      save(book, edited, what .. " edited")
      if form == "sound" then
        soundCopies[name] = { copy, edited }
      else
        local sound = soundCopies[name]
        if meant ~= path and sound then
          -- Meant to read as the sound book: its copies are the sound book's.
          t.eq(t.readFile(copy) == t.readFile(sound[1]), true, what .. ": the copy is the sound book's")
          t.eq(t.readFile(edited) == t.readFile(sound[2]), true, what .. ": the edited copy is the sound book's")
        end
        facts[#facts + 1] = table.concat({ name, form, path, meant, copy, edited, row, deleted }, "\t")
      end
      m.BookRelease(book)
    end
  end
end

local factFile = tmp .. "/facts.tsv"
t.writeFile(factFile, table.concat(facts, "\n") .. "\n")
t.checker(("%s %s %s %s"):format(t.python, q(t.here() .. "/xls_custom_views_check.py"), q(tmp), q(factFile)),
  "LibreOffice and Gnumeric show the damaged books, and LibreOffice their copies, as the books they are meant to be")

os.execute("rm -rf " .. q(tmp))
t.finish("xls_custom_views_test")
