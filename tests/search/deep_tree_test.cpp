// Trees deeper than the open-file limit, the path limit or a small stack, or wider than the
// open-file limit, are scanned, compared and deleted from like any other.

#include "run.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <algorithm>
#include <map>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zembra {
namespace {

using test::RecordingDisplay;
using test::TempDir;

// Runs `body` in a child process under an open-file limit of `maxFiles`; the child's exit
// code is the body's result: 0 for success.
int inChildWithFileLimit(rlim_t maxFiles, int (*body)(const std::string&), const std::string& arg) {
    pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit limit{maxFiles, maxFiles};
        if (::setrlimit(RLIMIT_NOFILE, &limit) != 0)
            ::_exit(90);
        int code = 91;
        try {
            code = body(arg);
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// 25,000 levels of one-letter directories, a copy at the bottom, its twin at the top: found
// by name and by contents alone, then deleted by the strict check.
int findAndDeleteTheDeepCopy(const std::string& root) {
    for (CheckMode mode : {CheckMode::Name, CheckMode::Content}) {
        SearchSet look;
        look.add(root + "/top", false, false);
        look.add(root + "/deep", false, true);
        FileTable table;
        RecordingDisplay display;
        if (searchAndRemove(look, table, mode, "", display).pairs != 1)
            return 3;
    }
    SearchSet set;
    set.add(root + "/top", false, false);
    set.add(root + "/deep", true, true);
    FileTable table;
    RecordingDisplay display;
    PassSummary s = searchAndRemove(set, table, CheckMode::Strict, "", display);
    if (s.pairs != 1 || s.deleted != 1 || table.FileCount() != 2)
        return 1;
    return test::exists(root + "/top/x") ? 0 : 2;
}

// Making and removing 25,000 directories on a disk takes seconds; in memory it does not.
std::string memoryFileSystemIfAny() {
    return test::exists("/dev/shm/.") && ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
}

TEST(DeepTree, AChainOf25000LevelsIsScannedComparedAndDeletedFromUnderALowFileLimit) {
    TempDir tmp(memoryFileSystemIfAny());
    test::makeDirs(tmp / "top");
    test::writeFile(tmp / "top/x", "same");
    test::makeDirs(tmp / "deep");
    constexpr int kDepth = 25000;
    test::makeChain(tmp / "deep", kDepth, "d");
    test::writeFileAt(tmp / "deep", kDepth, "d", "x", "same");

    EXPECT_EQ(inChildWithFileLimit(256, findAndDeleteTheDeepCopy, tmp.path()), 0);
}

// What a run in the content mode finds, counted, not kept: the pair lines of 100,000 files.
class CountingDisplay : public NullDisplay {
  public:
    std::size_t lines = 0;
    void appendLine(std::string_view) override { ++lines; }
};

constexpr int kWideFiles = 100'000;
constexpr int kPerDir = 100;
constexpr std::size_t kSizes = 1560; // groups of 63 or 64 files of one size

// 100,000 files below `root` in directories of 100: mostly groups of 63 or 64 of one size, and
// one group of 400 files of 8 KiB that agree in their first blocks. Returns the pairs the content
// mode must find: in each class of equal files, every file but the last pairs.
std::size_t makeWideTree(const std::string& root) {
    std::map<std::pair<std::size_t, int>, std::size_t> classes; // size, version: files
    for (int i = 0; i < kWideFiles; ++i) {
        if (i % kPerDir == 0)
            test::makeDirs(root + "/d" + std::to_string(i / kPerDir));
        const bool large = i < 400;
        const std::size_t size = large ? 8192 : 1 + static_cast<std::size_t>(i) % kSizes;
        std::string bytes(size, large ? 'x' : static_cast<char>('a' + i % 3));
        bytes.back() = static_cast<char>('a' + i % 3); // one of three versions
        test::writeFile(root + "/d" + std::to_string(i / kPerDir) + "/f" + std::to_string(i),
                        bytes);
        ++classes[{size, i % 3}];
    }
    std::size_t pairs = 0;
    for (const auto& [key, files] : classes)
        pairs += files - 1;
    return pairs;
}

int findTheCopiesByContents(const std::string& root) {
    SearchSet set;
    set.add(root + "/tree", false, true);
    FileTable table;
    CountingDisplay display;
    const SearchResult s = runSearch(set, table, CheckMode::Content, "", display);
    const std::size_t expected = std::stoul(test::readFile(root + "/pairs"));
    return table.FileCount() == kWideFiles && s.pairs.size() == expected &&
                   display.lines == expected
               ? 0
               : 1;
}

// The content mode reads as many files of one size side by side as the open-file limit leaves
// room for, as the other modes walk: 64 descriptors hold no group of 64.
TEST(WideTree, OneHundredThousandFilesAreComparedByContentsUnderALimitOf64OpenFiles) {
    TempDir tmp(memoryFileSystemIfAny());
    test::writeFile(tmp / "pairs", std::to_string(makeWideTree(tmp / "tree")));

    EXPECT_EQ(inChildWithFileLimit(64, findTheCopiesByContents, tmp.path()), 0);
}

// A tree deeper than the walk keeps open, with a file and a subdirectory after the way down
// at every level: each directory is closed on the way down and must be opened again, as the
// same directory, for what it lists after it. The order is the plain recursive walk's.
TEST(DeepTree, ATreeDeeperThanTheOpenDirectoriesKeepsTheOrderOfDiscovery) {
    TempDir tmp;
    std::string dir = tmp / "root";
    test::makeDirs(dir);
    for (int level = 0; level < 120; ++level) {
        test::writeFile(dir + "/a" + std::to_string(level), "");
        test::makeDirs(dir + "/down");
        test::makeDirs(dir + "/side");
        test::writeFile(dir + "/side/s", "");
        test::writeFile(dir + "/z", "");
        dir += "/down";
    }
    FileTable table;
    test::scanSlots(table, {{tmp / "root", false, true}});

    std::sort(table.entries.begin(), table.entries.end(),
              [](const FileRec& a, const FileRec& b) { return a.nameOff < b.nameOff; });
    EXPECT_EQ(test::fullPaths(table), test::discoveryOrder(tmp / "root", true));
}

// Forty directories side by side, each with subdirectories of its own, and two branches
// deeper than any lister takes over from another, with a side directory at every level:
// however the listers share the tree out, the table is the plain recursive walk's, its
// directories included. `root` holds the tree under "tree".
int listedInTheOrderOfDiscovery(const std::string& root) {
    for (int run = 0; run < 3; ++run) {
        FileTable table;
        test::scanSlots(table, {{root + "/tree", false, true}});
        std::sort(table.entries.begin(), table.entries.end(),
                  [](const FileRec& a, const FileRec& b) { return a.nameOff < b.nameOff; });
        if (test::fullPaths(table) != test::discoveryOrder(root + "/tree", true))
            return 1;
    }
    return 0;
}

int onOneCore(const std::string& root) {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(static_cast<int>(::sched_getcpu()), &one);
    if (::sched_setaffinity(0, sizeof one, &one) != 0)
        return 92;
    return listedInTheOrderOfDiscovery(root);
}

TEST(WideTree, ListedSideBySideItKeepsTheOrderOfDiscoveryOnAnyCoresUnderAnyLimit) {
    TempDir tmp;
    const std::string tree = tmp / "tree";
    for (int i = 0; i < 40; ++i) {
        const std::string d = tree + "/d" + std::to_string(i);
        test::makeTree(d, {{"a", ""}, {"z", ""}});
        for (int j = 0; j < 4; ++j)
            test::makeTree(
                d, {{"s" + std::to_string(j) + "/f", ""}, {"s" + std::to_string(j) + "/t/g", ""}});
    }
    for (const char* branch : {"/deep1", "/deep2"}) {
        std::string dir = tree + branch;
        for (int level = 0; level < 80; ++level) {
            test::makeTree(dir, {{"a", ""}, {"side/s", ""}, {"z", ""}});
            dir += "/down";
        }
    }
    EXPECT_EQ(listedInTheOrderOfDiscovery(tmp.path()), 0);
    EXPECT_EQ(inChildWithFileLimit(1024, onOneCore, tmp.path()), 0);
    EXPECT_EQ(inChildWithFileLimit(64, listedInTheOrderOfDiscovery, tmp.path()), 0);
}

} // namespace
} // namespace zembra
