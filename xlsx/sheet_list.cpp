// The sheet list of a .xlsx book: adding, inserting, finding and deleting
// sheets, kept in step with the part map, the workbook relationships, the
// content types, the defined names and the active sheet.
#include <algorithm>
#include <limits>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "xlsx/book.h"
#include "xlsx/package_types.h"
#include "xlsx/part.h"
#include "xlsx/part_content_types.h"
#include "xlsx/part_relationships.h"
#include "xlsx/part_xml_facts.h"
#include "shared/cellref.h"
#include "shared/formulatext.h"
#include "shared/sheetname.h"
#include "xlsx/sheet.h"

namespace celvo {

using namespace packagetype;

namespace {

// The number that ends a part name before its extension ("sheet12.xml"
// gives 12), or 0.
unsigned trailingNumber(u16view name)
{
    const std::size_t dot = name.rfind(u'.');
    std::size_t end = dot == u16view::npos ? name.size() : dot;
    std::size_t begin = end;
    while (begin > 0 && isAsciiDigit(name[begin - 1]) && end - begin < 9) --begin;
    unsigned n = 0;
    for (std::size_t i = begin; i < end; ++i) n = n * 10 + static_cast<unsigned>(name[i] - u'0');
    return n;
}

// Room for one item more in a list, grown geometrically, so that the
// insertion that follows cannot fail.
template <class List>
void roomForOneMore(List& list)
{
    if (list.size() == list.capacity()) list.reserve(std::max<std::size_t>(8, list.size() * 2));
}

}  // namespace

int XMLBookImplT::sheetCount()
{
    message_ = "ok";
    return sheetEntryCount();
}

// ---- what a new sheet takes ------------------------------------------------------

SheetNameIndex<workbook::c_CT_Sheet>& XMLBookImplT::sheetsByName()
{
    sheetsByName_.make(static_cast<std::size_t>(sheetEntryCount()), [this](std::size_t i) {
        workbook::c_CT_Sheet* entry = sheetEntry(static_cast<int>(i));
        return std::pair<u16view, workbook::c_CT_Sheet*>(entry->name.value, entry);
    });
    return sheetsByName_;
}

unsigned XMLBookImplT::highestWorksheetNumber()
{
    const Relationships& rels = *pkg_.workbookRels;
    if (numbersOf_ != &rels || numbersStamp_ != rels.stamp()) {
        std::multiset<unsigned> numbers;
        for (const Relationships::Item* rel : rels.ofType(u"worksheet")) numbers.insert(trailingNumber(rel->Target.value));
        worksheetNumbers_.swap(numbers);
        numbersOf_ = &rels;
        numbersStamp_ = rels.stamp();
    }
    return worksheetNumbers_.empty() ? 0 : *worksheetNumbers_.rbegin();
}

unsigned XMLBookImplT::newSheetId()
{
    if (!sheetIdKnown_) {
        std::multiset<unsigned> ids;
        for (int i = 0; i < sheetEntryCount(); ++i) ids.insert(sheetEntry(i)->sheetId.value);
        // The entries the book leaves out keep their ids in the file.
        for (const Package::UnlistedSheet& u : pkg_.unlistedSheets) ids.insert(u.entry.sheetId.value);
        sheetIds_.swap(ids);
        sheetIdKnown_ = true;
    }
    // One past the highest, as the applications number them; when the
    // highest is the largest an id may be, the lowest id from 1 that no
    // sheet has, found among the ids in order (at most one more than
    // there are sheets).
    const unsigned highest = sheetIds_.empty() ? 0 : *sheetIds_.rbegin();
    if (highest < std::numeric_limits<unsigned>::max()) return highest + 1;
    unsigned id = 1;
    for (auto it = sheetIds_.lower_bound(id); it != sheetIds_.end() && *it <= id; ++it)
        if (*it == id) ++id;
    return id;
}

void XMLBookImplT::forgetSheetIndexes() noexcept
{
    sheetsByName_.forget();
    worksheetNumbers_.clear();
    numbersOf_ = nullptr;
    numbersStamp_ = 0;
    sheetIds_.clear();
    sheetIdKnown_ = false;
    selectedTab_ = nullptr;
    tabsSettled_ = false;
}

ISheetT* XMLBookImplT::sheet(int index)
{
    ArenaScope scope(pkg_.arena);
    return guard(message_, static_cast<ISheetT*>(nullptr), [&]() -> ISheetT* {
        if (index < 0 || index >= sheetEntryCount()) throw xlerror("index is out of range");
        XMLSheetImplT* s = sheetAt(index);
        if (!s) s = standInSheetAt(index);
        if (!s) throw xlerror("sheet not found");
        return s;
    });
}

XMLSheetImplT* XMLBookImplT::standInSheetAt(int index)
{
    const workbook::c_CT_Sheet* entry = sheetEntry(index);
    for (const std::unique_ptr<XFile>& held : pkg_.standInSheets) {
        auto* s = static_cast<XMLSheetImplT*>(held.get());
        if (s->standInEntry() == entry) return s;
    }
    const u16string partName = sheetPartName(index);
    const XFile* part = partName.empty() ? nullptr : pkg_.parts.find(partName);
    if (!part) return nullptr;
    // Every sheet the list counts has a handle: a chart, dialog or macro
    // sheet, by its content type, is kept as it was read and has a sheet
    // that stands for it.
    const u16string type = pkg_.contentTypes->contentType(partName);
    SheetPartKind kind = SheetPartKind::Chartsheet;
    if (type == kDialogsheet) kind = SheetPartKind::Dialogsheet;
    else if (type == kMacrosheet || type == kIntlMacrosheet) kind = SheetPartKind::Macrosheet;
    else if (type != kChartsheet) return nullptr;
    // The part is read only as far as its protection, without inflating
    // the rest of it, so that it is saved as it was stored.
    const auto* bytes = dynamic_cast<const BinaryFile*>(part);
    const bool isProtected = bytes && sheetPartProtected(*bytes, kind);
    auto made = std::make_unique<XMLSheetImplT>();
    made->standFor(entry, kind, isProtected);
    made->bind(this, index);
    XMLSheetImplT* s = made.get();
    pkg_.standInSheets.push_back(std::move(made));
    return s;
}

ISheetT* XMLBookImplT::addSheet(const char16_t* name, ISheetT* initSheet)
{
    return insertSheet(sheetEntryCount(), name, initSheet);
}

ISheetT* XMLBookImplT::insertSheet(int index, const char16_t* name, ISheetT* initSheet)
{
    ArenaScope scope(pkg_.arena);
    return guard(message_, static_cast<ISheetT*>(nullptr), [&] { return insertSheetImpl(index, name, initSheet); });
}

ISheetT* XMLBookImplT::insertSheetImpl(int index, const char16_t* name, ISheetT* initSheet)
{
    const int count = sheetEntryCount();
    if (index < 0 || index > count) throw xlerror("index is out of range");
    bool cut = false;
    const u16string sheetName = cutSheetName(u16(name), &cut);
    if (cut) message_.reserve(sizeof kSheetNameCutWarning);
    checkSheetName(sheetName);
    SheetNameIndex<workbook::c_CT_Sheet>& byName = sheetsByName();
    if (byName.contains(sheetName) || unlistedSheetNamed(sheetName))
        throw xlerror("book already contains such sheet name");

    // The new worksheet, or a copy of a sheet of this book.
    std::unique_ptr<XMLSheetImplT> sheet;
    u16string sourcePart;
    if (initSheet) {
        auto* source = dynamic_cast<XMLSheetImplT*>(initSheet);
        if (!source || source->book() != this || source->sheetNumber() < 0)
            throw xlerror("initSheet belongs to another book");
        // A chart, dialog or macro sheet's part is kept as it was read:
        // there is no sheet of cells to copy.
        source->checkHoldsCells();
        sourcePart = sheetPartName(source->sheetNumber());
        sheet = std::make_unique<XMLSheetImplT>(*source);
    } else {
        sheet = std::make_unique<XMLSheetImplT>();
    }

    // Its part name: one past the highest number of the worksheets the
    // workbook relates, in the workbook's own folder.
    unsigned n = highestWorksheetNumber();
    const unsigned sheetId = newSheetId();
    u16string partName;
    do {
        partName = pkg_.workbookDir + u"/worksheets/sheet" + widenAscii(std::to_string(++n)) + u".xml";
    } while (!pkg_.parts.nameIsFree(partName));

    // Each step is undone when a later one fails, by steps that need no
    // memory: the names are made first, the declarations and the
    // relationships are cut back to their counts before, the parts copied
    // with the sheet and the views made to keep the active sheet go.
    const u16string relsName = relsPartName(partName);
    const std::size_t declared = pkg_.contentTypes->entryCount();
    const std::size_t related = pkg_.workbookRels->size();
    const bool hadList = root_.sheets.has();
    // The sheet that is active after the insertion: the one that was, or
    // the new one in a book that had none.
    XMLSheetImplT* active = count == 0 ? nullptr : sheetAt(activeSheetNumber());
    const int activeAfter = count == 0 ? 0 : index <= activeSheetNumber() ? activeSheetNumber() + 1 : -1;
    XMLSheetImplT* s = static_cast<XMLSheetImplT*>(pkg_.parts.insert(partName, std::move(sheet)));
    bool listed = false;
    std::vector<u16string> copied;
    SheetNameIndex<workbook::c_CT_Sheet>::Place named = byName.none();
    std::multiset<unsigned>::iterator number = worksheetNumbers_.end();
    std::multiset<unsigned>::iterator listedId = sheetIds_.end();
    PreparedActiveTab prepared;
    std::uint64_t numbered = 0;
    try {
        pkg_.contentTypes->addOverride(partName, kWorksheet);
        const u16string target = relativeTarget(pkg_.workbookPart, partName);
        const u16string id = pkg_.workbookRels->add(relType(u"worksheet"), target);
        numbered = pkg_.workbookRels->stamp();
        if (!sourcePart.empty()) copyDependentParts(pkg_, root_, sourcePart, partName, copied);
        workbook::c_CT_Sheet entry;
        entry.set_name(sheetName);
        entry.set_sheetId(sheetId);
        entry.set_id(id);
        workbook::c_CT_Sheet* listedEntry = root_.get_sheets()->sheet.insert(static_cast<std::size_t>(index));
        *listedEntry = std::move(entry);
        listed = true;
        roomForOneMore(pkg_.sheets);
        named = byName.add(sheetName, listedEntry);
        // The number of the new part joins those worked out from the
        // relationships before it was related.
        number = worksheetNumbers_.insert(trailingNumber(target));
        // (The sheetIds are known: newSheetId worked them out.)
        listedId = sheetIds_.insert(sheetId);
        // What making the sheet active needs is made now (a view of the
        // book, a view of the sheet), so that making it so cannot fail.
        if (activeAfter >= 0) prepared = prepareActiveTab(count == 0 ? s : active);
    } catch (...) {
        dropPreparedActiveTab(prepared);
        if (listedId != sheetIds_.end()) sheetIds_.erase(listedId);
        if (number != worksheetNumbers_.end()) worksheetNumbers_.erase(number);
        byName.remove(named);
        if (listed) root_.sheets.peek()->sheet.erase(static_cast<std::size_t>(index));
        if (!hadList) root_.sheets.reset();
        pkg_.workbookRels->truncate(related);
        // The relationships are those the numbers were worked out from
        // again, and so are the numbers: they stay known.
        numbersStamp_ = pkg_.workbookRels->stamp();
        pkg_.contentTypes->truncate(declared);
        for (const u16string& copy : copied) pkg_.parts.erase(copy);
        pkg_.parts.erase(relsName);
        pkg_.parts.erase(partName);
        throw;
    }

    // From here on nothing fails.
    // (Should anything else have changed the relationships since, the
    // numbers are worked out again.)
    numbersStamp_ = numbered;
    results_.cellsChanged();
    // A copy has the views of its sheet, a selected tab too.
    if (initSheet) tabsSettled_ = false;
    // The sheets from the new one on take their places in the list.
    pkg_.sheets.insert(pkg_.sheets.begin() + index, s);
    for (std::size_t i = static_cast<std::size_t>(index); i < pkg_.sheets.size(); ++i)
        if (pkg_.sheets[i]) pkg_.sheets[i]->bind(this, static_cast<int>(i));
    // So do the sheets that stand for chart, dialog and macro sheets after
    // it, which the list of worksheets leaves out.
    for (const std::unique_ptr<XFile>& held : pkg_.standInSheets) {
        auto* chart = static_cast<XMLSheetImplT*>(held.get());
        if (chart->sheetNumber() >= index) chart->bind(this, chart->sheetNumber() + 1);
    }
    namesAfterInsert(index);
    unlistedAfterInsert(index);
    // The sheet that was active stays active.
    if (activeAfter >= 0) setActiveTab(activeAfter);
    message_ = cut ? kSheetNameCutWarning : "ok";
    return s;
}

bool XMLBookImplT::deleteSheet(int index)
{
    return guard(message_, false, [&] {
        deleteSheetImpl(index);
        return true;
    });
}

void XMLBookImplT::deleteSheetImpl(int index)
{
    const int count = sheetEntryCount();
    if (index < 0 || index >= count) throw xlerror("index is out of range");
    if (count == 1) throw xlerror("can't remove the last sheet in workbook");
    workbook::c_CT_Sheet* entry = sheetEntry(index);
    // A book with only hidden sheets is one the applications can't show.
    auto visible = [&](int i) {
        const workbook::c_CT_Sheet* e = sheetEntry(i);
        return !e->state.present || e->state.value == u"visible";
    };
    if (visible(index) && !otherVisibleSheet(index)) throw xlerror("can't remove the last visible sheet in workbook");
    const u16string sheetName = entry->name.value;
    const u16string partName = sheetPartName(index);
    const int active = activeSheetNumber();

    // Everything that needs memory is found and made first; then the sheet
    // goes in steps that need none, so that running out of memory leaves
    // the book as it was.
    const DeletedSheet gone = deletedSheet(index);
    FormulaEdits formulas = formulasAfterDelete(index, gone);
    NameEdits names = namesAfterDelete(index, gone);
    ReferringEdits referring = referringTextsAfterDelete(index, gone);
    // The parts that go: the sheet's own, and those only it used (its
    // comments, drawings, printer settings, ...); those another part still
    // relates stay. Each goes with its relationships part and declarations.
    std::vector<u16string> going;
    if (!partName.empty() && pkg_.parts.contains(partName)) {
        going.push_back(partName);
        for (u16string& name : unrelatedParts(dependentParts(partName), partName)) going.push_back(std::move(name));
        const std::size_t parts = going.size();
        for (std::size_t i = 0; i < parts; ++i) {
            u16string rels = relsPartName(going[i]);
            if (pkg_.parts.contains(rels)) going.push_back(std::move(rels));
        }
    }
    CarriedEdits carried = carriedPartsAfterDelete(gone, going);
    std::set<u16string, PartNameLess> undeclared;
    for (const u16string& name : going) undeclared.insert(canonicalPartName(name));
    const ContentTypes::FoundOverrides overrides = pkg_.contentTypes->findOverrides(undeclared);
    // The workbook's relationship to the sheet, and the number of its
    // worksheet part among those of the workbook's worksheets, when they are
    // known: it leaves them with it.
    Relationships& rels = *pkg_.workbookRels;
    const Relationships::Item* rel = rels.byId(entry->id.value);
    Relationships::Removal related = rel ? rels.findRemoval(*rel) : Relationships::Removal();
    std::multiset<unsigned>::iterator number = worksheetNumbers_.end();
    const bool numbersKnown = numbersOf_ == &rels && numbersStamp_ == rels.stamp();
    // Its sheetId leaves those of the list, when they are known.
    const std::multiset<unsigned>::iterator listedId =
        sheetIdKnown_ ? sheetIds_.find(entry->sheetId.value) : sheetIds_.end();
    if (rel && numbersKnown && packagetype::relTypeIs(rel->Type.value, u"worksheet"))
        number = worksheetNumbers_.find(trailingNumber(rel->Target.value));
    // The active sheet stays the same sheet; when it was the one deleted,
    // the sheet that takes its place (the last one at the end) is active,
    // or the next visible one after it.
    int now = active > index ? active - 1 : active;
    if (now >= count - 1) now = count - 2;
    auto visibleAfter = [&](int i) { return visible(i < index ? i : i + 1); };
    for (int step = 0; step < count - 1 && !visibleAfter(now); ++step) now = (now + 1) % (count - 1);
    const SheetNameIndex<workbook::c_CT_Sheet>::Place named = sheetsByName().placeOf(sheetName, entry);
    // The last step that needs memory: it makes all it makes or nothing.
    prepareActiveTab(sheetAt(now < index ? now : now + 1));

    // From here on nothing fails.
    results_.cellsChanged();
    applyFormulaEdits(formulas);
    applyNameEdits(names);
    applyReferringEdits(referring);
    applyCarriedEdits(carried);
    sheetsByName_.remove(named);
    if (listedId != sheetIds_.end()) sheetIds_.erase(listedId);
    if (sheetAt(index) && sheetAt(index) == selectedTab_) selectedTab_ = nullptr;
    unbindSheet(index);
    root_.sheets.peek()->sheet.erase(static_cast<std::size_t>(index));
    unlistedAfterDelete(index);
    rels.remove(std::move(related));
    // The numbers of the worksheet parts are those of the relationships
    // left (or are worked out again when next wanted).
    if (numbersKnown) {
        if (number != worksheetNumbers_.end()) worksheetNumbers_.erase(number);
        numbersStamp_ = rels.stamp();
    }
    pkg_.contentTypes->dropOverrides(overrides);
    for (const u16string& name : going) {
        forgetCarriedPart(pkg_.parts.find(name));
        pkg_.parts.erase(name);
    }
    setActiveTab(now);
    message_ = "ok";
}

bool XMLBookImplT::otherVisibleSheet(int index)
{
    for (int i = 0; i < sheetEntryCount(); ++i) {
        if (i == index) continue;
        const workbook::c_CT_Sheet* e = sheetEntry(i);
        if (!e->state.present || e->state.value == u"visible") return true;
    }
    return false;
}

void XMLBookImplT::unbindSheet(int index) noexcept
{
    // The sheets after it move up a place; the part of the sheet leaves the
    // list (it goes with its part, or stays unbound).
    if (XMLSheetImplT* s = sheetAt(index)) s->bind(this, -1);
    pkg_.sheets.erase(pkg_.sheets.begin() + index);
    for (std::size_t i = static_cast<std::size_t>(index); i < pkg_.sheets.size(); ++i)
        if (pkg_.sheets[i]) pkg_.sheets[i]->bind(this, static_cast<int>(i));
    // So do the sheets that stand for chart, dialog and macro sheets after
    // it; the one that stands for it, if it was one of those, goes.
    auto& charts = pkg_.standInSheets;
    for (std::size_t c = charts.size(); c-- > 0;) {
        auto* chart = static_cast<XMLSheetImplT*>(charts[c].get());
        if (chart->sheetNumber() == index)
            charts.erase(charts.begin() + static_cast<std::ptrdiff_t>(c));
        else if (chart->sheetNumber() > index)
            chart->bind(this, chart->sheetNumber() - 1);
    }
}

// ---- formulas of the sheets left ---------------------------------------------

XMLBookImplT::FormulaEdits XMLBookImplT::formulasAfterDelete(int deleted, const DeletedSheet& gone)
{
    // Only the formulas of the other sheets are looked at, found through the
    // ring of the sheets that hold formulas and each sheet's ring of its
    // formulas, never through their cells; only one that names a sheet
    // ('!') is read, or every one when tables go with the sheet (a bare
    // table name has no mark). A shared formula keeps its group: its cells
    // read the text of its first cell, moved.
    const XMLSheetImplT* const going = sheetAt(deleted);
    FormulaEdits edits;
    for (RingLink* link = formulaSheets_.next(); link != &formulaSheets_;) {
        XMLSheetImplT* s = static_cast<XMLSheetImplT::FormulaSheetLink*>(link)->sheet;
        link = link->next();
        if (s == going) continue;
        // A sheet whose formulas all went leaves the ring (which needs no
        // memory and changes nothing the book shows).
        if (!s->holdsFormulas()) {
            s->formulaSheetLink().leave();
            continue;
        }
        s->root().sheetData.peek()->rows.for_each_formula([&](sheet::c_CT_CellFormula& f) {
            if (!gone.mayName(f.content.value)) return;
            u16string text = f.content.value;
            if (gone.rewrite(text)) edits.emplace_back(&f, std::move(text));
        });
    }
    return edits;
}

void XMLBookImplT::applyFormulaEdits(FormulaEdits& edits) noexcept
{
    // (Taking a new text needs no memory.)
    for (auto& e : edits) e.first->content.set(std::move(e.second));
}

// ---- defined names -------------------------------------------------------

void XMLBookImplT::namesAfterInsert(int inserted)
{
    workbook::c_CT_DefinedNames* names = root_.definedNames.peek();
    if (!names) return;
    for (std::size_t i = 0; i < names->definedName.size(); ++i) {
        workbook::c_CT_DefinedName* n = names->definedName.at(i);
        if (n->localSheetId.present && n->localSheetId.value >= static_cast<unsigned>(inserted) &&
            !scopeOfUnlistedSheet(n->localSheetId.value))
            n->set_localSheetId(n->localSheetId.value + 1);
    }
}

XMLBookImplT::NameEdits XMLBookImplT::namesAfterDelete(int deleted, const DeletedSheet& gone)
{
    NameEdits edits;
    nameBlocksAfterDelete(deleted, gone, edits.kept);
    workbook::c_CT_DefinedNames* names = root_.definedNames.peek();
    if (!names) return edits;
    for (std::size_t i = names->definedName.size(); i-- > 0;) {
        const workbook::c_CT_DefinedName* n = names->definedName.at(i);
        if (n->localSheetId.present) {
            // Names of the sheet go with it; those of later sheets follow them.
            if (n->localSheetId.value == static_cast<unsigned>(deleted)) {
                edits.erased.push_back(i);
                continue;
            }
            // (A name of an entry the book leaves out keeps its scope.)
            if (n->localSheetId.value > static_cast<unsigned>(deleted) &&
                !scopeOfUnlistedSheet(n->localSheetId.value))
                edits.renumbered.push_back(i);
        }
        // References to the sheet become #REF!, the whole reference as in
        // a cell formula (the form every application reads in a name); a
        // 3-D range that ends on it shrinks to the sheets left.
        u16string text = n->content.value;
        if (gone.rewrite(text)) edits.texts.emplace_back(i, std::move(text));
    }
    return edits;
}

void XMLBookImplT::applyNameEdits(NameEdits& edits) noexcept
{
    // (The blocks first: a name that goes takes its kept content along.)
    edits.kept.apply();
    workbook::c_CT_DefinedNames* names = root_.definedNames.peek();
    if (!names) return;
    for (std::size_t i : edits.renumbered) {
        workbook::c_CT_DefinedName* n = names->definedName.at(i);
        n->set_localSheetId(n->localSheetId.value - 1);
    }
    for (auto& [i, text] : edits.texts) names->definedName.at(i)->content.set(std::move(text));
    // (From the last place to the first, so that each place still holds.)
    for (std::size_t i : edits.erased) names->definedName.erase(i);
    if (!edits.erased.empty() && names->definedName.empty()) root_.definedNames.reset();
}

// ---- the active sheet -------------------------------------------------------------

int XMLBookImplT::activeSheetNumber()
{
    const workbook::c_CT_BookViews* views = root_.bookViews.peek();
    const workbook::c_CT_BookView* first = views ? views->workbookView.at(0) : nullptr;
    // (-1, which Excel writes for none, is the first sheet, as the
    // applications read it.)
    if (!first || !first->activeTab.present || first->activeTab.value < 0) return 0;
    // A file's view may name a tab past the last sheet.
    const int count = sheetEntryCount();
    const long long tab = first->activeTab.value;
    return count > 0 && tab >= count ? count - 1 : static_cast<int>(tab);
}

void XMLBookImplT::activeTabInRange(Package& pkg, workbook::c_workbook& root)
{
    // Left alone, such a tab would read as the last sheet until a sheet is
    // added, then name another, and would be saved past the sheets.
    workbook::c_CT_BookViews* views = root.bookViews.peek();
    workbook::c_CT_BookView* first = views && !views->workbookView.empty() ? views->workbookView.at(0) : nullptr;
    const workbook::c_CT_Sheets* list = root.sheets.peek();
    const std::size_t count = list ? list->sheet.size() : 0;
    // (A tab of -1 reads as the first sheet and is written back as read.)
    if (!first || !first->activeTab.present || first->activeTab.value < 0 ||
        static_cast<unsigned long long>(first->activeTab.value) < count || count == 0)
        return;
    std::size_t active = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const workbook::c_CT_Sheet* e = list->sheet.at(i);
        if (!e->state.present || e->state.value == u"visible") {
            active = i;
            break;
        }
    }
    first->set_activeTab(static_cast<unsigned>(active));
    // The active sheet is the selected tab, and the only one.
    for (std::size_t i = 0; i < pkg.sheets.size(); ++i)
        if (pkg.sheets[i]) pkg.sheets[i]->setTabSelected(i == active);
}

XMLBookImplT::PreparedActiveTab XMLBookImplT::prepareActiveTab(XMLSheetImplT* sheet)
{
    const workbook::c_CT_BookViews* views = root_.bookViews.peek();
    PreparedActiveTab made;
    made.book.list = !views;
    made.book.view = views && views->workbookView.empty();
    firstBookView();
    if (sheet) {
        try {
            made.sheetView = sheet->prepareTabSelected();
        } catch (...) {
            dropPreparedActiveTab(made);
            throw;
        }
        made.sheet = sheet;
    }
    return made;
}

void XMLBookImplT::dropPreparedActiveTab(const PreparedActiveTab& made) noexcept
{
    if (made.sheet) made.sheet->dropPreparedTab(made.sheetView);
    if (made.book.list) {
        root_.bookViews.reset();
    } else if (made.book.view) {
        workbook::c_CT_BookViews* views = root_.bookViews.peek();
        if (views && !views->workbookView.empty()) views->workbookView.erase(0);
    }
}

workbook::c_CT_BookView& XMLBookImplT::firstBookView()
{
    workbook::c_CT_BookViews* views = root_.bookViews.peek();
    if (!views) {
        // The list is made whole before the workbook takes it: a list
        // without its view would not be read again.
        auto made = std::make_unique<workbook::c_CT_BookViews>();
        made->workbookView.append();
        views = made.get();
        root_.bookViews.reset(made.release());
    } else if (views->workbookView.empty()) {
        views->workbookView.append();
    }
    return *views->workbookView.at(0);
}

void XMLBookImplT::setActiveTab(int index)
{
    workbook::c_CT_BookView* first = &firstBookView();
    first->set_activeTab(static_cast<unsigned>(index));
    // The active sheet is the selected tab, and the only one: the tab that
    // was alone selected gives its selection up, or, the first time, every
    // tab does. The tab chosen keeps its selection as it stands, so that a
    // selection read as "true" stays in that form.
    XMLSheetImplT* const chosen = sheetAt(index);
    if (tabsSettled_) {
        if (selectedTab_ && selectedTab_ != chosen) selectedTab_->setTabSelected(false);
    } else {
        for (int i = 0; i < sheetEntryCount(); ++i)
            if (XMLSheetImplT* s = sheetAt(i); s && s != chosen) s->setTabSelected(false);
    }
    selectedTab_ = chosen;
    if (selectedTab_) selectedTab_->setTabSelected(true);
    tabsSettled_ = true;
    // The first tab shown must name a sheet.
    const int count = sheetEntryCount();
    if (first->firstSheet.present && static_cast<long long>(first->firstSheet.value) >= count)
        first->set_firstSheet(count > 0 ? static_cast<unsigned>(count - 1) : 0u);
}

void XMLBookImplT::setActiveSheetNumber(int index)
{
    guardVoid(message_, [&] {
        if (index < 0 || index >= sheetEntryCount()) throw xlerror("index is out of range");
        // What the change writes is made first, so that running out of
        // memory leaves the tab and the selection as they were.
        prepareActiveTab(sheetAt(index));
        setActiveTab(index);
    });
}

int XMLBookImplT::visibleSheetCount()
{
    int n = 0;
    for (int i = 0; i < sheetEntryCount(); ++i) {
        const workbook::c_CT_Sheet* e = sheetEntry(i);
        if (!e->state.present || e->state.value == u"visible") ++n;
    }
    return n;
}

void XMLBookImplT::ensureActiveSheetVisible()
{
    const int count = sheetEntryCount();
    const int active = activeSheetNumber();
    auto visible = [&](int i) {
        const workbook::c_CT_Sheet* e = sheetEntry(i);
        return !e->state.present || e->state.value == u"visible";
    };
    if (count == 0 || visible(active)) return;
    for (int step = 1; step < count; ++step) {
        const int i = (active + step) % count;
        if (visible(i)) {
            setActiveTab(i);
            return;
        }
    }
}

}  // namespace celvo
