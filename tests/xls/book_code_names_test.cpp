// The code names of a .xls book: the CODENAME record of the globals names
// the book to its VBA project, and one in each sheet's substream names the
// sheet. Load and Save keep each of them as it was read, the book's in the
// globals and each sheet's with its own sheet (also when sheets are added,
// renamed or deleted before the save), over a book made here and over the
// files of the corpus that have code names.
#include "test_support.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "celvo/ISheetT.h"
#include "xls/book.h"
#include "book_test_util.h"
#include "platform/bytes.h"
#include "platform/file.h"
#include "platform/text.h"

namespace celvo {
namespace {

using test::BookHolder;
using test::Bytes;
using test::cat;
using test::loadBytes;
using test::rec;
using test::saveToBytes;
using test::word;

constexpr std::uint16_t kBof = 0x0809;
constexpr std::uint16_t kEof = 0x000A;
constexpr std::uint16_t kCodeName = 0x01BA;

// A CODENAME record's data as text: the name, marked when it is stored in
// 16-bit characters; data that is not one such string whole, in hex.
std::string shownName(const std::uint8_t* p, std::size_t n)
{
    if (n >= 3) {
        const std::size_t count = getU16(p);
        const bool wide = (p[2] & 1) != 0;
        if (n == 3 + count * (wide ? 2 : 1)) {
            std::u16string name;
            for (std::size_t i = 0; i < count; ++i)
                name += wide ? static_cast<char16_t>(getU16(p + 3 + 2 * i)) : static_cast<char16_t>(p[3 + i]);
            return utf16ToUtf8(name) + (wide ? " (16-bit)" : "");
        }
    }
    std::string hex;
    for (std::size_t i = 0; i < n; ++i) {
        static const char kDigits[] = "0123456789ABCDEF";
        hex += kDigits[p[i] >> 4];
        hex += kDigits[p[i] & 15];
    }
    return "bytes " + hex;
}

// The code names of each substream of a file's workbook stream: the first
// list is the globals', the n-th after it the n-th sheet's. A chart
// embedded in a sheet (a BOF and EOF block inside the sheet's substream) is
// part of that sheet.
using Parts = std::vector<std::vector<std::string>>;
Parts codeNamesOf(const Bytes& file)
{
    Xls xls;
    xls.read(file);
    const Bytes& s = xls.input().bytes();
    Parts parts;
    int depth = 0;
    for (std::size_t pos = 0; pos + 4 <= s.size();) {
        const std::uint16_t id = getU16(&s[pos]);
        const std::size_t length = getU16(&s[pos + 2]);
        if (pos + 4 + length > s.size()) break;
        if (id == kBof && depth++ == 0) parts.emplace_back();
        else if (id == kEof && depth > 0) --depth;
        else if (id == kCodeName && depth == 1) parts.back().push_back(shownName(&s[pos + 4], length));
        pos += 4 + length;
    }
    return parts;
}

// A CODENAME record: the name as a string of 8-bit characters, or of
// 16-bit ones when `wide`.
Bytes codeName(const std::u16string& name, bool wide)
{
    Bytes d = cat(word(static_cast<unsigned>(name.size())), Bytes{static_cast<std::uint8_t>(wide ? 1 : 0)});
    for (char16_t c : name) {
        d.push_back(static_cast<std::uint8_t>(c));
        if (wide) d.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    return rec(kCodeName, d);
}

// The code names of the book made here, and how they read.
const std::string kBookName = "ThisWorkbook";
const std::string kFirstName = "Feuil1";
const std::string kSecondName = "\xD0\x9B\xD0\xB8\xD1\x81\xD1\x82" "2 (16-bit)";  // "Лист2"

// A book of two sheets, "First" and "Second", with the code names above,
// each where the applications write it: the book's among the globals'
// first records, a sheet's after its view settings.
Bytes bookWithCodeNames()
{
    const Bytes font = rec(0x0031, {0xC8, 0, 0, 0, 0xFF, 0x7F, 0x90, 1, 0, 0, 0, 0, 0, 0, 5, 0, 'A', 'r', 'i', 'a', 'l'});
    const Bytes xf = rec(0x00E0, Bytes(20, 0));
    const Bytes head = cat(rec(kBof, {0, 6, 5, 0}), codeName(u"ThisWorkbook", false), font, xf, xf, xf, xf, xf);
    auto boundSheet = [](const char* name) {
        Bytes d = {0, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(std::strlen(name)), 0};
        d.insert(d.end(), name, name + std::strlen(name));
        return rec(0x0085, d);
    };
    Bytes first = boundSheet("First"), second = boundSheet("Second");
    const Bytes globalsEnd = rec(kEof, {});
    auto sheet = [](const Bytes& name) {
        return cat(rec(kBof, {0, 6, 0x10, 0}), rec(0x0200, Bytes(14, 0)),
                   rec(0x023E, {0xB6, 0x06, 0, 0, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), name, rec(kEof, {}));
    };
    const Bytes firstSheet = sheet(codeName(u"Feuil1", false));
    const Bytes secondSheet = sheet(codeName(u"\u041B\u0438\u0441\u04422", true));
    const std::size_t firstAt = head.size() + first.size() + second.size() + globalsEnd.size();
    putU32(first.data() + 4, static_cast<std::uint32_t>(firstAt));
    putU32(second.data() + 4, static_cast<std::uint32_t>(firstAt + firstSheet.size()));
    return test::xlsFile(cat(head, first, second, globalsEnd, firstSheet, secondSheet));
}

TEST(BookCodeNames, LoadAndSaveKeepTheBooksAndEachSheets)
{
    const Bytes file = bookWithCodeNames();
    const Parts read = {{kBookName}, {kFirstName}, {kSecondName}};
    ASSERT_EQ(codeNamesOf(file), read) << "the fixture holds the code names";

    BookHolder book;
    ASSERT_TRUE(loadBytes(book.book, file)) << book->errorMessage();
    const Bytes once = saveToBytes(book.book);
    EXPECT_EQ(codeNamesOf(once), read) << "saved as loaded";
    BookHolder again;
    ASSERT_TRUE(loadBytes(again.book, once)) << again->errorMessage();
    EXPECT_EQ(codeNamesOf(saveToBytes(again.book)), read) << "loaded and saved again";
}

TEST(BookCodeNames, EachSheetKeepsItsOwnThroughSheetEdits)
{
    // Edits before the save, and the code names each part must then hold:
    // a new sheet has none.
    struct Case {
        const char* what;
        void (*edit)(BookImplT&);
        Parts parts;
    };
    const Case cases[] = {
        {"a sheet inserted first",
         [](BookImplT& b) { ASSERT_NE(b.insertSheet(0, u"New", nullptr), nullptr) << b.errorMessage(); },
         {{kBookName}, {}, {kFirstName}, {kSecondName}}},
        {"a sheet added last", [](BookImplT& b) { ASSERT_NE(b.addSheet(u"New", nullptr), nullptr) << b.errorMessage(); },
         {{kBookName}, {kFirstName}, {kSecondName}, {}}},
        {"the first sheet renamed", [](BookImplT& b) { b.sheet(0)->setName(u"Renamed"); },
         {{kBookName}, {kFirstName}, {kSecondName}}},
        {"the first sheet deleted", [](BookImplT& b) { ASSERT_TRUE(b.deleteSheet(0)) << b.errorMessage(); },
         {{kBookName}, {kSecondName}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookHolder book;
        ASSERT_TRUE(loadBytes(book.book, bookWithCodeNames())) << book->errorMessage();
        c.edit(*book.book);
        EXPECT_EQ(codeNamesOf(saveToBytes(book.book)), c.parts);
    }
}

// The corpus files whose workbook stream holds code names: each such file
// that loads as a BIFF8 book saves them as read, in the same parts.
TEST(BookCodeNames, FilesOfTheCorpusKeepThemThroughLoadAndSave)
{
    CELVO_REQUIRE_CORPUS();
    const std::string folder = test::corpusDir() + "/xls";
    int checked = 0;
    for (const std::string& name : test::xlsFiles(folder)) {
        std::vector<std::uint8_t> file;
        if (!readWholeFile(folder + "/" + name, file)) continue;
        Parts read;
        try {
            read = codeNamesOf(file);
        } catch (...) {
            continue;  // not a compound document this reader takes
        }
        bool any = false;
        for (const auto& part : read) any = any || !part.empty();
        if (!any) continue;
        BookHolder book;
        if (!loadBytes(book.book, file) || book->biffVersion() != 0x0600) continue;
        SCOPED_TRACE(name);
        EXPECT_EQ(codeNamesOf(saveToBytes(book.book)), read);
        ++checked;
    }
    EXPECT_GT(checked, 0) << "no book of the corpus has code names";
}

}  // namespace
}  // namespace celvo
