// The book's two parallel sheet lists (sheet objects and BOUNDSHEET8
// entries) and the operations that keep them, the active sheet and the
// defined names consistent.
#include <algorithm>
#include <cassert>
#include <type_traits>

#include "xls/book.h"
#include "xls/book_formula.h"
#include "xls/book_links.h"
#include "xls/formula/shift.h"
#include "shared/sheetname.h"
#include "xls/sheet.h"
#include "xls/sheet_insert.h"

namespace celvo {

int BookImplT::sheetCount()
{
    message_ = "ok";
    return static_cast<int>(sheets_.size());
}

ISheetT* BookImplT::sheet(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= sheets_.size()) {
        message_ = "index is out of range";
        return nullptr;
    }
    message_ = "ok";
    return sheets_[static_cast<std::size_t>(index)].get();
}

int BookImplT::sheetIndex(const ISheetT* sheet) const noexcept
{
    // A sheet of the book knows its place once the places are given out
    // again after the sheets moved; a sheet that is not in the list (a
    // deleted one, another book's) is looked for.
    if (const auto* s = dynamic_cast<const SheetImplT*>(sheet)) {
        auto holds = [&](int place) {
            return place >= 0 && static_cast<std::size_t>(place) < std::min(placesKnown_, sheets_.size()) &&
                   sheets_[static_cast<std::size_t>(place)].get() == s;
        };
        if (holds(s->place())) return s->place();
        if (placesKnown_ < sheets_.size()) {
            for (std::size_t i = placesKnown_; i < sheets_.size(); ++i) sheets_[i]->setPlace(static_cast<int>(i));
            placesKnown_ = sheets_.size();
            if (holds(s->place())) return s->place();
        }
    }
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i].get() == sheet) return static_cast<int>(i);
    return -1;
}

void BookImplT::sheetsMoved(std::size_t from) noexcept { placesKnown_ = std::min(placesKnown_, from); }

SheetNameIndex<SheetImplT>& BookImplT::sheetsByName()
{
    sheetsByName_.make(sheets_.size(), [this](std::size_t i) {
        return std::pair<u16view, SheetImplT*>(sheets_[i]->nameText(), sheets_[i].get());
    });
    return sheetsByName_;
}

int BookImplT::sheetNamed(u16view name)
{
    // Of two sheets whose names differ only in case (a file may have them),
    // the first.
    const auto found = sheetsByName().find(name);
    int first = -1;
    for (auto it = found.first; it != found.second; ++it) {
        const int place = sheetIndex(it->second);
        if (place >= 0 && (first < 0 || place < first)) first = place;
    }
    return first;
}

ISheetT* BookImplT::addSheet(const char16_t* name, ISheetT* initSheet)
{
    if (globals_.boundSheets.size() != sheets_.size()) {
        message_ = "integrity error: _boundSheets.size() != _sheets.size()";
        return nullptr;
    }
    return insertSheet(static_cast<int>(sheets_.size()), name, initSheet);
}

ISheetT* BookImplT::insertSheet(int index, const char16_t* name, ISheetT* initSheet)
{
    ArenaScope scope(arena_);
    return guard(message_, static_cast<ISheetT*>(nullptr),
                 [&] { return insertSheetImpl(index, name, initSheet); });
}

namespace {

// Room for one item more in a list, grown geometrically, so that the
// insertion that follows cannot fail.
template <class List>
void roomForOneMore(List& list)
{
    using Item = typename List::value_type;
    static_assert(std::is_nothrow_move_constructible_v<Item> && std::is_nothrow_move_assignable_v<Item>,
                  "an insertion into reserved room moves items without a way to fail");
    if (list.size() == list.capacity()) list.reserve(std::max<std::size_t>(8, list.size() * 2));
}

}  // namespace

ISheetT* BookImplT::insertSheetImpl(int index, const char16_t* name, ISheetT* initSheet)
{
    if (globals_.boundSheets.size() != sheets_.size())
        throw xlerror("integrity error: _boundSheets.size() != _sheets.size()");
    if (index < 0 || static_cast<std::size_t>(index) > sheets_.size()) throw xlerror("index is out of range");
    if (sheets_.size() >= kMaxSheets) throw xlerror("too many sheets");
    bool cut = false;
    const u16string sheetName = cutSheetName(u16(name), &cut);
    if (cut) message_.reserve(sizeof kSheetNameCutWarning);
    checkSheetName(sheetName);
    SheetNameIndex<SheetImplT>& byName = sheetsByName();
    if (byName.contains(sheetName)) throw xlerror("book already contains such sheet name");

    std::unique_ptr<SheetImplT> sheet;
    if (!initSheet) {
        sheet = std::make_unique<SheetImplT>(*this, sheetName);
    } else {
        // Only a sheet of this book can be copied: another book's sheet
        // would bring formats and strings that this book does not hold.
        auto* src = dynamic_cast<SheetImplT*>(initSheet);
        if (!src || src->book() != this) throw xlerror("initSheet belongs to another book");
        // The copy has the records its source has: a copy of a sheet read
        // without a default column width or row height has none either, so
        // that a reader lays out both alike.
        sheet = std::make_unique<SheetImplT>(*src);
        // The copy's drawing objects take ids of their own.
        drawingIds_.renumberCopy(*sheet);
        sheet->setNameText(sheetName);
        sheet->setSelected(false);
    }
    sheet->setR1C1(r1c1_);
    const std::vector<std::size_t> placed = sheet->placedPictureNumbers();

    BoundSheet8 entry;
    entry.sheetName.assign(sheetName, *pool_);
    // Room in both lists first: from here on nothing fails, so that the book
    // never holds one list longer than the other.
    roomForOneMore(globals_.boundSheets);
    roomForOneMore(sheets_);
    byName.add(sheetName, sheet.get());
    const auto pos = static_cast<std::size_t>(index);
    globals_.boundSheets.insert(globals_.boundSheets.begin() + static_cast<std::ptrdiff_t>(pos), std::move(entry));
    sheets_.insert(sheets_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(sheet));
    sheetsMoved(pos);
    results_.cellsChanged();
    SheetImplT* result = sheets_[pos].get();
    // A copy's text cells are more users of the book's strings.
    if (initSheet) result->countTexts();
    // Each picture a copy places is one more user of the book's picture, so
    // that deleting either sheet leaves it to the other.
    for (std::size_t number : placed)
        if (OfficeArtFBSE* picture = globals_.drawingGroup.picture(number - 1)) ++picture->cRef;
    shiftNamesForInsert(index);

    if (sheets_.size() == 1) {
        setActiveSheetNumber(0);
    } else if (index <= static_cast<int>(globals_.window1.itabCur)) {
        setActiveSheetNumber(globals_.window1.itabCur + 1);
    }
    // The new sheet is visible: the first visible one when none stands
    // before it.
    if (visible_.countKnown) ++visible_.count;
    if (!visible_.firstKnown)
        findFirstVisibleTab(0);
    else if (pos <= globals_.window1.itabFirst)
        globals_.window1.itabFirst = static_cast<std::uint16_t>(pos);
    assert(visibleSheetsHold());
    message_ = cut ? kSheetNameCutWarning : "ok";
    return result;
}

void BookImplT::setActiveSheetNumber(int index)
{
    guardVoid(message_, [&] {
        if (index < 0 || static_cast<std::size_t>(index) >= sheets_.size()) throw xlerror("index is out of range");
        // Only the active sheet is selected: a load selects it alone, a new
        // sheet or a copy comes unselected, a deleted one leaves unselected,
        // and each change gives the selection from the sheet at the active
        // place to the new one. (Within an insertion or a deletion the place
        // may name another sheet already, then one that is not selected.)
        if (globals_.window1.itabCur < sheets_.size()) sheets_[globals_.window1.itabCur]->setSelected(false);
        globals_.window1.itabCur = static_cast<std::uint16_t>(index);
        sheets_[static_cast<std::size_t>(index)]->setSelected(true);
    });
}

int BookImplT::activeSheetNumber() { return globals_.window1.itabCur; }

bool BookImplT::deleteSheet(int index)
{
    return guard(message_, false, [&] {
        deleteSheetImpl(index);
        return true;
    });
}

// What deleting a sheet changes, all of it found before anything changes:
// the deletion then goes in steps that need no memory, so that running out
// of memory leaves the book as it was.
struct BookImplT::SheetDeletion {
    std::size_t place = 0;
    // The book's own link: its SUPBOOK and the EXTERNSHEET entries as they
    // read once the sheet is gone.
    RawRecord* supBook = nullptr;
    ExternSheet* externSheet = nullptr;
    std::vector<Xti> entries;
    // The names of the sheet: those that go (places in the list, from the
    // last) and those still used, which stay as names of the book.
    std::vector<std::size_t> erasedNames;
    std::vector<std::size_t> bookNames;
    // The token streams in which the places of the names that go change:
    // where their bytes stand, and what those bytes become (of the same
    // size).
    struct TokenEdit {
        std::vector<std::uint8_t>* bytes;
        std::size_t at;
        std::vector<std::uint8_t> tokens;
    };
    std::vector<TokenEdit> tokenEdits;
    // The sheet's entry in the index of names.
    SheetNameIndex<SheetImplT>::Place named;
};

namespace {

static_assert(std::is_nothrow_move_assignable_v<Lbl>, "names leave the list without a way to fail");

// A token stream of the book as the deletion sees it: where its bytes stand,
// whose formula it is (the place of a defined name, or none for a sheet's),
// and its tokens once the names that go are renumbered.
struct Stream {
    Stream(std::vector<std::uint8_t>* bytes, std::size_t at, std::size_t size, long name)
        : bytes(bytes), at(at), size(size), name(name)
    {
    }
    std::vector<std::uint8_t>* bytes;
    std::size_t at;
    std::size_t size;
    long name;
    bool erased = false;
    bool changed = false;
    std::vector<std::uint8_t> tokens;
};

}  // namespace

void BookImplT::deleteSheetImpl(int index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= sheets_.size()) throw xlerror("index is out of range");
    if (sheets_.size() == 1) throw xlerror("can't remove the last sheet in workbook");
    const auto pos = static_cast<std::size_t>(index);
    // A book with only hidden sheets is one the applications can't show.
    const bool visible = (globals_.boundSheets[pos].hsState & 3) == SHEETSTATE_VISIBLE;
    if (visible && visibleSheetCount() <= 1) throw xlerror("can't remove the last visible sheet in workbook");

    SheetDeletion plan;
    plan.place = pos;
    planLinkAfterDelete(plan);
    planNamesAfterDelete(plan);
    plan.named = sheetsByName().placeOf(sheets_[pos]->nameText(), sheets_[pos].get());
    // The sheet object stays alive (callers may hold it) but leaves the book.
    roomForOneMore(detachedSheets_);

    // From here on nothing fails.
    results_.cellsChanged();
    if (plan.supBook) putU16(plan.supBook->data.data(), static_cast<std::uint16_t>(sheets_.size() - 1));
    if (plan.externSheet) plan.externSheet->entries.swap(plan.entries);
    xtiIndex_.forget();
    detachedSheets_.push_back(std::move(sheets_[pos]));
    sheets_.erase(sheets_.begin() + static_cast<std::ptrdiff_t>(pos));
    globals_.boundSheets.erase(globals_.boundSheets.begin() + static_cast<std::ptrdiff_t>(pos));
    sheetsByName_.remove(plan.named);
    sheetsMoved(pos);
    detachedSheets_.back()->setSelected(false);
    detachedSheets_.back()->setPlace(-1);
    detachedSheets_.back()->releaseTexts();
    commitNamesAfterDelete(plan);

    // The active sheet stays the same sheet; when it was the one deleted,
    // the sheet that takes its place (the last one at the end) is active.
    const int count = static_cast<int>(sheets_.size());
    int active = globals_.window1.itabCur > index ? globals_.window1.itabCur - 1 : globals_.window1.itabCur;
    if (active >= count) active = count - 1;
    setActiveSheetNumber(active);
    // The first visible tab moves down a place when the sheet went from
    // before it; when it was that sheet, the next visible one takes it.
    if (visible && visible_.countKnown) --visible_.count;
    std::uint16_t& first = globals_.window1.itabFirst;
    if (!visible_.firstKnown)
        findFirstVisibleTab(0);
    else if (pos < first)
        --first;
    else if (pos == first)
        findFirstVisibleTab(pos);
    assert(visibleSheetsHold());
    fixActiveSheet();
    message_ = "ok";
}

void BookImplT::planLinkAfterDelete(SheetDeletion& plan)
{
    const InternalLink link = findInternalLink(*this);
    if (!link.record) return;
    plan.supBook = link.record;
    if (!link.externSheet) return;
    plan.externSheet = link.externSheet;
    plan.entries = link.externSheet->entries;
    // A range of sheets keeps the sheets it has left: the deleted one drops
    // out of it, and only a range of that one sheet comes to name none.
    const auto deleted = static_cast<int>(plan.place);
    for (Xti& x : plan.entries) {
        if (x.supBook != link.ordinal || x.firstSheet < 0 || x.lastSheet < 0) continue;
        if (x.firstSheet == deleted && x.lastSheet == deleted) {
            x.firstSheet = x.lastSheet = -1;
            continue;
        }
        if (x.firstSheet > deleted) --x.firstSheet;
        if (x.lastSheet >= deleted) --x.lastSheet;
    }
}

void BookImplT::planNamesAfterDelete(SheetDeletion& plan)
{
    // Every formula of the book (the remaining sheets' and the names') names
    // a defined name by its 1-based place in the list, so each name that goes
    // takes the places after it down by one. A name still used by a formula
    // stays, as a name of the book, so that no formula comes to mean another.
    // A PtgNameX through an EXTERNSHEET entry of the book itself counts as
    // a PtgName does.
    const auto itab = static_cast<std::uint16_t>(plan.place + 1);
    bool any = false;
    for (const Lbl& n : globals_.names) any = any || n.itab == itab;
    if (!any) return;

    // The names are taken from the last: a name that goes no longer uses the
    // names it named, and the places before it stay as they are.
    std::vector<Stream> streams;
    for (std::size_t i = 0; i < globals_.names.size(); ++i)
        streams.emplace_back(&globals_.names[i].formula, 0, globals_.names[i].formula.size(), static_cast<long>(i));
    // (The deleted sheet's own formulas go with it.)
    for (std::size_t k = 0; k < sheets_.size(); ++k)
        if (k != plan.place)
            forEachSheetTokenPlace(*sheets_[k], [&](std::vector<std::uint8_t>& bytes, std::size_t at, std::size_t size) {
                streams.emplace_back(&bytes, at, size, -1);
            });
    const BookFormulaContext context(*this);
    // The tokens of a stream as they read now: its own bytes when they are
    // a whole vector, else a copy in `scratch`.
    std::vector<std::uint8_t> scratch;
    auto tokensOf = [&scratch](const Stream& s) -> const std::vector<std::uint8_t>& {
        if (s.changed) return s.tokens;
        if (s.at == 0 && s.size == s.bytes->size()) return *s.bytes;
        const auto begin = s.bytes->begin() + static_cast<std::ptrdiff_t>(s.at);
        scratch.assign(begin, begin + static_cast<std::ptrdiff_t>(s.size));
        return scratch;
    };
    for (std::size_t i = globals_.names.size(); i-- > 0;) {
        if (globals_.names[i].itab != itab) continue;
        const auto place = static_cast<std::uint32_t>(i + 1);
        bool used = false;
        for (const Stream& s : streams) {
            if (s.erased || s.name == static_cast<long>(i)) continue;
            if (refersToName(tokensOf(s), place, context)) {
                used = true;
                break;
            }
        }
        if (used) {
            plan.bookNames.push_back(i);
            continue;
        }
        plan.erasedNames.push_back(i);
        streams[i].erased = true;
        for (Stream& s : streams) {
            if (s.erased) continue;
            std::vector<std::uint8_t> tokens = tokensOf(s);
            if (renumberNamesAfterErase(tokens, place, context)) {
                s.tokens.swap(tokens);
                s.changed = true;
            }
        }
    }
    for (Stream& s : streams)
        if (s.changed && !s.erased) plan.tokenEdits.push_back({s.bytes, s.at, std::move(s.tokens)});
}

void BookImplT::commitNamesAfterDelete(SheetDeletion& plan) noexcept
{
    // The new tokens first, while every name's formula is where it was.
    for (SheetDeletion::TokenEdit& e : plan.tokenEdits)
        std::copy(e.tokens.begin(), e.tokens.end(), e.bytes->begin() + static_cast<std::ptrdiff_t>(e.at));
    for (std::size_t i : plan.bookNames) globals_.names[i].itab = 0;
    // (The places that go are from the last, so each place still holds.)
    for (std::size_t i : plan.erasedNames)
        globals_.names.erase(globals_.names.begin() + static_cast<std::ptrdiff_t>(i));
    const auto itab = static_cast<std::uint16_t>(plan.place + 1);
    for (Lbl& n : globals_.names)
        if (n.itab > itab) --n.itab;
}

void BookImplT::shiftNamesForInsert(int inserted)
{
    // Names scoped to the sheets from the inserted place on move up with them.
    for (Lbl& n : globals_.names)
        if (n.itab > inserted) ++n.itab;
    const InternalLink link = findInternalLink(*this);
    if (!link.record) return;
    putU16(link.record->data.data(), static_cast<std::uint16_t>(sheets_.size()));
    if (!link.externSheet) return;
    for (Xti& x : link.externSheet->entries) {
        if (x.supBook != link.ordinal) continue;
        if (x.firstSheet >= inserted) ++x.firstSheet;
        if (x.lastSheet >= inserted) ++x.lastSheet;
    }
    xtiIndex_.forget();
}

void BookImplT::findSheetRange(const u16string& sheetText, short* first, short* last)
{
    *first = *last = -1;
    const u16string text = unquoteSheetName(sheetText);
    u16string from, to;
    const bool range = splitString(text, u":", from, to);
    if (!range) from = to = text;
    *first = static_cast<short>(sheetNamed(from));
    *last = static_cast<short>(sheetNamed(to));
    if (*first < 0 || *last < 0) throw xlerror("sheet is not found");
}

namespace {

bool isVisible(const BoundSheet8& entry) noexcept { return (entry.hsState & 3) == SHEETSTATE_VISIBLE; }

}  // namespace

int BookImplT::visibleSheetCount()
{
    if (!visible_.countKnown) {
        visible_.count = static_cast<std::size_t>(
            std::count_if(globals_.boundSheets.begin(), globals_.boundSheets.end(), isVisible));
        visible_.countKnown = true;
    }
    assert(visibleSheetsHold());
    return static_cast<int>(visible_.count);
}

void BookImplT::setSheetState(std::size_t place, int state) noexcept
{
    BoundSheet8& entry = globals_.boundSheets[place];
    const bool was = isVisible(entry);
    entry.hsState = static_cast<std::uint8_t>((entry.hsState & ~3) | state);
    const bool now = isVisible(entry);
    if (visible_.countKnown && was != now) {
        if (now) ++visible_.count;
        else --visible_.count;
    }
    // A sheet shown before the first visible one is the first; the first
    // hidden leaves the tab to the next visible one.
    std::uint16_t& first = globals_.window1.itabFirst;
    if (!visible_.firstKnown)
        findFirstVisibleTab(0);
    else if (now && place < first)
        first = static_cast<std::uint16_t>(place);
    else if (!now && place == first)
        findFirstVisibleTab(place + 1);
    assert(visibleSheetsHold());
}

void BookImplT::findFirstVisibleTab(std::size_t from) noexcept
{
    const std::vector<BoundSheet8>& entries = globals_.boundSheets;
    const auto found = std::find_if(entries.begin() + static_cast<std::ptrdiff_t>(std::min(from, entries.size())),
                                    entries.end(), isVisible);
    visible_.firstKnown = found != entries.end();
    if (visible_.firstKnown) {
        globals_.window1.itabFirst = static_cast<std::uint16_t>(found - entries.begin());
        return;
    }
    // None visible: the first tab must still name a sheet.
    if (globals_.window1.itabFirst >= entries.size()) globals_.window1.itabFirst = 0;
}

bool BookImplT::visibleSheetsHold() const noexcept
{
    const std::vector<BoundSheet8>& entries = globals_.boundSheets;
    const auto count = static_cast<std::size_t>(std::count_if(entries.begin(), entries.end(), isVisible));
    const auto first = std::find_if(entries.begin(), entries.end(), isVisible);
    return (!visible_.countKnown || visible_.count == count) &&
           (!visible_.firstKnown ||
            (first != entries.end() && globals_.window1.itabFirst == first - entries.begin()));
}

void BookImplT::fixActiveSheet()
{
    const std::size_t n = globals_.boundSheets.size();
    const std::size_t active = globals_.window1.itabCur;
    if (active >= n || (globals_.boundSheets[active].hsState & 3) == 0) return;
    for (std::size_t step = 1; step < n; ++step) {
        const std::size_t i = (active + step) % n;
        if ((globals_.boundSheets[i].hsState & 3) == 0) {
            setActiveSheetNumber(static_cast<int>(i));
            return;
        }
    }
}

}  // namespace celvo
