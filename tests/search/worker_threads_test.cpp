// The pool of worker threads that lists and compares ahead of the walk: whatever a worker
// meets, the walk gets its answers and the pool ends.

#include "alloc_failure.h"
#include "run.h"
#include "stop.h"
#include "tree_fixture.h"
#include "tree_listing.h"
#include "worker_resources.h"
#include "worker_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <new>
#include <optional>
#include <thread>

namespace zembra {
namespace {

using test::FileToCreate;
using test::ScannedTree;

// Memory runs out while the listing of a tree starts its threads, after the first has
// started: it goes on with the threads it has, and ends, with no thread left waiting.
TEST(WorkerThreads, AListingThatRunsOutOfMemoryWhileStartingItsThreadsStillEnds) {
    test::TempDir tmp;
    test::makeTree(tmp.path(), {{"a/f", ""}, {"b/g", ""}, {"c/h", ""}});
    for (std::size_t allowed = 0; allowed < 12; ++allowed) {
        SCOPED_TRACE(allowed);
        NullDisplay display;
        fs::UniqueFd root = fs::openDirectory(tmp.path());
        test::failAllocationsAfter(allowed);
        try {
            TreeListing tree({.sub = true}, std::move(root), {4, 8, 8}, display, display);
            test::stopFailingAllocations();
        } catch (const std::bad_alloc&) {
            test::stopFailingAllocations();
        }
    }
}

// A run that the user stops, and a pool whose owner is done (the walk ended, or met an
// error), both end a worker at its next block: what it was reading is needed by nobody.
TEST(WorkerThreads, AWorkerStopsAtItsNextBlockWhenThePoolOrTheRunStops) {
    class Stoppable : public NullDisplay {
      public:
        std::atomic<bool> stop{false};
        bool stopRequested() const override { return stop; }
    };
    for (const bool byTheRun : {false, true}) {
        SCOPED_TRACE(byTheRun ? "the run stops" : "the pool stops");
        Stoppable run;
        std::atomic<long> blocks{0};
        std::atomic<bool> stopped{false};
        std::optional<WorkerThreads> pool;
        pool.emplace(
            1,
            [&] {
                try {
                    for (;;) { // a group far bigger than any test would read
                        ++blocks;
                        pool->workerDisplay().keepAlive();
                    }
                } catch (const RunStopped&) {
                    stopped = true;
                }
            },
            run);
        pool->start(1);
        while (blocks < 10)
            std::this_thread::yield();
        if (byTheRun) {
            run.stop = true;
            while (!stopped)
                std::this_thread::yield();
        }
        pool.reset(); // returns only once its thread has ended
        EXPECT_TRUE(stopped);
    }
}

// Holds the walk after its first base, while the workers start on the groups ahead, until a
// worker has failed twice: once in settling the group it claimed, once in recording that.
class WaitsForAFailedWorker : public NullDisplay {
  public:
    void repaint() override {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (test::failedAllocations() < 2 && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
    }
};

// A worker that cannot record what it found gives its group back: the walk settles it
// itself instead of waiting for it for ever, and pairs as it always does.
TEST(WorkerThreads, AGroupWhoseWorkerFailedToRecordItIsSettledByTheWalk) {
    if (fs::usableCores() < 2)
        GTEST_SKIP() << "on one core the walk compares alone: no worker to fail";
    std::vector<FileToCreate> files;
    std::vector<std::pair<int, int>> expected;
    for (int n = 0; n < 12; ++n) {
        const std::string name = "a" + std::to_string(10 + n);
        files.push_back({"d0/" + name, "same " + name});
        files.push_back({"d1/" + name, "same " + name});
        expected.emplace_back(2 * n, 2 * n + 1);
    }
    ScannedTree tree(files);
    WaitsForAFailedWorker display;

    test::failAllocationsOnOtherThreads();
    std::vector<Pair> pairs;
    try {
        pairs = findPairs(tree.table, comparisonMode(CheckMode::Strict), display);
    } catch (...) {
        test::stopFailingAllocations();
        throw;
    }
    test::stopFailingAllocations();

    std::vector<std::pair<int, int>> got;
    for (const Pair& p : pairs)
        got.emplace_back(p.base, p.partner);
    EXPECT_EQ(got, expected);
}

} // namespace
} // namespace zembra
