// The names of one file are one file when the groups of a removal form, in the modes that
// compare contents: a file kept outside the marked directories keeps every name it has inside
// them, and a real copy in a marked directory goes, whatever order the walk met them in.

#include "run.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zembra {
namespace {

using test::RecordingDisplay;
using test::TempDir;

struct Tree {
    std::string kept, name, copy; // the kept file, its second name, a real copy
};

struct Case {
    const char* what;
    CheckMode mode;
    Tree tree;
    std::vector<test::Slot> slots; // relative to the tree; marked where `del`
};

// keep/orig, drop/l1 (a second name of orig) and drop/copy (a real copy): after the run the
// names that are left are all one file, orig's, untouched; the copy is gone, or with --link a
// further name of orig.
TEST(NamesOfOneFile, AKeptFileKeepsItsNamesInMarkedDirectoriesAndTheRealCopyGoes) {
    const Tree byContents{"keep/orig", "drop/l1", "drop/copy"};
    const Tree byName{"keep/x", "drop/l/x", "drop/c/x"};
    const Case cases[] = {
        {"content, kept directory first",
         CheckMode::Content,
         byContents,
         {{"keep"}, {"drop", true}}},
        {"content, marked directory first",
         CheckMode::Content,
         byContents,
         {{"drop", true}, {"keep"}}},
        {"strict, kept directory first",
         CheckMode::Strict,
         byName,
         {{"keep"}, {"drop/c", true}, {"drop/l", true}}},
        {"strict, marked directories first, the copy before the name",
         CheckMode::Strict,
         byName,
         {{"drop/c", true}, {"drop/l", true}, {"keep"}}},
        {"strict, marked directories first, the name before the copy",
         CheckMode::Strict,
         byName,
         {{"drop/l", true}, {"drop/c", true}, {"keep"}}},
    };
    for (const Case& c : cases) {
        for (RemovalAction action : {RemovalAction::Delete, RemovalAction::HardLink}) {
            SCOPED_TRACE(std::string(c.what) +
                         (action == RemovalAction::Delete ? ", delete" : ", link"));
            TempDir tmp;
            test::makeTree(tmp.path(), {{c.tree.kept, "same"}, {c.tree.copy, "same"}});
            const std::string name = tmp / c.tree.name;
            test::makeDirs(name.substr(0, name.rfind('/')));
            test::makeHardLink(tmp / c.tree.kept, name);
            test::settleTimes(tmp.path());
            std::vector<test::Slot> slots = c.slots;
            for (test::Slot& s : slots)
                s.dir = tmp / s.dir;
            FileTable table;
            const std::uint64_t orig = test::inodeOf(tmp / c.tree.kept);
            RecordingDisplay display;

            const PassSummary summary =
                test::searchAndRemove(table, slots, RunOptions(c.mode, action), display);

            EXPECT_EQ(summary.deleted, 1u);
            EXPECT_EQ(display.skips, std::vector<std::string>{});
            EXPECT_EQ(test::inodeOf(tmp / c.tree.kept), orig);
            EXPECT_EQ(test::readFile(tmp / c.tree.kept), "same");
            EXPECT_EQ(test::inodeOf(tmp / c.tree.name), orig);
            if (action == RemovalAction::Delete) {
                EXPECT_FALSE(test::exists(tmp / c.tree.copy));
            } else {
                EXPECT_EQ(test::inodeOf(tmp / c.tree.copy), orig);
            }
        }
    }
}

// Every name of each file a group holds is in the group, also the names no pair names; where
// everything is marked, the file of the first entry stays and every name of the other goes.
TEST(NamesOfOneFile, WhereEveryNameIsMarkedTheOtherFileLosesEachOfItsNames) {
    for (CheckMode mode : {CheckMode::Content, CheckMode::Strict}) {
        SCOPED_TRACE(mode == CheckMode::Content ? "content" : "strict");
        TempDir tmp;
        // In table order: the copy, then both names of the other file.
        test::makeTree(tmp.path(), {{"a/x", "same"}, {"b/x", "same"}});
        test::makeDirs(tmp / "c");
        test::makeHardLink(tmp / "b/x", tmp / "c/x");
        test::settleTimes(tmp.path());
        FileTable table;
        RecordingDisplay display;

        test::searchAndRemove(table, {{tmp / "a", true}, {tmp / "b", true}, {tmp / "c", true}},
                              mode, display);

        EXPECT_EQ(display.lines, (std::vector<std::string>{
                                     test::pairText(tmp / "a/x", tmp / "b/x"),
                                     test::deletionText(tmp / "b/x"),
                                     test::deletionText(tmp / "c/x"),
                                 }));
        EXPECT_EQ(test::readFile(tmp / "a/x"), "same");
    }
}

} // namespace
} // namespace zembra
