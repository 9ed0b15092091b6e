#pragma once

#include "display.h"
#include "exclusions.h"
#include "fs.h"
#include "listing.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zembra {

// What every listing of one registered directory's tree takes into account (see readListing).
struct ListingRules {
    bool sub = false;
    const fs::TrashDirRecognizer* leaveOut = nullptr;
    const Exclusions* exclusions = nullptr; // nullptr when nothing is left out
};

// The listings of one registered directory's tree, made by lister threads side by side and
// taken by the walk one directory at a time, in its own depth-first order, so that the table,
// its order and the captions are those of a walk on one thread.
//
// Each lister goes on below what it listed while little is listed ahead; as that grows, it
// lists, of the directories no one has begun, the one the walk comes to first, so that what is
// listed ahead stays close to where the walk is. It opens a subdirectory of a
// directory it listed relative to its own descriptor of it, held on a descriptor table of its
// own; any other it opens after reopening the parent from the registered directory without
// following a link and checking it is the directory listed. Directories deeper than a few
// dozen levels are left to the lister that holds their parent, which reaches it again through
// ".." when it has closed it to stay within its share of the open-file limit. The walk lists a
// directory itself when no lister has begun it and none is due to, so nothing it gets depends
// on the listers.
class TreeListing {
  public:
    // One directory of the tree. The walk reads what its listing found once take() gave it.
    struct Dir {
        enum class State : std::uint8_t { Pending, Claimed, Listed };

        Dir* parent = nullptr;
        std::string name;
        // Its path below the registered directory, where exclusions need it.
        std::unique_ptr<const std::string> path;
        std::exception_ptr error; // raised when the walk takes it, where it would have met it
        std::uint64_t dev = 0, ino = 0;
        std::unique_ptr<Listing> listing; // from when it is listed until the walk is done with it
        std::size_t counted = 0;          // listed items not yet taken by the walk
        // Its place in the walk's order, as far as 64 bits tell it: the walk comes to a
        // directory of lower rank first. Its subdirectories share out the ranks up to
        // rank + span.
        std::uint64_t rank = 0;
        std::uint64_t span = UINT64_MAX;
        std::uint32_t firstChild = 0; // its subdirectories, in listing order, from here on
        std::uint32_t children = 0;
        std::uint32_t depth = 0;
        State state = State::Pending;
        bool byWalk = false; // listed by the walk's own thread: no lister thread holds it
        bool gone = false;   // vanished or no longer a real directory: passed over
    };

    // How many listers, the walk's own thread among them: `atFirst`, and one more each time a
    // listing keeps the walk waiting (a disk to read from: more listers keep more requests in
    // flight) up to `atMost`; each holding at most `dirsEach` directories open.
    struct Listers {
        std::size_t atFirst = 1;
        std::size_t atMost = 1;
        std::size_t dirsEach = 4;
    };

    // Lists the registered directory `root` on the calling thread (EInOutError when that
    // fails), then starts lister threads to list below it. The threads stop when `run` is to
    // stop.
    TreeListing(const ListingRules& rules, fs::UniqueFd root, const Listers& listers,
                const StopToken& run, Display& display);
    ~TreeListing();
    TreeListing(const TreeListing&) = delete;
    TreeListing& operator=(const TreeListing&) = delete;

    Dir& root() { return nodes_[0]; }

    // Subdirectory `ordinal` of `parent` (counting its subdirectories in listing order), once
    // listed: by a lister, or now on the calling thread, or waited for, keeping the display
    // alive and polling it for a stop.
    Dir& take(Dir& parent, std::size_t ordinal, Display& display);
    // The walk is done with the directory's listing: its memory goes back.
    static void done(Dir& dir) { dir.listing.reset(); }

    std::size_t threads() const { return threads_.size(); }

  private:
    class Lister;
    struct Result;

    void startLister();
    void work();
    Dir* pick(Lister& lister);
    void publish(Dir& dir, Result& result, Lister* lister);
    void addSubdirectories(Dir& dir, const Listing& listing);
    void taken(Dir& dir);

    ListingRules rules_;
    Listers listers_;
    const StopToken& run_;
    fs::UniqueFd rootFd_; // opened before the listers start: valid on each one's own table
    // Every directory of the tree, in blocks that never move, each large enough to be memory
    // of its own rather than pieces among the listings that come and go.
    class Dirs {
      public:
        static constexpr std::size_t kBlock = 1024;
        Dir& add() {
            if (size_ % kBlock == 0)
                blocks_.push_back(std::make_unique<Dir[]>(kBlock));
            Dir& d = blocks_.back()[size_ % kBlock];
            ++size_;
            return d;
        }
        Dir& operator[](std::size_t i) { return blocks_[i / kBlock][i % kBlock]; }
        std::size_t size() const { return size_; }

      private:
        std::vector<std::unique_ptr<Dir[]>> blocks_;
        std::size_t size_ = 0;
    };

    Dirs nodes_;
    // Pending directories any lister may take, a heap with the one the walk comes to first on
    // top: taken from there, what is listed ahead stays close to where the walk is.
    std::vector<Dir*> stealable_;
    std::size_t outstanding_ = 0; // items listed ahead and not yet taken
    Dir* wanted_ = nullptr;       // what the walk waits for
    Dir* awaited_ = nullptr;      // what the walk sleeps on
    std::atomic<bool> stopping_{false};
    bool refused_ = false;   // the kernel gives no thread a descriptor table of its own
    std::size_t idle_ = 0;   // listers waiting for work
    std::size_t hungry_ = 0; // of those, the ones that hold nothing
    std::size_t live_ = 0;   // listers on threads still at work
    std::mutex mutex_;
    std::condition_variable work_, listed_;
    std::unique_ptr<Lister> own_; // the calling thread's
    std::vector<std::thread> threads_;
};

} // namespace zembra
