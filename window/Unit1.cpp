#include "Unit1.h"

#include "app_icon.h"
#include "decoded_text.h"
#include "directory_list_box.h"
#include "drive_combo_box.h"
#include "error_text.h"
#include "exclusion_dialog.h"
#include "exclusions.h"
#include "fs.h"
#include "io_error.h"
#include "layout_scaling.h"
#include "options.h"
#include "path_field.h"
#include "progress_bar.h"
#include "report_pane.h"
#include "results_export.h"
#include "run_texts.h"
#include "slots_in_trash.h"
#include "version.h"
#include "window_display.h"
#include "window_run.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStyle>

#include <cerrno>

namespace zembra::window {

namespace {

constexpr QRect kMemoDesign{0, 0, 630, 201};
constexpr QRect kLabelDesign{480, 296, 145, 15};
// The part of the client area that the controls cover; smaller, the client area scrolls.
constexpr QRect kClientDesign{0, 0, 630, 313};

QFont windowFont() {
    QFont font;
    font.setFamilies({QStringLiteral("MS Gothic"), QStringLiteral("ＭＳ ゴシック"),
                      QStringLiteral("IPAGothic"), QStringLiteral("VL Gothic"),
                      QStringLiteral("Noto Sans Mono CJK JP")});
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// A control that takes no text answers its window's mnemonics without Alt, so C alone
// presses 閉じる(C) there; in the path field and the lists C stays a character.
bool isCloseMnemonicKey(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || qobject_cast<QAbstractButton*>(watched) == nullptr)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    return key->key() == Qt::Key_C && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

TForm1::TForm1(QWidget* parent) : QMainWindow(parent), dialogs(platformDialogs()) {
    setWindowTitle(decodedText(kAppTitle));
    setWindowIcon(appIcon());
    setFont(windowFont());
    createClientArea();
    createControls();
    createMenus();
    setHints();
    createTabOrder();
    applyScaling(logicalDpiY());
    resize(kOuterSize);
    move(centredTopLeft(screen()->geometry(), size()));
    connectHandlers();
    showStartDirectory();
    FormInit();
}

TForm1::~TForm1() = default;

void TForm1::createClientArea() {
    scrollArea_ = new QScrollArea(this);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setWidgetResizable(true);
    client_ = new QWidget(scrollArea_);
    scrollArea_->setWidget(client_);
    setCentralWidget(scrollArea_);
}

void TForm1::createControls() {
    const auto place = [this](auto* widget, QRect design) {
        design_.emplace_back(widget, design);
        return widget;
    };
    DriveComboBox1 = place(new DriveComboBox(client_), QRect(0, 0, 161, 21));
    DriveComboBox1->setMounts(DriveComboBox::mountedVolumes());
    DirectoryListBox1 = place(new DirectoryListBox(client_), QRect(0, 24, 161, 177));
    ListBox1 = place(new QListWidget(client_), QRect(160, 0, 470, 201));
    ListBox1->setSelectionMode(QAbstractItemView::SingleSelection);
    Memo1 = place(new ReportPane(client_), kMemoDesign);
    Edit1 = place(new PathField(client_), QRect(0, 208, 297, 23));
    AddButton = place(new QPushButton(QStringLiteral("追加"), client_), QRect(304, 208, 75, 25));
    createCheckMethod();
    SubDirChk = place(new QCheckBox(QStringLiteral("サブディレクトリーも検索する"), client_),
                      QRect(0, 240, 233, 17));
    SubDirChk->setChecked(true);
    DelFlag = place(new QCheckBox(QStringLiteral("消去する"), client_), QRect(240, 240, 89, 17));
    StartBtn = place(new QPushButton(QStringLiteral("Start"), client_), QRect(0, 264, 73, 25));
    Button1 = place(new QPushButton(QStringLiteral("初期化"), client_), QRect(80, 264, 73, 25));
    Button1->setEnabled(false);
    BitBtn1 = place(new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton),
                                    QStringLiteral("閉じる(&C)"), client_),
                    QRect(160, 264, 97, 25));
    ProgressBar1 = place(new ProgressBar(client_), QRect(0, 296, 473, 17));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    Label1 = place(new QLabel(QStringLiteral("0/0"), client_), kLabelDesign);
    Label2 = new QLabel(client_);
    Label2->setFrameShape(QFrame::StyledPanel);
    Label2->hide();
    Label3 = new QLabel(client_);
    Label3->setFrameShape(QFrame::StyledPanel);
    Label3->hide();
}

void TForm1::createCheckMethod() {
    CheckMethod = new QGroupBox(QStringLiteral("Check方法"), client_);
    // The caption sits on the frame's top line, so the frame clears the first button.
    CheckMethod->setStyleSheet(QStringLiteral(
        "QGroupBox { border: 1px solid palette(mid); border-radius: 2px; margin-top: 0.5em; }"
        "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"));
    design_.emplace_back(CheckMethod, QRect(472, 208, 153, 73));
    const auto radio = [this](const char* caption, QRect design) {
        auto* button = new QRadioButton(QString::fromUtf8(caption), CheckMethod);
        design_.emplace_back(button, design);
        return button;
    };
    ChkMtd1 = radio("ファイル名のみ", QRect(8, 16, 129, 17));
    ChkMtd3 = radio("日付もチェック", QRect(8, 32, 137, 17));
    ChkMtd0 = radio("厳密にチェック", QRect(8, 48, 129, 17));
    ChkMtd1->setChecked(true);
    // Tab enters the group at its checked button only, wherever the others stand in the
    // tab order; a click still gives any of them the focus.
    for (QRadioButton* button : checkMethodButtons()) {
        const auto followCheck = [button](bool checked) {
            button->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        };
        followCheck(button->isChecked());
        connect(button, &QRadioButton::toggled, button, followCheck);
    }
}

std::array<QRadioButton*, 3> TForm1::checkMethodButtons() const {
    // In the order the arrow keys go round, which is the order they stand in.
    return {ChkMtd1, ChkMtd3, ChkMtd0};
}

void TForm1::createMenus() {
    MainMenu1 = menuBar();
    FILE1 = MainMenu1->addMenu(QStringLiteral("FILE"));
    KLOG1 = FILE1->addAction(QStringLiteral("LOGの出力"));
    KLOG1->setEnabled(false);
    Exit1 = FILE1->addAction(QStringLiteral("終了"));
    // Acts from the bar itself: it has no drop-down.
    Version1 = MainMenu1->addAction(QStringLiteral("Version"));
    // F10 goes to the menu bar, opening its first menu, as on the original platform. The bar
    // takes the focus meanwhile, so that the arrows go on within it past Version, which has
    // no menu to take them, and never to the control that had the focus (the check mode's
    // buttons, which an arrow would check); leaving the bar gives that control its focus back.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this, &TForm1::enterMenuBar);
    MainMenu1->installEventFilter(this);
    connect(MainMenu1, &QMenuBar::triggered, this, &TForm1::leaveMenuBar);
    Option1 = new OptionsMenu(*MainMenu1);
    // A menu opened with the mouse takes the keys the same way.
    for (QMenu* menu : {FILE1, Option1->menu}) {
        connect(menu, &QMenu::aboutToShow, this, &TForm1::holdMenuBarFocus);
        connect(menu, &QMenu::aboutToHide, this, &TForm1::leaveMenuBarIfDone, Qt::QueuedConnection);
    }
    Results1 = new ResultsExport(*FILE1, Exit1, *this, dialogs);
    for (QAction* option : {Option1->confirm, Option1->trash})
        connect(option, &QAction::toggled, this,
                [this] { Results1->optionsChanged(tellsRunEnd()); });
    showComparisonByContents();
    connect(Option1->contents, &QAction::toggled, this, &TForm1::showComparisonByContents);
    connect(ChkMtd0, &QRadioButton::toggled, this, &TForm1::showComparisonByContents);
}

// The buttons keep their texts; the frame names the mode that Start runs: it says that
// 厳密にチェック compares by contents only while that is the mode checked.
void TForm1::showComparisonByContents() {
    const bool on = checkMode() == CheckMode::Content;
    CheckMethod->setTitle(on ? QStringLiteral("Check方法 (内容)") : QStringLiteral("Check方法"));
    CheckMethod->setToolTip(Option1->compareContents()
                                ? QStringLiteral("厳密にチェックは名前が違っても内容で比べます")
                                : QString());
}

void TForm1::setHints() {
    ListBox1->setToolTip(QStringLiteral("ダブルクリックで選択から外します"));
    AddButton->setToolTip(QStringLiteral("チェックするディレクトリーの追加です"));
    ChkMtd1->setToolTip(QStringLiteral("ファイル名だけでチェックします"));
    ChkMtd3->setToolTip(QStringLiteral("日付とサイズのチェックをします"));
    ChkMtd0->setToolTip(QStringLiteral("ファイルの内容までチェックします。日付は見ません"));
    SubDirChk->setToolTip(QStringLiteral("階層下のディレクトリーも検索します"));
    DelFlag->setToolTip(QStringLiteral("選択時にチェックしておくとファイルを消去します"));
    StartBtn->setToolTip(QStringLiteral("検索の開始"));
    Button1->setToolTip(QStringLiteral("もう一度初期化する"));
    BitBtn1->setToolTip(QStringLiteral("プログラムを終了します"));
}

void TForm1::createTabOrder() {
    QWidget* const chain[] = {
        DirectoryListBox1, DriveComboBox1, ListBox1,  Memo1,   DelFlag, Edit1,   AddButton,
        StartBtn,          BitBtn1,        SubDirChk, ChkMtd3, ChkMtd0, ChkMtd1, Button1};
    for (std::size_t i = 1; i < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    // The first control in tab order has the focus when the window first becomes active.
    DirectoryListBox1->setFocus();
}

void TForm1::applyScaling(int logicalDpi) {
    QFont font = this->font();
    font.setPixelSize(fontPixelHeight(logicalDpi));
    setFont(font);
    FILE1->setFont(font);
    const int measured = QFontMetrics(font).height();
    for (const auto& [widget, design] : design_)
        widget->setGeometry(scaleRect(design, measured));
    Label1->adjustSize();
    memoHeight_ = scaleRect(kMemoDesign, measured).height();
    listDesign_ = ListBox1->geometry();
    client_->setMinimumSize(scaleRect(kClientDesign, measured).size());
    fitMemoToClient();
    fitListToExclusions();
}

// The summary takes the list's last row, in the list's place.
void TForm1::fitListToExclusions() {
    const int note = Label3->text().isEmpty() ? 0 : Label3->sizeHint().height();
    ListBox1->setGeometry(listDesign_.adjusted(0, 0, 0, -note));
    Label3->setGeometry(listDesign_.left(), listDesign_.bottom() + 1 - note, listDesign_.width(),
                        note);
}

void TForm1::showExclusions() {
    Exclusions exclusions;
    const bool sound = !Option1->unreadable() && !Option1->exclusions(exclusions);
    Label3->setText(sound ? exclusionSummary(exclusions) : QString());
    Label3->setToolTip(Label3->text());
    Label3->setVisible(!ListBox1->isHidden() && !Label3->text().isEmpty());
    fitListToExclusions();
}

void TForm1::fitMemoToClient() {
    // The note takes the report's last row, in the report's band.
    const int note = Label2->isHidden() ? 0 : Label2->sizeHint().height();
    Memo1->setGeometry(0, 0, client_->width(), memoHeight_ - note);
    Label2->setGeometry(0, memoHeight_ - note, client_->width(), note);
}

bool TForm1::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    if (!frameFitted_ && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        fitFrameToOuterSize();
    return handled;
}

void TForm1::fitFrameToOuterSize() {
    // The outer size is the frame's, which the window manager draws only once the window is
    // shown; until then the frame is the window. Once it is known, the client area gives
    // way to it and the frame is centred, once: later the window is the user's to move.
    const QSize frame = frameGeometry().size() - size();
    if (frame.isNull())
        return;
    frameFitted_ = true;
    resize(kOuterSize - frame);
    move(centredTopLeft(screen()->geometry(), kOuterSize));
}

bool TForm1::pressCloseOnKeyC(QObject* watched, QEvent* event) {
    if (!isCloseMnemonicKey(watched, event))
        return false;
    BitBtn1->animateClick();
    return true;
}

bool TForm1::pressesCloseButton(QObject* watched, QEvent* event) const {
    if (watched == BitBtn1 && event->type() == QEvent::Shortcut)
        return true;
    if (watched == BitBtn1 && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        return mouse->button() == Qt::LeftButton &&
               BitBtn1->rect().contains(mouse->position().toPoint());
    }
    return isCloseMnemonicKey(watched, event);
}

bool TForm1::checkNextOnArrow(QObject* watched, QEvent* event) {
    // An arrow key moves round the group and checks the button it moves to, so that the
    // focused button is always the mode Start runs.
    if (event->type() != QEvent::KeyPress)
        return false;
    const std::array<QRadioButton*, 3> buttons = checkMethodButtons();
    const auto* at = std::find(buttons.begin(), buttons.end(), watched);
    if (at == buttons.end())
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    int step = 0;
    if (key == Qt::Key_Down || key == Qt::Key_Right)
        step = 1;
    else if (key == Qt::Key_Up || key == Qt::Key_Left)
        step = static_cast<int>(buttons.size()) - 1;
    else
        return false;
    QRadioButton* next =
        buttons[(static_cast<std::size_t>(at - buttons.begin()) + static_cast<std::size_t>(step)) %
                buttons.size()];
    next->setChecked(true);
    next->setFocus(step == 1 ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

void TForm1::enterMenuBar() {
    holdMenuBarFocus();
    MainMenu1->setActiveAction(FILE1->menuAction());
}

void TForm1::holdMenuBarFocus() {
    QWidget* focus = QApplication::focusWidget();
    if (focus == MainMenu1 || (focus != nullptr && focus->window() != this))
        return;
    focusBeforeMenu_ = focus;
    MainMenu1->setFocus(Qt::MenuBarFocusReason);
}

// Once no menu is open and nothing of the bar is highlighted, the keys go back.
void TForm1::leaveMenuBarIfDone() {
    if (MainMenu1->activeAction() == nullptr && QApplication::activePopupWidget() == nullptr)
        leaveMenuBar();
}

void TForm1::leaveMenuBar() {
    MainMenu1->setActiveAction(nullptr);
    if (QApplication::focusWidget() == MainMenu1 && focusBeforeMenu_ != nullptr)
        focusBeforeMenu_->setFocus(Qt::MenuBarFocusReason);
    focusBeforeMenu_ = nullptr;
}

// The bar's keys while it has the focus: Escape leaves it, Enter presses Version.
bool TForm1::menuBarKey(QObject* watched, QEvent* event) {
    if (watched != MainMenu1 || event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Escape) {
        leaveMenuBar();
        return true;
    }
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    if (enter && MainMenu1->activeAction() == Version1) {
        leaveMenuBar();
        Version1->trigger();
        return true;
    }
    return false;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (pressCloseOnKeyC(watched, event) || checkNextOnArrow(watched, event) ||
        menuBarKey(watched, event))
        return true;
    // Given elsewhere, the focus is the user's again; a menu of the bar only borrows it.
    if (watched == MainMenu1 && event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
        focusBeforeMenu_ = nullptr;
    if (watched == client_ && event->type() == QEvent::Resize)
        fitMemoToClient();
    if (watched == ListBox1->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        // The press before it has already selected the line under the pointer.
        DelSel();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::connectHandlers() {
    client_->installEventFilter(this);
    ListBox1->viewport()->installEventFilter(this);
    for (QAbstractButton* button : client_->findChildren<QAbstractButton*>())
        button->installEventFilter(this);
    connect(DriveComboBox1, &QComboBox::activated, this, &TForm1::DriveSel);
    connect(DirectoryListBox1, &DirectoryListBox::directoryChanged, this, &TForm1::DirSet);
    connect(DirectoryListBox1, &DirectoryListBox::openFailed, this,
            [this](const QString& message) { dialogs.error(this, message); });
    connect(AddButton, &QPushButton::clicked, this, &TForm1::AddButtonClick);
    connect(StartBtn, &QPushButton::clicked, this, &TForm1::StartBtnClick);
    connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
    connect(BitBtn1, &QPushButton::clicked, this, &QWidget::close);
    connect(Version1, &QAction::triggered, this, &TForm1::Version1Click);
    connect(Exit1, &QAction::triggered, this, &TForm1::Exit1Click);
    connect(KLOG1, &QAction::triggered, this, &TForm1::KLOG1Click);
    connect(Option1, &OptionsMenu::exclusionsChanged, this, &TForm1::showExclusions);
    connect(Option1, &OptionsMenu::storeFailed, this,
            [this](const QString& message) { dialogs.error(this, message); });
}

void TForm1::showStartDirectory() {
    // The process's current directory, or the root when that cannot be opened.
    for (const char* start : {".", "/"}) {
        try {
            DirectoryListBox1->setDirectory(start);
            return;
        } catch (const EInOutError&) {
        }
    }
}

void TForm1::FormInit() {
    InitSearch();
}

void TForm1::InitSearch() {
    // The last run's records read the table: they go before it.
    Results1->forget();
    searchSet_.clear();
    // A table of millions of files is given back in pieces, the window painting between them.
    fileTable_.clear([] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
    Edit1->setPath(DirectoryListBox1->Directory());
    Memo1->clearReport();
    ListBox1->clear();
    showSetUpView();
    stoppedLine_.clear();
    Button1->setEnabled(false);
    KLOG1->setEnabled(false);
    ProgressBar1->setValue(0);
    setAutoSizeText(*Label1, QStringLiteral("0/0"));
}

void TForm1::DriveSel() {
    if (DriveComboBox1->shows(DirectoryListBox1->Directory()))
        return;
    try {
        DirectoryListBox1->setDirectory(DriveComboBox1->directoryToShow());
    } catch (const EInOutError& e) {
        dialogs.error(this, decodedText(errorBoxText(e)));
    }
}

void TForm1::DirSet() {
    Edit1->setPath(DirectoryListBox1->Directory());
    DriveComboBox1->followDirectory(DirectoryListBox1->Directory());
}

void TForm1::showSetUpView() {
    // A stop told in the caption is the report's; it goes with it.
    if (!stoppedLine_.empty())
        setWindowTitle(decodedText(kAppTitle));
    Memo1->hide();
    showNote(QString());
    ListBox1->show();
    showExclusions();
    DriveComboBox1->show();
    DirectoryListBox1->show();
}

void TForm1::AddButtonClick() {
    // A relative path means what it names now: the list may show another directory by Start.
    const std::string path = fs::anchoredPath(DirectoryListBox1->Directory(), Edit1->path());
    // After a run the report covers the registered directories: a directory is never
    // registered, to be scanned and deleted from by the next Start, out of sight. The set-up
    // view comes back with the set as it stands; the report stays for the log export.
    if (!path.empty() && ListBox1->isHidden())
        showSetUpView();
    switch (searchSet_.add(path, DelFlag->isChecked(), SubDirChk->isChecked())) {
    case SearchSet::AddResult::EmptyPath:
        return;
    case SearchSet::AddResult::SetFull:
        dialogs.message(this, decodedText(kSetLimitMessage));
        return;
    case SearchSet::AddResult::Added:
        DelFlag->setChecked(false);
        // A wrong registration can be taken back all at once, before any run too.
        Button1->setEnabled(true);
        ListBox1->addItem(decodedText(searchSet_.listLine(searchSet_.DirCount - 1)));
        ListBox1->scrollToBottom();
        return;
    }
}

void TForm1::DelSel() {
    for (int a = 0; a < searchSet_.DirCount && a < ListBox1->count(); ++a) {
        if (ListBox1->item(a)->isSelected()) {
            delete ListBox1->takeItem(a);
            searchSet_.remove(a);
            return;
        }
    }
}

CheckMode TForm1::checkMode() const {
    if (ChkMtd3->isChecked())
        return CheckMode::Date;
    if (ChkMtd0->isChecked())
        return Option1->compareContents() ? CheckMode::Content : CheckMode::Strict;
    return CheckMode::Name;
}

RunOptions TForm1::runOptions() const {
    return {checkMode(), Option1->useTrash() ? RemovalAction::Trash : RemovalAction::Delete};
}

void TForm1::StartBtnClick() {
    if (running())
        return;
    if (searchSet_.DirCount < 1) {
        dialogs.message(this, decodedText(kNoDirectoryMessage));
        return;
    }
    if (const auto inTrash = firstSlotInTrash(searchSet_, DirectoryListBox1->Directory())) {
        dialogs.error(this, decodedText(inTrashText(inTrash->path)));
        return;
    }
    if (const auto unread = Option1->unreadable()) {
        dialogs.message(this, *unread);
        return;
    }
    if (const auto wrong = Option1->exclusions(searchSet_.exclusions)) {
        dialogs.message(this, *wrong);
        return;
    }
    ListBox1->hide();
    Label3->hide();
    DriveComboBox1->hide();
    DirectoryListBox1->hide();
    Memo1->clearReport();
    Memo1->show();
    showNote(QString());
    stoppedLine_.clear();
    Results1->forget();
    run_ = std::make_unique<WindowRun>(
        *this,
        [this](QObject* watched, QEvent* event) { return pressesCloseButton(watched, event); },
        searchSet_, fileTable_, runOptions(), DirectoryListBox1->Directory(),
        Option1->confirmBeforeRemoval(), wrapRunDisplay);
    // Queued: the run's own slot has returned before the window takes it away.
    connect(run_.get(), &WindowRun::ended, this, &TForm1::endRun, Qt::QueuedConnection);
    run_->start();
}

void TForm1::showRunProgress() {
    if (run_ != nullptr)
        run_->showProgress();
}

void TForm1::endRun() {
    const std::unique_ptr<WindowRun> run = std::move(run_);
    const WindowRun::Outcome& outcome = run->outcome();
    const bool failed = outcome.end == WindowRun::End::Failed;
    // Whatever a stopped run was doing, it is no longer searching.
    if (outcome.end == WindowRun::End::Stopped)
        setWindowTitle(decodedText(kAppTitle));
    if (tellsRunEnd())
        showRunEnd(*run);
    // After an error, a way back to set-up; the partial report is not exported. A stopped
    // run ends as a completed one does.
    Button1->setEnabled(true);
    KLOG1->setEnabled(!failed);
    if (quitting_) {
        // Nobody is there to answer a box: what it would say is in the kept report.
        quitNow();
        return;
    }
    if (failed) {
        if (outcome.error->code() == ENOMEM)
            fileTable_.release();
        dialogs.error(this, decodedText(errorBoxText(*outcome.error)));
    }
    Results1->runEnded(run->review().records(), outcome, tellsRunEnd());
    if (const QString stayed = run->review().stayedMessage(); !stayed.isEmpty())
        dialogs.message(this, stayed);
    emit runEnded();
}

void TForm1::Button1Click() {
    InitSearch();
}

void TForm1::Version1Click() {
    dialogs.message(this, QStringLiteral("ZEMBRA Ver ") + decodedText(kVersion));
}

void TForm1::Exit1Click() {
    QCoreApplication::quit();
}

void TForm1::endOnSignal() {
    quitting_ = true;
    if (running())
        run_->stopWithoutQuestion();
    else
        quitNow();
}

void TForm1::quitNow() {
    close();
    QCoreApplication::quit();
}

bool TForm1::tellsRunEnd() const {
    return Option1->confirmBeforeRemoval() || Option1->useTrash();
}

// The caption names a stop and where it came; after an error it is the application's title
// again, as after any run, not the scan's count where the error came.
void TForm1::showRunEnd(WindowRun& run) {
    const WindowRun::Outcome& outcome = run.outcome();
    const QString told = run.endText();
    setWindowTitle(
        outcome.end == WindowRun::End::Stopped
            ? QStringLiteral("%1 %2").arg(decodedText(kAppTitle), stoppedText(outcome.stage))
            : decodedText(kAppTitle));
    if (outcome.end == WindowRun::End::Stopped) {
        stoppedLine_ = told.toStdString();
        run.keepLastLine(stoppedLine_);
    }
    // Where the copy of the report is kept: the pane goes with 初期化 and the window.
    const QString kept = run.keptText();
    showNote(kept.isEmpty() || told.isEmpty() ? told + kept : told + QStringLiteral("。") + kept);
}

void TForm1::showNote(const QString& text) {
    Label2->setText(text);
    Label2->setToolTip(text);
    Label2->setVisible(!text.isEmpty());
    fitMemoToClient();
}

void TForm1::KLOG1Click() {
    try {
        if (stoppedLine_.empty()) {
            exportLog(SaveDialog1, this, Memo1->reportBytes(), tellsRunEnd());
            return;
        }
        // A stopped run's log says so in its last line.
        std::string bytes(Memo1->reportBytes());
        bytes.append(stoppedLine_).append(kLineEnd);
        exportLog(SaveDialog1, this, bytes, tellsRunEnd());
    } catch (const EInOutError& e) {
        dialogs.error(this, decodedText(errorBoxText(e)));
    }
}

} // namespace zembra::window
