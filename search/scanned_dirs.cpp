#include "scanned_dirs.h"

#include "scanned_file.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/resource.h>

namespace zembra {

ScannedDirs::ScannedDirs(const FileTable& table, std::size_t capacity)
    : table_(table), capacity_(capacity) {}

fs::UniqueFd ScannedDirs::openFile(const FileRec& r) {
    const Held at = dir(r.dir);
    if (!at)
        return openScannedFile(table_, r);
    return openScannedFileIn(at->get(), table_, r);
}

ScannedDirs::Held ScannedDirs::dir(std::uint32_t d) {
    if (capacity_ == 0)
        return nullptr;
    {
        std::lock_guard lock(mutex_);
        if (const auto at = held_.find(d); at != held_.end())
            return at->second;
    }
    // A path that only leads through the directory: its files are opened with their own
    // rights, as from "/", whether the directory may be listed or not.
    fs::UniqueFd fd =
        fs::openNoLinks(AT_FDCWD, table_.dirs.path(d), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!fd || !isScannedDir(table_.dirs, d, fd.get()))
        return nullptr;
    auto held = std::make_shared<const fs::UniqueFd>(std::move(fd));
    std::lock_guard lock(mutex_);
    if (held_.size() >= capacity_)
        held_.clear(); // a reader that holds one keeps it until it is done
    return held_.emplace(d, std::move(held)).first->second;
}

fs::UniqueFd openScannedFile(const FileTable& table, const FileRec& r, ScannedDirs* dirs) {
    return dirs != nullptr ? dirs->openFile(r) : openScannedFile(table, r);
}

std::size_t dirsTheFileLimitAllows(std::size_t threads, std::size_t perThread) {
    constexpr std::size_t kSpare = 64;
    // Beyond this, held directories would cost the kernel more than their lookups save.
    constexpr std::size_t kMost = 65536;
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0)
        return 0;
    const std::size_t limit =
        files.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<std::size_t>(files.rlim_cur);
    const std::size_t used = threads * perThread + kSpare;
    return limit > used ? std::min(limit - used, kMost) : 0;
}

} // namespace zembra
