// The content of every element the .xlsx engine reads follows one set of
// rules, whatever reads it (the bindings, or the scanner of rows and cells):
// an element the format does not define is passed over whole, a block of
// markup compatibility is the content of its chosen branch (at any depth),
// and character data, comments and processing instructions where only
// elements stand are passed over. A table over the containers of a small
// book (the worksheet, its sheet data, a row, a cell, an inline string, the
// cell formats, the sheets, the shared strings) and the forms of content:
// each book reads as the book without the form reads, its copy reloads
// alike and keeps the form as read, where it stood among the items. A
// script's edit of a cell read from a block leaves one cell in the copy,
// with the script's value. Beside the table: the cells of every sheetData
// of a worksheet, a block that stands for the worksheet's required sheet
// data with an empty chosen branch, a cell naming another row and an array
// formula's member read from blocks, and elements kept among rows or cells
// that a clear leaves alone.
#include "test_support.h"
#include "zip_forge.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "book_bytes.h"
#include "book_cells.h"
#include "celvo/IBookT.h"
#include "celvo/IFontT.h"
#include "celvo/IFormatT.h"
#include "celvo/ISheetT.h"
#include "celvo/factory.h"
#include "platform/text.h"
#include "xlsx/zip_package.h"

namespace celvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::string kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
const std::string kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
const std::string kRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
const std::string kMc = "http://schemas.openxmlformats.org/markup-compatibility/2006";

std::string relationship(const std::string& id, const std::string& type, const std::string& target)
{
    return "<Relationship Id=\"" + id + "\" Type=\"" + kRel + "/" + type + "\" Target=\"" + target + "\"/>";
}

std::string relationships(const std::string& items)
{
    return kHead + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">" + items +
           "</Relationships>";
}

std::string xf(const char* numFmtId)
{
    return std::string("<xf numFmtId=\"") + numFmtId + "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>";
}

// A container of the book: the part it stands in, its items as the plain
// book has them (the form goes around the middle one), and an item of its
// kind that would change what the book reads were it read (it stands where
// no item is read).
struct Container {
    const char* what;
    const char* part;
    std::string first, middle, last, decoy;
};

std::vector<Container> containers()
{
    const std::string row2 = "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\"><f>A1+6</f><v>7</v></c>"
                             "<c r=\"C2\" t=\"inlineStr\"><is><r><t>a</t></r><r><t>b</t></r><r><t>c</t></r></is></c>"
                             "</row>";
    return {
        {"the worksheet", "xl/worksheets/sheet1.xml", "<dimension ref=\"A1:C3\"/>", "<sheetData>@rows</sheetData>",
         "<mergeCells count=\"1\"><mergeCell ref=\"A3:B3\"/></mergeCells>",
         "<sheetData><row r=\"9\"><c r=\"A9\"><v>99</v></c></row></sheetData>"},
        {"the sheet data", "xl/worksheets/sheet1.xml",
         "<row r=\"1\"><c r=\"A1\" s=\"1\"><v>1</v></c><c r=\"B1\" s=\"2\"><v>2</v></c><c r=\"C1\" s=\"3\"><v>3</v></c>"
         "</row>",
         row2, "<row r=\"3\"><c r=\"A3\" t=\"s\"><v>1</v></c><c r=\"B3\" t=\"s\"><v>2</v></c></row>",
         "<row r=\"9\"><c r=\"A9\"><v>99</v></c></row>"},
        {"a row", "xl/worksheets/sheet1.xml", "<c r=\"A2\" t=\"s\"><v>0</v></c>", "<c r=\"B2\"><f>A1+6</f><v>7</v></c>",
         "<c r=\"C2\" t=\"inlineStr\"><is><r><t>a</t></r><r><t>b</t></r><r><t>c</t></r></is></c>",
         "<c r=\"D2\"><v>99</v></c>"},
        {"a cell", "xl/worksheets/sheet1.xml", "<f>A1+6</f>", "<v>7</v>", "", "<v>99</v>"},
        {"an inline string", "xl/worksheets/sheet1.xml", "<r><t>a</t></r>", "<r><t>b</t></r>", "<r><t>c</t></r>",
         "<r><t>z</t></r>"},
        {"the cell formats", "xl/styles.xml", xf("0"), xf("14"), xf("0") + xf("14"), xf("14")},
        {"the sheets", "xl/workbook.xml", "<sheet name=\"S1\" sheetId=\"1\" r:id=\"rId1\"/>",
         "<sheet name=\"S2\" sheetId=\"2\" r:id=\"rId2\"/>", "<sheet name=\"S3\" sheetId=\"3\" r:id=\"rId3\"/>",
         "<sheet name=\"S9\" sheetId=\"9\" r:id=\"rId2\"/>"},
        {"the shared strings", "xl/sharedStrings.xml", "<si><t>zero</t></si>", "<si><t>one</t></si>",
         "<si><t>two</t></si>", "<si><t>nine</t></si>"},
    };
}

// The content of a container: its items with the form, or plain.
using Content = std::function<std::string(const Container&)>;

Content plain()
{
    return [](const Container& c) { return c.first + c.middle + c.last; };
}

// The parts of the book, the container `at` holding `content`: three sheets
// (the first of three rows, the others of a cell each), four cell formats
// (the second and fourth dates), three shared strings.
std::map<std::string, std::string> bookParts(const Container& at, const std::string& content)
{
    const std::vector<Container> all = containers();
    // The content of container i: the case's, or the plain book's.
    auto items = [&](std::size_t i) { return all[i].what == std::string(at.what) ? content : plain()(all[i]); };
    // The containers nest, each built around the one inside it: the cell
    // and the inline string in the second row, the rows in the sheet data,
    // the sheet data in the worksheet.
    const bool inRows = std::string(at.what) == all[1].what;
    const bool inRow = std::string(at.what) == all[2].what;
    const std::string row = inRow ? content
                                  : all[2].first + "<c r=\"B2\">" + items(3) + "</c><c r=\"C2\" t=\"inlineStr\"><is>" +
                                        items(4) + "</is></c>";
    const std::string rows = inRows ? content : all[1].first + "<row r=\"2\">" + row + "</row>" + all[1].last;
    std::string worksheet = items(0);
    for (std::size_t p; (p = worksheet.find("@rows")) != std::string::npos;) worksheet.replace(p, 5, rows);
    const std::string ct = "application/vnd.openxmlformats-officedocument.";
    std::map<std::string, std::string> p;
    p["[Content_Types].xml"] =
        kHead + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + ct + "spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + ct + "spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"" + ct + "spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet3.xml\" ContentType=\"" + ct + "spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" ContentType=\"" + ct + "spreadsheetml.sharedStrings+xml\"/>"
        "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + ct + "spreadsheetml.styles+xml\"/></Types>";
    p["_rels/.rels"] = relationships(relationship("rId1", "officeDocument", "xl/workbook.xml"));
    p["xl/workbook.xml"] = kHead + "<workbook xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\"><sheets>" + items(6) +
                           "</sheets></workbook>";
    p["xl/_rels/workbook.xml.rels"] = relationships(
        relationship("rId1", "worksheet", "worksheets/sheet1.xml") +
        relationship("rId2", "worksheet", "worksheets/sheet2.xml") +
        relationship("rId3", "worksheet", "worksheets/sheet3.xml") +
        relationship("rId4", "sharedStrings", "sharedStrings.xml") + relationship("rId5", "styles", "styles.xml"));
    p["xl/worksheets/sheet1.xml"] = kHead + "<worksheet xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\">" +
                                    worksheet + "</worksheet>";
    for (const char* n : {"2", "3"})
        p[std::string("xl/worksheets/sheet") + n + ".xml"] = kHead + "<worksheet xmlns=\"" + kMain +
                                                            "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>" + n + n +
                                                            "</v></c></row></sheetData></worksheet>";
    p["xl/sharedStrings.xml"] = kHead + "<sst xmlns=\"" + kMain + "\">" + items(7) + "</sst>";
    p["xl/styles.xml"] =
        kHead + "<styleSheet xmlns=\"" + kMain + "\"><fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/>"
        "</font></fonts><fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
        "patternType=\"gray125\"/></fill></fills><borders count=\"1\"><border><left/><right/><top/><bottom/>"
        "<diagonal/></border></borders><cellStyleXfs count=\"1\">" + xf("0") + "</cellStyleXfs><cellXfs>" + items(5) +
        "</cellXfs></styleSheet>";
    return p;
}

Bytes package(const std::map<std::string, std::string>& parts)
{
    std::vector<test::RawEntry> entries;
    entries.push_back(test::storedEntry("[Content_Types].xml", parts.at("[Content_Types].xml")));
    for (const auto& p : parts)
        if (p.first != "[Content_Types].xml") entries.push_back(test::storedEntry(p.first, p.second));
    return test::zipArchive(entries);
}

// The text of a part of a saved book ("" when it holds none of that name).
std::string savedPart(const Bytes& saved, const std::string& name)
{
    ZipReader reader(saved.data(), saved.size());
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < reader.count(); ++i)
        if (utf16ToUtf8(reader.name(i)) == name) {
            const std::vector<std::uint8_t> bytes = reader.extract(i, ZipLimits(), total);
            return std::string(bytes.begin(), bytes.end());
        }
    return std::string();
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// What a book reads: every cell of every sheet (values, formulas, dates,
// the sheet names), the used range of the first sheet and the merged range
// of its third row.
std::string reading(IBookT& book)
{
    std::string out = utf16ToUtf8(test::bookText(book));
    int r1 = -1, r2 = -1, c1 = -1, c2 = -1;
    if (ISheetT* s = book.sheet(0))
        out += "used " + std::to_string(s->firstRow()) + ":" + std::to_string(s->firstColumn()) + "-" +
               std::to_string(s->lastRow()) + ":" + std::to_string(s->lastColumn()) + "\n";
    if (ISheetT* s = book.sheet(0); s && s->getMerge(2, 0, &r1, &r2, &c1, &c2))
        out += "merge " + std::to_string(r1) + ":" + std::to_string(c1) + "-" + std::to_string(r2) + ":" +
               std::to_string(c2) + "\n";
    return out;
}

// Where a copy keeps a form among the items of its container: before the
// first item, between the first and the middle one, around the middle one
// (between the first and the last), after the first, after the last.
enum class Place { unchecked, before_first, before_middle, around_middle, after_first, after_last };

// A form of content around the middle item of a container.
struct Form {
    const char* what;
    Content content;
    // The markup of the form that a copy keeps as read ("" for a form that
    // is passed over and not kept: character data, comments and processing
    // instructions).
    std::function<std::string(const Container&)> kept;
    Place place = Place::unchecked;
    // Whether a container takes the form (null: every one does).
    std::function<bool(const Container&)> takes = nullptr;
};

// The marks by which a copy shows the first, middle and last items of a
// container, to tell where it kept a form ("" for the items of the cell
// formats, which do not tell themselves apart, and for a cell's last item,
// which is none).
std::vector<std::string> itemMarks(const Container& c)
{
    const std::string what = c.what;
    if (what == "the worksheet") return {"<dimension", "<sheetData", "<mergeCells"};
    if (what == "the sheet data") return {"<row r=\"1\"", "<row r=\"2\"", "<row r=\"3\""};
    if (what == "a row") return {"<c r=\"A2\"", "<c r=\"B2\"", "<c r=\"C2\""};
    if (what == "a cell") return {"<f>", "<v>7</v>", ""};
    if (what == "an inline string") return {"<t>a</t>", "<t>b</t>", "<t>c</t>"};
    if (what == "the sheets") return {"name=\"S1\"", "name=\"S2\"", "name=\"S3\""};
    if (what == "the shared strings") return {"<t>zero</t>", "<t>one</t>", "<t>two</t>"};
    return {"", "", ""};
}

// Whether the form kept at [start, end) of a part stands at its place among
// the items of its container: an item stands before it when its mark comes
// first before it, after it when its mark comes after it and not before.
bool keptInPlace(const Container& c, Place place, const std::string& part, std::size_t start, std::size_t end)
{
    std::vector<std::string> marks = itemMarks(c);
    if (marks[0].empty() || place == Place::unchecked) return true;
    // (A cell has no last item: what stands around its middle one stands
    // after its first, and what stands last, after its middle one.)
    if (marks[2].empty()) {
        if (place == Place::around_middle) place = Place::after_first;
        marks[2] = marks[1];
    }
    auto before = [&](const std::string& mark) { return part.find(mark) < start; };
    auto after = [&](const std::string& mark) { return !before(mark) && part.find(mark, end) != std::string::npos; };
    switch (place) {
    case Place::before_first: return after(marks[0]);
    case Place::before_middle: return before(marks[0]) && after(marks[1]);
    case Place::around_middle: return before(marks[0]) && after(marks[2]);
    case Place::after_first: return before(marks[0]);
    case Place::after_last: return before(marks[2]) && part.find(marks[2], end) == std::string::npos;
    default: return true;
    }
}

const std::string kUndefined = "<u:ext xmlns:u=\"urn:u\"><u:inner a=\"1\">t</u:inner></u:ext>";

std::string block(const std::string& branches)
{
    return "<mc:AlternateContent xmlns:mc=\"" + kMc + "\">" + branches + "</mc:AlternateContent>";
}
std::string knownChoice(const std::string& content)
{
    return "<mc:Choice xmlns:x=\"" + kMain + "\" Requires=\"x\">" + content + "</mc:Choice>";
}
std::string unknownChoice(const std::string& content)
{
    return "<mc:Choice xmlns:w=\"urn:writer\" Requires=\"w\">" + content + "</mc:Choice>";
}
std::string fallback(const std::string& content) { return "<mc:Fallback>" + content + "</mc:Fallback>"; }

// The block of each form of block around the middle item.
std::string knownBlock(const Container& c) { return block(knownChoice(c.middle) + fallback(c.decoy)); }
std::string unknownBlock(const Container& c) { return block(unknownChoice(c.decoy) + fallback(c.middle)); }
std::string inFallback(const Container& c) { return block(unknownChoice(c.decoy) + fallback(unknownBlock(c))); }
std::string inChoice(const Container& c) { return block(knownChoice(unknownBlock(c)) + fallback(c.decoy)); }
std::string holding(const Container& c) { return "<u:ext xmlns:u=\"urn:u\">" + c.decoy + "</u:ext>"; }
std::string itemsAroundUndefined(const Container& c)
{
    return block(unknownChoice(c.decoy) + fallback(c.middle + kUndefined + c.last));
}

std::vector<Form> forms()
{
    auto around = [](std::function<std::string(const Container&)> middle) {
        return [middle](const Container& c) { return c.first + middle(c) + c.last; };
    };
    auto none = [](const Container&) { return std::string(); };
    auto undefined = [](const Container&) { return kUndefined; };
    // (The items of the worksheet are children of different kinds, and a
    // block stands for the items of one kind: no block there holds two.)
    auto ofOneKind = [](const Container& c) { return std::string(c.what) != "the worksheet"; };
    return {
        {"an undefined element first", [](const Container& c) { return kUndefined + c.first + c.middle + c.last; },
         undefined, Place::before_first},
        {"an undefined element between", [](const Container& c) { return c.first + kUndefined + c.middle + c.last; },
         undefined, Place::before_middle},
        {"an undefined element last", [](const Container& c) { return c.first + c.middle + c.last + kUndefined; },
         undefined, Place::after_last},
        {"an undefined element holding an item", around([](const Container& c) { return holding(c) + c.middle; }),
         holding, Place::before_middle},
        {"a block with a known Choice", around(knownBlock), knownBlock, Place::around_middle},
        {"a block with an unknown Choice", around(unknownBlock), unknownBlock, Place::around_middle},
        {"a block nested in a Fallback", around(inFallback), inFallback, Place::around_middle},
        {"a block nested in a known Choice", around(inChoice), inChoice, Place::around_middle},
        {"character data", around([](const Container& c) { return " t " + c.middle + " u "; }), none},
        {"a comment", around([](const Container& c) { return "<!-- c -->" + c.middle; }), none},
        {"a processing instruction", around([](const Container& c) { return "<?p i?>" + c.middle; }), none},
        // The items of a branch after an element they do not count are
        // read: the middle and the last item, with an undefined element
        // between them, in the Fallback that is taken. (A block whose branch
        // holds a single child and more, the value of a cell, gives way to
        // what its branch holds: the undefined element is kept in its
        // place.)
        {"a block holding an undefined element between two items",
         [](const Container& c) { return c.first + itemsAroundUndefined(c); },
         [](const Container& c) {
             return std::string(c.what) == "a cell" ? std::string("<u:inner a=\"1\">t</u:inner>")
                                                    : itemsAroundUndefined(c);
         },
         Place::after_first, ofOneKind},
    };
}

TEST(ElementContent, EveryFormReadsAsThePlainBookAndItsCopyAlike)
{
    for (const Container& c : containers()) {
        test::BookHandle plainBook(createXlsxBook());
        ASSERT_TRUE(test::loadBytes(plainBook.book, package(bookParts(c, plain()(c))))) << plainBook.book->errorMessage();
        const std::string expected = reading(*plainBook.book);
        for (const Form& f : forms()) {
            if (f.takes && !f.takes(c)) continue;
            SCOPED_TRACE(std::string(c.what) + ": " + f.what);
            test::BookHandle b(createXlsxBook());
            ASSERT_TRUE(test::loadBytes(b.book, package(bookParts(c, f.content(c))))) << b.book->errorMessage();
            EXPECT_EQ(std::string(b.book->errorMessage()), "ok");
            EXPECT_EQ(reading(*b.book), expected);
            const Bytes saved = test::saveToBytes(b.book);
            test::BookHandle copy(createXlsxBook());
            ASSERT_TRUE(test::loadBytes(copy.book, saved)) << copy.book->errorMessage();
            EXPECT_EQ(reading(*copy.book), expected);
            std::string kept = f.kept(c);
            for (std::size_t p; (p = kept.find("@rows")) != std::string::npos;)
                kept.replace(p, 5, plain()(containers()[1]));
            const std::string part = savedPart(saved, c.part);
            // Each cell of the sheet stands once in its part: in a block
            // kept as read, or as itself.
            if (std::string(c.part) == "xl/worksheets/sheet1.xml") {
                for (const char* ref : {"A1", "B1", "C1", "A2", "B2", "C2", "A3", "B3"})
                    EXPECT_EQ(occurrences(part, std::string("<c r=\"") + ref + "\""), 1u) << ref << " in " << part;
            }
            if (!kept.empty()) {
                EXPECT_EQ(occurrences(part, kept), 1u) << part;
                // Where it stood among the items.
                const std::size_t at = part.find(kept);
                EXPECT_TRUE(at == std::string::npos || keptInPlace(c, f.place, part, at, at + kept.size())) << part;
            } else {
                // (The item that stands where none is read is no item of the copy.)
                EXPECT_EQ(occurrences(part, c.decoy), 0u) << part;
            }
        }
    }
}

// An item the book adds after a block of the sheets or of the cell formats,
// in each form, takes the place after the block's items: a sheet added is
// the fourth, a format added the fifth, which a cell given it keeps in the
// copy.
TEST(ElementContent, AnItemAddedAfterABlockTakesTheNextPlace)
{
    const std::vector<Container> all = containers();
    for (const Form& f : forms()) {
        SCOPED_TRACE(f.what);
        test::BookHandle b(createXlsxBook());
        ASSERT_TRUE(test::loadBytes(b.book, package(bookParts(all[6], f.content(all[6]))))) << b.book->errorMessage();
        ASSERT_TRUE(b.book->addSheet(u"S4", nullptr)) << b.book->errorMessage();
        test::BookHandle copy(createXlsxBook());
        ASSERT_TRUE(test::loadBytes(copy.book, test::saveToBytes(b.book))) << copy.book->errorMessage();
        std::string names;
        for (int i = 0; i < copy.book->sheetCount(); ++i) names += utf16ToUtf8(copy.book->sheet(i)->name()) + " ";
        EXPECT_EQ(names, "S1 S2 S3 S4 ");

        test::BookHandle styled(createXlsxBook());
        ASSERT_TRUE(test::loadBytes(styled.book, package(bookParts(all[5], f.content(all[5])))))
            << styled.book->errorMessage();
        EXPECT_EQ(styled.book->formatCount(), 4);
        IFormatT* added = styled.book->addFormat(nullptr);
        ASSERT_TRUE(added) << styled.book->errorMessage();
        added->setNumFormat(10);
        ASSERT_TRUE(styled.book->sheet(0)->writeNumber(0, 3, 0.5, added)) << styled.book->errorMessage();
        test::BookHandle reread(createXlsxBook());
        ASSERT_TRUE(test::loadBytes(reread.book, test::saveToBytes(styled.book))) << reread.book->errorMessage();
        EXPECT_EQ(reread.book->formatCount(), 5);
        IFormatT* format = reread.book->sheet(0)->cellFormat(0, 3);
        ASSERT_TRUE(format);
        EXPECT_EQ(format->numFormat(), 10);
        // The cells of the other formats keep theirs.
        EXPECT_TRUE(reread.book->sheet(0)->isDate(0, 0));
        EXPECT_FALSE(reread.book->sheet(0)->isDate(0, 1));
        EXPECT_TRUE(reread.book->sheet(0)->isDate(0, 2));
    }
}

// A script's edit of a cell read from a block (the cell's, its row's, the
// block around the whole sheet data, or one around its value inside it): a
// write, a clear, a copy onto it and a row inserted above it leave one cell
// of its reference in the copy, which reads what the script left. A write
// on another sheet leaves the results of formulas out of the copy: the
// block, which holds one, is written as its cells, without it.
TEST(ElementContent, AnEditThroughABlocksCellLeavesOneCell)
{
    struct Edit {
        const char* what;
        std::function<bool(IBookT&)> edit;
        std::vector<std::pair<std::string, std::size_t>> cells;  // reference, times it stands in the copy
        int row, col;                                            // the cell to read in the copy
        std::string value;                                       // its number, or "=" and its formula
    };
    const Edit edits[] = {
        {"a write", [](IBookT& b) { return b.sheet(0)->writeNumber(1, 1, 42, nullptr); }, {{"B2", 1}}, 1, 1, "42"},
        {"a clear", [](IBookT& b) { return b.sheet(0)->clearCells(1, 1, 1, 1); }, {{"B2", 0}}, 1, 1, ""},
        {"a copy onto it", [](IBookT& b) { return b.sheet(0)->copyCell(0, 0, 1, 1); }, {{"B2", 1}}, 1, 1, "1"},
        {"a row inserted above it", [](IBookT& b) { return b.sheet(0)->insertRows(0, 0); }, {{"B2", 1}, {"B3", 1}},
         2, 1, "=A2+6"},
        {"a write on another sheet", [](IBookT& b) { return b.sheet(1)->writeNumber(5, 5, 1, nullptr); },
         {{"B2", 1}}, 1, 1, "=A1+6"},
    };
    const std::vector<Container> all = containers();
    const Form blockForms[] = {forms()[4], forms()[5], forms()[6], forms()[7]};
    for (const Container& c : {all[0], all[1], all[2], all[3]}) {
        for (const Form& f : blockForms) {
            for (const Edit& e : edits) {
                SCOPED_TRACE(std::string(c.what) + ": " + f.what + ": " + e.what);
                test::BookHandle b(createXlsxBook());
                ASSERT_TRUE(test::loadBytes(b.book, package(bookParts(c, f.content(c))))) << b.book->errorMessage();
                ASSERT_TRUE(b.book->sheet(0));
                ASSERT_TRUE(e.edit(*b.book)) << b.book->errorMessage();
                const Bytes saved = test::saveToBytes(b.book);
                const std::string part = savedPart(saved, "xl/worksheets/sheet1.xml");
                for (const auto& [ref, times] : e.cells)
                    EXPECT_EQ(occurrences(part, "<c r=\"" + ref + "\""), times) << ref << " in " << part;
                EXPECT_EQ(occurrences(part, "AlternateContent"), 0u) << part;
                EXPECT_EQ(occurrences(part, "<v>7</v>"), 0u) << "the formula's result in " << part;
                test::BookHandle copy(createXlsxBook());
                ASSERT_TRUE(test::loadBytes(copy.book, saved)) << copy.book->errorMessage();
                ISheetT* read = copy.book->sheet(0);
                ASSERT_TRUE(read);
                std::string value;
                if (read->isFormula(e.row, e.col)) {
                    value = "=" + utf16ToUtf8(read->readFormula(e.row, e.col, nullptr));
                } else if (read->cellType(e.row, e.col) == CELLTYPE_NUMBER) {
                    std::u16string text;
                    test::putInt(text, static_cast<int>(read->readNumber(e.row, e.col, nullptr)));
                    value = utf16ToUtf8(text);
                }
                EXPECT_EQ(value, e.value);
            }
        }
    }
}


// The book of the fixture whose first worksheet holds `children` as they
// stand (the other parts as the plain book has them).
Bytes sheetBook(const std::string& children) { return package(bookParts(containers()[0], children)); }

// The cells of A1 to C3 of a row, as markup.
std::string cells(std::initializer_list<std::pair<const char*, int>> list)
{
    std::string out;
    for (const auto& [ref, value] : list)
        out += std::string("<c r=\"") + ref + "\"><v>" + std::to_string(value) + "</v></c>";
    return out;
}

// A worksheet may hold more than one sheetData: the cells of every one are
// read, in document order, a later cell of an address standing over an
// earlier one (LibreOffice, Gnumeric and openpyxl read them so), wherever
// each stands among the worksheet's children. Each layout reads as the book
// whose one sheetData holds what the peers read; a copy, saved unchanged
// or after an edit of a cell that stands in both, holds one sheetData, one
// cell per address and every element the file kept among the rows, and
// reads as the book did.
TEST(ElementContent, EverySheetDataOfAWorksheetIsRead)
{
    const std::string merge = "<mergeCells count=\"1\"><mergeCell ref=\"A3:B3\"/></mergeCells>";
    auto data = [](const std::string& rows) { return "<sheetData>" + rows + "</sheetData>"; };
    auto row = [](int r, const std::string& content) {
        return "<row r=\"" + std::to_string(r) + "\">" + content + "</row>";
    };
    struct Layout {
        const char* what;
        std::string children;  // the worksheet's
        std::string read;      // the one sheetData that reads alike
        const char* kept;      // an element the copy keeps ("" for none)
    };
    const std::string first = data(row(1, cells({{"A1", 6}, {"B1", 1}})) + row(2, cells({{"A2", 5}})));
    const std::string over = row(1, cells({{"A1", 7}, {"C1", 3}})) + row(2, cells({{"A2", 5}}));
    const Layout layouts[] = {
        {"two in a row", first + data(row(1, cells({{"A1", 7}, {"C1", 3}}))),
         data(row(1, cells({{"A1", 7}, {"B1", 1}, {"C1", 3}})) + row(2, cells({{"A2", 5}}))), ""},
        {"the second after another child", first + merge + data(row(1, cells({{"A1", 7}, {"C1", 3}}))),
         data(row(1, cells({{"A1", 7}, {"B1", 1}, {"C1", 3}})) + row(2, cells({{"A2", 5}}))) + merge, ""},
        {"the only one after another child", merge + data(over), data(over) + merge, ""},
        {"three, the last empty", first + data(row(1, cells({{"A1", 7}, {"C1", 3}}))) + "<sheetData/>",
         data(row(1, cells({{"A1", 7}, {"B1", 1}, {"C1", 3}})) + row(2, cells({{"A2", 5}}))), ""},
        // (A row without a reference in the second is the one after the row
        // before it there: its first row is row 1, as LibreOffice reads it.)
        {"a row without a reference in the second", first + data("<row>" + cells({{"A1", 7}, {"C1", 3}}) + "</row>"),
         data(row(1, cells({{"A1", 7}, {"B1", 1}, {"C1", 3}})) + row(2, cells({{"A2", 5}}))), ""},
        {"the second in a block's chosen branch",
         first + block(knownChoice(data(row(1, cells({{"A1", 7}, {"C1", 3}})))) + fallback("")),
         data(row(1, cells({{"A1", 7}, {"B1", 1}, {"C1", 3}})) + row(2, cells({{"A2", 5}}))), ""},
        {"an undefined element among the second's rows",
         first + data(kUndefined + row(1, cells({{"A1", 7}, {"C1", 3}}))),
         data(row(1, cells({{"A1", 7}, {"B1", 1}, {"C1", 3}})) + row(2, cells({{"A2", 5}}))), "<u:inner a=\"1\">"},
        // Two in one block's chosen branch, before any other: a Choice taken,
        // a Fallback taken, a block nested in the branch.
        {"two in a block's Choice, before any other",
         block(knownChoice(first + data(row(1, cells({{"A1", 7}, {"C1", 3}})))) + fallback(data(""))) + merge,
         data(row(1, cells({{"A1", 7}, {"B1", 1}, {"C1", 3}})) + row(2, cells({{"A2", 5}}))) + merge, ""},
        {"two in a block's Fallback, before any other",
         block(unknownChoice(data("")) + fallback(first + data(row(1, cells({{"A1", 7}, {"C1", 3}}))))),
         data(row(1, cells({{"A1", 7}, {"B1", 1}, {"C1", 3}})) + row(2, cells({{"A2", 5}}))), ""},
        {"two in a branch, the second in a block nested there",
         block(knownChoice(first + block(unknownChoice(data("")) + fallback(data(row(1, cells({{"A1", 7}, {"C1", 3}}))))))
               + fallback("")),
         data(row(1, cells({{"A1", 7}, {"B1", 1}, {"C1", 3}})) + row(2, cells({{"A2", 5}}))), ""},
        // One in a block's branch and one after the block; the branch's
        // other children read in their places.
        {"one in a block, one after it", block(knownChoice(first) + fallback("")) + data(over),
         data(row(1, cells({{"A1", 7}, {"B1", 1}, {"C1", 3}})) + row(2, cells({{"A2", 5}}))), ""},
        {"two in a block's branch with another child between them",
         block(knownChoice(first + merge + data(row(1, cells({{"A1", 7}, {"C1", 3}})))) + fallback("")),
         data(row(1, cells({{"A1", 7}, {"B1", 1}, {"C1", 3}})) + row(2, cells({{"A2", 5}}))) + merge, ""},
        {"one in a block's branch after another child", block(knownChoice(merge + data(over)) + fallback("")),
         data(over) + merge, ""},
        {"an undefined element in the branch", block(knownChoice(first + kUndefined) + fallback("")), first,
         "<u:inner a=\"1\">"},
        // The second, and a third, in a block's chosen branch after one
        // outside it: their cells read, the used range reaches them (row 4,
        // column E).
        {"two in a block's branch after one outside",
         first + block(knownChoice(data(row(1, cells({{"A1", 7}, {"C1", 3}}))) +
                                   data(row(4, cells({{"E4", 8}})))) + fallback(data(""))),
         data(row(1, cells({{"A1", 7}, {"B1", 1}, {"C1", 3}})) + row(2, cells({{"A2", 5}})) +
              row(4, cells({{"E4", 8}}))), ""},
        // Of an attribute that two give, the later value (whatever prefix
        // names its namespace); the other attributes of both.
        {"an attribute given by both",
         "<sheetData xmlns:u=\"urn:u\" u:a=\"1\" u:b=\"x\">" + row(2, cells({{"A2", 5}})) +
             "</sheetData><sheetData xmlns:u=\"urn:u\" u:a=\"2\" u:c=\"y\">" + row(1, cells({{"A1", 7}})) +
             "</sheetData>",
         "<sheetData xmlns:u=\"urn:u\" u:a=\"2\" u:b=\"x\" u:c=\"y\">" +
             row(1, cells({{"A1", 7}})) + row(2, cells({{"A2", 5}})) + "</sheetData>", "u:a=\"2\""},
        {"an attribute given by both under two prefixes",
         "<sheetData xmlns:u=\"urn:u\" u:a=\"1\">" + row(2, cells({{"A2", 5}})) +
             "</sheetData><sheetData xmlns:v=\"urn:u\" v:a=\"2\">" + row(1, cells({{"A1", 7}})) + "</sheetData>",
         "<sheetData xmlns:u=\"urn:u\" u:a=\"2\">" + row(1, cells({{"A1", 7}})) + row(2, cells({{"A2", 5}})) +
             "</sheetData>", "u:a=\"2\""},
        {"an attribute given by one in a block's branch",
         "<sheetData xmlns:u=\"urn:u\" u:a=\"1\">" + row(2, cells({{"A2", 5}})) + "</sheetData>" +
             block(knownChoice("<sheetData xmlns:u=\"urn:u\" u:a=\"2\">" + row(1, cells({{"A1", 7}})) +
                               "</sheetData>") + fallback("")),
         "<sheetData xmlns:u=\"urn:u\" u:a=\"2\">" + row(1, cells({{"A1", 7}})) + row(2, cells({{"A2", 5}})) +
             "</sheetData>", "u:a=\"2\""},
    };
    struct Edit {
        const char* what;
        std::function<bool(ISheetT&)> edit;
    };
    const Edit edits[] = {
        {"none", [](ISheetT&) { return true; }},
        {"a write of A1", [](ISheetT& s) { return s.writeNumber(0, 0, 99, nullptr); }},
        {"a clear of A1", [](ISheetT& s) { return s.clearCells(0, 0, 0, 0); }},
        {"a copy onto A1", [](ISheetT& s) { return s.copyCell(1, 0, 0, 0); }},
        {"a row inserted above A1", [](ISheetT& s) { return s.insertRows(0, 0); }},
    };
    for (const Layout& l : layouts) {
        for (const Edit& e : edits) {
            SCOPED_TRACE(std::string(l.what) + ": " + e.what);
            test::BookHandle b(createXlsxBook());
            ASSERT_TRUE(test::loadBytes(b.book, sheetBook(l.children))) << b.book->errorMessage();
            EXPECT_EQ(std::string(b.book->errorMessage()), "ok");
            // What the book whose one sheetData holds what the peers read
            // reads after the same edit.
            test::BookHandle want(createXlsxBook());
            ASSERT_TRUE(test::loadBytes(want.book, sheetBook(l.read))) << want.book->errorMessage();
            if (std::string(e.what) == "none") {
                EXPECT_EQ(reading(*b.book), reading(*want.book));
            }
            ASSERT_TRUE(e.edit(*b.book->sheet(0))) << b.book->errorMessage();
            ASSERT_TRUE(e.edit(*want.book->sheet(0))) << want.book->errorMessage();
            EXPECT_EQ(reading(*b.book), reading(*want.book));
            const Bytes saved = test::saveToBytes(b.book);
            const std::string part = savedPart(saved, "xl/worksheets/sheet1.xml");
            EXPECT_EQ(occurrences(part, "<sheetData"), 1u) << part;
            for (const char* ref : {"A1", "B1", "C1", "A2", "B2", "C2"})
                EXPECT_LE(occurrences(part, std::string("<c r=\"") + ref + "\""), 1u) << ref << " in " << part;
            if (*l.kept) {
                EXPECT_EQ(occurrences(part, l.kept), 1u) << part;
            }
            test::BookHandle copy(createXlsxBook());
            ASSERT_TRUE(test::loadBytes(copy.book, saved)) << copy.book->errorMessage();
            EXPECT_EQ(reading(*copy.book), reading(*want.book));
        }
    }
}


// The children of a worksheet, and of the styles and the workbook, out of
// the places the schema gives them, or a list the schema gives once given
// as two elements (the peers read the second's items after the first's),
// or an element given once as two (the peers read the later): each book
// reads as its twin, the book whose part holds the same children in their
// places (LibreOffice, Gnumeric and openpyxl read both alike), and its
// copy, saved unchanged or after an edit, is the twin's copy byte for byte:
// every child read, and written in its place. A sheet deleted leaves no
// formula that names it, wherever the formula stood.
TEST(ElementContent, ElementsAreReadWhereTheyStand)
{
    const std::string dim = "<dimension ref=\"A1:C3\"/>";
    const std::string cols = "<cols><col min=\"2\" max=\"2\" width=\"9\" hidden=\"1\" customWidth=\"1\"/></cols>";
    const std::string data = "<sheetData>" + plain()(containers()[1]) + "</sheetData>";
    const std::string merge = "<mergeCells><mergeCell ref=\"A3:B3\"/></mergeCells>";
    const std::string merge2 = "<mergeCells><mergeCell ref=\"D5:E5\"/></mergeCells>";
    const std::string merges = "<mergeCells><mergeCell ref=\"A3:B3\"/><mergeCell ref=\"D5:E5\"/></mergeCells>";
    const std::string cf = "<conditionalFormatting sqref=\"A1\"><cfRule type=\"expression\" priority=\"1\">"
                           "<formula>S2!$A$1&gt;1</formula></cfRule></conditionalFormatting>";
    const std::string dv = "<dataValidations count=\"1\"><dataValidation type=\"list\" sqref=\"D1\">"
                           "<formula1>S2!$A$1:$A$2</formula1></dataValidation></dataValidations>";
    const std::string links = "<hyperlinks><hyperlink ref=\"C1\" location=\"S3!A1\"/></hyperlinks>";
    const std::string margins = "<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                                "footer=\"0.3\"/>";
    const std::string wide = "<pageMargins left=\"1.5\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
                             "footer=\"0.3\"/>";
    const std::string fonts = "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font><font><b/>"
                              "<sz val=\"14\"/><name val=\"Arial\"/></font></fonts>";
    const std::string fills = "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
                              "patternType=\"gray125\"/></fill></fills>";
    const std::string borders = "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border>"
                                "</borders>";
    const std::string styleXfs = "<cellStyleXfs count=\"1\">" + xf("0") + "</cellStyleXfs>";
    const std::string boldXf = "<xf numFmtId=\"4\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\"/>";
    const std::string xfs = "<cellXfs>" + xf("0") + boldXf + xf("0") + xf("14") + "</cellXfs>";
    const std::string sheets = "<sheets><sheet name=\"S1\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"S2\" sheetId=\"2\" "
                               "r:id=\"rId2\"/><sheet name=\"S3\" sheetId=\"3\" r:id=\"rId3\"/></sheets>";
    const std::string names = "<definedNames><definedName name=\"N\">S3!$A$1</definedName></definedNames>";
    // A list as two elements of its name, the second's items from `at` on.
    auto split = [](const std::string& list, const std::string& name, std::size_t at) {
        return list.substr(0, at) + "</" + name + "><" + name + ">" + list.substr(at);
    };
    enum class Part { worksheet, styles, workbook };
    struct Row {
        const char* what;
        Part part;
        std::vector<std::string> form, twin;  // the part's children
        std::function<bool(IBookT&)> edit;     // null for none
    };
    const auto deleteS2 = [](IBookT& b) { return b.deleteSheet(1); };
    const Row rows[] = {
        {"cols after sheetData", Part::worksheet, {dim, data, cols, merge, margins}, {dim, cols, data, merge, margins},
         nullptr},
        {"mergeCells before sheetData", Part::worksheet, {dim, cols, merge, data, margins},
         {dim, cols, data, merge, margins}, nullptr},
        {"a data validation and a conditional format after the hyperlinks, their sheet deleted", Part::worksheet,
         {dim, data, links, cf, dv, margins}, {dim, data, cf, dv, links, margins}, deleteS2},
        {"the columns in a block after sheetData", Part::worksheet,
         {dim, data, block(knownChoice(cols) + fallback("")), merge, margins}, {dim, cols, data, merge, margins},
         nullptr},
        {"a data validation in a block after the hyperlinks, its sheet deleted", Part::worksheet,
         {dim, data, cf, links, block(knownChoice(dv) + fallback("")), margins}, {dim, data, cf, dv, links, margins},
         deleteS2},
        {"mergeCells given twice", Part::worksheet, {dim, data, merge, margins, merge2}, {dim, data, merges, margins},
         nullptr},
        {"pageMargins given twice, the later read", Part::worksheet, {dim, wide, data, margins}, {dim, data, margins},
         nullptr},
        {"cellXfs before fonts", Part::styles, {xfs, fonts, fills, borders, styleXfs},
         {fonts, fills, borders, styleXfs, xfs}, nullptr},
        {"cellXfs given twice", Part::styles,
         {fonts, fills, borders, styleXfs, split(xfs, "cellXfs", xfs.find(boldXf) + boldXf.size())},
         {fonts, fills, borders, styleXfs, xfs}, nullptr},
        {"definedNames before sheets", Part::workbook, {names, sheets}, {sheets, names}, nullptr},
        {"sheets given twice", Part::workbook, {split(sheets, "sheets", sheets.find("<sheet name=\"S2\"")), names},
         {sheets, names}, nullptr},
        {"workbookPr given twice, the later read", Part::workbook,
         {"<workbookPr date1904=\"1\"/>", sheets, "<workbookPr/>"}, {"<workbookPr/>", sheets}, nullptr},
    };
    const char* const partNames[] = {"xl/worksheets/sheet1.xml", "xl/styles.xml", "xl/workbook.xml"};
    // The book of the fixture whose part holds the children given.
    auto book = [&](Part part, const std::vector<std::string>& children) {
        std::map<std::string, std::string> parts = bookParts(containers()[0], plain()(containers()[0]));
        std::string content;
        for (const std::string& c : children) content += c;
        const std::string name = partNames[static_cast<int>(part)];
        const char* root = part == Part::worksheet ? "worksheet" : part == Part::styles ? "styleSheet" : "workbook";
        parts[name] = kHead + "<" + root + " xmlns=\"" + kMain + "\" xmlns:r=\"" + kRel + "\">" + content + "</" +
                      root + ">";
        return package(parts);
    };
    // What a book reads, with what the forms change: the hidden columns,
    // the merged ranges, the margins, each cell format's number format and
    // font, the date system.
    auto read = [](IBookT& b) {
        std::string out = reading(b);
        ISheetT* s = b.sheet(0);
        if (!s) return out;
        for (int col = 0; col < 5; ++col)
            if (s->isColumnHidden(col)) out += "hidden " + std::to_string(col) + "\n";
        int r1 = -1, r2 = -1, c1 = -1, c2 = -1;
        if (s->getMerge(4, 3, &r1, &r2, &c1, &c2))
            out += "merge " + std::to_string(r1) + ":" + std::to_string(c1) + "-" + std::to_string(r2) + ":" +
                   std::to_string(c2) + "\n";
        out += "margin " + std::to_string(s->marginLeft()) + "\n";
        for (int i = 0; i < b.formatCount(); ++i) {
            IFormatT* f = b.format(i);
            IFontT* font = f ? f->font() : nullptr;
            out += "format " + (f ? std::to_string(f->numFormat()) : "none") + " " +
                   (font ? std::to_string(font->size()) + (font->bold() ? " bold\n" : "\n") : "no font\n");
        }
        int year = 0, month = 0, day = 0, hour = 0, min = 0, sec = 0, msec = 0;
        b.unpackedDate(1, &year, &month, &day, &hour, &min, &sec, &msec);
        return out + "day 1 of " + std::to_string(year) + "\n";
    };
    // (Each row in a function of its own, so that an assertion ends that
    // row only.)
    const auto check = [&](const Row& r) {
        SCOPED_TRACE(r.what);
        test::BookHandle form(createXlsxBook()), twin(createXlsxBook());
        ASSERT_TRUE(test::loadBytes(form.book, book(r.part, r.form))) << form.book->errorMessage();
        EXPECT_EQ(std::string(form.book->errorMessage()), "ok");
        ASSERT_TRUE(test::loadBytes(twin.book, book(r.part, r.twin))) << twin.book->errorMessage();
        EXPECT_EQ(read(*form.book), read(*twin.book));
        if (r.edit) {
            ASSERT_TRUE(r.edit(*form.book)) << form.book->errorMessage();
            ASSERT_TRUE(r.edit(*twin.book)) << twin.book->errorMessage();
        }
        const char* name = partNames[static_cast<int>(r.part)];
        const Bytes saved = test::saveToBytes(form.book), twinSaved = test::saveToBytes(twin.book);
        const std::string part = savedPart(saved, name);
        EXPECT_EQ(part, savedPart(twinSaved, name));
        EXPECT_EQ(occurrences(part, "S2!"), 0u) << part;
        test::BookHandle copy(createXlsxBook()), twinCopy(createXlsxBook());
        ASSERT_TRUE(test::loadBytes(copy.book, saved)) << copy.book->errorMessage();
        ASSERT_TRUE(test::loadBytes(twinCopy.book, twinSaved)) << twinCopy.book->errorMessage();
        EXPECT_EQ(read(*copy.book), read(*twinCopy.book));
    };
    for (const Row& r : rows) check(r);
}

// A child the worksheet must hold (its sheetData) may stand in a block of
// markup compatibility whose chosen branch holds nothing: the block counts
// as that child, which its other branch holds, so the book loads, its sheet
// reads no cell, and the copy keeps the block and reloads alike.
TEST(ElementContent, ARequiredChildInABlockWhoseChosenBranchIsEmpty)
{
    const std::string data = "<sheetData><row r=\"1\"><c r=\"A1\"><v>5</v></c></row></sheetData>";
    const std::string blocks[] = {
        block(knownChoice("") + fallback(data)),
        block(unknownChoice(data) + fallback("")),
        block(unknownChoice(data) + fallback(block(knownChoice("") + fallback(data)))),
    };
    for (const std::string& b : blocks) {
        SCOPED_TRACE(b);
        test::BookHandle book(createXlsxBook());
        ASSERT_TRUE(test::loadBytes(book.book, sheetBook("<dimension ref=\"A1\"/>" + b))) << book.book->errorMessage();
        EXPECT_EQ(std::string(book.book->errorMessage()), "ok");
        EXPECT_EQ(utf16ToUtf8(test::sheetText(*book.book, 0)), "sheet S1\n");
        const Bytes saved = test::saveToBytes(book.book);
        EXPECT_EQ(occurrences(savedPart(saved, "xl/worksheets/sheet1.xml"), b), 1u);
        test::BookHandle copy(createXlsxBook());
        ASSERT_TRUE(test::loadBytes(copy.book, saved)) << copy.book->errorMessage();
        EXPECT_EQ(reading(*copy.book), reading(*book.book));
    }
}

// A cell whose reference names another row than the row that holds it
// stands in the row it names. Read from a block of markup compatibility (a
// block of rows, or of a row's cells), it has the block written as its
// items: the copy holds that cell once, in its own row (written as read,
// the kept block would hold it too).
TEST(ElementContent, ACellNamingAnotherRowReadFromABlockStandsOnce)
{
    const std::vector<Container> places = {
        {"the sheet data", "xl/worksheets/sheet1.xml", "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>",
         "<row r=\"2\"><c r=\"A2\"><v>2</v></c><c r=\"B5\"><v>55</v></c></row>",
         "<row r=\"3\"><c r=\"A3\"><v>3</v></c></row>", "<row r=\"9\"><c r=\"A9\"><v>99</v></c></row>"},
        {"a row", "xl/worksheets/sheet1.xml", "<c r=\"A2\"><v>2</v></c>", "<c r=\"B5\"><v>55</v></c>",
         "<c r=\"C2\"><v>3</v></c>", "<c r=\"D2\"><v>99</v></c>"},
    };
    const Form blockForms[] = {forms()[4], forms()[5], forms()[6], forms()[7]};
    for (const Container& c : places) {
        // The rows around the content of the place.
        auto sheet = [&](const std::string& content) {
            return "<sheetData>" +
                   (c.what == places[0].what ? content
                                             : "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\">" + content +
                                                   "</row>") +
                   "</sheetData>";
        };
        test::BookHandle plainBook(createXlsxBook());
        ASSERT_TRUE(test::loadBytes(plainBook.book, sheetBook(sheet(plain()(c))))) << plainBook.book->errorMessage();
        const std::string expected = reading(*plainBook.book);
        EXPECT_NE(expected.find("4,1 1 404b8"), std::string::npos) << "B5 holds 55: " << expected;
        for (const Form& f : blockForms) {
            SCOPED_TRACE(std::string(c.what) + ": " + f.what);
            test::BookHandle b(createXlsxBook());
            ASSERT_TRUE(test::loadBytes(b.book, sheetBook(sheet(f.content(c))))) << b.book->errorMessage();
            EXPECT_EQ(reading(*b.book), expected);
            const Bytes saved = test::saveToBytes(b.book);
            const std::string part = savedPart(saved, c.part);
            EXPECT_EQ(occurrences(part, "<c r=\"B5\""), 1u) << part;
            test::BookHandle copy(createXlsxBook());
            ASSERT_TRUE(test::loadBytes(copy.book, saved)) << copy.book->errorMessage();
            EXPECT_EQ(reading(*copy.book), expected);
        }
    }
}

// An element kept among the rows or among a row's cells, and a row's
// extension list, stay in the copy after ClearCells has emptied every row
// or cell they stood among.
TEST(ElementContent, AnElementKeptAmongRowsOrCellsOutlivesTheirClear)
{
    const std::vector<Container> all = containers();
    std::vector<Form> kept = {forms()[0], forms()[1], forms()[2], forms()[3]};
    const std::string extensions = "<extLst><ext uri=\"{5A3C9B1E-0000-4000-8000-000000000001}\">"
                                   "<u:mark xmlns:u=\"urn:u\" v=\"1\"/></ext></extLst>";
    kept.push_back({"a row's extension list",
                    [=](const Container& c) {
                        return c.first + c.middle + c.last + (c.what == all[2].what ? extensions : "");
                    },
                    [](const Container& c) {
                        return std::string(c.what) == "a row" ? "<u:mark xmlns:u=\"urn:u\" v=\"1\"/>" : "";
                    }});
    for (const Container& c : {all[1], all[2]}) {
        for (const Form& f : kept) {
            if (f.kept(c).empty()) continue;
            SCOPED_TRACE(std::string(c.what) + ": " + f.what);
            test::BookHandle b(createXlsxBook());
            ASSERT_TRUE(test::loadBytes(b.book, package(bookParts(c, f.content(c))))) << b.book->errorMessage();
            // The rows of the sheet data; the cells of the row.
            const bool rows = c.what == all[1].what;
            ASSERT_TRUE(b.book->sheet(0)->clearCells(rows ? 0 : 1, rows ? 2 : 1, 0, 3)) << b.book->errorMessage();
            const Bytes saved = test::saveToBytes(b.book);
            const std::string part = savedPart(saved, c.part);
            EXPECT_EQ(occurrences(part, f.kept(c)), 1u) << part;
            EXPECT_EQ(occurrences(part, "<c r=\"B2\""), 0u) << part;
            test::BookHandle copy(createXlsxBook());
            ASSERT_TRUE(test::loadBytes(copy.book, saved)) << copy.book->errorMessage();
            EXPECT_EQ(reading(*copy.book), reading(*b.book));
        }
    }
}

// The cells of an array formula's block other than its first hold only
// the formula's results. A book saved without results (once a cell has
// changed, here on another sheet) leaves theirs out where such a cell was
// read from a block of markup compatibility too (a block of rows, of a
// row's cells, or around the whole sheet data): the block is then written
// as its items, without the stale result. The cells of a data table keep
// their values there, as everywhere, its first cell's too.
TEST(ElementContent, AMemberOfAnArrayReadFromABlockIsSavedWithoutItsResult)
{
    struct Kind {
        const char* what;
        std::string row1;
        bool kept;  // whether the values of the block's cells stay
    };
    const Kind kinds[] = {
        {"an array formula", "<row r=\"1\"><c r=\"A1\"><f t=\"array\" ref=\"A1:A2\">1+1</f><v>2</v></c></row>", false},
        {"a data table",
         "<row r=\"1\"><c r=\"A1\"><f t=\"dataTable\" ref=\"A1:A2\" dt2D=\"0\" dtr=\"0\" r1=\"E1\"/><v>2</v></c></row>",
         true},
    };
    const std::string member = "<c r=\"A2\"><v>77</v></c>";
    const std::string row3 = "<row r=\"3\"><c r=\"A3\"><v>3</v></c></row>";
    for (const Kind& k : kinds) {
        const std::string& row1 = k.row1;
        const std::vector<Container> places = {
            {"the sheet data", "", row1, "<row r=\"2\">" + member + "<c r=\"B2\"><v>8</v></c></row>", row3,
             "<row r=\"2\"><c r=\"B2\"><v>99</v></c></row>"},
            {"a row", "", "", member, "<c r=\"B2\"><v>8</v></c>", "<c r=\"A2\"><v>99</v></c>"},
            {"the worksheet", "", "",
             "<sheetData>" + row1 + "<row r=\"2\">" + member + "<c r=\"B2\"><v>8</v></c></row>" + row3 + "</sheetData>",
             "", "<sheetData>" + row3 + "</sheetData>"},
        };
        const Form blockForms[] = {forms()[4], forms()[5], forms()[6], forms()[7]};
        for (const Container& c : places) {
            auto sheet = [&](const std::string& content) {
                if (c.what == places[0].what) return "<sheetData>" + content + "</sheetData>";
                if (c.what == places[1].what) return "<sheetData>" + row1 + "<row r=\"2\">" + content + "</row>" + row3 +
                                                     "</sheetData>";
                return content;
            };
            for (const Form& f : blockForms) {
                SCOPED_TRACE(std::string(k.what) + ", " + c.what + ": " + f.what);
                test::BookHandle b(createXlsxBook());
                ASSERT_TRUE(test::loadBytes(b.book, sheetBook(sheet(f.content(c))))) << b.book->errorMessage();
                ASSERT_TRUE(b.book->sheet(0)->isFormula(0, 0));
                ASSERT_TRUE(b.book->sheet(1)->writeNumber(5, 5, 1, nullptr)) << b.book->errorMessage();
                const Bytes saved = test::saveToBytes(b.book);
                const std::string part = savedPart(saved, "xl/worksheets/sheet1.xml");
                EXPECT_EQ(occurrences(part, "77"), k.kept ? 1u : 0u) << "the member's result in " << part;
                // A block that holds a result left out is written as its
                // items; one whose values all stay, as it was read.
                if (!k.kept) {
                    EXPECT_EQ(occurrences(part, "<c r=\"A2\""), 1u) << part;
                    EXPECT_EQ(occurrences(part, "AlternateContent"), 0u) << part;
                }
                test::BookHandle copy(createXlsxBook());
                ASSERT_TRUE(test::loadBytes(copy.book, saved)) << copy.book->errorMessage();
                ISheetT* read = copy.book->sheet(0);
                EXPECT_TRUE(read->isFormula(0, 0));
                EXPECT_EQ(read->readNumber(0, 0, nullptr), k.kept ? 2 : 0);
                EXPECT_EQ(read->readNumber(1, 0, nullptr), k.kept ? 77 : 0);
                EXPECT_EQ(read->readNumber(1, 1, nullptr), 8);
                EXPECT_EQ(read->readNumber(2, 0, nullptr), 3);
            }
        }
    }
}

}  // namespace
}  // namespace celvo
