#include "io_error.h"

#include <cerrno>
#include <cstdio>

namespace zembra {

namespace {

// The fixed messages of the error table; nullptr for a code that shows its number.
const char* fixedMessage(int code) {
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
    case ENOMEM:
        return "ﾒﾓﾘが足りません";
    default:
        return nullptr;
    }
}

} // namespace

EInOutError::EInOutError(int code) noexcept : code_(code) {
    if (const char* fixed = fixedMessage(code))
        std::snprintf(message_, sizeof message_, "%s", fixed);
    else
        std::snprintf(message_, sizeof message_, "I/O ｴﾗｰ (%d)", code);
}

EInOutError::EInOutError(int code, std::string_view path) noexcept : EInOutError(code) {
    if (path.empty())
        return;
    try {
        path_ = std::make_shared<const std::string>(path);
    } catch (...) {
        // Out of memory: the error goes as it is, without its path.
    }
}

std::string_view EInOutError::path() const noexcept {
    return path_ ? std::string_view(*path_) : std::string_view();
}

EInOutError EInOutError::at(std::string_view path) const noexcept {
    if (path_)
        return *this;
    return EInOutError(code_, path);
}

std::string ioErrorMessage(int code) {
    return EInOutError(code).what();
}

} // namespace zembra
