"""The cells of a book whose computed value changes from one computation to
the next: those whose formula reads the clock or chance (NOW, TODAY, RAND,
RANDBETWEEN, RANDARRAY and their variants) and every cell that refers to
one of them, directly or through other cells, defined names and sheets.

A check that has LibreOffice compute a book twice (an original and its
copy, or a book before and after an edit, converted one after the other)
leaves these cells out of its comparison: their values differ when the two
runs straddle midnight, or by chance, whatever the engine wrote. Every
other cell's value stays compared exactly.

The formulas are read as LibreOffice itself reads the book: it converts
each book to a flat OpenDocument spreadsheet (.fods), whose cells hold
their formulas with bracketed references ("of:=[.A1]*2", "[$Other.B2]"),
and whose named ranges and expressions say what each name stands for.
The references that INDIRECT and OFFSET compute are computed here from
their arguments (numbers, texts, ROW, COLUMN, ADDRESS and the values of
cells that do not change, as LibreOffice computed them). What the reading
cannot place counts as a reference to every cell (an OFFSET's, to every
cell of its sheet): a reference computed from what it does not compute, a
reference it cannot parse, a name whose reference moves with the cell
that uses it. So the set found is never smaller than the true one: in a
book with no changing cell it is empty, in a book with one it may be a
little larger.

    changing_cells(paths, work) -> {path: {sheet name: {(row, col)}}}

rows and columns counted from 0, the sheets in the book's order; a path
that LibreOffice does not convert maps to None.
"""

import os
import re
import xml.etree.ElementTree as ET

import checklib

TABLE = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
TEXT = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"
OFFICE = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"

# The functions whose result changes from one computation to the next, as
# LibreOffice names them once their namespace prefix is taken off.
CHANGING = {"NOW", "TODAY", "RAND", "RANDBETWEEN", "RANDARRAY", "RAND.NV", "RANDBETWEEN.NV"}
# The functions that reach cells through a reference they compute.
COMPUTED_REFERENCE = {"INDIRECT", "OFFSET"}
PREFIX = re.compile(r"^(?:COM\.MICROSOFT\.|ORG\.LIBREOFFICE\.|ORG\.OPENOFFICE\.|_XLFN\.|_XLWS\.)+")

IDENTIFIER = re.compile(r"[A-Za-z_\\\u00a0-\uffff][A-Za-z0-9_.\\?\u00a0-\uffff]*")
NUMBER = re.compile(r"[0-9]*\.?[0-9]+(?:[eE][+-]?[0-9]+)?")
ERROR = re.compile(r"#[A-Za-z0-9/!?]+")
# One end of a reference: an optional other document, an optional sheet,
# the dot, and a column, a row or both (each absolute with "$").
POINT = re.compile(r"""
    (?:'(?P<source>(?:[^']|'')*)'\#)?
    (?P<sheet>\$?(?:'(?:[^']|'')*'|[^'.:\[\]]+))?
    \.
    (?:(?P<colabs>\$)?(?P<col>[A-Za-z]{1,3}))?
    (?:(?P<rowabs>\$)?(?P<row>[0-9]+))?
    $""", re.X)


class Unplaced(Exception):
    """A reference the reading cannot place."""


def column_number(letters):
    n = 0
    for ch in letters.upper():
        n = n * 26 + ord(ch) - 64
    return n - 1


def split_outside_quotes(text, separator):
    parts, current, quoted = [], "", False
    for ch in text:
        if ch == "'":
            quoted = not quoted
        if ch == separator and not quoted:
            parts.append(current)
            current = ""
        else:
            current += ch
    parts.append(current)
    return parts


def parse_point(text):
    """(sheet name or None for the current one, column or None, column is
    relative, row or None, row is relative); None for another document."""
    m = POINT.match(text.strip())
    if not m or not (m.group("col") or m.group("row")):
        raise Unplaced(text)
    if m.group("source") is not None:
        return None
    sheet = m.group("sheet")
    if sheet:
        sheet = sheet.lstrip("$")
        if sheet.startswith("'"):
            sheet = sheet[1:-1].replace("''", "'")
    col = column_number(m.group("col")) if m.group("col") else None
    row = int(m.group("row")) - 1 if m.group("row") else None
    return sheet or None, col, not m.group("colabs"), row, not m.group("rowabs")


class Range:
    """A block of cells: sheets first..last (indexes in the book), rows and
    columns from..to, None for no bound."""

    def __init__(self, first, last, r1, r2, c1, c2):
        self.first, self.last = min(first, last), max(first, last)
        self.r1, self.r2, self.c1, self.c2 = r1, r2, c1, c2

    def holds(self, sheet, block):
        r1, r2, c1, c2 = block
        return (self.first <= sheet <= self.last and
                (self.r1 is None or r2 >= self.r1) and (self.r2 is None or r1 <= self.r2) and
                (self.c1 is None or c2 >= self.c1) and (self.c2 is None or c1 <= self.c2))


def parse_reference(text, sheets, current, spread):
    """The Range of a bracketed reference's text ("$Other.A1:.B2"), None for
    one into another document or into a deleted place (#REF!).
    current: the sheet index the reference's sheetless ends are on. spread:
    (rows, columns) that a relative row or column reaches past its place
    (a formula repeated over a block of cells), or None when the relative
    parts move with the cell that uses them (a name), so reach any row or
    column."""
    if "#REF!" in text.upper():
        return None
    ends = split_outside_quotes(text, ":")
    if len(ends) > 2:
        raise Unplaced(text)
    points = [parse_point(e) for e in ends]
    if any(p is None for p in points):
        return None
    indexes = []
    sheet_index = current
    for name, _, _, _, _ in points:
        if name is not None:
            folded = name.casefold()
            if folded not in sheets:
                return None  # a sheet the book does not hold has no cells to change
            sheet_index = sheets[folded]
        indexes.append(sheet_index)
    rows = [p[3] for p in points]
    cols = [p[1] for p in points]
    # A relative row or column of a name moves with the cell that uses the
    # name, so the name reaches every row or column.
    if spread is None and any(p[4] for p in points):
        rows = [None for _ in points]
    if spread is None and any(p[2] for p in points):
        cols = [None for _ in points]
    if len(points) == 1:
        rows, cols, indexes = rows * 2, cols * 2, indexes * 2
    r1, r2, c1, c2 = rows[0], rows[1], cols[0], cols[1]
    if r1 is not None and r2 is not None and r1 > r2:
        r1, r2 = r2, r1
    if c1 is not None and c2 is not None and c1 > c2:
        c1, c2 = c2, c1
    # A whole column reaches every row, and a whole row every column.
    if r1 is None or r2 is None:
        r1 = r2 = None
    if c1 is None or c2 is None:
        c1 = c2 = None
    if spread is not None:
        if r2 is not None and any(p[4] for p in points):
            r2 += spread[0]
        if c2 is not None and any(p[2] for p in points):
            c2 += spread[1]
    return Range(indexes[0], indexes[1], r1, r2, c1, c2)


class Dependencies:
    """What a formula or a name's definition reads: ranges, names, and
    whether it calls a changing function or reaches cells it cannot place."""

    def __init__(self):
        self.ranges = []
        self.names = []
        self.changing = False
        self.anywhere = False


def tokens(text):
    """The tokens of a formula text: (kind, text) with kind one of "string"
    (its text unquoted), "reference" (inside the brackets), "number",
    "error", "function" (its name), "name", and "other" for an operator,
    a parenthesis or a separator."""
    if text.startswith("of:"):
        text = text[3:]
    out = []
    i, n = 0, len(text)
    while i < n:
        ch = text[i]
        if ch == '"':
            j, value = i + 1, ""
            while j < n:
                if text[j] == '"':
                    if j + 1 < n and text[j + 1] == '"':
                        value += '"'
                        j += 2
                        continue
                    break
                value += text[j]
                j += 1
            out.append(("string", value))
            i = j + 1
        elif ch == "[":
            j, quoted = i + 1, False
            while j < n and (quoted or text[j] != "]"):
                if text[j] == "'":
                    quoted = not quoted
                j += 1
            out.append(("reference", text[i + 1:j]))
            i = j + 1
        elif ch == "#":
            m = ERROR.match(text, i)
            out.append(("error", m.group(0) if m else ch))
            i = m.end() if m else i + 1
        elif ch.isdigit() or (ch == "." and i + 1 < n and text[i + 1].isdigit()):
            m = NUMBER.match(text, i)
            out.append(("number", m.group(0)))
            i = m.end()
        elif ch == " ":
            i += 1
        else:
            m = IDENTIFIER.match(text, i)
            if not m:
                out.append(("other", ch))
                i += 1
                continue
            word, i = m.group(0), m.end()
            k = i
            while k < n and text[k] == " ":
                k += 1
            out.append(("function" if k < n and text[k] == "(" else "name", word))
    return out


class Place:
    """Where a formula is computed, for the references it computes: its
    sheet, its cell (row, col), the book's sheets and the values of the
    book's cells as LibreOffice computed them."""

    def __init__(self, sheet, row, col, book, sheets):
        self.sheet, self.row, self.col, self.book, self.sheets = sheet, row, col, book, sheets


A1_TEXT = re.compile(r"^(?:(?:'((?:[^']|'')+)'|([^'!]+))!)?\$?([A-Za-z]{1,3})\$?([0-9]+)"
                     r"(?::\$?([A-Za-z]{1,3})\$?([0-9]+))?$")


class Evaluator:
    """Computes the reference that INDIRECT or OFFSET gives, from arguments
    made of numbers, texts, references and the functions ROW, COLUMN,
    ADDRESS, INDIRECT, OFFSET, TRUE and FALSE, with + - * / and &. The
    values of the cells it reads are those LibreOffice computed; they hold
    in every computation as long as those cells do not change, and the
    references to them count among the formula's, so that the formula
    changes when they do. Anything else is Unplaced."""

    def __init__(self, toks, at, place):
        self.toks, self.i, self.place = toks, at, place

    def peek(self):
        return self.toks[self.i] if self.i < len(self.toks) else ("end", "")

    def take(self, kind, text=None):
        tok = self.peek()
        if tok[0] != kind or (text is not None and tok[1] != text):
            raise Unplaced(str(tok))
        self.i += 1
        return tok[1]

    def expression(self):
        value = self.sum()
        while self.peek() == ("other", "&"):
            self.i += 1
            value = self.text(value) + self.text(self.sum())
        return value

    def sum(self):
        value = self.product()
        while self.peek() in (("other", "+"), ("other", "-")):
            op = self.take("other")
            right = self.number(self.product())
            value = self.number(value) + right if op == "+" else self.number(value) - right
        return value

    def product(self):
        value = self.unary()
        while self.peek() in (("other", "*"), ("other", "/")):
            op = self.take("other")
            right = self.number(self.unary())
            if op == "/" and right == 0:
                raise Unplaced("division by zero")
            value = self.number(value) * right if op == "*" else self.number(value) / right
        return value

    def unary(self):
        if self.peek() == ("other", "-"):
            self.i += 1
            return -self.number(self.unary())
        if self.peek() == ("other", "+"):
            self.i += 1
        return self.primary()

    def primary(self):
        kind, text = self.peek()
        self.i += 1
        if kind == "number":
            return float(text)
        if kind == "string":
            return text
        if kind == "reference":
            r = parse_reference(text, self.place.sheets, self.place.sheet, (0, 0))
            if r is None:
                raise Unplaced(text)
            return r
        if kind == "other" and text == "(":
            value = self.expression()
            self.take("other", ")")
            return value
        if kind == "function":
            return self.call(PREFIX.sub("", text.upper()))
        raise Unplaced(text)

    def arguments(self):
        self.take("other", "(")
        args = []
        if self.peek() == ("other", ")"):
            self.i += 1
            return args
        while True:
            args.append(None if self.peek() in (("other", ";"), ("other", ")")) else self.expression())
            if self.take("other") == ")":
                return args
            # the separator taken was ";" (anything else is not read)
            if self.toks[self.i - 1][1] != ";":
                raise Unplaced("separator")

    def call(self, function):
        args = self.arguments()
        if function in ("TRUE", "FALSE") and not args:
            return function == "TRUE"
        if function in ("ROW", "COLUMN") and len(args) <= 1:
            if not args:
                return float((self.place.row if function == "ROW" else self.place.col) + 1)
            if not isinstance(args[0], Range):
                raise Unplaced(function)
            first = args[0].r1 if function == "ROW" else args[0].c1
            if first is None:
                raise Unplaced(function)
            return float(first + 1)
        if function == "ADDRESS" and 2 <= len(args) <= 5:
            row, col = int(self.number(args[0])), int(self.number(args[1]))
            if len(args) > 3 and args[3] is not None and not self.truth(args[3]):
                raise Unplaced("R1C1 address")
            sheet = self.text(args[4]) if len(args) > 4 and args[4] is not None else None
            if row < 1 or col < 1:
                raise Unplaced("address")
            letters = ""
            while col:
                col, rest = divmod(col - 1, 26)
                letters = chr(65 + rest) + letters
            where = "'%s'!" % sheet.replace("'", "''") if sheet is not None else ""
            return "%s%s%d" % (where, letters, row)
        if function == "INDIRECT" and 1 <= len(args) <= 2:
            if len(args) == 2 and args[1] is not None and not self.truth(args[1]):
                raise Unplaced("R1C1 text")
            return self.indirect(self.text(args[0]))
        if function == "OFFSET" and 3 <= len(args) <= 5 and isinstance(args[0], Range):
            r = args[0]
            if None in (r.r1, r.r2, r.c1, r.c2) or r.first != r.last:
                raise Unplaced("offset of a whole row or column")
            down, right = int(self.number(args[1])), int(self.number(args[2]))
            height = int(self.number(args[3])) if len(args) > 3 and args[3] is not None else r.r2 - r.r1 + 1
            width = int(self.number(args[4])) if len(args) > 4 and args[4] is not None else r.c2 - r.c1 + 1
            r1, c1 = r.r1 + down, r.c1 + right
            if r1 < 0 or c1 < 0 or height < 1 or width < 1:
                raise Unplaced("offset")
            return Range(r.first, r.first, r1, r1 + height - 1, c1, c1 + width - 1)
        raise Unplaced(function)

    def indirect(self, text):
        m = A1_TEXT.match(text.strip())
        if not m:
            raise Unplaced(text)
        name = m.group(1).replace("''", "'") if m.group(1) else m.group(2)
        sheet = self.place.sheet if name is None else self.place.sheets.get(name.casefold())
        if sheet is None:
            raise Unplaced(text)
        r1, c1 = int(m.group(4)) - 1, column_number(m.group(3))
        r2, c2 = (int(m.group(6)) - 1, column_number(m.group(5))) if m.group(5) else (r1, c1)
        return Range(sheet, sheet, min(r1, r2), max(r1, r2), min(c1, c2), max(c1, c2))

    def value(self, v):
        """A cell's value for a reference to one cell."""
        if isinstance(v, Range):
            if v.first != v.last or None in (v.r1, v.c1) or v.r1 != v.r2 or v.c1 != v.c2:
                raise Unplaced("a block as a value")
            return self.place.book.value(v.first, v.r1, v.c1)
        return v

    def number(self, v):
        v = self.value(v)
        if isinstance(v, bool):
            return 1.0 if v else 0.0
        if isinstance(v, float):
            return v
        raise Unplaced("not a number")

    def text(self, v):
        v = self.value(v)
        if isinstance(v, str):
            return v
        if isinstance(v, float) and v == int(v):
            return str(int(v))
        raise Unplaced("not a text")

    def truth(self, v):
        v = self.value(v)
        if isinstance(v, (bool, float)):
            return bool(v)
        raise Unplaced("not a truth value")


def offset_base(toks, at, sheets, current):
    """The whole sheets of the reference an OFFSET starts from, when its
    first argument is one written out: whatever its other arguments, the
    cells it gives lie on those sheets."""
    if toks[at + 1:at + 2] != [("other", "(")] or len(toks) < at + 4 or toks[at + 2][0] != "reference" or \
            toks[at + 3] != ("other", ";"):
        return None
    try:
        r = parse_reference(toks[at + 2][1], sheets, current, None)
    except Unplaced:
        return None
    return None if r is None else Range(r.first, r.last, None, None, None, None)


def read_formula(text, sheets, current, spread, deps, place=None):
    """Adds what the formula text reads to deps. place: where the formula
    is computed (a Place), which the references INDIRECT and OFFSET
    compute need; without it (a name's definition, or a formula repeated
    over a block of cells) they reach anywhere."""
    toks = tokens(text)
    for at, (kind, word) in enumerate(toks):
        if kind == "reference":
            try:
                r = parse_reference(word, sheets, current, spread)
                if r is not None:
                    deps.ranges.append(r)
            except Unplaced:
                deps.anywhere = True
        elif kind == "function":
            function = PREFIX.sub("", word.upper())
            if function in CHANGING:
                deps.changing = True
            elif function in COMPUTED_REFERENCE:
                try:
                    if place is None or spread != (0, 0):
                        raise Unplaced(word)
                    target = Evaluator(toks, at, place).primary()
                    if not isinstance(target, Range):
                        raise Unplaced(word)
                    deps.ranges.append(target)
                except (Unplaced, ValueError, OverflowError):
                    base = offset_base(toks, at, sheets, current) if function == "OFFSET" else None
                    if base is None:
                        deps.anywhere = True
                    else:
                        deps.ranges.append(base)
        elif kind == "name":
            deps.names.append(word.casefold())


class Book:
    """The formulas, names and values of a book as read from LibreOffice's
    .fods."""

    # A value the reading does not take (a date, a text with markup).
    UNREAD = object()
    # The most cells one repeated cell's value is kept for; the values of a
    # larger block are unread.
    MOST_COPIES = 10000

    def __init__(self):
        self.sheets = []     # names in order
        # (sheet index, (r1, r2, c1, c2), formula text, (rows, cols) spread, array formula)
        self.formulas = []
        self.names = []      # (scope sheet index or None, name, kind, text)
        self.values = {}     # (sheet, row, col): float, bool, str or UNREAD
        self.unread = []     # (sheet, r1, r2, c1, c2) blocks of unread values

    def keep(self, sheet, block, value):
        r1, r2, c1, c2 = block
        if (r2 - r1 + 1) * (c2 - c1 + 1) > self.MOST_COPIES:
            self.unread.append((sheet, r1, r2, c1, c2))
            return
        for r in range(r1, r2 + 1):
            for c in range(c1, c2 + 1):
                self.values[(sheet, r, c)] = value

    def value(self, sheet, row, col):
        """The value LibreOffice computed for the cell: a number, a truth
        value or a text ("" for an empty cell)."""
        value = self.values.get((sheet, row, col), "")
        if value is Book.UNREAD or any(s == sheet and r1 <= row <= r2 and c1 <= col <= c2
                                       for s, r1, r2, c1, c2 in self.unread):
            raise Unplaced("a value not read")
        return value


def cell_value(elem):
    """The value of a .fods cell element: a number, a truth value, a text,
    None for none, or Book.UNREAD."""
    kind = elem.get(OFFICE + "value-type")
    if kind is None:
        return None
    if kind in ("float", "percentage", "currency"):
        return float(elem.get(OFFICE + "value"))
    if kind == "boolean":
        return elem.get(OFFICE + "boolean-value") == "true"
    if kind == "string":
        if elem.get(OFFICE + "string-value") is not None:
            return elem.get(OFFICE + "string-value")
        paragraphs = elem.findall(TEXT + "p")
        if any(len(p) for p in paragraphs):
            return Book.UNREAD
        return "\n".join(p.text or "" for p in paragraphs)
    return Book.UNREAD


def read_fods(path):
    """The Book of a .fods file. Only the tables of the spreadsheet count:
    a chart's own data table, inside a drawing, is no sheet."""
    book = Book()
    tags = []
    tables = []  # for each table element open: whether it is a sheet
    row, col, row_repeat = 0, 0, 1
    block = None  # the cells of the sheet's cell element open
    for event, elem in ET.iterparse(path, events=("start", "end")):
        tag = elem.tag
        if event == "start":
            parent = tags[-1] if tags else None
            tags.append(tag)
            if tag == TABLE + "table":
                tables.append(parent == OFFICE + "spreadsheet")
                if tables[-1]:
                    book.sheets.append(elem.get(TABLE + "name"))
                    row = 0
            elif not tables or not tables[-1]:
                continue
            elif tag == TABLE + "table-row":
                row_repeat = int(elem.get(TABLE + "number-rows-repeated", "1"))
                col = 0
            elif tag in (TABLE + "table-cell", TABLE + "covered-table-cell") and parent == TABLE + "table-row":
                repeat = int(elem.get(TABLE + "number-columns-repeated", "1"))
                block = (row, row + row_repeat - 1, col, col + repeat - 1)
                formula = elem.get(TABLE + "formula")
                if formula is not None:
                    # An array formula gives the block it spans; a formula
                    # repeated gives the block of its copies.
                    matrix_rows = int(elem.get(TABLE + "number-matrix-rows-spanned", "1"))
                    matrix_cols = int(elem.get(TABLE + "number-matrix-columns-spanned", "1"))
                    rows, cols = max(matrix_rows, row_repeat), max(matrix_cols, repeat)
                    book.formulas.append((len(book.sheets) - 1, (row, row + rows - 1, col, col + cols - 1), formula,
                                          (row_repeat - 1, repeat - 1), matrix_rows * matrix_cols > 1))
                col += repeat
            continue
        tags.pop()
        if tag == TABLE + "table":
            tables.pop()
        elif tag in (TABLE + "named-range", TABLE + "named-expression"):
            # A name inside a sheet's table is that sheet's own.
            scope = len(book.sheets) - 1 if tables == [True] else None
            if tag == TABLE + "named-range":
                book.names.append((scope, elem.get(TABLE + "name"), "range",
                                   elem.get(TABLE + "cell-range-address", "")))
            else:
                book.names.append((scope, elem.get(TABLE + "name"), "expression",
                                   elem.get(TABLE + "expression", "")))
        elif tag == TABLE + "table-row" and tables and tables[-1]:
            row += row_repeat
            elem.clear()
        elif tag in (TABLE + "table-cell", TABLE + "covered-table-cell"):
            if block is not None and tables and tables[-1]:
                value = cell_value(elem)
                if value is not None:
                    book.keep(len(book.sheets) - 1, block, value)
                block = None
            elem.clear()
    return book


def closure(book):
    """{sheet name: {(row, col)}} of the book's changing cells."""
    sheets = {name.casefold(): i for i, name in enumerate(book.sheets)}
    names = {}
    for scope, name, kind, text in book.names:
        deps = Dependencies()
        # The sheetless ends of a name's reference are on its own sheet,
        # for a sheet's name, and on the first one otherwise; the relative
        # parts move with the cell that uses the name.
        current = scope if scope is not None else 0
        if kind == "range":
            for part in filter(None, split_outside_quotes(text, " ")):
                try:
                    r = parse_reference(part, sheets, current, None)
                    if r is not None:
                        deps.ranges.append(r)
                except Unplaced:
                    deps.anywhere = True
        else:
            read_formula(text[1:] if text.startswith("=") else text, sheets, current, None, deps)
        names[(scope, name.casefold())] = deps
    cells = []
    for sheet, block, text, spread, array in book.formulas:
        deps = Dependencies()
        # An array formula computes over many places at once.
        place = None if array else Place(sheet, block[0], block[2], book, sheets)
        read_formula(text, sheets, sheet, spread, deps, place)
        cells.append((sheet, block, deps))

    changing_blocks = []  # (sheet, block)
    changing_names = set()

    def reads_changing(deps, scope):
        if deps.changing or (deps.anywhere and (changing_blocks or changing_names)):
            return True
        for name in deps.names:
            key = (scope, name) if (scope, name) in names else (None, name)
            if key in changing_names:
                return True
        return any(r.holds(s, b) for r in deps.ranges for s, b in changing_blocks)

    found = True
    while found:
        found = False
        for key, deps in names.items():
            if key not in changing_names and reads_changing(deps, key[0]):
                changing_names.add(key)
                found = True
        for i, (sheet, block, deps) in enumerate(cells):
            if deps is not None and reads_changing(deps, sheet):
                changing_blocks.append((sheet, block))
                cells[i] = (sheet, block, None)
                found = True
    out = {name: set() for name in book.sheets}
    for sheet, (r1, r2, c1, c2) in changing_blocks:
        for r in range(r1, r2 + 1):
            for c in range(c1, c2 + 1):
                out[book.sheets[sheet]].add((r, c))
    return out


def changing_cells(paths, work, timeout=1200):
    """{path: {sheet name: {(row, col)}} or None} of each book, read from one
    LibreOffice conversion of them all under work. Each book goes in under
    a name of its own (a link), since books of one name in two folders
    would be converted to one file."""
    links = os.path.join(work, "books")
    os.makedirs(links, exist_ok=True)
    named = {}
    for i, path in enumerate(paths):
        link = os.path.join(links, "book%d%s" % (i, os.path.splitext(path)[1]))
        os.symlink(os.path.abspath(path), link)
        named[path] = link
    # Every formula computed afresh, as the checks have them computed: the
    # references computed from cell values take the values they compare.
    made = checklib.convert(list(named.values()), "fods", os.path.join(work, "fods"), os.path.join(work, "lo-fods"),
                            timeout=timeout, settings=checklib.RECALC_ALWAYS)
    out = {}
    for path, link in named.items():
        out[path] = closure(read_fods(made[link])) if made.get(link) else None
    return out
