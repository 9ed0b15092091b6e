#include "run.h"

#include "io_error.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>

namespace zembra {
namespace {

using test::RecordingDisplay;
using test::TempDir;

std::vector<int> countsUpTo(int count) {
    std::vector<int> out;
    for (int n = 1; n <= count; ++n)
        out.push_back(n);
    return out;
}

TEST(RunSearch, ScansEverySlotInOrderThenReportsPairsThenDeletions) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"work/A/x", "1"},
                                {"work/A/y", "2"},
                                {"work/A/s/ignored", ""},
                                {"work/B/x", "3"},
                                {"work/B/s/y", "4"},
                                {"work/B/s/z", "5"}});
    SearchSet set;
    set.add("A", true, false);  // relative to the base
    set.add("B/", false, true); // trailing slash
    FileTable table;
    RecordingDisplay display;
    test::settleTimes(tmp.path());

    auto summary = runSearch(set, table, CheckMode::Name, tmp / "work", display);

    const std::string a = tmp / "work/A";
    const std::string b = tmp / "work/B";
    EXPECT_EQ(display.lines, (std::vector<std::string>{test::pairText(a + "/x", b + "/x"),
                                                       test::pairText(a + "/y", b + "/s/y"),
                                                       test::deletionText(a + "/x"),
                                                       test::deletionText(a + "/y")}));
    EXPECT_EQ(summary.pairs, 2u);
    EXPECT_EQ(summary.deleted, 2u);
    EXPECT_EQ(table.FileCount(), 5);

    EXPECT_EQ(display.found, countsUpTo(5));
    EXPECT_EQ(display.scanEnds, 1);
    auto endAt = std::find(display.events.begin(), display.events.end(), "scan ended");
    auto lastFoundAt = std::find(display.events.begin(), display.events.end(), "found 5");
    auto counterAt = std::find(display.events.begin(), display.events.end(), "counter 0/4");
    EXPECT_LT(lastFoundAt, endAt);
    EXPECT_LT(endAt, counterAt) << "the scan ends before the pass";
    EXPECT_EQ(display.lastCounter(), "4/4");
    EXPECT_EQ(display.lastProgress(), 4);
}

TEST(RunSearch, AMissingSlotEndsTheRunBeforeLaterSlotsAndBeforeThePass) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"A/x", ""}, {"A/y", ""}, {"B/x", ""}});
    SearchSet set;
    set.add(tmp / "A", true, false);
    set.add(tmp / "missing", false, false);
    set.add(tmp / "B", false, false);
    FileTable table;
    RecordingDisplay display;

    try {
        runSearch(set, table, CheckMode::Name, "", display);
        FAIL() << "no EInOutError";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.code(), ENOENT);
    }

    EXPECT_EQ(table.FileCount(), 2);
    EXPECT_EQ(display.found, countsUpTo(2));
    EXPECT_EQ(display.scanEnds, 0);
    EXPECT_TRUE(display.lines.empty());
    EXPECT_TRUE(display.counters.empty());
    EXPECT_TRUE(display.progress.empty());
    EXPECT_TRUE(test::exists(tmp / "A/x"));
}

TEST(RunSearch, TheModeDecidesWhatCountsAsTheSame) {
    struct Case {
        CheckMode mode;
        std::size_t pairs;
    };
    // Same contents, different times: a pair by name and by contents, not by date.
    const Case cases[] = {{CheckMode::Name, 1}, {CheckMode::Date, 0}, {CheckMode::Strict, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        TempDir tmp;
        test::makeTree(tmp.path(), {{"A/x", "same", 1700000000}, {"B/x", "same", 1700000100}});
        SearchSet set;
        set.add(tmp / "A", false, false);
        set.add(tmp / "B", false, false);
        FileTable table;
        RecordingDisplay display;
        EXPECT_EQ(runSearch(set, table, c.mode, "", display).pairs, c.pairs);
        EXPECT_EQ(display.lines.size(), c.pairs);
    }
}

} // namespace
} // namespace zembra
