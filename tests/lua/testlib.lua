-- Checks for the Lua test scripts: each failed check is printed, and
-- finish() ends the script with a non-zero status when any failed.
--
-- Outside programs: in Lua 5.1 and LuaJIT, io.popen(cmd):close() answers
-- true whatever the command's exit status, so never judge a program by it.
-- M.run gives the output and the real exit status; M.checker runs a checker
-- script (tests/tools/checklib.py) and counts as a check that passes only
-- when the checker exits with 0 after its closing "END" line.
--
-- Skipping: a script that cannot run because something it needs is missing
-- (the corpus folder, LibreOffice, a reader) calls M.skip or one of the
-- M.require* functions; finish() then exits with M.SKIP_STATUS, which CTest
-- shows as skipped (and the test command fails on). Failed checks still
-- fail the script.
local M = { failed = 0, checked = 0, SKIP_STATUS = 77 }

function M.eq(got, want, what)
  M.checked = M.checked + 1
  if got ~= want then
    M.failed = M.failed + 1
    print(("FAIL %s: got %s, want %s"):format(what, tostring(got), tostring(want)))
  end
end

-- The values of a call, packed with their count.
function M.pack(...)
  return { n = select('#', ...), ... }
end

-- The message of the error that f(...) raises, or nil when it raises none.
function M.errorOf(f, ...)
  local ok, err = pcall(f, ...)
  if ok then return nil end
  return tostring(err)
end

-- The folder of the running test script.
function M.here()
  return (arg[0]:match("^(.*)/[^/]*$") or ".")
end

-- The system python3 that has the independent readers installed.
M.python = os.getenv("CELVO_PYTHON")
if not M.python or M.python == "" then M.python = "/usr/bin/python3" end

-- The corpus folder of real files, or "" when the test command gave none.
M.corpus = os.getenv("CELVO_CORPUS") or ""
-- The folder of real books in malformed forms that the peers open, or ""
-- when the test command gave none; the second folder of such books, taken
-- by the same rules; and the third, of such books that are to load once the
-- open issues land, which may hold none (its books move to the second once
-- they load).
M.corpusPeers = os.getenv("CELVO_CORPUS_PEERS") or ""
M.corpusPeersNew = os.getenv("CELVO_CORPUS_PEERS_NEW") or ""
M.corpusPeersNext = os.getenv("CELVO_CORPUS_PEERS_NEXT") or ""

-- The fields of a line of tab-separated values (a checker's output, a
-- manifest), empty ones among them.
function M.fields(line)
  local fields = {}
  for field in (line .. "\t"):gmatch("([^\t]*)\t") do fields[#fields + 1] = field end
  return fields
end

-- A path as one shell word.
function M.quote(s)
  return "'" .. tostring(s):gsub("'", "'\\''") .. "'"
end

-- The bytes of a file, or nil when it cannot be read.
function M.readFile(path)
  local f = io.open(path, "rb")
  if not f then return nil end
  local s = f:read("*a")
  f:close()
  return s
end

function M.writeFile(path, data)
  local f = assert(io.open(path, "wb"))
  f:write(data)
  f:close()
end

-- A new scratch folder.
function M.tempDir()
  local tmp = os.tmpname()
  os.remove(tmp)
  os.execute("mkdir -p " .. M.quote(tmp))
  return tmp
end

local STATUS_MARK = "\ncelvo-exit-status "

-- The output (both streams) and the exit status of an outside program,
-- which runs without the sanitizer runtimes a test may preload. The status
-- is -1 when the shell gave none.
function M.run(cmd)
  local p = assert(io.popen("unset LD_PRELOAD; (" .. cmd .. ") </dev/null 2>&1; printf '" ..
    STATUS_MARK:gsub("\n", "\\n") .. "%d\\n' $?"))
  local out = p:read("*a")
  p:close()
  local at = out:find(STATUS_MARK, 1, true)
  if not at then return out, -1 end
  local status = tonumber(out:match("^(%d+)", at + #STATUS_MARK)) or -1
  return out:sub(1, at - 1), status
end

-- What a save of the file `name` left in `folder`: the entries named as
-- its new file is, "." .. the name (or the start of it, for a name near the
-- longest a folder allows) .. "." .. 16 hex digits. A folder that cannot be
-- listed gives one entry that says so, so that it is never taken for a
-- clean one.
function M.leftBeside(folder, name)
  local out, status = M.run("ls -A " .. M.quote(folder))
  if status ~= 0 then return { "(the folder cannot be listed: " .. out .. ")" } end
  local left = {}
  for entry in out:gmatch("[^\n]+") do
    local stem = entry:match("^%.(.*)%." .. ("%x"):rep(16) .. "$")
    if stem and name:sub(1, #stem) == stem then left[#left + 1] = entry end
  end
  return left
end

-- True when the shell finds the command.
function M.haveCommand(name)
  local _, status = M.run("command -v " .. M.quote(name) .. " >/dev/null")
  return status == 0
end

-- Records that the script cannot run in full, and why.
function M.skip(reason)
  M.skipped = M.skipped or reason
  print("SKIP " .. reason)
end

-- Ends the script as skipped (failed checks still fail it).
function M.skipNow(reason)
  M.skip(reason)
  M.finish(arg and arg[0] or "test")
end

-- The script ends as skipped when the command is missing.
function M.requireCommand(name, what)
  if not M.haveCommand(name) then M.skipNow(("%s (%s) is not installed"):format(what, name)) end
end

function M.requireLibreOffice()
  M.requireCommand("soffice", "LibreOffice")
end

-- The corpus folder; the script ends as skipped when none is given, and
-- fails when the folder given does not exist.
function M.requireCorpus()
  if M.corpus == "" then M.skipNow("the corpus folder is not given (set CELVO_CORPUS_DIR)") end
  local _, status = M.run("test -d " .. M.quote(M.corpus))
  if status ~= 0 then
    M.eq(false, true, "the corpus folder " .. M.corpus .. " exists")
    M.finish(arg and arg[0] or "test")
  end
  return M.corpus
end

-- The peers' three folders of books, in a list; the script ends as skipped
-- when one is not given, and fails when a folder given does not exist.
function M.requireCorpusPeers()
  if M.corpusPeers == "" then M.skipNow("the peers' corpus folder is not given (set CELVO_CORPUS_PEERS_DIR)") end
  if M.corpusPeersNew == "" then
    M.skipNow("the peers' second folder is not given (set CELVO_CORPUS_PEERS_NEW_DIR)")
  end
  if M.corpusPeersNext == "" then
    M.skipNow("the peers' third folder is not given (set CELVO_CORPUS_PEERS_NEXT_DIR)")
  end
  for _, folder in ipairs({ M.corpusPeers, M.corpusPeersNew, M.corpusPeersNext }) do
    local _, status = M.run("test -d " .. M.quote(folder))
    if status ~= 0 then
      M.eq(false, true, "the peers' corpus folder " .. folder .. " exists")
      M.finish(arg and arg[0] or "test")
    end
  end
  return { M.corpusPeers, M.corpusPeersNew, M.corpusPeersNext }
end

-- True for the peers' folder that may hold no book (the third): a test
-- over it then finds none and passes.
function M.mayHoldNoBook(folder)
  return folder ~= "" and folder == M.corpusPeersNext
end

-- The script fails unless it runs in allocation_failures_host, whose
-- allocator fails on demand (the global failalloc).
function M.requireFailingAllocator(name)
  if not failalloc then
    M.eq(false, true, "the script runs in allocation_failures_host, whose allocator fails on demand")
    M.finish(name)
  end
end

-- Book makers of both formats whose books are released together:
--   local formats, releaseAll, releasing = t.bookFormats(m)
-- formats holds { name, create, ext, creator } for .xls and .xlsx; releaseAll
-- releases every book made since its last call; releasing(create) makes one
-- more such maker.
function M.bookFormats(m)
  local made = {}
  local function releasing(create)
    return function()
      local book = create()
      made[#made + 1] = book
      return book
    end
  end
  local function releaseAll()
    for _, book in ipairs(made) do m.BookRelease(book) end
    made = {}
  end
  return {
    { name = "xls", create = releasing(m.CreateBook), ext = ".xls", creator = "CreateBook" },
    { name = "xlsx", create = releasing(m.CreateXMLBook), ext = ".xlsx", creator = "CreateXMLBook" },
  }, releaseAll, releasing
end

-- A new book of the format (one of bookFormats') with sheets of these
-- names, each added checked.
function M.bookWith(m, fmt, ...)
  local book = fmt.create()
  for _, name in ipairs({ ... }) do
    M.eq(m.AddSheet(book, name) ~= 0, true, fmt.name .. ": AddSheet " .. name .. ": " .. m.GetErrorMessage(book))
  end
  return book
end

-- Runs each case of a table over each format: case[2](fmt, dir) in a folder
-- of its own below tmp, the books made released after it. A case marked
-- xlsOnly or xlsxOnly (the reason) runs on that format only and is noted
-- on the other; a case that raises fails.
function M.runCases(formats, cases, tmp, releaseAll)
  for _, fmt in ipairs(formats) do
    for i, c in ipairs(cases) do
      local dir = tmp .. "/" .. fmt.name .. i
      os.execute("mkdir -p " .. M.quote(dir))
      local before = M.failed
      local only = c.xlsOnly and "xls" or c.xlsxOnly and "xlsx"
      if only and fmt.name ~= only then
        print(("NOTE %s: %s: %s"):format(fmt.name, c.xlsOnly or c.xlsxOnly, c[1]))
      else
        local ok, err = pcall(c[2], fmt, dir)
        releaseAll()
        M.eq(ok, true, fmt.name .. ": " .. c[1] .. " raised " .. tostring(err))
      end
      if M.failed > before then print(("in %s: %s"):format(fmt.name, c[1])) end
    end
  end
end

-- Runs a checker as one check named `what`: it passes when the checker
-- exits with 0 and its last line begins with "END". Returns the output
-- before that line, or nil when the check failed or the checker cannot run
-- (exit status 77 with a "SKIP" line: the script is then marked skipped).
function M.checker(cmd, what)
  local out, status = M.run(cmd)
  -- The last line apart from the lines before it, found by one walk over
  -- the output (a pattern that splits it at once takes time in the square
  -- of a long line's length, and checkers print lines of many kilobytes).
  local trimmed = out:gsub("\n+$", "")
  local cut = 0
  for at in trimmed:gmatch("()\n") do cut = at end
  local body, last = trimmed:sub(1, cut), trimmed:sub(cut + 1)
  if status == M.SKIP_STATUS then
    M.skip(out:match("SKIP ([^\n]*)") or ("the checker of " .. what .. " cannot run"))
    return nil
  end
  local ok = status == 0 and last:sub(1, 3) == "END"
  M.checked = M.checked + 1
  if not ok then
    M.failed = M.failed + 1
    print(("FAIL %s: the checker %s (exit status %d)\n%s"):format(what,
      status == 0 and "gave no closing END line" or "failed", status, out))
    return nil
  end
  return body
end

-- The module's functions as the README's reference of them (its section
-- "The functions") describes them: each function has a row there that
-- begins with its call, its parameters named (`Load(book, path)`; two
-- functions may share a row: "| `A(x)`, `B(x)` |"). The tests take their
-- lists of functions from the module's own table and the parameters of
-- each from here, so that a new function needs no test list changed.

-- The parameter names that stand for a handle, each the kind it names.
M.HANDLE_KINDS = { book = "book", sheet = "sheet", format = "format" }

-- The README, found from this file's own place (the C++ tests load this
-- file into states of their own, where no script path is known).
local function readmePath()
  local source = debug.getinfo(1, "S").source
  local folder = source:match("^@(.*)/[^/]*$") or "."
  return folder .. "/../../README.md"
end

-- The functions a README's text describes: name -> its parameter names,
-- in order. nil and the reason when the text has no reference of them.
function M.describedFunctions(readme)
  local reference = readme:match("\n## The functions\n(.-)\n## ")
  if not reference then return nil, "the README has no section \"The functions\"" end
  local described = {}
  for line in reference:gmatch("[^\n]+") do
    local cell = line:match("^| (`[^|]-`) |")
    if cell then
      for name, params in cell:gmatch("`(%w+)%(([^)]*)%)") do
        local list = {}
        for p in params:gmatch("[^,%s]+") do list[#list + 1] = p end
        described[name] = list
      end
    end
  end
  return described
end

-- The functions the project's README describes, as describedFunctions
-- gives them; nil and the reason when it cannot be read.
function M.readmeFunctions()
  local readme = M.readFile(readmePath())
  if not readme then return nil, "the README (" .. readmePath() .. ") cannot be read" end
  return M.describedFunctions(readme)
end

-- The functions of the module's table m, in the order of their names, each
-- as { name = ..., params = { ... } } with the parameters the README gives
-- it. Raises an error for a function the README does not describe, so that
-- no list taken from here leaves one out.
function M.functions(m)
  local described = assert(M.readmeFunctions())
  local list = {}
  for name in pairs(m) do
    local params = described[name]
    if not params then error("the README's reference does not describe the function " .. tostring(name), 2) end
    list[#list + 1] = { name = name, params = params }
  end
  table.sort(list, function(a, b) return a.name < b.name end)
  return list
end

-- True when the function takes a handle first.
function M.takesHandle(f)
  return M.HANDLE_KINDS[f.params[1] or ""] ~= nil
end

-- Arguments for a call of the function: for each parameter that stands for
-- a handle, the value `objects` gives its kind; for any other, `other`
-- (default 1: a number, which Lua takes for a text too).
function M.argumentsOf(f, objects, other)
  local args = {}
  for i, p in ipairs(f.params) do
    local kind = M.HANDLE_KINDS[p]
    if kind then
      args[i] = objects[kind]
    else
      args[i] = other == nil and 1 or other
    end
  end
  return args
end

function M.finish(name)
  print(("%s: %d checks, %d failed"):format(name, M.checked, M.failed))
  if M.failed > 0 then os.exit(1) end
  if M.skipped then
    print("SKIP " .. M.skipped)
    os.exit(M.SKIP_STATUS)
  end
  os.exit(0)
end

return M
