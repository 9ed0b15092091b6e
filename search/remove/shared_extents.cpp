#include "shared_extents.h"

#include "fs_checks.h"

#include <algorithm>
#include <cerrno>
#include <linux/fs.h>
#include <new>
#include <sys/ioctl.h>

namespace zembra::fs {

namespace {

// The answer to one request: how many bytes it shared, or why it shared none.
struct RangeAnswer {
    Outcome outcome;
    std::uint64_t bytes = 0;
};

Outcome refusal(int error) {
    if (error == EOPNOTSUPP || error == EINVAL || error == ENOTTY)
        return {Outcome::Status::Unsupported, error};
    return Outcome::failed(error);
}

// One FIDEDUPERANGE request for the same range of both files. The kernel locks both, compares
// the bytes and shares them only when they are equal.
RangeAnswer shareRange(int keptFd, int droppedFd, std::uint64_t offset, std::uint64_t length) {
    alignas(file_dedupe_range) unsigned char
        buf[sizeof(file_dedupe_range) + sizeof(file_dedupe_range_info)] = {};
    auto* request = new (buf) file_dedupe_range{};
    request->src_offset = offset;
    request->src_length = length;
    request->dest_count = 1;
    file_dedupe_range_info& to = request->info[0];
    to.dest_fd = droppedFd;
    to.dest_offset = offset;
    if (::ioctl(keptFd, FIDEDUPERANGE, request) != 0)
        return {refusal(errno)};
    if (to.status < 0)
        return {refusal(-to.status)};
    if (to.status == FILE_DEDUPE_RANGE_DIFFERS)
        return {{Outcome::Status::Changed}};
    if (to.bytes_deduped == 0) // no progress and no reason: do not ask again forever
        return {Outcome::failed(EAGAIN)};
    return {{}, to.bytes_deduped};
}

} // namespace

SharedExtents shareExtents(int keptFd, const FileIdentity& kept, int droppedFd,
                           const FileIdentity& dropped, std::uint64_t chunk) {
    SharedExtents result;
    if (!openFileIs(keptFd, kept) || !openFileIs(droppedFd, dropped) || kept.size != dropped.size) {
        result.outcome = {Outcome::Status::Changed};
        return result;
    }
    const auto size = static_cast<std::uint64_t>(dropped.size);
    while (result.bytesShared < size) {
        const std::uint64_t length = std::min(chunk, size - result.bytesShared);
        const RangeAnswer answer = shareRange(keptFd, droppedFd, result.bytesShared, length);
        if (!answer.outcome.done()) {
            result.outcome = answer.outcome;
            break;
        }
        result.bytesShared += answer.bytes;
    }
    return result;
}

} // namespace zembra::fs
