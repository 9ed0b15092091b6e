/*
 * Runs the owner's loop on a set of threads that share one mutex and two condition variables.
 * Workers sleep on queued_ until there is work or a stop; the walk sleeps on done_ until its piece
 * is no longer claimed. Counts of disk reads, the workers' and the walk's own, decide when the
 * walk adds a thread.
 */
#include "worker_threads.h"

#include "fs.h"
#include "stop.h"

#include <chrono>
#include <exception>

namespace zembra {

WorkerThreads::WorkerThreads(std::size_t most, std::function<void()> work, const StopToken& run)
    : most_(most), work_(std::move(work)), workerDisplay_(stopping_, run) {}

WorkerThreads::~WorkerThreads() {
    stop();
}

// Changes threads_ without the mutex, so calls must not overlap.
void WorkerThreads::start(std::size_t count) {
    for (std::size_t i = 0; i < count && threads_.size() < most_; ++i) {
        try {
            threads_.emplace_back(work_);
        } catch (const std::exception&) {
            return; // no thread, or no memory for one: the walk does what the others do not
        }
    }
}

void WorkerThreads::stop() {
    {
        // Under the lock, the flag cannot change between a worker's test and its wait, which would
        // lose the wake-up.
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    queued_.notify_all();
    for (auto& t : threads_)
        if (t.joinable())
            t.join();
}

bool WorkerThreads::waitForWork(std::unique_lock<std::mutex>& lock,
                                const std::function<bool()>& ready) {
    // A stop wins over ready work.
    while (!stopping_ && !ready()) {
        ++waiting_;
        queued_.wait(lock);
        --waiting_;
    }
    return !stopping_;
}

bool WorkerThreads::claim(Claim& piece) {
    if (!piece.open())
        return false;
    piece.state_ = Claim::State::Claimed;
    return true;
}

void WorkerThreads::gaveBack(Claim& piece) {
    {
        std::lock_guard lock(mutex_);
        piece.state_ = Claim::State::Open;
    }
    // Wakes the walk, which finds the piece open and does it itself.
    done_.notify_all();
}

void WorkerThreads::WorkerDisplay::keepAlive() {
    if (stopRequested())
        throw RunStopped();
}

bool WorkerThreads::WorkerDisplay::stopRequested() const {
    return stopping_.load(std::memory_order_relaxed) || run_.stopRequested();
}

void WorkerThreads::walkTookFromDisk(int files) {
    if (files == 0)
        return;
    const auto now = std::chrono::steady_clock::now();
    // Eight files within 5 ms add a thread; seven, then one 6 ms after the count began, restart it
    // at one.
    if (now - countedSince_ > std::chrono::milliseconds(5)) {
        countedSince_ = now;
        walkFromDisk_ = 0;
    }
    if ((walkFromDisk_ += files) < kFewFromDisk)
        return;
    walkFromDisk_ = 0;
    start(1);
}

long WorkerThreads::blocksRead() {
    return fs::blocksReadFromDisk();
}

void WorkerThreads::waitUntil(std::unique_lock<std::mutex>& lock,
                              const std::function<bool()>& ready, Display& display,
                              const std::function<bool()>& meanwhile) {
    for (bool more = static_cast<bool>(meanwhile); more && !ready();) {
        lock.unlock();
        more = meanwhile();
        lock.lock();
    }
    // Set under the lock, so complete() sees it and notifies done_.
    walkWaits_ = true;
    while (!ready()) {
        const bool waitedLong =
            done_.wait_for(lock, std::chrono::milliseconds(5)) == std::cv_status::timeout;
        // Workers need the mutex to record results while the display is busy.
        lock.unlock();
        keepAliveOrStop(display);
        if (waitedLong && fromDisk_.load(std::memory_order_relaxed) >= kFewFromDisk) {
            fromDisk_.store(0, std::memory_order_relaxed);
            start(1);
        }
        lock.lock();
    }
    walkWaits_ = false;
}

} // namespace zembra
