#pragma once

// A look at a scanned file for a front end that shows it: its first bytes, never more than
// asked for, and its owner, read only while the file is the one the scan found. The file is
// reached as the removal pass reaches it (scanned_file.h): its directory checked against the
// scan, then its name beneath it, no link followed, its identity checked before a byte is
// read and again after. Nothing is written.

#include "file_table.h"

#include <cstddef>
#include <string>
#include <sys/types.h>

namespace zembra {

struct FilePeek {
    enum class State : std::uint8_t {
        Read,    // the file is the scanned one: `head` holds its first bytes
        Changed, // it is not, or no longer: nothing is read
        Failed,  // it could not be opened or read: `error` says why
    };
    State state = State::Changed;
    int error = 0;
    std::string head;
    bool whole = false; // `head` is the whole file
    uid_t owner = 0;
};

// The first `limit` bytes of the entry's file at most.
FilePeek peekScannedFile(const FileTable& table, const FileRec& r, std::size_t limit);

} // namespace zembra
