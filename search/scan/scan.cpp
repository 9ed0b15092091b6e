#include "scan.h"

#include "fs.h"
#include "io_error.h"
#include "listing.h"
#include "listing_prefetch.h"
#include "path_text.h"
#include "scanned_file.h"
#include "stop.h"

#include <algorithm>
#include <fcntl.h>
#include <string>
#include <thread>
#include <vector>

namespace zembra {

namespace {

// Directories held open at once by the walk itself, whatever the depth of the tree.
constexpr std::size_t kMaxOpenDirs = 48;

// One directory on the walk's stack: its listing, how far the walk has come in it, its
// descriptor while it still has subdirectories to enter and the budget allows, and the
// subdirectories being listed ahead.
struct Frame {
    std::uint32_t dir;
    std::string path; // below the registered directory, where exclusions need it
    Listing listing;
    SharedFd fd;
    std::vector<std::shared_ptr<ListingPrefetch::Task>> ahead;
    std::size_t next = 0;
    std::size_t dirsTaken = 0;
    std::size_t prefetched = 0; // the first subdirectories, queued to be listed ahead

    // Whether a subdirectory is left that the walk must open from here itself.
    bool needsFd() const { return std::max(dirsTaken, prefetched) < listing.dirs; }
};

// One slot's walk: its delete and subdirectory flags and where it reports.
class Walk {
  public:
    Walk(FileTable& table, bool del, bool sub, Display& display, ListingPrefetch& prefetch)
        : table_(table), del_(del), sub_(sub), display_(display), prefetch_(prefetch) {}

    void run(std::uint32_t rootDir, ListingPrefetch::Listed root);

  private:
    void push(std::uint32_t dir, ListingPrefetch::Listed listed);
    void enter(Frame& parent, std::string_view name);
    void pop();
    void reopen(Frame& f, const SharedFd& child);
    void keepWithinBudget();
    void addFile(const Frame& f, const Listing::Item& it);

    FileTable& table_;
    bool del_;
    bool sub_;
    Display& display_;
    ListingPrefetch& prefetch_;
    std::vector<Frame> stack_;
    std::size_t openDirs_ = 0;
    std::size_t oldestOpen_ = 0; // no frame below this index holds a descriptor
};

void Walk::run(std::uint32_t rootDir, ListingPrefetch::Listed root) {
    root.ahead = prefetch_.queue(root.fd, root.listing, root.dir);
    push(rootDir, std::move(root));
    while (!stack_.empty()) {
        Frame& f = stack_.back();
        if (f.next == f.listing.items.size()) {
            pop();
            continue;
        }
        throwIfStopped(display_);
        const Listing::Item& it = f.listing.items[f.next++];
        if (it.isDir)
            enter(f, f.listing.name(it));
        else
            addFile(f, it);
    }
}

void Walk::push(std::uint32_t dir, ListingPrefetch::Listed listed) {
    for (const std::string& name : listed.listing.leftovers)
        display_.leftoverFound(childPath(table_.dirs.path(dir), name));
    Frame f{dir, std::move(listed.dir), std::move(listed.listing), std::move(listed.fd),
            std::move(listed.ahead)};
    f.prefetched = static_cast<std::size_t>(
        std::count_if(f.ahead.begin(), f.ahead.end(), [](const auto& t) { return t != nullptr; }));
    if (f.fd && !f.needsFd())
        f.fd.reset();
    if (f.fd)
        ++openDirs_;
    stack_.push_back(std::move(f));
    keepWithinBudget();
}

void Walk::enter(Frame& parent, std::string_view name) {
    const std::size_t ordinal = parent.dirsTaken++;
    ListingPrefetch::Listed listed;
    if (ordinal < parent.ahead.size() && parent.ahead[ordinal]) {
        listed = prefetch_.take(*parent.ahead[ordinal], display_);
        parent.ahead[ordinal].reset();
    } else if (parent.fd) {
        StopPolling polling(display_);
        listed = prefetch_.list(parent.fd->get(), parent.path, std::string(name), &polling);
        if (listed.fd && !listed.error)
            listed.ahead = prefetch_.queue(listed.fd, listed.listing, listed.dir);
    } else {
        return; // the directory could not be had again as scanned: its rest is passed over
    }
    if (!parent.needsFd() && parent.fd) {
        parent.fd.reset();
        --openDirs_;
    }
    if (listed.error)
        failingAt(childPath(table_.dirs.path(parent.dir), name),
                  [&listed] { std::rethrow_exception(listed.error); });
    if (listed.gone)
        return;
    push(table_.dirs.add(parent.dir, name, listed.dev, listed.ino), std::move(listed));
}

void Walk::pop() {
    SharedFd child = std::move(stack_.back().fd);
    if (child)
        --openDirs_;
    stack_.pop_back();
    oldestOpen_ = std::min(oldestOpen_, stack_.size());
    if (!stack_.empty() && !stack_.back().fd && stack_.back().needsFd())
        reopen(stack_.back(), child);
}

// A directory closed to stay within the budget is opened again, from the child just left
// where possible, and only if it is still the directory the scan entered.
void Walk::reopen(Frame& f, const SharedFd& child) {
    fs::UniqueFd again;
    if (child)
        again = fs::openParent(child->get());
    if (again && !isScannedDir(table_.dirs, f.dir, again.get()))
        again.reset();
    if (!again)
        again = openScannedDir(table_.dirs, f.dir);
    if (!again)
        return;
    f.fd = std::make_shared<const fs::UniqueFd>(std::move(again));
    ++openDirs_;
    oldestOpen_ = std::min(oldestOpen_, stack_.size() - 1);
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
    table_.add(f.dir, f.listing.name(it), it.id, it.time, del_, it.racy);
    display_.filesFound(table_.FileCount());
}

// Threads that list ahead, and how far ahead: one a core to begin with, more when they wait
// for the disk; as far ahead as the descriptors allow.
ListingPrefetch makePrefetch(bool sub, const StopToken& stop) {
    if (!sub)
        return ListingPrefetch(false, 0, 0, 0, stop);
    const std::size_t files = fs::openFileLimit().value_or(0);
    const std::size_t spare = files > 2 * kMaxOpenDirs + 64 ? files - 2 * kMaxOpenDirs - 64 : 0;
    const std::size_t window = std::min<std::size_t>(spare / 2, 256);
    const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
    return ListingPrefetch(true, window < 8 ? 0 : cores, 16, window, stop);
}

} // namespace

void ScanDir(FileTable& table, const ScanRequest& request) {
    Display& display = request.display;
    const bool sub = request.slot.sub;
    std::string path = fs::resolveAgainst(request.base, request.slot.dir);
    fs::UniqueFd fd = fs::openDirectory(path);
    const std::string physical = fs::physicalPath(fd.get(), path);
    ListingPrefetch prefetch = makePrefetch(sub, display);
    StopPolling polling(display);
    prefetch.leaveOut(request.trash);
    // Without anything to leave out, the listings pass nothing through the patterns.
    const Exclusions* exclusions = request.exclusions;
    prefetch.exclude(exclusions != nullptr && exclusions->any() ? exclusions : nullptr);
    ListingPrefetch::Listed listed =
        failingAt(path, [&] { return prefetch.listOpen(std::move(fd), &polling); });
    const std::uint32_t root = table.dirs.addRoot(physical, listed.dev, listed.ino);
    Walk(table, request.slot.del, sub, display, prefetch).run(root, std::move(listed));
}

} // namespace zembra
