// Stamps that tell the states of the engine's tables apart.
#pragma once

#include <atomic>
#include <cstdint>

namespace celvo {

// A number that no earlier call gave in this process: a table takes a fresh
// one whenever it changes in a way its readers must see, so that a reader
// that kept what it read under one stamp knows it still holds while the
// table shows the same stamp, whatever table and book it was.
inline std::uint64_t freshStamp() noexcept
{
    static std::atomic<std::uint64_t> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace celvo
