# Writes small .xls seeds for the xls fuzz targets: drawings.xls, a workbook
# with a drawing group (blip store) and a sheet holding a picture, a text box
# and a comment (drawing records, OBJ, TXO, NOTE); and sheets.xls, a
# workbook of a worksheet holding string cells and an embedded chart, a
# second worksheet and a chart sheet, its string table going on in a
# CONTINUE record (what the record-level mutations of xls_records_fuzz work
# on: sheet entries and their offsets, string indexes, FONT, FORMAT and XF
# records); and gnumeric.xls, a workbook as Gnumeric writes it: a worksheet
# with a drop-down whose list data stops after the edit box id and a text box
# whose cbRuns counts one of its two runs, and a chart sheet whose substream
# opens with a second chart BOF. Usage: make_xls_seeds.py <folder>
import os
import struct
import sys


def rec(rid, data=b''):
    return struct.pack('<HH', rid, len(data)) + data


def oa(ver, inst, typ, body):
    return struct.pack('<HHI', (inst << 4) | ver, typ, len(body)) + body


def text8(s):  # short 8-bit string: count, option byte, characters
    return struct.pack('<BB', len(s), 0) + s.encode('latin-1')


def text16(s):  # 16-bit count, option byte, characters
    return struct.pack('<HB', len(s), 0) + s.encode('latin-1')


def opt(props):
    return oa(3, len(props), 0xF00B, b''.join(struct.pack('<HI', p, v) for p, v in props))


def sp(spid, flags, inst, more=b''):
    return oa(0xF, 0, 0xF004, oa(2, inst, 0xF00A, struct.pack('<II', spid, flags)) + more)


def anchor(col, row):
    return oa(0, 0, 0xF010, struct.pack('<HHHHHHHHH', 2, col, 0, row, 0, col + 2, 0, row + 3, 0))


def obj(ot, oid, extra=b''):
    cmo = struct.pack('<HHHHH', 0x15, 18, ot, oid, 0x6011) + b'\0' * 12
    return rec(0x005D, cmo + extra + struct.pack('<HH', 0, 0))


def globals_stream(sheet_at):
    png = b'\x89PNG\r\n\x1a\n' + b'\0' * 24
    blip = oa(0, 0x6E0, 0xF01E, b'\x11' * 16 + b'\xff' + png)
    fbse = oa(2, 6, 0xF007, bytes([6, 6]) + b'\x22' * 16 + struct.pack('<HIIIBBBB', 0xFF, len(blip), 1, 0, 0, 0, 0, 0) + blip)
    dgg = oa(0xF, 0, 0xF000,
             oa(0, 0, 0xF006, struct.pack('<IIII', 1026, 2, 4, 1) + struct.pack('<II', 1, 4))
             + oa(0xF, 1, 0xF001, fbse)
             + opt([(0x00BF, 0x00080008), (0x0181, 0x08000041)])
             + oa(0, 4, 0xF11E, struct.pack('<IIII', 0x0800000D, 0x0800000C, 0x08000017, 0x100000F7)))
    body = (rec(0x0042, struct.pack('<H', 1200)) + rec(0x003D, struct.pack('<HHHHHHHHH', 0, 0, 8000, 5000, 0x38, 0, 0, 1, 600))
            + rec(0x0031, struct.pack('<HHHHHBBBB', 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + text8('Arial')))
    for i in range(16):
        body += rec(0x00E0, struct.pack('<HHHBBBBIIH', 0, 0, 0xFFF5 if i < 15 else 1, 0x20, 0, 0, 0, 0, 0, 0x20C0))
    body += rec(0x0085, struct.pack('<IBB', sheet_at, 0, 0) + text8('Sheet1'))
    body += rec(0x00EB, dgg)
    body += rec(0x00FC, struct.pack('<II', 1, 1) + text16('seed'))
    return rec(0x0809, struct.pack('<HHHHII', 0x0600, 5, 0x1000, 0x07CC, 0, 6)), body + rec(0x000A)


def sheet_stream():
    dg = oa(0, 1, 0xF008, struct.pack('<II', 4, 1027))
    group = sp(1024, 5, 0, oa(1, 0, 0xF009, b'\0' * 16))
    picture = sp(1025, 0xA00, 75, opt([(0x0104, 1), (0x01BF, 0x00100000)]) + anchor(1, 1) + oa(0, 0, 0xF011, b''))
    textbox = sp(1026, 0xA00, 202, opt([(0x0080, 0), (0x00BF, 0x00080008)]) + anchor(4, 6) + oa(0, 0, 0xF011, b''))
    drawing = oa(0xF, 0, 0xF002, dg + oa(0xF, 0, 0xF003, group + picture + textbox))
    # The text box's shape container ends with its client text box, cut
    # off into the next drawing record as writers do.
    head, box = drawing[:-8], drawing[-8:]
    txo = rec(0x01B6, struct.pack('<HHHIHHHH', 0x0212, 0, 0, 0, 4, 16, 0, 0)) \
        + rec(0x003C, b'\0note') + rec(0x003C, struct.pack('<HHI', 0, 0, 0) + struct.pack('<HHI', 4, 0, 0))
    return (rec(0x0809, struct.pack('<HHHHII', 0x0600, 0x10, 0x1000, 0x07CC, 0, 6))
            + rec(0x0200, struct.pack('<IIHHH', 0, 2, 0, 2, 0))
            + rec(0x0203, struct.pack('<HHHd', 0, 0, 15, 1.5))
            + rec(0x00FD, struct.pack('<HHHI', 1, 1, 15, 0))
            + rec(0x00EC, head) + obj(8, 1, struct.pack('<HHH', 0x07, 2, 0xFFFF) + struct.pack('<HHH', 0x08, 2, 1))
            + rec(0x00EC, box + oa(0, 0, 0xF00D, b'')) + obj(6, 2) + txo
            + rec(0x001C, struct.pack('<HHHH', 1, 0, 0, 2) + text16('me') + b'\0')
            + rec(0x023E, struct.pack('<HHHHHHH', 0x06B6, 0, 0, 0x40, 0, 0, 0) + b'\0\0\0\0')
            + rec(0x000A))


def compound(stream):
    stream = stream + b'\0' * max(0, 4096 - len(stream))
    n = (len(stream) + 511) // 512
    fat = list(range(1, n)) + [0xFFFFFFFE]  # stream sectors 0..n-1
    fat += [0xFFFFFFFE, 0xFFFFFFFD]  # directory sector n, FAT sector n+1
    fat += [0xFFFFFFFF] * (128 - len(fat))
    header = (b'\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1' + b'\0' * 16 + struct.pack('<HHHHH', 0x3E, 3, 0xFFFE, 9, 6)
              + b'\0' * 10 + struct.pack('<IIIIIIII', 1, n, 0, 4096, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0)
              + struct.pack('<I', n + 1) + b'\xff' * 432)

    def entry(name, typ, child, start, size):
        raw = name.encode('utf-16-le') + b'\0\0'
        return (raw.ljust(64, b'\0') + struct.pack('<HBBIII', len(raw), typ, 1, 0xFFFFFFFF, 0xFFFFFFFF, child)
                + b'\0' * 36 + struct.pack('<IQ', start, size))
    directory = (entry('Root Entry', 5, 1, 0xFFFFFFFE, 0) + entry('Workbook', 2, 0xFFFFFFFF, 0, len(stream))
                 + b'\0' * 256)
    fat_bytes = b''.join(struct.pack('<I', v) for v in fat)
    return header + stream.ljust(n * 512, b'\0') + directory + fat_bytes


def bof(kind):
    return rec(0x0809, struct.pack('<HHHHII', 0x0600, kind, 0x1000, 0x07CC, 0, 6))


def label_sst(row, col, index):
    return rec(0x00FD, struct.pack('<HHHI', row, col, 15, index))


def sheets_book():
    strings = ['one', 'two', 'three', 'a longer text that the table continues']
    table = struct.pack('<II', 6, len(strings)) + b''.join(text16(s) for s in strings[:3])
    # The last string goes on in a CONTINUE record after its first 10
    # characters (the CONTINUE starts with the option byte again).
    last = strings[3].encode('latin-1')
    sst = rec(0x00FC, table + struct.pack('<HB', len(last), 0) + last[:10]) + rec(0x003C, b'\0' + last[10:])
    # A chart on the first sheet: its drawing, OBJ and chart substream.
    shapes = sp(1024, 5, 0, oa(1, 0, 0xF009, b'\0' * 16)) + sp(1025, 0xA00, 5, anchor(2, 1) + oa(0, 0, 0xF011, b''))
    drawing = oa(0xF, 0, 0xF002, oa(0, 1, 0xF008, struct.pack('<II', 2, 1025)) + oa(0xF, 0, 0xF003, shapes))
    chart = rec(0x00EC, drawing) + obj(5, 1) + bof(0x20) + rec(0x1001, struct.pack('<H', 1)) + rec(0x000A)
    sheets = [
        ('One', bof(0x10) + rec(0x0200, struct.pack('<IIHHH', 0, 3, 0, 2, 0)) + label_sst(0, 0, 0)
         + rec(0x0203, struct.pack('<HHHd', 1, 0, 15, 1.5)) + label_sst(0, 1, 3) + label_sst(2, 0, 1)
         + chart + rec(0x000A)),
        ('Two', bof(0x10) + label_sst(0, 0, 2) + rec(0x0205, struct.pack('<HHHBB', 1, 0, 15, 1, 0))
         + rec(0x027E, struct.pack('<HHHI', 2, 0, 15, (7 << 2) | 2)) + rec(0x000A)),
        ('Chart', bof(0x20) + rec(0x1001, struct.pack('<H', 1)) + rec(0x000A)),
    ]
    head = (rec(0x0042, struct.pack('<H', 1200))
            + rec(0x003D, struct.pack('<HHHHHHHHH', 0, 0, 8000, 5000, 0x38, 0, 0, 1, 600))
            + rec(0x0031, struct.pack('<HHHHHBBBB', 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + text8('Arial'))
            + rec(0x041E, struct.pack('<H', 164) + text16('0.0%')))
    for i in range(16):
        head += rec(0x00E0, struct.pack('<HHHBBBBIIH', 0, 0, 0xFFF5 if i < 15 else 1, 0x20, 0, 0, 0, 0, 0, 0x20C0))

    def entries(offsets):
        return b''.join(rec(0x0085, struct.pack('<IBB', at, 0, 2 if name == 'Chart' else 0) + text8(name))
                        for (name, _), at in zip(sheets, offsets))
    globals_size = len(bof(0x05) + head + entries([0] * len(sheets)) + sst + rec(0x000A))
    offsets, at = [], globals_size
    for _, stream in sheets:
        offsets.append(at)
        at += len(stream)
    return bof(0x05) + head + entries(offsets) + sst + rec(0x000A) + b''.join(stream for _, stream in sheets)


def gnumeric_book():
    shapes = (sp(1024, 5, 0, oa(1, 0, 0xF009, b'\0' * 16))
              + sp(1025, 0xA00, 201, anchor(2, 1) + oa(0, 0, 0xF011, b'')))
    textbox = sp(1026, 0xA00, 202, anchor(4, 6) + oa(0, 0, 0xF011, b'') + oa(0, 0, 0xF00D, b''))
    drawing = oa(0xF, 0, 0xF002, oa(0, 1, 0xF008, struct.pack('<II', 3, 1026)) + oa(0xF, 0, 0xF003, shapes + textbox))
    # Cut after the drop-down's client data, after the text box's client
    # data and before its client text box.
    combo_end, box_at = len(drawing) - len(textbox), len(drawing) - 8
    cmo = struct.pack('<HHHHH', 0x15, 18, 20, 1, 0x2011) + b'\0' * 12
    sbs = struct.pack('<HH', 0x0C, 20) + struct.pack('<IHHHHHHHH', 0, 0, 0, 2, 1, 5, 0, 16, 1)
    link = struct.pack('<HHHI', 0x0E, 14, 7, 0) + struct.pack('<BHHH', 0x3A, 0, 0, 1) + b'\0'
    lbs = (struct.pack('<HHHHI', 0x13, 0x1FCC, 18, 11, 0) + struct.pack('<BHHHHH', 0x3B, 0, 0, 2, 0, 0) + b'\0'
           + struct.pack('<HHHH', 3, 1, 0, 0) + b'\1\0\0')
    txo = (rec(0x01B6, struct.pack('<HHHIHHHH', 0x0212, 0, 0, 0, 4, 8, 0, 0)) + rec(0x003C, b'\0text')
           + rec(0x003C, struct.pack('<HHI', 0, 0, 0) + struct.pack('<HHI', 4, 0, 0)))
    sheets = [
        ('Sheet1', bof(0x10) + rec(0x0200, struct.pack('<IIHHH', 0, 1, 0, 1, 0))
         + rec(0x0203, struct.pack('<HHHd', 0, 0, 15, 1.5))
         + rec(0x00EC, drawing[:combo_end]) + rec(0x005D, cmo + sbs + link + lbs)
         + rec(0x00EC, drawing[combo_end:box_at]) + obj(6, 2) + rec(0x00EC, drawing[box_at:]) + txo
         + rec(0x000A)),
        ('Chart', bof(0x20) + bof(0x20) + rec(0x1001, struct.pack('<H', 1)) + rec(0x1002, b'\0' * 16) + rec(0x000A)),
    ]
    head = (rec(0x0042, struct.pack('<H', 1200))
            + rec(0x0031, struct.pack('<HHHHHBBBB', 200, 0, 0x7FFF, 400, 0, 0, 0, 0, 0) + text8('Arial')))
    for i in range(16):
        head += rec(0x00E0, struct.pack('<HHHBBBBIIH', 0, 0, 0xFFF5 if i < 15 else 1, 0x20, 0, 0, 0, 0, 0, 0x20C0))

    def entries(offsets):
        return b''.join(rec(0x0085, struct.pack('<IBB', at, 0, 2 if name == 'Chart' else 0) + text8(name))
                        for (name, _), at in zip(sheets, offsets))
    globals_size = len(bof(0x05) + head + entries([0] * len(sheets)) + rec(0x000A))
    offsets, at = [], globals_size
    for _, stream in sheets:
        offsets.append(at)
        at += len(stream)
    return bof(0x05) + head + entries(offsets) + rec(0x000A) + b''.join(stream for _, stream in sheets)


def main():
    out = sys.argv[1]
    bof, rest = globals_stream(0)
    at = len(bof) + len(rest)
    bof, rest = globals_stream(at)
    book = bof + rest + sheet_stream()
    with open(os.path.join(out, 'drawings.xls'), 'wb') as f:
        f.write(compound(book))
    with open(os.path.join(out, 'sheets.xls'), 'wb') as f:
        f.write(compound(sheets_book()))
    with open(os.path.join(out, 'gnumeric.xls'), 'wb') as f:
        f.write(compound(gnumeric_book()))


main()
