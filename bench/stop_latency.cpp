// Measures how soon a run ends after a stop is asked for, at each stage of the run: the time
// from the request to the moment runSearch has returned, threads joined and all.
//
//   bench-stop-latency [--mode name|date|strict|content] [--runs N] TREE
//
// A first run without a stop times the stages of a run over TREE (with subdirectories):
// the scan, the ordering, the finding of the groups to compare (strict), the pair walk.
// Then, for each stage, N runs ask for a stop halfway through it (half its length after it
// began in that run), from another thread, as a window's stop button would, and the table
// gives the stage each request met and the time to the end of the run (median, largest).

#include "io_error.h"
#include "run.h"
#include "stop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "usage: bench-stop-latency [--mode name|date|strict|content] [--runs N] TREE\n";

enum Stage { kScan, kOrder, kGroups, kWalk, kDone, kStages };
constexpr const char* kStageNames[] = {"scan", "ordering", "group finding", "pair walk", "ended"};

// Follows the run's stage from what the search reports, and answers the stop request.
class StageDisplay : public zembra::NullDisplay {
  public:
    std::atomic<int> stage{kScan};
    std::atomic<bool> stop{false};
    Clock::time_point startedAt[kStages];

    void scanEnded() override { enter(kOrder); }
    void setProgressRange(int, int) override { enter(kGroups); }
    void repaint() override {
        if (stage.load() < kWalk)
            enter(kWalk);
    }
    bool stopRequested() const override { return stop.load(std::memory_order_relaxed); }

    void enter(Stage s) {
        startedAt[s] = Clock::now();
        stage.store(s);
    }
};

struct Options {
    zembra::CheckMode mode = zembra::CheckMode::Name;
    int runs = 3;
    const char* tree = nullptr;
};

std::optional<int> parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        const bool hasValue = i + 1 < argc;
        if (a == "--mode" && hasValue) {
            const std::string_view m = argv[++i];
            if (m == "name")
                o.mode = zembra::CheckMode::Name;
            else if (m == "date")
                o.mode = zembra::CheckMode::Date;
            else if (m == "strict")
                o.mode = zembra::CheckMode::Strict;
            else if (m == "content")
                o.mode = zembra::CheckMode::Content;
            else
                return std::fputs(kUsage, stderr), 2;
        } else if (a == "--runs" && hasValue) {
            o.runs = std::atoi(argv[++i]);
            if (o.runs < 1)
                return std::fputs(kUsage, stderr), 2;
        } else if (a.starts_with("-") || o.tree != nullptr) {
            return std::fputs(kUsage, stderr), 2;
        } else {
            o.tree = argv[i];
        }
    }
    if (o.tree == nullptr)
        return std::fputs(kUsage, stderr), 2;
    return std::nullopt;
}

struct Outcome {
    bool stopped = false;
    Stage met = kDone; // the stage the request met
    double latencyMs = 0;
    double runS = 0;
};

// When to ask for a stop: `after` the given stage has begun.
struct Request {
    Stage stage;
    Clock::duration after;
};

// One run, with a stop asked for when given. `display` keeps the stage times.
Outcome runOnce(const Options& o, std::optional<Request> request, StageDisplay& display) {
    zembra::SearchSet set;
    set.add(o.tree, false, true);
    zembra::FileTable table;
    const Clock::time_point start = Clock::now();
    display.enter(kScan);
    Clock::time_point askedAt{};
    std::atomic<int> met{kDone};
    std::thread asker;
    std::atomic<bool> finished{false};
    if (request)
        asker = std::thread([&] {
            while (!finished.load() && display.stage.load() < request->stage)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            const Clock::time_point at = Clock::now() + request->after;
            while (!finished.load() && Clock::now() < at)
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            if (finished.load())
                return;
            met = display.stage.load();
            askedAt = Clock::now();
            display.stop = true;
        });
    Outcome out;
    try {
        zembra::searchAndRemove(set, table, o.mode, "", display);
    } catch (const zembra::RunStopped&) {
        out.stopped = true;
    }
    const Clock::time_point end = Clock::now();
    finished = true;
    if (asker.joinable())
        asker.join();
    display.enter(kDone);
    out.runS = std::chrono::duration<double>(end - start).count();
    if (out.stopped) {
        out.met = static_cast<Stage>(met.load());
        out.latencyMs = std::chrono::duration<double, std::milli>(end - askedAt).count();
    }
    return out;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (const std::optional<int> code = parseArgs(argc, argv, o))
        return *code;
    try {
        StageDisplay timing;
        const Clock::time_point start = Clock::now();
        const Outcome whole = runOnce(o, std::nullopt, timing);
        std::printf("run without a stop: %.3f s;", whole.runS);
        for (int s = kScan; s < kDone; ++s)
            std::printf(" %s from %.3f s", kStageNames[s],
                        std::chrono::duration<double>(timing.startedAt[s] - start).count());
        std::printf(
            "\n\n| stage | its length s | stop asked after s | stage met | runs | median ms "
            "| largest ms |\n|---|--:|--:|---|--:|--:|--:|\n");
        for (int s = kScan; s < kDone; ++s) {
            const Clock::duration length = timing.startedAt[s + 1] - timing.startedAt[s];
            if (length < std::chrono::milliseconds(1))
                continue; // a stage this mode hardly has
            const Request request{static_cast<Stage>(s), length / 2};
            std::vector<double> latencies;
            std::string met;
            for (int r = 0; r < o.runs; ++r) {
                StageDisplay display;
                const Outcome out = runOnce(o, request, display);
                const std::string seen = out.stopped ? kStageNames[out.met] : "ended first";
                if (met.find(seen) == std::string::npos)
                    met += (met.empty() ? "" : ", ") + seen;
                if (out.stopped)
                    latencies.push_back(out.latencyMs);
            }
            std::sort(latencies.begin(), latencies.end());
            const double median = latencies.empty() ? 0 : latencies[latencies.size() / 2];
            const double largest = latencies.empty() ? 0 : latencies.back();
            std::printf("| %s | %.3f | %.3f | %s | %zu | %.1f | %.1f |\n", kStageNames[s],
                        std::chrono::duration<double>(length).count(),
                        std::chrono::duration<double>(request.after).count(), met.c_str(),
                        latencies.size(), median, largest);
        }
        return 0;
    } catch (const zembra::EInOutError& e) {
        std::fprintf(stderr, "bench-stop-latency: %s.\n", e.what());
        return 1;
    }
}
