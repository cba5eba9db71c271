-- Benchmark of small files through the Lua module, beside the Python peers:
-- for each file, a new book, a Load of the file (about 5 KB: a sheet of
-- numbers, dates and texts), one read of a number and the book's release.
-- xlrd does the same with a .xls file (open_workbook, one cell_value,
-- release_resources) and openpyxl with a .xlsx file (load_workbook, one
-- cell's value, close); both read the whole book, as a Load does. openpyxl
-- in its read-only mode, which reads the sheet only as far as the cell
-- asked for, is timed too, for information. Many files a process, so that
-- the cost of a file shows beside the cost of starting the process.
--
-- The files are made before any timing, by this driver (through the
-- module), and are the same for every reader: as many copies under names of
-- their own as a process reads. Each reader runs in processes of its own,
-- timed whole from outside (wall time, and processor time in user and
-- system mode): one that reads no file (the start-up: the interpreter and
-- the module or the Python package loaded, and the list of files read) and
-- one that reads them all; the cost of a file is the difference divided by
-- the number of files. The processes of a round run one after the other,
-- pinned to the same processors, and the ratios compare figures of the same
-- round. Prints figures; never fails on them.
--
--   lua5.1 small_files.lua [rounds [files]]  both formats and their peers
--   lua5.1 small_files.lua read <xls|xlsx> <list> <count>  one reader (used by the driver)
local ROW, COL = 3, 2  -- the cell read: a number in every file
-- Each format's rows of eight cells (a file of about 5 KB; a .xls file is
-- never much smaller), its peer and, for .xlsx, the peer's other mode.
local FORMATS = {
  xls = { create = "CreateBook", ext = ".xls", rows = 8, peers = { { who = "xlrd", kind = "xls" } } },
  xlsx = { create = "CreateXMLBook", ext = ".xlsx", rows = 64,
           peers = { { who = "openpyxl", kind = "xlsx" }, { who = "openpyxl-ro", kind = "xlsx-read-only" } } },
}

local mode = arg[1]

-- The paths of the list file, the first `count` of them.
local function readList(list, count)
  local paths = {}
  for line in io.lines(list) do
    if #paths >= count then break end
    paths[#paths + 1] = line
  end
  return paths
end

if mode == "read" then
  local F = assert(FORMATS[arg[2]], "xls or xlsx")
  local count = assert(tonumber(arg[4]))
  local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"
  local paths = readList(arg[3], count)
  local create, Load, GetSheet, ReadNumber, BookRelease = m[F.create], m.Load, m.GetSheet, m.ReadNumber, m.BookRelease
  local sum = 0
  for i = 1, #paths do
    local book = create()
    assert(Load(book, paths[i]), m.GetErrorMessage(book))
    sum = sum + ReadNumber(GetSheet(book, 0), ROW, COL)
    BookRelease(book)
  end
  print(("read %d %.17g"):format(#paths, sum))
  return
end

local rounds = tonumber(arg[1]) or 5
local files = tonumber(arg[2]) or 1000
local lua = arg[-1] or "lua5.1"
local here = arg[0]:match("^(.*)/[^/]*$") or "."
local python = os.getenv("CELVO_PYTHON") or "/usr/bin/python3"
package.path = here .. "/?.lua;" .. package.path
local pin, cpus = require("pinning")()
local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"

local timed = require("timed")
local function run(cmd) return timed.run(pin, cmd) end
local loadavg, median = timed.loadavg, timed.median

local function ms(x) return x and ("%7.3f ms"):format(x * 1000) or "    n/a" end
local function show(x) return x and ("%.3f"):format(x) or "n/a" end

-- The file of a format: a sheet of `rows` rows of eight columns, numbers in
-- the even columns (dates in the first) and texts in the odd ones; then its
-- copies and the list of their paths. Answers the list's path and the
-- file's size.
local function makeFiles(format, folder)
  local F = FORMATS[format]
  local book = m[F.create]()
  local sheet = m.AddSheet(book, "Data")
  local date = m.BookAddFormat(book, 0)
  m.SetFormatNumFormat(date, 14)
  for r = 0, F.rows - 1 do
    m.WriteNumber(sheet, r, 0, 45000 + r)
    m.SetCellFormat(sheet, r, 0, date)
    for c = 1, 7 do
      if c % 2 == 0 then
        m.WriteNumber(sheet, r, c, r * 1.5 + c)
      else
        m.WriteString(sheet, r, c, "text " .. (r * 31 + c))
      end
    end
  end
  local first = ("%s/%s-0%s"):format(folder, format, F.ext)
  assert(m.Save(book, first), m.GetErrorMessage(book))
  m.BookRelease(book)
  local f = assert(io.open(first, "rb"))
  local bytes = f:read("*a")
  f:close()
  local list = ("%s/%s.list"):format(folder, format)
  local out = assert(io.open(list, "w"))
  out:write(first, "\n")
  for i = 1, files - 1 do
    local path = ("%s/%s-%d%s"):format(folder, format, i, F.ext)
    local copy = assert(io.open(path, "wb"))
    copy:write(bytes)
    copy:close()
    out:write(path, "\n")
  end
  out:close()
  return list, #bytes
end

local folder = os.tmpname()
os.remove(folder)
assert(os.execute(("mkdir -m 700 %q"):format(folder)) == 0, "can't make the folder of the files")

print(("a file a time: a new book, Load, one read, release; %d files a process, medians of %d rounds"):format(
  files, rounds))
local self = ("%s %q"):format(lua, arg[0])
local peers = ("%s %q/small_files_peers.py"):format(python, here)
local summary = {}
for _, format in ipairs({ "xls", "xlsx" }) do
  local F = FORMATS[format]
  local list, size = makeFiles(format, folder)
  print(("%s: files of %d bytes (%d rows of 8 cells)"):format(format, size, F.rows))
  local readers = {
    { who = "celvo", cmd = function(n) return ("%s read %s %q %d"):format(self, format, list, n) end },
  }
  for _, p in ipairs(F.peers) do
    readers[#readers + 1] = { who = p.who, cmd = function(n) return ("%s %s %q %d"):format(peers, p.kind, list, n) end }
  end
  local figures = {}
  for _, r in ipairs(readers) do figures[r.who] = { start = {}, startCpu = {}, file = {}, fileCpu = {}, ratio = {}, ratioCpu = {} } end
  for round = 1, rounds do
    local perFile = {}
    for _, r in ipairs(readers) do
      local f = figures[r.who]
      local outStart, wallStart, cpuStart = run(r.cmd(0))
      local outAll, wallAll, cpuAll = run(r.cmd(files))
      if not (wallStart and wallAll and outStart:match("^read 0") and outAll:match("^read " .. files .. " ")) then
        print(("  %-11s round %d failed: %s %s"):format(r.who, round, outStart:gsub("\n", " "), outAll:gsub("\n", " ")))
      else
        f.start[#f.start + 1], f.startCpu[#f.startCpu + 1] = wallStart, cpuStart
        f.file[#f.file + 1] = (wallAll - wallStart) / files
        f.fileCpu[#f.fileCpu + 1] = (cpuAll - cpuStart) / files
        perFile[r.who] = { f.file[#f.file], f.fileCpu[#f.fileCpu] }
      end
    end
    local ours = perFile.celvo
    local line = ("  round %d, load average %s: a file (cpu) celvo %s"):format(round, loadavg(), ms(ours and ours[2]))
    for i = 2, #readers do
      local who = readers[i].who
      local theirs = perFile[who]
      line = line .. (", %s %s"):format(who, ms(theirs and theirs[2]))
      if ours and theirs and theirs[1] > 0 and theirs[2] > 0 then
        local f = figures[who]
        f.ratio[#f.ratio + 1], f.ratioCpu[#f.ratioCpu + 1] = ours[1] / theirs[1], ours[2] / theirs[2]
      end
    end
    print(line)
  end
  for _, r in ipairs(readers) do
    local f = figures[r.who]
    print(("  %-11s a file %s wall %s cpu | start-up of the process %s wall %s cpu"):format(r.who,
      ms(median(f.file)), ms(median(f.fileCpu)), ms(median(f.start)), ms(median(f.startCpu))))
  end
  for i = 2, #readers do
    local who = readers[i].who
    local line = ("%s: a file takes %s of %s's wall time (%s of its cpu)"):format(format,
      show(median(figures[who].ratio)), who, show(median(figures[who].ratioCpu)))
    print("  " .. line)
    summary[#summary + 1] = line
  end
end
os.execute(("rm -rf %q"):format(folder))
print(("median of %d rounds, %d files a process:"):format(rounds, files))
for _, line in ipairs(summary) do print("  " .. line) end
local nproc = io.popen("nproc")
local processors = nproc:read("*l") or "?"
nproc:close()
print(("load average now %s on %s processors (the processes pinned to %s); on a busy machine the cpu ratios"
  .. " are the steadier figures"):format(loadavg(), processors, pin ~= "" and cpus or "none"))
