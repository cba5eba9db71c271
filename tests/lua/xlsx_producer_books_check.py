"""The books of xlsx_producer_books_test.lua: .xlsx packages as Gnumeric and
LibreOffice write them, and what the saved copies are to independent
readers.

    python3 xlsx_producer_books_check.py build DIR
        writes the books into DIR:
          gnumeric-rich.xlsx    Gnumeric's own (made here by ssconvert): a
                                rich text cell, which it writes as an inline
                                string whose plain runs have an empty rPr,
                                and a BMP picture, whose part it types
                                "image/bmp,image/x-bmp,image/x-MS-bmp"
          gnumeric-image.xlsx   Gnumeric's own: a picture of a kind it cannot
                                tell, whose part it types "image"
          gnumeric-runs.xlsx    built here as Gnumeric writes rich text, with
                                the empty run properties in both forms
                                (<rPr/> and <rPr></rPr>), in an inline string
                                and in the shared strings
          libreoffice-dates.xlsx  LibreOffice's own (made here from CSV):
                                dates, date1904="false" and its other
                                booleans as words
          libreoffice-filter.xlsx built here as LibreOffice writes an
                                autofilter whose custom filter has the
                                operator "**none**", its booleans as words
                                in every part
        and checks that each is what the test means it to be (the producer
        wrote the forms the test is about).
    python3 xlsx_producer_books_check.py compare ORIGINAL SAVED READERS WORKDIR
        the readers named (a comma-separated list of openpyxl, libreoffice,
        gnumeric) open both, the last two showing both alike (openpyxl
        refuses the operator "**none**", which the applications open);
        xlsx2csv reads both alike (the same dates);
        every boolean the original writes as a word ("true", "false") the
        saved copy writes as the same word; the content
        types of the original's parts and its filters' operators are saved
        as written.
    python3 xlsx_producer_books_check.py switched ORIGINAL SAVED
        the saved copy of libreoffice-filter.xlsx whose second sheet was
        made the active one writes the two tabSelected values it changed as
        0 and 1, every other boolean as the word it was read as.

Each command ends with the closing END line of tests/tools/checklib.py.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import warnings
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402
# The package's parts are written as the compatibility test writes them.
from xlsx_compat_check import DECL, XDR, content_types, relationships  # noqa: E402

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
REL = R + "/"
A = "http://schemas.openxmlformats.org/drawingml/2006/main"
SML = "application/vnd.openxmlformats-officedocument.spreadsheetml."

BMP_TYPE = "image/bmp,image/x-bmp,image/x-MS-bmp"


def write_package(path, parts):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts:
            z.writestr(name, data)


def bmp():
    """A picture of 2 by 2 pixels in the BMP form."""
    rows = b"".join(b"\x00\x00\xff\x00\xff\x00" + b"\x00\x00" for _ in range(2))
    header = struct.pack("<IiiHHIIiiII", 40, 2, 2, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 14 + len(header)) + header + rows


def picture_source(path, picture, extension, picture_type):
    """A book for Gnumeric to read: a rich text cell (a plain run, a bold
    run) in the shared strings, a number, and a picture anchored at B3."""
    sheet = (DECL + '<worksheet xmlns="%s" xmlns:r="%s"><sheetData>'
             '<row r="1"><c r="A1" t="s"><v>0</v></c></row>'
             '<row r="2"><c r="A2"><v>42.5</v></c></row>'
             '</sheetData><drawing r:id="rId1"/></worksheet>' % (MAIN, R))
    sst = (DECL + '<sst xmlns="%s" count="1" uniqueCount="1"><si>'
           '<r><t xml:space="preserve">Standard </t></r><r><rPr><b/></rPr><t>bold</t></r></si></sst>' % MAIN)
    drawing = (DECL + '<xdr:wsDr xmlns:xdr="%s" xmlns:a="%s" xmlns:r="%s"><xdr:oneCellAnchor>'
               '<xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>2</xdr:row>'
               '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx="190500" cy="190500"/>'
               '<xdr:pic><xdr:nvPicPr><xdr:cNvPr id="1" name="Picture 1"/><xdr:cNvPicPr/></xdr:nvPicPr>'
               '<xdr:blipFill><a:blip r:embed="rId1"/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>'
               '<xdr:spPr><a:prstGeom prst="rect"/></xdr:spPr></xdr:pic><xdr:clientData/>'
               '</xdr:oneCellAnchor></xdr:wsDr>' % (XDR, A, R))
    write_package(path, [
        ("[Content_Types].xml", content_types([
            ("/xl/workbook.xml", SML + "sheet.main+xml"),
            ("/xl/worksheets/sheet1.xml", SML + "worksheet+xml"),
            ("/xl/sharedStrings.xml", SML + "sharedStrings+xml"),
            ("/xl/drawings/drawing1.xml", "application/vnd.openxmlformats-officedocument.drawing+xml")],
            [(extension, picture_type)])),
        ("_rels/.rels", relationships([("rId1", REL, "officeDocument", "xl/workbook.xml")])),
        ("xl/workbook.xml", DECL + '<workbook xmlns="%s" xmlns:r="%s"><sheets>'
         '<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>' % (MAIN, R)),
        ("xl/_rels/workbook.xml.rels", relationships([
            ("rId1", REL, "worksheet", "worksheets/sheet1.xml"),
            ("rId2", REL, "sharedStrings", "sharedStrings.xml")])),
        ("xl/worksheets/sheet1.xml", sheet),
        ("xl/worksheets/_rels/sheet1.xml.rels", relationships([("rId1", REL, "drawing", "../drawings/drawing1.xml")])),
        ("xl/sharedStrings.xml", sst),
        ("xl/drawings/drawing1.xml", drawing),
        ("xl/drawings/_rels/drawing1.xml.rels", relationships([("rId1", REL, "image", "../media/image1." + extension)])),
        ("xl/media/image1." + extension, picture),
    ])


def ssconvert(source, target):
    program = shutil.which("ssconvert")
    if not program:
        checklib.skip("Gnumeric (ssconvert) is not installed")
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    subprocess.run([program, source, target], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=300)
    return os.path.exists(target)


def gnumeric_runs(path):
    """Rich text as Gnumeric writes it: an inline string whose plain runs
    have an empty rPr (and a last run without text), here in both forms of
    an empty element; the same runs in the shared strings."""
    sheet = (DECL + '<worksheet xmlns="%s" xmlns:r="%s" xmlns:gnmx="http://www.gnumeric.org/ext/spreadsheetml">\n'
             '  <sheetData>\n'
             '    <row r="1" spans="1:2">\n'
             '      <c r="A1" t="inlineStr">\n'
             '        <is>\n'
             '          <r>\n            <rPr/>\n            <t>Standard </t>\n          </r>\n'
             '          <r>\n            <rPr>\n              <b val="true"/>\n            </rPr>\n'
             '            <t>bold</t>\n          </r>\n'
             '          <r>\n            <rPr></rPr>\n            <t> and plain</t>\n          </r>\n'
             '          <r>\n            <rPr/>\n            <t/>\n          </r>\n'
             '        </is>\n'
             '      </c>\n'
             '      <c r="B1" t="s">\n        <v>0</v>\n      </c>\n'
             '    </row>\n'
             '  </sheetData>\n'
             '</worksheet>\n' % (MAIN, R))
    sst = (DECL + '<sst xmlns="%s" count="1" uniqueCount="1"><si><r><rPr></rPr><t xml:space="preserve">Shared </t></r>'
           '<r><rPr><i val="true"/></rPr><t>italic</t></r><r><rPr/><t/></r></si></sst>' % MAIN)
    write_package(path, [
        ("[Content_Types].xml", content_types([
            ("/xl/workbook.xml", SML + "sheet.main+xml"),
            ("/xl/worksheets/sheet1.xml", SML + "worksheet+xml"),
            ("/xl/sharedStrings.xml", SML + "sharedStrings+xml")])),
        ("_rels/.rels", relationships([("rId1", REL, "officeDocument", "xl/workbook.xml")])),
        ("xl/workbook.xml", DECL + '<workbook xmlns="%s" xmlns:r="%s"><workbookPr date1904="0"/><sheets>'
         '<sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets></workbook>' % (MAIN, R)),
        ("xl/_rels/workbook.xml.rels", relationships([
            ("rId1", REL, "worksheet", "worksheets/sheet1.xml"),
            ("rId2", REL, "sharedStrings", "sharedStrings.xml")])),
        ("xl/worksheets/sheet1.xml", sheet),
        ("xl/sharedStrings.xml", sst),
    ])


def libreoffice_filter(path):
    """A book as LibreOffice writes it, with an autofilter whose second
    custom filter has the operator "**none**" (a value of its own, outside
    the enumeration), and its booleans as words in every part."""
    workbook = (DECL + '<workbook xmlns="%s" xmlns:r="%s"><fileVersion appName="Calc"/>'
                '<workbookPr backupFile="false" showObjects="all" date1904="false"/><workbookProtection/>'
                '<bookViews><workbookView showHorizontalScroll="true" showVerticalScroll="true" '
                'showSheetTabs="true" xWindow="0" yWindow="0" windowWidth="16384" windowHeight="8192" '
                'tabRatio="500" firstSheet="0" activeTab="0"/></bookViews>'
                '<sheets><sheet name="Sheet1" sheetId="1" state="visible" r:id="rId2"/>'
                '<sheet name="Sheet2" sheetId="2" state="visible" r:id="rId4"/></sheets>'
                '<definedNames><definedName function="false" hidden="true" localSheetId="0" '
                'name="_xlnm._FilterDatabase" vbProcedure="false" workbookParameter="false" xlm="false">'
                'Sheet1!$A$1:$B$4</definedName></definedNames>'
                '<calcPr iterateCount="100" refMode="A1" iterate="false" iterateDelta="0.001"/></workbook>'
                % (MAIN, R))
    styles = (DECL + '<styleSheet xmlns="%s"><numFmts count="1"><numFmt numFmtId="164" formatCode="General"/>'
              '</numFmts><fonts count="1"><font><sz val="10"/><name val="Arial"/><family val="2"/></font></fonts>'
              '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill '
              'patternType="gray125"/></fill></fills><borders count="1"><border diagonalUp="false" '
              'diagonalDown="false"><left/><right/><top/><bottom/><diagonal/></border></borders>'
              '<cellStyleXfs count="1"><xf numFmtId="164" fontId="0" fillId="0" borderId="0" applyFont="true" '
              'applyBorder="true" applyAlignment="true" applyProtection="true"><alignment horizontal="general" '
              'vertical="bottom" textRotation="0" wrapText="false" indent="0" shrinkToFit="false"/>'
              '<protection locked="true" hidden="false"/></xf></cellStyleXfs><cellXfs count="2">'
              '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyFont="false" '
              'applyBorder="false" applyAlignment="false" applyProtection="false"><alignment horizontal="general" '
              'vertical="bottom" textRotation="0" wrapText="false" indent="0" shrinkToFit="false"/>'
              '<protection locked="true" hidden="false"/></xf>'
              '<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyFont="false" '
              'applyBorder="false" applyAlignment="false" applyProtection="false"/></cellXfs>'
              '<cellStyles count="1"><cellStyle name="Default" xfId="0" builtinId="0"/></cellStyles>'
              '</styleSheet>' % MAIN)
    row = ('<row r="%d" customFormat="false" ht="12.8" hidden="false" customHeight="false" outlineLevel="0" '
           'collapsed="false">')
    sheet = (DECL + '<worksheet xmlns="%s" xmlns:r="%s"><sheetPr filterMode="false">' % (MAIN, R) +
             '<pageSetUpPr fitToPage="false"/></sheetPr><dimension ref="A1:B4"/><sheetViews>'
             '<sheetView showFormulas="false" showGridLines="true" showRowColHeaders="true" showZeros="true" '
             'rightToLeft="false" tabSelected="true" showOutlineSymbols="true" defaultGridColor="true" '
             'view="normal" topLeftCell="A1" colorId="64" zoomScale="100" zoomScaleNormal="100" '
             'zoomScalePageLayoutView="100" workbookViewId="0"><selection pane="topLeft" activeCell="A1" '
             'activeCellId="0" sqref="A1"/></sheetView></sheetViews><sheetFormatPr defaultColWidth="11.53515625" '
             'defaultRowHeight="12.8" zeroHeight="false" outlineLevelRow="0" outlineLevelCol="0"/>'
             '<cols><col collapsed="false" customWidth="false" hidden="false" outlineLevel="0" max="2" min="1" '
             'style="0" width="11.52"/></cols><sheetData>'
             + row % 1 + '<c r="A1" s="0" t="s"><v>0</v></c><c r="B1" s="0" t="s"><v>1</v></c></row>'
             + row % 2 + '<c r="A2" s="1" t="n"><v>36526</v></c><c r="B2" s="0" t="n"><v>1</v></c></row>'
             + row % 3 + '<c r="A3" s="1" t="n"><v>45306</v></c><c r="B3" s="0" t="n"><f aca="false">B2+1</f>'
             '<v>2</v></c></row>'
             + row % 4 + '<c r="A4" s="1" t="n"><v>1</v></c><c r="B4" s="0" t="n"><v>3</v></c></row>'
             '</sheetData><autoFilter ref="A1:B4"><filterColumn colId="1"><customFilters and="true">'
             '<customFilter operator="greaterThan" val="1"/><customFilter operator="**none**" val=""/>'
             '</customFilters></filterColumn></autoFilter><printOptions headings="false" gridLines="false" '
             'gridLinesSet="true" horizontalCentered="false" verticalCentered="false"/><pageMargins '
             'left="0.7875" right="0.7875" top="1.05277777777778" bottom="1.05277777777778" header="0.7875" '
             'footer="0.7875"/><pageSetup paperSize="9" scale="100" fitToWidth="1" fitToHeight="1" '
             'pageOrder="downThenOver" orientation="portrait" blackAndWhite="false" draft="false" '
             'cellComments="none" horizontalDpi="300" verticalDpi="300" copies="1"/><headerFooter '
             'differentFirst="false" differentOddEven="false"><oddHeader>&amp;C&amp;&quot;Times New Roman,'
             'Regular&quot;&amp;12&amp;A</oddHeader><oddFooter>&amp;C&amp;&quot;Times New Roman,Regular&quot;'
             '&amp;12Page &amp;P</oddFooter></headerFooter></worksheet>')
    second = (DECL + '<worksheet xmlns="%s" xmlns:r="%s"><sheetPr filterMode="false">' % (MAIN, R) +
              '<pageSetUpPr fitToPage="false"/></sheetPr><dimension ref="A1:A1"/><sheetViews>'
              '<sheetView showFormulas="false" showGridLines="true" showRowColHeaders="true" showZeros="true" '
              'rightToLeft="false" tabSelected="false" showOutlineSymbols="true" defaultGridColor="true" '
              'view="normal" topLeftCell="A1" colorId="64" zoomScale="100" zoomScaleNormal="100" '
              'zoomScalePageLayoutView="100" workbookViewId="0"><selection pane="topLeft" activeCell="A1" '
              'activeCellId="0" sqref="A1"/></sheetView></sheetViews><sheetFormatPr defaultColWidth="11.53515625" '
              'defaultRowHeight="12.8" zeroHeight="false" outlineLevelRow="0" outlineLevelCol="0"/><sheetData>'
              + row % 1 + '<c r="A1" s="0" t="n"><v>7</v></c></row></sheetData><printOptions headings="false" '
              'gridLines="false" gridLinesSet="true" horizontalCentered="false" verticalCentered="false"/>'
              '<pageMargins left="0.7875" right="0.7875" top="1.05277777777778" bottom="1.05277777777778" '
              'header="0.7875" footer="0.7875"/></worksheet>')
    sst = (DECL + '<sst xmlns="%s" count="2" uniqueCount="2"><si><t xml:space="preserve">Date</t></si>'
           '<si><t xml:space="preserve">Amount</t></si></sst>' % MAIN)
    write_package(path, [
        ("[Content_Types].xml", content_types([
            ("/xl/workbook.xml", SML + "sheet.main+xml"),
            ("/xl/styles.xml", SML + "styles+xml"),
            ("/xl/worksheets/sheet1.xml", SML + "worksheet+xml"),
            ("/xl/worksheets/sheet2.xml", SML + "worksheet+xml"),
            ("/xl/sharedStrings.xml", SML + "sharedStrings+xml")])),
        ("_rels/.rels", relationships([("rId1", REL, "officeDocument", "xl/workbook.xml")])),
        ("xl/workbook.xml", workbook),
        ("xl/_rels/workbook.xml.rels", relationships([
            ("rId1", REL, "styles", "styles.xml"),
            ("rId2", REL, "worksheet", "worksheets/sheet1.xml"),
            ("rId3", REL, "sharedStrings", "sharedStrings.xml"),
            ("rId4", REL, "worksheet", "worksheets/sheet2.xml")])),
        ("xl/styles.xml", styles),
        ("xl/worksheets/sheet1.xml", sheet),
        ("xl/worksheets/sheet2.xml", second),
        ("xl/sharedStrings.xml", sst),
    ])


def part(path, name):
    with zipfile.ZipFile(path) as z:
        return z.read(name).decode("utf-8")


def content_type_rows(path):
    """The Default and Override rows of a package's content types, as
    (kind, extension or part name, content type)."""
    text = part(path, "[Content_Types].xml")
    rows = []
    for m in re.finditer(r'<(Default|Override)\s([^>]*)/>', text):
        attrs = dict(re.findall(r'(\w+)="([^"]*)"', m.group(2)))
        rows.append((m.group(1), attrs.get("Extension") or attrs.get("PartName"), attrs.get("ContentType")))
    return rows


def build(folder):
    checks = checklib.Checks()
    work = os.path.join(folder, "work")
    os.makedirs(work, exist_ok=True)

    rich = os.path.join(folder, "gnumeric-rich.xlsx")
    source = os.path.join(work, "rich-source.xlsx")
    picture_source(source, bmp(), "bmp", "image/bmp")
    if checks.check(ssconvert(source, rich), "Gnumeric converts the rich text book"):
        sheet = part(rich, "xl/worksheets/sheet1.xml")
        checks.check('t="inlineStr"' in sheet and re.search(r"<rPr\s*/>", sheet) is not None,
                     "Gnumeric writes the rich text as an inline string with an empty rPr")
        checks.check(any(t == BMP_TYPE for _, _, t in content_type_rows(rich)),
                     "Gnumeric types the BMP picture %s: %s" % (BMP_TYPE, content_type_rows(rich)))

    image = os.path.join(folder, "gnumeric-image.xlsx")
    source = os.path.join(work, "image-source.xlsx")
    picture_source(source, b"\x01\x00\x00\x00 no picture Gnumeric knows", "emf", "image/x-emf")
    if checks.check(ssconvert(source, image), "Gnumeric converts the book of an unknown picture"):
        checks.check(any(t == "image" for _, _, t in content_type_rows(image)),
                     'Gnumeric types the unknown picture "image": %s' % content_type_rows(image))

    gnumeric_runs(os.path.join(folder, "gnumeric-runs.xlsx"))
    libreoffice_filter(os.path.join(folder, "libreoffice-filter.xlsx"))

    csv_path = os.path.join(work, "libreoffice-dates.csv")
    with open(csv_path, "w", encoding="utf-8") as f:
        f.write("Date,Amount\n2024-01-15,1.5\n1999-12-31,2\n1904-01-02,3\n")
    made = checklib.convert([csv_path], "xlsx", folder, os.path.join(work, "lo"))[csv_path]
    if checks.check(made is not None, "LibreOffice converts the CSV of dates"):
        checks.check('date1904="false"' in part(made, "xl/workbook.xml"),
                     'LibreOffice writes date1904="false"')
    checks.finish()


BOOLEAN_WORD = re.compile(r'\s([\w:]+)="(true|false)"')


def xlsx2csv(path):
    program = shutil.which("xlsx2csv")
    if not program:
        checklib.skip("xlsx2csv is not installed")
    r = subprocess.run([program, "--all", path], capture_output=True, text=True, timeout=300)
    return r.returncode, r.stdout, r.stderr


def shown_by(program, path, work):
    """What Gnumeric or LibreOffice shows of a book's first sheet, as CSV
    text; None when it makes nothing of it."""
    if program == "libreoffice":
        made = checklib.convert([path], "csv:Text - txt - csv (StarCalc):44,34,76", os.path.join(work, "csv"),
                                os.path.join(work, "lo"))[path]
    else:
        os.makedirs(work, exist_ok=True)
        made = os.path.join(work, os.path.basename(path) + ".csv")
        if not ssconvert(path, made):
            made = None
    if made is None:
        return None
    with open(made, encoding="utf-8") as f:
        return f.read()


def compare(original, saved, readers, work):
    checks = checklib.Checks()
    if "openpyxl" in readers:
        openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
        for path in (original, saved):
            try:
                with warnings.catch_warnings():
                    warnings.simplefilter("ignore")
                    openpyxl.load_workbook(path)
                checks.check(True, "openpyxl opens " + path)
            except Exception as e:  # any failure to read is the finding
                checks.fail("openpyxl cannot read %s: %s" % (path, e))
    for program in ("libreoffice", "gnumeric"):
        if program in readers:
            os.makedirs(os.path.join(work, program), exist_ok=True)
            a = shown_by(program, original, os.path.join(work, program, "original"))
            b = shown_by(program, saved, os.path.join(work, program, "saved"))
            checks.check(a is not None, "%s opens %s" % (program, original))
            checks.check(b is not None, "%s opens %s" % (program, saved))
            checks.equal(b, a, "what %s shows of the saved copy" % program)
    status_a, text_a, err_a = xlsx2csv(original)
    status_b, text_b, err_b = xlsx2csv(saved)
    checks.equal(status_a, 0, "xlsx2csv reads the original: " + err_a)
    checks.equal(status_b, 0, "xlsx2csv reads the saved copy: " + err_b)
    checks.equal(text_b, text_a, "what xlsx2csv reads of the saved copy (its dates too)")
    with zipfile.ZipFile(original) as za, zipfile.ZipFile(saved) as zb:
        names = set(zb.namelist())
        for name in za.namelist():
            if not name.endswith((".xml", ".rels")) or name not in names:
                continue
            a = za.read(name).decode("utf-8")
            b = zb.read(name).decode("utf-8")
            # (The attributes of an element in the order of the schema.)
            checks.equal(sorted(BOOLEAN_WORD.findall(b)), sorted(BOOLEAN_WORD.findall(a)),
                         "the booleans written as words in part " + name)
    saved_types = content_type_rows(saved)
    for row in content_type_rows(original):
        checks.check(row in saved_types, "the saved copy keeps the content type %s" % (row,))
    operators = re.compile(r'<customFilter\s[^>]*operator="([^"]*)"')
    a, b = part(original, "xl/worksheets/sheet1.xml"), part(saved, "xl/worksheets/sheet1.xml")
    checks.equal(operators.findall(b), operators.findall(a), "the filter operators of the saved copy")
    checks.finish()


def switched(original, saved):
    """The saved copy of the book whose second sheet was made the active
    one: the two values the book changed are written as it writes values,
    1 and 0; every other boolean as it was read."""
    checks = checklib.Checks()
    for name, was, now in (("xl/worksheets/sheet1.xml", "true", "0"), ("xl/worksheets/sheet2.xml", "false", "1")):
        a, b = part(original, name), part(saved, name)
        selected = re.compile(r'\stabSelected="([^"]*)"')
        checks.equal(selected.findall(a), [was], "tabSelected read in " + name)
        checks.equal(selected.findall(b), [now], "tabSelected written in " + name)
        words = [w for w in BOOLEAN_WORD.findall(a) if w[0] != "tabSelected"]
        checks.equal(sorted(BOOLEAN_WORD.findall(b)), sorted(words), "the other booleans written as words in " + name)
    checks.finish()


def main(argv):
    if len(argv) == 3 and argv[1] == "build":
        build(argv[2])
    elif len(argv) == 6 and argv[1] == "compare":
        compare(argv[2], argv[3], argv[4].split(","), argv[5])
    elif len(argv) == 4 and argv[1] == "switched":
        switched(argv[2], argv[3])
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv)
