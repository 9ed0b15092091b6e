// The removal pass: what it does with each dropped file, which files it leaves, and what it
// tells of them. Stages are called by hand where a change must fall between two of them.

#include "child_test.h"
#include "fs.h"
#include "io_error.h"
#include "own_changes.h"
#include "removal_fixture.h"
#include "run.h"
#include "stop.h"
#include "syscall_trap.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zembra {
namespace {

using test::RecordingDisplay;
using test::ScannedTree;
using test::TempDir;

constexpr std::int64_t T1 = 1700000000;
constexpr CheckMode allModes[] = {CheckMode::Name, CheckMode::Date, CheckMode::Strict};

std::string modeName(CheckMode m) {
    return m == CheckMode::Name ? "name" : m == CheckMode::Date ? "date" : "strict";
}

// The lines after the pair lines.
std::vector<std::string> removalLines(const RecordingDisplay& display) {
    std::vector<std::string> out;
    for (const auto& line : display.lines)
        if (!line.ends_with("」が同じです"))
            out.push_back(line);
    return out;
}

std::string linkText(std::string_view a, std::string_view b) {
    return "「" + std::string(a) + "」を「" + std::string(b) + "」へのリンクにしました";
}

// A backup tree of hard links: two names of one file in a marked directory, each the copy of
// a kept file of its own name. Unlinking the first name sets the file's change time (its link
// count fell), which must not make the second name look changed.
TEST(Removal, BothNamesOfOneFileInAMarkedDirectoryGo) {
    for (CheckMode mode : allModes) {
        SCOPED_TRACE(modeName(mode));
        TempDir tmp;
        test::makeTree(tmp.path(), {{"K/x", "same", T1}, {"K/y", "same", T1}, {"D/x", "same", T1}});
        test::makeHardLink(tmp / "D/x", tmp / "D/y");
        FileTable table;
        RecordingDisplay display;

        const PassSummary summary =
            test::searchAndRemove(table, {{tmp / "K"}, {tmp / "D", true}}, mode, display);

        EXPECT_EQ(removalLines(display),
                  (std::vector<std::string>{test::deletionText(tmp / "D/x"),
                                            test::deletionText(tmp / "D/y")}));
        EXPECT_EQ(summary.deleted, 2u);
        EXPECT_EQ(display.skips, std::vector<std::string>{});
        EXPECT_FALSE(test::exists(tmp / "D/x"));
        EXPECT_FALSE(test::exists(tmp / "D/y"));
    }
}

// Two contents of one name, A B B A: the groups {A, A} and {B, B} interleave in the table.
// Their copies still go in table order, as the deletion lines have always come.
TEST(Removal, InterleavedGroupsLoseTheirCopiesInTableOrder) {
    ScannedTree tree({{"d0/x", "A"}, {"d1/x", "B"}, {"d2/x", "B"}, {"d3/x", "A"}}, {"d2", "d3"});
    RecordingDisplay display;

    tree.searchAndRemove(CheckMode::Strict, display);

    EXPECT_EQ(removalLines(display), (std::vector<std::string>{test::deletionText(tree / "d2/x"),
                                                               test::deletionText(tree / "d3/x")}));
}

// The file that one group keeps loses its other name as the copy in an earlier group: the
// later group still has its kept copy, and its copy goes.
TEST(Removal, AKeptFileThatLosesANameInAnotherGroupStillKeepsItsGroup) {
    for (CheckMode mode : allModes) {
        SCOPED_TRACE(modeName(mode));
        TempDir tmp;
        test::makeTree(tmp.path(), {{"K/x", "same", T1}, {"K/y", "same", T1}, {"D/y", "same", T1}});
        test::makeHardLink(tmp / "K/y", tmp / "D/x");
        FileTable table;
        RecordingDisplay display;

        test::searchAndRemove(table, {{tmp / "K"}, {tmp / "D", true}}, mode, display);

        EXPECT_EQ(removalLines(display),
                  (std::vector<std::string>{test::deletionText(tmp / "D/x"),
                                            test::deletionText(tmp / "D/y")}));
        EXPECT_EQ(display.skips, std::vector<std::string>{});
        EXPECT_EQ(test::readFile(tmp / "K/y"), "same");
    }
}

// Rewrites a file once the first removal line is given, as another program might.
class RewritesAfterTheFirstRemoval : public RecordingDisplay {
  public:
    explicit RewritesAfterTheFirstRemoval(std::string path) : path_(std::move(path)) {}
    void appendLine(std::string_view line) override {
        RecordingDisplay::appendLine(line);
        if (line.ends_with("」を消去しました") && !done_) {
            test::rewriteKeepingMtime(path_, "SAME");
            done_ = true;
        }
    }

  private:
    std::string path_;
    bool done_ = false;
};

// Only the run's own changes are allowed for. Another program rewrites the file (through its
// second name) while the line of its first name is being written: the first name is put back
// rather than removed, since its contents may now exist nowhere else, and neither name goes.
TEST(Removal, AChangeMadeByAnotherProgramBetweenTheRunsOwnStepsStillShows) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"K/x", "same", T1}, {"K/y", "same", T1}, {"D/x", "same", T1}});
    test::makeHardLink(tmp / "D/x", tmp / "D/y");
    FileTable table;
    RewritesAfterTheFirstRemoval display(tmp / "D/y");

    test::searchAndRemove(table, {{tmp / "K"}, {tmp / "D", true}}, CheckMode::Name, display);

    EXPECT_EQ(display.skips, (std::vector<std::string>{tmp / "D/x Changed", tmp / "D/y Changed"}));
    EXPECT_EQ(test::readFile(tmp / "D/x"), "SAME");
    EXPECT_EQ(test::readFile(tmp / "D/y"), "SAME");
    EXPECT_EQ(test::listingOrder(tmp / "D").size(), 2u);
}

TEST(OwnChanges, AcceptTheScannedIdentityOrTheRecordedChangeTimeAndNothingElse) {
    const FileIdentity scanned{1, 2, 3, 40, 50};
    OwnChanges own;
    own.record(scanned, {1, 2, 3, 40, 60}); // a link count changed by the run
    own.record(scanned, {1, 7, 3, 40, 60}); // another file: not recorded
    own.record(scanned, {1, 2, 4, 40, 70}); // written meanwhile: not recorded
    struct Case {
        FileIdentity now;
        bool accepted;
    };
    const Case cases[] = {
        {scanned, true},
        {{1, 2, 3, 40, 60}, true},
        {{1, 2, 3, 40, 70}, false},
        {{1, 2, 3, 41, 60}, false},
        {{1, 2, 4, 40, 60}, false},
        {{1, 7, 3, 40, 60}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(own.unchanged(scanned, c.now), c.accepted)
            << c.now.ino << " " << c.now.size << " " << c.now.mtimeNs << " " << c.now.ctimeNs;
}

// Every dropped copy becomes a further name of the kept file. Each link also sets the kept
// file's change time, which must not stop the next link.
TEST(Removal, EachDroppedCopyBecomesALinkToTheKeptFile) {
    ScannedTree tree({{"K/x", "same"}, {"D1/x", "same"}, {"D2/x", "same"}}, {"D1", "D2"});
    RecordingDisplay display;

    const PassSummary summary =
        tree.searchAndRemove(RunOptions(CheckMode::Strict, RemovalAction::HardLink), display);

    EXPECT_EQ(removalLines(display),
              (std::vector<std::string>{linkText(tree / "D1/x", tree / "K/x"),
                                        linkText(tree / "D2/x", tree / "K/x")}));
    EXPECT_EQ(summary.deleted, 2u);
    for (const char* d : {"D1", "D2"}) {
        SCOPED_TRACE(d);
        EXPECT_EQ(test::inodeOf(tree / d + "/x"), test::inodeOf(tree / "K/x"));
        EXPECT_EQ(test::listingOrder(tree / d), std::vector<std::string>{"x"});
    }
    EXPECT_EQ(test::readFile(tree / "K/x"), "same");
}

// Makes the table see a file's present state as what the scan found: a change the stat did
// not show, as within one tick of whole-second time stamps.
void changeUnseen(FileTable& table, int entry, const std::string& path, std::string_view bytes) {
    test::rewriteKeepingMtime(path, bytes);
    struct stat st {};
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    const FileIdentity now = fs::identityOf(st);
    table[entry].id.mtimeNs = now.mtimeNs;
    table[entry].id.ctimeNs = now.ctimeNs;
}

// A file changed within the grain of its time stamps before the scan's stat proves nothing by
// that stat. The strict and content modes compare the bytes again before such a file goes, or
// before a copy of such a kept file goes; the name and date modes leave such a dropped file.
TEST(Removal, AFileWhoseStatProvesNothingIsComparedAgainOrLeft) {
    struct Case {
        const char* what;
        CheckMode mode;
        bool droppedRacy, keptRacy;
        const char* changedUnseen; // "K/x", "D/x" or nothing
        const char* skip;          // nothing when D/x goes
    };
    const Case cases[] = {
        {"name: the dropped file", CheckMode::Name, true, false, nullptr, "Unproven"},
        {"date: the dropped file", CheckMode::Date, true, false, nullptr, "Unproven"},
        {"name: only the kept file", CheckMode::Name, false, true, nullptr, nullptr},
        {"strict: the dropped file, still equal", CheckMode::Strict, true, false, nullptr, nullptr},
        {"strict: the dropped file, rewritten", CheckMode::Strict, true, false, "D/x", "Changed"},
        {"strict: the kept file, rewritten", CheckMode::Strict, false, true, "K/x", "Changed"},
        {"content: the dropped file, still equal", CheckMode::Content, true, false, nullptr,
         nullptr},
        {"content: the dropped file, rewritten", CheckMode::Content, true, false, "D/x", "Changed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScannedTree tree({{"K/x", "same", T1}, {"D/x", "same", T1}}, {"D"});
        groupingFor(c.mode).order(tree.table, NullDisplay());
        ASSERT_EQ(tree.relative(0), "K/x");
        RecordingDisplay display;
        const RemovalPlan plan =
            planRemovals(tree.table, findPairs(tree.table, comparisonMode(c.mode), display));
        ASSERT_EQ(plan.dropped(), std::vector<int>{1});
        if (c.changedUnseen != nullptr)
            changeUnseen(tree.table, c.changedUnseen[0] == 'K' ? 0 : 1, tree / c.changedUnseen,
                         "SAME");
        tree.table[0].racy = c.keptRacy;
        tree.table[1].racy = c.droppedRacy;

        const RemovalSummary s = carryOutRemovals(tree.table, plan, c.mode, display);

        if (c.skip == nullptr) {
            EXPECT_EQ(s.removed, 1u);
            EXPECT_FALSE(test::exists(tree / "D/x"));
        } else {
            EXPECT_EQ(display.skips, std::vector<std::string>{tree / "D/x " + c.skip});
            EXPECT_TRUE(test::exists(tree / "D/x"));
            EXPECT_TRUE(removalLines(display).empty());
        }
    }
}

// A file that stays gets no line; the display is told which and why, and the pass goes on.
TEST(Removal, EachFileThatStaysIsToldWithItsReasonAndTheRestGoOn) {
    struct Case {
        const char* what;
        std::function<void(const ScannedTree&)> change;
        std::vector<std::string> skips; // relative paths and reasons
        std::vector<std::string> gone;
    };
    const Case cases[] = {
        {"a dropped file deleted",
         [](const ScannedTree& t) { std::remove((t / "D1/x").c_str()); },
         {"D1/x Vanished"},
         {"D2/x", "D1/z"}},
        {"a dropped file rewritten",
         [](const ScannedTree& t) { test::rewriteKeepingMtime(t / "D1/x", "SAME"); },
         {"D1/x Changed"},
         {"D2/x", "D1/z"}},
        {"a dropped file replaced by a directory",
         [](const ScannedTree& t) {
             std::remove((t / "D1/x").c_str());
             test::makeDirs(t / "D1/x");
         },
         {"D1/x Changed"},
         {"D2/x", "D1/z"}},
        {"the kept file deleted",
         [](const ScannedTree& t) { std::remove((t / "K/x").c_str()); },
         {"D1/x NoKeptCopy", "D2/x NoKeptCopy"},
         {"D1/z"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScannedTree tree(
            {{"K/x", "same"}, {"K/z", "zz"}, {"D1/x", "same"}, {"D1/z", "zz"}, {"D2/x", "same"}},
            {"D1", "D2"});
        RecordingDisplay display;
        const RemovalPlan plan = planRemovals(
            tree.table, findPairs(tree.table, comparisonMode(CheckMode::Name), display));
        c.change(tree);

        const RemovalSummary s = carryOutRemovals(tree.table, plan, CheckMode::Name, display);

        std::vector<std::string> skips, lines;
        for (const auto& k : c.skips)
            skips.push_back(tree / k);
        for (const auto& g : c.gone)
            lines.push_back(test::deletionText(tree / g));
        EXPECT_EQ(display.skips, skips);
        EXPECT_EQ(s.skipped, skips.size());
        EXPECT_EQ(removalLines(display), lines);
    }
}

// Even root cannot unlink an immutable file.
TEST(Removal, AnImmutableFileStaysAndIsTold) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"K/x", "same"}, {"D/x", "same"}, {"D/y", "yy"}, {"K/y", "yy"}});
    if (!test::setImmutable(tmp / "D/x", true))
        GTEST_SKIP() << "the immutable flag needs CAP_LINUX_IMMUTABLE and a file system with it";
    FileTable table;
    RecordingDisplay display;

    const PassSummary summary =
        test::searchAndRemove(table, {{tmp / "K"}, {tmp / "D", true}}, CheckMode::Name, display);
    test::setImmutable(tmp / "D/x", false);

    EXPECT_EQ(display.skips, std::vector<std::string>{tmp / "D/x Failed " + std::to_string(EPERM)});
    EXPECT_EQ(summary.skipped, 1u);
    EXPECT_EQ(removalLines(display), std::vector<std::string>{test::deletionText(tmp / "D/y")});
    EXPECT_EQ(test::listingOrder(tmp / "D"), std::vector<std::string>{"x"});
}

// A directory on a read-only mount, and a link asked for across file systems: the system
// refuses, the file stays, the display is told why. Root meets both.
TEST(Removal, RemovalsTheSystemRefusesLeaveTheFileAndAreTold) {
    TempDir tmp;
    test::runInChild([&] {
        test::enterPrivateMounts();
        test::makeTree(tmp.path(), {{"K/x", "same"}, {"RO/x", "same"}, {"OTHER/y", ""}});
        const std::string ro = tmp / "RO", other = tmp / "OTHER";
        ASSERT_EQ(::mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
                  0);
        test::mountTmpfs(other, "size=64k");
        test::writeFile(other + "/x", "same");
        for (auto [dir, action, error] : {std::tuple{ro, RemovalAction::Delete, EROFS},
                                          std::tuple{other, RemovalAction::HardLink, EXDEV}}) {
            SCOPED_TRACE(dir);
            FileTable table;
            RecordingDisplay display;
            test::searchAndRemove(table, {{tmp / "K"}, {dir, true}},
                                  RunOptions(CheckMode::Strict, action), display);
            EXPECT_EQ(display.skips,
                      std::vector<std::string>{dir + "/x Failed " + std::to_string(error)});
            EXPECT_EQ(removalLines(display), std::vector<std::string>{});
            EXPECT_EQ(test::readFile(dir + "/x"), "same");
        }
    });
}

// Refuses every removal line, as a full disk would.
class RefusesRemovalLines : public RecordingDisplay {
  public:
    void commitLines() override {
        if (!lines.empty() && !lines.back().ends_with("」が同じです"))
            throw EInOutError(ENOSPC);
    }
};

// A removal is final only once its line is on record: one whose line cannot be written is
// taken back, the file under its own name as before, and nothing more goes.
TEST(Removal, AFileWhoseLineCannotBeWrittenIsPutBack) {
    for (RemovalAction action : {RemovalAction::Delete, RemovalAction::HardLink}) {
        SCOPED_TRACE(action == RemovalAction::Delete ? "delete" : "link");
        ScannedTree tree({{"K/x", "same"}, {"D/x", "same"}, {"D/y", "yy"}, {"K/y", "yy"}}, {"D"});
        const std::uint64_t inode = test::inodeOf(tree / "D/x");
        RefusesRemovalLines display;

        EXPECT_THROW(tree.searchAndRemove(RunOptions(CheckMode::Strict, action), display),
                     EInOutError);

        EXPECT_EQ(test::inodeOf(tree / "D/x"), inode);
        EXPECT_EQ(test::readFile(tree / "D/x"), "same");
        EXPECT_EQ(test::listingOrder(tree / "D").size(), 2u) << "nothing left under another name";
        EXPECT_EQ(test::inodeOf(tree / "K/x") == inode, false);
    }
}

// The entry of `dir` under a temporary name of the removal ways; empty when there is none.
std::string temporaryEntry(const std::string& dir) {
    for (const std::string& name : test::listingOrder(dir))
        if (name.starts_with(".zembra-"))
            return name;
    return "";
}

// While the first removal line is put on record, another program writes to the dropped file
// under the temporary name it has then; with `takeName` it also makes a file of its own under
// the dropped file's name; with `failLine` the line cannot be written either.
class ChangesTheFileWhileItsLineIsWritten : public RecordingDisplay {
  public:
    ChangesTheFileWhileItsLineIsWritten(std::string dir, bool takeName, bool failLine)
        : dir_(std::move(dir)), takeName_(takeName), failLine_(failLine) {}

    void commitLines() override {
        if (done_ || lines.empty() || lines.back().ends_with("」が同じです"))
            return;
        done_ = true;
        test::appendToFile(dir_ + "/" + temporaryEntry(dir_), " and more");
        if (takeName_)
            test::writeFile(dir_ + "/x", "another program's");
        if (failLine_)
            throw EInOutError(ENOSPC);
    }

  private:
    std::string dir_;
    bool takeName_, failLine_;
    bool done_ = false;
};

// The record corrects itself: a file put back after its line is on record gets a line that
// says so, and one that cannot have its name back a line that says where it is (the pane and
// the log hold both, standard error tells it besides).
TEST(Removal, AFilePutBackAfterItsLineIsOnRecordGetsALineThatSaysWhereItIs) {
    struct Case {
        const char* what;
        RemovalAction action;
        bool takeName, failLine;
    };
    const Case cases[] = {
        {"deleted, then changed", RemovalAction::Delete, false, false},
        {"linked, then changed", RemovalAction::HardLink, false, false},
        {"deleted, then changed, its name taken", RemovalAction::Delete, true, false},
        {"its line failed, its name taken", RemovalAction::Delete, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ScannedTree tree({{"K/x", "same"}, {"D/x", "same"}}, {"D"});
        const std::string victim = tree / "D/x";
        const std::string aside = tree / ("D/.zembra-" + std::to_string(::getpid()) + "-0");
        ChangesTheFileWhileItsLineIsWritten display(tree / "D", c.takeName, c.failLine);
        const std::string line = c.action == RemovalAction::Delete ? test::deletionText(victim)
                                                                   : linkText(victim, tree / "K/x");

        if (c.failLine)
            EXPECT_THROW(tree.searchAndRemove(RunOptions(CheckMode::Strict, c.action), display),
                         EInOutError);
        else
            tree.searchAndRemove(RunOptions(CheckMode::Strict, c.action), display);

        if (!c.takeName) {
            EXPECT_EQ(removalLines(display),
                      (std::vector<std::string>{line, "「" + victim + "」を元に戻しました"}));
            EXPECT_EQ(display.skips, std::vector<std::string>{victim + " Changed"});
            EXPECT_EQ(test::readFile(victim), "same and more");
            EXPECT_NE(test::inodeOf(victim), test::inodeOf(tree / "K/x"));
            EXPECT_EQ(test::listingOrder(tree / "D"), std::vector<std::string>{"x"});
            continue;
        }
        const std::string stayed = "「" + victim + "」は「" + aside + "」に残っています";
        std::vector<std::string> expected = {line};
        if (!c.failLine)
            expected.push_back(stayed);
        EXPECT_EQ(removalLines(display), expected);
        EXPECT_EQ(display.skips,
                  std::vector<std::string>{victim + (c.failLine ? " NotOnRecord" : " Changed") +
                                           " stayed at " + aside});
        EXPECT_EQ(test::readFile(victim), "another program's");
        EXPECT_EQ(test::readFile(aside), "same and more");
    }
}

// While the first removal line waits to be written (a reader that stopped reading, a pager),
// another program changes the kept copy.
class ChangesTheKeptCopyWhileTheLineWaits : public RecordingDisplay {
  public:
    explicit ChangesTheKeptCopyWhileTheLineWaits(std::function<void()> change)
        : change_(std::move(change)) {}

    void commitLines() override {
        if (done_ || lines.empty() || lines.back().ends_with("」が同じです"))
            return;
        done_ = true;
        change_();
    }

  private:
    std::function<void()> change_;
    bool done_ = false;
};

// The kept copy is checked last, after the line and before the dropped file's name goes: a
// change meanwhile puts the dropped file back, with a line that says so, and both contents
// live on, whatever the way.
TEST(Removal, AKeptCopyChangedWhileTheLineWaitsKeepsBothContents) {
    struct Change {
        const char* what;
        void (*apply)(const std::string& kept);
    };
    const Change changes[] = {
        {"rewritten", [](const std::string& k) { test::writeFile(k, "edited, longer"); }},
        {"rewritten, its size and time kept",
         [](const std::string& k) { test::rewriteKeepingMtime(k, "SAME"); }},
        {"replaced under its name",
         [](const std::string& k) {
             test::writeFile(k + ".new", "SAME");
             std::filesystem::rename(k + ".new", k);
         }},
    };
    for (RemovalAction action :
         {RemovalAction::Delete, RemovalAction::Trash, RemovalAction::HardLink}) {
        for (CheckMode mode : {CheckMode::Strict, CheckMode::Content}) {
            for (const Change& change : changes) {
                SCOPED_TRACE(std::string(change.what) + ", way " +
                             std::to_string(static_cast<int>(action)) + ", mode " +
                             std::to_string(static_cast<int>(mode)));
                TempDir tmp;
                test::makeTree(tmp.path(), {{"K/x", "same"}, {"D/x", "same"}});
                test::makeDirs(tmp / "data");
                const test::ScopedEnv data("XDG_DATA_HOME", tmp / "data");
                test::settleTimes(tmp.path());
                const std::string kept = tmp / "K/x", victim = tmp / "D/x";
                ChangesTheKeptCopyWhileTheLineWaits display([&] { change.apply(kept); });
                SearchSet set;
                set.add(tmp / "K", false, false);
                set.add(tmp / "D", true, false);
                FileTable table;

                searchAndRemove(set, table, RunOptions(mode, action), "", display);

                EXPECT_EQ(test::readFile(victim), "same");
                EXPECT_NE(test::readFile(kept), "same");
                EXPECT_EQ(test::listingOrder(tmp / "D"), std::vector<std::string>{"x"});
                EXPECT_FALSE(test::exists(tmp / "data/Trash/files/x"));
                const std::vector<std::string> lines = removalLines(display);
                ASSERT_EQ(lines.size(), 2u);
                EXPECT_EQ(lines[1], "「" + victim + "」を元に戻しました");
                EXPECT_EQ(display.skips, std::vector<std::string>{victim + " NoKeptCopy"});
            }
        }
    }
}

// A dropped file with a name outside every registered directory: deleting or trashing the
// name in the scan would free nothing, so it stays and is told; a link or a dry run of the
// link says the same as ever, since a link frees nothing either way.
TEST(Removal, ANameOfAFileWithNamesOutsideTheScanStaysUnlessItIsLinked) {
    struct Case {
        RemovalAction action;
        bool dryRun;
        bool outsideName;
        bool goes;
    };
    const Case cases[] = {
        {RemovalAction::Delete, false, true, false}, {RemovalAction::Trash, false, true, false},
        {RemovalAction::Delete, true, true, false},  {RemovalAction::HardLink, false, true, true},
        {RemovalAction::Delete, false, false, true}, {RemovalAction::Trash, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.action)) + (c.dryRun ? " dry" : "") +
                     (c.outsideName ? ", a name outside" : ""));
        TempDir tmp;
        test::makeTree(tmp.path(), {{"K/x", "same"}, {"D/x", "same"}});
        test::makeHardLink(tmp / "D/x", tmp / "D/y"); // a second name the scan sees
        if (c.outsideName)
            test::makeHardLink(tmp / "D/x", tmp / "elsewhere");
        test::makeDirs(tmp / "data");
        const test::ScopedEnv data("XDG_DATA_HOME", tmp / "data");
        test::settleTimes(tmp.path());
        SearchSet set;
        set.add(tmp / "K", false, false);
        set.add(tmp / "D", true, false);
        FileTable table;
        RecordingDisplay display;

        searchAndRemove(set, table, RunOptions(CheckMode::Content, c.action, c.dryRun), "",
                        display);

        const bool gone = !c.dryRun && c.goes && c.action != RemovalAction::HardLink;
        EXPECT_EQ(test::exists(tmp / "D/x"), !gone);
        if (c.goes) {
            EXPECT_EQ(display.skips, std::vector<std::string>{});
        } else {
            EXPECT_EQ(display.skips, (std::vector<std::string>{tmp / "D/x OutsideNames",
                                                               tmp / "D/y OutsideNames"}));
            EXPECT_EQ(removalLines(display), std::vector<std::string>{});
            EXPECT_EQ(test::readFile(tmp / "D/x"), "same");
        }
        if (c.action == RemovalAction::HardLink) {
            EXPECT_EQ(test::inodeOf(tmp / "D/x"), test::inodeOf(tmp / "K/x"));
        }
    }
}

// A run killed between a removal's first step and its last leaves the file under its
// temporary name. The next run that scans its directory tells where it is and never pairs it:
// it may be the only copy of what it holds.
TEST(Removal, WhatAKilledRunLeftIsToldByTheNextRunAndNeverPaired) {
    for (RemovalAction action : {RemovalAction::Delete, RemovalAction::HardLink}) {
        SCOPED_TRACE(action == RemovalAction::Delete ? "delete" : "link");
        ScannedTree tree({{"K/x", "same"}, {"D/x", "same"}, {"E/y", "same"}}, {"D"});
        const int code = test::killedAt(SYS_unlinkat, [&] {
            RecordingDisplay display;
            tree.searchAndRemove(RunOptions(CheckMode::Strict, action), display);
        });
        if (code == test::kCannotHere)
            GTEST_SKIP() << "seccomp user notification is not available";
        ASSERT_EQ(code, test::kKilled);
        const std::string leftover = temporaryEntry(tree / "D");
        ASSERT_FALSE(leftover.empty());

        SearchSet set;
        for (const char* dir : {"K", "D", "E"})
            set.add(tree / dir, false, false);
        FileTable table;
        RecordingDisplay next;
        searchAndRemove(set, table, RunOptions(CheckMode::Content), "", next);

        EXPECT_EQ(next.leftovers, std::vector<std::string>{tree / ("D/" + leftover)});
        for (const std::string& line : next.lines)
            EXPECT_EQ(line.find(".zembra-"), std::string::npos) << line;
        EXPECT_EQ(test::readFile(tree / ("D/" + leftover)), "same");
        std::filesystem::remove_all(tree / "D");
    }
}

// Asks the run to stop once the first removal line is given.
class StopsAfterTheFirstRemoval : public RecordingDisplay {
  public:
    bool stopRequested() const override { return !removalLines(*this).empty(); }
};

TEST(Removal, AStopBetweenTwoRemovalsEndsThePassWithTheFirstOnRecord) {
    ScannedTree tree({{"K/x", "1"}, {"K/y", "2"}, {"D/x", "1"}, {"D/y", "2"}}, {"D"});
    StopsAfterTheFirstRemoval display;

    EXPECT_THROW(tree.searchAndRemove(CheckMode::Name, display), RunStopped);

    EXPECT_EQ(removalLines(display), std::vector<std::string>{test::deletionText(tree / "D/x")});
    EXPECT_FALSE(test::exists(tree / "D/x"));
    EXPECT_TRUE(test::exists(tree / "D/y"));
}

// The same tree, a dry run and then a real run: the dry run changes nothing and says of each
// file what the real run then does, by the same checks (the last copy, a changed file).
TEST(Removal, ADryRunSaysWhatTheRealRunRemovesAndChangesNothing) {
    const std::vector<test::FileToCreate> files = {{"K/a", "1"},  {"D1/a", "1"}, {"D1/b", "2"},
                                                   {"D2/b", "2"}, {"D1/c", "3"}, {"K/c", "3"}};
    auto removals = [](ScannedTree& tree, bool dryRun) {
        RecordingDisplay display;
        const RemovalPlan plan = planRemovals(
            tree.table, findPairs(tree.table, comparisonMode(CheckMode::Name), display));
        test::rewriteKeepingMtime(tree / "D1/c", "4");
        carryOutRemovals(tree.table, plan,
                         RunOptions(CheckMode::Name, RemovalAction::Delete, dryRun), display);
        std::vector<std::string> said = removalLines(display);
        for (auto& line : said)
            line = line.substr(0, line.rfind("」を"));
        said.insert(said.end(), display.skips.begin(), display.skips.end());
        return said;
    };
    ScannedTree dry(files, {"D1", "D2"});
    const auto listing = test::discoveryOrder(dry.tmp.path(), true);
    const std::vector<std::string> said = removals(dry, true);
    EXPECT_EQ(test::discoveryOrder(dry.tmp.path(), true), listing);
    EXPECT_EQ(test::readFile(dry / "D1/b"), "2");

    ScannedTree real(files, {"D1", "D2"});
    std::vector<std::string> done = removals(real, false);
    for (auto& line : done)
        line.replace(line.find(real.tmp.path()), real.tmp.path().size(), dry.tmp.path());
    EXPECT_EQ(said, done);
    EXPECT_EQ(said, (std::vector<std::string>{"「" + (dry / "D1/a"), "「" + (dry / "D2/b"),
                                              dry / "D1/c Changed"}));
}

// The home trash in a fresh directory on the tree's own file system.
struct HomeTrashIn {
    explicit HomeTrashIn(const TempDir& tmp)
        : files(tmp / "data/Trash/files"), info(tmp / "data/Trash/info"),
          data("XDG_DATA_HOME", tmp / "data") {
        test::makeDirs(tmp / "data");
    }
    std::string files, info;
    test::ScopedEnv data;
};

// Into the trash, with its .trashinfo; and out again, .trashinfo and all, when its line cannot
// be written.
TEST(Removal, TheTrashTakesEachDroppedFileAndGivesItBackWhenItsLineFails) {
    for (bool lineFails : {false, true}) {
        SCOPED_TRACE(lineFails ? "the line fails" : "the line is written");
        ScannedTree tree({{"K/x", "same"}, {"D/x", "same"}}, {"D"});
        HomeTrashIn trash(tree.tmp);
        RefusesRemovalLines refusing;
        RecordingDisplay writing;
        RecordingDisplay& display = lineFails ? refusing : writing;
        const RunOptions trashing(CheckMode::Strict, RemovalAction::Trash);

        if (lineFails)
            EXPECT_THROW(tree.searchAndRemove(trashing, display), EInOutError);
        else
            tree.searchAndRemove(trashing, display);

        EXPECT_EQ(removalLines(display),
                  std::vector<std::string>{"「" + (tree / "D/x") + "」をごみ箱へ移しました"});
        EXPECT_EQ(test::exists(tree / "D/x"), lineFails);
        EXPECT_EQ(test::listingOrder(trash.files),
                  lineFails ? std::vector<std::string>{} : std::vector<std::string>{"x"});
        EXPECT_EQ(test::listingOrder(trash.info),
                  lineFails ? std::vector<std::string>{} : std::vector<std::string>{"x.trashinfo"});
    }
}

// The .trashinfo of a batch are made ahead of the moves: a file that then stays (changed since
// the scan) leaves none behind, and same-named files from two directories each get their own.
TEST(Removal, TrashInfoMadeAheadIsOnlyThatOfTheFilesTrashed) {
    TempDir tmp;
    test::makeTree(
        tmp.path(),
        {{"K/x", "same"}, {"K/y", "why"}, {"D1/x", "same"}, {"D2/x", "same"}, {"D1/y", "why"}});
    HomeTrashIn trash(tmp);
    test::settleTimes(tmp.path());
    SearchSet set;
    set.add(tmp / "K", false, false);
    set.add(tmp / "D1", true, false);
    set.add(tmp / "D2", true, false);
    FileTable table;
    RecordingDisplay display;
    const RunOptions trashing(CheckMode::Strict, RemovalAction::Trash);
    const SearchResult found = runSearch(set, table, trashing, "", display);
    test::writeFile(tmp / "D1/y", "why not");

    carryOut(table, found.plan, trashing, display);

    EXPECT_EQ(display.skips, std::vector<std::string>{tmp / "D1/y Changed"});
    EXPECT_EQ(test::namesIn(trash.files), (std::vector<std::string>{"x", "x.2"}));
    EXPECT_EQ(test::namesIn(trash.info),
              (std::vector<std::string>{"x.2.trashinfo", "x.trashinfo"}));
    EXPECT_EQ(test::readFile(tmp / "D1/y"), "why not");
}

// No run scans the trash, whatever its way: a copy trashed before is never paired, nor kept in
// place of a real one, nor removed.
TEST(Removal, EveryRunLeavesTheTrashUnscanned) {
    for (RemovalAction action : {RemovalAction::Trash, RemovalAction::Delete}) {
        SCOPED_TRACE(action == RemovalAction::Trash ? "trash" : "delete");
        TempDir tmp;
        test::makeTree(tmp.path(),
                       {{"data/Trash/files/x", "same"}, {"K/x", "same"}, {"D/x", "same"}});
        HomeTrashIn trash(tmp);
        SearchSet set;
        set.add(tmp / "data", false, true);
        set.add(tmp / "K", false, false);
        set.add(tmp / "D", true, false);
        FileTable table;
        RecordingDisplay display;
        test::settleTimes(tmp.path());

        searchAndRemove(set, table, RunOptions(CheckMode::Strict, action), "", display);

        std::vector<std::string> expected = {test::pairText(tmp / "K/x", tmp / "D/x")};
        EXPECT_EQ(
            std::vector<std::string>(display.lines.begin(),
                                     display.lines.begin() + static_cast<long>(expected.size())),
            expected);
        EXPECT_FALSE(test::exists(tmp / "D/x"));
    }
}

// Shared extents where the file system can share them (XFS with reflink); where it cannot
// (tmpfs), the file stays and the display is told.
TEST(Removal, SharedExtentsWhereTheFileSystemCanElseTheFileStaysAndIsTold) {
    TempDir tmp;
    test::runInChild([&] {
        test::enterPrivateMounts();
        const std::string xfs = tmp / "xfs", plain = tmp / "tmpfs";
        test::makeDirs(xfs);
        test::makeDirs(plain);
        test::mountTmpfs(plain, "size=1m");
        test::mountFreshImage(tmp / "xfs.img", xfs, "xfs", {"mkfs.xfs", "-q", "-m", "reflink=1"});
        const std::string bytes(256 * 1024, 'z');
        for (const std::string& root : {xfs, plain}) {
            SCOPED_TRACE(root);
            test::makeTree(root, {{"K/x", bytes}, {"D/x", bytes}});
            FileTable table;
            RecordingDisplay display;
            test::searchAndRemove(table, {{root + "/K"}, {root + "/D", true}},
                                  RunOptions(CheckMode::Strict, RemovalAction::ShareExtents),
                                  display);
            if (root == xfs) {
                EXPECT_EQ(removalLines(display),
                          std::vector<std::string>{"「" + root + "/D/x」の領域を「" + root +
                                                   "/K/x」と共有しました"});
                EXPECT_EQ(display.skips, std::vector<std::string>{});
            } else {
                EXPECT_EQ(removalLines(display), std::vector<std::string>{});
                EXPECT_EQ(display.skips, std::vector<std::string>{root + "/D/x Failed " +
                                                                  std::to_string(EOPNOTSUPP)});
            }
            EXPECT_EQ(test::readFile(root + "/D/x"), bytes);
            EXPECT_NE(test::inodeOf(root + "/D/x"), test::inodeOf(root + "/K/x"));
        }
    });
}

// Every way of removing a file checks the dropped file, the directory it lies in and the kept
// copy just before its step: a name that now leads through a link, or a kept copy that is no
// longer the scanned one, leaves the dropped file where it is, told, with no line; what a link
// leads to is never touched.
TEST(Removal, EveryWayOfRemovingLeavesWhatALinkNowLeadsToAndNeverTheLastCopy) {
    struct Case {
        const char* what;
        std::function<void(const ScannedTree&)> change;
        const char* reason;
    };
    const Case cases[] = {
        {"the dropped file swapped for a link to the kept one",
         [](const ScannedTree& t) {
             std::remove((t / "D/x").c_str());
             test::makeSymlink(t / "K/x", t / "D/x");
         },
         "Changed"},
        {"the dropped file's directory swapped for a link to another with that name",
         [](const ScannedTree& t) {
             test::makeTree(t.tmp.path(), {{"E/x", "same"}});
             std::rename((t / "D").c_str(), (t / "D.old").c_str());
             test::makeSymlink(t / "E", t / "D");
         },
         "Changed"},
        {"the kept file gone", [](const ScannedTree& t) { std::remove((t / "K/x").c_str()); },
         "NoKeptCopy"},
        {"the kept file swapped for a link to the dropped one",
         [](const ScannedTree& t) {
             std::remove((t / "K/x").c_str());
             test::makeSymlink(t / "D/x", t / "K/x");
         },
         "NoKeptCopy"},
    };
    const std::pair<RunOptions, const char*> runs[] = {
        {{CheckMode::Strict, RemovalAction::Delete}, "delete"},
        {{CheckMode::Strict, RemovalAction::Trash}, "trash"},
        {{CheckMode::Strict, RemovalAction::HardLink}, "link"},
        {{CheckMode::Strict, RemovalAction::ShareExtents}, "share"},
        {{CheckMode::Strict, RemovalAction::Delete, true}, "dry run"},
    };
    for (const auto& [options, name] : runs) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(name) + ": " + c.what);
            ScannedTree tree({{"K/x", "same"}, {"D/x", "same"}}, {"D"});
            HomeTrashIn trash(tree.tmp);
            RecordingDisplay display;
            const RemovalPlan plan = planRemovals(
                tree.table, findPairs(tree.table, comparisonMode(CheckMode::Strict), display));
            c.change(tree);

            carryOutRemovals(tree.table, plan, options, display);

            EXPECT_EQ(display.skips, std::vector<std::string>{tree / "D/x " + c.reason});
            EXPECT_EQ(removalLines(display), std::vector<std::string>{});
            EXPECT_EQ(test::readFile(tree / "D/x"), "same");
            if (test::exists(tree / "E")) {
                EXPECT_EQ(test::listingOrder(tree / "E"), std::vector<std::string>{"x"});
            }
            EXPECT_FALSE(test::exists(trash.files + "/x"));
        }
    }
}

// Another program puts a file of its own under the dropped file's name in the instant between
// the last check and the move aside: the file moved is checked, found not to be the scanned one
// and given its name back, untouched, with no line and nothing left under a temporary name.
// Where a third file takes the name before the way back, the moved file stays under its
// temporary name, and the user is told both where it was and where it is.
TEST(Removal, AFilePutInPlaceJustBeforeTheMoveAsideKeepsItsNameOrIsToldWhereItStays) {
    for (bool nameTaken : {false, true}) {
        SCOPED_TRACE(nameTaken ? "its name taken before the way back" : "its name free");
        TempDir tmp;
        test::makeTree(tmp.path(), {{"K/x", "same"}, {"D/x", "same"}});
        test::settleTimes(tmp.path());
        const std::string victim = tmp / "D/x";
        test::runInChild([&] {
            SearchSet set;
            set.add(tmp / "K", false, false);
            set.add(tmp / "D", true, false);
            FileTable table;
            RecordingDisplay display;
            const RunOptions strict(CheckMode::Strict);
            const SearchResult found = runSearch(set, table, strict, "", display);
            // The temporary name is this child's, which runs the pass.
            const std::string aside = tmp / ("D/.zembra-" + std::to_string(::getpid()) + "-0");
            test::SyscallTrap trap(SYS_renameat2, [&](int call) {
                if (call == 1) { // the move aside
                    ::unlink(victim.c_str());
                    test::writeFile(victim, "another program's");
                } else if (call == 2 && nameTaken) { // the way back
                    test::writeFile(victim, "a third program's");
                }
            });

            carryOut(table, found.plan, strict, display);

            EXPECT_EQ(removalLines(display), std::vector<std::string>{});
            if (!nameTaken) {
                EXPECT_EQ(display.skips, std::vector<std::string>{victim + " Changed"});
                EXPECT_EQ(test::readFile(victim), "another program's");
                EXPECT_EQ(test::listingOrder(tmp / "D"), std::vector<std::string>{"x"});
                return;
            }
            EXPECT_EQ(display.skips,
                      std::vector<std::string>{victim + " Changed stayed at " + aside});
            EXPECT_EQ(test::readFile(victim), "a third program's");
            EXPECT_EQ(test::readFile(aside), "another program's");
        });
    }
}

// A front end that fails to tell a file that stays, as zembra-run's records do once the disk
// is full: the removals already in hand are each made final with their line or put back.
class FailsToTellASkip : public test::RecordingDisplay {
  public:
    void removalSkipped(const FileTable& table, int entry, const RemovalSkip& why) override {
        RecordingDisplay::removalSkipped(table, entry, why);
        throw EInOutError(ENOSPC);
    }
};

TEST(Removal, AFailureToTellAFileThatStaysLeavesNoRemovalInHand) {
    for (const RemovalAction way : {RemovalAction::Delete, RemovalAction::Trash}) {
        SCOPED_TRACE(static_cast<int>(way));
        test::ScannedTree tree({{"K/a", "1"}, {"K/b", "2"}, {"D/a", "1"}, {"D/b", "2"}}, {"D"});
        test::makeDirs(tree / "data");
        const test::ScopedEnv data("XDG_DATA_HOME", tree / "data");
        FailsToTellASkip display;
        EXPECT_THROW(tree.searchAndRemove(RunOptions(CheckMode::Name, way), display,
                                          [&] { test::rewriteKeepingMtime(tree / "D/b", "3"); }),
                     EInOutError);
        for (const std::string& name : test::listingOrder(tree / "D"))
            EXPECT_FALSE(name.starts_with(".zembra-")) << name;
        const bool told =
            std::any_of(display.lines.begin(), display.lines.end(), [&](const std::string& line) {
                return line.starts_with("「" + (tree / "D/a") + "」を");
            });
        EXPECT_NE(test::exists(tree / "D/a"), told) << "D/a neither at its name nor on record";
        EXPECT_EQ(test::readFile(tree / "D/b"), "3");
    }
}

} // namespace
} // namespace zembra
