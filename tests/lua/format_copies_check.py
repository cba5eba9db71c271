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
    copy <source> <sheet> <row> <copy> <sheet> <row> [<expected>]
        the cell in column A of the copy's row has a copy of the cell format
        of the source's, and the readers see in it what they see in the
        source: its fill's two colours, its font's colour and size, its four
        border colours. Into a .xlsx book a colour keeps its form: an RGB
        colour and an index its tint, and a theme colour its index and tint
        where the book has a theme; where it has none, the colour the
        source's theme gives, its tint applied. A colour of a .xls book
        becomes the RGB value its palette gives the index. Into a .xls book
        each colour is the entry nearest to the colour the source shows, an
        automatic one stays so (a .xlsx source's is 64 for the fill's
        foreground and the borders, 65 for its background, 0x7FFF for the
        font); a font's size is the same (in twips for a .xls book). The
        expected fields add checks of the .xls copy: fore-index=12 (the
        palette index of the fill's foreground), fore-colour=800080 (the
        colour of that index), back-index=65 (the index of its background).
"""
import colorsys
import os
import sys
import xml.etree.ElementTree as ET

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
    # An entry (8 to 63) nearest to the colour, or a fixed colour (0 to 7,
    # kept from a .xls source) at least as near.
    best = min(distance(book.colour_map[i]) for i in range(8, 64) if book.colour_map.get(i))
    checks.check(distance(book.colour_map[index]) <= best, "%s %d is the entry nearest to %s: at %d, not %d"
                 % (what, index, want, distance(book.colour_map[index]), best))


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

SLOTS = ("fore", "back", "font", "left", "right", "top", "bottom")
# The automatic colours of a .xls cell format, by slot.
AUTOMATIC = {"fore": 64, "back": 65, "font": 0x7FFF, "left": 64, "right": 64, "top": 64, "bottom": 64}
# The colour scheme's entries in the order of theme colour indexes.
SCHEME = ("lt1", "dk1", "lt2", "dk2", "accent1", "accent2", "accent3", "accent4", "accent5", "accent6", "hlink",
          "folHlink")
DRAWING = "{http://schemas.openxmlformats.org/drawingml/2006/main}"


def theme_colours(book):
    """The twelve colours of a .xlsx book's theme as openpyxl keeps it, by
    theme index; None when the book has no theme."""
    if not book.loaded_theme:
        return None
    scheme = ET.fromstring(book.loaded_theme).find("%sthemeElements/%sclrScheme" % (DRAWING, DRAWING))
    colours = []
    for name in SCHEME:
        entry = scheme.find(DRAWING + name)
        srgb, system = entry.find(DRAWING + "srgbClr"), entry.find(DRAWING + "sysClr")
        colours.append(int(srgb.get("val") if srgb is not None else system.get("lastClr"), 16))
    return colours


def tinted(rgb, tint):
    """A colour lightened (tint above 0) or darkened by the share of its
    tint, in hue, lightness and saturation."""
    if not tint:
        return rgb
    h, l, s = colorsys.rgb_to_hls(*((rgb >> shift & 255) / 255 for shift in (16, 8, 0)))
    l = l * (1 + tint) if tint < 0 else l * (1 - tint) + tint
    r, g, b = (int(v * 255 + 0.5) for v in colorsys.hls_to_rgb(h, l, s))
    return r << 16 | g << 8 | b


def near(a, b):
    return a is not None and b is not None and all(abs((a >> s & 255) - (b >> s & 255)) <= 1 for s in (16, 8, 0))


def xlsx_colour(colour):
    """A colour as openpyxl reads it: (form, value, tint), None for none
    (openpyxl's colour of an absent element is RGB 00000000)."""
    if colour is None or (colour.type == "rgb" and colour.rgb == "00000000"):
        return None
    value = {"rgb": colour.rgb, "indexed": colour.indexed, "theme": colour.theme, "auto": True}[colour.type]
    return (colour.type, value.upper() if colour.type == "rgb" else value, colour.tint or 0.0)


def xlsx_shows(book, colour):
    """The colour (0xRRGGBB) a colour of a .xlsx book shows; None for an
    automatic one."""
    if colour is None or colour[0] == "auto":
        return None
    form, value, tint = colour
    if form == "rgb":
        base = int(value[-6:], 16)
    elif form == "indexed":
        if value >= 64 or value >= len(book._colors):
            return None
        base = int(book._colors[value][-6:], 16)
    else:
        base = theme_colours(book)[value]
    return tinted(base, tint)


def cell_style(book, sheet, row):
    """{slot: colour} and the font's size in points of the cell in column A:
    a .xlsx colour as xlsx_colour gives it, a .xls one as its palette
    index."""
    if hasattr(book, "worksheets"):
        cell = book.worksheets[sheet].cell(row + 1, 1)
        colours = {"fore": cell.fill.fgColor, "back": cell.fill.bgColor, "font": cell.font.color}
        for side in SLOTS[3:]:
            colours[side] = getattr(cell.border, side).color
        return {slot: xlsx_colour(c) for slot, c in colours.items()}, cell.font.sz
    cell, xf = book.sheet_by_index(sheet).cell(row, 0), None
    xf = book.xf_list[cell.xf_index]
    font = book.font_list[xf.font_index]
    colours = {"fore": xf.background.pattern_colour_index, "back": xf.background.background_colour_index,
               "font": font.colour_index}
    for side in SLOTS[3:]:
        colours[side] = getattr(xf.border, side + "_colour_index")
    return colours, font.height / 20


def shows(book, colour):
    if hasattr(book, "worksheets"):
        return xlsx_shows(book, colour)
    rgb = book.colour_map.get(colour)
    return rgb[0] << 16 | rgb[1] << 8 | rgb[2] if rgb else None


def check_copy(source_path, source_sheet, source_row, path, sheet, row, expected=""):
    source, copy = load(source_path), load(path)
    if source is None or copy is None:
        return
    where = "%s row %s, copied from %s row %s" % (path, row, source_path, source_row)
    want, want_size = cell_style(source, int(source_sheet), int(source_row))
    got, size = cell_style(copy, int(sheet), int(row))
    from_xlsx = hasattr(source, "worksheets")
    if path.endswith(".xlsx"):
        checks.equal(size, want_size, where + ": the font's size")
        theme = theme_colours(copy)
        for slot in SLOTS:
            colour = want[slot]
            seen = shows(source, colour)
            if not from_xlsx:
                colour = None if seen is None else ("rgb", "FF%06X" % seen, 0.0)
            elif colour and colour[0] == "theme" and theme is None:
                colour = ("rgb", "FF%06X" % seen, 0.0)
            elif colour and colour[0] == "indexed" and seen is not None and colour[1] < len(copy._colors) and \
                    tinted(int(copy._colors[colour[1]][-6:], 16), colour[2]) != seen:
                colour = ("rgb", "FF%06X" % int(source._colors[colour[1]][-6:], 16), colour[2])
            if from_xlsx and colour and colour[0] == "rgb" and want[slot] and want[slot][0] == "theme":
                # Resolved by the engine: its rounding may differ by one.
                checks.check(got[slot] is not None and got[slot][0] == "rgb" and near(int(got[slot][1][-6:], 16), seen)
                             and not got[slot][2], "%s: the %s colour: got %r, want %r" % (where, slot, got[slot], colour))
            else:
                checks.equal(got[slot], colour, "%s: the %s colour" % (where, slot))
            checks.check(seen is None and shows(copy, got[slot]) is None or near(shows(copy, got[slot]), seen),
                         "%s: the %s colour shows %r, the source's %r" % (where, slot, shows(copy, got[slot]), seen))
    else:
        checks.equal(size, round(want_size * 20) / 20, where + ": the font's size")
        for slot in SLOTS:
            seen = shows(source, want[slot])
            if seen is None:
                checks.equal(got[slot], AUTOMATIC[slot] if from_xlsx else want[slot],
                             "%s: the %s colour stays automatic" % (where, slot))
                continue
            check_colour(copy, path, got[slot], "%06X" % seen, (), "%s: the %s colour" % (where, slot))
    for field in expected.split():
        name, value = field.split("=")
        slot, what = name.split("-")
        if what == "index":
            checks.equal(got[slot], int(value), "%s: the %s colour's index" % (where, slot))
        else:
            checks.equal("%06X" % (shows(copy, got[slot]) or 0), value, "%s: the %s colour" % (where, slot))


for fact in facts["copy"]:
    check_copy(*fact)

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
