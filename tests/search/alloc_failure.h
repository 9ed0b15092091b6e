#pragma once

// Running out of memory on demand: while armed, allocations through operator new fail with
// std::bad_alloc, as they do when memory is gone. A test arms it at the stage of a run it
// wants to try, and disarms it before it checks anything.

#include <cstddef>

namespace zembra::test {

// Every allocation of at least `minBytes` fails.
void failAllocationsFrom(std::size_t minBytes);
// The next `count` allocations, on any thread, succeed; every later one fails.
void failAllocationsAfter(std::size_t count);
// Every allocation on a thread other than the calling one fails.
void failAllocationsOnOtherThreads();
void stopFailingAllocations();

// How many allocations have failed since the last arming.
std::size_t failedAllocations();

} // namespace zembra::test
