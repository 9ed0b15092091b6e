#pragma once

#include "display.h"

#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QLabel;
class QProgressBar;
class QWidget;

namespace zembra::window {

class RemovalReview;
class ReportKeeper;
class ReportPane;
class RunGuard;

// Sets a label's text and lets it size itself to that text, its left edge staying put.
void setAutoSizeText(QLabel& label, const QString& text);

// How the window shows a run that works on a thread of its own. The search reports every step
// as facts, from its thread; the display takes them in at once (the report's lines under a
// lock), and the window's thread shows them when it calls refresh(), about every 50 ms, never
// waiting for the run nor working long in one piece: its caption and counter texts
// (run_texts.h), the progress bar, the report's lines, and to the review the removals made and
// skipped. A flush after the run has ended shows the exact final values.
class WindowDisplay : public Display {
  public:
    WindowDisplay(QWidget& window, ReportPane& pane, QLabel& counter, QProgressBar& progress,
                  const RunGuard& guard, RemovalReview& review, ReportKeeper* keeper);

    // From the run's thread. During the removals an open stop question holds the run here,
    // where the pass asks between two files, until it is answered.
    bool stopRequested() const override;
    bool wouldWait() const override;
    void stageBegins(Stage stage) override;
    void filesFound(int count) override;
    void scanEnded() override;
    void setCounter(int k, int n) override;
    void setProgressRange(int minimum, int maximum) override;
    void setProgress(int position) override;
    void repaint() override {}
    void appendLine(std::string_view line) override;
    // The kept copy of the report, if any, is made with the first removal, written at each
    // commit point and put on the disk at each sync point, before the removals it records.
    void commitLines() override;
    void syncLines() override;
    void removing(const FileTable& table, const RemovalStep& step) override;
    void removed(const FileTable& table, const RemovalStep& step) override;
    void removalSkipped(const FileTable& table, int entry, const RemovalSkip& skip) override;
    // The caption says so while the run waits for another run's removals to end.
    void waitingForLock(bool waiting) override;
    void leftoverFound(std::string_view path) override;

    // From the window's thread: shows every value taken in so far, exactly once the run has
    // ended, in one go.
    void flush();
    // The same in the time of a refresh, about 20 ms, never waiting for the run; true when
    // nothing is left to show. What is left waits for the next refresh.
    bool refresh();
    // The stage the run is in, from any thread.
    Stage stage() const { return stage_.load(std::memory_order_relaxed); }

  private:
    // Two numbers told together, kept in one atomic so that they are read together.
    static constexpr std::uint64_t kUntold = ~std::uint64_t{0};
    static std::uint64_t pair(int a, int b);
    // The caption: the scan's count, or the title once the scan has ended.
    static constexpr int kCaptionUntold = -2;
    static constexpr int kCaptionTitle = -1;
    static constexpr std::int64_t kPositionUntold = -1;

    // Lines, removals, skips and what to tell after the run, told since the last refresh; the
    // run's between two refreshes.
    struct Batch {
        std::string lines; // each followed by its end in lineEnds
        std::vector<std::size_t> lineEnds;
        std::vector<RemovalAction> removals;
        std::vector<std::pair<RemovalSkip, std::string>> skips; // and the file's path, shown
        std::vector<std::string> told; // lines for the message after the run
    };
    static constexpr std::chrono::milliseconds kBudget{20};
    // The most bytes of lines the run tells ahead of the window, and how often a run waiting
    // for the window asks whether it is to stop.
    static constexpr std::size_t kBacklog = std::size_t{1} << 20;
    static constexpr std::chrono::milliseconds kStopPoll{10};

    // Shows the values and what it can of the lines in `budget`, or all with none; true when
    // nothing is left.
    bool refreshFor(std::optional<std::chrono::milliseconds> budget);
    void showValues();
    // Takes the run's batch over, once the last one is shown; false when the run holds it and
    // the window does not `wait`.
    bool takeBatch(bool wait);
    bool batchEmpty();

    QWidget& window_;
    ReportPane& pane_;
    QLabel& counter_;
    QProgressBar& progress_;
    const RunGuard& guard_;
    RemovalReview& review_;
    ReportKeeper* keeper_;
    std::atomic<Stage> stage_{Stage::Scan};

    // The values the run tells often, without a lock, and what the window shows of them.
    std::atomic<int> caption_{kCaptionUntold};
    std::atomic<bool> waitingForLock_{false};
    std::atomic<std::uint64_t> walkedTo_{kUntold}; // the counter's k and n
    std::atomic<std::uint64_t> range_{kUntold};
    std::atomic<std::int64_t> position_{kPositionUntold};
    int shownCaption_ = kCaptionUntold;
    bool shownWaiting_ = false;
    std::uint64_t shownWalkedTo_ = kUntold;
    std::uint64_t shownRange_ = kUntold;
    std::int64_t shownPosition_ = kPositionUntold;

    std::mutex mutex_;
    std::condition_variable roomForLines_;
    Batch batch_;
    // The batch taken over, and how many of its lines the pane has.
    Batch taken_;
    std::size_t takenLine_ = 0;
};

} // namespace zembra::window
