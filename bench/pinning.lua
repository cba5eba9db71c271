-- The processors a benchmark pins every process it times to, so that a
-- figure is not spread over cores that others are using: CELVO_BENCH_CPUS
-- (a list such as 0 or 0,1), else the first processor this process may use.
--
--   local pin, cpus = require("pinning")()
--
-- gives the prefix to put before each timed command ("taskset -c N ", or ""
-- when taskset is missing) and the processors named, and prints which.

local function pinnedTo()
  local cpus = os.getenv("CELVO_BENCH_CPUS")
  if cpus and cpus ~= "" then return cpus end
  local f = io.open("/proc/self/status")
  if not f then return nil end
  for line in f:lines() do
    local first = line:match("^Cpus_allowed_list:%s*(%d+)")
    if first then f:close() return first end
  end
  f:close()
end

return function()
  local cpus = pinnedTo()
  if cpus and os.execute("command -v taskset >/dev/null 2>&1") == 0 then
    assert(cpus:match("^[%d,%-]+$"), "CELVO_BENCH_CPUS is a list of processors such as 0 or 0,1")
    print(("every process pinned to processor(s) %s (CELVO_BENCH_CPUS sets others)"):format(cpus))
    return "taskset -c " .. cpus .. " ", cpus
  end
  print("NOTE not pinned to a processor: taskset is missing")
  return "", cpus
end
