#pragma once

// Running out of memory on demand: while armed, every allocation through operator new of at
// least the given size fails with std::bad_alloc, as it does when memory is gone. A test arms
// it at the stage of a run it wants to try, and disarms it before it checks anything.

#include <cstddef>

namespace zembra::test {

void failAllocationsFrom(std::size_t minBytes);
void stopFailingAllocations();

} // namespace zembra::test
