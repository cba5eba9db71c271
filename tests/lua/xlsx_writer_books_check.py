"""The books of xlsx_writer_books_test.lua, each made here byte for byte as
its writer makes it, and what independent readers make of them and of the
module's copies.

    python3 xlsx_writer_books_check.py build DIR
        writes the books into DIR:
          write-excel-file.xlsx   as the npm package write-excel-file writes
                                  a sheet of texts and numbers: its parts,
                                  zipped as its zip library zips them, each
                                  local record with the flag of a data
                                  descriptor (and neither checksum nor
                                  sizes), a descriptor after the data, the
                                  central record without the flag
          openxlsx-numbers.xlsx   as R's openxlsx writes a book of numbers
                                  only: the workbook relates a shared-strings
                                  part (rId4) that the package does not
                                  hold, and the sheet relates a drawing and
                                  a VML drawing that it does not hold either
          openxlsx-text-cell.xlsx the same, but one cell names a shared
                                  string, which the package does not hold
          inline-strings.xlsx     inline strings of both odd forms: a text
                                  and runs in one "is" (A1, "x" then "y"),
                                  a "v" where the text should be (A2); a
                                  plain inline string (A3), a shared string
                                  of a text and runs (A4), a number (B1)
          sheetid-max.xlsx        two sheets, of sheetIds 4294967295 and 1
        and checks that each is what the test means it to be.
    python3 xlsx_writer_books_check.py check FACTS WORK
        the facts, one a line, tab-separated:
          cell BOOK ROW COL TEXT [READER=TEXT ...]
                                   openpyxl, LibreOffice and Gnumeric show
                                   TEXT at the cell of the book's first
                                   sheet (an empty text: nothing), but for
                                   a reader named after it, which shows the
                                   text given there
          unread BOOK READER       the reader refuses the book (a cell of
                                   the book is not asked of it)
          copy ORIGINAL SAVED      openpyxl, LibreOffice and Gnumeric open
                                   the saved copy without a warning they do
                                   not give for the original (a reader that
                                   refuses the original may refuse the copy
                                   with the same words)
          bookrels BOOK            every relationship of the workbook names
                                   a part of the package, and there is at
                                   most one of the shared-strings type,
                                   declared as such
          sheetids BOOK N          the book has N sheets, of N sheetIds
                                   that differ, none of them 0

Each command ends with the closing END line of tests/tools/checklib.py.
"""
import csv
import gc
import os
import posixpath
import re
import shutil
import struct
import subprocess
import sys
import warnings
import zipfile
import zlib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG = "http://schemas.openxmlformats.org/package/2006/relationships"
TYPES = "http://schemas.openxmlformats.org/package/2006/content-types"
SML = "application/vnd.openxmlformats-officedocument.spreadsheetml."
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'

# ---- write-excel-file ------------------------------------------------------


def descriptor_zip(path, parts):
    """The parts zipped as write-excel-file's zip library zips them:
    deflated, each local record with the flag of a data descriptor (3) and
    no checksum or sizes, the descriptor (with its signature) after the
    data, the central record with the flag clear and the checksum and
    sizes; version 2.0 made on MS-DOS, one time for every entry."""
    out, central = bytearray(), bytearray()
    time, date = 0x09DC, 0x5D8F
    for name, text in parts:
        data = text.encode("utf-8")
        packer = zlib.compressobj(6, zlib.DEFLATED, -15)
        packed = packer.compress(data) + packer.flush()
        crc = zlib.crc32(data) & 0xFFFFFFFF
        raw = name.encode("utf-8")
        offset = len(out)
        out += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0x0008, 8, time, date, 0, 0, 0, len(raw), 0) + raw
        out += packed
        out += struct.pack("<IIII", 0x08074B50, crc, len(packed), len(data))
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, time, date, crc, len(packed),
                               len(data), len(raw), 0, 0, 0, 0, 0, offset) + raw
    at = len(out)
    out += central
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(parts), len(parts), len(central), at, 0)
    with open(path, "wb") as f:
        f.write(out)


def write_excel_file(path):
    """A sheet of a header row and two rows of a text and a number, as
    write-excel-file 4 writes it."""
    ns = ('xmlns="%s" xmlns:r="%s" xmlns:mx="http://schemas.microsoft.com/office/mac/excel/2008/main" '
          'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
          'xmlns:mv="urn:schemas-microsoft-com:mac:vml" '
          'xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main" '
          'xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" '
          'xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main"' % (MAIN, R))
    descriptor_zip(path, [
        ("[Content_Types].xml",
         DECL + '<Types xmlns="%s"><Default ContentType="application/xml" Extension="xml"/>'
         '<Default ContentType="application/vnd.openxmlformats-package.relationships+xml" Extension="rels"/>'
         '<Override ContentType="%ssheet.main+xml" PartName="/xl/workbook.xml"/>'
         '<Override ContentType="%ssharedStrings+xml" PartName="/xl/sharedStrings.xml"/>'
         '<Override ContentType="%sstyles+xml" PartName="/xl/styles.xml"/>'
         '<Override ContentType="%sworksheet+xml" PartName="/xl/worksheets/sheet1.xml"/></Types>'
         % (TYPES, SML, SML, SML, SML)),
        ("_rels/.rels",
         DECL + '<Relationships xmlns="%s"><Relationship Id="rId-workbook-1" Type="%s/officeDocument" '
         'Target="xl/workbook.xml"/></Relationships>' % (PKG, R)),
        ("xl/_rels/workbook.xml.rels",
         '<?xml version="1.0" ?><Relationships xmlns="%s">'
         '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
         '<Relationship Id="rId2" Type="%s/sharedStrings" Target="sharedStrings.xml"/>'
         '<Relationship Id="rId3" Type="%s/styles" Target="styles.xml"/></Relationships>' % (PKG, R, R, R)),
        ("xl/workbook.xml",
         DECL + '<workbook %s><workbookPr/><bookViews><workbookView/></bookViews><sheets>'
         '<sheet r:id="rId1" sheetId="1" name="Sheet1"/></sheets><definedNames/><calcPr/></workbook>' % ns),
        ("xl/worksheets/sheet1.xml",
         '<?xml version="1.0" ?><worksheet %s><sheetData>'
         '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>'
         '<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2"><v>3</v></c></row>'
         '<row r="3"><c r="A3" t="s"><v>3</v></c><c r="B3"><v>4.5</v></c></row></sheetData></worksheet>' % ns),
        ("xl/worksheets/_rels/sheet1.xml.rels",
         DECL + '<Relationships xmlns="%s"></Relationships>' % PKG),
        ("xl/styles.xml",
         '<?xml version="1.0" ?><styleSheet xmlns="%s"><fonts count="1"><font><family val="2"/>'
         '<scheme val="minor"/><color theme="1"/></font></fonts><fills count="2"><fill><patternFill '
         'patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
         '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
         '<cellXfs count="1"><xf ></xf></cellXfs></styleSheet>' % MAIN),
        ("xl/sharedStrings.xml",
         '<?xml version="1.0"?><sst xmlns="%s"><si><t>Name</t></si><si><t>Count</t></si><si><t>apple</t></si>'
         '<si><t>pear</t></si></sst>' % MAIN),
    ])


# ---- openxlsx --------------------------------------------------------------

THEME = ('<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office Theme">'
         '<a:themeElements><a:clrScheme name="Office"><a:dk1><a:sysClr val="windowText" lastClr="000000"/>'
         '</a:dk1><a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="1F497D"/>'
         '</a:dk2><a:lt2><a:srgbClr val="EEECE1"/></a:lt2><a:accent1><a:srgbClr val="4F81BD"/></a:accent1>'
         '<a:accent2><a:srgbClr val="C0504D"/></a:accent2><a:accent3><a:srgbClr val="9BBB59"/></a:accent3>'
         '<a:accent4><a:srgbClr val="8064A2"/></a:accent4><a:accent5><a:srgbClr val="4BACC6"/></a:accent5>'
         '<a:accent6><a:srgbClr val="F79646"/></a:accent6><a:hlink><a:srgbClr val="0000FF"/></a:hlink>'
         '<a:folHlink><a:srgbClr val="800080"/></a:folHlink></a:clrScheme><a:fontScheme name="Office">'
         '<a:majorFont><a:latin typeface="Cambria"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>'
         '<a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont>'
         '</a:fontScheme><a:fmtScheme name="Office"><a:fillStyleLst>'
         + '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>' * 3 +
         '</a:fillStyleLst><a:lnStyleLst>'
         + '<a:ln w="9525"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>' * 3 +
         '</a:lnStyleLst><a:effectStyleLst>' + '<a:effectStyle><a:effectLst/></a:effectStyle>' * 3 +
         '</a:effectStyleLst><a:bgFillStyleLst>' + '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>' * 3 +
         '</a:bgFillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/>'
         '</a:theme>')


def openxlsx(path, first_cell):
    """A sheet "Data" of four numbers (A1 as given), as R's openxlsx 4.2
    writes it: the workbook relates sharedStrings.xml, which openxlsx adds
    only to a book that holds a text, and the sheet a drawing and a VML
    drawing it adds only to a sheet that has one."""
    sheet = (DECL + '<worksheet xmlns="%s" xmlns:r="%s" '
             'xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
             'xmlns:x14="http://schemas.microsoft.com/office/spreadsheetml/2009/9/main" '
             'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x14ac xr xr2 xr3" '
             'xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" '
             'xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision" '
             'xmlns:xr2="http://schemas.microsoft.com/office/spreadsheetml/2015/revision2" '
             'xmlns:xr3="http://schemas.microsoft.com/office/spreadsheetml/2016/revision3"> <dimension ref="A1"/> '
             '<sheetViews><sheetView workbookViewId="0" zoomScale="100" showGridLines="1" tabSelected="true"/>'
             '</sheetViews> <sheetFormatPr defaultRowHeight="15.0" baseColWidth="10"/><sheetData>'
             '<row r="1">%s<c r="B1" t="n"><v>3</v></c></row>'
             '<row r="2"><c r="A2" t="n"><v>2.5</v></c><c r="B2" t="n"><v>4</v></c></row></sheetData>'
             '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
             '<pageSetup paperSize="9" orientation="portrait" horizontalDpi="300" verticalDpi="300" r:id="rId2"/>'
             '</worksheet>' % (MAIN, R, first_cell))
    styles = (DECL + '<styleSheet xmlns="%s" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
              'mc:Ignorable="x14ac x16r2 xr" xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" '
              'xmlns:x16r2="http://schemas.microsoft.com/office/spreadsheetml/2015/02/main" '
              'xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision"><numFmts count="0">'
              '</numFmts><fonts count="1"><font><sz val="11"/><color rgb="FF000000"/><name val="Calibri"/>'
              '<family val="2"/><scheme val="minor"/></font></fonts><fills count="2"><fill><patternFill '
              'patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill></fills>'
              '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
              '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
              '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>'
              '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
              '<dxfs count="0"/></styleSheet>' % MAIN)
    workbook = (DECL + '<workbook xmlns="%s" xmlns:r="%s" '
                'xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" mc:Ignorable="x15 xr xr6 xr10 xr2" '
                'xmlns:x15="http://schemas.microsoft.com/office/spreadsheetml/2010/11/main" '
                'xmlns:xr="http://schemas.microsoft.com/office/spreadsheetml/2014/revision" '
                'xmlns:xr6="http://schemas.microsoft.com/office/spreadsheetml/2016/revision6" '
                'xmlns:xr10="http://schemas.microsoft.com/office/spreadsheetml/2016/revision10" '
                'xmlns:xr2="http://schemas.microsoft.com/office/spreadsheetml/2015/revision2">'
                '<workbookPr date1904="false"/><bookViews><workbookView xWindow="0" yWindow="0" windowWidth="13125" '
                'windowHeight="6105" firstSheet="0" activeTab="0"/></bookViews><sheets>'
                '<sheet name="Data" sheetId="1" state="visible" r:id="rId1"/></sheets></workbook>' % (MAIN, R))
    ct = "application/vnd.openxmlformats-officedocument."
    parts = [
        ("_rels/.rels", DECL + '<Relationships xmlns="%s">\n<Relationship Id="rId3" Type="%s/extended-properties" '
         'Target="docProps/app.xml"/><Relationship Id="rId2" Type="%s/metadata/core-properties" '
         'Target="docProps/core.xml"/><Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/>'
         '</Relationships>' % (PKG, R, PKG, R)),
        ("[Content_Types].xml", DECL + '<Types xmlns="%s"><Default Extension="bin" ContentType="%s'
         'printerSettings"/><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.'
         'relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override '
         'PartName="/docProps/app.xml" ContentType="%sextended-properties+xml"/><Override '
         'PartName="/docProps/core.xml" ContentType="application/vnd.openxmlformats-package.core-properties+xml"/>'
         '<Override PartName="/xl/styles.xml" ContentType="%sstyles+xml"/><Override PartName="/xl/workbook.xml" '
         'ContentType="%ssheet.main+xml"/><Override PartName="/xl/theme/theme1.xml" ContentType="%stheme+xml"/>'
         '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="%sworksheet+xml"/><Override '
         'PartName="/xl/drawings/drawing1.xml" ContentType="%sdrawing+xml"/></Types>'
         % (TYPES, SML, ct, SML, SML, ct, SML, ct)),
        ("docProps/app.xml", DECL + '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/'
         'extended-properties" xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">'
         '<Application>Microsoft Excel</Application></Properties>'),
        ("docProps/core.xml", DECL + '<coreProperties xmlns="http://schemas.openxmlformats.org/package/2006/metadata/'
         'core-properties" xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties" '
         'xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/" '
         'xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance"><dc:creator></dc:creator><cp:lastModifiedBy>'
         '</cp:lastModifiedBy><dcterms:created xsi:type="dcterms:W3CDTF">2026-01-02T03:04:05Z</dcterms:created>'
         '</coreProperties>'),
        ("xl/_rels/workbook.xml.rels", DECL + '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/worksheet" '
         'Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="%s/theme" Target="theme/theme1.xml"/>'
         '<Relationship Id="rId3" Type="%s/styles" Target="styles.xml"/><Relationship Id="rId4" '
         'Type="%s/sharedStrings" Target="sharedStrings.xml"/></Relationships>' % (PKG, R, R, R, R)),
        ("xl/printerSettings/printerSettings1.bin", bytes(range(256)) * 2),
        ("xl/styles.xml", styles),
        ("xl/theme/theme1.xml", THEME),
        ("xl/workbook.xml", workbook),
        ("xl/worksheets/_rels/sheet1.xml.rels", DECL + '<Relationships xmlns="%s"><Relationship Id="rId1" '
         'Type="%s/drawing" Target="../drawings/drawing1.xml"/><Relationship Id="rId2" Type="%s/printerSettings" '
         'Target="../printerSettings/printerSettings1.bin"/><Relationship Id="rIdvml" Type="%s/vmlDrawing" '
         'Target="../drawings/vmlDrawing1.vml"/></Relationships>' % (PKG, R, R, R)),
        ("xl/worksheets/sheet1.xml", sheet),
    ]
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts:
            z.writestr(name, data)


# ---- inline strings and sheetIds ---------------------------------------------


def plain_book(path, sheets, strings=None):
    """A book of the sheets (name, sheetId, the rows of its sheetData) and,
    given its items, a shared-strings part."""
    types = ['<Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/>' % SML]
    rels, entries, parts = [], [], []
    for i, (name, sheet_id, rows) in enumerate(sheets, 1):
        types.append('<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="%sworksheet+xml"/>' % (i, SML))
        rels.append('<Relationship Id="rId%d" Type="%s/worksheet" Target="worksheets/sheet%d.xml"/>' % (i, R, i))
        entries.append('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (name, sheet_id, i))
        parts.append(("xl/worksheets/sheet%d.xml" % i,
                      DECL + '<worksheet xmlns="%s"><sheetData>%s</sheetData></worksheet>' % (MAIN, rows)))
    if strings is not None:
        types.append('<Override PartName="/xl/sharedStrings.xml" ContentType="%ssharedStrings+xml"/>' % SML)
        rels.append('<Relationship Id="rIdStrings" Type="%s/sharedStrings" Target="sharedStrings.xml"/>' % R)
        parts.append(("xl/sharedStrings.xml", DECL + '<sst xmlns="%s">%s</sst>' % (MAIN, strings)))
    parts = [
        ("[Content_Types].xml", DECL + '<Types xmlns="%s"><Default Extension="rels" '
         'ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" '
         'ContentType="application/xml"/>%s</Types>' % (TYPES, "".join(types))),
        ("_rels/.rels", DECL + '<Relationships xmlns="%s"><Relationship Id="rId1" Type="%s/officeDocument" '
         'Target="xl/workbook.xml"/></Relationships>' % (PKG, R)),
        ("xl/workbook.xml", DECL + '<workbook xmlns="%s" xmlns:r="%s"><sheets>%s</sheets></workbook>'
         % (MAIN, R, "".join(entries))),
        ("xl/_rels/workbook.xml.rels", DECL + '<Relationships xmlns="%s">%s</Relationships>' % (PKG, "".join(rels))),
    ] + parts
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts:
            z.writestr(name, data)


def inline_strings(path):
    plain_book(path, [("Texts", 1,
                       '<row r="1"><c r="A1" t="inlineStr"><is><t>x</t><r><t>y</t></r></is></c>'
                       '<c r="B1"><v>7</v></c></row>'
                       '<row r="2"><c r="A2" t="inlineStr"><v>x</v></c></row>'
                       '<row r="3"><c r="A3" t="inlineStr"><is><t>plain</t></is></c></row>'
                       '<row r="4"><c r="A4" t="s"><v>0</v></c></row>')],
               strings='<si><t>s</t><r><rPr><b/></rPr><t>t</t></r></si>')


def sheetid_max(path):
    plain_book(path, [("Last", 4294967295, '<row r="1"><c r="A1"><v>1</v></c></row>'),
                      ("First", 1, '<row r="1"><c r="A1"><v>2</v></c></row>')])


def local_records(path):
    """(name, local flag, central flag) of each entry of a ZIP file."""
    data = open(path, "rb").read()
    end = data.rfind(b"PK\x05\x06")
    count, _, at = struct.unpack("<HII", data[end + 10:end + 20])
    out = []
    for _ in range(count):
        flag = struct.unpack("<H", data[at + 8:at + 10])[0]
        n, e, c = struct.unpack("<HHH", data[at + 28:at + 34])
        local = struct.unpack("<I", data[at + 42:at + 46])[0]
        out.append((data[at + 46:at + 46 + n].decode(), struct.unpack("<H", data[local + 6:local + 8])[0], flag))
        at += 46 + n + e + c
    return out


def build(folder):
    checks = checklib.Checks()
    os.makedirs(folder, exist_ok=True)
    wef = os.path.join(folder, "write-excel-file.xlsx")
    write_excel_file(wef)
    records = local_records(wef)
    checks.check(len(records) == 8 and all(local == 8 and central == 0 for _, local, central in records),
                 "each local record of write-excel-file.xlsx has the descriptor flag, no central one: %r" % records)
    with zipfile.ZipFile(wef) as z:
        checks.equal(z.testzip(), None, "python's zipfile reads write-excel-file.xlsx whole")
    openxlsx(os.path.join(folder, "openxlsx-numbers.xlsx"), '<c r="A1" t="n"><v>1</v></c>')
    openxlsx(os.path.join(folder, "openxlsx-text-cell.xlsx"), '<c r="A1" t="s"><v>0</v></c>')
    with zipfile.ZipFile(os.path.join(folder, "openxlsx-numbers.xlsx")) as z:
        checks.check("xl/sharedStrings.xml" not in z.namelist() and
                     "sharedStrings.xml" in z.read("xl/_rels/workbook.xml.rels").decode(),
                     "openxlsx-numbers.xlsx relates a shared-strings part it does not hold")
    inline_strings(os.path.join(folder, "inline-strings.xlsx"))
    sheetid_max(os.path.join(folder, "sheetid-max.xlsx"))
    checks.finish()


# ---- what the readers make of the books ----------------------------------------


def openpyxl_read(path):
    """(the first sheet's cells as {(row, col): text}, the warnings) as
    openpyxl reads the book; None for the cells when it refuses it."""
    openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
    # (A file that openpyxl left open when it refused an earlier book warns
    # when it is collected: that happens here, before this book's reading.)
    gc.collect()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            book = openpyxl.load_workbook(path)
        except Exception as e:  # any failure to read is the finding
            return None, ["refused: %s" % e]
    cells = {}
    for row in book.worksheets[0].iter_rows():
        for c in row:
            if c.value is not None:
                cells[(c.row - 1, c.column - 1)] = text_of(c.value)
    return cells, sorted({str(w.message) for w in caught})


def text_of(value):
    if isinstance(value, float) and value == int(value):
        value = int(value)
    return str(value)


def gnumeric_read(path, work):
    """(the first sheet's cells as {(row, col): text}, the lines Gnumeric
    prints) as ssconvert converts the book to CSV; None for the cells when
    it makes nothing."""
    program = shutil.which("ssconvert")
    if not program:
        checklib.skip("Gnumeric (ssconvert) is not installed")
    os.makedirs(work, exist_ok=True)
    made = os.path.join(work, os.path.basename(path) + ".csv")
    env = dict(os.environ, HOME=os.path.abspath(work))
    env.pop("LD_PRELOAD", None)
    r = subprocess.run([program, path, made], env=env, capture_output=True, text=True, timeout=300)
    lines = sorted({line.replace(path, "BOOK") for line in (r.stdout + r.stderr).splitlines() if line.strip()})
    if r.returncode != 0 or not os.path.exists(made):
        return None, lines
    return csv_cells(made), lines


def csv_cells(path):
    cells = {}
    with open(path, encoding="utf-8", newline="") as f:
        for r, row in enumerate(csv.reader(f)):
            for c, text in enumerate(row):
                if text != "":
                    cells[(r, c)] = text
    return cells


def part_names(z):
    return {name.lower() for name in z.namelist()}


def check_bookrels(checks, path):
    with zipfile.ZipFile(path) as z:
        names = part_names(z)
        rels = z.read("xl/_rels/workbook.xml.rels").decode("utf-8")
        types = z.read("[Content_Types].xml").decode("utf-8")
    overrides = {a.get("PartName", "").lower(): a.get("ContentType") for a in elements("Override", types)}
    strings = 0
    for attrs in elements("Relationship", rels):
        if attrs.get("TargetMode") == "External":
            continue
        target = posixpath.normpath(posixpath.join("xl", attrs["Target"])).lstrip("/")
        checks.check(target.lower() in names, "%s: relationship %s names a part (%s)" % (path, attrs["Id"], target))
        if attrs["Type"].endswith("/sharedStrings"):
            strings += 1
            checks.equal(overrides.get("/" + target.lower()), SML + "sharedStrings+xml",
                         "%s: the content type of the shared-strings part %s" % (path, target))
    checks.check(strings <= 1, "%s: %d shared-strings relationships" % (path, strings))


def elements(name, text):
    """The attributes of each element of the name in the text."""
    return [dict(re.findall(r'([\w:]+)="([^"]*)"', m.group(1)))
            for m in re.finditer(r"<%s\s([^>]*?)/?>" % name, text)]


def check_sheetids(checks, path, count):
    with zipfile.ZipFile(path) as z:
        workbook = z.read("xl/workbook.xml").decode("utf-8")
    ids = [int(i) for i in re.findall(r'<sheet\s[^>]*sheetId="(\d+)"', workbook)]
    checks.equal(len(ids), count, "%s: the sheets" % path)
    checks.equal(len(set(ids)), len(ids), "%s: sheetIds that differ (%r)" % (path, ids))
    checks.check(0 not in ids, "%s: no sheetId 0 (%r)" % (path, ids))


def check(fact_file, work):
    checks = checklib.Checks()
    facts = checklib.read_facts(fact_file)
    books = sorted({f[0] for f in facts["cell"]} | {f[0] for f in facts["copy"]} | {f[1] for f in facts["copy"]})
    lo = checklib.convert(books, "csv:Text - txt - csv (StarCalc):44,34,76", os.path.join(work, "csv"),
                          os.path.join(work, "lo"))
    read = {}
    for path in books:
        checks.check(lo[path] is not None, "LibreOffice converts " + path)
        read[path] = {
            "openpyxl": openpyxl_read(path),
            "LibreOffice": (csv_cells(lo[path]) if lo[path] else None, []),
            "Gnumeric": gnumeric_read(path, os.path.join(work, "gnumeric", str(books.index(path)))),
        }
    unread = {(path, reader) for path, reader in facts["unread"]}
    for path, reader in unread:
        checks.check(read[path][reader][0] is None, "%s refuses %s" % (reader, path))
    for path, row, col, text, *others in facts["cell"]:
        shown = dict(other.split("=", 1) for other in others)
        for reader, (cells, said) in read[path].items():
            if (path, reader) in unread:
                continue
            if cells is None:
                checks.fail("%s does not read %s: %s" % (reader, path, said))
                continue
            checks.equal(cells.get((int(row), int(col)), ""), shown.get(reader, text),
                         "%s: %s shows at %s,%s" % (path, reader, row, col))
    for original, saved in facts["copy"]:
        for reader in ("openpyxl", "LibreOffice", "Gnumeric"):
            cells, said = read[saved][reader]
            checks.check(cells is not None or read[original][reader][0] is None,
                         "%s opens %s: %s" % (reader, saved, said))
            # (A reader that refuses the original may refuse the copy for
            # another fault the original holds, one it did not reach
            # there: the facts say that it refuses both.)
            refused_alike = cells is None and read[original][reader][0] is None
            new = [line for line in said if line not in read[original][reader][1] and
                   not (refused_alike and line.startswith("refused: "))]
            checks.equal(new, [], "what %s says of %s and not of %s" % (reader, saved, original))
    for (path,) in facts["bookrels"]:
        check_bookrels(checks, path)
    for path, count in facts["sheetids"]:
        check_sheetids(checks, path, int(count))
    checks.finish()


def main(argv):
    if len(argv) == 3 and argv[1] == "build":
        build(argv[2])
    elif len(argv) == 4 and argv[1] == "check":
        check(argv[2], argv[3])
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv)
