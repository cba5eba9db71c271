// Merged ranges of a .xlsx sheet: set, found and removed through the
// interface, found through an index by tile of the sheet (built from
// `mergeCells` when first needed) so that finding the range of a cell or the
// ranges a new one or a clear meets does not read every range, and kept
// through the removals so that a clear that takes a range does not build it
// again; and moved or cut by the edits that insert or remove rows and
// columns. Ranges never cross: a new range that shares cells with another
// one without holding it whole is refused.
#include "xlsx/sheet_merges.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "xlsx/book.h"
#include "shared/cellref.h"
#include "xlsx/sheet.h"
#include "xlsx/sheet_insert.h"

namespace celvo {

namespace {

constexpr std::uint32_t kLastCol = sheet::c_CT_Cell::max_column;
constexpr std::uint32_t kLastRow = sheet::max_row_index;
// The index is built again once more items were removed since it was built
// than stay (and more than a few): the numbers removed are kept until then.
constexpr std::size_t kFewGone = 1024;

using MergeRange = XMLSheetImplT::MergeRange;

// The range of a merged item; false when its reference cannot be read.
bool readMerge(const sheet::c_CT_MergeCell& item, MergeRange& r)
{
    return readRangeRef(item.ref.value, r.r1, r.c1, r.r2, r.c2);
}

u16string mergeRef(const MergeRange& r)
{
    u16string ref = rowColToCellRef(static_cast<int>(r.r1), static_cast<int>(r.c1), true, true);
    ref += u':';
    ref += rowColToCellRef(static_cast<int>(r.r2), static_cast<int>(r.c2), true, true);
    return ref;
}

void checkColumn(int col)
{
    if (col > static_cast<int>(kLastCol)) throw xlerror("col must be less than 16384");
    if (col < 0) throw xlerror("col must be in range 0-16383");
}

void checkRow(int row)
{
    if (static_cast<unsigned>(row) > kLastRow) throw xlerror("row must be in range 0-1048575");
}

}  // namespace

// ---- the index ------------------------------------------------------------------------

void XMLSheetImplT::buildMergeIndex()
{
    mergeIndexBuilt_ = false;
    mergeRanges_.clear();
    mergesGone_.clear();
    mergeTiles_.clear();
    if (const sheet::c_CT_MergeCells* merges = root_.mergeCells.peek()) {
        const std::size_t n = merges->mergeCell.size();
        mergeRanges_.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            MergeRange& r = mergeRanges_[i];
            if (readMerge(*merges->mergeCell.at(i), r) && r.r2 <= kLastRow && r.c2 <= kLastCol)
                mergeTiles_.add(static_cast<std::uint32_t>(i), r);
        }
    }
    mergeIndexBuilt_ = true;
}

std::size_t XMLSheetImplT::mergePlace(std::uint32_t id) const noexcept
{
    const auto before = std::lower_bound(mergesGone_.begin(), mergesGone_.end(), id) - mergesGone_.begin();
    return id - static_cast<std::size_t>(before);
}

const XMLSheetImplT::MergeRange* XMLSheetImplT::mergeAt(int row, int col)
{
    if (row < 0 || col < 0 || static_cast<unsigned>(row) > kLastRow || static_cast<unsigned>(col) > kLastCol)
        return nullptr;
    if (!mergeIndexBuilt_) buildMergeIndex();
    const auto r = static_cast<std::uint32_t>(row), c = static_cast<std::uint32_t>(col);
    // Of two ranges that hold the cell (a file may overlap them), the first
    // of the list.
    std::uint32_t best = static_cast<std::uint32_t>(mergeRanges_.size());
    mergeTiles_.forEachNear(MergeRange{r, c, r, c}, [&](std::uint32_t id) {
        if (id < best && mergeRanges_[id].holds(r, c)) best = id;
    });
    return best < mergeRanges_.size() ? &mergeRanges_[best] : nullptr;
}

XMLSheetImplT::MergeRemoval XMLSheetImplT::mergesMeeting(const MergeRange& block)
{
    MergeRemoval removal;
    const sheet::c_CT_MergeCells* merges = root_.mergeCells.peek();
    if (!merges) return removal;
    if (!mergeIndexBuilt_) buildMergeIndex();
    removal.ids = mergeTiles_.meeting(block, [&](std::uint32_t id) { return mergeRanges_[id].meets(block); });
    if (removal.ids.empty()) return removal;
    removal.items.reserve(removal.ids.size());
    for (std::uint32_t id : removal.ids) removal.items.push_back(merges->mergeCell.at(mergePlace(id)));
    // Room for the numbers that go, so that taking them needs no memory.
    mergesGone_.reserve(mergesGone_.size() + removal.ids.size());
    return removal;
}

void XMLSheetImplT::removeMerges(const MergeRemoval& removal) noexcept
{
    if (removal.ids.empty()) return;
    sheet::c_CT_MergeCells* merges = root_.mergeCells.peek();
    // The items go in one pass over the list, met in the order they stand.
    std::size_t next = 0;
    merges->mergeCell.erase_if([&](const nimb::c_binding* item) {
        if (next == removal.items.size() || item != removal.items[next]) return false;
        ++next;
        return true;
    });
    if (merges->mergeCell.empty())
        root_.mergeCells.reset();
    else
        merges->set_count(static_cast<unsigned>(merges->mergeCell.size()));
    for (std::uint32_t id : removal.ids) {
        mergeTiles_.remove(id, mergeRanges_[id]);
        // (Room was made for it.)
        mergesGone_.insert(std::upper_bound(mergesGone_.begin(), mergesGone_.end(), id), id);
    }
    if (mergesGone_.size() > kFewGone && mergesGone_.size() * 2 > mergeRanges_.size()) mergeIndexBuilt_ = false;
}

// ---- the interface --------------------------------------------------------------------

bool XMLSheetImplT::getMerge(int row, int col, int* rowFirst, int* rowLast, int* colFirst, int* colLast)
{
    return guarded(false, [&] {
        const MergeRange* r = mergeAt(row, col);
        if (!r) throw xlerror("this cell isn't in merging block");
        if (rowFirst) *rowFirst = static_cast<int>(r->r1);
        if (rowLast) *rowLast = static_cast<int>(r->r2);
        if (colFirst) *colFirst = static_cast<int>(r->c1);
        if (colLast) *colLast = static_cast<int>(r->c2);
        return true;
    });
}

bool XMLSheetImplT::deleteMerge(int row, int col)
{
    return guarded(false, [&] {
        const MergeRange* r = mergeAt(row, col);
        if (!r) throw xlerror("this cell isn't in merging block");
        MergeRemoval removal;
        removal.ids.push_back(static_cast<std::uint32_t>(r - mergeRanges_.data()));
        removal.items.push_back(root_.mergeCells.peek()->mergeCell.at(mergePlace(removal.ids[0])));
        mergesGone_.reserve(mergesGone_.size() + 1);
        removeMerges(removal);
        return true;
    });
}

bool XMLSheetImplT::setMerge(int rowFirst, int rowLast, int colFirst, int colLast)
{
    return guarded(false, [&] {
        checkHoldsCells();
        checkColumn(colFirst);
        checkColumn(colLast);
        checkRow(rowFirst);
        checkRow(rowLast);
        if (rowLast < rowFirst) throw xlerror("rowLast must be greater than or equal to rowFirst");
        if (colLast < colFirst) throw xlerror("colLast must be greater than or equal to colFirst");
        MergeRange range;
        range.r1 = static_cast<std::uint32_t>(rowFirst);
        range.r2 = static_cast<std::uint32_t>(rowLast);
        range.c1 = static_cast<std::uint32_t>(colFirst);
        range.c2 = static_cast<std::uint32_t>(colLast);

        // The ranges the new one meets: those it holds whole give way to it,
        // any other makes it fail before anything changes.
        MergeRemoval replaced = mergesMeeting(range);
        for (std::uint32_t id : replaced.ids)
            if (!mergeRanges_[id].inside(range)) throw xlerror("detect overlap");

        // The format of the first cell spreads over the range, as the style
        // of every other cell; without a first cell (or with a style the
        // book does not have) the other cells lose theirs.
        const sheet::c_CT_Cell* corner = findCell(rowFirst, colFirst);
        const bool styled = corner && formatOfStyle(corner->s()) != nullptr;
        const std::uint32_t style = styled ? corner->s() : 0;

        // The new range is listed and appended, or neither; then the ranges
        // it replaces go.
        if (!mergeIndexBuilt_) buildMergeIndex();
        const auto id = static_cast<std::uint32_t>(mergeRanges_.size());
        const bool hadList = root_.mergeCells.has();
        sheet::c_CT_MergeCell item;
        item.set_ref(mergeRef(range));
        try {
            mergeRanges_.push_back(range);
            mergeTiles_.add(id, range);
            *root_.get_mergeCells()->mergeCell.append() = std::move(item);
        } catch (...) {
            mergeTiles_.remove(id, range);
            mergeRanges_.resize(id);
            if (!hadList) root_.mergeCells.reset();
            throw;
        }
        removeMerges(replaced);
        sheet::c_CT_MergeCells& merges = *root_.mergeCells.peek();
        merges.set_count(static_cast<unsigned>(merges.mergeCell.size()));

        // Styling cells that do not exist creates them: for a range larger
        // than kMaxCreatedCells only the cells that exist take the style,
        // so that one call cannot fill the sheet.
        constexpr std::uint64_t kMaxCreatedCells = 1u << 16;
        const std::uint64_t area = std::uint64_t{range.r2 - range.r1 + 1} * (range.c2 - range.c1 + 1);
        sheet::c_CT_SheetData& data = sheetData();
        if (styled && area <= kMaxCreatedCells) {
            for (std::uint32_t r = range.r1; r <= range.r2; ++r) {
                sheet::c_CT_Row& row = *data.rows.find_or_create(r);
                for (std::uint32_t c = range.c1; c <= range.c2; ++c)
                    if (r != range.r1 || c != range.c1) row.cells.find_or_create(c)->set_s(style);
            }
        } else {
            for (auto row = data.rows.lower_bound(range.r1); row != data.rows.end() && row->r.value - 1 <= range.r2;
                 ++row) {
                for (auto cell = row->cells.lower_bound(range.c1);
                     cell != row->cells.end() && cell->column() <= range.c2; ++cell) {
                    if (row->r.value - 1 == range.r1 && cell->column() == range.c1) continue;
                    if (styled)
                        cell->set_s(style);
                    else
                        cell->unset_s();
                }
            }
        }
        widenUsedRange(rowFirst, colFirst);
        widenUsedRange(rowLast, colLast);
        return true;
    });
}

// ---- edits of rows and columns --------------------------------------------------------


namespace {

struct Range {
    std::uint32_t r1, c1, r2, c2;
};

// The ranges of the list (those whose ref cannot be read kept as text).
struct Entry {
    bool read;
    Range range;
    u16string ref;
};

std::vector<Entry> entries(const sheet::c_CT_MergeCells& merges)
{
    std::vector<Entry> out;
    out.reserve(merges.mergeCell.size());
    for (std::size_t i = 0; i < merges.mergeCell.size(); ++i) {
        const u16string& ref = merges.mergeCell.at(i)->ref.value;
        Entry e{false, {0, 0, 0, 0}, ref};
        e.read = readRangeRef(ref, e.range.r1, e.range.c1, e.range.r2, e.range.c2);
        out.push_back(std::move(e));
    }
    return out;
}

void store(sheet::c_worksheet& root, const std::vector<Entry>& list)
{
    if (list.empty()) {
        root.mergeCells.reset();
        return;
    }
    // The new list is made aside and takes the old one's place at once, so
    // that running out of memory leaves the merges as they were.
    decltype(sheet::c_CT_MergeCells::mergeCell) fresh;
    for (const Entry& e : list) {
        sheet::c_CT_MergeCell* m = fresh.append();
        m->ref.set(e.read ? blockRef(e.range.r1, e.range.c1, e.range.r2, e.range.c2) : e.ref);
    }
    sheet::c_CT_MergeCells* merges = root.mergeCells.get();
    merges->mergeCell = std::move(fresh);
    merges->count.set(static_cast<unsigned>(list.size()));
}

}  // namespace

void moveMerges(sheet::c_worksheet& root, const GridEdit& edit)
{
    const sheet::c_CT_MergeCells* merges = root.mergeCells.peek();
    if (!merges) return;
    std::vector<Entry> kept, pieces;  // pieces cut off go last
    for (const Entry& e : entries(*merges)) {
        if (!e.read) {
            kept.push_back(e);
            continue;
        }
        const int a = static_cast<int>(edit.columns ? e.range.c1 : e.range.r1);
        const int b = static_cast<int>(edit.columns ? e.range.c2 : e.range.r2);
        std::vector<std::pair<std::pair<int, int>, std::vector<Entry>*>> spans;
        if (edit.insert && a < edit.first && edit.first <= b) {
            spans.push_back({{a, edit.first - 1}, &kept});
            int c = edit.first, d = b;
            if (edit.mapSpan(c, d)) spans.push_back({{c, d}, &pieces});
        } else {
            int c = a, d = b;
            if (edit.mapSpan(c, d)) spans.push_back({{c, d}, &kept});
        }
        for (const auto& [span, into] : spans) {
            Entry next = e;
            if (edit.columns) {
                next.range.c1 = static_cast<std::uint32_t>(span.first);
                next.range.c2 = static_cast<std::uint32_t>(span.second);
            } else {
                next.range.r1 = static_cast<std::uint32_t>(span.first);
                next.range.r2 = static_cast<std::uint32_t>(span.second);
            }
            // A single cell is no merge.
            if (next.range.r1 == next.range.r2 && next.range.c1 == next.range.c2) continue;
            into->push_back(std::move(next));
        }
    }
    kept.insert(kept.end(), pieces.begin(), pieces.end());
    store(root, kept);
}

}  // namespace celvo
