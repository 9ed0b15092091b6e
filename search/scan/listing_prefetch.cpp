/*
 * Keeps a stack of subdirectory tasks shared by worker threads and the walk: queue() pushes them,
 * work() pops and claims them, and take() gives the walk a finished listing or has it made on the
 * spot. Both sides go through listTask(), which queues the subdirectories it finds in turn, so
 * reading ahead feeds itself until the window is full. The stack and the count of outstanding
 * tasks are touched only under the worker pool's mutex.
 */
#include "listing_prefetch.h"

#include "stop.h"

#include <new>

namespace zembra {

// The shared parent descriptor keeps the name openable until the task is listed; the claim settles
// whether a worker or the walk does that.
struct ListingPrefetch::Task {
    SharedFd parent;
    std::string name;
    Claim claim;
    Listed listed;
};

ListingPrefetch::ListingPrefetch(bool sub, std::size_t workers, std::size_t maxWorkers,
                                 std::size_t window, const StopToken& run)
    : sub_(sub), window_(workers == 0 ? 0 : window), workers_(
                                                         maxWorkers, [this] { work(); }, run) {
    if (window_ > 0)
        workers_.start(workers);
}

ListingPrefetch::Listed ListingPrefetch::list(int parentFd, const std::string& name,
                                              Display* display) {
    Listed r;
    try {
        fs::UniqueFd fd = fs::openSubdirectory(parentFd, name.c_str());
        if (!fd) {
            r.gone = true;
            return r;
        }
        r = listOpen(std::move(fd), display);
    } catch (...) {
        // Kept rather than thrown, since on a worker the walk must meet the failure in its own
        // order.
        r.error = std::current_exception();
    }
    return r;
}

ListingPrefetch::Listed ListingPrefetch::listOpen(fs::UniqueFd dir, Display* display) {
    Listed r;
    // Done before the stream is made, which takes over the descriptor.
    const struct stat st = fs::statOpen(dir.get());
    r.dev = static_cast<std::uint64_t>(st.st_dev);
    r.ino = static_cast<std::uint64_t>(st.st_ino);
    fs::DirStream stream(std::move(dir));
    r.listing = readListing(stream, sub_, display, leaveOut_);
    // Only a directory with subdirectories to enter needs its descriptor again.
    if (r.listing.dirs > 0)
        r.fd = std::make_shared<const fs::UniqueFd>(fs::duplicate(stream.fd()));
    return r;
}

std::vector<std::shared_ptr<ListingPrefetch::Task>> ListingPrefetch::queue(const SharedFd& dir,
                                                                           const Listing& listing) {
    std::vector<std::shared_ptr<Task>> tasks;
    if (window_ == 0 || listing.dirs == 0 || !dir || !*dir)
        return tasks;
    // One slot per subdirectory, so those beyond the window stay null: with a window of 4, 2
    // outstanding and 3 subdirectories, the first two get tasks and the third none.
    tasks.resize(listing.dirs);
    std::size_t queued = 0;
    {
        std::lock_guard lock(workers_.mutex());
        for (const auto& it : listing.items) {
            if (!it.isDir)
                continue;
            if (outstanding_ == window_)
                break;
            auto t = std::make_shared<Task>();
            t->parent = dir;
            t->name = std::string(listing.name(it));
            tasks[queued++] = t;
            ++outstanding_;
        }
        // The first subdirectory on top: the workers go depth first, as the walk does.
        for (std::size_t i = queued; i-- > 0;)
            stack_.push_back(tasks[i]);
    }
    if (queued > 0)
        workers_.workReady();
    return tasks;
}

// Lists a task's subdirectory and queues its own subdirectories in turn.
ListingPrefetch::Listed ListingPrefetch::listTask(Task& task, Display* display) {
    Listed listed = list(task.parent->get(), task.name, display);
    // Drops this task's share of the parent's descriptor as soon as it is no longer needed.
    task.parent.reset();
    try {
        if (listed.fd && !listed.error)
            listed.ahead = queue(listed.fd, listed.listing);
    } catch (const std::bad_alloc&) {
        listed.error = std::current_exception();
    }
    return listed;
}

void ListingPrefetch::work() {
    for (;;) {
        std::shared_ptr<Task> t;
        {
            std::unique_lock lock(workers_.mutex());
            if (!workers_.waitForWork(lock, [this] { return !stack_.empty(); }))
                return;
            t = std::move(stack_.back());
            stack_.pop_back();
            // A task the walk has taken stays on the stack until popped here, so the claim may
            // already be gone.
            if (!workers_.claim(t->claim))
                continue; // the walk took it itself
        }
        Listed listed;
        try {
            workers_.complete(
                t->claim,
                [&] {
                    workers_.measured([&] { listed = listTask(*t, &workers_.workerDisplay()); });
                },
                [&] { t->listed = std::move(listed); });
        } catch (...) {
            return; // given back: the walk lists it itself
        }
    }
}

ListingPrefetch::Listed ListingPrefetch::take(Task& task, Display& display) {
    {
        std::lock_guard lock(workers_.mutex());
        // Freed before any listing here, so that listTask() can use the place: with a window of 1,
        // one subdirectory can still be queued.
        --outstanding_;
    }
    Listed listed;
    workers_.await(
        task.claim,
        [&] {
            StopPolling polling(display);
            listed = listTask(task, &polling);
        },
        [&] { task.listed = std::move(listed); }, display);
    std::lock_guard lock(workers_.mutex());
    // Moved out, so a task can be taken only once.
    return std::move(task.listed);
}

} // namespace zembra
