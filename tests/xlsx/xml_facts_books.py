"""Books for xml_facts_test.cpp, and what openpyxl and LibreOffice read in
them. Each book is written by made_books.write_xlsx with the part a case
is about given as its bytes, so that it holds exactly the markup of the
case.

    xml_facts_books.py make FOLDER
        writes the books below and prints, one line a book, what openpyxl
        reads of it:
          protection <case> <0|1>
            chart<case>.xlsx: a worksheet "Data" and a chart sheet "Chart"
            whose part is the case's; openpyxl's
            chartsheets[0].sheetProtection.content, 1 for a true value
          theme <case> <12 colours|none>
            theme<case>.xlsx: a sheet whose cells A1:A12 are filled with
            the theme colours 0 to 11, and the case's theme part; the
            colours of the scheme of openpyxl's loaded_theme as its users
            read them (xml.etree: the srgbClr val or the sysClr lastClr of
            each colour of the first clrScheme of themeElements), in the
            order of theme colour indexes (lt1 dk1 lt2 dk2 accent1..6 hlink
            folHlink), or none when the scheme does not tell them all
          kind <case> <worksheet|chartsheet> <rows>
            kind<case>.xlsx: a book whose sheet "Odd" is the case's part,
            declared and related as the case says; the kind openpyxl reads
            the sheet as and the number of rows of cells it finds there,
            or "refused (<exception>)" when it cannot open the book
    xml_facts_books.py read SHEET FILE...
        prints what openpyxl reads of the sheet of each book, each line
        beginning with the book's file name: the kind it reads the sheet
        as, and what the package says of its part (its content type, the
        last word of the type of the workbook's relationship that names it):
          <file> kind <worksheet|chartsheet> type <content type> relationship <word>
        then, for a worksheet, its cells as openpyxl reads them and as
        LibreOffice shows them once it converts the book to CSV (one run for
        all the books), one line a cell that holds something:
          <file> openpyxl <A1 reference> <value>
          <file> lo <A1 reference> <value>

Ends with the closing END line of tests/tools/checklib.py; a book openpyxl
cannot open fails the checker.
"""
import csv
import os
import sys
import warnings
import xml.etree.ElementTree as ET
import zipfile

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.environ.get("CELVO_TOOLS", os.path.join(here, "..", "tools")))
sys.path.insert(0, os.path.join(here, "..", "lua"))
import checklib  # noqa: E402
from made_books import DOC_REL, MAIN, PKG_REL, write_xlsx  # noqa: E402

DRAWING = "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
TYPE = "application/vnd.openxmlformats-officedocument."
CHARTSHEET_TYPE = TYPE + "spreadsheetml.chartsheet+xml"
WORKSHEET_TYPE = TYPE + "spreadsheetml.worksheet+xml"
UTF8 = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
UTF16 = '<?xml version="1.0" encoding="UTF-16" standalone="yes"?>\n'


def utf8(text):
    return (UTF8 + text).encode("utf-8")


def utf16(text, big_endian):
    """The text as UTF-16 with its byte order mark, declared so."""
    return (b"\xFE\xFF" if big_endian else b"\xFF\xFE") + (UTF16 + text).encode(
        "utf-16-be" if big_endian else "utf-16-le")


# ---- the package around the parts of a case ------------------------------------


def styles(fills):
    """A styles part whose cell formats 1 to len(fills) fill with the solid
    fill colours given (colour elements' attributes)."""
    fill_list = "".join('<fill><patternFill patternType="solid"><fgColor %s/></patternFill></fill>' % f for f in fills)
    xfs = "".join('<xf numFmtId="0" fontId="0" fillId="%d" borderId="0" xfId="0" applyFill="1"/>' % (i + 2)
                  for i in range(len(fills)))
    return ('<styleSheet xmlns="%s"><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
            '<fills count="%d"><fill><patternFill patternType="none"/></fill>'
            '<fill><patternFill patternType="gray125"/></fill>%s</fills>'
            '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
            '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
            '<cellXfs count="%d"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>%s</cellXfs>'
            '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>'
            % (MAIN, len(fills) + 2, fill_list, len(fills) + 1, xfs))


def worksheet(rows):
    return '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (MAIN, rows)


# The parts a chart sheet relates, for the sheet of that number: its
# relationships, naming an empty drawing (openpyxl reads a chart sheet's
# drawing through them).
def drawing_parts(sheet):
    return [("worksheets/_rels/sheet%d.xml.rels" % sheet, None, None,
             '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/drawing" Target="../drawings/drawing1.xml"/>'
             '</Relationships>' % (PKG_REL, DOC_REL)),
            ("drawings/drawing1.xml", TYPE + "drawing+xml", None,
             '<xdr:wsDr xmlns:xdr="%s" xmlns:a="%s"/>' % (DRAWING, A))]


# ---- chart sheets and their protection -------------------------------------------

VIEW = '<sheetView workbookViewId="0"/>'


def chartsheet(protection, views=VIEW, after=""):
    """A chart sheet part's markup: its views, then `protection` where the
    schema places the sheet protection, its drawing, then `after`."""
    return ('<chartsheet xmlns="%s" xmlns:r="%s"><sheetPr/><sheetViews>%s</sheetViews>%s'
            '<drawing r:id="rId1"/>%s</chartsheet>' % (MAIN, DOC_REL, views, protection, after))


PROTECTED = '<sheetProtection content="1" objects="1"/>'

# (case, part bytes); a chart sheet part each. Those that openpyxl reads
# alike come first; the text search of the part's first 64 KiB disagreed
# with it on the others.
CHART_CASES = [
    ("content-1", utf8(chartsheet(PROTECTED))),
    ("content-true", utf8(chartsheet('<sheetProtection content="true"/>'))),
    ("content-0", utf8(chartsheet('<sheetProtection content="0" objects="1"/>'))),
    ("no-element", utf8(chartsheet(""))),
    ("prefixed", utf8(chartsheet('<x:sheetProtection xmlns:x="%s" content="1"/>' % MAIN))),
    ("in-a-comment", utf8(chartsheet("<!-- %s -->" % PROTECTED))),
    ("in-another-value", utf8(chartsheet('<sheetProtection objects="1" algorithmName=" content=\'1\'"/>'))),
    ("past-64-KiB", utf8(chartsheet(PROTECTED, views=VIEW * 3000))),
    ("spaced-true", utf8(chartsheet('<sheetProtection content=" true "/>'))),
    ("character-reference", utf8(chartsheet('<sheetProtection content="&#49;"/>'))),
    ("utf-16-le", utf16(chartsheet(PROTECTED), False)),
    ("utf-16-be", utf16(chartsheet(PROTECTED), True)),
    # What the engine decides where openpyxl reads otherwise (the test
    # holds the engine's answers; openpyxl's are printed for the record).
    ("value-yes", utf8(chartsheet('<sheetProtection content="yes"/>'))),
    ("after-its-place", utf8(chartsheet("", after=PROTECTED))),
]


def chart_book(path, part):
    write_xlsx(path, [("Data", None, '<row r="1"><c r="A1"><v>1</v></c></row>'),
                      ("Chart", None, part, CHARTSHEET_TYPE, "chartsheet")], parts_of_book=drawing_parts(2))


def openpyxl_protection(path):
    wb = openpyxl.load_workbook(path)
    protection = wb.chartsheets[0].sheetProtection
    return 1 if protection is not None and protection.content else 0


# ---- theme colours -------------------------------------------------------------------

SCHEME_ORDER = ["dk1", "lt1", "dk2", "lt2", "accent1", "accent2", "accent3", "accent4", "accent5", "accent6",
                "hlink", "folHlink"]
# Theme colour indexes name light 1 and dark 1 first, the scheme lists dark 1 first.
INDEX_ORDER = ["lt1", "dk1", "lt2", "dk2", "accent1", "accent2", "accent3", "accent4", "accent5", "accent6",
               "hlink", "folHlink"]
# Twelve colours, each one of the colours of a new .xls book's palette (so
# that a copy into one keeps it exactly); sysClr for the first two, as the
# applications write them.
COLOURS = {"dk1": "000000", "lt1": "FFFFFF", "dk2": "000080", "lt2": "C0C0C0", "accent1": "FF0000",
           "accent2": "00FF00", "accent3": "0000FF", "accent4": "FFFF00", "accent5": "FF00FF",
           "accent6": "00FFFF", "hlink": "800000", "folHlink": "008000"}


def scheme(comment="", reference=False):
    """The colour scheme; `comment` stands before its first colour, and
    with `reference` the first digit of accent 1 is a character reference."""
    out = ['<a:clrScheme name="Cases">', comment]
    for name in SCHEME_ORDER:
        value = COLOURS[name]
        if name == "dk1":
            colour = '<a:sysClr val="windowText" lastClr="%s"/>' % value
        elif name == "lt1":
            colour = '<a:sysClr val="window" lastClr="%s"/>' % value
        elif name == "accent1" and reference:
            colour = '<a:srgbClr val="&#70;F0000"/>'
        else:
            colour = '<a:srgbClr val="%s"/>' % value
        out.append("<a:%s>%s</a:%s>" % (name, colour, name))
    out.append("</a:clrScheme>")
    return "".join(out)


def theme(before="", comment="", reference=False):
    return ('<a:theme xmlns:a="%s" name="Cases">%s<a:themeElements>%s'
            '<a:fontScheme name="Cases"><a:majorFont><a:latin typeface="Calibri"/><a:ea typeface=""/>'
            '<a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/>'
            '<a:cs typeface=""/></a:minorFont></a:fontScheme>'
            '<a:fmtScheme name="Cases"><a:fillStyleLst/><a:lnStyleLst/><a:effectStyleLst/><a:bgFillStyleLst/>'
            '</a:fmtScheme></a:themeElements></a:theme>' % (A, before, scheme(comment, reference)))


THEME_CASES = [
    ("plain", utf8(theme())),
    ("in-a-comment", utf8(theme(comment='<!-- <a:accent1><a:srgbClr val="00FF00"/></a:accent1> -->'))),
    ("past-64-KiB", utf8(theme(before="<!-- %s -->" % ("padding " * 9000)))),
    ("utf-16-le", utf16(theme(), False)),
    ("character-reference", utf8(theme(reference=True))),
]


def theme_book(path, part):
    rows = "".join('<row r="%d"><c r="A%d" s="%d"><v>%d</v></c></row>' % (i + 1, i + 1, i + 1, i) for i in range(12))
    write_xlsx(path, [("Colours", None, rows)], styles=styles(['theme="%d"' % i for i in range(12)]),
               parts_of_book=[("theme/theme1.xml", TYPE + "theme+xml", "theme", part)])


def openpyxl_theme(path):
    """The scheme's colours as openpyxl's users read them from loaded_theme."""
    wb = openpyxl.load_workbook(path)
    if not wb.loaded_theme:
        return "none"
    root = ET.fromstring(wb.loaded_theme)
    found = root.find("{%s}themeElements/{%s}clrScheme" % (A, A))
    if found is None:
        return "none"
    colours = {}
    for name in SCHEME_ORDER:
        element = found.find("{%s}%s" % (A, name))
        choice = element[0] if element is not None and len(element) else None
        value = None
        if choice is not None and choice.tag == "{%s}srgbClr" % A:
            value = choice.get("val")
        elif choice is not None and choice.tag == "{%s}sysClr" % A:
            value = choice.get("lastClr")
        if value is None:
            return "none"
        colours[name] = value.upper()
    return " ".join(colours[name] for name in INDEX_ORDER)


# ---- parts whose content type, relationship and root element disagree ---------

# The cells of the worksheet "Odd": 13 rows, a text and a number each.
ODD_ROWS = "".join('<row r="%d"><c r="A%d" t="inlineStr"><is><t>row %d</t></is></c><c r="B%d"><v>%d</v></c></row>'
                   % (r, r, r, r, r * 10) for r in range(1, 14))

# (case, content type, relationship type word, part bytes) of the sheet
# "Odd", which the workbook lists second and shows.
KIND_CASES = [
    ("worksheet-typed-chart", CHARTSHEET_TYPE, "worksheet", utf8(worksheet(ODD_ROWS))),
    ("worksheet-claimed-chart", CHARTSHEET_TYPE, "chartsheet", utf8(worksheet(ODD_ROWS))),
    ("worksheet-related-chart", WORKSHEET_TYPE, "chartsheet", utf8(worksheet(ODD_ROWS))),
    ("worksheet-typed-xml", "application/xml", "worksheet", utf8(worksheet(ODD_ROWS))),
    ("chart-typed-worksheet", WORKSHEET_TYPE, "worksheet", utf8(chartsheet(PROTECTED))),
    ("dialog-typed-chart", CHARTSHEET_TYPE, "worksheet",
     utf8('<dialogsheet xmlns="%s"><sheetViews>%s</sheetViews></dialogsheet>' % (MAIN, VIEW))),
]


def kind_book(path, content_type, relationship, part):
    write_xlsx(path, [("Data", None, '<row r="1"><c r="A1"><v>1</v></c></row>'),
                      ("Odd", None, part, content_type, relationship)], parts_of_book=drawing_parts(2))


def openpyxl_kind(path):
    try:
        wb = openpyxl.load_workbook(path)
    except Exception as e:  # what openpyxl makes of the case is the finding
        return "refused (%s)" % type(e).__name__
    sheet = wb["Odd"]
    if sheet.__class__.__name__ == "Chartsheet":
        return "chartsheet 0"
    return "worksheet %d" % sum(1 for row in sheet.iter_rows() if any(c.value is not None for c in row))


# ---- the checker -------------------------------------------------------------------


def make(folder):
    for case, part in CHART_CASES:
        path = os.path.join(folder, "chart%s.xlsx" % case)
        chart_book(path, part)
        print("protection %s %d" % (case, openpyxl_protection(path)))
    for case, part in THEME_CASES:
        path = os.path.join(folder, "theme%s.xlsx" % case)
        theme_book(path, part)
        print("theme %s %s" % (case, openpyxl_theme(path)))
    for case, content_type, relationship, part in KIND_CASES:
        path = os.path.join(folder, "kind%s.xlsx" % case)
        kind_book(path, content_type, relationship, part)
        print("kind %s %s" % (case, openpyxl_kind(path)))


def read(sheet_name, paths):
    work = os.path.join(os.path.dirname(os.path.abspath(paths[0])), "lo-read")
    shown = []
    for path in paths:
        name = os.path.basename(path)
        wb = openpyxl.load_workbook(path)
        sheet = wb[sheet_name]
        kind = "chartsheet" if sheet.__class__.__name__ == "Chartsheet" else "worksheet"
        with zipfile.ZipFile(path) as z:
            book = ET.fromstring(z.read("xl/workbook.xml"))
            rels = ET.fromstring(z.read("xl/_rels/workbook.xml.rels"))
            types = ET.fromstring(z.read("[Content_Types].xml"))
        rid = next(e.get("{%s}id" % DOC_REL) for e in book.iter("{%s}sheet" % MAIN) if e.get("name") == sheet_name)
        rel = next(e for e in rels if e.get("Id") == rid)
        part = "/xl/" + rel.get("Target")
        content_type = next((e.get("ContentType") for e in types if e.get("PartName") == part), "(none)")
        print("%s kind %s type %s relationship %s" % (name, kind, content_type, rel.get("Type").rsplit("/", 1)[1]))
        if kind != "worksheet":
            continue
        for row in sheet.iter_rows():
            for c in row:
                if c.value is not None:
                    print("%s openpyxl %s %s" % (name, c.coordinate, c.value))
        shown.append((path, wb.sheetnames.index(sheet_name) + 1))
    # LibreOffice writes the sheet of that number (counted from 1) to a file
    # named after the book and the sheet; the books whose sheet has one
    # number are converted in one run.
    for number in sorted({n for _, n in shown}):
        books = [path for path, n in shown if n == number]
        checklib.convert(books, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,%d" % number,
                         os.path.join(work, "csv"), os.path.join(work, "work"))
        for path in books:
            name = os.path.basename(path)
            made = os.path.join(work, "csv", "%s-%s.csv" % (os.path.splitext(name)[0], sheet_name))
            if not os.path.exists(made):
                print("%s lo none" % name)
                continue
            with open(made, encoding="utf-8", newline="") as f:
                for r, values in enumerate(csv.reader(f)):
                    for col, value in enumerate(values):
                        if value != "":
                            print("%s lo %s%d %s" % (name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ"[col], r + 1, value))


openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
warnings.simplefilter("ignore")
if sys.argv[1] == "make":
    make(sys.argv[2])
elif sys.argv[1] == "read":
    checklib.soffice()
    read(sys.argv[2], sys.argv[3:])
else:
    sys.exit("unknown command " + sys.argv[1])
checklib.end()
