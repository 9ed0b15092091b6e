#include "pair_walk.h"

#include "compare.h"
#include "report_lines.h"

#include <optional>
#include <string>

namespace zembra {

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

} // namespace zembra
