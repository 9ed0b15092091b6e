// The file-system layer: its link-free open, in both its forms (the kernel's resolution and
// the walk one component at a time that stands in where the kernel has none), and what it
// does for the window: resolving and listing directories, writing the log file.

#include "error_text.h"
#include "fs.h"
#include "io_error.h"
#include "temporary_name.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zembra {
namespace {

using test::TempDir;

TEST(OpenNoLinks, FollowsNoLinkInAnyComponentInEitherForm) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"real/dir/f", "x"}});
    test::makeSymlink(tmp / "real/dir/f", tmp / "real/dir/link");
    test::makeSymlink(tmp / "real/dir", tmp / "real/dirlink");
    // Thirty components of 200 bytes, each with its slash, come to 6030 bytes, above Linux's
    // PATH_MAX of 4096. A single open call given the whole string would fail with ENAMETOOLONG,
    // yet both forms must open the file at the bottom.
    const std::string deep = test::makeChain(tmp / "real", 30, std::string(200, 'd'));
    test::writeFileAt(tmp / "real", 30, std::string(200, 'd'), "f", "deep");
    struct Case {
        std::string path;
        int error; // 0: opens
    };
    // The second row starts with two slashes and has another pair inside, and must open like the
    // first. A link gives ELOOP whether it is the last component or one on the way, which keeps it
    // distinct from f/g, where a regular file stands in a directory's place and gives ENOTDIR.
    const Case cases[] = {
        {tmp / "real/dir/f", 0},
        {"/" + tmp / "real//dir/f", 0},
        {deep + "/f", 0},
        {tmp / "real/dir/link", ELOOP},
        {tmp / "real/dirlink/f", ELOOP},
        {tmp / "real/dir/f/g", ENOTDIR},
        {tmp / "real/dir/missing", ENOENT},
    };
    for (const auto& c : cases) {
        for (auto open : {&fs::openNoLinks, &fs::walkNoLinks}) {
            SCOPED_TRACE(c.path.substr(0, 120) + (open == &fs::walkNoLinks ? ", walked" : ""));
            // Cleared so that an errno left by the previous case cannot satisfy the check below.
            errno = 0;
            fs::UniqueFd fd = open(AT_FDCWD, c.path, O_RDONLY | O_CLOEXEC);
            EXPECT_EQ(static_cast<bool>(fd), c.error == 0);
            if (c.error != 0) {
                EXPECT_EQ(errno, c.error);
            }
        }
    }
}

TEST(OpenNoLinks, ARelativePathStaysBeneathItsDirectory) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"a/f", "x"}, {"b/g", "y"}});
    fs::UniqueFd a = fs::openNoLinks(AT_FDCWD, tmp / "a", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_TRUE(a);
    EXPECT_TRUE(fs::openNoLinks(a.get(), "f", O_RDONLY | O_CLOEXEC));
    // b/g exists and is readable through tmp, so a refusal here comes from the ".." leaving a, not
    // from a missing file. The walk must refuse it as well, or the two forms would differ in what
    // they let a caller reach.
    EXPECT_FALSE(fs::openNoLinks(a.get(), "../b/g", O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(fs::walkNoLinks(a.get(), "../b/g", O_RDONLY | O_CLOEXEC));
}

TEST(ListSubdirectories, RealSubdirectoriesInByteOrderHiddenIncludedLinksAndFilesLeftOut) {
    TempDir tmp;
    for (const char* d : {"b", "\xE6\x97\xA5", "a", "_x", "B", ".hidden", "a b"})
        test::makeDirs(tmp / d);
    // inner and deeper lie below a, so a listing that descended would show extra names.
    test::makeTree(tmp.path(), {{"file", ""}, {"a/inner/deeper", ""}});
    // This link leads to a real directory, so a check that followed links would list it. The
    // dangling one below leads nowhere; it must be skipped, not turned into an error that ends the
    // listing.
    test::makeSymlink(tmp / "a", tmp / "link-to-dir");
    test::makeSymlink(tmp / "nowhere", tmp / "dangling");
    test::makeFifo(tmp / "fifo");

    // Byte order puts "." (0x2E) before "B" (0x42), "_" (0x5F) and "a" (0x61), with "a" ahead of
    // "a b" as its prefix and the UTF-8 name (0xE6) last. Sorting by locale could give another
    // order.
    EXPECT_EQ(fs::listSubdirectories(tmp.path()),
              (std::vector<std::string>{".hidden", "B", "_x", "a", "a b", "b", "\xE6\x97\xA5"}));
}

TEST(ListSubdirectories, AMissingDirectoryThrows) {
    TempDir tmp;
    try {
        fs::listSubdirectories(tmp / "missing");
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
    // ".." is taken from the physical directory, and a link on the way or at the end is replaced
    // by its target: "link/dir" becomes real/dir, and "link/" becomes real.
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
        EXPECT_EQ(fs::resolveDirectory(c.base, c.path), c.expected);
    }
}

TEST(ResolveDirectory, ANonDirectoryThrowsWithItsErrno) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"file", ""}});
    struct Case {
        std::string path;
        int code;
    };
    // The trailing slash in "file/" must not change the answer: the name exists but is no
    // directory, so it is ENOTDIR, not ENOENT.
    const Case cases[] = {{"missing", ENOENT}, {"file", ENOTDIR}, {"file/", ENOTDIR}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            fs::resolveDirectory(tmp.path(), c.path);
            ADD_FAILURE() << "no EInOutError";
        } catch (const EInOutError& e) {
            EXPECT_EQ(e.code(), c.code);
        }
    }
}

// A relative registration is pinned to what it named when it was made: its directory
// resolved, its last component kept, a link there followed only when the run opens it; one
// that names nothing is pinned below the directory it was made in.
TEST(AnchoredPath, PinsARelativePathToWhatItNamesNowAndLeavesTheRestAlone) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"one/A/f", ""}, {"one/B/f", ""}, {"file", ""}});
    test::makeSymlink(tmp / "one", tmp / "link");
    test::makeSymlink(tmp / "one/B", tmp / "one/A/toB");
    struct Case {
        std::string base, path, expected;
    };
    // Trailing slashes are dropped before the last component is kept, so "toB/" gives one/A/toB
    // and not the link's target one/B. A last "." or ".." is no name to keep, so there the whole
    // path is resolved: ".." from one/A gives one. The empty path stays empty and does not turn
    // into the base.
    const Case cases[] = {
        {tmp / "one/A", "../B", tmp / "one/B"},
        {tmp / "one/A", "../B/", tmp / "one/B"},
        {tmp / "one/A", "../B//", tmp / "one/B"},
        {tmp.path(), "link/B", tmp / "one/B"},     // a link on the way is resolved
        {tmp / "one/A", "toB", tmp / "one/A/toB"}, // the last one is kept
        {tmp / "one/A", "toB/", tmp / "one/A/toB"},
        {tmp / "one/A", "..", tmp / "one"},
        {tmp / "one/A", ".", tmp / "one/A"},
        {tmp / "one/A", "../B/.", tmp / "one/B"},
        {tmp.path(), "file", tmp / "file"}, // names something: fails at Start
        // Names nothing: as typed, below the base, so that it fails at Start wherever the
        // list then is.
        {tmp / "one/A", "../missing", tmp / "one/A/../missing"},
        {tmp / "one/A", "gone/B", tmp / "one/A/gone/B"},
        {tmp.path(), "file/x", tmp / "file/x"},
        {tmp / "one/A", "/abs/../x", "/abs/../x"}, // absolute: as typed
        {tmp / "one/A", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("base '" + c.base + "', path '" + c.path + "'");
        EXPECT_EQ(fs::anchoredPath(c.base, c.path), c.expected);
    }
}

TEST(WriteWholeFile, CreatesAMissingFile) {
    TempDir tmp;
    // Multi-byte text with a CRLF ending: the bytes must come back exactly, with no newline or
    // encoding conversion.
    const std::string bytes = "「a」と「b」が同じです\r\n";
    fs::writeWholeFile(tmp / "log.txt", bytes);
    EXPECT_EQ(test::readFile(tmp / "log.txt"), bytes);
}

TEST(WriteWholeFile, TruncatesALongerFileInPlaceKeepingItsIdentity) {
    TempDir tmp;
    test::writeFile(tmp / "log.txt", std::string(100000, 'o'));
    ASSERT_EQ(::chmod((tmp / "log.txt").c_str(), 0640), 0);
    // A second name for the same inode shows how the write is done. Writing a new file and
    // renaming it over log.txt would leave the old 100000 bytes under other-name.
    test::makeHardLink(tmp / "log.txt", tmp / "other-name");
    const auto inode = test::inodeOf(tmp / "log.txt");

    fs::writeWholeFile(tmp / "log.txt", "short\r\n");

    EXPECT_EQ(test::readFile(tmp / "log.txt"), "short\r\n");
    EXPECT_EQ(test::readFile(tmp / "other-name"), "short\r\n");
    EXPECT_EQ(test::inodeOf(tmp / "log.txt"), inode);
    struct stat st {};
    ASSERT_EQ(::stat((tmp / "log.txt").c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions, which must still be those set
    // above.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST(WriteWholeFile, WritesALargeBufferCompletely) {
    TempDir tmp;
    // The odd 17 bytes past 3 MiB leave a short last piece for a writer that works in power-of-two
    // blocks.
    std::string bytes(3 * 1024 * 1024 + 17, '\0');
    // As 7 is odd, the low byte of i * 7 runs through all 256 values before repeating, NUL and
    // newline included; i = 37 gives 259, stored as 3.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    fs::writeWholeFile(tmp / "big.log", bytes);
    EXPECT_EQ(test::readFile(tmp / "big.log"), bytes);
}

TEST(WriteWholeFile, AMissingDirectoryThrows) {
    TempDir tmp;
    try {
        fs::writeWholeFile(tmp / "missing/log.txt", "x");
        FAIL() << "no EInOutError";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.code(), ENOENT);
        // The error names the file that was asked for, not the directory that is missing.
        EXPECT_EQ(e.path(), tmp / "missing/log.txt");
    }
    // A failed write must not have created the parent directory along the way.
    EXPECT_FALSE(test::exists(tmp / "missing"));
}

// A full disk: every write fails, and that failure must reach the user.
TEST(WriteWholeFile, AFullDeviceIsReportedNotTakenAsSuccess) {
    try {
        // Opening /dev/full succeeds and writing to it gives ENOSPC, so the error has to come from
        // the write step, not from the open.
        fs::writeWholeFile("/dev/full", "「a」を消去しました\r\n");
        FAIL() << "no EInOutError";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.code(), ENOSPC);
        // ENOSPC is 28 on Linux; the box shows that number, then the path on a line of its own.
        EXPECT_EQ(errorBoxText(e), "I/O ｴﾗｰ (28).\n/dev/full");
    }
}

// A process that runs as a ZEMBRA would (its command name begins "zembra") until killed.
pid_t startZembraNamedProcess() {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::prctl(PR_SET_NAME, "zembra-sleeps");
        for (;;)
            ::pause();
    }
    for (int i = 0; i < 1000; ++i) { // until the name shows
        char comm[32] = {};
        const int fd = ::open(("/proc/" + std::to_string(pid) + "/comm").c_str(), O_RDONLY);
        const ssize_t n = fd < 0 ? -1 : ::read(fd, comm, sizeof comm - 1);
        if (fd >= 0)
            ::close(fd);
        if (n > 0 && std::string_view(comm).starts_with("zembra"))
            break;
        ::usleep(1000);
    }
    return pid;
}

// A temporary name is this user's leftover only when its file is this user's and its process
// number names no ZEMBRA of this user that ran when the file got its name: a number used again
// by another program, or by a ZEMBRA started since, hides nothing.
TEST(TemporaryName, ALeftoverIsThisUsersFileOfAProcessThatIsNoLiveZembraOfItsTime) {
    const pid_t zembra = startZembraNamedProcess();
    const pid_t other = ::fork();
    if (other == 0) {
        for (;;)
            ::pause();
    }
    struct stat mine {};
    mine.st_uid = ::geteuid();
    mine.st_ctim.tv_sec = ::time(nullptr) + 10; // named after both processes started
    struct stat older = mine;
    older.st_ctim.tv_sec = 1'000'000'000; // named long before the process started
    struct stat strangers = mine;
    strangers.st_uid = ::geteuid() + 1;
    struct Case {
        const char* what;
        pid_t pid;
        const struct stat& file;
        bool leftover;
    };
    const Case cases[] = {
        {"a dead run's", 1073741823, mine, true},
        {"this process's own", ::getpid(), mine, true},
        {"a live ZEMBRA's", zembra, mine, false},
        {"a number a ZEMBRA took since", zembra, older, true},
        {"a number another program took", other, mine, true},
        {"another user's file", 1073741823, strangers, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(fs::isOwnLeftover(c.pid, c.file), c.leftover);
    }
    for (pid_t pid : {zembra, other}) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

} // namespace
} // namespace zembra
