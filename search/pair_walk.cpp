#include "pair_walk.h"

#include "compare.h"
#include "report_lines.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace zembra {

namespace {

// The mode's test for two entries of equal name, and the order in which candidates are put
// to it. Candidates that would fail without a side effect (another time, another size,
// other contents already known) are passed over, so a long run of one name costs time in
// proportion to its length, not its square.
class PartnerTest {
  public:
    PartnerTest(const FileTable& table, CheckMode mode, Display& display)
        : table_(table), mode_(mode), grouping_(groupingFor(mode)) {
        if (mode == CheckMode::Strict)
            comparer_.emplace(table, grouping_, display);
    }

    bool operator()(int base, int candidate) {
        // The same file reached twice (a directory registered twice, or a hard link) is
        // never its own duplicate.
        if (table_.sameFile(table_[base], table_[candidate]))
            return false;
        switch (mode_) {
        case CheckMode::Name:
            return true;
        case CheckMode::Date:
            return table_[base].Time == table_[candidate].Time;
        case CheckMode::Strict:
            return comparer_->CompareFiles(base, candidate);
        }
        return false;
    }

    // The next candidate after `after` in the base's run that may pass, or -1.
    int next(int base, int after) {
        switch (mode_) {
        case CheckMode::Name:
            return after + 1 < table_.FileCount() &&
                           grouping_.sameKey(table_, table_[after + 1], table_[base])
                       ? after + 1
                       : -1;
        case CheckMode::Date:
            return nextOfSameTime(base, after);
        case CheckMode::Strict:
            return comparer_->nextCandidate(base, after);
        }
        return -1;
    }

  private:
    // Links each entry of the base's run to the next entry of the run with its time.
    int nextOfSameTime(int base, int after) {
        if (base >= runEnd_) {
            runStart_ = base;
            runEnd_ = grouping_.runEnd(table_, base);
            sameTime_.assign(static_cast<std::size_t>(runEnd_ - runStart_), -1);
            std::unordered_map<std::int32_t, int> later;
            for (int i = runEnd_ - 1; i >= runStart_; --i) {
                auto [at, fresh] = later.try_emplace(table_[i].Time, i);
                if (!fresh)
                    sameTime_[static_cast<std::size_t>(i - runStart_)] =
                        std::exchange(at->second, i);
            }
        }
        return sameTime_[static_cast<std::size_t>(after - runStart_)];
    }

    const FileTable& table_;
    CheckMode mode_;
    const Grouping& grouping_;
    std::optional<ContentComparer> comparer_;
    int runStart_ = 0, runEnd_ = 0;
    std::vector<int> sameTime_;
};

// The partner of `base` among the following entries of its name, or -1.
int findPartner(int base, PartnerTest& test) {
    for (int c = test.next(base, base); c >= 0; c = test.next(base, c))
        if (test(base, c))
            return c;
    return -1;
}

} // namespace

const Grouping& groupingFor(CheckMode) {
    return byName();
}

std::vector<Pair> findPairs(FileTable& table, CheckMode mode, Display& display) {
    const int n = table.FileCount() - 1;
    display.setCounter(0, n);
    // An empty table shows the maximum as the 16-bit progress bar would hold -1.
    display.setProgressRange(0, n >= 0 ? n : 65535);

    PartnerTest test(table, mode, display);
    std::vector<Pair> pairs;
    int base = 0;
    while (base < n) {
        int k = base;
        int partner = findPartner(base, test);
        if (partner >= 0) {
            table[base].Matched = table[partner].Matched = true;
            pairs.push_back({base, partner});
            display.appendLine(pairLine(table, table[base], table[partner]));
            k = partner - 1;
        }
        display.setCounter(k, n);
        display.repaint();
        base = k + 1;
        display.setProgress(base);
    }
    display.setCounter(n, n);
    return pairs;
}

} // namespace zembra
