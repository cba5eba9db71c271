"""Checks books that Lua tests saved, as openpyxl reads them (a .xls book
first converted by LibreOffice, which keeps its array formulas as such and
its active sheet), and the values of their data tables.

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
    table  <book> <sheet> <cell> <ref> <values>
                                         the cells of ref, by row, hold the
                                         values (separated by "|": numbers,
                                         or texts) as a data table whose
                                         first cell is cell: as openpyxl
                                         reads a .xlsx book (the first cell a
                                         formula, the others none) and xlrd
                                         a .xls one, and as LibreOffice reads
                                         both (each cell of ref a formula of
                                         the table; LibreOffice 7.4 computes
                                         no data table of a .xlsx book that
                                         asks for a full calculation on load,
                                         whatever values it holds, and shows
                                         none: of such a book, only the
                                         formulas), and as Gnumeric reads
                                         both (the values)
WORK is a scratch folder for LibreOffice, which converts every book in one
run, and for Gnumeric.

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


def same_value(got, want):
    """Whether a cell's value is the value of the fact: a number of equal
    value, or the same text."""
    try:
        number = float(want)
    except ValueError:
        return got == want
    return isinstance(got, (int, float)) and not isinstance(got, bool) and got == number


def gnumeric_values(checks, book, work, openpyxl):
    """The book as Gnumeric reads it, converted to .xlsx: its sheets' cell
    values, by sheet name, or None when it cannot be read."""
    target = os.path.join(work, "gnumeric", os.path.basename(book) + ".xlsx")
    os.makedirs(os.path.dirname(target), exist_ok=True)
    status, said = checklib.ssconvert([book, target])
    if not checks.check(status == 0 and os.path.exists(target), "Gnumeric converts %s: %s" % (book, said)):
        return None
    try:
        return openpyxl.load_workbook(target, data_only=True)
    except Exception as e:  # any failure to read is the finding
        checks.fail("openpyxl cannot read Gnumeric's %s: %s" % (target, e))
        return None


def check_tables(checks, facts, converted, openpyxl, work):
    """The values of the data tables, as the book's own reader reads them,
    as LibreOffice does and as Gnumeric does (which shows the values the
    book holds)."""
    xlrd = checklib.require_module("xlrd", "python3-xlrd")
    by_gnumeric = {}
    for book, sheet, cell, ref, values in facts:
        want = values.split("|")
        cells = sorted(cells_of(ref), key=lambda c: (int(c[1:]), c[0]))
        checks.equal(len(cells), len(want), "%s %s: the values of the data table %s" % (book, sheet, ref))
        readers = []
        recalculated = False
        if book.endswith(".xls"):
            ws = xlrd.open_workbook(book).sheet_by_name(sheet)
            readers.append(("xlrd", lambda c, ws=ws: ws.cell_value(int(c[1:]) - 1, ord(c[0]) - 65), None))
        else:
            try:
                values_ws = openpyxl.load_workbook(book, data_only=True)[sheet]
                formulas = openpyxl.load_workbook(book)
                formulas_ws = formulas[sheet]
            except Exception as e:  # any failure to read is the finding
                checks.fail("openpyxl cannot read %s: %s" % (book, e))
                continue
            recalculated = formulas.calculation is not None and bool(formulas.calculation.fullCalcOnLoad)
            # The first cell holds the table's settings, the others values
            # alone.
            readers.append(("openpyxl", lambda c, ws=values_ws: ws[c].value,
                            lambda c, ws=formulas_ws: is_formula(ws[c].value) == (c == cell)))
        made = converted.get(book)
        if checks.check(made is not None, "LibreOffice converts " + book):
            try:
                values_ws = openpyxl.load_workbook(made, data_only=True)[sheet]
                formulas_ws = openpyxl.load_workbook(made)[sheet]
                # LibreOffice holds a data table as a formula in each cell.
                readers.append(("LibreOffice", None if recalculated else lambda c, ws=values_ws: ws[c].value,
                                lambda c, ws=formulas_ws: is_formula(ws[c].value)))
            except Exception as e:  # any failure to read is the finding
                checks.fail("openpyxl cannot read LibreOffice's %s: %s" % (made, e))
        if book not in by_gnumeric:
            by_gnumeric[book] = gnumeric_values(checks, book, work, openpyxl)
        if by_gnumeric[book] is not None:
            readers.append(("Gnumeric", lambda c, ws=by_gnumeric[book][sheet]: ws[c].value, None))
        for name, value, formula in readers:
            for c, w in zip(cells, want):
                if value:
                    got = value(c)
                    checks.check(same_value(got, w), "%s %s!%s: %s reads the data table's value %r (read %r)"
                                 % (book, sheet, c, name, w, got))
                if formula:
                    checks.check(formula(c), "%s %s!%s: %s reads it as a cell of the data table %s"
                                 % (book, sheet, c, name, ref))


def main():
    openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
    warnings.simplefilter("ignore")
    facts = checklib.read_facts(sys.argv[1])
    work = sys.argv[2]
    checks = checklib.Checks()
    books = sorted({f[0] for kind in ("array", "plain", "active", "table") for f in facts[kind]})
    tables = {f[0] for f in facts["table"]}
    # LibreOffice converts every .xls book, and every .xlsx book whose data
    # tables are checked, in one run.
    lo = [b for b in books if b.endswith(".xls") or b in tables]
    converted = checklib.convert(lo, "xlsx", os.path.join(work, "converted"), os.path.join(work, "lo")) if lo else {}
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
    check_tables(checks, facts["table"], converted, openpyxl, work)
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
