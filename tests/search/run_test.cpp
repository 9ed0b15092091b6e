/*
 * Runs searchAndRemove against small real directory trees and checks what it reports, what it
 * returns and what stays on disk. Each test builds a tree in a TempDir, fills a SearchSet with
 * slots, and passes a fresh FileTable and a recording display that logs the callbacks. The
 * assertions then read that log, the table and the file system. Together they pin the order of a
 * run: scan the slots, announce the end of the scan, report pairs, then delete. They also pin that
 * a failure on the way surfaces as EInOutError with the files still there.
 */
#include "run.h"

#include "io_error.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <stdexcept>
#include <system_error>

namespace zembra {
namespace {

using test::RecordingDisplay;
using test::TempDir;

// Gives the running totals expected from one filesFound call per file: countsUpTo(3) is 1, 2, 3,
// and zero or less gives an empty list.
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
    // The first flag lets files in the slot be deleted, the second makes the scan descend into
    // subdirectories. So A loses its copies but keeps A/s out of the scan, while B is searched in
    // depth and loses nothing.
    set.add("A", true, false);  // relative to the base
    set.add("B/", false, true); // trailing slash
    FileTable table;
    RecordingDisplay display;
    test::settleTimes(tmp.path());

    auto summary = searchAndRemove(set, table, CheckMode::Name, tmp / "work", display);

    const std::string a = tmp / "work/A";
    const std::string b = tmp / "work/B";
    EXPECT_EQ(display.lines, (std::vector<std::string>{test::pairText(a + "/x", b + "/x"),
                                                       test::pairText(a + "/y", b + "/s/y"),
                                                       test::deletionText(a + "/x"),
                                                       test::deletionText(a + "/y")}));
    EXPECT_EQ(summary.pairs, 2u);
    EXPECT_EQ(summary.deleted, 2u);
    // Two files from A and three from B. B/s/z is counted although it has no partner, and
    // A/s/ignored is not.
    EXPECT_EQ(table.FileCount(), 5);

    EXPECT_EQ(display.found, countsUpTo(5));
    EXPECT_EQ(display.scanEnds, 1);
    // A missing "found 5" or "scan ended" also fails the comparisons below, because find then
    // returns end(), which is not less than any position in the list.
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
    // B/x would pair with the deletable A/x, so a run that carried on past the missing slot would
    // show up as a third file, a pair line or a lost A/x.
    set.add(tmp / "B", false, false);
    FileTable table;
    RecordingDisplay display;

    try {
        searchAndRemove(set, table, CheckMode::Name, "", display);
        // FAIL returns from the test, so the checks after the try block run only once the
        // exception has been caught.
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
        EXPECT_EQ(searchAndRemove(set, table, c.mode, "", display).pairs, c.pairs);
        // Neither slot permits deletion, so pair lines are the only lines expected.
        EXPECT_EQ(display.lines.size(), c.pairs);
    }
}

// Throws the given failure at the given point of a run, as a part of the standard library
// might (a random source that cannot be read, .at() out of range, a system call).
class FailsAt : public RecordingDisplay {
  public:
    enum class Point { FileFound, ScanEnded, PairLine };
    FailsAt(Point point, std::function<void()> fail) : point_(point), fail_(std::move(fail)) {}

    // The base class records the event before the failure is thrown, here and in the other
    // overrides, so the log still includes the callback that failed.
    void filesFound(int count) override {
        RecordingDisplay::filesFound(count);
        at(Point::FileFound);
    }
    void scanEnded() override {
        RecordingDisplay::scanEnded();
        at(Point::ScanEnded);
    }
    // Fires on whatever line comes first. Pairs are reported before deletions, so that is a pair
    // line and nothing has been removed yet.
    void appendLine(std::string_view line) override {
        RecordingDisplay::appendLine(line);
        at(Point::PairLine);
    }

  private:
    // Runs the failure on every callback that matches the chosen point, not just the first; the
    // exception leaves through the callback into searchAndRemove.
    void at(Point p) {
        if (p == point_)
            fail_();
    }
    Point point_;
    std::function<void()> fail_;
};

TEST(RunSearch, AnyFailureEndsTheRunAsAnErrorBeforeAnythingIsDeleted) {
    struct Case {
        const char* what;
        FailsAt::Point point;
        std::function<void()> fail;
        // A system_error keeps its own code, here EAGAIN, while exceptions that carry no code are
        // expected to become EIO.
        int code;
    };
    const Case cases[] = {
        {"out of range during the scan", FailsAt::Point::FileFound,
         [] { throw std::out_of_range("at"); }, EIO},
        {"a system error before the ordering", FailsAt::Point::ScanEnded,
         [] { throw std::system_error(EAGAIN, std::generic_category()); }, EAGAIN},
        {"a random source that cannot be read, at the first pair", FailsAt::Point::PairLine,
         [] { throw std::runtime_error("random_device"); }, EIO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        test::makeTree(tmp.path(), {{"K/x", "same"}, {"D/x", "same"}});
        SearchSet set;
        set.add(tmp / "K", false, false);
        // D is deletable and its file matches the one in K, so a run that got through would remove
        // D/x; that makes the existence check below meaningful.
        set.add(tmp / "D", true, false);
        FileTable table;
        FailsAt display(c.point, c.fail);

        // Zero stands for no exception and matches none of the expected codes, so a run that
        // wrongly succeeds fails the comparison.
        int code = 0;
        try {
            searchAndRemove(set, table, CheckMode::Strict, "", display);
        } catch (const EInOutError& e) {
            code = e.code();
        }

        EXPECT_EQ(code, c.code);
        EXPECT_TRUE(test::exists(tmp / "D/x"));
    }
}

} // namespace
} // namespace zembra
