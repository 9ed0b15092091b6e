#pragma once

#include "removal_review.h"
#include "report_keeper.h"
#include "run.h"
#include "run_guard.h"
#include "run_options.h"
#include "run_thread.h"
#include "search_set.h"
#include "window_display.h"

#include <QObject>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace zembra::window {

class TForm1;

// One run from the window, in two phases on the run's own thread with the review between them
// on the window's: the search (scan, order, pairs, plan), then the plan dialog, a plain modal
// step, then the removals. Meanwhile the window's thread only paints and takes input: a timer
// shows what the run has told every 50 ms, and the run guard turns input into a question
// whether to stop, which holds the run: the review waits for its answer, and so does the next
// removal. ended() says that the run is over, its guard gone; outcome() then says how.
class WindowRun : public QObject {
    Q_OBJECT

  public:
    using Probe = std::function<std::unique_ptr<Display>(Display& window)>;
    enum class End { Completed, Stopped, Failed };
    struct Outcome {
        End end = End::Completed;
        Stage stage = Stage::Scan;        // the stage it ended in
        std::optional<EInOutError> error; // what ended it, when it failed
    };

    WindowRun(TForm1& form, RunGuard::CloseButtonPress pressesCloseButton, const SearchSet& set,
              FileTable& table, const RunOptions& options, std::string base, bool confirm,
              const Probe& probe);
    // A run still under way is stopped and waited for: the window is going away.
    ~WindowRun() override;

    void start();
    // Shows what the run has told so far, now.
    void showProgress() { display_.flush(); }

    const Outcome& outcome() const { return outcome_; }
    // How the run ended, in words: stopped and where, or the pairs found and what became of
    // the files the review let go; nothing after an error, which has a box of its own.
    QString endText() const;
    const RemovalReview& review() const { return review_; }
    // Where the copy of the report is kept, or why it is not: nothing when none was to be
    // kept (both options off, or nothing removed).
    QString keptText() const;
    // Adds the line that ends the log (a stop told) to the kept copy too.
    void keepLastLine(std::string_view line);
    // Ends the run as はい would, without a question: a signal asks the program to end. An
    // open question or plan dialog goes unanswered.
    void stopWithoutQuestion();

  signals:
    void ended();

  private:
    QString stopQuestion() const;
    void refresh();
    void startPhase(std::function<void()> phase);
    // What a phase told is shown whole, without holding the window's thread long, before
    // `next` goes on.
    void showAllThen(void (WindowRun::*next)());
    void searched();
    void searchShown();
    void reviewFound();
    void reviewed(std::optional<RemovalAction> action, const RemovalPlan& plan);
    void removed();
    void removalsShown();
    void finish(End end);

    TForm1& form_;
    SearchSet set_;
    FileTable& table_;
    RunOptions options_;
    std::string base_;
    RemovalReview review_;
    // A copy of the report kept as the run goes, with the removal options on.
    std::unique_ptr<ReportKeeper> keeper_;
    std::unique_ptr<RunGuard> guard_;
    WindowDisplay display_;
    std::unique_ptr<Display> probe_;
    QTimer refresh_;
    bool refreshing_ = false; // a refresh is due as soon as the window has painted
    RunThread thread_;
    SearchResult found_;
    Outcome outcome_;
};

} // namespace zembra::window
