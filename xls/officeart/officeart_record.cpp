#include "xls/officeart/officeart_record.h"

#include <algorithm>

namespace celvo {

std::vector<std::size_t> cutIntoPieces(std::size_t total,
                                       const std::vector<std::pair<std::size_t, std::size_t>>& units,
                                       std::size_t maxPiece)
{
    std::vector<std::size_t> pieces;
    std::size_t start = 0;
    std::size_t u = 0;  // units are recorded in write order, which is offset order
    std::vector<std::pair<std::size_t, std::size_t>> sorted(units);
    std::sort(sorted.begin(), sorted.end());
    while (start < total || pieces.empty()) {
        std::size_t end = std::min(total, start + maxPiece);
        if (end < total) {
            while (u < sorted.size() && sorted[u].first + sorted[u].second <= end) ++u;
            // A unit still crossing the cut: cut before it when it began in this piece.
            for (std::size_t k = u; k < sorted.size() && sorted[k].first < end; ++k) {
                if (sorted[k].first > start && sorted[k].first + sorted[k].second > end) {
                    end = std::min(end, sorted[k].first);
                }
            }
        }
        pieces.push_back(end - start);
        start = end;
        if (total == 0) break;
    }
    return pieces;
}

void OfficeArtRecordBase::fail() const
{
    throw xlerror(errorText());
}

std::size_t OfficeArtRecordBase::entriesHeld(const ByteReader& in, std::uint64_t count, std::size_t entrySize,
                                             const OfficeArtReadContext& ctx) const
{
    const std::size_t whole = in.remaining() / entrySize;
    if (count <= whole) return static_cast<std::size_t>(count);
    noteShort(ctx, in);
    return whole;
}

void OfficeArtRecordBase::noteShort(const OfficeArtReadContext& ctx, const ByteReader& in) const
{
    if (ctx.lengths) ctx.lengths->note(className(), in.data());
}

bool OfficeArtRecordBase::takeHeader(ByteReader& in)
{
    absent = 1;
    if (in.remaining() < 8) return false;
    const std::size_t saved = in.pos();
    const OfficeArtRecordHeader old = header;
    header.read(in);
    if (checkHeader()) return true;
    header = old;
    in.seek(saved);
    return false;
}

std::uint32_t OfficeArtRecordBase::read(ByteReader& in, const OfficeArtReadContext& ctx)
{
    if (!takeHeader(in)) return 0;
    const std::size_t saved = in.pos() - 8;
    // A record whose length runs past its container is read to what the
    // container holds; a field past that fails below.
    std::size_t length = header.recLen();
    if (length > in.remaining()) {
        length = in.remaining();
        if (ctx.lengths) ctx.lengths->note(className(), in.data() + saved);
    }
    ByteReader body(in.take(length), length, errorText());
    readBody(body, ctx);
    absent = 0;
    recomputeLength = 0;
    return static_cast<std::uint32_t>(8 + length);
}

void OfficeArtRecordBase::readBody(ByteReader& body, const OfficeArtReadContext& ctx)
{
    if (ctx.depth > kMaxOfficeArtDepth) fail();
    readFields(body, ctx);
    extra = body.bytes(body.remaining());
}

void OfficeArtRecordBase::writeBody(ArtWriter& out) const
{
    writeFields(out);
    out.bytes(extra);
}

std::uint32_t OfficeArtRecordBase::bodySize() const
{
    ArtWriter scratch;
    writeBody(scratch);
    return static_cast<std::uint32_t>(scratch.size());
}

std::uint32_t OfficeArtRecordBase::write(ArtWriter& out) const
{
    if (absent) return 0;
    if (blockStart >= 0) out.markBlock(blockStart);
    std::size_t start = out.size();
    OfficeArtRecordHeader h = header;
    // The length always describes the body that follows it.
    h.setRecLen(bodySize());
    h.write(out);
    writeBody(out);
    return static_cast<std::uint32_t>(out.size() - start);
}

// ------------------------------------------------------------ children

OfficeArtChildren::OfficeArtChildren(const OfficeArtChildren& other)
{
    items.reserve(other.items.size());
    for (const auto& p : other.items) items.push_back(p->clone());
}

OfficeArtChildren& OfficeArtChildren::operator=(const OfficeArtChildren& other)
{
    if (this != &other) {
        OfficeArtChildren copy(other);
        items.swap(copy.items);
    }
    return *this;
}

unsigned officeArtPlaceOf(unsigned recType) noexcept
{
    switch (recType) {
    case 0xF000: return kOfficeArtInDgg;
    case 0xF001: return kOfficeArtInBStore;
    case 0xF002: return kOfficeArtInDg;
    case 0xF003: return kOfficeArtInSpgr;
    case 0xF004: return kOfficeArtInSp;
    case 0xF005: return kOfficeArtInSolver;
    default: return 0;
    }
}

unsigned officeArtPlacesOf(unsigned recType) noexcept
{
    switch (recType) {
    // The drawing group and a sheet's drawing stand at the top of their
    // records; the blip store in the group.
    case 0xF000:
    case 0xF002: return kOfficeArtTop;
    case 0xF001: return kOfficeArtInDgg;
    // Groups and shapes in a drawing or a group; the rules of connectors,
    // arcs and callouts in the drawing's solver container.
    case 0xF003:
    case 0xF004: return kOfficeArtInDg | kOfficeArtInSpgr;
    case 0xF005: return kOfficeArtInDg;
    case 0xF012:
    case 0xF014:
    case 0xF017: return kOfficeArtInSolver;
    // The group's bookkeeping, its most recent colours and split-menu
    // colours; the entries of the blip store; the drawing's own record and
    // its regroup table.
    case 0xF006:
    case 0xF11A:
    case 0xF11E: return kOfficeArtInDgg;
    case 0xF007: return kOfficeArtInBStore;
    case 0xF008:
    case 0xF118: return kOfficeArtInDg;
    // A shape's records: its group rectangle and its own record, the
    // deleted shape's place, child and client anchors, client data and
    // text box, its secondary properties; its primary and tertiary
    // properties, which the group holds too (the defaults of shapes).
    case 0xF009:
    case 0xF00A:
    case 0xF00D:
    case 0xF00F:
    case 0xF010:
    case 0xF011:
    case 0xF11D:
    case 0xF121: return kOfficeArtInSp;
    case 0xF00B:
    case 0xF122: return kOfficeArtInSp | kOfficeArtInDgg;
    default: return kOfficeArtAnywhere;
    }
}

std::uint32_t OfficeArtContainerBase::read(ByteReader& in, const OfficeArtReadContext& ctx)
{
    if (!takeHeader(in)) return 0;
    const std::size_t saved = in.pos() - 8;
    if (ctx.depth > kMaxOfficeArtDepth) fail();
    // The length decides where the records are looked for; the records
    // decide where the container ends (OfficeArtChildren::read). A length
    // cut to what its holder holds is no bound its records can trust.
    const std::size_t start = in.pos();
    const std::size_t claimed = header.recLen();
    OfficeArtReadContext own = ctx;
    own.lengthWhole = claimed <= in.remaining();
    const std::size_t end =
        children.read(in, start + std::min(claimed, in.remaining()), officeArtPlaceOf(header.recType()), own);
    extra = in.bytes(end - in.pos());
    if (end - start != claimed && ctx.lengths) ctx.lengths->note(className(), in.data() + saved);
    absent = 0;
    recomputeLength = 0;
    return static_cast<std::uint32_t>(8 + end - start);
}

namespace {

// Reads a container whose header does not mark it as one (a recVer other
// than 0xF) as the container its type names, when its body is a list of
// records its length spans exactly; otherwise it is the record the engine
// carries as read, as it was before containers were known by their type.
// False when neither reads.
bool readOrCarry(std::unique_ptr<OfficeArtRecordBase>& rec, ByteReader& body, const OfficeArtReadContext& inner,
                 std::size_t at)
{
    OfficeArtLengths lengths;
    OfficeArtReadContext exact = inner;
    exact.lengths = &lengths;
    exact.units = nullptr;
    try {
        if (rec->read(body, exact) != 0 && lengths.count == 0) return true;
    } catch (const xlerror&) {
    }
    body.seek(at);
    auto carried = std::make_unique<OfficeArtUnknownRecord>(rec->header);
    carried->blockStart = rec->blockStart;
    rec = std::move(carried);
    return rec->read(body, inner) != 0;
}

// Whether a record that the place `holder` holds, of a type the engine
// knows, begins at `at`: where a container's length ends at such a record,
// the length is taken to end the container there.
bool holderRecordAt(const std::uint8_t* data, std::uint64_t at, std::size_t size, unsigned holder)
{
    if (at > size || size - at < 8) return false;
    const unsigned places = officeArtPlacesOf(getU16(data + at + 2));
    return places != kOfficeArtAnywhere && (places & holder) != 0;
}

// The failure text of a record of this type that does not read where it
// stands: its kind's class name.
std::string failureOf(unsigned recType)
{
    const std::unique_ptr<OfficeArtRecordBase> kind = makeOfficeArtKind(recType);
    return kind ? kind->errorText() : std::string("error in record OfficeArtRecord");
}

}  // namespace

std::size_t OfficeArtChildren::read(ByteReader& in, std::size_t end, unsigned place, const OfficeArtReadContext& ctx)
{
    items.clear();
    OfficeArtReadContext inner = ctx;
    ++inner.depth;
    inner.holder = place;
    // The top of a drawing's records has no length to run past: it takes
    // every record.
    const unsigned holds = place == kOfficeArtTop ? kOfficeArtAnywhere : place;
    const std::uint8_t* data = in.data();
    const std::size_t size = in.size();
    std::size_t at = in.pos();
    // Whether the records around read a list of the holder's as ending at
    // `pos`: there the holder's own length ends, or a record the holder
    // holds begins.
    auto holderEndsAt = [&](std::uint64_t pos) {
        return pos == ctx.holderEnd || holderRecordAt(data, pos, size, ctx.holder);
    };
    // Whether they read a member of this list as ending at `pos`: there the
    // list's length ends, or the records end, or a record this place holds
    // begins.
    auto memberEndsAt = [&](std::uint64_t pos) {
        return pos == end || pos == size || holderRecordAt(data, pos, size, holds);
    };
    // Sheet drawings: the index of the MSODRAWING record that begins at
    // `pos`, or -1.
    auto blockAt = [&](std::size_t pos) {
        if (!ctx.blockStarts || !ctx.origin) return -1;
        const std::size_t offset = static_cast<std::size_t>(data + pos - ctx.origin);
        const auto& starts = *ctx.blockStarts;
        auto it = std::lower_bound(starts.begin(), starts.end(), offset);
        return it != starts.end() && *it == offset ? static_cast<int>(it - starts.begin()) : -1;
    };
    while (size - at >= 8) {
        OfficeArtRecordHeader h;
        ByteReader head(data + at, 8);
        h.read(head);
        // A record of a kind that holds no records whose header marks it as
        // a container (a recVer of 0xF) is a container whose type says a
        // leaf: it stands in no place.
        const bool leaf = officeArtPlaceOf(h.recType()) == 0;
        const unsigned places = leaf && h.recVer() == 0xF && officeArtPlacesOf(h.recType()) != kOfficeArtAnywhere
                                    ? 0u
                                    : officeArtPlacesOf(h.recType());
        const bool known = places != kOfficeArtAnywhere;
        const std::uint64_t recordEnd = std::uint64_t(at) + 8 + h.recLen();
        if (at < end && end - at < 8) {
            // Fewer bytes than a header before the length ends: the bytes
            // the list keeps after its records, unless a record that this
            // place does not hold begins here, into whose header the length
            // ran past the records, as a length that runs further does.
            if (!known || holderRecordAt(data, end, size, ctx.holder)) break;
            if (!(places & holds)) {
                end = at;
                break;
            }
        }
        if (at >= end) {
            // Past the length, a record that this place holds and its
            // holder does not is this place's: the length claimed less
            // than the records hold.
            if (!(places & holds) || (places & ctx.holder)) break;
        } else if (!(places & holds)) {
            // A record this place does not hold: the length ran past the
            // records. But in a sheet's drawing whose list's length reads
            // (it ends where its holder's next record begins, or its holder
            // ends) and where the record does not read as the holder's next
            // one, it is a record of the list whose type does not stand
            // here: in a shape it makes the shape fail, elsewhere it is
            // carried as read where its own length ends at a record of the
            // list (or the list's end), and otherwise it makes the list
            // fail.
            const bool sibling = (places & ctx.holder) && holderEndsAt(recordEnd);
            if (!ctx.units || !ctx.lengthWhole || !holderEndsAt(end) || sibling) {
                end = at;
                break;
            }
            const std::string why = failureOf(h.recType());
            if (place == kOfficeArtInSp || recordEnd > end || !memberEndsAt(recordEnd)) throw xlerror(why);
            auto carried = std::make_unique<OfficeArtUnknownRecord>(h);
            carried->blockStart = blockAt(at);
            ByteReader member(data, static_cast<std::size_t>(recordEnd), why);
            member.seek(at);
            carried->read(member, inner);
            ctx.units->push_back({data + at, data + recordEnd, why, carried.get()});
            items.push_back(std::move(carried));
            at = static_cast<std::size_t>(recordEnd);
            continue;
        }
        if (ctx.units && place == kOfficeArtTop && !items.empty()) {
            // A sheet's drawing is its drawing container: a record after it
            // that it does not take stands outside it, where no reader looks
            // for it, and goes.
            const std::size_t to = recordEnd > size ? size : static_cast<std::size_t>(recordEnd);
            ctx.units->push_back({data + at, data + to, failureOf(h.recType()), nullptr});
            at = to;
            continue;
        }
        // A record that is no container and runs past the length is cut at
        // the length where the holder's next record begins there (the
        // record claims more than it holds); otherwise the length claimed
        // less than the records hold, and the record is read whole. A
        // container is read to what its own records hold.
        std::size_t limit = size;
        const bool container = officeArtPlaceOf(h.recType()) != 0;
        if (!container && at < end && recordEnd > end && holderRecordAt(data, end, size, ctx.holder)) limit = end;
        ByteReader member(data, limit, "error in record OfficeArtRecord");
        member.seek(at);
        std::unique_ptr<OfficeArtRecordBase> rec = makeOfficeArtRecord(h);
        rec->blockStart = blockAt(at);
        // A record of a shape short of the fixed fields of its kind does
        // not read, and the shape with it.
        if (ctx.units && place == kOfficeArtInSp && dynamic_cast<OfficeArtUnknownRecord*>(rec.get())) {
            const std::unique_ptr<OfficeArtRecordBase> kind = makeOfficeArtKind(h.recType());
            if (kind && kind->fixedLength() > h.recLen()) kind->fail();
        }
        const OfficeArtLengths noted = ctx.lengths ? *ctx.lengths : OfficeArtLengths();
        const std::size_t unitsBefore = ctx.units ? ctx.units->size() : 0;
        inner.holderEnd = end;
        try {
            if (h.recVer() == 0xF || !dynamic_cast<OfficeArtContainerBase*>(rec.get())) {
                if (rec->read(member, inner) == 0) rec->fail();
            } else if (!readOrCarry(rec, member, inner, at)) {
                rec->fail();
            }
        } catch (const xlerror& failure) {
            // In a sheet's drawing, a member of a group, of the drawing's
            // container or of its solver that does not read goes, with
            // what was noted of it, where its own length ends at a record of
            // this place or at the list's end; a shape's record makes the
            // shape fail, and the drawing's container the parse.
            if (!ctx.units || place == kOfficeArtInSp || place == kOfficeArtTop || at >= end ||
                !memberEndsAt(recordEnd))
                throw;
            if (ctx.lengths) *ctx.lengths = noted;
            ctx.units->resize(unitsBefore);
            ctx.units->push_back({data + at, data + recordEnd, failure.what(), nullptr});
            at = static_cast<std::size_t>(recordEnd);
            end = std::max(end, at);
            continue;
        }
        at = member.pos();
        end = std::max(end, at);
        items.push_back(std::move(rec));
    }
    in.seek(at);
    return end;
}

void OfficeArtChildren::write(ArtWriter& out) const
{
    for (const auto& p : items) p->write(out);
}

std::uint32_t OfficeArtChildren::size() const
{
    std::uint32_t n = 0;
    for (const auto& p : items) n += p->size();
    return n;
}

}  // namespace celvo
