#pragma once

// Paths as text: no file-system call, so the window may use them too.

#include <string>
#include <string_view>

namespace zembra {

// `parent` + "/" + `name`, without doubling the slash of "/".
inline std::string childPath(std::string_view parent, std::string_view name) {
    std::string p(parent);
    if (p.empty() || p.back() != '/')
        p += '/';
    p += name;
    return p;
}

} // namespace zembra
