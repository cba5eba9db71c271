// The content-types part "/[Content_Types].xml": the content type of every
// part, by part name (Override) or by extension (Default). Lookups ignore the
// case of ASCII letters, as part names do.
#pragma once

#include <cstddef>
#include <map>
#include <set>
#include <vector>

#include "ooxml/opc-contentTypes.h"
#include "xlsx/part.h"
#include "xlsx/part_names.h"

namespace celvo {

class ContentTypes final : public XmlFile<contentypes::c_Types> {
public:
    ContentTypes() = default;
    ContentTypes(const char* data, std::size_t size);
    ContentTypes(const ContentTypes&) = delete;
    ContentTypes& operator=(const ContentTypes&) = delete;

    // The content type of a part: its Override, else the Default of its
    // extension; empty when neither is declared. The name is normalised
    // first ("xl\styles.xml" is "/xl/styles.xml"). It is the media type,
    // as the applications compare content types: its type and subtype in
    // lower case, its parameters ("; charset=utf-8") and white space left
    // out. The part keeps its declaration as read (declaredType).
    u16string contentType(u16view partName) const;
    // The content type of a part as its declaration gives it.
    u16string declaredType(u16view partName) const;
    // True when the part has an Override of its own.
    bool hasOverride(u16view partName) const;
    // Declares the content type of one part (of an extension): an entry that
    // exists under that key in any letter case takes the new type in its
    // place; otherwise a new entry is appended.
    void addOverride(u16view partName, u16view contentType);
    void addDefault(u16view extension, u16view contentType);
    // Removes every Override of the part (its name in any letter case and
    // in any form, see canonicalPartName); Defaults are never removed.
    void removeOverride(u16view partName);
    // The same for many parts at once (names in canonical form), in one
    // pass over the list.
    void removeOverrides(const std::set<u16string, PartNameLess>& partNames);
    // The same in two steps, for an edit that must not fail halfway: the
    // Overrides are found first (which needs memory), then dropped (which
    // does not). Nothing may be removed between the two. The places of the
    // entries are found from the end of the list, so that dropping them
    // costs what moving the entries after them costs.
    struct FoundOverrides {
        std::vector<const nimb::c_binding*> items;  // sorted
        std::vector<std::map<u16string, contentypes::c_CT_Override*, PartNameLess>::iterator> keys;
        std::size_t from = 0;  // the first place that goes
    };
    FoundOverrides findOverrides(const std::set<u16string, PartNameLess>& partNames);
    void dropOverrides(const FoundOverrides& found) noexcept;

    // The number of entries (Defaults and Overrides), and the removal of
    // those from place `count` on, without needing memory: what undoes the
    // declarations of a step that failed.
    std::size_t entryCount() const noexcept { return root_.inner_CT_Types.size(); }
    void truncate(std::size_t count) noexcept;

    void rebuildIndexes();

private:
    // Entries of the list by key; of two equal keys the later one.
    std::map<u16string, contentypes::c_CT_Default*, PartNameLess> defaults_;
    std::map<u16string, contentypes::c_CT_Override*, PartNameLess> overrides_;
    // Whether two Overrides name one part (a file may): the index then
    // does not hold them all.
    bool twiceOverride_ = false;
};

}  // namespace celvo
