#pragma once

#include "content_classes.h"
#include "content_groups.h"
#include "display.h"
#include "file_table.h"
#include "pair_compare.h"
#include "reading_dirs.h"
#include "stop.h"
#include "worker_threads.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace zembra {

// What sorting a group of three or more files of one run and one size found: the class of
// each, the positions of each class, per position the next one whose file could not be
// opened or read, and per position of a class the next one of its class that is another file.
struct SortedGroup {
    std::vector<ContentClass> classes;
    std::unordered_map<int, std::vector<int>> ofClass;
    std::vector<int> nextUnsure;
    std::vector<int> nextOtherFile;
};

// Settles the groups of a walk that compares contents ahead of it, on worker threads, in table
// order and a bounded distance ahead: the cores compare files while the walk takes outcomes, and on
// a cold disk more workers keep more requests in flight. The walk takes each group's outcome when
// it needs it, settling the group itself if no worker has begun it; so the walk's pairs, report and
// error points are those of comparing as it goes.
class ComparisonsAhead {
  public:
    ComparisonsAhead(const FileTable& table, const ContentGroups& groups, Display& display);
    ComparisonsAhead(const ComparisonsAhead&) = delete;
    ComparisonsAhead& operator=(const ComparisonsAhead&) = delete;

    // The walk has reached the table entry `entry`: the workers may go further, and what
    // lies wholly behind it is let go.
    void reached(int entry);

    // A pair's outcome: whether its files are equal, compared from the start. Throws what
    // that comparison threw.
    bool pairEqual(std::uint32_t group);
    // A larger group's classes; valid until the walk has passed the group.
    const SortedGroup& sorted(std::uint32_t group);

  private:
    // How many workers may settle groups ahead, and how many files each thread reads side by
    // side.
    struct Reading {
        std::size_t workers;
        std::size_t sideBySide;
    };
    static Reading readingTheFileLimitAllows();
    std::size_t workersToStart() const;

    // What the walk took of the group it asks about.
    struct Taken {
        std::uint32_t group = UINT32_MAX;
        bool equal = false;
        const SortedGroup* sorted = nullptr;
        std::exception_ptr error;
    };
    const Taken& taken(std::uint32_t group);

    // What settling a group found.
    struct Outcome {
        bool equal = false;
        std::unique_ptr<SortedGroup> sorted;
        std::exception_ptr error;
    };

    Outcome settle(std::uint32_t group, ContentClasses& classes, PairComparer& pairs,
                   Display* display) const;
    void record(std::uint32_t group, Outcome& outcome);
    void settledByWalk(std::uint32_t group);
    bool walkSettlesAhead();
    void work();
    void settleAhead(ContentClasses& classes, PairComparer& pairs);
    bool nextForWorker();
    bool farAhead(std::uint32_t group, int spare) const;
    bool sleeperHasRoom() const;

    const FileTable& table_;
    const ContentGroups& groups_;
    Display& display_;
    StopPolling walkDisplay_; // the walk's own reading stops per block
    Reading reading_;
    ReadingDirs dirs_; // shared by the walk and the workers
    ContentClasses walkClasses_;
    PairComparer walkPairs_;
    std::vector<std::uint64_t> bytesBefore_; // of the groups, in order
    Taken taken_;                            // the walk's own
    // Guarded by the pool's mutex:
    std::vector<Claim> claims_;       // per group
    std::vector<std::uint8_t> equal_; // per pair
    std::unordered_map<std::uint32_t, std::exception_ptr> errors_;
    std::map<std::uint32_t, std::unique_ptr<SortedGroup>> sorted_; // in group order
    std::uint32_t next_ = 0;                                       // the next group for a worker
    int walkAt_ = -1; // the last group the walk has reached
    std::uint32_t sleeperWants_ = UINT32_MAX;

    WorkerThreads workers_; // last: its threads use the members above
};

} // namespace zembra
