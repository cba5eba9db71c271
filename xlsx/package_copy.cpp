// The parts a copied sheet takes with it: its relationships, and a copy of
// each part it depends on (drawings with their charts, comments, printer
// settings, controls), so that the two sheets never share one. Pictures and
// other media are shared: no part changes them. Parts that carry names or
// ids unique in the workbook (tables, pivot tables, slicers, threaded
// comments) cannot be copied as bytes: such a sheet is refused.
//
// The parts a deleted sheet leaves: those it depended on go when nothing
// left in the package relates them.
#include <map>
#include <set>

#include "xlsx/zip_package.h"
#include "xlsx/book.h"
#include "xlsx/package_types.h"
#include "xlsx/part_content_types.h"
#include "xlsx/part_relationships.h"
#include "xlsx/sheet.h"
#include "shared/cellref.h"

namespace celvo {

using namespace packagetype;

namespace {

bool sharedAsItIs(u16view contentType) { return isImageType(contentType); }

bool uniqueInWorkbook(u16view contentType)
{
    for (u16view t : {kTable, kPivotTable, kQueryTable, kSlicer, kTimeline, kThreadedComments})
        if (contentType == t) return true;
    return false;
}

// "/xl/drawings/drawing3.xml" -> "/xl/drawings/drawing" and "xml".
void stemAndExtension(u16view name, u16string& stem, u16string& extension)
{
    extension = partExtension(name);
    std::size_t end = name.size() - (extension.empty() ? 0 : extension.size() + 1);
    while (end > 0 && isAsciiDigit(name[end - 1])) --end;
    stem.assign(name.substr(0, end));
}

}  // namespace

std::unique_ptr<XFile> XMLBookImplT::copyOfPart(const Package& pkg, const u16string& name)
{
    XFile* source = pkg.parts.find(name);
    // A worksheet is copied as it is held, its cells and all.
    if (const auto* sheet = dynamic_cast<const XMLSheetImplT*>(source)) return std::make_unique<XMLSheetImplT>(*sheet);
    // Any other is of the kind of its part, by the part's name and type (a
    // copy's name differs in its number alone).
    const u16view kind = partKindOf(name, pkg.contentTypes->contentType(name)).contentType;
    // A part still as it was stored is copied so, unread.
    if (const ZipPackedEntry* packed = source->packed()) return createPackedPart(*packed, kind);
    std::string bytes;
    source->serialize(bytes);
    return createPart(std::vector<std::uint8_t>(bytes.begin(), bytes.end()), kind);
}

u16string XMLBookImplT::addCopyOfPart(Package& pkg, const u16string& name)
{
    u16string stem, extension;
    stemAndExtension(name, stem, extension);
    const u16string copyName = pkg.parts.insertUnique(stem, extension, copyOfPart(pkg, name));
    try {
        if (pkg.contentTypes->hasOverride(name))
            pkg.contentTypes->addOverride(copyName, pkg.contentTypes->declaredType(name));
    } catch (...) {
        pkg.parts.erase(copyName);
        throw;
    }
    return copyName;
}

void XMLBookImplT::copyDependentParts(Package& pkg, const workbook::c_workbook& root, u16view fromPart,
                                      u16view toPart, std::vector<u16string>& madeParts) const
{
    const Relationships* from = relationshipsOf(pkg, fromPart);
    if (!from || from->size() == 0) return;

    // A part is copied when the sheet depends on it alone: never one the
    // package or the book rests on (the content types, a relationships part,
    // the workbook, a sheet, the shared strings, the styles), whatever a
    // relationship calls it; those are named by the copy as they are.
    const workbook::c_CT_Sheets* list = root.sheets.peek();
    auto copiedWithSheet = [&](const u16string& name) {
        const XFile* part = pkg.parts.find(name);
        if (!part || isBookPart(part)) return false;
        const u16string type = pkg.contentTypes->contentType(name);
        if (sharedAsItIs(type) || isWorkbookType(type)) return false;
        for (std::size_t i = 0; list && i < list->sheet.size(); ++i)
            if (samePartName(sheetPartName(pkg, *list->sheet.at(i)), name)) return false;
        if (uniqueInWorkbook(type))
            throw xlerror("a sheet with tables, pivot tables, slicers or threaded comments can't be copied");
        return true;
    };

    // The parts to copy: what the sheet's relationships reach, and what
    // theirs reach in turn (a work list, so that a long chain of parts never
    // deepens the stack).
    std::map<u16string, u16string, PartNameLess> copies;  // part -> its copy
    std::vector<u16string> order;
    auto reach = [&](const Relationships& rels, const u16string& source) {
        for (std::size_t i = 0; i < rels.size(); ++i) {
            if (Relationships::isExternal(rels.at(i))) continue;
            const u16string name = resolveTarget(source, rels.at(i).Target.value);
            if (copies.count(name) || !copiedWithSheet(name)) continue;
            copies.emplace(name, u16string());
            order.push_back(name);
        }
    };
    reach(*from, u16string(fromPart));
    for (std::size_t k = 0; k < order.size(); ++k) {
        // A copy of the name: reaching further grows the list it stands in.
        const u16string source = order[k];
        if (const Relationships* rels = relationshipsOf(pkg, source)) reach(*rels, source);
    }

    // The name a relationship of the copy gives a target.
    auto copyOf = [&](const u16string& name) {
        const auto it = copies.find(name);
        return it == copies.end() || it->second.empty() ? name : it->second;
    };
    auto copyRelationships = [&](const Relationships& rels, const u16string& source, Relationships& own,
                                 const u16string& ownSource) {
        for (std::size_t i = 0; i < rels.size(); ++i) {
            Relationships::Item item = rels.at(i);
            if (!Relationships::isExternal(item))
                item.set_Target(relativeTarget(ownSource, copyOf(resolveTarget(source, item.Target.value))));
            own.addCopy(item);
        }
    };

    // The parts made here and the declarations added are undone when a
    // later step fails, without needing memory: the list of names has room
    // for all of them before the first is made, and each name goes in
    // before its part.
    std::vector<u16string> made;
    made.reserve(2 * order.size() + 1);
    const std::size_t declared = pkg.contentTypes->entryCount();
    try {
        for (const u16string& name : order) {
            made.emplace_back();
            made.back() = addCopyOfPart(pkg, name);
            copies[name] = made.back();
        }
        for (const u16string& name : order)
            if (const Relationships* rels = relationshipsOf(pkg, name)) {
                const u16string& copyName = copies[name];
                made.push_back(relsPartName(copyName));
                Relationships& own = ensureRelationshipsOf(pkg, copyName);
                copyRelationships(*rels, name, own, copyName);
            }
        made.push_back(relsPartName(toPart));
        Relationships& to = ensureRelationshipsOf(pkg, toPart);
        copyRelationships(*from, u16string(fromPart), to, u16string(toPart));
    } catch (...) {
        pkg.contentTypes->truncate(declared);
        for (const u16string& name : made)
            if (!name.empty()) pkg.parts.erase(name);
        throw;
    }
    madeParts.swap(made);
}

std::vector<u16string> XMLBookImplT::dependentParts(u16view sheetPart) const
{
    // A work list, so that a long chain of parts never deepens the stack.
    std::set<u16string, PartNameLess> seen;
    std::vector<u16string> order;
    auto reach = [&](const u16string& source) {
        const Relationships* rels = relationshipsOf(source);
        if (!rels) return;
        for (std::size_t i = 0; i < rels->size(); ++i) {
            if (Relationships::isExternal(rels->at(i))) continue;
            u16string name = resolveTarget(source, rels->at(i).Target.value);
            const XFile* part = pkg_.parts.find(name);
            if (!part || isBookPart(part) || !seen.insert(name).second) continue;
            order.push_back(std::move(name));
        }
    };
    reach(u16string(sheetPart));
    // A copy of each name: reaching further grows the list it stands in.
    for (std::size_t k = 0; k < order.size(); ++k) reach(u16string(order[k]));
    return order;
}

std::vector<u16string> XMLBookImplT::unrelatedParts(const std::vector<u16string>& candidates, u16view leaving)
{
    // Never one the book rests on, a workbook, a sheet of the list or a
    // picture of the book (whose ids stay those of a .xls book).
    std::set<u16string, PartNameLess> unrelated;
    for (const u16string& name : candidates) {
        const XFile* part = pkg_.parts.find(name);
        if (part && !isBookPart(part) && !isWorkbookType(pkg_.contentTypes->contentType(name)))
            unrelated.insert(name);
    }
    for (int i = 0; i < sheetEntryCount() && !unrelated.empty(); ++i) unrelated.erase(sheetPartName(i));
    for (const PictureRecord& picture : pkg_.pictures) unrelated.erase(picture.partName);
    if (unrelated.empty()) return {};

    // A candidate stays when the package or a part that stays relates it:
    // a part that is no candidate and does not leave, or a candidate kept so.
    std::vector<u16string> kept;
    auto keepTargets = [&](const u16string& source) {
        const Relationships* rels = relationshipsOf(source);
        if (!rels) return;
        for (std::size_t i = 0; i < rels->size(); ++i) {
            if (Relationships::isExternal(rels->at(i))) continue;
            const auto it = unrelated.find(resolveTarget(source, rels->at(i).Target.value));
            if (it == unrelated.end()) continue;
            kept.push_back(*it);
            unrelated.erase(it);
        }
    };
    keepTargets(u"/");
    for (const auto& entry : pkg_.parts)
        if (!unrelated.count(entry.first) && !samePartName(entry.first, leaving) &&
            !dynamic_cast<const Relationships*>(entry.second))
            keepTargets(entry.first);
    // A copy of each name: keeping more grows the list it stands in.
    for (std::size_t k = 0; k < kept.size(); ++k) keepTargets(u16string(kept[k]));
    return std::vector<u16string>(unrelated.begin(), unrelated.end());
}

}  // namespace celvo
