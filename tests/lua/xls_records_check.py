"""Makes the .xls books that xls_records_test.lua starts from, and checks the
books it saved against them.

    xls_records_check.py make <folder>
        writes, through openpyxl and LibreOffice, filter.xls: a sheet Data
        with an AutoFilter on A1:C11 that shows the rows whose column C is
        "pcs" (the others hidden), and a sheet Other with an AutoFilter on
        A1; through LibreOffice, scenario.xls: a sheet Data with an
        AutoFilter on A1:B3 and a scenario over B2:B3; through LibreOffice,
        views.xls: a sheet Views with cells, a comment, merged cells and page
        settings of its own (VIEWS_FODS), given three custom views after its
        SELECTION (views_book); and byte by byte (made_books.py),
        rowheight.xls: a sheet Plain that states neither a default row
        height nor a default column width, and a sheet Stated that states
        both

    xls_records_check.py check <facts>
        reads a file of facts, one a line, fields separated by tabs:

    order <original> <saved>
        in each worksheet, the records the module keeps without reading
        them (sort and filter, scenario, feature and any other records, and
        every record of a custom view's block, USERSVIEWBEGIN to
        USERSVIEWEND) stand in the saved book as in the original: in the
        same order among themselves and among the records that mark the
        parts of a sheet (BOF, SETUP, DEFCOLWIDTH, DIMENSIONS, the cells, the
        drawing, WINDOW2, SELECTION, EOF), with the same bytes
    shows <original> <saved>
        xlrd finds the same filter ranges (the _FilterDatabase names) and
        hidden rows in both books, and LibreOffice shows the same
        AutoFilters, filter conditions, rows hidden by a filter and
        scenarios in both
    reads <original> <saved> [<sheet> <row> <col> <number>]
        xlrd reads the same cells and comments in both books, LibreOffice
        (converting them to OpenDocument) the same cells, comments, headers,
        footers and page layouts, and Gnumeric (converting them to its own
        form) the same cells, comments and print settings, with no warning
        the original does not draw; but for the number written in the
        saved book at the cell given, where given; each reader reads the
        original's comment "note" on A1
    records <saved> <sheet> <default row height> <default column width>
        the worksheet of that name holds the DEFAULTROWHEIGHT and the
        DEFCOLWIDTH record with these data (in hex), or none when "none";
        the records facts of a book name every worksheet it has
    like <original> <saved>
        each worksheet of the original has in the saved book (by its name)
        the DEFAULTROWHEIGHT and DEFCOLWIDTH records it had, or none when
        it had none, the same cells as xlrd reads them, and the same row
        heights as LibreOffice lays them out

    Every book of a records or a like fact opens in xlrd, and the INDEX
    record of each of its worksheets names the DEFCOLWIDTH record, or when
    the sheet has none, the COLINFO or DIMENSIONS record in its place.
"""
import atexit
import collections
import io
import os
import re
import shutil
import struct
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402
import made_books  # noqa: E402

SCENARIO_FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:body><office:spreadsheet>
  <table:table table:name="Data">
   <table:table-row><table:table-cell office:value-type="string"><text:p>Name</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>Qty</text:p></table:table-cell></table:table-row>
   <table:table-row><table:table-cell office:value-type="string"><text:p>a</text:p></table:table-cell>
    <table:table-cell office:value-type="float" office:value="3"/></table:table-row>
   <table:table-row><table:table-cell office:value-type="string"><text:p>b</text:p></table:table-cell>
    <table:table-cell office:value-type="float" office:value="5"/></table:table-row>
  </table:table>
  <table:table table:name="Data_Scenario_1">
   <table:scenario table:display-border="true" table:border-color="#c0c0c0" table:copy-back="true"
    table:copy-styles="true" table:copy-formulas="true" table:is-active="true"
    table:scenario-ranges="Data.B2:Data.B3" table:comment="high"/>
   <table:table-row><table:table-cell/><table:table-cell office:value-type="float" office:value="30"/></table:table-row>
   <table:table-row><table:table-cell/><table:table-cell office:value-type="float" office:value="50"/></table:table-row>
  </table:table>
  <table:database-ranges>
   <table:database-range table:name="__Anonymous_Sheet_DB__0" table:target-range-address="Data.A1:Data.B3"
    table:display-filter-buttons="true"/>
  </table:database-ranges>
 </office:spreadsheet></office:body></office:document>
"""

# A sheet Views of numbers and texts in A1:B3, a comment "note" by "me" on
# A1, C1:D1 merged, and page settings of its own (header "Sheet head",
# footer "Sheet foot", margins of 0.6 inches at the sides), which
# views_book gives custom views.
VIEWS_FODS = """<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:dc="http://purl.org/dc/elements/1.1/"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <style:page-layout style:name="pm1">
   <style:page-layout-properties fo:margin-left="0.6in" fo:margin-right="0.6in" style:print-orientation="portrait"/>
  </style:page-layout>
  <style:style style:name="ta1" style:family="table" style:master-page-name="Sheet"/>
 </office:automatic-styles>
 <office:master-styles>
  <style:master-page style:name="Sheet" style:page-layout-name="pm1">
   <style:header><text:p>Sheet head</text:p></style:header>
   <style:footer><text:p>Sheet foot</text:p></style:footer>
  </style:master-page>
 </office:master-styles>
 <office:body><office:spreadsheet>
  <table:table table:name="Views" table:style-name="ta1">
   <table:table-row>
    <table:table-cell office:value-type="float" office:value="1"><office:annotation><dc:creator>me</dc:creator>
     <text:p>note</text:p></office:annotation></table:table-cell>
    <table:table-cell office:value-type="float" office:value="2"/>
    <table:table-cell table:number-columns-spanned="2" office:value-type="string"><text:p>merged</text:p></table:table-cell>
    <table:covered-table-cell/>
   </table:table-row>
   <table:table-row><table:table-cell office:value-type="float" office:value="3"/>
    <table:table-cell office:value-type="float" office:value="4"/></table:table-row>
   <table:table-row><table:table-cell office:value-type="float" office:value="5"/>
    <table:table-cell office:value-type="string"><text:p>six</text:p></table:table-cell></table:table-row>
  </table:table>
 </office:spreadsheet></office:body></office:document>
"""

# Records the module reads into its model of a sheet (and writes anew).
MODELLED = {
    0x005E, 0x0200, 0x0201, 0x0203, 0x0204, 0x0205, 0x0208, 0x020B, 0x0225, 0x023E, 0x027E, 0x0006, 0x0207,
    0x0221, 0x0236, 0x04BC, 0x000C, 0x000D, 0x000F, 0x0010, 0x0011, 0x0012, 0x0013, 0x0063, 0x00DD, 0x0014,
    0x0015, 0x0083, 0x0084, 0x0026, 0x0027, 0x0028, 0x0029, 0x004D, 0x00A1, 0x001A, 0x001B, 0x001C, 0x001D,
    0x002A, 0x002B, 0x0041, 0x0055, 0x005F, 0x007D, 0x0080, 0x0081, 0x0082, 0x00A0, 0x00BD, 0x00BE, 0x00D7,
    0x00E5, 0x00EC, 0x005D, 0x01B6, 0x003C, 0x00EF, 0x00FD,
}
CELLS = {0x0201, 0x0203, 0x0204, 0x0205, 0x0208, 0x027E, 0x0006, 0x0207, 0x0221, 0x0236, 0x04BC, 0x00BD, 0x00BE,
         0x00D7, 0x00FD}
# Records that mark the parts of a sheet, in the order every writer puts them.
LANDMARKS = {0x0809: "BOF", 0x00A1: "SETUP", 0x0055: "DEFCOLWIDTH", 0x0200: "DIMENSIONS", 0x00EC: "MSODRAWING",
             0x023E: "WINDOW2", 0x001D: "SELECTION", 0x000A: "EOF"}


def make(folder):
    openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
    from openpyxl.worksheet.filters import FilterColumn, Filters
    book = openpyxl.Workbook()
    data = book.active
    data.title = "Data"
    data.append(["Name", "Qty", "Unit"])
    for i in range(1, 11):
        data.append(["item%d" % i, i * 3, "pcs" if i % 2 else "kg"])
    data.auto_filter.ref = "A1:C11"
    data.auto_filter.filterColumn.append(FilterColumn(colId=2, filters=Filters(filter=["pcs"])))
    for row in range(2, 12):
        data.row_dimensions[row].hidden = data.cell(row, 3).value != "pcs"
    other = book.create_sheet("Other")
    other["A1"] = 1
    other.auto_filter.ref = "A1:A1"
    work = tempfile.mkdtemp(prefix="celvo-xls-records-")
    atexit.register(shutil.rmtree, work, True)
    book.save(os.path.join(work, "filter.xlsx"))
    for name, text in (("scenario.fods", SCENARIO_FODS), ("views.fods", VIEWS_FODS)):
        with open(os.path.join(work, name), "w", encoding="utf-8") as f:
            f.write(text)
    sources = [os.path.join(work, name) for name in ("filter.xlsx", "scenario.fods", "views.fods")]
    made = checklib.convert(sources, "xls", folder, os.path.join(work, "lo"))
    for source in sources:
        if made[source] is None:
            sys.exit("LibreOffice made no .xls book of " + source)
    default_sizes_book(folder)
    views_book(made[sources[2]])
    checklib.end()


def default_sizes_book(folder):
    """rowheight.xls: a sheet Plain that states no default row height nor
    column width (as some writers leave them out), the numbers 1 to 40 in
    A1:A40, and a sheet Stated with a default row height of 300 twips and a
    default column width of 10, the numbers 1 to 3 in A1:A3."""
    plain = made_books.xls_sheet(b"".join(made_books.number(r, 0, r + 1) for r in range(40)), (0, 40), (0, 1))
    stated = made_books.xls_sheet(b"".join(made_books.number(r, 0, r + 1) for r in range(3)), (0, 3), (0, 1),
                                  made_books.rec(0x0225, struct.pack("<HH", 0, 300))
                                  + made_books.rec(0x0055, struct.pack("<H", 10)))
    made_books.write_xls(os.path.join(folder, "rowheight.xls"), [("Plain", 0, plain), ("Stated", 0, stated)])


def page_setup(header, footer, centred, margin, setup, between=b""):
    """The page-setup records of a custom view: its header and
    footer texts, centred both ways or not, its four margins, and SETUP of
    setup (paper size, scale in percent, options: 0x0002 portrait); between:
    records before SETUP (PLS)."""
    def text(t):
        return struct.pack("<HB", len(t), 0) + t.encode("latin-1")
    out = made_books.rec(0x0014, text(header)) + made_books.rec(0x0015, text(footer))
    out += made_books.rec(0x0083, struct.pack("<H", centred)) + made_books.rec(0x0084, struct.pack("<H", centred))
    for rid in (0x0026, 0x0027, 0x0028, 0x0029):
        out += made_books.rec(rid, struct.pack("<d", margin))
    paper, scale, options = setup
    return out + between + made_books.rec(0x00A1, struct.pack("<8Hddh", paper, scale, 1, 1, 1, options, 600, 600, 0.3,
                                                               0.3, 1))


def selection(row, col):
    """SELECTION of the one cell (row, col) in the pane of a sheet without
    panes."""
    return made_books.rec(0x001D, struct.pack("<BHHHHHHBB", 3, row, col, 0, 1, row, row, col, col))


def custom_view(number, row, settings):
    """A custom view of the sheet as Excel writes it after the sheet's
    WINDOW2 and SELECTION: USERSVIEWBEGIN (the view's GUID, the sheet's
    tab, its zoom and window options), the view's own selection of cell
    (row, 0) and settings, USERSVIEWEND."""
    guid = bytes([number] * 16)
    begin = guid + struct.pack("<5I4H2d2H", 1, 100, 0x40, 3, 0x3C, 0, row, 0, 0, 0, 0, 0xFFFF, 0xFFFF)
    return (made_books.rec(0x01AA, begin) + selection(row, 0) + settings
            + made_books.rec(0x01AB, struct.pack("<H", 1)))


def views_book(path):
    """Adds to the book LibreOffice made of VIEWS_FODS, after its WINDOW2
    and SELECTION, three custom views, each with its own selection and page
    settings (headers "View 1" to "View 3", landscape, other margins and
    scales), the second with page breaks of its own (before row 2 and
    column 1; the sheet has none) and the third with printer settings that
    go on in a CONTINUE record."""
    views = custom_view(1, 1, page_setup("&LView 1", "&RView 1 foot", 1, 0.25, (9, 80, 0)))
    views += custom_view(2, 2, made_books.rec(0x001B, struct.pack("<4H", 1, 2, 0, 255))
                         + made_books.rec(0x001A, struct.pack("<4H", 1, 1, 0, 65535))
                         + page_setup("&LView 2", "&RView 2 foot", 1, 0.4, (8, 90, 0)))
    pls = made_books.rec(0x004D, struct.pack("<H", 0) + bytes(range(200))) + made_books.rec(0x003C, bytes(60))
    views += custom_view(3, 0, page_setup("&LView 3", "&RView 3 foot", 0, 1.1, (9, 70, 0), pls))
    stream = workbook_stream(path)
    # The one sheet is the last substream: its records after the last
    # SELECTION, which no sheet entry's offset names, take the views before
    # them.
    pos, after = 0, None
    while pos + 4 <= len(stream):
        rid, length = struct.unpack_from("<HH", stream, pos)
        pos += 4 + length
        if rid == 0x001D:
            after = pos
    with open(path, "wb") as f:
        f.write(made_books.compound_document(stream[:after] + views + stream[after:]))


def workbook_stream(path):
    """The workbook stream of a .xls book."""
    olefile = checklib.require_module("olefile", "python3-olefile")
    ole = olefile.OleFileIO(path)
    stream = ole.openstream("Workbook").read()
    ole.close()
    return stream


def worksheets(path):
    """The records (id, data) of each worksheet substream of a .xls book;
    the records of a substream inside a sheet's drawing are left out."""
    stream = workbook_stream(path)
    sheets, pos, depth, current = [], 0, 0, None
    while pos + 4 <= len(stream):
        rid, length = struct.unpack_from("<HH", stream, pos)
        data = stream[pos + 4:pos + 4 + length]
        if rid == 0x0809:
            depth += 1
            if depth == 1:
                worksheet = struct.unpack_from("<H", data, 2)[0] == 0x0010
                current = [] if worksheet else None
                if worksheet:
                    sheets.append(current)
        if current is not None and depth == 1:
            current.append((rid, data))
        if rid == 0x000A:
            depth -= 1
        pos += 4 + length
    return sheets


def marked(records, keep):
    """The records kept without reading and the landmarks, in order, as
    (name, data); a run of cells is one mark, landmarks have no data. A
    custom view's records, from USERSVIEWBEGIN to USERSVIEWEND, are all
    kept."""
    out = []
    in_view = False
    for rid, data in records:
        if rid == 0x01AA or in_view:
            in_view = rid != 0x01AB
            out.append(("%04X" % rid, bytes(data)))
        elif rid in CELLS:
            if not out or out[-1][0] != "cells":
                out.append(("cells", b""))
        elif rid in LANDMARKS:
            if rid in keep and (not out or out[-1][0] != LANDMARKS[rid]):
                out.append((LANDMARKS[rid], b""))
        elif rid not in MODELLED:
            out.append(("%04X" % rid, bytes(data)))
    return out


def check_order(checks, original, saved):
    before, after = worksheets(original), worksheets(saved)
    if not checks.equal(len(after), len(before), "%s: the worksheets of %s" % (saved, original)):
        return
    for i, (a, b) in enumerate(zip(before, after)):
        # Landmarks that one of the books lacks (a writer may leave one out)
        # are not compared.
        keep = {rid for rid, _ in a} & {rid for rid, _ in b}
        want, got = marked(a, keep), marked(b, keep)
        checks.check(want == got, "%s sheet %d: records in the order %s, the original %s has %s" % (
            saved, i, " ".join(n for n, _ in got), original, " ".join(n for n, _ in want)))


def xlrd_view(xlrd, path):
    book = xlrd.open_workbook(path, formatting_info=True, logfile=io.StringIO())
    names = sorted((n.name, n.scope, str(n.area2d()[1:]) if n.result and n.result.kind == xlrd.oREF else "")
                   for n in book.name_obj_list)
    hidden = [[r for r, info in sorted(s.rowinfo_map.items()) if info.hidden] for s in book.sheets()]
    return names, hidden


FILTER_PARTS = re.compile(r'<table:database-range [^>]*>|<table:filter-condition [^>]*>|<table:scenario [^>]*>|'
                          r'<table:table table:name="[^"]*"|table:visibility="filter"')


def check_shows(checks, xlrd, pairs, work):
    for original, saved in pairs:
        checks.equal(xlrd_view(xlrd, saved), xlrd_view(xlrd, original),
                     "%s: xlrd finds the filter ranges and hidden rows of %s" % (saved, original))
    # One LibreOffice run for all books; the saved books may share names with
    # the originals, so each side has a folder of its own.
    views = {}
    for side, paths in (("original", sorted({o for o, _ in pairs})), ("saved", sorted({s for _, s in pairs}))):
        made = checklib.convert(paths, "fods", os.path.join(work, side), os.path.join(work, "lo"))
        for path in paths:
            if not checks.check(made[path] is not None, "LibreOffice converts " + path):
                continue
            with open(made[path], encoding="utf-8") as f:
                views[path] = collections.Counter(FILTER_PARTS.findall(f.read()))
    for original, saved in pairs:
        if original in views and saved in views:
            checks.check(any("database-range" in part for part in views[original]),
                         original + ": LibreOffice shows a filter in the original")
            checks.equal(sorted(views[saved].items()), sorted(views[original].items()),
                         "%s: LibreOffice shows the filters and scenarios of %s" % (saved, original))


def xlrd_reads(xlrd, path):
    """The cells (sheet, row, column: value) and the comments (sheet, row,
    column: text) that xlrd reads of a book."""
    book = xlrd.open_workbook(path, formatting_info=True, logfile=io.StringIO())
    cells, notes = {}, {}
    for i, sheet in enumerate(book.sheets()):
        for r in range(sheet.nrows):
            for c, value in enumerate(sheet.row_values(r)):
                if value != "":
                    cells[(i, r, c)] = value
        for (r, c), note in sheet.cell_note_map.items():
            notes[(i, r, c)] = note.text
    return {"cells": cells, "comments": notes}


ODF = {"office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
       "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
       "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
       "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0"}


def odf(prefix, name):
    return "{%s}%s" % (ODF[prefix], name)


def libreoffice_reads(ods):
    """What LibreOffice shows of a book it converted to OpenDocument (whose
    flat form leaves out the comments): the cells (sheet, row, column: value
    or text) and comments (sheet, row, column: text), and of each sheet the
    texts of its header and footer and the properties of its page layout."""
    import xml.etree.ElementTree as ET
    import zipfile
    with zipfile.ZipFile(ods) as z:
        root = ET.fromstring(z.read("content.xml"))
        styles = ET.fromstring(z.read("styles.xml"))
    layouts = {}
    for layout in styles.iter(odf("style", "page-layout")):
        props = layout.find(odf("style", "page-layout-properties"))
        layouts[layout.get(odf("style", "name"))] = sorted((props.attrib if props is not None else {}).items())
    pages = {}
    for page in styles.iter(odf("style", "master-page")):
        texts = ["".join(part.itertext()) if part is not None else None
                 for part in (page.find(odf("style", "header")), page.find(odf("style", "footer")))]
        pages[page.get(odf("style", "name"))] = texts + [layouts.get(page.get(odf("style", "page-layout-name")))]
    masters = {st.get(odf("style", "name")): st.get(odf("style", "master-page-name"))
               for st in root.iter(odf("style", "style")) if st.get(odf("style", "family")) == "table"}
    cells, notes, settings = {}, {}, []
    for i, table in enumerate(root.iter(odf("table", "table"))):
        settings.append(pages.get(masters.get(table.get(odf("table", "style-name")))))
        r = 0
        for row in table.iter(odf("table", "table-row")):
            c = 0
            for cell in row:
                if cell.tag not in (odf("table", "table-cell"), odf("table", "covered-table-cell")):
                    continue
                kind = cell.get(odf("office", "value-type"))
                if kind:
                    cells[(i, r, c)] = cell.get(odf("office", "value")) or "".join(
                        "".join(p.itertext()) for p in cell.findall(odf("text", "p")))
                note = cell.find(odf("office", "annotation"))
                if note is not None:
                    notes[(i, r, c)] = "\n".join("".join(p.itertext()) for p in note.findall(odf("text", "p")))
                c += int(cell.get(odf("table", "number-columns-repeated"), "1"))
            r += int(row.get(odf("table", "number-rows-repeated"), "1"))
    return {"cells": cells, "comments": notes, "page settings": settings}


def gnumeric_reads(path, folder):
    """What Gnumeric reads of a book, converted to its own form: the cells
    (sheet, row, column: text) and comments (sheet, cell name: text), the
    print settings of each sheet as written, and the warnings it gave."""
    import gzip
    import xml.etree.ElementTree as ET
    converted = os.path.join(folder, os.path.basename(path) + ".gnumeric")
    status, said = checklib.ssconvert([path, converted])
    if status != 0 or not os.path.exists(converted):
        return None, said
    with gzip.open(converted) as f:
        root = ET.parse(f).getroot()
    gnm = root.tag[:root.tag.index("}") + 1]
    cells, notes, settings = {}, {}, []
    for i, sheet in enumerate(root.iter(gnm + "Sheet")):
        for cell in sheet.iter(gnm + "Cell"):
            cells[(i, int(cell.get("Row")), int(cell.get("Col")))] = cell.text
        for note in sheet.iter(gnm + "CellComment"):
            notes[(i, note.get("ObjectBound"))] = note.get("Text")
        info = sheet.find(gnm + "PrintInformation")
        settings.append(ET.tostring(info, encoding="unicode") if info is not None else None)
    return {"cells": cells, "comments": notes, "print settings": settings}, set(
        line for line in said.splitlines() if line.strip())


def check_reads(checks, xlrd, facts, work):
    """The facts "reads": xlrd, LibreOffice and Gnumeric read each saved book
    as its original, but for the number written."""
    if not facts:
        return
    lo = {}
    for side, paths in (("original", sorted({f[0] for f in facts})), ("saved", sorted({f[1] for f in facts}))):
        made = checklib.convert(paths, "ods", os.path.join(work, "reads-" + side), os.path.join(work, "lo"))
        for path in paths:
            if checks.check(made[path] is not None, "LibreOffice converts " + path):
                lo[path] = libreoffice_reads(made[path])
    gnumeric_folder = os.path.join(work, "gnumeric")
    os.makedirs(gnumeric_folder, exist_ok=True)
    for original, saved, *edit in facts:
        written = tuple(int(v) for v in edit[:3]) if edit and edit[0] else None
        number = float(edit[3]) if written else None
        readers = [("xlrd", xlrd_reads(xlrd, original), xlrd_reads(xlrd, saved), number, (0, 0, 0)),
                   ("LibreOffice", lo.get(original), lo.get(saved), edit[3] if written else None, (0, 0, 0))]
        gnumeric_original, original_said = gnumeric_reads(original, gnumeric_folder)
        gnumeric_saved, saved_said = gnumeric_reads(saved, gnumeric_folder)
        checks.check(gnumeric_saved is not None, "Gnumeric converts %s: %s" % (saved, sorted(saved_said)))
        checks.equal(sorted(saved_said - original_said), [], "Gnumeric draws no new warning for " + saved)
        readers.append(("Gnumeric", gnumeric_original, gnumeric_saved, edit[3] if written else None, (0, "A1")))
        for reader, want, got, value, first in readers:
            if want is None or got is None:
                checks.fail("%s reads %s and %s" % (reader, original, saved))
                continue
            checks.equal(want["comments"].get(first), "note", "%s reads the comment on A1 of %s" % (reader, original))
            if written:
                want["cells"][written] = value
            checks.equal(got, want, "%s reads %s as %s%s" % (reader, saved, original,
                                                             ", with the number written" if written else ""))


def named_worksheets(path):
    """{name: [(position, id, data), ...]} of each worksheet substream of a
    .xls book, by the names and offsets of its sheet entries (BOUNDSHEET);
    positions count from the start of the workbook stream, and the records
    of a substream inside a sheet's drawing are left out."""
    olefile = checklib.require_module("olefile", "python3-olefile")
    ole = olefile.OleFileIO(path)
    name = next(e for e in ole.listdir() if len(e) == 1 and e[0].lower() in ("workbook", "book"))
    stream = ole.openstream(name).read()
    ole.close()
    records, pos = [], 0
    while pos + 4 <= len(stream):
        rid, length = struct.unpack_from("<HH", stream, pos)
        records.append((pos, rid, stream[pos + 4:pos + 4 + length]))
        pos += 4 + length
    names = {}
    for _, rid, data in records:
        if rid != 0x0085:
            continue
        at, count, flags = struct.unpack_from("<IxxBB", data, 0)
        text = data[8:8 + count * (2 if flags & 1 else 1)]
        names[at] = text.decode("utf-16-le" if flags & 1 else "latin-1")
    sheets, current, depth = {}, None, 0
    for pos, rid, data in records:
        if rid == 0x0809:
            depth += 1
            if depth == 1:
                worksheet = struct.unpack_from("<H", data, 2)[0] == 0x0010
                current = [] if worksheet and pos in names else None
                if current is not None:
                    sheets[names[pos]] = current
        if current is not None and depth == 1:
            current.append((pos, rid, bytes(data)))
        if rid == 0x000A:
            depth -= 1
    return sheets


def defaults(records):
    """The data of the DEFAULTROWHEIGHT and DEFCOLWIDTH records of a
    worksheet in hex, "none" for one it lacks, "twice" for one it has twice."""
    out = []
    for wanted in (0x0225, 0x0055):
        found = [data.hex() for _, rid, data in records if rid == wanted]
        out.append(found[0] if len(found) == 1 else "none" if not found else "twice")
    return out


def check_index(checks, path, sheets):
    for name, records in sorted(sheets.items()):
        index = [data for _, rid, data in records if rid == 0x020B]
        if not checks.check(len(index) == 1 and len(index[0]) >= 16, "%s sheet %s: one INDEX record" % (path, name)):
            continue
        named = struct.unpack_from("<I", index[0], 12)[0]
        there = next((rid for pos, rid, _ in records if pos == named), None)
        has_width = any(rid == 0x0055 for _, rid, _ in records)
        checks.check(there == 0x0055 if has_width else there in (0x007D, 0x0200),
                     "%s sheet %s: INDEX names the record at %d, which is %s" % (
                         path, name, named, "none" if there is None else "%04X" % there))


def row_heights(fods):
    """{sheet name: [(row height, rows), ...]} as LibreOffice lays out the
    rows of each sheet in a flat document it wrote."""
    import xml.etree.ElementTree as ET
    ns = {"style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
          "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0"}
    root = ET.parse(fods).getroot()
    heights = {}
    for st in root.iter("{%s}style" % ns["style"]):
        props = st.find("style:table-row-properties", ns)
        if props is not None:
            heights[st.get("{%s}name" % ns["style"])] = props.get("{%s}row-height" % ns["style"])
    out = {}
    for table in root.iter("{%s}table" % ns["table"]):
        rows = []
        for row in table.iter("{%s}table-row" % ns["table"]):
            height = heights.get(row.get("{%s}style-name" % ns["table"]))
            count = int(row.get("{%s}number-rows-repeated" % ns["table"], "1"))
            if rows and rows[-1][0] == height:
                rows[-1] = (height, rows[-1][1] + count)
            else:
                rows.append((height, count))
        out[table.get("{%s}name" % ns["table"])] = rows
    return out


def check_defaults(checks, xlrd, facts, work):
    books = {}

    def sheets_of(path):
        if path not in books:
            books[path] = named_worksheets(path)
        return books[path]

    listed = collections.defaultdict(set)
    for saved, name, row_height, col_width in facts["records"]:
        listed[saved].add(name)
        records = sheets_of(saved).get(name)
        if checks.check(records is not None, "%s: a worksheet %s" % (saved, name)):
            checks.equal(defaults(records), [row_height, col_width],
                         "%s sheet %s: DEFAULTROWHEIGHT and DEFCOLWIDTH" % (saved, name))
    for saved, names in sorted(listed.items()):
        checks.equal(sorted(sheets_of(saved)), sorted(names), "%s: the worksheets" % saved)

    cells = {}
    for path in sorted(set(listed) | {f[i] for f in facts["like"] for i in (0, 1)}):
        try:
            book = xlrd.open_workbook(path, logfile=io.StringIO())
            cells[path] = {s.name: [s.row_values(r) for r in range(s.nrows)] for s in book.sheets()}
        except Exception as e:  # any failure to read is the finding
            checks.fail("xlrd cannot read %s: %s" % (path, e))
        if path in listed or any(path == f[1] for f in facts["like"]):
            check_index(checks, path, sheets_of(path))

    for original, saved in facts["like"]:
        for name, records in sorted(sheets_of(original).items()):
            got = sheets_of(saved).get(name)
            if checks.check(got is not None, "%s: a worksheet %s as in %s" % (saved, name, original)):
                checks.equal(defaults(got), defaults(records),
                             "%s sheet %s: DEFAULTROWHEIGHT and DEFCOLWIDTH as in %s" % (saved, name, original))
            if original in cells and saved in cells:
                checks.equal(cells[saved].get(name), cells[original][name],
                             "%s sheet %s: the cells xlrd reads in %s" % (saved, name, original))

    # One LibreOffice run for all books, each side in a folder of its own.
    pairs = facts["like"]
    if not pairs:
        return
    layouts = {}
    for side, paths in (("original", sorted({o for o, _ in pairs})), ("saved", sorted({s for _, s in pairs}))):
        made = checklib.convert(paths, "fods", os.path.join(work, "rows-" + side), os.path.join(work, "lo"))
        for path in paths:
            if checks.check(made[path] is not None, "LibreOffice converts " + path):
                layouts[path] = row_heights(made[path])
    for original, saved in pairs:
        if original in layouts and saved in layouts:
            for name, rows in sorted(layouts[original].items()):
                checks.equal(layouts[saved].get(name), rows, "%s sheet %s: the row heights LibreOffice lays out in %s"
                             % (saved, name, original))


def check(facts_path):
    xlrd = checklib.require_module("xlrd", "python3-xlrd")
    facts = checklib.read_facts(facts_path)
    checks = checklib.Checks()
    work = tempfile.mkdtemp(prefix="celvo-xls-records-")
    atexit.register(shutil.rmtree, work, True)
    for original, saved in facts["order"]:
        check_order(checks, original, saved)
    check_shows(checks, xlrd, facts["shows"], work)
    check_reads(checks, xlrd, facts["reads"], work)
    check_defaults(checks, xlrd, facts, work)
    checks.finish()


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("make", "check"):
        sys.exit("usage: xls_records_check.py make <folder> | check <facts>")
    (make if sys.argv[1] == "make" else check)(sys.argv[2])
