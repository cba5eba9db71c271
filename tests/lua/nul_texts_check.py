"""Cell texts that hold NUL characters, for nul_texts_test.lua.

  nul_texts_check.py make FOLDER
    writes FOLDER/escaped.xlsx byte by byte: one sheet "Escaped" whose cells
    A1 to A4 hold the shared strings written in the format's escape form
    "ab_x0000_cd", "_x0000_", "_x0000__x0000_" and "x_x0000__x0007__x000D_y"
    (a NUL, then a bell and a carriage return).

  nul_texts_check.py check FACTS
    reads the facts file, one line per cell, fields separated by tabs:
      PATH  ROW  COL  HEX
    where HEX is the UTF-8 bytes of the text the cell must hold, and opens
    each book with its own reader (xlrd for .xls, openpyxl for .xlsx). A
    cell that reads otherwise, or a book that does not open, prints a FAIL
    line and fails the check.

Ends with the closing END line of tests/tools/checklib.py.
"""
import os
import sys
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402
import made_books  # noqa: E402

ESCAPED = ["ab_x0000_cd", "_x0000_", "_x0000__x0000_", "x_x0000__x0007__x000D_y"]


def make(folder):
    items = "".join("<si><t>%s</t></si>" % s for s in ESCAPED)
    cells = "".join('<row r="%d"><c r="A%d" t="s"><v>%d</v></c></row>' % (i + 1, i + 1, i)
                    for i in range(len(ESCAPED)))
    sst = '<sst xmlns="%s" count="%d" uniqueCount="%d">%s</sst>' % (
        made_books.MAIN, len(ESCAPED), len(ESCAPED), items)
    made_books.write_xlsx(os.path.join(folder, "escaped.xlsx"), [("Escaped", None, cells)],
                          parts_of_book=[("sharedStrings.xml", made_books.TYPE + "sharedStrings+xml", "sharedStrings",
                                          sst)])
    checklib.end()


def check(facts_path):
    warnings.simplefilter("ignore")
    wanted = {}
    with open(facts_path, encoding="utf-8") as f:
        for line in f:
            path, row, col, hexed = line.rstrip("\n").split("\t")
            wanted.setdefault(path, []).append((int(row), int(col), bytes.fromhex(hexed).decode("utf-8")))
    failed = 0
    for path, cells in wanted.items():
        if path.lower().endswith(".xls"):
            xlrd = checklib.require_module("xlrd", "xlrd")
            sheet = xlrd.open_workbook(path).sheet_by_index(0)
            read = lambda r, c: sheet.cell_value(r, c) if r < sheet.nrows and c < sheet.ncols else None  # noqa: E731
        else:
            openpyxl = checklib.require_module("openpyxl", "openpyxl")
            ws = openpyxl.load_workbook(path).worksheets[0]
            read = lambda r, c: ws.cell(row=r + 1, column=c + 1).value  # noqa: E731
        for row, col, text in cells:
            got = read(row, col)
            if got != text:
                failed += 1
                print("FAIL %s row %d col %d: read %r, not %r" % (os.path.basename(path), row, col, got, text))
    if failed:
        sys.exit(1)
    checklib.end("%d cells" % sum(len(c) for c in wanted.values()))


if sys.argv[1] == "make":
    make(sys.argv[2])
else:
    check(sys.argv[2])
