// Record stream: bounded cursor, CONTINUE handling on both sides, record base.
#include "test_support.h"

#include <functional>
#include <string>
#include <vector>

#include "xls/biff_stream.h"
#include "xls_test_util.h"

namespace celvo {
namespace {

using test::Bytes;
using test::rec;
using test::cat;

// Reads what a case asks for and reports the values as text, or the error.
std::string run(const Bytes& stream, const std::function<std::string(BiffInput&)>& body)
{
    // Each case gets a fresh input over its own stream, so every body starts before the first
    // record header.
    BiffInput in(stream);
    try {
        // Any xlerror becomes the text "error: " plus its message, so a failing case is compared
        // to its expected string just like one that succeeds.
        return body(in);
    } catch (const xlerror& e) {
        return std::string("error: ") + e.what();
    }
}

// One cursor case: a stream, the reads to make on it, and the text those reads should give.
struct CursorCase {
    const char* name;
    Bytes stream;
    std::function<std::string(BiffInput&)> body;
    std::string expected;
};

TEST(RecordCursor, ReadsWithinTheRecordAndContinues)
{
    const std::vector<CursorCase> cases = {
        {"fields inside the record", rec(0x31, {1, 0, 2, 0, 0, 0, 3}),
         [](BiffInput& in) {
             auto c = in.next();
             c.setName("Font");
             // The body {1,0,2,0,0,0,3} is read little-endian: u16 takes 1,0 giving 1, u32 takes
             // 2,0,0,0 giving 2, and u8 gives 3, so 0 of the 7 bytes are left.
             std::string s = std::to_string(c.u16());
             s += "," + std::to_string(c.u32());
             s += "," + std::to_string(c.u8());
             return s + " left " + std::to_string(c.remaining());
         },
         "1,2,3 left 0"},
        {"a field crossing the end names the record", rec(0x31, {1, 0, 2}),
         [](BiffInput& in) {
             auto c = in.next();
             // The name set here is the one that appears in the "size is incorrect" message when a
             // read runs out.
             c.setName("Font");
             c.u16();
             // The record holds 3 bytes; the first u16 takes 2, so this second u16 has only 1 byte
             // and fails.
             return std::to_string(c.u16());
         },
         "error: Font size is incorrect"},
        {"a field never reaches into the next record", cat(rec(0x31, {1}), rec(0x3C, {2, 3, 4})),
         [](BiffInput& in) {
             auto c = in.next();
             c.setName("Font");
             // The record holds one byte, so the u32 fails even though three more bytes follow in
             // the next record; plain reads never cross a record boundary.
             return std::to_string(c.u32());
         },
         "error: Font size is incorrect"},
        {"unread bytes are skipped by the next record", cat(rec(0x31, {1, 2, 3, 4}), rec(0x0A, {})),
         [](BiffInput& in) {
             auto c = in.next();
             c.u8();
             // The three bytes left unread in the first record are passed over, so next() lands on
             // the record 0x0A, which prints as 10, and the input then reports eof as 1.
             auto d = in.next();
             return std::to_string(d.id()) + " eof " + std::to_string(in.eof());
         },
         "10 eof 1"},
        {"requireFields with fewer bytes", rec(0x12, {1}),
         [](BiffInput& in) {
             auto c = in.next();
             c.setName("Protect");
             c.requireFields(2);
             return std::string("read");
         },
         "error: Protect size is incorrect"},
        {"requireFields with bytes past the fields, passed over once and counted once",
         cat(rec(0x12, {1, 0, 7}), rec(0x3C, {9}), rec(0x13, {1, 0, 8})),
         [](BiffInput& in) {
             auto c = in.next();
             c.setName("Protect");
             // Only 2 field bytes are required, so the extra byte 7 and the CONTINUE byte 9 are
             // dropped rather than failing. The case expects takeDropped to report 2 with Protect
             // as the first name, and a second call to report 0.
             c.requireFields(2);
             const unsigned word = c.u16();
             c.dropRest();
             c.enterContinue();
             c.dropRest();
             auto d = in.next();
             d.setName("Password");
             d.u16();
             d.dropRest();
             const char* first = nullptr;
             const std::size_t n = in.takeDropped(first);
             const std::string name = first ? first : "none";
             const std::size_t again = in.takeDropped(first);
             return std::to_string(word) + " " + std::to_string(n) + " " + name + " " + std::to_string(again);
         },
         "1 2 Protect 0"},
        {"record running past the end of the stream", Bytes{0x31, 0, 10, 0, 1, 2},
         [](BiffInput& in) { return std::to_string(in.next().id()); },
         "error: read error: record 0x0031 runs past the end of the stream"},
        {"next at the end of the stream", Bytes{0x31, 0},
         [](BiffInput& in) { return std::to_string(in.next().id()); },
         "error: read error: the stream ends inside a record header"},
        {"readInt32 with one byte left takes 3 from the CONTINUE",
         cat(rec(0x41, {0x11}), rec(0x3C, {0x22, 0x33, 0x44, 0x55, 0x66})),
         [](BiffInput& in) {
             auto c = in.next();
             // The record gives 0x11, and the CONTINUE gives 0x22, 0x33 and 0x44. Read
             // little-endian, that is 0x44332211, and 2 of the CONTINUE's 5 bytes are left.
             std::uint32_t v = c.readInt32();
             char buf[40];
             std::snprintf(buf, sizeof buf, "%08X left %zu", v, c.remaining());
             return std::string(buf);
         },
         "44332211 left 2"},
        {"readInt16 over an empty CONTINUE", cat(rec(0x41, {0x11}), rec(0x3C, {}), rec(0x3C, {0x22})),
         [](BiffInput& in) {
             auto c = in.next();
             // The first CONTINUE is empty, so the second byte comes from the next one: 0x11 +
             // 0x22 * 256 = 8721. Both CONTINUE records count, which gives continues 2.
             std::string s = std::to_string(c.readInt16());
             return s + " continues " + std::to_string(c.continues());
         },
         "8721 continues 2"},
        {"readInt16 without CONTINUE", cat(rec(0x41, {0x11}), rec(0x42, {0x22, 0x33})),
         [](BiffInput& in) { return std::to_string(in.next().readInt16()); },
         "error: record size is incorrect"},
        {"readInt32 at the end of the stream", rec(0x41, {1, 2}),
         [](BiffInput& in) { return std::to_string(in.next().readInt32()); },
         "error: record size is incorrect"},
        {"enterContinue checks the id", cat(rec(0xFC, {1}), rec(0x42, {2})),
         [](BiffInput& in) {
             auto c = in.next();
             c.setName("SST");
             // The following record is 0x42, not a CONTINUE, so entering fails with the record's
             // name.
             c.enterContinue();
             return std::string("entered");
         },
         "error: SST size is incorrect"},
        {"enterContinue with its own message", rec(0xFC, {1}),
         [](BiffInput& in) {
             auto c = in.next();
             // The given message replaces the usual size message; here the stream ends after the
             // record.
             c.enterContinue("error in XTI");
             return std::string("entered");
         },
         "error: error in XTI"},
        {"enterContinue skips the unread rest", cat(rec(0xFC, {1, 2, 3}), rec(0x3C, {9}), rec(0x0A, {})),
         [](BiffInput& in) {
             auto c = in.next();
             c.u8();
             // The unread bytes 2 and 3 are skipped before entering. u8 then reads 9 from the
             // CONTINUE, and length() still reports 3.
             c.enterContinue();
             std::string s = std::to_string(c.u8());
             s += " next " + std::to_string(in.peekRecordId());
             return s + " length " + std::to_string(c.length());
         },
         "9 next 10 length 3"},
        {"tryContinue stays when none follows", cat(rec(0xFC, {1}), rec(0x0A, {})),
         [](BiffInput& in) {
             auto c = in.next();
             // With no CONTINUE next, tryContinue returns 0 and leaves the cursor where it was, so
             // u8 still reads the record's own byte 1.
             std::string s = std::to_string(c.tryContinue());
             return s + " " + std::to_string(c.u8());
         },
         "0 1"},
        {"a CONTINUE running past the end", cat(rec(0xFC, {1}), Bytes{0x3C, 0, 5, 0, 1}),
         [](BiffInput& in) {
             auto c = in.next();
             // The CONTINUE header claims 5 bytes, but only 1 byte follows it.
             c.enterContinue();
             return std::string("entered");
         },
         "error: read error: record 0x003C runs past the end of the stream"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.stream, c.body), c.expected) << c.name;
}

TEST(BiffInput, LooksAheadAndComesBack)
{
    // Three records' worth of bytes: 0x0809 takes 4+2=6, 0x0031 takes 4+1=5, and 3 stray bytes
    // follow.
    BiffInput in(cat(rec(0x0809, {6, 0}), rec(0x0031, {1}), Bytes{0, 0, 0}));
    EXPECT_EQ(in.peekRecordId(), 0x0809);
    // Peeking does not advance the input, so a second peek sees the same id.
    EXPECT_EQ(in.peekRecordId(), 0x0809);
    std::size_t saved = in.savePosition();
    EXPECT_EQ(in.next().id(), 0x0809);
    EXPECT_EQ(in.next().id(), 0x0031);
    EXPECT_TRUE(in.eof()) << "three bytes are no record header";
    EXPECT_EQ(in.peekRecordId(), 0);
    // Restoring the saved position from before the first next() replays the stream from its first
    // record.
    in.restorePosition(saved);
    EXPECT_EQ(in.next().id(), 0x0809);
    EXPECT_THROW(in.seek(in.bytes().size() + 1), xlerror);

    // Moved, the input goes on where it was; the one moved from is empty.
    BiffInput moved(std::move(in));
    EXPECT_EQ(moved.next().id(), 0x0031);
    EXPECT_TRUE(in.eof());
    EXPECT_EQ(in.bytes().size(), 0u);
    EXPECT_EQ(in.peekRecordId(), 0);
    BiffInput assigned;
    assigned = std::move(moved);
    EXPECT_TRUE(assigned.eof());
    EXPECT_EQ(assigned.bytes().size(), 6u + 5u + 3u);
    EXPECT_EQ(moved.bytes().size(), 0u);
}

// Pieces of the written stream: (id, length) of each record header in turn.
std::vector<std::pair<unsigned, unsigned>> headers(const Bytes& s)
{
    // Walks the written stream record by record, so each CONTINUE shows up as its own 0x3C entry
    // with its own length.
    std::vector<std::pair<unsigned, unsigned>> out;
    BiffInput in(s);
    while (!in.eof()) {
        auto c = in.next();
        out.emplace_back(c.id(), static_cast<unsigned>(c.length()));
    }
    return out;
}

using Pieces = std::vector<std::pair<unsigned, unsigned>>;

struct WriteCase {
    const char* name;
    std::function<void(BiffOutput&)> body;
    Pieces expected;
};

TEST(RecordWriter, OpensAndPatchesContinueRecords)
{
    // 20000 bytes split as 8224 + 8224 + 3552 across the record and two CONTINUE records.
    const Bytes big(20000, 0xAB);
    const std::vector<WriteCase> cases = {
        {"short record keeps its exact length",
         [](BiffOutput& out) { out.writeRecord(0x0031, Bytes{1, 2, 3}); }, {{0x31, 3}}},
        {"empty record", [](BiffOutput& out) { out.writeRecord(0x000A, nullptr, 0); }, {{0x0A, 0}}},
        {"exactly 8224 bytes stays one record",
         [](BiffOutput& out) { out.writeRecord(0x00FC, Bytes(8224, 1)); }, {{0xFC, 8224}}},
        {"long data goes on in CONTINUE records",
         [&](BiffOutput& out) { out.writeRecord(0x00FC, big); }, {{0xFC, 8224}, {0x3C, 8224}, {0x3C, 3552}}},
        {"writer: data that fits keeps its exact length",
         [](BiffOutput& out) {
             RecordWriter w(out, 0x00FC);
             w.u16(1);
             w.u32(2);
         },
         {{0xFC, 6}}},
        {"writer: writeInt32 with 2 bytes of room splits the value",
         [](BiffOutput& out) {
             RecordWriter w(out, 0x00FC);
             w.bytes(Bytes(8222, 0).data(), 8222);
             // 8222 bytes leave 2 of the 8224 a record holds, so writeInt32 puts two bytes in the
             // record and two in a CONTINUE.
             w.writeInt32(0x11223344);
         },
         {{0xFC, 8224}, {0x3C, 2}}},
        {"writer: a whole value moves to the next CONTINUE",
         [](BiffOutput& out) {
             RecordWriter w(out, 0x00FC);
             w.bytes(Bytes(8222, 0).data(), 8222);
             // Unlike writeInt32, u32 is never split: the record ends at 8222 and all 4 bytes go
             // into the CONTINUE.
             w.u32(0x11223344);
         },
         {{0xFC, 8222}, {0x3C, 4}}},
        {"writer: explicit CONTINUE and ensure",
         [](BiffOutput& out) {
             RecordWriter w(out, 0x0017);
             w.u16(7);
             w.startContinue();
             w.u8(1);
             // The CONTINUE holds 1 byte, so ensure(8223) still fits in 8224 and opens nothing.
             // ensure(8224) does not fit, so it opens a second CONTINUE, which receives u8(2).
             w.ensure(8223);
             w.ensure(8224);
             w.u8(2);
         },
         {{0x17, 2}, {0x3C, 1}, {0x3C, 1}}},
        {"writer: long byte run", [&](BiffOutput& out) { RecordWriter(out, 0x00EB).bytes(big.data(), big.size()); },
         {{0xEB, 8224}, {0x3C, 8224}, {0x3C, 3552}}},
    };
    for (const auto& c : cases) {
        BiffOutput out;
        c.body(out);
        EXPECT_EQ(headers(out.bytes()), c.expected) << c.name;
    }
}

TEST(RecordWriter, SplitValueReadsBackAcrossTheContinue)
{
    BiffOutput out;
    {
        RecordWriter w(out, 0x00FC);
        w.bytes(Bytes(8222, 7).data(), 8222);
        w.writeInt32(0x11223344);
        w.writeInt16(0xBEEF);
        // finish returns the writer's end, which matches the output's write position; after
        // finish, any further write throws.
        EXPECT_EQ(w.finish(), out.writePosition());
        EXPECT_THROW(w.u8(1), xlerror);
    }
    BiffInput in(out.bytes());
    auto c = in.next();
    // The record's 8222 bytes are skipped so that readInt32 starts 2 bytes before the record's end
    // and finishes in the CONTINUE.
    c.skip(8222);
    EXPECT_EQ(c.readInt32(), 0x11223344u);
    EXPECT_EQ(c.readInt16(), 0xBEEF);
    EXPECT_TRUE(in.eof());
}

// A two-field record shaped like the record classes built on the base.
class Sample : public BiffRecord {
public:
    std::uint16_t a = 0;
    std::vector<std::uint8_t> tail;
    std::uint16_t recordId() const override { return 0x0123; }
    const char* name() const override { return "Sample"; }

protected:
    void readBody(RecordCursor& in) override
    {
        // The body is a, then a u16 count, then that many tail bytes; writeBody below writes the
        // same layout.
        a = in.u16();
        tail = in.bytes(in.u16());
    }
    void writeBody(ByteWriter& out) const override
    {
        out.u16(a);
        out.u16(static_cast<std::uint16_t>(tail.size()));
        out.bytes(tail);
    }
};

TEST(BiffRecord, WritesTheComputedLengthAndReadsBack)
{
    Sample s;
    s.a = 0x4242;
    s.tail = {1, 2, 3};
    BiffOutput out;
    // 11 bytes = a 4-byte header + 2 for a + 2 for the count + 3 tail bytes. The header is id
    // 0x0123 little-endian with length 7.
    EXPECT_EQ(s.write(out), 11u);
    EXPECT_EQ(out.bytes(), (Bytes{0x23, 0x01, 7, 0, 0x42, 0x42, 3, 0, 1, 2, 3}));

    Sample r;
    BiffInput in(out.bytes());
    auto c = in.next();
    r.read(c);
    EXPECT_EQ(r.a, 0x4242);
    EXPECT_EQ(r.tail, s.tail);

    // A count that claims more than the record holds fails with the name.
    BiffInput bad(rec(0x0123, {1, 0, 9, 0, 1}));
    auto b = bad.next();
    try {
        r.read(b);
        ADD_FAILURE() << "no error";
    } catch (const xlerror& e) {
        EXPECT_STREQ(e.what(), "Sample size is incorrect");
    }
}

}  // namespace
}  // namespace celvo
