-- Running out of memory is one clean failure. A child lua5.1 under a limit
-- of its address space (`ulimit -v`, 60 MB to 1 GB) loads a book of a
-- million cells, or loads it and saves it over a file that is there (also
-- with only a few megabytes left below the limit once it is loaded, so that
-- the save itself runs out); each either succeeds or fails with "out of memory" and nothing else: a failed
-- load leaves the book as it was, a failed save leaves the previous file as
-- it was and nothing beside it (the targets' names are of the longest
-- length, so that the new file is named after a part of the name). A crash, another message, a changed book or
-- file fails the test, and so does a run where no limit made a load fail,
-- none made a save fail after its load or none let everything succeed (the
-- limits would then test less).
--
--   lua5.1 out_of_memory_test.lua                  the test
--   lua5.1 out_of_memory_test.lua child <op> <format> <book> <target> <limit MB> <left MB>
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
--   load failed <message>           the load failed and left the book as it was
--   save failed <message>           the save failed and left the previous file
--                                   as it was, and nothing beside it
--   setup failed <message>          the book to load into could not be made
--   changed <what>                  it failed and did not leave them as they were
local function child(op, format, book, target, limitMb, leftMb)
  local function verdict(text)
    io.write("VERDICT ", text, "\n")
    io.flush()
  end
  local ok, err = pcall(function()
    local b = m[CREATE[format]]()
    if not b then return verdict("failed no book") end
    local s = m.AddSheet(b, "Before")
    if not s or not m.WriteString(s, 0, 0, "kept") then return verdict("setup failed " .. m.GetErrorMessage(b)) end
    local loaded = m.Load(b, book)
    if not loaded then
      local message = m.GetErrorMessage(b)
      local before = m.GetSheet(b, 0)
      if m.GetSheetCount(b) ~= 1 or m.GetSheetName(before) ~= "Before" or m.ReadString(before, 0, 0) ~= "kept" then
        return verdict("changed the book after a failed load: " .. message)
      end
      return verdict("load failed " .. message)
    end
    local sheet = m.GetSheet(b, 0)
    if m.ReadNumber(sheet, ROWS - 1, COLS - 2) ~= (ROWS - 1) * 1.5 + COLS - 2 then
      return verdict("changed the cells read")
    end
    if op == "load" then return verdict("loaded") end
    local ballast
    if op == "squeezed" then
      -- Only `leftMb` of the address space is left for the save.
      local f = assert(io.open("/proc/self/status"))
      local sizeKb = tonumber(f:read("*a"):match("VmSize:%s*(%d+)"))
      f:close()
      -- Distinct strings of a megabyte each, made one at a time.
      local mb = math.floor(((limitMb - leftMb) * 1024 - sizeKb) / 1024)
      local filler = string.rep("x", 1024 * 1024 - 16)
      ballast = {}
      for i = 1, mb do ballast[i] = ("%16d"):format(i) .. filler end
    end
    if m.Save(b, target) then return verdict("saved") end
    local message = m.GetErrorMessage(b)
    local f = io.open(target, "rb")
    local previous = f and f:read("*a")
    if f then f:close() end
    if previous ~= "previous" then return verdict("changed the previous file: " .. message) end
    local folder, name = target:match("^(.*)/([^/]*)$")
    local left = t.leftBeside(folder, name)
    if #left > 0 then return verdict("left a file beside the target: " .. left[1] .. ": " .. message) end
    verdict("save failed " .. message)
    return ballast
  end)
  if not ok then verdict("raised " .. tostring(err)) end
end

if arg[1] == "child" then
  child(arg[2], arg[3], arg[4], arg[5], tonumber(arg[6]), tonumber(arg[7]))
  os.exit(0)
end

if os.getenv("CELVO_SANITIZED") then
  -- The sanitizers reserve far more address space than any of the limits.
  t.skipNow("a limit of the address space cannot be set under the sanitizers")
end

local tmp = t.tempDir()
local lua = arg[-1] or "lua5.1"
-- From about the least the interpreter and the module start in; then a
-- generous limit with only a little of it left for the save.
local runs = {}
for _, op in ipairs({ "load", "save" }) do
  for _, mb in ipairs({ 60, 80, 90, 100, 125, 150, 200, 300, 500, 1000 }) do
    runs[#runs + 1] = { op = op, limit = mb, left = 0 }
  end
end
for _, left in ipairs({ 4, 8, 16, 32 }) do runs[#runs + 1] = { op = "squeezed", limit = 500, left = left } end
for _, format in ipairs({ "xls", "xlsx" }) do
  local book = ("%s/million.%s"):format(tmp, format)
  local b = m[CREATE[format]]()
  writeCells(m.AddSheet(b, "Data"))
  t.eq(m.Save(b, book), true, format .. ": the book of a million cells saved")
  m.BookRelease(b)
  collectgarbage("collect")
  local outcomes = { succeeded = 0, setup = 0, load = 0, save = 0 }
  for i, run in ipairs(runs) do
    -- Each target's name is as long as a name may be, so that the new file
    -- beside it is named after only the start of it.
    local name = ("target%d"):format(i)
    local target = ("%s/%s%s.%s"):format(tmp, name, ("-"):rep(254 - #name - #format), format)
    t.writeFile(target, "previous")
    local out, status = t.run(("ulimit -v %d; exec %s %s child %s %s %s %s %d %d"):format(run.limit * 1024,
      t.quote(lua), t.quote(arg[0]), run.op, format, t.quote(book), t.quote(target), run.limit, run.left))
    local verdict = out:match("VERDICT ([^\n]*)")
    local what = ("%s: %s under a limit of %d MB%s"):format(format, run.op, run.limit,
      run.left > 0 and (", %d MB left for the save"):format(run.left) or "")
    print(("%s: %s"):format(what, verdict or ("no verdict, exit status " .. status)))
    if verdict == "loaded" or verdict == "saved" then
      outcomes.succeeded = outcomes.succeeded + 1
      t.eq(verdict, run.op == "load" and "loaded" or "saved", what)
    elseif verdict and verdict:match("^%a+ failed ") then
      local failed = verdict:match("^%a+")
      outcomes[failed] = outcomes[failed] + 1
      t.eq(verdict, failed .. " failed " .. OUT_OF_MEMORY, what)
    else
      t.eq(verdict, "loaded, saved or failed with " .. OUT_OF_MEMORY, what .. " (output: " .. out .. ")")
    end
    t.eq(status, 0, what .. ": the child's exit status")
    os.remove(target)
  end
  t.eq(outcomes.load > 0, true, format .. ": some limit made a load fail")
  t.eq(outcomes.save > 0, true, format .. ": some limit made a save fail after the load")
  t.eq(outcomes.succeeded > 0, true, format .. ": some limit let a load or a save succeed")
  os.remove(book)
end
os.execute("rm -rf " .. t.quote(tmp))
t.finish("out_of_memory_test")
