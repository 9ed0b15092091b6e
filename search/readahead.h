#pragma once

#include "file_table.h"
#include "fs.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace zembra {

// Opens, from a thread of its own, the files that the strict walk will read next, and asks
// the kernel to read them into the page cache: a cold disk then serves many requests at a
// time instead of one. The walk takes the descriptors instead of opening the files itself.
// It stays a bounded distance ahead of the walk, opens files only as the scanned files (the
// walk's own open rules), and changes no result: what it cannot open the walk opens itself,
// and meets any error there.
class Readahead {
  public:
    // `schedule`: the entries the walk will read, in table order; it must outlive this.
    Readahead(const FileTable& table, const std::vector<int>& schedule);
    ~Readahead();
    Readahead(const Readahead&) = delete;
    Readahead& operator=(const Readahead&) = delete;

    // The walk has reached the table entry `entry`: what lies behind it is let go.
    void reached(int entry);

    // The entry's file, opened as the scanned file: the descriptor opened ahead if there is
    // one, else opened now (see openScannedFile).
    fs::UniqueFd open(int entry);

  private:
    void run();
    bool farEnoughAhead(std::size_t next) const;

    const FileTable& table_;
    const std::vector<int>& schedule_;
    std::vector<std::uint64_t> bytesBefore_; // of the schedule, each file's share capped
    std::mutex mutex_;
    std::condition_variable moved_;
    int walkAt_ = -1;
    std::deque<std::pair<int, fs::UniqueFd>> opened_; // in table order
    bool sleeping_ = false;
    bool stop_ = false;
    std::thread thread_;
};

} // namespace zembra
