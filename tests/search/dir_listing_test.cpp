/*
 * Exercises directory listing and path resolution on real trees, each test building its own under
 * a temporary directory. The listing is compared as a whole ordered vector, so a missing name, an
 * extra one or a different order all fail. Resolution is compared as a string with paths spelled
 * from the same temporary root, which therefore has to be free of links itself. Failures are
 * expected as EInOutError carrying the errno.
 */
#include "dir_listing.h"

#include "io_error.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zembra {
namespace {

using test::TempDir;

TEST(ListSubdirectories, RealSubdirectoriesInByteOrderHiddenIncludedLinksAndFilesLeftOut) {
    TempDir tmp;
    for (const char* d : {"b", "\xE6\x97\xA5", "a", "_x", "B", ".hidden", "a b"})
        test::makeDirs(tmp / d);
    test::makeTree(tmp.path(), {{"file", ""}, {"a/inner/deeper", ""}});
    test::makeSymlink(tmp / "a", tmp / "link-to-dir");
    test::makeSymlink(tmp / "nowhere", tmp / "dangling");
    test::makeFifo(tmp / "fifo");

    EXPECT_EQ(listSubdirectories(tmp.path()),
              (std::vector<std::string>{".hidden", "B", "_x", "a", "a b", "b", "\xE6\x97\xA5"}));
}

TEST(ListSubdirectories, AMissingDirectoryThrows) {
    TempDir tmp;
    try {
        listSubdirectories(tmp / "missing");
        FAIL() << "no EInOutError";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.code(), ENOENT);
    }
}

TEST(ResolveDirectory, GivesThePhysicalAbsolutePath) {
    TempDir tmp;
    test::makeDirs(tmp / "real/dir");
    test::makeSymlink(tmp / "real", tmp / "link");
    struct Case {
        std::string base, path, expected;
    };
    // From real, "dir/./../dir/." goes into dir, back out and in again, which gives real/dir. In
    // the "/elsewhere" row the path is absolute, so the base plays no part in the result.
    const Case cases[] = {
        {tmp.path(), "real/dir", tmp / "real/dir"},
        {tmp.path(), "real/dir/", tmp / "real/dir"},
        {tmp / "real", "dir/./../dir/.", tmp / "real/dir"},
        {tmp / "real/dir", "..", tmp / "real"},
        {tmp.path(), "link/dir", tmp / "real/dir"},
        {"/elsewhere", tmp / "link/", tmp / "real"},
        {tmp.path(), "/", "/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("base '" + c.base + "', path '" + c.path + "'");
        EXPECT_EQ(resolveDirectory(c.base, c.path), c.expected);
    }
}

TEST(ResolveDirectory, ANonDirectoryThrowsWithItsErrno) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"file", ""}});
    struct Case {
        std::string path;
        int code;
    };
    const Case cases[] = {{"missing", ENOENT}, {"file", ENOTDIR}, {"file/", ENOTDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            resolveDirectory(tmp.path(), c.path);
            // ADD_FAILURE does not return, so the remaining cases still run after one that fails
            // to throw.
            ADD_FAILURE() << "no EInOutError";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.code(), c.code);
        }
    }
}

} // namespace
} // namespace zembra
