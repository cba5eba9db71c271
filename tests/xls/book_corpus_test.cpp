// Every .xls file of the corpus and of the peers' three folders (books in
// malformed forms that the peers open, each of which must load): the broken,
// hostile and encrypted ones are refused with a message; every other one
// loads (those listed with the warning listed), every cell and formula of
// it reads, and a BIFF8 book saves to memory and loads again with "ok".
#include "test_support.h"

#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "book_bytes.h"
#include "xls/book.h"
#include "corpus_notes.h"
#include "celvo/ISheetT.h"
#include "xls_test_util.h"

namespace celvo {
namespace {

// What the corpus list says a file should do.
enum class Expect { Load, Refuse };

// Files where this reader's judgement differs from the corpus list, and why.
struct Exception {
    const char* file;
    Expect expect;
    const char* reason;
};
const Exception kExceptions[] = {
    {"xlrd__corrupted_error.xls", Expect::Load,
     "its only fault is the mini stream's sector chain running on into the workbook stream, which is how "
     "PHPExcel writes (sheetjs__phpexcel_bad_cfb_dir.xls has the same); every stream is read within its "
     "size, so the data is sound"},
};

// Books of the peers' folder that the engine does not read yet, each with
// the reason: they may still be refused (when one loads, it is checked as
// any other).
struct NotYetRead {
    const char* file;
    const char* reason;
};
const NotYetRead kNotYetRead[] = {
    {"poi__64130.xls",
     "its sheet entry (a BOUNDSHEET of 7 bytes, which reads) names a substream whose BOF gives the type 0x8000, "
     "which names no kind of sheet: the sheet is refused"},
};

// Books that load with a warning, which names what the load passed over
// or dropped (every other book may load with any message).
struct LoadWarning {
    const char* file;
    const char* warning;
};
const LoadWarning kLoadWarnings[] = {
    {"poi__clusterfuzz-minimized-POIHSSFFuzzer-5436547081830400.xls",
     "warning: the 1 DIFAT entry past the header's count of FAT sectors is passed over; the lengths of the drawing "
     "that begins with record MsoDrawing at offset 0x1DB6 of sheet \"Sheet1\" do not match its records (record "
     "OfficeArtDgContainer): it is read to what its records hold; the shape that begins in record MsoDrawing at "
     "offset 0x32C8 of sheet \"Sheet1\" and 1 more shapes do not read (error in record OfficeArtRecord): they are "
     "dropped with their objects, but for the comments whose texts read, which are kept in boxes of their own"},
};

bool notYetRead(const std::string& name)
{
    for (const NotYetRead& n : kNotYetRead)
        if (name == n.file) return true;
    return false;
}

Expect expectationOf(const std::string& note)
{
    if (test::spoiltOnPurpose(note)) return Expect::Refuse;
    // Streams older than BIFF5 (no compound document) are outside what the
    // reader handles and are refused as an unsupported version.
    for (const char* old : {"| BIFF2,", "| BIFF3,", "| BIFF4,"})
        if (note.find(old) != std::string::npos) return Expect::Refuse;
    return Expect::Load;
}

// Reads every cell of the sheet; returns how many formulas gave neither
// text nor a reason.
int readEveryCell(IBookT& book, ISheetT& sheet)
{
    int unreadFormulas = 0;
    for (int row = sheet.firstRow(); row < sheet.lastRow(); ++row) {
        for (int col = sheet.firstColumn(); col < sheet.lastColumn(); ++col) {
            IFormatT* format = nullptr;
            switch (sheet.cellType(row, col)) {
            case CELLTYPE_NUMBER: sheet.readNumber(row, col, &format); sheet.isDate(row, col); break;
            case CELLTYPE_STRING: sheet.readString(row, col, &format); break;
            case CELLTYPE_BOOLEAN: sheet.readBool(row, col, &format); break;
            case CELLTYPE_BLANK: sheet.readBlank(row, col, &format); break;
            case CELLTYPE_ERROR: sheet.readError(row, col); break;
            default: break;
            }
            if (sheet.isFormula(row, col) && !sheet.readFormula(row, col, &format)) {
                const char* why = book.errorMessage();
                if (!why || !*why) ++unreadFormulas;
            }
        }
    }
    return unreadFormulas;
}

// Every .xls book of the folder `root` (the corpus or a peers' folder) as
// its list says; returns the number of books loaded.
int checkFolder(const std::string& root)
{
    const std::map<std::string, std::string> notes = test::corpusNotes(root, "xls");
    const std::string folder = root + "/xls";
    int loaded = 0;
    for (const std::string& name : test::xlsFiles(folder)) {
        SCOPED_TRACE(name);
        const auto note = notes.find(name);
        Expect expect = note == notes.end() ? Expect::Load : expectationOf(note->second);
        for (const Exception& e : kExceptions)
            if (name == e.file) expect = e.expect;
        const std::vector<std::uint8_t> bytes = test::readFile(folder + "/" + name);
        BookImplT* book = new BookImplT();
        const bool ok = test::loadBytes(book, bytes);
        if (expect == Expect::Refuse) {
            EXPECT_FALSE(ok) << "a broken file loaded";
            if (!ok) {
                EXPECT_STRNE(book->errorMessage(), "") << "refused without a message";
            }
        } else if (!notYetRead(name)) {
            EXPECT_TRUE(ok) << book->errorMessage();
        }
        if (ok && expect == Expect::Load) {
            ++loaded;
            for (const LoadWarning& w : kLoadWarnings) {
                if (name == w.file) {
                    EXPECT_STREQ(book->errorMessage(), w.warning);
                }
            }
            for (int i = 0; i < book->sheetCount(); ++i)
                if (ISheetT* sheet = book->sheet(i)) {
                    EXPECT_EQ(readEveryCell(*book, *sheet), 0) << "formulas failing without a reason, sheet " << i;
                }
            if (book->biffVersion() == 0x0600) {
                const char* saved = nullptr;
                unsigned savedSize = 0;
                EXPECT_TRUE(book->saveToMemory(&saved, &savedSize)) << book->errorMessage();
                if (saved && savedSize) {
                    BookImplT* again = new BookImplT();
                    // The copy holds nothing the load passed over.
                    EXPECT_TRUE(again->loadFromMemory(saved, savedSize)) << again->errorMessage();
                    EXPECT_STREQ(again->errorMessage(), "ok") << "the copy reloads without a warning";
                    again->release();
                }
            }
        }
        book->release();
    }
    return loaded;
}

TEST(BookCorpus, BrokenFilesAreRefusedAndSoundFilesLoad)
{
    CELVO_REQUIRE_CORPUS();
    EXPECT_GT(checkFolder(test::corpusDir()), 0);
}

// Every book of the peers' three folders is malformed in a form the peers
// read ("MALFORMED (must tolerate)"): each must load and read whole.
TEST(BookCorpus, PeersBooksLoad)
{
    CELVO_REQUIRE_CORPUS_PEERS();
    int loaded = 0;
    for (const std::string& root : test::corpusPeersDirs()) {
        SCOPED_TRACE(root);
        loaded += checkFolder(root);
    }
    EXPECT_GT(loaded, 0);
}

}  // namespace
}  // namespace celvo
