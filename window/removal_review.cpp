/*
 * Settles what a removal run will drop, then tallies what became of the files. review either
 * passes the plan on at once or lets the user decide in a dialog, and hands the outcome to
 * decided. During the run the other calls add to the counts, the named files and the records, from
 * which the two text methods build their summaries. Nothing here resets the tallies, so one object
 * serves one run.
 */
#include "removal_review.h"

#include "check_modes.h"
#include "decoded_text.h"
#include "dialogs.h"
#include "io_error.h"
#include "plan_dialog.h"
#include "plan_model.h"
#include "removal_way_texts.h"
#include "run_records.h"
#include "skip_reasons.h"

#include <QStringList>

namespace zembra::window {

namespace {

QString doneText(RemovalAction way) {
    return decodedText(removalWayTexts(way).doneCount);
}

} // namespace

RemovalReview::RemovalReview(QWidget& parent, const Dialogs& dialogs, bool confirm, CheckMode mode)
    : parent_(parent), dialogs_(dialogs), confirm_(confirm), mode_(mode) {}

RemovalReview::~RemovalReview() = default;

void RemovalReview::review(const FileTable& table, const SearchResult& found,
                           RemovalAction proposed, Decided decided) {
    action_ = proposed;
    const RemovalPlan& plan = found.plan;
    // With both options off the window keeps no more than it always did.
    if (confirm_ || proposed == RemovalAction::Trash)
        records_ = std::make_shared<RunRecords>(table, mode_);
    if (!confirm_) {
        planned_ = plan.dropped().size();
        if (records_)
            records_->planned(found, plan, {}, proposed);
        decided(proposed, plan);
        return;
    }
    dialog_ = std::make_unique<PlanDialog>(&parent_, dialogs_, table, found, mode_);
    PlanDialog& dialog = *dialog_;
    // The callback holds found and its plan by reference, so they must live until the dialog
    // finishes. A dialog closed without a choice still calls decided, with no action, and then
    // records nothing.
    QObject::connect(
        &dialog, &QDialog::finished, &dialog,
        [this, &dialog, &found, &plan, decided = std::move(decided)] {
            const std::optional<RemovalAction> choice = dialog.choice();
            if (choice) {
                ticked_ = dialog.tickedPlan();
                action_ = *choice;
                // records_ needs no test here: the dialog is shown only when confirm_ is set, and
                // that created it above.
                records_->planned(found, ticked_, dialog.model->untickedEntries(), *choice);
                // What the user unticked stays too.
                planned_ = plan.dropped().size();
            }
            decided(choice, ticked_);
        },
        Qt::SingleShotConnection);
    dialogs_.showPlan(dialog);
}

void RemovalReview::removed(RemovalAction way) {
    ++removed_[way];
}

void RemovalReview::recordRemoving(const RemovalStep& step) {
    if (records_)
        records_->removing(step);
}

void RemovalReview::recordLeft(int entry, const RemovalSkip& why) {
    if (records_)
        records_->left(entry, why);
}

void RemovalReview::skipped(const RemovalSkip& skip, std::string_view path) {
    if (skip.reason == RemovalSkip::Reason::Vanished) {
        ++vanished_;
        return;
    }
    // For other reasons the error is set to 0, so that files left for one reason share one count
    // whatever error the skip carries. Failures with different errors are counted apart.
    const bool byError =
        skip.reason == RemovalSkip::Reason::Failed || skip.reason == RemovalSkip::Reason::NoLock;
    const int error = byError ? skip.error : 0;
    ++skips_[{skip.reason, error}];
    // Only the first kNamedFiles files are named, while skips_ goes on counting; stayedMessage
    // gives the rest as a number. With 12 left and 10 named, it adds that there are 2 more.
    if (stayed_.size() < kNamedFiles)
        stayed_.append(QStringLiteral("%1 (%2)").arg(
            decodedText(path), decodedText(skipReasonText({skip.reason, error}))));
}

void RemovalReview::tell(std::string_view line) {
    told_.append(decodedText(line));
}

QString RemovalReview::stayedMessage() const {
    int total = 0;
    QStringList lines;
    for (const auto& [key, count] : skips_) {
        total += count;
        lines.append(QStringLiteral("%1: %2 個")
                         .arg(decodedText(skipReasonText({key.first, key.second})))
                         .arg(count));
    }
    if (total > 0) {
        lines.prepend(QStringLiteral("%1 個のファイルを残しました。").arg(total));
        lines.append(QString());
        lines.append(stayed_);
        if (total > stayed_.size())
            lines.append(QStringLiteral("ほか %1 個").arg(total - stayed_.size()));
    }
    if (vanished_ > 0)
        lines.append(
            QStringLiteral("%1 個のファイルは、消す前になくなっていました。").arg(vanished_));
    lines.append(told_);
    return lines.join(QLatin1Char('\n'));
}

QString RemovalReview::removalsText() const {
    if (planned_ == 0)
        return {};
    QStringList parts;
    std::size_t gone = 0;
    for (const auto& [way, count] : removed_) {
        gone += count;
        parts.append(QStringLiteral("%1: %2 個").arg(doneText(way)).arg(count));
    }
    // When nothing was removed there is no entry to name the action, so the chosen one is shown
    // with a count of 0.
    if (parts.isEmpty())
        parts.append(QStringLiteral("%1: 0 個").arg(doneText(action_)));
    if (vanished_ > 0)
        parts.append(QStringLiteral("なくなっていた: %1 個").arg(vanished_));
    // What stayed is found by subtraction, so it takes in unticked files, skipped ones and those a
    // stopped run never reached. With 10 planned, 6 removed and 1 vanished, 3 stayed. This relies
    // on planned_ counting the whole plan, unticked files included, and on each file being
    // reported gone at most once.
    parts.append(QStringLiteral("残した: %1 個").arg(planned_ - gone - vanished_));
    return parts.join(QStringLiteral("、"));
}

} // namespace zembra::window
