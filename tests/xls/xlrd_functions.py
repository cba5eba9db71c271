# Prints xlrd's table of the built-in functions of .xls formulas, one row a
# line, in the order of the function numbers:
#   function <number> <name> <least count> <most count> <classes>
# where the classes are one letter for each argument (R reference, V value,
# A array), the last standing for every argument after it, and "-" for a
# function of no argument. Ends with the closing END line of
# tests/tools/checklib.py.
#   python3 xlrd_functions.py
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools"))
import checklib  # noqa: E402

checklib.require_module("xlrd", "xlrd")
formula = checklib.require_module("xlrd.formula", "xlrd")

for number, row in sorted(formula.func_defs.items()):
    name, least, most, _flags, _known, _returns, classes = row
    print("function %d %s %d %d %s" % (number, name, least, most, classes or "-"))
checklib.end("%d functions" % len(formula.func_defs))
