"""Checks the peers' .xls books and the copies xls_peers_folder_test.lua saved
of them with the independent readers:

    xls_peers_folder_check.py FOLDER

FOLDER holds books.tsv (a line per book: its name, the original's path, the
copy's path, the edited copy's path and the row of the text "edited" that
it holds in the first column of its first sheet; the last three empty for a
BIFF5 book, which the module does not save) and cells.tsv (a line per cell
the module reads of the original: book, sheet, row, column, kind n/d/s/b/e
and value).

  * xlrd reads each cell of the original and of the copies as the module
    reads it (a number, a date as a date cell, a text, a boolean, an error),
    and reads no cell the module does not (blanks aside); it refuses some
    originals that LibreOffice reads (XLRD_REFUSES);
  * LibreOffice, converting the original and the copies to .xlsx, holds each
    cell as the module reads it (openpyxl reads the conversion), on every
    sheet; but for the cells it holds as formulas whose values it computes
    anew as it loads the original (a BIFF5 book's, a volatile function's
    such as TODAY() and the cells that hang on it), which it holds in the
    copies as in the original; and it shows of each sheet of each copy the
    comments (their cells and texts), charts, pictures and text boxes it
    shows of the original;
  * Gnumeric converts each copy with no warning its original does not draw,
    and converts each BIFF5 book to .xlsx holding each cell as the module
    reads it (its formulas' results as the file holds them).

Ends with the closing END line of tests/tools/checklib.py.
"""
import collections
import datetime
import io
import os
import posixpath
import sys
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

xlrd = checklib.require_module("xlrd", "xlrd")
openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
from openpyxl.utils.datetime import to_excel  # noqa: E402

checks = checklib.Checks()
folder = sys.argv[1]
work = os.path.join(folder, "check")
os.makedirs(work, exist_ok=True)

books = []
with open(os.path.join(folder, "books.tsv"), encoding="utf-8") as f:
    for line in f:
        if line.strip():
            name, original, copy, edited, row = line.rstrip("\n").split("\t")
            books.append((name, original, copy, edited, int(row) if row else None))
cells = collections.defaultdict(dict)
with open(os.path.join(folder, "cells.tsv"), encoding="utf-8") as f:
    for line in f:
        if not line.strip():
            continue
        book, sheet, row, col, kind, value = line.rstrip("\n").split("\t", 5)
        value = value.replace("\\t", "\t").replace("\\n", "\n").replace("\\\\", "\\")
        cells[book][(int(sheet), int(row), int(col))] = (kind, value)
checks.check(len(books) > 0, "the test lists the books")


def versions(book):
    """The original and the copies of a book, each with the cells the module
    reads of it: (path, {(sheet, row, col): (kind, value)}) each."""
    name, original, copy, edited, row = book
    out = [(original, cells[name])]
    if copy:
        out.append((copy, cells[name]))
        out.append((edited, dict(cells[name])))
        out[-1][1][(0, row, 0)] = ("s", "edited")
    return out


# Originals xlrd refuses, which LibreOffice reads: a book of the version
# 0x0580 (an embedded chart's data book), a string table whose string
# goes on after an empty CONTINUE record with half a character left at the
# end of the record before ("index out of range"), and a compound document
# whose DIFAT holds an entry past the header's count that names no sector
# ("MSAT: invalid sector id"); it reads their copies.
XLRD_REFUSES = ["poi__64130.xls", "exceldatareader__Test_git_issue_467_empty_continue_leftoverbytes.xls",
                "poi__clusterfuzz-minimized-POIHSSFFuzzer-5436547081830400.xls"]

# A book whose drawing's records lost their ids to fuzzing, which Gnumeric
# reads with warnings naming them at their offsets: the copy keeps the
# drawing (read as one stream, two shapes that do not read gone), and
# Gnumeric warns of its objects at the copy's offsets. LibreOffice leaves
# the drawing out of both.
GNUMERIC_WARNS_OF_THE_DRAWING = ["poi__clusterfuzz-minimized-POIHSSFFuzzer-5436547081830400.xls"]

# The same book's drawing LibreOffice leaves out of the original, where
# Gnumeric shows its shapes: the copy holds the shapes that read, repaired
# and written whole, and LibreOffice shows their text boxes. What it shows
# of each copy is given here in place of what it shows of the original
# (nothing), which the check still compares to its own reading.
LIBREOFFICE_SHOWS_THE_REPAIRED_DRAWING = {
    "poi__clusterfuzz-minimized-POIHSSFFuzzer-5436547081830400.xls": (
        [{"comments": [], "charts": 0, "pictures": 0, "text boxes": 0}],
        [{"comments": [], "charts": 0, "pictures": 0, "text boxes": 18}])}

# ---- xlrd -----------------------------------------------------------------------------


def xlrd_value(c):
    """A cell as xlrd reads it, in the module's kinds; None for none."""
    if c.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
        return None
    if c.ctype == xlrd.XL_CELL_TEXT:
        return ("s", c.value)
    if c.ctype == xlrd.XL_CELL_BOOLEAN:
        return ("b", int(c.value))
    if c.ctype == xlrd.XL_CELL_ERROR:
        return ("e", None)
    return ("d" if c.ctype == xlrd.XL_CELL_DATE else "n", float(c.value))


def module_value(kind, value):
    if kind == "s":
        return ("s", value)
    if kind == "b":
        return ("b", int(value))
    if kind == "e":
        return ("e", None)
    return (kind, float(value))


for book_line in books:
    name, original = book_line[:2]
    for path, module_cells in versions(book_line):
        if name in XLRD_REFUSES and path == original:
            continue
        try:
            book = xlrd.open_workbook(path, logfile=io.StringIO())
        except Exception as e:  # any refusal is the finding
            checks.fail("xlrd cannot read %s: %s" % (path, e))
            continue
        want = {k: module_value(*v) for k, v in module_cells.items()}
        got = {}
        for i, sheet in enumerate(book.sheets()):
            for r in range(sheet.nrows):
                for c, cell in enumerate(sheet.row(r)):
                    v = xlrd_value(cell)
                    if v is not None:
                        got[(i, r, c)] = v
        differ = [k for k in sorted(set(want) | set(got)) if want.get(k) != got.get(k)]
        checks.check(not differ, "xlrd reads %s as the module: %s" % (
            os.path.basename(path), ["%r: module %r, xlrd %r" % (k, want.get(k), got.get(k)) for k in differ[:5]]))

# ---- LibreOffice ------------------------------------------------------------------------


def lo_value(cell):
    """A cell of a conversion to .xlsx as openpyxl reads it, in the module's
    kinds; None for none."""
    v = cell.value
    if v is None or v == "":
        return None
    if cell.data_type == "e":
        return ("e", None)
    if isinstance(v, bool):
        return ("b", int(v))
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
        return ("d", float(to_excel(v)))
    if isinstance(v, (int, float)):
        return ("n", float(v))
    return ("s", str(v))


def same(got, want):
    """Whether a reader's value of a cell is the one wanted: the same kind
    and value, a number or date within the rounding of its digits."""
    if got is not None and got[0] in "nd" and want[0] == got[0]:
        return abs(got[1] - want[1]) <= 1e-9 * max(1.0, abs(want[1]))
    return got == want


def differences(module_cells, converted, reader, anew=None, original=True):
    """The cells of the book that a reader's conversion to .xlsx holds
    otherwise than the module reads them, with what each holds. anew: where
    given, the cells the reader holds as formulas whose values it computed
    anew as it loaded the original, with those values: reading the
    original (original true), each such cell is added to it and is no
    difference; reading a copy, such a cell must hold what it held in the
    original."""
    wb = openpyxl.load_workbook(converted, data_only=True)
    formulas = openpyxl.load_workbook(converted) if anew is not None else None
    differ = []
    for (sheet, row, col), (kind, value) in sorted(module_cells.items()):
        if sheet >= len(wb.worksheets):
            differ.append(((sheet, row, col), "no such sheet"))
            continue
        got = lo_value(wb.worksheets[sheet].cell(row=row + 1, column=col + 1))
        want = module_value(kind, value)
        if kind == "d" and got is not None and got[0] == "n":
            got = ("d", got[1])  # a date the reader keeps as a number with a date format
        if kind == "n" and got is not None and got[0] == "d":
            got = ("n", got[1])  # a number the reader shows as a date
        computed = formulas and formulas.worksheets[sheet].cell(row=row + 1, column=col + 1).data_type == "f"
        if computed and original and not same(got, want):
            anew[(sheet, row, col)] = got
            continue
        if computed and (sheet, row, col) in anew:
            want = anew[(sheet, row, col)]
        if not same(got, want):
            differ.append(((sheet, row, col), "module %r, %s %r" % (want, reader, got)))
    return differ


def shown(converted):
    """What a conversion to .xlsx shows of each sheet: the comments (their
    cells and texts), and the numbers of charts, pictures and text boxes of
    its drawing."""
    main = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
    art = "{http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing}"
    rid = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"
    with zipfile.ZipFile(converted) as z:
        names = set(z.namelist())

        def related(part):
            folder, base = posixpath.split(part)
            rels = posixpath.join(folder, "_rels", base + ".rels")
            if rels not in names:
                return {}
            return {r.get("Id"): (r.get("Type").rsplit("/", 1)[-1], posixpath.normpath(posixpath.join(folder, r.get(
                "Target")))) for r in ET.fromstring(z.read(rels))}

        by_id = related("xl/workbook.xml")
        sheets = []
        for sheet in ET.fromstring(z.read("xl/workbook.xml")).iter(main + "sheet"):
            comments, charts, pictures, boxes = [], 0, 0, 0
            for kind, target in related(by_id[sheet.get(rid)][1]).values():
                if kind == "comments":
                    comments += [(c.get("ref"), "".join(c.itertext())) for c in ET.fromstring(z.read(target)).iter(
                        main + "comment")]
                elif kind == "drawing":
                    drawing = ET.fromstring(z.read(target))
                    charts += sum(1 for g in drawing.iter(art + "graphicFrame") if
                                  any(e.tag.endswith("}chart") for e in g.iter()))
                    pictures += sum(1 for _ in drawing.iter(art + "pic"))
                    boxes += sum(1 for sp in drawing.iter(art + "sp") if sp.find(art + "txBody") is not None)
            sheets.append({"comments": sorted(comments), "charts": charts, "pictures": pictures, "text boxes": boxes})
    return sheets


paths = [path for book in books for path, _ in versions(book)]
made = checklib.convert(paths, "xlsx", os.path.join(work, "xlsx"), os.path.join(work, "lo"))
for book in books:
    # LibreOffice computes some formulas anew as it loads a book (every
    # formula of a BIFF5 book, one the module does not save; those of a
    # volatile function such as TODAY() and the cells that hang on them): the
    # cells it holds as formulas may show other values than the results the
    # file holds (those xlrd and Gnumeric read).
    anew, original = {}, book[1]
    for path, module_cells in versions(book):
        if not checks.check(made.get(path) is not None, "LibreOffice converts " + path):
            continue
        differ = differences(module_cells, made[path], "LibreOffice", anew, path == original)
        checks.check(not differ, "LibreOffice reads %s as the module: %s" % (os.path.basename(path), differ[:5]))
        if path != original and made.get(original):
            want = shown(made[original])
            if book[0] in LIBREOFFICE_SHOWS_THE_REPAIRED_DRAWING:
                of_original, of_copies = LIBREOFFICE_SHOWS_THE_REPAIRED_DRAWING[book[0]]
                checks.equal(want, of_original, "LibreOffice leaves the drawing out of " + os.path.basename(original))
                want = of_copies
            checks.equal(shown(made[path]), want, "LibreOffice shows the comments, charts,"
                         " pictures and text boxes of %s in %s" % (os.path.basename(original), os.path.basename(path)))

# ---- Gnumeric -----------------------------------------------------------------------------


def gnumeric(path):
    target = os.path.join(work, os.path.basename(path) + ".csv")
    status, said = checklib.ssconvert([path, target])
    return status, set(line for line in said.splitlines() if line.strip())


for name, original, copy, edited, _ in books:
    if not copy:
        # A BIFF5 book: Gnumeric reads every cell, its formulas' results as
        # the file holds them.
        converted = os.path.join(work, name + ".gnumeric.xlsx")
        status, said = checklib.ssconvert([original, converted])
        if checks.check(status == 0 and os.path.exists(converted), "Gnumeric converts %s: %s" % (original, said)):
            differ = differences(cells[name], converted, "Gnumeric")
            checks.check(not differ, "Gnumeric reads %s as the module: %s" % (name, differ[:5]))
        continue
    _, source_said = gnumeric(original)
    for path in (copy, edited):
        status, said = gnumeric(path)
        checks.check(status == 0, "Gnumeric converts %s: %s" % (path, sorted(said)))
        if name in GNUMERIC_WARNS_OF_THE_DRAWING:
            continue
        checks.equal(sorted(said - source_said), [], "Gnumeric draws no new warning for " + os.path.basename(path))

checks.finish()
