/*
 * Checks that writeWholeFile leaves a file holding exactly the given bytes, whether it was
 * missing, longer before, or is large. Failures must arrive as EInOutError with the errno value
 * and the path, both when opening and when writing.
 */
#include "log_file.h"

#include "io_error.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

namespace zembra {
namespace {

using test::TempDir;

TEST(WriteWholeFile, CreatesAMissingFile) {
    TempDir tmp;
    const std::string bytes = "「a」と「b」が同じです\r\n";
    writeWholeFile(tmp / "log.txt", bytes);
    EXPECT_EQ(test::readFile(tmp / "log.txt"), bytes);
}

TEST(WriteWholeFile, TruncatesALongerFileInPlaceKeepingItsIdentity) {
    TempDir tmp;
    test::writeFile(tmp / "log.txt", std::string(100000, 'o'));
    ASSERT_EQ(::chmod((tmp / "log.txt").c_str(), 0640), 0);
    // The second name tells writing in place from replacing: a new file renamed over log.txt would
    // leave other-name with the old 100000 bytes.
    test::makeHardLink(tmp / "log.txt", tmp / "other-name");
    const auto inode = test::inodeOf(tmp / "log.txt");

    writeWholeFile(tmp / "log.txt", "short\r\n");

    EXPECT_EQ(test::readFile(tmp / "log.txt"), "short\r\n");
    EXPECT_EQ(test::readFile(tmp / "other-name"), "short\r\n");
    EXPECT_EQ(test::inodeOf(tmp / "log.txt"), inode);
    struct stat st {};
    ASSERT_EQ(::stat((tmp / "log.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(WriteWholeFile, WritesALargeBufferCompletely) {
    TempDir tmp;
    // The odd 17 bytes past 3 MiB make a lost tail visible if the data is written in round pieces.
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    writeWholeFile(tmp / "big.log", bytes);
    EXPECT_EQ(test::readFile(tmp / "big.log"), bytes);
}

TEST(WriteWholeFile, AMissingDirectoryThrows) {
    TempDir tmp;
    try {
        writeWholeFile(tmp / "missing/log.txt", "x");
        FAIL() << "no EInOutError";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.code(), ENOENT);
        EXPECT_EQ(e.path(), tmp / "missing/log.txt");
    }
    // The missing directory must not be created as a side effect.
    EXPECT_FALSE(test::exists(tmp / "missing"));
}

// A full disk: every write fails, and that failure must reach the user.
TEST(WriteWholeFile, AFullDeviceIsReportedNotTakenAsSuccess) {
    // Opening /dev/full succeeds and writing to it gives ENOSPC, so this reaches the write step,
    // unlike the missing directory.
    try {
        writeWholeFile("/dev/full", "「a」を消去しました\r\n");
        FAIL() << "no EInOutError";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.code(), ENOSPC);
        EXPECT_EQ(errorBoxText(e), "I/O ｴﾗｰ (28).\n/dev/full");
    }
}

} // namespace
} // namespace zembra
