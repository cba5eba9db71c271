// Pictures on a sheet: placing one of the book's pictures as a picture
// shape of the sheet's drawing, and listing the pictures with their anchors;
// the anchors of a drawing read cut short, completed from their objects.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <tuple>
#include <utility>

#include "xls/book.h"
#include "xls/drawing_ids.h"
#include "xls/picture_anchor.h"
#include "xls/officeart/picture_shape.h"
#include "xls/sheet.h"

namespace celvo {

namespace {

// A picture shape and the client anchor that places it: its own, or that of
// the top-level group holding it.
struct PlacedPicture {
    // Points into the drawing's shape tree, so a PlacedPicture stays usable only while that
    // drawing is not changed.
    const OfficeArtSpContainer* shape;
    // Never null or marked absent once stored, because collectPictures drops pictures without a
    // usable anchor.
    const OfficeArtClientAnchorSheet* anchor;
};

// Walks the children depth first and appends pictures in tree order; that order is the index
// getPicture takes. Once a group anchor is found it is passed down unchanged, so a picture at any
// depth inside a top-level group takes that group's anchor, not its own.
void collectPictures(const OfficeArtChildren& list, const OfficeArtClientAnchorSheet* groupAnchor,
                     std::vector<PlacedPicture>& out)
{
    for (const auto& p : list.items) {
        if (const auto* sp = dynamic_cast<const OfficeArtSpContainer*>(p.get())) {
            if (!sp->isPicture()) continue;
            // Inside a group the group's anchor wins even when the shape has its own.
            const OfficeArtClientAnchorSheet* a = groupAnchor ? groupAnchor : sp->clientAnchor();
            if (a && !a->absent) out.push_back({sp, a});
        } else if (const auto* group = dynamic_cast<const OfficeArtSpgrContainer*>(p.get())) {
            // A nested group: its first shape carries the group's anchor.
            const OfficeArtClientAnchorSheet* a = groupAnchor;
            // When the first child is not a plain shape or has no anchor, a stays null, and the
            // pictures of this group fall back to their own anchors.
            if (!a && !group->children.items.empty()) {
                if (const auto* first = dynamic_cast<const OfficeArtSpContainer*>(group->children.items[0].get()))
                    a = first->clientAnchor();
            }
            collectPictures(group->children, a, out);
        }
    }
}

// Highest column index of a sheet; completeCutAnchors treats a start column past it as not held.
constexpr int kLastCol = 255;

// The size in pixels of an embedded chart from its CHART record (its
// width and height in points, 16.16 fixed point); 0 where it holds none.
std::pair<int, int> chartPixels(const ChartSheet& chart)
{
    // Only the first record with this id and at least 16 bytes counts; width and height are read
    // at bytes 8 and 12.
    for (const ChartSheet::Record& r : chart.records) {
        if (r.id != 0x1002 || r.data.size() < 16) continue;
        auto pixels = [](std::uint32_t points) {
            // Points become pixels at 96/72. For example, 480 points (480 × 65536 raw) give 640
            // pixels. The cap of 1e6 keeps the cast to int in range.
            return static_cast<int>(std::min(std::round(points / 65536.0 * 96 / 72), 1e6));
        };
        return {pixels(getU32(r.data.data() + 8)), pixels(getU32(r.data.data() + 12))};
    }
    return {0, 0};
}

std::vector<PlacedPicture> picturesOf(const MsoDrawing& drawing)
{
    std::vector<PlacedPicture> list;
    const OfficeArtDgContainer* dg = drawing.dgContainer();
    // A drawing with no dg container or no top group yields an empty list.
    if (const OfficeArtSpgrContainer* group = dg ? dg->group() : nullptr) collectPictures(group->children, nullptr, list);
    return list;
}

}  // namespace

// One-based book picture numbers, one per listed picture. Duplicates are kept when two shapes show
// the same picture. Shapes whose number is below 1 are left out, so the count can be lower than
// pictureCount.
std::vector<std::size_t> SheetImplT::placedPictureNumbers() const
{
    std::vector<std::size_t> numbers;
    for (const PlacedPicture& pic : picturesOf(drawing_)) {
        const std::int64_t blip = shapeBlipIndex(*pic.shape);
        if (blip >= 1) numbers.push_back(static_cast<std::size_t>(blip));
    }
    return numbers;
}

int SheetImplT::pictureCount()
{
    return guarded(0, [&] { return static_cast<int>(picturesOf(drawing_).size()); });
}

// dxL and dxR are in 1024ths of a column width; dyT and dyB are in 256ths of a row height. For
// example, with 64-pixel columns, colL 1, dxL 512, colR 3 and dxR 256, offX is 32 and the width is
// −32 + 16 + 64 + 64 = 112.
int SheetImplT::getPicture(int index, int* rowTop, int* colLeft, int* rowBottom, int* colRight, int* width,
                           int* height, int* offset_x, int* offset_y)
{
    return guarded(-1, [&] {
        std::vector<PlacedPicture> list = picturesOf(drawing_);
        if (index < 0 || static_cast<std::size_t>(index) >= list.size()) throw xlerror("picture not found");
        const PlacedPicture& pic = list[static_cast<std::size_t>(index)];
        const OfficeArtClientAnchorSheet& a = *pic.anchor;
        auto part = [](std::int64_t cellPx, unsigned d, unsigned units) {
            // Adding 0.5 and truncating rounds half up for non-negative values. The 64-bit result
            // lets sums over many cells grow without overflow.
            return static_cast<std::int64_t>(std::trunc(static_cast<double>(cellPx) * d / units + 0.5));
        };
        const std::int64_t offX = part(columnPixels(a.colL), a.dxL, 1024);
        const std::int64_t offY = part(rowPixels(a.rwT), a.dyT, 256);
        std::int64_t w = -offX + part(columnPixels(a.colR), a.dxR, 1024);
        for (int c = a.colL; c < a.colR; ++c) w += columnPixels(c);
        std::int64_t h = -offY + part(rowPixels(a.rwB), a.dyB, 256);
        for (int r = a.rwT; r < a.rwB; ++r) h += rowPixels(r);
        // Clamps to the int range instead of wrapping.
        auto toInt = [](std::int64_t v) {
            return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(),
                                                             std::numeric_limits<int>::max()));
        };
        if (rowTop) *rowTop = a.rwT;
        if (colLeft) *colLeft = a.colL;
        if (rowBottom) *rowBottom = a.rwB;
        if (colRight) *colRight = a.colR;
        if (width) *width = toInt(w);
        if (height) *height = toInt(h);
        if (offset_x) *offset_x = toInt(offX);
        if (offset_y) *offset_y = toInt(offY);
        // The book's number of the picture the shape shows.
        const std::int64_t blip = shapeBlipIndex(*pic.shape);
        // The out-parameters are already written, so the caller gets the anchor even when -1
        // reports a picture number outside the book's list.
        if (blip < 1 || static_cast<std::uint64_t>(blip) > book_->drawingGroup().pictureCount()) return -1;
        return static_cast<int>(blip - 1);
    });
}

// The size is the picture's own pixel size times scale. For example, 200×100 at scale 0.5 gives
// 100×50. A picture with no blip data gives 0×0.
void SheetImplT::setPicture(int row, int col, int pictureId, double scale, int offset_x, int offset_y)
{
    guardedVoid([&] {
        checkPosition(row, col);
        const OfficeArtFBSE* entry =
            pictureId >= 0 ? book_->drawingGroup().picture(static_cast<std::size_t>(pictureId)) : nullptr;
        if (!entry) throw xlerror("pictureId is out of range");
        if (!std::isfinite(scale) || scale < 0) throw xlerror("scale must be a number of 0 or more");
        auto scaled = [scale](std::uint32_t px) {
            // Truncates toward zero and caps at INT_MAX before converting, since px × scale can
            // exceed int.
            double v = std::trunc(px * scale);
            return static_cast<int>(std::min<double>(v, std::numeric_limits<int>::max()));
        };
        const std::uint32_t w = entry->blip ? entry->blip->pictureWidth() : 0;
        const std::uint32_t h = entry->blip ? entry->blip->pictureHeight() : 0;
        placePicture(row, col, pictureId, scaled(w), scaled(h), offset_x, offset_y);
    });
}

void SheetImplT::setPictureWithSize(int row, int col, int pictureId, int width, int height, int offset_x,
                                    int offset_y)
{
    // Width and height pass through unchanged; placePicture does all the checks.
    guardedVoid([&] { placePicture(row, col, pictureId, width, height, offset_x, offset_y); });
}

void SheetImplT::placePicture(int row, int col, int pictureId, int width, int height, int offset_x, int offset_y)
{
    // Every argument is checked before the drawing changes.
    checkPosition(row, col);
    OfficeArtDggContainer& group = book_->drawingGroup();
    if (pictureId < 0 || !group.picture(static_cast<std::size_t>(pictureId)))
        throw xlerror("pictureId is out of range");
    SheetPixels px;
    // Negative column or row sizes count as 0 pixels for the anchor.
    px.columnPx = [this](int c) { return static_cast<std::uint32_t>(std::max(0, columnPixels(c))); };
    px.rowPx = [this](int r) { return static_cast<std::uint32_t>(std::max(0, rowPixels(r))); };
    // Lets computeAnchor look up the merged range holding a cell; it returns getMerge's result.
    px.merge = [this](int r, int c, int& r1, int& r2, int& c1, int& c2) {
        return getMerge(r, c, &r1, &r2, &c1, &c2);
    };
    const AnchorResult placed = computeAnchor(row, col, width, height, offset_x, offset_y, px);

    // A drawing that already has content must have been fully read and must have a top shape
    // group. Otherwise this throws before any id is taken.
    if (!drawing_.empty()) {
        drawing_.finishRead();
        const OfficeArtDgContainer* dg = drawing_.dgContainer();
        if (!dg || !dg->group()) throw xlerror("the sheet's drawing has no shape group");
    }

    DrawingIds& ids = book_->drawingIds();
    // The drawing gets its id before the shape id, because newShapeId is given the drawing.
    if (drawing_.empty()) drawing_.start(ids.newDrawingId());
    const std::uint32_t shapeId = ids.newShapeId(drawing_);
    // Book numbers are one-based: pictureId 0 is stored as 1, which getPicture turns back by
    // subtracting 1.
    const std::uint32_t blipIndex = static_cast<std::uint32_t>(pictureId) + 1;
    const SheetAnchor& a = placed.anchor;
    std::vector<std::unique_ptr<ObjBase>> objects;
    // Each placed shape gets one picture object with a fresh object id.
    auto obj = std::make_unique<Obj>();  // a picture object
    obj->id = ids.newObjectId();
    objects.push_back(std::move(obj));
    group.activate();
    book_->setHasDrawingGroup(true);
    drawing_.appendShape(makePictureShape(shapeId, blipIndex, a.word(0), a.word(1), a.word(2), a.word(3)),
                         std::move(objects));
    group.addPictureRef(blipIndex);
    // The sheet's message is replaced with the text built from the placement.
    message() = anchorMessage(placed);
}

// Fills in anchors read with fewer bytes than fixedLength. held counts the bytes read: below 4 the
// start column is cut, below 6 dxL, and so on in steps of 2 up to dyB. Each completed anchor is
// then marked whole.
void SheetImplT::completeCutAnchors()
{
    SheetPixels px;
    px.columnPx = [this](int c) { return static_cast<std::uint32_t>(std::max(0, columnPixels(c))); };
    px.rowPx = [this](int r) { return static_cast<std::uint32_t>(std::max(0, rowPixels(r))); };
    for (const auto& [shape, objects] : drawing_.shapesWithObjects()) {
        OfficeArtClientAnchorSheet* a = shape->clientAnchor();
        if (!a || a->absent || a->held >= a->fixedLength()) continue;
        // The object's own size and cell.
        int width = 0, height = 0, row = 0, col = 0;
        const Obj* object = nullptr;
        // The first Obj among the shape's objects is kept. The size comes from the ChartSheet
        // objects, and the last chart wins.
        for (const ObjBase* o : objects) {
            if (!object) object = dynamic_cast<const Obj*>(o);
            if (const auto* chart = dynamic_cast<const ChartSheet*>(o)) std::tie(width, height) = chartPixels(*chart);
        }
        // A comment's cell comes from the note with the same object id; the last match wins, and
        // no match leaves row 0, column 0.
        if (object && object->ot == Obj::kComment) {
            for (const Note& note : notes_)
                if (note.objId == object->id) {
                    row = note.row;
                    col = note.col;
                }
        } else if (const std::int64_t blip = shapeBlipIndex(*shape); blip >= 1 && book_) {
            const OfficeArtFBSE* entry = book_->drawingGroup().picture(static_cast<std::size_t>(blip - 1));
            if (entry && entry->blip) {
                // Sizes are capped at 1,000,000 pixels before the int cast.
                width = static_cast<int>(std::min<std::uint32_t>(entry->blip->pictureWidth(), 1000000));
                height = static_cast<int>(std::min<std::uint32_t>(entry->blip->pictureHeight(), 1000000));
            }
        }
        // A missing or non-positive size falls back to the kept box size.
        if (width <= 0 || height <= 0) {
            width = kKeptBoxWidth;
            height = kKeptBoxHeight;
        }
        // The start: the fields it holds whole, where they stand on the
        // sheet, or the object's cell.
        const std::uint32_t held = a->held;
        // A cut or out-of-range start column takes the object's column with offset 0; a held
        // column with a cut dxL keeps the column and sets the offset to 0.
        if (held < 4 || a->colL > kLastCol) {
            a->colL = static_cast<std::uint16_t>(col);
            a->dxL = 0;
        } else if (held < 6) {
            a->dxL = 0;
        }
        if (held < 8) a->rwT = static_cast<std::uint16_t>(row);
        if (held < 10) a->dyT = 0;
        // The end the object's size reaches, for the fields it does not
        // hold whole; all of it where those it holds end the box before
        // its start.
        auto offset = [](std::uint32_t cellPx, unsigned d, unsigned units) {
            // d is capped at units−1 so the start stays inside its cell. For example, dxL 512 in a
            // 64-pixel column gives 32 pixels, rounded down.
            return static_cast<int>(std::min<std::uint32_t>(d, units - 1) * cellPx / units);
        };
        const SheetAnchor end = computeAnchor(a->rwT, a->colL, width, height, offset(px.columnPx(a->colL), a->dxL, 1024),
                                              offset(px.rowPx(a->rwT), a->dyT, 256), px)
                                    .anchor;
        if (held < 12) a->colR = end.colR;
        if (held < 14) a->dxR = end.dxR;
        if (held < 16) a->rwB = end.rwB;
        // dyB is always recomputed, since a cut anchor lacks at least its last field.
        a->dyB = end.dyB;
        auto after = [](unsigned cell1, unsigned d1, unsigned cell2, unsigned d2) {
            return cell2 > cell1 || (cell2 == cell1 && d2 > d1);
        };
        // If the held end fields end the box at or before its start on either axis, the whole
        // computed end replaces them. For example, colL 5 with a held colR 3.
        if (!after(a->colL, a->dxL, a->colR, a->dxR) || !after(a->rwT, a->dyT, a->rwB, a->dyB)) {
            a->colR = end.colR;
            a->dxR = end.dxR;
            a->rwB = end.rwB;
            a->dyB = end.dyB;
        }
        // Marks the anchor whole so a later call skips it.
        a->held = a->fixedLength();
    }
}

}  // namespace celvo
