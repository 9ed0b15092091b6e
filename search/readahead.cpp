#include "readahead.h"

#include "io_error.h"
#include "scanned_file.h"

#include <algorithm>
#include <chrono>
#include <fcntl.h>

namespace zembra {

namespace {
// Enough requests to keep a solid-state disk busy, without pushing out of the cache what the
// walk has yet to read. A big file is read ahead only at its start: the kernel's own
// readahead streams the rest.
constexpr std::size_t kFilesAhead = 64;
constexpr std::uint64_t kBytesAhead = std::uint64_t{64} << 20;
constexpr std::uint64_t kStartOfBigFile = std::uint64_t{4} << 20;
} // namespace

Readahead::Readahead(const FileTable& table, std::vector<int> schedule)
    : table_(table), schedule_(std::move(schedule)) {
    bytesBefore_.reserve(schedule_.size() + 1);
    bytesBefore_.push_back(0);
    for (int e : schedule_)
        bytesBefore_.push_back(
            bytesBefore_.back() +
            std::min<std::uint64_t>(static_cast<std::uint64_t>(table_[e].Size), kStartOfBigFile));
    if (schedule_.size() > 1)
        thread_ = std::thread([this] { run(); });
}

Readahead::~Readahead() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    moved_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void Readahead::reached(int entry) {
    if (!thread_.joinable() || entry <= walkAt_.load(std::memory_order_relaxed))
        return;
    walkAt_.store(entry, std::memory_order_relaxed);
    moved_.notify_one();
}

bool Readahead::farEnoughAhead(std::size_t next) {
    const auto walkPos = static_cast<std::size_t>(
        std::lower_bound(schedule_.begin(), schedule_.end(), walkAt_.load()) - schedule_.begin());
    return next >= walkPos + kFilesAhead ||
           (next > walkPos && bytesBefore_[next] - bytesBefore_[walkPos] >= kBytesAhead);
}

void Readahead::run() {
    for (std::size_t next = 0; next < schedule_.size(); ++next) {
        {
            std::unique_lock lock(mutex_);
            // The timeout only guards against a missed wake-up; the walk moves it on.
            while (!stop_ && farEnoughAhead(next))
                moved_.wait_for(lock, std::chrono::milliseconds(20));
            if (stop_)
                return;
        }
        const FileRec& r = table_[schedule_[next]];
        try {
            fs::UniqueFd fd = openScannedFile(table_, r);
            if (fd)
                ::posix_fadvise(fd.get(), 0,
                                static_cast<off_t>(std::min<std::uint64_t>(
                                    static_cast<std::uint64_t>(r.Size), kStartOfBigFile)),
                                POSIX_FADV_WILLNEED);
        } catch (...) {
            // What cannot be read ahead is left to the walk, which reports it if it must.
        }
    }
}

} // namespace zembra
