#pragma once

// zembra-run's reports for scripts, beside the report's lines (--format lines, the default):
//
//   fdupes  every group of duplicates, a path a line as the report writes paths, each group
//           followed by an empty line, as fdupes lists its sets;
//   json    one object: the run's mode and way of removing, then "files", one record per file of
//           every group with what became of it, then the totals (tools/zembra-run.schema.json);
//   csv     the same records, one a row under a header row (RFC 4180, CR LF).
//
// The record comes first, as with the report's lines: the files that stay are on record
// before the first removal, and each planned removal gets its record with its line's commit,
// before the removal is made final. A removal that is then taken back gets a second record,
// "left", which stands for the first. Records come in that order, so the files of one group
// need not stand together: each names its group. fdupes lists groups only, so a run that
// removes is not given it (see zembra_run.cpp).

#include "display.h"
#include "file_table.h"
#include "run.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zembra::tools {

enum class ReportFormat : std::uint8_t { Lines, Fdupes, Json, Csv };

struct FileRecord;

// The format of a --format value, or nothing.
std::optional<ReportFormat> reportFormatNamed(std::string_view name);

// Takes each record, or a header or a closing part, whole as it comes.
using RecordSink = std::function<void(std::string_view record)>;

class ScriptReport {
  public:
    ScriptReport(ReportFormat format, RecordSink out, const RunOptions& run);

    // What the search found: every group of duplicates. Records the files that stay; the
    // planned removals wait for the pass. `unticked` (in table order) are files the plan
    // dropped that the user chose to keep after all: recorded kept, for that reason.
    void found(const FileTable& table, const SearchResult& result, Display& display,
               std::span<const int> unticked = {});
    // A planned removal about to be made final: its record.
    void removing(const FileTable& table, const RemovalStep& step);
    // A planned removal that did not happen, `message` saying why as standard error says it.
    void left(const FileTable& table, int entry, const RemovalSkip& why, std::string_view message);
    // The run has ended: completed, stopped, or ended by the error `error`. The planned
    // removals never reached are recorded as left, and JSON closes its object.
    enum class Ending : std::uint8_t { Completed, Stopped, Error };
    void end(const FileTable& table, Ending how, std::string_view error = {});

  private:
    struct Planned {
        int entry;
        int group;
        enum class State : std::uint8_t { Waiting, Going, Left } state = State::Waiting;
    };

    void begin();
    void write(const FileTable& table, const FileRecord& record);
    Planned* planned(int entry);

    ReportFormat format_;
    RecordSink out_;
    RunOptions run_;
    bool begun_ = false;
    bool firstRecord_ = true;
    std::size_t pairs_ = 0;
    int groups_ = 0;
    std::vector<Planned> planned_; // by entry
    std::string scratch_;
};

} // namespace zembra::tools
