"""Makes the books of xls_custom_views_test.lua from real books whose sheets
hold custom views (USERSVIEWBEGIN ... USERSVIEWEND blocks after the sheet's
window, each with its own selection and page settings).

    xls_custom_views_fixture.py FOLDER BOOK...

For each book NAME.xls given by its path, it writes into FOLDER
NAME-sound.xls, the book's workbook stream in a compound document of its
own (the book's other streams left out), and for each form of FORMS that
names the book, NAME-FORM.xls: that stream with the form made in the first
sheet that holds views. Each prints a line: the book's name, the form
("sound" for the first), the book made and the book it is meant to read
as (the sound one, but for a form that is sound itself), then the closing
END line. A book that is not found, or not as FORMS expects, ends the
script with a message, without that line.
"""
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402
import made_books  # noqa: E402

BOF, EOF, WSBOOL, SELECTION, HPAGEBREAKS = 0x0809, 0x000A, 0x0081, 0x001D, 0x001B
ROW, COLINFO, DIMENSIONS, RK, LABELSST, MULBLANK = 0x0208, 0x007D, 0x0200, 0x027E, 0x00FD, 0x00BE
VIEW_BEGIN, VIEW_END = 0x01AA, 0x01AB


def page_breaks(row):
    """HPAGEBREAKS of one break before the row, across every column."""
    return [HPAGEBREAKS, struct.pack("<4H", 1, row, 0, 255)]


def into_first_view(records, sheet, ids):
    """Moves a record of the sheet, of the first of the ids that it holds (the
    middle one of that id), to just after the first view's selection."""
    for rid in ids:
        found = [i for i in range(*sheet) if records[i][0] == rid]
        if found:
            moved = records.pop(found[len(found) // 2])
            begin = next(i for i in range(*sheet) if records[i][0] == VIEW_BEGIN)
            records.insert(begin + 2, moved)
            return
    raise ValueError("no record of ids %s to move" % [hex(i) for i in ids])


def drop_view_end(records, sheet, last):
    """Takes out the first view's USERSVIEWEND, or the last view's."""
    ends = [i for i in range(*sheet) if records[i][0] == VIEW_END]
    records.pop(ends[-1] if last else ends[0])


def own_page_breaks(records, sheet):
    """Gives the sheet a page break of its own before row 20, after its
    WSBOOL, and the first view one of its own before row 12, after the
    view's selection."""
    begin = next(i for i in range(*sheet) if records[i][0] == VIEW_BEGIN)
    at = begin + 1
    while records[at][0] == SELECTION:
        at += 1
    records.insert(at, page_breaks(12))
    wsbool = next(i for i in range(*sheet) if records[i][0] == WSBOOL)
    records.insert(wsbool + 1, page_breaks(20))


# The forms: what each does to the first sheet that holds views, whether
# the book made is meant to read as the sound book (else as itself), and
# the books it is made of.
FORMS = [
    # A cell inside the first view: an RK cell (29982), the
    # text of the only cell (49931), a run of blank cells (50939).
    ("cell", lambda r, s: into_first_view(r, s, (RK, LABELSST, MULBLANK)), True,
     ("poi__29982.xls", "poi__49931.xls", "poi__50939.xls")),
    ("row", lambda r, s: into_first_view(r, s, (ROW,)), True, ("poi__48026.xls",)),
    ("colinfo", lambda r, s: into_first_view(r, s, (COLINFO,)), True, ("poi__50939.xls",)),
    # DIMENSIONS of a sheet where it follows the COLINFO records, which the
    # copy writes before it as the sound book's does (a record the sheet
    # keeps without reading it, such as 29982's SORT before DIMENSIONS, goes
    # back before the place of the record that followed it in the book).
    ("dimensions", lambda r, s: into_first_view(r, s, (DIMENSIONS,)), True, ("poi__48026.xls",)),
    # The last view left open, before the merged ranges or PHONETIC.
    ("open", lambda r, s: drop_view_end(r, s, True), True, ("poi__29982.xls", "poi__50939.xls")),
    # A second view begun before the first ends.
    ("twobegins", lambda r, s: drop_view_end(r, s, False), True, ("poi__29982.xls", "poi__48026.xls")),
    # Sound: the sheet's page break and the view's own of other rows.
    ("hbreaks", own_page_breaks, False, ("poi__29982.xls", "poi__50939.xls")),
]


def substreams(records):
    """(start, end) of each worksheet substream, its BOF to its EOF, the
    substreams inside it (an embedded chart's) left in."""
    out, depth, start = [], 0, None
    for i, (rid, data) in enumerate(records):
        if rid == BOF:
            depth += 1
            if depth == 1:
                start = i
        elif rid == EOF:
            depth -= 1
            if depth == 0 and struct.unpack_from("<H", records[start][1], 2)[0] == 0x0010:
                out.append((start, i + 1))
    return out


def substream_starts(records):
    """The offset in the workbook stream of each substream's BOF (the
    substreams inside a sheet's left out)."""
    starts, at, depth = [], 0, 0
    for rid, data in records:
        if rid == BOF:
            depth += 1
            if depth == 1:
                starts.append(at)
        elif rid == EOF:
            depth -= 1
        at += 4 + len(data)
    return starts


def stream_of(records, original):
    """The workbook stream of the records made of the original's, each
    sheet entry (BOUNDSHEET) naming where its substream's BOF now stands."""
    moved = dict(zip(substream_starts(original), substream_starts(records)))
    for i, (rid, data) in enumerate(records):
        if rid == 0x0085:
            offset = struct.unpack_from("<I", data)[0]
            records[i] = [rid, struct.pack("<I", moved.get(offset, offset)) + data[4:]]
    return b"".join(struct.pack("<HH", rid, len(data)) + data for rid, data in records)


def main(folder, paths):
    for path in paths:
        name = os.path.basename(path)
        if not os.path.isfile(path):
            sys.exit("no book " + path)
        records = [list(r) for r in checklib.workbook_records(path)]
        sheet = next((s for s in substreams(records) if any(records[i][0] == VIEW_BEGIN for i in range(*s))), None)
        if sheet is None:
            sys.exit("%s holds no sheet with custom views" % name)
        sound = os.path.join(folder, name.replace(".xls", "-sound.xls"))
        with open(sound, "wb") as f:
            f.write(made_books.compound_document(stream_of([list(r) for r in records], records)))
        print("\t".join((name, "sound", sound, sound)))
        for form, make, meant_sound, books in FORMS:
            if name not in books:
                continue
            damaged = [list(r) for r in records]
            try:
                make(damaged, sheet)
            except (ValueError, StopIteration, IndexError) as e:
                sys.exit("%s: the form %s cannot be made: %s" % (name, form, e))
            made = os.path.join(folder, name.replace(".xls", "-%s.xls" % form))
            with open(made, "wb") as f:
                f.write(made_books.compound_document(stream_of(damaged, records)))
            print("\t".join((name, form, made, sound if meant_sound else made)))
    checklib.end()


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit("usage: xls_custom_views_fixture.py FOLDER BOOK...")
    main(sys.argv[1], sys.argv[2:])
