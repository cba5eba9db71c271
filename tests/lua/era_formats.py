"""The number formats of era and East Asian year codes that both engines'
tests write, and the forms beside them that stay numbers: (text, kind,
what LibreOffice shows of 45000 in it, in the locale of the tests: the era
CE, the years of the Hebrew calendar). A kind "d" is a date format, "n" a
number format. FORMATS take ids from 164 on; EAST_ASIAN define the East
Asian ids 27 and 28, which the books' own texts make dates. SECTIONS are
formats of more than one section, whose first decides."""

FORMATS = [
    ("e", "d", "783"), ("ee", "d", "5783"), ("g", "d", "CE"), ("gg", "d", "CE"), ("ggg", "d", "CE"),
    ('[$-411]ggge"\u5e74"', "d", "\u4ee4\u548c5\u5e74"), ("[$-411]e", "d", "5"), ("G", "d", "CE"),
    ("gge", "d", "CE783"),
    ("0.00E+00", "n", "4.50E+04"), ("0.0e+0", "n", "4.5e+4"), ("0e0", "n", "5e4"), ("General", "n", "45000"),
    ("GENERAL", "n", "45000"), ("0;General", "n", "45000"), ('"e"0', "n", "e45000"), ("\\g0", "n", "g45000"),
    ("0_e", "n", "45000  "), ("0*g", "n", "45000"), ("[Red]0", "n", "45000"), ("[>100]0", "n", "45000"),
    ("[$\u20ac-407]#,##0.00", "n", "\u20ac45,000.00"), ("@", "n", "45000"), ("E", "n", "783"),
]
EAST_ASIAN = [('[$-411]ggge"\u5e74"', "d", "\u4ee4\u548c5\u5e74"), ("ge", "d", "CE783")]

# Number formats of more than one section, 45000 (2023-03-15) and -45000
# (1776-10-16) in each: the first section decides whether every number is a
# date (kind "d") or a number ("n"), whichever section shows it. Each row:
# the text, the kind, what LibreOffice shows of 45000 and of -45000, and
# the readers that decide otherwise, with their verdicts for 45000 and
# -45000: LibreOffice takes a format whose sections mix dates and numbers
# for a number (its cell type), Gnumeric decides by the section that shows
# the number, xlrd counts the date codes of every section against the digit
# placeholders, openpyxl ends the first section at any semicolon, quoted or
# not, and neither knows the era codes.
VALUES = (45000, -45000)
SECTIONS = [
    ("0;e", "n", ("45000", "783"), {"gnumeric": "nd"}),
    ("General;e", "n", ("45000", "783"), {"gnumeric": "nd"}),
    ("0;ggge", "n", ("45000", "CE783"), {"gnumeric": "nd"}),
    ("0;-0;0;e", "n", ("45000", "-45000"), {}),
    (";e", "n", ("", "783"), {"gnumeric": "nd"}),
    ("0;yyyy", "n", ("45000", "2023"), {"gnumeric": "nd", "xlrd": "dd"}),
    ("@;yyyy", "n", ("", "2023"), {"gnumeric": "dd", "xlrd": "dd"}),
    ("e;0", "d", ("783", "45000"), {"libreoffice": "nn", "gnumeric": "dn", "openpyxl": "nn", "xlrd": "nn"}),
    ("yyyy;0", "d", ("2023", "45000"), {"libreoffice": "nn", "gnumeric": "dn"}),
    ("[Red]yyyy;0", "d", ("2023", "45000"), {"libreoffice": "nn", "gnumeric": "dn"}),
    ("[<0]yyyy;0", "d", ("45000", "2023"), {"libreoffice": "nn", "gnumeric": "nd"}),
    ("dd/mm/yyyy;@", "d", ("15/03/2023", "15/10/1776"), {}),
    ('"a;b"yyyy', "d", ("a;b2023", "a;b1776"), {"openpyxl": "nn"}),
]


def section_kinds(row, reader):
    """The kinds a reader gives 45000 and -45000 in a row of SECTIONS
    ("libreoffice": its cell type)."""
    return row[3].get(reader, row[1] * 2)


def section_cells(value, column):
    """{reference: value(row, r)} of a sheet whose columns hold the rows of
    SECTIONS in turn (column(k) names the k-th) and whose rows the numbers
    of VALUES (r from 0)."""
    return {"%s%d" % (column(k), r + 1): value(row, r) for k, row in enumerate(SECTIONS) for r in range(len(VALUES))}


def libreoffice_types(column):
    """The types LibreOffice gives the cells of such a sheet."""
    return section_cells(lambda row, r: "date" if section_kinds(row, "libreoffice")[r] == "d" else "float", column)
