// Edits of a sheet drawing made by the engine: a new drawing with its group
// and patriarch shape, shapes appended as MSODRAWING blocks of their own,
// comment shapes removed with their blocks, and the drawing's bookkeeping.
#include <algorithm>

#include "xls/officeart/msodrawing.h"

namespace celvo {

namespace {

// Calls f(record, parent) for every record of the tree in file order.
template <class F>
void walk(const OfficeArtChildren& list, OfficeArtContainerBase* parent, F&& f)
{
    // Pre-order: a container is reported before its children, so callers see records in the order
    // they are written; records of the top level get a null parent.
    for (const auto& p : list.items) {
        f(*p, parent);
        if (auto* c = dynamic_cast<OfficeArtContainerBase*>(p.get())) walk(c->children, c, f);
    }
}

// Builds a default record of type T with its absent flag cleared; every record the engine creates
// below is made through it.
template <class T>
std::unique_ptr<T> present()
{
    auto rec = std::make_unique<T>();
    rec->absent = 0;
    return rec;
}

}  // namespace

// The shape holds an FSPGR followed by an FSP whose instance is 0 and whose flags mark it as both
// a group and the patriarch; its id is whatever the caller gives.
std::unique_ptr<OfficeArtSpContainer> makeGroupShape(std::uint32_t shapeId)
{
    auto shape = present<OfficeArtSpContainer>();
    shape->children.items.push_back(present<OfficeArtFSPGR>());
    auto fsp = present<OfficeArtFSP>();
    fsp->header.setRecInstance(0);
    fsp->spid = shapeId;
    fsp->flags = OfficeArtFSP::kGroup | OfficeArtFSP::kPatriarch;
    shape->children.items.push_back(std::move(fsp));
    return shape;
}

// With drawingId 3 the FDG gets instance 3, csp 1 and spidCur 3072, and the patriarch takes shape
// id 3072, so the drawing's shape ids start at that drawing's block of 1024.
void MsoDrawing::start(unsigned drawingId)
{
    if (!empty_) throw xlerror("the sheet already has a drawing");
    // The FDG's instance holds the drawing id, so only 1 to 4095 (0xFFF) are taken.
    if (drawingId == 0 || drawingId > 0xFFF) throw xlerror("too many drawings in the workbook");
    auto dg = present<OfficeArtDgContainer>();
    auto fdg = present<OfficeArtFDG>();
    fdg->header.setRecInstance(drawingId);
    fdg->csp = 1;
    fdg->spidCur = drawingId * 1024;
    dg->children.items.push_back(std::move(fdg));
    auto group = present<OfficeArtSpgrContainer>();
    group->children.items.push_back(makeGroupShape(drawingId * 1024));
    dg->children.items.push_back(std::move(group));
    // The single empty block begins at the drawing container's header, which makes the first
    // MSODRAWING record cover the whole new tree until shapes add blocks.
    dg->blockStart = 0;
    records_.items.clear();
    records_.items.push_back(std::move(dg));
    trailing_.clear();
    pending_.clear();
    pendingStarts_.clear();
    blocks_.clear();
    blocks_.emplace_back();
    empty_ = false;
}

unsigned MsoDrawing::drawingId() const
{
    // The id comes from the FDG's record instance; a drawing without a container or FDG gives 0.
    const OfficeArtDgContainer* dg = dgContainer();
    const OfficeArtFDG* fdg = dg ? dg->fdg() : nullptr;
    return fdg ? fdg->drawingId() : 0;
}

std::vector<std::uint32_t> MsoDrawing::shapeIds() const
{
    std::vector<std::uint32_t> ids;
    // Nested groups are walked too, so group members' ids appear in the list.
    walk(records_, nullptr, [&](OfficeArtRecordBase& r, OfficeArtContainerBase*) {
        if (auto* fsp = dynamic_cast<OfficeArtFSP*>(&r)) ids.push_back(fsp->spid);
    });
    return ids;
}

// Every FSP counts, the patriarch and nested members included. For drawing 2 with spids 2048, 2049
// and 2050, csp becomes 3 and spidCur 2050; with only the patriarch, spidCur stays 2048.
void MsoDrawing::updateCounts()
{
    OfficeArtDgContainer* dg = dgContainer();
    OfficeArtFDG* fdg = dg ? dg->fdg() : nullptr;
    if (!fdg) return;
    std::uint32_t csp = 0, last = 0;
    walk(records_, nullptr, [&](OfficeArtRecordBase& r, OfficeArtContainerBase*) {
        if (auto* fsp = dynamic_cast<OfficeArtFSP*>(&r)) {
            ++csp;
            last = std::max(last, fsp->spid);
        }
    });
    fdg->csp = csp;
    // spidCur never drops below the drawing's first id, even when every spid is smaller.
    fdg->spidCur = std::max(last, fdg->drawingId() * 1024);
}

void MsoDrawing::swapShapes(MsoDrawing& other) noexcept
{
    // Only list and vector swaps, so nothing is allocated; lengths, repairs, dropped shapes and
    // the selection stay with each drawing.
    blocks_.swap(other.blocks_);
    std::swap(records_, other.records_);
    pending_.swap(other.pending_);
    pendingStarts_.swap(other.pendingStarts_);
    trailing_.swap(other.trailing_);
    std::swap(empty_, other.empty_);
}

void MsoDrawing::renumberBlocks()
{
    // byIndex[i] points at the block whose current index is i; a slot is cleared once its block is
    // taken, so a second record claiming the same index gets a fresh empty block.
    std::vector<DrawingBlock*> byIndex;
    for (DrawingBlock& b : blocks_) byIndex.push_back(&b);
    std::list<DrawingBlock> ordered;
    int next = 0;
    // Blocks are rebuilt in the records' file order and their indexes made consecutive. After a
    // removal leaves records at 0, 1 and 3, old block 3 becomes block 2 and old block 2 is
    // discarded with its objects.
    walk(records_, nullptr, [&](OfficeArtRecordBase& r, OfficeArtContainerBase*) {
        if (r.blockStart < 0) return;
        if (static_cast<std::size_t>(r.blockStart) < byIndex.size() && byIndex[r.blockStart]) {
            ordered.push_back(std::move(*byIndex[r.blockStart]));
            byIndex[r.blockStart] = nullptr;
        } else {
            ordered.emplace_back();
        }
        r.blockStart = next++;
    });
    blocks_.swap(ordered);
}

OfficeArtSpContainer& MsoDrawing::appendShape(std::unique_ptr<OfficeArtSpContainer> shape,
                                              std::vector<std::unique_ptr<ObjBase>> objects,
                                              std::vector<std::unique_ptr<ObjBase>> textObjects)
{
    // Pending bytes are parsed first, so the shape is added to the full tree and not to a partial
    // one.
    finishRead();
    OfficeArtDgContainer* dg = dgContainer();
    OfficeArtSpgrContainer* group = dg ? dg->group() : nullptr;
    if (!group || blocks_.empty()) throw xlerror("the sheet's drawing has no shape group");
    OfficeArtClientTextbox* box = shape->children.find<OfficeArtClientTextbox>();
    if (!textObjects.empty() && !box) throw xlerror("a shape without text box can't carry text");

    // A drawing that holds only its patriarch, with no object yet (one just
    // started), takes the shape into its first block; otherwise the shape
    // begins a block of its own.
    const bool intoFirst = blocks_.size() == 1 && blocks_.front().objects.empty() && group->children.items.size() <= 1;
    if (!intoFirst) {
        // The new index is one past the last block; if a record after the group (a solver
        // container) already begins a block, renumberBlocks puts the shape's block back before it.
        shape->blockStart = static_cast<int>(blocks_.size());
        blocks_.emplace_back();
    }
    for (auto& o : objects) blocks_.back().objects.push_back(std::move(o));
    if (!textObjects.empty()) {
        // The text box starts a further block, so the bytes written before it end the block
        // carrying the OBJ, and the TXO follows the text box.
        box->blockStart = static_cast<int>(blocks_.size());
        blocks_.emplace_back();
        for (auto& o : textObjects) blocks_.back().objects.push_back(std::move(o));
    }
    // Taken before the move; ownership passes to the group without moving the shape itself, so the
    // reference stays valid.
    OfficeArtSpContainer& stored = *shape;
    group->children.items.push_back(std::move(shape));
    // Blocks follow the records that begin them (a block may begin after
    // the group, at a solver container).
    renumberBlocks();
    updateCounts();
    return stored;
}

std::vector<const ObjBase*> MsoDrawing::objects() const
{
    std::vector<const ObjBase*> list;
    for (const DrawingBlock& b : blocks_)
        for (const auto& o : b.objects) list.push_back(o.get());
    return list;
}

std::vector<std::pair<OfficeArtSpContainer*, std::vector<const ObjBase*>>> MsoDrawing::shapesWithObjects() const
{
    std::vector<std::pair<OfficeArtSpContainer*, std::vector<const ObjBase*>>> shapes;
    // Each block's bytes end with the last record met before the next block
    // begins: its objects go to the shape that holds that record.
    std::vector<std::size_t> ownerOf(blocks_.size(), static_cast<std::size_t>(-1));
    // The current block carries over from record to record until a record begins a new one.
    std::size_t block = static_cast<std::size_t>(-1);
    auto visit = [&](const OfficeArtChildren& list, std::size_t owner, auto&& self) -> void {
        for (const auto& p : list.items) {
            std::size_t own = owner;
            if (auto* shape = dynamic_cast<OfficeArtSpContainer*>(p.get())) {
                own = shapes.size();
                shapes.emplace_back(shape, std::vector<const ObjBase*>());
            }
            if (p->blockStart >= 0 && static_cast<std::size_t>(p->blockStart) < ownerOf.size())
                block = static_cast<std::size_t>(p->blockStart);
            // Later records overwrite earlier ones, so a block ends up owned by the shape holding
            // the last record read before the next block starts.
            if (block < ownerOf.size()) ownerOf[block] = own;
            if (auto* c = dynamic_cast<const OfficeArtContainerBase*>(p.get())) self(c->children, own, self);
        }
    };
    visit(records_, static_cast<std::size_t>(-1), visit);
    std::size_t k = 0;
    for (const DrawingBlock& b : blocks_) {
        // Blocks that end outside every shape (for instance in the FDG) keep their objects out of
        // the result.
        if (ownerOf[k] < shapes.size())
            for (const auto& o : b.objects) shapes[ownerOf[k]].second.push_back(o.get());
        ++k;
    }
    return shapes;
}

const TextObject* MsoDrawing::commentText(std::uint16_t objectId) const
{
    const std::vector<const ObjBase*> list = objects();
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto* obj = dynamic_cast<const Obj*>(list[i]);
        if (!obj || obj->ot != Obj::kComment || obj->id != objectId) continue;
        // The text must be the object that follows.
        return i + 1 < list.size() ? dynamic_cast<const TextObject*>(list[i + 1]) : nullptr;
    }
    return nullptr;
}

bool MsoDrawing::removeComment(std::uint16_t objectId)
{
    // Refused while bytes are still pending, because block indexes are not yet tied to parsed
    // records.
    if (!pending_.empty()) return false;
    // Block A begins at or before the comment's shape and carries its OBJ
    // first; block B begins at the shape's text box and carries only the TXO.
    std::vector<DrawingBlock*> list;
    for (DrawingBlock& b : blocks_) list.push_back(&b);
    std::size_t a = list.size();
    // The search stops one block short so that block a+1, which must hold the TXO, always exists.
    for (std::size_t i = 0; i + 1 < list.size(); ++i) {
        const auto& objs = list[i]->objects;
        auto* obj = objs.empty() ? nullptr : dynamic_cast<const Obj*>(objs.front().get());
        if (obj && obj->ot == Obj::kComment && obj->id == objectId) {
            a = i;
            break;
        }
    }
    if (a == list.size()) return false;
    const auto& textObjs = list[a + 1]->objects;
    // The text block must carry exactly one TXO, or the layout is not that of a comment and
    // nothing changes.
    if (textObjs.size() != 1 || !dynamic_cast<const TextObject*>(textObjs.front().get())) return false;

    OfficeArtRecordBase* startA = nullptr;
    OfficeArtClientTextbox* box = nullptr;
    OfficeArtContainerBase* boxParent = nullptr;
    OfficeArtSpContainer* shape = nullptr;
    OfficeArtContainerBase* shapeParent = nullptr;
    // Finds the record that starts block A and the one that starts the TXO block, which must be a
    // client text box directly inside the comment's shape.
    walk(records_, nullptr, [&](OfficeArtRecordBase& r, OfficeArtContainerBase* parent) {
        if (r.blockStart == static_cast<int>(a)) startA = &r;
        if (r.blockStart == static_cast<int>(a) + 1) {
            box = dynamic_cast<OfficeArtClientTextbox*>(&r);
            boxParent = parent;
        }
    });
    shape = dynamic_cast<OfficeArtSpContainer*>(boxParent);
    if (!box || !shape) return false;
    walk(records_, nullptr, [&](OfficeArtRecordBase& r, OfficeArtContainerBase* parent) {
        if (&r == shape) shapeParent = parent;
    });
    if (!shapeParent || !startA) return false;
    // Block A goes with the shape when the shape begins it; it must then
    // carry nothing else.
    const bool blockAGoes = startA == shape;
    if (blockAGoes && list[a]->objects.size() != 1) return false;
    // Otherwise block A started at an earlier record and stays, losing only its first object, the
    // OBJ.
    if (!blockAGoes) list[a]->objects.erase(list[a]->objects.begin());

    auto& items = shapeParent->children.items;
    // The text box leaves with the shape, so block a+1 loses its start and renumberBlocks drops it
    // with the TXO.
    items.erase(std::remove_if(items.begin(), items.end(), [&](const auto& p) { return p.get() == shape; }),
                items.end());
    renumberBlocks();
    updateCounts();
    return true;
}

void MsoDrawing::renumber(unsigned drawingId, const std::function<std::uint32_t(std::uint32_t)>& shapeId,
                          const std::function<std::uint16_t(std::uint16_t)>& objectId)
{
    // Parsed first, so ids in pending bytes are mapped too.
    finishRead();
    walk(records_, nullptr, [&](OfficeArtRecordBase& r, OfficeArtContainerBase*) {
        if (auto* fdg = dynamic_cast<OfficeArtFDG*>(&r)) {
            // Only the instance changes here; spidCur is recomputed from the mapped ids by
            // updateCounts at the end.
            fdg->header.setRecInstance(drawingId);
        } else if (auto* fsp = dynamic_cast<OfficeArtFSP*>(&r)) {
            fsp->spid = shapeId(fsp->spid);
        } else if (auto* c = dynamic_cast<OfficeArtFConnectorRule*>(&r)) {
            c->spidA = shapeId(c->spidA);
            c->spidB = shapeId(c->spidB);
            c->spidC = shapeId(c->spidC);
        } else if (auto* a = dynamic_cast<OfficeArtFArcRule*>(&r)) {
            a->spid = shapeId(a->spid);
        } else if (auto* k = dynamic_cast<OfficeArtFCalloutRule*>(&r)) {
            k->spid = shapeId(k->spid);
        }
    });
    // The focus shape and the selected shapes go through the same map as the shapes, so the
    // selection names the new ids.
    selection.spidFocus = shapeId(selection.spidFocus);
    for (std::uint32_t& id : selection.shapeIds) id = shapeId(id);
    for (DrawingBlock& b : blocks_)
        for (auto& o : b.objects)
            if (auto* obj = dynamic_cast<Obj*>(o.get())) obj->id = objectId(obj->id);
    updateCounts();
}

}  // namespace celvo
