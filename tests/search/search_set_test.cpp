/*
 * Drives a SearchSet through add, remove and listLine and checks its parallel lists directly.
 * fullSet fills a set to its capacity, and slotsOf copies the first DirCount slots into comparable
 * values. A test can thus take a snapshot, make a call and compare the whole state at once, flags
 * included.
 */
#include "search_set.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zembra {
namespace {

struct SlotView {
    std::string path;
    bool del;
    bool sub;
    bool operator==(const SlotView&) const = default;
};

std::vector<SlotView> slotsOf(const SearchSet& set) {
    std::vector<SlotView> out;
    for (int k = 0; k < set.DirCount; ++k)
        out.push_back({set.DirList[k], set.DelList[k], set.SubList[k]});
    return out;
}

// Sixteen slots with paths "/dir0".."/dir15" and every combination of the two flags.
SearchSet fullSet() {
    // Slots 0 to 3 get del and sub as true true, false true, true false, false false, and the
    // pattern repeats every four slots. The check is an EXPECT because an ASSERT does not compile
    // in a function that returns a value.
    SearchSet set;
    for (int k = 0; k < kMaxDirs; ++k)
        EXPECT_EQ(set.add("/dir" + std::to_string(k), k % 2 == 0, k % 4 < 2),
                  SearchSet::AddResult::Added);
    return set;
}

TEST(SearchSet, SixteenRegistrationsSucceedAndTheSeventeenthChangesNothing) {
    SearchSet set = fullSet();
    ASSERT_EQ(set.DirCount, 16);
    const auto before = slotsOf(set);

    EXPECT_EQ(set.add("/dir16", true, true), SearchSet::AddResult::SetFull);
    EXPECT_EQ(set.DirCount, 16);
    EXPECT_EQ(slotsOf(set), before);

    // Freeing slot 3 moves slots 4 to 15 down to 3 to 14, so the path just refused now lands in
    // slot 15.
    set.remove(3);
    EXPECT_EQ(set.add("/dir16", true, true), SearchSet::AddResult::Added);
    EXPECT_EQ(set.DirCount, 16);
    EXPECT_EQ(set.DirList[15], "/dir16");
}

TEST(SearchSet, AnEmptyPathIsIgnoredEvenWhenTheSetIsFull) {
    SearchSet empty;
    EXPECT_EQ(empty.add("", true, true), SearchSet::AddResult::EmptyPath);
    EXPECT_EQ(empty.DirCount, 0);

    SearchSet full = fullSet();
    const auto before = slotsOf(full);
    // The set is full too, so EmptyPath rather than SetFull shows which check wins.
    EXPECT_EQ(full.add("", false, false), SearchSet::AddResult::EmptyPath);
    EXPECT_EQ(slotsOf(full), before);
}

TEST(SearchSet, PathsAreKeptExactlyAsTypedAndTheSamePathMayTakeTwoSlots) {
    SearchSet set;
    const std::vector<std::string> paths = {" rel/dir/ ", "./x/../y", "/tmp", "/tmp"};
    for (const auto& p : paths)
        set.add(p, false, false);
    ASSERT_EQ(set.DirCount, 4);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(set.DirList[k], paths[k]);
}

TEST(SearchSet, ListLineShowsDelAndSubMarkersOrBlanksBeforeThePath) {
    struct Case {
        bool del, sub;
        std::string path, line;
    };
    // Each marker takes four columns, as its word and a blank or as four blanks, so the path
    // starts at column 8, counted from 0.
    const Case cases[] = {
        {true, true, "/a", "Del Sub /a"},
        {true, false, "/b/", "Del     /b/"},
        {false, true, "rel", "    Sub rel"},
        {false, false, "/日本語", "        /日本語"},
    };
    SearchSet set;
    for (const auto& c : cases)
        set.add(c.path, c.del, c.sub);
    for (int k = 0; k < set.DirCount; ++k) {
        SCOPED_TRACE(cases[k].line);
        EXPECT_EQ(set.listLine(k), cases[k].line);
    }
}

TEST(SearchSet, RemovingASlotMovesTheLaterSlotsUpInOrder) {
    // First, middle and last slot: 15, 8 and 0 later slots have to move.
    for (int removed : {0, 7, 15}) {
        SCOPED_TRACE("removed slot " + std::to_string(removed));
        SearchSet set = fullSet();
        auto expected = slotsOf(set);
        std::vector<std::string> expectedLines;
        for (int k = 0; k < set.DirCount; ++k)
            if (k != removed)
                expectedLines.push_back(set.listLine(k));
        expected.erase(expected.begin() + removed);

        set.remove(removed);

        EXPECT_EQ(set.DirCount, 15);
        EXPECT_EQ(slotsOf(set), expected);
        for (int k = 0; k < set.DirCount; ++k)
            EXPECT_EQ(set.listLine(k), expectedLines[static_cast<std::size_t>(k)]);
    }
}

TEST(SearchSet, RemovingAnIndexOutsideTheRegisteredSlotsChangesNothing) {
    SearchSet set;
    set.add("/a", true, false);
    set.add("/b", false, true);
    set.add("/c", true, true);
    const auto before = slotsOf(set);
    // With three slots taken, 3 is the first free index, 15 the last within capacity and 16 the
    // first beyond it.
    for (int index : {-1, 3, 15, 16}) {
        SCOPED_TRACE(index);
        set.remove(index);
        EXPECT_EQ(slotsOf(set), before);
    }
    SearchSet none;
    none.remove(0);
    EXPECT_EQ(none.DirCount, 0);
}

} // namespace
} // namespace zembra
