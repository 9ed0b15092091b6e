#include "kept_reports.h"

#include "io_error.h"
#include "path_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace zembra::fs {

namespace {

constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr std::string_view kPrefix = "report-";
constexpr std::string_view kSuffix = ".log";

bool isAbsolute(const char* path) {
    return path != nullptr && path[0] == '/';
}

std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    if (isAbsolute(home))
        return home;
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buf.data(), buf.size(), &found) != 0 || found == nullptr ||
        !isAbsolute(found->pw_dir))
        return {};
    return found->pw_dir;
}

std::string parentOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

bool ownedByUser(int fd) {
    struct stat st {};
    return statOpenFile(fd, st) && st.st_uid == ::geteuid();
}

// `path` as a directory, made (0700) with whatever of it is missing, each missing part only in
// a directory of the user's own; an empty handle, errno set, when it cannot be.
UniqueFd openOrMakeDirs(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), kWalkFlags));
    if (fd || errno != ENOENT || path == "/")
        return fd;
    UniqueFd parent = openOrMakeDirs(parentOf(path));
    if (!parent)
        return parent;
    if (!ownedByUser(parent.get())) {
        errno = EACCES;
        return UniqueFd();
    }
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (::mkdirat(parent.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
        return UniqueFd();
    return UniqueFd(::openat(parent.get(), name.c_str(), kWalkFlags));
}

bool isReportName(std::string_view name) {
    return name.size() > kPrefix.size() + kSuffix.size() && name.starts_with(kPrefix) &&
           name.ends_with(kSuffix);
}

// Takes the oldest reports away until `room` more fit within the bound. Their names begin with
// the time they were made, so the oldest sort first.
void dropOldest(int dirFd, std::size_t room) {
    std::vector<std::string> names;
    DirStream listing(UniqueFd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    for (const dirent* e = listing.next(); e != nullptr; e = listing.next())
        if (isReportName(e->d_name) && e->d_type == DT_REG)
            names.emplace_back(e->d_name);
    std::sort(names.begin(), names.end());
    const std::size_t keep = KeptReport::kKept > room ? KeptReport::kKept - room : 0;
    for (std::size_t i = 0; i + keep < names.size(); ++i)
        ::unlinkat(dirFd, names[i].c_str(), 0);
}

std::string reportName(int attempt) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string name = std::string(kPrefix) + stamp + "-" + std::to_string(::getpid());
    if (attempt > 0)
        name += "-" + std::to_string(attempt + 1);
    return name + std::string(kSuffix);
}

} // namespace

std::string keptReportsDir() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (isAbsolute(state))
        return childPath(state, "zembra");
    const std::string home = homeDirectory();
    return home.empty() ? std::string() : childPath(home, ".local/state/zembra");
}

KeptReport KeptReport::create(const std::string& dir) {
    if (dir.empty())
        throw EInOutError(ENOENT);
    UniqueFd parent = openOrMakeDirs(parentOf(dir));
    if (!parent)
        throw EInOutError(errno, parentOf(dir));
    const std::string name = dir.substr(dir.find_last_of('/') + 1);
    if (ownedByUser(parent.get()))
        ::mkdirat(parent.get(), name.c_str(), 0700);
    UniqueFd reports(
        ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!reports)
        throw EInOutError(errno, dir);
    if (!ownedByUser(reports.get()))
        throw EInOutError(EACCES, dir);
    dropOldest(reports.get(), 1);
    for (int attempt = 0;; ++attempt) {
        const std::string file = reportName(attempt);
        UniqueFd fd(::openat(reports.get(), file.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd)
            return KeptReport(std::move(fd), childPath(dir, file));
        if (errno != EEXIST || attempt > 100)
            throw EInOutError(errno, childPath(dir, file));
    }
}

void KeptReport::append(std::string_view bytes) {
    if (!writeAll(fd_.get(), bytes) || ::fdatasync(fd_.get()) != 0)
        throw EInOutError(errno, path_);
}

bool entryExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace zembra::fs
