"""Books with formulas whose cached results are texts, and what the book's own
reader sees of them.

  formula_results_check.py make FILE.xlsx
    writes a .xlsx package by hand: sheet "Results" with
      A1  =""                           cached ""
      B1  ="x"                          cached "x"
      A2  =A1                           cached ""
      C1:C4  =REPT("y",MOD(ROW(),2))    cached "y", "", "y", ""
  formula_results_check.py read FILE.xls
    prints "cell R,C: <kind> <repr of the value>" for each cell of the first
    sheet that is not empty, as xlrd reads it

Ends with the closing END line of tests/tools/checklib.py.
"""
import os
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml."


def text_formula(ref, formula, value):
    return '<c r="%s" t="str"><f>%s</f><v>%s</v></c>' % (ref, formula, value)


def make(path):
    rept = 'REPT("y",MOD(ROW(),2))'
    rows = [
        (1, [text_formula("A1", '""', ""), text_formula("B1", '"x"', "x"), text_formula("C1", rept, "y")]),
        (2, [text_formula("A2", "A1", ""), text_formula("C2", rept, "")]),
        (3, [text_formula("C3", rept, "y")]),
        (4, [text_formula("C4", rept, "")]),
    ]
    data = "".join('<row r="%d">%s</row>' % (r, "".join(cells)) for r, cells in rows)
    parts = {
        "[Content_Types].xml": '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/>'
        '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="%sworksheet+xml"/></Types>' % (TYPE, TYPE),
        "_rels/.rels": '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
        'Target="xl/workbook.xml"/></Relationships>' % (PKG, REL),
        "xl/workbook.xml": '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Results" sheetId="1" r:id="rId1"/>'
        '</sheets></workbook>' % (MAIN, REL),
        "xl/_rels/workbook.xml.rels": '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/worksheet" '
        'Target="worksheets/sheet1.xml"/></Relationships>' % (PKG, REL),
        "xl/worksheets/sheet1.xml": '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (MAIN, data),
    }
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, body in parts.items():
            z.writestr(name, '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n' + body)


def read(path):
    xlrd = checklib.require_module("xlrd", "xlrd")
    sheet = xlrd.open_workbook(path).sheet_by_index(0)
    kinds = {xlrd.XL_CELL_TEXT: "text", xlrd.XL_CELL_NUMBER: "number", xlrd.XL_CELL_BLANK: "blank",
             xlrd.XL_CELL_BOOLEAN: "bool", xlrd.XL_CELL_ERROR: "error"}
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            cell = sheet.cell(r, c)
            if cell.ctype != xlrd.XL_CELL_EMPTY:
                print("cell %d,%d: %s %r" % (r, c, kinds.get(cell.ctype, "other"), cell.value))


if __name__ == "__main__":
    {"make": make, "read": read}[sys.argv[1]](sys.argv[2])
    checklib.end()
