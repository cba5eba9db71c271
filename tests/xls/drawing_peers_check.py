# Independent check of the books of drawing_peers_test.cpp, whose drawings
# claim more or less than their records hold, or hold records that do not
# read as they stand, against what the module keeps of them.
#
#     drawing_peers_check.py WORK FOLDER
#
# FOLDER holds each book NAME.xls, the module's copy NAME-copy.xls (and for
# some books NAME-edited.xls, a copy made after a cell was written) and
# module.tsv, a line for each sheet of each book: the book's name, the
# sheet's index, the texts of its comments as the module reads them (sorted,
# joined by "|", their lines "\\n" apart), the counts of its pictures,
# embedded charts, form controls and text boxes, then, for a sheet whose
# drawing has shapes damaged, the kinds of the objects those shapes carry
# ("pictures", "comments", ... joined by ",", each kind once; "textboxes*3"
# where LibreOffice leaves three of that kind out of the copy when it does
# not show the shape, those of its group) and the peers' verdicts on each
# kind as bits (joined alike): 1 LibreOffice shows of the book all it shows
# of the book's first (sound) sheet, 2 Gnumeric does, 4 LibreOffice does of
# the copy. LibreOffice converts every book and copy to OpenDocument in one
# run (its profile under WORK); of each sheet it shows the comments (their
# texts), the pictures (frames of an image alone), the charts (frames of an
# object), the controls and the text boxes (frames of text, shapes holding
# a paragraph).
# Gnumeric converts the books that carry verdicts to its own format; of each
# sheet it shows the comments, the pictures, the charts, the widgets and
# the filled shapes (text boxes where their text names a box or a group,
# controls otherwise). Checked:
#   * LibreOffice shows of each copy what the module keeps: the same
#     comments, pictures, charts, controls and text boxes, but one object
#     (or those of its group) fewer of a damaged shape's kind where the
#     verdicts say LibreOffice does not show it in the copy (the module
#     keeps a shape LibreOffice shows neither in the book nor in the copy);
#     and of an edited copy what it shows of the copy;
#   * LibreOffice shows of each book nothing the module does not keep: each
#     comment it shows is one the module keeps, and no more pictures, charts,
#     controls or text boxes than the module keeps;
#   * each verdict is what LibreOffice and Gnumeric show;
#   * xlrd reads of each copy the comments the module keeps, and of each
#     book none that the module does not keep.
# A book NAME with NAME-sound.xls beside it is a real book that the test
# damaged, NAME-sound.xls the book as it was (its workbook stream alone):
# the kinds of the module and of LibreOffice differ there (a rectangle or an
# arc is a control to the one, a shape to the other), so of each sheet
# LibreOffice shows of the copy and of the edited copy what it shows of the
# book as it was, every shape counted; a sheet's verdicts ("book") say
# whether LibreOffice (1) and Gnumeric (2) show the damaged book's sheet as
# the book's as it was. The comments xlrd reads are checked as above.
# Prints a line for each sheet of each book ("NAME SHEET: ..." what
# LibreOffice shows of the book and of its copy), then the closing END line
# of tests/tools/checklib.py.
import collections
import gzip
import os
import sys
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

xlrd = checklib.require_module("xlrd", "python3-xlrd")

NS = {
    "table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
    "office": "urn:oasis:names:tc:opendocument:xmlns:office:1.0",
    "draw": "urn:oasis:names:tc:opendocument:xmlns:drawing:1.0",
    "text": "urn:oasis:names:tc:opendocument:xmlns:text:1.0",
}


def tag(prefix, name):
    return "{%s}%s" % (NS[prefix], name)


Shown = collections.namedtuple("Shown", "comments pictures charts controls textboxes")


def libreoffice_shows(path):
    """What LibreOffice shows of each sheet of its OpenDocument copy."""
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("content.xml"))
    sheets = []
    for table in root.iter(tag("table", "table")):
        comments = []
        for note in table.iter(tag("office", "annotation")):
            comments.append("\n".join("".join(p.itertext()) for p in note.findall(tag("text", "p"))))
        pictures = charts = 0
        for frame in table.iter(tag("draw", "frame")):
            if frame.find(tag("draw", "object")) is not None:
                charts += 1
            elif frame.find(tag("draw", "image")) is not None:
                pictures += 1
        controls = sum(1 for _ in table.iter(tag("draw", "control")))
        # A text box: a frame of text, or a shape holding a paragraph.
        textboxes = sum(1 for frame in table.iter(tag("draw", "frame")) if frame.find(tag("draw", "text-box")) is not None)
        for kind in ("custom-shape", "rect"):
            textboxes += sum(1 for shape in table.iter(tag("draw", kind)) if shape.find(tag("text", "p")) is not None)
        sheets.append(Shown(sorted(comments), pictures, charts, controls, textboxes))
    return sheets


GNUMERIC = "{http://www.gnumeric.org/v10.dtd}"


def gnumeric_shows(path):
    """What Gnumeric shows of each sheet of its own copy of a book."""
    with gzip.open(path) as f:
        root = ET.fromstring(f.read())
    sheets = []
    for sheet in root.iter(GNUMERIC + "Sheet"):
        counts = collections.Counter()
        comments = []
        objects = sheet.find(GNUMERIC + "Objects")
        for o in (objects if objects is not None else []):
            kind = o.tag[len(GNUMERIC):]
            if kind == "CellComment":
                comments.append(o.get("Text") or "")
            elif kind == "SheetObjectImage":
                counts["pictures"] += 1
            elif kind == "SheetObjectGraph":
                counts["charts"] += 1
            elif kind == "SheetObjectFilled" and any(w in (o.get("Label") or "") for w in (" box ", "grouped")):
                counts["textboxes"] += 1
            elif kind.startswith("SheetWidget") or kind == "SheetObjectFilled":
                counts["controls"] += 1
        sheets.append(Shown(sorted(comments), counts["pictures"], counts["charts"], counts["controls"],
                            counts["textboxes"]))
    return sheets


SHAPES = ("custom-shape", "rect", "ellipse", "line", "path", "polygon", "polyline", "connector", "frame", "control", "g")


def every_shape(path):
    """The shapes of each sheet of LibreOffice's OpenDocument copy, counted
    by their kinds (groups too)."""
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("content.xml"))
    kinds = {tag("draw", kind) for kind in SHAPES}
    return [collections.Counter(e.tag.split("}")[1] for e in table.iter() if e.tag in kinds)
            for table in root.iter(tag("table", "table"))]


def count(shown, kind):
    return len(shown.comments) if kind == "comments" else getattr(shown, kind)


def described(shown):
    return "%d comments, %d pictures, %d charts, %d controls, %d text boxes" % (
        len(shown.comments), shown.pictures, shown.charts, shown.controls, shown.textboxes)


def xlrd_reads(path):
    """The texts of the comments of each sheet as xlrd reads them."""
    book = xlrd.open_workbook(path, formatting_info=True, logfile=open(os.devnull, "w"))
    return [sorted(note.text for note in sheet.cell_note_map.values()) for sheet in book.sheets()]


work, folder = sys.argv[1], sys.argv[2]
module = collections.defaultdict(list)
verdicts = collections.defaultdict(list)
with open(os.path.join(folder, "module.tsv"), encoding="utf-8") as f:
    for line in f:
        name, sheet, texts, pictures, charts, controls, textboxes, kind, shown = line.rstrip("\n").split("\t")
        module[name].append(Shown(texts.replace("\\n", "\n").split("|") if texts else [], int(pictures), int(charts),
                                  int(controls), int(textboxes)))
        verdicts[name].append([(k.partition("*")[0], int(k.partition("*")[2] or 1), int(bits))
                               for k, bits in zip(kind.split(","), shown.split(","))] if kind else [])

checks = checklib.Checks()
books = sorted(module)
files = [os.path.join(folder, name + suffix) for name in books
         for suffix in (".xls", "-copy.xls", "-edited.xls", "-sound.xls")
         if suffix in (".xls", "-copy.xls") or os.path.exists(os.path.join(folder, name + suffix))]
converted = checklib.convert(files, "ods", os.path.join(work, "ods"), work, timeout=600)
for name in books:
    kept = module[name]
    original, copy = (converted[os.path.join(folder, name + suffix)] for suffix in (".xls", "-copy.xls"))
    if not checks.check(original is not None and copy is not None, "LibreOffice converts %s and its copy" % name):
        continue
    shown, shown_copy = libreoffice_shows(original), libreoffice_shows(copy)
    checks.equal(len(shown_copy), len(kept), "LibreOffice: the sheets of %s's copy" % name)
    edited = os.path.join(folder, name + "-edited.xls")
    if edited in converted:
        if checks.check(converted[edited] is not None, "LibreOffice converts %s's edited copy" % name):
            checks.equal(libreoffice_shows(converted[edited]), shown_copy,
                         "LibreOffice shows of the edited copy of %s what it shows of the copy" % name)
    gnumeric = None
    if any(verdicts[name]):
        target = os.path.join(work, name + ".gnumeric")
        status, said = checklib.ssconvert([os.path.join(folder, name + ".xls"), target])
        if checks.check(status == 0 and os.path.exists(target), "Gnumeric converts %s: %s" % (name, said[-300:])):
            gnumeric = gnumeric_shows(target)
    # A real book: what LibreOffice and Gnumeric show of it as it was, and
    # every shape LibreOffice shows of it and of the copies.
    sound = os.path.join(folder, name + "-sound.xls")
    real = None
    if sound in converted and checks.check(converted[sound] is not None, "LibreOffice converts " + sound):
        target = os.path.join(work, name + "-sound.gnumeric")
        status, said = checklib.ssconvert([sound, target])
        checks.check(status == 0 and os.path.exists(target), "Gnumeric converts %s: %s" % (sound, said[-300:]))
        real = (libreoffice_shows(converted[sound]), every_shape(converted[sound]),
                gnumeric_shows(target) if status == 0 else None, every_shape(original), every_shape(copy),
                every_shape(converted[edited]) if converted.get(edited) else None)
    for index, (mine, book, again) in enumerate(zip(kept, shown, shown_copy)):
        where = "%s sheet %d" % (name, index)
        print("%s: the book %s; the copy %s" % (where, described(book), described(again)))
        if real:
            lo, shapes, gn, of_book, of_copy, of_edited = (r[index] if r else None for r in real)
            checks.equal((again, of_copy), (lo, shapes), "LibreOffice shows of the copy of %s what it shows of the "
                         "book as it was" % where)
            if of_edited is not None:
                checks.equal(of_edited, shapes, "LibreOffice shows the shapes of the edited copy of %s" % where)
            for _, _, bits in verdicts[name][index]:
                checks.equal((book, of_book) == (lo, shapes), bool(bits & 1),
                             "LibreOffice shows %s as the book as it was: %s, %s" % (where, described(book), of_book))
                if gn is not None and gnumeric:
                    checks.equal(gnumeric[index] == gn, bool(bits & 2),
                                 "Gnumeric shows %s as the book as it was: %s" % (where, gnumeric[index]))
            continue
        # Of a damaged shape's kind, one object fewer than the sound sheet
        # where LibreOffice does not show it in the copy.
        expected = mine
        for kind, lost, bits in verdicts[name][index]:
            if kind == "comments" and not bits & 4:
                expected = expected._replace(comments=[])
            elif not bits & 4:
                expected = expected._replace(**{kind: min(getattr(mine, kind), getattr(shown_copy[0], kind) - lost)})
        checks.equal(again, expected, "LibreOffice shows of the copy of %s what the module keeps" % where)
        for kind, _, bits in verdicts[name][index]:
            sound = (shown[0], gnumeric[0] if gnumeric else None, shown_copy[0])
            peers = (book, gnumeric[index] if gnumeric else None, again)
            for bit, who, now, first in zip((1, 2, 4), ("LibreOffice of the book", "Gnumeric of the book",
                                                        "LibreOffice of the copy"), peers, sound):
                if now is None:
                    continue
                checks.equal(count(now, kind) >= count(first, kind), bool(bits & bit),
                             "%s shows all the %s of %s it shows of the sound sheet" % (who, kind, where))
        for text in book.comments:
            checks.check(text in mine.comments, "LibreOffice shows a comment of %s the module drops: %r" % (where, text))
        for field in ("pictures", "charts", "controls", "textboxes"):
            checks.check(getattr(book, field) <= getattr(mine, field),
                         "LibreOffice shows %d %s of %s, the module keeps %d" % (getattr(book, field), field, where,
                                                                                getattr(mine, field)))
    for suffix in (".xls", "-copy.xls"):
        try:
            notes = xlrd_reads(os.path.join(folder, name + suffix))
        except Exception as e:  # any refusal is the finding
            checks.fail("xlrd cannot read %s%s: %s" % (name, suffix, e))
            continue
        for index, (mine, texts) in enumerate(zip(kept, notes)):
            where = "%s%s sheet %d" % (name, suffix, index)
            if suffix == "-copy.xls":
                checks.equal(texts, mine.comments, "xlrd reads the comments of " + where)
            else:
                for text in texts:
                    checks.check(text in mine.comments, "xlrd reads a comment of %s the module drops: %r" % (where, text))
checks.finish()
