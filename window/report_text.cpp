/*
 * Stores lines in one run of bytes beside two parallel indexes: where each line starts and the
 * running total of rows. The totals let a row be traced to its line by binary search.
 */
#include "report_text.h"

#include "display.h"

#include <algorithm>

namespace zembra::window {

void ReportText::append(std::string_view line, int rows) {
    starts_.push_back(bytes_.size());
    bytes_.append(line.data(), line.size());
    bytes_.append(kLineEnd.data(), kLineEnd.size());
    // reportRows() still gives the total before this line: 4 rows so far and 2 new ones store 6.
    rowEnds_.push_back(static_cast<std::uint64_t>(reportRows() + rows));
}

void ReportText::clear() noexcept {
    bytes_.clear();
    starts_.clear();
    rowEnds_.clear();
}

std::string_view ReportText::line(std::int64_t i) const {
    const auto k = static_cast<std::size_t>(i);
    if (k >= starts_.size())
        return {};
    const std::size_t end = k + 1 < starts_.size() ? starts_[k + 1] : bytes_.size();
    return bytes().substr(starts_[k], end - starts_[k] - kLineEnd.size());
}

std::int64_t ReportText::firstRow(std::int64_t line) const {
    return line <= 0 ? 0 : static_cast<std::int64_t>(rowEnds_[static_cast<std::size_t>(line - 1)]);
}

std::pair<std::int64_t, std::int64_t> ReportText::lineAtRow(std::int64_t row) const {
    const auto* end = std::upper_bound(rowEnds_.begin(), rowEnds_.end(),
                                       static_cast<std::uint64_t>(std::max<std::int64_t>(row, 0)));
    const std::int64_t line = end - rowEnds_.begin();
    return {line, std::max<std::int64_t>(row, 0) - firstRow(line)};
}

} // namespace zembra::window
