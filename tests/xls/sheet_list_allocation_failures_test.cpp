// Deleting a sheet of a .xls book when memory runs out: each allocation of
// the deletion fails in turn (alone, and with every one after it). A call
// that fails says "out of memory" and leaves the book as it was, so that it
// saves the very bytes it saved before the call; one that succeeds saves
// what a deletion where nothing fails saves. The allocator that fails on
// demand stands in for the process's, so the cases run in a program of
// their own.
#include <string>
#include <vector>

#include "xls/book.h"
#include "failed_calls.h"
#include "xls/sheet.h"
#include "sheet_test_util.h"
#include "test_support.h"

namespace celvo {
namespace {

using namespace test;

// A file of three sheets whose formulas name one another, a 3-D range over
// all three and defined names: Data holds a print area, Local (used by no
// formula) and Kept (used by a formula of Other); Third holds Total (used by
// the same formula, after the names of Data in the list).
Bytes threeSheetFile()
{
    BookHolder book;
    SheetImplT* data = addSheet(*book.book, u"Data");
    SheetImplT* other = addSheet(*book.book, u"Other");
    SheetImplT* third = addSheet(*book.book, u"Third");
    data->setPrintArea(0, 4, 0, 2);
    EXPECT_TRUE(data->setNamedRange(u"Local", 1, 1, 1, 1)) << book->errorMessage();
    EXPECT_TRUE(data->setNamedRange(u"Kept", 0, 0, 0, 0)) << book->errorMessage();
    EXPECT_TRUE(third->setNamedRange(u"Total", 0, 0, 0, 0)) << book->errorMessage();
    EXPECT_TRUE(data->writeNumber(0, 0, 5, nullptr)) << book->errorMessage();
    EXPECT_TRUE(third->writeNumber(0, 0, 7, nullptr)) << book->errorMessage();
    const struct {
        SheetImplT* sheet;
        int row;
        const char16_t* formula;
    } formulas[] = {
        {data, 1, u"Other!A1+1"},      {other, 0, u"Data!A1*2"},          {other, 1, u"Total+Kept"},
        {other, 2, u"SUM(Data:Third!A1)"}, {third, 1, u"Other!A1*3+Data!A1"},
    };
    for (const auto& f : formulas)
        EXPECT_TRUE(f.sheet->writeFormula(f.row, 1, f.formula, nullptr)) << book->errorMessage();
    return savedBytesOf(*book.book);
}

TEST(XlsSheetListAllocationFailures, AFailedDeletionLeavesTheBookAsItWas)
{
    const Bytes file = threeSheetFile();
    // The first sheet (the names of a sheet go, others become the book's,
    // the later names' places move), one in the middle (a 3-D range loses
    // it) and the last.
    for (const int index : {0, 1, 2}) {
        SCOPED_TRACE("deleting sheet " + std::to_string(index));
        expectFailedCallsLeaveTheBook([] { return static_cast<IBookT*>(new BookImplT()); }, file,
                                      [index](IBookT& b) { return b.deleteSheet(index); });
    }
}

}  // namespace
}  // namespace celvo
