#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zembra {

// Identity and state of a file as the scan saw it: enough to tell two entries of the same
// file apart from two copies, and to check before a deletion that the file is unchanged.
struct FileStamp {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::int64_t mtimeNs = 0;

    bool sameFile(const FileStamp& o) const { return dev == o.dev && ino == o.ino; }
};

// One file found by the scan. The full path is the directory's base path, "/", and the
// name; the table keeps both in shared storage, so an entry stays small.
struct FileRec {
    std::int64_t Size = 0;
    std::int32_t Time = 0; // last-write time, local, MS-DOS packed
    bool Matched = false;
    bool DelMark = false;
    std::uint16_t nameLen = 0;
    std::uint32_t dir = 0; // index of the base path in FileTable::dirs
    std::uint32_t seq = 0; // order of discovery, the tie-break of the name order
    std::uint64_t nameOff = 0;
    FileStamp stamp;
};

// Every file a run found. Entries are appended in order of discovery and then put into
// file-name order once (order()); equal names keep their order of discovery.
class FileTable {
  public:
    std::vector<FileRec> entries;

    int FileCount() const { return static_cast<int>(entries.size()); }
    void clear();

    // Registers a directory's base path; returns the index that entries refer to.
    std::uint32_t addDir(std::string_view base);
    void add(std::uint32_t dir, std::string_view name, std::int64_t size, std::int32_t time,
             bool delMark, const FileStamp& stamp);

    // Stable file-name order: bytes as unsigned values, a prefix before its extensions.
    void order();

    std::string_view name(const FileRec& r) const { return {names_.data() + r.nameOff, r.nameLen}; }
    std::string_view base(const FileRec& r) const { return dirs_[r.dir]; }
    std::string FullPath(const FileRec& r) const;
    void appendFullPath(std::string& out, const FileRec& r) const;

    const FileRec& operator[](int i) const { return entries[static_cast<std::size_t>(i)]; }
    FileRec& operator[](int i) { return entries[static_cast<std::size_t>(i)]; }

  private:
    std::vector<std::string> dirs_;
    std::string names_;
};

} // namespace zembra
