-- The same book gives the same bytes whatever machine saves it. A book of
-- each format, large enough that its sheet is more than a few megabytes of
-- markup, is made and saved in child processes pinned to one processor, to
-- two, and free on every processor the test may use, the last one some
-- seconds after the first (a ZIP entry's time has a step of two seconds);
-- the files are compared byte for byte. A book loaded and saved again is
-- compared the same way.
--
--   lua5.1 same_bytes_test.lua                      the test
--   lua5.1 same_bytes_test.lua save <format> <file> [<loaded from>]   one child
package.path = (arg[0]:match("^(.*)/[^/]*$") or ".") .. "/?.lua;" .. package.path

local ROWS, COLS = 40000, 10

if arg[1] == "save" then
  local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"
  local format, file, from = arg[2], arg[3], arg[4]
  local book = format == "xlsx" and m.CreateXMLBook() or m.CreateBook()
  if from then
    assert(m.Load(book, from), m.GetErrorMessage(book))
    m.WriteString(m.GetSheet(book, 0), 0, 0, "changed after the load")
  else
    local sheet = m.AddSheet(book, "Data")
    local dated = m.BookAddFormat(book, 0)
    m.SetFormatNumFormat(dated, m.BookAddCustomNumFormat(book, "yyyy-mm-dd hh:mm"))
    for r = 0, ROWS - 1 do
      for c = 0, COLS - 1 do
        if c % 3 == 0 then
          m.WriteNumber(sheet, r, c, r * 1.25 + c / 7)
        elseif c % 3 == 1 then
          m.WriteString(sheet, r, c, "text " .. (r * 17 + c) % 5000)
        else
          m.WriteNumber(sheet, r, c, 40000 + r / 24)
          m.SetCellFormat(sheet, r, c, dated)
        end
      end
    end
    m.WriteFormula(sheet, ROWS, 0, "SUM(A1:A10)")
    m.WriteBool(sheet, ROWS, 1, 1)
    local notes = m.AddSheet(book, "Notes")
    m.WriteString(notes, 0, 0, "a second sheet")
  end
  assert(m.Save(book, file), m.GetErrorMessage(book))
  m.BookRelease(book)
  return
end

local t = require "testlib"

t.requireCommand("taskset", "util-linux taskset")

-- The processors this test may use, from its affinity.
local function allowedProcessors()
  local f = assert(io.open("/proc/self/status"))
  local list
  for line in f:lines() do
    list = list or line:match("^Cpus_allowed_list:%s*(%S+)")
  end
  f:close()
  local cpus = {}
  for part in assert(list, "no Cpus_allowed_list"):gmatch("[^,]+") do
    local a, b = part:match("^(%d+)-(%d+)$")
    a, b = tonumber(a or part), tonumber(b or part)
    for cpu = a, b do cpus[#cpus + 1] = cpu end
  end
  return cpus
end

local cpus = allowedProcessors()
local masks = {
  { "one processor", tostring(cpus[1]) },
  { "two processors", cpus[1] .. "," .. (cpus[2] or cpus[1]) },
  { "every processor allowed", table.concat(cpus, ",") },
}
if #cpus < 2 then print("NOTE only one processor is allowed here: every mask is that one") end

local lua = arg[-1] or "lua5.1"
local self = arg[0]
-- The children load the module as this script does, with the sanitizer
-- runtimes when they are preloaded.
local preload = os.getenv("LD_PRELOAD")
local env = ("env LUA_CPATH=%s LUA_PATH=%s %s"):format(t.quote(os.getenv("LUA_CPATH") or ""),
  t.quote(os.getenv("LUA_PATH") or ""), preload and ("LD_PRELOAD=" .. t.quote(preload)) or "")

local function saveIn(mask, format, file, from)
  local out, status = t.run(("taskset -c %s %s %s %s save %s %s %s"):format(mask, env, t.quote(lua), t.quote(self),
    format, t.quote(file), from and t.quote(from) or ""))
  t.eq(status, 0, ("the save of a %s book on %s ended well: %s"):format(format, mask, out))
end

local dir = t.tempDir()
for _, format in ipairs({ "xls", "xlsx" }) do
  for _, loaded in ipairs({ false, true }) do
    local what = format .. (loaded and ", loaded and saved again" or ", made")
    local first
    local source = dir .. "/source." .. format
    if loaded then saveIn(masks[1][2], format, source) end
    for i, mask in ipairs(masks) do
      -- The last save comes after a full step of a ZIP entry's time.
      if i == #masks then os.execute("sleep 2.1") end
      local file = ("%s/%d.%s"):format(dir, i, format)
      saveIn(mask[2], format, file, loaded and source or nil)
      local bytes = t.readFile(file)
      t.eq(bytes ~= nil and #bytes > 1000000, true, what .. ": a file of some megabytes saved on " .. mask[1])
      if i == 1 then
        first = bytes
      elseif bytes and first then
        local same = bytes == first
        t.eq(same, true, ("%s: the file saved on %s is the file saved on %s"):format(what, mask[1], masks[1][1]))
        if not same then
          local at = 1
          while at <= #bytes and bytes:byte(at) == first:byte(at) do at = at + 1 end
          print(("  %d and %d bytes, the first difference at byte %d"):format(#first, #bytes, at - 1))
        end
      end
    end
  end
end
os.execute("rm -rf " .. t.quote(dir))
t.finish(arg[0])
