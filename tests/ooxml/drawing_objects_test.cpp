// The objects of a drawing and their parts: shape tree, non-visual and shape
// properties, transforms, geometry, the picture's fill and blip, locks and
// extension lists. Each row reads one element and, when it reads, writes it
// back; then whole drawings as the spreadsheet applications write them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drawing_doc.h"
#include "ooxml/dml-spreadsheetDrawing.h"
#include "ooxml/dml-spreadsheetDrawing2.h"
#include "ooxml/dml-spreadsheetDrawing3.h"

namespace {

using nimb::create_object;
using nimb::enimb_error;

// A picture holding only its required parts: non-visual properties (cNvPr with id and name, and
// cNvPicPr), a blip fill embedding rId1, and empty shape properties. It is read alone in one row
// and spliced twice into the nested group below.
const char* const kPicture =
    "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"Picture 1\"/><xdr:cNvPicPr/></xdr:nvPicPr>"
    "<xdr:blipFill><a:blip r:embed=\"rId1\"/></xdr:blipFill><xdr:spPr/></xdr:pic>";

// Each row names a case, gives a factory for the object that reads it, the text to read, the error
// expected, an empty fifth field, and the text expected on writing. "=" stands where that text is
// the input itself; an explicit string shows what the writer changes.
TEST(DrawingObjects, NonVisualProperties)
{
    using namespace drawing;
    // Rows cover several behaviours. A missing id and unknown attributes still read without error.
    // Hyperlink children come back in schema order, click before hover, whatever order they were
    // read in. The connector's start and end connections are likewise reordered, start first. The
    // character references for tab, line feed and carriage return in descr are written back
    // unchanged.
    drawing_test::check({
        {"id and name", create_object<c_CT_NonVisualDrawingProps>, "<xdr:cNvPr id=\"1\" name=\"Shape 1\"/>",
         nimb::e_no_error, "", "="},
        {"every attribute and child", create_object<c_CT_NonVisualDrawingProps>,
         "<xdr:cNvPr id=\"1\" name=\"n\" descr=\"d\" hidden=\"1\"><a:hlinkClick r:id=\"rId1\"/>"
         "<a:hlinkHover r:id=\"\" action=\"ppaction://hlinkshowjump?jump=nextslide\"/><a:extLst/></xdr:cNvPr>",
         nimb::e_no_error, "", "="},
        {"the title of a later edition", create_object<c_CT_NonVisualDrawingProps>,
         "<xdr:cNvPr id=\"1\" name=\"n\" descr=\"d\" title=\"A title\"/>", nimb::e_no_error, "", "="},
        {"an unknown attribute is kept", create_object<c_CT_NonVisualDrawingProps>,
         "<xdr:cNvPr id=\"1\" name=\"n\" later=\"x\"/>", nimb::e_no_error, "", "="},
        {"no id", create_object<c_CT_NonVisualDrawingProps>, "<xdr:cNvPr name=\"n\"/>",
         nimb::e_no_error, "", "="},
        // A boolean the engine only carries keeps any text.
        {"hidden yes", create_object<c_CT_NonVisualDrawingProps>, "<xdr:cNvPr id=\"1\" name=\"n\" hidden=\"yes\"/>",
         nimb::e_no_error, "", "="},
        {"hidden 0", create_object<c_CT_NonVisualDrawingProps>, "<xdr:cNvPr id=\"1\" name=\"n\" hidden=\"0\"/>",
         nimb::e_no_error, "", "<xdr:cNvPr id=\"1\" name=\"n\" hidden=\"0\"/>"},
        {"hover before click", create_object<c_CT_NonVisualDrawingProps>,
         "<xdr:cNvPr id=\"1\" name=\"n\"><a:hlinkHover/><a:hlinkClick/></xdr:cNvPr>", nimb::e_no_error,
         "", "<xdr:cNvPr id=\"1\" name=\"n\"><a:hlinkClick/><a:hlinkHover/></xdr:cNvPr>"},
        // (A carriage return read as a character reference goes back as
        // one: a text left unchanged as the book spelled it.)
        {"alternative text over lines", create_object<c_CT_NonVisualDrawingProps>,
         "<xdr:cNvPr id=\"1\" name=\"n\" descr=\"one&#10;two&#9;three&#13;\"/>", nimb::e_no_error, "", "="},
        {"picture properties set to false", create_object<c_CT_NonVisualPictureProperties>,
         "<xdr:cNvPicPr preferRelativeResize=\"0\"><a:picLocks noChangeAspect=\"1\" noCrop=\"1\"/></xdr:cNvPicPr>",
         nimb::e_no_error, "",
         "<xdr:cNvPicPr preferRelativeResize=\"0\"><a:picLocks noChangeAspect=\"1\" noCrop=\"1\"/>"
         "</xdr:cNvPicPr>"},
        {"picture lock not a boolean", create_object<c_CT_PictureLocking>, "<a:picLocks noChangeAspect=\"on\"/>",
         nimb::e_no_error, "", "="},
        {"group locks", create_object<c_CT_GroupLocking>, "<a:grpSpLocks noUngrp=\"1\" noResize=\"0\"/>",
         nimb::e_no_error, "", "="},
        {"connector ends in order", create_object<c_CT_NonVisualConnectorProperties>,
         "<xdr:cNvCxnSpPr><a:cxnSpLocks noGrp=\"1\"/><a:stCxn id=\"3\" idx=\"0\"/><a:endCxn id=\"4\" idx=\"2\"/>"
         "</xdr:cNvCxnSpPr>",
         nimb::e_no_error, "", "="},
        {"connector end before start", create_object<c_CT_NonVisualConnectorProperties>,
         "<xdr:cNvCxnSpPr><a:endCxn id=\"4\" idx=\"2\"/><a:stCxn id=\"3\" idx=\"0\"/></xdr:cNvCxnSpPr>",
         nimb::e_no_error, "", "<xdr:cNvCxnSpPr><a:stCxn id=\"3\" idx=\"0\"/><a:endCxn id=\"4\" idx=\"2\"/>"
         "</xdr:cNvCxnSpPr>"},
        {"connection without idx", create_object<c_CT_Connection>, "<a:stCxn id=\"3\"/>",
         nimb::e_no_error, "", "="},
        {"frame locks in order", create_object<c_CT_GraphicalObjectFrameLocking>,
         "<a:graphicFrameLocks noGrp=\"1\" noMove=\"1\"/>", nimb::e_no_error, "",
         "<a:graphicFrameLocks noGrp=\"1\" noMove=\"1\"/>"},
    });
}

// Covers the picture, group and graphic-frame elements of the shape tree and the shape properties
// inside them, including the errors a picture's missing parts produce.
TEST(DrawingObjects, ShapeTreeAndProperties)
{
    using namespace drawing;
    // An empty pic fails with e_unexpected_empty_element, and a pic lacking blipFill fails with
    // e_mandatory_element_missing; both expect no written text. The group of groups nests a group
    // holding kPicture, then a second kPicture, then a contentPart. The child offset and extent of
    // a group transform are written offset first. The graphic frame keeps both chart elements as
    // read. An empty graphic written with an end tag comes back self-closed. xfrm is written
    // before prstGeom, and the two fills stay as read.
    drawing_test::check({
        {"a picture", create_object<c_CT_Picture>, kPicture, nimb::e_no_error, "", "="},
        {"an empty picture", create_object<c_CT_Picture>, "<xdr:pic/>", nimb::e_unexpected_empty_element, "", ""},
        {"a picture without its fill", create_object<c_CT_Picture>,
         "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"p\"/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:spPr/></xdr:pic>",
         nimb::e_mandatory_element_missing, "", ""},
        {"a group of groups", create_object<c_CT_GroupShape>,
         std::string("<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id=\"1\" name=\"g\"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr>"
                     "<xdr:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"1\" cy=\"1\"/><a:chOff x=\"0\" y=\"0\"/>"
                     "<a:chExt cx=\"1\" cy=\"1\"/></a:xfrm></xdr:grpSpPr><xdr:grpSp><xdr:nvGrpSpPr>"
                     "<xdr:cNvPr id=\"3\" name=\"h\"/><xdr:cNvGrpSpPr/></xdr:nvGrpSpPr><xdr:grpSpPr/>") +
             kPicture + "</xdr:grpSp>" + kPicture + "<xdr:contentPart r:id=\"rId5\"/></xdr:grpSp>",
         nimb::e_no_error, "", "="},
        {"a group transform with its child extent first", create_object<c_CT_GroupTransform2D>,
         "<a:xfrm><a:chExt cx=\"1\" cy=\"1\"/><a:chOff x=\"0\" y=\"0\"/></a:xfrm>", nimb::e_no_error, "",
         "<a:xfrm><a:chOff x=\"0\" y=\"0\"/><a:chExt cx=\"1\" cy=\"1\"/></a:xfrm>"},
        {"a graphic frame keeps its chart", create_object<c_CT_GraphicalObjectFrame>,
         "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 1\"/>"
         "<xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/>"
         "</xdr:xfrm><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\">"
         "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rId1\"/>"
         "<c:chart xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rId2\"/>"
         "</a:graphicData></a:graphic></xdr:graphicFrame>",
         nimb::e_no_error, "", "="},
        {"a graphic without its data", create_object<c_CT_GraphicalObject>, "<a:graphic></a:graphic>",
         nimb::e_no_error, "", "<a:graphic/>"},
        {"empty graphic data", create_object<c_CT_GraphicalObjectData>, "<a:graphicData/>", nimb::e_no_error, "",
         "="},
        {"shape properties in their order", create_object<c_CT_ShapeProperties>,
         "<xdr:spPr bwMode=\"auto\"><a:xfrm rot=\"60000\" flipV=\"1\"><a:off x=\"1\" y=\"2\"/><a:ext cx=\"3\" "
         "cy=\"4\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/><a:extLst/></xdr:spPr>",
         nimb::e_no_error, "", "="},
        {"the geometry before the transform", create_object<c_CT_ShapeProperties>,
         "<xdr:spPr><a:prstGeom prst=\"rect\"/><a:xfrm/></xdr:spPr>", nimb::e_no_error, "",
         "<xdr:spPr><a:xfrm/><a:prstGeom prst=\"rect\"/></xdr:spPr>"},
        {"two fills", create_object<c_CT_ShapeProperties>, "<xdr:spPr><a:noFill/><a:grpFill/></xdr:spPr>",
         nimb::e_no_error, "", "="},
        {"an empty transform offset", create_object<c_CT_Point2D>, "<a:off x=\"0\"/>",
         nimb::e_no_error, "", "="},
    });
}

// Covers preset geometry and its guides, adjust handles and text rectangles, picture fills, the
// blip's effects, and extension lists.
TEST(DrawingObjects, GeometryFillAndBlip)
{
    using namespace drawing;
    // Values are mostly carried as text: the formula with two spaces, the misspelt warp preset,
    // guide names standing for coordinates, and cstate in capitals all come back as read. A
    // prstGeom without prst and a rect without b still read. An empty ahXY written with an end tag
    // comes back self-closed. An effect read after extLst is written before it. Extensions with no
    // content, whether self-closed or closed by an end tag, are both written self-closed.
    drawing_test::check({
        {"a preset with its guides", create_object<c_CT_PresetGeometry2D>,
         "<a:prstGeom prst=\"roundRect\"><a:avLst><a:gd name=\"adj\" fmla=\"val  16667\"/></a:avLst></a:prstGeom>",
         nimb::e_no_error, "", "="},
        {"a preset without prst", create_object<c_CT_PresetGeometry2D>, "<a:prstGeom/>",
         nimb::e_no_error, "", "="},
        {"a guide without a formula", create_object<c_CT_GeomGuide>, "<a:gd name=\"a\"/>",
         nimb::e_no_error, "", "="},
        {"a text warp misspelt", create_object<c_CT_PresetTextShape>, "<a:prstTxWarp prst=\"textplain\"/>",
         nimb::e_no_error, "", "="},
        {"an adjust point by guide name", create_object<c_CT_AdjPoint2D>, "<a:pos x=\"gdX\" y=\"-5\"/>",
         nimb::e_no_error, "", "="},
        {"an xy handle without its point", create_object<c_CT_XYAdjustHandle>, "<a:ahXY gdRefX=\"adj\"></a:ahXY>",
         nimb::e_no_error, "", "<a:ahXY gdRefX=\"adj\"/>"},
        {"an xy handle self-closed", create_object<c_CT_XYAdjustHandle>, "<a:ahXY gdRefX=\"adj\"/>",
         nimb::e_no_error, "", "="},
        {"handles in their order", create_object<c_CT_AdjustHandleList>,
         "<a:ahLst><a:ahPolar gdRefAng=\"a\"><a:pos x=\"0\" y=\"0\"/></a:ahPolar><a:ahXY><a:pos x=\"1\" y=\"1\"/>"
         "</a:ahXY></a:ahLst>",
         nimb::e_no_error, "", "="},
        {"a text rectangle by guide names", create_object<c_CT_GeomRect>, "<a:rect l=\"0\" t=\"0\" r=\"r\" b=\"b\"/>",
         nimb::e_no_error, "", "="},
        {"a text rectangle without b", create_object<c_CT_GeomRect>, "<a:rect l=\"0\" t=\"0\" r=\"r\"/>",
         nimb::e_no_error, "", "="},
        {"the engine's picture fill", create_object<c_CT_BlipFillProperties>,
         "<xdr:blipFill><a:blip r:embed=\"rId1\"/><a:srcRect/><a:stretch><a:fillRect/></a:stretch></xdr:blipFill>",
         nimb::e_no_error, "", "="},
        {"a tiled fill with its attributes", create_object<c_CT_BlipFillProperties>,
         "<a:blipFill dpi=\"96\" rotWithShape=\"1\"><a:blip r:embed=\"rId1\" cstate=\"print\"/>"
         "<a:srcRect l=\"-5\" b=\"100000\"/><a:tile tx=\"-1\" ty=\"2\" sx=\"100000\" sy=\"50000\" flip=\"xy\" "
         "algn=\"bl\"/></a:blipFill>",
         nimb::e_no_error, "", "="},
        {"a blip's effects in their order", create_object<c_CT_Blip>,
         "<a:blip r:embed=\"rId1\"><a:grayscl/><a:lum bright=\"-5\"/><a:alphaCeiling/><a:grayscl/></a:blip>",
         nimb::e_no_error, "", "="},
        {"a glow in a blip", create_object<c_CT_Blip>, "<a:blip><a:glow/></a:blip>", nimb::e_no_error, "",
         "="},
        {"an effect after the extensions", create_object<c_CT_Blip>, "<a:blip><a:extLst/><a:grayscl/></a:blip>",
         nimb::e_no_error, "", "<a:blip><a:grayscl/><a:extLst/></a:blip>"},
        {"a blip's compression in capitals", create_object<c_CT_Blip>, "<a:blip cstate=\"Print\"/>",
         nimb::e_no_error, "", "="},
        {"a blip with the extensions of later editions", create_object<c_CT_Blip>,
         "<a:blip r:embed=\"rId1\"><a:extLst><a:ext uri=\"{28A0092B-C50C-407E-A947-70E740481C1C}\">"
         "<a14:useLocalDpi xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" val=\"0\"/></a:ext>"
         "</a:extLst></a:blip>",
         nimb::e_no_error, "", "="},
        {"two extensions in their order", create_object<c_CT_OfficeArtExtensionList>,
         "<a:extLst><a:ext uri=\"u1\"><x:one xmlns:x=\"urn:x\"/></a:ext><a:ext uri=\"u2\"><a:two/></a:ext></a:extLst>",
         nimb::e_no_error, "", "="},
        // (What an extension holds, a wildcard's content, is only carried:
        // an extension without it is read in either form, kept as read.)
        {"extensions without content, in both forms", create_object<c_CT_Blip>,
         "<a:blip r:embed=\"rId1\"><a:extLst><a:ext uri=\"{28A0092B-C50C-407E-A947-70E740481C1C}\"/><a:ext "
         "uri=\"urn:nobody\"></a:ext></a:extLst></a:blip>",
         nimb::e_no_error, "",
         "<a:blip r:embed=\"rId1\"><a:extLst><a:ext uri=\"{28A0092B-C50C-407E-A947-70E740481C1C}\"/><a:ext "
         "uri=\"urn:nobody\"/></a:extLst></a:blip>"},
    });
}

// Writing reports an item with nothing chosen where the schema needs one.
TEST(DrawingObjects, NothingChosenOnWriting)
{
    // A group is written here with a member whose kind was never chosen.
    drawing::c_CT_GroupShape group;
    // append_anon_sp adds an item to the group's list with no shape kind selected.
    group.append_anon_sp();
    // The writer returns no markup; the written text is reported as "error 7".
    EXPECT_EQ("error 7", drawing_test::written(group, "xdr:grpSp"));
    // A second case: shape properties whose geometry choice is left empty.
    drawing::c_CT_ShapeProperties props;
    // get_geometry brings the geometry choice into being with neither kind selected, so writing
    // fails the same way as the group.
    props.get_geometry();
    EXPECT_EQ("error 7", drawing_test::written(props, "xdr:spPr"));
    // An anchor's object with nothing chosen writes nothing.
    drawing::c_CT_TwoCellAnchor anchor;
    // A default two-cell anchor writes its required from, to and clientData children empty, and no
    // element at all in the object's place.
    EXPECT_EQ("<xdr:twoCellAnchor><xdr:from/><xdr:to/><xdr:clientData/></xdr:twoCellAnchor>",
              drawing_test::written(anchor, "xdr:twoCellAnchor"));
}

// A default picture is a whole tree of its required parts.
TEST(DrawingObjects, DefaultPicture)
{
    // A picture built with no content at all, to show the parts a default holds.
    drawing::c_CT_Picture pic;
    // Every required child is written, each empty: nvPicPr with cNvPr and cNvPicPr, then blipFill
    // and spPr, in schema order.
    EXPECT_EQ("<xdr:pic><xdr:nvPicPr><xdr:cNvPr/><xdr:cNvPicPr/></xdr:nvPicPr><xdr:blipFill/><xdr:spPr/></xdr:pic>",
              drawing_test::written(pic, "xdr:pic"));
    // A copy is independent of it.
    drawing::c_CT_Picture copy(pic);
    // The get_ accessors give a writable part of the copy, here used to set its id.
    copy.get_nvPicPr()->get_cNvPr()->set_id(5);
    // The original's id stays unset, so the copy did not share the original's non-visual
    // properties.
    EXPECT_FALSE(pic.nvPicPr.peek()->cNvPr.peek()->id.has());
    // Setting a picture over a shape replaces it.
    drawing::c_EG_ObjectChoices object;
    // The shape is selected first, so the next call has a choice to replace.
    object.select_sp();
    // set_pic takes the copy, whose id is 5.
    object.set_pic(copy);
    // Only one member of the choice is held: once the picture is set, the shape is gone.
    EXPECT_EQ(nullptr, object.find_sp());
    ASSERT_NE(nullptr, object.find_pic());
    // value_or(0) yields 0 for an unset id, so reading 5 shows the copy's id arrived in the
    // choice.
    EXPECT_EQ(5u, object.find_pic()->nvPicPr.peek()->cNvPr.peek()->id.value_or(0));
}

// Groups nested as deep as the reader allows read, whether each stands in
// the one above it or in a block of markup compatibility there (each level
// a block read by a reader of its own); nested deeper, they fail with the
// error of the limit. Neither exhausts the stack.
TEST(DrawingObjects, DeepNestingFailsCleanly)
{
    // The reader's depth limit; every level count below is derived from it, so the cases follow
    // any change to the limit.
    const std::size_t limit = nimb::c_reader_limits().max_depth;
    // Opens one markup compatibility block and its Choice; each level of the second form wraps a
    // group in these.
    const std::string mc = "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/"
                           "2006\"><mc:Choice Requires=\"xdr\">";
    // The start of a group with its required non-visual and group properties, left open so the
    // next level nests inside it.
    const std::string group = "<xdr:grpSp><xdr:nvGrpSpPr><xdr:cNvPr id=\"1\" name=\"g\"/><xdr:cNvGrpSpPr/>"
                              "</xdr:nvGrpSpPr><xdr:grpSpPr/>";
    // Groups and blocks around them: the elements of one level, and the
    // depth of the anchor around the first (wsDr, the anchor) and of the
    // deepest (nvGrpSpPr, cNvPr).
    struct Form {
        // The label shown in the trace of each case.
        const char* what;
        // The markup that opens one level and the markup that closes it; the closing text is the
        // same at every level, so repeating it closes the levels innermost first.
        std::string open, close;
        // How many elements of depth one level adds: 1 for a bare group, 3 for AlternateContent,
        // Choice and grpSp.
        std::size_t elements;
    };
    // Both forms nest groups; the second puts each group inside a compatibility block.
    const Form forms[] = {{"groups", group, "</xdr:grpSp>", 1},
                          {"groups in blocks", mc + group, "</xdr:grpSp></mc:Choice></mc:AlternateContent>", 3}};
    for (const Form& f : forms)
        for (const std::size_t levels : {(limit - 4) / f.elements, (limit - 4) / f.elements + 1, std::size_t(100000)}) {
            // Each failure is labelled with its form and its level count.
            SCOPED_TRACE(std::string(f.what) + " " + std::to_string(levels));
            std::string text;
            // Reserving space up front keeps the 100000-level text from being reallocated
            // repeatedly as it grows.
            text.reserve(levels * (f.open.size() + f.close.size()) + 200);
            // The root carries the declarations from drawing_test, then an absolute anchor with
            // its position and extent, which the groups nest inside.
            text = "<xdr:wsDr" + drawing_test::declarations() +
                   "><xdr:absoluteAnchor><xdr:pos x=\"0\" y=\"0\"/><xdr:ext cx=\"1\" cy=\"1\"/>";
            // All levels are opened first, then all are closed, so each level sits inside the one
            // before.
            for (std::size_t i = 0; i < levels; ++i) text += f.open;
            for (std::size_t i = 0; i < levels; ++i) text += f.close;
            // The anchor's required clientData closes it after the outermost group.
            text += "<xdr:clientData/></xdr:absoluteAnchor></xdr:wsDr>";
            drawing::c_wsDr root;
            // Depth 4 comes from wsDr and the anchor outside the groups, plus nvGrpSpPr and cNvPr
            // inside the deepest one; each level adds its elements on top.
            const bool within = 4 + levels * f.elements <= limit;
            // Within the limit the drawing reads; past it, reading returns e_nested_too_deeply
            // rather than recursing further.
            EXPECT_EQ(within ? nimb::e_no_error : nimb::e_nested_too_deeply, root.unmarshal(text.data(), text.size()));
        }
}

// Drawings as a spreadsheet application writes them: a picture with the
// extensions of later editions, a chart's frame, content it does not
// describe; each is written back equal to what was read.
TEST(DrawingObjects, ApplicationDrawingsRoundTrip)
{
    // A two-cell picture anchor as an application writes it. It has a line feed in descr, a
    // creation-id extension on cNvPr, and a blip that declares r again with a local-DPI extension.
    const std::string picture =
        "<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>1</xdr:col><xdr:colOff>0</xdr:colOff>"
        "<xdr:row>1</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>4</xdr:col>"
        "<xdr:colOff>304800</xdr:colOff><xdr:row>9</xdr:row><xdr:rowOff>38100</xdr:rowOff></xdr:to>"
        "<xdr:pic><xdr:nvPicPr><xdr:cNvPr id=\"2\" name=\"Picture 1\" descr=\"A chart&#10;of two lines\">"
        "<a:extLst><a:ext uri=\"{FF2B5EF4-FFF2-40B4-BE49-F238E27FC236}\"><a16:creationId "
        "xmlns:a16=\"http://schemas.microsoft.com/office/drawing/2014/main\" "
        "id=\"{00000000-0008-0000-0000-000002000000}\"/></a:ext></a:extLst></xdr:cNvPr><xdr:cNvPicPr>"
        "<a:picLocks noChangeAspect=\"1\"/></xdr:cNvPicPr></xdr:nvPicPr><xdr:blipFill>"
        "<a:blip xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" r:embed=\"rId1\">"
        "<a:extLst><a:ext uri=\"{28A0092B-C50C-407E-A947-70E740481C1C}\"><a14:useLocalDpi "
        "xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" val=\"0\"/></a:ext></a:extLst>"
        "</a:blip><a:stretch><a:fillRect/></a:stretch></xdr:blipFill><xdr:spPr><a:xfrm><a:off x=\"609600\" "
        "y=\"190500\"/><a:ext cx=\"2133600\" cy=\"1371600\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/>"
        "</a:prstGeom></xdr:spPr></xdr:pic><xdr:clientData/></xdr:twoCellAnchor>";
    // A chart's frame whose cNvPr has a title and whose clientData sets fLocksWithSheet to 0.
    const std::string chart =
        "<xdr:twoCellAnchor><xdr:from><xdr:col>6</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>1</xdr:row>"
        "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>13</xdr:col><xdr:colOff>0</xdr:colOff>"
        "<xdr:row>15</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:graphicFrame macro=\"\">"
        "<xdr:nvGraphicFramePr><xdr:cNvPr id=\"3\" name=\"Chart 2\" title=\"Sales\"/><xdr:cNvGraphicFramePr/>"
        "</xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic>"
        "<a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
        "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" r:id=\"rId2\"/></a:graphicData>"
        "</a:graphic></xdr:graphicFrame><xdr:clientData fLocksWithSheet=\"0\"/></xdr:twoCellAnchor>";
    // A compatibility block at the anchors' level: a Choice needing a14 that holds an empty
    // two-cell anchor, and an empty Fallback.
    const std::string alternate =
        "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
        "<mc:Choice xmlns:a14=\"http://schemas.microsoft.com/office/drawing/2010/main\" Requires=\"a14\">"
        "<xdr:twoCellAnchor/></mc:Choice><mc:Fallback/></mc:AlternateContent>";
    // An element and child the drawing schema does not describe, carried through as read.
    const std::string unknown = "<xdr:later><xdr:inside/></xdr:later>";
    // A one-cell text box whose shape properties hold a compatibility block with an empty Choice.
    const std::string shapeWithAlternate =
        "<xdr:oneCellAnchor><xdr:from><xdr:col>0</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>20</xdr:row>"
        "<xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:ext cx=\"9525\" cy=\"9525\"/><xdr:sp macro=\"\" textlink=\"\">"
        "<xdr:nvSpPr><xdr:cNvPr id=\"4\" name=\"TextBox 3\"/><xdr:cNvSpPr txBox=\"1\"/></xdr:nvSpPr><xdr:spPr>"
        "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">"
        "<mc:Choice Requires=\"a14\"/></mc:AlternateContent></xdr:spPr></xdr:sp><xdr:clientData/>"
        "</xdr:oneCellAnchor>";
    // The parts are read together in one drawing, in this order.
    const std::string body = picture + chart + alternate + unknown + shapeWithAlternate;
    // drawingOf wraps the body in a drawing root; this text is both read and used to build the
    // expected output.
    const std::string in = drawing_test::drawingOf(body);
    // Booleans are written as words; the rest stands as it was read (the
    // blip's own declaration of r is in force on the root already).
    std::string expected = in;
    // Each from text is replaced once in the expected output; both occur exactly once in the
    // input.
    for (const std::string& from : {std::string(" txBox=\"1\""),
                                    std::string("<a:blip xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/"
                                                "2006/relationships\" r:embed")}) {
        // The txBox text maps onto itself and so stays as written. The blip's start tag loses its
        // own declaration of r, which the root already provides.
        const std::string to = from == " txBox=\"1\"" ? " txBox=\"1\"" : "<a:blip r:embed";
        // find is relied on to locate the text; both strings appear in the input built above.
        expected.replace(expected.find(from), from.size(), to);
    }
    // drawingWrittenBack reads the wrapped body and writes it again; the result must match the
    // input exactly, apart from the replacements above.
    EXPECT_EQ(expected, drawing_test::drawingWrittenBack(body));
}

}  // namespace
