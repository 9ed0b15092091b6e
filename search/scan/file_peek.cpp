/*
 * Opens the entry's directory, then the file in it, reads the head and checks it, turning an
 * EInOutError on the way into a state of the result.
 */
#include "file_peek.h"

#include "io_error.h"
#include "scanned_file.h"

#include <algorithm>

namespace zembra {

FilePeek peekScannedFile(const FileTable& table, const FileRec& r, std::size_t limit) {
    FilePeek peek;
    try {
        const fs::UniqueFd dir = openScannedDir(table.dirs, r.dir);
        // `state` starts as Changed, so the early returns report that.
        if (!dir)
            return peek;
        const fs::UniqueFd file = openScannedFileIn(dir.get(), table, r);
        if (!file)
            return peek;
        // Size 10000 with limit 4096 reads 4096 and leaves `whole` false; size 100 reads 100 and
        // sets it.
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::int64_t>(r.Size(), static_cast<std::int64_t>(limit)));
        peek.head.resize(wanted);
        // Cut to what arrived, so a short read fails the length check below.
        peek.head.resize(fs::readFull(file.get(), peek.head.data(), wanted));
        // A file that changed while it was read shows nothing of what was read.
        const struct stat after = fs::statOpen(file.get());
        if (fs::identityOf(after) != r.id || peek.head.size() != wanted) {
            peek.head.clear();
            return peek;
        }
        peek.state = FilePeek::State::Read;
        peek.whole = wanted == static_cast<std::size_t>(r.Size());
        peek.owner = after.st_uid;
    } catch (const EInOutError& e) {
        // Drops bytes already read before the error.
        peek = FilePeek{};
        peek.state = FilePeek::State::Failed;
        peek.error = e.code();
    }
    return peek;
}

} // namespace zembra
