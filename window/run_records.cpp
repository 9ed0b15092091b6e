/*
 * Collects a run's plan and removal events under one mutex, then replays them through a
 * ScriptReport into a string. The plan is stored first, events follow in call order, and the
 * ending is written last.
 */
#include "run_records.h"

#include "skip_reasons.h"

namespace zembra::window {

void RunRecords::planned(const SearchResult& found, const RemovalPlan& plan,
                         std::vector<int> unticked, RemovalAction way) {
    const std::lock_guard lock(mutex_);
    planned_ = true;
    way_ = way;
    pairs_ = found.pairs;
    plan_ = plan;
    unticked_ = std::move(unticked);
}

void RunRecords::removing(const RemovalStep& step) {
    const std::lock_guard lock(mutex_);
    events_.push_back({step, std::nullopt});
}

void RunRecords::left(int entry, const RemovalSkip& why) {
    const std::lock_guard lock(mutex_);
    // A file left has no removal pair, so keep is -1; way_ is the one planned() stored, which must
    // therefore come first.
    events_.push_back({{.keep = -1, .drop = entry, .way = way_}, why});
}

bool RunRecords::carriedOut() const {
    const std::lock_guard lock(mutex_);
    return planned_;
}

std::string RunRecords::records(tools::ReportFormat format, tools::ScriptReport::Ending how,
                                std::string_view error) const {
    // Held for the whole replay, so no event can join events_ while the loop walks it.
    const std::lock_guard lock(mutex_);
    std::string bytes;
    tools::ScriptReport report(
        format, [&bytes](std::string_view record) { bytes += record; }, RunOptions(mode_, way_));
    NullDisplay quiet;
    report.found(table_, {pairs_, plan_}, quiet, unticked_);
    for (const Event& e : events_) {
        if (e.left)
            report.left(table_, e.step.drop, *e.left, skipReasonText(*e.left));
        else
            report.removing(table_, e.step);
    }
    report.end(table_, how, error);
    return bytes;
}

} // namespace zembra::window
