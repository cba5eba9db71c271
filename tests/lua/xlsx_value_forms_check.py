"""The books of xlsx_value_forms_test.lua: .xlsx packages whose values and
parts take forms of the format that LibreOffice, Gnumeric and openpyxl
read: date cells at the edges of the calendar (leap days, the end of a
day, offsets from UTC) and in every form of ISO 8601 the module reads (the
letters T and Z in either case, the last moments of 9999-12-31), date
cells whose value names no moment of the calendar, or one before the first
day of the date system (which read as their texts, the load warning of
them), empty date values, a package without a Default content type for its
relationships parts and with its styles declared only as XML, one whose
Default declares its relationships parts plain XML, one whose
relationships parts are typed otherwise, number formats whose built-in
ids the book redefines or that it defines twice, the built-in East Asian
date and time formats defined by the book and not, number formats of era
and East Asian year codes, number formats of more than one section, empty
lists of the styles and the sheet, and
number cells whose value is a word or the schema's INF, -INF or NaN (a
cell's kind "e" is the error #NUM!).

    python3 xlsx_value_forms_check.py build DIR
        writes the books into DIR and prints a line for each, "BOOK", its
        file and the message its load gives, then a line for each of its
        cells as the build command of xlsx_peer_forms_check.py does; a
        cell's kind is "d" for a number that GetCellIsDate calls a date, "n"
        for one it does not.
    python3 xlsx_value_forms_check.py compare DIR
        the three readers read each book and the module's copy saved
        unchanged ("saved-" and its name) as the table says, as the compare
        command of xlsx_peer_forms_check.py checks them.

Each command ends with the closing END line of tests/tools/checklib.py.
"""
import html
import io
import os
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import checklib  # noqa: E402
import era_formats  # noqa: E402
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


# Number formats of era and East Asian year codes, 45000 (2023-03-15) in
# each: e and ee (the year of the era), g, gg and ggg (the era), with or
# without a locale, are dates, as LibreOffice shows them (in the locale of
# the tests: the era CE, the years of the Hebrew calendar) and Gnumeric
# reads them; openpyxl knows none of them and reads the number. The forms
# beside them stay numbers, as every reader reads them: an e before a sign
# or a digit placeholder (the exponent of a scientific format), the keyword
# General, e and g quoted, after a backslash, after "_" or "*", colours,
# conditions and currencies in brackets, the text format, and an upper-case
# E, which Gnumeric reads as no date code (LibreOffice shows a year there).
# The same texts make dates of the East Asian ids 27 and 28 where the book
# defines them.
_ERA_FORMATS = era_formats.FORMATS
_ERA_IDS = list(range(164, 164 + len(_ERA_FORMATS))) + [27, 28]
_ERA_CODES = [code for code, _, _ in _ERA_FORMATS + era_formats.EAST_ASIAN]


def _column(k):
    return chr(ord("A") + k) if k < 26 else "A" + chr(ord("A") + k - 26)


BOOKS.append(
    {"file": "era-formats.xlsx",
     "rows": '<row r="1">%s</row>' % "".join('<c r="%s1" s="%d"><v>45000</v></c>' % (_column(k), k + 1)
                                              for k in range(len(_ERA_IDS))),
     "strings": None,
     "package": {"extra": {"parts": {"xl/styles.xml": styles(
         [(i, html.escape(code, quote=True)) for i, code in zip(_ERA_IDS, _ERA_CODES)], [0] + _ERA_IDS)}}},
     "cells": {"%s1" % _column(k): (kind, 45000, shown)
               for k, (_, kind, shown) in enumerate(_ERA_FORMATS + era_formats.EAST_ASIAN)},
     "readers": {"openpyxl": {"%s1" % _column(k): "45000" for k in range(len(_ERA_IDS))},
                 "gnumeric": dict(("%s1" % _column(k), "2023/03/15" if kind == "d" else "45000")
                                  for k, (_, kind, _) in enumerate(_ERA_FORMATS + era_formats.EAST_ASIAN))}})


# Number formats of more than one section (era_formats.SECTIONS), row 1
# holding 45000 and row 2 -45000 in each, a column a format: the first
# section decides for both whether the number is a date. The readers that
# decide otherwise show a date as their own (openpyxl gives a date as its
# value, dropping 1900-02-29; Gnumeric writes it in its form), a number as
# the number.
_SECTIONS = era_formats.SECTIONS
_SECTION_DATES = {"openpyxl": ("2023-03-15 00:00:00", "1776-10-15 00:00:00"),
                  "gnumeric": ("2023/03/15", "1776/10/16")}


def _section_shown(reader):
    return era_formats.section_cells(lambda row, r: _SECTION_DATES[reader][r] if era_formats.section_kinds(
        row, reader)[r] == "d" else str(era_formats.VALUES[r]), _column)


BOOKS.append(
    {"file": "format-sections.xlsx",
     "rows": "".join('<row r="%d">%s</row>' % (r + 1, "".join('<c r="%s%d" s="%d"><v>%d</v></c>' % (
         _column(k), r + 1, k + 1, v) for k in range(len(_SECTIONS)))) for r, v in enumerate(era_formats.VALUES)),
     "strings": None,
     "package": {"extra": {"parts": {"xl/styles.xml": styles(
         [(164 + k, html.escape(row[0], quote=True)) for k, row in enumerate(_SECTIONS)],
         [0] + [164 + k for k in range(len(_SECTIONS))])}}},
     "cells": era_formats.section_cells(lambda row, r: (row[1], era_formats.VALUES[r], row[2][r]), _column),
     "readers": {reader: _section_shown(reader) for reader in _SECTION_DATES},
     "libreoffice_types": era_formats.libreoffice_types(_column)})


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

# Date cells in every form of ISO 8601 that the module reads, a form that
# LibreOffice or openpyxl reads as the moment it names: a time without
# seconds and a time alone (openpyxl reads them, LibreOffice shows their
# texts), a "T" before a time alone and offsets of +hhmm and +hh (openpyxl
# reads them, dropping the offset; LibreOffice shows their texts), a
# fraction of a second after a comma and a space between a date and its
# time (LibreOffice reads them, without the fraction; openpyxl drops what
# follows the seconds or the date).
BOOKS.append(
    {"file": "dates-iso-forms.xlsx", "same_values": True,
     "rows": dates("1976-11-22T08:30", "08:30", "T03:04:05", "2020-01-02T03:04:05+0100", "2020-01-02T03:04+01",
                   "2020-01-02T03:04:05,5", "2020-01-02 03:04:05", "03:04:05.25"),
     "strings": None,
     "cells": {"A1": ("d", serial("1976-11-22 08:30:00"), "1976-11-22T08:30"),
               "B1": ("d", 8.5 / 24, "08:30"),
               "C1": ("d", (3 * 3600 + 4 * 60 + 5) / 86400.0, "T03:04:05"),
               "D1": ("d", serial("2020-01-02 02:04:05"), "2020-01-02T03:04:05+0100"),
               "E1": ("d", serial("2020-01-02 02:04:00"), "2020-01-02T03:04+01"),
               "F1": ("d", serial("2020-01-02 03:04:05") + 0.5 / 86400, "2020-01-02 03:04:05"),
               "G1": ("d", serial("2020-01-02 03:04:05"), "2020-01-02 03:04:05"),
               "H1": ("d", (3 * 3600 + 4 * 60 + 5.25) / 86400.0, "03:04:05.25")},
     "readers": {"openpyxl": {"A1": "1976-11-22 08:30:00", "B1": "08:30:00", "C1": "03:04:05",
                              "D1": "2020-01-02 03:04:05", "E1": "2020-01-02 03:04:00", "F1": "2020-01-02 03:04:05",
                              "G1": "2020-01-02", "H1": "03:04:05.250000"}},
     "skip": {"gnumeric"}})

# The letters T and Z of a date cell's value in lower case, as LibreOffice
# reads them (openpyxl reads a lower-case "t" as the end of the date, and
# drops the time after it). A time alone after a lower-case "t" is the
# time, as after a "T": LibreOffice shows the text of both, openpyxl
# refuses the book, in the copy alike.
BOOKS += [
    {"file": "dates-letter-case.xlsx", "same_values": True,
     "rows": dates("2020-01-01t12:00:00", "2020-01-01T12:00:00z", "2020-01-01t12:00:00z", "2020-01-02z",
                   "2020-01-02t03:04:05+01:00"),
     "strings": None,
     "cells": {"A1": ("d", serial("2020-01-01 12:00:00"), "2020-01-01 12:00:00"),
               "B1": ("d", serial("2020-01-01 12:00:00"), "2020-01-01 12:00:00"),
               "C1": ("d", serial("2020-01-01 12:00:00"), "2020-01-01 12:00:00"),
               "D1": ("d", serial("2020-01-02 00:00:00"), "2020-01-02 00:00:00"),
               "E1": ("d", serial("2020-01-02 02:04:05"), "2020-01-02 02:04:05")},
     "readers": {"openpyxl": {"A1": "2020-01-01", "B1": "2020-01-01 12:00:00", "C1": "2020-01-01",
                              "D1": "2020-01-02", "E1": "2020-01-02"}},
     "skip": {"gnumeric"}},
    {"file": "dates-letter-case-times.xlsx", "same_values": True,
     "rows": dates("t03:04:05", "t08:30z"),
     "strings": None,
     "cells": {"A1": ("d", (3 * 3600 + 4 * 60 + 5) / 86400.0, "t03:04:05"), "B1": ("d", 8.5 / 24, "t08:30z")},
     "refused_alike": {"openpyxl"}, "skip": {"gnumeric"}},
]

# The last moments of a day and of the date system, to the last millisecond
# of 9999-12-31 and past it, are moments of that day, as LibreOffice reads
# them (showing the seconds whole) and openpyxl (to the millisecond; it
# drops a fraction after a comma): the fraction of a second is read to the
# millisecond, as openpyxl reads it, so that no digits past it carry a
# moment into the next second or day.
_LAST_DAY = serial("9999-12-31 00:00:00")
BOOKS.append(
    {"file": "dates-last-moments.xlsx", "same_values": True,
     "rows": dates("9999-12-31T23:59:59.999", "9999-12-31T23:59:59.9995", "9999-12-31T23:59:59.999Z",
                   "9999-12-31T23:59:59,999", "9999-12-31T23:59:59.99999", "9999-12-31T23:59:59.999999999",
                   "2020-01-01T23:59:59.9999999999999999", "2020-01-01T12:00:00.1239"),
     "strings": None,
     "cells": {"A1": ("d", _LAST_DAY + 86399.999 / 86400, "9999-12-31 23:59:59"),
               "B1": ("d", _LAST_DAY + 86399.999 / 86400, "9999-12-31 23:59:59"),
               "C1": ("d", _LAST_DAY + 86399.999 / 86400, "9999-12-31 23:59:59"),
               "D1": ("d", _LAST_DAY + 86399.999 / 86400, "9999-12-31 23:59:59"),
               "E1": ("d", _LAST_DAY + 86399.999 / 86400, "9999-12-31 23:59:59"),
               "F1": ("d", _LAST_DAY + 86399.999 / 86400, "9999-12-31 23:59:59"),
               "G1": ("d", serial("2020-01-01 23:59:59") + 0.999 / 86400, "2020-01-01 23:59:59"),
               "H1": ("d", serial("2020-01-01 12:00:00") + 0.123 / 86400, "2020-01-01 12:00:00")},
     "readers": {"openpyxl": {"A1": "9999-12-31 23:59:59.999000", "B1": "9999-12-31 23:59:59.999000",
                              "C1": "9999-12-31 23:59:59.999000", "D1": "9999-12-31 23:59:59",
                              "E1": "9999-12-31 23:59:59.999000", "F1": "9999-12-31 23:59:59.999000",
                              "G1": "2020-01-01 23:59:59.999000", "H1": "2020-01-01 12:00:00.123000"}},
     "skip": {"gnumeric"}})

# Date cells whose value names no moment of the calendar, or a moment before
# the first day of the 1900 date system or past 9999-12-31, cost that cell
# alone: it reads as its text (the white space around it left out), as
# LibreOffice shows the values that name no moment, and the load warns,
# naming the first. The copy keeps each as read. openpyxl refuses the
# books of a value that names no moment, in the copy alike; LibreOffice
# and openpyxl read the moments before 1900 as dates.
_SHEET = "in part /xl/worksheets/sheet1.xml"
_AS_TEXT = ": it reads as its text"
BOOKS += [
    {"file": "dates-no-moment.xlsx", "same_values": True,
     "rows": dates("2021-02-31", "2020-01-01T24:59:00", "0000-01-01", "1900-02-29", "2020-01-02T03:04:05+14:01",
                   "2020-01-02T03", " bogus ", "10000-01-01", "9999-12-31T24:00", "2020-06-30"),
     "strings": None,
     "message": 'warning: cell A1 holds no date (value "2021-02-31") ' + _SHEET + _AS_TEXT +
                ", as do 8 more date cells that hold no date the book reads",
     "cells": {"A1": ("s", "2021-02-31", "2021-02-31"), "B1": ("s", "2020-01-01T24:59:00", "2020-01-01T24:59:00"),
               "C1": ("s", "0000-01-01", "0000-01-01"), "D1": ("s", "1900-02-29", "1900-02-29"),
               "E1": ("s", "2020-01-02T03:04:05+14:01", "2020-01-02T03:04:05+14:01"),
               "F1": ("s", "2020-01-02T03", "2020-01-02T03"), "G1": ("s", "bogus", "bogus"),
               "H1": ("s", "10000-01-01", "10000-01-01"), "I1": ("s", "9999-12-31T24:00", "9999-12-31T24:00"),
               "J1": ("d", serial("2020-06-30 00:00:00"), "2020-06-30 00:00:00")},
     "readers": {"libreoffice": {"H1": "10000-01-01 00:00:00"}},
     "refused_alike": {"openpyxl"}, "skip": {"gnumeric"}},
    {"file": "dates-before-1900.xlsx", "same_values": True,
     "rows": dates("1582-10-15", "1899-12-31", "1900-01-01"),
     "strings": None,
     "message": 'warning: cell A1 holds a date outside the book\'s date system (value "1582-10-15") ' + _SHEET +
                _AS_TEXT + ", as does 1 more date cell that holds no date the book reads",
     "cells": {"A1": ("s", "1582-10-15", "1582-10-15 00:00:00"), "B1": ("s", "1899-12-31", "1899-12-31 00:00:00"),
               "C1": ("d", 1, "1900-01-01 00:00:00")},
     "readers": {"openpyxl": {"A1": "1582-10-15", "B1": "1899-12-31", "C1": "1900-01-01"}},
     "skip": {"gnumeric"}},
    # In the 1904 date system the days before 1904-01-01 have no serial.
    {"file": "dates-before-1904.xlsx", "same_values": True,
     "rows": dates("1903-12-31", "1904-01-01T12:00:00", "1900-01-01"),
     "strings": None,
     "package": {"views": '<workbookPr date1904="1"/>'},
     "message": 'warning: cell A1 holds a date outside the book\'s date system (value "1903-12-31") ' + _SHEET +
                _AS_TEXT + ", as does 1 more date cell that holds no date the book reads",
     "cells": {"A1": ("s", "1903-12-31", "1903-12-31 00:00:00"), "B1": ("d", 0.5, "1904-01-01 12:00:00"),
               "C1": ("s", "1900-01-01", "1900-01-01 00:00:00")},
     "readers": {"openpyxl": {"A1": "1903-12-31", "B1": "1904-01-01 12:00:00", "C1": "1900-01-01"}},
     "skip": {"gnumeric"}},
    # An empty date value is an empty cell, as LibreOffice and openpyxl
    # read it.
    {"file": "dates-empty.xlsx",
     "rows": '<row r="1"><c r="A1" t="d" s="1"><v></v></c><c r="B1" t="d" s="1"><v/></c>'
             '<c r="C1" t="d" s="1"><v>2020-01-02</v></c></row>',
     "strings": None,
     "cells": {"A1": ("blank", "", ""), "B1": ("blank", "", ""),
               "C1": ("d", serial("2020-01-02 00:00:00"), "2020-01-02 00:00:00")},
     "readers": {"openpyxl": {"C1": "2020-01-02"}},
     "skip": {"gnumeric"}},
]


# Texts read and left unchanged go back as the book spelled them, the
# engine acting on them or carrying them alike: the escapes of its shared
# strings (in lower-case hex, an underscore escaped that needs no escape,
# of printable characters, of a character past the Latin range, of a
# surrogate pair, of a lone surrogate), of an inline string and a cell
# value, of a number format's code, a data validation's prompt, title and
# error, a hyperlink's tooltip. The module reads each escape as its
# character (a lone surrogate as U+FFFD). openpyxl and Gnumeric read the
# letters of every escape; LibreOffice reads those of the shared and inline
# strings in lower-case and upper-case hex, of a surrogate pair, and those
# of a validation's texts and a number format's code as their characters,
# and the others as their letters (a lone surrogate as "?"). Each reader
# reads the copy's cells and texts as the book's ("texts": what a reader
# reads of a book beyond its cells, xlsx_peer_forms_check.texts_*). A text
# written into the book (A4, the text of A1) is written as the applications
# write it, in an item of its own: a carriage return as _x000D_, which
# openpyxl and Gnumeric read as its letters.
_RAW = {"A1": "a_x000d_b", "B1": "_x005f_x000D_", "C1": "ABC_x0031__x0032__x0033_DEF", "D1": "_xC1EF_",
        "E1": "_xD801__xDC05_", "F1": "_xD801__x0038_", "G1": "x_x000D_y", "A2": "Rich Text_x000d_ Test",
        "B2": "q_x000d_r", "C2": "1234.5"}
_SPELLED_STRINGS = ["a_x000d_b", "_x005f_x000D_", "ABC_x0031__x0032__x0033_DEF", "_xC1EF_", "_xD801__xDC05_",
                    "_xD801__x0038_", "x_x000D_y"]
BOOKS.append(
    {"file": "texts-spelled.xlsx",
     "rows": '<row r="1">%s</row><row r="2"><c r="A2" t="inlineStr"><is><t>Rich Text_x000d_ Test</t></is></c>'
             '<c r="B2" t="str"><v>q_x000d_r</v></c><c r="C2" s="1"><v>1234.5</v></c><c r="D2"><v>2</v></c></row>'
             % "".join('<c r="%s1" t="s"><v>%d</v></c>' % (chr(ord("A") + i), i) for i in range(len(_SPELLED_STRINGS))),
     "strings": "".join("<si><t>%s</t></si>" % t for t in _SPELLED_STRINGS),
     "after": '<dataValidations count="1"><dataValidation type="whole" allowBlank="1" showInputMessage="1" '
              'showErrorMessage="1" errorTitle="E_x0031_" error="_x000a_Whole numbers" promptTitle="T_x0031_" '
              'prompt="_x000a_Enter a number" sqref="D2"><formula1>0</formula1><formula2>9</formula2>'
              '</dataValidation></dataValidations><hyperlinks><hyperlink ref="D2" location="Sheet1!A1" '
              'tooltip="_x000a_Tip" display="Go"/></hyperlinks>',
     "package": {"extra": {"parts": {"xl/styles.xml": styles([(164, "\\_x0009_\\ ####.#")], [0, 164])}}},
     "cells": {"A1": ("s", "a\rb", "a\rb"), "B1": ("s", "_x000D_", "_x000D_"), "C1": ("s", "ABC123DEF", "ABC123DEF"),
               "D1": ("s", "\uc1ef", "\uc1ef"), "E1": ("s", "\U00010405", "\U00010405"),
               "F1": ("s", "\ufffd8", "\ufffd8"), "G1": ("s", "x\ry", "x\ry"),
               "A2": ("s", "Rich Text\r Test", "Rich Text\r Test"), "B2": ("s", "q\rr", "q\rr"),
               "C2": ("n", 1234.5, "\t 1234.5"), "D2": ("n", 2, "2")},
     "readers": {"openpyxl": _RAW, "gnumeric": _RAW,
                 "libreoffice": {"C1": "ABC_x0031__x0032__x0033_DEF", "D1": "_xC1EF_", "F1": "?x0038_",
                                 "B2": "q_x000d_r"}},
     "formats": {164: "\\\t\\ ####.#"},
     "edit": ("text", "A4", "a\rb"),
     "edited_readers": {"openpyxl": {"A4": "a_x000D_b"}, "gnumeric": {"A4": "a_x000D_b"}},
     "texts": {"openpyxl": [("prompt title", "T_x0031_"), ("prompt", "_x000a_Enter a number"),
                            ("error title", "E_x0031_"), ("error", "_x000a_Whole numbers"),
                            ("format C2", "\\_x0009_\\ ####.#"), ("tooltip D2", "_x000a_Tip")],
               "gnumeric": [("InputMessage title", "T_x0031_"), ("InputMessage message", "_x000a_Enter a number"),
                            ("Validation title", "E_x0031_"), ("Validation message", "_x000a_Whole numbers"),
                            ("format", "\\_x0009_\\ ####.#"), ("tip", "_x000a_Tip")],
               "libreoffice": [("help-message title", "T1"), ("help-message", "\nEnter a number"),
                               ("error-message title", "E1"), ("error-message", "\nWhole numbers")]}})

# White space at the ends of texts goes back with its markup as read: the
# value of a str cell, an inline string, a run, a shared string and a run
# of one, with no xml:space, and with xml:space="preserve" (and the value
# of a cell that keeps an attribute of another namespace, which goes back
# through the cell's whole form), in a sheet whose names have no prefix and
# in one whose names have one. LibreOffice trims
# the value of a str cell without xml:space, and keeps the other spaces;
# openpyxl and Gnumeric keep every space. A text written into the book with
# white space at its ends (A3, the text of A1) is marked
# xml:space="preserve", and every reader keeps its spaces.
for _prefixed in (False, True):
    BOOKS.append(
        {"file": "white-space-markup%s.xlsx" % ("-prefixed" if _prefixed else ""), "prefixed": _prefixed,
         "rows": '<row r="1"><c r="A1" t="str"><v> == </v></c><c r="B1" t="str"><v> x</v></c>'
                 '<c r="C1" t="inlineStr"><is><t> a </t></is></c><c r="D1" t="inlineStr"><is><r><t> b </t></r>'
                 '<r><rPr><b/></rPr><t>c </t></r></is></c><c r="E1" t="s"><v>0</v></c><c r="F1" t="s"><v>1</v></c>'
                 '<c r="G1" t="s"><v>2</v></c><c r="H1" t="str"><v xml:space="preserve"> h </v></c>'
                 '<c r="I1" t="str" xmlns:q="urn:example:q" q:a="1"><v> i </v></c></row>',
         "strings": '<si><t> d </t></si><si><r><t> e</t></r><r><rPr><b/></rPr><t>f </t></r></si>'
                    '<si><t xml:space="preserve"> g </t></si>',
         "cells": {"A1": ("s", " == ", " == "), "B1": ("s", " x", " x"), "C1": ("s", " a ", " a "),
                   "D1": ("s", " b c ", " b c "), "E1": ("s", " d ", " d "), "F1": ("s", " ef ", " ef "),
                   "G1": ("s", " g ", " g "), "H1": ("s", " h ", " h "), "I1": ("s", " i ", " i ")},
         "readers": {"libreoffice": {"A1": "==", "B1": "x", "I1": "i"}},
         "edit": ("text", "A3", " == ")})


def escaped(text):
    """A text on a line of its own: a backslash, a tab, a carriage return
    and a line feed as \\, \\t, \\r and \\n (the Lua test reads them
    back)."""
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\r", "\\r").replace("\n", "\\n")


def prefixed(text):
    """A worksheet whose names of the main namespace take the prefix "x"."""
    import re
    text = text.replace('<worksheet xmlns="%s"' % MAIN, '<worksheet xmlns:x="%s"' % MAIN, 1)
    return re.sub(r"<(/?)(?!\?)([A-Za-z]+[ />])", r"<\1x:\2", text)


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
        if book.get("prefixed"):
            with zipfile.ZipFile(path) as z:
                parts = {n: z.read(n) for n in z.namelist()}
            parts["xl/worksheets/sheet1.xml"] = prefixed(parts["xl/worksheets/sheet1.xml"].decode("utf-8"))
            with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
                for name in sorted(parts):
                    z.writestr(name, parts[name])
        print("BOOK\t%s\t%s" % (book["file"], book.get("message", "ok")))
        for ref, cell in sorted(book["cells"].items()):
            row, col = peer.place(ref)
            value = "" if cell[0] == "blank" else repr(cell[1]) if cell[0] in ("n", "d") else cell[1]
            print("CELL\t%s\t%d\t%d\t%s\t%s" % (book["file"], row, col, cell[0], escaped(value)))
        for number, code in sorted(book.get("formats", {}).items()):
            print("FORMAT\t%s\t%d\t%s" % (book["file"], number, escaped(code)))
        if "edit" in book:
            # (As the build command of xlsx_peer_forms_check.py prints them.)
            edit = book["edit"]
            row, col = peer.place(edit[1])
            print("EDIT\t%s\t%s\t%d\t%d\t%s" % (book["file"], edit[0], row, col,
                                                escaped(str(edit[2])) if len(edit) > 2 else ""))
            for ref, cell in sorted(peer.edited_cells(book).items()):
                row, col = peer.place(ref)
                value = "" if cell[0] in ("blank", "none") else repr(cell[1]) if cell[0] in ("n", "d") else cell[1]
                print("EDITCELL\t%s\t%d\t%d\t%s\t%s" % (book["file"], row, col, cell[0], escaped(value)))
    checklib.end("%d books" % len(BOOKS))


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
