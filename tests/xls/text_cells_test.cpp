// Text cells whose text is held in their own record: LABEL, and RSTRING, a
// LABEL with the formatting runs of its text (Gnumeric's rich text), in
// BIFF8 and in BIFF5 books, records of one piece and texts that go on in
// CONTINUE records (in BIFF5 as the rest of their bytes; in BIFF8 after an
// option byte, or as the rest of their bytes as Gnumeric writes them). Each
// reads as a string cell with its text and format, a BIFF8 one is saved as
// it was read (its runs too), and a write over one replaces it. A run list
// that does not fit its record keeps the runs that read whole, with a
// warning of the load; a text that does not read refuses the book with the
// record's message, naming the cell. Also BIFF5 page breaks,
// whose entries are the 2-byte place alone.
#include "test_support.h"

#include <string>
#include <vector>

#include "book_test_util.h"
#include "sheet_test_util.h"
#include "xls/book.h"
#include "xls/compound_document.h"
#include "xls/sheet.h"

namespace celvo {
namespace {

using test::BookHolder;
using test::Bytes;
using test::cat;
using test::rec;
using test::word;

constexpr std::uint16_t kRString = 0x00D6;
constexpr std::uint16_t kLabel = 0x0204;
constexpr std::uint16_t kContinue = 0x003C;

Bytes latin(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The 16-bit characters of a UTF-16 text.
Bytes utf16(u16view text)
{
    Bytes out;
    for (char16_t c : text) {
        out.push_back(static_cast<std::uint8_t>(c));
        out.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return out;
}

// The run block of a BIFF8 RSTRING: the count, then (first character, font)
// for each run.
Bytes runs8(std::initializer_list<std::pair<unsigned, unsigned>> runs)
{
    Bytes out = word(static_cast<unsigned>(runs.size()));
    for (const auto& r : runs) out = cat(out, word(r.first), word(r.second));
    return out;
}

// The cell's place and format (row, column, XF 15).
Bytes place(unsigned row, unsigned col) { return cat(word(row), word(col), word(15)); }

// A text repeated to a length.
u16string repeated(u16view piece, std::size_t length)
{
    u16string out;
    while (out.size() < length) out += piece;
    out.resize(length);
    return out;
}

// The workbook stream of a saved book.
std::vector<test::Record> savedRecords(IBookT* book)
{
    Xls xls;
    xls.read(test::saveToBytes(book));
    const ByteSpan stream = xls.input().bytes();
    return test::recordsOf(std::vector<std::uint8_t>(stream.begin(), stream.end()));
}

// A cell's text, "<none>" when it holds none.
std::string textAt(ISheetT* sheet, int row, int col)
{
    const char16_t* text = sheet->readString(row, col, nullptr);
    return text ? utf16ToUtf8(text) : "<none>";
}

std::string failureOf(const Bytes& body)
{
    BookHolder book;
    SheetImplT* sheet = test::addSheet(*book.book);
    try {
        test::readInto(*sheet, body);
    } catch (const xlerror& e) {
        return e.what();
    }
    return "read";
}

struct TextCase {
    const char* what;
    Bytes records;  // the cell's record and its CONTINUE records
    u16string text;
};

// BIFF8 cells at A1 of a worksheet, each read into a new book's sheet.
std::vector<TextCase> biff8Cases()
{
    const u16string greek = repeated(u"αβγδεζηθικλμνξοπρστυ", 5000) + u"bold";
    // Gnumeric's long rich text: the record's bytes cut at 8224, inside a
    // character, the rest (and the runs) in a CONTINUE record.
    const Bytes gnumericBody = cat(place(0, 0), word(5004), Bytes{1}, utf16(greek), runs8({{5000, 1}}));
    const Bytes gnumeric = cat(rec(kRString, Bytes(gnumericBody.begin(), gnumericBody.begin() + 8224)),
                               rec(kContinue, Bytes(gnumericBody.begin() + 8224, gnumericBody.end())));
    return {
        {"an RSTRING of 8-bit characters and two runs",
         rec(kRString, cat(place(0, 0), word(14), Bytes{0}, latin("Plain bold end"), runs8({{6, 1}, {10, 0}}))),
         u"Plain bold end"},
        {"an RSTRING of 16-bit characters",
         rec(kRString, cat(place(0, 0), word(7), Bytes{1}, utf16(u"café €中"), runs8({{5, 2}}))), u"café €中"},
        {"an RSTRING without runs", rec(kRString, cat(place(0, 0), word(3), Bytes{0}, latin("abc"), runs8({}))),
         u"abc"},
        {"an RSTRING whose text goes on in a CONTINUE, after an option byte of 16-bit characters",
         cat(rec(kRString, cat(place(0, 0), word(7), Bytes{0}, latin("Tex"))),
             rec(kContinue, cat(Bytes{1}, utf16(u"t Ω!"), runs8({{4, 1}})))),
         u"Text Ω!"},
        {"an RSTRING of 16-bit characters cut inside one, the rest after it (Gnumeric's long text)", gnumeric,
         greek},
        {"a LABEL whose text goes on in two CONTINUE records, an empty one between",
         cat(rec(kLabel, cat(place(0, 0), word(6), Bytes{0}, latin("ab"))), rec(kContinue, {}),
             rec(kContinue, cat(Bytes{0}, latin("cd"))), rec(kContinue, cat(Bytes{1}, utf16(u"éf")))),
         u"abcdéf"},
    };
}

TEST(TextCells, Biff8RStringAndLabelReadAsStringCells)
{
    for (const TextCase& c : biff8Cases()) {
        BookHolder book;
        SheetImplT* sheet = test::addSheet(*book.book);
        ASSERT_NO_THROW(test::readInto(*sheet, c.records)) << c.what;
        EXPECT_EQ(sheet->cellType(0, 0), 2) << c.what;
        IFormatT* format = nullptr;
        const char16_t* text = sheet->readString(0, 0, &format);
        ASSERT_NE(text, nullptr) << c.what << ": " << book->errorMessage();
        EXPECT_EQ(utf16ToUtf8(text), utf16ToUtf8(c.text)) << c.what;
        EXPECT_EQ(format, book->format(15)) << c.what << ": the cell's format";
        EXPECT_EQ(sheet->cellFormat(0, 0), book->format(15)) << c.what;
        // No CONTINUE record is left over as a record of its own.
        EXPECT_TRUE(sheet->rawRecords().empty()) << c.what;
    }
}

// A book saved keeps the cell as it was read: a record of one piece byte
// for byte; a long text in the BIFF8 form (each CONTINUE opened by its
// option byte, no character split), which reads back whole with its runs.
TEST(TextCells, Biff8RStringIsSavedAsRead)
{
    for (const TextCase& c : biff8Cases()) {
        BookHolder book;
        SheetImplT* sheet = test::addSheet(*book.book);
        ASSERT_NO_THROW(test::readInto(*sheet, c.records)) << c.what;
        const std::vector<test::Record> saved = savedRecords(book.book);
        const Bytes read = cat(c.records);
        const std::vector<test::Record> records = test::recordsOf(read);
        std::size_t at = 0;
        while (at < saved.size() && saved[at].id != records.front().id) ++at;
        ASSERT_LT(at, saved.size()) << c.what << ": the record is saved";
        if (records.size() == 1) {
            EXPECT_EQ(saved[at].data, records.front().data) << c.what << ": saved as read";
        } else {
            // Every piece within the BIFF8 limit; a long text's first piece
            // ends on a whole 16-bit character, the next begins with the
            // option byte of 16-bit characters.
            std::size_t pieces = 1;
            for (std::size_t i = at + 1; i < saved.size() && saved[i].id == kContinue; ++i, ++pieces)
                EXPECT_LE(saved[i].data.size(), 8224u) << c.what;
            if (c.text.size() > 4000) {
                EXPECT_EQ(pieces, 2u) << c.what;
                EXPECT_EQ(saved[at].data.size(), 6u + 3 + 4107 * 2) << c.what;
                ASSERT_GT(saved[at + 1].data.size(), 0u);
                EXPECT_EQ(saved[at + 1].data[0], 1) << c.what;
            } else {
                EXPECT_EQ(pieces, 1u) << c.what << ": a text that fits one record is written in one";
            }
        }
        BookHolder again;
        ASSERT_TRUE(test::loadBytes(again.book, test::saveToBytes(book.book))) << c.what << ": " << again->errorMessage();
        const char16_t* text = again->sheet(0)->readString(0, 0, nullptr);
        ASSERT_NE(text, nullptr) << c.what;
        EXPECT_EQ(utf16ToUtf8(text), utf16ToUtf8(c.text)) << c.what << ": the saved text reads back";
        // Saved again, the cell is the same record.
        const std::vector<test::Record> first = savedRecords(book.book);
        const std::vector<test::Record> second = savedRecords(again.book);
        std::size_t a = 0, b = 0;
        while (a < first.size() && first[a].id != records.front().id) ++a;
        while (b < second.size() && second[b].id != records.front().id) ++b;
        ASSERT_TRUE(a < first.size() && b < second.size()) << c.what;
        EXPECT_EQ(first[a].data, second[b].data) << c.what << ": the runs and text are kept";
    }
}

// A write over an RSTRING cell replaces it as over any cell; a clear takes
// it.
TEST(TextCells, AWriteOverAnRStringReplacesIt)
{
    BookHolder book;
    SheetImplT* sheet = test::addSheet(*book.book);
    const Bytes rich = cat(word(5), Bytes{0}, latin("Rich!"), runs8({{1, 1}}));
    ASSERT_NO_THROW(test::readInto(*sheet, cat(rec(kRString, cat(place(0, 0), rich)), rec(kRString, cat(place(0, 1), rich)),
                                               rec(kRString, cat(place(0, 2), rich)), rec(kRString, cat(place(0, 3), rich)))));
    ASSERT_TRUE(sheet->writeString(0, 0, u"plain", nullptr)) << book->errorMessage();
    ASSERT_TRUE(sheet->writeNumber(0, 1, 2.5, nullptr)) << book->errorMessage();
    ASSERT_TRUE(sheet->clearCells(0, 0, 2, 2)) << book->errorMessage();
    EXPECT_EQ(textAt(sheet, 0, 0), "plain");
    EXPECT_EQ(sheet->cellType(0, 1), 1);
    EXPECT_EQ(sheet->cellType(0, 2), 0);
    EXPECT_EQ(textAt(sheet, 0, 3), "Rich!");
    std::size_t rstrings = 0;
    for (const test::Record& r : savedRecords(book.book))
        if (r.id == kRString) {
            ++rstrings;
            EXPECT_EQ(r.data, cat(place(0, 3), rich)) << "only the cell left alone stays an RSTRING";
        }
    EXPECT_EQ(rstrings, 1u);
}

// A BIFF8 book of one sheet "S" whose records are given, in a compound
// document.
Bytes bookWithSheet(const Bytes& body)
{
    const Bytes head = rec(0x809, cat(word(0x0600), word(0x0005), word(0x18D3), word(0x07CD), Bytes(8, 0)));
    Bytes sheetEntry = rec(0x85, {0, 0, 0, 0, 0, 0, 1, 0, 'S'});
    putU32(sheetEntry.data() + 4, static_cast<std::uint32_t>(head.size() + sheetEntry.size() + 4));
    return test::xlsFile(cat(head, sheetEntry, rec(0x0A, {}), test::kWorksheetBof, body, rec(0x0A, {})));
}

// An RSTRING whose run list does not fit its record keeps its text, its
// format and the runs that read whole, their count made the number kept
// (a cell left with none is a LABEL); the load says so, naming the first
// such cell; saved, the cell is that record.
TEST(TextCells, RunListsThatDoNotFitKeepTheTextAndTheWholeRuns)
{
    const struct {
        const char* what;
        Bytes records;
        u16string text;
        Bytes saved;  // the record saved for the cell: an RSTRING's runs, or none for a LABEL
        bool rich;
    } cases[] = {
        {"runs past the record", rec(kRString, cat(place(0, 0), word(2), Bytes{0}, latin("ab"), word(3), word(0), word(1))),
         u"ab", runs8({{0, 1}}), true},
        {"half a run past the record", rec(kRString, cat(place(0, 0), word(2), Bytes{0}, latin("ab"), runs8({{1, 1}}),
                                                         word(3))),
         u"ab", runs8({{1, 1}}), true},
        {"no run count", rec(kRString, cat(place(0, 0), word(2), Bytes{0}, latin("ab"))), u"ab", {}, false},
        {"bytes after the runs", rec(kRString, cat(place(0, 0), word(2), Bytes{0}, latin("ab"), runs8({}), Bytes{7})),
         u"ab", {}, false},
        {"bytes after a run", rec(kRString, cat(place(0, 0), word(2), Bytes{0}, latin("ab"), runs8({{1, 2}}), Bytes{7, 7})),
         u"ab", runs8({{1, 2}}), true},
        // The runs kept are the ones counted, the count as read.
        {"more whole runs than its count", rec(kRString, cat(place(0, 0), word(2), Bytes{0}, latin("ab"), runs8({{0, 1}}),
                                                             word(1), word(2))),
         u"ab", runs8({{0, 1}}), true},
        {"more whole runs than its count, and half a run",
         rec(kRString, cat(place(0, 0), word(2), Bytes{0}, latin("ab"), runs8({{0, 1}}), word(1), word(2), word(3))),
         u"ab", runs8({{0, 1}}), true},
        {"runs past the last CONTINUE record",
         cat(rec(kRString, cat(place(0, 0), word(3), Bytes{0}, latin("ab"))), rec(kContinue, cat(Bytes{0}, latin("c"), word(2)))),
         u"abc", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BookHolder book;
        ASSERT_TRUE(test::loadBytes(book.book, bookWithSheet(cat(c.records, rec(0x0203, cat(place(1, 1), test::f64le(7))))))) << book->errorMessage();
        EXPECT_EQ(std::string(book->errorMessage()),
                  "warning: the formatting runs of cell A1 of sheet \"S\" do not fit their record: the runs that do not "
                  "read whole are dropped");
        ISheetT* sheet = book->sheet(0);
        EXPECT_EQ(textAt(sheet, 0, 0), utf16ToUtf8(c.text));
        EXPECT_EQ(sheet->cellFormat(0, 0), book->format(15));
        const std::vector<test::Record> saved = savedRecords(book.book);
        const std::uint16_t id = c.rich ? kRString : kLabel;
        const test::Record* cell = test::find(saved, id);
        ASSERT_NE(cell, nullptr) << "the cell is saved as an " << (c.rich ? "RSTRING" : "LABEL");
        EXPECT_EQ(test::find(saved, c.rich ? kLabel : kRString), nullptr);
        const Bytes text = c.text.size() == 3 ? cat(word(3), Bytes{0}, latin("abc")) : cat(word(2), Bytes{0}, latin("ab"));
        EXPECT_EQ(cell->data, cat(place(0, 0), text, c.saved));
        BookHolder again;
        ASSERT_TRUE(test::loadBytes(again.book, test::saveToBytes(book.book))) << again->errorMessage();
        EXPECT_EQ(std::string(again->errorMessage()), "ok") << "the copy reads whole";
        EXPECT_EQ(textAt(again->sheet(0), 0, 0), utf16ToUtf8(c.text));
    }
    // Several such cells: the first is named, the others counted.
    BookHolder book;
    const Bytes cut = cat(word(2), Bytes{0}, latin("ab"));
    ASSERT_TRUE(test::loadBytes(book.book, bookWithSheet(cat(rec(kRString, cat(place(2, 1), cut)), rec(kRString, cat(place(4, 0), cut)),
                                                             rec(kRString, cat(place(5, 0), cut))))));
    EXPECT_EQ(std::string(book->errorMessage()),
              "warning: the formatting runs of cell B3 of sheet \"S\" and of 2 more text cells do not fit their record: "
              "the runs that do not read whole are dropped");
}

// A text that does not read refuses the book, naming the record and the
// cell (or the record's offset, when it is too short to hold the cell's
// place).
TEST(TextCells, RecordsWhoseTextDoesNotReadAreRefusedNamingTheCell)
{
    const struct {
        const char* what;
        Bytes records;
        const char* message;
    } cases[] = {
        {"a text past its record", rec(kRString, cat(place(3, 2), word(9), Bytes{0}, latin("ab"))),
         "RString size is incorrect (record RString at cell C4 of sheet \"S\")"},
        {"a text past its CONTINUE records",
         cat(rec(kLabel, cat(place(0, 0), word(9), Bytes{0}, latin("ab"))), rec(kContinue, cat(Bytes{0}, latin("cd")))),
         "Label size is incorrect (record Label at cell A1 of sheet \"S\")"},
        {"a CONTINUE record longer than the text, either way it is read",
         cat(rec(kLabel, cat(place(0, 0), word(3), Bytes{0}, latin("ab"))), rec(kContinue, cat(Bytes{0}, latin("cd")))),
         "Label size is incorrect (record Label at cell A1 of sheet \"S\")"},
        {"a record without the cell's place", rec(kRString, {1, 0}),
         "RString size is incorrect (record RString at offset 0x39 of sheet \"S\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BookHolder book;
        book->addSheet(u"Mine", nullptr);
        EXPECT_FALSE(test::loadBytes(book.book, bookWithSheet(c.records)));
        EXPECT_EQ(std::string(book->errorMessage()), c.message);
        EXPECT_EQ(book->sheetCount(), 1) << "the book as it was";
    }
}

// ---- BIFF5 ------------------------------------------------------------------------

// A BIFF5 book of one sheet (named S) in a code page, the sheet's records
// given.
Bytes biff5Book(unsigned codePage, const Bytes& sheetBody)
{
    const auto globals = [&](std::uint32_t sheetAt) {
        return cat(rec(0x809, {0, 5, 5, 0, 0, 0, 0, 0}), rec(0x42, word(codePage)),
                   rec(0x85, cat(word(sheetAt & 0xFFFF), word(sheetAt >> 16), Bytes{0, 0, 1, 'S'})), rec(0x0A, {}));
    };
    const Bytes sheet = cat(rec(0x809, {0, 5, 0x10, 0, 0, 0, 0, 0}), sheetBody, rec(0x0A, {}));
    return test::xlsFile(cat(globals(static_cast<std::uint32_t>(globals(0).size())), sheet));
}

// A BIFF5 record (at most 2080 bytes of data) and the CONTINUE records that
// carry the rest of its data, as Gnumeric writes a long text.
Bytes biff5Continued(std::uint16_t id, const Bytes& data)
{
    Bytes out;
    for (std::size_t at = 0; at < data.size(); at += 2080) {
        const std::size_t n = std::min<std::size_t>(2080, data.size() - at);
        out = cat(out, rec(at == 0 ? id : kContinue, Bytes(data.begin() + at, data.begin() + at + n)));
    }
    return out;
}

TEST(TextCells, Biff5TextsReadWholeAcrossContinueRecords)
{
    // 3000 bytes of Windows Latin 1 (é, € at the place the record breaks).
    std::string long1252;
    while (long1252.size() < 3000) long1252 += "Gr\xFC\xDF" "e \x80 caf\xE9; ";
    long1252.resize(3000);
    long1252[2071] = '\xE9';
    long1252[2072] = '\x80';
    u16string want1252;
    for (unsigned char c : long1252) want1252 += c == 0x80 ? u'€' : static_cast<char16_t>(c);
    // Code page 932: a two-byte character whose bytes the record break
    // parts (its first byte the last of the LABEL record).
    std::string long932(2071, 'a');
    long932 += "\x95\x5C" "b";
    u16string want932 = u16string(2071, u'a') + u"表b";
    const struct {
        const char* what;
        unsigned codePage;
        Bytes records;
        u16string text;
    } cases[] = {
        {"a LABEL of 3000 bytes in two records", 1252,
         biff5Continued(kLabel, cat(place(0, 0), word(3000), latin(long1252))), want1252},
        {"a LABEL whose two-byte character the records part", 932,
         biff5Continued(kLabel, cat(place(0, 0), word(static_cast<unsigned>(long932.size())), latin(long932))),
         want932},
        {"a LABEL of one record", 1252, rec(kLabel, cat(place(0, 0), word(4), latin("caf\xE9"))), u"café"},
        {"an RSTRING of one record, its runs of a byte each", 1252,
         rec(kRString, cat(place(0, 0), word(4), latin("\x80uro"), Bytes{2, 1, 1, 3, 0})), u"€uro"},
        {"an RSTRING of 3000 bytes, its runs in the CONTINUE record", 1252,
         biff5Continued(kRString, cat(place(0, 0), word(3000), latin(long1252), Bytes{1, 5, 1})), want1252},
    };
    for (const auto& c : cases) {
        BookHolder book;
        ASSERT_TRUE(test::loadBytes(book.book, biff5Book(c.codePage, c.records))) << c.what << ": " << book->errorMessage();
        ISheetT* sheet = book->sheet(0);
        EXPECT_EQ(sheet->cellType(0, 0), 2) << c.what;
        const char16_t* text = sheet->readString(0, 0, nullptr);
        ASSERT_NE(text, nullptr) << c.what << ": " << book->errorMessage();
        EXPECT_EQ(utf16ToUtf8(text), utf16ToUtf8(c.text)) << c.what;
        // The book reads in full and refuses to be saved as BIFF8, as any
        // BIFF5 book.
        const char* data = nullptr;
        unsigned size = 0;
        EXPECT_FALSE(book->saveToMemory(&data, &size)) << c.what;
        EXPECT_EQ(std::string(book->errorMessage()), "a BIFF5 workbook can't be saved as BIFF8") << c.what;
    }
    // A text longer than its record that no CONTINUE record carries on is
    // refused, naming the cell.
    BookHolder book;
    EXPECT_FALSE(test::loadBytes(book.book, biff5Book(1252, rec(kLabel, cat(place(0, 0), word(9), latin("short"))))));
    EXPECT_EQ(std::string(book->errorMessage()), "Label size is incorrect (record Label at cell A1 of sheet \"S\")");
    // A BIFF5 RSTRING whose run list does not fit (a count of 2 runs of 2
    // bytes, 3 bytes there) keeps the run that reads whole.
    BookHolder rich;
    ASSERT_TRUE(test::loadBytes(rich.book, biff5Book(1252, rec(kRString, cat(place(0, 0), word(2), latin("ab"),
                                                                              Bytes{2, 1, 1, 0})))));
    EXPECT_EQ(std::string(rich->errorMessage()), "warning: the formatting runs of cell A1 of sheet \"S\" do not fit "
                                                 "their record: the runs that do not read whole are dropped");
    EXPECT_EQ(textAt(rich->sheet(0), 0, 0), "ab");
}

// A BIFF5 page break is its row or column alone (2 bytes), a BIFF8 one the
// row or column with the first and last it spans (6 bytes).
TEST(TextCells, Biff5PageBreaksReadInTheirLayout)
{
    BookHolder book;
    const Bytes breaks = cat(rec(0x001B, cat(word(2), word(5), word(9))), rec(0x001A, cat(word(1), word(3))));
    ASSERT_TRUE(test::loadBytes(book.book, biff5Book(1252, breaks))) << book->errorMessage();
    ISheetT* sheet = book->sheet(0);
    ASSERT_EQ(sheet->horizontalPageBreakCount(), 2);
    EXPECT_EQ(sheet->horizontalPageBreak(0), 5);
    EXPECT_EQ(sheet->horizontalPageBreak(1), 9);
    ASSERT_EQ(sheet->verticalPageBreakCount(), 1);
    EXPECT_EQ(sheet->verticalPageBreak(0), 3);

    // An entry cut short is refused; the BIFF8 layout in a BIFF5 book is read
    // as far as the BIFF5 fields go (the count's entries), the bytes past
    // them dropped with the load's warning.
    BookHolder refused;
    EXPECT_FALSE(test::loadBytes(refused.book, biff5Book(1252, rec(0x001A, cat(word(2), word(3))))));
    EXPECT_EQ(std::string(refused->errorMessage()),
              "VerticalPageBreaks size is incorrect (record VerticalPageBreaks at offset 0x2E of sheet \"S\")");
    BookHolder longer;
    ASSERT_TRUE(test::loadBytes(longer.book, biff5Book(1252, rec(0x001B, cat(word(1), word(5), word(0), word(255))))))
        << longer->errorMessage();
    EXPECT_EQ(std::string(longer->errorMessage()),
              "warning: the bytes past the fields of record HorizontalPageBreaks of sheet \"S\" are dropped");
    ASSERT_EQ(longer->sheet(0)->horizontalPageBreakCount(), 1);
    EXPECT_EQ(longer->sheet(0)->horizontalPageBreak(0), 5);

    // A BIFF8 sheet reads its 6-byte entries as before.
    BookHolder biff8;
    SheetImplT* sheet8 = test::addSheet(*biff8.book);
    ASSERT_NO_THROW(test::readInto(*sheet8, rec(0x001B, cat(word(1), word(7), word(0), word(255)))));
    ASSERT_EQ(sheet8->horizontalPageBreakCount(), 1);
    EXPECT_EQ(sheet8->horizontalPageBreak(0), 7);
    EXPECT_EQ(failureOf(rec(0x001B, cat(word(1), word(7)))),
              "HorizontalPageBreaks size is incorrect (record HorizontalPageBreaks at offset 0x14 of sheet "
              "\"Sheet1\")");
}

}  // namespace
}  // namespace celvo
