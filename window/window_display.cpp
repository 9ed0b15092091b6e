#include "window_display.h"

#include "decoded_text.h"
#include "removal_review.h"
#include "report_pane.h"
#include "run_texts.h"

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <utility>

namespace zembra::window {

void setAutoSizeText(QLabel& label, const QString& text) {
    label.setText(text);
    label.adjustSize();
}

WindowDisplay::WindowDisplay(QWidget& window, ReportPane& pane, QLabel& counter,
                             QProgressBar& progress, const StopToken& stop, RemovalReview& review)
    : window_(window), pane_(pane), counter_(counter), progress_(progress), stop_(stop),
      review_(review) {}

bool WindowDisplay::stopRequested() const {
    return stop_.stopRequested();
}

void WindowDisplay::stageBegins(Stage stage) {
    stage_.store(stage, std::memory_order_relaxed);
}

void WindowDisplay::filesFound(int count) {
    const std::lock_guard lock(mutex_);
    told_.filesFound = count;
    told_.captionDirty = true;
}

void WindowDisplay::scanEnded() {
    const std::lock_guard lock(mutex_);
    told_.filesFound.reset();
    told_.captionDirty = true;
}

void WindowDisplay::setCounter(int k, int n) {
    const std::lock_guard lock(mutex_);
    told_.counterK = k;
    told_.counterN = n;
    told_.counterDirty = true;
}

void WindowDisplay::setProgressRange(int minimum, int maximum) {
    const std::lock_guard lock(mutex_);
    told_.minimum = minimum;
    told_.maximum = maximum;
    told_.rangeDirty = true;
}

void WindowDisplay::setProgress(int position) {
    const std::lock_guard lock(mutex_);
    told_.position = position;
    told_.positionDirty = true;
}

void WindowDisplay::appendLine(std::string_view line) {
    const std::lock_guard lock(mutex_);
    told_.lines += line;
    told_.lineEnds.push_back(told_.lines.size());
}

void WindowDisplay::removed(const FileTable&, const RemovalStep& step) {
    const std::lock_guard lock(mutex_);
    told_.removals.push_back(step.way);
}

void WindowDisplay::removalSkipped(const FileTable&, int, const RemovalSkip& skip) {
    const std::lock_guard lock(mutex_);
    told_.skips.push_back(skip);
}

void WindowDisplay::waitingForLock(bool waiting) {
    const std::lock_guard lock(mutex_);
    told_.waitingForLock = waiting;
    told_.captionDirty = true;
}

void WindowDisplay::flush() {
    Told told;
    // The run fills one buffer of lines while the window empties the other: the two keep their
    // room from batch to batch, so that a long report is not allocated and freed again and
    // again across the two threads, which the allocator answers with memory it keeps.
    told.lines.swap(spareLines_);
    told.lineEnds.swap(spareLineEnds_);
    {
        // What is told from here on waits for the next flush; the run is held only for the
        // moment of taking it over.
        const std::lock_guard lock(mutex_);
        told.filesFound = told_.filesFound;
        told.waitingForLock = told_.waitingForLock;
        told.counterK = told_.counterK;
        told.counterN = told_.counterN;
        told.minimum = told_.minimum;
        told.maximum = told_.maximum;
        told.position = told_.position;
        told.captionDirty = std::exchange(told_.captionDirty, false);
        told.counterDirty = std::exchange(told_.counterDirty, false);
        told.rangeDirty = std::exchange(told_.rangeDirty, false);
        told.positionDirty = std::exchange(told_.positionDirty, false);
        told.lines.swap(told_.lines);
        told.lineEnds.swap(told_.lineEnds);
        told.removals.swap(told_.removals);
        told.skips.swap(told_.skips);
    }
    if (told.captionDirty)
        showCaption(told);
    if (told.counterDirty)
        setAutoSizeText(counter_, counterText(told.counterK, told.counterN));
    if (told.rangeDirty)
        progress_.setRange(told.minimum, told.maximum);
    if (told.positionDirty)
        progress_.setValue(told.position);
    std::size_t begin = 0;
    for (const std::size_t end : told.lineEnds) {
        pane_.appendReportLine(std::string_view(told.lines).substr(begin, end - begin));
        begin = end;
    }
    pane_.flush();
    told.lines.clear();
    told.lineEnds.clear();
    spareLines_.swap(told.lines);
    spareLineEnds_.swap(told.lineEnds);
    for (const RemovalAction way : told.removals)
        review_.removed(way);
    for (const RemovalSkip& skip : told.skips)
        review_.skipped(skip);
}

void WindowDisplay::showCaption(const Told& told) {
    window_.setWindowTitle(told.waitingForLock ? lockWaitCaption()
                           : told.filesFound   ? scanCaption(*told.filesFound)
                                               : decodedText(kAppTitle));
}

} // namespace zembra::window
