#include "window_display.h"

#include "decoded_text.h"
#include "removal_review.h"
#include "report_keeper.h"
#include "report_lines.h"
#include "report_pane.h"
#include "run_guard.h"
#include "run_texts.h"
#include "visible_path.h"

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
                             QProgressBar& progress, const RunGuard& guard, RemovalReview& review,
                             ReportKeeper* keeper)
    : window_(window), pane_(pane), counter_(counter), progress_(progress), guard_(guard),
      review_(review), keeper_(keeper) {}

bool WindowDisplay::stopRequested() const {
    return stage() == Stage::Remove ? guard_.holdUntilAnswered() : guard_.stopRequested();
}

bool WindowDisplay::wouldWait() const {
    return stage() == Stage::Remove && guard_.asking();
}

void WindowDisplay::stageBegins(Stage stage) {
    stage_.store(stage, std::memory_order_relaxed);
}

std::uint64_t WindowDisplay::pair(int a, int b) {
    return std::uint64_t{static_cast<std::uint32_t>(a)} << 32 | static_cast<std::uint32_t>(b);
}

void WindowDisplay::filesFound(int count) {
    caption_.store(count, std::memory_order_relaxed);
}

void WindowDisplay::scanEnded() {
    caption_.store(kCaptionTitle, std::memory_order_relaxed);
}

void WindowDisplay::setCounter(int k, int n) {
    walkedTo_.store(pair(k, n), std::memory_order_relaxed);
}

void WindowDisplay::setProgressRange(int minimum, int maximum) {
    range_.store(pair(minimum, maximum), std::memory_order_relaxed);
}

void WindowDisplay::setProgress(int position) {
    position_.store(position, std::memory_order_relaxed);
}

void WindowDisplay::waitingForLock(bool waiting) {
    waitingForLock_.store(waiting, std::memory_order_relaxed);
}

void WindowDisplay::appendLine(std::string_view line) {
    if (keeper_ != nullptr)
        keeper_->append(line);
    std::unique_lock lock(mutex_);
    // The window puts lines into the pane more slowly than a walk can find pairs: the run
    // waits for it rather than pile up lines it has not shown. A stop does not wait.
    while (batch_.lines.size() >= kBacklog && !guard_.stopRequested())
        roomForLines_.wait_for(lock, kStopPoll);
    batch_.lines += line;
    batch_.lineEnds.push_back(batch_.lines.size());
}

void WindowDisplay::commitLines() {
    if (keeper_ != nullptr)
        keeper_->commit();
}

void WindowDisplay::syncLines() {
    if (keeper_ != nullptr)
        keeper_->sync();
}

void WindowDisplay::removing(const FileTable&, const RemovalStep& step) {
    review_.recordRemoving(step);
    if (keeper_ != nullptr)
        keeper_->removing();
}

void WindowDisplay::removed(const FileTable&, const RemovalStep& step) {
    const std::lock_guard lock(mutex_);
    batch_.removals.push_back(step.way);
}

void WindowDisplay::removalSkipped(const FileTable& table, int entry, const RemovalSkip& skip) {
    review_.recordLeft(entry, skip);
    // Made here, where the table is the run's to read.
    std::string stayedAt;
    if (!skip.stayedAt.empty())
        stayedAt = putBackLine(table, table[entry], skip.stayedAt);
    std::string path = visiblePath(table.FullPath(table[entry]));
    const std::lock_guard lock(mutex_);
    batch_.skips.emplace_back(skip, std::move(path));
    if (!stayedAt.empty())
        batch_.told.push_back(std::move(stayedAt));
}

void WindowDisplay::leftoverFound(std::string_view path) {
    std::string line = leftoverLine(path);
    const std::lock_guard lock(mutex_);
    batch_.told.push_back(std::move(line));
}

void WindowDisplay::flush() {
    while (!refreshFor(std::nullopt)) {
    }
}

bool WindowDisplay::refresh() {
    return refreshFor(kBudget);
}

bool WindowDisplay::refreshFor(std::optional<std::chrono::milliseconds> budget) {
    const auto start = std::chrono::steady_clock::now();
    showValues();
    if (takenLine_ == taken_.lineEnds.size() && !takeBatch(!budget))
        return false;
    // Lines go into the pane a stretch at a time, each in the time the budget leaves.
    const std::size_t lines = taken_.lineEnds.size();
    std::size_t begin = takenLine_ == 0 ? 0 : taken_.lineEnds[takenLine_ - 1];
    for (; takenLine_ < lines && (!budget || std::chrono::steady_clock::now() - start < *budget);
         ++takenLine_) {
        const std::size_t end = taken_.lineEnds[takenLine_];
        pane_.appendReportLine(std::string_view(taken_.lines).substr(begin, end - begin));
        begin = end;
    }
    pane_.flush();
    if (takenLine_ < lines)
        return false;
    for (const RemovalAction way : taken_.removals)
        review_.removed(way);
    for (const auto& [skip, path] : taken_.skips)
        review_.skipped(skip, path);
    for (const std::string& line : taken_.told)
        review_.tell(line);
    return batchEmpty();
}

bool WindowDisplay::takeBatch(bool wait) {
    // The window does not wait for the run: should its thread be held up (preempted) in the
    // moment it tells a line, the window takes the line at the next refresh.
    std::unique_lock lock(mutex_, std::defer_lock);
    if (wait)
        lock.lock();
    else if (!lock.try_lock())
        return false;
    // The run fills one batch while the window empties the other: the two keep their room
    // from batch to batch, so that a long report is not allocated and freed again and again
    // across the two threads, which the allocator answers with memory it keeps.
    taken_.lines.clear();
    taken_.lineEnds.clear();
    taken_.removals.clear();
    taken_.skips.clear();
    taken_.told.clear();
    std::swap(taken_, batch_);
    takenLine_ = 0;
    lock.unlock();
    roomForLines_.notify_one();
    return true;
}

bool WindowDisplay::batchEmpty() {
    const std::lock_guard lock(mutex_);
    return batch_.lineEnds.empty() && batch_.removals.empty() && batch_.skips.empty() &&
           batch_.told.empty();
}

void WindowDisplay::showValues() {
    const int caption = caption_.load(std::memory_order_relaxed);
    const bool waiting = waitingForLock_.load(std::memory_order_relaxed);
    if ((caption != shownCaption_ || waiting != shownWaiting_) &&
        (waiting || caption != kCaptionUntold))
        window_.setWindowTitle(waiting        ? lockWaitCaption()
                               : caption >= 0 ? scanCaption(caption)
                                              : decodedText(kAppTitle));
    shownCaption_ = caption;
    shownWaiting_ = waiting;
    const std::uint64_t walkedTo = walkedTo_.load(std::memory_order_relaxed);
    if (walkedTo != kUntold && walkedTo != shownWalkedTo_) {
        setAutoSizeText(counter_, counterText(static_cast<int>(walkedTo >> 32),
                                              static_cast<int>(walkedTo & 0xffffffff)));
        shownWalkedTo_ = walkedTo;
    }
    // The range before the position, as the run tells them: a position read newer than its
    // range is out of it, which the bar ignores until the next refresh.
    const std::uint64_t range = range_.load(std::memory_order_relaxed);
    if (range != kUntold && range != shownRange_) {
        progress_.setRange(static_cast<int>(range >> 32), static_cast<int>(range & 0xffffffff));
        shownRange_ = range;
        shownPosition_ = kPositionUntold;
    }
    const std::int64_t position = position_.load(std::memory_order_relaxed);
    if (position != kPositionUntold && position != shownPosition_) {
        progress_.setValue(static_cast<int>(position));
        if (progress_.value() == position)
            shownPosition_ = position;
    }
}

} // namespace zembra::window
