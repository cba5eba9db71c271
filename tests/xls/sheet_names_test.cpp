// The look-up of sheets named in formulas.
#include "test_support.h"

#include <string>
#include <vector>

#include "book_test_util.h"
#include "xls/sheet.h"

namespace celvo {
namespace {

using test::BookHolder;
using test::Bytes;

// Each case gives the text as a formula would name it, the sheet indexes expected back and the
// message of the xlerror expected, if any; the cases show quoted names with doubled quotes, ranges
// written as first:last inside or outside quotes, and names matched without regard to case, Greek
// included.
TEST(SheetNames, FindSheetRange)
{
    BookHolder book;
    for (const char16_t* n : {u"First", u"My Sheet", u"Year's Data", u"Σίσυφος"}) book->addSheet(n, nullptr);
    struct Case {
        u16string text;
        int first, last;
        std::string error;
    };
    const std::vector<Case> cases = {
        {u"First", 0, 0, ""},
        {u"'My Sheet'", 1, 1, ""},
        {u"my sheet", 1, 1, ""},
        {u"'Year''s Data'", 2, 2, ""},
        {u"First:Year's Data", 0, 2, ""},
        {u"'FIRST:My Sheet'", 0, 1, ""},
        {u"'ΣΊΣΥΦΟΣ'", 3, 3, ""},
        {u"First:σίσυφοσ", 0, 3, ""},
        {u"Nothing", -1, -1, "sheet is not found"},
        {u"First:Nothing", 0, -1, "sheet is not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utf16ToUtf8(c.text));
        // Both start at 7 so that an expected -1 proves the call wrote the value; in the
        // "First:Nothing" case the first sheet is still set to 0 when the last one is not found.
        short first = 7, last = 7;
        std::string error;
        // A failed look-up throws rather than returning a code, so the message is caught here and
        // an empty string stands for success.
        try {
            book->findSheetRange(c.text, &first, &last);
        } catch (const xlerror& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(first, c.first);
        EXPECT_EQ(last, c.last);
    }
}

// The book keeps its sheets by name and the EXTERNSHEET entries of its own
// link by the sheets they name; after the list of sheets changes, a formula
// written names the sheet its text names, and a name taken or given up is
// known as such.
TEST(SheetNames, FormulasNameTheSheetsOfTheirTextAfterTheListChanges)
{
    // Each case runs its steps against a fresh book of sheets A, B and C, then reads back every
    // formula and compares the joined text.
    enum class Op { Formula, Insert, Delete, Rename, Load };
    struct Step {
        Op op;
        int sheet;  // the sheet written, inserted before, deleted or renamed
        const char16_t* text;  // the formula, or the new sheet's name
        const char* message;  // what the call leaves in the book's message
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        // "Sheet!Cell=formula" of every formula of the book at the end, by
        // sheet and row.
        std::string formulas;
    };
    const std::vector<Case> cases = {
        {"a sheet inserted before the sheets named",
         {{Op::Formula, 0, u"B!A1", "ok"}, {Op::Insert, 0, u"N", "ok"}, {Op::Formula, 1, u"A!A1+B!A1", "ok"}},
         "A!A1=B!A1 A!A2=A!A1+B!A1"},
        {"a sheet deleted before the sheets named",
         {{Op::Formula, 2, u"B!A1+SUM(B:C!A1)", "ok"}, {Op::Delete, 0, nullptr, "ok"},
          {Op::Formula, 1, u"C!B2+SUM(B:B!A1)+B!A1", "ok"}},
         "C!A1=B!A1+SUM(B:C!A1) C!A2=C!B2+SUM(B!A1)+B!A1"},
        {"a sheet renamed",
         {{Op::Formula, 0, u"B!A1", "ok"}, {Op::Rename, 1, u"Bee", "ok"}, {Op::Formula, 0, u"bee!A1", "ok"},
          {Op::Formula, 0, u"B!A1", "sheet is not found"}, {Op::Insert, 3, u"b", "ok"},
          {Op::Insert, 4, u"BEE", "book already contains such sheet name"}, {Op::Formula, 0, u"B!C3", "ok"}},
         "A!A1=Bee!A1 A!A2=Bee!A1 A!A3=b!C3"},
        {"a sheet deleted and its name taken again",
         {{Op::Formula, 0, u"C!A1", "ok"}, {Op::Delete, 2, nullptr, "ok"}, {Op::Insert, 2, u"c", "ok"},
          {Op::Formula, 0, u"C!A1", "ok"}},
         "A!A1=#REF!A1 A!A2=c!A1"},
        {"another book loaded",
         {{Op::Formula, 0, u"B!A1", "ok"}, {Op::Load, 0, nullptr, "ok"}, {Op::Formula, 0, u"Q!A1+P!A1", "ok"},
          {Op::Formula, 0, u"B!A1", "sheet is not found"}},
         "P!A1=Q!A1+P!A1"},
    };
    // The book that a load brings: sheets P and Q.
    Bytes other;
    {
        BookHolder book;
        book->addSheet(u"P", nullptr);
        book->addSheet(u"Q", nullptr);
        const char* data = nullptr;
        unsigned size = 0;
        ASSERT_TRUE(book->saveToMemory(&data, &size)) << book->errorMessage();
        other.assign(data, data + size);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookHolder book;
        for (const char16_t* n : {u"A", u"B", u"C"}) ASSERT_NE(book->addSheet(n, nullptr), nullptr);
        // Next free formula row of each sheet, kept by sheet position: inserts and deletes shift
        // it so the entries stay in line with the book's sheet indexes.
        std::vector<int> rows(8, 0);
        for (const Step& step : c.steps) {
            switch (step.op) {
            case Op::Formula:
                book->sheet(step.sheet)->writeFormula(rows[static_cast<std::size_t>(step.sheet)], 0, step.text, nullptr);
                // Only a formula the book accepted takes its row, so in "a sheet renamed" the
                // refused B!A1 leaves row 3 of sheet A free and B!C3 lands at A!A3, where it names
                // the new sheet b.
                if (std::string(book->errorMessage()) == "ok") ++rows[static_cast<std::size_t>(step.sheet)];
                break;
            case Op::Insert:
                book->insertSheet(step.sheet, step.text, nullptr);
                // In "a sheet deleted before the sheets named", deleting A erases its entry, so C
                // keeps its count of 1 and its second formula goes to C!A2.
                rows.insert(rows.begin() + step.sheet, 0);
                break;
            case Op::Delete:
                book->deleteSheet(step.sheet);
                rows.erase(rows.begin() + step.sheet);
                break;
            case Op::Rename:
                book->sheet(step.sheet)->setName(step.text);
                break;
            case Op::Load:
                ASSERT_TRUE(book->loadFromMemory(reinterpret_cast<const char*>(other.data()),
                                                 static_cast<unsigned>(other.size())));
                // The loaded book brings its own sheets, P and Q, with no formulas, so every count
                // starts again at 0.
                rows.assign(8, 0);
                break;
            }
            // The message is checked after every step, including inserts, deletes and renames,
            // which leave "ok" or their refusal.
            EXPECT_EQ(std::string(book->errorMessage()), step.message);
        }
        std::string formulas;
        for (int i = 0; i < book->sheetCount(); ++i) {
            ISheetT* s = book->sheet(i);
            // The sheet's name is read through the implementation type, so the expected text shows
            // each name as stored, such as "Bee" although the formula was written as bee!A1.
            const std::string name = utf16ToUtf8(static_cast<SheetImplT*>(s)->nameText());
            for (int row = 0; row < 8; ++row) {
                // A cell with no formula gives null; eight rows are enough, as no case writes more
                // than three formulas to one sheet.
                const char16_t* text = s->readFormula(row, 0, nullptr);
                if (!text) continue;
                formulas += (formulas.empty() ? "" : " ") + name + "!A" + std::to_string(row + 1) + "=" +
                            utf16ToUtf8(text);
            }
        }
        EXPECT_EQ(formulas, c.formulas);
    }
}

}  // namespace
}  // namespace celvo
