// Rows and columns of a .xlsx sheet: column widths and row heights, hidden
// rows and columns, outline groups and the side of their summaries. Column
// records are kept as one sorted list without overlaps once changed, so that
// a range of columns is found by bisection and every column of a range that
// is set gets a record.
#include <algorithm>
#include <cmath>
#include <map>

#include "xlsx/book.h"
#include "xlsx/part_styles.h"
#include "platform/digit_width.h"
#include "xlsx/sheet.h"

namespace celvo {

namespace {

// Index limits, counted from 0, as the callers pass them.
constexpr int kLastCol = static_cast<int>(sheet::c_CT_Cell::max_column);
constexpr int kLastRow = static_cast<int>(sheet::max_row_index);
// Column records count columns from 1.
constexpr unsigned kLastColNumber = kLastCol + 1;
constexpr int kMaxOutlineLevel = 7;
// Widest column, in characters.
constexpr double kMaxColumnWidth = 255;
// Highest row, in points.
constexpr double kMaxRowHeight = 409.6;
// Height of a row when the sheet gives none, in points.
constexpr double kDefaultRowHeight = 15.0;
// Width of a column when neither a record nor the sheet gives one, in pixels.
constexpr int kDefaultColumnPixels = 64;
// Sizes beyond any a sheet can show are cut to this many pixels.
constexpr double kLargestPixels = 1 << 20;

// A negative column and a column past the end get different messages.
void checkColumn(int col)
{
    if (col > kLastCol) throw xlerror("col must be less than 16384");
    if (col < 0) throw xlerror("col must be in range 0-16383");
}

void checkRow(int row)
{
    // The cast to unsigned turns a negative row into a huge value, so one comparison checks both
    // ends.
    if (static_cast<unsigned>(row) > static_cast<unsigned>(kLastRow)) throw xlerror("row must be in range 0-1048575");
}

// Pixels of a width in characters for a font whose widest digit is d pixels.
int widthPixels(double width, double d)
{
    // Worked example, for width 10 and d 7: floor(128/7) is 18, and 18 + 2560 = 2578. Then 2578 /
    // 256 * 7 is about 70.49, which gives 70 pixels.
    const double px = std::floor((std::floor(128 / d) + width * 256) / 256 * d);
    // Zero, negative and NaN results all give 0.
    if (!(px > 0)) return 0;
    return static_cast<int>(std::min(px, kLargestPixels));
}

// Records count columns from 1. A record missing either bound covers nothing.
bool coversColumn(const sheet::c_CT_Col& c, unsigned number)
{
    return c.min.present && c.max.present && c.min.value <= number && number <= c.max.value;
}

// A list is tidy when its records are valid and in order without overlaps.
bool isTidy(const sheet::c_CT_Cols& list)
{
    // end starts at 0, so a first record must start at 1 or later, and each record must start
    // after the one before it ends.
    unsigned end = 0;
    for (std::size_t i = 0; i < list.col.size(); ++i) {
        const sheet::c_CT_Col& c = *list.col.at(i);
        if (!c.min.present || !c.max.present || c.min.value <= end || c.max.value < c.min.value ||
            c.max.value > kLastColNumber)
            return false;
        end = c.max.value;
    }
    return true;
}

// The place of the first record of a tidy list that ends at or after a
// column number.
std::size_t firstEndingFrom(const sheet::c_CT_Cols& list, unsigned number)
{
    // Bisection over the records' max values. The result is the list's size when every record ends
    // before number. For example, with records 1–3 and 5–8, number 4 gives index 1.
    std::size_t lo = 0, hi = list.col.size();
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (list.col.at(mid)->max.value < number)
            lo = mid + 1;
        else
            hi = mid;
    }
    return lo;
}

// The record of a tidy list that covers a column number, or null.
sheet::c_CT_Col* recordOf(const sheet::c_CT_Cols& list, unsigned number)
{
    // A null from at() means that no record ends at or after the column.
    const std::size_t i = firstEndingFrom(list, number);
    sheet::c_CT_Col* c = list.col.at(i);
    return c && c->min.value <= number ? c : nullptr;
}

// No record of a tidy list crosses the border before a column number: a
// record that does is cut in two there.
void cutBefore(sheet::c_CT_Cols& list, unsigned number)
{
    // For example, a record 3–8 cut before 5 becomes 3–4 and 5–8. If no record crosses the border,
    // nothing changes.
    const std::size_t i = firstEndingFrom(list, number);
    sheet::c_CT_Col* c = list.col.at(i);
    if (!c || c->min.value >= number) return;
    // The new piece is a full copy, so both halves keep width, style, hidden state and level.
    sheet::c_CT_Col* piece = list.col.insert(i + 1);
    *piece = *list.col.at(i);
    piece->set_min(number);
    list.col.at(i)->set_max(number - 1);
}

// Columns covered so far while lists are merged: first -> last number.
using Covered = std::map<unsigned, unsigned>;

// The parts of lo..hi that `covered` does not hold, which it then holds.
std::vector<std::pair<unsigned, unsigned>> takeUncovered(Covered& covered, unsigned lo, unsigned hi)
{
    // Worked example: with covered {2→4}, lo 1 and hi 6, the result is [1,1] and [5,6], and
    // covered becomes {1→6}.
    std::vector<std::pair<unsigned, unsigned>> free;
    auto it = covered.upper_bound(lo);
    // Steps back to a range that starts before lo but reaches it.
    if (it != covered.begin() && std::prev(it)->second >= lo) --it;
    unsigned next = lo;
    for (auto at = it; at != covered.end() && at->first <= hi && next <= hi; ++at) {
        if (at->first > next) free.emplace_back(next, at->first - 1);
        next = std::max(next, at->second + 1);
    }
    if (next <= hi) free.emplace_back(next, hi);
    // lo..hi joins the covered ranges it meets or touches.
    unsigned first = lo, last = hi;
    auto from = covered.upper_bound(lo);
    // Here a range that ends right before lo also merges, so touching ranges become one entry.
    if (from != covered.begin() && std::prev(from)->second + 1 >= lo) --from;
    auto to = from;
    while (to != covered.end() && to->first <= hi + 1) {
        first = std::min(first, to->first);
        last = std::max(last, to->second);
        ++to;
    }
    covered.erase(from, to);
    covered.emplace(first, last);
    return free;
}

void markHidden(sheet::c_CT_Row& row, bool hidden)
{
    // Not hiding removes the attribute instead of writing false.
    if (hidden)
        row.set_hidden(true);
    else if (row.hidden.present)
        row.unset_hidden();
}

void markHidden(sheet::c_CT_Col& col, bool hidden)
{
    if (hidden)
        col.set_hidden(true);
    else if (col.hidden.present)
        col.unset_hidden();
}

}  // namespace

int XMLSheetImplT::digitWidth() const
{
    // Without a styles part, the fallback digit width is used.
    const Styles* styles = book_ ? book_->stylesPart() : nullptr;
    return styles ? styles->digitWidth() : kFallbackDigitWidth;
}

// ---- column records -------------------------------------------------------------------

sheet::c_CT_Cols& XMLSheetImplT::tidyColumnRecords()
{
    auto& lists = root_.cols;
    // With no list yet, an empty one is made, and an empty list is tidy.
    if (lists.empty()) {
        columnsTidy_ = true;
        return *lists.append();
    }
    // Once columnsTidy_ is set, a single list is not checked again. Edits made through these
    // methods keep it tidy.
    if (lists.size() == 1 && (columnsTidy_ || isTidy(*lists.at(0)))) {
        columnsTidy_ = true;
        return *lists.at(0);
    }
    struct Piece {
        unsigned min, max;
        const sheet::c_CT_Col* from;
    };
    std::vector<Piece> pieces;
    Covered covered;
    // For overlapping columns, the earlier list wins, and then the earlier record, because
    // takeUncovered hands out only columns not yet taken.
    for (std::size_t l = 0; l < lists.size(); ++l) {
        const sheet::c_CT_Cols& list = *lists.at(l);
        for (std::size_t i = 0; i < list.col.size(); ++i) {
            const sheet::c_CT_Col& c = *list.col.at(i);
            if (!c.min.present || !c.max.present) continue;
            // Bounds are clamped to 1..16384, and a record that is empty after clamping is
            // skipped.
            const unsigned lo = std::max(1u, c.min.value), hi = std::min(c.max.value, kLastColNumber);
            if (lo > hi) continue;
            for (const auto& [first, last] : takeUncovered(covered, lo, hi)) pieces.push_back({first, last, &c});
        }
    }
    std::sort(pieces.begin(), pieces.end(), [](const Piece& a, const Piece& b) { return a.min < b.min; });
    const std::size_t old = lists.size();
    // The pieces point at records of the old lists, so they are copied before those lists are
    // erased. The tidy list ends up at index 0.
    sheet::c_CT_Cols& tidy = *lists.append();
    for (const Piece& p : pieces) {
        sheet::c_CT_Col* c = tidy.col.append();
        *c = *p.from;
        c->set_min(p.min);
        c->set_max(p.max);
    }
    for (std::size_t l = 0; l < old; ++l) lists.erase(0);
    columnsTidy_ = true;
    return *lists.at(0);
}

std::vector<sheet::c_CT_Col*> XMLSheetImplT::splitColumnRecords(int first, int last)
{
    sheet::c_CT_Cols& list = tidyColumnRecords();
    // Records count columns from 1, so 0-based first..last become from..to.
    const auto from = static_cast<unsigned>(first) + 1, to = static_cast<unsigned>(last) + 1;
    // After both cuts, no record crosses either edge of the range.
    cutBefore(list, from);
    cutBefore(list, to + 1);
    // The width of a column no record covers.
    const sheet::c_CT_SheetFormatPr* format = root_.sheetFormatPr.peek();
    const double d = digitWidth();
    // Worked example: with no default width and d 7, floor(64 * 256 / 7) is 2340, and 2340 / 256 =
    // 9.140625 characters.
    const double gapWidth = format && format->defaultColWidth.present
                                ? format->defaultColWidth.value
                                : std::floor(kDefaultColumnPixels * 256 / d) / 256;
    std::vector<sheet::c_CT_Col*> range;
    std::size_t i = firstEndingFrom(list, from);
    unsigned next = from;
    // A new record fills a gap at i. i then steps past it, so it points at the record that was
    // there before.
    auto gap = [&](unsigned lo, unsigned hi) {
        sheet::c_CT_Col* c = list.col.insert(i++);
        c->set_min(lo);
        c->set_max(hi);
        c->set_width(gapWidth);
        range.push_back(c);
    };
    // The result covers from..to exactly, in order. For example, with a single record 3–4 and the
    // range 2..6, the result is new 2–2, then 3–4, then new 5–6.
    while (next <= to) {
        sheet::c_CT_Col* c = list.col.at(i);
        if (!c || c->min.value > to) {
            gap(next, to);
            break;
        }
        if (c->min.value > next) gap(next, c->min.value - 1);
        range.push_back(c);
        next = c->max.value + 1;
        ++i;
    }
    return range;
}

void XMLSheetImplT::shiftColumnRecords(int first, int count)
{
    // Without records, there is nothing to shift.
    if (root_.cols.empty() || count <= 0 || first < 0 || first > kLastCol) return;
    sheet::c_CT_Cols& list = tidyColumnRecords();
    const unsigned from = static_cast<unsigned>(first) + 1;
    cutBefore(list, from);
    // Runs from the end down to the first record at or after the cut, so the records before the
    // insertion stay as they are.
    for (std::size_t i = list.col.size(); i-- > firstEndingFrom(list, from);) {
        sheet::c_CT_Col& c = *list.col.at(i);
        // 64-bit sums can't wrap near the end of the sheet.
        const std::uint64_t lo = std::uint64_t{c.min.value} + static_cast<unsigned>(count);
        const std::uint64_t hi = std::uint64_t{c.max.value} + static_cast<unsigned>(count);
        // A record pushed wholly past the last column is dropped. One that is pushed partly past
        // is cut at 16384. For example, with a count of 2, a record 16383–16384 goes, and 10–16384
        // becomes 12–16384.
        if (lo > kLastColNumber) {
            list.col.erase(i);
            continue;
        }
        c.set_min(static_cast<unsigned>(lo));
        c.set_max(static_cast<unsigned>(std::min<std::uint64_t>(hi, kLastColNumber)));
    }
    // A list left empty is removed, so no empty cols element stays.
    if (list.col.empty()) root_.cols.clear();
}

void XMLSheetImplT::removeColumnRecords(int first, int last)
{
    if (root_.cols.empty() || last < first) return;
    // The range is clamped to the sheet. A range lying wholly outside it does nothing.
    first = std::max(first, 0);
    last = std::min(last, kLastCol);
    if (last < first) return;
    sheet::c_CT_Cols& list = tidyColumnRecords();
    const unsigned from = static_cast<unsigned>(first) + 1, to = static_cast<unsigned>(last) + 1;
    const unsigned count = to - from + 1;
    cutBefore(list, from);
    cutBefore(list, to + 1);
    // begin..end holds the records that lie inside the removed range after the cuts.
    const std::size_t begin = firstEndingFrom(list, from);
    std::size_t end = begin;
    while (end < list.col.size() && list.col.at(end)->max.value <= to) ++end;
    // Worked example: removing 0-based columns 2..3 gives numbers 3..4 and a count of 2. A record
    // 3–8 is cut into 3–4 and 5–8; then 3–4 is erased and 5–8 becomes 3–6.
    for (std::size_t i = end; i < list.col.size(); ++i) {
        sheet::c_CT_Col& c = *list.col.at(i);
        c.set_min(c.min.value - count);
        c.set_max(c.max.value - count);
    }
    // The records are erased backward, so the earlier indices stay valid.
    for (std::size_t i = end; i-- > begin;) list.col.erase(i);
    if (list.col.empty()) root_.cols.clear();
}

// ---- widths and heights ---------------------------------------------------------------

double XMLSheetImplT::columnWidth(int col)
{
    return guarded(0.0, [&] {
        const double d = digitWidth();
        const sheet::c_CT_SheetFormatPr* format = root_.sheetFormatPr.peek();
        // The sheet's default width, or 64 pixels when it gives none.
        int px = format && format->defaultColWidth.present ? widthPixels(format->defaultColWidth.value, d)
                                                           : kDefaultColumnPixels;
        // The first record holding the column with a width gives it.
        const unsigned number = static_cast<unsigned>(col) + 1;
        bool found = false;
        // The search stops at the first list with a covering record that has a width. A negative
        // column is never searched and keeps the default.
        for (std::size_t l = 0; l < root_.cols.size() && !found && col >= 0; ++l) {
            const sheet::c_CT_Cols& list = *root_.cols.at(l);
            for (std::size_t i = 0; i < list.col.size(); ++i) {
                const sheet::c_CT_Col& c = *list.col.at(i);
                if (!c.width.present || !coversColumn(c, number)) continue;
                px = widthPixels(c.width.value, d);
                found = true;
                break;
            }
        }
        // Pixels are turned back into characters. For example, 64 pixels with d 7 gives 59 / 7,
        // which is about 8.428 and rounds to 8.43.
        const double chars = px > 12 ? (px - 5) / d : px / (d + 5);
        return std::floor(chars * 100 + 0.5) / 100;
    });
}

double XMLSheetImplT::rowHeight(int row)
{
    return guarded(0.0, [&] {
        const sheet::c_CT_Row* r = findRow(row);
        // The row's own height comes first, then the sheet's default, then 15 points.
        if (r && r->ht.present) return r->ht.value;
        const sheet::c_CT_SheetFormatPr* format = root_.sheetFormatPr.peek();
        return format ? format->defaultRowHeight.value_or(kDefaultRowHeight) : kDefaultRowHeight;
    });
}

bool XMLSheetImplT::setColumn(int colFirst, int colLast, double width, IFormatT* format, bool hidden)
{
    return guarded(false, [&] {
        checkColumn(colFirst);
        checkColumn(colLast);
        if (colLast < colFirst) throw xlerror("colLast must be greater than or equal to colFirst");
        // !isfinite rejects NaN and infinities, which the range checks alone would let through.
        if (!std::isfinite(width) || width < 0 || width > kMaxColumnWidth)
            throw xlerror("width must be in range 0-255");
        const std::uint32_t style = format ? styleOfFormat(format) : 0;
        const double d = digitWidth();
        // Characters are turned into stored width. For example, 8.43 with d 7 gives 64.01 / 7 *
        // 256, which is about 2340.9; floored and divided by 256, this is 9.140625, the same as a
        // 64-pixel gap.
        const double stored = std::floor((width < 1 ? width * (d + 5) : width * d + 5) / d * 256) / 256;
        for (sheet::c_CT_Col* c : splitColumnRecords(colFirst, colLast)) {
            c->set_width(stored);
            c->set_customWidth(true);
            // Without a format, each record keeps the style it had.
            if (format) c->set_style(style);
            markHidden(*c, hidden);
        }
        return true;
    });
}

bool XMLSheetImplT::setRow(int row, double height, IFormatT* format, bool hidden)
{
    return guarded(false, [&] {
        checkRow(row);
        // isnan is checked because NaN compares false with 0.
        if (std::isnan(height) || height < 0) throw xlerror("height must not be negative");
        if (height > kMaxRowHeight) throw xlerror("height is too big");
        const std::uint32_t style = format ? styleOfFormat(format) : 0;
        sheet::c_CT_Row& r = *sheetData().rows.find_or_create(static_cast<std::uint32_t>(row));
        r.set_ht(height);
        r.set_customHeight(true);
        if (format) {
            r.set_s(style);
            r.set_customFormat(true);
        }
        markHidden(r, hidden);
        widenUsedRows(row);
        return true;
    });
}

// ---- hidden rows and columns ----------------------------------------------------------

bool XMLSheetImplT::isRowHidden(int row)
{
    return guarded(false, [&] {
        const sheet::c_CT_Row* r = findRow(row);
        return r && r->hidden.present && r->hidden.value;
    });
}

bool XMLSheetImplT::setRowHidden(int row, bool hidden)
{
    return guarded(false, [&] {
        checkRow(row);
        sheet::c_CT_Row* r = findRow(row);
        // Showing a row that has no record needs no new record.
        if (!r && !hidden) return true;
        if (!r) {
            r = sheetData().rows.find_or_create(static_cast<std::uint32_t>(row));
            widenUsedRows(row);
        }
        markHidden(*r, hidden);
        return true;
    });
}

bool XMLSheetImplT::isColumnHidden(int col)
{
    return guarded(false, [&] {
        if (col < 0 || col > kLastCol) return false;
        const unsigned number = static_cast<unsigned>(col) + 1;
        // The first record holding the column that says decides; lists
        // after the first are asked when it does not say.
        for (std::size_t l = 0; l < root_.cols.size(); ++l) {
            const sheet::c_CT_Cols& list = *root_.cols.at(l);
            for (std::size_t i = 0; i < list.col.size(); ++i) {
                const sheet::c_CT_Col& c = *list.col.at(i);
                if (!coversColumn(c, number)) continue;
                if (c.hidden.present) return c.hidden.value;
                // Only the first covering record of each list is asked.
                break;
            }
        }
        return false;
    });
}

bool XMLSheetImplT::setColumnHidden(int col, bool hidden)
{
    return guarded(false, [&] {
        checkColumn(col);
        // The column keeps its width as stored.
        if (!hidden) {
            // Showing a column that no record covers does nothing. This avoids making a record
            // with a gap width. tidyColumnRecords is only called when lists exist, because it
            // would append one otherwise.
            const sheet::c_CT_Cols* list = root_.cols.empty() ? nullptr : &tidyColumnRecords();
            if (!list || !recordOf(*list, static_cast<unsigned>(col) + 1)) return true;
        }
        for (sheet::c_CT_Col* c : splitColumnRecords(col, col)) markHidden(*c, hidden);
        return true;
    });
}

// ---- outline groups -------------------------------------------------------------------

bool XMLSheetImplT::groupRows(int rowFirst, int rowLast, bool collapsed)
{
    return guarded(false, [&] {
        checkRow(rowFirst);
        checkRow(rowLast);
        if (rowFirst > rowLast) throw xlerror("must be rowFirst <= rowLast");
        // Every row of the range goes one level deeper; a row without a
        // level stands at the level of the row before it in the range. The
        // rows must all come to one level, checked before anything changes.
        sheet::c_CT_SheetData& data = sheetData();
        const auto first = static_cast<std::uint32_t>(rowFirst), last = static_cast<std::uint32_t>(rowLast);
        int level = 0;
        for (auto it = data.rows.lower_bound(first); it != data.rows.end() && it->r.value - 1 <= last; ++it) {
            if (!it->outlineLevel.present) continue;
            const int next = it->outlineLevel.value + 1;
            // If the first row with a level is not the range's first row, the rows before it stand
            // at no level, so the range must come to level 1. For example, rows 3..5 with row 4 at
            // level 1 give a next of 2, which differs from 1, so the call throws.
            if (level == 0 && it->r.value - 1 != first) level = 1;
            if (level != 0 && next != level) throw xlerror("detect overlap");
            level = next;
        }
        if (level == 0) level = 1;
        if (level > kMaxOutlineLevel) throw xlerror("outline level must be in range 0-7");
        for (std::uint32_t r = first; r <= last; ++r) {
            sheet::c_CT_Row& row = *data.rows.find_or_create(r);
            row.set_outlineLevel(static_cast<unsigned char>(level));
            if (collapsed) row.set_hidden(true);
        }
        // A collapsed group marks the row after it, which is created if needed.
        if (collapsed && rowLast < kLastRow) data.rows.find_or_create(last + 1)->set_collapsed(true);
        widenUsedRows(rowFirst);
        widenUsedRows(collapsed ? std::min(rowLast + 1, kLastRow) : rowLast);
        sheet::c_CT_SheetFormatPr& format = sheetFormat();
        // The sheet's highest row level only grows.
        if (format.outlineLevelRow.value < level) format.set_outlineLevelRow(static_cast<unsigned char>(level));
        return true;
    });
}

bool XMLSheetImplT::groupColumns(int colFirst, int colLast, bool collapsed)
{
    return guarded(false, [&] {
        checkColumn(colFirst);
        checkColumn(colLast);
        if (colFirst > colLast) throw xlerror("must be colFirst <= colLast");
        // As with rows, the columns must all come to one level; the records
        // are cut only once that is known.
        int level = 0;
        // Without records, no list is tidied, because tidying would create one.
        if (!root_.cols.empty()) {
            const sheet::c_CT_Cols& list = tidyColumnRecords();
            const auto from = static_cast<unsigned>(colFirst) + 1, to = static_cast<unsigned>(colLast) + 1;
            for (std::size_t i = firstEndingFrom(list, from); i < list.col.size(); ++i) {
                const sheet::c_CT_Col& c = *list.col.at(i);
                if (c.min.value > to) break;
                // A record without a level brings its columns to level 1.
                const int next = c.outlineLevel.present ? c.outlineLevel.value + 1 : 1;
                if (level != 0 && next != level) throw xlerror("detect overlap");
                level = next;
            }
            // Columns no record covers stand at no level.
            unsigned covered = 0;
            for (std::size_t i = firstEndingFrom(list, from); i < list.col.size(); ++i) {
                const sheet::c_CT_Col& c = *list.col.at(i);
                if (c.min.value > to) break;
                covered += std::min(c.max.value, to) - std::max(c.min.value, from) + 1;
            }
            // Uncovered columns would come to level 1. For example, numbers 2..5 with only a
            // record 2–3 at level 1 give level 2 and a covered count of 2 < 4, so the call throws.
            if (level > 1 && covered < to - from + 1) throw xlerror("detect overlap");
        }
        if (level == 0) level = 1;
        if (level > kMaxOutlineLevel) throw xlerror("outline level must be in range 0-7");
        for (sheet::c_CT_Col* c : splitColumnRecords(colFirst, colLast)) {
            c->set_outlineLevel(static_cast<unsigned char>(level));
            if (collapsed) c->set_hidden(true);
        }
        // The column after a collapsed group gets a record of its own to carry the collapsed flag.
        // The one-column split returns exactly that record.
        if (collapsed && colLast < kLastCol) splitColumnRecords(colLast + 1, colLast + 1).front()->set_collapsed(true);
        sheet::c_CT_SheetFormatPr& format = sheetFormat();
        if (format.outlineLevelCol.value < level) format.set_outlineLevelCol(static_cast<unsigned char>(level));
        return true;
    });
}

bool XMLSheetImplT::groupSummaryBelow()
{
    return guarded(true, [&] {
        const sheet::c_CT_SheetPr* pr = root_.sheetPr.peek();
        const sheet::c_CT_OutlinePr* outline = pr ? pr->outlinePr.peek() : nullptr;
        // An absent outline or attribute counts as true.
        return !outline || !outline->summaryBelow.present || outline->summaryBelow.value;
    });
}

void XMLSheetImplT::setGroupSummaryBelow(bool below)
{
    // The sheet and outline properties are created if missing.
    guardedVoid([&] { root_.get_sheetPr()->outlinePr.get()->set_summaryBelow(below); });
}

bool XMLSheetImplT::groupSummaryRight()
{
    return guarded(true, [&] {
        const sheet::c_CT_SheetPr* pr = root_.sheetPr.peek();
        const sheet::c_CT_OutlinePr* outline = pr ? pr->outlinePr.peek() : nullptr;
        return !outline || !outline->summaryRight.present || outline->summaryRight.value;
    });
}

void XMLSheetImplT::setGroupSummaryRight(bool right)
{
    guardedVoid([&] { root_.get_sheetPr()->outlinePr.get()->set_summaryRight(right); });
}

// ---- helpers --------------------------------------------------------------------------

sheet::c_CT_SheetFormatPr& XMLSheetImplT::sheetFormat()
{
    const bool fresh = !root_.sheetFormatPr.has();
    sheet::c_CT_SheetFormatPr& format = *root_.get_sheetFormatPr();
    // A format made here, or one without a default height, gets 15 points, the height rowHeight
    // assumes when none is given.
    if (fresh || !format.defaultRowHeight.has()) format.set_defaultRowHeight(kDefaultRowHeight);
    return format;
}

}  // namespace celvo
