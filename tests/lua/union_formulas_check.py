"""Checks the books union_formulas_test.lua saved, as independent readers
see them. Its argument is a file of facts, one a line, fields separated by
tabs:

    formula <book.xlsx> <sheet> <row> <col> <text>
        openpyxl reads the cell's formula as "=" and the text, as the
        package stores it
    lo <book> <row> <col> <text>
        LibreOffice, which computes the formulas, shows the text in the
        cell of the first sheet
    xls <book.xlsx> <folder>
        LibreOffice converts the book to a .xls book of the same name in
        the folder (for the test to read its formulas)

With the arguments "made PATH" it writes the book of unions read from a
file instead: a sheet "Data" whose A1:D4 hold 2 to the power 4 * row +
column and whose column F holds, one a row, the formulas of FORMULAS as the
package stores them.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

# The formulas of the book read from a file, as its package stores them: a
# union outside every parenthesis, alone and in parentheses, and beside a
# call's arguments.
FORMULAS = ["B1:B2,C3", "A1,B2:C3 D4,D1", "(B1:B2,C3)", "SUM(B1:B2,C3)", "SUM((B1:B2,C3),D4)"]

if len(sys.argv) == 3 and sys.argv[1] == "made":
    from made_books import write_xlsx
    cells = "".join('<row r="%d">%s%s</row>' % (
        r + 1, "".join('<c r="%s%d"><v>%d</v></c>' % ("ABCD"[c], r + 1, 2 ** (4 * r + c)) for c in range(4) if r < 4),
        '<c r="F%d"><f>%s</f></c>' % (r + 1, FORMULAS[r]) if r < len(FORMULAS) else "")
        for r in range(max(4, len(FORMULAS))))
    write_xlsx(sys.argv[2], [("Data", None, cells)])
    checklib.end()

openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
checks = checklib.Checks()
facts = checklib.read_facts(sys.argv[1])
work = os.path.dirname(os.path.abspath(sys.argv[1]))

books = {}
for path, sheet, row, col, text in facts["formula"]:
    if path not in books:
        try:
            books[path] = openpyxl.load_workbook(path)
        except Exception as e:  # any failure to read is the finding
            checks.fail("openpyxl cannot read %s: %s" % (path, e))
            books[path] = None
    if books[path] is None:
        continue
    cell = books[path].worksheets[int(sheet)].cell(int(row) + 1, int(col) + 1)
    checks.equal(cell.value, "=" + text, "%s: openpyxl's formula at %s,%s" % (path, row, col))

checklib.check_libreoffice_shows(checks, facts, work)

for path, folder in facts["xls"]:
    made = checklib.convert([path], "xls", folder, os.path.join(work, "lo-xls"))
    checks.check(made[path] is not None, "LibreOffice converts %s to .xls" % path)

checks.finish()
