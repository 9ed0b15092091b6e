#pragma once

// After the scan, the files and directories it found are reached only through here: from
// "/" along the path the scan recorded, following no link in any component, and checked
// against what the scan recorded. A path that now leads somewhere else is no longer the
// scanned file, which is not an error: the file simply equals nothing and is not deleted.

#include "file_table.h"
#include "fs.h"

namespace zembra {

// Whether an open directory is the directory `d` that the scan entered. A directory has one
// place, so its identity alone shows it.
bool isScannedDir(const DirTable& dirs, std::uint32_t d, int fd);

// The directory `d` as the scan entered it. An empty handle when the path now leads through
// a link or to another directory; throws EInOutError when it cannot be opened (gone, access
// refused, ...).
fs::UniqueFd openScannedDir(const DirTable& dirs, std::uint32_t d);

// The entry's file, opened for reading without blocking on what it might have become. An
// empty handle when the path now leads through or to a link, to a FIFO, device or socket, or
// to a file other than the one scanned or changed since; throws EInOutError when the file is
// gone or cannot be read.
fs::UniqueFd openScannedFile(const FileTable& table, const FileRec& r);
// The same by the entry's name beneath `dirFd`, the entry's directory as the scan entered it
// (checked, held open by ScannedDirs); errors name the entry's full path.
fs::UniqueFd openScannedFileIn(int dirFd, const FileTable& table, const FileRec& r);

// Whether the entry's path, checked through its verified directory, still names the file
// the scan found, unchanged. Never throws.
bool stillScanned(const FileTable& table, const FileRec& r);

// Deletes the entry's file if it is still the one the scan found, unchanged, unlinking it
// from its verified directory. Returns whether it was deleted. Never throws.
bool removeScannedFile(const FileTable& table, const FileRec& r);

} // namespace zembra
