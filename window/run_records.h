#pragma once

// What became of the files of a run from the window, kept as zembra-run --format csv|json
// records it (script_report.h), for the window to save after the run: the files that stay, then
// each removal as the pass put it on record, and each planned removal that did not happen, in
// the order they came. The run's thread tells the removals as they come; the window's thread
// reads the records once the run has ended.

#include "removal.h"
#include "run.h"
#include "run_options.h"
#include "script_report.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zembra::window {

class RunRecords {
  public:
    // `table` stays as it is as long as the records are read.
    RunRecords(const FileTable& table, CheckMode mode) : table_(table), mode_(mode) {}

    // The plan the pass carries out `way`, and the files the user unticked (table order).
    void planned(const SearchResult& found, const RemovalPlan& plan, std::vector<int> unticked,
                 RemovalAction way);
    // From the pass, on the run's thread: a removal about to be made final, one not made.
    void removing(const RemovalStep& step);
    void left(int entry, const RemovalSkip& why);

    // Whether the run carried out a plan, and its records, the run ended `how`.
    bool carriedOut() const;
    std::string records(tools::ReportFormat format, tools::ScriptReport::Ending how,
                        std::string_view error = {}) const;

  private:
    struct Event {
        RemovalStep step;                // the removal, or for a file left: its entry as drop
        std::optional<RemovalSkip> left; // why it was left
    };

    const FileTable& table_;
    CheckMode mode_;
    mutable std::mutex mutex_;
    bool planned_ = false;
    RemovalAction way_ = RemovalAction::Delete;
    std::vector<Pair> pairs_;
    RemovalPlan plan_;
    std::vector<int> unticked_;
    std::vector<Event> events_;
};

} // namespace zembra::window
