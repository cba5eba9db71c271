-- The cost of growth along the dimensions of a book other than its cells:
-- sheets, formats, rows, texts, terms of a formula, handles of other books,
-- merged ranges and comments.
-- Each dimension is a function that does its work for a size n and answers
-- the processor seconds of the part it measures (what it sets up first is
-- not counted), and a second figure when it measures one (such as the
-- kilobytes a process grew by). Every point runs in a process of its own,
-- pinned to one processor, and the driver prints the figure of each size and
-- the growth exponent between the last two sizes: 1 is in proportion to the
-- work, 0 is flat, and an exponent above 1.3 is marked. Prints figures;
-- never fails on them.
--
--   lua5.1 dimensions.lua [name ...]      every dimension, or those named
--   lua5.1 dimensions.lua one <name> <n>  one point (used by the driver)
--
-- The dimensions stand in the files of the list below, beside this one;
-- each file answers a list of
--   { name = "...", what = "...", sizes = { n1, n2, ... }, expect = "linear" | "flat",
--     run = function(m, n) return seconds[, second figure] end }
-- where "flat" means that the measured work does not grow with n (one call
-- in a larger book), so the exponent should be near 0. A dimension measured
-- in both formats side by side also has
--   formats = { "xls", "xlsx" }, most = { xls = largest n }   (most optional)
-- and its run takes the format, run(m, n, format): each size prints the
-- figure of each format on one line, each with its own exponent, a format
-- left out ("-") past its largest n.
local here = arg[0]:match("^(.*)/[^/]*$") or "."
package.path = here .. "/?.lua;" .. package.path

local FILES = { "dim_sheets", "dim_formats", "dim_cells", "dim_formulas", "dim_handles", "dim_ranges" }

local function dimensions()
  local all, byName = {}, {}
  for _, file in ipairs(FILES) do
    for _, d in ipairs(require(file)) do
      all[#all + 1] = d
      byName[d.name] = d
    end
  end
  return all, byName
end

-- The resident memory of this process in kilobytes, for dimensions that
-- measure what a process keeps.
function residentKb()
  local f = io.open("/proc/self/status")
  if not f then return 0 end
  for line in f:lines() do
    local kb = line:match("^VmRSS:%s+(%d+)")
    if kb then f:close() return tonumber(kb) end
  end
  f:close()
  return 0
end

if arg[1] == "one" then
  package.cpath = (os.getenv("LUA_CPATH") or "") .. ";" .. package.cpath
  local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"
  local _, byName = dimensions()
  local d = assert(byName[arg[2]], "no dimension " .. tostring(arg[2]))
  local seconds, other = d.run(m, assert(tonumber(arg[3])), arg[4])
  print(("%.9f %s"):format(seconds, other and tostring(other) or "-"))
  return
end

local pin = require("pinning")()

local lua = arg[-1] or "lua5.1"
local wanted = {}
for i = 1, #arg do wanted[arg[i]] = true end
local all = dimensions()

-- One point in a process of its own: the seconds and the second figure, or
-- nil and what the process printed.
local function point(d, n, format)
  local p = io.popen(("%s%s %q one %q %d%s 2>&1"):format(pin, lua, arg[0], d.name, n,
    format and (" %q"):format(format) or ""))
  local out = p:read("*a")
  p:close()
  local seconds, other = out:match("^([%d%.e%-]+) (%S+)")
  seconds = tonumber(seconds)
  if not seconds then return nil, out end
  return seconds, other
end

-- The growth exponent from the last point to this one, marked when above
-- the limit of what the dimension expects.
local function exponent(d, last, n, seconds)
  if not (last and last.seconds > 0 and seconds > 0) then return "" end
  local e = math.log(seconds / last.seconds) / math.log(n / last.n)
  local limit = d.expect == "flat" and 0.3 or 1.3
  return ("  exponent %.2f%s"):format(e, e > limit and "  <-- above " .. limit or "")
end

for _, d in ipairs(all) do
  if next(wanted) == nil or wanted[d.name] then
    print(("%s: %s"):format(d.name, d.what))
    if d.formats then
      local last, failed = {}, {}
      for _, n in ipairs(d.sizes) do
        -- A column of each format, as wide as its longest figure.
        local columns = {}
        for _, format in ipairs(d.formats) do
          local most = d.most and d.most[format]
          local column
          if failed[format] or (most and n > most) then
            column = ("%s %12s"):format(format, "-")
          else
            local seconds, other = point(d, n, format)
            if not seconds then
              failed[format] = true
              column = ("%s failed: %s"):format(format, other)
            else
              column = ("%s %12.6f s"):format(format, seconds)
              if other ~= "-" then column = column .. ("  %s"):format(other) end
              column = column .. exponent(d, last[format], n, seconds)
              last[format] = { n = n, seconds = seconds }
            end
          end
          columns[#columns + 1] = ("%-58s"):format(column)
        end
        print((("  n=%-9d %s"):format(n, table.concat(columns, "  ")):gsub("%s+$", "")))
      end
    else
      local last
      for _, n in ipairs(d.sizes) do
        local seconds, other = point(d, n)
        if not seconds then
          print(("  n=%-9d failed: %s"):format(n, other))
          break
        end
        local line = ("  n=%-9d %12.6f s"):format(n, seconds)
        if other ~= "-" then line = line .. ("  %s"):format(other) end
        print(line .. exponent(d, last, n, seconds))
        last = { n = n, seconds = seconds }
      end
    end
  end
end
