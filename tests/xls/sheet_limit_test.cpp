// The number of sheets a .xls book holds: a formula names a sheet by a
// signed 16-bit index, so the book takes sheets up to the last index a
// formula can name and refuses one more, leaving the book as it was.
#include "test_support.h"

#include <string>

#include "book_test_util.h"
#include "sheet_test_util.h"
#include "xls/book.h"
#include "xls/sheet.h"

namespace celvo {
namespace {

using namespace test;

std::u16string sheetName(std::size_t i)
{
    std::u16string name = u"S";
    for (char c : std::to_string(i)) name += static_cast<char16_t>(c);
    return name;
}

// The formula of a cell as printed, or "<failed>" and the message.
std::string formulaOf(BookImplT& book, ISheetT& sheet, int row, int col)
{
    const char16_t* printed = sheet.readFormula(row, col, nullptr);
    return printed ? utf16ToUtf8(printed) : std::string("<failed> ") + book.errorMessage();
}

// The bytes of a save to memory, or "" when it fails.
std::string savedBytes(BookImplT& book)
{
    const char* data = nullptr;
    unsigned size = 0;
    if (!book.saveToMemory(&data, &size)) return std::string();
    return std::string(data, size);
}

TEST(XlsSheetLimit, ABookHoldsTheSheetsAFormulaCanName)
{
    BookHolder book;
    const std::size_t limit = BookImplT::kMaxSheets;
    ASSERT_EQ(limit, 32768u);
    for (std::size_t i = 1; i <= limit; ++i)
        ASSERT_NE(book->addSheet(sheetName(i).c_str(), nullptr), nullptr) << i << ": " << book->errorMessage();
    ASSERT_EQ(book->sheetCount(), static_cast<int>(limit));

    // The last two sheets are named by formulas, and read back so (their
    // names, which read as cells, in quotes).
    ISheetT* first = book->sheet(0);
    ASSERT_TRUE(first->writeFormula(0, 0, u"S32768!A1+S32767!B2", nullptr)) << book->errorMessage();
    EXPECT_EQ(formulaOf(*book.book, *first, 0, 0), "'S32768'!A1+'S32767'!B2");
    book->setActiveSheetNumber(static_cast<int>(limit - 1));
    EXPECT_EQ(book->activeSheetNumber(), static_cast<int>(limit - 1));
    book->setActiveSheetNumber(0);

    // Every way to one sheet more is refused, and the book stays as it was.
    const std::string before = savedBytes(*book.book);
    ASSERT_FALSE(before.empty()) << book->errorMessage();
    struct Case {
        const char* what;
        ISheetT* (*add)(BookImplT&);
    };
    const Case cases[] = {
        {"AddSheet", [](BookImplT& b) { return b.addSheet(u"More", nullptr); }},
        {"InsertSheet at the start", [](BookImplT& b) { return b.insertSheet(0, u"More", nullptr); }},
        {"InsertSheet at the end", [](BookImplT& b) { return b.insertSheet(b.sheetCount(), u"More", nullptr); }},
        {"a copy of a sheet", [](BookImplT& b) { return b.addSheet(u"More", b.sheet(0)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.add(*book.book), nullptr);
        EXPECT_EQ(std::string(book->errorMessage()), "too many sheets");
        EXPECT_EQ(book->sheetCount(), static_cast<int>(limit));
        EXPECT_TRUE(savedBytes(*book.book) == before) << "the book as it was";
    }
    EXPECT_EQ(formulaOf(*book.book, *first, 0, 0), "'S32768'!A1+'S32767'!B2");
    {
        // The saved book names the same sheets.
        BookHolder again;
        ASSERT_TRUE(again->loadFromMemory(before.data(), static_cast<unsigned>(before.size()))) << again->errorMessage();
        ASSERT_EQ(again->sheetCount(), static_cast<int>(limit));
        EXPECT_EQ(formulaOf(*again.book, *again->sheet(0), 0, 0), "'S32768'!A1+'S32767'!B2");
    }

    // A sheet deleted leaves room for one more.
    ASSERT_TRUE(book->deleteSheet(1)) << book->errorMessage();
    EXPECT_NE(book->addSheet(u"More", nullptr), nullptr) << book->errorMessage();
    EXPECT_EQ(book->sheetCount(), static_cast<int>(limit));
}

}  // namespace
}  // namespace celvo
