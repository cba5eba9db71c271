-- Running out of memory is one clean failure. A child lua5.1 under a limit
-- of its address space (`ulimit -v`, 100 MB to 1 GB) loads a book of a
-- million cells, or loads it and saves it over a file that is there; each
-- either succeeds or fails with "out of memory" and nothing else: a failed
-- load leaves the book as it was, a failed save leaves the previous file as
-- it was and nothing beside it. A crash, another message, a changed book or
-- file fails the test, and so does a run where no limit made anything fail
-- or no limit let everything succeed (the limits would then test nothing).
--
--   lua5.1 out_of_memory_test.lua                  the test
--   lua5.1 out_of_memory_test.lua child <op> <format> <book> <target>
--                                                  one child (used by the test)
package.path = (arg[0]:match("^(.*)/[^/]*$") or ".") .. "/?.lua;" .. package.path
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local OUT_OF_MEMORY = "out of memory"
local ROWS, COLS = 50000, 20
local CREATE = { xls = "CreateBook", xlsx = "CreateXMLBook" }

-- The million cells: numbers in even columns, texts in odd ones.
local function writeCells(sheet)
  for r = 0, ROWS - 1 do
    for c = 0, COLS - 1 do
      if c % 2 == 0 then
        assert(m.WriteNumber(sheet, r, c, r * 1.5 + c))
      else
        assert(m.WriteString(sheet, r, c, "text " .. (r * 31 + c) % 20000))
      end
    end
  end
end

-- A child: prints one line "VERDICT <what>" that the test judges.
--   loaded / saved                  it succeeded
--   failed <message>                it failed, and left the book or file as it was
--   changed <what>                  it failed and did not leave them as they were
local function child(op, format, book, target)
  local function verdict(text)
    io.write("VERDICT ", text, "\n")
    io.flush()
  end
  local ok, err = pcall(function()
    local b = m[CREATE[format]]()
    if not b then return verdict("failed no book") end
    local s = m.AddSheet(b, "Before")
    m.WriteString(s, 0, 0, "kept")
    local loaded = m.Load(b, book)
    if not loaded then
      local message = m.GetErrorMessage(b)
      local before = m.GetSheet(b, 0)
      if m.GetSheetCount(b) ~= 1 or m.GetSheetName(before) ~= "Before" or m.ReadString(before, 0, 0) ~= "kept" then
        return verdict("changed the book after a failed load: " .. message)
      end
      return verdict("failed " .. message)
    end
    local sheet = m.GetSheet(b, 0)
    if m.ReadNumber(sheet, ROWS - 1, COLS - 2) ~= (ROWS - 1) * 1.5 + COLS - 2 then
      return verdict("changed the cells read")
    end
    if op == "load" then return verdict("loaded") end
    if m.Save(b, target) then return verdict("saved") end
    local message = m.GetErrorMessage(b)
    local f = io.open(target, "rb")
    local previous = f and f:read("*a")
    if f then f:close() end
    if previous ~= "previous" then return verdict("changed the previous file: " .. message) end
    local folder, name = target:match("^(.*)/([^/]*)$")
    local p = io.popen("ls -a " .. t.quote(folder))
    local listing = p:read("*a")
    p:close()
    if listing:find("." .. name .. ".", 1, true) then return verdict("left a file beside the target: " .. message) end
    verdict("failed " .. message)
  end)
  if not ok then verdict("raised " .. tostring(err)) end
end

if arg[1] == "child" then
  child(arg[2], arg[3], arg[4], arg[5])
  os.exit(0)
end

if os.getenv("CELVO_SANITIZED") then
  -- The sanitizers reserve far more address space than any of the limits.
  t.skipNow("a limit of the address space cannot be set under the sanitizers")
end

local tmp = t.tempDir()
local lua = arg[-1] or "lua5.1"
local limitsMb = { 100, 110, 125, 150, 175, 200, 225, 250, 300, 400, 600, 1000 }
for _, format in ipairs({ "xls", "xlsx" }) do
  local book = ("%s/million.%s"):format(tmp, format)
  local b = m[CREATE[format]]()
  writeCells(m.AddSheet(b, "Data"))
  t.eq(m.Save(b, book), true, format .. ": the book of a million cells saved")
  m.BookRelease(b)
  collectgarbage("collect")
  local outcomes = { succeeded = 0, failed = 0 }
  for _, op in ipairs({ "load", "save" }) do
    for _, mb in ipairs(limitsMb) do
      local target = ("%s/target%d.%s"):format(tmp, mb, format)
      t.writeFile(target, "previous")
      local out, status = t.run(("ulimit -v %d; exec %s %s child %s %s %s %s"):format(mb * 1024, t.quote(lua),
        t.quote(arg[0]), op, format, t.quote(book), t.quote(target)))
      local verdict = out:match("VERDICT ([^\n]*)")
      print(("%s %s under %4d MB: %s"):format(format, op, mb, verdict or ("no verdict, exit status " .. status)))
      local what = ("%s: %s under a limit of %d MB"):format(format, op, mb)
      if verdict == "loaded" or verdict == "saved" then
        outcomes.succeeded = outcomes.succeeded + 1
        t.eq(verdict, op == "load" and "loaded" or "saved", what)
      elseif verdict and verdict:match("^failed ") then
        outcomes.failed = outcomes.failed + 1
        t.eq(verdict, "failed " .. OUT_OF_MEMORY, what)
      else
        t.eq(verdict, "loaded, saved or failed " .. OUT_OF_MEMORY, what .. " (output: " .. out .. ")")
      end
      t.eq(status, 0, what .. ": the child's exit status")
      os.remove(target)
    end
  end
  t.eq(outcomes.failed > 0, true, format .. ": some limit made a load or a save fail")
  t.eq(outcomes.succeeded > 0, true, format .. ": some limit let a load or a save succeed")
  os.remove(book)
end
os.execute("rm -rf " .. t.quote(tmp))
t.finish("out_of_memory_test")
