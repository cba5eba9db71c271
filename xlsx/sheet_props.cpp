// Sheet properties of a .xlsx sheet: name, visibility and protection, the
// window options of the first sheet view (gridlines, zoom, frozen panes),
// the print settings, page breaks, and cell references.
#include <algorithm>
#include <cmath>

#include <memory>

#include "xlsx/book.h"
#include "shared/cellref.h"
#include "shared/formulatext.h"
#include "shared/sheetname.h"
#include "xlsx/sheet.h"

namespace celvo {

namespace {

// Zoom factors that readers accept.
constexpr int kMinZoom = 10;
// The sheet-view zoom and the print scale are both clamped into this range. For example, 5 becomes
// 10 and 1000 becomes 400.
constexpr int kMaxZoom = 400;

// The text with every sheet prefix that names `from` (alone or as an end of
// a 3-D range) naming `to`; prefixes of other books and other sheets, names
// that merely contain `from` ("Sheet10" for "Sheet1") and strings stay.
bool renameInFormula(u16string& text, u16view from, u16view to)
{
    // Each sheet prefix found in the text goes to the callback. The callback either leaves it
    // (false) or fills in its replacement. The result is whether any prefix was rewritten.
    return rewriteSheetPrefixes(text, [&](const SheetPrefixNames& p, u16string& replacement) {
        // The two ends of a 3-D range are compared separately, and only the end that matches
        // changes. For example, renaming Sheet3 to Data turns Sheet1:Sheet3!A1 into
        // Sheet1:Data!A1.
        const bool first = sameSheetName(p.first, from), last = sameSheetName(p.last, from);
        if (!first && !last) return false;
        replacement = sheetPrefixText(first ? to : u16view(p.first), last ? to : u16view(p.last));
        return true;
    });
}

// The first view of a sheet, made when the part has none.
sheet::c_CT_SheetView& firstView(WorksheetRoot& root)
{
    sheet::c_CT_SheetViews* views = root.sheetViews.peek();
    // When the sheet has no view list, a list with one view of workbook view 0 is built first and
    // only then attached.
    if (!views) {
        // The list is made whole before the sheet takes it: a list without
        // its view would not be read again.
        auto made = std::make_unique<sheet::c_CT_SheetViews>();
        made->sheetView.append()->set_workbookViewId(0);
        views = made.get();
        // release() passes ownership of the finished list to the root, so the unique_ptr no longer
        // holds it.
        root.sheetViews.reset(made.release());
    } else if (views->sheetView.empty()) {
        // A list that is present but empty gets its first view here, so the reference returned
        // below always names an existing view.
        views->sheetView.append()->set_workbookViewId(0);
    }
    return *views->sheetView.at(0);
}

}  // namespace

// ---- name, visibility, protection ------------------------------------------------

int XMLSheetImplT::hidden()
{
    // A failure, such as a sheet number with no workbook entry, yields the visible state.
    return guarded(static_cast<int>(SHEETSTATE_VISIBLE), [&] {
        const workbook::c_CT_Sheet* entry = book_->sheetEntry(sheetNumber_);
        if (!entry) throw xlerror("index is out of range");
        // A missing state attribute reads as visible, and so does any value other than the two
        // hidden ones.
        if (!entry->state.present) return static_cast<int>(SHEETSTATE_VISIBLE);
        if (entry->state.value == u"hidden") return static_cast<int>(SHEETSTATE_HIDDEN);
        if (entry->state.value == u"veryHidden") return static_cast<int>(SHEETSTATE_VERYHIDDEN);
        return static_cast<int>(SHEETSTATE_VISIBLE);
    });
}

bool XMLSheetImplT::isProtected()
{
    return guarded(false, [&] {
        const sheet::c_CT_SheetProtection* p = root_.sheetProtection.peek();
        // Only the sheet flag of the protection element counts. An element that is present with
        // that flag false reads as unprotected.
        return p && p->sheet.value;
    });
}

void XMLSheetImplT::setName(const char16_t* name)
{
    guardedVoid([&] {
        workbook::c_CT_Sheet* entry = book_->sheetEntry(sheetNumber_);
        if (!entry) throw xlerror("sheet doen't have relationship with book");
        // Whether cutSheetName shortened the name decides the message set at the end.
        bool cut = false;
        const u16string text = cutSheetName(u16(name), &cut);
        if (cut) message().reserve(sizeof kSheetNameCutWarning);
        // Every check runs before any formula or entry changes, so a rejected name leaves the book
        // untouched. The checks are: a valid name, no other listed sheet with that name, and no
        // unlisted sheet with it.
        checkSheetName(text);
        const int count = book_->sheetEntryCount();
        // The sheet's own entry is skipped, so renaming a sheet to a name sameSheetName treats as
        // equal to its current one is accepted.
        for (int i = 0; i < count; ++i)
            if (i != sheetNumber_ && sameSheetName(book_->sheetEntry(i)->name.value, text))
                throw xlerror("book already contains such sheet name");
        if (book_->unlistedSheetNamed(text)) throw xlerror("book already contains such sheet name");
        // The old name is copied before the entry changes, because the rewrites below search for
        // it.
        const u16string old = entry->name.value;

        // Defined names and the formulas of every sheet follow the new name.
        if (workbook::c_CT_DefinedNames* names = book_->root().definedNames.peek()) {
            // Each defined name is rewritten in a copy. The copy is stored back only when a prefix
            // changed.
            for (std::size_t i = 0; i < names->definedName.size(); ++i) {
                workbook::c_CT_DefinedName* n = names->definedName.at(i);
                u16string content = n->content.value;
                if (renameInFormula(content, old, text)) n->content.set(content);
            }
        }
        // The formulas of every sheet are visited, this one included, since any of them may refer
        // to the renamed sheet. Indexes for which sheetAt gives null are skipped.
        for (int i = 0; i < count; ++i) {
            XMLSheetImplT* s = book_->sheetAt(i);
            if (!s) continue;
            for (sheet::c_CT_Row& row : s->sheetData().rows)
                for (sheet::c_CT_Cell& cell : row.cells) {
                    // Cells without a formula are passed over. Only the formula text changes.
                    if (!cell.formula()) continue;
                    sheet::c_CT_CellFormula* f = cell.get_f();
                    u16string content = f->content.value;
                    if (renameInFormula(content, old, text)) f->content.set(content);
                }
        }
        // The entry takes the new name only after every reference has followed it.
        entry->set_name(text);
        book_->sheetRenamed();
        // A shortened name still succeeds, but with the cut warning instead of "ok".
        message() = cut ? kSheetNameCutWarning : "ok";
    });
}

void XMLSheetImplT::setProtected(bool protect)
{
    guardedVoid([&] {
        // Unprotecting keeps the element with its password and permissions.
        if (!protect && !root_.sheetProtection.has()) return;
        // Protecting creates the element when it is absent. The sheet, objects and scenarios flags
        // all get the same value, and other attributes stay.
        sheet::c_CT_SheetProtection* p = root_.get_sheetProtection();
        p->set_sheet(protect);
        p->set_objects(protect);
        p->set_scenarios(protect);
    });
}

bool XMLSheetImplT::setHidden(int state)
{
    return guarded(false, [&] {
        workbook::c_CT_Sheet* entry = book_->sheetEntry(sheetNumber_);
        if (!entry) throw xlerror("index is out of range");
        // Both checks run before the entry is touched, so a refused call changes nothing.
        if (state < SHEETSTATE_VISIBLE || state > SHEETSTATE_VERYHIDDEN) throw xlerror("hidden is out of range");
        // A sheet counts as visible when it has no state or the state "visible". A sheet that is
        // already hidden may switch between the two hidden kinds even when only one visible sheet
        // is left.
        const bool visibleNow = !entry->state.present || entry->state.value == u"visible";
        // The call is refused only when this sheet is visible now, is being hidden, and is the
        // last visible sheet.
        if (visibleNow && state != SHEETSTATE_VISIBLE && book_->visibleSheetCount() <= 1)
            throw xlerror("a workbook must contain at least one visible worksheet");
        if (state == SHEETSTATE_VISIBLE) {
            entry->set_state(u"visible");
        } else {
            // Every view of this sheet loses its tab-selected attribute, not only the first view.
            entry->set_state(state == SHEETSTATE_HIDDEN ? u"hidden" : u"veryHidden");
            // A hidden sheet is not a selected tab.
            if (sheet::c_CT_SheetViews* views = root_.sheetViews.peek())
                for (std::size_t i = 0; i < views->sheetView.size(); ++i) views->sheetView.at(i)->unset_tabSelected();
        }
        // This runs after each change of state, whether the change shows or hides the sheet.
        book_->ensureActiveSheetVisible();
        message() = "ok";
        return true;
    });
}

// ---- window ----------------------------------------------------------------------

bool XMLSheetImplT::displayGridlines()
{
    return guarded(true, [&] {
        const sheet::c_CT_SheetViews* views = root_.sheetViews.peek();
        // Gridlines count as shown when the sheet has no view. Otherwise the first view's
        // showGridLines value decides, and later views are not read.
        return !views || views->sheetView.empty() || views->sheetView.at(0)->showGridLines.value;
    });
}

void XMLSheetImplT::setDisplayGridlines(bool show)
{
    guardedVoid([&] {
        sheet::c_CT_SheetView& view = firstView(root_);
        // Showing removes the attribute instead of writing true. Hiding writes false. firstView
        // creates the view even when the call only removes the attribute.
        if (show) view.unset_showGridLines();
        else view.set_showGridLines(false);
    });
}

int XMLSheetImplT::zoom()
{
    return guarded(100, [&] {
        const sheet::c_CT_SheetViews* views = root_.sheetViews.peek();
        // With no view the zoom reads as 100. Otherwise the first view's zoomScale value is
        // returned as stored, without clamping.
        if (!views || views->sheetView.empty()) return 100;
        return static_cast<int>(views->sheetView.at(0)->zoomScale.value);
    });
}

void XMLSheetImplT::setZoom(int zoom)
{
    guardedVoid([&] {
        sheet::c_CT_SheetView& view = firstView(root_);
        // The clamped value goes into both zoomScale and zoomScaleNormal, so after this call the
        // two agree.
        const unsigned scale = static_cast<unsigned>(std::clamp(zoom, kMinZoom, kMaxZoom));
        view.set_zoomScale(scale);
        view.set_zoomScaleNormal(scale);
    });
}

// ---- frozen panes -------------------------------------------------------------------

void XMLSheetImplT::split(int row, int col)
{
    // The current message is saved, but only when the sheet has a book, so that a successful split
    // can leave it unchanged.
    const std::string before = book_ ? message() : std::string();
    bool ok = false;
    guardedVoid([&] {
        // The position is checked before firstView runs, so an invalid row or column never creates
        // a view.
        checkPosition(row, col);
        sheet::c_CT_SheetView& view = firstView(root_);
        view.set_workbookViewId(0);
        // Selections of panes that the new split has not go; the view keeps
        // its other settings.
        auto exists = [&](const std::u16string& pane) {
            // Which panes exist after the split: topLeft always, topRight with frozen columns,
            // bottomLeft with frozen rows, and bottomRight with both. For example, row 0, col 3
            // keeps only the topLeft and topRight selections.
            return pane == u"topLeft" || (pane == u"topRight" && col > 0) || (pane == u"bottomLeft" && row > 0) ||
                   (pane == u"bottomRight" && row > 0 && col > 0);
        };
        // The index runs downward, so erasing an item does not shift the items still to be
        // visited.
        for (std::size_t i = view.selection.size(); i-- > 0;)
            if (!exists(view.selection.at(i)->pane.value)) view.selection.erase(i);
        if (row == 0 && col == 0) {
            // Nothing frozen: no pane at all.
            view.pane.reset();
        } else {
            // get_pane makes the pane when absent, and reset clears every setting of an old pane.
            // No attribute of an earlier split survives.
            sheet::c_CT_Pane* pane = view.get_pane();
            pane->reset();
            // The active pane is the one below and right of the split. For example, row 2, col 0
            // gives bottomLeft with only ySplit 2 written.
            const char16_t* active = row == 0 ? u"topRight" : (col == 0 ? u"bottomLeft" : u"bottomRight");
            if (col > 0) pane->set_xSplit(col);
            if (row > 0) pane->set_ySplit(row);
            // The top-left cell of the scrolling area is written as an absolute reference to the
            // split cell itself.
            pane->set_topLeftCell(rowColToCellRef(row, col, true, true));
            pane->set_activePane(active);
            pane->set_state(u"frozenSplit");
            // A selection for the active pane is added only when none was kept, so a kept
            // selection keeps its cells.
            bool selected = false;
            for (std::size_t i = 0; i < view.selection.size(); ++i)
                selected = selected || view.selection.at(i)->pane.value == active;
            if (!selected) view.selection.append()->set_pane(active);
        }
        ok = true;
    });
    // On failure ok stays false, and the message left by the failing check remains.
    if (ok) message() = before;
}

PreparedView XMLSheetImplT::prepareTabSelected()
{
    // This records what firstView is about to create: the whole list, or only its first view.
    // dropPreparedTab can then remove exactly that and nothing that was already there.
    const sheet::c_CT_SheetViews* views = root_.sheetViews.peek();
    PreparedView made;
    made.list = !views;
    made.view = views && views->sheetView.empty();
    // After this call the first view exists, so a later setTabSelected(true) finds it instead of
    // making it.
    firstView(root_);
    return made;
}

void XMLSheetImplT::dropPreparedTab(const PreparedView& made) noexcept
{
    // This undoes exactly what prepareTabSelected recorded. If it made nothing, nothing is
    // removed.
    if (made.list) {
        root_.sheetViews.reset();
    } else if (made.view) {
        sheet::c_CT_SheetViews* views = root_.sheetViews.peek();
        if (views && !views->sheetView.empty()) views->sheetView.erase(0);
    }
}

void XMLSheetImplT::setTabSelected(bool selected)
{
    if (selected) {
        // Selecting makes the first view if needed and leaves the other views unchanged.
        firstView(root_).set_tabSelected(true);
        return;
    }
    // (A view that names no selection is left so: only one that names it
    // is given false, whatever it said.)
    if (sheet::c_CT_SheetViews* views = root_.sheetViews.peek())
        if (!views->sheetView.empty() && views->sheetView.at(0)->tabSelected.has())
            views->sheetView.at(0)->set_tabSelected(false);
}

// ---- printing ----------------------------------------------------------------------

namespace {

// The print options: false when absent; false clears the attribute and
// makes nothing.
bool printOption(const WorksheetRoot& root, nimb::c_simple<bool> sheet::c_CT_PrintOptions::*flag)
{
    const sheet::c_CT_PrintOptions* o = root.printOptions.peek();
    // A flag reads true only when the options element exists and the attribute is present and
    // true.
    return o && (o->*flag).present && (o->*flag).value;
}

void setPrintOption(WorksheetRoot& root, nimb::c_simple<bool> sheet::c_CT_PrintOptions::*flag, bool on)
{
    // Turning an option on creates the element if needed. Turning it off never creates the
    // element; it only clears the attribute of an existing one.
    if (on) (root.get_printOptions()->*flag).set(true);
    else if (sheet::c_CT_PrintOptions* o = root.printOptions.peek()) (o->*flag).clear_value(false);
}

// One of the six margins of a sheet's page.
using Margin = nimb::c_optional_value<double> sheet::c_CT_PageMargins::*;

// The page margins, made with the usual ones when absent.
sheet::c_CT_PageMargins& margins(WorksheetRoot& root)
{
    // A newly made margins element gets all six usual values at once, so setting one margin does
    // not leave the others absent. An existing element is returned unchanged.
    if (!root.pageMargins.has()) {
        sheet::c_CT_PageMargins* m = root.get_pageMargins();
        m->set_left(0.7);
        m->set_right(0.7);
        m->set_top(0.75);
        m->set_bottom(0.75);
        m->set_header(0.3);
        m->set_footer(0.3);
    }
    return *root.get_pageMargins();
}

// A margin the file does not give (the sheet has no margins, or they
// leave this one out) reads as the usual one.
double margin(const WorksheetRoot& root, Margin side, double fallback)
{
    const sheet::c_CT_PageMargins* m = root.pageMargins.peek();
    // For example, with no margins element the left margin reads 0.7.
    return m ? (m->*side).value_or(fallback) : fallback;
}

// A margin is a length on the page: a finite number, 0 or more.
void setMargin(WorksheetRoot& root, Margin side, double value)
{
    // This check comes before margins() runs, so a rejected value such as -1 or NaN never creates
    // the margins element.
    if (!std::isfinite(value) || value < 0) throw xlerror("margin must be a number of inches, 0 or more");
    (margins(root).*side).set(value);
}

void setFitToPage(WorksheetRoot& root, bool fit)
{
    sheet::c_CT_SheetPr* pr = root.sheetPr.peek();
    // Turning fit-to-page off creates nothing when sheetPr or its pageSetUpPr is missing. Turning
    // it on creates both as needed.
    if (!fit && (!pr || !pr->pageSetUpPr.has())) return;
    root.get_sheetPr()->get_pageSetUpPr()->set_fitToPage(fit);
}

}  // namespace

// A failure makes these getters return false, the same as an absent option.
bool XMLSheetImplT::printGridlines() { return guarded(false, [&] { return printOption(root_, &sheet::c_CT_PrintOptions::gridLines); }); }
void XMLSheetImplT::setPrintGridlines(bool print) { guardedVoid([&] { setPrintOption(root_, &sheet::c_CT_PrintOptions::gridLines, print); }); }
bool XMLSheetImplT::printHeadings() { return guarded(false, [&] { return printOption(root_, &sheet::c_CT_PrintOptions::headings); }); }
void XMLSheetImplT::setPrintHeadings(bool print) { guardedVoid([&] { setPrintOption(root_, &sheet::c_CT_PrintOptions::headings, print); }); }
bool XMLSheetImplT::horizontalCentered() { return guarded(false, [&] { return printOption(root_, &sheet::c_CT_PrintOptions::horizontalCentered); }); }
void XMLSheetImplT::setHorizontalCentered(bool center) { guardedVoid([&] { setPrintOption(root_, &sheet::c_CT_PrintOptions::horizontalCentered, center); }); }
bool XMLSheetImplT::verticalCentered() { return guarded(false, [&] { return printOption(root_, &sheet::c_CT_PrintOptions::verticalCentered); }); }
void XMLSheetImplT::setVerticalCentered(bool center) { guardedVoid([&] { setPrintOption(root_, &sheet::c_CT_PrintOptions::verticalCentered, center); }); }

// On failure the margin getters return 0.0, not the usual margin they report for an absent value.
double XMLSheetImplT::marginLeft() { return guarded(0.0, [&] { return margin(root_, &sheet::c_CT_PageMargins::left, 0.7); }); }
void XMLSheetImplT::setMarginLeft(double m) { guardedVoid([&] { setMargin(root_, &sheet::c_CT_PageMargins::left, m); }); }
double XMLSheetImplT::marginRight() { return guarded(0.0, [&] { return margin(root_, &sheet::c_CT_PageMargins::right, 0.7); }); }
void XMLSheetImplT::setMarginRight(double m) { guardedVoid([&] { setMargin(root_, &sheet::c_CT_PageMargins::right, m); }); }
double XMLSheetImplT::marginTop() { return guarded(0.0, [&] { return margin(root_, &sheet::c_CT_PageMargins::top, 0.75); }); }
void XMLSheetImplT::setMarginTop(double m) { guardedVoid([&] { setMargin(root_, &sheet::c_CT_PageMargins::top, m); }); }
double XMLSheetImplT::marginBottom() { return guarded(0.0, [&] { return margin(root_, &sheet::c_CT_PageMargins::bottom, 0.75); }); }
void XMLSheetImplT::setMarginBottom(double m) { guardedVoid([&] { setMargin(root_, &sheet::c_CT_PageMargins::bottom, m); }); }

// The header and footer margins are only written together with their text, through setHeader and
// setFooter.
double XMLSheetImplT::headerMargin() { return guarded(0.0, [&] { return margin(root_, &sheet::c_CT_PageMargins::header, 0.3); }); }
double XMLSheetImplT::footerMargin() { return guarded(0.0, [&] { return margin(root_, &sheet::c_CT_PageMargins::footer, 0.3); }); }

namespace {

using HeaderFooterText = nimb::ct_complex_optional<sheet::c_CT_HeaderFooterText> sheet::c_CT_HeaderFooter::*;

// A header or footer text and its margin, both checked before either is
// stored: the applications take 255 characters at the most.
void setHeaderFooter(WorksheetRoot& root, HeaderFooterText which, Margin side, u16view text, double value)
{
    // The length counts UTF-16 code units. Both checks run before anything is stored, so a
    // rejected call changes neither the text nor the margin.
    if (text.size() > 255) throw xlerror("header or footer is longer than 255 characters");
    if (!std::isfinite(value) || value < 0) throw xlerror("margin must be a number of inches, 0 or more");
    (root.get_headerFooter()->*which).get()->content.set(u16string(text));
    (margins(root).*side).set(value);
}

}  // namespace

const char16_t* XMLSheetImplT::header()
{
    return guarded(static_cast<const char16_t*>(nullptr), [&]() -> const char16_t* {
        const sheet::c_CT_HeaderFooter* hf = root_.headerFooter.peek();
        // Only the odd-page header is read. A sheet without one returns null, and so does a
        // failure.
        if (!hf || !hf->oddHeader.has()) return nullptr;
        return keepText(hf->oddHeader.peek()->content.value);
    });
}

const char16_t* XMLSheetImplT::footer()
{
    return guarded(static_cast<const char16_t*>(nullptr), [&]() -> const char16_t* {
        const sheet::c_CT_HeaderFooter* hf = root_.headerFooter.peek();
        // As in header(), only the odd-page footer is read.
        if (!hf || !hf->oddFooter.has()) return nullptr;
        return keepText(hf->oddFooter.peek()->content.value);
    });
}

bool XMLSheetImplT::setHeader(const char16_t* text, double m)
{
    return guarded(false, [&] {
        // This writes the odd-page header text and the header margin, making the headerFooter and
        // margins elements as needed.
        setHeaderFooter(root_, &sheet::c_CT_HeaderFooter::oddHeader, &sheet::c_CT_PageMargins::header, u16(text), m);
        return true;
    });
}

bool XMLSheetImplT::setFooter(const char16_t* text, double m)
{
    return guarded(false, [&] {
        setHeaderFooter(root_, &sheet::c_CT_HeaderFooter::oddFooter, &sheet::c_CT_PageMargins::footer, u16(text), m);
        return true;
    });
}

bool XMLSheetImplT::landscape()
{
    return guarded(false, [&] {
        const sheet::c_CT_PageSetup* p = root_.pageSetup.peek();
        // Any orientation other than "landscape", or none at all, reads as portrait.
        return p && p->orientation.present && p->orientation.value == u"landscape";
    });
}

void XMLSheetImplT::setLandscape(bool landscape)
{
    // The page setup element is created when absent, and both orientations are written explicitly.
    guardedVoid([&] { root_.get_pageSetup()->set_orientation(landscape ? u"landscape" : u"portrait"); });
}

int XMLSheetImplT::paper()
{
    return guarded(0, [&] {
        const sheet::c_CT_PageSetup* p = root_.pageSetup.peek();
        // An absent paper size reads as 0. A stored value above 0xFFFF reads as 0xFFFF.
        return p && p->paperSize.present ? static_cast<int>(std::min(p->paperSize.value, 0xFFFFu)) : 0;
    });
}

void XMLSheetImplT::setPaper(int paper)
{
    // Values out of range are clamped; for example, -5 stores 0.
    guardedVoid([&] { root_.get_pageSetup()->set_paperSize(static_cast<unsigned>(std::clamp(paper, 0, 0xFFFF))); });
}

int XMLSheetImplT::printZoom()
{
    return guarded(0, [&] {
        const sheet::c_CT_PageSetup* p = root_.pageSetup.peek();
        // An absent scale reads as 100, a stored scale above 400 reads as 400, and a failure
        // yields 0.
        return p && p->scale.present ? static_cast<int>(std::min(p->scale.value, 400u)) : 100;
    });
}

void XMLSheetImplT::setPrintZoom(int zoom)
{
    guardedVoid([&] {
        root_.get_pageSetup()->set_scale(static_cast<unsigned>(std::clamp(zoom, kMinZoom, kMaxZoom)));
        // Storing a scale also clears fit-to-page, without creating elements when none exist.
        // setPrintFit turns the flag back on.
        setFitToPage(root_, false);
    });
}

bool XMLSheetImplT::getPrintFit(int* wPages, int* hPages)
{
    // The outputs get 1 before the guarded work, so they hold 1 when there is no page setup or
    // when a failure occurs.
    if (wPages) *wPages = 1;
    if (hPages) *hPages = 1;
    return guarded(false, [&] {
        if (const sheet::c_CT_PageSetup* p = root_.pageSetup.peek()) {
            // Stored page counts above 32767 are capped at 32767.
            if (wPages) *wPages = static_cast<int>(std::min(p->fitToWidth.value, 32767u));
            if (hPages) *hPages = static_cast<int>(std::min(p->fitToHeight.value, 32767u));
        }
        const sheet::c_CT_SheetPr* pr = root_.sheetPr.peek();
        // The result is the fit-to-page flag alone. The page counts are reported even when the
        // flag is off.
        return pr && pr->pageSetUpPr.has() && pr->pageSetUpPr.peek()->fitToPage.value;
    });
}

void XMLSheetImplT::setPrintFit(int wPages, int hPages)
{
    guardedVoid([&] {
        // The flag is turned on first, creating sheetPr and pageSetUpPr as needed. Both counts are
        // then stored, clamped to 0..32767.
        setFitToPage(root_, true);
        sheet::c_CT_PageSetup* p = root_.get_pageSetup();
        p->set_fitToWidth(static_cast<unsigned>(std::clamp(wPages, 0, 32767)));
        p->set_fitToHeight(static_cast<unsigned>(std::clamp(hPages, 0, 32767)));
    });
}

// ---- page breaks -----------------------------------------------------------------

namespace {

// Manual breaks one direction may hold.
constexpr std::size_t kMaxPageBreaks = 1026;

using BreakList = nimb::ct_complex_optional<sheet::c_CT_PageBreak> WorksheetRoot::*;

int breakCount(const WorksheetRoot& root, BreakList which)
{
    // A sheet without the list has no breaks.
    const sheet::c_CT_PageBreak* list = (root.*which).peek();
    return list ? static_cast<int>(list->brk.size()) : 0;
}

int breakAt(const WorksheetRoot& root, BreakList which, int index)
{
    const sheet::c_CT_PageBreak* list = (root.*which).peek();
    // The index is checked against the list size, and a break without an id is refused rather than
    // reported.
    if (!list || index < 0 || static_cast<std::size_t>(index) >= list->brk.size())
        throw xlerror("index is out of range");
    const sheet::c_CT_Break* b = list->brk.at(static_cast<std::size_t>(index));
    if (!b->id.present) throw xlerror("c_CT_Break without id");
    // The stored id is returned, capped at kMaxRowsLarge.
    return static_cast<int>(std::min(b->id.value, static_cast<unsigned>(kMaxRowsLarge)));
}

// Adds a break before row or column `pos` (once: a break there already is
// kept), in ascending order of position, or removes it. `across` is the
// last column a row break spans, or the last row a column break spans.
void setBreak(WorksheetRoot& root, BreakList which, unsigned pos, unsigned across, bool add)
{
    sheet::c_CT_PageBreak* list = (root.*which).peek();
    if (!add && !list) return;
    // at is the index of the break already at pos, and is meaningful only when found is true.
    std::size_t at = 0;
    bool found = false;
    if (list) {
        for (; at < list->brk.size(); ++at) {
            const sheet::c_CT_Break* b = list->brk.at(at);
            // Items without an id never match.
            if (b->id.present && b->id.value == pos) {
                found = true;
                break;
            }
        }
    }
    if (add) {
        // get() creates the list when absent. A break already at pos is updated in place, so
        // adding the same position twice leaves one break.
        list = (root.*which).get();
        sheet::c_CT_Break* b = nullptr;
        if (found) {
            b = list->brk.at(at);
        } else {
            // The limit applies only when a new break is needed; updating an existing break is
            // always allowed.
            if (list->brk.size() >= kMaxPageBreaks) throw xlerror("number of pagebreaks is exceed limit");
            std::size_t before = 0;
            while (before < list->brk.size() && list->brk.at(before)->id.value < pos) ++before;
            b = list->brk.insert(before);
        }
        // Whether new or existing, the break gets its position, its span and the manual flag.
        b->set_id(pos);
        b->set_max(across);
        b->set_man(true);
    } else {
        // Removing a position that holds no break is an error. A sheet with no list at all has
        // already returned above without one.
        if (!found) throw xlerror("pagebreak not found");
        list->brk.erase(at);
        if (list->brk.empty()) {
            (root.*which).reset();
            return;
        }
    }
    // Both count and manualBreakCount follow the list size, since every break written here is
    // marked manual.
    const auto n = static_cast<unsigned>(list->brk.size());
    list->set_count(n);
    list->set_manualBreakCount(n);
}

}  // namespace

int XMLSheetImplT::horizontalPageBreak(int index)
{
    // A failure such as a bad index returns -1.
    return guarded(-1, [&] { return breakAt(root_, &WorksheetRoot::rowBreaks, index); });
}

int XMLSheetImplT::verticalPageBreak(int index)
{
    return guarded(-1, [&] { return breakAt(root_, &WorksheetRoot::colBreaks, index); });
}

int XMLSheetImplT::horizontalPageBreakCount()
{
    return guarded(0, [&] { return breakCount(root_, &WorksheetRoot::rowBreaks); });
}

int XMLSheetImplT::verticalPageBreakCount()
{
    return guarded(0, [&] { return breakCount(root_, &WorksheetRoot::colBreaks); });
}

bool XMLSheetImplT::setHorizontalPageBreak(int row, bool pageBreak)
{
    return guarded(false, [&] {
        checkPosition(row, 0);
        // A row break spans up to column kMaxColsLarge - 1. Passing column 0 to checkPosition
        // makes it check the row alone.
        setBreak(root_, &WorksheetRoot::rowBreaks, static_cast<unsigned>(row), kMaxColsLarge - 1, pageBreak);
        return true;
    });
}

bool XMLSheetImplT::setVerticalPageBreak(int col, bool pageBreak)
{
    return guarded(false, [&] {
        checkPosition(0, col);
        // A column break spans up to row kMaxRowsLarge - 1, and only the column is checked.
        setBreak(root_, &WorksheetRoot::colBreaks, static_cast<unsigned>(col), kMaxRowsLarge - 1, pageBreak);
        return true;
    });
}

// ---- cell references, read and written by the helpers both engines share ----------

void XMLSheetImplT::cellReferenceToRowCol(const char16_t* ref, int* row, int* col, bool* rowRelative,
                                          bool* colRelative)
{
    // Parsing is left to the shared helper, run inside guardedVoid.
    guardedVoid([&] { celvo::cellRefToRowCol(u16(ref), row, col, rowRelative, colRelative); });
}

const char16_t* XMLSheetImplT::rowColToCellReference(int row, int col, bool rowRelative, bool colRelative)
{
    // The built text is passed through keepText, as in header() and footer(), before its pointer
    // is returned. A failure returns null.
    return guarded(static_cast<const char16_t*>(nullptr),
                   [&] { return keepText(celvo::rowColToCellRef(row, col, rowRelative, colRelative)); });
}

}  // namespace celvo
