#include "check_modes.h"
#include "removal_ways.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace zembra {
namespace {

// Each table is walked by enumerator: a row found for each, under the enumerator it holds,
// and its name read back to it, so that no mode borrows another's test and no way another's
// step.
TEST(RowTables, EveryModeHasItsOwnRowAndName) {
    std::set<std::string_view> names;
    for (std::size_t i = 0; i < kCheckModeCount; ++i) {
        const auto mode = static_cast<CheckMode>(i);
        const ComparisonMode& row = comparisonMode(mode);
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(row.mode, mode);
        ASSERT_NE(row.grouping, nullptr);
        EXPECT_TRUE(names.insert(row.name).second);
        EXPECT_EQ(comparisonModeNamed(row.name), &row);
    }
    EXPECT_EQ(comparisonModes().size(), kCheckModeCount);
    EXPECT_EQ(comparisonModeNamed("bytes"), nullptr);
}

// An enumerator added without its row (the count left as it was) stops the program at its
// lookup, rather than borrow another mode's test or another way's step.
TEST(RowTables, AnEnumeratorPastTheTableStopsTheProgram) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(comparisonMode(static_cast<CheckMode>(kCheckModeCount)), "no row for value 4");
    EXPECT_DEATH(removalWay(static_cast<RemovalAction>(kRemovalWayCount)), "no row for value 4");
}

TEST(RowTables, EveryWayHasItsOwnRowNameRecordsAndStep) {
    std::set<std::string_view> names, options, records;
    for (std::size_t i = 0; i < kRemovalWayCount; ++i) {
        const auto action = static_cast<RemovalAction>(i);
        const RemovalWay& row = removalWay(action);
        SCOPED_TRACE(std::string(row.name));
        EXPECT_EQ(row.action, action);
        EXPECT_NE(row.take, nullptr);
        EXPECT_TRUE(names.insert(row.name).second);
        EXPECT_TRUE(options.insert(row.option).second);
        EXPECT_TRUE(records.insert(row.record).second);
        EXPECT_TRUE(records.insert(row.plannedRecord).second);
        EXPECT_FALSE(row.done.afterDropped.empty());
        EXPECT_FALSE(row.planned.afterDropped.empty());
        EXPECT_EQ(row.done.afterKept.empty(), row.planned.afterKept.empty());
        // A way that needs a trash asks for one before it touches a file, the dry run too.
        if (row.needsTrash) {
            EXPECT_NE(row.askFirst, nullptr);
        }
        EXPECT_EQ(removalWayNamed(row.name), &row);
    }
    EXPECT_EQ(removalWays().size(), kRemovalWayCount);
    EXPECT_EQ(removalWayNamed("shred"), nullptr);
    // Deletion, the default, is the one way without an option of its own.
    EXPECT_EQ(removalWay(RemovalAction::Delete).option, "");
}

} // namespace
} // namespace zembra
