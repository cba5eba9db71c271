// OBJ, TXO, CONTINUE and chart records of sheet drawings.
#include "xls/officeart/obj_records.h"
#include "form_control_fixtures.h"
#include "officeart_fixtures.h"
#include "test_support.h"

namespace celvo {
namespace {

using namespace test;

// Builds an FtCmo sub-record: ft 0x15 and cb 0x12, then the object type, its id, grbit and twelve
// zero bytes, which makes 22 bytes in all.
Bytes ftCmo(std::uint16_t ot, std::uint16_t id, std::uint16_t grbit = 0x4011)
{
    // The cb of 18 counts what follows ft and cb: three u16 fields and the 12 zero bytes. The
    // tests further down read ot at offset 4 and id at offset 6 of this layout.
    return cat(u16le(0x15), u16le(0x12), u16le(ot), u16le(id), u16le(grbit), Bytes(12, 0));
}
// Builds a generic sub-record: ft, then cb taken from the data size and cut to 16 bits, then the
// data.
Bytes sub(std::uint16_t ft, const Bytes& data) { return cat(u16le(ft), u16le(static_cast<std::uint16_t>(data.size())), data); }
// Four zero bytes, an ft of 0 and a cb of 0, which is what every object expects as its closing
// FtEnd.
const Bytes ftEnd = Bytes(4, 0);

// Reads the first record and hands the reader the input too, so it can pull its own CONTINUE
// records. It then writes the object into a fresh output and returns those bytes, which callers
// compare with the input for a byte-exact round trip.
template <class T>
Bytes roundTrip(const Bytes& stream, T& obj)
{
    BiffInput in(stream);
    RecordCursor rec = in.next();
    obj.read(rec, in);
    // A reader that stops before the end of the stream, for example leaving a TXO's CONTINUE
    // records unread, fails here.
    EXPECT_TRUE(in.eof());
    BiffOutput out;
    obj.write(out);
    return out.bytes();
}

// Returns the message of whatever the round trip throws, or an empty string if nothing throws. The
// failure tests compare this message with "error in record" and the type's name.
template <class T>
std::string readError(const Bytes& stream)
{
    try {
        T obj;
        roundTrip(stream, obj);
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

TEST(ObjRecord, ObjectsOfEveryKindReadAndWriteBack)
{
    // The two flags give what the reader should note as absent: a comment's note data, or the
    // closing FtEnd.
    struct Case {
        const char* name;
        Bytes data;
        bool noteDataMissing, endMissing;
    };
    // An FtNts of 22 bytes, 26 with its header. Without it a comment is the 22-byte FtCmo plus the
    // 4-byte FtEnd, 26 bytes in all, and noteDataMissing is set.
    Bytes nts = sub(0x0D, Bytes(22, 0x31));
    Bytes fmla = sub(0x14, Bytes{5, 0, 0, 0, 0x23, 1});
    // Every case reads whole, so nothing is kept as raw bytes. In "picture ending after FtCf" no
    // FtEnd follows and endMissing is set. In the last case the three bytes after FtEnd must be
    // written back too.
    const Case cases[] = {
        {"comment with note data", cat(ftCmo(25, 1), nts, ftEnd), false, false},
        {"comment of 26 bytes", cat(ftCmo(25, 2), ftEnd), true, false},
        {"picture", cat(ftCmo(8, 3), sub(7, u16le(0xFFFF)), sub(8, u16le(1)), ftEnd), false, false},
        {"picture ending after FtCf", cat(ftCmo(8, 4), sub(7, u16le(0xFFFF))), false, true},
        {"picture with a formula", cat(ftCmo(8, 5), sub(7, u16le(9)), sub(8, u16le(1)), sub(9, Bytes{2, 0, 0, 0}), ftEnd),
         false, false},
        {"group", cat(ftCmo(0, 6), sub(6, u16le(0)), ftEnd), false, false},
        {"check box", cat(ftCmo(11, 7), sub(0x0A, Bytes(12, 0)), fmla, sub(0x12, Bytes(8, 1)), ftEnd), false, false},
        {"radio button", cat(ftCmo(12, 8), sub(0x0A, Bytes(12, 0)), sub(0x0B, Bytes(6, 0)), sub(0x12, Bytes(8, 1)),
                             sub(0x11, Bytes{0, 0, 1, 0}), ftEnd), false, false},
        {"list box", cat(ftCmo(18, 9), sub(0x0C, Bytes(20, 2)), fmla, u16le(0x13), u16le(0x1FEE), Bytes(10, 0), ftEnd),
         false, false},
        {"group box", cat(ftCmo(19, 10), sub(0x0F, Bytes(6, 0)), ftEnd), false, false},
        {"edit box", cat(ftCmo(13, 11), sub(0x10, Bytes(8, 0)), ftEnd), false, false},
        {"macro", cat(ftCmo(7, 12), sub(4, Bytes{2, 0, 0, 0}), ftEnd), false, false},
        {"bytes after FtEnd are kept", cat(ftCmo(8, 13), sub(7, u16le(2)), sub(8, u16le(1)), ftEnd, Bytes{1, 2, 3}),
         false, false},
    };
    for (const Case& c : cases) {
        // Wraps the object data in a record header of the OBJ id; the data itself is what dataSize
        // must report.
        Bytes stream = rec(Obj::kId, c.data);
        Obj obj;
        EXPECT_EQ(roundTrip(stream, obj), stream) << c.name;
        EXPECT_FALSE(obj.keptAsRead) << c.name;
        EXPECT_EQ(obj.noteDataMissing, c.noteDataMissing) << c.name;
        EXPECT_EQ(obj.endMissing, c.endMissing) << c.name;
        // dataSize counts only the record's data, without its four-byte header.
        EXPECT_EQ(obj.dataSize(), c.data.size()) << c.name;
        // The clone must carry the parsed sub-records and flags, since writing it must give the
        // same bytes as the original.
        auto copy = obj.clone();
        BiffOutput out;
        copy->write(out);
        EXPECT_EQ(out.bytes(), stream) << c.name;
    }
}

TEST(ObjRecord, FormControlsReadAndWriteBack)
{
    // Each fixture control gives its OBJ data, its expected object type and whether its FtEnd is
    // absent.
    for (const controls::Control& c : controls::everyControl()) {
        SCOPED_TRACE(c.name);
        Bytes stream = rec(Obj::kId, c.obj);
        Obj obj;
        EXPECT_EQ(roundTrip(stream, obj), stream);
        EXPECT_EQ(obj.ot, c.ot);
        EXPECT_FALSE(obj.keptAsRead);
        EXPECT_EQ(obj.endMissing, c.endMissing);
        // So the list data ended where its fields say, before the end of
        // the object.
        EXPECT_TRUE(obj.tail.empty());
        // The whole data is accounted for, so the list data and any end together cover every byte.
        EXPECT_EQ(obj.dataSize(), c.obj.size());
    }
}

TEST(ObjRecord, WhatFollowsListDataIsKept)
{
    using namespace controls;
    ListData items;
    items.items = {u"a", u"bc"};
    const Bytes list = listData(items);
    // The common head of every case: a list-box FtCmo and its scroll-bar data, followed by the
    // list data under test.
    const Bytes head = cat(cmo(kList, 1), sbs(0, 0, 1));
    struct Case {
        const char* name;
        Bytes data;
        bool endMissing;
        std::size_t tail;
    };
    // Bytes after the list data that are not an FtEnd go to tail and set endMissing. In the last
    // case cb 0 ends the list data at once, so the 10 bytes and the 4-byte kEnd after it make the
    // tail of 14, and the end counts as missing.
    const Case cases[] = {
        {"the record ends with the list data", cat(head, list), true, 0},
        {"bytes that are not the end of the object", cat(head, list, Bytes{1, 2, 3, 4, 5, 6}), true, 6},
        {"fewer bytes than the end of the object", cat(head, list, Bytes{0, 0}), true, 2},
        {"bytes after the end of the object", cat(head, list, kEnd, Bytes{9, 9}), false, 2},
        {"list data of cb 0 holds nothing", cat(head, u16le(0x13), u16le(0), kEnd), false, 0},
        {"list data of cb 0 before other bytes", cat(head, u16le(0x13), u16le(0), Bytes(10, 5), kEnd), true, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes stream = rec(Obj::kId, c.data);
        Obj obj;
        EXPECT_EQ(roundTrip(stream, obj), stream);
        EXPECT_EQ(obj.endMissing, c.endMissing);
        // The tail is written back after the list data, which is why the round trip still matches.
        EXPECT_EQ(obj.tail.size(), c.tail);
        EXPECT_EQ(obj.dataSize(), c.data.size());
    }
}

// The engine carries an object's sub-records and acts only on its common
// data: sub-records that do not read whole keep their bytes, the type and id
// read, and come back as read.
void expectKeptAsRead(const Bytes& data, std::uint16_t ot, std::uint16_t id)
{
    // In each caller the sub-records do not read whole. The object must keep its raw bytes and
    // still give the type and id from its FtCmo.
    Bytes stream = rec(Obj::kId, data);
    Obj obj;
    EXPECT_EQ(roundTrip(stream, obj), stream);
    EXPECT_TRUE(obj.keptAsRead);
    EXPECT_EQ(obj.ot, ot);
    EXPECT_EQ(obj.id, id);
    // Nothing is parsed into sub-records; everything after the FtCmo sits in tail.
    EXPECT_TRUE(obj.subRecords.empty());
    // This flag stays clear even when the note data is cut, since no sub-record was read.
    EXPECT_FALSE(obj.noteDataMissing);
    // The tail starts right after the 22-byte FtCmo and runs to the end of the data.
    EXPECT_EQ(obj.tail, Bytes(data.begin() + 22, data.end()));
    EXPECT_EQ(obj.dataSize(), data.size());
    auto copy = obj.clone();
    BiffOutput out;
    copy->write(out);
    EXPECT_EQ(out.bytes(), stream);
}

TEST(ObjRecord, ListDataThatDoesNotReadWholeIsKeptAsRead)
{
    using namespace controls;
    // Shared heads: a list box with id 1 and a drop-down with id 2, each followed by scroll-bar
    // data.
    const Bytes head = cat(cmo(kList, 1), sbs(0, 0, 1));
    const Bytes dropHead = cat(cmo(kDropDown, 2), sbs(0, 0, 1));
    ListData items;
    items.items = {u"one", u"two"};
    const Bytes good = listData(items);
    ListData multi = items;
    multi.selectionType = 1;
    const Bytes multiData = listData(multi);
    ListData more = items;
    more.lines = 40;  // forty items said, two stored
    ListData drop;
    drop.dropDown = true;
    drop.editText = u"ab";  // 5 bytes and a pad
    const Bytes dropData = listData(drop);
    ListData range;
    // An input-range formula gives list data whose formula length and token length the next cases
    // alter one byte at a time.
    range.inputRange = area3d(0, 9, 1, 1);
    Bytes longFormula = listData(range);
    longFormula[4] = 0x40;  // 64 formula bytes said, 18 there
    Bytes tokensBeyond = listData(range);
    tokensBeyond[6] = 20;  // the tokens run past the formula's own length
    Bytes wideItems = good;
    wideItems[16] = 1;  // the first item said to be two bytes a character
    // Gnumeric's drop-down: a cell link, then list data of an input range
    // (three items, the first chosen) that stops after the edit box id, with
    // a few bytes where the drop-down's own fields belong.
    const Bytes gnumericLink = formulaSub(0x0E, ref3d(0, 1));
    const Bytes gnumericList = cat(u16le(0x13), u16le(0x1FCC), sizedFormula(area3d(0, 2, 0, 0)), u16le(3), u16le(1),
                                   u16le(0), u16le(0));
    struct Case {
        const char* name;
        Bytes data;
    };
    // Each case breaks the list data in one way, by cutting it, overstating a count or length, or
    // ending in bytes the reader cannot place. None of these can be read whole.
    const Case cases[] = {
        {"nothing after cb", cat(head, u16le(0x13), u16le(0x1FEE))},
        {"cut inside the fields", cat(head, Bytes(good.begin(), good.begin() + 9))},
        {"cut inside an item", cat(head, Bytes(good.begin(), good.end() - 2))},
        {"more items said than stored", cat(head, listData(more), kEnd)},
        {"selection bytes missing", cat(head, Bytes(multiData.begin(), multiData.end() - 2))},
        {"formula longer than the record", cat(head, longFormula, kEnd)},
        {"tokens longer than their formula", cat(head, tokensBeyond, kEnd)},
        {"items wider than said", cat(head, wideItems)},
        {"drop-down text cut", cat(dropHead, Bytes(dropData.begin(), dropData.end() - 3))},
        {"drop-down text pad missing", cat(dropHead, Bytes(dropData.begin(), dropData.end() - 1))},
        {"drop-down data as Gnumeric writes it", cat(cmo(kDropDown, 3, 0x2011), sbs(0, 0, 1), gnumericLink, gnumericList,
                                                      Bytes{1, 0, 0})},
        {"drop-down data ending in four bytes", cat(dropHead, gnumericList, Bytes{1, 0, 0, 0})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected type and id come from offsets 4 and 6 of each case's own FtCmo, after its
        // ft and cb.
        expectKeptAsRead(c.data, getU16(c.data.data() + 4), getU16(c.data.data() + 6));
    }
}

TEST(ObjRecord, OtherSubRecordsThatDoNotReadWholeAreKeptAsRead)
{
    struct Case {
        const char* name;
        Bytes data;
    };
    // In the first four cases a sub-record's cb says more than is there: 8 against 4, 4 against 2,
    // 8 against 2 and 6 against 2. The FtCf claims 40 bytes with none after it, the formula
    // sub-record has an odd length of 3, and the note data claims 22 bytes with 10 there.
    const Case cases[] = {
        {"check box data beyond the record", cat(ftCmo(11, 1), u16le(0x12), u16le(8), Bytes(4, 0))},
        {"radio data beyond the record", cat(ftCmo(12, 2), u16le(0x11), u16le(4), Bytes(2, 0))},
        {"edit data beyond the record", cat(ftCmo(13, 3), u16le(0x10), u16le(8), Bytes(2, 0))},
        {"group box data beyond the record", cat(ftCmo(19, 4), u16le(0x0F), u16le(6), Bytes(2, 0))},
        {"sub-record beyond the record", cat(ftCmo(8, 5), u16le(7), u16le(40))},
        {"odd formula length", cat(ftCmo(8, 6), sub(9, Bytes{1, 2, 3}), ftEnd)},
        {"comment whose note data runs past the record", cat(ftCmo(25, 7), u16le(0x0D), u16le(22), Bytes(10, 0x31))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        expectKeptAsRead(c.data, getU16(c.data.data() + 4), getU16(c.data.data() + 6));
    }
}

// Each of these sizes is below the 22 bytes of an FtCmo, so no type or id can be read and the read
// throws instead of keeping the bytes.
TEST(ObjRecord, ObjectsWithoutTheirCommonDataFail)
{
    // The type and id are what the engine ties the object by.
    for (std::size_t size : {0, 10, 21})
        EXPECT_EQ(readError<Obj>(rec(Obj::kId, Bytes(size, 0))), "error in record Obj") << size << " bytes";
}

TEST(ObjRecord, FormulaCutByTheEndOfTheRecordKeepsWhatIsThere)
{
    // The formula sub-record (ft 9) says cb 8, but only four bytes remain in the record.
    Bytes stream = rec(Obj::kId, cat(ftCmo(8, 1), sub(7, u16le(2)), u16le(9), u16le(8), Bytes{1, 2, 3, 4}));
    Obj obj;
    Bytes written = roundTrip(stream, obj);
    // It is written back with cb 4 and the four bytes it holds. No FtEnd is added after it.
    Bytes expected = rec(Obj::kId, cat(ftCmo(8, 1), sub(7, u16le(2)), u16le(9), u16le(4), Bytes{1, 2, 3, 4}));
    EXPECT_EQ(written, expected);
}

TEST(ObjRecord, NewObjectsWaitForTheirIdAndClonesKeepTheirs)
{
    // A new object's id is the book's to give (DrawingIds::newObjectId):
    // none until then.
    Obj a;
    // A default object has id 0 until one is given.
    EXPECT_EQ(a.id, 0);
    Obj b;
    b.id = 7;
    auto copy = b.clone();
    // The clone is an Obj, so its id is read through a cast back from the base the clone returns.
    EXPECT_EQ(static_cast<Obj&>(*copy).id, b.id);
    Obj c;
    c.id = 12;
    // A new picture object: ot 8, FtCf, FtPioGrbit and FtEnd, 38 bytes.
    BiffOutput out;
    c.write(out);
    // A new picture is written with grbit 0x6011, not the 0x4011 the read-back cases use, and with
    // an FtCf of 0xFFFF and an FtPioGrbit of 1.
    Bytes expected = rec(Obj::kId, cat(ftCmo(8, 12, 0x6011), sub(7, u16le(0xFFFF)), sub(8, u16le(1)), ftEnd));
    EXPECT_EQ(out.bytes(), expected);
    // 38 bytes: a 22-byte FtCmo, two 6-byte sub-records and a 4-byte FtEnd.
    EXPECT_EQ(c.dataSize(), 38u);
}

// An 18-byte TXO head with the character count, the run byte count and the formula length in its
// last fields, followed by the formula bytes.
Bytes txoHead(std::uint16_t cch, std::uint16_t cbRuns, const Bytes& fmla = {})
{
    return cat(u16le(0x0212), u16le(0), u16le(0), u32le(0), u16le(cch), u16le(cbRuns), u16le(0),
               u16le(static_cast<std::uint16_t>(fmla.size())), fmla);
}
// Two 8-byte runs, one at character 0 with font 5 and one at cch with font 0. These 16 bytes match
// the cbRuns of 16 the cases pass.
Bytes runs(std::uint16_t cch) { return cat(u16le(0), u16le(5), u32le(0), u16le(cch), u16le(0), u32le(0)); }

TEST(TextObjectRecord, TextsReadAndWriteBack)
{
    struct Case {
        const char* name;
        Bytes stream;
        std::u16string text;
    };
    // Each CONTINUE of text opens with its own flag byte, 0 for one byte a character and 1 for
    // two. A text can switch width between records, as in "ab" narrow and then two wide
    // characters, for a cch of 4 and three runs, 24 bytes.
    const Case cases[] = {
        {"no text", rec(0x01B6, txoHead(0, 0)), u""},
        {"no text, with a formula", rec(0x01B6, txoHead(0, 0, Bytes{1, 2, 3, 4})), u""},
        {"narrow text", cat(rec(0x01B6, txoHead(5, 16)), rec(0x3C, Bytes{0, 'h', 'e', 'l', 'l', 'o'}), rec(0x3C, runs(5))),
         u"hello"},
        {"wide text", cat(rec(0x01B6, txoHead(2, 16)), rec(0x3C, Bytes{1, 0x3A, 0x04, 'x', 0}), rec(0x3C, runs(2))),
         u"\u043Ax"},
        {"text over two records of different widths",
         cat(rec(0x01B6, txoHead(4, 24)), rec(0x3C, Bytes{0, 'a', 'b'}), rec(0x3C, Bytes{1, 0x3A, 0x04, 'z', 0}),
             rec(0x3C, cat(u16le(0), u16le(5), u32le(0), u16le(2), u16le(6), u32le(0), u16le(4), u16le(0), u32le(0)))),
         u"ab\u043Az"},
        {"runs over two records", cat(rec(0x01B6, txoHead(1, 16)), rec(0x3C, Bytes{0, 'q'}),
                                      rec(0x3C, cat(u16le(0), u16le(5), u32le(0))), rec(0x3C, cat(u16le(1), u16le(0), u32le(0)))),
         u"q"},
    };
    for (const Case& c : cases) {
        TextObject txo;
        // The stream holds the TXO and all its CONTINUE records, so the round trip also checks
        // that they are read and rewritten.
        EXPECT_EQ(roundTrip(c.stream, txo), c.stream) << c.name;
        EXPECT_EQ(txo.text(), c.text) << c.name;
    }
}

// One 8-byte run: the character index, the font index and four zero bytes.
Bytes run(std::uint16_t ich, std::uint16_t ifnt) { return cat(u16le(ich), u16le(ifnt), u32le(0)); }

TEST(TextObjectRecord, RunsAreKeptAsReadAndEndAtTheText)
{
    // A text's runs come back as the records held them, cbRuns saying how
    // many there are; at least two are written, the last at the end of the
    // text, as readers expect, and each inside the text after the one
    // before it (readers refuse a run past the text).
    const Bytes text = rec(0x3C, Bytes{0, 't', 'e', 'x', 't'});
    struct Case {
        const char* name;
        Bytes read, written;
        std::u16string text = u"text";
    };
    // Read runs are trimmed and completed. cbRuns is rewritten from the runs written. A run past
    // the text, or one before the run before it, is dropped, along with what follows the first one
    // kept at the text's end. A missing first or closing run is added with font 0. In the last
    // case cch 1 cuts "text" to "t" and the closing run moves to 1.
    const Case cases[] = {
        {"two runs, one counted, as Gnumeric writes them",
         cat(rec(0x01B6, txoHead(4, 8)), text, rec(0x3C, cat(run(0, 0), run(4, 0)))),
         cat(rec(0x01B6, txoHead(4, 16)), text, rec(0x3C, cat(run(0, 0), run(4, 0))))},
        {"three runs, two counted", cat(rec(0x01B6, txoHead(4, 16)), text, rec(0x3C, cat(run(0, 5), run(2, 6), run(4, 0)))),
         cat(rec(0x01B6, txoHead(4, 24)), text, rec(0x3C, cat(run(0, 5), run(2, 6), run(4, 0))))},
        {"runs counted over two records, one more in the last",
         cat(rec(0x01B6, txoHead(4, 16)), text, rec(0x3C, run(0, 5)), rec(0x3C, cat(run(2, 6), run(4, 0)))),
         cat(rec(0x01B6, txoHead(4, 24)), text, rec(0x3C, run(0, 5)), rec(0x3C, cat(run(2, 6), run(4, 0))))},
        {"a piece of a run after the runs", cat(rec(0x01B6, txoHead(4, 8)), text, rec(0x3C, cat(run(0, 0), run(4, 0), Bytes{9, 9}))),
         cat(rec(0x01B6, txoHead(4, 16)), text, rec(0x3C, cat(run(0, 0), run(4, 0))))},
        {"no closing run", cat(rec(0x01B6, txoHead(4, 8)), text, rec(0x3C, run(0, 5))),
         cat(rec(0x01B6, txoHead(4, 16)), text, rec(0x3C, cat(run(0, 5), run(4, 0))))},
        {"the last run before the end", cat(rec(0x01B6, txoHead(4, 16)), text, rec(0x3C, cat(run(0, 5), run(2, 6)))),
         cat(rec(0x01B6, txoHead(4, 24)), text, rec(0x3C, cat(run(0, 5), run(2, 6), run(4, 0))))},
        {"the closing run alone", cat(rec(0x01B6, txoHead(4, 8)), text, rec(0x3C, run(4, 0))),
         cat(rec(0x01B6, txoHead(4, 16)), text, rec(0x3C, cat(run(0, 0), run(4, 0))))},
        {"no runs", cat(rec(0x01B6, txoHead(4, 0)), text), cat(rec(0x01B6, txoHead(4, 16)), text, rec(0x3C, cat(run(0, 0), run(4, 0))))},
        {"a run past the text", cat(rec(0x01B6, txoHead(4, 16)), text, rec(0x3C, cat(run(0, 5), run(200, 6)))),
         cat(rec(0x01B6, txoHead(4, 16)), text, rec(0x3C, cat(run(0, 5), run(4, 0))))},
        {"runs past the text after its closing run, which stays as read",
         cat(rec(0x01B6, txoHead(4, 32)), text, rec(0x3C, cat(run(0, 5), run(4, 3), run(9, 6), run(4, 0)))),
         cat(rec(0x01B6, txoHead(4, 16)), text, rec(0x3C, cat(run(0, 5), run(4, 3))))},
        {"a run before the run before it", cat(rec(0x01B6, txoHead(4, 32)), text, rec(0x3C, cat(run(0, 5), run(3, 6), run(2, 7), run(4, 0)))),
         cat(rec(0x01B6, txoHead(4, 24)), text, rec(0x3C, cat(run(0, 5), run(3, 6), run(4, 0))))},
        {"two runs at one place: the later stands", cat(rec(0x01B6, txoHead(4, 32)), text, rec(0x3C, cat(run(0, 5), run(2, 6), run(2, 7), run(4, 0)))),
         cat(rec(0x01B6, txoHead(4, 24)), text, rec(0x3C, cat(run(0, 5), run(2, 7), run(4, 0))))},
        // The text is as long as the TXO counts, as Gnumeric and LibreOffice
        // read it; its runs were written for the text of the CONTINUE.
        {"a count shorter than the text of the CONTINUE record", cat(rec(0x01B6, txoHead(1, 16)), text, rec(0x3C, cat(run(0, 5), run(4, 0)))),
         cat(rec(0x01B6, txoHead(1, 16)), rec(0x3C, Bytes{0, 't'}), rec(0x3C, cat(run(0, 5), run(1, 0)))), u"t"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextObject txo;
        // The written form is what each case expects, which may differ from what was read.
        const Bytes written = roundTrip(c.read, txo);
        EXPECT_EQ(written, c.written);
        EXPECT_EQ(txo.text(), c.text);
        // What was written reads back and writes again the same.
        TextObject again;
        // Reading the written form a second time must change nothing, since its runs are already
        // in order and end at the text.
        EXPECT_EQ(roundTrip(written, again), written);
    }
}

TEST(TextObjectRecord, SetTextWritesTextAndRuns)
{
    TextObject txo;
    BiffOutput empty;
    // A TXO with no text writes only its head, with a cch of 0 and a cbRuns of 0, and no CONTINUE
    // records.
    txo.write(empty);
    EXPECT_EQ(empty.bytes(), rec(0x01B6, txoHead(0, 0)));

    // Plain ASCII text is written with flag byte 0, one byte a character, and the runs of runs(5)
    // follow.
    txo.setText(u"Hello");
    BiffOutput out;
    txo.write(out);
    EXPECT_EQ(out.bytes(), cat(rec(0x01B6, txoHead(5, 16)), rec(0x3C, Bytes{0, 'H', 'e', 'l', 'l', 'o'}),
                               rec(0x3C, runs(5))));

    // A text longer than one record goes on in further CONTINUE records.
    std::u16string longText(10000, u'\u20AC');
    // Ten thousand two-byte characters make 20,000 bytes of text, which the writer splits into
    // CONTINUE records. Reading them back must restore the text and write the same bytes.
    txo.setText(longText);
    BiffOutput big;
    txo.write(big);
    TextObject back;
    EXPECT_EQ(roundTrip(big.bytes(), back), big.bytes());
    EXPECT_EQ(back.text(), longText);
}

TEST(TextObjectRecord, MalformedTextsFail)
{
    struct Case {
        const char* name;
        Bytes stream;
    };
    // Each case fails in its own way. The head is 10 bytes where 18 are needed, or the formula
    // length at offset 16 says 50 with nothing there. The CONTINUE of text or of runs may be
    // missing, of another record id, or short of cch. cbRuns may be 12, not a multiple of 8. A
    // flag byte of 1 may come with a single byte.
    const Case cases[] = {
        {"head cut", rec(0x01B6, Bytes(10, 0))},
        {"formula beyond the record", rec(0x01B6, cat(Bytes(16, 0), u16le(50)))},
        {"text record missing", rec(0x01B6, txoHead(5, 16))},
        {"text record of another kind", cat(rec(0x01B6, txoHead(2, 16)), rec(0x5D, Bytes{0, 'a', 'b'}))},
        {"text shorter than its count", cat(rec(0x01B6, txoHead(4, 16)), rec(0x3C, Bytes{0, 'a'}), rec(0x3C, runs(4)))},
        {"runs not a multiple of 8", cat(rec(0x01B6, txoHead(1, 12)), rec(0x3C, Bytes{0, 'a'}), rec(0x3C, Bytes(12, 0)))},
        {"runs record missing", cat(rec(0x01B6, txoHead(1, 16)), rec(0x3C, Bytes{0, 'a'}))},
        {"wide text with an odd byte", cat(rec(0x01B6, txoHead(1, 16)), rec(0x3C, Bytes{1, 'a'}), rec(0x3C, runs(1)))},
    };
    // Every malformed case must throw, with the same message for each.
    for (const Case& c : cases) EXPECT_EQ(readError<TextObject>(c.stream), "error in record TextObject") << c.name;
}

TEST(ChartSheetRecord, NestedSubstreamsAreKeptWhole)
{
    // A substream holding a nested one: the first 0x000A record closes the inner 0x0809, so the
    // reader must count depth and go on to the second 0x000A.
    Bytes stream = cat(rec(0x0809, Bytes(16, 1)), rec(0x1002, Bytes(16, 0)), rec(0x0809, Bytes(16, 2)),
                       rec(0x000A, {}), rec(0x1033, {}), rec(0x000A, {}));
    ChartSheet chart;
    EXPECT_EQ(roundTrip(stream, chart), stream);
    // All six records are kept, including the nested start and its end.
    EXPECT_EQ(chart.records.size(), 6u);
    // Without its closing record the substream cannot end, and the read throws.
    EXPECT_EQ(readError<ChartSheet>(cat(rec(0x0809, Bytes(16, 1)), rec(0x1002, Bytes(16, 0)))),
              "error in record ChartSheet");
}

TEST(ContinueRecord, BytesAreKept)
{
    // Both an empty CONTINUE and one of three bytes come back unchanged.
    for (const Bytes& data : {Bytes{}, Bytes{1, 2, 3}}) {
        ContinueRec c;
        EXPECT_EQ(roundTrip(rec(0x3C, data), c), rec(0x3C, data));
    }
}

}  // namespace
}  // namespace celvo
