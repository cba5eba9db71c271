"""The number formats of era and East Asian year codes that both engines'
tests write, and the forms beside them that stay numbers: (text, kind,
what LibreOffice shows of 45000 in it, in the locale of the tests: the era
CE, the years of the Hebrew calendar). A kind "d" is a date format, "n" a
number format. FORMATS take ids from 164 on; EAST_ASIAN define the East
Asian ids 27 and 28, which the books' own texts make dates."""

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
