#pragma once

#include "removal.h"

#include <string_view>

namespace zembra {

class FileTable;

// What the removal pass tells its front end besides the report's lines.
class RemovalEvents {
  public:
    virtual ~RemovalEvents() = default;

    // A planned removal is about to be made final: its line goes on record next (the report's
    // lines, then their commit point). A front end that keeps a record of its own adds it here,
    // for the same commit to put it on record; `removed` or `removalSkipped` follows.
    virtual void removing(const FileTable&, const RemovalStep&) {}
    // A planned removal was made, its line on record.
    virtual void removed(const FileTable&, const RemovalStep&) {}
    // A planned removal of table entry `entry` did not happen, and why. The report has no
    // line for it.
    virtual void removalSkipped(const FileTable&, int /*entry*/, const RemovalSkip&) {}
    // Another run on this machine is removing files: this one waits for it to finish
    // (true), or has stopped waiting (false). Stop requests are asked meanwhile.
    virtual void waitingForLock(bool /*waiting*/) {}
    // The scan met a file under a temporary name of a run that ended midway (killed, its
    // machine stopped): a file that run was removing, which may exist nowhere else. The scan
    // leaves it out; the user is to be told where it is.
    virtual void leftoverFound(std::string_view /*path*/) {}
};

} // namespace zembra
