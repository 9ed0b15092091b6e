#include "scan.h"

#include "fs.h"
#include "io_error.h"
#include "listing.h"
#include "path_text.h"
#include "stop.h"
#include "tree_listing.h"
#include "worker_resources.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace zembra {

namespace {

// Directories each lister holds open at once, whatever the depth of the tree.
constexpr std::size_t kMaxOpenDirs = 48;
// Beyond this many, listers add more waiting on one another than they list.
constexpr std::size_t kMostListers = 8;
// Listers while they wait for a disk: each keeps a request in flight.
constexpr std::size_t kMostWhileWaiting = 16;

// One directory on the walk's stack: its listing and how far the walk has come in it.
struct Frame {
    TreeListing::Dir* listed;
    std::uint32_t dir; // in the table
    std::size_t next = 0;
    std::size_t dirsTaken = 0;
};

// One slot's walk: its delete flag and where it reports.
class Walk {
  public:
    Walk(FileTable& table, bool del, Display& display, TreeListing& tree)
        : table_(table), del_(del), display_(display), tree_(tree) {}

    void run(std::uint32_t rootDir);

  private:
    void push(std::uint32_t dir, TreeListing::Dir& listed);
    void enter(std::size_t parent);
    void addFile(const Frame& f, const Listing::Item& it);

    FileTable& table_;
    bool del_;
    Display& display_;
    TreeListing& tree_;
    std::vector<Frame> stack_;
};

void Walk::run(std::uint32_t rootDir) {
    push(rootDir, tree_.root());
    while (!stack_.empty()) {
        Frame& f = stack_.back();
        const Listing& listing = *f.listed->listing;
        if (f.next == listing.items.size()) {
            TreeListing::done(*f.listed);
            stack_.pop_back();
            continue;
        }
        throwIfStopped(display_);
        const Listing::Item& it = listing.items[f.next++];
        if (it.isDir)
            enter(stack_.size() - 1);
        else
            addFile(f, it);
    }
}

void Walk::push(std::uint32_t dir, TreeListing::Dir& listed) {
    for (const std::string& name : listed.listing->leftovers)
        display_.leftoverFound(childPath(table_.dirs.path(dir), name));
    stack_.push_back({&listed, dir});
}

void Walk::enter(std::size_t parent) {
    Frame& f = stack_[parent];
    TreeListing::Dir& d = tree_.take(*f.listed, f.dirsTaken++, display_);
    if (d.error)
        failingAt(childPath(table_.dirs.path(f.dir), d.name),
                  [&d] { std::rethrow_exception(d.error); });
    if (d.gone)
        return;
    push(table_.dirs.add(f.dir, d.name, d.dev, d.ino), d);
}

void Walk::addFile(const Frame& f, const Listing::Item& it) {
    table_.add(f.dir, f.listed->listing->name(it), it.id, it.time, del_, it.racy);
    display_.filesFound(table_.FileCount());
}

// Directories one lister may hold open: each lister thread has a table of its own, which the
// limit bounds alone, and the walk's own thread shares the process's with the rest of the run.
std::size_t dirsPerLister() {
    const std::size_t files = fs::openFileLimit().value_or(0);
    return files > 32 + 8 ? std::min(kMaxOpenDirs, (files - 32) / 2) : 4;
}

// One lister a usable core besides the walk's own thread, none on one core; more while the
// walk waits for a disk; none under an open-file limit too low to share out.
TreeListing::Listers listersFor(bool sub) {
    const std::size_t dirsEach = dirsPerLister();
    if (!sub || dirsEach < 8)
        return {1, 1, dirsEach};
    const std::size_t cores = fs::usableCores();
    return {cores == 1 ? 1 : std::min(cores, kMostListers) + 1, kMostWhileWaiting + 1, dirsEach};
}

} // namespace

void ScanDir(FileTable& table, const ScanRequest& request) {
    Display& display = request.display;
    const std::string path = fs::resolveAgainst(request.base, request.slot.dir);
    fs::UniqueFd fd = fs::openDirectory(path);
    const std::string physical = fs::physicalPath(fd.get(), path);
    const Exclusions* exclusions = request.exclusions;
    // Without anything to leave out, the listings pass nothing through the patterns.
    const ListingRules rules{request.slot.sub, request.trash,
                             exclusions != nullptr && exclusions->any() ? exclusions : nullptr};
    std::optional<TreeListing> tree;
    failingAt(path,
              [&] { tree.emplace(rules, std::move(fd), listersFor(rules.sub), display, display); });
    TreeListing::Dir& root = tree->root();
    const std::uint32_t rootDir = table.dirs.addRoot(physical, root.dev, root.ino);
    Walk(table, request.slot.del, display, *tree).run(rootDir);
}

} // namespace zembra
