// The part map of a package: part name -> part object, ordered and compared
// without regard to the case of ASCII letters; and the kinds of part, by
// content type: what the load of a package does with each, and how the part
// object of an entry is made.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "xlsx/part.h"
#include "xlsx/part_names.h"

namespace celvo {

class PartMap {
public:
    using Map = std::map<u16string, XFile*, PartNameLess>;

    PartMap();
    ~PartMap();
    PartMap(const PartMap&) = delete;
    PartMap& operator=(const PartMap&) = delete;

    // The part under a name (in any letter case), or null.
    XFile* find(u16view name) const;
    template <class T>
    T* findAs(u16view name) const
    {
        return dynamic_cast<T*>(find(name));
    }
    bool contains(u16view name) const { return map_.find(name) != map_.end(); }
    // The name under which the part is held; empty when it is not.
    u16string nameOf(const XFile* part) const;
    // True when the map holds that very part object (under any name).
    bool holds(const XFile* part) const { return part && names_.count(part) != 0; }
    // The number the part took when the map stored it: no two parts stored
    // in any map of the process take the same one, so that what is kept
    // about a part by its number never stands for another part that takes
    // its place (or its address). 0 for a part the map does not hold.
    std::uint64_t serialOf(const XFile* part) const;
    // The parts stored since the last call, each with its number, for a
    // reader that keeps facts about parts by their numbers and reads only
    // the parts that came in since it last looked. False when the list was
    // not kept (more parts came in than it holds, or there was no room for
    // it): the reader then looks at every part. Either way the list starts
    // again, empty.
    using Stored = std::vector<std::pair<std::uint64_t, const XFile*>>;
    bool takeStored(Stored& out) noexcept;
    // The number of the map's content, which a swap (a load) takes with it:
    // what a reader kept about the parts of another content is no more.
    std::uint64_t identity() const noexcept { return identity_; }

    // Stores a part the map owns under a name no part holds yet (a name
    // taken in any letter case throws); returns the part. The map takes the
    // part only when it stores it: a part that could not be stored stays
    // the caller's.
    XFile* insert(u16string name, std::unique_ptr<XFile>&& part);
    // Stores a part the map does not own (the workbook part, which is the
    // book itself).
    void insertUnowned(u16string name, XFile* part);
    // True when no part holds the name, nor the name of its relationships
    // part: a new part never takes over relationships a package left behind.
    bool nameIsFree(u16view name) const;
    // Stores the part under prefix + N + "." + extension, N = 1, 2, ... the
    // first name free (nameIsFree); returns that name. As insert, the part
    // stays the caller's when it could not be stored.
    u16string insertUnique(u16view prefix, u16view extension, std::unique_ptr<XFile>&& part);
    // Takes a part out of the map; null for no part or the unowned one.
    std::unique_ptr<XFile> release(u16view name);
    // Removes a part (deleting it when the map owns it).
    void erase(u16view name);
    void clear();
    void swap(PartMap& other) noexcept;

    Map::const_iterator begin() const { return map_.begin(); }
    Map::const_iterator end() const { return map_.end(); }
    std::size_t size() const noexcept { return map_.size(); }

private:
    // Puts the part under the name in both maps, or in neither (throws).
    void store(u16string name, XFile* part);

    Map map_;
    // The key of each part object, for nameOf without a walk of the map.
    // and the number it took (serialOf).
    struct Held {
        const u16string* name;
        std::uint64_t serial;
    };
    std::unordered_map<const XFile*, Held> names_;
    // The parts stored since takeStored last took them, up to a bound.
    static constexpr std::size_t kStoredMost = 4096;
    Stored stored_;
    bool storedLost_ = false;
    std::uint64_t identity_;
    // For insertUnique: under each prefix and extension, every number below
    // the one kept is taken (forgotten when a part leaves the map).
    std::map<u16string, unsigned, PartNameLess> firstFree_;
    XFile* unowned_ = nullptr;
};

// What the load of a package does with a part, by the part's kind.
enum class PartLoad : std::uint8_t {
    // Inflated whole and read into its part object.
    ReadWhole,
    // Read into its part object as it is inflated, a piece at a time, so
    // that a part that grows with the cells is never held whole; one that
    // declares no bytes is read whole.
    Streamed,
    // Held as it is stored until the workbook's relationships are read,
    // then read whole when a relationship of the workbook of its kind's
    // type names it; one that nothing names is never inflated.
    HeldUntilNamed,
    // A workbook: held as it is stored until the package says which
    // workbook it has (the part its relationship of the office-document
    // type names, else the only part of a workbook type); that one is read
    // into the book itself, any other is kept so.
    HeldAsWorkbook,
    // Kept as it is stored, and saved so, until something reads it (an
    // image, a drawing, an embedded object, a part of a kind the engine does
    // not know).
    KeptAsStored,
};

// A kind of part: what a load does with it and how its part object is
// made. One row of the table in package_parts.cpp each; a new kind of part
// is a new row there.
struct PartKind {
    // The content type of the kind (compared exactly).
    u16view contentType;
    PartLoad load;
    // For a kind held until named: the type of the workbook's relationship
    // that names it (the last word of the type); empty for other kinds.
    u16view namedBy;
    // The part object read from the part's bytes, which are left as they
    // are (a malformed part throws what its reader says); null for a kind
    // whose content the engine does not read.
    std::unique_ptr<XFile> (*read)(const std::vector<std::uint8_t>& bytes);
    // The same from a source of the bytes, which holds some, for a kind
    // read as it is inflated; null for other kinds.
    std::unique_ptr<XFile> (*readStreamed)(nimb::c_read& source);
    // The part object that holds a part of the kind as it was stored,
    // inflated only when its bytes are wanted.
    std::unique_ptr<XFile> (*keep)(ZipPackedEntry packed);
};

// The kind of a part of a content type. A type the table does not name (no
// type at all included) is of the kind of every other part: kept as it is
// stored, its bytes.
const PartKind& partKind(u16view contentType) noexcept;

// The kind of a part of the package, by its name and its content type. A
// relationships part is one by its name, as the packaging rules and the
// applications have it: a part named so ("/_rels/.rels",
// "/xl/_rels/workbook.xml.rels") is read as one whatever type the content
// types give it (none, "application/xml", "text/plain",
// "application/octet-stream" ...), and a part named otherwise is none
// whatever its type says (it is kept as it is stored). Every other part is
// of the kind of its content type. (A load asks this of the parts the
// relationships reach; every other part is of the kind unreachedPartKind
// gives.)
const PartKind& partKindOf(u16view name, u16view contentType) noexcept;

// The kind of a part that no relationship reaches from the package's root,
// whatever its name and content type: kept as it is stored and never read
// (an UnreachedPart).
const PartKind& unreachedPartKind() noexcept;

// The rows of the table, in its order.
class PartKinds {
public:
    const PartKind* begin() const noexcept;
    const PartKind* end() const noexcept;
};

// The content type of a workbook part: the plain workbook, the template and
// their macro-enabled kinds (whose other parts, the macros among them, are
// kept as they are).
bool isWorkbookType(u16view contentType) noexcept;

// A new part object for an entry of the package, made by its content type:
// the part read from the bytes for a kind the engine reads (relationships,
// worksheets, shared strings, styles, drawings), the bytes themselves for
// any other. Null for a workbook type: the workbook part is the book
// itself. A malformed XML part throws.
std::unique_ptr<XFile> createPart(std::vector<std::uint8_t>&& bytes, u16view contentType);
// The part object of a part as it was stored, of its kind (a drawing for a
// drawing type, "data is empty" for one of no bytes; the bytes for most).
std::unique_ptr<XFile> createPackedPart(ZipPackedEntry packed, u16view contentType);

}  // namespace celvo
