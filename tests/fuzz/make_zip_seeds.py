# Writes small archives in the ZIP64 forms for the zip reader fuzz target, as
# Python's zipfile writes them with its ZIP64 thresholds at zero: to a file
# (a ZIP64 end record and locator, every size and offset in ZIP64 fields)
# and to a stream that cannot seek (data descriptors of the ZIP64 form).
# Usage: make_zip_seeds.py <folder>
import io
import os
import sys
import zipfile

zipfile.ZIP64_LIMIT = 0
zipfile.ZIP_FILECOUNT_LIMIT = 0
ENTRIES = [("[Content_Types].xml", b"<Types/>" * 20), ("xl/workbook.xml", b"<workbook/>"), ("a.bin", b"abc")]


class Stream(io.RawIOBase):
    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


def write(target):
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in ENTRIES:
            with z.open(name, "w", force_zip64=True) as w:
                w.write(data)


folder = sys.argv[1]
write(os.path.join(folder, "zip64.zip"))
s = Stream()
write(s)
with open(os.path.join(folder, "streamed.zip"), "wb") as f:
    f.write(s.data)
