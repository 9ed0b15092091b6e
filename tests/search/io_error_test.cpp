#include "io_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zembra {
namespace {

TEST(IoError, EachErrnoValueHasItsMessage) {
    struct Case {
        int code;
        const char* message;
    };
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

} // namespace
} // namespace zembra
