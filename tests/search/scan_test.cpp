/*
 * These tests run the directory scan on small trees built on disk and check the table it fills:
 * which files become entries, in what order, and with which path, size, time and delete flag. Most
 * go through test::scanSlots, which scans a list of slots into one table and leaves it ordered by
 * name; those about path forms and errors call ScanDir directly, one slot at a time. Entries
 * accumulate in the table from slot to slot, and the display receives the running count. Cases
 * that need other rights or another root run in a child process, which reports back by exit code
 * or through the test helper.
 */
#include "scan.h"

#include "child_test.h"
#include "io_error.h"
#include "run.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zembra {
namespace {

using test::FileToCreate;
using test::fullPaths;
using test::RecordingDisplay;
using test::TempDir;

// The bare names in table order, without their directories, for tests in which only the sorting
// counts.
std::vector<std::string> names(const FileTable& table) {
    std::vector<std::string> out;
    for (const auto& r : table.entries)
        out.emplace_back(table.name(r));
    return out;
}

// What the table must hold after ordering: the discovery order, stably sorted by name.
std::vector<std::string> orderedByName(std::vector<std::string> paths) {
    // Only the part after the last slash is compared, so "/t/d1/n1" sorts as "n1"; a path without
    // a slash is compared whole, since npos + 1 wraps to 0. The sort has to be stable, as equal
    // names must keep the order in which they were discovered.
    std::stable_sort(paths.begin(), paths.end(), [](const std::string& a, const std::string& b) {
        return a.substr(a.rfind('/') + 1) < b.substr(b.rfind('/') + 1);
    });
    return paths;
}

// Uses a fresh table and an unmarked slot, so the result depends on nothing but the directory and
// the subdirectory flag.
std::vector<std::string> scanOrdered(const std::string& dir, bool sub) {
    FileTable table;
    test::scanSlots(table, {{dir, false, sub}});
    return fullPaths(table);
}

TEST(ScanDir, EntriesAreInByteOrderOfNameWithUpperCaseFirstAndPrefixesFirst) {
    TempDir tmp;
    // The order follows the byte values: '.' is 0x2E, 'B' 0x42, '_' 0x5F and 'a' 0x61. The last
    // name begins with 0xC3, which is 195 as an unsigned byte; compared as signed characters it
    // would be negative and come first.
    const std::vector<std::string> sorted = {".hidden", "B",      "Zeta", "_u",    "a",
                                             "a.txt",   "a.txt2", "b",    "x.txt", "\xC3\xA9"};
    std::vector<FileToCreate> files;
    // The files are created in reverse, so an order taken over from creation could not pass for a
    // sorted one.
    for (auto it = sorted.rbegin(); it != sorted.rend(); ++it)
        files.push_back({*it, "data"});
    test::makeTree(tmp.path(), files);

    FileTable table;
    test::scanSlots(table, {{tmp.path()}});
    EXPECT_EQ(names(table), sorted);
}

TEST(ScanDir, EqualNamesFromTwoSlotsStandInSlotOrder) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"late/x.txt", "1"}, {"early/x.txt", "2"}, {"late/a", "3"}});
    FileTable table;
    // The directory "late" comes first although its name sorts after "early", and it comes again
    // as the third slot. The three x.txt entries must therefore read late, early, late: equal
    // names are not reordered by path, and a repeated directory is not merged.
    test::scanSlots(table, {{tmp / "late"}, {tmp / "early"}, {tmp / "late"}});
    EXPECT_EQ(fullPaths(table),
              (std::vector<std::string>{tmp / "late/a", tmp / "late/a", tmp / "late/x.txt",
                                        tmp / "early/x.txt", tmp / "late/x.txt"}));
}

// The listing order of a directory is the file system's; the expected order is derived by
// reading the same listings, so the case holds whether a subdirectory comes before the
// file whose copy it holds or after it.
TEST(ScanDir, EqualNamesInOneSlotFollowTheDepthFirstListingOrder) {
    TempDir tmp;
    std::vector<FileToCreate> files;
    for (int i = 0; i < 12; ++i) {
        std::string n = "n" + std::to_string(i);
        std::string d = "d" + std::to_string(i);
        // Each n-name exists at three depths, and "x" in the root and in twelve subdirectories, so
        // many equal names depend on the order of discovery alone.
        files.push_back({n, "root copy"});
        files.push_back({d + "/" + n, "sub copy"});
        files.push_back({d + "/deeper/" + n, "deep copy"});
        files.push_back({d + "/x", "x"});
    }
    files.push_back({"x", "x"});
    test::makeTree(tmp.path(), files);

    auto listing = test::listingOrder(tmp.path());
    int subdirFirst = 0;
    for (int i = 0; i < 12; ++i) {
        auto pos = [&](const std::string& n) {
            return std::find(listing.begin(), listing.end(), n);
        };
        // Adds 1 when the subdirectory is listed before the file of the same number. The sum is
        // only recorded with the test result, to show which of the two situations the file system
        // produced; no check depends on it.
        subdirFirst += pos("d" + std::to_string(i)) < pos("n" + std::to_string(i));
    }
    RecordProperty("subdirectoriesListedBeforeTheirFile", subdirFirst);

    EXPECT_EQ(scanOrdered(tmp.path(), true), orderedByName(test::discoveryOrder(tmp.path(), true)));
}

// The entries sort by their own names .a, .b and c; the hidden directory .d plays no part in the
// order.
TEST(ScanDir, HiddenFilesAndHiddenDirectoriesAreScannedLikeAnyOther) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{".a", ""}, {".d/.b", ""}, {".d/c", ""}});
    EXPECT_EQ(scanOrdered(tmp.path(), true),
              (std::vector<std::string>{tmp / ".a", tmp / ".d/.b", tmp / ".d/c"}));
}

TEST(ScanDir, OnlyRegularFilesBecomeEntriesAndOnlyRealDirectoriesAreEntered) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"top/f", "f"}, {"top/real/inner", "i"}, {"elsewhere/far", "x"}});
    // Followed, these links would add top/f or inner a second time, or bring in "far" from outside
    // the slot. The dangling one would fail to open, and opening the FIFO for reading could block
    // until a writer came. The scan has to sort them out by type.
    test::makeSymlink(tmp / "top/f", tmp / "top/link-to-file");
    test::makeSymlink(tmp / "top/real", tmp / "top/link-to-dir");
    test::makeSymlink(tmp / "elsewhere", tmp / "top/link-outside");
    test::makeSymlink(tmp / "nowhere", tmp / "top/dangling");
    test::makeFifo(tmp / "top/fifo");
    test::makeSocketFile(tmp / "top/sock");

    EXPECT_EQ(scanOrdered(tmp / "top", true),
              (std::vector<std::string>{tmp / "top/f", tmp / "top/real/inner"}));
}

TEST(ScanDir, WithoutTheSubFlagNothingBelowTheDirectoryIsScanned) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"f", ""}, {"s/g", ""}, {"s/t/h", ""}});
    EXPECT_EQ(scanOrdered(tmp.path(), false), std::vector<std::string>{tmp / "f"});
}

TEST(ScanDir, EveryRegisteredFormOfADirectoryGivesItsPhysicalPath) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"tree/dir/f", "f"}});
    test::makeSymlink(tmp / "tree/dir", tmp / "link");
    test::makeSymlink("tree", tmp / "relative-link");
    // The expected path starts with the temporary directory's own path, so the test relies on that
    // path containing no links.
    const std::string expected = tmp / "tree/dir/f";
    struct Case {
        std::string base, dir;
    };
    // A relative directory is taken from the base, while an absolute one ignores it, which is why
    // a base that does not exist does no harm. Repeated or trailing slashes, "." and ".."
    // disappear from the result, and links are replaced by the directory they lead to.
    const Case cases[] = {
        {tmp.path(), "tree/dir"},   {tmp.path(), "tree/dir/"},
        {tmp.path(), "tree/dir//"}, {tmp.path(), "./tree/./dir/../dir/."},
        {tmp / "tree", "dir"},      {tmp / "tree/dir", "."},
        {"", tmp / "tree/dir/"},    {"/nonexistent-base", tmp / "tree/dir"},
        {tmp.path(), "link"},       {tmp.path(), "relative-link/dir"},
        {"", tmp / "link/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("base '" + c.base + "', dir '" + c.dir + "'");
        FileTable table;
        NullDisplay display;
        try {
            ScanDir(table, {.base = c.base, .slot = {c.dir}, .display = display});
        } catch (const EInOutError& e) {
            ADD_FAILURE() << "EInOutError " << e.code() << " " << e.what();
            continue;
        }
        EXPECT_EQ(fullPaths(table), std::vector<std::string>{expected});
    }
}

// A file directly in "/" is made in a root of the test's own: a memory file system mounted
// in a private mount namespace and made the root of a child process, so nothing is written
// into the machine's "/". There the run finds, compares and deletes through "//name".
int runInPrivateRoot(const std::string& mountPoint) {
    // The mounts are made private before the tmpfs is mounted, so it stays within this process's
    // namespace. After chroot the working directory still lies outside the new root, hence the
    // chdir. Return codes: 0 for success, 77 for a refused step, 4 when /tmp cannot be set up, 1
    // for a wrong table or wrong lines, 2 for wrong files on disk.
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("zembra-test", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0 ||
        ::chroot(mountPoint.c_str()) != 0 || ::chdir("/") != 0)
        return 77;
    test::makeTree("/", {{"x", "same"}, {"d/x", "same"}});
    // Where removals take their lock.
    if (::mkdir("/tmp", 01777) != 0 || ::chmod("/tmp", 01777) != 0)
        return 4;
    SearchSet set;
    set.add("/", false, false);
    set.add("/d", true, false);
    FileTable table;
    RecordingDisplay display;
    searchAndRemove(set, table, CheckMode::Strict, "", display);
    // The path is the directory, a slash and the name, so the directory "/" gives "//x". That form
    // has to work for opening and comparing as well, since only then is /d/x, the marked copy,
    // deleted.
    const std::vector<std::string> expected = {test::pairText("//x", "/d/x"),
                                               test::deletionText("/d/x")};
    if (fullPaths(table) != std::vector<std::string>{"//x", "/d/x"} || display.lines != expected)
        return 1;
    return test::exists("/x") && !test::exists("/d/x") ? 0 : 2;
}

TEST(ScanDir, AFileDirectlyInTheRootDirectoryGetsTwoSlashes) {
    TempDir tmp;
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Code 3 stays in place if the function throws, which sets an exception apart from the
        // codes the function returns itself.
        int code = 3;
        try {
            code = runInPrivateRoot(tmp.path());
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "a private root needs CAP_SYS_ADMIN and CAP_SYS_CHROOT";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(ScanDir, AMissingDirectoryThrowsFileNotFoundAndKeepsTheEntriesOfEarlierSlots) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"a/f", ""}, {"a/g", ""}});
    FileTable table;
    RecordingDisplay display;
    // The first slot succeeds and leaves two entries. The failing second call must neither remove
    // them nor change the count on the display.
    ScanDir(table, {.slot = {tmp / "a"}, .display = display});
    try {
        ScanDir(table, {.slot = {tmp / "missing"}, .display = display});
        FAIL() << "no EInOutError";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.code(), ENOENT);
        // The message is compared byte for byte, so rewording it, or changing its half-width
        // characters, breaks this test.
        EXPECT_STREQ(e.what(), "ﾌｧｲﾙが見つかりません");
        EXPECT_EQ(e.path(), tmp / "missing");
    }
    EXPECT_EQ(table.FileCount(), 2);
    EXPECT_EQ(display.lastFound(), 2);
}

TEST(ScanDir, AFileRegisteredAsADirectoryThrowsInvalidFileName) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"plain", "x"}});
    FileTable table;
    NullDisplay display;
    // In the third form the plain file stands in the middle of the path, and it gives the same
    // error as the file named directly. The error carries the path as it was registered, trailing
    // slash included.
    for (const std::string& dir : {tmp / "plain", tmp / "plain/", tmp / "plain/below"}) {
        SCOPED_TRACE(dir);
        try {
            ScanDir(table, {.slot = {dir}, .display = display});
            ADD_FAILURE() << "no EInOutError";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.code(), ENOTDIR);
            EXPECT_STREQ(e.what(), "不正なﾌｧｲﾙ名です");
            EXPECT_EQ(e.path(), dir);
        }
    }
    EXPECT_EQ(table.FileCount(), 0);
}

TEST(ScanDir, ASubdirectoryThatCannotBeEnteredEndsTheScanNamingIt) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"top/a/f", ""}, {"top/a/locked/g", ""}, {"top/b/h", ""}});
    // Lets another user pass through the temporary directory; otherwise the child, once it is
    // "nobody", would be stopped there and not at the locked subdirectory.
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    // Mode 0 makes entering fail with EACCES. It is put back after the child has ended, so that
    // the directory can be read again.
    ASSERT_EQ(::chmod((tmp / "top/a/locked").c_str(), 0), 0);
    // Permission bits count for a user other than root.
    test::runInChild([&] {
        // Root is not held back by permission bits, so the child gives up root first. The change
        // of user happens in the child because the parent still needs its rights.
        if (::geteuid() == 0)
            test::becomeNobody();
        FileTable table;
        NullDisplay display;
        try {
            ScanDir(table, {.slot = {tmp / "top", false, true}, .display = display});
            ADD_FAILURE() << "no EInOutError";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.code(), EACCES);
            // The error names the subdirectory at which the scan stopped, not the directory that
            // was registered.
            EXPECT_EQ(e.path(), tmp / "top/a/locked");
        }
    });
    ::chmod((tmp / "top/a/locked").c_str(), 0755);
}

TEST(ScanDir, TheDisplayCountsEveryFileFoundAcrossSlots) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"a/1", ""}, {"a/s/2", ""}, {"b/3", ""}});
    test::makeDirs(tmp / "empty");
    FileTable table;
    RecordingDisplay display;
    test::scanSlots(table, {{tmp / "a", false, true}, {tmp / "empty"}, {tmp / "b"}}, display);
    // The count runs on from one slot to the next, giving 1 and 2 for a and 3 for b. The empty
    // directory between them causes no call.
    EXPECT_EQ(display.found, (std::vector<int>{1, 2, 3}));
}

TEST(ScanDir, AnEmptyDirectoryAddsNothingAndCountsNothing) {
    TempDir tmp;
    test::makeDirs(tmp / "e/only-dirs/inside");
    FileTable table;
    RecordingDisplay display;
    test::scanSlots(table, {{tmp / "e", false, true}}, display);
    EXPECT_EQ(table.FileCount(), 0);
    EXPECT_TRUE(display.found.empty());
}

TEST(ScanDir, EntriesCarryTheSlotsDeleteFlagAndAreNotMatched) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"d/x", ""}, {"d/s/y", ""}, {"k/z", ""}});
    FileTable table;
    // Only the first slot is marked, and its flag must reach s/y one level down as well. The names
    // x, y and z sort in slot order, so indices 0 to 2 can be checked directly.
    test::scanSlots(table, {{tmp / "d", true, true}, {tmp / "k", false, false}});
    ASSERT_EQ(table.FileCount(), 3);
    EXPECT_TRUE(table[0].DelMark);  // x
    EXPECT_TRUE(table[1].DelMark);  // y, found below the slot's directory
    EXPECT_FALSE(table[2].DelMark); // z
    for (const auto& r : table.entries)
        EXPECT_FALSE(r.Matched);
}

TEST(ScanDir, SizeKeepsAllSixtyFourBits) {
    TempDir tmp;
    // 4294967297 bytes; cut to 32 bits this would be 1. The file is sparse, so it takes up hardly
    // any disk space.
    const std::int64_t size = (std::int64_t{1} << 32) + 1;
    test::makeDirs(tmp / "a");
    int fd = ::open((tmp / "a/big").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0) << std::strerror(errno);
    ::close(fd);
    test::writeFile(tmp / "a/small", std::string(3, 'x'));

    FileTable table;
    test::scanSlots(table, {{tmp / "a"}});
    ASSERT_EQ(table.FileCount(), 2);
    EXPECT_EQ(table[0].Size(), size);
    EXPECT_EQ(table[1].Size(), 3);
}

// Packs the year since 1980 into the top 7 bits, then month, day, hour, minute and half the
// seconds. 2023-06-15 12:34:57 gives 43, 6, 15, 12, 34 and 28, or 0x56CF645C. The shifts are done
// unsigned because years from 2044 on set the top bit; the signed result is then negative.
std::int32_t packed(int year, int month, int day, int hour, int minute, int second) {
    auto v = static_cast<std::uint32_t>(year - 1980) << 25 |
             static_cast<std::uint32_t>(month) << 21 | static_cast<std::uint32_t>(day) << 16 |
             static_cast<std::uint32_t>(hour) << 11 | static_cast<std::uint32_t>(minute) << 5 |
             static_cast<std::uint32_t>(second / 2);
    return static_cast<std::int32_t>(v);
}

std::int64_t localSeconds(int year, int month, int day, int hour, int minute, int second) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    // -1 lets mktime work out whether summer time applies on that date. A fixed 0 could shift
    // summer dates by an hour in zones that observe it.
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm));
}

TEST(ScanDir, TimeIsTheLocalLastWriteTimeInMsDosFormClampedToItsRange) {
    struct Case {
        const char* what;
        std::int64_t mtime;
        std::int32_t time;
    };
    // Second 57 is stored as 28 and so reads back as 56. Time 0 lies in 1970 and is raised to the
    // start of 1980. The year 2200 would need 220 in a field that ends at 127, so it is lowered to
    // the last value, 2107-12-31 23:59:58, and does not wrap round to an earlier year.
    const Case cases[] = {
        {"odd second rounds down", localSeconds(2023, 6, 15, 12, 34, 57),
         packed(2023, 6, 15, 12, 34, 57)},
        {"first representable", localSeconds(1980, 1, 1, 0, 0, 0), packed(1980, 1, 1, 0, 0, 0)},
        {"before 1980", 0, packed(1980, 1, 1, 0, 0, 0)},
        {"last representable", localSeconds(2107, 12, 31, 23, 59, 58),
         packed(2107, 12, 31, 23, 59, 58)},
        {"after 2107", localSeconds(2200, 1, 1, 0, 0, 0), packed(2107, 12, 31, 23, 59, 58)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        test::makeTree(tmp.path(), {{"f", "", c.mtime}});
        FileTable table;
        test::scanSlots(table, {{tmp.path()}});
        ASSERT_EQ(table.FileCount(), 1);
        EXPECT_EQ(table[0].Time, c.time);
    }
}

// The walk goes by directory descriptors, so a tree deeper than PATH_MAX is no limit.
TEST(ScanDir, ATreeDeeperThanPathMaxIsScanned) {
    TempDir tmp;
    const std::string component(200, 'd');
    int fd = ::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    std::string expected = tmp.path();
    // Each level is made and opened relative to the one above, since the full path soon becomes
    // too long for a single call. The string grows alongside only to serve as the expected result.
    for (int level = 0; level < 25; ++level) {
        ASSERT_EQ(::mkdirat(fd, component.c_str(), 0755), 0);
        int child = ::openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        ASSERT_GE(child, 0);
        fd = child;
        expected += "/" + component;
    }
    int file = ::openat(fd, "leaf", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(file, 0);
    ::close(file);
    ::close(fd);
    expected += "/leaf";
    // Guards the test itself: with a shorter path the scan could succeed by plain path names and
    // prove nothing about descriptors.
    ASSERT_GT(expected.size(), 4096u);

    EXPECT_EQ(scanOrdered(tmp.path(), true), std::vector<std::string>{expected});
}

} // namespace
} // namespace zembra
