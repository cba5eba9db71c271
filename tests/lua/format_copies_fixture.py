"""Writes the small books that format_copies_test.lua copies formats from,
as other programs write them.

    format_copies_fixture.py <book.xlsx>
        a .xlsx book with number formats defined under ids below the custom
        range (61, as Gnumeric numbers its own) and a redefined built-in id
        (6), and colours given by the theme (with a tint), by RGB and by
        index, as listed below
    format_copies_fixture.py <from.xls> <to.xls>
        the .xls book of the first path with its custom number format 164
        renumbered 61 in its FORMAT record and in the cell formats (XF) that
        use it, as Gnumeric writes its own formats; the records keep their
        sizes, so the bytes are changed in place

Cells of column A, one a row, each with its own cell format (xf):
    1  123456 in number format 61, "0.00 \\"kg\\""
    2  1234.5 in number format 6, redefined as "0.000"
    3  1      solid fill of theme colour 4 (accent 1), font of theme colour 1
    4  2      solid fill of RGB FF0000, border of RGB 0000FF, font of RGB 00FF00
    5  3      solid fill of theme colour 9 lightened by tint 0.4
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import made_books  # noqa: E402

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
<fonts count="3">
<font><sz val="11"/><color theme="1"/><name val="Calibri"/></font>
<font><b/><sz val="11"/><color theme="1"/><name val="Calibri"/></font>
<font><sz val="11"/><color rgb="FF00FF00"/><name val="Calibri"/></font>
</fonts>
<fills count="5">
<fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>
<fill><patternFill patternType="solid"><fgColor theme="4"/><bgColor indexed="64"/></patternFill></fill>
<fill><patternFill patternType="solid"><fgColor rgb="FFFF0000"/><bgColor indexed="64"/></patternFill></fill>
<fill><patternFill patternType="solid"><fgColor theme="9" tint="0.39997558519241921"/><bgColor indexed="64"/></patternFill></fill>
</fills>
<borders count="2">
<border><left/><right/><top/><bottom/><diagonal/></border>
<border><left style="thin"><color rgb="FF0000FF"/></left><right style="thin"><color rgb="FF0000FF"/></right><top style="thin"><color rgb="FF0000FF"/></top><bottom style="thin"><color rgb="FF0000FF"/></bottom><diagonal/></border>
</borders>
<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>
<cellXfs count="6">
<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>
<xf numFmtId="61" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="6" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>
<xf numFmtId="0" fontId="1" fillId="2" borderId="0" xfId="0" applyFont="1" applyFill="1"/>
<xf numFmtId="0" fontId="2" fillId="3" borderId="1" xfId="0" applyFont="1" applyFill="1" applyBorder="1"/>
<xf numFmtId="0" fontId="0" fillId="4" borderId="0" xfId="0" applyFill="1"/>
</cellXfs>
<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>
</styleSheet>"""
ROWS = [(123456, 1), (1234.5, 2), (1, 3), (2, 4), (3, 5)]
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

made_books.write_xlsx(sys.argv[1], [("Source", None, CELLS)], styles=STYLES,
                      parts_of_book=[("theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml",
                                      "theme", THEME)])
print("END")
