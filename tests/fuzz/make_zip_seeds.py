# Writes small archives in the ZIP64 forms for the zip reader fuzz target, as
# Python's zipfile writes them with its ZIP64 thresholds at zero
# (tests/xlsx/zip64_packages.py): to a file (a ZIP64 end record and locator,
# every size and offset in ZIP64 fields) and to a stream that cannot seek
# (data descriptors of the ZIP64 form).
# Usage: make_zip_seeds.py <folder>
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "xlsx"))
import zip64_packages  # noqa: E402

ENTRIES = [("[Content_Types].xml", b"<Types/>" * 20), ("xl/workbook.xml", b"<workbook/>"), ("a.bin", b"abc")]
folder = sys.argv[1]
zip64_packages.write_zip64(ENTRIES, os.path.join(folder, "zip64.zip"), os.path.join(folder, "streamed.zip"))
