"""Writes the small books that format_copies_test.lua copies formats from,
as other programs write them.

    format_copies_fixture.py <book.xlsx>
        a .xlsx book with number formats defined under ids below the custom
        range (61, as Gnumeric numbers its own) and a redefined built-in id
        (6), colours given by the theme, by RGB and by index, with tints,
        and fonts of fractional sizes, as listed below; beside it
        palette.xls, a .xls book whose palette redefines entries, as a real
        expense template does, themed.xlsx, a .xlsx book with that theme and
        a plain stylesheet whose one sheet, "Copies", is empty, and
        empty.xlsx, a .xlsx book whose stylesheet holds nothing
    format_copies_fixture.py <from.xls> <to.xls>
        the .xls book of the first path with its custom number format 164
        renumbered 61 in its FORMAT record and in the cell formats (XF) that
        use it, as Gnumeric writes its own formats; the records keep their
        sizes, so the bytes are changed in place

Cells of column A of the .xlsx book, one a row, each with its own cell
format (xf); its palette (indexedColors) is the default one but for index
10, 123456:
    1  123456 in number format 61, "0.00 \\"kg\\""
    2  1234.5 in number format 6, redefined as "0.000"
    3  1      solid fill of theme colour 4 (accent 1), font of theme colour 1
    4  2      solid fill of RGB FF0000, border of RGB 0000FF, font of RGB 00FF00
    5  3      solid fill of theme colour 9 lightened by tint 0.4
    6  4      theme colours with tints: a solid fill of theme 4 darkened by
              0.25, a border of theme 5, a font of 8.25 points in theme 4
              darkened by 0.25
    7  5      tints of RGB and index colours: a solid fill of 808080 darkened
              by 0.5 (404040), a border of index 12 darkened by 0.25 (left,
              right) and of 808080 darkened by 0.5 (top, bottom), a font of
              10.5 points in index 10 (123456 here) lightened by 0.4
    8  6      a dark grid pattern of FF0000 with no background colour, a font
              of 15.75 points in the automatic colour
    9  7      a solid fill of FF00FF darkened by 0.25 (BF00BF)
   10  8      a solid fill of 0000FF, which two entries of the default palette
              hold (12 and 39)
   11  9      a solid fill of index 10 lightened by 0.25 on a background of
              index 23 darkened by 0.5, the font of row 7
   12  10     number format 61, the fill, border and font of row 4

Cells of column A of palette.xls, whose palette gives index 9 E6E6FF, 10
1010F0 and 63 3C3C3C:
    1  1      a solid fill of index 9, thin borders of index 10, a font of
              8.25 points (165 twips) in index 63
    2  2      nothing but automatic colours (a font of colour 0x7FFF, a fill
              of 64 on 65, borders of 64), a font of 10.5 points
    3  3      a 75% grey pattern of index 63 on index 9, a medium left border
              of index 63, a font of 15.75 points in index 10
    4  4      a solid fill of the fixed colour 2 (red), a font of the fixed
              colour 4 (blue)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import made_books  # noqa: E402
from made_books import checklib  # noqa: E402

# The default palette of both formats, as openpyxl knows it: indexes 0 to 63
# as 0xRRGGBB.
COLOURS = checklib.require_module("openpyxl.styles.colors", "python3-openpyxl")
PALETTE = [int(c[-6:], 16) for c in COLOURS.COLOR_INDEX[:64]]

THEME = """<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office Theme"><a:themeElements>
<a:clrScheme name="Office">
<a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1>
<a:dk2><a:srgbClr val="1F497D"/></a:dk2><a:lt2><a:srgbClr val="EEECE1"/></a:lt2>
<a:accent1><a:srgbClr val="4F81BD"/></a:accent1><a:accent2><a:srgbClr val="C0504D"/></a:accent2>
<a:accent3><a:srgbClr val="9BBB59"/></a:accent3><a:accent4><a:srgbClr val="8064A2"/></a:accent4>
<a:accent5><a:srgbClr val="4BACC6"/></a:accent5><a:accent6><a:srgbClr val="F79646"/></a:accent6>
<a:hlink><a:srgbClr val="0000FF"/></a:hlink><a:folHlink><a:srgbClr val="800080"/></a:folHlink>
</a:clrScheme>
<a:fontScheme name="Office"><a:majorFont><a:latin typeface="Cambria"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>
<a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme>
<a:fmtScheme name="Office"><a:fillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:fillStyleLst>
<a:lnStyleLst><a:ln w="9525"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln w="25400"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln><a:ln w="38100"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln></a:lnStyleLst>
<a:effectStyleLst><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle></a:effectStyleLst>
<a:bgFillStyleLst><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:bgFillStyleLst></a:fmtScheme>
</a:themeElements></a:theme>"""
STYLES = """<styleSheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
<numFmts count="2"><numFmt numFmtId="61" formatCode="0.00 &quot;kg&quot;"/><numFmt numFmtId="6" formatCode="0.000"/></numFmts>
<fonts count="6">
<font><sz val="11"/><color theme="1"/><name val="Calibri"/></font>
<font><b/><sz val="11"/><color theme="1"/><name val="Calibri"/></font>
<font><sz val="11"/><color rgb="FF00FF00"/><name val="Calibri"/></font>
<font><sz val="8.25"/><color theme="4" tint="-0.249977111117893"/><name val="Calibri"/></font>
<font><sz val="10.5"/><color indexed="10" tint="0.39997558519241921"/><name val="Calibri"/></font>
<font><sz val="15.75"/><color auto="1"/><name val="Calibri"/></font>
</fonts>
<fills count="11">
<fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>
<fill><patternFill patternType="solid"><fgColor theme="4"/><bgColor indexed="64"/></patternFill></fill>
<fill><patternFill patternType="solid"><fgColor rgb="FFFF0000"/><bgColor indexed="64"/></patternFill></fill>
<fill><patternFill patternType="solid"><fgColor theme="9" tint="0.39997558519241921"/><bgColor indexed="64"/></patternFill></fill>
<fill><patternFill patternType="solid"><fgColor theme="4" tint="-0.249977111117893"/><bgColor indexed="64"/></patternFill></fill>
<fill><patternFill patternType="solid"><fgColor rgb="FF808080" tint="-0.5"/><bgColor indexed="64"/></patternFill></fill>
<fill><patternFill patternType="darkGrid"><fgColor rgb="FFFF0000"/></patternFill></fill>
<fill><patternFill patternType="solid"><fgColor rgb="FFFF00FF" tint="-0.25"/><bgColor indexed="64"/></patternFill></fill>
<fill><patternFill patternType="solid"><fgColor rgb="FF0000FF"/><bgColor indexed="64"/></patternFill></fill>
<fill><patternFill patternType="solid"><fgColor indexed="10" tint="0.25"/><bgColor indexed="23" tint="-0.5"/></patternFill></fill>
</fills>
<borders count="4">
<border><left/><right/><top/><bottom/><diagonal/></border>
<border><left style="thin"><color rgb="FF0000FF"/></left><right style="thin"><color rgb="FF0000FF"/></right><top style="thin"><color rgb="FF0000FF"/></top><bottom style="thin"><color rgb="FF0000FF"/></bottom><diagonal/></border>
<border><left style="thin"><color theme="5"/></left><right style="thin"><color theme="5"/></right><top style="thin"><color theme="5"/></top><bottom style="thin"><color theme="5"/></bottom><diagonal/></border>
<border><left style="thin"><color indexed="12" tint="-0.25"/></left><right style="thin"><color indexed="12" tint="-0.25"/></right><top style="medium"><color rgb="FF808080" tint="-0.5"/></top><bottom style="medium"><color rgb="FF808080" tint="-0.5"/></bottom><diagonal/></border>
</borders>
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>
<cellXfs count="13">
<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>
<xf numFmtId="61" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="6" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="0" fontId="1" fillId="2" borderId="0" xfId="0" applyFont="1" applyFill="1"/>
<xf numFmtId="0" fontId="2" fillId="3" borderId="1" xfId="0" applyFont="1" applyFill="1" applyBorder="1"/>
<xf numFmtId="0" fontId="0" fillId="4" borderId="0" xfId="0" applyFill="1"/>
<xf numFmtId="0" fontId="3" fillId="5" borderId="2" xfId="0" applyFont="1" applyFill="1" applyBorder="1"/>
<xf numFmtId="0" fontId="4" fillId="6" borderId="3" xfId="0" applyFont="1" applyFill="1" applyBorder="1"/>
<xf numFmtId="0" fontId="5" fillId="7" borderId="0" xfId="0" applyFont="1" applyFill="1"/>
<xf numFmtId="0" fontId="0" fillId="8" borderId="0" xfId="0" applyFill="1"/>
<xf numFmtId="0" fontId="0" fillId="9" borderId="0" xfId="0" applyFill="1"/>
<xf numFmtId="0" fontId="4" fillId="10" borderId="0" xfId="0" applyFont="1" applyFill="1"/>
<xf numFmtId="61" fontId="2" fillId="3" borderId="1" xfId="0" applyNumberFormat="1" applyFont="1" applyFill="1" applyBorder="1"/>
</cellXfs>
<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>
<colors><indexedColors>%s</indexedColors></colors>
</styleSheet>""" % "".join('<rgbColor rgb="FF%06X"/>' % (0x123456 if i == 10 else c) for i, c in enumerate(PALETTE))
ROWS = [(123456, 1), (1234.5, 2), (1, 3), (2, 4), (3, 5), (4, 6), (5, 7), (6, 8), (7, 9), (8, 10), (9, 11), (10, 12)]
CELLS = "".join('<row r="%d"><c r="A%d" s="%d"><v>%s</v></c></row>' % (i + 1, i + 1, s, v)
                for i, (v, s) in enumerate(ROWS))


def renumber(source, target):
    data = bytearray(open(source, "rb").read())
    found = 0
    at = data.find(b"\x1e\x04")
    while at >= 0:
        # FORMAT: id 0x041E, size, then the id of the format.
        if data[at + 4:at + 6] == b"\xa4\x00" and 4 < int.from_bytes(data[at + 2:at + 4], "little") < 600:
            data[at + 4:at + 6] = b"\x3d\x00"
            found += 1
        at = data.find(b"\x1e\x04", at + 1)
    at = data.find(b"\xe0\x00\x14\x00")
    while at >= 0:
        # XF: id 0x00E0, size 20, the font index, then the number format id.
        if data[at + 6:at + 8] == b"\xa4\x00":
            data[at + 6:at + 8] = b"\x3d\x00"
            found += 1
        at = data.find(b"\xe0\x00\x14\x00", at + 1)
    if found < 2:
        sys.exit("the book has no custom format 164 in use")
    open(target, "wb").write(bytes(data))
    print("END")


if len(sys.argv) == 3:
    renumber(sys.argv[1], sys.argv[2])
    sys.exit(0)

THEME_PART = ("theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml", "theme", THEME)


def palette_book(path):
    """palette.xls: its palette redefines three entries; fonts 5 to 8 and
    XF 16 to 19 are those of its four cells."""
    palette = PALETTE[8:]
    for index, colour in ((9, 0xE6E6FF), (10, 0x1010F0), (63, 0x3C3C3C)):
        palette[index - 8] = colour
    fonts = (made_books.xls_font(165, 63) + made_books.xls_font(210) + made_books.xls_font(315, 10)
             + made_books.xls_font(200, 4))
    thin, medium = 1, 2
    xfs = (made_books.xls_xf(5, 1, 9, 64, (thin,) * 4, (10,) * 4) + made_books.xls_xf(6)
           + made_books.xls_xf(7, 3, 63, 9, (medium, 0, 0, 0), (63, 64, 64, 64)) + made_books.xls_xf(8, 1, 2, 64))
    cells = b"".join(made_books.number(row, 0, row + 1, 16 + row) for row in range(4))
    made_books.write_xls(path, [("Source", 0, made_books.xls_sheet(cells, (0, 4), (0, 1)))],
                         styles=(fonts, xfs, made_books.xls_palette(palette)))


folder = os.path.dirname(os.path.abspath(sys.argv[1]))
made_books.write_xlsx(sys.argv[1], [("Source", None, CELLS)], styles=STYLES, parts_of_book=[THEME_PART])
made_books.write_xlsx(os.path.join(folder, "themed.xlsx"), [("Copies", None, "")], parts_of_book=[THEME_PART])
made_books.write_xlsx(os.path.join(folder, "empty.xlsx"), [("Data", None, '<row r="1"><c r="A1"><v>1.5</v></c></row>')],
                      styles='<styleSheet xmlns="%s"/>' % made_books.MAIN)
palette_book(os.path.join(folder, "palette.xls"))
print("END")
