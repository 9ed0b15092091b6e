#pragma once

#include "removal.h"

#include <optional>
#include <string_view>

namespace zembra {

class FileTable;
struct RemovalPlan;

// What the search tells its front end as a run goes: how many files the scan has found, the
// report lines, how far the pair walk has come, plus a repaint request. The search reports
// facts; each front end makes its own texts of them (the window its caption and counter
// label). The window implements it; the headless runner and the tests record it.
class Display {
  public:
    virtual ~Display() = default;

    // The scan has found `count` files so far, across every slot of the run.
    virtual void filesFound(int count) = 0;
    // The last slot is scanned; the pair walk comes next.
    virtual void scanEnded() = 0;
    // One report line, without its line end; the pane stores it followed by CR LF.
    virtual void appendLine(std::string_view line) = 0;
    // The pair walk stands at `k` of the last index `n` (n is the table's count - 1).
    virtual void setCounter(int k, int n) = 0;
    virtual void setProgressRange(int minimum, int maximum) = 0;
    virtual void setProgress(int position) = 0;
    // The pass has taken a step: a window shows its new state now, without taking input.
    virtual void repaint() = 0;
    // The lines given so far must be on record now: the pass calls this before its first
    // removal and after each removal line. A display that writes them out writes them
    // here and throws EInOutError when it cannot, which stops the removals.
    virtual void commitLines() {}
    // A long step is under way (a big directory, the ordering, a big file): a window may
    // repaint now, still taking no input. Called often, so it must be cheap when nothing is due.
    virtual void keepAlive() {}
    // Whether the user asked the run to stop. Asked from worker threads too, so it must be
    // thread-safe and cheap.
    virtual bool stopRequested() const { return false; }
    // The removals about to be made, after the pair lines are on record and before the first
    // file goes. A window may show them, let the user untick dropped entries (never tick a
    // kept one) and choose another action. Returns the action to carry out, or nothing to
    // remove nothing.
    virtual std::optional<RemovalAction> reviewPlan(const FileTable&, RemovalPlan&,
                                                    RemovalAction proposed) {
        return proposed;
    }
    // A planned removal of table entry `entry` that did not happen, and why.
    virtual void removalSkipped(const FileTable&, int /*entry*/, const RemovalSkip&) {}
    // Another run on this machine is removing files: this one waits for it to finish
    // (true), or has stopped waiting (false). Stop requests are asked meanwhile.
    virtual void waitingForLock(bool /*waiting*/) {}
    // The scan met a file under a temporary name of a run that ended midway (killed, its
    // machine stopped): a file it was removing, which may exist nowhere else. The scan leaves
    // it out; the user is to be told where it is.
    virtual void leftoverFound(std::string_view /*path*/) {}
};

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

    void filesFound(int count) override { next_.filesFound(count); }
    void scanEnded() override { next_.scanEnded(); }
    void appendLine(std::string_view line) override { next_.appendLine(line); }
    void setCounter(int k, int n) override { next_.setCounter(k, n); }
    void setProgressRange(int minimum, int maximum) override {
        next_.setProgressRange(minimum, maximum);
    }
    void setProgress(int position) override { next_.setProgress(position); }
    void repaint() override { next_.repaint(); }
    void commitLines() override { next_.commitLines(); }
    void keepAlive() override { next_.keepAlive(); }
    bool stopRequested() const override { return next_.stopRequested(); }
    std::optional<RemovalAction> reviewPlan(const FileTable& table, RemovalPlan& plan,
                                            RemovalAction proposed) override {
        return next_.reviewPlan(table, plan, proposed);
    }
    void removalSkipped(const FileTable& table, int entry, const RemovalSkip& skip) override {
        next_.removalSkipped(table, entry, skip);
    }
    void waitingForLock(bool waiting) override { next_.waitingForLock(waiting); }
    void leftoverFound(std::string_view path) override { next_.leftoverFound(path); }

  private:
    Display& next_;
};

// The line end that every report line carries in the pane and in the log file.
inline constexpr std::string_view kLineEnd = "\r\n";

} // namespace zembra
