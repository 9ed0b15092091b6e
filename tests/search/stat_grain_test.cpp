// A stat proves nothing within the clock's grain: which files the scan marks, and what the
// removal pass then does with a file saved again within that grain.

#include "child_test.h"
#include "fs.h"
#include "grouping.h"
#include "run.h"
#include "scan.h"
#include "stat_grain.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace zembra {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kSecond = 1'000 * kMs;

TEST(StatGrain, TheGrainIsJudgedFromTheChangeTimeItselfAndErrsLong) {
    const std::int64_t tick = fs::coarseClockTickNs();
    ASSERT_GT(tick, 0);
    ASSERT_LE(tick, 10 * kMs);
    const std::int64_t t = 1'700'000'000 * kSecond;
    EXPECT_EQ(timestampGrainNs(t), 2 * kSecond) << "whole seconds, or FAT's two";
    EXPECT_EQ(timestampGrainNs(t + 120 * kMs), 10 * kMs) << "hundredths of a second";
    EXPECT_EQ(timestampGrainNs(t + 500 * kMs), 100 * kMs);
    EXPECT_EQ(timestampGrainNs(t + 123'456'789), tick) << "the kernel's coarse clock";
    EXPECT_EQ(timestampGrainNs(-t + 123'456'789), tick) << "before 1970";

    struct Case {
        const char* what;
        std::int64_t ctime, observed;
        bool provesNothing;
    };
    const Case cases[] = {
        {"whole seconds, 1.5 s before", t, t + 1500 * kMs, true},
        {"whole seconds, 2 s before", t, t + 2 * kSecond, false},
        {"nanoseconds, within a tick", t + 123'456'789, t + 123'456'789 + tick - 1, true},
        {"nanoseconds, a tick before", t + 123'456'789, t + 123'456'789 + tick, false},
        {"nanoseconds, 50 ms before", t + 123'456'789, t + 173'456'789, false},
        {"in the future", t + 5 * kSecond + 1, t, true},
        {"long before", t - 3600 * kSecond, t, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(statProvesNothing(c.ctime, c.observed), c.provesNothing) << c.what;
}

// The scan reads the clock before it stats a directory's files, some time between the
// readings taken before and after the scan: a file within its grain of the later one is
// marked, one beyond its grain of the earlier one is not.
TEST(StatGrain, TheScanMarksFilesChangedWithinTheGrainOfItsStat) {
    test::TempDir tmp;
    test::makeTree(tmp.path(), {{"old", "1"}});
    test::settleTimes(tmp.path());
    test::writeFile(tmp / "new", "2");
    FileTable table;
    NullDisplay display;

    const std::int64_t before = fs::coarseClockNs();
    ScanDir(table, {.slot = {tmp.path()}, .display = display});
    const std::int64_t after = fs::coarseClockNs();
    byName().order(table, NullDisplay());

    ASSERT_EQ(test::fullPaths(table), (std::vector<std::string>{tmp / "new", tmp / "old"}));
    for (int i : {0, 1}) {
        SCOPED_TRACE(test::fullPaths(table)[static_cast<std::size_t>(i)]);
        const std::int64_t ctime = table[i].id.ctimeNs;
        if (statProvesNothing(ctime, after)) {
            EXPECT_TRUE(table[i].racy);
        }
        if (!statProvesNothing(ctime, before)) {
            EXPECT_FALSE(table[i].racy);
        }
    }
    EXPECT_FALSE(table[1].racy);
}

// On ext4 with 128-byte inodes time stamps are whole seconds: a file saved in place with new
// contents of the same size within the second of the scan keeps its size, modification and
// change time. Its stat shows nothing, so it must not go as the copy it no longer is. The
// case is made again until the save falls into the second of the scan.
void saveWithinTheSecondOfTheScan(const std::string& mountPoint, CheckMode mode) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        const std::string dir = mountPoint + "/" + std::to_string(static_cast<int>(mode)) + "-" +
                                std::to_string(attempt);
        test::makeTree(dir, {{"K/x", "old contents"}, {"D/x", "old contents"}});
        FileTable table;
        NullDisplay quiet;
        ScanDir(table, {.slot = {dir + "/K"}, .display = quiet});
        ScanDir(table, {.slot = {dir + "/D", true}, .display = quiet});
        groupingFor(mode).order(table, NullDisplay());
        test::RecordingDisplay display;
        const auto pairs = findPairs(table, comparisonMode(mode), display);
        test::writeFile(dir + "/D/x", "new contents");
        struct stat st {};
        ::lstat((dir + "/D/x").c_str(), &st);
        if (pairs.size() != 1 || fs::identityOf(st) != table[1].id)
            continue; // the second turned meanwhile: the stat shows the change
        carryOutRemovals(table, planRemovals(table, pairs), mode, display);
        EXPECT_EQ(test::readFile(dir + "/D/x"), "new contents");
        const char* told = comparesContents(mode) ? " Changed" : " Unproven";
        EXPECT_EQ(display.skips, std::vector<std::string>{dir + "/D/x" + told});
        return;
    }
    test::skipChild("no attempt saved the file within the second of the scan");
}

TEST(StatGrain, AFileSavedInPlaceWithinTheSecondOfTheScanIsNotRemovedAsACopy) {
    test::TempDir tmp;
    test::runInChild([&] {
        test::enterPrivateMounts();
        const std::string mnt = tmp / "mnt";
        test::makeDirs(mnt);
        test::mountFreshImage(tmp / "ext4.img", mnt, "ext4",
                              {"mkfs.ext4", "-q", "-F", "-I", "128"});
        for (CheckMode mode :
             {CheckMode::Name, CheckMode::Date, CheckMode::Strict, CheckMode::Content}) {
            SCOPED_TRACE(static_cast<int>(mode));
            saveWithinTheSecondOfTheScan(mnt, mode);
        }
    });
}

} // namespace
} // namespace zembra
