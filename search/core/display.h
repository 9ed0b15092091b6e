#pragma once

#include "progress.h"
#include "removal_events.h"
#include "report_sink.h"
#include "stop_token.h"

namespace zembra {

// Everything a run tells its front end and asks it, by concern: whether to stop, how far it
// has come, the report's lines, what became of the planned removals. A front end implements
// them all in one; a stage takes only the concerns it needs (its worker threads only the
// stop). The search reports facts; each front end makes its own texts of them.
class Display : public StopToken, public Progress, public ReportSink, public RemovalEvents {};

// Ignores everything; a base for displays that care about a few outputs only.
class NullDisplay : public Display {
  public:
    void filesFound(int) override {}
    void scanEnded() override {}
    void appendLine(std::string_view) override {}
    void setCounter(int, int) override {}
    void setProgressRange(int, int) override {}
    void setProgress(int) override {}
    void repaint() override {}
};

// Passes every call on to another display: a base for one that watches a run as it goes
// (a test acting at a chosen step, a benchmark timing one) and overrides what it watches.
class ForwardingDisplay : public Display {
  public:
    explicit ForwardingDisplay(Display& next) : next_(next) {}

    bool stopRequested() const override { return next_.stopRequested(); }
    bool wouldWait() const override { return next_.wouldWait(); }
    void stageBegins(Stage stage) override { next_.stageBegins(stage); }
    void filesFound(int count) override { next_.filesFound(count); }
    void scanEnded() override { next_.scanEnded(); }
    void setCounter(int k, int n) override { next_.setCounter(k, n); }
    void setProgressRange(int minimum, int maximum) override {
        next_.setProgressRange(minimum, maximum);
    }
    void setProgress(int position) override { next_.setProgress(position); }
    void repaint() override { next_.repaint(); }
    void keepAlive() override { next_.keepAlive(); }
    void appendLine(std::string_view line) override { next_.appendLine(line); }
    void commitLines() override { next_.commitLines(); }
    void syncLines() override { next_.syncLines(); }
    void removing(const FileTable& table, const RemovalStep& step) override {
        next_.removing(table, step);
    }
    void removed(const FileTable& table, const RemovalStep& step) override {
        next_.removed(table, step);
    }
    void removalSkipped(const FileTable& table, int entry, const RemovalSkip& skip) override {
        next_.removalSkipped(table, entry, skip);
    }
    void waitingForLock(bool waiting) override { next_.waitingForLock(waiting); }
    void leftoverFound(std::string_view path) override { next_.leftoverFound(path); }

  private:
    Display& next_;
};

} // namespace zembra
