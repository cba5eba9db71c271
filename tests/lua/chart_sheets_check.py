# Chart sheets of a .xlsx book, made and read by openpyxl.
#   python3 chart_sheets_check.py make FILE
#     writes a book of a worksheet "Data", a hidden chart sheet "Chart One"
#     whose content is protected, a worksheet "Middle", a visible chart
#     sheet "Chart Two" without protection and a worksheet "After"
#   python3 chart_sheets_check.py read FILE ORIGINAL
#     prints one line a sheet, in tab order:
#       sheet <name>: kind=<worksheet|chartsheet> hidden=<0|1|2> charts=<n>
#     (openpyxl gives the kind and the charts; the state is read from the
#     workbook's sheet list, which openpyxl does not apply to chart sheets)
#     and, for each chart sheet part of FILE, whether its bytes are those
#     of the part of that name in ORIGINAL:
#       part <name>: same|changed|new
# then the closing END line of tests/tools/checklib.py. A book openpyxl
# cannot open fails the check.
import os
import sys
import warnings
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

openpyxl = checklib.require_module("openpyxl", "openpyxl")
warnings.simplefilter("ignore")
STATES = {"visible": 0, "hidden": 1, "veryHidden": 2}


def make(path):
    from openpyxl.chart import BarChart, Reference
    from openpyxl.chartsheet.protection import ChartsheetProtection
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "Data"
    for i in range(1, 5):
        ws.append([i, i * i])

    def chart():
        c = BarChart()
        c.add_data(Reference(ws, min_col=2, min_row=1, max_row=4))
        return c

    one = wb.create_chartsheet("Chart One")
    one.add_chart(chart())
    one.sheet_state = "hidden"
    one.sheetProtection = ChartsheetProtection(content=True, objects=True)
    wb.create_sheet("Middle")["A1"] = "middle"
    two = wb.create_chartsheet("Chart Two")
    two.add_chart(chart())
    wb.create_sheet("After")["A1"] = "after"
    wb.save(path)


def read(path, original):
    wb = openpyxl.load_workbook(path)
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("xl/workbook.xml"))
    states = {e.get("name"): e.get("state", "visible") for e in root.findall("m:sheets/m:sheet", ns)}
    for s in wb._sheets:
        kind = "chartsheet" if s.__class__.__name__ == "Chartsheet" else "worksheet"
        print("sheet %s: kind=%s hidden=%d charts=%d" % (s.title, kind, STATES[states[s.title]], len(s._charts)))
    with zipfile.ZipFile(path) as saved, zipfile.ZipFile(original) as before:
        known = set(before.namelist())
        for name in sorted(saved.namelist()):
            if not name.startswith("xl/chartsheets/") or not name.endswith(".xml"):
                continue
            if name not in known:
                print("part %s: new" % name)
            else:
                print("part %s: %s" % (name, "same" if saved.read(name) == before.read(name) else "changed"))


if sys.argv[1] == "make":
    make(sys.argv[2])
else:
    read(sys.argv[2], sys.argv[3])
checklib.end()
