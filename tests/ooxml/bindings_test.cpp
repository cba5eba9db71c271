// The generated bindings of the workbook, relationships and content-types
// parts: reading, checking and writing whole documents.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "element_cases.h"
#include "ooxml/opc-contentTypes.h"
#include "ooxml/opc-relationships.h"
#include "ooxml/sml-workbook.h"
#include "test_support.h"

namespace {

using celvo::test::flat;
using celvo::test::ForgivingReader;

// Namespace URIs for the four roots under test. The workbook binding reads kMain as the root's
// namespace and kRel as the namespace of the r: attributes. kPackageRels is the Relationships
// root's namespace and kTypes is the Types root's. The wrong-namespace cases swap kPackageRels and
// kTypes to show that a root is found by namespace as well as by local name.
const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const char* const kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const char* const kPackageRels = "http://schemas.openxmlformats.org/package/2006/relationships";
const char* const kTypes = "http://schemas.openxmlformats.org/package/2006/content-types";

// A workbook document around the given content.
std::string workbookDoc(const std::string& content, const std::string& rootAttributes = "")
{
    // Puts the content inside a workbook root that declares the main namespace as default and
    // binds r to kRel. rootAttributes is pasted into the start tag verbatim, so it must begin with
    // a space, e.g. " conformance=\"transitional\"". The declaration carries standalone="yes",
    // which the written output does not repeat (compare EmptyWorkbookWritesItsSheetsElement).
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook xmlns=\"") + kMain +
           "\" xmlns:r=\"" + kRel + "\"" + rootAttributes + ">" + content + "</workbook>";
}

// Prefixes a one-sheet list so that a document has the sheets element the workbook requires (see
// the e_mandatory_element_missing cases). Whatever is passed in is placed after sheets, so e.g. a
// bookViews here stands out of its schema place.
std::string withSheet(const std::string& content)
{
    return "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets>" + content;
}

template <class Root>
nimb::enimb_error read(Root& root, const std::string& text, nimb::c_error_record* info = nullptr)
{
    // A null info means the caller wants no error record; checkReads passes one so it can inspect
    // program_file and item.
    return root.unmarshal(text.data(), text.size(), info);
}

template <class Root>
std::string written(const Root& root)
{
    std::string out;
    // EXPECT rather than ASSERT: a failed marshal is reported but the test goes on with whatever
    // text was produced.
    EXPECT_EQ(nimb::e_no_error, root.marshal(out, nullptr));
    // The raw output has newlines and tabs between tags (the exact text in
    // EmptyWorkbookWritesItsSheetsElement shows them), while the expected strings below are
    // one-line markup, so they are matched against the flattened text.
    return flat(out);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// ---------------------------------------------------------------------------
// Workbook

struct ReadCase {
    // Names the case in SCOPED_TRACE so a failure shows which document it came from.
    const char* what;
    std::string document;
    // The code unmarshal must return; e_no_error marks a document that must load.
    nimb::enimb_error code;
    // Error item, when the code is not 0; when it is 0, the attribute whose
    // value the reading read as not given (checkUnread), or "".
    const char* item;
};

// Reads each document into a new root; a failure names the error item and
// the binding file's label.
template <class Root>
void checkReads(const std::vector<ReadCase>& cases, const char* label)
{
    for (const auto& c : cases) {
        // Scopes every failure message below to this case's description.
        SCOPED_TRACE(c.what);
        // A fresh root for each case, so values or errors left by one document never reach the
        // next.
        Root root;
        nimb::c_error_record info;
        // Expected value first, as in the rest of the file; info is filled by the read.
        EXPECT_EQ(c.code, read(root, c.document, &info));
        if (c.code != nimb::e_no_error) {
            // On failure, the error record names the binding file that raised it; the label is
            // that file's name as the engine records it, e.g. "ooxml/sml-workbook".
            EXPECT_STREQ(label, info.program_file);
            // An empty item skips the check; the wrong-root cases use this because no attribute or
            // child is at fault there.
            if (*c.item) {
                EXPECT_EQ(c.item, info.item);
            }
        } else {
            // For a successful read, item names the single attribute whose text was dropped and
            // read as not given, e.g. "@activeTab" for activeTab="x", or "" when nothing was
            // dropped.
            celvo::test::checkUnread(info, c.item);
        }
    }
}

TEST(WorkbookBinding, ReadingChecksValuesAndStructure)
{
    // The sheetId cases pin its range at 0..4294967295: "-1" is below the minimum, "4294967296" is
    // above the maximum, and 4294967295 loads. The activeTab cases read " -1" (with a blank before
    // it) as of the type, but read -2 and 4294967296 as not given. For codeName, the password,
    // targetScreenSize and iterateDelta, any text loads. state, refMode and date1904 values that
    // do not match exactly fail the read.
    const std::vector<ReadCase> cases = {
        {"plain sheet", workbookDoc(withSheet("")), nimb::e_no_error, ""},
        {"state hidden", workbookDoc("<sheets><sheet name=\"S\" sheetId=\"1\" state=\"hidden\" r:id=\"r\"/></sheets>"),
         nimb::e_no_error, ""},
        {"state veryHidden",
         workbookDoc("<sheets><sheet name=\"S\" sheetId=\"1\" state=\"veryHidden\" r:id=\"r\"/></sheets>"),
         nimb::e_no_error, ""},
        {"state in the wrong case",
         workbookDoc("<sheets><sheet name=\"S\" sheetId=\"1\" state=\"Hidden\" r:id=\"r\"/></sheets>"),
         nimb::e_not_an_enumeration, "@state"},
        {"sheet without sheetId", workbookDoc("<sheets><sheet name=\"S\" r:id=\"r\"/></sheets>"),
         nimb::e_required_attribute_missing, "@sheetId"},
        {"sheet without r:id", workbookDoc("<sheets><sheet name=\"S\" sheetId=\"1\"/></sheets>"),
         nimb::e_required_attribute_missing, "@r:id"},
        {"negative sheetId", workbookDoc("<sheets><sheet name=\"S\" sheetId=\"-1\" r:id=\"r\"/></sheets>"),
         nimb::e_value_below_minimum, "@sheetId"},
        {"sheetId not a number", workbookDoc("<sheets><sheet name=\"S\" sheetId=\"x\" r:id=\"r\"/></sheets>"),
         nimb::e_invalid_value_format, "@sheetId"},
        {"sheetId above the range",
         workbookDoc("<sheets><sheet name=\"S\" sheetId=\"4294967296\" r:id=\"r\"/></sheets>"),
         nimb::e_value_above_maximum, "@sheetId"},
        {"sheetId at the top of the range",
         workbookDoc("<sheets><sheet name=\"S\" sheetId=\"4294967295\" r:id=\"r\"/></sheets>"), nimb::e_no_error, ""},
        {"empty definedNames", workbookDoc(withSheet("<definedNames/>")), nimb::e_no_error, ""},
        // Applications open files whose lists of views and sheets are empty.
        {"empty bookViews and sheets", workbookDoc("<bookViews></bookViews><sheets></sheets>"), nimb::e_no_error, ""},
        {"sheets as an empty element", workbookDoc("<sheets/>"), nimb::e_no_error, ""},
        // A new workbook holds its sheets element from the start; a document
        // without one still lacks it, and one that holds it after the
        // element that follows it does not.
        {"no sheets element", workbookDoc("<bookViews/><definedNames/>"), nimb::e_mandatory_element_missing, "sheets"},
        {"nothing but an extension", workbookDoc("<extLst/>"), nimb::e_mandatory_element_missing, "sheets"},
        {"sheets after the element that follows it", workbookDoc("<definedNames/><sheets/>"), nimb::e_no_error, ""},
        {"definedName without name", workbookDoc(withSheet("<definedNames><definedName>A1</definedName></definedNames>")),
         nimb::e_required_attribute_missing, "@name"},
        // Out of its place: kept where it stood, not refused.
        {"bookViews after sheets", workbookDoc(withSheet("<bookViews><workbookView/></bookViews>")),
         nimb::e_no_error, ""},
        // Values the engine only carries are kept as written, in or out of
        // their type's patterns and enumeration; those it acts on (the
        // state) are checked.
        {"codeName in lower case",
         workbookDoc("<fileVersion codeName=\"{aaaaaaaa-0000-0000-0000-000000000000}\"/>" + withSheet("")),
         nimb::e_no_error, ""},
        {"codeName without braces",
         workbookDoc("<fileVersion codeName=\"AAAAAAAA-0000-0000-0000-000000000000\"/>" + withSheet("")),
         nimb::e_no_error, ""},
        {"codeName braced upper case",
         workbookDoc("<fileVersion codeName=\"{AAAAAAAA-0000-0000-0000-00000000000F}\"/>" + withSheet("")),
         nimb::e_no_error, ""},
        // (The engine only carries the book's protection: a password that is
        // none of two bytes is kept as read, and not counted.)
        {"password of two bytes", workbookDoc("<workbookProtection workbookPassword=\"CC1A\"/>" + withSheet("")),
         nimb::e_no_error, ""},
        {"password of one byte", workbookDoc("<workbookProtection workbookPassword=\"CC\"/>" + withSheet("")),
         nimb::e_no_error, ""},
        {"password of three bytes", workbookDoc("<workbookProtection workbookPassword=\"CC1A00\"/>" + withSheet("")),
         nimb::e_no_error, ""},
        {"password of odd length", workbookDoc("<workbookProtection workbookPassword=\"CC1\"/>" + withSheet("")),
         nimb::e_no_error, ""},
        {"targetScreenSize", workbookDoc(withSheet("<webPublishing targetScreenSize=\"800x600\"/>")), nimb::e_no_error,
         ""},
        {"targetScreenSize with a capital X", workbookDoc(withSheet("<webPublishing targetScreenSize=\"800X600\"/>")),
         nimb::e_no_error, ""},
        {"refMode in the wrong case", workbookDoc(withSheet("<calcPr refMode=\"r1c1\"/>")), nimb::e_not_an_enumeration,
         "@refMode"},
        {"boolean as a digit", workbookDoc("<workbookPr date1904=\"1\"/>" + withSheet("")), nimb::e_no_error, ""},
        {"boolean as a word of another case", workbookDoc("<workbookPr date1904=\"True\"/>" + withSheet("")),
         nimb::e_invalid_value_format, "@date1904"},
        {"iterateDelta", workbookDoc(withSheet("<calcPr iterateDelta=\"0.0001\"/>")), nimb::e_no_error, ""},
        {"iterateDelta not a number", workbookDoc(withSheet("<calcPr iterateDelta=\"small\"/>")),
         nimb::e_no_error, ""},
        // The places of the sheets are numbers the engine acts on, a text
        // that is none of their values costs that value: it reads as not
        // given, counted for the load's warning; the other numbers of a
        // view and of a name it only carries.
        {"activeTab not a number",
         workbookDoc("<bookViews><workbookView activeTab=\"x\"/></bookViews>" + withSheet("")),
         nimb::e_no_error, "@activeTab"},
        // An active tab of -1 (Excel writes it for none) is of the type;
        // one below it is not, nor a first tab of -1: each reads as not
        // given.
        {"activeTab -1", workbookDoc("<bookViews><workbookView activeTab=\" -1\"/></bookViews>" + withSheet("")),
         nimb::e_no_error, ""},
        {"activeTab -2", workbookDoc("<bookViews><workbookView activeTab=\"-2\"/></bookViews>" + withSheet("")),
         nimb::e_no_error, "@activeTab"},
        {"activeTab 4294967296",
         workbookDoc("<bookViews><workbookView activeTab=\"4294967296\"/></bookViews>" + withSheet("")),
         nimb::e_no_error, "@activeTab"},
        {"firstSheet -1", workbookDoc("<bookViews><workbookView firstSheet=\"-1\"/></bookViews>" + withSheet("")),
         nimb::e_no_error, "@firstSheet"},
        {"firstSheet not a number",
         workbookDoc("<bookViews><workbookView firstSheet=\"1.5\"/></bookViews>" + withSheet("")),
         nimb::e_no_error, "@firstSheet"},
        {"tabRatio not a number",
         workbookDoc("<bookViews><workbookView tabRatio=\"wide\"/></bookViews>" + withSheet("")), nimb::e_no_error,
         ""},
        {"localSheetId not a number",
         workbookDoc(withSheet("<definedNames><definedName name=\"n\" localSheetId=\"first\">A1</definedName>"
                               "</definedNames>")),
         nimb::e_no_error, "@localSheetId"},
        {"functionGroupId not a number",
         workbookDoc(withSheet("<definedNames><definedName name=\"n\" functionGroupId=\"g\">A1</definedName>"
                               "</definedNames>")),
         nimb::e_no_error, ""},
        // (What an extension holds is only carried: one without content is
        // read, in either form; the sheet list the engine acts on is not.)
        {"ext without an element", workbookDoc(withSheet("<extLst><ext uri=\"{X}\"></ext></extLst>")),
         nimb::e_no_error, ""},
        {"ext as an empty element", workbookDoc(withSheet("<extLst><ext uri=\"{X}\"/></extLst>")), nimb::e_no_error,
         ""},
        {"empty extLst", workbookDoc(withSheet("<extLst/>")), nimb::e_no_error, ""},
        {"empty functionGroups", workbookDoc(withSheet("<functionGroups/>")), nimb::e_no_error, ""},
        {"empty pivotCaches", workbookDoc(withSheet("<pivotCaches/>")), nimb::e_no_error, ""},
        {"pivotCaches without an item", workbookDoc(withSheet("<pivotCaches></pivotCaches>")), nimb::e_no_error, ""},
        {"empty externalReferences", workbookDoc(withSheet("<externalReferences/>")), nimb::e_no_error, ""},
        {"empty customWorkbookViews", workbookDoc(withSheet("<customWorkbookViews></customWorkbookViews>")),
         nimb::e_no_error, ""},
        {"pivotCache without cacheId", workbookDoc(withSheet("<pivotCaches><pivotCache r:id=\"r\"/></pivotCaches>")),
         nimb::e_no_error, ""},
        {"customWorkbookView without its sizes",
         workbookDoc(withSheet("<customWorkbookViews><customWorkbookView name=\"v\" "
                               "guid=\"{00000000-0000-0000-0000-000000000000}\" activeSheetId=\"1\"/>"
                               "</customWorkbookViews>")),
         nimb::e_no_error, ""},
        {"same attribute twice", workbookDoc("<sheets><sheet name=\"S\" name=\"T\" sheetId=\"1\" r:id=\"r\"/></sheets>"),
         nimb::e_attribute_already_read, "@name"},
    };
    // The label is the binding file the workbook errors must name.
    checkReads<workbook::c_workbook>(cases, "ooxml/sml-workbook");
}

TEST(WorkbookBinding, DocumentElementMustBeWorkbookOfTheMainNamespace)
{
    // Each of these must be refused as the root: another element of the main namespace, the right
    // name in the wrong case, the right name in another namespace URI, and the right name in no
    // namespace.
    const std::vector<std::string> documents = {
        std::string("<worksheet xmlns=\"") + kMain + "\"><sheetData/></worksheet>",
        std::string("<Workbook xmlns=\"") + kMain + "\"><sheets/></Workbook>",
        "<workbook xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"><sheets/></workbook>",
        "<workbook><sheets/></workbook>",
    };
    for (const auto& d : documents) {
        SCOPED_TRACE(d);
        workbook::c_workbook wb;
        // e_element_not_found is the code for a document whose root is not this binding's element.
        EXPECT_EQ(nimb::e_element_not_found, read(wb, d));
    }
    workbook::c_workbook wb;
    // A prefix bound to the main namespace is enough; the default namespace is not required,
    // because the root is matched by namespace and local name.
    EXPECT_EQ(nimb::e_no_error, read(wb, std::string("<x:workbook xmlns:x=\"") + kMain + "\"><x:sheets/></x:workbook>"));
}

TEST(WorkbookBinding, SheetValuesAndTheirWriting)
{
    workbook::c_workbook wb;
    ASSERT_EQ(nimb::e_no_error,
              read(wb, workbookDoc("<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"
                                   "<sheet name=\"B\" sheetId=\"7\" state=\"veryHidden\" r:id=\"rId2\"/></sheets>")));
    // The two sheets come back in document order, with sheetId 7 and the veryHidden state kept on
    // the second.
    ASSERT_EQ(2u, wb.sheets.get()->sheet.size());
    const workbook::c_CT_Sheet& first = *wb.sheets.get()->sheet.at(0);
    EXPECT_EQ(u"Sheet1", first.name.value);
    EXPECT_EQ(1u, first.sheetId.value);
    // The r:id attribute is held in the field named id.
    EXPECT_EQ(u"rId1", first.id.value);
    // An absent state reads as the value "visible" while present stays false.
    EXPECT_EQ(u"visible", first.state.value);
    EXPECT_FALSE(first.state.present);
    const std::string out = written(wb);
    // Because state was not present on the first sheet, it is written without a state attribute
    // even though its value is "visible".
    EXPECT_TRUE(contains(out, "<sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>")) << out;
    EXPECT_TRUE(contains(out, "<sheet name=\"B\" sheetId=\"7\" state=\"veryHidden\" r:id=\"rId2\"/>")) << out;
}

TEST(WorkbookBinding, ForgivingHookKeepsWhatWasRead)
{
    const std::string doc = workbookDoc("<sheets><sheet name=\"S\" state=\"Hidden\" r:id=\"r\"/></sheets>");
    // The forgiving reader collects each error's code and item and lets the read go on, so the
    // whole document loads.
    ForgivingReader reader(doc);
    workbook::c_workbook wb;
    EXPECT_EQ(nimb::e_no_error, nimb::unmarshal_document(reader, wb, workbook::ns_default, "workbook"));
    // Two errors, in this order: the badly cased state and then the missing sheetId. The overall
    // result is still e_no_error.
    EXPECT_EQ((std::vector<int>{nimb::e_not_an_enumeration, nimb::e_required_attribute_missing}), reader.codes);
    const workbook::c_CT_Sheet& s = *wb.sheets.get()->sheet.at(0);
    // The refused enumeration text is kept exactly as read rather than being replaced by the
    // default "visible".
    EXPECT_EQ(u"Hidden", s.state.value);
    EXPECT_EQ(0u, s.sheetId.value);
    // The missing required sheetId stays at 0, not present.
    EXPECT_FALSE(s.sheetId.present);
    const std::string out = written(wb);
    // The sheet is written back without a sheetId and with the Hidden state as read, so a forgiven
    // document round-trips unchanged.
    EXPECT_TRUE(contains(out, "<sheet name=\"S\" state=\"Hidden\" r:id=\"r\"/>")) << out;
}

TEST(WorkbookBinding, WrittenBack)
{
    struct Case {
        const char* what;
        // Pasted into workbookDoc as is, so a case that needs sheets must supply them, e.g.
        // through withSheet.
        std::string content;   // read inside <workbook>
        std::string expected;  // found in the written text
    };
    // Notable results: the three fileRecoveryPr elements are all kept in order; showObjects="all"
    // is written although it may equal a default, because it was present; workbookPassword "cc1a"
    // is written upper case as "CC1A"; and calcPr's attributes come out as iterateCount then
    // iterateDelta, the reverse of the document's order.
    const std::vector<Case> cases = {
        {"calcPr without attributes", withSheet("<calcPr/>"), "<calcPr/>"},
        {"definedName keeps its blanks", withSheet("<definedNames><definedName name=\"n\"> A1 </definedName></definedNames>"),
         "<definedName name=\"n\"> A1 </definedName>"},
        {"fileRecoveryPr in order",
         withSheet("<fileRecoveryPr autoRecover=\"0\"/><fileRecoveryPr crashSave=\"1\"/><fileRecoveryPr repairLoad=\"1\"/>"),
         "<fileRecoveryPr autoRecover=\"0\"/><fileRecoveryPr crashSave=\"1\"/>"
         "<fileRecoveryPr repairLoad=\"1\"/>"},
        {"attribute equal to its default", "<workbookPr showObjects=\"all\"/>" + withSheet(""),
         "<workbookPr showObjects=\"all\"/>"},
        {"unknown attribute of the workbook", withSheet(""), "r:id=\"rId1\"/></sheets></workbook>"},
        {"attribute of a later edition", "<workbookPr dateCompatibility=\"0\"/>" + withSheet(""),
         "<workbookPr dateCompatibility=\"0\"/>"},
        {"unknown attribute of a sheet", "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"r\" extra=\"x\"/></sheets>",
         "<sheet name=\"S\" sheetId=\"1\" r:id=\"r\" extra=\"x\"/>"},
        {"hexBinary", "<workbookProtection workbookPassword=\"cc1a\" lockStructure=\"1\"/>" + withSheet(""),
         "<workbookProtection workbookPassword=\"CC1A\" lockStructure=\"1\"/>"},
        {"double", withSheet("<calcPr iterateDelta=\"0.125\" iterateCount=\"7\"/>"),
         "<calcPr iterateCount=\"7\" iterateDelta=\"0.125\"/>"},
        {"functionGroups", withSheet("<functionGroups builtInGroupCount=\"17\"><functionGroup name=\"a\"/>"
                                     "<functionGroup name=\"b\"/></functionGroups>"),
         "<functionGroups builtInGroupCount=\"17\"><functionGroup name=\"a\"/><functionGroup name=\"b\"/></functionGroups>"},
        {"extension kept whole",
         withSheet("<extLst><ext uri=\"{7523E5D3-25F3-A5E0-1632-64F254C22452}\" xmlns:x15=\"urn:x15\">"
                   "<x15:workbookPr chartTrackingRefBase=\"1\"/></ext></extLst>"),
         "<x15:workbookPr chartTrackingRefBase=\"1\"/>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        workbook::c_workbook wb;
        ASSERT_EQ(nimb::e_no_error, read(wb, workbookDoc(c.content)));
        const std::string out = written(wb);
        // A substring check, so each expectation pins only the fragment it names; the rest of the
        // output may differ.
        EXPECT_TRUE(contains(out, c.expected)) << out;
    }
}

TEST(WorkbookBinding, UnknownAttributesOfTheWorkbookAreKeptAfterTheDeclarations)
{
    workbook::c_workbook wb;
    ASSERT_EQ(nimb::e_no_error,
              read(wb, workbookDoc(withSheet(""), " xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\""
                                                  " mc:Ignorable=\"x15\" conformance=\"transitional\"")));
    const std::string out = written(wb);
    EXPECT_TRUE(contains(out, "mc:Ignorable=\"x15\"")) << out;
    EXPECT_TRUE(contains(out, "conformance=\"transitional\"")) << out;
    // The declarations are written before the carried attributes: the default namespace
    // declaration comes before conformance in the output.
    EXPECT_LT(out.find("xmlns=\""), out.find("conformance="));
}

TEST(WorkbookBinding, DefaultsAndSetters)
{
    workbook::c_CT_CalcPr calc;
    // A new CalcPr already holds its defaults in value (auto, A1, 100, 0.001) with present false,
    // so reading a default needs no document.
    EXPECT_EQ(u"auto", calc.calcMode.value);
    EXPECT_EQ(u"A1", calc.refMode.value);
    EXPECT_EQ(100u, calc.iterateCount.value);
    EXPECT_DOUBLE_EQ(0.001, calc.iterateDelta.value);
    // fullPrecision and fullCalcOnLoad are tested through has(): either can report that it is
    // absent.
    EXPECT_FALSE(calc.fullPrecision.has());
    EXPECT_FALSE(calc.fullCalcOnLoad.has());
    EXPECT_FALSE(calc.calcMode.present || calc.refMode.present || calc.iterateDelta.present);

    workbook::c_CT_BookView view;
    EXPECT_EQ(600u, view.tabRatio.value);
    // A setter returns 0 when it accepts the value.
    EXPECT_EQ(0, view.set_activeTab(2));

    workbook::c_workbook wb;
    // sheets.get() on a new workbook yields its sheets element, which exists from construction,
    // and append adds a sheet to it.
    wb.sheets.get()->sheet.append()->set_name(u"A");
    // get_calcPr provides the calcPr element so that it can be set; the written output below shows
    // it present after this call.
    EXPECT_EQ(0, wb.get_calcPr()->set_refMode(u"R1C1"));
    wb.get_bookViews()->workbookView.append()->set_activeTab(2);
    const std::string out = written(wb);
    EXPECT_TRUE(contains(out, "<calcPr refMode=\"R1C1\"/>")) << out;
    EXPECT_TRUE(contains(out, "<workbookView activeTab=\"2\"/>")) << out;
    // A sheet with only a name is written without sheetId or r:id, and marshal still succeeds
    // (written() expects e_no_error), so required attributes are not enforced on writing.
    EXPECT_TRUE(contains(out, "<sheet name=\"A\"/>")) << out;
}

TEST(WorkbookBinding, EmptyWorkbookWritesItsSheetsElement)
{
    workbook::c_workbook wb;
    std::string out;
    ASSERT_EQ(nimb::e_no_error, wb.marshal(out));
    // Exact text of an untouched workbook: a declaration without standalone, the r declaration
    // before the default one on a new line indented by two tabs, and an empty sheets element,
    // which a new workbook always holds.
    EXPECT_EQ(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<workbook xmlns:r=\"") + kRel +
                  "\"\n\t\txmlns=\"" + kMain + "\">\n\t<sheets/>\n</workbook>\n",
              out);
}

TEST(WorkbookBinding, MissingSheetsIsReportedAndAForgivenReadStillWritesThem)
{
    const std::string doc = workbookDoc("<calcPr/>");
    ForgivingReader reader(doc);
    workbook::c_workbook wb;
    EXPECT_EQ(nimb::e_no_error, nimb::unmarshal_document(reader, wb, workbook::ns_default, "workbook"));
    // The one error is the missing mandatory element, reported with the item "sheets" and
    // forgiven.
    EXPECT_EQ((std::vector<int>{nimb::e_mandatory_element_missing}), reader.codes);
    EXPECT_EQ((std::vector<std::string>{"sheets"}), reader.items);
    const std::string out = written(wb);
    // The written text has <sheets/> before calcPr: the sheets element the workbook holds from
    // construction is written in its schema place, although the document lacked it.
    EXPECT_TRUE(contains(out, "<sheets/><calcPr/>")) << out;
}

TEST(WorkbookBinding, CopiesAreIndependent)
{
    workbook::c_workbook wb;
    ASSERT_EQ(nimb::e_no_error, read(wb, workbookDoc(withSheet("<definedNames><definedName name=\"n\">A1</definedName>"
                                                               "</definedNames><calcPr calcId=\"5\"/>"))));
    // clone returns an owned copy; unique_ptr frees it, and the dynamic_cast below confirms that
    // the copy's dynamic type is the workbook.
    std::unique_ptr<nimb::c_binding> copy(wb.clone());
    auto* other = dynamic_cast<workbook::c_workbook*>(copy.get());
    ASSERT_NE(nullptr, other);
    // Changing a sheet name, clearing the names and dropping calcPr in the copy must leave the
    // original untouched; the checks below show that the sheets, names and calcPr are copied
    // deeply.
    other->sheets.get()->sheet.at(0)->set_name(u"changed");
    other->definedNames.get()->definedName.clear();
    other->calcPr.reset();
    EXPECT_EQ(u"S", wb.sheets.get()->sheet.at(0)->name.value);
    EXPECT_EQ(1u, wb.definedNames.get()->definedName.size());
    ASSERT_TRUE(wb.calcPr.has());
    EXPECT_EQ(5u, wb.calcPr.peek()->calcId.value);

    const std::string before = written(wb);
    const workbook::c_workbook& same = wb;
    // Self-assignment through a const reference must leave the output exactly as it was.
    wb = same;
    EXPECT_EQ(before, written(wb));
    // Destroying the copy must not affect the original, which would not hold if the two shared
    // children.
    copy.reset();
    EXPECT_EQ(before, written(wb));

    // reset brings the workbook back to its new state: the sheets element is still there but
    // empty, and calcPr is gone.
    wb.reset();
    EXPECT_EQ(0u, wb.sheets.get()->sheet.size());
    EXPECT_FALSE(wb.calcPr.has());
}

// ---------------------------------------------------------------------------
// Relationships

std::string relsDoc(const std::string& content)
{
    // Same shape as workbookDoc, but without standalone or a relationships prefix: the
    // package-relationships namespace is the default.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"") + kPackageRels + "\">" +
           content + "</Relationships>";
}

TEST(RelationshipsBinding, Reading)
{
    // The two last cases swap the root's name and namespace with those of the content types. Their
    // item is "", so checkReads skips the item check for them.
    const std::vector<ReadCase> cases = {
        {"all attributes",
         relsDoc("<Relationship Id=\"rId1\" Type=\"http://t\" Target=\"http://x\" TargetMode=\"External\"/>"),
         nimb::e_no_error, ""},
        {"no relationship", relsDoc(""), nimb::e_no_error, ""},
        // The engine acts on the mode (an external target names no part).
        {"target mode in lower case",
         relsDoc("<Relationship Id=\"rId1\" Type=\"t\" Target=\"x\" TargetMode=\"external\"/>"),
         nimb::e_not_an_enumeration, "@TargetMode"},
        {"no Id", relsDoc("<Relationship Type=\"t\" Target=\"x\"/>"), nimb::e_required_attribute_missing,
         "@Id"},
        {"no Target", relsDoc("<Relationship Id=\"i\" Type=\"t\"/>"), nimb::e_required_attribute_missing,
         "@Target"},
        {"Id twice", relsDoc("<Relationship Id=\"i\" Id=\"j\" Type=\"t\" Target=\"x\"/>"),
         nimb::e_attribute_already_read, "@Id"},
        {"wrong document element", std::string("<Types xmlns=\"") + kPackageRels + "\"/>", nimb::e_element_not_found,
         ""},
        {"wrong namespace", std::string("<Relationships xmlns=\"") + kTypes + "\"/>", nimb::e_element_not_found, ""},
    };
    // The relationship errors must name their own binding file.
    checkReads<relationships::c_Relationships>(cases, "ooxml/opc-relationships");
}

TEST(RelationshipsBinding, Writing)
{
    relationships::c_Relationships rels;
    ASSERT_EQ(nimb::e_no_error,
              read(rels, relsDoc("<Relationship Id=\"rId1\" Type=\"http://t\" Target=\"http://x\" TargetMode=\"External\"/>"
                                 "<Relationship Id=\"rId2\" Type=\"t\" Target=\"y\">note</Relationship>")));
    // Character content inside a Relationship is kept as its content field ("note").
    ASSERT_EQ(2u, rels.Relationship.size());
    EXPECT_EQ(u"note", rels.Relationship.at(1)->content.value);
    const std::string out = written(rels);
    // Attributes are written as TargetMode, Target, Type, Id: the binding's order, the reverse of
    // how they were read.
    EXPECT_TRUE(contains(out, "<Relationship TargetMode=\"External\" Target=\"http://x\" Type=\"http://t\" Id=\"rId1\"/>"))
        << out;
    EXPECT_TRUE(contains(out, "<Relationship Target=\"y\" Type=\"t\" Id=\"rId2\">note</Relationship>")) << out;

    // A copy made with the copy constructor must be deep: renaming its first Id leaves the
    // original's rId1.
    relationships::c_Relationships copy(rels);
    copy.Relationship.at(0)->set_Id(u"other");
    EXPECT_EQ(u"rId1", rels.Relationship.at(0)->Id.value);

    relationships::c_Relationships empty;
    std::string text;
    ASSERT_EQ(nimb::e_no_error, empty.marshal_to_string(text));
    // An empty Relationships is written as a self-closing root followed by a newline.
    EXPECT_EQ(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Relationships xmlns=\"") + kPackageRels +
                  "\"/>\n",
              text);
    // A relationship built in code with no Id is written without one and marshal still succeeds,
    // as with the unnamed sheet above.
    relationships::c_CT_Relationship* r = empty.Relationship.append();
    r->set_Type(u"t");
    r->set_Target(u"x");
    // text is marshalled into again; only a substring is checked, so the check holds whatever text
    // already contained.
    ASSERT_EQ(nimb::e_no_error, empty.marshal_to_string(text));
    EXPECT_TRUE(contains(flat(text), "<Relationship Target=\"x\" Type=\"t\"/>")) << text;
}

// ---------------------------------------------------------------------------
// Content types

std::string typesDoc(const std::string& content)
{
    // Wraps the content in a Types root in the content-types namespace, using the same declaration
    // line as relsDoc.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types xmlns=\"") + kTypes + "\">" + content +
           "</Types>";
}

// An extension, which decides the parts a Default names, is checked against
// its pattern; a content type, which the engine only compares with those of
// the kinds it reads, is kept as written whatever it is (Gnumeric types a
// picture it cannot tell "image", and a BMP picture with a list of types).
TEST(ContentTypesBinding, ExtensionsArePatternsContentTypesAreKept)
{
    struct Case {
        std::string extension;
        std::string contentType;
        nimb::enimb_error code;
    };
    // Only Extension fails: a blank, a dot or an empty value gives e_no_pattern_matched.
    // ContentType is accepted whatever its shape, including 10000-character values, a value
    // without a slash, and a comma-separated list.
    const std::vector<Case> cases = {
        {"rels", "application/vnd.openxmlformats-package.relationships+xml", nimb::e_no_error},
        {"xml", "application/xml", nimb::e_no_error},
        {"png", "image/png", nimb::e_no_error},
        {"jpeg", "image/jpeg", nimb::e_no_error},
        {"bin", "application/vnd.ms-office.vbaProject", nimb::e_no_error},
        {"a b", "image/png", nimb::e_no_pattern_matched},
        {"a.b", "image/png", nimb::e_no_pattern_matched},
        {"", "image/png", nimb::e_no_pattern_matched},
        {"txt", "text/plain; charset=utf-8", nimb::e_no_error},
        {"txt", "text/plain;charset=&quot;utf-8&quot;", nimb::e_no_error},
        {"txt", "textplain", nimb::e_no_error},
        {"txt", "text/", nimb::e_no_error},
        {"txt", "text/pl ain", nimb::e_no_error},
        {"txt", "a/" + std::string(10000, 'b'), nimb::e_no_error},
        {"txt", std::string(10000, 'a'), nimb::e_no_error},
        {"image", "image", nimb::e_no_error},
        {"bmp", "image/bmp,image/x-bmp,image/x-MS-bmp", nimb::e_no_error},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension + " " + c.contentType.substr(0, 40));
        contentypes::c_Types types;
        // The written output must hold this exact row, so Default is written with Extension before
        // ContentType, and the &quot; entities come back as written.
        const std::string row = "<Default Extension=\"" + c.extension + "\" ContentType=\"" + c.contentType + "\"/>";
        EXPECT_EQ(c.code, read(types, typesDoc(row)));
        if (c.code == nimb::e_no_error) {
            // Only documents that load are checked for a round trip.
            EXPECT_TRUE(contains(flat(written(types)), row));
        }
    }
    // An Override's content type alike.
    for (const std::string type : {"image", "image/bmp,image/x-bmp,image/x-MS-bmp"}) {
        SCOPED_TRACE(type);
        contentypes::c_Types types;
        const std::string row = "<Override ContentType=\"" + type + "\" PartName=\"/xl/media/image1.bmp\"/>";
        ASSERT_EQ(nimb::e_no_error, read(types, typesDoc(row)));
        EXPECT_TRUE(contains(flat(written(types)), row)) << written(types);
    }
}

TEST(ContentTypesBinding, Reading)
{
    // PartName, unlike Extension, is not checked against a pattern: "any thing" loads. A missing
    // required attribute still fails the read.
    const std::vector<ReadCase> cases = {
        {"Default without ContentType", typesDoc("<Default Extension=\"xml\"/>"), nimb::e_required_attribute_missing,
         "@ContentType"},
        {"Override without PartName", typesDoc("<Override ContentType=\"a/b\"/>"), nimb::e_required_attribute_missing,
         "@PartName"},
        {"PartName is not a pattern", typesDoc("<Override PartName=\"any thing\" ContentType=\"a/b\"/>"),
         nimb::e_no_error, ""},
        {"no items", typesDoc(""), nimb::e_no_error, ""},
        {"empty element", std::string("<Types xmlns=\"") + kTypes + "\"/>", nimb::e_no_error, ""},
        {"wrong document element", std::string("<Relationships xmlns=\"") + kTypes + "\"/>", nimb::e_element_not_found,
         ""},
    };
    // The content-type errors must name their own binding file.
    checkReads<contentypes::c_Types>(cases, "ooxml/opc-contentTypes");
}

TEST(ContentTypesBinding, ItemsKeepTheirOrder)
{
    contentypes::c_Types types;
    ASSERT_EQ(nimb::e_no_error,
              read(types, typesDoc("<Override PartName=\"/a.xml\" ContentType=\"a/b\"/>"
                                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                                   "<Override PartName=\"/c.xml\" ContentType=\"c/d\"/>")));
    // Defaults and Overrides are kept together in one list of choices in document order, not in
    // two separate lists.
    ASSERT_EQ(3u, types.inner_CT_Types.size());
    // which() tells the alternative each item holds; here a Default reads as 0 and an Override as
    // 1.
    EXPECT_EQ((std::vector<unsigned>{1, 0, 1}),
              (std::vector<unsigned>{types.inner_CT_Types[0].which(), types.inner_CT_Types[1].which(),
                                     types.inner_CT_Types[2].which()}));
    const std::string out = written(types);
    // The mixed order Override, Default, Override is written back unchanged.
    EXPECT_TRUE(contains(out, "<Override ContentType=\"a/b\" PartName=\"/a.xml\"/>"
                              "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                              "<Override ContentType=\"c/d\" PartName=\"/c.xml\"/>"))
        << out;
}

TEST(ContentTypesBinding, ItemsWithoutAChoiceAreNotWritten)
{
    contentypes::c_Types types;
    // Asking for index 2 grows the list to three items, each of which holds no alternative yet.
    types.get_inner_CT_Types(2);
    ASSERT_EQ(3u, types.inner_CT_Types.size());
    for (const auto& item : types.inner_CT_Types) EXPECT_TRUE(item.none());
    std::string out = "unchanged";
    nimb::c_error_record info;
    // A choice with nothing selected makes marshal fail with e_inappropriate_choice.
    EXPECT_EQ(nimb::e_inappropriate_choice, types.marshal(out, &info));
    // The failed marshal leaves the output string as it was rather than writing part of the
    // document.
    EXPECT_EQ("unchanged", out);
    // The item named in the error is the unnamed choice group, not an element.
    EXPECT_EQ("{anonymous compositor}", info.item);

    for (std::size_t i = 0; i < 3; ++i) {
        contentypes::c_CT_Override o;
        // Builds the part names /p0, /p1 and /p2 by adding i to the digit 0.
        o.set_PartName(u"/p" + std::u16string(1, static_cast<char16_t>(u'0' + i)));
        o.set_ContentType(u"a/b");
        // set_Override fills each empty choice with a copy of o's values, after which marshal
        // succeeds.
        contentypes::c_CT_Types::set_Override(types.get_inner_CT_Types(i), o);
    }
    ASSERT_EQ(nimb::e_no_error, types.marshal(out));
    EXPECT_TRUE(contains(flat(out), "<Override ContentType=\"a/b\" PartName=\"/p2\"/>")) << out;
}

TEST(ContentTypesBinding, SelectingAnotherAlternativeReplacesTheItem)
{
    contentypes::c_Types types;
    // A new item starts empty; the first get_ call below picks its alternative.
    nimb::c_choice& item = types.append_inner_CT_Types();
    contentypes::c_CT_Types::get_Default(item)->set_Extension(u"xml");
    // get_Default selects alternative 0 and creates its object, whose Extension is then set.
    EXPECT_EQ(0u, item.which());
    contentypes::c_CT_Override* o = contentypes::c_CT_Types::get_Override(item);
    // Asking for the Override switches the same item to alternative 1 and gives a new object, so
    // the Default's values are not carried over.
    EXPECT_EQ(1u, item.which());
    EXPECT_FALSE(o->PartName.present);
    EXPECT_EQ(o, item.object());
    // Asking again for the alternative already selected returns the same object rather than a new
    // one.
    EXPECT_EQ(o, contentypes::c_CT_Types::get_Override(item));
}

}  // namespace

namespace {

// Runs xmllint on a written part; its complaint, or "" when it accepts it.
std::string xmllintComplaint(const std::string& text)
{
    // mkstemp rewrites the X's in place, so the template must be a writable array, not a literal.
    char path[] = "/tmp/celvo-ooxml-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return "no temporary file";
    // A short write is noted but xmllint still runs; the result then reports "not written" instead
    // of xmllint's output.
    const bool wrote = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // The descriptor is closed before xmllint opens the file by its path.
    close(fd);
    // --nonet keeps xmllint from fetching anything from the network, --noout prints nothing for a
    // file it accepts, and 2>&1 captures its complaints, which go to standard error.
    const std::string command = std::string("xmllint --nonet --noout ") + path + " 2>&1";
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[256];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        // A nonzero exit with no output is still reported, so only a clean exit with no output
        // yields "".
        if (pclose(p) != 0 && out.empty()) out = "xmllint failed";
    } else {
        out = "xmllint did not run";
    }
    // The file is removed on every path after it was created.
    unlink(path);
    return wrote ? out : "not written";
}

TEST(WrittenParts, AreWellFormedAndReadBackTheSame)
{
    // The texts cover markup characters that must be escaped, tab, newline and carriage return,
    // blanks at both ends, characters outside ASCII (one beyond the 16-bit range), "]]>" and "--",
    // and the empty string.
    const std::vector<std::u16string> texts = {
        u"plain", u"A&B <\"x\"> 'y'", u"tab\tline\nreturn\r end", u" both ends ", u"\u00e9\u4e2d\U0001F600",
        u"]]> and --", u"",
    };
    for (const auto& t : texts) {
        SCOPED_TRACE(nimb::wstring_to_utf8(t));
        workbook::c_workbook wb;
        workbook::c_CT_Sheet* sheet = wb.sheets.get()->sheet.append();
        // The same text goes into an attribute (the sheet's name) and into element content (the
        // defined name), since each needs its own escaping.
        sheet->set_name(t);
        sheet->set_sheetId(1);
        sheet->set_id(u"rId1");
        workbook::c_CT_DefinedName* name = wb.get_definedNames()->definedName.append();
        name->set_name(u"n");
        name->content.set(t);
        std::string out;
        ASSERT_EQ(nimb::e_no_error, wb.marshal(out));
        // The written workbook must be well-formed XML as xmllint sees it.
        EXPECT_EQ("", xmllintComplaint(out));

        workbook::c_workbook back;
        ASSERT_EQ(nimb::e_no_error, read(back, out));
        // Read back, both copies must equal the original text exactly, so tabs, line ends, blanks
        // at the ends and the character outside the 16-bit range all survive the round trip.
        EXPECT_EQ(t, back.sheets.get()->sheet.at(0)->name.value);
        EXPECT_EQ(t, back.definedNames.get()->definedName.at(0)->content.value);

        relationships::c_Relationships rels;
        relationships::c_CT_Relationship* r = rels.Relationship.append();
        r->set_Id(u"rId1");
        r->set_Type(u"http://t");
        // Target carries the same text into an attribute of the relationships part.
        r->set_Target(t);
        // out is marshalled into again, and xmllint's verdict on the result is checked.
        ASSERT_EQ(nimb::e_no_error, rels.marshal(out));
        EXPECT_EQ("", xmllintComplaint(out));
    }
}

// A part read from a file is written back with the namespace declarations
// of its element as read and every name with the prefix that is bound where
// it stands; a namespace that is bound nowhere is declared where it is used.
TEST(WrittenParts, KeepThePrefixesOfTheDocument)
{
    const std::string M = kMain, R = kRel;
    struct Case {
        const char* what;
        std::string document;
        // When true, a sheet named T with sheetId 2 and r:id rId2 is appended after reading; this
        // tests how a name whose namespace is declared nowhere gets its prefix.
        bool addSheet;  // a sheet with an r:id added in code before writing
        std::string expected;
    };
    // The first four cases must round-trip verbatim: the prefix on the root, a declaration that is
    // not used, a declaration on an inner element, and the main namespace bound twice. In the last
    // two, r:id is declared on the new sheet itself, because kRel is bound nowhere, or r is bound
    // to another URI.
    const std::vector<Case> cases = {
        {"main namespace under a prefix",
         "<x:workbook xmlns:x=\"" + M + "\" xmlns:r=\"" + R + "\"><x:sheets><x:sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
         "</x:sheets></x:workbook>", false,
         "<x:workbook xmlns:x=\"" + M + "\" xmlns:r=\"" + R + "\"><x:sheets><x:sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
         "</x:sheets></x:workbook>"},
        {"relationships under another prefix, unused declaration kept",
         "<workbook xmlns:rel=\"" + R + "\" xmlns:u=\"urn:unused\" xmlns=\"" + M + "\"><sheets><sheet name=\"S\" "
         "sheetId=\"1\" rel:id=\"rId1\"/></sheets></workbook>", false,
         "<workbook xmlns:rel=\"" + R + "\" xmlns:u=\"urn:unused\" xmlns=\"" + M + "\"><sheets><sheet name=\"S\" "
         "sheetId=\"1\" rel:id=\"rId1\"/></sheets></workbook>"},
        {"declaration on an inner element",
         "<workbook xmlns=\"" + M + "\"><sheets xmlns:r=\"" + R + "\"><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
         "</sheets></workbook>", false,
         "<workbook xmlns=\"" + M + "\"><sheets xmlns:r=\"" + R + "\"><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/>"
         "</sheets></workbook>"},
        {"the root and the main namespace bound twice",
         "<x:workbook xmlns=\"" + M + "\" xmlns:x=\"" + M + "\"><sheets/></x:workbook>", false,
         "<x:workbook xmlns=\"" + M + "\" xmlns:x=\"" + M + "\"><x:sheets/></x:workbook>"},
        {"a sheet added to a document without the relationships namespace",
         "<x:workbook xmlns:x=\"" + M + "\"><x:sheets/></x:workbook>", true,
         "<x:workbook xmlns:x=\"" + M + "\"><x:sheets><x:sheet name=\"T\" sheetId=\"2\" xmlns:r=\"" + R +
         "\" r:id=\"rId2\"/></x:sheets></x:workbook>"},
        {"prefix r bound to another namespace: bound again where it is used",
         "<workbook xmlns=\"" + M + "\" xmlns:r=\"urn:other\" r:a=\"1\"><sheets/></workbook>", true,
         "<workbook xmlns=\"" + M + "\" xmlns:r=\"urn:other\" r:a=\"1\"><sheets><sheet name=\"T\" sheetId=\"2\" xmlns:r=\"" +
         R + "\" r:id=\"rId2\"/></sheets></workbook>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        workbook::c_workbook wb;
        // Every document here loads; the checks are about how it is written.
        ASSERT_EQ(nimb::e_no_error, read(wb, c.document));
        if (c.addSheet) {
            workbook::c_CT_Sheet* s = wb.sheets.get()->sheet.append();
            s->set_name(u"T");
            s->set_sheetId(2);
            s->set_id(u"rId2");
        }
        std::string out;
        ASSERT_EQ(nimb::e_no_error, wb.marshal(out));
        // The exact expected output must also be well-formed, which matters most where a
        // declaration is added on the new sheet.
        EXPECT_EQ("", xmllintComplaint(out));
        // An exact comparison: the flattened output is the declaration followed directly by the
        // expected markup, so declarations, prefixes and the order of attributes are all pinned.
        EXPECT_EQ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + c.expected, flat(out));
    }

    relationships::c_Relationships rels;
    // A prefixed Relationships root, checked the same way for that binding.
    ASSERT_EQ(nimb::e_no_error, read(rels, std::string("<p:Relationships xmlns:p=\"") + kPackageRels +
                                               "\"><p:Relationship Id=\"a\" Type=\"t\" Target=\"x\"/></p:Relationships>"));
    // The p prefix is kept on both elements while the attributes still come in the binding's
    // reversed order: Target, Type, Id.
    EXPECT_EQ(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?><p:Relationships xmlns:p=\"") + kPackageRels +
                  "\"><p:Relationship Target=\"x\" Type=\"t\" Id=\"a\"/></p:Relationships>",
              written(rels));
}

}  // namespace
