#include "xlsx/part_shared_strings.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "ooxml/sml-sheet3.h"

namespace celvo {

namespace {

namespace sst = sharedStringTable;

constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Whether a kept element is a text ("t") or a run ("r") of the main
// namespace, which an item holds out of their place (a text after a run,
// a second text): they are part of the item's text where they stand.
bool isKeptText(const nimb::c_kept_element& e)
{
    if (e.info.ns != kMainNamespace) return false;
    const std::size_t colon = e.info.name.find(':');
    const std::string local = colon == std::string::npos ? e.info.name : e.info.name.substr(colon + 1);
    return local == "t" || local == "r";
}

template <class Item>
bool holdsKeptText(const Item& item)
{
    if (const nimb::c_kept* k = item.kept())
        for (const nimb::c_kept_element& e : k->elements)
            if (isKeptText(e)) return true;
    return false;
}

// Markup of an attribute value, for the declarations of a kept element.
std::string attributeText(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '&') out += "&amp;";
        else if (c == '"') out += "&quot;";
        else if (c == '<') out += "&lt;";
        else out += c;
    }
    return out;
}

template <class Item>
u16string itemText(const Item& item);

// The text of a kept text or run, read by the XML reader as an item that
// holds it alone, with the namespace declarations in force where it stood
// (empty when its markup does not read).
u16string keptText(const nimb::c_any_info& info)
{
    std::string doc = "<celvo-item:si xmlns:celvo-item=\"";
    doc += kMainNamespace;
    doc += '"';
    for (const auto& [prefix, uri] : info.declarations)
        doc += (prefix.empty() ? std::string(" xmlns") : " xmlns:" + prefix) + "=\"" + attributeText(uri) + '"';
    doc += '>';
    doc += info.text;
    doc += "</celvo-item:si>";
    nimb::c_xml_reader_memory reader(doc.data(), doc.size());
    sst::c_CT_Rst item;
    if (nimb::unmarshal_document(reader, item, sst::ns_default, "si") != nimb::e_no_error) return u16string();
    return itemText(item);
}

// The text of an item: every text it holds in the order of the document,
// its own, its runs' and those it holds out of their place (a text after
// a run, a second text), as the applications read them; the phonetic runs
// are left out.
template <class Item>
u16string itemText(const Item& item)
{
    u16string text;
    std::vector<const nimb::c_kept_element*> kept;
    if (const nimb::c_kept* k = item.kept())
        for (const nimb::c_kept_element& e : k->elements)
            if (isKeptText(e)) kept.push_back(&e);
    // A kept element stands before item `index` of child position
    // `position` (the item's own text is position 0, its runs 1).
    std::stable_sort(kept.begin(), kept.end(), [](const nimb::c_kept_element* a, const nimb::c_kept_element* b) {
        return a->position != b->position ? a->position < b->position : a->index < b->index;
    });
    std::size_t next = 0;
    auto keptBefore = [&](unsigned position, std::size_t index) {
        for (; next < kept.size() &&
               (kept[next]->position < position || (kept[next]->position == position && kept[next]->index <= index));
             ++next)
            text += keptText(kept[next]->info);
    };
    keptBefore(0, 0);
    if (const auto* t = item.t.peek()) text += u16view(t->content.value);
    for (std::size_t i = 0; i < item.r.size(); ++i) {
        keptBefore(1, i);
        if (const auto* t = item.r.at(i)->t.peek()) text += u16view(t->content.value);
    }
    for (; next < kept.size(); ++next) text += keptText(kept[next]->info);
    return text;
}

// Whether an object keeps nothing of other namespaces.
bool keepsNoContent(const nimb::c_binding& object)
{
    const nimb::c_kept* k = object.kept();
    return !k || (k->attributes.empty() && k->elements.empty());
}

// Whether an item is a text alone, which a plain write may take again.
bool isPlainItem(const sst::c_CT_Rst& item)
{
    const sst::c_ST_Xstring_space* t = item.t.peek();
    return t && keepsNoContent(*t) && keepsNoContent(item) && item.r.empty() && item.rPh.empty() &&
           !item.phoneticPr.has() && (!t->space.present || t->space.value == u"preserve");
}

bool isWhiteSpace(char16_t c) noexcept { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

bool hasEdgeSpace(const sst::c_ST_Xstring_space& t)
{
    const auto& text = t.content.value;
    return !text.empty() && (isWhiteSpace(text.front()) || isWhiteSpace(text.back()));
}

// Marks a text whose white space at either end readers must keep.
void keepEdgeSpace(sst::c_ST_Xstring_space& t)
{
    if (!t.space.present && hasEdgeSpace(t)) t.set_space(u"preserve");
}

// Whether a plain item goes back as the engine writes a text it adds, so
// that a write of that text may take it again. One read with white space at
// an end that its element did not mark, or spelled otherwise than its text
// is written, goes back as read for the cells that name it, which readers
// may read otherwise than the text the engine reads (LibreOffice trims
// such white space, openpyxl reads an escape in lower-case hex as its
// letters): a write of its text takes an item of its own.
bool writtenAsMade(const sst::c_ST_Xstring_space& t)
{
    const nimb::c_kept* k = t.kept();
    return (t.space.present || !hasEdgeSpace(t)) && !(k && k->spelled_text(std::string()));
}

}  // namespace

u16string richText(const sheet::c_CT_Rst& item) { return itemText(item); }

SharedStrings::SharedStrings() = default;

SharedStrings::SharedStrings(const char* data, std::size_t size)
{
    load(data, size);
    buildIndex();
}

SharedStrings::SharedStrings(nimb::c_read& source)
{
    load(source);
    buildIndex();
}

SharedStrings::Slot* SharedStrings::findSlot(u16view text, std::size_t hash)
{
    const std::size_t mask = slots_.size() - 1;
    const auto check = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        Slot& slot = slots_[i];
        if (slot.place == 0) return &slot;
        if (slot.check == check && slot.length == text.size() &&
            (text.empty() || std::memcmp(keys_.data() + slot.offset, text.data(), text.size() * sizeof(char16_t)) == 0))
            return &slot;
    }
}

void SharedStrings::reserveIndex(std::size_t items)
{
    std::size_t size = std::max<std::size_t>(64, slots_.size());
    while (items * 2 > size) size *= 2;
    if (size == slots_.size()) return;
    Slots old;
    old.resize(size);
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& slot : old) {
        if (slot.place == 0) continue;
        const std::size_t hash = std::hash<u16view>()(u16view(keys_.data() + slot.offset, slot.length));
        std::size_t i = hash & mask;
        while (slots_[i].place != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void SharedStrings::indexItem(u16view text, std::uint32_t place)
{
    if ((indexed_ + 1) * 2 > slots_.size()) reserveIndex(std::max<std::size_t>(indexed_ + 1, slots_.size()));
    const std::size_t hash = std::hash<u16view>()(text);
    Slot* slot = findSlot(text, hash);
    if (slot->place == 0) {
        const std::uint32_t offset = keepText(text);
        slot->offset = offset;
        slot->length = static_cast<std::uint32_t>(text.size());
        slot->check = static_cast<std::uint32_t>(hash >> 32);
        ++indexed_;
    }
    slot->place = place + 1;
    assert(indexed_ * 2 <= slots_.size());
}

std::uint32_t SharedStrings::keepText(u16view text)
{
    if (keys_.size() + text.size() > 0xFFFFFFFFu) throw xlerror("too many shared strings");
    const auto offset = static_cast<std::uint32_t>(keys_.size());
    keys_.append(text.data(), text.size());
    return offset;
}

void SharedStrings::buildIndex(const std::vector<bool>* keep)
{
    slots_.release();
    indexed_ = 0;
    keys_.release();
    joined_.release();
    auto kept = [keep](std::size_t i) { return !keep || i >= keep->size() || (*keep)[i]; };
    // The table and the texts take their room once.
    std::size_t plain = 0, length = 0;
    for (std::size_t i = 0; i < root_.si.size(); ++i) {
        const sst::c_CT_Rst& item = *root_.si.at(i);
        if (kept(i) && item.t.has() && isPlainItem(item)) {
            ++plain;
            length += item.t.peek()->content.value.size();
        }
    }
    reserveIndex(plain);
    keys_.reserve(length);
    // Of two equal plain items the later one is found. (The items read are
    // written as read: their white space markup too.)
    std::uint32_t place = 0;
    for (std::size_t i = 0; i < root_.si.size(); ++i) {
        if (!kept(i)) continue;
        const sst::c_CT_Rst& item = *root_.si.at(i);
        if (!item.t.has() || !item.r.empty() || holdsKeptText(item)) {
            // Its texts, in the order of the document.
            const auto offset = static_cast<std::uint32_t>(keys_.size());
            if (!item.r.empty() || holdsKeptText(item)) keepText(itemText(item));
            else if (const auto* t = item.t.peek()) keepText(t->content.value);
            // In the order of their places, for getString's bisection.
            assert(joined_.empty() || joined_.back().place < place);
            joined_.push_back(Joined{place, offset, static_cast<std::uint32_t>(keys_.size() - offset)});
        } else if (isPlainItem(item) && writtenAsMade(*item.t.peek())) {
            indexItem(item.t.peek()->content.value, place);
        }
        ++place;
    }
}

std::uint32_t SharedStrings::addString(u16view text)
{
    if (!root_.count.present) root_.set_count(1);
    if (!slots_.empty()) {
        const Slot* found = findSlot(text, std::hash<u16view>()(text));
        if (found->place != 0) return found->place - 1;
    }
    if (root_.si.size() >= 0x7FFFFFFFu) throw xlerror("too many shared strings");
    const auto place = static_cast<std::uint32_t>(root_.si.size());
    sst::c_CT_Rst* item = root_.si.append();
    try {
        sst::c_ST_Xstring_space* t = item->get_t();
        t->content.set(PoolText(text.data(), text.size()));
        keepEdgeSpace(*t);
        indexItem(t->content.value, place);
    } catch (...) {
        root_.si.erase(place);
        throw;
    }
    root_.set_uniqueCount(root_.si.size());
    return place;
}

void SharedStrings::rollback(const Mark& mark) noexcept
{
    // The items past the mark are plain items that addString appended, each
    // the last key put in the index when it was added: its slot empties
    // without breaking the probes of the keys put before it. A mark covers
    // only what was added since it was taken.
    assert(mark.items <= root_.si.size() && mark.keys <= keys_.size());
    if (root_.si.size() > mark.items) stamp_ = freshStamp();
    while (root_.si.size() > mark.items) {
        const auto place = static_cast<std::uint32_t>(root_.si.size() - 1);
        assert(root_.si.at(place)->t.has());
        if (const sst::c_ST_Xstring_space* t = root_.si.at(place)->t.peek()) {
            const u16view text = t->content.value;
            if (!slots_.empty()) {
                Slot* slot = findSlot(text, std::hash<u16view>()(text));
                assert(slot->place == place + 1);
                if (slot->place == place + 1) {
                    assert(indexed_ > 0);
                    *slot = Slot();
                    --indexed_;
                }
            }
        }
        root_.si.erase(place);
    }
    if (keys_.size() > mark.keys) keys_.resize(mark.keys);
    root_.count = mark.count;
    root_.uniqueCount = mark.uniqueCount;
}

u16view SharedStrings::getString(std::uint32_t index) const
{
    if (index >= root_.si.size()) throw xlerror("index is out of range or no value");
    const sst::c_CT_Rst& item = *root_.si.at(index);
    if (const sst::c_ST_Xstring_space* t = item.t.peek(); t && item.r.empty() && !holdsKeptText(item))
        return t->content.value;
    const Joined* joined = std::lower_bound(joined_.begin(), joined_.end(), index,
                                            [](const Joined& j, std::uint32_t place) { return j.place < place; });
    if (joined == joined_.end() || joined->place != index) throw xlerror("index is out of range or no value");
    return u16view(keys_.data() + joined->offset, joined->length);
}

bool SharedStrings::isRich(std::uint32_t index) const
{
    return index < root_.si.size() && !isPlainItem(*root_.si.at(index));
}

void SharedStrings::retain(const std::vector<bool>& keep, std::uint64_t cells)
{
    std::unordered_set<const nimb::c_binding*> dropped;
    for (std::size_t i = 0; i < root_.si.size() && i < keep.size(); ++i)
        if (!keep[i]) dropped.insert(root_.si.at(i));
    // (With every item kept, the index stands as it is.)
    if (!dropped.empty()) {
        // The index of the items kept, at the places they take, is made
        // while the one held is set aside; only then do the other items go,
        // which needs no memory. A failure leaves the table as it was.
        Slots slots;
        BulkVector<char16_t> keys;
        BulkVector<Joined> joined;
        std::size_t indexed = 0;
        auto swapIndex = [&]() noexcept {
            slots_.swap(slots);
            keys_.swap(keys);
            joined_.swap(joined);
            std::swap(indexed_, indexed);
        };
        swapIndex();
        try {
            buildIndex(&keep);
        } catch (...) {
            swapIndex();
            throw;
        }
        root_.si.erase_if([&](const nimb::c_binding* item) { return dropped.count(item) != 0; });
        stamp_ = freshStamp();
    }
    root_.set_count(cells);
    root_.set_uniqueCount(root_.si.size());
}

void SharedStrings::serialize(std::string& out) { writtenBytes(*this, out); }

void SharedStrings::write(std::ostream& out)
{
    if (root_.uniqueCount.present) root_.set_uniqueCount(root_.si.size());
    writeCompact(root_, "sst", out);
}

}  // namespace celvo
