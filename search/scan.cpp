#include "scan.h"

#include "fs.h"
#include "path_text.h"

#include <charconv>
#include <string>

namespace zembra {

std::string scanCaption(int fileCount) {
    char digits[16];
    auto end = std::to_chars(digits, digits + sizeof digits, fileCount).ptr;
    std::string caption = "ZEMBRA ";
    caption.append(digits, end);
    caption += "検索中です";
    return caption;
}

namespace {

// One slot's walk: its delete and subdirectory flags and where it reports.
struct Walk {
    FileTable& table;
    bool del;
    bool sub;
    Display& display;

    void scanDirectory(fs::UniqueFd fd, const std::string& base);
    void addFile(int dirFd, std::uint32_t dir, const char* name);
};

void Walk::scanDirectory(fs::UniqueFd fd, const std::string& base) {
    fs::DirStream listing(std::move(fd));
    const std::uint32_t dir = table.addDir(base);
    while (const dirent* e = listing.next()) {
        const unsigned char type = fs::entryType(listing.fd(), *e);
        if (type == DT_DIR) {
            if (!sub)
                continue;
            if (auto child = fs::openSubdirectory(listing.fd(), e->d_name))
                scanDirectory(std::move(child), childPath(base, e->d_name));
        } else if (type == DT_REG) {
            addFile(listing.fd(), dir, e->d_name);
        }
    }
}

void Walk::addFile(int dirFd, std::uint32_t dir, const char* name) {
    struct stat st;
    // An entry that vanished or changed kind since the listing is passed over.
    if (!fs::statEntry(dirFd, name, st) || !S_ISREG(st.st_mode))
        return;
    FileStamp stamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                    fs::mtimeNs(st)};
    table.add(dir, name, st.st_size, fs::dosTime(st.st_mtim.tv_sec), del, stamp);
    display.setCaption(scanCaption(table.FileCount()));
}

} // namespace

void ScanDir(FileTable& table, std::string_view base, std::string_view dir, bool del, bool sub,
             Display& display) {
    std::string path = fs::resolveAgainst(base, dir);
    fs::UniqueFd fd = fs::openDirectory(path);
    std::string physical = fs::physicalPath(fd.get(), path);
    Walk{table, del, sub, display}.scanDirectory(std::move(fd), physical);
}

} // namespace zembra
