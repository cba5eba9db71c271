// Writing a cell of a .xls book over the first cell of a shared formula when
// memory runs out: each allocation of the write fails in turn (alone, and
// with every one after it). The first cell hands its shared formula over to
// the next of its cells when something else takes its place; a write that
// fails says "out of memory" and leaves the book as it was, its shared
// formula with it, so that it saves the very bytes it saved before the call.
// One that succeeds saves what the write saves when nothing fails. The
// allocator that fails on demand stands in for the process's, so the cases
// run in a program of their own.
#include <functional>
#include <string>

#include "xls/book.h"
#include "failed_calls.h"
#include "xls/sheet.h"
#include "sheet_test_util.h"
#include "test_support.h"

namespace celvo {
namespace {

using namespace test;

// A1:A3 share one formula, anchored at A1; C1 holds a text. Each list of
// cell records read from a file is as long as the file needs, so a write of
// a new record makes it grow.
Bytes sharedFormulaFile()
{
    BookHolder book;
    SheetImplT* sheet = addSheet(*book.book, u"Data");
    readInto(*sheet, sharedBlock());
    EXPECT_TRUE(sheet->writeString(0, 2, u"text", nullptr)) << book->errorMessage();
    return savedBytesOf(*book.book);
}

TEST(XlsCellWriteAllocationFailures, AFailedWriteOverASharedFormulaLeavesTheBookAsItWas)
{
    const Bytes file = sharedFormulaFile();
    const struct {
        const char* name;
        std::function<bool(ISheetT&)> write;
    } writes[] = {
        {"a number", [](ISheetT& s) { return s.writeNumber(0, 0, 1.5, nullptr); }},
        {"a number no RK value holds", [](ISheetT& s) { return s.writeNumber(0, 0, 0.1, nullptr); }},
        {"a boolean", [](ISheetT& s) { return s.writeBool(0, 0, true, nullptr); }},
        {"a blank", [](ISheetT& s) { return s.writeBlank(0, 0, nullptr); }},
        {"a text", [](ISheetT& s) { return s.writeString(0, 0, u"new", nullptr); }},
        {"a formula", [](ISheetT& s) { return s.writeFormula(0, 0, u"1+2", nullptr); }},
        {"a copy of the text", [](ISheetT& s) { return s.copyCell(0, 2, 0, 0); }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(std::string("writing ") + w.name + " over A1");
        expectFailedCallsLeaveTheBook([] { return static_cast<IBookT*>(new BookImplT()); }, file,
                                      [&w](IBookT& b) { return w.write(*b.sheet(0)); });
    }
}

}  // namespace
}  // namespace celvo
