#include "report_writer.h"

#include "display.h"
#include "io_error.h"
#include "stop.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <iterator>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zembra::tools {

namespace {

// Lines are written out once this much is held.
constexpr std::size_t kBlock = std::size_t{64} * 1024;
// How long a blocked write waits before it looks at the stop request again.
constexpr int kPollMs = 50;

} // namespace

ReportWriter::ReportWriter(int fd, const std::atomic<int>& stop) : fd_(fd), stop_(stop) {
    struct stat st;
    regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

void ReportWriter::add(std::string_view line) {
    held_ += line;
    held_ += kLineEnd;
    ends_.push_back(held_.size());
    if (held_.size() >= kBlock)
        flush();
}

void ReportWriter::addRecord(std::string_view record) {
    held_ += record;
    ends_.push_back(held_.size());
    if (held_.size() >= kBlock)
        flush();
}

// With ends at 100, 3000 and 5000 and `most` 4096, `from` 0 gives 3000, then `from` 3000 gives
// 2000. A unit longer than `most` is returned to its end, so the caller still moves forward.
std::size_t ReportWriter::wholeUnits(std::size_t from, std::size_t most) const {
    const auto past = std::upper_bound(ends_.begin(), ends_.end(), from + most);
    if (past != ends_.begin() && *std::prev(past) > from)
        return *std::prev(past) - from;
    const auto next = std::upper_bound(ends_.begin(), ends_.end(), from);
    return (next == ends_.end() ? held_.size() : *next) - from;
}

void ReportWriter::flush() {
    // After an earlier failure this skips the write and throws for that failure again.
    if (error_ == 0)
        error_ = write(true);
    // A terminal that hung up fails the write too: the stop asked for is what ended it.
    if (error_ == EINTR || (error_ != 0 && stop_.load() != 0))
        throw RunStopped();
    if (error_ != 0)
        throw EInOutError(error_);
}

bool ReportWriter::sync() {
    // After a failed write the lines written whole before it are still to be synced.
    if (error_ == 0)
        flush();
    if (!regular_)
        return false;
    if (::fdatasync(fd_) == 0)
        return true;
    // A file system that keeps nothing to sync says so; any other failure may have lost lines.
    if (errno == EINVAL || errno == EROFS)
        return false;
    error_ = errno;
    throw EInOutError(error_);
}

void ReportWriter::flushWithoutWaiting() noexcept {
    if (error_ == 0)
        error_ = write(false);
}

int ReportWriter::write(bool wait) {
    std::size_t done = 0;
    int error = 0;
    while (done < held_.size()) {
        const std::string_view rest = std::string_view(held_).substr(done);
        std::size_t chunk = rest.size();
        if (!regular_) {
            pollfd p{fd_, POLLOUT, 0};
            const int ready = ::poll(&p, 1, wait ? kPollMs : 0);
            // A result of 0 is a timeout. A poll() failure other than EINTR falls through to the
            // write.
            if (ready <= 0 && (ready == 0 || errno == EINTR)) {
                if (wait && stop_.load() == 0)
                    continue;
                error = EINTR;
                break;
            }
            chunk = wholeUnits(done, PIPE_BUF);
        }
        const ssize_t n = ::write(fd_, rest.data(), chunk);
        if (n < 0) {
            if (errno == EINTR && stop_.load() == 0)
                continue;
            error = errno;
            break;
        }
        // A short write is no error: the loop goes on with the rest.
        done += static_cast<std::size_t>(n);
    }
    if (error != 0)
        cutPartialLine(done);
    // Cleared after a failure too: what was not written is dropped, not retried.
    held_.clear();
    ends_.clear();
    return error;
}

void ReportWriter::cutPartialLine(std::size_t written) {
    const auto past = std::upper_bound(ends_.begin(), ends_.end(), written);
    // With ends at 10 and 25 and 18 bytes written, 10 are whole and 8 get cut.
    const std::size_t whole = past == ends_.begin() ? 0 : *std::prev(past);
    const std::size_t partial = written - whole;
    if (!regular_ || partial == 0)
        return;
    // Only where nothing else has written after it (standard output opened for appending
    // and shared with another writer).
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    struct stat st;
    if (at >= 0 && ::fstat(fd_, &st) == 0 && st.st_size == at)
        (void)::ftruncate(fd_, at - static_cast<off_t>(partial));
}

} // namespace zembra::tools
