// Cell comments of .xls sheets: written with their author and box, read
// back, replaced, refused before anything is added, saved so that an
// independent reader finds text and author, and added to loaded workbooks
// inside their drawings with ids that repeat nowhere in the book.
#include "test_support.h"

#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <set>
#include <string>

#include "xls/book.h"
#include "book_test_util.h"
#include "platform/file.h"
#include "platform/text.h"
#include "xls/sheet.h"

namespace celvo {
namespace {

using test::BookHolder;
using test::loadBytes;
using test::saveToBytes;
using Bytes = std::vector<std::uint8_t>;

// Casts the book's sheet at index i to the implementation type so the tests can reach the comment
// and drawing members; an index without a sheet is not checked here.
SheetImplT* sheetOf(BookImplT* book, int i) { return static_cast<SheetImplT*>(book->sheet(i)); }

std::string comment(SheetImplT* sheet, int row, int col)
{
    const char16_t* text = sheet->readComment(row, col);
    return text ? utf16ToUtf8(text) : "<none>";
}

// Runs the command through the shell and returns everything it wrote to standard output; if popen
// fails the result is empty, and the exit status from pclose is dropped.
std::string run(const std::string& command)
{
    std::string out;
    // The output is read in 4096-byte chunks until fread returns 0, so output of any length is
    // kept whole.
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        std::size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        pclose(p);
    }
    return out;
}

std::string tempDir()
{
    // One directory per process id keeps test runs that happen at the same time apart; mkdir -p
    // makes repeated calls harmless, and the single quotes hold paths with spaces together.
    std::string dir = test::processTempDir() + "comments_" + std::to_string(getpid());
    run("mkdir -p '" + dir + "'");
    return dir;
}

// The comments of a saved book as python3-xlrd reads them: one line per
// comment, "sheet row col 'author' 'text'".
std::string notesByReader(const Bytes& file)
{
    // Every call writes to the same notes.xls, so each call replaces the previous file before the
    // checker reads it.
    const std::string path = tempDir() + "/notes.xls";
    EXPECT_TRUE(atomicWriteFile(path, file.data(), file.size()));
    const test::CheckerRun r =
        test::runChecker(test::pythonScript(CELVO_XLS_TEST_DIR "/officeart_notes.py", test::shellQuoted(path)));
    // A failed checker run is reported here, but its body is still returned so the caller's
    // comparison also shows what came out.
    EXPECT_TRUE(test::checkerPassed(r));
    return r.body;
}

// Every OBJ id, shape id and drawing id of the book's sheets, each checked
// to appear once.
void expectUniqueIds(BookImplT* book)
{
    // Ids are gathered across the whole book, not per sheet, so an id used on two different sheets
    // also fails.
    std::set<std::uint16_t> objects;
    std::set<std::uint32_t> shapes;
    std::set<unsigned> drawings;
    for (const auto& sheet : book->sheetList()) {
        const MsoDrawing& d = sheet->drawing();
        // Sheets without a drawing add nothing: no drawing id, shapes or objects.
        if (d.empty()) continue;
        EXPECT_TRUE(drawings.insert(d.drawingId()).second) << "drawing id " << d.drawingId();
        for (std::uint32_t spid : d.shapeIds()) EXPECT_TRUE(shapes.insert(spid).second) << "shape id " << spid;
        for (const ObjBase* o : d.objects()) {
            // Only objects that are Obj records carry an id that is checked; other ObjBase kinds
            // in the list are skipped.
            if (auto* obj = dynamic_cast<const Obj*>(o)) {
                EXPECT_TRUE(objects.insert(obj->id).second) << "object id " << obj->id;
            }
        }
    }
}

TEST(SheetComments, WrittenCommentsReadBackAndSurviveSaving)
{
    // 5000 units of 'x' plus a two-byte and a three-byte UTF-8 character make a text longer than
    // one record, so saving has to split it and loading has to join it again.
    const std::u16string longText = std::u16string(5000, u'x') + u"\u00e9\u4e2d end";
    struct Case {
        int row, col;
        std::u16string text;
        const char16_t* author;
        const char* expectedAuthor;
        int width, height;
    };
    // The cases cover a null author, which should be saved as "celvo"; the sizes -1 and 0; the
    // last cell, 65535 by 255; non-ASCII text and authors; and an empty text.
    const Case cases[] = {
        {0, 0, u"first note", nullptr, "celvo", 100, 50},
        {3, 2, u"caf\u00e9 \u4e2d\u6587", u"Ann \u00c5berg", "Ann \u00c5berg", -1, -1},
        {65535, 255, u"last cell", u"z", "z", 300, 300},
        {10, 1, longText, u"long", "long", 0, 0},
        {11, 1, u"", u"empty", "empty", 20, 10},
    };
    BookHolder book;
    SheetImplT* sheet = static_cast<SheetImplT*>(book->addSheet(u"Notes", nullptr));
    std::string expected;
    for (const Case& c : cases) {
        sheet->writeComment(c.row, c.col, c.text.c_str(), c.author, c.width, c.height);
        EXPECT_EQ(book->errorMessage(), std::string("ok"));
        EXPECT_EQ(comment(sheet, c.row, c.col), utf16ToUtf8(c.text));
    }
    EXPECT_EQ(sheet->notes().size(), 5u);
    // A cell with no comment next to the commented cell (10,1) shows that reading looks up the
    // exact cell.
    EXPECT_EQ(comment(sheet, 1, 1), "<none>");
    expectUniqueIds(book.book);

    const Bytes saved = saveToBytes(book.book);
    BookHolder back;
    ASSERT_TRUE(loadBytes(back.book, saved)) << back->errorMessage();
    for (const Case& c : cases) EXPECT_EQ(comment(sheetOf(back.book, 0), c.row, c.col), utf16ToUtf8(c.text));

    // The independent reader: text and author of each comment.
    const std::string notes = notesByReader(saved);
    for (const Case& c : cases) {
        // Only the prefix up to the author is matched, because the long text would make the full
        // line unwieldy; the texts are checked separately below.
        std::string line = "Notes " + std::to_string(c.row) + " " + std::to_string(c.col) + " '" + c.expectedAuthor + "'";
        EXPECT_NE(notes.find(line), std::string::npos) << line << "\n" << notes;
    }
    EXPECT_NE(notes.find("'first note'"), std::string::npos) << notes;
    EXPECT_NE(notes.find("'caf\u00e9 \u4e2d\u6587'"), std::string::npos) << notes;
    EXPECT_NE(notes.find(" end'"), std::string::npos) << "the long text split across records is read whole";
}

// A comment's text longer than one record goes on in CONTINUE records, cut
// between two characters: each text of the table puts a pair of surrogates
// (U+1F600) on each place where a record is full (a record holds 4,111
// units after its option byte), and the pair goes whole into the next
// record: a text of pairs alone, and texts whose last character is a pair
// that stands over the end of the first record or of the second. The checker
// of the long texts (continued_texts_check.py) reads the records, and
// xlrd, Gnumeric and LibreOffice read each comment whole.
TEST(SheetComments, LongTextsAreCutBetweenPairsOfSurrogates)
{
    // U+1F600 is one character but two UTF-16 units, a high and a low surrogate; the cut must
    // never fall between the two.
    const std::u16string pair = u"\U0001F600";
    const auto pairs = [&pair](int n) {
        std::u16string text;
        for (int i = 0; i < n; ++i) text += pair;
        return text;
    };
    // Worked cuts, with 4111 units per record: pairs(5000) is 10000 units, and the first record
    // takes 2055 pairs (4110 units) because the next pair would straddle 4111; the second takes
    // 4110 more and the last 1780 units go into a third record, which makes 2 cuts. In the second
    // case the pair at 4110 would straddle, so it moves to the next record: 1 cut.
    const struct {
        const char* file;
        std::u16string text;
        int cuts;  // the places where the records cut the text
    } cases[] = {
        {"long_note.xls", pairs(5000), 2},
        {"pair_at_first_end.xls", std::u16string(4110, u'a') + pair, 1},
        {"pair_at_second_end.xls", std::u16string(4110, u'a') + pair + std::u16string(4108, u'a') + pair, 2},
    };
    const std::string dir = tempDir();
    std::string facts;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        BookHolder book;
        SheetImplT* sheet = static_cast<SheetImplT*>(book->addSheet(u"Notes", nullptr));
        sheet->writeComment(2, 1, c.text.c_str(), u"Ann", -1, -1);
        ASSERT_EQ(book->errorMessage(), std::string("ok"));
        const Bytes saved = saveToBytes(book.book);
        BookHolder back;
        ASSERT_TRUE(loadBytes(back.book, saved)) << back->errorMessage();
        // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure does not print two 10000-unit
        // texts.
        EXPECT_TRUE(comment(sheetOf(back.book, 0), 2, 1) == utf16ToUtf8(c.text)) << "the comment reads back whole";

        const std::string path = dir + "/" + c.file;
        ASSERT_TRUE(atomicWriteFile(path, saved.data(), saved.size()));
        // The expected text goes to the checker as uppercase hex of its UTF-8 bytes, so tabs,
        // newlines or surrogates in it cannot break the tab-separated line.
        std::string hex;
        for (unsigned char ch : utf16ToUtf8(c.text)) {
            static const char kDigits[] = "0123456789ABCDEF";
            hex += kDigits[ch >> 4];
            hex += kDigits[ch & 15];
        }
        // Each case adds two lines to facts.tsv: a "note" line with path, row 2, column 1 and the
        // hex text, and a "cuts" line with the number of record cuts expected.
        facts += "note\t" + path + "\t2\t1\t" + hex + "\ncuts\t" + path + "\t" + std::to_string(c.cuts) + "\n";
    }
    ASSERT_TRUE(atomicWriteFile(dir + "/facts.tsv", facts.data(), facts.size()));
    std::string out;
    CELVO_ASSERT_CHECKER(test::pythonScript(CELVO_XLS_TEST_DIR "/../lua/continued_texts_check.py",
                                            "check " + test::shellQuoted(dir + "/facts.tsv")),
                         out);
    // The directory is removed only when everything passed, so the files stay on disk to be looked
    // at after a failure.
    if (!HasFailure()) run("rm -rf '" + dir + "'");
}

TEST(SheetComments, SecondCommentOnACellReplacesTheFirst)
{
    BookHolder book;
    SheetImplT* sheet = static_cast<SheetImplT*>(book->addSheet(u"S", nullptr));
    sheet->writeComment(2, 2, u"old", u"a", 100, 50);
    sheet->writeComment(4, 4, u"other", u"b", 100, 50);
    // Writing again to (2,2) replaces that cell's comment rather than adding a third one, and the
    // author changes along with the text.
    sheet->writeComment(2, 2, u"new", u"c", 100, 50);
    EXPECT_EQ(sheet->notes().size(), 2u);
    EXPECT_EQ(comment(sheet, 2, 2), "new");
    EXPECT_EQ(comment(sheet, 4, 4), "other");
    // The replaced comment's shape, OBJ and TXO are gone: patriarch and two boxes.
    EXPECT_EQ(sheet->drawing().shapeIds().size(), 3u);
    // Four objects are an OBJ and a TXO for each of the two remaining comments.
    EXPECT_EQ(sheet->drawing().objects().size(), 4u);
    expectUniqueIds(book.book);

    const Bytes saved = saveToBytes(book.book);
    const std::string notes = notesByReader(saved);
    // The exact output also shows that the reader finds no trace of the replaced comment "old".
    EXPECT_EQ(notes, "S 2 2 'c' 'new'\nS 4 4 'b' 'other'\n");
    BookHolder back;
    ASSERT_TRUE(loadBytes(back.book, saved));
    EXPECT_EQ(comment(sheetOf(back.book, 0), 2, 2), "new");
}

TEST(SheetComments, ClearedCellsTakeTheirCommentsAway)
{
    BookHolder book;
    SheetImplT* sheet = static_cast<SheetImplT*>(book->addSheet(u"S", nullptr));
    sheet->writeComment(2, 2, u"goes", u"a", 100, 50);
    sheet->writeComment(4, 4, u"stays", u"b", 100, 50);
    // The range 0..3 by 0..3 holds (2,2) but not (4,4), so exactly one comment must disappear
    // together with its shape and objects.
    EXPECT_TRUE(sheet->clearCells(0, 3, 0, 3)) << book->errorMessage();
    EXPECT_EQ(comment(sheet, 2, 2), "<none>");
    EXPECT_EQ(comment(sheet, 4, 4), "stays");
    // Two shape ids are the patriarch and the box of the comment left at (4,4).
    EXPECT_EQ(sheet->drawing().shapeIds().size(), 2u) << "the patriarch and the comment left";
    EXPECT_EQ(sheet->drawing().objects().size(), 2u);
    EXPECT_EQ(notesByReader(saveToBytes(book.book)), "S 4 4 'b' 'stays'\n");
}

TEST(SheetComments, RefusedArgumentsAddNothing)
{
    // 32768 units are refused as too long; the exact limit is not pinned down by this case.
    const std::u16string tooLong(32768, u'x');
    const std::u16string longAuthor(4200, u'a');
    struct Case {
        const char* what;
        int row, col;
        const char16_t* text;
        const char16_t* author;
        int width, height;
        const char* message;
    };
    const Case cases[] = {
        {"row past the sheet", 70000, 0, u"t", nullptr, 10, 10, "row must be in range 0-65535"},
        {"negative row", -1, 0, u"t", nullptr, 10, 10, "row must be in range 0-65535"},
        {"column past the sheet", 0, 256, u"t", nullptr, 10, 10, "col must be in range 0-255"},
        {"text too long", 0, 0, tooLong.c_str(), nullptr, 10, 10, "string is too long"},
        {"author too long", 0, 0, u"t", longAuthor.c_str(), 10, 10, "string is too long"},
        {"negative width", 0, 0, u"t", nullptr, -2, 10, "width and height must be -1 or more"},
        {"negative height", 0, 0, u"t", nullptr, 10, -5, "width and height must be -1 or more"},
    };
    // Each case starts from a fresh book, so a refusal cannot hide behind a drawing or drawing
    // group left by an earlier case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookHolder book;
        SheetImplT* sheet = static_cast<SheetImplT*>(book->addSheet(u"S", nullptr));
        sheet->writeComment(c.row, c.col, c.text, c.author, c.width, c.height);
        EXPECT_EQ(book->errorMessage(), std::string(c.message));
        EXPECT_TRUE(sheet->notes().empty());
        EXPECT_TRUE(sheet->drawing().empty());
        // A refused comment must not create the book's drawing group either; the check happens
        // before anything is added.
        EXPECT_FALSE(book->hasDrawingGroup());
    }
}

TEST(SheetComments, BoxSizeGivesTheAnchor)
{
    // Columns of 64 pixels, rows of 17: 100 x 50 pixels from B2 end in
    // column C, 36 pixels in, and in row 4, 16 pixels in.
    BookHolder book;
    SheetImplT* sheet = static_cast<SheetImplT*>(book->addSheet(u"S", nullptr));
    // Worked anchor: from B2 (column 1, row 1), 100 pixels are column B (64) plus 36 into column C
    // (index 2), and 50 pixels are rows 2 and 3 (34) plus 16 into row 4 (index 3); 576 is 36/64 of
    // 1024, and 240 matches 16 of a row's 17 pixels.
    sheet->writeComment(1, 1, u"t", nullptr, 100, 50);
    auto shapes = sheet->drawing().shapes();
    // Two shapes: the drawing's first shape, then the comment box, which is the one that holds the
    // anchor.
    ASSERT_EQ(shapes.size(), 2u);
    const OfficeArtClientAnchorSheet* a = shapes[1]->clientAnchor();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->flags, 3);
    EXPECT_EQ(std::vector<int>({a->colL, a->dxL, a->rwT, a->dyT, a->colR, a->dxR, a->rwB, a->dyB}),
              std::vector<int>({1, 0, 1, 0, 2, 576, 3, 240}));
    EXPECT_EQ(shapes[1]->fsp()->shapeType(), 202u);
    EXPECT_EQ(shapes[1]->opt()->header.recInstance(), 9u);
}

TEST(SheetComments, CopiedSheetsAndLaterCommentsKeepIdsApart)
{
    BookHolder book;
    auto* first = static_cast<SheetImplT*>(book->addSheet(u"First", nullptr));
    first->writeComment(0, 0, u"one", u"a", 80, 40);
    first->writeComment(1, 1, u"two", u"b", 80, 40);
    // Passing first as the source copies the sheet together with its comments, so the copy's
    // drawing needs its own drawing id and fresh shape and object ids.
    auto* copy = static_cast<SheetImplT*>(book->addSheet(u"Copy", first));
    ASSERT_NE(copy, nullptr) << book->errorMessage();
    EXPECT_NE(copy->drawing().drawingId(), first->drawing().drawingId());
    expectUniqueIds(book.book);
    EXPECT_EQ(comment(copy, 1, 1), "two");
    // Changing the copy's comment must leave the first sheet's comment at (1,1) as "two"; the two
    // sheets share no note.
    copy->writeComment(1, 1, u"two changed", u"c", 80, 40);
    first->writeComment(2, 2, u"three", u"d", 80, 40);
    auto* third = static_cast<SheetImplT*>(book->addSheet(u"Third", nullptr));
    third->writeComment(5, 5, u"five", u"e", 80, 40);
    expectUniqueIds(book.book);
    EXPECT_EQ(comment(first, 1, 1), "two");
    EXPECT_EQ(comment(copy, 1, 1), "two changed");

    // Saved and loaded: further comments still find ids of their own.
    BookHolder back;
    const Bytes saved = saveToBytes(book.book);
    ASSERT_TRUE(loadBytes(back.book, saved));
    // After loading, ids come from the file that was read; new comments on the third and first
    // sheets must still pick ids unused in the whole book.
    sheetOf(back.book, 2)->writeComment(9, 9, u"nine", u"f", 80, 40);
    sheetOf(back.book, 0)->writeComment(9, 9, u"nine too", u"g", 80, 40);
    expectUniqueIds(back.book);
    EXPECT_EQ(notesByReader(saveToBytes(back.book)),
              "First 0 0 'a' 'one'\nFirst 1 1 'b' 'two'\nFirst 2 2 'd' 'three'\nFirst 9 9 'g' 'nine too'\n"
              "Copy 0 0 'a' 'one'\nCopy 1 1 'c' 'two changed'\nThird 5 5 'e' 'five'\nThird 9 9 'f' 'nine'\n");
}

// Splits on '\n'; a trailing newline adds no empty last element, an empty text gives no lines, and
// a blank line in the middle comes back as an empty string.
std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return out;
}

// Drops everything up to and including the first space, the file name the LibreOffice checker puts
// first; with no space, find gives npos, npos + 1 wraps to 0, and the whole line is kept.
std::string withoutFilePrefix(const std::string& line) { return line.substr(line.find(' ') + 1); }

TEST(SheetComments, LoadedDrawingsTakeNewCommentsThatOtherApplicationsRead)
{
    CELVO_REQUIRE_CORPUS();
    const std::string dir = tempDir();
    std::vector<std::string> saved, originals;

    // A new book with comments on two sheets.
    {
        BookHolder book;
        for (const char16_t* name : {u"One", u"Two"}) {
            auto* sheet = static_cast<SheetImplT*>(book->addSheet(name, nullptr));
            sheet->writeComment(1, 1, u"new book note", u"Ann", 120, 60);
            sheet->writeComment(5, 3, u"second note", nullptr, -1, -1);
        }
        expectUniqueIds(book.book);
        const Bytes file = saveToBytes(book.book);
        ASSERT_TRUE(atomicWriteFile(dir + "/newbook.xls", file.data(), file.size()));
        saved.push_back(dir + "/newbook.xls");
    }

    // Loaded workbooks with drawings: the new comment lies in the drawing
    // read from the file, with ids none of its objects and shapes has.
    const char* names[] = {"poi__SimpleWithComments", "poi__drawings", "poi__Basic_Expense_Template_2011"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const std::string from = test::corpusDir() + "/xls/" + name + ".xls";
        std::vector<std::uint8_t> input;
        ASSERT_TRUE(readWholeFile(from, input));
        BookHolder book;
        ASSERT_TRUE(loadBytes(book.book, input)) << book->errorMessage();
        SheetImplT* sheet = sheetOf(book.book, 0);
        // Noted before the new comment is added, since writeComment gives every sheet a drawing.
        const bool hadDrawing = !sheet->drawing().empty();
        // Row 300, column 20 is cell U301; that cell is assumed to hold no comment in these sample
        // files.
        sheet->writeComment(300, 20, u"added note", u"Bob", 100, 40);
        EXPECT_EQ(book->errorMessage(), std::string("ok"));
        expectUniqueIds(book.book);
        const Bytes file = saveToBytes(book.book);
        const std::string to = dir + "/" + name + "_saved.xls";
        ASSERT_TRUE(atomicWriteFile(to, file.data(), file.size()));
        saved.push_back(to);
        const std::string original = dir + "/" + name + ".xls";
        ASSERT_TRUE(atomicWriteFile(original, input.data(), input.size()));
        originals.push_back(original);

        // Read back by the engine and by xlrd: the old comments and the new one.
        BookHolder back;
        ASSERT_TRUE(loadBytes(back.book, file)) << back->errorMessage();
        EXPECT_EQ(comment(sheetOf(back.book, 0), 300, 20), "added note");
        if (hadDrawing) {
            // The number of drawing blocks is the same after saving and loading, so the drawing
            // read from the file was written back whole and not rebuilt.
            EXPECT_EQ(sheetOf(back.book, 0)->drawing().blocks().size(), sheet->drawing().blocks().size());
        }
        // The expected lines are xlrd's reading of the original file plus the new comment; both
        // sides are sorted, since the new comment may be listed in a different place.
        std::vector<std::string> expected = lines(notesByReader(Bytes(input.begin(), input.end())));
        const std::string sheetName = utf16ToUtf8(sheet->name());
        expected.push_back(sheetName + " 300 20 'Bob' 'added note'");
        std::sort(expected.begin(), expected.end());
        std::vector<std::string> actual = lines(notesByReader(file));
        std::sort(actual.begin(), actual.end());
        EXPECT_EQ(actual, expected);
    }

    // LibreOffice: every comment of the originals, and the new ones.
    std::string command = test::systemPython() + " " CELVO_XLS_TEST_DIR "/comments_lo_check.py '" + dir + "'";
    for (const auto& f : saved) command += " '" + f + "'";
    for (const auto& f : originals) command += " '" + f + "'";
    std::string shown;
    CELVO_ASSERT_CHECKER(command, shown);
    EXPECT_NE(shown.find("newbook B2 'new book note'"), std::string::npos) << shown;
    std::size_t newBookNotes = 0;
    // rfind with position 0 tests for a prefix; four lines are expected, two sheets with two
    // comments each.
    for (const std::string& l : lines(shown)) newBookNotes += l.rfind("newbook ", 0) == 0;
    EXPECT_EQ(newBookNotes, 4u) << shown;
    for (const char* name : names) {
        std::vector<std::string> before, after;
        for (const std::string& l : lines(shown)) {
            if (l.rfind(std::string(name) + " ", 0) == 0) before.push_back(withoutFilePrefix(l));
            if (l.rfind(std::string(name) + "_saved ", 0) == 0) after.push_back(withoutFilePrefix(l));
        }
        // LibreOffice names cells by address, so the comment at row 300, column 20 is listed as
        // U301.
        before.push_back("U301 'added note'");
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(after, before) << name;
    }
    // As above, the directory with its saved and original files is kept when anything failed.
    if (!HasFailure()) run("rm -rf '" + dir + "'");
}

}  // namespace
}  // namespace celvo
