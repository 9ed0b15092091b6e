#pragma once

#include "exclusions.h"

#include <array>
#include <string>
#include <string_view>

namespace zembra {

inline constexpr int kMaxDirs = 16;
inline constexpr std::string_view kSetLimitMessage = "ディレクトリーのセット限界です！";
inline constexpr std::string_view kNoDirectoryMessage = "ディレクトリーが設定されていません！";

// The registered directories in registration order, as three parallel arrays of slots.
// Paths are kept exactly as typed; nothing checks them until the scan enters them.
// What the user leaves out applies to every slot alike.
struct SearchSet {
    std::array<std::string, kMaxDirs> DirList;
    std::array<bool, kMaxDirs> DelList{};
    std::array<bool, kMaxDirs> SubList{};
    int DirCount = 0;
    Exclusions exclusions;

    enum class AddResult { Added, EmptyPath, SetFull };

    // Registers the path as the next slot. An empty path changes nothing; a full set
    // changes nothing and asks the caller to show kSetLimitMessage.
    AddResult add(std::string_view path, bool del, bool sub);

    // Removes slot `index` (ignored when out of range); later slots move up by one.
    void remove(int index);

    void clear() { DirCount = 0; }

    // The list line of slot k: "Del " or four blanks, "Sub " or four blanks, the path.
    std::string listLine(int k) const;
};

} // namespace zembra
