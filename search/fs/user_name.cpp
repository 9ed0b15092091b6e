/*
 * Looks a user up with the reentrant getpwuid_r, in a buffer that grows until the entry fits.
 */
#include "user_name.h"

#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace zembra::fs {

std::optional<std::string> userName(uid_t uid) {
    const long hint = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(hint > 0 ? static_cast<std::size_t>(hint) : 1024);
    for (;;) {
        passwd entry{};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found);
        // From 1024 bytes the buffer doubles up to 1 MiB; an entry too large even for that counts
        // as none.
        if (error == ERANGE && buffer.size() < (1U << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        if (error != 0 || found == nullptr)
            return std::nullopt;
        return std::string(found->pw_name);
    }
}

} // namespace zembra::fs
