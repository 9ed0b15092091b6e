// A directory whose listing cannot be read whole must not pass for one with fewer files: the
// files left out would be missing from every group, and a run would report success. Only an
// entry that vanished between the listing and its stat is passed over.

#include "io_error.h"
#include "run.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zembra {
namespace {

using test::TempDir;

// The errno with which a run over the slots ended, or 0 when it completed.
int runEndsWith(const std::vector<test::Slot>& slots) {
    SearchSet set;
    for (const auto& s : slots)
        set.add(s.dir, s.del, s.sub);
    FileTable table;
    NullDisplay display;
    try {
        searchAndRemove(set, table, CheckMode::Name, "", display);
    } catch (const EInOutError& e) {
        return e.code();
    }
    return 0;
}

// Mode 644: the listing can be read, but no entry can be looked at. Root may look at any
// entry, so the run is made as an ordinary user.
TEST(ListingFailure, ADirectoryThatCanBeListedButNotSearchedEndsTheRun) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"A/x", "same"}, {"B/x", "same"}});
    ASSERT_EQ(::chmod(tmp.path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((tmp / "A").c_str(), 0777), 0);
    ASSERT_EQ(::chmod((tmp / "B").c_str(), 0644), 0);

    const int code = test::exitCodeInChild([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return test::kCannotHere;
        return runEndsWith({{tmp / "A", true}, {tmp / "B", false, true}});
    });

    ASSERT_NE(code, test::kCannotHere) << "cannot become an ordinary user";
    EXPECT_EQ(code, EACCES);
    EXPECT_TRUE(test::exists(tmp / "A/x"));
    ASSERT_EQ(::chmod((tmp / "B").c_str(), 0755), 0);
}

// A command's output, or nothing when it failed.
std::string output(const std::string& command) {
    std::FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr)
        return {};
    std::string out;
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        out.append(buf, n);
    return ::pclose(p) == 0 ? out : std::string();
}

bool ran(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// Makes an ext4 image with an indexed directory D of 300 entries, and damages one of its
// later blocks, so that reading D's listing fails after its first entries. Returns false
// when the tools are missing.
bool makeDamagedDirectory(const std::string& image, const std::string& mnt) {
    if (!ran("truncate -s 8M " + image) ||
        !ran("mkfs.ext4 -q -F -b 1024 -O dir_index,metadata_csum " + image) ||
        !ran("mount -o loop " + image + " " + mnt) || !ran("mkdir " + mnt + "/D"))
        return false;
    for (int i = 0; i < 300; ++i) {
        char name[128];
        std::snprintf(name, sizeof name, "%0100d", i);
        test::writeFile(mnt + "/D/" + name, "");
    }
    if (!ran("umount " + mnt))
        return false;
    std::istringstream blocks(output("debugfs -R 'blocks /D' " + image + " 2>/dev/null"));
    std::vector<long> numbers;
    for (long b; blocks >> b;)
        numbers.push_back(b);
    if (numbers.size() < 8)
        return false;
    const long victim = numbers[numbers.size() * 3 / 4];
    return ran("printf garbage | dd of=" + image +
               " bs=1 seek=" + std::to_string(victim * 1024 + 200) + " conv=notrunc") &&
           ran("mount -o loop,errors=continue " + image + " " + mnt);
}

TEST(ListingFailure, AListingThatFailsPartWayEndsTheRun) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"A/" + std::string(100, '0'), "same"}});
    test::makeDirs(tmp / "mnt");

    const int code = test::exitCodeInChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            !makeDamagedDirectory(tmp / "image", tmp / "mnt"))
            return test::kCannotHere;
        return runEndsWith({{tmp / "A", true}, {tmp / "mnt/D", false}});
    });

    if (code == test::kCannotHere)
        GTEST_SKIP() << "needs root, loop devices, mkfs.ext4 and debugfs";
    EXPECT_NE(code, 0) << "the run completed over a listing it could not read whole";
    EXPECT_TRUE(test::exists(tmp / ("A/" + std::string(100, '0'))));
}

} // namespace
} // namespace zembra
