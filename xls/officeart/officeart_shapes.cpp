/*
 * Reads and writes the fields of a sheet drawing's shape records: group and child rectangles,
 * shape records, sheet anchors, connector and shape rules, property tables, FRIT lists and the
 * selection. Each record reads its fields in order from a ByteReader. It writes them to an
 * ArtWriter, bracketing fixed groups of fields between out.size() and endUnit(start). Property
 * tables and FRIT lists take their entry count from the header instance; when fewer whole entries
 * are present, they drop the rest and lower the instance to the count read. Records cut short
 * complete their missing fields in completeFromPlace from the read context.
 */
#include "xls/officeart/officeart_shapes.h"

#include <algorithm>
#include <cstdint>

namespace celvo {

namespace {

// Group and child rectangles share this layout: four signed 32-bit values in the order left, top,
// right, bottom, 16 bytes in all.
void readRect(ByteReader& in, OfficeArtRect& r)
{
    r.xLeft = in.i32();
    r.yTop = in.i32();
    r.xRight = in.i32();
    r.yBottom = in.i32();
}

void writeRect(ArtWriter& out, const OfficeArtRect& r)
{
    std::size_t start = out.size();
    // The unsigned cast keeps a negative coordinate's bits, so -1 is written as 0xFFFFFFFF and
    // comes back as -1 through i32.
    out.u32(static_cast<std::uint32_t>(r.xLeft));
    out.u32(static_cast<std::uint32_t>(r.yTop));
    out.u32(static_cast<std::uint32_t>(r.xRight));
    out.u32(static_cast<std::uint32_t>(r.yBottom));
    out.endUnit(start);
}

}  // namespace

OfficeArtFOPTEOPID::OfficeArtFOPTEOPID(unsigned id, bool fBid, bool fComplex)
{
    // The id owns the low 14 bits, and bits 14 and 15 carry fBid and fComplex, so a larger id
    // would clash with the flags; for example id 0x0104 with fBid gives 0x4104.
    if (id >= 0x4000) throw xlerror("error in OfficeArtFOPTEOPID");
    word_ = static_cast<std::uint16_t>(id | (fBid ? 0x4000u : 0u) | (fComplex ? 0x8000u : 0u));
}

std::size_t OfficeArtRGFOPTE::addComplexProperty(const OfficeArtFOPTE& entry, const std::vector<std::uint8_t>& data)
{
    entries.push_back(entry);
    complex.insert(complex.end(), data.begin(), data.end());
    // Returns what the property adds to size(): 6 bytes for the entry (2-byte opid, 4-byte op)
    // plus its complex bytes.
    return 6 + data.size();
}

void readPropertyTable(OfficeArtRecordBase& table, OfficeArtRGFOPTE& list, ByteReader& in,
                       const OfficeArtReadContext& ctx)
{
    const std::size_t claimed = table.header.recInstance();
    // Entries are 6 bytes each; held is how many whole entries the record holds, at most the
    // instance's count.
    const std::size_t held = table.entriesHeld(in, claimed, 6, ctx);
    list.clear();
    list.entries.resize(held);
    for (auto& e : list.entries) {
        e.opid = in.u16();
        e.op = in.u32();
    }
    // The bytes of an entry cut short go with it; the complex data after
    // whole entries is kept as read, as the engine only carries it.
    if (held < claimed) {
        // On a short table, everything after the whole entries belongs to the cut entry, so it is
        // skipped and the complex data below comes out empty.
        in.skip(in.remaining());
        // For example, a table claiming 5 entries in 20 bytes holds 3 (18 bytes); the last 2 bytes
        // are dropped and the instance becomes 3.
        table.header.setRecInstance(static_cast<unsigned>(held));
    }
    list.complex = in.bytes(in.remaining());
}

const OfficeArtFOPTE* OfficeArtRGFOPTE::find(unsigned opid) const
{
    // The mask removes fBid and fComplex, so find(0x0104) matches a stored word of 0x4104 or
    // 0xC104.
    for (const auto& e : entries)
        if ((e.opid & 0x3FFFu) == opid) return &e;
    return nullptr;
}

void OfficeArtFDG::readFields(ByteReader& in, const OfficeArtReadContext&)
{
    csp = in.u32();
    spidCur = in.u32();
}

void OfficeArtFDG::writeFields(ArtWriter& out) const
{
    std::size_t start = out.size();
    out.u32(csp);
    out.u32(spidCur);
    out.endUnit(start);
}

void OfficeArtFSPGR::readFields(ByteReader& in, const OfficeArtReadContext&) { readRect(in, rect); }
void OfficeArtFSPGR::writeFields(ArtWriter& out) const { writeRect(out, rect); }
void OfficeArtChildAnchor::readFields(ByteReader& in, const OfficeArtReadContext&) { readRect(in, rect); }
void OfficeArtChildAnchor::writeFields(ArtWriter& out) const { writeRect(out, rect); }

void OfficeArtFSP::readFields(ByteReader& in, const OfficeArtReadContext&)
{
    spid = in.u32();
    flags = in.u32();
}

void OfficeArtFSP::writeFields(ArtWriter& out) const
{
    std::size_t start = out.size();
    out.u32(spid);
    out.u32(flags);
    out.endUnit(start);
}

void OfficeArtFSP::completeFromPlace(std::uint32_t held, const OfficeArtReadContext& ctx)
{
    // held is the byte count the record held. The first 4 bytes are the shape id, and the rest are
    // flags read so far.
    std::uint32_t place = 0;
    if (!ctx.groupShape)
        place = kHaveAnchor | kHaveShapeType | (ctx.groups > 1 ? kChild : 0);
    else if (ctx.groups <= 1)
        place = kGroup | kPatriarch;
    else
        place = kGroup | kHaveAnchor | (ctx.groups > 2 ? kChild : 0);
    // The flags' bytes the record holds (after the 4 of the shape id).
    const std::uint32_t kept = held > 4 ? (1u << (8 * (held - 4))) - 1 : 0;
    // kept covers the flag bytes that were read, and place fills the rest; held 6 gives kept
    // 0xFFFF, so the low two flag bytes stay as read. With held 4 or less, kept is 0 and the flags
    // come wholly from place.
    flags = (flags & kept) | (place & ~kept);
}

void OfficeArtChildAnchor::completeFromPlace(std::uint32_t held, const OfficeArtReadContext& ctx)
{
    // Without a group rectangle in the context, the corners stay as read.
    if (!ctx.groupRect) return;
    const OfficeArtRect& group = *ctx.groupRect;
    // Each corner is 4 bytes, so held < 4 means xLeft was not read whole, held < 8 means yTop, and
    // so on.
    if (held < 4) rect.xLeft = group.xLeft;
    if (held < 8) rect.yTop = group.yTop;
    // end keeps the group's far corner when it lies past start; otherwise it goes start plus the
    // group's extent (at least 1), capped at INT32_MAX. For a group 0..100 and xLeft 150, 100 is
    // not past 150, so xRight becomes 250.
    auto end = [](std::int32_t start, std::int32_t corner, std::int32_t from, std::int32_t to) {
        if (corner > start) return corner;
        const std::int64_t extent = std::max<std::int64_t>(1, std::int64_t(to) - from);
        return static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t(start) + extent, INT32_MAX));
    };
    if (held < 12) rect.xRight = end(rect.xLeft, group.xRight, group.xLeft, group.xRight);
    if (held < 16) rect.yBottom = end(rect.yTop, group.yBottom, group.yTop, group.yBottom);
}

void OfficeArtClientAnchorSheet::readFields(ByteReader& in, const OfficeArtReadContext&)
{
    flags = in.u16();
    // The flags word, then column, offset, row, offset for the top-left corner and the same for
    // the bottom-right: 18 bytes.
    for (std::uint16_t* f : {&colL, &dxL, &rwT, &dyT, &colR, &dxR, &rwB, &dyB}) *f = in.u16();
}

void OfficeArtClientAnchorSheet::writeFields(ArtWriter& out) const
{
    std::size_t start = out.size();
    out.u16(flags);
    for (std::uint16_t f : {colL, dxL, rwT, dyT, colR, dxR, rwB, dyB}) out.u16(f);
    out.endUnit(start);
}

void OfficeArtFConnectorRule::readFields(ByteReader& in, const OfficeArtReadContext&)
{
    // Six 32-bit fields, 24 bytes, written back in the same order.
    for (std::uint32_t* f : {&ruid, &spidA, &spidB, &spidC, &cptiA, &cptiB}) *f = in.u32();
}

void OfficeArtFConnectorRule::writeFields(ArtWriter& out) const
{
    std::size_t start = out.size();
    for (std::uint32_t f : {ruid, spidA, spidB, spidC, cptiA, cptiB}) out.u32(f);
    out.endUnit(start);
}

void OfficeArtFRITContainer::readFields(ByteReader& in, const OfficeArtReadContext& ctx)
{
    // FRIT entries are 4 bytes each (new id, old id), counted by the instance.
    const std::size_t n = entriesHeld(in, header.recInstance(), 4, ctx);
    entries.resize(n);
    for (auto& e : entries) {
        e.fridNew = in.u16();
        e.fridOld = in.u16();
    }
    // The bytes of an entry cut short go with it, and the count is that of
    // the entries read.
    if (n != header.recInstance()) {
        in.skip(in.remaining());
        header.setRecInstance(static_cast<unsigned>(n));
    }
}

void OfficeArtFRITContainer::writeFields(ArtWriter& out) const
{
    for (const auto& e : entries) {
        // Each entry is its own unit, unlike the property table, whose entries form one unit.
        std::size_t start = out.size();
        out.u16(e.fridNew);
        out.u16(e.fridOld);
        out.endUnit(start);
    }
}

void OfficeArtFDGSL::readFields(ByteReader& in, const OfficeArtReadContext&)
{
    cpsp = in.u32();
    dgslk = in.u32();
    spidFocus = in.u32();
    // The id list takes every whole 4-byte value after the 12-byte head, not cpsp's count; 1 to 3
    // trailing bytes are left unread.
    shapeIds.resize(in.remaining() / 4);
    for (auto& id : shapeIds) id = in.u32();
}

void OfficeArtFDGSL::writeFields(ArtWriter& out) const
{
    std::size_t start = out.size();
    out.u32(cpsp);
    out.u32(dgslk);
    out.u32(spidFocus);
    out.endUnit(start);
    for (std::uint32_t id : shapeIds) {
        start = out.size();
        out.u32(id);
        out.endUnit(start);
    }
}

bool OfficeArtSpContainer::isPicture() const
{
    if (absent) return false;
    const OfficeArtFSP* sp = fsp();
    if (!sp || !(sp->flags & OfficeArtFSP::kHaveAnchor)) return false;
    const OfficeArtFOPT* table = opt();
    if (!table) return false;
    const OfficeArtFOPTE* pib = table->rgfopte.find(0x0104);
    // op is read as signed, so 0xFFFFFFFF counts as -1 and is not a picture, while 0 is.
    return pib && static_cast<std::int32_t>(pib->op) >= 0;
}

}  // namespace celvo
