// The generator's features on a small table of their own (features.schema):
// element groups read and written in place, repeated sequences of several
// particles, empty, simple-typed and kept choice alternatives, kept unknown
// elements of the own namespace, length facets, bounds of doubles, a class
// that extends another, content that may be absent as a whole, values kept
// outside their type where the engine only carries them,
// and booleans kept in the form read.
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "element_cases.h"
#include "ooxml/features.h"
#include "ooxml/features2.h"
#include "test_support.h"

namespace {

using celvo::test::flat;

const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

template <class Root>
std::string written(const Root& root)
{
    std::string out;
    EXPECT_EQ(nimb::e_no_error, root.marshal(out, nullptr));
    return flat(out);
}

// Reads a document of one of the roots; the code, the error item and the
// element of a refused attribute, and the values read as not given.
struct Outcome {
    nimb::enimb_error code;
    std::string item;
    std::string output;  // written back, when read
    std::string element;
    nimb::c_unread_values unread;
};

template <class Root>
Outcome readAndWrite(const std::string& doc)
{
    Root root;
    nimb::c_error_record info;
    Outcome o{root.unmarshal(doc.data(), doc.size(), &info), info.item, "", info.value_element, info.unread};
    if (o.code == nimb::e_no_error) o.output = written(root);
    return o;
}

// An object of a root read from a document that reads without error.
template <class Root>
Root readRoot(const std::string& doc)
{
    Root root;
    EXPECT_EQ(nimb::e_no_error, root.unmarshal(doc.data(), doc.size())) << doc;
    return root;
}

// What a reading without error read as not given: the one attribute `item`
// names ("@name"), whose value is none of its type's where the engine acts
// on it, or nothing ("").
void expectUnread(const Outcome& o, const char* item)
{
    if (*item) {
        EXPECT_EQ(1u, o.unread.count);
        EXPECT_EQ(item, "@" + o.unread.attribute);
    } else {
        EXPECT_EQ(0u, o.unread.count) << o.unread.attribute;
    }
}

Outcome byRoot(const std::string& doc)
{
    if (doc.compare(0, 8, "<drawing") == 0) return readAndWrite<feat::c_drawing>(doc);
    if (doc.compare(0, 8, "<wrapper") == 0) return readAndWrite<feat::c_wrapper>(doc);
    if (doc.compare(0, 4, "<bag") == 0) return readAndWrite<feat::c_bag>(doc);
    if (doc.compare(0, 5, "<rule") == 0) return readAndWrite<feat::c_rule>(doc);
    if (doc.compare(0, 6, "<tally") == 0) return readAndWrite<feat::c_tally>(doc);
    if (doc.compare(0, 6, "<frame") == 0) return readAndWrite<feat::c_frame>(doc);
    if (doc.compare(0, 6, "<props") == 0) return readAndWrite<feat::c_props>(doc);
    if (doc.compare(0, 7, "<holder") == 0) return readAndWrite<feat::c_holder>(doc);
    if (doc.compare(0, 7, "<switch") == 0) return readAndWrite<feat::c_switch>(doc);
    if (doc.compare(0, 5, "<mark") == 0) return readAndWrite<feat::c_mark>(doc);
    if (doc.compare(0, 6, "<board") == 0) return readAndWrite<feat::c_board>(doc);
    if (doc.compare(0, 6, "<label") == 0) return readAndWrite<feat::c_label>(doc);
    return readAndWrite<feat::c_shape>(doc);
}

// A document of one of the roots, the code its reading gives and the error
// item (for a reading without error, the attribute read as not given, or
// nothing).
struct DocCase {
    const char* what;
    std::string doc;
    nimb::enimb_error code;
    const char* item;
};

std::string shape(const std::string& attributes, const std::string& content = "")
{
    return "<shape xmlns=\"urn:feat\"" + attributes + ">" + content + "</shape>";
}

TEST(GeneratedFeatures, ValueFacetsAndStructureOnReading)
{
    const std::vector<DocCase> cases = {
        {"code of two characters", shape(" code=\"ab\""), nimb::e_no_error, ""},
        {"code of one character", shape(" code=\"a\""), nimb::e_length_too_short, "@code"},
        {"code of five characters", shape(" code=\"abcde\""), nimb::e_length_too_long, "@code"},
        {"a character outside the BMP counts once", shape(" code=\"a\xF0\x9F\x98\x80\x62\xC3\xA9\""), nimb::e_no_error,
         ""},
        {"fixed of three characters", shape(" fixed=\"\xC3\xA9\x31\x32\""), nimb::e_no_error, ""},
        {"fixed of two characters", shape(" fixed=\"ab\""), nimb::e_length_too_short, "@fixed"},
        {"fixed of four characters", shape(" fixed=\"abcd\""), nimb::e_length_too_long, "@fixed"},
        {"ratio at its inclusive minimum", shape(" ratio=\"0\""), nimb::e_no_error, ""},
        {"ratio below its exclusive maximum", shape(" ratio=\"0.999\""), nimb::e_no_error, ""},
        // A number the engine acts on and a file may leave out reads as not
        // given where it is none of its type's (counted for the load's
        // warning).
        {"ratio at its exclusive maximum", shape(" ratio=\"1\""), nimb::e_no_error, "@ratio"},
        {"ratio in exponent form above", shape(" ratio=\"1e3\""), nimb::e_no_error, "@ratio"},
        {"ratio below its minimum", shape(" ratio=\"-0.1\""), nimb::e_no_error, "@ratio"},
        {"ratio NaN is outside", shape(" ratio=\"NaN\""), nimb::e_no_error, "@ratio"},
        {"ratio not a number", shape(" ratio=\"half\""), nimb::e_no_error, "@ratio"},
        {"level of the enumeration", shape(" level=\"high\""), nimb::e_no_error, ""},
        {"level not of the enumeration", shape(" level=\"mid\""), nimb::e_not_an_enumeration, "@level"},
        {"level of the enumeration but too long", shape(" level=\"highest\""), nimb::e_length_too_long, "@level"},
        {"simple-typed alternative checked", shape("", "<text>a</text>"), nimb::e_length_too_short, "text"},
        {"two fills", shape("", "<noFill/><noFill/>"), nimb::e_no_error, ""},
        {"fill after the items of the sequence", shape("", "<gd x=\"1\" y=\"1\"/><noFill/>"),
         nimb::e_no_error, ""},
        {"item of a sequence missing an attribute", shape("", "<gd x=\"1\"/>"), nimb::e_required_attribute_missing,
         "@y"},
        {"anchor pair without its end", "<drawing xmlns=\"urn:feat\"><two><from x=\"1\" y=\"1\"/></two></drawing>",
         nimb::e_mandatory_element_missing, "to"},
        {"anchor pair without its start, which is only carried",
         "<drawing xmlns=\"urn:feat\"><two><to x=\"1\" y=\"1\"/></two></drawing>", nimb::e_no_error, ""},
        {"unknown element of the own namespace kept among the anchors",
         "<drawing xmlns=\"urn:feat\"><one x=\"1\" y=\"1\"/><three/></drawing>", nimb::e_no_error, ""},
        {"empty drawing", "<drawing xmlns=\"urn:feat\"/>", nimb::e_no_error, ""},
        {"wrapper without its own content", "<wrapper xmlns=\"urn:feat\" extra=\"e\"/>", nimb::e_no_error, ""},
        {"wrapper with the shape's note out of order",
         "<wrapper xmlns=\"urn:feat\"><note>n</note><noFill/></wrapper>", nimb::e_no_error, ""},
        {"wrapper checks the shape's attributes", "<wrapper xmlns=\"urn:feat\" code=\"x\"/>", nimb::e_length_too_short,
         "@code"},
        {"three formulas", "<rule xmlns=\"urn:feat\"><formula>1</formula><formula/><formula>3</formula></rule>",
         nimb::e_no_error, ""},
        {"a fourth formula is left over",
         "<rule xmlns=\"urn:feat\"><formula>1</formula><formula/><formula>3</formula><formula>4</formula></rule>",
         nimb::e_no_error, ""},
        {"bag keeps an unknown element of its namespace",
         "<bag xmlns=\"urn:feat\"><item x=\"1\" y=\"1\"/><later/></bag>", nimb::e_no_error, ""},
        {"a type of the other table checked", "<tally xmlns=\"urn:feat\" level=\"mid\"/>", nimb::e_not_an_enumeration,
         "@level"},
        {"an integer type with its own range check", "<tally xmlns=\"urn:feat\" count=\"100\"/>", nimb::e_no_error,
         "@count"},
        {"a class of the other table checked", "<tally xmlns=\"urn:feat\"><at x=\"1\"/></tally>",
         nimb::e_required_attribute_missing, "@y"},
        // (An element out of its place, after the generic reader has gone
        // past its position, is read there and checked.)
        {"the generic reader after the hand-read part",
         "<tally xmlns=\"urn:feat\"><tick/><note>a</note><at x=\"1\" y=\"2\"/></tally>", nimb::e_no_error, ""},
        {"an element out of its place checked", "<tally xmlns=\"urn:feat\"><tick/><note>a</note><at/></tally>",
         nimb::e_required_attribute_missing, "@x"},
        {"a base of the other table checked", "<frame xmlns=\"urn:feat\" label=\"l\" x=\"1\"/>",
         nimb::e_required_attribute_missing, "@y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = byRoot(c.doc);
        EXPECT_EQ(c.code, o.code);
        if (c.code != nimb::e_no_error && *c.item) {
            EXPECT_EQ(c.item, o.item);
        }
        if (c.code == nimb::e_no_error) expectUnread(o, c.item);
    }
}

TEST(GeneratedFeatures, DocumentsWrittenBackAsRead)
{
    const std::vector<std::string> documents = {
        // Anchors of each alternative, the kept one in its place.
        "<drawing xmlns=\"urn:feat\" xmlns:z=\"urn:z\"><one x=\"1\" y=\"2\"/><z:pic a=\"1\"><z:b/></z:pic>"
        "<two><from x=\"1\" y=\"1\"/><to x=\"2\" y=\"2\"/></two></drawing>",
        // A fill of text, items of several particles, an extension.
        shape(" code=\"ab\" fixed=\"abc\" ratio=\"0.5\" level=\"low\"",
              "<text>xy</text><gd x=\"0\" y=\"0\"/><label>a</label><gd x=\"1\" y=\"1\"/><label>b</label><label>c</label>"
              "<extLst><ext uri=\"u\"><q:e xmlns:q=\"urn:q\"/></ext></extLst>"),
        shape("", "<noFill/><gd x=\"0\" y=\"0\"/>"),
        shape("", "<solid x=\"5\" y=\"6\"/>"),
        "<wrapper xmlns=\"urn:feat\" code=\"ab\" extra=\"e\"><solid x=\"1\" y=\"2\"/><gd x=\"0\" y=\"0\"/>"
        "<note>n</note></wrapper>",
        "<bag xmlns=\"urn:feat\"><item x=\"1\" y=\"1\"/><later k=\"v\"><deeper/></later><item x=\"2\" y=\"2\"/>"
        "<last/></bag>",
        "<rule xmlns=\"urn:feat\" xmlns:z=\"urn:z\"><formula>A1&lt;2</formula><z:x/><formula>B2</formula></rule>",
        // A foreign element between the items of a sequence stays there.
        shape(" xmlns:z=\"urn:z\"", "<gd x=\"0\" y=\"0\"/><z:between/><gd x=\"1\" y=\"1\"/>"),
        // Classes of the two tables in each other.
        "<tally xmlns=\"urn:feat\" level=\"high\" count=\"99\"><tick/><tick/><at x=\"1\" y=\"2\"/><note>n</note>"
        "</tally>",
        "<bag xmlns=\"urn:feat\"><item x=\"1\" y=\"1\"/><tally><tick/></tally></bag>",
        "<frame xmlns=\"urn:feat\" x=\"1\" y=\"2\" label=\"l\"/>",
    };
    for (const auto& d : documents) {
        SCOPED_TRACE(d);
        Outcome o = byRoot(d);
        ASSERT_EQ(nimb::e_no_error, o.code) << o.item;
        EXPECT_EQ(kDecl + d, o.output);
    }
}

TEST(GeneratedFeatures, MembersHoldWhatWasRead)
{
    feat::c_drawing drawing;
    const std::string d =
        "<drawing xmlns=\"urn:feat\" xmlns:z=\"urn:z\"><one x=\"1\" y=\"2\"/><z:pic/><two><from x=\"1\" y=\"1\"/>"
        "<to x=\"2\" y=\"2\"/></two></drawing>";
    ASSERT_EQ(nimb::e_no_error, drawing.unmarshal(d.data(), d.size()));
    ASSERT_EQ(3u, drawing.EG_Anchor.size());
    EXPECT_EQ(0u, drawing.EG_Anchor.at(0)->choice.which());
    EXPECT_EQ(2u, drawing.EG_Anchor.at(1)->choice.which());
    EXPECT_EQ(1u, drawing.EG_Anchor.at(2)->choice.which());
    EXPECT_EQ("<z:pic/>", static_cast<nimb::c_any_element*>(drawing.EG_Anchor.at(1)->choice.object())->info.text);

    feat::c_shape s;
    const std::string t = shape("", "<text>xyz</text><gd x=\"0\" y=\"0\"/><label>a</label><label>b</label>");
    ASSERT_EQ(nimb::e_no_error, s.unmarshal(t.data(), t.size()));
    ASSERT_TRUE(s.EG_Fill.has());
    EXPECT_EQ(u"xyz", s.EG_Fill.peek()->get_text()->content.value);
    ASSERT_EQ(2u, s.inner_CT_Shape.size());
    EXPECT_TRUE(s.inner_CT_Shape.at(0)->gd.has());
    EXPECT_EQ(u"a", s.inner_CT_Shape.at(0)->label.value);
    EXPECT_FALSE(s.inner_CT_Shape.at(1)->gd.has());
    EXPECT_EQ(u"b", s.inner_CT_Shape.at(1)->label.value);

    feat::c_wrapper w;
    const std::string u = "<wrapper xmlns=\"urn:feat\" code=\"ab\" extra=\"e\"><noFill/><note>n</note></wrapper>";
    ASSERT_EQ(nimb::e_no_error, w.unmarshal(u.data(), u.size()));
    EXPECT_EQ(u"ab", w.code.value);
    EXPECT_EQ(u"e", w.extra.value);
    EXPECT_EQ(u"n", w.note.value);
    EXPECT_EQ(0u, w.EG_Fill.peek()->choice.which());
    EXPECT_STREQ("CT_Wrapper", w.descriptor().type_name);
    std::unique_ptr<nimb::c_binding> copy(w.clone());
    EXPECT_STREQ("CT_Wrapper", copy->descriptor().type_name);
}

TEST(GeneratedFeatures, HandWrittenMemberAcrossTables)
{
    feat::c_bag bag;
    const std::string d = "<bag xmlns=\"urn:feat\"><tally count=\"1\"><tick/><tick></tick><tick/><note>n</note></tally></bag>";
    ASSERT_EQ(nimb::e_no_error, bag.unmarshal(d.data(), d.size()));
    ASSERT_TRUE(bag.tally.has());
    EXPECT_EQ(3u, bag.tally.peek()->ticks.count);
    EXPECT_EQ(u"n", bag.tally.peek()->note.value);
    // The member is copied with its class.
    feat::c_bag copy = bag;
    copy.get_tally()->ticks.count = 1;
    EXPECT_EQ(3u, bag.tally.peek()->ticks.count);
    // A document read keeps the declarations it had.
    EXPECT_EQ(kDecl + "<bag xmlns=\"urn:feat\"><tally count=\"1\"><tick/><note>n</note></tally></bag>",
              written(feat::c_bag(copy)));
}

TEST(GeneratedFeatures, ContentThatMayBeAbsentMayBeEmpty)
{
    // Content whose every part may stand absent asks for nothing, written as
    // an empty-element tag or with an end tag; content that asks for an
    // element still does.
    struct Case {
        const char* what;
        std::string doc;
        nimb::enimb_error code;
        const char* written;  // (after the declaration; null: as read)
    };
    const std::vector<Case> cases = {
        {"properties none of which is given", "<props xmlns=\"urn:feat\"/>", nimb::e_no_error, nullptr},
        {"properties none of which is given, with an end tag", "<props xmlns=\"urn:feat\"></props>", nimb::e_no_error,
         "<props xmlns=\"urn:feat\"/>"},
        {"properties given", "<props xmlns=\"urn:feat\"><size>ab</size><bold x=\"1\" y=\"2\"/><size>cd</size></props>",
         nimb::e_no_error, nullptr},
        {"a group and a sequence that hold nothing", "<holder xmlns=\"urn:feat\"/>", nimb::e_no_error, nullptr},
        {"a group and a sequence that hold nothing, with an end tag", "<holder xmlns=\"urn:feat\"></holder>",
         nimb::e_no_error, "<holder xmlns=\"urn:feat\"/>"},
        {"a group and a sequence that hold items",
         "<holder xmlns=\"urn:feat\"><first x=\"1\" y=\"1\"/><second x=\"2\" y=\"2\"/><item x=\"3\" y=\"3\"/></holder>",
         nimb::e_no_error, nullptr},
        {"a pair without its points", "<drawing xmlns=\"urn:feat\"><two/></drawing>", nimb::e_unexpected_empty_element,
         nullptr},
        {"a pair without its points, with an end tag", "<drawing xmlns=\"urn:feat\"><two></two></drawing>",
         nimb::e_mandatory_element_missing, nullptr},
        // (A start the engine only carries is written back as read: absent.)
        {"a pair without its start", "<drawing xmlns=\"urn:feat\"><two><to x=\"1\" y=\"2\"/></two></drawing>",
         nimb::e_no_error, nullptr},
        {"an extension without its element, in either form",
         "<shape xmlns=\"urn:feat\"><extLst><ext uri=\"u\"></ext><ext uri=\"v\"/></extLst></shape>", nimb::e_no_error,
         "<shape xmlns=\"urn:feat\"><extLst><ext uri=\"u\"/><ext uri=\"v\"/></extLst></shape>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = byRoot(c.doc);
        EXPECT_EQ(c.code, o.code) << o.item;
        if (c.code == nimb::e_no_error) {
            EXPECT_EQ(kDecl + (c.written ? std::string(c.written) : c.doc), o.output);
        }
    }
}

TEST(GeneratedFeatures, ValuesOnlyCarriedKeepWhatTheirTypeRefuses)
{
    // A value outside its type (its enumeration, patterns, length or
    // range, or no number at all) is refused where the engine acts on it,
    // and kept as its text where it only carries it.
    const std::vector<DocCase> cases = {
        {"an acted-on enumeration refuses another value", shape(" level=\"mid\""), nimb::e_not_an_enumeration,
         "@level"},
        {"a carried enumeration keeps another value", shape(" grade=\"mid\""), nimb::e_no_error, ""},
        {"a carried enumeration keeps its length", shape(" grade=\"highest\""), nimb::e_no_error, ""},
        {"an acted-on pattern refuses another value", shape(" id=\"{0a1b2c3d-0000-0000-0000-000000000000}\""),
         nimb::e_no_pattern_matched, "@id"},
        {"a carried pattern keeps another value", shape(" tag=\"{0a1b2c3d-0000-0000-0000-000000000000}\""),
         nimb::e_no_error, ""},
        {"a type of the other table acted on", "<tally xmlns=\"urn:feat\" level=\"mid\"/>",
         nimb::e_not_an_enumeration, "@level"},
        {"a type of the other table carried", "<tally xmlns=\"urn:feat\" grade=\"mid\"/>", nimb::e_no_error, ""},
        {"a type of the other table carried keeps its length", "<tally xmlns=\"urn:feat\" grade=\"middle\"/>",
         nimb::e_no_error, ""},
        // A number the engine acts on reads as not given outside its type,
        // and is counted so; one it only carries keeps its text, whatever it
        // is, in either table, and is not counted. Both go back as read.
        {"an acted-on number reads a value past its range as not given", shape(" ratio=\"1\""), nimb::e_no_error,
         "@ratio"},
        {"a carried number keeps a value past its range", shape(" share=\"1\""), nimb::e_no_error, ""},
        {"a carried number keeps a value below its range", shape(" share=\"-0.1\""), nimb::e_no_error, ""},
        {"a carried number keeps a text that is no number", shape(" share=\"half\""), nimb::e_no_error, ""},
        {"a carried number of the other table past its check", "<tally xmlns=\"urn:feat\" total=\"100\"/>",
         nimb::e_no_error, ""},
        {"a carried number of the other table in letters", "<tally xmlns=\"urn:feat\" total=\"many\"/>",
         nimb::e_no_error, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = byRoot(c.doc);
        EXPECT_EQ(c.code, o.code);
        if (c.code != nimb::e_no_error) {
            EXPECT_EQ(c.item, o.item);
        } else {
            // The value written back as read.
            const std::string attribute = c.doc.substr(c.doc.rfind(' '), c.doc.find('>') - c.doc.rfind(' '));
            EXPECT_NE(std::string::npos, o.output.find(attribute)) << o.output;
            expectUnread(o, c.item);
        }
    }
    feat::c_shape s;
    const std::string d = shape(" grade=\"none\"");
    ASSERT_EQ(nimb::e_no_error, s.unmarshal(d.data(), d.size()));
    EXPECT_EQ(u"none", nimb::c_carried_storage::value(s.grade));
}

TEST(GeneratedFeatures, RequiredAttributesOnlyCarriedMayBeLeftOut)
{
    // A required attribute the engine acts on is refused when missing,
    // named with its element; one it only carries, of any type, may be
    // left out, and is written back as read.
    auto mark = [](const std::string& attributes) { return "<mark xmlns=\"urn:feat\"" + attributes + "/>"; };
    const std::vector<DocCase> cases = {
        {"every attribute", mark(" place=\"1\" size=\"2\" name=\"n\" level=\"low\" cells=\"A1 B2\""), nimb::e_no_error,
         ""},
        {"a number left out", mark(" place=\"1\" name=\"n\" level=\"low\" cells=\"A1\""), nimb::e_no_error, ""},
        {"a text left out", mark(" place=\"1\" size=\"2\" level=\"low\" cells=\"A1\""), nimb::e_no_error, ""},
        {"a value of an enumeration left out", mark(" place=\"1\" size=\"2\" name=\"n\" cells=\"A1\""),
         nimb::e_no_error, ""},
        {"a list left out", mark(" place=\"1\" size=\"2\" name=\"n\" level=\"low\""), nimb::e_no_error, ""},
        {"every carried one left out", mark(" place=\"1\""), nimb::e_no_error, ""},
        {"a carried number that is no number", mark(" place=\"1\" size=\"big\""), nimb::e_no_error, ""},
        {"a carried value outside its enumeration", mark(" place=\"1\" level=\"mid\""), nimb::e_no_error, ""},
        {"a list kept as read", mark(" place=\"1\" cells=\" A1  B2 \""), nimb::e_no_error, ""},
        {"the acted-on one left out", mark(" size=\"2\" name=\"n\" level=\"low\" cells=\"A1\""),
         nimb::e_required_attribute_missing, "@place"},
        {"the acted-on one left out, and every other", mark(""), nimb::e_required_attribute_missing, "@place"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = byRoot(c.doc);
        EXPECT_EQ(c.code, o.code);
        if (c.code == nimb::e_no_error) {
            EXPECT_EQ(kDecl + c.doc, o.output);
        } else {
            EXPECT_EQ(c.item, o.item);
            EXPECT_EQ("mark", o.element);
        }
    }
    // The engine reads a carried number only with whether it was given.
    const auto m = readRoot<feat::c_mark>(mark(" place=\"1\""));
    EXPECT_EQ(nullptr, m.size.find());
    EXPECT_EQ(9, m.size.value_or(9));
    EXPECT_FALSE(m.name.has());
    const auto given = readRoot<feat::c_mark>(mark(" place=\"1\" size=\"2\" name=\"n\""));
    ASSERT_NE(nullptr, given.size.find());
    EXPECT_EQ(2, *given.size.find());
    EXPECT_EQ(u"n", given.name.value_or(u""));
}

TEST(GeneratedFeatures, ValuesAreActedOnWhereTheyStand)
{
    // One class, a mark, at two places: the engine acts on the board's
    // marks, which are checked as their lines ask, and only carries a note
    // and all it holds, which is read as it stands and written back as
    // read, at any depth, in the branch of a block too; a value there that
    // is none of its type's is not counted for the load's warning.
    auto board = [](const std::string& content) {
        return "<board xmlns=\"urn:feat\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">" +
               content + "</board>";
    };
    auto block = [](const std::string& item) {
        return "<mc:AlternateContent><mc:Fallback>" + item + "</mc:Fallback></mc:AlternateContent>";
    };
    const std::vector<DocCase> cases = {
        {"a mark on the board", board("<mark place=\"1\"/>"), nimb::e_no_error, ""},
        {"a mark on the board without its place", board("<mark size=\"2\"/>"), nimb::e_required_attribute_missing,
         "@place"},
        {"a mark on the board whose place is no number", board("<mark place=\"one\"/>"),
         nimb::e_invalid_value_format, "@place"},
        {"a mark on the board in a block, without its place", board(block("<mark/>")),
         nimb::e_required_attribute_missing, "@place"},
        {"a mark in a note without its place", board("<note><mark size=\"2\"/></note>"), nimb::e_no_error, ""},
        {"a mark in a note whose place is no number", board("<note><mark place=\"one\"/></note>"), nimb::e_no_error,
         ""},
        {"a mark in a note in a block, without its place", board("<note>" + block("<mark/>") + "</note>"),
         nimb::e_no_error, ""},
        {"a note without the point it asks for, its own number none", board("<note ratio=\"half\"/>"),
         nimb::e_no_error, ""},
        {"a note's point without what a point asks", board("<note><point x=\"a\"/></note>"), nimb::e_no_error, ""},
        {"a mark in a note, then the board's point without what a point asks",
         board("<note><mark/></note><last x=\"1\"/>"), nimb::e_required_attribute_missing, "@y"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = byRoot(c.doc);
        EXPECT_EQ(c.code, o.code) << o.item;
        if (c.code != nimb::e_no_error) {
            EXPECT_EQ(c.item, o.item);
            EXPECT_EQ(c.item == std::string("@y") ? "last" : "mark", o.element);
        } else {
            EXPECT_EQ(kDecl + c.doc, o.output);
            expectUnread(o, c.item);
        }
    }
}

TEST(GeneratedFeatures, RequiredValuesWhoseAbsenceHasAMeaningMayBeLeftOut)
{
    // A required attribute the engine acts on whose absence the peers read
    // as its default (absent=warn) may be left out where the engine acts on
    // it: the element is read as it stands, the attribute not given, each
    // one left out counted for the load's warning (the first named), and it
    // is written back so. Where the engine only carries the element it is
    // no warning. A value given is checked as ever, and a required
    // attribute without the mark is still refused when left out.
    auto label = [](const std::string& attributes) { return "<label xmlns=\"urn:feat\"" + attributes + "/>"; };
    auto board = [](const std::string& content) {
        return "<board xmlns=\"urn:feat\" xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">" +
               content + "<last x=\"1\" y=\"2\"/></board>";
    };
    auto block = [](const std::string& item) {
        return "<mc:AlternateContent><mc:Fallback>" + item + "</mc:Fallback></mc:AlternateContent>";
    };
    struct Case {
        const char* what;
        std::string doc;
        nimb::enimb_error code;
        const char* item;       // the refused attribute, or the first left out
        std::size_t left_out;   // how many were counted
    };
    const std::vector<Case> cases = {
        {"every attribute", label(" anchor=\"1\" size=\"10.5\" text=\"t\" level=\"low\""), nimb::e_no_error, "", 0},
        {"the size left out", label(" anchor=\"1\" text=\"t\" level=\"low\""), nimb::e_no_error, "@size", 1},
        {"the text left out", label(" anchor=\"1\" size=\"10.5\" level=\"low\""), nimb::e_no_error, "@text", 1},
        {"the level left out", label(" anchor=\"1\" size=\"10.5\" text=\"t\""), nimb::e_no_error, "@level", 1},
        {"all three left out", label(" anchor=\"1\""), nimb::e_no_error, "@size", 3},
        {"an empty text is given", label(" anchor=\"1\" size=\"1\" text=\"\" level=\"low\""), nimb::e_no_error, "", 0},
        {"a size that is no number", label(" anchor=\"1\" size=\"big\""), nimb::e_invalid_value_format, "@size", 0},
        {"a level outside its enumeration", label(" anchor=\"1\" level=\"mid\""), nimb::e_not_an_enumeration,
         "@level", 0},
        {"the anchor left out", label(" size=\"1\" text=\"t\" level=\"low\""), nimb::e_required_attribute_missing,
         "@anchor", 0},
        {"a label on the board without its size", board("<label anchor=\"1\" text=\"t\" level=\"low\"/>"),
         nimb::e_no_error, "@size", 1},
        {"two labels on the board, in a block too",
         board("<label anchor=\"1\" size=\"2\" level=\"low\"/>" + block("<label anchor=\"2\"/>")), nimb::e_no_error,
         "@text", 4},
        {"a label in a note without any", board("<note><point x=\"1\" y=\"1\"/><label/></note>"), nimb::e_no_error,
         "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = byRoot(c.doc);
        EXPECT_EQ(c.code, o.code) << o.item;
        if (c.code != nimb::e_no_error) {
            EXPECT_EQ(c.item, o.item);
            EXPECT_EQ("label", o.element);
            continue;
        }
        EXPECT_EQ(kDecl + c.doc, o.output);
        EXPECT_EQ(c.left_out, o.unread.count);
        if (c.left_out == 0) continue;
        EXPECT_EQ(nimb::e_required_attribute_missing, o.unread.code);
        EXPECT_EQ(c.item, "@" + o.unread.attribute);
        EXPECT_EQ("label", o.unread.element);
        EXPECT_EQ("", o.unread.value);
    }
    // The engine reads such a value only with whether it was given.
    const auto without = readRoot<feat::c_label>(label(" anchor=\"1\""));
    EXPECT_EQ(nullptr, without.size.find());
    EXPECT_EQ(11.0, without.size.value_or(11));
    EXPECT_FALSE(without.text.has());
    const auto given = readRoot<feat::c_label>(label(" anchor=\"1\" size=\"10.5\" text=\"t\" level=\"high\""));
    ASSERT_NE(nullptr, given.size.find());
    EXPECT_EQ(10.5, *given.size.find());
    EXPECT_EQ(u"high", given.level.value_or(u""));
}

TEST(GeneratedFeatures, BooleansGoBackInTheFormRead)
{
    // Read as words, written as words; read as digits, written so.
    for (const std::string doc : {"<switch xmlns=\"urn:feat\" on=\"true\" off=\"false\"><flag>false</flag></switch>",
                                  "<switch xmlns=\"urn:feat\" on=\"1\" off=\"0\"><flag>1</flag></switch>",
                                  "<switch xmlns=\"urn:feat\" on=\"false\" off=\"1\"><flag>true</flag></switch>"}) {
        SCOPED_TRACE(doc);
        Outcome o = byRoot(doc);
        ASSERT_EQ(nimb::e_no_error, o.code) << o.item;
        EXPECT_EQ(kDecl + doc, o.output);
    }
    feat::c_switch s;
    const std::string d = "<switch xmlns=\"urn:feat\" on=\"true\" off=\"false\"/>";
    ASSERT_EQ(nimb::e_no_error, s.unmarshal(d.data(), d.size()));
    EXPECT_TRUE(s.on.value);
    EXPECT_TRUE(s.on.present);
    EXPECT_EQ(2u, sizeof s.on);
    // A value set to another is written as the applications write values,
    // 1 or 0; set back to the value read, it takes the form read again.
    s.set_on(false);
    s.set_off(false);  // (the value read: no change)
    EXPECT_EQ(kDecl + "<switch xmlns=\"urn:feat\" on=\"0\" off=\"false\"/>", written(s));
    s.set_on(true);
    EXPECT_EQ(kDecl + "<switch xmlns=\"urn:feat\" on=\"true\" off=\"false\"/>", written(s));
    // A copy keeps the form; a value no longer given forgets it.
    feat::c_switch copy = s;
    EXPECT_EQ(written(s), written(copy));
    s.unset_off();
    s.set_off(false);
    EXPECT_EQ(kDecl + "<switch xmlns=\"urn:feat\" on=\"true\" off=\"0\"/>", written(s));
    s.on.present = false;
    s.on.present = true;
    EXPECT_EQ(kDecl + "<switch xmlns=\"urn:feat\" on=\"1\" off=\"0\"/>", written(s));
    // A new object writes 1 and 0.
    feat::c_switch made;
    made.set_on(true);
    made.set_off(false);
    EXPECT_EQ(kDecl + "<switch xmlns:r=\"urn:rel\" xmlns=\"urn:feat\" on=\"1\" off=\"0\"/>", written(made));
}

TEST(GeneratedFeatures, CarriedBooleansKeepAnyText)
{
    // A boolean the engine only carries keeps whatever text it was given
    // and goes back as read, where it stood; one it acts on refuses any
    // text but a boolean's.
    const std::vector<DocCase> cases = {
        {"a carried attribute", "<switch xmlns=\"urn:feat\" off=\"undefined\"/>", nimb::e_no_error, ""},
        {"a carried attribute in capitals", "<switch xmlns=\"urn:feat\" off=\"TRUE\"/>", nimb::e_no_error, ""},
        {"a carried attribute that must be escaped", "<switch xmlns=\"urn:feat\" off=\"a &amp; &quot;b&quot;\"/>",
         nimb::e_no_error, ""},
        {"a carried attribute left empty", "<switch xmlns=\"urn:feat\" off=\"\"/>", nimb::e_no_error, ""},
        {"a carried attribute among others", "<switch xmlns=\"urn:feat\" on=\"1\" off=\"no\"><flag>1</flag></switch>",
         nimb::e_no_error, ""},
        {"an acted-on element", "<switch xmlns=\"urn:feat\"><flag>yes</flag></switch>", nimb::e_invalid_value_format,
         "flag"},
        {"an acted-on attribute", "<switch xmlns=\"urn:feat\" on=\"undefined\"/>", nimb::e_invalid_value_format,
         "@on"},
        {"an acted-on attribute in capitals", "<switch xmlns=\"urn:feat\" on=\"TRUE\"/>",
         nimb::e_invalid_value_format, "@on"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Outcome o = byRoot(c.doc);
        EXPECT_EQ(c.code, o.code) << o.item;
        if (c.code == nimb::e_no_error) EXPECT_EQ(kDecl + c.doc, o.output);
        else EXPECT_EQ(c.item, o.item);
    }
    // The text stands aside in the object and goes with a copy; a value
    // given replaces it. The holder takes a byte whatever it holds.
    feat::c_switch s;
    const std::string d = "<switch xmlns=\"urn:feat\" off=\"undefined\"/>";
    ASSERT_EQ(nimb::e_no_error, s.unmarshal(d.data(), d.size()));
    EXPECT_TRUE(s.off.has());
    EXPECT_EQ(nimb::c_carried_storage::other_form, nimb::c_carried_storage::form(s.off));
    ASSERT_NE(nullptr, s.kept());
    ASSERT_NE(nullptr, s.kept()->carried_text("off"));
    EXPECT_EQ("undefined", *s.kept()->carried_text("off"));
    EXPECT_EQ(1u, sizeof s.off);
    feat::c_switch copy = s;
    s.reset();
    EXPECT_EQ(kDecl + d, written(copy));
    copy.set_off(true);
    EXPECT_EQ(kDecl + "<switch xmlns=\"urn:feat\" off=\"1\"/>", written(copy));
    copy.unset_off();
    EXPECT_FALSE(copy.off.has());
}

// What a holder offers is checked when this file compiles: a value the
// engine acts on reads as its type, one it only carries has no read at all
// (neither get, nor a public value or flag), only a setter and whether it
// is held.
template <class H, class = void>
struct reads_get : std::false_type {};
template <class H>
struct reads_get<H, std::void_t<decltype(std::declval<const H&>().get())>> : std::true_type {};
template <class H, class = void>
struct reads_value : std::false_type {};
template <class H>
struct reads_value<H, std::void_t<decltype(std::declval<const H&>().value)>> : std::true_type {};
template <class H, class = void>
struct reads_present : std::false_type {};
template <class H>
struct reads_present<H, std::void_t<decltype(std::declval<const H&>().present)>> : std::true_type {};
template <class H>
constexpr bool reads_as_type = reads_get<H>::value || reads_value<H>::value || reads_present<H>::value;

static_assert(reads_as_type<decltype(feat::c_shape::level)> && reads_as_type<decltype(feat::c_shape::id)> &&
                  reads_as_type<decltype(feat::c_switch::on)> && reads_as_type<decltype(feat::c_switch::flag)>,
              "a value the engine acts on reads as its type");
static_assert(!reads_as_type<decltype(feat::c_shape::grade)> && !reads_as_type<decltype(feat::c_shape::tag)> &&
                  !reads_as_type<decltype(feat::c_switch::off)>,
              "a value the engine only carries has no read");
// A required attribute the engine only carries is read only with whether
// it was given (a value of an enumeration, or a list, not at all).
static_assert(reads_as_type<decltype(feat::c_mark::place)> && !reads_as_type<decltype(feat::c_mark::size)> &&
                  !reads_as_type<decltype(feat::c_mark::name)> && !reads_as_type<decltype(feat::c_mark::level)> &&
                  !reads_as_type<decltype(feat::c_mark::cells)>,
              "a required attribute the engine only carries is never read as if it were always there");
// What stands at a place the engine does not act on has no typed accessor
// either: a note's marks are not there to read, the board's are.
template <class H, class = void>
struct reads_items : std::false_type {};
template <class H>
struct reads_items<H, std::void_t<decltype(std::declval<const H&>().at(0))>> : std::true_type {};
static_assert(reads_items<decltype(feat::c_board::mark)>::value && !reads_items<decltype(feat::c_board::note)>::value,
              "what stands at a place the engine only carries has no read");
static_assert(std::is_same_v<decltype(std::declval<feat::c_switch&>().set_off(true)), int> &&
                  std::is_same_v<decltype(std::declval<const feat::c_switch&>().off.has()), bool>,
              "a carried value may be given, and asked whether it is held");

TEST(GeneratedFeatures, ObjectsBuiltInCode)
{
    // An anchor with nothing chosen writes nothing.
    feat::c_drawing drawing;
    drawing.EG_Anchor.append();
    feat::c_CT_Point* p = drawing.EG_Anchor.append()->get_one();
    p->set_x(3);
    p->set_y(4);
    EXPECT_EQ(kDecl + "<drawing xmlns:r=\"urn:rel\" xmlns=\"urn:feat\"><one x=\"3\" y=\"4\"/></drawing>", written(drawing));

    // The extended class writes the shape's attributes and children first.
    feat::c_wrapper w;
    w.set_extra(u"e");
    w.set_code(u"ab");
    w.get_EG_Fill()->get_noFill();
    w.note.set(u"n");
    feat::c_inner_CT_Shape* item = w.inner_CT_Shape.append();
    item->label.set(u"l");
    EXPECT_EQ(kDecl + "<wrapper xmlns:r=\"urn:rel\" xmlns=\"urn:feat\" code=\"ab\" extra=\"e\"><noFill/><label>l</label>"
                      "<note>n</note></wrapper>",
              written(w));

    // A fill with nothing chosen cannot be written.
    feat::c_shape s;
    s.get_EG_Fill();
    std::string out = "unchanged";
    nimb::c_error_record info;
    EXPECT_EQ(nimb::e_inappropriate_choice, s.marshal(out, &info));
    EXPECT_EQ("EG_Fill", info.item);
    EXPECT_EQ("unchanged", out);

    // Copies are independent.
    feat::c_wrapper copy = w;
    copy.inner_CT_Shape.at(0)->label.set(u"changed");
    copy.get_EG_Fill()->get_solid()->set_x(1);
    EXPECT_EQ(u"l", w.inner_CT_Shape.at(0)->label.value);
    EXPECT_EQ(0u, w.EG_Fill.peek()->choice.which());
    EXPECT_EQ(1u, copy.EG_Fill.peek()->choice.which());
}

}  // namespace
