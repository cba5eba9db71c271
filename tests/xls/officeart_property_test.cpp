// Shape property tables.
#include "officeart_fixtures.h"
#include "xls/officeart/officeart_shapes.h"
#include "test_support.h"

namespace celvo {
namespace {

using namespace test;

// The word keeps the id in its low 14 bits and sets 0x4000 for fBid and 0x8000 for fComplex. For
// example, 0x0105 with both set gives 0xC105.
TEST(OfficeArtProperties, OpidWords)
{
    struct Case {
        unsigned id;
        bool fBid, fComplex;
        std::uint16_t word;
    };
    const Case cases[] = {
        {0x0104, true, false, 0x4104}, {0x0105, true, true, 0xC105}, {0x0080, false, false, 0x0080},
        {0x3FFF, false, true, 0xBFFF},
    };
    for (const Case& c : cases) {
        OfficeArtFOPTEOPID opid(c.id, c.fBid, c.fComplex);
        EXPECT_EQ(opid.word(), c.word);
        EXPECT_EQ(opid.opid(), c.id);
    }
    // Ids of 0x4000 and up do not fit in 14 bits, so the constructor throws.
    for (unsigned bad : {0x4000u, 0xFFFFu}) {
        try {
            OfficeArtFOPTEOPID opid(bad, false, false);
            // This line is reached only if the constructor did not throw.
            ADD_FAILURE() << bad;
        } catch (const xlerror& e) {
            EXPECT_STREQ(e.what(), "error in OfficeArtFOPTEOPID");
        }
    }
}

TEST(OfficeArtProperties, TablesReadAndWriteBack)
{
    struct Case {
        const char* name;
        Bytes bytes;
        std::size_t entries, complex;
    };
    // Each entry takes 6 bytes. A complex entry's op of 4 is the length of the 4 complex bytes
    // that follow all the entries.
    const Case cases[] = {
        {"two entries and 4 complex bytes",
         oa(3, 2, 0xF00B, cat(u16le(0x4104), u32le(1), u16le(0xC105), u32le(4), Bytes{'3', 0, 0, 0})), 2, 4},
        {"empty table", oa(3, 0, 0xF00B, {}), 0, 0},
        {"secondary table", oa(3, 1, 0xF121, cat(u16le(0x0181), u32le(0x08000041))), 1, 0},
        {"tertiary table", oa(3, 1, 0xF122, cat(u16le(0x03BF), u32le(0x00080008))), 1, 0},
    };
    for (const Case& c : cases) {
        OfficeArtRecordHeader h;
        // The header is read from a separate reader only to choose the record class. The main read
        // then starts again at the header.
        ByteReader peek(c.bytes);
        h.read(peek);
        auto rec = makeOfficeArtRecord(h);
        ByteReader in(c.bytes);
        // read returns the bytes it consumed, which must be the whole buffer, header included.
        ASSERT_EQ(rec->read(in), c.bytes.size()) << c.name;
        const OfficeArtRGFOPTE* table = nullptr;
        // Each of the three table classes holds its entries in an rgfopte, so whichever class the
        // header chose is checked the same way.
        if (auto* p = dynamic_cast<OfficeArtFOPT*>(rec.get())) table = &p->rgfopte;
        if (auto* p = dynamic_cast<OfficeArtSecondaryFOPT*>(rec.get())) table = &p->rgfopte;
        if (auto* p = dynamic_cast<OfficeArtTertiaryFOPT*>(rec.get())) table = &p->rgfopte;
        ASSERT_NE(table, nullptr) << c.name;
        EXPECT_EQ(table->entries.size(), c.entries) << c.name;
        EXPECT_EQ(table->complex.size(), c.complex) << c.name;
        EXPECT_EQ(serialize(*rec), c.bytes) << c.name;
    }
}

TEST(OfficeArtProperties, AddingPropertiesCountsThem)
{
    OfficeArtFOPT table;
    // A new table counts as absent until a property is added.
    EXPECT_TRUE(table.absent);
    table.addProperty(OfficeArtFOPTE(OfficeArtFOPTEOPID(0x0104, true, false).word(), 1));
    // The complex bytes go after the entries, and the entry's op of 4 gives their length.
    table.addProperty(OfficeArtFOPTE(OfficeArtFOPTEOPID(0x0105, true, true).word(), 4), Bytes{'3', 0, 0, 0});
    EXPECT_FALSE(table.absent);
    // The instance field of the header tracks the number of entries added.
    EXPECT_EQ(table.header.recInstance(), 2u);
    EXPECT_EQ(serialize(table),
              oa(3, 2, 0xF00B, cat(u16le(0x4104), u32le(1), u16le(0xC105), u32le(4), Bytes{'3', 0, 0, 0})));
    ASSERT_NE(table.rgfopte.find(0x0104), nullptr);
    EXPECT_EQ(table.rgfopte.find(0x0104)->op, 1u);
    // find returns null for an id the table does not hold.
    EXPECT_EQ(table.rgfopte.find(0x0181), nullptr);
}

// A property table that holds fewer entries than its instance counts is
// read as far as its whole entries go: the bytes after them are those of
// the next entry, cut short, and go with it (a complex entry then points
// at data the table does not hold, as in any table the engine carries). It is
// noted as read to what it holds, and written back with the count and
// length of what it read.
TEST(OfficeArtProperties, TablesHoldingLessThanTheyCountAreReadAsFarAsTheirEntriesGo)
{
    const Bytes pib = cat(u16le(0x4104), u32le(1)), line = cat(u16le(0x01C0), u32le(0x08000040));
    const Bytes name = cat(u16le(0xC380), u32le(4)), longName = cat(u16le(0xC380), u32le(100));
    const Bytes data{'a', 0, 'b', 0};
    struct Case {
        const char* name;
        Bytes bytes, written;
    };
    // Only whole 6-byte entries are kept. A cut tail of 3 bytes, or of 5 bytes (4 of complex data
    // and one more), is dropped together with its complex data. The instance written is the number
    // of entries held.
    const Case cases[] = {
        {"two entries counted, one held", oa(3, 2, 0xF00B, pib), oa(3, 1, 0xF00B, pib)},
        {"4,095 entries counted, two held", oa(3, 0xFFF, 0xF00B, cat(pib, line)), oa(3, 2, 0xF00B, cat(pib, line))},
        {"an entry cut short", oa(3, 3, 0xF00B, cat(pib, line, Bytes{1, 2, 3})), oa(3, 2, 0xF00B, cat(pib, line))},
        {"a complex entry, the bytes after it too few for the next", oa(3, 3, 0xF00B, cat(name, pib, data, Bytes{7})),
         oa(3, 2, 0xF00B, cat(name, pib))},
        {"a complex entry whose data is not held", oa(3, 3, 0xF00B, cat(pib, longName, Bytes{1, 2})),
         oa(3, 2, 0xF00B, cat(pib, longName))},
        {"a tertiary table", oa(3, 4, 0xF122, cat(pib, line)), oa(3, 2, 0xF122, cat(pib, line))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OfficeArtRecordHeader h;
        ByteReader peek(c.bytes);
        h.read(peek);
        auto rec = makeOfficeArtRecord(h);
        // The context collects tables read short of their count. Each case has exactly one such
        // table.
        OfficeArtLengths lengths;
        OfficeArtReadContext ctx;
        ctx.lengths = &lengths;
        ByteReader in(c.bytes);
        ASSERT_EQ(rec->read(in, ctx), c.bytes.size());
        EXPECT_EQ(lengths.count, 1u);
        // The tertiary case too is noted under "OfficeArtFOPT".
        EXPECT_STREQ(lengths.first, "OfficeArtFOPT");
        EXPECT_EQ(serialize(*rec), c.written);
    }
}

}  // namespace
}  // namespace celvo
