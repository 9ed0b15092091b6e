#pragma once

#include "io_error.h"
#include "kept_reports.h"

#include <optional>
#include <string>
#include <string_view>

namespace zembra::window {

// A copy of a run's report, the log's bytes, kept in the reports directory as the run goes
// (with the removal options on), so that the record of what went outlives the pane: a quit,
// 初期化 or a signal takes only the pane. Made with the run's first removal; from then on each
// sync point of the report puts its lines on the disk before the removals they record go.
// A copy that cannot be made or written stops being kept, and says why, without holding up the
// run: the pane is the report, this its spare.
class ReportKeeper {
  public:
    explicit ReportKeeper(std::string dir) : dir_(std::move(dir)) {}

    // From the run's thread: a report line, a removal about to be made final, a commit point
    // (the lines written), a sync point (the lines on the disk, before the removals they
    // record are made final: once for a batch of them).
    void append(std::string_view line);
    void removing();
    void commit();
    void sync();

    // From the window's thread once the run has ended: a last line (the stop), kept at once.
    void appendLast(std::string_view line);
    // Where the copy is, once made; why there is none, when it failed.
    std::optional<std::string> path() const;
    const std::optional<EInOutError>& error() const { return error_; }

  private:
    void fail(const EInOutError& e);

    std::string dir_;
    std::string pending_; // lines not yet on the disk
    std::optional<fs::KeptReport> file_;
    std::optional<EInOutError> error_;
};

} // namespace zembra::window
