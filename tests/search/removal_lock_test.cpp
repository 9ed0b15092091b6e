// One removal pass at a time on a machine. Each case runs in a child with a /run/lock of its
// own, so that it locks against nothing outside it.

#include "child_test.h"
#include "removal_lock.h"
#include "run.h"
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
            return !e.starts_with("found") && e != "scan ended" && !e.starts_with("counter") &&
                   !e.starts_with("progress") && !e.starts_with("range") && e != "repaint" &&
                   !e.ends_with("」が同じです");
        });
    return out;
}

TEST(RemovalLock, APassWaitsWhileAnotherRunRemovesSaysSoAndCanBeStopped) {
    test::TempDir tmp;
    test::runInChild([&] {
        test::enterPrivateMounts();
        test::privateLockDirectory();
        for (bool stop : {false, true}) {
            SCOPED_TRACE(stop ? "stopped" : "waited");
            const std::string root = tmp / (stop ? "stop" : "wait");
            test::makeTree(root, {{"K/x", "1"}, {"D/x", "1"}});
            FileTable table;
            const int other = test::holdRemovalLock();
            ASSERT_GE(other, 0);
            WaitsForTheOtherRun display(other, stop);
            bool stopped = false;
            try {
                test::searchAndRemove(table, {{root + "/K"}, {root + "/D", true}}, CheckMode::Name,
                                      display);
            } catch (const RunStopped&) {
                stopped = true;
            }
            std::vector<std::string> expected = {"waiting for the lock", "no longer waiting"};
            if (!stop)
                expected.push_back("line " + test::deletionText(root + "/D/x"));
            EXPECT_EQ(eventsOtherThanPairs(display), expected);
            EXPECT_EQ(stopped, stop);
            EXPECT_EQ(test::exists(root + "/D/x"), stop);
            if (stop)
                ::close(other);
        }
    });
}

// Another user may make the lock file before any run does, as anything. No such file makes
// removals go unserialised: nothing is removed, and each file says why.
TEST(RemovalLock, ALockFileThatCannotBeUsedRemovesNothingAndSaysWhy) {
    test::TempDir tmp;
    test::runInChild([&] {
        test::enterPrivateMounts();
        test::privateLockDirectory();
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
            SCOPED_TRACE(c.what);
            c.make(kLockPath, tmp / "elsewhere");
            FileTable table;
            RecordingDisplay display;
            test::searchAndRemove(table, {{tmp / "K"}, {tmp / "D", true}}, CheckMode::Name,
                                  display);
            EXPECT_EQ(display.skips,
                      std::vector<std::string>{tmp / "D/x NoLock " + std::to_string(c.error)});
            EXPECT_TRUE(test::exists(tmp / "D/x"));
            EXPECT_EQ(test::readFile(tmp / "elsewhere"), "do not touch");
            test::runProgram({"rm", "-rf", kLockPath});
        }
    });
}

// Lock directories that are not shared by all (not sticky, not writable by every user) give
// no lock, and each file says why with the errno met: not "not found".
TEST(RemovalLock, LockDirectoriesNotSharedByAllAreToldAsRefused) {
    test::runInChild([&] {
        test::enterPrivateMounts();
        for (const char* dir : kRemovalLockDirs)
            test::mountTmpfs(dir, "size=4m,mode=0755");
        test::TempDir tmp; // in the fresh /tmp
        test::makeTree(tmp.path(), {{"K/x", "1"}, {"D/x", "1"}});
        FileTable table;
        RecordingDisplay display;
        test::searchAndRemove(table, {{tmp / "K"}, {tmp / "D", true}}, CheckMode::Name, display);
        EXPECT_EQ(display.skips,
                  std::vector<std::string>{tmp / "D/x NoLock " + std::to_string(EPERM)});
        EXPECT_TRUE(test::exists(tmp / "D/x"));
    });
}

// A file only its owner may open: a run of another user cannot lock it, and removes nothing.
// Root could open it, so the run is made as another user.
TEST(RemovalLock, AnotherUsersPrivateLockFileRemovesNothing) {
    test::TempDir tmp;
    test::runInChild([&] {
        test::enterPrivateMounts();
        test::privateLockDirectory();
        constexpr uid_t kOwner = test::kNobody - 1;
        test::makeTree(tmp.path(), {{"K/x", "1"}, {"D/x", "1"}});
        test::writeFile(kLockPath, "");
        ASSERT_EQ(::chown(kLockPath.c_str(), kOwner, kOwner), 0);
        ASSERT_EQ(::chmod(kLockPath.c_str(), 0600), 0);
        ASSERT_EQ(
            test::runProgram({"chown", "-R", std::to_string(test::kNobody), tmp.path()}).exitCode,
            0);
        ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
        test::becomeNobody();
        FileTable table;
        RecordingDisplay display;
        test::searchAndRemove(table, {{tmp / "K"}, {tmp / "D", true}}, CheckMode::Name, display);
        EXPECT_EQ(display.skips,
                  std::vector<std::string>{tmp / "D/x NoLock " + std::to_string(EACCES)});
        EXPECT_TRUE(test::exists(tmp / "D/x"));
    });
}

} // namespace
} // namespace zembra
