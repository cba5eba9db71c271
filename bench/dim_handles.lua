-- Dimensions of handles: see dimensions.lua for what each entry holds.
--
-- Every handle of the process lives in one registry. What one book does with
-- its handles (releasing it, loading over it) should cost what that book
-- holds, not what the other books of the process hold: here another book
-- holds n format handles while a small book is made, filled and released,
-- or loaded over, many times.

-- The small book's work is repeated so that one figure is well above the
-- clock's grain; the figure is the time of one round.
local ROUNDS = 200

-- A .xls book holding n format handles besides its own (a .xls book takes
-- up to 65,535 cell formats).
local function otherBook(m, n)
  local other = m.CreateBook()
  for i = 1, n do
    assert(m.BookAddFormat(other, 0) ~= 0, "no room for another format")
  end
  return other
end

-- A small book: one sheet of a few texts and numbers, and a format.
local function fill(m, b)
  local s = m.AddSheet(b, "Small")
  for r = 0, 4 do
    m.WriteString(s, r, 0, "text " .. r)
    m.WriteNumber(s, r, 1, r * 1.5)
  end
  m.BookAddFormat(b, 0)
end

return {
  {
    name = "release_beside_handles",
    what = "create, fill and release a small book while another book holds n format handles",
    sizes = { 1000, 2000, 4000, 8000, 16000, 32000, 64000 },
    expect = "flat",
    run = function(m, n)
      local other = otherBook(m, n)
      local started = os.clock()
      for _ = 1, ROUNDS do
        local b = m.CreateBook()
        fill(m, b)
        m.BookRelease(b)
      end
      local seconds = (os.clock() - started) / ROUNDS
      m.BookRelease(other)
      return seconds
    end,
  },
  {
    name = "load_beside_handles",
    what = "load a small book over one with sheets and formats while another book holds n format handles",
    sizes = { 1000, 2000, 4000, 8000, 16000, 32000, 64000 },
    expect = "flat",
    run = function(m, n)
      local path = os.tmpname()
      local made = m.CreateBook()
      fill(m, made)
      assert(m.Save(made, path), m.GetErrorMessage(made))
      m.BookRelease(made)
      local other = otherBook(m, n)
      local b = m.CreateBook()
      local started = os.clock()
      for _ = 1, ROUNDS do
        -- Handles of the book's sheets and formats, which the load ends.
        m.GetSheet(b, 0)
        m.BookAddFormat(b, 0)
        assert(m.Load(b, path), m.GetErrorMessage(b))
      end
      local seconds = (os.clock() - started) / ROUNDS
      m.BookRelease(b)
      m.BookRelease(other)
      os.remove(path)
      return seconds
    end,
  },
}
