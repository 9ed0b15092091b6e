/*
 * Holds a chosen system call at the kernel's door so that a test can act just before it runs. A
 * seccomp filter sends each such call to a listener descriptor, and a supervisor thread polls it,
 * runs the callbacks while the caller is blocked, then lets the call go ahead. An eventfd ends
 * that thread.
 */
#include "syscall_trap.h"

#include "child_test.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <future>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <string>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zembra::test {

namespace {

// Every call of `nr` goes to the listener; every other call is allowed.
int installFilter(long nr) {
    // On a match the jump skips nothing and reaches USER_NOTIF; otherwise it skips one statement
    // to ALLOW.
    sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(nr), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
    // Without this an unprivileged process may not install a filter; it cannot be undone.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        return -1;
    return static_cast<int>(::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER,
                                      SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
}

} // namespace

// The delegated trap springs at call 1 with an empty action, leaving the work to `beforeEach_`,
// which gets the running count.
SyscallTrap::SyscallTrap(long syscallNumber, std::function<void(int)> beforeEach)
    : SyscallTrap(syscallNumber, std::function<void()>([] {}), 1) {
    beforeEach_ = std::move(beforeEach);
}

SyscallTrap::SyscallTrap(long syscallNumber, std::function<void()> before, int nth)
    : before_(std::move(before)), callsLeft_(nth), stop_(::eventfd(0, EFD_CLOEXEC)) {
    // The supervisor starts before the filter exists, so its own calls are not trapped.
    std::promise<int> listener;
    std::future<int> ready = listener.get_future();
    // Blocks in `f.get()` until the listener, or -1, is known.
    supervisor_ = std::thread([this, f = std::move(ready)]() mutable { answer(f.get()); });
    listener_ = installFilter(syscallNumber);
    // Saved at once, since the calls that follow may overwrite errno.
    const int error = errno;
    listener.set_value(listener_);
    if (listener_ < 0) {
        supervisor_.join();
        skipChild("seccomp user notification is not available: " +
                  std::string(std::strerror(error)));
    }
}

SyscallTrap::~SyscallTrap() {
    const std::uint64_t one = 1;
    if (::write(stop_, &one, sizeof one) < 0) {
        // the supervisor then stays until the process ends
    }
    // The join precedes the closing because the supervisor polls both descriptors.
    if (supervisor_.joinable())
        supervisor_.join();
    ::close(stop_);
    // With no listener left, a trapped call made later fails with ENOSYS instead of waiting.
    if (listener_ >= 0)
        ::close(listener_);
}

void SyscallTrap::answer(int listener) {
    if (listener < 0)
        return;
    for (;;) {
        pollfd fds[] = {{listener, POLLIN, 0}, {stop_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0 && errno == EINTR)
            continue;
        if ((fds[1].revents & POLLIN) != 0 || (fds[0].revents & (POLLHUP | POLLERR)) != 0)
            return;
        // Must be zeroed, or the kernel refuses the receive with EINVAL.
        seccomp_notif request{};
        // Fails, for one, when the caller was killed meanwhile; the loop then polls again.
        if (::ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0)
            continue;
        ++calls_;
        if (beforeEach_)
            beforeEach_(calls_);
        // With `nth` 3 the count goes 2, 1, 0, so `before_` runs ahead of the third call, once
        // only.
        if (!sprung_ && --callsLeft_ == 0) {
            sprung_ = true;
            before_();
        }
        seccomp_notif_resp response{};
        response.id = request.id;
        // CONTINUE runs the real call, and needs the response's `val` and `error` left at zero.
        response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
        ::ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
    }
}

} // namespace zembra::test
