#pragma once

#include "display.h"
#include "exclusions.h"
#include "file_table.h"
#include "listing.h"

#include <string_view>

namespace zembra {

// One registered directory as the scan takes it: its path as typed, whether the duplicates
// found in it are to be removed, and whether its subdirectories are searched too.
struct ScanSlot {
    std::string_view dir = {};
    bool del = false;
    bool sub = false;
};

// What one scan of one registered directory needs. A relative `slot.dir` resolves against
// `base` (see fs::resolveAgainst). `exclusions`, when given, name what the user leaves out
// (exclusions.h), below the directory. `trash`, when given, recognises the trash
// directories, which a run that moves files to the trash does not enter: a trashed copy is
// never paired, nor kept in place of a real one. The display is told the count of files
// found after each one.
struct ScanRequest {
    std::string_view base = {};
    ScanSlot slot = {};
    const Exclusions* exclusions = nullptr;
    const fs::TrashDirRecognizer* trash = nullptr;
    Display& display;
};

// Scans one registered directory into the table, depth-first in listing order when
// `slot.sub` is set. Only regular files become entries; links, devices, FIFOs and sockets
// are skipped. The table is left in discovery order: call orderTable() after the last slot.
// Throws EInOutError when a directory cannot be entered.
//
// Any depth: the walk keeps its own stack, holds a bounded number of directories open and
// reopens a directory, checked to be the same one, when it needs it again.
void ScanDir(FileTable& table, const ScanRequest& request);

} // namespace zembra
