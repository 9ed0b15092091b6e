#include "comparisons_ahead.h"

#include "fs.h"
#include "stop.h"

#include <thread>

namespace zembra {

namespace {

// Workers leave the first few groups to the walk and go at most so far ahead: enough to keep
// a solid-state disk busy, without pushing out of the page cache what the walk has yet to
// read, and without reading much that the walk may never ask for. A group larger than the
// byte limit is left to the walk.
constexpr std::uint32_t kLeftToWalk = 4;
constexpr int kGroupsAhead = 256;
constexpr std::uint64_t kBytesAhead = std::uint64_t{256} << 20;
constexpr std::size_t kMostWorkers = 16;
// The files a thread may hold open at once: a group read side by side, and a pair.
constexpr std::size_t filesEach(std::size_t sideBySide) {
    return sideBySide + 2;
}
// Descriptors the run holds besides: standard input, output and error, the lock, the window's.
constexpr std::size_t kHeldBesides = 16;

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
      dirs_(table, dirsTheFileLimitAllows(reading_.workers + 1, filesEach(reading_.sideBySide))),
      walkClasses_(table, &dirs_, reading_.sideBySide), walkPairs_(table, &dirs_),
      claims_(groups.count()), equal_(groups.count()), next_(std::min(kLeftToWalk, groups.count())),
      workers_(
          reading_.workers, [this] { work(); }, display) {
    bytesBefore_.reserve(groups.count() + 1);
    bytesBefore_.push_back(0);
    for (std::uint32_t g = 0; g < groups.count(); ++g)
        bytesBefore_.push_back(bytesBefore_.back() + groups.bytes(g));
    if (groups.count() <= kLeftToWalk)
        return;
    workers_.start(std::max(1u, std::thread::hardware_concurrency()));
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

// Whether a group is too far ahead of the walk for a worker now, counting its own bytes.
bool ComparisonsAhead::farAhead(std::uint32_t group) const {
    const auto from = static_cast<std::uint32_t>(walkAt_ + 1);
    if (group < from)
        return false;
    return group > from + kGroupsAhead ||
           bytesBefore_[group + 1] - bytesBefore_[from] > kBytesAhead;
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
        if (sleeperWants_ != UINT32_MAX && !farAhead(sleeperWants_)) {
            sleeperWants_ = UINT32_MAX;
            wake = true;
        }
        // Larger groups wholly behind the walk are asked about no more.
        std::erase_if(sorted_,
                      [&](const auto& s) { return groups_.members(s.first).back() < entry; });
    }
    if (wake)
        workers_.oneMoreReady(); // who takes it wakes another if there is more
}

void ComparisonsAhead::work() {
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
    if (next_ == groups_.count() || !farAhead(next_))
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
            claims_[group],
            [&] {
                workers_.measured(
                    [&] { o = settle(group, classes, pairs, &workers_.workerDisplay()); });
            },
            [&] { record(group, o); });
    }
}

// Makes sure the group is settled: by the walk itself if nobody has begun it, else waited
// for, keeping the display alive.
void ComparisonsAhead::settledByWalk(std::uint32_t group) {
    Outcome o;
    workers_.await(
        claims_[group], [&] { o = settle(group, walkClasses_, walkPairs_, &walkDisplay_); },
        [&] { record(group, o); }, display_);
}

bool ComparisonsAhead::pairEqual(std::uint32_t group) {
    settledByWalk(group);
    std::lock_guard lock(workers_.mutex());
    if (auto e = errors_.find(group); e != errors_.end())
        std::rethrow_exception(e->second);
    return equal_[group] != 0;
}

const SortedGroup& ComparisonsAhead::sorted(std::uint32_t group) {
    settledByWalk(group);
    std::lock_guard lock(workers_.mutex());
    if (auto e = errors_.find(group); e != errors_.end())
        std::rethrow_exception(e->second);
    return *sorted_.at(group);
}

} // namespace zembra
