"""The peers' reading of the books of acted_on_values_test.lua whose values
of a format outside their types cost only themselves (see
acted_on_values_fixture.py), and of their copies: "saved-" (saved
unchanged) and "edited-" (B2 the number 7).

    python3 acted_on_values_check.py DIR FILE...

LibreOffice (one run over every book and copy) reads each copy as it reads
the book: the book it writes of the copy holds the same styles, shared
strings, workbook and sheet (the edited copy's sheet with B2 the number 7,
and its other cells as the book's), for the copy writes each value outside
its type, or left out, back as read. openpyxl refuses each book itself,
and each copy alike, with the same message; or, where it reads the book
(a font's size or name, a vertical alignment, left out; a colour in a
block of markup compatibility, which it passes over), reads each cell of
each copy with the value, number format and font it reads in the book.

The books the module made of a copy of the format of B1 (font-<book>,
font-saved-<book>, font-edited-<book>) hold in A1 the font the module read:
its size and name, as an XML parser reads them, are those the fixture says
(reads()). (openpyxl refuses some of these books: a copy of a colour that
does not read keeps it as read.)

Ends with the closing END line of tests/tools/checklib.py.
"""
import os
import sys
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import acted_on_values_fixture as fixture  # noqa: E402

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
PARTS = ("xl/styles.xml", "xl/sharedStrings.xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml")
SHEET = "xl/worksheets/sheet1.xml"


def parts(path):
    """The parts of a book LibreOffice wrote, by name (None when it wrote
    no book)."""
    if path is None:
        return None
    with zipfile.ZipFile(path) as z:
        return {name: z.read(name) for name in PARTS if name in z.namelist()}


def cells(sheet):
    """The cells of a sheet LibreOffice wrote: {reference: (type, value,
    formula)}."""
    out = {}
    for c in ET.fromstring(sheet).iter("{%s}c" % MAIN):
        v, f = c.find("{%s}v" % MAIN), c.find("{%s}f" % MAIN)
        out[c.get("r")] = (c.get("t"), v.text if v is not None else None, f.text if f is not None else None)
    return out


def openpyxl_verdict(openpyxl, path):
    """What openpyxl makes of a book: None when it opens it, else its
    message."""
    try:
        openpyxl.load_workbook(path).close()
        return None
    except Exception as e:  # noqa: BLE001 (any refusal is openpyxl's verdict)
        return "%s: %s" % (type(e).__name__, e)


def openpyxl_cells(openpyxl, path):
    """The cells of a book's first sheet as openpyxl reads them: {reference:
    (value, number format, font size, name, vertical alignment, bold,
    underline)}."""
    book = openpyxl.load_workbook(path)
    try:
        return {c.coordinate: (c.value, c.number_format, c.font.sz, c.font.name, c.font.vertAlign, c.font.b,
                               c.font.u)
                for row in book.worksheets[0].iter_rows() for c in row if c.value is not None}
    finally:
        book.close()


def font_of_a1(path):
    """(size, name) of the font of cell A1 of a book's first sheet, as its
    styles give them (None for one not given)."""
    q = "{%s}" % MAIN
    with zipfile.ZipFile(path) as z:
        sheet = ET.fromstring(z.read(sorted(n for n in z.namelist() if n.startswith("xl/worksheets/sheet"))[0]))
        styles = ET.fromstring(z.read("xl/styles.xml"))
    a1 = next(c for c in sheet.iter(q + "c") if c.get("r") == "A1")
    xf = styles.find(q + "cellXfs").findall(q + "xf")[int(a1.get("s", "0"))]
    font = styles.find(q + "fonts").findall(q + "font")[int(xf.get("fontId", "0"))]
    size, name = font.find(q + "sz"), font.find(q + "name")
    return (size.get("val") if size is not None else None, name.get("val") if name is not None else None)


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        sys.exit(2)
    folder, files = argv[1], argv[2:]
    checks = checklib.Checks()
    openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
    books = [os.path.join(folder, prefix + f) for f in files for prefix in ("", "saved-", "edited-")]
    made = checklib.convert(books, "xlsx", os.path.join(folder, "lo"), os.path.join(folder, "lo-work"))
    for f in files:
        book = parts(made.get(os.path.join(folder, f)))
        if not checks.check(book is not None and SHEET in book, f + ": LibreOffice opens the book"):
            continue
        book_name = os.path.splitext(f)[0]
        refusal = openpyxl_verdict(openpyxl, os.path.join(folder, f))
        reads = book_name in fixture.OPENPYXL_READS
        checks.check((refusal is None) == reads, "%s: openpyxl %s the book itself (%s)" % (
            f, "reads" if reads else "refuses", refusal))
        read = openpyxl_cells(openpyxl, os.path.join(folder, f)) if refusal is None else None
        _, size, font_name = fixture.reads(book_name)
        for prefix in ("", "saved-", "edited-"):
            made_font = os.path.join(folder, "font-" + prefix + f)
            if not checks.check(os.path.exists(made_font), "font-%s%s: the module saved it" % (prefix, f)):
                continue
            checks.equal(font_of_a1(made_font), (size, font_name),
                         "font-%s%s: the size and name of the font the module read" % (prefix, f))
        for prefix in ("saved-", "edited-"):
            what = prefix + f
            path = os.path.join(folder, what)
            if not checks.check(os.path.exists(path), what + ": the module saved it"):
                continue
            copy = parts(made.get(path))
            if not checks.check(copy is not None and SHEET in copy, what + ": LibreOffice opens the copy"):
                continue
            for name in PARTS:
                if name == SHEET and prefix == "edited-":
                    continue
                checks.equal(copy.get(name), book.get(name), "%s: LibreOffice reads %s as in the book" % (what, name))
            if prefix == "edited-":
                want = cells(book[SHEET])
                got = cells(copy[SHEET])
                checks.equal(got.pop("B2", (None, None, None))[1], "7", what + ": LibreOffice reads B2")
                want.pop("B2", None)
                # (The sum of A1 and B1, which the copy asks LibreOffice to
                # compute again, stands as it stood.)
                checks.equal(got, want, what + ": LibreOffice reads the other cells as in the book")
            verdict = openpyxl_verdict(openpyxl, path)
            checks.equal(verdict, refusal, what + ": openpyxl's verdict is the book's")
            if read is not None and verdict is None:
                got = openpyxl_cells(openpyxl, path)
                want = dict(read)
                if prefix == "edited-":
                    checks.equal(got.pop("B2", (None,))[0], 7, what + ": openpyxl reads B2")
                    want.pop("B2", None)
                checks.equal(got, want, what + ": openpyxl reads each cell and its format as in the book")
    checks.finish()


if __name__ == "__main__":
    main(sys.argv)
