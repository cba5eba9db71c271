#!/usr/bin/python3
"""Looks inside a spreadsheet file: the records of a .xls workbook stream,
the entries of the compound document around it, the parts of a .xlsx
package, and what the independent reader python3-xlrd reads of a .xls book.

    dump.py FILE                 the entries and the records of a .xls file,
                                 the records of a bare workbook stream (as
                                 the fuzz target of records writes), the
                                 parts of a .xlsx package
    dump.py records FILE         the records of the workbook stream: offset,
                                 id, name and length, one a line
    dump.py entries FILE         the directory of the compound document: each
                                 entry's number, kind, size, first sector and
                                 path, and the class id of each storage
    dump.py parts FILE           the parts of the package: size, size as
                                 stored, name and content type
    dump.py streams OUT PATH...  the workbook stream of each file (of each
                                 file of a folder), as python3-olefile finds
                                 it, written to OUT/<file>.bin; a line
                                 "<file> OK", "<file> NOWB" (no workbook
                                 stream) or "<file> ERR <error>" each
    dump.py xlrd FILE [cells]    what python3-xlrd reads of the book (with
                                 formatting information): the sheets, their
                                 visibility, the selected ones, the counts of
                                 cell formats and fonts, the first font, the
                                 custom number formats and, with "cells",
                                 every cell that holds something

Each listing ends with a line "END ..." once it is whole (the tests take
that line as the tool's verdict); a file that cannot be read at all ends the
tool with a one-line message and status 1, and a missing Python package with
a line "SKIP <package> is not installed" and status 77. A listing of a
damaged file says where it stops making sense: a record that runs past the
end of the stream, bytes after the last record; a part whose entry does not
read whole (its data does not inflate or does not match its checksum) is
listed with "DAMAGED" and why, and the listing ends with a message and
status 1 instead of its END line. A book that xlrd does not read ends `xlrd`
with a message that says how xlrd failed.

It needs python3 with python3-olefile (for the compound document) and, for
`xlrd`, python3-xlrd; the record list reads the stream itself.
"""

import importlib
import os
import struct
import sys
import zipfile
import zlib
import xml.etree.ElementTree as ET

SKIP_STATUS = 77
CFB_SIGNATURE = bytes.fromhex("D0CF11E0A1B11AE1")
# The ids a workbook stream begins with: the BOF record of BIFF5 and BIFF8,
# and those of the older versions.
BOF_IDS = (0x0809, 0x0409, 0x0209, 0x0009)

# The records of a workbook stream by id, as the file format names them.
RECORD_NAMES = {
    0x0006: "FORMULA", 0x000A: "EOF", 0x000C: "CALCCOUNT", 0x000D: "CALCMODE", 0x000E: "PRECISION",
    0x000F: "REFMODE", 0x0010: "DELTA", 0x0011: "ITERATION", 0x0012: "PROTECT", 0x0013: "PASSWORD",
    0x0014: "HEADER", 0x0015: "FOOTER", 0x0017: "EXTERNSHEET", 0x0018: "NAME", 0x0019: "WINDOWPROTECT",
    0x001A: "VERTICALPAGEBREAKS", 0x001B: "HORIZONTALPAGEBREAKS", 0x001C: "NOTE", 0x001D: "SELECTION",
    0x0022: "DATEMODE", 0x0023: "EXTERNNAME", 0x0026: "LEFTMARGIN", 0x0027: "RIGHTMARGIN", 0x0028: "TOPMARGIN",
    0x0029: "BOTTOMMARGIN", 0x002A: "PRINTHEADERS", 0x002B: "PRINTGRIDLINES", 0x002F: "FILEPASS", 0x0031: "FONT",
    0x003C: "CONTINUE", 0x003D: "WINDOW1", 0x0040: "BACKUP", 0x0041: "PANE", 0x0042: "CODEPAGE", 0x004D: "PLS",
    0x0050: "DCON", 0x0051: "DCONREF", 0x0052: "DCONNAME", 0x0055: "DEFCOLWIDTH", 0x0059: "XCT", 0x005A: "CRN",
    0x005B: "FILESHARING", 0x005C: "WRITEACCESS", 0x005D: "OBJ", 0x005E: "UNCALCED", 0x005F: "SAVERECALC",
    0x0060: "TEMPLATE", 0x0063: "OBJPROTECT", 0x007D: "COLINFO", 0x0080: "GUTS", 0x0081: "WSBOOL",
    0x0082: "GRIDSET", 0x0083: "HCENTER", 0x0084: "VCENTER", 0x0085: "BOUNDSHEET", 0x0086: "WRITEPROT",
    0x008C: "COUNTRY", 0x008D: "HIDEOBJ", 0x0090: "SORT", 0x0092: "PALETTE", 0x0099: "STANDARDWIDTH",
    0x009B: "FILTERMODE", 0x009C: "FNGROUPCOUNT", 0x009D: "AUTOFILTERINFO", 0x009E: "AUTOFILTER", 0x00A0: "SCL",
    0x00A1: "SETUP", 0x00AB: "GCW", 0x00AE: "SCENMAN", 0x00AF: "SCENARIO", 0x00B0: "SXVIEW", 0x00B1: "SXVD",
    0x00B2: "SXVI", 0x00B4: "SXIVD", 0x00B5: "SXLI", 0x00B6: "SXPI", 0x00B8: "DOCROUTE", 0x00B9: "RECIPNAME",
    0x00BD: "MULRK", 0x00BE: "MULBLANK", 0x00C1: "MMS", 0x00C5: "SXDI", 0x00C6: "SXDB", 0x00C7: "SXFIELD",
    0x00C8: "SXINDEXLIST", 0x00C9: "SXDOUBLE", 0x00CD: "SXSTRING", 0x00CE: "SXDATETIME", 0x00D3: "OBPROJ",
    0x00D5: "SXIDSTM", 0x00D6: "RSTRING", 0x00D7: "DBCELL", 0x00DA: "BOOKBOOL", 0x00DC: "SXEXT",
    0x00DD: "SCENPROTECT", 0x00DE: "OLESIZE", 0x00DF: "UDDESC", 0x00E0: "XF", 0x00E1: "INTERFACEHDR",
    0x00E2: "INTERFACEEND", 0x00E3: "SXVS", 0x00E5: "MERGECELLS", 0x00E9: "BITMAP", 0x00EB: "MSODRAWINGGROUP",
    0x00EC: "MSODRAWING", 0x00ED: "MSODRAWINGSELECTION", 0x00EF: "PHONETICPR", 0x00F0: "SXRULE",
    0x00F1: "SXEX", 0x00F2: "SXFILT", 0x00F4: "SXDXF", 0x00F5: "SXITM", 0x00F6: "SXNAME", 0x00F7: "SXSELECT",
    0x00F8: "SXPAIR", 0x00F9: "SXFMLA", 0x00FB: "SXFORMAT", 0x00FC: "SST", 0x00FD: "LABELSST", 0x00FF: "EXTSST",
    0x0100: "SXVDEX", 0x0103: "SXFORMULA", 0x0122: "SXDBEX", 0x013D: "TABID", 0x0160: "USESELFS", 0x0161: "DSF",
    0x0162: "XL5MODIFY", 0x01A5: "FILESHARING2", 0x01A9: "USERBVIEW", 0x01AA: "USERSVIEWBEGIN",
    0x01AB: "USERSVIEWEND", 0x01AD: "QSI", 0x01AE: "SUPBOOK", 0x01AF: "PROT4REV", 0x01B0: "CONDFMT", 0x01B1: "CF",
    0x01B2: "DVAL", 0x01B5: "DCONBIN", 0x01B6: "TXO", 0x01B7: "REFRESHALL", 0x01B8: "HLINK", 0x01BA: "CODENAME",
    0x01BB: "SXFDBTYPE", 0x01BC: "PROT4REVPASS", 0x01BD: "OBNOMACROS", 0x01BE: "DV", 0x01C0: "EXCEL9FILE",
    0x01C1: "RECALCID", 0x0200: "DIMENSIONS", 0x0201: "BLANK", 0x0203: "NUMBER", 0x0204: "LABEL",
    0x0205: "BOOLERR", 0x0207: "STRING", 0x0208: "ROW", 0x020B: "INDEX", 0x0221: "ARRAY",
    0x0225: "DEFAULTROWHEIGHT", 0x0236: "TABLE", 0x023E: "WINDOW2", 0x027E: "RK", 0x0293: "STYLE",
    0x0418: "BIGNAME", 0x041E: "FORMAT", 0x043C: "CONTINUEBIGNAME", 0x04BC: "SHRFMLA", 0x0800: "HLINKTOOLTIP",
    0x0801: "WEBPUB", 0x0802: "QSISXTAG", 0x0803: "DBQUERYEXT", 0x0804: "EXTSTRING", 0x0805: "TXTQUERY",
    0x0806: "QSIR", 0x0807: "QSIF", 0x0808: "RRDTQSIF", 0x0809: "BOF", 0x080A: "OLEDBCONN", 0x080B: "WOPT",
    0x080C: "SXVIEWEX", 0x080D: "SXTH", 0x080E: "SXPIEX", 0x080F: "SXVDTEX", 0x0810: "SXVIEWEX9",
    0x0812: "CONTINUEFRT", 0x0813: "REALTIMEDATA", 0x0850: "CHARTFRTINFO", 0x0851: "FRTWRAPPER",
    0x0852: "STARTBLOCK", 0x0853: "ENDBLOCK", 0x0854: "STARTOBJECT", 0x0855: "ENDOBJECT", 0x0856: "CATLAB",
    0x0857: "YMULT", 0x0858: "SXVIEWLINK", 0x0859: "PIVOTCHARTBITS", 0x085A: "FRTFONTLIST", 0x0862: "SHEETEXT",
    0x0863: "BOOKEXT", 0x0864: "SXADDL", 0x0865: "CRASHRECERR", 0x0866: "HFPICTURE", 0x0867: "FEATHEADR",
    0x0868: "FEAT", 0x086A: "DATALABEXT", 0x086B: "DATALABEXTCONTENTS", 0x086C: "CELLWATCH",
    0x0871: "FEATHEADR11", 0x0872: "FEAT11", 0x0874: "DROPDOWNOBJIDS", 0x0875: "CONTINUEFRT11", 0x0876: "DCONN",
    0x0877: "LIST12", 0x0878: "FEAT12", 0x0879: "CONDFMT12", 0x087A: "CF12", 0x087B: "CFEX", 0x087C: "XFCRC",
    0x087D: "XFEXT", 0x087E: "AUTOFILTER12", 0x087F: "CONTINUEFRT12", 0x0884: "MDTINFO", 0x0885: "MDXSTR",
    0x0886: "MDXTUPLE", 0x0887: "MDXSET", 0x0888: "MDXPROP", 0x0889: "MDXKPI", 0x088A: "MDB", 0x088B: "PLV",
    0x088C: "COMPAT12", 0x088D: "DXF", 0x088E: "TABLESTYLES", 0x088F: "TABLESTYLE", 0x0890: "TABLESTYLEELEMENT",
    0x0892: "STYLEEXT", 0x0893: "NAMEPUBLISH", 0x0894: "NAMECMT", 0x0895: "SORTDATA", 0x0896: "THEME",
    0x0897: "GUIDTYPELIB", 0x0898: "FNGRP12", 0x0899: "NAMEFNGRP12", 0x089A: "MTRSETTINGS",
    0x089B: "COMPRESSPICTURES", 0x089C: "HEADERFOOTER", 0x089D: "CRTLAYOUT12", 0x089E: "CRTMLFRT",
    0x089F: "CRTMLFRTCONTINUE", 0x08A3: "FORCEFULLCALCULATION", 0x08A4: "SHAPEPROPSSTREAM",
    0x08A5: "TEXTPROPSSTREAM", 0x08A6: "RICHTEXTSTREAM", 0x08A7: "CRTLAYOUT12A",
    # The records of a chart substream.
    0x1001: "UNITS", 0x1002: "CHART", 0x1003: "SERIES", 0x1006: "DATAFORMAT", 0x1007: "LINEFORMAT",
    0x1009: "MARKERFORMAT", 0x100A: "AREAFORMAT", 0x100B: "PIEFORMAT", 0x100C: "ATTACHEDLABEL",
    0x100D: "SERIESTEXT", 0x1014: "CHARTFORMAT", 0x1015: "LEGEND", 0x1016: "SERIESLIST", 0x1017: "BAR",
    0x1018: "LINE", 0x1019: "PIE", 0x101A: "AREA", 0x101B: "SCATTER", 0x101C: "CHARTLINE", 0x101D: "AXIS",
    0x101E: "TICK", 0x101F: "VALUERANGE", 0x1020: "CATSERRANGE", 0x1021: "AXISLINEFORMAT",
    0x1022: "CHARTFORMATLINK", 0x1024: "DEFAULTTEXT", 0x1025: "TEXT", 0x1026: "FONTX", 0x1027: "OBJECTLINK",
    0x1032: "FRAME", 0x1033: "BEGIN", 0x1034: "END", 0x1035: "PLOTAREA", 0x103A: "CHART3D", 0x103C: "PICF",
    0x103D: "DROPBAR", 0x103E: "RADAR", 0x103F: "SURFACE", 0x1040: "RADARAREA", 0x1041: "AXISPARENT",
    0x1043: "LEGENDEXCEPTION", 0x1044: "SHTPROPS", 0x1045: "SERTOCRT", 0x1046: "AXESUSED", 0x1048: "SBASEREF",
    0x104A: "SERPARENT", 0x104B: "SERAUXTREND", 0x104E: "IFMTRECORD", 0x104F: "POS", 0x1050: "ALRUNS",
    0x1051: "BRAI", 0x105B: "SERAUXERRBAR", 0x105C: "CLRTCLIENT", 0x105D: "SERFMT", 0x105F: "CHART3DBARSHAPE",
    0x1060: "FBI", 0x1061: "BOPPOP", 0x1062: "AXCEXT", 0x1063: "DAT", 0x1064: "PLOTGROWTH", 0x1065: "SIINDEX",
    0x1066: "GELFRAME", 0x1067: "BOPPOPCUSTOM", 0x1068: "FBI2",
}


class Unreadable(Exception):
    """The file is not of the kind the command reads."""


def skip(package):
    print("SKIP %s is not installed" % package)
    sys.stdout.flush()
    sys.exit(SKIP_STATUS)


def end(summary):
    print("END " + summary)
    sys.stdout.flush()


def require(module, package):
    try:
        return importlib.import_module(module)
    except ImportError:
        skip(package)


def printable(text):
    return "".join(c if c.isprintable() else "\\x%02X" % ord(c) if ord(c) < 0x100 else "\\u%04X" % ord(c)
                   for c in text)


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


# ---- the compound document ----------------------------------------------------


def open_compound(path):
    olefile = require("olefile", "python3-olefile")
    try:
        return olefile, olefile.OleFileIO(path)
    except Exception as e:  # the reader refuses the file
        raise Unreadable("not a compound document that python3-olefile reads: %s: %s" % (type(e).__name__, e))


def workbook_entry(olefile, ole):
    """The workbook stream's entry: the first stream named "Workbook", or else
    "Book", in any case, directly below the root storage; None when there is
    none."""
    below_root = set(id(k) for k in ole.root.kids)
    found = [e for name in ("workbook", "book") for e in ole.direntries
             if e is not None and e.entry_type == olefile.STGTY_STREAM
             and e.name.lower() == name and id(e) in below_root]
    return found[0] if found else None


def entry_bytes(ole, e):
    return ole._open(e.isectStart, e.size, force_FAT=e.size >= ole.minisectorcutoff).read()


def workbook_stream(path):
    """The workbook stream of a .xls file, or the file itself when it is a bare
    workbook stream."""
    head = read_bytes(path)
    if not head.startswith(CFB_SIGNATURE):
        if len(head) >= 4 and struct.unpack_from("<H", head)[0] in BOF_IDS:
            return head
        raise Unreadable("neither a compound document nor a workbook stream")
    olefile, ole = open_compound(path)
    try:
        e = workbook_entry(olefile, ole)
        if e is None:
            raise Unreadable("the compound document holds no workbook stream")
        return entry_bytes(ole, e)
    finally:
        ole.close()


def records(path):
    stream = workbook_stream(path)
    print("offset  id      length  name")
    pos, count = 0, 0
    while len(stream) - pos >= 4:
        rid, length = struct.unpack_from("<HH", stream, pos)
        if rid == 0 and length == 0 and not any(memoryview(stream)[pos:]):
            print("%-7d %d bytes of zeros to the end of the stream" % (pos, len(stream) - pos))
            pos = len(stream)
            break
        name = RECORD_NAMES.get(rid, "?")
        if length > len(stream) - pos - 4:
            print("%-7d 0x%04X  %-6d  %s runs past the end of the stream: %d bytes of data there" % (
                pos, rid, length, name, len(stream) - pos - 4))
            pos = len(stream)
            break
        print("%-7d 0x%04X  %-6d  %s" % (pos, rid, length, name))
        count += 1
        pos += 4 + length
    if pos < len(stream):
        print("%-7d %d bytes after the last record" % (pos, len(stream) - pos))
    end("%d records in %d bytes" % (count, len(stream)))


def entries(path):
    olefile, ole = open_compound(path)
    kinds = {olefile.STGTY_ROOT: "root", olefile.STGTY_STORAGE: "storage", olefile.STGTY_STREAM: "stream"}
    print("entry  kind     size      start       path")
    seen = set()
    # Depth first, each storage's entries by name; a path names each entry,
    # its control characters as \xNN (as in "\x05SummaryInformation").
    todo = [(ole.root, "/")]
    while todo:
        e, path = todo.pop()
        if e.sid in seen:
            print("%-6d the directory names this entry again, at %s: it loops" % (e.sid, path))
            continue
        seen.add(e.sid)
        # The root's start and size are those of the stream of small streams.
        small = e.entry_type == olefile.STGTY_STREAM and e.size < ole.minisectorcutoff
        line = "%-6d %-8s %-9d %-11s %s" % (e.sid, kinds.get(e.entry_type, "?"), e.size,
                                           "%d%s" % (e.isectStart, " small" if small else ""), path)
        if e.entry_type != olefile.STGTY_STREAM:
            line += "  clsid " + (e.clsid or "-")
        print(line)
        for kid in sorted(e.kids, key=lambda k: k.name.lower(), reverse=True):
            todo.append((kid, path.rstrip("/") + "/" + printable(kid.name)))
    ole.close()
    end("%d entries" % len(seen))


# ---- the package --------------------------------------------------------------


# What the archive reader raises for an entry that does not read whole: a
# checksum or size that does not match (BadZipFile), data that does not
# inflate (zlib.error), data cut short (EOFError), a method it does not know
# (NotImplementedError), an encrypted entry (RuntimeError).
ENTRY_ERRORS = (zipfile.BadZipFile, zlib.error, EOFError, NotImplementedError, RuntimeError, ValueError, OSError)


def one_line(e):
    """An exception as one line of a message, not longer than a line."""
    text = " ".join(("%s: %s" % (type(e).__name__, e)).split())
    return text if len(text) <= 200 else text[:197] + "..."


def entry_damage(z, info):
    """Why the entry does not read whole (its data inflated and checked
    against its size and checksum), or None when it does."""
    try:
        with z.open(info) as f:
            while f.read(1 << 20):
                pass
    except ENTRY_ERRORS as e:
        return one_line(e)
    return None


def content_types(z):
    """(overrides by part name, defaults by extension), both in lower case;
    None when the package has no [Content_Types].xml or it does not read
    (its entry does not inflate, or its XML does not parse)."""
    try:
        root = ET.fromstring(z.read("[Content_Types].xml"))
    except (KeyError, ET.ParseError) + ENTRY_ERRORS:
        return None
    overrides, defaults = {}, {}
    for item in root:
        tag = item.tag.rsplit("}", 1)[-1]
        if tag == "Override" and item.get("PartName"):
            overrides[item.get("PartName").lower()] = item.get("ContentType", "")
        elif tag == "Default" and item.get("Extension") is not None:
            defaults[item.get("Extension").lower()] = item.get("ContentType", "")
    return overrides, defaults


def parts(path):
    try:
        z = zipfile.ZipFile(path)
    except (zipfile.BadZipFile, OSError) as e:
        raise Unreadable("not a zip package: %s" % e)
    with z:
        types = content_types(z)
        if types is None:
            print("the package has no [Content_Types].xml that reads: no part has a content type")
        overrides, defaults = types or ({}, {})
        print("size       stored     name  content type")
        infos = z.infolist()
        damaged = 0
        for info in infos:
            name = info.filename
            if types is None or name == "[Content_Types].xml" or name.endswith("/"):
                kind = "-"
            else:
                extension = name.rsplit(".", 1)[1].lower() if "." in name.rsplit("/", 1)[-1] else ""
                kind = overrides.get("/" + name.lower(), defaults.get(extension, "-")) or "-"
            line = "%-10d %-10d %s  %s" % (info.file_size, info.compress_size, printable(name), kind)
            # Every entry is read whole, so that one whose data does not
            # match its checksum or does not inflate is told.
            why = entry_damage(z, info)
            if why is not None:
                damaged += 1
                line += "  DAMAGED: " + why
            print(line)
    if damaged:
        raise Unreadable("%d of the %d entries of the package are damaged" % (damaged, len(infos)))
    end("%d parts" % len(infos))


# ---- what the tests take from the independent readers -------------------------


def streams(out, paths):
    olefile = require("olefile", "python3-olefile")
    files = []
    for p in paths:
        if os.path.isdir(p):
            files += [os.path.join(p, n) for n in sorted(os.listdir(p)) if os.path.isfile(os.path.join(p, n))]
        else:
            files.append(p)
    for path in files:
        name = os.path.basename(path)
        try:
            ole = olefile.OleFileIO(path)
            e = workbook_entry(olefile, ole)
            if e is None:
                print(name, "NOWB")
                continue
            data = entry_bytes(ole, e)
            with open(os.path.join(out, name + ".bin"), "wb") as f:
                f.write(data)
            print(name, "OK")
        except Exception as ex:  # the reader refuses the file
            print(name, "ERR", type(ex).__name__)
    end("%d files" % len(files))


def xlrd_view(path, cells):
    xlrd = require("xlrd", "python3-xlrd")
    try:
        book = xlrd.open_workbook(path, formatting_info=True)
    except Exception as e:  # the reader refuses the file, whichever way it fails
        raise Unreadable("python3-xlrd does not read the file: %s" % one_line(e))
    print("sheets:", "|".join(book.sheet_names()))
    print("visibility:", ",".join(str(s.visibility) for s in book.sheets()))
    print("selected:", ",".join(str(i) for i, s in enumerate(book.sheets()) if s.sheet_selected))
    print("xfs:", len(book.xf_list))
    # The reader fills the never-used font index 4 with a placeholder of its
    # own: the FONT records are the others.
    fonts = len(book.font_list)
    print("fonts:", fonts - 1 if fonts > 4 else fonts)
    print("font0:", book.font_list[0].name, book.font_list[0].height)
    for key in sorted(book.format_map):
        if key >= 164:
            print("format %d: %s" % (key, book.format_map[key].format_str))
    if cells:
        for s in book.sheets():
            for r in range(s.nrows):
                for c in range(s.ncols):
                    cell = s.cell(r, c)
                    if cell.ctype != xlrd.XL_CELL_EMPTY:
                        print("cell %s!%d,%d: %d %r" % (s.name, r, c, cell.ctype, cell.value))
    end("xlrd")


# ---- the command --------------------------------------------------------------


def whole(path):
    """What the first bytes say the file is, listed."""
    head = read_bytes(path)[:8]
    if head.startswith(CFB_SIGNATURE):
        olefile, ole = open_compound(path)
        has_stream = workbook_entry(olefile, ole) is not None
        ole.close()
        entries(path)
        if has_stream:
            records(path)
    elif head.startswith(b"PK"):
        parts(path)
    else:
        records(path)


USAGE = """usage: dump.py FILE
       dump.py records|entries|parts FILE
       dump.py streams OUT PATH...
       dump.py xlrd FILE [cells]"""


def main(argv):
    commands = {
        "records": (1, 1, lambda a: records(a[0])),
        "entries": (1, 1, lambda a: entries(a[0])),
        "parts": (1, 1, lambda a: parts(a[0])),
        "streams": (2, None, lambda a: streams(a[0], a[1:])),
        "xlrd": (1, 2, lambda a: xlrd_view(a[0], len(a) > 1)),
    }
    if len(argv) == 1 and argv[0] not in commands and argv[0] not in ("-h", "--help"):
        command, args = (0, 0, lambda a: whole(argv[0])), []
    elif argv and argv[0] in commands:
        command, args = commands[argv[0]], argv[1:]
    else:
        print(__doc__ if argv[:1] in (["-h"], ["--help"]) else USAGE, file=sys.stderr)
        return 2
    least, most, run = command
    wrong = len(args) < least or (most is not None and len(args) > most)
    if wrong or (argv[0] == "xlrd" and args[1:] not in ([], ["cells"])):
        print(USAGE, file=sys.stderr)
        return 2
    try:
        run(args)
    except BrokenPipeError:  # the reader of the listing stopped early
        sys.stderr.close()
        return 0
    except (Unreadable, OSError) as e:
        sys.stdout.flush()
        print("dump.py: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
