"""The books of xlsx_populate_books_test.lua: .xlsx packages as the npm
package xlsx-populate writes them (its blank book, reduced to the parts the
test needs), and what the module's saved copies are to independent
readers.

    python3 xlsx_populate_books_check.py build DIR
        writes the books into DIR:
          populate-validation.xlsx  a data validation given as a partial
                                object (a whole number between 1 and 9):
                                xlsx-populate writes each property it was
                                not given as "undefined", allowBlank,
                                showInputMessage and showErrorMessage among
                                them
          populate-list.xlsx    a list validation given with its type and
                                list only: its operator is "undefined" too,
                                which openpyxl refuses (in the original as
                                in a copy)
          populate-rich.xlsx    a rich text cell whose run colour is six hex
                                digits in the shared strings
                                (<color rgb="0000FF"/>), a font colour of
                                six digits in the styles and a tab colour of
                                six digits in the worksheet
    python3 xlsx_populate_books_check.py compare ORIGINAL SAVED WRITTEN WORKDIR
        SAVED is the module's copy of ORIGINAL, WRITTEN "-" when it was saved
        unchanged, else the one cell written before the save ("A5=99").
        openpyxl opens both alike (or refuses both with the same message)
        and reads the same cells, and draws no warning on the copy that it
        does not draw on the original; LibreOffice and Gnumeric (ssconvert)
        show the same cells, and Gnumeric says nothing of the copy that it
        does not say of the original; every value the engine only carries
        (a data validation's attributes, the hex digits of every colour) is
        written in the copy as the original writes it.

Each command ends with the closing END line of tests/tools/checklib.py.
"""
import csv
import os
import re
import shutil
import subprocess
import sys
import warnings
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
REL = R + "/"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
SML = "application/vnd.openxmlformats-officedocument.spreadsheetml."
# xlsx-populate writes every part on one line after this declaration.
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'


def content_types():
    return (DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="%sworksheet+xml"/>'
            '<Override PartName="/xl/styles.xml" ContentType="%sstyles+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="%ssharedStrings+xml"/></Types>'
            % (SML, SML, SML, SML))


def relationships(items):
    return DECL + '<Relationships xmlns="%s">' % PKG_REL + "".join(
        '<Relationship Id="%s" Type="%s%s" Target="%s"/>' % (i, REL, t, target) for i, t, target in items) + \
        "</Relationships>"


WORKBOOK = (DECL + '<workbook xmlns="%s" xmlns:r="%s"><fileVersion appName="xl" lastEdited="6" lowestEdited="6" '
            'rupBuild="14420"/><workbookPr defaultThemeVersion="153222"/><bookViews><workbookView xWindow="930" '
            'yWindow="0" windowWidth="23070" windowHeight="10320" activeTab="0"/></bookViews><sheets>'
            '<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets><calcPr calcId="152511"/></workbook>'
            % (MAIN, R))


def styles(fonts, cell_formats):
    return (DECL + '<styleSheet xmlns="%s"><numFmts/><fonts><font><sz val="11"/><color theme="1"/>'
            '<name val="Calibri"/><family val="2"/><scheme val="minor"/></font>%s</fonts><fills><fill><patternFill '
            'patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills><borders><border>'
            '<left/><right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" '
            'fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs><xf numFmtId="0" fontId="0" fillId="0" '
            'borderId="0" xfId="0"/>%s</cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" '
            'builtinId="0"/></cellStyles><dxfs count="0"/><tableStyles count="0" '
            'defaultTableStyle="TableStyleMedium2" defaultPivotStyle="PivotStyleLight16"/></styleSheet>'
            % (MAIN, fonts, cell_formats))


def sheet(sheet_pr, rows, after=""):
    return (DECL + '<worksheet xmlns="%s" xmlns:r="%s">%s<sheetViews><sheetView tabSelected="1" '
            'workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15"/><sheetData>%s</sheetData>%s'
            '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>'
            % (MAIN, R, sheet_pr, rows, after))


def write_book(path, sheet_xml, strings, styles_xml):
    parts = [
        ("[Content_Types].xml", content_types()),
        ("_rels/.rels", relationships([("rId1", "officeDocument", "xl/workbook.xml")])),
        ("xl/workbook.xml", WORKBOOK),
        ("xl/_rels/workbook.xml.rels", relationships([
            ("rId3", "styles", "styles.xml"), ("rId1", "worksheet", "worksheets/sheet1.xml"),
            ("rId4", "sharedStrings", "sharedStrings.xml")])),
        ("xl/worksheets/sheet1.xml", sheet_xml),
        ("xl/styles.xml", styles_xml),
        ("xl/sharedStrings.xml", DECL + '<sst xmlns="%s">%s</sst>' % (MAIN, strings)),
    ]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts:
            z.writestr(name, data)


# What xlsx-populate writes of a data validation: every property, those it
# was not given as "undefined", then its formulas (an empty formula2 too).
def validation(given):
    attributes = [("type", None), ("allowBlank", None), ("showInputMessage", None), ("prompt", None),
                  ("promptTitle", None), ("showErrorMessage", None), ("error", None), ("errorTitle", None),
                  ("operator", None), ("sqref", None)]
    text = " ".join('%s="%s"' % (name, given.get(name, "undefined")) for name, _ in attributes)
    return ('<dataValidations><dataValidation %s><formula1>%s</formula1><formula2>%s</formula2></dataValidation>'
            '</dataValidations>' % (text, given["formula1"], given.get("formula2", "")))


NAME_ROWS = ('<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1"/></row><row r="2"><c r="A2"><v>42</v></c></row>'
             '<row r="3"><c r="C3"/></row>')


def build(folder):
    name = '<si><t xml:space="preserve">Name</t></si>'
    write_book(os.path.join(folder, "populate-validation.xlsx"),
               sheet("<sheetPr/>", NAME_ROWS, validation({"type": "whole", "operator": "between", "sqref": "C1:C3",
                                                           "formula1": "1", "formula2": "9"})),
               name, styles("", ""))
    write_book(os.path.join(folder, "populate-list.xlsx"),
               sheet("<sheetPr/>", NAME_ROWS, validation({"type": "list", "sqref": "C1:C3", "formula1": '"a,b"'})),
               name, styles("", ""))
    write_book(os.path.join(folder, "populate-rich.xlsx"),
               sheet('<sheetPr><tabColor rgb="00FF00"/></sheetPr>',
                     '<row r="1"><c r="A1" t="s"><v>0</v></c></row><row r="2"><c r="A2" s="1"><v>7.5</v></c></row>'),
               '<si><r><rPr/><t>plain </t></r><r><rPr><color rgb="0000FF"/><b/></rPr><t>blue</t></r></si>',
               styles('<font><color rgb="FF0000"/></font>',
                      '<xf numFmtId="0" fontId="1" fillId="0" borderId="0" applyFont="1"/>'))
    checklib.end("3 books")


def part(path, name):
    with zipfile.ZipFile(path) as z:
        return z.read(name).decode("utf-8")


def cells_of_rows(rows):
    """The cells that show a text, {(row, col): text}, of rows of texts."""
    return {(r, c): v for r, row in enumerate(rows) for c, v in enumerate(row) if v != ""}


def written_cell(written):
    """("A5=99") -> ((4, 0), "99")."""
    ref, value = written.split("=", 1)
    m = re.match(r"^([A-Z])([0-9]+)$", ref)
    return (int(m.group(2)) - 1, ord(m.group(1)) - ord("A")), value


def openpyxl_read(openpyxl, path):
    """(cells, warnings, error) of openpyxl's reading of a book."""
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            wb = openpyxl.load_workbook(path)
        except Exception as e:  # a refusal is what the test compares
            return None, [], "%s: %s" % (type(e).__name__, e)
    ws = wb.worksheets[0]
    rows = [["" if c.value is None else str(c.value) for c in row] for row in ws.iter_rows()]
    return cells_of_rows(rows), sorted(str(w.message) for w in caught), None


def libreoffice_cells(path, work):
    made = checklib.convert([path], "csv:Text - txt - csv (StarCalc):44,34,76", os.path.join(work, "csv"),
                            os.path.join(work, "lo"))[path]
    if made is None:
        return None
    with open(made, encoding="utf-8", newline="") as f:
        return cells_of_rows(list(csv.reader(f)))


def gnumeric_cells(path, work):
    """(cells, what ssconvert said of the book), or (None, ...) when it made
    nothing of it."""
    program = shutil.which("ssconvert")
    if not program:
        checklib.skip("Gnumeric (ssconvert) is not installed")
    os.makedirs(work, exist_ok=True)
    target = os.path.join(work, os.path.basename(path) + ".csv")
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    r = subprocess.run([program, path, target], env=env, capture_output=True, text=True, timeout=300)
    # (Gnumeric names the place it had reached, which a written cell moves:
    # the message is what counts.)
    said = sorted(re.sub(r"^\S+![A-Z]+[0-9]+ : ", "", line.replace(path, "BOOK"))
                  for line in (r.stdout + r.stderr).splitlines() if line.strip())
    if not os.path.exists(target):
        return None, said
    with open(target, encoding="utf-8", newline="") as f:
        return cells_of_rows(list(csv.reader(f))), said


def carried_values(path):
    """What the engine only carries, by part: the attributes of each data
    validation, and the rgb of each colour, as written."""
    out = {}
    with zipfile.ZipFile(path) as z:
        for name in ("xl/worksheets/sheet1.xml", "xl/sharedStrings.xml", "xl/styles.xml"):
            text = z.read(name).decode("utf-8")
            validations = [sorted(re.findall(r'([\w:]+)="([^"]*)"', m))
                           for m in re.findall(r"<dataValidation\s([^>]*)>", text)]
            colours = re.findall(r'<(?:color|tabColor|fgColor|bgColor)\s[^>]*rgb="([^"]*)"', text)
            out[name] = (validations, colours)
    return out


def compare(original, saved, written, work):
    checks = checklib.Checks()
    openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
    expected_extra = {}
    if written != "-":
        cell, value = written_cell(written)
        expected_extra[cell] = value

    cells_a, said_a, error_a = openpyxl_read(openpyxl, original)
    cells_b, said_b, error_b = openpyxl_read(openpyxl, saved)
    checks.equal(error_b, error_a, "openpyxl's verdict on the copy")
    if cells_a is not None and cells_b is not None:
        checks.equal(cells_b, {**cells_a, **expected_extra}, "the cells openpyxl reads of the copy")
        checks.check(set(said_b) <= set(said_a), "openpyxl warns of the copy %s, of the original %s"
                     % (said_b, said_a))

    lo_a = libreoffice_cells(original, os.path.join(work, "lo-original"))
    lo_b = libreoffice_cells(saved, os.path.join(work, "lo-saved"))
    checks.check(lo_a is not None, "LibreOffice opens " + original)
    checks.check(lo_b is not None, "LibreOffice opens " + saved)
    if lo_a is not None and lo_b is not None:
        checks.equal(lo_b, {**lo_a, **expected_extra}, "the cells LibreOffice shows of the copy")

    gn_a, gsaid_a = gnumeric_cells(original, os.path.join(work, "gnumeric-original"))
    gn_b, gsaid_b = gnumeric_cells(saved, os.path.join(work, "gnumeric-saved"))
    checks.check(gn_a is not None, "Gnumeric opens " + original)
    checks.check(gn_b is not None, "Gnumeric opens " + saved)
    if gn_a is not None and gn_b is not None:
        checks.equal(gn_b, {**gn_a, **expected_extra}, "the cells Gnumeric shows of the copy")
    checks.check(set(gsaid_b) <= set(gsaid_a), "Gnumeric says of the copy %s, of the original %s" % (gsaid_b, gsaid_a))

    carried_a, carried_b = carried_values(original), carried_values(saved)
    for name in sorted(carried_a):
        checks.equal(carried_b[name], carried_a[name], "what the copy carries in part " + name)
    checks.finish()


def main(argv):
    if len(argv) == 3 and argv[1] == "build":
        build(argv[2])
    elif len(argv) == 6 and argv[1] == "compare":
        compare(argv[2], argv[3], argv[4], argv[5])
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv)
