"""The books of xlsx_value_forms_test.lua: .xlsx packages whose values and
parts take forms of the format that LibreOffice, Gnumeric and openpyxl
read: date cells at the edges of the calendar (leap days, the end of a
day, offsets from UTC), a package without a Default content type for its
relationships parts and with its styles declared only as XML, one whose
Default declares its relationships parts plain XML, one whose
relationships parts are typed otherwise, number formats whose built-in
ids the book redefines or that it defines twice, the built-in East Asian
date and time formats defined by the book and not, empty lists of the styles
and the sheet, and number cells whose value is a word or the schema's
INF, -INF or NaN (a cell's kind "e" is the error #NUM!). Books of date cells that
hold no moment of the calendar, or one before the first day of the date
system, are refused.

    python3 xlsx_value_forms_check.py build DIR
        writes the books into DIR and prints a line for each, as the build
        command of xlsx_peer_forms_check.py does; a cell's kind is "d" for a
        number that GetCellIsDate calls a date, "n" for one it does not.
    python3 xlsx_value_forms_check.py compare DIR
        the three readers read each book and the module's copy saved
        unchanged ("saved-" and its name) as the table says, as the compare
        command of xlsx_peer_forms_check.py checks them.

Each command ends with the closing END line of tests/tools/checklib.py.
"""
import io
import os
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import checklib  # noqa: E402
import xlsx_peer_forms_check as peer  # noqa: E402

serial = peer.serial
MAIN = peer.MAIN


def dates(*cells):
    """A row of date cells of format 1 (a date and time), from A1 on."""
    return '<row r="1">%s</row>' % "".join(
        '<c r="%s1" t="d" s="1"><v>%s</v></c>' % (chr(ord("A") + i), v) for i, v in enumerate(cells))


def styles(num_fmts, xfs):
    """A stylesheet with the number formats [(id, code)] and the cell
    formats of the number format ids given."""
    fmts = "".join('<numFmt numFmtId="%d" formatCode="%s"/>' % f for f in num_fmts)
    cell_xfs = "".join('<xf numFmtId="%d" fontId="0" fillId="0" borderId="0" xfId="0"%s/>' %
                       (i, ' applyNumberFormat="1"' if i else "") for i in xfs)
    return (peer.DECL + '<styleSheet xmlns="%s"><numFmts count="%d">%s</numFmts><fonts count="1"><font><sz '
            'val="11"/><name val="Calibri"/></font></fonts><fills count="2"><fill><patternFill patternType="none"/>'
            '</fill><fill><patternFill patternType="gray125"/></fill></fills><borders count="1"><border><left/>'
            '<right/><top/><bottom/><diagonal/></border></borders><cellStyleXfs count="1"><xf numFmtId="0" '
            'fontId="0" fillId="0" borderId="0"/></cellStyleXfs><cellXfs count="%d">%s</cellXfs><cellStyles '
            'count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>' %
            (MAIN, len(num_fmts), fmts, len(xfs), cell_xfs))


BOOKS = [
    # Leap days and offsets from UTC at their bounds, a date alone with an
    # offset (its first moment there): the moments as LibreOffice shows
    # them (openpyxl drops the offsets, Gnumeric reads no date cells).
    {"file": "dates-edges.xlsx",
     "rows": dates("2020-02-29", "2000-02-29T12:00:00", "2020-01-02T03:04:05+14:00", "2020-01-02T03:04:05-14:00",
                   "2020-01-02+05:00", "1900-03-01T12:00:00"),
     "strings": None,
     "cells": {"A1": ("d", serial("2020-02-29 00:00:00"), "2020-02-29 00:00:00"),
               "B1": ("d", serial("2000-02-29 12:00:00"), "2000-02-29 12:00:00"),
               "C1": ("d", serial("2020-01-01 13:04:05"), "2020-01-01 13:04:05"),
               "D1": ("d", serial("2020-01-02 17:04:05"), "2020-01-02 17:04:05"),
               "E1": ("d", serial("2020-01-01 19:00:00"), "2020-01-01 19:00:00"),
               "F1": ("d", 61.5, "1900-03-01 12:00:00")},
     "readers": {"openpyxl": {"A1": "2020-02-29", "C1": "2020-01-02 03:04:05", "D1": "2020-01-02 03:04:05",
                              "E1": "2020-01-02"}},
     "skip": {"gnumeric"}},
    # The end of a day is the first moment of the next, and white space
    # around a value is no part of it (openpyxl refuses both, in the
    # original and in the copy, which keeps the values as read).
    {"file": "dates-day-ends.xlsx",
     "rows": dates("2020-01-01T24:00:00", "2020-12-31T24:00:00.000", "2020-01-02T24:00:00+01:00", " 2020-01-02 "),
     "strings": None,
     "cells": {"A1": ("d", serial("2020-01-02 00:00:00"), "2020-01-02 00:00:00"),
               "B1": ("d", serial("2021-01-01 00:00:00"), "2021-01-01 00:00:00"),
               "C1": ("d", serial("2020-01-02 23:00:00"), "2020-01-02 23:00:00"),
               "D1": ("d", serial("2020-01-02 00:00:00"), "2020-01-02 00:00:00")},
     "refused_alike": {"openpyxl"}, "skip": {"gnumeric"}},
    # No Default content type for relationships parts, and the styles
    # declared only as XML (by the Default for "xml"): the relationships
    # parts are read by their names, the styles by their root element.
    {"file": "undeclared-relationships.xlsx",
     "rows": '<row r="1"><c r="A1" s="1"><v>43832.5</v></c><c r="B1" t="s"><v>0</v></c>'
             '<c r="C1"><v>7</v></c></row>',
     "strings": '<si><t>kept</t></si>',
     "package": {"styles_type": None},
     "cells": {"A1": ("d", 43832.5, "2020-01-02 12:00:00"), "B1": ("s", "kept", "kept"), "C1": ("n", 7, "7")},
     # (Gnumeric writes a date in its own form.)
     "readers": {"gnumeric": {"A1": "2020/01/02 12:00:00"}},
     "rels_default": None},
    # The Default for "rels" declares relationships parts plain XML: they
    # are relationships parts by their names all the same.
    {"file": "relationships-typed-xml.xlsx",
     "rows": '<row r="1"><c r="A1" s="1"><v>43832.5</v></c><c r="B1" t="s"><v>0</v></c>'
             '<c r="C1"><v>7</v></c></row>',
     "strings": '<si><t>kept</t></si>',
     "cells": {"A1": ("d", 43832.5, "2020-01-02 12:00:00"), "B1": ("s", "kept", "kept"), "C1": ("n", 7, "7")},
     "readers": {"gnumeric": {"A1": "2020/01/02 12:00:00"}},
     "rels_default": "application/xml"},
    # Built-in ids that the book redefines show the book's text: id 0 as a
    # date (cells of no style too), id 14 as a number; the same date text
    # under id 164 reads alike. (openpyxl gives a date as its value,
    # Gnumeric writes one in its own form.)
    {"file": "redefined-ids.xlsx",
     "rows": '<row r="1"><c r="A1"><v>43832</v></c><c r="B1" s="1"><v>43832</v></c>'
             '<c r="C1" s="2"><v>43832.25</v></c><c r="D1" s="3"><v>43832</v></c></row>',
     "strings": None,
     "package": {"extra": {"parts": {"xl/styles.xml": styles(
         [(0, "dd\\.mm\\.yyyy"), (14, "0.00"), (164, "dd\\.mm\\.yyyy")], [0, 164, 14, 0])}}},
     "cells": {"A1": ("d", 43832, "02.01.2020"), "B1": ("d", 43832, "02.01.2020"), "C1": ("n", 43832.25, "43832.25"),
               "D1": ("d", 43832, "02.01.2020")},
     "readers": {"openpyxl": {"A1": "2020-01-02 00:00:00", "B1": "2020-01-02 00:00:00", "D1": "2020-01-02 00:00:00"},
                 "gnumeric": {"A1": "2020/01/02", "B1": "2020/01/02", "D1": "2020/01/02"}}},
]


# The built-in East Asian date and time formats (27 to 36, 50 to 58), 43832.25
# in each in turn: in a book that defines none of them, a date each, as
# LibreOffice shows it (the time of day in 32 to 35; openpyxl and Gnumeric
# know none of those ids and read the number); in one that defines each, as
# yyyy-mm-dd and as 0.00 in turn, the book's text decides, as every reader
# reads it.
_EAST_ASIAN = list(range(27, 37)) + list(range(50, 59))
_EAST_ASIAN_ROW = '<row r="1">%s</row>' % "".join(
    '<c r="%s1" s="%d"><v>43832.25</v></c>' % (chr(ord("A") + k), k + 1) for k in range(len(_EAST_ASIAN)))
BOOKS += [
    {"file": "east-asian-dates.xlsx", "rows": _EAST_ASIAN_ROW, "strings": None,
     "package": {"extra": {"parts": {"xl/styles.xml": styles([], [0] + _EAST_ASIAN)}}},
     "cells": {"%s1" % chr(ord("A") + k): ("d", 43832.25, "6:00:00" if 32 <= i <= 35 else "1/2/2020")
               for k, i in enumerate(_EAST_ASIAN)},
     "readers": {reader: {"%s1" % chr(ord("A") + k): "43832.25" for k in range(len(_EAST_ASIAN))}
                 for reader in ("openpyxl", "gnumeric")}},
    {"file": "east-asian-dates-defined.xlsx", "rows": _EAST_ASIAN_ROW, "strings": None,
     "package": {"extra": {"parts": {"xl/styles.xml": styles(
         [(i, "yyyy-mm-dd" if k % 2 == 0 else "0.00") for k, i in enumerate(_EAST_ASIAN)], [0] + _EAST_ASIAN)}}},
     "cells": {"%s1" % chr(ord("A") + k): ("d", 43832.25, "2020-01-02") if k % 2 == 0 else
               ("n", 43832.25, "43832.25") for k in range(len(_EAST_ASIAN))},
     "readers": {reader: {"%s1" % chr(ord("A") + k): shown for k in range(0, len(_EAST_ASIAN), 2)}
                 for reader, shown in (("openpyxl", "2020-01-02 06:00:00"), ("gnumeric", "2020/01/02 06:00:00"))}},
]


def stylesheet(**lists):
    """A whole stylesheet whose cell format 1 shows a date (number format
    14); a keyword replaces a list by its markup ("cellXfs": '<cellXfs
    count="0"/>'), "colors" adds the colours."""
    parts = {
        "numFmts": "",
        "fonts": '<fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>',
        "fills": '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill '
                 'patternType="gray125"/></fill></fills>',
        "borders": '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>',
        "cellStyleXfs": '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>',
        "cellXfs": '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf '
                   'numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>',
        "cellStyles": '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>',
        "colors": "",
    }
    parts.update(lists)
    return peer.DECL + '<styleSheet xmlns="%s">%s</styleSheet>' % (MAIN, "".join(parts[k] for k in (
        "numFmts", "fonts", "fills", "borders", "cellStyleXfs", "cellXfs", "cellStyles", "colors")))


# A number and a date (cell format 1) in a book whose styles are given.
_DATED = '<row r="1"><c r="A1"><v>43832</v></c><c r="B1" s="1"><v>43832</v></c></row>'
_DATED_CELLS = {"A1": ("n", 43832, "43832"), "B1": ("d", 43832, "1/2/2020")}
_DATED_READERS = {"openpyxl": {"B1": "2020-01-02 00:00:00"}, "gnumeric": {"B1": "2020/01/02"}}

# Lists that the schema asks one item of at least, empty: each is a list
# without items, and the book's defaults stand. With no cell format, a cell
# of style 0 shows the default format; with no indexed colours, the
# palette is the default one. (openpyxl warns that a book without named
# styles has no default style, of the copy alike.)
BOOKS += [
    {"file": "empty-cell-formats.xlsx",
     "rows": '<row r="1"><c r="A1"><v>43832</v></c><c r="B1" s="0"><v>2</v></c></row>',
     "strings": None,
     "package": {"extra": {"parts": {"xl/styles.xml": stylesheet(cellXfs='<cellXfs count="0"/>')}}},
     "cells": {"A1": ("n", 43832, "43832"), "B1": ("n", 2, "2")}},
    {"file": "empty-style-lists.xlsx", "rows": _DATED, "strings": None,
     "package": {"extra": {"parts": {"xl/styles.xml": stylesheet(
         cellStyleXfs='<cellStyleXfs count="0"></cellStyleXfs>', cellStyles="<cellStyles/>",
         colors="<colors><indexedColors/><mruColors></mruColors></colors>")}}},
     "cells": _DATED_CELLS, "readers": _DATED_READERS},
    {"file": "empty-sheet-lists.xlsx", "rows": _DATED, "strings": None,
     "package": {"before": "<sheetViews/><cols></cols>",
                 "extra": {"parts": {"xl/styles.xml": stylesheet()}}},
     "after": '<dataValidations count="0"/><hyperlinks></hyperlinks>',
     "cells": _DATED_CELLS, "readers": _DATED_READERS},
]

# A number format id defined twice: the last definition holds (a built-in
# id and a custom one; the copy keeps both definitions as read).
BOOKS.append(
    {"file": "number-format-twice.xlsx",
     "rows": '<row r="1"><c r="A1" s="1"><v>43832</v></c><c r="B1" s="2"><v>43832</v></c></row>',
     "strings": None,
     "package": {"extra": {"parts": {"xl/styles.xml": stylesheet(
         numFmts='<numFmts count="4"><numFmt numFmtId="14" formatCode="0.00"/><numFmt numFmtId="164" '
                 'formatCode="yyyy"/><numFmt numFmtId="14" formatCode="yyyy"/><numFmt numFmtId="164" '
                 'formatCode="0.00"/></numFmts>',
         cellXfs='<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf '
                 'numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/><xf '
                 'numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs>')}}},
     "cells": {"A1": ("d", 43832, "2020"), "B1": ("n", 43832, "43832.00")},
     # (openpyxl gives a date as its value, Gnumeric writes one in its own
     # form and a number as General.)
     "readers": {"openpyxl": {"A1": "2020-01-02 00:00:00", "B1": "43832"},
                 "gnumeric": {"A1": "2020/01/02", "B1": "43832"}}})

# A number cell whose value is no double of XML Schema reads as any other
# text there does: as the number its decimal prefix makes, 0 for a word
# ("infinity", "nan" ...), an exponent marker without digits no part of it
# ("12e" is 12), as LibreOffice reads it (Gnumeric shows #NUM! for the
# words). The schema's own INF (+INF too, with white space around it or
# none), -INF and NaN are no finite number: the error #NUM!, as Gnumeric
# shows them (LibreOffice shows the infinities). openpyxl refuses the
# words, in the copy alike, which keeps the values as read.
_WORDS = ["infinity", "inf", "nan", "-NaN", "abc", "12abc", " 5 ", "INF", "-INF", "NaN", "1e400", "+INF", " +INF ",
          "12e", "5E+", "-2.5e-x"]
BOOKS.append(
    {"file": "number-words.xlsx",
     "rows": '<row r="1">%s</row>' % "".join('<c r="%s1"><v>%s</v></c>' % (chr(ord("A") + i), v)
                                              for i, v in enumerate(_WORDS)),
     "strings": None,
     "cells": {"A1": ("n", 0, "0"), "B1": ("n", 0, "0"), "C1": ("n", 0, "0"), "D1": ("n", 0, "0"),
               "E1": ("n", 0, "0"), "F1": ("n", 12, "12"), "G1": ("n", 5, "5"), "H1": ("e", "#NUM!", "#NUM!"),
               "I1": ("e", "#NUM!", "#NUM!"), "J1": ("e", "#NUM!", "#NUM!"), "K1": ("e", "#NUM!", "#NUM!"),
               "L1": ("e", "#NUM!", "#NUM!"), "M1": ("e", "#NUM!", "#NUM!"), "N1": ("n", 12, "12"),
               "O1": ("n", 5, "5"), "P1": ("n", -2.5, "-2.5")},
     "readers": {"libreoffice": {"H1": "INF", "I1": "-INF", "J1": "NaN", "K1": "INF", "L1": "INF", "M1": "INF"},
                 "gnumeric": {"A1": "#NUM!", "B1": "#NUM!", "C1": "#NUM!", "D1": "#NUM!", "K1": "1E+400"}},
     "refused_alike": {"openpyxl"}})

# Relationships parts are so by their names, whatever type the content
# types give them: by the Default for "rels" (text/plain), or by an
# Override (application/octet-stream, the workbook's).
BOOKS.append(
    {"file": "relationships-other-types.xlsx", "rows": _DATED, "strings": None,
     "package": {"extra": {"parts": {"xl/styles.xml": stylesheet()}}},
     "cells": _DATED_CELLS, "readers": _DATED_READERS, "rels_default": "text/plain",
     "rels_override": ("application/octet-stream", "xl/_rels/workbook.xml.rels")})

# Books the module refuses: date cells whose value is no moment of the
# calendar (LibreOffice shows their text), or a moment before the first
# day of the 1900 date system.
_SHEET = "in part /xl/worksheets/sheet1.xml"
REFUSED = [
    ("date-february-31.xlsx", dates("2021-02-31"), None, 'cell A1 holds no date (value "2021-02-31") ' + _SHEET),
    ("date-hour-24-59.xlsx", dates("2020-01-01T24:59:00"), None,
     'cell A1 holds no date (value "2020-01-01T24:59:00") ' + _SHEET),
    ("date-year-0.xlsx", dates("2020-01-01", "0000-01-01"), None,
     'cell B1 holds no date (value "0000-01-01") ' + _SHEET),
    ("date-1900-02-29.xlsx", dates("1900-02-29"), None, 'cell A1 holds no date (value "1900-02-29") ' + _SHEET),
    ("date-offset-14-01.xlsx", dates("2020-01-02T03:04:05+14:01"), None,
     'cell A1 holds no date (value "2020-01-02T03:04:05+14:01") ' + _SHEET),
    ("date-no-seconds.xlsx", dates("2020-01-02T03:04"), None,
     'cell A1 holds no date (value "2020-01-02T03:04") ' + _SHEET),
    ("date-before-1900.xlsx", dates("1899-12-31"), None,
     'cell A1 holds a date outside the book\'s date system (value "1899-12-31") ' + _SHEET),
]


def with_rels_default(path, content_type):
    """Rewrites a package with the Default content type of "rels" given,
    or without one (None)."""
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    types = parts["[Content_Types].xml"].decode("utf-8")
    cut = types.index('<Default Extension="rels"')
    default = "" if content_type is None else '<Default Extension="rels" ContentType="%s"/>' % content_type
    types = types[:cut] + default + types[types.index("/>", cut) + 2:]
    parts["[Content_Types].xml"] = types.encode("utf-8")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(parts):
            z.writestr(name, parts[name])


def with_override(path, content_type, part):
    """Rewrites a package with an Override of the content type given for a
    part."""
    with zipfile.ZipFile(path) as z:
        parts = {n: z.read(n) for n in z.namelist()}
    types = parts["[Content_Types].xml"].decode("utf-8")
    types = types.replace("</Types>", '<Override PartName="/%s" ContentType="%s"/></Types>' % (part, content_type))
    parts["[Content_Types].xml"] = types.encode("utf-8")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(parts):
            z.writestr(name, parts[name])


def build(folder):
    for book in BOOKS:
        package = dict(book.get("package", {}))
        no_styles_type = "styles_type" in package and package["styles_type"] is None
        package.pop("styles_type", None) if no_styles_type else None
        path = os.path.join(folder, book["file"])
        peer.write_book(path, book["rows"], book["strings"], book.get("after", ""), book.get("encoding", "UTF-8"),
                        **package)
        if no_styles_type:
            # The styles keep no Override: the Default for "xml" declares them.
            with zipfile.ZipFile(path) as z:
                parts = {n: z.read(n) for n in z.namelist()}
            types = parts["[Content_Types].xml"].decode("utf-8")
            cut = types.index('<Override PartName="/xl/styles.xml"')
            parts["[Content_Types].xml"] = (types[:cut] + types[types.index("/>", cut) + 2:]).encode("utf-8")
            with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
                for name in sorted(parts):
                    z.writestr(name, parts[name])
        if "rels_default" in book:
            with_rels_default(path, book["rels_default"])
        if "rels_override" in book:
            with_override(path, *book["rels_override"])
        print("BOOK\t%s" % book["file"])
        for ref, cell in sorted(book["cells"].items()):
            row, col = peer.place(ref)
            value = "" if cell[0] == "blank" else repr(cell[1]) if cell[0] in ("n", "d") else cell[1]
            print("CELL\t%s\t%d\t%d\t%s\t%s" % (book["file"], row, col, cell[0], value))
    for file, rows, strings, message in REFUSED:
        peer.write_book(os.path.join(folder, file), rows, strings)
        print("REFUSED\t%s\t%s" % (file, message))
    checklib.end("%d books" % (len(BOOKS) + len(REFUSED)))


def main(argv):
    if len(argv) == 3 and argv[1] == "build":
        build(argv[2])
    elif len(argv) == 3 and argv[1] == "compare":
        peer.BOOKS = BOOKS
        peer.compare(argv[2])
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv)
