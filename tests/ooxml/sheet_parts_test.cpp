// The worksheet bindings of sml-sheet and sml-sheet3, element by element:
// what reads, what is refused with which error, and what is written back.
#include <memory>
#include <string>
#include <vector>

#include "element_cases.h"
#include "ooxml/sml-sheet.h"
#include "test_support.h"

namespace {

using celvo::test::ElementCase;
using celvo::test::checkElements;
using celvo::test::writtenElement;
using nimb::create_object;
namespace s = sheet;

// Label passed to every checkElements call in this file, so each table's results are reported
// under the same worksheet schema name.
const char* const kSheetLabel = "ooxml/sml-sheet";

// ---------------------------------------------------------------------------
// Columns, sheet format, panes, selections, formulas, drawing links, colours

TEST(SheetFormatBindings, Cases)
{
    // Each case gives a name, a factory for the element's binding, the markup to read, the error
    // the read must end with, the attribute that error or the load's warning points at (empty when
    // there is none), and the markup expected when the element is written back. An expected output
    // of "=" means the input comes back unchanged. An empty output goes with a refused read, where
    // nothing is written. Where the expected output differs from the input, it shows a rewrite by
    // the binding: "B2:C3  E5" loses its double blank, and "ff00ff00" comes back in capitals as
    // "FF00FF00".
    const std::vector<ElementCase> cases = {
        {"column range", create_object<s::c_CT_Col>,
         "<col min=\"1\" max=\"3\" width=\"12.5\" style=\"2\" customWidth=\"1\" outlineLevel=\"7\"/>", nimb::e_no_error, "",
         "<col min=\"1\" max=\"3\" width=\"12.5\" style=\"2\" customWidth=\"1\" outlineLevel=\"7\"/>"},
        {"column without max", create_object<s::c_CT_Col>, "<col min=\"1\"/>", nimb::e_required_attribute_missing,
         "@max", ""},
        {"outline level past a byte", create_object<s::c_CT_Col>, "<col min=\"1\" max=\"1\" outlineLevel=\"256\"/>",
         nimb::e_no_error, "", "="},
        {"negative column", create_object<s::c_CT_Col>, "<col min=\"-1\" max=\"1\"/>", nimb::e_value_below_minimum,
         "@min", ""},
        {"hidden as a word of another case", create_object<s::c_CT_Col>, "<col min=\"1\" max=\"1\" hidden=\"True\"/>",
         nimb::e_invalid_value_format, "@hidden", ""},
        // (A width in letters reads as not given, under the load's warning.)
        {"width in letters", create_object<s::c_CT_Col>, "<col min=\"1\" max=\"1\" width=\"wide\"/>",
         nimb::e_no_error, "@width", "="},
        {"two column ranges", create_object<s::c_CT_Cols>,
         "<cols><col min=\"1\" max=\"1\"/><col min=\"2\" max=\"5\" hidden=\"1\"/></cols>", nimb::e_no_error, "", "="},
        // A list that the schema asks one item of at least reads as a list
        // without items, whatever its form.
        {"columns without a column", create_object<s::c_CT_Cols>, "<cols></cols>", nimb::e_no_error, "", "<cols/>"},
        {"columns as an empty element", create_object<s::c_CT_Cols>, "<cols/>", nimb::e_no_error, "", "="},
        {"used range", create_object<s::c_CT_SheetDimension>, "<dimension ref=\"A1:C10\"/>", nimb::e_no_error, "", "="},
        {"used range without ref", create_object<s::c_CT_SheetDimension>, "<dimension/>",
         nimb::e_no_error, "", "="},
        {"merged range without ref", create_object<s::c_CT_MergeCell>, "<mergeCell/>",
         nimb::e_required_attribute_missing, "@ref", ""},
        // An attribute of a later edition in its own namespace stays.
        {"sheet format with a foreign attribute", create_object<s::c_CT_SheetFormatPr>,
         "<sheetFormatPr xmlns:x14ac=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac\" "
         "defaultRowHeight=\"15\" x14ac:dyDescent=\"0.25\"/>",
         nimb::e_no_error, "", "="},
        // A block of markup compatibility inside an element of attributes
        // only is kept there; an element of the own namespace is not.
        {"sheet format holding a compatibility block", create_object<s::c_CT_SheetFormatPr>,
         "<sheetFormatPr defaultRowHeight=\"15\"><mc:AlternateContent "
         "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\"><mc:Choice Requires=\"x14\">"
         "<x14:p xmlns:x14=\"urn:x14\" a=\"1\"/></mc:Choice></mc:AlternateContent></sheetFormatPr>",
         nimb::e_no_error, "", "="},
        {"sheet format holding an element of its own namespace", create_object<s::c_CT_SheetFormatPr>,
         "<sheetFormatPr defaultRowHeight=\"15\"><col min=\"1\" max=\"1\"/></sheetFormatPr>",
         nimb::e_no_error, "", "="},
        {"sheet format without the row height", create_object<s::c_CT_SheetFormatPr>,
         "<sheetFormatPr baseColWidth=\"10\"/>", nimb::e_no_error, "", "="},
        {"calculation flag", create_object<s::c_CT_SheetCalcPr>, "<sheetCalcPr fullCalcOnLoad=\"1\"/>",
         nimb::e_no_error, "", "<sheetCalcPr fullCalcOnLoad=\"1\"/>"},
        {"frozen pane", create_object<s::c_CT_Pane>,
         "<pane xSplit=\"1\" ySplit=\"2\" topLeftCell=\"B3\" activePane=\"bottomRight\" state=\"frozen\"/>",
         nimb::e_no_error, "", "="},
        // A value of an enumeration that the engine only carries is kept as
        // written; one it acts on (a selection's pane, when panes are
        // frozen; the page's orientation) is checked.
        {"pane state of another case", create_object<s::c_CT_Pane>, "<pane state=\"Frozen\"/>",
         nimb::e_no_error, "", "="},
        {"selection of a pane of another case", create_object<s::c_CT_Selection>, "<selection pane=\"TopLeft\"/>",
         nimb::e_not_an_enumeration, "@pane", ""},
        {"selection of two ranges", create_object<s::c_CT_Selection>,
         "<selection activeCell=\"B2\" sqref=\"B2:C3  E5\"/>", nimb::e_no_error, "",
         "<selection activeCell=\"B2\" sqref=\"B2:C3 E5\"/>"},
        {"shared formula", create_object<s::c_CT_CellFormula>, "<f si=\"0\" ref=\"A1:A3\" t=\"shared\">A1+1</f>",
         nimb::e_no_error, "", "<f t=\"shared\" ref=\"A1:A3\" si=\"0\">A1+1</f>"},
        // (An index that is no number reads as not given, under the load's
        // warning.)
        {"shared formula whose index is no number", create_object<s::c_CT_CellFormula>,
         "<f t=\"shared\" si=\"one\">A1+1</f>", nimb::e_no_error, "@si", "="},
        {"formula of an unknown kind", create_object<s::c_CT_CellFormula>, "<f t=\"table\">A1</f>",
         nimb::e_not_an_enumeration, "@t", ""},
        {"drawing link", create_object<s::c_CT_Drawing>, "<drawing r:id=\"rId1\"/>", nimb::e_no_error, "", "="},
        {"drawing without its relationship", create_object<s::c_CT_Drawing>, "<drawing/>",
         nimb::e_required_attribute_missing, "@r:id", ""},
        {"legacy drawing without its relationship", create_object<s::c_CT_LegacyDrawing>, "<legacyDrawing/>",
         nimb::e_no_error, "", "="},
        {"background picture without its relationship", create_object<s::c_CT_SheetBackgroundPicture>, "<picture/>",
         nimb::e_no_error, "", "="},
        {"colour of four bytes", create_object<s::c_CT_Color>, "<color rgb=\"ff00ff00\" tint=\"-0.25\"/>",
         nimb::e_no_error, "", "<color rgb=\"FF00FF00\" tint=\"-0.25\"/>"},
        // Three bytes, as some writers make them, are read and written back as
        // they were; two are too few, and they, five bytes or an odd number of
        // digits read as no colour, counted for the load's warning, and are
        // written back as read.
        {"colour of three bytes", create_object<s::c_CT_Color>, "<color rgb=\"00FF00\"/>", nimb::e_no_error, "", "="},
        {"colour of two bytes", create_object<s::c_CT_Color>, "<color rgb=\"FF00\"/>", nimb::e_no_error, "@rgb",
         "="},
        {"colour of five bytes", create_object<s::c_CT_Color>, "<color rgb=\"FF00FF0000\"/>", nimb::e_no_error,
         "@rgb", "="},
        {"colour of odd length", create_object<s::c_CT_Color>, "<color rgb=\"FF00F\"/>", nimb::e_no_error,
         "@rgb", "="},
        {"automatic colour", create_object<s::c_CT_Color>, "<color auto=\"1\"/>", nimb::e_no_error, "",
         "<color auto=\"1\"/>"},
        {"phonetic properties", create_object<s::c_CT_PhoneticPr>, "<phoneticPr fontId=\"1\" type=\"noConversion\"/>",
         nimb::e_no_error, "", "="},
        {"phonetic properties without font", create_object<s::c_CT_PhoneticPr>, "<phoneticPr type=\"Hiragana\"/>",
         nimb::e_no_error, "", "="},
    };
    // The whole table is one test, so every column, format, pane, selection, formula, drawing and
    // colour case above is reported as a single pass or failure.
    checkElements(cases, kSheetLabel);
}

// Builds a column and a pane by hand rather than by reading. This checks that each setter returns
// 0 when it accepts a value and that only attributes that were given are written.
TEST(SheetFormatBindings, ColumnSettersAndDefaults)
{
    s::c_CT_Col col;
    // A fresh column writes no attributes, not even min and max, although reading a column without
    // max is refused. The required check therefore belongs to reading, not to writing.
    EXPECT_EQ("<col/>", writtenElement(col, "col"));
    EXPECT_EQ(0, col.set_min(2));
    EXPECT_EQ(0, col.set_max(4));
    EXPECT_EQ(0, col.set_style(3));
    EXPECT_EQ(0, col.set_outlineLevel(2));
    // hidden is set last but is written before outlineLevel. The writing order comes from the
    // binding, not from the order of the setter calls.
    EXPECT_EQ(0, col.set_hidden(true));
    EXPECT_EQ("<col min=\"2\" max=\"4\" style=\"3\" hidden=\"1\" outlineLevel=\"2\"/>", writtenElement(col, "col"));
    // unset_hidden both returns the value to false and drops the attribute from the output, as the
    // next two checks show. The other attributes keep their places.
    col.unset_hidden();
    EXPECT_FALSE(col.hidden.value);
    EXPECT_EQ("<col min=\"2\" max=\"4\" style=\"3\" outlineLevel=\"2\"/>", writtenElement(col, "col"));

    // activePane and state are held without a default. A fresh pane reports has() false for both,
    // so neither is written until it is set.
    s::c_CT_Pane pane;
    EXPECT_FALSE(pane.activePane.has());
    EXPECT_FALSE(pane.state.has());
    // Enumeration setters take UTF-16 text. The pair is written as activePane then state, whatever
    // the order of the calls.
    EXPECT_EQ(0, pane.set_activePane(u"bottomLeft"));
    EXPECT_EQ(0, pane.set_state(u"frozen"));
    EXPECT_EQ("<pane activePane=\"bottomLeft\" state=\"frozen\"/>", writtenElement(pane, "pane"));
}

// ---------------------------------------------------------------------------
// Printing

TEST(PrintBindings, Cases)
{
    // These cases separate checked values from carried ones. orientation with a capital is refused
    // with e_not_an_enumeration, while pageOrder with a capital is kept as written. The full case
    // reads every attribute in reverse order and expects the binding's fixed order on writing,
    // from paperSize first to r:id last. Margins are doubles: "-1.5E2" comes back as "-150", and
    // "INF" is kept. Header texts keep their leading and trailing blanks, and a literal quote in
    // them is written back escaped as &quot;.
    const std::vector<ElementCase> cases = {
        {"scale of five", create_object<s::c_CT_PageSetup>, "<pageSetup scale=\"5\"/>", nimb::e_no_error, "", "="},
        {"scale of a thousand", create_object<s::c_CT_PageSetup>, "<pageSetup scale=\"1000\"/>", nimb::e_no_error, "",
         "="},
        // A scale that is no number of 32 bits reads as not given, counted for
        // the load's warning, and goes back as read.
        {"scale of minus one", create_object<s::c_CT_PageSetup>, "<pageSetup scale=\"-1\"/>",
         nimb::e_no_error, "@scale", "="},
        {"scale in letters", create_object<s::c_CT_PageSetup>, "<pageSetup scale=\"big\"/>",
         nimb::e_no_error, "@scale", "="},
        {"scale past 32 bits", create_object<s::c_CT_PageSetup>, "<pageSetup scale=\"4294967296\"/>",
         nimb::e_no_error, "@scale", "="},
        {"page order", create_object<s::c_CT_PageSetup>, "<pageSetup pageOrder=\"overThenDown\"/>", nimb::e_no_error,
         "", "="},
        {"page order with a capital", create_object<s::c_CT_PageSetup>, "<pageSetup pageOrder=\"OverThenDown\"/>",
         nimb::e_no_error, "", "="},
        {"orientation with a capital", create_object<s::c_CT_PageSetup>, "<pageSetup orientation=\"Landscape\"/>",
         nimb::e_not_an_enumeration, "@orientation", ""},
        {"every page setting, in writing order", create_object<s::c_CT_PageSetup>,
         "<pageSetup r:id=\"rId1\" copies=\"2\" verticalDpi=\"300\" horizontalDpi=\"300\" errors=\"NA\" "
         "useFirstPageNumber=\"1\" cellComments=\"none\" draft=\"0\" blackAndWhite=\"1\" usePrinterDefaults=\"0\" "
         "orientation=\"landscape\" pageOrder=\"downThenOver\" fitToHeight=\"0\" fitToWidth=\"1\" "
         "firstPageNumber=\"3\" scale=\"90\" paperSize=\"9\"/>",
         nimb::e_no_error, "",
         "<pageSetup paperSize=\"9\" scale=\"90\" firstPageNumber=\"3\" fitToWidth=\"1\" fitToHeight=\"0\" "
         "pageOrder=\"downThenOver\" orientation=\"landscape\" usePrinterDefaults=\"0\" blackAndWhite=\"1\" "
         "draft=\"0\" cellComments=\"none\" useFirstPageNumber=\"1\" errors=\"NA\" horizontalDpi=\"300\" "
         "verticalDpi=\"300\" copies=\"2\" r:id=\"rId1\"/>"},
        {"margins", create_object<s::c_CT_PageMargins>,
         "<pageMargins left=\"0.7\" right=\"INF\" top=\"-1.5E2\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>",
         nimb::e_no_error, "",
         "<pageMargins left=\"0.7\" right=\"INF\" top=\"-150\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"},
        {"margins without the footer", create_object<s::c_CT_PageMargins>,
         "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\"/>",
         nimb::e_no_error, "", "="},
        {"print options", create_object<s::c_CT_PrintOptions>, "<printOptions gridLines=\"1\" gridLinesSet=\"0\"/>",
         nimb::e_no_error, "", "="},
        {"header and footer texts", create_object<s::c_CT_HeaderFooter>,
         "<headerFooter differentFirst=\"1\"><oddHeader> &amp;L&amp;\"Arial,Bold\"Left </oddHeader>"
         "<oddFooter>&amp;P of &amp;N</oddFooter><evenHeader>e</evenHeader><evenFooter>f</evenFooter>"
         "<firstHeader>g</firstHeader><firstFooter>h</firstFooter></headerFooter>",
         nimb::e_no_error, "",
         "<headerFooter differentFirst=\"1\"><oddHeader> &amp;L&amp;&quot;Arial,Bold&quot;Left </oddHeader>"
         "<oddFooter>&amp;P of &amp;N</oddFooter><evenHeader>e</evenHeader><evenFooter>f</evenFooter>"
         "<firstHeader>g</firstHeader><firstFooter>h</firstFooter></headerFooter>"},
        // Some producers mark the texts to keep their blanks.
        {"header text marked to keep its blanks", create_object<s::c_CT_HeaderFooter>,
         "<headerFooter><oddHeader xml:space=\"preserve\">&amp;L Left  &amp;R Right </oddHeader></headerFooter>",
         nimb::e_no_error, "", "="},
        {"footer before header, written in its place", create_object<s::c_CT_HeaderFooter>,
         "<headerFooter><oddFooter>f</oddFooter><oddHeader>h</oddHeader></headerFooter>", nimb::e_no_error, "",
         "<headerFooter><oddHeader>h</oddHeader><oddFooter>f</oddFooter></headerFooter>"},
        {"page break without attributes", create_object<s::c_CT_Break>, "<brk/>", nimb::e_no_error, "", "="},
        {"manual page break", create_object<s::c_CT_Break>, "<brk id=\"10\" max=\"16383\" man=\"1\"/>", nimb::e_no_error,
         "", "<brk id=\"10\" max=\"16383\" man=\"1\"/>"},
        {"page setup flags", create_object<s::c_CT_PageSetUpPr>, "<pageSetUpPr fitToPage=\"1\"/>", nimb::e_no_error, "",
         "<pageSetUpPr fitToPage=\"1\"/>"},
        {"outline flags", create_object<s::c_CT_OutlinePr>, "<outlinePr summaryBelow=\"0\" summaryRight=\"0\"/>",
         nimb::e_no_error, "", "<outlinePr summaryBelow=\"0\" summaryRight=\"0\"/>"},
    };
    // Runs the printing table under the sheet label. Cases refused here, such as the capitalised
    // orientation, expect no written output.
    checkElements(cases, kSheetLabel);
}

// Checks the values a fresh page setup, print options and break report without any attribute
// present. It also checks that setting values writes only those values.
TEST(PrintBindings, DefaultsSettersAndUnsetters)
{
    s::c_CT_PageSetup setup;
    // A default page setup writes no attributes, although several of its fields hold defaults
    // below. Defaults are therefore never written out.
    EXPECT_EQ("<pageSetup/>", writtenElement(setup, "pageSetup"));
    // paperSize 1, scale 100, horizontalDpi 600 and orientation "default" are reachable through
    // .value with no attribute given. Code reading a binding gets these whether or not the file
    // named them.
    EXPECT_EQ(1u, setup.paperSize.value);
    EXPECT_EQ(100u, setup.scale.value);
    EXPECT_EQ(600u, setup.horizontalDpi.value);
    // usePrinterDefaults is only carried, so it holds no default and has() stays false until a
    // value is given.
    EXPECT_FALSE(setup.usePrinterDefaults.has());
    EXPECT_EQ(u"default", setup.orientation.value);
    EXPECT_EQ(0, setup.set_orientation(u"landscape"));
    EXPECT_EQ("<pageSetup orientation=\"landscape\"/>", writtenElement(setup, "pageSetup"));
    // fitToWidth is set after orientation but is written before it. This matches the writing order
    // of the full page-setting case.
    EXPECT_EQ(0, setup.set_fitToWidth(2));
    EXPECT_EQ("<pageSetup fitToWidth=\"2\" orientation=\"landscape\"/>", writtenElement(setup, "pageSetup"));

    // gridLinesSet is a carried flag, so a fresh print options element reports it absent.
    s::c_CT_PrintOptions options;
    EXPECT_FALSE(options.gridLinesSet.has());
    // The return values of these four setters are not checked, unlike those of the page setup
    // setters above.
    options.set_gridLines(true);
    options.set_headings(true);
    options.set_horizontalCentered(true);
    options.set_verticalCentered(true);
    // The four flags are set as gridLines, headings, horizontal and vertical, but are written as
    // horizontalCentered, verticalCentered, headings and gridLines.
    EXPECT_EQ(
        "<printOptions horizontalCentered=\"1\" verticalCentered=\"1\" headings=\"1\" gridLines=\"1\"/>",
        writtenElement(options, "printOptions"));
    // Unsetting all four leaves an element with no attributes. gridLines then reads false through
    // .value.
    options.unset_gridLines();
    options.unset_headings();
    options.unset_horizontalCentered();
    options.unset_verticalCentered();
    EXPECT_FALSE(options.gridLines.value);
    EXPECT_EQ("<printOptions/>", writtenElement(options, "printOptions"));

    // A fresh break reports id 0 through .value, while man and pt are carried and report absent.
    s::c_CT_Break brk;
    EXPECT_EQ(0u, brk.id.value);
    EXPECT_FALSE(brk.man.has());
    EXPECT_FALSE(brk.pt.has());
}

// ---------------------------------------------------------------------------
// Protection, protected ranges, data validation, hyperlinks

TEST(ProtectionBindings, Cases)
{
    // Sheet passwords are two bytes written as four hex digits: "cc1a" reads and comes back as
    // "CC1A". Three, six or two digits read as not given, are counted for the load's warning on
    // @password, and are written back as read. A spin count in letters raises no warning and is
    // kept as written. A data validation's operator is written after imeMode, whatever its place
    // in the input, and the shortened "greater" is kept as written. The last case uses two
    // prefixes bound to the relationships namespace, so r:id and q:id are the same attribute read
    // twice. It is refused with e_attribute_already_read and no attribute is named.
    const std::vector<ElementCase> cases = {
        {"protection without attributes", create_object<s::c_CT_SheetProtection>, "<sheetProtection/>",
         nimb::e_no_error, "", "="},
        {"password of four digits", create_object<s::c_CT_SheetProtection>,
         "<sheetProtection password=\"cc1a\" sheet=\"1\"/>", nimb::e_no_error, "",
         "<sheetProtection password=\"CC1A\" sheet=\"1\"/>"},
        // A password that is none of two bytes reads as not given, counted for
        // the load's warning, and goes back as read.
        {"password of three digits", create_object<s::c_CT_SheetProtection>, "<sheetProtection password=\"CC1\"/>",
         nimb::e_no_error, "@password", "="},
        {"password of six digits", create_object<s::c_CT_SheetProtection>, "<sheetProtection password=\"CC1A00\"/>",
         nimb::e_no_error, "@password", "="},
        {"password of two digits", create_object<s::c_CT_SheetProtection>, "<sheetProtection password=\"CC\"/>",
         nimb::e_no_error, "@password", "="},
        // The hashed password of later editions is held, so the sheet stays
        // protected by it.
        {"hashed password", create_object<s::c_CT_SheetProtection>,
         "<sheetProtection algorithmName=\"SHA-512\" hashValue=\"kX1r/AbC+==\" saltValue=\"c2FsdA==\" "
         "spinCount=\"100000\" sheet=\"1\" objects=\"1\" scenarios=\"1\"/>",
         nimb::e_no_error, "",
         "<sheetProtection algorithmName=\"SHA-512\" hashValue=\"kX1r/AbC+==\" saltValue=\"c2FsdA==\" "
         "spinCount=\"100000\" sheet=\"1\" objects=\"1\" scenarios=\"1\"/>"},
        {"spin count in letters", create_object<s::c_CT_SheetProtection>, "<sheetProtection spinCount=\"many\"/>",
         nimb::e_no_error, "", "="},
        {"protected range", create_object<s::c_CT_ProtectedRange>,
         "<protectedRange password=\"CC1A\" sqref=\"A1:B2 D4\" name=\"Range1\"/>", nimb::e_no_error, "", "="},
        {"protected range with a hashed password", create_object<s::c_CT_ProtectedRange>,
         "<protectedRange algorithmName=\"SHA-512\" hashValue=\"aGFzaA==\" saltValue=\"c2FsdA==\" spinCount=\"100000\" "
         "sqref=\"A1\" name=\"R\"/>",
         nimb::e_no_error, "", "="},
        {"protected range without name", create_object<s::c_CT_ProtectedRange>, "<protectedRange sqref=\"A1\"/>",
         nimb::e_no_error, "", "="},
        {"list validation with two ranges", create_object<s::c_CT_DataValidation>,
         "<dataValidation type=\"list\" allowBlank=\"1\" showInputMessage=\"1\" showErrorMessage=\"1\" "
         "sqref=\"A1:A10 C1\"><formula1>\"a,b,c\"</formula1></dataValidation>",
         nimb::e_no_error, "",
         "<dataValidation type=\"list\" allowBlank=\"1\" showInputMessage=\"1\" showErrorMessage=\"1\" "
         "sqref=\"A1:A10 C1\"><formula1>&quot;a,b,c&quot;</formula1></dataValidation>"},
        {"whole number greater than", create_object<s::c_CT_DataValidation>,
         "<dataValidation type=\"whole\" operator=\"greaterThan\" errorStyle=\"warning\" imeMode=\"off\" "
         "errorTitle=\"T\" error=\"E\" promptTitle=\"P\" prompt=\"Q\" sqref=\"B2\"><formula1>5</formula1>"
         "</dataValidation>",
         nimb::e_no_error, "",
         "<dataValidation type=\"whole\" errorStyle=\"warning\" imeMode=\"off\" operator=\"greaterThan\" "
         "errorTitle=\"T\" error=\"E\" promptTitle=\"P\" prompt=\"Q\" sqref=\"B2\"><formula1>5</formula1>"
         "</dataValidation>"},
        {"shortened operator", create_object<s::c_CT_DataValidation>,
         "<dataValidation type=\"whole\" operator=\"greater\" sqref=\"B2\"/>", nimb::e_no_error, "",
         "="},
        {"validation without sqref", create_object<s::c_CT_DataValidation>, "<dataValidation type=\"whole\"/>",
         nimb::e_no_error, "", "="},
        {"second formula alone", create_object<s::c_CT_DataValidation>,
         "<dataValidation sqref=\"A1\"><formula2>9</formula2></dataValidation>", nimb::e_no_error, "", "="},
        {"hyperlink", create_object<s::c_CT_Hyperlink>,
         "<hyperlink ref=\"A1\" r:id=\"rId3\" location=\"Sheet2!A1\" tooltip=\"t\" display=\"d\"/>", nimb::e_no_error,
         "", "="},
        {"hyperlink without ref", create_object<s::c_CT_Hyperlink>, "<hyperlink location=\"Sheet2!A1\"/>",
         nimb::e_no_error, "", "="},
        // Two prefixes of one namespace name the same attribute twice.
        {"relationship given twice", create_object<s::c_CT_Hyperlink>,
         "<hyperlink xmlns:q=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" ref=\"A1\" "
         "r:id=\"rId1\" q:id=\"rId2\"/>",
         nimb::e_attribute_already_read, "", ""},
    };
    // Runs the protection, range, validation and hyperlink table. The doubled relationship case
    // expects no written output.
    checkElements(cases, kSheetLabel);
}

// Checks which protection fields hold a default, and checks that assigning one protection object
// to another replaces all of its state.
TEST(ProtectionBindings, DefaultsOfTheFlags)
{
    s::c_CT_SheetProtection p;
    // The engine reads whether the sheet is protected; the other flags it
    // only carries, and they hold nothing until given.
    EXPECT_FALSE(p.sheet.value);
    // sheet is a value with a present mark, not a carried flag. It reads false and marks itself
    // not given, unlike the flags in the list below.
    EXPECT_FALSE(p.sheet.present);
    // Pointers to the fifteen carried flags let one loop check that each is absent on a fresh
    // object. A flag left out of this list is not checked at all.
    const std::vector<const nimb::c_carried<bool>*> flags = {
        &p.objects,       &p.scenarios,   &p.formatCells,        &p.formatColumns, &p.formatRows,
        &p.insertColumns, &p.insertRows,  &p.insertHyperlinks,   &p.deleteColumns, &p.deleteRows,
        &p.selectLockedCells, &p.sort,    &p.autoFilter,         &p.pivotTables,   &p.selectUnlockedCells,
    };
    for (std::size_t i = 0; i < flags.size(); ++i) {
        // The trace tags any failure with the flag's index in the list, from 0 for objects to 14
        // for selectUnlockedCells.
        SCOPED_TRACE(i);
        EXPECT_FALSE(flags[i]->has());
    }
    // password, like sheet, uses a present mark, and a fresh object has no password.
    EXPECT_FALSE(p.password.present);
    // Assignment replaces every flag and the password.
    s::c_CT_SheetProtection q;
    q.set_sheet(true);
    // The two bytes 0xCC and 0x1A are written as the hex text "CC1A", the same form a four-digit
    // password reads from.
    q.set_password(nimb::c_binary{0xCC, 0x1A});
    // q has only sheet and password set. After the assignment p writes exactly those two
    // attributes, so nothing of p's own state is left.
    p = q;
    EXPECT_EQ("<sheetProtection password=\"CC1A\" sheet=\"1\"/>", writtenElement(p, "sheetProtection"));
}

// ---------------------------------------------------------------------------
// Filter criteria and sort conditions

TEST(FilterBindings, Cases)
{
    // No filter or sort case is refused. Values outside the known lists are kept as written,
    // including the type "M13", the operator "like" and the year 70000. A filter value keeps its
    // surrounding blanks. A missing val, type, grouping, operator or ref reads with no error and
    // no warning.
    const std::vector<ElementCase> cases = {
        {"top ten", create_object<s::c_CT_Top10>, "<top10 percent=\"1\" val=\"10\" filterVal=\"42.5\"/>",
         nimb::e_no_error, "", "<top10 percent=\"1\" val=\"10\" filterVal=\"42.5\"/>"},
        {"top ten without val", create_object<s::c_CT_Top10>, "<top10 top=\"0\"/>", nimb::e_no_error,
         "", "="},
        {"colour filter", create_object<s::c_CT_ColorFilter>, "<colorFilter dxfId=\"3\" cellColor=\"0\"/>",
         nimb::e_no_error, "", "<colorFilter dxfId=\"3\" cellColor=\"0\"/>"},
        {"icon filter", create_object<s::c_CT_IconFilter>, "<iconFilter iconSet=\"5Quarters\" iconId=\"2\"/>",
         nimb::e_no_error, "", "="},
        {"icon filter without icon set", create_object<s::c_CT_IconFilter>, "<iconFilter iconId=\"2\"/>",
         nimb::e_no_error, "", "="},
        {"dynamic filter year to date", create_object<s::c_CT_DynamicFilter>, "<dynamicFilter type=\"yearToDate\"/>",
         nimb::e_no_error, "", "="},
        {"dynamic filter of a thirteenth month", create_object<s::c_CT_DynamicFilter>, "<dynamicFilter type=\"M13\"/>",
         nimb::e_no_error, "", "="},
        {"dynamic filter without type", create_object<s::c_CT_DynamicFilter>, "<dynamicFilter val=\"1\"/>",
         nimb::e_no_error, "", "="},
        {"filter value", create_object<s::c_CT_Filter>, "<filter val=\" x \"/>", nimb::e_no_error, "", "="},
        {"date group", create_object<s::c_CT_DateGroupItem>,
         "<dateGroupItem year=\"2024\" month=\"2\" day=\"29\" hour=\"23\" minute=\"59\" second=\"0\" "
         "dateTimeGrouping=\"second\"/>",
         nimb::e_no_error, "", "="},
        {"date group of year 70000", create_object<s::c_CT_DateGroupItem>,
         "<dateGroupItem year=\"70000\" dateTimeGrouping=\"year\"/>", nimb::e_no_error, "", "="},
        {"date group without grouping", create_object<s::c_CT_DateGroupItem>, "<dateGroupItem year=\"2000\"/>",
         nimb::e_no_error, "", "="},
        {"custom filter without operator", create_object<s::c_CT_CustomFilter>, "<customFilter val=\"*a*\"/>",
         nimb::e_no_error, "", "="},
        {"custom filter of an unknown operator", create_object<s::c_CT_CustomFilter>,
         "<customFilter operator=\"like\" val=\"a\"/>", nimb::e_no_error, "", "="},
        {"sort condition", create_object<s::c_CT_SortCondition>,
         "<sortCondition descending=\"1\" sortBy=\"icon\" ref=\"B2:B9\" iconSet=\"3Flags\" iconId=\"1\"/>",
         nimb::e_no_error, "", "<sortCondition descending=\"1\" sortBy=\"icon\" ref=\"B2:B9\" iconSet=\"3Flags\" iconId=\"1\"/>"},
        {"sort condition without ref", create_object<s::c_CT_SortCondition>, "<sortCondition descending=\"1\"/>",
         nimb::e_no_error, "", "="},
    };
    // Runs the filter and sort table under the sheet label. Every case here expects e_no_error.
    checkElements(cases, kSheetLabel);
}

// Values the engine only carries hold no default: nothing reads them, and
// nothing is written until a file or the book gives them.
TEST(FilterBindings, CarriedValuesHoldNothingUntilGiven)
{
    // sortBy and iconSet start absent, so a fresh sort condition writes neither attribute.
    s::c_CT_SortCondition sort;
    EXPECT_FALSE(sort.iconSet.has());
    EXPECT_FALSE(sort.sortBy.has());
    s::c_CT_CustomFilter custom;
    // The field is spelled operator_ because operator is a C++ keyword. It still reads and writes
    // the attribute operator, as the custom filter cases show.
    EXPECT_FALSE(custom.operator_.has());
    s::c_CT_Top10 top;
    // top starts absent rather than at a default, so the top ten of a fresh object writes no top
    // attribute.
    EXPECT_FALSE(top.top.has());
    s::c_CT_ColorFilter colour;
    // cellColor starts absent as well, so only a file or a setter gives it a value.
    EXPECT_FALSE(colour.cellColor.has());
}

// ---------------------------------------------------------------------------
// The small list items

TEST(ListItemBindings, Cases)
{
    // None of these list items is refused. A missing v, key, val, r, relationship, shape,
    // destination or sqref reads with no error and no warning, and goes back as read. A shape id
    // past 32 bits or a negative one is kept as written with no warning, unlike the page setup's
    // scale. An unknown source type or aspect is also kept as written. "TRUE" in capitals stays on
    // the ignored error, because its flags are only carried.
    const std::vector<ElementCase> cases = {
        {"pivot area index", create_object<s::c_CT_Index>, "<x v=\"4\"/>", nimb::e_no_error, "", "="},
        {"pivot area index without v", create_object<s::c_CT_Index>, "<x/>", nimb::e_no_error,
         "", "="},
        {"smart tag property without key", create_object<s::c_CT_CellSmartTagPr>, "<cellSmartTagPr val=\"v\"/>",
         nimb::e_no_error, "", "="},
        {"input cells", create_object<s::c_CT_InputCells>, "<inputCells r=\"B2\" val=\"7\" numFmtId=\"14\"/>",
         nimb::e_no_error, "", "="},
        {"input cells without val", create_object<s::c_CT_InputCells>, "<inputCells r=\"B2\"/>",
         nimb::e_no_error, "", "="},
        {"cell watch without r", create_object<s::c_CT_CellWatch>, "<cellWatch/>", nimb::e_no_error,
         "", "="},
        {"custom property without relationship", create_object<s::c_CT_CustomProperty>, "<customPr name=\"n\"/>",
         nimb::e_no_error, "", "="},
        {"table part", create_object<s::c_CT_TablePart>, "<tablePart r:id=\"rId2\"/>", nimb::e_no_error, "", "="},
        {"table part without relationship", create_object<s::c_CT_TablePart>, "<tablePart/>",
         nimb::e_no_error, "", "="},
        {"data reference without attributes", create_object<s::c_CT_DataRef>, "<dataRef/>", nimb::e_no_error, "", "="},
        {"embedded object", create_object<s::c_CT_OleObject>,
         "<oleObject progId=\"Word.Document.12\" shapeId=\"1025\" r:id=\"rId4\"/>", nimb::e_no_error, "", "="},
        {"embedded object of another aspect", create_object<s::c_CT_OleObject>,
         "<oleObject dvAspect=\"DVASPECT_THUMBNAIL\" shapeId=\"1025\"/>", nimb::e_no_error, "", "="},
        {"embedded object without shape", create_object<s::c_CT_OleObject>, "<oleObject progId=\"p\"/>",
         nimb::e_no_error, "", "="},
        {"shape id past 32 bits", create_object<s::c_CT_OleObject>, "<oleObject shapeId=\"4294967296\"/>",
         nimb::e_no_error, "", "="},
        {"negative shape id", create_object<s::c_CT_OleObject>, "<oleObject shapeId=\"-5\"/>",
         nimb::e_no_error, "", "="},
        {"web publish item", create_object<s::c_CT_WebPublishItem>,
         "<webPublishItem id=\"1\" divId=\"d\" sourceType=\"range\" sourceRef=\"A1:B2\" destinationFile=\"f.htm\"/>",
         nimb::e_no_error, "", "="},
        {"web publish item of an unknown source", create_object<s::c_CT_WebPublishItem>,
         "<webPublishItem id=\"1\" divId=\"d\" sourceType=\"table\" destinationFile=\"f.htm\"/>",
         nimb::e_no_error, "", "="},
        {"web publish item without destination", create_object<s::c_CT_WebPublishItem>,
         "<webPublishItem id=\"1\" divId=\"d\" sourceType=\"sheet\"/>", nimb::e_no_error,
         "", "="},
        {"control", create_object<s::c_CT_Control>, "<control shapeId=\"1026\" r:id=\"rId5\" name=\"Button 2\"/>",
         nimb::e_no_error, "", "="},
        {"control without relationship", create_object<s::c_CT_Control>, "<control shapeId=\"1026\"/>",
         nimb::e_no_error, "", "="},
        {"ignored error", create_object<s::c_CT_IgnoredError>,
         "<ignoredError sqref=\"A1:A9 C3\" numberStoredAsText=\"1\"/>", nimb::e_no_error, "",
         "<ignoredError sqref=\"A1:A9 C3\" numberStoredAsText=\"1\"/>"},
        {"ignored error without sqref", create_object<s::c_CT_IgnoredError>, "<ignoredError formula=\"1\"/>",
         nimb::e_no_error, "", "="},
        // A boolean the engine only carries keeps any text.
        {"flag in capitals", create_object<s::c_CT_IgnoredError>, "<ignoredError sqref=\"A1\" formula=\"TRUE\"/>",
         nimb::e_no_error, "", "="},
    };
    // Runs the list item table, then checks one carried default separately on a fresh object.
    checkElements(cases, kSheetLabel);

    s::c_CT_OleObject ole;
    // dvAspect holds no default, so a fresh embedded object writes no aspect until a file or a
    // setter gives one.
    EXPECT_FALSE(ole.dvAspect.has());
}

}  // namespace
