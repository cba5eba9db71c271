"""The Python peers of small_files.lua: for each file of the list, xlrd
(.xls: open_workbook, one cell_value, release_resources) or openpyxl
(.xlsx: load_workbook, one cell's value, close) does what the module does
with a new book, a Load, one read and the book's release. openpyxl reads
the whole workbook, as a Load does; "xlsx-read-only" has it in its
read-only mode, which reads the sheet only as far as the cell asked for.
The package is imported before the files are read, as the module is loaded
before ours. Prints the same line as the module's reader, or why a peer is
not there."""
import sys

ROW, COL = 3, 2
kind, listing, count = sys.argv[1], sys.argv[2], int(sys.argv[3])
try:
    if kind == "xls":
        import xlrd
    else:
        import openpyxl
except ImportError:
    print("not installed (python3-%s)" % ("xlrd" if kind == "xls" else "openpyxl"))
    sys.exit(0)

with open(listing) as f:
    paths = [line.rstrip("\n") for line in f][:count]

total = 0.0
if kind == "xls":
    for path in paths:
        book = xlrd.open_workbook(path)
        total += book.sheet_by_index(0).cell_value(ROW, COL)
        book.release_resources()
else:
    read_only = kind == "xlsx-read-only"
    for path in paths:
        book = openpyxl.load_workbook(path, read_only=read_only)
        total += book.worksheets[0].cell(row=ROW + 1, column=COL + 1).value
        book.close()
print("read %d %.17g" % (len(paths), total))
