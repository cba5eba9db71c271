// The books of the growth dimensions that the Lua module cannot make (it
// sets no merged range and writes no comment): a sheet with n merged ranges
// or n comments, made through the engine's interfaces and saved.
//
//     dim_books merges xls|xlsx <n> <file>    n ranges of two cells each
//     dim_books comments xls <n> <file>       n comments
//     dim_books charts xlsx <n> <file>        n charts
//
// The book of charts is a package written as it stands: a sheet "Data"
// whose drawing holds n charts, each with a series of "Data" and one of the
// sheet "Named" after it, then 51 empty sheets E0 to E50.
//
// The ranges lie from row 2 down, 64 to a row, two columns each with a
// column between them; the comments from row 2 down, 128 to a row, every
// second column. Neither meets A1, which the benchmarks clear. Prints
// nothing; exits with 1 and the book's message when a call fails.
//
// The engine adds a comment in time that grows with the shapes of the
// sheet's drawing (it gives the drawing new counts, and the shape its ids,
// from the whole drawing), so that 64,000 comments added one by one would
// take days: the first comment is written through the interface, which
// starts the drawing, and the others are put into the drawing and the
// sheet's list of NOTE records as the engine puts them there, with the next
// shape and object ids, the drawing's counts given once at the end.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "celvo/IBookT.h"
#include "celvo/ISheetT.h"
#include "celvo/factory.h"
#include "platform/text.h"
#include "xls/book.h"
#include "xls/officeart/comment_shape.h"
#include "xls/sheet.h"
#include "xlsx/zip_package.h"

namespace {

int fail(celvo::IBookT* book, const char* what)
{
    std::fprintf(stderr, "dim_books: %s: %s\n", what, book ? book->errorMessage() : "no book");
    return 1;
}

// The comment of the cell at (row, col) in the sheet's drawing, with a box
// of two columns by three rows, its shape and object the next ids.
void addComment(celvo::BookImplT& book, celvo::SheetImplT& sheet, int row, int col, std::uint32_t shapeId,
                std::uint16_t objectId)
{
    using namespace celvo;
    MsoDrawing& drawing = sheet.drawing();
    auto shape = makeCommentShape(shapeId, static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(row),
                                  static_cast<std::uint32_t>(col + 2), static_cast<std::uint32_t>(row + 3));
    OfficeArtClientTextbox* box = shape->children.find<OfficeArtClientTextbox>();
    std::list<DrawingBlock>& blocks = drawing.blocks();
    shape->blockStart = static_cast<int>(blocks.size());
    blocks.emplace_back();
    blocks.back().objects.push_back(makeCommentObj(objectId));
    box->blockStart = static_cast<int>(blocks.size());
    blocks.emplace_back();
    blocks.back().objects.push_back(makeCommentText(u"note"));
    drawing.dgContainer()->group()->children.items.push_back(std::move(shape));

    Note note(book.pool());
    note.row = static_cast<std::uint16_t>(row);
    note.col = static_cast<std::uint16_t>(col);
    note.objId = objectId;
    note.author.assign(u"celvo", book.pool());
    sheet.notes().push_back(std::move(note));
}

// The package of n charts on the sheet "Data" (see above).
std::vector<celvo::ZipEntry> chartsBook(long n)
{
    const std::string head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const std::string ct = "application/vnd.openxmlformats-officedocument.";
    const std::string pkgRels = "http://schemas.openxmlformats.org/package/2006/relationships";
    std::vector<celvo::ZipEntry> entries;
    auto add = [&](const std::string& name, const std::string& text) {
        entries.push_back({celvo::utf8ToUtf16(name), std::vector<std::uint8_t>(text.begin(), text.end())});
    };
    std::vector<std::string> sheets = {"Data", "Named"};
    for (int i = 0; i <= 50; ++i) sheets.push_back("E" + std::to_string(i));
    std::string types = head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                               "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                               "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                               "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + ct + "spreadsheetml.sheet.main+xml\"/>"
                               "<Override PartName=\"/xl/drawings/drawing1.xml\" ContentType=\"" + ct + "drawing+xml\"/>";
    std::string workbook = head + "<workbook xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheets>";
    std::string bookRels = head + "<Relationships xmlns=\"" + pkgRels + "\">";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        const std::string k = std::to_string(i + 1);
        types += "<Override PartName=\"/xl/worksheets/sheet" + k + ".xml\" ContentType=\"" + ct + "spreadsheetml.worksheet+xml\"/>";
        workbook += "<sheet name=\"" + sheets[i] + "\" sheetId=\"" + k + "\" r:id=\"rId" + k + "\"/>";
        bookRels += "<Relationship Id=\"rId" + k + "\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet" + k + ".xml\"/>";
        add("xl/worksheets/sheet" + k + ".xml",
            head + "<worksheet xmlns=\"" + main + "\" xmlns:r=\"" + rel + "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
                   "</sheetData>" + (i == 0 ? "<drawing r:id=\"rId1\"/>" : "") + "</worksheet>");
    }
    std::string drawing = head + "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
                                 "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">";
    std::string drawingRels = head + "<Relationships xmlns=\"" + pkgRels + "\">";
    for (long c = 1; c <= n; ++c) {
        const std::string k = std::to_string(c);
        types += "<Override PartName=\"/xl/charts/chart" + k + ".xml\" ContentType=\"" + ct + "drawingml.chart+xml\"/>";
        drawing += "<xdr:twoCellAnchor><xdr:from><xdr:col>2</xdr:col><xdr:colOff>0</xdr:colOff><xdr:row>" + k +
                   "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:from><xdr:to><xdr:col>4</xdr:col><xdr:colOff>0</xdr:colOff>"
                   "<xdr:row>" + std::to_string(c + 1) + "</xdr:row><xdr:rowOff>0</xdr:rowOff></xdr:to>"
                   "<xdr:graphicFrame macro=\"\"><xdr:nvGraphicFramePr><xdr:cNvPr id=\"" + std::to_string(c + 1) +
                   "\" name=\"Chart " + k + "\"/><xdr:cNvGraphicFramePr/></xdr:nvGraphicFramePr><xdr:xfrm><a:off x=\"0\" y=\"0\"/>"
                   "<a:ext cx=\"0\" cy=\"0\"/></xdr:xfrm><a:graphic><a:graphicData "
                   "uri=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart "
                   "xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\" xmlns:r=\"" + rel + "\" r:id=\"rId" + k +
                   "\"/></a:graphicData></a:graphic></xdr:graphicFrame><xdr:clientData/></xdr:twoCellAnchor>";
        drawingRels += "<Relationship Id=\"rId" + k + "\" Type=\"" + rel + "/chart\" Target=\"../charts/chart" + k + ".xml\"/>";
        std::string chart = head + "<c:chartSpace xmlns:c=\"http://schemas.openxmlformats.org/drawingml/2006/chart\"><c:chart>"
                                   "<c:plotArea><c:barChart>";
        for (const char* source : {"Data", "Named"})
            chart += std::string("<c:ser><c:val><c:numRef><c:f>") + source + "!$A$1:$A$3</c:f><c:numCache><c:ptCount val=\"1\"/>"
                     "<c:pt idx=\"0\"><c:v>1</c:v></c:pt></c:numCache></c:numRef></c:val></c:ser>";
        add("xl/charts/chart" + k + ".xml", chart + "</c:barChart></c:plotArea></c:chart></c:chartSpace>");
    }
    add("[Content_Types].xml", types + "</Types>");
    add("_rels/.rels", head + "<Relationships xmlns=\"" + pkgRels + "\"><Relationship Id=\"rId1\" Type=\"" + rel +
                           "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>");
    add("xl/workbook.xml", workbook + "</sheets></workbook>");
    add("xl/_rels/workbook.xml.rels", bookRels + "</Relationships>");
    add("xl/worksheets/_rels/sheet1.xml.rels", head + "<Relationships xmlns=\"" + pkgRels + "\"><Relationship Id=\"rId1\" "
                                                      "Type=\"" + rel + "/drawing\" Target=\"../drawings/drawing1.xml\"/></Relationships>");
    add("xl/drawings/drawing1.xml", drawing + "</xdr:wsDr>");
    add("xl/drawings/_rels/drawing1.xml.rels", drawingRels + "</Relationships>");
    return entries;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: dim_books merges xls|xlsx <n> <file> | comments xls <n> <file> | charts xlsx <n> <file>\n");
        return 2;
    }
    const std::string what = argv[1], format = argv[2];
    const long n = std::atol(argv[3]);
    const bool xls = format == "xls";
    if (what == "charts" && format == "xlsx" && n >= 0) {
        try {
            celvo::writeZipPackageFile(celvo::utf8ToUtf16(argv[4]), chartsBook(n));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "dim_books: %s\n", e.what());
            return 1;
        }
        return 0;
    }
    if ((what != "merges" && what != "comments") || (!xls && format != "xlsx") || n < 0 ||
        (what == "comments" && !xls)) {
        std::fprintf(stderr, "dim_books: unknown book %s %s\n", argv[1], argv[2]);
        return 2;
    }
    celvo::IBookT* book = xls ? celvo::createXlsBook() : celvo::createXlsxBook();
    if (!book) return fail(book, "no book");
    celvo::ISheetT* sheet = book->addSheet(u"Sheet1", nullptr);
    if (!sheet) return fail(book, "addSheet");
    if (what == "merges") {
        for (long i = 0; i < n; ++i) {
            const int row = 2 + static_cast<int>(i / 64), col = static_cast<int>(i % 64) * 3;
            if (!sheet->setMerge(row, row, col, col + 1)) return fail(book, "setMerge");
        }
    } else if (n > 0) {
        sheet->writeComment(2, 0, u"note", nullptr, -1, -1);
        if (std::strcmp(book->errorMessage(), "ok") != 0) return fail(book, "writeComment");
        auto& xlsBook = static_cast<celvo::BookImplT&>(*book);
        auto& xlsSheet = static_cast<celvo::SheetImplT&>(*sheet);
        const std::vector<std::uint32_t> shapes = xlsSheet.drawing().shapeIds();
        std::uint32_t shapeId = shapes.back() + 1;
        std::uint16_t objectId = static_cast<std::uint16_t>(xlsSheet.drawing().maxObjectId() + 1);
        for (long i = 1; i < n; ++i)
            addComment(xlsBook, xlsSheet, 2 + static_cast<int>(i / 128), static_cast<int>(i % 128) * 2, shapeId++,
                       objectId++);
        xlsSheet.drawing().updateCounts();
    }
    if (!book->save(celvo::utf8ToUtf16(argv[4]).c_str())) return fail(book, "save");
    book->release();
    return 0;
}
