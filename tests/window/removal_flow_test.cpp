// The look before anything goes, from the window on real trees: the plan dialog and its
// choices, the options that decide whether it shows and what goes without it, and the
// message that tells which files stayed.

#include "plan_dialog.h"
#include "plan_model.h"
#include "tree_fixture.h"
#include "visible_path.h"
#include "window_test_support.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeView>

#include <cstdlib>
#include <sys/stat.h>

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
const QStringList kDropped = {"drop/a.txt", "more/a.txt", "drop/b.txt", "drop/c.txt"};

std::string trashLine(std::string_view path) {
    return "「" + std::string(path) + "」をごみ箱へ移しました";
}

// The pair lines of kTree in name mode, in report order.
std::string pairBytes(const zembra::test::TempDir& tree) {
    std::string bytes;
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
    return QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash/files")
        .entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
}

void emptyTrash() {
    QDir(qEnvironmentVariable("XDG_DATA_HOME") + "/Trash").removeRecursively();
}

struct Run {
    zembra::test::TempDir tree;
    TForm1 form;
    DialogRecorder boxes{form};

    explicit Run(bool strict = false) {
        zembra::test::makeTree(tree.path(), kTree);
        zembra::test::settleTimes(tree.path());
        emptyTrash();
        zembra::test::registerDirectory(form, tree / "keep", false, false);
        zembra::test::registerDirectory(form, tree / "drop", true, false);
        zembra::test::registerDirectory(form, tree / "more", true, false);
        if (strict)
            QTest::mouseClick(form.ChkMtd0, Qt::LeftButton);
    }
    void start() { QTest::mouseClick(form.StartBtn, Qt::LeftButton); }
    std::string bytes() const { return std::string(form.Memo1->reportBytes()); }
    bool exists(const QString& relative) const {
        return zembra::test::exists(tree / relative.toStdString());
    }
};

// The rows of one group: path, fate, size, and whether it has a tick and it is on.
QStringList groupRows(const PlanDialog& dialog, int group) {
    const QAbstractItemModel& model = *dialog.view->model();
    const QModelIndex parent = model.index(group, 0);
    QStringList rows;
    for (int r = 0; r < model.rowCount(parent); ++r) {
        const QVariant tick =
            model.index(r, PlanModel::PathColumn, parent).data(Qt::CheckStateRole);
        rows.append(QStringList{model.index(r, PlanModel::PathColumn, parent).data().toString(),
                                model.index(r, PlanModel::FateColumn, parent).data().toString(),
                                model.index(r, PlanModel::SizeColumn, parent).data().toString(),
                                !tick.isValid()               ? "no tick"
                                : tick.toInt() == Qt::Checked ? "ticked"
                                                              : "unticked"}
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
    void deleteButtonDeletesForGood();
    void optionsDecideWhetherToAskAndWhatGoes_data();
    void optionsDecideWhetherToAskAndWhatGoes();
    void filesChangedWhileThePlanWasOpenStayAndAreTold();
    void linkButtonMakesEachCopyALinkToTheFileThatStays();
    void linkButtonLeavesACopyThatGrantsOtherwiseAndSaysWhy();
    void namesWithControlBytesShowAsTheReportShowsThem();
};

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
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(model.index(0, 0).data().toString(),
                 QStringLiteral("グループ 1 (残す 1、消す 2)"));
        QCOMPARE(model.index(0, PlanModel::SizeColumn).data().toString(), QStringLiteral("6"));
        QCOMPARE(groupRows(dialog, 0),
                 (QStringList{qs(run.tree / "keep/a.txt") + " 残す 3 no tick",
                              qs(run.tree / "drop/a.txt") + " 消す 3 ticked",
                              qs(run.tree / "more/a.txt") + " 消す 3 ticked"}));
        QCOMPARE(groupRows(dialog, 2),
                 (QStringList{qs(run.tree / "keep/c.txt") + " 残す 2 no tick",
                              qs(run.tree / "drop/c.txt") + " 消す 2 ticked"}));
        QCOMPARE(dialog.summary->text(), QStringLiteral("消すファイル: 4 個、合計 13 バイト"));
        QVERIFY(dialog.view->isExpanded(model.index(1, 0)));

        // A kept file cannot be ticked, by key or by any other means.
        dialog.view->setCurrentIndex(model.index(0, 0, model.index(0, 0)));
        QTest::keyClick(dialog.view, Qt::Key_Space);
        QVERIFY(!dialog.view->model()->setData(model.index(0, 0, model.index(0, 0)), Qt::Checked,
                                               Qt::CheckStateRole));
        QCOMPARE(groupRows(dialog, 0).constFirst(),
                 qs(run.tree / "keep/a.txt") + " 残す 3 no tick");

        // A file unticked stays; its group and the totals follow, and back again.
        zembra::test::untick(dialog, t + "/more/a.txt");
        QCOMPARE(groupRows(dialog, 0).constLast(),
                 qs(run.tree / "more/a.txt") + " 残す 3 unticked");
        QCOMPARE(model.index(0, 0).data().toString(),
                 QStringLiteral("グループ 1 (残す 2、消す 1)"));
        QCOMPARE(model.index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::PartiallyChecked));
        QCOMPARE(dialog.summary->text(), QStringLiteral("消すファイル: 3 個、合計 10 バイト"));
        // The group's own tick takes every file of the group off, or puts them all back.
        dialog.view->setCurrentIndex(model.index(0, 0));
        QTest::keyClick(dialog.view, Qt::Key_Space);
        QCOMPARE(dialog.summary->text(), QStringLiteral("消すファイル: 4 個、合計 13 バイト"));
        QTest::keyClick(dialog.view, Qt::Key_Space);
        QCOMPARE(dialog.summary->text(), QStringLiteral("消すファイル: 2 個、合計 7 バイト"));

        QCOMPARE(dialog.trashButton->text(), QStringLiteral("ごみ箱へ移す"));
        QVERIFY(dialog.trashButton->isDefault());
        QCOMPARE(dialog.deleteButton->text(), QStringLiteral("完全に消去"));
        QCOMPARE(dialog.cancelButton->text(), QStringLiteral("やめる"));
        QCOMPARE(dialog.linkButton != nullptr, strict);
        if (strict)
            QCOMPARE(dialog.linkButton->text(), QStringLiteral("リンクに置き換える"));
        QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
    });

    run.start();

    QCOMPARE(run.boxes.plans, 1);
    QVERIFY(run.boxes.silent());
}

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
    zembra::test::setOptions(run.form, true, false);
    run.boxes.planAnswers.push_back([&](PlanDialog& dialog) {
        zembra::test::untick(dialog, run.tree / "more/a.txt");
        zembra::test::pressKey(dialog, Qt::Key_Enter);
        QVERIFY(dialog.isHidden());
        QCOMPARE(dialog.choice(), std::optional(zembra::RemovalAction::Trash));
    });

    run.start();

    std::string expected = pairBytes(run.tree);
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

void RemovalFlowTest::deleteButtonDeletesForGood() {
    Run run;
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
    QVERIFY(run.exists("keep/a.txt") && run.exists("drop/only.txt"));
    QVERIFY(trashedNames().isEmpty());
    QVERIFY(run.boxes.silent());
}

void RemovalFlowTest::optionsDecideWhetherToAskAndWhatGoes_data() {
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
    QCOMPARE(run.boxes.messages, QStringList{QStringLiteral("4 個のファイルを残しました。\n"
                                                            "検索の後で変更されていた: 1 個\n"
                                                            "なくなっていた: 1 個\n"
                                                            "残すファイルが変わっていた: 2 個")});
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
        const std::string kept = run.tree / ("keep/" + path.section('/', -1).toStdString());
        expected += "「" + copy + "」を「" + kept + "」へのリンクにしました\r\n";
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
    QCOMPARE(run.boxes.messages,
             QStringList{
                 QStringLiteral("1 個のファイルを残しました。\n"
                                "残すファイルと所有者・アクセス権・拡張属性が違っていた: 1 個")});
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
    boxes.planAnswers.push_back([&](PlanDialog& dialog) { rows = groupRows(dialog, 0); });

    QTest::mouseClick(form.StartBtn, Qt::LeftButton);

    QCOMPARE(boxes.plans, 1);
    QCOMPARE(rows,
             (QStringList{qs(zembra::visiblePath(tree / "keep/a\nb.txt")) + " 残す 1 no tick",
                          qs(zembra::visiblePath(tree / "drop/a\nb.txt")) + " 消す 1 ticked"}));
    QVERIFY(!rows.join(' ').contains('\n'));
    QVERIFY(zembra::test::exists(tree / "drop/a\nb.txt"));
}

ZEMBRA_WINDOW_TEST_MAIN(RemovalFlowTest)
#include "removal_flow_test.moc"
