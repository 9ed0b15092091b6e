/*
 * Maps errno values to the Japanese texts users see; several codes share one text.
 */
#include "io_error.h"

#include <cerrno>

namespace zembra {

EInOutError::EInOutError(int code) : std::runtime_error(ioErrorMessage(code)), code_(code) {}

std::string ioErrorMessage(int code) {
    switch (code) {
    case ENOENT:
        return "ﾌｧｲﾙが見つかりません";
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EINVAL:
        return "不正なﾌｧｲﾙ名です";
    case EMFILE:
    case ENFILE:
        return "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます";
    case EACCES:
    case EPERM:
        return "ﾌｧｲﾙへのｱｸｾｽが拒否されました";
    // An unlisted code keeps its number so it can still be identified: ENOSPC, 28 on Linux, gives
    // "I/O ｴﾗｰ (28)".
    default:
        return "I/O ｴﾗｰ (" + std::to_string(code) + ")";
    }
}

std::string errorBoxText(const EInOutError& e) {
    return std::string(e.what()) + ".";
}

} // namespace zembra
