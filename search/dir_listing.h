#pragma once

// What the window's directory list and path field need of the file system, kept here so
// that the window makes no file-system calls of its own.

#include <string>
#include <string_view>
#include <vector>

namespace zembra {

// The physical absolute path of a directory (links, "." and ".." resolved); a relative
// `path` resolves against `base`. Throws EInOutError when it cannot be opened as a directory.
std::string resolveDirectory(std::string_view base, std::string_view path);

// The names of the real subdirectories of `dir` (no links), in byte order. Hidden ones are
// listed too. Throws EInOutError when the directory cannot be opened.
std::vector<std::string> listSubdirectories(std::string_view dir);

} // namespace zembra
