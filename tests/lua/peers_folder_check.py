"""Checks the peers' books and the copies that xls_peers_folder_test.lua and
xlsx_peers_folder_test.lua (through peers_folder.lua) saved of them with
the independent readers:

    peers_folder_check.py FOLDER

FOLDER holds books.tsv (a line per book: its name, the original's path, the
copy's path, the edited copy's path, the row of the text "edited" that it
holds in the first column of its first sheet, the three empty for a book
the module does not save, and whether the module reads a formula in it,
"true" or "false") and cells.tsv (a line per cell the module reads of the
original: book, sheet, row, column, kind n/d/s/b/e and value, its tabs,
line ends and backslashes escaped).

Books of either format:

  * LibreOffice, converting the original and the copies to .xlsx, holds each
    cell as the module reads it (the conversion read from its markup), on
    every sheet; but for the cells it holds as formulas whose values it
    computes anew as it loads the original (a BIFF5 book's, a volatile
    function's such as TODAY() and the cells that hang on it), which it
    holds in the copies as in the original; and it shows of each sheet of
    each copy the comments (their cells and texts), charts, pictures and
    text boxes it shows of the original;
  * Gnumeric converts each copy with no warning its original does not draw.

A .xls book:

  * xlrd reads each cell of the original and of the copies as the module
    reads it (a number, a date as a date cell, a text, a boolean, an error),
    and reads no cell the module does not (blanks aside); it refuses some
    originals that LibreOffice reads (XLRD_REFUSES);
  * Gnumeric converts each BIFF5 book to .xlsx holding each cell as the
    module reads it (its formulas' results as the file holds them).

A .xlsx book:

  * openpyxl reads each cell of the original as the module reads it, and
    LibreOffice (above) each of the copies too, but for the cells of
    READS_CELLS_OTHERWISE;
  * each reader reads each copy as it reads the original: openpyxl the
    copy itself, LibreOffice and Gnumeric their conversions of it to .xlsx
    (what they write is what they read). The sheets (names and states),
    every cell's value, formula and format (as openpyxl resolves it, and
    as LibreOffice and Gnumeric write it: the cell format with its font,
    fill, border and number format, so that two formats they tell apart
    stay apart, and the runs of a rich text), and of each sheet the data
    validations, conditional formats, hyperlinks, comments and merged
    ranges. A reader that refuses the original refuses the copy alike. The
    edited copy reads so with the text "edited" besides, its formulas by
    their text (the copy leaves their results to be computed). The cells whose formulas read the clock
    or chance (tests/tools/changing_cells.py) compare by their formulas
    alone wherever a reader computes them. READS_THE_COPY_OTHERWISE names
    the books a reader reads otherwise than their copies for a reason of
    its own, with the reason.

Ends with the closing END line of tests/tools/checklib.py.
"""
import collections
import datetime
import io
import os
import posixpath
import re
import sys
import warnings
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402
import changing_cells  # noqa: E402

xlrd = checklib.require_module("xlrd", "xlrd")
openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
from openpyxl.cell.cell import Cell  # noqa: E402
from openpyxl.utils.datetime import to_excel  # noqa: E402

checks = checklib.Checks()
folder = sys.argv[1]
work = os.path.join(folder, "check")
os.makedirs(work, exist_ok=True)

books, holds_formulas = [], {}
with open(os.path.join(folder, "books.tsv"), encoding="utf-8") as f:
    for line in f:
        if line.strip():
            name, original, copy, edited, row, formulas = line.rstrip("\n").split("\t")
            books.append((name, original, copy, edited, int(row) if row else None))
            holds_formulas[name] = formulas == "true"
cells = collections.defaultdict(dict)
ESCAPES = {"t": "\t", "n": "\n", "r": "\r", "\\": "\\"}
with open(os.path.join(folder, "cells.tsv"), encoding="utf-8", newline="\n") as f:
    for line in f:
        if not line.strip():
            continue
        book, sheet, row, col, kind, value = line.rstrip("\n").split("\t", 5)
        value = re.sub(r"\\(.)", lambda m: ESCAPES[m.group(1)], value)
        cells[book][(int(sheet), int(row), int(col))] = (kind, value)
checks.check(len(books) > 0, "the test lists the books")


def is_xlsx(book):
    return book[0].endswith(".xlsx")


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

# Cells of .xlsx books that a reader reads otherwise than the module, for a
# reason the module is not at fault for, {(book, reader): (cells, reason)},
# the cells a list or a test of the module's value and the reader's: they
# are left out of that reader's comparison with the module, and its reading
# of the copies is still compared with its reading of the book.
READS_CELLS_OTHERWISE = {
    ("openspout__sheet_with_dates_and_times.xlsx", "openpyxl"): (
        [(0, 2, 2)], "C3 gives the date 1582-10-15, before the first day of the book's date system: the module reads"
        " its text under the load's warning, openpyxl a negative serial"),
    ("openspout__sheet_with_dates_and_times.xlsx", "LibreOffice"): (
        [(0, 2, 1), (0, 2, 2), (0, 2, 3), (0, 2, 4)], "LibreOffice reads C3 (1582-10-15, before the first day of the"
        " book's date system) as a negative serial, where the module reads its text, and B3 (a date and time"
        " without seconds), D3 and E3 (times without a day) as their texts, where the module and openpyxl read"
        " the moments they give"),
    ("poi__60289.xlsx", "openpyxl"): (
        [(0, 1, 1)], "openpyxl reads no escape of a text: B2 holds the letters _x000d_ where the module reads a"
        " carriage return"),
    ("poi__60289.xlsx", "LibreOffice"): (
        [(0, 1, 1)], "LibreOffice drops the carriage return of B2 (escaped _x000d_) before its line feed"),
    ("phpspreadsheet__issue.4724.xlsx", "openpyxl"): (
        [(0, 0, 0)] + [(0, r, 0) for r in range(2, 8)], "openpyxl reads no escape of a text: it reads the letters"
        " of each _xHHHH_ of A1 and A3 to A8, where the module reads the characters they give"),
    ("phpspreadsheet__issue.4724.xlsx", "LibreOffice"): (
        [(0, 0, 0), (0, 2, 0), (0, 3, 0), (0, 5, 0), (0, 6, 0), (0, 7, 0)], "LibreOffice drops the carriage"
        " returns of A1 (escaped _x000D_), reads the escapes of A3 (digits) and A4 (a character of the Hangul"
        " syllables) as their letters, and each escape of a lone surrogate (A6 to A8) as a question mark, where"
        " the module reads the characters they give (the lone surrogates as U+FFFD)"),
    ("parsexlsx__bug-61.xlsx", "LibreOffice"): (
        lambda want, got: want[0] == "s" and (got == ("s", want[1].strip()) or got is None and not want[1].strip()),
        "LibreOffice takes the white space off the ends of each value of a cell of type str that gives no"
        " xml:space (15,303 such values, \" == \" among them), which the module reads whole, as openpyxl does"),
}

# .xlsx books that a reader reads otherwise than their copies for a reason
# of its own, {(book, reader): reason}.
READS_THE_COPY_OTHERWISE = {
    ("parsexlsx__bug-61.xlsx", "Gnumeric"): "Gnumeric reads no cell of the book, whose rows and cells name no"
    " place (no r), and every cell of its copies, which name their places",
}

# ---- the readings of a .xlsx file ------------------------------------------------------

MAIN = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}"
V, F, IS = MAIN + "v", MAIN + "f", MAIN + "is"
REL = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"


class Refused(Exception):
    """A reader refuses a file."""


class Reading:
    """What a reader read of a .xlsx file: its sheets, each as (name,
    state); its cells, {(sheet, row, col): (value, formula, format)}, a
    cell that holds nothing in the default format left out; and of each
    sheet its lists of validations, conditional formats, hyperlinks,
    comments and merged ranges, {(sheet, kind): sorted list}."""

    def __init__(self):
        self.sheets = []
        self.cells = {}
        self.items = {}
        self.default = None


def value_of(cell):
    """A cell's value as openpyxl reads it: (kind, value), a number of
    either type as one float; None for none."""
    v = cell.value
    if v is None:
        return None
    if cell.data_type == "e":
        return ("e", v)
    if isinstance(v, bool):
        return ("b", v)
    if isinstance(v, (int, float)):
        return ("n", float(v))
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time, datetime.timedelta)):
        return ("d", v)
    return ("s", str(v))


def formula_of(v):
    """The text of a formula as openpyxl reads it: a text, or an array or
    data table formula with its range and text."""
    if isinstance(v, str):
        return v
    return "%s %s" % (type(v).__name__, sorted((k, str(x)) for k, x in vars(v).items()))


def column_number(letters, known={}):
    """The column of its letters, numbered from 0 (each worked out once)."""
    if letters not in known:
        n = 0
        for ch in letters.upper():
            n = n * 26 + ord(ch) - ord("A") + 1
        known[letters] = n - 1
    return known[letters]


def local(name):
    """A name without its namespace."""
    return name.rsplit("}", 1)[-1]


def markup(e, replace=None):
    """An element as text, without its namespaces, its attributes in order;
    replace: {attribute: function of its value giving the text written in
    its place, or None to leave it out}."""
    attributes = []
    for key, value in sorted(e.attrib.items()):
        key = local(key)
        if replace and key in replace:
            value = replace[key](value)
            if value is None:
                continue
        attributes.append(" %s=%r" % (key, value))
    return "<%s%s>%s%s</%s>" % (local(e.tag), "".join(attributes), e.text or "",
                                "".join(markup(c, replace) + (c.tail or "") for c in e), local(e.tag))


def text_of(e):
    """The text of a string item or a comment: its texts in the order of the
    document, phonetic runs left out."""
    if local(e.tag) == "rPh":
        return ""
    return ((e.text or "") if local(e.tag) == "t" else "") + "".join(text_of(c) for c in e)


def unescaped(text):
    """A text written with the escapes of its characters (_xHHHH_, an
    underscore written _x005F_) as it reads, a surrogate pair as its
    character."""
    text = re.sub(r"_x([0-9A-Fa-f]{4})_", lambda m: chr(int(m.group(1), 16)), text)
    return text.encode("utf-16-le", "surrogatepass").decode("utf-16-le", "surrogatepass")


def read_conversion(path, escapes=False):
    """The Reading of a reader's conversion to .xlsx, from its markup: each
    cell's value (a number as a float, a text with its runs' texts joined,
    a boolean, an error, a date as written), its formula as written (its
    text with the kind, range and group of a shared or array formula) and
    its format as written (the cell format with its font, fill, border,
    number format and cell style format, so that two formats the reader
    tells apart stay apart, and the runs of a rich text with their
    formats); of each sheet, the data validations and
    conditional formats as written (with their differential formats),
    the hyperlinks (with their targets), comments (with their authors) and
    merged ranges. escapes: the reader writes a cell's text with escapes
    (LibreOffice does, Gnumeric writes the text as it read it)."""
    reading = Reading()
    text = unescaped if escapes else (lambda t: t)
    with zipfile.ZipFile(path) as z:
        names = {n.lower(): n for n in z.namelist()}

        def part(name):
            return ET.fromstring(z.read(names[name.lower()])) if name and name.lower() in names else None

        def related(source):
            base, leaf = posixpath.split(source)
            rels = part(posixpath.join(base, "_rels", leaf + ".rels"))
            return {r.get("Id"): (r.get("Type").rsplit("/", 1)[-1], r.get("Target") if r.get("TargetMode") ==
                                  "External" else posixpath.normpath(posixpath.join(base, r.get("Target"))))
                    for r in (rels if rels is not None else [])}

        def by_type(rels, kind):
            return next((target for k, target in rels.values() if k == kind), None)

        workbook = by_type(related(""), "officeDocument").lstrip("/")
        book_rels = related(workbook)
        styles = part(by_type(book_rels, "styles"))
        if styles is None:
            styles = ET.Element("none")

        def items(list_name):
            found = styles.find(MAIN + list_name)
            return list(found) if found is not None else []

        def at(lst, index):
            try:
                return markup(lst[int(index)])
            except (TypeError, ValueError, IndexError):
                return "none"

        codes = {f.get("numFmtId"): f.get("formatCode") for f in items("numFmts")}
        fonts, fills, borders, style_xfs, dxfs = (items(n) for n in ("fonts", "fills", "borders", "cellStyleXfs",
                                                                      "dxfs"))
        formats = ["%s font %s fill %s border %s number format %r style %s" % (
            markup(xf), at(fonts, xf.get("fontId")), at(fills, xf.get("fillId")), at(borders, xf.get("borderId")),
            codes.get(xf.get("numFmtId"), xf.get("numFmtId")), at(style_xfs, xf.get("xfId")))
            for xf in items("cellXfs")]
        reading.default = formats[0] if formats else "none"
        def runs(item):
            """The runs of a rich text as written, their formats with them."""
            return "".join(markup(r) for r in item if local(r.tag) == "r")

        strings = part(by_type(book_rels, "sharedStrings"))
        strings = [(text(text_of(si)), runs(si)) for si in strings] if strings is not None else []
        sheets = part(workbook).find(MAIN + "sheets")
        for i, sheet in enumerate(sheets if sheets is not None else []):
            reading.sheets.append((sheet.get("name"), sheet.get("state", "visible")))
            target = book_rels.get(sheet.get(REL), (None, None))[1]
            if not target or target.lower() not in names:
                continue
            sheet_rels = related(target)
            found = collections.defaultdict(list)
            row = col = 0
            for _, e in ET.iterparse(z.open(names[target.lower()])):
                tag = local(e.tag)
                if tag == "row":
                    e.clear()
                elif tag == "c":
                    ref = e.get("r")
                    if ref:
                        letters = ref.rstrip("0123456789")
                        row, col = int(ref[len(letters):]) - 1, column_number(letters)
                    kind, v, f, inline = e.get("t", "n"), None, None, None
                    for child in e:
                        if child.tag == V:
                            v = child.text or ""
                        elif child.tag == F:
                            f = child
                        elif child.tag == IS:
                            inline = child
                    rich = ""
                    if inline is not None:
                        value, rich = ("s", text(text_of(inline))), runs(inline)
                    elif v is None:
                        value = None
                    elif kind == "s":
                        value, rich = strings[int(v)] if v.isdigit() and int(v) < len(strings) else ("no item " + v, "")
                        value = ("s", value)
                    elif kind in ("str", "inlineStr"):
                        value = ("s", text(v))
                    elif kind in ("d", "e"):
                        value = (kind, v)
                    elif kind == "b":
                        value = ("b", v.strip() in ("1", "true"))
                    else:
                        value = ("n", float(v)) if v.strip() else None
                    formula = markup(f) if f is not None else None
                    s = e.get("s")
                    fmt = formats[int(s)] if s and s.isdigit() and int(s) < len(formats) else reading.default
                    if rich:
                        fmt += " runs " + rich
                    if value is not None or formula is not None or fmt != reading.default:
                        reading.cells[(i, row, col)] = (value, formula, fmt)
                    col += 1
                elif tag == "dataValidation":
                    found["validations"].append(markup(e))
                elif tag == "conditionalFormatting":
                    # (A rule's id is one the reader makes anew as it writes.)
                    found["conditional formats"].append(markup(e, {"dxfId": lambda d: at(dxfs, d),
                                                                   "id": lambda i: None}))
                elif tag == "hyperlink":
                    found["hyperlinks"].append(markup(e, {"id": lambda r: str(sheet_rels.get(r))}))
                elif tag == "mergeCell":
                    found["merged ranges"].append(e.get("ref"))
            comments = part(by_type(sheet_rels, "comments"))
            if comments is not None:
                authors = [a.text for a in comments.iter(MAIN + "author")]
                for c in comments.iter(MAIN + "comment"):
                    author = int(c.get("authorId", "0"))
                    found["comments"].append((c.get("ref"), text_of(c), authors[author] if author < len(authors)
                                              else None))
            for kind, lst in found.items():
                reading.items[(i, kind)] = sorted(lst, key=repr)
    return reading


def read_xlsx(path):
    """The Reading of a .xlsx file by openpyxl, each cell's format as openpyxl
    resolves it. Raises Refused when openpyxl refuses the file."""
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            wb = openpyxl.load_workbook(path)
            has_formulas = any(c.data_type == "f" for ws in wb.worksheets for c in ws._cells.values())
            values = openpyxl.load_workbook(path, data_only=True) if has_formulas else wb
    except Exception as e:  # any refusal is the finding
        raise Refused("%s: %s" % (type(e).__name__, e))
    reading = Reading()
    resolved = {}

    def format_of(ws, cell):
        style = tuple(getattr(cell, "_style", None) or ())
        if style not in resolved:
            probe = Cell(ws, row=1, column=1, style_array=cell._style) if style else Cell(ws, row=1, column=1)
            resolved[style] = (probe.number_format, repr(probe.font), repr(probe.fill), repr(probe.border),
                               repr(probe.alignment), repr(probe.protection), probe.style, probe.quotePrefix)
        return resolved[style]

    for i, title in enumerate(wb.sheetnames):
        ws = wb[title]
        reading.sheets.append((title, ws.sheet_state))
        if not hasattr(ws, "_cells"):
            continue  # a chart sheet
        if reading.default is None:
            reading.default = format_of(ws, Cell(ws, row=1, column=1))
        value_cells = values[title]._cells
        links, comments = [], []
        for (r, c), cell in ws._cells.items():
            key = (i, r - 1, c - 1)
            formula = None
            value = value_of(cell)
            if cell.data_type == "f":
                formula = formula_of(cell.value)
                value = value_of(value_cells[(r, c)]) if (r, c) in value_cells else None
            fmt = format_of(ws, cell)
            if value is not None or formula is not None or fmt != reading.default:
                reading.cells[key] = (value, formula, fmt)
            link = getattr(cell, "hyperlink", None)
            if link is not None:
                links.append((cell.coordinate, link.target, link.location, link.tooltip, link.display))
            note = getattr(cell, "comment", None)
            if note is not None:
                comments.append((cell.coordinate, note.text, note.author))
        validations = [ET.tostring(v.to_tree(), encoding="unicode") for v in ws.data_validations.dataValidation]
        conditional = []
        for area in ws.conditional_formatting:
            for rule in area.rules:
                conditional.append((str(area.sqref), rule.type, rule.operator, list(rule.formula or []), rule.text,
                                    repr(rule.dxf), repr(rule.colorScale), repr(rule.dataBar), repr(rule.iconSet)))
        for kind, found in (("validations", validations), ("conditional formats", conditional),
                            ("hyperlinks", links), ("comments", comments),
                            ("merged ranges", [str(r) for r in ws.merged_cells.ranges])):
            if found:
                reading.items[(i, kind)] = sorted(found, key=repr)
    return reading


def place(reading, key):
    """A cell's place as its sheet's name and its reference."""
    sheet, row, col = key
    name = reading.sheets[sheet][0] if sheet < len(reading.sheets) else "sheet %d" % sheet
    return "%s!%s%d" % (name, checklib.column_name(col), row + 1)


def cell_difference(want, got):
    """What differs between a cell of the original and of a copy, as
    (value, formula, format) or (formula, format): the values and formulas
    in full, of two formats the text around where they part."""
    out = []
    for what, a, b in zip(("value", "formula", "format")[-len(want):], want, got):
        if a == b:
            continue
        if what == "format":
            a, b = str(a), str(b)
            at = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
            a, b = a[max(0, at - 60):at + 60], b[max(0, at - 60):at + 60]
        out.append("the %s %r in the original, %r in the copy" % (what, a, b))
    return "; ".join(out)


def reading_differences(book, copy, edit=None, by_formula=frozenset()):
    """What a copy's Reading holds otherwise than the original's, at most a
    few of each kind. edit: (sheet, row, col) of the edited copy's text
    "edited", whose other formulas compare by their text alone; by_formula:
    the cells that compare by their formulas alone."""
    out = []
    if book.sheets != copy.sheets:
        out.append("the sheets: %r in the original, %r in the copy" % (book.sheets, copy.sheets))
    empty = (None, None, book.default)
    for key in sorted(set(book.cells) | set(copy.cells)):
        want = book.cells.get(key, empty)
        got = copy.cells.get(key, (None, None, copy.default))
        if key == edit:
            want = (("s", "edited"), None, got[2])
        elif key in by_formula or (edit is not None and (want[1] is not None or got[1] is not None)):
            want, got = want[1:], got[1:]
        if want != got:
            out.append("%s: %s" % (place(book, key), cell_difference(want, got)))
            if len(out) >= 5:
                break
    for kind in sorted(set(book.items) | set(copy.items)):
        want, got = book.items.get(kind, []), copy.items.get(kind, [])
        if want != got:
            out.append("the %s of sheet %d: %r in the original, %r in the copy" % (
                kind[1], kind[0], [x for x in want if x not in got][:3], [x for x in got if x not in want][:3]))
    return out


def reads_copies_alike(name, reader, readings, edit, by_formula=frozenset()):
    """Checks that a reader reads each copy of a book as it reads the
    original; readings: the original's and the copies' Readings, or Refused
    where the reader refused one."""
    book = readings[0]
    exception = READS_THE_COPY_OTHERWISE.get((name, reader))
    if exception:
        print("%s reads %s otherwise than its copies: %s" % (reader, name, exception))
        return
    for reading, what in zip(readings[1:], ("copy", "edited copy")):
        if isinstance(book, Refused) or isinstance(reading, Refused):
            checks.check(isinstance(book, Refused) and isinstance(reading, Refused), "%s reads the %s of %s as the "
                         "original, refused alike: %s the original, %s the copy" % (
                             reader, what, name, *("refuses (%s)" % r if isinstance(r, Refused) else "reads"
                                                   for r in (book, reading))))
            continue
        differ = reading_differences(book, reading, edit if what == "edited copy" else None, by_formula)
        checks.check(not differ, "%s reads the %s of %s as the original: %s" % (reader, what, name, differ))


def reading_of(read, path):
    """read(path), or the refusal it raises."""
    try:
        return read(path)
    except Refused as e:
        return e


def module_kind(value):
    """A reader's value in the module's kinds; None for none."""
    if value is None or value == ("s", ""):
        return None
    kind, v = value
    if kind == "e":
        return ("e", None)
    if kind == "b":
        return ("b", int(v))
    if kind == "d":
        if isinstance(v, str):
            return ("d", v)  # a date a conversion writes as its text
        if isinstance(v, datetime.timedelta):
            return ("d", v.total_seconds() / 86400.0)
        return ("d", float(to_excel(v)))
    return (kind, v)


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
    if is_xlsx(book_line):
        continue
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


def same(got, want):
    """Whether a reader's value of a cell is the one wanted: the same kind
    and value, a number or date within the rounding of its digits."""
    if got is not None and got[0] in "nd" and want[0] == got[0] and isinstance(got[1], float):
        return abs(got[1] - want[1]) <= 1e-9 * max(1.0, abs(want[1]))
    return got == want


def differences(module_cells, reading, reader, anew=None, original=True, leave_out=frozenset(),
                excused=lambda key, want, got: False):
    """The cells of the book that a reader's Reading holds otherwise than
    the module reads them, with what each holds. anew: where given, the
    cells the reader holds as formulas whose values it computed anew as it
    loaded the original, with those values: reading the original (original
    true), each such cell is added to it and is no difference; reading a
    copy, such a cell must hold what it held in the original. leave_out:
    the cells not compared; excused(key, want, got): whether a cell the
    reader reads otherwise is one it reads so for a reason of its own."""
    differ = []
    for key, (kind, value) in sorted(module_cells.items()):
        if key in leave_out:
            continue
        if key[0] >= len(reading.sheets):
            differ.append((key, "no such sheet"))
            continue
        value_read, formula, _ = reading.cells.get(key, (None, None, None))
        got = module_kind(value_read)
        want = module_value(kind, value)
        if kind == "d" and got is not None and got[0] == "n":
            got = ("d", got[1])  # a date the reader keeps as a number with a date format
        if kind == "n" and got is not None and got[0] == "d":
            got = ("n", got[1])  # a number the reader shows as a date
        computed = anew is not None and formula is not None
        if computed and original and not same(got, want):
            anew[key] = got
            continue
        if computed and key in anew:
            want = anew[key]
        if not same(got, want) and not excused(key, want, got):
            differ.append((key, "module %r, %s %r" % (want, reader, got)))
    return differ


def read_otherwise(name, reader):
    """excused(key, want, got): whether a cell of a book that a reader reads
    otherwise than the module is one of READS_CELLS_OTHERWISE, each entry
    named once with its reason."""
    found, reason = READS_CELLS_OTHERWISE.get((name, reader), ((), None))
    if reason and (name, reader) not in said_otherwise:
        said_otherwise.add((name, reader))
        print("%s reads cells of %s otherwise than the module: %s" % (reader, name, reason))
    if callable(found):
        return lambda key, want, got: found(want, got)
    return lambda key, want, got: key in found


said_otherwise = set()

# ---- openpyxl -----------------------------------------------------------------------------

for book_line in books:
    name, original = book_line[:2]
    if not is_xlsx(book_line):
        continue
    readings = [reading_of(read_xlsx, path) for path, _ in versions(book_line)]
    if not isinstance(readings[0], Refused):
        differ = differences(cells[name], readings[0], "openpyxl", excused=read_otherwise(name, "openpyxl"))
        checks.check(not differ, "openpyxl reads %s as the module: %s" % (name, differ[:5]))
    if len(readings) > 1:
        reads_copies_alike(name, "openpyxl", readings, (0, book_line[4], 0))

# The cells whose formulas read the clock or chance, in each .xlsx book
# that holds formulas, as LibreOffice reads them: LibreOffice and Gnumeric
# compute them anew as they load a book.
changing = {}
changing_books = [b[1] for b in books if is_xlsx(b) and b[2] and holds_formulas.get(b[0])]
if changing_books:
    found = changing_cells.changing_cells(changing_books, os.path.join(work, "changing"))
    for book_line in books:
        if book_line[1] in found:
            checks.check(found[book_line[1]] is not None, "LibreOffice converts %s to find its changing cells" %
                         book_line[1])
            changing[book_line[0]] = found[book_line[1]] or {}


def changing_keys(name, reading):
    """The changing cells of a book as keys of a Reading of it."""
    by_sheet = changing.get(name, {})
    return frozenset((i, r, c) for i, (title, _) in enumerate(reading.sheets) for r, c in by_sheet.get(title, ()))

# ---- LibreOffice ------------------------------------------------------------------------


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
    readings = []
    for path, module_cells in versions(book):
        if not checks.check(made.get(path) is not None, "LibreOffice converts " + path):
            readings.append(Refused("LibreOffice made nothing of it"))
            continue
        reading = read_conversion(made[path], escapes=True)
        readings.append(reading)
        leave_out = changing_keys(book[0], reading)
        if is_xlsx(book) and path == book[3]:
            # The edited copy leaves its formulas' results to be computed.
            leave_out |= {key for key, (_, formula, _) in reading.cells.items() if formula is not None}
        differ = differences(module_cells, reading, "LibreOffice", anew, path == original, leave_out,
                             read_otherwise(book[0], "LibreOffice"))
        checks.check(not differ, "LibreOffice reads %s as the module: %s" % (os.path.basename(path), differ[:5]))
        if path != original and made.get(original):
            want = shown(made[original])
            if book[0] in LIBREOFFICE_SHOWS_THE_REPAIRED_DRAWING:
                of_original, of_copies = LIBREOFFICE_SHOWS_THE_REPAIRED_DRAWING[book[0]]
                checks.equal(want, of_original, "LibreOffice leaves the drawing out of " + os.path.basename(original))
                want = of_copies
            checks.equal(shown(made[path]), want, "LibreOffice shows the comments, charts,"
                         " pictures and text boxes of %s in %s" % (os.path.basename(original), os.path.basename(path)))
    if is_xlsx(book) and len(readings) > 1 and not isinstance(readings[0], Refused):
        reads_copies_alike(book[0], "LibreOffice", readings, (0, book[4], 0), changing_keys(book[0], readings[0]))

# ---- Gnumeric -----------------------------------------------------------------------------


def gnumeric(path, extension):
    """Gnumeric's conversion of a book to a file of the extension given: its
    exit status, the lines it printed and the conversion's path."""
    target = os.path.join(work, "%s.%s" % (os.path.basename(path), extension))
    status, said = checklib.ssconvert([path, target])
    return status, set(line for line in said.splitlines() if line.strip()), target


for book_line in books:
    name, original, copy, edited, _ = book_line
    if not copy:
        # A BIFF5 book: Gnumeric reads every cell, its formulas' results as
        # the file holds them.
        status, said, converted = gnumeric(original, "gnumeric.xlsx")
        if checks.check(status == 0 and os.path.exists(converted), "Gnumeric converts %s: %s" % (original, said)):
            differ = differences(cells[name], read_conversion(converted), "Gnumeric")
            checks.check(not differ, "Gnumeric reads %s as the module: %s" % (name, differ[:5]))
        continue
    # A .xls book's conversion shows its cells as text; a .xlsx book's
    # holds what Gnumeric read of it, to compare with its copies'.
    extension = "xlsx" if is_xlsx(book_line) else "csv"
    readings = []
    for path in (original, copy, edited):
        status, said, converted = gnumeric(path, extension)
        if is_xlsx(book_line):
            readings.append(read_conversion(converted) if status == 0 else Refused("Gnumeric refuses it"))
        if path == original:
            source_said = said
            continue
        checks.check(status == 0, "Gnumeric converts %s: %s" % (path, sorted(said)))
        if name in GNUMERIC_WARNS_OF_THE_DRAWING:
            continue
        checks.equal(sorted(said - source_said), [], "Gnumeric draws no new warning for " + os.path.basename(path))
    if is_xlsx(book_line):
        reads_copies_alike(name, "Gnumeric", readings, (0, book_line[4], 0), changing_keys(name, readings[0])
                           if not isinstance(readings[0], Refused) else frozenset())

checks.finish()
