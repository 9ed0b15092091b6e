/*
 * Keeps directories as parent links, with their names end to end in one character store, and
 * rebuilds full paths on request by climbing to a root. Entries are appended and not moved, so an
 * index returned by add stays good until clear; a parent has to be added before its children.
 */
#include "dir_table.h"

#include <algorithm>

namespace zembra {

std::uint32_t DirTable::addRoot(std::string_view physicalPath, std::uint64_t dev,
                                std::uint64_t ino) {
    return add(kNoParent, physicalPath, dev, ino);
}

std::uint32_t DirTable::add(std::uint32_t parent, std::string_view name, std::uint64_t dev,
                            std::uint64_t ino) {
    // names_.size() is read before the append below, which makes it the offset where this name
    // will start.
    dirs_.push_back({parent, static_cast<std::uint32_t>(name.size()), names_.size(), dev, ino});
    names_.append(name.data(), name.size());
    return static_cast<std::uint32_t>(dirs_.size() - 1);
}

void DirTable::clear() {
    dirs_.clear();
    names_.clear();
}

std::string_view DirTable::name(std::uint32_t d) const {
    return {names_.data() + dirs_[d].nameOff, dirs_[d].nameLen};
}

std::vector<std::uint32_t> DirTable::chain(std::uint32_t d) const {
    std::vector<std::uint32_t> out;
    for (std::uint32_t at = d; at != kNoParent; at = dirs_[at].parent)
        out.push_back(at);
    std::reverse(out.begin(), out.end());
    return out;
}

void DirTable::appendPath(std::string& out, std::uint32_t d) const {
    if (isRoot(d)) {
        out += name(d);
        return;
    }
    // Most directories lie a few levels below their root: walk up without allocating.
    std::uint32_t upToEight[8];
    std::size_t depth = 0;
    std::uint32_t at = d;
    for (; !isRoot(at) && depth < std::size(upToEight); at = dirs_[at].parent)
        upToEight[depth++] = at;
    // The buffer filled before a root was reached: a directory nine or more levels down goes
    // through chain instead.
    if (!isRoot(at)) {
        for (std::uint32_t c : chain(d)) {
            if (!isRoot(c) && (out.empty() || out.back() != '/'))
                out += '/';
            out += name(c);
        }
        return;
    }
    out += name(at);
    // The buffer holds the deepest name first, so it is emptied from the back: b, a becomes "/a"
    // then "/b".
    while (depth > 0) {
        if (out.empty() || out.back() != '/')
            out += '/';
        out += name(upToEight[--depth]);
    }
}

std::string DirTable::path(std::uint32_t d) const {
    std::string p;
    appendPath(p, d);
    return p;
}

} // namespace zembra
