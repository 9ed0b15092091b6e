#pragma once

// zembra-run's report on standard output, the only record of what it removed. Lines (or the
// records of a report for scripts) are written whole or not at all as far as the system allows:
// one that could not be written whole to a regular file is cut back off, and a pipe gets at
// most PIPE_BUF bytes of whole ones per write, which a pipe takes entirely or not at all. A write
// that blocks (a full pipe, a pager that stopped reading) waits only as long as no stop is
// requested.

#include <atomic>
#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace zembra::tools {

class ReportWriter {
  public:
    // `fd` is the report's descriptor; `stop` is set when the user asked the run to stop.
    ReportWriter(int fd, const std::atomic<int>& stop);

    // Adds a line and its line end; writes the lines held so far once they fill a block.
    // Throws as flush() does, which makes the run end.
    void add(std::string_view line);
    // Adds a record as it is, its end included: a unit that is written whole or not at all,
    // whatever bytes it holds.
    void addRecord(std::string_view record);
    // Writes every line held. Throws EInOutError when the report cannot be written and
    // RunStopped when a stop was asked while the writes waited; what was not written whole
    // is then not on record.
    void flush();
    // Writes what can be written without waiting, for a run that ends; never throws.
    void flushWithoutWaiting() noexcept;
    // Writes every line held (unless a write failed before), then puts what was written on
    // the disk (fdatasync). False when
    // the report goes where nothing can be put on a disk (a pipe, a terminal, a device);
    // throws as flush() does, and EInOutError when the sync fails.
    bool sync();

  private:
    // Writes the held lines; returns 0 when all are written, else the errno that stopped it
    // (EINTR for a stop).
    int write(bool wait);
    // After a failed write: cuts a partly written line off a regular file.
    void cutPartialLine(std::size_t written);
    // The end of the whole units of held_ from `from` that fit into `most` bytes, at least one.
    std::size_t wholeUnits(std::size_t from, std::size_t most) const;

    int fd_;
    const std::atomic<int>& stop_;
    bool regular_ = false;
    int error_ = 0; // the first failure, reported by the next flush
    std::string held_;
    std::deque<std::size_t> ends_; // where each unit held ends, in held_
};

} // namespace zembra::tools
