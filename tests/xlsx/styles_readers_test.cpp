// Cell formats of an .xlsx book as an independent reader sees them: a table
// of formatted cells saved and read back by openpyxl field by field, and by
// the book itself after a load; formats copied from another book.
#include "test_support.h"

#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "xlsx/book.h"
#include "celvo/IFontT.h"
#include "celvo/IFormatT.h"
#include "celvo/ISheetT.h"
#include "celvo/factory.h"
#include "platform/file.h"

namespace celvo {
namespace {

using Fields = std::map<std::string, std::string>;

// Owns one new XMLBookImplT for the length of a scope and releases it on destruction; operator->
// lets the book's methods be called directly, and the member b gives the bare object where a
// reference is needed.
struct Book {
    XMLBookImplT* b = new XMLBookImplT();
    ~Book() { b->release(); }
    XMLBookImplT* operator->() const { return b; }
};

// The fields of each row that openpyxl reads (styles_openpyxl.py).
std::map<int, Fields> openpyxlFields(const std::string& path, const std::string& sheet, bool& ran)
{
    // ran starts false and turns true only when the checker gets past the script run; wrapping the
    // check in a void lambda gives it a function of its own to leave, so the caller can tell a
    // skipped run from an empty one.
    ran = false;
    std::string seen;
    [&] {
        CELVO_ASSERT_CHECKER(
            test::pythonScript(CELVO_XLSX_TEST_DIR "/styles_openpyxl.py", test::shellQuoted(path) + " " + sheet), seen);
        ran = true;
    }();
    std::map<int, Fields> rows;
    std::istringstream lines(seen);
    // Each output line is a list of key=value words; words without '=' are ignored, and a line
    // without a row key is dropped, so rows holds only lines tied to a row index.
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        Fields fields;
        for (std::string word; words >> word;) {
            const std::size_t eq = word.find('=');
            if (eq == std::string::npos) continue;
            std::string value = word.substr(eq + 1);
            // Values cannot hold spaces because words are split on whitespace, so the script
            // writes them as \s; for example numFmt=#,##0.000\s"kg" becomes #,##0.000 "kg" here.
            for (std::size_t at; (at = value.find("\\s")) != std::string::npos;) value.replace(at, 2, " ");
            fields[word.substr(0, eq)] = value;
        }
        // std::stoi throws on a row value that is not a number; a later line with the same row
        // replaces an earlier one.
        if (fields.count("row")) rows[std::stoi(fields["row"])] = fields;
    }
    return rows;
}

// What openpyxl reads of a new format of a new book.
Fields newFormatFields()
{
    // Each case lists only the fields it changes, and the test lays them over this map, so every
    // field here is checked for every case.
    Fields f = {
        {"font.name", "Calibri"}, {"font.sz", "11.0"}, {"font.b", "False"}, {"font.i", "False"},
        {"font.strike", "False"}, {"font.u", "None"}, {"font.vertAlign", "None"}, {"font.color", "None"},
        {"align.h", "None"}, {"align.v", "None"}, {"align.wrap", "False"}, {"align.rotation", "0"},
        {"align.indent", "0"}, {"align.shrink", "False"}, {"border.diagonalUp", "False"},
        {"border.diagonalDown", "False"}, {"fill.pattern", "None"}, {"fill.fg", "rgb:00000000"},
        {"fill.bg", "rgb:00000000"}, {"numFmt", "General"}, {"locked", "True"}, {"hidden", "False"},
    };
    // Four sides plus the diagonal each get a style and a colour field, ten keys in all.
    for (const char* side : {"left", "right", "top", "bottom", "diagonal"}) {
        f[std::string("border.") + side] = "None";
        f[std::string("border.") + side + ".color"] = "None";
    }
    return f;
}

// Indexed by the format's border style code, so kBorderNames[5] is "thick"; index 0 is never used
// by the cases.
const char* const kBorderNames[] = {"none",   "thin",         "medium",     "dashed",        "dotted",
                                    "thick",  "double",       "hair",       "mediumDashed",  "dashDot",
                                    "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"};
// Indexed by fill pattern code from 0 to 18; the cases use 1 to 18.
const char* const kPatternNames[] = {"none",          "solid",          "mediumGray",     "darkGray",
                                     "lightGray",     "darkHorizontal", "darkVertical",   "darkDown",
                                     "darkUp",        "darkGrid",       "darkTrellis",    "lightHorizontal",
                                     "lightVertical", "lightDown",      "lightUp",        "lightGrid",
                                     "lightTrellis",  "gray125",        "gray0625"};

// One formatted cell: what names the case in failure messages, set applies the format changes, and
// want holds the openpyxl fields expected to differ from newFormatFields().
struct FormatCase {
    std::string what;
    std::function<void(XMLBookImplT&, IFormatT&)> set;
    Fields want;  // the fields that differ from a new format's
};

// A font of its own for a format, with a name and size.
IFontT& ownFont(XMLBookImplT& book, IFormatT& f)
{
    // A null argument to addFont is how the cases get a fresh font; the reference is returned so a
    // case can set one more font property on top of name and size.
    IFontT* font = book.addFont(nullptr);
    font->setName(u"Arial");
    font->setSize(10);
    f.setFont(font);
    return *font;
}

// The case at index i is written to row i, column 0, and openpyxl reports it under row=i.
std::vector<FormatCase> formatCases()
{
    std::vector<FormatCase> cases;
    const Fields arial = {{"font.name", "Arial"}, {"font.sz", "10.0"}};
    // insert keeps keys already in more, so a case's own fields would win over the Arial pair;
    // every font case goes through ownFont, so each expects Arial at 10.0.
    auto withArial = [&](Fields more) {
        more.insert(arial.begin(), arial.end());
        return more;
    };
    cases.push_back({"a new format", [](XMLBookImplT&, IFormatT&) {}, {}});
    cases.push_back({"font name and size", [](XMLBookImplT& b, IFormatT& f) { ownFont(b, f); }, arial});
    cases.push_back({"bold", [](XMLBookImplT& b, IFormatT& f) { ownFont(b, f).setBold(true); },
                     withArial({{"font.b", "True"}})});
    cases.push_back({"italic", [](XMLBookImplT& b, IFormatT& f) { ownFont(b, f).setItalic(true); },
                     withArial({{"font.i", "True"}})});
    cases.push_back({"strike", [](XMLBookImplT& b, IFormatT& f) { ownFont(b, f).setStrikeOut(true); },
                     withArial({{"font.strike", "True"}})});
    // Underline codes paired with the names openpyxl reports, for example code 33 as
    // singleAccounting.
    const std::pair<int, const char*> underlines[] = {
        {1, "single"}, {2, "double"}, {33, "singleAccounting"}, {34, "doubleAccounting"}};
    for (const auto& u : underlines)
        cases.push_back({std::string("underline ") + u.second,
                         [code = u.first](XMLBookImplT& b, IFormatT& f) { ownFont(b, f).setUnderline(code); },
                         withArial({{"font.u", u.second}})});
    cases.push_back({"superscript", [](XMLBookImplT& b, IFormatT& f) { ownFont(b, f).setScript(1); },
                     withArial({{"font.vertAlign", "superscript"}})});
    cases.push_back({"subscript", [](XMLBookImplT& b, IFormatT& f) { ownFont(b, f).setScript(2); },
                     withArial({{"font.vertAlign", "subscript"}})});
    cases.push_back({"font colour from the palette", [](XMLBookImplT& b, IFormatT& f) { ownFont(b, f).setColor(10); },
                     withArial({{"font.color", "indexed:10"}})});
    // RGB mode is switched on before setColor so 0x336699 is taken as an RGB value; openpyxl
    // reports it with an FF alpha prefix, giving rgb:FF336699.
    cases.push_back({"font colour in RGB", [](XMLBookImplT& b, IFormatT& f) {
                         b.setRgbMode(true);
                         ownFont(b, f).setColor(0x336699);
                     },
                     withArial({{"font.color", "rgb:FF336699"}})});
    const char* const horizontal[] = {"general", "left",    "center",           "right",
                                      "fill",    "justify", "centerContinuous", "distributed"};
    // The alignment code is the index into horizontal, so code 6 expects centerContinuous.
    for (int code = 0; code < 8; ++code)
        cases.push_back({std::string("horizontal ") + horizontal[code],
                         [code](XMLBookImplT&, IFormatT& f) { f.setHorizontalAlignment(code); },
                         {{"align.h", horizontal[code]}}});
    const char* const vertical[] = {"top", "center", "bottom", "justify", "distributed"};
    for (int code = 0; code < 5; ++code)
        cases.push_back({std::string("vertical ") + vertical[code],
                         [code](XMLBookImplT&, IFormatT& f) { f.setVerticalAlignment(code); },
                         {{"align.v", vertical[code]}}});
    cases.push_back({"wrap", [](XMLBookImplT&, IFormatT& f) { f.setWrapText(true); }, {{"align.wrap", "True"}}});
    // Rotation values are expected back unchanged as text.
    for (int rotation : {45, 135, 255})
        cases.push_back({"rotation " + std::to_string(rotation),
                         [rotation](XMLBookImplT&, IFormatT& f) { f.setRotation(rotation); },
                         {{"align.rotation", std::to_string(rotation)}}});
    cases.push_back({"indent", [](XMLBookImplT&, IFormatT& f) { f.setIndent(3); }, {{"align.indent", "3"}}});
    cases.push_back({"shrink", [](XMLBookImplT&, IFormatT& f) { f.setShrinkToFit(true); }, {{"align.shrink", "True"}}});
    // Each style from 1 to 13 gets colour 8+style on all four sides, so style 5 expects thick with
    // indexed:13; the diagonal keeps its default.
    for (int style = 1; style <= 13; ++style) {
        Fields want;
        for (const char* side : {"left", "right", "top", "bottom"}) {
            want[std::string("border.") + side] = kBorderNames[style];
            want[std::string("border.") + side + ".color"] = "indexed:" + std::to_string(8 + style);
        }
        cases.push_back({std::string("border ") + kBorderNames[style],
                         [style](XMLBookImplT&, IFormatT& f) {
                             f.setBorder(style);
                             f.setBorderColor(8 + style);
                         },
                         want});
    }
    // RGB colours and a different style on each side; style codes 1, 2, 5 and 6 map to thin,
    // medium, thick and double as in kBorderNames.
    cases.push_back({"a colour and a style per side in RGB",
                     [](XMLBookImplT& b, IFormatT& f) {
                         b.setRgbMode(true);
                         f.setBorderLeft(1);
                         f.setBorderRight(2);
                         f.setBorderTop(5);
                         f.setBorderBottom(6);
                         f.setBorderLeftColor(0xFF0000);
                         f.setBorderRightColor(0x00FF00);
                         f.setBorderTopColor(0x0000FF);
                         f.setBorderBottomColor(0x123456);
                     },
                     {{"border.left", "thin"}, {"border.left.color", "rgb:FFFF0000"},
                      {"border.right", "medium"}, {"border.right.color", "rgb:FF00FF00"},
                      {"border.top", "thick"}, {"border.top.color", "rgb:FF0000FF"},
                      {"border.bottom", "double"}, {"border.bottom.color", "rgb:FF123456"}}});
    // Diagonal code 1 expects diagonalDown, 2 diagonalUp and 3 both; style 9 is dashDot in
    // kBorderNames.
    const std::pair<int, Fields> diagonals[] = {
        {1, {{"border.diagonalDown", "True"}}},
        {2, {{"border.diagonalUp", "True"}}},
        {3, {{"border.diagonalDown", "True"}, {"border.diagonalUp", "True"}}}};
    for (const auto& d : diagonals) {
        Fields want = d.second;
        want["border.diagonal"] = "dashDot";
        want["border.diagonal.color"] = "indexed:12";
        cases.push_back({"diagonal " + std::to_string(d.first),
                         [code = d.first](XMLBookImplT&, IFormatT& f) {
                             f.setBorderDiagonal(code);
                             f.setBorderDiagonalStyle(9);
                             f.setBorderDiagonalColor(12);
                         },
                         want});
    }
    // Every pattern uses palette colours 10 and 13, expected as indexed:10 and indexed:13.
    for (int pattern = 1; pattern <= 18; ++pattern)
        cases.push_back({std::string("fill ") + kPatternNames[pattern],
                         [pattern](XMLBookImplT&, IFormatT& f) {
                             f.setFillPattern(pattern);
                             f.setPatternForegroundColor(10);
                             f.setPatternBackgroundColor(13);
                         },
                         {{"fill.pattern", kPatternNames[pattern]}, {"fill.fg", "indexed:10"},
                          {"fill.bg", "indexed:13"}}});
    cases.push_back({"fill colours in RGB",
                     [](XMLBookImplT& b, IFormatT& f) {
                         b.setRgbMode(true);
                         // Pattern code 3 is darkGray; the colours are RGB because the mode is on
                         // when they are set.
                         f.setFillPattern(3);
                         f.setPatternForegroundColor(0xFFCC00);
                         f.setPatternBackgroundColor(0x003366);
                     },
                     {{"fill.pattern", "darkGray"}, {"fill.fg", "rgb:FFFFCC00"}, {"fill.bg", "rgb:FF003366"}}});
    // addCustomNumFormat returns the id that setNumFormat takes, and openpyxl reports the format
    // string itself.
    cases.push_back({"a custom number format",
                     [](XMLBookImplT& b, IFormatT& f) { f.setNumFormat(b.addCustomNumFormat(u"#,##0.000 \"kg\"")); },
                     {{"numFmt", "#,##0.000 \"kg\""}}});
    // Built-in number format 14 is expected to read back in openpyxl as mm-dd-yy.
    cases.push_back({"a built-in date format", [](XMLBookImplT&, IFormatT& f) { f.setNumFormat(14); },
                     {{"numFmt", "mm-dd-yy"}}});
    cases.push_back({"unlocked", [](XMLBookImplT&, IFormatT& f) { f.setLocked(false); }, {{"locked", "False"}}});
    cases.push_back({"hidden", [](XMLBookImplT&, IFormatT& f) { f.setHidden(true); }, {{"hidden", "True"}}});
    return cases;
}

// Every getter of a format, in slot order, with the font's.
std::vector<int> formatFacts(IFormatT& f)
{
    // The order is fixed because whole vectors are compared; bool getters become 0 or 1.
    std::vector<int> v = {f.numFormat(),          f.horizontalAlignment(),  f.verticalAlignment(),
                          f.wrapText(),           f.rotation(),             f.indent(),
                          f.shrinkToFit(),        f.borderLeft(),           f.borderRight(),
                          f.borderTop(),          f.borderBottom(),         f.borderLeftColor(),
                          f.borderRightColor(),   f.borderTopColor(),       f.borderBottomColor(),
                          f.borderDiagonal(),     f.borderDiagonalStyle(),  f.borderDiagonalColor(),
                          f.fillPattern(),        f.patternForegroundColor(), f.patternBackgroundColor(),
                          f.locked(),             f.hidden()};
    // With no font the vector just stops after the format's values; with one, the name is appended
    // one char16_t code unit at a time up to its terminator.
    if (IFontT* font = f.font()) {
        for (int x : {font->size(), int(font->italic()), int(font->strikeOut()), font->color(), int(font->bold()),
                      font->script(), font->underline()})
            v.push_back(x);
        for (const char16_t* n = font->name(); n && *n; ++n) v.push_back(*n);
    }
    return v;
}

// Writes one cell per case and saves, loads the file back and compares every getter with what was
// written, then checks each cell's fields as openpyxl reads them.
TEST(XlsxStylesReaders, FormattedCellsReadFieldByFieldByOpenpyxl)
{
    const std::vector<FormatCase> cases = formatCases();
    const std::string path = test::processTempDir() + "formatted.xlsx";
    std::vector<std::vector<int>> written;
    {
        // The scope ends the Book before openpyxl or the second Book opens the file, so the saved
        // file is complete by then.
        Book book;
        ISheetT* sheet = book->addSheet(u"Formats", nullptr);
        ASSERT_NE(sheet, nullptr) << book->errorMessage();
        for (std::size_t i = 0; i < cases.size(); ++i) {
            IFormatT* f = book->addFormat(nullptr);
            ASSERT_NE(f, nullptr) << book->errorMessage();
            cases[i].set(*book.b, *f);
            // Facts are taken in RGB mode to match the load check, which also reads in RGB mode;
            // switching back to palette mode means the next case starts there unless it sets RGB
            // itself.
            book->setRgbMode(true);
            written.push_back(formatFacts(*f));
            book->setRgbMode(false);
            ASSERT_TRUE(sheet->writeNumber(static_cast<int>(i), 0, 1.5, f)) << book->errorMessage();
        }
        // pathFromNative turns the temp path into the form save and load take.
        ASSERT_TRUE(book->save(pathFromNative(path).c_str())) << book->errorMessage();
    }
    // The book reads its formats back as they were written (colours as RGB).
    {
        Book again;
        ASSERT_TRUE(again->load(pathFromNative(path).c_str())) << again->errorMessage();
        again->setRgbMode(true);
        ISheetT* sheet = again->sheet(0);
        ASSERT_NE(sheet, nullptr);
        for (std::size_t i = 0; i < cases.size(); ++i) {
            IFormatT* f = sheet->cellFormat(static_cast<int>(i), 0);
            ASSERT_NE(f, nullptr) << cases[i].what;
            EXPECT_EQ(written[i], formatFacts(*f)) << cases[i].what << ": the format after a load";
        }
    }
    bool ran = false;
    const std::map<int, Fields> seen = openpyxlFields(path, "Formats", ran);
    // Without a run of the script only the book's own read-back above is checked.
    if (!ran) return;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto row = seen.find(static_cast<int>(i));
        ASSERT_NE(row, seen.end()) << "openpyxl gave no line for " << cases[i].what;
        // Expected fields are the new-format defaults overlaid with the case's differences.
        Fields want = newFormatFields();
        for (const auto& w : cases[i].want) want[w.first] = w.second;
        for (const auto& w : want) {
            const auto got = row->second.find(w.first);
            // A field openpyxl did not print counts as a failure and is reported as missing.
            EXPECT_TRUE(got != row->second.end() && got->second == w.second)
                << cases[i].what << ": " << w.first << " is "
                << (got == row->second.end() ? std::string("missing") : got->second) << ", want " << w.second;
        }
    }
}

// A red RGB format and font of one book, with a custom number format,
// copied into another book stays red there, as openpyxl sees it, whatever
// the colour mode of either book.
TEST(XlsxStylesReaders, RedFormatCopiedFromAnotherBookStaysRed)
{
    const std::string path = test::processTempDir() + "copied-red.xlsx";
    // Runs once with a palette target and once with an RGB target; both passes write the same
    // file, and the second overwrites the first.
    for (bool targetRgb : {false, true}) {
        Book source;
        // The source colours are set in RGB mode, then the source goes back to palette mode, so
        // the copy below is made while the source is not in RGB mode.
        source->setRgbMode(true);
        IFormatT* red = source->addFormat(nullptr);
        red->setFillPattern(1);
        red->setPatternForegroundColor(0xFF0000);
        red->setBorder(1);
        red->setBorderColor(0xFF0000);
        IFontT* font = source->addFont(nullptr);
        font->setName(u"Arial");
        font->setColor(0xFF0000);
        red->setFont(font);
        red->setNumFormat(source->addCustomNumFormat(u"0.0 \"red\""));
        source->setRgbMode(false);

        Book target;
        target->setRgbMode(targetRgb);
        ISheetT* sheet = target->addSheet(u"Copy", nullptr);
        // Passing a format of another book to addFormat makes a copy in the target, and the checks
        // below expect neither book's colour mode to change.
        IFormatT* copy = target->addFormat(red);
        ASSERT_NE(copy, nullptr) << target->errorMessage();
        EXPECT_EQ(targetRgb, target->rgbMode()) << "the copy keeps the book's colour mode";
        EXPECT_FALSE(source->rgbMode()) << "and the source book's";
        ASSERT_TRUE(sheet->writeNumber(0, 0, 2.5, copy));
        ASSERT_TRUE(target->save(pathFromNative(path).c_str())) << target->errorMessage();
        bool ran = false;
        const std::map<int, Fields> seen = openpyxlFields(path, "Copy", ran);
        // A missing script run ends the whole test, including the pass that has not run yet.
        if (!ran) return;
        ASSERT_EQ(1u, seen.count(0));
        Fields got = seen.at(0);
        // The 0xFF0000 set in the source must read back as rgb:FFFF0000 in fill, font and border
        // alike.
        for (const char* field : {"fill.fg", "font.color", "border.left.color", "border.bottom.color"})
            EXPECT_EQ("rgb:FFFF0000", got[field]) << field << " of a book in RGB mode " << targetRgb;
        EXPECT_EQ("solid", got["fill.pattern"]);
        EXPECT_EQ("Arial", got["font.name"]);
        EXPECT_EQ("0.0 \"red\"", got["numFmt"]);
    }
}

}  // namespace
}  // namespace celvo
