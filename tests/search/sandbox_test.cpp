// Containers and sandboxes filter system calls: a seccomp filter may refuse openat2 with
// EPERM for every path. The link-free opens must then walk the path themselves, or every
// comparison fails and every deletion is silently passed over.

#include "child_test.h"
#include "run.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <linux/seccomp.h>
#include <string>
#include <sys/syscall.h>
#include <vector>

namespace zembra {
namespace {

using test::RecordingDisplay;
using test::ScannedTree;

// Refuses openat2 with EPERM, as the default profiles of some container runtimes do.
bool refuseOpenat2() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return test::installSyscallFilter(filter);
}

TEST(Sandbox, WithOpenat2RefusedTheStrictCheckComparesAndDeletesAsElsewhere) {
    ScannedTree tree({{"A/x", "same"}, {"B/x", "same"}, {"A/y", "one"}, {"B/y", "two"}}, {"B"});

    const int code = test::exitCodeInChild([&] {
        if (!refuseOpenat2())
            return test::kCannotHere;
        RecordingDisplay display;
        const PassSummary s = tree.searchAndRemove(CheckMode::Strict, display);
        return s.pairs == 1 && s.deleted == 1 ? 0 : 1;
    });

    ASSERT_NE(code, test::kCannotHere) << "no seccomp filter can be installed here";
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(test::exists(tree / "A/x"));
    EXPECT_FALSE(test::exists(tree / "B/x"));
    EXPECT_TRUE(test::exists(tree / "B/y"));
}

// Refuses a thread a descriptor table of its own (unshare) and the one-call link-free open
// (openat2), both with EPERM, as a strict sandbox may.
bool refuseUnshareAndOpenat2() {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat2, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_unshare, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return test::installSyscallFilter(filter);
}

// Without a table of its own a lister thread lists nothing: the walk lists the whole tree
// itself, directories deeper than others may take over included, and the table is the plain
// recursive walk's.
TEST(Sandbox, WithUnshareAndOpenat2RefusedATreeIsScannedInTheOrderOfDiscovery) {
    test::TempDir tmp;
    std::vector<test::FileToCreate> files;
    for (int i = 0; i < 30; ++i)
        for (const char* f : {"/a", "/s/f", "/s/t/g", "/u/h", "/z"})
            files.push_back({"d" + std::to_string(i) + f, ""});
    std::string deep = "deep";
    for (int level = 0; level < 70; ++level, deep += "/down")
        files.push_back({deep + "/side/s", ""});
    test::makeTree(tmp.path(), files);

    const int code = test::exitCodeInChild([&] {
        if (!refuseUnshareAndOpenat2())
            return test::kCannotHere;
        FileTable table;
        test::scanSlots(table, {{tmp.path(), false, true}});
        std::sort(table.entries.begin(), table.entries.end(),
                  [](const FileRec& a, const FileRec& b) { return a.nameOff < b.nameOff; });
        return test::fullPaths(table) == test::discoveryOrder(tmp.path(), true) ? 0 : 1;
    });

    ASSERT_NE(code, test::kCannotHere) << "no seccomp filter can be installed here";
    EXPECT_EQ(code, 0);
}

} // namespace
} // namespace zembra
