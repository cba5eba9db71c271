"""Long texts of .xls books that go on from one record into CONTINUE
records, for continued_texts_test.lua and the comment tests of
tests/xls/sheet_comments_test.cpp.

  continued_texts_check.py make FOLDER
    writes label.xls into FOLDER, byte by byte: one sheet "Texts" whose B2
    is a LABEL record holding LABEL_TEXT (5,000 characters U+1F600, each a
    pair of surrogates) in 16-bit characters: the record holds the first
    50 characters, three CONTINUE records the rest, each opened by its
    option byte and cut between two pairs.

  continued_texts_check.py check FACTS
    reads the facts file, one line each, fields separated by tabs, the
    first naming the kind, a text as the hexadecimal digits of its UTF-8
    bytes:
      cell  PATH ROW COL HEX   the text of the cell of the first sheet
      label PATH ROW COL HEX   the same, of a LABEL record: xlrd reads the
                               characters of the record alone, not those
                               of its CONTINUE records, which must be a
                               beginning of the text, of whole characters
      note  PATH ROW COL HEX   the text of the cell's comment
      cuts  PATH N             the number of places where the records of
                               the book cut a text
    For each book, the records: every text that goes on from one record
    into the next (a string of the shared-string table, a LABEL or RSTRING
    cell, the text of a TXO) is cut between two characters: no record ends
    on the first half of a pair of surrogates and none goes on with the
    second half. The books are made so that a pair stands on every place
    where a record is full: at each cut the record before it has room left
    for one more 16-bit unit, the pair going on whole in the next, and
    there are N cuts. Then xlrd reads each text whole, and so do Gnumeric,
    which opens each book without a warning, and LibreOffice (one
    conversion of the books to .xlsx, read by openpyxl). Gnumeric does not
    follow the CONTINUE records of a LABEL, of the book it was loaded from
    no more than of the copy: of a LABEL it is asked for the quiet opening
    alone.

Ends with the closing END line of tests/tools/checklib.py.
"""
import gzip
import io
import os
import re
import struct
import xml.etree.ElementTree as ET
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402
import made_books  # noqa: E402

SST, CONTINUE, LABEL, RSTRING, TXO = 0x00FC, 0x003C, 0x0204, 0x00D6, 0x01B6
MAX_DATA = 8224

LABEL_TEXT = "\U0001F600" * 5000


def utf16(text):
    return text.encode("utf-16-le")


def make(folder):
    units = utf16(LABEL_TEXT)
    first, rest = units[:100], units[100:]
    records = made_books.rec(LABEL, struct.pack("<HHHHB", 1, 1, 15, len(units) // 2, 1) + first)
    # The rest in three pieces of whole pairs (a multiple of four bytes).
    step = (len(rest) // 3 + 3) // 4 * 4
    for at in range(0, len(rest), step):
        records += made_books.rec(CONTINUE, b"\x01" + rest[at:at + step])
    sheet = made_books.xls_sheet(records, (1, 2), (1, 2))
    made_books.write_xls(os.path.join(folder, "label.xls"), [("Texts", made_books.SHOWN, sheet)])
    checklib.end()


# ---- the records -------------------------------------------------------------


class Pieces:
    """The data of a record and of the CONTINUE records after it, read in
    order; each cut of a text met on the way is noted."""

    def __init__(self, name, pieces):
        self.name = name
        self.pieces = pieces
        self.piece = 0
        self.at = 0
        self.cuts = []

    def left(self):
        return len(self.pieces[self.piece]) - self.at

    def next_piece(self):
        if self.piece + 1 >= len(self.pieces):
            raise ValueError("%s runs past its last record" % self.name)
        self.piece += 1
        self.at = 0

    def take(self, n):
        if self.left() < n:
            raise ValueError("%s: a field of %d bytes crosses the end of a record" % (self.name, n))
        data = self.pieces[self.piece][self.at:self.at + n]
        self.at += n
        return data

    def chars(self, count, wide, option_bytes=True):
        """count characters that may go on into CONTINUE records, each
        opened by an option byte; notes every cut between two of them."""
        units = []
        while len(units) < count:
            if self.left() == 0:
                room = MAX_DATA - len(self.pieces[self.piece])
                self.next_piece()
                if option_bytes:
                    wide = self.take(1)[0] & 1
                self.cuts.append((len(units), room, wide))
                continue
            width = 2 if wide else 1
            n = min(count - len(units), self.left() // width)
            if n == 0:
                raise ValueError("%s: a character crosses the end of a record" % self.name)
            data = self.take(n * width)
            units += list(struct.unpack("<%dH" % n, data)) if wide else list(data)
        return units


def continued(records, i):
    """The data of record i and of the CONTINUE records after it."""
    pieces = [records[i][1]]
    for rid, data in records[i + 1:]:
        if rid != CONTINUE:
            break
        pieces.append(data)
    return pieces


def texts_cut(records):
    """(what, units, cuts) of every text of the stream that crosses a
    record: cuts are (units before the cut, room left in the record before
    it, 16-bit characters after it)."""
    found = []
    for i, (rid, data) in enumerate(records):
        if rid == SST:
            p = Pieces("the SST", continued(records, i))
            _, unique = struct.unpack("<II", p.take(8))
            for k in range(unique):
                if p.left() == 0:
                    p.next_piece()
                count, options = struct.unpack("<HB", p.take(3))
                runs = struct.unpack("<H", p.take(2))[0] if options & 8 else 0
                phonetic = struct.unpack("<I", p.take(4))[0] if options & 4 else 0
                p.cuts = []
                units = p.chars(count, options & 1)
                if p.cuts:
                    found.append(("string %d of the SST" % k, units, p.cuts))
                for _ in range(runs):
                    if p.left() == 0:
                        p.next_piece()
                    p.take(4)
                while phonetic:
                    if p.left() == 0:
                        p.next_piece()
                    n = min(phonetic, p.left())
                    p.take(n)
                    phonetic -= n
        elif rid in (LABEL, RSTRING) and i + 1 < len(records) and records[i + 1][0] == CONTINUE:
            p = Pieces("a cell text", continued(records, i))
            row, col, _, count, options = struct.unpack("<HHHHB", p.take(9))
            units = p.chars(count, options & 1)
            found.append(("the text of the cell at %d,%d" % (row, col), units, p.cuts))
        elif rid == TXO and len(data) >= 14:
            count = struct.unpack_from("<H", data, 10)[0]
            pieces = continued(records, i)
            if count == 0 or len(pieces) < 2:
                continue
            # The text begins in the first CONTINUE, with its option byte.
            p = Pieces("a TXO's text", pieces)
            p.next_piece()
            units = p.chars(count, p.take(1)[0] & 1)
            if p.cuts:
                found.append(("the text of a TXO", units, p.cuts))
    return found


def check_records(checks, path, want_cuts):
    try:
        texts = texts_cut(checklib.workbook_records(path))
    except ValueError as e:
        checks.fail("%s: the records do not read: %s" % (path, e))
        return
    cuts = 0
    for what, units, at in texts:
        for before, room, wide in at:
            cuts += 1
            where = "%s: %s cut after %d of %d units" % (path, what, before, len(units))
            last = units[before - 1] if before > 0 else None
            first = units[before] if before < len(units) else None
            checks.check(last is None or not 0xD800 <= last <= 0xDBFF,
                         where + ": its record ends on the first half of a pair (U+%04X)" % (last or 0))
            checks.check(first is None or not 0xDC00 <= first <= 0xDFFF,
                         where + ": its CONTINUE goes on with the second half of a pair (U+%04X)" % (first or 0))
            # The pair that the full record could not hold whole.
            checks.check(wide and room >= 2 and first is not None and 0xD800 <= first <= 0xDBFF,
                         where + ": no pair stands where the record is full (room left %d, next unit U+%04X)"
                         % (room, first or 0))
    checks.equal(cuts, want_cuts, "%s: the texts cut by the records" % path)


# ---- what the readers read -------------------------------------------------


def gnumeric_texts(path):
    """The texts of the cells and of the comments of the first sheet of
    Gnumeric's XML of a book: {(row, col): text} each."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:2] == b"\x1f\x8b":
        data = gzip.decompress(data)
    ns = "{http://www.gnumeric.org/v10.dtd}"
    sheet = ET.fromstring(data).find(ns + "Sheets").find(ns + "Sheet")
    cells = {(int(c.get("Row")), int(c.get("Col"))): c.text or "" for c in sheet.iter(ns + "Cell")}
    notes = {}
    for c in sheet.iter(ns + "CellComment"):
        place = c.get("ObjectBound")
        letters = re.match(r"([A-Z]+)(\d+)", place)
        col = 0
        for ch in letters.group(1):
            col = col * 26 + ord(ch) - 64
        notes[(int(letters.group(2)) - 1, col - 1)] = c.get("Text")
    return cells, notes


def same_text(checks, got, want, what):
    """A check that two texts are the same, told by their lengths and the
    first place where they differ (the texts are long)."""
    if got == want:
        return checks.check(True, what)
    if not isinstance(got, str):
        return checks.fail("%s: got %r, want a text of %d characters" % (what, got, len(want)))
    at = next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))
    return checks.fail("%s: got %d characters, want %d; they differ from character %d (%r against %r)"
                       % (what, len(got), len(want), at, got[at:at + 3], want[at:at + 3]))


def check(facts_path):
    facts = checklib.read_facts(facts_path)
    xlrd = checklib.require_module("xlrd", "python3-xlrd")
    openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
    checks = checklib.Checks()
    want = [(kind, path, int(row), int(col), bytes.fromhex(text).decode("utf-8"))
            for kind in ("cell", "label", "note") for path, row, col, text in facts[kind]]
    for path, n in facts["cuts"]:
        check_records(checks, path, int(n))

    books = sorted({w[1] for w in want})
    for path in books:
        try:
            book = xlrd.open_workbook(path, formatting_info=True, logfile=io.StringIO())
        except Exception as e:  # any failure to read is the finding
            checks.fail("xlrd cannot read %s: %s" % (path, e))
            continue
        sheet = book.sheet_by_index(0)
        for kind, p, row, col, text in want:
            if p != path:
                continue
            what = "%s: the %s at %d,%d as xlrd reads it" % (path, kind, row, col)
            if kind == "note":
                note = sheet.cell_note_map.get((row, col))
                same_text(checks, note.text if note else None, text, what)
                continue
            got = sheet.cell_value(row, col) if row < sheet.nrows and col < sheet.ncols else None
            if kind == "label":
                checks.check(isinstance(got, str) and got and text.startswith(got),
                             "%s: a beginning of the text, of whole characters (got %s)"
                             % (what, "%d characters" % len(got) if isinstance(got, str) else repr(got)))
            else:
                same_text(checks, got, text, what)

    work = os.path.dirname(os.path.abspath(facts_path))
    for i, path in enumerate(books):
        out = os.path.join(work, "gnumeric-%d.gnumeric" % i)
        status, said = checklib.ssconvert(["-T", "Gnumeric_XmlIO:sax:0", path, out])
        if not checks.check(status == 0 and os.path.exists(out), "Gnumeric opens %s (status %d): %s"
                            % (path, status, said)):
            continue
        checks.check(not re.search(r"WARNING|CRITICAL|corrupt", said), "Gnumeric opens %s quietly: %s" % (path, said))
        cells, notes = gnumeric_texts(out)
        for kind, p, row, col, text in want:
            if p == path and kind != "label":
                got = (cells if kind == "cell" else notes).get((row, col))
                same_text(checks, got, text, "%s: the %s at %d,%d as Gnumeric reads it" % (path, kind, row, col))

    made = checklib.convert(books, "xlsx", os.path.join(work, "lo-xlsx"), os.path.join(work, "lo"))
    for path in books:
        if not checks.check(made[path] is not None, "LibreOffice converts " + path):
            continue
        sheet = openpyxl.load_workbook(made[path]).worksheets[0]
        for kind, p, row, col, text in want:
            if p != path:
                continue
            cell = sheet.cell(row=row + 1, column=col + 1)
            if kind == "note":
                got = cell.comment.text if cell.comment else None
            else:
                got = cell.value
            same_text(checks, got, text, "%s: the %s at %d,%d as LibreOffice shows it" % (path, kind, row, col))
    checks.finish()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "check":
        check(sys.argv[2])
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main()
