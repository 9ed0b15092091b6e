// The file table of a big tree gives its memory back in pieces, with the caller's turn between
// them, and is an empty, usable table afterwards, whatever happened between the pieces.

#include "file_table.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace zembra {
namespace {

void fill(FileTable& table, int files) {
    const std::uint32_t root = table.dirs.addRoot("/nowhere", 1, 1);
    for (int i = 0; i < files; ++i)
        table.add(root, "f" + std::to_string(i), {1, std::uint64_t(i) + 2, 0, 0, 0}, 0, false);
}

TEST(FileTable, ABigTableIsClearedInPiecesAndIsEmptyAndUsableAfterwards) {
    struct Case {
        const char* what;
        bool throwsBetween;
    };
    for (const Case c : {Case{"the caller's turn between the pieces", false},
                         Case{"the caller throws between the pieces", true}}) {
        SCOPED_TRACE(c.what);
        FileTable table;
        fill(table, 400000); // its entries take more than 16 MiB
        int turns = 0;
        try {
            table.clear([&] {
                ++turns;
                if (c.throwsBetween)
                    throw std::runtime_error("stop");
            });
        } catch (const std::runtime_error&) {
        }
        EXPECT_GE(turns, 1);
        EXPECT_EQ(table.FileCount(), 0);

        fill(table, 3);
        ASSERT_EQ(table.FileCount(), 3);
        EXPECT_EQ(table.name(table[2]), "f2");
        EXPECT_EQ(table.FullPath(table[0]), "/nowhere/f0");
    }
}

} // namespace
} // namespace zembra
