-- The verdicts of the test library: exit statuses of outside programs as
-- run() gives them, and the checker rule (exit status 0 and a closing END
-- line), under lua5.1 and LuaJIT alike.
local t = require "testlib"

local out, status = t.run("echo out; echo err >&2; exit 3")
t.eq(out, "out\nerr\n", "output of both streams")
t.eq(status, 3, "exit status")
t.eq(select(2, t.run("sh -c 'kill -9 $$'")), 137, "killed by a signal")
t.eq(select(2, t.run("kill -9 $$")), -1, "the shell itself killed")
t.eq(select(2, t.run("no-such-program-here")), 127, "missing program")
t.eq(t.run("printf %s " .. t.quote("it's $HOME")), "it's $HOME", "quoted word")
t.eq(t.haveCommand("sh"), true, "sh is there")
t.eq(t.haveCommand("no-such-program-here"), false, "a missing command")

-- What a save left beside its target: the new file of the whole name or of
-- the start of it, and no other file; a folder that cannot be listed is
-- never clean.
local folder = t.tempDir()
local hex = "0123456789abcdef"
for _, name in ipairs({ "book.xlsx", ".book.xlsx." .. hex, ".book.xl." .. hex, ".." .. hex, ".book.xlsx",
  ".book.xlsx.0123", ".other.xlsx." .. hex, "book.xlsx." .. hex }) do
  t.writeFile(folder .. "/" .. name, "")
end
local left = t.leftBeside(folder, "book.xlsx")
table.sort(left)
t.eq(table.concat(left, " "), table.concat({ ".." .. hex, ".book.xl." .. hex, ".book.xlsx." .. hex }, " "),
  "what a save left beside its target")
t.eq(#t.leftBeside(folder .. "/none", "book.xlsx"), 1, "a folder that cannot be listed")
os.execute("rm -rf " .. t.quote(folder))

-- Each checker run on its own counts: one check, failed or not (the
-- failures these cases print are expected).
local cases = {
  { "printf 'a 1\\nEND 1 check\\n'", true, "a 1\n" },
  { "echo END", true, "" },
  { "true", false },                                 -- prints nothing
  { "echo 'a 1'", false },                           -- stops before its end
  { "printf 'FAIL x\\nEND\\n'; exit 1", false },     -- the exit status counts
  { "no-such-checker-program", false },              -- missing
}
for _, c in ipairs(cases) do
  local checked, failed = t.checked, t.failed
  local body = t.checker(c[1], "a case of testlib_test")
  local passed = t.failed == failed
  t.checked, t.failed = checked, failed
  t.eq(passed, c[2], "verdict of " .. c[1])
  t.eq(body, c[3], "body of " .. c[1])
end

-- A checker that cannot run marks the script skipped, not failed.
local checked, failed = t.checked, t.failed
local body = t.checker("echo 'SKIP LibreOffice (soffice) is not installed'; exit 77", "skip")
local counted = t.checked ~= checked or t.failed ~= failed
t.eq(body, nil, "skipped body")
t.eq(counted, false, "a skip is no check")
t.eq(t.skipped, "LibreOffice (soffice) is not installed", "skip reason")
t.skipped = nil

-- The functions a README describes: the calls that begin a row of the
-- section "The functions" (two in a row too), with their parameters in
-- order; no call elsewhere, and none out of a row's first cell.
local readme = table.concat({
  "# Title", "", "| `Outside(book)` | before the section |", "",
  "## The functions", "",
  "| Function | On success |",
  "|----------|------------|",
  "| `Make()` | handle of a new book |",
  "| `Put(sheet, row, col, text)` | true; like `Other(x)` |",
  "| `First(sheet)`, `Last(sheet)` | the first, last row |",
  "A line of text naming `Prose(book)`.",
  "| `Copy(book, format)` | handle |",
  "", "## After", "", "| `Later(book)` | after the section |", "",
}, "\n")
local described = t.describedFunctions(readme)
local seen = {}
for name, params in pairs(described) do seen[#seen + 1] = name .. "(" .. table.concat(params, ",") .. ")" end
table.sort(seen)
t.eq(table.concat(seen, " "), "Copy(book,format) First(sheet) Last(sheet) Make() Put(sheet,row,col,text)",
     "the functions a README describes")
t.eq(select(2, t.describedFunctions("# No functions\n")), "the README has no section \"The functions\"",
     "a README without the section")
-- Who takes a handle first, and the arguments of a call.
local fake = { Make = 1, Put = 1, First = 1, Last = 1, Copy = 1 }
local kinds = {}
for name in pairs(fake) do
  local f = { name = name, params = described[name] }
  kinds[#kinds + 1] = name .. "=" .. tostring(t.takesHandle(f)) .. ":" ..
    table.concat(t.argumentsOf(f, { book = "B", sheet = "S", format = "F" }), ",")
end
table.sort(kinds)
t.eq(table.concat(kinds, " "), "Copy=true:B,F First=true:S Last=true:S Make=false: Put=true:S,1,1,1",
     "who takes a handle first, and the arguments of a call")
-- The functions of a table take their parameters from the project's
-- README, and one it does not describe is an error, never left out.
local listed = t.functions({ Save = print, CreateBook = print })
t.eq(#listed .. " " .. listed[1].name .. "(" .. table.concat(listed[1].params, ",") .. ") " .. listed[2].name ..
     "(" .. table.concat(listed[2].params, ",") .. ")", "2 CreateBook() Save(book,path)", "the functions of a table")
local err = t.errorOf(t.functions, { Save = print, NoSuchFunction = print }) or "no error"
t.eq(err:find("does not describe the function NoSuchFunction", 1, true) ~= nil, true, "an undescribed function: " .. err)

t.finish("testlib")
