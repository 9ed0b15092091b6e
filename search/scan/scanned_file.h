#pragma once

// After the scan, the files and directories it found are reached only through here: from
// "/" along the path the scan recorded, following no link in any component, and checked
// against what the scan recorded. A path that now leads somewhere else is no longer the
// scanned file, which is not an error: the file simply equals nothing and is not deleted.

#include "file_table.h"
#include "fs.h"
#include "own_changes.h"
#include "removal.h"

#include <string>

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

// A file as the removal pass holds it: the verified directory that holds its name, and the
// file itself as a descriptor that reads nothing, so that every step acts on this file and
// no other. Empty, with the reason, when the entry's path no longer names the scanned file.
struct HeldFile {
    fs::UniqueFd dir;
    fs::UniqueFd file;
    std::string name;
    FileIdentity now;
    RemovalSkip why{RemovalSkip::Reason::Changed};

    explicit operator bool() const { return static_cast<bool>(file); }
};

// Holds the entry's file, reached through its verified directory, if it is still the file
// the scan found, unchanged but for the run's own steps. Never throws.
HeldFile holdScannedFile(const FileTable& table, const FileRec& r, const OwnChanges& own);

// The held file opened for reading through its name, or an empty handle (errno set) when
// the name no longer leads to it.
fs::UniqueFd openHeldForReading(const HeldFile& held);

} // namespace zembra
