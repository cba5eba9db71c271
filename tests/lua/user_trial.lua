-- The start and the end that the user-trial scripts share: each runs one
-- table of cases over a .xls and a .xlsx book, notes facts about the books
-- it saves, and hands them to its checker script (a Python program that
-- first makes the books other programs made, then checks the facts with the
-- independent readers).
--
--   local trial = require("user_trial").start("user_trial_book_check.py", "the books with hidden sheets")
--   ... cases that use trial.m, trial.tmp, trial.fact, trial.made, trial.bookWith ...
--   trial.finish("user_trial_book", cases, "xlrd, openpyxl and LibreOffice")
local t = require "testlib"

local M = {}

-- Starts a trial whose checker is `checker` (a file beside the script);
-- `madeWhat` names the books its "make" step makes for the cases.
function M.start(checker, madeWhat)
  local trial = {}
  local m = require "corvantis.ExcelLibrary_0.CelvoWrapper"
  trial.m = m
  trial.tmp = t.tempDir()
  trial.checkScript = t.quote(t.here() .. "/" .. checker)

  -- Facts for the checker: one line each, fields separated by tabs.
  local facts = {}
  function trial.fact(...) facts[#facts + 1] = table.concat({ ... }, "\t") end

  -- Books that other programs made, in tmp; nil when they could not be
  -- made (the check has failed then, or the script is marked skipped).
  trial.made = t.checker(t.python .. " " .. trial.checkScript .. " make " .. t.quote(trial.tmp), madeWhat)

  -- Every book a case makes is released when the case ends.
  trial.formats, trial.releaseAll = t.bookFormats(m)

  -- A new book of the format with sheets of these names.
  function trial.bookWith(fmt, ...) return t.bookWith(m, fmt, ...) end

  -- Runs the cases over both formats, has the checker (`checkedBy` names
  -- what it runs) check the facts, and ends the script.
  function trial.finish(name, cases, checkedBy)
    t.runCases(trial.formats, cases, trial.tmp, trial.releaseAll)
    local factsPath = trial.tmp .. "/facts.tsv"
    t.writeFile(factsPath, table.concat(facts, "\n") .. "\n")
    t.checker(t.python .. " " .. trial.checkScript .. " check " .. t.quote(factsPath), checkedBy)
    os.execute("rm -rf " .. t.quote(trial.tmp))
    t.finish(name)
  end

  return trial
end

return M
