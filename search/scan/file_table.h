#pragma once

#include "dir_table.h"
#include "file_identity.h"
#include "paged_array.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zembra {

// One file found by the scan. The full path is its directory's path, "/", and the name; the
// table keeps names and directories in shared storage, so an entry stays small.
struct FileRec {
    std::int64_t Size = 0;
    std::uint64_t ino = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;
    std::uint64_t nameOff = 0; // grows with every file added: also the order of discovery
    std::uint32_t dir = 0;     // index in FileTable::dirs
    std::uint32_t devIndex = 0;
    std::int32_t Time = 0; // last-write time, local, MS-DOS packed
    std::uint8_t nameLen = 0;
    bool Matched = false;
    bool DelMark = false;
    // Changed too close to the scan for its stat to prove it unchanged later (stat_grain.h).
    bool racy = false;
};

// Every file a run found. Entries are appended in order of discovery and then put into the
// mode's order once (Grouping::order); equal keys keep their order of discovery.
class FileTable {
  public:
    PagedArray<FileRec> entries;
    DirTable dirs;

    int FileCount() const { return static_cast<int>(entries.size()); }
    void clear();
    // The same, giving the memory back a piece at a time with `between()` after each, so
    // that a table of millions of files goes without holding its caller. Empty whatever
    // `between` throws.
    template <class Between> void clear(Between between) {
        try {
            entries.clear(between);
            names_.clear(between);
        } catch (...) {
            clear();
            throw;
        }
        clear();
    }
    // Empties the table and gives its memory back, for a run that ran out of memory.
    void release() noexcept;

    void add(std::uint32_t dir, std::string_view name, const FileIdentity& id, std::int32_t time,
             bool delMark, bool racy = false);

    std::string_view name(const FileRec& r) const { return {names_.data() + r.nameOff, r.nameLen}; }
    FileIdentity identity(const FileRec& r) const;
    // Two entries of one file: the same directory registered twice, or hard links.
    bool sameFile(const FileRec& a, const FileRec& b) const {
        return a.ino == b.ino && a.devIndex == b.devIndex;
    }

    std::string FullPath(const FileRec& r) const;
    void appendFullPath(std::string& out, const FileRec& r) const;

    const FileRec& operator[](int i) const { return entries[static_cast<std::size_t>(i)]; }
    FileRec& operator[](int i) { return entries[static_cast<std::size_t>(i)]; }

  private:
    std::uint32_t devIndexOf(std::uint64_t dev);

    PagedArray<char> names_;
    std::vector<std::uint64_t> devs_; // the few devices a run meets
    std::uint32_t lastDev_ = 0;
};

} // namespace zembra
