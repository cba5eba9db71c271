"""Writes .xls books in forms that xlrd, LibreOffice and Gnumeric read and
that writers other than Excel (or tools that changed a book) leave, for
xls_peer_forms_test.lua, into the folder given:

  formula0406.xls  a sheet "F" whose formula cells are FORMULA records of
                   the id of Excel 3.0 and 4.0 (0x0406) in the BIFF8 layout:
                   A1 1+2, A2 4-2, A3 40000+1 in a date format, A4 the text
                   "a"&"b" (its STRING record after it)
  nofmt.xls        a sheet "N" whose B1 holds 5 in a cell format whose
                   number format id is 0xFFFF
  redefined.xls    a sheet "D" whose cells take FORMAT records that
                   redefine built-in indexes: A1 43832 in index 1 redefined
                   as dd\\.mm\\.yyyy (a date), B1 43832.25 in index 14
                   redefined as 0.00 (a number), C1 43832 in index 164 of
                   the same date text
  twice.xls        a sheet "T" whose cells take number formats of two
                   FORMAT records each: A1 43832 in index 14 ("0.00", then
                   "yyyy": a date), B1 43832 in index 164 ("yyyy", then
                   "0.00": a number)
  eastasian.xls    a sheet "E" whose row 1 holds 43832.25 in each built-in
                   East Asian date or time format (27 to 36, 50 to 58) in
                   turn, a book that defines none of them: dates all
  eastasian-defined.xls
                   the same cells in a book whose FORMAT records define
                   each of those indexes, as yyyy\-mm\-dd (a date) and
                   as 0.00 (a number) in turn
  filepass0.xls    a sheet "P" (A1 the number 7) in a book whose globals hold
                   a record of id 0 without data just after their BOF, as a
                   tool that decrypts books leaves the FILEPASS record
  sizes.xls        records of sizes other than the usual: INTERFACEEND of 2
                   bytes, a FORMAT (164, "0.00") with 2 bytes after its
                   text, a user STYLE of 4 bytes (no option byte after the
                   name's count 0), an SST of one string with 2 bytes after
                   it and an empty CONTINUE record after it; a sheet "R"
                   with CALCDELTA of 16 bytes, a BOOLERR of 9 bytes (A1
                   TRUE), a LABEL of 8 bytes (A2, the empty text), the SST's
                   string (A3), 1.5 in format 164 (A4) and a SELECTION of 16
                   bytes
  offsets.xls      sheets "One" (A1 1) and "Two" (A1 2) whose BOUNDSHEET
                   records give the offset of the record after each sheet's
                   BOF record (its DIMENSIONS), not of the BOF
  biff5label.xls   a BIFF5 book whose LABEL A1 ("text") is followed by 3
                   bytes of phonetic data, B1 the number 1
  biff5pivot.xls   a BIFF5 book whose sheet holds pivot tables' substreams
                   among its cells: A1 4, a substream (a BOF, a record, an
                   EOF), B1 5, a substream holding one of its own between
                   two records, C1 3
  biff5chart.xls   a BIFF5 book as an embedded chart's data book is written:
                   its BOF records give the version 0x0580; A1 6, B1 7
  links.xls        a sheet "L" whose A1 is the formula '[Big.xls]S400'!A1*2
                   (its result 14) through a link to a book of 400 sheets,
                   whose sheet names go on in a CONTINUE record after the
                   SUPBOOK, their characters split there (16-bit after it);
                   the link caches 7 for A1 of S400 (XCT and CRN)
  cdmini.xls       a sheet "M" (A1 8, B1 9) in a compound document whose
                   workbook stream lies in the mini stream; its directory
                   entry gives it 640 bytes more than its mini-sectors hold,
                   and the chain of its mini-sectors goes on from the last
                   to a mini-sector past the end of the mini stream and of
                   the file
  cddifat0.xls     a sheet "D" (A1 10, B1 11) in a compound document whose
                   header counts one DIFAT sector and lists none (its DIFAT
                   chain is empty)
  cddifat.xls      a sheet "D" (A1 12, B1 13) in a compound document of 110
                   FAT sectors (most of their entries free), 109 listed in
                   the header and one in the one DIFAT sector, whose header
                   counts 4 DIFAT sectors
  cddifatdata0.xls a sheet "D" (A1 20, B1 21) in a compound document whose
                   FAT sectors all stand in the header's own entries and
                   whose DIFAT start names sector 0, a sector of the
                   workbook stream (its last entry names a sector past the
                   end of the file), the header counting 0 DIFAT sectors;
                   cddifatdata1.xls the same (A1 22, B1 23), the header
                   counting 1 DIFAT sector
  cddifatbig.xls   a sheet "D" (A1 24, B1 25) in a compound document that
                   needs 110 FAT sectors: beside the workbook stream, a
                   stream "Attachment" of 7 MB before it, so that the FAT
                   sectors past the header's 109 entries map the workbook
                   stream's sectors; the header lists the first 109, its
                   one DIFAT sector the last, and the header counts 0
                   DIFAT sectors; cddifatfree.xls (A1 26, B1 27) the same,
                   the FAT marking the DIFAT sector free
  cddifatend.xls   a sheet "D" (A1 28, B1 29) in a compound document as
                   cddifat.xls's, the header counting 0 DIFAT sectors and
                   the FAT marking the DIFAT sector as the end of a chain;
                   cddifatfat.xls (A1 30, B1 31) and cddifatlink.xls
                   (A1 32, B1 33) the same but of 237 FAT sectors, listed
                   by a chain of 2 DIFAT sectors: the header of
                   cddifatfat.xls counts 1 of them, and the FAT marks the
                   second as a FAT sector; that of cddifatlink.xls counts
                   0, and the FAT links the first to the second, which
                   ends the chain
  cdstray.xls      xlwt's book of one sheet "W" (A1 14, B1 15, A2 the text
                   "stray") with one entry of the header's DIFAT changed:
                   the 37th, past the count of one FAT sector, is
                   0xFFFFFFEA (as in a fuzzed book of Apache POI's), which
                   names no sector of the file; cdstray-unchanged.xls is
                   the book as xlwt wrote it (not in cells.tsv)
  richtext.xls     strings outside the string table whose option byte
                   gives them formatting runs or a phonetic block: a FORMAT
                   (164, "yyyy-mm-dd") with one run, the format of 40001 in
                   A1 of sheet "T"; in A2 the formula "ab" whose string
                   constant has one run (xlrd refuses a STRING record with
                   runs, which LibreOffice reads: its result is plain)
  drawing.xls      a sheet "G" (A1 16, B1 17) whose drawing of a comment on
                   A1 claims 40 bytes more than its records hold, and whose
                   second MSODRAWING record (the comment's client text box)
                   bears the id 0x00AC, so that its TXO stands apart from
                   the drawing's run (the damage of a fuzzed book of Apache
                   POI's); the comment's NOTE after them
  dgroup.xls       a sheet "H" (A1 18, B1 19) with a sound drawing of a
                   comment on A1, in a book whose drawing group (before the
                   sheet entries) counts 2^29 clusters in its FDGG, more than
                   its bytes hold
  dgroupcut.xls    the same sheet (A1 20, B1 21), in a book whose drawing
                   group's FDGG is cut short in its fixed fields
  eras.xls         a sheet "Y" whose row 1 holds 45000 (2023-03-15) in
                   number formats of era and East Asian year codes (e, ee,
                   g, gg, ggg, with a locale and without, and the East Asian
                   ids 27 and 28 defined so), dates, then in the forms
                   beside them that stay numbers (an exponent, General,
                   quoted and escaped letters, colours, conditions,
                   currencies, text, an upper-case E); xlrd knows no era
                   code and takes them all for numbers
  sections.xls     a sheet "S" whose rows 1 and 2 hold 45000 and -45000 in
                   number formats of more than one section
                   (era_formats.SECTIONS: 0;e, yyyy;0, ...), a column each,
                   whose first section decides whether each is a date

and cells.tsv: for each cell the books hold, a line of the book, the
sheet's index, the row, the column, the kind (n a number, d a date, s a
text) and the value (a date as its serial number), then the text
LibreOffice shows for it.

    xls_peer_forms_fixture.py FOLDER
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import era_formats  # noqa: E402
import made_books  # noqa: E402
from made_books import rec  # noqa: E402

CELLS = []


def cell(book, sheet, row, col, kind, value, shown):
    CELLS.append((book, sheet, row, col, kind, value, shown))


def write_book(path, sheets, formats=(), xfs=b"", edit=lambda g: g, shift=0,
               container=made_books.compound_document):
    """A BIFF8 book of the sheets given ((name, stream) each); formats and
    xfs as made_books.xls_globals takes them (the XF records after the
    others); edit changes the globals' bytes before the sheets' offsets are
    counted; shift: the bytes the BOUNDSHEET records' offsets lie past the
    sheets' BOF records; container makes the compound document of the
    workbook stream."""
    listed = [(name, 0, stream) for name, stream in sheets]

    def globals_with(offsets):
        offsets = [at + shift if at else 0 for at in offsets]
        return edit(made_books.xls_globals(listed, offsets, 0, formats, styles=(b"", xfs, b"")))
    at = len(globals_with([0] * len(sheets)))
    offsets = []
    for _, stream in sheets:
        offsets.append(at)
        at += len(stream)
    with open(path, "wb") as f:
        f.write(container(globals_with(offsets) + b"".join(s for _, s in sheets)))


def old_formula(row, col, value, tokens, xf=15):
    """FORMULA under the id 0x0406, in the BIFF8 layout; value a number or,
    for a text result, None."""
    cached = struct.pack("<d", value) if value is not None else struct.pack("<BBBBBBH", 0, 0, 0, 0, 0, 0, 0xFFFF)
    return rec(0x0406, struct.pack("<HHH", row, col, xf) + cached + struct.pack("<HIH", 0, 0, len(tokens)) + tokens)


def integer(n):
    """PtgInt."""
    return struct.pack("<BH", 0x1E, n)


def formula0406(folder):
    name = "formula0406.xls"
    add, sub = b"\x03", b"\x04"
    text = struct.pack("<BBB", 0x17, 1, 0) + b"a" + struct.pack("<BBB", 0x17, 1, 0) + b"b" + b"\x08"
    cells = (old_formula(0, 0, 3.0, integer(1) + integer(2) + add)
             + old_formula(1, 0, 2.0, integer(4) + integer(2) + sub)
             # The date: the cell format 16, of the custom format 164.
             + old_formula(2, 0, 40001.0, struct.pack("<BH", 0x1E, 40000) + integer(1) + add, xf=16)
             + old_formula(3, 0, None, text)
             + rec(0x0207, struct.pack("<HB", 2, 0) + b"ab"))
    write_book(os.path.join(folder, name), [("F", made_books.xls_sheet(cells, (0, 4), (0, 1)))],
               formats=[(164, "yyyy-mm-dd")])
    cell(name, 0, 0, 0, "n", 3, "3")
    cell(name, 0, 1, 0, "n", 2, "2")
    cell(name, 0, 2, 0, "d", 40001, "2009-07-07")
    cell(name, 0, 3, 0, "s", "ab", "ab")


def no_number_format(folder):
    name = "nofmt.xls"
    # The cell format 16: font 0, number format 0xFFFF, a cell format of
    # style 0.
    xf = rec(0x00E0, struct.pack("<HHHBBBBIIH", 0, 0xFFFF, 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0))
    cells = made_books.number(0, 0, 1.0) + made_books.number(0, 1, 5.0, xf=16)
    write_book(os.path.join(folder, name), [("N", made_books.xls_sheet(cells, (0, 1), (0, 2)))], xfs=xf)
    cell(name, 0, 0, 0, "n", 1, "1")
    cell(name, 0, 0, 1, "n", 5, "5")


def empty_record_of_id_0(folder):
    name = "filepass0.xls"
    bof = 4 + 16  # the globals' BOF record
    write_book(os.path.join(folder, name), [("P", made_books.xls_sheet(made_books.number(0, 0, 7.0), (0, 1), (0, 1)))],
               edit=lambda g: g[:bof] + rec(0x0000) + g[bof:])
    cell(name, 0, 0, 0, "n", 7, "7")


def redefined_formats(folder):
    name = "redefined.xls"
    # FORMAT records of the built-in indexes 1 (as a date) and 14 (as a
    # number) and of 164 (the same date): the cell formats 16, 17 and 18.
    cells = (made_books.number(0, 0, 43832.0, xf=16) + made_books.number(0, 1, 43832.25, xf=17)
             + made_books.number(0, 2, 43832.0, xf=18))
    write_book(os.path.join(folder, name), [("D", made_books.xls_sheet(cells, (0, 1), (0, 3)))],
               formats=[(1, "dd\\.mm\\.yyyy"), (14, "0.00"), (164, "dd\\.mm\\.yyyy")])
    cell(name, 0, 0, 0, "d", 43832, "02.01.2020")
    cell(name, 0, 0, 1, "n", 43832.25, "43832.25")
    cell(name, 0, 0, 2, "d", 43832, "02.01.2020")


def formats_twice(folder):
    name = "twice.xls"
    # Two FORMAT records of each of the indexes 14 and 164: the last of each
    # holds (14 a date, 164 a number). The cell formats 16 to 19 take them
    # in order; A1 takes 14 by the first of its records, B1 164 likewise.
    cells = made_books.number(0, 0, 43832.0, xf=16) + made_books.number(0, 1, 43832.0, xf=17)
    write_book(os.path.join(folder, name), [("T", made_books.xls_sheet(cells, (0, 1), (0, 2)))],
               formats=[(14, "0.00"), (164, "yyyy"), (14, "yyyy"), (164, "0.00")])
    cell(name, 0, 0, 0, "d", 43832, "2020")
    cell(name, 0, 0, 1, "n", 43832, "43832.00")


def record_starts(stream):
    """(offset, id) of each record of a stream of records."""
    at, out = 0, []
    while at + 4 <= len(stream):
        rid, length = struct.unpack_from("<HH", stream, at)
        out.append((at, rid))
        at += 4 + length
    return out


def sizes(folder):
    name = "sizes.xls"
    bof = 4 + 16

    def edit(g):
        first_entry = next(at for at, rid in record_starts(g) if rid == 0x0085)
        middle = (rec(0x041E, struct.pack("<HHB", 164, 4, 0) + b"0.00" + b"\x00\x00")
                  + rec(0x0293, struct.pack("<HH", 0x0010, 0)))
        table = (rec(0x00FC, struct.pack("<IIHB", 1, 1, 3, 0) + b"sst" + b"\x00\x00") + rec(0x003C))
        g = g[:first_entry] + middle + g[first_entry:]
        g = g[:-4] + table + g[-4:]
        return g[:bof] + rec(0x00E2, b"\x00\x00") + g[bof:]
    cells = (rec(0x0205, struct.pack("<HHHBBB", 0, 0, 15, 1, 0, 0))
             + rec(0x0204, struct.pack("<HHHH", 1, 0, 15, 0))
             + rec(0x00FD, struct.pack("<HHHI", 2, 0, 15, 0))
             + made_books.number(3, 0, 1.5, xf=16))
    sheet = made_books.xls_sheet(cells, (0, 4), (0, 1), settings=rec(0x0010, struct.pack("<d", 0.001) + bytes(8)))
    selection = rec(0x001D, struct.pack("<BHHHHHHBB", 3, 0, 0, 0, 1, 0, 0, 0, 0) + b"\x00")
    sheet = sheet[:-4] + selection + sheet[-4:]
    xf = rec(0x00E0, struct.pack("<HHHBBBBIIH", 0, 164, 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0))
    write_book(os.path.join(folder, name), [("R", sheet)], xfs=xf, edit=edit)
    cell(name, 0, 0, 0, "b", 1, "1")
    cell(name, 0, 1, 0, "s", "", "")
    cell(name, 0, 2, 0, "s", "sst", "sst")
    cell(name, 0, 3, 0, "n", 1.5, "1.50")


def unpatched_offsets(folder):
    name = "offsets.xls"
    # (The second sheet's tab is not selected: the first is the active one.)
    sheets = [("One", made_books.xls_sheet(made_books.number(0, 0, 1.0), (0, 1), (0, 1))),
              ("Two", made_books.xls_sheet(made_books.number(0, 0, 2.0), (0, 1), (0, 1),
                                           window=made_books.WINDOW_OPTIONS))]
    write_book(os.path.join(folder, name), sheets, shift=4 + 16)
    cell(name, 0, 0, 0, "n", 1, "1")
    cell(name, 1, 0, 0, "n", 2, "2")


def biff5_book(path, cells, version=0x0500):
    """A BIFF5 book (stream "Book") of one sheet "Sheet1" holding the records
    given: BOF of the version given; the 16 XF records of the BIFF5 layout,
    BOUNDSHEET with an 8-bit name."""
    def globals_at(at):
        out = rec(0x0809, struct.pack("<HHHH", version, 0x0005, 0x0DBB, 0x07CC)) + rec(0x0042, struct.pack("<H", 1252))
        for _ in range(4):
            out += rec(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + b"\x05Arial")
        for i in range(16):
            out += rec(0x00E0, struct.pack("<HHHBBIHH", 0, 0, 0xFFF5 if i < 15 else 0x0001, 0x20, 0, 0x20C0, 0, 0))
        out += rec(0x0085, struct.pack("<IBB", at, 0, 0) + b"\x06Sheet1")
        return out + rec(0x000A)
    sheet = (rec(0x0809, struct.pack("<HHHH", version, 0x0010, 0x0DBB, 0x07CC))
             + rec(0x0200, struct.pack("<HHHHH", 0, 1, 0, 2, 0)) + cells
             + rec(0x023E, struct.pack("<HHHI", 0x06B6, 0, 0, 0)) + rec(0x000A))
    stream = globals_at(len(globals_at(0))) + sheet
    with open(path, "wb") as f:
        f.write(made_books.compound_document(stream, "Book"))


def biff5_number(row, col, value):
    return rec(0x0203, struct.pack("<HHHd", row, col, 15, value))


def biff5_forms(folder):
    name = "biff5label.xls"
    biff5_book(os.path.join(folder, name), rec(0x0204, struct.pack("<HHHH", 0, 0, 15, 4) + b"text" + b"\x01\x00\x00")
               + biff5_number(0, 1, 1.0))
    cell(name, 0, 0, 0, "s", "text", "text")
    cell(name, 0, 0, 1, "n", 1, "1")
    # Pivot tables' substreams among the sheet's cells: one of its BOF, a
    # record of its own and its EOF, and one that holds a substream of its
    # own between two records.
    name = "biff5pivot.xls"
    bof = rec(0x0809, struct.pack("<HHHH", 0x0500, 0x0010, 0x0DBB, 0x07CC))
    pivot = bof + rec(0x00B0, bytes(20)) + rec(0x000A)
    nested = bof + rec(0x00B0, bytes(20)) + bof + rec(0x00B1, bytes(8)) + rec(0x000A) + rec(0x00B0, bytes(20)) \
        + rec(0x000A)
    biff5_book(os.path.join(folder, name), biff5_number(0, 0, 4.0) + pivot + biff5_number(0, 1, 5.0) + nested
               + biff5_number(0, 2, 3.0))
    cell(name, 0, 0, 0, "n", 4, "4")
    cell(name, 0, 0, 1, "n", 5, "5")
    cell(name, 0, 0, 2, "n", 3, "3")
    # The data book of an embedded chart: version 0x0580.
    name = "biff5chart.xls"
    biff5_book(os.path.join(folder, name), biff5_number(0, 0, 6.0) + biff5_number(0, 1, 7.0), version=0x0580)
    cell(name, 0, 0, 0, "n", 6, "6")
    cell(name, 0, 0, 1, "n", 7, "7")


def long_link(folder):
    name = "links.xls"
    sheets = ["Sheet of the long link %d" % i for i in range(1, 400)] + ["S400"]
    # The SUPBOOK's body in records of at most 8224 bytes: a name's header
    # is never split; characters that go on after the end of a record
    # follow an option byte (16-bit characters) at the start of the next.
    path = b"\x01Big.xls"
    parts = [struct.pack("<HHB", 400, len(path), 0) + path]
    for sheet in sheets:
        if len(parts[-1]) + 3 > 8224:
            parts.append(b"")
        parts[-1] += struct.pack("<HB", len(sheet), 0)
        wide = False
        for ch in sheet.encode("ascii"):
            if len(parts[-1]) + (2 if wide else 1) > 8224:
                parts.append(b"\x01")
                wide = True
            parts[-1] += bytes([ch, 0]) if wide else bytes([ch])
    assert len(parts) > 1
    links = rec(0x01AE, parts[0]) + b"".join(rec(0x003C, p) for p in parts[1:])
    # The cached value of the linked cell: A1 of S400 holds 7.
    target = sheets.index("S400")
    links += rec(0x0059, struct.pack("<hH", 1, target)) + rec(0x005A, struct.pack("<BBHBd", 0, 0, 0, 1, 7.0))
    links += rec(0x01AE, struct.pack("<HH", 1, 0x0401))
    links += rec(0x0017, struct.pack("<HHhh", 1, 0, target, target))
    # PtgRef3d of A1, relative, through entry 0; times 2.
    tokens = struct.pack("<BHHH", 0x5A, 0, 0, 0xC000) + integer(2) + b"\x05"
    cells = made_books.formula(0, 0, 14.0, tokens)
    eof = rec(0x000A)
    write_book(os.path.join(folder, name), [("L", made_books.xls_sheet(cells, (0, 1), (0, 1)))],
               edit=lambda g: g[:-len(eof)] + links + g[-len(eof):])
    cell(name, 0, 0, 0, "n", 14, "14")


END_OF_CHAIN, FAT_SECTOR, DIFAT_SECTOR, FREE_SECTOR = 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC, 0xFFFFFFFF
LINK = None  # (difat_document's mark of a sector linked to the next)


def compound_entry(name, kind, child, start, size):
    """A directory entry: a storage (5) or stream (2) of no siblings."""
    raw = name.encode("utf-16-le") + b"\0\0"
    return (raw.ljust(64, b"\0") + struct.pack("<HBBIII", len(raw), kind, 1, 0xFFFFFFFF, 0xFFFFFFFF, child)
            + bytes(36) + struct.pack("<IQ", start, size))


def mini_stream_document(stream):
    """A compound document of 512-byte sectors whose one stream "Workbook"
    (under 4096 bytes with what its entry adds) lies in the mini stream, in
    64-byte mini-sectors: sectors 0 on hold the mini stream, then one sector
    each of the directory, the mini FAT and the FAT. The workbook's entry
    gives it 640 bytes more than its mini-sectors hold, and the chain of its
    mini-sectors goes on from its last to mini-sector 127 (past the end of
    the mini stream and of the file), which ends the chain."""
    minis = (len(stream) + 63) // 64
    mini = stream.ljust(minis * 64, b"\0")
    assert len(stream) + 640 < 4096 and minis < 127
    container = mini.ljust((len(mini) + 511) // 512 * 512, b"\0")
    k = len(container) // 512
    fat = [i + 1 for i in range(k - 1)] + [END_OF_CHAIN, END_OF_CHAIN, END_OF_CHAIN, FAT_SECTOR]
    fat += [FREE_SECTOR] * (128 - len(fat))
    mini_fat = [i + 1 for i in range(minis - 1)] + [127]
    mini_fat += [FREE_SECTOR] * (127 - len(mini_fat)) + [END_OF_CHAIN]
    header = (bytes.fromhex("D0CF11E0A1B11AE1") + bytes(16) + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6)
              + bytes(10) + struct.pack("<IIIIIIII", 1, k, 0, 4096, k + 1, 1, END_OF_CHAIN, 0)
              + struct.pack("<I", k + 2) + b"\xff" * 432)
    directory = (compound_entry("Root Entry", 5, 1, 0, len(mini))
                 + compound_entry("Workbook", 2, 0xFFFFFFFF, 0, len(stream) + 640))
    return (header + container + directory.ljust(512, b"\0") + b"".join(struct.pack("<I", v) for v in mini_fat)
            + b"".join(struct.pack("<I", v) for v in fat))


def difat_count_document(stream):
    """made_books.compound_document whose header counts one DIFAT sector
    while its DIFAT chain starts with the end-of-chain mark."""
    document = bytearray(made_books.compound_document(stream))
    struct.pack_into("<I", document, 72, 1)
    return bytes(document)


def data_difat_document(count):
    """made_books.compound_document whose header names its first sector,
    a sector of the workbook stream, as the start of the DIFAT, and counts
    `count` DIFAT sectors."""
    def document(stream):
        document = bytearray(made_books.compound_document(stream))
        sectors = (len(document) - 512) // 512
        follows, = struct.unpack_from("<I", document, 512 + 508)
        assert sectors <= follows < DIFAT_SECTOR, "the sector's last entry names a sector past the end of the file"
        struct.pack_into("<II", document, 68, 0, count)
        return bytes(document)
    return document


def difat_document(count, fats=110, marks=(DIFAT_SECTOR,), attachment=False):
    """A compound document of 512-byte sectors holding the stream
    "Workbook" (4096 bytes or more) in sectors 0 on, or, with `attachment`,
    after a stream "Attachment" of 13,952 sectors (7 MB, every sector the
    first 109 FAT sectors map, so that those past them map the workbook's);
    then its directory, `fats` FAT sectors (their entries past the file's
    sectors free) and the DIFAT sectors they need past the header's 109
    (one for 110 to 236, two from 237 on): the header lists the first 109
    FAT sectors, the DIFAT sectors the others, and the header counts
    `count` DIFAT sectors. The FAT marks the DIFAT sectors with `marks`, one
    for each (LINK: a link to the sector after it, as a stream's chain
    holds)."""
    def document(stream):
        stream = stream.ljust(max(4096, (len(stream) + 511) // 512 * 512), b"\0")
        big, n = 109 * 128 if attachment else 0, len(stream) // 512
        difats = (fats - 109 + 126) // 127
        total = big + n + 1 + fats + difats
        assert total <= fats * 128 and len(marks) == difats
        directory_at, fat_at = big + n, big + n + 1
        difat_at = fat_at + fats
        fat = ([i + 1 for i in range(big - 1)] + [END_OF_CHAIN] * (big > 0) + [big + i + 1 for i in range(n - 1)]
               + [END_OF_CHAIN] + [END_OF_CHAIN] + [FAT_SECTOR] * fats
               + [difat_at + k + 1 if mark is LINK else mark for k, mark in enumerate(marks)])
        fat += [FREE_SECTOR] * (fats * 128 - len(fat))
        listed = [fat_at + i for i in range(fats)]
        difat = []
        for k in range(difats):
            entries = listed[109 + 127 * k:109 + 127 * (k + 1)]
            difat += entries + [FREE_SECTOR] * (127 - len(entries))
            difat.append(difat_at + k + 1 if k + 1 < difats else END_OF_CHAIN)
        header = (bytes.fromhex("D0CF11E0A1B11AE1") + bytes(16) + struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6)
                  + bytes(10) + struct.pack("<IIIIIIII", fats, directory_at, 0, 4096, END_OF_CHAIN, 0, difat_at, count)
                  + b"".join(struct.pack("<I", v) for v in listed[:109]))

        def entry(name, kind, right, child, start, size):
            raw = name.encode("utf-16-le") + b"\0\0"
            return (raw.ljust(64, b"\0") + struct.pack("<HBBIII", len(raw), kind, 1, 0xFFFFFFFF, right, child)
                    + bytes(36) + struct.pack("<IQ", start, size))
        # (Of the root's two streams, the shorter name is the first of the tree.)
        directory = (entry("Root Entry", 5, 0xFFFFFFFF, 1, END_OF_CHAIN, 0)
                     + entry("Workbook", 2, 2 if big else 0xFFFFFFFF, 0xFFFFFFFF, big, len(stream)))
        if big:
            directory += entry("Attachment", 2, 0xFFFFFFFF, 0xFFFFFFFF, 0, big * 512)
        contents = bytes(range(256)) * (big * 2)
        return (header + contents + stream + directory.ljust(512, b"\0")
                + struct.pack("<%dI" % len(fat), *fat) + struct.pack("<%dI" % len(difat), *difat))
    return document


def compound_documents(folder):
    name = "cdmini.xls"
    cells = made_books.number(0, 0, 8.0) + made_books.number(0, 1, 9.0)
    write_book(os.path.join(folder, name), [("M", made_books.xls_sheet(cells, (0, 1), (0, 2)))],
               container=mini_stream_document)
    cell(name, 0, 0, 0, "n", 8, "8")
    cell(name, 0, 0, 1, "n", 9, "9")
    for name, first, container in [("cddifat0.xls", 10, difat_count_document),
                                   ("cddifat.xls", 12, difat_document(4)),
                                   ("cddifatdata0.xls", 20, data_difat_document(0)),
                                   ("cddifatdata1.xls", 22, data_difat_document(1)),
                                   ("cddifatbig.xls", 24, difat_document(0, attachment=True)),
                                   ("cddifatfree.xls", 26, difat_document(0, marks=(FREE_SECTOR,), attachment=True)),
                                   ("cddifatend.xls", 28, difat_document(0, marks=(END_OF_CHAIN,))),
                                   ("cddifatfat.xls", 30, difat_document(1, 237, (DIFAT_SECTOR, FAT_SECTOR))),
                                   ("cddifatlink.xls", 32, difat_document(0, 237, (LINK, END_OF_CHAIN)))]:
        cells = made_books.number(0, 0, float(first)) + made_books.number(0, 1, float(first + 1))
        write_book(os.path.join(folder, name), [("D", made_books.xls_sheet(cells, (0, 1), (0, 2)))],
                   container=container)
        cell(name, 0, 0, 0, "n", first, str(first))
        cell(name, 0, 0, 1, "n", first + 1, str(first + 1))


def stray_difat_entry(folder):
    import io
    import xlwt
    book = xlwt.Workbook()
    sheet = book.add_sheet("W")
    sheet.write(0, 0, 14)
    sheet.write(0, 1, 15)
    sheet.write(1, 0, "stray")
    out = io.BytesIO()
    book.save(out)
    document = bytearray(out.getvalue())
    with open(os.path.join(folder, "cdstray-unchanged.xls"), "wb") as f:
        f.write(document)
    fat_sectors, = struct.unpack_from("<I", document, 44)
    at = 76 + 36 * 4
    assert fat_sectors < 36 and struct.unpack_from("<I", document, at) == (FREE_SECTOR,)
    struct.pack_into("<I", document, at, 0xFFFFFFEA)
    name = "cdstray.xls"
    with open(os.path.join(folder, name), "wb") as f:
        f.write(document)
    cell(name, 0, 0, 0, "n", 14, "14")
    cell(name, 0, 0, 1, "n", 15, "15")
    cell(name, 0, 1, 0, "s", "stray", "stray")


def rich_texts(folder):
    name = "richtext.xls"
    run = b"\0\0\0\0"
    plain = rec(0x041E, struct.pack("<HHB", 164, 10, 1) + "yyyy-mm-dd".encode("utf-16-le"))
    rich = rec(0x041E, struct.pack("<HHBH", 164, 10, 0x09, 1) + "yyyy-mm-dd".encode("utf-16-le") + run)

    def edit(g):
        assert plain in g
        return g.replace(plain, rich)
    tokens = struct.pack("<BBBH", 0x17, 2, 0x08, 1) + b"ab" + run
    cells = (made_books.number(0, 0, 40001.0, xf=16)
             + rec(0x0006, struct.pack("<HHH", 1, 0, 15) + struct.pack("<BBBBBBH", 0, 0, 0, 0, 0, 0, 0xFFFF)
                   + struct.pack("<HIH", 0, 0, len(tokens)) + tokens)
             + rec(0x0207, struct.pack("<HB", 2, 0) + b"ab"))
    write_book(os.path.join(folder, name), [("T", made_books.xls_sheet(cells, (0, 2), (0, 1)))],
               formats=[(164, "yyyy-mm-dd")], edit=edit)
    cell(name, 0, 0, 0, "d", 40001, "2009-07-07")
    cell(name, 0, 1, 0, "s", "ab", "ab")


def art(ver, inst, kind, body):
    """An OfficeArt record: its header (version, instance, type, length)
    and body."""
    return struct.pack("<HHI", inst << 4 | ver, kind, len(body)) + body


def comment_records(drawing_id, text, author, claims_more=0, lost_id=False):
    """The records of a sheet's drawing of one comment on A1 as Excel lays
    it out: an MSODRAWING up to the shape's client data, the comment's OBJ,
    an MSODRAWING of its client text box, the TXO with its text and runs,
    then the NOTE. claims_more: bytes the drawing's container claims past
    what its records hold; lost_id: the second MSODRAWING record bears the
    id 0x00AC instead (as a fuzzed book of Apache POI's), so that the
    drawing's run stops before it and the TXO stands apart."""
    first = drawing_id * 1024
    patriarch = art(15, 0, 0xF004, art(1, 0, 0xF009, bytes(16)) + art(2, 0, 0xF00A, struct.pack("<II", first, 5)))
    shape = art(15, 0, 0xF004,
                art(2, 202, 0xF00A, struct.pack("<II", first + 1, 0xA00))
                + art(3, 1, 0xF00B, struct.pack("<HI", 0x0080, 0))
                + art(0, 0, 0xF010, struct.pack("<9H", 3, 1, 0, 0, 0, 3, 0, 4, 0))
                + art(0, 0, 0xF011, b"")
                + art(0, 0, 0xF00D, b""))
    drawing = bytearray(art(15, 0, 0xF002, art(0, drawing_id, 0xF008, struct.pack("<II", 2, first + 1))
                              + art(15, 0, 0xF003, patriarch + shape)))
    struct.pack_into("<I", drawing, 4, len(drawing) - 8 + claims_more)
    obj = rec(0x005D, struct.pack("<HHHHH", 0x15, 0x12, 0x19, 1, 0x4011) + bytes(12)
              + struct.pack("<HH", 0x0D, 0x16) + bytes(22) + struct.pack("<HH", 0, 0))
    txo = (rec(0x01B6, struct.pack("<H", 0x0212) + bytes(8) + struct.pack("<HHHH", len(text), 16, 0, 0))
           + rec(0x003C, b"\x00" + text.encode("latin-1"))
           + rec(0x003C, struct.pack("<HHIHHI", 0, 0, 0, len(text), 0, 0)))
    note = rec(0x001C, struct.pack("<HHHHHB", 0, 0, 0, 1, len(author), 0) + author.encode("latin-1") + b"\x00")
    return (rec(0x00EC, bytes(drawing[:-8])) + obj + rec(0x00AC if lost_id else 0x00EC, bytes(drawing[-8:]))
            + txo + note)


def drawing_group(cluster_count, cut=False):
    """MSODRAWINGGROUP: the group's FDGG of one cluster (drawing 1, two
    shapes) that counts cluster_count clusters (or, cut, only the first
    three of its fixed fields), and its default properties."""
    fdgg = art(0, 0, 0xF006, struct.pack("<III", 0x402, 2, 2) if cut else
               struct.pack("<IIIIII", 0x402, cluster_count + 1, 2, 1, 1, 2))
    return rec(0x00EB, art(15, 0, 0xF000, fdgg + art(3, 1, 0xF00B, struct.pack("<HI", 0x00BF, 0x00080008))))


def damaged_drawings(folder):
    name = "drawing.xls"
    cells = made_books.number(0, 0, 16) + made_books.number(0, 1, 17)
    write_book(os.path.join(folder, name),
               [("G", made_books.xls_sheet(cells + comment_records(1, "note", "me", 40, True), (0, 1), (0, 2)))])
    cell(name, 0, 0, 0, "n", 16, "16")
    cell(name, 0, 0, 1, "n", 17, "17")

    for name, cut, first in [("dgroup.xls", False, 18), ("dgroupcut.xls", True, 20)]:
        def edit(g, cut=cut):
            first_entry = next(at for at, rid in record_starts(g) if rid == 0x0085)
            return g[:first_entry] + drawing_group(0x20000000, cut) + g[first_entry:]
        cells = made_books.number(0, 0, first) + made_books.number(0, 1, first + 1)
        write_book(os.path.join(folder, name),
                   [("H", made_books.xls_sheet(cells + comment_records(1, "note", "me"), (0, 1), (0, 2)))], edit=edit)
        cell(name, 0, 0, 0, "n", first, str(first))
        cell(name, 0, 0, 1, "n", first + 1, str(first + 1))


# The built-in East Asian date and time formats, which a book need not
# define, and what LibreOffice shows of 43832.25 in each (in the locale of
# the tests): a date, or the time of day of the 32 to 35.
EAST_ASIAN_IDS = list(range(27, 37)) + list(range(50, 59))


def east_asian_shown(ifmt):
    return "6:00:00" if 32 <= ifmt <= 35 else "1/2/2020"


def east_asian_formats(folder):
    # Each id once in row 1, its cell format the 16th and later: first in a
    # book that defines none of them, then in one whose FORMAT records
    # define each, as a date and as a number in turn.
    cells = b"".join(made_books.number(0, k, 43832.25, xf=16 + k) for k in range(len(EAST_ASIAN_IDS)))
    sheet = made_books.xls_sheet(cells, (0, 1), (0, len(EAST_ASIAN_IDS)))
    xfs = b"".join(rec(0x00E0, struct.pack("<HHHBBBBIIH", 0, ifmt, 0x0001, 0x20, 0, 0, 0, 0, 0, 0x20C0))
                   for ifmt in EAST_ASIAN_IDS)
    write_book(os.path.join(folder, "eastasian.xls"), [("E", sheet)], xfs=xfs)
    defined = [(ifmt, "yyyy\\-mm\\-dd" if k % 2 == 0 else "0.00") for k, ifmt in enumerate(EAST_ASIAN_IDS)]
    write_book(os.path.join(folder, "eastasian-defined.xls"), [("E", sheet)], formats=defined)
    for k, ifmt in enumerate(EAST_ASIAN_IDS):
        cell("eastasian.xls", 0, 0, k, "d", 43832.25, east_asian_shown(ifmt))
        cell("eastasian-defined.xls", 0, 0, k, "d" if k % 2 == 0 else "n", 43832.25,
             "2020-01-02" if k % 2 == 0 else "43832.25")


# Number formats of era and East Asian year codes and the forms beside
# them that stay numbers (era_formats.py); the last two define the East
# Asian ids 27 and 28.
ERA_FORMATS = era_formats.FORMATS + era_formats.EAST_ASIAN


def era_code_formats(folder):
    ids = list(range(164, 164 + len(ERA_FORMATS) - 2)) + [27, 28]
    cells = b"".join(made_books.number(0, k, 45000, xf=16 + k) for k in range(len(ERA_FORMATS)))
    sheet = made_books.xls_sheet(cells, (0, 1), (0, len(ERA_FORMATS)))
    write_book(os.path.join(folder, "eras.xls"), [("Y", sheet)],
               formats=[(i, text) for i, (text, _, _) in zip(ids, ERA_FORMATS)])
    for k, (_, kind, shown) in enumerate(ERA_FORMATS):
        cell("eras.xls", 0, 0, k, kind, 45000, shown)


# Number formats of more than one section (era_formats.SECTIONS): row 1
# holds 45000 and row 2 -45000 in each, a column a format; the first
# section decides for both whether the number is a date.
def format_sections(folder):
    rows = len(era_formats.VALUES)
    cells = b"".join(made_books.number(r, k, v, xf=16 + k) for r, v in enumerate(era_formats.VALUES)
                     for k in range(len(era_formats.SECTIONS)))
    sheet = made_books.xls_sheet(cells, (0, rows), (0, len(era_formats.SECTIONS)))
    write_book(os.path.join(folder, "sections.xls"), [("S", sheet)],
               formats=[(164 + k, row[0]) for k, row in enumerate(era_formats.SECTIONS)])
    for r, v in enumerate(era_formats.VALUES):
        for k, row in enumerate(era_formats.SECTIONS):
            cell("sections.xls", 0, r, k, row[1], v, row[2][r])


def main(folder):
    formula0406(folder)
    no_number_format(folder)
    empty_record_of_id_0(folder)
    redefined_formats(folder)
    formats_twice(folder)
    sizes(folder)
    unpatched_offsets(folder)
    biff5_forms(folder)
    long_link(folder)
    compound_documents(folder)
    stray_difat_entry(folder)
    rich_texts(folder)
    damaged_drawings(folder)
    east_asian_formats(folder)
    era_code_formats(folder)
    format_sections(folder)
    with open(os.path.join(folder, "cells.tsv"), "w", encoding="utf-8") as f:
        for c in CELLS:
            f.write("\t".join(str(v) for v in c) + "\n")


if __name__ == "__main__":
    main(sys.argv[1])
