"""Checks the rich text cells of a .xls book that Gnumeric wrote (RSTRING
records) against what the module read of them and against the copies the
module saved, through xlrd:

    rich_text_cells_check.py SOURCE READ COPY EDITED

SOURCE: Gnumeric's book; READ: what the module read of it, a line
"row<TAB>col<TAB>type<TAB>hex of the UTF-8 text" for each cell of its first
sheet; COPY: the book saved unchanged; EDITED: the book saved after the test
wrote over A1 (the text "plain"), B3 (the number 2.5) and cleared C1.

The module reads each cell's type and text as xlrd reads it; the copy holds
every cell of the source with its value, cell format (XF index) and
formatting runs, and as many RSTRING records; the edited copy has the
written cells, no rich text left at them, and the other cells as the source.
Ends with the closing END line of tests/tools/checklib.py.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

xlrd = checklib.require_module("xlrd", "xlrd")
olefile = checklib.require_module("olefile", "olefile")
checks = checklib.Checks()

source_path, read_path, copy_path, edited_path = sys.argv[1:5]


def cells(path):
    """(row, col) -> (xlrd type, value, xf index, runs) of the first sheet."""
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_index(0)
    out = {}
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            kind = sheet.cell_type(r, c)
            if kind in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            out[(r, c)] = (kind, sheet.cell_value(r, c), sheet.cell_xf_index(r, c),
                           sheet.rich_text_runlist_map.get((r, c)))
    return out


def rstrings(path):
    """The number of RSTRING records of the workbook stream."""
    ole = olefile.OleFileIO(path)
    data = ole.openstream("Workbook").read()
    ole.close()
    pos, count = 0, 0
    while pos + 4 <= len(data):
        rid, length = struct.unpack_from("<HH", data, pos)
        count += rid == 0x00D6
        pos += 4 + length
    return count


source = cells(source_path)
rich = [key for key, cell in source.items() if cell[3]]
checks.check(len(rich) >= 3, "the source holds rich text cells: %r" % rich)
checks.check(rstrings(source_path) == len(rich), "Gnumeric wrote each rich text as an RSTRING record")

# What the module read.
read = {}
with open(read_path, encoding="utf-8") as f:
    for line in f:
        row, col, kind, text = line.rstrip("\n").split("\t")
        read[(int(row), int(col))] = (int(kind), bytes.fromhex(text).decode("utf-8"))
for key, (kind, value, _, _) in sorted(source.items()):
    if kind != xlrd.XL_CELL_TEXT:
        continue
    checks.check(read.get(key) == (2, value), "cell %r: the module reads %r, xlrd %r" % (key, read.get(key), value))

# The copy saved unchanged: every cell as the source, its runs kept.
copy = cells(copy_path)
checks.check(copy == source, "the copy holds the source's cells, formats and runs:\n%r\n%r" % (copy, source))
checks.check(rstrings(copy_path) == len(rich), "the copy keeps the RSTRING records")

# The copy saved after the writes.
edited = cells(edited_path)
want = dict(source)
want[(0, 0)] = (xlrd.XL_CELL_TEXT, "plain", source[(0, 0)][2], None)
want[(2, 1)] = (xlrd.XL_CELL_NUMBER, 2.5, source[(2, 1)][2], None)
want.pop((0, 2), None)
checks.check(edited == want, "the edited copy:\n%r\nwanted:\n%r" % (edited, want))
checks.check(rstrings(edited_path) == len([k for k in rich if k not in ((0, 0), (2, 1), (0, 2))]),
             "the cells written over are no RSTRING records any more")
checks.finish()
