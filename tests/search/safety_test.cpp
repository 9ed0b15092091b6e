// Where the plain walk and deletion pass would lose data or answer wrongly, these rules hold.

#include "compare.h"
#include "run.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zembra {
namespace {

using test::FileToCreate;
using test::RecordingDisplay;
using test::ScannedTree;
using test::TempDir;

// T1 and T2 lie 100 seconds apart, so they stay different even in the two-second steps in which
// the scan keeps times, and a date comparison can tell them apart.
constexpr std::int64_t T1 = 1700000000;
constexpr std::int64_t T2 = 1700000100;
constexpr CheckMode allModes[] = {CheckMode::Name, CheckMode::Date, CheckMode::Strict,
                                  CheckMode::Content};

// The last branch takes whatever the first three did not, so a mode added to the enumeration would
// be labelled "content" here. The result goes only into failure traces.
std::string modeName(CheckMode m) {
    return m == CheckMode::Name     ? "name"
           : m == CheckMode::Date   ? "date"
           : m == CheckMode::Strict ? "strict"
                                    : "content";
}

// Rule 1: the same file is never its own duplicate.

TEST(SameFileRule, TwoEntriesOfOneFileAreNeverPairedNorDeleted) {
    // The slots hold paths relative to the tree because the temporary directory is not known until
    // a case runs. The loop below copies them and puts the root in front, which leaves the case
    // unchanged for the next mode.
    struct Case {
        const char* what;
        std::vector<test::Slot> slots; // directories relative to the tree
        bool hardLink;                 // top/other/x is a second name of top/inner/x
    };
    // Each case reaches one file through two entries. In the first two both entries have the same
    // path; the hard links have different paths, so comparing path strings would not catch them.
    // At least one entry is marked for deletion each time, so a false pair could cost the only
    // copy.
    const Case cases[] = {
        {"one directory registered twice", {{"top/inner", true}, {"top/inner", false}}, false},
        {"a directory beside its ancestor with subdirectories",
         {{"top/inner", true}, {"top", true, true}},
         false},
        {"hard links", {{"top/inner", true}, {"top/other", true}}, true},
    };
    for (const auto& c : cases) {
        for (CheckMode mode : allModes) {
            SCOPED_TRACE(std::string(c.what) + ", " + modeName(mode));
            TempDir tmp;
            test::makeTree(tmp.path(), {{"top/inner/x", "only copy", T1}});
            test::makeDirs(tmp / "top/other");
            if (c.hardLink)
                test::makeHardLink(tmp / "top/inner/x", tmp / "top/other/x");
            std::vector<test::Slot> slots = c.slots;
            for (auto& s : slots)
                s.dir = tmp / s.dir;
            FileTable table;
            test::scanSlots(table, slots);
            groupingFor(mode).order(table, NullDisplay());
            // Two entries must be present for the test to mean anything: with a single one the
            // walk would report zero pairs whatever the rule did.
            ASSERT_EQ(table.FileCount(), 2);
            RecordingDisplay display;

            // The two entries agree in name, time and contents, so in each mode only the identity
            // of the file can keep them from being paired.
            auto summary = test::searchAndRemove(table, slots, mode, display);

            EXPECT_EQ(summary.pairs, 0u);
            EXPECT_TRUE(display.lines.empty());
            EXPECT_EQ(test::readFile(tmp / "top/inner/x"), "only copy");
        }
    }
}

// The walk passes over the second entry of the same file as if its test had failed, so
// the base still meets the real copy after it; in mode 0 too. Mode 0 goes on from the
// partner; in the other modes the second entry is a base too, with the same partner.
TEST(SameFileRule, TheWalkPassesOverAnotherEntryOfTheSameFileToTheNextCopy) {
    for (CheckMode mode : allModes) {
        SCOPED_TRACE(modeName(mode));
        TempDir tmp;
        test::makeTree(tmp.path(), {{"d/x", "c", T1}, {"c/x", "c", T1}});
        FileTable table;
        // Registering d twice puts its file at indices 0 and 1, and c/x, equal in name, time and
        // contents, at index 2. Base 0 therefore has to step over entry 1 to reach entry 2.
        test::scanSlots(table, {{tmp / "d"}, {tmp / "d"}, {tmp / "c"}});
        groupingFor(mode).order(table, NullDisplay());
        RecordingDisplay display;

        auto pairs = findPairs(table, comparisonMode(mode), display);

        // The expected pairs are 0-2 in Name mode, and 0-2 followed by 1-2 in the others, so the
        // base of pair i is i either way.
        const std::size_t count = mode == CheckMode::Name ? 1 : 2;
        ASSERT_EQ(pairs.size(), count);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(pairs[i].base, static_cast<int>(i));
            EXPECT_EQ(pairs[i].partner, 2);
        }
        // Entries 0 and 1 have the same path, so where two pairs are found the same line is shown
        // twice.
        EXPECT_EQ(display.lines,
                  std::vector<std::string>(count, test::pairText(tmp / "d/x", tmp / "c/x")));
        EXPECT_TRUE(table[0].Matched);
        // Being passed over must not mark an entry: in Name mode entry 1 belongs to no pair and
        // stays unmatched.
        EXPECT_EQ(table[1].Matched, mode != CheckMode::Name);
        EXPECT_TRUE(table[2].Matched);
    }
}

// Rule 2: the last copy is kept.

struct LastCopyCase {
    const char* what;
    CheckMode mode;
    std::vector<FileToCreate> files;
    // The directories whose entries carry the delete mark; a file in any other directory must
    // survive.
    std::vector<std::string> delSlots;
    std::vector<std::string> deleted; // in table order
};

// With every copy marked, the first entry of each group is spared. With d1 unmarked in the chain
// of three, d1/x is the copy that remains, so d0/x loses that protection and goes as well. In the
// t1 t2 t1 t2 case the groups are 0-2 and 1-3, interleaved under one name, and entries 2 and 3 are
// dropped. Contents are left empty where the mode does not look at them.
const LastCopyCase lastCopyCases[] = {
    {"both entries of a pair marked",
     CheckMode::Name,
     {{"d0/x", ""}, {"d1/x", ""}},
     {"d0", "d1"},
     {"d1/x"}},
    {"a chain of three, all marked",
     CheckMode::Name,
     {{"d0/x", ""}, {"d1/x", ""}, {"d2/x", ""}},
     {"d0", "d1", "d2"},
     {"d1/x", "d2/x"}},
    {"a chain of three, strict, all marked",
     CheckMode::Strict,
     {{"d0/x", "same"}, {"d1/x", "same"}, {"d2/x", "same"}},
     {"d0", "d1", "d2"},
     {"d1/x", "d2/x"}},
    {"a chain of three with the middle unmarked",
     CheckMode::Name,
     {{"d0/x", ""}, {"d1/x", ""}, {"d2/x", ""}},
     {"d0", "d2"},
     {"d0/x", "d2/x"}},
    {"t1 t2 t1 t2, all marked: each of the two pairs keeps its first",
     CheckMode::Date,
     {{"d0/x", "", T1}, {"d1/x", "", T2}, {"d2/x", "", T1}, {"d3/x", "", T2}},
     {"d0", "d1", "d2", "d3"},
     {"d2/x", "d3/x"}},
    {"two groups of one name each keep their first",
     CheckMode::Date,
     {{"d0/x", "", T1}, {"d1/x", "", T1}, {"d2/x", "", T2}, {"d3/x", "", T2}},
     {"d0", "d1", "d2", "d3"},
     {"d1/x", "d3/x"}},
    {"A B A B strict, all marked",
     CheckMode::Strict,
     {{"d0/x", "A"}, {"d1/x", "B"}, {"d2/x", "A"}, {"d3/x", "B"}},
     {"d0", "d1", "d2", "d3"},
     {"d2/x", "d3/x"}},
};

TEST(LastCopyRule, WhenEveryCopyOfAGroupIsMarkedTheFirstEntrysFileIsKept) {
    for (const auto& c : lastCopyCases) {
        SCOPED_TRACE(c.what);
        ScannedTree tree(c.files, c.delSlots);
        RecordingDisplay display;

        auto summary = tree.searchAndRemove(c.mode, display);

        // The display also holds the lines for pairs, so deletions are picked out by the ending of
        // their text. That ending has to agree with what test::deletionText builds, or the list
        // stays empty and the comparison fails.
        std::vector<std::string> deletionLines;
        for (const auto& line : display.lines)
            if (line.ends_with("」を消去しました"))
                deletionLines.push_back(line);
        std::vector<std::string> expected;
        for (const auto& d : c.deleted)
            expected.push_back(test::deletionText(tree / d));
        EXPECT_EQ(deletionLines, expected);
        EXPECT_EQ(summary.deleted, c.deleted.size());
        // The disk is checked apart from the lines and the summary, for dropped and surviving
        // files alike, so a deletion that was reported but not done, or done but not reported,
        // shows up too.
        for (const auto& f : c.files) {
            bool gone = std::find(c.deleted.begin(), c.deleted.end(), f.path) != c.deleted.end();
            EXPECT_EQ(test::exists(tree / f.path), !gone) << f.path;
        }
    }
}

// Two entries of the spared file: neither may be deleted, or the last copy goes after all.
TEST(LastCopyRule, NoEntryOfTheSparedFileIsDeleted) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"d/x", "same"}, {"c/x", "same"}});
    FileTable table;
    RecordingDisplay display;

    // The entries are 0 for d/x, 1 for c/x and 2 for d/x again, all marked. Entry 0 is spared as
    // the first of the group; if entry 2 were then judged by its index alone, deleting it would
    // remove the very file that entry 0 keeps.
    test::searchAndRemove(table, {{tmp / "d", true}, {tmp / "c", true}, {tmp / "d", true}},
                          CheckMode::Name, display);

    EXPECT_EQ(display.lines, (std::vector<std::string>{test::pairText(tmp / "d/x", tmp / "c/x"),
                                                       test::pairText(tmp / "c/x", tmp / "d/x"),
                                                       test::deletionText(tmp / "c/x")}));
    EXPECT_TRUE(test::exists(tmp / "d/x"));
    EXPECT_FALSE(test::exists(tmp / "c/x"));
}

// A bind mount shows one file under a second physical path. Deleting the marked entries
// below must not take the last copy through the unmarked entry's path. The mount lives in a
// private mount namespace of a child process, so nothing outlives the test.
TEST(LastCopyRule, TheSameFileUnderASecondMountCountsAsTheSameFile) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"A/x", "same"}, {"C/x", "same"}});
    test::makeDirs(tmp / "B");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // The order matters: the namespace is split off first, then its mounts are made private
        // all the way down, and only then is A bound onto B. Without the second step the bind
        // mount could propagate back to the parent's namespace. Exit code 77 tells the parent that
        // the system refused one of these steps.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount((tmp / "A").c_str(), (tmp / "B").c_str(), nullptr, MS_BIND, nullptr) != 0)
            ::_exit(77);
        // An exception must not leave this block, or the child would unwind into the test
        // framework and carry on as a second copy of the test program. For the same reason the
        // child ends with _exit, which skips the exit handlers inherited from the parent.
        try {
            FileTable table;
            NullDisplay display;
            // A/x and B/x are one file under two paths. Taken for separate files, the unmarked B/x
            // would look like a surviving copy, both marked entries would be deleted, and B/x
            // would vanish together with A/x.
            test::searchAndRemove(table, {{tmp / "A", true}, {tmp / "C", true}, {tmp / "B", false}},
                                  CheckMode::Name, display);
        } catch (...) {
            ::_exit(1);
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77)
        GTEST_SKIP() << "a private mount namespace with a bind mount needs CAP_SYS_ADMIN";
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(test::exists(tmp / "A/x") || test::exists(tmp / "C/x")) << "every copy was deleted";
    EXPECT_TRUE(test::exists(tmp / "A/x")) << "the first entry's file is the one kept";
    EXPECT_FALSE(test::exists(tmp / "C/x"));
}

TEST(LastCopyRule, ThePlanLeavesOutTheSparedEntry) {
    ScannedTree tree({{"d0/x", ""}, {"d1/x", ""}, {"d2/x", ""}}, {"d0", "d1", "d2"});
    NullDisplay display;
    auto pairs = findPairs(tree.table, comparisonMode(CheckMode::Name), display);
    // The walk and the plan are called directly here, so nothing is deleted. Entry 0 is marked
    // like the others, yet it has to appear under kept, which shows that sparing is decided in the
    // plan and not at the moment of deletion.
    RemovalPlan plan = planRemovals(tree.table, pairs);
    ASSERT_EQ(plan.groups.size(), 1u);
    EXPECT_EQ(plan.groups[0].dropped, (std::vector<int>{1, 2}));
    EXPECT_EQ(plan.groups[0].kept, (std::vector<int>{0}));
}

// Rule 3: full sizes.

TEST(FullSizeRule, FilesWhoseSizesDifferBy4GiBAreNotEqual) {
    TempDir tmp;
    // One zero byte against a sparse file of 4294967297 bytes, which also reads as zeros. The low
    // 32 bits of both sizes are 1, so a size cut to 32 bits would make the files look equal, and
    // their first bytes agree too.
    test::makeTree(tmp.path(), {{"small/f", std::string(1, '\0')}});
    test::makeDirs(tmp / "big");
    int fd = ::open((tmp / "big/f").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, (std::int64_t{1} << 32) + 1), 0) << std::strerror(errno);
    ::close(fd);
    FileTable table;
    test::scanSlots(table, {{tmp / "small", true}, {tmp / "big", true}});
    ASSERT_EQ(table.FileCount(), 2);
    RecordingDisplay display;

    // The direct comparison gets a display of its own, so that whatever it shows cannot end up in
    // the lines that must be empty after the full run.
    NullDisplay quiet;
    ContentComparer comparer(table, byName(), quiet);
    EXPECT_FALSE(comparer.CompareFiles(0, 1));
    test::searchAndRemove(table, {{tmp / "small", true}, {tmp / "big", true}}, CheckMode::Strict,
                          display);
    EXPECT_TRUE(display.lines.empty());
    EXPECT_TRUE(test::exists(tmp / "small/f"));
    EXPECT_TRUE(test::exists(tmp / "big/f"));
}

// Rule 4: whole contents, as they are when compared.

TEST(WholeContentsRule, AFileThatGrewOrShrankSinceTheScanIsNotEqual) {
    // The change is a plain function pointer, which works because the lambdas below capture
    // nothing; the path is passed in when the case runs.
    struct Case {
        const char* what;
        void (*change)(const std::string& path);
    };
    // Both changes leave the common beginning intact: "same content" has 12 bytes, grows to 16 or
    // shrinks to 11. A comparison that stopped at the end of the shorter file would call the two
    // equal.
    const Case cases[] = {
        {"grew", [](const std::string& p) { test::appendToFile(p, "more"); }},
        {"shrank", [](const std::string& p) { test::writeFile(p, "same conten"); }},
    };
    for (const auto& c : cases) {
        // The change is made once to the first file and once to the second, so both sides of the
        // comparison are covered.
        for (const char* changed : {"d0/x", "d1/x"}) {
            SCOPED_TRACE(std::string(c.what) + " " + changed);
            ScannedTree tree({{"d0/x", "same content"}, {"d1/x", "same content"}}, {"d0", "d1"});
            RecordingDisplay display;

            // The tree was scanned when it was built; the callback alters the file after that, so
            // the recorded size is out of date by the time the contents are read.
            tree.searchAndRemove(CheckMode::Strict, display, [&] { c.change(tree / changed); });

            EXPECT_TRUE(display.lines.empty());
            EXPECT_TRUE(test::exists(tree / "d0/x"));
            EXPECT_TRUE(test::exists(tree / "d1/x"));
        }
    }
}

// Rule 5: delete what was found, nothing else. The name walk reads no file, so a change
// made after the scan is first seen by the deletion pass.

TEST(DeleteWhatWasFoundRule, AFileChangedOrReplacedSinceTheScanIsNotDeleted) {
    struct Case {
        const char* what;
        void (*change)(const std::string& path, const std::string& copy);
    };
    const Case cases[] = {
        {"replaced by a new file with the same contents and time",
         [](const std::string& p, const std::string&) {
             // The new file is written beside the old one and then renamed over it. Since both
             // exist for a moment, they cannot share an inode number, and with name, size and
             // modification time equal, that identity is what gives the replacement away.
             test::writeFile(p + ".new", "same", T1);
             ASSERT_EQ(std::rename((p + ".new").c_str(), p.c_str()), 0);
         }},
        {"appended to",
         [](const std::string& p, const std::string&) { test::appendToFile(p, "!"); }},
        {"truncated in place",
         [](const std::string& p, const std::string&) { test::writeFile(p, "sam", T1); }},
        {"its time changed",
         [](const std::string& p, const std::string&) { test::setMtime(p, T2); }},
        {"replaced by a link to its copy",
         [](const std::string& p, const std::string& copy) {
             // Followed, the link would lead to d1/x, whose contents and time match what was
             // scanned. The deletion pass must look at the entry itself and not at its target.
             ASSERT_EQ(std::remove(p.c_str()), 0);
             test::makeSymlink(copy, p);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only d0 is marked, and d1/x would remain as a copy, so without the change d0/x would be
        // deleted. The change alone is what keeps it.
        ScannedTree tree({{"d0/x", "same", T1}, {"d1/x", "same", T1}}, {"d0"});
        RecordingDisplay display;

        auto summary = tree.searchAndRemove(CheckMode::Name, display,
                                            [&] { c.change(tree / "d0/x", tree / "d1/x"); });

        // The pair is still reported, because the name walk does not notice the change. The
        // deletion is then passed over without a line of its own and without being counted.
        EXPECT_EQ(display.lines,
                  std::vector<std::string>{test::pairText(tree / "d0/x", tree / "d1/x")});
        EXPECT_EQ(summary.deleted, 0u);
        EXPECT_TRUE(test::exists(tree / "d0/x"));
        EXPECT_TRUE(test::isRegularFile(tree / "d1/x"));
        EXPECT_EQ(test::readFile(tree / "d1/x"), "same");
    }
}

// Rule 6: no table limit.

TEST(NoTableLimitRule, MoreThan10001FilesAreAllScannedInOrderAndPaired) {
    TempDir tmp;
    test::makeDirs(tmp / "many");
    const int count = 10050;
    // The files are created from the highest number down, so a table that merely kept the order of
    // creation would fail the check below.
    for (int i = count - 1; i >= 0; --i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%05d", i);
        test::writeFile(tmp / "many" + "/" + name, "");
    }
    // "zz" sorts after the numbered names, so the only pair stands at indices 10050 and 10051, the
    // very end of the table. Cutting the table short would lose it.
    test::makeTree(tmp.path(), {{"many/zz", "end"}, {"other/zz", "end"}});
    FileTable table;
    test::scanSlots(table, {{tmp / "many"}, {tmp / "other"}});
    ASSERT_EQ(table.FileCount(), count + 2);
    for (int i = 0; i < count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "f%05d", i);
        ASSERT_EQ(table.name(table[i]), name);
    }
    RecordingDisplay display;

    test::searchAndRemove(table, {{tmp / "many"}, {tmp / "other"}}, CheckMode::Strict, display);

    EXPECT_EQ(display.lines,
              std::vector<std::string>{test::pairText(tmp / "many/zz", tmp / "other/zz")});
    // The table has 10052 entries. The last one has nothing after it to be compared with, so the
    // counter ends at 10051.
    EXPECT_EQ(display.lastCounter(), "10051/10051");
}

// Rule 7: every run starts afresh.

TEST(FreshRunRule, ASecondRunOnTheSameTableRescansInsteadOfAdding) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"a/x", ""}, {"b/x", ""}, {"b/y", ""}});
    SearchSet set;
    set.add(tmp / "a", false, false);
    set.add(tmp / "b", false, false);
    // One table serves both runs, while each run gets its own display. Entries left over from the
    // first run would make the count below 6 instead of 3, and would pair files with themselves or
    // add lines.
    FileTable table;

    RecordingDisplay first;
    auto firstSummary = searchAndRemove(set, table, CheckMode::Name, "", first);
    RecordingDisplay second;
    auto secondSummary = searchAndRemove(set, table, CheckMode::Name, "", second);

    EXPECT_EQ(table.FileCount(), 3);
    EXPECT_EQ(second.lines, first.lines);
    EXPECT_EQ(second.found, first.found);
    EXPECT_EQ(secondSummary.pairs, firstSummary.pairs);
    // Comparing the two runs with each other would also succeed if both found nothing, so the
    // expected line is spelled out once.
    EXPECT_EQ(second.lines, std::vector<std::string>{test::pairText(tmp / "a/x", tmp / "b/x")});
}

} // namespace
} // namespace zembra

namespace zembra {
namespace {

// Builds `root/<depth × 200-byte dir names>/name` with mkdirat, below any path limit.
std::string makeDeepFile(const std::string& root, int depth, const std::string& name,
                         std::string_view contents) {
    // Each component stays below the usual 255-byte limit for a name; only the whole path grows
    // too long. That is why the tree is built one level at a time relative to a descriptor: open
    // would refuse the full path.
    const std::string part(200, 'd');
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    std::string path = root;
    for (int i = 0; i < depth; ++i) {
        ::mkdirat(dir, part.c_str(), 0755);
        int next = ::openat(dir, part.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(dir);
        // The parent was closed once its child was open, so a single directory descriptor is held
        // at any depth.
        dir = next;
        path += "/" + part;
    }
    int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    EXPECT_EQ(::write(fd, contents.data(), contents.size()), static_cast<ssize_t>(contents.size()));
    ::close(fd);
    ::close(dir);
    return path + "/" + name;
}

// The scan has no path limit, so neither may the comparison nor the deletion.
TEST(NoPathLimit, FilesBeyondThePathLimitAreComparedAndDeleted) {
    TempDir tmp;
    test::makeDirs(tmp / "keep");
    test::makeDirs(tmp / "deep");
    test::writeFile(tmp / "keep/x", "same");
    std::string deep = makeDeepFile(tmp / "deep", 25, "x", "same");
    // 25 levels of 201 bytes, slash included, make 5025 bytes before the root and the name are
    // added. The check makes sure that the path really exceeds the 4096 bytes of PATH_MAX.
    ASSERT_GT(deep.size(), 4096u);

    SearchSet set;
    set.add(tmp / "keep", false, false);
    set.add(tmp / "deep", true, true);
    FileTable table;
    RecordingDisplay display;
    PassSummary s = searchAndRemove(set, table, CheckMode::Strict, "", display);

    EXPECT_EQ(s.pairs, 1u);
    EXPECT_EQ(s.deleted, 1u);
    EXPECT_EQ(display.lines.back(), test::deletionText(deep));
    EXPECT_TRUE(test::exists(tmp / "keep/x"));
}

} // namespace
} // namespace zembra
