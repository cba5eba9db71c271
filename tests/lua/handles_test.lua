-- Handles and integer arguments as the interpreter sees them: handle 0
-- gives no results, an unknown handle raises "invalid handle", arguments are
-- checked before anything else and whole numbers are truncated toward zero;
-- a handle past 32 bits is an unknown one.
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

-- Every function that takes a handle first (its README row names a book,
-- a sheet or a format first), with arguments of the right types: 0 for a
-- further handle, 1 for any other (Lua takes the number for a text too).
local calls = {}
for _, f in ipairs(t.functions(m)) do
  if t.takesHandle(f) then
    local args = t.argumentsOf(f, { book = 0, sheet = 0, format = 0 })
    calls[#calls + 1] = { f.name, unpack(args, 2, #f.params) }
  else
    -- The others take no handle first: given 0 there, they still answer.
    local args = t.argumentsOf(f, {})
    args[1] = args[1] and 0
    local r = t.pack(pcall(m[f.name], unpack(args, 1, #f.params)))
    t.eq(r[1] and r.n > 1, true, f.name .. " takes no handle first: it answers a call with 0 first")
    if type(r[2]) == "number" then pcall(m.BookRelease, r[2]) end  -- a book it made
  end
end

local function invoke(c, handle)
  return m[c[1]](handle, unpack(c, 2))
end

-- Values read as the handle 0 and as handles that were never given out
-- (past 32 bits whatever their low bits: 2^32 is no handle 0).
local zeros = { 0, 0.5, -0.99 }
local unknown = { 2 ^ 31 - 1, -1, -2 ^ 31, 2 ^ 31, 2 ^ 32 - 1, 2 ^ 32 + 2 ^ 31 - 1, 2 ^ 32, -2 ^ 32, 2 ^ 63, 2 ^ 64,
  1e300, -1e300, 1 / 0, -1 / 0, 0 / 0 }

for _, c in ipairs(calls) do
  for _, h in ipairs(zeros) do
    local r = t.pack(invoke(c, h))
    t.eq(r.n, 0, ("%s(%s, ...) results"):format(c[1], tostring(h)))
  end
  for _, h in ipairs(unknown) do
    local err = t.errorOf(invoke, c, h) or "no error"
    t.eq(err:match("bad argument #1 to '[^']*' %(invalid handle%)") ~= nil, true,
         ("%s(%s, ...) raises: %s"):format(c[1], tostring(h), err))
  end
end

-- All arguments are read first: a wrong one raises even with handle 0.
local bad = {
  { { "WriteBool", 0, 1, 2, true }, "bad argument #4 to '[^']*' %(number expected, got boolean%)" },
  { { "WriteBool", 0, 1, 2, false }, "bad argument #4 to '[^']*' %(number expected, got boolean%)" },
  { { "ReadString", 0, 1 }, "bad argument #3 to '[^']*' %(number expected, got no value%)" },
  { { "WriteString", 0, 1, 1, {} }, "bad argument #4 to '[^']*' %(string expected, got table%)" },
  { { "GetPackedDate", 0, 2000, 1, 1, 0, 0, 0, "x" }, "bad argument #8 to '[^']*' %(number expected, got string%)" },
  { { "GetSheetCount", true }, "bad argument #1 to '[^']*' %(number expected, got boolean%)" },
  { { "GetSheetCount", nil }, "bad argument #1 to '[^']*' %(number expected, got no value%)" },
  { { "FileExists", true }, "bad argument #1 to '[^']*' %(string expected, got boolean%)" },
}
for _, b in ipairs(bad) do
  local c = b[1]
  local err = t.errorOf(m[c[1]], unpack(c, 2, table.maxn(c))) or "no error"
  t.eq(err:match(b[2]) ~= nil, true, c[1] .. " raises: " .. err)
end

-- A direct call names the function in the message.
local ok, err = pcall(function() local r = m.ReadString(987654, 0, 0) return r end)
t.eq(ok, false, "ReadString with an unknown handle fails")
t.eq(tostring(err):match("bad argument #1 to 'ReadString' %(invalid handle%)") ~= nil, true, tostring(err))

-- Strings that read as numbers are numbers, as in every Lua C function.
t.eq(t.pack(m.GetSheetCount("0")).n, 0, "handle given as the text '0'")

-- With an engine present: released and wrong-kind handles.
local book = m.CreateBook()
if book ~= 0 then
  local sheet = m.AddSheet(book, "one")
  t.eq(t.errorOf(m.GetSheetCount, sheet) ~= nil, true, "a sheet handle is no book")
  m.BookRelease(book)
  t.eq(t.errorOf(m.GetSheetCount, book) ~= nil, true, "a released book")
  t.eq(t.errorOf(m.GetSheetName, sheet) ~= nil, true, "a sheet of a released book")
end

-- Every function that takes a handle first refuses a live handle of
-- another kind there, its other arguments being right.
if book ~= 0 then
  local b = m.CreateBook()
  local objects = { book = b, sheet = m.AddSheet(b, "one"), format = m.BookAddFormat(b, 0) }
  for _, f in ipairs(t.functions(m)) do
    local kind = t.HANDLE_KINDS[f.params[1] or ""]
    for other, h in pairs(objects) do
      if kind and other ~= kind then
        local args = t.argumentsOf(f, objects)
        args[1] = h
        local err = t.errorOf(m[f.name], unpack(args, 1, #f.params)) or "no error"
        t.eq(err:match("bad argument #1 to '[^']*' %(invalid handle%)") ~= nil, true,
             ("%s given a %s handle for its %s raises: %s"):format(f.name, other, kind, err))
      end
    end
  end
  m.BookRelease(b)
end

-- A handle that has just answered stops answering the moment its object
-- goes, and never answers for another kind.
if book ~= 0 then
  local endings = {
    { "BookRelease ends the book's sheets", function(b) m.BookRelease(b) end },
    { "DeleteSheet ends the deleted sheet", function(b) m.DeleteSheet(b, 0) end },
    { "Load ends the sheets it replaces", function(b)
      local path = t.tempDir() .. "/replaced.xls"
      t.eq(m.Save(b, path), true, "Load ends the sheets it replaces: Save")
      t.eq(m.Load(b, path), true, "Load ends the sheets it replaces: Load")
    end },
  }
  for _, e in ipairs(endings) do
    local b = m.CreateBook()
    local s = m.AddSheet(b, "one")
    m.AddSheet(b, "two")
    t.eq(m.WriteNumber(s, 0, 0, 1.5), true, e[1] .. ": write before")
    t.eq(m.ReadNumber(s, 0, 0), 1.5, e[1] .. ": read before")
    t.eq(t.errorOf(m.GetSheetCount, s) ~= nil, true, e[1] .. ": the sheet handle is no book")
    t.eq(m.GetSheetName(s), "one", e[1] .. ": the sheet still answers after the wrong kind")
    e[2](b)
    t.eq(t.errorOf(m.ReadNumber, s, 0, 0) ~= nil, true, e[1] .. ": read after")
    pcall(m.BookRelease, b)  -- the first ending has released it already
    t.eq(t.errorOf(m.GetSheetCount, b) ~= nil, true, e[1] .. ": the released book")
  end
else
  print("no .xls engine in this build: released-handle checks left to the C++ tests")
end

t.finish("handles")
