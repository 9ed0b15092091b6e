// A dropped file replaced by a hard link to the kept copy: every path stays readable with the
// same bytes, the dropped file's space comes back, its name never disappears, and only the
// scanned files take part. Refusals of the system leave the file and say why.

#include "child_test.h"
#include "link_replace.h"
#include "removal_fixture.h"
#include "syscall_trap.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zembra {
namespace {

using test::TempDir;
using Status = fs::Outcome::Status;

std::string someBytes(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    // Since 7 * 4096 is a multiple of 256, i * 7 alone would make all 4096-byte blocks alike.
    // Adding i / 4096 shifts each block by one: byte 0 is seed, byte 4096 is seed + 1, so swapped
    // or repeated neighbouring blocks show up in a comparison.
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7 + i / 4096);
    return bytes;
}

// Returns 0 when the path cannot be looked at, which no existing name can have. lstat counts the
// names of a symbolic link itself, not those of its target.
nlink_t linksOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_nlink : 0;
}

unsigned long long freeBytes(const std::string& path) {
    struct statvfs sv {};
    ::statvfs(path.c_str(), &sv);
    // f_bfree counts units of f_frsize bytes. The cast comes before the multiplication, so the
    // product is computed in the wide type.
    return static_cast<unsigned long long>(sv.f_bfree) * sv.f_frsize;
}

TEST(LinkReplace, EveryPathStaysReadableAndTheDroppedFileLosesItsLastName) {
    TempDir tmp;
    const std::string bytes = someBytes(64 * 1024, 'a');
    test::makeTree(tmp.path(), {{"kept/f", bytes}, {"one/f", bytes}, {"two/f", bytes}});
    test::Entry kept = test::entryAt(tmp / "kept/f");
    test::Entry one = test::entryAt(tmp / "one/f");
    fs::UniqueFd held(::open(one.path.c_str(), O_RDONLY | O_CLOEXEC)); // to see it afterwards

    // The swap has two stages: after swapInLink the path already leads to the kept inode, but the
    // dropped file can still be put back. Only commit gives it up for good.
    fs::LinkSwap swap;
    ASSERT_EQ(fs::swapInLink(kept.scanned(), one.scanned(), swap).status, Status::Done);
    EXPECT_TRUE(swap.pending());
    EXPECT_EQ(test::inodeOf(one.path), kept.id.ino);
    EXPECT_EQ(swap.commit().status, Status::Done);
    EXPECT_FALSE(swap.pending());
    EXPECT_EQ(test::readFile(one.path), bytes);
    EXPECT_EQ(test::readFile(kept.path), bytes);
    EXPECT_EQ(test::namesIn(tmp / "one"), std::vector<std::string>{"f"});
    // The open descriptor keeps the inode alive after its last name is gone, so its link count can
    // still be read. A count of 0 also rules out a leftover temporary name.
    EXPECT_EQ(fs::statOpen(held.get()).st_nlink, 0u) << "the dropped file still has a name";

    // The link moved the kept file's change time: the next link of the group checks the kept
    // file against what the swap saw, not against the scan.
    test::Entry two = test::entryAt(tmp / "two/f");
    EXPECT_EQ(fs::replaceByLink(kept.scanned(), two.scanned()).status, Status::Changed);
    // The refusal just above came from the outdated identity alone. With the one recorded by the
    // swap the same call succeeds, and the kept inode ends with three names: kept/f, one/f and
    // two/f.
    kept.id = swap.keptNow();
    EXPECT_EQ(fs::replaceByLink(kept.scanned(), two.scanned()).status, Status::Done);
    EXPECT_EQ(test::inodeOf(two.path), kept.id.ino);
    EXPECT_EQ(linksOf(kept.path), 3u);
}

TEST(LinkReplace, AFileChangedOrGoneSinceTheScanIsNeverReplaced) {
    struct Case {
        const char* what;
        bool changeKept; // else the dropped file
        std::function<void(const std::string& path)> change;
        Status expected;
    };
    // "SAME" is as long as "same", so in the rewritten cases both size and modification time match
    // the scan. Expecting Changed there means that the check has to rest on more than those two.
    const Case cases[] = {
        {"dropped grown", false, [](const std::string& p) { test::appendToFile(p, "+"); },
         Status::Changed},
        {"dropped rewritten, its time put back", false,
         [](const std::string& p) { test::rewriteKeepingMtime(p, "SAME"); }, Status::Changed},
        {"dropped replaced by a link", false,
         [](const std::string& p) {
             ::unlink(p.c_str());
             // The link leads to k, whose bytes are the same, so a check that followed it would
             // find nothing wrong with the content. It has to be refused because the name no
             // longer holds the scanned file.
             test::makeSymlink("k", p);
         },
         Status::Changed},
        {"dropped gone", false, [](const std::string& p) { ::unlink(p.c_str()); },
         Status::Vanished},
        {"kept grown", true, [](const std::string& p) { test::appendToFile(p, "+"); },
         Status::Changed},
        {"kept rewritten, its time put back", true,
         [](const std::string& p) { test::rewriteKeepingMtime(p, "SAME"); }, Status::Changed},
        {"kept gone", true, [](const std::string& p) { ::unlink(p.c_str()); }, Status::Vanished},
    };
    TempDir tmp;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string dir = tmp / std::to_string(++n);
        test::makeTree(dir, {{"k", "same"}, {"d", "same"}});
        test::setMtime(dir + "/k", 1700000000);
        test::setMtime(dir + "/d", 1700000000);
        // The identities are taken after the times are set, because setting a time moves the
        // change time as well. Taken earlier, they would make every case look changed, whatever it
        // did.
        test::Entry kept = test::entryAt(dir + "/k");
        test::Entry dropped = test::entryAt(dir + "/d");
        c.change(c.changeKept ? kept.path : dropped.path);
        // Listed after the case's own change, so the comparison shows only what replaceByLink did
        // to the directory. In the "dropped gone" case d is missing here and must still be missing
        // afterwards.
        const std::vector<std::string> before = test::namesIn(dir);
        const std::uint64_t droppedInode =
            test::exists(dropped.path) ? test::inodeOf(dropped.path) : 0;

        EXPECT_EQ(fs::replaceByLink(kept.scanned(), dropped.scanned()).status, c.expected);
        EXPECT_EQ(test::namesIn(dir), before) << "a name was left or taken";
        if (droppedInode != 0) {
            EXPECT_EQ(test::inodeOf(dropped.path), droppedInode);
        }
        // One link means that no additional name of the kept file was left anywhere, not only in
        // this directory. The case that removed it has nothing to count.
        if (test::isRegularFile(kept.path)) {
            EXPECT_EQ(linksOf(kept.path), 1u);
        }
    }
}

// Another program acts at the instant between two steps; what it did survives.
TEST(LinkReplace, WhatAnotherProgramPutsInPlaceMidwayKeepsItsName) {
    struct Case {
        const char* what;
        long syscall;
        const char* replaced; // "k" or "d"
    };
    const Case cases[] = {
        {"the kept file replaced just before the link", SYS_linkat, "k"},
        {"the dropped file replaced just before the swap", SYS_renameat2, "d"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        test::makeTree(tmp.path(), {{"k", "same"}, {"d", "same"}});
        test::runInChild([&] {
            test::Entry kept = test::entryAt(tmp / "k");
            test::Entry dropped = test::entryAt(tmp / "d");
            const std::string replaced = tmp / c.replaced;
            // Both identities are recorded before the trap is set, so the replacement comes after
            // the scan's view of the files and in the middle of the operation. The new file has
            // the same size and other bytes.
            test::SyscallTrap trap(c.syscall, [&] {
                ::unlink(replaced.c_str());
                test::writeFile(replaced, "SAME");
            });
            EXPECT_EQ(fs::replaceByLink(kept.scanned(), dropped.scanned()).status, Status::Changed);
            EXPECT_TRUE(trap.sprung());
            EXPECT_EQ(test::namesIn(tmp.path()), (std::vector<std::string>{"d", "k"}));
            EXPECT_EQ(test::readFile(replaced), "SAME");
            // The two names must not end up on one inode, or the other program's file would have
            // been joined with a file of different content.
            EXPECT_NE(test::inodeOf(tmp / "d"), test::inodeOf(tmp / "k"));
            // With k replaced, d was not touched by the other program, so it must be the scanned
            // file again. With d replaced, the content check above covers the newcomer.
            if (std::string(c.replaced) == "k") {
                EXPECT_EQ(test::inodeOf(tmp / "d"), dropped.id.ino);
            }
        });
    }
}

TEST(LinkReplace, UndoOrAnUnfinishedSwapPutsTheDroppedFileBack) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"k", "same"}, {"d", "same"}});
    test::Entry kept = test::entryAt(tmp / "k");
    test::Entry dropped = test::entryAt(tmp / "d");
    // Both rounds use the same two files, so the second also shows that the first left them fit
    // for another swap.
    for (bool explicitUndo : {true, false}) {
        SCOPED_TRACE(explicitUndo ? "undo" : "dropped while pending");
        {
            // The inner block ends the swap's life before the checks below. In the second round
            // nothing else puts the file back, so its destructor has to do it.
            fs::LinkSwap swap;
            ASSERT_TRUE(fs::swapInLink(kept.scanned(), dropped.scanned(), swap).done());
            EXPECT_EQ(test::inodeOf(dropped.path), kept.id.ino);
            if (explicitUndo) {
                EXPECT_EQ(swap.undo().status, Status::Done);
                EXPECT_FALSE(swap.pending());
            }
        }
        EXPECT_EQ(test::inodeOf(dropped.path), dropped.id.ino);
        EXPECT_EQ(test::readFile(dropped.path), "same");
        EXPECT_EQ(linksOf(kept.path), 1u);
        EXPECT_EQ(test::namesIn(tmp.path()), (std::vector<std::string>{"d", "k"}));
        kept.id = test::identityAt(kept.path); // our own links moved their change times
        dropped.id = test::identityAt(dropped.path);
    }
}

TEST(LinkReplace, OnTmpfsTheSpaceComesBackAndAnotherMountIsRefused) {
    TempDir tmp;
    test::runInChild([&] {
        test::enterPrivateMounts();
        for (const char* dir : {"a", "b"}) {
            test::makeDirs(tmp / dir);
            test::mountTmpfs(tmp / dir, "size=8m");
        }
        const std::string bytes = someBytes(1 << 20, 'm');
        test::makeTree(tmp.path(), {{"a/k", bytes}, {"a/d", bytes}, {"b/d", bytes}});
        // Measured while both 1 MiB copies are in place. Replacing one must return at least its
        // 1048576 bytes, which would fail if the dropped file were still held under another name.
        const unsigned long long before = freeBytes(tmp / "a");
        EXPECT_TRUE(fs::replaceByLink(test::entryAt(tmp / "a/k").scanned(),
                                      test::entryAt(tmp / "a/d").scanned())
                        .done());
        EXPECT_GE(freeBytes(tmp / "a"), before + bytes.size());
        EXPECT_EQ(test::readFile(tmp / "a/d"), bytes);

        // a and b are separate tmpfs mounts, and a hard link cannot cross from one file system to
        // another. The system's EXDEV must reach the caller unchanged, and b must keep just its
        // own file.
        fs::Outcome o = fs::replaceByLink(test::entryAt(tmp / "a/k").scanned(),
                                          test::entryAt(tmp / "b/d").scanned());
        EXPECT_EQ(o.status, Status::Failed);
        EXPECT_EQ(o.error, EXDEV);
        EXPECT_EQ(test::namesIn(tmp / "b"), std::vector<std::string>{"d"});
    });
}

TEST(LinkReplace, AnImmutableFileStaysAndTheCallerLearnsWhy) {
    TempDir tmp;
    // Each round makes one side immutable: Linux refuses a new link to such a file, and refuses to
    // rename it. Both come back as EPERM, and either way both names must stay as they were.
    for (const char* immutable : {"k", "d"}) {
        SCOPED_TRACE(std::string(immutable) + " immutable");
        const std::string dir = tmp / immutable;
        test::makeTree(dir, {{"k", "same"}, {"d", "same"}});
        if (!test::setImmutable(dir + "/" + immutable, true))
            GTEST_SKIP() << "setting the immutable flag needs root and a file system that has it";
        test::Entry kept = test::entryAt(dir + "/k");
        test::Entry dropped = test::entryAt(dir + "/d");
        const fs::Outcome o = fs::replaceByLink(kept.scanned(), dropped.scanned());
        // Cleared before the checks, because an immutable file cannot be unlinked and would keep
        // its directory from being deleted.
        test::setImmutable(dir + "/" + immutable, false);
        EXPECT_EQ(o.status, Status::Failed);
        EXPECT_EQ(o.error, EPERM);
        EXPECT_EQ(test::inodeOf(dropped.path), dropped.id.ino);
        EXPECT_EQ(test::namesIn(dir), (std::vector<std::string>{"d", "k"}));
    }
}

TEST(LinkReplace, AUserWhoMayNotWriteTheKeptFileCannotLinkItWhereLinksAreProtected) {
    if (test::readFile("/proc/sys/fs/protected_hardlinks") != "1\n")
        GTEST_SKIP() << "fs.protected_hardlinks is off here";
    TempDir tmp;
    // The directory is opened to everyone and d is given to nobody, so neither stands in the way
    // of the replacement. What remains to be refused is the link to k, which the protection allows
    // only to its owner or to someone who may both read and write it.
    test::makeTree(tmp.path(), {{"shared/k", "same"}, {"shared/d", "same"}});
    ::chmod(tmp.path().c_str(), 0755);
    ::chmod((tmp / "shared").c_str(), 0777);
    ::chown((tmp / "shared/d").c_str(), test::kNobody, test::kNobody);
    test::runInChild([&] {
        test::becomeNobody(); // the kept file stays root's, readable but not writable
        test::Entry kept = test::entryAt(tmp / "shared/k");
        test::Entry dropped = test::entryAt(tmp / "shared/d");
        const fs::Outcome o = fs::replaceByLink(kept.scanned(), dropped.scanned());
        EXPECT_EQ(o.status, Status::Failed);
        EXPECT_EQ(o.error, EPERM);
        EXPECT_EQ(test::inodeOf(dropped.path), dropped.id.ino);
        EXPECT_EQ(test::namesIn(tmp / "shared"), (std::vector<std::string>{"d", "k"}));
    });
}

// btrfs without extended references keeps all names of a file in one directory in one
// metadata item, so a few hundred links fill it: a cheap way to meet EMLINK.
TEST(LinkReplace, AKeptFileWithTooManyLinksStaysAndSaysEmlink) {
    TempDir tmp;
    test::runInChild([&] {
        test::enterPrivateMounts();
        test::makeDirs(tmp / "m");
        // Turning extref off brings the limit into reach, and the 4096-byte nodes keep the
        // metadata item small, so it fills after fewer links.
        test::mountFreshImage(tmp / "image", tmp / "m", "btrfs",
                              {"mkfs.btrfs", "-q", "-f", "-O", "^extref", "-n", "4096"});
        test::makeTree(tmp / "m", {{"a/k", "same"}, {"b/d", "same"}});
        // Long names first, then short ones for the room left, so that no name fits at all.
        int links = 0;
        // The counter runs on into the second round, so no name is tried twice there. The links go
        // into b, beside d, because the room is used up per directory, and the replacement needs a
        // name there. The bound of 10000 keeps the loop finite.
        for (const std::string& prefix : {std::string(200, 'n'), std::string()}) {
            while (links < 10000 &&
                   ::link((tmp / "m/a/k").c_str(),
                          (tmp / ("m/b/" + prefix + std::to_string(links))).c_str()) == 0)
                ++links;
            ASSERT_EQ(errno, EMLINK) << "after " << links << " links";
        }
        const std::vector<std::string> before = test::namesIn(tmp / "m/b");
        test::Entry dropped = test::entryAt(tmp / "m/b/d");
        // The kept file's entry is taken only now, since every link made above moved its change
        // time. An earlier one would end in Changed before the link limit was met.
        const fs::Outcome o =
            fs::replaceByLink(test::entryAt(tmp / "m/a/k").scanned(), dropped.scanned());
        EXPECT_EQ(o.status, Status::Failed);
        EXPECT_EQ(o.error, EMLINK);
        EXPECT_EQ(test::inodeOf(dropped.path), dropped.id.ino);
        EXPECT_EQ(test::namesIn(tmp / "m/b"), before);
    });
}

} // namespace
} // namespace zembra
