#include "kept_reports.h"

#include "io_error.h"
#include "path_text.h"
#include "user_dirs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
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

// The reports in the directory, oldest first: their names begin with the time they were made.
std::vector<std::string> reportsIn(int dirFd) {
    std::vector<std::string> names;
    DirStream listing(UniqueFd(::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    for (const dirent* e = listing.next(); e != nullptr; e = listing.next())
        if (isReportName(e->d_name) && e->d_type == DT_REG)
            names.emplace_back(e->d_name);
    std::sort(names.begin(), names.end());
    return names;
}

// Takes the oldest reports away until one more fits within the bound.
void dropOldest(int dirFd, const std::vector<std::string>& names) {
    for (std::size_t i = 0; i + KeptReport::kKept - 1 < names.size(); ++i)
        ::unlinkat(dirFd, names[i].c_str(), 0);
}

// "report-YYYYMMDD-HHMMSS-PID-": a new report's name, the number after it to follow.
std::string reportStem() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stem[64];
    std::strftime(stem, sizeof stem, "report-%Y%m%d-%H%M%S-", &local);
    char pid[16];
    std::snprintf(pid, sizeof pid, "%07d-", static_cast<int>(::getpid()));
    return std::string(stem) + pid;
}

// The numbers are zero-padded and, within one stem, above every one there, so that the names
// sort as the reports were made however many the bound took away.
std::string reportName(const std::string& stem, int number) {
    char tail[16];
    std::snprintf(tail, sizeof tail, "%03d", number);
    return stem + tail + std::string(kSuffix);
}

int nextNumber(const std::vector<std::string>& names, const std::string& stem) {
    int next = 0;
    for (const std::string& name : names)
        if (name.starts_with(stem))
            next = std::max(next, std::atoi(name.c_str() + stem.size()) + 1);
    return next;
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
    const std::vector<std::string> names = reportsIn(reports.get());
    dropOldest(reports.get(), names);
    const std::string stem = reportStem();
    for (int number = nextNumber(names, stem);; ++number) {
        const std::string file = reportName(stem, number);
        UniqueFd fd(::openat(reports.get(), file.c_str(),
                             O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (fd)
            return KeptReport(std::move(fd), childPath(dir, file));
        if (errno != EEXIST || number >= 999)
            throw EInOutError(errno, childPath(dir, file));
    }
}

void KeptReport::append(std::string_view bytes) {
    if (!writeAll(fd_.get(), bytes))
        throw EInOutError(errno, path_);
}

void KeptReport::sync() {
    if (::fdatasync(fd_.get()) != 0)
        throw EInOutError(errno, path_);
}

bool entryExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace zembra::fs
