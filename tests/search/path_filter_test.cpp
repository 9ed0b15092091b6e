// Which files of the table a filter's text names, on a tree thousands of directories deep.

#include "path_filter.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zembra {
namespace {

TEST(PathFilter, PatternsReadTheDirectoriesAboveAFileAtAnyDepth) {
    test::TempDir tmp(test::exists("/dev/shm/.") ? "/dev/shm" : "/tmp");
    constexpr int kDepth = 3000;
    test::makeDirs(tmp / "r");
    test::makeChain(tmp / "r", kDepth, "d");
    test::writeFileAt(tmp / "r", kDepth, "d", "deep.txt", "x");
    test::writeFileAt(tmp / "r", 2, "d", "near.png", "y");
    FileTable table;
    test::scanSlots(table, {{tmp / "r", false, true}});
    ASSERT_EQ(table.FileCount(), 2);
    // A text with a wildcard is a pattern as --exclude reads it; any other a part of the path.
    const struct {
        const char* text;
        std::vector<std::string> named;
    } cases[] = {
        {"d*/", {"deep.txt", "near.png"}}, // the directory d named: all below it
        {"*.png", {"near.png"}},
        {"/d/d/*.png", {"near.png"}}, // anchored below the registered directory
        {"/d/*.png", {}},
        {"/d/d/*", {"deep.txt", "near.png"}}, // d/d/d named: all below it too
        {"**/deep.txt", {"deep.txt"}},
        {"DEEP.", {"deep.txt"}}, // a part of the path, in either case
        {"/near.png", {"near.png"}},
        {"d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/deep", {"deep.txt"}},
        {"xyz", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ASSERT_FALSE(PathFilter::fault(c.text));
        PathFilter filter(table, c.text);
        std::vector<std::string> named;
        for (int i = 0; i < table.FileCount(); ++i)
            if (filter.names(table[i]))
                named.emplace_back(table.name(table[i]));
        std::sort(named.begin(), named.end());
        EXPECT_EQ(named, c.named);
    }
    EXPECT_EQ(PathFilter::fault("a//*"), Exclusions::Fault::EmptyComponent);
    EXPECT_FALSE(PathFilter::fault("a//b")); // a plain text
    EXPECT_EQ(PathFilter::fault("[x"), Exclusions::Fault::UnclosedSet);
}

} // namespace
} // namespace zembra
