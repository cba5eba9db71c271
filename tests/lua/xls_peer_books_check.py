"""Checks the real books of xls_peer_books_test.lua and the copies the module
saved of them with the independent readers:

    xls_peer_books_check.py FOLDER

FOLDER holds cells.tsv, where the test wrote, for each book, a line "book
<original> <copy>" and then every cell the module reads of it ("sheet <index>
<name>", "cell <sheet> <row> <col> <type> <value>"; type 1 number, 2 text,
3 boolean, 4 blank, 5 error), and the copies.

  * xlrd reads the original and the copy with exactly those sheets and
    cells (blank cells too; a date as its number), values and types;
  * LibreOffice converts every sheet of the original and of the copy to
    CSV and shows the same in both;
  * Gnumeric converts the copy with no warning that the original does not
    draw and shows the first sheet as it shows the original's;
  * of a book whose original both refuse (REFUSED), the copy is compared so
    with the original mended where they refuse it.

Ends with the closing END line of tests/tools/checklib.py.
"""
import csv
import glob
import io
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

xlrd = checklib.require_module("xlrd", "xlrd")
checks = checklib.Checks()

folder = sys.argv[1]
work = os.path.join(folder, "check")
os.makedirs(work, exist_ok=True)


def unescaped(s):
    out, i = [], 0
    while i < len(s):
        if s[i] == "\\" and i + 1 < len(s):
            out.append({"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}[s[i + 1]])
            i += 2
        else:
            out.append(s[i])
            i += 1
    return "".join(out)


books = []  # (original, copy, sheets, cells)
with open(os.path.join(folder, "cells.tsv"), encoding="utf-8") as f:
    for line in f:
        fields = line.rstrip("\n").split("\t")
        if fields[0] == "book":
            books.append((fields[1], fields[2], [], {}))
        elif fields[0] == "sheet":
            books[-1][2].append(unescaped(fields[2]))
        elif fields[0] == "cell":
            sheet, row, col, kind = (int(x) for x in fields[1:5])
            books[-1][3][(sheet, row, col)] = (kind, unescaped(fields[5]))
checks.check(len(books) > 0, "the test lists its books")

# ---- xlrd -------------------------------------------------------------------------------

# xlrd's cell types as the module's.
XLRD_KINDS = {xlrd.XL_CELL_TEXT: 2, xlrd.XL_CELL_NUMBER: 1, xlrd.XL_CELL_DATE: 1, xlrd.XL_CELL_BOOLEAN: 3,
              xlrd.XL_CELL_BLANK: 4, xlrd.XL_CELL_ERROR: 5}


def xlrd_cells(path):
    book = xlrd.open_workbook(path, formatting_info=True, logfile=io.StringIO())
    names, cells = [], {}
    for i, s in enumerate(book.sheets()):
        names.append(s.name)
        for r in range(s.nrows):
            for c in range(s.ncols):
                t = s.cell_type(r, c)
                if t == xlrd.XL_CELL_EMPTY:
                    continue
                kind = XLRD_KINDS[t]
                v = s.cell_value(r, c)
                value = {1: lambda: repr(float(v)), 2: lambda: v, 3: lambda: str(int(v))}.get(kind, lambda: "")()
                cells[(i, r, c)] = (kind, value)
    return names, cells


for original, copy, names, cells in books:
    # The module's numbers in their shortest exact form, as repr gives it.
    mine = {k: (kind, repr(float(v)) if kind == 1 else v) for k, (kind, v) in cells.items()}
    for path in (original, copy):
        try:
            got_names, got = xlrd_cells(path)
        except Exception as e:  # any refusal is the finding
            checks.fail("xlrd cannot read %s: %s" % (path, e))
            continue
        where = "xlrd: " + os.path.basename(path)
        checks.equal(got_names, names, where + ": the sheets")
        checks.check(len(got) == len(mine), "%s: %d cells, the module reads %d" % (where, len(got), len(mine)))
        for key in sorted(set(got) | set(mine)):
            checks.equal(got.get(key), mine.get(key), "%s: sheet %d at %d,%d" % ((where,) + key))

# ---- LibreOffice and Gnumeric -------------------------------------------------------------

# Originals that LibreOffice (7.4, which takes it for a text file) and
# Gnumeric refuse: they read as many FAT sectors as the header counts
# (0x800002) where its DIFAT lists 2. They are compared with the original
# mended (the count set to the 2 sectors listed), which both read, so that a
# warning of the copy is one its content draws; the original itself must
# still be refused, or it leaves this list.
REFUSED = ["libxls__xls2csv_ole_read_MSAT_body_637.xls"]


def mended(path):
    """The book with its header's count of FAT sectors set to the number of
    FAT sectors its header lists (a book whose DIFAT lies in the header)."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    listed = sum(1 for i in range(109) if struct.unpack_from("<I", data, 76 + 4 * i)[0] != 0xFFFFFFFF)
    struct.pack_into("<I", data, 44, listed)
    out = os.path.join(work, "mended-" + os.path.basename(path))
    with open(out, "wb") as f:
        f.write(bytes(data))
    return out


# Every sheet to a CSV file of its own ("<book>-<sheet>.csv").
EVERY_SHEET = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1"


def libreoffice(path, tag):
    """The sheets LibreOffice shows of the book: {file name: CSV rows}."""
    out = os.path.join(work, "lo-%s-%s" % (tag, os.path.basename(path)))
    checklib.convert([path], EVERY_SHEET, out, os.path.join(work, "lo"))
    stem = os.path.splitext(os.path.basename(path))[0]
    sheets = {}
    for made in glob.glob(os.path.join(out, stem + "-*.csv")):
        with open(made, encoding="utf-8", newline="") as f:
            sheets[os.path.basename(made)[len(stem) + 1:]] = list(csv.reader(f))
    return sheets


def gnumeric(path):
    """The cells Gnumeric reads of the first sheet (CSV rows), whether it
    converted the book, and the lines it prints (its warnings)."""
    target = os.path.join(work, os.path.basename(path) + ".csv")
    status, said = checklib.ssconvert([path, target])
    rows = []
    if status == 0 and os.path.exists(target):
        with open(target, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
    return rows, status == 0 and os.path.exists(target), set(line for line in said.splitlines() if line.strip())


for original, copy, names, _ in books:
    reference = original
    if os.path.basename(original) in REFUSED:
        checks.check(len(libreoffice(original, "original")) != len(names),
                     "LibreOffice still refuses %s (else it leaves REFUSED)" % original)
        checks.check(not gnumeric(original)[1], "Gnumeric still refuses %s (else it leaves REFUSED)" % original)
        reference = mended(original)
    shown = libreoffice(reference, "reference")
    checks.equal(len(shown), len(names), "LibreOffice converts every sheet of " + reference)
    checks.equal(libreoffice(copy, "copy"), shown, "LibreOffice shows %s as %s" % (copy, reference))

    rows, made, said = gnumeric(copy)
    checks.check(made, "Gnumeric converts %s: %s" % (copy, sorted(said)))
    source_rows, made_original, source_said = gnumeric(reference)
    checks.check(made_original, "Gnumeric converts " + reference)
    checks.equal(sorted(said - source_said), [], "Gnumeric draws no new warning for " + copy)
    checks.equal(rows, source_rows, "Gnumeric reads %s as %s" % (copy, reference))

checks.finish()
