-- The module loads in the stock interpreter, registers its table and
-- exports nothing but its loader.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local expected = {
  "CreateBook", "CreateXMLBook", "Load", "Save", "BookRelease", "ReadString", "WriteString",
  "ReadNumber", "WriteNumber", "ReadFormula", "WriteFormula", "ReadBool", "WriteBool",
  "WriteBlank", "ClearCells", "GetSheetCount", "GetSheetName", "GetSheetIsHidden",
  "GetSheetIsProtected", "GetFirstRow", "GetLastRow", "GetFirstColumn", "GetLastColumn",
  "GetErrorMessage", "GetCellIsDate", "GetCellIsFormula", "GetCellType", "GetRowIsHidden",
  "GetColumnIsHidden", "GetCellFormat", "SetCellFormat", "AddSheet", "InsertSheet",
  "DeleteSheet", "GetSheet", "GetActiveSheetNumber", "SetActiveSheetNumber", "BookAddFormat",
  "BookGetCustomNumFormat", "BookAddCustomNumFormat", "GetPackedDate", "GetUnpackedDate",
  "GetFormatNumFormat", "SetFormatNumFormat", "DirectoryExists", "FileExists",
}

t.eq(type(m), "table", "require result")
t.eq(rawequal(m, CelvoWrapper), true, "the global CelvoWrapper is the module's table")
t.eq(rawequal(package.loaded["corvantis.ExcelLibrary_0.CelvoWrapper"], m), true, "package.loaded")

local want = {}
for _, name in ipairs(expected) do
  want[name] = true
  t.eq(type(m[name]), "function", name)
end
for name, v in pairs(m) do
  t.eq(want[name], true, "unexpected entry " .. tostring(name) .. " (" .. type(v) .. ")")
end

-- The README's reference of the functions names every function of the
-- table, each on a line of its own that begins with its call, and names no
-- function the table does not have.
do
  local readme = t.readFile(t.here() .. "/../../README.md")
  t.eq(readme ~= nil, true, "the README is read")
  local reference = readme and readme:match("\n## The functions\n(.-)\n## ") or ""
  t.eq(reference ~= "", true, "the README has a section \"The functions\"")
  local described = {}
  for line in reference:gmatch("[^\n]+") do
    -- "| `Name(args)` |", or two functions sharing a row: "| `A(x)`, `B(x)` |".
    local cell = line:match("^| (`[^|]-`) |")
    if cell then
      for name in cell:gmatch("`(%w+)%(") do described[name] = true end
    end
  end
  for name in pairs(m) do
    t.eq(described[name], true, "the README's reference describes " .. tostring(name))
  end
  for name in pairs(described) do
    t.eq(type(m[name]), "function", "the README's reference names the function " .. name)
  end
end

-- Loading a second time gives the same table.
t.eq(rawequal(require "corvantis.ExcelLibrary_0.CelvoWrapper", m), true, "second require")

-- The shared object: one exported symbol, and no Lua library of its own.
local so = os.getenv("CELVO_MODULE_DIR") .. "/corvantis/ExcelLibrary_0/CelvoWrapper.so"
-- The lines a tool prints; the tool must succeed.
local function lines(cmd)
  local text, status = t.run(cmd)
  t.eq(status, 0, cmd .. " succeeds: " .. text)
  local out = {}
  for l in text:gmatch("[^\n]+") do out[#out + 1] = l end
  return out
end
local exported = {}
for _, l in ipairs(lines("nm -D --defined-only '" .. so .. "'")) do
  local kind, name = l:match("^%x*%s+(%a)%s+(%S+)$")
  if kind and kind:match("[TDBRWVi]") then exported[#exported + 1] = name end
end
t.eq(#exported, 1, "exported symbols: " .. table.concat(exported, " "))
t.eq(exported[1], "luaopen_corvantis_ExcelLibrary_0_CelvoWrapper", "the exported symbol")
local needs = {}
for _, l in ipairs(lines("objdump -p '" .. so .. "'")) do
  local needed = l:match("NEEDED%s+(%S+)")
  if needed then
    needs[#needs + 1] = needed
    t.eq(needed:find("lua") == nil, true, "links " .. needed)
  end
end
-- Seeing the C library proves the list was read at all.
t.eq(table.concat(needs, " "):find("libc%.so") ~= nil, true, "the libraries it needs were listed: " ..
  table.concat(needs, " "))

t.finish("module")
