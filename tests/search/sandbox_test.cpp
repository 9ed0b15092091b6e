// Containers and sandboxes filter system calls: a seccomp filter may refuse openat2 with
// EPERM for every path. The link-free opens must then walk the path themselves, or every
// comparison fails and every deletion is silently passed over.

#include "child_test.h"
#include "run.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <linux/seccomp.h>
#include <sys/syscall.h>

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

} // namespace
} // namespace zembra
