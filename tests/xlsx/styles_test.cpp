// The styles part of an .xlsx book: the default stylesheet, custom number
// formats, colours, the default font; cell formats and fonts over their
// records; the book's format, date and colour operations.
#include "test_support.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "book_bytes.h"
#include "zip_forge.h"
#include "xlsx/book.h"
#include "xlsx/zip_package.h"
#include "celvo/IFontT.h"
#include "celvo/IFormatT.h"
#include "celvo/ISheetT.h"
#include "celvo/factory.h"
#include "xlsx/font.h"
#include "xlsx/format.h"
#include "xlsx/part_styles.h"

namespace celvo {
namespace {

std::string written(Styles& s)
{
    std::string out;
    s.serialize(out);
    return out;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

struct Book {
    XMLBookImplT* b = new XMLBookImplT();
    ~Book() { b->release(); }
    XMLBookImplT* operator->() const { return b; }
};

TEST(XlsxStyles, DefaultStylesheet)
{
    Styles s;
    const std::string x = written(s);
    for (const char* part : {"<fonts count=\"1\">", "<sz val=\"11\"/>", "<name val=\"Calibri\"/>",
                             "<fills count=\"2\">", "patternType=\"gray125\"", "<borders count=\"1\">",
                             "<cellStyleXfs count=\"1\">", "<cellXfs count=\"1\">", "<cellStyles count=\"1\">",
                             "name=\"Normal\""})
        EXPECT_TRUE(contains(x, part)) << part << "\n" << x;
    EXPECT_FALSE(contains(x, "apply"));
    EXPECT_EQ(1, s.formatCount());
    EXPECT_EQ(1, s.fontCount());
    int size = 0;
    EXPECT_EQ(u"Calibri", u16string(s.defaultFont(&size)));
    EXPECT_EQ(11, size);
    s.setDefaultFont(u"Arial", 10);
    EXPECT_EQ(u"Arial", u16string(s.defaultFont(&size)));
    EXPECT_EQ(10, size);
    EXPECT_EQ(10, s.font(0)->size());
    EXPECT_EQ(u"Arial", u16string(s.font(0)->name()));
    EXPECT_THROW(s.format(1), xlerror);
    EXPECT_THROW(s.format(-1), xlerror);
    EXPECT_EQ(-1, s.formatIndex(nullptr));
}

// Column widths are measured in the widest digit of font 0, whatever font
// the book's default is set to; a stylesheet without fonts measures in 7.
TEST(XlsxStyles, DigitWidthOfTheDefaultFont)
{
    struct Case {
        const char16_t* face;
        int points;
        int width;
    };
    const Case cases[] = {
        {u"Calibri", 11, 7}, {u"Arial", 10, 7}, {u"Arial", 12, 9}, {u"Arial", 20, 15}, {u"Courier New", 11, 9},
    };
    Styles s;
    EXPECT_EQ(7, s.digitWidth());
    for (const Case& c : cases) {
        s.setDefaultFont(c.face, c.points);
        EXPECT_EQ(c.width, s.digitWidth()) << utf16ToUtf8(c.face) << " " << c.points;
    }
    const std::string bare =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"></styleSheet>";
    Styles none(bare.data(), bare.size());
    EXPECT_EQ(0, none.fontCount());
    EXPECT_EQ(7, none.digitWidth());
}

TEST(XlsxStyles, CustomNumberFormats)
{
    Styles s;
    EXPECT_EQ(166, s.addCustomNumFormat(u"0.000"));
    EXPECT_EQ(167, s.addCustomNumFormat(u"0.0000"));
    EXPECT_EQ(166, s.addCustomNumFormat(u"0.000"));
    EXPECT_EQ(nullptr, s.customNumFormat(14));
    EXPECT_EQ(u"0.000", u16string(s.customNumFormat(166)));
    const std::string doc =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"2\">"
        "<numFmt numFmtId=\"166\" formatCode=\"a\"/><numFmt numFmtId=\"168\" formatCode=\"b\"/></numFmts></styleSheet>";
    Styles loaded(doc.data(), doc.size());
    EXPECT_EQ(167, loaded.addCustomNumFormat(u"c"));
    EXPECT_EQ(169, loaded.addCustomNumFormat(u"d"));
    for (int i = 170; i <= 392; ++i) loaded.addCustomNumFormat(u"f" + u16string(1, char16_t(i)));
    EXPECT_THROW(loaded.addCustomNumFormat(u"one too many"), xlerror);
    // Of two definitions of one id the last holds: its text is the id's,
    // a format of its text is that id, and one of the text a later
    // definition replaced is not.
    const std::string twice =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"4\">"
        "<numFmt numFmtId=\"14\" formatCode=\"0.00\"/><numFmt numFmtId=\"164\" formatCode=\"yyyy\"/>"
        "<numFmt numFmtId=\"14\" formatCode=\"yyyy\"/><numFmt numFmtId=\"164\" formatCode=\"0.00\"/>"
        "</numFmts></styleSheet>";
    Styles redefined(twice.data(), twice.size());
    EXPECT_EQ(u"yyyy", u16string(redefined.customNumFormat(14)));
    EXPECT_EQ(u"0.00", u16string(redefined.customNumFormat(164)));
    u16string text;
    EXPECT_TRUE(redefined.numFormatText(14, text));
    EXPECT_EQ(u"yyyy", text);
    EXPECT_EQ(14, redefined.addCustomNumFormat(u"yyyy"));
    EXPECT_EQ(164, redefined.addCustomNumFormat(u"0.00"));
    EXPECT_EQ(166, redefined.addCustomNumFormat(u"0.000"));
}

TEST(XlsxStyles, Colours)
{
    Styles s;
    struct Case {
        bool rgbMode;
        nimb::c_binary rgb;
        int indexed;  // -1: none
        int want;
    };
    const std::vector<Case> cases = {
        {false, {0xFF, 0x00, 0x00, 0x80}, -1, 18},
        {false, {0xFF, 0x12, 0x34, 0x56}, -1, -1},
        {false, {0x00, 0x00, 0x00, 0x80}, -1, -1},
        {false, {}, 10, 10},
        {true, {}, 10, 0xFF0000},
        {true, {}, 64, -1},
        {true, {0x00, 0x11, 0x22, 0x33}, -1, 0x112233},
        // Three bytes, as some writers make them: an opaque colour.
        {false, {0x00, 0x00, 0x80}, -1, 18},
        {true, {0x11, 0x22, 0x33}, -1, 0x112233},
    };
    for (const auto& c : cases) {
        styles::c_CT_Color color;
        if (!c.rgb.empty()) color.set_rgb(c.rgb);
        if (c.indexed >= 0) color.set_indexed(static_cast<unsigned>(c.indexed));
        s.setRgbMode(c.rgbMode);
        EXPECT_EQ(c.want, s.colorValue(color));
    }
    styles::c_CT_Color bad;
    bad.set_rgb(nimb::c_binary{1, 2});
    EXPECT_THROW(s.colorValue(bad), xlerror);
    s.setRgbMode(true);
    styles::c_CT_Color made;
    s.makeColor(0x112233, made);
    EXPECT_EQ((nimb::c_binary{0xFF, 0x11, 0x22, 0x33}), made.rgb.value);
}

// A colour whose value does not read as its type (seven hexadecimal digits,
// two bytes, an index in letters) is no colour, wherever the engine acts on
// one: the font, the fill and the border side read as they read without
// it, the styles' read counts each for the load's warning, and the part
// writes each back as read. A colour the engine sets takes its place.
TEST(XlsxStyles, ColoursThatDoNotReadAreNoColour)
{
    auto doc = [](const char* font, const char* fill, const char* border) {
        return std::string("<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                           "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><sz val=\"11\"/>") +
               font + "<name val=\"Calibri\"/></font></fonts><fills count=\"3\"><fill><patternFill patternType=\"none\"/>"
               "</fill><fill><patternFill patternType=\"gray125\"/></fill><fill><patternFill patternType=\"solid\">" +
               fill + "</patternFill></fill></fills><borders count=\"2\"><border/><border><left style=\"thin\">" + border +
               "</left></border></borders><cellXfs count=\"2\"><xf/><xf fontId=\"1\" fillId=\"2\" borderId=\"1\"/>"
               "</cellXfs></styleSheet>";
    };
    const std::string bad = doc("<color rgb=\"FF16C59\"/>", "<fgColor rgb=\"FF00\"/><bgColor indexed=\"x\"/>",
                                "<color rgb=\"FFCC000\"/>");
    const std::string none = doc("<color/>", "<fgColor/><bgColor/>", "<color/>");
    Styles read(bad.data(), bad.size());
    Styles plain(none.data(), none.size());
    ASSERT_NE(nullptr, read.unreadValues());
    EXPECT_EQ(4u, read.unreadValues()->count);
    EXPECT_EQ("FF16C59", read.unreadValues()->value);
    EXPECT_EQ("rgb", read.unreadValues()->attribute);
    EXPECT_EQ("color", read.unreadValues()->element);
    EXPECT_EQ(0u, plain.unreadValues()->count);
    for (const bool rgbMode : {false, true}) {
        SCOPED_TRACE(rgbMode);
        read.setRgbMode(rgbMode);
        plain.setRgbMode(rgbMode);
        XMLFormatImplT* f = read.format(1);
        XMLFormatImplT* g = plain.format(1);
        EXPECT_EQ(g->font()->color(), f->font()->color());
        EXPECT_EQ(g->patternForegroundColor(), f->patternForegroundColor());
        EXPECT_EQ(g->patternBackgroundColor(), f->patternBackgroundColor());
        EXPECT_EQ(g->borderLeftColor(), f->borderLeftColor());
    }
    const std::string written_back = written(read);
    for (const char* text : {"<color rgb=\"FF16C59\"/>", "<fgColor rgb=\"FF00\"/>", "<bgColor indexed=\"x\"/>",
                             "<color rgb=\"FFCC000\"/>"})
        EXPECT_TRUE(contains(written_back, text)) << text << "\n" << written_back;
    read.setRgbMode(true);
    read.format(1)->font()->setColor(0x112233);
    EXPECT_EQ(0x112233, read.format(1)->font()->color());
    const std::string after = written(read);
    EXPECT_FALSE(contains(after, "FF16C59")) << after;
    EXPECT_TRUE(contains(after, "FF112233")) << after;
}

// A font's size or name without its value, a vertical alignment without
// its value and a number format without its code read as the applications
// read them: the default font's size and name, the baseline, General. The
// styles' read counts each for the load's warning, and the part writes each
// back as read; a value the engine sets takes its place.
TEST(XlsxStyles, ValuesLeftOutReadAsTheirDefaults)
{
    const std::string doc =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"2\">"
        "<numFmt numFmtId=\"164\"/><numFmt numFmtId=\"14\"/></numFmts><fonts count=\"7\">"
        "<font><sz val=\"10.5\"/><name val=\"Arial\"/></font>"
        "<font><sz/><name val=\"Courier\"/></font>"
        "<font><sz val=\"14\"/><name/></font>"
        "<font><sz/><sz val=\"9\"/><name/><name val=\"Times\"/></font>"
        "<font><vertAlign/></font>"
        "<font><vertAlign/><vertAlign val=\"superscript\"/></font>"
        "<font/></fonts></styleSheet>";
    Styles s(doc.data(), doc.size());
    struct Case {
        int font;
        int size;
        double points;
        const char16_t* name;
        int script;
    };
    const std::vector<Case> cases = {
        {0, 10, 10.5, u"Arial", 0},   {1, 10, 10.5, u"Courier", 0}, {2, 14, 14, u"Arial", 0},
        {3, 9, 9, u"Times", 0},       {4, 10, 10.5, u"", 0},        {5, 10, 10.5, u"", 1},
        // (A font without a name reads none, as a new font does.)
        {6, 10, 10.5, u"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.font);
        XMLFontImplT* f = s.font(c.font);
        ASSERT_NE(nullptr, f);
        EXPECT_EQ(c.size, f->size());
        EXPECT_EQ(c.points, f->pointSize());
        EXPECT_EQ(u16string(c.name), u16string(f->name()));
        EXPECT_EQ(c.script, f->script());
    }
    int size = 0;
    EXPECT_EQ(u"Arial", u16string(s.defaultFont(&size)));
    EXPECT_EQ(10, size);
    EXPECT_EQ(u"General", u16string(s.customNumFormat(164)));
    u16string text;
    EXPECT_TRUE(s.numFormatText(14, text));
    EXPECT_EQ(u"General", text);
    // (A format of the text General is the one that reads so.)
    EXPECT_EQ(164, s.addCustomNumFormat(u"General"));
    ASSERT_NE(nullptr, s.unreadValues());
    EXPECT_EQ(8u, s.unreadValues()->count);
    EXPECT_EQ(nimb::e_required_attribute_missing, s.unreadValues()->code);
    EXPECT_EQ("formatCode", s.unreadValues()->attribute);
    EXPECT_EQ("numFmt", s.unreadValues()->element);
    // (The part as one line: its elements stand each on a line of its own.)
    auto oneLine = [](const std::string& markup) {
        std::string out;
        for (char c : markup)
            if (c != '\n' && c != '\t') out += c;
        return out;
    };
    const std::string back = oneLine(written(s));
    for (const char* part : {"<numFmt numFmtId=\"164\"/>", "<numFmt numFmtId=\"14\"/>",
                             "<font><sz/><name val=\"Courier\"/></font>", "<font><sz val=\"14\"/><name/></font>",
                             "<font><vertAlign/></font>"})
        EXPECT_TRUE(contains(back, part)) << part << "\n" << back;
    s.font(1)->setSize(12);
    s.font(2)->setName(u"Verdana");
    EXPECT_EQ(12, s.font(1)->size());
    EXPECT_EQ(u"Verdana", u16string(s.font(2)->name()));
    const std::string after = oneLine(written(s));
    EXPECT_TRUE(contains(after, "<font><sz val=\"12\"/><name val=\"Courier\"/></font>")) << after;
    EXPECT_TRUE(contains(after, "<font><sz val=\"14\"/><name val=\"Verdana\"/></font>")) << after;

    // The default font itself without its values gives none: size 0 and no
    // name, its fonts' sizes that it gives none (the others keep theirs).
    const std::string bare =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><fonts count=\"2\">"
        "<font><sz/><name/></font><font><sz val=\"8\"/></font></fonts></styleSheet>";
    Styles defaults(bare.data(), bare.size());
    EXPECT_EQ(u"", u16string(defaults.defaultFont(&size)));
    EXPECT_EQ(0, size);
    EXPECT_EQ(0, defaults.font(0)->size());
    EXPECT_EQ(u"", u16string(defaults.font(0)->name()));
    EXPECT_EQ(8, defaults.font(1)->size());
}

TEST(XlsxStyles, NewFormatAndItsSetters)
{
    Styles s;
    XMLFormatImplT* f = s.addFormat();
    EXPECT_EQ(1, s.formatIndex(f));
    EXPECT_EQ(0, f->numFormat());
    EXPECT_EQ(0, f->horizontalAlignment());
    EXPECT_EQ(2, f->verticalAlignment());
    EXPECT_TRUE(f->locked());
    EXPECT_FALSE(f->hidden());
    EXPECT_EQ(0, f->fillPattern());
    EXPECT_EQ(64, f->patternForegroundColor());
    EXPECT_EQ(65, f->patternBackgroundColor());
    EXPECT_EQ(-1, f->borderLeftColor());
    f->setBorder(1);
    EXPECT_EQ(1, f->borderTop());
    f->setBorder(14);
    EXPECT_EQ(0, f->borderTop());
    f->setFillPattern(1);
    EXPECT_EQ(1, f->fillPattern());
    f->setBorderDiagonal(3);
    EXPECT_EQ(3, f->borderDiagonal());
    f->setBorderDiagonal(0);
    EXPECT_EQ(0, f->borderDiagonal());
    EXPECT_TRUE(f->setRotation(1000));
    EXPECT_EQ(1000, f->rotation());
    f->setHorizontalAlignment(2);
    f->setHorizontalAlignment(9);
    EXPECT_EQ(2, f->horizontalAlignment());
    f->setPatternForegroundColor(-1);
    s.setRgbMode(true);
    f->setPatternForegroundColor(0xFF0000);
    EXPECT_EQ(0xFF0000, f->patternForegroundColor());
    const std::string x = written(s);
    EXPECT_TRUE(contains(x, "patternType=\"solid\"")) << x;
    EXPECT_TRUE(contains(x, "<fgColor rgb=\"FFFF0000\"/>")) << x;
    EXPECT_FALSE(contains(x, "diagonalUp")) << x;
}

// A fill or border record that formats of a file share is copied on the
// first change through one of them (the other keeps its look); ids that
// name no record are no record, the lists do not grow.
TEST(XlsxStyles, SharedRecordsAreCopiedOnChangeAndBadIdsAreNoRecord)
{
    const std::string doc =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<fonts count=\"1\"><font><b val=\"0\"/><sz val=\"10.5\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
        "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\"/></patternFill></fill></fills>"
        "<borders count=\"1\"><border><left style=\"thin\"/></border></borders>"
        "<cellXfs count=\"3\"><xf fillId=\"1\" borderId=\"0\" fontId=\"0\"/><xf fillId=\"1\" borderId=\"0\"/>"
        "<xf fillId=\"7\" borderId=\"9\" fontId=\"4\"/></cellXfs></styleSheet>";
    Styles s(doc.data(), doc.size());
    ASSERT_EQ(3, s.formatCount());
    XMLFormatImplT* a = s.format(0);
    XMLFormatImplT* b = s.format(1);
    a->setFillPattern(2);
    a->setBorderRight(2);
    EXPECT_EQ(2, a->fillPattern());
    EXPECT_EQ(1, b->fillPattern());
    EXPECT_EQ(1, a->borderLeft());  // the copy keeps what the record held
    EXPECT_EQ(0, b->borderRight());
    EXPECT_EQ(10, a->patternForegroundColor());  // the copy keeps its red (palette 10)
    XMLFormatImplT* c = s.format(2);
    EXPECT_EQ(nullptr, c->font());
    EXPECT_EQ(0, c->fillPattern());
    EXPECT_EQ(0, c->borderLeft());
    EXPECT_EQ(3u, s.root().fills.peek()->fill.size());
    // A loaded b val="0" is not bold; setting bold makes it bold.
    XMLFontImplT* font = s.font(0);
    EXPECT_FALSE(font->bold());
    font->setBold(true);
    EXPECT_TRUE(font->bold());
    EXPECT_EQ(10, font->size());
}

// Gnumeric and later editions name a border's left and right sides start
// and end: the format functions read them as left and right, a change goes
// to the side as the file names it, and the stylesheet is written back with
// its own names, its font properties in the order read and what a later
// edition added kept in place.
TEST(XlsxStyles, BorderSidesNamedStartAndEnd)
{
    const std::string doc =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<fonts count=\"1\"><font><b val=\"1\"/><i val=\"0\"/><u val=\"none\"/><strike val=\"0\"/><sz val=\"10\"/>"
        "<color rgb=\"FF000000\"/><name val=\"Sans\"/><family val=\"2\"/></font></fonts>"
        "<borders count=\"3\"><border><start/><end/><top/><bottom/><diagonal/></border>"
        "<border><start style=\"thin\"><color rgb=\"FF000000\"/></start><end style=\"medium\"/>"
        "<top style=\"none\"/><bottom style=\"double\"/><diagonal/></border>"
        "<border><start style=\"thin\"/><left style=\"dashed\"/><right style=\"dotted\"/><top/><bottom/>"
        "<diagonal/><later val=\"1\"/></border></borders>"
        "<cellXfs count=\"3\"><xf borderId=\"0\"/><xf borderId=\"1\"/><xf borderId=\"2\"/></cellXfs></styleSheet>";
    Styles s(doc.data(), doc.size());
    ASSERT_EQ(3, s.formatCount());
    struct Case {
        int format, left, right, top, bottom;
    };
    // Styles: 0 none, 1 thin, 2 medium, 3 dashed, 4 dotted, 6 double.
    const Case cases[] = {{0, 0, 0, 0, 0}, {1, 1, 2, 0, 6}, {2, 3, 4, 0, 0}};
    for (const auto& c : cases) {
        XMLFormatImplT* f = s.format(c.format);
        EXPECT_EQ(c.left, f->borderLeft()) << c.format;
        EXPECT_EQ(c.right, f->borderRight()) << c.format;
        EXPECT_EQ(c.top, f->borderTop()) << c.format;
        EXPECT_EQ(c.bottom, f->borderBottom()) << c.format;
    }
    EXPECT_NE(-1, s.format(1)->borderLeftColor()) << "the colour of the start side is read";
    std::string before = written(s);
    before.erase(std::remove_if(before.begin(), before.end(), [](char ch) { return ch == '\n' || ch == '\t'; }),
                 before.end());
    for (const char* part : {"<start style=\"thin\">", "<end style=\"medium\"/>", "<later val=\"1\"/>",
                             "<b val=\"1\"/><i val=\"0\"/><u val=\"none\"/><strike val=\"0\"/><sz val=\"10\"/>"})
        EXPECT_TRUE(contains(before, part)) << part << "\n" << before;
    // A change of the left side of a border that names it start changes that.
    XMLFormatImplT* f = s.format(1);
    f->setBorderLeft(2);
    f->setBorderRight(1);
    EXPECT_EQ(2, f->borderLeft());
    EXPECT_EQ(1, f->borderRight());
    const std::string after = written(s);
    EXPECT_TRUE(contains(after, "<start style=\"medium\">")) << after;
    EXPECT_TRUE(contains(after, "<end style=\"thin\"/>")) << after;
}

// New formats share the empty fill and border that are there (those of a
// new book, or the first empty ones a file has), copy them on their first
// change, and stop at the 64,000 cell formats the applications open.
TEST(XlsxStyles, NewFormatsShareTheEmptyRecordsUpToTheLimit)
{
    const std::string odd =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<fonts count=\"1\"><font><sz val=\"11\"/></font></fonts>"
        "<fills count=\"3\"><fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFFF0000\"/></patternFill>"
        "</fill><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"none\"/></fill>"
        "</fills><borders count=\"2\"><border><left style=\"thin\"/></border><border><left/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf/></cellStyleXfs>"
        "<cellXfs count=\"1\"><xf fillId=\"0\" borderId=\"0\"/></cellXfs></styleSheet>";
    const struct {
        const char* what;
        std::string doc;
        std::size_t fills, borders;  // the records there
        unsigned fillId, borderId;   // those shared
    } cases[] = {
        {"a new book", "", 2, 1, 0, 0},
        // Fill 1 is the reserved gray125 whatever it holds.
        {"a file's records", odd, 3, 2, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto s = c.doc.empty() ? std::make_unique<Styles>() : std::make_unique<Styles>(c.doc.data(), c.doc.size());
        std::vector<XMLFormatImplT*> made;
        for (int i = 0; i < 100; ++i) made.push_back(s->addFormat());
        // A copy of format 0 through the interface changes nothing either.
        for (XMLFormatImplT* f : {made[1], made[2]}) {
            f->setFillPattern(0);
            f->setBorderLeft(0);
            f->setBorderDiagonal(0);
            f->setPatternForegroundColor(f->patternForegroundColor());
            f->setBorderLeftColor(-1);
        }
        EXPECT_EQ(s->root().fills.peek()->fill.size(), c.fills);
        EXPECT_EQ(s->root().borders.peek()->border.size(), c.borders);
        for (XMLFormatImplT* f : made) {
            EXPECT_EQ(f->record().fillId.value, c.fillId);
            EXPECT_EQ(f->record().borderId.value, c.borderId);
            EXPECT_EQ(f->fillPattern(), 0);
            EXPECT_EQ(f->borderLeft(), 0);
        }
        // A change gives the format records of its own; the others keep
        // theirs.
        made[0]->setFillPattern(1);
        made[0]->setBorderTop(2);
        EXPECT_EQ(made[0]->fillPattern(), 1);
        EXPECT_EQ(made[0]->borderTop(), 2);
        EXPECT_EQ(s->root().fills.peek()->fill.size(), c.fills + 1);
        EXPECT_EQ(s->root().borders.peek()->border.size(), c.borders + 1);
        EXPECT_EQ(made[1]->fillPattern(), 0);
        EXPECT_EQ(made[1]->borderTop(), 0);
        made[1]->setFillPattern(1);
        EXPECT_EQ(made[1]->fillPattern(), 1);
        EXPECT_EQ(made[0]->fillPattern(), 1);
        made[1]->setFillPattern(0);
        EXPECT_EQ(made[1]->fillPattern(), 0);
        EXPECT_EQ(made[0]->fillPattern(), 1);
        EXPECT_EQ(made[2]->fillPattern(), 0);

        while (s->formatCount() < 64000) ASSERT_NE(s->addFormat(), nullptr);
        std::string refused;
        try {
            s->addFormat();
        } catch (const std::exception& e) {
            refused = e.what();
        }
        EXPECT_EQ(refused, "too many formats");
        EXPECT_EQ(s->formatCount(), 64000);
        EXPECT_EQ(s->root().cellXfs.peek()->xf.size(), 64000u);
        EXPECT_EQ(s->root().fills.peek()->fill.size(), c.fills + 2);
        EXPECT_EQ(s->root().borders.peek()->border.size(), c.borders + 1);
    }
}

// A stylesheet without records (valid, and written so by some programs)
// gets the base records before its first new format: format 0, which every
// unstyled cell uses, stays plain, and the new format comes after it.
TEST(XlsxStyles, EmptyStylesheetGetsItsBaseRecordsFirst)
{
    const std::string doc = "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"/>";
    Styles s(doc.data(), doc.size());
    EXPECT_EQ(0, s.formatCount());
    XMLFormatImplT* f = s.addFormat();
    EXPECT_EQ(2, s.formatCount());
    EXPECT_EQ(1, s.formatIndex(f));
    f->setFillPattern(1);
    EXPECT_EQ(0, s.format(0)->fillPattern());
    EXPECT_EQ(1, s.fontCount());
    EXPECT_EQ(u"Calibri", u16string(s.font(0)->name()));
    const std::string x = written(s);
    for (const char* part : {"<fills count=\"3\">", "patternType=\"gray125\"", "<cellXfs count=\"2\">",
                             "<cellStyleXfs count=\"1\">"})
        EXPECT_TRUE(contains(x, part)) << part << "\n" << x;
    Styles other(doc.data(), doc.size());
    EXPECT_NE(nullptr, other.addFont());
    EXPECT_EQ(2, other.fontCount());
    EXPECT_EQ(1, other.formatCount());
}

TEST(XlsxStyles, FontOperations)
{
    Styles s;
    XMLFontImplT* f = s.addFont();
    EXPECT_EQ(u"", u16string(f->name()));
    EXPECT_EQ(11, f->size());
    EXPECT_EQ(8, f->color());
    f->setBold(true);
    f->setBold(true);
    EXPECT_EQ(1u, f->record().inner_CT_Font.size());
    f->setBold(false);
    EXPECT_FALSE(f->bold());
    f->setSize(14);
    EXPECT_EQ(14, f->size());
    f->setUnderline(34);
    EXPECT_EQ(34, f->underline());
    f->setUnderline(0);
    f->setUnderline(5);
    EXPECT_EQ(1, f->underline());
    f->setScript(1);
    EXPECT_EQ(1, f->script());
    f->setScript(0);
    EXPECT_EQ(0, f->script());
    f->setColor(-1);
    s.setRgbMode(true);
    f->setColor(0x00FF00);
    EXPECT_EQ(0x00FF00, f->color());
    EXPECT_TRUE(contains(written(s), "<color rgb=\"FF00FF00\"/>"));
}

TEST(XlsxBookFormats, DatesColoursAndCopies)
{
    Book book;
    struct DateCase {
        int y, m, d, h, mi;
        double serial;
    };
    for (const DateCase& c : std::vector<DateCase>{{1900, 1, 1, 0, 0, 1}, {1900, 2, 28, 0, 0, 59},
                                                    {2000, 1, 1, 12, 0, 36526.5}}) {
        EXPECT_EQ(c.serial, book->packedDate(c.y, c.m, c.d, c.h, c.mi, 0, 0));
        int y, m, d, h, mi, sec, t;
        ASSERT_TRUE(book->unpackedDate(c.serial, &y, &m, &d, &h, &mi, &sec, &t));
        EXPECT_EQ(c.y, y);
        EXPECT_EQ(c.m, m);
        EXPECT_EQ(c.d, d);
        EXPECT_EQ(c.h, h);
    }
    int y, m, d;
    ASSERT_TRUE(book->unpackedDate(60, &y, &m, &d, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(29, d);
    EXPECT_EQ(0x123456, book->packColor(0x12, 0x34, 0x56));
    EXPECT_FALSE(book->refR1C1());
    book->setRefR1C1(true);
    EXPECT_TRUE(book->refR1C1());
    EXPECT_TRUE(book->setLocale("C"));

    // A red RGB format of one book copied into another stays red.
    Book other;
    other->setRgbMode(true);
    IFormatT* red = other->addFormat(nullptr);
    ASSERT_NE(red, nullptr);
    red->setFillPattern(1);
    red->setPatternForegroundColor(0xFF0000);
    IFontT* font = other->addFont(nullptr);
    font->setColor(0xFF0000);
    font->setBold(true);
    red->setFont(font);
    red->setNumFormat(other->addCustomNumFormat(u"0.00%"));
    IFormatT* copy = book->addFormat(red);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(book->rgbMode());
    book->setRgbMode(true);
    EXPECT_EQ(0xFF0000, copy->patternForegroundColor());
    EXPECT_EQ(0xFF0000, copy->font()->color());
    EXPECT_TRUE(copy->font()->bold());
    EXPECT_EQ(u"0.00%", u16string(book->customNumFormat(copy->numFormat())));
    EXPECT_EQ(nullptr, book->customNumFormat(14));
    EXPECT_EQ(2, book->formatCount());
}

// A sheet of another book, of either file format and date system, is not
// copied: its dates would move by the difference of the date systems and
// its formats and strings belong to that book. The copy is refused with a
// message and the book is left as it was.
TEST(XlsxBookFormats, SheetsOfAnotherBookAreRefused)
{
    Book xlsx;
    IBookT* xls = createXlsBook();
    ASSERT_NE(xls, nullptr);
    ISheetT* xlsSheet = xls->addSheet(u"Dates", nullptr);
    ASSERT_NE(xlsSheet, nullptr);
    ASSERT_TRUE(xlsSheet->writeNumber(0, 0, 36526.5, nullptr));
    Book other;
    ISheetT* otherSheet = other->addSheet(u"Dates", nullptr);
    ASSERT_NE(otherSheet, nullptr);
    ASSERT_NE(xlsx->addSheet(u"Mine", nullptr), nullptr);
    for (ISheetT* foreign : {xlsSheet, otherSheet}) {
        EXPECT_EQ(nullptr, xlsx->addSheet(u"Copy", foreign));
        EXPECT_STREQ("initSheet belongs to another book", xlsx->errorMessage());
        EXPECT_EQ(nullptr, xlsx->insertSheet(0, u"Copy", foreign));
        EXPECT_EQ(1, xlsx->sheetCount());
    }
    ISheetT* mine = xlsx->sheet(0);
    EXPECT_EQ(nullptr, xls->addSheet(u"Copy", mine));
    EXPECT_STREQ("initSheet belongs to another book", xls->errorMessage());
    EXPECT_EQ(1, xls->sheetCount());
    xls->release();
}

// A .xls format copied into a .xlsx book keeps its custom number format by
// its text and its palette colours, also in a book in RGB mode; a .xlsx
// format copied into a .xls book hands its colours over as palette indexes
// whatever the colour mode of its book.
TEST(XlsxBookFormats, FormatsCopiedAcrossFileFormats)
{
    IBookT* xls = createXlsBook();
    ASSERT_NE(xls, nullptr);
    IFormatT* source = xls->addFormat(nullptr);
    source->setNumFormat(xls->addCustomNumFormat(u"0.00 \"t\""));
    source->setFillPattern(1);
    source->setPatternForegroundColor(10);  // red in the default palette
    source->setBorderLeft(2);
    source->setBorderLeftColor(12);         // blue
    for (bool rgb : {false, true}) {
        Book book;
        book->setRgbMode(rgb);
        IFormatT* copy = book->addFormat(source);
        ASSERT_NE(copy, nullptr) << book->errorMessage();
        EXPECT_EQ(rgb, book->rgbMode());
        EXPECT_EQ(u"0.00 \"t\"", u16string(book->customNumFormat(copy->numFormat())));
        EXPECT_EQ(1, copy->fillPattern());
        EXPECT_EQ(2, copy->borderLeft());
        book->setRgbMode(true);
        EXPECT_EQ(0xFF0000, copy->patternForegroundColor()) << "in a book in RGB mode " << rgb;
        EXPECT_EQ(0x0000FF, copy->borderLeftColor()) << "in a book in RGB mode " << rgb;
    }
    Book book;
    book->setRgbMode(true);
    IFormatT* xml = book->addFormat(nullptr);
    xml->setPatternForegroundColor(0x00FF00);
    xml->setNumFormat(book->addCustomNumFormat(u"0.0 \"g\""));
    IFormatT* back = xls->addFormat(xml);
    ASSERT_NE(back, nullptr) << xls->errorMessage();
    EXPECT_EQ(11, back->patternForegroundColor()) << "green in the default palette";
    EXPECT_EQ(u"0.0 \"g\"", u16string(xls->customNumFormat(back->numFormat())));
    EXPECT_TRUE(book->rgbMode()) << "the source book keeps its colour mode";
    xls->release();
}

// A .xlsx book whose package has no styles part, as some writers make it:
// a sheet of a number, a text and a formula. Given `styles`, the package
// holds that styles part.
std::vector<std::uint8_t> unstyledPackage(const std::string& styles = "")
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    const std::string sml = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    std::vector<test::RawEntry> entries = {
        test::deflatedEntry("[Content_Types].xml",
                            head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                                   "<Default Extension=\"rels\" ContentType=\"application/"
                                   "vnd.openxmlformats-package.relationships+xml\"/><Default Extension=\"xml\" "
                                   "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
                                   "ContentType=\"" + sml + "sheet.main+xml\"/><Override "
                                   "PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + sml +
                                   "worksheet+xml\"/>" +
                                   (styles.empty() ? std::string()
                                                   : "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + sml +
                                                         "styles+xml\"/>") +
                                   "</Types>"),
        test::deflatedEntry("_rels/.rels", head + "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" "
                                           "Type=\"" + rel + "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                                           "</Relationships>"),
        test::deflatedEntry("xl/workbook.xml", head + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel +
                                                   "\"><sheets><sheet name=\"Data\" sheetId=\"1\" r:id=\"rId1\"/>"
                                                   "</sheets></workbook>"),
        test::deflatedEntry("xl/_rels/workbook.xml.rels",
                            head + "<Relationships xmlns=\"" + pkg + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                                "/worksheet\" Target=\"worksheets/sheet1.xml\"/>" +
                                (styles.empty() ? std::string()
                                                : "<Relationship Id=\"rId2\" Type=\"" + rel +
                                                      "/styles\" Target=\"styles.xml\"/>") +
                                "</Relationships>"),
        test::deflatedEntry("xl/worksheets/sheet1.xml",
                            head + "<worksheet xmlns=\"" + main + "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1.5</v>"
                                   "</c><c r=\"B1\" t=\"inlineStr\"><is><t>text</t></is></c><c r=\"C1\"><f>A1*2</f>"
                                   "<v>3</v></c></row></sheetData></worksheet>"),
    };
    if (!styles.empty()) entries.push_back(test::deflatedEntry("xl/styles.xml", head + styles));
    return test::zipArchive(entries);
}

TEST(XlsxBookFormats, ReadOnlyQueriesOfABookWithoutStylesLeaveItsSaveAsItWas)
{
    const std::vector<std::uint8_t> package = unstyledPackage();
    auto readFont = [](IFontT* f) {
        if (!f) return;
        f->size();
        f->italic();
        f->strikeOut();
        f->color();
        f->bold();
        f->script();
        f->underline();
        f->name();
    };
    auto readFormat = [&](IFormatT* f) {
        if (!f) return;
        readFont(f->font());
        f->numFormat();
        f->horizontalAlignment();
        f->verticalAlignment();
        f->wrapText();
        f->rotation();
        f->indent();
        f->shrinkToFit();
        f->borderLeft();
        f->borderRight();
        f->borderTop();
        f->borderBottom();
        f->borderLeftColor();
        f->borderRightColor();
        f->borderTopColor();
        f->borderBottomColor();
        f->borderDiagonal();
        f->borderDiagonalStyle();
        f->borderDiagonalColor();
        f->fillPattern();
        f->patternForegroundColor();
        f->patternBackgroundColor();
        f->locked();
        f->hidden();
    };
    struct Query {
        const char* what;
        std::function<void(IBookT*)> run;
    };
    const Query queries[] = {
        {"fontCount", [](IBookT* b) { b->fontCount(); }},
        {"font 0", [&](IBookT* b) { readFont(b->font(0)); }},
        {"a font past the count", [&](IBookT* b) { readFont(b->font(5)); }},
        {"formatCount", [](IBookT* b) { b->formatCount(); }},
        {"format 0", [&](IBookT* b) { readFormat(b->format(0)); }},
        {"a format past the count", [&](IBookT* b) { readFormat(b->format(5)); }},
        {"a cell's format", [&](IBookT* b) { readFormat(b->sheet(0)->cellFormat(0, 0)); }},
        {"built-in number formats", [](IBookT* b) {
             for (int id : {0, 14, 49}) b->customNumFormat(id);
         }},
        {"custom number formats", [](IBookT* b) {
             int length = 0;
             for (int id : {164, 166, 392}) {
                 b->customNumFormat(id);
                 b->customNumFormatSized(id, &length);
             }
         }},
        {"defaultFont", [](IBookT* b) {
             int size = 0;
             b->defaultFont(&size);
         }},
        {"rgbMode", [](IBookT* b) { b->rgbMode(); }},
    };
    // The same of a book whose styles hold no cell format, no style format
    // and no indexed colour (lists that the schema asks one item of at
    // least, read as lists without items).
    const std::vector<std::uint8_t> emptyLists = unstyledPackage(
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><fonts count=\"1\"><font>"
        "<sz val=\"11\"/><name val=\"Calibri\"/></font></fonts><cellStyleXfs count=\"0\"></cellStyleXfs>"
        "<cellXfs count=\"0\"/><colors><indexedColors/></colors></styleSheet>");
    for (const auto* bytes : {&package, &emptyLists}) {
        for (const Query& q : queries) {
            SCOPED_TRACE(std::string(q.what) + (bytes == &package ? "" : ", styles of empty lists"));
            IBookT* book = createXlsxBook();
            ASSERT_TRUE(test::loadBytes(book, *bytes)) << book->errorMessage();
            const std::vector<std::uint8_t> before = test::saveToBytes(book);
            q.run(book);
            EXPECT_TRUE(test::saveToBytes(book) == before) << "the save after the query writes other bytes";
            book->release();
        }
    }
    // (The saves write no styles part, as the package had none; the styles
    // of empty lists are written with their lists as read.)
    IBookT* book = createXlsxBook();
    ASSERT_TRUE(test::loadBytes(book, package)) << book->errorMessage();
    const std::vector<std::uint8_t> saved = test::saveToBytes(book);
    const auto entries = readZipPackage(saved.data(), saved.size());
    for (const auto& e : entries) EXPECT_EQ(e.name.find(u"styles"), u16string::npos) << utf16ToUtf8(e.name);
    EXPECT_EQ(entries.size(), 5u);
    ASSERT_TRUE(test::loadBytes(book, emptyLists)) << book->errorMessage();
    const std::vector<std::uint8_t> savedLists = test::saveToBytes(book);
    std::string styles;
    for (const auto& e : readZipPackage(savedLists.data(), savedLists.size()))
        if (e.name == u"xl/styles.xml") styles.assign(e.data.begin(), e.data.end());
    for (const char* list : {"<cellStyleXfs count=\"0\"/>", "<cellXfs count=\"0\"/>", "<indexedColors/>"})
        EXPECT_NE(styles.find(list), std::string::npos) << list << "\n" << styles;
    book->release();
}

}  // namespace
}  // namespace celvo
