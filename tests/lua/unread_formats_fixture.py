"""Writes workbooks of the formats the module does not read, each as its
writers lay it out, into the folder given:

  biff2.xls, biff3.xls, biff4.xls   a worksheet of Excel 2.x, 3.0 and 4.0: a
                                    bare stream of records (no compound
                                    document) from its BOF to its EOF, the
                                    number 1.5 in A1
  biff4-book.xlw                    an Excel 4.0 workbook (BOF of the
                                    workbook kind) holding such a sheet
  book.xlsb, override.xlsb          a binary workbook: a package whose office
                                    document is xl/workbook.bin, of the
                                    binary workbook's content type (by the
                                    extension, by the part's name)
  ss2003.xml, ss2003-prefixed.xml   an XML workbook of Excel 2002 and 2003
                                    (SpreadsheetML 2003): the declaration,
                                    the processing instruction that names
                                    Excel, the Workbook element; the second
                                    with a byte order mark and the element
                                    under a prefix
  ss2003-utf16.xml                  the first one in UTF-16 with its byte
                                    order mark, as .NET writers save it
  biff4-in-compound.xls             the BIFF4 worksheet as the workbook
                                    stream of a compound document
  other.xml, text.txt               an XML document of another kind and a
                                    plain text, which name no format

    python3 unread_formats_fixture.py FOLDER
"""
import os
import struct
import sys
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import made_books  # noqa: E402


def rec(rid, data=b""):
    return struct.pack("<HH", rid, len(data)) + data


def biff_sheet(bof_id, number_id, kind=0x0010):
    """A bare stream of one worksheet: BOF, the number 1.5 in A1, EOF."""
    if bof_id == 0x0009:
        bof = rec(bof_id, struct.pack("<HH", 0x0002, kind))
        # BIFF2 DIMENSIONS: first row, last row + 1, first column, last
        # column + 1. NUMBER: row, column, three bytes of cell attributes,
        # the value.
        dimensions = rec(0x0000, struct.pack("<HHHH", 0, 1, 0, 1))
        number = rec(number_id, struct.pack("<HH", 0, 0) + b"\0\0\0" + struct.pack("<d", 1.5))
    else:
        bof = rec(bof_id, struct.pack("<HHH", 0x0000, kind, 0))
        dimensions = rec(0x0200, struct.pack("<HHHHH", 0, 1, 0, 1, 0))
        number = rec(number_id, struct.pack("<HHHd", 0, 0, 0x0F, 1.5))
    return bof + dimensions + number + rec(0x000A)


XLSB_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="bin" ContentType="application/vnd.ms-excel.sheet.binary.macroEnabled.main"/>'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/worksheets/sheet1.bin" ContentType="application/vnd.ms-excel.worksheet"/>'
    '<Override PartName="/docProps/app.xml" '
    'ContentType="application/vnd.openxmlformats-officedocument.extended-properties+xml"/>'
    '</Types>')
XLSB_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties" '
    'Target="docProps/app.xml"/>'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" '
    'Target="xl/workbook.bin"/></Relationships>')
XLSB_BOOK_RELS = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
    '<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" '
    'Target="worksheets/sheet1.bin"/></Relationships>')


def brt(kind, data=b""):
    """A record of a binary part: its type and size as variable-length
    numbers (7 bits a byte), then its data."""
    def number(v, most):
        out = bytearray()
        for _ in range(most):
            out.append((v & 0x7F) | (0x80 if v > 0x7F else 0))
            v >>= 7
            if not v:
                break
        return bytes(out)
    return number(kind, 2) + number(len(data), 4) + data


def wide(text):
    return struct.pack("<I", len(text)) + text.encode("utf-16-le")


def xlsb(path, types=None):
    # BrtBeginBook, BrtBeginBundleShs, BrtBundleSh (visible, sheet id 1,
    # relationship rId1, name), BrtEndBundleShs, BrtEndBook.
    book = (brt(0x0083) + brt(0x008F) + brt(0x009C, struct.pack("<II", 0, 1) + wide("rId1") + wide("Sheet1"))
            + brt(0x0090) + brt(0x0084))
    # BrtBeginSheet, BrtBeginSheetData, BrtRowHdr of row 0, BrtCellReal of
    # A1 (1.5), BrtEndSheetData, BrtEndSheet.
    sheet = (brt(0x0081) + brt(0x0091) + brt(0x0000, struct.pack("<IIHHBBI", 0, 0, 300, 0, 0, 0, 0))
             + brt(0x0005, struct.pack("<II", 0, 0) + struct.pack("<d", 1.5)) + brt(0x0092) + brt(0x0082))
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        z.writestr("[Content_Types].xml", types or XLSB_TYPES)
        z.writestr("_rels/.rels", XLSB_RELS)
        z.writestr("docProps/app.xml", '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
                   '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties">'
                   '<Application>Microsoft Excel</Application></Properties>')
        z.writestr("xl/workbook.bin", book)
        z.writestr("xl/_rels/workbook.bin.rels", XLSB_BOOK_RELS)
        z.writestr("xl/worksheets/sheet1.bin", sheet)


SS2003 = (
    '<?xml version="1.0"?>\n'
    '<?mso-application progid="Excel.Sheet"?>\n'
    '<Workbook xmlns="urn:schemas-microsoft-com:office:spreadsheet"\n'
    ' xmlns:o="urn:schemas-microsoft-com:office:office"\n'
    ' xmlns:x="urn:schemas-microsoft-com:office:excel"\n'
    ' xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet"\n'
    ' xmlns:html="http://www.w3.org/TR/REC-html40">\n'
    ' <Worksheet ss:Name="Sheet1">\n'
    '  <Table>\n'
    '   <Row><Cell><Data ss:Type="Number">1.5</Data></Cell></Row>\n'
    '  </Table>\n'
    ' </Worksheet>\n'
    '</Workbook>\n')
SS2003_PREFIXED = (
    '\ufeff<?xml version="1.0" encoding="UTF-8"?>\n'
    '<!-- written by a program of its own -->\n'
    '<?mso-application progid="Excel.Sheet"?>\n'
    '<ss:Workbook xmlns:ss="urn:schemas-microsoft-com:office:spreadsheet">'
    '<ss:Worksheet ss:Name="Sheet1"><ss:Table><ss:Row><ss:Cell><ss:Data ss:Type="Number">1.5</ss:Data>'
    '</ss:Cell></ss:Row></ss:Table></ss:Worksheet></ss:Workbook>\n')
OTHER_XML = ('<?xml version="1.0"?>\n'
             '<Workbook xmlns="urn:example:not-a-spreadsheet"><Worksheet/></Workbook>\n')


def main(folder):
    def write(name, data):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    write("biff2.xls", biff_sheet(0x0009, 0x0003))
    write("biff3.xls", biff_sheet(0x0209, 0x0203))
    write("biff4.xls", biff_sheet(0x0409, 0x0203))
    # BIFF4W: the workbook's BOF, a BUNDLESHEET (0x008F) naming the sheet
    # that follows, whose stream starts 4 bytes after its header, then the
    # sheet's own substream.
    sheet = biff_sheet(0x0409, 0x0203)
    globals_head = rec(0x0409, struct.pack("<HHH", 0, 0x0100, 0))
    bundle_size = len(rec(0x008F, struct.pack("<IH", 0, 0) + b"\x06Sheet1"))
    at = len(globals_head) + bundle_size + len(rec(0x000A))
    write("biff4-book.xlw", globals_head + rec(0x008F, struct.pack("<IH", at, 0) + b"\x06Sheet1") + rec(0x000A) + sheet)
    xlsb(os.path.join(folder, "book.xlsb"))
    # The workbook part's type given by an Override, as SheetJS writes it.
    xlsb(os.path.join(folder, "override.xlsb"), XLSB_TYPES.replace(
        '<Default Extension="bin" ContentType="application/vnd.ms-excel.sheet.binary.macroEnabled.main"/>', "").replace(
        "</Types>", '<Override PartName="/xl/workbook.bin" '
        'ContentType="application/vnd.ms-excel.sheet.binary.macroEnabled.main"/></Types>'))
    write("ss2003.xml", SS2003.encode("utf-8"))
    write("ss2003-prefixed.xml", SS2003_PREFIXED.encode("utf-8"))
    write("ss2003-utf16.xml", SS2003.replace('<?xml version="1.0"?>', '<?xml version="1.0" encoding="UTF-16"?>')
          .encode("utf-16"))
    write("biff4-in-compound.xls", made_books.compound_document(biff_sheet(0x0409, 0x0203)))
    write("other.xml", OTHER_XML.encode("utf-8"))
    write("text.txt", b"name,value\nA,1.5\n")


if __name__ == "__main__":
    main(sys.argv[1])
