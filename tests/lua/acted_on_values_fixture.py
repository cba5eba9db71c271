"""The books of acted_on_values_test.lua: a small .xlsx book whose values
the engine acts on are all given (as xlsxwriter and Excel write them), and
copies of it that each give one such value outside its type.

    python3 acted_on_values_fixture.py DIR
        writes into DIR:
          manual.xlsx     the book in manual calculation (calcMode="manual"),
                          a formula with its cached result 3
          automatic.xlsx  the same without a calculation mode
          <case>.xlsx     manual.xlsx with one value outside its type
        and prints a line "CASE <file> <part> <attribute>" for each case
        (tab-separated), the part the load must name and the attribute.

Ends with the closing END line of tests/tools/checklib.py.
"""
import os
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
SML = "application/vnd.openxmlformats-officedocument.spreadsheetml."
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'

# Each value the engine acts on, with the text the base book gives it: the
# part, the marker of the attribute in the part and its value.
WORKBOOK = (DECL + '<workbook xmlns="%s" xmlns:r="%s"><workbookPr date1904="0"/><bookViews><workbookView '
            'activeTab="0"/></bookViews><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets>'
            '<calcPr calcId="191029"{calcMode}/></workbook>' % (MAIN, R))
STYLES = (DECL + '<styleSheet xmlns="%s"><fonts count="2"><font><sz val="11"/><name val="Calibri"/></font>'
          '<font><b val="1"/><sz val="11"/><color auto="1"/><name val="Calibri"/></font></fonts><fills count="2">'
          '<fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
          '<borders count="2"><border><left/><right/><top/><bottom/><diagonal/></border><border diagonalUp="1" '
          'diagonalDown="0"><left/><right/><top/><bottom/><diagonal style="thin"/></border></borders>'
          '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
          '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="0" '
          'fontId="1" fillId="0" borderId="1" xfId="0" applyFont="1" applyBorder="1" applyAlignment="1" '
          'applyProtection="1"><alignment wrapText="1" shrinkToFit="0"/><protection locked="0" hidden="1"/></xf>'
          '</cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
          '</styleSheet>' % MAIN)
SHEET = (DECL + '<worksheet xmlns="%s" xmlns:r="%s"><sheetPr><outlinePr summaryBelow="0" summaryRight="1"/>'
         '<pageSetUpPr fitToPage="1"/></sheetPr><sheetViews><sheetView showGridLines="0" tabSelected="1" '
         'workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15"/><cols><col min="2" max="2" '
         'width="9" hidden="1" customWidth="1"/></cols><sheetData><row r="1"><c r="A1" s="1"><v>1</v></c>'
         '<c r="B1"><v>2</v></c><c r="C1"><f>A1+B1</f><v>3</v></c></row><row r="2" hidden="1"><c r="A2">'
         '<v>4</v></c></row></sheetData><sheetProtection sheet="1"/><printOptions gridLines="1" headings="0" '
         'horizontalCentered="1" verticalCentered="0"/><pageMargins left="0.7" right="0.7" top="0.75" '
         'bottom="0.75" header="0.3" footer="0.3"/></worksheet>' % (MAIN, R))

# (file, part, attribute, the text of the base book, the text of the case)
CASES = [
    ("calc-mode-capitals", "xl/workbook.xml", "calcMode", 'calcMode="manual"', 'calcMode="MANUAL"'),
    ("calc-mode-blank", "xl/workbook.xml", "calcMode", 'calcMode="manual"', 'calcMode=" manual"'),
    ("calc-mode-empty", "xl/workbook.xml", "calcMode", 'calcMode="manual"', 'calcMode=""'),
    ("date-system", "xl/workbook.xml", "date1904", 'date1904="0"', 'date1904="undefined"'),
    ("bold", "xl/styles.xml", "val", '<b val="1"/>', '<b val="yes"/>'),
    ("automatic-colour", "xl/styles.xml", "auto", 'auto="1"', 'auto="TRUE"'),
    ("diagonal-up", "xl/styles.xml", "diagonalUp", 'diagonalUp="1"', 'diagonalUp="undefined"'),
    ("wrap-text", "xl/styles.xml", "wrapText", 'wrapText="1"', 'wrapText="undefined"'),
    ("shrink-to-fit", "xl/styles.xml", "shrinkToFit", 'shrinkToFit="0"', 'shrinkToFit="no"'),
    ("locked", "xl/styles.xml", "locked", 'locked="0"', 'locked="undefined"'),
    ("formula-hidden", "xl/styles.xml", "hidden", 'hidden="1"', 'hidden=""'),
    ("summary-below", "xl/worksheets/sheet1.xml", "summaryBelow", 'summaryBelow="0"', 'summaryBelow="undefined"'),
    ("fit-to-page", "xl/worksheets/sheet1.xml", "fitToPage", 'fitToPage="1"', 'fitToPage="undefined"'),
    ("grid-lines-shown", "xl/worksheets/sheet1.xml", "showGridLines", 'showGridLines="0"', 'showGridLines="off"'),
    ("column-hidden", "xl/worksheets/sheet1.xml", "hidden", 'width="9" hidden="1"', 'width="9" hidden="undefined"'),
    ("row-hidden", "xl/worksheets/sheet1.xml", "hidden", '<row r="2" hidden="1">', '<row r="2" hidden="undefined">'),
    ("sheet-protected", "xl/worksheets/sheet1.xml", "sheet", 'sheet="1"', 'sheet="undefined"'),
    ("grid-lines-printed", "xl/worksheets/sheet1.xml", "gridLines", 'gridLines="1"', 'gridLines="undefined"'),
    ("headings-printed", "xl/worksheets/sheet1.xml", "headings", 'headings="0"', 'headings="undefined"'),
]


def parts(calc_mode):
    return {
        "[Content_Types].xml": DECL + (
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="%sworksheet+xml"/>'
            '<Override PartName="/xl/styles.xml" ContentType="%sstyles+xml"/></Types>' % (SML, SML, SML)),
        "_rels/.rels": DECL + (
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % R),
        "xl/_rels/workbook.xml.rels": DECL + (
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
            '<Relationship Id="rId2" Type="%s/styles" Target="styles.xml"/></Relationships>' % (R, R)),
        "xl/workbook.xml": WORKBOOK.replace("{calcMode}", calc_mode),
        "xl/styles.xml": STYLES,
        "xl/worksheets/sheet1.xml": SHEET,
    }


def write(path, contents):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in contents.items():
            z.writestr(name, data)


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        sys.exit(2)
    folder = argv[1]
    manual = parts(' calcMode="manual"')
    write(os.path.join(folder, "manual.xlsx"), manual)
    write(os.path.join(folder, "automatic.xlsx"), parts(""))
    for name, part, attribute, was, now in CASES:
        contents = dict(manual)
        if contents[part].count(was) != 1:
            print("FAIL the base book gives %s once in %s" % (was, part))
            sys.exit(1)
        contents[part] = contents[part].replace(was, now)
        write(os.path.join(folder, name + ".xlsx"), contents)
        print("CASE\t%s.xlsx\t/%s\t%s" % (name, part, attribute))
    checklib.end("%d cases" % len(CASES))


if __name__ == "__main__":
    main(sys.argv)
