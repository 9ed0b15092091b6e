#pragma once

// Where the window keeps a copy of each report that records removals, so that neither a
// quit, 初期化 nor a signal loses the only record of what went: $XDG_STATE_HOME/zembra, else
// ~/.local/state/zembra, the newest reports only.

#include "fs.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace zembra::fs {

// The directory the reports are kept in; empty when the user has no home to keep them in.
std::string keptReportsDir();

// One report kept as it goes: what is appended is written at once and on the disk once synced.
class KeptReport {
  public:
    // How many reports the directory keeps: the oldest beyond go as a new one is made.
    static constexpr std::size_t kKept = 50;

    // A new report file in `dir` (0600, never over another), the directory made first where
    // it is missing: 0700, each missing part only in a directory of the user's own, so that
    // root with another user's $HOME makes nothing there; the directory itself must be the
    // user's own. Throws EInOutError when it cannot be made, with the path that failed.
    static KeptReport create(const std::string& dir);

    // Writes `bytes` at the end. Throws EInOutError.
    void append(std::string_view bytes);
    // Puts what was written on the disk (fdatasync). Throws EInOutError.
    void sync();
    const std::string& path() const { return path_; }

  private:
    KeptReport(UniqueFd fd, std::string path) : fd_(std::move(fd)), path_(std::move(path)) {}

    UniqueFd fd_;
    std::string path_;
};

// Whether anything is at `path` (a link counts as itself).
bool entryExists(const std::string& path);

} // namespace zembra::fs
