#include "comparisons_ahead.h"

#include "fs.h"
#include "scanned_dirs.h"
#include "stop.h"
#include "worker_resources.h"

#include <climits>

namespace zembra {

namespace {

// A run of a few groups is the walk's alone: threads would cost more than they save. Else
// workers start at the first group (in the content mode the largest) and go at most so far
// ahead of the walk: enough to keep every core busy while the walk waits for one large group,
// and a solid-state disk busy, without pushing out of the page cache what the walk has yet to
// read, without reading much that the walk may never ask for, and with the outcomes held ahead
// a small part of the table. A group larger than the byte limit is left to the walk.
constexpr std::uint32_t kWalkAloneUpTo = 4;
constexpr std::size_t kFilesAhead = 65536;
constexpr std::uint64_t kBytesAhead = std::uint64_t{256} << 20;
constexpr std::size_t kMostWorkers = 16;
// farAhead with nothing of the distance to spare.
constexpr int kNoSpare = INT_MAX;
// The files a thread may hold open at once: a group read side by side, and a pair.
constexpr std::size_t filesEach(std::size_t sideBySide) {
    return sideBySide + 2;
}
// Descriptors the run holds besides: standard input, output and error, the lock, the window's.
constexpr std::size_t kHeldBesides = 16;
// A worker costs a thread and a copy of the descriptor table: fewer files and bytes than these
// each are read sooner by the threads there are.
constexpr std::size_t kFilesEachWorker = 256;
constexpr std::uint64_t kBytesEachWorker = std::uint64_t{16} << 20;

} // namespace

// Each worker may hold a group's files open at once: no more workers than the open-file limit
// has room for, with the walk's own share kept aside. Where there is no room for a worker, the
// walk reads alone, as many files side by side as the limit leaves room for.
ComparisonsAhead::Reading ComparisonsAhead::readingTheFileLimitAllows() {
    const std::optional<std::size_t> files = fs::openFileLimit();
    if (!files || *files == SIZE_MAX)
        return {kMostWorkers, ContentClasses::kSideBySide};
    const std::size_t each = filesEach(ContentClasses::kSideBySide);
    const std::size_t spare = *files > 2 * each ? *files - 2 * each : 0;
    const std::size_t workers = std::min(kMostWorkers, spare / each);
    if (workers > 0)
        return {workers, ContentClasses::kSideBySide};
    const std::size_t besides = filesEach(0) + kHeldBesides;
    const std::size_t room = *files > besides ? *files - besides : 0;
    return {0, std::min(room, ContentClasses::kSideBySide)};
}

ComparisonsAhead::ComparisonsAhead(const FileTable& table, const ContentGroups& groups,
                                   Display& display)
    : table_(table), groups_(groups), display_(display), walkDisplay_(display),
      reading_(readingTheFileLimitAllows()),
      dirs_(table, groups,
            dirsTheFileLimitAllows(reading_.workers + 1, filesEach(reading_.sideBySide)), display),
      walkClasses_(table, &dirs_, reading_.sideBySide), walkPairs_(table, &dirs_),
      claims_(groups.count()), equal_(groups.count()),
      workers_(
          reading_.workers, [this] { work(); }, display) {
    bytesBefore_.reserve(groups.count() + 1);
    bytesBefore_.push_back(0);
    for (std::uint32_t g = 0; g < groups.count(); ++g)
        bytesBefore_.push_back(bytesBefore_.back() + groups.bytes(g));
    if (groups.count() <= kWalkAloneUpTo)
        return;
    workers_.start(workersToStart());
}

// One a core the process may run on, the walk's own thread counting as one, and no more than
// would each have a fair share to read; a cold disk adds more as they wait for it
// (WorkerThreads).
std::size_t ComparisonsAhead::workersToStart() const {
    const std::uint64_t share = std::max<std::uint64_t>(
        {1, groups_.entries() / kFilesEachWorker, bytesBefore_.back() / kBytesEachWorker});
    return std::min<std::uint64_t>(fs::usableCores() - 1, share);
}

// Settles a group: a pair compared from the start, a larger group sorted into classes. Errors
// are kept for the walk, which raises them where it asks.
ComparisonsAhead::Outcome ComparisonsAhead::settle(std::uint32_t group, ContentClasses& classes,
                                                   PairComparer& pairs, Display* display) const {
    const std::span<const int> members = groups_.members(group);
    Outcome o;
    try {
        if (members.size() == 2) {
            o.equal = pairs.equal(members[0], members[1], display);
            return o;
        }
        auto s = std::make_unique<SortedGroup>();
        s->classes = classes.sort(std::vector<int>(members.begin(), members.end()), display);
        const int m = static_cast<int>(members.size());
        s->nextUnsure.assign(static_cast<std::size_t>(m), -1);
        for (int p = m - 1, later = -1; p >= 0; --p) {
            s->nextUnsure[static_cast<std::size_t>(p)] = later;
            if (s->classes[static_cast<std::size_t>(p)].kind >= ContentClass::Kind::Error)
                later = p;
        }
        for (int p = 0; p < m; ++p)
            if (s->classes[static_cast<std::size_t>(p)].kind == ContentClass::Kind::Equal)
                s->ofClass[s->classes[static_cast<std::size_t>(p)].value].push_back(p);
        s->nextOtherFile.assign(static_cast<std::size_t>(m), -1);
        for (const auto& [value, positions] : s->ofClass)
            for (std::size_t k = positions.size() - 1; k-- > 0;) {
                const auto p = static_cast<std::size_t>(positions[k]);
                const auto q = static_cast<std::size_t>(positions[k + 1]);
                s->nextOtherFile[p] = table_[members[p]].id.sameFile(table_[members[q]].id)
                                          ? s->nextOtherFile[q]
                                          : positions[k + 1];
            }
        o.sorted = std::move(s);
    } catch (const RunStopped&) {
        throw; // nothing settled: the piece is open again
    } catch (...) {
        o.error = std::current_exception();
    }
    return o;
}

void ComparisonsAhead::record(std::uint32_t group, Outcome& o) {
    if (o.error)
        errors_.emplace(group, o.error);
    else if (o.sorted)
        sorted_.emplace(group, std::move(o.sorted));
    equal_[group] = o.equal;
}

// Whether a group is too far ahead of the walk for a worker now, counting its own bytes but
// not its own files (a group of a hundred thousand tiny files is one worker's piece, like any
// other), with `1 / spare` of the distance kept to spare.
bool ComparisonsAhead::farAhead(std::uint32_t group, int spare) const {
    const auto from = static_cast<std::uint32_t>(walkAt_ + 1);
    if (group < from)
        return false;
    return groups_.entriesBefore(group) - groups_.entriesBefore(from) >
               kFilesAhead - kFilesAhead / static_cast<std::size_t>(spare) ||
           bytesBefore_[group + 1] - bytesBefore_[from] >
               kBytesAhead - kBytesAhead / static_cast<std::uint64_t>(spare);
}

// With the lock held: whether the walk has gone far enough that the worker that sleeps, having
// come too far ahead, has a quarter of the distance to go again before it must sleep anew (so
// that it is not woken for every group), or the walk is about to need what it would do next.
bool ComparisonsAhead::sleeperHasRoom() const {
    return sleeperWants_ != UINT32_MAX &&
           (!farAhead(sleeperWants_, 4) ||
            sleeperWants_ <= static_cast<std::uint32_t>(walkAt_ + 1) + 1);
}

void ComparisonsAhead::reached(int entry) {
    const int group = groups_.groupReachedAt(entry);
    // Only the walk writes walkAt_, so the walk may read it without the lock: most entries
    // stay within the group reached before, and the workers need not wait for them.
    if (group <= walkAt_)
        return;
    bool wake = false;
    {
        std::lock_guard lock(workers_.mutex());
        walkAt_ = group;
        if (sleeperHasRoom()) {
            sleeperWants_ = UINT32_MAX;
            wake = true;
        }
        // Larger groups wholly behind the walk are asked about no more. In group order, those
        // behind come first (in the strict mode a group may end after later ones of its run:
        // they go when it goes).
        bool erased = false;
        while (!sorted_.empty() && groups_.members(sorted_.begin()->first).back() < entry) {
            sorted_.erase(sorted_.begin());
            erased = true;
        }
        if (erased)
            taken_ = {};
    }
    if (wake)
        workers_.oneMoreReady(); // who takes it wakes another if there is more
}

void ComparisonsAhead::work() {
    // Thousands of opens and closes on the table the process shares would wait on its lock;
    // where the kernel refuses a table of its own, the worker reads on the shared one.
    if (fs::useOwnDescriptorTable())
        fs::reserveDescriptors(dirs_.held() + filesEach(reading_.sideBySide) + kHeldBesides);
    try {
        ContentClasses classes(table_, &dirs_, reading_.sideBySide);
        PairComparer pairs(table_, &dirs_);
        settleAhead(classes, pairs);
    } catch (...) {
        // Out of memory, most likely: this worker stops, the walk settles what it leaves.
    }
}

// With the lock held: whether next_ is an open group that is not too far ahead of the walk.
// A group the walk has reached is the walk's: it asks for it there or never will (a group
// of one file's names).
bool ComparisonsAhead::nextForWorker() {
    while (next_ < groups_.count() &&
           (!claims_[next_].open() || static_cast<int>(next_) <= walkAt_))
        ++next_;
    if (next_ == groups_.count() || !farAhead(next_, kNoSpare))
        return true;
    sleeperWants_ = std::min(sleeperWants_, next_);
    return false;
}

void ComparisonsAhead::settleAhead(ContentClasses& classes, PairComparer& pairs) {
    for (;;) {
        std::uint32_t group;
        bool wakeAnother;
        {
            std::unique_lock lock(workers_.mutex());
            if (!workers_.waitForWork(lock, [this] { return nextForWorker(); }) ||
                next_ == groups_.count())
                return;
            group = next_++;
            workers_.claim(claims_[group]);
            wakeAnother = workers_.workersWait() && nextForWorker() && next_ < groups_.count();
        }
        if (wakeAnother)
            workers_.oneMoreReady();
        Outcome o;
        workers_.complete(
            claims_[group], [&] { o = settle(group, classes, pairs, &workers_.workerDisplay()); },
            [&] { record(group, o); });
        workers_.tookFromDisk(classes.tookFromDisk() + pairs.tookFromDisk());
    }
}

// Makes sure the group is settled: by the walk itself if nobody has begun it, else waited
// for, keeping the display alive, while the walk settles the groups a worker would take next.
void ComparisonsAhead::settledByWalk(std::uint32_t group) {
    Outcome o;
    workers_.await(
        claims_[group], [&] { o = settle(group, walkClasses_, walkPairs_, &walkDisplay_); },
        [&] { record(group, o); }, display_, [this] { return walkSettlesAhead(); });
    workers_.walkTookFromDisk(walkClasses_.tookFromDisk() + walkPairs_.tookFromDisk());
}

// One group that a worker would take next, settled by the walk; false when there is none.
bool ComparisonsAhead::walkSettlesAhead() {
    std::uint32_t group;
    {
        std::lock_guard lock(workers_.mutex());
        if (!nextForWorker() || next_ == groups_.count())
            return false;
        group = next_++;
        workers_.claim(claims_[group]);
    }
    Outcome o;
    workers_.complete(
        claims_[group], [&] { o = settle(group, walkClasses_, walkPairs_, &walkDisplay_); },
        [&] { record(group, o); });
    return true;
}

// The walk asks about a group once for each of its entries: it takes the outcome once, under
// the lock, and keeps it until it asks about another.
const ComparisonsAhead::Taken& ComparisonsAhead::taken(std::uint32_t group) {
    if (taken_.group == group)
        return taken_;
    settledByWalk(group);
    std::lock_guard lock(workers_.mutex());
    taken_ = {group, equal_[group] != 0, nullptr, nullptr};
    if (auto e = errors_.find(group); e != errors_.end())
        taken_.error = e->second;
    else if (auto s = sorted_.find(group); s != sorted_.end())
        taken_.sorted = s->second.get();
    return taken_;
}

bool ComparisonsAhead::pairEqual(std::uint32_t group) {
    const Taken& t = taken(group);
    if (t.error)
        std::rethrow_exception(t.error);
    return t.equal;
}

const SortedGroup& ComparisonsAhead::sorted(std::uint32_t group) {
    const Taken& t = taken(group);
    if (t.error)
        std::rethrow_exception(t.error);
    return *t.sorted;
}

} // namespace zembra
