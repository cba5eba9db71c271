#include "xls/officeart/msodrawing.h"

#include <algorithm>
#include <cassert>
#include <iterator>
#include <set>

#include "xls/bof_eof.h"
#include "xls/officeart/officeart_group.h"

namespace celvo {

namespace {

constexpr const char* kSizeError = "MsoDrawing size is incorrect";

void gatherPieces(RecordCursor& rec, std::vector<std::uint8_t>& bytes, std::vector<std::size_t>& pieces)
{
    do {
        std::vector<std::uint8_t> piece = rec.rest();
        pieces.push_back(piece.size());
        bytes.insert(bytes.end(), piece.begin(), piece.end());
    } while (rec.tryContinue());
}

// True while the drawing's records still claim more bytes than were read.
bool incomplete(const std::vector<std::uint8_t>& bytes)
{
    return bytes.size() >= 8 && bytes.size() - 8 < getU32(bytes.data() + 4);
}

// The records read, wherever they stand, with where their headers stood.
void collectHeads(const OfficeArtChildren& list, std::vector<std::pair<std::size_t, OfficeArtRecordBase*>>& found)
{
    for (const auto& p : list.items) {
        if (p->readAt != static_cast<std::size_t>(-1)) found.emplace_back(p->readAt, p.get());
        if (auto* c = dynamic_cast<const OfficeArtContainerBase*>(p.get())) collectHeads(c->children, found);
    }
}

// Removes the records given from the tree, wherever they stand.
void removeRecords(OfficeArtChildren& list, const std::set<const OfficeArtRecordBase*>& gone)
{
    auto& items = list.items;
    items.erase(std::remove_if(items.begin(), items.end(), [&](const auto& p) { return gone.count(p.get()) != 0; }),
                items.end());
    for (auto& p : items)
        if (auto* c = dynamic_cast<OfficeArtContainerBase*>(p.get())) removeRecords(c->children, gone);
}

// Writes bytes as a record and CONTINUE records cut at the given lengths.
std::size_t writePieces(BiffOutput& out, std::uint16_t id, const std::uint8_t* data,
                        const std::vector<std::size_t>& pieces)
{
    std::size_t written = 0;
    for (std::size_t n : pieces) {
        written += out.writeRecordHeader(id, static_cast<std::uint16_t>(n));
        out.writeBytes(data, n);
        data += n;
        written += n;
        id = kContinueId;
    }
    return written;
}

std::vector<std::size_t> layoutFor(std::size_t length, const std::vector<std::size_t>& recorded)
{
    std::size_t sum = 0;
    for (std::size_t n : recorded) sum += n;
    if (!recorded.empty() && sum == length) return recorded;
    return cutIntoPieces(length, {}, kMaxRecordData);
}

}  // namespace

DrawingBlock::DrawingBlock(const DrawingBlock& other) : recordId(other.recordId), pieces(other.pieces)
{
    objects.reserve(other.objects.size());
    for (const auto& o : other.objects) objects.push_back(o->clone());
}

DrawingBlock& DrawingBlock::operator=(const DrawingBlock& other)
{
    if (this != &other) {
        DrawingBlock copy(other);
        *this = std::move(copy);
    }
    return *this;
}

std::size_t MsoDrawing::read(RecordCursor& first, BiffInput& in)
{
    // A drawing met again after other records goes on from what it holds.
    std::vector<std::uint8_t> bytes;
    std::vector<std::size_t> starts;
    if (!pending_.empty()) {
        bytes.swap(pending_);
        starts.swap(pendingStarts_);
    } else if (!records_.items.empty() || !trailing_.empty()) {
        ArtWriter w;
        records_.write(w);
        w.bytes(trailing_);
        bytes = std::move(w.buffer());
        for (const auto& b : w.blocks()) starts.push_back(b.second);
        std::sort(starts.begin(), starts.end());
    }

    std::size_t total = 0;
    // The records are read through a cursor of this reader's own: the first
    // record's bytes are all taken (gathered whole below), so its cursor
    // holds nothing past its fields.
    RecordCursor rec = first;
    first.skip(first.remaining());
    for (;;) {
        // The first record of a drawing begins with its container's
        // header; the records after it go on with its bytes wherever they
        // cut them.
        if (bytes.empty() && rec.length() < 8) throw xlerror(kSizeError);
        blocks_.emplace_back();
        DrawingBlock& block = blocks_.back();
        block.recordId = rec.id();
        block.at = rec.pieceOffset();
        starts.push_back(bytes.size());
        std::size_t before = bytes.size();
        gatherPieces(rec, bytes, block.pieces);
        total += bytes.size() - before;

        for (;;) {
            std::uint16_t id = in.peekRecordId();
            std::unique_ptr<ObjBase> obj;
            if (id == Obj::kId)
                obj = std::make_unique<Obj>();
            else if (id == TextObject::kId)
                obj = std::make_unique<TextObject>();
            else if (id == kContinueId && !incomplete(bytes))
                obj = std::make_unique<ContinueRec>();
            else if (id == Bof::kId)
                obj = std::make_unique<ChartSheet>();
            else
                break;
            RecordCursor next = in.next();
            total += 4 + obj->read(next, in);
            block.objects.push_back(std::move(obj));
        }
        std::uint16_t id = in.peekRecordId();
        if (id != kId && !(id == kContinueId && incomplete(bytes))) break;
        rec = in.next();
        total += 4;
    }
    if (in.peekRecordId() == kSelectionId) {
        RecordCursor sel = in.next();
        std::vector<std::uint8_t> selBytes;
        selectionPieces_.clear();
        gatherPieces(sel, selBytes, selectionPieces_);
        total += 4 + selBytes.size();
        ByteReader reader(selBytes, "error in record OfficeArtFDGSL");
        if (selection.read(reader) == 0 || !reader.atEnd()) throw xlerror("error in record OfficeArtFDGSL");
        selectionMissing = false;
    }

    empty_ = false;
    if (incomplete(bytes)) {
        pending_.swap(bytes);
        pendingStarts_.swap(starts);
    } else {
        parse(bytes, starts);
    }
    return total;
}

void MsoDrawing::passRun(BiffInput& in, std::vector<std::unique_ptr<ObjBase>>* objects)
{
    for (;;) {
        const std::uint16_t id = in.peekRecordId();
        if (id == Bof::kId) {
            std::size_t depth = 0;
            do {
                const std::uint16_t inner = in.next().id();
                if (inner == Bof::kId) ++depth;
                if (inner == Eof::kId) --depth;
            } while (depth > 0 && !in.eof());
        } else if (objects && (id == Obj::kId || id == TextObject::kId)) {
            // An object that does not read is passed over with the records
            // it took; the CONTINUE records left of it are passed below.
            RecordCursor rec = in.next();
            std::unique_ptr<ObjBase> object;
            if (id == Obj::kId)
                object = std::make_unique<Obj>();
            else
                object = std::make_unique<TextObject>();
            try {
                object->read(rec, in);
                objects->push_back(std::move(object));
            } catch (const xlerror&) {
            }
        } else if (id == kId || id == kContinueId || id == Obj::kId || id == TextObject::kId || id == kSelectionId) {
            in.next();
        } else {
            return;
        }
    }
}

void MsoDrawing::finishRead()
{
    if (pending_.empty()) return;
    parse(pending_, pendingStarts_);  // a failure leaves the drawing as it was
    pending_.clear();
    pendingStarts_.clear();
}

void MsoDrawing::parse(const std::vector<std::uint8_t>& bytes, const std::vector<std::size_t>& starts)
{
    OfficeArtLengths lengths;
    OfficeArtRepairs repairs;
    std::vector<OfficeArtUnit> units;
    OfficeArtReadContext ctx;
    ctx.origin = bytes.data();
    ctx.lengths = &lengths;
    ctx.units = &units;
    ctx.repairs = &repairs;
    ByteReader reader(bytes, kSizeError);
    OfficeArtChildren records;
    records.read(reader, bytes.size(), kOfficeArtTop, ctx);
    std::vector<std::uint8_t> trailing = reader.bytes(reader.remaining());
    if (starts.size() != blocks_.size()) throw xlerror(kSizeError);

    // The parts that did not read, as offsets of the bytes. A part carried
    // as read goes too where an object hangs on it (an MSODRAWING record
    // whose objects follow it ends inside it) or where an MSODRAWING record
    // begins inside it: an object is bound to the shape whose records its
    // MSODRAWING record ends with, and such a part is no shape the drawing
    // can place.
    const std::size_t blockCount = starts.size();
    std::vector<const DrawingBlock*> block;
    for (const DrawingBlock& b : blocks_) block.push_back(&b);
    auto blockEnd = [&](std::size_t k) { return k + 1 < starts.size() ? starts[k + 1] : bytes.size(); };
    struct Span {
        std::size_t from, to;
        const OfficeArtUnit* unit;
    };
    // The ends of the MSODRAWING records, in order, and how many of those
    // before each carry objects: a part is found among them by bisection.
    std::vector<std::size_t> ends, withObjects(1, 0);
    for (std::size_t k = 0; k < blockCount; ++k) {
        ends.push_back(blockEnd(k));
        withObjects.push_back(withObjects.back() + (block[k]->objects.empty() ? 0 : 1));
    }
    std::vector<Span> dropped;
    std::set<const OfficeArtRecordBase*> droppedRecords;
    for (const OfficeArtUnit& u : units) {
        const Span span{static_cast<std::size_t>(u.from - bytes.data()), static_cast<std::size_t>(u.to - bytes.data()),
                        &u};
        bool goes = u.carried == nullptr;
        if (!goes) {
            const auto begins = std::upper_bound(starts.begin(), starts.end(), span.from);
            const std::size_t first =
                static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), span.from) - ends.begin());
            const std::size_t last =
                static_cast<std::size_t>(std::upper_bound(ends.begin(), ends.end(), span.to) - ends.begin());
            goes = (begins != starts.end() && *begins < span.to) ||
                   (last > first && withObjects[last] > withObjects[first]);
        }
        if (!goes) continue;
        dropped.push_back(span);
        if (u.carried) droppedRecords.insert(u.carried);
    }
    std::sort(dropped.begin(), dropped.end(), [](const Span& a, const Span& b) { return a.from < b.from; });
    auto droppedAt = [&](std::size_t offset) {
        auto it = std::upper_bound(dropped.begin(), dropped.end(), offset,
                                   [](std::size_t o, const Span& s) { return o < s.from; });
        return it != dropped.begin() && offset < std::prev(it)->to;
    };
    if (!droppedRecords.empty()) removeRecords(records, droppedRecords);
    // A drawing whose group of shapes went has no shape left to keep: it
    // does not read, as the group did not.
    if (!dropped.empty()) {
        const auto* dg = records.find<OfficeArtDgContainer>();
        if (!dg || !dg->group()) throw xlerror(dropped.front().unit->why);
    }

    // The drawing's records are one stream, however the MSODRAWING records
    // cut it: each begins at the first record kept at or after where it
    // began (the next record's header where it began inside a record, or
    // inside a part that goes), the bytes before that going on with the
    // record before it. One that keeps no record of its own (its bytes all
    // before the next one's record, or after the last record) goes, its
    // objects after those of the record before it: they stay among the
    // same records' bytes.
    std::vector<std::pair<std::size_t, OfficeArtRecordBase*>> heads;
    collectHeads(records, heads);
    std::sort(heads.begin(), heads.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<OfficeArtRecordBase*> head(blockCount, nullptr);
    for (std::size_t k = 0; k < blockCount; ++k) {
        const auto it = std::lower_bound(heads.begin(), heads.end(), starts[k],
                                         [](const auto& h, std::size_t offset) { return h.first < offset; });
        if (it != heads.end()) head[k] = it->second;
    }
    // The first MSODRAWING record begins with the drawing's container: one
    // whose records do not begin there holds no drawing.
    if (blockCount == 0 || !head[0] || head[0]->readAt != starts[0]) throw xlerror(kSizeError);
    auto keeps = [&](std::size_t k) { return head[k] && (k + 1 == blockCount || head[k + 1] != head[k]); };

    // From here on the drawing takes what was read. The objects of an
    // MSODRAWING record that ends inside a part that goes go with it.
    std::vector<DroppedShape> shapes;
    for (const Span& span : dropped) {
        const auto after = std::upper_bound(starts.begin(), starts.end(), span.from);
        const std::size_t k = after == starts.begin() ? 0 : static_cast<std::size_t>(after - starts.begin()) - 1;
        shapes.push_back({block[k]->at, span.unit->why});
    }
    bool moved = false;
    DrawingBlock* previous = nullptr;
    std::size_t k = 0;
    for (DrawingBlock& b : blocks_) {
        const std::size_t last = blockEnd(k);
        if (last > starts[k] && droppedAt(last - 1)) {
            for (auto& o : b.objects) droppedObjects_.objects.push_back(std::move(o));
            b.objects.clear();
        }
        if (head[k] && head[k]->readAt != starts[k]) moved = true;
        if (!keeps(k) && previous) {
            for (auto& o : b.objects) previous->objects.push_back(std::move(o));
            b.objects.clear();
            moved = true;
        } else {
            previous = &b;
        }
        ++k;
    }
    for (auto& h : heads) h.second->blockStart = -1;
    for (k = 0; k < blockCount; ++k)
        if (keeps(k)) head[k]->blockStart = static_cast<int>(k);
    records_ = std::move(records);
    trailing_ = std::move(trailing);
    if (moved || !dropped.empty()) renumberBlocks();
    if (!dropped.empty()) {
        updateCounts();
        droppedShapes_.insert(droppedShapes_.end(), shapes.begin(), shapes.end());
    }
    // A drawing read again after other records counts what its first read
    // found too: that read's records are now written with their lengths.
    if (lengths.count > 0) {
        if (lengths_.count == 0) lengths_.first = lengths.first;
        lengths_.count += lengths.count;
        lengths_.firstAt = nullptr;
    }
    if (repairs.count > 0) {
        if (repairs_.count == 0) repairs_ = repairs;
        else repairs_.count += repairs.count;
        repairs_.firstAt = nullptr;
    }
}

std::size_t MsoDrawing::write(BiffOutput& out) const
{
    if (empty_) return 0;
    ArtWriter w;
    if (!pending_.empty()) {
        // A drawing whose records never completed: written only if they parse.
        MsoDrawing parsed(*this);
        parsed.finishRead();
        return parsed.write(out);
    }
    records_.write(w);
    // The drawing is its container: no record stands outside it, and each
    // container claims the records it holds (OfficeArtRecordBase::write).
    assert(records_.items.size() <= 1 && w.size() == records_.size());
    w.bytes(trailing_);
    const std::vector<std::uint8_t>& bytes = w.buffer();
    std::vector<std::size_t> offsets(blocks_.size(), bytes.size() + 1);
    for (const auto& b : w.blocks())
        if (b.first >= 0 && static_cast<std::size_t>(b.first) < offsets.size()) offsets[b.first] = b.second;
    for (std::size_t i = 0; i < offsets.size(); ++i)
        if (offsets[i] > bytes.size() || (i > 0 && offsets[i] <= offsets[i - 1]) || (i == 0 && offsets[0] != 0))
            throw xlerror(kSizeError);

    std::size_t written = 0, i = 0;
    for (const DrawingBlock& block : blocks_) {
        std::size_t from = offsets[i];
        std::size_t to = i + 1 < offsets.size() ? offsets[i + 1] : bytes.size();
        written += writePieces(out, block.recordId, bytes.data() + from, layoutFor(to - from, block.pieces));
        for (const auto& o : block.objects) written += o->write(out);
        ++i;
    }
    if (!selectionMissing) {
        ArtWriter s;
        selection.write(s);
        written += writePieces(out, kSelectionId, s.buffer().data(), layoutFor(s.size(), selectionPieces_));
    }
    return written;
}

std::vector<OfficeArtSpContainer*> MsoDrawing::shapes() const
{
    std::vector<OfficeArtSpContainer*> list;
    const OfficeArtDgContainer* dg = dgContainer();
    const OfficeArtSpgrContainer* group = dg ? dg->group() : nullptr;
    if (!group) return list;
    for (const auto& p : group->children.items)
        if (auto* sp = dynamic_cast<OfficeArtSpContainer*>(p.get())) list.push_back(sp);
    return list;
}

std::vector<OfficeArtSpContainer*> MsoDrawing::pictures() const
{
    std::vector<OfficeArtSpContainer*> list;
    for (OfficeArtSpContainer* sp : shapes())
        if (sp->isPicture()) list.push_back(sp);
    return list;
}

std::uint16_t MsoDrawing::maxObjectId() const
{
    std::uint16_t best = 0;
    for (const DrawingBlock& b : blocks_)
        for (const auto& o : b.objects)
            if (auto* obj = dynamic_cast<const Obj*>(o.get())) best = std::max(best, obj->id);
    return best;
}

// ------------------------------------------------------------ record kinds

std::unique_ptr<OfficeArtRecordBase> makeOfficeArtKind(unsigned recType)
{
    std::unique_ptr<OfficeArtRecordBase> rec;
    switch (recType) {
    case 0xF000: rec = std::make_unique<OfficeArtDggContainer>(); break;
    case 0xF001: rec = std::make_unique<OfficeArtBStoreContainer>(); break;
    case 0xF002: rec = std::make_unique<OfficeArtDgContainer>(); break;
    case 0xF003: rec = std::make_unique<OfficeArtSpgrContainer>(); break;
    case 0xF004: rec = std::make_unique<OfficeArtSpContainer>(); break;
    case 0xF005: rec = std::make_unique<OfficeArtSolverContainer>(); break;
    case 0xF006: rec = std::make_unique<OfficeArtFDGGBlock>(); break;
    case 0xF007: rec = std::make_unique<OfficeArtFBSE>(); break;
    case 0xF008: rec = std::make_unique<OfficeArtFDG>(); break;
    case 0xF009: rec = std::make_unique<OfficeArtFSPGR>(); break;
    case 0xF00A: rec = std::make_unique<OfficeArtFSP>(); break;
    case 0xF00B: rec = std::make_unique<OfficeArtFOPT>(); break;
    case 0xF00D: rec = std::make_unique<OfficeArtClientTextbox>(); break;
    case 0xF00F: rec = std::make_unique<OfficeArtChildAnchor>(); break;
    case 0xF010: rec = std::make_unique<OfficeArtClientAnchorSheet>(); break;
    case 0xF011: rec = std::make_unique<OfficeArtClientData>(); break;
    case 0xF012: rec = std::make_unique<OfficeArtFConnectorRule>(); break;
    case 0xF014: rec = std::make_unique<OfficeArtFArcRule>(); break;
    case 0xF017: rec = std::make_unique<OfficeArtFCalloutRule>(); break;
    case 0xF01A: rec = std::make_unique<OfficeArtBlipEMF>(); break;
    case 0xF01B: rec = std::make_unique<OfficeArtBlipWMF>(); break;
    case 0xF01C: rec = std::make_unique<OfficeArtBlipPICT>(); break;
    case 0xF01D:
    case 0xF02A: rec = std::make_unique<OfficeArtBlipJPEG>(); break;
    case 0xF01E: rec = std::make_unique<OfficeArtBlipPNG>(); break;
    case 0xF01F: rec = std::make_unique<OfficeArtBlipDIB>(); break;
    case 0xF029: rec = std::make_unique<OfficeArtBlipTIFF>(); break;
    case 0xF118: rec = std::make_unique<OfficeArtFRITContainer>(); break;
    case 0xF119: rec = std::make_unique<OfficeArtFDGSL>(); break;
    case 0xF11A: rec = std::make_unique<OfficeArtColorMRUContainer>(); break;
    case 0xF11D: rec = std::make_unique<OfficeArtFPSPL>(); break;
    case 0xF11E: rec = std::make_unique<OfficeArtSplitMenuColorContainer>(); break;
    case 0xF121: rec = std::make_unique<OfficeArtSecondaryFOPT>(); break;
    case 0xF122: rec = std::make_unique<OfficeArtTertiaryFOPT>(); break;
    default: break;
    }
    return rec;
}

std::unique_ptr<OfficeArtRecordBase> makeOfficeArtRecord(const OfficeArtRecordHeader& h)
{
    std::unique_ptr<OfficeArtRecordBase> rec = makeOfficeArtKind(h.recType());
    if (rec) {
        rec->header = h;
        if (rec->takesHeader()) return rec;
    }
    return std::make_unique<OfficeArtUnknownRecord>(h);
}

}  // namespace celvo
