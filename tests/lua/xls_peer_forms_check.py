"""Checks the books of xls_peer_forms_test.lua and the copies the module
saved of them with the independent readers:

    xls_peer_forms_check.py FOLDER

FOLDER holds the fixtures (xls_peer_forms_fixture.py), their cells.tsv and,
for each book NAME.xls but the BIFF5 ones (biff5*.xls, which the module
does not save), the module's copy NAME-copy.xls saved unchanged.

  * xlrd reads every cell of cells.tsv in the original and in the copy:
    its number (a date as a date cell, but in the era formats of eras.xls,
    which xlrd takes for numbers, and in the formats of sections.xls,
    which it takes by its own rule, as era_formats.SECTIONS says), boolean
    or text (but the cell
    after the nested pivot table's substream of biff5pivot.xls, which xlrd
    does not read); of offsets.xls,
    whose sheet entries name no BOF record, of cdstray.xls, whose
    DIFAT holds an entry past the header's count that names no sector, and
    of cddifatdata1.xls, whose DIFAT start, counted as one sector, names a
    sector of data though the header's own entries hold every FAT sector,
    xlrd reads the copy only (it refuses the original, which LibreOffice
    and Gnumeric read), and it refuses biff5chart.xls (of version 0x0580),
    which LibreOffice reads;
  * xlrd reads the comment of A1 in drawing.xls (whose drawing claims more
    than its records hold), dgroup.xls (whose drawing group counts more
    clusters than it holds) and dgroupcut.xls (whose drawing group does
    not read), and in their copies, which the module saved with the
    drawings read to what their records hold, and with the comment in a
    box of its own;
  * the compound document of each copy is sound: its header counts the
    sectors of its DIFAT chain, and its FAT marks each DIFAT sector and
    each FAT sector as one;
  * LibreOffice shows each cell of the original and of the copy as
    cells.tsv says, and gives each number of sections.xls and its copy
    the type era_formats.SECTIONS says (a date or a number);
  * Gnumeric converts each copy with no warning its original does not draw
    (the cells of links.xls, whose link Gnumeric does not read, aside),
    and reads the same cells; of the compound documents of
    GNUMERIC_REFUSES, whose originals Gnumeric refuses (it reads every sector a stream's size or a
    DIFAT count claims), it converts the copy with no warning at all and
    shows each cell as cells.tsv says.

Ends with the closing END line of tests/tools/checklib.py.
"""
import csv
import io
import os
import struct
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402
import era_formats  # noqa: E402

xlrd = checklib.require_module("xlrd", "xlrd")
checks = checklib.Checks()

folder = sys.argv[1]
work = os.path.join(folder, "check")
os.makedirs(work, exist_ok=True)


def path(name):
    return os.path.join(folder, name)


def copy_of(name):
    return name[:-len(".xls")] + "-copy.xls"


cells = {}
with open(path("cells.tsv"), encoding="utf-8") as f:
    for line in f:
        book, sheet, row, col, kind, value, shown = line.rstrip("\n").split("\t")
        cells.setdefault(book, []).append((int(sheet), int(row), int(col), kind, value, shown))
checks.check(len(cells) > 0, "the fixture lists its cells")
books = sorted(cells)
saved = [b for b in books if not b.startswith("biff5")]
both = [path(b) for b in books] + [path(copy_of(b)) for b in saved]
XLRD_REFUSES = ["offsets.xls", "biff5chart.xls", "cdstray.xls", "cddifatdata1.xls"]
# xlrd ends a substream inside a sheet at its first EOF: of a pivot table's
# substream that holds one of its own, it takes the EOF of the inner one as
# its end, and reads the sheet's EOF among the rest of the pivot table's.
# It reads no cell after that substream, where LibreOffice reads them all.
XLRD_MISSES = {("biff5pivot.xls", 0, 0, 2)}
# xlrd knows no era or East Asian year code (e, g): it takes a number in such
# a format for a number, where LibreOffice and Gnumeric show a date.
XLRD_NO_ERAS = ["eras.xls"]


def xlrd_kind(source, row, col, kind):
    """The kind xlrd gives a number cell of cells.tsv: in sections.xls, of
    formats of more than one section, its own verdict
    (era_formats.SECTIONS)."""
    if source == "sections.xls":
        return era_formats.section_kinds(era_formats.SECTIONS[col], "xlrd")[row]
    return "n" if source in XLRD_NO_ERAS else kind

# ---- xlrd -----------------------------------------------------------------------------

for name in both:
    if os.path.basename(name) in XLRD_REFUSES:
        continue
    try:
        book = xlrd.open_workbook(name, logfile=io.StringIO())
    except Exception as e:  # any refusal is the finding
        checks.fail("xlrd cannot read %s: %s" % (name, e))
        continue
    source = os.path.basename(name).replace("-copy.xls", ".xls")
    for sheet, row, col, kind, value, _ in cells[source]:
        if (source, sheet, row, col) in XLRD_MISSES:
            continue
        c = book.sheet_by_index(sheet).cell(row, col)
        where = "xlrd: %s sheet %d at %d,%d" % (os.path.basename(name), sheet, row, col)
        if kind == "s":
            checks.equal((c.ctype, c.value), (xlrd.XL_CELL_TEXT, value), where)
        elif kind == "b":
            checks.equal((c.ctype, c.value), (xlrd.XL_CELL_BOOLEAN, int(value)), where)
        else:
            ctype = xlrd.XL_CELL_DATE if xlrd_kind(source, row, col, kind) == "d" else xlrd.XL_CELL_NUMBER
            checks.equal((c.ctype, c.value), (ctype, float(value)), where)

# xlrd reads a comment from its NOTE and TXO records alone, whether or not
# the drawing around them reads; the copies keep them.
for book in ["drawing.xls", "dgroup.xls", "dgroupcut.xls"]:
    for name, notes in [(book, [(0, 0)]), (copy_of(book), [(0, 0)])]:
        try:
            sheet = xlrd.open_workbook(path(name), logfile=io.StringIO()).sheet_by_index(0)
        except Exception as e:  # any refusal is the finding
            checks.fail("xlrd cannot read %s: %s" % (name, e))
            continue
        checks.equal(sorted(sheet.cell_note_map), notes, "xlrd: the comments of " + name)

# ---- the copies' compound documents ---------------------------------------------------
# Of every copy, the header counts the sectors of its DIFAT chain and of its
# FAT as they are, and the FAT marks each DIFAT sector and each FAT sector as
# one (what the originals of the DIFAT books do not all do).
END_OF_CHAIN, FAT_SECTOR, DIFAT_SECTOR, FREE_SECTOR = 0xFFFFFFFE, 0xFFFFFFFD, 0xFFFFFFFC, 0xFFFFFFFF


def compound_faults(name):
    """What in the compound document at `name` the header or the FAT says
    otherwise than its DIFAT and FAT hold (empty for none)."""
    with open(name, "rb") as f:
        data = f.read()
    size = 1 << struct.unpack_from("<H", data, 30)[0]
    fats, = struct.unpack_from("<I", data, 44)
    difat_at, difats = struct.unpack_from("<II", data, 68)

    def entries(sector):
        return struct.unpack_from("<%dI" % (size // 4), data, (sector + 1) * size)
    listed, chain = list(struct.unpack_from("<109I", data, 76)), []
    while difat_at != END_OF_CHAIN and len(chain) <= difats:
        chain.append(difat_at)
        *more, difat_at = entries(difat_at)
        listed += more
    fat = [v for sector in listed[:fats] for v in entries(sector)]
    faults = []
    if len(chain) != difats or difat_at != END_OF_CHAIN:
        faults.append("the header counts %d DIFAT sectors, the chain holds %d" % (difats, len(chain)))
    faults += ["DIFAT sector %d is marked %#x" % (s, fat[s]) for s in chain if fat[s] != DIFAT_SECTOR]
    faults += ["FAT sector %d is marked %#x" % (s, fat[s]) for s in listed[:fats] if fat[s] != FAT_SECTOR]
    faults += ["a DIFAT entry past the count of FAT sectors names sector %d" % s
               for s in listed[fats:] if s != FREE_SECTOR]
    return faults


for book in saved:
    checks.equal(compound_faults(path(copy_of(book))), [], "the compound document of " + copy_of(book))

# ---- LibreOffice ------------------------------------------------------------------------

made = checklib.convert(both, "csv:Text - txt - csv (StarCalc):44,34,76", os.path.join(work, "csv"),
                        os.path.join(work, "lo"))
for name in both:
    if not checks.check(made.get(name) is not None, "LibreOffice converts " + name):
        continue
    with open(made[name], encoding="utf-8", newline="") as f:
        rows = list(csv.reader(f))
    source = os.path.basename(name).replace("-copy.xls", ".xls")
    for sheet, row, col, _, _, shown in cells[source]:
        if sheet != 0:
            continue  # LibreOffice converts the first sheet
        # (An empty cell at the end of its row is no field of the CSV.)
        got = rows[row][col] if row < len(rows) and col < len(rows[row]) else ""
        checks.equal(got, shown, "LibreOffice: %s at %d,%d" % (os.path.basename(name), row, col))

# LibreOffice takes a number of sections.xls for a date where every section
# of its format is one (era_formats.SECTIONS): the type it gives the cell.
sections = [path("sections.xls"), path(copy_of("sections.xls"))]
types = checklib.libreoffice_value_types(sections, os.path.join(work, "ods"), os.path.join(work, "lo"))
for name in sections:
    checks.equal(types[name], era_formats.libreoffice_types(checklib.column_name),
                 "LibreOffice: the types of the cells of " + os.path.basename(name))

# ---- Gnumeric -----------------------------------------------------------------------------


def gnumeric(name):
    """The cells Gnumeric reads of the first sheet (CSV rows) and the lines
    it prints (its warnings)."""
    target = os.path.join(work, os.path.basename(name) + ".csv")
    status, said = checklib.ssconvert([name, target])
    checks.check(status == 0 and os.path.exists(target), "Gnumeric converts %s: %s" % (name, said))
    rows = []
    if os.path.exists(target):
        with open(target, encoding="utf-8", newline="") as f:
            rows = list(csv.reader(f))
    return rows, set(line for line in said.splitlines() if line.strip())


# Gnumeric reads no reference into another workbook ("external references
# not supported yet"): it shows the result cached in the original and #REF!
# in a copy, whether or not the link goes on in a CONTINUE record, so the
# cells of links.xls are not compared; its warnings still are.
GNUMERIC_NO_LINKS = ["links.xls"]

# Gnumeric refuses these originals: the workbook stream's mini-sectors as
# far as its size claims, and every DIFAT sector the header counts, do not
# read ("failure reading block", "Unsupported file format"), and it reads no
# DIFAT sector the header does not count, where the FAT needs them.
GNUMERIC_REFUSES = ["cdmini.xls", "cddifat0.xls", "cddifat.xls", "cddifatbig.xls", "cddifatfree.xls", "cddifatfat.xls"]

for book in saved:
    if book in GNUMERIC_REFUSES:
        rows, said = gnumeric(path(copy_of(book)))
        checks.equal(sorted(said), [], "Gnumeric draws no warning for " + copy_of(book))
        for sheet, row, col, _, _, shown in cells[book]:
            got = rows[row][col] if row < len(rows) and col < len(rows[row]) else ""
            checks.equal(got, shown, "Gnumeric: %s at %d,%d" % (copy_of(book), row, col))
        continue
    source_rows, source_said = gnumeric(path(book))
    rows, said = gnumeric(path(copy_of(book)))
    checks.equal(sorted(said - source_said), [], "Gnumeric draws no new warning for " + copy_of(book))
    if book not in GNUMERIC_NO_LINKS:
        checks.equal(rows, source_rows, "Gnumeric reads %s as %s" % (copy_of(book), book))

checks.finish()
