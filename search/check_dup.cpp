#include "check_dup.h"

#include "compare.h"
#include "fs.h"

#include <algorithm>
#include <optional>

namespace zembra {

std::string pairLine(const FileTable& table, const FileRec& a, const FileRec& b) {
    std::string line = "「";
    table.appendFullPath(line, a);
    line += "」と「";
    table.appendFullPath(line, b);
    line += "」が同じです";
    return line;
}

std::string deletionLine(const FileTable& table, const FileRec& r) {
    std::string line = "「";
    table.appendFullPath(line, r);
    line += "」を消去しました";
    return line;
}

namespace {

std::string counterText(int k, int n) {
    return std::to_string(k) + "/" + std::to_string(n);
}

// The mode's test for two entries of equal name.
class PartnerTest {
  public:
    PartnerTest(const FileTable& table, CheckMode mode) : table_(table), mode_(mode) {
        if (mode == CheckMode::Strict)
            comparer_.emplace(table);
    }

    bool operator()(int base, int candidate) {
        // The same file reached twice (a directory registered twice, or a hard link) is
        // never its own duplicate.
        if (table_[base].stamp.sameFile(table_[candidate].stamp))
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

  private:
    const FileTable& table_;
    CheckMode mode_;
    std::optional<ContentComparer> comparer_;
};

// The partner of `base` among the following entries of its name, or -1.
int findPartner(const FileTable& table, int base, PartnerTest& test) {
    const std::string_view name = table.name(table[base]);
    for (int c = base + 1; c < table.FileCount(); ++c) {
        if (table.name(table[c]) != name)
            return -1;
        if (test(base, c))
            return c;
    }
    return -1;
}

} // namespace

std::vector<Pair> findPairs(FileTable& table, CheckMode mode, Display& display) {
    const int n = table.FileCount() - 1;
    display.setCounter(counterText(0, n));
    // An empty table shows the maximum as the 16-bit progress bar would hold -1.
    display.setProgressRange(0, n >= 0 ? n : 65535);

    PartnerTest test(table, mode);
    std::vector<Pair> pairs;
    int base = 0;
    while (base < n) {
        int k = base;
        int partner = findPartner(table, base, test);
        if (partner >= 0) {
            table[base].Matched = table[partner].Matched = true;
            pairs.push_back({base, partner});
            display.appendLine(pairLine(table, table[base], table[partner]));
            k = partner - 1;
        }
        display.setCounter(counterText(k, n));
        display.repaint();
        base = k + 1;
        display.setProgress(base);
    }
    display.setCounter(counterText(n, n));
    return pairs;
}

namespace {

// Plans one group of chained pairs, given as the table indices of its entries.
void planGroup(const FileTable& table, std::vector<int>& group, std::vector<int>& plan) {
    std::sort(group.begin(), group.end());
    group.erase(std::unique(group.begin(), group.end()), group.end());
    auto marked = [&](int i) { return table[i].DelMark; };
    auto identity = [&](int i) { return std::pair(table[i].stamp.dev, table[i].stamp.ino); };
    // A file survives only if none of its entries goes. Two entries of one file may be hard
    // links or one entry seen twice (a bind mount, a directory registered twice); as the
    // two cannot be told apart safely, any marked entry counts against the file.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> going;
    for (int i : group)
        if (marked(i))
            going.push_back(identity(i));
    std::sort(going.begin(), going.end());
    bool survivor = std::any_of(group.begin(), group.end(), [&](int i) {
        return !std::binary_search(going.begin(), going.end(), identity(i));
    });
    const FileStamp kept = table[group.front()].stamp;
    for (int i : group) {
        if (!marked(i))
            continue;
        if (!survivor && table[i].stamp.sameFile(kept))
            continue; // the last copy of the group stays
        plan.push_back(i);
    }
}

} // namespace

std::vector<int> planDeletions(const FileTable& table, const std::vector<Pair>& pairs) {
    std::vector<int> plan;
    std::vector<int> group;
    for (std::size_t p = 0; p < pairs.size(); ++p) {
        // The partner of a pair is the next base, so a pair whose base is the previous
        // partner continues the same group.
        if (p > 0 && pairs[p].base != pairs[p - 1].partner) {
            planGroup(table, group, plan);
            group.clear();
        }
        group.push_back(pairs[p].base);
        group.push_back(pairs[p].partner);
    }
    if (!group.empty())
        planGroup(table, group, plan);
    std::sort(plan.begin(), plan.end());
    return plan;
}

std::size_t carryOutDeletions(const FileTable& table, const std::vector<int>& plan,
                              Display& display) {
    std::size_t deleted = 0;
    for (int i : plan) {
        const FileRec& r = table[i];
        if (fs::removeIfUnchanged(table.FullPath(r), r.stamp.dev, r.stamp.ino, r.Size,
                                  r.stamp.mtimeNs)) {
            display.appendLine(deletionLine(table, r));
            ++deleted;
        }
    }
    return deleted;
}

PassSummary CheckDup(FileTable& table, CheckMode mode, Display& display) {
    std::vector<Pair> pairs = findPairs(table, mode, display);
    std::vector<int> plan = planDeletions(table, pairs);
    PassSummary summary;
    summary.pairs = pairs.size();
    summary.deleted = carryOutDeletions(table, plan, display);
    return summary;
}

} // namespace zembra
