/*
 * Runs one shared work function on a pool of threads that can grow while the walk waits. The
 * thread list has no lock of its own, so starting, waiting and joining belong to one thread.
 */
#include "worker_threads.h"

#include "fs.h"

#include <chrono>
#include <system_error>

namespace zembra {

WorkerThreads::WorkerThreads(std::size_t most, std::function<void()> work)
    : most_(most), work_(std::move(work)) {}

WorkerThreads::~WorkerThreads() {
    join();
}

void WorkerThreads::start(std::size_t count) {
    for (std::size_t i = 0; i < count && threads_.size() < most_; ++i) {
        try {
            threads_.emplace_back(work_);
        } catch (const std::system_error&) {
            return; // no more threads to be had: the walk does what the others do not
        }
    }
}

void WorkerThreads::join() {
    for (auto& t : threads_)
        if (t.joinable())
            t.join();
}

long WorkerThreads::blocksRead() {
    return fs::blocksReadFromDisk();
}

void WorkerThreads::waitUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& done,
                              const std::function<bool()>& ready, Display& display) {
    while (!ready()) {
        const bool waitedLong =
            done.wait_for(lock, std::chrono::milliseconds(5)) == std::cv_status::timeout;
        // Released so that workers can take the mutex meanwhile; ready() is evaluated only with it
        // held.
        lock.unlock();
        display.keepAlive();
        // The exchange clears the flag, so each further thread needs a newly noted disk read.
        if (waitedLong && readFromDisk_.exchange(false))
            start(1);
        lock.lock();
    }
}

} // namespace zembra
