/*
 * Lets tests do things that would disturb the machine or their own process. A test body runs in a
 * forked child with its own mounts and sends its result back as text through a pipe, while the
 * lock and program helpers serve such bodies. privateLockDirectory mounts in whatever namespace
 * its caller is in, so call it inside inPrivateMounts and before holdRemovalLock.
 */
#include "child_process.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zembra::test {

namespace {

void writeAll(int fd, const std::string& text) {
    for (std::size_t done = 0; done < text.size();) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0)
            done += static_cast<std::size_t>(n);
    }
}

std::string readAll(int fd) {
    std::string text;
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return text;
        text.append(buf, static_cast<std::size_t>(n));
    }
}

} // namespace

std::string inPrivateMounts(const std::function<std::string()>& body) {
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return "pipe: " + std::string(std::strerror(errno));
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        std::string text;
        // The new namespace starts with the propagation settings of the old one, so without the
        // recursive MS_PRIVATE a later mount could spread back to the host.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            text = std::string(kSkipped) + "a mount namespace of its own needs CAP_SYS_ADMIN";
        } else {
            try {
                text = body();
            } catch (const std::exception& e) {
                text = std::string("exception: ") + e.what();
            }
        }
        // _exit then skips the exit handlers and stream buffers copied from the parent, which
        // would otherwise run twice.
        writeAll(report[1], text);
        ::_exit(0);
    }
    ::close(report[1]);
    // Reads to the end before waiting, since a child blocked on a full pipe would never exit.
    std::string text = readAll(report[0]);
    ::close(report[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status))
        text += "the child ended by signal " + std::to_string(WTERMSIG(status));
    return text;
}

bool privateLockDirectory() {
    struct stat st {};
    const bool haveLockDir = ::lstat("/run/lock", &st) == 0 && S_ISDIR(st.st_mode);
    if (haveLockDir)
        return ::mount("zembra-lock", "/run/lock", "tmpfs", 0, "mode=1777,size=64k") == 0;
    // mkdir's mode is cut by the umask, hence the chmod.
    return ::mount("zembra-run", "/run", "tmpfs", 0, "mode=755,size=64k") == 0 &&
           ::mkdir("/run/lock", 01777) == 0 && ::chmod("/run/lock", 01777) == 0;
}

// The lock lasts as long as the returned descriptor, which the caller must close; -1 means it was
// not obtained.
int holdRemovalLock() {
    const int fd = ::open("/run/lock/zembra-removal.lock", O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int runProgram(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (::posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace zembra::test
