// name-size-groups: lists, NUL-separated on stdout, the regular files under TREE that share both
// their name and their size with another file there: the files a same-name strict comparison
// must read. With --size, the non-empty files that share their size with another, whatever
// their names: the files a comparison by contents must read. With --all, every regular file.
// A count goes to stderr.

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

using Key = std::pair<std::string, std::uintmax_t>; // name, size

// Symbolic links are neither followed nor listed, as in the search itself. Without names, the
// key is the size alone.
std::map<Key, std::vector<std::string>> walk(const fs::path& root, bool names) {
    std::map<Key, std::vector<std::string>> groups;
    std::error_code ec;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec);
    for (; !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->symlink_status().type() != fs::file_type::regular) {
            continue;
        }
        std::uintmax_t size = it->file_size(ec);
        if (ec) {
            ec.clear();
            continue;
        }
        groups[{names ? it->path().filename().string() : "", size}].push_back(it->path().string());
    }
    if (ec) {
        std::fprintf(stderr, "name-size-groups: %s: %s\n", root.c_str(), ec.message().c_str());
    }
    return groups;
}

constexpr const char* kUsage = "usage: name-size-groups [--all | --size] TREE > LIST\n";

} // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const bool all = argc == 3 && std::string_view(argv[1]) == "--all";
    const bool sizeOnly = argc == 3 && std::string_view(argv[1]) == "--size";
    if (argc != 2 && !all && !sizeOnly) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::uintmax_t files = 0, bytes = 0;
    for (const auto& [key, paths] : walk(argv[argc - 1], !sizeOnly)) {
        if (!all && (paths.size() < 2 || (sizeOnly && key.second == 0))) {
            continue;
        }
        for (const std::string& p : paths) {
            std::fwrite(p.data(), 1, p.size() + 1, stdout); // with its terminating NUL
            ++files;
            bytes += key.second;
        }
    }
    std::fprintf(stderr, "%ju %ju\n", files, bytes);
    return 0;
}
