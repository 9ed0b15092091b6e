#include "reading_dirs.h"

#include "io_error.h"
#include "scanned_file.h"
#include "stop.h"
#include "worker_resources.h"

#include <algorithm>
#include <fcntl.h>

namespace zembra {

namespace {
// A path that only leads through the directory: its files are opened with their own rights,
// as from "/", whether the directory may be listed or not.
constexpr int kDirFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
// Descriptors the process holds besides the directories, and the files a thread reads.
constexpr std::size_t kRoomBesides = 128;
} // namespace

ReadingDirs::ReadingDirs(const FileTable& table, const ContentGroups& groups, std::size_t capacity,
                         Display& display)
    : table_(table), capacity_(capacity) {
    if (capacity_ == 0)
        return;
    // Grown once for all it may hold, before the first is opened: each growth of a table
    // that another thread shares waits for the kernel's grace period.
    fs::reserveDescriptors(std::min(capacity_, table.dirs.size()) + kRoomBesides);
    fds_.assign(table.dirs.size(), kNotYet);
    for (std::uint32_t g = 0, tick = 0; g < groups.count() && held_ < capacity_; ++g) {
        for (const int entry : groups.members(g)) {
            if (fds_[table[entry].dir] == kNotYet)
                hold(table[entry].dir);
            if (++tick % 1024 == 0)
                keepAliveOrStop(display);
        }
    }
}

ReadingDirs::~ReadingDirs() {
    for (const int fd : fds_)
        if (fd >= 0)
            fs::UniqueFd{fd}; // held since the pass began; closed here
}

// Holds the directory and those of its ancestors not asked for yet, each opened beneath its
// parent where that is held (one name to look up), else from "/"; no link followed, each
// checked. A chain longer than the room left holds the directory alone.
void ReadingDirs::hold(std::uint32_t d) {
    if (held_ >= capacity_)
        return;
    std::vector<std::uint32_t> chain; // d, then its ancestors not asked for yet
    for (std::uint32_t a = d; a != DirTable::kNoParent && fds_[a] == kNotYet;
         a = table_.dirs[a].parent)
        chain.push_back(a);
    if (chain.size() > capacity_ - held_)
        chain.resize(1);
    for (auto at = chain.rbegin(); at != chain.rend(); ++at)
        fds_[*at] = openChecked(*at);
}

int ReadingDirs::openChecked(std::uint32_t d) {
    const std::uint32_t parent = table_.dirs[d].parent;
    const int at = parent == DirTable::kNoParent ? kNotHeld : fds_[parent];
    fs::UniqueFd opened = at >= 0 ? fs::openNoLinks(at, table_.dirs.name(d), kDirFlags)
                                  : fs::openNoLinks(AT_FDCWD, table_.dirs.path(d), kDirFlags);
    // A directory that cannot be had as scanned is left to the open from "/", which meets
    // whatever stands in the way.
    bool scanned = false;
    try {
        scanned = opened && isScannedDir(table_.dirs, d, opened.get());
    } catch (const EInOutError&) {
    }
    if (!scanned)
        return kNotHeld;
    ++held_;
    return opened.release(); // closed with the others when the pass ends
}

fs::UniqueFd ReadingDirs::openFile(const FileRec& r) const {
    const int dir = fds_.empty() ? kNotHeld : fds_[r.dir];
    if (dir < 0)
        return openScannedFile(table_, r);
    return openScannedFileIn(dir, table_, r);
}

fs::UniqueFd openScannedFile(const FileTable& table, const FileRec& r, const ReadingDirs* dirs) {
    return dirs != nullptr ? dirs->openFile(r) : openScannedFile(table, r);
}

} // namespace zembra
