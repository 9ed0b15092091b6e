#include "scan.h"

#include "fs.h"
#include "scanned_file.h"

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <string>
#include <vector>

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

// Directories held open at once by one walk, whatever the depth of the tree.
constexpr std::size_t kMaxOpenDirs = 48;

// What one directory lists, in listing order: its files with what the table records of them,
// and the subdirectories to enter.
struct Listing {
    struct Item {
        std::uint64_t nameOff;
        std::uint8_t nameLen;
        bool isDir;
        std::int32_t time;
        FileIdentity id;
    };
    std::string names;
    std::vector<Item> items;
    std::size_t dirsLeft = 0;

    std::string_view name(const Item& it) const { return {names.data() + it.nameOff, it.nameLen}; }
};

// Reads a whole listing and stats its files while the directory is open, so that the
// directory can be closed before the walk goes deeper.
Listing readListing(fs::DirStream& stream, bool sub) {
    Listing l;
    while (const dirent* e = stream.next()) {
        const unsigned char type = fs::entryType(stream.fd(), *e);
        Listing::Item it{l.names.size(), 0, type == DT_DIR, 0, {}};
        if (type == DT_DIR) {
            if (!sub)
                continue;
            ++l.dirsLeft;
        } else if (type == DT_REG) {
            struct stat st;
            // An entry that vanished or changed kind since the listing is passed over.
            if (!fs::statEntry(stream.fd(), e->d_name, st) || !S_ISREG(st.st_mode))
                continue;
            it.id = fs::identityOf(st);
            it.time = fs::dosTime(st.st_mtim.tv_sec);
        } else {
            continue;
        }
        const std::string_view name = e->d_name;
        it.nameLen = static_cast<std::uint8_t>(name.size());
        l.names.append(name);
        l.items.push_back(it);
    }
    return l;
}

// One directory on the walk's stack: its listing, how far the walk has come in it, and
// its descriptor while it still has subdirectories to enter and the budget allows.
struct Frame {
    std::uint32_t dir;
    Listing listing;
    std::size_t next = 0;
    fs::UniqueFd fd;
};

// One slot's walk: its delete and subdirectory flags and where it reports.
class Walk {
  public:
    Walk(FileTable& table, bool del, bool sub, Display& display)
        : table_(table), del_(del), sub_(sub), display_(display) {}

    void run(fs::UniqueFd root, std::uint32_t rootDir);

  private:
    void push(fs::UniqueFd fd, std::uint32_t dir);
    void enter(Frame& parent, std::string_view name);
    void pop();
    void keepWithinBudget();
    void addFile(const Frame& f, const Listing::Item& it);

    FileTable& table_;
    bool del_;
    bool sub_;
    Display& display_;
    std::vector<Frame> stack_;
    std::size_t openDirs_ = 0;
    std::size_t oldestOpen_ = 0; // no frame below this index holds a descriptor
};

void Walk::run(fs::UniqueFd root, std::uint32_t rootDir) {
    push(std::move(root), rootDir);
    while (!stack_.empty()) {
        Frame& f = stack_.back();
        if (f.next == f.listing.items.size()) {
            pop();
            continue;
        }
        const Listing::Item& it = f.listing.items[f.next++];
        if (it.isDir)
            enter(f, f.listing.name(it));
        else
            addFile(f, it);
    }
}

void Walk::push(fs::UniqueFd fd, std::uint32_t dir) {
    fs::DirStream stream(std::move(fd));
    Frame f{dir, readListing(stream, sub_), 0, {}};
    // Only a directory with subdirectories to enter needs its descriptor again.
    if (f.listing.dirsLeft > 0) {
        f.fd = fs::UniqueFd(::fcntl(stream.fd(), F_DUPFD_CLOEXEC, 0));
        if (f.fd)
            ++openDirs_;
    }
    stack_.push_back(std::move(f));
    keepWithinBudget();
}

void Walk::enter(Frame& parent, std::string_view name) {
    --parent.listing.dirsLeft;
    if (!parent.fd)
        return; // the directory could not be had again as scanned: its rest is passed over
    const std::string child(name);
    fs::UniqueFd fd = fs::openSubdirectory(parent.fd.get(), child.c_str());
    if (parent.listing.dirsLeft == 0) {
        parent.fd.reset();
        --openDirs_;
    }
    if (!fd)
        return;
    const struct stat st = fs::statOpen(fd.get());
    const std::uint32_t dir =
        table_.dirs.add(parent.dir, name, static_cast<std::uint64_t>(st.st_dev),
                        static_cast<std::uint64_t>(st.st_ino));
    push(std::move(fd), dir);
}

void Walk::pop() {
    fs::UniqueFd child = std::move(stack_.back().fd);
    if (child)
        --openDirs_;
    stack_.pop_back();
    oldestOpen_ = std::min(oldestOpen_, stack_.size());
    if (stack_.empty())
        return;
    Frame& parent = stack_.back();
    if (parent.fd || parent.listing.dirsLeft == 0)
        return;
    // Closed to stay within the budget: open it again, from the child where possible, and
    // only if it is still the directory the scan entered.
    const DirTable::Dir& want = table_.dirs[parent.dir];
    fs::UniqueFd again;
    if (child)
        again = fs::openParent(child.get());
    if (again) {
        const struct stat st = fs::statOpen(again.get());
        if (static_cast<std::uint64_t>(st.st_dev) != want.dev ||
            static_cast<std::uint64_t>(st.st_ino) != want.ino)
            again.reset();
    }
    if (!again)
        again = openScannedDir(table_.dirs, parent.dir);
    if (again) {
        parent.fd = std::move(again);
        ++openDirs_;
        if (oldestOpen_ > stack_.size() - 1)
            oldestOpen_ = stack_.size() - 1;
    }
}

void Walk::keepWithinBudget() {
    // The shallowest directories are needed again last: close those first.
    while (openDirs_ > kMaxOpenDirs && oldestOpen_ < stack_.size()) {
        Frame& f = stack_[oldestOpen_++];
        if (f.fd) {
            f.fd.reset();
            --openDirs_;
        }
    }
}

void Walk::addFile(const Frame& f, const Listing::Item& it) {
    table_.add(f.dir, f.listing.name(it), it.id, it.time, del_);
    display_.setCaption(scanCaption(table_.FileCount()));
}

} // namespace

void ScanDir(FileTable& table, std::string_view base, std::string_view dir, bool del, bool sub,
             Display& display) {
    std::string path = fs::resolveAgainst(base, dir);
    fs::UniqueFd fd = fs::openDirectory(path);
    const struct stat st = fs::statOpen(fd.get());
    const std::uint32_t root =
        table.dirs.addRoot(fs::physicalPath(fd.get(), path), static_cast<std::uint64_t>(st.st_dev),
                           static_cast<std::uint64_t>(st.st_ino));
    Walk(table, del, sub, display).run(std::move(fd), root);
}

} // namespace zembra
