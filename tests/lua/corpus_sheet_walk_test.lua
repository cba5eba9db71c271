-- Every sheet of every book of the corpus, walked by index: for each index
-- below GetSheetCount, GetSheet gives a handle and GetSheetName a name, in
-- both formats, whatever the sheet's kind (worksheets, chart sheets, dialog
-- and macro sheets, hidden ones). The books are those of the corpus folder
-- (CELVO_CORPUS) and of the three folders of real books the peers open
-- (CELVO_CORPUS_PEERS, CELVO_CORPUS_PEERS_NEW and CELVO_CORPUS_PEERS_NEXT,
-- when they are given); a book that does not load is left
-- to the tests of loading. Books known to hold each kind of sheet must be
-- among those walked, with the names the peers show in order.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local corpus = t.requireCorpus()
local folders = { corpus }
for _, peers in ipairs({ t.corpusPeers, t.corpusPeersNew, t.corpusPeersNext }) do
  if peers ~= "" then folders[#folders + 1] = peers end
end

-- Books whose sheets are of every kind, with their names in tab order.
local known = {
  ["xlsx/poi__xlmmacro.xlsm"] = { "Macro1", "Sheet1", "Sheet2" },
  ["xls/calamine__any_sheets.xls"] = true,
  ["xls/sheetjs__BlankSheetTypes.xls"] = true,
  ["xlsx/sheetjs__BlankSheetTypes.xlsm"] = true,
  ["xls/poi__60405.xls"] = true,
}
local walked = {}

local formats = { { dir = "xls", create = m.CreateBook }, { dir = "xlsx", create = m.CreateXMLBook } }
local books, sheets = 0, 0
for _, folder in ipairs(folders) do
  for _, fmt in ipairs(formats) do
    local p = assert(io.popen("ls " .. t.quote(folder .. "/" .. fmt.dir) .. " 2>/dev/null"))
    for f in p:lines() do
      local book = fmt.create()
      if m.Load(book, folder .. "/" .. fmt.dir .. "/" .. f) then
        local names = {}
        for i = 0, m.GetSheetCount(book) - 1 do
          local s = m.GetSheet(book, i)
          t.eq(s ~= 0, true, ("%s: sheet %d has a handle: %s"):format(f, i, m.GetErrorMessage(book)))
          if s ~= 0 then
            local name = m.GetSheetName(s)
            t.eq(type(name), "string", ("%s: sheet %d has a name"):format(f, i))
            names[#names + 1] = name
            sheets = sheets + 1
          end
        end
        books = books + 1
        walked[fmt.dir .. "/" .. f] = names
      end
      m.BookRelease(book)
    end
    p:close()
  end
end

for file, want in pairs(known) do
  t.eq(walked[file] ~= nil, true, file .. " is among the books walked")
  if type(want) == "table" and walked[file] then
    t.eq(table.concat(walked[file], "|"), table.concat(want, "|"), file .. ": the names of its sheets")
  end
end
t.eq(books > 100, true, ("books walked: %d, sheets: %d"):format(books, sheets))
t.finish("corpus_sheet_walk_test")
