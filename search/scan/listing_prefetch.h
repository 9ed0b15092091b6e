#pragma once

#include "display.h"
#include "fs.h"
#include "listing.h"
#include "worker_threads.h"

#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace zembra {

// A directory descriptor shared by a directory on the walk's stack and the subdirectories
// being listed from it.
using SharedFd = std::shared_ptr<const fs::UniqueFd>;

// Lists subdirectories ahead of the walk, on worker threads, in the walk's own depth-first
// order as far as a window allows. Each subdirectory is opened relative to its parent's
// descriptor and listed exactly as the walk would do it itself; the walk then takes the
// listings in its order, so the table, its order and the captions are those of a walk on
// one thread. The workers touch nothing but their own subdirectory.
class ListingPrefetch {
  public:
    struct Task;

    // One subdirectory, opened and listed.
    struct Listed {
        bool gone = false;        // vanished or no longer a real directory: passed over
        std::exception_ptr error; // raised when the walk takes it, where it would have met it
        std::uint64_t dev = 0, ino = 0;
        SharedFd fd; // held while it has subdirectories to enter
        Listing listing;
        std::vector<std::shared_ptr<Task>> ahead; // per subdirectory: its task, or null
    };

    // `workers` threads to begin with, up to `maxWorkers` when the walk keeps waiting for
    // them (a cold disk: most of them wait for it), and at most `window` subdirectories
    // queued or listed ahead and not yet taken (each may hold a descriptor or two); no
    // threads when either is zero. The workers stop listing when the run is to stop.
    ListingPrefetch(bool sub, std::size_t workers, std::size_t maxWorkers, std::size_t window,
                    const StopToken& run);
    ListingPrefetch(const ListingPrefetch&) = delete;
    ListingPrefetch& operator=(const ListingPrefetch&) = delete;

    // Queues the subdirectories of a directory's listing, as far as the window allows; per
    // subdirectory in listing order, its task or null (then the walk lists it itself).
    std::vector<std::shared_ptr<Task>> queue(const SharedFd& dir, const Listing& listing);

    // The subdirectory of a task: listed ahead, or listed now on the calling thread if no
    // worker has begun it, or waited for, keeping the display alive, if one has.
    Listed take(Task& task, Display& display);

    // Opens and lists one subdirectory on the calling thread; failures are kept in the result.
    Listed list(int parentFd, const std::string& name, Display* display);
    // Lists an open directory on the calling thread. Throws EInOutError.
    Listed listOpen(fs::UniqueFd dir, Display* display);

    // Subdirectories never to enter (see readListing), given before the first listing.
    void leaveOut(const fs::TrashDirRecognizer* dirs) { leaveOut_ = dirs; }

  private:
    void work();
    Listed listTask(Task& task, Display* display);

    bool sub_;
    const fs::TrashDirRecognizer* leaveOut_ = nullptr;
    std::size_t window_;
    std::size_t outstanding_ = 0;
    std::vector<std::shared_ptr<Task>> stack_; // the next to list on top
    WorkerThreads workers_;                    // last: its threads use the members above
};

} // namespace zembra
