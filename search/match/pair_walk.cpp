#include "pair_walk.h"

#include "compare.h"
#include "report_lines.h"
#include "stop.h"

#include <optional>
#include <unordered_map>
#include <utility>

namespace zembra {

namespace {

// Finds each base's partner: the first later entry of its run that passes the mode's test
// and is another file (the same file reached twice, a directory registered twice or a hard
// link, is never its own duplicate). Candidates that would fail without a side effect
// (the same file, another time, other contents already known) are passed over, so a run
// costs time in proportion to its length, not its square, whichever entries are bases.
class Partners {
  public:
    Partners(const FileTable& table, const ComparisonMode& mode, Display& display)
        : table_(table), sameTime_(mode.beyond == ComparisonMode::Beyond::LastWriteTime),
          grouping_(mode.grouping()) {
        if (mode.beyond == ComparisonMode::Beyond::EveryByte)
            comparer_.emplace(table, grouping_, display);
    }

    // The partner of `base`, or -1. Throws EInOutError from the content comparison.
    int of(int base) { return comparer_ ? byContents(base) : byRun(base); }

  private:
    int byContents(int base) {
        for (int c = comparer_->nextCandidate(base, base); c >= 0;
             c = comparer_->nextCandidate(base, c))
            if (!table_[base].id.sameFile(table_[c].id) && comparer_->CompareFiles(base, c))
                return c;
        return -1;
    }

    // The modes that read nothing: the partners of a whole run at once, when the walk enters
    // it.
    int byRun(int base) {
        if (base >= runEnd_)
            enterRun(base);
        return partner_[static_cast<std::size_t>(base - runStart_)];
    }

    void enterRun(int start) {
        runStart_ = start;
        runEnd_ = grouping_.runEnd(table_, start);
        partner_.assign(static_cast<std::size_t>(runEnd_ - runStart_), -1);
        std::unordered_map<std::int32_t, int> laterOfTime;
        for (int i = runEnd_ - 1; i >= runStart_; --i) {
            // The next later entry that passes the mode's test with this one.
            int next = i + 1 < runEnd_ ? i + 1 : -1;
            if (sameTime_) {
                auto [at, fresh] = laterOfTime.try_emplace(table_[i].Time, i);
                next = fresh ? -1 : std::exchange(at->second, i);
            }
            // Past it when it is this very file: that file's partner is this one's too.
            partner_[static_cast<std::size_t>(i - runStart_)] =
                next < 0 || !table_[i].id.sameFile(table_[next].id)
                    ? next
                    : partner_[static_cast<std::size_t>(next - runStart_)];
        }
    }

    const FileTable& table_;
    bool sameTime_; // a pair has one last-write time too
    const Grouping& grouping_;
    std::optional<ContentComparer> comparer_;
    int runStart_ = 0, runEnd_ = 0;
    std::vector<int> partner_; // per entry of the run
};

} // namespace

std::vector<Pair> findPairs(FileTable& table, const ComparisonMode& row, Display& display) {
    const int n = table.FileCount() - 1;
    display.setCounter(0, n);
    // An empty table shows the maximum as the 16-bit progress bar would hold -1.
    display.setProgressRange(0, n >= 0 ? n : 65535);

    if (row.beyond == ComparisonMode::Beyond::EveryByte)
        display.stageBegins(Stage::Compare);
    Partners partners(table, row, display);
    display.stageBegins(Stage::Walk);
    // The name mode goes on from a pair's partner, as it always has. The others take every
    // entry as a base once, so that no copy among the entries between a base and its
    // partner is missed; the counter then shows the base, the progress the next one.
    const bool onFromPartner = row.onFromPartner;
    std::vector<Pair> pairs;
    int base = 0;
    while (base < n) {
        throwIfStopped(display);
        int k = base;
        const int partner = partners.of(base);
        if (partner >= 0) {
            table[base].Matched = table[partner].Matched = true;
            pairs.push_back({base, partner});
            display.appendLine(pairLine(table, table[base], table[partner]));
            if (onFromPartner)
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
