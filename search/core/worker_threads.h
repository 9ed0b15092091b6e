#pragma once

#include "display.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zembra {

// One piece of work that worker threads may do ahead of the walk (a listing, a group to
// compare): open until someone claims it to do it, a worker or the walk that came to it
// first, then done. Read and changed only under the pool's mutex.
class Claim {
  public:
    bool open() const { return state_ == State::Open; }
    bool done() const { return state_ == State::Done; }

  private:
    friend class WorkerThreads;
    enum class State : std::uint8_t { Open, Claimed, Done };
    State state_ = State::Open;
};

// Threads that work ahead of the walk: as many as their owner starts, and one more, up to a
// limit, each time the walk has waited 5 ms for them while one of them read from the disk, or
// read from the disk itself. On a warm cache the cores are kept busy; on a cold disk more
// threads keep more requests in flight.
//
// The pool's mutex also guards its owner's shared state. Each piece of work is claimed by
// whoever does it; the walk takes what a worker did, waits for what a worker is doing, and
// does the rest itself, so what it gets never depends on the workers.
class WorkerThreads {
  public:
    // Each thread runs `work` (the owner's loop: wait for work, claim a piece, complete it)
    // until the pool stops. `run` is asked whether the run is to stop.
    WorkerThreads(std::size_t most, std::function<void()> work, const StopToken& run);
    // Stops the threads. The pool must be its owner's last member, so that the threads are
    // gone before anything they use is.
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Starts up to `count` more threads; fewer when the system has none to give.
    void start(std::size_t count);
    // Tells the threads to stop and waits for them: waiting ones wake, working ones stop at
    // their next block.
    void stop();
    std::size_t size() const { return threads_.size(); }

    // The display a worker reads with: it shows nothing, and where the reading keeps a display
    // alive (every block) it throws RunStopped once the pool or the run is to stop.
    Display& workerDisplay() { return workerDisplay_; }

    std::mutex& mutex() { return mutex_; }
    // A worker's wait for work, with the lock held: until `ready` holds (true) or the pool
    // stops (false).
    bool waitForWork(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready);
    // Wakes the workers that wait for work, or one of them; called without the lock. Waking
    // one where one piece came within reach spares the others a wake-up for nothing.
    void workReady() { queued_.notify_all(); }
    void oneMoreReady() { queued_.notify_one(); }
    // With the lock held: whether a worker waits for work.
    bool workersWait() const { return waiting_ > 0; }

    // A worker's claim of a piece, with the lock held: whether it is the worker's to do.
    bool claim(Claim& piece);
    // Does a claimed piece: `compute` without the lock, then `record` with it, and the piece
    // is done. If either throws, the piece is open again, for the walk to do when it needs it,
    // and the exception goes on.
    template <class Compute, class Record>
    void complete(Claim& piece, Compute&& compute, Record&& record);
    // The walk's side: returns once the piece is done. It does the piece itself if it is
    // open; else it waits for the worker that has it, keeping the display alive and polling
    // it for a stop (RunStopped), and does it itself should that worker give it back. While
    // it waits it calls `meanwhile`, when given, without the lock, until that finds nothing
    // more to do (false): the walk's own thread then works ahead too.
    template <class Compute, class Record>
    void await(Claim& piece, Compute&& compute, Record&& record, Display& display,
               const std::function<bool()>& meanwhile = {});

    // A worker's note of how many files it read had to come from the disk.
    void tookFromDisk(int files) { fromDisk_.fetch_add(files, std::memory_order_relaxed); }
    // The walk's note of how many files it read itself had to come from the disk: one more
    // thread where a few did within 5 ms, not for the odd file the cache had let go.
    void walkTookFromDisk(int files);

    // Runs one unit of a worker's work, noting whether it read from the disk.
    template <class Unit> void measured(Unit&& unit) {
        const long before = blocksRead();
        unit();
        if (blocksRead() != before)
            fromDisk_.fetch_add(kFewFromDisk, std::memory_order_relaxed);
    }

  private:
    class WorkerDisplay final : public NullDisplay {
      public:
        WorkerDisplay(const std::atomic<bool>& stopping, const StopToken& run)
            : stopping_(stopping), run_(run) {}
        void keepAlive() override;
        bool stopRequested() const override;

      private:
        const std::atomic<bool>& stopping_;
        const StopToken& run_;
    };

    static long blocksRead();
    // The walk's wait, with the lock held, until `ready` holds: keeps the display alive and
    // grows the pool when the workers wait for the disk.
    void waitUntil(std::unique_lock<std::mutex>& lock, const std::function<bool()>& ready,
                   Display& display, const std::function<bool()>& meanwhile);
    void gaveBack(Claim& piece);

    std::size_t most_;
    std::function<void()> work_;
    std::mutex mutex_;
    std::condition_variable queued_, done_;
    std::atomic<bool> stopping_{false};
    WorkerDisplay workerDisplay_;
    bool walkWaits_ = false;
    std::size_t waiting_ = 0; // workers in waitForWork
    std::vector<std::thread> threads_;
    // Files the workers read from the disk since the pool last grew: a few are what the
    // cache let go, more a cold disk.
    static constexpr int kFewFromDisk = 8;
    std::atomic<int> fromDisk_{0};
    // Since when the walk counts its files from the disk, and how many so far.
    std::chrono::steady_clock::time_point countedSince_{};
    int walkFromDisk_ = 0;
};

template <class Compute, class Record>
void WorkerThreads::complete(Claim& piece, Compute&& compute, Record&& record) {
    bool wake = false;
    try {
        compute();
        std::lock_guard lock(mutex_);
        record();
        piece.state_ = Claim::State::Done;
        wake = walkWaits_;
    } catch (...) {
        gaveBack(piece);
        throw;
    }
    if (wake)
        done_.notify_all();
}

template <class Compute, class Record>
void WorkerThreads::await(Claim& piece, Compute&& compute, Record&& record, Display& display,
                          const std::function<bool()>& meanwhile) {
    std::unique_lock lock(mutex_);
    while (!piece.done()) {
        if (piece.open()) {
            piece.state_ = Claim::State::Claimed;
            lock.unlock();
            complete(piece, compute, record);
            return;
        }
        waitUntil(
            lock, [&piece] { return piece.state_ != Claim::State::Claimed; }, display, meanwhile);
    }
}

} // namespace zembra
