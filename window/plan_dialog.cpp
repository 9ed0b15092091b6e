/*
 * Builds a modal dialog in which the user ticks the files to remove, can filter, sort, preview and
 * save the list, and then picks a way of removal or leaves. The constructor lays it out in a fixed
 * order, since later steps use widgets and actions made by earlier ones. Ticks, order and filter
 * live in the model; the dialog passes input on to it and rewrites the totals when it signals
 * back. A choice button stores its removal and then closes the window through done, which lets one
 * result through. Nothing here removes a file: the outcome is read with choice() and tickedPlan().
 */
#include "plan_dialog.h"

#include "pattern_faults.h"

#include "check_modes.h"
#include "decoded_text.h"
#include "desktop_calls.h"
#include "dialogs.h"
#include "error_text.h"
#include "file_table.h"
#include "fs.h"
#include "grouping.h"
#include "io_error.h"
#include "plan_model.h"
#include "plan_preview.h"
#include "plan_records.h"
#include "removal_way_texts.h"
#include "removal_ways.h"
#include "run_texts.h"

#include <QAction>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>

namespace zembra::window {

namespace {} // namespace

// The dialogs, the table and the search result are kept by reference, so they must outlive this
// window. createView needs the model, createActions adds to the view, and createButtons reads the
// view's actions and the filter, so these calls cannot trade places.
PlanDialog::PlanDialog(QWidget* parent, const Dialogs& dialogs, const FileTable& table,
                       const SearchResult& found, CheckMode mode)
    : QDialog(parent), dialogs_(dialogs), table_(table), found_(found), mode_(mode) {
    setWindowTitle(decodedText(kAppTitle));
    setModal(true);
    // The font is settled before anything is measured: the column widths in createView and the
    // window's size below are computed from it.
    if (parent != nullptr)
        setFont(parent->font());
    // The comparison of addresses holds when the mode's grouping is the byName object itself. The
    // model then takes the order of table entries for the order of names.
    model = new PlanModel(table, found.plan, &groupingFor(mode) == &byName(), this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(
        QStringLiteral("チェックしたファイルを消します。残すファイルはチェックを外してください。"),
        this));
    layout->addLayout(createFilter());
    createView();
    preview = new PlanPreview(this);
    preview->hide();
    split_ = new QSplitter(Qt::Vertical, this);
    split_->addWidget(view);
    split_->addWidget(preview);
    // Neither pane can be dragged down to nothing, so the list cannot vanish behind the preview.
    split_->setChildrenCollapsible(false);
    layout->addWidget(split_, 1);
    summary = new QLabel(this);
    layout->addWidget(summary);
    sizeNote = new QLabel(this);
    // The count is settled when the model is built, so the note is written once and later ticks do
    // not change it. With no such file the label stays empty and is hidden.
    if (model->sizeDiffersCount() > 0)
        sizeNote->setText(
            QStringLiteral("サイズが残すファイルと違う %1 個は、チェックを外してあります。")
                .arg(byteCountText(model->sizeDiffersCount())));
    sizeNote->setVisible(!sizeNote->text().isEmpty());
    layout->addWidget(sizeNote);
    createActions();
    layout->addLayout(createButtons(comparesContents(mode)));
    // The totals line depends on the ticks and on how many rows are shown. The first signal covers
    // the ticks, the second a filter that changes the rows.
    connect(model, &PlanModel::ticksChanged, this, &PlanDialog::showTotals);
    connect(model, &PlanModel::layoutChanged, this, &PlanDialog::showTotals);
    showTotals();
    const QFontMetrics metrics(font());
    // A hundred and forty columns of text, and at least as wide as the window it stands over.
    const int width = metrics.horizontalAdvance(QLatin1Char('0')) * 140;
    // With a digit 8 pixels wide, 140 columns make 1,120 pixels; over a parent 1,500 wide the
    // dialog takes 1,500, and without a parent it stays at 1,120. The height is 32 lines of text.
    resize(std::max(width, parent != nullptr ? parent->width() : 0), metrics.height() * 32);
    // Space and Enter reach the list from the start, without a click first.
    view->setFocus();
}

QLayout* PlanDialog::createFilter() {
    auto* row = new QHBoxLayout;
    filter = new QLineEdit(this);
    filter->setPlaceholderText(QStringLiteral(
        "パスの一部、またはワイルドカードを含む除外と同じパターン (*.txt, /build/**, src/**/gen)"));
    filter->setClearButtonEnabled(true);
    // Enter in the filter goes to the list rather than choose a removal.
    filter->installEventFilter(this);
    auto* label = new QLabel(QStringLiteral("絞り込み(&F):"), this);
    // The buddy lets the label's F accelerator move the focus into the filter.
    label->setBuddy(filter);
    row->addWidget(label);
    row->addWidget(filter, 1);
    filterNote = new QLabel(this);
    filterNote->hide();
    row->addWidget(filterNote);
    // The filter is applied at every change of the text, so a half-typed pattern passes through
    // here too; filterChanged copes with one that is not valid yet.
    connect(filter, &QLineEdit::textChanged, this, &PlanDialog::filterChanged);
    return row;
}

void PlanDialog::createView() {
    view = new QTreeView(this);
    // Every row one line high, so that the view never measures rows it does not show.
    view->setUniformRowHeights(true);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setModel(model);
    // The ticks are the choice; a row is only where the keys stand.
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAllColumnsShowFocus(true);
    // A long path loses its middle, not the file's name; the tooltip has it whole.
    view->setTextElideMode(Qt::ElideMiddle);
    QHeaderView* header = view->header();
    // Spare width goes to the name and folder columns, which stretch, and not to whichever column
    // comes last.
    header->setStretchLastSection(false);
    header->setSectionResizeMode(PlanModel::NameColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(PlanModel::DirColumn, QHeaderView::Stretch);
    const QFontMetrics metrics(font());
    // The column gets the width of its widest expected text plus one font height as a margin, so
    // it scales with the font.
    const auto fit = [&](int column, const QString& widest) {
        header->resizeSection(column, metrics.horizontalAdvance(widest) + metrics.height());
    };
    fit(PlanModel::GroupColumn, QStringLiteral("グループ▼"));
    fit(PlanModel::SizeColumn, QStringLiteral("999,999,999,999"));
    fit(PlanModel::TimeColumn, QStringLiteral("0000/00/00 00:00:00"));
    fit(PlanModel::FateColumn, QStringLiteral("残す (サイズ違い)"));
    // Grouped to begin with: the plan's own order.
    header->setSortIndicator(PlanModel::GroupColumn, Qt::AscendingOrder);
    // Turning sorting on sorts at once by the header's indicator, which is why the indicator is
    // set first.
    view->setSortingEnabled(true);
    header->setToolTip(QStringLiteral("見出しか Ctrl+1〜6 で並べ替えます。もう一度で逆順。"));
    view->setCurrentIndex(model->index(0, PlanModel::NameColumn));
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    // Connected after the first current row is set: showPreview uses the preview pane, which the
    // constructor creates after this method has returned.
    connect(view->selectionModel(), &QItemSelectionModel::currentChanged, this,
            &PlanDialog::showPreview);
}

// Makes an action that works by its key wherever the focus is in the window, and files it in
// actions_ for action() to find. Register each value once: emplace keeps the first entry and
// ignores a second.
QAction* PlanDialog::addAction(Action which, const QString& text, const QKeySequence& key,
                               std::function<void()> act) {
    auto* action = new QAction(text, this);
    action->setShortcut(key);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setToolTip(text + QStringLiteral(" (") + key.toString(QKeySequence::NativeText) +
                       QLatin1Char(')'));
    connect(action, &QAction::triggered, this, std::move(act));
    // The base class is named because this class's own addAction hides it. An action's shortcut
    // works only once the action belongs to a widget.
    QDialog::addAction(action);
    actions_.emplace(which, action);
    return action;
}

void PlanDialog::createActions() {
    // Space is narrowed from the window to the widget holding the action, so that Space on a
    // focused button still presses that button.
    addAction(Action::ToggleTick, QStringLiteral("チェックを付ける/外す"), Qt::Key_Space, [this] {
        toggleTick();
    })->setShortcutContext(Qt::WidgetShortcut);
    addAction(Action::UntickFolder, QStringLiteral("このフォルダ以下のチェックを外す"),
              QKeySequence(Qt::CTRL | Qt::Key_U), [this] { tickFolder(false); });
    addAction(Action::TickFolder, QStringLiteral("このフォルダ以下にチェックを付ける"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_U), [this] { tickFolder(true); });
    // These two act on the rows the filter leaves in view, while the folder and group actions
    // start from the current row and also reach rows the filter hides.
    addAction(Action::UntickShown, QStringLiteral("表示中のファイルのチェックを外す"),
              QKeySequence(Qt::CTRL | Qt::Key_R), [this] { tickShown(false); });
    addAction(Action::TickShown, QStringLiteral("表示中のファイルにチェックを付ける"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R), [this] { tickShown(true); });
    addAction(Action::UntickGroup, QStringLiteral("このグループのチェックを外す"),
              QKeySequence(Qt::CTRL | Qt::Key_G),
              [this] { model->tickGroup(view->currentIndex(), false); });
    addAction(Action::TickGroup, QStringLiteral("このグループにチェックを付ける"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G),
              [this] { model->tickGroup(view->currentIndex(), true); });
    addAction(Action::Open, QStringLiteral("ファイルを開く"), QKeySequence(Qt::CTRL | Qt::Key_O),
              [this] { openSelected(); });
    addAction(Action::ShowFolder, QStringLiteral("フォルダに表示"),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O), [this] { showSelectedFolder(); });
    addAction(Action::Preview, QStringLiteral("プレビュー"), QKeySequence(Qt::CTRL | Qt::Key_P),
              [this] { togglePreview(); })
        ->setCheckable(true);
    addAction(Action::SaveCsv, QStringLiteral("計画を CSV で保存..."),
              QKeySequence(Qt::CTRL | Qt::Key_S), [this] { save(false); });
    addAction(Action::SaveJson, QStringLiteral("計画を JSON で保存..."),
              QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S), [this] { save(true); });
    addAction(Action::Filter, QStringLiteral("絞り込みへ"), QKeySequence(Qt::CTRL | Qt::Key_F),
              [this] {
                  filter->setFocus();
                  // The old pattern is selected, so that typing replaces it.
                  filter->selectAll();
              });
    // The toggle's Space belongs to the list; the menu lists it for the key, the list does it.
    view->addAction(action(Action::ToggleTick));
    // The order here is the order of the context menu. createButtons copies it and puts separators
    // before Open and SaveCsv, so the file actions and the save actions must stay together.
    for (Action a :
         {Action::UntickFolder, Action::TickFolder, Action::UntickShown, Action::TickShown,
          Action::Open, Action::ShowFolder, Action::Preview, Action::SaveCsv, Action::SaveJson})
        view->addAction(action(a));
    // Sorting by keys: Ctrl+1 to Ctrl+6 for the columns in their order, again for the other way.
    for (int column = 0; column < PlanModel::ColumnCount; ++column) {
        auto* sort = new QAction(
            QStringLiteral("%1で並べ替え")
                .arg(model->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString()),
            this);
        // The digit keys have consecutive codes: column 0 gets Ctrl+1 and column 5 gets Ctrl+6.
        sort->setShortcut(QKeySequence(Qt::CTRL | (Qt::Key_1 + column)));
        sortActions_.push_back(sort);
        connect(sort, &QAction::triggered, this, [this, column] {
            QHeaderView* header = view->header();
            // The header's indicator is the only memory of the last sort. The first press on a
            // column sorts it ascending, the second descending, the third ascending again; a press
            // on another column starts ascending.
            const bool again = header->sortIndicatorSection() == column &&
                               header->sortIndicatorOrder() == Qt::AscendingOrder;
            view->sortByColumn(column, again ? Qt::DescendingOrder : Qt::AscendingOrder);
        });
        // Added to the dialog but not to the view, so the key works without six more entries in
        // the context menu; createButtons puts these into a submenu.
        QDialog::addAction(sort);
    }
}

// Must run after createActions, since both the menu and its separators are made from actions that
// already exist.
QLayout* PlanDialog::createButtons(bool contentsCompared) {
    auto* row = new QHBoxLayout;
    actionsButton = new QPushButton(QStringLiteral("操作(&M)"), this);
    actionsButton->setAutoDefault(false);
    auto* menu = new QMenu(actionsButton);
    menu->addActions(view->actions());
    menu->insertSeparator(action(Action::Open));
    menu->insertSeparator(action(Action::SaveCsv));
    menu->addSeparator();
    menu->addAction(action(Action::Filter));
    QMenu* sorts = menu->addMenu(QStringLiteral("並べ替え"));
    sorts->addActions(sortActions_);
    actionsButton->setMenu(menu);
    row->addWidget(actionsButton);
    row->addStretch(1);
    // A button for each way the window offers, in the dialog's order; a way that needs the
    // contents compared only where they were.
    for (const RemovalAction action : planDialogWays()) {
        const RemovalWay& way = removalWay(action);
        // A way skipped here gets no entry in buttons_, and wayButton then answers nullptr for it.
        if (way.needsComparedContents && !contentsCompared)
            continue;
        QPushButton* button = addChoice(decodedText(removalWayTexts(action).button), action);
        buttons_.emplace(way.action, button);
        row->addWidget(button);
    }
    // These are shortcuts into buttons_. linkButton may be null, so test it before use;
    // trashButton is used below as the default, so planDialogWays() has to list Trash.
    trashButton = wayButton(RemovalAction::Trash);
    deleteButton = wayButton(RemovalAction::Delete);
    linkButton = wayButton(RemovalAction::HardLink);
    // An empty choice stands for leaving without a removal; the button's handler turns it into
    // reject().
    cancelButton = addChoice(QStringLiteral("やめる(&C)"), std::nullopt);
    row->addWidget(cancelButton);
    // Enter presses the button that has the focus (each is the default while it has it), and
    // the trash while the focus is in the list; Esc is やめる.
    trashButton->setDefault(true);
    // Tab goes from the list to the choices, then to the menu of actions and the filter.
    QWidget* before = view;
    for (int i = 0; i < row->count(); ++i) {
        // The stretch in the row is a layout item without a widget, hence the test for null. The
        // menu button is passed over because it comes after the choices.
        QWidget* button = row->itemAt(i)->widget();
        if (button == nullptr || button == actionsButton)
            continue;
        // Each call links one pair, so `before` moves along: list to first choice, first to
        // second, and so on.
        setTabOrder(before, button);
        before = button;
    }
    setTabOrder(before, actionsButton);
    setTabOrder(actionsButton, filter);
    return row;
}

QPushButton* PlanDialog::addChoice(const QString& caption, std::optional<RemovalAction> action) {
    auto* button = new QPushButton(caption, this);
    button->setAutoDefault(true);
    connect(button, &QPushButton::clicked, this, [this, action] {
        // An accelerator clicks a moment after its key, when Enter may have chosen already.
        if (decided_)
            return;
        // Stored before accept() or reject(), because these emit `finished` and a handler may ask
        // for choice() right then.
        choice_ = action;
        if (action)
            accept();
        else
            reject();
    });
    return button;
}

// accept() and reject() both end here, so this one test also covers Esc and the close box. Those
// leave choice_ empty, as no button has set it.
void PlanDialog::done(int result) {
    // Once: a second `finished` would start a second pass over a plan the first still reads.
    if (decided_)
        return;
    // Set before the base call, which emits the signals: a handler that closes the dialog again is
    // then turned away.
    decided_ = true;
    QDialog::done(result);
}

bool PlanDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == filter && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return is the main key and Enter the one on the keypad. Down is taken as well, so that
        // one can type a pattern and walk straight into the results.
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down) {
            view->setFocus();
            // Reporting the key as handled keeps it from the dialog, where Enter would press the
            // default button.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// The first two figures count every ticked file, including those the filter hides, because those
// would be removed too. The second part appears only while rows are hidden, for example 12 of 340.
void PlanDialog::showTotals() {
    QString text =
        QStringLiteral("消すファイル: %1 個、合計 %2 バイト")
            .arg(byteCountText(model->tickedCount()), byteCountText(model->tickedBytes()));
    if (model->rowCount() != model->fileCount())
        text += QStringLiteral("  (表示中 %1 / %2 個)")
                    .arg(byteCountText(model->rowCount()), byteCountText(model->fileCount()));
    summary->setText(text);
}

void PlanDialog::filterChanged(const QString& text) {
    // Held in a variable of its own, since the string_view passed on points into these bytes.
    const QByteArray bytes = text.toUtf8();
    // On a faulty pattern the model keeps its former filter, so the list stays as it was while the
    // note tells what is wrong.
    const auto fault = model->setFilter(std::string_view(bytes.constData(), bytes.size()));
    filterNote->setText(fault ? patternFaultText(*fault) : QString());
    filterNote->setVisible(fault.has_value());
    // When the filter hides the current row, its index becomes invalid. The first row shown takes
    // its place, so that the keys and the preview still have a file to act on.
    if (!view->currentIndex().isValid() && model->rowCount() > 0)
        view->setCurrentIndex(model->index(0, PlanModel::NameColumn));
}

void PlanDialog::toggleTick() {
    // The check state is given only in the name column, while the current cell may be in another
    // one.
    const QModelIndex at = view->currentIndex().siblingAtColumn(PlanModel::NameColumn);
    if (!at.isValid() || !(model->flags(at) & Qt::ItemIsUserCheckable))
        return;
    const bool ticked = at.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    // This path ticks a single file even if its size differs from the kept ones; the actions on
    // many files skip such a file when ticking.
    model->setData(at, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
}

// Works on the whole list, filtered or not: files below the folder that are hidden at the moment
// change as well.
void PlanDialog::tickFolder(bool on) {
    model->tickUnder(view->currentIndex(), on);
}

void PlanDialog::tickShown(bool on) {
    model->tickShown(on);
}

void PlanDialog::openSelected() {
    const QModelIndex at = view->currentIndex();
    // Does nothing without a current row or when no desktop was supplied.
    if (at.isValid() && dialogs_.desktop)
        openFile(dialogs_.desktop, table_.FullPath(model->fileAt(at)));
}

void PlanDialog::showSelectedFolder() {
    const QModelIndex at = view->currentIndex();
    if (at.isValid() && dialogs_.desktop)
        showInFolder(dialogs_.desktop, table_.FullPath(model->fileAt(at)));
}

void PlanDialog::togglePreview() {
    // A checkable action flips its state before it emits `triggered`, so this is already the new
    // state.
    const bool on = action(Action::Preview)->isChecked();
    // Shown before showPreview is called, which does nothing for a hidden pane.
    preview->setVisible(on);
    if (on) {
        // The list keeps three fifths of the height, the preview takes the rest.
        const int height = split_->height();
        // The second size is what the first leaves over, so that rounding loses no pixel: a height
        // of 501 gives 300 and 201.
        split_->setSizes({height * 3 / 5, height - height * 3 / 5});
    }
    showPreview();
}

void PlanDialog::showPreview() {
    const QModelIndex at = view->currentIndex();
    // While hidden, the pane loads nothing as the user moves through the list; togglePreview calls
    // again once it is shown.
    if (!preview->isVisible() || !at.isValid())
        return;
    preview->showFiles(table_, model->fileAt(at), model->keptCopyAt(at));
}

// Writes the ticked plan and the unticked files to a file of the user's choosing. The dialog stays
// open and the ticks are untouched.
void PlanDialog::save(bool json) {
    if (!dialogs_.saveFileName)
        return;
    // The last name is offered again without its folder and last extension, so that a plan saved
    // as list.v2.csv is offered as list.v2.json for the other format.
    const QString offered = savedName_.isEmpty() ? QStringLiteral("zembra-plan")
                                                 : QFileInfo(savedName_).completeBaseName();
    const std::optional<QString> name = dialogs_.saveFileName(
        this, offered + (json ? QStringLiteral(".json") : QStringLiteral(".csv")));
    if (!name)
        return;
    // Remembered before the write, so a failed attempt still offers the same name next time. A
    // cancelled one has returned above and changes nothing.
    savedName_ = *name;
    const std::vector<int> unticked = model->untickedEntries();
    // The plan as it would go by the default button's way.
    const std::string records =
        planRecords(json ? tools::ReportFormat::Json : tools::ReportFormat::Csv, table_, found_,
                    model->tickedPlan(), unticked, mode_, RemovalAction::Trash);
    try {
        fs::writeWholeFile(QFile::encodeName(*name).toStdString(), records);
    } catch (const EInOutError& e) {
        if (dialogs_.error)
            dialogs_.error(this, decodedText(errorBoxText(e)));
    }
}

// Built anew from the present ticks at each call, so the answer follows any later change.
RemovalPlan PlanDialog::tickedPlan() const {
    return model->tickedPlan();
}

} // namespace zembra::window
