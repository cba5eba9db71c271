// Copying a sheet of a .xlsx book when memory runs out: each allocation of
// an AddSheet or InsertSheet that copies a sheet with a drawing fails in
// turn (alone, and with every one after it). A call that fails says "out of
// memory" and leaves the book as it was, so that it saves the very bytes it
// saved before the call, without the parts copied before the failure; one
// that succeeds saves what a copy where nothing fails saves. The allocator
// that fails on demand stands in for the process's, so the cases run in a
// program of their own.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "xlsx/book.h"
#include "failed_calls.h"
#include "xlsx/sheet.h"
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

}  // namespace
}  // namespace celvo
