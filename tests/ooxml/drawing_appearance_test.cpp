// The appearance of drawing objects through the drawing tables, element by
// element: colours and their transforms, outlines, gradient and pattern
// fills, effects and effect containers, custom geometry paths and shape
// styles. What reads, what is refused with which error, and what is written
// back; then trees built in code, which must read back as they were built.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "drawing_doc.h"
#include "ooxml/dml-spreadsheetDrawing.h"
#include "ooxml/dml-spreadsheetDrawing2.h"
#include "ooxml/dml-spreadsheetDrawing3.h"

namespace {

using nimb::create_object;
using nimb::enimb_error;
namespace d = drawing;

// ok is the code every reading that should succeed is compared with, in the cases, in
// expectReadsBack and in the re-readings; the many cases that spell out nimb::e_no_error expect
// the same value.
const enimb_error ok = nimb::e_no_error, format = nimb::e_invalid_value_format, above = nimb::e_value_above_maximum,
                  below = nimb::e_value_below_minimum, notListed = nimb::e_not_an_enumeration,
                  longer = nimb::e_length_too_long, shorter = nimb::e_length_too_short,
                  badEnd = nimb::e_bad_end_of_element;

// One element to read into a fresh object of one class. When the reading is expected to fail, the
// error item is compared. When it is expected to succeed, the writing is compared, and the round
// trip through a copy and a second reading is checked.
struct Case {
    // Label given to SCOPED_TRACE, so a failed expectation names the case it came from.
    const char* what;
    // Factory for the class under test, usually create_object of that class; check calls it twice
    // per successful case, once for the first reading and once for the re-reading, and owns each
    // result through a unique_ptr.
    nimb::c_binding* (*make)();
    std::string element;  // as it stands in a part, without declarations
    enimb_error code;     // of the reading
    // Only compared when code is not ok; for a successful case it is left empty and never looked
    // at.
    const char* item;     // error item when code is not 0
    // Differs from element where the writer changes the text: children put in schema order, a
    // repeated single child dropped, or an element read with an open and a close tag written as an
    // empty tag, as "<a:ln></a:ln>" becomes "<a:ln/>".
    std::string written;  // what is written back when it reads ("=": the element itself)
};

// Reads each case's element into a new object of its class; a case that
// reads is written back, and so is a copy of its object; what was written
// reads again into the same. The engine acts on none of the content of
// these elements: an element short of what its schema asks of its children
// (a stop without its colour, an effect without its colour, a path command
// without its points) is read in either form and written back as read.
void check(const std::vector<Case>& cases)
{
    // Each case gets objects of its own, so one case's reading cannot leak state into the next.
    for (const auto& c : cases) {
        // The trace stays in force until the end of this iteration, so every EXPECT below is
        // reported with the case's label.
        SCOPED_TRACE(c.what);
        // The object is freed at the end of the iteration, on the continue path too.
        std::unique_ptr<nimb::c_binding> object(c.make());
        // The reading returns both the error code and the item it names; the item is only
        // meaningful when the code is not ok.
        const drawing_test::read_result r = drawing_test::read(*object, c.element);
        // Compared for every case, so a case expecting an error fails when the reading succeeds,
        // and the other way round.
        EXPECT_EQ(c.code, r.code);
        // After a failed reading the object's state is not relied on, so nothing is written from
        // it; only the item is checked.
        if (c.code != ok) {
            EXPECT_EQ(c.item, r.item);
            continue;
        }
        // The object is written under whatever name it is given, so the case's own qualified name,
        // such as "a:srgbClr", is taken from its text.
        const std::string name = drawing_test::qname(c.element);
        const std::string out = drawing_test::written(*object, name.c_str());
        // "=" means the writing must reproduce the element byte for byte; any other text is the
        // exact expected writing.
        EXPECT_EQ(c.written == "=" ? c.element : c.written, out);
        // clone copies through the base class; its writing must equal the original's, so the copy
        // has to carry every attribute, child, child order and carried content.
        std::unique_ptr<nimb::c_binding> copy(object->clone());
        EXPECT_EQ(out, drawing_test::written(*copy, name.c_str()));
        // The writing, not the case's text, is read again. Where the first writing changed the
        // text, as by reordering or dropping, the second writing must not change it further.
        std::unique_ptr<nimb::c_binding> again(c.make());
        // Anything the writer produces must be readable without error.
        EXPECT_EQ(ok, drawing_test::read(*again, out).code);
        // A second writing equal to the first shows that reading and writing reach a fixed point
        // after one pass.
        EXPECT_EQ(out, drawing_test::written(*again, name.c_str()));
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Colours: the six models, their transforms in document order, the values of
// the transforms, an element of one colour

TEST(DrawingColours, Cases)
{
    // The first case shows the only change made to a colour value: "1f497d" is written "1F497D".
    // Values of two, four and five digits, a letter past F, an empty value and a missing value are
    // all read and written back as read. Hue, alpha and percentage values outside their schema
    // ranges, twenty digits and a decimal point are also written back as read. Names that no list
    // holds, or that differ in case, are carried too. A second colour inside a colour or inside a
    // colour element is kept.
    const std::vector<Case> cases = {
        {"hexadecimal colour with three transforms", create_object<d::c_CT_SRgbColor>,
         "<a:srgbClr val=\"1f497d\"><a:tint val=\"40000\"/><a:alpha val=\"50000\"/><a:lumMod val=\"75000\"/></a:srgbClr>",
         ok, "",
         "<a:srgbClr val=\"1F497D\"><a:tint val=\"40000\"/><a:alpha val=\"50000\"/><a:lumMod val=\"75000\"/>"
         "</a:srgbClr>"},
        {"hexadecimal colour of two bytes", create_object<d::c_CT_SRgbColor>, "<a:srgbClr val=\"1F49\"/>",
         nimb::e_no_error, "", "="},
        {"hexadecimal colour of four bytes", create_object<d::c_CT_SRgbColor>, "<a:srgbClr val=\"1F497D00\"/>",
         nimb::e_no_error, "", "="},
        {"hexadecimal colour of five digits", create_object<d::c_CT_SRgbColor>, "<a:srgbClr val=\"1F497\"/>",
         nimb::e_no_error, "", "="},
        {"hexadecimal colour with a letter past F", create_object<d::c_CT_SRgbColor>, "<a:srgbClr val=\"1G497D\"/>",
         nimb::e_no_error, "", "="},
        {"hexadecimal colour empty", create_object<d::c_CT_SRgbColor>, "<a:srgbClr val=\"\"/>",
         nimb::e_no_error, "", "="},
        {"hexadecimal colour without its value", create_object<d::c_CT_SRgbColor>, "<a:srgbClr/>", ok,
         "", "="},
        // A carried number is written back as read, its sign too.
        {"colour in percent", create_object<d::c_CT_ScRgbColor>, "<a:scrgbClr r=\"0\" g=\"-5\" b=\"+100000\"/>", ok, "",
         "="},
        {"colour in percent without blue", create_object<d::c_CT_ScRgbColor>, "<a:scrgbClr r=\"0\" g=\"0\"/>",
         ok, "", "="},
        {"hue at its last value", create_object<d::c_CT_HslColor>, "<a:hslClr hue=\"21599999\" sat=\"0\" lum=\"0\"/>", ok,
         "", "="},
        {"hue of a full turn", create_object<d::c_CT_HslColor>, "<a:hslClr hue=\"21600000\" sat=\"0\" lum=\"0\"/>", ok,
         "", "="},
        {"negative hue", create_object<d::c_CT_HslColor>, "<a:hslClr hue=\"-1\" sat=\"0\" lum=\"0\"/>",
         nimb::e_no_error, "", "="},
        {"system colour with its last value", create_object<d::c_CT_SystemColor>,
         "<a:sysClr val=\"windowText\" lastClr=\"000000\"/>", ok, "", "="},
        {"system colour alone", create_object<d::c_CT_SystemColor>, "<a:sysClr val=\"3dDkShadow\"/>", ok, "", "="},
        {"system colour of no name", create_object<d::c_CT_SystemColor>, "<a:sysClr val=\"desktop\"/>", ok, "",
         "="},
        {"scheme colour", create_object<d::c_CT_SchemeColor>, "<a:schemeClr val=\"phClr\"/>", ok, "", "="},
        {"scheme colour of another case", create_object<d::c_CT_SchemeColor>, "<a:schemeClr val=\"Accent1\"/>",
         ok, "", "="},
        {"scheme colour without its value", create_object<d::c_CT_SchemeColor>, "<a:schemeClr/>", ok,
         "", "="},
        {"preset colour without a name", create_object<d::c_CT_PresetColor>, "<a:prstClr/>", ok, "", "="},
        {"preset colour of the first edition", create_object<d::c_CT_PresetColor>, "<a:prstClr val=\"medVioletRed\"/>",
         ok, "", "="},
        // Names that later editions of the format added, which files carry.
        {"preset colour darkBlue", create_object<d::c_CT_PresetColor>, "<a:prstClr val=\"darkBlue\"/>", ok, "", "="},
        {"preset colour grey", create_object<d::c_CT_PresetColor>, "<a:prstClr val=\"grey\"/>", ok, "", "="},
        {"preset colour mediumSeaGreen", create_object<d::c_CT_PresetColor>, "<a:prstClr val=\"mediumSeaGreen\"/>", ok,
         "", "="},
        {"preset colour of another case", create_object<d::c_CT_PresetColor>, "<a:prstClr val=\"DarkBlue\"/>", ok,
         "", "="},
        {"preset colour of no name", create_object<d::c_CT_PresetColor>, "<a:prstClr val=\"blurple\"/>", ok, "",
         "="},
        {"the five transforms without a value", create_object<d::c_CT_SchemeColor>,
         "<a:schemeClr val=\"accent2\"><a:comp/><a:inv/><a:gray/><a:gamma/><a:invGamma/></a:schemeClr>", ok, "", "="},
        {"every transform with a value", create_object<d::c_CT_PresetColor>,
         "<a:prstClr val=\"red\"><a:shade val=\"1\"/><a:alphaOff val=\"-1\"/><a:alphaMod val=\"2\"/><a:hue val=\"3\"/>"
         "<a:hueOff val=\"-4\"/><a:hueMod val=\"5\"/><a:sat val=\"6\"/><a:satOff val=\"7\"/><a:satMod val=\"8\"/>"
         "<a:lum val=\"9\"/><a:lumOff val=\"10\"/><a:lumMod val=\"11\"/><a:red val=\"12\"/><a:redOff val=\"13\"/>"
         "<a:redMod val=\"14\"/><a:green val=\"15\"/><a:greenOff val=\"16\"/><a:greenMod val=\"17\"/><a:blue val=\"18\"/>"
         "<a:blueOff val=\"19\"/><a:blueMod val=\"20\"/></a:prstClr>",
         ok, "", "="},
        // A colour inside a colour ends the transforms and is out of place.
        {"colour inside a colour", create_object<d::c_CT_SRgbColor>,
         "<a:srgbClr val=\"000000\"><a:tint val=\"1\"/><a:srgbClr val=\"FFFFFF\"/></a:srgbClr>", ok, "", "="},
        {"alpha at its top", create_object<d::c_CT_SRgbColor>, "<a:srgbClr val=\"000000\"><a:alpha val=\"100000\"/></a:srgbClr>",
         ok, "", "="},
        {"alpha above", create_object<d::c_CT_SRgbColor>, "<a:srgbClr val=\"000000\"><a:alpha val=\"100001\"/></a:srgbClr>",
         nimb::e_no_error, "", "="},
        {"negative alpha", create_object<d::c_CT_SRgbColor>, "<a:srgbClr val=\"000000\"><a:alpha val=\"-1\"/></a:srgbClr>",
         nimb::e_no_error, "", "="},
        {"alpha offset at its bottom", create_object<d::c_CT_FixedPercentage>, "<a:alphaOff val=\"-100000\"/>",
         ok, "", "="},
        {"alpha offset below", create_object<d::c_CT_FixedPercentage>, "<a:alphaOff val=\"-100001\"/>",
         nimb::e_no_error, "", "="},
        {"luminance of twenty nines", create_object<d::c_CT_Percentage>, "<a:lumMod val=\"99999999999999999999\"/>",
         nimb::e_no_error, "", "="},
        {"luminance with a decimal point", create_object<d::c_CT_Percentage>, "<a:lumMod val=\"7.5\"/>",
         nimb::e_no_error, "", "="},
        {"negative hue offset", create_object<d::c_CT_Angle>, "<a:hueOff val=\"-21600000\"/>", ok, "", "="},
        {"hue transform of a full turn", create_object<d::c_CT_PositiveFixedAngle>, "<a:hue val=\"21600000\"/>", nimb::e_no_error,
         "", "="},
        {"hue modulation without a bound", create_object<d::c_CT_PositivePercentage>, "<a:hueMod val=\"2147483647\"/>", ok,
         "", "="},
        {"tint without its value", create_object<d::c_CT_PositiveFixedPercentage>, "<a:tint/>", ok,
         "", "="},
        {"element of one colour", create_object<d::c_CT_Color>, "<a:fgClr><a:srgbClr val=\"FF0000\"/></a:fgClr>",
         ok, "",
         "="},
        {"element of one colour without it", create_object<d::c_CT_Color>, "<a:fgClr></a:fgClr>", ok, "", "<a:fgClr/>"},
        {"element of one colour, empty", create_object<d::c_CT_Color>, "<a:fgClr/>", ok, "", "="},
        {"element of two colours", create_object<d::c_CT_Color>,
         "<a:bgClr><a:srgbClr val=\"FF0000\"/><a:prstClr val=\"red\"/></a:bgClr>", ok, "", "="},
    };
    // Runs every colour case through reading, writing, copying and re-reading.
    check(cases);
}

// ---------------------------------------------------------------------------
// Outlines: width, ends and compound lines; line fill, dash, join and ends;
// the fill of an underline

TEST(DrawingLines, Cases)
{
    // Line widths, limits and names outside their ranges or lists are carried as read. The writer
    // puts a line's children in a fixed order: a tailEnd before a headEnd comes out after it, and
    // a join before a dash comes out after the dash. Two fills in one line and a picture fill are
    // both written back as read. A dash stop without its space and an underline fill holding a
    // dash instead of a fill are kept too.
    const std::vector<Case> cases = {
        {"line of a width and a fill", create_object<d::c_CT_LineProperties>,
         "<a:ln w=\"12700\"><a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill></a:ln>", ok, "", "="},
        {"line at its widest", create_object<d::c_CT_LineProperties>, "<a:ln w=\"20116800\"/>", ok, "", "="},
        {"line wider", create_object<d::c_CT_LineProperties>, "<a:ln w=\"20116801\"/>", nimb::e_no_error, "", "="},
        {"line of a negative width", create_object<d::c_CT_LineProperties>, "<a:ln w=\"-1\"/>",
         nimb::e_no_error, "", "="},
        {"line ends named in full", create_object<d::c_CT_LineProperties>, "<a:ln cap=\"round\"/>", ok, "", "="},
        {"double line inside", create_object<d::c_CT_LineProperties>, "<a:ln cap=\"sq\" cmpd=\"dbl\" algn=\"in\"/>",
         ok, "",
         "="},
        {"compound line of no name", create_object<d::c_CT_LineProperties>, "<a:ln cmpd=\"double\"/>", ok, "", "="},
        {"line with nothing", create_object<d::c_CT_LineProperties>, "<a:ln></a:ln>", ok, "", "<a:ln/>"},
        {"line with every child", create_object<d::c_CT_LineProperties>,
         "<a:ln><a:noFill/><a:prstDash val=\"sysDashDotDot\"/><a:bevel/><a:headEnd type=\"arrow\" w=\"lg\" len=\"sm\"/>"
         "<a:tailEnd/><a:extLst><a:ext uri=\"{X}\"><b xmlns=\"urn:b\"/></a:ext></a:extLst></a:ln>",
         ok, "", "="},
        {"preset dash of another case", create_object<d::c_CT_LineProperties>, "<a:ln><a:prstDash val=\"SysDash\"/></a:ln>",
         ok, "", "="},
        {"round join", create_object<d::c_CT_LineProperties>, "<a:ln><a:round/></a:ln>", ok, "", "="},
        {"miter without a limit", create_object<d::c_CT_LineProperties>, "<a:ln><a:miter/></a:ln>", ok, "", "="},
        {"miter with a limit", create_object<d::c_CT_LineProperties>, "<a:ln><a:miter lim=\"800000\"/></a:ln>",
         ok, "", "="},
        {"miter of a negative limit", create_object<d::c_CT_LineProperties>, "<a:ln><a:miter lim=\"-1\"/></a:ln>", nimb::e_no_error,
         "", "="},
        {"line end of no kind", create_object<d::c_CT_LineEndProperties>, "<a:tailEnd w=\"medium\"/>", ok, "", "="},
        {"line end of a length", create_object<d::c_CT_LineEndProperties>, "<a:tailEnd w=\"med\" len=\"lg\"/>",
         ok, "", "="},
        // A picture is no fill of a line.
        {"line of a picture fill", create_object<d::c_CT_LineProperties>, "<a:ln><a:blipFill/></a:ln>", ok, "", "="},
        {"line with the tail before the head", create_object<d::c_CT_LineProperties>,
         "<a:ln><a:tailEnd/><a:headEnd/></a:ln>", ok, "", "<a:ln><a:headEnd/><a:tailEnd/></a:ln>"},
        {"line with the join before the dash", create_object<d::c_CT_LineProperties>,
         "<a:ln><a:round/><a:prstDash val=\"dot\"/></a:ln>", ok, "",
         "<a:ln><a:prstDash val=\"dot\"/><a:round/></a:ln>"},
        {"line with two fills", create_object<d::c_CT_LineProperties>, "<a:ln><a:noFill/><a:noFill/></a:ln>", ok, "",
         "="},
        {"gradient line", create_object<d::c_CT_LineProperties>,
         "<a:ln><a:gradFill><a:gsLst><a:gs pos=\"0\"><a:prstClr val=\"red\"/></a:gs><a:gs pos=\"100000\">"
         "<a:prstClr val=\"blue\"/></a:gs></a:gsLst></a:gradFill></a:ln>",
         ok, "", "="},
        {"custom dash of three stops", create_object<d::c_CT_LineProperties>,
         "<a:ln><a:custDash><a:ds d=\"1\" sp=\"2\"/><a:ds d=\"30\" sp=\"40\"/><a:ds d=\"500\" sp=\"600\"/></a:custDash></a:ln>",
         ok, "", "="},
        {"custom dash of no stop", create_object<d::c_CT_DashStopList>, "<a:custDash></a:custDash>", ok, "",
         "<a:custDash/>"},
        {"dash stop without its space", create_object<d::c_CT_DashStopList>, "<a:custDash><a:ds d=\"1\"/></a:custDash>",
         ok, "", "="},
        {"underline fill", create_object<d::c_CT_TextUnderlineFillGroupWrapper>,
         "<a:uFill><a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill></a:uFill>", ok, "", "="},
        {"underline fill of no fill", create_object<d::c_CT_TextUnderlineFillGroupWrapper>,
         "<a:uFill><a:prstDash val=\"dot\"/></a:uFill>", ok, "", "="},
    };
    // Runs every line case.
    check(cases);
}

// ---------------------------------------------------------------------------
// Gradient and pattern fills

TEST(DrawingGradientAndPatternFills, Cases)
{
    // Two stops, at 0 and at 100000, each with one colour; glued into several gradients below so
    // that their texts and expected writings share it.
    const std::string twoStops =
        "<a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"accent1\"/></a:gs><a:gs pos=\"100000\"><a:srgbClr val=\"FFFFFF\"/>"
        "</a:gs></a:gsLst>";
    // A gradient's children are written in a fixed order, so a linear shade read before the stops
    // comes out after them. An empty list written with both tags becomes "<a:gsLst/>". Stops
    // outside 0 to 100000, without a position or without a colour are carried as read. A pattern's
    // background before its foreground is written after it.
    const std::vector<Case> cases = {
        {"gradient of two stops", create_object<d::c_CT_GradientFillProperties>,
         "<a:gradFill rotWithShape=\"1\">" + twoStops + "<a:lin ang=\"5400000\" scaled=\"1\"/></a:gradFill>", ok, "",
         "<a:gradFill rotWithShape=\"1\">" + twoStops + "<a:lin ang=\"5400000\" scaled=\"1\"/></a:gradFill>"},
        {"gradient along a path", create_object<d::c_CT_GradientFillProperties>,
         "<a:gradFill flip=\"xy\">" + twoStops +
             "<a:path path=\"circle\"><a:fillToRect l=\"50000\" t=\"50000\" r=\"50000\" b=\"50000\"/></a:path>"
             "<a:tileRect/></a:gradFill>",
         ok, "", "="},
        {"empty gradient", create_object<d::c_CT_GradientFillProperties>, "<a:gradFill/>", ok, "", "="},
        {"gradient path of another case", create_object<d::c_CT_GradientFillProperties>,
         "<a:gradFill><a:path path=\"Circle\"/></a:gradFill>", ok, "", "="},
        {"gradient with the shade before the stops", create_object<d::c_CT_GradientFillProperties>,
         "<a:gradFill><a:lin/>" + twoStops + "</a:gradFill>", ok, "",
         "<a:gradFill>" + twoStops + "<a:lin/></a:gradFill>"},
        {"linear shade of a full turn", create_object<d::c_CT_LinearShadeProperties>, "<a:lin ang=\"21600000\"/>", nimb::e_no_error,
         "", "="},
        {"stops: one", create_object<d::c_CT_GradientStopList>,
         "<a:gsLst><a:gs pos=\"0\"><a:prstClr val=\"red\"/></a:gs></a:gsLst>", ok, "", "="},
        {"stops: none", create_object<d::c_CT_GradientStopList>, "<a:gsLst></a:gsLst>", ok, "", "<a:gsLst/>"},
        {"stops: empty element", create_object<d::c_CT_GradientStopList>, "<a:gsLst/>", ok, "", "="},
        {"stops: three", create_object<d::c_CT_GradientStopList>,
         "<a:gsLst><a:gs pos=\"0\"><a:prstClr val=\"red\"/></a:gs><a:gs pos=\"50000\"><a:prstClr val=\"red\"/></a:gs>"
         "<a:gs pos=\"100000\"><a:prstClr val=\"red\"/></a:gs></a:gsLst>",
         ok, "", "="},
        {"stop at its top", create_object<d::c_CT_GradientStop>, "<a:gs pos=\"100000\"><a:prstClr val=\"red\"/></a:gs>", ok,
         "", "="},
        {"stop above", create_object<d::c_CT_GradientStop>, "<a:gs pos=\"100001\"><a:prstClr val=\"red\"/></a:gs>", nimb::e_no_error,
         "", "="},
        {"negative stop", create_object<d::c_CT_GradientStop>, "<a:gs pos=\"-1\"><a:prstClr val=\"red\"/></a:gs>", nimb::e_no_error,
         "", "="},
        {"stop without a position", create_object<d::c_CT_GradientStop>, "<a:gs><a:prstClr val=\"red\"/></a:gs>",
         ok, "", "="},
        {"stop without a colour", create_object<d::c_CT_GradientStop>, "<a:gs pos=\"0\"></a:gs>",
         ok, "", "<a:gs pos=\"0\"/>"},
        {"stop as an empty element", create_object<d::c_CT_GradientStop>, "<a:gs pos=\"0\"/>", ok, "", "="},
        {"pattern with its background only", create_object<d::c_CT_PatternFillProperties>,
         "<a:pattFill prst=\"dkDnDiag\"><a:bgClr><a:prstClr val=\"white\"/></a:bgClr></a:pattFill>", ok, "", "="},
        {"pattern with both colours", create_object<d::c_CT_PatternFillProperties>,
         "<a:pattFill prst=\"zigZag\"><a:fgClr><a:prstClr val=\"black\"/></a:fgClr><a:bgClr><a:prstClr val=\"white\"/>"
         "</a:bgClr></a:pattFill>",
         ok, "", "="},
        {"pattern of no name", create_object<d::c_CT_PatternFillProperties>, "<a:pattFill prst=\"pct15\"/>", ok, "",
         "="},
        {"pattern with its colours swapped", create_object<d::c_CT_PatternFillProperties>,
         "<a:pattFill><a:bgClr><a:prstClr val=\"white\"/></a:bgClr><a:fgClr><a:prstClr val=\"black\"/></a:fgClr>"
         "</a:pattFill>",
         ok, "", "<a:pattFill><a:fgClr><a:prstClr val=\"black\"/></a:fgClr><a:bgClr>"
         "<a:prstClr val=\"white\"/></a:bgClr></a:pattFill>"},
    };
    // Runs every gradient and pattern case.
    check(cases);
}

// ---------------------------------------------------------------------------
// Effect lists, effect graphs and the effects

TEST(DrawingEffects, Cases)
{
    // One colour element shared by the effects that hold a colour; it is glued in by
    // concatenation, which is why the elements of these cases are std::string values.
    const std::string black = "<a:prstClr val=\"black\"/>";
    // An effect list writes its effects in a fixed order: a glow read before a blur comes out
    // after it. Of two glows only one is written. An effect of a kind the list does not hold,
    // grayscl, is still written back as read. Containers, blends, overlays and shadows read
    // without their graph, fill or colour write back without it. Values past their ranges, such as
    // a skew of 5400000 or an alpha of 100001, are carried as read.
    const std::vector<Case> cases = {
        {"empty effect list", create_object<d::c_CT_EffectList>, "<a:effectLst></a:effectLst>",
         ok, "", "<a:effectLst/>"},
        {"effect list of every kind", create_object<d::c_CT_EffectList>,
         "<a:effectLst><a:blur rad=\"1\" grow=\"0\"/><a:fillOverlay blend=\"screen\"><a:noFill/></a:fillOverlay>"
         "<a:glow rad=\"2\">" + black + "</a:glow><a:innerShdw blurRad=\"3\" dist=\"4\" dir=\"5\">" + black +
             "</a:innerShdw><a:outerShdw>" + black + "</a:outerShdw><a:prstShdw prst=\"shdw20\">" + black +
             "</a:prstShdw><a:reflection/><a:softEdge rad=\"6\"/></a:effectLst>",
         ok, "", "="},
        {"effect list: glow before blur", create_object<d::c_CT_EffectList>,
         "<a:effectLst><a:glow>" + black + "</a:glow><a:blur/></a:effectLst>", ok, "",
         "<a:effectLst><a:blur/><a:glow><a:prstClr val=\"black\"/></a:glow></a:effectLst>"},
        {"effect list: two glows", create_object<d::c_CT_EffectList>,
         "<a:effectLst><a:glow>" + black + "</a:glow><a:glow>" + black + "</a:glow></a:effectLst>", ok, "",
         "<a:effectLst><a:glow><a:prstClr val=\"black\"/></a:glow></a:effectLst>"},
        {"effect list: an effect it does not hold", create_object<d::c_CT_EffectList>,
         "<a:effectLst><a:grayscl/></a:effectLst>", ok, "", "="},
        {"effect graph of a tree", create_object<d::c_CT_EffectContainer>,
         "<a:effectDag type=\"tree\"><a:cont><a:grayscl/><a:blur/></a:cont><a:effect ref=\"fill\"/></a:effectDag>", ok, "",
         "="},
        {"effect graph of sibling type named", create_object<d::c_CT_EffectContainer>,
         "<a:cont type=\"sib\" name=\" a  b \"/>", ok, "", "="},
        {"effect graph of a type of another case", create_object<d::c_CT_EffectContainer>,
         "<a:effectDag type=\"Tree\"/>", ok, "", "="},
        {"effect graph of something else", create_object<d::c_CT_EffectContainer>,
         "<a:effectDag><a:grayscl/><a:noFill/></a:effectDag>", ok, "", "="},
        {"named effect without its name", create_object<d::c_CT_EffectReference>, "<a:effect/>", ok, "", "="},
        {"every effect of a graph", create_object<d::c_CT_EffectContainer>,
         "<a:cont><a:alphaBiLevel thresh=\"1\"/><a:alphaCeiling/><a:alphaFloor/><a:alphaInv/><a:alphaModFix/>"
         "<a:alphaOutset rad=\"-7\"/><a:alphaRepl a=\"2\"/><a:biLevel thresh=\"3\"/><a:blend blend=\"darken\"><a:cont/>"
         "</a:blend><a:clrChange useA=\"0\"><a:clrFrom>" + black + "</a:clrFrom><a:clrTo>" + black +
             "</a:clrTo></a:clrChange><a:clrRepl>" + black + "</a:clrRepl><a:duotone>" + black + black +
             "</a:duotone><a:fill><a:grpFill/></a:fill><a:hsl hue=\"1\" sat=\"2\" lum=\"3\"/><a:lum bright=\"4\" "
             "contrast=\"-5\"/><a:relOff tx=\"6\" ty=\"7\"/><a:tint hue=\"8\" amt=\"-9\"/><a:xfrm sx=\"1\" sy=\"2\" "
             "kx=\"3\" ky=\"4\" tx=\"5\" ty=\"6\"/></a:cont>",
         ok, "", "="},
        {"alpha modulation of a graph", create_object<d::c_CT_AlphaModulateEffect>,
         "<a:alphaMod><a:cont><a:grayscl/><a:alphaCeiling/></a:cont></a:alphaMod>", ok, "", "="},
        {"alpha modulation of nothing", create_object<d::c_CT_AlphaModulateEffect>, "<a:alphaMod></a:alphaMod>",
         ok, "", "<a:alphaMod/>"},
        {"fill overlay of a word", create_object<d::c_CT_FillOverlayEffect>,
         "<a:fillOverlay blend=\"multiply\"><a:noFill/></a:fillOverlay>", ok, "", "="},
        {"fill overlay of another case", create_object<d::c_CT_FillOverlayEffect>,
         "<a:fillOverlay blend=\"Mult\"><a:noFill/></a:fillOverlay>", ok, "", "="},
        {"fill overlay", create_object<d::c_CT_FillOverlayEffect>,
         "<a:fillOverlay blend=\"mult\"><a:solidFill>" + black + "</a:solidFill></a:fillOverlay>", ok, "", "="},
        {"fill overlay of no fill", create_object<d::c_CT_FillOverlayEffect>, "<a:fillOverlay blend=\"over\"></a:fillOverlay>",
         ok, "", "<a:fillOverlay blend=\"over\"/>"},
        {"fill overlay without its blend", create_object<d::c_CT_FillOverlayEffect>,
         "<a:fillOverlay><a:noFill/></a:fillOverlay>", ok, "", "="},
        {"alpha modulation by a fixed amount", create_object<d::c_CT_AlphaModulateFixedEffect>, "<a:alphaModFix/>",
         ok, "",
         "="},
        {"alpha modulation past a hundred percent", create_object<d::c_CT_AlphaModulateFixedEffect>,
         "<a:alphaModFix amt=\"100001\"/>", ok, "", "="},
        {"alpha replacement past a hundred percent", create_object<d::c_CT_AlphaReplaceEffect>, "<a:alphaRepl a=\"100001\"/>",
         nimb::e_no_error, "", "="},
        {"alpha bi-level without its threshold", create_object<d::c_CT_AlphaBiLevelEffect>, "<a:alphaBiLevel/>",
         ok, "", "="},
        {"bi-level without its threshold", create_object<d::c_CT_BiLevelEffect>, "<a:biLevel/>", ok,
         "", "="},
        {"hue of a full turn", create_object<d::c_CT_HSLEffect>, "<a:hsl hue=\"21600000\"/>", ok, "", "="},
        {"hue at its last value", create_object<d::c_CT_HSLEffect>, "<a:hsl hue=\"21599999\" sat=\"-100000\"/>", ok, "",
         "="},
        {"saturation below", create_object<d::c_CT_HSLEffect>, "<a:hsl sat=\"-100001\"/>", nimb::e_no_error, "", "="},
        {"skew of a right angle", create_object<d::c_CT_TransformEffect>, "<a:xfrm kx=\"5400000\"/>",
         nimb::e_no_error, "", "="},
        {"skew of a right angle back", create_object<d::c_CT_TransformEffect>, "<a:xfrm ky=\"-5400000\"/>",
         nimb::e_no_error, "", "="},
        {"skew just short of a right angle", create_object<d::c_CT_TransformEffect>, "<a:xfrm kx=\"5399999\" ky=\"-5399999\"/>",
         ok, "", "="},
        {"soft edge of a negative radius", create_object<d::c_CT_SoftEdgesEffect>, "<a:softEdge rad=\"-1\"/>",
         nimb::e_no_error, "",
         "="},
        {"soft edge without its radius", create_object<d::c_CT_SoftEdgesEffect>, "<a:softEdge/>", ok,
         "", "="},
        {"outer shadow of a colour only", create_object<d::c_CT_OuterShadowEffect>,
         "<a:outerShdw>" + black + "</a:outerShdw>", ok, "", "="},
        {"outer shadow of every attribute", create_object<d::c_CT_OuterShadowEffect>,
         "<a:outerShdw blurRad=\"1\" dist=\"2\" dir=\"3\" sx=\"4\" sy=\"5\" kx=\"6\" ky=\"7\" algn=\"ctr\" "
         "rotWithShape=\"0\">" + black + "</a:outerShdw>",
         ok, "", "="},
        {"outer shadow aligned nowhere", create_object<d::c_CT_OuterShadowEffect>,
         "<a:outerShdw algn=\"middle\">" + black + "</a:outerShdw>", ok, "", "="},
        {"outer shadow without a colour", create_object<d::c_CT_OuterShadowEffect>, "<a:outerShdw></a:outerShdw>",
         ok, "", "<a:outerShdw/>"},
        {"outer shadow of two colours", create_object<d::c_CT_OuterShadowEffect>,
         "<a:outerShdw>" + black + black + "</a:outerShdw>", ok, "", "="},
        {"preset shadow of no name", create_object<d::c_CT_PresetShadowEffect>,
         "<a:prstShdw prst=\"shdw21\">" + black + "</a:prstShdw>", ok, "", "="},
        {"preset shadow without its name", create_object<d::c_CT_PresetShadowEffect>,
         "<a:prstShdw>" + black + "</a:prstShdw>", ok, "", "="},
        {"duotone of one colour", create_object<d::c_CT_DuotoneEffect>, "<a:duotone>" + black + "</a:duotone>",
         ok, "", "="},
        {"duotone of three colours", create_object<d::c_CT_DuotoneEffect>, "<a:duotone>" + black + black + black +
         "</a:duotone>", ok, "", "="},
        {"colour change to a colour only", create_object<d::c_CT_ColorChangeEffect>,
         "<a:clrChange><a:clrTo>" + black + "</a:clrTo></a:clrChange>", ok, "", "="},
        {"blend without its graph", create_object<d::c_CT_BlendEffect>, "<a:blend blend=\"screen\"></a:blend>",
         ok, "", "<a:blend blend=\"screen\"/>"},
        {"blend of an empty graph", create_object<d::c_CT_BlendEffect>, "<a:blend blend=\"screen\"><a:cont/></a:blend>", ok,
         "", "="},
        {"glow as an empty element", create_object<d::c_CT_GlowEffect>, "<a:glow/>", ok, "", "="},
        {"colour replacement as an empty element", create_object<d::c_CT_ColorReplaceEffect>, "<a:clrRepl/>",
         ok, "", "="},
        {"reflection of every attribute", create_object<d::c_CT_ReflectionEffect>,
         "<a:reflection blurRad=\"1\" stA=\"2\" stPos=\"3\" endA=\"4\" endPos=\"5\" dist=\"6\" dir=\"7\" fadeDir=\"8\" "
         "sx=\"9\" sy=\"10\" kx=\"11\" ky=\"12\" algn=\"tl\" rotWithShape=\"0\"/>",
         ok, "", "="},
        {"reflection fading past a full turn", create_object<d::c_CT_ReflectionEffect>,
         "<a:reflection fadeDir=\"21600000\"/>", nimb::e_no_error, "", "="},
    };
    // Runs every effect case.
    check(cases);
}

// ---------------------------------------------------------------------------
// Paths of a custom geometry

TEST(DrawingPaths, Cases)
{
    // One path holds every command kind, and a second moveTo opens a second run of commands. The
    // commands must come back in document order, unlike the children of lines, gradients and
    // effect lists above, which are reordered.
    const std::string mixed =
        "<a:path w=\"100\" h=\"200\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo><a:lnTo><a:pt x=\"10\" y=\"0\"/></a:lnTo>"
        "<a:arcTo wR=\"5\" hR=\"5\" stAng=\"0\" swAng=\"5400000\"/><a:lnTo><a:pt x=\"0\" y=\"10\"/></a:lnTo><a:close/>"
        "<a:moveTo><a:pt x=\"1\" y=\"1\"/></a:moveTo><a:cubicBezTo><a:pt x=\"2\" y=\"2\"/><a:pt x=\"3\" y=\"3\"/>"
        "<a:pt x=\"4\" y=\"4\"/></a:cubicBezTo></a:path>";
    // Two closes in a row both stay, but a line command of two points is written with its first
    // point only. A point standing directly in a path, and quadratic curves of one or three
    // points, are carried as read. Text inside a close is dropped. Arc values given as guide
    // names, such as "wd2", are carried as text.
    const std::vector<Case> cases = {
        {"commands of every kind in their order", create_object<d::c_CT_Path2D>, mixed, ok, "", "="},
        {"two quadratic curves", create_object<d::c_CT_Path2D>,
         "<a:path><a:quadBezTo><a:pt x=\"1\" y=\"2\"/><a:pt x=\"3\" y=\"4\"/></a:quadBezTo><a:quadBezTo><a:pt x=\"5\" "
         "y=\"6\"/><a:pt x=\"7\" y=\"8\"/></a:quadBezTo><a:close/><a:close/></a:path>",
         ok, "", "="},
        {"path of no command", create_object<d::c_CT_Path2D>, "<a:path w=\"5\" h=\"6\"></a:path>", ok, "",
         "<a:path w=\"5\" h=\"6\"/>"},
        {"path of every attribute", create_object<d::c_CT_Path2D>,
         "<a:path w=\"0\" h=\"27273042316900\" fill=\"darkenLess\" stroke=\"0\" extrusionOk=\"1\"/>", ok, "",
         "<a:path w=\"0\" h=\"27273042316900\" fill=\"darkenLess\" stroke=\"0\" extrusionOk=\"1\"/>"},
        {"path of a negative width", create_object<d::c_CT_Path2D>, "<a:path w=\"-1\"/>", nimb::e_no_error, "", "="},
        {"path of a fill of another case", create_object<d::c_CT_Path2D>, "<a:path fill=\"Norm\"/>", ok, "", "="},
        {"path of a stroke in a word", create_object<d::c_CT_Path2D>, "<a:path stroke=\"yes\"/>", ok, "", "="},
        {"path of something else", create_object<d::c_CT_Path2D>, "<a:path><a:pt x=\"0\" y=\"0\"/></a:path>", ok, "",
         "="},
        {"quadratic curve of one point", create_object<d::c_CT_Path2DQuadBezierTo>,
         "<a:quadBezTo><a:pt x=\"1\" y=\"2\"/></a:quadBezTo>", ok, "", "="},
        {"quadratic curve of three points", create_object<d::c_CT_Path2DQuadBezierTo>,
         "<a:quadBezTo><a:pt x=\"1\" y=\"2\"/><a:pt x=\"1\" y=\"2\"/><a:pt x=\"1\" y=\"2\"/></a:quadBezTo>", ok, "",
         "="},
        {"cubic curve of four points", create_object<d::c_CT_Path2DCubicBezierTo>,
         "<a:cubicBezTo><a:pt x=\"1\" y=\"2\"/><a:pt x=\"1\" y=\"2\"/><a:pt x=\"1\" y=\"2\"/><a:pt x=\"1\" y=\"2\"/>"
         "</a:cubicBezTo>",
         ok, "", "="},
        {"cubic curve as an empty element", create_object<d::c_CT_Path2DCubicBezierTo>, "<a:cubicBezTo/>", ok, "", "="},
        {"arc of guide names", create_object<d::c_CT_Path2DArcTo>,
         "<a:arcTo wR=\"wd2\" hR=\"hd2\" stAng=\"cd2\" swAng=\"-5400000\"/>", ok, "", "="},
        {"arc without its sweep", create_object<d::c_CT_Path2DArcTo>, "<a:arcTo wR=\"1\" hR=\"1\" stAng=\"0\"/>",
         ok, "", "="},
        {"move of no point", create_object<d::c_CT_Path2DMoveTo>, "<a:moveTo></a:moveTo>", ok, "", "<a:moveTo/>"},
        {"move as an empty element", create_object<d::c_CT_Path2DMoveTo>, "<a:moveTo/>", ok, "", "="},
        {"line of two points", create_object<d::c_CT_Path2DLineTo>,
         "<a:lnTo><a:pt x=\"1\" y=\"2\"/><a:pt x=\"1\" y=\"2\"/></a:lnTo>", ok, "",
         "<a:lnTo><a:pt x=\"1\" y=\"2\"/></a:lnTo>"},
        // A close is an empty element: text in it is out of place.
        // Character data where only elements (or nothing) may stand is
        // passed over, as XML readers pass it over, and not written back.
        {"close with text", create_object<d::c_CT_Path2D>, "<a:path><a:close>x</a:close></a:path>", ok, "",
         "<a:path><a:close/></a:path>"},
        {"path list of two paths", create_object<d::c_CT_Path2DList>,
         "<a:pathLst><a:path w=\"1\"/><a:path h=\"2\"><a:close/></a:path></a:pathLst>", ok, "", "="},
        {"empty path list", create_object<d::c_CT_Path2DList>, "<a:pathLst/>", ok, "", "="},
    };
    // Runs every path case.
    check(cases);
}

// ---------------------------------------------------------------------------
// Shape style

TEST(DrawingShapeStyle, Cases)
{
    // Style references are written in the order line, fill, effect, font, whatever order they are
    // read in. A missing fill reference is simply left out. Indexes of 4294967295, "+3", -1,
    // 4294967296 or 1.5, and font indexes "none" or "Minor", are all written back as read.
    const std::vector<Case> cases = {
        {"style with one colour", create_object<d::c_CT_ShapeStyle>,
         "<xdr:style><a:lnRef idx=\"2\"><a:schemeClr val=\"accent1\"/></a:lnRef><a:fillRef idx=\"1\"/><a:effectRef idx=\"0\"/>"
         "<a:fontRef idx=\"minor\"/></xdr:style>",
         ok, "", "="},
        {"style of a colour everywhere", create_object<d::c_CT_ShapeStyle>,
         "<xdr:style><a:lnRef idx=\"0\"><a:prstClr val=\"red\"/></a:lnRef><a:fillRef idx=\"4294967295\"><a:sysClr "
         "val=\"window\"/></a:fillRef><a:effectRef idx=\"+3\"><a:hslClr hue=\"0\" sat=\"0\" lum=\"0\"/></a:effectRef>"
         "<a:fontRef idx=\"none\"><a:scrgbClr r=\"1\" g=\"2\" b=\"3\"/></a:fontRef></xdr:style>",
         ok, "", "="},
        {"style without its fill reference", create_object<d::c_CT_ShapeStyle>,
         "<xdr:style><a:lnRef idx=\"2\"/><a:effectRef idx=\"0\"/><a:fontRef idx=\"minor\"/></xdr:style>", ok, "", "="},
        {"style of its references in another order", create_object<d::c_CT_ShapeStyle>,
         "<xdr:style><a:fillRef idx=\"1\"/><a:lnRef idx=\"2\"/><a:effectRef idx=\"0\"/><a:fontRef idx=\"minor\"/>"
         "</xdr:style>",
         ok, "", "<xdr:style><a:lnRef idx=\"2\"/><a:fillRef idx=\"1\"/><a:effectRef idx=\"0\"/>"
         "<a:fontRef idx=\"minor\"/></xdr:style>"},
        {"font reference of another case", create_object<d::c_CT_FontReference>, "<a:fontRef idx=\"Minor\"/>", ok,
         "", "="},
        {"reference below", create_object<d::c_CT_StyleMatrixReference>, "<a:lnRef idx=\"-1\"/>",
         nimb::e_no_error, "", "="},
        {"reference above", create_object<d::c_CT_StyleMatrixReference>, "<a:lnRef idx=\"4294967296\"/>",
         nimb::e_no_error, "", "="},
        {"reference of a fraction", create_object<d::c_CT_StyleMatrixReference>, "<a:lnRef idx=\"1.5\"/>",
         nimb::e_no_error, "", "="},
        {"reference without its index", create_object<d::c_CT_StyleMatrixReference>, "<a:effectRef/>", ok,
         "", "="},
        {"reference of two colours", create_object<d::c_CT_StyleMatrixReference>,
         "<a:lnRef idx=\"1\"><a:prstClr val=\"red\"/><a:prstClr val=\"red\"/></a:lnRef>", ok, "", "="},
    };
    // Runs every shape style case.
    check(cases);
}

// ---------------------------------------------------------------------------
// Trees built in code: written as built, and read back into the same

// Writes `object` as `name`, reads that into a new object of `make` and
// writes it again: both writings must be `expected`.
void expectReadsBack(const nimb::c_binding& object, nimb::c_binding* (*make)(), const char* name,
                     const std::string& expected)
{
    // The object is written under the name given; that writing must match expected exactly.
    const std::string out = drawing_test::written(object, name);
    EXPECT_EQ(expected, out);
    // A fresh object of the class, so the re-reading starts from nothing.
    std::unique_ptr<nimb::c_binding> again(make());
    const drawing_test::read_result r = drawing_test::read(*again, out);
    // The refused item is streamed into the failure message, so a failed re-reading shows which
    // element or attribute stopped it.
    EXPECT_EQ(ok, r.code) << r.item;
    // The re-read object must write the same text, so what was built in code survives one reading
    // unchanged.
    EXPECT_EQ(out, drawing_test::written(*again, name));
}

// Builds a binary value from the bytes listed, for setting hexadecimal colours: {0x10, 0x20, 0x30}
// is written val="102030" and {0, 0, 0} is written "000000", two digits per byte.
nimb::c_binary bytes(std::initializer_list<unsigned char> list)
{
    nimb::c_binary b;
    // The list is copied element by element through its iterator range.
    b.assign(list.begin(), list.end());
    return b;
}

// A shape's properties built through get_ accessors, each of which creates the child it names and
// makes it the choice where it sits in one. The exact writing is compared, then read back.
TEST(DrawingBuiltInCode, StyledShapePropertiesReadBack)
{
    d::c_CT_ShapeProperties properties;
    // A fresh property set has no fill yet; get_fill creates the fill choice and get_gradFill
    // makes a gradient its content.
    d::c_CT_GradientFillProperties* gradient = properties.get_fill()->get_gradFill();
    gradient->set_rotWithShape(true);
    // (The stops of a gradient are content the engine only carries: their
    // list has no typed accessor, and is given whole, as read.)
    d::c_CT_GradientStopList stops;
    // ASSERT, so that a failed reading ends the test before an unread list is handed to the
    // gradient.
    ASSERT_EQ(ok, drawing_test::read(stops, "<a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"accent1\"/></a:gs><a:gs "
                                            "pos=\"100000\"><a:srgbClr val=\"1F497D\"><a:alpha val=\"50000\"/>"
                                            "</a:srgbClr></a:gs></a:gsLst>")
                      .code);
    // The list is handed over whole, as the comment above says.
    gradient->set_gsLst(stops);
    // get_shade creates the shade choice and get_lin chooses a linear shade. Only its angle is
    // set, so the writing has ang and no scaled attribute.
    gradient->get_shade()->get_lin()->set_ang(5400000);

    // get_ln creates the line element the same way.
    d::c_CT_LineProperties* line = properties.get_ln();
    line->set_w(12700);
    // One chain chooses a solid fill for the line, then a colour element in it, then the scheme
    // model for that colour.
    d::c_CT_SchemeColor* lineColour = line->get_fill()->get_solidFill()->get_color()->get_schemeClr();
    lineColour->set_val(u"accent1");
    // Each append adds one transform whose kind is still open; get_lumMod chooses its kind and
    // creates its value. The writing keeps append order, lumMod then lumOff.
    lineColour->transforms.append()->get_lumMod()->set_val(75000);
    lineColour->transforms.append()->get_lumOff()->set_val(25000);
    // The dash choice is made a preset dash, and the join choice below a miter; both are written
    // after the fill, as the expected text shows.
    line->get_dash()->get_prstDash()->set_val(u"dash");
    line->get_join()->get_miter()->set_lim(800000);
    // Three line-end attributes are set from strings; nothing else of the head end is set, so only
    // these three appear in the writing.
    d::c_CT_LineEndProperties* head = line->get_headEnd();
    head->set_type(u"arrow");
    head->set_w(u"lg");
    head->set_len(u"sm");

    // The effect choice is made an effect list, which holds the glow and the outer shadow created
    // by its get_ accessors.
    d::c_CT_EffectList* effects = properties.get_effect()->get_effectLst();
    d::c_CT_GlowEffect* glow = effects->get_glow();
    glow->set_rad(63500);
    // A free-standing colour choice, filled in and then handed to the glow through set_color.
    d::c_EG_ColorChoice preset;
    preset.get_prstClr()->set_val(u"darkBlue");
    glow->set_color(preset);
    d::c_CT_OuterShadowEffect* shadow = effects->get_outerShdw();
    shadow->set_blurRad(40000);
    shadow->set_dir(5400000);
    shadow->set_algn(u"tl");
    d::c_EG_ColorChoice black;
    // Three zero bytes, written val="000000" in the shadow below.
    black.get_srgbClr()->set_val(bytes({0, 0, 0}));
    shadow->set_color(black);

    // Only what was set appears: gradient, then line, then effect list, each with its children in
    // schema order and every attribute that was set.
    expectReadsBack(properties, create_object<d::c_CT_ShapeProperties>, "xdr:spPr",
                    "<xdr:spPr><a:gradFill rotWithShape=\"1\"><a:gsLst><a:gs pos=\"0\"><a:schemeClr val=\"accent1\"/>"
                    "</a:gs><a:gs pos=\"100000\"><a:srgbClr val=\"1F497D\"><a:alpha val=\"50000\"/></a:srgbClr></a:gs>"
                    "</a:gsLst><a:lin ang=\"5400000\"/></a:gradFill><a:ln w=\"12700\"><a:solidFill><a:schemeClr "
                    "val=\"accent1\"><a:lumMod val=\"75000\"/><a:lumOff val=\"25000\"/></a:schemeClr></a:solidFill>"
                    "<a:prstDash val=\"dash\"/><a:miter lim=\"800000\"/><a:headEnd type=\"arrow\" w=\"lg\" len=\"sm\"/>"
                    "</a:ln><a:effectLst><a:glow rad=\"63500\"><a:prstClr val=\"darkBlue\"/></a:glow><a:outerShdw "
                    "blurRad=\"40000\" dir=\"5400000\" algn=\"tl\"><a:srgbClr val=\"000000\"/></a:outerShdw>"
                    "</a:effectLst></xdr:spPr>");
}

// A shape style built from four references given whole through their set_ accessors, then written,
// compared and read back.
TEST(DrawingBuiltInCode, ShapeStyleReadsBack)
{
    // (The four references are content the engine only carries: given
    // whole.)
    d::c_CT_ShapeStyle style;
    d::c_CT_StyleMatrixReference line;
    line.set_idx(2);
    // get_color creates the reference's colour choice, and get_schemeClr chooses the scheme model
    // in it.
    d::c_CT_SchemeColor* colour = line.get_color()->get_schemeClr();
    colour->set_val(u"accent1");
    // Two transforms appended in order, written as lumMod then lumOff inside the scheme colour.
    colour->transforms.append()->get_lumMod()->set_val(60000);
    colour->transforms.append()->get_lumOff()->set_val(40000);
    style.set_lnRef(line);
    d::c_CT_StyleMatrixReference fill;
    // Only the index is set, so the fill and effect references are written as empty elements.
    fill.set_idx(1);
    style.set_fillRef(fill);
    d::c_CT_StyleMatrixReference effect;
    effect.set_idx(0);
    style.set_effectRef(effect);
    d::c_CT_FontReference font;
    // A font reference's index is a name, set from a string, while the matrix references above
    // take numbers.
    font.set_idx(u"minor");
    // The font reference's own colour is built in place through get_color, not handed over as a
    // value.
    font.get_color()->get_schemeClr()->set_val(u"lt1");
    style.set_fontRef(font);
    // References come out in schema order, line, fill, effect, font, which is also the order they
    // were given here.
    expectReadsBack(style, create_object<d::c_CT_ShapeStyle>, "xdr:style",
                    "<xdr:style><a:lnRef idx=\"2\"><a:schemeClr val=\"accent1\"><a:lumMod val=\"60000\"/><a:lumOff "
                    "val=\"40000\"/></a:schemeClr></a:lnRef><a:fillRef idx=\"1\"/><a:effectRef idx=\"0\"/><a:fontRef "
                    "idx=\"minor\"><a:schemeClr val=\"lt1\"/></a:fontRef></xdr:style>");
}

// Guide names such as "wd2", "cd4" and "h" stand where numbers could; they must come back as text,
// and the commands must keep their order: move, arc, quadratic, cubic, line, close.
TEST(DrawingBuiltInCode, CustomGeometryReadsBackWithItsCommandsInOrder)
{
    // (A path's list and its points are content the engine only carries:
    // read, not built.)
    const std::string text =
        "<a:custGeom><a:pathLst><a:path w=\"100\" h=\"200\"><a:moveTo><a:pt x=\"0\" y=\"0\"/></a:moveTo>"
        "<a:arcTo wR=\"wd2\" hR=\"hd2\" stAng=\"0\" swAng=\"cd4\"/><a:quadBezTo><a:pt x=\"10\" y=\"5\"/>"
        "<a:pt x=\"20\" y=\"5\"/></a:quadBezTo><a:cubicBezTo><a:pt x=\"30\" y=\"h\"/><a:pt x=\"40\" "
        "y=\"h\"/><a:pt x=\"50\" y=\"h\"/></a:cubicBezTo><a:lnTo><a:pt x=\"0\" y=\"h\"/></a:lnTo><a:close/>"
        "</a:path></a:pathLst></a:custGeom>";
    // The geometry is read, not built, as the comment above says; the ASSERT stops the test if the
    // reading fails.
    d::c_CT_CustomGeometry2D geometry;
    ASSERT_EQ(ok, drawing_test::read(geometry, text).code);
    // The writing must equal the text read, byte for byte.
    expectReadsBack(geometry, create_object<d::c_CT_CustomGeometry2D>, "a:custGeom", text);
    // A new geometry has its path list, empty.
    expectReadsBack(d::c_CT_CustomGeometry2D(), create_object<d::c_CT_CustomGeometry2D>, "a:custGeom",
                    "<a:custGeom><a:pathLst/></a:custGeom>");
}

// Objects constructed with nothing set are still complete enough to write and read back.
TEST(DrawingBuiltInCode, NewObjectsThatAreWholeReadBack)
{
    // A new alpha modulation already holds its container, so it writes an empty cont inside it and
    // not an empty alphaMod.
    expectReadsBack(d::c_CT_AlphaModulateEffect(), create_object<d::c_CT_AlphaModulateEffect>, "a:alphaMod",
                    "<a:alphaMod><a:cont/></a:alphaMod>");
    // A new line holds nothing that has to be written, so it writes as an empty element.
    expectReadsBack(d::c_CT_LineProperties(), create_object<d::c_CT_LineProperties>, "a:ln", "<a:ln/>");
    // A new effect graph has no effects and writes as an empty element, unlike the alpha
    // modulation above.
    expectReadsBack(d::c_CT_EffectContainer(), create_object<d::c_CT_EffectContainer>, "a:effectDag",
                    "<a:effectDag/>");
}

// A choice with nothing chosen is not written: the whole writing fails with
// error 7, naming the choice.
TEST(DrawingBuiltInCode, ChoicesLeftOpenAreNotWritten)
{
    // One object in which a choice was created but never given its content, the tag to write it
    // under, and the name of the choice the error must report.
    struct WriteCase {
        const char* what;
        // A std::function, so that capture-free lambdas of any body can build the objects; each
        // one returns a new heap object, owned by the loop below.
        std::function<nimb::c_binding*()> build;
        const char* name;
        const char* item;
    };
    const std::vector<WriteCase> cases = {
        {"element of one colour", [] { return new d::c_CT_Color(); }, "a:fgClr", "EG_ColorChoice"},
        {"gradient stop", [] {
             auto* stop = new d::c_CT_GradientStop();
             stop->set_pos(0);
             return stop;
         }, "a:gs", "EG_ColorChoice"},
        {"colour transform", [] {
             auto* colour = new d::c_CT_SRgbColor();
             colour->set_val(bytes({1, 2, 3}));
             // The transform is appended but its kind is never chosen, so the colour's transform
             // choice is open.
             colour->transforms.append();
             return colour;
         }, "a:srgbClr", "EG_ColorTransform"},
        {"line fill", [] {
             auto* line = new d::c_CT_LineProperties();
             // get_fill is called only for its side effect: it creates the fill choice and chooses
             // nothing in it. get_dash, get_join, get_effect and get_shade below work the same
             // way.
             line->get_fill();
             return line;
         }, "a:ln", "EG_LineFillProperties"},
        {"line dash", [] {
             auto* line = new d::c_CT_LineProperties();
             line->get_dash();
             return line;
         }, "a:ln", "EG_LineDashProperties"},
        {"line join", [] {
             auto* line = new d::c_CT_LineProperties();
             line->get_join();
             return line;
         }, "a:ln", "EG_LineJoinProperties"},
        {"shape effects", [] {
             auto* properties = new d::c_CT_ShapeProperties();
             properties->get_effect();
             return properties;
         }, "xdr:spPr", "EG_EffectProperties"},
        {"effect of a graph", [] {
             auto* graph = new d::c_CT_EffectContainer();
             // A new transform slot in the graph's effects, with no effect chosen.
             graph->effects.append();
             return graph;
         }, "a:effectDag", "EG_Effect"},
        {"fill of an overlay", [] { return new d::c_CT_FillOverlayEffect(); }, "a:fillOverlay", "EG_FillProperties"},
        {"shadow colour", [] { return new d::c_CT_OuterShadowEffect(); }, "a:outerShdw", "EG_ColorChoice"},
        {"gradient shade", [] {
             auto* gradient = new d::c_CT_GradientFillProperties();
             gradient->get_shade();
             return gradient;
         }, "a:gradFill", "EG_ShadeProperties"},
        {"command of a path", [] {
             auto* path = new d::c_CT_Path2D();
             // append_commands returns a new command slot, and the static get_close makes that
             // slot a close. The second slot is left open, and the error names it "{anonymous
             // compositor}".
             d::c_CT_Path2D::get_close(path->append_commands());
             path->append_commands();
             return path;
         }, "a:path", "{anonymous compositor}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<nimb::c_binding> object(c.build());
        // Preset to a marker, so the test can tell whether a failed writing touched the output.
        std::string out = "unchanged";
        // marshal_document fills this record on failure, with the item naming the open choice.
        nimb::c_error_record error;
        // The whole writing fails with e_inappropriate_choice, whatever tag the object is written
        // under.
        EXPECT_EQ(nimb::e_inappropriate_choice, nimb::marshal_document(*object, c.name, out, &error));
        EXPECT_EQ(c.item, error.item);
        // Nothing is written to the output on failure, not even the part written before the open
        // choice.
        EXPECT_EQ("unchanged", out);
    }
    // A choice whose content the engine only carries, left open, is written
    // as nothing, as an element read without it is: an underline fill of no
    // fill.
    EXPECT_EQ("<a:uFill/>", drawing_test::written(d::c_CT_TextUnderlineFillGroupWrapper(), "a:uFill"));
}

// A copy is a tree of its own.
TEST(DrawingBuiltInCode, CopiesAreIndependent)
{
    // Changes made to a copy must show in the copy's writing only; then a second model chosen in
    // the original must release the first.
    d::c_CT_SolidColorFillProperties fill;
    d::c_CT_SRgbColor* colour = fill.get_color()->get_srgbClr();
    colour->set_val(bytes({0x10, 0x20, 0x30}));
    colour->transforms.append()->get_tint()->set_val(40000);
    colour->transforms.append()->get_inv();
    // The copy constructor, not clone, is under test here.
    d::c_CT_SolidColorFillProperties copy(fill);
    // find_srgbClr returns the colour the choice already holds without creating one, or nullptr
    // when that model is not chosen.
    d::c_CT_SRgbColor* copied = copy.get_color()->find_srgbClr();
    ASSERT_NE(nullptr, copied);
    // Different addresses show that the copy holds a colour of its own and does not share the
    // original's.
    ASSERT_NE(colour, copied);
    // get_tint on a transform that is already a tint changes its value in place: 40000 becomes 1
    // in the copy only.
    copied->transforms.at(0)->get_tint()->set_val(1);
    // get_gray on the slot that held inv makes it a gray: choosing another kind for a slot
    // replaces its content, as the writing of the copy shows.
    copied->transforms.at(1)->get_gray();
    copied->transforms.append()->get_comp();
    // The original still has its tint of 40000, its inv and two transforms.
    EXPECT_EQ("<a:solidFill><a:srgbClr val=\"102030\"><a:tint val=\"40000\"/><a:inv/></a:srgbClr></a:solidFill>",
              drawing_test::written(fill, "a:solidFill"));
    // The copy has its own tint of 1, gray in place of inv, and a third transform, comp.
    EXPECT_EQ("<a:solidFill><a:srgbClr val=\"102030\"><a:tint val=\"1\"/><a:gray/><a:comp/></a:srgbClr></a:solidFill>",
              drawing_test::written(copy, "a:solidFill"));
    // Another colour model chosen releases the one before.
    fill.get_color()->get_prstClr()->set_val(u"grey");
    // After prstClr is chosen, find_srgbClr finds nothing: only one model is held at a time.
    EXPECT_EQ(nullptr, fill.get_color()->find_srgbClr());
    EXPECT_EQ("<a:solidFill><a:prstClr val=\"grey\"/></a:solidFill>", drawing_test::written(fill, "a:solidFill"));
}

// ---------------------------------------------------------------------------
// Effect graphs nest: as deep as files hold them, and a hostile depth fails
// the reading cleanly.

std::string nestedGraph(std::size_t depth)
{
    // A whole drawing with one shape whose properties hold an effect graph nested depth containers
    // deep around one grayscl. Every third level wraps its container in an alphaMod. For depth 3
    // the graph is cont, cont, alphaMod, cont, grayscl, so each level adds exactly one "<a:cont>".
    std::string text =
        "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
        "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:absoluteAnchor><xdr:pos x=\"0\" "
        "y=\"0\"/><xdr:ext cx=\"1\" cy=\"1\"/><xdr:sp><xdr:nvSpPr><xdr:cNvPr id=\"1\" name=\"a\"/><xdr:cNvSpPr/>"
        "</xdr:nvSpPr><xdr:spPr><a:effectDag>";
    // Room is reserved ahead, so that the text for a depth of 100000 is not regrown piece by
    // piece; the count only affects allocation, not the text built.
    text.reserve(text.size() + depth * 20 + 200);
    // Level i opens an alphaMod as well as its container when i % 3 == 2, that is at levels 2, 5,
    // 8 and so on.
    for (std::size_t i = 0; i < depth; ++i) text += i % 3 == 2 ? "<a:alphaMod><a:cont>" : "<a:cont>";
    text += "<a:grayscl/>";
    // Counts i down from depth - 1 to 0, so the closing tags mirror the opening ones: level 2
    // closes "</a:cont></a:alphaMod>" before levels 1 and 0 close their containers.
    for (std::size_t i = depth; i-- > 0;) text += i % 3 == 2 ? "</a:cont></a:alphaMod>" : "</a:cont>";
    // The anchor is closed with the clientData it holds after the shape.
    text += "</a:effectDag></xdr:spPr></xdr:sp><xdr:clientData/></xdr:absoluteAnchor></xdr:wsDr>";
    return text;
}

// Sixty levels, alphaMods included, must read, write and read again with nothing lost.
TEST(DrawingEffectGraphs, NestingWithinTheLimitsReadsAndWritesBack)
{
    const std::string text = nestedGraph(60);
    d::c_wsDr drawing;
    nimb::c_error_record error;
    // The drawing is read from the bytes in place; a refused item is streamed into the failure
    // message.
    ASSERT_EQ(ok, drawing.unmarshal(text.data(), text.size(), &error)) << error.item;
    std::string out;
    ASSERT_EQ(ok, drawing.marshal(out));
    d::c_wsDr again;
    // The first writing is read again without an error record; only the code is checked.
    ASSERT_EQ(ok, again.unmarshal(out.data(), out.size()));
    std::string twice;
    ASSERT_EQ(ok, again.marshal(twice));
    // Identical writings show the nesting survives reading and writing unchanged.
    EXPECT_EQ(out, twice);
    // Counts the open tags "<a:cont>": the search restarts one byte past each hit, and an empty
    // "<a:cont/>" would not match. Sixty levels give exactly sixty, since each level opens one
    // container and effectDag is not counted.
    std::size_t containers = 0;
    for (std::string::size_type at = 0; (at = twice.find("<a:cont>", at)) != std::string::npos; ++at) ++containers;
    EXPECT_EQ(60u, containers);
}

// A depth of 100000 must not read: the reading has to return an error.
TEST(DrawingEffectGraphs, HostileDepthFailsTheReading)
{
    const std::string text = nestedGraph(100000);
    d::c_wsDr drawing;
    nimb::c_error_record error;
    // The depth of the text, not its size, is what is expected to stop the reading.
    EXPECT_NE(ok, drawing.unmarshal(text.data(), text.size(), &error));
    // The error record carries a failing code as well as the return value.
    EXPECT_NE(ok, error.code);
}

// ---------------------------------------------------------------------------
// Camera, light rig, bevel, the points of a backdrop: their values at their
// bounds, and the defaults they hold but do not write

TEST(DrawingThreeD, Cases)
{
    // A camera's view, zoom and preset, a turn's angles, a bevel's size and preset, and a point's
    // or vector's coordinates are carried as read even past their ranges or lists. A second turn
    // in one camera is dropped. Contour and extrusion colours are written extrusion first. An
    // extrusion colour read with both tags and no colour is written as an empty element.
    const std::vector<Case> cases = {
        {"camera of a preset only", create_object<d::c_CT_Camera>, "<a:camera prst=\"perspectiveFront\"/>",
         ok, "", "="},
        {"camera of its widest view", create_object<d::c_CT_Camera>,
         "<a:camera prst=\"obliqueTop\" fov=\"10800000\" zoom=\"2147483647\"/>", ok, "", "="},
        {"camera of a wider view", create_object<d::c_CT_Camera>, "<a:camera prst=\"obliqueTop\" fov=\"10800001\"/>",
         nimb::e_no_error, "", "="},
        {"camera of a zoom past its range", create_object<d::c_CT_Camera>,
         "<a:camera prst=\"obliqueTop\" zoom=\"2147483648\"/>", nimb::e_no_error, "", "="},
        {"camera of no preset name", create_object<d::c_CT_Camera>, "<a:camera prst=\"fisheye\"/>", ok, "", "="},
        {"camera turned", create_object<d::c_CT_Camera>,
         "<a:camera prst=\"orthographicFront\"><a:rot lat=\"0\" lon=\"0\" rev=\"0\"/></a:camera>", ok, "", "="},
        {"camera turned twice", create_object<d::c_CT_Camera>,
         "<a:camera prst=\"orthographicFront\"><a:rot lat=\"0\" lon=\"0\" rev=\"0\"/><a:rot lat=\"0\" lon=\"0\" "
         "rev=\"0\"/></a:camera>",
         ok, "", "<a:camera prst=\"orthographicFront\"><a:rot lat=\"0\" lon=\"0\" rev=\"0\"/></a:camera>"},
        {"turn at its last value", create_object<d::c_CT_SphereCoords>,
         "<a:rot lat=\"21599999\" lon=\"0\" rev=\"1\"/>", ok, "", "="},
        {"turn of a negative latitude", create_object<d::c_CT_SphereCoords>, "<a:rot lat=\"-1\" lon=\"0\" rev=\"0\"/>",
         nimb::e_no_error, "", "="},
        {"turn without its revolution", create_object<d::c_CT_SphereCoords>, "<a:rot lat=\"0\" lon=\"0\"/>", ok,
         "", "="},
        {"light rig turned", create_object<d::c_CT_LightRig>,
         "<a:lightRig rig=\"brightRoom\" dir=\"br\"><a:rot lat=\"1\" lon=\"2\" rev=\"3\"/></a:lightRig>", ok, "", "="},
        {"light from the centre", create_object<d::c_CT_LightRig>, "<a:lightRig rig=\"flat\" dir=\"ctr\"/>", ok,
         "", "="},
        {"light rig without its direction", create_object<d::c_CT_LightRig>, "<a:lightRig rig=\"flat\"/>", ok,
         "", "="},
        {"bevel of no width", create_object<d::c_CT_Bevel>, "<a:bevelT w=\"0\"/>", ok, "", "="},
        {"bevel of a negative height", create_object<d::c_CT_Bevel>, "<a:bevelT h=\"-1\"/>", nimb::e_no_error, "", "="},
        {"bevel of no preset name", create_object<d::c_CT_Bevel>, "<a:bevelB prst=\"Circle\"/>", ok, "", "="},
        {"point at the bottom of the range", create_object<d::c_CT_Point3D>,
         "<a:anchor x=\"-27273042329600\" y=\"-27273042329600\" z=\"-27273042329600\"/>", ok, "", "="},
        {"point below the range", create_object<d::c_CT_Point3D>, "<a:anchor x=\"-27273042329601\" y=\"0\" z=\"0\"/>",
         nimb::e_no_error, "", "="},
        {"point without its depth", create_object<d::c_CT_Point3D>, "<a:anchor x=\"0\" y=\"0\"/>", ok,
         "", "="},
        {"vector above the range", create_object<d::c_CT_Vector3D>, "<a:norm dx=\"0\" dy=\"0\" dz=\"27273042316901\"/>",
         nimb::e_no_error, "", "="},
        {"vector without its depth", create_object<d::c_CT_Vector3D>, "<a:up dx=\"0\" dy=\"1\"/>", ok,
         "", "="},
        {"shape of contour and extrusion colours", create_object<d::c_CT_Shape3D>,
         "<a:sp3d contourW=\"12700\"><a:extrusionClr><a:prstClr val=\"grey\"/></a:extrusionClr><a:contourClr>"
         "<a:schemeClr val=\"bg2\"><a:lumMod val=\"50000\"/></a:schemeClr></a:contourClr></a:sp3d>",
         ok, "", "="},
        {"shape of an extrusion colour of none", create_object<d::c_CT_Shape3D>,
         "<a:sp3d><a:extrusionClr></a:extrusionClr></a:sp3d>", ok, "", "<a:sp3d><a:extrusionClr/></a:sp3d>"},
        {"shape with its colours swapped", create_object<d::c_CT_Shape3D>,
         "<a:sp3d><a:contourClr><a:prstClr val=\"red\"/></a:contourClr><a:extrusionClr><a:prstClr val=\"red\"/>"
         "</a:extrusionClr></a:sp3d>",
         ok, "", "<a:sp3d><a:extrusionClr><a:prstClr val=\"red\"/></a:extrusionClr><a:contourClr>"
         "<a:prstClr val=\"red\"/></a:contourClr></a:sp3d>"},
    };
    // Runs every three-dimensional case.
    check(cases);
    // Defaults held, not written.
    d::c_CT_Camera camera;
    // A new camera's zoom value holds 100000 though nothing was read or set.
    EXPECT_EQ(100000u, camera.zoom.value);
    d::c_CT_Bevel bevel;
    // A new bevel's width value holds 76200 in the same way.
    EXPECT_EQ(76200u, bevel.w.value);
    // Its preset holds nothing: has reports whether a value was given.
    EXPECT_FALSE(bevel.prst.has());
    // The width is not written although its value is 76200: a value that only holds its default is
    // left out of the writing, so a new bevel writes as an empty element.
    EXPECT_EQ("<a:bevelT/>", drawing_test::written(bevel, "a:bevelT"));
}
