#pragma once

#include <cstdint>

namespace zembra::fs {

// What a step that moves, links or shares a scanned file did. These are expected answers, not
// errors: the caller tells the user and goes on, so they are returned, never thrown. Whenever
// the status is not Done, the file is where and as it was.
struct Outcome {
    enum class Status : std::uint8_t {
        Done,
        Changed,     // the name no longer leads to the scanned file, unchanged
        Vanished,    // the name is gone
        NoTrash,     // the file's file system has no trash this user may use
        Unsupported, // the file system cannot do it (`error` says how it refused)
        Failed,      // the system refused: `error` holds errno (EXDEV, EMLINK, EPERM, ENOSPC, ...)
    };
    Status status = Status::Done;
    int error = 0;

    bool done() const { return status == Status::Done; }
    static Outcome failed(int code) { return {Status::Failed, code}; }
};

} // namespace zembra::fs
