#pragma once

#include "display.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zembra {

// Threads that work ahead of the walk: one a core to begin with, and one more, up to a limit,
// each time the walk has waited 5 ms for them while one of them read from the disk. On a warm
// cache the cores are kept busy; on a cold disk more threads keep more requests in flight.
class WorkerThreads {
  public:
    // Each thread runs `work` until the owner tells it to stop.
    WorkerThreads(std::size_t most, std::function<void()> work);
    // Joins; the owner must have told its threads to stop first (see join()).
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Starts up to `count` more threads; fewer when the system has none to give.
    void start(std::size_t count);
    void join();
    std::size_t size() const { return threads_.size(); }

    // Runs one unit of a worker's work, noting whether it read from the disk.
    template <class Unit> void measured(Unit&& unit) {
        const long before = blocksRead();
        unit();
        if (blocksRead() != before)
            readFromDisk_.store(true, std::memory_order_relaxed);
    }

    // The walk's wait for its workers: until `ready()` holds, on `done` with `lock` held,
    // keeping the display alive and growing the pool when the workers wait for the disk.
    void waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& done,
                   const std::function<bool()>& ready, Display& display);

  private:
    static long blocksRead();

    std::size_t most_;
    std::function<void()> work_;
    std::vector<std::thread> threads_;
    std::atomic<bool> readFromDisk_{false};
};

} // namespace zembra
