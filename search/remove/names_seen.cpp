/*
 * Counts, by device and inode, the distinct paths the scan holds for each file to be dropped, then
 * weighs that count against the open file's current link count.
 */
#include "names_seen.h"

#include "fs.h"

#include <string>
#include <sys/stat.h>
#include <unordered_set>

namespace zembra {

NamesSeen::NamesSeen(const FileTable& table, const RemovalPlan& plan) {
    // Seeded with zero so that the loop below builds full paths for dropped files only.
    for (int entry : plan.dropped())
        seen_.emplace(Key{table[entry].id.dev, table[entry].id.ino}, 0);
    std::unordered_map<Key, std::unordered_set<std::string>, KeyHash> paths;
    for (int i = 0; i < table.FileCount(); ++i) {
        const Key key{table[i].id.dev, table[i].id.ino};
        if (seen_.contains(key))
            paths[key].insert(table.FullPath(table[i]));
    }
    for (auto& [key, names] : paths)
        seen_[key] = names.size();
}

bool NamesSeen::namesOutsideTheScan(const FileTable& table, const RemovalStep& step,
                                    const HeldFile& victim) const {
    if (step.way != RemovalAction::Delete && step.way != RemovalAction::Trash)
        return false;
    struct stat st;
    if (!fs::statOpenFile(victim.file.get(), st))
        return false; // the step checks the file again, and says why it cannot
    const auto seen = seen_.find({table[step.drop].id.dev, table[step.drop].id.ino});
    // With two paths seen, a link count of 3 gives true and 2 gives false; a file the plan does
    // not drop gives false.
    return seen != seen_.end() && st.st_nlink > seen->second;
}

} // namespace zembra
