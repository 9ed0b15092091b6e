#pragma once

#include "display.h"

#include <QString>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QLabel;
class QProgressBar;
class QWidget;

namespace zembra::window {

class RemovalReview;
class ReportPane;

// Sets a label's text and lets it size itself to that text, its left edge staying put.
void setAutoSizeText(QLabel& label, const QString& text);

// How the window shows a run that works on a thread of its own. The search reports every step
// as facts, from its thread; the display takes them in at once, under a lock, and the window's
// thread shows them when it calls flush(), about every 50 ms: its caption and counter texts
// (run_texts.h), the progress bar, the report's lines in a batch, and to the review the
// removals made and skipped. A flush after the run has ended shows the exact final values.
class WindowDisplay : public Display {
  public:
    WindowDisplay(QWidget& window, ReportPane& pane, QLabel& counter, QProgressBar& progress,
                  const StopToken& stop, RemovalReview& review);

    // From the run's thread.
    bool stopRequested() const override;
    void stageBegins(Stage stage) override;
    void filesFound(int count) override;
    void scanEnded() override;
    void setCounter(int k, int n) override;
    void setProgressRange(int minimum, int maximum) override;
    void setProgress(int position) override;
    void repaint() override {}
    void appendLine(std::string_view line) override;
    void removed(const FileTable& table, const RemovalStep& step) override;
    void removalSkipped(const FileTable& table, int entry, const RemovalSkip& skip) override;
    // The caption says so while the run waits for another run's removals to end.
    void waitingForLock(bool waiting) override;

    // From the window's thread: shows every value taken in so far.
    void flush();
    // The stage the run is in, from any thread.
    Stage stage() const { return stage_.load(std::memory_order_relaxed); }

  private:
    // What the run has told since the last flush, and what it shows then.
    struct Told {
        std::optional<int> filesFound; // while the scan counts; the title when it has ended
        bool waitingForLock = false;
        int counterK = 0;
        int counterN = 0;
        int minimum = 0;
        int maximum = 0;
        int position = 0;
        bool captionDirty = false;
        bool counterDirty = false;
        bool rangeDirty = false;
        bool positionDirty = false;
        std::string lines; // each followed by its end in lineEnds
        std::vector<std::size_t> lineEnds;
        std::vector<RemovalAction> removals;
        std::vector<RemovalSkip> skips;
    };
    void showCaption(const Told& told);

    QWidget& window_;
    ReportPane& pane_;
    QLabel& counter_;
    QProgressBar& progress_;
    const StopToken& stop_;
    RemovalReview& review_;
    std::atomic<Stage> stage_{Stage::Scan};

    std::mutex mutex_;
    Told told_;
    // The other buffer of lines, the window's between two flushes.
    std::string spareLines_;
    std::vector<std::size_t> spareLineEnds_;
};

} // namespace zembra::window
