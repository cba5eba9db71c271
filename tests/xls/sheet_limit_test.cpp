// The number of sheets a .xls book holds: a formula names a sheet by a
// signed 16-bit index, so the book takes sheets up to the last index a
// formula can name and refuses one more, leaving the book as it was.
#include "test_support.h"

#include <string>
#include <vector>

#include "book_test_util.h"
#include "xls_test_util.h"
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

// A book loaded from a file may hold more sheets than a formula can name
// (the file's sheet list has no such limit). A formula naming a sheet past
// the limit is refused with a message, the book as it was; every other call
// works on the book as on any. (It loads and saves a book of 32,770 sheets
// several times, each save checking that a refusal changed nothing: about a
// minute under the sanitizers.)
TEST(XlsSheetLimit, ALoadedBookOfMoreSheetsRefusesFormulasNamingThoseAfterTheLimit)
{
    const std::size_t count = BookImplT::kMaxSheets + 2;
    const Bytes head = rec(0x809, {0, 6, 5, 0});
    std::vector<Bytes> entries;
    std::size_t listSize = 0;
    for (std::size_t i = 1; i <= count; ++i) {
        const std::string name = "S" + std::to_string(i);
        entries.push_back(rec(0x85, cat(Bytes(6, 0), Bytes{static_cast<std::uint8_t>(name.size()), 0},
                                        Bytes(name.begin(), name.end()))));
        listSize += entries.back().size();
    }
    const Bytes eof = rec(0x0A, {});
    const Bytes sheet = cat(rec(0x809, {0, 6, 0x10, 0}), eof);
    Bytes stream = head;
    stream.reserve(head.size() + listSize + eof.size() + count * sheet.size());
    for (std::size_t i = 0; i < count; ++i) {
        const std::size_t offset = head.size() + listSize + eof.size() + i * sheet.size();
        putU32(entries[i].data() + 4, static_cast<std::uint32_t>(offset));
        stream.insert(stream.end(), entries[i].begin(), entries[i].end());
    }
    stream.insert(stream.end(), eof.begin(), eof.end());
    for (std::size_t i = 0; i < count; ++i) stream.insert(stream.end(), sheet.begin(), sheet.end());
    const Bytes file = xlsFile(stream);

    BookHolder book;
    ASSERT_TRUE(book->loadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size())))
        << book->errorMessage();
    ASSERT_EQ(book->sheetCount(), static_cast<int>(count));
    ISheetT* first = book->sheet(0);

    // The last sheet a formula can name, alone and as the end of a range.
    for (const char16_t* text : {u"S32768!A1", u"SUM(S1:S32768!A1:B2)"}) {
        EXPECT_TRUE(first->writeFormula(0, 0, text, nullptr)) << book->errorMessage();
        EXPECT_STREQ(book->errorMessage(), "ok");
    }
    // Every form that names a sheet past it is refused; the book stays as
    // it was.
    const std::string before = savedBytes(*book.book);
    ASSERT_FALSE(before.empty()) << book->errorMessage();
    for (const char16_t* text : {u"S32769!A1", u"S32770!B2*2", u"SUM(S1:S32769!A1:B2)", u"SUM(S32769:S1!A1)",
                                 u"1+SUM(S32770:S32770!A1)"}) {
        SCOPED_TRACE(utf16ToUtf8(text));
        EXPECT_FALSE(first->writeFormula(1, 0, text, nullptr));
        EXPECT_STREQ(book->errorMessage(), "a formula can name only the first 32768 sheets");
        EXPECT_TRUE(savedBytes(*book.book) == before) << "the book as it was";
    }

    // Every other call works on the sheets past the limit as on any.
    ISheetT* last = book->sheet(static_cast<int>(count - 1));
    ASSERT_NE(last, nullptr);
    EXPECT_TRUE(last->writeNumber(2, 3, 7.5, nullptr)) << book->errorMessage();
    EXPECT_EQ(last->readNumber(2, 3, nullptr), 7.5);
    EXPECT_TRUE(last->writeFormula(0, 0, u"S1!A1+1", nullptr)) << book->errorMessage();
    EXPECT_EQ(formulaOf(*book.book, *last, 0, 0), "'S1'!A1+1");
    book->setActiveSheetNumber(static_cast<int>(count - 1));
    EXPECT_EQ(book->activeSheetNumber(), static_cast<int>(count - 1));
    EXPECT_EQ(book->addSheet(u"More", nullptr), nullptr);
    EXPECT_STREQ(book->errorMessage(), "too many sheets");
    const std::string saved = savedBytes(*book.book);
    ASSERT_FALSE(saved.empty()) << book->errorMessage();
    {
        BookHolder again;
        ASSERT_TRUE(again->loadFromMemory(saved.data(), static_cast<unsigned>(saved.size()))) << again->errorMessage();
        ASSERT_EQ(again->sheetCount(), static_cast<int>(count));
        EXPECT_EQ(again->sheet(static_cast<int>(count - 1))->readNumber(2, 3, nullptr), 7.5);
        EXPECT_EQ(formulaOf(*again.book, *again->sheet(0), 0, 0), "SUM('S1:S32768'!A1:B2)");
    }
    // With the first sheet deleted, the sheet after the limit moves within
    // it and a formula names it.
    ASSERT_TRUE(book->deleteSheet(0)) << book->errorMessage();
    EXPECT_TRUE(book->sheet(0)->writeFormula(1, 0, u"S32769!A1", nullptr)) << book->errorMessage();
    EXPECT_FALSE(book->sheet(0)->writeFormula(1, 0, u"S32770!A1", nullptr));
    EXPECT_STREQ(book->errorMessage(), "a formula can name only the first 32768 sheets");
}

}  // namespace
}  // namespace celvo
