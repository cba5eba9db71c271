# Independent check of the books of drawing_peers_test.cpp, whose drawings
# claim more or less than their records hold, or hold records that do not
# read as they stand, against what the module keeps of them.
#
#     drawing_peers_check.py WORK FOLDER
#
# FOLDER holds each book NAME.xls, the module's copy NAME-copy.xls, that
# copy edited NAME-edited.xls and module.tsv, a line for each sheet of each
# book: the book's name, the sheet's index, the texts of its comments as
# the module reads them (sorted, joined by "|", a backslash, a line end or
# a tab in them as "\\", "\n", "\r" or "\t"), the counts of its
# pictures, embedded charts, form controls and text boxes, then, for a
# sheet whose drawing has shapes damaged, the kinds of the objects those
# shapes carry ("pictures", "comments", ... joined by ",", each kind once;
# "textboxes*3" where LibreOffice leaves three of that kind out of the copy
# when it does not show the shape, those of its group) and the peers'
# verdicts on each kind as bits (joined alike): 1 LibreOffice shows of the
# book all it shows of the book's first (sound) sheet, 2 Gnumeric does, 4
# LibreOffice does of the copy; for a real book, "real" and 0; for a real
# book whose records the test cut short, which NAME-sound.xls holds as it
# was, "cut" and the verdicts on a sheet cut: 1 LibreOffice shows the
# sheet as the book was, 2 Gnumeric does. LibreOffice converts every book
# and copy to OpenDocument in one run (its profile under WORK); of each sheet
# it shows the comments (their texts), the pictures (frames of an image
# alone), the charts (frames of an object), the controls and the text boxes
# (frames of text, shapes holding a paragraph), and the shapes of each
# kind it draws. Gnumeric converts the books that carry verdicts and the
# real books to its own format; of each sheet it shows the comments, the
# pictures, the charts, the widgets and the filled shapes (text boxes where
# their text names a box or a group, controls otherwise). Checked:
#   * LibreOffice shows of each copy what the module keeps: the same
#     comments, pictures, charts, controls and text boxes, but one object
#     (or those of its group) fewer of a damaged shape's kind where the
#     verdicts say LibreOffice does not show it in the copy (the module
#     keeps a shape LibreOffice shows neither in the book nor in the copy);
#   * LibreOffice shows of each book nothing the module does not keep: each
#     comment it shows is one the module keeps, and no more pictures, charts,
#     controls or text boxes than the module keeps;
#   * each verdict is what LibreOffice and Gnumeric show;
#   * LibreOffice shows of each edited copy what it shows of the copy;
#   * LibreOffice shows of the copy of a real book each shape it shows of
#     the book, of each kind (the module's counts are of the objects, not
#     of LibreOffice's kinds of shapes, and Gnumeric's count is printed); of
#     the copy of a real book cut short, each shape and comment it shows of
#     the book as it was;
#   * xlrd reads of each copy the comments the module keeps, and of each
#     book none that the module does not keep.
# Prints a line for each sheet of each book ("NAME SHEET: ..." what
# LibreOffice shows of the book and of its copy, and of a real book what
# Gnumeric shows of it), then the closing END line of
# tests/tools/checklib.py.
import collections
import gzip
import os
import re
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


SHAPES = ("frame", "custom-shape", "rect", "ellipse", "line", "connector", "polygon", "path", "g", "control")


def libreoffice_draws(path):
    """The shapes LibreOffice draws on each sheet of its OpenDocument copy,
    counted by kind."""
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("content.xml"))
    return [collections.Counter(e.tag.split("}")[1] for e in table.iter()
                                if e.tag in [tag("draw", kind) for kind in SHAPES])
            for table in root.iter(tag("table", "table"))]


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


def count(shown, kind):
    return len(shown.comments) if kind == "comments" else getattr(shown, kind)


def described(shown):
    return "%d comments, %d pictures, %d charts, %d controls, %d text boxes" % (
        len(shown.comments), shown.pictures, shown.charts, shown.controls, shown.textboxes)


def xlrd_reads(path):
    """The texts of the comments of each sheet as xlrd reads them."""
    book = xlrd.open_workbook(path, formatting_info=True, logfile=open(os.devnull, "w"))
    return [sorted(note.text for note in sheet.cell_note_map.values()) for sheet in book.sheets()]


# A comment's text on a line of module.tsv has its backslashes, line ends
# and tabs so.
ESCAPES = {"\\": "\\", "n": "\n", "r": "\r", "t": "\t"}

work, folder = sys.argv[1], sys.argv[2]
module = collections.defaultdict(list)
verdicts = collections.defaultdict(list)
with open(os.path.join(folder, "module.tsv"), encoding="utf-8") as f:
    for line in f:
        name, sheet, texts, pictures, charts, controls, textboxes, kind, shown = line.rstrip("\n").split("\t")
        comments = [re.sub(r"\\(.)", lambda m: ESCAPES[m.group(1)], t) for t in texts.split("|")] if texts else []
        module[name].append(Shown(comments, int(pictures), int(charts), int(controls), int(textboxes)))
        verdicts[name].append([(k.partition("*")[0], int(k.partition("*")[2] or 1), int(bits))
                               for k, bits in zip(kind.split(","), shown.split(","))] if kind else [])

checks = checklib.Checks()
books = sorted(module)
SUFFIXES = (".xls", "-copy.xls", "-edited.xls")
files = [os.path.join(folder, name + suffix) for name in books for suffix in SUFFIXES]
files += [os.path.join(folder, name + "-sound.xls") for name in books
          if os.path.exists(os.path.join(folder, name + "-sound.xls"))]
converted = checklib.convert(files, "ods", os.path.join(work, "ods"), work, timeout=600)
for name in books:
    kept = module[name]
    original, copy, edited = (converted[os.path.join(folder, name + suffix)] for suffix in SUFFIXES)
    if not checks.check(None not in (original, copy, edited), "LibreOffice converts %s and its copies" % name):
        continue
    shown, shown_copy, shown_edited = libreoffice_shows(original), libreoffice_shows(copy), libreoffice_shows(edited)
    draws, draws_copy, draws_edited = libreoffice_draws(original), libreoffice_draws(copy), libreoffice_draws(edited)
    checks.equal(len(shown_copy), len(kept), "LibreOffice: the sheets of %s's copy" % name)
    checks.equal(shown_edited, shown_copy, "LibreOffice shows of the edited copy of %s what it shows of the copy" % name)
    checks.equal(draws_edited, draws_copy, "LibreOffice draws the shapes of the copy of %s in its edited copy" % name)
    real = any(kind == "real" for sheet in verdicts[name] for kind, _, _ in sheet)
    gnumeric = None
    if any(verdicts[name]):
        target = os.path.join(work, name + ".gnumeric")
        status, said = checklib.ssconvert([os.path.join(folder, name + ".xls"), target])
        if checks.check(status == 0 and os.path.exists(target), "Gnumeric converts %s: %s" % (name, said[-300:])):
            gnumeric = gnumeric_shows(target)
    # A real book cut short: what LibreOffice and Gnumeric show of it as it
    # was.
    as_was = os.path.join(folder, name + "-sound.xls")
    was = None
    if as_was in converted and checks.check(converted[as_was] is not None, "LibreOffice converts " + as_was):
        target = os.path.join(work, name + "-sound.gnumeric")
        status, said = checklib.ssconvert([as_was, target])
        checks.check(status == 0 and os.path.exists(target), "Gnumeric converts %s: %s" % (as_was, said[-300:]))
        was = (libreoffice_shows(converted[as_was]), libreoffice_draws(converted[as_was]),
               gnumeric_shows(target) if status == 0 else None)
    for index, (mine, book, again) in enumerate(zip(kept, shown, shown_copy)):
        where = "%s sheet %d" % (name, index)
        print("%s: the book %s; the copy %s" % (where, described(book), described(again)))
        if was:
            # The copy of a real book cut short shows what the book showed
            # as it was, where the damaged book may show less.
            lo, drawn, gn = (w[index] if w else None for w in was)
            checks.equal((again.comments, dict(draws_copy[index])), (lo.comments, dict(drawn)),
                         "LibreOffice shows of the copy of %s what it shows of the book as it was" % where)
            for _, _, bits in verdicts[name][index]:
                checks.equal((book.comments, dict(draws[index])) == (lo.comments, dict(drawn)), bool(bits & 1),
                             "LibreOffice shows %s as the book as it was: %s" % (where, dict(draws[index])))
                if gn is not None and gnumeric:
                    checks.equal(gnumeric[index] == gn, bool(bits & 2),
                                 "Gnumeric shows %s as the book as it was: %s" % (where, described(gnumeric[index])))
        elif real:
            # A real book's shapes are of LibreOffice's kinds, not the
            # module's: the copy shows each that the book shows.
            print("%s: LibreOffice draws %s of the book, %s of the copy; Gnumeric shows %s" % (
                where, dict(draws[index]), dict(draws_copy[index]),
                described(gnumeric[index]) if gnumeric else "nothing"))
            checks.equal(dict(draws_copy[index]), dict(draws[index]),
                         "LibreOffice draws of the copy of %s what it draws of the book" % where)
            checks.equal(again.comments, mine.comments, "LibreOffice shows the comments of the copy of " + where)
        else:
            # Of a damaged shape's kind, one object (or those of its group)
            # fewer than the sound sheet where LibreOffice does not show it
            # in the copy.
            expected = mine
            for kind, lost, bits in verdicts[name][index]:
                if kind == "comments" and not bits & 4:
                    expected = expected._replace(comments=[])
                elif not bits & 4:
                    expected = expected._replace(**{kind: min(getattr(mine, kind), getattr(shown_copy[0], kind) - lost)})
            checks.equal(again, expected, "LibreOffice shows of the copy of %s what the module keeps" % where)
        for kind, _, bits in [] if real or was else verdicts[name][index]:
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
        for field in () if real or was else ("pictures", "charts", "controls", "textboxes"):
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
