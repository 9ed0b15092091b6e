#include "report_writer.h"

#include "display.h"
#include "io_error.h"
#include "stop.h"

#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zembra::tools {

namespace {

// Lines are written out once this much is held.
constexpr std::size_t kBlock = std::size_t{64} * 1024;
// How long a blocked write waits before it looks at the stop request again.
constexpr int kPollMs = 50;

// The end of the whole lines of `text` that fit into `most` bytes, at least one line.
std::size_t wholeLines(std::string_view text, std::size_t most) {
    if (text.size() <= most)
        return text.size();
    std::size_t end = text.rfind(kLineEnd, most - kLineEnd.size());
    if (end != std::string_view::npos)
        return end + kLineEnd.size();
    end = text.find(kLineEnd);
    return end == std::string_view::npos ? text.size() : end + kLineEnd.size();
}

} // namespace

ReportWriter::ReportWriter(int fd, const std::atomic<int>& stop) : fd_(fd), stop_(stop) {
    struct stat st;
    regular_ = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

void ReportWriter::add(std::string_view line) {
    held_ += line;
    held_ += kLineEnd;
    if (held_.size() >= kBlock)
        flush();
}

void ReportWriter::flush() {
    if (error_ == 0)
        error_ = write(true);
    // A terminal that hung up fails the write too: the stop asked for is what ended it.
    if (error_ == EINTR || (error_ != 0 && stop_.load() != 0))
        throw RunStopped();
    if (error_ != 0)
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
            if (ready <= 0 && (ready == 0 || errno == EINTR)) {
                if (wait && stop_.load() == 0)
                    continue;
                error = EINTR;
                break;
            }
            chunk = wholeLines(rest, PIPE_BUF);
        }
        const ssize_t n = ::write(fd_, rest.data(), chunk);
        if (n < 0) {
            if (errno == EINTR && stop_.load() == 0)
                continue;
            error = errno;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    if (error != 0)
        cutPartialLine(done);
    held_.clear();
    return error;
}

void ReportWriter::cutPartialLine(std::size_t written) {
    const std::string_view out = std::string_view(held_).substr(0, written);
    const std::size_t lineEnd = out.rfind(kLineEnd);
    const std::size_t whole = lineEnd == std::string_view::npos ? 0 : lineEnd + kLineEnd.size();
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
