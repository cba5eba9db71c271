// The record header, the record base and the generic container reading.
#include <algorithm>
#include <string>
#include <utility>

#include "officeart_fixtures.h"
#include "xls/officeart/officeart_group.h"
#include "xls/officeart/officeart_shapes.h"
#include "test_support.h"

namespace celvo {
namespace {

using namespace test;

TEST(OfficeArtHeader, FieldsKeepEachOther)
{
    OfficeArtRecordHeader h;
    h.set(0, 0x46A, 0xF01D, 100);
    EXPECT_EQ(h.recInstance(), 0x46Au);
    h.setRecVer(15);
    EXPECT_EQ(h.recVer(), 15u);
    EXPECT_EQ(h.recInstance(), 0x46Au);
    h.setRecInstance(0x123);
    EXPECT_EQ(h.recVer(), 15u);
    EXPECT_EQ(h.recInstance(), 0x123u);
    ArtWriter w;
    EXPECT_EQ(h.write(w), 8u);
    EXPECT_EQ(w.buffer(), (Bytes{0x3F, 0x12, 0x1D, 0xF0, 100, 0, 0, 0}));
    h.clear();
    EXPECT_EQ(h.recType(), 0u);
}

TEST(OfficeArtRecord, HeaderMismatchLeavesTheReaderWhereItWas)
{
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"other type", oa(0, 0, 0xF00A, cat(u32le(1), u32le(2)))},
        {"other version", oa(1, 0, 0xF008, cat(u32le(1), u32le(2)))},
        {"fixed length longer", oa(0, 0, 0xF008, cat(u32le(1), u32le(2), u32le(3)))},
        {"shorter than a header", Bytes{0x00, 0x00, 0x08, 0xF0}},
    };
    for (const Case& c : cases) {
        OfficeArtFDG fdg;
        ByteReader in(c.bytes);
        EXPECT_EQ(fdg.read(in), 0u) << c.name;
        EXPECT_EQ(in.pos(), 0u) << c.name;
        EXPECT_TRUE(fdg.absent) << c.name;
        EXPECT_EQ(fdg.size(), 0u) << c.name;
        EXPECT_TRUE(serialize(fdg).empty()) << c.name;
    }
}

TEST(OfficeArtRecord, ReadRecordWritesTheSameBytes)
{
    const Bytes table[] = {
        oa(0, 3, 0xF008, cat(u32le(2), u32le(0xC02))),
        oa(2, 202, 0xF00A, cat(u32le(0x401), u32le(0xA00))),
        oa(0, 0, 0xF010, cat(u16le(3), u16le(1), u16le(2), u16le(3), u16le(4), u16le(5), u16le(6),
                             u16le(7), u16le(8), u16le(9))),
        oa(1, 0, 0xF009, cat(u32le(1), u32le(2), u32le(3), u32le(4))),
        oa(0, 0, 0xF11D, u32le(7)),
        oa(0, 4, 0xF11E, cat(u32le(1), u32le(2), u32le(3), u32le(4))),
        oa(0, 0, 0xF119, cat(u32le(1), u32le(0), u32le(0x401), u32le(0x401), u32le(0x402))),
        oa(0, 2, 0xF118, cat(u16le(1), u16le(2), u16le(3), u16le(4))),
        // a container holding a record the engine does not model and a short tail
        oa(15, 0, 0xF004, cat(oa(0, 0, 0xF00A + 0x100, Bytes{1, 2, 3}), oa(0, 0, 0xF011, {}), Bytes{9, 9})),
    };
    for (const Bytes& bytes : table) {
        OfficeArtRecordHeader h;
        ByteReader peek(bytes);
        h.read(peek);
        auto rec = makeOfficeArtRecord(h);
        ByteReader in(bytes);
        ASSERT_EQ(rec->read(in), bytes.size()) << std::hex << h.recType();
        EXPECT_FALSE(rec->recomputeLength);
        EXPECT_EQ(serialize(*rec), bytes) << std::hex << h.recType();
        EXPECT_EQ(rec->size(), bytes.size());
        EXPECT_EQ(serialize(*rec->clone()), bytes);
    }
}

TEST(OfficeArtRecord, UnknownMembersStayInTheirPlace)
{
    Bytes unknown = oa(3, 7, 0xF0FF, Bytes{1, 2, 3, 4, 5});
    Bytes bytes = oa(15, 0, 0xF004, cat(oa(2, 75, 0xF00A, cat(u32le(0x401), u32le(0xA00))), unknown,
                                        oa(0, 0, 0xF011, {})));
    OfficeArtSpContainer sp;
    ASSERT_EQ(readFrom(sp, bytes), "");
    ASSERT_EQ(sp.children.items.size(), 3u);
    EXPECT_EQ(sp.children.items[1]->header.recType(), 0xF0FFu);
    EXPECT_EQ(sp.children.items[1]->extra, (Bytes{1, 2, 3, 4, 5}));
    ASSERT_NE(sp.fsp(), nullptr);
    EXPECT_EQ(sp.fsp()->spid, 0x401u);
    EXPECT_EQ(serialize(sp), bytes);
}

// A record of fixed fields that holds fewer bytes than they take is read
// for the fields it holds, the others keeping their kind's defaults (an
// FSP's flags those of a shape with an anchor and a shape type), and is
// written whole; one whose length runs past its container is read so to
// what the container holds. One that holds none of its fields is no
// record of its kind: it is carried as read.
TEST(OfficeArtRecord, RecordsCutShortOfTheirFieldsAreReadForThoseTheyHold)
{
    const Bytes corners = cat(u16le(2), u16le(5), u16le(0), u16le(1), u16le(0), u16le(7), u16le(0), u16le(5), u16le(9));
    struct Case {
        const char* name;
        Bytes bytes;
        Bytes written;
    };
    const Case cases[] = {
        {"FSP of 4 bytes", oa(2, 202, 0xF00A, u32le(0x401)), oa(2, 202, 0xF00A, cat(u32le(0x401), u32le(0xA00)))},
        {"FDG of 4 bytes", oa(0, 1, 0xF008, u32le(3)), oa(0, 1, 0xF008, cat(u32le(3), u32le(1023)))},
        {"anchor of 4 bytes", oa(0, 0, 0xF010, Bytes(corners.begin(), corners.begin() + 4)),
         oa(0, 0, 0xF010, cat(Bytes(corners.begin(), corners.begin() + 4), Bytes(14, 0)))},
        {"anchor of 10 bytes", oa(0, 0, 0xF010, Bytes(corners.begin(), corners.begin() + 10)),
         oa(0, 0, 0xF010, cat(Bytes(corners.begin(), corners.begin() + 10), Bytes(8, 0)))},
        {"anchor of 17 bytes", oa(0, 0, 0xF010, Bytes(corners.begin(), corners.begin() + 17)),
         oa(0, 0, 0xF010, cat(Bytes(corners.begin(), corners.begin() + 17), Bytes(1, 0)))},
        {"child anchor of 10 bytes", oa(0, 0, 0xF00F, cat(u32le(1), u32le(2), u16le(3))),
         oa(0, 0, 0xF00F, cat(u32le(1), u32le(2), u32le(3), u32le(0)))},
        {"anchor of no byte", oa(0, 0, 0xF010, {}), oa(0, 0, 0xF010, {})},
        {"FSP longer than its shape", oaLen(15, 0, 0xF004, 12, oaLen(2, 75, 0xF00A, 8, u32le(1))),
         oa(15, 0, 0xF004, oa(2, 75, 0xF00A, cat(u32le(1), u32le(0xA00))))},
    };
    for (const Case& c : cases) {
        OfficeArtRecordHeader h;
        ByteReader peek(c.bytes);
        h.read(peek);
        auto rec = makeOfficeArtRecord(h);
        EXPECT_EQ(readFrom(*rec, c.bytes), "") << c.name;
        EXPECT_EQ(serialize(*rec), c.written) << c.name;
    }
}

// A record cut short of its fields takes, for those it does not hold, what
// its place in a sheet's drawing says: an FSP the flags of the shape its
// place makes it, as the applications write them (the first shape of the
// top group the patriarch, the first of another group that group's own,
// anchored, and a child where the group is nested in another; any other
// shape anchored with a shape type, a child where a group other than the
// top one holds it), the flag bytes it holds over them; a child anchor the
// corners of its group's rectangle for those it does not hold. Read as the
// sheet's drawing reads them, each is written whole.
TEST(OfficeArtRecord, FieldsARecordCutShortDoesNotHoldAreWhatItsPlaceSays)
{
    auto fsp = [](std::uint32_t spid, unsigned held) {
        const Bytes id = u32le(spid);
        return oa(2, 0, 0xF00A, Bytes(id.begin(), id.begin() + std::min(held, 4u)));
    };
    auto rect = [](std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
        return cat(u32le(static_cast<std::uint32_t>(l)), u32le(static_cast<std::uint32_t>(t)),
                   u32le(static_cast<std::uint32_t>(r)), u32le(static_cast<std::uint32_t>(b)));
    };
    const Bytes anchor = oa(0, 0, 0xF010, cat(u16le(2), Bytes(16, 1)));
    const Bytes data = oa(0, 0, 0xF011, {});
    // A group nested in a group of the top one, each group's rectangle of
    // its own; an FSP of 5 bytes holds the low byte of its flags, a child
    // anchor of 10 bytes its start and half its right edge, one of 8 a
    // start past its group's corner.
    const Bytes corners = rect(150, 250, 0, 0);
    const Bytes nested =
        oa(15, 0, 0xF003,
           cat(oa(15, 0, 0xF004, cat(oa(1, 0, 0xF009, rect(100, 200, 300, 400)), fsp(5, 4),
                                     oa(0, 0, 0xF00F, rect(10, 20, 110, 220)), data)),
               oa(15, 0, 0xF004, cat(fsp(6, 4), oa(0, 0, 0xF00F, Bytes(corners.begin(), corners.begin() + 10)), data)),
               oa(15, 0, 0xF004, cat(oa(2, 0, 0xF00A, cat(u32le(7), Bytes{0x03})), oa(0, 0, 0xF00F, {}), data)),
               oa(15, 0, 0xF004, cat(oa(2, 0, 0xF00A, cat(u32le(9), u32le(0xA02))),
                                     oa(0, 0, 0xF00F, cat(u32le(350), u32le(450))), data))));
    const Bytes drawing = oa(
        15, 0, 0xF002,
        cat(oa(0, 1, 0xF008, cat(u32le(8), u32le(0x408))),
            oa(15, 0, 0xF003,
               cat(oa(15, 0, 0xF004, cat(oa(1, 0, 0xF009, rect(0, 0, 0, 0)), fsp(1, 4))),
                   oa(15, 0, 0xF004, cat(fsp(2, 4), anchor, data)),
                   oa(15, 0, 0xF003,
                      cat(oa(15, 0, 0xF004, cat(oa(1, 0, 0xF009, rect(10, 20, 110, 220)), fsp(3, 4), anchor, data)),
                          oa(15, 0, 0xF004, cat(fsp(4, 4), oa(0, 0, 0xF00F, rect(10, 20, 60, 70)), data)), nested)),
                   oa(15, 0, 0xF004, cat(fsp(8, 2), anchor, data))))));
    OfficeArtLengths lengths;
    OfficeArtRepairs repairs;
    std::vector<OfficeArtUnit> units;
    OfficeArtReadContext ctx;
    ctx.origin = drawing.data();
    ctx.lengths = &lengths;
    ctx.units = &units;
    ctx.repairs = &repairs;
    ByteReader in(drawing);
    OfficeArtChildren records;
    records.read(in, drawing.size(), kOfficeArtTop, ctx);
    EXPECT_EQ(repairs.count, 10u);
    EXPECT_TRUE(units.empty());
    // The FSPs and child anchors, in file order.
    std::vector<const OfficeArtFSP*> shapes;
    std::vector<const OfficeArtRecordBase*> anchors;
    auto walk = [&](const OfficeArtChildren& list, auto&& self) -> void {
        for (const auto& p : list.items) {
            if (auto* f = dynamic_cast<const OfficeArtFSP*>(p.get())) shapes.push_back(f);
            if (p->header.recType() == 0xF00F) anchors.push_back(p.get());
            if (auto* c = dynamic_cast<const OfficeArtContainerBase*>(p.get())) self(c->children, self);
        }
    };
    walk(records, walk);
    const struct {
        const char* name;
        std::uint32_t spid, flags;
    } fsps[] = {
        {"the patriarch", 1, OfficeArtFSP::kGroup | OfficeArtFSP::kPatriarch},
        {"a shape of the top group", 2, 0xA00},
        {"a group's own shape", 3, OfficeArtFSP::kGroup | OfficeArtFSP::kHaveAnchor},
        {"a shape of a group", 4, 0xA02},
        {"a nested group's own shape", 5, OfficeArtFSP::kGroup | OfficeArtFSP::kChild | OfficeArtFSP::kHaveAnchor},
        {"a shape of a nested group", 6, 0xA02},
        {"a shape of a nested group whose FSP holds its flags' low byte", 7, 0xA03},
        {"a shape of a nested group whose FSP is whole", 9, 0xA02},
        {"a shape of the top group whose FSP holds half its id", 8 & 0xFFFF, 0xA00},
    };
    ASSERT_EQ(shapes.size(), std::size(fsps));
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        EXPECT_EQ(shapes[i]->spid, fsps[i].spid) << fsps[i].name;
        EXPECT_EQ(shapes[i]->flags, fsps[i].flags) << fsps[i].name;
        EXPECT_EQ(serialize(*shapes[i]).size(), 16u) << fsps[i].name;
    }
    const struct {
        const char* name;
        Bytes written;
    } children[] = {
        {"a member, whole", oa(0, 0, 0xF00F, rect(10, 20, 60, 70))},
        {"a nested group's own shape, whole", oa(0, 0, 0xF00F, rect(10, 20, 110, 220))},
        {"a member of 10 bytes: its group's corner", oa(0, 0, 0xF00F, rect(150, 250, 300, 400))},
        {"a member of no byte: carried as read", oa(0, 0, 0xF00F, {})},
        {"a member of 8 bytes from past its group's corner: a group's size on",
         oa(0, 0, 0xF00F, rect(350, 450, 550, 650))},
    };
    ASSERT_EQ(anchors.size(), std::size(children));
    for (std::size_t i = 0; i < anchors.size(); ++i)
        EXPECT_EQ(serialize(*anchors[i]), children[i].written) << children[i].name;
}

TEST(OfficeArtRecord, MalformedRecordsFailWithTheirMessages)
{
    struct Case {
        const char* name;
        Bytes bytes;
        const char* message;
    };
    Bytes fsp = oa(2, 75, 0xF00A, cat(u32le(1), u32le(2)));
    const Case cases[] = {
        {"cut header inside a container", oa(15, 0, 0xF004, cat(fsp, Bytes{1, 2, 3, 4, 5, 6, 7})), ""},
    };
    for (const Case& c : cases) {
        OfficeArtRecordHeader h;
        ByteReader peek(c.bytes);
        h.read(peek);
        auto rec = makeOfficeArtRecord(h);
        std::string message;
        try {
            ByteReader in(c.bytes);
            rec->read(in);
        } catch (const xlerror& e) {
            message = e.what();
        }
        EXPECT_EQ(message, c.message) << c.name;
    }
}

// The records of a drawing and of a drawing group, each container's length
// given by the caller: the sound length plus `delta` for the container
// named (by its class name), the sound length for the others; the counted
// list named by `list` (by the class name of its record) counting more
// than it holds.
struct DamagedRecords {
    const char* container;
    long delta;
    const char* list = "";
    // The count of a list: `held`, or more when it is the list named.
    unsigned count(const char* name, unsigned held) const { return std::string(name) == list ? held + 5 : held; }
    // A record of the given header and body, its length damaged when it is
    // the container named.
    Bytes box(const char* name, unsigned ver, unsigned inst, unsigned type, const Bytes& body) const
    {
        const long length = static_cast<long>(body.size()) + (std::string(name) == container ? delta : 0);
        return oaLen(ver, inst, type, static_cast<std::uint32_t>(length), body);
    }
    // A drawing: its FDG, its group (the patriarch, a comment's shape with
    // its text box, then a shape without one) and its solver's callout rule.
    Bytes drawing() const
    {
        const Bytes patriarch = oa(15, 0, 0xF004, cat(oa(1, 0, 0xF009, Bytes(16, 0)), oa(2, 0, 0xF00A, cat(u32le(0x400), u32le(5)))));
        const Bytes properties = oa(3, count("OfficeArtFOPT", 1), 0xF00B, cat(u16le(0x80), u32le(0)));
        const Bytes first = box("first shape", 15, 0, 0xF004,
                                cat(oa(2, 202, 0xF00A, cat(u32le(0x401), u32le(0xA00))), properties,
                                    oa(0, 0, 0xF010, cat(u16le(3), Bytes(16, 1))), oa(0, 0, 0xF011, {}), oa(0, 0, 0xF00D, {})));
        const Bytes second = box("second shape", 15, 0, 0xF004,
                                 cat(oa(2, 202, 0xF00A, cat(u32le(0x402), u32le(0xA00))), oa(0, 0, 0xF010, cat(u16le(3), Bytes(16, 1))),
                                     oa(0, 0, 0xF011, {})));
        return box("OfficeArtDgContainer", 15, 0, 0xF002,
                   cat(oa(0, 1, 0xF008, cat(u32le(3), u32le(0x402))),
                       box("OfficeArtSpgrContainer", 15, 0, 0xF003, cat(patriarch, first, second)),
                       box("OfficeArtSolverContainer", 15, 1, 0xF005, oa(0, 0, 0xF017, cat(u32le(1), u32le(0x401)))),
                       oa(0, count("OfficeArtFRITContainer", 2), 0xF118, cat(u16le(1), u16le(2), u16le(3), u16le(4)))));
    }
    // A drawing group: its bookkeeping, its blip store of three entries (the
    // last named), its default properties, split-menu and recent colours.
    Bytes group() const
    {
        const Bytes entry = oa(2, 6, 0xF007, Bytes(36, 0));
        // An entry named "ab", its name last.
        Bytes named = cat(Bytes(33, 0), Bytes{static_cast<std::uint8_t>(count("OfficeArtFBSE", 6)), 0, 0},
                          Bytes{'a', 0, 'b', 0, 0, 0});
        return box("OfficeArtDggContainer", 15, 0, 0xF000,
                   cat(oa(0, 0, 0xF006, cat(u32le(0x802), u32le(count("OfficeArtFDGGBlock", 1) + 1), u32le(2), u32le(1),
                                            u32le(1), u32le(2))),
                       box("OfficeArtBStoreContainer", 15, 3, 0xF001,
                           cat(entry, entry, oa(2, 6, 0xF007, named))),
                       oa(3, 1, 0xF00B, cat(u16le(0xBF), u32le(0x80008))),
                       oa(0, 4, 0xF11E, cat(u32le(0x0800000D), u32le(0x0800000C), u32le(0x08000017), u32le(0x100000F7))),
                       oa(0, count("OfficeArtColorMRUContainer", 2), 0xF11A, cat(u32le(0x0800000D), u32le(0x0800000C)))));
    }
};

// The top of a drawing's records read from `bytes`: what it writes back,
// and the lengths it noted.
std::pair<Bytes, OfficeArtLengths> readTop(const Bytes& bytes)
{
    OfficeArtLengths lengths;
    OfficeArtReadContext ctx;
    ctx.lengths = &lengths;
    ByteReader in(bytes);
    OfficeArtChildren top;
    top.read(in, bytes.size(), kOfficeArtTop, ctx);
    ArtWriter out;
    top.write(out);
    out.bytes(in.bytes(in.remaining()));
    return {out.buffer(), lengths};
}

// A container is read to what its records hold, whatever its length says,
// by one rule for every kind (a drawing, its group, a shape, the solver;
// the drawing group and its blip store): a length that runs past the
// container's parent is cut to it; one that runs past its records ends at a
// record the container's kind does not hold (a shape, a group's solver,
// the group's default properties after the blip store); a record that runs
// past the length takes the container on to the record's end, and so do the
// records after it that the container holds and its parent does not (a
// shape's client data and text box after its length). The records read
// make the sound records again, written with the lengths they hold; the
// load notes the first container (in the file's order) whose length did
// not match. A record that is no container and claims more than its
// container holds is cut where its container's next sibling begins. A
// counted list is read by the same rule: one that holds fewer entries than
// it counts is read as far as its whole entries go.
TEST(OfficeArtRecord, ContainersAreReadToWhatTheirRecordsHold)
{
    const DamagedRecords sound{"", 0};
    ASSERT_EQ(readTop(sound.drawing()).second.count, 0u);
    ASSERT_EQ(readTop(sound.group()).second.count, 0u);
    ASSERT_EQ(readTop(sound.drawing()).first, sound.drawing());
    ASSERT_EQ(readTop(sound.group()).first, sound.group());
    const struct {
        const char* container;
        const char* noted;  // the class name noted first
        bool group;
    } kinds[] = {
        {"OfficeArtDgContainer", "OfficeArtDgContainer", false},
        {"OfficeArtSpgrContainer", "OfficeArtSpgrContainer", false},
        {"first shape", "OfficeArtSpContainer", false},
        {"second shape", "OfficeArtSpContainer", false},
        {"OfficeArtSolverContainer", "OfficeArtSolverContainer", false},
        {"OfficeArtDggContainer", "OfficeArtDggContainer", true},
        {"OfficeArtBStoreContainer", "OfficeArtBStoreContainer", true},
    };
    // More than its records and its parent hold; 1 to 7 bytes more, which
    // reach into the header of the record after it; less, ending before
    // its last record, or inside that record's header.
    for (const long delta : {40L, 4000L, 1L, 2L, 3L, 4L, 5L, 6L, 7L, 8L, -8L, -12L}) {
        for (const auto& kind : kinds) {
            SCOPED_TRACE(std::string(kind.container) + " by " + std::to_string(delta));
            const DamagedRecords damaged{kind.container, delta};
            const auto [written, lengths] = readTop(kind.group ? damaged.group() : damaged.drawing());
            EXPECT_EQ(written, kind.group ? sound.group() : sound.drawing());
            EXPECT_GE(lengths.count, 1u);
            EXPECT_STREQ(lengths.first ? lengths.first : "(none)", kind.noted);
        }
    }

    // A counted list that holds fewer than it counts is read as far as its
    // whole entries go, and written with the count of what it holds: a
    // property table's entries, a regroup table; the drawing group's
    // clusters, a blip store entry's name, its colours.
    const struct {
        const char* list;
        const char* noted;
        bool group;
    } lists[] = {
        {"OfficeArtFOPT", "OfficeArtFOPT", false},
        {"OfficeArtFRITContainer", "OfficeArtFRITContainer", false},
        {"OfficeArtFDGGBlock", "OfficeArtFDGGBlock", true},
        {"OfficeArtFBSE", "OfficeArtFBSE", true},
        {"OfficeArtColorMRUContainer", "OfficeArtColorMRUContainer", true},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.list);
        const DamagedRecords damaged{"", 0, list.list};
        const auto [written, lengths] = readTop(list.group ? damaged.group() : damaged.drawing());
        EXPECT_EQ(written, list.group ? sound.group() : sound.drawing());
        EXPECT_EQ(lengths.count, 1u);
        EXPECT_STREQ(lengths.first ? lengths.first : "(none)", list.noted);
    }

    // A shape's text box that claims 40 bytes, which the shape's length
    // ends where the next shape begins: the text box is cut there.
    Bytes textBox = sound.drawing();
    const Bytes box = oa(0, 0, 0xF00D, {});
    const auto at = std::search(textBox.begin(), textBox.end(), box.begin(), box.end()) - textBox.begin();
    putU32(textBox.data() + at + 4, 40);
    const auto [written, lengths] = readTop(textBox);
    EXPECT_EQ(written, sound.drawing());
    EXPECT_EQ(lengths.count, 1u);
    EXPECT_STREQ(lengths.first, "OfficeArtRecord");

    // Bytes a shape's length holds after its records, fewer than a header,
    // stay the shape's, and the shape after it reads: nothing is noted.
    Bytes trailing = DamagedRecords{"first shape", 5}.drawing();
    const auto after = std::search(trailing.begin(), trailing.end(), box.begin(), box.end()) - trailing.begin() + 8;
    trailing.insert(trailing.begin() + after, {1, 2, 3, 4, 5});
    // The group and the drawing hold the five bytes too.
    for (std::size_t length : {4u, 28u}) putU32(trailing.data() + length, getU32(trailing.data() + length) + 5);
    const auto [kept, none] = readTop(trailing);
    EXPECT_EQ(kept, trailing);
    EXPECT_EQ(none.count, 0u);
}

TEST(OfficeArtRecord, NestingDeeperThanTheLimitIsRefused)
{
    Bytes inner = oa(15, 0, 0xF003, {});
    for (int i = 0; i < kMaxOfficeArtDepth + 5; ++i) inner = oa(15, 0, 0xF003, inner);
    OfficeArtSpgrContainer group;
    EXPECT_EQ(readFrom(group, inner), "error in record OfficeArtSpgrContainer");
}

TEST(OfficeArtRecord, NewRecordsComputeTheirLength)
{
    OfficeArtSpContainer sp;
    sp.absent = 0;
    auto fsp = std::make_unique<OfficeArtFSP>();
    fsp->absent = 0;
    fsp->header.setRecInstance(75);
    fsp->spid = 0x401;
    fsp->flags = 0xA00;
    sp.children.items.push_back(std::move(fsp));
    auto data = std::make_unique<OfficeArtClientData>();
    data->absent = 0;
    sp.children.items.push_back(std::move(data));
    Bytes expected = oa(15, 0, 0xF004, cat(oa(2, 75, 0xF00A, cat(u32le(0x401), u32le(0xA00))), oa(0, 0, 0xF011, {})));
    EXPECT_EQ(serialize(sp), expected);
    EXPECT_EQ(sp.size(), expected.size());
}

TEST(OfficeArtPieces, CutsNeverSplitAUnit)
{
    struct Case {
        const char* name;
        std::size_t total;
        std::vector<std::pair<std::size_t, std::size_t>> units;
        std::vector<std::size_t> pieces;
    };
    const Case cases[] = {
        {"empty", 0, {}, {0}},
        {"one piece", 100, {}, {100}},
        {"exactly full", 8224, {}, {8224}},
        {"plain bytes cut at 8224", 20000, {}, {8224, 8224, 3552}},
        {"unit across the cut moves it", 20000, {{8220, 16}}, {8220, 8224, 3556}},
        {"unit ending at the cut stays", 9000, {{8208, 16}}, {8224, 776}},
        {"unit larger than a piece is cut", 20000, {{0, 9000}}, {8224, 8224, 3552}},
    };
    for (const Case& c : cases) EXPECT_EQ(cutIntoPieces(c.total, c.units, 8224), c.pieces) << c.name;
}

}  // namespace
}  // namespace celvo
