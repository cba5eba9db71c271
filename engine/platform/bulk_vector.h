// A list of plain values (trivially copyable) for lists that may grow large,
// such as the cell records of a sheet or the rows of its cell index.
//
// A short list lives on the heap. From kBulkThreshold bytes on, the values
// are in a block from the system that grows by moving its pages, never by
// copying the values, and whose pages are mapped in steps a little ahead of
// what is written (reserve() maps what it reserves at once): a list of
// millions of values costs neither copies nor a page fault per page. The
// interface is the part of std::vector that such lists use.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "platform/bulk.h"

namespace celvo {

template <class T>
class BulkVector {
    static_assert(std::is_trivially_copyable_v<T>, "the values of a BulkVector move as bytes");

public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    BulkVector() noexcept = default;
    BulkVector(const BulkVector& other)
    {
        if (other.size_ == 0) return;
        reserve(other.size_);
        std::memcpy(static_cast<void*>(data_), other.data_, other.size_ * sizeof(T));
        size_ = other.size_;
    }
    BulkVector(BulkVector&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)),
          ready_(std::exchange(other.ready_, 0)), capacity_(std::exchange(other.capacity_, 0)),
          mappedBytes_(std::exchange(other.mappedBytes_, 0))
    {
    }
    BulkVector& operator=(const BulkVector& other)
    {
        if (this != &other) {
            BulkVector copy(other);
            swap(copy);
        }
        return *this;
    }
    BulkVector& operator=(BulkVector&& other) noexcept
    {
        if (this != &other) {
            BulkVector taken(std::move(other));
            swap(taken);
        }
        return *this;
    }
    ~BulkVector() { release(); }

    void swap(BulkVector& other) noexcept
    {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        std::swap(ready_, other.ready_);
        std::swap(capacity_, other.capacity_);
        std::swap(mappedBytes_, other.mappedBytes_);
    }

    std::size_t size() const noexcept { return size_; }
    bool empty() const noexcept { return size_ == 0; }
    std::size_t capacity() const noexcept { return capacity_; }
    T* data() noexcept { return data_; }
    const T* data() const noexcept { return data_; }
    T* begin() noexcept { return data_; }
    T* end() noexcept { return data_ + size_; }
    const T* begin() const noexcept { return data_; }
    const T* end() const noexcept { return data_ + size_; }
    T& operator[](std::size_t i) noexcept { return data_[i]; }
    const T& operator[](std::size_t i) const noexcept { return data_[i]; }
    T& at(std::size_t i)
    {
        if (i >= size_) outOfRange();
        return data_[i];
    }
    const T& at(std::size_t i) const
    {
        if (i >= size_) outOfRange();
        return data_[i];
    }
    T& front() noexcept { return data_[0]; }
    const T& front() const noexcept { return data_[0]; }
    T& back() noexcept { return data_[size_ - 1]; }
    const T& back() const noexcept { return data_[size_ - 1]; }

    void push_back(const T& value)
    {
        if (size_ >= ready_) {
            const T copy = value;  // the value may be one of the list's own
            makeRoom(size_ + 1);
            data_[size_++] = copy;
            return;
        }
        data_[size_++] = value;
    }
    T& emplace_back()
    {
        if (size_ >= ready_) makeRoom(size_ + 1);
        T* p = ::new (static_cast<void*>(data_ + size_)) T();
        ++size_;
        return *p;
    }
    // Appends n values (not of the list's own).
    void append(const T* values, std::size_t n)
    {
        if (n == 0) return;
        if (n > kMaxCount - size_) throw std::bad_alloc();
        if (size_ + n > ready_) makeRoom(size_ + n);
        std::memcpy(static_cast<void*>(data_ + size_), values, n * sizeof(T));
        size_ += n;
    }
    void pop_back() noexcept { --size_; }
    void clear() noexcept { size_ = 0; }
    // Room for n values in all, its pages mapped at once.
    void reserve(std::size_t n)
    {
        if (n > capacity_) setCapacity(n);
        mapUpTo(n);
    }
    // The size becomes n; new values are T().
    void resize(std::size_t n)
    {
        if (n > size_) {
            if (n > ready_) makeRoom(n);
            for (std::size_t i = size_; i < n; ++i) ::new (static_cast<void*>(data_ + i)) T();
        }
        size_ = n;
    }
    // Gives the storage back.
    void release() noexcept
    {
        if (data_) {
            if (isBulk(capacity_)) bulkFree(data_, capacity_ * sizeof(T));
            else ::operator delete(data_);
        }
        data_ = nullptr;
        size_ = ready_ = capacity_ = mappedBytes_ = 0;
    }

private:
    static constexpr std::size_t kMaxCount = std::numeric_limits<std::size_t>::max() / 4 / sizeof(T);

    static bool isBulk(std::size_t count) noexcept { return count * sizeof(T) >= kBulkThreshold; }
    [[noreturn]] static void outOfRange() { throw std::out_of_range("BulkVector::at: index is out of range"); }

    // Room for `need` values with their pages mapped: half as much again
    // when the capacity must grow.
    void makeRoom(std::size_t need)
    {
        if (need > kMaxCount) throw std::bad_alloc();
        if (need > capacity_) setCapacity(std::max({need, capacity_ + capacity_ / 2, std::size_t(8)}));
        if (need > ready_) {
            // An eighth of what is written ahead (at least 256 KiB, at most
            // 8 MiB).
            const std::size_t bytes = need * sizeof(T);
            const std::size_t ahead = std::clamp<std::size_t>(bytes / 8, 256 * 1024, 8 * 1024 * 1024);
            mapUpTo((bytes + ahead) / sizeof(T));
        }
    }
    // The capacity becomes at least n values (the whole pages of a block).
    void setCapacity(std::size_t n)
    {
        if (n > kMaxCount) throw std::bad_alloc();
        if (!isBulk(n)) {
            T* fresh = static_cast<T*>(::operator new(n * sizeof(T)));
            if (size_) std::memcpy(static_cast<void*>(fresh), data_, size_ * sizeof(T));
            ::operator delete(data_);
            data_ = fresh;
            capacity_ = ready_ = n;
            return;
        }
        const std::size_t bytes = bulkRound(n * sizeof(T));
        if (bytes == 0) throw std::bad_alloc();
        if (isBulk(capacity_)) {
            data_ = static_cast<T*>(bulkResize(data_, capacity_ * sizeof(T), bytes, false));
        } else {
            // From the heap into a block: the values written so far are copied
            // once, onto pages mapped first.
            void* block = bulkResize(nullptr, 0, bytes, false);
            const std::size_t used = size_ * sizeof(T);
            if (used) {
                bulkPopulate(block, used);
                std::memcpy(block, data_, used);
            }
            ::operator delete(data_);
            data_ = static_cast<T*>(block);
            mappedBytes_ = used ? std::min(bytes, bulkRound(used)) : 0;
        }
        capacity_ = bytes / sizeof(T);
        ready_ = std::min(capacity_, mappedBytes_ / sizeof(T));
    }
    // Maps the pages of the first n values (within the capacity).
    void mapUpTo(std::size_t n) noexcept
    {
        if (!isBulk(capacity_)) return;
        const std::size_t limit = capacity_ * sizeof(T);
        const std::size_t upTo = std::min(limit, bulkRound(std::min(n, capacity_) * sizeof(T)));
        if (upTo <= mappedBytes_) return;
        bulkPopulate(reinterpret_cast<std::uint8_t*>(data_) + mappedBytes_, upTo - mappedBytes_);
        mappedBytes_ = upTo;
        ready_ = std::min(capacity_, mappedBytes_ / sizeof(T));
    }

    T* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t ready_ = 0;  // values that fit without a step of the slow path: capacity with mapped pages
    std::size_t capacity_ = 0;
    std::size_t mappedBytes_ = 0;  // bytes from the start whose pages are mapped (a block's)
};

}  // namespace celvo
