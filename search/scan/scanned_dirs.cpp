#include "scanned_dirs.h"

#include "scanned_file.h"

#include <algorithm>
#include <fcntl.h>
#include <unistd.h>

namespace zembra {

ScannedDirs::ScannedDirs(const FileTable& table, std::size_t capacity)
    : table_(table), capacity_(std::min(capacity, table.dirs.size())),
      fds_(capacity_ > 0 ? std::make_unique<std::atomic<int>[]>(table.dirs.size()) : nullptr) {
    for (std::size_t d = 0; capacity_ > 0 && d < table.dirs.size(); ++d)
        fds_[d].store(kNotYet, std::memory_order_relaxed);
}

ScannedDirs::~ScannedDirs() {
    for (std::size_t d = 0; capacity_ > 0 && d < table_.dirs.size(); ++d)
        if (const int fd = fds_[d].load(std::memory_order_relaxed); fd >= 0)
            fs::UniqueFd{fd}; // held since it was first needed; closed here
}

fs::UniqueFd ScannedDirs::openFile(const FileRec& r) {
    const int dir = held(r.dir);
    if (dir < 0)
        return openScannedFile(table_, r);
    return openScannedFileIn(dir, table_, r);
}

// The directory's held descriptor, opening it on first need; -1 when it is not held.
int ScannedDirs::held(std::uint32_t d) {
    if (capacity_ == 0)
        return kNotHeld;
    int fd = fds_[d].load(std::memory_order_acquire);
    if (fd != kNotYet || count_.load(std::memory_order_relaxed) >= capacity_)
        return fd >= 0 ? fd : kNotHeld;
    // A path that only leads through the directory: its files are opened with their own
    // rights, as from "/", whether the directory may be listed or not.
    fs::UniqueFd opened =
        fs::openNoLinks(AT_FDCWD, table_.dirs.path(d), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!opened)
        return kNotHeld; // the open from "/" meets whatever stands in the way
    const int mine = isScannedDir(table_.dirs, d, opened.get()) ? opened.get() : kNotHeld;
    int expected = kNotYet;
    if (!fds_[d].compare_exchange_strong(expected, mine, std::memory_order_acq_rel))
        return expected >= 0 ? expected : kNotHeld; // another thread was first
    if (mine >= 0) {
        count_.fetch_add(1, std::memory_order_relaxed);
        opened.release(); // closed with the others when the pass ends
    }
    return mine;
}

fs::UniqueFd openScannedFile(const FileTable& table, const FileRec& r, ScannedDirs* dirs) {
    return dirs != nullptr ? dirs->openFile(r) : openScannedFile(table, r);
}

std::size_t dirsTheFileLimitAllows(std::size_t threads, std::size_t perThread) {
    constexpr std::size_t kSpare = 64;
    // Beyond this, held directories would cost the kernel more than their lookups save.
    constexpr std::size_t kMost = 65536;
    const std::size_t limit = fs::openFileLimit().value_or(0);
    const std::size_t used = threads * perThread + kSpare;
    return limit > used ? std::min(limit - used, kMost) : 0;
}

} // namespace zembra
