"""The books of xlsx_carried_content_test.lua: .xlsx packages holding
elements that the engine only carries in forms their schema does not allow
and the applications open: an extension without content (`ext`) in each
part the module reads that has an extension list (the workbook, a
worksheet, the styles, the shared strings), of a URI that a later edition
defines and of one nobody does, as an empty element and with an end tag;
and elements short of the children their schema asks for (a gradient stop
without its colour, a colour scale of one value, a phonetic run without its
text), and elements without a required attribute that the engine only
carries (a phonetic run without its sb or eb, in the shared strings and in
an inline string, a dimension without its ref, a sheet format without its
default row height, page margins without their header or footer margin,
a cell style without its xfId, a font's scheme without its value), and
what stands at a place the engine does not act on, whatever its class asks
where the engine acts on it: the differential format of a conditional
format, whose font's size or name has no value, whose number format has no
code, whose font's colour has seven hexadecimal digits. Each is read, saved
unchanged and saved after an edit; LibreOffice and openpyxl
open the copies, and each copy holds the carried element as read, with
the attributes it had. Elements without a required attribute that the
engine acts on whose absence leaves it nothing sound to do (a column
without its min or max, a number format without its id, a merge without
its cells, a sheet entry without its relationship) are refused, the
message naming the attribute, the element and the part (one whose absence
the peers read as its default, a font's size without its value, a number
format without its code, costs only that value: acted_on_values_test.lua
reads such books). So are packages holding
parts that no relationship reaches, which the engine carries as their
bytes whatever their names and types say: the binary twins that the Mac's
archiver puts beside every entry (under "__MACOSX/", relationships parts
by their names among them), an empty relationships part and binary ones
of a part the package does not hold, the relationships of a part nothing
reaches, and parts that an Override types as a worksheet, shared strings
or styles, binary or not well formed; each copy holds each of them byte
for byte. The real books of the peers' next folder (an empty extension in
a workbook, a phonetic run without its sb and eb) are read so too:
LibreOffice reads their cells as the module does, in the book and in its
copies, which keep the empty extensions and the phonetic runs of their
shared strings as read.

    python3 xlsx_carried_content_check.py build DIR
        writes the books into DIR and prints a line for each ("BOOK", its
        file) and for each cell it holds ("CELL", file, row, column, kind
        "n" or "s", value), as the module must read them, and for each
        book to be refused ("REFUSED", its file, the message of the load).
    python3 xlsx_carried_content_check.py compare DIR [FOLDER]
        LibreOffice (one run over every book and copy) and openpyxl read
        each book and its two copies, "saved-" (unchanged) and "edited-"
        (A2 the number 7, B2 the text "new"), as the table says; each
        copy holds each carried element as the book does, with the children
        and attributes it had. FOLDER: the peers' next folder, whose real books the Lua
        test read into "cells-" files (row, column, kind, value of every
        cell of the first sheet, and of the edited book's in "cells-edited-"
        files, the number 7 written below its cells): LibreOffice shows
        those cells of each book and of its copies.

Each command ends with the closing END line of tests/tools/checklib.py.
"""
import csv
import datetime
import glob
import os
import re
import sys
import xml.etree.ElementTree as ET
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import checklib  # noqa: E402
import xlsx_peer_forms_check as peer  # noqa: E402

MAIN = peer.MAIN
X14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"
X15 = "http://schemas.microsoft.com/office/spreadsheetml/2010/11/main"

ROWS = '<row r="1"><c r="A1"><v>1.5</v></c><c r="B1" t="s"><v>0</v></c></row>'
STRINGS = '<si><t>kept</t></si>'
CELLS = {"A1": ("n", 1.5, "1.5"), "B1": ("s", "kept", "kept")}
EDITED = {"A2": ("n", 7, "7"), "B2": ("s", "new", "new")}

# The extensions: (part, the URI a later edition gives an extension there,
# or None), and the URI that nobody defines.
KNOWN = {"workbook": "{D0CA8CA8-9F24-4464-BF8E-62219DCF47F9}",
         "worksheet": "{CCE6A557-97BC-4b89-ADB6-D9C93CAAB3DF}",
         "styles": "{EB79DEF2-80B8-43e5-95BD-54CBDDF9020C}",
         "sharedStrings": None}
UNKNOWN = "{00000000-0000-0000-0000-00000000CAFE}"
PARTS = {"workbook": "xl/workbook.xml", "worksheet": "xl/worksheets/sheet1.xml", "styles": "xl/styles.xml",
         "sharedStrings": "xl/sharedStrings.xml"}


def extension(uri, empty_tag):
    """An extension without content, in one of the two forms."""
    ext = '<ext xmlns:x15="%s" uri="%s"' % (X15, uri)
    return ext + ("/>" if empty_tag else "></ext>")


def styles_with(more_fills="", ext_list=""):
    """The peers' stylesheet with fills added and an extension list."""
    styles = peer.STYLES
    if more_fills:
        styles = styles.replace('<fills count="2">', '<fills count="3">').replace("</fills>", more_fills + "</fills>")
    return styles.replace("</styleSheet>", ext_list + "</styleSheet>")


def book(file, place, markup, marker, refused_by_openpyxl=False, copies=None):
    """A book holding `markup` at `place` (a part's extension list, or the
    styles' fills, cell styles or fonts, the sheet's content before or after
    its data, the shared strings' first item, the first row; or, at
    "unreached", parts no relationship reaches, markup being ({entry:
    bytes}, {part name: content type of its Override})); marker: (part,
    local name, attributes, children) of the carried element, which each
    copy holds as the book does, with the attributes the book gives it, or
    as `copies` says ({prefix of the copy: what carried() finds}); or
    ("entries", names) of the entries each copy holds byte for byte."""
    package, after, before, strings, rows = {}, "", "", STRINGS, ROWS
    if place == "unreached":
        package = {"extra": {"parts": markup[0], "types": markup[1]}}
    elif place == "workbook":
        package = {"extra": {"workbook": "<extLst>%s</extLst>" % markup}}
    elif place == "worksheet":
        after = "<extLst>%s</extLst>" % markup
    elif place == "styles":
        package = {"extra": {"parts": {"xl/styles.xml": styles_with(ext_list="<extLst>%s</extLst>" % markup)}}}
    elif place == "sharedStrings":
        strings = STRINGS + "<extLst>%s</extLst>" % markup
    elif place == "fills":
        package = {"extra": {"parts": {"xl/styles.xml": styles_with(more_fills=markup)}}}
    elif place == "sheet":
        after = markup
    elif place == "sheet-head":
        before = markup
    elif place == "item":
        strings = markup
    elif place == "row":
        rows = markup
    elif place in STYLE_PLACES:
        styles = peer.STYLES.replace(STYLE_PLACES[place], markup)
        package = {"extra": {"parts": {"xl/styles.xml": styles}}}
    elif place == "workbook-sheets":
        package = {"extra": {"sheets": markup}}
    elif place == "dxf":
        styles = peer.STYLES.replace("</styleSheet>", '<dxfs count="1">%s</dxfs></styleSheet>' % markup)
        package = {"extra": {"parts": {"xl/styles.xml": styles}}}
        after = DIFFERENTIAL_RULE
    return {"file": file, "package": package, "after": after, "before": before, "strings": strings, "rows": rows,
            "marker": marker, "refused_by_openpyxl": refused_by_openpyxl, "copies": copies or {}}


# What the peers' stylesheet holds where the books put another cell style,
# first font or number format.
STYLE_PLACES = {"cellStyle": '<cellStyle name="Normal" xfId="0" builtinId="0"/>',
                "font": '<font><sz val="11"/><name val="Calibri"/></font>',
                "numFmt": '<numFmt numFmtId="164" formatCode="yyyy-mm-dd hh:mm:ss"/>'}


# A conditional format of the sheet's first cell that shows it in the
# styles' first differential format.
DIFFERENTIAL_RULE = ('<conditionalFormatting sqref="A1"><cfRule type="cellIs" dxfId="0" priority="1" '
                     'operator="greaterThan"><formula>0</formula></cfRule></conditionalFormatting>')

BOOKS = []
for _place in ("workbook", "worksheet", "styles", "sharedStrings"):
    for _kind, _uri in (("known", KNOWN[_place]), ("unknown", UNKNOWN)):
        if _uri is None:
            continue
        for _form, _empty in (("empty", True), ("end-tag", False)):
            BOOKS.append(book("ext-%s-%s-%s.xlsx" % (_place, _kind, _form), _place, extension(_uri, _empty),
                              (PARTS[_place], "ext", {"uri": _uri}, 0)))
# (openpyxl refuses a gradient stop without its colour, in the book and in
# its copies alike, which keep the stop as read; LibreOffice opens them.)
for _form, _empty in (("empty", True), ("end-tag", False)):
    _end = "/>" if _empty else "></stop>"
    BOOKS.append(book("gradient-stop-%s.xlsx" % _form, "fills",
                      '<fill><gradientFill><stop position="0.25"%s<stop position="1"><color rgb="FF0000FF"/></stop>'
                      '</gradientFill></fill>' % _end,
                      ("xl/styles.xml", "stop", {"position": "0.25"}, 0), refused_by_openpyxl=True))
    _end = "/>" if _empty else "></rPh>"
    BOOKS.append(book("phonetic-run-%s.xlsx" % _form, "item", '<si><t>kept</t><rPh sb="0" eb="1"%s</si>' % _end,
                      ("xl/sharedStrings.xml", "rPh", {"sb": "0"}, 0)))
BOOKS.append(book("colour-scale-of-one-value.xlsx", "sheet",
                  '<conditionalFormatting sqref="A1"><cfRule type="colorScale" priority="1"><colorScale>'
                  '<cfvo type="min"/><color rgb="FFF8696B"/></colorScale></cfRule></conditionalFormatting>',
                  ("xl/worksheets/sheet1.xml", "colorScale", {}, 2)))
# Required attributes the engine only carries, each left out. (openpyxl
# refuses a phonetic run without its sb or eb, and a cell style without its
# xfId, in the book and in its copies alike.)
SHEET = "xl/worksheets/sheet1.xml"
for _name, _attributes in (("sb", ' eb="1"'), ("eb", ' sb="0"'), ("sb-and-eb", "")):
    BOOKS.append(book("phonetic-run-without-%s.xlsx" % _name, "item",
                      '<si><r><t>ke</t></r><r><t>pt</t></r><rPh%s><t>k</t></rPh></si>' % _attributes,
                      ("xl/sharedStrings.xml", "rPh", {}, 1), refused_by_openpyxl=True))
BOOKS.append(book("inline-phonetic-run-without-sb-and-eb.xlsx", "row",
                  '<row r="1"><c r="A1"><v>1.5</v></c><c r="B1" t="inlineStr"><is><t>kept</t><rPh><t>k</t></rPh></is>'
                  '</c></row>', (SHEET, "rPh", {}, 1), refused_by_openpyxl=True))
# (The engine writes a sheet's dimension from the cells it holds, whatever
# the part said.)
BOOKS.append(book("dimension-without-ref.xlsx", "sheet-head", "<dimension/>", (SHEET, "dimension", {}, 0),
                  copies={"saved-": [(0, [("ref", "A1:B1")])], "edited-": [(0, [("ref", "A1:B2")])]}))
BOOKS.append(book("sheet-format-without-default-row-height.xlsx", "sheet-head", '<sheetFormatPr baseColWidth="10"/>',
                  (SHEET, "sheetFormatPr", {}, 0)))
for _name, _left_out in (("header", "footer"), ("footer", "header")):
    BOOKS.append(book("page-margins-without-%s.xlsx" % _name, "sheet",
                      '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" %s="0.3"/>' % _left_out,
                      (SHEET, "pageMargins", {}, 0)))
BOOKS.append(book("cell-style-without-xf-id.xlsx", "cellStyle", '<cellStyle name="Normal" builtinId="0"/>',
                  ("xl/styles.xml", "cellStyle", {}, 0), refused_by_openpyxl=True))
BOOKS.append(book("font-scheme-without-value.xlsx", "font", '<font><sz val="11"/><name val="Calibri"/><scheme/></font>',
                  ("xl/styles.xml", "scheme", {}, 0)))
# A differential format, which the engine never reads, whatever a font, a
# number format or a colour asks where the engine acts on it (among the
# styles' fonts and number formats, where the same lines cost only their
# values under the load's warning: acted_on_values_test.lua).
# (openpyxl refuses a number format without its code and a colour of seven
# digits, in the book and in its copies alike.)
for _name, _markup, _marker, _refused in (
        ("font-size-without-value", '<dxf><font><b/><sz/></font></dxf>', ("sz", {}), False),
        ("font-name-without-value", '<dxf><font><b/><name/></font></dxf>', ("name", {}), False),
        ("number-format-without-code", '<dxf><numFmt numFmtId="165"/></dxf>', ("numFmt", {"numFmtId": "165"}), True),
        ("font-colour-of-seven-digits", '<dxf><font><color rgb="FF9C000"/></font></dxf>', ("color", {}), True)):
    BOOKS.append(book("differential-%s.xlsx" % _name, "dxf", _markup, ("xl/styles.xml", _marker[0], _marker[1], 0),
                      refused_by_openpyxl=_refused))

# Required attributes the engine acts on whose absence leaves it nothing
# sound to do, each left out: (file, place, markup, the message of the
# load).
REFUSED = [
    ("column-without-min.xlsx", "sheet-head", '<cols><col max="1" width="5"/></cols>',
     "required attribute min missing in element col in part /xl/worksheets/sheet1.xml"),
    ("column-without-max.xlsx", "sheet-head", '<cols><col min="1" width="5"/></cols>',
     "required attribute max missing in element col in part /xl/worksheets/sheet1.xml"),
    ("merge-without-ref.xlsx", "sheet", '<mergeCells count="1"><mergeCell/></mergeCells>',
     "required attribute ref missing in element mergeCell in part /xl/worksheets/sheet1.xml"),
    ("number-format-without-id.xlsx", "numFmt", '<numFmt formatCode="0.0"/>',
     "required attribute numFmtId missing in element numFmt in part /xl/styles.xml"),
    ("sheet-entry-without-relationship.xlsx", "workbook-sheets", '<sheet name="Two" sheetId="2"/>',
     "required attribute r:id missing in element sheet in part /xl/workbook.xml"),
]


def write(folder, b):
    peer.write_book(os.path.join(folder, b["file"]), b["rows"], b["strings"], b["after"], before=b["before"],
                    **b["package"])

# The binary twin of an entry that the Mac's archiver writes under
# "__MACOSX/" (an AppleDouble file): 229 bytes, NUL and 0xFF among them.
TWIN = (b"\x00\x05\x16\x07\x00\x02\x00\x00Mac OS X        \x00\x02\x00\x00\x00\x09\x00\x00\x00\x32"
        b"\x00\x00\x00\xb3\x00\x00\x00\x02\x00\x00\x00\xe2\x00\x00\x00\x00")
TWIN += b"\x00" * (229 - len(TWIN) - 4) + b"\xff\xfe\xff\xff"
SML_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml."
UNREACHED = [
    ("mac-twins", {"__MACOSX/._[Content_Types].xml": TWIN, "__MACOSX/_rels/._.rels": TWIN,
                   "__MACOSX/xl/._workbook.xml": TWIN, "__MACOSX/xl/_rels/._workbook.xml.rels": TWIN,
                   "__MACOSX/xl/worksheets/._sheet1.xml": TWIN,
                   "__MACOSX/xl/worksheets/_rels/._sheet1.xml.rels": TWIN,
                   "__MACOSX/xl/._sharedStrings.xml": TWIN, "__MACOSX/xl/._styles.xml": TWIN,
                   "__MACOSX/.__rels": TWIN, "__MACOSX/._xl": TWIN}, {}),
    ("empty-rels", {"xl/worksheets/_rels/sheet9.xml.rels": b""}, {}),
    ("rels-of-no-part", {"xl/worksheets/_rels/sheet9.xml.rels": TWIN, "xl/_rels/.rels": TWIN}, {}),
    ("rels-of-an-unreached-part",
     {"xl/orphan.xml": b"<orphan/>", "xl/_rels/orphan.xml.rels": TWIN}, {}),
    ("parts-reached-from-an-unreached-part",
     {"xl/orphan.xml": b"<orphan/>",
      "xl/_rels/orphan.xml.rels": peer.relationships([("rId1", "worksheet", "worksheets/sheet9.xml")]).encode(),
      "xl/worksheets/sheet9.xml": TWIN},
     {"/xl/worksheets/sheet9.xml": SML_TYPE + "worksheet+xml"}),
    ("typed-worksheet", {"xl/worksheets/sheet9.xml": TWIN}, {"/xl/worksheets/sheet9.xml": SML_TYPE + "worksheet+xml"}),
    # (openpyxl takes the shared strings by their content type, not by the
    # workbook's relationship, and refuses the book and its copies alike.)
    ("typed-shared-strings", {"xl/strings9.xml": TWIN}, {"/xl/strings9.xml": SML_TYPE + "sharedStrings+xml"}),
    ("typed-styles", {"xl/styles9.xml": TWIN}, {"/xl/styles9.xml": SML_TYPE + "styles+xml"}),
    ("not-well-formed", {"xl/worksheets/sheet9.xml": ('<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1">'
                                                      % MAIN).encode()},
     {"/xl/worksheets/sheet9.xml": SML_TYPE + "worksheet+xml"}),
]
for _name, _parts, _types in UNREACHED:
    BOOKS.append(book("unreached-%s.xlsx" % _name, "unreached", (_parts, _types), ("entries", sorted(_parts)),
                      refused_by_openpyxl=_name == "typed-shared-strings"))


def build(folder):
    for file, place, markup, message in REFUSED:
        write(folder, book(file, place, markup, None))
        print("REFUSED\t%s\t%s" % (file, message))
    for b in BOOKS:
        write(folder, b)
        print("BOOK\t%s" % b["file"])
        for ref, cell in sorted(CELLS.items()):
            row, col = peer.place(ref)
            print("CELL\t%s\t%d\t%d\t%s\t%s" % (b["file"], row, col, cell[0], repr(cell[1]) if cell[0] == "n"
                                                 else cell[1]))
    checklib.end("%d books, %d refused" % (len(BOOKS), len(REFUSED)))


def carried(path, marker):
    """The elements of a part that the marker names, in document order:
    the count of the children of each and its attributes; or the bytes of
    the entries it names."""
    if marker[0] == "entries":
        with zipfile.ZipFile(path) as z:
            held = set(z.namelist())
            return [(name, z.read(name) if name in held else None) for name in marker[1]]
    part, local, attributes, _ = marker
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read(part))
    return [(len(list(e)), sorted(e.attrib.items())) for e in root.iter("{%s}%s" % (MAIN, local))
            if all(e.get(k) == v for k, v in attributes.items())]


def shown_cells(cells):
    return {ref: cell[2] for ref, cell in cells.items()}


def csv_cells(path):
    if path is None:
        return None
    with open(path, encoding="utf-8", newline="") as f:
        return peer.cells_of_rows(list(csv.reader(f)))


def module_cells(path):
    """The cells a Lua test read of a real book: {ref: (kind, value)}; a
    text's backslash, tab, carriage return and line feed come escaped."""
    out = {}
    unescape = {"\\": "\\", "t": "\t", "r": "\r", "n": "\n"}
    with open(path, encoding="utf-8", newline="") as f:
        for line in f:
            row, col, kind, value = line.rstrip("\n").split("\t", 3)
            value = re.sub(r"\\(.)", lambda m: unescape.get(m.group(1), m.group(1)), value)
            out[peer.reference(int(row), int(col))] = (kind, value)
    return out


# The forms in which LibreOffice writes the value of a date or time cell
# when it writes values rather than what the cells show.
LIBREOFFICE_MOMENTS = ("%m/%d/%Y %I:%M:%S %p", "%m/%d/%Y", "%I:%M:%S %p")


def libreoffice_number(text):
    """The number of a value LibreOffice wrote: a number as it stands, a
    date or a time as its serial (in the 1900 date system); None for any
    other text."""
    try:
        return float(text)
    except (TypeError, ValueError):
        pass
    for form in LIBREOFFICE_MOMENTS:
        try:
            moment = datetime.datetime.strptime(text, form)
        except ValueError:
            continue
        if form == "%I:%M:%S %p":
            return (moment - moment.replace(hour=0, minute=0, second=0)).total_seconds() / 86400.0
        return (moment - datetime.datetime(1899, 12, 30)).total_seconds() / 86400.0
    return None


# Cells of the real books that LibreOffice reads otherwise than the module,
# by book, each for its reason. A date cell whose value is a date and a
# time without seconds, or a time alone, LibreOffice shows as its text,
# where the module reads the moment, as openpyxl does; a date before the
# book's date system LibreOffice shows as a negative serial, where the
# module reads it as its text, under the load's warning.
LIBREOFFICE_READS_OTHERWISE = {
    "openspout__sheet_with_dates_and_times.xlsx": {"B3", "C3", "D3", "E3"},
    # The dates of row 3 are computed from TODAY(), which LibreOffice
    # computes anew as it loads the book.
    "officeimo__SampleFileExcel.xlsx": {"C3", "E3", "G3", "I3", "K3", "M3", "O3"},
    # LibreOffice drops the carriage return of B2 (_x000d_) before its line
    # feed.
    "poi__60289.xlsx": {"B2"},
    # LibreOffice drops the carriage returns of A1 (_x000D_), reads the
    # escapes of A3 and A4 as their letters and each escape of a lone
    # surrogate (A6 to A8) as a question mark, where the module reads the
    # characters they give.
    "phpspreadsheet__issue.4724.xlsx": {"A1", "A3", "A4", "A6", "A7", "A8"},
    # LibreOffice takes the white space off the ends of each value of a
    # cell of type str that gives no xml:space, which the module reads whole,
    # as openpyxl does.
    "parsexlsx__bug-61.xlsx": lambda kind, value, text: kind == "s" and (text or "") == value.strip(),
}


def same_cells(module, shown, otherwise=()):
    """Where LibreOffice's values differ from the module's cells: a text as
    it is, a number by its value (a date or time by its serial), but for
    the cells given (a set of references, or a test of a cell's kind, the
    module's value and LibreOffice's text)."""
    wrong = []
    for ref in sorted(set(module) | set(shown or {})):
        if not callable(otherwise) and ref in otherwise:
            continue
        kind, value = module.get(ref, (None, None))
        text = (shown or {}).get(ref)
        if callable(otherwise) and otherwise(kind, value, text):
            continue
        if kind == "n":
            number = libreoffice_number(text)
            ok = number is not None and abs(number - float(value)) <= 1e-9 * max(1.0, abs(float(value)))
        else:
            ok = text == value
        if not ok:
            wrong.append("%s: module %r, LibreOffice %r" % (ref, value, text))
    return wrong


def compare(folder, real_folder):
    checks = checklib.Checks()
    openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
    work = os.path.join(folder, "work")
    files = []
    for b in BOOKS:
        files += [os.path.join(folder, prefix + b["file"]) for prefix in ("", "saved-", "edited-")]
    real = sorted(glob.glob(os.path.join(real_folder, "xlsx", "*.xlsx"))) if real_folder else []
    for path in real:
        name = os.path.basename(path)
        files += [path] + [os.path.join(folder, prefix + name) for prefix in ("saved-", "edited-")]
    made = checklib.convert([f for f in files if os.path.exists(f)], "csv:Text - txt - csv (StarCalc):44,34,76",
                            os.path.join(work, "csv"), os.path.join(work, "lo"))
    # The real books and their copies are read for their values, not for
    # what their number formats show.
    values = checklib.convert([f for f in real + [os.path.join(folder, prefix + os.path.basename(r))
                                                   for r in real for prefix in ("saved-", "edited-")]
                               if os.path.exists(f)],
                              "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false",
                              os.path.join(work, "values"), os.path.join(work, "lo"))
    for b in BOOKS:
        name = b["file"]
        original = os.path.join(folder, name)
        expected = carried(original, b["marker"])
        if b["marker"][0] == "entries":
            checks.check(all(data is not None for _, data in expected), name + ": the book holds the parts")
        else:
            checks.check(len(expected) > 0 and all(n == b["marker"][3] for n, _ in expected),
                         name + ": the book holds the carried element")
        for prefix, cells in (("", CELLS), ("saved-", CELLS), ("edited-", dict(CELLS, **EDITED))):
            path = os.path.join(folder, prefix + name)
            what = "%s%s" % (prefix, name)
            # A book the module did not load leaves no copy: the Lua test
            # says why, and here that one check fails.
            if not checks.check(os.path.exists(path), what + ": the module saved it"):
                continue
            checks.equal(csv_cells(made.get(path)), shown_cells(cells), what + ": the cells LibreOffice shows")
            got, _, error = peer.openpyxl_read(openpyxl, path)
            if b["refused_by_openpyxl"]:
                checks.check(error is not None, what + ": openpyxl refuses it, as it refuses the book")
            else:
                checks.equal(error, None, what + ": openpyxl opens it")
                checks.equal(got, shown_cells(cells), what + ": the cells openpyxl reads")
            if prefix:
                checks.equal(carried(path, b["marker"]), b["copies"].get(prefix, expected),
                             what + ": the carried element as read")
    for path in real:
        name = os.path.basename(path)
        dump = os.path.join(folder, "cells-" + name + ".tsv")
        if not checks.check(os.path.exists(dump), name + ": the module read the real book"):
            continue
        module = module_cells(dump)
        edited = os.path.join(folder, "cells-edited-" + name + ".tsv")
        for prefix in ("", "saved-", "edited-"):
            copy = path if not prefix else os.path.join(folder, prefix + name)
            if not checks.check(os.path.exists(copy), prefix + name + ": the module saved it"):
                continue
            cells = module_cells(edited) if prefix == "edited-" and os.path.exists(edited) else module
            checks.equal(same_cells(cells, csv_cells(values.get(copy)), LIBREOFFICE_READS_OTHERWISE.get(name, ())),
                         [], prefix + name + ": LibreOffice reads the module's cells")
            if prefix:
                with zipfile.ZipFile(path) as a, zipfile.ZipFile(copy) as c:
                    for part in ("xl/workbook.xml", "xl/styles.xml"):
                        checks.equal(empty_extensions(c.read(part)), empty_extensions(a.read(part)),
                                     "%s%s: the extensions of %s as read" % (prefix, name, part))
                    if "xl/sharedStrings.xml" in a.namelist():
                        checks.equal(phonetic_runs(c.read("xl/sharedStrings.xml")),
                                     phonetic_runs(a.read("xl/sharedStrings.xml")),
                                     "%s%s: the phonetic runs of the shared strings as read" % (prefix, name))
    checks.finish()


def phonetic_runs(text):
    """The phonetic runs of a part, in order: the attributes of each and
    the texts it holds."""
    return [(sorted(e.attrib.items()), [t.text for t in e.iter("{%s}t" % MAIN)])
            for e in ET.fromstring(text).iter("{%s}rPh" % MAIN)]


def empty_extensions(text):
    """The URIs of the extensions of a part that hold nothing, in order."""
    return [e.get("uri") for e in ET.fromstring(text).iter("{%s}ext" % MAIN) if len(list(e)) == 0]


def main(argv):
    if len(argv) == 3 and argv[1] == "build":
        build(argv[2])
    elif len(argv) in (3, 4) and argv[1] == "compare":
        compare(argv[2], argv[3] if len(argv) == 4 else "")
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv)
