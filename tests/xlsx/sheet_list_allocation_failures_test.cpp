// Copying a sheet of a .xlsx book when memory runs out: each allocation of
// an AddSheet or InsertSheet that copies a sheet with a drawing fails in
// turn (alone, and with every one after it); so does each allocation of a
// DeleteSheet of a sheet that formulas outside the cells of the other sheet
// name (a validation, a hyperlink, an extension's formula, a chart carried
// as its bytes, a structured reference to the sheet's table). A call that fails says "out of
// memory" and leaves the book as it was, so that it saves the very bytes it
// saved before the call, without the parts copied before the failure; one
// that succeeds saves what a copy where nothing fails saves. A save of a
// book whose sheet list holds an entry the book leaves out, failing the
// same way, leaves the book as it was. The allocator
// that fails on demand stands in for the process's, so the cases run in a
// program of their own.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "xlsx/book.h"
#include "failed_calls.h"
#include "xlsx/sheet.h"
#include "xlsx/zip_package.h"
#include "test_support.h"

namespace celvo {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A book released at the end of the scope.
struct Book {
    XMLBookImplT* b = new XMLBookImplT();
    ~Book() { b->release(); }
    XMLBookImplT* operator->() const { return b; }
};

// A file of two sheets: Data, with a cell and a picture (so a drawing part
// of its own that a copy of the sheet copies), and Other, the active one.
Bytes twoSheetFile()
{
    Book book;
    ISheetT* data = book->addSheet(u"Data", nullptr);
    EXPECT_NE(data, nullptr) << book->errorMessage();
    EXPECT_NE(book->addSheet(u"Other", nullptr), nullptr) << book->errorMessage();
    if (!data) return Bytes();
    EXPECT_TRUE(data->writeNumber(0, 0, 5, nullptr)) << book->errorMessage();
    const std::string picture = test::onePixelPng();
    const int id = book->addPictureFromMemory(picture.data(), static_cast<unsigned>(picture.size()));
    EXPECT_GE(id, 0) << book->errorMessage();
    data->setPicture(1, 1, id, 1.0, 0, 0);
    EXPECT_EQ(data->pictureCount(), 1) << book->errorMessage();
    book->setActiveSheetNumber(1);
    return test::savedBytesOf(*book.b);
}

TEST(XlsxSheetListAllocationFailures, AFailedCopyOfASheetLeavesTheBookAsItWas)
{
    const Bytes file = twoSheetFile();
    ASSERT_FALSE(file.empty());
    const struct {
        const char* what;
        std::function<bool(IBookT&)> call;
    } cases[] = {
        {"AddSheet copying the sheet with the drawing",
         [](IBookT& b) { return b.addSheet(u"Copy", b.sheet(0)) != nullptr; }},
        // Before the active sheet, which stays active.
        {"InsertSheet copying the sheet with the drawing to the front",
         [](IBookT& b) { return b.insertSheet(0, u"Copy", b.sheet(0)) != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::expectFailedCallsLeaveTheBook([] { return static_cast<IBookT*>(new XMLBookImplT()); }, file, c.call);
    }
}

// A package of two sheets: Main, whose formulas name Other and its table
// inside and outside its cells, and Other, which holds the table. The chart
// is in UTF-16 and names them in a CDATA section, in capitals and by the
// table's bare name. A cell of Main, a hyperlink of Main and a defined name
// stand in blocks of markup compatibility whose Choice, which the engine
// does not take, names Other (the name of its scope).
Bytes namedSheetFile()
{
    const std::string blockStart = "<mc:AlternateContent "
                                   "xmlns:mc=\"http://schemas.openxmlformats.org/markup-compatibility/2006\" "
                                   "xmlns:x12ac=\"http://schemas.microsoft.com/office/spreadsheetml/2011/1/ac\">"
                                   "<mc:Choice Requires=\"x12ac\">";
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    const std::string ct = "application/vnd.openxmlformats-officedocument.";
    auto rels = [&](const std::string& items) { return "<Relationships xmlns=\"" + pkg + "\">" + items + "</Relationships>"; };
    auto relation = [&](const std::string& id, const std::string& type, const std::string& target) {
        return "<Relationship Id=\"" + id + "\" Type=\"" + rel + "/" + type + "\" Target=\"" + target + "\"/>";
    };
    auto over = [&](const std::string& part, const std::string& type) {
        return "<Override PartName=\"" + part + "\" ContentType=\"" + ct + type + "\"/>";
    };
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>" +
             over("/xl/workbook.xml", "spreadsheetml.sheet.main+xml") +
             over("/xl/worksheets/sheet1.xml", "spreadsheetml.worksheet+xml") +
             over("/xl/worksheets/sheet2.xml", "spreadsheetml.worksheet+xml") +
             over("/xl/drawings/drawing1.xml", "drawing+xml") + over("/xl/charts/chart1.xml", "drawingml.chart+xml") +
             over("/xl/tables/table1.xml", "spreadsheetml.table+xml") + "</Types>"},
        {"_rels/.rels", rels(relation("rId1", "officeDocument", "xl/workbook.xml"))},
        {"xl/workbook.xml", "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheets>"
                            "<sheet name=\"Main\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Other\" sheetId=\"2\" r:id=\"rId2\"/>"
                            "</sheets><definedNames><definedName name=\"Gone\">Other!$A$1</definedName>" + blockStart +
                            "<definedName name=\"InBlock\" localSheetId=\"1\">Other!$A$1</definedName></mc:Choice>"
                            "<mc:Fallback><definedName name=\"InBlock\">Main!$A$1</definedName></mc:Fallback>"
                            "</mc:AlternateContent></definedNames></workbook>"},
        {"xl/_rels/workbook.xml.rels", rels(relation("rId1", "worksheet", "worksheets/sheet1.xml") +
                                            relation("rId2", "worksheet", "worksheets/sheet2.xml"))},
        {"xl/worksheets/sheet1.xml",
         "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheetData><row r=\"1\"><c r=\"A1\"><f>Other!A1*2</f></c>"
         "<c r=\"B1\"><f>SUM(Things[Qty])</f></c>" + blockStart + "<c r=\"F1\"><f>Other!A1</f></c></mc:Choice>"
         "<mc:Fallback><c r=\"F1\"><v>1</v></c></mc:Fallback></mc:AlternateContent></row></sheetData>"
         "<dataValidations count=\"1\"><dataValidation "
         "type=\"list\" sqref=\"C1\"><formula1>Other!$A$1:$A$3</formula1></dataValidation></dataValidations>"
         "<hyperlinks><hyperlink ref=\"D1\" location=\"Other!A1\"/>" + blockStart +
         "<hyperlink ref=\"D2\" location=\"Other!A2\"/></mc:Choice><mc:Fallback><hyperlink ref=\"D2\" "
         "location=\"Main!A2\"/></mc:Fallback></mc:AlternateContent></hyperlinks><drawing r:id=\"rId1\"/>"
         "<extLst><ext uri=\"{05C60535-1F16-4fd2-B633-F4F36F0B64E0}\" "
         "xmlns:x14=\"http://schemas.microsoft.com/office/spreadsheetml/2009/9/main\"><x14:sparklineGroups "
         "xmlns:xm=\"http://schemas.microsoft.com/office/excel/2006/main\"><x14:sparklineGroup><x14:sparklines>"
         "<x14:sparkline><xm:f>Other!A1:A3</xm:f><xm:sqref>E1</xm:sqref></x14:sparkline></x14:sparklines>"
         "</x14:sparklineGroup></x14:sparklineGroups></ext></extLst></worksheet>"},
        {"xl/worksheets/_rels/sheet1.xml.rels", rels(relation("rId1", "drawing", "../drawings/drawing1.xml"))},
        {"xl/drawings/drawing1.xml",
         "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
         "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"><xdr:twoCellAnchor><xdr:from><xdr:col>4</xdr:col>"
         "<xdr:colOff>0</xdr:colOff><xdr:row>0</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>9</xdr:col>"
         "<xdr:colOff>0</xdr:colOff><xdr:row>9</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to><xdr:graphicFrame macro=\"\">"
         "<xdr:nvGraphicFramePr><xdr:cNvPr id=\"2\" name=\"Chart 1\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr>"
         "<xdr:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData "
         "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
         "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" xmlns:r=\"" + rel + "\" r:id=\"rId1\"/>"
         "</a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor></xdr:wsDr>"},
        {"xl/drawings/_rels/drawing1.xml.rels", rels(relation("rId1", "chart", "../charts/chart1.xml"))},
        {"xl/charts/chart1.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-16\"?><c:chartSpace "
         "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart><c:plotArea><c:barChart><c:ser>"
         "<c:val><c:numRef><c:f><![CDATA[OTHER!$A$1:$A$3]]></c:f></c:numRef></c:val></c:ser><c:ser><c:val><c:numRef>"
         "<c:f>Things</c:f></c:numRef></c:val></c:ser></c:barChart></c:plotArea></c:chart></c:chartSpace>"},
        {"xl/worksheets/sheet2.xml", "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheetData/>"
                                     "<tableParts count=\"1\"><tablePart r:id=\"rId1\"/></tableParts></worksheet>"},
        {"xl/worksheets/_rels/sheet2.xml.rels", rels(relation("rId1", "table", "../tables/table1.xml"))},
        {"xl/tables/table1.xml", "<table xmlns=\"" + main + "\" id=\"1\" name=\"Things\" displayName=\"Things\" "
                                 "ref=\"A1:B2\"><tableColumns count=\"2\"><tableColumn id=\"1\" name=\"Item\"/>"
                                 "<tableColumn id=\"2\" name=\"Qty\"/></tableColumns></table>"},
    };
    std::vector<ZipEntry> entries;
    for (const auto& [name, text] : parts) {
        Bytes bytes(text.begin(), text.end());
        if (name == "xl/charts/chart1.xml") {
            // UTF-16, little-endian with its mark.
            bytes = {0xFF, 0xFE};
            for (char16_t unit : utf8ToUtf16(text)) {
                bytes.push_back(static_cast<std::uint8_t>(unit & 0xFF));
                bytes.push_back(static_cast<std::uint8_t>(unit >> 8));
            }
        }
        entries.push_back({utf8ToUtf16(name), std::move(bytes)});
    }
    return writeZipPackage(entries);
}

TEST(XlsxSheetListAllocationFailures, AFailedDeleteOfANamedSheetLeavesTheBookAsItWas)
{
    const Bytes file = namedSheetFile();
    test::expectFailedCallsLeaveTheBook([] { return static_cast<IBookT*>(new XMLBookImplT()); }, file,
                                        [](IBookT& b) { return b.deleteSheet(1); });
    // The delete that succeeds rewrites the chart, so that the failures
    // above met the allocations of its rewriting.
    XMLBookImplT book;
    ASSERT_TRUE(book.loadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size())));
    ASSERT_TRUE(book.deleteSheet(1)) << book.errorMessage();
    const Bytes saved = test::savedBytesOf(book);
    u16string chart;
    for (const ZipEntry& e : readZipPackage(saved.data(), saved.size())) {
        if (e.name == u"xl/charts/chart1.xml")
            for (std::size_t i = 2; i + 1 < e.data.size(); i += 2)
                chart += static_cast<char16_t>(e.data[i] | (e.data[i + 1] << 8));
        // The blocks are rewritten too.
        const std::string part(e.data.begin(), e.data.end());
        if (e.name == u"xl/worksheets/sheet1.xml" || e.name == u"xl/workbook.xml") {
            EXPECT_EQ(part.find("Other"), std::string::npos) << part;
            EXPECT_NE(part.find("<mc:Choice"), std::string::npos) << part;
        }
    }
    const std::string text = utf16ToUtf8(chart);
    EXPECT_NE(text.find("<c:f>#REF!</c:f>"), std::string::npos) << text;
    EXPECT_EQ(text.find("OTHER"), std::string::npos) << text;
    EXPECT_EQ(text.find("Things"), std::string::npos) << text;
}

// A package of sheets A and B whose sheet list holds, between them, an
// entry with an empty r:id (which the book leaves out and writes back), with
// names scoped to B and to the entry and the active tab on B.
Bytes fileWithEntryLeftOut()
{
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string pkg = "http://schemas.openxmlformats.org/package/2006/relationships";
    const std::string ct = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    auto relation = [&](const std::string& id, const std::string& type, const std::string& target) {
        return "<Relationship Id=\"" + id + "\" Type=\"" + rel + "/" + type + "\" Target=\"" + target + "\"/>";
    };
    const std::string sheet = "<worksheet xmlns=\"" + main + "\"><sheetData/></worksheet>";
    const std::vector<std::pair<std::string, std::string>> parts = {
        {"[Content_Types].xml",
         "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + ct + "sheet.main+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + ct + "worksheet+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet2.xml\" ContentType=\"" + ct + "worksheet+xml\"/></Types>"},
        {"_rels/.rels", "<Relationships xmlns=\"" + pkg + "\">" + relation("rId1", "officeDocument", "xl/workbook.xml") +
                            "</Relationships>"},
        {"xl/workbook.xml",
         "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><bookViews><workbookView activeTab=\"2\"/></bookViews>"
         "<sheets><sheet name=\"A\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"Macro1\" sheetId=\"5\" state=\"hidden\" "
         "r:id=\"\"/><sheet name=\"B\" sheetId=\"2\" r:id=\"rId2\"/></sheets><definedNames>"
         "<definedName name=\"InMacro\" localSheetId=\"1\">Macro1!$A$1</definedName>"
         "<definedName name=\"InB\" localSheetId=\"2\">B!$A$1</definedName></definedNames></workbook>"},
        {"xl/_rels/workbook.xml.rels", "<Relationships xmlns=\"" + pkg + "\">" +
                                           relation("rId1", "worksheet", "worksheets/sheet1.xml") +
                                           relation("rId2", "worksheet", "worksheets/sheet2.xml") + "</Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet},
        {"xl/worksheets/sheet2.xml", sheet},
    };
    std::vector<ZipEntry> entries;
    for (const auto& [name, text] : parts) entries.push_back({utf8ToUtf16(name), Bytes(text.begin(), text.end())});
    return writeZipPackage(entries);
}

// The save puts the entry back into the sheet list and the places the
// workbook numbers into the file's terms only while it writes: a save that
// runs out of memory at any of its allocations (alone, and with every one
// after it) says so and leaves the book as it was, so that the next save
// writes the bytes of a save where nothing failed, and the book has the
// sheets and active sheet it had.
TEST(XlsxSheetListAllocationFailures, AFailedSaveOfABookWithAnEntryLeftOutLeavesTheBookAsItWas)
{
    const Bytes file = fileWithEntryLeftOut();
    auto load = [&](Book& book) {
        EXPECT_TRUE(book->loadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size())))
            << book->errorMessage();
    };
    Bytes clean;
    long allocations = 0;
    {
        Book book;
        load(book);
        ASSERT_EQ(book->sheetCount(), 2);
        failalloc_arm(0, 0);
        clean = test::savedBytesOf(*book.b);
        allocations = failalloc_disarm();
    }
    ASSERT_FALSE(clean.empty());
    ASSERT_GT(allocations, 0);
    int failures = 0;
    for (long n = 1; n <= allocations; ++n)
        for (const bool every : {false, true}) {
            SCOPED_TRACE("allocation " + std::to_string(n) + (every ? " and every one after it" : "") + " of " +
                         std::to_string(allocations) + " failing");
            Book book;
            load(book);
            const char* data = nullptr;
            unsigned size = 0;
            failalloc_arm(n, every ? 1 : 0);
            const bool saved = book->saveToMemory(&data, &size);
            failalloc_disarm();
            if (saved) {
                EXPECT_EQ(Bytes(data, data + size), clean);
                continue;
            }
            ++failures;
            EXPECT_STREQ(book->errorMessage(), "out of memory");
            EXPECT_EQ(book->sheetCount(), 2);
            EXPECT_EQ(book->activeSheetNumber(), 1);
            EXPECT_EQ(test::savedBytesOf(*book.b), clean);
        }
    EXPECT_GT(failures, 0) << "no failed allocation made the save fail";
}

}  // namespace
}  // namespace celvo
