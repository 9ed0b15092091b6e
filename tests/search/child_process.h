#pragma once

// Cases that change what the whole machine would see (a mount, the lock directory) or that
// need another user run in a child process: mounts made there die with it. A child cannot
// report to the test framework, so its body returns what it found wrong as text.

#include <functional>
#include <string>
#include <vector>

namespace zembra::test {

// Collects what a body run in a child found wrong.
class Findings {
  public:
    void expect(bool ok, const std::string& what) {
        if (!ok)
            text += what + "\n";
    }
    std::string text;
};

// What a child reported: "" when all was as expected; else its findings, or, beginning with
// kSkipped, why it could not make its case.
inline constexpr std::string_view kSkipped = "skipped: ";

// Runs `body` in a forked child with a mount namespace of its own. The text begins with
// kSkipped when the namespace cannot be had (no CAP_SYS_ADMIN), or when `body` says so.
std::string inPrivateMounts(const std::function<std::string()>& body);

// Within such a child: an empty /run/lock of its own (a fresh tmpfs, sticky and writable by
// all), so that removal passes lock against each other here and against nothing outside.
// False when it cannot be made.
bool privateLockDirectory();

// Within such a child: takes the removal lock as another run would, from an open file of its
// own that no child inherits. Its descriptor (close it to let go), or -1.
int holdRemovalLock();

// Runs a program with its arguments and waits for it: its exit status, or -1 when it could
// not be started.
int runProgram(const std::vector<std::string>& argv);

} // namespace zembra::test
