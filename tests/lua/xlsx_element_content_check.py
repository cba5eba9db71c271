"""The books of xlsx_element_content_test.lua and what LibreOffice reads of
them and of the module's copies.

What an element holds is read by one set of rules wherever a reader meets
it: an element the format names is read wherever it stands among its
parent's children (a list given twice as the one list of both; PLACES); an
element the format does not define is passed over whole, with its
children; a block of markup compatibility (mc:AlternateContent) is the
branch a reader takes (the first Choice whose Requires it knows, else the
Fallback), a block inside a branch the same way; character data, comments
and processing instructions where only elements stand are passed over.
The fixtures put each FORM of that kind into each CONTAINER whose content
the module reads: the worksheet, sheetData, a row, a cell, an inline
string, every list of the styles, the sheets, the shared strings and the
defined names. A form stands beside (or around) one item of each container,
so that a reader that takes what it should pass over, or passes over what it
should take, reads another value, loses a sheet or shifts every later index.

Every form makes one book, holding that form in every container at once
(plus "plain", the same book without a form, which shows what every book
must read); source.xlsx holds a cell whose format the test copies into
each book. LibreOffice takes a Choice by its prefix, from a short list
that holds x12ac; the module by the namespace the prefix names, which must
be one it reads. So the Choice both take binds the prefix x12ac to the main
namespace, and the Choice neither takes requires a namespace of no one's.
Where LibreOffice reads a container otherwise than the rules (LO_OTHERWISE:
a block inside an inline string, a block in a Choice among the cells of a
worksheet), the module is held to the rules alone: the test has it read
every book as the book without a form. openpyxl reads the books of PLACES
and the module's copies of them itself too, as the plain book and its
copies (but where it reads an original otherwise: OPENPYXL_OTHERWISE).

    python3 xlsx_element_content_check.py build DIR [CONTAINER]
        writes the books into DIR (with CONTAINER, such as "row" or
        "cellXfs", the forms stand in that container alone, to tell which
        container a failure comes from) and prints, for the test:
          BOOK <tab> form <tab> file
          SOURCE <tab> file <tab> sheet <tab> row <tab> col
        and writes DIR/expected.json: what each book holds as the table
        says (sheets in order, the value of every cell, the number format
        of every cell of the sheet Book, the hidden columns of the sheet
        "worksheet").
    python3 xlsx_element_content_check.py compare DIR FACTS
        FACTS holds what the module read of each book and of its copies
        (one line each, fields separated by tabs):
          BOOK <tab> label <tab> path
          SHEET <tab> label <tab> name                  in the order of the book
          CELL <tab> label <tab> sheet <tab> row <tab> col <tab> kind <tab> value
              kind n a number, s a text, b a boolean, e an error
          FORMAT <tab> label <tab> sheet <tab> row <tab> col <tab> text
              the cell's number format: its text, "General" or "builtin:<id>"
          HIDDEN <tab> label <tab> sheet <tab> col      a hidden column
          SAME <tab> label <tab> original label          a copy saved unchanged
          EDITED <tab> label <tab> original label        a copy saved after edits
          NEWCELL <tab> label <tab> sheet <tab> row <tab> col <tab> source path
                  <tab> sheet <tab> row <tab> col       a cell given a format
                  copied from the source's cell
          WRITTEN <tab> label <tab> sheet <tab> row <tab> col
              a cell the script wrote or cleared in that copy
        One LibreOffice run converts every book named there to .xlsx, which
        openpyxl reads. For every book and copy LibreOffice reads the sheets,
        cells, number formats and hidden columns the module read; for every
        form book it reads what the table expects; a copy saved unchanged
        reads as its original in every respect LibreOffice shows (the look
        of each cell, the defined names, the conditional formats, the merged
        ranges, the references of conditional formats, validations and
        hyperlinks too), one saved after edits alike but for the cells the
        script wrote and the sheet it deleted, which no formula names; a new
        cell shows the font, fill, border and number format of the cell its
        format was copied from; and a written cell stands once in its part.

Each command ends with the closing END line of tests/tools/checklib.py.
"""
import datetime
import json
import os
import re
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
UNKNOWN = "urn:example:celvo-test:extension"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
SML = "application/vnd.openxmlformats-officedocument.spreadsheetml."
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'


def block(choice, fallback, known):
    """A block whose Choice both readers take (known) or neither does."""
    prefix, ns = ("x12ac", MAIN) if known else ("ext", UNKNOWN)
    return ('<mc:AlternateContent xmlns:mc="%s"><mc:Choice xmlns:%s="%s" Requires="%s">%s</mc:Choice>'
            '<mc:Fallback>%s</mc:Fallback></mc:AlternateContent>' % (MC, prefix, ns, prefix, choice, fallback))


# ---- the places of children -------------------------------------------------------------
#
# The children of a part out of the places the schema gives them, or a list
# the schema gives once given as two elements, in the parts whose children
# the module reads and writes (the worksheet, the sheet Book, the styles,
# the workbook): each form (by PLACES, a function of the plain children of
# each part it changes) reads as the plain book in every reader, and the
# module's copy holds the children in their places, one list each. The
# worksheet's children are its format, its columns (B hidden), its cells,
# two merged ranges and its margins; Book's its cells, three conditional
# formats (the third naming the sheet Gone), two data validations (the first
# naming Gone) and a hyperlink; the styles' their lists in the order of
# STYLE_LISTS; the workbook's its sheets and its defined names.


def twice(element):
    """An element of a list given as two elements, each of half its items:
    <name count="n">items</name> becomes two such."""
    m = re.match(r'^<(\w+)( count="\d+")?>(.*)</\1>$', element, re.S)
    name, items = m.group(1), split_items(m.group(3))
    half = (len(items) + 1) // 2

    def element(part):
        head = '<%s count="%d">' % (name, len(part)) if m.group(2) else "<%s>" % name
        return head + "".join(part) + "</%s>" % name
    return element(items[:half]) + element(items[half:])


def split_items(content):
    """The items of a list's content: its child elements, each whole."""
    items, depth, start, i = [], 0, 0, 0
    for m in re.finditer(r'<(/?)(\w+)[^>]*?(/?)>', content):
        if m.group(1):
            depth -= 1
        elif not m.group(3):
            depth += 1
        if depth == 0:
            items.append(content[start:m.end()])
            start = m.end()
    return items


def in_block(element):
    """An element in the Choice of a block that every reader takes."""
    return block(element, "", True)


# {form: {part: function of the plain children of that part}}
PLACES = {
    # (The worksheet: format, columns, cells, merged ranges, margins.)
    "cols-after-sheetData": {"worksheet": lambda k: [k[0], k[2], k[1], k[3], k[4]]},
    "mergeCells-before-sheetData": {"worksheet": lambda k: [k[0], k[1], k[3], k[2], k[4]]},
    # (Book: cells, three conditional formats, validations, hyperlinks.)
    "validations-after-hyperlinks": {"Book": lambda k: [k[0], k[5], k[1], k[2], k[3], k[4]]},
    # (The styles: numFmts, fonts, fills, borders, cellStyleXfs, cellXfs,
    # cellStyles, dxfs.)
    "cellXfs-before-fonts": {"styles": lambda k: [k[7], k[5], k[0], k[1], k[2], k[3], k[4], k[6]]},
    # (The workbook: sheets, defined names.)
    "definedNames-before-sheets": {"workbook": lambda k: [k[1], k[0]]},
    "given-twice": {"worksheet": lambda k: k[:3] + [twice(k[3])] + k[4:],
                    "styles": lambda k: [k[0], twice(k[1]), k[2], k[3], k[4], twice(k[5]), k[6], k[7]],
                    "workbook": lambda k: [twice(k[0]), twice(k[1])]},
    # The columns after the cells, and the validations after the hyperlinks,
    # each in the chosen branch of a block.
    "out-of-place-in-a-block": {"worksheet": lambda k: [k[0], k[2], in_block(k[1]), k[3], k[4]],
                                "Book": lambda k: k[:4] + [k[5], in_block(k[4])]},
}


def placed(form, part, children):
    """The children of a part in a book of the form."""
    return PLACES.get(form, {}).get(part, lambda k: k)(children)


# ---- the containers --------------------------------------------------------------------
#
# A container: its items in order, the place `at` where a form stands (before
# that item, or around it), decoy(k) an item of the same place that differs
# from the real one (what a reader taking the wrong branch reads), and
# ghost, an item that a reader looking into an undefined element would take.


class Container:
    def __init__(self, name, items, at, decoy, ghost):
        self.name, self.items, self.at, self.decoy, self.ghost = name, items, at, decoy, ghost


def around(c, wrap):
    return c.items[:c.at] + [wrap(c.items[c.at])] + c.items[c.at + 1:]


def before(c, what):
    return c.items[:c.at] + [what] + c.items[c.at:]


UNDEFINED = "<dummy/>"

# The forms: each gives the content of a container in its place.
FORMS = [
    ("plain", lambda c: c.items),
    ("undefined-first", lambda c: [UNDEFINED] + c.items),
    ("undefined-between", lambda c: before(c, UNDEFINED)),
    ("undefined-last", lambda c: c.items + [UNDEFINED]),
    ("undefined-nested", lambda c: before(c, '<dummy kind="outer">text<dummy>%s</dummy></dummy>' % c.ghost)),
    ("block-known-choice", lambda c: around(c, lambda item: block(item, c.decoy(1), True))),
    ("block-unknown-choice", lambda c: around(c, lambda item: block(c.decoy(1), item, False))),
    ("block-in-fallback", lambda c: around(c, lambda item: block(c.decoy(1), block(c.decoy(2), item, False), False))),
    ("block-in-choice", lambda c: around(c, lambda item: block(block(c.decoy(1), item, False), c.decoy(2), True))),
    ("character-data", lambda c: before(c, "\n  stray text &amp; more  \n")),
    ("comment", lambda c: before(c, "<!-- a comment where only elements stand -->")),
    ("processing-instruction", lambda c: before(c, "<?celvo-test an instruction?>")),
    # A worksheet's sheetData given twice, the second after the worksheet's
    # last child: every reader reads the cells of both, a later cell of an
    # address standing over an earlier one.
    ("sheetData-twice", lambda c: sheet_data_twice() if c.name == "worksheet" else c.items),
    # The worksheet's three sheetData in the chosen branch of a block that
    # stands before any other; and one, then a block whose chosen branch
    # holds the two others, the last holding the only cell of row 2 (the
    # used range reaches it).
    ("sheetData-in-a-block", lambda c: sheet_data_in_block(False) if c.name == "worksheet" else c.items),
    ("sheetData-in-a-block-after-one", lambda c: sheet_data_in_block(True) if c.name == "worksheet" else c.items),
] + [(_form, lambda c: c.items) for _form in PLACES]

# The one container that takes the forms, or none for every one (see build).
ONLY = []


def former(form):
    """The content of a container in a book of the form: the form applied,
    or the plain items in a container that takes none."""
    apply = dict(FORMS)[form]
    return lambda c: apply(c) if not ONLY or c.name in ONLY else c.items


# The sheets of every book, in order: Book holds the cells that name the
# styles and the shared strings, Second is the sheet the forms stand beside
# in the sheet list, and one sheet per container of the worksheet.
SHEET_CONTAINERS = ["worksheet", "sheetData", "row", "c", "is"]
SHEETS = ["Book", "Second"] + SHEET_CONTAINERS + ["Gone"]


def num(ref, value, style=None):
    return '<c r="%s"%s><v>%r</v></c>' % (ref, ' s="%d"' % style if style is not None else "", value)


def inline(ref, text):
    return '<c r="%s" t="inlineStr"><is><t>%s</t></is></c>' % (ref, text)


def row(r, cells):
    return '<row r="%d">%s</row>' % (r, "".join(cells))


# The cells every book reads, by sheet: (row, col) -> ("n", number) or ("s", text).
EXPECTED_CELLS = {}


def expect(sheet, cells):
    EXPECTED_CELLS[sheet] = cells


# The worksheet: a form among its children, beside (or around) its columns,
# of which B is hidden; two merged ranges of empty cells.
WORKSHEET_ROWS = row(1, [num("A1", 1), inline("B1", "worksheet")]) + row(2, [num("A2", 2)])
expect("worksheet", {(0, 0): ("n", 1), (0, 1): ("s", "worksheet"), (1, 0): ("n", 2)})


def cols(col):
    return '<cols><col min="%d" max="%d" width="9" hidden="1" customWidth="1"/></cols>' % (col, col)


WORKSHEET = Container("worksheet", ['<sheetFormatPr defaultRowHeight="15"/>', cols(2),
                                    "<sheetData>%s</sheetData>" % WORKSHEET_ROWS,
                                    '<mergeCells count="2"><mergeCell ref="C3:D3"/><mergeCell ref="E5:F5"/>'
                                    '</mergeCells>',
                                    '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" '
                                    'footer="0.3"/>'],
                      1, lambda k: cols(3 + k), "<sheetData>%s</sheetData>" % row(9, [num("A9", 999)]))
HIDDEN_COLUMNS = [1]  # B, as the module counts columns


def sheet_data_twice():
    """The worksheet's children with its cells in two sheetData: A1 of the
    first stands under A1 of the second."""
    items = list(WORKSHEET.items)
    items[2] = "<sheetData>%s</sheetData>" % (row(1, [num("A1", 900)]) + row(2, [num("A2", 2)]))
    return items + ["<sheetData>%s</sheetData>" % row(1, [num("A1", 1), inline("B1", "worksheet")])]


def sheet_data_in_block(after_one):
    """The worksheet's children with its cells in sheetData of a block's
    chosen branch (the Fallback holds a sheetData of a cell no one reads):
    all of them, or all but the first, which stands before the block."""
    items = list(WORKSHEET.items)
    data = ["<sheetData>%s</sheetData>" % row(1, [num("A1", 900)]),
            "<sheetData>%s</sheetData>" % row(1, [num("A1", 1), inline("B1", "worksheet")]),
            "<sheetData>%s</sheetData>" % row(2, [num("A2", 2)])]
    taken = block("".join(data[1:] if after_one else data), WORKSHEET.ghost, True)
    items[2:3] = [data[0], taken] if after_one else [taken]
    return items


# sheetData: a form beside (or around) the second of three rows.
SHEET_DATA = Container("sheetData", [row(1, [num("A1", 11), inline("B1", "one")]),
                                     row(2, [num("A2", 21), num("B2", 22)]),
                                     row(3, [num("A3", 31)])],
                       1, lambda k: row(2, [num("A2", 900 + k), num("C2", 910 + k)]), row(5, [num("A5", 999)]))
expect("sheetData", {(0, 0): ("n", 11), (0, 1): ("s", "one"), (1, 0): ("n", 21), (1, 1): ("n", 22),
                     (2, 0): ("n", 31)})

# A row: a form beside (or around) the second of its three cells; a row
# after it.
ROW = Container("row", [num("A1", 1), num("B1", 2), num("C1", 3)], 1, lambda k: num("B1", 900 + k), num("F1", 999))
expect("row", {(0, 0): ("n", 1), (0, 1): ("n", 2), (0, 2): ("n", 3), (1, 0): ("n", 4)})

# A cell: a form beside (or around) its value, after its formula; cells
# before and after it.
CELL = Container("c", ["<f>2+3</f>", "<v>5</v>"], 1, lambda k: "<v>%d</v>" % (900 + k), "<v>999</v>")
expect("c", {(0, 0): ("n", 1), (1, 1): ("n", 5), (2, 0): ("n", 3)})

# An inline string: a form beside (or around) the second of its three runs.
INLINE = Container("is", ["<r><t>one</t></r>", "<r><t>two</t></r>", "<r><t>three</t></r>"], 1,
                   lambda k: "<r><t>decoy%d</t></r>" % k, "<r><t>ghost</t></r>")
expect("is", {(0, 0): ("s", "onetwothree"), (1, 0): ("s", "after")})


def sheet_part(container_xml):
    return (DECL + '<worksheet xmlns="%s" xmlns:r="%s">%s</worksheet>' % (MAIN, R, container_xml))


def sheet_parts(form):
    """The parts of the sheets of the containers, with the form in each."""
    f = former(form)
    parts = {}
    parts["worksheet"] = sheet_part("".join(placed(form, "worksheet", f(WORKSHEET))))
    parts["sheetData"] = sheet_part("<sheetData>%s</sheetData>" % "".join(f(SHEET_DATA)))
    parts["row"] = sheet_part("<sheetData>%s%s</sheetData>" % (row(1, f(ROW)), row(2, [num("A2", 4)])))
    parts["c"] = sheet_part("<sheetData>%s%s%s</sheetData>" % (
        row(1, [num("A1", 1)]), row(2, ['<c r="B2">%s</c>' % "".join(f(CELL))]), row(3, [num("A3", 3)])))
    parts["is"] = sheet_part("<sheetData>%s%s</sheetData>" % (
        row(1, ['<c r="A1" t="inlineStr"><is>%s</is></c>' % "".join(f(INLINE))]), row(2, [inline("A2", "after")])))
    return parts


# ---- the book's lists ---------------------------------------------------------------------

def numfmt(fid, code):
    return '<numFmt numFmtId="%d" formatCode="%s"/>' % (fid, code)


def font(size, bold=False, italic=False):
    return '<font>%s%s<sz val="%d"/><name val="Arial"/></font>' % ("<b/>" if bold else "", "<i/>" if italic else "",
                                                                     size)


def fill(rgb):
    return ('<fill><patternFill patternType="solid"><fgColor rgb="FF%s"/><bgColor indexed="64"/></patternFill>'
            '</fill>' % rgb)


def border(style):
    return '<border><left style="%s"/><right/><top/><bottom/><diagonal/></border>' % style


def xf(fmt, fnt, fil, brd, xf_id=0):
    return ('<xf numFmtId="%d" fontId="%d" fillId="%d" borderId="%d" xfId="%d" applyNumberFormat="1" applyFont="1" '
            'applyFill="1" applyBorder="1"/>' % (fmt, fnt, fil, brd, xf_id))


def dxf(rgb):
    return '<dxf><font><color rgb="FF%s"/></font></dxf>' % rgb


STYLE_LISTS = [
    Container("numFmts", [numfmt(164, "0.0"), numfmt(165, "0.00"), numfmt(166, "0.000")], 1,
              lambda k: numfmt(165, "0.00000" + "0" * k), numfmt(164, "#,##0.00000")),
    Container("fonts", [font(11), font(14, bold=True), font(9), font(12, italic=True)], 1,
              lambda k: font(20 + k), font(30)),
    Container("fills", ['<fill><patternFill patternType="none"/></fill>',
                        '<fill><patternFill patternType="gray125"/></fill>', fill("FF0000"), fill("0000FF")], 2,
              lambda k: fill(["00FF00", "FFFF00"][k - 1]), fill("FF00FF")),
    Container("borders", ["<border><left/><right/><top/><bottom/><diagonal/></border>", border("thick"),
                          border("thin"), border("dashed")], 1,
              lambda k: border(["double", "dotted"][k - 1]), border("hair")),
    Container("cellStyleXfs", ['<xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>',
                               '<xf numFmtId="0" fontId="2" fillId="0" borderId="0"/>',
                               '<xf numFmtId="0" fontId="3" fillId="0" borderId="0"/>'], 1,
              lambda k: '<xf numFmtId="0" fontId="1" fillId="%d" borderId="0"/>' % (k + 1),
              '<xf numFmtId="0" fontId="1" fillId="3" borderId="1"/>'),
    Container("cellXfs", ['<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>',
                          xf(164, 1, 2, 1), xf(165, 2, 3, 2), xf(166, 3, 0, 3),
                          '<xf numFmtId="0" fontId="3" fillId="0" borderId="0" xfId="2" applyFont="1"/>'], 1,
              lambda k: xf(166, 2, 0, 0) if k == 1 else xf(14, 0, 3, 3), xf(165, 0, 0, 0)),
    Container("cellStyles", ['<cellStyle name="Normal" xfId="0" builtinId="0"/>', '<cellStyle name="Middle" xfId="1"/>',
                             '<cellStyle name="Last" xfId="2"/>'], 1,
              lambda k: '<cellStyle name="Decoy%d" xfId="1"/>' % k, '<cellStyle name="Ghost" xfId="2"/>'),
    Container("dxfs", [dxf("00FF00"), dxf("FF0000"), dxf("0000FF")], 1,
              lambda k: dxf(["FF00FF", "00FFFF"][k - 1]), dxf("888888")),
]
# The number format of each cell format, as its cell in the sheet Book shows it.
XF_FORMATS = ["General", "0.0", "0.00", "0.000", "General"]

STRINGS = Container("sst", ["<si><t>alpha</t></si>", "<si><t>beta</t></si>", "<si><t>gamma</t></si>",
                            "<si><t>delta</t></si>"], 1,
                    lambda k: "<si><t>decoy%d</t></si>" % k, "<si><t>ghost</t></si>")
STRING_TEXTS = ["alpha", "beta", "gamma", "delta"]

SHEET_LIST = Container("sheets", ['<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (name, i + 1, i + 1)
                                  for i, name in enumerate(SHEETS)], 1,
                       lambda k: '<sheet name="Decoy%d" sheetId="2" r:id="rId2"/>' % k,
                       '<sheet name="Ghost" sheetId="99" r:id="rId2"/>')

NAMES = Container("definedNames", ['<definedName name="FirstName">Book!$A$1</definedName>',
                                   '<definedName name="SecondName" localSheetId="1">Second!$A$1</definedName>',
                                   '<definedName name="ThirdName" localSheetId="2">worksheet!$A$1</definedName>'], 1,
                  lambda k: '<definedName name="Decoy%dName">Book!$A$2</definedName>' % k,
                  '<definedName name="GhostName">Book!$A$3</definedName>')

# The sheet Book: A1 to A5 a number in each cell format, C1 to C4 each
# shared string, conditional formats that name the differential formats 1
# and 2 (the third in a formula of the sheet Gone, which the script deletes
# in the edited copies), data validations (the first a list on Gone) and a
# hyperlink to the sheet Second.
BOOK_VALUE = 1.23456
expect("Book", dict([((i, 0), ("n", BOOK_VALUE)) for i in range(len(XF_FORMATS))] +
                    [((i, 2), ("s", text)) for i, text in enumerate(STRING_TEXTS)]))
BOOK_CHILDREN = [
    "<sheetData>%s</sheetData>" % "".join(
        row(i + 1, ([num("A%d" % (i + 1), BOOK_VALUE, i)] if i < len(XF_FORMATS) else []) +
            (['<c r="C%d" t="s"><v>%d</v></c>' % (i + 1, i)] if i < len(STRING_TEXTS) else []))
        for i in range(max(len(XF_FORMATS), len(STRING_TEXTS)))),
    '<conditionalFormatting sqref="A1:A2"><cfRule type="cellIs" dxfId="1" priority="1" operator="greaterThan">'
    '<formula>0</formula></cfRule></conditionalFormatting>',
    '<conditionalFormatting sqref="A3:A4"><cfRule type="cellIs" dxfId="2" priority="2" operator="greaterThan">'
    '<formula>0</formula></cfRule></conditionalFormatting>',
    '<conditionalFormatting sqref="A5"><cfRule type="expression" dxfId="1" priority="3"><formula>Gone!$A$1&gt;5'
    '</formula></cfRule></conditionalFormatting>',
    '<dataValidations count="2"><dataValidation type="list" allowBlank="1" sqref="D1"><formula1>Gone!$A$1:$A$2'
    '</formula1></dataValidation><dataValidation type="whole" operator="greaterThan" sqref="D2"><formula1>5'
    '</formula1></dataValidation></dataValidations>',
    '<hyperlinks><hyperlink ref="C1" location="Second!A1" display="alpha"/></hyperlinks>',
]


def book_sheet(form):
    return sheet_part("".join(placed(form, "Book", BOOK_CHILDREN)))


expect("Second", {(0, 0): ("n", 2)})
SECOND_SHEET = sheet_part("<sheetData>%s</sheetData>" % row(1, [num("A1", 2)]))
expect("Gone", {(0, 0): ("n", 7), (1, 0): ("n", 8)})
GONE_SHEET = sheet_part("<sheetData>%s</sheetData>" % (row(1, [num("A1", 7)]) + row(2, [num("A2", 8)])))


def styles_part(form):
    f = former(form)
    lists = ['<%s count="%d">%s</%s>' % (c.name, len(c.items), "".join(f(c)), c.name) for c in STYLE_LISTS]
    return DECL + '<styleSheet xmlns="%s">%s</styleSheet>' % (MAIN, "".join(placed(form, "styles", lists)))


def strings_part(form):
    f = former(form)
    n = len(STRINGS.items)
    return DECL + '<sst xmlns="%s" count="%d" uniqueCount="%d">%s</sst>' % (MAIN, n, n, "".join(f(STRINGS)))


def workbook_part(form):
    f = former(form)
    children = ["<sheets>%s</sheets>" % "".join(f(SHEET_LIST)), "<definedNames>%s</definedNames>" % "".join(f(NAMES))]
    return (DECL + '<workbook xmlns="%s" xmlns:r="%s">%s</workbook>' % (MAIN, R, "".join(placed(form, "workbook",
                                                                                              children))))


def relationships(items):
    return DECL + '<Relationships xmlns="%s">' % PKG_REL + "".join(
        '<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % item for item in items) + "</Relationships>"


def package(path, workbook, sheets, styles, strings):
    """A package of the workbook, its sheets (in order), styles and shared
    strings."""
    n = len(sheets)
    parts = {
        "[Content_Types].xml": DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>'
        '<Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/>' % SML +
        "".join('<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="%sworksheet+xml"/>' % (i + 1, SML)
                for i in range(n)) +
        '<Override PartName="/xl/styles.xml" ContentType="%sstyles+xml"/>' % SML +
        ('<Override PartName="/xl/sharedStrings.xml" ContentType="%ssharedStrings+xml"/>' % SML if strings else "") +
        "</Types>",
        "_rels/.rels": relationships([("rId1", R, "officeDocument", "xl/workbook.xml")]),
        "xl/_rels/workbook.xml.rels": relationships(
            [("rId%d" % (i + 1), R, "worksheet", "worksheets/sheet%d.xml" % (i + 1)) for i in range(n)] +
            [("rId%d" % (n + 1), R, "styles", "styles.xml")] +
            ([("rId%d" % (n + 2), R, "sharedStrings", "sharedStrings.xml")] if strings else [])),
        "xl/workbook.xml": workbook,
        "xl/styles.xml": styles,
    }
    if strings:
        parts["xl/sharedStrings.xml"] = strings
    for i, text in enumerate(sheets):
        parts["xl/worksheets/sheet%d.xml" % (i + 1)] = text
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(parts):
            z.writestr(name, parts[name])


# The cell whose format the test copies into each book: a font, fill, border
# and number format that no book holds.
SOURCE = ("source.xlsx", "Source", 0, 0)


def build_source(folder):
    styles = (DECL + '<styleSheet xmlns="%s"><numFmts count="1">%s</numFmts><fonts count="2">%s%s</fonts>'
              '<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill '
              'patternType="gray125"/></fill>%s</fills><borders count="2"><border><left/><right/><top/><bottom/>'
              '<diagonal/></border>%s</borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" '
              'borderId="0"/></cellStyleXfs><cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" '
              'borderId="0" xfId="0"/>%s</cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" '
              'builtinId="0"/></cellStyles></styleSheet>' % (
                  MAIN, numfmt(164, "0.0000000"), font(11), font(17, bold=True, italic=True), fill("00FFFF"),
                  border("medium"), xf(164, 1, 2, 1)))
    workbook = (DECL + '<workbook xmlns="%s" xmlns:r="%s"><sheets><sheet name="Source" sheetId="1" r:id="rId1"/>'
                '</sheets></workbook>' % (MAIN, R))
    package(os.path.join(folder, SOURCE[0]), workbook,
            [sheet_part("<sheetData>%s</sheetData>" % row(1, [num("A1", BOOK_VALUE, 1)]))], styles, None)


def build(folder):
    for form, _ in FORMS:
        parts = sheet_parts(form)
        sheets = [book_sheet(form), SECOND_SHEET] + [parts[name] for name in SHEET_CONTAINERS] + [GONE_SHEET]
        package(os.path.join(folder, form + ".xlsx"), workbook_part(form), sheets, styles_part(form),
                strings_part(form))
        print("BOOK\t%s\t%s.xlsx" % (form, form))
    build_source(folder)
    print("SOURCE\t%s\t%s\t%d\t%d" % SOURCE)
    expected = {
        "sheets": SHEETS,
        "cells": [[sheet, r, c, kind, value] for sheet in SHEETS for (r, c), (kind, value) in
                  sorted(EXPECTED_CELLS[sheet].items())],
        "formats": [["Book", i, 0, text] for i, text in enumerate(XF_FORMATS)],
        "hidden": [["worksheet", col] for col in HIDDEN_COLUMNS],
    }
    with open(os.path.join(folder, "expected.json"), "w", encoding="utf-8") as f:
        json.dump(expected, f)
    checklib.end()


# ---- what LibreOffice reads --------------------------------------------------------------------

# Where LibreOffice (7.4) reads a container otherwise than the rules say, by
# form and sheet, with what it does: there the module is held to the rules
# alone (the test has it read each book as the book without a form), and a
# copy saved unchanged to what LibreOffice reads of the original.
LO_OTHERWISE = {}
for _sheet in ("sheetData", "row", "c"):
    LO_OTHERWISE[("block-in-choice", _sheet)] = (
        "in the cells of a worksheet, LibreOffice takes a Choice that holds a block and then its Fallback too")
for _form in ("block-known-choice", "block-unknown-choice", "block-in-fallback", "block-in-choice"):
    LO_OTHERWISE[(_form, "is")] = "LibreOffice reads no run of an inline string that stands in a block"

# Where openpyxl reads a book of a form of PLACES otherwise than the rules
# say, by form: its copies are still held to the plain book's.
OPENPYXL_OTHERWISE = {
    "given-twice": "openpyxl takes the later of a list given twice (merged ranges, fonts, cell formats, sheets, "
                   "defined names)",
    "out-of-place-in-a-block": "openpyxl reads no block of markup compatibility among a worksheet's children",
}

# The sheet the script deletes in the copies it edits.
DELETED = "Gone"

BUILTIN_FORMATS = {}


def lo_value(v):
    """A value openpyxl reads of LibreOffice's conversion, as (kind, value)."""
    from openpyxl.utils.datetime import to_excel
    if v is None or v == "":
        return None
    if isinstance(v, bool):
        return ("b", int(v))
    if isinstance(v, (datetime.datetime, datetime.date, datetime.time)):
        return ("n", float(to_excel(v)))
    if isinstance(v, (int, float)):
        return ("n", float(v))
    if isinstance(v, str) and re.match(r"^#(NULL!|DIV/0!|VALUE!|REF!|NAME\?|NUM!|N/A)$", v):
        return ("e", None)
    return ("s", str(v))


def module_value(kind, value):
    if kind == "s":
        return ("s", value)
    if kind == "b":
        return ("b", int(value))
    if kind == "e":
        return ("e", None)
    return ("n", float(value))


def look(cell):
    """What LibreOffice shows of a cell's look: font, fill, left border."""
    f = cell.font
    return (f.sz, bool(f.b), bool(f.i), f.color.rgb if f.color is not None else None, cell.fill.fill_type,
            cell.fill.fgColor.rgb if cell.fill.fill_type else None, cell.border.left.style)


def style_name(cell):
    try:
        return cell.style
    except IndexError:  # openpyxl finds no name for some of LibreOffice's styles: their place then
        return "style %d" % cell._style.xfId


def names_of(wb):
    """The defined names: name, the name of the sheet it is scoped to, text."""
    if hasattr(wb.defined_names, "definedName"):  # openpyxl before 3.1: one list, scoped by place
        return sorted((d.name, "" if d.localSheetId is None else wb.sheetnames[int(d.localSheetId)], d.attr_text)
                      for d in wb.defined_names.definedName)
    out = [(n, "", d.attr_text) for n, d in wb.defined_names.items()]
    for ws in wb.worksheets:
        out += [(n, ws.title, d.attr_text) for n, d in ws.defined_names.items()]
    return sorted(out)


def conditions_of(wb):
    out = []
    for ws in wb.worksheets:
        for rng in ws.conditional_formatting:
            for rule in rng.rules:
                colour = rule.dxf.font.color.rgb if rule.dxf is not None and rule.dxf.font is not None and \
                    rule.dxf.font.color is not None else None
                out.append((ws.title, str(rng.sqref), colour))
    return sorted(out)


def merges_of(wb):
    return sorted((ws.title, str(r)) for ws in wb.worksheets for r in ws.merged_cells.ranges)


def references_of(wb):
    """The formulas of the conditional formats and the data validations,
    and the places the hyperlinks name, of every sheet."""
    out = []
    for ws in wb.worksheets:
        for rng in ws.conditional_formatting:
            for rule in rng.rules:
                out += [(ws.title, "condition", str(rng.sqref), f) for f in rule.formula or []]
        for dv in ws.data_validations.dataValidation:
            out += [(ws.title, "validation", str(dv.sqref), f) for f in (dv.formula1, dv.formula2) if f is not None]
        for line in ws.iter_rows():
            for cell in line:
                link = getattr(cell, "hyperlink", None)
                if link is not None:
                    out.append((ws.title, "hyperlink", cell.coordinate, link.location or link.target or ""))
    return sorted(out)


def reading(path):
    """What openpyxl reads of a book (of LibreOffice's conversion of one, or
    of one itself): sheets, cells (value, number format, look, cell style),
    hidden columns (of the first seven), defined names, conditional formats,
    merged ranges and the references of conditional formats, validations and
    hyperlinks."""
    openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
    wb = openpyxl.load_workbook(path, data_only=True)
    out = {"sheets": wb.sheetnames, "cells": {}, "formats": {}, "looks": {}, "hidden": set(),
           "names": names_of(wb), "conditions": conditions_of(wb), "merges": merges_of(wb),
           "references": references_of(wb)}
    for ws in wb.worksheets:
        for line in ws.iter_rows():
            for cell in line:
                v = lo_value(cell.value)
                if v is None:
                    continue
                at = (ws.title, cell.row - 1, cell.column - 1)
                out["cells"][at] = v
                out["formats"][at] = cell.number_format
                out["looks"][at] = look(cell) + (style_name(cell),)
        for dim in ws.column_dimensions.values():  # one for each run of columns alike, by its first
            if dim.hidden and dim.min:
                for col in range(dim.min - 1, min(dim.max or dim.min, 7)):
                    out["hidden"].add((ws.title, col))
    return out


def same_value(a, b):
    if a is None or b is None or a[0] != "n" or b[0] != "n":
        return a == b
    return abs(a[1] - b[1]) <= 1e-9 * max(1.0, abs(a[1]))


def differences(got, want):
    """The places whose values differ between two {place: (kind, value)}."""
    return [(k, want.get(k), got.get(k)) for k in sorted(set(got) | set(want))
            if not same_value(got.get(k), want.get(k))]


class Facts:
    """What the module read of each book, from the test's facts file."""

    def __init__(self, path):
        facts = checklib.read_facts(path)
        self.paths = {label: p for label, p in facts["BOOK"]}
        self.order = [label for label, _ in facts["BOOK"]]
        self.sheets = {label: [] for label in self.paths}
        for label, name in facts["SHEET"]:
            self.sheets[label].append(name)
        self.cells = {label: {} for label in self.paths}
        for label, sheet, r, c, kind, value in facts["CELL"]:
            value = value.replace("\\t", "\t").replace("\\n", "\n").replace("\\\\", "\\")
            self.cells[label][(sheet, int(r), int(c))] = module_value(kind, value)
        self.formats = {label: {} for label in self.paths}
        for label, sheet, r, c, text in facts["FORMAT"]:
            self.formats[label][(sheet, int(r), int(c))] = text
        self.hidden = {label: set() for label in self.paths}
        for label, sheet, col in facts["HIDDEN"]:
            self.hidden[label].add((sheet, int(col)))
        self.same = [(label, original) for label, original in facts["SAME"]]
        self.edited = [(label, original) for label, original in facts["EDITED"]]
        self.new_cells = [(label, (sheet, int(r), int(c)), path, (ssheet, int(sr), int(sc)))
                          for label, sheet, r, c, path, ssheet, sr, sc in facts["NEWCELL"]]
        self.written = {}
        for label, sheet, r, c in facts["WRITTEN"]:
            self.written.setdefault(label, set()).add((sheet, int(r), int(c)))


# Built-in number formats that LibreOffice writes in its own words (those of
# its English locale), as a format of the book's.
LO_BUILTIN = {14: "m/d/yyyy"}


def format_texts(text):
    """The texts of a number format as the module names it, in the words of
    the format and of LibreOffice."""
    if text.startswith("builtin:"):
        fid = int(text[8:])
        return [BUILTIN_FORMATS.get(fid, text)] + ([LO_BUILTIN[fid]] if fid in LO_BUILTIN else [])
    return [text]


def sheet_part_names(path):
    """{sheet name: part name} of a package, through its relationships."""
    import posixpath
    import xml.etree.ElementTree as ET

    def targets(z, rels, folder):
        out = {}
        for rel in ET.fromstring(z.read(rels)):
            target = rel.get("Target", "")
            out[rel.get("Id")] = (target.lstrip("/") if target.startswith("/") else
                                  posixpath.normpath(posixpath.join(folder, target)), rel.get("Type", ""))
        return out

    with zipfile.ZipFile(path) as z:
        book = next(t for t, kind in targets(z, "_rels/.rels", "").values() if kind.endswith("/officeDocument"))
        folder, name = posixpath.split(book)
        sheets = targets(z, posixpath.join(folder, "_rels", name + ".rels"), folder)
        root = ET.fromstring(z.read(book))
    return {e.get("name"): sheets[e.get("{%s}id" % R)][0] for e in root.iter("{%s}sheet" % MAIN)}


def cells_named(path, part, ref):
    """How many cell elements of the part carry the reference."""
    with zipfile.ZipFile(path) as z:
        text = z.read(part).decode("utf-8")
    return len(re.findall(r'<(?:\w+:)?c\b[^>]*\br="%s"' % re.escape(ref), text))


def ref(r, c):
    from openpyxl.utils import get_column_letter
    return "%s%d" % (get_column_letter(c + 1), r + 1)


def compare(folder, facts_path):
    checks = checklib.Checks()
    openpyxl_numbers = checklib.require_module("openpyxl.styles.numbers", "python3-openpyxl")
    BUILTIN_FORMATS.update(openpyxl_numbers.BUILTIN_FORMATS)
    facts = Facts(facts_path)
    with open(os.path.join(folder, "expected.json"), encoding="utf-8") as f:
        expected = json.load(f)
    files = []
    for path in [facts.paths[label] for label in facts.order] + [path for _, _, path, _ in facts.new_cells]:
        if path not in files:
            files.append(path)
    if not checks.check(files, "the module loaded books to compare"):
        checks.finish()
    made = checklib.convert(files, "xlsx", os.path.join(folder, "lo-xlsx"), os.path.join(folder, "lo-work"))
    # Books of one name in two folders would overwrite each other's conversion.
    checks.equal(len({os.path.basename(p) for p in files}), len(files), "the books have names of their own")
    read = {}
    for path in files:
        if checks.check(made[path] is not None, "LibreOffice converts " + path):
            read[path] = reading(made[path])

    forms = dict(FORMS)
    for label in facts.order:
        lo = read.get(facts.paths[label])
        if lo is None:
            continue
        checks.equal(facts.sheets[label], lo["sheets"], label + ": the module reads the sheets LibreOffice reads")
        # The sheets LibreOffice reads otherwise, in a book and its unchanged copy.
        form, _, copy = label.partition("/")
        otherwise = {sheet for f, sheet in LO_OTHERWISE if f == form and copy in ("", "same")}
        for sheet in sorted(otherwise):
            print("NOTE %s, sheet %s: %s" % (label, sheet, LO_OTHERWISE[(form, sheet)]))
        differ = differences({k: v for k, v in facts.cells[label].items() if k[0] not in otherwise},
                             {k: v for k, v in lo["cells"].items() if k[0] not in otherwise})
        checks.check(not differ, "%s: the module reads the cells LibreOffice reads (place, LibreOffice, module): %s"
                     % (label, differ[:6]))
        for at, text in sorted(facts.formats[label].items()):
            checks.check(lo["formats"].get(at) in format_texts(text),
                         "%s %s: the module reads the number format LibreOffice reads: module %r, LibreOffice %r"
                         % (label, at, text, lo["formats"].get(at)))
        sheets_read = set(facts.sheets[label])
        lo_hidden = {h for h in lo["hidden"] if h[0] in sheets_read}
        checks.equal(sorted(facts.hidden[label]), sorted(lo_hidden),
                     label + ": the module reads the hidden columns LibreOffice reads")

    # Every form book reads, in LibreOffice, as the table says it holds: the
    # fixture shows what its row means.
    plain = None
    for label in facts.order:
        if label not in forms:
            continue
        lo = read.get(facts.paths[label])
        if lo is None:
            continue
        if label == "plain":
            plain = lo
        checks.equal(lo["sheets"], expected["sheets"], label + ": LibreOffice reads the sheets of the table")
        otherwise = {sheet for f, sheet in LO_OTHERWISE if f == label}
        want = {(s, r, c): module_value(k, v) for s, r, c, k, v in expected["cells"] if s not in otherwise}
        differ = differences({k: v for k, v in lo["cells"].items() if k[0] not in otherwise}, want)
        checks.check(not differ, "%s: LibreOffice reads the cells of the table (place, table, LibreOffice): %s"
                     % (label, differ[:6]))
        for s, r, c, text in expected["formats"]:
            checks.equal(lo["formats"].get((s, r, c)), text, "%s %s!%s: LibreOffice reads the number format of the "
                         "table" % (label, s, ref(r, c)))
        checks.equal(sorted(lo["hidden"]), sorted((s, c) for s, c in expected["hidden"]),
                     label + ": LibreOffice reads the hidden columns of the table")
    if any(label in forms for label in facts.order) and checks.check(plain is not None,
                                                                     "LibreOffice reads the plain book"):
        for label in facts.order:
            lo = read.get(facts.paths[label])
            if label not in forms or lo is None:
                continue
            otherwise = {sheet for f, sheet in LO_OTHERWISE if f == label}
            looks = {k: v for k, v in lo["looks"].items() if k[0] not in otherwise}
            checks.equal(looks, {k: v for k, v in plain["looks"].items() if k[0] not in otherwise},
                         "%s: LibreOffice reads the looks of the plain book" % label)
            for what in ("names", "conditions", "merges", "references"):
                checks.equal(lo[what], plain[what], "%s: LibreOffice reads the %s of the plain book" % (label, what))

    # A copy reads as its original, but for the cells the script wrote. Where
    # LibreOffice reads the original otherwise than the rules, a copy saved
    # unchanged reads as the original in LibreOffice (a block kept as read)
    # or as the module reads it (the block's chosen branch written in its
    # place); after edits, the script's writes leave no such block.
    for label, original in facts.same + facts.edited:
        a, b = read.get(facts.paths[original]), read.get(facts.paths[label])
        if a is None or b is None:
            continue
        written = facts.written.get(label, set())
        edited = (label, original) in facts.edited
        otherwise = {sheet for f, sheet in LO_OTHERWISE if f == original}
        # (The script deletes the sheet Gone in the edited copies.)
        gone = {DELETED} if edited else set()
        for what in ("formats", "looks") + (() if edited else ("cells",)):
            kept = {k: v for k, v in a[what].items() if k not in written and k[0] not in otherwise | gone}
            got = {k: v for k, v in b[what].items() if k in kept}
            differ = [(k, kept[k], got.get(k)) for k in sorted(kept) if kept[k] != got.get(k)]
            checks.check(not differ, "%s: LibreOffice reads the %s of %s (place, original, copy): %s"
                         % (label, what, original, differ[:4]))
        for sheet in sorted(otherwise) if not edited else []:
            mine = {k: v for k, v in b["cells"].items() if k[0] == sheet}
            checks.check(not differences(mine, {k: v for k, v in a["cells"].items() if k[0] == sheet}) or
                         not differences(mine, {k: v for k, v in facts.cells[label].items() if k[0] == sheet}),
                         "%s, sheet %s: LibreOffice reads the copy as the original or as the module: %s" % (
                             label, sheet, sorted(mine.items())))
        for what in ("names", "conditions", "merges") + (() if edited else ("references",)):
            checks.equal(b[what], a[what], "%s: LibreOffice reads the %s of %s" % (label, what, original))
        if edited:
            # The references to the sheet deleted are gone from every formula
            # of the copy, wherever the formula stood in the original.
            checks.equal([r for r in b["references"] if DELETED in r[3]], [],
                         "%s: no formula names the deleted sheet %s" % (label, DELETED))
            checks.equal(len(b["references"]), len(a["references"]),
                         "%s: the references of %s, one for one" % (label, original))

    # openpyxl reads each book whose children stand out of their places
    # (PLACES), and the module's copies of it, as it reads the plain book and
    # its copies: the copies hold the children in the schema's places. Where
    # openpyxl reads the original otherwise (OPENPYXL_OTHERWISE), its copies
    # are held to the plain book's alone.
    direct = {}
    for label in facts.order:
        form, _, copy = label.partition("/")
        if form in OPENPYXL_OTHERWISE and not copy:
            print("NOTE %s: %s" % (label, OPENPYXL_OTHERWISE[form]))
        elif form in PLACES or form == "plain":
            direct[label] = reading(facts.paths[label])
    for label in sorted(direct):
        form, slash, copy = label.partition("/")
        twin = "plain" + slash + copy
        if form == "plain" or twin not in direct:
            continue
        a, b = direct[twin], direct[label]
        checks.check(not differences(b["cells"], a["cells"]), "%s: openpyxl reads the cells of %s: %s" % (
            label, twin, differences(b["cells"], a["cells"])[:4]))
        for what in ("sheets", "formats", "looks", "hidden", "names", "conditions", "merges", "references"):
            checks.equal(b[what], a[what], "%s: openpyxl reads the %s of %s" % (label, what, twin))

    # A cell given a copied format looks as the cell it was copied from.
    for label, at, source, source_at in facts.new_cells:
        a, b = read.get(source), read.get(facts.paths[label])
        if a is None or b is None:
            continue
        checks.equal(b["looks"].get(at, (None,))[:-1], a["looks"].get(source_at, (None,))[:-1],
                     "%s %s: LibreOffice shows the font, fill and border of the copied format" % (label, at))
        checks.equal(b["formats"].get(at), a["formats"].get(source_at),
                     "%s %s: LibreOffice shows the number format of the copied format" % (label, at))

    # A cell the script wrote stands once in the copy; one it cleared, nowhere.
    for label, places in sorted(facts.written.items()):
        parts = sheet_part_names(facts.paths[label])
        for sheet, r, c in sorted(places):
            n = cells_named(facts.paths[label], parts[sheet], ref(r, c))
            want = 1 if (sheet, r, c) in facts.cells[label] else 0
            checks.equal(n, want, "%s %s!%s: the cell elements of that place in the part" % (label, sheet, ref(r, c)))
    checks.finish()


def main(argv):
    if len(argv) in (3, 4) and argv[1] == "build":
        ONLY.extend(argv[3:])
        build(argv[2])
    elif len(argv) == 4 and argv[1] == "compare":
        compare(argv[2], argv[3])
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv)
