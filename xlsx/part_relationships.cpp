#include "xlsx/part_relationships.h"

#include <algorithm>
#include <atomic>
#include <cassert>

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
    return it == byId_.end() ? nullptr : it->second;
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
    // The item, its index entry and its number go in together, or none
    // does.
    const auto number = idNumbers_.insert(maxIdNumber_ + 1);
    try {
        Item* item = root_.Relationship.append();
        item->set_Id(id);
        item->set_Type(u16string(type));
        item->set_Target(u16string(target));
        byId_.emplace(id, item);
    } catch (...) {
        idNumbers_.erase(number);
        dropItems(before);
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
    const auto number = idNumbers_.insert(idNumber(item.Id.value));
    try {
        Item* added = root_.Relationship.append();
        *added = item;
        byId_.emplace(item.Id.value, added);
    } catch (...) {
        idNumbers_.erase(number);
        dropItems(before);
        throw;
    }
    maxIdNumber_ = std::max(maxIdNumber_, idNumber(item.Id.value));
    stamp_ = newStamp();
}

Relationships::Item* Relationships::changedById(u16view id)
{
    const auto it = byId_.find(u16string(id));
    if (it == byId_.end()) return nullptr;
    stamp_ = newStamp();
    // The index keeps read-only pointers; the item itself belongs to this
    // list, which is not const here.
    return const_cast<Item*>(it->second);
}

bool Relationships::setTypeById(u16view id, u16view type)
{
    Item* item = changedById(id);
    if (item) item->set_Type(u16string(type));
    return item != nullptr;
}

bool Relationships::setTargetById(u16view id, u16view target)
{
    Item* item = changedById(id);
    if (item) item->set_Target(u16string(target));
    return item != nullptr;
}

void Relationships::truncate(std::size_t count) noexcept
{
    // The count is one taken before the additions undone: nothing went
    // from the list since.
    assert(count <= size());
    if (count >= size()) return;
    for (std::size_t i = count; i < size(); ++i) {
        const auto number = idNumbers_.find(idNumber(at(i).Id.value));
        if (number != idNumbers_.end()) idNumbers_.erase(number);
    }
    dropItems(count);
    settleHighest();
    stamp_ = newStamp();
}

void Relationships::dropItems(std::size_t count) noexcept
{
    // The index loses the entries of the items gone; an Id they repeated
    // was found at its first item, which stays.
    for (std::size_t i = count; i < size(); ++i) {
        const auto it = byId_.find(at(i).Id.value);
        if (it != byId_.end() && it->second == &at(i)) byId_.erase(it);
    }
    while (size() > count) root_.Relationship.erase(size() - 1);
}

void Relationships::settleHighest() noexcept
{
    maxIdNumber_ = idNumbers_.empty() ? 0 : std::max<std::int64_t>(0, *idNumbers_.rbegin());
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
    std::vector<const nimb::c_binding*> going;
    std::size_t from = size();
    for (std::size_t i = 0; i < size() && i < gone.size(); ++i)
        if (gone[i]) {
            going.push_back(&at(i));
            from = std::min(from, i);
        }
    std::sort(going.begin(), going.end());
    return removalOf(std::move(going), from);
}

Relationships::Removal Relationships::findRemoval(const Item& item) const
{
    // Mostly one of the last: a sheet deleted is mostly the last one added.
    std::size_t from = size();
    while (from > 0 && &at(from - 1) != &item) --from;
    if (from == 0) return Removal();
    return removalOf(std::vector<const nimb::c_binding*>{&item}, from - 1);
}

Relationships::Removal Relationships::removalOf(std::vector<const nimb::c_binding*> going, std::size_t from) const
{
    Removal r;
    r.going = std::move(going);
    r.from = from;
    r.remade = twiceId_;
    if (!r.remade) return r;
    auto goes = [&](const Item& item) { return std::binary_search(r.going.begin(), r.going.end(), &item); };
    r.index.reserve(size());
    for (std::size_t i = 0; i < size(); ++i) {
        if (goes(at(i))) continue;
        // The first of two equal Ids is the one found.
        r.index.emplace(at(i).Id.value, &at(i));
    }
    return r;
}

std::size_t Relationships::remove(Removal&& r) noexcept
{
    if (r.going.empty()) return 0;
    if (r.remade) {
        byId_.swap(r.index);
    } else {
        // (Each Id names one item.)
        for (const nimb::c_binding* item : r.going) byId_.erase(static_cast<const Item*>(item)->Id.value);
    }
    for (const nimb::c_binding* item : r.going) {
        const auto number = idNumbers_.find(idNumber(static_cast<const Item*>(item)->Id.value));
        if (number != idNumbers_.end()) idNumbers_.erase(number);
    }
    root_.Relationship.erase_if(
        [&](const nimb::c_binding* item) { return std::binary_search(r.going.begin(), r.going.end(), item); },
        r.from);
    settleHighest();
    stamp_ = newStamp();
    return r.going.size();
}

void Relationships::rebuildIndexes()
{
    // Made aside, so that a failure leaves the index held as it was.
    std::unordered_map<u16string, const Item*> index;
    index.reserve(size());
    std::multiset<std::int64_t> numbers;
    bool twice = false;
    for (std::size_t i = 0; i < size(); ++i) {
        // The first of two equal Ids is the one found.
        twice = !index.emplace(at(i).Id.value, &at(i)).second || twice;
        numbers.insert(idNumber(at(i).Id.value));
    }
    byId_.swap(index);
    idNumbers_.swap(numbers);
    twiceId_ = twice;
    settleHighest();
    stamp_ = newStamp();
}

}  // namespace celvo
