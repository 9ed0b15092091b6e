#pragma once

#include <cstdint>

namespace zembra {

// What the scan saw of a file, and what every later step checks again before it trusts a
// path: device and inode say which file it is; size, modification and change time say that
// it is unchanged. The change time cannot be set by a user, so a rewrite whose modification
// time was put back still shows.
struct FileIdentity {
    std::uint64_t dev = 0;
    std::uint64_t ino = 0;
    std::int64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::int64_t ctimeNs = 0;

    bool sameFile(const FileIdentity& o) const { return dev == o.dev && ino == o.ino; }
    // The same file with the same size and modification time: only its change time may differ.
    bool sameContents(const FileIdentity& o) const {
        return sameFile(o) && size == o.size && mtimeNs == o.mtimeNs;
    }
    bool operator==(const FileIdentity&) const = default;
};

} // namespace zembra
