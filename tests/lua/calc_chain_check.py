# A book with a calculation chain, and what a saved book holds of one.
#   python3 calc_chain_check.py make SRC DST
#     DST is the package SRC with a calculation chain added as the
#     applications write one: the part xl/calcChain.xml, its content type and
#     the workbook's relationship to it.
#   python3 calc_chain_check.py look FILE
#     prints, one fact a line, whether the package holds the chain's part,
#     its content type and its relationship ("chain part=<0|1> type=<0|1>
#     relationship=<0|1>"), then the sheets as openpyxl reads them
#     ("sheets <name>,<name>,..." and "active <name>")
# then the closing END line of tests/tools/checklib.py.
import os
import sys
import warnings
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

CHAIN = "xl/calcChain.xml"
CHAIN_TYPE = "application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"
CHAIN_REL = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/calcChain"
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"


def make(src, dst):
    with zipfile.ZipFile(src) as z:
        entries = [(i, z.read(i.filename)) for i in z.infolist()]
    with zipfile.ZipFile(dst, "w", zipfile.ZIP_DEFLATED) as out:
        for info, data in entries:
            if info.filename == "[Content_Types].xml":
                data = data.replace(b"</Types>", ('<Override PartName="/%s" ContentType="%s"/></Types>'
                                                  % (CHAIN, CHAIN_TYPE)).encode())
            elif info.filename == "xl/_rels/workbook.xml.rels":
                data = data.replace(b"</Relationships>", ('<Relationship Id="rIdChain" Type="%s" '
                                                          'Target="calcChain.xml"/></Relationships>'
                                                          % CHAIN_REL).encode())
            out.writestr(info.filename, data)
        out.writestr(CHAIN, '<calcChain xmlns="%s"><c r="A2" i="1"/></calcChain>' % MAIN)


def look(path):
    with zipfile.ZipFile(path) as z:
        names = z.namelist()
        types = z.read("[Content_Types].xml").decode()
        rels = z.read("xl/_rels/workbook.xml.rels").decode()
    print("chain part=%d type=%d relationship=%d" % (CHAIN in names, CHAIN_TYPE in types, CHAIN_REL in rels))
    openpyxl = checklib.require_module("openpyxl", "openpyxl")
    warnings.simplefilter("ignore")
    wb = openpyxl.load_workbook(path)
    print("sheets " + ",".join(ws.title for ws in wb.worksheets))
    print("active " + wb.active.title)


if sys.argv[1] == "make":
    make(sys.argv[2], sys.argv[3])
else:
    look(sys.argv[2])
checklib.end()
