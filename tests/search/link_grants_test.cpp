// A dropped file becomes a hard link to its kept copy only when the copy grants through every
// path exactly what the dropped file granted: owner, group, mode with its special bits, and
// every extended attribute (ACLs and capabilities among them). Otherwise the file stays as it
// is, with its own grants, and the user is told. Times are no grants.

#include "child_test.h"
#include "removal_fixture.h"
#include "run.h"
#include "syscall_trap.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zembra {
namespace {

using test::RecordingDisplay;
using test::TempDir;

// Gives K/x and D/x what a case needs before the scan; empty when done, else why it cannot be
// done here.
using Grant = std::function<std::string(const std::string& kept, const std::string& dropped)>;

struct Case {
    const char* what;
    Grant grant;
    bool linked; // the grants end up the same: D/x becomes a link to K/x
};

std::string chmodBoth(const std::string& kept, mode_t keptMode, const std::string& dropped,
                      mode_t droppedMode) {
    ::chmod(kept.c_str(), keptMode);
    ::chmod(dropped.c_str(), droppedMode);
    return "";
}

std::string attribute(const std::string& path, const std::string& name, std::string_view value) {
    return test::setAttribute(path, name, value)
               ? ""
               : "extended attribute " + name + ": " + std::strerror(errno);
}

// A POSIX access ACL as the kernel stores it: the owner, the group and others as the mode
// 0644 has them, and besides the owner's group read access for `user` (the mask r: the mode
// stays 0644).
std::string aclGrantingRead(std::uint32_t user) {
    struct Item {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    const std::uint32_t none = UINT32_MAX;
    const std::uint32_t version = 2;
    const Item items[] = {
        {0x01, 6, none}, {0x02, 4, user}, {0x04, 4, none}, {0x10, 4, none}, {0x20, 4, none}};
    std::string acl(reinterpret_cast<const char*>(&version), sizeof version);
    acl.append(reinterpret_cast<const char*>(items), sizeof items);
    return acl;
}

// A file capability: may bind ports below 1024, effective at once.
std::string capability() {
    vfs_cap_data cap{};
    cap.magic_etc = VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE;
    cap.data[0].permitted = 1u << CAP_NET_BIND_SERVICE;
    return std::string(reinterpret_cast<const char*>(&cap), sizeof cap);
}

// Runs the strict check with links over K (kept) and D (marked), each holding x, after
// `grant`; checks what became of D/x. The reason when the case cannot be made here.
std::string expectLinkedOnlyWithTheSameGrants(const Case& c) {
    SCOPED_TRACE(c.what);
    TempDir tmp;
    test::makeTree(tmp.path(), {{"K/x", "same", 1700000000}, {"D/x", "same", 1600000000}});
    const std::string kept = tmp / "K/x", dropped = tmp / "D/x";
    chmodBoth(kept, 0644, dropped, 0644);
    if (std::string cannot = c.grant(kept, dropped); !cannot.empty())
        return std::string(c.what) + ": " + cannot;
    test::settleTimes(tmp.path());
    FileTable table;
    const std::string keptGrants = test::grantsAt(kept), droppedGrants = test::grantsAt(dropped);
    const std::uint64_t droppedInode = test::inodeOf(dropped);
    RecordingDisplay display;

    const PassSummary summary =
        test::searchAndRemove(table, {{tmp / "K"}, {tmp / "D", true}},
                              RunOptions(CheckMode::Strict, RemovalAction::HardLink), display);

    EXPECT_EQ(test::grantsAt(kept), keptGrants);
    EXPECT_EQ(test::readFile(dropped), "same");
    if (c.linked) {
        EXPECT_EQ(summary.deleted, 1u);
        EXPECT_EQ(display.skips, std::vector<std::string>{});
        EXPECT_EQ(test::inodeOf(dropped), test::inodeOf(kept));
    } else {
        EXPECT_EQ(summary.deleted, 0u);
        EXPECT_EQ(display.skips, std::vector<std::string>{dropped + " GrantsDiffer"});
        EXPECT_EQ(display.lines, std::vector<std::string>{test::pairText(kept, dropped)});
        EXPECT_EQ(test::inodeOf(dropped), droppedInode);
        EXPECT_EQ(test::grantsAt(dropped), droppedGrants);
    }
    return "";
}

// Each case in turn; the cases that cannot be made here, with their reasons.
template <std::size_t N> std::string expectEach(const Case (&cases)[N]) {
    std::string notMade;
    for (const Case& c : cases)
        notMade += expectLinkedOnlyWithTheSameGrants(c);
    return notMade;
}

TEST(LinkGrants, AFileThatGrantsOtherwiseThanItsKeptCopyStaysWithItsGrantsAndIsTold) {
    const Case cases[] = {
        {"mode 0600 beside 0644", [](auto& k, auto& d) { return chmodBoth(k, 0644, d, 0600); },
         false},
        {"setuid beside none", [](auto& k, auto& d) { return chmodBoth(k, 0755, d, 04755); },
         false},
        {"setgid and sticky beside none",
         [](auto& k, auto& d) { return chmodBoth(k, 0755, d, 03755); }, false},
        {"a user attribute the kept copy lacks",
         [](auto&, auto& d) { return attribute(d, "user.origin", "mail"); }, false},
        {"a user attribute of another value",
         [](auto& k, auto& d) {
             return attribute(k, "user.origin", "web") + attribute(d, "user.origin", "mail");
         },
         false},
        {"an access ACL the kept copy lacks",
         [](auto&, auto& d) {
             return attribute(d, "system.posix_acl_access", aclGrantingRead(12345));
         },
         false},
        {"the same mode and attributes, other times",
         [](auto& k, auto& d) {
             return chmodBoth(k, 04750, d, 04750) + attribute(k, "user.origin", "mail") +
                    attribute(d, "user.origin", "mail");
         },
         true},
    };
    if (const std::string notMade = expectEach(cases); !notMade.empty())
        GTEST_SKIP() << "not made here: " << notMade;
}

TEST(LinkGrants, AFileOfAnotherOwnerGroupOrCapabilityStaysAndIsTold) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another owner or a capability needs root";
    const Case cases[] = {
        {"owned by nobody",
         [](auto&, auto& d) { return ::chown(d.c_str(), test::kNobody, 0) == 0 ? "" : "chown"; },
         false},
        {"of the group nogroup",
         [](auto&, auto& d) { return ::chown(d.c_str(), 0, test::kNobody) == 0 ? "" : "chown"; },
         false},
        {"a file capability the kept copy lacks",
         [](auto&, auto& d) { return attribute(d, "security.capability", capability()); }, false},
    };
    if (const std::string notMade = expectEach(cases); !notMade.empty())
        GTEST_SKIP() << "not made here: " << notMade;
}

// The kept copy's mode changes in the instant between the check and the link: the link made
// is taken back, and the file stays with its name and its own grants.
TEST(LinkGrants, GrantsChangedJustBeforeTheLinkAreSeenAndTheLinkIsTakenBack) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"K/x", "same"}, {"D/x", "same"}});
    const std::string kept = tmp / "K/x", dropped = tmp / "D/x";
    chmodBoth(kept, 0644, dropped, 0644);
    test::settleTimes(tmp.path());
    FileTable table;
    const std::uint64_t droppedInode = test::inodeOf(dropped);
    test::runInChild([&] {
        test::SyscallTrap trap(SYS_linkat, [&] { ::chmod(kept.c_str(), 0666); });
        RecordingDisplay display;

        test::searchAndRemove(table, {{tmp / "K"}, {tmp / "D", true}},
                              RunOptions(CheckMode::Strict, RemovalAction::HardLink), display);

        EXPECT_TRUE(trap.sprung());
        EXPECT_EQ(display.skips, std::vector<std::string>{dropped + " GrantsDiffer"});
        EXPECT_EQ(display.lines, std::vector<std::string>{test::pairText(kept, dropped)});
    });
    EXPECT_EQ(test::inodeOf(dropped), droppedInode);
    EXPECT_EQ(test::namesIn(tmp / "D"), std::vector<std::string>{"x"});
    struct stat st {};
    ASSERT_EQ(::stat(dropped.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0644u);
    ASSERT_EQ(::stat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_nlink, 1u);
}

} // namespace
} // namespace zembra
