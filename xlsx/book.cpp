// A new .xlsx book, the services it gives its sheets and parts, and its
// end.
#include "xlsx/book.h"

#include <algorithm>
#include <memory>

#include "xlsx/package_types.h"
#include "xlsx/part_content_types.h"
#include "xlsx/part_relationships.h"
#include "xlsx/part_shared_strings.h"
#include "xlsx/part_styles.h"
#include "xlsx/sheet.h"

namespace celvo {

using namespace packagetype;

XMLBookImplT::XMLBookImplT()
{
    // The four parts of a new package: the content types, the package
    // relationships naming the workbook, the workbook and its relationships.
    pkg_.workbookDir = u"/xl";
    // The workbook part is "/xl/workbook.xml". Its relationships part is named from that name, so
    // workbookPart must be set before relsPartName is called on it.
    pkg_.workbookPart = u"/xl/workbook.xml";
    // The pointer is taken before the move into pkg_.parts. Moving the unique_ptr does not move
    // the object, so pkg_.workbookRels keeps pointing at the part the package now owns.
    auto workbookRels = std::make_unique<Relationships>();
    pkg_.workbookRels = workbookRels.get();
    pkg_.parts.insert(relsPartName(pkg_.workbookPart), std::move(workbookRels));
    auto packageRels = std::make_unique<Relationships>();
    packageRels->add(relType(u"officeDocument"), relativeTarget(u"/", pkg_.workbookPart));
    pkg_.parts.insert(relsPartName(u"/"), std::move(packageRels));
    // The workbook part is the book itself, registered without ownership, so the package never
    // deletes the object that holds it.
    pkg_.parts.insertUnowned(pkg_.workbookPart, this);
    // The rels and xml extensions get defaults. The workbook part needs an override, since its
    // extension alone would give it the plain XML type.
    auto types = std::make_unique<ContentTypes>();
    types->addDefault(u"rels", kRelationships);
    types->addDefault(u"xml", kXml);
    types->addOverride(pkg_.workbookPart, kWorkbook);
    pkg_.contentTypes = types.get();
    pkg_.parts.insert(u"/[Content_Types].xml", std::move(types));
    message_ = "ok";
}

XMLBookImplT::~XMLBookImplT() = default;

// The book deletes itself, so it must have been made with new, and nothing may use it after this
// call.
void XMLBookImplT::release() { delete this; }

// The pointer points into message_ and is only good until the message changes, for example through
// reserveMessage or addWarning.
const char* XMLBookImplT::errorMessage() { return message_.c_str(); }

bool XMLBookImplT::reserveMessage(int size) { return celvo::reserveMessage(message_, size); }

void XMLBookImplT::addWarning(const char* warning) { celvo::addWarning(message_, warning); }

// A .xlsx book has no BIFF version.
int XMLBookImplT::biffVersion() { return 0; }

// ---- the sheet list -------------------------------------------------------

int XMLBookImplT::sheetEntryCount() const
{
    // A workbook root without a sheets element lists no sheets.
    const workbook::c_CT_Sheets* sheets = root_.sheets.peek();
    return sheets ? static_cast<int>(sheets->sheet.size()) : 0;
}

workbook::c_CT_Sheet* XMLBookImplT::sheetEntry(int index)
{
    // The bound check goes through sheetEntryCount, so a missing sheets element gives null and the
    // null peek() is never dereferenced.
    if (index < 0 || index >= sheetEntryCount()) return nullptr;
    return root_.sheets.peek()->sheet.at(static_cast<std::size_t>(index));
}

XMLSheetImplT* XMLBookImplT::sheetAt(int index) const
{
    // This reads the bound sheet objects that bindSheets fills, not the workbook's entries. A slot
    // is null where its entry leads to no internal sheet part.
    if (index < 0 || static_cast<std::size_t>(index) >= pkg_.sheets.size()) return nullptr;
    return pkg_.sheets[static_cast<std::size_t>(index)];
}

u16string XMLBookImplT::sheetPartName(int index)
{
    const workbook::c_CT_Sheet* entry = sheetEntry(index);
    // Unlike sheetEntry, an index out of range throws here instead of giving null.
    if (!entry) throw xlerror("index is out of range");
    return sheetPartName(pkg_, *entry);
}

u16string XMLBookImplT::sheetPartName(const Package& pkg, const workbook::c_CT_Sheet& entry)
{
    const Relationships::Item* rel = pkg.workbookRels->byId(entry.id.value);
    // An entry whose id has no relationship, or whose relationship points outside the package, has
    // no part name, and the empty string says so.
    if (!rel || Relationships::isExternal(*rel)) return u16string();
    return resolveTarget(pkg.workbookPart, rel->Target.value);
}

std::vector<XMLSheetImplT*> XMLBookImplT::sheetList(const Package& pkg, const workbook::c_workbook& root)
{
    const workbook::c_CT_Sheets* list = root.sheets.peek();
    const std::size_t count = list ? list->sheet.size() : 0;
    // There is one slot per entry, in the workbook's order, and a slot stays null where the entry
    // leads to no internal part.
    std::vector<XMLSheetImplT*> sheets(count, nullptr);
    for (std::size_t i = 0; i < count; ++i) {
        const Relationships::Item* rel = pkg.workbookRels->byId(list->sheet.at(i)->id.value);
        if (!rel || Relationships::isExternal(*rel)) continue;
        sheets[i] = pkg.parts.findAs<XMLSheetImplT>(resolveTarget(pkg.workbookPart, rel->Target.value));
    }
    // The sorted copy puts equal pointers side by side. For example, {B, null, B} sorts to {null,
    // B, B} and throws. Several nulls are allowed, since the sorted[i] test skips them.
    std::vector<XMLSheetImplT*> sorted(sheets);
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i] && sorted[i] == sorted[i - 1]) throw xlerror("two sheets of the workbook name one worksheet part");
    // The unsorted list is returned, so each slot's position is still its entry's sheet index.
    return sheets;
}

void XMLBookImplT::bindSheets(Package& pkg, std::vector<XMLSheetImplT*>&& sheets) noexcept
{
    // First every sheet part in the package is unbound with -1, then each listed one gets its
    // position. In the other order the unbinding would erase the new indexes.
    for (const auto& entry : pkg.parts)
        if (auto* s = dynamic_cast<XMLSheetImplT*>(entry.second)) s->bind(this, -1);
    for (std::size_t i = 0; i < sheets.size(); ++i)
        if (sheets[i]) sheets[i]->bind(this, static_cast<int>(i));
    // After the swap the previous list is in the argument and goes with it. The swap needs no
    // memory, which keeps this noexcept.
    pkg.sheets.swap(sheets);
    // The sheets that stand for chart, dialog and macro sheets take their
    // entries' places (the package of a load that was just read has none
    // yet); the one of a sheet no longer listed goes with it.
    const workbook::c_CT_Sheets* list = root_.sheets.peek();
    const std::size_t count = list ? list->sheet.size() : 0;
    auto& charts = pkg.standInSheets;
    // The loop walks backwards, so erasing slot c leaves the slots still to be visited where they
    // were.
    for (std::size_t c = charts.size(); c-- > 0;) {
        auto* s = static_cast<XMLSheetImplT*>(charts[c].get());
        std::size_t i = 0;
        while (i < count && list->sheet.at(i) != s->standInEntry()) ++i;
        if (i < count) s->bind(this, static_cast<int>(i));
        else charts.erase(charts.begin() + static_cast<std::ptrdiff_t>(c));
    }
}

void XMLBookImplT::bindSheets(Package& pkg, const workbook::c_workbook& root)
{
    // sheetList throws before anything is bound, so a failed duplicate check leaves the current
    // binding untouched.
    bindSheets(pkg, sheetList(pkg, root));
}

// ---- parts ------------------------------------------------------------------

bool XMLBookImplT::isBookPart(const XFile* part) const
{
    // A null part, or a part of any other type, gives false.
    return part && (part == this || dynamic_cast<const ContentTypes*>(part) || dynamic_cast<const Relationships*>(part) ||
                    dynamic_cast<const XMLSheetImplT*>(part) || dynamic_cast<const SharedStrings*>(part) ||
                    dynamic_cast<const Styles*>(part));
}

Relationships* XMLBookImplT::relationshipsOf(u16view partName) const { return relationshipsOf(pkg_, partName); }

Relationships* XMLBookImplT::relationshipsOf(const Package& pkg, u16view partName)
{
    return pkg.parts.findAs<Relationships>(relsPartName(partName));
}

Relationships& XMLBookImplT::ensureRelationshipsOf(u16view partName) { return ensureRelationshipsOf(pkg_, partName); }

Relationships& XMLBookImplT::ensureRelationshipsOf(Package& pkg, u16view partName)
{
    const u16string name = relsPartName(partName);
    XFile* existing = pkg.parts.find(name);
    if (existing) {
        auto* rels = dynamic_cast<Relationships*>(existing);
        // A part of that name with another type is refused, not replaced.
        if (!rels) throw xlerror("the part " + utf16ToUtf8(name) + " is not a relationships part");
        return *rels;
    }
    auto* rels = static_cast<Relationships*>(pkg.parts.insert(name, std::make_unique<Relationships>()));
    // The constructor's "rels" default already maps a name ending in .rels to this type, so such a
    // name gets no override.
    if (pkg.contentTypes->contentType(name) != kRelationships) pkg.contentTypes->addOverride(name, kRelationships);
    return *rels;
}

std::pair<u16string, u16string> XMLBookImplT::addRelatedPart(u16view source, u16view relTypeWord, u16view folder,
                                                             u16view stem, u16view extension,
                                                             u16view contentType, std::unique_ptr<XFile>&& part)
{
    // With workbookDir "/xl", folder "worksheets" and stem "sheet", the prefix is
    // "/xl/worksheets/sheet". An empty folder gives "/xl/sheet". insertUnique then picks a free
    // name from the prefix and the extension.
    u16string prefix = pkg_.workbookDir;
    if (!folder.empty()) {
        prefix += u'/';
        prefix.append(folder);
    }
    prefix += u'/';
    prefix.append(stem);
    Relationships& rels = ensureRelationshipsOf(source);
    // A later step that fails undoes the earlier ones without needing
    // memory: the declarations and relationships are cut back to their
    // counts before.
    const std::size_t declared = pkg_.contentTypes->entryCount();
    const std::size_t related = rels.size();
    const u16string name = pkg_.parts.insertUnique(prefix, extension, std::move(part));
    try {
        if (pkg_.contentTypes->contentType(name) != contentType) pkg_.contentTypes->addOverride(name, contentType);
        return {name, rels.add(relType(relTypeWord), relativeTarget(source, name))};
    } catch (...) {
        rels.truncate(related);
        pkg_.contentTypes->truncate(declared);
        // The package hands the part back, so the caller's part holds the object again after the
        // throw.
        part = pkg_.parts.release(name);
        throw;
    }
}

u16string XMLBookImplT::addWorkbookPart(u16view stem, u16view contentType, std::unique_ptr<XFile>&& part)
{
    // For example, the stem "sharedStrings" gives "/xl/sharedStrings.xml".
    u16string name = pkg_.workbookDir + u"/" + u16string(stem) + u".xml";
    // A part of that name already there (unrelated, or of another type)
    // leaves it to the next free name.
    if (!pkg_.parts.nameIsFree(name))
        return addRelatedPart(pkg_.workbookPart, stem, u"", stem, u"xml", contentType, std::move(part)).first;
    Relationships& rels = workbookRels();
    const std::size_t declared = pkg_.contentTypes->entryCount();
    const std::size_t related = rels.size();
    pkg_.parts.insert(name, std::move(part));
    try {
        if (pkg_.contentTypes->contentType(name) != contentType) pkg_.contentTypes->addOverride(name, contentType);
        // The stem also serves as the relationship type word, so it must be one that relType
        // accepts.
        rels.add(relType(stem), relativeTarget(pkg_.workbookPart, name));
    } catch (...) {
        rels.truncate(related);
        pkg_.contentTypes->truncate(declared);
        part = pkg_.parts.release(name);
        throw;
    }
    return name;
}

SharedStrings& XMLBookImplT::sharedStrings()
{
    // The part is made on first use: the part, its content type and its workbook relationship are
    // added. Later calls return the kept pointer.
    if (!pkg_.sharedStrings)
        pkg_.sharedStrings = pkg_.parts.findAs<SharedStrings>(
            addWorkbookPart(u"sharedStrings", kSharedStrings, std::make_unique<SharedStrings>()));
    return *pkg_.sharedStrings;
}

XMLBookImplT::PartsMark XMLBookImplT::partsMark() const noexcept
{
    // The counts of content-type entries and workbook relationships are recorded, together with
    // whether a shared-strings part existed, so that dropNewSharedStrings can cut back to them.
    return PartsMark{pkg_.contentTypes->entryCount(), pkg_.workbookRels->size(), pkg_.sharedStrings != nullptr};
}

void XMLBookImplT::dropNewSharedStrings(const PartsMark& mark) noexcept
{
    // Only a shared-strings part added since the mark is dropped. One that existed at the mark
    // stays.
    if (mark.sharedStrings || !pkg_.sharedStrings) return;
    for (const auto& entry : pkg_.parts) {
        if (entry.second != pkg_.sharedStrings) continue;
        const u16string& name = entry.first;
        // Cutting back to the marked counts drops every declaration and workbook relationship
        // added since the mark, not only those of the shared strings.
        workbookRels().truncate(mark.related);
        pkg_.contentTypes->truncate(mark.declared);
        pkg_.sharedStrings = nullptr;
        pkg_.parts.erase(name);
        // The function returns right after the erase, so the loop never goes on over the changed
        // parts.
        return;
    }
}

bool XMLBookImplT::date1904() const
{
    const workbook::c_CT_WorkbookPr* pr = root_.workbookPr.peek();
    // Without a workbookPr element, or with date1904 unset, this gives false.
    return pr && pr->date1904.value;
}

bool XMLBookImplT::refR1C1Mode() const
{
    const workbook::c_CT_CalcPr* pr = root_.calcPr.peek();
    // Only the exact value "R1C1" gives true. A missing calcPr gives false.
    return pr && pr->refMode.value == u"R1C1";
}

bool XMLBookImplT::manualCalculation() const
{
    const workbook::c_CT_CalcPr* pr = root_.calcPr.peek();
    // Only the exact value "manual" gives true. Values such as "autoNoTable" give false.
    return pr && pr->calcMode.value == u"manual";
}

}  // namespace celvo
