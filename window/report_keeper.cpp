/*
 * Gathers report lines in memory and writes them to a file created at the first removal; the first
 * I/O error is remembered and turns later appends, commits and syncs into no-ops.
 */
#include "report_keeper.h"

#include "report_sink.h"

#include <new>

namespace zembra::window {

void ReportKeeper::append(std::string_view line) {
    if (error_)
        return;
    pending_.append(line).append(kLineEnd);
}

void ReportKeeper::removing() {
    if (file_ || error_)
        return;
    try {
        file_.emplace(fs::KeptReport::create(dir_));
    } catch (const EInOutError& e) {
        fail(e);
    }
}

void ReportKeeper::commit() {
    // Lines from before the file existed are still pending, so the first commit after removing()
    // writes them too.
    if (!file_ || error_ || pending_.empty())
        return;
    try {
        file_->append(pending_);
        pending_.clear();
    } catch (const EInOutError& e) {
        fail(e);
    }
}

void ReportKeeper::sync() {
    commit();
    if (!file_ || error_)
        return;
    try {
        file_->sync();
    } catch (const EInOutError& e) {
        fail(e);
    }
}

void ReportKeeper::appendLast(std::string_view line) {
    append(line);
    sync();
}

std::optional<std::string> ReportKeeper::path() const {
    if (!file_)
        return std::nullopt;
    return file_->path();
}

void ReportKeeper::fail(const EInOutError& e) {
    // file_ stays as it was, so after a failed write path() still names the partial copy.
    error_ = e;
    pending_.clear();
    pending_.shrink_to_fit();
}

} // namespace zembra::window
