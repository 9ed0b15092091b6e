/*
 * Runs a test body in a forked child, so that its mounts, identity and syscall filters end with
 * that process. The body's result returns as an exit code, and a reason for skipping travels
 * through a pipe whose write end is kept in a variable shared by the helpers. A body that mounts
 * first enters a private mount namespace, since the mount helpers rely on it. Helpers that lack a
 * privilege or device end the child as skipped instead of failing the test.
 */
#include "child_test.h"

#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <linux/loop.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zembra::test {

namespace {

int skipPipe = -1; // the child's end of the pipe that carries a skip reason

// Reads until every write end is closed; an error other than EINTR ends it like end of file, with
// what was read so far.
std::string readAll(int fd) {
    std::string out;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return out;
        out.append(buf, static_cast<std::size_t>(n));
    }
}

[[noreturn]] void runChildBody(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        ADD_FAILURE() << "exception in the child: " << e.what();
    }
    // _exit flushes no stdio buffers, so failure messages still in them would be lost.
    std::fflush(stdout);
    std::fflush(stderr);
    ::_exit(::testing::Test::HasFailure() ? 1 : 0);
}

// A loop device backed by `image`, open: the kernel detaches it once it is neither open nor
// mounted, so it stays open until the mount holds it.
struct Loop {
    std::string device;
    int fd;
};

Loop attachLoop(const std::string& image) {
    const int control = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    // This finds a free number but does not reserve it: if another process configures the device
    // first, LOOP_CONFIGURE fails and the case is skipped.
    const int number = control < 0 ? -1 : ::ioctl(control, LOOP_CTL_GET_FREE);
    if (control >= 0)
        ::close(control);
    if (number < 0)
        skipChild("no free loop device (/dev/loop-control)");
    const std::string device = "/dev/loop" + std::to_string(number);
    const int dev = ::open(device.c_str(), O_RDWR | O_CLOEXEC);
    const int file = ::open(image.c_str(), O_RDWR | O_CLOEXEC);
    loop_config config{};
    config.fd = static_cast<std::uint32_t>(file);
    config.info.lo_flags = LO_FLAGS_AUTOCLEAR;
    const bool attached = dev >= 0 && file >= 0 && ::ioctl(dev, LOOP_CONFIGURE, &config) == 0;
    // Saved because close may overwrite errno before the message is built.
    const int error = errno;
    ::close(file);
    if (!attached)
        skipChild("cannot attach a loop device: " + std::string(std::strerror(error)));
    return {device, dev};
}

} // namespace

void runInChild(const std::function<void()>& body) {
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::fflush(stdout); // or the child prints what the parent had buffered again
    const int code = exitCodeInChild([&] {
        ::close(fds[0]);
        skipPipe = fds[1];
        runChildBody(body);
        return 0;
    });
    ::close(fds[1]);
    // End of file comes only once the parent's own write end is closed too. The child has exited
    // by now, so its reason must fit in the pipe's buffer.
    const std::string reason = readAll(fds[0]);
    ::close(fds[0]);
    // The skip returns from this function only; a caller with further steps still runs them.
    if (code == kCannotHere)
        GTEST_SKIP() << reason;
    EXPECT_EQ(code, 0) << "the child's body failed (its failures are above)";
}

void skipChild(const std::string& reason) {
    if (::write(skipPipe, reason.data(), reason.size()) < 0) {
        // the parent then skips without the reason
    }
    std::fflush(stdout);
    ::_exit(kCannotHere);
}

void enterPrivateMounts() {
    // A new namespace keeps the propagation of the mounts it copies, so where "/" is shared,
    // mounts made here would show outside until the whole tree is made private.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        skipChild("a private mount namespace needs CAP_SYS_ADMIN: " +
                  std::string(std::strerror(errno)));
}

void mountTmpfs(const std::string& dir, const std::string& options, bool readOnly) {
    const unsigned long flags = readOnly ? MS_RDONLY : 0;
    if (::mount("zembra-test", dir.c_str(), "tmpfs", flags, options.c_str()) != 0)
        skipChild("cannot mount a tmpfs: " + std::string(std::strerror(errno)));
}

void mountFreshImage(const std::string& image, const std::string& dir, const std::string& type,
                     std::vector<std::string> mkfs) {
    // 320 << 20 is 335544320 bytes, 320 MiB; ftruncate sets that length without writing blocks.
    const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    // Sparse, and as large as the least that mkfs.xfs accepts.
    const bool sized = fd >= 0 && ::ftruncate(fd, 320 << 20) == 0;
    if (fd >= 0)
        ::close(fd);
    if (!sized)
        skipChild("cannot make an image file for " + type);
    const std::string command = mkfs.front();
    mkfs.push_back(image);
    if (runProgram(mkfs).exitCode != 0)
        skipChild(command + " failed or is missing");
    remountImage(image, dir, type);
}

void remountImage(const std::string& image, const std::string& dir, const std::string& type) {
    const Loop loop = attachLoop(image);
    const bool mounted = ::mount(loop.device.c_str(), dir.c_str(), type.c_str(), 0, nullptr) == 0;
    const int error = errno;
    ::close(loop.fd);
    // By now the loop descriptor is closed: a successful mount keeps the device attached, and
    // after a failed one autoclear lets it go.
    if (!mounted)
        skipChild("cannot mount " + type + " from a loop device: " + std::strerror(error));
}

void privateLockDirectory() {
    struct stat st {};
    // lstat does not follow a link, so a /run/lock that is a symlink counts as absent and gets a
    // fresh /run instead.
    if (::lstat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode)) {
        mountTmpfs("/run/lock", "mode=1777,size=64k");
        return;
    }
    mountTmpfs("/run", "mode=755,size=64k");
    // The umask may strip bits from mkdir's mode; chmod puts 01777 back.
    if (::mkdir("/run/lock", 01777) != 0 || ::chmod("/run/lock", 01777) != 0)
        skipChild("cannot make a /run/lock of its own");
}

int holdRemovalLock() {
    const int fd = ::open("/run/lock/zembra-removal.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    // The lock belongs to this open file, so closing the descriptor releases it; LOCK_NB makes a
    // lock held elsewhere return -1 at once.
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool installSyscallFilter(std::span<const sock_filter> filter) {
    sock_fprog program{static_cast<unsigned short>(filter.size()),
                       const_cast<sock_filter*>(filter.data())};
    // Without CAP_SYS_ADMIN the kernel takes a filter only after no_new_privs is set. Neither can
    // be undone, and both pass to children and executed programs.
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

void becomeNobody() {
    const gid_t group = kNobody;
    // The user changes last, because setgroups and setgid need the privilege that setuid gives up.
    if (::setgroups(1, &group) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)
        skipChild("giving up root needs root: " + std::string(std::strerror(errno)));
}

ProgramRun runProgram(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return {};
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // putenv keeps the pointer, not a copy; the strings in env outlive it up to the exec.
        for (const std::string& e : env)
            ::putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        for (const std::string& a : args)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::dup2(fds[1], 1);
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, 2);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(fds[1]);
    ProgramRun run;
    // Output is drained before waiting, or a program that fills the pipe would block and never
    // exit.
    run.out = readAll(fds[0]);
    ::close(fds[0]);
    int status = 0;
    while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Status 127 is what the child gives when exec fails; then, as after a signal or a failed
    // fork, exitCode keeps its default.
    if (pid > 0 && WIFEXITED(status) && WEXITSTATUS(status) != 127)
        run.exitCode = WEXITSTATUS(status);
    return run;
}

} // namespace zembra::test
