#pragma once

#include <optional>
#include <string>
#include <sys/types.h>

namespace zembra::fs {

// The login name of the user `uid`, from the system's user database, or nothing when it has
// none for it. Never throws for a missing user.
std::optional<std::string> userName(uid_t uid);

} // namespace zembra::fs
