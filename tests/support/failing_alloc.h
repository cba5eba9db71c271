// An allocator that fails on demand, for tests of what the module does when
// the memory of its host runs out.
//
// A program linked with failing_alloc.cpp (and exporting its symbols, so that
// a module it loads later finds them first) takes every allocation of the
// process through it: malloc and its kin, the C++ operators new and delete,
// and anonymous maps of the system (mmap, mremap). Nothing fails until a
// thread arms it; from then on it counts the allocations that thread makes,
// and the n-th fails (once, or that one and every one after it) the way the
// call it stands for fails: a null pointer with ENOMEM, MAP_FAILED, or
// std::bad_alloc from new. Other threads, and allocations made in a bypass
// (the host's own, such as its Lua state's), are neither counted nor failed.
#pragma once

#include <cstddef>

extern "C" {

// Counting starts on this thread: the `failAt`-th allocation from now on
// (1 for the next) fails, and every one after it too when `every`. A
// `failAt` of 0 fails nothing and only counts.
void failalloc_arm(long failAt, int every);
// Counting stops; answers the number of allocations counted since the arm,
// the failed ones included.
long failalloc_disarm();
// The number of allocations failed since the arm.
long failalloc_failed();
// Allocations of this thread between enter and leave (they nest) are
// neither counted nor failed.
void failalloc_bypass_enter();
void failalloc_bypass_leave();
}
