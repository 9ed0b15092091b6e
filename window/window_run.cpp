/*
 * Carries a run through a chain of callbacks on the window's thread, with the search and the
 * removals handed to a worker thread. Each step starts the next: the search ends, its output is
 * shown to the last line, an open stop question is answered, the plan is reviewed, the removals
 * run, and their output is shown in turn. A step that finds nothing more to do, a stop or an error
 * leaves the chain early, and every way out leads through `finish`. The results the worker writes
 * are read here after its thread has finished, which is why they need no lock.
 */
#include "window_run.h"

#include "Unit1.h"
#include "decoded_text.h"
#include "dialogs.h"
#include "error_text.h"
#include "kept_reports.h"
#include "run.h"
#include "run_texts.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>

#include <algorithm>
#include <vector>

namespace zembra::window {

namespace {

constexpr int kRefreshMs = 50;

WindowRun::End endOf(RunThread::End end) {
    switch (end) {
    case RunThread::End::Stopped:
        return WindowRun::End::Stopped;
    case RunThread::End::Failed:
        return WindowRun::End::Failed;
    case RunThread::End::Completed:
        break;
    }
    return WindowRun::End::Completed;
}

// The files the pairs join: a file of several pairs counts once.
std::size_t filesInPairs(const std::vector<Pair>& pairs) {
    // Pairs (3,5) and (3,8) give 3, 5, 3, 8, sorted 3, 3, 5, 8, and so three files; no pairs give
    // 0.
    std::vector<int> entries;
    entries.reserve(2 * pairs.size());
    for (const Pair& p : pairs) {
        entries.push_back(p.base);
        entries.push_back(p.partner);
    }
    // `std::unique` drops only neighbours that are equal, so the sort has to come first.
    std::sort(entries.begin(), entries.end());
    return static_cast<std::size_t>(std::unique(entries.begin(), entries.end()) - entries.begin());
}

// A copy of the report is kept where the options are on and the run may remove anything.
std::unique_ptr<ReportKeeper> keeperFor(const SearchSet& set, bool optionsOn) {
    // One directory marked in `DelList` is enough; with the options off the loop is not entered at
    // all.
    for (int i = 0; optionsOn && i < set.DirCount; ++i)
        if (set.DelList[i])
            return std::make_unique<ReportKeeper>(fs::keptReportsDir());
    return nullptr;
}

} // namespace

// Members are built in the order the header declares them: the display takes the review, the
// keeper and the guard, so these must stay declared before it, and the probe after it. The guard's
// callback reads `display_`, which does not exist yet at that point, so it may be called only once
// construction is over.
WindowRun::WindowRun(TForm1& form, RunGuard::CloseButtonPress pressesCloseButton,
                     const SearchSet& set, FileTable& table, const RunOptions& options,
                     std::string base, bool confirm, const Probe& probe)
    : form_(form), set_(set), table_(table), options_(options), base_(std::move(base)),
      review_(form, form.dialogs, confirm, options.mode),
      keeper_(keeperFor(set, confirm || options.removal == RemovalAction::Trash)),
      guard_(std::make_unique<RunGuard>(form, form.dialogs, std::move(pressesCloseButton),
                                        [this] { return stopQuestion(); })),
      display_(form, *form.Memo1, *form.Label1, *form.ProgressBar1, *guard_, review_,
               keeper_.get()),
      probe_(probe ? probe(display_) : nullptr) {
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &WindowRun::refresh);
}

// The phases use this object's members from the other thread, so the thread must have ended before
// they are destroyed. The stop comes first to keep that wait short; after `finish` there is no
// guard left to tell.
WindowRun::~WindowRun() {
    if (guard_ != nullptr)
        guard_->stopNow();
    thread_.wait();
}

QString WindowRun::stopQuestion() const {
    return display_.stage() == Stage::Remove ? kStopRemovalQuestion : kStopQuestion;
}

void WindowRun::start() {
    // Both phases end with the same `finished` signal. A connection that lasted would call
    // `searched` again after the removals, and one made after the start could miss a short phase.
    connect(&thread_, &QThread::finished, this, &WindowRun::searched, Qt::SingleShotConnection);
    startPhase(
        [this] { found_ = runSearch(set_, table_, options_, base_, probe_ ? *probe_ : display_); });
}

void WindowRun::startPhase(std::function<void()> phase) {
    refresh_.start();
    thread_.startPhase(std::move(phase));
}

void WindowRun::refresh() {
    // Lines that came faster than a refresh shows them follow as soon as the window has
    // painted, so that the run, which waits for them, goes on.
    if (!display_.refresh() && !refreshing_) {
        // Keeps one follow-up pending at a time, though the timer goes on ticking meanwhile. It is
        // cleared before the next call, so that call can ask for another.
        refreshing_ = true;
        QTimer::singleShot(0, this, [this] {
            refreshing_ = false;
            refresh();
        });
    }
}

void WindowRun::showAllThen(void (WindowRun::*next)()) {
    if (display_.refresh()) {
        (this->*next)();
        return;
    }
    // The rest after the window has painted.
    QTimer::singleShot(0, this, [this, next] { showAllThen(next); });
}

void WindowRun::searched() {
    // From here `showAllThen` posts its own calls until nothing is left, so the timer is not
    // needed.
    refresh_.stop();
    showAllThen(&WindowRun::searchShown);
}

void WindowRun::searchShown() {
    if (thread_.end() != RunThread::End::Completed) {
        outcome_.error = thread_.error();
        finish(endOf(thread_.end()));
        return;
    }
    // A stop question still open holds the run: neither the plan nor a removal, nor the end,
    // comes before its answer.
    guard_->whenAnswered([this] { reviewFound(); });
}

void WindowRun::reviewFound() {
    // An empty plan skips the review and counts as completed, unless a stop was asked for.
    if (found_.plan.groups.empty() || guard_->stopRequested()) {
        finish(guard_->stopRequested() ? End::Stopped : End::Completed);
        return;
    }
    review_.review(table_, found_, options_.removal,
                   [this](std::optional<RemovalAction> action, const RemovalPlan& plan) {
                       reviewed(action, plan);
                   });
}

// Without an action the run ends as completed, with nothing removed; it ends as stopped when an
// action was chosen but a stop has been asked for.
void WindowRun::reviewed(std::optional<RemovalAction> action, const RemovalPlan& plan) {
    if (!action || guard_->stopRequested()) {
        finish(action ? End::Stopped : End::Completed);
        return;
    }
    const RunOptions chosen(options_.mode, *action);
    connect(&thread_, &QThread::finished, this, &WindowRun::removed, Qt::SingleShotConnection);
    // `chosen` is copied because it is gone when this method returns; `plan` is held by reference
    // and must live until the phase has ended.
    startPhase(
        [this, &plan, chosen] { carryOut(table_, plan, chosen, probe_ ? *probe_ : display_); });
}

void WindowRun::removed() {
    refresh_.stop();
    showAllThen(&WindowRun::removalsShown);
}

void WindowRun::removalsShown() {
    outcome_.error = thread_.error();
    finish(endOf(thread_.end()));
}

QString WindowRun::endText() const {
    const QString removals = review_.removalsText();
    const auto then = [&removals](const QString& first) {
        return removals.isEmpty() ? first : first + QStringLiteral("。") + removals;
    };
    switch (outcome_.end) {
    case End::Failed:
        return {};
    case End::Stopped:
        return then(stoppedText(outcome_.stage));
    case End::Completed:
        break;
    }
    // With pairs (3,5) and (3,8) the text below tells 3 files in 2 pairs.
    if (found_.pairs.empty())
        return nothingFoundText();
    const QString pairs = QStringLiteral("同じファイル: %1 個 (%2 組)")
                              .arg(filesInPairs(found_.pairs))
                              .arg(found_.pairs.size());
    return removals.isEmpty() ? pairs + QStringLiteral("。消したファイルはありません")
                              : then(pairs);
}

QString WindowRun::keptText() const {
    if (keeper_ == nullptr)
        return {};
    // An error goes before the path, so a copy that failed partway is told as failed.
    if (const auto& error = keeper_->error())
        return QStringLiteral("記録を残せませんでした: ") + decodedText(errorBoxText(*error));
    if (const auto path = keeper_->path())
        return QStringLiteral("記録: ") + decodedText(*path);
    return {};
}

void WindowRun::keepLastLine(std::string_view line) {
    // Without a path no copy has been made, and the last line alone does not start one.
    if (keeper_ != nullptr && keeper_->path())
        keeper_->appendLast(line);
}

void WindowRun::stopWithoutQuestion() {
    if (guard_ == nullptr)
        return;
    guard_->stopNow();
    guard_->withdrawQuestion();
    // The plan dialog left as やめる leaves: nothing removed.
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
        dialog->reject();
}

void WindowRun::finish(End end) {
    outcome_.end = end;
    outcome_.stage = display_.stage();
    // The display holds a reference to the guard, so no phase may be running here. The outcome is
    // filled in and the guard gone before `ended` is emitted, as its receivers rely on both.
    guard_.reset();
    emit ended();
}

} // namespace zembra::window
