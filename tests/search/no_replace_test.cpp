// A rename that must not replace, where the file system refuses RENAME_NOREPLACE (EINVAL, as
// NFS does): no file that exists at the target, or appears there at any instant, is replaced.

#include "child_test.h"
#include "fs.h"
#include "removal.h"
#include "removal_fixture.h"
#include "run.h"
#include "syscall_trap.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <fcntl.h>
#include <linux/seccomp.h>
#include <sys/syscall.h>

namespace zembra {
namespace {

using test::TempDir;

// renameat2 answers EINVAL, whatever its flags: every no-replace rename takes the fallback.
void refuseRenameat2() {
    const sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    if (!test::installSyscallFilter(filter))
        test::skipChild("no seccomp filter can be installed here");
}

TEST(RenameNoReplace, WithoutKernelSupportAFileAtTheTargetIsNeverReplaced) {
    struct Case {
        const char* what;
        bool targetBefore; // a file at the target from the start
        bool targetMidway; // a file put there just before the fallback's link
        bool fromIsDir;
        bool fromReplaced = false; // a new file renamed over the first name after the link
    };
    const Case cases[] = {
        {"a free target", false, false, false},
        {"a taken target", true, false, false},
        {"a target taken between any check and the move", false, true, false},
        {"a directory", false, false, true},
        {"a first name saved over between the link and the unlink", false, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        if (c.fromIsDir)
            test::makeDirs(tmp / "from");
        else
            test::writeFile(tmp / "from", "MOVED");
        if (c.targetBefore)
            test::writeFile(tmp / "to", "STRANGER");
        test::runInChild([&] {
            refuseRenameat2();
            const fs::UniqueFd dir(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY));
            std::optional<test::SyscallTrap> trap;
            if (c.targetMidway)
                trap.emplace(SYS_linkat, [&] { test::writeFile(tmp / "to", "STRANGER"); });
            // An editor's save: written beside, then renamed over the name.
            if (c.fromReplaced)
                trap.emplace(
                    SYS_newfstatat,
                    [&] {
                        test::writeFile(tmp / "saved", "SAVED");
                        ASSERT_EQ(::rename((tmp / "saved").c_str(), (tmp / "from").c_str()), 0);
                    },
                    2);
            const bool moved = fs::renameNoReplace(dir.get(), "from", "to");
            const int error = errno;
            const bool taken = c.targetBefore || c.targetMidway;
            if (c.fromIsDir) {
                EXPECT_FALSE(moved);
                EXPECT_EQ(error, EINVAL);
                EXPECT_FALSE(test::exists(tmp / "to"));
                return;
            }
            EXPECT_EQ(moved, !taken);
            if (taken) {
                EXPECT_EQ(error, EEXIST);
                EXPECT_EQ(test::readFile(tmp / "to"), "STRANGER");
                EXPECT_EQ(test::readFile(tmp / "from"), "MOVED");
            } else {
                EXPECT_EQ(test::readFile(tmp / "to"), "MOVED");
                if (c.fromReplaced)
                    EXPECT_EQ(test::readFile(tmp / "from"), "SAVED");
                else
                    EXPECT_FALSE(test::exists(tmp / "from"));
            }
            if (trap) {
                EXPECT_TRUE(trap->sprung());
            }
        });
    }
}

// Every way that moves a file by a no-replace rename works through the fallback as before.
TEST(RenameNoReplace, WithoutKernelSupportDeletionAndTheTrashWorkAsBefore) {
    for (RemovalAction action : {RemovalAction::Delete, RemovalAction::Trash}) {
        SCOPED_TRACE(action == RemovalAction::Trash ? "trash" : "delete");
        TempDir tmp;
        test::makeTree(tmp.path(), {{"K/x", "same"}, {"D/x", "same"}});
        test::makeDirs(tmp / "data");
        test::settleTimes(tmp.path());
        test::runInChild([&] {
            const test::ScopedEnv home("XDG_DATA_HOME", tmp / "data");
            refuseRenameat2();
            SearchSet set;
            set.add(tmp / "K", false, false);
            set.add(tmp / "D", true, false);
            FileTable table;
            test::RecordingDisplay display;
            const PassSummary s =
                searchAndRemove(set, table, RunOptions(CheckMode::Strict, action), "", display);
            EXPECT_EQ(s.deleted, 1u);
            EXPECT_EQ(display.skips, std::vector<std::string>{});
            EXPECT_EQ(test::listingOrder(tmp / "D"), std::vector<std::string>{});
            EXPECT_EQ(test::readFile(tmp / "K/x"), "same");
            if (action == RemovalAction::Trash) {
                EXPECT_EQ(test::readFile(tmp / "data/Trash/files/x"), "same");
            }
        });
    }
}

} // namespace
} // namespace zembra
