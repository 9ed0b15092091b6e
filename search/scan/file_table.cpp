#include "file_table.h"

#include <algorithm>

namespace zembra {

void FileTable::clear() {
    entries.clear();
    dirs.clear();
    names_.clear();
    devs_.clear();
    lastDev_ = 0;
}

void FileTable::release() noexcept {
    entries.clear();
    dirs = DirTable();
    names_.clear();
    std::vector<std::uint64_t>().swap(devs_);
    lastDev_ = 0;
}

std::uint32_t FileTable::devIndexOf(std::uint64_t dev) {
    // A run meets a few devices, and almost every file lies on the device of the one before.
    if (devs_.empty() || devs_[lastDev_] != dev) {
        auto at = std::find(devs_.begin(), devs_.end(), dev);
        if (at == devs_.end())
            at = devs_.insert(at, dev);
        lastDev_ = static_cast<std::uint32_t>(at - devs_.begin());
    }
    return lastDev_;
}

void FileTable::add(std::uint32_t dir, std::string_view name, const FileIdentity& id,
                    std::int32_t time, bool delMark, bool racy) {
    FileRec r;
    r.Size = id.size;
    r.ino = id.ino;
    r.mtimeNs = id.mtimeNs;
    r.ctimeNs = id.ctimeNs;
    r.nameOff = names_.size();
    r.dir = dir;
    r.devIndex = devIndexOf(id.dev);
    r.Time = time;
    r.nameLen = static_cast<std::uint8_t>(name.size());
    r.DelMark = delMark;
    r.racy = racy;
    names_.append(name.data(), name.size());
    entries.push_back(r);
}

FileIdentity FileTable::identity(const FileRec& r) const {
    return {devs_[r.devIndex], r.ino, r.Size, r.mtimeNs, r.ctimeNs};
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
