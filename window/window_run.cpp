#include "window_run.h"

#include "Unit1.h"
#include "dialogs.h"
#include "run.h"
#include "run_texts.h"

#include <QLabel>
#include <QProgressBar>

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

} // namespace

WindowRun::WindowRun(TForm1& form, RunGuard::CloseButtonPress pressesCloseButton,
                     const SearchSet& set, FileTable& table, const RunOptions& options,
                     std::string base, bool confirm, const Probe& probe)
    : form_(form), set_(set), table_(table), options_(options), base_(std::move(base)),
      review_(form, form.dialogs, confirm, options.mode),
      guard_(std::make_unique<RunGuard>(form, form.dialogs, std::move(pressesCloseButton),
                                        [this] { return stopQuestion(); })),
      display_(form, *form.Memo1, *form.Label1, *form.ProgressBar1, *guard_, review_),
      probe_(probe ? probe(display_) : nullptr) {
    refresh_.setInterval(kRefreshMs);
    connect(&refresh_, &QTimer::timeout, this, &WindowRun::refresh);
}

WindowRun::~WindowRun() {
    if (guard_ != nullptr)
        guard_->stopNow();
    thread_.wait();
}

QString WindowRun::stopQuestion() const {
    return display_.stage() == Stage::Remove ? kStopRemovalQuestion : kStopQuestion;
}

void WindowRun::start() {
    connect(&thread_, &QThread::finished, this, &WindowRun::searched, Qt::SingleShotConnection);
    startPhase(
        [this] { found_ = runSearch(set_, table_, options_, base_, probe_ ? *probe_ : display_); });
}

void WindowRun::startPhase(std::function<void()> phase) {
    refresh_.start();
    thread_.startPhase(std::move(phase));
}

void WindowRun::refresh() {
    // A question asked during the search and still open speaks of the removals once they
    // have begun: a stop then finishes the file in hand first.
    if (!removalsAsked_ && guard_ != nullptr && display_.stage() == Stage::Remove) {
        removalsAsked_ = true;
        guard_->rephraseQuestion();
    }
    // Lines that came faster than a refresh shows them follow as soon as the window has
    // painted, so that the run, which waits for them, goes on.
    if (!display_.refresh() && !refreshing_) {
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
    refresh_.stop();
    showAllThen(&WindowRun::searchShown);
}

void WindowRun::searchShown() {
    if (thread_.end() != RunThread::End::Completed) {
        outcome_.error = thread_.error();
        finish(endOf(thread_.end()));
        return;
    }
    if (found_.plan.groups.empty() || guard_->stopRequested()) {
        finish(guard_->stopRequested() ? End::Stopped : End::Completed);
        return;
    }
    // The dialog stands over the whole report of pairs; it asks all that an open stop
    // question asked, and more.
    if (review_.asks())
        guard_->withdrawQuestion();
    review_.review(table_, found_, options_.removal,
                   [this](std::optional<RemovalAction> action, const RemovalPlan& plan) {
                       reviewed(action, plan);
                   });
}

void WindowRun::reviewed(std::optional<RemovalAction> action, const RemovalPlan& plan) {
    if (!action || guard_->stopRequested()) {
        finish(action ? End::Stopped : End::Completed);
        return;
    }
    const RunOptions chosen(options_.mode, *action);
    connect(&thread_, &QThread::finished, this, &WindowRun::removed, Qt::SingleShotConnection);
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
    if (found_.pairs.empty())
        return nothingFoundText();
    const QString pairs = QStringLiteral("同じファイル: %1 組").arg(found_.pairs.size());
    return removals.isEmpty() ? pairs + QStringLiteral("。消したファイルはありません")
                              : then(pairs);
}

void WindowRun::finish(End end) {
    outcome_.end = end;
    outcome_.stage = display_.stage();
    guard_.reset();
    emit ended();
}

} // namespace zembra::window
