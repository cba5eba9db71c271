"""Tests of the finder of cells whose value changes from one computation to
the next (changing_cells.py): how it reads formula texts as LibreOffice
writes them, and the cells it finds in a book made here, as .xlsx and as
LibreOffice's .xls of it, through cells, names, sheets, array formulas
and copies of one formula, with a chart whose own data table is no
sheet."""

import os
import re
import shutil
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import changing_cells  # noqa: E402
import checklib  # noqa: E402

SHEETS = {"one": 0, "two words": 1, "it's": 2}


def reads(text, current=0, spread=(0, 0)):
    deps = changing_cells.Dependencies()
    changing_cells.read_formula(text, SHEETS, current, spread, deps)
    ranges = [(r.first, r.last, r.r1, r.r2, r.c1, r.c2) for r in deps.ranges]
    return deps.changing, deps.anywhere, ranges, deps.names


class FormulaTexts(unittest.TestCase):
    def test_what_a_formula_reads(self):
        # text, current sheet, spread: changing, anywhere, ranges, names
        cases = [
            ("of:=RAND()", 0, (0, 0), (True, False, [], [])),
            ("of:=ORG.LIBREOFFICE.RAND.NV()", 0, (0, 0), (True, False, [], [])),
            ("of:=COM.MICROSOFT.RANDARRAY(2;2)", 0, (0, 0), (True, False, [], [])),
            ("of:=randbetween (1;6)", 0, (0, 0), (True, False, [], [])),
            ("of:=TEXT(NOW();\"hh\")", 0, (0, 0), (True, False, [], [])),
            ("of:=TODAY", 0, (0, 0), (False, False, [], ["today"])),
            ('of:="RAND()"&[.A1]', 0, (0, 0), (False, False, [(0, 0, 0, 0, 0, 0)], [])),
            ('of:=INDIRECT("B2")', 0, (0, 0), (False, True, [], [])),
            ("of:=OFFSET([.A1];1;1)", 0, (0, 0), (False, False, [(0, 0, None, None, None, None), (0, 0, 0, 0, 0, 0)], [])),
            ("of:=[$'It''s'.B2:.C3]", 0, (0, 0), (False, False, [(2, 2, 1, 2, 1, 2)], [])),
            ("of:=[$'Two Words'.$C$3:$'It''s'.A1]", 0, (0, 0), (False, False, [(1, 2, 0, 2, 0, 2)], [])),
            ("of:=SUM([.$A:.$B])+SUM([.$7:.9])", 1, (0, 0),
             (False, False, [(1, 1, None, None, 0, 1), (1, 1, 6, 8, None, None)], [])),
            ("of:=1E+5+[.E5]+.5", 0, (0, 0), (False, False, [(0, 0, 4, 4, 4, 4)], [])),
            ("of:=[.#REF!]+[$#REF!.A1]+#N/A", 0, (0, 0), (False, False, [], [])),
            ("of:=['file:///x.ods'#$Sheet1.A1]+[$Gone.A1]", 0, (0, 0), (False, False, [], [])),
            ("of:=[1]sheet1!a1", 0, (0, 0), (False, True, [], ["sheet1", "a1"])),
            ("of:=Rate*[.B2]", 0, (2, 3), (False, False, [(0, 0, 1, 3, 1, 4)], ["rate"])),
            ("of:=Rate*[.$B$2]", 0, (2, 3), (False, False, [(0, 0, 1, 1, 1, 1)], ["rate"])),
        ]
        for text, current, spread, want in cases:
            with self.subTest(text=text):
                self.assertEqual(reads(text, current, spread), want)

    def test_the_references_that_indirect_and_offset_compute(self):
        book = changing_cells.Book()
        book.sheets = ["One", "Two Words", "It's"]
        book.values = {(0, 0, 2): "Two Words!B3", (0, 1, 13): 3.0, (0, 2, 2): changing_cells.Book.UNREAD}
        place = changing_cells.Place(0, 4, 1, book, SHEETS)
        # text: anywhere, ranges
        cases = [
            ('of:=INDIRECT("B2")', (False, [(0, 0, 1, 1, 1, 1)])),
            ("of:=INDIRECT(\"'Two Words'!A1:$B$2\";TRUE())", (False, [(1, 1, 0, 1, 0, 1)])),
            ("of:=INDIRECT(ADDRESS(ROW()+1;12;1;TRUE();\"It's\"))", (False, [(2, 2, 5, 5, 11, 11)])),
            ('of:=INDIRECT("A"&(COLUMN()*2-1))', (False, [(0, 0, 2, 2, 0, 0)])),
            ("of:=INDIRECT([.C1])", (False, [(0, 0, 0, 0, 2, 2), (1, 1, 2, 2, 1, 1)])),
            ("of:=SUM(OFFSET([.A1];2;3;2))", (False, [(0, 0, 0, 0, 0, 0), (0, 0, 2, 3, 3, 3)])),
            ("of:=ROW(OFFSET([$'It''s'.B2:.C3];-1;[.N2]))", (False, [(2, 2, 1, 2, 1, 2), (0, 0, 1, 1, 13, 13),
                                                                    (2, 2, 0, 1, 4, 5)])),
            ('of:=INDIRECT("R1C1";FALSE())', (True, [])),
            ("of:=INDIRECT([.D1])", (True, [(0, 0, 0, 0, 3, 3)])),
            ("of:=INDIRECT([.C3])", (True, [(0, 0, 2, 2, 2, 2)])),
            ('of:=INDIRECT("1:"&[.$N$2])', (True, [(0, 0, 1, 1, 13, 13)])),
            ('of:=INDIRECT("Gone!A1")', (True, [])),
            ("of:=OFFSET([.A1];-1;0)", (False, [(0, 0, 0, 0, 0, 0), (0, 0, None, None, None, None)])),
            ("of:=OFFSET([$'Two Words'.A1:$'It''s'.B2];COUNTA([.A:.A]);0)",
             (False, [(1, 2, 0, 1, 0, 1), (0, 0, None, None, 0, 0), (1, 2, None, None, None, None)])),
            ("of:=OFFSET(INDIRECT([.D1]);1;0)", (True, [(0, 0, 0, 0, 3, 3)])),
            ("of:=INDIRECT(CHAR(65)&1)", (True, [])),
        ]
        for text, want in cases:
            with self.subTest(text=text):
                deps = changing_cells.Dependencies()
                changing_cells.read_formula(text, SHEETS, 0, (0, 0), deps, place)
                got = sorted(((r.first, r.last, r.r1, r.r2, r.c1, r.c2) for r in deps.ranges), key=str)
                self.assertEqual((deps.anywhere, got), (want[0], sorted(want[1], key=str)))
        # A formula repeated over a block computes no one place.
        deps = changing_cells.Dependencies()
        changing_cells.read_formula('of:=INDIRECT("B2")', SHEETS, 0, (1, 0), deps, place)
        self.assertTrue(deps.anywhere)

    def test_names_reach_any_row_or_column_they_leave_relative(self):
        r = changing_cells.parse_reference("$One.B$2:.$C4", SHEETS, 0, None)
        self.assertEqual((r.first, r.last, r.r1, r.r2, r.c1, r.c2), (0, 0, None, None, None, None))
        r = changing_cells.parse_reference("$One.$B2", SHEETS, 0, None)
        self.assertEqual((r.r1, r.r2, r.c1, r.c2), (None, None, 1, 1))

    def test_a_reference_it_cannot_read_is_unplaced(self):
        for text in ("A1", "$One.A1:.B2:.C3", "$One.", "Sheet"):
            with self.subTest(text=text):
                with self.assertRaises(changing_cells.Unplaced):
                    changing_cells.parse_reference(text, SHEETS, 0, (0, 0))


# The book: (sheet, cell, formula or value), and the cells (sheet, A1) the
# finder must give, no more and no fewer.
BOOK = [
    ("One", "A1", "=RAND()"),
    ("One", "B1", "=A1*2"),
    ("One", "C1", 5),
    ("One", "D1", "=C1+1"),
    ("One", "E1", "=SUM(A1:A3)"),
    ("One", "F1", "=Chance+1"),
    # The references INDIRECT and OFFSET compute: to A1 and H1, which
    # change, and to C1, C3 and D1, which do not; and one the finder cannot
    # compute (the text "6").
    ("One", "G1", '=INDIRECT("C1")'),
    ("One", "G2", '=INDIRECT("A"&ROW()-1)'),
    ("One", "G3", '=INDIRECT(ADDRESS(ROW(),3,1,TRUE,"One"))'),
    ("One", "G4", "=OFFSET(C1,0,-2)"),
    ("One", "G5", "=OFFSET(C1,0,1)"),
    ("One", "G6", "=INDIRECT(M1)"),
    ("One", "G7", "=INDIRECT(M2)"),
    ("One", "G8", "=INDIRECT(D1)"),
    ("One", "M1", "One!H1"),
    ("One", "M2", "C1"),
    # A reference computed from a formula's result, which the book holds
    # stale ("C1", written in below): the finder reads the result computed
    # afresh ("A1").
    ("One", "G9", "=INDIRECT(M3)"),
    ("One", "M3", '="A"&"1"'),
    ("One", "H1", "=RANDBETWEEN(1,2)"),
    ("One", "I1", "=Dice"),
    ("One", "J1", "=Twice"),
    ("One", "K1", "=Steady*2"),
    ("One", "L1", '=IF(C1>0,"x","y")'),
    ("One", "A5", "=D1*2"),
    ("One", "C5", "=SUM($A:$A)"),
    ("One", "D5", "=SUM(7:7)"),
    ("One", "E5", '="NOW()"'),
    # A chain written against the order of computation: each cell needs
    # the one on its right.
    ("One", "A10", "=B10+1"),
    ("One", "B10", "=C10+1"),
    ("One", "C10", "=D10+1"),
    ("One", "D10", "=NOW()"),
    # One formula in three cells, which LibreOffice writes once, repeated.
    ("One", "B20", "=$A$1*1"),
    ("One", "C20", "=$A$1*1"),
    ("One", "D20", "=$A$1*1"),
    ("One", "F20", "=$C$1*1"),
    ("One", "G20", "=$C$1*1"),
    ("Two Words", "A1", "=One!B1+1"),
    ("Two Words", "B1", "=One!C1"),
    ("Two Words", "C1", "=A1"),
    ("Two Words", "D1", "=TODAY()"),
    ("Two Words", "E1", "='Two Words'!B1+One!$C$1"),
    ("Two Words", "F1", "=Near"),
    ("Three", "A1", "=Near"),
    ("Three", "B1", "=SUM(One:Three!C1)"),
    ("Three", "C1", 1),
    ("Three", "D1", "=SUM(One:'Two Words'!L1)"),
]
ARRAY = ("One", "B5", "=A1:A2*1", "B5:B6")
NAMES = [
    ("Chance", "One!$A$1", None),
    ("Dice", "RANDBETWEEN(1,6)", None),
    ("Twice", "One!$B$1*2", None),
    ("Steady", "One!$C$1:$D$1", None),
    # A name of sheet Three that refers to what changes; the name of the
    # same text in sheet Two Words is the book's, which does not.
    ("Near", "One!$H$1", 2),
    ("Near", "One!$C$1", None),
]
WANT = {
    "One": {"A1", "B1", "E1", "F1", "G2", "G4", "G6", "G8", "G9", "H1", "I1", "J1", "C5", "B5", "B6", "A10", "B10", "C10", "D10",
            "B20", "C20", "D20"},
    "Two Words": {"A1", "C1", "D1"},
    "Three": {"A1", "B1"},
}


def cell_name(r, c):
    return "%s%d" % (chr(65 + c), r + 1)


class Books(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dir = tempfile.mkdtemp(prefix="celvo-changing-")
        openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
        checklib.soffice()
        from openpyxl.chart import BarChart, Reference
        from openpyxl.workbook.defined_name import DefinedName
        book = openpyxl.Workbook()
        book.active.title = "One"
        book.create_sheet("Two Words")
        book.create_sheet("Three")
        for sheet, cell, value in BOOK:
            book[sheet][cell] = value
        sheet, cell, text, span = ARRAY
        book[sheet][cell] = text
        book[sheet].formula_attributes[cell] = {"t": "array", "ref": span}
        for name, text, scope in NAMES:
            book.defined_names.append(DefinedName(name, attr_text=text, localSheetId=scope))
        chart = BarChart()
        chart.add_data(Reference(book["One"], min_col=1, min_row=1, max_row=3))
        book["One"].add_chart(chart, "N2")
        cls.xlsx = os.path.join(cls.dir, "book.xlsx")
        made = os.path.join(cls.dir, "made.xlsx")
        book.save(made)
        with zipfile.ZipFile(made) as z, zipfile.ZipFile(cls.xlsx, "w", zipfile.ZIP_DEFLATED) as out:
            for item in z.infolist():
                data = z.read(item.filename)
                if item.filename == "xl/worksheets/sheet1.xml":
                    stale = b'<c r="M3" t="str"><f>"A"&amp;"1"</f><v>C1</v></c>'
                    data = re.sub(rb'<c r="M3"[^>]*><f>[^<]*</f><v>[^<]*</v></c>', lambda m: stale, data)
                    assert stale in data
                out.writestr(item, data)
        made = checklib.convert([cls.xlsx], "xls", os.path.join(cls.dir, "xls"), os.path.join(cls.dir, "lo"))
        cls.xls = made[cls.xlsx]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.dir, True)

    def test_the_cells_found_are_those_that_change(self):
        self.assertIsNotNone(self.xls, "LibreOffice converts the book to .xls")
        found = changing_cells.changing_cells([self.xlsx, self.xls], os.path.join(self.dir, "found"))
        for path in (self.xlsx, self.xls):
            with self.subTest(book=os.path.basename(path)):
                self.assertIsNotNone(found[path], "LibreOffice converts the book to .fods")
                self.assertEqual(list(found[path]), ["One", "Two Words", "Three"])
                got = {sheet: {cell_name(r, c) for r, c in cells} for sheet, cells in found[path].items()}
                self.assertEqual(got, WANT)

    def test_a_book_it_cannot_convert_has_none(self):
        path = os.path.join(self.dir, "broken.xlsx")
        with open(path, "wb") as f:
            f.write(b"PK\x03\x04 not a package")
        self.assertEqual(changing_cells.changing_cells([path], os.path.join(self.dir, "broken")), {path: None})


if __name__ == "__main__":
    checklib.unittest_main()
