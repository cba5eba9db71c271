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
#include <utility>

namespace celvo::lua {

enum class Kind : unsigned char { book, sheet, format };

// What a handle designates. Plain data, so that it can live across a Lua
// error raised by the caller.
struct Target {
    void* object = nullptr;
    std::int32_t book = 0;  // handle of the owning book (its own for a book)
};

class HandleRegistry {
    struct Entry;
    struct Key;
    struct KeyHash;

public:
    HandleRegistry() = default;
    ~HandleRegistry();
    HandleRegistry(const HandleRegistry&) = delete;
    HandleRegistry& operator=(const HandleRegistry&) = delete;

    // Room for one handle more, taken before an engine call that adds an
    // object to a book: with it, giving the new object its handle needs no
    // memory, so that a call never changes a book and then fails for want
    // of the handle. Unused room goes back when the Room goes.
    class Room;
    Room reserve();

    // The handle of an object, made on first sight. For a book, `book` is
    // ignored and the book owns itself. Throws std::bad_alloc, or
    // std::length_error when every positive 32-bit number has been used;
    // with room reserved, only the latter.
    std::int32_t handleOf(Kind kind, void* object, std::int32_t book);
    std::int32_t handleOf(Kind kind, void* object, std::int32_t book, Room& room);

    // False when the handle is unknown, released or of another kind. Each
    // thread remembers its last answer, which holds until a handle of any
    // registry is forgotten: a loop over one sheet's cells takes the lock
    // once.
    inline bool find(std::int32_t handle, Kind kind, Target& out) const noexcept;

    // Forgets the book and every object that belongs to it, visiting only
    // the handles of that book.
    void dropBook(std::int32_t book) noexcept;
    // Forgets the sheets and formats of the book (its content was replaced),
    // visiting only the handles of that book.
    void dropContents(std::int32_t book) noexcept;
    // Forgets one object.
    void drop(Kind kind, const void* object) noexcept;

    std::size_t size() const noexcept;

private:
    // A handle's entry. The entries of one book form a ring through `prev`
    // and `next`, whose head is the book's own entry, so that forgetting a
    // book or its contents visits only its own handles. The links point
    // into the table's nodes, which stay where they are when the table
    // grows; an entry not yet in its ring points at itself.
    struct Entry {
        Kind kind;
        void* object;
        std::int32_t book;
        std::int32_t handle;
        Entry* prev;
        Entry* next;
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

    // Puts a new entry, now in the table, into its book's ring (its own as
    // a book); under the lock. Needs no memory.
    void link(Entry& entry) noexcept;
    // Takes an entry out of its ring and out of both tables; under the lock.
    void forget(Entry& entry) noexcept;
    // Forgets the handles of the book's ring other than its own; under the
    // lock.
    void forgetMembers(Entry& book) noexcept;
    // The handle the object has (0 for none); under the lock.
    std::int32_t known(Kind kind, void* object) const noexcept;
    // The number the next object takes; under the lock.
    std::int32_t nextHandle() const;

    using ByHandle = std::unordered_map<std::int32_t, Entry>;
    using ByObject = std::unordered_map<Key, std::int32_t, KeyHash>;

    mutable std::mutex mutex_;
    ByHandle byHandle_;
    ByObject byObject_;
    std::uint32_t next_ = 1;
    // Rooms given out and not yet used: both maps keep buckets for them.
    std::size_t rooms_ = 0;

public:
    class Room {
    public:
        Room() = default;
        Room(Room&& o) noexcept
            : registry_(std::exchange(o.registry_, nullptr)), byHandle_(std::move(o.byHandle_)),
              byObject_(std::move(o.byObject_))
        {
        }
        Room& operator=(Room&&) = delete;
        ~Room();

    private:
        friend class HandleRegistry;
        HandleRegistry* registry_ = nullptr;
        ByHandle::node_type byHandle_;
        ByObject::node_type byObject_;
    };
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
    // The thread's answer is read by its name, not through a reference: the
    // sanitizer's check of a reference to thread data tests the flags of an
    // addition that the linker may turn into an instruction that sets none,
    // and would then report a null reference that is not there.
    if (detail::lastFound.registry == this && detail::lastFound.handle == handle && detail::lastFound.kind == kind &&
        detail::lastFound.generation == detail::generation.load(std::memory_order_acquire)) {
        out.object = detail::lastFound.object;
        out.book = detail::lastFound.book;
        return true;
    }
    return findLocked(handle, kind, out);
}

// The registry of the process.
inline HandleRegistry& registry() noexcept { return detail::processRegistry; }

}  // namespace celvo::lua
