#pragma once

#include "dir_table.h"
#include "file_identity.h"
#include "paged_array.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace zembra {

// One file found by the scan. The full path is its directory's path, "/", and the name; the
// table keeps names and directories in shared storage, so an entry stays small (64 bytes, in
// an order that leaves no padding but at the end).
struct FileRec {
    // The file the scan found, and its state then. Two entries of one file (id.sameFile) are a
    // directory registered twice, or hard links.
    FileIdentity id;
    std::uint64_t nameOff = 0; // grows with every file added: also the order of discovery
    std::uint32_t dir = 0;     // index in FileTable::dirs
    std::int32_t Time = 0;     // last-write time, local, MS-DOS packed
    std::uint8_t nameLen = 0;
    bool Matched = false;
    bool DelMark = false;
    // Changed too close to the scan for its stat to prove it unchanged later (stat_grain.h).
    bool racy = false;

    std::int64_t Size() const { return id.size; }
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

    std::string FullPath(const FileRec& r) const;
    void appendFullPath(std::string& out, const FileRec& r) const;

    const FileRec& operator[](int i) const { return entries[static_cast<std::size_t>(i)]; }
    FileRec& operator[](int i) { return entries[static_cast<std::size_t>(i)]; }

  private:
    PagedArray<char> names_;
};

} // namespace zembra
