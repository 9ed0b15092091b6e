#include "window_display.h"

#include "decoded_text.h"
#include "removal_review.h"
#include "report_lines.h"
#include "report_pane.h"
#include "run_guard.h"
#include "run_texts.h"

#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QWidget>

namespace zembra::window {

void setAutoSizeText(QLabel& label, const QString& text) {
    label.setText(text);
    label.adjustSize();
}

WindowDisplay::WindowDisplay(QWidget& window, ReportPane& pane, QLabel& counter,
                             QProgressBar& progress)
    : window_(window), pane_(pane), counter_(counter), progress_(progress) {
    sinceRefresh_.start();
}

void WindowDisplay::filesFound(int count) {
    filesFound_ = count;
    captionDirty_ = true;
    refreshIfDue();
}

void WindowDisplay::scanEnded() {
    filesFound_.reset();
    captionDirty_ = true;
    refreshIfDue();
}

void WindowDisplay::appendLine(std::string_view line) {
    pane_.appendReportLine(line);
    refreshIfDue();
}

void WindowDisplay::setCounter(int k, int n) {
    counterK_ = k;
    counterN_ = n;
    counterDirty_ = true;
    refreshIfDue();
}

void WindowDisplay::setProgressRange(int minimum, int maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    rangeDirty_ = true;
    refreshIfDue();
}

void WindowDisplay::setProgress(int position) {
    position_ = position;
    positionDirty_ = true;
    refreshIfDue();
}

void WindowDisplay::repaint() {
    refreshIfDue();
}

void WindowDisplay::keepAlive() {
    refreshIfDue();
}

void WindowDisplay::setQuestions(RunGuard* guard, RemovalReview* review) {
    guard_ = guard;
    review_ = review;
}

bool WindowDisplay::stopRequested() const {
    return guard_ != nullptr && guard_->stopRequested();
}

std::optional<RemovalAction> WindowDisplay::reviewPlan(const FileTable& table, RemovalPlan& plan,
                                                       RemovalAction proposed) {
    if (stopRequested())
        return std::nullopt;
    if (review_ == nullptr)
        return proposed;
    // The dialog stands over the whole report of pairs; it asks all that an open stop
    // question asked, and more.
    flush();
    if (guard_ != nullptr && review_->asks())
        guard_->withdrawQuestion();
    return review_->review(table, plan, proposed);
}

void WindowDisplay::removalSkipped(const FileTable& table, int entry, const RemovalSkip& skip) {
    if (review_ == nullptr)
        return;
    review_->skipped(skip);
    if (!skip.stayedAt.empty())
        review_->tell(putBackLine(table, table[entry], skip.stayedAt));
}

void WindowDisplay::leftoverFound(std::string_view path) {
    if (review_ != nullptr)
        review_->tell(leftoverLine(path));
}

void WindowDisplay::waitingForLock(bool waiting) {
    waitingForLock_ = waiting;
    captionDirty_ = true;
    // Said at once: the wait may be long, and it is what the user may want to stop.
    flush();
}

void WindowDisplay::flush() {
    if (captionDirty_)
        window_.setWindowTitle(waitingForLock_ ? lockWaitCaption()
                               : filesFound_   ? scanCaption(*filesFound_)
                                               : decodedText(kAppTitle));
    if (counterDirty_)
        setAutoSizeText(counter_, counterText(counterK_, counterN_));
    if (rangeDirty_)
        progress_.setRange(minimum_, maximum_);
    if (positionDirty_)
        progress_.setValue(position_);
    pane_.flush();
    captionDirty_ = counterDirty_ = rangeDirty_ = positionDirty_ = false;
}

void WindowDisplay::refreshIfDue() {
    if (sinceRefresh_.elapsed() < kRefreshMs)
        return;
    flush();
    // Paint events and window-manager messages run, and input reaches the run guard, which
    // discards it but for a request to stop.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    sinceRefresh_.restart();
}

} // namespace zembra::window
