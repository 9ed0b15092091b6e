/*
 * Builds small directory trees, scans them into a FileTable, and checks what the duplicate walk
 * and the deletion after it make of them. Some tests call findPairs alone, one feeds its pairs to
 * planRemovals, and the rest go through ScannedTree::searchAndRemove, which also deletes. The
 * expected pairs are written out by hand or come from test::pairsOfEqualContents, and
 * RecordingDisplay keeps the lines and events so that their order can be compared too. Several
 * tests change the disk between scan and walk, so that the table names files which are gone.
 * Pairs, lines and groups are compared as sequences, so a change in table order or walk order
 * shows up here.
 */
#include "run.h"

#include "error_text.h"
#include "io_error.h"
#include "removal_ways.h"
#include "report_lines.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <utility>

namespace zembra {
namespace {

using test::FileToCreate;
using test::RecordingDisplay;
using test::ScannedTree;

using test::pairLines;
using test::pairPaths;
using test::PathPair;

constexpr std::int64_t T1 = 1700000000; // an even second: T1 + 1 has the same packed time
// A hundred seconds after T1, so the two never share a two-second step and count as different
// times in the date mode.
constexpr std::int64_t T2 = 1700000100;

// A tree and the exact result of walking it. The pairs are written base first and in the order the
// walk must report them; a file that appears in none of them must also end up with Matched unset.
struct WalkCase {
    const char* what;
    CheckMode mode;
    std::vector<FileToCreate> files; // each top-level directory is one slot
    std::vector<PathPair> pairs;
};

// Placed before or after a single byte, this puts a difference on either side of offset 4096:
// block + "a" against block + "b" differ at offset 4096, while "a" + block against "b" + block
// differ at offset 0.
const std::string block(4096, 'q');

// In the date and strict modes a base pairs with the nearest later entry of its name that equals
// it, and the walk then goes on to the next entry, not to the partner. For the times t1 t2 t1 t1
// t2 this gives d0 with d2, d1 with d4, d2 with d3, and nothing for d3 and d4. The pairs follow
// the order of their bases, so A B B A lists d0 with d3 before d1 with d2.
const WalkCase walkCases[] = {
    {"name: two equal names pair",
     CheckMode::Name,
     {{"d0/x", "1"}, {"d1/x", "2"}},
     {{"d0/x", "d1/x"}}},
    {"name: a run of three pairs neighbours",
     CheckMode::Name,
     {{"d0/x", "1"}, {"d1/x", "2"}, {"d2/x", "3"}},
     {{"d0/x", "d1/x"}, {"d1/x", "d2/x"}}},
    {"name: a run of four pairs neighbours",
     CheckMode::Name,
     {{"d0/x", ""}, {"d1/x", ""}, {"d2/x", ""}, {"d3/x", ""}},
     {{"d0/x", "d1/x"}, {"d1/x", "d2/x"}, {"d2/x", "d3/x"}}},
    {"name: a run between other names",
     CheckMode::Name,
     {{"d0/a", ""}, {"d0/x", ""}, {"d1/x", ""}, {"d1/y", ""}, {"d2/x", ""}, {"d2/xx", ""}},
     {{"d0/x", "d1/x"}, {"d1/x", "d2/x"}}},
    {"name: names differing in case never pair", CheckMode::Name, {{"d0/X", ""}, {"d1/x", ""}}, {}},
    {"name: a name and its prefix never pair",
     CheckMode::Name,
     {{"d0/a", ""}, {"d1/a.txt", ""}},
     {}},
    {"name: names that occur once never pair", CheckMode::Name, {{"d0/a", ""}, {"d1/b", ""}}, {}},

    {"date: same time pairs",
     CheckMode::Date,
     {{"d0/x", "a", T1}, {"d1/x", "a", T1}},
     {{"d0/x", "d1/x"}}},
    {"date: same time, different size pairs",
     CheckMode::Date,
     {{"d0/x", "short", T1}, {"d1/x", "much longer", T1}},
     {{"d0/x", "d1/x"}}},
    {"date: different time, same contents does not pair",
     CheckMode::Date,
     {{"d0/x", "same", T1}, {"d1/x", "same", T2}},
     {}},
    {"date: times in one two-second step pair",
     CheckMode::Date,
     {{"d0/x", "", T1}, {"d1/x", "", T1 + 1}},
     {{"d0/x", "d1/x"}}},
    {"date: t1 t2 t1 pairs first and third",
     CheckMode::Date,
     {{"d0/x", "", T1}, {"d1/x", "", T2}, {"d2/x", "", T1}},
     {{"d0/x", "d2/x"}}},
    {"date: t1 t2 t1 followed by another name",
     CheckMode::Date,
     {{"d0/x", "", T1}, {"d1/x", "", T2}, {"d2/x", "", T1}, {"d2/y", "", T1}},
     {{"d0/x", "d2/x"}}},
    {"date: t1 t2 t1 t2 gives two pairs, in the order of their bases",
     CheckMode::Date,
     {{"d0/x", "", T1}, {"d1/x", "", T2}, {"d2/x", "", T1}, {"d3/x", "", T2}},
     {{"d0/x", "d2/x"}, {"d1/x", "d3/x"}}},
    {"date: entries between a base and its partner pair with each other",
     CheckMode::Date,
     {{"d0/x", "", T1}, {"d1/x", "", T2}, {"d2/x", "", T2}, {"d3/x", "", T1}},
     {{"d0/x", "d3/x"}, {"d1/x", "d2/x"}}},
    {"date: an entry between a base and its partner pairs with one after the partner",
     CheckMode::Date,
     {{"d0/x", "", T1}, {"d1/x", "", T2}, {"d2/x", "", T1}, {"d3/x", "", T1}, {"d4/x", "", T2}},
     {{"d0/x", "d2/x"}, {"d1/x", "d4/x"}, {"d2/x", "d3/x"}}},
    {"date: a run of three equal times",
     CheckMode::Date,
     {{"d0/x", "", T1}, {"d1/x", "", T1}, {"d2/x", "", T1}},
     {{"d0/x", "d1/x"}, {"d1/x", "d2/x"}}},
    {"date: a run of four equal times",
     CheckMode::Date,
     {{"d0/x", "", T1}, {"d1/x", "", T1}, {"d2/x", "", T1}, {"d3/x", "", T1}},
     {{"d0/x", "d1/x"}, {"d1/x", "d2/x"}, {"d2/x", "d3/x"}}},
    {"date: names differing in case never pair",
     CheckMode::Date,
     {{"d0/X", "", T1}, {"d1/x", "", T1}},
     {}},

    {"strict: empty files pair",
     CheckMode::Strict,
     {{"d0/x", ""}, {"d1/x", ""}},
     {{"d0/x", "d1/x"}}},
    {"strict: 4096 equal bytes pair",
     CheckMode::Strict,
     {{"d0/x", block}, {"d1/x", block}},
     {{"d0/x", "d1/x"}}},
    {"strict: 8192 equal bytes pair",
     CheckMode::Strict,
     {{"d0/x", block + block}, {"d1/x", block + block}},
     {{"d0/x", "d1/x"}}},
    {"strict: same size differing in the last byte",
     CheckMode::Strict,
     {{"d0/x", block + "a"}, {"d1/x", block + "b"}},
     {}},
    {"strict: same size differing in the first byte",
     CheckMode::Strict,
     {{"d0/x", "a" + block}, {"d1/x", "b" + block}},
     {}},
    {"strict: different sizes, one a prefix of the other",
     CheckMode::Strict,
     {{"d0/x", block}, {"d1/x", block + "tail"}},
     {}},
    {"strict: the time does not count",
     CheckMode::Strict,
     {{"d0/x", "same", T1}, {"d1/x", "same", T2}},
     {{"d0/x", "d1/x"}}},
    {"strict: A B A pairs first and third",
     CheckMode::Strict,
     {{"d0/x", "A"}, {"d1/x", "B"}, {"d2/x", "A"}},
     {{"d0/x", "d2/x"}}},
    {"strict: A B A B gives two pairs, in the order of their bases",
     CheckMode::Strict,
     {{"d0/x", "A"}, {"d1/x", "B"}, {"d2/x", "A"}, {"d3/x", "B"}},
     {{"d0/x", "d2/x"}, {"d1/x", "d3/x"}}},
    {"strict: A B B A pairs first and last, and the two between",
     CheckMode::Strict,
     {{"d0/x", "A"}, {"d1/x", "B"}, {"d2/x", "B"}, {"d3/x", "A"}},
     {{"d0/x", "d3/x"}, {"d1/x", "d2/x"}}},
    {"strict: B of another size between copies of A pairs with its own copy",
     CheckMode::Strict,
     {{"d0/x", "A"}, {"d1/x", "BB"}, {"d2/x", "A"}, {"d3/x", "BB"}},
     {{"d0/x", "d2/x"}, {"d1/x", "d3/x"}}},
    {"strict: a run of four equal files",
     CheckMode::Strict,
     {{"d0/x", "A"}, {"d1/x", "A"}, {"d2/x", "A"}, {"d3/x", "A"}},
     {{"d0/x", "d1/x"}, {"d1/x", "d2/x"}, {"d2/x", "d3/x"}}},
    {"strict: names differing in case never pair",
     CheckMode::Strict,
     {{"d0/X", "A"}, {"d1/x", "A"}},
     {}},
};

// Checks three results of one walk that must agree: the returned pairs, the lines sent to the
// display and the Matched flags in the table.
TEST(DuplicatePass, TheWalkFindsExactlyThePairsOfEachMode) {
    for (const auto& c : walkCases) {
        SCOPED_TRACE(c.what);
        ScannedTree tree(c.files);
        RecordingDisplay display;

        // Called directly, without the deletion pass, so the lines recorded below can be pair
        // lines alone.
        auto pairs = findPairs(tree.table, comparisonMode(c.mode), display);

        EXPECT_EQ(pairPaths(tree, pairs), c.pairs);
        EXPECT_EQ(display.lines, pairLines(tree, c.pairs));
        // The flag must be unset as well as set correctly: for t1 t2 t1 the entries of d0 and d2
        // are matched, and the one of d1, which the walk passed over on its way to the partner, is
        // not.
        for (int i = 0; i < tree.table.FileCount(); ++i) {
            bool inPair = false;
            for (const auto& [a, b] : c.pairs)
                inPair = inPair || a == tree.relative(i) || b == tree.relative(i);
            EXPECT_EQ(tree.table[i].Matched, inPair) << tree.relative(i);
        }
    }
}

// Two copies of a tree, the backup marked, with files of one name and other contents in
// several directories, and one backup file edited: every backup file that is the same as
// its counterpart goes, whatever stands between them in the table, and nothing else.
TEST(DuplicatePass, EveryCopyAmongSameNameFilesOfOtherContentsIsFound) {
    // Times a hundred seconds apart stand for different versions, so that the date mode and the
    // strict mode must find the same pairs. The README versions are five bytes each and the
    // index.html versions three, so size alone tells none of them apart in the strict mode.
    constexpr std::int64_t T3 = T2 + 100, T4 = T3 + 100, T5 = T4 + 100, T6 = T5 + 100;
    const std::vector<FileToCreate> files = {
        {"oa/README", "alpha", T1},   {"ob/README", "beta!", T2},   {"oc/README", "gamma", T3},
        {"oa/index.html", "<a>", T5}, {"ob/index.html", "<b>", T6}, {"ba/README", "alpha", T1},
        {"bb/README", "BETA!", T4},   {"bc/README", "gamma", T3},   {"ba/index.html", "<a>", T5},
        {"bb/index.html", "<b>", T6},
    };
    // README comes before index.html because the order goes by byte value, where capitals precede
    // small letters. ob/README and bb/README appear in no pair: they differ in time (T2 and T4)
    // and in contents ("beta!" and "BETA!").
    const std::vector<PathPair> pairs = {{"oa/README", "ba/README"},
                                         {"oc/README", "bc/README"},
                                         {"oa/index.html", "ba/index.html"},
                                         {"ob/index.html", "bb/index.html"}};
    // The marked files that have an equal outside the marked directories, in the order their
    // deletion lines must come. bb/README is marked too but equals nothing, so it must stay.
    const std::vector<std::string> deleted = {"ba/README", "bc/README", "ba/index.html",
                                              "bb/index.html"};
    // The tree is built anew for each mode, because the run before has deleted files from it.
    for (CheckMode mode : {CheckMode::Date, CheckMode::Strict}) {
        SCOPED_TRACE(mode == CheckMode::Date ? "date" : "strict");
        ScannedTree tree(files, {"ba", "bb", "bc"});
        RecordingDisplay display;

        tree.searchAndRemove(mode, display);

        // The deletion lines are appended after the complete list of pair lines: a run finishes
        // its walk before it deletes.
        std::vector<std::string> expected = pairLines(tree, pairs);
        for (const auto& d : deleted)
            expected.push_back(test::deletionText(tree / d));
        EXPECT_EQ(display.lines, expected);
        // Looks at the disk as well as the report, so a file deleted without a line, or a line
        // without a deletion, is caught.
        for (const auto& f : files) {
            const bool gone = std::find(deleted.begin(), deleted.end(), f.path) != deleted.end();
            EXPECT_EQ(test::exists(tree / f.path), !gone) << f.path;
        }
    }
}

// One entry of a run of the name x, each in a slot of its own (d0, d1, ...): its contents and
// time, or a second name of an earlier entry's file; and whether its slot is marked.
struct RunEntry {
    std::string contents;
    std::int64_t time = T1;
    // Index of the earlier entry whose file gets a second name here, or a negative number for a
    // file of its own. When it is set, contents and time are not used, since a hard link shares
    // both with the first name.
    int linkOf = -1;
    bool del = false;
};

// Gives entry i the directory d<i> and makes it slot i, so that the numbers in the expected pairs
// and groups can be read both as positions in the run and as table indexes. A linked entry must
// come after its target, because the link is made while the loop passes over it. The caller keeps
// the temporary directory alive, since the strict walk reads the files later.
void scanRun(const test::TempDir& tmp, const std::vector<RunEntry>& run, FileTable& table) {
    std::vector<test::Slot> slots;
    for (std::size_t i = 0; i < run.size(); ++i) {
        const std::string dir = tmp / ("d" + std::to_string(i));
        test::makeDirs(dir);
        if (run[i].linkOf < 0)
            test::writeFile(dir + "/x", run[i].contents, run[i].time);
        else
            test::makeHardLink(tmp / ("d" + std::to_string(run[i].linkOf) + "/x"), dir + "/x");
        slots.push_back({dir, run[i].del});
    }
    test::scanSlots(table, slots);
}

// Every entry of a run is a base once in the date and strict modes (the name mode goes on
// from each partner, as before); a deletion group is every entry that pairs join, and keeps
// the file of its first entry when all of it would go.
TEST(DuplicatePass, TheRunsOfEachModeGiveThePairsOfEveryBaseAndTheirGroups) {
    // Pairs and groups are written as positions in the run. In a group the entries that stay come
    // first and those to be removed second, and the order of the groups counts as well.
    struct Case {
        const char* what;
        CheckMode mode;
        std::vector<RunEntry> run;
        std::vector<std::pair<int, int>> pairs;
        std::vector<std::pair<std::vector<int>, std::vector<int>>> groups; // kept, dropped
    };
    // Two names of one file never pair with each other, but in the date and strict modes each of
    // them can be a base. In the strict run aa, link to 0, bb, aa, bb, base 0 skips its own second
    // name and pairs with 3, base 1 pairs with 3 too, and base 2 with 4. The pairs join 0, 1 and 3
    // into one group and 2 and 4 into another; 3 and 4 are marked, so they are dropped. Where a
    // whole group is marked, its first entry stays together with other names of the same file.
    const Case cases[] = {
        {"name: a file, its second name, a copy, all marked: the walk steps over the second",
         CheckMode::Name,
         {{"a", T1, -1, true}, {"", T1, 0, true}, {"a", T1, -1, true}},
         {{0, 2}},
         {{{0}, {2}}}},
        {"date: a file, its second name, a copy, all marked: both names pair with the copy",
         CheckMode::Date,
         {{"a", T1, -1, true}, {"", T1, 0, true}, {"a", T1, -1, true}},
         {{0, 2}, {1, 2}},
         {{{0, 1}, {2}}}},
        {"strict: both names of a file go when the copy stays",
         CheckMode::Strict,
         {{"a", T1, -1, true}, {"", T1, 0, true}, {"a", T1, -1, false}},
         {{0, 2}, {1, 2}},
         {{{2}, {0, 1}}}},
        {"strict: names of one file and two contents of one size",
         CheckMode::Strict,
         {{"aa"}, {"", T1, 0}, {"bb"}, {"aa", T1, -1, true}, {"bb", T1, -1, true}},
         {{0, 3}, {1, 3}, {2, 4}},
         {{{0, 1}, {3}}, {{2}, {4}}}},
        {"date: t1 t2 t1 t2, all marked: two groups side by side, each keeps its first",
         CheckMode::Date,
         {{"", T1, -1, true}, {"", T2, -1, true}, {"", T1, -1, true}, {"", T2, -1, true}},
         {{0, 2}, {1, 3}},
         {{{0}, {2}}, {{1}, {3}}}},
        {"date: a chain through a base between, all marked",
         CheckMode::Date,
         {{"", T1, -1, true},
          {"", T2, -1, true},
          {"", T1, -1, true},
          {"", T2, -1, true},
          {"", T1, -1, true}},
         {{0, 2}, {1, 3}, {2, 4}},
         {{{0}, {2, 4}}, {{1}, {3}}}},
        {"strict: three names of one file pair with nothing",
         CheckMode::Strict,
         {{"a", T1, -1, true}, {"", T1, 0, true}, {"", T1, 0, true}},
         {},
         {}},
        {"name: a run of four, the middle marked, is one chain",
         CheckMode::Name,
         {{""}, {"", T1, -1, true}, {"", T1, -1, true}, {""}},
         {{0, 1}, {1, 2}, {2, 3}},
         {{{0, 3}, {1, 2}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir tmp;
        FileTable table;
        scanRun(tmp, c.run, table);
        NullDisplay display;

        const std::vector<Pair> pairs = findPairs(table, comparisonMode(c.mode), display);
        // The plan is made from the pairs of the same walk over the same table; the indexes in the
        // pairs mean nothing for another table.
        const RemovalPlan plan = planRemovals(table, pairs);

        // Copied into standard pairs so that results and expectations have one type and can be
        // compared whole, order included.
        std::vector<std::pair<int, int>> got;
        for (const Pair& p : pairs)
            got.emplace_back(p.base, p.partner);
        EXPECT_EQ(got, c.pairs);
        std::vector<std::pair<std::vector<int>, std::vector<int>>> groups;
        for (const RemovalGroup& g : plan.groups)
            groups.emplace_back(g.kept, g.dropped);
        EXPECT_EQ(groups, c.groups);
    }
}

// Runs of one name and one size with several versions of the contents: however the
// comparison saves reads, it must pair exactly as comparing every byte would.
TEST(DuplicatePass, TheStrictWalkOverManyVersionsOfOneSizeAgreesWithByteComparison) {
    struct Versions {
        std::size_t size;
        int length; // entries in a run
    };
    // The second size is 276,483 bytes, three more than 270 KiB. Its run is one entry shorter,
    // which keeps the number of trees with large files at 81.
    for (const Versions v : {Versions{37, 5}, Versions{(std::size_t{270} << 10) + 3, 4}}) {
        std::string versions[3];
        for (int k = 0; k < 3; ++k) {
            versions[k] = std::string(v.size, 'v');
            // Version k has its one 'w' at offset size - 1 - k, so for 37 bytes at 36, 35 or 34.
            // Any two versions therefore have the same size and the same beginning, and a
            // comparison that stops early would take them for copies.
            versions[k][v.size - 1 - static_cast<std::size_t>(k)] = 'w'; // differ near the end
        }
        // Three to the power of the length: 243 runs of five entries and 81 runs of four, which
        // covers each possible arrangement of the three versions.
        int runs = 1;
        for (int i = 0; i < v.length; ++i)
            runs *= 3;
        // The digits of code in base 3 choose the versions, lowest digit first. With five entries,
        // code 5 gives the digits 2, 1, 0, 0, 0 and so the run CBAAA, which the trace shows if the
        // case fails.
        for (int code = 0; code < runs; ++code) {
            std::vector<FileToCreate> files;
            std::string letters;
            for (int i = 0, c = code; i < v.length; ++i, c /= 3) {
                files.push_back({"d" + std::to_string(i) + "/x", versions[c % 3]});
                letters += static_cast<char>('A' + c % 3);
            }
            SCOPED_TRACE(std::to_string(v.size) + " bytes, " + letters);
            ScannedTree tree(files);
            NullDisplay display;
            // No display lines are looked at here; only the pairs must match the ones worked out
            // from the contents.
            EXPECT_EQ(
                pairPaths(tree, findPairs(tree.table, comparisonMode(CheckMode::Strict), display)),
                test::pairsOfEqualContents(files));
        }
    }
}

// More files of one name and size than are read side by side, with many copies of each
// version: sorted by hash, confirmed in batches, the walk still pairs as byte comparison does.
TEST(DuplicatePass, TheStrictWalkOverHundredsOfOneSizeAgreesWithByteComparison) {
    // Three versions of 300 bytes that differ in the last byte only, so neither the size nor the
    // first 299 bytes can separate them.
    const std::string versions[] = {std::string(300, 'v'), std::string(299, 'v') + "w",
                                    std::string(299, 'v') + "x"};
    for (const int versionCount : {2, 3}) {
        SCOPED_TRACE(std::to_string(versionCount) + " versions");
        std::vector<FileToCreate> files;
        // A fixed start makes the sequence the same in each run of the test, so a failure can be
        // repeated.
        std::uint32_t x = 7;
        for (int i = 0; i < 200; ++i) {
            x = x * 1103515245u + 12345u;
            // The version is taken from the upper half of x. The lowest bit of such a generator
            // flips at each step, so x % 2 would merely alternate the two versions instead of
            // mixing them.
            files.push_back({"d" + std::to_string(i) + "/x", versions[(x >> 16) % versionCount]});
        }
        ScannedTree tree(files);
        NullDisplay display;
        EXPECT_EQ(
            pairPaths(tree, findPairs(tree.table, comparisonMode(CheckMode::Strict), display)),
            test::pairsOfEqualContents(files));
    }
}

// Many names, each with a few versions among its copies: most groups are settled ahead of
// the walk on other threads, and the walk still pairs exactly as byte comparison does, and
// meets a file that cannot be read where a plain walk meets it, after the same lines.
TEST(DuplicatePass, TheStrictWalkOverManyGroupsAgreesWithByteComparison) {
    // All of one length, so that files of one name always share their size and have to be told
    // apart by their contents.
    const std::string versions[] = {"aaaa", "aaab", "aaba"};
    std::vector<FileToCreate> files;
    std::vector<PathPair> expected;
    std::uint32_t x = 11;
    for (int n = 0; n < 40; ++n) {
        char name[8];
        // The leading zero keeps the byte order of the names equal to the order of n, which is the
        // order in which the expected pairs are collected.
        std::snprintf(name, sizeof name, "n%02d", n);
        std::vector<FileToCreate> ofName;
        // Two, three or four copies of each name: n = 30 has two, n = 31 three and n = 32 four.
        for (int d = 0; d < 2 + n % 3; ++d) {
            x = x * 1103515245u + 12345u;
            ofName.push_back({"d" + std::to_string(d) + "/" + name, versions[(x >> 16) % 3]});
        }
        // Worked out one name at a time, so that equal contents under two different names cannot
        // enter the expected list.
        for (const auto& pair : test::pairsOfEqualContents(ofName))
            expected.push_back(pair);
        files.insert(files.end(), ofName.begin(), ofName.end());
    }
    ScannedTree tree(files);
    NullDisplay display;
    EXPECT_EQ(pairPaths(tree, findPairs(tree.table, comparisonMode(CheckMode::Strict), display)),
              expected);

    // n30's files are compared by any walk: its first file gone ends the walk there.
    ScannedTree broken(files);
    // Removed after the scan, so the table still lists the file with its name and size and the
    // walk has to find out for itself that it is gone.
    ASSERT_EQ(std::remove((broken / "d0/n30").c_str()), 0);
    RecordingDisplay lines;
    // Stays 0 if the walk ends without an exception, which then fails the comparison with ENOENT.
    int code = 0;
    try {
        findPairs(broken.table, comparisonMode(CheckMode::Strict), lines);
    } catch (const EInOutError& e) {
        code = e.code();
    }
    EXPECT_EQ(code, ENOENT);
    // The pairs of the names before n30 must still be reported, and no others, even if later
    // groups were already compared when the error was met.
    std::vector<PathPair> before;
    // Skips the directory and its slash to reach the name: "d0/n07" gives "n07". This relies on
    // the directories having one digit, which holds with at most four copies.
    for (const auto& pair : expected)
        if (pair.first.substr(3) < "n30")
            before.push_back(pair);
    EXPECT_EQ(lines.lines, pairLines(broken, before));
}

// However the strict check reads (a pair block by block, a few files side by side, many
// large ones in larger blocks), a file that differs from its twins in one byte only, at the
// end of any block it may be read in, is no copy: it stays when its directory is marked.
TEST(DuplicatePass, TheStrictCheckSeesADifferenceAtTheLastByteOfAnyBlock) {
    constexpr std::size_t KiB = 1024, MiB = 1024 * KiB;
    struct Case {
        int files;         // the odd one out and its twins
        std::size_t size;  // of each file
        std::size_t where; // the one byte in which the odd one differs
    };
    // The offsets are the last bytes of blocks of 4, 64, 256 and 512 KiB and 1 MiB, and the single
    // byte that follows the last full MiB. An off-by-one at a block end, or a final short block
    // left uncompared, would make the odd file look like a copy.
    std::vector<Case> cases;
    for (const int files : {2, 3})
        for (const std::size_t where :
             {4 * KiB - 1, 64 * KiB - 1, 256 * KiB - 1, 512 * KiB - 1, MiB - 1, MiB})
            cases.push_back({files, MiB + 1, where});
    // The same for three files of 4 MiB and one byte; here the second difference lies in the last
    // byte before the final one.
    for (const std::size_t where : {256 * KiB - 1, 4 * MiB - 1})
        cases.push_back({3, 4 * MiB + 1, where});
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.files) + " files of " + std::to_string(c.size) +
                     " bytes, differing at " + std::to_string(c.where));
        const std::string twin(c.size, 't');
        std::string odd = twin;
        odd[c.where] = 'o';
        // The odd file stands between its twins in the table, so the walk has to reject d1 before
        // it reaches d2.
        std::vector<FileToCreate> files{{"d0/x", twin}, {"d1/x", odd}};
        if (c.files == 3)
            files.push_back({"d2/x", twin});
        // d1 is marked so that a wrong match would cost it its file. d2 is marked as well, which
        // with three files leaves a true copy to be removed in the same run; with two files there
        // is no d2.
        ScannedTree tree(files, {"d1", "d2"});
        RecordingDisplay display;

        tree.searchAndRemove(CheckMode::Strict, display);

        // Compares the contents too, not just that a file is still there.
        EXPECT_EQ(test::readFile(tree / "d1/x"), odd);
        // No line may name the odd file, whether as one of a pair or as deleted.
        for (const auto& line : display.lines)
            EXPECT_EQ(line.find(tree / "d1/x"), std::string::npos) << line;
    }
}

// A file that cannot be read ends the strict walk where the walk first compares it, after
// the pairs of the bases before, however the files of its name and size are read; a file
// that shares its name and size with nothing is never opened.
TEST(DuplicatePass, AnUnreadableFileEndsTheStrictWalkWhereTheWalkFirstComparesIt) {
    struct Case {
        const char* what;
        int copies;       // of "B", after "AA b AA"
        const char* gone; // relative path
        std::vector<PathPair> before;
        int error;
    };
    // d0/x=AA d1/x=b d2/x=AA d3/x..=B: d0 pairs with d2; d1 is the next base.
    const Case cases[] = {
        {"alone in its size", 0, "d1/x", {{"d0/x", "d2/x"}}, 0},
        {"a pair group, as its first base", 1, "d1/x", {{"d0/x", "d2/x"}}, ENOENT},
        {"a group of three, as its first base", 2, "d1/x", {{"d0/x", "d2/x"}}, ENOENT},
        {"a group of seventy, as its first base", 69, "d1/x", {{"d0/x", "d2/x"}}, ENOENT},
        {"a group of three, as a candidate", 2, "d3/x", {{"d0/x", "d2/x"}}, ENOENT},
        {"a group of seventy, as a candidate further on",
         69,
         "d50/x",
         {{"d0/x", "d2/x"}, {"d1/x", "d3/x"}},
         ENOENT},
        {"the partner of the first base", 1, "d2/x", {}, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<FileToCreate> files = {{"d0/x", "AA"}, {"d1/x", "b"}, {"d2/x", "AA"}};
        // The first copy is "b", the same as d1, and the rest are "B": one byte long too, but
        // different. So d1 pairs with d3, and with 69 copies there are 70 one-byte files in the
        // group. When d50 is missing, the pairs of d0 and d1 are already reported, and the walk
        // fails as d3 is compared with the entries after it.
        for (int i = 0; i < c.copies; ++i)
            files.push_back({"d" + std::to_string(3 + i) + "/x", i == 0 ? "b" : "B"});
        ScannedTree tree(files);
        // Done after the scan, so the entry keeps its place and size in the table while its file
        // is missing.
        ASSERT_EQ(std::remove((tree / c.gone).c_str()), 0);
        RecordingDisplay display;
        // 0 means that findPairs returned normally. The first case expects this: d1/x is the only
        // file of one byte there, so it is compared with nothing and its absence goes unnoticed.
        int code = 0;
        try {
            findPairs(tree.table, comparisonMode(CheckMode::Strict), display);
        } catch (const EInOutError& e) {
            code = e.code();
        }
        EXPECT_EQ(code, c.error);
        if (c.error != 0) {
            EXPECT_EQ(display.lines, pairLines(tree, c.before));
        }
    }
}

// The name holds Japanese characters and a space, and both must come through to the lines
// unchanged. The same lines are then built by pairLine and stepLine, so that the display and these
// functions cannot drift apart.
TEST(DuplicatePass, ReportLinesAreExactBytesWithoutLineEnds) {
    ScannedTree tree({{"d0/名前 1.txt", ""}, {"d1/名前 1.txt", ""}}, {"d0"});
    RecordingDisplay display;
    auto summary = tree.searchAndRemove(CheckMode::Name, display);

    const std::string a = tree / "d0/名前 1.txt";
    const std::string b = tree / "d1/名前 1.txt";
    EXPECT_EQ(display.lines, (std::vector<std::string>{"「" + a + "」と「" + b + "」が同じです",
                                                       "「" + a + "」を消去しました"}));
    EXPECT_EQ(summary.pairs, 1u);
    EXPECT_EQ(summary.deleted, 1u);
    EXPECT_EQ(pairLine(tree.table, tree.table[0], tree.table[1]), display.lines[0]);
    // keep and drop are table indexes: entry 0 is the marked file in d0, and entry 1 is its copy
    // in d1.
    EXPECT_EQ(stepLine(tree.table, {.keep = 1, .drop = 0, .way = RemovalAction::Delete}),
              display.lines[1]);
    // Kept apart from the lines themselves, which the comparison above shows to end without it.
    EXPECT_EQ(kLineEnd, "\r\n");
}

// The events of a run after its scan: those of the pair walk.
std::vector<std::string> afterTheScan(const std::vector<std::string>& events) {
    const auto end = std::find(events.begin(), events.end(), "scan ended");
    // The marker itself is left out. If there is none, the whole list is returned, which also
    // avoids stepping past the end.
    return {end == events.end() ? events.begin() : end + 1, events.end()};
}

// What is left after the scan once the report lines are taken out, so that the step events can be
// compared without spelling out the pairs. Searching backwards from position 0 can match only at
// the start of the event.
std::vector<std::string> withoutLines(const std::vector<std::string>& events) {
    std::vector<std::string> out;
    for (const auto& e : afterTheScan(events))
        if (e.rfind("line ", 0) != 0)
            out.push_back(e);
    return out;
}

// Spells out the sequence of a walk: counter and range once at the start, the counter again for
// the first base, then repaint, progress and counter for each further entry. A change in the order
// of the display calls fails here even if the pairs stay right.
TEST(DuplicatePass, CounterAndProgressFollowEveryBaseStep) {
    struct Case {
        const char* what;
        CheckMode mode;
        std::vector<FileToCreate> files;
        std::vector<std::string> events; // counter, range, progress and repaint, in order
    };
    // The second number of the counter is the index of the last entry, so four entries give 3, one
    // entry gives 0 and an empty table gives -1. Four entries take three steps, whether or not
    // pairs are found on the way, and a single entry takes none.
    const Case cases[] = {
        {"an empty table", CheckMode::Name, {}, {"counter 0/-1", "range 0 65535", "counter -1/-1"}},
        {"one entry",
         CheckMode::Strict,
         {{"d0/x", ""}},
         {"counter 0/0", "range 0 0", "counter 0/0"}},
        {"name: a, x, x, y",
         CheckMode::Name,
         {{"d0/a", ""}, {"d0/x", ""}, {"d1/x", ""}, {"d1/y", ""}},
         {"counter 0/3", "range 0 3", "counter 0/3", "repaint", "progress 1", "counter 1/3",
          "repaint", "progress 2", "counter 2/3", "repaint", "progress 3", "counter 3/3"}},
        {"name: x, x, x, a pair steps to its partner",
         CheckMode::Name,
         {{"d0/x", ""}, {"d1/x", ""}, {"d2/x", ""}},
         {"counter 0/2", "range 0 2", "counter 0/2", "repaint", "progress 1", "counter 1/2",
          "repaint", "progress 2", "counter 2/2"}},
        {"date: t1 t2 t1 t2, every entry a base",
         CheckMode::Date,
         {{"d0/x", "", T1}, {"d1/x", "", T2}, {"d2/x", "", T1}, {"d3/x", "", T2}},
         {"counter 0/3", "range 0 3", "counter 0/3", "repaint", "progress 1", "counter 1/3",
          "repaint", "progress 2", "counter 2/3", "repaint", "progress 3", "counter 3/3"}},
        {"strict: two distinct names of two entries",
         CheckMode::Strict,
         {{"d0/a", "1"}, {"d1/a", "2"}, {"d0/b", "3"}, {"d1/b", "3"}},
         {"counter 0/3", "range 0 3", "counter 0/3", "repaint", "progress 1", "counter 1/3",
          "repaint", "progress 2", "counter 2/3", "repaint", "progress 3", "counter 3/3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScannedTree tree(c.files);
        RecordingDisplay display;
        tree.searchAndRemove(c.mode, display);
        EXPECT_EQ(withoutLines(display.events), c.events);
    }
}

// Fixes where a pair line falls among the step events. d0 pairs with d2 while the walk is still at
// base 0, so the line comes before that base's counter and before the first repaint; d1 and d2
// then pass as bases without a line.
TEST(DuplicatePass, TheThreeEntryTableWithTimesT1T2T1ReportsThenCountsThenMoves) {
    ScannedTree tree({{"d0/x", "", T1}, {"d1/x", "", T2}, {"d2/x", "", T1}});
    RecordingDisplay display;
    tree.searchAndRemove(CheckMode::Date, display);
    EXPECT_EQ(afterTheScan(display.events),
              (std::vector<std::string>{"counter 0/2", "range 0 2",
                                        "line " + test::pairText(tree / "d0/x", tree / "d2/x"),
                                        "counter 0/2", "repaint", "progress 1", "counter 1/2",
                                        "repaint", "progress 2", "counter 2/2"}));
}

// A tree, the top-level directories marked for deletion, and what must come of it. The files in
// marked directories that are absent from the deleted list must survive.
struct DeletionCase {
    const char* what;
    CheckMode mode;
    std::vector<FileToCreate> files;
    std::vector<std::string> delSlots;
    std::vector<PathPair> pairs;
    std::vector<std::string> deleted; // in table order
};

// A mark alone deletes nothing: the entry must also be in a pair. In the strict case d1 and d2 are
// marked, but d1 holds B and equals nothing, so just d2 goes. In the run of three, both d0 and d1
// may go because d2 is unmarked and stays as the remaining copy.
const DeletionCase deletionCases[] = {
    {"one marked entry of a pair",
     CheckMode::Name,
     {{"d0/x", "1"}, {"d1/x", "2"}},
     {"d0"},
     {{"d0/x", "d1/x"}},
     {"d0/x"}},
    {"the marked entry second in the table",
     CheckMode::Name,
     {{"d0/x", "1"}, {"d1/x", "2"}},
     {"d1"},
     {{"d0/x", "d1/x"}},
     {"d1/x"}},
    {"both marks of a pair while an unmarked copy remains",
     CheckMode::Name,
     {{"d0/x", ""}, {"d1/x", ""}, {"d2/x", ""}},
     {"d0", "d1"},
     {{"d0/x", "d1/x"}, {"d1/x", "d2/x"}},
     {"d0/x", "d1/x"}},
    {"deletion lines follow all pair lines, in table order",
     CheckMode::Name,
     {{"d0/b", ""}, {"d0/a", ""}, {"d1/a", ""}, {"d1/b", ""}},
     {"d0"},
     {{"d0/a", "d1/a"}, {"d0/b", "d1/b"}},
     {"d0/a", "d0/b"}},
    {"marked entries that are not Matched stay",
     CheckMode::Date,
     {{"d0/x", "", T1}, {"d1/x", "", T2}, {"d0/only", ""}},
     {"d0"},
     {},
     {}},
    {"strict: the marked entry of a pair among unequal files",
     CheckMode::Strict,
     {{"d0/x", "A"}, {"d1/x", "B"}, {"d2/x", "A"}},
     {"d1", "d2"},
     {{"d0/x", "d2/x"}},
     {"d2/x"}},
};

TEST(DuplicatePass, TheDeletionPassDeletesMatchedMarkedEntriesAndReportsEach) {
    for (const auto& c : deletionCases) {
        SCOPED_TRACE(c.what);
        ScannedTree tree(c.files, c.delSlots);
        RecordingDisplay display;

        auto summary = tree.searchAndRemove(c.mode, display);

        // The expected report is the pair lines followed by one line for each deletion, in table
        // order, even where the files were created in another order, as d0/b before d0/a.
        auto expected = pairLines(tree, c.pairs);
        for (const auto& d : c.deleted)
            expected.push_back(test::deletionText(tree / d));
        EXPECT_EQ(display.lines, expected);
        EXPECT_EQ(summary.pairs, c.pairs.size());
        EXPECT_EQ(summary.deleted, c.deleted.size());
        // Goes through the files of the case on disk, so a deletion missing from the report is
        // noticed too.
        for (const auto& f : c.files) {
            bool gone = std::find(c.deleted.begin(), c.deleted.end(), f.path) != c.deleted.end();
            EXPECT_EQ(test::exists(tree / f.path), !gone) << f.path;
        }
    }
}

TEST(DuplicatePass, AFailedDeletionIsSilentAndLaterEntriesAreStillDeleted) {
    struct Case {
        const char* what;
        // Changes the marked file at the given path after the scan. It returns nothing because the
        // ASSERT macros of GoogleTest can be used only in functions that return void.
        void (*spoil)(const std::string& path);
    };
    const Case cases[] = {
        {"the file was removed",
         [](const std::string& p) { ASSERT_EQ(std::remove(p.c_str()), 0); }},
        {"the file was replaced by a directory",
         [](const std::string& p) {
             ASSERT_EQ(std::remove(p.c_str()), 0);
             // The path exists again, but as a directory, so a check for mere existence would pass
             // while removing it as a file fails.
             test::makeDirs(p);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScannedTree tree({{"d0/a", ""}, {"d0/b", ""}, {"d1/a", ""}, {"d1/b", ""}}, {"d0"});
        RecordingDisplay display;

        auto summary =
            tree.searchAndRemove(CheckMode::Name, display, [&] { c.spoil(tree / "d0/a"); });

        // The pair of d0/a is still reported, since the name mode compares only names from the
        // table. What is missing is its deletion line, and d0/b after it is deleted and reported
        // as usual.
        EXPECT_EQ(display.lines,
                  (std::vector<std::string>{test::pairText(tree / "d0/a", tree / "d1/a"),
                                            test::pairText(tree / "d0/b", tree / "d1/b"),
                                            test::deletionText(tree / "d0/b")}));
        // Counts the deletions that succeeded, not the ones planned, which were two.
        EXPECT_EQ(summary.deleted, 1u);
        EXPECT_FALSE(test::exists(tree / "d0/b"));
        EXPECT_TRUE(test::exists(tree / "d1/a"));
        EXPECT_TRUE(test::exists(tree / "d1/b"));
    }
}

// The strict test is put only to entries of equal name and size, so a file nothing is
// compared with may be gone without an error.
TEST(DuplicatePass, TheStrictWalkOpensNoFileWithoutAnEqualNameAndSize) {
    // d0/alone shares its name with nothing, and the two files called x have five and six bytes,
    // so no two entries agree in both name and size.
    ScannedTree tree({{"d0/alone", "1"}, {"d0/x", "short"}, {"d1/x", "longer"}});
    RecordingDisplay display;
    EXPECT_NO_THROW(tree.searchAndRemove(CheckMode::Strict, display, [&] {
        for (const char* gone : {"d0/alone", "d0/x", "d1/x"})
            ASSERT_EQ(std::remove((tree / gone).c_str()), 0);
    }));
    EXPECT_TRUE(display.lines.empty());
    // The last of three entries was reached, so the walk ran to its end although none of the files
    // existed any more.
    EXPECT_EQ(display.lastCounter(), "2/2");
}

TEST(DuplicatePass, AFileRemovedBeforeTheStrictComparisonEndsThePassBeforeAnyDeletion) {
    // Name order puts the a files before the z files, so the walk has one pair behind it when it
    // comes to the missing d1/z.
    ScannedTree tree({{"d0/a", "same"}, {"d1/a", "same"}, {"d0/z", "zz"}, {"d1/z", "zz"}}, {"d0"});
    RecordingDisplay display;

    try {
        tree.searchAndRemove(CheckMode::Strict, display,
                             [&] { ASSERT_EQ(std::remove((tree / "d1/z").c_str()), 0); });
        // Reached only if the run returns normally; without it a run that ignored the missing file
        // would skip the checks in the handler unnoticed.
        FAIL() << "no EInOutError";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.code(), ENOENT);
        // The message names the file that is missing, not the base it was being compared with.
        EXPECT_EQ(errorBoxText(e), "ﾌｧｲﾙが見つかりません.\n" + tree / "d1/z");
    }
    EXPECT_EQ(display.lines,
              std::vector<std::string>{test::pairText(tree / "d0/a", tree / "d1/a")});
    // d0/a is marked and already paired, but deletion starts only after a complete walk, so an
    // error during the walk leaves it in place.
    EXPECT_TRUE(test::exists(tree / "d0/a"));
    // The flag is set as soon as the pair is found and remains set after the error, so a table
    // from an ended walk holds partial results.
    EXPECT_TRUE(tree.table[0].Matched);
    EXPECT_NE(display.lastCounter(), "3/3");
}

} // namespace
} // namespace zembra
