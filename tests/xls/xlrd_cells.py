# Prints what xlrd reads of a .xls file, for the tests to compare with the
# engine, one fact a line:
#   encoding <the encoding xlrd read the 8-bit texts with>
#   sheet <name as JSON>
#   hbreaks <row,...>            (the rows each horizontal page break is before)
#   vbreaks <col,...>
#   cell <row> <col> <type> <xf> <value>   (type: 1 text, 2 number, 4 boolean,
#                                5 error, 3 date; the value as JSON, a
#                                number as its shortest text)
#   runs <row> <col> <first character>:<font>,...   (a text's formatting runs)
#   python3 xlrd_cells.py FILE
# Ends with the closing END line of tests/tools/checklib.py.
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

xlrd = checklib.require_module('xlrd', 'xlrd')

book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
print("encoding %s" % book.encoding)
for s in book.sheets():
    print("sheet %s" % json.dumps(s.name))
    print("hbreaks %s" % ",".join(str(b[0]) for b in s.horizontal_page_breaks))
    print("vbreaks %s" % ",".join(str(b[0]) for b in s.vertical_page_breaks))
    for r in range(s.nrows):
        for c in range(s.ncols):
            kind = s.cell_type(r, c)
            if kind in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                continue
            value = s.cell_value(r, c)
            text = json.dumps(value) if kind == xlrd.XL_CELL_TEXT else repr(float(value))
            print("cell %d %d %d %d %s" % (r, c, kind, s.cell_xf_index(r, c), text))
            runs = s.rich_text_runlist_map.get((r, c))
            if runs:
                print("runs %d %d %s" % (r, c, ",".join("%d:%d" % (a, b) for a, b in runs)))
checklib.end()
