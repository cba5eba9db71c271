"""The books of unstyled_reads_test.lua, and what openpyxl and LibreOffice
read of the copies it saved.

    unstyled_reads_check.py make <folder>
        writes into the folder .xlsx books whose one sheet "Data" holds
        A1 the number 1.5, B1 the text "text" (inline), C1 a formula A1*2
        with its cached result 3, D1 the boolean true and E1 an error
        #N/A, none with a style of its own:
          nostyles.xlsx    a book without a styles part, as small writers
                           make them
          emptystyles.xlsx a styles part holding an empty stylesheet
          fontless.xlsx    a styles part whose stylesheet has its cell
                           formats but no fonts, fills or borders
    unstyled_reads_check.py check <facts>
        checks the facts the test wrote, one a line, fields separated by
        tabs:
          styles <book> <yes|no>
              the saved book has a styles part (xl/styles.xml) or not
          format <book> <number format>
              openpyxl reads A1 of the saved book in that number format
          lo <book> <row> <col> <text>
              LibreOffice opens the saved book and shows the text there
"""
import os
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import made_books  # noqa: E402
from made_books import checklib  # noqa: E402

CELLS = ('<row r="1"><c r="A1"><v>1.5</v></c><c r="B1" t="inlineStr"><is><t>text</t></is></c>'
         '<c r="C1"><f>A1*2</f><v>3</v></c><c r="D1" t="b"><v>1</v></c><c r="E1" t="e"><v>#N/A</v></c></row>')
XFS = ('<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>')
BOOKS = {
    "nostyles.xlsx": None,
    "emptystyles.xlsx": '<styleSheet xmlns="%s"/>' % made_books.MAIN,
    "fontless.xlsx": '<styleSheet xmlns="%s">%s</styleSheet>' % (made_books.MAIN, XFS),
}

if sys.argv[1] == "make":
    for name, styles in BOOKS.items():
        made_books.write_xlsx(os.path.join(sys.argv[2], name), [("Data", None, CELLS)], styles=styles)
    checklib.end()

openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
checks = checklib.Checks()
facts = checklib.read_facts(sys.argv[2])
for path, want in facts["styles"]:
    with zipfile.ZipFile(path) as z:
        has = "xl/styles.xml" in z.namelist()
    checks.equal("yes" if has else "no", want, path + ": a styles part")
for path, number_format in facts["format"]:
    try:
        book = openpyxl.load_workbook(path)
    except Exception as e:  # any failure to read is the finding
        checks.fail("openpyxl cannot read %s: %s" % (path, e))
        continue
    checks.equal(book["Data"]["A1"].number_format, number_format, path + ": openpyxl's number format of A1")
checklib.check_libreoffice_shows(checks, facts, os.path.dirname(os.path.abspath(sys.argv[2])))
checks.finish()
