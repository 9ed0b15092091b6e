/*
 * Hashes a byte stream in 32-byte blocks, each spread over four 64-bit lanes. update() takes
 * pieces of any size, and how the data is split does not change the result. value() folds the
 * lanes, the total length and the leftover bytes together without altering the state, so more data
 * can still follow.
 */
#include "digest.h"

#include <algorithm>
#include <cstring>

namespace zembra {

namespace {
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87u;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Fu;

std::uint64_t rotl(std::uint64_t x, int r) {
    return (x << r) | (x >> (64 - r));
}

std::uint64_t load64(const unsigned char* p) {
    std::uint64_t v;
    // Copied, since p need not be aligned for a 64-bit read.
    std::memcpy(&v, p, sizeof v);
    return v;
}

std::uint64_t mix(std::uint64_t lane, std::uint64_t word) {
    return rotl(lane + word * kPrime2, 31) * kPrime1;
}
} // namespace

void Digest::round(const unsigned char* block) {
    for (std::size_t i = 0; i < 4; ++i)
        lanes_[i] = mix(lanes_[i], load64(block + 8 * i));
}

void Digest::update(const char* data, std::size_t size) {
    auto p = reinterpret_cast<const unsigned char*>(data);
    length_ += size;
    // A started block is filled up first: after 40 bytes 8 wait here, so a further 30 give it 24
    // and leave 6.
    if (tailSize_ > 0) {
        std::size_t take = std::min(size, sizeof tail_ - tailSize_);
        std::memcpy(tail_ + tailSize_, p, take);
        tailSize_ += take;
        p += take;
        size -= take;
        if (tailSize_ < sizeof tail_)
            return;
        round(tail_);
        tailSize_ = 0;
    }
    for (; size >= 32; p += 32, size -= 32)
        round(p);
    std::memcpy(tail_, p, size);
    tailSize_ = size;
}

std::uint64_t Digest::value() const {
    std::uint64_t h = rotl(lanes_[0], 1) + rotl(lanes_[1], 7) + rotl(lanes_[2], 12) +
                      rotl(lanes_[3], 18) + length_;
    for (std::size_t i = 0; i < tailSize_; ++i)
        h = rotl(h ^ (tail_[i] * kPrime1), 11) * kPrime2;
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    return h;
}

} // namespace zembra
