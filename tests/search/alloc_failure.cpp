/*
 * Replaces the program's global operator new and delete so that a test can choose which throwing
 * allocations fail. Each arming function resets the earlier settings first, so one mode applies at
 * a time. Disarming leaves the failure count in place for the test to read. The settings are
 * atomics because allocations on other threads consult them too.
 */
#include "alloc_failure.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <limits>
#include <new>
#include <thread>

namespace {

std::atomic<std::size_t> failFrom{std::numeric_limits<std::size_t>::max()};
std::atomic<long> allowed{LONG_MAX};
std::atomic<bool> othersFail{false};
std::atomic<std::thread::id> spared{};
std::atomic<std::size_t> failures{0};

bool fails(std::size_t size) {
    if (size >= failFrom.load(std::memory_order_relaxed))
        return true;
    // LONG_MAX means no countdown and is never decremented. With 2 allowed, successive calls see 2
    // and 1 and pass; the third sees 0 and fails.
    if (allowed.load(std::memory_order_relaxed) != LONG_MAX &&
        allowed.fetch_sub(1, std::memory_order_relaxed) <= 0)
        return true;
    return othersFail.load(std::memory_order_relaxed) &&
           std::this_thread::get_id() != spared.load(std::memory_order_relaxed);
}

void rearm() {
    failFrom = std::numeric_limits<std::size_t>::max();
    allowed = LONG_MAX;
    othersFail = false;
    failures = 0;
}

} // namespace

namespace zembra::test {

void failAllocationsFrom(std::size_t minBytes) {
    rearm();
    failFrom = minBytes;
}

void failAllocationsAfter(std::size_t count) {
    rearm();
    allowed = static_cast<long>(count);
}

void failAllocationsOnOtherThreads() {
    rearm();
    // Stored before the mode is switched on, or the caller's own allocations could fail.
    spared = std::this_thread::get_id();
    othersFail = true;
}

void stopFailingAllocations() {
    failFrom = std::numeric_limits<std::size_t>::max();
    allowed = LONG_MAX;
    othersFail = false;
}

std::size_t failedAllocations() {
    return failures.load();
}

} // namespace zembra::test

void* operator new(std::size_t size) {
    if (fails(size)) {
        failures.fetch_add(1, std::memory_order_relaxed);
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like exhaustion, so one byte is requested
    // instead.
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// The nothrow form too (std::stable_sort's buffer), so that every delete frees what malloc
// gave: failures are injected into the throwing form only.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}

void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}

void operator delete(void* p) noexcept {
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
