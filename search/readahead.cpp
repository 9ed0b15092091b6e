#include "readahead.h"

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

std::uint64_t startOf(const FileRec& r) {
    return std::min<std::uint64_t>(static_cast<std::uint64_t>(r.Size), kStartOfBigFile);
}
} // namespace

Readahead::Readahead(const FileTable& table, const std::vector<int>& schedule)
    : table_(table), schedule_(schedule) {
    bytesBefore_.reserve(schedule_.size() + 1);
    bytesBefore_.push_back(0);
    for (int e : schedule_)
        bytesBefore_.push_back(bytesBefore_.back() + startOf(table_[e]));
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
    if (!thread_.joinable())
        return;
    bool wake = false;
    {
        std::lock_guard lock(mutex_);
        if (entry <= walkAt_)
            return;
        walkAt_ = entry;
        while (!opened_.empty() && opened_.front().first < entry)
            opened_.pop_front();
        wake = sleeping_;
    }
    if (wake)
        moved_.notify_one();
}

fs::UniqueFd Readahead::open(int entry) {
    if (thread_.joinable()) {
        std::lock_guard lock(mutex_);
        auto at = std::lower_bound(opened_.begin(), opened_.end(), entry,
                                   [](const auto& o, int e) { return o.first < e; });
        if (at != opened_.end() && at->first == entry) {
            fs::UniqueFd fd = std::move(at->second);
            opened_.erase(at);
            return fd;
        }
    }
    return openScannedFile(table_, table_[entry]);
}

bool Readahead::farEnoughAhead(std::size_t next) const {
    const auto walkPos = static_cast<std::size_t>(
        std::lower_bound(schedule_.begin(), schedule_.end(), walkAt_) - schedule_.begin());
    return next >= walkPos + kFilesAhead ||
           (next > walkPos && bytesBefore_[next] - bytesBefore_[walkPos] >= kBytesAhead);
}

void Readahead::run() {
    for (std::size_t next = 0; next < schedule_.size(); ++next) {
        const int entry = schedule_[next];
        {
            std::unique_lock lock(mutex_);
            // The timeout only guards against a missed wake-up; the walk moves it on.
            while (!stop_ && farEnoughAhead(next)) {
                sleeping_ = true;
                moved_.wait_for(lock, std::chrono::milliseconds(20));
                sleeping_ = false;
            }
            if (stop_)
                return;
            if (entry < walkAt_)
                continue; // the walk is past it already
        }
        fs::UniqueFd fd;
        try {
            fd = openScannedFile(table_, table_[entry]);
        } catch (...) {
            continue; // left to the walk, which reports it if it must
        }
        if (!fd)
            continue;
        ::posix_fadvise(fd.get(), 0, static_cast<off_t>(startOf(table_[entry])),
                        POSIX_FADV_WILLNEED);
        std::lock_guard lock(mutex_);
        if (entry >= walkAt_)
            opened_.emplace_back(entry, std::move(fd));
    }
}

} // namespace zembra
