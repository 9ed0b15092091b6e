#include "removal_fixture.h"

#include "syscall_trap.h"
#include "tree_fixture.h"

#include <algorithm>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <unistd.h>

namespace zembra::test {

FileIdentity identityAt(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("lstat " + path);
    return fs::identityOf(st);
}

Entry entryAt(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string dir = slash == 0 ? "/" : path.substr(0, slash);
    Entry e{fs::UniqueFd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
            path.substr(slash + 1), path, identityAt(path)};
    if (!e.dir)
        throw std::runtime_error("open " + dir);
    return e;
}

int killedAt(long syscallNumber, const std::function<void()>& body) {
    return exitCodeInChild([&] {
        SyscallTrap trap(syscallNumber, [] { ::_exit(kKilled); });
        body();
        return 0;
    });
}

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names = listingOrder(dir);
    std::sort(names.begin(), names.end());
    return names;
}

bool setImmutable(const std::string& path, bool on) {
    fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    int flags = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0)
        return false;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

} // namespace zembra::test

namespace zembra::fs {

void PrintTo(Outcome::Status status, std::ostream* os) {
    static constexpr const char* kNames[] = {"Done",    "Changed",     "Vanished",
                                             "NoTrash", "Unsupported", "Failed"};
    *os << kNames[static_cast<int>(status)];
}

} // namespace zembra::fs
