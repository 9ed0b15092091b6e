// The file-system layer's link-free open, in both its forms: the kernel's resolution and the
// walk one component at a time that stands in where the kernel has none.

#include "fs.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>

namespace zembra {
namespace {

using test::TempDir;

TEST(OpenNoLinks, FollowsNoLinkInAnyComponentInEitherForm) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"real/dir/f", "x"}});
    test::makeSymlink(tmp / "real/dir/f", tmp / "real/dir/link");
    test::makeSymlink(tmp / "real/dir", tmp / "real/dirlink");
    const std::string deep = test::makeChain(tmp / "real", 30, std::string(200, 'd'));
    test::writeFileAt(tmp / "real", 30, std::string(200, 'd'), "f", "deep");
    struct Case {
        std::string path;
        int error; // 0: opens
    };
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
    EXPECT_FALSE(fs::openNoLinks(a.get(), "../b/g", O_RDONLY | O_CLOEXEC));
    EXPECT_FALSE(fs::walkNoLinks(a.get(), "../b/g", O_RDONLY | O_CLOEXEC));
}

} // namespace
} // namespace zembra
