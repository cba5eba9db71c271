"""The book of xlsx_alternate_items_test.lua and what LibreOffice reads of
it and of the module's copies: a block of markup compatibility
(mc:AlternateContent) whose Choice requires a namespace of the writer's
own and whose Fallback holds an item in the main namespace stands in each
list whose items are counted or named by their place (number formats,
fonts, fills, borders, cell style formats, cell formats, cell styles,
differential formats, shared strings, sheets, defined names), as a Hancom
writer puts them in real books; the number formats hold one more block,
whose Choice requires nothing and whose Fallback defines a date. LibreOffice takes the Fallback's item as
the list's item in the block's place; openpyxl refuses such styles and
Gnumeric passes the blocks over, so LibreOffice is the reader that judges.

    python3 xlsx_alternate_items_check.py build DIR
        writes DIR/alternate-items.xlsx and prints, for the test:
          SHEET <tab> name                       (in the order of the book)
          CELL <tab> row <tab> col <tab> kind <tab> value <tab> format
              of the first sheet: kind "n" a number, "s" a text; format
              the text of the cell's custom number format
          SOURCE <tab> row <tab> col             the cell whose format the
              test copies (its cell format stands in a block)
    python3 xlsx_alternate_items_check.py compare ORIGINAL SAME EDITED
        SAME is the module's copy saved unchanged, EDITED its copy after a
        sheet added, a new format (a copy of SOURCE's with a custom number
        format "0.00000") given to a new cell of the first sheet (row 11)
        and of the new sheet, and a new text (row 12): every block of the
        original is in both copies as written; LibreOffice shows every cell
        of the original as the table says, and of the copies alike; the
        fonts, fills, borders, cell styles, sheets, defined names and
        conditional formats LibreOffice reads of the copies are those it
        reads of the original; the new cells show SOURCE's font, fill and
        border with the new number format; the new cell format stands in
        the edited copy at the place after every item before it, blocks
        counted as the items of their Fallback.
    python3 xlsx_alternate_items_check.py formats BOOK FACTS COPY
        FACTS holds a line "FORMAT <tab> sheet <tab> row <tab> col <tab>
        text" for each cell the module reads of BOOK (text the number
        format's, "General" for format 0) and a line "SHEET <tab> name" for
        each sheet: LibreOffice reads BOOK and the module's copy COPY with
        the same sheets and every cell with that number format, and reads
        the copy's fonts, fills, borders and alignment as the original's.

Each command ends with the closing END line of tests/tools/checklib.py.
"""
import csv
import os
import re
import sys
import zipfile
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
HS = "http://schemas.haansoft.com/office/spreadsheet/8.0"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
SML = "application/vnd.openxmlformats-officedocument.spreadsheetml."
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'
BOOK = "alternate-items.xlsx"
BUILTIN_FORMATS = {}


def block(choice, fallback):
    """A block as the Hancom writer writes it: the Choice holds the item
    with the writer's own marks, the Fallback the item in the main
    namespace."""
    return ('<mc:AlternateContent xmlns:mc="%s"><mc:Choice xmlns:hs="%s" Requires="hs">%s</mc:Choice>'
            '<mc:Fallback>%s</mc:Fallback></mc:AlternateContent>' % (MC, HS, choice, fallback))


def block_without_requires(choice, fallback):
    """A block whose Choice requires nothing (it has no Requires): no reader
    takes such a Choice, LibreOffice takes the Fallback."""
    return ('<mc:AlternateContent xmlns:mc="%s"><mc:Choice>%s</mc:Choice><mc:Fallback>%s</mc:Fallback>'
            '</mc:AlternateContent>' % (MC, choice, fallback))


def numfmt(fid, code, mark=""):
    return '<x:numFmt numFmtId="%d" formatCode="%s"%s/>' % (fid, code, mark)


def xf(fmt, font, fill, border, extra="", mark=""):
    return ('<x:xf numFmtId="%d" fontId="%d" fillId="%d" borderId="%d" xfId="0" applyNumberFormat="1" '
            'applyFont="1" applyFill="1" applyBorder="1"%s%s/>' % (fmt, font, fill, border, extra, mark))


def font(size, bold=False, mark=""):
    return '<x:font%s>%s<x:sz val="%d"/><x:name val="Arial"/></x:font>' % (mark, "<x:b/>" if bold else "", size)


def fill(rgb, mark=""):
    return ('<x:fill><x:patternFill patternType="solid"%s><x:fgColor rgb="FF%s"/><x:bgColor indexed="64"/>'
            '</x:patternFill></x:fill>' % (mark, rgb))


def border(style, mark=""):
    return ('<x:border%s><x:left style="%s"/><x:right/><x:top/><x:bottom/><x:diagonal/></x:border>'
            % (mark, style))


def dxf(rgb, mark=""):
    return '<x:dxf%s><x:font><x:color rgb="FF%s"/></x:font></x:dxf>' % (mark, rgb)


MARK = ' hs:extension="1"'

# The styles: in every list a plain item, a block, more plain items. A
# Choice's item differs from its Fallback's in what a reader shows (another
# number format text, size, colour, line), so that a reader that took it
# shows something else.
STYLES = (
    DECL + '<x:styleSheet xmlns:x="%s" xmlns:r="%s">' % (MAIN, R) +
    '<x:numFmts count="6">' + numfmt(164, "0.0") + block(numfmt(165, "0.000000", MARK), numfmt(165, "0.00")) +
    numfmt(166, "0.000") + numfmt(167, "0.0000") + numfmt(168, "yyyy-mm-dd") +
    block_without_requires(numfmt(169, "0.0"), numfmt(169, "dd/mm/yyyy")) + '</x:numFmts>'
    '<x:fonts count="4">' + font(10) + block(font(20, True, MARK), font(14, True)) + font(9) + font(12, True) +
    '</x:fonts>'
    '<x:fills count="5"><x:fill><x:patternFill patternType="none"/></x:fill><x:fill><x:patternFill '
    'patternType="gray125"/></x:fill>' + block(fill("00FF00", MARK), fill("FF0000")) + fill("0000FF") +
    fill("FFFF00") + '</x:fills>'
    '<x:borders count="4">' + border("none").replace(' style="none"', "") +
    block(border("double", MARK), border("thick")) + border("thin") + border("dashed") + '</x:borders>'
    '<x:cellStyleXfs count="3"><x:xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>' +
    block('<x:xf numFmtId="0" fontId="0" fillId="0" borderId="0"%s/>' % MARK,
          '<x:xf numFmtId="0" fontId="2" fillId="0" borderId="0"/>') +
    '<x:xf numFmtId="0" fontId="3" fillId="0" borderId="0"/></x:cellStyleXfs>'
    '<x:cellXfs count="8"><x:xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>' +
    xf(164, 0, 0, 0) + block(xf(165, 1, 2, 1, mark=MARK), xf(165, 1, 2, 1)) + xf(166, 2, 3, 2) +
    block(xf(164, 0, 0, 0, mark=MARK), xf(167, 3, 4, 3)) + xf(168, 0, 0, 0) +
    '<x:xf numFmtId="0" fontId="3" fillId="0" borderId="0" xfId="2" applyFont="1"/>' + xf(169, 0, 0, 0) +
    '</x:cellXfs>'
    '<x:cellStyles count="3"><x:cellStyle name="Normal" xfId="0" builtinId="0"/>' +
    block('<x:cellStyle name="Choice" xfId="1"%s/>' % MARK, '<x:cellStyle name="Middle" xfId="1"/>') +
    '<x:cellStyle name="Last" xfId="2"/></x:cellStyles>'
    '<x:dxfs count="3">' + dxf("00FF00") + block(dxf("FF00FF", MARK), dxf("FF0000")) + dxf("0000FF") +
    '</x:dxfs></x:styleSheet>')

# The shared strings: item 1 stands in a block.
STRINGS = (DECL + '<sst xmlns="%s" count="3" uniqueCount="3"><si><t>first</t></si>' % MAIN +
           block('<si><t>choice</t></si>', '<si><t>fallback</t></si>') +
           '<si><t>last</t></si></sst>')

# The sheets: the second stands in a block; the names: the first stands in a
# block, the second is scoped to the third sheet.
WORKBOOK = (DECL + '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="First" sheetId="1" r:id="rId1"/>'
            % (MAIN, R) +
            block('<sheet name="Choice" sheetId="2" r:id="rId2"/>', '<sheet name="Middle" sheetId="2" r:id="rId2"/>') +
            '<sheet name="Last" sheetId="3" r:id="rId3"/></sheets><definedNames>' +
            block('<definedName name="ChoiceName">First!$A$1</definedName>',
                  '<definedName name="MiddleName">First!$A$2</definedName>') +
            '<definedName name="LastName" localSheetId="2">Last!$A$1</definedName></definedNames></workbook>')

# The cells of the first sheet: (row, col, kind, value, the text LibreOffice
# shows, style, the custom number format's text).
CELLS = [
    (0, 0, "n", 1.23456, "1.2", 1, "0.0"),
    (1, 0, "n", 1.23456, "1.23", 2, "0.00"),
    (2, 0, "n", 1.23456, "1.235", 3, "0.000"),
    (3, 0, "n", 1.23456, "1.2346", 4, "0.0000"),
    (4, 0, "n", 45000, "2023-03-15", 5, "yyyy-mm-dd"),
    (5, 0, "n", 7, "7", 6, ""),
    (6, 0, "n", 45000, "15/03/2023", 7, "dd/mm/yyyy"),
    (0, 1, "s", 0, "first", 0, ""),
    (1, 1, "s", 1, "fallback", 0, ""),
    (2, 1, "s", 2, "last", 0, ""),
]
SOURCE = (1, 0)  # the cell whose format stands in a block
NEW_FORMAT = "0.00000"
NEW_SHOWN = "1.23456"
NEW_TEXT = "new text"


def ref(row, col):
    return "%s%d" % (chr(ord("A") + col), row + 1)


def sheet_xml(cells, after=""):
    rows = {}
    for row, col, kind, value, _, style, _ in cells:
        if kind == "n":
            c = '<c r="%s" s="%d"><v>%r</v></c>' % (ref(row, col), style, value)
        else:
            c = '<c r="%s" s="%d" t="s"><v>%d</v></c>' % (ref(row, col), style, value)
        rows.setdefault(row, []).append(c)
    data = "".join('<row r="%d">%s</row>' % (r + 1, "".join(cs)) for r, cs in sorted(rows.items()))
    return DECL + '<worksheet xmlns="%s" xmlns:r="%s"><sheetData>%s</sheetData>%s</worksheet>' % (
        MAIN, R, data, after)


# Conditional formats of the first sheet that name dxf 1 (the block's) and
# dxf 2 (the one after it).
CONDITIONS = ('<conditionalFormatting sqref="A1:A2"><cfRule type="cellIs" dxfId="1" priority="1" operator="greaterThan">'
              '<formula>0</formula></cfRule></conditionalFormatting><conditionalFormatting sqref="A3:A4"><cfRule '
              'type="cellIs" dxfId="2" priority="2" operator="greaterThan"><formula>0</formula></cfRule>'
              '</conditionalFormatting>')


def relationships(items):
    return DECL + '<Relationships xmlns="%s">' % PKG_REL + "".join(
        '<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % item for item in items) + "</Relationships>"


def build(folder):
    parts = {
        "[Content_Types].xml": DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/>' % SML +
        "".join('<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="%sworksheet+xml"/>' % (i, SML)
                for i in (1, 2, 3)) +
        '<Override PartName="/xl/styles.xml" ContentType="%sstyles+xml"/>' % SML +
        '<Override PartName="/xl/sharedStrings.xml" ContentType="%ssharedStrings+xml"/></Types>' % SML,
        "_rels/.rels": relationships([("rId1", R, "officeDocument", "xl/workbook.xml")]),
        "xl/_rels/workbook.xml.rels": relationships(
            [("rId%d" % i, R, "worksheet", "worksheets/sheet%d.xml" % i) for i in (1, 2, 3)] +
            [("rId4", R, "styles", "styles.xml"), ("rId5", R, "sharedStrings", "sharedStrings.xml")]),
        "xl/workbook.xml": WORKBOOK,
        "xl/styles.xml": STYLES,
        "xl/sharedStrings.xml": STRINGS,
        "xl/worksheets/sheet1.xml": sheet_xml(CELLS, CONDITIONS),
        "xl/worksheets/sheet2.xml": sheet_xml([(0, 0, "n", 2, "2", 0, "")]),
        "xl/worksheets/sheet3.xml": sheet_xml([(0, 0, "n", 3, "3", 0, "")]),
    }
    with zipfile.ZipFile(os.path.join(folder, BOOK), "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(parts):
            z.writestr(name, parts[name])
    print("BOOK\t" + BOOK)
    for name in ("First", "Middle", "Last"):
        print("SHEET\t" + name)
    for row, col, kind, value, _, _, code in CELLS:
        print("CELL\t%d\t%d\t%s\t%s\t%s" % (row, col, kind, repr(value) if kind == "n" else
                                            ["first", "fallback", "last"][value], code))
    print("SOURCE\t%d\t%d" % SOURCE)
    checklib.end()


def blocks(path):
    """Every block of markup compatibility of every part, as written."""
    found = []
    with zipfile.ZipFile(path) as z:
        for name in z.namelist():
            text = z.read(name).decode("utf-8", "replace")
            found += [(name, m) for m in re.findall(r"<mc:AlternateContent\b.*?</mc:AlternateContent>", text, re.S)]
    return found


def libreoffice_books(files, work):
    """Each book as LibreOffice saves it again as .xlsx, read by openpyxl
    (None where LibreOffice made nothing)."""
    openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
    made = checklib.convert(files, "xlsx", os.path.join(work, "xlsx"), os.path.join(work, "lo"))
    return {path: openpyxl.load_workbook(made[path]) if made[path] else None for path in files}, made


def cell_style(cell):
    """What LibreOffice shows of a cell's look: font, fill, border, cell
    style and alignment."""
    f = cell.font
    try:
        named = cell.style
    except IndexError:  # openpyxl finds no name for some of LibreOffice's styles: their place then
        named = "style %d" % cell._style.xfId
    return (f.sz, bool(f.b), f.color.rgb if f.color is not None else None, cell.fill.fill_type,
            cell.fill.fgColor.rgb if cell.fill.fill_type else None, cell.border.left.style, named,
            cell.alignment.horizontal, cell.alignment.vertical)


def look(cell):
    """The font size and weight, the fill and the left line of a cell."""
    style = cell_style(cell)
    return style[0], style[1], style[3], style[4], style[5]


def conditions(ws):
    """The conditional formats LibreOffice reads of a sheet: range, and the
    colour of the font its format gives."""
    out = []
    for rng in ws.conditional_formatting:
        for rule in rng.rules:
            colour = rule.dxf.font.color.rgb if rule.dxf is not None and rule.dxf.font is not None and \
                rule.dxf.font.color is not None else None
            out.append((str(rng.sqref), colour))
    return sorted(out)


def names(wb):
    """The defined names LibreOffice reads: name, scope and value."""
    if hasattr(wb.defined_names, "definedName"):  # openpyxl before 3.1: one list, scoped by place
        return sorted((d.name, "" if d.localSheetId is None else wb.sheetnames[int(d.localSheetId)], d.attr_text)
                      for d in wb.defined_names.definedName)
    out = [(n, "", d.attr_text) for n, d in wb.defined_names.items()]
    for ws in wb.worksheets:
        out += [(n, ws.title, d.attr_text) for n, d in ws.defined_names.items()]
    return sorted(out)


def new_format_place(path):
    """The place of the last cell format of a book's styles, blocks counted
    as the items of their Fallback, and that format's number format id."""
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("xl/styles.xml"))
    xfs = root.find("{%s}cellXfs" % MAIN)
    items = []
    for child in xfs:
        if child.tag == "{%s}AlternateContent" % MC:
            fallback = child.find("{%s}Fallback" % MC)
            items += list(fallback) if fallback is not None else []
        else:
            items.append(child)
    return len(items) - 1, items[-1].get("numFmtId")


def cell_styles_of(path, row, col):
    """The s of a cell of the first sheet of a book (as written)."""
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    for c in root.iter("{%s}c" % MAIN):
        if c.get("r") == ref(row, col):
            return int(c.get("s", "0"))
    return None


def compare(original, same, edited):
    checks = checklib.Checks()
    work = os.path.join(os.path.dirname(os.path.abspath(edited)), "work")
    kept = blocks(original)
    checks.equal(len(kept), 13, "the blocks of the original")
    for path in (same, edited):
        held = blocks(path)
        for part, text in kept:
            checks.check((part, text) in held, "%s holds the block of %s as written: %s" % (path, part, text[:120]))
    # What LibreOffice shows of the first sheet.
    made = checklib.convert([original, same, edited], "csv:Text - txt - csv (StarCalc):44,34,76",
                            os.path.join(work, "csv"), os.path.join(work, "lo-csv"))
    shown = {}
    for path in (original, same, edited):
        if not checks.check(made[path] is not None, "LibreOffice converts " + path):
            continue
        with open(made[path], encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        shown[path] = lambda r, c, rows=rows: rows[r][c] if r < len(rows) and c < len(rows[r]) else ""
        for row, col, _, _, text, _, _ in CELLS:
            checks.equal(shown[path](row, col), text, "%s: LibreOffice shows %s" % (path, ref(row, col)))
    if edited in shown:
        checks.equal(shown[edited](10, 0), NEW_SHOWN, "the edited copy: LibreOffice shows the new cell A11")
        checks.equal(shown[edited](11, 0), NEW_TEXT, "the edited copy: LibreOffice shows the new text A12")
    # The new cell format stands after every item before it.
    place, fid = new_format_place(edited)
    checks.equal(cell_styles_of(edited, 10, 0), place, "the new cell names the new cell format's place")
    checks.check(fid is not None and int(fid) >= 164, "the new cell format has a custom number format: %s" % fid)
    # What LibreOffice reads of the look of each cell, the sheets, the
    # names and the conditional formats.
    books, _ = libreoffice_books([original, same, edited], os.path.join(work, "styles"))
    a = books[original]
    if checks.check(a is not None, "LibreOffice converts the original to .xlsx"):
        checks.equal(a.sheetnames, ["First", "Middle", "Last"], "the sheets LibreOffice reads of the original")
        source = a.worksheets[0][ref(*SOURCE)]
        checks.equal(look(source), (14, True, "solid", "FFFF0000", "thick"),
                     "LibreOffice reads the Fallback's font, fill and border of the source cell")
        for path in (same, edited):
            b = books[path]
            if not checks.check(b is not None, "LibreOffice converts %s to .xlsx" % path):
                continue
            want = ["First", "Middle", "Last"] + (["Added"] if path == edited else [])
            checks.equal(b.sheetnames, want, "the sheets LibreOffice reads of " + path)
            for row, col, _, _, _, _, _ in CELLS:
                checks.equal(cell_style(b.worksheets[0][ref(row, col)]), cell_style(a.worksheets[0][ref(row, col)]),
                             "%s: what LibreOffice reads of the look of %s" % (path, ref(row, col)))
            checks.equal(names(b), names(a), path + ": the names LibreOffice reads")
            checks.equal(conditions(b.worksheets[0]), conditions(a.worksheets[0]),
                         path + ": the conditional formats LibreOffice reads")
        b = books[edited]
        if b is not None:
            for ws, what in ((b.worksheets[0], "A11 of the first sheet"), (b.worksheets[-1], "A1 of the new sheet")):
                cell = ws["A11"] if ws is b.worksheets[0] else ws["A1"]
                checks.equal(cell_style(cell)[:6], cell_style(source)[:6],
                             "the edited copy: LibreOffice reads the source's font, fill and border at " + what)
                checks.equal(cell.number_format, NEW_FORMAT, "the edited copy: the number format of " + what)
    checks.finish()


def formats(book, facts_path, copy):
    checks = checklib.Checks()
    facts = checklib.read_facts(facts_path)
    work = os.path.join(os.path.dirname(os.path.abspath(copy)), "work-formats")
    BUILTIN_FORMATS.update(checklib.require_module("openpyxl.styles.numbers", "python3-openpyxl").BUILTIN_FORMATS)
    books, _ = libreoffice_books([book, copy], work)
    a, b = books[book], books[copy]
    if not checks.check(a is not None and b is not None, "LibreOffice converts the book and its copy"):
        checks.finish()
    want = [f[0] for f in facts["SHEET"]]
    checks.equal(a.sheetnames, want, "the sheets LibreOffice reads of the book")
    checks.equal(b.sheetnames, want, "the sheets LibreOffice reads of the copy")
    for sheet, row, col, text in facts["FORMAT"]:
        where = "%s!%s,%s" % (sheet, row, col)
        cell_a = a[sheet].cell(row=int(row) + 1, column=int(col) + 1)
        cell_b = b[sheet].cell(row=int(row) + 1, column=int(col) + 1)
        if text.startswith("builtin:"):
            text = BUILTIN_FORMATS.get(int(text[8:]), text)
        checks.equal(text, cell_a.number_format, where + ": the module reads the number format LibreOffice reads")
        checks.equal(cell_b.number_format, cell_a.number_format, where + ": LibreOffice reads the copy's alike")
        checks.equal(cell_style(cell_b), cell_style(cell_a), where + ": LibreOffice reads the copy's look alike")
    checks.finish()


def main(argv):
    if len(argv) == 3 and argv[1] == "build":
        build(argv[2])
    elif len(argv) == 5 and argv[1] == "compare":
        compare(argv[2], argv[3], argv[4])
    elif len(argv) == 5 and argv[1] == "formats":
        formats(argv[2], argv[3], argv[4])
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv)
