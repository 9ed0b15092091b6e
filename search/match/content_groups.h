#pragma once

#include "display.h"
#include "file_table.h"
#include "grouping.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zembra {

// The entries of an ordered table that the strict walk may compare: within each run of the
// grouping, the entries of one size, where there are two or more. Groups are numbered in
// table order of their first entry; each lists its entries in table order.
class ContentGroups {
  public:
    // Keeps the display alive through a table of millions, and polls it for a stop (throws
    // RunStopped).
    ContentGroups(const FileTable& table, const Grouping& grouping, Display& display);

    struct Place {
        std::uint32_t group;
        std::uint32_t pos;
    };

    std::uint32_t count() const { return static_cast<std::uint32_t>(start_.size() - 1); }
    // The entries of all groups together, and of the groups before `group`.
    std::size_t entries() const { return members_.size(); }
    std::size_t entriesBefore(std::uint32_t group) const { return start_[group]; }
    std::span<const int> members(std::uint32_t group) const {
        return {members_.data() + start_[group], start_[group + 1] - start_[group]};
    }
    // The entry's group and its place there, if it has one.
    std::optional<Place> placeOf(int entry) const;
    // The last group whose first entry is not after `entry`, or -1.
    int groupReachedAt(int entry) const;
    // The bytes a group's entries hold together.
    std::uint64_t bytes(std::uint32_t group) const;

  private:
    const FileTable& table_;
    std::vector<int> members_;         // group by group
    std::vector<std::uint32_t> start_; // where each group begins in members_, and the end
    std::vector<int> firsts_;          // each group's first entry
    std::vector<bool> contiguous_;     // per group: a run of consecutive entries
    std::vector<int> candidates_;      // the entries of the other groups, in table order
    std::vector<Place> places_;        // per candidate
};

} // namespace zembra
