#pragma once

#include "display.h"
#include "exclusions.h"
#include "file_table.h"
#include "listing.h"

#include <string_view>

namespace zembra {

// Scans one registered directory into the table, depth-first in listing order when `sub`
// is set. Only regular files become entries; links, devices, FIFOs and sockets are
// skipped. A relative `dir` resolves against `base` (see fs::resolveAgainst). The display
// is told the count of files found after each one. The table is left in discovery order: call
// orderTable() after the last slot. Throws EInOutError when a directory cannot be entered.
//
// Any depth: the walk keeps its own stack, holds a bounded number of directories open and
// reopens a directory, checked to be the same one, when it needs it again.
//
// `leaveOut`, when given, recognises the trash directories, which a run that moves files to
// the trash does not enter: a trashed copy is never paired, nor kept in place of a real one.
// `exclusions`, when given, name what the user leaves out (exclusions.h), below `dir`.
void ScanDir(FileTable& table, std::string_view base, std::string_view dir, bool del, bool sub,
             Display& display, const fs::TrashDirRecognizer* leaveOut = nullptr,
             const Exclusions* exclusions = nullptr);

} // namespace zembra
