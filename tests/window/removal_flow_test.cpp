// The look before anything goes, from the window on real trees: the plan dialog and its
// choices, the options that decide whether it shows and what goes without it, and the
// message that tells which files stayed.

#include "options.h"
#include "plan_dialog.h"
#include "plan_model.h"
#include "removal_way_texts.h"
#include "tree_fixture.h"
#include "visible_path.h"
#include "window_test_support.h"

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTreeView>

#include <cstdlib>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using zembra::test::DialogRecorder;
using zembra::test::qs;
using zembra::window::PlanDialog;
using zembra::window::PlanModel;
using zembra::window::TForm1;

namespace {

// Three names, each in keep/ and in the delete-marked drop/; a.txt also in more/, marked too.
const std::vector<zembra::test::FileToCreate> kTree = {
    {"keep/a.txt", "aaa"}, {"keep/b.txt", "bbbbb"},      {"keep/c.txt", "cc"},
    {"drop/a.txt", "aaa"}, {"drop/b.txt", "bbbbb"},      {"drop/c.txt", "cc"},
    {"more/a.txt", "aaa"}, {"drop/only.txt", "nothing"},
};
// The order matters: tests build the expected report by walking this list, so it follows the pair
// lines of kTree. drop/only.txt is left out because it has no twin and must survive a run.
const QStringList kDropped = {"drop/a.txt", "more/a.txt", "drop/b.txt", "drop/c.txt"};

// One report line for a file moved to the trash, without its line end; callers add "\r\n" to match
// the report's bytes.
std::string trashLine(std::string_view path) {
    return "「" + std::string(path) + "」をごみ箱へ移しました";
}

// The pair lines of kTree in name mode, in report order.
std::string pairBytes(const zembra::test::TempDir& tree) {
    std::string bytes;
    // A group is reported as a chain, each file paired with the next: the three a.txt files give
    // keep–drop and drop–more, not keep–more. With one pair each for b.txt and c.txt that makes 4
    // pairs, the number theEndIsTold expects.
    for (const auto& [a, b] :
         std::vector<std::pair<std::string, std::string>>{{"keep/a.txt", "drop/a.txt"},
                                                          {"drop/a.txt", "more/a.txt"},
                                                          {"keep/b.txt", "drop/b.txt"},
                                                          {"keep/c.txt", "drop/c.txt"}})
        bytes += zembra::test::pairText(tree / a, tree / b) + "\r\n";
    return bytes;
}

// The files in the test's trash, by name.
QStringList trashedNames() {
    // Two files named a.txt cannot both keep that name in one directory, so callers compare the
    // number of entries, or look for b.txt and c.txt, but do not look for a.txt. A missing
    // directory gives an empty list.
    return QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files")
        .entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

// Takes the whole Trash directory, not just files/, so nothing recorded beside the files outlives
// them. It is no error if the directory does not exist yet.
void emptyTrash() {
    QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash").removeRecursively();
}

// A form over a fresh kTree with its three directories registered. Members are destroyed in
// reverse order, so the recorder goes before the form it refers to, and the form before the tree
// it works on; keep that order when adding members.
struct Run {
    zembra::test::TempDir tree;
    TForm1 form;
    DialogRecorder boxes{form};

    explicit Run(bool strict = false) {
        zembra::test::makeTree(tree.path(), kTree);
        zembra::test::settleTimes(tree.path());
        // The trash lies outside the tree and is shared by the tests of this process, so files
        // left by an earlier test would spoil the counts of this one.
        emptyTrash();
        // The first flag is the delete mark: off for keep/, on for the other two. The order gives
        // the list rows 0, 1 and 2, which theEndIsTold relies on to take drop/ and more/ off
        // again.
        zembra::test::registerDirectory(form, tree / "keep", false, false);
        zembra::test::registerDirectory(form, tree / "drop", true, false);
        zembra::test::registerDirectory(form, tree / "more", true, false);
        if (strict)
            QTest::mouseClick(form.ChkMtd0, Qt::LeftButton);
    }
    // The plan dialog opens and is answered within this call, so a test must queue its planAnswers
    // first. Results are read straight after it returns.
    void start() { zembra::test::clickStart(form); }
    std::string bytes() const { return std::string(form.Memo1->reportBytes()); }
    bool exists(const QString& relative) const {
        return zembra::test::exists(tree / relative.toStdString());
    }
};

// The rows of one group, in the order shown: path, fate, size, and whether it has a tick and
// it is on.
QStringList groupRows(const PlanDialog& dialog, int group) {
    const QAbstractItemModel& model = *dialog.view->model();
    QStringList rows;
    for (int r = 0; r < model.rowCount(); ++r) {
        if (model.index(r, PlanModel::GroupColumn).data().toInt() != group + 1)
            continue;
        const QModelIndex file = model.index(r, PlanModel::NameColumn);
        const QVariant tick = file.data(Qt::CheckStateRole);
        rows.append(QStringList{file.data(Qt::ToolTipRole).toString(),
                                file.siblingAtColumn(PlanModel::FateColumn).data().toString(),
                                file.siblingAtColumn(PlanModel::SizeColumn).data().toString(),
                                !tick.isValid()               ? QStringLiteral("no tick")
                                : tick.toInt() == Qt::Checked ? QStringLiteral("ticked")
                                                              : QStringLiteral("unticked")}
                        .join(' '));
    }
    return rows;
}

} // namespace

class RemovalFlowTest : public QObject {
    Q_OBJECT

  private slots:
    void planShowsWhatStaysAndWhatGoes_data();
    void planShowsWhatStaysAndWhatGoes();
    void leavingThePlanWithoutAChoiceRemovesNothing_data();
    void leavingThePlanWithoutAChoiceRemovesNothing();
    void enterTrashesTheTickedFilesOnly();
    void aLateClickAfterTheChoiceChangesNothing();
    void enterPressesTheFocusedButton_data();
    void enterPressesTheFocusedButton();
    void filesOfAnotherSizeAreMarkedAndLeftUnticked_data();
    void filesOfAnotherSizeAreMarkedAndLeftUnticked();
    void deleteButtonDeletesForGood();
    void optionsDecideWhetherToAskAndWhatGoes_data();
    void optionsDecideWhetherToAskAndWhatGoes();
    void theEndIsTold_data();
    void theEndIsTold();
    void theReportIsKeptOnlyWhereTheUserMayKeepIt_data();
    void theReportIsKeptOnlyWhereTheUserMayKeepIt();
    void filesChangedWhileThePlanWasOpenStayAndAreTold();
    void linkButtonMakesEachCopyALinkToTheFileThatStays();
    void linkButtonLeavesACopyThatGrantsOtherwiseAndSaysWhy();
    void namesWithControlBytesShowAsTheReportShowsThem();
    void everyWayHasTheWindowsWords();
};

// The two rows expect the same plan; they differ in the link button, which is null in the first
// and present in the second.
void RemovalFlowTest::planShowsWhatStaysAndWhatGoes_data() {
    QTest::addColumn<bool>("strict");
    QTest::newRow("file name only") << false;
    QTest::newRow("strict: links offered") << true;
}

void RemovalFlowTest::planShowsWhatStaysAndWhatGoes() {
    QFETCH(bool, strict);
    Run run(strict);
    zembra::test::setOptions(run.form, true, true);
    const std::string t = run.tree.path();
    run.boxes.planAnswers.push_back([&](PlanDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QStringLiteral("ZEMBRA"));
        QVERIFY(dialog.isModal());
        // The report of pairs is on screen before the dialog asks.
        QCOMPARE(std::string(run.form.Memo1->reportBytes()), pairBytes(run.tree));
        const QAbstractItemModel& model = *dialog.view->model();
        QCOMPARE(model.rowCount(), 7);
        QCOMPARE(groupRows(dialog, 0),
                 (QStringList{qs(run.tree / "keep/a.txt") + " 残す 3 no tick",
                              qs(run.tree / "drop/a.txt") + " 消す 3 ticked",
                              qs(run.tree / "more/a.txt") + " 消す 3 ticked"}));
        QCOMPARE(groupRows(dialog, 2),
                 (QStringList{qs(run.tree / "keep/c.txt") + " 残す 2 no tick",
                              qs(run.tree / "drop/c.txt") + " 消す 2 ticked"}));
        QCOMPARE(model.index(1, PlanModel::NameColumn).data().toString(), QStringLiteral("a.txt"));
        QCOMPARE(model.index(1, PlanModel::DirColumn).data().toString(), qs(run.tree / "drop"));
        QCOMPARE(dialog.summary->text(), QStringLiteral("消すファイル: 4 個、合計 13 バイト"));
        // A path too long for its column keeps its file name in sight, and its tooltip is whole.
        QCOMPARE(dialog.view->textElideMode(), Qt::ElideMiddle);

        // A kept file cannot be ticked, by key or by any other means.
        dialog.view->setCurrentIndex(model.index(0, PlanModel::NameColumn));
        QTest::keyClick(dialog.view, Qt::Key_Space);
        QVERIFY(!dialog.view->model()->setData(model.index(0, PlanModel::NameColumn), Qt::Checked,
                                               Qt::CheckStateRole));
        QCOMPARE(groupRows(dialog, 0).constFirst(),
                 qs(run.tree / "keep/a.txt") + " 残す 3 no tick");

        // A file unticked stays; the totals follow, and back again.
        zembra::test::untick(dialog, t + "/more/a.txt");
        QCOMPARE(groupRows(dialog, 0).constLast(),
                 qs(run.tree / "more/a.txt") + " 残す 3 unticked");
        QCOMPARE(dialog.summary->text(), QStringLiteral("消すファイル: 3 個、合計 10 バイト"));
        QTest::keyClick(dialog.view, Qt::Key_Space);
        QCOMPARE(dialog.summary->text(), QStringLiteral("消すファイル: 4 個、合計 13 バイト"));

        QCOMPARE(dialog.trashButton->text(), QStringLiteral("ごみ箱へ移す(&T)"));
        QVERIFY(dialog.trashButton->isDefault());
        QCOMPARE(dialog.deleteButton->text(), QStringLiteral("完全に消去(&D)"));
        QCOMPARE(dialog.cancelButton->text(), QStringLiteral("やめる(&C)"));
        QCOMPARE(dialog.linkButton != nullptr, strict);
        if (strict)
            QCOMPARE(dialog.linkButton->text(), QStringLiteral("リンクに置き換える(&L)"));
        QVERIFY(dialog.sizeNote->isHidden());
        QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
    });

    run.start();

    QCOMPARE(run.boxes.plans, 1);
    QVERIFY(run.boxes.silent());
}

// The three ways out that choose no action. The close box is played by QWidget::close(), and all
// of them must end the same.
void RemovalFlowTest::leavingThePlanWithoutAChoiceRemovesNothing_data() {
    QTest::addColumn<QString>("how");
    QTest::newRow("やめる") << "button";
    QTest::newRow("Esc") << "Esc";
    QTest::newRow("close box") << "close";
}

void RemovalFlowTest::leavingThePlanWithoutAChoiceRemovesNothing() {
    QFETCH(QString, how);
    Run run;
    zembra::test::setOptions(run.form, true, true);
    run.boxes.planAnswers.push_back([&](PlanDialog& dialog) {
        if (how == "button")
            QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
        else if (how == "Esc")
            zembra::test::pressKey(dialog, Qt::Key_Escape);
        else
            dialog.close();
        QVERIFY(dialog.isHidden());
    });

    run.start();

    QCOMPARE(run.boxes.plans, 1);
    // The pairs are reported before the dialog asks, so they stay in the report after cancelling,
    // with no removal line behind them.
    QCOMPARE(run.bytes(), pairBytes(run.tree));
    for (const QString& path : kDropped)
        QVERIFY2(run.exists(path), qPrintable(path));
    QVERIFY(trashedNames().isEmpty());
    QVERIFY(run.boxes.silent());
    // The results state, as after any run.
    QVERIFY(run.form.Button1->isEnabled());
    QVERIFY(run.form.KLOG1->isEnabled());
}

void RemovalFlowTest::enterTrashesTheTickedFilesOnly() {
    Run run;
    // The trash option is off on purpose: once the dialog is shown, the button pressed decides,
    // and Enter presses the trash button.
    zembra::test::setOptions(run.form, true, false);
    run.boxes.planAnswers.push_back([&](PlanDialog& dialog) {
        zembra::test::untick(dialog, run.tree / "more/a.txt");
        // This is the keypad's Enter; other tests send Key_Return, the main one, so both keys are
        // covered.
        zembra::test::pressKey(dialog, Qt::Key_Enter);
        QVERIFY(dialog.isHidden());
        QCOMPARE(dialog.choice(), std::optional(zembra::RemovalAction::Trash));
    });

    run.start();

    std::string expected = pairBytes(run.tree);
    // The ticked part of kDropped in its order. more/a.txt gets no line, although drop/a.txt of
    // the same group goes.
    for (const char* path : {"drop/a.txt", "drop/b.txt", "drop/c.txt"})
        expected += trashLine(run.tree / path) + "\r\n";
    QCOMPARE(run.bytes(), expected);
    for (const char* path : {"drop/a.txt", "drop/b.txt", "drop/c.txt"})
        QVERIFY2(!run.exists(path), path);
    QVERIFY(run.exists("more/a.txt"));
    QCOMPARE(trashedNames().size(), 3);
    QVERIFY(trashedNames().contains("b.txt") && trashedNames().contains("c.txt"));
    QVERIFY(run.boxes.silent());
}

// An accelerator presses its button a moment later, as a click drawn down: Enter meanwhile
// has chosen already. Only that first choice counts, once: the late click neither changes it
// nor starts a second pass over a plan the first is still reading. So too an Esc that reaches
// the dialog before it has gone (QDialog's Esc is reject()); and should the dialog still say it
// finished again, the review has heard it once.
void RemovalFlowTest::aLateClickAfterTheChoiceChangesNothing() {
    Run run;
    zembra::test::setOptions(run.form, true, false);
    run.boxes.planAnswers.push_back([&](PlanDialog& dialog) {
        QSignalSpy finished(&dialog, &QDialog::finished);
        zembra::test::pressKey(dialog, Qt::Key_Enter);
        dialog.deleteButton->click();
        dialog.cancelButton->click();
        dialog.reject();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(dialog.result(), int(QDialog::Accepted));
        QCOMPARE(dialog.choice(), std::optional(zembra::RemovalAction::Trash));
        emit dialog.finished(QDialog::Accepted);
    });

    run.start();

    std::string expected = pairBytes(run.tree);
    for (const QString& path : kDropped)
        expected += trashLine(run.tree / path.toStdString()) + "\r\n";
    QCOMPARE(run.bytes(), expected);
    QCOMPARE(trashedNames().size(), kDropped.size());
    QVERIFY(run.boxes.silent());
}

void RemovalFlowTest::enterPressesTheFocusedButton_data() {
    QTest::addColumn<int>("tabs");     // Tab presses from the list, then Enter
    QTest::addColumn<QString>("keys"); // else these keys, given to the list
    QTest::addColumn<QString>("choice");
    const struct {
        const char* name;
        int tabs;
        const char* keys;
        const char* choice;
    } rows[] = {
        {"Enter in the list", 0, "", "trash"},
        {"Enter on ごみ箱へ移す", 1, "", "trash"},
        {"Enter on 完全に消去", 2, "", "delete"},
        {"Enter on リンクに置き換える", 3, "", "link"},
        {"Enter on やめる", 4, "", "none"},
        {"Enter back in the list", 7, "", "trash"},
        {"Esc", 0, "Esc", "none"},
        {"Alt+T", 0, "Alt+T", "trash"},
        {"Alt+D", 0, "Alt+D", "delete"},
        {"Alt+L", 0, "Alt+L", "link"},
        {"Alt+C", 0, "Alt+C", "none"},
    };
    for (const auto& row : rows)
        QTest::newRow(row.name) << row.tabs << QString::fromUtf8(row.keys)
                                << QString::fromUtf8(row.choice);
}

// The focus as the user moves it with Tab, its frame drawn on a button: Enter presses that
// button, or the trash while the focus is in the list; Esc and the accelerators too.
void RemovalFlowTest::enterPressesTheFocusedButton() {
    QFETCH(int, tabs);
    QFETCH(QString, keys);
    QFETCH(QString, choice);
    Run run(true);
    zembra::test::setOptions(run.form, true, true);
    run.form.show();
    std::optional<zembra::RemovalAction> chosen;
    run.boxes.planAnswers.push_back([&](PlanDialog& dialog) {
        QObject::connect(&dialog, &QDialog::finished, &dialog, [&] { chosen = dialog.choice(); });
        dialog.activateWindow();
        // Not qWaitForWindowActive: that counts the window it stands over as its own.
        QTRY_COMPARE(QApplication::activeWindow(), &dialog);
        QCOMPARE(QApplication::focusWidget(), dialog.view);
        for (int i = 0; i < tabs; ++i)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The choices right after the list; the menu of actions and the filter after them.
        const QList<QWidget*> order{dialog.view,       dialog.trashButton,  dialog.deleteButton,
                                    dialog.linkButton, dialog.cancelButton, dialog.actionsButton,
                                    dialog.filter};
        QCOMPARE(QApplication::focusWidget(), order[tabs % order.size()]);
        if (keys.isEmpty())
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        else if (keys == "Esc")
            QTest::keyClick(dialog.view, Qt::Key_Escape);
        else
            QTest::keyClick(dialog.view, keys.back().toLatin1(), Qt::AltModifier);
        // An accelerator presses its button as a click does, drawn down for a moment; the run
        // may end meanwhile, and take the dialog with it.
        const QPointer<PlanDialog> open(&dialog);
        QTRY_VERIFY(open == nullptr || open->isHidden());
    });

    run.start();

    QCOMPARE(run.boxes.plans, 1);
    const std::map<QString, std::optional<zembra::RemovalAction>> actions = {
        {"trash", zembra::RemovalAction::Trash},
        {"delete", zembra::RemovalAction::Delete},
        {"link", zembra::RemovalAction::HardLink},
        {"none", std::nullopt}};
    QCOMPARE(chosen, actions.at(choice));
    QCOMPARE(trashedNames().size(), choice == "trash" ? 4 : 0);
    QCOMPARE(run.exists("drop/b.txt"), choice == "none" || choice == "link");
}

void RemovalFlowTest::filesOfAnotherSizeAreMarkedAndLeftUnticked_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("file name only") << "name";
    QTest::newRow("name and date") << "date";
}

// The name and date modes pair files of any size: a file whose size no kept copy has is
// marked, and stays unless the user ticks it, also with the comparison by contents on (it
// changes only 厳密にチェック).
void RemovalFlowTest::filesOfAnotherSizeAreMarkedAndLeftUnticked() {
    QFETCH(QString, mode);
    zembra::test::TempDir tree;
    constexpr std::int64_t kTime = 1'600'000'000;
    zembra::test::makeTree(tree.path(), {{"keep/README", "twelve bytes", kTime},
                                         {"del/README", "thirty-one bytes of other text", kTime},
                                         {"keep/a.txt", "aaa", kTime},
                                         {"del/a.txt", "aaa", kTime}});
    zembra::test::settleTimes(tree.path());
    TForm1 form;
    DialogRecorder boxes(form);
    zembra::test::setOptions(form, true, false, true);
    const std::unique_ptr<QAction, void (*)(QAction*)> off(
        form.Option1->contents, [](QAction* a) { a->setChecked(false); });
    zembra::test::registerDirectory(form, tree / "keep", false, false);
    zembra::test::registerDirectory(form, tree / "del", true, false);
    QTest::mouseClick(mode == "date" ? form.ChkMtd3 : form.ChkMtd1, Qt::LeftButton);
    boxes.planAnswers.push_back([&](PlanDialog& dialog) {
        QCOMPARE(groupRows(dialog, 0),
                 (QStringList{qs(tree / "keep/README") + " 残す 12 no tick",
                              qs(tree / "del/README") + " 残す (サイズ違い) 30 unticked"}));
        QCOMPARE(groupRows(dialog, 1).constLast(), qs(tree / "del/a.txt") + " 消す 3 ticked");
        QCOMPARE(dialog.summary->text(), QStringLiteral("消すファイル: 1 個、合計 3 バイト"));
        QVERIFY(dialog.sizeNote->isVisible());
        QCOMPARE(dialog.sizeNote->text(),
                 QStringLiteral("サイズが残すファイルと違う 1 個は、チェックを外してあります。"));
        // Ticked by hand it would go, marked still.
        const QModelIndex file = dialog.view->model()->index(1, PlanModel::NameColumn);
        dialog.view->setCurrentIndex(file);
        QTest::keyClick(dialog.view, Qt::Key_Space);
        QCOMPARE(file.siblingAtColumn(PlanModel::FateColumn).data().toString(),
                 QStringLiteral("消す (サイズ違い)"));
        QTest::keyClick(dialog.view, Qt::Key_Space);
        zembra::test::pressKey(dialog, Qt::Key_Return);
    });

    zembra::test::clickStart(form);

    QCOMPARE(boxes.plans, 1);
    QVERIFY(zembra::test::exists(tree / "del/README"));
    QVERIFY(!zembra::test::exists(tree / "del/a.txt"));
}

void RemovalFlowTest::deleteButtonDeletesForGood() {
    Run run;
    // The trash option is on, yet the delete button must bypass the trash, which is checked to be
    // empty at the end.
    zembra::test::setOptions(run.form, true, true);
    run.boxes.planAnswers.push_back(
        [](PlanDialog& dialog) { QTest::mouseClick(dialog.deleteButton, Qt::LeftButton); });

    run.start();

    std::string expected = pairBytes(run.tree);
    for (const QString& path : kDropped)
        expected += zembra::test::deletionText(run.tree / path.toStdString()) + "\r\n";
    QCOMPARE(run.bytes(), expected);
    for (const QString& path : kDropped)
        QVERIFY2(!run.exists(path), qPrintable(path));
    // drop/only.txt lies in a delete-marked directory but has no twin there or elsewhere, so the
    // mark alone must not remove it.
    QVERIFY(run.exists("keep/a.txt") && run.exists("drop/only.txt"));
    QVERIFY(trashedNames().isEmpty());
    QVERIFY(run.boxes.silent());
}

void RemovalFlowTest::optionsDecideWhetherToAskAndWhatGoes_data() {
    // asked follows confirm alone. trashed is true if either option is on, so just the last row
    // deletes outright.
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("trash");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("trashed");
    // With the dialog, Enter means the trash whatever the other option says.
    QTest::newRow("ask, trash") << true << true << true << true;
    QTest::newRow("ask, no trash") << true << false << true << true;
    QTest::newRow("no asking, trash") << false << true << false << true;
    QTest::newRow("neither: as it always was") << false << false << false << false;
}

void RemovalFlowTest::optionsDecideWhetherToAskAndWhatGoes() {
    QFETCH(bool, confirm);
    QFETCH(bool, trash);
    QFETCH(bool, asked);
    QFETCH(bool, trashed);
    Run run;
    zembra::test::setOptions(run.form, confirm, trash);
    // Queued for all rows, but in the two that do not ask it is not called and the plan count
    // stays 0.
    run.boxes.planAnswers.push_back(
        [](PlanDialog& dialog) { zembra::test::pressKey(dialog, Qt::Key_Return); });

    run.start();

    QCOMPARE(run.boxes.plans, asked ? 1 : 0);
    std::string expected = pairBytes(run.tree);
    for (const QString& path : kDropped) {
        const std::string full = run.tree / path.toStdString();
        expected += (trashed ? trashLine(full) : zembra::test::deletionText(full)) + "\r\n";
        QVERIFY2(!run.exists(path), qPrintable(path));
    }
    QCOMPARE(run.bytes(), expected);
    QCOMPARE(trashedNames().size(), trashed ? 4 : 0);
    QVERIFY(run.boxes.silent());
}

void RemovalFlowTest::theEndIsTold_data() {
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("trash");
    QTest::addColumn<QString>("answer"); // in the plan dialog
    QTest::addColumn<bool>("onlyKeep");  // keep/ alone registered: nothing found
    QTest::addColumn<QString>("told");   // empty: nothing said, as the original
    QTest::newRow("to the trash without a question")
        << false << true << "" << false
        << QStringLiteral("同じファイル: 7 個 (4 組)。ごみ箱へ移した: 4 個、残した: 0 個");
    QTest::newRow("one unticked, the rest deleted")
        << true << true << "delete" << false
        << QStringLiteral("同じファイル: 7 個 (4 組)。消去した: 3 個、残した: 1 個");
    QTest::newRow("やめる") << true << false << "cancel" << false
                            << QStringLiteral(
                                   "同じファイル: 7 個 (4 組)。消したファイルはありません");
    QTest::newRow("nothing found")
        << true << true << "" << true << QStringLiteral("同じファイルは見つかりませんでした");
    QTest::newRow("both options off: as the original") << false << false << "" << false << "";
    QTest::newRow("both options off, nothing found") << false << false << "" << true << "";
}

// With a removal option on, the line under the report says how the run ended: what its
// removals did, or that it found nothing. The report itself is as it always was.
void RemovalFlowTest::theEndIsTold() {
    QFETCH(bool, confirm);
    QFETCH(bool, trash);
    QFETCH(QString, answer);
    QFETCH(bool, onlyKeep);
    QFETCH(QString, told);
    Run run;
    zembra::test::setOptions(run.form, confirm, trash);
    if (onlyKeep) {
        zembra::test::doubleClickRow(*run.form.ListBox1, 2);
        zembra::test::doubleClickRow(*run.form.ListBox1, 1);
    }
    run.boxes.planAnswers.push_back([&](PlanDialog& dialog) {
        zembra::test::untick(dialog, run.tree / "more/a.txt");
        QTest::mouseClick(answer == "delete" ? dialog.deleteButton : dialog.cancelButton,
                          Qt::LeftButton);
    });

    run.start();

    QVERIFY(run.boxes.silent());
    QCOMPARE(run.form.windowTitle(), QStringLiteral("ZEMBRA"));
    QCOMPARE(run.form.Label2->isHidden(), told.isEmpty());
    // A run that removed files keeps its report, the log's bytes, and says where.
    const std::string kept = zembra::test::keptReportPath(run.form);
    QCOMPARE(!kept.empty(), told.contains(QStringLiteral("残した")));
    QCOMPARE(run.form.Label2->text(), zembra::test::endNote(told, kept));
    if (!kept.empty()) {
        QVERIFY(kept.starts_with(std::string(std::getenv("XDG_STATE_HOME")) + "/zembra/"));
        QCOMPARE(zembra::test::readFile(kept), run.bytes());
    }
    QCOMPARE(run.bytes().empty(), onlyKeep);
    // The line stands under the report, which gives it the room.
    if (!told.isEmpty())
        QCOMPARE(run.form.Label2->geometry().top(), run.form.Memo1->geometry().bottom() + 1);
    // It goes with the report's view.
    zembra::test::registerDirectory(run.form, run.tree / "keep", false, false);
    QVERIFY(run.form.Label2->isHidden());
}

void RemovalFlowTest::theReportIsKeptOnlyWhereTheUserMayKeepIt_data() {
    QTest::addColumn<QString>("way"); // what stands where the state directory would be
    QTest::newRow("another user's home") << "another user's home";
    QTest::newRow("a file in the way") << "a file in the way";
}

// Where the directory for the reports cannot be made, nothing is made there, the run goes on,
// and the line under the report says that no copy was kept.
void RemovalFlowTest::theReportIsKeptOnlyWhereTheUserMayKeepIt() {
    QFETCH(QString, way);
    const zembra::test::TempDir home;
    std::string state = home / ".local/state";
    if (way == "a file in the way") {
        zembra::test::makeTree(home.path(), {{".local", "not a directory"}});
    } else if (::geteuid() != 0) {
        QSKIP("needs root to give a directory to another user");
    } else {
        QCOMPARE(::chown(home.path().c_str(), 65534, 65534), 0);
    }
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    qputenv("XDG_STATE_HOME", QByteArray::fromStdString(state));
    Run run;
    zembra::test::setOptions(run.form, false, true);
    run.start();
    qputenv("XDG_STATE_HOME", saved);

    for (const QString& path : kDropped)
        QVERIFY(!run.exists(path));
    QVERIFY2(run.form.Label2->text().contains(QStringLiteral("。記録を残せませんでした: ")),
             qPrintable(run.form.Label2->text()));
    QVERIFY(zembra::test::keptReportPath(run.form).empty());
    if (way != "a file in the way") {
        QVERIFY(!zembra::test::exists(home / ".local"));
        QVERIFY(
            run.form.Label2->text().endsWith("ﾌｧｲﾙへのｱｸｾｽが拒否されました.\n" + qs(home.path())));
    }
}

void RemovalFlowTest::filesChangedWhileThePlanWasOpenStayAndAreTold() {
    Run run;
    zembra::test::setOptions(run.form, true, true);
    run.boxes.planAnswers.push_back([&](PlanDialog& dialog) {
        zembra::test::writeFile(run.tree / "drop/b.txt", "BBBBBB");
        ::unlink((run.tree / "drop/c.txt").c_str());
        // The kept copy of a.txt changes: neither copy of it that would go may go.
        zembra::test::writeFile(run.tree / "keep/a.txt", "AAAA");
        QTest::mouseClick(dialog.deleteButton, Qt::LeftButton);
    });

    run.start();

    // No line for what stayed; the message after the report says how many and why.
    QCOMPARE(run.bytes(), pairBytes(run.tree));
    for (const char* path : {"drop/a.txt", "more/a.txt", "drop/b.txt"})
        QVERIFY2(run.exists(path), path);
    // The file that was gone is counted as gone, not as one that stayed; those that stayed are
    // named with their reasons.
    const QString changed = QStringLiteral("スキャンの後で変更されました");
    const QString noKept = QStringLiteral("残すコピーが変更されたか、なくなりました");
    const QStringList message = {QStringLiteral("3 個のファイルを残しました。"),
                                 changed + ": 1 個",
                                 noKept + ": 2 個",
                                 QString(),
                                 qs(run.tree / "drop/a.txt") + " (" + noKept + ")",
                                 qs(run.tree / "more/a.txt") + " (" + noKept + ")",
                                 qs(run.tree / "drop/b.txt") + " (" + changed + ")",
                                 QStringLiteral("1 個のファイルは、消す前になくなっていました。")};
    QCOMPARE(run.boxes.messages, QStringList{message.join('\n')});
    QCOMPARE(run.form.Label2->text().section(QStringLiteral("。記録: "), 0, 0),
             QStringLiteral("同じファイル: 7 個 (4 組)。消去した: 0 個、なくなっていた: 1 個、"
                            "残した: 3 個"));
    QVERIFY(run.boxes.errors.isEmpty());
    QVERIFY(run.form.KLOG1->isEnabled());
}

void RemovalFlowTest::linkButtonMakesEachCopyALinkToTheFileThatStays() {
    Run run(true);
    zembra::test::setOptions(run.form, true, true);
    run.boxes.planAnswers.push_back(
        [](PlanDialog& dialog) { QTest::mouseClick(dialog.linkButton, Qt::LeftButton); });

    run.start();

    std::string expected = pairBytes(run.tree);
    for (const QString& path : kDropped) {
        const std::string copy = run.tree / path.toStdString();
        // The last path part picks the kept file: "more/a.txt" gives "a.txt", hence keep/a.txt.
        // The link goes to the file that stays, not to drop/a.txt, with which more/a.txt is paired
        // in the report.
        const std::string kept = run.tree / ("keep/" + path.section('/', -1).toStdString());
        expected += "「" + copy + "」を「" + kept + "」へのリンクにしました\r\n";
        // Equal inode numbers within one file system mean both names are the same file, which
        // proves a hard link and not a fresh copy.
        QCOMPARE(zembra::test::inodeOf(copy), zembra::test::inodeOf(kept));
    }
    QCOMPARE(run.bytes(), expected);
    QVERIFY(trashedNames().isEmpty());
    QVERIFY(run.boxes.silent());
}

// A link would give drop/b.txt, readable by its owner alone, the mode of keep/b.txt: it stays.
void RemovalFlowTest::linkButtonLeavesACopyThatGrantsOtherwiseAndSaysWhy() {
    Run run(true);
    for (const QString& path : kDropped + QStringList{"keep/a.txt", "keep/b.txt", "keep/c.txt"})
        ::chmod((run.tree / path.toStdString()).c_str(), path == "drop/b.txt" ? 0600 : 0644);
    zembra::test::settleTimes(run.tree.path());
    zembra::test::setOptions(run.form, true, true);
    run.boxes.planAnswers.push_back(
        [](PlanDialog& dialog) { QTest::mouseClick(dialog.linkButton, Qt::LeftButton); });

    run.start();

    QVERIFY(zembra::test::inodeOf(run.tree / "drop/b.txt") !=
            zembra::test::inodeOf(run.tree / "keep/b.txt"));
    QCOMPARE(zembra::test::inodeOf(run.tree / "drop/c.txt"),
             zembra::test::inodeOf(run.tree / "keep/c.txt"));
    QCOMPARE(
        run.boxes.messages,
        QStringList{
            QStringLiteral(
                "1 個のファイルを残しました。\n"
                "残すコピーと所有者、グループ、アクセス権または拡張属性が違います: 1 個\n\n") +
            qs(run.tree / "drop/b.txt") +
            QStringLiteral(" (残すコピーと所有者、グループ、アクセス権または拡張属性が違います)")});
}

void RemovalFlowTest::namesWithControlBytesShowAsTheReportShowsThem() {
    zembra::test::TempDir tree;
    zembra::test::makeTree(tree.path(), {{"keep/a\nb.txt", "x"}, {"drop/a\nb.txt", "x"}});
    TForm1 form;
    DialogRecorder boxes(form);
    zembra::test::setOptions(form, true, true);
    zembra::test::registerDirectory(form, tree / "keep", false, false);
    zembra::test::registerDirectory(form, tree / "drop", true, false);
    QStringList rows;
    // Records the rows and chooses nothing, so the file in drop/ must still be there after the
    // run.
    boxes.planAnswers.push_back([&](PlanDialog& dialog) { rows = groupRows(dialog, 0); });

    zembra::test::clickStart(form);

    QCOMPARE(boxes.plans, 1);
    // The expected paths go through visiblePath as a whole, so any control byte in them is shown
    // by the same rule.
    QCOMPARE(rows,
             (QStringList{qs(zembra::visiblePath(tree / "keep/a\nb.txt")) + " 残す 1 no tick",
                          qs(zembra::visiblePath(tree / "drop/a\nb.txt")) + " 消す 1 ticked"}));
    // Checked separately, because the comparison above would also hold if visiblePath let the line
    // break through on both sides.
    QVERIFY(!rows.join(' ').contains('\n'));
    QVERIFY(zembra::test::exists(tree / "drop/a\nb.txt"));
}

ZEMBRA_WINDOW_TEST_MAIN(RemovalFlowTest)
// The window's table of words is walked as the engine's are: each way has its row, and each
// way the plan dialog offers a caption with its key.
void RemovalFlowTest::everyWayHasTheWindowsWords() {
    for (std::size_t i = 0; i < zembra::kRemovalWayCount; ++i) {
        const auto way = static_cast<zembra::RemovalAction>(i);
        QCOMPARE(zembra::window::removalWayTexts(way).action, way);
        QVERIFY(!zembra::window::removalWayTexts(way).doneCount.empty());
    }
    for (const zembra::RemovalAction way : zembra::window::planDialogWays())
        QVERIFY(zembra::window::removalWayTexts(way).button.find("(&") != std::string_view::npos);
}

#include "removal_flow_test.moc"
