#pragma once

#include "display.h"
#include "removal_plan.h"

#include <QElapsedTimer>
#include <QString>

#include <optional>
#include <string_view>

class QLabel;
class QProgressBar;
class QWidget;

namespace zembra::window {

class RemovalReview;
class ReportPane;
class RunGuard;

// Sets a label's text and lets it size itself to that text, its left edge staying put.
void setAutoSizeText(QLabel& label, const QString& text);

// How the window shows a run. The search reports every step as facts, of which the window
// makes its caption and counter texts (run_texts.h). It takes them in at once but shows
// them only about every 50 ms, letting Qt paint and answer the window manager then, so that
// a long run neither freezes the window nor spends its time drawing. flush() shows the
// exact final values.
class WindowDisplay : public Display {
  public:
    static constexpr qint64 kRefreshMs = 50;

    WindowDisplay(QWidget& window, ReportPane& pane, QLabel& counter, QProgressBar& progress);

    void filesFound(int count) override;
    void scanEnded() override;
    void appendLine(std::string_view line) override;
    void setCounter(int k, int n) override;
    void setProgressRange(int minimum, int maximum) override;
    void setProgress(int position) override;
    void repaint() override;
    void keepAlive() override;
    bool stopRequested() const override;
    // The removals the run's review lets go, and how: `proposed`, another action, or
    // nothing (a stopped run, or the user's やめる).
    std::optional<RemovalAction> reviewPlan(const FileTable& table, RemovalPlan& plan,
                                            RemovalAction proposed);
    void removalSkipped(const FileTable& table, int entry, const RemovalSkip& skip) override;
    // The caption says so while the run waits for another run's removals to end.
    void waitingForLock(bool waiting) override;
    void leftoverFound(std::string_view path) override;

    // Who answers the run's questions: the guard says whether the user stopped it, the
    // review decides the removals. Without them, the run is neither stopped nor reviewed.
    void setQuestions(RunGuard* guard, RemovalReview* review);

    // Shows every value taken in so far.
    void flush();

  private:
    // Shows the values and lets pending non-input events run, when the last refresh is
    // long enough ago.
    void refreshIfDue();

    QWidget& window_;
    ReportPane& pane_;
    QLabel& counter_;
    QProgressBar& progress_;
    QElapsedTimer sinceRefresh_;
    RunGuard* guard_ = nullptr;
    RemovalReview* review_ = nullptr;

    std::optional<int> filesFound_; // while the scan counts; the title when it has ended
    int counterK_ = 0;
    int counterN_ = 0;
    int minimum_ = 0;
    int maximum_ = 0;
    int position_ = 0;
    bool waitingForLock_ = false;
    bool captionDirty_ = false;
    bool counterDirty_ = false;
    bool rangeDirty_ = false;
    bool positionDirty_ = false;
};

} // namespace zembra::window
