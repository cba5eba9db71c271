"""Writes books for the Lua tests byte by byte, each as a .xls and a .xlsx
book of the same content, into the folder given:

  arrays.xls, arrays.xlsx (array_formulas_test.lua): a sheet "Arrays" with
    A13:A21  the numbers 1 2 3 4 3 2 1 5 3
    B13:B17  an array formula held by B13, its values in every cell:
             in arrays.xlsx a dynamic array as the applications write it
             (_xlfn.UNIQUE(A13:A21), with its cell metadata),
             in arrays.xls {=A13:A17*2}
    D13      an array formula of that one cell: {=SUM(A13:A21*2)}
    F13      the number 9
    H13:I13  an array formula of one row by two columns: {=A20:B20*2}
    H16:I17  an array formula of two rows by two columns: {=A16:B17*2}
  and three data tables, as Excel writes them, their values in every cell
  (in arrays.xlsx the first cell holds the table's settings beside its value
  and the others values alone; in arrays.xls every cell is a FORMULA naming
  the first, which a TABLE record follows):
    C26:E27  of one row of input values C25:E25 (3 4 5) put into A24 (2),
             for the formulas B26 =A24&"x" and B27 =A24*10: "3x" "4x" "5x"
             and 30 40 50
    C31:D33  of one column of input values B31:B33 (2 3 4) put into A29
             (1), for the formulas C30 =A29+100 and D30 =A29*A29: 102 4,
             103 9, 104 16
    C38:E39  of two: the row C37:E37 (2 3 4) put into A35 (1) and the
             column B38:B39 (5 6) into A36 (1), for the formula B37
             =A35*A36: 10 15 20, 12 18 24
  active1.xls, active1.xlsx (active_sheet_test.lua): one sheet "Only", the
    book's window naming tab 30 as the active one;
  active3.xls, active3.xlsx: sheets "Hidden" (hidden), "Shown" and "Last",
    the window naming tab 30;
  activevery.xls, activevery.xlsx: sheets "VeryHidden" (very hidden),
    "Shown" and "Last", the window naming tab 30;
  activenext.xls, activenext.xlsx: sheets "VeryHidden" (very hidden),
    "Hidden" (hidden), "Shown" and "Last", the window naming tab 4, just
    past the last sheet;
  selected.xls, selected.xlsx (active_sheet_test.lua): sheets "First",
    "Second", "Third" and "Fourth", the first active, the tabs of "First"
    and "Third" selected; each sheet has a view of its own as the
    applications write them, but for "Fourth" of the .xlsx book;
  date1904.xls, date1904.xlsx (argument_edges_test.lua): one sheet "Dates"
    whose A1 holds 0, the book counting its dates in the 1904 system.

    made_books.py FOLDER

Ends with the closing END line of tests/tools/checklib.py.
"""
import os
import struct
import sys
import zipfile

sys.path.insert(0, os.environ.get("CELVO_TOOLS", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools")))
import checklib  # noqa: E402

# ---- .xlsx -----------------------------------------------------------------

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
DOC_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml."
DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
STYLES = ('<styleSheet xmlns="%s"><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
          '<fills count="2"><fill><patternFill patternType="none"/></fill>'
          '<fill><patternFill patternType="gray125"/></fill></fills>'
          '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
          '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
          '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>'
          '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>' % MAIN)


def write_xlsx(path, sheets, active_tab=None, metadata=None, styles=STYLES, parts_of_book=(), book_children="",
               date1904=False):
    """sheets: (name, state or None, the rows of its sheetData) each, or
    (name, state or None, the bytes of its part, its content type, the word
    of its relationship's type) for a part of other markup or claims;
    metadata: the content of a sheet metadata part, when the book has one;
    styles: the content of the styles part; parts_of_book: more parts,
    (path under xl/, content type, relationship type word, content) each,
    declared and named by the workbook unless that type or word is None;
    book_children: the markup of the workbook's children after its sheet
    list (defined names, calculation properties, ...), styles None for a
    book without a styles part; date1904: the book
    counts its dates in the 1904 system. Every part given as text is written
    after the XML declaration, one given as bytes as it is."""
    types = ['<Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/>' % TYPE]
    rels = []
    if styles is not None:
        types.append('<Override PartName="/xl/styles.xml" ContentType="%sstyles+xml"/>' % TYPE)
        rels.append('<Relationship Id="rIdStyles" Type="%s/styles" Target="styles.xml"/>' % DOC_REL)
    entries, parts = [], {}
    for i, (name, state, rows, *claims) in enumerate(sheets, 1):
        content_type, relationship = claims or (TYPE + "worksheet+xml", "worksheet")
        types.append('<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="%s"/>' % (i, content_type))
        rels.append('<Relationship Id="rId%d" Type="%s/%s" Target="worksheets/sheet%d.xml"/>'
                    % (i, DOC_REL, relationship, i))
        entries.append('<sheet name="%s" sheetId="%d"%s r:id="rId%d"/>'
                       % (name, i, ' state="%s"' % state if state else "", i))
        parts["xl/worksheets/sheet%d.xml" % i] = rows if claims else (
            '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (MAIN, rows))
    if metadata:
        parts_of_book = list(parts_of_book) + [("metadata.xml", TYPE + "sheetMetadata+xml", "sheetMetadata", metadata)]
    for i, (target, content_type, relationship, body) in enumerate(parts_of_book, 1):
        if content_type:
            types.append('<Override PartName="/xl/%s" ContentType="%s"/>' % (target, content_type))
        if relationship:
            rels.append('<Relationship Id="rIdPart%d" Type="%s/%s" Target="%s"/>' % (i, DOC_REL, relationship, target))
        parts["xl/" + target] = body
    views = '<bookViews><workbookView activeTab="%d"/></bookViews>' % active_tab if active_tab is not None else ""
    if date1904:
        views = '<workbookPr date1904="1"/>' + views
    parts.update({
        "[Content_Types].xml":
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>%s</Types>' % "".join(types),
        "_rels/.rels":
            '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/>'
            '</Relationships>' % (PKG_REL, DOC_REL),
        "xl/workbook.xml": '<workbook xmlns="%s" xmlns:r="%s">%s<sheets>%s</sheets>%s</workbook>'
                           % (MAIN, DOC_REL, views, "".join(entries), book_children),
        "xl/_rels/workbook.xml.rels": '<Relationships xmlns="%s">%s</Relationships>' % (PKG_REL, "".join(rels)),
    })
    if styles is not None:
        parts["xl/styles.xml"] = styles
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name in ["[Content_Types].xml"] + sorted(n for n in parts if n != "[Content_Types].xml"):
            z.writestr(name, parts[name] if isinstance(parts[name], bytes) else DECLARATION + parts[name])


# ---- .xls --------------------------------------------------------------------


def rec(rid, data=b""):
    return struct.pack("<HH", rid, len(data)) + data


def number(row, col, value, xf=15):
    return rec(0x0203, struct.pack("<HHHd", row, col, xf, value))


def formula(row, col, value, tokens):
    return rec(0x0006, struct.pack("<HHHdHIH", row, col, 15, value, 0, 0, len(tokens)) + tokens)


def exp(row, col):
    """PtgExp: the cell is part of the array formula held at (row, col)."""
    return struct.pack("<BHH", 0x01, row, col)


def array(r1, r2, c1, c2, tokens):
    return rec(0x0221, struct.pack("<HHBBHIH", r1, r2, c1, c2, 0, 0, len(tokens)) + tokens)


def text_formula(row, col, text, tokens, following=b""):
    """FORMULA whose cached result is a text: the records that follow the
    FORMULA (a TABLE) stand before the STRING that holds the text."""
    result = b"\0" * 6 + b"\xff\xff"
    return (rec(0x0006, struct.pack("<HHH", row, col, 15) + result + struct.pack("<HIH", 0, 0, len(tokens)) + tokens)
            + following + rec(0x0207, struct.pack("<HB", len(text), 0) + text.encode("latin-1")))


def tbl(row, col):
    """PtgTbl: the cell is part of the data table whose first cell is (row,
    col)."""
    return struct.pack("<BHH", 0x02, row, col)


def table(r1, r2, c1, c2, options, first, second=(0, 0)):
    """TABLE: the range of a data table's values, its options (0x04 input
    values in a row, 0x08 of two dimensions) and its input cells (row,
    column) each."""
    return rec(0x0236, struct.pack("<HHBBHHHHH", r1, r2, c1, c2, options, first[0], first[1], second[0], second[1]))


def ref(row, col):
    """PtgRef of a value, relative both ways."""
    return struct.pack("<BHH", 0x44, row, col | 0xC000)


def area(r1, r2, c1, c2=None):
    """PtgArea of rows r1..r2 of columns c1..c2 (c1 alone when c2 is not
    given), relative both ways."""
    return struct.pack("<BHHHH", 0x25, r1, r2, c1 | 0xC000, (c1 if c2 is None else c2) | 0xC000)


# The options of a sheet's WINDOW2: its tab selected (0x0200), the sheet
# shown (0x0400), and the usual gridlines, headings, zeros and outline.
SELECTED, SHOWN_IN_WINDOW = 0x0200, 0x0400
WINDOW_OPTIONS = 0x00B6


def xls_sheet(cells, rows, cols, settings=b"", window=WINDOW_OPTIONS | SELECTED | SHOWN_IN_WINDOW):
    """A worksheet of the cells given, its DIMENSIONS of rows and cols (first,
    past the last each); settings: records that stand before DIMENSIONS;
    window: the options of its WINDOW2."""
    return (rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 6)) + settings
            + rec(0x0200, struct.pack("<IIHHH", rows[0], rows[1], cols[0], cols[1], 0)) + cells
            + rec(0x023E, struct.pack("<HHHHHHH", window, 0, 0, 0x40, 0, 0, 0) + b"\0" * 4) + rec(0x000A))


def string_token(text):
    """PtgStr: a string constant of a formula, in 16-bit characters."""
    chars = text.encode("utf-16-le")
    return struct.pack("<BBB", 0x17, len(text), 1) + chars


def xls_font(height, colour=0x7FFF, name="Arial"):
    """FONT: the height in twips, the colour's palette index."""
    return rec(0x0031, struct.pack("<HHHHHBBBB", height, 0, colour, 400, 0, 0, 0, 0, 0)
               + struct.pack("<BB", len(name), 0) + name.encode("latin-1"))


def xls_xf(font=0, pattern=0, fore=64, back=65, lines=(0, 0, 0, 0), line_colours=(64, 64, 64, 64)):
    """A cell's XF: its font index, its fill pattern (1 solid) with the
    palette indexes of its two colours, the line styles and colours of its
    left, right, top and bottom borders (1 thin)."""
    left, right, top, bottom = lines
    c_left, c_right, c_top, c_bottom = line_colours
    border1 = left | right << 4 | top << 8 | bottom << 12 | c_left << 16 | c_right << 23
    border2 = c_top | c_bottom << 7 | pattern << 26
    return rec(0x00E0, struct.pack("<HHHBBBBIIH", font, 0, 0x0001, 0x20, 0, 0, 0xFC, border1, border2,
                                   fore | back << 7))


def xls_palette(colours):
    """PALETTE: the 56 entries (indexes 8 to 63), each 0xRRGGBB."""
    return rec(0x0092, struct.pack("<H", len(colours)) + b"".join(
        struct.pack("<BBBB", c >> 16, (c >> 8) & 255, c & 255, 0) for c in colours))


def xls_globals(sheets, offsets, itab_cur, formats=(), date1904=False, styles=(b"", b"", b"")):
    """sheets: (name, hidden state, stream) each, at the offsets given;
    formats: (id, text) of the FORMAT records, each also the number format
    of one more cell format after the sixteen (16, 17, ...); date1904: the
    book counts its dates in the 1904 system; styles: the FONT records after
    the four of the book (fonts 5 on), the XF records after the others and
    the records after those (a PALETTE)."""
    fonts, xfs, after = styles
    out = rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 6))
    out += rec(0x0042, struct.pack("<H", 1200))
    out += rec(0x003D, struct.pack("<HHHHHHHHH", 0, 0, 8000, 5000, 0x38, itab_cur, 0, 1, 600))
    if date1904:
        out += rec(0x0022, struct.pack("<H", 1))
    for _ in range(4):
        out += xls_font(200)
    out += fonts
    for ifmt, text in formats:
        out += rec(0x041E, struct.pack("<HHB", ifmt, len(text), 1) + text.encode("utf-16-le"))
    # 15 style formats, the cells' format, then one of each FORMAT record.
    for i, ifmt in enumerate([0] * 16 + [ifmt for ifmt, _ in formats]):
        out += rec(0x00E0, struct.pack("<HHHBBBBIIH", 0, ifmt, 0xFFF5 if i < 15 else 0x0001, 0x20, 0, 0, 0, 0, 0,
                                       0x20C0))
    out += xfs + after
    for (name, hidden, _), at in zip(sheets, offsets):
        out += rec(0x0085, struct.pack("<IBB", at, hidden, 0) + struct.pack("<BB", len(name), 0) + name.encode("latin-1"))
    return out + rec(0x000A)


def compound_document(stream, name="Workbook"):
    """A compound document of 512-byte sectors holding the one stream
    "Workbook" ("Book" for a BIFF5 book; at least 4096 bytes, so that it
    lies in ordinary sectors), its directory and the sectors of the
    allocation table it needs (one for a stream of up to 63 KB), which the
    header lists."""
    stream = stream.ljust(max(4096, (len(stream) + 511) // 512 * 512), b"\0")
    sectors = len(stream) // 512
    fat_sectors = 1
    while fat_sectors * 128 < sectors + 1 + fat_sectors:
        fat_sectors += 1
    assert fat_sectors <= 109, "the header must list every sector of the allocation table"
    chain = [i + 1 for i in range(sectors - 1)] + [0xFFFFFFFE]
    table = chain + [0xFFFFFFFE] + [0xFFFFFFFD] * fat_sectors
    table += [0xFFFFFFFF] * (fat_sectors * 128 - len(table))
    header = (bytes.fromhex("D0CF11E0A1B11AE1") + bytes(16) + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6)
              + bytes(10) + struct.pack("<IIIIIIII", fat_sectors, sectors, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0)
              + b"".join(struct.pack("<I", sectors + 1 + i) for i in range(fat_sectors))
              + b"\xff" * (4 * (109 - fat_sectors)))

    def entry(name, kind, child, start, size):
        raw = name.encode("utf-16-le") + b"\0\0"
        return (raw.ljust(64, b"\0") + struct.pack("<HBBIII", len(raw), kind, 1, 0xFFFFFFFF, 0xFFFFFFFF, child)
                + bytes(36) + struct.pack("<IQ", start, size))

    directory = entry("Root Entry", 5, 1, 0xFFFFFFFE, 0) + entry(name, 2, 0xFFFFFFFF, 0, len(stream))
    return header + stream + directory.ljust(512, b"\0") + b"".join(struct.pack("<I", v) for v in table)


def write_xls(path, sheets, itab_cur=0, formats=(), date1904=False, styles=(b"", b"", b"")):
    """sheets: (name, hidden state (0 shown, 1 hidden, 2 very hidden), sheet
    stream) each; formats, date1904 and styles as xls_globals takes them."""
    at = len(xls_globals(sheets, [0] * len(sheets), itab_cur, formats, date1904, styles))
    offsets = []
    for _, _, stream in sheets:
        offsets.append(at)
        at += len(stream)
    with open(path, "wb") as f:
        f.write(compound_document(xls_globals(sheets, offsets, itab_cur, formats, date1904, styles)
                                  + b"".join(s for _, _, s in sheets)))


# ---- the books ---------------------------------------------------------------

COLUMN_A = [1, 2, 3, 4, 3, 2, 1, 5, 3]  # rows 13..21

# The cell metadata that marks a formula as a dynamic array.
DYNAMIC_ARRAY_METADATA = (
    '<metadata xmlns="%s" xmlns:xda="http://schemas.microsoft.com/office/spreadsheetml/2017/dynamicarray">'
    '<metadataTypes count="1"><metadataType name="XLDAPR" minSupportedVersion="120000" copy="1" pasteAll="1" '
    'pasteValues="1" merge="1" splitFirst="1" rowColShift="1" clearFormats="1" clearComments="1" assign="1" '
    'coerce="1" cellMeta="1"/></metadataTypes><futureMetadata name="XLDAPR" count="1"><bk><extLst>'
    '<ext uri="{bdbb8cdc-fa1e-496e-a857-3c3f30c029c3}"><xda:dynamicArrayProperties fDynamic="1" fCollapsed="0"/>'
    '</ext></extLst></bk></futureMetadata><cellMetadata count="1"><bk><rc t="1" v="0"/></bk></cellMetadata>'
    '</metadata>' % MAIN)


def arrays(folder):
    # The values of the arrays over two columns, by row from 13: A20:B20*2
    # (B20 is empty) and A16:B17*2 (B16 and B17 as each format holds them).
    wide = [2 * COLUMN_A[7], 0]
    square_xlsx = {16: [2 * COLUMN_A[3], 2 * 4], 17: [2 * COLUMN_A[4], 2 * 5]}
    square_xls = {16: [2 * COLUMN_A[3], 4 * COLUMN_A[3]], 17: [2 * COLUMN_A[4], 4 * COLUMN_A[4]]}
    rows = []
    for i, a in enumerate(COLUMN_A):
        r = 13 + i
        cells = '<c r="A%d"><v>%d</v></c>' % (r, a)
        if r == 13:
            cells += ('<c r="B13" cm="1"><f t="array" ref="B13:B17">_xlfn.UNIQUE(A13:A21)</f><v>1</v></c>'
                      '<c r="D13"><f t="array" ref="D13">SUM(A13:A21*2)</f><v>48</v></c>'
                      '<c r="F13"><v>9</v></c>'
                      '<c r="H13"><f t="array" ref="H13:I13">A20:B20*2</f><v>%d</v></c><c r="I13"><v>%d</v></c>'
                      % tuple(wide))
        elif r <= 17:
            cells += '<c r="B%d"><v>%d</v></c>' % (r, r - 12)
        if r == 16:
            cells += ('<c r="H16"><f t="array" ref="H16:I17">A16:B17*2</f><v>%d</v></c><c r="I16"><v>%d</v></c>'
                      % tuple(square_xlsx[16]))
        elif r == 17:
            cells += '<c r="H17"><v>%d</v></c><c r="I17"><v>%d</v></c>' % tuple(square_xlsx[17])
        rows.append('<row r="%d">%s</row>' % (r, cells))
    rows += [xlsx_row(r, cells) for r, cells in sorted(data_tables_xlsx().items())]
    write_xlsx(os.path.join(folder, "arrays.xlsx"), [("Arrays", None, "".join(rows))],
               metadata=DYNAMIC_ARRAY_METADATA)

    times_two = area(12, 16, 0) + struct.pack("<BHB", 0x1E, 2, 0x05)  # A13:A17*2
    sum_twice = area(12, 20, 0) + struct.pack("<BHB", 0x1E, 2, 0x05) + struct.pack("<BBH", 0x22, 1, 4)
    wide_times_two = area(19, 19, 0, 1) + struct.pack("<BHB", 0x1E, 2, 0x05)  # A20:B20*2
    square_times_two = area(15, 16, 0, 1) + struct.pack("<BHB", 0x1E, 2, 0x05)  # A16:B17*2
    cells = b""
    for i, a in enumerate(COLUMN_A):
        row = 12 + i
        cells += number(row, 0, a)
        if row == 12:
            cells += formula(12, 1, 2 * COLUMN_A[0], exp(12, 1)) + array(12, 16, 1, 1, times_two)
            cells += formula(12, 3, 48, exp(12, 3)) + array(12, 12, 3, 3, sum_twice)
            cells += number(12, 5, 9)
            cells += formula(12, 7, wide[0], exp(12, 7)) + array(12, 12, 7, 8, wide_times_two)
            cells += formula(12, 8, wide[1], exp(12, 7))
        elif row <= 16:
            cells += formula(row, 1, 2 * a, exp(12, 1))
        if row == 15:
            cells += formula(15, 7, square_xls[16][0], exp(15, 7)) + array(15, 16, 7, 8, square_times_two)
            cells += formula(15, 8, square_xls[16][1], exp(15, 7))
        elif row == 16:
            cells += formula(16, 7, square_xls[17][0], exp(15, 7)) + formula(16, 8, square_xls[17][1], exp(15, 7))
    cells += data_tables_xls()
    write_xls(os.path.join(folder, "arrays.xls"), [("Arrays", 0, xls_sheet(cells, (12, 39), (0, 9)))])


# The data tables of arrays.xls and arrays.xlsx: for each, its values by row
# and column from its first cell, the first cell (row, column from 0), its
# ref, and its settings in each format.
DATA_TABLES = [
    {"first": (25, 2), "ref": "C26:E27", "values": [["3x", "4x", "5x"], [30, 40, 50]],
     "xlsx": 'dt2D="0" dtr="1" r1="A24"', "options": 0x04, "inputs": [(23, 0)]},
    {"first": (30, 2), "ref": "C31:D33", "values": [[102, 4], [103, 9], [104, 16]],
     "xlsx": 'dt2D="0" dtr="0" r1="A29"', "options": 0, "inputs": [(28, 0)]},
    {"first": (37, 2), "ref": "C38:E39", "values": [[10, 15, 20], [12, 18, 24]],
     "xlsx": 'dt2D="1" dtr="0" r1="A35" r2="A36"', "options": 0x0C, "inputs": [(34, 0), (35, 0)]},
]
# The cells around them: input cells, input values and formulas, as (row,
# column from 0, value, formula text or None, tokens of the formula).
AROUND_DATA_TABLES = [
    (23, 0, 2, None, None), (24, 2, 3, None, None), (24, 3, 4, None, None), (24, 4, 5, None, None),
    (25, 1, "2x", 'A24&"x"', ref(23, 0) + struct.pack("<BBB", 0x17, 1, 0) + b"x" + b"\x08"),
    (26, 1, 20, "A24*10", ref(23, 0) + struct.pack("<BH", 0x1E, 10) + b"\x05"),
    (28, 0, 1, None, None), (29, 2, 101, "A29+100", ref(28, 0) + struct.pack("<BH", 0x1E, 100) + b"\x03"),
    (29, 3, 1, "A29*A29", ref(28, 0) + ref(28, 0) + b"\x05"),
    (30, 1, 2, None, None), (31, 1, 3, None, None), (32, 1, 4, None, None),
    (34, 0, 1, None, None), (35, 0, 1, None, None),
    (36, 1, 1, "A35*A36", ref(34, 0) + ref(35, 0) + b"\x05"),
    (36, 2, 2, None, None), (36, 3, 3, None, None), (36, 4, 4, None, None), (37, 1, 5, None, None),
    (38, 1, 6, None, None),
]


def cell_name(row, col):
    return "%s%d" % (chr(65 + col), row + 1)


def xlsx_row(r, cells):
    return '<row r="%d">%s</row>' % (r + 1, "".join(c for _, c in sorted(cells)))


def xlsx_value_cell(row, col, value, inner=""):
    kind = ' t="str"' if isinstance(value, str) else ""
    return '<c r="%s"%s>%s<v>%s</v></c>' % (cell_name(row, col), kind, inner, value)


def data_tables_xlsx():
    """The cells of the rows of the data tables, by row, each (column,
    markup)."""
    rows = {}
    for row, col, value, text, _ in AROUND_DATA_TABLES:
        inner = "<f>%s</f>" % text.replace("&", "&amp;").replace('"', "&quot;") if text else ""
        rows.setdefault(row, []).append((col, xlsx_value_cell(row, col, value, inner)))
    for t in DATA_TABLES:
        r0, c0 = t["first"]
        for i, line in enumerate(t["values"]):
            for j, value in enumerate(line):
                inner = '<f t="dataTable" ref="%s" %s/>' % (t["ref"], t["xlsx"]) if i == j == 0 else ""
                rows.setdefault(r0 + i, []).append((c0 + j, xlsx_value_cell(r0 + i, c0 + j, value, inner)))
    return rows


def data_tables_xls():
    """The records of the cells of the rows of the data tables, in the order
    of their rows and columns."""
    cells = {}
    for row, col, value, _, tokens in AROUND_DATA_TABLES:
        if tokens is None:
            cells[(row, col)] = number(row, col, value)
        elif isinstance(value, str):
            cells[(row, col)] = text_formula(row, col, value, tokens)
        else:
            cells[(row, col)] = formula(row, col, value, tokens)
    for t in DATA_TABLES:
        r0, c0 = t["first"]
        last = (r0 + len(t["values"]) - 1, c0 + len(t["values"][0]) - 1)
        settings = table(r0, last[0], c0, last[1], t["options"], *t["inputs"])
        for i, line in enumerate(t["values"]):
            for j, value in enumerate(line):
                following = settings if i == j == 0 else b""
                if isinstance(value, str):
                    cells[(r0 + i, c0 + j)] = text_formula(r0 + i, c0 + j, value, tbl(r0, c0), following)
                else:
                    cells[(r0 + i, c0 + j)] = formula(r0 + i, c0 + j, value, tbl(r0, c0)) + following
    return b"".join(cells[k] for k in sorted(cells))


# A sheet's state in a .xls sheet entry and in a .xlsx book.
SHOWN, HIDDEN, VERY_HIDDEN = 0, 1, 2
XLSX_STATES = {SHOWN: None, HIDDEN: "hidden", VERY_HIDDEN: "veryHidden"}


def active_past_the_sheets(folder):
    for stem, sheets, tab in (("active1", [("Only", SHOWN)], 30),
                              ("active3", [("Hidden", HIDDEN), ("Shown", SHOWN), ("Last", SHOWN)], 30),
                              ("activevery", [("VeryHidden", VERY_HIDDEN), ("Shown", SHOWN), ("Last", SHOWN)], 30),
                              ("activenext", [("VeryHidden", VERY_HIDDEN), ("Hidden", HIDDEN), ("Shown", SHOWN),
                                              ("Last", SHOWN)], 4)):
        # The tab named is past the last sheet as stored.
        assert tab >= len(sheets)
        write_xlsx(os.path.join(folder, stem + ".xlsx"),
                   [(name, XLSX_STATES[state], '<row r="1"><c r="A1"><v>%d</v></c></row>' % i)
                    for i, (name, state) in enumerate(sheets)], active_tab=tab)
        write_xls(os.path.join(folder, stem + ".xls"),
                  [(name, state, xls_sheet(number(0, 0, i), (0, 1), (0, 1)))
                   for i, (name, state) in enumerate(sheets)], itab_cur=tab)


def selected_tabs(folder):
    # (name, the tab selected, the .xlsx sheet's view: True with the tab
    # selected, False without, None for no view).
    sheets = [("First", True), ("Second", False), ("Third", True), ("Fourth", None)]
    xlsx = []
    for i, (name, selected) in enumerate(sheets):
        view = "" if selected is None else '<sheetViews><sheetView %sworkbookViewId="0"/></sheetViews>' % (
            'tabSelected="1" ' if selected else "")
        xlsx.append((name, None, '<worksheet xmlns="%s">%s<sheetData><row r="1"><c r="A1"><v>%d</v></c></row>'
                     '</sheetData></worksheet>' % (MAIN, view, i), TYPE + "worksheet+xml", "worksheet"))
    write_xlsx(os.path.join(folder, "selected.xlsx"), xlsx, active_tab=0)
    write_xls(os.path.join(folder, "selected.xls"),
              [(name, SHOWN, xls_sheet(number(0, 0, i), (0, 1), (0, 1), window=WINDOW_OPTIONS | (
                  SELECTED if selected else 0) | (SHOWN_IN_WINDOW if i == 0 else 0)))
               for i, (name, selected) in enumerate(sheets)], itab_cur=0)


def dates_1904(folder):
    write_xlsx(os.path.join(folder, "date1904.xlsx"), [("Dates", None, '<row r="1"><c r="A1"><v>0</v></c></row>')],
               date1904=True)
    write_xls(os.path.join(folder, "date1904.xls"), [("Dates", SHOWN, xls_sheet(number(0, 0, 0), (0, 1), (0, 1)))],
              date1904=True)


def main():
    folder = sys.argv[1]
    arrays(folder)
    active_past_the_sheets(folder)
    selected_tabs(folder)
    dates_1904(folder)
    checklib.end()


if __name__ == "__main__":
    main()
