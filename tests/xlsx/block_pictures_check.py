#!/usr/bin/env python3
"""Checks that LibreOffice shows as many pictures in books whose drawings
anchor pictures inside blocks of markup compatibility as the module counts.

Usage: block_pictures_check.py LIST WORKDIR

LIST has one line per book, fields separated by tabs:

    <.xlsx book of one sheet> <pictures the module counts on the sheet>

For every book:
  - no drawing of the book gives one object id to two objects, in any
    branch of a block (the books' branches hold ids of their own);
  - LibreOffice's PDF of the book holds as many images as the module counts
    pictures (every picture of the books shows an image of its own).

Ends with the closing END line of tests/tools/checklib.py.
"""
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
sys.path.insert(0, HERE)
import checklib  # noqa: E402
import pictures_added_check as pictures  # noqa: E402


def main():
    checklib.soffice()
    if not shutil.which("pdfimages"):
        checklib.skip("pdfimages (poppler-utils) is not installed")
    listing, work = sys.argv[1], sys.argv[2]
    books = []
    with open(listing) as f:
        for line in f:
            path, count = line.rstrip("\n").split("\t")
            books.append((path, int(count)))

    checks = checklib.Checks()
    for path, _ in books:
        package = pictures.Package(path)
        for part in package.drawings():
            ids = pictures.object_ids(package.read(part))
            checks.equal(sorted(set(ids)), sorted(ids), "%s: object ids of %s" % (os.path.basename(path), part))
    made = checklib.convert([p for p, _ in books], "pdf", os.path.join(work, "pdf"), os.path.join(work, "lo"),
                            timeout=600)
    for path, count in books:
        name = os.path.basename(path)
        if not checks.check(made[path] is not None, "%s: LibreOffice converts the book to PDF" % name):
            continue
        checks.equal(pictures.pdf_images(made[path]), count, "%s: images in LibreOffice's PDF" % name)
    checks.finish()


if __name__ == "__main__":
    main()
