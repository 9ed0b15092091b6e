// A look into a scanned file for the window's preview: a bounded prefix of the file the scan
// found, and not one byte of a file that is no longer that file.

#include "file_peek.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace zembra {
namespace {

constexpr std::size_t kLimit = 4096;
// What the probe of the bytes read reads itself, give or take a digit of its answer.
constexpr std::uint64_t kProbeSlack = 256;

int entryOf(const test::ScannedTree& tree, const std::string& relative) {
    for (int i = 0; i < tree.table.FileCount(); ++i)
        if (tree.relative(i) == relative)
            return i;
    ADD_FAILURE() << "no entry " << relative;
    return 0;
}

TEST(FilePeek, ReadsAtMostTheLimitOfTheScannedFile) {
    const std::string big(3 * kLimit, 'b');
    const test::ScannedTree tree(
        std::vector<test::FileToCreate>{{"s/small", "tiny\n"}, {"s/big", big}});
    const FilePeek small =
        peekScannedFile(tree.table, tree.table[entryOf(tree, "s/small")], kLimit);
    EXPECT_EQ(small.state, FilePeek::State::Read);
    EXPECT_EQ(small.head, "tiny\n");
    EXPECT_TRUE(small.whole);
    EXPECT_EQ(small.owner, ::geteuid());

    const std::uint64_t before = test::bytesReadByThisProcess();
    const FilePeek head = peekScannedFile(tree.table, tree.table[entryOf(tree, "s/big")], kLimit);
    EXPECT_LE(test::bytesReadByThisProcess() - before, kLimit + kProbeSlack);
    EXPECT_EQ(head.state, FilePeek::State::Read);
    EXPECT_EQ(head.head, big.substr(0, kLimit));
    EXPECT_FALSE(head.whole);
}

TEST(FilePeek, ReadsNothingOfAFileThatIsNoLongerTheScannedOne) {
    struct Case {
        const char* what;
        void (*change)(const test::ScannedTree&);
        FilePeek::State state;
    };
    const Case cases[] = {
        {"rewritten, its time put back",
         [](const test::ScannedTree& t) { test::rewriteKeepingMtime(t / "d/f", "other words"); },
         FilePeek::State::Changed},
        {"grown", [](const test::ScannedTree& t) { test::appendToFile(t / "d/f", "more"); },
         FilePeek::State::Changed},
        {"a link to the kept copy in its place",
         [](const test::ScannedTree& t) {
             ::unlink((t / "d/f").c_str());
             test::makeSymlink(t / "k/f", t / "d/f");
         },
         FilePeek::State::Changed},
        {"a FIFO in its place, which a read would wait on",
         [](const test::ScannedTree& t) {
             ::unlink((t / "d/f").c_str());
             test::makeFifo(t / "d/f");
         },
         FilePeek::State::Changed},
        {"its directory a link to another",
         [](const test::ScannedTree& t) {
             ::rename((t / "d").c_str(), (t / "d.moved").c_str());
             test::makeSymlink(t / "k", t / "d");
         },
         FilePeek::State::Changed},
        {"gone", [](const test::ScannedTree& t) { ::unlink((t / "d/f").c_str()); },
         FilePeek::State::Failed},
    };
    // Longer than the probe's slack, so that a read of it shows.
    const std::string kWords(2 * kProbeSlack, 'w');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const test::ScannedTree tree(
            std::vector<test::FileToCreate>{{"k/f", kWords}, {"d/f", kWords}});
        c.change(tree);
        const std::uint64_t before = test::bytesReadByThisProcess();
        const FilePeek peek = peekScannedFile(tree.table, tree.table[entryOf(tree, "d/f")], kLimit);
        EXPECT_LT(test::bytesReadByThisProcess() - before, kProbeSlack);
        EXPECT_EQ(peek.state, c.state);
        EXPECT_TRUE(peek.head.empty());
    }
}

} // namespace
} // namespace zembra
