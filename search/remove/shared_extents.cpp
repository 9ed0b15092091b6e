#include "shared_extents.h"

#include "fs.h"
#include "fs_checks.h"

#include <algorithm>
#include <cerrno>
#include <linux/fs.h>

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

// One request for the same range of both files.
RangeAnswer shareRange(int keptFd, int droppedFd, std::uint64_t offset, std::uint64_t length) {
    const DedupeAnswer to = dedupeRange(keptFd, droppedFd, offset, length);
    if (to.error != 0)
        return {refusal(to.error)};
    if (to.status < 0)
        return {refusal(-to.status)};
    if (to.status == FILE_DEDUPE_RANGE_DIFFERS)
        return {{Outcome::Status::Changed}};
    if (to.bytes == 0) // no progress and no reason: do not ask again forever
        return {Outcome::failed(EAGAIN)};
    return {{}, to.bytes};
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
