/*
 * Keeps the package's content-type declarations: the Default and Override entries of the binding
 * root's list, plus two indexes into that list's objects, defaults_ by extension and overrides_ by
 * canonical part name. A lookup tries the part's Override first, then the Default of its
 * extension, and returns the media type without parameters, spelled like the engine's constant.
 * Each edit changes the list and the indexes together, and rebuildIndexes must run whenever the
 * list is loaded. twiceOverride_ marks a list that names one part in several Overrides; removal
 * then scans the list instead of trusting the index.
 */
#include "xlsx/part_content_types.h"

#include <algorithm>
#include <cassert>

#include "xlsx/package_types.h"

namespace celvo {

namespace {

// All override keys go through this, so names spelled differently for the same part meet on one
// key.
u16string normalized(u16view name) { return canonicalPartName(name); }

bool isSpace(char16_t c) noexcept { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

char16_t lower(char16_t c) noexcept { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

// The media type of a content type as declared, without its parameters
// and the white space around them: in the spelling of the engine's name
// for it when it is one of those in other letters, else in lower case.
u16string mediaType(u16view declared)
{
    using namespace packagetype;
    // find gives npos when there is no ';', and min turns that into the whole text. "
    // Application/XML ; charset=utf-8" trims to "Application/XML", which matches kXml and is
    // returned as "application/xml".
    const std::size_t cut = std::min(declared.find(u';'), declared.size());
    std::size_t begin = 0, end = cut;
    while (begin < end && isSpace(declared[begin])) ++begin;
    while (end > begin && isSpace(declared[end - 1])) --end;
    const u16view type = declared.substr(begin, end - begin);
    static const u16view known[] = {
        kRelationships, kXml, kWorkbook, kTemplate, kMacroEnabledWorkbook, kMacroEnabledTemplate,
        kMacroEnabledAddin, kBinaryWorkbook, kWorksheet, kSharedStrings, kStyles, kDrawing, kCalcChain, kChartsheet,
        kDialogsheet, kMacrosheet, kIntlMacrosheet, kRevisionLog, kRevisionHeaders, kTable, kPivotTable,
        kQueryTable, kSlicer, kTimeline, kThreadedComments};
    for (u16view k : known) {
        if (k.size() != type.size()) continue;
        std::size_t i = 0;
        while (i < k.size() && lower(k[i]) == lower(type[i])) ++i;
        // Letters are compared with ASCII case folded, and the engine's spelling is returned, so
        // callers can compare with the constants directly.
        if (i == k.size()) return u16string(k);
    }
    // A type not in the table is lower-cased: "Image/PNG" gives "image/png".
    u16string out(type);
    for (char16_t& c : out) c = lower(c);
    return out;
}

}  // namespace

ContentTypes::ContentTypes(const char* data, std::size_t size)
{
    // The indexes point into the loaded list, so they can only be built after load.
    load(data, size);
    rebuildIndexes();
}

u16string ContentTypes::contentType(u16view partName) const { return mediaType(declaredType(partName)); }

u16string ContentTypes::declaredType(u16view partName) const
{
    const u16string name = normalized(partName);
    const auto o = overrides_.find(name);
    if (o != overrides_.end()) return o->second->ContentType.value;
    const auto d = defaults_.find(partExtension(name));
    if (d != defaults_.end()) return d->second->ContentType.value;
    // Neither an Override nor a Default applies; contentType then gives an empty string too.
    return u16string();
}

bool ContentTypes::hasOverride(u16view partName) const { return overrides_.count(normalized(partName)) != 0; }

void ContentTypes::addOverride(u16view partName, u16view contentType)
{
    const u16string name = normalized(partName);
    const auto it = overrides_.find(name);
    // An existing Override is retyped in place, so adding a name twice never adds a second entry.
    if (it != overrides_.end()) {
        it->second->set_ContentType(u16string(contentType));
        return;
    }
    contentypes::c_CT_Override entry;
    entry.set_PartName(name);
    entry.set_ContentType(u16string(contentType));
    auto& items = root_.inner_CT_Types;
    items.emplace_back(2);
    // The entry and its index go in together, or neither does.
    try {
        contentypes::c_CT_Types::set_Override(items.back(), entry);
        // The index points at the object held in the list item, not at the local entry.
        overrides_[name] = contentypes::c_CT_Types::get_Override(items.back());
    } catch (...) {
        items.pop_back();
        throw;
    }
}

void ContentTypes::addDefault(u16view extension, u16view contentType)
{
    const auto it = defaults_.find(extension);
    if (it != defaults_.end()) {
        it->second->set_ContentType(u16string(contentType));
        return;
    }
    contentypes::c_CT_Default entry;
    entry.set_Extension(u16string(extension));
    entry.set_ContentType(u16string(contentType));
    auto& items = root_.inner_CT_Types;
    items.emplace_back(2);
    try {
        contentypes::c_CT_Types::set_Default(items.back(), entry);
        // As in addOverride, the list item is popped if the index entry cannot be added, so the
        // list and the index stay in step.
        defaults_[u16string(extension)] = contentypes::c_CT_Types::get_Default(items.back());
    } catch (...) {
        items.pop_back();
        throw;
    }
}

void ContentTypes::removeOverride(u16view partName)
{
    std::set<u16string, PartNameLess> names;
    // A single name goes through the batch path, so duplicate Overrides of it are handled too.
    names.insert(normalized(partName));
    removeOverrides(names);
}

void ContentTypes::removeOverrides(const std::set<u16string, PartNameLess>& partNames)
{
    dropOverrides(findOverrides(partNames));
}

// Does all the allocating work, so the noexcept dropOverrides that follows cannot fail partway:
// either nothing is removed or everything found is.
ContentTypes::FoundOverrides ContentTypes::findOverrides(const std::set<u16string, PartNameLess>& partNames)
{
    FoundOverrides found;
    if (partNames.empty()) return found;
    if (twiceOverride_) {
        // Of the Overrides of one part, the index holds only the last.
        for (const auto& item : root_.inner_CT_Types) {
            if (item.which() != 1) continue;
            const auto* o = static_cast<const contentypes::c_CT_Override*>(item.object());
            if (o && partNames.count(normalized(o->PartName.value)) != 0) found.items.push_back(item.object());
        }
    } else {
        for (const u16string& name : partNames) {
            const auto it = overrides_.find(name);
            if (it != overrides_.end()) found.items.push_back(it->second);
        }
    }
    // Sorted by address so that both the scan below and dropOverrides can use binary_search.
    std::sort(found.items.begin(), found.items.end());
    for (const u16string& name : partNames) {
        const auto it = overrides_.find(name);
        if (it != overrides_.end()) found.keys.push_back(it);
    }
    // The first place that goes: the list is read from its end until every
    // entry found is passed.
    const auto& items = root_.inner_CT_Types;
    std::size_t left = found.items.size();
    found.from = items.size();
    // With 10 items and matches at positions 7 and 3, the scan passes 7 (one left) and then 3
    // (none left), so from is 3 and the erase starts there.
    while (left > 0 && found.from > 0) {
        const nimb::c_choice& item = items[--found.from];
        if (item.which() == 1 && std::binary_search(found.items.begin(), found.items.end(), item.object())) --left;
    }
    return found;
}

void ContentTypes::dropOverrides(const FoundOverrides& found) noexcept
{
    // One pass over the list from the first place that goes, however many
    // parts go.
    auto& items = root_.inner_CT_Types;
    if (!found.items.empty())
        items.erase(std::remove_if(items.begin() + static_cast<std::ptrdiff_t>(std::min(found.from, items.size())),
                                   items.end(),
                                   [&](const nimb::c_choice& item) {
                                       return item.which() == 1 && std::binary_search(found.items.begin(),
                                                                                      found.items.end(), item.object());
                                   }),
                    items.end());
    // The index entries go after the list entries; each key is an iterator taken in findOverrides.
    for (const auto& key : found.keys) overrides_.erase(key);
}

void ContentTypes::truncate(std::size_t count) noexcept
{
    auto& items = root_.inner_CT_Types;
    // The count is one taken before the declarations undone: nothing went
    // from the list since.
    assert(count <= items.size());
    if (count >= items.size()) return;
    // The index entries of the entries gone go first (an entry appended
    // never stands for a key held before it: see addOverride).
    auto gone = [&](const nimb::c_binding* object) {
        // Each index entry is checked against the tail that goes, which is a linear scan per
        // entry.
        for (std::size_t i = count; i < items.size(); ++i)
            if (items[i].object() == object) return true;
        return false;
    };
    for (auto it = overrides_.begin(); it != overrides_.end();) {
        if (gone(it->second)) it = overrides_.erase(it);
        else ++it;
    }
    for (auto it = defaults_.begin(); it != defaults_.end();) {
        if (gone(it->second)) it = defaults_.erase(it);
        else ++it;
    }
    // The list is cut only after no index entry still points into the tail.
    items.erase(items.begin() + static_cast<std::ptrdiff_t>(count), items.end());
}

void ContentTypes::rebuildIndexes()
{
    defaults_.clear();
    overrides_.clear();
    twiceOverride_ = false;
    for (auto& item : root_.inner_CT_Types) {
        if (item.which() == 0) {
            auto* d = static_cast<contentypes::c_CT_Default*>(item.object());
            // A later Default of the same extension replaces the earlier one in the index.
            if (d) defaults_[d->Extension.value] = d;
        } else if (item.which() == 1) {
            auto* o = static_cast<contentypes::c_CT_Override*>(item.object());
            if (!o) continue;
            // A new key starts null; a non-null entry here means a second Override of that name.
            // Two Overrides of "/xl/a.xml" set twiceOverride_ and leave the second in the index.
            contentypes::c_CT_Override*& entry = overrides_[normalized(o->PartName.value)];
            twiceOverride_ = twiceOverride_ || entry != nullptr;
            entry = o;
        }
    }
}

}  // namespace celvo
