"""Checks books that Lua tests saved, as openpyxl reads them (a .xls book
first converted by LibreOffice, which keeps its array formulas as such and
its active sheet).

    saved_books_check.py FACTS WORK

FACTS holds lines of tab-separated fields:
    array  <book> <sheet> <cell> <ref>   the cell holds an array formula
                                         over ref, and the other cells of
                                         ref hold no formula of their own
    plain  <book> <sheet> <cell>         the cell holds no formula
    active <book> <sheet>                the sheet is the active one
    selected <book> <sheet>              the sheet's tab is selected and no
                                         other is (a .xls book as xlrd reads
                                         it, not converted)
WORK is a scratch folder for LibreOffice.

Ends with the closing END line of tests/tools/checklib.py.
"""
import os
import re
import sys
import warnings

sys.path.insert(0, os.environ.get("CELVO_TOOLS", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools")))
import checklib  # noqa: E402


def cells_of(ref):
    """The cells of a block such as "B13:B17"."""
    m = re.fullmatch(r"([A-Z]+)(\d+)(?::([A-Z]+)(\d+))?", ref)
    first_col, first_row = m.group(1), int(m.group(2))
    last_col, last_row = m.group(3) or first_col, int(m.group(4) or first_row)
    if len(first_col) != 1 or len(last_col) != 1:
        raise ValueError("only blocks of columns A to Z are checked: " + ref)
    return ["%s%d" % (chr(c), r) for c in range(ord(first_col), ord(last_col) + 1)
            for r in range(first_row, last_row + 1)]


def same_block(a, b):
    """Whether two refs name one block ("D13" and "D13:D13" do)."""
    return a is not None and b is not None and cells_of(a) == cells_of(b)


def is_formula(value):
    return isinstance(value, str) and value.startswith("=")


def main():
    openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
    warnings.simplefilter("ignore")
    facts = checklib.read_facts(sys.argv[1])
    work = sys.argv[2]
    checks = checklib.Checks()
    books = sorted({f[0] for kind in ("array", "plain", "active") for f in facts[kind]})
    xls = [b for b in books if b.endswith(".xls")]
    converted = checklib.convert(xls, "xlsx", os.path.join(work, "converted"), os.path.join(work, "lo")) if xls else {}
    sheets = {}
    for book in books:
        path = converted.get(book) if book.endswith(".xls") else book
        if not checks.check(path is not None, "LibreOffice converts " + book):
            continue
        try:
            sheets[book] = openpyxl.load_workbook(path)
        except Exception as e:  # any failure to read is the finding
            checks.fail("openpyxl cannot read %s: %s" % (path, e))
    for book, sheet, cell, ref in facts["array"]:
        if book not in sheets:
            continue
        ws = sheets[book][sheet]
        attributes = getattr(ws, "formula_attributes", {}).get(cell, {})
        checks.check(is_formula(ws[cell].value) and attributes.get("t") == "array"
                     and same_block(attributes.get("ref"), ref),
                     "%s %s!%s: an array formula over %s (read %r %r)" % (book, sheet, cell, ref, ws[cell].value,
                                                                         attributes))
        for other in cells_of(ref):
            if other != cell:
                checks.check(not is_formula(ws[other].value),
                             "%s %s!%s: part of the array, no formula of its own (read %r)"
                             % (book, sheet, other, ws[other].value))
    for book, sheet, cell in facts["plain"]:
        if book in sheets:
            value = sheets[book][sheet][cell].value
            checks.check(not is_formula(value), "%s %s!%s: no formula (read %r)" % (book, sheet, cell, value))
    for book, sheet in facts["active"]:
        if book in sheets:
            active = sheets[book].active
            checks.equal(active.title if active is not None else None, sheet, "%s: the active sheet" % book)
    for book, sheet in facts["selected"]:
        if book.endswith(".xls"):
            xlrd = checklib.require_module("xlrd", "python3-xlrd")
            selected = [s.name for s in xlrd.open_workbook(book).sheets() if s.sheet_selected]
        else:
            try:
                selected = [ws.title for ws in openpyxl.load_workbook(book).worksheets if ws.sheet_view.tabSelected]
            except Exception as e:  # any failure to read is the finding
                checks.fail("openpyxl cannot read %s: %s" % (book, e))
                continue
        checks.equal(selected, [sheet], "%s: the sheets whose tab is selected" % book)
    checks.finish()


if __name__ == "__main__":
    main()
