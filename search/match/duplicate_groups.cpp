#include "duplicate_groups.h"

#include "stop.h"

#include <algorithm>

namespace zembra {

namespace {

// Keeps the display alive, and polls it for a stop, every few thousand steps.
class Pace {
  public:
    explicit Pace(Display& display) : display_(display) {}
    void step(std::size_t steps) {
        if ((done_ += steps) >= 4096) {
            done_ = 0;
            keepAliveOrStop(display_);
        }
    }

  private:
    Display& display_;
    std::size_t done_ = 0;
};

// What grouping one stretch of pairs needs, kept from stretch to stretch, so that millions of
// pairs allocate only as much as the largest stretch.
struct Scratch {
    std::vector<int> entries;        // of the stretch, in table order, each once
    std::vector<std::size_t> up;     // per entry: on the way to its group's first entry
    std::vector<std::size_t> starts; // per entry: where its group's members begin, if it is first
    std::vector<std::size_t> fill;
    std::vector<int> members; // group by group, each in table order
};

// Puts the entries that the stretch's pairs join, directly or through others, together:
// `s.members` holds each group in table order, the groups in table order of their first
// entries, and `s.starts` where each begins.
void joinGroups(std::span<const Pair> pairs, Scratch& s) {
    const std::size_t n = s.entries.size();
    const auto indexOf = [&s](int entry) {
        return static_cast<std::size_t>(
            std::lower_bound(s.entries.begin(), s.entries.end(), entry) - s.entries.begin());
    };
    s.up.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        s.up[i] = i;
    const auto first = [&s](std::size_t i) {
        while (s.up[i] != i)
            i = s.up[i] = s.up[s.up[i]];
        return i;
    };
    for (const Pair& p : pairs) {
        const std::size_t a = first(indexOf(p.base)), b = first(indexOf(p.partner));
        s.up[std::max(a, b)] = std::min(a, b);
    }
    // Grouped by their first entries, which come in table order.
    s.starts.assign(n + 1, 0);
    for (std::size_t i = 0; i < n; ++i)
        ++s.starts[(s.up[i] = first(i)) + 1];
    for (std::size_t i = 0; i < n; ++i)
        s.starts[i + 1] += s.starts[i];
    s.fill.assign(s.starts.begin(), s.starts.end() - 1);
    s.members.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        s.members[s.fill[s.up[i]]++] = s.entries[i];
}

// The groups of a stretch of pairs that no group reaches beyond.
void groupStretch(std::span<const Pair> pairs, Scratch& s, Pace& pace, Display& display,
                  const std::function<bool(std::span<const int>)>& wanted,
                  const std::function<void(std::span<const int>)>& each) {
    s.entries.clear();
    for (const Pair& p : pairs) {
        s.entries.push_back(p.base);
        s.entries.push_back(p.partner);
    }
    sortKeepingAlive(s.entries.begin(), s.entries.end(), std::less<>(), display);
    s.entries.erase(std::unique(s.entries.begin(), s.entries.end()), s.entries.end());
    if (!wanted(s.entries))
        return;
    joinGroups(pairs, s);
    for (std::size_t g = 0; g < s.entries.size(); ++g) {
        const std::size_t from = s.starts[g], to = s.starts[g + 1];
        if (from == to)
            continue; // not a group's first entry
        each(std::span<const int>(s.members).subspan(from, to - from));
        pace.step(to - from);
    }
}

// The pairs with each one's earlier entry as its base, in table order of the bases: the walk
// gives them so, other callers may not.
std::span<const Pair> inTableOrder(const std::vector<Pair>& pairs, std::vector<Pair>& copy,
                                   Display& display) {
    const auto byBase = [](const Pair& a, const Pair& b) { return a.base < b.base; };
    if (std::all_of(pairs.begin(), pairs.end(), [](const Pair& p) { return p.base < p.partner; }) &&
        std::is_sorted(pairs.begin(), pairs.end(), byBase))
        return pairs;
    copy.clear();
    for (const Pair& p : pairs)
        copy.push_back({std::min(p.base, p.partner), std::max(p.base, p.partner)});
    sortKeepingAlive(copy.begin(), copy.end(), byBase, display);
    return copy;
}

} // namespace

void forEachGroup(const std::vector<Pair>& pairs, Display& display,
                  const std::function<bool(std::span<const int> entries)>& wanted,
                  const std::function<void(std::span<const int> group)>& each) {
    std::vector<Pair> copy;
    const std::span<const Pair> ordered = inTableOrder(pairs, copy, display);
    Scratch scratch;
    Pace pace(display);
    // A stretch ends where the next base lies beyond every entry paired so far: no later pair
    // can join an entry before it, so its groups are whole.
    for (std::size_t from = 0, to; from < ordered.size(); from = to) {
        int reach = ordered[from].partner;
        for (to = from + 1; to < ordered.size() && ordered[to].base <= reach; ++to)
            reach = std::max(reach, ordered[to].partner);
        groupStretch(ordered.subspan(from, to - from), scratch, pace, display, wanted, each);
        pace.step(to - from);
    }
}

} // namespace zembra
