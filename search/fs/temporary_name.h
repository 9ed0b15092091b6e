#pragma once

// The one form of every temporary name the removal ways give a file: ".zembra-PID-N", where
// PID is the process that made it and N counts from 0. A file stands under such a name in
// its own directory only for the moment between a removal's first step and its line on
// record; one found there by a later run is what a run that ended midway (killed, its
// machine stopped) left, and that file may exist nowhere else.

#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

namespace zembra::fs {

// The temporary name number `n` of this process.
std::string temporaryName(int n);

// The process that made a temporary name, or nothing when `name` does not have that form.
std::optional<pid_t> temporaryNameOwner(std::string_view name);

// Whether a file `file` under a temporary name of process `pid` is a leftover of this user's
// to tell: the file is this user's, and `pid` is no live ZEMBRA of this user that was already
// running when the file got its name (a process number used again since is another process).
// A ZEMBRA is a process whose command name begins "zembra". This process makes its temporary
// names only while it removes, never while it scans, so one of its own names met by a scan is
// a leftover too. Where the system does not say what a live process is, it is taken to be a
// ZEMBRA of this user's, and the file not a leftover.
bool isOwnLeftover(pid_t pid, const struct stat& file);

} // namespace zembra::fs
