"""Checks the books that format_copies_test.lua saved, as independent
readers see them: xlrd the .xls books, openpyxl the .xlsx books, and
LibreOffice both, converted to CSV. Its argument is a file of facts, one a
line, fields separated by tabs:

    cell <book> <row> <text> <shown> <fill> <border> <font>
        the cell in column A of that row has the number format <text> (when
        given) and LibreOffice shows it as <shown> (when given); in a .xls
        book its fill, border and font colours name entries of the palette
        (or stay automatic), an RGB colour (such as FF0000) the entry of that
        colour, "theme" accent 1 (4F81BD) and "tint" accent 6 (F79646)
        lightened by 0.4 (FAC090) the nearest entries; LibreOffice, saving
        the .xls book as .xlsx, fills the cell with that entry's colour
    currency <book> <row> <id>
        the cell in column A of that row has the built-in number format id,
        whose text a .xls book writes as the applications' en-US one, and
        LibreOffice shows 1234.5 in it with its thousands separator, and
        with a dollar sign for the currency formats
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

xlrd = checklib.require_module("xlrd", "python3-xlrd")
openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
checklib.soffice()

TEXTS = {
    5: '"$"#,##0_);\\("$"#,##0\\)',
    6: '"$"#,##0_);[Red]\\("$"#,##0\\)',
    7: '"$"#,##0.00_);\\("$"#,##0.00\\)',
    8: '"$"#,##0.00_);[Red]\\("$"#,##0.00\\)',
    41: '_(* #,##0_);_(* \\(#,##0\\);_(* "-"_);_(@_)',
    42: '_("$"* #,##0_);_("$"* \\(#,##0\\);_("$"* "-"_);_(@_)',
    43: '_(* #,##0.00_);_(* \\(#,##0.00\\);_(* "-"??_);_(@_)',
    44: '_("$"* #,##0.00_);_("$"* \\(#,##0.00\\);_("$"* "-"??_);_(@_)',
}
NAMED = {"theme": (0x4F, 0x81, 0xBD), "tint": (0xFA, 0xC0, 0x90)}

checks = checklib.Checks()
facts = checklib.read_facts(sys.argv[1])
load = checklib.book_opener(checks, xlrd, openpyxl, formatting_info=True)


def rgb_of(name):
    return NAMED[name] if name in NAMED else tuple(int(name[i:i + 2], 16) for i in (0, 2, 4))


def check_colour(book, path, index, want, automatic, what):
    """A palette index of a .xls book: an entry (0 to 63, the first eight
    the fixed colours) or automatic; the entry nearest to the colour wanted,
    when one is."""
    in_palette = 0 <= index <= 63
    checks.check(in_palette or index in automatic, "%s %d names a palette entry or automatic" % (what, index))
    if not want:
        return
    if not in_palette:
        checks.fail("%s is automatic, not the colour %s" % (what, want))
        return
    target = rgb_of(want)

    def distance(c):
        return sum((a - b) ** 2 for a, b in zip(c, target))
    best = min(distance(book.colour_map[i]) for i in range(8, 64) if book.colour_map.get(i))
    checks.equal(distance(book.colour_map[index]), best, "%s %d is the entry nearest to %s" % (what, index, want))


def read_xls(book, path, row):
    cell = book.sheet_by_index(0).cell(row, 0)
    xf = book.xf_list[cell.xf_index]
    return cell, xf


lo_books = sorted({f[0] for f in facts["cell"]} | {f[0] for f in facts["currency"]})
made = checklib.convert(lo_books, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true",
                        os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), "csv"),
                        os.path.join(os.path.dirname(os.path.abspath(sys.argv[1])), "lo"))
work = os.path.dirname(os.path.abspath(sys.argv[1]))
xls_filled = sorted({f[0] for f in facts["cell"] if f[0].endswith(".xls") and f[4]})
as_xlsx = checklib.convert(xls_filled, "xlsx", os.path.join(work, "lo-xlsx"), os.path.join(work, "lo"))
shown = {}
for path in lo_books:
    checks.check(made[path] is not None, "LibreOffice converts " + path)
    if made[path]:
        import csv
        with open(made[path], encoding="utf-8", newline="") as f:
            shown[path] = list(csv.reader(f))


def lo_text(path, row):
    rows = shown.get(path)
    return rows[row][0] if rows is not None and row < len(rows) and rows[row] else None


for path, row, text, lo, fill, border, font in facts["cell"]:
    row = int(row)
    book = load(path)
    if book is None:
        continue
    where = "%s row %d" % (path, row)
    if path.endswith(".xlsx"):
        if text:
            checks.equal(book.worksheets[0].cell(row + 1, 1).number_format, text, where + ": openpyxl's number format")
    else:
        cell, xf = read_xls(book, path, row)
        if text:
            fmt = book.format_map.get(xf.format_key)
            checks.equal(fmt.format_str if fmt else None, text, where + ": xlrd's number format text")
            checks.check(fmt is not None and fmt.type != xlrd.formatting.FDT, where + ": xlrd does not take it for a date")
        check_colour(book, path, xf.background.pattern_colour_index, fill, (64,), where + ": the fill colour")
        index = xf.background.pattern_colour_index
        if fill and 8 <= index <= 63 and path in as_xlsx:
            want = "%02X%02X%02X" % book.colour_map[index]
            if as_xlsx[path] is None:
                checks.fail("LibreOffice converts %s to .xlsx" % path)
            else:
                converted = load(as_xlsx[path])
                got = converted.worksheets[0].cell(row + 1, 1).fill.fgColor.rgb if converted else None
                checks.equal(str(got)[-6:].upper(), want, where + ": the fill colour LibreOffice shows")
        check_colour(book, path, xf.background.background_colour_index, "", (64, 65), where + ": the fill's background")
        for side in ("left", "right", "top", "bottom"):
            check_colour(book, path, getattr(xf.border, side + "_colour_index"), border, (64,),
                         where + ": the %s border colour" % side)
        check_colour(book, path, book.font_list[xf.font_index].colour_index, font or ("000000" if fill == "theme" else ""),
                     (0x7FFF, 64), where + ": the font colour")
    if lo:
        checks.equal(lo_text(path, row), lo, where + ": LibreOffice shows")

for path, row, fid in facts["currency"]:
    row, fid = int(row), int(fid)
    book = load(path)
    if book is None:
        continue
    where = "%s row %d" % (path, row)
    if path.endswith(".xls"):
        _, xf = read_xls(book, path, row)
        checks.equal(xf.format_key, fid, where + ": xlrd's number format id")
        fmt = book.format_map.get(fid)
        checks.equal(fmt.format_str if fmt else None, TEXTS[fid], where + ": xlrd reads the format's record")
    text = lo_text(path, row) or ""
    checks.check("1,23" in text, "%s: LibreOffice shows %r with a thousands separator" % (where, text))
    if fid in (5, 6, 7, 8, 42, 44):
        checks.check("$" in text, "%s: LibreOffice shows %r with its currency sign" % (where, text))

checks.finish()
