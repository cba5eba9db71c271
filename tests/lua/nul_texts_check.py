"""Texts that hold NUL characters, for nul_texts_test.lua.

  nul_texts_check.py make FOLDER
    writes into FOLDER, byte by byte:
    escaped.xlsx: one sheet "Escaped" whose cells A1 to A4 hold the shared
      strings written in the format's escape form "ab_x0000_cd", "_x0000_",
      "_x0000__x0000_" and "x_x0000__x0007__x000D_y" (a NUL, then a bell
      and a carriage return);
    named.xlsx, named.xls: the texts other than a cell's that may hold a
      NUL: three sheets named "a<NUL>b", "a<NUL>c" and "<NUL>" (in the
      .xlsx book "a_x0000_b", "a_x0000_c" and "_x0000_"); on the first,
      A1 holds the formula "a<NUL>b"&"c" (a string constant holding a NUL)
      and A2 a number of the custom number format 164, 0.0 "a<NUL>b".

  nul_texts_check.py check FACTS
    reads the facts file, one line each, fields separated by tabs, the
    first naming the kind, the texts as the hexadecimal digits of their
    UTF-8 bytes:
      cell    PATH  ROW  COL  HEX   the text the cell holds
      sheet   PATH  INDEX  HEX      the name of the sheet at INDEX
      numfmt  PATH  ROW  COL  HEX   the number format of the cell
      formula PATH  ROW  COL  HEX   the formula of the cell, "=" and its
                                    text (.xlsx books only: xlrd reads no
                                    formula text)
    and opens each book with its own reader (xlrd for .xls, openpyxl for
    .xlsx). A text that reads otherwise, or a book that does not open,
    prints a FAIL line and fails the check.

Ends with the closing END line of tests/tools/checklib.py.
"""
import os
import struct
import sys
import warnings

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402
import made_books  # noqa: E402

ESCAPED = ["ab_x0000_cd", "_x0000_", "_x0000__x0000_", "x_x0000__x0007__x000D_y"]

# The names of named.xls, and of named.xlsx in the escape form; the number
# format 164 of both.
NAMES = ["a\0b", "a\0c", "\0"]
NUMBER_FORMAT = '0.0 "a\0b"'


def escaped(text):
    return text.replace("\0", "_x0000_")


def make(folder):
    items = "".join("<si><t>%s</t></si>" % s for s in ESCAPED)
    cells = "".join('<row r="%d"><c r="A%d" t="s"><v>%d</v></c></row>' % (i + 1, i + 1, i)
                    for i in range(len(ESCAPED)))
    sst = '<sst xmlns="%s" count="%d" uniqueCount="%d">%s</sst>' % (
        made_books.MAIN, len(ESCAPED), len(ESCAPED), items)
    made_books.write_xlsx(os.path.join(folder, "escaped.xlsx"), [("Escaped", None, cells)],
                          parts_of_book=[("sharedStrings.xml", made_books.TYPE + "sharedStrings+xml", "sharedStrings",
                                          sst)])

    styles = made_books.STYLES.replace(
        "<fonts", '<numFmts count="1"><numFmt numFmtId="164" formatCode="%s"/></numFmts><fonts'
        % escaped(NUMBER_FORMAT).replace('"', "&quot;")).replace(
        '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>',
        '<cellXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>'
        '<xf numFmtId="164" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>')
    first = ('<row r="1"><c r="A1"><f>"a_x0000_b"&amp;"c"</f></c></row>'
             '<row r="2"><c r="A2" s="1"><v>1.5</v></c></row>')
    made_books.write_xlsx(os.path.join(folder, "named.xlsx"),
                          [(escaped(name), None, first if i == 0 else "") for i, name in enumerate(NAMES)],
                          styles=styles)

    concat = made_books.string_token("a\0b") + made_books.string_token("c") + struct.pack("<B", 0x08)
    first = made_books.formula(0, 0, 0, concat) + made_books.number(1, 0, 1.5, xf=16)
    made_books.write_xls(os.path.join(folder, "named.xls"),
                         [(name, made_books.SHOWN,
                           made_books.xls_sheet(first if i == 0 else b"", (0, 2) if i == 0 else (0, 0), (0, 1)))
                          for i, name in enumerate(NAMES)],
                         formats=[(164, NUMBER_FORMAT)])
    checklib.end()


def check(facts_path):
    warnings.simplefilter("ignore")
    facts = checklib.read_facts(facts_path)
    checks = checklib.Checks()
    xlrd = checklib.require_module("xlrd", "xlrd")
    openpyxl = checklib.require_module("openpyxl", "openpyxl")
    open_book = checklib.book_opener(checks, xlrd, openpyxl, formatting_info=True)

    def text(hexed):
        return bytes.fromhex(hexed).decode("utf-8")

    def cell_of(path, row, col):
        """The cell's value and its number format, as the book's reader reads
        them; None, None where it reads nothing."""
        book = open_book(path)
        if book is None:
            return None, None
        if path.endswith(".xlsx"):
            cell = book.worksheets[0].cell(row=row + 1, column=col + 1)
            return cell.value, cell.number_format
        sheet = book.sheet_by_index(0)
        if row >= sheet.nrows or col >= sheet.ncols:
            return None, None
        cell = sheet.cell(row, col)
        return cell.value, book.format_map[book.xf_list[cell.xf_index].format_key].format_str

    for path, row, col, hexed in facts["cell"]:
        checks.equal(cell_of(path, int(row), int(col))[0], text(hexed),
                     "%s row %s col %s" % (os.path.basename(path), row, col))
    for path, index, hexed in facts["sheet"]:
        book = open_book(path)
        if book is not None:
            names = book.sheetnames if path.endswith(".xlsx") else book.sheet_names()
            checks.equal(names[int(index)] if int(index) < len(names) else None, text(hexed),
                         "%s: the name of sheet %s" % (os.path.basename(path), index))
    for path, row, col, hexed in facts["numfmt"]:
        checks.equal(cell_of(path, int(row), int(col))[1], text(hexed),
                     "%s row %s col %s: the number format" % (os.path.basename(path), row, col))
    for path, row, col, hexed in facts["formula"]:
        checks.equal(cell_of(path, int(row), int(col))[0], text(hexed),
                     "%s row %s col %s: the formula" % (os.path.basename(path), row, col))
    checks.finish()


if sys.argv[1] == "make":
    make(sys.argv[2])
else:
    check(sys.argv[2])
