"""The books of theme_copies_test.lua, and what the independent readers see
in the copies it saved.

    theme_copies_check.py make <folder>
        writes into the folder .xlsx books whose themes give their colours
        in the forms other programs write (each book's cells A1:A12 have
        a solid fill and a font in the theme colour of their row, 0 to 11,
        and A13 a fill of accent 1 lightened by the tint 0.4 and a font of
        accent 3 darkened by 0.25):
          forms.xlsx    light 1 and dark 1 as the system colours window and
                        windowText without their last colour, light 2 in
                        hue, saturation and lightness (339933), dark 2 the
                        preset dkSlateBlue (483D8B), accent 1 123456 in
                        RGB, accent 2 in shares of linear light (FF00FF),
                        accent 3 the scheme's accent 1, accent 4 4080C0
                        with its luminance changed (2C5A87), accent 5 the
                        scheme's second text colour with its luminance
                        changed (362E68), accent 6 the preset ltCoral
                        (F08080), the hyperlink colour the system colour
                        hotLight without its last colour and the followed
                        one 808080 tinted, which the engine cannot tell
          missing.xlsx  a theme in RGB that leaves light 2 out, accent 1
                        123456
          themed.xlsx   a theme of the usual colours in RGB, accent 1
                        4F81BD, and an empty sheet "Copies"
    theme_copies_check.py check <facts>
        checks the facts the test wrote, one a line, fields separated by
        tabs:
          copy <source> <row> <copy> <sheet> <row> <unknown>
              the cell in column A of the copy's row has a copy of the
              format of the source's, and the readers see in its fill and
              its font the colour LibreOffice shows in the source (it reads
              every form of a theme's colours), within one step of each
              channel: openpyxl in a .xlsx copy (a colour in RGB, or a
              theme colour of the copy's theme where that theme gives the
              entry, with the source's tint), xlrd in a .xls copy (the
              palette entry nearest to it). The slots named in <unknown>
              ("fill", "font", "-" for none) use an entry the engine cannot
              tell: a .xlsx copy without a theme that gives the entry has
              no colour there, a .xls copy the automatic one.
"""
import os
import sys
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import made_books  # noqa: E402
from made_books import checklib  # noqa: E402

A = "http://schemas.openxmlformats.org/drawingml/2006/main"
SCHEME = ("lt1", "dk1", "lt2", "dk2", "accent1", "accent2", "accent3", "accent4", "accent5", "accent6", "hlink",
          "folHlink")
# The order a scheme lists its entries in.
LISTED = ("dk1", "lt1", "dk2", "lt2", "accent1", "accent2", "accent3", "accent4", "accent5", "accent6", "hlink",
          "folHlink")
FORMS = {
    "lt1": '<a:sysClr val="window"/>',
    "dk1": '<a:sysClr val="windowText"/>',
    "lt2": '<a:hslClr hue="7200000" sat="50000" lum="40000"/>',
    "dk2": '<a:prstClr val="dkSlateBlue"/>',
    "accent1": '<a:srgbClr val="123456"/>',
    "accent2": '<a:scrgbClr r="100000" g="0" b="100000"/>',
    "accent3": '<a:schemeClr val="accent1"/>',
    "accent4": '<a:srgbClr val="4080C0"><a:lumMod val="60000"/><a:lumOff val="5000"/></a:srgbClr>',
    "accent5": '<a:schemeClr val="tx2"><a:lumMod val="75000"/></a:schemeClr>',
    "accent6": '<a:prstClr val="ltCoral"/>',
    "hlink": '<a:sysClr val="hotLight"/>',
    "folHlink": '<a:srgbClr val="808080"><a:tint val="50000"/></a:srgbClr>',
}
USUAL = dict(zip(LISTED, ("000000", "FFFFFF", "1F497D", "EEECE1", "4F81BD", "C0504D", "9BBB59", "8064A2", "4BACC6",
                          "F79646", "0000FF", "800080")))
MISSING = {name: '<a:srgbClr val="%s"/>' % rgb for name, rgb in USUAL.items() if name != "lt2"}
MISSING["accent1"] = '<a:srgbClr val="123456"/>'
THEME_TYPE = "application/vnd.openxmlformats-officedocument.theme+xml"


def theme(entries):
    scheme = "".join("<a:%s>%s</a:%s>" % (n, entries[n], n) for n in LISTED if n in entries)
    fill = '<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>'
    return ('<a:theme xmlns:a="%s" name="Cases"><a:themeElements><a:clrScheme name="Cases">%s</a:clrScheme>'
            '<a:fontScheme name="Cases"><a:majorFont><a:latin typeface="Calibri"/><a:ea typeface=""/>'
            '<a:cs typeface=""/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/>'
            '<a:cs typeface=""/></a:minorFont></a:fontScheme><a:fmtScheme name="Cases">'
            '<a:fillStyleLst>%s</a:fillStyleLst><a:lnStyleLst>%s</a:lnStyleLst>'
            '<a:effectStyleLst>%s</a:effectStyleLst><a:bgFillStyleLst>%s</a:bgFillStyleLst></a:fmtScheme>'
            '</a:themeElements></a:theme>'
            % (A, scheme, fill * 3, ('<a:ln w="9525">%s</a:ln>' % fill) * 3,
               '<a:effectStyle><a:effectLst/></a:effectStyle>' * 3, fill * 3))


def styles():
    colours = ['theme="%d"' % i for i in range(12)]
    fonts = colours + ['theme="6" tint="-0.249977111117893"']
    fills = colours + ['theme="4" tint="0.39997558519241921"']
    return ('<styleSheet xmlns="%s"><fonts count="%d"><font><sz val="11"/><name val="Calibri"/></font>%s</fonts>'
            '<fills count="%d"><fill><patternFill patternType="none"/></fill>'
            '<fill><patternFill patternType="gray125"/></fill>%s</fills>'
            '<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
            '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
            '<cellXfs count="%d"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>%s</cellXfs>'
            '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles></styleSheet>'
            % (made_books.MAIN, len(fonts) + 1,
               "".join('<font><sz val="11"/><color %s/><name val="Calibri"/></font>' % c for c in fonts),
               len(fills) + 2,
               "".join('<fill><patternFill patternType="solid"><fgColor %s/><bgColor indexed="64"/></patternFill>'
                       '</fill>' % c for c in fills),
               len(fonts) + 1,
               "".join('<xf numFmtId="0" fontId="%d" fillId="%d" borderId="0" xfId="0" applyFont="1" applyFill="1"/>'
                       % (i + 1, i + 2) for i in range(len(fonts)))))


def make(folder):
    rows = "".join('<row r="%d"><c r="A%d" s="%d"><v>%d</v></c></row>' % (i + 1, i + 1, i + 1, i) for i in range(13))
    for name, entries, sheet, cells in (("forms", FORMS, "Source", rows), ("missing", MISSING, "Source", rows),
                                        ("themed", {n: '<a:srgbClr val="%s"/>' % v for n, v in USUAL.items()},
                                         "Copies", "")):
        made_books.write_xlsx(os.path.join(folder, name + ".xlsx"), [(sheet, None, cells)], styles=styles(),
                              parts_of_book=[("theme/theme1.xml", THEME_TYPE, "theme", theme(entries))])
    checklib.end()


# ---- what LibreOffice shows ----------------------------------------------------------

ODF = {"table": "urn:oasis:names:tc:opendocument:xmlns:table:1.0",
       "style": "urn:oasis:names:tc:opendocument:xmlns:style:1.0",
       "fo": "urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"}


def odf(prefix, name):
    return "{%s}%s" % (ODF[prefix], name)


def shown_colours(path):
    """{row: (fill, font)} of column A of the first sheet of a flat ODF
    spreadsheet, each as 0xRRGGBB or None."""
    root = ET.parse(path).getroot()
    styles = {}
    for st in root.iter(odf("style", "style")):
        fill = font = None
        for p in st:
            fill = p.get(odf("fo", "background-color")) or fill
            font = p.get(odf("fo", "color")) or font
        styles[st.get(odf("style", "name"))] = tuple(int(c[1:], 16) if c and c.startswith("#") else None
                                                      for c in (fill, font))
    table = next(root.iter(odf("table", "table")))
    column = next(table.iter(odf("table", "table-column")), None)
    column_style = column.get(odf("table", "default-cell-style-name")) if column is not None else None
    shown, row = {}, 0
    for r in table.iter(odf("table", "table-row")):
        repeat = int(r.get(odf("table", "number-rows-repeated"), "1"))
        cell = r.find(odf("table", "table-cell"))
        name = None
        if cell is not None:
            name = (cell.get(odf("table", "style-name")) or r.get(odf("table", "default-cell-style-name"))
                    or column_style)
        for _ in range(min(repeat, 100)):
            shown[row] = styles.get(name, (None, None))
            row += 1
    return shown


def near(a, b, step=1):
    return a is not None and b is not None and all(abs((a >> s & 255) - (b >> s & 255)) <= step for s in (16, 8, 0))


def scheme_of(book):
    """{theme index: 0xRRGGBB, or None for an entry in another form} of a
    .xlsx book's theme as openpyxl keeps it, leaving out the entries its
    scheme leaves out; None when the book has no theme."""
    if not book.loaded_theme:
        return None
    scheme = ET.fromstring(book.loaded_theme).find("{%s}themeElements/{%s}clrScheme" % (A, A))
    colours = {}
    for i, name in enumerate(SCHEME):
        entry = scheme.find("{%s}%s" % (A, name))
        if entry is None:
            continue
        srgb = entry.find("{%s}srgbClr" % A)
        colours[i] = int(srgb.get("val"), 16) if srgb is not None and len(srgb) == 0 else None
    return colours


def described(colour):
    """A colour of openpyxl as its form, value and tint."""
    if colour is None:
        return None
    return (colour.type, getattr(colour, colour.type), colour.tint)


def check(facts_path):
    xlrd = checklib.require_module("xlrd", "python3-xlrd")
    openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
    checks = checklib.Checks()
    facts = checklib.read_facts(facts_path)
    work = os.path.dirname(os.path.abspath(facts_path))
    load = checklib.book_opener(checks, xlrd, openpyxl, formatting_info=True)
    sources = sorted({f[0] for f in facts["copy"]})
    made = checklib.convert(sources, "fods", os.path.join(work, "fods"), os.path.join(work, "lo"))
    shown = {}
    for path in sources:
        if checks.check(made[path] is not None, "LibreOffice converts " + path):
            shown[path] = shown_colours(made[path])
    for source, source_row, path, sheet, row, unknown in facts["copy"]:
        if source not in shown:
            continue
        source_row, sheet, row = int(source_row), int(sheet), int(row)
        want = dict(zip(("fill", "font"), shown[source].get(source_row, (None, None))))
        where = "%s row %d, copied from %s row %d" % (path, row, source, source_row)
        copy = load(path)
        if copy is None:
            continue
        if path.endswith(".xls"):
            cell = copy.sheet_by_index(sheet).cell(row, 0)
            xf = copy.xf_list[cell.xf_index]
            got = {"fill": xf.background.pattern_colour_index, "font": copy.font_list[xf.font_index].colour_index}
            for slot in ("fill", "font"):
                index = got[slot]
                if slot in unknown:
                    checks.equal(index, 64 if slot == "fill" else 0x7FFF, "%s: the %s colour stays automatic"
                                 % (where, slot))
                    continue
                if not checks.check(0 <= index <= 63 and want[slot] is not None,
                                    "%s: the %s colour %d names a palette entry (LibreOffice shows %r)"
                                    % (where, slot, index, want[slot])):
                    continue

                def distance(c, target=want[slot]):
                    return sum((a - (target >> s & 255)) ** 2 for a, s in zip(c, (16, 8, 0)))
                best = min(distance(copy.colour_map[i]) for i in range(8, 64) if copy.colour_map.get(i))
                checks.check(distance(copy.colour_map[index]) <= best, "%s: the %s colour %d is the entry nearest "
                             "to %06X" % (where, slot, index, want[slot]))
            continue
        cell = copy.worksheets[sheet].cell(row + 1, 1)
        theme = scheme_of(copy)
        source_cell = load(source).worksheets[0].cell(source_row + 1, 1)
        for slot, colour, source_colour in (("fill", cell.fill.fgColor, source_cell.fill.fgColor),
                                            ("font", cell.font.color, source_cell.font.color)):
            form = colour.type if colour is not None and not (colour.type == "rgb" and colour.rgb == "00000000") \
                else None
            index = source_colour.theme
            if theme is not None and index in theme:
                # The copy's theme gives the entry: the colour keeps its index
                # and tint, and shows what that theme gives.
                kept = form == "theme" and colour.theme == index and (colour.tint or 0) == (source_colour.tint or 0)
                checks.check(kept, "%s: the %s colour keeps theme colour %d and its tint: got %r"
                             % (where, slot, index, described(colour)))
                continue
            if slot in unknown:
                checks.check(form is None, "%s: the %s colour is left out: got %r" % (where, slot, described(colour)))
                continue
            got = int(colour.rgb[-6:], 16) if form == "rgb" else None
            checks.check(form == "rgb" and not colour.tint and near(got, want[slot]),
                         "%s: the %s colour in RGB shows what LibreOffice shows in the source: got %r, want %r"
                         % (where, slot, described(colour), None if want[slot] is None else "%06X" % want[slot]))
    checks.finish()


if __name__ == "__main__":
    if sys.argv[1] == "make":
        make(sys.argv[2])
    check(sys.argv[2])
