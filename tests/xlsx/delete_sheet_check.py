#!/usr/bin/env python3
"""Checks books saved after a sheet was deleted from a real book.

Usage: delete_sheet_check.py LIST

LIST holds one line per saved book, fields separated by tabs: the original
book, the saved book, then the names of the sheets the saved book must hold
in tab order. For each saved book:
  - every relationship that names a part of the package names one the
    saved package holds, unless the original lacked that part too (a part
    that went with the sheet while something left still needs it);
  - openpyxl opens it, with those sheets, whenever it opens the original.

Ends with the closing END line of tests/tools/checklib.py.
"""
import os
import posixpath
import sys
import warnings
import xml.etree.ElementTree as ET
import zipfile

sys.path.insert(0, os.environ.get("CELVO_TOOLS", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools")))
import checklib  # noqa: E402

REL = "{http://schemas.openxmlformats.org/package/2006/relationships}Relationship"


def lower_names(z):
    """The entry names of a package, compared without case as parts are."""
    return {n.replace("\\", "/").lower() for n in z.namelist()}


def internal_targets(z):
    """(relationships part, target as written, part named) of every internal
    relationship of the package."""
    out = []
    for name in z.namelist():
        if not name.endswith(".rels"):
            continue
        folder = posixpath.dirname(posixpath.dirname(name))
        try:
            root = ET.fromstring(z.read(name))
        except ET.ParseError:
            continue
        for r in root.iter(REL):
            target = r.get("Target") or ""
            if r.get("TargetMode") == "External" or not target or "://" in target:
                continue
            target = target.split("#", 1)[0]
            if not target:
                continue
            part = target.lstrip("/") if target.startswith("/") else posixpath.normpath(posixpath.join(folder, target))
            out.append((name, r.get("Target"), part.lower()))
    return out


def main():
    openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
    warnings.simplefilter("ignore")
    checks = checklib.Checks()
    opens = {}
    with open(sys.argv[1], encoding="utf-8") as f:
        lines = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    for fields in lines:
        original, saved, sheets = fields[0], fields[1], fields[2:]
        with zipfile.ZipFile(original) as before, zipfile.ZipFile(saved) as after:
            had, has = lower_names(before), lower_names(after)
            for rels, target, part in internal_targets(after):
                checks.check(part in has or part not in had,
                             "%s: %s names %s, which went with the sheet" % (saved, rels, target))
        if original not in opens:
            try:
                openpyxl.load_workbook(original)
                opens[original] = True
            except Exception:
                opens[original] = False
        if not opens[original]:
            continue
        try:
            checks.equal(openpyxl.load_workbook(saved).sheetnames, sheets, "%s: openpyxl's sheets" % saved)
        except Exception as e:  # any failure to read is the finding
            checks.fail("openpyxl cannot read %s: %s" % (saved, e))
    checks.equal(len(lines) > 0, True, "books to check")
    checks.finish()


if __name__ == "__main__":
    main()
