#pragma once

#include "display.h"
#include "exclusions.h"
#include "file_identity.h"
#include "fs.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zembra {

namespace fs {
class TrashDirRecognizer;
} // namespace fs

// What one directory lists, in listing order: its regular files with what the table records
// of them, and (when subdirectories are searched) the subdirectories to enter.
struct Listing {
    struct Item {
        std::uint64_t nameOff;
        std::uint8_t nameLen;
        bool isDir;
        bool racy; // its stat proves nothing: see statProvesNothing
        std::int32_t time;
        FileIdentity id;
    };
    std::string names;
    std::vector<Item> items;
    std::size_t dirs = 0;
    // Files under the temporary name of a run that ended midway: never entries, but told.
    std::vector<std::string> leftovers;

    std::string_view name(const Item& it) const { return {names.data() + it.nameOff, it.nameLen}; }
};

// Reads a whole listing and stats its files while the directory is open, so that the
// directory can be closed before the walk goes deeper. Entries that vanish or change kind
// meanwhile are passed over; a listing or a stat that fails otherwise throws EInOutError,
// so that no file is left out unseen. A display, when given, is kept alive through a long
// listing.
// `leaveOut`, when given, names subdirectories that are not to be entered. A file under a
// temporary name of the removal ways (temporary_name.h) is never an entry: whatever it holds
// is on its way out or is what a run that ended midway left, and pairing it could remove the
// only copy; the latter is listed among the leftovers. `exclusions`, when given, names entries
// to pass over, this directory's path below the registered one being `dir`: a file or
// directory they name is not even stat'ed where the listing tells its kind.
Listing readListing(fs::DirStream& stream, bool sub, Display* display = nullptr,
                    const fs::TrashDirRecognizer* leaveOut = nullptr,
                    const Exclusions* exclusions = nullptr, std::string_view dir = {});

} // namespace zembra
