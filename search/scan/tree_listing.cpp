#include "tree_listing.h"

#include "io_error.h"
#include "stop.h"
#include "worker_resources.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <new>
#include <optional>

namespace zembra {

namespace {

// Listed items ahead of the walk, all listers together. Four times as many raised the peak
// memory of a run over a million files by 2-3 MB, above that of a walk on one thread; twice
// as many gain 7 % in speed on 4 cores.
constexpr std::size_t kWindow = 2048;
// Deeper than this, a directory is listed only from its parent's own descriptor: reopening
// its parent by a path this long for each would cost more than listing it.
constexpr std::uint32_t kStealDepth = 64;
// How long the walk waits for a lister that holds what it needs before listing it itself.
constexpr auto kPatience = std::chrono::milliseconds(5);
// Descriptors let go of while the lock is held, closed once it is not.
constexpr std::size_t kLetGoAtOnce = 8;

// The display a lister thread reads with: it shows nothing, and throws RunStopped where the
// reading keeps a display alive once the listers or the run are to stop.
class ListerDisplay final : public NullDisplay {
  public:
    ListerDisplay(const std::atomic<bool>& stopping, const StopToken& run)
        : stopping_(stopping), run_(run) {}
    void keepAlive() override {
        if (stopRequested())
            throw RunStopped();
    }
    bool stopRequested() const override {
        return stopping_.load(std::memory_order_relaxed) || run_.stopRequested();
    }

  private:
    const std::atomic<bool>& stopping_;
    const StopToken& run_;
};

// Whether an open directory is the one listed. Never throws: a directory that cannot be
// told is not the one listed.
bool isListed(int fd, const TreeListing::Dir& d) {
    struct stat st;
    return fs::statOpenFile(fd, st) && static_cast<std::uint64_t>(st.st_dev) == d.dev &&
           static_cast<std::uint64_t>(st.st_ino) == d.ino;
}

// The order of the heap of directories to take: the one the walk comes to first on top.
bool walkedLater(const TreeListing::Dir* a, const TreeListing::Dir* b) {
    return a->rank > b->rank;
}

} // namespace

// One directory opened and listed, before it is recorded.
struct TreeListing::Result {
    bool gone = false;
    std::exception_ptr error;
    std::uint64_t dev = 0, ino = 0;
    fs::UniqueFd fd; // while it has subdirectories to enter
    Listing listing;
};

// What one thread holds of the tree: the directories it listed on its way down, each with its
// descriptor while the budget allows, on the thread's own descriptor table.
class TreeListing::Lister {
  public:
    // Throws std::bad_alloc.
    Lister(TreeListing& tree, std::size_t budget)
        : tree_(tree), budget_(std::max<std::size_t>(budget, 1)) {
        letGo_.reserve(kLetGoAtOnce);
    }

    // With the lock held: the next subdirectory of what this lister holds that no one has
    // begun, depth first; nullptr when it holds nothing more to list.
    Dir* nextOwn();
    // Whether every directory it holds is shallow enough for another lister to take its
    // subdirectories over.
    bool mayLetGo() const { return held_.empty() || held_.back().dir->depth < kStealDepth; }
    bool holdsParentOf(const Dir& d) const {
        return !held_.empty() && held_.back().dir == d.parent;
    }
    // Opens and lists `d`, which the caller claimed. RunStopped goes on; any other failure is
    // kept in the result.
    Result list(Dir& d, Display* display);
    // Holds a listed directory that has subdirectories.
    void hold(Dir& d, fs::UniqueFd fd);
    // Closes what was let go while the lock was held.
    void closeLetGo() { letGo_.clear(); }

  private:
    struct Held {
        Dir* dir;
        fs::UniqueFd fd;
        fs::UniqueFd child; // a subdirectory's descriptor, to reopen this one from by ".."
        std::uint32_t next = 0;
    };

    int parentFd(Dir& d, fs::UniqueFd& reopened);
    fs::UniqueFd reopenByPath(const Dir& d);
    void pop();
    void keepWithinBudget();
    void letGo(fs::UniqueFd fd);

    TreeListing& tree_;
    std::size_t budget_;
    std::vector<Held> held_;
    std::size_t open_ = 0;
    std::size_t lowestOpen_ = 0; // no entry below this holds a descriptor
    std::vector<fs::UniqueFd> letGo_;
};

TreeListing::Dir* TreeListing::Lister::nextOwn() {
    while (!held_.empty()) {
        Held& h = held_.back();
        for (; h.next < h.dir->children; ++h.next) {
            Dir& c = tree_.nodes_[h.dir->firstChild + h.next];
            if (c.state == Dir::State::Pending)
                return &c;
        }
        pop();
    }
    return nullptr;
}

void TreeListing::Lister::pop() {
    Held top = std::move(held_.back());
    held_.pop_back();
    if (top.fd)
        --open_;
    lowestOpen_ = std::min(lowestOpen_, held_.size());
    fs::UniqueFd mine = std::move(top.fd);
    const bool belowClosed = !held_.empty() && !held_.back().fd;
    // The directory below, closed to stay within the budget, is reached again by ".." from
    // this one, itself reached again from its own subdirectory if it was closed too.
    if (belowClosed && !mine && top.child) {
        mine = fs::openParent(top.child.get());
        if (mine && !isListed(mine.get(), *top.dir))
            mine.reset();
    }
    if (belowClosed && mine)
        held_.back().child = std::move(mine);
    else if (mine)
        letGo(std::move(mine));
    if (top.child)
        letGo(std::move(top.child));
}

// Closes the descriptor once the lock is released; at once if too many wait.
void TreeListing::Lister::letGo(fs::UniqueFd fd) {
    if (letGo_.size() < letGo_.capacity())
        letGo_.push_back(std::move(fd));
}

void TreeListing::Lister::keepWithinBudget() {
    // The shallowest directories are needed again last: close those first.
    while (open_ > budget_ && lowestOpen_ < held_.size()) {
        Held& h = held_[lowestOpen_++];
        if (h.fd) {
            letGo(std::move(h.fd));
            --open_;
        }
    }
}

void TreeListing::Lister::hold(Dir& d, fs::UniqueFd fd) {
    held_.push_back({&d, std::move(fd), {}, 0});
    ++open_;
    keepWithinBudget();
}

// The directory's parent reopened from the registered directory, following no link, if it
// is still the directory listed.
fs::UniqueFd TreeListing::Lister::reopenByPath(const Dir& d) {
    std::vector<const Dir*> chain;
    for (const Dir* at = &d; at->parent != nullptr; at = at->parent)
        chain.push_back(at);
    std::string path;
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
        if (!path.empty())
            path += '/';
        path += (*it)->name;
    }
    fs::UniqueFd fd =
        fs::openNoLinks(tree_.rootFd_.get(), path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!fd) {
        if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR || errno == EXDEV)
            return fd; // no longer the directory listed: what it still holds is passed over
        throw EInOutError(errno);
    }
    if (!isListed(fd.get(), d))
        fd.reset();
    return fd;
}

// A descriptor of `d`'s parent on this thread's table: the registered directory, one this
// lister holds, or one reopened into `reopened`; -1 when the parent cannot be had as listed.
int TreeListing::Lister::parentFd(Dir& d, fs::UniqueFd& reopened) {
    Dir* p = d.parent;
    if (p == &tree_.root())
        return tree_.rootFd_.get();
    while (!held_.empty() && held_.back().dir != p)
        pop();
    if (!held_.empty()) {
        Held& h = held_.back();
        if (!h.fd && h.child) {
            fs::UniqueFd up = fs::openParent(h.child.get());
            h.child.reset();
            if (up && isListed(up.get(), *p)) {
                h.fd = std::move(up);
                ++open_;
                lowestOpen_ = std::min(lowestOpen_, held_.size() - 1);
                keepWithinBudget();
            }
        }
        if (h.fd)
            return h.fd.get();
    }
    reopened = reopenByPath(*p);
    return reopened ? reopened.get() : -1;
}

TreeListing::Result TreeListing::Lister::list(Dir& d, Display* display) {
    Result r;
    try {
        fs::UniqueFd reopened;
        const int parent = parentFd(d, reopened);
        fs::UniqueFd fd =
            parent >= 0 ? fs::openSubdirectory(parent, d.name.c_str()) : fs::UniqueFd();
        if (!fd) {
            r.gone = true;
            return r;
        }
        const struct stat st = fs::statOpen(fd.get());
        r.dev = static_cast<std::uint64_t>(st.st_dev);
        r.ino = static_cast<std::uint64_t>(st.st_ino);
        fs::DirStream stream(std::move(fd));
        const ListingRules& rules = tree_.rules_;
        r.listing = readListing(stream, rules.sub, display, rules.leaveOut, rules.exclusions,
                                d.path ? std::string_view(*d.path) : std::string_view());
        // Only a directory with subdirectories to enter needs its descriptor again.
        if (r.listing.dirs > 0)
            r.fd = fs::duplicate(stream.fd());
    } catch (const RunStopped&) {
        throw;
    } catch (...) {
        r.error = std::current_exception();
    }
    closeLetGo();
    return r;
}

TreeListing::TreeListing(const ListingRules& rules, fs::UniqueFd root, const Listers& listers,
                         const StopToken& run, Display& display)
    : rules_(rules), listers_(listers), run_(run) {
    Dir& top = nodes_.add();
    {
        Result r;
        const struct stat st = fs::statOpen(root.get());
        r.dev = static_cast<std::uint64_t>(st.st_dev);
        r.ino = static_cast<std::uint64_t>(st.st_ino);
        fs::DirStream stream(std::move(root));
        StopPolling polling(display);
        r.listing = readListing(stream, rules_.sub, &polling, rules_.leaveOut, rules_.exclusions);
        if (r.listing.dirs > 0)
            rootFd_ = fs::duplicate(stream.fd());
        std::lock_guard lock(mutex_);
        publish(top, r, nullptr);
        if (top.error)
            std::rethrow_exception(top.error);
        taken(top); // the walk begins with it: it is no listing ahead
    }
    own_ = std::make_unique<Lister>(*this, listers_.dirsEach);
    if (!rules_.sub || top.children == 0)
        return;
    for (std::size_t i = 1; i < listers_.atFirst; ++i)
        startLister();
}

// One more lister thread, if the count allows. Only the walk's own thread starts them.
void TreeListing::startLister() {
    if (!rules_.sub || rootFd_.get() < 0 || threads_.size() + 1 >= listers_.atMost)
        return;
    std::unique_lock lock(mutex_);
    if (refused_)
        return;
    ++live_;
    lock.unlock();
    try {
        threads_.emplace_back([this] { work(); });
    } catch (const std::exception&) {
        lock.lock();
        --live_; // no thread, or no memory for one: the others and the walk list the rest
    }
}

TreeListing::~TreeListing() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    work_.notify_all();
    for (auto& t : threads_)
        t.join();
}

// With the lock held: records a listing, and queues its subdirectories to be listed.
void TreeListing::publish(Dir& dir, Result& r, Lister* lister) {
    dir.gone = r.gone;
    dir.error = r.error;
    dir.dev = r.dev;
    dir.ino = r.ino;
    if (!dir.gone && !dir.error) {
        try {
            addSubdirectories(dir, r.listing);
            dir.listing = std::make_unique<Listing>(std::move(r.listing));
            if (lister != nullptr && dir.children > 0)
                lister->hold(dir, std::move(r.fd));
        } catch (...) {
            // Out of memory: the walk meets the failure here, and nothing below is listed.
            for (std::uint32_t i = 0; i < dir.children; ++i) {
                Dir& c = nodes_[dir.firstChild + i];
                c.state = Dir::State::Listed;
                c.gone = true;
            }
            dir.listing.reset();
            dir.error = std::current_exception();
        }
    }
    dir.counted = dir.listing ? dir.listing->items.size() : 0;
    outstanding_ += dir.counted;
    dir.byWalk = lister != nullptr && lister == own_.get();
    dir.state = Dir::State::Listed;
    if (awaited_ == &dir)
        listed_.notify_one();
    // One lister woken for each directory it may take, not every lister for each.
    for (std::size_t i = 0; i < std::min<std::size_t>(dir.children, idle_); ++i)
        work_.notify_one();
}

// With the lock held: the directory's subdirectories, pending, each ranked by its place in the
// walk and, where it is shallow enough, offered to any lister.
void TreeListing::addSubdirectories(Dir& dir, const Listing& listing) {
    dir.firstChild = static_cast<std::uint32_t>(nodes_.size());
    const std::uint64_t step = listing.dirs > 0 && dir.span > 0 ? (dir.span - 1) / listing.dirs : 0;
    for (const Listing::Item& it : listing.items) {
        if (!it.isDir)
            continue;
        Dir& c = nodes_.add();
        c.rank = dir.rank + 1 + step * dir.children;
        c.span = step;
        ++dir.children;
        c.parent = &dir;
        c.name = listing.name(it);
        c.depth = dir.depth + 1;
        if (rules_.exclusions != nullptr)
            c.path = std::make_unique<const std::string>(rules_.exclusions->pathOf(
                dir.path ? std::string_view(*dir.path) : std::string_view(), c.name));
        if (c.depth <= kStealDepth) {
            stealable_.push_back(&c);
            std::push_heap(stealable_.begin(), stealable_.end(), walkedLater);
        }
    }
}

// With the lock held: what a lister lists next, claimed; nullptr when it is to wait.
TreeListing::Dir* TreeListing::pick(Lister& lister) {
    const bool room = outstanding_ < kWindow;
    Dir* own = lister.nextOwn();
    // The pending directory the walk comes to first, unless this lister holds directories
    // deeper than another may take over: it must list those itself.
    Dir* first = nullptr;
    if (lister.mayLetGo()) {
        while (!stealable_.empty() && stealable_.front()->state != Dir::State::Pending) {
            std::pop_heap(stealable_.begin(), stealable_.end(), walkedLater);
            stealable_.pop_back();
        }
        if (!stealable_.empty())
            first = stealable_.front();
        if (wanted_ != nullptr && wanted_->state == Dir::State::Pending &&
            wanted_->depth <= kStealDepth)
            first = wanted_;
    }
    // Its own next subdirectory, which needs no reopening, where that comes as soon or while
    // little is listed ahead: only as what is ahead grows must the listers keep to the walk.
    const bool ownFirst = own != nullptr && (first == nullptr || own->rank <= first->rank ||
                                             own == wanted_ || outstanding_ < kWindow / 2);
    Dir* next = ownFirst ? own : first;
    if (next == nullptr || !(room || next == wanted_))
        return nullptr;
    next->state = Dir::State::Claimed;
    return next;
}

void TreeListing::work() {
    // On the shared table the listers together could overrun a low open-file limit.
    const bool own = fs::useOwnDescriptorTable();
    if (own)
        fs::closeCopiedDescriptors(rootFd_.get()); // what the walk's own thread held
    std::unique_lock lock(mutex_);
    if (!own) {
        refused_ = true; // as for this thread, so for any other
        --live_;
        listed_.notify_all();
        return;
    }
    std::optional<Lister> lister;
    try {
        lister.emplace(*this, listers_.dirsEach);
    } catch (const std::bad_alloc&) {
        --live_;
        listed_.notify_all();
        return;
    }
    ListerDisplay display(stopping_, run_);
    for (;;) {
        Dir* d = nullptr;
        while (!stopping_ && !run_.stopRequested() && (d = pick(*lister)) == nullptr) {
            // Only a lister free to let go of what it holds may take what the walk waits for.
            const bool hungry = lister->mayLetGo();
            ++idle_;
            hungry_ += hungry ? 1 : 0;
            work_.wait(lock);
            hungry_ -= hungry ? 1 : 0;
            --idle_;
        }
        if (d == nullptr)
            break;
        lock.unlock();
        lister->closeLetGo();
        Result r;
        try {
            r = lister->list(*d, &display);
        } catch (const RunStopped&) {
            lock.lock();
            d->state = Dir::State::Pending;
            break;
        }
        lock.lock();
        publish(*d, r, &*lister);
    }
    --live_;
    listed_.notify_all();
    lock.unlock();
    lister->closeLetGo();
}

void TreeListing::taken(Dir& dir) {
    const bool wasFull = outstanding_ >= kWindow;
    outstanding_ -= dir.counted;
    dir.counted = 0;
    if (wanted_ == &dir)
        wanted_ = nullptr;
    if (wasFull && outstanding_ < kWindow && idle_ > 0)
        work_.notify_all();
}

TreeListing::Dir& TreeListing::take(Dir& parent, std::size_t ordinal, Display& display) {
    std::unique_lock lock(mutex_);
    Dir& d = nodes_[parent.firstChild + ordinal];
    std::chrono::steady_clock::time_point since{};
    for (;;) {
        if (d.state == Dir::State::Listed) {
            taken(d);
            return d;
        }
        const bool waitedEnough = since != std::chrono::steady_clock::time_point{} &&
                                  std::chrono::steady_clock::now() - since >= kPatience;
        // A lister that waits for work lists it sooner than the walk could; one that holds its
        // parent too, if it is deep. A deep one whose parent the walk listed no lister holds:
        // the walk lists it at once rather than wait for one.
        const bool shallow = d.depth <= kStealDepth;
        if (d.state == Dir::State::Pending &&
            (live_ == 0 || (shallow && hungry_ == 0) || own_->holdsParentOf(d) ||
             (!shallow && d.parent->byWalk) || waitedEnough)) {
            d.state = Dir::State::Claimed;
            lock.unlock();
            own_->closeLetGo();
            StopPolling polling(display);
            const auto began = std::chrono::steady_clock::now();
            Result r = own_->list(d, &polling);
            if (std::chrono::steady_clock::now() - began >= kPatience)
                startLister();
            lock.lock();
            publish(d, r, own_.get());
            continue;
        }
        if (since == std::chrono::steady_clock::time_point{})
            since = std::chrono::steady_clock::now();
        if (d.state == Dir::State::Pending && wanted_ != &d) {
            wanted_ = &d; // its parent's lister may list it whatever it has listed ahead
            work_.notify_all();
        }
        awaited_ = &d;
        const bool waitedLong = listed_.wait_for(lock, kPatience) == std::cv_status::timeout;
        awaited_ = nullptr;
        lock.unlock();
        keepAliveOrStop(display);
        if (waitedLong)
            startLister();
        lock.lock();
    }
}

} // namespace zembra
