"""A budget template filled in, as a user fills one: what the saved books
show to other programs.

  filled_template_check.py make FOLDER
    writes the template in three books:
      budget.xlsx  as Excel writes it: shared strings, a calculation chain,
                   calculation properties, an extension list;
      plain.xlsx   the same cells as writers without calculation properties
                   write them (no calcPr, no chain);
      budget.xls   LibreOffice's conversion of budget.xlsx;
      manual.xlsx  budget.xlsx set to manual calculation (calcPr
                   calcMode="manual", as Excel and xlsxwriter write it);
      manual.xls   budget.xls set to manual calculation (a CALCMODE
                   record of 0 in each worksheet).
    Each holds a sheet "Budget" (items by quarter: the inputs, a total per
    item as one shared formula, the quarters' totals as SUMs, the change
    between the quarters as an array formula over four cells) and a sheet
    "Summary" of formulas over the other sheet (a total, an arithmetic
    result, a text result, an array formula of one cell), every formula
    with the result the application cached. Prints the inputs the test
    writes ("fill <sheet> <row> <col> <number>") and the results the book
    holds before and after ("result <sheet> <row> <col> <old> <new>
    <holder>", a number or a text, holder 1 for a cell that holds its
    formula, 0 for another cell of an array formula), rows and columns from
    0.

  filled_template_check.py check FOLDER
    reads, for each book <stem>.<ext> of the template, <stem>-<ext>-filled.<ext>
    (the template with the inputs written and saved by the module) and
    <stem>-<ext>-unchanged.<ext> (loaded and saved with no cell changed):
      .xlsx: the filled book's formula cells (and the other cells of an
        array formula) hold no cached result and no type of one, its other
        cells keep their values, and the workbook's calcPr says
        fullCalcOnLoad="1" where the schema puts it, keeping the attributes
        it had; the unchanged book keeps every result and asks no
        calculation; openpyxl reads every formula of the filled book as in
        the template, its inputs as written and no cached result;
      .xls: each worksheet of the filled book holds an UNCALCED record, of
        the unchanged book and of the template none; xlrd reads the cached
        results of the template in the filled book;
      a book in manual calculation keeps its mode, and the filled book
        keeps every cached result (its formula cells as the template's,
        read by openpyxl or xlrd) while still asking for the calculation;
      LibreOffice, with a profile of its own, shows the new results of every
      filled book in automatic calculation and the old ones of every
      unchanged book; it shows the filled .xlsx book in manual calculation
      as the unchanged one, the stored results (and computes only the
      array formulas); it computes a .xls book's formulas on load whatever
      its mode, so the filled .xls book in manual calculation may show
      either;
    and each book listed in edits.txt (lines "<path>\t<1 or 0>\t<edit>"):
    one edit of cells or of the sheet list made on the template, or a book
    made by the module; 1 when the book must ask for the calculation (a
    .xlsx book: fullCalcOnLoad, and no cached result unless it is in manual
    calculation; a .xls book: UNCALCED in every worksheet), 0 when it must
    not (and keeps its results).

Ends with the closing END line of tests/tools/checklib.py.
"""
import csv
import glob
import io
import os
import re
import struct
import sys
import warnings
import zipfile
import xml.etree.ElementTree as ET

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
sys.path.insert(0, HERE)
import checklib  # noqa: E402
import made_books  # noqa: E402

MAIN = made_books.MAIN
NS = {"m": MAIN}
SHEETS = ["Budget", "Summary"]

# ---- the template ------------------------------------------------------------

ITEMS = [("Rent", 1200, 1200), ("Travel", 300, 450), ("Supplies", 150, 200), ("Training", 100, 150)]
# The inputs the test writes: (sheet, row, col, number), rows and columns from 0.
FILL = [("Budget", 2, 1, 500), ("Budget", 2, 2, 650), ("Budget", 4, 2, 400)]
STRINGS = ["Item", "Q1", "Q2", "Total", "Change", "Grand total", "Monthly", "Status", "Weighted"] + [
    i[0] for i in ITEMS]


def results(items):
    """The results of the template's formulas for the inputs given:
    {(sheet, row, col): number or text}."""
    q1 = sum(i[1] for i in items)
    q2 = sum(i[2] for i in items)
    out = {("Budget", 5, 1): q1, ("Budget", 5, 2): q2, ("Budget", 5, 3): q1 + q2}
    for r, (_, a, b) in enumerate(items, 1):
        out[("Budget", r, 3)] = a + b
        out[("Budget", r, 4)] = b - a
    total = q1 + q2
    out.update({("Summary", 0, 1): total, ("Summary", 1, 1): total / 6,
                ("Summary", 2, 1): "over" if total > 4000 else "within",
                ("Summary", 3, 1): sum(a * b for _, a, b in items)})
    return out


def filled_items():
    items = [list(i) for i in ITEMS]
    for sheet, row, col, value in FILL:
        items[row - 1][col] = value
    return [tuple(i) for i in items]


# The cells of the template's array formulas (E2:E5 of Budget, B4 of
# Summary), rows and columns from 0.
ARRAY_RESULTS = {("Budget", r, 4) for r in range(1, 5)} | {("Summary", 3, 1)}


def ref(row, col):
    return "%s%d" % ("ABCDE"[col], row + 1)


def string(row, col, text):
    return '<c r="%s" t="s"><v>%d</v></c>' % (ref(row, col), STRINGS.index(text))


def num(row, col, value):
    return '<c r="%s"><v>%r</v></c>' % (ref(row, col), value)


def value_of(v):
    return repr(v) if isinstance(v, (int, float)) else v


def formula(row, col, f, v, attrs=""):
    kind = ' t="str"' if isinstance(v, str) else ""
    return '<c r="%s"%s><f%s>%s</f><v>%s</v></c>' % (ref(row, col), kind, attrs, f, value_of(v))


def template_rows():
    old = results(ITEMS)
    budget = ['<row r="1">%s</row>' % "".join(string(0, c, t) for c, t in enumerate(["Item", "Q1", "Q2", "Total",
                                                                                     "Change"]))]
    for r, (name, a, b) in enumerate(ITEMS, 1):
        cells = [string(r, 0, name), num(r, 1, a), num(r, 2, b)]
        # One shared formula for the items' totals, held by the first.
        shared = (' t="shared" ref="D2:D5" si="0"', "B2+C2") if r == 1 else (' t="shared" si="0"', "")
        cells.append(formula(r, 3, shared[1], old[("Budget", r, 3)], shared[0]))
        # The change over the quarters: one array formula over E2:E5, its
        # other cells holding only their results.
        if r == 1:
            cells.append(formula(r, 4, "C2:C5-B2:B5", old[("Budget", r, 4)], ' t="array" ref="E2:E5"'))
        else:
            cells.append(num(r, 4, old[("Budget", r, 4)]))
        budget.append('<row r="%d">%s</row>' % (r + 1, "".join(cells)))
    budget.append('<row r="6">%s</row>' % "".join(
        [string(5, 0, "Total")] + [formula(5, c, "SUM(%s2:%s5)" % ("ABCD"[c], "ABCD"[c]), old[("Budget", 5, c)])
                                   for c in (1, 2, 3)]))
    summary = [
        '<row r="1">%s%s</row>' % (string(0, 0, "Grand total"), formula(0, 1, "Budget!D6", old[("Summary", 0, 1)])),
        '<row r="2">%s%s</row>' % (string(1, 0, "Monthly"), formula(1, 1, "Budget!D6/6", old[("Summary", 1, 1)])),
        '<row r="3">%s%s</row>' % (string(2, 0, "Status"), formula(
            2, 1, 'IF(Budget!D6&gt;4000,&quot;over&quot;,&quot;within&quot;)', old[("Summary", 2, 1)])),
        '<row r="4">%s%s</row>' % (string(3, 0, "Weighted"), formula(
            3, 1, "SUM(Budget!B2:B5*Budget!C2:C5)", old[("Summary", 3, 1)], ' t="array" ref="B4"')),
    ]
    return [("Budget", None, "".join(budget)), ("Summary", None, "".join(summary))]


def make(folder):
    strings = ('<sst xmlns="%s" count="%d" uniqueCount="%d">%s</sst>'
               % (MAIN, len(STRINGS), len(STRINGS), "".join("<si><t>%s</t></si>" % s for s in STRINGS)))
    shared = ("sharedStrings.xml", made_books.TYPE + "sharedStrings+xml", "sharedStrings", strings)
    chain = ("calcChain.xml", made_books.TYPE + "calcChain+xml", "calcChain",
             '<calcChain xmlns="%s"><c r="D2" i="1"/><c r="D6" i="1"/><c r="B1" i="2"/></calcChain>' % MAIN)
    names = '<definedNames><definedName name="Items">Budget!$A$2:$A$5</definedName></definedNames>'
    extensions = ('<extLst><ext uri="{140A7094-0E35-4892-8432-C4D2E57EDEB5}" '
                  'xmlns:x15="http://schemas.microsoft.com/office/spreadsheetml/2010/11/main">'
                  '<x15:workbookPr chartTrackingRefBase="1"/></ext></extLst>')
    budget = os.path.join(folder, "budget.xlsx")
    made_books.write_xlsx(budget, template_rows(), parts_of_book=[shared, chain],
                          book_children=names + '<calcPr calcId="191029"/>' + extensions)
    made_books.write_xlsx(os.path.join(folder, "manual.xlsx"), template_rows(), parts_of_book=[shared, chain],
                          book_children=names + '<calcPr calcId="191029" calcMode="manual"/>' + extensions)
    made_books.write_xlsx(os.path.join(folder, "plain.xlsx"), template_rows(), parts_of_book=[shared],
                          book_children=names + extensions)
    made = checklib.convert([budget], "xls", folder, os.path.join(folder, "lo-make"))
    if not made[budget]:
        print("FAIL LibreOffice converts the template to .xls")
        sys.exit(1)
    manual_xls(made[budget], os.path.join(folder, "manual.xls"))
    for sheet, row, col, value in FILL:
        print("fill %s %d %d %r" % (sheet, row, col, value))
    old, new = results(ITEMS), results(filled_items())
    for (sheet, row, col), v in sorted(old.items()):
        # (The other cells of the array formula over E2:E5 hold only results.)
        holds = 0 if (sheet, col) == ("Budget", 4) and row > 1 else 1
        print("result %s %d %d %s %s %d" % (sheet, row, col, value_of(v), value_of(new[(sheet, row, col)]), holds))


def xls_records(stream, at):
    """(offset, id, data) of the records of a workbook stream from `at` to
    the EOF that ends the substream."""
    while at + 4 <= len(stream):
        rid, size = struct.unpack_from("<HH", stream, at)
        yield at, rid, stream[at + 4:at + 4 + size]
        at += 4 + size
        if rid == 0x000A:
            return


def xls_stream(path):
    olefile = checklib.require_module("olefile", "olefile")
    with olefile.OleFileIO(path) as ole:
        return ole.openstream("Workbook").read()


def manual_xls(source, target):
    """Writes the .xls book `source` set to manual calculation: a CALCMODE
    record of 0 just after the BOF of each worksheet (LibreOffice writes
    none), the BOUNDSHEET records pointing at the moved substreams."""
    stream = xls_stream(source)
    calc_mode = struct.pack("<HHH", 0x000D, 2, 0)
    sheets = [(at, data) for at, rid, data in xls_records(stream, 0) if rid == 0x0085]
    starts = sorted(struct.unpack_from("<I", data)[0] for _, data in sheets if data[5] == 0)
    # A substream moves by the records put into the worksheets before it.
    out = bytearray(stream)
    for at, data in sheets:
        start = struct.unpack_from("<I", data)[0]
        struct.pack_into("<I", out, at + 4, start + 6 * sum(1 for s in starts if s < start))
    for start in reversed(starts):
        rid, size = struct.unpack_from("<HH", stream, start)
        assert rid == 0x0809, "a worksheet begins with a BOF record"
        out[start + 4 + size:start + 4 + size] = calc_mode
    with open(target, "wb") as f:
        f.write(made_books.compound_document(bytes(out)))


# ---- what the saved books hold -------------------------------------------------

BOOKS = [("budget", ".xlsx"), ("plain", ".xlsx"), ("budget", ".xls"), ("manual", ".xlsx"), ("manual", ".xls")]
MANUAL = "manual"


def sheet_parts(z):
    """The worksheet parts of a package by sheet name, found through the
    workbook's relationships."""
    book = ET.fromstring(z.read("xl/workbook.xml"))
    rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
    targets = {r.get("Id"): r.get("Target") for r in rels}
    rid = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"
    return {s.get("name"): "xl/" + targets[s.get(rid)].lstrip("/").replace("xl/", "", 1)
            for s in book.find("m:sheets", NS)}


def array_members(root):
    """The cells of the sheet's array formulas other than the one holding
    each: {reference}."""
    members = set()
    for c in root.iter("{%s}c" % MAIN):
        f = c.find("m:f", NS)
        if f is None or f.get("t") != "array" or not f.get("ref"):
            continue
        first, _, last = f.get("ref").partition(":")
        (c1, r1), (c2, r2) = [re.match(r"([A-Z]+)(\d+)$", x).groups() for x in (first, last or first)]
        for row in range(int(r1), int(r2) + 1):
            for col in range(ord(c1), ord(c2) + 1):
                if (chr(col), str(row)) != (c1, r1):
                    members.add("%s%d" % (chr(col), row))
    return members


# The children of a workbook in their schema order.
WORKBOOK_ORDER = ["fileVersion", "fileSharing", "workbookPr", "workbookProtection", "bookViews", "sheets",
                  "functionGroups", "externalReferences", "definedNames", "calcPr", "oleSize",
                  "customWorkbookViews", "pivotCaches", "smartTagPr", "smartTagTypes", "webPublishing",
                  "fileRecoveryPr", "webPublishObjects", "extLst"]


def check_package(checks, path, filled, template, manual=False):
    """(a): what a saved package holds of the formulas' results; a book in
    manual calculation keeps them even when filled."""
    with zipfile.ZipFile(template) as z:
        template_calc = ET.fromstring(z.read("xl/workbook.xml")).find("m:calcPr", NS)
        template_cells = {}
        for sheet, part in sheet_parts(z).items():
            for c in ET.fromstring(z.read(part)).iter("{%s}c" % MAIN):
                v = c.find("m:v", NS)
                template_cells[(sheet, c.get("r"))] = (c.get("t"), None if v is None else v.text)
    with zipfile.ZipFile(path) as z:
        book = ET.fromstring(z.read("xl/workbook.xml"))
        order = [child.tag.split("}")[1] for child in book]
        checks.equal(order, sorted(order, key=lambda t: WORKBOOK_ORDER.index(t) if t in WORKBOOK_ORDER else 99),
                     "%s: the workbook's children stand in their schema order" % path)
        calc = book.find("m:calcPr", NS)
        if filled:
            checks.check(calc is not None and calc.get("fullCalcOnLoad") in ("1", "true"),
                         "%s: the workbook asks for a full calculation on load (calcPr %s)"
                         % (path, None if calc is None else calc.attrib))
            if template_calc is not None and calc is not None:
                for name, value in template_calc.attrib.items():
                    checks.equal(calc.get(name), value, "%s: calcPr keeps %s" % (path, name))
        else:
            checks.equal(None if calc is None else calc.attrib, None if template_calc is None else
                         template_calc.attrib, "%s: the calculation properties are as read" % path)
        for sheet, part in sorted(sheet_parts(z).items()):
            root = ET.fromstring(z.read(part))
            members = array_members(root)
            for c in root.iter("{%s}c" % MAIN):
                r, f, v = c.get("r"), c.find("m:f", NS), c.find("m:v", NS)
                result = f is not None or r in members
                what = "%s: %s!%s" % (path, sheet, r)
                if result and filled and not manual:
                    checks.check(v is None and c.get("t") is None and c.find("m:is", NS) is None,
                                 "%s holds no cached result and no type of one, got t=%s v=%s"
                                 % (what, c.get("t"), None if v is None else v.text))
                elif result:
                    checks.equal((c.get("t"), None if v is None else v.text), template_cells.get((sheet, r)),
                                 what + " keeps the cached result of the template and its type")
                else:
                    checks.check(v is not None, what + " keeps its value")


def check_openpyxl(checks, path, template, manual=False):
    """(c): openpyxl reads the filled book's formulas as the template's (an
    array formula by its text and its attributes), its inputs as written,
    and no cached result (the other cells of an array formula read empty),
    or in a book in manual calculation the template's cached results."""
    openpyxl = checklib.require_module("openpyxl", "openpyxl")
    from openpyxl.utils.cell import range_boundaries
    warnings.simplefilter("ignore")
    before, after = openpyxl.load_workbook(template), openpyxl.load_workbook(path)
    values = openpyxl.load_workbook(path, data_only=True)
    cached = openpyxl.load_workbook(template, data_only=True)
    filled = {(s, r, c): v for s, r, c, v in FILL}
    for name in SHEETS:
        arrays = getattr(before[name], "formula_attributes", {})
        checks.equal(getattr(after[name], "formula_attributes", {}), arrays,
                     "%s: openpyxl reads the attributes of the formulas of %s" % (path, name))
        members = set()
        for anchor, attributes in arrays.items():
            if attributes.get("t") == "array" and attributes.get("ref"):
                c1, r1, c2, r2 = range_boundaries(attributes["ref"])
                c0, r0 = range_boundaries(anchor)[:2]
                members |= {(r, c) for r in range(r1, r2 + 1) for c in range(c1, c2 + 1)} - {(r0, c0)}
        for row in before[name].iter_rows():
            for cell in row:
                got = after[name].cell(cell.row, cell.column).value
                want = filled.get((name, cell.row - 1, cell.column - 1), cell.value)
                what = "%s: openpyxl reads %s!%s" % (path, name, cell.coordinate)
                if (cell.row, cell.column) in members and not manual:
                    checks.equal(got, None, what + " (a result of an array formula)")
                else:
                    checks.equal(got, want, what)
                if isinstance(want, str) and want.startswith("="):
                    result = cached[name].cell(cell.row, cell.column).value if manual else None
                    checks.equal(values[name].cell(cell.row, cell.column).value, result,
                                 what + (" with the template's cached result" if manual else " with no cached result"))


def xls_worksheets(path):
    """{sheet name: [(id, data) of each record of its substream]}, the
    substreams found from the BOUNDSHEET records of the workbook stream."""
    stream = xls_stream(path)
    out = {}
    for _, rid, data in xls_records(stream, 0):
        if rid == 0x0085 and data[5] == 0:  # a worksheet
            offset, length, flags = struct.unpack_from("<IBB", data, 0)[0], data[6], data[7]
            name = data[8:8 + length].decode("latin-1") if flags & 1 == 0 else data[8:8 + 2 * length].decode(
                "utf-16-le")
            out[name] = [(r, d) for _, r, d in xls_records(stream, offset)]
    return out


def xls_uncalced(path):
    """{sheet name: whether its substream holds an UNCALCED record}."""
    return {name: any(r == 0x005E for r, _ in records) for name, records in xls_worksheets(path).items()}


def xls_calc_modes(path):
    """{sheet name: the words of its CALCMODE records}."""
    return {name: [struct.unpack_from("<H", d)[0] for r, d in records if r == 0x000D and len(d) == 2]
            for name, records in xls_worksheets(path).items()}


def check_xls_results(checks, path, old):
    """xlrd reads the template's cached results `old` in the book."""
    xlrd = checklib.require_module("xlrd", "python3-xlrd")
    try:
        book = xlrd.open_workbook(path, logfile=io.StringIO())
    except Exception as e:  # xlrd raises its own errors and plain ones
        checks.fail("xlrd cannot read %s: %s" % (path, e))
        return
    for (sheet, row, col), value in sorted(old.items()):
        got = book.sheet_by_name(sheet).cell_value(row, col)
        checks.check(got == value or (isinstance(value, (int, float)) and isinstance(got, float)
                                      and abs(got - value) <= 1e-9 * max(1, abs(value))),
                     "%s: xlrd reads the cached result %r at %s!%s, got %r" % (path, value, sheet, ref(row, col), got))


def lo_shown(checks, paths, work):
    """{path: {sheet: rows}}: what LibreOffice shows of every sheet of each
    book, converted to CSV in one run with a profile of its own."""
    out_dir = os.path.join(work, "csv")
    checklib.convert(paths, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1",
                     out_dir, os.path.join(work, "lo"))
    shown = {}
    for path in paths:
        stem = os.path.splitext(os.path.basename(path))[0]
        shown[path] = {}
        for name in SHEETS:
            csv_path = os.path.join(out_dir, "%s-%s.csv" % (stem, name))
            if not checks.check(os.path.exists(csv_path), "LibreOffice converts sheet %s of %s (found %s)" % (
                    name, path, sorted(glob.glob(os.path.join(out_dir, stem + "*"))))):
                continue
            with open(csv_path, encoding="utf-8", newline="") as f:
                shown[path][name] = list(csv.reader(f))
    return shown


def shows(text, value):
    """Whether LibreOffice's text of a cell shows the result `value`."""
    if isinstance(value, str):
        return text == value
    try:
        number = float(text)
    except ValueError:
        return False
    return abs(number - value) < 1e-9 * max(1, abs(value))


def check_lo(checks, path, sheets, want):
    """(b): LibreOffice shows the results `want` in the book, each a result
    or a tuple of the results it may show."""
    for (sheet, row, col), value in sorted(want.items()):
        rows = sheets.get(sheet)
        if rows is None:
            continue
        got = rows[row][col] if row < len(rows) and col < len(rows[row]) else ""
        choices = value if isinstance(value, tuple) else (value,)
        checks.check(any(shows(got, v) for v in choices), "%s: LibreOffice shows at %s!%s %r, want %s"
                     % (path, sheet, ref(row, col), got, " or ".join(repr(v) for v in choices)))


def manual_shown(ext, old, new, unchanged):
    """What LibreOffice may show of the template in manual calculation
    (`unchanged`, what it showed of the book saved unchanged) and of the
    filled book: {cell: result or tuple of results} each. In a .xlsx book it
    shows the stored results, but for the array formulas, which it computes
    on load whatever the mode, and the text results, which it shows as 0
    in that mode (in the template as well); a .xls book it computes on load
    whatever its mode, so each stored result may stand or be computed. A
    formula without its stored result shows 0 in the .xlsx book: the fault
    this guards against."""
    template, filled = {}, {}
    for cell, value in old.items():
        if ext == ".xls":
            template[cell], filled[cell] = value, (value, new[cell])
            continue
        template[cell] = (value, 0) if isinstance(value, str) else value
        if cell in ARRAY_RESULTS:
            filled[cell] = (value, new[cell])
        else:
            sheet, row, col = cell
            rows = unchanged.get(sheet, [])
            filled[cell] = rows[row][col] if row < len(rows) and col < len(rows[row]) else value
    return template, filled


def package_results(path):
    """Whether a package asks for a full calculation on load, and how many
    of its formula cells hold a cached result, of how many."""
    with zipfile.ZipFile(path) as z:
        calc = ET.fromstring(z.read("xl/workbook.xml")).find("m:calcPr", NS)
        cached = formulas = 0
        for part in sheet_parts(z).values():
            for c in ET.fromstring(z.read(part)).iter("{%s}c" % MAIN):
                if c.find("m:f", NS) is not None:
                    formulas += 1
                    cached += c.find("m:v", NS) is not None
    return calc is not None and calc.get("fullCalcOnLoad") in ("1", "true"), cached, formulas


def check_edits(checks, folder):
    """Each book the test listed in edits.txt (its path, 1 when an edit of
    cells or of the sheet list must have marked it, and the edit) asks for
    the calculation, or not: a .xlsx book by its calculation properties and
    its formulas' results, a .xls book by UNCALCED records."""
    with open(os.path.join(folder, "edits.txt"), encoding="utf-8") as f:
        listed = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    checks.check(len(listed) > 0, "the test lists the books of its edits")
    for path, marked, edit in listed:
        marked = marked == "1"
        what = "%s (%s)" % (path, edit)
        if path.endswith(".xlsx"):
            full, cached, formulas = package_results(path)
            checks.equal(full, marked, what + ": asks for a full calculation on load")
            made = os.path.basename(path).startswith("made")
            manual = os.path.basename(path).startswith(MANUAL)
            # (A formula the module writes has no result to keep.)
            kept = formulas - (edit == "WriteFormula")
            checks.equal(cached, 0 if (marked and not manual) or made else kept,
                         "%s: formula cells with a cached result, of %d" % (what, formulas))
        else:
            found = xls_uncalced(path)
            checks.check(len(found) > 0, what + ": has worksheets")
            for name, has in sorted(found.items()):
                checks.equal(has, marked, "%s: sheet %s holds an UNCALCED record" % (what, name))


def check(folder):
    checks = checklib.Checks()
    check_edits(checks, folder)
    old, new = results(ITEMS), results(filled_items())
    saved, manual = [], []
    for stem, ext in BOOKS:
        template = os.path.join(folder, stem + ext)
        filled, unchanged = [os.path.join(folder, "%s-%s-%s%s" % (stem, ext[1:], kind, ext))
                             for kind in ("filled", "unchanged")]
        if stem == MANUAL:
            manual.append((ext, filled, unchanged))
        else:
            saved += [(filled, new), (unchanged, old)]
        if ext == ".xlsx":
            check_package(checks, filled, True, template, stem == MANUAL)
            check_package(checks, unchanged, False, template)
            check_openpyxl(checks, filled, template, stem == MANUAL)
        else:
            for path, marked in ((filled, True), (unchanged, False), (template, False)):
                found = xls_uncalced(path)
                checks.equal(sorted(found), SHEETS, "%s: the worksheets found" % path)
                for name, has in sorted(found.items()):
                    checks.equal(has, marked, "%s: sheet %s holds an UNCALCED record" % (path, name))
                for name, modes in sorted(xls_calc_modes(path).items()):
                    checks.check(modes == [0] if stem == MANUAL else modes in ([], [1]),
                                 "%s: sheet %s calculates %s (CALCMODE %s)"
                                 % (path, name, "by hand" if stem == MANUAL else "automatically", modes))
            check_xls_results(checks, filled, old)
    paths = [p for p, _ in saved] + [p for _, filled, unchanged in manual for p in (filled, unchanged)]
    shown = lo_shown(checks, paths, os.path.join(folder, "lo-check"))
    for path, want in saved:
        check_lo(checks, path, shown[path], want)
    for ext, filled, unchanged in manual:
        template, edited = manual_shown(ext, old, new, shown[unchanged])
        check_lo(checks, unchanged, shown[unchanged], template)
        check_lo(checks, filled, shown[filled], edited)
    checks.finish()


if sys.argv[1] == "make":
    make(sys.argv[2])
    checklib.end()
else:
    check(sys.argv[2])
