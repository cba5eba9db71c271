// The content of every element the .xlsx engine reads follows one set of
// rules, whatever reads it (the bindings, or the scanner of rows and cells):
// an element the format does not define is passed over whole, a block of
// markup compatibility is the content of its chosen branch (at any depth),
// and character data, comments and processing instructions where only
// elements stand are passed over. A table over the containers of a small
// book (the worksheet, its sheet data, a row, a cell, an inline string, the
// cell formats, the sheets, the shared strings) and the forms of content:
// each book reads as the book without the form reads, its copy reloads
// alike and keeps the form as read. A script's edit of a cell read from a
// block leaves one cell in the copy, with the script's value.
#include "test_support.h"
#include "zip_forge.h"

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "book_bytes.h"
#include "book_cells.h"
#include "celvo/IBookT.h"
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
// the sheet names) and the merged range of the first sheet's third row.
std::string reading(IBookT& book)
{
    std::string out = utf16ToUtf8(test::bookText(book));
    int r1 = -1, r2 = -1, c1 = -1, c2 = -1;
    if (ISheetT* s = book.sheet(0); s && s->getMerge(2, 0, &r1, &r2, &c1, &c2))
        out += "merge " + std::to_string(r1) + ":" + std::to_string(c1) + "-" + std::to_string(r2) + ":" +
               std::to_string(c2) + "\n";
    return out;
}

// A form of content around the middle item of a container.
struct Form {
    const char* what;
    Content content;
    // The markup of the form that a copy keeps as read ("" for a form that
    // is passed over and not kept: character data, comments and processing
    // instructions).
    std::function<std::string(const Container&)> kept;
};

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

std::vector<Form> forms()
{
    auto around = [](std::function<std::string(const Container&)> middle) {
        return [middle](const Container& c) { return c.first + middle(c) + c.last; };
    };
    auto none = [](const Container&) { return std::string(); };
    auto undefined = [](const Container&) { return kUndefined; };
    return {
        {"an undefined element first", [](const Container& c) { return kUndefined + c.first + c.middle + c.last; },
         undefined},
        {"an undefined element between", [](const Container& c) { return c.first + kUndefined + c.middle + c.last; },
         undefined},
        {"an undefined element last", [](const Container& c) { return c.first + c.middle + c.last + kUndefined; },
         undefined},
        {"an undefined element holding an item", around([](const Container& c) { return holding(c) + c.middle; }),
         holding},
        {"a block with a known Choice", around(knownBlock), knownBlock},
        {"a block with an unknown Choice", around(unknownBlock), unknownBlock},
        {"a block nested in a Fallback", around(inFallback), inFallback},
        {"a block nested in a known Choice", around(inChoice), inChoice},
        {"character data", around([](const Container& c) { return " t " + c.middle + " u "; }), none},
        {"a comment", around([](const Container& c) { return "<!-- c -->" + c.middle; }), none},
        {"a processing instruction", around([](const Container& c) { return "<?p i?>" + c.middle; }), none},
    };
}

TEST(ElementContent, EveryFormReadsAsThePlainBookAndItsCopyAlike)
{
    for (const Container& c : containers()) {
        test::BookHandle plainBook(createXlsxBook());
        ASSERT_TRUE(test::loadBytes(plainBook.book, package(bookParts(c, plain()(c))))) << plainBook.book->errorMessage();
        const std::string expected = reading(*plainBook.book);
        for (const Form& f : forms()) {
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

}  // namespace
}  // namespace celvo
