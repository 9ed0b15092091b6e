#pragma once

#include "paged_array.h"

#include <cstdint>
#include <string_view>
#include <utility>

namespace zembra::window {

// The report as the result pane holds it, once: its exact bytes, each line followed by CR LF,
// the start of every line, and how many rows of the pane each line fills at the pane's width.
// After the last CR LF the pane shows one more, empty, line: the lines counted here include
// it. Lines are only ever added, or all dropped. All of it grows by remapping pages, never by
// copying what came before, so holding a report costs little more than its bytes.
class ReportText {
  public:
    // Adds a line that fills `rows` rows.
    void append(std::string_view line, int rows);
    void clear() noexcept;

    std::string_view bytes() const { return {bytes_.data(), bytes_.size()}; }
    // The report's lines and the empty line after them.
    std::int64_t lineCount() const { return static_cast<std::int64_t>(starts_.size()) + 1; }
    // A line's bytes without its CR LF.
    std::string_view line(std::int64_t i) const;

    std::int64_t rowCount() const { return reportRows() + 1; }
    std::int64_t firstRow(std::int64_t line) const;
    // The line that row `row` belongs to, and which of its rows it is.
    std::pair<std::int64_t, std::int64_t> lineAtRow(std::int64_t row) const;

    // Counts every line's rows again, for a new width or font.
    template <class RowsOf> void relayout(RowsOf rowsOf) {
        std::uint64_t rows = 0;
        for (std::size_t i = 0; i < starts_.size(); ++i) {
            rows += static_cast<std::uint64_t>(rowsOf(line(static_cast<std::int64_t>(i))));
            rowEnds_[i] = rows;
        }
    }

  private:
    std::int64_t reportRows() const {
        return rowEnds_.empty() ? 0 : static_cast<std::int64_t>(rowEnds_[rowEnds_.size() - 1]);
    }

    PagedArray<char> bytes_;
    PagedArray<std::uint64_t> starts_;
    PagedArray<std::uint64_t> rowEnds_; // rows of the lines up to and including each
};

} // namespace zembra::window
