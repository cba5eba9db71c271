# Books whose styles give colours as some writers write them, and what a
# saved book holds of them.
#   python3 styles_colour_check.py make SRC DST RGB
#     DST is the package SRC (saved by the module: one font, a cell format
#     at index 1 on cell A1 of the first sheet) whose font has the colour
#     rgb="RGB" and whose cell format has a solid fill of the colour
#     rgb="RGB" too, both written as given.
#   python3 styles_colour_check.py look FILE
#     prints, one fact a line, the rgb attributes of the styles part as the
#     file holds them ("file rgb <value>,<value>,..."), then the font colour
#     and the fill colour of cell A1 as openpyxl reads them ("font <rgb>",
#     "fill <rgb>")
# then the closing END line of tests/tools/checklib.py.
import os
import re
import sys
import warnings
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

STYLES = "xl/styles.xml"


def make(src, dst, rgb):
    with zipfile.ZipFile(src) as z:
        entries = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as out:
        for info, data in entries:
            if info.filename == STYLES:
                text = data.decode()
                text = text.replace('<sz val="11"/>', '<sz val="11"/><color rgb="%s"/>' % rgb, 1)
                text = re.sub(r'<fills count="2">(.*?)</fills>',
                              r'<fills count="3">\1<fill><patternFill patternType="solid"><fgColor rgb="%s"/>'
                              r'</patternFill></fill></fills>' % rgb, text, flags=re.S)
                # The second cell format takes the new fill.
                xfs = text[text.index("<cellXfs"):text.index("</cellXfs>")]
                second = [m.start() for m in re.finditer("<xf ", xfs)][1]
                xfs = xfs[:second] + xfs[second:].replace('fillId="0"', 'fillId="2" applyFill="1"', 1)
                text = text[:text.index("<cellXfs")] + xfs + text[text.index("</cellXfs>"):]
                data = text.encode()
            out.writestr(info.filename, data)


def look(path):
    with zipfile.ZipFile(path) as z:
        styles = z.read(STYLES).decode()
    print("file rgb " + ",".join(re.findall(r'\brgb="([^"]*)"', styles)))
    openpyxl = checklib.require_module("openpyxl", "openpyxl")
    warnings.simplefilter("ignore")
    cell = openpyxl.load_workbook(path).worksheets[0]["A1"]
    print("font %s" % (cell.font.color.rgb if cell.font.color is not None else None))
    print("fill %s" % cell.fill.fgColor.rgb)


if sys.argv[1] == "make":
    make(sys.argv[2], sys.argv[3], sys.argv[4])
else:
    look(sys.argv[2])
checklib.end()
