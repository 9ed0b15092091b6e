// A machine that stops in the middle of a removal pass: zembra-run removes from an XFS image,
// the file system is shut down at a chosen system call of the pass, as a power loss would
// stop it, then mounted again. Whatever the instant, every dropped file is at its name, under
// its temporary name, in the trash with its whole .trashinfo, or gone with its line on the
// disk.

#include "child_test.h"
#include "syscall_trap.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace zembra {
namespace {

using test::TempDir;

constexpr int kFiles = 4;

std::string runner() {
    const char* binary = std::getenv("ZEMBRA_RUN");
    return binary != nullptr ? binary : "zembra-run";
}

std::string contentsOf(int i) {
    return std::string(3000, static_cast<char>('a' + i)) + " copy " + std::to_string(i);
}

struct Way {
    const char* name;
    const char* option; // nullptr: delete
    const char* words;  // the line's words after the path
};

struct Point {
    long syscall;
    int nth;
};

// The place of the report, the tree and the trash of one case on the mounted image.
struct CaseDirs {
    std::string root, report, trash;
};

// Runs zembra-run over the case's tree, the file system shut down just before the `nth`
// call of `syscall` (the log flushed first with `flushLog`, as a machine that wrote its
// journal but no data might); true when the call was made.
bool runUntil(const CaseDirs& dirs, const Way& way, Point point, const std::string& mount,
              bool flushLog) {
    const int code = test::exitCodeInChild([&] {
        test::SyscallTrap trap(
            point.syscall,
            [&] {
                test::runProgram(
                    {"xfs_io", "-x", "-c", flushLog ? "shutdown -f" : "shutdown", mount});
            },
            point.nth);
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int out = ::open(dirs.report.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(out, 1);
            ::dup2(null, 2);
            ::setenv("XDG_DATA_HOME", (dirs.root + "/data").c_str(), 1);
            std::vector<std::string> args = {runner(), "--mode", "strict"};
            if (way.option != nullptr)
                args.emplace_back(way.option);
            for (const std::string& a : {dirs.root + "/K", std::string("--del"), dirs.root + "/D"})
                args.push_back(a);
            std::vector<char*> argv;
            for (std::string& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return trap.sprung() ? 0 : 1;
    });
    return code == 0;
}

bool wholeTrashInfo(const std::string& text, const std::string& path) {
    return text.starts_with("[Trash Info]\nPath=" + path + "\nDeletionDate=") &&
           text.ends_with("\n") && text.size() > 40;
}

// What a case finds after the crash, told as failures.
void checkAfterTheCrash(const CaseDirs& dirs, const Way& way) {
    // Made by the shell just before the run, the report may not have reached the disk at all.
    const std::string report = test::exists(dirs.report) ? test::readFile(dirs.report) : "";
    const std::string files = dirs.trash + "/files", info = dirs.trash + "/info";
    for (const std::string& name :
         test::exists(info) ? test::listingOrder(info) : std::vector<std::string>{}) {
        if (name.ends_with(".trashinfo") && !name.starts_with(".zembra-")) {
            const std::string original = dirs.root + "/D/" + name.substr(0, name.find('.'));
            EXPECT_TRUE(wholeTrashInfo(test::readFile(info + "/" + name), original))
                << "a cut .trashinfo: " << name;
        }
    }
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = "f" + std::to_string(i);
        const std::string kept = dirs.root + "/K/" + name, dropped = dirs.root + "/D/" + name;
        SCOPED_TRACE(dropped);
        EXPECT_EQ(test::readFile(kept), contentsOf(i));
        const bool onRecord = report.find("「" + dropped + "」" + way.words) != std::string::npos;
        bool aside = false;
        for (const std::string& entry : test::listingOrder(dirs.root + "/D"))
            aside = aside || (entry.starts_with(".zembra-") &&
                              test::readFile(dirs.root + "/D/" + entry) == contentsOf(i));
        if (test::exists(dropped)) {
            // Its name holds the file, or a link to the kept copy while the file waits under
            // its temporary name or is gone with its line.
            EXPECT_EQ(test::readFile(dropped), contentsOf(i));
            if (test::inodeOf(dropped) == test::inodeOf(kept)) {
                EXPECT_TRUE(aside || onRecord) << "linked without its line";
            }
            continue;
        }
        if (aside)
            continue;
        if (way.option != nullptr && std::string(way.option) == "--trash") {
            ASSERT_TRUE(test::exists(files + "/" + name)) << "neither at its name nor in the trash";
            EXPECT_EQ(test::readFile(files + "/" + name), contentsOf(i));
            ASSERT_TRUE(test::exists(info + "/" + name + ".trashinfo")) << "no .trashinfo";
            EXPECT_TRUE(wholeTrashInfo(test::readFile(info + "/" + name + ".trashinfo"), dropped));
            continue;
        }
        EXPECT_TRUE(onRecord) << "gone without its line on the disk";
    }
}

TEST(Crash, AMachineStoppedAtAnyPointOfTheRemovalsLosesNoFileWithoutItsRecord) {
    const Way ways[] = {
        {"delete", nullptr, "を消去しました"},
        {"trash", "--trash", "をごみ箱へ移しました"},
        {"link", "--link", "を「"},
    };
    // Instants of each way's steps: a file moved aside or into the trash, a .trashinfo or a
    // directory synced (the trash: each .trashinfo, then info/ once, the moves, then files/
    // once), a link made or swapped in, the lines' sync, a removal made final.
    const std::vector<Point> points[] = {
        {{SYS_renameat2, 3}, {SYS_fdatasync, 1}, {SYS_unlinkat, 1}, {SYS_unlinkat, 3}},
        {{SYS_fsync, 2},
         {SYS_renameat2, 2},
         {SYS_fsync, 5},
         {SYS_renameat2, 6},
         {SYS_fsync, 6},
         {SYS_fdatasync, 1}},
        {{SYS_linkat, 1},
         {SYS_renameat2, 1},
         {SYS_fdatasync, 1},
         {SYS_unlinkat, 1},
         {SYS_unlinkat, 3}},
    };
    TempDir tmp;
    test::runInChild([&] {
        test::enterPrivateMounts();
        test::privateLockDirectory();
        if (test::runProgram({"xfs_io", "-V"}).exitCode != 0)
            test::skipChild("xfs_io (xfsprogs) is missing: it shuts the file system down");
        const std::string mount = tmp / "xfs", image = tmp / "xfs.img";
        test::makeDirs(mount);
        test::mountFreshImage(image, mount, "xfs", {"mkfs.xfs", "-q"});
        int n = 0;
        for (std::size_t w = 0; w < std::size(ways); ++w) {
            for (const Point& point : points[w]) {
                for (bool flushLog : {false, true}) {
                    const CaseDirs dirs{mount + "/" + std::to_string(n++), "", ""};
                    const CaseDirs here{dirs.root, dirs.root + "/report",
                                        dirs.root + "/data/Trash"};
                    SCOPED_TRACE(std::string(ways[w].name) + ", before call " +
                                 std::to_string(point.nth) + " of system call " +
                                 std::to_string(point.syscall) +
                                 (flushLog ? ", the log flushed" : ""));
                    std::vector<test::FileToCreate> tree;
                    for (int i = 0; i < kFiles; ++i) {
                        tree.push_back({"K/f" + std::to_string(i), contentsOf(i)});
                        tree.push_back({"D/f" + std::to_string(i), contentsOf(i)});
                    }
                    test::makeTree(here.root, tree);
                    test::makeDirs(here.root + "/data");
                    test::settleTimes(here.root);
                    ::sync();
                    const bool sprung = runUntil(here, ways[w], point, mount, flushLog);
                    EXPECT_TRUE(sprung) << "the pass never made that call";
                    ASSERT_EQ(::umount(mount.c_str()), 0) << std::strerror(errno);
                    test::remountImage(image, mount, "xfs");
                    checkAfterTheCrash(here, ways[w]);
                }
            }
        }
    });
}

} // namespace
} // namespace zembra
