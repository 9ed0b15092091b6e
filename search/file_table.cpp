/*
 * Stores the found files as small records that refer to shared storage: an index into dirs_, and
 * an offset and length into names_. A directory is registered before its files, which carry the
 * index it got. Sorting moves only the records, so their references hold until clear() empties all
 * three stores together.
 */
#include "file_table.h"

#include <algorithm>

namespace zembra {

void FileTable::clear() {
    entries.clear();
    dirs_.clear();
    names_.clear();
}

std::uint32_t FileTable::addDir(std::string_view base) {
    dirs_.emplace_back(base);
    return static_cast<std::uint32_t>(dirs_.size() - 1);
}

void FileTable::add(std::uint32_t dir, std::string_view name, std::int64_t size, std::int32_t time,
                    bool delMark, const FileStamp& stamp) {
    FileRec r;
    r.Size = size;
    r.Time = time;
    r.DelMark = delMark;
    r.nameLen = static_cast<std::uint16_t>(name.size());
    r.dir = dir;
    r.seq = static_cast<std::uint32_t>(entries.size());
    // Taken before the append, so it marks where this name begins: after "a" and "bc" the next
    // offset is 3.
    r.nameOff = names_.size();
    r.stamp = stamp;
    names_.append(name);
    entries.push_back(r);
}

void FileTable::order() {
    // An in-place sort with the order of discovery as tie-break is stable without the
    // temporary buffer of std::stable_sort.
    std::sort(entries.begin(), entries.end(), [this](const FileRec& a, const FileRec& b) {
        int c = name(a).compare(name(b));
        return c != 0 ? c < 0 : a.seq < b.seq;
    });
}

void FileTable::appendFullPath(std::string& out, const FileRec& r) const {
    out += base(r);
    out += '/';
    out += name(r);
}

std::string FileTable::FullPath(const FileRec& r) const {
    std::string p;
    p.reserve(dirs_[r.dir].size() + 1 + r.nameLen);
    appendFullPath(p, r);
    return p;
}

} // namespace zembra
