#include "temporary_name.h"

#include "fs.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sstream>
#include <unistd.h>

namespace zembra::fs {

namespace {

constexpr std::string_view kPrefix = ".zembra-";
constexpr std::string_view kCommand = "zembra";

// The decimal number that `s` is, digits only, without leading zeros; nothing otherwise.
std::optional<long long> decimal(std::string_view s) {
    if (s.empty() || s.size() > 18 || (s.size() > 1 && s.front() == '0'))
        return std::nullopt;
    long long value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return value;
}

} // namespace

std::string temporaryName(int n) {
    // Asked each time, not remembered: a forked child is another process with names of its own.
    return std::string(kPrefix) + std::to_string(::getpid()) + "-" + std::to_string(n);
}

std::optional<pid_t> temporaryNameOwner(std::string_view name) {
    if (!name.starts_with(kPrefix))
        return std::nullopt;
    name.remove_prefix(kPrefix.size());
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos || !decimal(name.substr(dash + 1)))
        return std::nullopt;
    const std::optional<long long> pid = decimal(name.substr(0, dash));
    if (!pid || *pid <= 0 || *pid > 0x3FFFFFFF)
        return std::nullopt;
    return static_cast<pid_t>(*pid);
}

namespace {

// The whole of a small file of /proc, or nothing.
std::optional<std::string> procText(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return std::nullopt;
    std::string text(4096, '\0');
    const ssize_t n = ::read(fd.get(), text.data(), text.size());
    if (n <= 0)
        return std::nullopt;
    text.resize(static_cast<std::size_t>(n));
    return text;
}

// When the process started, in seconds since the epoch (rounded down), or nothing.
std::optional<long long> startedAt(pid_t pid) {
    const auto stat = procText("/proc/" + std::to_string(pid) + "/stat");
    const auto boot = procText("/proc/stat");
    const long ticks = ::sysconf(_SC_CLK_TCK);
    // The fields after the command name, which may hold spaces and parentheses: the state
    // is the third field, the start time (in clock ticks since boot) the 22nd.
    const std::size_t close = stat ? stat->rfind(") ") : std::string::npos;
    const std::size_t btime = boot ? boot->find("\nbtime ") : std::string::npos;
    if (close == std::string::npos || btime == std::string::npos || ticks <= 0)
        return std::nullopt;
    std::istringstream fields(stat->substr(close + 2));
    std::string field;
    for (int n = 3; n <= 22; ++n)
        if (!(fields >> field))
            return std::nullopt;
    const long long since = std::strtoll(field.c_str(), nullptr, 10);
    return std::strtoll(boot->c_str() + btime + 7, nullptr, 10) + since / ticks;
}

// Whether `pid` is a live ZEMBRA of this user's that was running by `before` (seconds since
// the epoch); where the system does not say, it is taken to be one.
bool liveZembraOfThisUser(pid_t pid, long long before) {
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    struct stat proc;
    if (::stat(("/proc/" + std::to_string(pid)).c_str(), &proc) != 0)
        return true;
    if (proc.st_uid != ::geteuid())
        return false;
    const auto comm = procText("/proc/" + std::to_string(pid) + "/comm");
    if (comm && !comm->starts_with(kCommand))
        return false;
    const auto started = startedAt(pid);
    return !started || *started <= before;
}

} // namespace

bool isOwnLeftover(pid_t pid, const struct stat& file) {
    if (file.st_uid != ::geteuid())
        return false;
    if (pid == ::getpid())
        return true;
    // The name was given at the latest when the file's change time was last set.
    return !liveZembraOfThisUser(pid, static_cast<long long>(file.st_ctim.tv_sec));
}

} // namespace zembra::fs
