/*
 * Reads and writes the OfficeArt records of a workbook's drawing group: picture records (blips),
 * their blip store entries, the cluster, colour and property records, and the container that holds
 * them all. A picture is stored without any placeable metafile or bitmap file header, is hashed
 * with MD4, and reports its width and height from its own bytes. The container joins the data of
 * its MSODRAWINGGROUP and CONTINUE records into one buffer before parsing and remembers how that
 * data was cut. On writing, it reuses that cut only while the total length is unchanged; otherwise
 * it cuts again at the units marked with endUnit.
 */
#include "xls/officeart/officeart_group.h"

#include <algorithm>
#include <cstdlib>

#include "platform/file.h"
#include "platform/text.h"

namespace celvo {

namespace {

// Big-endian reads, as PNG and JPEG store their sizes.
std::uint32_t getBE32(const std::uint8_t* p)
{
    return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
           (static_cast<std::uint32_t>(p[2]) << 8) | p[3];
}

unsigned getBE16(const std::uint8_t* p) { return (static_cast<unsigned>(p[0]) << 8) | p[1]; }

}  // namespace

// ------------------------------------------------------------ pictures

bool OfficeArtBlipBase::instanceIs(unsigned one, unsigned two, const char* message) const
{
    // The first instance gives true and the second false; any other instance throws with
    // `message`.
    unsigned inst = header.recInstance();
    if (inst == one) return true;
    if (inst == two) return false;
    throw xlerror(message);
}

std::uint32_t OfficeArtBlipBase::bodySize() const
{
    // Counts 16 bytes for uid1, 16 more when there is a second uid, then either the 34-byte
    // metafile header (cbSize, rcBounds, ptSize, cbSave, compression, filter) or the 1-byte tag.
    // For example, a single-uid bitmap of 1000 bytes with no extra bytes gives 16 + 1 + 1000 =
    // 1017.
    std::size_t n = 16 + (isSingleUid() ? 0 : 16) + (isMetafile() ? 34 : 1) + data.size() + extra.size();
    return static_cast<std::uint32_t>(n);
}

void OfficeArtBlipBase::assignPicture(const std::uint8_t* bytes, std::size_t n)
{
    // A metafile that starts with these four signature bytes loses its 22-byte placeable header.
    // The test needs more than 22 bytes, so an input of exactly 22 bytes is kept whole.
    static const std::uint8_t placeable[4] = {0xD7, 0xCD, 0xC6, 0x9A};
    if (n > 22 && std::equal(placeable, placeable + 4, bytes)) {
        bytes += 22;
        n -= 22;
    }
    // A bitmap file loses its 14-byte file header, so the stored data starts at the info header
    // that dibSize reads.
    if (n > 14 && bytes[0] == 'B' && bytes[1] == 'M') {
        bytes += 14;
        n -= 14;
    }
    data.assign(bytes, bytes + n);
    // The uid, cbSize and cbSave all describe the stored bytes, not the bytes passed in. The
    // record is then marked present, with its length to be recomputed.
    uid1 = md4(data.data(), data.size());
    cbSize = cbSave = static_cast<std::uint32_t>(data.size());
    absent = 0;
    recomputeLength = 1;
}

void OfficeArtBlipBase::readFields(ByteReader& in, const OfficeArtReadContext&)
{
    // Reads the fields in the order writeFields writes them; every byte after the fixed fields is
    // picture data.
    bool single = isSingleUid();
    in.bytes(uid1.data(), 16);
    if (!single) in.bytes(uid2.data(), 16);
    if (isMetafile()) {
        cbSize = in.u32();
        for (auto& v : rcBounds) v = in.i32();
        for (auto& v : ptSize) v = in.i32();
        cbSave = in.u32();
        compression = in.u8();
        filter = in.u8();
    } else {
        tag = in.u8();
    }
    data = in.bytes(in.remaining());
}

void OfficeArtBlipBase::writeFields(ArtWriter& out) const
{
    bool single = isSingleUid();
    // Each uid and the fixed header are closed as separate units. The picture data is written
    // without a unit of its own.
    std::size_t start = out.size();
    out.bytes(uid1.data(), 16);
    out.endUnit(start);
    if (!single) {
        start = out.size();
        out.bytes(uid2.data(), 16);
        out.endUnit(start);
    }
    start = out.size();
    if (isMetafile()) {
        out.u32(cbSize);
        for (auto v : rcBounds) out.u32(static_cast<std::uint32_t>(v));
        for (auto v : ptSize) out.u32(static_cast<std::uint32_t>(v));
        out.u32(cbSave);
        out.u8(compression);
        out.u8(filter);
    } else {
        out.u8(tag);
    }
    out.endUnit(start);
    out.bytes(data);
}

std::uint32_t OfficeArtBlipPNG::pictureWidth() const
{
    // Reads the width at offset 16 and the height at offset 20, big-endian. Data shorter than 24
    // bytes gives 0.
    return data.size() >= 24 ? getBE32(data.data() + 16) : 0;
}

std::uint32_t OfficeArtBlipPNG::pictureHeight() const
{
    return data.size() >= 24 ? getBE32(data.data() + 20) : 0;
}

namespace {

// Width and height from a bitmap info header: the 12-byte core header has
// 16-bit fields; a top-down bitmap has a negative height.
void dibSize(const std::vector<std::uint8_t>& d, std::uint32_t& w, std::uint32_t& h)
{
    // Both sizes start at 0, so short data reports 0 × 0.
    w = h = 0;
    if (d.size() < 12) return;
    std::uint32_t headerSize = getU32(d.data());
    if (headerSize == 12) {
        w = getU16(d.data() + 4);
        h = getU16(d.data() + 6);
        return;
    }
    if (d.size() < 12) return;
    // Reads the 32-bit fields as signed and widens them to 64 bits before negating, so even the
    // lowest 32-bit value gives its magnitude without overflow. A top-down height of -100 gives
    // 100.
    std::int64_t sw = static_cast<std::int32_t>(getU32(d.data() + 4));
    std::int64_t sh = static_cast<std::int32_t>(getU32(d.data() + 8));
    w = static_cast<std::uint32_t>(sw < 0 ? -sw : sw);
    h = static_cast<std::uint32_t>(sh < 0 ? -sh : sh);
}

}  // namespace

std::uint32_t OfficeArtBlipDIB::pictureWidth() const
{
    std::uint32_t w, h;
    dibSize(data, w, h);
    return w;
}

std::uint32_t OfficeArtBlipDIB::pictureHeight() const
{
    std::uint32_t w, h;
    dibSize(data, w, h);
    return h;
}

OfficeArtBlipJPEG::OfficeArtBlipJPEG(const std::uint8_t* bytes, std::size_t n)
{
    // The data must be set before scanSize runs. Input that does not start with the JPEG start
    // marker throws "invalid jpg file".
    assignPicture(bytes, n);
    header.setRecInstance(0x46A);
    scanSize();
}

bool OfficeArtBlipJPEG::isSingleUid() const
{
    unsigned inst = header.recInstance();
    // Instances 0x46A and 0x6E2 carry one uid, and 0x46B and 0x6E3 carry two; any other instance
    // throws.
    if (inst == 0x46A || inst == 0x6E2) return true;
    if (inst == 0x46B || inst == 0x6E3) return false;
    throw xlerror(kMessage);
}

void OfficeArtBlipJPEG::scanSize()
{
    // Walks the segments after the FF D8 start marker. At an FF C0–C3 frame marker it reads the
    // height at p+5 and the width at p+7, if those bytes are there, and stops. At any other marker
    // it jumps 2 bytes plus the segment length, so a 16-byte segment at p = 2 moves p to 20.
    const std::size_t n = data.size();
    if (n < 2 || data[0] != 0xFF || data[1] != 0xD8) throw xlerror("invalid jpg file");
    std::size_t p = 2;
    while (p + 1 < n) {
        std::uint8_t m = data[p + 1];
        if (data[p] == 0xFF && m >= 0xC0 && m <= 0xC3) {
            if (p + 9 <= n) {
                height = static_cast<std::uint16_t>(getBE16(&data[p + 5]));
                width = static_cast<std::uint16_t>(getBE16(&data[p + 7]));
            }
            return;
        }
        // A length cut off by the end of the data ends the scan and leaves width and height
        // unchanged.
        if (p + 4 > n) return;
        p += 2 + getBE16(&data[p + 2]);
    }
}

void OfficeArtBlipJPEG::readFields(ByteReader& in, const OfficeArtReadContext& ctx)
{
    OfficeArtBlipBase::readFields(in, ctx);
    // A stored picture that is not a JPEG keeps its size unknown.
    try {
        scanSize();
    } catch (const xlerror&) {
        width = height = 0;
    }
}

std::vector<std::uint8_t> readPictureFile(const std::u16string& path)
{
    std::vector<std::uint8_t> bytes;
    // Throws when the whole file cannot be read.
    if (!readWholeFile(pathToNative(path), bytes)) throw xlerror("can't open file");
    return bytes;
}

// ------------------------------------------------------------ blip store

OfficeArtFBSE::OfficeArtFBSE(const OfficeArtFBSE& other)
    : OfficeArtRecord(other), btWin32(other.btWin32), btMacOS(other.btMacOS), rgbUid(other.rgbUid),
      tag(other.tag), blipSize(other.blipSize), cRef(other.cRef), foDelay(other.foDelay), unused1(other.unused1),
      unused2(other.unused2), unused3(other.unused3), nameBytes(other.nameBytes),
      blip(other.blip ? other.blip->clone() : nullptr)
{
}

OfficeArtFBSE& OfficeArtFBSE::operator=(const OfficeArtFBSE& other)
{
    // Copies into a local first, so a throw from cloning the blip leaves *this unchanged. The name
    // bytes and the blip are then swapped in.
    if (this != &other) {
        OfficeArtFBSE copy(other);
        OfficeArtRecordBase::operator=(copy);
        btWin32 = copy.btWin32;
        btMacOS = copy.btMacOS;
        rgbUid = copy.rgbUid;
        tag = copy.tag;
        blipSize = copy.blipSize;
        cRef = copy.cRef;
        foDelay = copy.foDelay;
        unused1 = copy.unused1;
        unused2 = copy.unused2;
        unused3 = copy.unused3;
        nameBytes.swap(copy.nameBytes);
        blip.swap(copy.blip);
    }
    return *this;
}

OfficeArtFBSE::OfficeArtFBSE(std::unique_ptr<OfficeArtBlipBase> picture)
{
    // `picture` must not be null. Both platform types and the instance take the blip type, and the
    // uid and size come from the picture.
    unsigned type = picture->blipType();
    btWin32 = btMacOS = static_cast<std::uint8_t>(type);
    header.setRecInstance(type);
    rgbUid = picture->uid1;
    blipSize = picture->size();
    blip = std::move(picture);
    absent = 0;
    recomputeLength = 1;
}

std::u16string OfficeArtFBSE::name() const
{
    std::u16string s;
    // Reads 16-bit units up to the first zero unit or the end; an odd trailing byte is ignored.
    for (std::size_t i = 0; i + 1 < nameBytes.size(); i += 2) {
        char16_t c = static_cast<char16_t>(getU16(&nameBytes[i]));
        if (c == 0) break;
        s.push_back(c);
    }
    return s;
}

std::uint32_t OfficeArtFBSE::bodySize() const
{
    // The 36 fixed bytes are 1+1+16+2+4+4+4+1+1+1+1.
    return static_cast<std::uint32_t>(36 + nameBytes.size() + (blip ? blip->size() : 0) + extra.size());
}

void OfficeArtFBSE::readFields(ByteReader& in, const OfficeArtReadContext& ctx)
{
    btWin32 = in.u8();
    btMacOS = in.u8();
    in.bytes(rgbUid.data(), 16);
    tag = in.u16();
    blipSize = in.u32();
    cRef = in.u32();
    foDelay = in.u32();
    unused1 = in.u8();
    const std::uint8_t cbName = in.u8();
    unused2 = in.u8();
    unused3 = in.u8();
    // Takes at most cbName bytes, as many as entriesHeld allows from what remains.
    nameBytes = in.bytes(entriesHeld(in, cbName, 1, ctx));
    blip.reset();
    if (in.remaining() >= 8) {
        // Peeks at the next header and seeks back, so the record's own read consumes that header.
        // A record that is not a picture stops here with its bytes unread.
        std::size_t at = in.pos();
        OfficeArtRecordHeader h;
        h.read(in);
        in.seek(at);
        auto rec = makeOfficeArtRecord(h);
        if (!dynamic_cast<OfficeArtBlipBase*>(rec.get())) return;  // kept in `extra`
        // A picture whose length runs past its entry is read to what the
        // entry holds, as any record is.
        OfficeArtReadContext inner = ctx;
        // The depth grows for the nested record. A read that returns 0 marks that record as
        // failed, but the record is still kept.
        ++inner.depth;
        if (rec->read(in, inner) == 0) rec->fail();
        blip = std::move(rec);
    }
}

void OfficeArtFBSE::writeFields(ArtWriter& out) const
{
    std::size_t start = out.size();
    out.u8(btWin32);
    out.u8(btMacOS);
    out.bytes(rgbUid.data(), 16);
    out.u16(tag);
    // With a blip and recomputeLength set, the size written is the blip's current one, not the
    // stored blipSize. cbName is written from the name's actual length, truncated to 8 bits.
    out.u32(blip && recomputeLength ? blip->size() : blipSize);
    out.u32(cRef);
    out.u32(foDelay);
    out.u8(unused1);
    out.u8(static_cast<std::uint8_t>(nameBytes.size()));
    out.u8(unused2);
    out.u8(unused3);
    out.endUnit(start);
    start = out.size();
    out.bytes(nameBytes);
    out.endUnit(start);
    if (blip) blip->write(out);
}

void OfficeArtFDGGBlock::readFields(ByteReader& in, const OfficeArtReadContext& ctx)
{
    spidMax = in.u32();
    cidcl = in.u32();
    cspSaved = in.u32();
    cdgSaved = in.u32();
    // cidcl counts the clusters and one more; a count of 0 counts none.
    const std::uint64_t counted = cidcl == 0 ? 0 : cidcl - 1;
    clusters.resize(entriesHeld(in, counted, 8, ctx));
    for (auto& c : clusters) {
        c.dgid = in.u32();
        c.cspidCur = in.u32();
    }
    // cidcl is rewritten to one more than the clusters actually read. For example, cidcl 5 with
    // only 20 bytes left reads 2 clusters, skips the 4 leftover bytes and sets cidcl to 3; a cidcl
    // of 0 becomes 1.
    if (clusters.size() != counted || cidcl == 0) {
        if (cidcl == 0) noteShort(ctx, in);
        // The bytes of a cluster cut short go with it.
        if (clusters.size() != counted) in.skip(in.remaining());
        cidcl = static_cast<std::uint32_t>(clusters.size() + 1);
    }
}

void OfficeArtFDGGBlock::writeFields(ArtWriter& out) const
{
    std::size_t start = out.size();
    out.u32(spidMax);
    out.u32(cidcl);
    out.u32(cspSaved);
    out.u32(cdgSaved);
    out.endUnit(start);
    for (const auto& c : clusters) {
        start = out.size();
        out.u32(c.dgid);
        out.u32(c.cspidCur);
        out.endUnit(start);
    }
}

void OfficeArtColorMRUContainer::readFields(ByteReader& in, const OfficeArtReadContext& ctx)
{
    // The instance holds the colour count, and each colour takes 4 bytes.
    const std::size_t n = entriesHeld(in, header.recInstance(), 4, ctx);
    colors.resize(n);
    for (auto& c : colors) c = in.u32();
    // The bytes of a colour cut short go with it, and the count is that of
    // the colours read.
    if (n != header.recInstance()) {
        in.skip(in.remaining());
        header.setRecInstance(static_cast<unsigned>(n));
    }
}

void OfficeArtColorMRUContainer::writeFields(ArtWriter& out) const
{
    for (std::uint32_t c : colors) {
        std::size_t start = out.size();
        out.u32(c);
        out.endUnit(start);
    }
}

void OfficeArtSplitMenuColorContainer::readFields(ByteReader& in, const OfficeArtReadContext&)
{
    // The colour array has a fixed size and no stored count.
    for (auto& c : colors) c = in.u32();
}

void OfficeArtSplitMenuColorContainer::writeFields(ArtWriter& out) const
{
    std::size_t start = out.size();
    for (std::uint32_t c : colors) out.u32(c);
    out.endUnit(start);
}

// ------------------------------------------------------------ drawing group

OfficeArtDggContainer::OfficeArtDggContainer()
{
    // A new group holds its members in file order, with the blip store marked present. The FDGG
    // block keeps its default absent state, which activate tests.
    absent = 0;
    recomputeLength = 1;
    children.items.push_back(std::make_unique<OfficeArtFDGGBlock>());
    auto store = std::make_unique<OfficeArtBStoreContainer>();
    store->absent = 0;
    children.items.push_back(std::move(store));
    children.items.push_back(std::make_unique<OfficeArtFOPT>());
    children.items.push_back(std::make_unique<OfficeArtTertiaryFOPT>());
    children.items.push_back(std::make_unique<OfficeArtColorMRUContainer>());
    children.items.push_back(std::make_unique<OfficeArtSplitMenuColorContainer>());
}

template <class T>
T& OfficeArtDggContainer::ensure()
{
    // Returns the member if it exists. Otherwise inserts a new one before the first member that
    // ranks later; types not in the list rank 6. For example, an FOPT (rank 2) added to [FDGG,
    // ColorMRU] goes between them.
    if (T* found = children.find<T>()) return *found;
    // Members in their file order.
    static const unsigned order[] = {0xF006, 0xF001, 0xF00B, 0xF122, 0xF11A, 0xF11E};
    auto rank = [](unsigned type) {
        for (unsigned i = 0; i < 6; ++i)
            if (order[i] == type) return i;
        return 6u;
    };
    unsigned mine = rank(T::kType);
    auto& items = children.items;
    auto at = items.begin();
    while (at != items.end() && rank((*at)->header.recType()) <= mine) ++at;
    auto rec = std::make_unique<T>();
    T& ref = *rec;
    items.insert(at, std::move(rec));
    return ref;
}

std::size_t OfficeArtDggContainer::pictureCount() const
{
    const OfficeArtBStoreContainer* store = blipStore();
    return store ? store->children.count<OfficeArtFBSE>() : 0;
}

OfficeArtFBSE* OfficeArtDggContainer::picture(std::size_t index) const
{
    const OfficeArtBStoreContainer* store = blipStore();
    if (!store) return nullptr;
    // Only FBSE children count toward the index; other children are skipped.
    for (const auto& p : store->children.items) {
        if (auto* e = dynamic_cast<OfficeArtFBSE*>(p.get())) {
            if (index == 0) return e;
            --index;
        }
    }
    return nullptr;
}

OfficeArtFBSE& OfficeArtDggContainer::pictureByIndex(std::size_t oneBased) const
{
    // The index is one-based, so 0 and any index past the last entry throw.
    OfficeArtFBSE* e = oneBased ? picture(oneBased - 1) : nullptr;
    if (!e) throw xlerror("pictureId is out of range");
    return *e;
}

bool OfficeArtDggContainer::activate()
{
    OfficeArtFDGGBlock& block = ensure<OfficeArtFDGGBlock>();
    if (!block.absent) return false;
    if (OfficeArtBStoreContainer* store = blipStore()) {
        if (store->children.items.empty()) store->absent = 1;
    }
    block.clusters.assign(block.cidcl ? block.cidcl - 1 : 0, OfficeArtFDGGBlock::Cluster());
    if (!block.clusters.empty()) block.clusters[0] = {1, 3};
    block.absent = 0;
    OfficeArtFOPT& props = ensure<OfficeArtFOPT>();
    props.clearProperties();
    props.addProperty(OfficeArtFOPTE(0x00BF, 0x08000041));
    props.addProperty(OfficeArtFOPTE(0x0181, 0x08000041));
    props.addProperty(OfficeArtFOPTE(0x01C0, 0x08000040));
    OfficeArtSplitMenuColorContainer& split = ensure<OfficeArtSplitMenuColorContainer>();
    const std::uint32_t colors[4] = {0x0800000D, 0x0800000C, 0x08000017, 0x100000F7};
    std::copy(colors, colors + 4, split.colors);
    split.absent = 0;
    recomputeLength = 1;
    return true;
}

std::size_t OfficeArtDggContainer::addPicture(std::unique_ptr<OfficeArtBlipBase> pic)
{
    // A loaded group keeps its bookkeeping and defaults.
    activate();
    // The store's instance is kept equal to its FBSE count. The returned value is the new entry's
    // zero-based index, one less than its one-based pictureId.
    OfficeArtBStoreContainer& store = ensure<OfficeArtBStoreContainer>();
    store.absent = 0;
    store.children.items.push_back(std::make_unique<OfficeArtFBSE>(std::move(pic)));
    std::size_t count = store.children.count<OfficeArtFBSE>();
    store.header.setRecInstance(static_cast<unsigned>(count));
    recomputeLength = 1;
    return count - 1;
}

void OfficeArtDggContainer::readRecords(RecordCursor& first, BiffInput& in)
{
    // Each piece's record id and length are recorded so that writeRecords can reproduce the same
    // record layout.
    pieces_.clear();
    trailing_.clear();
    std::vector<std::uint8_t> bytes;
    auto take = [&](RecordCursor& rec, std::uint16_t id) {
        std::vector<std::uint8_t> piece = rec.rest();
        pieces_.push_back({id, piece.size()});
        bytes.insert(bytes.end(), piece.begin(), piece.end());
        while (rec.tryContinue()) {
            piece = rec.rest();
            pieces_.push_back({kContinueId, piece.size()});
            bytes.insert(bytes.end(), piece.begin(), piece.end());
        }
    };
    take(first, first.id());
    // Some writers carry on in further MSODRAWINGGROUP records.
    while (bytes.size() >= 8 && bytes.size() - 8 < getU32(bytes.data() + 4) && in.peekRecordId() == kId) {
        RecordCursor next = in.next();
        take(next, next.id());
    }
    // Clears the children and lengths before parsing. A read that returns 0 fails the container,
    // and any bytes after the container are kept in trailing_ and written back unchanged.
    ByteReader reader(bytes, errorText());
    children.items.clear();
    lengths_ = OfficeArtLengths();
    OfficeArtReadContext ctx;
    ctx.lengths = &lengths_;
    if (read(reader, ctx) == 0) fail();
    trailing_ = reader.bytes(reader.remaining());
}

std::size_t OfficeArtDggContainer::writeRecords(BiffOutput& out) const
{
    ArtWriter w;
    write(w);
    w.bytes(trailing_);
    const std::vector<std::uint8_t>& bytes = w.buffer();
    std::vector<Piece> layout;
    std::size_t recorded = 0;
    for (const Piece& p : pieces_) recorded += p.length;
    // The recorded layout is reused only when its lengths add up to exactly the new size.
    // Otherwise the bytes are cut anew, the first piece taking the MSODRAWINGGROUP id and the rest
    // CONTINUE.
    if (!pieces_.empty() && recorded == bytes.size()) {
        layout = pieces_;
    } else {
        for (std::size_t n : cutIntoPieces(bytes.size(), w.units(), kMaxRecordData))
            layout.push_back({layout.empty() ? kId : kContinueId, n});
    }
    std::size_t at = 0, written = 0;
    for (const Piece& p : layout) {
        written += out.writeRecordHeader(p.id, static_cast<std::uint16_t>(p.length));
        out.writeBytes(bytes.data() + at, p.length);
        at += p.length;
        written += p.length;
    }
    // The count includes the record headers that writeRecordHeader reports.
    return written;
}

}  // namespace celvo
