-- What the benchmarks that time whole processes share:
--
--   local timed = require("timed")
--   local out, wall, cpu = timed.run(pin, cmd)  -- the command pinned (pinning.lua's prefix)
--   timed.loadavg()                              -- the machine's load average, as text
--   timed.median(list)                           -- the median of a list of numbers (nil for none)
local M = {}

-- Runs the command under bash's time, pinned: its output, and the whole
-- process's wall and processor (user and system) seconds.
function M.run(pin, cmd)
  assert(not cmd:find("'", 1, true), "paths with a quote are not supported")
  local p = io.popen(("bash -c 'TIMEFORMAT=\"TIMES %%R %%U %%S\"; time %s%s' 2>&1"):format(pin, cmd))
  local out = p:read("*a")
  p:close()
  local wall, user, sys = out:match("TIMES (%S+) (%S+) (%S+)")
  out = out:gsub("TIMES [^\n]*\n?", "")
  if not wall then return out, nil, nil end
  return out, tonumber(wall), tonumber(user) + tonumber(sys)
end

function M.loadavg()
  local f = io.open("/proc/loadavg")
  if not f then return "?" end
  local s = f:read("*l")
  f:close()
  return s:match("^(%S+ %S+ %S+)") or "?"
end

function M.median(list)
  if #list == 0 then return nil end
  local sorted = {}
  for i, v in ipairs(list) do sorted[i] = v end
  table.sort(sorted)
  return sorted[math.floor((#sorted + 1) / 2)]
end

return M
