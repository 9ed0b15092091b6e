// The content mode: files equal in size and every byte pair whatever their names, in the
// table order of that mode (the largest size first, then by name), with the deletion plan
// and the safety rules of the strict mode.

#include "io_error.h"
#include "run.h"
#include "stop.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>

namespace zembra {
namespace {

using test::FileToCreate;
using test::RecordingDisplay;
using test::ScannedTree;

using test::pairLines;
using test::pairPaths;
using test::PathPair;

// A scanned tree in the content mode's order.
struct ContentTree : ScannedTree {
    explicit ContentTree(const std::vector<FileToCreate>& files,
                         const std::vector<std::string>& delSlots = {})
        : ScannedTree(files, delSlots) {
        groupingFor(CheckMode::Content).order(table, NullDisplay());
    }
};

const std::string block(4096, 'q');

TEST(ContentMode, CopiesPairWhateverTheirNamesInTheTableOrderOfTheMode) {
    struct Case {
        const char* what;
        std::vector<FileToCreate> files; // each top-level directory is one slot
        std::vector<PathPair> pairs;
    };
    const Case cases[] = {
        {"a copy under another name pairs",
         {{"d0/a", "same"}, {"d1/b", "same"}},
         {{"d0/a", "d1/b"}}},
        {"a class is a chain in name order, whatever the order of discovery",
         {{"d0/z", "copy"}, {"d1/m", "copy"}, {"d2/a", "copy"}},
         {{"d2/a", "d1/m"}, {"d1/m", "d0/z"}}},
        {"equal names keep the order of discovery",
         {{"d0/x", "copy"}, {"d1/x", "copy"}, {"d2/w", "copy"}},
         {{"d2/w", "d0/x"}, {"d0/x", "d1/x"}}},
        {"the largest size comes first",
         {{"d0/a", "1"}, {"d1/b", "1"}, {"d0/c", "333"}, {"d1/d", "333"}},
         {{"d0/c", "d1/d"}, {"d0/a", "d1/b"}}},
        {"two classes of one size pair in the order of their bases",
         {{"d0/a", "AA"}, {"d0/b", "BB"}, {"d1/c", "AA"}, {"d1/d", "BB"}},
         {{"d0/a", "d1/c"}, {"d0/b", "d1/d"}}},
        {"one name, one size, other contents: no pair", {{"d0/x", "ab"}, {"d1/x", "ba"}}, {}},
        {"a file and a longer one that begins with it: no pair",
         {{"d0/a", block}, {"d1/b", block + "tail"}},
         {}},
        {"three of one size, differing in the last byte of a block",
         {{"d0/a", block + "a"}, {"d1/b", block + "b"}, {"d2/c", block + "a"}},
         {{"d0/a", "d2/c"}}},
        {"empty files never pair", {{"d0/a", ""}, {"d1/b", ""}, {"d1/a", ""}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ContentTree tree(c.files);
        RecordingDisplay display;

        const auto pairs = findPairs(tree.table, comparisonMode(CheckMode::Content), display);

        EXPECT_EQ(pairPaths(tree, pairs), c.pairs);
        EXPECT_EQ(display.lines, pairLines(tree, c.pairs));
    }
}

// The plan is the strict mode's: groups are the entries pairs join, a group whose every file
// would go keeps the file of its first entry in table order (here the first by name), and
// the same file is never its own duplicate. What the plan keeps is still there afterwards.
TEST(ContentMode, TheRemovalPlanKeepsACopyOfEveryGroupAcrossNames) {
    struct Case {
        const char* what;
        std::vector<FileToCreate> files;
        std::vector<std::string> delSlots;
        std::vector<std::string> dropped; // group by group, each in table order
        std::vector<std::pair<std::string, std::string>> links = {}; // existing, new name
    };
    const Case cases[] = {
        {"every copy marked: the first by name stays",
         {{"d0/b", "same"}, {"d1/a", "same"}},
         {"d0", "d1"},
         {"d0/b"}},
        {"copies under two names go, the unmarked third stays",
         {{"keep/k", "same"}, {"del/a", "same"}, {"del/z", "same"}},
         {"del"},
         {"del/a", "del/z"}},
        {"a file with only same-name files of other contents stays",
         {{"keep/x", "one"}, {"del/x", "two"}},
         {"del"},
         {}},
        {"two classes, all marked, each keeps its first by name",
         {{"d0/d", "AA"}, {"d0/a", "BB"}, {"d1/c", "AA"}, {"d1/b", "BB"}},
         {"d0", "d1"},
         {"d1/b", "d0/d"}},
        {"two names of one file and a copy: both names go",
         {{"del/a", "same"}, {"keep/c", "same"}},
         {"del"},
         {"del/a", "del/b"},
         {{"del/a", "del/b"}}},
        {"two names of one file, all marked, no copy: nothing goes",
         {{"del/a", "same"}},
         {"del"},
         {},
         {{"del/a", "del/b"}}},
        {"two names of one file and a copy, all marked: the file of the first name stays",
         {{"d0/a", "same"}, {"d1/c", "same"}},
         {"d0", "d1"},
         {"d1/c"},
         {{"d0/a", "d0/b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        test::makeTree(tmp.path(), c.files);
        for (const auto& [existing, name] : c.links)
            test::makeHardLink(tmp / existing, tmp / name);
        std::vector<test::Slot> slots;
        for (const auto& f : c.files) {
            const std::string top = f.path.substr(0, f.path.find('/'));
            if (std::none_of(slots.begin(), slots.end(),
                             [&](const test::Slot& s) { return s.dir == tmp / top; }))
                slots.push_back({tmp / top, std::find(c.delSlots.begin(), c.delSlots.end(), top) !=
                                                c.delSlots.end()});
        }
        FileTable table;
        test::scanSlots(table, slots);
        groupingFor(CheckMode::Content).order(table, NullDisplay());
        NullDisplay quiet;

        const RemovalPlan plan =
            planRemovals(table, findPairs(table, comparisonMode(CheckMode::Content), quiet));
        std::vector<std::string> dropped;
        for (int i : plan.dropped())
            dropped.push_back(table.FullPath(table[i]));
        std::vector<std::string> expected;
        for (const auto& d : c.dropped)
            expected.push_back(tmp / d);
        EXPECT_EQ(dropped, expected);

        RecordingDisplay display;
        test::searchAndRemove(table, slots, CheckMode::Content, display);
        for (const auto& line : display.lines) {
            const bool aDeletion = line.ends_with("」を消去しました");
            EXPECT_TRUE(!aDeletion || std::any_of(expected.begin(), expected.end(),
                                                  [&](const std::string& d) {
                                                      return line == test::deletionText(d);
                                                  }))
                << line;
        }
        for (const auto& f : c.files) {
            if (std::find(c.dropped.begin(), c.dropped.end(), f.path) == c.dropped.end()) {
                EXPECT_EQ(test::readFile(tmp / f.path), f.contents) << f.path;
            }
        }
    }
}

// More files of one size than are read side by side: they are split by their first blocks,
// small ones sorted by the bytes kept from that read, larger ones confirmed side by side or
// first split by a hash of the whole file. However they are read, the walk pairs exactly as
// comparing every byte would, and a file changed after the scan equals nothing.
TEST(ContentMode, AGroupTooLargeToReadSideBySidePairsAsByteComparisonDoes) {
    struct Case {
        const char* what;
        int files;
        std::size_t size;
        std::vector<std::size_t> differAt; // where each version but the first differs
        int odd;                           // only every odd-th file is of another version
        std::function<void(const std::string&)> change = nullptr; // applied to every 7th file
    };
    const auto rewrite = [](const std::string& p) {
        test::rewriteKeepingMtime(p, test::readFile(p));
    };
    const auto grow = [](const std::string& p) { test::appendToFile(p, "+"); };
    const Case cases[] = {
        {"tiny files, versions differing in the first byte", 150, 100, {0, 0}, 1},
        {"tiny files, a few differing in the last byte", 150, 100, {99}, 30},
        {"larger files, versions differing in the first byte", 150, 5000, {0, 0}, 1},
        {"larger files, versions differing in the last byte", 150, 5000, {4999, 4998}, 1},
        {"larger files, a few differing in the first or the last byte", 150, 5000, {0, 4999}, 25},
        {"a full first block that does not show the end", 100, 4096, {4095}, 3},
        {"more small files than the bytes kept hold", 600, 4000, {3999}, 2},
        {"tiny files, every 7th rewritten with its own bytes", 100, 100, {99}, 4, rewrite},
        {"larger files, every 7th grown after the scan", 100, 5000, {4999}, 4, grow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> versions(c.differAt.size() + 1, std::string(c.size, 'v'));
        for (std::size_t k = 0; k < c.differAt.size(); ++k)
            versions[k + 1][c.differAt[k]] = static_cast<char>('a' + k);
        std::vector<FileToCreate> files;
        std::uint32_t x = 5;
        for (int i = 0; i < c.files; ++i) {
            char name[16];
            std::snprintf(name, sizeof name, "d/f%04d", i);
            x = x * 1103515245u + 12345u;
            const std::size_t v = i % c.odd != 0 ? 0 : (x >> 16) % versions.size();
            files.push_back({name, versions[v]});
        }
        ContentTree tree(files);
        std::vector<bool> changed(files.size(), false);
        if (c.change)
            for (std::size_t i = 0; i < files.size(); i += 7) {
                c.change(tree / files[i].path);
                changed[i] = true;
            }
        NullDisplay display;

        const auto pairs = findPairs(tree.table, comparisonMode(CheckMode::Content), display);

        EXPECT_EQ(pairPaths(tree, pairs), test::pairsOfEqualContents(files, changed));
    }
}

// A file gone before the walk reads it ends the run there, as in the strict mode, whichever
// way its group is read; nothing is deleted.
TEST(ContentMode, AFileGoneBeforeTheWalkEndsTheRunBeforeAnyDeletion) {
    for (const int count : {2, 10, 100}) {
        SCOPED_TRACE(std::to_string(count) + " files of one size");
        std::vector<FileToCreate> files;
        for (int i = 0; i < count; ++i)
            files.push_back({"d" + std::to_string(i % 2) + "/f" + std::to_string(i), "same"});
        ContentTree tree(files, {"d1"});
        RecordingDisplay display;
        int code = 0;
        try {
            tree.searchAndRemove(CheckMode::Content, display,
                                 [&] { ASSERT_EQ(std::remove((tree / "d0/f0").c_str()), 0); });
        } catch (const EInOutError& e) {
            code = e.code();
        }
        EXPECT_EQ(code, ENOENT);
        for (const auto& f : files)
            EXPECT_EQ(test::exists(tree / f.path), f.path != "d0/f0") << f.path;
    }
}

// A stop asked while a group too large to read side by side is split by its first blocks
// ends the run there: the split polls for it at every file it reads.
TEST(ContentMode, AStopDuringTheFirstBlocksOfALargeGroupEndsTheRunThere) {
    class StopsAfterTenReads : public RecordingDisplay {
      public:
        void keepAlive() override {
            if (scanEnds > 0 && ++calls == 10)
                stop_ = true;
        }
        bool stopRequested() const override { return stop_; }
        int calls = 0;

      private:
        std::atomic<bool> stop_{false};
    };
    test::TempDir tmp;
    std::vector<FileToCreate> files;
    for (int i = 0; i < 200; ++i)
        files.push_back({"d/f" + std::to_string(1000 + i), std::to_string(1000 + i)});
    test::makeTree(tmp.path(), files);
    SearchSet set;
    set.add(tmp / "d", true, false);
    FileTable table;
    StopsAfterTenReads display;

    EXPECT_THROW(searchAndRemove(set, table, CheckMode::Content, "", display), RunStopped);

    EXPECT_EQ(display.calls, 10) << "files were read after the stop";
    for (const auto& f : files)
        EXPECT_TRUE(test::exists(tmp / f.path)) << f.path;
}

} // namespace
} // namespace zembra
