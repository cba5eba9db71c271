// Sheet properties and print settings: name, visibility, protection, window
// options, frozen panes, the page setup and manual page breaks.
#include <algorithm>

#include "xls/book.h"
#include "shared/cellref.h"
#include "shared/sheetname.h"
#include "xls/sheet.h"

namespace celvo {

namespace {

// Zoom factors that readers accept, for the window and for printing.
constexpr int kMinZoom = 10;
constexpr int kMaxZoom = 400;

// Values outside 10..400 are pulled to the nearest bound, so 5 becomes 10 and 1000 becomes 400;
// both the window zoom and the print zoom pass through here.
int clampZoom(int zoom) { return std::clamp(zoom, kMinZoom, kMaxZoom); }

void setFlag(std::uint16_t& bits, std::uint16_t flag, bool on)
{
    // Only the bits of flag change and the others keep their value; the cast is needed because |
    // and ~ promote the operands to int.
    bits = static_cast<std::uint16_t>(on ? (bits | flag) : (bits & ~flag));
}

// Bit of the Window2 options word that turns on gridline display on screen.
constexpr std::uint16_t kWindow2Gridlines = 0x0002;
// Bit of the WsBool word that selects fit-to-page printing instead of the print zoom.
constexpr std::uint16_t kWsBoolFitToPage = 0x0100;

// Page breaks one direction may hold.
constexpr std::size_t kMaxPageBreaks = 1026;

}  // namespace

// ---- name, visibility, protection ----------------------------------------------

void SheetImplT::setName(const char16_t* name)
{
    guardedVoid([&] {
        bool cut = false;
        u16string text = cutSheetName(u16(name), &cut);
        if (cut) book_->message().reserve(sizeof kSheetNameCutWarning);
        // The cut text is the one checked, so a name is judged as it will be stored.
        checkSheetName(text);
        // Another sheet of the book with the same name would make the
        // workbook invalid.
        const int count = book_->sheetCount();
        // Null entries and this sheet itself are skipped, so renaming a sheet to its current name
        // passes this loop.
        for (int i = 0; i < count; ++i) {
            const auto* other = static_cast<const SheetImplT*>(book_->sheet(i));
            if (other && other != this && sameSheetName(other->name_, text))
                throw xlerror("book already contains such sheet name");
        }
        // name_ changes only after every check has passed; any throw above leaves the old name in
        // place.
        name_ = std::move(text);
        book_->sheetRenamed();
        // The book's message is the cut warning when the name had to be shortened, otherwise "ok".
        book_->message() = cut ? kSheetNameCutWarning : "ok";
    });
}

bool SheetImplT::isProtected() { return protection_.isProtected(); }
void SheetImplT::setProtected(bool protect) { protection_.setProtected(protect); }

int SheetImplT::hidden()
{
    // With no book the sheet reports itself visible without looking anything up.
    if (!book_) return SHEETSTATE_VISIBLE;
    return guarded<int>(SHEETSTATE_VISIBLE, [&] {
        const int i = book_->sheetIndex(this);
        if (i < 0) throw xlerror("book not found");
        // The sheet's index in the book selects its BoundSheet8 entry; only the low two bits of
        // hsState hold the state.
        return book_->boundSheets().at(static_cast<std::size_t>(i)).hsState & 3;
    });
}

bool SheetImplT::setHidden(int state)
{
    return guarded(false, [&] {
        if (state < SHEETSTATE_VISIBLE || state > SHEETSTATE_VERYHIDDEN)
            throw xlerror("sheet state must be 0, 1 or 2");
        const int i = book_->sheetIndex(this);
        if (i < 0) throw xlerror("book not found");
        const BoundSheet8& entry = book_->boundSheets().at(static_cast<std::size_t>(i));
        const bool visibleNow = (entry.hsState & 3) == SHEETSTATE_VISIBLE;
        // The check applies only when a visible sheet is being hidden. With one visible sheet,
        // passing state 1 throws; changing an already hidden sheet between 1 and 2 passes.
        if (visibleNow && state != SHEETSTATE_VISIBLE && book_->visibleSheetCount() <= 1)
            throw xlerror("a workbook must contain at least one visible worksheet");
        book_->setSheetState(static_cast<std::size_t>(i), state);
        // Runs after the new state is stored, so the active sheet is chosen from the updated
        // states.
        book_->fixActiveSheet();
        book_->message() = "ok";
        return true;
    });
}

// ---- window --------------------------------------------------------------------

bool SheetImplT::displayGridlines() { return (window2_.options & kWindow2Gridlines) != 0; }
void SheetImplT::setDisplayGridlines(bool show) { setFlag(window2_.options, kWindow2Gridlines, show); }
int SheetImplT::zoom() { return scl_.zoom(); }
// The clamp also keeps the value within 16 bits before the narrowing cast.
void SheetImplT::setZoom(int zoom) { scl_.setZoom(static_cast<std::uint16_t>(clampZoom(zoom))); }

// ---- frozen panes --------------------------------------------------------------

void SheetImplT::split(int row, int col)
{
    // The message from before the call is saved and put back on success, so a successful split
    // leaves the message as it was; with no book the saved text is empty.
    const std::string before = book_ ? message() : std::string();
    bool ok = false;
    guardedVoid([&] {
        // The position is checked before anything changes, so a bad position leaves the selections
        // and the pane untouched.
        checkPosition(row, col);
        // Panes: 0 bottom right, 1 top right, 2 bottom left, 3 top left.
        // Selections of panes that the new split has not go.
        auto exists = [&](const Selection& s) {
            // For split(5, 0) only panes 3 and 2 remain, so selections of panes 1 and 0 are
            // dropped.
            return s.pane == 3 || (s.pane == 1 && col > 0) || (s.pane == 2 && row > 0) ||
                   (s.pane == 0 && row > 0 && col > 0);
        };
        selections_.erase(std::remove_if(selections_.begin(), selections_.end(),
                                         [&](const Selection& s) { return !exists(s); }),
                          selections_.end());
        // Both zero means no frozen rows or columns: the pane is reset and both frozen flags are
        // cleared.
        if (row == 0 && col == 0) {
            // Nothing frozen: no pane at all.
            pane_ = Pane();
            setFlag(window2_.options, Window2::kFrozen, false);
            setFlag(window2_.options, Window2::kFrozenNoSplit, false);
            ok = true;
            return;
        }
        // x counts frozen columns and y counts frozen rows; the bottom-right pane then starts at
        // the split. For split(3, 2): x=2, y=3, topRow=3, leftCol=2.
        pane_.x = static_cast<std::uint16_t>(col);
        pane_.y = static_cast<std::uint16_t>(row);
        pane_.topRow = static_cast<std::uint16_t>(row);
        pane_.leftCol = static_cast<std::uint16_t>(col);
        // Row 0 leaves only the right pane (1), column 0 only the bottom pane (2), otherwise the
        // bottom-right pane (0). For split(0, 4) the active pane is 1.
        pane_.activePane = row == 0 ? 1 : (col == 0 ? 2 : 0);
        pane_.present = true;
        // Only kFrozen is set here; kFrozenNoSplit keeps whatever value it had.
        setFlag(window2_.options, Window2::kFrozen, true);
        ok = true;
    });
    if (ok) message() = before;
}

// ---- printing ------------------------------------------------------------------

bool SheetImplT::printGridlines() { return (word(PrintGrid::kId) & 1) != 0; }
// Bit 0 of the PrintGrid word holds the setting; other bits are kept.
void SheetImplT::setPrintGridlines(bool print) { setFlag(word(PrintGrid::kId), 1, print); }
// Any nonzero word counts as on, while the setter writes only 1 or 0.
bool SheetImplT::printHeadings() { return word(PrintRowCol::kId) > 0; }
void SheetImplT::setPrintHeadings(bool print) { word(PrintRowCol::kId) = print ? 1 : 0; }

int SheetImplT::printZoom() { return pageSetup_.printZoom(); }

void SheetImplT::setPrintZoom(int zoom)
{
    pageSetup_.setPrintZoom(static_cast<std::uint16_t>(clampZoom(zoom)));
    // Clearing fit-to-page makes the zoom take effect; setPrintFit sets the flag again, so
    // whichever of the two is called last decides.
    setFlag(word(WsBool::kId), kWsBoolFitToPage, false);
}

bool SheetImplT::getPrintFit(int* wPages, int* hPages)
{
    const Setup& s = pageSetup_.setup;
    // Either pointer may be null. The page counts are reported even when fit-to-page is off; the
    // return value tells whether they apply.
    if (wPages) *wPages = s.fitWidth;
    if (hPages) *hPages = s.fitHeight;
    return (word(WsBool::kId) & kWsBoolFitToPage) != 0;
}

void SheetImplT::setPrintFit(int wPages, int hPages)
{
    Setup& s = pageSetup_.setup;
    // Page counts are clamped to 0..32767, so -3 becomes 0 and 40000 becomes 32767.
    s.fitWidth = static_cast<std::uint16_t>(std::clamp(wPages, 0, 32767));
    s.fitHeight = static_cast<std::uint16_t>(std::clamp(hPages, 0, 32767));
    setFlag(word(WsBool::kId), kWsBoolFitToPage, true);
}

bool SheetImplT::landscape() { return pageSetup_.landscape(); }
void SheetImplT::setLandscape(bool landscape) { pageSetup_.setLandscape(landscape); }
int SheetImplT::paper() { return pageSetup_.paper(); }
// Clamping before the cast keeps a negative paper code at 0 instead of letting it wrap.
void SheetImplT::setPaper(int paper) { pageSetup_.setPaper(static_cast<std::uint16_t>(std::clamp(paper, 0, 0xFFFF))); }
const char16_t* SheetImplT::header() { return keepText(pageSetup_.header.text.view()); }
const char16_t* SheetImplT::footer() { return keepText(pageSetup_.footer.text.view()); }

bool SheetImplT::setHeader(const char16_t* header, double margin)
{
    return guarded(false, [&] {
        // The text is assigned before the margin, so if assign throws the margin stays unchanged.
        pageSetup_.header.assign(u16(header));
        pageSetup_.setup.headerMargin = margin;
        return true;
    });
}

bool SheetImplT::setFooter(const char16_t* footer, double margin)
{
    return guarded(false, [&] {
        pageSetup_.footer.assign(u16(footer));
        pageSetup_.setup.footerMargin = margin;
        return true;
    });
}

double SheetImplT::headerMargin() { return pageSetup_.setup.headerMargin; }
double SheetImplT::footerMargin() { return pageSetup_.setup.footerMargin; }
// Any positive value counts as centered; the setter writes only 1 or 0.
bool SheetImplT::horizontalCentered() { return pageSetup_.hCenter.value > 0; }
void SheetImplT::setHorizontalCentered(bool center) { pageSetup_.hCenter.value = center ? 1 : 0; }
bool SheetImplT::verticalCentered() { return pageSetup_.vCenter.value > 0; }
void SheetImplT::setVerticalCentered(bool center) { pageSetup_.vCenter.value = center ? 1 : 0; }
namespace {

// A margin that was never set reports the caller's fallback; setMarginOf marks it present.
double marginOf(const Margin& m, double fallback) { return m.present ? m.value : fallback; }
void setMarginOf(Margin& m, double value)
{
    m.value = value;
    m.present = true;
}

}  // namespace

// Defaults are 0.75 for left and right and 1.0 for top and bottom when a margin was never set.
double SheetImplT::marginLeft() { return marginOf(pageSetup_.left, 0.75); }
void SheetImplT::setMarginLeft(double margin) { setMarginOf(pageSetup_.left, margin); }
double SheetImplT::marginRight() { return marginOf(pageSetup_.right, 0.75); }
void SheetImplT::setMarginRight(double margin) { setMarginOf(pageSetup_.right, margin); }
double SheetImplT::marginTop() { return marginOf(pageSetup_.top, 1.0); }
void SheetImplT::setMarginTop(double margin) { setMarginOf(pageSetup_.top, margin); }
double SheetImplT::marginBottom() { return marginOf(pageSetup_.bottom, 1.0); }
void SheetImplT::setMarginBottom(double margin) { setMarginOf(pageSetup_.bottom, margin); }

// ---- page breaks ---------------------------------------------------------------

bool SheetImplT::setPageBreak(PageBreaks& breaks, int pos, bool pageBreak, std::uint16_t last)
{
    auto& entries = breaks.entries;
    // Linear search by position. A match is an error when adding and is erased when removing, so a
    // position appears at most once.
    for (auto it = entries.begin(); it != entries.end(); ++it) {
        if (it->pos != pos) continue;
        if (pageBreak) throw xlerror("pagebreak already exists");
        entries.erase(it);
        return true;
    }
    if (!pageBreak) throw xlerror("pagebreak not found");
    // The limit is checked only when adding, so removing always works on a full list.
    if (entries.size() >= kMaxPageBreaks) throw xlerror("number of pagebreaks is exceed limit");
    PageBreaks::Entry e;
    e.pos = static_cast<std::uint16_t>(pos);
    e.first = 0;
    e.last = last;
    // New breaks are appended rather than sorted, so the index getters return breaks in the order
    // they were added.
    entries.push_back(e);
    return true;
}

bool SheetImplT::setHorizontalPageBreak(int row, bool pageBreak)
{
    return guarded(false, [&] {
        checkRow(row);
        // A horizontal break is stored with the span 0 to 0x00FF and a vertical break with 0 to
        // 0xFFFF.
        return setPageBreak(horizontalBreaks_, row, pageBreak, 0x00FF);
    });
}

bool SheetImplT::setVerticalPageBreak(int col, bool pageBreak)
{
    return guarded(false, [&] {
        checkCol(col);
        return setPageBreak(verticalBreaks_, col, pageBreak, 0xFFFF);
    });
}

int SheetImplT::horizontalPageBreakCount()
{
    // The message is set to "ok" only when the sheet has a book.
    if (book_) message() = "ok";
    return static_cast<int>(horizontalBreaks_.entries.size());
}

int SheetImplT::verticalPageBreakCount()
{
    if (book_) message() = "ok";
    return static_cast<int>(verticalBreaks_.entries.size());
}

int SheetImplT::horizontalPageBreak(int index)
{
    return guarded(-1, [&]() -> int {
        const auto& e = horizontalBreaks_.entries;
        // The index is checked against the current count; -1 is the fallback value given to
        // guarded.
        if (index < 0 || static_cast<std::size_t>(index) >= e.size()) throw xlerror("index is out of range");
        return e[static_cast<std::size_t>(index)].pos;
    });
}

int SheetImplT::verticalPageBreak(int index)
{
    return guarded(-1, [&]() -> int {
        const auto& e = verticalBreaks_.entries;
        if (index < 0 || static_cast<std::size_t>(index) >= e.size()) throw xlerror("index is out of range");
        return e[static_cast<std::size_t>(index)].pos;
    });
}

// ---- cell references, read and written by the helpers both engines share ----------


void SheetImplT::cellReferenceToRowCol(const char16_t* ref, int* row, int* col, bool* rowRelative,
                                       bool* colRelative)
{
    guardedVoid([&] { cellRefToRowCol(u16(ref), row, col, rowRelative, colRelative); });
}

const char16_t* SheetImplT::rowColToCellReference(int row, int col, bool rowRelative, bool colRelative)
{
    return guarded<const char16_t*>(nullptr, [&] {
        // The text is kept in referenceText_, so the returned pointer stays valid until the next
        // call replaces it.
        referenceText_ = rowColToCellRef(row, col, rowRelative, colRelative);
        return referenceText_.c_str();
    });
}

}  // namespace celvo
