"""Checks the books of xls_other_writers_test.lua and the copies the module
saved of them with the independent readers:

    xls_other_writers_check.py FOLDER [CORPUS_BOOK]

FOLDER holds the fixtures (xls_other_writers_fixture.py) and the module's
copies: links-copy.xls and links-edited.xls (links.xls saved unchanged and
after B1 was written), links-written.xls (every formula of column A written
again into column B), runs-copy.xls and runs-edited.xls (runs.xls saved
unchanged and after B1 was written), and corpus-texts.tsv, the text cells
the module read of CORPUS_BOOK (row, column, text), when it is given.

  * links: each formula of column B of links-written.xls names the SUPBOOK
    that column A's names, the copies keep the SUPBOOK records as read, and
    LibreOffice reads the same references to the same workbooks in both
    columns;
  * nocodepage.xls: xlrd (told the code page, which it does not assume) and
    LibreOffice read the texts the module read; so does LibreOffice for the
    corpus's book;
  * runs: xlrd reads the copies (it refuses the original), with the runs
    that read whole, and LibreOffice reads their texts (of the original it
    reads the cells up to the first without a run count);
  * Gnumeric converts each copy with no warning its original does not draw,
    and reads the same cells.

Ends with the closing END line of tests/tools/checklib.py.
"""
import csv
import io
import os
import re
import struct
import subprocess
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

xlrd = checklib.require_module("xlrd", "xlrd")
checks = checklib.Checks()

folder = sys.argv[1]
corpus_book = sys.argv[2] if len(sys.argv) > 2 and sys.argv[2] else None
work = os.path.join(folder, "check")
os.makedirs(work, exist_ok=True)


def path(name):
    return os.path.join(folder, name)


def records(name):
    """(id, data) of each record of the workbook stream."""
    return checklib.workbook_records(path(name))


def links_of(name):
    """The SUPBOOK records' data in order, and for each formula cell whose
    first token is a 3-D reference the (SUPBOOK position, first sheet, last
    sheet) of its EXTERNSHEET entry; of an external name, that and the
    name's number."""
    recs = records(name)
    supbooks = [d for rid, d in recs if rid == 0x01AE]
    entries = []
    for rid, d in recs:
        if rid == 0x0017:
            count = struct.unpack_from("<H", d)[0]
            entries = [struct.unpack_from("<Hhh", d, 2 + 6 * i) for i in range(count)]
    cells = {}
    for rid, d in recs:
        # A 3-D reference, or an external name (with its number).
        if rid == 0x0006 and len(d) > 24 and d[22] in (0x3A, 0x5A, 0x7A, 0x39, 0x59, 0x79):
            row, col = struct.unpack_from("<HH", d)
            xti = struct.unpack_from("<H", d, 23)[0]
            cells[(row, col)] = entries[xti] if xti < len(entries) else None
            if d[22] & 0x1F == 0x19:
                cells[(row, col)] = (cells[(row, col)], struct.unpack_from("<H", d, 25)[0])
    return supbooks, cells


def gnumeric(name):
    """The cells Gnumeric reads (CSV rows) and the warnings it draws, each
    without its process number and time."""
    target = os.path.join(work, name + ".csv")
    run = subprocess.run(["ssconvert", path(name), target], stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                         timeout=300)
    text = run.stdout.decode("utf-8", "replace")
    warnings = set(re.findall(r"(?:WARNING|CRITICAL) \*\*: [0-9:.]+: (.*)", text))
    warnings |= set(re.findall(r"^\(Condition .*\)$", text, re.M))
    checks.check(run.returncode == 0 and os.path.exists(target), "Gnumeric converts %s: %s" % (name, text))
    rows = []
    if os.path.exists(target):
        with open(target, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
    return rows, warnings


def xlrd_book(name, **options):
    try:
        return xlrd.open_workbook(path(name), logfile=io.StringIO(), **options)
    except Exception as e:  # any refusal is the finding
        checks.fail("xlrd cannot read %s: %s" % (name, e))
        return None


# ---- formulas that name other workbooks ---------------------------------------------

LINK_COUNT = 8  # the formulas of column A; the last names a name
original_supbooks, original_cells = links_of("links.xls")
checks.equal(len(original_supbooks), LINK_COUNT, "links.xls: its SUPBOOK records")
for name in ("links-copy.xls", "links-edited.xls", "links-written.xls"):
    supbooks, cells = links_of(name)
    checks.equal(supbooks, original_supbooks, name + ": the SUPBOOK records as read, none added")
    for row in range(LINK_COUNT):
        checks.equal(cells.get((row, 0)), original_cells.get((row, 0)), "%s A%d names its link" % (name, row + 1))
_, written = links_of("links-written.xls")
for row in range(LINK_COUNT):
    checks.equal(written.get((row, 1)), original_cells.get((row, 0)),
                 "links-written.xls B%d names the link of A%d" % (row + 1, row + 1))

made = checklib.convert([path("links.xls"), path("links-written.xls")], "xlsx", os.path.join(work, "xlsx"),
                        os.path.join(work, "lo"))


def lo_links(converted):
    """The formulas of LibreOffice's .xlsx copy by cell, each external
    reference [n] replaced by the target of external link n."""
    with zipfile.ZipFile(converted) as z:
        names = z.namelist()
        book_rels = z.read("xl/_rels/workbook.xml.rels").decode()
        book = z.read("xl/workbook.xml").decode()
        targets = []
        for rid in re.findall(r'<externalReference r:id="([^"]+)"', book):
            part = re.search(r'Id="%s"[^>]*Target="([^"]+)"' % rid, book_rels) or \
                re.search(r'Target="([^"]+)"[^>]*Id="%s"' % rid, book_rels)
            rels = "xl/externalLinks/_rels/" + os.path.basename(part.group(1)) + ".rels"
            targets.append(re.search(r'Target="([^"]+)"', z.read(rels).decode()).group(1) if rels in names else None)
        sheet = z.read("xl/worksheets/sheet1.xml").decode()
    formulas = {}
    for ref, text in re.findall(r'<c r="([A-Z]+[0-9]+)"[^>]*>\s*<f[^>]*>([^<]*)</f>', sheet):
        formulas[ref] = re.sub(r"\[(\d+)\]", lambda mo: "[%s]" % targets[int(mo.group(1)) - 1], text)
    return formulas, targets


if checks.check(all(made.values()), "LibreOffice converts links.xls and links-written.xls"):
    lo_original, original_targets = lo_links(made[path("links.xls")])
    lo_written, written_targets = lo_links(made[path("links-written.xls")])
    checks.equal(sorted(written_targets), sorted(original_targets), "LibreOffice reads the same linked workbooks")
    for row in range(1, LINK_COUNT + 1):
        a = lo_original.get("A%d" % row)
        checks.check(a is not None, "LibreOffice reads the formula of links.xls A%d" % row)
        checks.equal(lo_written.get("A%d" % row), a, "LibreOffice: links-written.xls A%d as the original's" % row)
        checks.equal(lo_written.get("B%d" % row), a, "LibreOffice: links-written.xls B%d as A%d" % (row, row))

# ---- BIFF5 without a CODEPAGE record -----------------------------------------------

book = xlrd_book("nocodepage.xls", encoding_override="cp1252")
if book:
    checks.equal(book.sheet_by_index(0).cell_value(0, 0), "café€Ÿ", "xlrd (told cp1252) reads nocodepage.xls A1")
lo_books = [path("nocodepage.xls"), path("runs-copy.xls"), path("runs-edited.xls")]
if corpus_book:
    lo_books.append(corpus_book)
made = checklib.convert(lo_books, "csv:Text - txt - csv (StarCalc):44,34,76,76", os.path.join(work, "csv"),
                        os.path.join(work, "lo-csv"))


def lo_rows(book_path):
    if not checks.check(made.get(book_path) is not None, "LibreOffice converts " + book_path):
        return []
    with open(made[book_path], encoding="utf-8", newline="") as f:
        return list(csv.reader(f))


checks.equal(lo_rows(path("nocodepage.xls"))[:1], [["café€Ÿ", "1"]], "LibreOffice reads nocodepage.xls")
if corpus_book:
    rows = lo_rows(corpus_book)
    with open(path("corpus-texts.tsv"), encoding="utf-8") as f:
        read = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    checks.check(len(read) > 0, "the module read text cells of the corpus's BIFF5 book")
    for row, col, text in read:
        row, col = int(row), int(col)
        shown = rows[row][col] if row < len(rows) and col < len(rows[row]) else None
        checks.equal(text, shown, "the corpus's BIFF5 book at %d,%d reads as LibreOffice shows it" % (row, col))

# ---- RSTRING run lists -------------------------------------------------------------

TEXTS = ["after", "count", "none", "half", "whole"]
RUNS = [[(1, 1)], [(0, 1), (2, 0)], None, None, [(1, 1)]]
for name in ("runs-copy.xls", "runs-edited.xls"):
    book = xlrd_book(name, formatting_info=True)
    if book:
        sheet = book.sheet_by_index(0)
        for row, text in enumerate(TEXTS):
            checks.equal(sheet.cell_value(row, 0), text, "xlrd reads %s A%d" % (name, row + 1))
            checks.equal(sheet.rich_text_runlist_map.get((row, 0)), RUNS[row],
                         "xlrd reads the runs kept of %s A%d" % (name, row + 1))
        checks.equal(sheet.cell_value(0, 1), "written" if "edited" in name else 7.0, "xlrd reads %s B1" % name)
    rstrings = sum(1 for rid, _ in records(name) if rid == 0x00D6)
    checks.equal(rstrings, 3, name + ": the cells that keep runs stay RSTRING records, the others are LABEL")
# (LibreOffice reads the original's cells only up to the first RSTRING that
# has no run count: the copies show it every text.)
for name in ("runs-copy.xls", "runs-edited.xls"):
    rows = lo_rows(path(name))
    checks.equal([r[0] for r in rows], TEXTS, "LibreOffice reads the texts of " + name)

# ---- Gnumeric: no new warning, the same cells --------------------------------------------

for source, copies in (("links.xls", ("links-copy.xls", "links-edited.xls", "links-written.xls")),
                       ("runs.xls", ("runs-copy.xls", "runs-edited.xls"))):
    source_rows, source_warnings = gnumeric(source)
    for name in copies:
        rows, warnings = gnumeric(name)
        checks.equal(sorted(warnings - source_warnings), [], "Gnumeric draws no new warning for " + name)
        # (The module saves formulas to be computed when opened, which
        # Gnumeric cannot do for other workbooks' cells: only the texts are
        # compared.)
        if name.startswith("runs"):
            checks.equal([r[0] for r in rows], [r[0] for r in source_rows], "Gnumeric reads column A of " + name)

checks.finish()
