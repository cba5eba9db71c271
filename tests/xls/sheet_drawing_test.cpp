// The drawing layer of a worksheet read and written through the sheet and
// the book: drawings come back record for record; a drawing (or a drawing
// group) whose lengths do not match its records is read to what they hold,
// and one whose records do not read is dropped with what hangs on it but
// for the comments whose texts read, the load warning of it.
#include "test_support.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>
#include <vector>

#include "xls/book.h"
#include "book_test_util.h"
#include "form_control_fixtures.h"
#include "officeart_fixtures.h"
#include "xls/sheet.h"

namespace celvo {
namespace {

using namespace test;

const Bytes kEof = rec(0x000A, {});
const Bytes kSheetBof = rec(0x0809, cat(u16le(0x0600), u16le(0x0010), u16le(0x18D3), u16le(0x07CD), u32le(1), u32le(6)));

Bytes objRecord(std::uint16_t ot, std::uint16_t id)
{
    return rec(0x5D, cat(u16le(0x15), u16le(0x12), u16le(ot), u16le(id), u16le(0x6011), Bytes(12, 0), Bytes(4, 0)));
}

Bytes txoRecords(const std::string& text)
{
    Bytes chars{0};
    chars.insert(chars.end(), text.begin(), text.end());
    return cat(rec(0x1B6, cat(u16le(0x212), Bytes(8, 0), u16le(static_cast<std::uint16_t>(text.size())), u16le(16),
                              u16le(0), u16le(0))),
               rec(0x3C, chars),
               rec(0x3C, cat(u16le(0), u16le(5), u32le(0), u16le(static_cast<std::uint16_t>(text.size())), u16le(0),
                             u32le(0))));
}

Bytes patriarch()
{
    return oa(15, 0, 0xF004, cat(oa(1, 0, 0xF009, Bytes(16, 0)), oa(2, 0, 0xF00A, cat(u32le(0x400), u32le(5)))));
}
Bytes anchor() { return oa(0, 0, 0xF010, cat(u16le(3), Bytes(16, 1))); }

// A drawing of one shape in one MSODRAWING record, `shape` built by the caller.
Bytes drawingOf(const Bytes& shape)
{
    return oa(15, 0, 0xF002, cat(oa(0, 1, 0xF008, cat(u32le(2), u32le(0x401))), oa(15, 0, 0xF003, cat(patriarch(), shape))));
}

Bytes textShape() { return spContainer(0x401, 0xA00, cat(anchor(), oa(0, 0, 0xF011, {}))); }

// A workbook stream with one worksheet whose substream holds `body`.
Bytes fileWithSheet(const Bytes& body)
{
    const Bytes head = rec(0x809, cat(u16le(0x0600), u16le(0x0005), u16le(0x18D3), u16le(0x07CD), u32le(1), u32le(6)));
    Bytes boundSheet = rec(0x85, {0, 0, 0, 0, 0, 0, 1, 0, 'S'});
    putU32(boundSheet.data() + 4, static_cast<std::uint32_t>(head.size() + boundSheet.size() + kEof.size()));
    return xlsFile(cat(head, boundSheet, kEof, kSheetBof, body, kEof));
}

// A NUMBER record of the default cell format.
Bytes numberRecord(std::uint16_t row, std::uint16_t col, double value)
{
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    Bytes data = cat(u16le(row), u16le(col), u16le(15));
    putLE(data, bits, 8);
    return rec(0x0203, data);
}

// The NOTE record of a comment whose object has the id given.
Bytes noteRecord(std::uint16_t row, std::uint16_t col, std::uint16_t objectId)
{
    return rec(0x1C, cat(u16le(row), u16le(col), u16le(0), u16le(objectId), u16le(2), Bytes{0, 'm', 'e', 0}));
}

// The ids of the records of a stream (or of a sheet's substream), in order.
std::vector<std::uint16_t> recordIds(const Bytes& stream)
{
    std::vector<std::uint16_t> ids;
    for (std::size_t at = 0; stream.size() - at >= 4; at += 4 + getU16(stream.data() + at + 2))
        ids.push_back(getU16(stream.data() + at));
    return ids;
}

// The records of a drawing's run: MSODRAWING, OBJ, TXO, CONTINUE and
// MSODRAWINGSELECTION.
bool isDrawingRecord(std::uint16_t id)
{
    return id == 0xEC || id == 0x5D || id == 0x1B6 || id == 0x3C || id == 0xED;
}

// The ids of the records the sheet writes between its drawing's place and
// its end that belong to a drawing, or that a drawing's run held apart
// from the cells (0x00AC).
std::vector<std::uint16_t> drawingRecordsOf(SheetImplT& sheet)
{
    BiffOutput out;
    sheet.write(out);
    std::vector<std::uint16_t> found;
    for (std::uint16_t id : recordIds(Bytes(out.bytes().begin(), out.bytes().end())))
        if (isDrawingRecord(id) || id == 0x1C || id == 0xAC) found.push_back(id);
    return found;
}

// The warning of a load whose drawing at offset 0x4B of sheet "S" does not
// read, and of one read to what its records hold.
std::string droppedWarning(const std::string& why)
{
    return "warning: the drawing that begins with record MsoDrawing at offset 0x4B of sheet \"S\" does not read (" +
           why + "): it is dropped with its objects, but for the comments whose texts read, which are kept in boxes "
                 "of their own";
}
std::string shapeWarning(const std::string& why)
{
    return "warning: the shape that begins in record MsoDrawing at offset 0x4B of sheet \"S\" does not read (" + why +
           "): it is dropped with its objects, but for a comment whose text reads, which is kept in a box of its own";
}
std::string repairWarning(const std::string& record)
{
    return "warning: the drawing that begins with record MsoDrawing at offset 0x4B of sheet \"S\" holds records cut "
           "short or of a type their place does not take (" +
           record + "): they are read for the fields they hold, the others as their places say, and written whole";
}
std::string lengthsWarning(const std::string& record)
{
    return "warning: the lengths of the drawing that begins with record MsoDrawing at offset 0x4B of sheet \"S\" do "
           "not match its records (record " +
           record + "): it is read to what its records hold";
}

// A drawing whose containers claim more than their records hold (or a record
// more than its container holds, or a property table more entries than it
// holds) is read to what the records hold, with the load's warning. A record
// of a shape short of its fixed fields is read for those it holds and
// written whole, with the load's warning; a drawing whose MSODRAWING records
// cut a record is read as one stream. A shape whose records do not read
// (typed as a leaf) goes with the objects that hang on it, but for a
// comment, which stays in a box of its own, and the drawing keeps the
// others, with the objects of an MSODRAWING record that begins inside it; so
// does a group typed as a container its place does not take. The records
// after the drawing's container are the drawing's, which its copy holds
// inside it. A drawing whose other records do not read (an object, text,
// chart or selection of its run) is dropped with its objects, texts and charts, the
// records of its run that another record kept apart from it, and any drawing
// met after it; a comment whose NOTE, OBJ and TXO read stays, in a box of
// its own, and the NOTE records of the others go. The sheet's cells stay
// whole, the load warns naming the drawing's first record and why, and the
// copy, whose drawing is one container holding its records, reloads with
// "ok" and reads alike. An embedded chart that runs to the end of the stream
// takes the sheet's EOF with it: the stream then ends inside the sheet,
// which refuses the book as for any sheet; and a record of the drawing that
// runs past the end of the stream refuses it as any such record does.
TEST(SheetDrawing, DamagedDrawingsAreReadToWhatTheirRecordsHoldOrDroppedButForTheirComments)
{
    const Bytes shape = textShape();
    const Bytes good = drawingOf(shape);
    // The drawing claims 40 bytes more than the records hold.
    Bytes claimsMore = good;
    putU32(claimsMore.data() + 4, getU32(claimsMore.data() + 4) + 40);
    // A property table of five entries with room for one.
    const Bytes shortTable = drawingOf(spContainer(0x401, 0xA00, oa(3, 5, 0xF00B, cat(u16le(0x80), u32le(1)))));
    // A shape whose FSP is short of its flags.
    const Bytes shortShape = drawingOf(oa(15, 0, 0xF004, oaLen(2, 202, 0xF00A, 8, u32le(0x401))));
    // A property table longer than its shape.
    Bytes longTable = drawingOf(spContainer(0x401, 0xA00, oa(3, 1, 0xF00B, cat(u16le(0x80), u32le(1)))));
    putU32(longTable.data() + longTable.size() - 10, 400);
    // A comment's shape whose FSP holds 4 bytes, short of its flags.
    const Bytes shortComment =
        drawingOf(oa(15, 0, 0xF004, cat(oa(2, 202, 0xF00A, u32le(0x401)), anchor(), oa(0, 0, 0xF011, {}))));
    // A shape claiming 3 bytes more than its records hold, which reach
    // into the header of the comment's shape after it; the comment's shape
    // begins an MSODRAWING record of its own.
    Bytes threeMore = textShape();
    putU32(threeMore.data() + 4, getU32(threeMore.data() + 4) + 3);
    const Bytes twoShapes = oa(15, 0, 0xF002, cat(oa(0, 1, 0xF008, cat(u32le(3), u32le(0x402))),
                                                 oa(15, 0, 0xF003, cat(patriarch(), threeMore,
                                                                       spContainer(0x402, 0xA00, cat(anchor(), oa(0, 0, 0xF011, {})))))));
    const std::size_t secondShape = twoShapes.size() - spContainer(0x402, 0xA00, cat(anchor(), oa(0, 0, 0xF011, {}))).size();
    const Bytes shapeMore = cat(rec(0xEC, Bytes(twoShapes.begin(), twoShapes.begin() + static_cast<std::ptrdiff_t>(secondShape))),
                                rec(0xEC, Bytes(twoShapes.begin() + static_cast<std::ptrdiff_t>(secondShape), twoShapes.end())),
                                objRecord(25, 1), txoRecords("hi"));
    // A comment's shape whose records two MSODRAWING records that follow
    // each other split inside its anchor.
    const Bytes oneComment = drawingOf(textShape());
    const std::size_t inAnchor = oneComment.size() - 8 - 10;
    const Bytes splitComment =
        cat(rec(0xEC, Bytes(oneComment.begin(), oneComment.begin() + static_cast<std::ptrdiff_t>(inAnchor))),
            rec(0xEC, Bytes(oneComment.begin() + static_cast<std::ptrdiff_t>(inAnchor), oneComment.end())),
            objRecord(25, 1), txoRecords("hi"));
    // A text box's shape typed as a property table, which goes with its
    // objects, then a comment's shape; an MSODRAWING record begins inside
    // the text box's shape and runs on to the comment's client data, the
    // comment's OBJ after it, and its text box's record, its TXO after it.
    Bytes leafBox = textShape();
    putU16(leafBox.data() + 2, 0xF00B);
    const Bytes commentShape = spContainer(0x402, 0xA00, cat(anchor(), oa(0, 0, 0xF011, {}), oa(0, 0, 0xF00D, {})));
    const Bytes twoDrawing = oa(15, 0, 0xF002, cat(oa(0, 1, 0xF008, cat(u32le(3), u32le(0x402))),
                                                  oa(15, 0, 0xF003, cat(patriarch(), leafBox, commentShape))));
    const std::size_t insideBox = twoDrawing.size() - commentShape.size() - 12;
    const std::size_t textBoxAt = twoDrawing.size() - 8;
    auto slice = [&](std::size_t from, std::size_t to) {
        return Bytes(twoDrawing.begin() + static_cast<std::ptrdiff_t>(from),
                     twoDrawing.begin() + static_cast<std::ptrdiff_t>(to));
    };
    const Bytes startsInDropped = cat(rec(0xEC, slice(0, insideBox)), objRecord(6, 2), txoRecords("box"),
                                      rec(0xEC, slice(insideBox, textBoxAt)), objRecord(25, 1),
                                      rec(0xEC, slice(textBoxAt, twoDrawing.size())), txoRecords("hi"));
    // A comment's shape whose text box record stands after the drawing's
    // container, the drawing, its group and the shape claiming 8 bytes less
    // than they hold; the comment's OBJ follows its client data, its TXO
    // the text box.
    const Bytes boxShape = spContainer(0x401, 0xA00, cat(anchor(), oa(0, 0, 0xF011, {}), oa(0, 0, 0xF00D, {})));
    Bytes boxAfter = drawingOf(boxShape);
    const std::size_t boxAt = boxAfter.size() - boxShape.size();
    for (const std::size_t p : {std::size_t(0), std::size_t(24), boxAt})
        putU32(boxAfter.data() + p + 4, getU32(&boxAfter[p + 4]) - 8);
    auto splitAt = [](const Bytes& drawing, std::size_t at, const Bytes& between, const Bytes& after) {
        return cat(rec(0xEC, Bytes(drawing.begin(), drawing.begin() + static_cast<std::ptrdiff_t>(at))), between,
                   rec(0xEC, Bytes(drawing.begin() + static_cast<std::ptrdiff_t>(at), drawing.end())), after);
    };
    const Bytes textBoxAfter = splitAt(boxAfter, boxAfter.size() - 8, objRecord(25, 1), txoRecords("hi"));
    // A record after the drawing's container in the MSODRAWING record of
    // the comment's text box, the TXO after it.
    const Bytes unknownAfter = oa(0, 0, 0xF00E, u32le(7));
    const Bytes beforeText = splitAt(cat(drawingOf(boxShape), unknownAfter), drawingOf(boxShape).size() - 8,
                                     objRecord(25, 1), txoRecords("hi"));
    // The drawing group's record after the drawing's container.
    const Bytes groupRecord = oa(0, 0, 0xF006, cat(u32le(0x802), u32le(1), u32le(0), u32le(0)));
    // A group of one shape inside the drawing's group, before the comment,
    // typed as the blip store: its OBJ after it.
    const Bytes groupShape = oa(15, 0, 0xF004, cat(oa(1, 0, 0xF009, Bytes(16, 0)), oa(2, 0, 0xF00A, cat(u32le(0x402), u32le(0x201))),
                                                   anchor(), oa(0, 0, 0xF011, {})));
    const Bytes storeGroup = oa(15, 0, 0xF001, cat(groupShape, spContainer(0x403, 0xA02, oa(0, 0, 0xF011, {}))));
    const Bytes withGroup = oa(15, 0, 0xF002, cat(oa(0, 1, 0xF008, cat(u32le(4), u32le(0x403))),
                                                 oa(15, 0, 0xF003, cat(patriarch(), storeGroup, boxShape))));
    const std::size_t groupEnd = withGroup.size() - boxShape.size();
    const Bytes groupGoes = cat(rec(0xEC, Bytes(withGroup.begin(), withGroup.begin() + static_cast<std::ptrdiff_t>(groupEnd))),
                                objRecord(0, 2), splitAt(Bytes(withGroup.begin() + static_cast<std::ptrdiff_t>(groupEnd), withGroup.end()),
                                                         boxShape.size() - 8, objRecord(25, 1), txoRecords("hi")));
    // The drawing group's rectangle typed as a group (not as a container):
    // of 16 bytes, it holds the fields of a group's rectangle and of a
    // child anchor, both of which a shape takes.
    Bytes rectangleTyped = good;
    putU16(rectangleTyped.data() + 40 + 2, 0xF003);
    // A record the drawing's reader does not take (of an id the sheet
    // keeps as read), which ends the drawing's run.
    const Bytes apart = rec(0xAC, Bytes(8, 0));
    using Ids = std::vector<std::uint16_t>;
    // The records of a drawing that keeps A1's comment: its MSODRAWING, the
    // OBJ, the MSODRAWING of the text box, the TXO with its text and runs,
    // and the NOTE.
    const Ids comment = {0xEC, 0x5D, 0xEC, 0x1B6, 0x3C, 0x3C, 0x1C};
    struct Case {
        const char* what;
        Bytes body;
        std::string message;
        // The text of A1's comment (null: none), and whether the sheet keeps
        // its NOTE and a drawing.
        const char16_t* text;
        bool note, drawing;
        // The records of those ids the sheet keeps.
        Ids kept;
        // The whole message of a book refused.
        const char* refusal = nullptr;
        // The cell of the comment (its NOTE).
        std::uint16_t row = 0, col = 0;
        // Records the copy's drawing holds as read.
        Bytes holds = {};
    };
    // An OBJ record whose length runs past the end of the stream.
    Bytes pastTheEnd = rec(0x5D, Bytes(8, 0));
    putU16(pastTheEnd.data() + 2, 0xFFFF);
    const Case cases[] = {
        {"drawing record of 6 bytes", rec(0xEC, Bytes(6, 0)), droppedWarning("MsoDrawing size is incorrect"), nullptr,
         false, false, {}},
        {"drawing cut before its end", rec(0xEC, claimsMore), lengthsWarning("OfficeArtDgContainer"), nullptr, true,
         true, {0xEC, 0x1C}},
        {"drawing cut at the end of the stream", cat(rec(0xEC, claimsMore), objRecord(25, 1)),
         lengthsWarning("OfficeArtDgContainer"), nullptr, true, true, {0xEC, 0x5D, 0x1C}},
        {"drawing cut with its comment's text", cat(rec(0xEC, claimsMore), objRecord(25, 1), txoRecords("hi")),
         lengthsWarning("OfficeArtDgContainer"), u"hi", true, true, {0xEC, 0x5D, 0x1B6, 0x3C, 0x3C, 0x1C}},
        {"property table of too many entries", rec(0xEC, shortTable), lengthsWarning("OfficeArtFOPT"), nullptr, true,
         true, {0xEC, 0x1C}},
        {"property table of too many entries, a comment after it",
         cat(rec(0xEC, shortTable), objRecord(25, 1), txoRecords("hi")), lengthsWarning("OfficeArtFOPT"), u"hi", true,
         true, {0xEC, 0x5D, 0x1B6, 0x3C, 0x3C, 0x1C}},
        {"shape short of a field", rec(0xEC, shortShape), repairWarning("record OfficeArtFSP holds 4 of its 8 bytes"),
         nullptr, true, true, {0xEC, 0x1C}},
        {"comment's shape short of a field", cat(rec(0xEC, shortComment), objRecord(25, 1), txoRecords("hi")),
         repairWarning("record OfficeArtFSP holds 4 of its 8 bytes"), u"hi", true, true,
         {0xEC, 0x5D, 0x1B6, 0x3C, 0x3C, 0x1C}},
        {"comment's shape split inside its anchor", splitComment, "ok", u"hi", true, true,
         {0xEC, 0xEC, 0x5D, 0x1B6, 0x3C, 0x3C, 0x1C}},
        // A record after the drawing's container is the drawing's: the
        // last shape takes its text box, and the container the others,
        // which the copy writes inside it; the text after them stays.
        {"a record after the drawing's container", rec(0xEC, cat(good, unknownAfter)),
         lengthsWarning("OfficeArtDgContainer"), nullptr, true, true, {0xEC, 0x1C}, nullptr, 0, 0, unknownAfter},
        {"a record of the drawing group after the drawing's container", rec(0xEC, cat(good, groupRecord)),
         lengthsWarning("OfficeArtDgContainer"), nullptr, true, true, {0xEC, 0x1C}, nullptr, 0, 0, groupRecord},
        // One that runs past the end of the records stands outside the
        // drawing, and goes alone.
        {"a record of the drawing group running past the drawing's records",
         rec(0xEC, cat(good, oaLen(0, 0, 0xF006, 40, Bytes(groupRecord.begin() + 8, groupRecord.end())))),
         shapeWarning("error in record OfficeArtFDGGBlock"), nullptr, true, true, {0xEC, 0x1C}, nullptr, 0, 0, good},
        {"a comment's text box after the drawing's container", textBoxAfter, lengthsWarning("OfficeArtDgContainer"),
         u"hi", true, true, comment, nullptr, 0, 0, boxShape},
        {"a record after the drawing's container before the comment's text", beforeText,
         lengthsWarning("OfficeArtDgContainer"), u"hi", true, true, comment, nullptr, 0, 0, unknownAfter},
        // A group typed as a container its place does not take goes alone
        // with its objects; the comment keeps its shape.
        {"a group typed as the blip store", groupGoes, shapeWarning("error in record OfficeArtBStoreContainer"), u"hi",
         true, true, {0xEC, 0xEC, 0x5D, 0xEC, 0x1B6, 0x3C, 0x3C, 0x1C}, nullptr, 0, 0, boxShape},
        // A record of a type the shape does not take, of a length two kinds
        // of the shape share, is carried as read.
        {"a group's rectangle typed as a group", rec(0xEC, rectangleTyped), "ok", nullptr, true, true, {0xEC, 0x1C},
         nullptr, 0, 0, rectangleTyped},
        {"an object after a record that begins inside a shape that goes", startsInDropped,
         shapeWarning("error in record OfficeArtFOPT"), u"hi", true, true, {0xEC, 0xEC, 0x5D, 0xEC, 0x1B6, 0x3C, 0x3C, 0x1C}},
        {"shape claiming 3 bytes more before a comment", shapeMore, lengthsWarning("OfficeArtSpContainer"), u"hi", true,
         true, {0xEC, 0xEC, 0x5D, 0x1B6, 0x3C, 0x3C, 0x1C}},
        {"property table longer than its shape", rec(0xEC, longTable), lengthsWarning("OfficeArtFOPT"), nullptr, true,
         true, {0xEC, 0x1C}},
        {"object cut short", cat(rec(0xEC, good), rec(0x5D, Bytes(8, 0))), droppedWarning("error in record Obj"),
         nullptr, false, false, {}},
        {"object cut short before a comment", cat(rec(0xEC, good), rec(0x5D, Bytes(8, 0)), objRecord(25, 1),
                                                   txoRecords("hi")),
         droppedWarning("error in record Obj"), u"hi", true, true, comment},
        // (Its box stands at C2, not at B3.)
        {"object cut short before a comment on C2",
         cat(rec(0xEC, good), rec(0x5D, Bytes(8, 0)), objRecord(25, 1), txoRecords("hi")),
         droppedWarning("error in record Obj"), u"hi", true, true, comment, nullptr, 1, 2},
        {"text without its characters", cat(rec(0xEC, good), objRecord(25, 1), rec(0x1B6, cat(u16le(0x212), Bytes(8, 0), u16le(5), u16le(16), u16le(0), u16le(0)))),
         droppedWarning("error in record TextObject"), nullptr, false, false, {}},
        {"text runs of 12 bytes", cat(rec(0xEC, good), objRecord(25, 1),
                                      rec(0x1B6, cat(u16le(0x212), Bytes(8, 0), u16le(2), u16le(12), u16le(0), u16le(0))),
                                      rec(0x3C, Bytes{0, 'h', 'i'}), rec(0x3C, Bytes(12, 0))),
         droppedWarning("error in record TextObject"), nullptr, false, false, {}},
        {"text continued in another record", cat(rec(0xEC, good), objRecord(25, 1),
                                                 rec(0x1B6, cat(u16le(0x212), Bytes(8, 0), u16le(2), u16le(16), u16le(0), u16le(0))),
                                                 rec(0x0203, Bytes(14, 0))),
         droppedWarning("error in record TextObject"), nullptr, false, false, {}},
        {"chart without its end", cat(rec(0xEC, good), objRecord(5, 1), kSheetBof, kSheetBof, rec(0x1001, u16le(1))),
         "", nullptr, false, false, {}, "read error: the workbook stream ends inside sheet \"S\" (no EOF record)"},
        {"an embedded chart after an object cut short",
         cat(rec(0xEC, good), rec(0x5D, Bytes(8, 0)), kSheetBof, rec(0x1001, u16le(1)), kEof),
         droppedWarning("error in record Obj"), nullptr, false, false, {}},
        {"an object running past the end of the stream", cat(rec(0xEC, good), pastTheEnd), "", nullptr, false, false,
         {}, "read error: record 0x005D runs past the end of the stream (record MsoDrawing at offset 0x4B of sheet \"S\")"},
        {"selection cut", cat(rec(0xEC, good), objRecord(25, 1), txoRecords("hi"), rec(0xED, oa(0, 0, 0xF119, u32le(1)))),
         droppedWarning("error in record OfficeArtFDGSL"), u"hi", true, true, comment},
        // The text of the comment kept apart from the drawing's run, as in a
        // book whose MSODRAWING record before it lost its id: the drawing
        // reads, and takes the text back after the object it followed (a
        // TXO written before the drawing's objects would not read); the
        // record that stood between is kept as read (the writer puts it
        // before the drawing's place).
        {"text kept apart from a drawing that claims more than it holds",
         cat(rec(0xEC, claimsMore), objRecord(25, 1), apart, txoRecords("hi")), lengthsWarning("OfficeArtDgContainer"),
         u"hi", true, true, {0xAC, 0xEC, 0x5D, 0x1B6, 0x3C, 0x3C, 0x1C}},
        {"a drawing met again after one that does not read",
         cat(rec(0xEC, Bytes(6, 0)), apart, rec(0xEC, good), objRecord(25, 1), txoRecords("hi")),
         droppedWarning("MsoDrawing size is incorrect"), u"hi", true, true, {0xAC, 0xEC, 0x5D, 0xEC, 0x1B6, 0x3C, 0x3C, 0x1C}},
    };
    // A cell before the drawing; the comment's NOTE and a cell after it.
    const Bytes before = numberRecord(0, 1, 1.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bytes after = cat(noteRecord(c.row, c.col, 1), numberRecord(2, 2, 2.5));
        BookHolder book;
        const bool loaded = loadBytes(book.book, fileWithSheet(cat(before, c.body, after)));
        if (c.refusal) {
            EXPECT_FALSE(loaded);
            EXPECT_STREQ(book->errorMessage(), c.refusal);
            continue;
        }
        ASSERT_TRUE(loaded) << book->errorMessage();
        // Each body starts with the drawing's first record, which names the
        // drawing.
        EXPECT_EQ(book->errorMessage(), c.message);
        for (int round = 0; round < 2; ++round) {
            auto* sheet = static_cast<SheetImplT*>(book->sheet(0));
            EXPECT_EQ(sheet->drawing().empty(), !c.drawing) << "round " << round;
            EXPECT_EQ(sheet->notes().size(), c.note ? 1u : 0u) << "round " << round;
            const char16_t* text = sheet->readComment(c.row, c.col);
            EXPECT_EQ(text ? std::u16string(text) : u"(none)", c.text ? c.text : u"(none)") << "round " << round;
            // A comment kept from a drawing that does not read stands in a
            // box of its own at its cell.
            if (c.text && c.message.find("kept in boxes of their own") != std::string::npos) {
                ASSERT_FALSE(sheet->drawing().shapes().empty()) << "round " << round;
                const OfficeArtClientAnchorSheet* box = sheet->drawing().shapes().back()->clientAnchor();
                ASSERT_NE(box, nullptr) << "round " << round;
                EXPECT_EQ(std::make_pair(box->colL, box->rwT), std::make_pair(c.col, c.row)) << "round " << round;
            }
            EXPECT_EQ(sheet->readNumber(0, 1, nullptr), 1.5) << "round " << round;
            EXPECT_EQ(sheet->readNumber(2, 2, nullptr), 2.5) << "round " << round;
            EXPECT_EQ(drawingRecordsOf(*sheet), c.kept) << "round " << round;
            if (round == 1) break;
            // The copy reloads with "ok" and reads alike. Its drawing is one
            // container holding its records, those asked for among them.
            const Bytes saved = saveToBytes(book.book);
            const std::vector<Bytes> drawings = sheetDrawingRecords(streamOf(saved));
            ASSERT_EQ(drawings.size(), 1u);
            if (c.drawing) {
                EXPECT_EQ(drawingFault(drawings[0]), "");
                EXPECT_NE(std::search(drawings[0].begin(), drawings[0].end(), c.holds.begin(), c.holds.end()),
                          drawings[0].end());
            }
            ASSERT_TRUE(loadBytes(book.book, saved)) << book->errorMessage();
            EXPECT_STREQ(book->errorMessage(), "ok");
        }
    }
}

// A sheet of a book: its name (one letter), its type in the sheet entry
// (0 a worksheet, 2 a chart) and its substream, BOF to EOF.
struct SheetOf {
    char name;
    std::uint8_t type;
    Bytes substream;
};

// A workbook stream whose globals hold `globals` (a drawing group) before
// the sheet entries, then the sheets' substreams.
Bytes bookWith(const Bytes& globals, const std::vector<SheetOf>& sheets)
{
    const Bytes head = rec(0x809, cat(u16le(0x0600), u16le(0x0005), u16le(0x18D3), u16le(0x07CD), u32le(1), u32le(6)));
    std::size_t at = head.size() + globals.size() + sheets.size() * 13 + kEof.size();
    Bytes entries;
    for (const SheetOf& sheet : sheets) {
        Bytes entry = rec(0x85, {0, 0, 0, 0, 0, sheet.type, 1, 0, static_cast<std::uint8_t>(sheet.name)});
        putU32(entry.data() + 4, static_cast<std::uint32_t>(at));
        entries = cat(entries, entry);
        at += sheet.substream.size();
    }
    Bytes stream = cat(head, globals, entries, kEof);
    for (const SheetOf& sheet : sheets) stream = cat(stream, sheet.substream);
    return xlsFile(stream);
}

// A drawing group: its FDGG (the largest shape id, the clusters with their
// drawing id and next shape id, the shapes and drawings saved), then `more`.
Bytes drawingGroup(std::uint32_t spidMax, const std::vector<std::pair<std::uint32_t, std::uint32_t>>& clusters,
                   std::uint32_t shapes, std::uint32_t drawings, const Bytes& more = {})
{
    Bytes body = cat(u32le(spidMax), u32le(static_cast<std::uint32_t>(clusters.size() + 1)), u32le(shapes),
                     u32le(drawings));
    for (const auto& c : clusters) body = cat(body, u32le(c.first), u32le(c.second));
    return oa(15, 0, 0xF000, cat(oa(0, 0, 0xF006, body), more));
}

// A drawing of one comment shape under drawing id `drawingId`, whose FDG
// counts `shapes` shapes.
Bytes commentDrawingOf(unsigned drawingId, std::uint32_t shapes)
{
    const std::uint32_t first = drawingId * 1024;
    const Bytes group = oa(15, 0, 0xF004, cat(oa(1, 0, 0xF009, Bytes(16, 0)), oa(2, 0, 0xF00A, cat(u32le(first), u32le(5)))));
    return oa(15, 0, 0xF002, cat(oa(0, drawingId, 0xF008, cat(u32le(shapes), u32le(first + 1))),
                                 oa(15, 0, 0xF003, cat(group, spContainer(first + 1, 0xA00, cat(anchor(), oa(0, 0, 0xF011, {})))))));
}

// A drawing group whose lengths do not match its records is read to what
// they hold, with the load's warning. One that does not read is dropped,
// and every sheet's drawing with it: a worksheet's drawing (which reads)
// with its objects, but for its comment, which keeps its NOTE, OBJ and TXO
// in a box of its own (and a drawing group of its own), and the drawing
// records of a chart sheet, whose chart stays. The cells stay whole, the
// load warns naming the group's record and why, and the copy reloads with
// "ok". The first row is the book with a sound group.
TEST(SheetDrawing, ADrawingGroupThatDoesNotReadGoesWithEveryDrawingButTheComments)
{
    const Bytes sound = drawingGroup(0x802, {{1, 2}}, 2, 1);
    Bytes longer = sound;
    putU32(longer.data() + 4, getU32(longer.data() + 4) + 100);
    const Bytes picture = oa(15, 1, 0xF001, oa(2, 6, 0xF007, cat(Bytes(36, 0), oaLen(0, 0x6E0, 0xF01E, 90, Bytes(17, 0)))));
    const Bytes tooManyClusters =
        oa(15, 0, 0xF000, oa(0, 0, 0xF006, cat(u32le(0x802), u32le(0x20000000), u32le(2), u32le(1), u32le(1))));
    const Bytes bookkeepingCut = oa(15, 0, 0xF000, oa(0, 0, 0xF006, cat(u32le(0x802), u32le(2), u32le(2))));
    const std::string place = "the drawing group that begins with record MsoDrawingGroup at offset 0x14 of the workbook "
                              "globals";
    const std::string dropped = "warning: " + place + " does not read (error in record OfficeArtFDGGBlock): it is "
                                "dropped with every sheet's drawing and their objects, but for the comments whose texts "
                                "read, which are kept in boxes of their own";
    auto lengths = [&](const std::string& record) {
        return "warning: the lengths of " + place + " do not match its records (record " + record +
               "): it is read to what its records hold";
    };
    const struct {
        const char* what;
        Bytes group;
        std::string message;
        bool drops;  // the drawings go, the comment is kept in a box of its own
    } cases[] = {
        {"a sound group", rec(0xEB, sound), "ok", false},
        {"a group that claims more than its records hold", rec(0xEB, longer), lengths("OfficeArtDggContainer"), false},
        {"a picture longer than its entry", rec(0xEB, drawingGroup(0x802, {{1, 2}}, 2, 1, picture)),
         lengths("OfficeArtBlip"), false},
        {"a group of more clusters than bytes", rec(0xEB, tooManyClusters), lengths("OfficeArtFDGGBlock"), false},
        {"a group whose bookkeeping is cut in its fixed fields", rec(0xEB, bookkeepingCut), dropped, true},
        {"a group met again after one that does not read",
         cat(rec(0xEB, bookkeepingCut), rec(0x0899, Bytes(4, 0)), rec(0xEB, sound)), dropped, true},
    };
    const Bytes sheet = cat(kSheetBof, numberRecord(0, 0, 1.5), rec(0xEC, commentDrawingOf(1, 2)), objRecord(25, 1),
                            txoRecords("hi"), noteRecord(0, 0, 1), numberRecord(2, 2, 2.5), kEof);
    const Bytes chartBof = rec(0x809, cat(u16le(0x0600), u16le(0x0020), u16le(0x18D3), u16le(0x07CD), u32le(1), u32le(6)));
    const Bytes chart = cat(chartBof, rec(0x1001, u16le(1)), rec(0xEC, drawingOf(textShape())), objRecord(6, 2),
                            txoRecords("on the chart"), rec(0x1002, Bytes(16, 0)), kEof);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BookHolder book;
        ASSERT_TRUE(loadBytes(book.book, bookWith(c.group, {{'S', 0, sheet}, {'C', 2, chart}}))) << book->errorMessage();
        EXPECT_EQ(book->errorMessage(), c.message);
        for (int round = 0; round < 2; ++round) {
            auto* worksheet = static_cast<SheetImplT*>(book->sheet(0));
            auto* chartSheet = static_cast<SheetImplT*>(book->sheet(1));
            EXPECT_TRUE(book->hasDrawingGroup()) << "round " << round;
            ASSERT_FALSE(worksheet->drawing().empty()) << "round " << round;
            EXPECT_EQ(worksheet->drawing().shapes().size(), 2u) << "round " << round;
            EXPECT_EQ(worksheet->notes().size(), 1u) << "round " << round;
            EXPECT_EQ(worksheet->readNumber(0, 0, nullptr), 1.5) << "round " << round;
            EXPECT_EQ(worksheet->readNumber(2, 2, nullptr), 2.5) << "round " << round;
            const char16_t* comment = worksheet->readComment(0, 0);
            EXPECT_EQ(comment ? std::u16string(comment) : u"(none)", u"hi") << "round " << round;
            BiffOutput out;
            chartSheet->write(out);
            const std::vector<std::uint16_t> chartRecords = {0x809, 0x1001, 0xEC, 0x5D, 0x1B6, 0x3C, 0x3C, 0x1002, 0x0A};
            const std::vector<std::uint16_t> chartAlone = {0x809, 0x1001, 0x1002, 0x0A};
            EXPECT_EQ(recordIds(Bytes(out.bytes().begin(), out.bytes().end())), c.drops ? chartAlone : chartRecords)
                << "round " << round;
            if (round == 1) break;
            const Bytes saved = saveToBytes(book.book);
            ASSERT_TRUE(loadBytes(book.book, saved)) << book->errorMessage();
            EXPECT_STREQ(book->errorMessage(), "ok");
        }
    }
}

// A drawing the load drops gives back its share of the drawing group: the
// clusters of shape ids of its drawing id, one drawing and the shapes its
// FDG counts. A drawing of the same id that reads keeps them (a file that
// gave two drawings one id), and so does a drawing whose first record does
// not tell its id. The copy holds the group as the load left it.
TEST(SheetDrawing, ADroppedDrawingGivesBackItsShareOfTheDrawingGroup)
{
    using Clusters = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
    const Bytes group = rec(0xEB, drawingGroup(0xC02, {{1, 2}, {2, 3}}, 7, 2));
    // A drawing whose object is cut short.
    auto damaged = [](unsigned drawingId, std::uint32_t shapes) {
        return cat(rec(0xEC, commentDrawingOf(drawingId, shapes)), rec(0x5D, Bytes(8, 0)));
    };
    // The warning of the drawing of the first sheet dropped, alone or with
    // the second's; the drawing stands after the sheet's BOF and cell.
    const std::string at = "record MsoDrawing at offset 0x" +
                           [&] {
                               char hex[16];
                               std::snprintf(hex, sizeof hex, "%zX", 20 + group.size() + 2 * 13 + 4 + 20 + 18);
                               return std::string(hex);
                           }() +
                           " of sheet \"S\"";
    const std::string kept = ", but for the comments whose texts read, which are kept in boxes of their own";
    const std::string one = "warning: the drawing that begins with " + at +
                            " does not read (error in record Obj): it is dropped with its objects" + kept;
    const std::string two = "warning: the drawing that begins with " + at +
                            " and 1 more drawings do not read (error in record Obj): they are dropped with their "
                            "objects" + kept;
    const struct {
        const char* what;
        Bytes first, second;  // the drawings of the two sheets
        Clusters clusters;
        std::uint32_t shapes, drawings;
        std::string warning;
    } cases[] = {
        {"the first sheet's drawing dropped", damaged(1, 3), rec(0xEC, commentDrawingOf(2, 2)), {{0, 0}, {2, 3}}, 4, 1,
         one},
        {"both dropped", damaged(1, 3), damaged(2, 2), {{0, 0}, {0, 0}}, 2, 0, two},
        {"a dropped drawing counting more shapes than the group", damaged(1, 30), damaged(2, 2), {{0, 0}, {0, 0}}, 0, 0,
         two},
        {"a dropped drawing of the id of one that reads", damaged(2, 3), rec(0xEC, commentDrawingOf(2, 2)),
         {{1, 2}, {2, 3}}, 7, 2, one},
        {"a dropped drawing that does not tell its id", rec(0xEC, Bytes(6, 0)), rec(0xEC, commentDrawingOf(2, 2)),
         {{1, 2}, {2, 3}}, 7, 2,
         "warning: the drawing that begins with " + at +
             " does not read (MsoDrawing size is incorrect): it is dropped with its objects" + kept},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BookHolder book;
        const Bytes file = bookWith(group, {{'S', 0, cat(kSheetBof, numberRecord(0, 0, 1.5), c.first, kEof)},
                                           {'T', 0, cat(kSheetBof, numberRecord(0, 0, 2.5), c.second, kEof)}});
        ASSERT_TRUE(loadBytes(book.book, file)) << book->errorMessage();
        EXPECT_EQ(book->errorMessage(), c.warning);
        for (int round = 0; round < 2; ++round) {
            const OfficeArtFDGGBlock* fdgg = book->drawingGroup().fdgg();
            ASSERT_NE(fdgg, nullptr);
            Clusters clusters;
            for (const auto& cluster : fdgg->clusters) clusters.push_back({cluster.dgid, cluster.cspidCur});
            EXPECT_EQ(clusters, c.clusters) << "round " << round;
            EXPECT_EQ(fdgg->cspSaved, c.shapes) << "round " << round;
            EXPECT_EQ(fdgg->cdgSaved, c.drawings) << "round " << round;
            EXPECT_EQ(book->sheet(0)->readNumber(0, 0, nullptr), 1.5) << "round " << round;
            EXPECT_EQ(book->sheet(1)->readNumber(0, 0, nullptr), 2.5) << "round " << round;
            if (round == 1) break;
            const Bytes saved = saveToBytes(book.book);
            ASSERT_TRUE(loadBytes(book.book, saved)) << book->errorMessage();
            EXPECT_STREQ(book->errorMessage(), "ok");
        }
    }
}

TEST(SheetDrawing, DrawingRecordsComeBackInPlace)
{
    const Bytes drawing = cat(rec(0xEC, drawingOf(textShape())), objRecord(25, 1), txoRecords("hi"),
                              rec(0xED, oa(0, 0, 0xF119, cat(u32le(1), u32le(0), u32le(0x401), u32le(0x401)))));
    const Bytes note = rec(0x1C, cat(u16le(0), u16le(0), u16le(0), u16le(1), u16le(2), Bytes{0, 'm', 'e', 0}));
    BookHolder book;
    ASSERT_TRUE(loadBytes(book.book, fileWithSheet(cat(drawing, note)))) << book->errorMessage();
    auto* sheet = static_cast<SheetImplT*>(book->sheet(0));
    EXPECT_FALSE(sheet->drawing().empty());
    EXPECT_EQ(sheet->drawing().blocks().size(), 1u);
    BiffOutput out;
    sheet->write(out);
    const Bytes& bytes = out.bytes();
    const Bytes both = cat(drawing, note);
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), both.begin(), both.end()), bytes.end())
        << "the drawing and its note are written back unchanged, the note after the drawing";
}

// A sheet drawing of every kind of form control, as the application lays
// it out: one MSODRAWING record per control shape up to its client data,
// then the control's OBJ; for a control that shows a text, an MSODRAWING
// with its client text box and the TXO.
Bytes formControlDrawing()
{
    const auto all = controls::everyControl();
    const std::uint32_t count = static_cast<std::uint32_t>(all.size());
    std::vector<Bytes> shapes;
    for (std::uint32_t i = 0; i < count; ++i) {
        const bool text = !all[i].text.empty();
        // Host-control shape: protection, text, fill and print properties,
        // a two-cell anchor, client data and the text box when it has one.
        const Bytes props = oa(3, 4, 0xF00B, cat(u16le(0x007F), u32le(0x01040104), u16le(0x00BF), u32le(0x00080008),
                                                 u16le(0x01BF), u32le(0x00010000), u16le(0x03BF), u32le(0x000A0000)));
        const Bytes clientAnchor = oa(0, 0, 0xF010, cat(u16le(1), u16le(static_cast<std::uint16_t>(i)), u16le(0),
                                                        u16le(1), u16le(0), u16le(static_cast<std::uint16_t>(i + 1)),
                                                        u16le(0), u16le(2), u16le(0)));
        const Bytes body = cat(oa(2, 201, 0xF00A, cat(u32le(0x401 + i), u32le(0xA00))), props, clientAnchor,
                               oa(0, 0, 0xF011, {}), text ? oa(0, 0, 0xF00D, {}) : Bytes{});
        shapes.push_back(oa(15, 0, 0xF004, body));
    }
    Bytes group = patriarch();
    for (const Bytes& shape : shapes) group = cat(group, shape);
    const Bytes dg = oa(15, 0, 0xF002, cat(oa(0, 1, 0xF008, cat(u32le(count + 1), u32le(0x400 + count))),
                                           oa(15, 0, 0xF003, group)));
    // Cut the drawing after each shape's client data and after its text box.
    Bytes records;
    std::size_t at = 0, end = dg.size();
    for (const Bytes& shape : shapes) end -= shape.size();
    for (std::size_t i = 0; i < count; ++i) {
        end += shapes[i].size();
        const bool text = !all[i].text.empty();
        const std::size_t dataEnd = text ? end - 8 : end;
        records = cat(records, rec(0xEC, Bytes(dg.begin() + static_cast<std::ptrdiff_t>(at),
                                               dg.begin() + static_cast<std::ptrdiff_t>(dataEnd))),
                      rec(0x5D, all[i].obj));
        if (text)
            records = cat(records, rec(0xEC, Bytes(dg.begin() + static_cast<std::ptrdiff_t>(dataEnd),
                                                   dg.begin() + static_cast<std::ptrdiff_t>(end))),
                          txoRecords(all[i].text));
        at = end;
    }
    return records;
}

TEST(SheetDrawing, FormControlsLoadAndSaveWhole)
{
    const Bytes drawing = formControlDrawing();
    // The drop-down ids and a cell linked to the controls after the drawing.
    const Bytes after = rec(0x0203, cat(u16le(0), u16le(5), u16le(0), Bytes(8, 0)));
    BookHolder book;
    ASSERT_TRUE(loadBytes(book.book, fileWithSheet(cat(drawing, after)))) << book->errorMessage();
    auto* sheet = static_cast<SheetImplT*>(book->sheet(0));
    std::size_t blocks = 0;
    for (const auto& c : controls::everyControl()) blocks += c.text.empty() ? 1 : 2;
    EXPECT_EQ(sheet->drawing().blocks().size(), blocks);
    auto writtenSheet = [](SheetImplT* s) -> Bytes {
        BiffOutput out;
        s->write(out);
        return out.bytes();
    };
    const Bytes first = writtenSheet(sheet);
    EXPECT_NE(std::search(first.begin(), first.end(), drawing.begin(), drawing.end()), first.end())
        << "every control's drawing records and OBJ come back unchanged";

    // A saved copy loads and writes the same sheet again.
    const char* data = nullptr;
    unsigned size = 0;
    ASSERT_TRUE(book->saveToMemory(&data, &size)) << book->errorMessage();
    const Bytes saved(data, data + size);
    BookHolder again;
    ASSERT_TRUE(loadBytes(again.book, saved)) << again->errorMessage();
    EXPECT_EQ(writtenSheet(static_cast<SheetImplT*>(again->sheet(0))), first);
}

// What LibreOffice shows of the saved form controls: every one but the
// drop-down of a filter (an arrow of the filter, not a control) and the
// picture of an embedded control (its data lives in a stream the fixture
// does not have); the lists that take several choices say so.
TEST(SheetDrawingLibreOffice, SavedFormControlsAppear)
{
    BookHolder book;
    ASSERT_TRUE(loadBytes(book.book, fileWithSheet(formControlDrawing()))) << book->errorMessage();
    const char* data = nullptr;
    unsigned size = 0;
    ASSERT_TRUE(book->saveToMemory(&data, &size)) << book->errorMessage();
    const std::string dir = processTempDir() + "form_controls";
    const std::string file = dir + ".xls";
    std::ofstream(file, std::ios::binary).write(data, size);
    std::string body;
    CELVO_ASSERT_CHECKER(
        pythonScript(CELVO_XLS_TEST_DIR "/lo_form_controls.py", shellQuoted(dir) + " " + shellQuoted(file)), body);
    EXPECT_EQ(body,
              "control Button_1 CommandButton -\n"
              "control Check_Box_2 CheckBox -\n"
              "control Option_Button_3 RadioButton -\n"
              "control Edit_Box_4 TextField -\n"
              "control Label_5 FixedText -\n"
              "control Spinner_6 SpinButton -\n"
              "control Scroll_Bar_7 ScrollBar -\n"
              "control List_Box_8 ListBox -\n"
              "control List_Box_9 ListBox true\n"
              "control List_Box_10 ListBox true\n"
              "control Group_Box_11 GroupBox -\n"
              "control Drop_Down_12 ListBox -\n"
              "control Drop_Down_13 ListBox -\n"
              "control Drop_Down_14 ListBox -\n"
              "control Drop_Down_15 ListBox -\n");
}

// Objects whose sub-records do not read whole (a list that says more items
// than it stores, Gnumeric's drop-down, a comment's note data cut short) load
// and come back as read; the comment still shows its text, and a new object
// takes an id beside theirs.
TEST(SheetDrawing, ObjectsWhoseSubRecordsDoNotReadWholeLoadAndSaveAsRead)
{
    using namespace controls;
    ListData items;
    items.items = {u"one", u"two"};
    items.lines = 9;
    const Bytes lyingList = rec(0x5D, cat(cmo(kList, 3), sbs(0, 0, 1), listData(items), kEnd));
    const Bytes gnumericDropDown =
        rec(0x5D, cat(cmo(kDropDown, 2, 0x2011), sbs(0, 0, 1), formulaSub(0x0E, ref3d(0, 1)), u16le(0x13), u16le(0x1FCC),
                      sizedFormula(area3d(0, 2, 0, 0)), u16le(3), u16le(1), u16le(0), u16le(0), Bytes{1, 0, 0}));
    const Bytes cutComment = rec(0x5D, cat(cmo(25, 1), u16le(0x0D), u16le(22), Bytes(10, 0x31)));
    // Two shapes in two MSODRAWING records; the NOTE of A1 names object 1.
    const Bytes shape1 = textShape();
    const Bytes shape2 = spContainer(0x402, 0xA00, cat(anchor(), oa(0, 0, 0xF011, {})));
    const Bytes dg = oa(15, 0, 0xF002, cat(oa(0, 1, 0xF008, cat(u32le(3), u32le(0x402))),
                                           oa(15, 0, 0xF003, cat(patriarch(), shape1, shape2))));
    const Bytes first(dg.begin(), dg.end() - static_cast<std::ptrdiff_t>(shape2.size()));
    const Bytes note = rec(0x1C, cat(u16le(0), u16le(0), u16le(0), u16le(1), u16le(2), Bytes{0, 'm', 'e', 0}));
    const Bytes drawing =
        cat(rec(0xEC, first), cutComment, txoRecords("hi"), rec(0xEC, shape2), gnumericDropDown, lyingList);

    BookHolder book;
    ASSERT_TRUE(loadBytes(book.book, fileWithSheet(cat(drawing, note)))) << book->errorMessage();
    auto* sheet = static_cast<SheetImplT*>(book->sheet(0));
    const char16_t* text = sheet->readComment(0, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::u16string(text), u"hi");
    auto writtenSheet = [](SheetImplT* s) -> Bytes {
        BiffOutput out;
        s->write(out);
        return out.bytes();
    };
    const Bytes first1 = writtenSheet(sheet);
    EXPECT_NE(std::search(first1.begin(), first1.end(), drawing.begin(), drawing.end()), first1.end())
        << "the drawing and its objects come back as read";

    // A saved copy loads and writes the same sheet again.
    const char* data = nullptr;
    unsigned size = 0;
    ASSERT_TRUE(book->saveToMemory(&data, &size)) << book->errorMessage();
    BookHolder again;
    ASSERT_TRUE(loadBytes(again.book, Bytes(data, data + size))) << again->errorMessage();
    EXPECT_EQ(writtenSheet(static_cast<SheetImplT*>(again->sheet(0))), first1);

    // A new comment's object takes an id that none of them holds.
    sheet->writeComment(4, 4, u"new", u"me", 100, 60);
    ASSERT_STREQ(book->errorMessage(), "ok");
    ASSERT_EQ(sheet->notes().size(), 2u);
    EXPECT_EQ(sheet->notes()[1].objId, 4);
    EXPECT_EQ(std::u16string(sheet->readComment(0, 0)), u"hi");
    EXPECT_EQ(std::u16string(sheet->readComment(4, 4)), u"new");
}

TEST(SheetDrawing, CommentTextIsTheTextObjectAfterTheNotesObject)
{
    // Two shapes in two MSODRAWING records; the NOTE of A1 names object 1.
    const Bytes shape1 = textShape();
    const Bytes shape2 = spContainer(0x402, 0xA00, cat(anchor(), oa(0, 0, 0xF011, {})));
    const Bytes dg = oa(15, 0, 0xF002, cat(oa(0, 1, 0xF008, cat(u32le(3), u32le(0x402))),
                                           oa(15, 0, 0xF003, cat(patriarch(), shape1, shape2))));
    const Bytes first(dg.begin(), dg.end() - static_cast<std::ptrdiff_t>(shape2.size()));
    const Bytes note = rec(0x1C, cat(u16le(0), u16le(0), u16le(0), u16le(1), u16le(1), Bytes{0, 'a', 0}));
    struct Case {
        const char* what;
        Bytes objects1, objects2;
        const char* text;  // null: no comment text
    };
    const Case cases[] = {
        {"comment object and its text", objRecord(25, 1), txoRecords("hi"), "hi"},
        {"text of another object", cat(objRecord(25, 2), txoRecords("other")), objRecord(25, 1), nullptr},
        {"no text after the object", objRecord(25, 1), objRecord(25, 2), nullptr},
        {"object of another type", objRecord(8, 1), txoRecords("pic"), nullptr},
        {"no such object", objRecord(25, 5), txoRecords("hi"), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BookHolder book;
        const Bytes body = cat(rec(0xEC, first), c.objects1, rec(0xEC, shape2), c.objects2, note);
        ASSERT_TRUE(loadBytes(book.book, fileWithSheet(body))) << book->errorMessage();
        const char16_t* text = book->sheet(0)->readComment(0, 0);
        if (c.text) {
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::u16string(text), std::u16string(c.text, c.text + std::strlen(c.text)));
        } else {
            EXPECT_EQ(text, nullptr);
        }
        EXPECT_EQ(book->sheet(0)->readComment(1, 1), nullptr);
    }
}

}  // namespace
}  // namespace celvo
