"""Writes .xls books as other writers lay them out, for
xls_other_writers_test.lua, into the folder given:

  links.xls       a sheet "Main" whose formulas in column A name cells of
                  other workbooks, each linked by a SUPBOOK record of its
                  own: A1 through the path Apache POI's HSSF writes (8-bit
                  characters, a NUL before the file name: "\\0other.xls"),
                  the cells below through the encoded paths the
                  applications write (LINKS below); each formula is the
                  reference times 2, its cached result 42; below them the
                  name Rate of other.xls (an EXTERNNAME of its link) times 2
  nocodepage.xls  a BIFF5 book (stream "Book") without a CODEPAGE record:
                  a sheet "Sheet1" whose A1 is the LABEL of the bytes
                  caf\\xE9\\x80\\x9F and B1 the number 1
  runs.xls        a sheet "Rich" of RSTRING cells as Gnumeric writes them,
                  but for their run lists (RUNS below); B1 holds the number 7
  runs-text.xls   a sheet "Rich" whose B3 is an RSTRING whose text runs
                  past its record

    xls_other_writers_fixture.py FOLDER
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import made_books  # noqa: E402
from made_books import rec  # noqa: E402

# The encoded path each SUPBOOK of links.xls holds, and the workbook and
# sheet part of a formula that names it as the applications show it.
LINKS = [
    ("\0other.xls", "'[other.xls]Ext'"),
    ("\x01\x01C\x03Data\x03Book2.xls", "'C:\\Data\\[Book2.xls]Ext'"),
    ("\x01\x02Data\x03Book3.xls", "'\\Data\\[Book3.xls]Ext'"),
    ("\x01\x04Up.xls", "'..\\[Up.xls]Ext'"),
    ("\x01\x01@server\x03share\x03Net.xls", "'\\\\server\\share\\[Net.xls]Ext'"),
    ("\x01\x05\x13http://x.org/Web.xls", "'http://x.org/[Web.xls]Ext'"),
    ("\x01Plain.xls", "'[Plain.xls]Ext'"),
]

# The RSTRING cells of runs.xls: (row, column, text, the bytes after the
# text, the runs that read whole).
RUNS = [
    # Bytes after the runs (a run count of 1, one run, then 3 bytes).
    (0, 0, "after", struct.pack("<HHH", 1, 1, 1) + b"\x07\x07\x07", [(1, 1)]),
    # A run count past the record: 3 runs claimed, 2 there.
    (1, 0, "count", struct.pack("<HHHHH", 3, 0, 1, 2, 0), [(0, 1), (2, 0)]),
    # No run count at all.
    (2, 0, "none", b"", []),
    # A count of runs and half a run.
    (3, 0, "half", struct.pack("<HH", 1, 2), []),
    # A run list that fits.
    (4, 0, "whole", struct.pack("<HHH", 1, 1, 1), [(1, 1)]),
]


def label_text(text):
    """The text of a BIFF8 LABEL or RSTRING: 16-bit count, option byte 0,
    8-bit characters."""
    return struct.pack("<HB", len(text), 0) + text.encode("latin-1")


def rstring(row, col, text, runs):
    return rec(0x00D6, struct.pack("<HHH", row, col, 15) + label_text(text) + runs)


def supbook(path, sheets):
    """A SUPBOOK of another workbook: its sheet count, its path and sheet
    names in 8-bit characters, as Apache POI writes them."""
    return rec(0x01AE, struct.pack("<H", len(sheets)) + label_text(path)
               + b"".join(label_text(s) for s in sheets))


def write_book(path, sheets, links=b""):
    """A BIFF8 book of the sheets given ((name, stream) each), the records
    of links before the globals' EOF."""
    listed = [(name, 0, stream) for name, stream in sheets]

    def globals_with(offsets):
        return made_books.xls_globals(listed, offsets, 0)[:-4] + links + rec(0x000A)
    at = len(globals_with([0] * len(sheets)))
    offsets = []
    for _, stream in sheets:
        offsets.append(at)
        at += len(stream)
    with open(path, "wb") as f:
        f.write(made_books.compound_document(globals_with(offsets) + b"".join(s for _, s in sheets)))


def links_book(path):
    cells = b""
    for i, _ in enumerate(LINKS):
        # PtgRef3d (value class) through entry i + 1 to A1, relative; 2;
        # PtgMul.
        tokens = struct.pack("<BHHH", 0x5A, i + 1, 0, 0xC000) + struct.pack("<BH", 0x1E, 2) + b"\x05"
        cells += made_books.formula(i, 0, 42.0, tokens)
    # PtgNameX (value class) through the entry of other.xls's whole book,
    # its first name; 2; PtgMul.
    tokens = struct.pack("<BHHH", 0x59, len(LINKS) + 1, 1, 0) + struct.pack("<BH", 0x1E, 2) + b"\x05"
    cells += made_books.formula(len(LINKS), 0, 42.0, tokens)
    sheet = made_books.xls_sheet(cells, (0, len(LINKS) + 1), (0, 1))
    links = rec(0x01AE, struct.pack("<HBB", 1, 1, 4))
    for i, (encoded, _) in enumerate(LINKS):
        links += supbook(encoded, ["Ext"])
        if i == 0:
            # EXTERNNAME: options, sheet, reserved, the name (8-bit count,
            # option byte), its formula (#REF!, as Excel writes one).
            links += rec(0x0023, struct.pack("<HHHBB", 0, 0, 0, 4, 0) + b"Rate" + struct.pack("<HBH", 4, 0x1C, 0x17))
    entries = [(0, 0, 0)] + [(i + 1, 0, 0) for i in range(len(LINKS))] + [(1, -2, -2)]
    links += rec(0x0017, struct.pack("<H", len(entries)) + b"".join(struct.pack("<Hhh", *e) for e in entries))
    write_book(path, [("Main", sheet)], links)


def biff5_book(path):
    """BIFF5: BOF of version 0x0500, no CODEPAGE; one FONT, the 16 XF
    records of the BIFF5 layout, BOUNDSHEET with an 8-bit name; the sheet
    a LABEL of a 16-bit count and the bytes, a NUMBER."""
    def globals_at(at):
        out = rec(0x0809, struct.pack("<HHHH", 0x0500, 0x0005, 0x0DBB, 0x07CC))
        for _ in range(4):
            out += rec(0x0031, struct.pack("<HHHHHBBBB", 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + b"\x05Arial")
        for i in range(16):
            out += rec(0x00E0, struct.pack("<HHHBBIHH", 0, 0, 0xFFF5 if i < 15 else 0x0001, 0x20, 0, 0x20C0, 0, 0))
        out += rec(0x0085, struct.pack("<IBB", at, 0, 0) + b"\x06Sheet1")
        return out + rec(0x000A)
    text = b"caf\xe9\x80\x9f"
    sheet = (rec(0x0809, struct.pack("<HHHH", 0x0500, 0x0010, 0x0DBB, 0x07CC))
             + rec(0x0200, struct.pack("<HHHHH", 0, 1, 0, 2, 0))
             + rec(0x0204, struct.pack("<HHHH", 0, 0, 15, len(text)) + text)
             + rec(0x0203, struct.pack("<HHHd", 0, 1, 15, 1.0))
             + rec(0x023E, struct.pack("<HHHI", 0x06B6, 0, 0, 0)) + rec(0x000A))
    stream = globals_at(len(globals_at(0))) + sheet
    with open(path, "wb") as f:
        f.write(made_books.compound_document(stream, "Book"))


def runs_book(path):
    cells = b"".join(rstring(row, col, text, runs) for row, col, text, runs, _ in RUNS)
    cells += made_books.number(0, 1, 7.0)
    write_book(path, [("Rich", made_books.xls_sheet(cells, (0, len(RUNS)), (0, 2)))])


def runs_text_book(path):
    # The text claims 9 characters; the record holds 4 and no CONTINUE
    # record follows.
    cells = made_books.number(0, 0, 1.0) + rec(0x00D6, struct.pack("<HHH", 2, 1, 15) + struct.pack("<HB", 9, 0)
                                               + b"four")
    write_book(path, [("Rich", made_books.xls_sheet(cells, (0, 3), (0, 2)))])


def main(folder):
    links_book(os.path.join(folder, "links.xls"))
    biff5_book(os.path.join(folder, "nocodepage.xls"))
    runs_book(os.path.join(folder, "runs.xls"))
    runs_text_book(os.path.join(folder, "runs-text.xls"))


if __name__ == "__main__":
    main(sys.argv[1])
