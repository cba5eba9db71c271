"""Books as Gnumeric writes them in .xls, made by Gnumeric itself, and what
Gnumeric, xlrd and LibreOffice see of them and of the copies the module
saves.

  gnumeric_xls_check.py make FOLDER
    writes three small Gnumeric books and has Gnumeric (ssconvert) convert
    each to .xls in FOLDER, then checks that each holds what Gnumeric writes
    in its own way:
      chart.xls     a worksheet "Data" (A1:A3 = 1, 2, 3) and a chart sheet
                    "Chart" whose substream opens with two chart BOF records
                    and ends with one EOF
      dropdown.xls  a worksheet "Sheet1" (A1:A3 = a, b, c) with a drop-down
                    over A1:A3 whose list data ends a few bytes after the
                    edit box id, short of the drop-down's own fields
      textbox.xls   a worksheet "Sheet1" (A1 = x) with two text boxes, one
                    of whose TXO says one run (cbRuns 8) while its runs'
                    CONTINUE holds two
    and two books made from textbox.xls, its second text box ("text")
    changed:
      runspast.xls  its runs at 0 and 200, past its 4 characters
      shortcount.xls  its TXO counting 1 character (cchText 1) while the
                    CONTINUE of its text holds 4, its runs at 0 and 4;
                    Gnumeric and LibreOffice show "t", as many characters
                    as the TXO counts
  gnumeric_xls_check.py check FOLDER INPUT SAVED [INPUT SAVED ...]
    for each pair, a book and the copy the module saved of it:
      Gnumeric opens the copy as quietly as the book (what it prints on
      opening each, its warnings among it, is the same) and reads the same
      sheets, cells and objects in both;
      xlrd opens both and reads the same sheets and cells;
      LibreOffice opens both (one conversion to .ods) and shows the same
      sheets, form controls, drawing objects and texts (those of the text
      boxes among them);
      every TXO of the copy has its runs in order inside its text, the last
      at its end.

Ends with the closing END line of tests/tools/checklib.py; a missing tool
or reader ends it as skipped.
"""
import io
import os
import re
import struct
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402
import made_books  # noqa: E402

BOF, EOF, OBJ, TXO, CONTINUE = 0x0809, 0x000A, 0x005D, 0x01B6, 0x003C
CHART_SUBSTREAM = 0x0020

HEAD = '<?xml version="1.0" encoding="UTF-8"?>\n<gnm:Workbook xmlns:gnm="http://www.gnumeric.org/v10.dtd">'


def gnumeric_book(sheets):
    """A Gnumeric XML workbook: sheets is a list of (name, is_chart_sheet,
    cells [(row, col, value)], objects markup)."""
    index = "".join('<gnm:SheetName%s>%s</gnm:SheetName>' % (' gnm:SheetType="object"' if chart else "", name)
                    for name, chart, _, _ in sheets)
    body = ""
    for name, _, cells, objects in sheets:
        cell_xml = "".join('<gnm:Cell Row="%d" Col="%d" ValueType="%d">%s</gnm:Cell>'
                           % (r, c, 40 if isinstance(v, (int, float)) else 60, v) for r, c, v in cells)
        body += ('<gnm:Sheet><gnm:Name>%s</gnm:Name><gnm:MaxCol>3</gnm:MaxCol><gnm:MaxRow>3</gnm:MaxRow>'
                 '<gnm:Objects>%s</gnm:Objects><gnm:Cells>%s</gnm:Cells></gnm:Sheet>' % (name, objects, cell_xml))
    return HEAD + '<gnm:SheetNameIndex>%s</gnm:SheetNameIndex><gnm:Sheets>%s</gnm:Sheets></gnm:Workbook>\n' % (
        index, body)


BOOKS = {
    "chart": gnumeric_book([
        ("Data", False, [(0, 0, 1), (1, 0, 2), (2, 0, 3)], ""),
        ("Chart", True, [],
         '<gnm:SheetObjectGraph ObjectBound="A1:H20" ObjectOffset="0 0 0 0" Direction="17">'
         '<GogObject type="GogGraph"><GogObject role="Chart"><GogObject role="Plot" type="GogBarColPlot">'
         '<GogObject role="Series"><data><dimension id="1" type="GnmGODataVector">Data!$A$1:$A$3</dimension>'
         '</data></GogObject></GogObject></GogObject></GogObject></gnm:SheetObjectGraph>'),
    ]),
    "dropdown": gnumeric_book([
        ("Sheet1", False, [(0, 0, "a"), (1, 0, "b"), (2, 0, "c")],
         '<gnm:SheetWidgetCombo ObjectBound="C2:D3" ObjectOffset="0 0 0 0" Direction="17" '
         'Content="Sheet1!$A$1:$A$3" Output="Sheet1!$B$1"/>'),
    ]),
    # A text with a colour of its own: Gnumeric counts its one run and
    # writes the closing run beside it.
    "textbox": gnumeric_book([
        ("Sheet1", False, [(0, 0, "x")],
         '<gnm:SheetObjectFilled ObjectBound="B2:D5" ObjectOffset="0 0 0 0" Direction="17" Type="101" '
         'Label="plain text"/>'
         '<gnm:SheetObjectFilled ObjectBound="B7:D9" ObjectOffset="0 0 0 0" Direction="17" Type="101" '
         'Label="text" LabelFormat="@[color=0x0x0:0:4]"/>'),
    ]),
}


def records(path):
    """The records of the workbook stream: (offset, id, data)."""
    olefile = checklib.require_module("olefile", "python3-olefile")
    with olefile.OleFileIO(path) as ole:
        stream = ole.openstream("Workbook").read()
    out, at = [], 0
    while at + 4 <= len(stream):
        rid, length = struct.unpack_from("<HH", stream, at)
        out.append((at, rid, stream[at + 4:at + 4 + length]))
        at += 4 + length
    return out


def chart_sheet_opens_twice(recs):
    """A chart substream that opens with two chart BOF records, closed by
    one EOF before the next substream or the end of the stream."""
    for i in range(len(recs) - 1):
        a, b = recs[i], recs[i + 1]
        if a[1] == BOF == b[1] and len(a[2]) >= 4 and len(b[2]) >= 4 and \
                struct.unpack_from("<H", a[2], 2)[0] == CHART_SUBSTREAM == struct.unpack_from("<H", b[2], 2)[0]:
            rest = [r[1] for r in recs[i + 2:]]
            ends = rest.index(EOF) if EOF in rest else len(rest)
            return BOF not in rest[:ends] and (ends + 1 == len(rest) or rest[ends + 1] == BOF)
    return False


def drop_down_data_short(recs):
    """An OBJ of a drop-down whose list data ends after the edit box id
    with fewer bytes than the drop-down's own fields take (six, and at
    least three of its edit text)."""
    for _, rid, data in recs:
        if rid != OBJ or len(data) < 22 or struct.unpack_from("<H", data, 4)[0] != 20:
            continue
        at = 22
        while at + 4 <= len(data):
            ft, cb = struct.unpack_from("<HH", data, at)
            if ft == 0x13:
                at += 4
                cb_fmla = struct.unpack_from("<H", data, at)[0]
                after_id_edit = at + 2 + cb_fmla + 8
                return after_id_edit <= len(data) and len(data) - after_id_edit < 9
            at += 4 + cb
    return False


def runs_past_their_count(recs):
    """A TXO whose cbRuns counts one run while the CONTINUE of its runs
    holds two."""
    for i, (_, rid, data) in enumerate(recs):
        if rid != TXO or len(data) < 14 or i + 2 >= len(recs):
            continue
        cch, cb_runs = struct.unpack_from("<HH", data, 10)
        text, runs = recs[i + 1], recs[i + 2]
        if cch and text[1] == CONTINUE == runs[1] and cb_runs == 8 and len(runs[2]) == 16:
            return True
    return False


def txo_runs(recs):
    """(cchText, the positions of its runs) of each TXO with a text: the
    text in the CONTINUE records after it, then its runs."""
    out = []
    for i, (_, rid, data) in enumerate(recs):
        if rid != TXO or len(data) < 14:
            continue
        cch = struct.unpack_from("<H", data, 10)[0]
        pieces = []
        for _, next_id, next_data in recs[i + 1:]:
            if next_id != CONTINUE:
                break
            pieces.append(next_data)
        if cch == 0:
            continue
        got, k = 0, 0
        while got < cch and k < len(pieces):
            width = 2 if pieces[k][:1] == b"\x01" else 1
            got += min(cch - got, (len(pieces[k]) - 1) // width)
            k += 1
        runs = [struct.unpack_from("<H", p, at)[0] for p in pieces[k:] for at in range(0, len(p) - 7, 8)]
        out.append((cch, runs))
    return out


def with_second_text_box(recs, cch, runs):
    """The records of textbox.xls with the second TXO counting cch
    characters and holding the runs at the positions given."""
    at = [i for i, (_, rid, _) in enumerate(recs) if rid == TXO][1]
    out = [(rid, data) for _, rid, data in recs]
    txo = bytearray(out[at][1])
    struct.pack_into("<HH", txo, 10, cch, 8 * len(runs))
    out[at] = (TXO, bytes(txo))
    out[at + 2] = (CONTINUE, b"".join(struct.pack("<HHI", ich, 0, 0) for ich in runs))
    return out


# The books made from textbox.xls: the count and the runs of its second
# text box, whose text CONTINUE holds "text".
VARIANTS = {
    "runspast": (4, [0, 200]),
    "shortcount": (1, [0, 4]),
}


def write_variant(source, target, cch, runs):
    recs = with_second_text_box(records(source), cch, runs)
    stream = b"".join(struct.pack("<HH", rid, len(data)) + data for rid, data in recs)
    with open(target, "wb") as f:
        f.write(made_books.compound_document(stream))


SHAPES = {
    "chart": ("a chart sheet that opens with two chart BOF records and one EOF", chart_sheet_opens_twice),
    "dropdown": ("a drop-down whose list data stops short of its own fields", drop_down_data_short),
    "textbox": ("a text box whose runs go past their count", runs_past_their_count),
}


def make(folder):
    checks = checklib.Checks()
    for name, xml in BOOKS.items():
        source = os.path.join(folder, name + ".gnumeric")
        target = os.path.join(folder, name + ".xls")
        with open(source, "w", encoding="utf-8") as f:
            f.write(xml)
        status, said = checklib.ssconvert(["-T", "Gnumeric_Excel:excel_biff8", source, target])
        if not checks.check(status == 0 and os.path.exists(target),
                            "Gnumeric converts %s (status %d): %s" % (source, status, said)):
            continue
        what, test = SHAPES[name]
        checks.check(test(records(target)), "%s holds %s" % (target, what))
        print("made %s" % target)
    textbox = os.path.join(folder, "textbox.xls")
    for name, (cch, runs) in VARIANTS.items():
        if not os.path.exists(textbox):
            checks.fail("%s.xls is made from textbox.xls, which Gnumeric did not make" % name)
            continue
        target = os.path.join(folder, name + ".xls")
        write_variant(textbox, target, cch, runs)
        checks.equal(txo_runs(records(target))[1], (cch, runs), "%s holds its second text box as made" % target)
        print("made %s" % target)
    checks.finish()


def gnumeric_reads(path, work):
    """What Gnumeric prints on opening the book, and its own XML of it from
    the list of sheets on (the document's properties before it name no
    part of the book)."""
    out = os.path.join(work, os.path.basename(path) + ".gnumeric")
    status, said = checklib.ssconvert(["-T", "Gnumeric_XmlIO:sax:0", path, out])
    xml = ""
    if status == 0 and os.path.exists(out):
        with open(out, "rb") as f:
            data = f.read()
        if data[:2] == b"\x1f\x8b":
            import gzip
            data = gzip.decompress(data)
        xml = data.decode("utf-8")
        xml = xml[xml.find("<gnm:SheetNameIndex"):]
    return status, said, xml


def xlrd_reads(xlrd, path):
    book = xlrd.open_workbook(path, logfile=io.StringIO())
    return [(s.name, [[c.value for c in s.row(r)] for r in range(s.nrows)]) for s in book.sheets()]


def lo_shows(path):
    """Sheets, form controls, drawing objects and paragraphs of LibreOffice's
    .ods conversion."""
    with zipfile.ZipFile(path) as z:
        content = z.read("content.xml").decode("utf-8")
    sheets = re.findall(r'<table:table table:name="([^"]*)"', content)
    controls = re.findall(r'<form:(\w+)[^>]*form:name="([^"]*)"', content)
    shapes = re.findall(r"<draw:(custom-shape|frame|control|rect|object)\b", content)
    texts = [re.sub(r"<[^>]*>", "", p) for p in re.findall(r"<text:p\b[^>]*>(.*?)</text:p>", content, re.S)]
    return sheets, controls, shapes, texts


def check(folder, pairs):
    xlrd = checklib.require_module("xlrd", "python3-xlrd")
    checks = checklib.Checks()
    for i, (book, saved) in enumerate(pairs):
        seen = {}
        for which, path in (("book", book), ("saved", saved)):
            work = os.path.join(folder, "gnumeric-%d-%s" % (i, which))
            os.makedirs(work, exist_ok=True)
            status, said, xml = gnumeric_reads(path, work)
            checks.check(status == 0 and xml, "Gnumeric opens %s (status %d): %s" % (path, status, said))
            seen[path] = (said, xml)
        checks.equal(seen[saved][0], seen[book][0], "what Gnumeric says on opening %s, as on opening %s"
                     % (saved, book))
        checks.check("corrupt" not in seen[saved][0], "Gnumeric finds %s sound: %s" % (saved, seen[saved][0]))
        checks.check(seen[saved][1] == seen[book][1], "Gnumeric reads %s as %s" % (saved, book))
        try:
            checks.equal(xlrd_reads(xlrd, saved), xlrd_reads(xlrd, book), "what xlrd reads of %s and of %s"
                         % (saved, book))
        except Exception as e:  # any failure to read is the finding
            checks.fail("xlrd cannot read %s or %s: %s" % (saved, book, e))
        for cch, runs in txo_runs(records(saved)):
            checks.check(runs == sorted(set(runs)) and len(runs) >= 2 and runs[-1] == cch,
                         "%s: a TXO of %d characters has its runs in order inside its text, the last at its end: %s"
                         % (saved, cch, runs))
        print("gnumeric %s: %s" % (os.path.basename(saved), re.sub(r"\s+", " ", seen[saved][0]).strip() or "quiet"))

    files = [p for pair in pairs for p in pair]
    made = checklib.convert(files, "ods", os.path.join(folder, "ods"), os.path.join(folder, "lo"))
    for book, saved in pairs:
        if not checks.check(made[book] is not None and made[saved] is not None,
                            "LibreOffice opens %s and %s" % (book, saved)):
            continue
        shown = lo_shows(made[saved])
        checks.equal(shown, lo_shows(made[book]), "what LibreOffice shows of %s and of %s" % (saved, book))
        print("libreoffice %s: sheets %s, controls %s, shapes %d" % (os.path.basename(saved), shown[0],
                                                                     shown[1], len(shown[2])))
    checks.finish()


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "make":
        make(sys.argv[2])
    elif len(sys.argv) >= 5 and sys.argv[1] == "check" and len(sys.argv) % 2 == 1:
        rest = sys.argv[3:]
        check(sys.argv[2], list(zip(rest[0::2], rest[1::2])))
    else:
        print(__doc__)
        sys.exit(2)


main()
