#pragma once

// A race made deterministic: the first time the calling thread makes a given system call, the
// call waits while another thread acts, as another program could at that instant; then it goes
// on. Built on seccomp's user notification, so the code under test has no hook for it. The
// filter stays for the life of the process: use it in a child (runInChild).

#include <atomic>
#include <functional>
#include <thread>

namespace zembra::test {

class SyscallTrap {
  public:
    // Skips the child when the kernel offers no such filter. With `nth`, the trap waits for
    // that call of the system call instead of the first. The filter holds for the processes
    // this thread starts afterwards too, the programs they run included.
    SyscallTrap(long syscallNumber, std::function<void()> before, int nth = 1);
    // The same with `beforeEach` called before every call of it, with the call's number (1
    // for the first).
    SyscallTrap(long syscallNumber, std::function<void(int)> beforeEach);
    ~SyscallTrap();
    SyscallTrap(const SyscallTrap&) = delete;
    SyscallTrap& operator=(const SyscallTrap&) = delete;

    // Whether the call was made and `before` ran.
    bool sprung() const { return sprung_; }

  private:
    void answer(int listener);

    std::function<void()> before_;
    std::function<void(int)> beforeEach_;
    int callsLeft_ = 1;
    int calls_ = 0;
    int listener_ = -1;
    int stop_ = -1;
    std::atomic<bool> sprung_ = false;
    std::thread supervisor_;
};

} // namespace zembra::test
