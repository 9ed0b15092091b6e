/*
 * Overwrites a file in place; a failure part way can leave it partly written.
 */
#include "log_file.h"

#include "fs.h"
#include "io_error.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zembra {

void writeWholeFile(const std::string& path, std::string_view bytes) {
    int raw = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (raw < 0)
        throw EInOutError(errno, path);
    fs::UniqueFd fd(raw);
    while (!bytes.empty()) {
        ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw EInOutError(errno, path);
        }
        // A write may take fewer bytes: 4096 of 10000 leaves 5904.
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    // Closed here so that a failing close reaches the caller.
    failingAt(path, [&fd] { fd.close(); });
}

} // namespace zembra
