#include "xlsx/package_parts.h"

#include <atomic>
#include <iterator>
#include <new>

#include "xlsx/zip_package.h"
#include "xlsx/package_types.h"
#include "xlsx/part_drawing.h"
#include "xlsx/part_relationships.h"
#include "xlsx/part_shared_strings.h"
#include "xlsx/part_styles.h"
#include "xlsx/sheet.h"

namespace celvo {

namespace {

// The numbers of the parts stored and of the contents of maps, never given
// twice in the process.
std::uint64_t nextNumber() noexcept
{
    static std::atomic<std::uint64_t> numbers{0};
    return ++numbers;
}

}  // namespace

PartMap::PartMap() : identity_(nextNumber()) {}

PartMap::~PartMap() { clear(); }

bool PartMap::takeStored(Stored& out) noexcept
{
    out.clear();
    out.swap(stored_);
    const bool kept = !storedLost_;
    storedLost_ = false;
    return kept;
}

XFile* PartMap::find(u16view name) const
{
    const auto it = map_.find(name);
    return it == map_.end() ? nullptr : it->second;
}

u16string PartMap::nameOf(const XFile* part) const
{
    const auto it = names_.find(part);
    return it == names_.end() ? u16string() : *it->second.name;
}

std::uint64_t PartMap::serialOf(const XFile* part) const
{
    const auto it = names_.find(part);
    return it == names_.end() ? 0 : it->second.serial;
}

XFile* PartMap::insert(u16string name, std::unique_ptr<XFile>&& part)
{
    if (!part) throw xlerror("no part to store under " + utf16ToUtf8(name));
    if (map_.find(name) != map_.end()) throw xlerror("the package already holds a part named " + utf16ToUtf8(name));
    if (names_.count(part.get())) throw xlerror("the part is already held under another name");
    XFile* p = part.get();
    store(std::move(name), p);
    part.release();
    return p;
}

void PartMap::insertUnowned(u16string name, XFile* part)
{
    if (map_.find(name) != map_.end()) throw xlerror("the package already holds a part named " + utf16ToUtf8(name));
    if (!part || names_.count(part)) throw xlerror("the part is already held under another name");
    store(std::move(name), part);
    unowned_ = part;
}

void PartMap::store(u16string name, XFile* part)
{
    // Both maps take the part or neither does: a map that kept it alone
    // would delete it a second time, or delete the book itself.
    const auto it = map_.emplace(std::move(name), part).first;
    const std::uint64_t serial = nextNumber();
    try {
        names_.emplace(part, Held{&it->first, serial});
    } catch (...) {
        map_.erase(it);
        throw;
    }
    // The list of the parts stored is no condition of the store: without
    // room for it, it is lost, and its reader looks at every part.
    if (!storedLost_) {
        if (stored_.size() >= kStoredMost) {
            storedLost_ = true;
            Stored().swap(stored_);
        } else {
            try {
                stored_.emplace_back(serial, part);
            } catch (const std::bad_alloc&) {
                storedLost_ = true;
            }
        }
    }
}

u16string PartMap::insertUnique(u16view prefix, u16view extension, std::unique_ptr<XFile>&& part)
{
    u16string key(prefix);
    key += u'|';
    key.append(extension);
    const auto hint = firstFree_.find(key);
    for (unsigned n = hint == firstFree_.end() ? 1 : hint->second;; ++n) {
        u16string name(prefix);
        name += widenAscii(std::to_string(n));
        name += u'.';
        name.append(extension);
        if (!nameIsFree(name)) continue;
        insert(name, std::move(part));
        // The hint only saves a walk: without room for it, the walk starts
        // lower next time and finds the same names.
        try {
            firstFree_[key] = n + 1;
        } catch (const std::bad_alloc&) {
        }
        return name;
    }
}

bool PartMap::nameIsFree(u16view name) const
{
    return map_.find(name) == map_.end() && map_.find(relsPartName(name)) == map_.end();
}

std::unique_ptr<XFile> PartMap::release(u16view name)
{
    const auto it = map_.find(name);
    if (it == map_.end()) return nullptr;
    XFile* p = it->second;
    names_.erase(p);
    map_.erase(it);
    firstFree_.clear();
    if (p == unowned_) {
        unowned_ = nullptr;
        return nullptr;
    }
    return std::unique_ptr<XFile>(p);
}

void PartMap::erase(u16view name) { release(name); }

void PartMap::clear()
{
    for (auto& entry : map_)
        if (entry.second != unowned_) delete entry.second;
    map_.clear();
    names_.clear();
    firstFree_.clear();
    unowned_ = nullptr;
}

void PartMap::swap(PartMap& other) noexcept
{
    map_.swap(other.map_);
    names_.swap(other.names_);
    stored_.swap(other.stored_);
    std::swap(storedLost_, other.storedLost_);
    std::swap(identity_, other.identity_);
    firstFree_.swap(other.firstFree_);
    std::swap(unowned_, other.unowned_);
}

namespace {

using namespace packagetype;

// The part objects of the table's rows.
template <class T>
std::unique_ptr<XFile> read(const std::vector<std::uint8_t>& bytes)
{
    return std::make_unique<T>(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}
template <class T>
std::unique_ptr<XFile> readStreamed(nimb::c_read& source)
{
    return std::make_unique<T>(source);
}
template <class T>
std::unique_ptr<XFile> keep(ZipPackedEntry packed)
{
    return std::make_unique<T>(std::move(packed));
}

// The kinds of part the engine knows, by content type.
constexpr PartKind kKinds[] = {
    {kRelationships, PartLoad::ReadWhole, u"", read<Relationships>, nullptr, keep<BinaryFile>},
    {kWorksheet, PartLoad::Streamed, u"", read<XMLSheetImplT>, readStreamed<XMLSheetImplT>, keep<BinaryFile>},
    {kSharedStrings, PartLoad::Streamed, u"", read<SharedStrings>, readStreamed<SharedStrings>, keep<BinaryFile>},
    {kStyles, PartLoad::HeldUntilNamed, u"styles", read<Styles>, nullptr, keep<BinaryFile>},
    {kDrawing, PartLoad::KeptAsStored, u"", read<Drawing>, nullptr, keep<Drawing>},
    {kWorkbook, PartLoad::HeldAsWorkbook, u"", nullptr, nullptr, keep<BinaryFile>},
    {kTemplate, PartLoad::HeldAsWorkbook, u"", nullptr, nullptr, keep<BinaryFile>},
    {kMacroEnabledWorkbook, PartLoad::HeldAsWorkbook, u"", nullptr, nullptr, keep<BinaryFile>},
    {kMacroEnabledTemplate, PartLoad::HeldAsWorkbook, u"", nullptr, nullptr, keep<BinaryFile>},
    {kMacroEnabledAddin, PartLoad::HeldAsWorkbook, u"", nullptr, nullptr, keep<BinaryFile>},
};
// Each content type has one row (partKind takes the first), and only a kind
// held until named names a relationship type: a row that breaks either
// stops the build.
constexpr bool kindsAreSound()
{
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        if (kKinds[i].contentType.empty()) return false;
        if (kKinds[i].namedBy.empty() != (kKinds[i].load != PartLoad::HeldUntilNamed)) return false;
        for (std::size_t j = 0; j < i; ++j)
            if (kKinds[j].contentType == kKinds[i].contentType) return false;
    }
    return true;
}
static_assert(kindsAreSound(), "a content type named twice, or a relationship type on a kind not held until named");
// Every other part, of any other type or of none.
constexpr PartKind kOtherKind = {u"", PartLoad::KeptAsStored, u"", nullptr, nullptr, keep<BinaryFile>};
// Every part no relationship reaches.
constexpr PartKind kUnreachedKind = {u"", PartLoad::KeptAsStored, u"", nullptr, nullptr, keep<UnreachedPart>};

}  // namespace

const PartKind& partKind(u16view contentType) noexcept
{
    for (const PartKind& kind : kKinds)
        if (contentType == kind.contentType) return kind;
    return kOtherKind;
}

const PartKind& partKindOf(u16view name, u16view contentType) noexcept
{
    if (isRelationshipsPartName(name)) return partKind(kRelationships);
    if (contentType == kRelationships) return kOtherKind;
    return partKind(contentType);
}

const PartKind& unreachedPartKind() noexcept { return kUnreachedKind; }

const PartKind* PartKinds::begin() const noexcept { return std::begin(kKinds); }
const PartKind* PartKinds::end() const noexcept { return std::end(kKinds); }

bool isWorkbookType(u16view contentType) noexcept
{
    return partKind(contentType).load == PartLoad::HeldAsWorkbook;
}

std::unique_ptr<XFile> createPart(std::vector<std::uint8_t>&& bytes, u16view contentType)
{
    const PartKind& kind = partKind(contentType);
    if (kind.load == PartLoad::HeldAsWorkbook) return nullptr;
    if (kind.read) return kind.read(bytes);
    // Every part of a kind the engine does not read is kept as its bytes.
    return std::make_unique<BinaryFile>(std::move(bytes));
}

std::unique_ptr<XFile> createPackedPart(ZipPackedEntry packed, u16view contentType)
{
    return partKind(contentType).keep(std::move(packed));
}

}  // namespace celvo
