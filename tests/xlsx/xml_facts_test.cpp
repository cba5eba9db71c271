// Facts of a .xlsx book read from its XML as openpyxl reads them, on books
// whose parts hold exactly the markup of each case (xml_facts_books.py): a chart sheet's protection, the
// theme's colours that format copies take, and the kind of a sheet part
// whose content type, relationship and root element disagree. The parts a
// fact is read from are saved as they were read; a sheet read as what its
// root element says is saved so that openpyxl and LibreOffice read it so.
#include "test_support.h"

#include <array>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "celvo/IFormatT.h"
#include "celvo/ISheetT.h"
#include "shared/copy_source.h"
#include "xlsx/book.h"
#include "xlsx/part.h"
#include "xlsx/part_xml_facts.h"
#include "xlsx/zip_package.h"

namespace celvo {
namespace {

using namespace celvo::test;

// A book released at the end of the scope.
struct Book {
    XMLBookImplT* b = new XMLBookImplT();
    ~Book() { b->release(); }
    XMLBookImplT* operator->() const { return b; }
    std::string message() const { return b->errorMessage(); }
};

// The folder of the books, and what openpyxl reads of each: the lines of
// "xml_facts_books.py make" by their first two words ("protection
// content-1" gives "1").
struct Made {
    std::string dir;
    std::map<std::string, std::string> seen;
    bool ok = false;
};

const Made& madeBooks()
{
    static Made made = [] {
        Made m;
        m.dir = processTempDir() + "xml_facts";
        if (runOutside("rm -rf " + shellQuoted(m.dir) + " && mkdir -p " + shellQuoted(m.dir)).status != 0) return m;
        const CheckerRun run =
            runChecker(pythonScript(CELVO_XLSX_TEST_DIR "/xml_facts_books.py", "make " + shellQuoted(m.dir)));
        EXPECT_TRUE(checkerPassed(run));
        std::istringstream lines(run.body);
        for (std::string line; std::getline(lines, line);) {
            const std::size_t first = line.find(' ');
            const std::size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
            if (second != std::string::npos) m.seen[line.substr(0, second)] = line.substr(second + 1);
        }
        m.ok = run.passed();
        return m;
    }();
    return made;
}

std::string bookPath(const std::string& stem) { return madeBooks().dir + "/" + stem + ".xlsx"; }

// The bytes of an entry of a saved package, or "(none)".
std::string entryBytes(const std::string& path, const std::u16string& entry)
{
    for (const ZipEntry& e : readZipPackageFile(widenAscii(path)))
        if (e.name == entry) return std::string(e.data.begin(), e.data.end());
    return "(none)";
}

// A chart sheet's protection, as openpyxl reads it, in every case of the
// table: those openpyxl reads alike and those where a text search of the
// part's first 64 KiB did not (a comment, another attribute's value, the
// element past 64 KiB, " true ", "&#49;", UTF-16). Reading it leaves the
// part packed as it was stored, and a save keeps its bytes.
TEST(XlsxXmlFacts, ChartSheetProtectionAsOpenpyxlReadsIt)
{
    const Made& made = madeBooks();
    ASSERT_TRUE(made.ok);
    struct Case {
        const char* name;
        // The engine's answer where it decides otherwise than openpyxl:
        // "0" or "1"; null where it answers as openpyxl does.
        const char* decided = nullptr;
    };
    const Case cases[] = {
        {"content-1"},
        {"content-true"},
        {"content-0"},
        {"no-element"},
        {"prefixed"},
        {"in-a-comment"},
        {"in-another-value"},
        {"past-64-KiB"},
        {"spaced-true"},
        {"character-reference"},
        {"utf-16-le"},
        {"utf-16-be"},
        // A value that is no boolean of the schema ("yes") does not
        // protect, as the bindings refuse such a value; openpyxl takes any
        // text but "0", "f" and "false" for true.
        {"value-yes", "0"},
        // The element where the schema does not put it, after the drawing,
        // is read as openpyxl reads it, as every child is read where it
        // stands.
        {"after-its-place"},
    };
    // (Each case in a function of its own, so that an assertion ends that
    // case only.)
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        const auto seen = made.seen.find(std::string("protection ") + c.name);
        ASSERT_NE(seen, made.seen.end()) << "openpyxl's answer is missing";
        const std::string want = c.decided ? c.decided : seen->second;
        Book b;
        ASSERT_TRUE(b->load(widenAscii(bookPath("chart" + std::string(c.name))).c_str())) << b.message();
        ISheetT* chart = b->sheet(1);
        ASSERT_NE(chart, nullptr) << b.message();
        EXPECT_EQ(chart->isProtected() ? "1" : "0", want) << "openpyxl reads " << seen->second;
        const auto* part = dynamic_cast<const BinaryFile*>(b->parts().find(u"/xl/worksheets/sheet2.xml"));
        ASSERT_NE(part, nullptr);
        EXPECT_NE(part->packed(), nullptr) << "the part is still as it was stored";
        const std::string saved = processTempDir() + "xml_facts/saved-chart.xlsx";
        ASSERT_TRUE(b->save(widenAscii(saved).c_str())) << b.message();
        EXPECT_EQ(entryBytes(saved, u"xl/worksheets/sheet2.xml"),
                  entryBytes(bookPath("chart" + std::string(c.name)), u"xl/worksheets/sheet2.xml"));
    };
    for (const Case& c : cases) check(c);
}

// The colours of the book's theme that a format copy takes, as openpyxl's
// users read the scheme of the theme it keeps: a colour in a comment is
// none of them, and a scheme past 64 KiB, in UTF-16 or written with a
// character reference is read. Each of the cells A1:A12 is filled with
// one theme colour (0 to 11), which the format answers as RGB the way a
// copy asks for it. The theme part is saved as it was read.
TEST(XlsxXmlFacts, ThemeColoursAsOpenpyxlReadsThem)
{
    const Made& made = madeBooks();
    ASSERT_TRUE(made.ok);
    // (Each case in a function of its own, so that an assertion ends that
    // case only.)
    const auto check = [&](const char* name) {
        SCOPED_TRACE(name);
        const auto seen = made.seen.find(std::string("theme ") + name);
        ASSERT_NE(seen, made.seen.end()) << "openpyxl's answer is missing";
        Book b;
        ASSERT_TRUE(b->load(widenAscii(bookPath("theme" + std::string(name))).c_str())) << b.message();
        ISheetT* sheet = b->sheet(0);
        ASSERT_NE(sheet, nullptr) << b.message();
        std::string colours;
        bool told = true;
        for (int row = 0; row < 12; ++row) {
            IFormatT* format = sheet->cellFormat(row, 0);
            ASSERT_NE(format, nullptr) << b.message();
            int rgb = -1;
            {
                const ResolvedColorScope resolved(dynamic_cast<ColorModeSource*>(format));
                rgb = format->patternForegroundColor();
            }
            char hex[8];
            std::snprintf(hex, sizeof hex, "%06X", static_cast<unsigned>(rgb) & 0xFFFFFFu);
            colours += (row ? " " : "") + std::string(hex);
            told = told && rgb >= 0;
        }
        EXPECT_EQ(told ? colours : "none", seen->second);
        const auto* part = dynamic_cast<const BinaryFile*>(b->parts().find(u"/xl/theme/theme1.xml"));
        ASSERT_NE(part, nullptr);
        EXPECT_NE(part->packed(), nullptr) << "the part is still as it was stored";
        const std::string saved = processTempDir() + "xml_facts/saved-theme.xlsx";
        ASSERT_TRUE(b->save(widenAscii(saved).c_str())) << b.message();
        EXPECT_EQ(entryBytes(saved, u"xl/theme/theme1.xml"),
                  entryBytes(bookPath("theme" + std::string(name)), u"xl/theme/theme1.xml"));
    };
    for (const char* name : {"plain", "in-a-comment", "past-64-KiB", "utf-16-le", "character-reference"}) check(name);
}

// Each entry of a theme's colour scheme read on its own, in each form of
// colour the format gives it: a case gives accent 1 (theme colour 4), and
// accent 2 where it says so, the other entries staying plain RGB values
// that read as they are. Expected values follow the definitions of the
// forms (HSL as Python's colorsys converts it, linear light through the
// sRGB transfer function, the preset names as CSS names the colours); an
// entry the engine cannot tell leaves that entry alone unknown, one left
// out that entry alone missing, one given twice reads as the later. The
// scheme is read wherever it stands among the theme's elements.
TEST(XlsxXmlFacts, ThemeSchemeEntriesEachInItsForm)
{
    constexpr int U = kThemeColorUnknown, M = kThemeColorMissing;
    struct Case {
        const char* what;
        const char* accent1;  // the markup of the entry, null to leave it out
        int want;
        const char* accent2 = nullptr;  // null: 4080C0
        int want2 = 0x4080C0;
        const char* before = "";  // the theme's elements before the scheme
    };
    const Case cases[] = {
        {"srgbClr", R"(<a:srgbClr val="123456"/>)", 0x123456},
        {"sysClr with its last colour", R"(<a:sysClr val="menu" lastClr="F0F0F0"/>)", 0xF0F0F0},
        {"sysClr window", R"(<a:sysClr val="window"/>)", 0xFFFFFF},
        {"sysClr windowText", R"(<a:sysClr val="windowText"/>)", 0x000000},
        {"sysClr of a colour each system gives its own", R"(<a:sysClr val="hotLight"/>)", U},
        {"scrgbClr at the ends of linear light", R"(<a:scrgbClr r="100000" g="0" b="100000"/>)", 0xFF00FF},
        {"scrgbClr within", R"(<a:scrgbClr r="50000" g="20000" b="0"/>)", 0xBC7C00},
        {"scrgbClr in percentages", R"(<a:scrgbClr r="50%" g="20.0%" b="100%"/>)", 0xBC7CFF},
        {"scrgbClr of a share that is no number", R"(<a:scrgbClr r="half" g="0" b="0"/>)", U},
        {"hslClr", R"(<a:hslClr hue="7200000" sat="50000" lum="40000"/>)", 0x339933},
        {"hslClr past a whole turn", R"(<a:hslClr hue="21600000" sat="50000" lum="40000"/>)", U},
        {"prstClr", R"(<a:prstClr val="dkSlateBlue"/>)", 0x483D8B},
        {"prstClr of a later edition", R"(<a:prstClr val="darkOrange"/>)", 0xFF8C00},
        {"prstClr spelt grey", R"(<a:prstClr val="lightGrey"/>)", 0xD3D3D3},
        {"prstClr of no preset", R"(<a:prstClr val="darkAliceBlue"/>)", U},
        {"prstClr in other letter cases", R"(<a:prstClr val="DkSlateBlue"/>)", U},
        {"prstClr without a name", R"(<a:prstClr/>)", U},
        {"schemeClr of another entry", R"(<a:schemeClr val="accent2"/>)", 0x4080C0},
        {"schemeClr of the second text colour", R"(<a:schemeClr val="tx2"/>)", 0x1F497D},
        {"schemeClr of an entry after it", R"(<a:schemeClr val="folHlink"/>)", 0x800080},
        {"schemeClr of itself", R"(<a:schemeClr val="accent1"/>)", U},
        {"schemeClr of the placeholder", R"(<a:schemeClr val="phClr"/>)", U},
        {"schemeClr round a loop", R"(<a:schemeClr val="accent2"/>)", U, R"(<a:schemeClr val="accent1"/>)", U},
        {"schemeClr of an entry left out", R"(<a:schemeClr val="accent2"/>)", U, "", M},
        {"lumMod then lumOff",
         R"(<a:srgbClr val="4080C0"><a:lumMod val="60000"/><a:lumOff val="5000"/></a:srgbClr>)", 0x2C5A87},
        {"lumOff then lumMod",
         R"(<a:srgbClr val="4080C0"><a:lumOff val="5%"/><a:lumMod val="60%"/></a:srgbClr>)", 0x2A547F},
        {"lumOff past white", R"(<a:srgbClr val="4080C0"><a:lumOff val="80000"/></a:srgbClr>)", 0xFFFFFF},
        {"changes on a reference and on the entry it names",
         R"(<a:schemeClr val="accent2"><a:lumMod val="75000"/></a:schemeClr>)", 0x346A9E,
         R"(<a:srgbClr val="4080C0"><a:lumOff val="5000"/></a:srgbClr>)", 0x538DC6},
        {"a change of another kind", R"(<a:srgbClr val="4080C0"><a:tint val="50000"/></a:srgbClr>)", U},
        {"more changes than are read",
         R"(<a:srgbClr val="4080C0"><a:lumMod val="100000"/><a:lumMod val="100000"/><a:lumMod val="100000"/>)"
         R"(<a:lumMod val="100000"/><a:lumMod val="100000"/><a:lumMod val="100000"/><a:lumMod val="100000"/>)"
         R"(<a:lumMod val="100000"/><a:lumMod val="100000"/></a:srgbClr>)", U},
        {"elements of another namespace passed",
         R"(<x:note xmlns:x="urn:other"/><a:srgbClr val="123456"><x:tint xmlns:x="urn:other" val="1"/></a:srgbClr>)",
         0x123456},
        {"a block of markup compatibility: its Fallback",
         R"(<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">)"
         R"(<mc:Choice xmlns:w="urn:w" Requires="w"><a:srgbClr val="111111"/></mc:Choice>)"
         R"(<mc:Fallback><a:srgbClr val="123456"/></mc:Fallback></mc:AlternateContent>)", 0x123456},
        {"a block nested in a block's Fallback",
         R"(<mc:AlternateContent xmlns:mc="http://schemas.openxmlformats.org/markup-compatibility/2006">)"
         R"(<mc:Choice xmlns:w="urn:w" Requires="w"><a:srgbClr val="111111"/></mc:Choice><mc:Fallback>)"
         R"(<mc:AlternateContent><mc:Choice Requires="a"><a:srgbClr val="123456"/></mc:Choice>)"
         R"(<mc:Fallback><a:srgbClr val="222222"/></mc:Fallback></mc:AlternateContent>)"
         R"(</mc:Fallback></mc:AlternateContent>)", 0x123456},
        {"a form of no colour", R"(<a:fooClr val="123456"/>)", U},
        {"an entry given twice", R"(<a:srgbClr val="111111"/></a:accent1><a:accent1><a:srgbClr val="123456"/>)",
         0x123456},
        {"a scheme after the fonts and the formats", R"(<a:srgbClr val="123456"/>)", 0x123456, nullptr, 0x4080C0,
         R"(<a:fontScheme name="F"/><a:fmtScheme name="S"/>)"},
        {"no colour", "", U},
        {"left out", nullptr, M},
    };
    // (Each case in a function of its own, so that an assertion ends that
    // case only.)
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.what);
        std::string scheme = R"(<a:dk1><a:srgbClr val="000000"/></a:dk1><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1>)"
                             R"(<a:dk2><a:srgbClr val="1F497D"/></a:dk2><a:lt2><a:srgbClr val="EEECE1"/></a:lt2>)";
        if (c.accent1) scheme += std::string("<a:accent1>") + c.accent1 + "</a:accent1>";
        if (!c.accent2 || *c.accent2)
            scheme += std::string("<a:accent2>") + (c.accent2 ? c.accent2 : R"(<a:srgbClr val="4080C0"/>)") + "</a:accent2>";
        scheme += R"(<a:accent3><a:srgbClr val="9BBB59"/></a:accent3><a:accent4><a:srgbClr val="8064A2"/></a:accent4>)"
                  R"(<a:accent5><a:srgbClr val="4BACC6"/></a:accent5><a:accent6><a:srgbClr val="F79646"/></a:accent6>)"
                  R"(<a:hlink><a:srgbClr val="0000FF"/></a:hlink><a:folHlink><a:srgbClr val="800080"/></a:folHlink>)";
        const std::string part = R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">)"
                                 R"(<a:themeElements>)" + std::string(c.before) + R"(<a:clrScheme name="Cases">)" +
                                 scheme + "</a:clrScheme></a:themeElements></a:theme>";
        const BinaryFile theme(part.data(), part.size());
        std::array<int, 12> colours{};
        ASSERT_TRUE(themeSchemeColors(theme, colours));
        const std::array<int, 12> want = {0xFFFFFF, 0x000000, 0xEEECE1, 0x1F497D, c.want,   c.want2,
                                          0x9BBB59, 0x8064A2, 0x4BACC6, 0xF79646, 0x0000FF, 0x800080};
        for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(colours[i], want[i]) << "theme colour " << i;
    };
    for (const Case& c : cases) check(c);
}

// A dialog or macro sheet's protection is its sheetProtection element's
// `sheet`, wherever the element stands among the root's children (out of
// the place the schema of its kind gives it too; of two, the later); a
// chart sheet's `sheet` is not its protection, and an element of another
// kind's root protects nothing. The elements are read by the rules of
// element content: a block of markup compatibility is its chosen branch.
TEST(XlsxXmlFacts, SheetPartProtectionOfEachKind)
{
    const std::string main = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
    const std::string xm = "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"";
    const std::string views = "<sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>";
    const std::string mainUri = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string mc = "<mc:AlternateContent xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\">";
    const std::string mcEnd = "</mc:AlternateContent>";
    struct Case {
        SheetPartKind kind;
        std::string part;
        bool isProtected;
    };
    const std::vector<Case> cases = {
        {SheetPartKind::Dialogsheet, "<dialogsheet " + main + ">" + views +
                                         "<sheetFormatPr defaultRowHeight=\"15\"/><sheetProtection sheet=\"1\"/>"
                                         "</dialogsheet>", true},
        {SheetPartKind::Dialogsheet, "<dialogsheet " + main + "><sheetProtection sheet=\" true \"/></dialogsheet>",
         true},
        {SheetPartKind::Dialogsheet, "<dialogsheet " + main + "><sheetProtection sheet=\"0\" objects=\"1\"/>"
                                                              "</dialogsheet>", false},
        {SheetPartKind::Dialogsheet, "<dialogsheet " + main + "><sheetProtection content=\"1\"/></dialogsheet>",
         false},
        {SheetPartKind::Macrosheet, "<xm:macrosheet " + main + " " + xm + "><dimension ref=\"A1\"/>" + views +
                                        "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>"
                                        "<sheetProtection sheet=\"1\"/></xm:macrosheet>", true},
        {SheetPartKind::Macrosheet, "<xm:macrosheet " + main + " " + xm + "><sheetData/><pageMargins left=\"1\" "
                                        "right=\"1\" top=\"1\" bottom=\"1\" header=\"0\" footer=\"0\"/>"
                                        "<sheetProtection sheet=\"1\"/></xm:macrosheet>", true},
        {SheetPartKind::Dialogsheet, "<dialogsheet " + main + "><sheetProtection sheet=\"1\"/>" + views +
                                         "<sheetProtection sheet=\"0\"/></dialogsheet>", false},
        {SheetPartKind::Chartsheet, "<chartsheet " + main + "><sheetProtection content=\"0\"/>" + views +
                                        "<sheetProtection content=\"1\"/></chartsheet>", true},
        // The root of another kind, or of the main namespace, is no macro sheet.
        {SheetPartKind::Macrosheet, "<macrosheet " + main + "><sheetProtection sheet=\"1\"/></macrosheet>", false},
        {SheetPartKind::Dialogsheet, "<chartsheet " + main + "><sheetProtection sheet=\"1\"/></chartsheet>", false},
        {SheetPartKind::Chartsheet, "<chartsheet " + main + "><sheetProtection sheet=\"1\"/></chartsheet>", false},
        {SheetPartKind::Chartsheet, "<chartsheet " + main + "><sheetProtection content=\"1\"/></chartsheet>", true},
        // A block of markup compatibility is its chosen branch, nested
        // blocks alike; what it passes over, or holds in a branch not
        // chosen, protects nothing.
        {SheetPartKind::Chartsheet, "<chartsheet " + main + ">" + mc + "<mc:Choice xmlns:w=\"urn:w\" Requires=\"w\">"
                                        "</mc:Choice><mc:Fallback><sheetProtection content=\"1\"/></mc:Fallback>" +
                                        mcEnd + "</chartsheet>", true},
        {SheetPartKind::Chartsheet, "<chartsheet " + main + ">" + mc + "<mc:Choice xmlns:x=\"" + mainUri +
                                        "\" Requires=\"x\">" + views + "</mc:Choice><mc:Fallback/>" + mcEnd +
                                        "<sheetProtection content=\"1\"/></chartsheet>", true},
        {SheetPartKind::Chartsheet, "<chartsheet " + main + ">" + mc + "<mc:Choice xmlns:x=\"" + mainUri +
                                        "\" Requires=\"x\"></mc:Choice><mc:Fallback><sheetProtection "
                                        "content=\"1\"/></mc:Fallback>" + mcEnd + "</chartsheet>", false},
        {SheetPartKind::Chartsheet, "<chartsheet " + main + ">" + mc + "<mc:Fallback>" + mc +
                                        "<mc:Choice xmlns:w=\"urn:w\" Requires=\"w\"/><mc:Fallback>"
                                        "<sheetProtection content=\"1\"/></mc:Fallback>" + mcEnd +
                                        "</mc:Fallback>" + mcEnd + "</chartsheet>", true},
        {SheetPartKind::Dialogsheet, "<dialogsheet " + main + ">" + mc + "<mc:Fallback>" + views +
                                         "</mc:Fallback>" + mcEnd + "<!-- c --><?p i?> t <sheetProtection "
                                         "sheet=\"1\"/></dialogsheet>", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.part);
        const BinaryFile part(c.part.data(), c.part.size());
        EXPECT_EQ(sheetPartProtected(part, c.kind), c.isProtected);
    }
}

// A sheet part whose content type, relationship and root element disagree
// is what its root element says: a worksheet root gives a worksheet with
// its 13 rows of cells, which takes writes, and the saved book declares
// and relates it as a worksheet, so that openpyxl and LibreOffice read its
// cells; a chart sheet root gives a chart sheet, saved as one. A root of
// neither kind where a worksheet is claimed refuses the book, naming the
// part.
TEST(XlsxXmlFacts, SheetPartIsWhatItsRootElementSays)
{
    const Made& made = madeBooks();
    ASSERT_TRUE(made.ok);
    struct Case {
        const char* name;
        const char* kind;  // "worksheet", "chartsheet", or null: the book is refused
    };
    const Case cases[] = {
        {"worksheet-typed-chart", "worksheet"},    // content type chart sheet, relationship worksheet
        {"worksheet-claimed-chart", "worksheet"},  // content type and relationship chart sheet
        {"worksheet-related-chart", "worksheet"},  // relationship chart sheet, content type worksheet
        {"worksheet-typed-xml", "worksheet"},      // the plain XML type, relationship worksheet
        {"chart-typed-worksheet", "chartsheet"},   // content type and relationship worksheet
        {"dialog-typed-chart", nullptr},           // a dialog sheet root, relationship worksheet
    };
    std::vector<const Case*> savedCases;
    std::string savedBooks;
    // (Each case in a function of its own, so that an assertion ends that
    // case only.)
    const auto check = [&](const Case& c) {
        SCOPED_TRACE(c.name);
        Book b;
        const bool loaded = b->load(widenAscii(bookPath("kind" + std::string(c.name))).c_str());
        if (!c.kind) {
            EXPECT_FALSE(loaded);
            EXPECT_EQ(b.message(), "the root element of sheet 'Odd' is neither a worksheet nor a chart sheet in part "
                                   "/xl/worksheets/sheet2.xml");
            return;
        }
        ASSERT_TRUE(loaded) << b.message();
        ASSERT_EQ(b->sheetCount(), 2);
        ISheetT* odd = b->sheet(1);
        ASSERT_NE(odd, nullptr) << b.message();
        const bool worksheet = std::string(c.kind) == "worksheet";
        if (worksheet) {
            EXPECT_EQ(odd->lastRow(), 13);
            const char16_t* first = odd->readString(0, 0, nullptr);
            EXPECT_EQ(first ? utf16ToUtf8(first) : "(none)", "row 1");
            EXPECT_EQ(odd->readNumber(12, 1, nullptr), 130);
            EXPECT_TRUE(odd->writeString(13, 0, u"added", nullptr)) << b.message();
            EXPECT_TRUE(odd->writeNumber(13, 1, 140, nullptr)) << b.message();
        } else {
            EXPECT_TRUE(odd->isProtected());
            EXPECT_FALSE(odd->writeNumber(0, 0, 1, nullptr));
            EXPECT_EQ(b.message(), "a chart sheet holds no cells");
        }
        const std::string saved = processTempDir() + "xml_facts/saved-" + c.name + ".xlsx";
        ASSERT_TRUE(b->save(widenAscii(saved).c_str())) << b.message();
        if (!worksheet) {
            EXPECT_EQ(entryBytes(saved, u"xl/worksheets/sheet2.xml"),
                      entryBytes(bookPath("kind" + std::string(c.name)), u"xl/worksheets/sheet2.xml"))
                << "the chart sheet's part is saved as it was read";
        }
        // Loaded again, the saved book has the same kind of sheet.
        Book again;
        ASSERT_TRUE(again->load(widenAscii(saved).c_str())) << again.message();
        ISheetT* reread = again->sheet(1);
        ASSERT_NE(reread, nullptr) << again.message();
        EXPECT_EQ(reread->lastRow(), worksheet ? 14 : 0);
        savedCases.push_back(&c);
        savedBooks += " " + shellQuoted(saved);
    };
    for (const Case& c : cases) check(c);
    ASSERT_FALSE(savedCases.empty());

    // What openpyxl and LibreOffice read in the saved books.
    std::string out;
    CELVO_ASSERT_CHECKER(pythonScript(CELVO_XLSX_TEST_DIR "/xml_facts_books.py", "read Odd" + savedBooks), out);
    for (const Case* c : savedCases) {
        SCOPED_TRACE(c->name);
        const std::string book = std::string("saved-") + c->name + ".xlsx ";
        const std::string kind = c->kind;
        EXPECT_EQ(lineOf(out, book + "kind"), book + "kind " + kind + " type application/vnd.openxmlformats-"
                                                  "officedocument.spreadsheetml." + kind + "+xml relationship " + kind)
            << out;
        if (kind != "worksheet") continue;
        for (const std::string reader : {"openpyxl", "lo"}) {
            const std::string at = book + reader + " ";
            for (int row = 1; row <= 13; ++row) {
                const std::string r = std::to_string(row);
                EXPECT_EQ(lineOf(out, at + "A" + r + " "), at + "A" + r + " row " + r) << out;
                EXPECT_EQ(lineOf(out, at + "B" + r + " "), at + "B" + r + " " + std::to_string(row * 10)) << out;
            }
            EXPECT_EQ(lineOf(out, at + "A14 "), at + "A14 added") << out;
            EXPECT_EQ(lineOf(out, at + "B14 "), at + "B14 140") << out;
        }
    }
}

}  // namespace
}  // namespace celvo
