"""What the checker scripts that tests run have in common.

The verdict: a checker prints what it found, then a closing line that
begins with "END" once it has done all its work, and exits with 0; the
tests pass only on both (a checker that crashes, stops early or prints
nothing fails them). Checks.finish() prints the mismatches as "FAIL ..."
lines and exits with 1 when there are any.

Skipping: when a reader or a tool is missing, the checker prints "SKIP
<what is missing>" and exits with SKIP_STATUS (77); the test then shows as
skipped, and the test command fails on it.

Use from a script of any test folder:

    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
    import checklib
"""

import collections
import csv
import importlib
import io
import os
import re
import shutil
import struct
import subprocess
import sys

SKIP_STATUS = 77


def skip(reason):
    """Ends the checker as one that cannot run."""
    print("SKIP " + reason)
    sys.stdout.flush()
    sys.exit(SKIP_STATUS)


def end(summary=""):
    """The closing line of a checker that did all its work."""
    print(("END " + summary).rstrip())
    sys.stdout.flush()
    sys.exit(0)


def require_module(name, package):
    """The module, or the checker ends as skipped naming the package."""
    try:
        return importlib.import_module(name)
    except ImportError:
        skip("%s (python module %s) is not installed" % (package, name))


def soffice():
    """The LibreOffice program, or the checker ends as skipped."""
    path = shutil.which("soffice")
    if not path:
        skip("LibreOffice (soffice) is not installed")
    return path


def workbook_records(path):
    """The records of a .xls book's workbook stream, in order: (id, data)
    each, the data cut where the stream ends."""
    olefile = require_module("olefile", "python3-olefile")
    with olefile.OleFileIO(path) as ole:
        stream = ole.openstream("Workbook").read()
    out, at = [], 0
    while at + 4 <= len(stream):
        rid, length = struct.unpack_from("<HH", stream, at)
        out.append((rid, stream[at + 4:at + 4 + length]))
        at += 4 + length
    return out


def ssconvert(args, timeout=300):
    """Runs Gnumeric's ssconvert with the arguments given, without the
    sanitizer runtimes a test may preload: its exit status and what it
    printed on both streams (its warnings among it), without the process id
    and the time of day that its messages begin with. The checker ends as
    skipped when Gnumeric is not installed."""
    program = shutil.which("ssconvert")
    if not program:
        skip("Gnumeric (ssconvert) is not installed")
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    done = subprocess.run([program] + list(args), env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                          timeout=timeout)
    said = done.stdout.decode("utf-8", "replace")
    said = re.sub(r"\(ssconvert:\d+\)", "(ssconvert)", said)
    said = re.sub(r"\b\d\d:\d\d:\d\d\.\d+: ", "", said)
    return done.returncode, said


# LibreOffice's settings that have it compute every formula of a .xlsx or
# an OpenDocument book as it loads it, whatever results the book holds.
RECALC_ALWAYS = """<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" \
xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse">\
<value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse">\
<value>0</value></prop></item>
</oor:items>
"""


def convert(files, target, outdir, work, timeout=600, settings=None):
    """Converts files with LibreOffice headless, with a profile and a home of
    its own under work, into outdir. target is a --convert-to argument such
    as "xlsx" or "csv:Text - txt - csv (StarCalc):44,34,76". settings: the
    text of the profile's registrymodifications.xcu, such as RECALC_ALWAYS.
    Returns {input path: converted path, or None when LibreOffice made
    nothing}."""
    program = soffice()
    os.makedirs(outdir, exist_ok=True)
    os.makedirs(work, exist_ok=True)
    if settings is not None:
        os.makedirs(os.path.join(work, "profile", "user"), exist_ok=True)
        with open(os.path.join(work, "profile", "user", "registrymodifications.xcu"), "w", encoding="utf-8") as f:
            f.write(settings)
    profile = "file://" + os.path.join(os.path.abspath(work), "profile")
    env = dict(os.environ, HOME=os.path.abspath(work))
    env.pop("LD_PRELOAD", None)
    subprocess.run([program, "-env:UserInstallation=" + profile, "--headless", "--convert-to", target,
                    "--outdir", outdir] + list(files),
                   env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=timeout)
    extension = target.split(":", 1)[0]
    out = {}
    for f in files:
        made = os.path.join(outdir, os.path.splitext(os.path.basename(f))[0] + "." + extension)
        out[f] = made if os.path.exists(made) else None
    return out


def column_name(col):
    """The letters of a column numbered from 0 (A, ..., Z, AA, ...)."""
    name = ""
    col += 1
    while col:
        col, rest = divmod(col - 1, 26)
        name = chr(ord("A") + rest) + name
    return name


def libreoffice_value_types(files, outdir, work):
    """The type LibreOffice gives each cell of the first sheet of each book:
    the value type its OpenDocument copy writes ("float", "date", "time",
    "string" ...; a number of a format whose sections mix dates and numbers
    is a "float"), {path: {reference: type}}, None for a book it made
    nothing of. Converts every book in one run of LibreOffice."""
    import xml.etree.ElementTree as ET
    import zipfile
    table_ns = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
    office_ns = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"
    out = {}
    for path, made in convert(files, "ods", outdir, work).items():
        if made is None:
            out[path] = None
            continue
        with zipfile.ZipFile(made) as z:
            root = ET.fromstring(z.read("content.xml"))
        types, row = {}, 0
        for r in next(root.iter(table_ns + "table")).iter(table_ns + "table-row"):
            rows, col = int(r.get(table_ns + "number-rows-repeated", "1")), 0
            for c in r:
                if c.tag not in (table_ns + "table-cell", table_ns + "covered-table-cell"):
                    continue
                cols = int(c.get(table_ns + "number-columns-repeated", "1"))
                if c.get(office_ns + "value-type"):
                    for j in range(rows):
                        for k in range(cols):
                            types["%s%d" % (column_name(col + k), row + j + 1)] = c.get(office_ns + "value-type")
                col += cols
            row += rows
        out[path] = types
    return out


def read_facts(path):
    """The facts a Lua test wrote for its checker: one line each, fields
    separated by tabs, the first naming the kind; blank lines are none."""
    facts = collections.defaultdict(list)
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.strip():
                fields = line.rstrip("\n").split("\t")
                facts[fields[0]].append(fields[1:])
    return facts


def book_opener(checks, xlrd, openpyxl, formatting_info=False):
    """open_book(path): the book as openpyxl (.xlsx) or xlrd (.xls) reads it,
    each read once; a book the reader refuses is a failed check and None.
    formatting_info: xlrd reads the cell formats too."""
    books = {}

    def open_book(path):
        if path not in books:
            try:
                if path.endswith(".xlsx"):
                    books[path] = openpyxl.load_workbook(path)
                else:
                    books[path] = xlrd.open_workbook(path, formatting_info=formatting_info, logfile=io.StringIO())
            except Exception as e:  # any failure to read is the finding
                checks.fail("%s cannot read %s: %s" % ("openpyxl" if path.endswith(".xlsx") else "xlrd", path, e))
                books[path] = None
        return books[path]
    return open_book


def check_libreoffice_shows(checks, facts, work):
    """One LibreOffice run converts every book of the facts "opens" <book>
    and "lo" <book> <row> <col> <text> to CSV; each must convert, and each
    "lo" cell must show its text."""
    lo_books = sorted({f[0] for f in facts["lo"]} | {f[0] for f in facts["opens"]})
    if not lo_books:
        return
    made = convert(lo_books, "csv:Text - txt - csv (StarCalc):44,34,76", os.path.join(work, "csv"),
                   os.path.join(work, "lo"))
    for path in lo_books:
        checks.check(made[path] is not None, "LibreOffice converts " + path)
    for path, row, col, text in facts["lo"]:
        if made[path] is None:
            continue
        with open(made[path], encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        row, col = int(row), int(col)
        shown = rows[row][col] if row < len(rows) and col < len(rows[row]) else ""
        checks.equal(shown, text, "%s: LibreOffice shows at %d,%d" % (path, row, col))


class Checks:
    """Counts checks and keeps the mismatches for finish()."""

    def __init__(self):
        self.count = 0
        self.failures = []

    def fail(self, message):
        self.count += 1
        self.failures.append(message)

    def check(self, ok, message):
        self.count += 1
        if not ok:
            self.failures.append(message)
        return ok

    def equal(self, got, want, what):
        return self.check(got == want, "%s: got %r, want %r" % (what, got, want))

    def finish(self):
        """Prints the verdict and ends the checker: "FAIL" lines and exit 1,
        or the closing line. A checker that checked nothing fails."""
        if self.count == 0:
            self.failures.append("nothing was checked")
        for f in self.failures:
            print("FAIL " + f)
        if self.failures:
            print("%d of %d checks failed" % (len(self.failures), self.count))
            sys.stdout.flush()
            sys.exit(1)
        end("%d checks" % self.count)


def unittest_main():
    """unittest.main for the python tests that CTest runs: exits with 1 when
    a test failed, with SKIP_STATUS when one was skipped (the reasons
    printed as "SKIP" lines), else with 0."""
    import unittest
    program = unittest.main(exit=False)
    result = program.result
    if not result.wasSuccessful() or result.testsRun == 0:
        sys.exit(1)
    if result.skipped:
        for test, reason in result.skipped:
            print("SKIP %s: %s" % (test.id(), reason))
        sys.stdout.flush()
        sys.exit(SKIP_STATUS)
    sys.exit(0)


def sheet_settings(ws):
    """The settings of an openpyxl worksheet as (key, value) pairs: visibility,
    protection, gridlines, zoom, print options, margins in inches, header and
    footer texts (blanks as "_"), orientation, paper and print scale."""

    def text(part):
        return (part.text or "").replace(" ", "_") if part is not None else ""

    m, po, ps, view = ws.page_margins, ws.print_options, ws.page_setup, ws.sheet_view
    return [
        ("state", ws.sheet_state), ("protected", int(bool(ws.protection.sheet))),
        ("gridlines", int(view.showGridLines is not False)), ("zoom", view.zoomScale or 100),
        ("printgridlines", int(bool(po.gridLines))), ("headings", int(bool(po.headings))),
        ("hcentre", int(bool(po.horizontalCentered))), ("vcentre", int(bool(po.verticalCentered))),
        ("left", "%.2f" % m.left), ("right", "%.2f" % m.right), ("top", "%.2f" % m.top),
        ("bottom", "%.2f" % m.bottom), ("headermargin", "%.2f" % m.header), ("footermargin", "%.2f" % m.footer),
        ("header", text(ws.oddHeader.center)), ("footer", text(ws.oddFooter.center)),
        ("orientation", ps.orientation or "default"), ("paper", ps.paperSize or 0), ("scale", ps.scale or 100),
    ]
