#include "comparisons_ahead.h"

#include <sys/resource.h>
#include <thread>

namespace zembra {

namespace {

// Workers leave the next few groups to the walk and go at most so far ahead: enough to keep
// a solid-state disk busy, without pushing out of the page cache what the walk has yet to
// read.
constexpr std::uint32_t kLeftToWalk = 4;
constexpr int kGroupsAhead = 256;
constexpr std::uint64_t kBytesAhead = std::uint64_t{256} << 20;
constexpr std::size_t kMostWorkers = 16;

// Each worker may hold a group's files open at once: no more workers than the open-file limit
// has room for, with the walk's own share kept aside.
std::size_t workersTheFileLimitAllows() {
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY)
        return kMostWorkers;
    const rlim_t each = ContentClasses::kSideBySide + 2;
    const rlim_t spare = files.rlim_cur > 2 * each ? files.rlim_cur - 2 * each : 0;
    return std::min<std::size_t>(kMostWorkers, static_cast<std::size_t>(spare / each));
}

} // namespace

ComparisonsAhead::ComparisonsAhead(const FileTable& table, const ContentGroups& groups,
                                   Display& display)
    : table_(table), groups_(groups), display_(display), walkClasses_(table), walkPairs_(table),
      slots_(groups.count()), next_(std::min(kLeftToWalk, groups.count())),
      workers_(workersTheFileLimitAllows(), [this] { work(); }) {
    bytesBefore_.reserve(groups.count() + 1);
    bytesBefore_.push_back(0);
    for (std::uint32_t g = 0; g < groups.count(); ++g)
        bytesBefore_.push_back(bytesBefore_.back() + groups.bytes(g));
    if (groups.count() <= kLeftToWalk)
        return;
    workers_.start(std::max(1u, std::thread::hardware_concurrency()));
}

ComparisonsAhead::~ComparisonsAhead() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    workers_.join();
}

// Settles a group, its state already Settling, and records the outcome under the lock.
void ComparisonsAhead::settle(std::uint32_t group, ContentClasses& classes, PairComparer& pairs,
                              Display* display) {
    const std::span<const int> members = groups_.members(group);
    bool equal = false;
    std::unique_ptr<SortedGroup> s;
    std::exception_ptr error;
    try {
        if (members.size() == 2) {
            equal = pairs.equal(members[0], members[1], display);
        } else {
            s = std::make_unique<SortedGroup>();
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
        }
    } catch (...) {
        error = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    if (error)
        errors_.emplace(group, error);
    else if (s)
        sorted_.emplace(group, std::move(s));
    slots_[group].equal = equal;
    slots_[group].state = State::Settled;
}

bool ComparisonsAhead::farAhead(std::uint32_t group) const {
    const auto from = static_cast<std::uint32_t>(std::max(walkAt_, 0));
    if (group <= from + kLeftToWalk)
        return false;
    return static_cast<int>(group) > walkAt_ + kGroupsAhead ||
           bytesBefore_[group] - bytesBefore_[from] > kBytesAhead;
}

void ComparisonsAhead::reached(int entry) {
    const int group = groups_.groupReachedAt(entry);
    std::lock_guard lock(mutex_);
    if (group <= walkAt_)
        return;
    walkAt_ = group;
    if (sleeperWants_ != UINT32_MAX && !farAhead(sleeperWants_)) {
        sleeperWants_ = UINT32_MAX;
        work_.notify_all();
    }
    // Larger groups wholly behind the walk are asked about no more.
    std::erase_if(sorted_, [&](const auto& s) { return groups_.members(s.first).back() < entry; });
}

void ComparisonsAhead::work() {
    try {
        ContentClasses classes(table_);
        PairComparer pairs(table_);
        settleAhead(classes, pairs);
    } catch (...) {
        // Out of memory, most likely: this worker stops, the walk settles what it leaves.
    }
}

void ComparisonsAhead::settleAhead(ContentClasses& classes, PairComparer& pairs) {
    for (;;) {
        std::uint32_t group;
        {
            std::unique_lock lock(mutex_);
            for (;;) {
                while (next_ < groups_.count() && slots_[next_].state != State::Waiting)
                    ++next_;
                if (stop_ || next_ == groups_.count())
                    return;
                if (!farAhead(next_))
                    break;
                sleeperWants_ = std::min(sleeperWants_, next_);
                work_.wait(lock);
            }
            group = next_++;
            slots_[group].state = State::Settling;
        }
        workers_.measured([&] { settle(group, classes, pairs, nullptr); });
        bool wake;
        {
            std::lock_guard lock(mutex_);
            wake = walkWaits_;
        }
        if (wake)
            done_.notify_all();
    }
}

// Makes sure the group is settled: by the walk itself if nobody has begun it, else waited
// for, keeping the display alive.
void ComparisonsAhead::settledByWalk(std::uint32_t group) {
    std::unique_lock lock(mutex_);
    if (slots_[group].state == State::Waiting) {
        slots_[group].state = State::Settling;
        lock.unlock();
        settle(group, walkClasses_, walkPairs_, &display_);
        return;
    }
    walkWaits_ = true;
    workers_.waitUntil(
        lock, done_, [&] { return slots_[group].state == State::Settled; }, display_);
    walkWaits_ = false;
}

bool ComparisonsAhead::pairEqual(std::uint32_t group) {
    settledByWalk(group);
    std::lock_guard lock(mutex_);
    if (auto e = errors_.find(group); e != errors_.end())
        std::rethrow_exception(e->second);
    return slots_[group].equal;
}

const SortedGroup& ComparisonsAhead::sorted(std::uint32_t group) {
    settledByWalk(group);
    std::lock_guard lock(mutex_);
    if (auto e = errors_.find(group); e != errors_.end())
        std::rethrow_exception(e->second);
    return *sorted_.at(group);
}

} // namespace zembra
