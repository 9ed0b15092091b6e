#pragma once

#include "pair_walk.h"
#include "removal.h"
#include "removal_plan.h"
#include "run.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

class QWidget;

namespace zembra::window {

struct Dialogs;
class PlanDialog;
class RunRecords;

// What the window asks and tells about the removals of one run: the plan dialog before the
// first file goes, when the user wants it, and afterwards how many files stayed and why.
class RemovalReview {
  public:
    // How the review ended: the removal chosen, or nothing to remove nothing, and the plan to
    // carry out, which lives as long as the review or the plan reviewed.
    using Decided = std::function<void(std::optional<RemovalAction>, const RemovalPlan&)>;

    RemovalReview(QWidget& parent, const Dialogs& dialogs, bool confirm, CheckMode mode);
    ~RemovalReview();
    RemovalReview(const RemovalReview&) = delete;
    RemovalReview& operator=(const RemovalReview&) = delete;

    // Shows the plan dialog, without holding the caller, and calls `decided` when it is left,
    // with the files the user left ticked; without the dialog (the user turned it off) calls
    // it at once with `proposed` and the plan found. `table` and `found` stay as they are
    // until the review goes, which takes the dialog with it.
    void review(const FileTable& table, const SearchResult& found, RemovalAction proposed,
                Decided decided);
    void removed(RemovalAction way);
    // A planned file that did not go, at `path` (as the report shows paths).
    void skipped(const RemovalSkip& skip, std::string_view path);
    // From the pass, on the run's thread, for the records of the run (run_records.h), which
    // are kept only with the plan dialog or the trash chosen in the options.
    void recordRemoving(const RemovalStep& step);
    void recordLeft(int entry, const RemovalSkip& why);
    std::shared_ptr<const RunRecords> records() const { return records_; }
    // A line of its own for the message after the run: where a file stayed that could not
    // have its name back, a temporary name an ended run left (report_lines.h).
    void tell(std::string_view line);
    // Whether the plan dialog will be shown.
    bool asks() const { return confirm_; }

    // The message box text that tells what stayed, why and which files, what was gone before
    // its turn, and where things were left elsewhere; nothing when every file went.
    QString stayedMessage() const;
    // What became of the files the plan dropped: "ごみ箱へ移した: 3 個、なくなっていた: 1 個、
    // 残した: 1 個"; nothing when it let none go. A file gone before its turn did not stay.
    QString removalsText() const;
    // How many files the message names one by one; the rest it counts.
    static constexpr int kNamedFiles = 20;

  private:
    QWidget& parent_;
    const Dialogs& dialogs_;
    bool confirm_;
    CheckMode mode_;
    std::unique_ptr<PlanDialog> dialog_;
    std::shared_ptr<RunRecords> records_;
    RemovalPlan ticked_;      // the plan as the dialog left it
    std::size_t planned_ = 0; // the files the plan dropped, when the review let any go
    std::map<RemovalAction, std::size_t> removed_;
    RemovalAction action_ = RemovalAction::Delete;
    // Skips by reason and, for a refusal, errno; ordered as the message lists them.
    std::map<std::pair<RemovalSkip::Reason, int>, int> skips_;
    std::size_t vanished_ = 0;
    QStringList stayed_; // the first files that stayed, each with its reason
    QStringList told_;
};

} // namespace zembra::window
