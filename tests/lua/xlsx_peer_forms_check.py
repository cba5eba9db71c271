"""The books of xlsx_peer_forms_test.lua: .xlsx packages with forms of
values and texts that LibreOffice, Gnumeric and openpyxl read (found in
real books), what each cell reads, and what the module's saved copies are
to those readers.

    python3 xlsx_peer_forms_check.py build DIR
        writes the books of BOOKS and REFUSED into DIR and prints, for the
        test, a line for each:
          BOOK <tab> file
          SHEETS <tab> file <tab> the number of sheets the module reads
              (for a book whose table gives it)
          MESSAGE <tab> file <tab> the load's message (for a book whose
              table gives it; its copy loads with "ok")
          COPYMESSAGE <tab> file <tab> the message of the copy's load
              (for a book whose table gives it; else "ok")
          CELL <tab> file <tab> row <tab> col <tab> kind <tab> value <tab>
              sheet (its place, 0 the first)
              kind: "s" a string, "n" a number, "blank" a cell that holds
              no value (an empty "<v/>" among them), "f" a formula (value:
              its text), "none" no cell at all (one an edit cleared)
          EDIT <tab> file <tab> what <tab> row <tab> col <tab> value (for a
              book whose table gives an edit: "number" or "text" written
              into the cell, or "clear" of the cell; the module saves the
              book so edited as "edited-" and its name)
          EDITCELL <tab> file <tab> row <tab> col <tab> kind <tab> value
              (each cell of the edited copy's first sheet, as CELL)
          REFUSED <tab> file <tab> the message the load fails with, or
              nothing and then, each after a tab, texts the message holds
          NOTDATE <tab> file (a book whose cell A1 must read as no date)
    python3 xlsx_peer_forms_check.py compare DIR
        for each book of BOOKS, DIR holds the original and the module's
        copy saved unchanged ("saved-" and its name), and of the edited copy
        where the table gives an edit: openpyxl, LibreOffice and Gnumeric
        read each cell of the copy as the table says (of each sheet the
        table gives; the edited copy's first sheet as the edit leaves it),
        and of the original too, but where the
        table says that a reader refuses the original (or refuses both
        alike), and LibreOffice gives each cell the type the table gives;
        openpyxl and Gnumeric warn of the copy of nothing they do not warn
        of in the original; every relationship of the copy's workbook and
        every Override of its content types names a part the copy holds,
        and the copy holds none of the entries the table says it leaves
        out.

    python3 xlsx_peer_forms_check.py views ORIGINAL COPY...
        every attribute of every sheet view of the first sheet of each COPY,
        read by an XML parser, is what ORIGINAL gives (tab-words.xlsx, whose
        selection is the word "true").

Each command ends with the closing END line of tests/tools/checklib.py.
"""
import csv
import datetime
import gc
import os
import shutil
import subprocess
import sys
import warnings
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
PKG_REL = "http://schemas.openxmlformats.org/package/2006/relationships"
SML = "application/vnd.openxmlformats-officedocument.spreadsheetml."
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>'

# Cell format 1 shows a date and time, as every reader writes it out.
STYLES = (DECL + '<styleSheet xmlns="%s"><numFmts count="1"><numFmt numFmtId="164" '
          'formatCode="yyyy-mm-dd hh:mm:ss"/></numFmts><fonts count="1"><font><sz val="11"/><name val="Calibri"/>'
          '</font></fonts><fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill '
          'patternType="gray125"/></fill></fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/>'
          '</border></borders><cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/>'
          '</cellStyleXfs><cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf '
          'numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/></cellXfs><cellStyles '
          'count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>' % MAIN)


def serial(text):
    """The serial of a date and time ("2020-01-02 02:04:05")."""
    moment = datetime.datetime.strptime(text, "%Y-%m-%d %H:%M:%S")
    return (moment - datetime.datetime(1899, 12, 30)).total_seconds() / 86400.0


# Each book: its file, the rows of its sheet, its shared strings (None: the
# book has no table), markup after the rows, and its cells by reference:
# (kind, what the module reads, what the readers show). "readers" names what
# a reader shows otherwise ({reader: {ref: text}}), "refuses" the readers
# that refuse the original (and read the copy as the table says);
# "same_values" asks that the copy keep the type and the value text of every
# cell of the first sheet as read; "edit" an edit of the book, saved as its
# edited copy (("number" or "text", ref, value) written into the cell, or
# ("clear", ref)), whose cells are the table's with the edit's, "edited_cells"
# over them, and which the readers show as the copy, but for the edited
# cell and "edited_readers" over them ("edited_skip" names the readers that
# do not read it); "libreoffice_types" gives the type
# LibreOffice gives each cell that holds a value ({ref: "float", "date" ...},
# as checklib.libreoffice_value_types reads them), of original and copy. A
# reader that shows a cell as "" shows nothing there.
BOOKS = [
    # An empty value of a cell without a formula is an empty cell, whatever
    # its type (one real book holds 1,948 of them); a shared-string index
    # with a leading zero, a space or a plus sign names that item.
    {"file": "empty-values.xlsx",
     "rows": '<row r="1"><c r="A1"><v/></c><c r="B1" t="n"><v></v></c><c r="C1" t="b"><v/></c>'
             '<c r="D1" t="str"><v></v></c><c r="E1" t="s"><v/></c><c r="F1" s="1"><v/></c><c r="G1"><v>5</v></c>'
             '</row><row r="2"><c r="A2" t="s"><v>01</v></c><c r="B2" t="s"><v> 1</v></c>'
             '<c r="C2" t="s"><v>+1</v></c><c r="D2" t="s"><v>0</v></c></row>',
     "strings": '<si><t>zero</t></si><si><t>one</t></si>',
     "cells": {"A1": ("blank",), "B1": ("blank",), "C1": ("blank",), "D1": ("blank",), "E1": ("blank",),
               "F1": ("blank",), "G1": ("n", 5, "5"),
               "A2": ("s", "one", "one"), "B2": ("s", "one", "one"), "C2": ("s", "one", "one"),
               "D2": ("s", "zero", "zero")}},
    # The text of an item is every text of it in the order of the document,
    # phonetic runs left out; a run without a text is an empty run; texts
    # between and after runs stand where they are; a text or a run of
    # another namespace is no part of it.
    {"file": "text-order.xlsx",
     "rows": '<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c><c r="C1" t="s"><v>2</v></c>'
             '<c r="D1" t="s"><v>3</v></c><c r="E1" t="inlineStr"><is><r><t>y</t></r><t>x</t></is></c>'
             '<c r="F1" t="inlineStr"><is><t>p</t><t>q</t></is></c>'
             '<c r="G1" t="inlineStr"><is><r><rPr><i/></rPr></r><r><t>w</t></r></is></c>'
             '<c r="H1" t="s"><v>4</v></c><c r="I1" t="s"><v>5</v></c><c r="J1" t="s"><v>6</v></c>'
             '<c r="K1" t="inlineStr"><is><r><t>a</t></r><t>X</t><r><t>b</t></r><t>Y</t></is></c>'
             '<c r="L1" t="inlineStr"><is><t>m</t><x:t xmlns:x="urn:example:other">o</x:t></is></c></row>',
     "strings": '<si><r><t>a</t></r><rPh sb="0" eb="1"><t>PH</t></rPh><r><t>b</t></r></si>'
                '<si><r><t>y</t></r><t>x</t></si><si><t>x</t><t>y</t></si>'
                '<si><r><rPr><b/></rPr></r><r><t>z</t></r></si>'
                '<si><r><t>a</t></r><t>X</t><r><t>b</t></r><t>Y</t></si>'
                '<si><t>m</t><x:t xmlns:x="urn:example:other">o</x:t></si>'
                '<si><x:t xmlns:x="urn:example:other">o</x:t><r><t>n</t></r>'
                '<x:r xmlns:x="urn:example:other"><x:t>p</x:t></x:r></si>',
     "cells": {"A1": ("s", "ab", "ab"), "B1": ("s", "yx", "yx"), "C1": ("s", "xy", "xy"), "D1": ("s", "z", "z"),
               "E1": ("s", "yx", "yx"), "F1": ("s", "pq", "pq"), "G1": ("s", "w", "w"),
               "H1": ("s", "aXbY", "aXbY"), "I1": ("s", "m", "m"), "J1": ("s", "n", "n"),
               "K1": ("s", "aXbY", "aXbY"), "L1": ("s", "m", "m")},
     # openpyxl takes an item's own text first, and of two texts the last,
     # whatever their namespace.
     "readers": {"openpyxl": {"B1": "xy", "C1": "y", "E1": "xy", "F1": "q", "H1": "Yab", "I1": "o", "J1": "onp",
                              "K1": "Yab", "L1": "o"}}},
    # A number the engine only carries keeps its text when it is none of its
    # type's values (a row's height "string", a cell's metadata index "x"),
    # and the copy gives every such attribute back as the original does.
    {"file": "carried-numbers.xlsx",
     "rows": '<row r="1" ht="string" customHeight="1"><c r="A1" cm="x"><v>5</v></c></row>'
             '<row r="2" outlineLevel="high"><c r="A2" vm="-1"><v>6</v></c></row>',
     "strings": None,
     "cells": {"A1": ("n", 5, "5"), "A2": ("n", 6, "6")},
     "same_attributes": ("row", "c"), "refused_alike": {"openpyxl"}},
    # A carried text goes back so that a parser reads from the copy what it
    # read from the original: its spaces, a carriage return written as a
    # character reference, a tab or line feed written as itself (read as a
    # space) and one written as a reference; in a value of an enumeration or
    # a pattern too, where "_x005f_" is no escape (that is element text's).
    {"file": "carried-forms.xlsx",
     "rows": '<row r="1" customHeight=" x  y " ht="1&#xD;2" thickTop="a\tb"><c r="A1" cm="1\n2"><v>5</v></c></row>'
             '<row r="2" outlineLevel="&#9;3&#10;"><c r="A2" vm=" 4 "><v>6</v></c></row>',
     "package": {"before": '<sheetViews><sheetView view="normal&#xD;_x005f_ \t" workbookViewId="0"/></sheetViews>'},
     "strings": None,
     "cells": {"A1": ("n", 5, "5"), "A2": ("n", 6, "6")},
     "same_attributes": ("row", "c", "sheetView"), "refused_alike": {"openpyxl"}},
    # A style given as s="" names no cell format, on a cell of either form;
    # the copy writes it back as read, and openpyxl refuses it as it
    # refuses the original.
    {"file": "empty-style.xlsx",
     "rows": '<row r="1"><c r="A1" s=""><v>3</v></c><c r="B1" s="" t="inlineStr"><is><t>q</t></is></c></row>',
     "strings": None,
     "cells": {"A1": ("n", 3, "3"), "B1": ("s", "q", "q")},
     "refused_alike": {"openpyxl"}},
    # A list of merged ranges without a range, in either form.
    {"file": "empty-merges.xlsx",
     "rows": '<row r="1"><c r="A1"><v>3</v></c></row>',
     "after": '<mergeCells count="0"></mergeCells>',
     "strings": None,
     "cells": {"A1": ("n", 3, "3")}},
    {"file": "empty-merges-tag.xlsx",
     "rows": '<row r="1"><c r="A1"><v>4</v></c></row>',
     "after": '<mergeCells/>',
     "strings": None,
     "cells": {"A1": ("n", 4, "4")}},
    # A date with an offset from UTC is that moment (as LibreOffice reads
    # it; openpyxl drops the offset, and Gnumeric reads no such dates).
    {"file": "dates.xlsx",
     "rows": '<row r="1"><c r="A1" t="d" s="1"><v>2020-01-02T03:04:05+01:00</v></c>'
             '<c r="B1" t="d" s="1"><v>2020-01-02T03:04:05-02:00</v></c>'
             '<c r="C1" t="d" s="1"><v>2020-01-02T03:04:05Z</v></c>'
             '<c r="D1" t="d" s="1"><v>2020-01-02T03:04:05</v></c></row>',
     "strings": None,
     "cells": {"A1": ("n", serial("2020-01-02 02:04:05"), "2020-01-02 02:04:05"),
               "B1": ("n", serial("2020-01-02 05:04:05"), "2020-01-02 05:04:05"),
               "C1": ("n", serial("2020-01-02 03:04:05"), "2020-01-02 03:04:05"),
               "D1": ("n", serial("2020-01-02 03:04:05"), "2020-01-02 03:04:05")},
     "readers": {"openpyxl": {"A1": "2020-01-02 03:04:05", "B1": "2020-01-02 03:04:05"}},
     "skip": {"gnumeric"}},
]

# A number takes every lexical form of its type: a cell's style given with
# a space before it, a sign, a tab after it written as a reference, names
# cell format 1 (a date and time) as it does written plain.
BOOKS.append({"file": "number-forms.xlsx",
              "rows": '<row r="1"><c r="A1" s=" 1"><v>43832.5</v></c><c r="B1" s="+1"><v>43832.5</v></c>'
                      '<c r="C1" s="1&#9;"><v>43832.5</v></c><c r="D1" s="1"><v>43832.5</v></c></row>',
              "strings": None,
              "cells": {ref: ("date", 43832.5, "2020-01-02 12:00:00") for ref in ("A1", "B1", "C1", "D1")},
              # Gnumeric writes a date as it shows it, and takes no tab
              # after a number: it shows C1 unformatted, in the original
              # and in the copy, which writes the style back as read.
              "readers": {"gnumeric": dict({ref: "2020/01/02 12:00:00" for ref in ("A1", "B1", "D1")},
                                           C1="43832.5")}})

# A style given as s="" on the cells of rows the module reads by either
# way, the first cell of a row and those after it: every cell keeps it in
# the copy, unchanged and edited, and so shows cell format 0 (a date here)
# in LibreOffice and Gnumeric, where a cell without a style (C1) shows the
# default format (openpyxl refuses book and copies alike).
_DATE_FIRST = STYLES.replace('<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>',
                             '<cellXfs count="2"><xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" '
                             'applyNumberFormat="1"/>')
BOOKS.append({"file": "empty-style-rows.xlsx",
              "rows": '<row r="1"><c r="A1" s=""><v>43832</v></c><c r="B1" s=""><v>43832</v></c><c r="C1"><v>43832'
                      '</v></c></row><row r="2"><c r="A2"><v>43832</v></c><c r="B2" s=""><v>43832</v></c></row>'
                      '<row r="3" ht="20" customHeight="1"><c r="A3" s=""><v>43832</v></c><c r="B3" s="" '
                      't="inlineStr"><is><t>q</t></is></c><c r="C3" s=""><v>43832</v></c></row>',
              "strings": None, "package": {"extra": {"parts": {"xl/styles.xml": _DATE_FIRST}}},
              "cells": dict({ref: ("n", 43832, "2020-01-02 00:00:00") for ref in ("A1", "B1", "B2", "A3", "C3")},
                            C1=("n", 43832, "43832"), A2=("n", 43832, "43832"), B3=("s", "q", "q")),
              "readers": {"gnumeric": {ref: "2020/01/02" for ref in ("A1", "B1", "B2", "A3", "C3")}},
              "same_attributes": ("c",), "refused_alike": {"openpyxl"},
              "edit": ("number", "D4", 7)})

# A row's index in another form of its number is that number, as
# LibreOffice and openpyxl read it (Gnumeric reads none of them): the cells
# without a place of their own stand in it; the copy writes each index as
# read. (Where they read a form otherwise, "1.0E1" 1 in LibreOffice and 10
# in openpyxl, the module reads the number it names.)
BOOKS.append({"file": "row-index-forms.xlsx",
              "rows": '<row r="1"><c r="A1"><v>1</v></c></row><row r="3.0"><c><v>2</v></c><c><v>3</v></c></row>'
                      '<row r="5e0"><c><v>4</v></c></row><row r=" 8 "><c><v>6</v></c></row>',
              "strings": None,
              "cells": {"A1": ("n", 1, "1"), "A3": ("n", 2, "2"), "B3": ("n", 3, "3"), "A5": ("n", 4, "4"),
                        "A8": ("n", 6, "6")},
              "message": "ok", "same_attributes": ("row",), "skip": {"gnumeric"}, "edit": ("number", "C1", 8)})

# A row's index that does not read, which the readers place nowhere alike
# (LibreOffice drops the row's cells, openpyxl refuses the book or drops
# them): its cells stand where the load puts them, after the row before
# (the module reads A2 and B2), and the copy writes the index as read and
# the cells without a place of their own, as they were, so that the readers
# read the copy as the book while the row stays there (the load warns of
# the index, and so does the copy's). An edit elsewhere leaves it so.
_UNREAD_INDEX = ('warning: %s in attribute r of element row (value "%s") in part /xl/worksheets/sheet1.xml: '
                 'it reads as not given')
for _name, _index, _openpyxl, _why in (
        ("letters", "abc", "refused_alike", "invalid value for its type"),
        ("empty", "", "refused_alike", "invalid value for its type"),
        ("negative", "-5", "drops", "value less than its minimum")):
    BOOKS.append({"file": "row-index-unread-%s.xlsx" % _name,
                  "rows": '<row r="1"><c r="A1"><v>1</v></c></row><row r="%s"><c><v>2</v></c><c t="str"><v>x</v>'
                          '</c></row>' % _index,
                  "strings": None,
                  "cells": {"A1": ("n", 1, "1"), "A2": ("n", 2, ""), "B2": ("s", "x", "")},
                  "message": _UNREAD_INDEX % (_why, _index), "copy_message": _UNREAD_INDEX % (_why, _index),
                  "same_attributes": ("row", "c"), "skip": {"gnumeric"},
                  "edit": ("number", "D5", 3)})
    if _openpyxl == "refused_alike":
        BOOKS[-1]["refused_alike"] = {"openpyxl"}

# Shared formulas whose index does not read as a number: the cells that
# give one index text share its formula, as LibreOffice, Gnumeric and
# openpyxl read them (the cells hold no results: LibreOffice and Gnumeric
# show what they compute, openpyxl the formula), beside a group of a
# number; the copy writes the index as read. An edit that clears the cell
# holding the group's text hands the group to the next cell, which gives
# the same index text in the edited copy.
for _name, _si in (("letters", "abc"), ("empty", ""), ("past-32-bits", "4294967296")):
    BOOKS.append({"file": "shared-index-%s.xlsx" % _name,
                  "rows": ('<row r="1"><c r="A1"><v>1</v></c><c r="B1"><v>3</v></c></row><row r="2"><c r="A2"><v>2'
                           '</v></c><c r="B2"><v>4</v></c></row><row r="3"><c r="A3"><f t="shared" ref="A3:A5" '
                           'si="%s">A1*10</f></c><c r="B3"><f t="shared" ref="B3:B4" si="1">B1+1</f></c></row>'
                           '<row r="4"><c r="A4"><f t="shared" si="%s"/></c><c r="B4"><f t="shared" si="1"/></c>'
                           '</row><row r="5"><c r="A5"><f t="shared" si="%s"/></c></row>') % (_si, _si, _si),
                  "strings": None,
                  "cells": {"A1": ("n", 1, "1"), "B1": ("n", 3, "3"), "A2": ("n", 2, "2"), "B2": ("n", 4, "4"),
                            "A3": ("f", "A1*10", "10"), "A4": ("f", "A2*10", "20"), "A5": ("f", "A3*10", "100"),
                            "B3": ("f", "B1+1", "4"), "B4": ("f", "B2+1", "5")},
                  "readers": {"openpyxl": {"A3": "=A1*10", "A4": "=A2*10", "A5": "=A3*10", "B3": "=B1+1",
                                           "B4": "=B2+1"}},
                  "same_attributes": ("f",),
                  "edit": ("clear", "A3"),
                  "edited_readers": {"libreoffice": {"A5": "0"}, "gnumeric": {"A5": "0"}}})

# Character data where the content holds only elements (Excel wrote a ">"
# between two rows) is passed over, as XML readers pass it over; the copy
# holds the rows without it.
BOOKS.append({"file": "stray-characters.xlsx",
              "rows": '<row r="1"><c r="A1"><v>1</v></c></row>><row r="2"><c r="A2"><v>2</v></c></row>',
              "strings": None,
              "cells": {"A1": ("n", 1, "1"), "A2": ("n", 2, "2")},
              "no_text_between_rows": True})

# A view whose active tab is -1 (Excel wrote one): the book opens with its
# first sheet active, and the copy keeps the -1 while the active sheet is
# left alone.
BOOKS.append({"file": "active-tab-none.xlsx",
              "rows": '<row r="1"><c r="A1"><v>3</v></c></row>',
              "strings": None,
              "package": {"views": '<bookViews><workbookView activeTab="-1"/></bookViews>',
                          "extra": {
                              "parts": {"xl/worksheets/sheet2.xml":
                                        DECL + '<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1"><v>4</v>'
                                        '</c></row></sheetData></worksheet>' % MAIN},
                              "types": {"/xl/worksheets/sheet2.xml": SML + "worksheet+xml"},
                              "rels": [("rId8", "worksheet", "worksheets/sheet2.xml")],
                              "sheets": '<sheet name="Sheet2" sheetId="2" r:id="rId8"/>'}},
              "cells": {"A1": ("n", 3, "3")},
              "active": 0, "active_tab": "-1",
              # (openpyxl takes -1 as a Python index: the last sheet.)
              "active_by": {"openpyxl": 1, "libreoffice": 0, "gnumeric": 0}})

# A part whose declaration names the byte order of its UTF-16, with a
# byte-order mark or without.
for _encoding in ("UTF-16BE", "UTF-16LE+mark", "UTF-16LE", "UTF-16BE+mark"):
    BOOKS.append({"file": "encoding-%s.xlsx" % _encoding.lower().replace("+", "-"),
                  "rows": '<row r="1"><c r="A1"><v>7</v></c><c r="B1" t="inlineStr"><is><t>\u00e9t\u00e9 '
                          '\U0001F600</t></is></c></row>',
                  "strings": None, "encoding": _encoding,
                  "cells": {"A1": ("n", 7, "7"), "B1": ("s", "\u00e9t\u00e9 \U0001F600", "\u00e9t\u00e9 \U0001F600")}})

# Content types compare as media types (type and subtype in any case, their
# parameters left out), and a relationship type is found in any case: the
# styles are read, and the copy keeps each cell's format.
BOOKS.append({"file": "media-types.xlsx",
              "rows": '<row r="1"><c r="A1" s="1"><v>43832.5</v></c><c r="B1" t="s"><v>0</v></c></row>',
              "strings": '<si><t>kept</t></si>',
              "package": {"styles_type": "Application/VND.OpenXMLFormats-OfficeDocument.SpreadsheetML.Styles+XML; "
                                         "charset=utf-8",
                          "styles_rel": "Styles",
                          "strings_type": SML.upper() + "SHAREDSTRINGS+XML ;charset=utf-8"},
              "cells": {"A1": ("n", 43832.5, "2020-01-02 12:00:00"), "B1": ("s", "kept", "kept")},
              # Gnumeric finds no styles there: it shows the number; openpyxl
              # finds no shared strings by that content type, in the
              # original as in the copy, which keeps the types as read.
              "readers": {"gnumeric": {"A1": "43832.5"}},
              "refused_alike": {"openpyxl"}})

# A styles relationship and Override that name a part the package does not
# hold (LibreOffice 6.3 wrote one), and the same of the shared strings in a
# book without texts: the book reads as one without styles, and its copy
# relates and declares only parts it holds.
BOOKS.append({"file": "missing-styles.xlsx",
              "rows": '<row r="1"><c r="A1" s="1"><v>5</v></c><c r="B1" t="inlineStr"><is><t>t</t></is></c></row>',
              "strings": None, "package": {"held": ()},
              "cells": {"A1": ("n", 5, "5"), "B1": ("s", "t", "t")},
              "refuses": {"openpyxl"}})

# A styles or shared-strings relationship whose target is no part of its
# kind names no part, as LibreOffice and Gnumeric read it: a target outside
# the package, the worksheet, the workbook, and each other's part. The book
# reads as one without styles (A1 shows the first format) whose cell that
# names a shared string (B1) is empty, under a warning naming both cells
# and relationships; the styles and shared strings are kept, unread, as
# parts no relationship reaches. (openpyxl takes the styles by their usual
# name and the shared strings by their content type, whatever the
# relationships say: in the original it shows A1's date, in the copy what
# the module reads; B1's text in both, for the copy writes B1's index back
# as read, and its load warns of it as a book without shared strings. A
# number written leaves it so. Once a text written into the book makes a
# table, B1 is written without a value, and LibreOffice and Gnumeric read
# it empty and the text written where it stands; openpyxl reads the first
# part of the shared strings' type, the one the book kept unread, and is
# left out there.)
def _named_no_part(target, external=False):
    mode = ("External",) if external else ()
    return ("warning: cell B1 names a shared string (value \"0\") in part /xl/worksheets/sheet1.xml, but the "
            "shared-strings relationship rId3 names no shared-strings part (\"%s\"): it reads as an empty cell; "
            "cell A1 names a cell format (style 1) in part /xl/worksheets/sheet1.xml, but the styles relationship "
            "rId2 names no styles part (\"%s\"): it shows the book's first format") % (target[0], target[1]), \
        {"styles_target": (target[1],) + mode, "strings_target": (target[0],) + mode}


_NO_TABLE = ("warning: cell B1 names a shared string (value \"0\") in part /xl/worksheets/sheet1.xml, but the "
             "book has no shared strings: it reads as an empty cell")
for _name, _targets, _external in (
        ("external", ("http://example.com/sharedStrings.xml", "http://example.com/styles.xml"), True),
        ("to-the-worksheet", ("worksheets/sheet1.xml", "worksheets/sheet1.xml"), False),
        ("to-the-workbook", ("workbook.xml", "workbook.xml"), False),
        ("swapped", ("styles.xml", "sharedStrings.xml"), False)):
    _message, _package = _named_no_part(_targets, _external)
    BOOKS.append({"file": "styles-and-strings-%s.xlsx" % _name,
                  "rows": '<row r="1"><c r="A1" s="1"><v>5</v></c><c r="B1" t="s"><v>0</v></c></row>',
                  "strings": '<si><t>kept</t></si>', "package": _package, "message": _message,
                  "copy_message": _NO_TABLE,
                  "cells": {"A1": ("n", 5, "5"), "B1": ("blank",)},
                  "readers": {"openpyxl": {"B1": "kept"}},
                  "original_readers": {"openpyxl": {"A1": "1900-01-05 00:00:00"}},
                  "edit": ("text", "C2", "new") if _name == "external" else ("number", "C2", 6),
                  "edited_skip": {"openpyxl"} if _name == "external" else set()})

# A shared-strings relationship that names a part the package does not hold
# beside parts that no relationship reaches, typed as a macro sheet and a
# revision log (whose cells the engine does not read, and which may name
# shared strings where they are parts of the book): they name nothing of
# the book, which loads.
BOOKS.append({"file": "missing-strings-unreached-macro-sheet.xlsx",
              "rows": '<row r="1"><c r="A1"><v>1</v></c></row>',
              "strings": None,
              "package": {"extra": {
                  "parts": {"xl/macrosheets/sheet1.xml":
                            DECL + '<xm:macrosheet xmlns:xm="http://schemas.microsoft.com/office/excel/2006/main" '
                            'xmlns="%s"><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c></row></sheetData>'
                            '</xm:macrosheet>' % MAIN,
                            "xl/revisions/revisionLog1.xml":
                            DECL + '<revisions xmlns="%s"><rcc rId="1" sId="1"><nc r="A1" t="s"><v>0</v></nc>'
                            '</rcc></revisions>' % MAIN},
                  "types": {"/xl/macrosheets/sheet1.xml": "application/vnd.ms-excel.macrosheet+xml",
                            "/xl/revisions/revisionLog1.xml": SML + "revisionLog+xml"},
                  "rels": [("rId3", "sharedStrings", "sharedStrings.xml")]}},
              "cells": {"A1": ("n", 1, "1")}})

# An entry that no relationship reaches whose name differs only in letter
# case from the worksheet's, before it in the archive, holding other cells:
# the part is the one the relationship names, as the applications read it;
# the other is left out under a warning, and the copy holds only the part.
BOOKS.append({"file": "case-twin.xlsx",
              "rows": '<row r="1"><c r="A1"><v>1</v></c><c r="B1" t="s"><v>0</v></c></row>',
              "strings": '<si><t>kept</t></si>',
              "package": {"extra": {"parts": {
                  "XL/WORKSHEETS/SHEET1.XML": DECL + '<worksheet xmlns="%s"><sheetData><row r="1"><c r="A1"><v>99</v>'
                                                     '</c></row></sheetData></worksheet>' % MAIN}}},
              "message": 'warning: the package holds the entry "XL/WORKSHEETS/SHEET1.XML", whose name differs only '
                         'in letter case from the part /xl/worksheets/sheet1.xml: no relationship reaches it, and the '
                         'book leaves it out',
              "cells": {"A1": ("n", 1, "1"), "B1": ("s", "kept", "kept")},
              "no_entry": ["XL/WORKSHEETS/SHEET1.XML"]})

# Two sheets whose entries of the sheet list name one worksheet part, by one
# relationship: two sheets of the same cells, as the applications show
# them; the copy gives each its part.
BOOKS.append({"file": "two-sheets-one-part.xlsx",
              "rows": '<row r="1"><c r="A1"><v>1</v></c><c r="B1" t="s"><v>0</v></c></row>',
              "strings": '<si><t>kept</t></si>',
              "package": {"extra": {"sheets": '<sheet name="Again" sheetId="2" r:id="rId1"/>'}},
              "cells": {"A1": ("n", 1, "1"), "B1": ("s", "kept", "kept")},
              "sheet_count": 2,
              "more_sheets": {"Again": {"A1": ("n", 1, "1"), "B1": ("s", "kept", "kept")}}})

# The relationships of a pivot cache, which the module only carries, with a
# relationship that has neither Id nor Target (Excel wrote one): the book
# loads, and the copy keeps them as they were read.
_PIVOT_RELS = "xl/pivotCache/_rels/pivotCacheDefinition1.xml.rels"
BOOKS.append({"file": "pivot-cache-rels.xlsx",
              "rows": '<row r="1"><c r="A1" t="inlineStr"><is><t>h</t></is></c></row>'
                      '<row r="2"><c r="A1"><v>6</v></c></row>'.replace('r="A1"><v>', 'r="A2"><v>'),
              "strings": None,
              "package": {"extra": {
                  "parts": {"xl/pivotCache/pivotCacheDefinition1.xml":
                            DECL + '<pivotCacheDefinition xmlns="%s" xmlns:r="%s" refreshOnLoad="1" recordCount="0">'
                            '<cacheSource type="worksheet"><worksheetSource ref="A1:A2" sheet="Sheet1"/>'
                            '</cacheSource><cacheFields count="1"><cacheField name="h" numFmtId="0">'
                            '<sharedItems containsSemiMixedTypes="0" containsString="0" containsNumber="1" '
                            'containsInteger="1" minValue="6" maxValue="6"/></cacheField></cacheFields>'
                            '</pivotCacheDefinition>' % (MAIN, R),
                            _PIVOT_RELS: DECL + '<Relationships xmlns="%s"><Relationship Type="%s/pivotCacheRecords"/>'
                            '</Relationships>' % (PKG_REL, R)},
                  "types": {"/xl/pivotCache/pivotCacheDefinition1.xml": SML + "pivotCacheDefinition+xml"},
                  "rels": [("rId9", "pivotCacheDefinition", "pivotCache/pivotCacheDefinition1.xml")],
                  "workbook": '<pivotCaches><pivotCache cacheId="1" r:id="rId9"/></pivotCaches>'}},
              "cells": {"A1": ("s", "h", "h"), "A2": ("n", 6, "6")},
              "kept": [_PIVOT_RELS]})

# A sheet list with an entry whose r:id is empty, after the sheet (Excel
# wrote one for a hidden macro sheet), and names scoped to the sheet and to
# the entry: the module leaves the entry out (the book has one sheet), as
# openpyxl does (with a warning, of the copy alike); LibreOffice and
# Gnumeric show an empty sheet in its place. The copy lists the entry as
# read, in its place, the names still scoped to what they were.
BOOKS.append({"file": "unlisted-sheet.xlsx",
              "rows": '<row r="1"><c r="A1"><v>8</v></c><c r="B1" t="inlineStr"><is><t>m</t></is></c></row>',
              "strings": None,
              "package": {"extra": {
                  "sheets": '<sheet name="Macro1" sheetId="3" state="hidden" r:id=""/>',
                  "workbook": '<definedNames><definedName name="InMacro" localSheetId="1">Macro1!$A$1'
                              '</definedName><definedName name="InSheet" localSheetId="0">Sheet1!$A$1'
                              '</definedName></definedNames>'}},
              "cells": {"A1": ("n", 8, "8"), "B1": ("s", "m", "m")},
              "sheet_count": 1, "sheet_list": True})

# A value that is no date in a date cell reads as its text, as LibreOffice
# shows it (openpyxl refuses the book, and its copy alike, which keeps the
# value as read); an empty one is an empty cell, as LibreOffice and
# openpyxl read it.
BOOKS += [
    {"file": "date-month-13.xlsx", "rows": '<row r="1"><c r="A1" t="d"><v>2020-13-45</v></c></row>',
     "strings": None, "cells": {"A1": ("s", "2020-13-45", "2020-13-45")}, "same_values": True,
     "refused_alike": {"openpyxl"}, "skip": {"gnumeric"}},
    {"file": "date-bogus.xlsx", "rows": '<row r="1"><c r="A1"><v>1</v></c><c r="B1" t="d"><v>bogus</v></c></row>',
     "strings": None, "cells": {"A1": ("n", 1, "1"), "B1": ("s", "bogus", "bogus")}, "same_values": True,
     "refused_alike": {"openpyxl"}, "skip": {"gnumeric"}},
    {"file": "date-empty.xlsx", "rows": '<row r="2"><c r="C2" t="d"><v/></c></row>', "strings": None,
     "cells": {"C2": ("blank",)}, "skip": {"gnumeric"}},
]

# Books the module refuses, with the message: a shared-string index that is
# no number, and a style that names no cell format of the book's styles (one
# past 32 bits among them, whose message is not pinned: a tuple of what it
# names instead of the message).
REFUSED = [
    ("index-word.xlsx", '<row r="1"><c r="A1" t="s"><v>x1</v></c></row>', '<si><t>zero</t></si>',
     'cell A1 names no shared string (index "x1" is no whole number) in part /xl/worksheets/sheet1.xml'),
    ("style-unheld.xlsx", '<row r="1"><c r="A1" s="1"><v>1</v></c></row><row r="2"><c r="B2" s="7"><v>2</v></c>'
     '</row>', None, 'cell B2 names no cell format (style 7, the styles hold 2) in part /xl/worksheets/sheet1.xml'),
    ("style-past-32-bits.xlsx", '<row r="1"><c r="A1"><v>1</v></c><c r="B1" s="4294967296"><v>2</v></c></row>', None,
     ("cell B1 ", "/xl/worksheets/sheet1.xml")),
]

# Books whose date cell A1 holds a value that is no date of XML Schema (an
# offset from UTC past 14 hours, which LibreOffice shows as its text): the
# module either refuses the load or reads the cell as no number and no date.
NOT_DATES = [
    ("date-offset-15h.xlsx", '<row r="1"><c r="A1" t="d" s="1"><v>2020-01-02T03:04:05+15:00</v></c></row>'),
]


# A sheet whose view gives its selection as a word, as LibreOffice writes
# it: the active sheet, which stays so.
TAB_WORDS = "tab-words.xlsx"
TAB_VIEWS = ('<sheetViews><sheetView showGridLines="true" tabSelected="true" zoomScale="100" '
             'workbookViewId="0"><selection activeCell="A1" sqref="A1"/></sheetView></sheetViews>')


def relationships(items):
    """items: (Id, type, target), or (Id, type, target, target mode)."""
    return DECL + '<Relationships xmlns="%s">' % PKG_REL + "".join(
        '<Relationship Id="%s" Type="%s/%s" Target="%s"%s/>' % (
            item[0], R, item[1], item[2], ' TargetMode="%s"' % item[3] if len(item) > 3 else "") for item in items) + \
        "</Relationships>"


def encoded(text, encoding):
    """A part's text in an encoding: "UTF-8", or "UTF-16BE" or "UTF-16LE"
    declared so, with a byte-order mark when the name ends with "+mark"."""
    name, _, mark = encoding.partition("+")
    if name == "UTF-8":
        return text.encode("utf-8")
    text = text.replace('encoding="UTF-8"', 'encoding="%s"' % name, 1)
    return ("\ufeff" if mark else "").encode(name.lower()) + text.encode(name.lower())


def write_book(path, rows, strings, after="", encoding="UTF-8", styles_type=SML + "styles+xml",
               styles_rel="styles", strings_type=SML + "sharedStrings+xml", held=("styles", "strings"), before="",
               extra=None, views="", styles_target=("styles.xml",), strings_target=("sharedStrings.xml",)):
    """held: the parts among the styles and the shared strings that the
    package holds; the others are related and declared all the same.
    styles_target, strings_target: the target of the workbook's
    relationship of each, and its target mode after it.
    extra: more of the package, {"parts": {name: text}, "types": {part
    name: content type}, "rels": [(Id, type, target)], "sheets": entries of
    the sheet list after the sheet, "workbook": markup after the
    sheets}. views: the book views, before the sheet list."""
    extra = extra or {}
    types = ('<Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/>'
             '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="%sworksheet+xml"/>'
             '<Override PartName="/xl/styles.xml" ContentType="%s"/>' % (SML, SML, styles_type))
    types += "".join('<Override PartName="%s" ContentType="%s"/>' % item for item in extra.get("types", {}).items())
    rels = [("rId1", "worksheet", "worksheets/sheet1.xml"), ("rId2", styles_rel) + tuple(styles_target)] + \
        extra.get("rels", [])
    parts = {
        "xl/workbook.xml": DECL + '<workbook xmlns="%s" xmlns:r="%s">%s<sheets><sheet name="Sheet1" sheetId="1" '
                                  'r:id="rId1"/>%s</sheets>%s</workbook>' % (MAIN, R, views, extra.get("sheets", ""),
                                                                           extra.get("workbook", "")),
        "xl/worksheets/sheet1.xml": encoded(DECL + '<worksheet xmlns="%s" xmlns:r="%s">%s<sheetData>%s</sheetData>'
                                                   '%s</worksheet>' % (MAIN, R, before, rows, after), encoding),
        "xl/styles.xml": STYLES,
    }
    parts.update(extra.get("parts", {}))
    if strings is None and "strings" not in held:
        strings = ""
    if strings is not None:
        types += '<Override PartName="/xl/sharedStrings.xml" ContentType="%s"/>' % strings_type
        rels.append(("rId3", "sharedStrings") + tuple(strings_target))
        parts["xl/sharedStrings.xml"] = DECL + '<sst xmlns="%s">%s</sst>' % (MAIN, strings)
    if "styles" not in held:
        del parts["xl/styles.xml"]
    if "strings" not in held:
        del parts["xl/sharedStrings.xml"]
    parts["[Content_Types].xml"] = (
        DECL + '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
        '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
        '<Default Extension="xml" ContentType="application/xml"/>%s</Types>' % types)
    parts["_rels/.rels"] = relationships([("rId1", "officeDocument", "xl/workbook.xml")])
    parts["xl/_rels/workbook.xml.rels"] = relationships(rels)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name in sorted(parts):
            z.writestr(name, parts[name])


def place(ref):
    """("B2") -> (1, 1)."""
    col = ord(ref[0]) - ord("A")
    return int(ref[1:]) - 1, col


def cell_value(cell):
    """The value of a cell of the table as the test's lines give it."""
    return "" if cell[0] in ("blank", "none") else repr(cell[1]) if cell[0] in ("n", "date") else cell[1]


def edited_cells(book):
    """The cells of a book's first sheet once its edit is made, as the
    table gives cells."""
    edit = book["edit"]
    cells = dict(book["cells"])
    if edit[0] == "number":
        cells[edit[1]] = ("n", edit[2], str(edit[2]))
    elif edit[0] == "text":
        cells[edit[1]] = ("s", edit[2], edit[2])
    else:
        cells[edit[1]] = ("none",)
    cells.update(book.get("edited_cells", {}))
    return cells


def shown_edited(book, reader):
    """The cells a reader is to show of a book's edited copy, {ref: text}."""
    edited = book["edit"][1]
    cells = {ref: cell[2] for ref, cell in edited_cells(book).items() if cell[0] not in ("blank", "none")}
    cells.update({ref: text for ref, text in book.get("readers", {}).get(reader, {}).items() if ref != edited})
    cells.update(book.get("edited_readers", {}).get(reader, {}))
    return {ref: text for ref, text in cells.items() if text != ""}


def build(folder):
    for book in BOOKS:
        write_book(os.path.join(folder, book["file"]), book["rows"], book["strings"], book.get("after", ""),
                   book.get("encoding", "UTF-8"), **book.get("package", {}))
        print("BOOK\t%s" % book["file"])
        if "sheet_count" in book:
            print("SHEETS\t%s\t%d" % (book["file"], book["sheet_count"]))
        if "active" in book:
            print("ACTIVE\t%s\t%d" % (book["file"], book["active"]))
        if "message" in book:
            print("MESSAGE\t%s\t%s" % (book["file"], book["message"]))
        if "copy_message" in book:
            print("COPYMESSAGE\t%s\t%s" % (book["file"], book["copy_message"]))
        sheets = [book["cells"]] + list(book.get("more_sheets", {}).values())
        for sheet, cells in enumerate(sheets):
            for ref, cell in sorted(cells.items()):
                row, col = place(ref)
                print("CELL\t%s\t%d\t%d\t%s\t%s\t%d" % (book["file"], row, col, cell[0], cell_value(cell), sheet))
        if "edit" in book:
            edit = book["edit"]
            row, col = place(edit[1])
            print("EDIT\t%s\t%s\t%d\t%d\t%s" % (book["file"], edit[0], row, col, edit[2] if len(edit) > 2 else ""))
            for ref, cell in sorted(edited_cells(book).items()):
                row, col = place(ref)
                print("EDITCELL\t%s\t%d\t%d\t%s\t%s" % (book["file"], row, col, cell[0], cell_value(cell)))
    for file, rows, strings, message in REFUSED:
        write_book(os.path.join(folder, file), rows, strings)
        if isinstance(message, tuple):
            print("REFUSED\t%s\t\t%s" % (file, "\t".join(message)))
        else:
            print("REFUSED\t%s\t%s" % (file, message))
    for file, rows in NOT_DATES:
        write_book(os.path.join(folder, file), rows, None)
        print("NOTDATE\t%s" % file)
    write_book(os.path.join(folder, TAB_WORDS), '<row r="1"><c r="A1"><v>1</v></c></row>', None, before=TAB_VIEWS)
    checklib.end("%d books" % (len(BOOKS) + len(REFUSED) + len(NOT_DATES)))


def shown(book, reader, original=False, sheet=None):
    """The cells a reader is to show of a book (of the original, when it
    shows that otherwise than the copy), {ref: text}; of its first sheet, or
    of the sheet of more_sheets named."""
    if sheet is not None:
        return {ref: cell[2] for ref, cell in book["more_sheets"][sheet].items() if cell[0] != "blank"}
    cells = {ref: cell[2] for ref, cell in book["cells"].items() if cell[0] != "blank"}
    cells.update(book.get("readers", {}).get(reader, {}))
    if original:
        cells.update(book.get("original_readers", {}).get(reader, {}))
    # (A cell a reader shows as nothing is no cell of its reading.)
    return {ref: text for ref, text in cells.items() if text != ""}


def reference(row, col):
    return "%s%d" % (chr(ord("A") + col), row + 1)


def cells_of_rows(rows):
    return {reference(r, c): v for r, row in enumerate(rows) for c, v in enumerate(row) if v != ""}


def openpyxl_read(openpyxl, path, sheet=0):
    """(cells, warnings, error) of openpyxl's reading of a book (of its
    first sheet, or of the sheet at the place given)."""
    # (A file that openpyxl left open when it refused an earlier book warns
    # when it is collected: that happens here, before this book's reading.)
    gc.collect()
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        try:
            wb = openpyxl.load_workbook(path)
        except Exception as e:  # a refusal is what the test compares
            return None, [], "%s: %s" % (type(e).__name__, e)
    rows = [["" if c.value is None else str(c.value) for c in row] for row in wb.worksheets[sheet].iter_rows()]
    return cells_of_rows(rows), sorted(str(w.message) for w in caught), None


def gnumeric_read(program, path, work, sheets=1):
    """(cells, what ssconvert said of the book); cells None when it made
    nothing of it. With more sheets than one, the cells of each sheet in a
    list."""
    target = os.path.join(work, os.path.basename(path) + (".%n.csv" if sheets > 1 else ".csv"))
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    r = subprocess.run([program] + (["-S"] if sheets > 1 else []) + [path, target], env=env, capture_output=True,
                       text=True, timeout=300)
    said = sorted(line.replace(path, "BOOK") for line in (r.stdout + r.stderr).splitlines() if line.strip())
    out = []
    for made in ([target.replace("%n", str(i)) for i in range(sheets)] if sheets > 1 else [target]):
        if not os.path.exists(made):
            out.append(None)
            continue
        with open(made, encoding="utf-8", newline="") as f:
            out.append(cells_of_rows(list(csv.reader(f))))
    return (out if sheets > 1 else out[0]), said


def unheld(path):
    """What the workbook's relationships and the Overrides of a package
    name that it does not hold."""
    import posixpath
    import xml.etree.ElementTree as ET
    with zipfile.ZipFile(path) as z:
        held = {n.lower() for n in z.namelist()}
        out = []
        types = ET.fromstring(z.read("[Content_Types].xml"))
        for o in types:
            if o.tag.endswith("Override") and o.get("PartName", "").lstrip("/").lower() not in held:
                out.append("Override " + o.get("PartName"))
        for r in ET.fromstring(z.read("xl/_rels/workbook.xml.rels")):
            if r.get("TargetMode") == "External":
                continue
            target = posixpath.normpath(posixpath.join("xl", r.get("Target", "")))
            if target.lower() not in held:
                out.append("Relationship " + r.get("Id", ""))
    return out


def sheet_list(path):
    """The attributes of each entry of a book's sheet list, and each scoped
    name with the entry its scope names, read by an XML parser."""
    import xml.etree.ElementTree as ET
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("xl/workbook.xml"))
    entries = [dict(e.attrib) for e in root.iter("{%s}sheet" % MAIN)]
    names = []
    for n in root.iter("{%s}definedName" % MAIN):
        if n.get("localSheetId") is not None:
            place = int(n.get("localSheetId"))
            names.append((n.get("name"), entries[place].get("name") if place < len(entries) else None))
    return entries, names


def compare(folder):
    checks = checklib.Checks()
    openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
    ssconvert = shutil.which("ssconvert")
    if not ssconvert:
        checklib.skip("Gnumeric (ssconvert) is not installed")
    work = os.path.join(folder, "work")
    os.makedirs(work, exist_ok=True)
    pairs = [(book, os.path.join(folder, book["file"]), os.path.join(folder, "saved-" + book["file"]))
             for book in BOOKS]
    edited = [(book, os.path.join(folder, "edited-" + book["file"])) for book in BOOKS if "edit" in book]
    files = [path for _, original, saved in pairs for path in (original, saved)] + [path for _, path in edited]
    # Every sheet of every book, each into a file of its own named after
    # the book and the sheet, as the sheets show their cells.
    csv_folder = os.path.join(work, "csv")
    checklib.convert(files, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,false,false,-1",
                     csv_folder, os.path.join(work, "lo"))

    def libreoffice(path, sheet="Sheet1"):
        made = os.path.join(csv_folder, "%s-%s.csv" % (os.path.splitext(os.path.basename(path))[0], sheet))
        if not os.path.exists(made):
            return None
        with open(made, encoding="utf-8", newline="") as f:
            return cells_of_rows(list(csv.reader(f)))

    # The cell types LibreOffice gives the books that name them.
    typed = [path for book, original, saved in pairs if "libreoffice_types" in book for path in (original, saved)]
    types = checklib.libreoffice_value_types(typed, os.path.join(work, "ods"), os.path.join(work, "lo")) if typed else {}
    # The books whose texts beyond their cells the table names, as flat
    # documents of LibreOffice's.
    texted = [path for book, original, saved in pairs if "texts" in book for path in (original, saved)]
    flat = checklib.convert(texted, "fods", os.path.join(work, "fods"), os.path.join(work, "lo")) if texted else {}

    for book, original, saved in pairs:
        name = book["file"]
        refuses, skip = book.get("refuses", set()), book.get("skip", set())
        # A book the module did not load leaves no copy: the Lua test says
        # why, and here that one check fails.
        if not checks.check(os.path.exists(saved), name + ": the module saved a copy"):
            continue
        cells_a, said_a, error_a = openpyxl_read(openpyxl, original)
        cells_b, said_b, error_b = openpyxl_read(openpyxl, saved)
        if "openpyxl" in book.get("refused_alike", set()):
            checks.check(error_a is not None, name + ": openpyxl refuses the original")
            checks.equal(error_b, error_a, name + ": openpyxl refuses the copy alike")
        else:
            checks.equal(error_b, None, name + ": openpyxl opens the copy")
            checks.equal(cells_b, shown(book, "openpyxl"), name + ": the cells openpyxl reads of the copy")
            checks.check(set(said_b) <= set(said_a) or "openpyxl" in refuses,
                         "%s: openpyxl warns of the copy %s, of the original %s" % (name, said_b, said_a))
            if "openpyxl" in refuses:
                checks.check(error_a is not None, name + ": openpyxl refuses the original")
            else:
                checks.equal(cells_a, shown(book, "openpyxl", True), name + ": the cells openpyxl reads of the original")
        checks.equal(unheld(saved), [], name + ": what the copy relates and declares that it does not hold")
        if book.get("sheet_list"):
            checks.equal(sheet_list(saved), sheet_list(original),
                         name + ": the copy's sheet list and the sheets its names are scoped to")
        for part in book.get("kept", []):
            with zipfile.ZipFile(original) as a, zipfile.ZipFile(saved) as b:
                checks.equal(b.read(part), a.read(part), "%s: %s in the copy" % (name, part))
        if "active" in book:
            for path, what in ((original, "original"), (saved, "copy")):
                checks.equal(active_sheets(openpyxl, ssconvert, path, work), book["active_by"],
                             "%s: the sheet each reader opens the %s with" % (name, what))
            checks.equal(workbook_view(saved).get("activeTab"), book["active_tab"],
                         name + ": the copy's active tab as read")
        if book.get("no_text_between_rows"):
            checks.equal(text_between_rows(saved), [], name + ": text between the copy's rows")
        for element in book.get("same_attributes", ()):
            checks.equal(sheet_attributes(saved, element), sheet_attributes(original, element),
                         "%s: the attributes of every %s of the copy, parsed" % (name, element))
        if book.get("same_values"):
            checks.equal(sheet_values(saved), sheet_values(original),
                         name + ": the type and value of every cell of the copy, parsed")
        for part in book.get("no_entry", []):
            with zipfile.ZipFile(saved) as b:
                checks.check(part not in b.namelist(), "%s: the copy holds no entry %s" % (name, part))
        for path, what in ((original, "original"), (saved, "copy")):
            checks.equal(libreoffice(path), shown(book, "libreoffice", what == "original"),
                         "%s: the cells LibreOffice shows of the %s" % (name, what))
            if "libreoffice_types" in book:
                checks.equal(types[path], book["libreoffice_types"],
                             "%s: the types LibreOffice gives the cells of the %s" % (name, what))
            for place, sheet in enumerate(book.get("more_sheets", {}), 1):
                checks.equal(libreoffice(path, sheet), shown(book, "libreoffice", sheet=sheet),
                             "%s: the cells LibreOffice shows of sheet %s of the %s" % (name, sheet, what))
                got, _, error = openpyxl_read(openpyxl, path, place)
                checks.equal((got, error), (shown(book, "openpyxl", sheet=sheet), None),
                             "%s: the cells openpyxl reads of sheet %s of the %s" % (name, sheet, what))
                if "gnumeric" not in skip:
                    every, _ = gnumeric_read(ssconvert, path, work, place + 1)
                    checks.equal(every[place] if every else None, shown(book, "gnumeric", sheet=sheet),
                                 "%s: the cells Gnumeric shows of sheet %s of the %s" % (name, sheet, what))
        if "gnumeric" not in skip:
            gn_a, gsaid_a = gnumeric_read(ssconvert, original, work)
            gn_b, gsaid_b = gnumeric_read(ssconvert, saved, work)
            checks.equal(gn_a, shown(book, "gnumeric", True), name + ": the cells Gnumeric shows of the original")
            checks.equal(gn_b, shown(book, "gnumeric"), name + ": the cells Gnumeric shows of the copy")
            checks.check(set(gsaid_b) <= set(gsaid_a),
                         "%s: Gnumeric says of the copy %s, of the original %s" % (name, gsaid_b, gsaid_a))
        for reader, wanted in book.get("texts", {}).items():
            # What each reader reads of the book beyond its cells, it reads of
            # the copy alike, and it reads the texts the table names.
            if reader == "openpyxl":
                read_a, read_b = texts_openpyxl(openpyxl, original), texts_openpyxl(openpyxl, saved)
            elif reader == "gnumeric":
                read_a, read_b = texts_gnumeric(ssconvert, original, work), texts_gnumeric(ssconvert, saved, work)
            else:
                read_a, read_b = texts_libreoffice(flat.get(original)), texts_libreoffice(flat.get(saved))
            checks.equal(read_b, read_a, "%s: the texts %s reads of the copy" % (name, reader))
            checks.equal([w for w in wanted if w not in read_a], [],
                         "%s: texts %s does not read of the original" % (name, reader))
    # The edited copies, as the edit leaves their first sheet.
    for book, path in edited:
        name = "edited-" + book["file"]
        if not checks.check(os.path.exists(path), name + ": the module saved the edited copy"):
            continue
        got, _, error = openpyxl_read(openpyxl, path)
        if "openpyxl" in book.get("edited_skip", set()):
            pass
        elif "openpyxl" in book.get("refused_alike", set()):
            checks.check(error is not None, name + ": openpyxl refuses the edited copy as the original")
        else:
            checks.equal((got, error), (shown_edited(book, "openpyxl"), None), name + ": the cells openpyxl reads")
        checks.equal(libreoffice(path), shown_edited(book, "libreoffice"), name + ": the cells LibreOffice shows")
        if "gnumeric" not in book.get("skip", set()):
            checks.equal(gnumeric_read(ssconvert, path, work)[0], shown_edited(book, "gnumeric"),
                         name + ": the cells Gnumeric shows")
        # (A clear changes the cells it meets: only a written cell leaves
        # the others' attributes as read.)
        for element in book.get("same_attributes", ()) if book["edit"][0] != "clear" else ():
            original = sheet_attributes(os.path.join(folder, book["file"]), element)
            checks.equal(written_into(sheet_attributes(path, element), original, element, book["edit"][1]), original,
                         "%s: the attributes of every %s but the edit's, parsed" % (name, element))
    checks.finish()


def written_into(attributes, original, element, ref):
    """The attributes of the elements of an edited copy (sheet_attributes)
    without those of the cell written at ref, and of its row where the
    original has none."""
    row = str(place(ref)[0] + 1)
    if element == "c":
        return [a for a in attributes if a.get("r") != ref]
    if element == "row" and not any(a.get("r") == row for a in original):
        return [a for a in attributes if a.get("r") != row]
    return attributes


def texts_openpyxl(openpyxl, path):
    """The texts openpyxl reads of a book's first sheet beyond its cells:
    the titles and messages of its data validations, the tooltips and
    display texts of its hyperlinks, the number formats of its cells."""
    gc.collect()
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            ws = openpyxl.load_workbook(path).worksheets[0]
        except Exception as e:  # a refusal is what the test compares
            return ["refused: %s: %s" % (type(e).__name__, e)]
    out = []
    for v in ws.data_validations.dataValidation:
        out += [("prompt title", v.promptTitle), ("prompt", v.prompt), ("error title", v.errorTitle),
                ("error", v.error)]
    for row in ws.iter_rows():
        for c in row:
            if c.hyperlink is not None:
                out += [("tooltip " + c.coordinate, c.hyperlink.tooltip), ("display " + c.coordinate, c.hyperlink.display)]
            if c.number_format != "General":
                out.append(("format " + c.coordinate, c.number_format))
    return out


def texts_gnumeric(program, path, work):
    """The texts Gnumeric reads of a book beyond its cells: the titles and
    messages of its validations and their input messages, the tips of its
    hyperlinks, the number formats of its styles, as its own file format
    writes them."""
    import gzip
    import xml.etree.ElementTree as ET
    target = os.path.join(work, os.path.basename(path) + ".gnumeric")
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    subprocess.run([program, path, target], env=env, capture_output=True, timeout=300)
    if not os.path.exists(target):
        return None
    with gzip.open(target) as f:
        root = ET.fromstring(f.read())
    out = []
    for e in root.iter():
        local = e.tag.rsplit("}", 1)[-1]
        if local in ("Validation", "InputMessage"):
            out += [(local + " title", e.get("Title")), (local + " message", e.get("Message"))]
        elif local == "HyperLink":
            out.append(("tip", e.get("tip")))
        elif local == "Style" and e.get("Format") not in (None, "General"):
            out.append(("format", e.get("Format")))
    return sorted(set(out), key=repr)


def texts_libreoffice(path):
    """The texts LibreOffice reads of a book beyond its cells, from its
    flat document: the titles and texts of the help and error messages of
    its validations (paragraphs joined by line feeds)."""
    import xml.etree.ElementTree as ET
    if not path:
        return None
    table = "urn:oasis:names:tc:opendocument:xmlns:table:1.0"
    text = "urn:oasis:names:tc:opendocument:xmlns:text:1.0"
    root = ET.parse(path).getroot()
    out = []
    for kind in ("help-message", "error-message"):
        for e in root.iter("{%s}%s" % (table, kind)):
            paragraphs = ["".join(p.itertext()) for p in e.iter("{%s}p" % text)]
            out += [(kind + " title", e.get("{%s}title" % table)), (kind, "\n".join(paragraphs))]
    return out


def workbook_view(path):
    """The attributes of the first workbook view of a book, parsed."""
    import xml.etree.ElementTree as ET
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("xl/workbook.xml"))
    view = root.find("{%s}bookViews/{%s}workbookView" % (MAIN, MAIN))
    return dict(view.attrib) if view is not None else {}


def text_between_rows(path):
    """The texts of the first sheet's data other than white space: after
    the start tag of sheetData, and after each row."""
    import xml.etree.ElementTree as ET
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    data = root.find("{%s}sheetData" % MAIN)
    texts = [data.text] + [row.tail for row in data]
    return [t for t in texts if t and t.strip()]


def active_sheets(openpyxl, ssconvert, path, work):
    """The place of the sheet each reader opens a book with: openpyxl's
    active sheet, and the active tab of the .xlsx that LibreOffice and
    Gnumeric write of it."""
    wb = openpyxl.load_workbook(path)
    out = {"openpyxl": wb.worksheets.index(wb.active)}
    base = os.path.splitext(os.path.basename(path))[0]
    lo = checklib.convert([path], "xlsx", os.path.join(work, "lo-xlsx-" + base), os.path.join(work, "lo"))[path]
    gnumeric = os.path.join(work, base + "-gnumeric.xlsx")
    env = dict(os.environ)
    env.pop("LD_PRELOAD", None)
    subprocess.run([ssconvert, path, gnumeric], env=env, capture_output=True, timeout=300)
    for reader, made in (("libreoffice", lo), ("gnumeric", gnumeric if os.path.exists(gnumeric) else None)):
        out[reader] = int(workbook_view(made).get("activeTab", "0")) if made else None
    return out


def sheet_attributes(path, element):
    """The attributes of every element of a name on the first sheet, as an
    XML parser reads them."""
    import xml.etree.ElementTree as ET
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    return [dict(e.attrib) for e in root.iter("{%s}%s" % (MAIN, element))]


def sheet_values(path):
    """The reference, type and value text of every cell of the first sheet,
    as an XML parser reads them."""
    import xml.etree.ElementTree as ET
    with zipfile.ZipFile(path) as z:
        root = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
    out = []
    for c in root.iter("{%s}c" % MAIN):
        v = c.find("{%s}v" % MAIN)
        out.append((c.get("r"), c.get("t"), None if v is None else v.text or ""))
    return out


def views(original, copies):
    """Every attribute of every sheet view of the first sheet, parsed, of
    each copy is what the original gives."""
    import xml.etree.ElementTree as ET

    def attributes(path):
        with zipfile.ZipFile(path) as z:
            root = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
        return [dict(v.attrib) for v in root.iter("{%s}sheetView" % MAIN)]
    checks = checklib.Checks()
    want = attributes(original)
    checks.check(want != [], "the original has sheet views")
    for copy in copies:
        checks.equal(attributes(copy), want, "the sheet views of " + os.path.basename(copy))
    checks.finish()


def main(argv):
    if len(argv) == 3 and argv[1] == "build":
        build(argv[2])
    elif len(argv) >= 4 and argv[1] == "views":
        views(argv[2], argv[3:])
    elif len(argv) == 3 and argv[1] == "compare":
        compare(argv[2])
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv)
