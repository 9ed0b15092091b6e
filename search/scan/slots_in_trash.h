#pragma once

#include "search_set.h"
#include "trash_dirs.h"

#include <optional>
#include <string>
#include <string_view>

namespace zembra {

// What a run must not scan: a registered directory that is a trash directory or lies inside
// one (fs::TrashDirRecognizer). What lies there is on its way out, may be the only copy of a
// file, and is described by a .trashinfo that a removal from there would leave behind.
inline constexpr std::string_view kInTrashMessage = "ごみ箱の中のディレクトリーは検索できません！";

struct SlotInTrash {
    int slot = 0;
    std::string path; // the directory's physical path
};

// The first slot of the set whose directory is, or lies inside, a trash directory; nothing
// when none does. Each front end asks this before a run and refuses to start it. Relative
// paths resolve against `base`; a directory that cannot be opened is left to the scan, which
// says why. Opens the directories and their parents, reads no listing.
std::optional<SlotInTrash> firstSlotInTrash(const SearchSet& set, std::string_view base,
                                            const fs::TrashDirRecognizer& trashDirs);
std::optional<SlotInTrash> firstSlotInTrash(const SearchSet& set, std::string_view base);

} // namespace zembra
