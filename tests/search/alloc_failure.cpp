#include "alloc_failure.h"

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

std::atomic<std::size_t> failFrom{std::numeric_limits<std::size_t>::max()};

} // namespace

namespace zembra::test {

void failAllocationsFrom(std::size_t minBytes) {
    failFrom = minBytes;
}

void stopFailingAllocations() {
    failFrom = std::numeric_limits<std::size_t>::max();
}

} // namespace zembra::test

void* operator new(std::size_t size) {
    if (size >= failFrom.load(std::memory_order_relaxed))
        throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
