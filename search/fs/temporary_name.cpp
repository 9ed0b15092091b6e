#include "temporary_name.h"

#include "fs.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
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

bool temporaryNameInUse(pid_t pid) {
    if (pid == ::getpid())
        return false;
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    // The process lives: what it runs says whether it is one of us or took a dead run's number.
    const std::string comm = "/proc/" + std::to_string(pid) + "/comm";
    UniqueFd fd(::open(comm.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd)
        return true;
    char name[32];
    const ssize_t n = ::read(fd.get(), name, sizeof name);
    if (n <= 0)
        return true;
    return std::string_view(name, static_cast<std::size_t>(n)).starts_with(kCommand);
}

} // namespace zembra::fs
