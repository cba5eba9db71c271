// Rows, columns and the sheet's layout: column widths and row heights in the
// units of the interface, hidden rows and columns, outline groups and the
// side their summaries lie on.
#include <algorithm>
#include <cmath>
#include <string>

#include "xls/book.h"
#include "platform/digit_width.h"
#include "xls/sheet.h"

namespace celvo {

namespace {

// Highest outline level the three level bits of ROW and COLINFO may carry
// that readers accept.
constexpr int kMaxOutlineLevel = 7;
// Largest row height, in twips (409.6 points).
constexpr double kMaxRowTwips = 8192;
// Width of a column that no COLINFO covers, in characters.
constexpr double kDefaultColumnWidth = 8.43;
// The digit width the stored column widths assume.
constexpr int kStoredDigitWidth = 7;

// COLINFO keeps the outline level in bits 8-10: masking with 0x0700 and shifting down by 8 gives
// 0-7, so 0x0100 on its own is level 1.
constexpr std::uint16_t kColInfoLevelShift = 8;
constexpr std::uint16_t kColInfoLevelMask = 0x0700;
constexpr std::uint16_t kGroupColumnOptions = 0x0100;

// WSBOOL options: summary rows below their details, summary columns right
// of theirs.
constexpr std::uint16_t kWsBoolSummaryBelow = 0x0040;
constexpr std::uint16_t kWsBoolSummaryRight = 0x0080;

// ROW options of the records that hiding and grouping add.
constexpr std::uint16_t kHiddenRowOptions = 0x0120;
constexpr std::uint16_t kGroupedRowOptions = 0x0100;
// 255 twips is 12.75 points, the height of each row record that hiding or grouping creates.
constexpr std::uint16_t kAddedRowHeight = 255;  // twips

void setFlag(std::uint16_t& bits, std::uint16_t flag, bool on)
{
    // The operators promote to int and ~flag sets the high bits, so the result is cast back to 16
    // bits.
    bits = static_cast<std::uint16_t>(on ? (bits | flag) : (bits & ~flag));
}

// The row's level sits in the low bits and needs no shift, unlike the column level.
int rowLevel(const Row& r) { return r.options & Row::kOutlineMask; }
int colLevel(const ColInfo& c) { return (c.options & kColInfoLevelMask) >> kColInfoLevelShift; }

}  // namespace

// ---- lookups -----------------------------------------------------------------

Row* SheetImplT::rowRecord(int row)
{
    // A linear scan that returns the first record for the row, or null when the row has none.
    for (Row& r : rows_)
        if (r.row == row) return &r;
    return nullptr;
}

const ColInfo* SheetImplT::coveringColumn(int col) const
{
    // Records are searched in list order, so where two records overlap, the earlier one decides
    // the column.
    for (const ColInfo& c : colInfos_)
        if (c.firstCol <= col && col <= c.lastCol) return &c;
    return nullptr;
}

int SheetImplT::digitWidth() const
{
    // With no book or no font, or a measured width of zero or less, the fallback digit width is
    // used.
    if (!book_ || book_->fonts().empty()) return kFallbackDigitWidth;
    const FontImplT& font = *book_->fonts().front();
    // The first font's height is in twips, so dividing by 20 gives points; for example, 220
    // becomes 11.
    const int d = maxDigitWidth(font.faceName.view(), font.height / 20);
    return d > 0 ? d : kFallbackDigitWidth;
}

int SheetImplT::columnPixels(int col) const
{
    const ColInfo* c = coveringColumn(col);
    if (!c) return defColWidth_.value * 8;
    if (c->options & ColInfo::kHidden) return 0;
    if (!book_ || book_->fonts().empty()) return static_cast<int>(c->width / 36.5);
    // Both divisions are integer divisions: with a digit width of 7, 256/7 is 36, so a stored
    // width of 2341 gives 65 pixels.
    return c->width / (256 / digitWidth());
}

int SheetImplT::rowPixels(int row) const
{
    for (const Row& r : rows_) {
        if (r.row != row) continue;
        // A row height in twips becomes pixels at 15 twips per pixel, so 300 twips gives 20; a
        // hidden row gives 0.
        return (r.options & Row::kHidden) ? 0 : r.height / 15;
    }
    return defaultRowHeight_.height / 15;
}

// ---- widths and heights --------------------------------------------------------

double SheetImplT::columnWidth(int col)
{
    const ColInfo* c = coveringColumn(col);
    if (!c) return kDefaultColumnWidth;
    if (c->options & ColInfo::kHidden) return 0.0;
    const double d = digitWidth();
    // This turns the stored 1/256 units into whole pixels. With d = 7 and a stored 2341:
    // 2341*7/256 = 64.01, and rounding gives 64.
    const double p = std::trunc(c->width * d / 256 + 0.5);
    // Wider columns lose 5 pixels of padding before dividing by the digit width: (64-5)/7 =
    // 8.428..., rounded to 8.43.
    if (p > 12) return std::trunc((p - 5) / d * 100 + 0.5) / 100;
    // Narrow columns of 12 pixels or less divide by d+5 instead: 6 pixels with d = 7 give 0.5.
    return std::trunc(p / (d + 5) * 100 + 0.5) / 100;
}

double SheetImplT::rowHeight(int row)
{
    // Unlike rowPixels, this reports the stored height even when the row is hidden.
    for (const Row& r : rows_)
        if (r.row == row) return r.height / 20.0;
    return defaultRowHeight_.height / 20.0;
}

std::uint16_t SheetImplT::storedColumnWidth(double width)
{
    // Widths beyond 255 characters do not fit the record's 16 bits.
    if (!std::isfinite(width) || width < 0 || width > 255) throw xlerror("width must be in range 0-255");
    // This is the inverse of columnWidth at a digit width of 7. For 8.43: trunc(59.51)+5 = 64
    // pixels; below one character, 0.5 gives 6 pixels.
    const double p = width < 1.0 ? std::trunc(width * 12 + 0.5) : std::trunc(width * kStoredDigitWidth + 0.5) + 5;
    // Pixels go back to 1/256 units: 64*256/7 = 2340.57, which rounds to 2341, and columnWidth
    // reads that as 8.43 again.
    return static_cast<std::uint16_t>(std::trunc(p * 256 / kStoredDigitWidth + 0.5));
}

void SheetImplT::putColumns(int colFirst, int colLast, std::uint16_t width, int xf, bool hidden)
{
    // The flags are indexed by column, so every column from colFirst to colLast must be below
    // kMaxCellCols.
    std::vector<bool> done(kMaxCellCols, false);
    for (ColInfo& c : colInfos_) {
        // A record counts as matching only when its first column lies in the range; a matched
        // record is rewritten whole, and its lastCol stays as it was.
        if (c.firstCol < colFirst || c.firstCol > colLast) continue;
        c.width = width;
        // An xf of -1 leaves the format as it is; a new record then takes format 0.
        if (xf >= 0) c.xf = static_cast<std::uint16_t>(xf);
        setFlag(c.options, ColInfo::kHidden, hidden);
        done[c.firstCol] = true;
    }
    // Each column that starts no record gets a new single-column record.
    for (int col = colFirst; col <= colLast; ++col) {
        if (done[static_cast<std::size_t>(col)]) continue;
        ColInfo c;
        c.firstCol = c.lastCol = static_cast<std::uint16_t>(col);
        c.width = width;
        c.xf = static_cast<std::uint16_t>(xf >= 0 ? xf : 0);
        c.options = hidden ? ColInfo::kHidden : 0;
        colInfos_.push_back(c);
    }
}

bool SheetImplT::setColumn(int colFirst, int colLast, double width, IFormatT* format, bool hidden)
{
    return guarded(false, [&] {
        checkCol(colFirst);
        checkCol(colLast);
        if (colLast < colFirst) throw xlerror("colLast must be greater than or equal to colFirst");
        // This throws before anything changes, so a bad width leaves the sheet untouched.
        const std::uint16_t stored = storedColumnWidth(width);
        int xf = -1;
        if (format) {
            xf = formatIndex(format);
            // Columns accept format indexes up to 0xFFFF, while setRow accepts only up to 0x0FFF.
            if (xf < 0 || xf > 0xFFFF) throw xlerror("specified format not found");
        }
        putColumns(colFirst, colLast, stored, xf, hidden);
        return true;
    });
}

bool SheetImplT::setColumnHidden(int col, bool hidden)
{
    return guarded(false, [&] {
        checkCol(col);
        // The column keeps the width it has, so that showing it again brings
        // it back as it was.
        const ColInfo* c = coveringColumn(col);
        // A column that no record covers is stored at the default 8.43 characters, which is 2341
        // units.
        const std::uint16_t width = c ? c->width : storedColumnWidth(kDefaultColumnWidth);
        putColumns(col, col, width, -1, hidden);
        return true;
    });
}

bool SheetImplT::setRow(int row, double height, IFormatT* format, bool hidden)
{
    return guarded(false, [&] {
        checkRow(row);
        if (std::isnan(height) || height < 0) throw xlerror("height must not be negative");
        // A height of 409.6 points gives exactly 8192 twips and passes; fractions of a twip are
        // cut, so 15.01 points gives 300 twips.
        if (height * 20 > kMaxRowTwips) throw xlerror("height is too big");
        const auto twips = static_cast<std::uint16_t>(std::trunc(height * 20));
        int xf = -1;
        if (format) {
            xf = formatIndex(format);
            if (xf < 0 || xf > 0x0FFF) throw xlerror("specified format not found");
        }
        Row* existing = rowRecord(row);
        Row fresh;
        Row& r = existing ? *existing : fresh;
        // An existing row keeps its place in the outline.
        const std::uint16_t outline = existing ? static_cast<std::uint16_t>(r.options & (Row::kOutlineMask | Row::kCollapsed)) : 0;
        r.row = static_cast<std::uint16_t>(row);
        if (!existing) r.firstCol = r.colBound = 0;
        r.height = twips;
        // The options are rebuilt from scratch, so an earlier kHasFormat is cleared unless a
        // format is given again.
        r.options = static_cast<std::uint16_t>((hidden ? Row::kHidden : 0) | Row::kAlwaysSet | Row::kUserHeight | outline);
        r.xf = 0;
        if (xf >= 0) {
            r.options |= Row::kHasFormat;
            r.xf = static_cast<std::uint16_t>(xf);
        }
        if (!existing) rows_.push_back(fresh);
        // The used range takes the row in; its columns stay as they are.
        Dimensions& d = dimensions_;
        const auto r32 = static_cast<std::uint32_t>(row);
        // Equal bounds mean an empty used range. Row 5 on an empty sheet gives 5..6, and a later
        // row 2 widens this to 2..6.
        if (d.firstRow == d.rowBound) {
            d.firstRow = r32;
            d.rowBound = r32 + 1;
        } else {
            d.firstRow = std::min(d.firstRow, r32);
            d.rowBound = std::max(d.rowBound, r32 + 1);
        }
        return true;
    });
}

Row& SheetImplT::addRowRecord(int row, std::uint16_t options)
{
    Row r;
    r.row = static_cast<std::uint16_t>(row);
    r.firstCol = 0;
    // A record created here covers columns 0..1 and the default format.
    r.colBound = 1;
    r.height = kAddedRowHeight;
    r.options = options;
    r.xf = kDefaultXf;
    rows_.push_back(r);
    return rows_.back();
}

bool SheetImplT::setRowHidden(int row, bool hidden)
{
    // On success the message held before the call is restored, so a successful call leaves the
    // earlier message unchanged.
    const std::string before = book_ ? message() : std::string();
    const bool ok = guarded(false, [&] {
        checkRow(row);
        if (Row* r = rowRecord(row))
            setFlag(r->options, Row::kHidden, hidden);
        else if (hidden)
            addRowRecord(row, kHiddenRowOptions);
        return true;
    });
    if (ok) message() = before;
    return ok;
}

// ---- hidden rows and columns, and where group summaries lie -------------------

bool SheetImplT::isRowHidden(int row)
{
    for (const Row& r : rows_)
        if (r.row == row) return (r.options & Row::kHidden) != 0;
    return false;
}

bool SheetImplT::isColumnHidden(int col)
{
    for (const ColInfo& c : colInfos_)
        if (c.firstCol <= col && col <= c.lastCol) return (c.options & ColInfo::kHidden) != 0;
    return false;
}

// word returns the WSBOOL options by reference, which is what lets the setters change them in
// place.
bool SheetImplT::groupSummaryBelow() { return (word(WsBool::kId) & kWsBoolSummaryBelow) != 0; }
void SheetImplT::setGroupSummaryBelow(bool below) { setFlag(word(WsBool::kId), kWsBoolSummaryBelow, below); }
bool SheetImplT::groupSummaryRight() { return (word(WsBool::kId) & kWsBoolSummaryRight) != 0; }
void SheetImplT::setGroupSummaryRight(bool right) { setFlag(word(WsBool::kId), kWsBoolSummaryRight, right); }

// ---- outline groups ------------------------------------------------------------

bool SheetImplT::groupRows(int rowFirst, int rowLast, bool collapsed)
{
    return guarded(false, [&] {
        checkRow(rowFirst);
        checkRow(rowLast);
        if (rowFirst > rowLast) throw xlerror("must be rowFirst <= rowLast");
        // Every row of the range must stand at the level of the first one.
        std::vector<int> level(static_cast<std::size_t>(rowLast - rowFirst + 1), -1);
        for (const Row& r : rows_) {
            if (r.row < rowFirst || r.row > rowLast) continue;
            int& l = level[static_cast<std::size_t>(r.row - rowFirst)];
            if (l < 0) l = rowLevel(r);
        }
        const int base = level[0] < 0 ? 0 : level[0];
        for (int l : level)
            if ((l < 0 ? 0 : l) != base) throw xlerror("detect overlap");
        if (base + 1 > kMaxOutlineLevel) throw xlerror("outline level must be in range 0-7");

        for (std::size_t i = 0; i < level.size(); ++i)
            if (level[i] < 0) addRowRecord(rowFirst + static_cast<int>(i), kGroupedRowOptions);
        for (Row& r : rows_) {
            if (r.row >= rowFirst && r.row <= rowLast) {
                r.options = static_cast<std::uint16_t>((r.options & ~Row::kOutlineMask) | (base + 1));
                setFlag(r.options, Row::kHidden, collapsed);
            } else if (r.row == rowLast + 1) {
                // The row just below the group carries the collapsed mark.
                setFlag(r.options, Row::kCollapsed, collapsed);
            }
        }
        // The gutter holds the deepest level in use, never less than before.
        guts_.rowLevels = std::max<std::uint16_t>(guts_.rowLevels, static_cast<std::uint16_t>(base + 2));
        return true;
    });
}

bool SheetImplT::groupColumns(int colFirst, int colLast, bool collapsed)
{
    const std::string before = book_ ? message() : std::string();
    const bool ok = guarded(false, [&] {
        checkCol(colFirst);
        checkCol(colLast);
        if (colFirst > colLast) throw xlerror("must be colFirst <= colLast");
        // Every record is checked before any is changed, so a level overflow throws with the
        // records intact.
        for (const ColInfo& c : colInfos_)
            if (c.firstCol >= colFirst && c.firstCol <= colLast && colLevel(c) + 1 > kMaxOutlineLevel)
                throw xlerror("outline level must be in range 0-7");
        std::vector<bool> done(kMaxCellCols, false);
        int deepest = 1;
        for (ColInfo& c : colInfos_) {
            if (c.firstCol < colFirst || c.firstCol > colLast) continue;
            const int l = colLevel(c) + 1;
            c.options = static_cast<std::uint16_t>((c.options & ~kColInfoLevelMask) | (l << kColInfoLevelShift));
            setFlag(c.options, ColInfo::kHidden, collapsed);
            deepest = std::max(deepest, l);
            done[c.firstCol] = true;
        }
        // With a default width of 8, this gives 9.140625*256 = 2340 units for each new column.
        const auto width = static_cast<std::uint16_t>((defColWidth_.value + 1.140625) * 256);
        for (int col = colFirst; col <= colLast; ++col) {
            if (done[static_cast<std::size_t>(col)]) continue;
            ColInfo c;
            c.firstCol = c.lastCol = static_cast<std::uint16_t>(col);
            c.width = width;
            c.xf = 0;
            // 0x0100 places each new column at outline level 1.
            c.options = static_cast<std::uint16_t>(kGroupColumnOptions | (collapsed ? ColInfo::kHidden : 0));
            colInfos_.push_back(c);
        }
        guts_.colLevels = std::max<std::uint16_t>(guts_.colLevels, static_cast<std::uint16_t>(deepest + 1));
        return true;
    });
    if (ok) message() = before;
    return ok;
}

}  // namespace celvo
