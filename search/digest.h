#pragma once

#include <cstddef>
#include <cstdint>

namespace zembra {

// A fast 64-bit running hash of a file's contents. It only ever proves two files
// different: a match is always confirmed byte by byte, so its quality costs time, not
// correctness.
class Digest {
  public:
    void update(const char* data, std::size_t size);
    std::uint64_t value() const;

  private:
    void round(const unsigned char* block);

    std::uint64_t lanes_[4] = {0x9E3779B185EBCA87u, 0xC2B2AE3D27D4EB4Fu, 0x165667B19E3779F9u,
                               0x85EBCA77C2B2AE63u};
    std::uint64_t length_ = 0;
    unsigned char tail_[32] = {};
    std::size_t tailSize_ = 0;
};

} // namespace zembra
