// The worksheet document (sml-sheet3): the root with its children in order
// and what it keeps beyond them; sheet views, conditional formatting, pivot
// selections and filter columns.
#include <memory>
#include <string>
#include <vector>

#include "element_cases.h"
#include "ooxml/sml-sheet3.h"
#include "test_support.h"

namespace {

using celvo::test::checkElements;
using celvo::test::ElementCase;
using celvo::test::flat;
using celvo::test::ForgivingReader;
using celvo::test::readForgiving;
using celvo::test::writtenElement;
using nimb::create_object;
namespace s = sheet;

// The transitional SpreadsheetML namespace that the root must be in. The reading cases show that a
// worksheet in the strict namespace, or in no namespace, is refused with e_element_not_found.
const char* const kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// The relationships namespace that worksheetDoc binds to the prefix r. Every r:id attribute in
// these documents depends on this binding.
const char* const kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// The label handed to checkElements for the worksheet's own bindings. The filter column cases pass
// "ooxml/sml-sheet" instead.
const char* const kSheet3Label = "ooxml/sml-sheet3";
// The declaration that the writer puts before a new worksheet. Unlike the one worksheetDoc builds,
// it has no standalone attribute.
const std::string kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// A worksheet document around the given content.
std::string worksheetDoc(const std::string& content, const std::string& rootAttributes = "")
{
    // The result is the declaration, then a root in the main namespace with r bound, then the
    // content, then the closing tag. rootAttributes is pasted into the start tag exactly as given,
    // so it must begin with a space. For example, worksheetDoc("<sheetData/>") yields `<worksheet
    // xmlns="…main" xmlns:r="…relationships"><sheetData/></worksheet>`.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet xmlns=\"") + kMain +
           "\" xmlns:r=\"" + kRel + "\"" + rootAttributes + ">" + content + "</worksheet>";
}

// Passes the raw bytes and their length to the binding and returns its code. When an error record
// is given, the reader fills it in; the tests read its item to learn which element was missing.
nimb::enimb_error read(s::c_worksheet& root, const std::string& text, nimb::c_error_record* info = nullptr)
{
    return root.unmarshal(text.data(), text.size(), info);
}

std::string written(const s::c_worksheet& root)
{
    std::string out;
    // EXPECT rather than ASSERT, so a write that fails is reported but the helper still returns
    // whatever out holds.
    EXPECT_EQ(nimb::e_no_error, root.marshal_to_string(out, nullptr));
    return out;
}

// The content of the written worksheet element, on one line.
std::string writtenContent(const s::c_worksheet& root)
{
    const std::string out = flat(written(root));
    // The search starts at "<worksheet" so that the '>' of the declaration is skipped. The '>'
    // found is the one that closes the root's start tag, after all of its namespace declarations.
    std::string::size_type open = out.find('>', out.find("<worksheet"));
    std::string::size_type close = out.rfind("</worksheet>");
    // If the root is missing, or its tags are out of order, the whole text is returned, so the
    // comparison that follows fails and shows the output. For "<worksheet
    // a=\"1\"><sheetData/></worksheet>", open points at the first '>' and close at the last tag,
    // and the result is "<sheetData/>".
    if (open == std::string::npos || close == std::string::npos || close < open) return out;
    return out.substr(open + 1, close - open - 1);
}

// ---------------------------------------------------------------------------
// The root

TEST(WorksheetRoot, NewWorksheetWritesTheDeclarationsAndAnEmptySheetData)
{
    // A worksheet that has just been built already writes an empty sheetData, because that child
    // is mandatory. The expected text also pins the writer's layout: xmlns:r goes on its own line
    // after a newline and two tabs, and each child is indented by one tab.
    s::c_worksheet root;
    EXPECT_EQ(kDeclaration + "<worksheet xmlns=\"" + kMain + "\"\n\t\txmlns:r=\"" + kRel +
                  "\">\n\t<sheetData/>\n</worksheet>\n",
              written(root));
    // A failed write leaves the output as it was; a good one replaces it.
    std::string out = "before";
    // The string overload of marshal replaces the whole of out, not appending to it.
    EXPECT_EQ(nimb::e_no_error, root.marshal(out));
    EXPECT_NE("before", out);
}

TEST(WorksheetRoot, ReadingCases)
{
    // One reading case: the document, the code it must yield, and the error record's item. An
    // empty item skips the item check.
    struct Case {
        const char* what;
        std::string document;
        nimb::enimb_error code;
        const char* item;
    };
    // Only a missing sheetData is an error. A pageMargins without its other attributes still reads
    // with e_no_error. A root of the wrong name or namespace is never matched at all.
    const std::vector<Case> cases = {
        {"only sheetData", worksheetDoc("<sheetData/>"), nimb::e_no_error, ""},
        {"no sheetData", worksheetDoc("<dimension ref=\"A1\"/><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
                                      "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"),
         nimb::e_mandatory_element_missing, "sheetData"},
        {"a child that fails", worksheetDoc("<sheetData/><pageMargins left=\"0.7\"/>"),
         nimb::e_no_error, ""},
        {"a workbook given as a worksheet",
         std::string("<workbook xmlns=\"") + kMain + "\"><sheets/></workbook>", nimb::e_element_not_found, ""},
        {"a worksheet of the strict edition",
         "<worksheet xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"><sheetData/></worksheet>",
         nimb::e_element_not_found, ""},
        {"a worksheet of no namespace", "<worksheet><sheetData/></worksheet>", nimb::e_element_not_found, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s::c_worksheet root;
        nimb::c_error_record info;
        EXPECT_EQ(c.code, read(root, c.document, &info));
        if (c.code != nimb::e_no_error) {
            // The item is compared only for failing cases that name one. The three
            // e_element_not_found cases name none.
            if (*c.item) {
                EXPECT_EQ(c.item, info.item);
            }
        }
    }
}

TEST(WorksheetRoot, MissingSheetDataStillWritesOne)
{
    const std::string doc = worksheetDoc("<dimension ref=\"A1\"/>");
    // The forgiving reader collects each code it is offered and lets reading go on. That is why
    // the call below can return e_no_error while the missing sheetData is still recorded.
    ForgivingReader reader(doc);
    s::c_worksheet root;
    // Reading through unmarshal_document requires the root's namespace and local name to match
    // those given here.
    EXPECT_EQ(nimb::e_no_error, nimb::unmarshal_document(reader, root, s::sml_sheet3::ns_default, "worksheet"));
    EXPECT_EQ(std::vector<int>{nimb::e_mandatory_element_missing}, reader.codes);
    // The written content gains an empty sheetData, placed after dimension where its schema
    // position is.
    EXPECT_EQ("<dimension ref=\"A1\"/><sheetData/>", writtenContent(root));
}

TEST(WorksheetRoot, RepeatedChildrenAndTheSecondLegacyDrawing)
{
    s::c_worksheet root;
    ASSERT_EQ(nimb::e_no_error,
              read(root, worksheetDoc("<cols><col min=\"1\" max=\"1\"/></cols><cols><col min=\"2\" max=\"2\"/></cols>"
                                      "<sheetData/>"
                                      "<conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" priority=\"1\">"
                                      "<formula>TRUE</formula></cfRule></conditionalFormatting>"
                                      "<conditionalFormatting sqref=\"A2\"><cfRule type=\"expression\" priority=\"2\">"
                                      "<formula>TRUE</formula></cfRule></conditionalFormatting>"
                                      "<conditionalFormatting sqref=\"A3\"><cfRule type=\"expression\" priority=\"3\">"
                                      "<formula>TRUE</formula></cfRule></conditionalFormatting>"
                                      "<legacyDrawing r:id=\"rId1\"/><legacyDrawingHF r:id=\"rId2\"/>")));
    // The two cols elements stay two list items; they are not merged into one. The second one's
    // first col has min 2.
    ASSERT_EQ(2u, root.cols.size());
    EXPECT_EQ(2u, root.cols.at(1)->col.at(0)->min.value);
    ASSERT_EQ(3u, root.conditionalFormatting.size());
    // sqref is a list of references. The third formatting's single item is "A3", which shows that
    // the order of reading is kept.
    EXPECT_EQ(u"A3", root.conditionalFormatting.at(2)->sqref.items.at(0));
    ASSERT_TRUE(root.legacyDrawingHF.has());
    // legacyDrawing and legacyDrawingHF are separate fields that share the r:id form, so each
    // keeps its own id. value_or gives "" when an id is absent.
    EXPECT_EQ(u"rId2", root.legacyDrawingHF.peek()->id.value_or(u""));
    EXPECT_EQ(u"rId1", root.legacyDrawing.peek()->id.value_or(u""));
    const std::string out = writtenContent(root);
    EXPECT_EQ("<cols><col min=\"1\" max=\"1\"/></cols><cols><col min=\"2\" max=\"2\"/></cols><sheetData/>"
              "<conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" priority=\"1\"><formula>TRUE</formula>"
              "</cfRule></conditionalFormatting>"
              "<conditionalFormatting sqref=\"A2\"><cfRule type=\"expression\" priority=\"2\"><formula>TRUE</formula>"
              "</cfRule></conditionalFormatting>"
              "<conditionalFormatting sqref=\"A3\"><cfRule type=\"expression\" priority=\"3\"><formula>TRUE</formula>"
              "</cfRule></conditionalFormatting>"
              "<legacyDrawing r:id=\"rId1\"/><legacyDrawingHF r:id=\"rId2\"/>",
              out);
}

// What the root does not describe is kept where it stood, with the
// declarations it needs, and written back there.
TEST(WorksheetRoot, UnknownContentIsKeptInPlace)
{
    const std::string mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
    const std::string x14ac = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/ac";
    const std::string xr = "http://schemas.microsoft.com/office/spreadsheetml/2014/revision";
    // The root carries declarations for mc, x14ac and xr, an mc:Ignorable list naming two of those
    // prefixes, and an attribute of the xr namespace. None of these is described by the worksheet
    // binding.
    const std::string rootAttributes = " xmlns:mc=\"" + mc + "\" mc:Ignorable=\"x14ac xr\" xmlns:x14ac=\"" + x14ac +
                                       "\" xmlns:xr=\"" + xr + "\" xr:uid=\"{00000000-0001-0000-0000-000000000000}\"";
    // The content mixes known children with parts the binding does not describe: an attribute of
    // x14ac on sheetFormatPr, a markup compatibility block around the controls (with a nested
    // block inside), an extension list, and an unknown element placed after everything.
    const std::string content =
        "<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"><selection activeCell=\"B2\" sqref=\"B2\"/>"
        "</sheetView></sheetViews>"
        "<sheetFormatPr defaultRowHeight=\"15\" x14ac:dyDescent=\"0.25\"/>"
        "<sheetData/>"
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
        "<legacyDrawing r:id=\"rId2\"/>"
        "<mc:AlternateContent><mc:Choice Requires=\"x14\"><controls><mc:AlternateContent><mc:Choice Requires=\"x14\">"
        "<control shapeId=\"1025\" r:id=\"rId3\" name=\"Button 1\"/></mc:Choice></mc:AlternateContent></controls>"
        "</mc:Choice></mc:AlternateContent>"
        "<tableParts count=\"1\"><tablePart r:id=\"rId4\"/></tableParts>"
        "<extLst><ext xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" "
        "uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\"><x14:sparklineGroups/></ext>"
        "</extLst>"
        "<x14ac:later/>";
    s::c_worksheet root;
    ASSERT_EQ(nimb::e_no_error, read(root, worksheetDoc(content, rootAttributes)));
    // flat puts the written text on one line, so the searches below do not depend on the writer's
    // line breaks.
    const std::string out = flat(written(root));
    // The declarations and attributes of the document element as read.
    EXPECT_NE(std::string::npos, out.find("mc:Ignorable=\"x14ac xr\"")) << out;
    EXPECT_NE(std::string::npos, out.find("xr:uid=\"{00000000-0001-0000-0000-000000000000}\"")) << out;
    EXPECT_NE(std::string::npos, out.find("xmlns:x14ac=\"" + x14ac + "\"")) << out;
    // The whole content must come back byte for byte, in the order read. That includes the unknown
    // element at the end and the block between legacyDrawing and tableParts.
    EXPECT_EQ(content, writtenContent(root));
    // A copy keeps all of it.
    s::c_worksheet copy(root);
    EXPECT_EQ(written(root), written(copy));
    // clone returns a new c_binding that the unique_ptr owns. It is cast back to a worksheet so
    // that the same writer can be used on it.
    std::unique_ptr<nimb::c_binding> cloned(root.clone());
    EXPECT_EQ(written(root), written(static_cast<s::c_worksheet&>(*cloned)));
}

// An attribute whose prefix is bound nowhere is kept and written as read:
// no declaration is made up for it, so a second round writes the same.
TEST(WorksheetRoot, AttributeOfAnUnboundPrefixIsWrittenAsRead)
{
    s::c_worksheet root;
    // worksheetDoc binds only the default namespace and r. The prefixes mc and q used here are
    // therefore bound nowhere, neither on the root nor on pageMargins.
    ASSERT_EQ(nimb::e_no_error,
              read(root, worksheetDoc("<sheetData/><pageMargins left=\"1\" right=\"1\" top=\"1\" bottom=\"1\" "
                                      "header=\"0\" footer=\"0\" q:z=\"3\"/>",
                                      " mc:Ignorable=\"x14ac\" q:x=\"1\"")));
    const std::string once = written(root);
    EXPECT_NE(std::string::npos, once.find("mc:Ignorable=\"x14ac\"")) << once;
    EXPECT_NE(std::string::npos, once.find("q:z=\"3\"")) << once;
    // No xmlns:q or xmlns:mc may appear in the output; an invented binding would change the second
    // round.
    EXPECT_EQ(std::string::npos, once.find("xmlns:q")) << once;
    EXPECT_EQ(std::string::npos, once.find("xmlns:mc")) << once;
    s::c_worksheet again;
    // Reading the first output again and writing it must give the same text, so one round trip is
    // a fixed point.
    ASSERT_EQ(nimb::e_no_error, read(again, once));
    EXPECT_EQ(once, written(again));
}

TEST(WorksheetRoot, KnownChildOutOfItsPlaceIsReadAndWrittenInItsPlace)
{
    const std::string content =
        "<sheetData/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><printOptions gridLines=\"1\"/>";
    s::c_worksheet root;
    // sheetViews and printOptions stand in the wrong places: sheetViews after sheetData,
    // printOptions without the children between them. Both are still read into their fields.
    ASSERT_EQ(nimb::e_no_error, read(root, worksheetDoc(content)));
    EXPECT_TRUE(root.sheetViews.has());
    EXPECT_TRUE(root.printOptions.has());
    // Nothing is left in the kept store. kept() may be null when nothing was ever kept, so both
    // forms count as empty.
    EXPECT_TRUE(root.kept() == nullptr || root.kept()->elements.empty());
    // On writing, sheetViews moves before sheetData, which is its schema order, regardless of
    // where it was read.
    EXPECT_EQ("<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews><sheetData/><printOptions gridLines=\"1\"/>",
              writtenContent(root));
}

TEST(WorksheetRoot, ChildrenReachedThroughTheirAccessors)
{
    s::c_worksheet root;
    // On a new worksheet the get_ accessors create the child when it is absent. get(0) on an empty
    // list yields an item that is then written, as the expected output shows.
    s::c_CT_SheetView* view = root.get_sheetViews()->sheetView.get(0);
    view->set_workbookViewId(0);
    view->set_tabSelected(true);
    root.get_sheetFormatPr()->set_defaultRowHeight(15);
    s::c_CT_Col* col = root.cols.get(0)->col.get(0);
    col->set_min(1);
    col->set_max(1);
    col->set_width(20);
    root.get_pageMargins()->set_left(0.5);
    root.get_pageSetup()->set_orientation(u"landscape");
    // drawing is set before headerFooter but is written after it: output follows the schema order,
    // not the order of the calls.
    root.get_drawing()->set_id(u"rId1");
    // The header's text is set raw. The '&' in it is escaped as &amp; on writing.
    root.get_headerFooter()->get_oddHeader()->content.set(u"&CTitle");
    // Only the attributes that were set appear. A new view, format, margin or setup writes none of
    // its defaults.
    EXPECT_EQ("<sheetViews><sheetView tabSelected=\"1\" workbookViewId=\"0\"/></sheetViews>"
              "<sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"1\" max=\"1\" width=\"20\"/></cols>"
              "<sheetData/><pageMargins left=\"0.5\"/><pageSetup orientation=\"landscape\"/>"
              "<headerFooter><oddHeader>&amp;CTitle</oddHeader></headerFooter><drawing r:id=\"rId1\"/>",
              writtenContent(root));
}

// Every child the worksheet describes, in its order, is read into its class
// (none is kept whole) and written back in that order.
TEST(WorksheetRoot, EveryChildInItsOrder)
{
    const std::string guid = "{3E1A0B6C-55D2-4C8A-9F10-0123456789AB}";
    // Every child the root describes, in schema order, with just enough content for each to be
    // read into its own binding.
    const std::string content =
        "<sheetPr codeName=\"Sheet1\"><tabColor theme=\"4\"/></sheetPr>"
        "<dimension ref=\"A1:C3\"/>"
        "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
        "<sheetFormatPr defaultRowHeight=\"15\"/>"
        "<cols><col min=\"1\" max=\"1\" width=\"9\"/></cols>"
        "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
        "<sheetCalcPr fullCalcOnLoad=\"1\"/>"
        "<sheetProtection algorithmName=\"SHA-512\" hashValue=\"aA==\" saltValue=\"cw==\" spinCount=\"100000\" "
        "sheet=\"1\"/>"
        "<protectedRanges><protectedRange sqref=\"A1\" name=\"P\"/></protectedRanges>"
        "<scenarios><scenario name=\"S\"><inputCells r=\"A1\" val=\"2\"/></scenario></scenarios>"
        "<autoFilter ref=\"A1:C3\"/>"
        "<sortState ref=\"A2:C3\"><sortCondition ref=\"B2:B3\"/></sortState>"
        "<dataConsolidate><dataRefs count=\"1\"><dataRef ref=\"A1:A2\"/></dataRefs></dataConsolidate>"
        "<customSheetViews><customSheetView guid=\"" + guid + "\"/></customSheetViews>"
        "<mergeCells count=\"1\"><mergeCell ref=\"B2:C2\"/></mergeCells>"
        "<phoneticPr fontId=\"1\"/>"
        "<conditionalFormatting sqref=\"A1:A3\"><cfRule type=\"colorScale\" priority=\"1\"><colorScale>"
        "<cfvo type=\"min\"/><cfvo type=\"max\"/><color rgb=\"FFF8696B\"/><color rgb=\"FF63BE7B\"/></colorScale>"
        "</cfRule></conditionalFormatting>"
        "<dataValidations count=\"1\"><dataValidation type=\"whole\" sqref=\"C1\"><formula1>1</formula1>"
        "</dataValidation></dataValidations>"
        "<hyperlinks><hyperlink ref=\"A3\" r:id=\"rId1\"/></hyperlinks>"
        "<printOptions gridLines=\"1\"/>"
        "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
        "<pageSetup orientation=\"landscape\"/>"
        "<headerFooter><oddHeader>&amp;CTitle</oddHeader></headerFooter>"
        "<rowBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"2\" max=\"16383\" man=\"1\"/></rowBreaks>"
        "<colBreaks count=\"1\" manualBreakCount=\"1\"><brk id=\"1\" max=\"1048575\" man=\"1\"/></colBreaks>"
        "<customProperties><customPr name=\"p\" r:id=\"rId2\"/></customProperties>"
        "<cellWatches><cellWatch r=\"C3\"/></cellWatches>"
        "<ignoredErrors><ignoredError sqref=\"A1\" numberStoredAsText=\"1\"/></ignoredErrors>"
        "<smartTags><cellSmartTags r=\"A1\"><cellSmartTag type=\"0\"/></cellSmartTags></smartTags>"
        "<drawing r:id=\"rId3\"/>"
        "<legacyDrawing r:id=\"rId4\"/>"
        "<legacyDrawingHF r:id=\"rId5\"/>"
        "<picture r:id=\"rId6\"/>"
        "<oleObjects><oleObject progId=\"Package\" shapeId=\"1025\" r:id=\"rId7\"/></oleObjects>"
        "<controls><control shapeId=\"1026\" r:id=\"rId8\"/></controls>"
        "<webPublishItems count=\"1\"><webPublishItem id=\"1\" divId=\"d\" sourceType=\"sheet\" "
        "destinationFile=\"a.htm\"/></webPublishItems>"
        "<tableParts count=\"1\"><tablePart r:id=\"rId9\"/></tableParts>"
        "<extLst><ext uri=\"{A}\"><a/></ext></extLst>";
    s::c_worksheet root;
    ASSERT_EQ(nimb::e_no_error, read(root, worksheetDoc(content)));
    // None of the children may end up in the kept store; each one must be read into its field.
    EXPECT_TRUE(root.kept() == nullptr || root.kept()->elements.empty());
    ASSERT_TRUE(root.sheetProtection.has());
    // The spin count is parsed as a number (100000), not carried as text.
    EXPECT_EQ(100000u, root.sheetProtection.peek()->spinCount.value);
    ASSERT_TRUE(root.controls.has());
    EXPECT_EQ(1u, root.controls.peek()->control.size());
    ASSERT_TRUE(root.rowBreaks.has());
    // rowBreaks holds its brk items. The first of them has id 2.
    EXPECT_EQ(2u, root.rowBreaks.peek()->brk.at(0)->id.value);
    EXPECT_EQ(content, writtenContent(root));
    // Out of order, a child is read where it stands and written in its
    // place.
    s::c_worksheet swapped;
    // mergeCells comes before sheetProtection here, which is the reverse of the schema order.
    const std::string late = "<sheetData/><mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells>"
                             "<sheetProtection sheet=\"1\"/>";
    ASSERT_EQ(nimb::e_no_error, read(swapped, worksheetDoc(late)));
    EXPECT_TRUE(swapped.sheetProtection.has());
    // The output puts sheetProtection back before mergeCells.
    EXPECT_EQ("<sheetData/><sheetProtection sheet=\"1\"/><mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/>"
              "</mergeCells>",
              writtenContent(swapped));
}

// The form controls of later editions stand in a block of markup
// compatibility after the controls; the block is kept and written back. A
// block is never the element of another namespace that the controls' last
// position keeps: the Choice it holds is one of the controls, so the block
// (whose chosen branch, the Fallback, is empty) is kept among them.
TEST(WorksheetRoot, ControlsKeepTheirCompatibilityBlock)
{
    const std::string mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
    // The controls list holds one plain control, then a block whose Choice holds a second control.
    const std::string content =
        "<sheetData/><controls><control shapeId=\"1025\" r:id=\"rId1\"/><mc:AlternateContent xmlns:mc=\"" + mc +
        "\"><mc:Choice Requires=\"x14\"><control shapeId=\"1026\" r:id=\"rId2\"/></mc:Choice>"
        "</mc:AlternateContent></controls>";
    s::c_worksheet root;
    ASSERT_EQ(nimb::e_no_error, read(root, worksheetDoc(content)));
    ASSERT_TRUE(root.controls.has());
    // The controls' trailing slot for an element of another namespace stays empty; the block does
    // not go there.
    EXPECT_FALSE(root.controls.peek()->any.present);
    const nimb::c_kept* kept = root.controls.peek()->kept();
    ASSERT_TRUE(kept);
    // The block is kept as one element at position 0 with index 1, which places it after the one
    // control read before it.
    ASSERT_EQ(1u, kept->elements.size());
    EXPECT_EQ(0u, kept->elements[0].position);
    EXPECT_EQ(1u, kept->elements[0].index);
    // The block is written back between the same items where it was read.
    EXPECT_EQ(content, writtenContent(root));
}

// Excel 2010 and later write every embedded object and form control in a
// block of markup compatibility: a list whose only items stand in blocks is
// complete (the reader takes the first Choice it understands, else the
// Fallback, for where the block stands, and its items are the list's), and
// each block is written back as it stood, between the items read around
// it. A block whose taken branch is empty stands for no object.
TEST(WorksheetRoot, ListItemsInCompatibilityBlocks)
{
    const std::string mc = "http://schemas.openxmlformats.org/markup-compatibility/2006";
    const std::string x14 = "http://schemas.microsoft.com/office/spreadsheetml/2009/9/main";
    // Builds a block whose Choice requires x14 and holds a full oleObject with an anchor that uses
    // the xdr prefix. When fallback is true, it adds a Fallback holding a bare oleObject with the
    // same shape id.
    auto ole = [&](const char* shape, bool fallback) {
        return "<mc:AlternateContent xmlns:mc=\"" + mc + "\"><mc:Choice Requires=\"x14\"><oleObject progId=\"Package\" "
               "shapeId=\"" + std::string(shape) + "\" r:id=\"rId2\"><objectPr defaultSize=\"0\" r:id=\"rId3\"><anchor "
               "moveWithCells=\"1\"><from><xdr:col>3</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"
               "<xdr:rowOff>0</xdr:rowOff></from><to><xdr:col>5</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>4</xdr:row>"
               "<xdr:rowOff>0</xdr:rowOff></to></anchor></objectPr></oleObject></mc:Choice>" +
               (fallback ? "<mc:Fallback><oleObject progId=\"Package\" shapeId=\"" + std::string(shape) +
                               "\" r:id=\"rId2\"/></mc:Fallback>"
                         : std::string()) +
               "</mc:AlternateContent>";
    };
    // Root attributes that bind xdr and x14, so the prefixes inside the blocks resolve. The
    // leading space is needed because worksheetDoc pastes them straight into the start tag.
    const std::string xdr = " xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                            "xmlns:x14=\"" + x14 + "\"";
    struct Case {
        const char* what;
        std::string content;
        std::size_t objects;  // oleObject items read as objects, those of the blocks' taken branches too
    };
    // How the counts follow from the cases. A block with a Fallback adds that branch's one
    // oleObject. "blocks among items" gets 4: two plain items plus two Fallback items. A block
    // without a Fallback adds none. A Choice that requires the main namespace adds its item. In
    // the last two cases there is no oleObjects at all.
    const std::vector<Case> cases = {
        {"every item in a block", "<sheetData/><oleObjects>" + ole("1025", true) + "</oleObjects>", 1},
        {"blocks among items",
         "<sheetData/><oleObjects>" + ole("1025", true) + "<oleObject progId=\"P\" shapeId=\"1026\" r:id=\"rId4\"/>" +
             ole("1027", true) + "<oleObject progId=\"P\" shapeId=\"1028\" r:id=\"rId5\"/></oleObjects>",
         4},
        {"a block with no fallback still stands for its item",
         "<sheetData/><oleObjects>" + ole("1025", false) + "</oleObjects>", 0},
        {"controls whose items are in blocks",
         "<sheetData/><controls><mc:AlternateContent xmlns:mc=\"" + mc + "\"><mc:Choice Requires=\"x14\">"
         "<control shapeId=\"1026\" r:id=\"rId4\" name=\"Check Box 2\"><controlPr defaultSize=\"0\"/></control>"
         "</mc:Choice><mc:Fallback><control shapeId=\"1026\" r:id=\"rId4\" name=\"Check Box 2\"/></mc:Fallback>"
         "</mc:AlternateContent></controls>",
         0},
        // A block whose choice this file reads stands for that branch.
        {"a choice of the main namespace",
         "<sheetData/><oleObjects><mc:AlternateContent xmlns:mc=\"" + mc + "\"><mc:Choice xmlns:m=\"" +
             "http://schemas.openxmlformats.org/spreadsheetml/2006/main\" Requires=\"m\"><oleObject progId=\"P\" "
             "shapeId=\"1\" r:id=\"rId1\"/></mc:Choice></mc:AlternateContent></oleObjects>",
         1},
        // Blocks before the list's position move the reading on to it.
        {"a block first in the sheet's protection place",
         "<sheetData/><mc:AlternateContent xmlns:mc=\"" + mc + "\"><mc:Choice Requires=\"x14\"><sheetProtection "
         "sheet=\"1\"/></mc:Choice><mc:Fallback><sheetProtection sheet=\"1\"/></mc:Fallback></mc:AlternateContent>"
         "<mergeCells count=\"1\"><mergeCell ref=\"A1:B1\"/></mergeCells>",
         0},
    };
    for (const auto& c : cases) {
        s::c_worksheet root;
        ASSERT_EQ(nimb::e_no_error, read(root, worksheetDoc(c.content, xdr))) << c.what;
        // The count is checked only when an oleObjects list was read; the controls and protection
        // cases have none.
        if (root.oleObjects.has()) {
            EXPECT_EQ(c.objects, root.oleObjects.peek()->oleObject.size()) << c.what;
        }
        // Whatever was taken from a block, the block itself is written back exactly as it stood,
        // never the items of its taken branch.
        EXPECT_EQ(c.content, writtenContent(root)) << c.what;
    }
    // A list that holds nothing at all is a list without items.
    s::c_worksheet empty;
    // An oleObjects element that contains nothing is still read as a present list, with zero
    // items.
    EXPECT_EQ(nimb::e_no_error, read(empty, worksheetDoc("<sheetData/><oleObjects></oleObjects>")));
    ASSERT_TRUE(empty.oleObjects.has());
    EXPECT_EQ(0u, empty.oleObjects.peek()->oleObject.size());
}

// ---------------------------------------------------------------------------
// Texts as the book spelled them

// A text read and left unchanged goes back as the book spelled it, whether
// the engine acts on it or only carries it: its escapes in lower-case hex,
// of printable characters, of a surrogate pair or a lone surrogate, an
// underscore escaped that needs no escape, a carriage return given as a
// character reference; in attributes, in an element's text and in simple
// child elements, single and listed; and its white space markup: a text
// with white space at an end that the book did not mark xml:space is
// written without the mark, one it marked with it.
TEST(TextsAsSpelled, ReadAndWrittenBackAsSpelled)
{
    struct Case {
        const char* what;
        std::string content;
    };
    // Each case holds escapes or spacing the writer would not produce on its own. They include
    // lower-case hex, an escaped underscore, surrogate escapes, a carriage return given as a
    // character reference, and spaces at the ends of texts with and without xml:space. They appear
    // in attributes, in element text, and in simple child elements.
    const std::vector<Case> cases = {
        {"a data validation's texts and formula",
         "<sheetData/><dataValidations count=\"1\"><dataValidation errorTitle=\"_x005f_x000D_\" error=\"a&#13;b\" "
         "promptTitle=\"T_x0031_\" prompt=\"_x000a_Enter a date\" sqref=\"A1\"><formula1>&quot;a_x000a_b&quot;</formula1>"
         "</dataValidation></dataValidations>"},
        {"a hyperlink's tooltip and display text",
         "<sheetData/><hyperlinks><hyperlink ref=\"A1\" location=\"Sheet1!A1\" tooltip=\"_xD800_x\" "
         "display=\"_xC1EF_\"/></hyperlinks>"},
        {"the formulas of a conditional format's rule",
         "<sheetData/><conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" priority=\"1\"><formula>"
         "&quot;a_x000d_&quot;</formula><formula>A1</formula><formula>&quot;b_x0041_&quot;</formula></cfRule>"
         "</conditionalFormatting>"},
        {"a header's text", "<sheetData/><headerFooter><oddHeader>&amp;L_x000d_x</oddHeader></headerFooter>"},
        {"cell values, an inline string and a formula",
         "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>Rich Text_x000d_ Test</t></is></c>"
         "<c r=\"B1\" t=\"str\"><f>&quot;_x0041_&quot;&amp;A1</f><v>a_x000d_</v></c><c r=\"C1\" t=\"str\"><v>_xD801__x0038_</v>"
         "</c><c r=\"D1\" t=\"str\"><v>a&#13;b</v></c></row></sheetData>"},
        {"white space at the ends of texts, marked and not",
         "<sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v> == </v></c><c r=\"B1\" t=\"inlineStr\"><is><t> a </t></is>"
         "</c><c r=\"C1\" t=\"inlineStr\"><is><r><t> b </t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> c </t>"
         "</r></is></c><c r=\"D1\" t=\"str\"><f>E1</f><v> d </v></c><c r=\"E1\" t=\"inlineStr\"><is>"
         "<t>_x000D_e</t></is></c><c r=\"F1\" t=\"str\"><v xml:space=\"preserve\"> f </v></c></row></sheetData>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        s::c_worksheet root;
        ASSERT_EQ(nimb::e_no_error, read(root, worksheetDoc(c.content)));
        // An exact match is required. Any text rewritten in the writer's own spelling would break
        // it.
        EXPECT_EQ(c.content, writtenContent(root));
    }
}

// A value the engine changes is written as the writer writes a new one,
// and one set to the value read stays as the book spelled it; a text given
// white space at an end is marked xml:space="preserve".
TEST(TextsAsSpelled, ChangedValuesAreWrittenAsNewOnes)
{
    s::c_worksheet root;
    ASSERT_EQ(nimb::e_no_error,
              read(root, worksheetDoc("<sheetData/><dataValidations count=\"1\"><dataValidation promptTitle=\"T_x0031_\" "
                                      "prompt=\"_x000a_A\" sqref=\"A1\"><formula1>&quot;a_x000a_b&quot;</formula1>"
                                      "</dataValidation></dataValidations><headerFooter><oddHeader>_x000d_h</oddHeader>"
                                      "</headerFooter>")));
    // The reference points into the worksheet's own list, so the setters below change the values
    // that will be written.
    s::c_CT_DataValidation& v = *root.dataValidations.peek()->dataValidation.at(0);
    // "T1" is what "T_x0031_" reads as, so this value counts as unchanged and keeps its spelling
    // as read.
    v.set_promptTitle(u"T1");
    // A new value with a carriage return is written the new way, as _x000D_ in upper-case hex.
    v.set_prompt(u"\rB");
    v.set_formula1(u"\"a\rb\"");
    // The new header text is written as " h_x000D_": its carriage return is escaped, and it is
    // given no xml:space attribute.
    root.headerFooter.peek()->get_oddHeader()->content.set(u" h\r");
    EXPECT_EQ("<sheetData/><dataValidations count=\"1\"><dataValidation promptTitle=\"T_x0031_\" prompt=\"_x000D_B\" "
              "sqref=\"A1\"><formula1>&quot;a_x000D_b&quot;</formula1></dataValidation></dataValidations><headerFooter>"
              "<oddHeader> h_x000D_</oddHeader></headerFooter>",
              writtenContent(root));

    s::c_worksheet cells;
    ASSERT_EQ(nimb::e_no_error, read(cells, worksheetDoc("<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is>"
                                                         "<t> a </t></is></c></row></sheetData>")));
    // find takes zero-based numbers, so row r="1" is found as 0 and cell A1 as 0.
    sheet::c_CT_Cell* a1 = cells.sheetData.peek()->rows.find(0)->cells.find(0);
    // A copy of the inline string is edited and then assigned back through get_is, so the cell
    // holds a changed value.
    sheet::c_CT_Rst changed = *a1->inline_string();
    changed.t.peek()->content.set(u" z ");
    *a1->get_is() = changed;
    // The new text has spaces at both ends, so its t element gains xml:space="preserve".
    EXPECT_EQ("<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> z </t></is></c>"
              "</row></sheetData>",
              writtenContent(cells));
}

// ---------------------------------------------------------------------------
// Sheet views

TEST(SheetViewBindings, Cases)
{
    // In each ElementCase the last field is the expected output. "=" means the output must equal
    // the input; any other text is the output expected after reordering or collapsing.
    const std::vector<ElementCase> cases = {
        {"a view with a frozen pane",
         create_object<s::c_CT_SheetViews>,
         "<sheetViews><sheetView tabSelected=\"1\" zoomScale=\"85\" zoomScaleNormal=\"85\" workbookViewId=\"0\">"
         "<pane xSplit=\"1\" ySplit=\"1\" topLeftCell=\"B2\" activePane=\"bottomRight\" state=\"frozen\"/>"
         "<selection pane=\"topRight\" activeCell=\"B1\" sqref=\"B1\"/>"
         "<selection pane=\"bottomLeft\" activeCell=\"A2\" sqref=\"A2\"/>"
         "<selection pane=\"bottomRight\" activeCell=\"C3\" sqref=\"C3 D4:E5\"/></sheetView></sheetViews>",
         nimb::e_no_error, "", "="},
        // Blocks of markup compatibility stand where they were read.
        {"a view holding a compatibility block", create_object<s::c_CT_SheetView>,
         "<sheetView workbookViewId=\"0\"><pane ySplit=\"1\" state=\"frozen\"/>"
         "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
         "<mc:Choice Requires=\"x14\"><selection pane=\"bottomLeft\"/></mc:Choice>"
         "<mc:Fallback><selection/></mc:Fallback></mc:AlternateContent>"
         "<selection pane=\"bottomLeft\" sqref=\"A2\"/></sheetView>",
         nimb::e_no_error, "", "="},
        {"views without a view", create_object<s::c_CT_SheetViews>, "<sheetViews></sheetViews>", nimb::e_no_error,
         "", "<sheetViews/>"},
        {"views as an empty element", create_object<s::c_CT_SheetViews>, "<sheetViews/>", nimb::e_no_error, "", "="},
        {"a view without its workbook view", create_object<s::c_CT_SheetView>, "<sheetView tabSelected=\"1\"/>",
         nimb::e_no_error, "", "="},
        {"a view of an unknown kind", create_object<s::c_CT_SheetView>,
         "<sheetView view=\"pagelayout\" workbookViewId=\"0\"/>", nimb::e_no_error, "", "="},
        {"page layout view", create_object<s::c_CT_SheetView>, "<sheetView view=\"pageLayout\" workbookViewId=\"0\"/>",
         nimb::e_no_error, "", "="},
        // A carried value goes back as a parser read it: a carriage return,
        // tab or line feed given as a character reference as one, not as
        // _x000D_; "_x005f_" as those letters, for the escapes are element
        // text's; its spaces kept; a tab written as itself as the space a
        // parser reads.
        {"a view of a kind with a carriage return", create_object<s::c_CT_SheetView>,
         "<sheetView view=\"normal&#13;\" workbookViewId=\"0\"/>", nimb::e_no_error, "", "="},
        {"a view of a kind with a tab and a line feed", create_object<s::c_CT_SheetView>,
         "<sheetView view=\"&#9;normal&#10;\" workbookViewId=\"0\"/>", nimb::e_no_error, "", "="},
        {"a view of a kind that reads as an escape in element text", create_object<s::c_CT_SheetView>,
         "<sheetView view=\" page_x005f_Layout_x000D_ \" workbookViewId=\"0\"/>", nimb::e_no_error, "", "="},
        {"a view of a kind with a tab written as itself", create_object<s::c_CT_SheetView>,
         "<sheetView view=\"a\tb\" workbookViewId=\"0\"/>", nimb::e_no_error, "",
         "<sheetView view=\"a b\" workbookViewId=\"0\"/>"},
        {"five selections", create_object<s::c_CT_SheetView>,
         "<sheetView workbookViewId=\"0\"><selection/><selection/><selection/><selection/><selection/></sheetView>",
         nimb::e_no_error, "", "="},
        {"a pivot selection", create_object<s::c_CT_SheetView>,
         "<sheetView workbookViewId=\"0\"><pivotSelection pane=\"bottomRight\" activeRow=\"4\" r:id=\"rId1\">"
         "<pivotArea type=\"topRight\" dataOnly=\"0\" field=\"-2\"/></pivotSelection></sheetView>",
         nimb::e_no_error, "",
         "<sheetView workbookViewId=\"0\"><pivotSelection pane=\"bottomRight\" activeRow=\"4\" r:id=\"rId1\">"
         "<pivotArea field=\"-2\" type=\"topRight\" dataOnly=\"0\"/></pivotSelection></sheetView>"},
        // (The engine only carries a pivot selection: one without its area
        // is read and written back so.)
        {"a pivot selection without its area", create_object<s::c_CT_PivotSelection>, "<pivotSelection></pivotSelection>",
         nimb::e_no_error, "", "<pivotSelection/>"},
        {"a pivot area with its references", create_object<s::c_CT_PivotArea>,
         "<pivotArea type=\"data\" outline=\"0\" fieldPosition=\"0\"><references count=\"1\">"
         "<reference field=\"4294967294\" count=\"1\" selected=\"0\"><x v=\"0\"/></reference></references>"
         "</pivotArea>",
         nimb::e_no_error, "",
         "<pivotArea type=\"data\" outline=\"0\" fieldPosition=\"0\"><references count=\"1\">"
         "<reference field=\"4294967294\" count=\"1\" selected=\"0\"><x v=\"0\"/></reference></references>"
         "</pivotArea>"},
        {"a pivot area of an unknown type", create_object<s::c_CT_PivotArea>, "<pivotArea type=\"corner\"/>",
         nimb::e_no_error, "", "="},
        {"a pivot area on an unknown axis", create_object<s::c_CT_PivotArea>, "<pivotArea axis=\"axisData\"/>",
         nimb::e_no_error, "", "="},
    };
    // checkElements runs every case: it creates the binding, reads the input, and compares the
    // code and the output.
    checkElements(cases, kSheet3Label);
}

TEST(SheetViewBindings, FiveSelectionsKeepTheFirstFour)
{
    s::c_CT_SheetView view;
    // readForgiving returns the codes it was offered while reading.
    const std::vector<int> codes = readForgiving(
        view, "<sheetView workbookViewId=\"0\"><selection sqref=\"A1\"/><selection sqref=\"A2\"/><selection sqref=\"A3\"/>"
              "<selection sqref=\"A4\"/><selection sqref=\"A5\"/></sheetView>");
    // The selection list holds at most four items. The fourth is A4.
    ASSERT_EQ(4u, view.selection.size());
    EXPECT_EQ(u"A4", view.selection.at(3)->sqref.items.at(0));
    // The fifth is kept where it stood, not refused.
    EXPECT_EQ(std::vector<int>{}, codes);
    // The fifth selection is written back at the end of the view, where it stood.
    EXPECT_NE(std::string::npos, writtenElement(view, "sheetView").find("<selection sqref=\"A5\"/></sheetView>"));
}

TEST(SheetViewBindings, NewViewAndItsSetters)
{
    s::c_CT_SheetView view;
    // Defaults are visible in the fields: grid lines on, colorId 64, zoom 100.
    EXPECT_TRUE(view.showGridLines.value);
    EXPECT_EQ(64u, view.colorId.value);
    EXPECT_EQ(100u, view.zoomScale.value);
    view.set_workbookViewId(0);
    // A new view writes only the attribute that was set; its defaults are not written.
    EXPECT_EQ("<sheetView workbookViewId=\"0\"/>", writtenElement(view, "sheetView"));
    view.set_showGridLines(false);
    view.set_zoomScale(150);
    view.set_zoomScaleNormal(150);
    // Set values are written in schema order, whatever order the calls came in.
    EXPECT_EQ("<sheetView showGridLines=\"0\" zoomScale=\"150\" zoomScaleNormal=\"150\" workbookViewId=\"0\"/>",
              writtenElement(view, "sheetView"));
    // unset puts the default back and drops the attribute from the output.
    view.unset_showGridLines();
    EXPECT_TRUE(view.showGridLines.value);
    EXPECT_EQ("<sheetView zoomScale=\"150\" zoomScaleNormal=\"150\" workbookViewId=\"0\"/>",
              writtenElement(view, "sheetView"));

    s::c_CT_PivotSelection pivot;
    // A new pivot selection writes an empty pivotArea; the area is created along with it.
    EXPECT_EQ("<pivotSelection><pivotArea/></pivotSelection>", writtenElement(pivot, "pivotSelection"));
    s::c_CT_PivotArea area;
    // These optional attributes read as absent until they are set.
    EXPECT_FALSE(area.dataOnly.has());
    EXPECT_FALSE(area.outline.has());
}

// ---------------------------------------------------------------------------
// Conditional formatting

TEST(ConditionalFormattingBindings, Cases)
{
    // In the first case the attributes are written in schema order: type, dxfId, priority,
    // operator. The formulas keep their order. A negative priority, and one past 32 bits, are read
    // and written back as given.
    const std::vector<ElementCase> cases = {
        {"between two formulas", create_object<s::c_CT_CfRule>,
         "<cfRule operator=\"between\" priority=\"2\" type=\"cellIs\" dxfId=\"0\"><formula>1</formula>"
         "<formula>$B$1&lt;5</formula></cfRule>",
         nimb::e_no_error, "",
         "<cfRule type=\"cellIs\" dxfId=\"0\" priority=\"2\" operator=\"between\"><formula>1</formula>"
         "<formula>$B$1&lt;5</formula></cfRule>"},
        {"no priority", create_object<s::c_CT_CfRule>, "<cfRule type=\"expression\"/>",
         nimb::e_no_error, "", "="},
        {"negative priority", create_object<s::c_CT_CfRule>, "<cfRule type=\"top10\" priority=\"-3\" rank=\"5\"/>",
         nimb::e_no_error, "", "="},
        {"data bar", create_object<s::c_CT_CfRule>,
         "<cfRule type=\"dataBar\" priority=\"1\"><dataBar><cfvo type=\"min\"/><cfvo type=\"max\"/>"
         "<color rgb=\"FF638EC6\"/></dataBar><extLst>"
         "<ext xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\" "
         "uri=\"{B025F937-C7B1-47D3-B67F-A62EFF666E3E}\"><x14:id>{1}</x14:id></ext>"
         "</extLst></cfRule>",
         nimb::e_no_error, "", "="},
        {"icon set", create_object<s::c_CT_CfRule>,
         "<cfRule type=\"iconSet\" priority=\"2\"><iconSet iconSet=\"3Arrows\"><cfvo type=\"percent\" val=\"0\"/>"
         "<cfvo type=\"percent\" val=\"33\"/><cfvo type=\"percent\" val=\"67\"/></iconSet></cfRule>",
         nimb::e_no_error, "", "="},
        {"icon set before the data bar, written after it", create_object<s::c_CT_CfRule>,
         "<cfRule type=\"iconSet\" priority=\"2\"><iconSet><cfvo type=\"min\"/><cfvo type=\"max\"/></iconSet>"
         "<dataBar><cfvo type=\"min\"/><cfvo type=\"max\"/><color rgb=\"FF638EC6\"/></dataBar></cfRule>",
         nimb::e_no_error, "",
         "<cfRule type=\"iconSet\" priority=\"2\"><dataBar><cfvo type=\"min\"/><cfvo type=\"max\"/>"
         "<color rgb=\"FF638EC6\"/></dataBar><iconSet><cfvo type=\"min\"/><cfvo type=\"max\"/></iconSet></cfRule>"},
        {"priority past 32 bits", create_object<s::c_CT_CfRule>, "<cfRule type=\"top10\" priority=\"2147483648\"/>",
         nimb::e_no_error, "", "="},
        {"an unknown type", create_object<s::c_CT_CfRule>, "<cfRule type=\"average\" priority=\"1\"/>",
         nimb::e_no_error, "", "="},
        {"time period", create_object<s::c_CT_CfRule>,
         "<cfRule type=\"timePeriod\" priority=\"1\" timePeriod=\"last7Days\"><formula>TODAY()-A1&lt;7</formula>"
         "</cfRule>",
         nimb::e_no_error, "", "="},
        {"formatting without a rule", create_object<s::c_CT_ConditionalFormatting>,
         "<conditionalFormatting sqref=\"A1\"></conditionalFormatting>", nimb::e_no_error, "",
         "<conditionalFormatting sqref=\"A1\"/>"},
        {"formatting of a pivot table over two ranges", create_object<s::c_CT_ConditionalFormatting>,
         "<conditionalFormatting pivot=\"1\" sqref=\"A1:A5 C1\"><cfRule type=\"duplicateValues\" priority=\"1\"/>"
         "</conditionalFormatting>",
         nimb::e_no_error, "",
         "<conditionalFormatting pivot=\"1\" sqref=\"A1:A5 C1\"><cfRule type=\"duplicateValues\" priority=\"1\"/>"
         "</conditionalFormatting>"},
    };
    // Every case here expects e_no_error, including an unknown type and priorities outside 32
    // bits.
    checkElements(cases, kSheet3Label);
}

// A formatting without a rule is one whose list of rules holds no item, and
// the reader is offered nothing.
TEST(ConditionalFormattingBindings, AnEmptyListIsNoError)
{
    {
        s::c_CT_ConditionalFormatting cf;
        // An empty formatting offers the forgiving reader no code, and leaves an empty rule list.
        EXPECT_EQ(std::vector<int>{}, readForgiving(cf, "<conditionalFormatting sqref=\"A1\"></conditionalFormatting>"));
        EXPECT_TRUE(cf.cfRule.empty());
    }
    s::c_CT_CfRule rule;
    // aboveAverage reads as absent on a new rule.
    EXPECT_FALSE(rule.aboveAverage.has());
}

// An element past the last that its position takes ends the reading (a
// forgiving reader keeps what came before it).
TEST(ConditionalFormattingBindings, FourFormulasKeepTheFirstThree)
{
    // The output of four formulas still equals the input: the fourth is not dropped from what is
    // written.
    const std::vector<ElementCase> cases = {
        {"four formulas", create_object<s::c_CT_CfRule>,
         "<cfRule type=\"expression\" priority=\"1\"><formula>1</formula><formula>2</formula><formula>3</formula>"
         "<formula>4</formula></cfRule>",
         nimb::e_no_error, "", "="},
    };
    checkElements(cases, kSheet3Label);
    // A filter column with two criteria is written back as it was read.
    const std::vector<ElementCase> filters = {
        {"two criteria", create_object<s::c_CT_FilterColumn>,
         "<filterColumn colId=\"0\"><top10 val=\"5\"/><colorFilter dxfId=\"1\"/></filterColumn>",
         nimb::e_no_error, "", "="},
    };
    checkElements(filters, "ooxml/sml-sheet");
    s::c_CT_CfRule rule;
    // The codes are ignored here; only the parsed list is checked.
    readForgiving(rule, "<cfRule type=\"expression\" priority=\"1\"><formula>1</formula><formula>2</formula>"
                        "<formula>3</formula><formula>4</formula></cfRule>");
    // The formula list holds only three items, the third being "3".
    ASSERT_EQ(3u, rule.formula.size());
    EXPECT_EQ(u"3", rule.formula[2].value);
}

// ---------------------------------------------------------------------------
// Filter columns

TEST(FilterColumnBindings, Cases)
{
    // A column with no colId is read without error. An extension list that follows a criterion
    // stays with the column.
    const std::vector<ElementCase> cases = {
        {"only the column", create_object<s::c_CT_FilterColumn>, "<filterColumn colId=\"0\"/>", nimb::e_no_error, "",
         "="},
        {"without the column", create_object<s::c_CT_FilterColumn>, "<filterColumn showButton=\"0\"/>",
         nimb::e_no_error, "", "="},
        // A criterion keeps the extension list that follows it.
        {"values, then an extension list", create_object<s::c_CT_FilterColumn>,
         "<filterColumn colId=\"1\" hiddenButton=\"1\"><filters blank=\"1\"><filter val=\"a\"/></filters>"
         "<extLst><ext xmlns:x15=\"urn:x15\" uri=\"{X}\"><x15:f/></ext></extLst></filterColumn>",
         nimb::e_no_error, "", "="},
        {"top ten", create_object<s::c_CT_FilterColumn>,
         "<filterColumn colId=\"2\"><top10 val=\"5\"/></filterColumn>", nimb::e_no_error, "", "="},
        {"custom filters", create_object<s::c_CT_FilterColumn>,
         "<filterColumn colId=\"0\"><customFilters and=\"1\"><customFilter operator=\"greaterThan\" val=\"1\"/>"
         "<customFilter operator=\"lessThan\" val=\"9\"/></customFilters></filterColumn>",
         nimb::e_no_error, "", "="},
        {"dynamic filter", create_object<s::c_CT_FilterColumn>,
         "<filterColumn colId=\"0\"><dynamicFilter type=\"aboveAverage\" val=\"4.5\"/></filterColumn>",
         nimb::e_no_error, "", "="},
        {"colour filter", create_object<s::c_CT_FilterColumn>,
         "<filterColumn colId=\"0\"><colorFilter dxfId=\"1\"/></filterColumn>", nimb::e_no_error, "", "="},
        {"icon filter", create_object<s::c_CT_FilterColumn>,
         "<filterColumn colId=\"0\"><iconFilter iconSet=\"3Arrows\" iconId=\"0\"/></filterColumn>", nimb::e_no_error,
         "", "="},
        {"only an extension list", create_object<s::c_CT_FilterColumn>,
         "<filterColumn colId=\"0\"><extLst/></filterColumn>", nimb::e_no_error, "", "="},
    };
    checkElements(cases, "ooxml/sml-sheet");

    s::c_CT_FilterColumn column;
    // A new column has no showButton and no hiddenButton set, and no criterion chosen.
    EXPECT_FALSE(column.showButton.has());
    EXPECT_FALSE(column.hiddenButton.has());
    EXPECT_TRUE(column.choice.none());
    column.set_colId(3);
    // get_top10 selects top10 as the column's criterion and returns it so its value can be set.
    column.get_top10()->set_val(10);
    // colId is written before the criterion, and only the attributes that were set appear.
    EXPECT_EQ("<filterColumn colId=\"3\"><top10 val=\"10\"/></filterColumn>", writtenElement(column, "filterColumn"));
}

}  // namespace
