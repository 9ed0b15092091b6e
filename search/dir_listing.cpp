/*
 * Resolves a directory to its physical path and lists its subdirectories, each through a
 * descriptor that closes itself.
 */
#include "dir_listing.h"

#include "fs.h"
#include "io_error.h"

#include <algorithm>
#include <cerrno>

namespace zembra {

std::string resolveDirectory(std::string_view base, std::string_view path) {
    std::string full = fs::resolveAgainst(base, path);
    // Opened first so that a missing directory throws; physicalPath alone would fall back to the
    // text.
    fs::UniqueFd fd = fs::openDirectory(full);
    return fs::physicalPath(fd.get(), full);
}

std::vector<std::string> listSubdirectories(std::string_view dir) {
    fs::DirStream listing(fs::openDirectory(std::string(dir)));
    std::vector<std::string> names;
    while (const dirent* e = listing.next()) {
        if (fs::entryType(listing.fd(), *e) == DT_DIR)
            names.emplace_back(e->d_name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace zembra
