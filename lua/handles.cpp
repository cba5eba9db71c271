#include "handles.h"

#include <atomic>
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
    byHandle_.emplace(handle, Entry{kind, object, book});
    try {
        byObject_.emplace(Key{kind, object}, handle);
    } catch (...) {
        byHandle_.erase(handle);
        throw;
    }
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
    room.byHandle_ = byHandle_.extract(byHandle_.emplace(0, Entry{Kind::book, nullptr, 0}).first);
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
    room.byHandle_.mapped() = Entry{kind, object, book};
    room.byObject_.key() = Key{kind, object};
    room.byObject_.mapped() = handle;
    byHandle_.insert(std::move(room.byHandle_));
    byObject_.insert(std::move(room.byObject_));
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

template <class Pred>
void HandleRegistry::dropIf(Pred pred) noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = byHandle_.begin(); it != byHandle_.end();) {
        if (pred(it->second)) {
            byObject_.erase(Key{it->second.kind, it->second.object});
            it = byHandle_.erase(it);
            forgetLookups();
        } else {
            ++it;
        }
    }
}

void HandleRegistry::dropBook(std::int32_t book) noexcept
{
    dropIf([book](const Entry& e) { return e.book == book; });
}

void HandleRegistry::dropContents(std::int32_t book) noexcept
{
    dropIf([book](const Entry& e) { return e.book == book && e.kind != Kind::book; });
}

void HandleRegistry::drop(Kind kind, const void* object) noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = byObject_.find(Key{kind, object});
    if (it == byObject_.end()) return;
    byHandle_.erase(it->second);
    byObject_.erase(it);
    forgetLookups();
}

std::size_t HandleRegistry::size() const noexcept
{
    std::lock_guard<std::mutex> lock(mutex_);
    return byHandle_.size();
}

}  // namespace celvo::lua
