// Every .xlsx file of the corpus: the broken, hostile and encrypted ones
// (agile and standard encryption in a compound document among them) are
// refused with a message; every other one loads, every cell and formula of
// it reads, and it saves to memory and loads again with the same sheet
// names, cells and formulas. (corpus_roundtrip.py compares the saved parts
// and has openpyxl and LibreOffice open the saved books.) Every sheet of
// every book with a drawing is deleted in turn, and the book saved.
#include "test_support.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "book_bytes.h"
#include "xlsx/book.h"
#include "book_cells.h"
#include "celvo/IBookT.h"
#include "celvo/ISheetT.h"
#include "celvo/factory.h"
#include "corpus_notes.h"
#include "xlsx/package_types.h"
#include "xlsx/part_content_types.h"
#include "platform/file.h"

namespace celvo {
namespace {

// What the corpus list says a file should do, or what this reader does.
enum class Expect { Load, Refuse, LoadNoSave };

// Files where this reader's judgement differs from the corpus list, and why.
struct Exception {
    const char* file;
    Expect expect;
    const char* reason;  // for a refusal: the start of the message
};
const Exception kExceptions[] = {
    {"poi__xxe_in_schema.xlsx", Expect::Load,
     "its external entity stands in the XML map part, which the engine keeps as bytes and never reads: nothing "
     "is expanded or fetched, and the book is otherwise sound"},
    // The strict edition of the format, whose namespaces the bindings do not read.
    {"calamine__strict_iso_paths.xlsx", Expect::Refuse, "strict Open XML is not supported in part "},
    {"exceldatareader__Test_Issue_11573_BlankValues.xlsx", Expect::Refuse, "strict Open XML is not supported in part "},
    {"sheetjs__sheet_visibility_strict.xlsx", Expect::Refuse, "strict Open XML is not supported in part "},
    // A workbook whose sheet list is empty could not be saved: it is refused
    // when it loads.
    {"excelize__BadWorkbook.xlsx", Expect::Refuse, "the workbook has no sheets"},
};

Expect expectationOf(const std::string& note)
{
    return test::spoiltOnPurpose(note) ? Expect::Refuse : Expect::Load;
}

std::string baseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Every cell of the sheet's used range, unless the range is so large (a
// sheet whose used range runs to the last row and column) that reading
// each place of it would take hours: then as many rows from the top as
// make two million places.
test::CellWindow wholeSheet(IBookT& book, int index)
{
    test::CellWindow window{1 << 21, 1 << 15};
    if (ISheetT* sheet = book.sheet(index)) {
        const long long columns = std::max(1, sheet->lastColumn() - sheet->firstColumn());
        window.rows = static_cast<int>(std::min<long long>(window.rows, std::max(1LL, 2000000LL / columns)));
    }
    return window;
}

// The books of the folder `root` (the corpus or a peers' folder) counted
// by what they did.
struct Counts {
    int loaded = 0, refused = 0, encrypted = 0;
};

// Every .xlsx book of the folder `root` as its list says: refused with a
// message, or loaded, saved and loaded again reading the same.
void roundTripFolder(const std::string& root, Counts& counts)
{
    const std::map<std::string, std::string> notes = test::corpusNotes(root, "xlsx");
    int& loaded = counts.loaded;
    int& refused = counts.refused;
    int& encrypted = counts.encrypted;
    for (const std::string& path : test::corpusFiles("xlsx", ".xlsx", root)) {
        const std::string name = baseName(path);
        SCOPED_TRACE(name);
        const auto note = notes.find(name);
        Expect expect = note == notes.end() ? Expect::Load : expectationOf(note->second);
        const char* reason = nullptr;
        for (const Exception& e : kExceptions)
            if (name == e.file) {
                expect = e.expect;
                reason = e.reason;
            }
        const std::vector<std::uint8_t> bytes = test::readFile(path);
        test::BookHandle book(createXlsxBook());
        ASSERT_NE(book.book, nullptr);
        const bool ok = test::loadBytes(book.book, bytes);
        const std::string message = book.book->errorMessage() ? book.book->errorMessage() : "";
        if (expect == Expect::Refuse) {
            EXPECT_FALSE(ok) << "a broken file loaded";
            EXPECT_NE(message, "") << "refused without a message";
            EXPECT_NE(message, "ok") << "refused without a message";
            if (reason) {
                EXPECT_EQ(message.compare(0, std::strlen(reason), reason), 0) << message;
            }
            if (note != notes.end() && note->second.find("ENCRYPTED") != std::string::npos) {
                EXPECT_NE(message.find("encrypted"), std::string::npos) << message;
                ++encrypted;
            }
            ++refused;
            continue;
        }
        ASSERT_TRUE(ok) << message;
        ++loaded;
        const char* saved = nullptr;
        unsigned savedSize = 0;
        const bool wasSaved = book.book->saveToMemory(&saved, &savedSize);
        if (expect == Expect::LoadNoSave) {
            EXPECT_FALSE(wasSaved);
            EXPECT_EQ(std::string(book.book->errorMessage()), reason);
            continue;
        }
        ASSERT_TRUE(wasSaved) << book.book->errorMessage();
        test::BookHandle again(createXlsxBook());
        ASSERT_TRUE(again.book->loadFromMemory(saved, savedSize)) << again.book->errorMessage();
        ASSERT_EQ(again.book->sheetCount(), book.book->sheetCount());
        for (int i = 0; i < book.book->sheetCount(); ++i) {
            // Sheet by sheet, so that a large book is never held as one text.
            const test::CellWindow window = wholeSheet(*book.book, i);
            const std::u16string before = test::sheetText(*book.book, i, window);
            const std::u16string after = test::sheetText(*again.book, i, window);
            if (before != after) {
                std::size_t at = 0;
                while (at < before.size() && at < after.size() && before[at] == after[at]) ++at;
                const std::size_t from = at < 80 ? 0 : at - 80;
                ADD_FAILURE() << "sheet " << i << " reads otherwise after a save: "
                              << utf16ToUtf8(before.substr(from, 160)) << " / " << utf16ToUtf8(after.substr(from, 160));
            }
        }
    }
}

TEST(XlsxBookCorpus, BrokenFilesAreRefusedAndSoundFilesRoundTrip)
{
    CELVO_REQUIRE_CORPUS();
    Counts counts;
    roundTripFolder(test::corpusDir(), counts);
    EXPECT_GT(counts.loaded, 0);
    EXPECT_GT(counts.refused, 0);
    EXPECT_GT(counts.encrypted, 0) << "the encrypted files of the corpus";
}

// Every book of the peers' three folders is malformed in a form the peers
// read ("MALFORMED (must tolerate)"): each must load, save and read alike
// again (the third folder may hold none).
TEST(XlsxBookCorpus, PeersBooksRoundTrip)
{
    CELVO_REQUIRE_CORPUS_PEERS();
    for (const std::string& root : test::corpusPeersDirs()) {
        SCOPED_TRACE(root);
        Counts counts;
        roundTripFolder(root, counts);
        if (!test::mayHoldNoBook(root)) {
            EXPECT_GT(counts.loaded, 0);
        }
        EXPECT_EQ(counts.refused, 0) << "no book of the peers' folders is spoilt on purpose";
    }
}


// A sheet whose drawing relates further parts (charts, embedded objects,
// pictures) takes them with it, and the parts another sheet still reaches
// stay. Each sheet of each book of the corpus that holds a drawing is
// deleted from a fresh load and the book saved; the engine reads the saved
// book back with the other sheets, and a checker has openpyxl open it and
// finds no relationship naming a part the deletion took.
TEST(XlsxBookCorpus, EverySheetOfBooksWithDrawingsIsDeleted)
{
    CELVO_REQUIRE_CORPUS();
    const std::map<std::string, std::string> notes = test::corpusNotes(test::corpusDir(), "xlsx");
    const std::string dir = test::processTempDir() + "deleted/";
    ::mkdir(dir.c_str(), 0700);
    std::string list;
    int books = 0, deleted = 0;
    for (const std::string& path : test::corpusFiles("xlsx", ".xlsx")) {
        const std::string name = baseName(path);
        SCOPED_TRACE(name);
        const auto note = notes.find(name);
        if (note != notes.end() && test::spoiltOnPurpose(note->second)) continue;
        const std::vector<std::uint8_t> bytes = test::readFile(path);
        auto load = [&]() {
            auto* book = new XMLBookImplT();
            if (!test::loadBytes(book, bytes)) {
                book->release();
                return static_cast<XMLBookImplT*>(nullptr);
            }
            return book;
        };
        test::BookHandle first(load());
        if (!first.book) continue;  // the round trip above judges the books this engine refuses
        auto* book = static_cast<XMLBookImplT*>(first.book);
        bool drawing = false;
        for (const auto& part : book->parts())
            drawing = drawing || book->contentTypes().contentType(part.first) == packagetype::kDrawing;
        if (!drawing) continue;
        ++books;
        std::vector<std::string> names;
        for (int i = 0; i < book->sheetCount(); ++i) names.push_back(utf16ToUtf8(book->sheetEntry(i)->name.value));
        for (int i = 0; i < static_cast<int>(names.size()); ++i) {
            SCOPED_TRACE("sheet " + std::to_string(i));
            test::BookHandle one(i == 0 ? nullptr : load());
            IBookT* b = i == 0 ? first.book : one.book;
            ASSERT_NE(b, nullptr);
            if (!b->deleteSheet(i)) {
                // Only the book's last sheet, or its last visible one, stays.
                const std::string message = b->errorMessage();
                EXPECT_TRUE(message == "can't remove the last sheet in workbook" ||
                            message == "can't remove the last visible sheet in workbook")
                    << message;
                continue;
            }
            ++deleted;
            std::vector<std::string> left = names;
            left.erase(left.begin() + i);
            const std::string saved = dir + name.substr(0, name.size() - 5) + "-" + std::to_string(i) + ".xlsx";
            ASSERT_TRUE(b->save(pathFromNative(saved).c_str())) << b->errorMessage();
            test::BookHandle again(new XMLBookImplT());
            ASSERT_TRUE(again.book->load(pathFromNative(saved).c_str())) << again.book->errorMessage();
            std::vector<std::string> read;
            for (int k = 0; k < again.book->sheetCount(); ++k)
                read.push_back(utf16ToUtf8(static_cast<XMLBookImplT*>(again.book)->sheetEntry(k)->name.value));
            EXPECT_EQ(read, left);
            list += path + "\t" + saved;
            for (const std::string& n : left) list += "\t" + n;
            list += "\n";
        }
    }
    EXPECT_GT(books, 0);
    EXPECT_GT(deleted, 0);
    const std::string listPath = dir + "list.tsv";
    std::ofstream(listPath) << list;
    std::string output;
    CELVO_ASSERT_CHECKER(
        test::pythonScript(std::string(CELVO_XLSX_TEST_DIR) + "/delete_sheet_check.py", test::shellQuoted(listPath)),
        output);
}

}  // namespace
}  // namespace celvo
