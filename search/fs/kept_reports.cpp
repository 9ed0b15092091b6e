#include "kept_reports.h"

#include "io_error.h"
#include "path_text.h"
#include "user_dirs.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace zembra::fs {

namespace {

constexpr std::string_view kPrefix = "report-";
constexpr std::string_view kSuffix = ".log";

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

// Why `path` could not be opened: a directory missing where it was not made, because the
// directory above it is not the user's own, is a refusal, not a missing file.
EInOutError refusal(const std::string& path, uid_t uid) {
    const int error = errno;
    if (error != ENOENT)
        return EInOutError(error, path);
    std::string above = path;
    UniqueFd existing;
    while (!existing && above != "/") {
        above = parentOf(above);
        existing = UniqueFd(::open(above.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    }
    return existing && !ownedBy(existing.get(), uid) ? EInOutError(EACCES, above)
                                                     : EInOutError(error, path);
}

} // namespace

std::string keptReportsDir() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (isAbsolutePath(state))
        return childPath(state, "zembra");
    const std::string home = homeDirectory();
    return home.empty() ? std::string() : childPath(home, ".local/state/zembra");
}

KeptReport KeptReport::create(const std::string& dir) {
    if (dir.empty())
        throw EInOutError(ENOENT);
    const uid_t uid = ::geteuid();
    UniqueFd parent = makeDirs(parentOf(dir), uid);
    if (!parent)
        throw refusal(parentOf(dir), uid);
    const std::string name = dir.substr(dir.find_last_of('/') + 1);
    makeDirIfOwned(parent.get(), name.c_str(), uid);
    UniqueFd reports(
        ::openat(parent.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!reports)
        throw refusal(dir, uid);
    if (!ownedBy(reports.get(), uid))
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
