"""Compares what LibreOffice computes from pairs of .xlsx books: both are
loaded with every formula computed afresh (cached results play no part)
and every sheet is exported as CSV.

The cells whose value changes from one computation to the next (the clock,
chance and what refers to them, tests/tools/changing_cells.py) are left
out of the comparison: the two sides are computed one after the other, and
a run that straddles midnight sees two dates. Every other cell compares
exactly.

Input: a file of lines "name<TAB>original<TAB>copy". Output: one line per
book, "name OK (N sheets, M changing cells)" or "name DIFF <first
difference>"; then the verdict of tests/tools/checklib.py (a difference, a
book or sheet that one side does not export, an original whose formulas
LibreOffice does not give, or no book compared fails it)."""
import csv
import os
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import changing_cells  # noqa: E402
import checklib  # noqa: E402

# Every sheet to a file of its own ("book-Sheet.csv"), UTF-8.
EVERY_SHEET = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"

pairs = []
with open(sys.argv[1], encoding="utf-8") as f:
    for line in f:
        pairs.append(line.rstrip("\n").split("\t"))

checklib.soffice()
checks = checklib.Checks()


def export(paths, outdir, work):
    """Every sheet of each book to CSV, every formula computed afresh."""
    checklib.convert(paths, EVERY_SHEET, outdir, work, timeout=1200, settings=checklib.RECALC_ALWAYS)


def sheets(outdir, name):
    stem = os.path.splitext(name)[0] + "-"
    found = {}
    for f in os.listdir(outdir):
        if f.startswith(stem) and f.endswith(".csv"):
            with open(os.path.join(outdir, f), encoding="utf-8", errors="replace", newline="") as text:
                found[f[len(stem):]] = list(csv.reader(text))
    return found


def cell(rows, r, c):
    return rows[r][c] if r < len(rows) and c < len(rows[r]) else ""


# The first difference between what the original and the copy show, the
# cells left out aside.
def first_difference(want, got, left_out):
    for r in range(max(len(want), len(got))):
        width = max(len(x[r]) if r < len(x) else 0 for x in (want, got))
        for c in range(width):
            u = cell(want, r, c)
            if u != cell(got, r, c) and (r, c) not in left_out:
                return "row %d col %d: %r vs %r" % (r + 1, c + 1, u, cell(got, r, c))
    return None


with tempfile.TemporaryDirectory() as tmp:
    sides = {}
    # Each side with a profile of its own: a second run on the profile of
    # one that is still shutting down can end before it has converted all.
    for side, column in (("original", 1), ("copy", 2)):
        outdir = os.path.join(tmp, side)
        export([p[column] for p in pairs], outdir, os.path.join(tmp, side + "-work"))
        sides[side] = outdir
    changing = changing_cells.changing_cells([p[1] for p in pairs], tmp)
    compared = 0
    for name, original, copy in pairs:
        want, got = sheets(sides["original"], name), sheets(sides["copy"], name)
        if not want:
            checks.fail("%s: LibreOffice exports no sheet of the original" % name)
            continue
        if changing[original] is None:
            checks.fail("%s: LibreOffice does not give the formulas of the original" % name)
            continue
        diff, left_out = None, 0
        if sorted(want) != sorted(got):
            diff = "sheets %s vs %s" % (sorted(want), sorted(got))
        for sheet in sorted(want):
            if diff:
                break
            cells = changing[original].get(sheet[:-len(".csv")])
            if cells is None:
                diff = "sheet %s is not among the sheets whose formulas LibreOffice gives" % sheet
                break
            left_out += len(cells)
            d = first_difference(want[sheet], got[sheet], cells)
            if d:
                diff = "sheet %s %s" % (sheet, d)
        print("%s %s" % (name, "DIFF " + diff if diff else "OK (%d sheets, %d changing cells)" % (len(want), left_out)))
        checks.check(diff is None, "%s: %s" % (name, diff))
        compared += 1
    checks.check(compared > 0, "no book compared")
checks.finish()
