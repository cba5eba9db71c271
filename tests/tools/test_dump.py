"""Tests of the tool that looks inside a file (tools/dump.py), over small
files made here: workbook streams of records written byte by byte, bare
and in a compound document, and packages written with zipfile."""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.abspath(os.path.join(HERE, "..", ".."))
TOOL = os.path.join(ROOT, "tools", "dump.py")
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "lua"))
import checklib  # noqa: E402
import made_books  # noqa: E402

rec = made_books.rec
BOF = rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0005, 0x0DBB, 0x07CC, 0, 6))
EOF = rec(0x000A)


def run(*args):
    """(exit status, standard output, standard error) of the tool."""
    p = subprocess.run([sys.executable, TOOL] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return p.returncode, p.stdout.decode("utf-8"), p.stderr.decode("utf-8")


class Dump(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="celvo-dump-")
        self.addCleanup(shutil.rmtree, self.dir, True)

    def file(self, name, data):
        path = os.path.join(self.dir, name)
        with open(path, "wb") as f:
            f.write(data)
        return path

    def listing(self, *args):
        """The lines of a listing that ended whole (status 0, a last line
        "END ...")."""
        status, out, err = run(*args)
        self.assertEqual(0, status, err)
        lines = out.splitlines()
        self.assertTrue(lines and lines[-1].startswith("END "), out)
        return lines

    def test_records_of_a_stream(self):
        body = BOF + rec(0x0042, b"\xb0\x04") + rec(0x7777, b"abc") + EOF
        cases = [
            # (what, the stream, the lines after the heading)
            ("whole records, named by id, an unknown id as ?", body,
             ["0       0x0809  16      BOF", "20      0x0042  2       CODEPAGE", "26      0x7777  3       ?",
              "33      0x000A  0       EOF", "END 4 records in 37 bytes"]),
            ("a record that runs past the end", BOF + struct.pack("<HH", 0x00FC, 12) + b"x" * 10,
             ["0       0x0809  16      BOF",
              "20      0x00FC  12      SST runs past the end of the stream: 10 bytes of data there",
              "END 1 records in 34 bytes"]),
            ("bytes after the last record", body + b"\x01\x02",
             ["0       0x0809  16      BOF", "20      0x0042  2       CODEPAGE", "26      0x7777  3       ?",
              "33      0x000A  0       EOF", "37      2 bytes after the last record", "END 4 records in 39 bytes"]),
            ("zeros to the end", body + bytes(100),
             ["0       0x0809  16      BOF", "20      0x0042  2       CODEPAGE", "26      0x7777  3       ?",
              "33      0x000A  0       EOF", "37      100 bytes of zeros to the end of the stream",
              "END 4 records in 137 bytes"]),
            ("an empty record inside is a record", BOF + rec(0x0000) + EOF,
             ["0       0x0809  16      BOF", "20      0x0000  0       ?", "24      0x000A  0       EOF",
              "END 3 records in 28 bytes"]),
        ]
        for what, stream, want in cases:
            with self.subTest(what):
                lines = self.listing("records", self.file("stream.bin", stream))
                self.assertEqual("offset  id      length  name", lines[0])
                self.assertEqual(want, lines[1:])

    def test_compound_document(self):
        # made_books pads the stream with zeros to 4096 bytes.
        stream = BOF + rec(0x0085, struct.pack("<IBBBB", 40, 0, 0, 1, 0) + b"S") + EOF
        path = self.file("book.xls", made_books.compound_document(stream))
        self.assertEqual(["offset  id      length  name", "0       0x0809  16      BOF",
                          "20      0x0085  9       BOUNDSHEET", "33      0x000A  0       EOF",
                          "37      4059 bytes of zeros to the end of the stream", "END 3 records in 4096 bytes"],
                         self.listing("records", path))
        entries = ["entry  kind     size      start       path",
                   "0      root     0         4294967294  /  clsid -",
                   "1      stream   4096      0           /Workbook", "END 2 entries"]
        self.assertEqual(entries, self.listing("entries", path))
        # The file alone: its entries, then its records.
        self.assertEqual(entries + self.listing("records", path), self.listing(path))
        # A directory that loops: the stream made a storage whose first
        # entry is the root.
        looped = bytearray(made_books.compound_document(stream))
        second = 512 + 4096 + 128  # after the header and the stream
        looped[second + 66] = 1
        struct.pack_into("<I", looped, second + 76, 0)
        self.assertEqual(["entry  kind     size      start       path",
                          "0      root     0         4294967294  /  clsid -",
                          "1      storage  4096      0           /Workbook  clsid -",
                          "0      the directory names this entry again, at /Workbook/Root Entry: it loops",
                          "END 2 entries"], self.listing("entries", self.file("loop.xls", bytes(looped))))

        # The stream as the independent reader finds it, of each file of a
        # folder: one without a workbook stream, one that is no compound
        # document.
        folder = os.path.join(self.dir, "in")
        out = os.path.join(self.dir, "out")
        os.makedirs(folder)
        os.makedirs(out)
        shutil.copy(path, folder)
        document = made_books.compound_document(stream)
        name = "Workbook".encode("utf-16-le")
        self.file("in/other.xls", document.replace(name, "Workbool".encode("utf-16-le")))
        self.file("in/text.xls", b"no compound document")
        # A stream named Workbook inside a storage is no workbook stream.
        def entry(name, kind, child, start=0xFFFFFFFE, size=0):
            raw = name.encode("utf-16-le") + b"\0\0"
            return (raw.ljust(64, b"\0") + struct.pack("<HBBIII", len(raw), kind, 1, 0xFFFFFFFF, 0xFFFFFFFF, child)
                    + bytes(36) + struct.pack("<IQ", start, size))
        directory = entry("Root Entry", 5, 1) + entry("S", 1, 2) + entry("Workbook", 2, 0xFFFFFFFF, 0, 4096)
        at = 512 + 4096  # after the header and the stream
        self.file("in/stored.xls", document[:at] + directory.ljust(512, b"\0") + document[at + 512:])
        self.assertEqual(["book.xls OK", "other.xls NOWB", "stored.xls NOWB", "text.xls ERR OSError", "END 4 files"],
                         self.listing("streams", out, folder))
        self.assertEqual(["book.xls.bin"], os.listdir(out))
        with open(os.path.join(out, "book.xls.bin"), "rb") as f:
            self.assertEqual(stream.ljust(4096, b"\0"), f.read())

    def test_parts(self):
        types = ('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                 '<Default Extension="XML" ContentType="application/xml"/>'
                 '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
                 '<Override PartName="/xl/WORKBOOK.xml" ContentType="book/main"/></Types>')
        entries = [("[Content_Types].xml", types, zipfile.ZIP_DEFLATED), ("_rels/.rels", "<r/>", zipfile.ZIP_STORED),
                   ("xl/Workbook.xml", "<workbook/>" * 20, zipfile.ZIP_DEFLATED),
                   ("xl/other.xml", "<x/>", zipfile.ZIP_STORED), ("xl/media/blob.bin", "123", zipfile.ZIP_STORED),
                   ("noextension", "", zipfile.ZIP_STORED)]

        def package(name, items):
            path = os.path.join(self.dir, name)
            with zipfile.ZipFile(path, "w") as z:
                for part, text, how in items:
                    z.writestr(part, text, compress_type=how)
            with zipfile.ZipFile(path) as z:
                packed = {i.filename: i.compress_size for i in z.infolist()}
            return path, packed

        path, packed = package("book.xlsx", entries)
        kinds = ["-", "application/vnd.openxmlformats-package.relationships+xml", "book/main", "application/xml",
                 "-", "-"]
        want = ["size       stored     name  content type"]
        for (part, text, how), kind in zip(entries, kinds):
            self.assertTrue(how == zipfile.ZIP_DEFLATED or packed[part] == len(text))
            want.append("%-10d %-10d %s  %s" % (len(text), packed[part], part, kind))
        want.append("END 6 parts")
        self.assertEqual(want, self.listing("parts", path))
        self.assertEqual(want, self.listing(path))

        # Without content types: every part without one, and a line that
        # says why.
        path, packed = package("bare.xlsx", entries[1:3])
        self.assertEqual(["the package has no [Content_Types].xml that reads: no part has a content type",
                          "size       stored     name  content type",
                          "4          %-10d _rels/.rels  -" % packed["_rels/.rels"],
                          "220        %-10d xl/Workbook.xml  -" % packed["xl/Workbook.xml"], "END 2 parts"],
                         self.listing("parts", path))

    def test_damaged_packages(self):
        """A part whose entry does not read whole is listed as damaged, and the
        listing ends with a one-line message instead of END."""
        good = [("[Content_Types].xml", '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                 '<Default Extension="xml" ContentType="application/xml"/></Types>', zipfile.ZIP_DEFLATED),
                ("xl/workbook.xml", "<workbook/>" * 10, zipfile.ZIP_STORED)]

        def damaged(name, part, change):
            """A package of the good parts, the data of `part` changed as it
            is stored."""
            path = os.path.join(self.dir, name)
            with zipfile.ZipFile(path, "w") as z:
                for entry, text, how in good:
                    z.writestr(entry, text, compress_type=how)
            with zipfile.ZipFile(path) as z:
                info = z.getinfo(part)
            with open(path, "rb") as f:
                data = bytearray(f.read())
            start = info.header_offset + 30 + len(info.filename.encode()) + len(info.extra)
            change(data, start, info.compress_size)
            return self.file(name, bytes(data))

        def garble(data, start, size):
            # The deflated data of the content types made a block of a
            # reserved type: it does not inflate.
            data[start] = 0xFF
            data[start + 1:start + size] = bytes(size - 1)

        def flip(data, start, size):
            data[start + size // 2] ^= 0x20

        cases = [
            ("content types that do not inflate", damaged("types.xlsx", "[Content_Types].xml", garble),
             ["the package has no [Content_Types].xml that reads: no part has a content type"],
             "[Content_Types].xml", "error"),
            ("a part that fails its checksum", damaged("crc.xlsx", "xl/workbook.xml", flip), [],
             "xl/workbook.xml", "CRC"),
        ]
        for what, path, before, part, why in cases:
            for args in (("parts", path), (path,)):
                with self.subTest(what, args=args[0]):
                    status, out, err = run(*args)
                    self.assertEqual(1, status, out + err)
                    self.assertNotIn("Traceback", err)
                    self.assertEqual(1, len(err.splitlines()), err)
                    self.assertEqual("dump.py: 1 of the 2 entries of the package are damaged", err.strip())
                    lines = out.splitlines()
                    self.assertEqual(before + ["size       stored     name  content type"], lines[:len(before) + 1])
                    self.assertEqual(2, len(lines) - len(before) - 1, out)
                    self.assertFalse(any(line.startswith("END") for line in lines), out)
                    marked = [line for line in lines if "DAMAGED" in line]
                    self.assertEqual(1, len(marked), out)
                    self.assertIn(" %s  " % part, marked[0])
                    self.assertIn(why, marked[0])

    def test_what_xlrd_refuses(self):
        """A file that xlrd refuses ends the xlrd listing with a one-line
        message, whichever way xlrd fails."""
        sheet_bof = rec(0x0809, struct.pack("<HHHHII", 0x0600, 0x0010, 0x0DBB, 0x07CC, 0, 6))
        cases = [
            ("not a spreadsheet", self.file("text.xls", b"plain text, no records" * 30)),
            ("a compound document of no workbook", self.file("other.xls", made_books.compound_document(
                sheet_bof + EOF).replace("Workbook".encode("utf-16-le"), "Workbool".encode("utf-16-le")))),
            ("a sheet past the stream", self.file("past.xls", made_books.compound_document(
                BOF + rec(0x0085, struct.pack("<IBBBB", 99999, 0, 0, 1, 0) + b"S") + EOF))),
        ]
        # A text cell whose 16-bit characters end half-way: xlrd fails in
        # its decoder, not with an error of its own.
        path = os.path.join(self.dir, "cut.xls")
        cut = rec(0x0204, struct.pack("<HHHHB", 0, 0, 15, 10, 1) + b"A\0B")
        made_books.write_xls(path, [("S", 0, made_books.xls_sheet(cut, (0, 1), (0, 1)))])
        cases.append(("a text cut short", path))
        for what, path in cases:
            with self.subTest(what):
                status, out, err = run("xlrd", path)
                self.assertEqual(1, status, out + err)
                self.assertNotIn("Traceback", err)
                self.assertEqual(1, len(err.splitlines()), err)
                self.assertTrue(err.startswith("dump.py: python3-xlrd does not read the file: "), err)
                self.assertNotIn("END", out)

    def test_files_of_another_kind_are_refused(self):
        text = self.file("text.txt", b"plain text, no records")
        for args, message in [
            (("records", text), "neither a compound document nor a workbook stream"),
            ((text,), "neither a compound document nor a workbook stream"),
            (("parts", text), "not a zip package"),
            (("entries", text), "not a compound document that python3-olefile reads"),
            (("records", self.file("cut.xls", made_books.compound_document(BOF + EOF)[:700])),
             "not a compound document that python3-olefile reads"),
        ]:
            with self.subTest(args[0]):
                status, out, err = run(*args)
                self.assertEqual(1, status)
                self.assertIn(message, err)
                self.assertNotIn("END", out)
        for args in [(), ("records",), ("parts", "a", "b"), ("streams", "out"), ("xlrd", text, "rows")]:
            with self.subTest(" ".join(args)):
                self.assertEqual(2, run(*args)[0])

    def test_what_xlrd_reads(self):
        path = os.path.join(self.dir, "made.xls")
        sheet = made_books.xls_sheet(made_books.number(1, 2, 2.5), (1, 2), (2, 3))
        made_books.write_xls(path, [("First", 0, sheet), ("Hidden", 1, sheet)], formats=[(164, "0.000")])
        want = ["sheets: First|Hidden", "visibility: 0,1", "selected: 0,1", "xfs: 17", "fonts: 4", "font0: Arial 200",
                "format 164: 0.000"]
        self.assertEqual(want + ["END xlrd"], self.listing("xlrd", path))
        self.assertEqual(want + ["cell First!1,2: 2 2.5", "cell Hidden!1,2: 2 2.5", "END xlrd"],
                         self.listing("xlrd", path, "cells"))


if __name__ == "__main__":
    checklib.unittest_main()
