# Prints the merged ranges of the first sheet of each book given, as the
# independent readers read them: xlrd for a .xls book (with formatting
# information, which holds them), openpyxl for a .xlsx book. One line a
# book, the ranges in A1 form sorted:
#   merged <file name>: <ranges>
# then the closing END line of tests/tools/checklib.py. A book a reader
# cannot read fails the check.
#   python3 merged_ranges_read.py FILE...
import os
import sys
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

xlrd = checklib.require_module("xlrd", "xlrd")
openpyxl = checklib.require_module("openpyxl", "openpyxl")
warnings.simplefilter("ignore")


def cell(row, col):
    return "%s%d" % (openpyxl.utils.get_column_letter(col + 1), row + 1)


for path in sys.argv[1:]:
    if path.endswith(".xls"):
        sheet = xlrd.open_workbook(path, formatting_info=True).sheet_by_index(0)
        # (xlrd gives each range as rows and columns from its first to past its last.)
        ranges = ["%s:%s" % (cell(r1, c1), cell(r2 - 1, c2 - 1)) for r1, r2, c1, c2 in sheet.merged_cells]
    else:
        sheet = openpyxl.load_workbook(path).worksheets[0]
        ranges = [r.coord for r in sheet.merged_cells.ranges]
    print(("merged %s: %s" % (os.path.basename(path), " ".join(sorted(ranges)))).rstrip())
checklib.end()
