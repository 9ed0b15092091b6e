#pragma once

#include "pair_walk.h"
#include "removal.h"
#include "removal_plan.h"

#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <string_view>
#include <utility>

class QWidget;

namespace zembra::window {

struct Dialogs;

// What the window asks and tells about the removals of one run: the plan dialog before the
// first file goes, when the user wants it, and afterwards how many files stayed and why.
class RemovalReview {
  public:
    RemovalReview(QWidget& parent, const Dialogs& dialogs, bool confirm, CheckMode mode);

    // The plan dialog, or `proposed` without a question when the user turned it off.
    std::optional<RemovalAction> review(const FileTable& table, RemovalPlan& plan,
                                        RemovalAction proposed);
    void skipped(const RemovalSkip& skip);
    // A line of its own for the message after the run: where a file stayed that could not
    // have its name back, a temporary name an ended run left (report_lines.h).
    void tell(std::string_view line);
    // Whether the plan dialog will be shown.
    bool asks() const { return confirm_; }

    // The message box text that tells what stayed and where, or nothing when every file went
    // and nothing was left elsewhere.
    QString stayedMessage() const;

  private:
    QWidget& parent_;
    const Dialogs& dialogs_;
    bool confirm_;
    CheckMode mode_;
    RemovalAction action_ = RemovalAction::Delete;
    // Skips by reason and, for a refusal, errno; ordered as the message lists them.
    std::map<std::pair<RemovalSkip::Reason, int>, int> skips_;
    QStringList told_;
};

// Whether a removal may replace a file by a link to its kept copy: only where the copies'
// contents were compared.
bool offersLink(CheckMode mode);

} // namespace zembra::window
