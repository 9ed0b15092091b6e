/*
 * Resolves the registered directories in slot order and returns the first whose physical path the
 * recognizer places in a trash directory.
 */
#include "slots_in_trash.h"

#include "fs.h"
#include "io_error.h"

namespace zembra {

std::optional<SlotInTrash> firstSlotInTrash(const SearchSet& set, std::string_view base,
                                            const fs::TrashDirRecognizer& trashDirs) {
    for (int i = 0; i < set.DirCount; ++i) {
        std::string physical;
        try {
            physical = fs::resolveDirectory(base, set.DirList[i]);
        } catch (const EInOutError&) {
            continue;
        }
        // The physical path is tested because the typed one may reach a trash directory through a
        // link.
        if (trashDirs.holds(physical))
            return SlotInTrash{i, std::move(physical)};
    }
    return std::nullopt;
}

std::optional<SlotInTrash> firstSlotInTrash(const SearchSet& set, std::string_view base) {
    return firstSlotInTrash(set, base, fs::TrashDirRecognizer());
}

} // namespace zembra
