// The book as formulas see it: its own supporting link and the EXTERNSHEET
// entries that 3-D references use, defined names by 1-based number without
// regard to case, and entries added only when a formula compiles.

#include "test_support.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "xls/book.h"
#include "xls/book_formula.h"
#include "xls/book_links.h"
#include "book_test_util.h"
#include "xls/compound_document.h"
#include "xls/formula/compiler.h"
#include "xls/formula/printer.h"
#include "platform/bytes.h"
#include "xls/sheet.h"

namespace celvo {
namespace {

using test::BookHolder;

void addSheets(BookImplT& book, std::initializer_list<const char16_t*> names)
{
    for (const char16_t* name : names) ASSERT_NE(book.addSheet(name, nullptr), nullptr) << book.errorMessage();
}

// A text of a link's records in its wide form: the flag byte 1, then each
// UTF-16 unit as it stands (lone surrogates among them).
test::Bytes wide(const std::u16string& t)
{
    test::Bytes out{1};
    for (char16_t c : t) out = test::cat(out, test::word(c));
    return out;
}

RawRecord externalSupBook()
{
    // An external workbook "x.xls" with one sheet "S": ctab 1, then the names
    // (the file name in its encoded form, after the mark 0x01).
    return RawRecord{SupBook::kId, {0x01, 0x00, 0x06, 0x00, 0x00, 0x01, 'x', '.', 'x', 'l', 's',
                                    0x01, 0x00, 0x00, 'S'}};
}

Lbl makeName(BookImplT& book, const char16_t* text, std::uint16_t grbit = 0)
{
    Lbl name;
    name.grbit = grbit;
    name.text.assign(text, book.pool());
    name.formula = {0x1E, 0x01, 0x00};  // =1
    return name;
}

TEST(BookLinks, NewBookGetsItsOwnSupBookOnFirstUse)
{
    BookHolder book;
    addSheets(*book.book, {u"A", u"B", u"C"});
    EXPECT_EQ(findInternalLink(*book.book).record, nullptr);

    struct Case {
        int first, last;
        std::uint16_t index;
    };
    const Case cases[] = {{1, 1, 0}, {0, 2, 1}, {1, 1, 0}, {2, 2, 2}, {0, 2, 1}};
    for (const Case& c : cases) EXPECT_EQ(findOrAddInternalExternSheet(*book.book, c.first, c.last), c.index);

    const InternalLink link = findInternalLink(*book.book);
    ASSERT_NE(link.record, nullptr);
    EXPECT_EQ(link.ordinal, 0);
    EXPECT_EQ(link.record->data, (std::vector<std::uint8_t>{3, 0, 1, 4}));
    ASSERT_NE(link.externSheet, nullptr);
    ASSERT_EQ(link.externSheet->entries.size(), 3u);
    EXPECT_EQ(link.externSheet->entries[1], (Xti{0, 0, 2}));

    // A name always gets an entry of its own.
    EXPECT_EQ(addInternalExternSheet(*book.book, 1, 1), 3);
    int first = -9, last = -9;
    ASSERT_TRUE(internalExternSheetRange(*book.book, 3, first, last));
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 1);
    EXPECT_FALSE(internalExternSheetRange(*book.book, 4, first, last));
}

// The book's own link need not be the first: entries point at it by its
// position among all SUPBOOK records, and entries of other links never
// resolve to this book's sheets.
TEST(BookLinks, OwnLinkAfterAnExternalOne)
{
    struct Case {
        const char* what;
        bool ownLinkPresent;  // the book already holds its own SUPBOOK after the external one
    };
    const Case cases[] = {{"own link made", false}, {"own link found", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookHolder book;
        addSheets(*book.book, {u"A", u"B"});
        SupBook& block = book->supBooks().emplace_back();
        block.supBook = externalSupBook();
        if (c.ownLinkPresent) block.records.push_back(RawRecord{SupBook::kId, {2, 0, 1, 4}});
        block.hasXti = true;
        block.externSheet.entries.push_back(Xti{0, 0, 0});  // the external sheet S

        EXPECT_EQ(findOrAddInternalExternSheet(*book.book, 1, 1), 1);
        const InternalLink link = findInternalLink(*book.book);
        ASSERT_NE(link.record, nullptr);
        EXPECT_EQ(link.ordinal, 1);
        EXPECT_EQ(book->supBooks().size(), 1u);
        ASSERT_EQ(block.records.size(), 1u);
        EXPECT_TRUE(isInternalSupBook(block.records[0]));
        EXPECT_EQ(block.externSheet.entries[1], (Xti{1, 1, 1}));

        int first = -9, last = -9;
        EXPECT_FALSE(internalExternSheetRange(*book.book, 0, first, last));
        ASSERT_TRUE(internalExternSheetRange(*book.book, 1, first, last));
        EXPECT_EQ(first, 1);

        BookFormulaContext context(*book.book);
        MakeFormula compiler(context);
        const auto tokens = compiler.compile(u"B!C3+A!A1");
        EXPECT_EQ(printFormula(tokens.data(), tokens.size(), context), u"B!C3+A!A1");
        // An entry of the other link prints as a reference into that
        // workbook; a SUPBOOK cut short fails with a message.
        const std::vector<std::uint8_t> external{0x3A, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0};
        EXPECT_EQ(printFormula(external.data(), external.size(), context), u"'[x.xls]S'!A1");
        block.supBook.data.pop_back();
        try {
            printFormula(external.data(), external.size(), context);
            ADD_FAILURE() << "printed a reference through a SUPBOOK cut short";
        } catch (const xlerror& e) {
            EXPECT_STREQ(e.what(), "can't print formula: SUPBOOK is cut short");
        }
    }
}

TEST(BookLinks, SavedLinksReadBack)
{
    BookHolder book;
    addSheets(*book.book, {u"A", u"B"});
    findOrAddInternalExternSheet(*book.book, 1, 1);
    ASSERT_NE(book->addSheet(u"C", nullptr), nullptr);
    const char* data = nullptr;
    unsigned size = 0;
    ASSERT_TRUE(book->saveToMemory(&data, &size)) << book->errorMessage();
    BookHolder again;
    ASSERT_TRUE(again->loadFromMemory(data, size)) << again->errorMessage();
    const InternalLink link = findInternalLink(*again.book);
    ASSERT_NE(link.record, nullptr);
    EXPECT_EQ(link.record->data, (std::vector<std::uint8_t>{3, 0, 1, 4}));  // the count at saving
    ASSERT_NE(link.externSheet, nullptr);
    ASSERT_EQ(link.externSheet->entries.size(), 1u);
    EXPECT_EQ(link.externSheet->entries[0], (Xti{0, 1, 1}));
}

TEST(BookFormulaContext, DefinedNamesByNumberWithoutCase)
{
    BookHolder book;
    addSheets(*book.book, {u"A"});
    book->names().push_back(makeName(*book.book, u"Rate"));
    book->names().push_back(makeName(*book.book, u"\x06", 0x0020));
    book->names().push_back(makeName(*book.book, u"Tax"));
    BookFormulaContext context(*book.book);

    struct Case {
        const char16_t* text;
        std::uint32_t index;
    };
    const Case cases[] = {{u"Rate", 1}, {u"RATE", 1}, {u"rate", 1}, {u"print_area", 2},
                          {u"Print_Area", 2}, {u"tax", 3}, {u"Other", 0}, {u"", 0}};
    for (const Case& c : cases) EXPECT_EQ(context.definedNameIndex(c.text), c.index);

    const std::u16string texts[] = {u"Rate", u"Print_Area", u"Tax"};
    for (std::uint32_t i = 1; i <= 3; ++i) {
        std::u16string text;
        ASSERT_TRUE(context.definedNameText(i, text));
        EXPECT_EQ(text, texts[i - 1]);
    }
    std::u16string text;
    EXPECT_FALSE(context.definedNameText(0, text));
    EXPECT_FALSE(context.definedNameText(4, text));

    MakeFormula compiler(context);
    const auto tokens = compiler.compile(u"tax*2+RATE");
    EXPECT_EQ(printFormula(tokens.data(), tokens.size(), context), u"Tax*2+Rate");
}

// A name of the book called through the book's own SUPBOOK (an external
// name token under an EXTERNSHEET entry of that link, which has no
// EXTERNNAME records, as Excel writes "Sheet1!Name"): its number counts the
// book's NAME records, and it prints as the name token of that number does.
// An external link before it keeps its own names.
TEST(BookFormulaContext, ExternalNamesOfTheBookItself)
{
    using test::Bytes;
    using test::cat;
    using test::rec;
    using test::word;
    const auto text = [](const char* t) { return Bytes(t, t + std::strlen(t)); };
    // A NAME record: options, key, name length, token length, reserved,
    // sheet (1-based, 0 for the whole book), four lengths of menu texts, the
    // name with its option byte, the tokens.
    const auto name = [&](const char* t, unsigned sheet, const Bytes& tokens) {
        return rec(0x18, cat(word(0), Bytes{0, static_cast<std::uint8_t>(std::strlen(t))},
                             word(static_cast<unsigned>(tokens.size())), word(0), word(sheet), Bytes(4, 0),
                             Bytes{0}, text(t), tokens));
    };
    // A FORMULA record with the cached number 0.
    const auto formula = [](unsigned row, const Bytes& tokens) {
        return rec(0x06, cat(word(row), word(0), word(0), Bytes(8, 0), word(0), Bytes(4, 0),
                             word(static_cast<unsigned>(tokens.size())), tokens));
    };
    struct Case {
        Bytes tokens;
        const char* text;  // null: refused with the message
        const char* message;
    };
    const Case cases[] = {
        // SHEETjs - Sheet1!SHEETjs: the first by its name token, the second
        // through the book's own link.
        {{0x43, 1, 0, 0, 0, 0x59, 1, 0, 1, 0, 0, 0, 0x04}, "SHEETjs-SHEETjs", nullptr},
        {{0x59, 1, 0, 2, 0, 0, 0}, "SheetJS", nullptr},
        {{0x59, 0, 0, 1, 0, 0, 0}, "'x.xls'!Rate", nullptr},
        {{0x59, 1, 0, 3, 0, 0, 0}, nullptr, "can't print formula: external name 3 is not found"},
        {{0x59, 0, 0, 2, 0, 0, 0}, nullptr, "can't print formula: external name 2 is not found"},
    };
    // The link of another workbook, x.xls with the sheet S, and its name
    // Rate; then the book's own link, and the EXTERNSHEET entries of each.
    const Bytes otherLink = rec(0x01AE, {0x01, 0x00, 0x06, 0x00, 0x00, 0x01, 'x', '.', 'x', 'l', 's', 0x01, 0x00, 0x00, 'S'});
    const Bytes otherName = rec(0x0023, cat(word(0), word(0), word(0), Bytes{4, 0}, text("Rate"), word(2), Bytes{0x1C, 0x17}));
    const Bytes ownLink = rec(0x01AE, cat(word(1), word(0x0401)));
    const Bytes externSheet = rec(0x0017, cat(word(2), word(0), word(0xFFFE), word(0xFFFE), word(1), word(0), word(0)));
    // SHEETjs, of the sheet, is Sheet1!$A$2; SheetJS, of the book, Sheet1!$A$1.
    const Bytes names = cat(name("SHEETjs", 1, {0x3A, 1, 0, 1, 0, 0, 0}), name("SheetJS", 0, {0x3A, 1, 0, 0, 0, 0, 0}));
    const Bytes head = cat(rec(0x809, {0, 6, 5, 0}));
    Bytes boundSheet = rec(0x85, cat(Bytes(6, 0), Bytes{6, 0}, text("Sheet1")));
    const Bytes tail = cat(otherLink, otherName, ownLink, externSheet, names, rec(0x0A, {}));
    putU32(boundSheet.data() + 4, static_cast<std::uint32_t>(head.size() + boundSheet.size() + tail.size()));
    Bytes sheet = rec(0x809, {0, 6, 0x10, 0});
    for (std::size_t i = 0; i < std::size(cases); ++i) sheet = cat(sheet, formula(static_cast<unsigned>(i), cases[i].tokens));
    const Bytes file = test::xlsFile(cat(head, boundSheet, tail, sheet, rec(0x0A, {})));

    BookHolder book;
    ASSERT_TRUE(book->loadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size())))
        << book->errorMessage();
    ISheetT* first = book->sheet(0);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const char16_t* printed = first->readFormula(static_cast<int>(i), 0, nullptr);
        const std::string got = printed ? utf16ToUtf8(printed) : std::string("<failed> ") + book->errorMessage();
        EXPECT_EQ(got, cases[i].text ? cases[i].text : std::string("<failed> ") + cases[i].message) << "row " << i;
    }
    // The other workbook's name and sheet, written back as printed (and in
    // other letter case), compile to the tokens read: the same link, the
    // same entry. A name or a workbook the book does not link is refused.
    const struct {
        const char16_t* text;
        Bytes tokens;
    } written[] = {
        {u"'x.xls'!Rate", {0x59, 0, 0, 1, 0, 0, 0}},
        {u"'X.XLS'!rate", {0x59, 0, 0, 1, 0, 0, 0}},
        {u"'[x.xls]S'!A1", {0x5A, 2, 0, 0, 0, 0, 0xC0}},
    };
    // The tokens of the formula saved at row 9, column 1.
    const auto savedTokens = [&] {
        Xls xls;
        xls.read(test::saveToBytes(book.book));
        const ByteSpan stream = xls.input().bytes();
        for (std::size_t at = 0; at + 4 <= stream.size(); at += 4 + getU16(stream.data() + at + 2)) {
            const std::uint8_t* data = stream.data() + at + 4;
            const std::size_t length = getU16(stream.data() + at + 2);
            if (getU16(stream.data() + at) == 0x06 && length >= 22 && getU16(data) == 9 && getU16(data + 2) == 1)
                return Bytes(data + 22, data + std::min<std::size_t>(length, 22 + getU16(data + 20)));
        }
        return Bytes();
    };
    for (const auto& w : written) {
        ASSERT_TRUE(first->writeFormula(9, 1, w.text, nullptr)) << utf16ToUtf8(w.text) << ": " << book->errorMessage();
        EXPECT_EQ(savedTokens(), w.tokens) << utf16ToUtf8(w.text);
    }
    // The name's entry was there; the sheet's was added, after the others,
    // to the link of x.xls.
    const InternalLink link = findInternalLink(*book.book);
    ASSERT_NE(link.externSheet, nullptr);
    ASSERT_EQ(link.externSheet->entries.size(), 3u);
    EXPECT_EQ(link.externSheet->entries[2].supBook, 0);
    std::size_t links = 0;
    for (const SupBook& block : book->supBooks()) {
        links += block.supBook.id == SupBook::kId;
        for (const RawRecord& r : block.records) links += r.id == SupBook::kId;
    }
    EXPECT_EQ(links, 2u) << "no link is added";
    for (const char16_t* refused : {u"'x.xls'!Tax", u"'y.xls'!Rate", u"'[x.xls]T'!A1", u"'[y.xls]S'!A1"})
        EXPECT_FALSE(first->writeFormula(9, 2, refused, nullptr)) << utf16ToUtf8(refused);
}

// References into other workbooks that the book links, read from a file
// and written back: a range of several sheets of one link prints both of
// its ends and compiles to the entry that names both; and a control
// character anywhere in a link (the volume, a folder, the file, a path not
// encoded, a sheet's name) stands for nothing the text shows, so that the
// text printed holds none and names the same link when written back. So do
// a bracket in a sheet's name or in the path, a path that shows as nothing,
// and a link whose sheet names go on in a CONTINUE record, which is saved
// right after it.
TEST(BookFormulaContext, ReferencesIntoOtherWorkbooksReadAndWrittenBack)
{
    using test::Bytes;
    using test::cat;
    using test::rec;
    using test::word;
    // A text of 8-bit characters with its 16-bit count and option byte.
    const auto text = [](const std::string& t) {
        return cat(word(static_cast<unsigned>(t.size())), Bytes{0}, Bytes(t.begin(), t.end()));
    };
    struct Link {
        std::string path;  // as the SUPBOOK holds it
        std::vector<std::string> sheets;
        std::vector<std::string> names;  // its EXTERNNAME records
    };
    std::vector<std::string> many;
    for (int i = 1; i <= 400; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "Sheet number %03d of the linked book", i);
        many.push_back(name);
    }
    const Link links[] = {
        {std::string("\x01\x01" "D\x03Multi.xls"), {"S1", "S2", "S3"}, {}},
        {std::string("\x01\x01\x01\x03" "Ctl.xls"), {"Ext"}, {}},
        {std::string("\x01\x01" "C\x03" "Da\x10ta\x03" "Fol.xls"), {"Ext"}, {}},
        {std::string("\x01" "Fi\x11le.xls"), {"Ext"}, {}},
        {std::string("Pl\x1F" "ain.xls"), {"Ext"}, {}},
        {std::string("\x01" "Sh.xls"), {"Ta\x01" "b", "Two"}, {}},
        {std::string("\x01" "o.xls"), {"E]x[", "A:B"}, {}},
        {std::string("\x01" "a[b.xls"), {"Ext"}, {"Rate"}},
        {std::string("\x01\x01\x01"), {"Ctl"}, {"Rate"}},
        {std::string(), {"Ext"}, {"Tax"}},
        {std::string("\x01" "Big.xls"), many, {}},
    };
    struct Case {
        const char* what;
        unsigned link, first, last;  // the EXTERNSHEET entry of the formula
        const char16_t* text;         // as ReadFormula prints it
        unsigned name = 0;            // the link's name it calls, from 1; 0 for a cell
    };
    constexpr unsigned kBook = 0xFFFE;  // the sheets of an entry for a whole workbook
    const Case cases[] = {
        {"three sheets of a link", 0, 0, 2, u"'D:\\[Multi.xls]S1:S3'!A1*2"},
        {"the first of them alone", 0, 0, 0, u"'D:\\[Multi.xls]S1'!A1*2"},
        {"a control character for the volume", 1, 0, 0, u"'\\[Ctl.xls]Ext'!A1*2"},
        {"a control character in a folder", 2, 0, 0, u"'C:\\Data\\[Fol.xls]Ext'!A1*2"},
        {"a control character in the file's name", 3, 0, 0, u"'[File.xls]Ext'!A1*2"},
        {"a control character in a path not encoded", 4, 0, 0, u"'[Plain.xls]Ext'!A1*2"},
        {"a control character in a sheet's name", 5, 0, 0, u"'[Sh.xls]Tab'!A1*2"},
        {"a range from that sheet", 5, 0, 1, u"'[Sh.xls]Tab:Two'!A1*2"},
        {"brackets in a sheet's name", 6, 0, 0, u"'[o.xls]E]x['!A1*2"},
        {"a colon in a sheet's name", 6, 1, 1, u"'[o.xls]A:B'!A1*2"},
        {"a range to it", 6, 0, 1, u"'[o.xls]E]x[:A:B'!A1*2"},
        {"a bracket in the path", 7, 0, 0, u"'[a[b.xls]Ext'!A1*2"},
        {"a name through it", 7, kBook, kBook, u"'a[b.xls'!Rate*2", 1},
        {"a name of a path of control characters", 8, kBook, kBook, u"''!Rate*2", 1},
        {"a name of an empty path", 9, kBook, kBook, u"''!Tax*2", 1},
        {"a sheet of an empty path", 9, 0, 0, u"'[]Ext'!A1*2"},
        {"a sheet named in a CONTINUE", 10, 399, 399, u"'[Big.xls]Sheet number 400 of the linked book'!A1*2"},
        {"a range across it", 10, 0, 399,
         u"'[Big.xls]Sheet number 001 of the linked book:Sheet number 400 of the linked book'!A1*2"},
    };
    // A reference through entry `xti` to A1, relative, or to the name
    // `name`, times 2.
    const auto tokens = [&](unsigned xti) {
        const unsigned name = xti < std::size(cases) ? cases[xti].name : 0;
        if (name) return cat(Bytes{0x59}, word(xti), word(name), word(0), Bytes{0x1E, 2, 0, 0x05});
        return cat(Bytes{0x5A}, word(xti), word(0), word(0xC000), Bytes{0x1E, 2, 0, 0x05});
    };
    const auto formula = [](unsigned row, const Bytes& t) {
        return rec(0x06, cat(word(row), word(0), word(0), Bytes(8, 0), word(0), Bytes(4, 0),
                             word(static_cast<unsigned>(t.size())), t));
    };
    // Each SUPBOOK with the CONTINUE records its sheet names go on in (at
    // most 8224 bytes a record; a text's header is never split, and its
    // characters go on after an option byte, here of 16-bit characters),
    // then its EXTERNNAME records.
    Bytes supBooks;
    std::vector<unsigned> linkIds;  // the ids of the link records, in order
    for (const Link& link : links) {
        std::vector<Bytes> data{cat(word(static_cast<unsigned>(link.sheets.size())), text(link.path))};
        bool wide = false;
        for (const std::string& sheet : link.sheets) {
            if (data.back().size() + 3 > 8224) data.emplace_back();
            data.back() = cat(data.back(), word(static_cast<unsigned>(sheet.size())), Bytes{0});
            wide = false;
            for (char c : sheet) {
                if (data.back().size() + (wide ? 2 : 1) > 8224) {
                    data.push_back(Bytes{1});
                    wide = true;
                }
                data.back().push_back(static_cast<std::uint8_t>(c));
                if (wide) data.back().push_back(0);
            }
        }
        for (std::size_t i = 0; i < data.size(); ++i) {
            supBooks = cat(supBooks, rec(i ? 0x3C : 0x01AE, data[i]));
            linkIds.push_back(i ? 0x3C : 0x01AE);
        }
        for (const std::string& name : link.names) {
            supBooks = cat(supBooks, rec(0x0023, cat(word(0), word(0), word(0), Bytes{static_cast<std::uint8_t>(name.size()), 0},
                                                     Bytes(name.begin(), name.end()), word(2), Bytes{0x1C, 0x17})));
            linkIds.push_back(0x0023);
        }
    }
    ASSERT_GT(std::count(linkIds.begin(), linkIds.end(), 0x3Cu), 0) << "a link goes on in a CONTINUE";
    linkIds.push_back(0x01AE);
    linkIds.push_back(0x0017);
    supBooks = cat(supBooks, rec(0x01AE, cat(word(1), word(0x0401))));  // the book's own link
    Bytes entries = word(static_cast<unsigned>(std::size(cases)));
    for (const Case& c : cases) entries = cat(entries, word(c.link), word(c.first), word(c.last));
    const Bytes head = rec(0x809, {0, 6, 5, 0});
    Bytes boundSheet = rec(0x85, cat(Bytes(6, 0), Bytes{4, 0}, Bytes{'M', 'a', 'i', 'n'}));
    const Bytes tail = cat(supBooks, rec(0x0017, entries), rec(0x0A, {}));
    putU32(boundSheet.data() + 4, static_cast<std::uint32_t>(head.size() + boundSheet.size() + tail.size()));
    Bytes sheet = rec(0x809, {0, 6, 0x10, 0});
    for (std::size_t i = 0; i < std::size(cases); ++i)
        sheet = cat(sheet, formula(static_cast<unsigned>(i), tokens(static_cast<unsigned>(i))));
    const Bytes file = test::xlsFile(cat(head, boundSheet, tail, sheet, rec(0x0A, {})));

    BookHolder book;
    ASSERT_TRUE(book->loadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size())))
        << book->errorMessage();
    ISheetT* linked = book->sheet(0);
    // The records of the book saved: the tokens of the formula at a cell,
    // and the EXTERNSHEET entries.
    struct Saved {
        std::vector<Bytes> records[2];  // FORMULA records, EXTERNSHEET records
        std::vector<unsigned> linkIds;   // the ids from the first SUPBOOK to the EXTERNSHEET
    };
    const auto saved = [&] {
        Saved out;
        Xls xls;
        xls.read(test::saveToBytes(book.book));
        const ByteSpan stream = xls.input().bytes();
        for (std::size_t at = 0; at + 4 <= stream.size(); at += 4 + getU16(stream.data() + at + 2)) {
            const std::uint8_t* data = stream.data() + at + 4;
            const Bytes body(data, data + std::min<std::size_t>(getU16(stream.data() + at + 2), stream.size() - at - 4));
            const unsigned id = getU16(stream.data() + at);
            if ((id == 0x01AE || !out.linkIds.empty()) && out.records[1].empty()) out.linkIds.push_back(id);
            if (id == 0x06) out.records[0].push_back(body);
            if (id == 0x17) out.records[1].push_back(body);
        }
        return out;
    };
    const auto tokensAt = [](const Saved& s, unsigned row, unsigned col) {
        for (const Bytes& r : s.records[0])
            if (r.size() >= 22 && getU16(r.data()) == row && getU16(r.data() + 2) == col)
                return Bytes(r.begin() + 22, r.begin() + std::min<std::size_t>(r.size(), 22 + getU16(r.data() + 20)));
        return Bytes();
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        const auto row = static_cast<int>(i);
        const char16_t* printed = linked->readFormula(row, 0, nullptr);
        ASSERT_NE(printed, nullptr) << book->errorMessage();
        EXPECT_EQ(utf16ToUtf8(printed), utf16ToUtf8(c.text));
        const std::u16string read = printed;
        EXPECT_TRUE(std::none_of(read.begin(), read.end(), [](char16_t ch) { return ch < 0x20; }))
            << "no control character";
        // Written back beside it, it compiles to the tokens read: the same
        // entry of the same link.
        ASSERT_TRUE(linked->writeFormula(row, 1, read.c_str(), nullptr)) << book->errorMessage();
        const char16_t* again = linked->readFormula(row, 1, nullptr);
        EXPECT_EQ(again ? utf16ToUtf8(again) : std::string("<failed>"), utf16ToUtf8(c.text));
        EXPECT_EQ(tokensAt(saved(), static_cast<unsigned>(row), 1), tokens(static_cast<unsigned>(i)));
    }
    EXPECT_EQ(saved().linkIds, linkIds) << "each CONTINUE is saved after the record it goes on with";
    // A range of the link's sheets that no entry names yet gets an entry
    // of its own that names both of its ends, saved after the others.
    const std::size_t next = std::size(cases);
    ASSERT_TRUE(linked->writeFormula(20, 1, u"'D:\\[Multi.xls]S2:S3'!A1*2", nullptr)) << book->errorMessage();
    const char16_t* range = linked->readFormula(20, 1, nullptr);
    EXPECT_EQ(range ? utf16ToUtf8(range) : std::string("<failed>"), "'D:\\[Multi.xls]S2:S3'!A1*2");
    const Saved after = saved();
    EXPECT_EQ(tokensAt(after, 20, 1), tokens(static_cast<unsigned>(next)));
    ASSERT_EQ(after.records[1].size(), 1u);
    Bytes savedEntries = cat(word(static_cast<unsigned>(next + 1)));
    for (const Case& c : cases) savedEntries = cat(savedEntries, word(c.link), word(c.first), word(c.last));
    savedEntries = cat(savedEntries, word(0), word(1), word(2));
    EXPECT_EQ(after.records[1][0], savedEntries) << "the saved entry names S2 and S3";
}

// A link whose path or sheet names run past its record and the CONTINUE
// records after it is refused as the book loads, naming the record and its
// offset; one that reads whole through its CONTINUE loads. So is an external
// name of another workbook whose name runs past its record (formulas print
// it); one of the book's own link is never printed, and is not judged.
TEST(BookFormulaContext, DamagedLinksRefusedAtLoad)
{
    using test::Bytes;
    using test::cat;
    using test::rec;
    using test::word;
    const Bytes good = rec(0x01AE, {0x01, 0x00, 0x06, 0x00, 0x00, 0x01, 'x', '.', 'x', 'l', 's', 0x01, 0x00, 0x00, 'S'});
    // An EXTERNNAME whose name counts 9 characters and holds 2.
    const Bytes cutName = rec(0x0023, cat(word(0), word(0), word(0), Bytes{9, 0, 'R', 'a'}));
    struct Case {
        const char* what;
        Bytes links;          // the link records before the book's own link
        const char* message;  // null: the book loads "ok"
        Bytes own = {};       // the records after the book's own link
    };
    // The globals' BOF and the sheet entry before the links take 0x18 bytes,
    // the whole link `good` 0x13 more.
    const Case cases[] = {
        {"a sheet name that goes on in a CONTINUE",
         cat(rec(0x01AE, {0x01, 0x00, 0x06, 0x00, 0x00, 0x01, 'x', '.', 'x', 'l', 's', 0x02, 0x00, 0x00, 'S'}),
             rec(0x3C, {0x01, 'T', 0x00})),
         nullptr},
        {"a sheet name cut short",
         rec(0x01AE, {0x01, 0x00, 0x06, 0x00, 0x00, 0x01, 'x', '.', 'x', 'l', 's', 0x02, 0x00, 0x00, 'S'}),
         "a link to another workbook is cut short (record SupBook at offset 0x18 of the workbook globals)"},
        {"a path cut short after a whole link", cat(good, rec(0x01AE, {0x01, 0x00, 0x06, 0x00, 0x00, 0x01, 'x'})),
         "a link to another workbook is cut short (record SupBook at offset 0x2B of the workbook globals)"},
        {"a CONTINUE that ends too soon",
         cat(rec(0x01AE, {0x01, 0x00, 0x06, 0x00, 0x00, 0x01, 'x', '.', 'x', 'l', 's', 0x03, 0x00, 0x00, 'S'}),
             rec(0x3C, {0x00, 'T'})),
         "a link to another workbook is cut short (record SupBook at offset 0x18 of the workbook globals)"},
        {"an external name of another workbook cut short", cat(good, cutName),
         "ExternName size is incorrect (record ExternName at offset 0x2B of the workbook globals)"},
        {"an external name of the book's own link cut short", {}, nullptr, cutName},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes head = rec(0x809, {0, 6, 5, 0});
        Bytes boundSheet = rec(0x85, cat(Bytes(6, 0), Bytes{4, 0}, Bytes{'M', 'a', 'i', 'n'}));
        const Bytes tail = cat(c.links, rec(0x01AE, cat(word(1), word(0x0401))), c.own,
                               rec(0x0017, cat(word(1), word(0), word(0), word(0))), rec(0x0A, {}));
        putU32(boundSheet.data() + 4, static_cast<std::uint32_t>(head.size() + boundSheet.size() + tail.size()));
        const Bytes file =
            test::xlsFile(cat(head, boundSheet, tail, rec(0x809, {0, 6, 0x10, 0}), rec(0x0A, {})));
        BookHolder book;
        const bool loaded =
            book->loadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size()));
        EXPECT_EQ(loaded, c.message == nullptr) << book->errorMessage();
        EXPECT_EQ(std::string(book->errorMessage()), c.message ? c.message : "ok");
    }
}

// A formula that the compiler refuses leaves the book's links as they were.
TEST(BookFormulaContext, EntriesOnlyForCompiledFormulas)
{
    struct Case {
        const char16_t* text;
        bool compiles;
        std::size_t entries;  // EXTERNSHEET entries afterwards
    };
    const Case cases[] = {
        {u"B!A1+", false, 0},
        {u"SUM(B!A1;'Two Words'!B2", false, 0},
        {u"Nowhere!A1", false, 0},
        {u"B!A1+'Two Words'!B2", true, 2},
        {u"'b:two words'!A1", true, 1},
    };
    for (const Case& c : cases) {
        BookHolder book;
        addSheets(*book.book, {u"A", u"B", u"Two Words"});
        BookFormulaContext context(*book.book);
        MakeFormula compiler(context);
        bool compiled = true;
        try {
            compiler.compile(c.text);
        } catch (const xlerror&) {
            compiled = false;
        }
        EXPECT_EQ(compiled, c.compiles);
        const InternalLink link = findInternalLink(*book.book);
        EXPECT_EQ(link.externSheet ? link.externSheet->entries.size() : 0u, c.entries);
    }
}

// The pieces of a book built by hand for the tests below: the records of a
// FORMULA with its tokens (cached number 0, or a string that a STRING
// record gives), a sheet entry, and the file around the globals and one
// sheet.
namespace handmade {
using test::Bytes;
using test::cat;
using test::rec;
using test::word;

Bytes text(const char* t) { return Bytes(t, t + std::strlen(t)); }
Bytes dword(std::uint32_t v) { return cat(word(v & 0xFFFF), word(v >> 16)); }

Bytes formula(unsigned row, const Bytes& tokens, bool stringResult = false)
{
    const Bytes value = stringResult ? Bytes{0, 0, 0, 0, 0, 0, 0xFF, 0xFF} : Bytes(8, 0);
    return rec(0x06, cat(word(row), word(0), word(0), value, word(0), Bytes(4, 0),
                         word(static_cast<unsigned>(tokens.size())), tokens));
}

// The globals (their BOF, the sheet entry of `name`, `more`, their EOF), then
// the sheet's BOF, `cells` and EOF, in a compound document.
Bytes book(const Bytes& sheetEntryName, const Bytes& more, const Bytes& cells)
{
    const Bytes head = rec(0x809, {0, 6, 5, 0});
    Bytes boundSheet = rec(0x85, cat(Bytes(6, 0), sheetEntryName));
    const Bytes tail = cat(more, rec(0x0A, {}));
    putU32(boundSheet.data() + 4, static_cast<std::uint32_t>(head.size() + boundSheet.size() + tail.size()));
    return test::xlsFile(cat(head, boundSheet, tail, rec(0x809, {0, 6, 0x10, 0}), cells, rec(0x0A, {})));
}

std::string printed(BookImplT& book, ISheetT& sheet, int row)
{
    const char16_t* text = sheet.readFormula(row, 0, nullptr);
    return text ? utf16ToUtf8(text) : std::string("<failed> ") + book.errorMessage();
}
}  // namespace handmade

// Every string the book reads takes the formatting runs and the phonetic
// block its option byte says it has (their count and size before the
// characters, their bytes after them), as xlrd and LibreOffice read them:
// a FORMAT's text, a sheet entry's name, the sheet names of a link and its
// names, a string constant of a formula and a formula's string result.
// Before, the count of runs read as two characters ("\x01\0yyyy-mm-" for a
// FORMAT's "yyyy-mm-dd"). The load warns that it dropped the runs; the copy
// saves the strings in their usual form and reads alike, without a warning.
// The link's first sheet name has a run and its second a phonetic block, so
// that each is followed by a name that reads only once they are passed over.
TEST(BookFormulaContext, StringsWithRunsAndPhoneticBlocksReadAsTheApplicationsRead)
{
    using namespace handmade;
    const Bytes run(4, 0);
    // A number format with a run, a link to x.xls whose sheets are S (its
    // name with a run), T (with a phonetic block) and U, and whose name Rate
    // has a phonetic block, the book's own link and the EXTERNSHEET entries
    // of both (the other book's sheets S, T and U are entries 0, 2 and 3).
    const Bytes format = rec(0x041E, cat(word(164), word(10), Bytes{0x08}, word(1), text("yyyy-mm-dd"), run));
    const Bytes otherLink = rec(0x01AE, cat(word(3), word(6), Bytes{0, 1}, text("x.xls"), word(1), Bytes{0x08}, word(1),
                                            text("S"), run, word(1), Bytes{0x04}, dword(3), text("T"), Bytes{5, 5, 5},
                                            word(1), Bytes{0}, text("U")));
    const Bytes otherName = rec(0x0023, cat(word(0), word(0), word(0), Bytes{4, 0x04}, dword(2), text("Rate"),
                                            Bytes{9, 9}, word(2), Bytes{0x1C, 0x17}));
    const Bytes ownLink = rec(0x01AE, cat(word(1), word(0x0401)));
    const Bytes externSheet = rec(0x0017, cat(word(4), word(0), word(0), word(0), word(1), word(0), word(0), word(0),
                                              word(1), word(1), word(0), word(2), word(2)));
    // "ab" with a run, the cell of the link's sheet, the link's name, a
    // string result with a run and a phonetic block, and the cells of the
    // link's sheets T and U.
    const Bytes cells = cat(formula(0, cat(Bytes{0x17, 2, 0x08}, word(1), text("ab"), run)),
                            formula(1, {0x5A, 0, 0, 0, 0, 0, 0xC0}), formula(2, {0x59, 0, 0, 1, 0, 0, 0}),
                            formula(3, cat(Bytes{0x17, 2, 0}, text("cd")), true),
                            rec(0x0207, cat(word(2), Bytes{0x0C}, word(1), dword(1), text("cd"), run, Bytes{7})),
                            formula(6, {0x5A, 2, 0, 0, 0, 0, 0xC0}), formula(7, {0x5A, 3, 0, 0, 0, 0, 0xC0}));
    const Bytes file = book(cat(Bytes{4, 0x04}, dword(2), text("Main"), Bytes{9, 9}),
                            cat(format, otherLink, otherName, ownLink, externSheet), cells);

    BookHolder loaded;
    ASSERT_TRUE(loaded->loadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size())))
        << loaded->errorMessage();
    EXPECT_STREQ(loaded->errorMessage(),
                 "warning: the bytes past the fields of record BoundSheet8 of the workbook globals and of 2 more records "
                 "are dropped");
    const Bytes copy = test::saveToBytes(loaded.book);
    BookHolder again;
    ASSERT_TRUE(again->loadFromMemory(reinterpret_cast<const char*>(copy.data()), static_cast<unsigned>(copy.size())))
        << again->errorMessage();
    EXPECT_STREQ(again->errorMessage(), "ok");
    for (BookImplT* book : {loaded.book, again.book}) {
        SCOPED_TRACE(book == loaded.book ? "the book" : "its copy");
        ASSERT_NE(book->customNumFormat(164), nullptr) << book->errorMessage();
        EXPECT_EQ(utf16ToUtf8(book->customNumFormat(164)), "yyyy-mm-dd");
        ISheetT* sheet = book->sheet(0);
        EXPECT_EQ(utf16ToUtf8(sheet->name()), "Main");
        EXPECT_EQ(printed(*book, *sheet, 0), "\"ab\"");
        EXPECT_EQ(printed(*book, *sheet, 1), "'[x.xls]S'!A1");
        EXPECT_EQ(printed(*book, *sheet, 2), "'x.xls'!Rate");
        const char16_t* result = sheet->readString(3, 0, nullptr);
        EXPECT_EQ(result ? utf16ToUtf8(result) : std::string("<failed>"), "cd");
        EXPECT_EQ(printed(*book, *sheet, 6), "'[x.xls]T'!A1");
        EXPECT_EQ(printed(*book, *sheet, 7), "'[x.xls]U'!A1");
        // The texts printed are taken back.
        for (const char16_t* text : {u"'[x.xls]S'!A1", u"'x.xls'!Rate", u"'[x.xls]T'!A1", u"'[x.xls]U'!A1"}) {
            EXPECT_TRUE(sheet->writeFormula(5, 0, text, nullptr)) << book->errorMessage();
            EXPECT_EQ(printed(*book, *sheet, 5), utf16ToUtf8(text));
        }
    }
}

// A link's sheet whose name holds a lone surrogate (half of a pair, which
// no UTF-8 text holds) prints with U+FFFD in its place, as the module gives
// every text out, and WriteFormula takes that text back to the same sheet;
// so does a name of the link and the link's path. A pair whole stays as it
// is.
TEST(BookFormulaContext, LinkedNamesWithALoneSurrogatePrintAsWrittenBack)
{
    using namespace handmade;
    struct Case {
        const char* what;
        std::u16string path, sheet, name;  // of the link
        const char16_t* printedSheet;      // a reference to the sheet
        const char16_t* printedName;       // the link's name
    };
    const Case cases[] = {
        {"a high surrogate alone", u"x.xls", u"S\xD800", u"Rate", u"'[x.xls]S\uFFFD'!A1", u"'x.xls'!Rate"},
        {"a low surrogate alone", u"x.xls", u"\xDC00S", u"Rate", u"'[x.xls]\uFFFDS'!A1", u"'x.xls'!Rate"},
        {"a pair reversed", u"x.xls", u"\xDC00\xD800", u"Rate", u"'[x.xls]\uFFFD\uFFFD'!A1", u"'x.xls'!Rate"},
        {"at the end of a path", u"x\xD800.xls", u"S", u"Rate", u"'[x\uFFFD.xls]S'!A1", u"'x\uFFFD.xls'!Rate"},
        {"in a name", u"x.xls", u"S", u"R\xDBFF", u"'[x.xls]S'!A1", u"'x.xls'!R\uFFFD"},
        {"a pair whole", u"x.xls", u"S\xD83D\xDE00", u"Rate", u"'[x.xls]S\U0001F600'!A1", u"'x.xls'!Rate"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes otherLink =
            rec(0x01AE, cat(word(1), word(static_cast<unsigned>(c.path.size())), wide(c.path),
                            word(static_cast<unsigned>(c.sheet.size())), wide(c.sheet)));
        const Bytes otherName = rec(0x0023, cat(word(0), word(0), word(0),
                                                Bytes{static_cast<std::uint8_t>(c.name.size())}, wide(c.name), word(2),
                                                Bytes{0x1C, 0x17}));
        const Bytes ownLink = rec(0x01AE, cat(word(1), word(0x0401)));
        const Bytes externSheet = rec(0x0017, cat(word(2), word(0), word(0), word(0), word(1), word(0), word(0)));
        const Bytes cells = cat(formula(0, {0x5A, 0, 0, 0, 0, 0, 0xC0}), formula(1, {0x59, 0, 0, 1, 0, 0, 0}));
        const Bytes file = book(cat(Bytes{4, 0}, text("Main")), cat(otherLink, otherName, ownLink, externSheet), cells);
        BookHolder loaded;
        ASSERT_TRUE(
            loaded->loadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size())))
            << loaded->errorMessage();
        ISheetT* sheet = loaded->sheet(0);
        EXPECT_EQ(printed(*loaded.book, *sheet, 0), utf16ToUtf8(c.printedSheet));
        EXPECT_EQ(printed(*loaded.book, *sheet, 1), utf16ToUtf8(c.printedName));
        // The printed texts, as a script gets them (UTF-8) and gives them
        // back, name the same sheet and name through the same entries.
        for (int row : {0, 1}) {
            const std::string text = printed(*loaded.book, *sheet, row);
            EXPECT_TRUE(sheet->writeFormula(row + 2, 0, utf8ToUtf16(text).c_str(), nullptr)) << loaded->errorMessage();
            EXPECT_EQ(printed(*loaded.book, *sheet, row + 2), text);
        }
    }
}

// A formula that ReadFormula printed names, when it is written back, what
// it was printed from. Where two sheets, two paths or two names of the
// links show alike (a lone surrogate shows as U+FFFD, as every text leaves
// the module, beside a U+FFFD the file holds), no text tells them apart:
// WriteFormula refuses the text as naming both, never taking it for one of
// them. Names that differ in letter case show apart and are written back
// each to its own; two links of one workbook, and a control character that
// a sheet's name shows as nothing, name one sheet.
TEST(BookFormulaContext, LinkedNamesThatShowAlikeAreNeverTakenForOneAnother)
{
    using namespace handmade;
    struct Link {
        std::u16string path;
        std::vector<std::u16string> sheets, names;
    };
    const char* const two = "the formula names two sheets of linked workbooks that show alike";
    const char* const twoNames = "the formula names two names of linked workbooks that show alike";
    struct Case {
        const char* what;
        std::vector<Link> links;
        // For each sheet of each link, then each name of each link: the
        // message of WriteFormula of the printed text of a reference to
        // it, or null where that text is written back to it.
        std::vector<const char*> refused;
    };
    const Case cases[] = {
        {"a sheet's U+FFFD beside a lone surrogate",
         {{u"x.xls", {u"S\uFFFD", u"S\xD800", u"T"}, {}}},
         {two, two, nullptr}},
        {"a lone low surrogate beside a U+FFFD",
         {{u"x.xls", {u"\xDC00S", u"\uFFFDS"}, {}}},
         {two, two}},
        {"the sheets of two links of one path",
         {{u"x.xls", {u"S\xD800"}, {}}, {u"x.xls", {u"S\uFFFD"}, {}}},
         {two, two}},
        {"two paths that show alike",
         {{u"x\uFFFD.xls", {u"S"}, {}}, {u"x\xD800.xls", {u"S"}, {}}},
         {two, two}},
        {"two names that show alike",
         {{u"x.xls", {u"S"}, {u"R\uFFFD", u"R\xDBFF", u"Q"}}},
         {nullptr, twoNames, twoNames, nullptr}},
        {"names in two letter cases",
         {{u"x.xls", {u"s", u"S", u"Data", u"DATA"}, {u"rate", u"RATE"}}},
         {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
        {"paths in two letter cases",
         {{u"x.xls", {u"S"}, {u"Rate"}}, {u"X.XLS", {u"S"}, {u"Rate"}}},
         {nullptr, nullptr, nullptr, nullptr}},
        {"two links of one workbook",
         {{u"x.xls", {u"S"}, {u"Rate"}}, {u"x.xls", {u"S"}, {u"Rate"}}},
         {nullptr, nullptr, nullptr, nullptr}},
        {"a control character",
         {{u"x.xls", {u"S", u"S\x01"}, {}}},
         {nullptr, nullptr}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each link with its names, the book's own link, and an
        // EXTERNSHEET entry for each sheet of each link; a cell for each
        // sheet (a reference to its A1) and each name.
        Bytes links, entries, cells;
        unsigned entryCount = 0, row = 0;
        for (std::size_t l = 0; l < c.links.size(); ++l) {
            const Link& link = c.links[l];
            Bytes supBook = cat(word(static_cast<unsigned>(link.sheets.size())),
                                word(static_cast<unsigned>(link.path.size())), wide(link.path));
            for (const std::u16string& sheet : link.sheets)
                supBook = cat(supBook, word(static_cast<unsigned>(sheet.size())), wide(sheet));
            links = cat(links, rec(0x01AE, supBook));
            for (const std::u16string& name : link.names)
                links = cat(links, rec(0x0023, cat(word(0), word(0), word(0), Bytes{static_cast<std::uint8_t>(name.size())},
                                                   wide(name), word(2), Bytes{0x1C, 0x17})));
            for (unsigned i = 0; i < link.sheets.size(); ++i) {
                entries = cat(entries, word(static_cast<unsigned>(l)), word(i), word(i));
                const unsigned entry = entryCount++;
                cells = cat(cells, formula(row++, {0x5A, static_cast<std::uint8_t>(entry), 0, 0, 0, 0, 0xC0}));
            }
        }
        for (std::size_t l = 0, first = 0; l < c.links.size(); first += c.links[l].sheets.size(), ++l)
            for (unsigned n = 1; n <= c.links[l].names.size(); ++n)
                cells = cat(cells, formula(row++, {0x59, static_cast<std::uint8_t>(first), 0,
                                                   static_cast<std::uint8_t>(n), 0, 0, 0}));
        ASSERT_EQ(row, c.refused.size());
        const Bytes ownLink = rec(0x01AE, cat(word(1), word(0x0401)));
        const Bytes externSheet = rec(0x0017, cat(word(entryCount), entries));
        const Bytes file = book(cat(Bytes{4, 0}, text("Main")), cat(links, ownLink, externSheet), cells);
        BookHolder loaded;
        ASSERT_TRUE(
            loaded->loadFromMemory(reinterpret_cast<const char*>(file.data()), static_cast<unsigned>(file.size())))
            << loaded->errorMessage();
        ISheetT* sheet = loaded->sheet(0);
        for (unsigned r = 0; r < row; ++r) {
            // The printed text as a script gets it (UTF-8) and gives it back.
            const std::string text = printed(*loaded.book, *sheet, static_cast<int>(r));
            SCOPED_TRACE(text);
            ASSERT_EQ(text.find("<failed>"), std::string::npos);
            const int to = static_cast<int>(100 + r);
            const bool written = sheet->writeFormula(to, 0, utf8ToUtf16(text).c_str(), nullptr);
            if (c.refused[r]) {
                EXPECT_FALSE(written);
                EXPECT_STREQ(loaded->errorMessage(), c.refused[r]);
            } else {
                EXPECT_TRUE(written) << loaded->errorMessage();
                EXPECT_EQ(printed(*loaded.book, *sheet, to), text);
            }
        }
    }
}

}  // namespace
}  // namespace celvo
