// Between the scan and the deletions, another user who can write into one registered
// directory, or a program editing files, may change what a path names. Each stage of the
// pass is called here by hand, with the change made in between, so every case is exact.

#include "run.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

namespace zembra {
namespace {

using test::RecordingDisplay;
using test::ScannedTree;

constexpr std::int64_t T1 = 1700000000;

void moveAside(const std::string& path) {
    ASSERT_EQ(std::rename(path.c_str(), (path + ".moved").c_str()), 0) << path;
}

void remove(const std::string& path) {
    ASSERT_EQ(std::remove(path.c_str()), 0) << path;
}

std::vector<std::string> deletionLines(const RecordingDisplay& display) {
    std::vector<std::string> out;
    for (const auto& line : display.lines)
        if (line.ends_with("」を消去しました"))
            out.push_back(line);
    return out;
}

// W is a directory the other user can write to, V holds someone else's only copy. After the
// scan, the other user swaps W's entries; the comparison must not take what it then finds
// for the scanned file, or V's copy goes as W's "duplicate".
TEST(AfterTheScan, APathThatNowLeadsElsewhereEqualsNothing) {
    struct Case {
        const char* what;
        std::function<void(const ScannedTree&)> swap;
    };
    const Case cases[] = {
        {"the file replaced by a link to the other copy",
         [](const ScannedTree& t) {
             remove(t / "W/in/x");
             test::makeSymlink(t / "V/in/x", t / "W/in/x");
         }},
        {"its directory replaced by a link to the other copy's",
         [](const ScannedTree& t) {
             moveAside(t / "W/in");
             test::makeSymlink(t / "V/in", t / "W/in");
         }},
        {"the file replaced by a hard link to the other copy",
         [](const ScannedTree& t) {
             remove(t / "W/in/x");
             test::makeHardLink(t / "V/in/x", t / "W/in/x");
         }},
        {"the file replaced by a new file with the other copy's bytes",
         [](const ScannedTree& t) {
             remove(t / "W/in/x");
             test::writeFile(t / "W/in/x", "whole", T1);
         }},
        {"the file rewritten in place, its time put back",
         [](const ScannedTree& t) { test::rewriteKeepingMtime(t / "W/in/x", "whole"); }},
        {"the file replaced by a FIFO, which would block an open",
         [](const ScannedTree& t) {
             remove(t / "W/in/x");
             test::makeFifo(t / "W/in/x");
         }},
        {"the file replaced by a socket",
         [](const ScannedTree& t) {
             remove(t / "W/in/x");
             test::makeSocketFile(t / "W/in/x");
         }},
    };
    for (const CheckMode mode : {CheckMode::Strict, CheckMode::Content}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (mode == CheckMode::Content ? ", content" : ""));
            ScannedTree tree({{"W/in/x", "junk!", T1}, {"V/in/x", "whole", T1}}, {"V"});
            RecordingDisplay display;

            auto summary = tree.searchAndRemove(mode, display, [&] { c.swap(tree); });

            EXPECT_EQ(summary.pairs, 0u);
            EXPECT_TRUE(display.lines.empty());
            EXPECT_EQ(test::readFile(tree / "V/in/x"), "whole");
        }
    }
}

// Two files swapped for links to a device that never ends would be read forever.
TEST(AfterTheScan, LinksToAnEndlessDeviceAreNotRead) {
    ScannedTree tree({{"W/a/x", "12345"}, {"W/b/x", "12345"}}, {"W"});
    RecordingDisplay display;

    EXPECT_EQ(tree.searchAndRemove(CheckMode::Strict, display,
                                   [&] {
                                       for (const char* f : {"W/a/x", "W/b/x"}) {
                                           remove(tree / f);
                                           test::makeSymlink("/dev/zero", tree / f);
                                       }
                                   })
                  .pairs,
              0u);
}

struct KeptCopyCase {
    const char* what;
    std::function<void(const std::string& kept)> change;
};

const KeptCopyCase keptCopyChanges[] = {
    {"deleted", [](const std::string& p) { remove(p); }},
    {"rewritten in place, its time put back",
     [](const std::string& p) { test::rewriteKeepingMtime(p, "other"); }},
    {"replaced by a link to its copy",
     [](const std::string& p) {
         remove(p);
         test::makeSymlink(p.substr(0, p.size() - 6) + "D/in/x", p);
     }},
    {"its directory replaced by a link",
     [](const std::string& p) {
         const std::string dir = p.substr(0, p.size() - 2);
         moveAside(dir);
         test::makeSymlink(dir + ".moved", dir);
     }},
};

// The copy that is to stay is gone or changed when the deletions start: its partner is then
// the only copy of the contents and stays too. The kept copy is the unmarked one, or the
// spared first entry when every copy is marked.
TEST(AfterTheScan, NothingOfAGroupGoesWhenItsKeptCopyChanged) {
    for (bool allMarked : {false, true}) {
        for (const auto& c : keptCopyChanges) {
            SCOPED_TRACE(std::string(c.what) + (allMarked ? ", every copy marked" : ""));
            ScannedTree tree({{"K/in/x", "whole", T1}, {"D/in/x", "whole", T1}},
                             allMarked ? std::vector<std::string>{"D", "K"}
                                       : std::vector<std::string>{"D"});
            ASSERT_EQ(tree.relative(0), "K/in/x");
            RecordingDisplay display;
            const auto pairs = findPairs(tree.table, comparisonMode(CheckMode::Strict), display);
            const RemovalPlan plan = planRemovals(tree.table, pairs);
            ASSERT_EQ(plan.dropped(), std::vector<int>{1});

            c.change(tree / "K/in/x");
            const auto deleted =
                carryOutRemovals(tree.table, plan, CheckMode::Strict, display).removed;

            EXPECT_EQ(deleted, 0u);
            EXPECT_TRUE(deletionLines(display).empty());
            EXPECT_EQ(test::readFile(tree / "D/in/x"), "whole");
        }
    }
}

// The kept copy is checked again before every deletion of its group, not only the first.
class DeletesTheKeptCopyAfterTheFirstDeletion : public RecordingDisplay {
  public:
    explicit DeletesTheKeptCopyAfterTheFirstDeletion(std::string kept) : kept_(std::move(kept)) {}
    void appendLine(std::string_view line) override {
        RecordingDisplay::appendLine(line);
        if (line.ends_with("」を消去しました"))
            std::remove(kept_.c_str());
    }

  private:
    std::string kept_;
};

TEST(AfterTheScan, AKeptCopyThatVanishesDuringTheDeletionsStopsTheRestOfItsGroup) {
    ScannedTree tree({{"K/x", "same"}, {"D1/x", "same"}, {"D2/x", "same"}}, {"D1", "D2"});
    DeletesTheKeptCopyAfterTheFirstDeletion display(tree / "K/x");

    auto summary = tree.searchAndRemove(CheckMode::Name, display);

    // D1/x's line was written, then the kept copy was found gone: D1/x, the last copy now,
    // is put back, and nothing more of the group goes.
    EXPECT_EQ(summary.deleted, 0u);
    EXPECT_EQ(deletionLines(display), std::vector<std::string>{test::deletionText(tree / "D1/x")});
    EXPECT_EQ(test::readFile(tree / "D1/x"), "same");
    EXPECT_EQ(test::readFile(tree / "D2/x"), "same");
}

// A dropped file is deleted only as the very file the scan found: its contents may have
// changed since the comparison, even when its time was put back.
TEST(AfterTheScan, ADroppedFileRewrittenWithItsTimePutBackIsNotDeleted) {
    ScannedTree tree({{"K/x", "same", T1}, {"D/x", "same", T1}}, {"D"});
    RecordingDisplay display;
    const auto pairs = findPairs(tree.table, comparisonMode(CheckMode::Strict), display);
    const RemovalPlan plan = planRemovals(tree.table, pairs);

    test::rewriteKeepingMtime(tree / "D/x", "new!");
    EXPECT_EQ(carryOutRemovals(tree.table, plan, CheckMode::Strict, display).removed, 0u);

    EXPECT_EQ(test::readFile(tree / "D/x"), "new!");
}

// The dropped file's directory is renamed and something else put in its place that holds
// another name of the same file, made before the scan: unlinking there would delete a name
// outside the registered directories and report a deletion that did not happen where it
// says. Only the directory tells the two names apart.
TEST(AfterTheScan, ADirectorySwappedUnderADroppedFileIsNotDeletedFrom) {
    struct Case {
        const char* what;
        bool link; // a link to the outside directory, else that directory moved in
    };
    for (const Case c : {Case{"a link to a directory outside", true},
                         Case{"a directory from outside moved in", false}}) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        test::makeTree(tmp.path(), {{"K/x", "same", T1}, {"D/in/x", "same", T1}});
        test::makeDirs(tmp / "outside");
        test::makeHardLink(tmp / "D/in/x", tmp / "outside/x");
        FileTable table;
        test::scanSlots(table, {{tmp / "K"}, {tmp / "D", true, true}});
        RecordingDisplay display;
        const RemovalPlan plan =
            planRemovals(table, findPairs(table, comparisonMode(CheckMode::Name), display));

        moveAside(tmp / "D/in");
        if (c.link)
            test::makeSymlink(tmp / "outside", tmp / "D/in");
        else
            ASSERT_EQ(std::rename((tmp / "outside").c_str(), (tmp / "D/in").c_str()), 0);
        const std::string outsideName = c.link ? tmp / "outside/x" : tmp / "D/in/x";
        const auto deleted = carryOutRemovals(table, plan, CheckMode::Name, display).removed;

        EXPECT_EQ(deleted, 0u);
        EXPECT_TRUE(deletionLines(display).empty());
        EXPECT_TRUE(test::exists(outsideName));
        EXPECT_TRUE(test::exists(tmp / "D/in.moved/x"));
    }
}

} // namespace
} // namespace zembra
