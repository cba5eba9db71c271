// The books of the growth dimensions that the Lua module cannot make (it
// sets no merged range and writes no comment): a sheet with n merged ranges
// or n comments, made through the engine's interfaces and saved.
//
//     dim_books merges xls|xlsx <n> <file>    n ranges of two cells each
//     dim_books comments xls <n> <file>       n comments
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

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: dim_books merges xls|xlsx <n> <file> | comments xls <n> <file>\n");
        return 2;
    }
    const std::string what = argv[1], format = argv[2];
    const long n = std::atol(argv[3]);
    const bool xls = format == "xls";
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
