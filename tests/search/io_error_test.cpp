/*
 * Checks the error that carries an errno value, its message and at most one path, and the text an
 * error box shows for it. The same message has to come out of the plain function, the constructed
 * error and the box. A path may be given at construction or added on the way out, and the first
 * one set stays.
 */
#include "error_text.h"
#include "io_error.h"

#include "alloc_failure.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zembra {
namespace {

TEST(IoError, EachErrnoValueHasItsMessage) {
    struct Case {
        int code;
        const char* message;
    };
    // Codes without a text of their own show their number: ENOSPC gives 28, the Linux value.
    const Case cases[] = {
        {ENOENT, "ﾌｧｲﾙが見つかりません"},
        {ENOTDIR, "不正なﾌｧｲﾙ名です"},
        {ENAMETOOLONG, "不正なﾌｧｲﾙ名です"},
        {ELOOP, "不正なﾌｧｲﾙ名です"},
        {EINVAL, "不正なﾌｧｲﾙ名です"},
        {EMFILE, "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます"},
        {ENFILE, "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます"},
        {EACCES, "ﾌｧｲﾙへのｱｸｾｽが拒否されました"},
        {EPERM, "ﾌｧｲﾙへのｱｸｾｽが拒否されました"},
        {EIO, "I/O ｴﾗｰ (5)"},
        {ENOSPC, "I/O ｴﾗｰ (28)"},
        {EBUSY, "I/O ｴﾗｰ (16)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(ioErrorMessage(c.code), c.message);
        EInOutError e(c.code);
        EXPECT_EQ(e.code(), c.code);
        EXPECT_STREQ(e.what(), c.message);
        EXPECT_EQ(errorBoxText(e), std::string(c.message) + ".");
    }
}

TEST(IoError, ThePathGoesOnASecondLineOfTheBoxAndIsNamedOnlyOnce) {
    const EInOutError bare(ENOENT);
    EXPECT_EQ(bare.path(), "");
    const EInOutError named = bare.at("/data/写真/a.jpg");
    EXPECT_EQ(named.path(), "/data/写真/a.jpg");
    EXPECT_STREQ(named.what(), "ﾌｧｲﾙが見つかりません");
    EXPECT_EQ(errorBoxText(named), "ﾌｧｲﾙが見つかりません.\n/data/写真/a.jpg");
    // A path with a line end cannot add a line of its own.
    EXPECT_EQ(errorBoxText(EInOutError(ENOENT, "/data/a\nb")),
              "ﾌｧｲﾙが見つかりません.\n$'/data/a\\nb'");
    // Where it failed first is where it failed: an outer step does not rename it.
    EXPECT_EQ(named.at("/data").path(), "/data/写真/a.jpg");
    try {
        // The thrown error has no path yet, so failingAt supplies its own and leaves the code
        // alone.
        failingAt("/outer", [] { throw EInOutError(EACCES); });
    } catch (const EInOutError& e) {
        EXPECT_EQ(e.path(), "/outer");
        EXPECT_EQ(e.code(), EACCES);
    }
}

TEST(IoError, WithNoMemoryLeftTheErrorIsMadeWithoutItsPath) {
    // Built before allocations fail, and far too long for a string's internal buffer, so keeping a
    // copy must allocate. Allocation is restored before the checks, which may need memory
    // themselves.
    const std::string path(4096, 'd');
    test::failAllocationsFrom(0);
    const EInOutError e(ENOENT, path);
    const EInOutError copy = e.at(path);
    test::stopFailingAllocations();
    EXPECT_EQ(e.code(), ENOENT);
    EXPECT_STREQ(e.what(), "ﾌｧｲﾙが見つかりません");
    EXPECT_EQ(e.path(), "");
    EXPECT_EQ(copy.path(), "");
}

} // namespace
} // namespace zembra
