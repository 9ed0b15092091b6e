// The directory the window keeps its reports in: made only where the user owns the way, each
// report written as it goes, the newest ones kept.

#include "io_error.h"
#include "kept_reports.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

using zembra::EInOutError;
using zembra::fs::KeptReport;

namespace {

std::size_t filesIn(const std::string& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir))
        ++n;
    return n;
}

} // namespace

TEST(KeptReports, TheDirectoryIsMadeAndEachAppendIsThere) {
    const zembra::test::TempDir home;
    const std::string dir = home / "state/zembra";
    KeptReport report = KeptReport::create(dir);
    EXPECT_TRUE(report.path().starts_with(dir + "/report-"));
    report.append("a\r\n");
    report.append("b\r\n");
    EXPECT_EQ(zembra::test::readFile(report.path()), "a\r\nb\r\n");
    EXPECT_EQ(std::filesystem::status(dir).permissions(), std::filesystem::perms::owner_all);
}

TEST(KeptReports, TheNewestFiftyStay) {
    const zembra::test::TempDir home;
    const std::string dir = home / "zembra";
    std::vector<std::string> made;
    for (std::size_t i = 0; i < KeptReport::kKept + 2; ++i)
        made.push_back(KeptReport::create(dir).path());
    EXPECT_EQ(filesIn(dir), KeptReport::kKept);
    EXPECT_FALSE(zembra::test::exists(made[0]));
    EXPECT_FALSE(zembra::test::exists(made[1]));
    EXPECT_TRUE(zembra::test::exists(made[2]));
    EXPECT_TRUE(zembra::test::exists(made.back()));
}

TEST(KeptReports, NothingIsMadeWhereTheWayIsNotTheUsersOwn) {
    const zembra::test::TempDir home;
    // A link in the directory's place is not followed.
    std::filesystem::create_directory(home / "elsewhere");
    std::filesystem::create_directory_symlink(home / "elsewhere", home / "zembra");
    EXPECT_THROW(KeptReport::create(home / "zembra"), EInOutError);
    EXPECT_EQ(filesIn(home / "elsewhere"), 0U);
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to give a directory to another user";
    // Root with another user's home makes nothing there.
    const zembra::test::TempDir other;
    ASSERT_EQ(::chown(other.path().c_str(), 65534, 65534), 0);
    try {
        KeptReport::create(other / ".local/state/zembra");
        ADD_FAILURE() << "made a report in another user's home";
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.code(), EACCES);
    }
    EXPECT_EQ(filesIn(other.path()), 0U);
}
