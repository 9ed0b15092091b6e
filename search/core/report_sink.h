#pragma once

#include <string_view>

namespace zembra {

// Where the report's lines go: the result pane, standard output, a test's record.
class ReportSink {
  public:
    virtual ~ReportSink() = default;

    // One report line, without its line end; the pane stores it followed by CR LF.
    virtual void appendLine(std::string_view line) = 0;
    // The lines given so far must be on record now: the pass calls this after the pair lines,
    // before its first removal, and after each removal line. A sink that writes them out
    // writes them here and throws EInOutError when it cannot, which stops the removals.
    virtual void commitLines() {}
    // The lines committed so far must be on the disk now, not only written: the pass calls this
    // before it makes final the removals those lines record, once for a batch of them. A sink
    // that keeps them in a file syncs it here and throws EInOutError when it cannot.
    virtual void syncLines() {}
};

// The line end that every report line carries in the pane and in the log file.
inline constexpr std::string_view kLineEnd = "\r\n";

} // namespace zembra
