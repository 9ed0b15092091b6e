// A run that the user stops ends at the stage it is in: what was reported stays reported,
// nothing is removed, and no stage runs to its end first.

#include "order.h"
#include "run.h"
#include "stop.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <unistd.h>

namespace zembra {
namespace {

using test::RecordingDisplay;
using test::TempDir;

// Asks for a stop when the run reaches the given point.
class StopsAt : public RecordingDisplay {
  public:
    enum class Point {
        ThirdFileFound,
        ListingABigDirectory, // the first time the scan keeps the display alive
        ScanEnded,            // so the ordering meets it first
        WalkStarts,           // so the group finding meets it first
        FirstPairLine,
        ReadingABigFile, // once the walk has read a few blocks
        Record,          // the pair lines are on record, the deletions come next
    };
    explicit StopsAt(Point point) : point_(point) {}

    bool stopRequested() const override { return stop_; }

    void filesFound(int count) override {
        RecordingDisplay::filesFound(count);
        stopAt(Point::ThirdFileFound, count == 3);
    }
    void scanEnded() override {
        RecordingDisplay::scanEnded();
        stopAt(Point::ScanEnded, true);
    }
    void setProgressRange(int minimum, int maximum) override {
        RecordingDisplay::setProgressRange(minimum, maximum);
        readAtWalk_ = test::bytesReadByThisProcess();
        stopAt(Point::WalkStarts, true);
    }
    void appendLine(std::string_view line) override {
        RecordingDisplay::appendLine(line);
        stopAt(Point::FirstPairLine, true);
    }
    void keepAlive() override {
        stopAt(Point::ListingABigDirectory, scanEnds == 0);
        stopAt(Point::ReadingABigFile,
               readAtWalk_ != 0 &&
                   test::bytesReadByThisProcess() - readAtWalk_ > (std::uint64_t{1} << 20));
    }
    void commitLines() override { stopAt(Point::Record, true); }

  private:
    void stopAt(Point p, bool now) {
        if (p == point_ && now)
            stop_ = true;
    }

    Point point_;
    std::atomic<bool> stop_{false};
    std::uint64_t readAtWalk_ = 0;
};

TEST(Stop, ARunStopsAtEachStageAndRemovesNothing) {
    using Point = StopsAt::Point;
    constexpr off_t kBig = off_t{32} << 20;
    struct Case {
        const char* what;
        Point point;
        std::vector<int> found; // the counts the scan reported
        std::size_t lines;      // pair lines reported before the stop
        bool bigFilesRead;
    };
    // The pairs in table order: x, y, then the big files.
    const Case cases[] = {
        {"in the scan, after a file", Point::ThirdFileFound, {1, 2, 3}, 0, false},
        {"in the listing of a big directory", Point::ListingABigDirectory, {}, 0, false},
        {"in the ordering", Point::ScanEnded, {}, 0, false},
        {"in the group finding", Point::WalkStarts, {}, 0, false},
        {"in the pair walk", Point::FirstPairLine, {}, 1, false},
        {"in the reading of a big file", Point::ReadingABigFile, {}, 2, false},
        {"before the deletions", Point::Record, {}, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        std::vector<test::FileToCreate> files = {{"K/zbig", ""}, {"K/x", "same"}, {"K/y", "yy"},
                                                 {"D/zbig", ""}, {"D/x", "same"}, {"D/y", "yy"}};
        for (int i = 0; i < 1000; ++i)
            files.push_back({"D/many/f" + std::to_string(1000 + i), ""});
        test::makeTree(tmp.path(), files);
        // Written, not truncated to their size: the holes of a sparse file are not read.
        for (const char* big : {"K/zbig", "D/zbig"})
            test::writeFile(tmp / big, std::string(static_cast<std::size_t>(kBig), 'z'));
        SearchSet set;
        set.add(tmp / "D/many", true, false); // listed by the walk itself
        set.add(tmp / "K", false, false);
        set.add(tmp / "D", true, false);
        FileTable table;
        StopsAt display(c.point);

        const std::uint64_t before = test::bytesReadByThisProcess();
        EXPECT_THROW(searchAndRemove(set, table, CheckMode::Strict, "", display), RunStopped);
        const std::uint64_t read = test::bytesReadByThisProcess() - before;

        if (!c.found.empty()) {
            EXPECT_EQ(display.found, c.found);
        }
        EXPECT_EQ(display.lines.size(), c.lines);
        if (c.point == Point::ListingABigDirectory) {
            EXPECT_TRUE(display.found.empty()) << "the big listing ran to its end";
        }
        if (c.point == Point::ScanEnded) {
            EXPECT_EQ(table.FileCount(), 0) << "a table the ordering left is no table";
        }
        if (c.point <= Point::WalkStarts) {
            EXPECT_TRUE(display.progress.empty()) << "the walk took a step";
        }
        if (!c.bigFilesRead) {
            EXPECT_LT(read, static_cast<std::uint64_t>(kBig)) << "a big file was read to its end";
        }
        for (const char* f : {"D/zbig", "D/x", "D/y"})
            EXPECT_TRUE(test::exists(tmp / f)) << f;
    }
}

// The ordering itself, of a table far larger than a few thousand comparisons, stops when
// asked and leaves no table behind.
TEST(Stop, TheOrderingOfABigTableStopsAndEmptiesIt) {
    class Stopped : public NullDisplay {
      public:
        bool stopRequested() const override { return true; }
    };
    FileTable table;
    const std::uint32_t root = table.dirs.addRoot("/nowhere", 1, 1);
    for (int i = 0; i < 50000; ++i)
        table.add(root, "f" + std::to_string((i * 7919) % 50000),
                  {1, std::uint64_t(i) + 2, 0, 0, 0}, 0, false);
    Stopped display;
    EXPECT_THROW(orderTable(table, byName(), display), RunStopped);
    EXPECT_EQ(table.FileCount(), 0);
}

} // namespace
} // namespace zembra
