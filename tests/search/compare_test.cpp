#include "compare.h"
#include "run.h"

#include "io_error.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace zembra {
namespace {

using test::FileToCreate;
using test::ScannedTree;

// Bytes that differ from block to block, so a comparison that skipped or repeated a block
// would see a difference.
std::string pattern(std::size_t size) {
    std::string s(size, '\0');
    std::uint32_t x = 12345;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

TEST(CompareFiles, EqualWhenSizesAndEveryByteAgree) {
    struct Case {
        std::size_t size;
        std::ptrdiff_t flipped; // -1: none
    };
    const std::size_t big = (std::size_t{8} << 20) + 1;
    const Case cases[] = {
        {0, -1},      {1, -1},      {4095, -1},     {4096, -1},
        {4097, -1},   {8192, -1},   {big, -1},      {1, 0},
        {4096, 0},    {4096, 4095}, {4097, 4096},   {8192, 4096},
        {8193, 8192}, {big, 0},     {big, 1 << 20}, {big, static_cast<std::ptrdiff_t>(big) - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size) + ", flipped " + std::to_string(c.flipped));
        std::string a = pattern(c.size);
        std::string b = a;
        if (c.flipped >= 0)
            b[static_cast<std::size_t>(c.flipped)] ^= 0x01;
        ScannedTree tree({{"d0/f", a}, {"d1/f", b}});
        NullDisplay display;
        ContentComparer comparer(tree.table, byName(), display); // serves one pass over one table
        EXPECT_EQ(comparer.CompareFiles(0, 1), c.flipped < 0);
        EXPECT_EQ(comparer.CompareFiles(1, 0), c.flipped < 0);
    }
}

TEST(CompareFiles, IndicesBeyondTheTableAreNotEqual) {
    ScannedTree tree(std::vector<FileToCreate>{{"d0/f", "same"}, {"d1/f", "same"}});
    NullDisplay display;
    ContentComparer comparer(tree.table, byName(), display);
    EXPECT_TRUE(comparer.CompareFiles(0, 1));
    EXPECT_FALSE(comparer.CompareFiles(0, 2));
    EXPECT_FALSE(comparer.CompareFiles(2, 0));
    EXPECT_FALSE(comparer.CompareFiles(7, 9));
}

TEST(CompareFiles, DifferentSizesDecideWithoutOpeningTheFiles) {
    ScannedTree tree(std::vector<FileToCreate>{{"d0/f", "ab"}, {"d1/f", "abc"}});
    ASSERT_EQ(std::remove((tree / "d0/f").c_str()), 0);
    ASSERT_EQ(std::remove((tree / "d1/f").c_str()), 0);
    NullDisplay display;
    ContentComparer comparer(tree.table, byName(), display);
    EXPECT_FALSE(comparer.CompareFiles(0, 1));
}

TEST(CompareFiles, AFileThatCannotBeOpenedThrowsNamingIt) {
    // A pair is compared as such; a group of three is sorted into classes first.
    for (const int files : {2, 3}) {
        for (const char* gone : {"d0/f", "d1/f"}) {
            SCOPED_TRACE(std::to_string(files) + " files, " + gone + " gone");
            std::vector<FileToCreate> group;
            for (int i = 0; i < files; ++i)
                group.push_back({"d" + std::to_string(i) + "/f", "ab"});
            ScannedTree tree(group);
            ASSERT_EQ(std::remove((tree / gone).c_str()), 0);
            NullDisplay display;
            ContentComparer comparer(tree.table, byName(), display);
            try {
                comparer.CompareFiles(0, 1);
                ADD_FAILURE() << "no EInOutError";
            } catch (const EInOutError& e) {
                EXPECT_EQ(e.code(), ENOENT);
                EXPECT_EQ(e.path(), tree / gone);
            }
        }
    }
}

// Two names of one big file make a group that the walk never compares (the same file is
// never its own duplicate): comparing it ahead of the walk would only cost the run time,
// however near the walk it lies.
TEST(ComparisonsAhead, AGroupTheWalkNeverAsksForIsNotRead) {
    constexpr off_t kBig = off_t{300} << 20; // above what workers read ahead
    std::vector<FileToCreate> files;
    for (int n = 0; n < 40; ++n) {
        const std::string name = "a" + std::to_string(10 + n);
        files.push_back({"d0/" + name, "same " + name});
        files.push_back({"d1/" + name, "same " + name});
    }
    test::TempDir tmp;
    test::makeTree(tmp.path(), files);
    // The fifth group: the first that workers may take. Written, not truncated to its size:
    // the holes of a sparse file are not read.
    test::writeFile(tmp / "d0/a14", std::string(static_cast<std::size_t>(kBig), 's'));
    ASSERT_EQ(std::remove((tmp / "d1/a14").c_str()), 0);
    test::makeHardLink(tmp / "d0/a14", tmp / "d1/a14");
    FileTable table;
    test::scanSlots(table, {{tmp / "d0"}, {tmp / "d1"}});
    NullDisplay display;

    const std::uint64_t before = test::bytesReadByThisProcess();
    const std::vector<Pair> pairs = findPairs(table, comparisonMode(CheckMode::Strict), display);
    const std::uint64_t read = test::bytesReadByThisProcess() - before;

    EXPECT_EQ(pairs.size(), 39u);
    EXPECT_LT(read, static_cast<std::uint64_t>(kBig)) << "the never-compared group was read";
}

// Files of one size that already differ in their first 4 KiB are read no further, however
// the group is compared: as a pair, side by side, or split by a hash of first blocks; copies
// are still read whole.
TEST(ComparisonsAhead, FilesThatDifferInTheirFirstBlockAreReadNoFurther) {
    constexpr std::size_t kSize = (std::size_t{64} << 10) + 1;
    struct Case {
        const char* what;
        int copies;
        int differing;
    };
    for (const Case& c :
         {Case{"a pair", 0, 2}, Case{"side by side", 2, 1}, Case{"split by first blocks", 2, 68}}) {
        SCOPED_TRACE(c.what);
        const std::string copy = pattern(kSize);
        std::vector<FileToCreate> files;
        for (int n = 0; n < c.copies; ++n)
            files.push_back({"d" + std::to_string(n % 2) + "/copy", copy});
        for (int n = 0; n < c.differing; ++n) {
            std::string other = copy;
            other[static_cast<std::size_t>(n) % 4096] ^= static_cast<char>(1 + n / 4096);
            files.push_back({"d" + std::to_string(n % 2) + "/f" + std::to_string(n), other});
        }
        ScannedTree tree(files);
        groupingFor(CheckMode::Content).order(tree.table, NullDisplay());
        NullDisplay display;

        const std::uint64_t before = test::bytesReadByThisProcess();
        const std::vector<Pair> pairs =
            findPairs(tree.table, comparisonMode(CheckMode::Content), display);
        const std::uint64_t read = test::bytesReadByThisProcess() - before;

        EXPECT_EQ(pairs.size(), static_cast<std::size_t>(c.copies / 2));
        // A copy's first block and its rest, each read with room to see that it grew, and
        // room for what reading /proc/self/io itself costs.
        const auto most = static_cast<std::uint64_t>(c.copies) * (kSize + 8192) +
                          static_cast<std::uint64_t>(c.differing) * 4096 + 4096;
        EXPECT_LE(read, most);
    }
}

// Every descriptor the comparison opened, the directories it held for its workers among
// them, is closed when the walk is done.
TEST(ComparisonsAhead, LeavesNoDescriptorOpen) {
    const auto openDescriptors = [] {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
            n += e.is_symlink() ? 1 : 0;
        return n;
    };
    std::vector<FileToCreate> files;
    for (int n = 0; n < 600; ++n)
        files.push_back(
            {"d" + std::to_string(n % 3) + "/s" + std::to_string(n % 40) + "/f" + std::to_string(n),
             std::string(static_cast<std::size_t>(1 + n % 7), 'a' + n % 5)});
    ScannedTree tree(files);
    groupingFor(CheckMode::Content).order(tree.table, NullDisplay());
    NullDisplay display;
    const std::size_t before = openDescriptors();
    EXPECT_FALSE(findPairs(tree.table, comparisonMode(CheckMode::Content), display).empty());
    EXPECT_EQ(openDescriptors(), before);
}

} // namespace
} // namespace zembra
