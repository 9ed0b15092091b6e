/*
 * Stores file records apart from their names, which lie end to end in one character array, and
 * joins directory path and name when a full path is asked for.
 */
#include "file_table.h"

namespace zembra {

void FileTable::clear() {
    entries.clear();
    dirs.clear();
    names_.clear();
}

void FileTable::release() noexcept {
    entries.clear();
    dirs = DirTable();
    names_.clear();
}

void FileTable::add(std::uint32_t dir, std::string_view name, const FileIdentity& id,
                    std::int32_t time, bool delMark, bool racy) {
    FileRec r;
    r.id = id;
    // Read before the name is appended, so it marks where the name will start.
    r.nameOff = names_.size();
    r.dir = dir;
    r.Time = time;
    // The length is kept in one byte, so a name may have at most 255 bytes.
    r.nameLen = static_cast<std::uint8_t>(name.size());
    r.DelMark = delMark;
    r.racy = racy;
    names_.append(name.data(), name.size());
    entries.push_back(r);
}

void FileTable::appendFullPath(std::string& out, const FileRec& r) const {
    dirs.appendPath(out, r.dir);
    out += '/';
    out += name(r);
}

std::string FileTable::FullPath(const FileRec& r) const {
    std::string p;
    appendFullPath(p, r);
    return p;
}

} // namespace zembra
