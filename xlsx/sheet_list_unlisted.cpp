// The entries of a .xlsx workbook's sheet list whose r:id is empty. Excel
// wrote one for a hidden macro sheet. The entry names no part: openpyxl
// opens such a book and leaves the entry out (LibreOffice and Gnumeric show
// an empty sheet in its place). The book leaves it out too: the entry is
// taken out of the list as the package is read, so that the
// sheet count, the places of the sheets and their names are those of the
// other entries, and it is put back in its place, as read, while the
// workbook part is written.
//
// What the workbook numbers by places in the list follows: the scope of a
// defined name (localSheetId) and the first view's active and first tabs
// are read as places among the sheets of the book and written back as
// places in the file's list. A name scoped to the entry itself keeps a
// scope that no sheet of the book has (kUnlistedScope less the entry's
// number) and is written back naming the entry.
#include <cstddef>
#include <limits>
#include <string>
#include <type_traits>
#include <vector>

#include "shared/sheetname.h"
#include "xlsx/book.h"

namespace celvo {

namespace {

using Unlisted = std::vector<Package::UnlistedSheet>;

// The scope of the names of the first entry left out; the next entry's
// names have the one below, and so on. A scope read from a file past the
// last entry is read as a place less the entries before it, which stays
// below these.
constexpr unsigned kUnlistedScope = std::numeric_limits<unsigned>::max();

// Whether an entry of the sheet list is one the book leaves out: its r:id
// is there and empty. (An r:id that names no relationship is refused.)
bool leftOut(const workbook::c_CT_Sheet& entry) { return entry.id.present && entry.id.value.empty(); }

// Whether a scope is one of an entry left out.
bool isUnlistedScope(const Unlisted& unlisted, unsigned scope)
{
    return !unlisted.empty() && scope > kUnlistedScope - unlisted.size();
}

// The place in the file's list of entry j left out: after the sheets it
// stands after and the entries before it.
std::size_t filePlaceOf(const Unlisted& unlisted, std::size_t j) { return unlisted[j].before + j; }

// The place in the file's list of the sheet at a place of the book.
unsigned filePlace(const Unlisted& unlisted, unsigned place)
{
    std::size_t before = 0;
    while (before < unlisted.size() && unlisted[before].before <= place) ++before;
    return place + static_cast<unsigned>(before);
}

// The place in the book of what stands at a place of the file's list: a
// sheet's own place, or for an entry left out its scope (`scope`) or the
// place of the sheet it stands before.
unsigned bookPlace(const Unlisted& unlisted, unsigned place, bool scope)
{
    std::size_t before = 0;
    while (before < unlisted.size() && filePlaceOf(unlisted, before) < place) ++before;
    if (scope && before < unlisted.size() && filePlaceOf(unlisted, before) == place)
        return kUnlistedScope - static_cast<unsigned>(before);
    return place - static_cast<unsigned>(before);
}

// The places the workbook numbers, from those of the file's list to those
// of the book (`toFile` false) or back. Needs no memory.
void movePlaces(const Unlisted& unlisted, workbook::c_workbook& root, bool toFile) noexcept
{
    if (workbook::c_CT_DefinedNames* names = root.definedNames.peek())
        for (std::size_t i = 0; i < names->definedName.size(); ++i) {
            workbook::c_CT_DefinedName* n = names->definedName.at(i);
            if (!n->localSheetId.present) continue;
            const unsigned scope = n->localSheetId.value;
            if (!toFile) n->set_localSheetId(bookPlace(unlisted, scope, true));
            else if (isUnlistedScope(unlisted, scope))
                n->set_localSheetId(static_cast<unsigned>(filePlaceOf(unlisted, kUnlistedScope - scope)));
            else n->set_localSheetId(filePlace(unlisted, scope));
        }
    // Only the first view's tabs are the book's to move; the other views
    // are carried as read.
    workbook::c_CT_BookViews* views = root.bookViews.peek();
    workbook::c_CT_BookView* first = views && !views->workbookView.empty() ? views->workbookView.at(0) : nullptr;
    if (!first) return;
    // (An active tab of -1 names no sheet: it stays.)
    auto move = [&](auto& tab) {
        if (tab.present && tab.value >= 0) {
            const auto place = static_cast<unsigned>(tab.value);
            tab.set(toFile ? filePlace(unlisted, place) : bookPlace(unlisted, place, false));
        }
    };
    move(first->activeTab);
    move(first->firstSheet);
}

}  // namespace

void XMLBookImplT::setUnlistedSheetsAside(Package& pkg, workbook::c_workbook& root)
{
    workbook::c_CT_Sheets* list = root.sheets.peek();
    if (!list) return;
    Unlisted unlisted;
    std::size_t listed = 0;
    for (std::size_t i = 0; i < list->sheet.size(); ++i) {
        const workbook::c_CT_Sheet& entry = *list->sheet.at(i);
        if (leftOut(entry)) unlisted.push_back({entry, listed});
        else ++listed;
    }
    if (unlisted.empty()) return;
    // A tab that names an entry left out names the sheet after it, or the
    // last sheet when none follows.
    workbook::c_CT_BookViews* views = root.bookViews.peek();
    workbook::c_CT_BookView* first = views && !views->workbookView.empty() ? views->workbookView.at(0) : nullptr;
    bool namesEntry[2] = {false, false};
    if (first) {
        const long long tabs[2] = {first->activeTab.value, first->firstSheet.value};
        for (int t = 0; t < 2; ++t)
            for (std::size_t j = 0; j < unlisted.size(); ++j)
                namesEntry[t] = namesEntry[t] || static_cast<long long>(filePlaceOf(unlisted, j)) == tabs[t];
    }
    movePlaces(unlisted, root, false);
    if (first && listed > 0) {
        auto last = [&](bool names, auto& tab) {
            if (names && tab.present && static_cast<unsigned long long>(tab.value) >= listed)
                tab.set(static_cast<unsigned>(listed - 1));
        };
        last(namesEntry[0], first->activeTab);
        last(namesEntry[1], first->firstSheet);
    }
    list->sheet.erase_if(
        [](const nimb::c_binding* e) { return leftOut(*static_cast<const workbook::c_CT_Sheet*>(e)); });
    pkg.unlistedSheets.swap(unlisted);
}

bool XMLBookImplT::unlistedSheetNamed(u16view name) const
{
    for (const Package::UnlistedSheet& u : pkg_.unlistedSheets)
        if (sameSheetName(u.entry.name.value, name)) return true;
    return false;
}

bool XMLBookImplT::scopeOfUnlistedSheet(unsigned localSheetId) const noexcept
{
    return isUnlistedScope(pkg_.unlistedSheets, localSheetId);
}

void XMLBookImplT::unlistedAfterInsert(int inserted) noexcept
{
    // An entry keeps its place before the sheet it stood before, and one
    // after the last sheet stays after the last.
    for (Package::UnlistedSheet& u : pkg_.unlistedSheets)
        if (static_cast<std::size_t>(inserted) <= u.before) ++u.before;
}

void XMLBookImplT::unlistedAfterDelete(int deleted) noexcept
{
    // An entry that stood before the sheet deleted stands before the sheet
    // that followed it.
    for (Package::UnlistedSheet& u : pkg_.unlistedSheets)
        if (static_cast<std::size_t>(deleted) < u.before) --u.before;
}

void XMLBookImplT::serialize(std::string& out)
{
    Unlisted& unlisted = pkg_.unlistedSheets;
    workbook::c_CT_Sheets* list = root_.sheets.peek();
    if (unlisted.empty() || !list) {
        XmlFile::serialize(out);
        return;
    }
    // The entries go back into the list for the write, and out of it again
    // after it, whether it succeeded or not; the places follow them.
    static_assert(std::is_nothrow_move_assignable_v<workbook::c_CT_Sheet>, "an entry moves without failing");
    std::size_t placed = 0;
    auto takeOut = [&]() noexcept {
        while (placed > 0) {
            --placed;
            const std::size_t at = filePlaceOf(unlisted, placed);
            unlisted[placed].entry = std::move(*list->sheet.at(at));
            list->sheet.erase(at);
        }
    };
    try {
        list->sheet.make_room(unlisted.size());
        for (; placed < unlisted.size(); ++placed)
            *list->sheet.insert(filePlaceOf(unlisted, placed)) = std::move(unlisted[placed].entry);
        movePlaces(unlisted, root_, true);
        try {
            XmlFile::serialize(out);
        } catch (...) {
            movePlaces(unlisted, root_, false);
            throw;
        }
        movePlaces(unlisted, root_, false);
    } catch (...) {
        takeOut();
        throw;
    }
    takeOut();
}

}  // namespace celvo
