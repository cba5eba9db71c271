-- The calls that have no book to hold a message, when an allocation fails.
-- Run by allocation_failures_host, whose allocator makes the n-th
-- allocation of a call fail (once, or that one and every one after it).
--
-- FileExists and DirectoryExists answer what is on the disk or raise
-- "out of memory": a false answer for a file or folder that is there would
-- tell a host it is gone. CreateBook and CreateXMLBook answer a new empty
-- book or 0, and never raise: a book that could not be given its handle is
-- released, which the leak checker of the sanitizers' build sees.
--
--   allocation_failures_host bookless_failures_test.lua
package.path = (arg[0]:match("^(.*)/[^/]*$") or ".") .. "/?.lua;" .. package.path
local t = require "testlib"
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

t.requireFailingAllocator("bookless_failures_test")

local OOM = "out of memory"
local tmp = t.tempDir()
local file = tmp .. "/a file that is there.xls"
t.writeFile(file, "bytes")
local folder = tmp .. "/a folder that is there"
os.execute("mkdir -p " .. t.quote(folder))
local missing = tmp .. "/nothing by this name"

-- The text of a Lua error without the place of the call before it.
local function isOutOfMemory(err)
  return type(err) == "string" and (err == OOM or err:match("^[^\n]*:%d+: (.*)$") == OOM)
end

-- What is wrong with a handle that a create answered (nil when nothing):
-- 0, or a new empty book that can be used and is then released.
local function bookFault(b)
  if b == 0 then return nil end
  if type(b) ~= "number" or b < 0 then return "answered " .. tostring(b) end
  local fault = m.GetSheetCount(b) ~= 0 and "made a book with sheets" or
    (m.AddSheet(b, "Sheet1") == 0 and "made a book that takes no sheet") or nil
  m.BookRelease(b)
  return fault
end

-- Each call, made while allocations fail: the answer it must give when it
-- answers (true, false, or a check of the answer), and whether it may raise
-- "out of memory" instead.
local cases = {
  { "FileExists of a file that is there", function() return m.FileExists(file) end, want = true, raises = true },
  { "FileExists of a folder", function() return m.FileExists(folder) end, want = false, raises = true },
  { "FileExists of nothing", function() return m.FileExists(missing) end, want = false, raises = true },
  { "DirectoryExists of a folder that is there", function() return m.DirectoryExists(folder) end, want = true,
    raises = true },
  { "DirectoryExists of a file", function() return m.DirectoryExists(file) end, want = false, raises = true },
  { "DirectoryExists of nothing", function() return m.DirectoryExists(missing) end, want = false, raises = true },
  { "CreateBook", function() return m.CreateBook() end, check = bookFault, raises = false },
  { "CreateXMLBook", function() return m.CreateXMLBook() end, check = bookFault, raises = false },
}

-- What is wrong with one outcome of a case (nil when nothing).
local function fault(c, ok, value)
  if not ok then
    if c.raises and isOutOfMemory(value) then return nil end
    return "raised " .. tostring(value)
  end
  if c.check then return c.check(value) end
  return value ~= c.want and "answered " .. tostring(value) or nil
end

-- The first exception a thread throws sets up memory of the C++ runtime
-- that it cannot do without: one is thrown before anything fails.
do
  local b = m.CreateBook()
  assert(not m.Load(b, tmp .. "/no such file.xls"))
  m.BookRelease(b)
end

for _, c in ipairs(cases) do
  -- Twice with nothing failing: the first may set up what stays (the
  -- handle registry's room), the second counts.
  for _ = 1, 2 do
    local ok, value = pcall(c[2])
    t.eq(fault(c, ok, value), nil, c[1] .. " with nothing failing")
  end
  failalloc.arm(0, false)
  local ok, value = pcall(c[2])
  local total = failalloc.disarm()
  -- (The book a create made while counting is released here.)
  t.eq(fault(c, ok, value), nil, c[1] .. " while counting")
  for n = 1, total do
    for _, every in ipairs({ false, true }) do
      failalloc.arm(n, every)
      local ok, value = pcall(c[2])
      failalloc.disarm()
      t.eq(fault(c, ok, value), nil, ("%s, allocation %d of %d failing%s"):format(c[1], n, total,
        every and " and every one after" or ""))
    end
  end
  print(("%s makes %d allocations"):format(c[1], total))
end

os.execute("rm -rf " .. t.quote(tmp))
t.finish("bookless_failures_test")
