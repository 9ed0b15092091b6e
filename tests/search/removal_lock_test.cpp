// One removal pass at a time on a machine. Each case runs in a child with a /run/lock of its
// own, so that it locks against nothing outside it.

#include "check_dup.h"
#include "child_process.h"
#include "removal_lock.h"
#include "stop.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zembra {
namespace {

using test::RecordingDisplay;

const std::string kLockPath = std::string("/run/lock/") + kRemovalLockName;

// Once told that the pass waits, lets the other run finish (closes its lock), or asks to stop.
class WaitsForTheOtherRun : public RecordingDisplay {
  public:
    WaitsForTheOtherRun(int otherLock, bool stop) : otherLock_(otherLock), stop_(stop) {}
    void waitingForLock(bool waiting) override {
        RecordingDisplay::waitingForLock(waiting);
        if (waiting && !stop_)
            ::close(otherLock_);
        told_ = told_ || waiting;
    }
    bool stopRequested() const override { return stop_ && told_; }

  private:
    int otherLock_;
    bool stop_;
    bool told_ = false;
};

std::vector<std::string> eventsOtherThanPairs(const RecordingDisplay& d) {
    std::vector<std::string> out;
    std::copy_if(
        d.events.begin(), d.events.end(), std::back_inserter(out), [](const std::string& e) {
            return !e.starts_with("counter") && !e.starts_with("progress") &&
                   !e.starts_with("range") && e != "repaint" && !e.ends_with("」が同じです");
        });
    return out;
}

TEST(RemovalLock, APassWaitsWhileAnotherRunRemovesSaysSoAndCanBeStopped) {
    test::TempDir tmp;
    const std::string outcome = test::inPrivateMounts([&] {
        if (!test::privateLockDirectory())
            return std::string(test::kSkipped) + "a /run/lock of its own needs CAP_SYS_ADMIN";
        test::Findings f;
        for (bool stop : {false, true}) {
            const std::string what = stop ? "stopped: " : "waited: ";
            const std::string root = tmp / (stop ? "stop" : "wait");
            test::makeTree(root, {{"K/x", "1"}, {"D/x", "1"}});
            FileTable table;
            test::scanSlots(table, {{root + "/K"}, {root + "/D", true}});
            const int other = test::holdRemovalLock();
            f.expect(other >= 0, what + "the lock could not be held");
            WaitsForTheOtherRun display(other, stop);
            bool stopped = false;
            try {
                CheckDup(table, CheckMode::Name, display);
            } catch (const RunStopped&) {
                stopped = true;
            }
            const std::vector<std::string> told = {"waiting for the lock", "no longer waiting"};
            std::vector<std::string> expected = told;
            if (!stop)
                expected.push_back("line " + test::deletionText(root + "/D/x"));
            f.expect(eventsOtherThanPairs(display) == expected, what + "not told as it went");
            f.expect(stopped == stop, what + "a stop that did not end the run, or the reverse");
            f.expect(test::exists(root + "/D/x") == stop, what + "D/x");
            if (stop)
                ::close(other);
        }
        return f.text;
    });
    if (outcome.starts_with(test::kSkipped))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "");
}

// Another user may make the lock file before any run does, as anything. No such file makes
// removals go unserialised: nothing is removed, and each file says why.
TEST(RemovalLock, ALockFileThatCannotBeUsedRemovesNothingAndSaysWhy) {
    test::TempDir tmp;
    const std::string outcome = test::inPrivateMounts([&] {
        if (!test::privateLockDirectory())
            return std::string(test::kSkipped) + "a /run/lock of its own needs CAP_SYS_ADMIN";
        test::Findings f;
        test::makeTree(tmp.path(), {{"K/x", "1"}, {"D/x", "1"}, {"elsewhere", "do not touch"}});
        struct Case {
            const char* what;
            void (*make)(const std::string& path, const std::string& elsewhere);
            int error;
        };
        const Case cases[] = {
            {"a FIFO", [](const std::string& p, const std::string&) { test::makeFifo(p); }, EINVAL},
            {"a link to another file",
             [](const std::string& p, const std::string& e) { test::makeSymlink(e, p); }, ELOOP},
            {"a directory", [](const std::string& p, const std::string&) { test::makeDirs(p); },
             EINVAL},
        };
        for (const auto& c : cases) {
            c.make(kLockPath, tmp / "elsewhere");
            FileTable table;
            test::scanSlots(table, {{tmp / "K"}, {tmp / "D", true}});
            RecordingDisplay display;
            CheckDup(table, CheckMode::Name, display);
            f.expect(display.skips ==
                         std::vector<std::string>{tmp / "D/x NoLock " + std::to_string(c.error)},
                     std::string(c.what) + ": told " +
                         (display.skips.empty() ? "nothing" : display.skips[0]));
            f.expect(test::exists(tmp / "D/x"), std::string(c.what) + ": D/x removed");
            f.expect(test::readFile(tmp / "elsewhere") == "do not touch",
                     std::string(c.what) + ": the link's target changed");
            test::runProgram({"rm", "-rf", kLockPath});
        }
        return f.text;
    });
    if (outcome.starts_with(test::kSkipped))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "");
}

// A file only its owner may open: a run of another user cannot lock it, and removes nothing.
// Root could open it, so the run is made as another user.
TEST(RemovalLock, AnotherUsersPrivateLockFileRemovesNothing) {
    test::TempDir tmp;
    const std::string outcome = test::inPrivateMounts([&] {
        if (::geteuid() != 0 || !test::privateLockDirectory())
            return std::string(test::kSkipped) +
                   "runs as root: makes the file, then drops to a user";
        constexpr uid_t kOwner = 65533, kRunner = 65534;
        test::makeTree(tmp.path(), {{"K/x", "1"}, {"D/x", "1"}});
        test::writeFile(kLockPath, "");
        if (::chown(kLockPath.c_str(), kOwner, kOwner) != 0 || ::chmod(kLockPath.c_str(), 0600) ||
            test::runProgram({"chown", "-R", std::to_string(kRunner), tmp.path()}) != 0 ||
            ::chmod(tmp.path().c_str(), 0755) != 0 || ::setgid(kRunner) != 0 ||
            ::setuid(kRunner) != 0)
            return std::string(test::kSkipped) + "could not drop to another user";
        test::Findings f;
        FileTable table;
        test::scanSlots(table, {{tmp / "K"}, {tmp / "D", true}});
        RecordingDisplay display;
        CheckDup(table, CheckMode::Name, display);
        f.expect(display.skips ==
                     std::vector<std::string>{tmp / "D/x NoLock " + std::to_string(EACCES)},
                 "told " + (display.skips.empty() ? std::string("nothing") : display.skips[0]));
        f.expect(test::exists(tmp / "D/x"), "D/x removed");
        return f.text;
    });
    if (outcome.starts_with(test::kSkipped))
        GTEST_SKIP() << outcome;
    EXPECT_EQ(outcome, "");
}

} // namespace
} // namespace zembra
