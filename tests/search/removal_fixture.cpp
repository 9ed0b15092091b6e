/*
 * Gives the removal tests real files to work on and ways to look at them afterwards. An entry
 * joins an open directory, a name and the identity that lstat gives, and lookups that fail throw,
 * so a broken setup is not taken for a result. The two setters return false instead, which lets a
 * test skip where the system refuses.
 */
#include "removal_fixture.h"

#include "syscall_trap.h"
#include "tree_fixture.h"

#include <algorithm>
#include <fcntl.h>
#include <linux/fs.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace zembra::test {

// Uses lstat, so a symbolic link is identified as itself and not as what it leads to.
FileIdentity identityAt(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("lstat " + path);
    return fs::identityOf(st);
}

// The path must contain a slash. "/a/b" splits into "/a" and "b"; for "/b" the slash is at 0 and
// the directory has to be given as "/", since the part before it is empty.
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
        // _exit runs no destructors or exit handlers, so nothing in the child tidies up the
        // half-done removal.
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
    // O_NONBLOCK keeps the open from waiting for a writer if the path is a FIFO.
    fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    int flags = 0;
    if (!fd || ::ioctl(fd.get(), FS_IOC_GETFLAGS, &flags) != 0)
        return false;
    // Starts from the flags just read, so the file's other flags are kept.
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    return ::ioctl(fd.get(), FS_IOC_SETFLAGS, &flags) == 0;
}

std::string grantsAt(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        throw std::runtime_error("lstat " + path);
    std::string text = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
                       std::to_string(st.st_gid);
    // 65536 bytes is the Linux limit for a name list and also for a single value, so one call is
    // enough for each.
    std::string names(65536, '\0');
    const ssize_t n = ::llistxattr(path.c_str(), names.data(), names.size());
    names.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    // Names lie end to end, each closed by a NUL: with "user.a" and "user.b" the size is 14 and at
    // goes 0, 7, 14. An empty or failed list skips the loop.
    for (std::size_t at = 0; at < names.size(); at = names.find('\0', at) + 1) {
        const std::string name = names.c_str() + at;
        std::string value(65536, '\0');
        const ssize_t v = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
        value.resize(v > 0 ? static_cast<std::size_t>(v) : 0);
        text += " " + name + "=" + value;
    }
    return text;
}

bool setAttribute(const std::string& path, const std::string& name, std::string_view value) {
    return ::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

} // namespace zembra::test

namespace zembra::fs {

// GoogleTest finds this by the namespace of the status type. The names must stay in the order of
// the enumerators, since the value is the index.
void PrintTo(Outcome::Status status, std::ostream* os) {
    static constexpr const char* kNames[] = {"Done",    "Changed",     "Vanished",
                                             "NoTrash", "Unsupported", "Failed"};
    *os << kNames[static_cast<int>(status)];
}

} // namespace zembra::fs
