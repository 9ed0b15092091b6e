#include "worker_resources.h"

#include "fs.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

namespace zembra::fs {

std::size_t usableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    return std::max(1, CPU_COUNT(&set));
}

bool useOwnDescriptorTable() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&stops, signal);
    ::pthread_sigmask(SIG_BLOCK, &stops, nullptr);
    return ::unshare(CLONE_FILES) == 0;
}

void closeCopiedDescriptors(int keep) {
    constexpr unsigned kFirst = STDERR_FILENO + 1;
    if (keep < static_cast<int>(kFirst)) {
        ::close_range(kFirst, ~0U, 0);
        return;
    }
    const auto k = static_cast<unsigned>(keep);
    if (k > kFirst)
        ::close_range(kFirst, k - 1, 0);
    ::close_range(k + 1, ~0U, 0);
}

void reserveDescriptors(std::size_t count) {
    const std::size_t limit = openFileLimit().value_or(0);
    const std::size_t highest = std::min(count, limit) - (std::min(count, limit) > 0 ? 1 : 0);
    if (highest < 3)
        return;
    // The table grows to hold the highest descriptor in use; a duplicate that high, closed at
    // once, leaves it grown. Of a descriptor of its own: standard error may be closed.
    const int any = ::open("/", O_PATH | O_CLOEXEC);
    if (any < 0)
        return;
    const int fd = ::fcntl(any, F_DUPFD_CLOEXEC, static_cast<int>(highest));
    if (fd >= 0)
        ::close(fd);
    ::close(any);
}

} // namespace zembra::fs
