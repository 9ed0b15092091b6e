#include "plan_dialog.h"

#include "decoded_text.h"
#include "plan_model.h"
#include "removal_way_texts.h"
#include "removal_ways.h"
#include "run_texts.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace zembra::window {

PlanDialog::PlanDialog(QWidget* parent, const FileTable& table, const RemovalPlan& plan,
                       bool contentsCompared)
    : QDialog(parent) {
    setWindowTitle(decodedText(kAppTitle));
    setModal(true);
    if (parent != nullptr)
        setFont(parent->font());
    model = new PlanModel(table, plan, this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("チェックしたファイルを消します。残すファイルはチェックを外してください。"),
        this));
    createView();
    layout->addWidget(view, 1);
    summary = new QLabel(this);
    layout->addWidget(summary);
    sizeNote = new QLabel(this);
    if (model->sizeDiffersCount() > 0)
        sizeNote->setText(
            QStringLiteral("サイズが残すファイルと違う %1 個は、チェックを外してあります。")
                .arg(byteCountText(model->sizeDiffersCount())));
    sizeNote->setVisible(!sizeNote->text().isEmpty());
    layout->addWidget(sizeNote);
    layout->addLayout(createButtons(contentsCompared));
    connect(model, &PlanModel::ticksChanged, this, &PlanDialog::showTotals);
    showTotals();
    const QFontMetrics metrics(font());
    // A hundred columns of text, and at least as wide as the window it stands over.
    const int width = metrics.horizontalAdvance(QLatin1Char('0')) * 100;
    resize(std::max(width, parent != nullptr ? parent->width() : 0), metrics.height() * 28);
    view->setFocus();
}

void PlanDialog::createView() {
    view = new QTreeView(this);
    // Every row one line high, so that the view never measures rows it does not show.
    view->setUniformRowHeights(true);
    view->setModel(model);
    // The ticks are the choice; a row is only where the keys stand.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A long path loses its middle, not the file's name; the tooltip has it whole.
    view->setTextElideMode(Qt::ElideMiddle);
    QHeaderView* header = view->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(PlanModel::PathColumn, QHeaderView::Stretch);
    const QFontMetrics metrics(font());
    header->resizeSection(PlanModel::FateColumn,
                          metrics.horizontalAdvance(QStringLiteral("残す (サイズ違い)残")));
    header->resizeSection(PlanModel::SizeColumn,
                          metrics.horizontalAdvance(QStringLiteral("999,999,999,999,999")));
    view->expandAll();
    view->setCurrentIndex(model->index(0, 0));
}

QLayout* PlanDialog::createButtons(bool contentsCompared) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // A button for each way the window offers, in the dialog's order; a way that needs the
    // contents compared only where they were.
    for (const RemovalAction action : planDialogWays()) {
        const RemovalWay& way = removalWay(action);
        if (way.needsComparedContents && !contentsCompared)
            continue;
        QPushButton* button = addChoice(decodedText(removalWayTexts(action).button), action);
        buttons_.emplace(way.action, button);
        row->addWidget(button);
    }
    trashButton = wayButton(RemovalAction::Trash);
    deleteButton = wayButton(RemovalAction::Delete);
    linkButton = wayButton(RemovalAction::HardLink);
    cancelButton = addChoice(QStringLiteral("やめる(&C)"), std::nullopt);
    row->addWidget(cancelButton);
    // Enter presses the button that has the focus (each is the default while it has it), and
    // the trash while the focus is in the list; Esc is やめる.
    trashButton->setDefault(true);
    return row;
}

QPushButton* PlanDialog::addChoice(const QString& caption, std::optional<RemovalAction> action) {
    auto* button = new QPushButton(caption, this);
    button->setAutoDefault(true);
    connect(button, &QPushButton::clicked, this, [this, action] {
        // An accelerator clicks a moment after its key, when Enter may have chosen already.
        if (decided_)
            return;
        choice_ = action;
        if (action)
            accept();
        else
            reject();
    });
    return button;
}

void PlanDialog::done(int result) {
    // Once: a second `finished` would start a second pass over a plan the first still reads.
    if (decided_)
        return;
    decided_ = true;
    QDialog::done(result);
}

void PlanDialog::showTotals() {
    summary->setText(
        QStringLiteral("消すファイル: %1 個、合計 %2 バイト")
            .arg(byteCountText(model->tickedCount()), byteCountText(model->tickedBytes())));
}

RemovalPlan PlanDialog::tickedPlan() const {
    return model->tickedPlan();
}

} // namespace zembra::window
