// What the fuzz targets share: the end of a run that found a fault, and the
// random choices of the targets' own mutators.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <random>
#include <vector>

namespace fuzz {

// Ends the run with the target's name and what went wrong; libFuzzer keeps
// the input as a finding.
[[noreturn]] inline void fail(const char* target, const char* what)
{
    std::fprintf(stderr, "%s: %s\n", target, what);
    std::abort();
}

// The choices of a mutator, drawn from the seed libFuzzer gives it, so that
// one seed always makes the same change.
class Dice {
public:
    explicit Dice(unsigned seed) : rng_(seed) {}

    // A number below n (0 when n is 0).
    unsigned below(std::size_t n) { return n == 0 ? 0 : static_cast<unsigned>(rng_() % n); }
    // True `percent` times in a hundred.
    bool chance(unsigned percent) { return below(100) < percent; }
    // Any 32-bit number.
    std::uint32_t any() { return static_cast<std::uint32_t>(rng_()); }
    // One of the items.
    template <class T>
    T pick(std::initializer_list<T> items)
    {
        return items.begin()[below(items.size())];
    }
    template <class T>
    const T& pick(const std::vector<T>& items)
    {
        return items[below(items.size())];
    }

private:
    std::minstd_rand rng_;
};

}  // namespace fuzz
