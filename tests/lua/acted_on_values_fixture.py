"""The books of acted_on_values_test.lua: a small .xlsx book whose values
the engine acts on are all given (as xlsxwriter and Excel write them), and
copies of it that each give one such value outside its type, or several.

    python3 acted_on_values_fixture.py DIR
        writes into DIR:
          manual.xlsx     the book in manual calculation (calcMode="manual"),
                          a formula with its cached result 3
          automatic.xlsx  the same without a calculation mode
          <case>.xlsx     manual.xlsx with one value outside its type
          <unread>.xlsx   manual.xlsx with values of a format outside their
                          types that cost only themselves, or that the
                          engine only carries, or required values of a
                          format left out whose absence has a meaning
        and prints a line "CASE <file> <part> <attribute>" for each case
        (tab-separated), the part the load must name and the attribute, a
        line "UNREAD <file> <message>" for each book that loads with the
        message given, its values read as not given (or carried), and a line
        "READS <file> <code> <size> <name>" for each such book: the code of
        its number format 164 and the size and name of the font of its
        cell B1 (font 2) as the module reads them.

What the peers make of each value outside its type (LibreOffice 7, by the
book it writes of each; openpyxl): LibreOffice reads past every one. A
colour of seven hexadecimal digits, or of two bytes, it reads as the colour
of the number the digits make (the engine, which cannot tell which digit is
missing, reads no colour, and writes the text back as read, so that
LibreOffice reads the copy as the book); a number of a format in letters
(an index of a format's font, an indexed colour, a column's width, a print
scale, the active tab) it reads as not given, as the engine does.
openpyxl refuses all of these books itself ("Colors must be aRGB hex
values", "expected <class 'int'>"), and their copies alike, but for one
whose colour stands in a block of markup compatibility, which it passes
over (OPENPYXL_READS). A text outside
an enumeration LibreOffice reads in ways that differ from value to value
(an underline as none, where one not given is single; a pattern, a border
style as not given), a boolean as false (bold "yes" is not bold, where one
not given is bold), a font's size in letters as 0: those the engine
refuses, as it refuses a required value (a number format's id) outside its
type.

A required value of a format left out whose absence the peers read as its
default costs that value too: a font's size or name without its value
(LibreOffice reads the default font's size, and a name of its own making;
openpyxl reads a font without that property, in the book and its copies
alike), a vertical alignment without its value (the baseline, in both), a
number format without its code (General in LibreOffice; openpyxl refuses
the book, and its copies alike). The module reads the default font's size
or name, the baseline and General, under the warning that names the
attribute and its element.

Ends with the closing END line of tests/tools/checklib.py.
"""
import os
import sys
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
SML = "application/vnd.openxmlformats-officedocument.spreadsheetml."
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'

# Each value the engine acts on, with the text the base book gives it: the
# part, the marker of the attribute in the part and its value.
WORKBOOK = (DECL + '<workbook xmlns="%s" xmlns:r="%s"><workbookPr date1904="0"/><bookViews><workbookView '
            'activeTab="0"/></bookViews><sheets><sheet name="Sheet1" sheetId="1" r:id="rId1"/></sheets>'
            '<calcPr calcId="191029"{calcMode}/></workbook>' % (MAIN, R))
STYLES = (DECL + '<styleSheet xmlns="%s"><numFmts count="1"><numFmt numFmtId="164" formatCode="0.000"/>'
          '</numFmts><fonts count="3"><font><sz val="11"/><name val="Calibri"/></font>'
          '<font><b val="1"/><sz val="11"/><color auto="1"/><name val="Calibri"/></font>'
          '<font><u val="double"/><sz val="14"/><color rgb="FF1F6F2F"/><name val="Arial"/></font></fonts>'
          '<fills count="3"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/>'
          '</fill><fill><patternFill patternType="solid"><fgColor rgb="FF3366CC"/><bgColor indexed="64"/>'
          '</patternFill></fill></fills>'
          '<borders count="3"><border><left/><right/><top/><bottom/><diagonal/></border><border diagonalUp="1" '
          'diagonalDown="0"><left/><right/><top/><bottom/><diagonal style="thin"/></border><border><left '
          'style="thick"><color rgb="FFCC0000"/></left><right/><top/><bottom/><diagonal/></border></borders>'
          '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
          '<cellXfs count="3"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/><xf numFmtId="0" '
          'fontId="1" fillId="0" borderId="1" xfId="0" applyFont="1" applyBorder="1" applyAlignment="1" '
          'applyProtection="1"><alignment wrapText="1" shrinkToFit="0"/><protection locked="0" hidden="1"/></xf>'
          '<xf numFmtId="164" fontId="2" fillId="2" borderId="2" xfId="0" applyNumberFormat="1" applyFont="1" '
          'applyFill="1" applyBorder="1"/></cellXfs><cellStyles count="1"><cellStyle name="Normal" xfId="0" '
          'builtinId="0"/></cellStyles></styleSheet>' % MAIN)
STRINGS = (DECL + '<sst xmlns="%s" count="1" uniqueCount="1"><si><r><rPr><b/><color rgb="FFFF0000"/><sz val="11"/>'
           '<rFont val="Calibri"/></rPr><t>red</t></r><r><t xml:space="preserve"> plain</t></r></si></sst>' % MAIN)
SHEET = (DECL + '<worksheet xmlns="%s" xmlns:r="%s"><sheetPr><tabColor rgb="FF00AA00"/><outlinePr summaryBelow="0" summaryRight="1"/>'
         '<pageSetUpPr fitToPage="1"/></sheetPr><sheetViews><sheetView showGridLines="0" tabSelected="1" '
         'workbookViewId="0"/></sheetViews><sheetFormatPr defaultRowHeight="15"/><cols><col min="2" max="2" '
         'width="9" hidden="1" customWidth="1"/></cols><sheetData><row r="1"><c r="A1" s="1"><v>1</v></c>'
         '<c r="B1" s="2"><v>2</v></c><c r="C1"><f>A1+B1</f><v>3</v></c><c r="D1" t="s"><v>0</v></c></row><row r="2" hidden="1"><c r="A2">'
         '<v>4</v></c></row></sheetData><sheetProtection sheet="1"/><printOptions gridLines="1" headings="0" '
         'horizontalCentered="1" verticalCentered="0"/><pageMargins left="0.7" right="0.7" top="0.75" '
         'bottom="0.75" header="0.3" footer="0.3"/><pageSetup orientation="landscape" scale="50"/></worksheet>'
         % (MAIN, R))

# (file, part, attribute, the text of the base book, the text of the case)
CASES = [
    ("calc-mode-capitals", "xl/workbook.xml", "calcMode", 'calcMode="manual"', 'calcMode="MANUAL"'),
    ("calc-mode-blank", "xl/workbook.xml", "calcMode", 'calcMode="manual"', 'calcMode=" manual"'),
    ("calc-mode-empty", "xl/workbook.xml", "calcMode", 'calcMode="manual"', 'calcMode=""'),
    ("date-system", "xl/workbook.xml", "date1904", 'date1904="0"', 'date1904="undefined"'),
    ("bold", "xl/styles.xml", "val", '<b val="1"/>', '<b val="yes"/>'),
    ("automatic-colour", "xl/styles.xml", "auto", 'auto="1"', 'auto="TRUE"'),
    ("diagonal-up", "xl/styles.xml", "diagonalUp", 'diagonalUp="1"', 'diagonalUp="undefined"'),
    ("wrap-text", "xl/styles.xml", "wrapText", 'wrapText="1"', 'wrapText="undefined"'),
    ("shrink-to-fit", "xl/styles.xml", "shrinkToFit", 'shrinkToFit="0"', 'shrinkToFit="no"'),
    ("locked", "xl/styles.xml", "locked", 'locked="0"', 'locked="undefined"'),
    ("formula-hidden", "xl/styles.xml", "hidden", 'hidden="1"', 'hidden=""'),
    ("summary-below", "xl/worksheets/sheet1.xml", "summaryBelow", 'summaryBelow="0"', 'summaryBelow="undefined"'),
    ("fit-to-page", "xl/worksheets/sheet1.xml", "fitToPage", 'fitToPage="1"', 'fitToPage="undefined"'),
    ("grid-lines-shown", "xl/worksheets/sheet1.xml", "showGridLines", 'showGridLines="0"', 'showGridLines="off"'),
    ("column-hidden", "xl/worksheets/sheet1.xml", "hidden", 'width="9" hidden="1"', 'width="9" hidden="undefined"'),
    ("row-hidden", "xl/worksheets/sheet1.xml", "hidden", '<row r="2" hidden="1">', '<row r="2" hidden="undefined">'),
    ("sheet-protected", "xl/worksheets/sheet1.xml", "sheet", 'sheet="1"', 'sheet="undefined"'),
    ("grid-lines-printed", "xl/worksheets/sheet1.xml", "gridLines", 'gridLines="1"', 'gridLines="undefined"'),
    ("headings-printed", "xl/worksheets/sheet1.xml", "headings", 'headings="0"', 'headings="undefined"'),
    ("underline", "xl/styles.xml", "val", '<u val="double"/>', '<u val="twice"/>'),
    ("border-style", "xl/styles.xml", "style", 'style="thick"', 'style="heavy"'),
    ("font-size", "xl/styles.xml", "val", '<sz val="14"/>', '<sz val="big"/>'),
    ("number-format-id", "xl/styles.xml", "numFmtId", '<numFmt numFmtId="164"', '<numFmt numFmtId="x164"'),
]

# Values of a format outside their types that cost only themselves: (file,
# [(part, the text of the base book, the text of the book)], the load's
# message: the warning that names the first value the engine acts on, by
# the parts' order and then the document's, and counts the others; "ok"
# where the engine only carries the value).
UNREAD_AS = 'warning: %s in attribute %s of element %s (value "%s") in part /%s: it reads as not given'
STYLES_PART, SHEET_PART, BOOK_PART = "xl/styles.xml", "xl/worksheets/sheet1.xml", "xl/workbook.xml"
FONT_COLOUR = (STYLES_PART, '<color rgb="FF1F6F2F"/>', '<color rgb="FF1F6F2"/>')
BORDER_COLOUR = (STYLES_PART, '<color rgb="FFCC0000"/>', '<color rgb="FFCC000"/>')
FILL_COLOUR = (STYLES_PART, '<fgColor rgb="FF3366CC"/>', '<fgColor rgb="FF33"/>')
TAB_COLOUR = (SHEET_PART, '<tabColor rgb="FF00AA00"/>', '<tabColor rgb="FF00AA0"/>')
# A font's colour in the chosen branch of a block of markup compatibility
# (a Choice of the main namespace, which the engine reads), its Fallback
# giving the colour as it reads.
MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
FONT_COLOUR_IN_A_BLOCK = (STYLES_PART, '<color rgb="FF1F6F2F"/>',
                          '<mc:AlternateContent xmlns:mc="%s"><mc:Choice xmlns:m="%s" Requires="m"><color '
                          'rgb="FF1F6F2"/></mc:Choice><mc:Fallback><color rgb="FF1F6F2F"/></mc:Fallback>'
                          '</mc:AlternateContent>' % (MC, MAIN))
INVALID = "invalid value for its type"
LEFT_OUT = "warning: required attribute %s missing in element %s in part /%s: it reads as not given"
FONT_SIZE_LEFT_OUT = (STYLES_PART, '<sz val="14"/>', '<sz/>')
FONT_NAME_LEFT_OUT = (STYLES_PART, '<name val="Arial"/>', '<name/>')
UNREAD = [
    ("font-colour-of-seven-digits", [FONT_COLOUR], UNREAD_AS % (INVALID, "rgb", "color", "FF1F6F2", STYLES_PART)),
    ("fill-colour-of-two-bytes", [FILL_COLOUR],
     UNREAD_AS % ("value is too short", "rgb", "fgColor", "FF33", STYLES_PART)),
    ("border-colour-of-seven-digits", [BORDER_COLOUR], UNREAD_AS % (INVALID, "rgb", "color", "FFCC000", STYLES_PART)),
    # (A value the reader of a block reads as not given is the load's, as
    # any other.)
    ("font-colour-of-seven-digits-in-a-block", [FONT_COLOUR_IN_A_BLOCK],
     UNREAD_AS % (INVALID, "rgb", "color", "FF1F6F2", STYLES_PART)),
    # (The engine never reads a sheet's tab colour or a text run's
    # properties: it only carries them, and a colour there that is none of
    # its type's costs nothing and is no warning; it goes back as read.)
    ("tab-colour-of-seven-digits", [TAB_COLOUR], "ok"),
    ("run-colour-of-seven-digits", [("xl/sharedStrings.xml", '<color rgb="FFFF0000"/>', '<color rgb="FFFF000"/>')],
     "ok"),
    ("indexed-colour-in-letters", [(STYLES_PART, '<bgColor indexed="64"/>', '<bgColor indexed="auto"/>')],
     UNREAD_AS % (INVALID, "indexed", "bgColor", "auto", STYLES_PART)),
    ("format-font-in-letters", [(STYLES_PART, 'fontId="2"', 'fontId="two"')],
     UNREAD_AS % (INVALID, "fontId", "xf", "two", STYLES_PART)),
    ("column-width-in-letters", [(SHEET_PART, 'width="9"', 'width="wide"')],
     UNREAD_AS % (INVALID, "width", "col", "wide", SHEET_PART)),
    ("print-scale-in-letters", [(SHEET_PART, 'scale="50"', 'scale="half"')],
     UNREAD_AS % (INVALID, "scale", "pageSetup", "half", SHEET_PART)),
    ("active-tab-in-letters", [(BOOK_PART, 'activeTab="0"', 'activeTab="first"')],
     UNREAD_AS % (INVALID, "activeTab", "workbookView", "first", BOOK_PART)),
    # (Two values: the second is counted; three: the other two; one beside
    # a value the engine only carries: that one alone.)
    ("two-colours", [BORDER_COLOUR, FILL_COLOUR],
     UNREAD_AS % ("value is too short", "rgb", "fgColor", "FF33", STYLES_PART) +
     ", as does 1 more value that does not read as its type"),
    ("three-colours", [BORDER_COLOUR, FILL_COLOUR, FONT_COLOUR],
     UNREAD_AS % (INVALID, "rgb", "color", "FF1F6F2", STYLES_PART) +
     ", as do 2 more values that do not read as their types"),
    ("a-colour-beside-a-carried-one", [TAB_COLOUR, FONT_COLOUR],
     UNREAD_AS % (INVALID, "rgb", "color", "FF1F6F2", STYLES_PART)),
    # Required values left out whose absence the peers read as the default:
    # the default font's size (11) or name (Calibri), the baseline, General.
    ("font-size-without-value", [FONT_SIZE_LEFT_OUT], LEFT_OUT % ("val", "sz", STYLES_PART)),
    ("font-name-without-value", [FONT_NAME_LEFT_OUT], LEFT_OUT % ("val", "name", STYLES_PART)),
    ("vertical-alignment-without-value", [(STYLES_PART, '<u val="double"/>', '<u val="double"/><vertAlign/>')],
     LEFT_OUT % ("val", "vertAlign", STYLES_PART)),
    ("number-format-without-code", [(STYLES_PART, '<numFmt numFmtId="164" formatCode="0.000"/>',
                                     '<numFmt numFmtId="164"/>')], LEFT_OUT % ("formatCode", "numFmt", STYLES_PART)),
    # (Beside a colour that does not read: the first in the document named.)
    ("values-left-out-and-unread", [FONT_COLOUR, FONT_NAME_LEFT_OUT, FONT_SIZE_LEFT_OUT],
     LEFT_OUT % ("val", "sz", STYLES_PART) + ", as do 2 more values that do not read as their types"),
]

# What the module reads of the number format 164 and of the font of B1 where
# a book leaves a value out, or B1's format names its font in letters (the
# default font then; the rest read as the base book gives them).
READS = {"font-size-without-value": {"size": "11"}, "font-name-without-value": {"name": "Calibri"},
         "format-font-in-letters": {"size": "11", "name": "Calibri"},
         "number-format-without-code": {"code": "General"},
         "values-left-out-and-unread": {"size": "11", "name": "Calibri"}}
# The books openpyxl reads (it refuses the others, and their copies alike).
OPENPYXL_READS = {"font-size-without-value", "font-name-without-value", "vertical-alignment-without-value",
                  # (It passes over a block of markup compatibility, and
                  # reads the font without the block's colour.)
                  "font-colour-of-seven-digits-in-a-block"}


def reads(name):
    """(code, size, name): what the module reads of a book's number format
    164 and of the font of its cell B1."""
    read = dict({"code": "0.000", "size": "14", "name": "Arial"}, **READS.get(name, {}))
    return read["code"], read["size"], read["name"]


def parts(calc_mode):
    return {
        "[Content_Types].xml": DECL + (
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            '<Override PartName="/xl/workbook.xml" ContentType="%ssheet.main+xml"/>'
            '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="%sworksheet+xml"/>'
            '<Override PartName="/xl/styles.xml" ContentType="%sstyles+xml"/>'
            '<Override PartName="/xl/sharedStrings.xml" ContentType="%ssharedStrings+xml"/></Types>'
            % (SML, SML, SML, SML)),
        "_rels/.rels": DECL + (
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%s/officeDocument" Target="xl/workbook.xml"/></Relationships>' % R),
        "xl/_rels/workbook.xml.rels": DECL + (
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            '<Relationship Id="rId1" Type="%s/worksheet" Target="worksheets/sheet1.xml"/>'
            '<Relationship Id="rId2" Type="%s/styles" Target="styles.xml"/>'
            '<Relationship Id="rId3" Type="%s/sharedStrings" Target="sharedStrings.xml"/></Relationships>'
            % (R, R, R)),
        "xl/workbook.xml": WORKBOOK.replace("{calcMode}", calc_mode),
        "xl/styles.xml": STYLES,
        "xl/sharedStrings.xml": STRINGS,
        "xl/worksheets/sheet1.xml": SHEET,
    }


def write(path, contents):
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in contents.items():
            z.writestr(name, data)


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        sys.exit(2)
    folder = argv[1]
    manual = parts(' calcMode="manual"')
    write(os.path.join(folder, "manual.xlsx"), manual)
    write(os.path.join(folder, "automatic.xlsx"), parts(""))
    for name, part, attribute, was, now in CASES:
        contents = dict(manual)
        if contents[part].count(was) != 1:
            print("FAIL the base book gives %s once in %s" % (was, part))
            sys.exit(1)
        contents[part] = contents[part].replace(was, now)
        write(os.path.join(folder, name + ".xlsx"), contents)
        print("CASE\t%s.xlsx\t/%s\t%s" % (name, part, attribute))
    for name, changes, message in UNREAD:
        contents = dict(manual)
        for part, was, now in changes:
            if contents[part].count(was) != 1:
                print("FAIL the base book gives %s once in %s" % (was, part))
                sys.exit(1)
            contents[part] = contents[part].replace(was, now)
        write(os.path.join(folder, name + ".xlsx"), contents)
        print("UNREAD\t%s.xlsx\t%s" % (name, message))
        print("READS\t%s.xlsx\t%s\t%s\t%s" % ((name,) + reads(name)))
    checklib.end("%d cases, %d books of values read as not given" % (len(CASES), len(UNREAD)))


if __name__ == "__main__":
    main(sys.argv)
