# Packages of writers that use ZIP64 records for every archive, and what
# our saved copies of them are to independent readers.
#
#   python3 zip64_packages.py repack IN.xlsx SEEKABLE.xlsx STREAMED.xlsx
# writes the entries of IN.xlsx again with Python's zipfile, its ZIP64
# thresholds at zero and every entry forced to ZIP64: once to a file (a
# ZIP64 end record and locator, every size and offset in ZIP64 fields) and
# once to a stream that cannot seek (data descriptors of the ZIP64 form).
#
#   python3 zip64_packages.py check SAVED.xlsx PART EXPECTED
# checks a package we saved: it is in the plain form (no ZIP64 record),
# unzip -t and zipfile find every entry sound, the entry PART holds the
# bytes of the file EXPECTED, and openpyxl opens the book; prints the first
# sheet's A1 as "A1=<value>".
#
# Each ends with the closing END line of tests/tools/checklib.py.
import io
import os
import shutil
import subprocess
import sys
import warnings
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402


def write_zip64(entries, seekable, streamed):
    """Writes the entries ((name, bytes) pairs) with zipfile's ZIP64
    thresholds at zero, each entry forced to ZIP64: to the file `seekable`
    and through a stream that cannot seek to the file `streamed`."""
    zipfile.ZIP64_LIMIT = 0
    zipfile.ZIP_FILECOUNT_LIMIT = 0

    def write(target):
        with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as out:
            for name, data in entries:
                with out.open(name, "w", force_zip64=True) as w:
                    w.write(data)

    write(seekable)

    class Stream(io.RawIOBase):
        def __init__(self):
            self.data = bytearray()

        def writable(self):
            return True

        def write(self, b):
            self.data += b
            return len(b)

    stream = Stream()
    write(stream)
    with open(streamed, "wb") as f:
        f.write(stream.data)


def repack(source, seekable, streamed):
    with zipfile.ZipFile(source) as z:
        entries = [(i.filename, z.read(i.filename)) for i in z.infolist()]
    write_zip64(entries, seekable, streamed)
    for path in (seekable, streamed):
        data = open(path, "rb").read()
        if b"PK\x06\x06" not in data or b"PK\x06\x07" not in data:
            print("FAIL %s has no ZIP64 end record" % path)
            sys.exit(1)
    with zipfile.ZipFile(streamed) as z:
        if not all(i.flag_bits & 8 for i in z.infolist()):
            print("FAIL %s has entries without data descriptors" % streamed)
            sys.exit(1)
    checklib.end()


def check(saved, part, expected):
    openpyxl = checklib.require_module("openpyxl", "openpyxl")
    if shutil.which("unzip") is None:
        checklib.skip("Info-ZIP unzip")
    data = open(saved, "rb").read()
    if b"PK\x06\x06" in data or b"PK\x06\x07" in data:
        print("FAIL the saved package holds a ZIP64 record")
        sys.exit(1)
    run = subprocess.run(["unzip", "-t", saved], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if run.returncode != 0:
        print("FAIL unzip -t: " + run.stdout.decode("utf-8", "replace"))
        sys.exit(1)
    with zipfile.ZipFile(saved) as z:
        bad = z.testzip()
        if bad is not None:
            print("FAIL zipfile finds %s damaged" % bad)
            sys.exit(1)
        if z.read(part) != open(expected, "rb").read():
            print("FAIL the part %s differs" % part)
            sys.exit(1)
    warnings.simplefilter("ignore")
    ws = openpyxl.load_workbook(saved).worksheets[0]
    print("A1=%s" % ws["A1"].value)
    checklib.end()


if __name__ == "__main__":
    if sys.argv[1] == "repack":
        repack(*sys.argv[2:5])
    else:
        check(*sys.argv[2:5])
