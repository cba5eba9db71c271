// Rows and cells of the worksheet part: the packed cell, the row and cell
// stores, and reading and writing rows and cells (both by the scanner over
// a document in memory and through the reader alone, which must agree).
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "nimb/writer.h"
#include "ooxml/sml-sheet.h"
#include "ooxml/sml-sheet2.h"
#include "ooxml/sml-sheet3.h"
#include "sheet_cells_io.h"
#include "sheet_test_util.h"
#include "test_support.h"

using namespace sheet_test;

namespace {

// The content of the document element as written.
std::string inner(const std::string& written)
{
    std::size_t open = written.find('>');
    std::size_t close = written.rfind("</");
    if (open == std::string::npos || close == std::string::npos || close < open) return written;
    return written.substr(open + 1, close - open - 1);
}

std::string sheet_data(const std::string& rows, const std::string& attributes = "")
{
    return doc("sheetData", rows, attributes);
}

// Reads rows both ways; both must give the same code, errors and writing.
struct both {
    outcome quick, slow;
    std::string written;  // by the quick reading (content of sheetData)
};

both read_rows(const std::string& rows, bool forgive = false)
{
    both b;
    sheet::c_CT_SheetData q, s;
    b.quick = read_doc(q, sheet_data(rows), "sheetData", true, forgive);
    b.slow = read_doc(s, sheet_data(rows), "sheetData", false, forgive);
    EXPECT_EQ(b.quick.code, b.slow.code);
    EXPECT_EQ(b.quick.codes, b.slow.codes);
    EXPECT_EQ(b.quick.items, b.slow.items);
    b.written = inner(write_doc(q, "sheetData"));
    EXPECT_EQ(b.written, inner(write_doc(s, "sheetData")));
    return b;
}

// Rows and cells of many forms, as read and as written back.
struct written_case {
    const char* what;
    std::string rows;
    std::string expected;  // empty: as read
};

const std::vector<written_case>& written_cases()
{
    static const std::vector<written_case> cases = {
        {"numbers and shared strings, attributes in schema order",
         "<row r=\"1\" spans=\"1:2\"><c r=\"A1\" t=\"s\" s=\"5\"><v>0</v></c><c r=\"B1\"><v>1.5</v></c></row>",
         "<row r=\"1\" spans=\"1:2\"><c r=\"A1\" s=\"5\" t=\"s\"><v>0</v></c><c r=\"B1\"><v>1.5</v></c></row>"},
        {"an element out of its place in a cell, read and written in its place",
         "<row r=\"1\"><c r=\"A1\"><v>1</v><f>1</f></c></row>", "<row r=\"1\"><c r=\"A1\"><f>1</f><v>1</v></c></row>"},
        // Cells after the row's extension list, and between, are read, an
        // element no position takes among them kept where it stood.
        {"cells after the row's extension list",
         "<row r=\"1\"><extLst/><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c><extLst/></row>"},
        {"cells on both sides of the row's extension list",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><extLst/><zzz/><c r=\"B1\" t=\"inlineStr\"><is><t>b</t></is></c></row>",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"inlineStr\"><is><t>b</t></is></c><extLst/><zzz/>"
         "</row>"},
        // A number the engine only carries keeps a text that is none of its
        // type's values, and one with spaces its type takes away, as read;
        // a carried boolean keeps its spaces; a carriage return goes back
        // as a character reference.
        {"carried numbers and a boolean as read",
         "<row r=\"1\" ht=\"tall\" customHeight=\" x  y \" outlineLevel=\" 3 \"><c r=\"A1\" cm=\"x&#13;\" vm=\" 4 \">"
         "<v>1</v></c></row>",
         ""},
        {"an attribute of a later edition kept on a cell and a row",
         "<row r=\"1\" later=\"2\"><c r=\"A1\" z=\"1\"><v>1</v></c></row>", ""},
        {"spans of several items joined by one blank", "<row r=\"1\" spans=\"1:2  4:5\"><c r=\"A1\"/></row>",
         "<row r=\"1\" spans=\"1:2 4:5\"><c r=\"A1\"/></row>"},
        {"every row attribute",
         "<row r=\"2\" spans=\"1:1\" s=\"3\" customFormat=\"1\" ht=\"20.25\" hidden=\"1\" customHeight=\"1\" "
         "outlineLevel=\"7\" collapsed=\"0\" thickTop=\"1\" thickBot=\"0\" ph=\"1\"><c r=\"A2\"/></row>",
         ""},
        {"numbers kept as written",
         "<row r=\"1\"><c r=\"A1\"><v>1.0</v></c><c r=\"B1\"><v>1.2010000000000001</v></c>"
         "<c r=\"C1\"><v>3.0018240000000002E-2</v></c><c r=\"E1\"><v>0.30000000000000004</v></c>"
         "<c r=\"F1\"><v>-0</v></c><c r=\"G1\"><v>1e+20</v></c><c r=\"H1\"><v>0.0001</v></c><c r=\"I1\"><v>012</v></c>"
         "</row>",
         ""},
        // White space at an end of a value goes back with its markup as
        // read: marked where the book marked it, unmarked where it did not
        // (in a cell of the scanner's, the first of a row, a formula's
        // result), whatever the kind of the value. (The text written is
        // compared on one line: a tab is no part of it.)
        {"white space at either end of a value kept, its markup as read",
         "<row r=\"1\"><c r=\"A1\"><v> 5 </v></c><c r=\"B1\" t=\"str\"><f>A1</f><v xml:space=\"preserve\">x </v></c>"
         "<c r=\"C1\" t=\"str\"><v xml:space=\"default\">a b</v></c><c r=\"D1\" t=\"str\"><v> == </v></c>"
         "<c r=\"E1\" t=\"str\"><f>D1</f><v> y</v></c><c r=\"F1\" t=\"str\"><v xml:space=\"default\"> z </v></c>"
         "</row><row r=\"2\"><c r=\"A2\" t=\"str\"><v>\tw</v></c><c r=\"B2\" t=\"d\"><v> 2020-01-02 </v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><v> 5 </v></c><c r=\"B1\" t=\"str\"><f>A1</f>"
         "<v xml:space=\"preserve\">x </v></c><c r=\"C1\" t=\"str\"><v>a b</v></c><c r=\"D1\" t=\"str\"><v> == </v>"
         "</c><c r=\"E1\" t=\"str\"><f>D1</f><v> y</v></c><c r=\"F1\" t=\"str\"><v> z </v></c></row>"
         "<row r=\"2\"><c r=\"A2\" t=\"str\"><v>w</v></c><c r=\"B2\" t=\"d\"><v> 2020-01-02 </v></c></row>"},
        {"booleans, errors, strings and dates (of a later edition)",
         "<row r=\"1\"><c r=\"A1\" t=\"b\"><v>1</v></c><c r=\"B1\" t=\"e\"><v>#DIV/0!</v></c>"
         "<c r=\"C1\" t=\"str\"><v>a formula result longer than eight bytes</v></c>"
         "<c r=\"D1\" t=\"d\"><v>2020-01-31T12:00:00</v></c><c r=\"E1\" t=\"s\"><v>007</v></c></row>",
         ""},
        {"cells and rows without r take the next place",
         "<row><c><v>1</v></c><c><v>2</v></c><c r=\"E1\"><v>3</v></c><c><v>4</v></c></row><row><c/></row>"
         "<row r=\"9\"><c r=\"C9\"/></row><row><c/></row>",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c><c r=\"E1\"><v>3</v></c><c r=\"F1\"><v>4</v></c>"
         "</row><row r=\"2\"><c r=\"A2\"/></row><row r=\"9\"><c r=\"C9\"/></row><row r=\"10\"><c r=\"A10\"/></row>"},
        // A cell goes to the row its reference names, whatever row element
        // holds it: first in its row (read through its whole form), among
        // plain cells, in a row the scanner reads, in a row without "r"; a
        // cell without "r" after it stays in its row.
        {"a cell goes to the row its reference names",
         "<row r=\"2\"><c r=\"B7\"><v>1</v></c><c r=\"c9\"><v>2</v></c><c r=\"D2\"><v>3</v></c></row>"
         "<row r=\"4\"><c r=\"A4\"><v>4</v></c><c r=\"A1\"><v>5</v></c><c><v>6</v></c></row>"
         "<row><c r=\"E9\"><v>7</v></c><c><v>8</v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><v>5</v></c></row><row r=\"2\"><c r=\"D2\"><v>3</v></c></row>"
         "<row r=\"4\"><c r=\"A4\"><v>4</v></c><c r=\"B4\"><v>6</v></c></row><row r=\"5\"><c r=\"F5\"><v>8</v></c></row>"
         "<row r=\"7\"><c r=\"B7\"><v>1</v></c></row><row r=\"9\"><c r=\"C9\"><v>2</v></c><c r=\"E9\"><v>7</v></c></row>"},
        {"a cell of another row over a cell given before it, and under one given after it",
         "<row r=\"3\"><c r=\"A3\"><v>1</v></c><c r=\"B3\"><v>2</v></c></row>"
         "<row r=\"5\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><v>4</v></c></row>"
         "<row r=\"3\"><c r=\"B3\"><v>5</v></c></row>",
         "<row r=\"3\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><v>5</v></c></row><row r=\"5\"/>"},
        {"unsorted cells sorted, the later of two kept",
         "<row r=\"1\"><c r=\"C1\"><v>3</v></c><c r=\"A1\"><v>1</v></c><c r=\"C1\"><v>4</v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"C1\"><v>4</v></c></row>"},
        {"unsorted rows sorted, two of one index made one",
         "<row r=\"5\" ht=\"20\" customHeight=\"1\"><c r=\"A5\"><v>1</v></c><c r=\"C5\"><v>9</v></c></row>"
         "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row>"
         "<row r=\"5\" s=\"3\" customFormat=\"1\"><c r=\"B5\"><v>5</v></c><c r=\"C5\"><v>10</v></c></row>",
         "<row r=\"2\"><c r=\"A2\"><v>2</v></c></row><row r=\"5\" s=\"3\" customFormat=\"1\" ht=\"20\" "
         "customHeight=\"1\"><c r=\"A5\"><v>1</v></c><c r=\"B5\"><v>5</v></c><c r=\"C5\"><v>10</v></c></row>"},
        {"shared, array and data-table formulas with their attributes",
         "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\">B1*2</f><v>4</v></c>"
         "<c r=\"B1\"><f t=\"shared\" si=\"0\"/><v>6</v></c>"
         "<c r=\"C1\"><f t=\"array\" ref=\"C1:C2\" aca=\"1\">{1,2;3,4}</f><v>1</v></c>"
         "<c r=\"D1\"><f t=\"dataTable\" ref=\"D1:E2\" dt2D=\"1\" dtr=\"0\" del1=\"1\" del2=\"0\" r1=\"F1\" "
         "r2=\"G1\" ca=\"1\" bx=\"0\"/></c><c r=\"E1\" t=\"str\"><f ca=\"1\">A1&amp;\"x\"&lt;&gt;B1</f>"
         "<v>a&amp;b</v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"0\">B1*2</f><v>4</v></c>"
         "<c r=\"B1\"><f t=\"shared\" si=\"0\"/><v>6</v></c>"
         "<c r=\"C1\"><f t=\"array\" aca=\"1\" ref=\"C1:C2\">{1,2;3,4}</f><v>1</v></c>"
         "<c r=\"D1\"><f t=\"dataTable\" ref=\"D1:E2\" dt2D=\"1\" dtr=\"0\" del1=\"1\" del2=\"0\" "
         "r1=\"F1\" r2=\"G1\" ca=\"1\" bx=\"0\"/></c><c r=\"E1\" t=\"str\"><f ca=\"1\">"
         "A1&amp;&quot;x&quot;&lt;>B1</f><v>a&amp;b</v></c></row>"},
        {"inline rich strings",
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>plain</t></is></c><c r=\"B1\" t=\"inlineStr\"><is><r><rPr>"
         "<b/><sz val=\"11\"/><color rgb=\"FFFF0000\"/><rFont val=\"Calibri\"/><b val=\"0\"/></rPr>"
         "<t xml:space=\"preserve\"> Hi </t></r><r><t>there</t></r><rPh sb=\"0\" eb=\"1\"><t>ha</t></rPh>"
         "<phoneticPr fontId=\"1\" type=\"Hiragana\"/></is></c></row>",
         ""},
        // Gnumeric's rich text: its plain runs have empty run properties.
        {"inline rich strings as Gnumeric writes them",
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr/><t>Standard </t></r><r><rPr><b val=\"true\"/></rPr>"
         "<t>bold</t></r><r><rPr></rPr><t>plain</t></r><r><rPr/><t/></r></is></c></row>",
         // (The white space of a run that Gnumeric did not mark goes back
         // unmarked.)
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr/><t>Standard </t></r><r><rPr>"
         "<b val=\"true\"/></rPr><t>bold</t></r><r><rPr/><t>plain</t></r><r><rPr/><t/></r></is></c></row>"},
        // Booleans go back in the form read (as LibreOffice writes them, in
        // words), in rows and cells of both ways of reading them.
        {"booleans of rows, cells and formulas written as words",
         "<row r=\"1\" customFormat=\"false\" ht=\"12.8\" hidden=\"false\" customHeight=\"true\" outlineLevel=\"0\" "
         "collapsed=\"false\"><c r=\"A1\" ph=\"true\"><f aca=\"false\">1+1</f><v>2</v></c><c r=\"B1\" ph=\"false\"><v>1</v>"
         "</c><c r=\"C1\" ph=\"1\"><v>1</v></c></row>"
         "<row r=\"2\" hidden=\"true\" collapsed=\"0\"><c r=\"A2\" t=\"inlineStr\" ph=\"true\"><is><t>a</t></is></c>"
         "<c r=\"B2\" ph=\"false\"><f ca=\"true\">1</f><v>1</v></c></row>",
         ""},
        // A boolean the engine only carries keeps any text, as the first
        // cell of a row (read whole), among plain cells (which the scanner
        // leaves to the reader), with a formula and with an inline string;
        // so do a row's and a formula's. A cell read so keeps it through a
        // copy, and a value given over it is written as 1 or 0.
        {"booleans the engine only carries keep any text",
         "<row r=\"1\" customFormat=\"undefined\" thickTop=\"\" thickBot=\"TRUE\"><c r=\"A1\" ph=\"yes\"><v>1</v></c>"
         "<c r=\"B1\"><v>2</v></c><c r=\"C1\" ph=\"undefined\"><v>3</v></c>"
         "<c r=\"D1\" ph=\"no\"><f ca=\"undefined\">1</f><v>1</v></c>"
         "<c r=\"E1\" t=\"inlineStr\" ph=\"a &amp; b\"><is><t>a</t></is></c></row>",
         ""},
        {"a carried text of a row given twice goes with the value the merged row takes",
         "<row r=\"2\" thickTop=\"undefined\" collapsed=\"no\"><c r=\"A2\"><v>1</v></c></row>"
         "<row r=\"2\" collapsed=\"0\"><c r=\"B2\"><v>2</v></c></row>",
         "<row r=\"2\" collapsed=\"0\" thickTop=\"undefined\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>2</v></c></row>"},
        // A style that does not read, or reads in another form of its
        // number, is written back as read on every cell that gives it:
        // the first of a row (read whole) and those after it, in rows the
        // scanner reads and in rows it leaves to the reader.
        {"a style given as s=\"\" on every cell of every row",
         "<row r=\"1\"><c r=\"A1\" s=\"\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"\"><v>1</v></c></row>"
         "<row r=\"2\"><c r=\"A2\" s=\"\"><v>2</v></c><c r=\"B2\" s=\"\"/><c r=\"C2\" s=\"3\"><v>4</v></c></row>"
         "<row r=\"3\" ht=\"20\" customHeight=\"1\"><c r=\"A3\"><v>5</v></c><c r=\"B3\" s=\"\"><v>6</v></c></row>",
         ""},
        {"a style in other forms of its number on every cell of every row",
         "<row r=\"1\"><c r=\"A1\" s=\" 1\"><v>0</v></c><c r=\"B1\" s=\"+1\"><v>1</v></c></row>"
         "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\" s=\"1&#9;\"><v>3</v></c><c r=\"C2\" s=\"01\"/></row>",
         "<row r=\"1\"><c r=\"A1\" s=\" 1\"><v>0</v></c><c r=\"B1\" s=\"+1\"><v>1</v></c></row>"
         "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B2\" s=\"1&#9;\"><v>3</v></c><c r=\"C2\" s=\"1\"/></row>"},
        // A row's index in another form of its number is that number, as
        // the applications read it (its cells without "r" stand there, and
        // so does the row after it without "r"); the text goes back as read.
        {"a row's index in other forms of its number",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"5.0\"><c><v>2</v></c><c><v>3</v></c></row>"
         "<row r=\" 7e0 \" ht=\"20\" customHeight=\"1\"><c><v>4</v></c></row><row><c><v>5</v></c></row>"
         "<row r=\"+9\"/><row r=\"1.2E1\"><c r=\"B12\"><v>6</v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"5.0\"><c r=\"A5\"><v>2</v></c><c r=\"B5\"><v>3</v>"
         "</c></row><row r=\" 7e0 \" ht=\"20\" customHeight=\"1\"><c r=\"A7\"><v>4</v></c></row><row r=\"8\">"
         "<c r=\"A8\"><v>5</v></c></row><row r=\"+9\"/><row r=\"1.2E1\"><c r=\"B12\"><v>6</v></c></row>"},
        // A row's index that does not read (no whole number, one below 1)
        // stands after the row before it, as a row without "r" does; it is
        // written back as read, and so are its cells that named no place of
        // their own (those that named one keep it).
        {"a row's index that does not read",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"abc\"><c><v>2</v></c><c t=\"s\"><v>0</v></c></row>"
         "<row r=\"-5\"><c r=\"A3\"><v>3</v></c><c><v>4</v></c></row><row r=\"\"><c s=\"2\"><f>1+1</f><v>2</v></c>"
         "</row><row r=\"5.5\"/><row r=\"9\"><c r=\"A9\"><v>5</v></c></row><row r=\"INF\"><c><v>6</v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"abc\"><c><v>2</v></c><c t=\"s\"><v>0</v></c></row>"
         "<row r=\"-5\"><c r=\"A3\"><v>3</v></c><c r=\"B3\"><v>4</v></c></row><row r=\"\"><c s=\"2\"><f>1+1</f>"
         "<v>2</v></c></row><row r=\"5.5\"/><row r=\"9\"><c r=\"A9\"><v>5</v></c></row><row r=\"INF\"><c><v>6</v>"
         "</c></row>"},
        // Such a row that comes onto a row given before it makes one row
        // with it, whose index is that row's.
        {"a row's index that does not read, onto a row given before",
         "<row r=\"2\"><c r=\"A2\"><v>1</v></c></row><row r=\"1\"><c r=\"A1\"><v>2</v></c></row>"
         "<row r=\"x\"><c r=\"B2\"><v>3</v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><v>2</v></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>3</v></c>"
         "</row>"},
        // A shared formula's index that does not read is written back as
        // read, on the first cell of the group and on the others.
        {"shared formulas whose index does not read",
         "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"abc\">B1*2</f><v>4</v></c>"
         "<c r=\"B1\"><f t=\"shared\" ref=\"B1:B2\" si=\"\">C1+1</f><v>1</v></c>"
         "<c r=\"C1\"><f t=\"shared\" ref=\"C1:C2\" si=\"0\">D1</f><v>0</v></c></row>"
         "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"abc\"/><v>6</v></c><c r=\"B2\"><f t=\"shared\" si=\"\"/>"
         "<v>1</v></c><c r=\"C2\"><f t=\"shared\" si=\"0\"/><v>0</v></c></row>"
         "<row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"abc\"/><v>8</v></c><c r=\"D3\"><f si=\"q\">1</f><v>1</v>"
         "</c><c r=\"E3\"><f t=\"shared\" ref=\"E3:E4\" si=\"4294967296\">1</f><v>1</v></c></row>",
         ""},
        {"style, metadata and phonetic flag of a cell",
         "<row r=\"1\"><c r=\"A1\" s=\"2\"/><c r=\"B1\" cm=\"1\" vm=\"2\" ph=\"0\"><v>1</v></c></row>",
         "<row r=\"1\"><c r=\"A1\" s=\"2\"/><c r=\"B1\" cm=\"1\" vm=\"2\" ph=\"0\"><v>1</v></c></row>"},
        {"what other namespaces add to rows and cells is kept",
         "<row r=\"1\" xmlns:x14ac=\"urn:x14ac\" x14ac:dyDescent=\"0.25\"><c r=\"A1\" xmlns:q=\"urn:q\" q:a=\"1\"><v>1</v>"
         "<q:note>n</q:note><extLst><ext uri=\"{U}\"><q:e/></ext></extLst></c><extLst><ext uri=\"{R}\"><q:r "
         "xmlns:q=\"urn:q\"/></ext></extLst></row>",
         "<row xmlns:x14ac=\"urn:x14ac\" r=\"1\" x14ac:dyDescent=\"0.25\"><c xmlns:q=\"urn:q\" r=\"A1\" q:a=\"1\"><v>1</v>"
         "<q:note>n</q:note><extLst><ext uri=\"{U}\"><q:e/></ext></extLst></c><extLst><ext uri=\"{R}\"><q:r "
         "xmlns:q=\"urn:q\"/></ext></extLst></row>"},
        {"a comment among the cells",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><!-- c --><c r=\"B1\"><v>2</v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\"><v>2</v></c></row>"},
        {"an empty row and empty values", "<row r=\"4\"/><row r=\"5\"><c r=\"A5\"><v></v></c></row>",
         "<row r=\"4\"/><row r=\"5\"><c r=\"A5\"><v></v></c></row>"},
        {"empty values of empty elements, after the first cell of a row and in a plain row",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"str\"><v/></c></row><row r=\"2\"><c r=\"A2\"><v/></c></row>",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"str\"><v></v></c></row>"
         "<row r=\"2\"><c r=\"A2\"><v></v></c></row>"},
        {"references in values", "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>&#x41;&#66;&quot;&apos;</v></c></row>",
         "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>AB&quot;&apos;</v></c></row>"},
        {"markup spelt with white space and single quotes",
         "<row r=\"1\"><c r = \"A1\" s='2' ><v >7</v ></c ><c\nr=\"B1\"\tt=\"s\"\n/><c r='C1' /></row>",
         "<row r=\"1\"><c r=\"A1\" s=\"2\"><v>7</v></c><c r=\"B1\" t=\"s\"/><c r=\"C1\"/></row>"},
        // A value left unchanged goes back as the book spelled it: an
        // escape of a printable character as that escape.
        {"values that need decoding or hold more than ASCII",
         "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>_x0041_b</v></c><c r=\"B1\" t=\"str\"><v>a_b</v></c>"
         "<c r=\"C1\" t=\"str\"><v>\xC3\xA9\xE6\x97\xA5</v></c><c r=\"D1\" t=\"str\"><v>a\nb</v></c></row>",
         "<row r=\"1\"><c r=\"A1\" t=\"str\"><v>_x0041_b</v></c><c r=\"B1\" t=\"str\"><v>a_b</v></c>"
         "<c r=\"C1\" t=\"str\"><v>\xC3\xA9\xE6\x97\xA5</v></c><c r=\"D1\" t=\"str\"><v>a b</v></c></row>"},
        // An escape inside a value, not at its start, in a cell of the
        // scanner's (after the first of its row) and in a row of its own.
        {"escapes inside values",
         "<row r=\"1\"><c r=\"A1\"><v>1</v></c><c r=\"B1\" t=\"str\"><v>a_x000D_b</v></c></row>"
         "<row r=\"2\"><c r=\"A2\" t=\"str\"><v>ab_x0043_</v></c></row>",
         ""},
        // Escapes the writer spells otherwise go back as read, in the value,
        // the formula and its attributes of cells of the scanner's and of
        // the first of a row: in lower-case hex, of a lone surrogate, an
        // underscore escaped that needs no escape, a carriage return given
        // as a character reference; and the row's spans.
        {"escapes spelled otherwise than written, as read",
         "<row r=\"1\" spans=\"1:_x0034_\"><c r=\"A1\" t=\"str\"><v>a_x000d_b</v></c><c r=\"B1\" t=\"str\">"
         "<v>_x005f_x000D_</v></c><c r=\"C1\" t=\"str\"><v>_xD801__x0038_</v></c><c r=\"D1\" t=\"str\">"
         "<f>&quot;_x0041_&quot;</f><v>A</v></c><c r=\"E1\" t=\"str\"><f t=\"array\" ref=\"E1:E_x0031_\">1</f><v>x</v></c>"
         "<c r=\"F1\" t=\"str\"><v>a&#13;b</v></c></row><row r=\"2\"><c r=\"A2\" t=\"str\"><v>_x005F_</v></c>"
         "</row>",
         ""},
        {"numbers of many digits and places",
         "<row r=\"1\"><c r=\"A1\"><v>0.0001234</v></c><c r=\"B1\"><v>123456789012345</v></c>"
         "<c r=\"C1\"><v>10000000000000000</v></c><c r=\"D1\"><v>-2.25</v></c><c r=\"E1\"><v>1234567890123456</v></c>"
         "<c r=\"F1\"><v>0.00001</v></c><c r=\"G1\"><v>100000000000000000</v></c></row>",
         ""},
    };
    return cases;
}

TEST(SheetCells, RowsAndCellsWrittenBack)
{
    const std::vector<written_case>& cases = written_cases();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        both b = read_rows(c.rows);
        ASSERT_EQ(nimb::e_no_error, b.quick.code);
        EXPECT_EQ(c.expected.empty() ? c.rows : c.expected, b.written);
    }
}

TEST(SheetCells, ErrorsOfRowsAndCells)
{
    struct Case {
        const char* what;
        std::string rows;
        nimb::enimb_error code;
        const char* item;
    };
    const std::vector<Case> cases = {
        {"row zero", "<row r=\"0\"/>", nimb::e_value_below_minimum, "@r"},
        {"row past the sheet", "<row r=\"1048577\"/>", nimb::e_value_above_maximum, "@r"},
        {"last row of the sheet", "<row r=\"1048576\"><c r=\"XFD1048576\"/></row>", nimb::e_no_error, ""},
        {"a row after the last without r", "<row r=\"1048576\"/><row/>", nimb::e_value_above_maximum, "@r"},
        // (A row's index that is no number reads as not given: the row is the
        // one after the row before it.)
        {"row not a number", "<row r=\"x\"/>", nimb::e_no_error, ""},
        // The engine only carries a row's outline level and height: a text
        // that is none of a number's is kept (and written back).
        {"outline level 256", "<row r=\"1\" outlineLevel=\"256\"/>", nimb::e_no_error, ""},
        {"height not a number", "<row r=\"1\" ht=\"tall\"/>", nimb::e_no_error, ""},
        {"cell in row zero", "<row r=\"1\"><c r=\"A0\"/></row>", nimb::e_invalid_value_format, "@r"},
        {"cell past the last column", "<row r=\"1\"><c r=\"XFE1\"/></row>", nimb::e_invalid_value_format, "@r"},
        {"cell of letters only", "<row r=\"1\"><c r=\"ABCDEFG\"/></row>", nimb::e_invalid_value_format, "@r"},
        {"cell after the last column without r", "<row r=\"1\"><c r=\"XFD1\"/><c/></row>",
         nimb::e_value_above_maximum, "@r"},
        {"cell type of no edition", "<row r=\"1\"><c r=\"A1\" t=\"x\"/></row>", nimb::e_not_an_enumeration, "@t"},
        // (A style below zero is no index: it reads as not given.)
        {"style below zero", "<row r=\"1\"><c r=\"A1\" s=\"-1\"/></row>", nimb::e_no_error, ""},
        // A style of no digits names no cell format; one past 32 bits reads
        // (the book refuses it as it loads, as naming no cell format).
        {"style of no digits", "<row r=\"1\"><c r=\"A1\" s=\"\"/></row>", nimb::e_no_error, ""},
        {"style of no digits in a cell left to the reader",
         "<row r=\"1\"><c r=\"A1\" s=\"\" t=\"inlineStr\"><is><t>a</t></is></c></row>", nimb::e_no_error, ""},
        {"style past 32 bits", "<row r=\"1\"><c r=\"A1\" s=\"4294967296\"/></row>", nimb::e_no_error, ""},
        // The engine only carries a cell's phonetic flag: any text is kept.
        {"phonetic flag of a word", "<row r=\"1\"><c r=\"A1\" ph=\"yes\"/></row>", nimb::e_no_error, ""},
        {"hidden row of a word", "<row r=\"1\" hidden=\"yes\"/>", nimb::e_invalid_value_format, "@hidden"},
        // An attribute of a later edition is kept (and written back).
        {"unknown attribute of a cell", "<row r=\"1\"><c r=\"A1\" z=\"1\"/></row>", nimb::e_no_error, ""},
        {"cell attributes without white space between", "<row r=\"1\"><c r=\"A1\"s=\"1\"><v>1</v></c></row>",
         nimb::e_not_well_formed, ""},
        {"row attributes without white space between", "<row r=\"1\"ht=\"15\"/>", nimb::e_not_well_formed, ""},
        {"formula type of no edition", "<row r=\"1\"><c r=\"A1\"><f t=\"twice\">1</f></c></row>",
         nimb::e_not_an_enumeration, "@t"},
        // Out of its place: kept where it stood, not refused.
        {"value before formula", "<row r=\"1\"><c r=\"A1\"><v>1</v><f>1</f></c></row>", nimb::e_no_error, ""},
        // Every run property may stand absent (Gnumeric writes the plain runs
        // of rich text so).
        {"empty run properties", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr></rPr><t>a</t></r></is></c></row>",
         nimb::e_no_error, ""},
        {"empty run properties as an empty element",
         "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr/><t>a</t></r><r><rPr/><t/></r></is></c></row>",
         nimb::e_no_error, ""},
        {"font size without value", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr><sz/></rPr><t>a</t></r></is></c></row>",
         nimb::e_no_error, ""},
        {"phonetic run without its bounds", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><rPh><t>a</t></rPh></is></c></row>",
         nimb::e_no_error, ""},
        {"run without text", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr><b/></rPr></r></is></c></row>",
         nimb::e_no_error, ""},
        // The engine only carries run properties: a value of no kind is kept.
        {"underline of no kind", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><r><rPr><u val=\"wavy\"/></rPr><t>a</t></r></is></c></row>",
         nimb::e_no_error, ""},
        {"space value of no kind", "<row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"keep\">a</t></is></c></row>",
         nimb::e_not_an_enumeration, "@xml:space"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        both b = read_rows(c.rows);
        EXPECT_EQ(c.code, b.quick.code);
        if (c.code && *c.item) {
            ASSERT_FALSE(b.quick.items.empty());
            EXPECT_EQ(c.item, b.quick.items.front());
        }
    }
}

TEST(SheetCells, ForgivenReferencesMaskNothing)
{
    // A hook that goes on leaves out what has no place: nothing lands on
    // another cell or row.
    both b = read_rows("<row r=\"1\"><c r=\"A0\"><v>1</v></c><c r=\"B1\"><v>2</v></c><c r=\"XFE1\"><v>3</v></c></row>"
                       "<row r=\"0\"><c r=\"A1\"><v>4</v></c></row><row r=\"2\"><c r=\"A2\"><v>5</v></c></row>",
                       true);
    EXPECT_EQ(nimb::e_no_error, b.quick.code);
    EXPECT_EQ((std::vector<int>{nimb::e_invalid_value_format, nimb::e_invalid_value_format,
                                nimb::e_value_below_minimum}),
              b.quick.codes);
    EXPECT_EQ("<row r=\"1\"><c r=\"B1\"><v>2</v></c></row><row r=\"2\"><c r=\"A2\"><v>5</v></c></row>", b.written);
}

TEST(SheetCells, PhoneticFlagOfAnyText)
{
    // A "ph" that is no boolean stays in the cell's block as read: a copy
    // of the cell keeps it, a value given over it replaces it (written 1 or
    // 0), and taking it away leaves the cell without one.
    sheet::c_CT_SheetData data;
    ASSERT_EQ(nimb::e_no_error,
              read_doc(data, sheet_data("<row r=\"1\"><c r=\"A1\" ph=\"maybe\"><v>1</v></c></row>"), "sheetData",
                       true)
                  .code);
    sheet::c_CT_Cell& cell = *data.rows.find(0)->cells.find(0);
    EXPECT_TRUE(cell.has_ph());
    EXPECT_TRUE(cell.has_ph_text());
    EXPECT_EQ(nullptr, cell.ph_form());
    const sheet::c_CT_Cell copy = cell;
    cell.set_ph(true);
    EXPECT_FALSE(cell.has_ph_text());
    EXPECT_STREQ("1", cell.ph_form());
    EXPECT_EQ("<row r=\"1\"><c r=\"A1\" ph=\"1\"><v>1</v></c></row>", inner(write_doc(data, "sheetData")));
    cell = copy;
    EXPECT_EQ("<row r=\"1\"><c r=\"A1\" ph=\"maybe\"><v>1</v></c></row>", inner(write_doc(data, "sheetData")));
    cell.unset_ph();
    EXPECT_FALSE(cell.has_ph());
    EXPECT_EQ("<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>", inner(write_doc(data, "sheetData")));
}

TEST(SheetCells, PackedCell)
{
    EXPECT_EQ(16u, sizeof(sheet::c_CT_Cell));
    sheet::c_CT_Cell c(3);
    EXPECT_EQ(3u, c.column());
    EXPECT_STREQ("n", c.get_t());
    EXPECT_FALSE(c.has_value());
    EXPECT_EQ(sheet::value_kind::none, c.kind());

    struct Number {
        double value;
        const char* text;
    };
    for (const Number& n : {Number{0.1, "0.1"}, Number{1e300, "1e+300"}, Number{-0.0, "-0"},
                            Number{1.0 / 3, "0.3333333333333333"}, Number{1000, "1000"}, Number{1e-5, "1e-05"},
                            Number{123456789012, "123456789012"}}) {
        ASSERT_TRUE(c.set_number(n.value));
        EXPECT_EQ(sheet::value_kind::number, c.kind());
        EXPECT_EQ(n.text, c.value_text());
        double back = 0;
        EXPECT_TRUE(c.value_as_number(back));
        EXPECT_EQ(std::signbit(n.value), std::signbit(back));
        EXPECT_EQ(n.value, back);
    }
    EXPECT_FALSE(c.set_number(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(c.set_number(-std::numeric_limits<double>::infinity()));
    EXPECT_EQ("123456789012", c.value_text());  // unchanged

    c.set_index(42);
    EXPECT_EQ(sheet::value_kind::index, c.kind());
    EXPECT_EQ(42u, c.index());
    EXPECT_EQ("42", c.value_text());
    c.set_text(std::string("short"));
    EXPECT_FALSE(c.has_extra());
    EXPECT_EQ("short", c.value_text());
    c.set_text(std::u16string(u"longer than eight bytes \u00e9"));
    EXPECT_TRUE(c.has_extra());
    EXPECT_EQ(u"longer than eight bytes \u00e9", c.value_wtext());

    // A block of its own when needed; the value moves with it.
    sheet::c_CT_Cell d(0);
    d.set_number(2.5);
    d.set_s(7);
    d.set_type(sheet::cell_type_n);
    EXPECT_FALSE(d.has_extra());
    d.set_cm(1);
    EXPECT_TRUE(d.has_extra());
    EXPECT_EQ(2.5, d.number());
    EXPECT_EQ(1u, d.cm());
    d.get_f()->content.set(u"A1+1");
    sheet::c_CT_Cell copy = d;
    copy.get_f()->content.set(u"changed");
    EXPECT_EQ(u"A1+1", d.formula()->content.value);
    EXPECT_EQ(2.5, copy.number());
    EXPECT_EQ(7u, copy.s());
    sheet::c_CT_Cell moved = std::move(copy);
    EXPECT_EQ(u"changed", moved.formula()->content.value);
    d.erase_formula();
    EXPECT_EQ(nullptr, d.formula());
    d.reset();
    EXPECT_EQ(0u, d.column());
    EXPECT_FALSE(d.has_s());
    EXPECT_FALSE(d.has_value());
    EXPECT_FALSE(d.has_cm());
    EXPECT_FALSE(d.has_extra());

    // The type.
    d.set_t(u"inlineStr");
    EXPECT_EQ(sheet::cell_type_inline_str, d.type());
    EXPECT_STREQ("inlineStr", d.get_t());
    d.set_t(u"x");
    EXPECT_EQ(sheet::cell_type_absent, d.type());
    EXPECT_STREQ("n", d.get_t());
    d.set_ph(false);
    EXPECT_TRUE(d.has_ph());
    EXPECT_STREQ("0", d.ph_form());
    d.unset_ph();
    EXPECT_FALSE(d.has_ph());
    EXPECT_EQ(nullptr, d.ph_form());
    // "ph" read as a word keeps its form while it holds the value read.
    d.set_ph_as_read(true, true);
    EXPECT_STREQ("true", d.ph_form());
    d.set_ph(true);
    EXPECT_STREQ("true", d.ph_form());
    d.set_ph(false);
    EXPECT_STREQ("0", d.ph_form());
    d.set_ph_as_read(false, true);
    d.unset_ph();
    d.set_ph(false);
    EXPECT_STREQ("0", d.ph_form());
    d.unset_ph();
    EXPECT_EQ(sheet::cell_type_absent, d.type());

    // A value read back as the part wrote it.
    struct AsRead {
        unsigned type;
        const char* text;
        sheet::value_kind kind;
    };
    for (const AsRead& a : {AsRead{sheet::cell_type_absent, "1.5", sheet::value_kind::number},
                            AsRead{sheet::cell_type_n, "0.30000000000000004", sheet::value_kind::number},
                            AsRead{sheet::cell_type_n, "1.2010000000000001", sheet::value_kind::number},
                            AsRead{sheet::cell_type_n, "1.0", sheet::value_kind::text},
                            AsRead{sheet::cell_type_n, "+1", sheet::value_kind::text},
                            AsRead{sheet::cell_type_s, "12", sheet::value_kind::index},
                            AsRead{sheet::cell_type_s, "012", sheet::value_kind::text},
                            AsRead{sheet::cell_type_s, "4294967296", sheet::value_kind::text},
                            AsRead{sheet::cell_type_b, "1", sheet::value_kind::index},
                            AsRead{sheet::cell_type_str, "12", sheet::value_kind::text},
                            AsRead{sheet::cell_type_d, "2020-01-01", sheet::value_kind::text},
                            AsRead{sheet::cell_type_n, "nan", sheet::value_kind::text},
                            AsRead{sheet::cell_type_n, "inf", sheet::value_kind::text}}) {
        sheet::c_CT_Cell e(0);
        e.set_type(a.type);
        e.set_value_as_read(a.text);
        EXPECT_EQ(a.kind, e.kind()) << a.text;
        EXPECT_EQ(a.text, e.value_text());
    }
}

TEST(SheetCells, NumbersReadAsTheirTextReads)
{
    // Whatever the form of a number, the cell holds the double that reading
    // its text gives, and writes the text back as it was.
    std::vector<std::string> texts = {"0", "-0", "1", "-1", "1.5", "0.1", "0.2", "0.3", "0.0001", "0.00012345678901234",
                                      "999999999999999", "123456789012345", "1234567890123456", "100000000000000",
                                      "10000000000000000", "90000000000000000", "0.30000000000000004", "4.35",
                                      "9007199254740993", "2.2250738585072014", "8.98846567431158", "1.7976931348623157",
                                      "5e-324", "1e+20", "0.000001", "12.5e3"};
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        // Up to fifteen digits with a point anywhere in them, or none, and
        // zeros before or after.
        const int digits = 1 + static_cast<int>(random() % 15);
        std::string t = random() % 2 ? "-" : "";
        std::string d;
        for (int k = 0; k < digits; ++k) d += static_cast<char>('0' + random() % 10);
        const int point = static_cast<int>(random() % (digits + 4)) - 2;
        if (point <= 0) t += "0." + std::string(static_cast<std::size_t>(-point), '0') + d;
        else if (point >= digits) t += d + std::string(static_cast<std::size_t>(point - digits), '0');
        else t += d.substr(0, static_cast<std::size_t>(point)) + "." + d.substr(static_cast<std::size_t>(point));
        texts.push_back(t);
    }
    std::size_t wrong = 0;
    for (const std::string& t : texts) {
        double expected = 0;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), expected);
        ASSERT_EQ(r.ptr, t.data() + t.size()) << t;
        sheet::c_CT_Cell cell(0);
        cell.set_value_as_read(t);
        double got = -1;
        const bool number = cell.value_as_number(got);
        if ((!number || std::memcmp(&got, &expected, sizeof got) != 0 || cell.value_text() != t) && ++wrong <= 5)
            ADD_FAILURE() << t << " read as " << got << ", written back as " << cell.value_text();
    }
    EXPECT_EQ(0u, wrong);
}

// The rows of a store in order, as "index:columns".
std::string rows_of(const sheet::c_row_list& rows)
{
    std::string out;
    for (const auto& row : rows) {
        out += std::to_string(row.r.value - 1) + ":";
        for (const auto& cell : row.cells) out += std::to_string(cell.column()) + ",";
        out += " ";
    }
    return out;
}

TEST(SheetCells, StoresFindCreateEraseAndShift)
{
    sheet::c_CT_SheetData data;
    sheet::c_row_list& rows = data.rows;
    for (std::uint32_t r : {7u, 2u, 5u}) {
        bool created = false;
        sheet::c_CT_Row* row = rows.find_or_create(r, &created);
        ASSERT_NE(nullptr, row);
        EXPECT_TRUE(created);
        EXPECT_EQ(r + 1, row->r.value);
        EXPECT_TRUE(row->r.present);
        for (std::uint32_t c : {4u, 0u, 2u}) row->cells.find_or_create(c)->set_index(c);
    }
    EXPECT_EQ("2:0,2,4, 5:0,2,4, 7:0,2,4, ", rows_of(rows));
    bool created = true;
    EXPECT_EQ(rows.find(5), rows.find_or_create(5, &created));
    EXPECT_FALSE(created);
    EXPECT_EQ(nullptr, rows.find(3));
    EXPECT_EQ(nullptr, rows.find_or_create(sheet::max_row_index + 1));
    EXPECT_EQ(nullptr, rows.find(2)->cells.find_or_create(16384));
    EXPECT_EQ(2u, rows.first()->r.value - 1);
    EXPECT_EQ(7u, rows.last()->r.value - 1);
    EXPECT_EQ(5u, rows.lower_bound(3)->r.value - 1);
    EXPECT_EQ(2u, rows.find(5)->cells.lower_bound(1)->column());

    // Written in order, with their references.
    const std::string first = "<row r=\"3\"><c r=\"A3\"><v>0</v></c><c r=\"C3\"><v>2</v></c><c r=\"E3\"><v>4</v></c></row>";
    EXPECT_EQ(first, inner(write_doc(data, "sheetData")).substr(0, first.size()));

    EXPECT_TRUE(rows.find(5)->cells.erase(2));
    EXPECT_FALSE(rows.find(5)->cells.erase(2));
    EXPECT_EQ(1u, rows.find(7)->cells.erase_range(1, 3));
    EXPECT_EQ("2:0,2,4, 5:0,4, 7:0,4, ", rows_of(rows));

    // Moving rows and cells keeps them in order, and refuses what would
    // leave the sheet or land on another.
    EXPECT_TRUE(rows.shift(5, 10));
    EXPECT_EQ("2:0,2,4, 15:0,4, 17:0,4, ", rows_of(rows));
    EXPECT_EQ(16u, rows.find(15)->r.value);
    EXPECT_FALSE(rows.shift(15, -13));
    EXPECT_TRUE(rows.shift(15, -12));
    EXPECT_FALSE(rows.shift(0, 1048575));
    EXPECT_FALSE(rows.shift(2, -3));
    EXPECT_EQ("2:0,2,4, 3:0,4, 5:0,4, ", rows_of(rows));
    sheet::c_cell_list& cells = rows.find(2)->cells;
    EXPECT_TRUE(cells.shift(2, 3));
    EXPECT_EQ("2:0,5,7, ", rows_of(rows).substr(0, 9));
    EXPECT_FALSE(cells.shift(5, -5));
    EXPECT_FALSE(cells.shift(0, 16377));
    EXPECT_TRUE(cells.shift(0, 16376));
    EXPECT_EQ(16383u, cells.last()->column());

    EXPECT_EQ(2u, rows.erase_range(3, 100));
    EXPECT_TRUE(rows.erase(2));
    EXPECT_TRUE(rows.empty());
    EXPECT_EQ(nullptr, rows.first());

    // A copy of the sheet data is deep.
    rows.find_or_create(0)->cells.find_or_create(0)->set_text(std::string("a text of some length"));
    sheet::c_CT_SheetData copy = data;
    copy.rows.find(0)->cells.find(0)->set_index(1);
    EXPECT_EQ("a text of some length", data.rows.find(0)->cells.find(0)->value_text());
}

TEST(SheetCells, StoresAgreeWithAMapUnderRandomWork)
{
    std::mt19937 random(12345);
    sheet::c_row_list rows;
    std::map<std::uint32_t, std::map<std::uint32_t, std::uint32_t>> model;
    for (int i = 0; i < 60000; ++i) {
        std::uint32_t r = random() % 3000, c = random() % 700;
        int op = static_cast<int>(random() % 10);
        if (op < 7) {
            rows.find_or_create(r)->cells.find_or_create(c)->set_index(static_cast<std::uint32_t>(i));
            model[r][c] = static_cast<std::uint32_t>(i);
        } else if (op < 9) {
            if (sheet::c_CT_Row* row = rows.find(r)) {
                bool erased = row->cells.erase(c);
                EXPECT_EQ(model[r].erase(c) == 1, erased);
            }
        } else {
            std::uint32_t last = r + random() % 40;
            std::size_t n = 0;
            for (auto it = model.lower_bound(r); it != model.end() && it->first <= last;) {
                it = model.erase(it);
                ++n;
            }
            EXPECT_EQ(n, rows.erase_range(r, last));
        }
    }
    std::size_t count = 0;
    auto m = model.begin();
    for (const auto& row : rows) {
        ASSERT_NE(m, model.end());
        ASSERT_EQ(m->first + 1, row.r.value);
        auto mc = m->second.begin();
        for (const auto& cell : row.cells) {
            ASSERT_NE(mc, m->second.end());
            EXPECT_EQ(mc->first, cell.column());
            EXPECT_EQ(mc->second, cell.index());
            ++mc;
        }
        EXPECT_EQ(mc, m->second.end());
        ++m;
        ++count;
    }
    EXPECT_EQ(m, model.end());
    EXPECT_EQ(model.size(), count);
    EXPECT_EQ(count, rows.size());
}

// Finding row after row (where the store looks first) while rows come,
// go and move between the finds, across the chunks' bounds.
TEST(SheetCells, SweepsOfFindsAgreeWithAMapWhileTheStoreChanges)
{
    std::mt19937 random(777);
    sheet::c_row_list rows;
    std::map<std::uint32_t, std::uint32_t> model;
    auto put = [&](std::uint32_t r, std::uint32_t mark) {
        rows.find_or_create(r)->cells.find_or_create(0)->set_index(mark);
        model[r] = mark;
    };
    for (std::uint32_t r = 0; r < 5000; r += 2) put(r, r);
    std::uint32_t at = 0;
    for (int i = 0; i < 200000; ++i) {
        const sheet::c_CT_Row* row = rows.find(at);
        auto m = model.find(at);
        ASSERT_EQ(row != nullptr, m != model.end()) << "row " << at << " step " << i;
        if (row) {
            ASSERT_EQ(row->r.value, at + 1);
            ASSERT_EQ(row->cells.find(0)->index(), m->second);
        }
        switch (random() % 16) {
        case 0: put(at + 1, static_cast<std::uint32_t>(i)); break;
        case 1: if (at > 0) put(at - 1, static_cast<std::uint32_t>(i)); break;
        case 2: EXPECT_EQ(rows.erase(at + 1), model.erase(at + 1) == 1); break;
        case 3: EXPECT_EQ(rows.erase(at), model.erase(at) == 1); break;
        case 4: {
            const std::uint32_t last = at + random() % 600;
            std::size_t n = 0;
            for (auto it = model.lower_bound(at); it != model.end() && it->first <= last; it = model.erase(it)) ++n;
            EXPECT_EQ(rows.erase_range(at, last), n);
            break;
        }
        case 5: {
            const std::int64_t delta = static_cast<std::int64_t>(random() % 7) - 3;
            if (rows.shift(at, delta)) {
                std::map<std::uint32_t, std::uint32_t> moved;
                for (const auto& e : model)
                    moved[e.first >= at ? static_cast<std::uint32_t>(e.first + delta) : e.first] = e.second;
                model.swap(moved);
            }
            break;
        }
        default: break;
        }
        at = random() % 64 == 0 ? static_cast<std::uint32_t>(random() % 6000) : (at + 1) % 6000;
    }
    EXPECT_EQ(rows.size(), model.size());
}

TEST(SheetCells, RowsWrittenBottomUpStayInChunks)
{
    // Rows written from the bottom up: each goes to the front of the first
    // chunk, and full chunks split, so no insertion moves more than a chunk.
    sheet::c_row_list rows;
    const std::uint32_t n = 100000;
    for (std::uint32_t r = n; r-- > 0;) rows.find_or_create(r)->cells.find_or_create(r % 50)->set_number(r);
    EXPECT_EQ(n, rows.size());
    std::uint32_t expect = 0;
    for (const auto& row : rows) {
        ASSERT_EQ(expect + 1, row.r.value);
        ++expect;
    }
    for (const auto& chunk : rows.rows().chunks()) EXPECT_LE(chunk.size(), 512u);
    EXPECT_LT(rows.rows().chunks().size(), 2 * n / 256);
}

TEST(SheetCells, TextThatXmlCannotCarry)
{
    // Control characters in values and run texts are written in the
    // format's escape, tab and line ends as they are; a lone surrogate
    // becomes U+FFFD; white space at either end of a run keeps it.
    sheet::c_CT_SheetData data;
    sheet::c_CT_Row* row = data.rows.find_or_create(0);
    sheet::c_CT_Cell* a = row->cells.find_or_create(0);
    a->set_type(sheet::cell_type_str);
    a->set_text(std::u16string(u"a\u0001b\tc\nd"));
    sheet::c_CT_Cell* b = row->cells.find_or_create(1);
    b->set_type(sheet::cell_type_inline_str);
    sheet::c_CT_RElt* run = b->get_is()->r.append();
    run->get_t()->content.set(std::u16string(u" x\u0002") + char16_t(0xD800) + u"y ");
    // (The engine only carries a run's properties: it may give them.)
    sheet::c_CT_RPrElt properties;
    properties.get_rFont(properties.append_inner_CT_RPrElt())->set_val(u"Tab\there");
    run->set_rPr(properties);
    const std::string written = inner(write_doc(data, "sheetData"));
    EXPECT_EQ("<row r=\"1\"><c r=\"A1\" t=\"str\"><v>a_x0001_b c d</v></c><c r=\"B1\" t=\"inlineStr\"><is><r><rPr>"
              "<rFont val=\"Tab&#9;here\"/></rPr><t xml:space=\"preserve\"> x_x0002_\xEF\xBF\xBDy </t></r></is></c></row>",
              written);
}

// A value the engine writes into a cell read from a book is written as the
// writer writes a new one, whatever the book spelled there: white space at
// an end (a carriage return among it) marked xml:space="preserve", a
// carriage return as _x000D_; so is the result of a formula given afresh. A cell the write leaves alone keeps
// its spelling.
TEST(SheetCells, ValuesWrittenAfterReadingAreWrittenAsNewOnes)
{
    for (const bool quick : {true, false}) {
        SCOPED_TRACE(quick ? "read by the scanner" : "read by the reader");
        sheet::c_CT_SheetData data;
        ASSERT_EQ(nimb::e_no_error,
                  read_doc(data,
                           sheet_data("<row r=\"1\"><c r=\"A1\" t=\"str\"><v> == </v></c><c r=\"B1\" t=\"str\">"
                                      "<v>a_x000d_</v></c><c r=\"C1\" t=\"str\"><f>A1</f><v> c </v></c>"
                                      "<c r=\"D1\" t=\"str\"><v> d </v></c><c r=\"E1\" t=\"str\"><v>_x0031_</v></c>"
                                      "<c r=\"F1\" t=\"str\"><v>_x0031_</v></c></row>"),
                           "sheetData", quick, false)
                      .code);
        sheet::c_CT_Row* row = data.rows.find(0);
        row->cells.find(0)->set_text(std::u16string(u" == "));
        row->cells.find(1)->set_text(std::u16string(u"a\r"));
        row->cells.find(2)->set_text(std::u16string(u" c "));
        // (A number that a text spelled the book's way would read as.)
        sheet::c_CT_Cell* e1 = row->cells.find(4);
        e1->set_type(sheet::cell_type_absent);
        e1->set_number(1);
        EXPECT_EQ("<row r=\"1\"><c r=\"A1\" t=\"str\"><v xml:space=\"preserve\"> == </v></c><c r=\"B1\" t=\"str\">"
                  "<v xml:space=\"preserve\">a_x000D_</v></c><c r=\"C1\" t=\"str\"><f>A1</f><v xml:space=\"preserve\"> c </v></c>"
                  "<c r=\"D1\" t=\"str\"><v> d </v></c><c r=\"E1\"><v>1</v></c><c r=\"F1\" t=\"str\"><v>_x0031_</v>"
                  "</c></row>",
                  inner(write_doc(data, "sheetData")));
    }
}

// The sheet data written through a plain stream and straight into the block
// of a stream that has one, laid out without indentation (`compact`) or
// with it, with the writer's flags and hook context given: {through the
// stream, into the block}. The writer's context is as it was given after.
std::pair<std::string, std::string> write_both_ways(const sheet::c_CT_SheetData& data, bool compact,
                                                    std::uint8_t flags, void* context = nullptr)
{
    std::ostringstream plain;
    std::string block;
    {
        nimb::c_string_output direct(block);
        for (std::ostream* out : {static_cast<std::ostream*>(&plain), static_cast<std::ostream*>(&direct)}) {
            nimb::c_xml_writer w(*out, flags, compact ? "" : nullptr, compact ? "" : nullptr);
            w.set_hook_context(context);
            EXPECT_EQ(nimb::e_no_error, nimb::marshal_object(w, data, "sheetData"));
            EXPECT_EQ(context, w.hook_context()) << "the hooks put the writer's context back";
        }
        direct.flush();
    }
    return {plain.str(), block};
}

// Rows and cells written straight into the block of a stream that has one
// (nimb::c_output_buffer, as the engine's parts are written) are the same
// bytes as through a plain stream, in the engine's layout without
// indentation and in the indented one: for the rows and cells of every
// form, and for many rows that fill many blocks.
TEST(SheetCells, RowsWrittenIntoTheBlockAsThroughTheStream)
{
    std::vector<std::string> documents;
    for (const written_case& c : written_cases()) documents.push_back(c.rows);
    std::string many;
    for (int r = 1; r <= 4000; ++r) {
        const std::string n = std::to_string(r);
        many += r % 7 == 0 ? "<row r=\"" + n + "\" ht=\"20\" customHeight=\"1\">" : "<row r=\"" + n + "\">";
        many += "<c r=\"A" + n + "\"><v>" + std::to_string(r * 1.5) + "</v></c>";
        many += "<c r=\"B" + n + "\" s=\"3\" t=\"s\"><v>" + std::to_string(r % 97) + "</v></c>";
        many += "<c r=\"C" + n + "\" t=\"b\"><v>" + std::to_string(r % 2) + "</v></c>";
        many += "<c r=\"AB" + n + "\" t=\"str\"><v>a&amp;b &lt;" + n + "</v></c>";
        many += "<c r=\"XFD" + n + "\" s=\"1\"/>";
        if (r % 50 == 0) many += "<c r=\"ZZ" + n + "\"><f>A" + n + "*2</f><v>" + std::to_string(r * 3) + "</v></c>";
        if (r % 90 == 0) many += "<c r=\"AAA" + n + "\" t=\"inlineStr\"><is><t>x</t></is></c>";
        many += "</row>";
    }
    documents.push_back(many);
    documents.push_back("<row r=\"1048576\"><c r=\"A1048576\" cm=\"1\"><v>1</v></c><c r=\"B1048576\" ph=\"1\"/></row>");
    for (const std::string& rows : documents) {
        SCOPED_TRACE(rows.substr(0, 120));
        sheet::c_CT_SheetData data;
        ASSERT_EQ(nimb::e_no_error, read_doc(data, sheet_data(rows), "sheetData", true).code);
        for (bool compact : {true, false}) {
            const auto [plain, block] = write_both_ways(data, compact, 2);
            EXPECT_GT(block.size(), 100u);
            EXPECT_EQ(plain, block) << (compact ? "compact" : "indented");
        }
    }
}

// Rows written without the results of formulas (sheet::c_sheet_writing, as
// the engine writes a book whose cells changed since it was read): a
// formula cell loses its value and the type that only says the value's,
// the other cells of an array formula's block lose theirs, and every other
// cell and attribute stays, the cells of a data table among them (its first
// cell, which holds the table's settings, too). The same bytes come
// out through the stream and straight into its block, laid out without
// indentation and with it.
TEST(SheetCells, FormulaResultsLeftOut)
{
    struct result_case {
        const char* what;
        std::string rows;
        std::string expected;
    };
    const std::vector<result_case> cases = {
        {"a formula of each result type, and plain cells beside them",
         "<row r=\"1\"><c r=\"A1\"><f>1+1</f><v>2</v></c><c r=\"B1\" t=\"str\">"
         "<f>&quot;ab&quot;&amp;&quot;cdefghij&quot;</f><v>abcdefghij</v></c><c r=\"C1\" s=\"3\" t=\"e\">"
         "<f>1/0</f><v>#DIV/0!</v></c><c r=\"D1\" t=\"b\"><f>TRUE</f><v>1</v></c><c r=\"E1\" t=\"s\"><v>0</v></c>"
         "<c r=\"F1\"><v>2.5</v></c><c r=\"G1\" t=\"str\"><v>a text of its own</v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><f>1+1</f></c><c r=\"B1\"><f>&quot;ab&quot;&amp;&quot;cdefghij&quot;</f></c>"
         "<c r=\"C1\" s=\"3\"><f>1/0</f></c><c r=\"D1\"><f>TRUE</f></c><c r=\"E1\" t=\"s\"><v>0</v></c>"
         "<c r=\"F1\"><v>2.5</v></c><c r=\"G1\" t=\"str\"><v>a text of its own</v></c></row>"},
        {"a shared formula, its first cell and its members",
         "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A2\" si=\"0\">B1*2</f><v>4</v></c></row>"
         "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/><v>6</v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A2\" si=\"0\">B1*2</f></c></row>"
         "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"0\"/></c></row>"},
        {"an array formula over a block: every cell of it, a cell beside it and a cell below it after it ended",
         "<row r=\"2\"><c r=\"B2\" cm=\"1\"><f t=\"array\" ref=\"B2:C3\">E2:F3*2</f><v>1</v></c><c r=\"C2\" s=\"2\">"
         "<v>2</v></c><c r=\"D2\"><v>9</v></c></row><row r=\"3\"><c r=\"A3\"><v>8</v></c><c r=\"B3\" t=\"str\">"
         "<v>a long text result</v></c><c r=\"C3\" t=\"e\"><v>#N/A</v></c></row><row r=\"5\"><c r=\"B5\"><v>7</v></c>"
         "</row>",
         "<row r=\"2\"><c r=\"B2\" cm=\"1\"><f t=\"array\" ref=\"B2:C3\">E2:F3*2</f></c><c r=\"C2\" s=\"2\"/>"
         "<c r=\"D2\"><v>9</v></c></row><row r=\"3\"><c r=\"A3\"><v>8</v></c><c r=\"B3\"/><c r=\"C3\"/></row>"
         "<row r=\"5\"><c r=\"B5\"><v>7</v></c></row>"},
        {"two arrays side by side, a data table, and a block that does not hold its formula's cell",
         "<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:A2\">1</f><v>1</v></c><c r=\"B1\"><v>5</v></c>"
         "<c r=\"C1\"><f t=\"array\" ref=\"C1:C2\">2</f><v>2</v></c><c r=\"D1\"><f t=\"array\" ref=\"E5:E6\">3</f>"
         "<v>3</v></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></c><c r=\"B2\"><v>5</v></c><c r=\"C2\"><v>2</v></c></row>"
         "<row r=\"5\"><c r=\"E5\"><v>6</v></c><c r=\"G5\"><f t=\"dataTable\" ref=\"G5:G6\" dt2D=\"0\" dtr=\"0\" "
         "r1=\"A1\"/><v>10</v></c></row><row r=\"6\" ht=\"20\" customHeight=\"1\"><c r=\"G6\"><v>11</v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:A2\">1</f></c><c r=\"B1\"><v>5</v></c>"
         "<c r=\"C1\"><f t=\"array\" ref=\"C1:C2\">2</f></c><c r=\"D1\"><f t=\"array\" ref=\"E5:E6\">3</f></c></row>"
         "<row r=\"2\"><c r=\"A2\"/><c r=\"B2\"><v>5</v></c><c r=\"C2\"/></row><row r=\"5\"><c r=\"E5\"><v>6</v></c>"
         "<c r=\"G5\"><f t=\"dataTable\" ref=\"G5:G6\" dt2D=\"0\" dtr=\"0\" r1=\"A1\"/><v>10</v></c></row>"
         "<row r=\"6\" ht=\"20\" customHeight=\"1\"><c r=\"G6\"><v>11</v></c></row>"},
        {"a data table of two dimensions, values of each type, beside a formula and in an array's rows",
         "<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:A2\">1</f><v>1</v></c><c r=\"B1\" t=\"str\"><f>C1</f><v>3x</v></c>"
         "<c r=\"C1\" t=\"str\"><f t=\"dataTable\" ref=\"C1:D2\" dt2D=\"1\" dtr=\"0\" r1=\"H1\" r2=\"H2\"/>"
         "<v>3x</v></c><c r=\"D1\" t=\"str\"><v>4x</v></c></row><row r=\"2\"><c r=\"A2\"><v>1</v></c>"
         "<c r=\"C2\" t=\"e\"><v>#N/A</v></c><c r=\"D2\" t=\"b\"><v>1</v></c></row>",
         "<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:A2\">1</f></c><c r=\"B1\"><f>C1</f></c>"
         "<c r=\"C1\" t=\"str\"><f t=\"dataTable\" ref=\"C1:D2\" dt2D=\"1\" dtr=\"0\" r1=\"H1\" r2=\"H2\"/>"
         "<v>3x</v></c><c r=\"D1\" t=\"str\"><v>4x</v></c></row><row r=\"2\"><c r=\"A2\"/>"
         "<c r=\"C2\" t=\"e\"><v>#N/A</v></c><c r=\"D2\" t=\"b\"><v>1</v></c></row>"},
        {"formula cells written through their whole form: an attribute kept, an inline string, an extension list",
         "<row r=\"1\"><c r=\"A1\" t=\"str\" later=\"1\"><f>&quot;x&quot;</f><v>x</v></c><c r=\"B1\" t=\"inlineStr\">"
         "<f>&quot;y&quot;</f><is><t>y</t></is></c><c r=\"C1\" vm=\"1\"><f>1</f><v>1</v><extLst><ext uri=\"{U}\">"
         "<q:e xmlns:q=\"urn:q\"/></ext></extLst></c><c r=\"D1\" t=\"inlineStr\"><is><t>kept</t></is></c></row>",
         "<row r=\"1\"><c r=\"A1\" later=\"1\"><f>&quot;x&quot;</f></c><c r=\"B1\"><f>&quot;y&quot;</f></c>"
         "<c r=\"C1\" vm=\"1\"><f>1</f><extLst><ext uri=\"{U}\"><q:e xmlns:q=\"urn:q\"/></ext></extLst></c>"
         "<c r=\"D1\" t=\"inlineStr\"><is><t>kept</t></is></c></row>"},
    };
    sheet::c_sheet_writing writing;
    writing.formula_results = false;
    for (const result_case& c : cases) {
        SCOPED_TRACE(c.what);
        sheet::c_CT_SheetData data;
        ASSERT_EQ(nimb::e_no_error, read_doc(data, sheet_data(c.rows), "sheetData", true).code);
        for (bool compact : {true, false}) {
            const auto [plain, block] = write_both_ways(data, compact, 0, &writing);
            EXPECT_EQ(plain, block) << (compact ? "compact" : "indented");
            EXPECT_EQ(c.expected, inner(flat(block))) << (compact ? "compact" : "indented");
        }
        // Written with no context, the rows are as read.
        EXPECT_EQ(c.rows, inner(write_doc(data, "sheetData")));
    }
}

// The shared formulas whose index does not read are grouped by its text,
// as the applications group them: the formulas that give one text share
// one number, which no other group of the sheet has, read both ways; a
// formula that is not shared keeps its text unread. A row's index that
// stood for the place the load gave the row is written as the row's number
// once the row moves, and its cells with their places.
TEST(SheetCells, IndexesThatDoNotReadArePlacesAndGroups)
{
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\"><f t=\"shared\" ref=\"A1:A3\" si=\"abc\">B1*2</f><v>4</v></c>"
        "<c r=\"B1\"><f t=\"shared\" ref=\"B1:B2\" si=\"\">C1</f><v>1</v></c>"
        "<c r=\"C1\"><f t=\"shared\" ref=\"C1:C2\" si=\"0\">D1</f><v>0</v></c>"
        "<c r=\"D1\"><f t=\"shared\" ref=\"D1:D2\" si=\"2\">E1</f><v>0</v></c>"
        "<c r=\"E1\"><f si=\"q\">1</f><v>1</v></c></row>"
        "<row r=\"2\"><c r=\"A2\"><f t=\"shared\" si=\"abc\"/><v>6</v></c><c r=\"B2\"><f t=\"shared\" si=\"\"/>"
        "<v>1</v></c><c r=\"C2\"><f t=\"shared\" si=\" 0 \"/><v>0</v></c><c r=\"D2\"><f t=\"shared\" si=\"2\"/>"
        "</c></row><row r=\"3\"><c r=\"A3\"><f t=\"shared\" si=\"abc\"/><v>8</v></c></row>"
        "<row r=\"x\"><c><v>1</v></c><c><v>2</v></c></row>";
    for (bool quick : {true, false}) {
        SCOPED_TRACE(quick ? "quick" : "through the reader");
        sheet::c_CT_SheetData data;
        ASSERT_EQ(nimb::e_no_error, read_doc(data, sheet_data(rows), "sheetData", quick).code);
        std::map<std::string, std::uint32_t> si;
        std::map<std::uint32_t, int> given;
        for (const sheet::c_CT_Row& row : data.rows)
            for (const sheet::c_CT_Cell& cell : row.cells)
                if (const sheet::c_CT_CellFormula* f = cell.formula()) {
                    const std::string ref = std::string(1, static_cast<char>('A' + cell.column())) +
                                            std::to_string(row.r.value);
                    if (!f->si.present) continue;
                    si[ref] = f->si.value;
                    ++given[f->si.value];
                }
        EXPECT_EQ(0u, si.count("E1")) << "a formula that is not shared keeps its index unread";
        EXPECT_EQ(si["A1"], si["A2"]);
        EXPECT_EQ(si["A1"], si["A3"]);
        EXPECT_EQ(si["B1"], si["B2"]);
        EXPECT_EQ(0u, si["C2"]);
        EXPECT_EQ(3, given[si["A1"]]) << "the text abc is one group of its own";
        EXPECT_EQ(2, given[si["B1"]]) << "the empty text is one group of its own";
        EXPECT_EQ(2, given[0]);
        EXPECT_EQ(2, given[2]);
        // Written back as read.
        EXPECT_EQ(rows, inner(write_doc(data, "sheetData")));
        // The formulas keep their texts while they keep the numbers: once
        // one is given another number, or none, it is written so.
        for (sheet::c_CT_Row& row : data.rows)
            for (sheet::c_CT_Cell& cell : row.cells)
                if (cell.formula() && row.r.value == 2 && cell.column() <= 1) {
                    sheet::c_CT_CellFormula& f = *cell.get_f();
                    if (cell.column() == 0) f.si.set(7);
                    else f.si.clear_value();
                }
        // The row that did not read moves: its index and its cells' places
        // are written as the row's.
        ASSERT_TRUE(data.rows.shift(3, 1));
        const std::string moved = inner(write_doc(data, "sheetData"));
        EXPECT_NE(std::string::npos, moved.find("<c r=\"A2\"><f t=\"shared\" si=\"7\"/>")) << moved;
        EXPECT_NE(std::string::npos, moved.find("<c r=\"B2\"><f t=\"shared\"/>")) << moved;
        EXPECT_NE(std::string::npos, moved.find("<row r=\"5\"><c r=\"A5\"><v>1</v></c><c r=\"B5\"><v>2</v></c>"
                                                 "</row>"))
            << moved;
    }
}

// A value kept aside (the shared-string index of a book without shared
// strings) reads as none, is written back as read by every way a cell is
// written while the part may hold it, and goes once the cell is given a
// value or its value is cleared.
TEST(SheetCells, ValuesKeptAside)
{
    const std::string rows =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>01</v></c>"
        "<c r=\"C1\" s=\"2\" t=\"s\" later=\"1\"><v>3</v></c><c r=\"D1\" t=\"s\"><f>X1</f><v>4</v></c>"
        "<c r=\"E1\" t=\"s\"><v>5</v></c><c r=\"F1\" t=\"s\"><v>6</v></c><c r=\"G1\"><v>7</v></c></row>"
        "<row r=\"2\" ht=\"20\" customHeight=\"1\"><c r=\"A2\" t=\"s\"><v>8</v></c></row>";
    sheet::c_CT_SheetData data;
    ASSERT_EQ(nimb::e_no_error, read_doc(data, sheet_data(rows), "sheetData", true).code);
    for (sheet::c_CT_Row& row : data.rows)
        for (sheet::c_CT_Cell& cell : row.cells)
            if (cell.type() == sheet::cell_type_s) cell.set_value_aside();
    for (const sheet::c_CT_Row& row : data.rows)
        for (const sheet::c_CT_Cell& cell : row.cells) {
            if (cell.type() != sheet::cell_type_s) continue;
            EXPECT_FALSE(cell.has_value());
            EXPECT_EQ("", cell.value_text());
            ASSERT_NE(nullptr, cell.value_aside());
        }
    const sheet::c_CT_Cell* b1 = data.rows.find(0)->cells.find(1);
    EXPECT_EQ("01", *b1->value_aside());
    // A copy of a cell keeps it.
    sheet::c_CT_Cell copy(*b1);
    ASSERT_NE(nullptr, copy.value_aside());
    EXPECT_EQ("01", *copy.value_aside());

    // Written back as read: through the stream and into its block alike,
    // with no context and with one that lets the part hold them.
    sheet::c_sheet_writing writing;
    EXPECT_EQ(rows, inner(write_doc(data, "sheetData")));
    for (bool compact : {true, false}) {
        const auto [plain, block] = write_both_ways(data, compact, 0, &writing);
        EXPECT_EQ(plain, block);
        EXPECT_EQ(rows, inner(flat(block)));
    }
    // A part that may not hold them (the book holds shared strings now):
    // the cells are written without a value, as the engine reads them.
    writing.values_aside = false;
    const std::string without =
        "<row r=\"1\"><c r=\"A1\" t=\"s\"/><c r=\"B1\" t=\"s\"/><c r=\"C1\" s=\"2\" t=\"s\" later=\"1\"/>"
        "<c r=\"D1\" t=\"s\"><f>X1</f></c><c r=\"E1\" t=\"s\"/><c r=\"F1\" t=\"s\"/><c r=\"G1\"><v>7</v></c></row>"
        "<row r=\"2\" ht=\"20\" customHeight=\"1\"><c r=\"A2\" t=\"s\"/></row>";
    for (bool compact : {true, false}) {
        const auto [plain, block] = write_both_ways(data, compact, 0, &writing);
        EXPECT_EQ(plain, block);
        EXPECT_EQ(without, inner(flat(block)));
    }
    // A value given, or the value cleared, takes the text away.
    sheet::c_cell_list& cells = data.rows.find(0)->cells;
    cells.find(0)->set_number(2);
    cells.find(1)->set_index(1);
    cells.find(2)->set_text("x");
    cells.find(4)->clear_value();
    cells.find(5)->set_value_as_read("9");
    for (std::uint32_t col : {0u, 1u, 2u, 4u, 5u}) EXPECT_EQ(nullptr, cells.find(col)->value_aside()) << col;
    EXPECT_EQ("9", cells.find(5)->value_text());
    EXPECT_EQ("<row r=\"1\"><c r=\"A1\" t=\"s\"><v>2</v></c><c r=\"B1\" t=\"s\"><v>1</v></c>"
              "<c r=\"C1\" s=\"2\" t=\"s\" later=\"1\"><v>x</v></c><c r=\"D1\" t=\"s\"><f>X1</f><v>4</v></c>"
              "<c r=\"E1\" t=\"s\"/><c r=\"F1\" t=\"s\"><v>9</v></c><c r=\"G1\"><v>7</v></c></row>"
              "<row r=\"2\" ht=\"20\" customHeight=\"1\"><c r=\"A2\" t=\"s\"><v>8</v></c></row>",
              inner(write_doc(data, "sheetData")));
}

}  // namespace
