// The window outside a run: start-up state, registration and removal, the boxes, the drive
// selector and directory list, and the layout.

#include "layout_scaling.h"
#include "options.h"
#include "tree_fixture.h"
#include "window_test_support.h"

#include <QAbstractProxyModel>
#include <QCheckBox>
#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <iterator>
#include <string_view>

#include <sys/wait.h>
#include <unistd.h>

using zembra::test::DialogRecorder;
using zembra::test::qs;
using zembra::window::TForm1;

namespace {

// Gives the texts from top to bottom. Compared with slotLines() it shows that the list on screen
// and the set behind it agree in order, flags and paths.
QStringList listLines(const QListWidget& list) {
    QStringList lines;
    for (int i = 0; i < list.count(); ++i)
        lines.append(list.item(i)->text());
    return lines;
}

// Renders each slot of the search set as the line it should have in the list, without looking at
// the list itself. When the result equals listLines(), row k of the list stands for slot k, and a
// removal by row hits the right slot.
QStringList slotLines(const TForm1& form) {
    QStringList lines;
    for (int k = 0; k < form.searchSet().DirCount; ++k)
        lines.append(qs(form.searchSet().listLine(k)));
    return lines;
}

// The given widgets in the order the focus chain visits them, from the first one on.
QList<QWidget*> focusOrder(const QList<QWidget*>& widgets) {
    // The focus chain is a ring, so the walk ends when it comes back to the first widget.
    // `widgets` must not be empty, because constFirst() needs an element.
    QList<QWidget*> order{widgets.constFirst()};
    for (QWidget* w = widgets.constFirst()->nextInFocusChain(); w != widgets.constFirst();
         w = w->nextInFocusChain()) {
        // The chain also passes widgets that the caller did not name, such as containers; these
        // are skipped, so the result tells only the relative order of the given ones.
        if (widgets.contains(w) && !order.contains(w))
            order.append(w);
    }
    return order;
}

// Finds the first row whose text matches exactly, or -1 when there is none. A registered line
// therefore has to be asked for with its flag columns, as in "        /dir5".
int rowOf(const QListWidget& list, const QString& text) {
    for (int i = 0; i < list.count(); ++i) {
        if (list.item(i)->text() == text)
            return i;
    }
    return -1;
}

// The controls a key can be given to, by their component names.
QWidget* control(const TForm1& form, const QString& name) {
    // The table is built anew for each form, because the pointers belong to that form. A name that
    // is not listed gives nullptr, which the tests use without checking, so a data row that names
    // another control needs an entry here first.
    const std::pair<QString, QWidget*> controls[] = {
        {"Edit1", form.Edit1},         {"ListBox1", form.ListBox1}, {"StartBtn", form.StartBtn},
        {"SubDirChk", form.SubDirChk}, {"ChkMtd0", form.ChkMtd0},   {"ChkMtd1", form.ChkMtd1},
        {"ChkMtd3", form.ChkMtd3},     {"Button1", form.Button1},
    };
    for (const auto& [component, widget] : controls) {
        if (component == name)
            return widget;
    }
    return nullptr;
}

// Gives the line edit the keys of `steps`: "End", "Home", "Delete", "Backspace" and
// "Undo" as keys, anything else typed as text.
void edit(QLineEdit& field, const QStringList& steps) {
    // These names are reserved words of the step list: a step spelled "End" presses the key and
    // cannot be typed as text. Undo is Ctrl+Z, the one entry that carries a modifier, hence a key
    // combination as the value type.
    const std::pair<QString, QKeyCombination> keys[] = {
        {"End", Qt::Key_End},
        {"Home", Qt::Key_Home},
        {"Delete", Qt::Key_Delete},
        {"Backspace", Qt::Key_Backspace},
        {"Undo", Qt::ControlModifier | Qt::Key_Z},
    };
    for (const QString& step : steps) {
        // A step matches only as a whole. "/innex" is not in the table and is typed letter by
        // letter, while "Backspace" is found and pressed once, which leaves "/inne".
        const auto* key = std::find_if(std::begin(keys), std::end(keys),
                                       [&step](const auto& k) { return k.first == step; });
        if (key == std::end(keys))
            QTest::keyClicks(&field, step);
        else
            QTest::keyClick(&field, key->second.key(), key->second.keyboardModifiers());
    }
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and feeds a test the rows of
// the slot with the same name plus "_data". The tests that need a window build their own, so what
// can pass from one test to the next is the stored settings; a test that changes an option puts it
// back.
class MainWindowTest : public QObject {
    Q_OBJECT

  private slots:
    void startsInSetUpStateAsDesigned();
    void registrationLineCarriesFlags_data();
    void registrationLineCarriesFlags();
    void doubleClickRemovesSelectedSlotOnly_data();
    void doubleClickRemovesSelectedSlotOnly();
    void seventeenthRegistrationIsRefusedUntilOneIsRemoved();
    void startWithoutDirectoryOnlyShowsMessage();
    void startWithADirectoryInATrashShowsTheErrorBox();
    void aLeftoverOfAnEndedRunIsToldAfterTheRun();
    void versionShowsNumber();
    void optionsAreOnUntilTurnedOffAndRemembered();
    void checkMethodCaptionNamesTheModeThatRuns_data();
    void checkMethodCaptionNamesTheModeThatRuns();
    void registeredLineIsScrolledIntoView();
    void checkMethodKeysAsOnTheOriginalPlatform_data();
    void checkMethodKeysAsOnTheOriginalPlatform();
    void f10OpensTheFileMenu();
    void menuKeysNeverReachTheCheckMode_data();
    void menuKeysNeverReachTheCheckMode();
    void progressBarWithoutStepsIsEmptyNotBusy();
    void closeButtonClosesWindow_data();
    void closeButtonClosesWindow();
    void exitEndsTheEventLoopWithoutAQuestion();
    void boxesHaveOneOkThatEnterAndEscPress_data();
    void boxesHaveOneOkThatEnterAndEscPress();
    void saveDialogAsksNothingAndAddsNoExtension();
    void qtsOwnTextsAreJapanese();
    void directoryListOpensOnDoubleClickOrEnterOnly();
    void directoryThatCannotBeOpenedChangesNothing();
    void pathFieldKeepsBytesAroundAnEdit_data();
    void pathFieldKeepsBytesAroundAnEdit();
    void pickingMountMovesListToDirectoryLastShownThere();
    void scaleRectScalesEdges_data();
    void scaleRectScalesEdges();
    void layoutFollowsScreenDpi_data();
    void layoutFollowsScreenDpi();
    void clientAreaScrollsAndPaneFollowsWidth();
};

// Pins the state before any user action: geometry, visibility, captions, hints and tab order. The
// literals are the expected design, so a deliberate change in the window has to be made here too.
void MainWindowTest::startsInSetUpStateAsDesigned() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));

    QCOMPARE(form.windowTitle(), QStringLiteral("ZEMBRA"));
    // The outer size is the frame's, and the frame is centred.
    QCOMPARE(form.frameGeometry().size(), QSize(638, 362));
    // The position is half of what the frame leaves free on the screen. On a screen of 800 by 600
    // that is (162 / 2, 238 / 2) = (81, 119).
    const QRect screen = form.screen()->geometry();
    QCOMPARE(form.pos(), QPoint((screen.width() - 638) / 2, (screen.height() - 362) / 2));

    // The lists show, the pane is hidden and holds nothing at all.
    QVERIFY(form.DriveComboBox1->isVisible());
    QVERIFY(form.DirectoryListBox1->isVisible());
    QVERIFY(form.ListBox1->isVisible());
    QCOMPARE(form.ListBox1->count(), 0);
    QVERIFY(form.Memo1->isHidden());
    QVERIFY(form.Memo1->lineCount() == 0);
    QVERIFY(form.Memo1->reportBytes().empty());
    QVERIFY(form.Memo1->isReadOnly());

    // The directory list, the path field and the drive selector must all start at the process's
    // working directory. The physical path is used so that a symbolic link on the way there does
    // not make the strings differ.
    const std::string cwd = zembra::test::physicalCurrentDirectory();
    QCOMPARE(form.DirectoryListBox1->Directory(), cwd);
    QCOMPARE(form.Edit1->text(), qs(cwd));
    QCOMPARE(form.DriveComboBox1->shows(cwd), true);

    const std::pair<QAbstractButton*, QString> captions[] = {
        {form.AddButton, QStringLiteral("追加")},
        {form.ChkMtd1, QStringLiteral("ファイル名のみ")},
        {form.ChkMtd3, QStringLiteral("日付もチェック")},
        {form.ChkMtd0, QStringLiteral("厳密にチェック")},
        {form.SubDirChk, QStringLiteral("サブディレクトリーも検索する")},
        {form.DelFlag, QStringLiteral("消去する")},
        {form.StartBtn, QStringLiteral("Start")},
        {form.Button1, QStringLiteral("初期化")},
        {form.BitBtn1, QStringLiteral("閉じる(&C)")},
    };
    for (const auto& [button, caption] : captions) {
        QCOMPARE(button->text(), caption);
        QVERIFY(button->isVisible());
        // Every button in the table is enabled except 初期化, which has nothing to take back while no
        // directory is registered.
        QCOMPARE(button->isEnabled(), button != form.Button1);
    }
    QCOMPARE(form.CheckMethod->title(), QStringLiteral("Check方法"));
    QVERIFY(form.ChkMtd1->isChecked());
    QVERIFY(!form.ChkMtd3->isChecked() && !form.ChkMtd0->isChecked());
    QVERIFY(form.SubDirChk->isChecked());
    QVERIFY(!form.DelFlag->isChecked());
    QCOMPARE(form.Label1->text(), QStringLiteral("0/0"));
    QCOMPARE(form.ProgressBar1->value(), 0);
    QCOMPARE(form.ProgressBar1->maximum(), 100);

    QCOMPARE(form.FILE1->title(), QStringLiteral("FILE"));
    QCOMPARE(form.FILE1->actions(), (QList<QAction*>{form.KLOG1, form.Exit1}));
    QCOMPARE(form.KLOG1->text(), QStringLiteral("LOGの出力"));
    QVERIFY(!form.KLOG1->isEnabled());
    QCOMPARE(form.Exit1->text(), QStringLiteral("終了"));
    QCOMPARE(form.MainMenu1->actions(), (QList<QAction*>{form.FILE1->menuAction(), form.Version1,
                                                         form.Option1->menu->menuAction()}));
    QCOMPARE(form.Version1->text(), QStringLiteral("Version"));
    QVERIFY(form.Version1->menu() == nullptr);

    const std::pair<QWidget*, QString> hints[] = {
        {form.ListBox1, QStringLiteral("ダブルクリックで選択から外します")},
        {form.AddButton, QStringLiteral("チェックするディレクトリーの追加です")},
        {form.ChkMtd1, QStringLiteral("ファイル名だけでチェックします")},
        {form.ChkMtd3, QStringLiteral("日付とサイズのチェックをします")},
        {form.ChkMtd0, QStringLiteral("ファイルの内容までチェックします。日付は見ません")},
        {form.SubDirChk, QStringLiteral("階層下のディレクトリーも検索します")},
        {form.DelFlag, QStringLiteral("選択時にチェックしておくとファイルを消去します")},
        {form.StartBtn, QStringLiteral("検索の開始")},
        {form.Button1, QStringLiteral("もう一度初期化する")},
        {form.BitBtn1, QStringLiteral("プログラムを終了します")},
    };
    for (const auto& [widget, hint] : hints)
        QCOMPARE(widget->toolTip(), hint);
    // These three must stay without a hint. The casts give the braced list one common element
    // type, since the pointers are of different classes.
    for (QWidget* bare : {static_cast<QWidget*>(form.Edit1), static_cast<QWidget*>(form.Memo1),
                          static_cast<QWidget*>(form.DirectoryListBox1)})
        QVERIFY(bare->toolTip().isEmpty());

    // Tab order as designed, the radio buttons in their group's own order.
    const QList<QWidget*> chain = {
        form.DirectoryListBox1, form.DriveComboBox1, form.ListBox1,  form.Memo1,
        form.DelFlag,           form.Edit1,          form.AddButton, form.StartBtn,
        form.BitBtn1,           form.SubDirChk,      form.ChkMtd3,   form.ChkMtd0,
        form.ChkMtd1,           form.Button1};
    // The radio buttons stand in the chain as ChkMtd3, ChkMtd0, ChkMtd1, which is not the order in
    // which the arrow keys visit them. checkMethodKeysAsOnTheOriginalPlatform() covers what the
    // keys make of this order.
    QCOMPARE(focusOrder(chain), chain);
    form.activateWindow();
    // QApplication::focusWidget() names a widget only while one of the application's windows is
    // active, so the wait has to come before the check of the first focus.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.DirectoryListBox1);
}

void MainWindowTest::registrationLineCarriesFlags_data() {
    QTest::addColumn<bool>("del");
    QTest::addColumn<bool>("sub");
    QTest::addColumn<QString>("line");
    // A line has two flag columns of four characters each, then the path. A flag that is off
    // leaves its four characters blank, so the path starts at column 8 in all four rows.
    QTest::newRow("delete and subdirectories") << true << true << "Del Sub /data/a";
    QTest::newRow("delete only") << true << false << "Del     /data/a";
    QTest::newRow("subdirectories only") << false << true << "    Sub /data/a";
    QTest::newRow("neither") << false << false << "        /data/a";
}

void MainWindowTest::registrationLineCarriesFlags() {
    QFETCH(bool, del);
    QFETCH(bool, sub);
    QFETCH(QString, line);
    TForm1 form;
    DialogRecorder boxes(form);

    // Nothing checks the path when it is registered; pressing twice registers it twice.
    zembra::test::registerDirectory(form, "/data/a", del, sub);
    QCOMPARE(listLines(*form.ListBox1), QStringList{line});
    // Registering unticks 消去する but leaves the subdirectory box and the path as they were. A second
    // press therefore registers the same directory again, this time without deletion.
    QVERIFY(!form.DelFlag->isChecked());
    QCOMPARE(form.SubDirChk->isChecked(), sub);
    QCOMPARE(form.Edit1->text(), QStringLiteral("/data/a"));

    QTest::mouseClick(form.AddButton, Qt::LeftButton);
    // The first four characters are the delete column, so replacing them with blanks gives the
    // expected second line: "Del Sub /data/a" becomes "    Sub /data/a".
    const QString second = QStringLiteral("    ") + line.mid(4);
    QCOMPARE(listLines(*form.ListBox1), (QStringList{line, second}));
    QCOMPARE(slotLines(form), listLines(*form.ListBox1));

    // An empty path field registers nothing and says nothing.
    form.Edit1->clear();
    QTest::mouseClick(form.AddButton, Qt::LeftButton);
    QCOMPARE(form.ListBox1->count(), 2);
    QVERIFY(boxes.silent());
}

void MainWindowTest::doubleClickRemovesSelectedSlotOnly_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("left");
    // The three slots differ in their flags as well as in their paths. If a removal moved the
    // paths up but left the flags behind, the remaining lines would not match these.
    QTest::newRow("first") << 0 << QStringList{"Del     /b", "    Sub /c"};
    QTest::newRow("middle") << 1 << QStringList{"        /a", "    Sub /c"};
    QTest::newRow("last") << 2 << QStringList{"        /a", "Del     /b"};
}

void MainWindowTest::doubleClickRemovesSelectedSlotOnly() {
    QFETCH(int, row);
    QFETCH(QStringList, left);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    zembra::test::registerDirectory(form, "/a", false, false);
    zembra::test::registerDirectory(form, "/b", true, false);
    zembra::test::registerDirectory(form, "/c", false, true);

    // A double-click below the lines with nothing selected removes nothing.
    const QPoint below(5, form.ListBox1->viewport()->height() - 3);
    QTest::mouseDClick(form.ListBox1->viewport(), Qt::LeftButton, {}, below);
    QCOMPARE(form.searchSet().DirCount, 3);

    zembra::test::doubleClickRow(*form.ListBox1, row);
    QCOMPARE(listLines(*form.ListBox1), left);
    // The set has to lose the same slot as the list; checking the list alone would miss a removal
    // that updated only the screen.
    QCOMPARE(slotLines(form), left);
}

// The set holds 16 directories. The test fills it, has the next one refused, frees one slot and
// uses it again, and finally empties the set with 初期化.
void MainWindowTest::seventeenthRegistrationIsRefusedUntilOneIsRemoved() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DialogRecorder boxes(form);
    // Even numbers are registered with subdirectories and odd ones without, so "/dir5" reads "
    // /dir5" in the list, the text looked for after its removal below.
    for (int i = 0; i < 16; ++i)
        zembra::test::registerDirectory(form, "/dir" + std::to_string(i), false, i % 2 == 0);
    QCOMPARE(form.searchSet().DirCount, 16);
    QVERIFY(boxes.silent());

    // Refused with both check boxes ticked: neither changes, nor the set or the list.
    zembra::test::setChecked(*form.DelFlag, true);
    zembra::test::setChecked(*form.SubDirChk, true);
    form.Edit1->setText(QStringLiteral("/dir16"));
    // Taken before the refused press, so the comparison afterwards covers all sixteen lines and
    // not just their number.
    const QStringList before = listLines(*form.ListBox1);
    QTest::mouseClick(form.AddButton, Qt::LeftButton);
    QCOMPARE(boxes.messages, QStringList{QStringLiteral("ディレクトリーのセット限界です！")});
    QCOMPARE(form.searchSet().DirCount, 16);
    QCOMPARE(listLines(*form.ListBox1), before);
    QVERIFY(form.DelFlag->isChecked());
    QVERIFY(form.SubDirChk->isChecked());

    // An empty field with a full set is silent.
    form.Edit1->clear();
    QTest::mouseClick(form.AddButton, Qt::LeftButton);
    // The count is still 1 from the refusal above: the empty field is dealt with before the full
    // set is complained about.
    QCOMPARE(boxes.messages.size(), 1);

    // Removing row 5 moves the later lines up by one, so the new directory lands in the last row,
    // 15. Both boxes are still ticked from the refused attempt, which is why the line reads "Del
    // Sub /dir16".
    zembra::test::doubleClickRow(*form.ListBox1, 5);
    form.Edit1->setText(QStringLiteral("/dir16"));
    QTest::mouseClick(form.AddButton, Qt::LeftButton);
    QCOMPARE(boxes.messages.size(), 1);
    QCOMPARE(form.searchSet().DirCount, 16);
    QCOMPARE(form.ListBox1->item(15)->text(), QStringLiteral("Del Sub /dir16"));
    QCOMPARE(rowOf(*form.ListBox1, QStringLiteral("        /dir5")), -1);
    QCOMPARE(slotLines(form), listLines(*form.ListBox1));

    // 初期化 takes them all back at once, before any run too.
    QVERIFY(form.Button1->isEnabled());
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.searchSet().DirCount, 0);
    QCOMPARE(form.ListBox1->count(), 0);
    // With the set empty again there is nothing left to take back, so the button switches itself
    // off.
    QVERIFY(!form.Button1->isEnabled());
}

// Start with an empty set must stop at the message: the lists stay on show, the report pane stays
// hidden, and 初期化 stays disabled because nothing was begun.
void MainWindowTest::startWithoutDirectoryOnlyShowsMessage() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DialogRecorder boxes(form);
    zembra::test::clickStart(form);
    QCOMPARE(boxes.messages, QStringList{QStringLiteral("ディレクトリーが設定されていません！")});
    QVERIFY(boxes.errors.isEmpty());
    QVERIFY(form.ListBox1->isVisible());
    QVERIFY(form.DirectoryListBox1->isVisible());
    QVERIFY(form.Memo1->isHidden());
    QVERIFY(!form.Button1->isEnabled());
    QCOMPARE(form.windowTitle(), QStringLiteral("ZEMBRA"));
}

// What lies in a trash is never scanned: Start refuses it before anything is read.
void MainWindowTest::startWithADirectoryInATrashShowsTheErrorBox() {
    // Both files have the same name and contents and the trash directory is registered for
    // deletion. Had the scan gone ahead, the copy in the trash would be a candidate for removal,
    // so its survival at the end shows that nothing ran. The trash lies in the test's own tree.
    zembra::test::TempDir tree;
    zembra::test::makeTree(tree.path(),
                           {{"K/x", "same"}, {"h/.local/share/Trash/files/x", "same"}});
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DialogRecorder boxes(form);
    zembra::test::registerDirectory(form, tree / "K", false, false);
    zembra::test::registerDirectory(form, tree / "h/.local/share/Trash/files", true, false);
    zembra::test::clickStart(form);
    QCOMPARE(boxes.errors, QStringList{"ごみ箱の中のディレクトリーは検索できません！\n" +
                                       qs(tree / "h/.local/share/Trash/files")});
    QVERIFY(boxes.messages.isEmpty());
    QVERIFY(form.ListBox1->isVisible());
    QVERIFY(form.Memo1->isHidden());
    QVERIFY(zembra::test::exists(tree / "h/.local/share/Trash/files/x"));
}

// A file under the temporary name of a run that ended midway is told after the next run that
// meets it, and never paired.
void MainWindowTest::aLeftoverOfAnEndedRunIsToldAfterTheRun() {
    // Gets the number of a process that has certainly ended. The parent waits for the child,
    // because a child that has exited but has not been waited for still occupies its process
    // number and would look alive.
    const pid_t ended = ::fork();
    // _exit() leaves at once, without running the exit handlers or flushing the buffers that the
    // child inherited from the test program.
    if (ended == 0)
        ::_exit(0);
    QVERIFY(ended > 0);
    ::waitpid(ended, nullptr, 0);
    zembra::test::TempDir tree;
    // The name carries the process number of the run that made it. If the child was process 4321,
    // the file is "D/.zembra-4321-0".
    const std::string leftover = "D/.zembra-" + std::to_string(ended) + "-0";
    zembra::test::makeTree(tree.path(), {{"K/x", "same"}, {leftover, "same"}});
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    zembra::test::setOptions(form, false, false, true);
    // The leftover and K/x hold the same bytes under different names, so they could be paired only
    // by contents, which is possible in the strict mode alone. With another mode checked, the
    // empty report below would prove nothing.
    form.ChkMtd0->setChecked(true);
    DialogRecorder boxes(form);
    zembra::test::registerDirectory(form, tree / "K", false, false);
    // This directory is registered for deletion, so a leftover taken for a duplicate would be
    // removed. The last check of the test reads it back unchanged.
    zembra::test::registerDirectory(form, tree / "D", true, false);
    zembra::test::clickStart(form);
    QCOMPARE(boxes.messages, QStringList{"「" + qs(tree / leftover) +
                                         "」は中断された実行が残した一時ファイルです"});
    QVERIFY(boxes.errors.isEmpty());
    // The empty report means that no pair was found. The notice about the leftover comes in a
    // message box and leaves no line in the pane.
    QCOMPARE(form.Memo1->reportBytes(), std::string_view());
    QCOMPARE(zembra::test::readFile(tree / leftover), std::string("same"));
}

void MainWindowTest::versionShowsNumber() {
    TForm1 form;
    DialogRecorder boxes(form);
    form.Version1->trigger();
    QCOMPARE(boxes.messages, QStringList{QStringLiteral("ZEMBRA Ver 0.51")});
}

// Each block builds a window and destroys it before the next one is built, so a choice can reach
// the next window only through the stored settings.
void MainWindowTest::optionsAreOnUntilTurnedOffAndRemembered() {
    // The tests keep their settings in a configuration directory of their own.
    QSettings settings(QStringLiteral("zembra"), QStringLiteral("zembra"));
    // This has to stay ahead of clear(), which wipes whatever file the settings name. The slash
    // keeps a sibling directory whose name merely starts the same from matching.
    QVERIFY(settings.fileName().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME") + '/'));
    settings.clear();
    // Writes the cleared state out before the first window is made, so that window shows the
    // defaults and not what an earlier test left.
    settings.sync();
    const auto options = [](const TForm1& form) {
        return QList<bool>{form.Option1->confirm->isChecked(), form.Option1->trash->isChecked(),
                           form.Option1->contents->isChecked()};
    };
    {
        TForm1 form;
        QCOMPARE(form.Option1->menu->title(), QStringLiteral("オプション"));
        // The three choices, then 「除外…」, which opens a dialog.
        QCOMPARE(form.Option1->menu->actions(),
                 (QList<QAction*>{form.Option1->confirm, form.Option1->trash,
                                  form.Option1->contents, form.Option1->exclude}));
        QCOMPARE(form.Option1->confirm->text(), QStringLiteral("消去の前に確認する"));
        QCOMPARE(form.Option1->trash->text(), QStringLiteral("ごみ箱を使う"));
        QCOMPARE(form.Option1->contents->text(), QStringLiteral("名前が違っても内容で比べる"));
        for (const QAction* choice : form.Option1->menu->actions())
            QCOMPARE(choice->isCheckable(), choice != form.Option1->exclude);
        // The defaults in the order confirm, trash, contents: the first two are on and comparing
        // by contents is off.
        QCOMPARE(options(form), (QList<bool>{true, true, false}));
        form.Option1->confirm->trigger();
        QCOMPARE(options(form), (QList<bool>{false, true, false}));
    }
    {
        TForm1 form;
        QCOMPARE(options(form), (QList<bool>{false, true, false}));
        form.Option1->trash->trigger();
        // Triggering toggles a choice. From {false, true, false} the three triggers lead to {true,
        // false, true}, so the next window has to read back all three values changed.
        form.Option1->confirm->trigger();
        form.Option1->contents->trigger();
    }
    {
        TForm1 form;
        QCOMPARE(options(form), (QList<bool>{true, false, true}));
        // Two more toggles bring the stored state back to the defaults, {true, true, false}, for
        // the tests that follow.
        form.Option1->trash->trigger();
        form.Option1->contents->trigger();
    }
    QVERIFY(QFileInfo::exists(settings.fileName()));
}

void MainWindowTest::checkMethodCaptionNamesTheModeThatRuns_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("contents");
    QTest::addColumn<bool>("byContents");
    // Three modes times two option states make six rows. The mark is expected in just one of them,
    // ChkMtd0 with the option on.
    for (const char* mode : {"ChkMtd1", "ChkMtd3", "ChkMtd0"}) {
        for (const bool contents : {false, true}) {
            QTest::addRow("%s, the option %s", mode, contents ? "on" : "off")
                << mode << contents << (contents && std::string_view(mode) == "ChkMtd0");
        }
    }
}

// 「名前が違っても内容で比べる」 changes 厳密にチェック only, and the frame says (内容) only while
// that is the mode Start runs, also after a restart, which begins at ファイル名のみ again.
void MainWindowTest::checkMethodCaptionNamesTheModeThatRuns() {
    QFETCH(QString, mode);
    QFETCH(bool, contents);
    QFETCH(bool, byContents);
    const QString plain = QStringLiteral("Check方法");
    const QString marked = QStringLiteral("Check方法 (内容)");
    {
        TForm1 form;
        QCOMPARE(form.CheckMethod->title(), plain);
        // The state is set outright instead of toggled, so the row does not depend on what the
        // settings held before.
        form.Option1->contents->setChecked(contents);
        QTest::mouseClick(control(form, mode), Qt::LeftButton);
        QCOMPARE(form.CheckMethod->title(), byContents ? marked : plain);
        // The option turned the other way while the mode stays.
        form.Option1->contents->setChecked(!contents);
        // The mark has to follow the option at once, without another click on the mode. In the row
        // with ChkMtd0 and the option off, turning it on here must show the mark, and the next
        // line takes it away again.
        QCOMPARE(form.CheckMethod->title(), !contents && mode == "ChkMtd0" ? marked : plain);
        form.Option1->contents->setChecked(contents);
    }
    TForm1 form;
    // The option outlives the window but the mode does not. Even in the row that showed the mark a
    // moment ago, the new window starts at ファイル名のみ and so without it.
    QCOMPARE(form.Option1->contents->isChecked(), contents);
    QVERIFY(form.ChkMtd1->isChecked());
    QCOMPARE(form.CheckMethod->title(), plain);
    QTest::mouseClick(control(form, mode), Qt::LeftButton);
    QCOMPARE(form.CheckMethod->title(), byContents ? marked : plain);
    // The arrow keys check the next mode, and the frame follows.
    QTest::keyClick(control(form, mode), Qt::Key_Down);
    // Down goes from ChkMtd1 to ChkMtd3, from ChkMtd3 to ChkMtd0, and from ChkMtd0 round to
    // ChkMtd1. So the mark can appear only in the row that started at ChkMtd3.
    QCOMPARE(form.CheckMethod->title(), contents && mode == "ChkMtd3" ? marked : plain);
    // Puts the stored option back to its default; otherwise the windows of later tests would open
    // with it on.
    form.Option1->contents->setChecked(false);
}

void MainWindowTest::registeredLineIsScrolledIntoView() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    for (int i = 0; i < 16; ++i) {
        zembra::test::registerDirectory(form, "/dir" + std::to_string(i), false, false);
        // visualItemRect() is in the viewport's coordinates, so it can be held against the
        // viewport's own rectangle. contains() asks for the whole line: one cut off at the bottom
        // edge fails.
        const QRect line = form.ListBox1->visualItemRect(form.ListBox1->item(i));
        QVERIFY2(form.ListBox1->viewport()->rect().contains(line), qPrintable(QString::number(i)));
    }
    // Sixteen lines are more than the list shows at once.
    QVERIFY(form.ListBox1->verticalScrollBar()->value() > 0);
}

// The columns read as a story: the mode checked first, where the focus stands, the keys pressed,
// then the focus and the mode afterwards. The arrows go ChkMtd1, ChkMtd3, ChkMtd0 and round again.
void MainWindowTest::checkMethodKeysAsOnTheOriginalPlatform_data() {
    QTest::addColumn<QString>("checked"); // before the keys
    QTest::addColumn<QString>("from");    // the control with the focus
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("focused"); // afterwards
    QTest::addColumn<QString>("checkedAfter");
    const QList<int> tab{Qt::Key_Tab};
    QTest::newRow("Tab enters at the checked button, not the first in tab order")
        << "ChkMtd1"
        << "SubDirChk" << tab << "ChkMtd1"
        << "ChkMtd1";
    QTest::newRow("Tab enters at the checked button, wherever it stands")
        << "ChkMtd0"
        << "SubDirChk" << tab << "ChkMtd0"
        << "ChkMtd0";
    QTest::newRow("Shift+Tab enters at the checked button")
        << "ChkMtd3"
        << "Button1" << QList<int>{Qt::Key_Backtab} << "ChkMtd3"
        << "ChkMtd3";
    // The group counts as one stop: Tab goes from the checked button straight to Button1, the next
    // control after the group, and does not visit the other two radio buttons.
    QTest::newRow("Tab leaves the group") << "ChkMtd1"
                                          << "ChkMtd1" << tab << "Button1"
                                          << "ChkMtd1";
    QTest::newRow("Down checks the button below")
        << "ChkMtd1"
        << "ChkMtd1" << QList<int>{Qt::Key_Down} << "ChkMtd3"
        << "ChkMtd3";
    QTest::newRow("Right checks the next button")
        << "ChkMtd3"
        << "ChkMtd3" << QList<int>{Qt::Key_Right} << "ChkMtd0"
        << "ChkMtd0";
    QTest::newRow("Down from the last goes round to the first")
        << "ChkMtd0"
        << "ChkMtd0" << QList<int>{Qt::Key_Down} << "ChkMtd1"
        << "ChkMtd1";
    QTest::newRow("Up from the first goes round to the last")
        << "ChkMtd1"
        << "ChkMtd1" << QList<int>{Qt::Key_Up} << "ChkMtd0"
        << "ChkMtd0";
    // Left goes from ChkMtd3 to ChkMtd1 and Down leads back to ChkMtd3. The second key works only
    // if the focus moved along with the check.
    QTest::newRow("Left and Down come back")
        << "ChkMtd3"
        << "ChkMtd3" << QList<int>{Qt::Key_Left, Qt::Key_Down} << "ChkMtd3"
        << "ChkMtd3";
}

// Within the group the focused button is the checked one, so Start runs the mode the user
// sees picked.
void MainWindowTest::checkMethodKeysAsOnTheOriginalPlatform() {
    QFETCH(QString, checked);
    QFETCH(QString, from);
    QFETCH(QList<int>, keys);
    QFETCH(QString, focused);
    QFETCH(QString, checkedAfter);
    TForm1 form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // A disabled widget cannot take the focus, and the rows that start or end at Button1 need it
    // to.
    form.Button1->setEnabled(true); // as after a run
    qobject_cast<QRadioButton*>(control(form, checked))->setChecked(true);
    control(form, from)->setFocus();
    for (const int key : keys) {
        // The receiver is looked up again for every key, because the key before may have moved the
        // focus. Backtab is sent with Shift, as a keyboard sends it.
        QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key),
                        key == Qt::Key_Backtab ? Qt::ShiftModifier : Qt::NoModifier);
    }
    QCOMPARE(QApplication::focusWidget(), control(form, focused));
    QVERIFY(qobject_cast<QRadioButton*>(control(form, checkedAfter))->isChecked());
}

// F10 is pressed in the path field, so the test also shows that a control which takes text does
// not swallow the key. Escape then goes to the open menu itself.
void MainWindowTest::f10OpensTheFileMenu() {
    TForm1 form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.Edit1->setFocus();
    QTest::keyClick(form.Edit1, Qt::Key_F10);
    QTRY_VERIFY(form.FILE1->isVisible());
    QCOMPARE(form.MainMenu1->activeAction(), form.FILE1->menuAction());
    QTest::keyClick(form.FILE1, Qt::Key_Escape);
    QTRY_VERIFY(form.FILE1->isHidden());
}

// The arrows move within the menu bar, over Version (an action without a menu) too; leaving
// the bar gives the focus back where it was, and the mode checked stays.
void MainWindowTest::menuKeysNeverReachTheCheckMode_data() {
    QTest::addColumn<bool>("byMouse"); // the FILE menu opened with a click, not F10
    QTest::newRow("F10") << false;
    QTest::newRow("a click on FILE") << true;
}

void MainWindowTest::menuKeysNeverReachTheCheckMode() {
    QFETCH(bool, byMouse);
    TForm1 form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // ChkMtd0 is neither the mode checked at the start nor one that an arrow key would leave
    // alone. An arrow that slipped through to the radio buttons would uncheck it.
    QTest::mouseClick(form.ChkMtd0, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), form.ChkMtd0);
    // Sends the key where a desktop would: to the open popup if there is one, otherwise to the
    // widget with the focus. Sending it straight to the menu bar would bypass the very routing
    // under test.
    const auto key = [](Qt::Key k) {
        QWidget* to = QApplication::activePopupWidget();
        QTest::keyClick(to != nullptr ? to : QApplication::focusWidget(), k);
    };
    if (byMouse)
        QTest::mouseClick(form.MainMenu1, Qt::LeftButton, {},
                          form.MainMenu1->actionGeometry(form.FILE1->menuAction()).center());
    else
        key(Qt::Key_F10);
    QTRY_VERIFY(form.FILE1->isVisible());
    key(Qt::Key_Right);
    QTRY_COMPARE(form.MainMenu1->activeAction(), form.Version1);
    QVERIFY(form.ChkMtd0->isChecked());
    key(Qt::Key_Right);
    QTRY_COMPARE(form.MainMenu1->activeAction(), form.Option1->menu->menuAction());
    // Goes past both ends of the bar and into a menu. Where the walk ends is not pinned; what
    // counts is that the bar still holds the keys and the mode has not moved.
    for (const Qt::Key k : {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Right, Qt::Key_Right,
                            Qt::Key_Down, Qt::Key_Up})
        key(k);
    QVERIFY(form.MainMenu1->activeAction() != nullptr);
    QVERIFY(form.ChkMtd0->isChecked());
    // Escape closes a menu, then leaves the bar.
    for (int i = 0; i < 3 && form.MainMenu1->activeAction() != nullptr; ++i)
        key(Qt::Key_Escape);
    QTRY_VERIFY(form.MainMenu1->activeAction() == nullptr);
    QTRY_COMPARE(QApplication::focusWidget(), form.ChkMtd0);
    QVERIFY(form.ChkMtd0->isChecked());
    QVERIFY(!form.ChkMtd1->isChecked());
    // The buttons themselves still go round.
    QTest::keyClick(form.ChkMtd0, Qt::Key_Down);
    // With the bar left, Down belongs to the radio buttons again and goes from the last, ChkMtd0,
    // round to the first, ChkMtd1.
    QVERIFY(form.ChkMtd1->isChecked());
}

void MainWindowTest::progressBarWithoutStepsIsEmptyNotBusy() {
    zembra::test::TempDir tree;
    zembra::test::makeTree(tree.path(), {{"A/only.txt", "x"}});
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DialogRecorder boxes(form);
    // The reference picture of an empty bar, taken before any run, while the range is still 0 to
    // 100 and the value 0.
    const QImage empty = form.ProgressBar1->grab().toImage();

    // A pass over one file leaves a range without steps, 0 to 0, which 初期化 keeps.
    zembra::test::registerDirectory(form, tree / "A", false, false);
    zembra::test::clickStart(form);
    QVERIFY(boxes.silent());
    QCOMPARE(form.ProgressBar1->minimum(), 0);
    // Qt takes a range of 0 to 0 as the sign for a busy indicator, so with these values only the
    // drawing can keep the bar looking empty.
    QCOMPARE(form.ProgressBar1->maximum(), 0);
    QCOMPARE(form.ProgressBar1->grab().toImage(), empty);
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    QCOMPARE(form.ProgressBar1->grab().toImage(), empty);

    // Qt's own bar shows its busy stripes here: the comparison tells the two apart.
    QProgressBar plain(form.ProgressBar1->parentWidget());
    // The same parent and geometry give a picture of the same size in the same surroundings, so a
    // difference comes from the way the bar is drawn. Without this check, the equal pictures above
    // could simply mean that grab() never shows stripes.
    plain.setGeometry(form.ProgressBar1->geometry());
    plain.setTextVisible(false);
    plain.setRange(0, 0);
    QVERIFY(plain.grab().toImage() != empty);
}

// The rows tell apart the controls that let a bare C through to the button's mnemonic from the two
// that keep it, the path field and the registered list. With Alt the key closes the window from
// the path field as well.
void MainWindowTest::closeButtonClosesWindow_data() {
    QTest::addColumn<QString>("focus"); // empty: 閉じる(C) is clicked
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("closes");
    QTest::newRow("click") << "" << 0 << true;
    QTest::newRow("Alt+C in the path field") << "Edit1" << int(Qt::AltModifier) << true;
    // A control that takes no text answers mnemonics without Alt.
    QTest::newRow("C on a button") << "StartBtn" << 0 << true;
    QTest::newRow("C on a check box") << "SubDirChk" << 0 << true;
    QTest::newRow("C on a radio button") << "ChkMtd0" << 0 << true;
    QTest::newRow("C in the path field") << "Edit1" << 0 << false;
    QTest::newRow("C in the registered list") << "ListBox1" << 0 << false;
}

void MainWindowTest::closeButtonClosesWindow() {
    QFETCH(QString, focus);
    QFETCH(int, modifiers);
    QFETCH(bool, closes);
    TForm1 form;
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    DialogRecorder boxes(form);
    // A registered directory is something the user would lose by closing. The silent recorder at
    // the end shows that the window goes without asking about it.
    zembra::test::registerDirectory(form, "/unsaved", true, true);
    if (focus.isEmpty()) {
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    } else {
        QWidget* target = control(form, focus);
        target->setFocus();
        QTest::keyClick(target, Qt::Key_C, Qt::KeyboardModifiers(modifiers));
    }
    if (!closes) {
        // The key must not even start to press the button, since a button that is down would close
        // the window a moment later, after this test had looked.
        QVERIFY(!form.BitBtn1->isDown());
        QVERIFY(form.isVisible());
        // The letter has to arrive as text: typed after "/unsaved" it makes "/unsavedc".
        if (focus == "Edit1")
            QCOMPARE(form.Edit1->text(), QStringLiteral("/unsavedc"));
        return;
    }
    // A key presses the button visibly, releasing it a moment later.
    QTRY_VERIFY(form.isHidden());
    QVERIFY(boxes.silent());
}

void MainWindowTest::exitEndsTheEventLoopWithoutAQuestion() {
    TForm1 form;
    form.show();
    DialogRecorder boxes(form);
    zembra::test::registerDirectory(form, "/unsaved", true, true);
    // exec() blocks, so the menu item is queued beforehand and is triggered by the first turn of
    // the event loop.
    QTimer::singleShot(0, form.Exit1, &QAction::trigger);
    // Should the menu item not end the loop, this ends it with another code; it dies with
    // the test, so it cannot end a later test's loop.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(5000);
    // Zero is the code of an ordinary quit. If the guard had to end the loop after its five
    // seconds, exec() would return 1 and the comparison would fail.
    QCOMPARE(QCoreApplication::exec(), 0);
    QVERIFY(boxes.silent());
}

void MainWindowTest::boxesHaveOneOkThatEnterAndEscPress_data() {
    QTest::addColumn<bool>("error");
    QTest::addColumn<int>("key");
    QTest::newRow("message, Enter") << false << int(Qt::Key_Return);
    QTest::newRow("message, Esc") << false << int(Qt::Key_Escape);
    QTest::newRow("error, Enter") << true << int(Qt::Key_Return);
    QTest::newRow("error, Esc") << true << int(Qt::Key_Escape);
}

void MainWindowTest::boxesHaveOneOkThatEnterAndEscPress() {
    QFETCH(bool, error);
    QFETCH(int, key);
    TForm1 form;
    const QString text = QStringLiteral("ﾌｧｲﾙが見つかりません.");
    // The factories return a box that is not yet shown, so the test can examine it and send it
    // keys without being stuck in a modal loop.
    auto box = error ? zembra::window::makeErrorBox(&form, text)
                     : zembra::window::makeMessageBox(&form, text);
    QCOMPARE(box->windowTitle(), QStringLiteral("ZEMBRA"));
    QCOMPARE(box->text(), text);
    QCOMPARE(box->icon(), error ? QMessageBox::Critical : QMessageBox::NoIcon);
    QCOMPARE(box->buttons().size(), 1);
    QAbstractButton* ok = box->buttons().constFirst();
    QCOMPARE(box->standardButton(ok), QMessageBox::Ok);

    box->show();
    QVERIFY(QTest::qWaitForWindowExposed(box.get()));
    // Room for the whole title beside a frame's icon and three buttons, however short the text.
    const QFontMetrics metrics(box->font());
    // The margin grows with the font: at a font height of 12 the box must be at least 72 pixels
    // wider than its title.
    QVERIFY(box->width() >= metrics.horizontalAdvance(box->windowTitle()) + 6 * metrics.height());
    QTest::keyClick(box.get(), static_cast<Qt::Key>(key));
    QVERIFY(box->isHidden());
    // Esc has to count as pressing OK, not as closing without an answer. Qt gives Esc to the
    // button of a box when it is the only one, so a second button would change this.
    QCOMPARE(box->clickedButton(), ok);
}

void MainWindowTest::saveDialogAsksNothingAndAddsNoExtension() {
    TForm1 form;
    // The dialog is examined without being shown. With no default suffix, a name typed without an
    // extension is saved just as it stands.
    auto dialog = zembra::window::makeSaveDialog(&form, QStringLiteral("/tmp/zembra.log"));
    QCOMPARE(dialog->acceptMode(), QFileDialog::AcceptSave);
    QVERIFY(dialog->testOption(QFileDialog::DontConfirmOverwrite));
    QVERIFY(dialog->defaultSuffix().isEmpty());
    QCOMPARE(dialog->selectedFiles(), QStringList{QStringLiteral("/tmp/zembra.log")});
}

void MainWindowTest::qtsOwnTextsAreJapanese() {
    // The tree is made before the dialog: a dialog that opens on the temporary directory
    // (the last one visited) lists it once, and a directory made afterwards is not yet in
    // that listing when the dialog is asked to show it.
    zembra::test::TempDir tree;
    // A fixed file time, so that the date column has a known value to be compared with.
    constexpr std::int64_t kTime = 1'600'000'000;
    zembra::test::makeTree(tree.path(), {{"sub/x", ""}, {"f.txt", "12345", kTime}});
    // Qt's own dialog, whatever the desktop offers, in Qt's Japanese.
    TForm1 form;
    auto dialog = zembra::window::makeSaveDialog(&form, QString());
    QVERIFY(dialog->testOption(QFileDialog::DontUseNativeDialog));
    // The file list's types, sizes and dates too, whatever the desktop's locale.
    dialog->setDirectory(qs(tree.path()));
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    QCOMPARE(dialog->windowTitle(), QStringLiteral("名前を付けて保存"));
    QStringList labels;
    for (const QLabel* label : dialog->findChildren<QLabel*>())
        labels.append(label->text());
    QVERIFY2(labels.contains(QStringLiteral("ファイル名(&N):")), qPrintable(labels.join(' ')));
    QStringList buttons;
    for (const QPushButton* button : dialog->findChildren<QPushButton*>())
        buttons.append(button->text());
    QVERIFY2(buttons.contains(QStringLiteral("キャンセル")), qPrintable(buttons.join(' ')));

    const auto* view = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
    QVERIFY(view != nullptr);
    // The view shows a proxy model over Qt's file system model. Indexes of the source have to be
    // mapped through the proxy before they are used with it, as rowsShown does.
    const auto* files = qobject_cast<const QAbstractProxyModel*>(view->model());
    QVERIFY(files != nullptr);
    const auto* source = qobject_cast<const QFileSystemModel*>(files->sourceModel());
    QVERIFY(source != nullptr);
    const auto rowsShown = [files, source, &tree] {
        // The tree's rows, asked afresh each time: the model learns of them as it goes.
        const QModelIndex dir = files->mapFromSource(source->index(qs(tree.path())));
        QStringList rows;
        for (int r = 0; r < files->rowCount(dir); ++r) {
            QStringList cells;
            // The columns are name, size, type and date. A directory has no size, so its row
            // starts "sub||フォルダ|" with nothing between the first two bars.
            for (int c = 0; c < 4; ++c)
                cells.append(files->index(r, c, dir).data().toString());
            rows.append(cells.join('|'));
        }
        // Sorting makes the text independent of the view's own order: f.txt comes before sub,
        // which is what the comparison below relies on.
        rows.sort();
        return rows.join(' ');
    };
    // Formatted in local time, as the dialog does it, so the test holds in any time zone.
    const QString date =
        QDateTime::fromSecsSinceEpoch(kTime).toString(QStringLiteral("yyyy/MM/dd H:mm"));
    // The model learns of the files and their details on a thread of its own.
    QTRY_VERIFY2_WITH_TIMEOUT(
        rowsShown().startsWith(QStringLiteral("f.txt|5 バイト|")) &&
            rowsShown().contains('|' + date + QStringLiteral(" sub||フォルダ|")),
        qPrintable(rowsShown()), 30000);
    // Each whole in its column.
    QTRY_VERIFY(view->header()->sectionSize(3) > view->fontMetrics().horizontalAdvance(date));

    // The context menus of the path field and of the report pane.
    const std::unique_ptr<QMenu> menus[] = {
        std::unique_ptr<QMenu>(form.Edit1->createStandardContextMenu()),
        std::unique_ptr<QMenu>(form.Memo1->createStandardContextMenu())};
    // createStandardContextMenu() leaves the menu to its caller, hence the owning pointers. Qt
    // keeps the shortcut in the action's text after a tab, so the expected item includes it.
    for (const auto& menu : menus) {
        QStringList items;
        for (const QAction* action : menu->actions())
            items.append(action->text());
        QVERIFY2(items.contains(QStringLiteral("コピー(&C)\tCtrl+C")), qPrintable(items.join(' ')));
    }
}

void MainWindowTest::directoryListOpensOnDoubleClickOrEnterOnly() {
    zembra::test::TempDir tree;
    zembra::test::makeDirs(tree / "アルファ");
    zembra::test::makeDirs(tree / "beta/gamma");
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    zembra::window::DirectoryListBox& list = *form.DirectoryListBox1;
    list.setDirectory(tree.path());
    QCOMPARE(form.Edit1->text(), qs(tree.path()));

    // Row 0 is the first entry of the chain of parent directories, so a subdirectory is found
    // further down. The checks ask for more than 0, which rules out -1 as well.
    const int beta = rowOf(list, QStringLiteral("beta"));
    QVERIFY(rowOf(list, QStringLiteral("アルファ")) > 0);
    QVERIFY(beta > 0);
    const QPoint at = list.visualRect(list.model()->index(beta, 0)).center();
    // One click may only move the selection: the list's directory and the path field have to stay
    // where they were until the double-click below.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(list.currentRow(), beta);
    QCOMPARE(list.Directory(), tree.path());
    QCOMPARE(form.Edit1->text(), qs(tree.path()));

    zembra::test::doubleClickRow(list, beta);
    QCOMPARE(list.Directory(), tree / "beta");
    QCOMPARE(form.Edit1->text(), qs(tree / "beta"));
    QVERIFY(rowOf(list, QStringLiteral("gamma")) > 0);

    // Enter on the chain's first entry goes up to the root, which keeps its "/".
    list.setCurrentRow(0);
    QTest::keyClick(&list, Qt::Key_Return);
    QCOMPARE(list.Directory(), std::string("/"));
    QCOMPARE(form.Edit1->text(), QStringLiteral("/"));
}

void MainWindowTest::directoryThatCannotBeOpenedChangesNothing() {
    zembra::test::TempDir tree;
    zembra::test::makeDirs(tree / "gone");
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DialogRecorder boxes(form);
    form.DirectoryListBox1->setDirectory(tree.path());
    const int gone = rowOf(*form.DirectoryListBox1, QStringLiteral("gone"));
    QVERIFY(gone > 0);
    // Removed after the list has read it, so the row still stands there but leads nowhere. The
    // result is checked, because a directory left in place would simply open.
    QCOMPARE(::rmdir((tree / "gone").c_str()), 0);

    zembra::test::doubleClickRow(*form.DirectoryListBox1, gone);
    QCOMPARE(boxes.errors, QStringList{"ﾌｧｲﾙが見つかりません.\n" + qs(tree / "gone")});
    QCOMPARE(form.DirectoryListBox1->Directory(), tree.path());
    QCOMPARE(form.Edit1->text(), qs(tree.path()));
    // The failed attempt does not read the list again: the row stays at its old place although the
    // directory is gone.
    QCOMPARE(rowOf(*form.DirectoryListBox1, QStringLiteral("gone")), gone);
    QVERIFY(form.isEnabled() && form.DirectoryListBox1->isEnabled());
}

void MainWindowTest::pathFieldKeepsBytesAroundAnEdit_data() {
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QByteArray>("below"); // what the field's path holds below the directory
    QTest::newRow("subdirectory typed after it")
        << QStringList{"End", "/inner"} << QByteArray("/inner");
    QTest::newRow("typo corrected")
        << QStringList{"End", "/innex", "Backspace", "r"} << QByteArray("/inner");
    // Deletes the leading slash, types it again and then adds to the end. The bytes of the odd
    // name lie between the two edits and have to survive both.
    QTest::newRow("edited at both ends")
        << QStringList{"Home", "Delete", "/", "End", "/inner"} << QByteArray("/inner");
    // After the undo the path is the odd directory itself, with nothing below it. The run further
    // down then finds the copy in "inner" only because subdirectories are searched.
    QTest::newRow("edit undone") << QStringList{"End", "/x", "Undo"} << QByteArray();
}

void MainWindowTest::pathFieldKeepsBytesAroundAnEdit() {
    QFETCH(QStringList, steps);
    QFETCH(QByteArray, below);
    // A directory whose name is not valid UTF-8 (the window shows its bytes as "\uFFFD\uFFFD名").
    zembra::test::TempDir tree;
    // The bytes FF and FE occur nowhere in valid UTF-8, so each is shown as one replacement
    // character. Turning the shown text back into bytes would give the code for that character,
    // and with it a directory that does not exist.
    const std::string odd = tree / "\xff\xfe名";
    zembra::test::makeDirs(odd + "/inner");
    zembra::test::makeDirs(tree / "other");
    zembra::test::writeFile(odd + "/inner/dup.txt", "same");
    zembra::test::writeFile(tree / "other/dup.txt", "same");
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DialogRecorder boxes(form);
    form.DirectoryListBox1->setDirectory(tree.path());
    const int row = rowOf(*form.DirectoryListBox1, QStringLiteral("\uFFFD\uFFFD名"));
    QVERIFY(row > 0);
    zembra::test::doubleClickRow(*form.DirectoryListBox1, row);
    QCOMPARE(form.Edit1->path(), odd);

    edit(*form.Edit1, steps);
    // path() is compared, not text(): the text has already lost the two odd bytes, so only the
    // path can show whether the field kept them.
    QCOMPARE(form.Edit1->path(), odd + below.toStdString());

    // The edited path is the directory that exists: a run over it finds the copy.
    zembra::test::setChecked(*form.SubDirChk, true);
    QTest::mouseClick(form.AddButton, Qt::LeftButton);
    // The second directory is registered after the edited one, so the edited path stands first in
    // the pair and in the report.
    zembra::test::registerDirectory(form, tree / "other", false, false);
    zembra::test::clickStart(form);
    QVERIFY(boxes.errors.isEmpty());
    const std::string pair = zembra::test::pairText(odd + "/inner/dup.txt", tree / "other/dup.txt");
    // The report holds this one pair and nothing else, and its line ends in CR LF.
    QCOMPARE(form.Memo1->reportBytes(), pair + "\r\n");
}

void MainWindowTest::pickingMountMovesListToDirectoryLastShownThere() {
    zembra::test::TempDir tree;
    zembra::test::makeDirs(tree / "mnt/inner");
    TForm1 form;
    DialogRecorder boxes(form);
    zembra::window::DriveComboBox& drives = *form.DriveComboBox1;
    // Two mounts of our own making: the root and a directory of the tree; a third whose
    // mount point has gone.
    drives.setMounts({{"/", QString()}, {tree / "missing", QString()}, {tree / "mnt", "disk"}});
    QCOMPARE(drives.itemText(2), qs(tree / "mnt") + QStringLiteral("  [disk]"));
    form.DirectoryListBox1->setDirectory(tree.path());
    // The tree lies under "/" but not under its own "mnt", so setting the list's directory leaves
    // the selector at the root entry.
    QCOMPARE(drives.currentIndex(), 0);
    // Qt sends activated() when the user picks an entry, not when code sets the index, so the
    // signal is emitted by hand after the index is set.
    const auto pick = [&drives](int index) {
        drives.setCurrentIndex(index);
        emit drives.activated(index);
    };

    pick(2);
    QCOMPARE(form.DirectoryListBox1->Directory(), tree / "mnt");
    QCOMPARE(form.Edit1->text(), qs(tree / "mnt"));
    // Moves on within the mount without the selector. This is the place that a later return to
    // entry 2 has to find again, in place of the mount point itself.
    form.DirectoryListBox1->setDirectory(tree / "mnt/inner");

    pick(0);
    QCOMPARE(form.DirectoryListBox1->Directory(), tree.path());
    pick(2);
    QCOMPARE(form.DirectoryListBox1->Directory(), tree / "mnt/inner");

    // Picking the mount shown changes nothing.
    form.Edit1->setText(QStringLiteral("typed"));
    pick(2);
    QCOMPARE(form.Edit1->text(), QStringLiteral("typed"));

    pick(1);
    QCOMPARE(boxes.errors, QStringList{"ﾌｧｲﾙが見つかりません.\n" + qs(tree / "missing")});
    QCOMPARE(form.DirectoryListBox1->Directory(), tree / "mnt/inner");
    QCOMPARE(form.Edit1->text(), QStringLiteral("typed"));
    // After the failure the selector stays on the entry that was picked, although the list still
    // shows the directory of the other mount.
    QCOMPARE(drives.currentIndex(), 1);
}

void MainWindowTest::scaleRectScalesEdges_data() {
    QTest::addColumn<QRect>("design");
    QTest::addColumn<int>("measured");
    QTest::addColumn<QRect>("scaled");
    QTest::newRow("design font") << QRect(160, 0, 470, 201) << 15 << QRect(160, 0, 470, 201);
    // The factor is 12 / 15. The left edge 160 becomes 128 and the right edge 630 becomes 504,
    // which gives the width 376; the height 201 becomes 160.8, rounded to 161.
    QTest::newRow("four fifths") << QRect(160, 0, 470, 201) << 12 << QRect(128, 0, 376, 161);
    // Edges 8..145 and 32..49 scale to 6.4..116 and 25.6..39.2: the size is what lies
    // between the rounded edges, not the rounded size.
    QTest::newRow("edges rounded one by one")
        << QRect(8, 32, 137, 17) << 12 << QRect(6, 26, 110, 13);
    // The factor is 16 / 15. The edges 160 and 630 become 170.67 and 672, so the rectangle starts
    // at 171 and is 501 wide; the height 214.4 is rounded down to 214.
    QTest::newRow("larger font") << QRect(160, 0, 470, 201) << 16 << QRect(171, 0, 501, 214);
}

void MainWindowTest::scaleRectScalesEdges() {
    QFETCH(QRect, design);
    QFETCH(int, measured);
    QFETCH(QRect, scaled);
    QCOMPARE(zembra::window::scaleRect(design, measured), scaled);
}

void MainWindowTest::layoutFollowsScreenDpi_data() {
    QTest::addColumn<int>("dpi");
    QTest::addColumn<int>("fontHeight");
    // The font height grows in step with the dpi: 12 * 120 / 96 = 15.
    QTest::newRow("96 dpi") << 96 << 12;
    QTest::newRow("120 dpi") << 120 << 15;
}

void MainWindowTest::layoutFollowsScreenDpi() {
    QFETCH(int, dpi);
    QFETCH(int, fontHeight);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Scaling twice starts from the design values both times.
    form.applyScaling(dpi == 96 ? 120 : 96);
    // The other dpi was applied just before. If scaling worked on the current geometry instead of
    // the design values, the rounding of the first pass would show in the rectangles below.
    form.applyScaling(dpi);

    QCOMPARE(form.font().pixelSize(), fontHeight);
    QCOMPARE(form.Edit1->font().pixelSize(), fontHeight);
    // QFontInfo tells the font that is really used, not the one asked for, so a machine without it
    // fails here and not in the geometry that depends on it.
    QCOMPARE(QFontInfo(form.font()).family(), QStringLiteral("IPAGothic"));
    // The layout scales by the measured line height, which need not equal the pixel size asked
    // for. The expected values are computed from the same measurement.
    const int measured = QFontMetrics(form.font()).height();
    const auto scaled = [measured](QRect design) {
        return zembra::window::scaleRect(design, measured);
    };
    QCOMPARE(form.DriveComboBox1->geometry(), scaled({0, 0, 161, 21}));
    QCOMPARE(form.DirectoryListBox1->geometry(), scaled({0, 24, 161, 177}));
    QCOMPARE(form.ListBox1->geometry(), scaled({160, 0, 470, 201}));
    QCOMPARE(form.Edit1->geometry(), scaled({0, 208, 297, 23}));
    QCOMPARE(form.CheckMethod->geometry(), scaled({472, 208, 153, 73}));
    // A child's geometry is relative to its parent, so this rectangle counts from the corner of
    // the group box and is scaled on its own.
    QCOMPARE(form.ChkMtd3->geometry(), scaled({8, 32, 137, 17}));
    QCOMPARE(form.StartBtn->geometry(), scaled({0, 264, 73, 25}));
    QCOMPARE(form.BitBtn1->geometry(), scaled({160, 264, 97, 25}));
    QCOMPARE(form.ProgressBar1->geometry(), scaled({0, 296, 473, 17}));
    QCOMPARE(form.Label1->pos(), scaled({480, 296, 145, 15}).topLeft());
    // Only the height is fixed by the design; the width follows the window, as the next test
    // shows.
    QCOMPARE(form.Memo1->height(), scaled({0, 0, 630, 201}).height());
    // The outer size is not scaled.
    QCOMPARE(form.frameGeometry().size(), QSize(638, 362));
}

void MainWindowTest::clientAreaScrollsAndPaneFollowsWidth() {
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    auto* area = qobject_cast<QScrollArea*>(form.centralWidget());
    QVERIFY(area != nullptr);
    QCOMPARE(area->horizontalScrollBar()->maximum(), 0);
    QCOMPARE(area->verticalScrollBar()->maximum(), 0);
    QCOMPARE(form.Memo1->width(), area->viewport()->width());

    form.resize(300, 150);
    QTRY_VERIFY(area->horizontalScrollBar()->maximum() > 0);
    QVERIFY(area->verticalScrollBar()->maximum() > 0);
    // QRect::right() is the last pixel inside, hence the + 1. In a window narrower than the
    // controls the pane stops at the right edge of the list and does not shrink with the viewport.
    QCOMPARE(form.Memo1->width(), form.ListBox1->geometry().right() + 1);

    form.resize(900, 500);
    QTRY_COMPARE(form.Memo1->width(), area->viewport()->width());
    // The full 900 shows that the vertical scroll bar is gone again and takes no width from the
    // viewport.
    QCOMPARE(form.Memo1->width(), 900);
    // In the wider window only the pane grows; the registered list keeps the width that the
    // scaling gave it.
    QCOMPARE(
        form.ListBox1->width(),
        zembra::window::scaleRect({160, 0, 470, 201}, QFontMetrics(form.font()).height()).width());
}

// The macro supplies the program's entry point. The generated file is included after it because
// the Q_OBJECT class is declared in this source file and not in a header.
ZEMBRA_WINDOW_TEST_MAIN(MainWindowTest)
#include "main_window_test.moc"
