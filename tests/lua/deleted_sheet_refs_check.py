#!/usr/bin/env python3
"""Makes and checks the book of deleted_sheet_refs_test.lua.

Usage:
  deleted_sheet_refs_check.py build FOLDER
      writes FOLDER/names-other.xlsx byte for byte (and FOLDER/names-other.xls,
      the book as LibreOffice saves it as .xls): a sheet "Main" whose
      formulas name the sheet "Other" and its table "Things" in every place
      a book holds formulas (a cell, a list validation, a formula
      conditional format and one of the newer kind, a sparkline, a chart's
      series and title, an internal hyperlink, a defined name), each beside
      one that names only "Main"; "Other" holds the cells and the table.
      It writes FOLDER/forms.xlsx too: a sheet "Main" whose formulas name
      the sheet "Σίσυφος" and its table "Things" in each form an XML reader
      or an application reads as a reference to them (a CDATA section, a
      comment or a processing instruction inside the formula's element,
      another letter case, a bare table name) in each place a book holds
      formulas (cells, defined names, validations, conditional formats and
      those of the extension list, sparklines, hyperlinks, a chart in UTF-8
      and one in UTF-16, a table of "Main" in UTF-16), each beside a string
      that holds the name and a reference to the sheet "Σίσυφος2", whose
      name begins with it.
      And FOLDER/blocks.xlsx: sheets "Main", "S2", "Gone", "Last", "Row",
      "Value" and "Items", whose formulas name "Gone" in the branch of a
      block of markup compatibility that LibreOffice takes (a Choice that
      Requires x12ac) and the engine does not (it takes the Fallback): cells
      in a block of cells, in a block of rows, in blocks whose chosen branch
      holds nothing (among the cells and among the rows), in a block nested
      in a Choice, in both branches, in a sheet whose only such block is one
      of rows (with a conditional format and a data validation in blocks the
      worksheet keeps whole), in a block around a sheet's whole sheet data,
      in a sheet whose only block is one kept among a row's cells ("Row"),
      and in a block around a cell's value, alone on its sheet ("Value");
      conditional formats, their rules, data validations, hyperlinks and
      extensions standing in blocks, and a data validation in a block kept
      among the others ("Items"); defined names in blocks, one naming "Gone"
      in its Choice alone, one of the scope of "Gone" there, one of the
      scope of "Last" there (the Fallback's global), and one in a Choice
      whose Fallback holds nothing.
  deleted_sheet_refs_check.py check FACTS WORK
      checks the copies the test saved after deleting "Other" (facts
      "deleted" <original> <copy>, "cell" <copy> <row> <col> <openpyxl
      value> <LibreOffice shows>; "xls" <original> <copy> and "xlscell"
      <copy> <row> <col> <LibreOffice shows> for the .xls book):
        - no part of the copy names "Other" or "Things", and each place
          holds #REF! where the reference stood, as openpyxl reads it; what
          names "Main" stays;
        - the chart part is the original's with those formulas alone
          changed, its cached values kept;
        - Gnumeric converts the copy without a message it does not give for
          the original;
        - openpyxl and LibreOffice read the cells of "Main" as the facts say;
        - the .xls copy: Gnumeric converts it without a new message, and
          LibreOffice shows its cells as it shows those of the .xlsx copy.
      and the copies of forms.xlsx the test saved after deleting "Σίσυφος"
      (facts "forms" <original> <copy>, "formcell" <copy> <row> <col>
      <openpyxl value> <LibreOffice shows>):
        - no part of the copy, read as XML, names "Σίσυφος" in any letter
          case or "Things" but for the strings and "Σίσυφος2";
        - each formula reads as the table FORMS says, as openpyxl and the
          XML reader read it; the charts and the table are the originals,
          in their encodings, with those formulas alone changed;
        - Gnumeric converts the copy without a message it does not give for
          the original, and openpyxl and LibreOffice read its cells as the
          facts say.
      and the copies of blocks.xlsx the test saved after deleting "Gone"
      (facts "blocks" <copy>, "blockcell" <copy> <sheet> <row> <col>
      <LibreOffice shows>): no text of any part, read as XML, names "Gone",
      in any branch, and each sheet holds the rewritten formulas the table
      BLOCKS_AFTER gives; every defined name in every branch is of the
      scope of a sheet left, the name of "Last" of its place now, and holds
      #REF! where it named "Gone"; LibreOffice, which takes the Choices,
      shows the cells of each sheet as the facts say (#REF! where a branch
      named "Gone");
      and the books of two sheet names the test saved after deleting one
      (facts "namecell" <copy> <row> <col> <LibreOffice shows>): LibreOffice
      shows the cell of the formula that named the other name, or #REF!
      where both were one name.

Ends with the closing END line of tests/tools/checklib.py.
"""
import collections
import csv
import os
import re
import sys
import warnings
import zipfile
from xml.etree import ElementTree

sys.path.insert(0, os.environ.get("CELVO_TOOLS", os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools")))
import checklib  # noqa: E402

MAIN_NS = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
R_NS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
REL_NS = "http://schemas.openxmlformats.org/package/2006/relationships"
X14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main"
XM = "http://schemas.microsoft.com/office/excel/2006/main"
CT = "application/vnd.openxmlformats-officedocument."

CONTENT_TYPES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
    '<Default Extension="xml" ContentType="application/xml"/>'
    '<Override PartName="/xl/workbook.xml" ContentType="' + CT + 'spreadsheetml.sheet.main+xml"/>'
    '<Override PartName="/xl/worksheets/sheet1.xml" ContentType="' + CT + 'spreadsheetml.worksheet+xml"/>'
    '<Override PartName="/xl/worksheets/sheet2.xml" ContentType="' + CT + 'spreadsheetml.worksheet+xml"/>'
    '<Override PartName="/xl/styles.xml" ContentType="' + CT + 'spreadsheetml.styles+xml"/>'
    '<Override PartName="/xl/sharedStrings.xml" ContentType="' + CT + 'spreadsheetml.sharedStrings+xml"/>'
    '<Override PartName="/xl/drawings/drawing1.xml" ContentType="' + CT + 'drawing+xml"/>'
    '<Override PartName="/xl/charts/chart1.xml" ContentType="' + CT + 'drawingml.chart+xml"/>'
    '<Override PartName="/xl/tables/table1.xml" ContentType="' + CT + 'spreadsheetml.table+xml"/>'
    '</Types>')


def rels(*items):
    out = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="%s">' % REL_NS
    for rid, kind, target in items:
        out += '<Relationship Id="%s" Type="%s/%s" Target="%s"/>' % (rid, R_NS, kind, target)
    return out + "</Relationships>"


WORKBOOK = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<workbook xmlns="%s" xmlns:r="%s"><bookViews><workbookView/></bookViews><sheets>'
    '<sheet name="Main" sheetId="1" r:id="rId1"/><sheet name="Other" sheetId="2" r:id="rId2"/></sheets>'
    '<definedNames><definedName name="Gone">Other!$A$1:$A$3</definedName>'
    '<definedName name="Kept">Main!$A$1:$A$3</definedName></definedNames>'
    '<calcPr calcId="191029"/></workbook>' % (MAIN_NS, R_NS))

STYLES = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<styleSheet xmlns="%s"><fonts count="1"><font><sz val="11"/><name val="Calibri"/></font></fonts>'
    '<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"/></fill>'
    '</fills><borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>'
    '<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>'
    '<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>'
    '<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>'
    '<dxfs count="1"><dxf><font><b/></font></dxf></dxfs></styleSheet>' % MAIN_NS)

STRINGS = ["Item", "Qty", "x", "y", "go", "back"]
SHARED = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<sst xmlns="%s" count="%d" uniqueCount="%d">%s</sst>'
    % (MAIN_NS, len(STRINGS), len(STRINGS), "".join("<si><t>%s</t></si>" % s for s in STRINGS)))

# The sheet that names "Other": each formula beside one that does not.
MAIN = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<worksheet xmlns="%s" xmlns:r="%s" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
    'xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" mc:Ignorable="x14ac">'
    '<dimension ref="A1:E4"/><sheetData>'
    '<row r="1"><c r="A1"><v>10</v></c><c r="B1"><f>Other!A1*2</f><v>2</v></c>'
    '<c r="E1" t="s"><v>4</v></c></row>'
    '<row r="2"><c r="A2"><v>20</v></c><c r="B2"><f>SUM(Things[Qty])</f><v>9</v></c>'
    '<c r="E2" t="s"><v>5</v></c></row>'
    '<row r="3"><c r="A3"><v>30</v></c><c r="B3"><f>SUM(A1:A3)</f><v>60</v></c></row>'
    '<row r="4"><c r="B4"><f>SUM(Gone)+SUM(Kept)</f><v>66</v></c></row>'
    '</sheetData>'
    '<conditionalFormatting sqref="A1:A3"><cfRule type="expression" dxfId="0" priority="1">'
    '<formula>A1&gt;Other!$A$1</formula></cfRule><cfRule type="expression" dxfId="0" priority="2">'
    '<formula>A1&gt;15</formula></cfRule></conditionalFormatting>'
    '<dataValidations count="2"><dataValidation type="list" allowBlank="1" sqref="C1">'
    '<formula1>Other!$A$1:$A$3</formula1></dataValidation><dataValidation type="list" allowBlank="1" sqref="C2">'
    '<formula1>$A$1:$A$3</formula1></dataValidation></dataValidations>'
    '<hyperlinks><hyperlink ref="E1" location="Other!A1" display="go"/>'
    '<hyperlink ref="E2" location="Main!A1" display="back"/></hyperlinks>'
    '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
    '<drawing r:id="rId1"/>'
    '<extLst><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}" xmlns:x14="%s">'
    '<x14:conditionalFormattings><x14:conditionalFormatting xmlns:xm="%s">'
    '<x14:cfRule type="expression" priority="3" id="{3F2A5D3C-0000-4000-8000-000000000001}">'
    '<xm:f>A1&lt;Other!$A$2</xm:f><x14:dxf><font><i/></font></x14:dxf></x14:cfRule>'
    '<xm:sqref>A1:A3</xm:sqref></x14:conditionalFormatting></x14:conditionalFormattings></ext>'
    '<ext uri="{05C60535-1F16-4fd2-B633-F4F36F0B64E0}" xmlns:x14="%s">'
    '<x14:sparklineGroups xmlns:xm="%s"><x14:sparklineGroup displayEmptyCellsAs="gap">'
    '<x14:colorSeries rgb="FF376092"/><x14:sparklines>'
    '<x14:sparkline><xm:f>Other!A1:A3</xm:f><xm:sqref>D1</xm:sqref></x14:sparkline>'
    '<x14:sparkline><xm:f>Main!A1:A3</xm:f><xm:sqref>D2</xm:sqref></x14:sparkline>'
    '</x14:sparklines></x14:sparklineGroup></x14:sparklineGroups></ext></extLst>'
    '</worksheet>' % (MAIN_NS, R_NS, X14, XM, X14, XM))

OTHER = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<worksheet xmlns="%s" xmlns:r="%s"><dimension ref="A1:E3"/><sheetData>'
    '<row r="1"><c r="A1"><v>1</v></c><c r="D1" t="s"><v>0</v></c><c r="E1" t="s"><v>1</v></c></row>'
    '<row r="2"><c r="A2"><v>2</v></c><c r="D2" t="s"><v>2</v></c><c r="E2"><v>4</v></c></row>'
    '<row r="3"><c r="A3"><v>3</v></c><c r="D3" t="s"><v>3</v></c><c r="E3"><v>5</v></c></row>'
    '</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
    '<tableParts count="1"><tablePart r:id="rId1"/></tableParts></worksheet>' % (MAIN_NS, R_NS))

TABLE = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<table xmlns="%s" id="1" name="Things" displayName="Things" ref="D1:E3" totalsRowShown="0">'
    '<autoFilter ref="D1:E3"/><tableColumns count="2"><tableColumn id="1" name="Item"/>'
    '<tableColumn id="2" name="Qty"/></tableColumns>'
    '<tableStyleInfo name="TableStyleMedium2" showFirstColumn="0" showLastColumn="0" showRowStripes="1" '
    'showColumnStripes="0"/></table>' % MAIN_NS)

DRAWING = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><xdr:twoCellAnchor>'
    '<xdr:from><xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from>'
    '<xdr:to><xdr:col>12</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>15</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>'
    '<xdr:graphicFrame macro=""><xdr:nvGraphicFramePr><xdr:cNvPr id="2" name="Chart 1"/><xdr:cNvGraphicFramePr/>'
    '</xdr:nvGraphicFramePr><xdr:xfrm><a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic>'
    '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">'
    '<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" xmlns:r="%s" r:id="rId1"/>'
    '</a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>' % R_NS)


def series(index, ref, values):
    pts = "".join('<c:pt idx="%d"><c:v>%s</c:v></c:pt>' % (i, v) for i, v in enumerate(values))
    return ('<c:ser><c:idx val="%d"/><c:order val="%d"/><c:val><c:numRef><c:f>%s</c:f><c:numCache>'
            '<c:formatCode>General</c:formatCode><c:ptCount val="%d"/>%s</c:numCache></c:numRef></c:val></c:ser>'
            % (index, index, ref, len(values), pts))


CHART = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" '
    'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="%s"><c:chart>'
    '<c:title><c:tx><c:strRef><c:f>Other!$D$1</c:f><c:strCache><c:ptCount val="1"/><c:pt idx="0"><c:v>Item</c:v>'
    '</c:pt></c:strCache></c:strRef></c:tx><c:overlay val="0"/></c:title><c:autoTitleDeleted val="0"/>'
    '<c:plotArea><c:layout/><c:barChart><c:barDir val="col"/><c:grouping val="clustered"/><c:varyColors val="0"/>'
    '%s%s<c:axId val="1"/><c:axId val="2"/></c:barChart>'
    '<c:catAx><c:axId val="1"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/>'
    '<c:axPos val="b"/><c:crossAx val="2"/></c:catAx>'
    '<c:valAx><c:axId val="2"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/>'
    '<c:axPos val="l"/><c:crossAx val="1"/></c:valAx></c:plotArea><c:plotVisOnly val="1"/></c:chart>'
    '</c:chartSpace>' % (R_NS, series(0, "Other!$A$1:$A$3", [1, 2, 3]), series(1, "Main!$A$1:$A$3", [10, 20, 30])))

# The chart's formulas after "Other" is deleted.
CHART_AFTER = CHART.replace("<c:f>Other!$D$1</c:f>", "<c:f>#REF!</c:f>").replace(
    "<c:f>Other!$A$1:$A$3</c:f>", "<c:f>#REF!</c:f>")


# ---- forms.xlsx: every form of a reference to the deleted sheet -----------

GONE = "Σίσυφος"
SIBLING = "Σίσυφος2"
STRING = "\"'Σίσυφος'!A1\""

# The forms of a formula: its text in the markup, and what it reads once the
# sheet is deleted. A reference, then the texts that stay (item by item: a
# string that holds the name, a sheet whose name begins with it).
FORMS = [
    ("cdata", "<![CDATA['Σίσυφος'!$A$1:$A$3]]>", "#REF!"),
    ("comment", "'Σίσυφος'!$A$1:$A$3<!-- x -->", "#REF!"),
    ("pi", "'Σίσυφος'!$A$1<?pi x?>", "#REF!"),
    ("case", "'ΣΊΣΥΦΟΣ'!$A$1:$A$3", "#REF!"),
    ("bare table", "Things", "#REF!"),
    ("string", "LEN(%s)" % STRING.replace('"', "&quot;"), "LEN(%s)" % STRING),
    ("sibling", "'Σίσυφος2'!$A$1:$A$3", "'Σίσυφος2'!$A$1:$A$3"),
]
# The forms a range stands in (a chart's series, a sparkline's source).
RANGE_FORMS = [f for f in FORMS if f[0] != "string"]


def condition(text):
    """A formula that is true or false over a form, for validations and
    conditional formats (its text as the markup holds it)."""
    return "COUNT(%s)&gt;0" % text


def condition_read(text):
    return "COUNT(%s)>0" % text


def unmarked(markup):
    """The text an XML reader gives of a form's markup."""
    return re.sub(r"<!--.*?-->|<\?.*?\?>", "", markup.replace("<![CDATA[", "").replace("]]>", "")).replace(
        "&quot;", '"').replace("&gt;", ">")


def forms_main():
    cells = [
        '<row r="%d"><c r="A%d"><v>%d</v></c>%s</row>' % (r, r, 10 * r, extra)
        for r, extra in enumerate([
            "<c r=\"B1\"><f>'ΣΊΣΥΦΟΣ'!A1*2</f><v>2</v></c>",
            "<c r=\"B2\"><f>ROWS(Things)</f><v>3</v></c>",
            "<c r=\"B3\"><f>LEN(%s)</f><v>12</v></c>" % STRING.replace('"', "&quot;"),
            "<c r=\"B4\"><f>'Σίσυφος2'!A1</f><v>7</v></c>",
            "<c r=\"B5\"><f>TableRows+Kept</f><v>10</v></c>",
            "<c r=\"B6\"><f>SUM(Gone)</f><v>6</v></c>",
            "<c r=\"B7\"><f>SUM(ThingsToo)</f><v>6</v></c>",
        ], 1)]
    rules = "".join(
        '<cfRule type="expression" dxfId="0" priority="%d"><formula>%s</formula></cfRule>' % (i + 1, condition(f[1]))
        for i, f in enumerate(FORMS))
    validations = "".join(
        '<dataValidation type="custom" allowBlank="1" sqref="C%d"><formula1>%s</formula1></dataValidation>'
        % (i + 1, condition(f[1])) for i, f in enumerate(FORMS))
    links = [("'ΣΊΣΥΦΟΣ'!A1", "case"), ("Things", "table"), ("'Σίσυφος2'!A1", "sibling")]
    hyperlinks = "".join('<hyperlink ref="E%d" location="%s" display="%s"/>' % (i + 1, loc, d)
                         for i, (loc, d) in enumerate(links))
    x14_rules = "".join(
        '<x14:cfRule type="expression" priority="%d" id="{3F2A5D3C-0000-4000-8000-00000000001%d}">'
        '<xm:f>%s</xm:f><x14:dxf><font><i/></font></x14:dxf></x14:cfRule>' % (20 + i, i, condition(f[1]))
        for i, f in enumerate(FORMS))
    sparklines = "".join(
        '<x14:sparkline><xm:f>%s</xm:f><xm:sqref>F%d</xm:sqref></x14:sparkline>' % (f[1], i + 1)
        for i, f in enumerate(RANGE_FORMS) if f[0] != "bare table")
    return (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<worksheet xmlns="%s" xmlns:r="%s" xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006" '
        'xmlns:x14ac="http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac" mc:Ignorable="x14ac">'
        '<dimension ref="A1:H7"/><sheetData>%s</sheetData>'
        '<conditionalFormatting sqref="A1:A3">%s</conditionalFormatting>'
        '<dataValidations count="%d">%s</dataValidations>'
        '<hyperlinks>%s</hyperlinks>'
        '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
        '<drawing r:id="rId1"/><tableParts count="1"><tablePart r:id="rId2"/></tableParts>'
        '<extLst><ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}" xmlns:x14="%s">'
        '<x14:conditionalFormattings><x14:conditionalFormatting xmlns:xm="%s">%s'
        '<xm:sqref>A1:A3</xm:sqref></x14:conditionalFormatting></x14:conditionalFormattings></ext>'
        '<ext uri="{05C60535-1F16-4fd2-B633-F4F36F0B64E0}" xmlns:x14="%s">'
        '<x14:sparklineGroups xmlns:xm="%s"><x14:sparklineGroup displayEmptyCellsAs="gap">'
        '<x14:colorSeries rgb="FF376092"/><x14:sparklines>%s</x14:sparklines></x14:sparklineGroup>'
        '</x14:sparklineGroups></ext></extLst></worksheet>'
        % (MAIN_NS, R_NS, "".join(cells), rules, len(FORMS), validations, hyperlinks, X14, XM, x14_rules, X14, XM,
           sparklines))


FORMS_WORKBOOK = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<workbook xmlns="%s" xmlns:r="%s"><bookViews><workbookView/></bookViews><sheets>'
    '<sheet name="Main" sheetId="1" r:id="rId1"/><sheet name="Σίσυφος" sheetId="2" r:id="rId2"/>'
    '<sheet name="Σίσυφος2" sheetId="3" r:id="rId5"/></sheets>'
    "<definedNames><definedName name=\"Gone\">'ΣΊΣΥΦΟΣ'!$A$1:$A$3</definedName>"
    '<definedName name="Kept">\'Σίσυφος2\'!$A$1</definedName>'
    '<definedName name="TableRows">ROWS(THINGS)</definedName>'
    '<definedName name="ThingsToo">Things</definedName></definedNames>'
    '<calcPr calcId="191029"/></workbook>' % (MAIN_NS, R_NS))

# The names' texts after the delete, as openpyxl reads them.
FORMS_NAMES = {"Gone": "#REF!", "Kept": "'Σίσυφος2'!$A$1", "TableRows": "ROWS(#REF!)", "ThingsToo": "#REF!"}

FORMS_GONE = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<worksheet xmlns="%s" xmlns:r="%s"><dimension ref="A1:E3"/><sheetData>'
    '<row r="1"><c r="A1"><v>1</v></c><c r="D1" t="s"><v>0</v></c><c r="E1" t="s"><v>1</v></c></row>'
    '<row r="2"><c r="A2"><v>2</v></c><c r="D2" t="s"><v>2</v></c><c r="E2"><v>4</v></c></row>'
    '<row r="3"><c r="A3"><v>3</v></c><c r="D3" t="s"><v>3</v></c><c r="E3"><v>5</v></c></row>'
    '</sheetData><pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/>'
    '<tableParts count="1"><tablePart r:id="rId1"/></tableParts></worksheet>' % (MAIN_NS, R_NS))

FORMS_SIBLING = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<worksheet xmlns="%s"><dimension ref="A1:A3"/><sheetData>'
    '<row r="1"><c r="A1"><v>7</v></c></row><row r="2"><c r="A2"><v>8</v></c></row>'
    '<row r="3"><c r="A3"><v>9</v></c></row></sheetData>'
    '<pageMargins left="0.7" right="0.7" top="0.75" bottom="0.75" header="0.3" footer="0.3"/></worksheet>'
    % MAIN_NS)

# A table of "Main" whose calculated columns and totals hold each form.
def forms_table(texts, totals):
    columns = "".join(
        '<tableColumn id="%d" name="V%d"%s><calculatedColumnFormula>%s</calculatedColumnFormula></tableColumn>'
        % (i + 1, i + 1, ' totalsRowFunction="custom"' if i == 0 else "", t) for i, t in enumerate(texts))
    columns = columns.replace("</calculatedColumnFormula></tableColumn>",
                              "</calculatedColumnFormula><totalsRowFormula>%s</totalsRowFormula></tableColumn>"
                              % totals, 1)
    return (
        '<?xml version="1.0" encoding="UTF-16" standalone="yes"?>\n'
        '<table xmlns="%s" id="2" name="Tally" displayName="Tally" ref="H10:N12" totalsRowShown="0">'
        '<autoFilter ref="H10:N12"/><tableColumns count="%d">%s</tableColumns>'
        '<tableStyleInfo name="TableStyleMedium2" showFirstColumn="0" showLastColumn="0" showRowStripes="1" '
        'showColumnStripes="0"/></table>' % (MAIN_NS, len(texts), columns))


FORMS_TABLE = forms_table(["COUNT(%s)" % f[1] for f in FORMS], "ROWS(Things)")
# An element whose formula changed is written anew; the others stay as they
# were written.
FORMS_TABLE_AFTER = forms_table(["COUNT(%s)" % (f[2] if f[1] != f[2] and f[0] != "string" else f[1])
                                 for f in FORMS], "ROWS(#REF!)")


def forms_chart(texts):
    sers = "".join(series(i, t, [1, 2, 3]) for i, t in enumerate(texts))
    return (
        '<c:chartSpace xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" '
        'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="%s"><c:chart>'
        '<c:title><c:tx><c:strRef><c:f>%s</c:f><c:strCache><c:ptCount val="1"/><c:pt idx="0"><c:v>Größe</c:v>'
        '</c:pt></c:strCache></c:strRef></c:tx><c:overlay val="0"/></c:title><c:autoTitleDeleted val="0"/>'
        '<c:plotArea><c:layout/><c:barChart><c:barDir val="col"/><c:grouping val="clustered"/><c:varyColors val="0"/>'
        '%s<c:axId val="1"/><c:axId val="2"/></c:barChart>'
        '<c:catAx><c:axId val="1"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/>'
        '<c:axPos val="b"/><c:crossAx val="2"/></c:catAx>'
        '<c:valAx><c:axId val="2"/><c:scaling><c:orientation val="minMax"/></c:scaling><c:delete val="0"/>'
        '<c:axPos val="l"/><c:crossAx val="1"/></c:valAx></c:plotArea><c:plotVisOnly val="1"/></c:chart>'
        '</c:chartSpace>' % (R_NS, texts[0], sers))


# The two charts: in UTF-8, and in UTF-16 (little-endian, with its mark).
# The title holds the processing instruction's form, the series each form.
def chart_bytes(texts, encoding):
    declared = "UTF-8" if encoding == "utf-8" else "UTF-16"
    text = '<?xml version="1.0" encoding="%s" standalone="yes"?>\r\n' % declared + forms_chart(texts)
    return text.encode("utf-8") if encoding == "utf-8" else b"\xff\xfe" + text.encode("utf-16-le")


CHART_FORMS = [f[1] for f in RANGE_FORMS]
CHART_FORMS_AFTER = [f[2] if f[1] != f[2] else f[1] for f in RANGE_FORMS]


def table_bytes(text):
    return b"\xfe\xff" + text.encode("utf-16-be")


def forms_drawing():
    def anchor(n, rid, row):
        return (
            '<xdr:twoCellAnchor><xdr:from><xdr:col>9</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>%d</xdr:row>'
            '<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>15</xdr:col><xdr:colOff>0</xdr:colOff>'
            '<xdr:row>%d</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:graphicFrame macro=""><xdr:nvGraphicFramePr>'
            '<xdr:cNvPr id="%d" name="Chart %d"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm>'
            '<a:off x="0" y="0"/><a:ext cx="0" cy="0"/></xdr:xfrm><a:graphic>'
            '<a:graphicData uri="http://schemas.openxmlformats.org/drawingml/2006/chart">'
            '<c:chart xmlns:c="http://schemas.openxmlformats.org/drawingml/2006/chart" xmlns:r="%s" r:id="%s"/>'
            '</a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>'
            % (row, row + 12, n + 1, n, R_NS, rid))
    return (
        '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
        '<xdr:wsDr xmlns:xdr="http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing" '
        'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">%s%s</xdr:wsDr>'
        % (anchor(1, "rId1", 14), anchor(2, "rId2", 28)))


FORMS_CONTENT_TYPES = CONTENT_TYPES.replace(
    '<Override PartName="/xl/tables/table1.xml"',
    '<Override PartName="/xl/worksheets/sheet3.xml" ContentType="' + CT + 'spreadsheetml.worksheet+xml"/>'
    '<Override PartName="/xl/charts/chart2.xml" ContentType="' + CT + 'drawingml.chart+xml"/>'
    '<Override PartName="/xl/tables/table2.xml" ContentType="' + CT + 'spreadsheetml.table+xml"/>'
    '<Override PartName="/xl/tables/table1.xml"')


def build_forms(folder):
    parts = [
        ("[Content_Types].xml", FORMS_CONTENT_TYPES),
        ("_rels/.rels", rels(("rId1", "officeDocument", "xl/workbook.xml"))),
        ("xl/workbook.xml", FORMS_WORKBOOK),
        ("xl/_rels/workbook.xml.rels", rels(("rId1", "worksheet", "worksheets/sheet1.xml"),
                                           ("rId2", "worksheet", "worksheets/sheet2.xml"),
                                           ("rId5", "worksheet", "worksheets/sheet3.xml"),
                                           ("rId3", "styles", "styles.xml"),
                                           ("rId4", "sharedStrings", "sharedStrings.xml"))),
        ("xl/styles.xml", STYLES),
        ("xl/sharedStrings.xml", SHARED),
        ("xl/worksheets/sheet1.xml", forms_main()),
        ("xl/worksheets/_rels/sheet1.xml.rels", rels(("rId1", "drawing", "../drawings/drawing1.xml"),
                                                    ("rId2", "table", "../tables/table2.xml"))),
        ("xl/worksheets/sheet2.xml", FORMS_GONE),
        ("xl/worksheets/_rels/sheet2.xml.rels", rels(("rId1", "table", "../tables/table1.xml"))),
        ("xl/worksheets/sheet3.xml", FORMS_SIBLING),
        ("xl/tables/table1.xml", TABLE),
        ("xl/tables/table2.xml", table_bytes(FORMS_TABLE)),
        ("xl/drawings/drawing1.xml", forms_drawing()),
        ("xl/drawings/_rels/drawing1.xml.rels", rels(("rId1", "chart", "../charts/chart1.xml"),
                                                    ("rId2", "chart", "../charts/chart2.xml"))),
        ("xl/charts/chart1.xml", chart_bytes(CHART_FORMS, "utf-8")),
        ("xl/charts/chart2.xml", chart_bytes(CHART_FORMS, "utf-16")),
    ]
    path = os.path.join(folder, "forms.xlsx")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, data in parts:
            z.writestr(name, data if isinstance(data, bytes) else data.encode("utf-8"))


# ---- blocks.xlsx: references in the branches of blocks of markup compatibility ----

MC_NS = "http://schemas.openxmlformats.org/markup-compatibility/2006"
X12AC = "http://schemas.microsoft.com/office/spreadsheetml/2011/1/ac"
BLOCK_SHEETS = ["Main", "S2", "Gone", "Last", "Row", "Value", "Items"]


def block(choice, fallback):
    """A block whose Choice LibreOffice takes and the engine does not."""
    return ('<mc:AlternateContent><mc:Choice Requires="x12ac">%s</mc:Choice><mc:Fallback>%s</mc:Fallback>'
            '</mc:AlternateContent>' % (choice, fallback))


def block_cell(ref, formula=None, value=None):
    return '<c r="%s">%s%s</c>' % (ref, "<f>%s</f>" % formula if formula else "",
                                   "<v>%s</v>" % value if value is not None else "")


def block_sheet(rows, after=""):
    """A worksheet of those rows, and of the markup `after` its sheet data."""
    return ('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet xmlns="%s" xmlns:r="%s" '
            'xmlns:mc="%s" xmlns:x12ac="%s" mc:Ignorable="x12ac"><sheetData>%s</sheetData>%s</worksheet>'
            % (MAIN_NS, R_NS, MC_NS, X12AC, rows, after))


# The cells of "Main" (A1 of "S2" holds 2, of "Gone" 3, of "Last" 4). The
# Choices hold no results, so that LibreOffice computes them.
BLOCKS_MAIN = block_sheet(
    # B1: the Fallback names "S2" (a block of cells); C1: the name N1.
    '<row r="1">' + block_cell("A1", value=1) + block(block_cell("B1", "Gone!A1*2"), block_cell("B1", "S2!A1*2", 4))
    + block_cell("C1", "N1", 2) + '</row>'
    # B2: the Fallback holds a number.
    + '<row r="2">' + block(block_cell("B2", "Gone!A1+2"), block_cell("B2", value=5)) + '</row>'
    # Row 3: a block of rows.
    + block('<row r="3">' + block_cell("B3", "Gone!A1+4") + '</row>', '<row r="3">' + block_cell("B3", value=7)
            + '</row>')
    # B4: a block among the cells whose Fallback holds nothing; row 5 the
    # same among the rows.
    + '<row r="4">' + block_cell("A4", value=1) + block(block_cell("B4", "Gone!A1+5"), "") + '</row>'
    + block('<row r="5">' + block_cell("B5", "Gone!A1+6") + '</row>', "")
    # B6: a block in a Choice.
    + '<row r="6">' + block(block(block_cell("B6", "Gone!A1+7"), block_cell("B6", value=8)), block_cell("B6", value=8))
    + '</row>'
    # B7: both branches name it.
    + '<row r="7">' + block(block_cell("B7", "Gone!A1*3"), block_cell("B7", "Gone!A1*3", 9)) + '</row>')


def defined(name, text, scope=None):
    return '<definedName name="%s"%s>%s</definedName>' % (
        name, "" if scope is None else ' localSheetId="%d"' % scope, text)


BLOCKS_WORKBOOK = (
    '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
    '<workbook xmlns="%s" xmlns:r="%s" xmlns:mc="%s" xmlns:x12ac="%s" mc:Ignorable="x12ac"><bookViews><workbookView/>'
    '</bookViews><sheets>%s</sheets><definedNames>%s</definedNames></workbook>' % (
        MAIN_NS, R_NS, MC_NS, X12AC,
        "".join('<sheet name="%s" sheetId="%d" r:id="rId%d"/>' % (n, i + 1, i + 1) for i, n in enumerate(BLOCK_SHEETS)),
        block(defined("N1", "Gone!$A$1"), defined("N1", "S2!$A$1"))
        + block(defined("N2", "Gone!$A$1", 2), defined("N2", "S2!$A$1", 1))
        + block(defined("N3", "Last!$A$1", 3), defined("N3", "Last!$A$1"))
        + block(defined("N4", "Gone!$B$1"), "")))


def block_condition(ref, priority, formula):
    return ('<conditionalFormatting sqref="%s">%s</conditionalFormatting>' % (ref, block_rule(priority, formula)))


def block_rule(priority, formula):
    return '<cfRule type="expression" priority="%d"><formula>%s</formula></cfRule>' % (priority, formula)


def block_validation(ref, formula):
    return ('<dataValidation type="list" allowBlank="1" sqref="%s"><formula1>%s</formula1></dataValidation>'
            % (ref, formula))


def block_extension(ref, formula):
    """An extension of a conditional format of the newer kind."""
    return ('<ext uri="{78C0D931-6437-407d-A8EE-F0AAD7539E65}" xmlns:x14="%s"><x14:conditionalFormattings>'
            '<x14:conditionalFormatting xmlns:xm="%s"><x14:cfRule type="expression" priority="9" '
            'id="{3F2A5D3C-0000-4000-8000-000000000009}"><xm:f>%s</xm:f><x14:dxf><font><i/></font></x14:dxf>'
            '</x14:cfRule><xm:sqref>%s</xm:sqref></x14:conditionalFormatting></x14:conditionalFormattings></ext>'
            % (X14, XM, formula, ref))


# "S2": a block of rows and, after the sheet data, blocks whose Fallback
# holds nothing (the worksheet keeps them whole) that hold a conditional
# format and a data validation. "Last": its whole sheet data in a block.
BLOCKS_S2 = block_sheet(
    '<row r="1">' + block_cell("A1", value=2) + '</row>'
    + block('<row r="2">' + block_cell("B2", "Gone!A1") + '</row>', '<row r="2">' + block_cell("B2", value=1)
            + '</row>'),
    block(block_condition("A1", 1, "Gone!A1&gt;1"), "")
    + block('<dataValidations count="1">%s</dataValidations>' % block_validation("C1", "Gone!$A$1:$A$2"), ""))
BLOCKS_LAST = block_sheet('<row r="1">%s</row>' % block_cell("A1", value=4)).replace(
    '<sheetData><row r="1"><c r="A1"><v>4</v></c></row></sheetData>',
    block('<sheetData><row r="1">%s%s</row></sheetData>' % (block_cell("A1", value=4), block_cell("B1", "Gone!A1")),
          '<sheetData><row r="1">%s</row></sheetData>' % block_cell("A1", value=4)))
# "Row": its only block is one kept among a row's cells (its Fallback
# holds nothing), so that only the row's mark that it keeps markup leads
# the delete to it. "Value": its only block stands around a cell's value.
BLOCKS_ROW = block_sheet('<row r="1">%s%s</row>' % (block_cell("A1", value=5),
                                                     block(block_cell("B1", "Gone!A1+9"), "")))
BLOCKS_VALUE = block_sheet('<row r="1">%s<c r="B1">%s</c></row>' % (
    block_cell("A1", value=5), block("<f>Gone!A1*2</f><v>6</v>", "<v>5</v>")))
# "Items": a conditional format, a rule of one, a data validation, a
# hyperlink and an extension that stand in blocks (the engine takes the
# Fallback's, which names no sheet), and a data validation, a hyperlink and
# an extension in blocks kept among the others (their Fallback holds
# nothing).
BLOCKS_ITEMS = block_sheet(
    '<row r="1">%s</row>' % block_cell("A1", value=6),
    block(block_condition("A1", 1, "A1&gt;Gone!$A$1"), block_condition("A1", 1, "A1&gt;1"))
    + '<conditionalFormatting sqref="A2">%s</conditionalFormatting>' % block(block_rule(2, "A2&gt;Gone!$A$1"),
                                                                            block_rule(2, "A2&gt;2"))
    + '<dataValidations count="1">%s%s</dataValidations>' % (
        block(block_validation("B1", "Gone!$A$1:$A$2"), block_validation("B1", "$A$1:$A$2")),
        block(block_validation("B2", "Gone!$A$3"), ""))
    + '<hyperlinks>%s%s</hyperlinks>' % (
        block('<hyperlink ref="C1" location="Gone!A1" display="go"/>',
              '<hyperlink ref="C1" location="Items!A1" display="go"/>'),
        block('<hyperlink ref="C2" location="Gone!A2" display="go"/>', ""))
    + '<extLst>%s%s</extLst>' % (block(block_extension("A3", "A3&gt;Gone!$A$1"), block_extension("A3", "A3&gt;3")),
                                 block(block_extension("A4", "A4&gt;Gone!$A$1"), "")))

# The formulas each sheet of the copy holds, in any branch, once "Gone" is
# deleted (the texts as an XML reader reads them): each block is kept,
# its references to "Gone" #REF!.
BLOCKS_AFTER = {
    "S2": ["#REF!", "#REF!>1", "#REF!"],
    "Last": ["#REF!"],
    "Row": ["#REF!+9"],
    "Value": ["#REF!*2"],
    "Items": ["A1>#REF!", "A2>#REF!", "#REF!", "#REF!", "#REF!", "#REF!", "A3>#REF!", "A4>#REF!"],
}


def build_blocks(folder):
    sheets = [BLOCKS_MAIN, BLOCKS_S2, block_sheet('<row r="1">%s</row>' % block_cell("A1", value=3)), BLOCKS_LAST,
              BLOCKS_ROW, BLOCKS_VALUE, BLOCKS_ITEMS]
    parts = [
        ("[Content_Types].xml",
         '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n'
         '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
         '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
         '<Default Extension="xml" ContentType="application/xml"/>'
         '<Override PartName="/xl/workbook.xml" ContentType="' + CT + 'spreadsheetml.sheet.main+xml"/>'
         + "".join('<Override PartName="/xl/worksheets/sheet%d.xml" ContentType="%sspreadsheetml.worksheet+xml"/>'
                   % (i + 1, CT) for i in range(len(sheets))) + '</Types>'),
        ("_rels/.rels", rels(("rId1", "officeDocument", "xl/workbook.xml"))),
        ("xl/workbook.xml", BLOCKS_WORKBOOK),
        ("xl/_rels/workbook.xml.rels",
         rels(*[("rId%d" % (i + 1), "worksheet", "worksheets/sheet%d.xml" % (i + 1)) for i in range(len(sheets))])),
    ] + [("xl/worksheets/sheet%d.xml" % (i + 1), sheet) for i, sheet in enumerate(sheets)]
    with zipfile.ZipFile(os.path.join(folder, "blocks.xlsx"), "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts:
            z.writestr(name, text.encode("utf-8"))


def check_blocks_package(checks, copy):
    """No text of the copy names "Gone", in any branch, and each sheet
    holds the formulas BLOCKS_AFTER gives; every defined name is of the
    scope of a sheet left, that of "Last" (N3's Choice) of its place now,
    and reads #REF! where it named "Gone"."""
    with zipfile.ZipFile(copy) as z:
        for name in z.namelist():
            for text in xml_texts(z.read(name)):
                checks.check("Gone" not in text, "%s: %s names Gone: %r" % (copy, name, text))
        workbook = ElementTree.fromstring(z.read("xl/workbook.xml"))
        relationships = ElementTree.fromstring(z.read("xl/_rels/workbook.xml.rels"))
        targets = {r.get("Id"): r.get("Target") for r in relationships.iter("{%s}Relationship" % REL_NS)}
        entries = [(s.get("name"), targets.get(s.get("{%s}id" % R_NS)))
                   for s in workbook.iter("{%s}sheet" % MAIN_NS)]
        for sheet, target in entries:
            if sheet not in BLOCKS_AFTER:
                continue
            part = "xl/" + target if target and not target.startswith("/") else (target or "").lstrip("/")
            held = collections.Counter(xml_texts(z.read(part)) if part in z.namelist() else [])
            wanted = collections.Counter(BLOCKS_AFTER[sheet])
            checks.equal(sorted((wanted - held).elements()), [],
                         "%s: the formulas sheet %s lacks" % (copy, sheet))
    checks.equal([sheet for sheet, _ in entries], ["Main", "S2", "Last", "Row", "Value", "Items"],
                 copy + ": the sheets")
    names = sorted((d.get("name"), d.get("localSheetId", ""), d.text)
                   for d in workbook.iter("{%s}definedName" % MAIN_NS))
    checks.equal(names, [("N1", "", "#REF!"), ("N1", "", "S2!$A$1"), ("N2", "1", "S2!$A$1"), ("N3", "", "Last!$A$1"),
                         ("N3", "2", "Last!$A$1"), ("N4", "", "#REF!")],
                 copy + ": the defined names of every branch, their scopes and formulas")


def check_blocks_shown(checks, facts, work):
    """LibreOffice, which takes the Choices, shows the cells of every sheet
    of each copy of blocks.xlsx as the facts "blockcell" <copy> <sheet>
    <row> <col> <text> say: one run converts every sheet of every copy to
    a CSV file of its own."""
    copies = sorted({f[0] for f in facts})
    if not copies:
        return
    out = os.path.join(work, "blocks-csv")
    # The last option exports every sheet, each to <book>-<sheet>.csv.
    checklib.convert(copies, "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1", out,
                     os.path.join(work, "blocks-lo"))
    for copy, sheet, row, col, text in facts:
        made = os.path.join(out, "%s-%s.csv" % (os.path.splitext(os.path.basename(copy))[0], sheet))
        if not checks.check(os.path.exists(made), "LibreOffice converts sheet %s of %s" % (sheet, copy)):
            continue
        with open(made, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
        row, col = int(row), int(col)
        shown = rows[row][col] if row < len(rows) and col < len(rows[row]) else ""
        checks.equal(shown, text, "%s: LibreOffice shows at %s!%d,%d" % (copy, sheet, row, col))


def build(folder):
    os.makedirs(folder, exist_ok=True)
    parts = [
        ("[Content_Types].xml", CONTENT_TYPES),
        ("_rels/.rels", rels(("rId1", "officeDocument", "xl/workbook.xml"))),
        ("xl/workbook.xml", WORKBOOK),
        ("xl/_rels/workbook.xml.rels", rels(("rId1", "worksheet", "worksheets/sheet1.xml"),
                                           ("rId2", "worksheet", "worksheets/sheet2.xml"),
                                           ("rId3", "styles", "styles.xml"),
                                           ("rId4", "sharedStrings", "sharedStrings.xml"))),
        ("xl/styles.xml", STYLES),
        ("xl/sharedStrings.xml", SHARED),
        ("xl/worksheets/sheet1.xml", MAIN),
        ("xl/worksheets/_rels/sheet1.xml.rels", rels(("rId1", "drawing", "../drawings/drawing1.xml"))),
        ("xl/worksheets/sheet2.xml", OTHER),
        ("xl/worksheets/_rels/sheet2.xml.rels", rels(("rId1", "table", "../tables/table1.xml"))),
        ("xl/tables/table1.xml", TABLE),
        ("xl/drawings/drawing1.xml", DRAWING),
        ("xl/drawings/_rels/drawing1.xml.rels", rels(("rId1", "chart", "../charts/chart1.xml"))),
        ("xl/charts/chart1.xml", CHART),
    ]
    path = os.path.join(folder, "names-other.xlsx")
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
        for name, text in parts:
            z.writestr(name, text.encode("utf-8"))
    build_forms(folder)
    build_blocks(folder)
    # The same book as LibreOffice saves it as .xls, for the .xls engine.
    made = checklib.convert([path], "xls", folder, os.path.join(folder, "lo-xls"))
    if made[path] is None:
        print("FAIL LibreOffice does not save %s as .xls" % path)
        sys.exit(1)
    checklib.end()


def gnumeric_messages(path, work):
    """The lines Gnumeric prints as it converts the book, and whether it
    converted it."""
    out = os.path.join(work, os.path.basename(path) + ".csv")
    status, said = checklib.ssconvert([path, out])
    said = said.replace(path, "BOOK").replace(out, "CSV")
    return status == 0 and os.path.exists(out), {line.strip() for line in said.splitlines() if line.strip()}


def check_package(checks, copy):
    with zipfile.ZipFile(copy) as z:
        for name in z.namelist():
            data = z.read(name)
            checks.check(b"Other" not in data, "%s: %s names Other" % (copy, name))
            checks.check(b"Things" not in data, "%s: %s names Things" % (copy, name))
        sheet = z.read("xl/worksheets/sheet1.xml").decode("utf-8")
        xm = re.findall(r"<xm:f>(.*?)</xm:f>", sheet)
        checks.equal(xm, ["A1&lt;#REF!", "#REF!", "Main!A1:A3"], copy + ": the formulas of the extensions")
        checks.equal(z.read("xl/charts/chart1.xml").decode("utf-8"), CHART_AFTER, copy + ": the chart")


def check_openpyxl(checks, openpyxl, copy, cells):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            wb = openpyxl.load_workbook(copy)
        except Exception as e:  # any failure to read is the finding
            checks.fail("openpyxl cannot read %s: %s" % (copy, e))
            return
    checks.equal(wb.sheetnames, ["Main"], copy + ": the sheets")
    ws = wb["Main"]
    for row, col, value, _ in cells:
        got = ws.cell(row=int(row) + 1, column=int(col) + 1).value
        checks.equal("" if got is None else str(got), value, "%s: openpyxl reads %s,%s" % (copy, row, col))
    names = {d.name: d.attr_text for d in wb.defined_names.definedName}
    checks.equal(names, {"Gone": "#REF!", "Kept": "Main!$A$1:$A$3"}, copy + ": the defined names")
    checks.equal([(str(v.sqref), v.formula1) for v in ws.data_validations.dataValidation],
                 [("C1", "#REF!"), ("C2", "$A$1:$A$3")], copy + ": the validations")
    rules = []
    for cf in ws.conditional_formatting:
        for rule in cf.rules:
            rules.append((str(cf.sqref), list(rule.formula)))
    checks.equal(rules, [("A1:A3", ["A1>#REF!"]), ("A1:A3", ["A1>15"])], copy + ": the conditional formats")
    links = [(ref, ws[ref].hyperlink.location if ws[ref].hyperlink else None) for ref in ("E1", "E2")]
    checks.equal(links, [("E1", "#REF!"), ("E2", "Main!A1")], copy + ": the hyperlinks")


def xml_texts(data):
    """Every text and attribute value of a part, as an XML reader reads it
    (comments and processing instructions left out), in document order."""
    out = []
    for element in ElementTree.fromstring(data).iter():
        out.extend(element.attrib.values())
        out.extend(t for t in (element.text, element.tail) if t)
    return out


def names_gone(text):
    """Whether a text names the deleted sheet (in any letter case) or its
    table, but for the string that holds the name and the sheet whose name
    begins with it."""
    folded = text.replace(STRING, "").casefold().replace(SIBLING.casefold(), "")
    return GONE.casefold() in folded or re.search(r"(?<![\w.])things(?![\w.])", folded) is not None


def check_forms_package(checks, copy):
    with zipfile.ZipFile(copy) as z:
        for name in z.namelist():
            data = z.read(name)
            if not name.endswith((".xml", ".rels")):
                continue
            for text in xml_texts(data):
                checks.check(not names_gone(text), "%s: %s names %s: %r" % (copy, name, GONE, text))
        sheet = ElementTree.fromstring(z.read("xl/worksheets/sheet1.xml"))
        xm = [e.text for e in sheet.iter("{%s}f" % XM)]
        want = [condition_read(f[2]) for f in FORMS] + [f[2] for f in RANGE_FORMS if f[0] != "bare table"]
        checks.equal(xm, want, copy + ": the formulas of the extensions")
        checks.equal(z.read("xl/charts/chart1.xml"), chart_bytes(CHART_FORMS_AFTER, "utf-8"), copy + ": the chart")
        checks.equal(z.read("xl/charts/chart2.xml"), chart_bytes(CHART_FORMS_AFTER, "utf-16"),
                     copy + ": the chart in UTF-16")
        checks.equal(z.read("xl/tables/table2.xml"), table_bytes(FORMS_TABLE_AFTER), copy + ": the table in UTF-16")


def check_forms_openpyxl(checks, openpyxl, copy, cells):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        try:
            wb = openpyxl.load_workbook(copy)
        except Exception as e:  # any failure to read is the finding
            checks.fail("openpyxl cannot read %s: %s" % (copy, e))
            return
    checks.equal(wb.sheetnames, ["Main", SIBLING], copy + ": the sheets")
    ws = wb["Main"]
    for row, col, value, _ in cells:
        got = ws.cell(row=int(row) + 1, column=int(col) + 1).value
        checks.equal("" if got is None else str(got), value, "%s: openpyxl reads %s,%s" % (copy, row, col))
    names = {d.name: d.attr_text for d in wb.defined_names.definedName}
    checks.equal(names, FORMS_NAMES, copy + ": the defined names")
    checks.equal([v.formula1 for v in ws.data_validations.dataValidation],
                 [condition_read(f[2]) for f in FORMS], copy + ": the validations")
    rules = [list(rule.formula) for cf in ws.conditional_formatting for rule in cf.rules]
    checks.equal(rules, [[condition_read(f[2])] for f in FORMS], copy + ": the conditional formats")
    links = [ws[ref].hyperlink.location if ws[ref].hyperlink else None for ref in ("E1", "E2", "E3")]
    checks.equal(links, ["#REF!", "#REF!", "'Σίσυφος2'!A1"], copy + ": the hyperlinks")
    table = ws.tables["Tally"]
    checks.equal([c.calculatedColumnFormula.attr_text if c.calculatedColumnFormula is not None else None
                  for c in table.tableColumns], ["COUNT(%s)" % f[2] for f in FORMS], copy + ": the table's columns")


def check(fact_file, work):
    checks = checklib.Checks()
    facts = checklib.read_facts(fact_file)
    openpyxl = checklib.require_module("openpyxl", "python3-openpyxl")
    os.makedirs(work, exist_ok=True)
    for original, copy in facts["deleted"]:
        check_package(checks, copy)
        cells = [f[1:] for f in facts["cell"] if f[0] == copy]
        check_openpyxl(checks, openpyxl, copy, cells)
        done, before = gnumeric_messages(original, work)
        checks.check(done, "Gnumeric converts " + original)
        done, after = gnumeric_messages(copy, work)
        checks.check(done, "Gnumeric converts " + copy)
        for line in sorted(after - before):
            checks.fail("Gnumeric says of %s what it does not of the original: %s" % (copy, line))
    for original, copy in facts["forms"]:
        check_forms_package(checks, copy)
        cells = [f[1:] for f in facts["formcell"] if f[0] == copy]
        check_forms_openpyxl(checks, openpyxl, copy, cells)
        done, before = gnumeric_messages(original, work)
        checks.check(done, "Gnumeric converts " + original)
        done, after = gnumeric_messages(copy, work)
        checks.check(done, "Gnumeric converts " + copy)
        for line in sorted(after - before):
            checks.fail("Gnumeric says of %s what it does not of the original: %s" % (copy, line))
    for original, copy in facts["xls"]:
        done, before = gnumeric_messages(original, work)
        checks.check(done, "Gnumeric converts " + original)
        done, after = gnumeric_messages(copy, work)
        checks.check(done, "Gnumeric converts " + copy)
        for line in sorted(after - before):
            checks.fail("Gnumeric says of %s what it does not of the original: %s" % (copy, line))
    for (copy,) in facts["blocks"]:
        check_blocks_package(checks, copy)
    check_blocks_shown(checks, facts["blockcell"], work)
    lo_facts = {"opens": [], "lo": [[f[0], f[1], f[2], f[4]] for f in facts["cell"] + facts["formcell"]]
                + facts["xlscell"] + facts["namecell"]}
    checklib.check_libreoffice_shows(checks, lo_facts, os.path.join(work, "lo"))
    checks.finish()


def main(argv):
    if len(argv) == 3 and argv[1] == "build":
        build(argv[2])
    elif len(argv) == 4 and argv[1] == "check":
        check(argv[2], argv[3])
    else:
        print(__doc__)
        sys.exit(2)


if __name__ == "__main__":
    main(sys.argv)
