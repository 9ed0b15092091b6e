#pragma once

#include "file_table.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

namespace zembra {

// Asks the kernel to bring the files that the strict walk will read next into the page
// cache, many at once, from a thread of its own: a cold disk then serves many requests at a
// time instead of one. It stays a bounded distance ahead of the walk, opens files only as the
// scanned files, and changes no result: it only warms the cache.
class Readahead {
  public:
    // `schedule`: the entries the walk will read, in table order.
    Readahead(const FileTable& table, std::vector<int> schedule);
    ~Readahead();
    Readahead(const Readahead&) = delete;
    Readahead& operator=(const Readahead&) = delete;

    // The walk has reached the table entry `entry`.
    void reached(int entry);

  private:
    void run();
    bool farEnoughAhead(std::size_t next);

    const FileTable& table_;
    std::vector<int> schedule_;
    std::vector<std::uint64_t> bytesBefore_; // of the schedule, each file's share capped
    std::atomic<int> walkAt_{-1};
    std::mutex mutex_;
    std::condition_variable moved_;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace zembra
