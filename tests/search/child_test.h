#pragma once

// Test bodies that must run in a process of their own: they mount file systems in a private
// mount namespace, give up root, or install a system-call filter, none of which can be taken
// back. The body uses GoogleTest's assertions as usual; its failures print from the child.

#include <functional>
#include <linux/filter.h>
#include <span>
#include <string>
#include <vector>

namespace zembra::test {

// Runs `body` in a forked child (exitCodeInChild) and waits for it. The test fails when the
// child's body failed, and is skipped with the reason when the body called skipChild().
void runInChild(const std::function<void()>& body);
// Ends the child's body as skipped, with the reason shown by the parent's test.
[[noreturn]] void skipChild(const std::string& reason);

// In a child: a mount namespace of its own in which nothing propagates to the machine's.
// Skips the child when that is not permitted (it needs CAP_SYS_ADMIN).
void enterPrivateMounts();
// Mounts a fresh tmpfs on `dir` with `options` (e.g. "size=1m"), in the private namespace.
void mountTmpfs(const std::string& dir, const std::string& options = "size=4m",
                bool readOnly = false);
// Makes a file system of `type` in a fresh sparse image file with `mkfs` (its command and
// options; the image's path is added last) and mounts it on `dir` through a loop device.
// Skips the child with the reason when something needed is missing.
void mountFreshImage(const std::string& image, const std::string& dir, const std::string& type,
                     std::vector<std::string> mkfs);

// Mounts the image made by mountFreshImage on `dir` again, through a fresh loop device.
void remountImage(const std::string& image, const std::string& dir, const std::string& type);

// In a child with private mounts: an empty /run/lock of its own (a fresh tmpfs, sticky and
// writable by all), so that removal passes lock against each other there and against nothing
// outside.
void privateLockDirectory();
// Takes the removal lock as another run would, from an open file of its own that no child
// inherits: its descriptor (close it to let go), or -1.
int holdRemovalLock();

// In a child: installs a seccomp filter of classic BPF, as a sandbox would, for good. False
// when the kernel refuses it.
bool installSyscallFilter(std::span<const sock_filter> filter);

// The uid and gid of an unprivileged user that owns nothing here.
constexpr unsigned kNobody = 65534;
// In a child: gives up root for good, as `nobody`.
void becomeNobody();

// Runs a program with `args` and the environment `env` added to ours; its standard output,
// and its exit code (-1 when it could not be run or was killed).
struct ProgramRun {
    int exitCode = -1;
    std::string out;
};
ProgramRun runProgram(const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {});

} // namespace zembra::test
