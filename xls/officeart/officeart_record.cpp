#include "xls/officeart/officeart_record.h"

#include <algorithm>
#include <iterator>

#include "xls/officeart/officeart_shapes.h"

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

std::string OfficeArtRepairs::firstText() const
{
    std::string text = std::string("record ") + (first ? first : "OfficeArtRecord");
    if (typedAs == 0) return text + " holds " + std::to_string(held) + " of its " + std::to_string(whole) + " bytes";
    static const char digits[] = "0123456789ABCDEF";
    text += " typed 0x";
    for (int shift = 12; shift >= 0; shift -= 4) text += digits[(typedAs >> shift) & 0xF];
    return text;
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

bool OfficeArtRecordBase::takesHeader()
{
    if (checkHeader()) return true;
    const std::uint32_t length = header.recLen();
    const std::uint32_t fixed = fixedLength();
    // A record that holds none of its fields is no record of its kind to
    // read: it is carried as read.
    if (length >= fixed || length == 0) return false;
    header.setRecLen(fixed);
    const bool kind = checkHeader();
    header.setRecLen(length);
    return kind;
}

bool OfficeArtRecordBase::takeHeader(ByteReader& in)
{
    absent = 1;
    if (in.remaining() < 8) return false;
    const std::size_t saved = in.pos();
    const OfficeArtRecordHeader old = header;
    header.read(in);
    if (takesHeader()) return true;
    header = old;
    in.seek(saved);
    return false;
}

void OfficeArtRecordBase::noteRepair(const OfficeArtReadContext& ctx, const std::uint8_t* at, std::uint32_t held,
                                     unsigned typedAs) const
{
    if (ctx.repairs)
        ctx.repairs->note(className(), at, held, fixedLength(), typedAs);
    else if (ctx.lengths)
        ctx.lengths->note(className(), at);
}

void OfficeArtRecordBase::readFieldsHeld(ByteReader& body, const OfficeArtReadContext& ctx, const std::uint8_t* at)
{
    // The bytes of the fields as the record stands (its kind's defaults),
    // those the record holds written over them; the fields it does not hold
    // whole then take what its place says.
    ArtWriter fields;
    writeFields(fields);
    std::vector<std::uint8_t> whole = std::move(fields.buffer());
    const std::size_t held = body.remaining();
    whole.resize(std::max<std::size_t>(whole.size(), fixedLength()));
    std::copy_n(body.take(held), held, whole.begin());
    ByteReader all(whole, errorText());
    readBody(all, ctx);
    completeFromPlace(static_cast<std::uint32_t>(held), ctx);
    noteRepair(ctx, at, static_cast<std::uint32_t>(held));
    header.setRecLen(fixedLength());
}

std::uint32_t OfficeArtRecordBase::read(ByteReader& in, const OfficeArtReadContext& ctx)
{
    if (!takeHeader(in)) return 0;
    const std::size_t saved = in.pos() - 8;
    // A record whose length runs past its container is read to what the
    // container holds; a field past that fails below, but for a record of
    // fixed fields short of them, which is read for those it holds (and
    // noted so).
    std::size_t length = header.recLen();
    if (length > in.remaining()) {
        length = in.remaining();
        if (ctx.lengths && length >= fixedLength()) ctx.lengths->note(className(), in.data() + saved);
    }
    const std::uint8_t* at = in.data() + saved;
    ByteReader body(in.take(length), length, errorText());
    if (length < fixedLength())
        readFieldsHeld(body, ctx, at);
    else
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
    // In a sheet's drawing, fewer bytes than a header after a record of a
    // type the engine does not know are that record's, whose length
    // claimed less than it holds (what does not read inside a shape ends
    // so): the copy's containers then hold records alone.
    if (ctx.units && !extra.empty() && !children.items.empty() &&
        dynamic_cast<OfficeArtUnknownRecord*>(children.items.back().get())) {
        OfficeArtRecordBase& last = *children.items.back();
        last.extra.insert(last.extra.end(), extra.begin(), extra.end());
        extra.clear();
        if (ctx.lengths) ctx.lengths->note(last.className(), in.data() + in.pos() - 1);
    }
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
    const OfficeArtRepairs repairs = inner.repairs ? *inner.repairs : OfficeArtRepairs();
    try {
        if (rec->read(body, exact) != 0 && lengths.count == 0) return true;
    } catch (const xlerror&) {
    }
    if (inner.repairs) *inner.repairs = repairs;
    body.seek(at);
    auto carried = std::make_unique<OfficeArtUnknownRecord>(rec->header);
    carried->readAt = rec->readAt;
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

// The kinds of fixed fields of drawing records.
constexpr unsigned kFixedKinds[] = {0xF008, 0xF009, 0xF00A, 0xF00F, 0xF010, 0xF012, 0xF014, 0xF017, 0xF11D, 0xF11E};

// The length of the fields of a kind of fixed fields (an FSP's 8 bytes, a
// client anchor's 18); 0 for any other type.
std::uint32_t fixedLengthOf(unsigned recType)
{
    static const auto lengths = [] {
        std::vector<std::pair<unsigned, std::uint32_t>> table;
        for (unsigned type : kFixedKinds) table.emplace_back(type, makeOfficeArtKind(type)->fixedLength());
        return table;
    }();
    for (const auto& entry : lengths)
        if (entry.first == recType) return entry.second;
    return 0;
}

// Where a kind of record stands among the records of its container, as
// the format orders them (the drawing's own record first, a shape's group
// rectangle and its own record before its properties and anchors); -1 for
// a kind of no fixed place.
int rankOf(unsigned recType) noexcept
{
    static const unsigned kOrder[] = {0xF008, 0xF118, 0xF009, 0xF00A, 0xF00B, 0xF121, 0xF122, 0xF11D,
                                      0xF00F, 0xF010, 0xF011, 0xF00D, 0xF012, 0xF014, 0xF017};
    for (std::size_t i = 0; i < std::size(kOrder); ++i)
        if (kOrder[i] == recType) return static_cast<int>(i);
    return -1;
}

// The record object of the one kind of fixed fields that the place takes,
// that may stand after the records the list holds, and whose fields a
// record of the header's length holds exactly, its header that kind's (the
// instance as read where the kind leaves it free); null when no kind or
// more than one is so.
std::unique_ptr<OfficeArtRecordBase> kindHeld(unsigned place, const OfficeArtRecordHeader& h,
                                              const std::vector<std::unique_ptr<OfficeArtRecordBase>>& items)
{
    if (h.recLen() == 0) return nullptr;
    int held = -1;
    for (const auto& item : items) held = std::max(held, rankOf(item->header.recType()));
    unsigned found = 0;
    for (unsigned type : kFixedKinds) {
        if (!(officeArtPlacesOf(type) & place) || rankOf(type) <= held || fixedLengthOf(type) != h.recLen()) continue;
        if (found) return nullptr;
        found = type;
    }
    if (!found) return nullptr;
    std::unique_ptr<OfficeArtRecordBase> kind = makeOfficeArtKind(found);
    const unsigned instance = kind->header.recInstance();
    kind->header.setRecInstance(h.recInstance());
    if (!kind->checkHeader()) kind->header.setRecInstance(instance);
    return kind;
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
    return readOn(in, end, place, ctx);
}

std::size_t OfficeArtChildren::readOn(ByteReader& in, std::size_t end, unsigned place, const OfficeArtReadContext& ctx)
{
    OfficeArtReadContext inner = ctx;
    ++inner.depth;
    inner.holder = place;
    if (place == kOfficeArtInSpgr) ++inner.groups;
    // The top of a drawing's records has no length to run past: it takes
    // every record.
    const unsigned holds = place == kOfficeArtTop ? kOfficeArtAnywhere : place;
    const std::uint8_t* data = in.data();
    const std::size_t size = in.size();
    std::size_t at = in.pos();
    // Where the list's first record begins (at the top: the drawing's
    // container), and whether the records after it failed to read as its own.
    const std::size_t containerAt = at;
    bool containerFailed = false;
    // What a group's place says of the shape read: the first record of a
    // group's list is the group's own shape, a member of the group that
    // holds the group; the records after it are the group's members,
    // placed in its rectangle (that of its own shape). A shape's records
    // take what their shape's place says.
    const bool fresh = items.empty();
    auto placeOf = [&]() {
        if (place == kOfficeArtInSp) return;
        inner.groupShape = place == kOfficeArtInSpgr && fresh && at == containerAt;
        if (place != kOfficeArtInSpgr || inner.groupShape) return;
        const auto* own = items.empty() ? nullptr : dynamic_cast<const OfficeArtSpContainer*>(items.front().get());
        const auto* rect = own ? own->children.find<OfficeArtFSPGR>() : nullptr;
        inner.groupRect = rect ? &rect->rect : nullptr;
    };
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
    // Sheet drawings: where the record at `pos` stands among the bytes
    // read.
    auto readAt = [&](std::size_t pos) {
        return ctx.origin ? static_cast<std::size_t>(data + pos - ctx.origin) : static_cast<std::size_t>(-1);
    };
    while (size - at >= 8) {
        placeOf();
        OfficeArtRecordHeader h;
        ByteReader head(data + at, 8);
        h.read(head);
        // A record of a kind that holds no records whose header marks it as
        // a container (a recVer of 0xF) is a container whose type says a
        // leaf: it stands in no place, but after the drawing's container,
        // where the top takes every record for the container. Nor does a
        // record of a type the engine does not know in a group, which holds
        // shapes and groups alone.
        const bool leaf = officeArtPlaceOf(h.recType()) == 0;
        const bool known = officeArtPlacesOf(h.recType()) != kOfficeArtAnywhere;
        const bool afterTop = place == kOfficeArtTop && !items.empty();
        const unsigned places =
            (leaf && h.recVer() == 0xF && known && !afterTop) || (place == kOfficeArtInSpgr && !known)
                ? 0u
                : officeArtPlacesOf(h.recType());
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
            // here, where its own length ends at a record of the list (or
            // the list's end); otherwise it makes the list fail. It reads
            // as the holder's next one where its holder takes its kind and
            // it ends where the holder's next record begins, unless a
            // record of the list that its length still spans begins there
            // (a group typed as the solver between two shapes).
            const bool sibling = (places & ctx.holder) && holderEndsAt(recordEnd) &&
                                 !(recordEnd < end && holderRecordAt(data, recordEnd, size, holds));
            if (!ctx.units || !ctx.lengthWhole || !holderEndsAt(end) || sibling) {
                end = at;
                break;
            }
            const std::string why = failureOf(h.recType());
            if (recordEnd > end || !memberEndsAt(recordEnd)) throw xlerror(why);
            ByteReader member(data, static_cast<std::size_t>(recordEnd), why);
            member.seek(at);
            // It is read as the one kind of fixed fields of this place whose
            // fields it holds exactly, where the list holds none of that
            // kind yet (an FSP typed as a group, an anchor typed as a
            // shape): written so from then on.
            if (std::unique_ptr<OfficeArtRecordBase> kind = kindHeld(place, h, items)) {
                member.skip(8);
                ByteReader body(member.take(h.recLen()), h.recLen(), kind->errorText());
                kind->readBody(body, inner);
                kind->absent = 0;
                kind->recomputeLength = 0;
                kind->readAt = readAt(at);
                kind->noteRepair(ctx, data + at, h.recLen(), h.recType());
                items.push_back(std::move(kind));
                at = static_cast<std::size_t>(recordEnd);
                continue;
            }
            // Otherwise it is carried as read, unless its header marks it
            // as a container of a kind this place does not take (a group
            // typed as the blip store): a copy that carried it would hold a
            // container that does not read. Such a member of a shape makes
            // the shape fail; one of a group or of the drawing's container
            // is a shape or group among its siblings, and goes alone with
            // its objects, its own length bounding it, as a member that
            // does not read goes.
            if (h.recVer() == 0xF && !leaf) {
                if (place == kOfficeArtInSp) throw xlerror(why);
                ctx.units->push_back({data + at, data + recordEnd, why, nullptr});
                at = static_cast<std::size_t>(recordEnd);
                continue;
            }
            auto carried = std::make_unique<OfficeArtUnknownRecord>(h);
            carried->readAt = readAt(at);
            carried->read(member, inner);
            if (place != kOfficeArtInSp) ctx.units->push_back({data + at, data + recordEnd, why, carried.get()});
            items.push_back(std::move(carried));
            at = static_cast<std::size_t>(recordEnd);
            continue;
        }
        if (ctx.units && afterTop) {
            // A sheet's drawing is its drawing container, and the records
            // after it are the container's: its lengths claimed less than
            // its records hold. The containers at its end have taken those
            // of their kinds (the last shape its client data or text box);
            // the others are read as the container's own records are, as
            // if its length ran on to the end of the records, so that the
            // copy reads as this load. Where the container keeps bytes of
            // its own after its records, or does not read them (one runs
            // past the end of the records), they stand outside it, where no
            // reader looks for them, and go one by one (the container is
            // not asked again, so that no record is read twice).
            auto* container = dynamic_cast<OfficeArtContainerBase*>(items.back().get());
            if (container && container->extra.empty() && !containerFailed) {
                OfficeArtReadContext own = inner;
                own.holderEnd = end;
                own.lengthWhole = true;
                std::vector<std::unique_ptr<OfficeArtRecordBase>>& held = container->children.items;
                const std::size_t heldBefore = held.size();
                const OfficeArtLengths noted = ctx.lengths ? *ctx.lengths : OfficeArtLengths();
                const OfficeArtRepairs repairsNoted = ctx.repairs ? *ctx.repairs : OfficeArtRepairs();
                const std::size_t unitsBefore = ctx.units->size();
                in.seek(at);
                try {
                    container->children.readOn(in, end, officeArtPlaceOf(container->header.recType()), own);
                } catch (const xlerror&) {
                    held.resize(heldBefore);
                    if (ctx.lengths) *ctx.lengths = noted;
                    if (ctx.repairs) *ctx.repairs = repairsNoted;
                    ctx.units->resize(unitsBefore);
                    in.seek(at);
                    containerFailed = true;
                }
                if (in.pos() > at) {
                    if (ctx.lengths) ctx.lengths->note(container->className(), data + containerAt);
                    at = in.pos();
                    continue;
                }
            }
            const std::size_t to = recordEnd > size ? size : static_cast<std::size_t>(recordEnd);
            ctx.units->push_back({data + at, data + to, failureOf(h.recType()), nullptr});
            at = to;
            continue;
        }
        // A record that is no container and runs past the length is cut at
        // the length where the list ends as its holder reads it (the holder's
        // next record begins there, or the holder ends): the record claims
        // more than it holds. Otherwise the length claimed less than the
        // records hold, and the record is read whole. A container is read
        // to what its own records hold.
        std::size_t limit = size;
        const bool container = officeArtPlaceOf(h.recType()) != 0;
        if (!container && at < end && recordEnd > end && holderEndsAt(end)) limit = end;
        ByteReader member(data, limit, "error in record OfficeArtRecord");
        member.seek(at);
        // A record of fixed fields whose length claims fewer bytes than
        // they take, where its fields are followed by a record of this
        // place (or the list's end) and its length by none, is read whole:
        // its length claimed less than it holds.
        const std::uint32_t fixed = fixedLengthOf(h.recType());
        const bool claimsLess = h.recLen() < fixed && std::uint64_t(at) + 8 + fixed <= limit &&
                                memberEndsAt(std::uint64_t(at) + 8 + fixed) && !memberEndsAt(recordEnd);
        if (claimsLess) h.setRecLen(fixed);
        std::unique_ptr<OfficeArtRecordBase> rec = makeOfficeArtRecord(h);
        rec->readAt = readAt(at);
        const OfficeArtLengths noted = ctx.lengths ? *ctx.lengths : OfficeArtLengths();
        const OfficeArtRepairs repairsNoted = ctx.repairs ? *ctx.repairs : OfficeArtRepairs();
        const std::size_t unitsBefore = ctx.units ? ctx.units->size() : 0;
        inner.holderEnd = end;
        try {
            if (claimsLess) {
                member.skip(8);
                ByteReader body(member.take(fixed), fixed, rec->errorText());
                rec->readBody(body, inner);
                rec->absent = 0;
                rec->recomputeLength = 0;
                if (ctx.lengths) ctx.lengths->note(rec->className(), data + at);
            } else if (h.recVer() == 0xF || !dynamic_cast<OfficeArtContainerBase*>(rec.get())) {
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
            if (ctx.repairs) *ctx.repairs = repairsNoted;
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
