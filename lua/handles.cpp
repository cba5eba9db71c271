#include "handles.h"

#include <atomic>
#include <cassert>
#include <functional>
#include <stdexcept>

namespace celvo::lua {

namespace detail {

__thread LastFound lastFound;
std::atomic<std::uint64_t> generation{1};
HandleRegistry processRegistry;

}  // namespace detail

namespace {

void forgetLookups() noexcept { detail::generation.fetch_add(1, std::memory_order_release); }

}  // namespace

HandleRegistry::~HandleRegistry() { forgetLookups(); }

std::size_t HandleRegistry::KeyHash::operator()(const Key& k) const noexcept
{
    return std::hash<const void*>()(k.object) ^ static_cast<std::size_t>(k.kind);
}

std::int32_t HandleRegistry::known(Kind kind, void* object) const noexcept
{
    const auto found = byObject_.find(Key{kind, object});
    return found == byObject_.end() ? 0 : found->second;
}

std::int32_t HandleRegistry::nextHandle() const
{
    if (next_ > 0x7FFFFFFFu) throw std::length_error("too many handles");
    return static_cast<std::int32_t>(next_);
}

std::int32_t HandleRegistry::handleOf(Kind kind, void* object, std::int32_t book)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (const std::int32_t handle = known(kind, object)) return handle;
    const std::int32_t handle = nextHandle();
    if (kind == Kind::book) book = handle;
    const auto made = byHandle_.emplace(handle, Entry{kind, object, book, handle, nullptr, nullptr});
    assert(made.second);  // a number is never given out twice
    Entry& entry = made.first->second;
    try {
        byObject_.emplace(Key{kind, object}, handle);
    } catch (...) {
        byHandle_.erase(handle);
        throw;
    }
    link(entry);
    ++next_;
    return handle;
}

HandleRegistry::Room HandleRegistry::reserve()
{
    std::lock_guard<std::mutex> lock(mutex_);
    // Buckets for every room given out, so that no insertion of a room's
    // entries grows a table; then an entry of each table, made under a key
    // no handle and no object has and taken out again.
    const std::size_t wanted = byHandle_.size() + rooms_ + 1;
    byHandle_.reserve(wanted);
    byObject_.reserve(wanted);
    Room room;
    room.byHandle_ = byHandle_.extract(byHandle_.emplace(0, Entry{Kind::book, nullptr, 0, 0, nullptr, nullptr}).first);
    room.byObject_ = byObject_.extract(byObject_.emplace(Key{Kind::book, nullptr}, 0).first);
    room.registry_ = this;
    ++rooms_;
    return room;
}

HandleRegistry::Room::~Room()
{
    if (!registry_) return;
    std::lock_guard<std::mutex> lock(registry_->mutex_);
    --registry_->rooms_;
}

std::int32_t HandleRegistry::handleOf(Kind kind, void* object, std::int32_t book, Room& room)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (const std::int32_t handle = known(kind, object)) return handle;
    const std::int32_t handle = nextHandle();
    if (kind == Kind::book) book = handle;
    room.byHandle_.key() = handle;
    room.byHandle_.mapped() = Entry{kind, object, book, handle, nullptr, nullptr};
    room.byObject_.key() = Key{kind, object};
    room.byObject_.mapped() = handle;
    const auto made = byHandle_.insert(std::move(room.byHandle_));
    assert(made.inserted);  // a number is never given out twice
    Entry& entry = made.position->second;
    byObject_.insert(std::move(room.byObject_));
    link(entry);
    room.registry_ = nullptr;
    --rooms_;
    ++next_;
    return handle;
}

bool HandleRegistry::findLocked(std::int32_t handle, Kind kind, Target& out) const noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byHandle_.find(handle);
    if (it == byHandle_.end() || it->second.kind != kind) return false;
    out.object = it->second.object;
    out.book = it->second.book;
    // Read under the lock: nothing of this registry is forgotten meanwhile.
    detail::lastFound = detail::LastFound{this, detail::generation.load(std::memory_order_acquire), handle, kind, out.object,
                                         out.book};
    return true;
}

void HandleRegistry::link(Entry& entry) noexcept
{
    entry.prev = entry.next = &entry;
    if (entry.kind == Kind::book) return;
    // The book is known whenever one of its objects is given a handle: the
    // caller found it by its handle first. Should it be gone, the entry
    // stays in a ring of its own and goes only by itself.
    const auto found = byHandle_.find(entry.book);
    if (found == byHandle_.end() || found->second.kind != Kind::book) return;
    Entry& head = found->second;
    entry.prev = head.prev;
    entry.next = &head;
    head.prev->next = &entry;
    head.prev = &entry;
    // Every handle is in both tables, and the ring stays closed.
    assert(byHandle_.size() == byObject_.size() && entry.prev->next == &entry && entry.book == head.handle);
}

void HandleRegistry::forget(Entry& entry) noexcept
{
    // The entry is in a closed ring, and a book goes only once its ring
    // holds it alone (its members first).
    assert(entry.prev->next == &entry && entry.next->prev == &entry);
    assert(entry.kind != Kind::book || entry.next == &entry);
    entry.prev->next = entry.next;
    entry.next->prev = entry.prev;
    byObject_.erase(Key{entry.kind, entry.object});
    // The key is copied: the entry goes with its node.
    const std::int32_t handle = entry.handle;
    byHandle_.erase(handle);
    assert(byHandle_.size() == byObject_.size());
}

void HandleRegistry::forgetMembers(Entry& book) noexcept
{
    while (book.next != &book) {
        // The ring of a book holds the book and its own sheets and formats.
        assert(book.kind == Kind::book && book.next->kind != Kind::book && book.next->book == book.handle);
        forget(*book.next);
    }
}

void HandleRegistry::dropBook(std::int32_t book) noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = byHandle_.find(book);
    if (found == byHandle_.end() || found->second.kind != Kind::book) return;
    forgetMembers(found->second);
    forget(found->second);
    forgetLookups();
}

void HandleRegistry::dropContents(std::int32_t book) noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto found = byHandle_.find(book);
    if (found == byHandle_.end() || found->second.kind != Kind::book) return;
    if (found->second.next == &found->second) return;
    forgetMembers(found->second);
    forgetLookups();
}

void HandleRegistry::drop(Kind kind, const void* object) noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byObject_.find(Key{kind, object});
    if (it == byObject_.end()) return;
    const auto entry = byHandle_.find(it->second);
    if (entry != byHandle_.end()) forget(entry->second);
    forgetLookups();
}

std::size_t HandleRegistry::size() const noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    return byHandle_.size();
}

}  // namespace celvo::lua
