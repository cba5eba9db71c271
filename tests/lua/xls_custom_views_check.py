"""Checks the books of xls_custom_views_test.lua: real books whose sheets
hold custom views, in damaged forms, against their copies.

    xls_custom_views_check.py WORK FACTS

FACTS holds a line for each damaged (or sound) book: its name, its form,
the book, the book it is meant to read as, its copy, its edited copy (a
number 42 written in the first column of the row given of its first sheet,
then the sheet of the index given deleted, none where -1), the row and the
index. LibreOffice converts every book, meant book and copy to OpenDocument
in one run (its profile under WORK); of each sheet it shows the cells
(their values), the merged ranges, the objects (charts, pictures, controls,
comments, shapes), the page breaks and the rows' heights and columns'
widths. Gnumeric converts the books to its own form, of whose sheets the
cells and merged ranges are read. Checked, for each book:
  * LibreOffice shows the copy as the book it is meant to be, and the
    edited copy as that book with the number written and the sheet deleted;
  * Gnumeric shows of the book the cells and merged ranges that LibreOffice
    shows of the copy, and LibreOffice shows of the book no cell, merged
    range, object or page break that it does not show of the copy;
  * the copies hold the views' blocks (USERSVIEWBEGIN to USERSVIEWEND) of
    the meant book, record for record (the edited copy's but for the sheet
    deleted), each closed and before the sheet's merged ranges.
Prints a line for each book (what LibreOffice and Gnumeric show of it, and
LibreOffice of its copy), then the closing END line.
"""
import collections
import gzip
import os
import sys
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

NS = {
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
    "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
    "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0",
}
GNUMERIC = "{http://www.gnumeric.org/v10.dtd}"
# The rows and columns of a .xls sheet: LibreOffice lays out those past
# them by its own defaults, which a book does not decide.
ROWS, COLUMNS = 65536, 256
SHAPES = ("custom-shape", "rect", "line", "ellipse", "polygon", "polyline", "path", "connector", "g")

Shown = collections.namedtuple("Shown", "name cells merges objects breaks heights widths")


def tag(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


def add_run(runs, value, count, at, bound):
    """Adds count values, the first at index `at`, to a list of runs of
    equal values [[value, count], ...] as far as index `bound`."""
    count = min(count, bound - at)
    if count <= 0:
        return
    if runs and runs[-1][0] == value:
        runs[-1][1] += count
    else:
        runs.append([value, count])


def laid_out(table, styles, kind, breaks, sizes):
    """Each row (or column) element of a table, with the index of its first
    row and how many rows it stands for; the rows' page breaks go to
    `breaks` and their heights (widths) to the runs `sizes`, as far as a
    .xls sheet has rows (columns)."""
    at = 0
    for line in table.iter(tag("table", "table-" + kind)):
        props = styles.get(line.get(tag("table", "style-name")), {})
        repeated = int(line.get(tag("table", "number-%ss-repeated" % kind), "1"))
        if props.get(tag("fo", "break-before")) == "page":
            breaks.append((kind, at))
        size = props.get(tag("style", kind + ("-height" if kind == "row" else "-width")))
        add_run(sizes, size, repeated, at, ROWS if kind == "row" else COLUMNS)
        yield line, at, repeated
        at += repeated


def libreoffice_shows(path):
    """What LibreOffice shows of each sheet of its OpenDocument copy."""
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("content.xml"))
    styles = {}
    for st in root.iter(tag("style", "style")):
        props = {}
        for child in st:
            props.update(child.attrib)
        styles[st.get(tag("style", "name"))] = props
    sheets = []
    for table in root.iter(tag("table", "table")):
        cells, merges, breaks, heights, widths = {}, set(), [], [], []
        for _ in laid_out(table, styles, "column", breaks, widths):
            pass
        for row, r, repeated in laid_out(table, styles, "row", breaks, heights):
            c = 0
            for cell in row:
                if cell.tag not in (tag("table", "table-cell"), tag("table", "covered-table-cell")):
                    continue
                across = int(cell.get(tag("table", "number-columns-repeated"), "1"))
                kind = cell.get(tag("office", "value-type"))
                if kind:
                    value = next((cell.get(tag("office", a)) for a in ("value", "date-value", "time-value",
                                                                       "boolean-value") if cell.get(tag("office", a))),
                                 None)
                    if value is None:
                        value = "\n".join("".join(p.itertext()) for p in cell.findall(tag("text", "p")))
                    for k in range(across):
                        for down in range(repeated):
                            cells[(r + down, c + k)] = (kind, value)
                rows_spanned = int(cell.get(tag("table", "number-rows-spanned"), "1"))
                cols_spanned = int(cell.get(tag("table", "number-columns-spanned"), "1"))
                if rows_spanned > 1 or cols_spanned > 1:
                    merges.add((r, c, r + rows_spanned - 1, c + cols_spanned - 1))
                c += across
        objects = collections.Counter()
        for frame in table.iter(tag("draw", "frame")):
            kind = ("chart" if frame.find(tag("draw", "object")) is not None
                    else "picture" if frame.find(tag("draw", "image")) is not None else "frame")
            objects[kind] += 1
        objects["control"] = sum(1 for _ in table.iter(tag("draw", "control")))
        objects["comment"] = sum(1 for _ in table.iter(tag("office", "annotation")))
        for kind in SHAPES:
            objects[kind] = sum(1 for _ in table.iter(tag("draw", kind)))
        sheets.append(Shown(table.get(tag("table", "name")), cells, merges, +objects, sorted(breaks), heights, widths))
    return sheets


def cell_index(name):
    """(row, column) from 0 of a cell name such as B12."""
    letters = name.rstrip("0123456789")
    col = 0
    for ch in letters:
        col = col * 26 + ord(ch) - ord("A") + 1
    return int(name[len(letters):]) - 1, col - 1


def gnumeric_shows(path, work):
    """The cells' places and the merged ranges of each sheet of a book as
    Gnumeric reads it, or None (with what it said) when it does not."""
    target = os.path.join(work, os.path.basename(path) + ".gnumeric")
    status, said = checklib.ssconvert([path, target])
    if status != 0 or not os.path.exists(target):
        return None, said
    with gzip.open(target) as f:
        root = ET.fromstring(f.read())
    sheets = []
    for sheet in root.iter(GNUMERIC + "Sheet"):
        cells = {(int(c.get("Row")), int(c.get("Col"))) for c in sheet.iter(GNUMERIC + "Cell")}
        merges = set()
        for merge in sheet.iter(GNUMERIC + "Merge"):
            first, _, last = merge.text.partition(":")
            merges.add(cell_index(first) + cell_index(last or first))
        sheets.append((cells, merges))
    return sheets, said


def described(shown):
    return "%d cells, %d merged ranges, objects %s, page breaks %s" % (
        len(shown.cells), len(shown.merges), dict(shown.objects), shown.breaks)


def view_blocks(path):
    """The records of the views' blocks of each worksheet, in order, each
    block closed or not, and whether every block stands before the sheet's
    first MERGECELLS."""
    records = checklib.workbook_records(path)
    sheets, depth, current = [], 0, None
    for rid, data in records:
        if rid == 0x0809:
            depth += 1
            if depth == 1:
                current = None
                if data[2:4] == b"\x10\x00":
                    current = {"blocks": [], "open": False, "merged": False, "before": True}
                    sheets.append(current)
        elif rid == 0x000A:
            depth -= 1
        if current is None or depth != 1:
            continue
        if rid == 0x01AA:
            if current["open"]:
                current["blocks"][-1].append("open")
            current["blocks"].append([])
            current["open"] = True
            current["before"] = current["before"] and not current["merged"]
        if current["open"]:
            current["blocks"][-1].append((rid, bytes(data)))
        if rid == 0x01AB:
            current["open"] = False
        if rid == 0x00E5:
            current["merged"] = True
    return [(s["blocks"] + (["open at the end"] if s["open"] else []), s["before"]) for s in sheets]


def main(work, facts_path):
    facts = [line.rstrip("\n").split("\t") for line in open(facts_path, encoding="utf-8") if line.strip()]
    checks = checklib.Checks()
    files = sorted({f[i] for f in facts for i in (2, 3, 4, 5)})
    converted = checklib.convert(files, "ods", os.path.join(work, "ods"), os.path.join(work, "lo"), timeout=1200)
    shown = {}
    for path in files:
        if checks.check(converted[path] is not None, "LibreOffice converts " + path):
            shown[path] = libreoffice_shows(converted[path])
    gnumeric_work = os.path.join(work, "gnumeric")
    os.makedirs(gnumeric_work, exist_ok=True)
    for name, form, book, meant, copy, edited, row, deleted in facts:
        what = "%s %s" % (name, form)
        row, deleted = int(row), int(deleted)
        gnumeric, said = gnumeric_shows(book, gnumeric_work)
        checks.check(gnumeric is not None, "Gnumeric converts %s: %s" % (what, said[-300:]))
        if not all(p in shown for p in (book, meant, copy, edited)):
            continue
        want, got = shown[meant], shown[copy]
        print("%s: LibreOffice shows of the book %s; Gnumeric %s; LibreOffice of the copy %s" % (
            what, "; ".join(described(s) for s in shown[book]),
            "; ".join("%d cells, %d merged ranges" % (len(c), len(m)) for c, m in gnumeric or []),
            "; ".join(described(s) for s in got)))
        checks.equal(got, want, "LibreOffice shows the copy of %s as the book it is meant to be" % what)
        # The edited copy: the number written, the sheet deleted.
        cells = dict(want[0].cells)
        cells[(row, 0)] = ("float", "42")
        want_edited = [want[0]._replace(cells=cells)] + want[1:]
        if deleted >= 0:
            del want_edited[deleted]
        checks.equal(shown[edited], want_edited,
                     "LibreOffice shows the edited copy of %s as the book meant, edited" % what)
        # The peers on the book against LibreOffice on the copy.
        if gnumeric is not None:
            checks.equal([(set(c), m) for c, m in gnumeric], [(set(s.cells), s.merges) for s in got],
                         "Gnumeric shows of %s the cells and merged ranges LibreOffice shows of its copy" % what)
        for index, (mine, copied) in enumerate(zip(shown[book], got)):
            where = "%s sheet %s" % (what, mine.name)
            checks.equal({k: v for k, v in mine.cells.items() if copied.cells.get(k) != v}, {},
                         "LibreOffice shows cells of %s that it does not show of the copy" % where)
            # Of a book whose view is left open, LibreOffice shows the next
            # sheet's merged ranges in the sheet of the view as well: those
            # that Gnumeric shows there too count.
            agreed = mine.merges & gnumeric[index][1] if gnumeric is not None else mine.merges
            checks.equal(agreed - copied.merges, set(),
                         "LibreOffice shows merged ranges of %s that it does not show of the copy" % where)
            checks.equal(mine.objects - copied.objects, collections.Counter(),
                         "LibreOffice shows objects of %s that it does not show of the copy" % where)
            checks.equal(copied.breaks, mine.breaks, "LibreOffice shows the page breaks of %s in the copy" % where)
        # The views' blocks, record for record.
        meant_blocks = view_blocks(meant)
        for path, blocks in ((copy, meant_blocks),
                             (edited, [b for i, b in enumerate(meant_blocks) if i != deleted])):
            checks.equal(view_blocks(path), blocks,
                         "%s holds the views' blocks of %s, closed, before the merged ranges" % (path, meant))
    checks.finish()


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: xls_custom_views_check.py WORK FACTS")
    main(sys.argv[1], sys.argv[2])
