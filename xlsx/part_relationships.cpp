#include "xlsx/part_relationships.h"

#include <algorithm>
#include <atomic>

#include "xlsx/package_types.h"

namespace celvo {

namespace {

// The number in an Id after its first three characters, the way the C
// library's _wtoi reads it (leading blanks, a sign, digits up to the first
// other character; 0 without digits), kept within 64 bits.
std::int64_t idNumber(u16view id)
{
    if (id.size() <= 3) return 0;
    std::size_t i = 3;
    while (i < id.size() && (id[i] == u' ' || (id[i] >= u'\t' && id[i] <= u'\r'))) ++i;
    bool negative = false;
    if (i < id.size() && (id[i] == u'+' || id[i] == u'-')) negative = id[i++] == u'-';
    std::int64_t n = 0;
    constexpr std::int64_t kCap = 1000000000000000000;  // a forged Id stays finite
    for (; i < id.size() && id[i] >= u'0' && id[i] <= u'9'; ++i) n = n > (kCap - 9) / 10 ? kCap : n * 10 + (id[i] - u'0');
    return negative ? -n : n;
}

}  // namespace

std::uint64_t Relationships::newStamp() noexcept
{
    // Books on other threads change their lists at the same time.
    static std::atomic<std::uint64_t> last{0};
    return last.fetch_add(1, std::memory_order_relaxed) + 1;
}

Relationships::Relationships(const char* data, std::size_t size)
{
    load(data, size);
    rebuildIndexes();
}

Relationships::Relationships(const Relationships& other) : XmlFile(other)
{
    rebuildIndexes();
}

const Relationships::Item* Relationships::byId(u16view id) const
{
    const auto it = byId_.find(u16string(id));
    return it == byId_.end() ? nullptr : root_.Relationship.at(it->second);
}

u16string Relationships::targetById(u16view id) const
{
    const Item* item = byId(id);
    return item ? item->Target.value : u16string();
}

std::vector<const Relationships::Item*> Relationships::ofType(u16view word) const
{
    std::vector<const Item*> out;
    for (std::size_t i = 0; i < size(); ++i)
        if (packagetype::relTypeIs(at(i).Type.value, word)) out.push_back(&at(i));
    return out;
}

u16string Relationships::firstTargetOfType(u16view word) const
{
    for (std::size_t i = 0; i < size(); ++i)
        if (packagetype::relTypeIs(at(i).Type.value, word)) return at(i).Target.value;
    return u16string();
}

bool Relationships::isExternal(const Item& item)
{
    return item.TargetMode.present && item.TargetMode.value == u"External";
}

u16string Relationships::nextId() const
{
    return u"rId" + widenAscii(std::to_string(maxIdNumber_ + 1));
}

u16string Relationships::add(u16view type, u16view target)
{
    u16string id = nextId();
    const std::size_t before = size();
    // The item and its index entry go in together, or neither does.
    try {
        Item* item = root_.Relationship.append();
        item->set_Id(id);
        item->set_Type(u16string(type));
        item->set_Target(u16string(target));
        byId_.emplace(id, before);
    } catch (...) {
        truncate(before);
        throw;
    }
    maxIdNumber_ += 1;
    stamp_ = newStamp();
    return id;
}

void Relationships::addCopy(const Item& item)
{
    if (byId(item.Id.value)) throw xlerror("relationship id is already used");
    const std::size_t before = size();
    try {
        *root_.Relationship.append() = item;
        byId_.emplace(item.Id.value, before);
    } catch (...) {
        truncate(before);
        throw;
    }
    maxIdNumber_ = std::max(maxIdNumber_, idNumber(item.Id.value));
    stamp_ = newStamp();
}

bool Relationships::setTypeById(u16view id, u16view type)
{
    const auto it = byId_.find(u16string(id));
    if (it == byId_.end()) return false;
    root_.Relationship.at(it->second)->set_Type(u16string(type));
    stamp_ = newStamp();
    return true;
}

void Relationships::truncate(std::size_t count) noexcept
{
    if (count >= size()) return;
    while (size() > count) root_.Relationship.erase(size() - 1);
    // The index loses the entries of the items gone; an Id they repeated
    // was found at its first item, which stays.
    for (auto it = byId_.begin(); it != byId_.end();) {
        if (it->second >= count) it = byId_.erase(it);
        else ++it;
    }
    maxIdNumber_ = 0;
    for (std::size_t i = 0; i < size(); ++i) maxIdNumber_ = std::max(maxIdNumber_, idNumber(at(i).Id.value));
    stamp_ = newStamp();
}

bool Relationships::removeById(u16view id)
{
    for (std::size_t i = 0; i < size(); ++i)
        if (at(i).Id.value == id) {
            removeAt(i);
            return true;
        }
    return false;
}

bool Relationships::removeByTarget(u16view target)
{
    for (std::size_t i = 0; i < size(); ++i)
        if (at(i).Target.value == target) {
            removeAt(i);
            return true;
        }
    return false;
}

void Relationships::removeAt(std::size_t i)
{
    std::vector<bool> gone(size(), false);
    if (i < gone.size()) gone[i] = true;
    remove(findRemoval(gone));
}

Relationships::Removal Relationships::findRemoval(const std::vector<bool>& gone) const
{
    Removal r;
    r.index.reserve(size());
    for (std::size_t i = 0, place = 0; i < size(); ++i) {
        if (i < gone.size() && gone[i]) {
            r.going.push_back(&at(i));
            continue;
        }
        // The first of two equal Ids is the one found.
        r.index.emplace(at(i).Id.value, place++);
        r.highest = std::max(r.highest, idNumber(at(i).Id.value));
    }
    std::sort(r.going.begin(), r.going.end());
    return r;
}

std::size_t Relationships::remove(Removal&& r) noexcept
{
    if (r.going.empty()) return 0;
    root_.Relationship.erase_if(
        [&](const nimb::c_binding* item) { return std::binary_search(r.going.begin(), r.going.end(), item); });
    byId_.swap(r.index);
    maxIdNumber_ = r.highest;
    stamp_ = newStamp();
    return r.going.size();
}

void Relationships::rebuildIndexes()
{
    // Made aside, so that a failure leaves the index held as it was.
    std::unordered_map<u16string, std::size_t> index;
    index.reserve(size());
    std::int64_t highest = 0;
    for (std::size_t i = 0; i < size(); ++i) {
        // The first of two equal Ids is the one found.
        index.emplace(at(i).Id.value, i);
        highest = std::max(highest, idNumber(at(i).Id.value));
    }
    byId_.swap(index);
    maxIdNumber_ = highest;
    stamp_ = newStamp();
}

}  // namespace celvo
