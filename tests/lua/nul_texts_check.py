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
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
ESCAPED = ["ab_x0000_cd", "_x0000_", "_x0000__x0000_", "x_x0000__x0007__x000D_y"]


def make(folder):
    items = "".join("<si><t>%s</t></si>" % s for s in ESCAPED)
    cells = "".join('<row r="%d"><c r="A%d" t="s"><v>%d</v></c></row>' % (i + 1, i + 1, i)
                    for i in range(len(ESCAPED)))
    parts = {
        "[Content_Types].xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/>'
            '<Override PartName="/xl/styles.xml" '
            'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml"/>'
            '</Types>',
        "_rels/.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="%s"><Relationship Id="rId1" '
            'Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
            'Target="xl/workbook.xml"/></Relationships>' % PKG_REL,
        "xl/workbook.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Escaped" sheetId="1" r:id="rId1"/>'
            '</sheets></workbook>' % (MAIN, REL),
        "xl/_rels/workbook.xml.rels":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<Relationships xmlns="%s">'
            '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
            '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
            '<Relationship Id="rId3" Type="%s/styles" Target="styles.xml"/>'
            '</Relationships>' % (PKG_REL, REL, REL, REL),
        "xl/styles.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<styleSheet xmlns="%s"><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
            '<fills count="1"><fill><patternFill patternType="none"/></fill></fills>'
            '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
            '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
            '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>'
            '</styleSheet>' % MAIN,
        "xl/sharedStrings.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<sst xmlns="%s" count="%d" uniqueCount="%d">%s</sst>' % (MAIN, len(ESCAPED), len(ESCAPED), items),
        "xl/worksheets/sheet1.xml":
            '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
            '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (MAIN, cells),
    }
    with zipfile.ZipFile(os.path.join(folder, "escaped.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
        for name, body in parts.items():
            z.writestr(name, body.encode("utf-8"))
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
