// The handle registry of the Lua module.
//
// Books, sheets and formats cross into Lua as small positive integers, never
// as addresses. A handle maps to {kind, object, owning book}; the same object
// always gets the same number, and a number is never given out twice in a
// process, so a stale handle can never reach a newer object.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace celvo::lua {

enum class Kind : unsigned char { book, sheet, format };

// What a handle designates. Plain data, so that it can live across a Lua
// error raised by the caller.
struct Target {
    void* object = nullptr;
    std::int32_t book = 0;  // handle of the owning book (its own for a book)
};

class HandleRegistry {
public:
    HandleRegistry() = default;
    ~HandleRegistry();
    HandleRegistry(const HandleRegistry&) = delete;
    HandleRegistry& operator=(const HandleRegistry&) = delete;

    // The handle of an object, made on first sight. For a book, `book` is
    // ignored and the book owns itself. Throws std::bad_alloc, or
    // std::length_error when every positive 32-bit number has been used.
    std::int32_t handleOf(Kind kind, void* object, std::int32_t book);

    // False when the handle is unknown, released or of another kind. Each
    // thread remembers its last answer, which holds until a handle of any
    // registry is forgotten: a loop over one sheet's cells takes the lock
    // once.
    inline bool find(std::int32_t handle, Kind kind, Target& out) const noexcept;

    // Forgets the book and every object that belongs to it.
    void dropBook(std::int32_t book) noexcept;
    // Forgets the sheets and formats of the book (its content was replaced).
    void dropContents(std::int32_t book) noexcept;
    // Forgets one object.
    void drop(Kind kind, const void* object) noexcept;

    std::size_t size() const noexcept;

private:
    struct Entry {
        Kind kind;
        void* object;
        std::int32_t book;
    };
    struct Key {
        Kind kind;
        const void* object;
        bool operator==(const Key& o) const noexcept { return kind == o.kind && object == o.object; }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept;
    };

    // find past the thread's last answer, kept out of line so that the
    // usual look-up stays short.
    __attribute__((noinline)) bool findLocked(std::int32_t handle, Kind kind, Target& out) const noexcept;

    template <class Pred>
    void dropIf(Pred pred) noexcept;

    mutable std::mutex mutex_;
    std::unordered_map<std::int32_t, Entry> byHandle_;
    std::unordered_map<Key, std::int32_t, KeyHash> byObject_;
    std::uint32_t next_ = 1;
};

namespace detail {

// A thread's last answer of find. Plain data, zero until the first answer,
// so that reading it costs no call.
struct LastFound {
    const HandleRegistry* registry;
    std::uint64_t generation;
    std::int32_t handle;
    Kind kind;
    void* object;
    std::int32_t book;
};
extern __thread LastFound lastFound;
// Moves on whenever a registry forgets a handle or goes away; a thread's
// last answer is good only while it has not moved.
extern std::atomic<std::uint64_t> generation;

extern HandleRegistry processRegistry;

}  // namespace detail

bool HandleRegistry::find(std::int32_t handle, Kind kind, Target& out) const noexcept
{
    const detail::LastFound& last = detail::lastFound;
    if (last.registry == this && last.handle == handle && last.kind == kind &&
        last.generation == detail::generation.load(std::memory_order_acquire)) {
        out.object = last.object;
        out.book = last.book;
        return true;
    }
    return findLocked(handle, kind, out);
}

// The registry of the process.
inline HandleRegistry& registry() noexcept { return detail::processRegistry; }

}  // namespace celvo::lua
