// Runs from the window on real trees: the report, counter, progress and caption they
// leave, the way back to set-up, a run that an error ends, and input during a run.

#include "alloc_failure.h"
#include "options.h"
#include "plan_dialog.h"
#include "run_guard.h"
#include "run_thread.h"
#include "tree_fixture.h"
#include "window_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>

#include <csignal>
#include <memory>
#include <pthread.h>
#include <thread>

using zembra::test::DialogRecorder;
using zembra::test::qs;
using zembra::window::TForm1;

namespace {

constexpr std::int64_t kT1 = 1'600'000'000;
constexpr std::int64_t kT2 = 1'600'000'100;

// dup.txt three times: A and B hold the same bytes at different times, C/deep holds other
// bytes of the same size at A's time.
const std::vector<zembra::test::FileToCreate> kTree = {
    {"A/dup.txt", "hello", kT1},
    {"A/only_a.txt", "a", kT1},
    {"B/dup.txt", "hello", kT2},
    {"C/deep/dup.txt", "world", kT1},
};

QRadioButton* modeButton(TForm1& form, const QString& name) {
    return name == "name" ? form.ChkMtd1 : name == "date" ? form.ChkMtd3 : form.ChkMtd0;
}

// A relative, B marked for deletion, C with its subdirectories; the list stands at the
// tree, against which "A" resolves.
void registerTree(TForm1& form, const zembra::test::TempDir& tree) {
    form.DirectoryListBox1->setDirectory(tree.path());
    zembra::test::registerDirectory(form, "A", false, false);
    zembra::test::registerDirectory(form, tree / "B", true, false);
    zembra::test::registerDirectory(form, tree / "C", false, true);
}

void verifySetUpState(const TForm1& form) {
    QVERIFY(form.ListBox1->isVisible());
    QCOMPARE(form.ListBox1->count(), 0);
    QVERIFY(form.DriveComboBox1->isVisible());
    QVERIFY(form.DirectoryListBox1->isVisible());
    QVERIFY(form.Memo1->isHidden());
    QVERIFY(form.Memo1->lineCount() == 0);
    QVERIFY(form.Memo1->reportBytes().empty());
    QVERIFY(!form.Button1->isEnabled());
    QVERIFY(!form.KLOG1->isEnabled());
    QCOMPARE(form.Label1->text(), QStringLiteral("0/0"));
    QCOMPARE(form.ProgressBar1->value(), 0);
    QCOMPARE(form.Edit1->text(), qs(form.DirectoryListBox1->Directory()));
    QCOMPARE(form.searchSet().DirCount, 0);
    QCOMPARE(form.fileTable().FileCount(), 0);
}

} // namespace

class WindowRunTest : public QObject {
    Q_OBJECT

  private slots:
    void runReportsPairsInEachMode_data();
    void runReportsPairsInEachMode();
    void comparisonByContentsTurnsStrictIntoIt_data();
    void comparisonByContentsTurnsStrictIntoIt();
    void initialiseAfterRunKeepsCheckBoxesAndMode();
    void secondStartRescansAfresh();
    void relativeRegistrationKeepsTheDirectoryItNamed();
    void registeringAfterARunBringsTheSetUpViewBack_data();
    void registeringAfterARunBringsTheSetUpViewBack();
    void errorEndsRunWithWayBack_data();
    void errorEndsRunWithWayBack();
    void inputDuringRunIsDiscardedAndCloseRefused();
    void outOfMemoryEndsRunWithErrorBox();
    void anyFailureOfTheRunEndsItWithAnErrorBox();
    void theRunsThreadsLeaveTheQuitSignalsToTheWindow();
};

void WindowRunTest::runReportsPairsInEachMode_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("report"); // pairs as "x|y", deletions as "-x"
    QTest::addColumn<bool>("bDeleted");
    QTest::newRow("file name only")
        << "name" << QStringList{"A/dup.txt|B/dup.txt", "B/dup.txt|C/deep/dup.txt", "-B/dup.txt"}
        << true;
    QTest::newRow("name and date") << "date" << QStringList{"A/dup.txt|C/deep/dup.txt"} << false;
    QTest::newRow("strict") << "strict" << QStringList{"A/dup.txt|B/dup.txt", "-B/dup.txt"} << true;
}

void WindowRunTest::runReportsPairsInEachMode() {
    QFETCH(QString, mode);
    QFETCH(QStringList, report);
    QFETCH(bool, bDeleted);
    zembra::test::TempDir tree;
    zembra::test::makeTree(tree.path(), kTree);
    zembra::test::settleTimes(tree.path());
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DialogRecorder boxes(form);
    // Both options off: the flow and the report bytes as they have always been.
    zembra::test::setOptions(form, false, false);
    registerTree(form, tree);
    QTest::mouseClick(modeButton(form, mode), Qt::LeftButton);

    zembra::test::clickStart(form);

    QVERIFY2(boxes.silent(), qPrintable(boxes.errors.join(' ') + boxes.messages.join(' ')));
    QCOMPARE(boxes.plans, 0);
    std::string bytes;
    QStringList shown;
    for (const QString& entry : report) {
        const std::string line =
            entry.startsWith('-')
                ? zembra::test::deletionText(tree / entry.mid(1).toStdString())
                : zembra::test::pairText(tree / entry.section('|', 0, 0).toStdString(),
                                         tree / entry.section('|', 1, 1).toStdString());
        bytes += line + "\r\n";
        shown.append(qs(line));
    }
    QCOMPARE(zembra::test::paneLines(form), shown);
    QCOMPARE(std::string(form.Memo1->reportBytes()), bytes);
    QCOMPARE(zembra::test::exists(tree / "B/dup.txt"), !bDeleted);
    QVERIFY(zembra::test::exists(tree / "A/dup.txt"));

    QCOMPARE(form.windowTitle(), QStringLiteral("ZEMBRA"));
    QCOMPARE(form.Label1->text(), QStringLiteral("3/3"));
    QCOMPARE(form.Label1->width(), form.Label1->sizeHint().width());
    QCOMPARE(form.ProgressBar1->maximum(), 3);
    QCOMPARE(form.ProgressBar1->value(), 3);
    QVERIFY(form.Memo1->isVisible());
    QVERIFY(form.ListBox1->isHidden());
    QVERIFY(form.DriveComboBox1->isHidden());
    QVERIFY(form.DirectoryListBox1->isHidden());
    QVERIFY(form.Button1->isEnabled());
    QVERIFY(form.KLOG1->isEnabled());
    for (QWidget* w : {static_cast<QWidget*>(form.Edit1), static_cast<QWidget*>(form.AddButton),
                       static_cast<QWidget*>(form.StartBtn), static_cast<QWidget*>(form.BitBtn1)})
        QVERIFY(w->isVisible() && w->isEnabled());
}

void WindowRunTest::comparisonByContentsTurnsStrictIntoIt_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<bool>("contents");
    QTest::addColumn<bool>("plan"); // shown, and answered with リンクに置き換える
    // Pairs as "x|y", deletions as "-x", links as "x>y".
    QTest::addColumn<QStringList>("report");
    QTest::newRow("strict, the option off: names differ")
        << "strict" << false << false << QStringList{"A/z|B/z", "-B/z"};
    QTest::newRow("strict, the option on: the copy under another name")
        << "strict" << true << false << QStringList{"A/x|B/y", "-B/y"};
    QTest::newRow("strict, the option on, the plan shown: the copy made a link")
        << "strict" << true << true << QStringList{"A/x|B/y", "B/y>A/x"};
    QTest::newRow("file name only, the option on: names as always")
        << "name" << true << false << QStringList{"A/z|B/z", "-B/z"};
}

// 「名前が違っても内容で比べる」 turns 厳密にチェック into the comparison by contents, whatever
// the names (empty files never pair there); the buttons keep their texts and the frame says
// that it is on.
void WindowRunTest::comparisonByContentsTurnsStrictIntoIt() {
    QFETCH(QString, mode);
    QFETCH(bool, contents);
    QFETCH(bool, plan);
    QFETCH(QStringList, report);
    zembra::test::TempDir tree;
    zembra::test::makeTree(tree.path(),
                           {{"A/x", "same"}, {"A/z", ""}, {"B/y", "same"}, {"B/z", ""}});
    zembra::test::settleTimes(tree.path());
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DialogRecorder boxes(form);
    zembra::test::setOptions(form, plan, false, contents);
    boxes.planAnswers.push_back([](zembra::window::PlanDialog& dialog) {
        QVERIFY(dialog.linkButton != nullptr);
        QTest::mouseClick(dialog.linkButton, Qt::LeftButton);
    });
    // The option is remembered: the tests after this one find it off.
    const std::unique_ptr<QAction, void (*)(QAction*)> off(
        form.Option1->contents, [](QAction* a) { a->setChecked(false); });
    zembra::test::registerDirectory(form, tree / "A", false, false);
    zembra::test::registerDirectory(form, tree / "B", true, false);
    QTest::mouseClick(modeButton(form, mode), Qt::LeftButton);

    QCOMPARE(form.CheckMethod->title(), contents && mode == "strict"
                                            ? QStringLiteral("Check方法 (内容)")
                                            : QStringLiteral("Check方法"));
    QCOMPARE(form.ChkMtd0->text(), QStringLiteral("厳密にチェック"));
    zembra::test::clickStart(form);

    QVERIFY2(boxes.silent(), qPrintable(boxes.errors.join(' ') + boxes.messages.join(' ')));
    QCOMPARE(boxes.plans, plan ? 1 : 0);
    const auto at = [&tree](const QString& entry, char sep, int k) {
        return tree / entry.section(QLatin1Char(sep), k, k).toStdString();
    };
    QStringList shown;
    for (const QString& entry : report) {
        if (entry.startsWith('-'))
            shown.append(qs(zembra::test::deletionText(at(entry.mid(1), '|', 0))));
        else if (entry.contains('>'))
            shown.append(qs("「" + at(entry, '>', 0) + "」を「" + at(entry, '>', 1) +
                            "」へのリンクにしました"));
        else
            shown.append(qs(zembra::test::pairText(at(entry, '|', 0), at(entry, '|', 1))));
    }
    QCOMPARE(zembra::test::paneLines(form), shown);
}

void WindowRunTest::initialiseAfterRunKeepsCheckBoxesAndMode() {
    zembra::test::TempDir tree;
    zembra::test::makeTree(tree.path(), kTree);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DialogRecorder boxes(form);
    registerTree(form, tree);
    QTest::mouseClick(form.ChkMtd0, Qt::LeftButton);
    zembra::test::clickStart(form);
    QVERIFY(form.KLOG1->isEnabled());

    // Registered after the run: dropped by 初期化 like the others.
    zembra::test::registerDirectory(form, tree / "A", true, false);
    QCOMPARE(form.searchSet().DirCount, 4);
    zembra::test::setChecked(*form.DelFlag, true);

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    verifySetUpState(form);
    QVERIFY(form.ChkMtd0->isChecked());
    QVERIFY(!form.SubDirChk->isChecked());
    QVERIFY(form.DelFlag->isChecked());
    QCOMPARE(form.windowTitle(), QStringLiteral("ZEMBRA"));
    QVERIFY(boxes.silent());
}

void WindowRunTest::secondStartRescansAfresh() {
    zembra::test::TempDir tree;
    zembra::test::makeTree(tree.path(), kTree);
    TForm1 form;
    DialogRecorder boxes(form);
    registerTree(form, tree);
    QTest::mouseClick(form.ChkMtd3, Qt::LeftButton);
    zembra::test::clickStart(form);
    const QStringList first = zembra::test::paneLines(form);
    const std::string firstBytes(form.Memo1->reportBytes());
    QCOMPARE(first.size(), 1);

    zembra::test::clickStart(form);
    QCOMPARE(zembra::test::paneLines(form), first);
    QCOMPARE(std::string(form.Memo1->reportBytes()), firstBytes);
    QCOMPARE(form.fileTable().FileCount(), 4);
    QCOMPARE(form.Label1->text(), QStringLiteral("3/3"));
    QVERIFY(boxes.silent());
}

// Registered relative while the list shows one/A, then the list is moved to two/A: the run
// deletes from the directory that was meant, one/B, and the list said so all along. A path
// that names nothing is registered as typed below the directory shown, and ends the run at
// Start even where it names something beside the directory shown then.
void WindowRunTest::relativeRegistrationKeepsTheDirectoryItNamed() {
    zembra::test::TempDir tree;
    zembra::test::makeTree(tree.path(), {{"keep/p1.jpg", "p1"},
                                         {"one/A/a.txt", "a"},
                                         {"one/B/p1.jpg", "p1"},
                                         {"two/A/a.txt", "a"},
                                         {"two/B/p1.jpg", "p1"}});
    zembra::test::settleTimes(tree.path());
    TForm1 form;
    DialogRecorder boxes(form);
    zembra::test::setOptions(form, false, false);
    zembra::test::registerDirectory(form, tree / "keep", false, false);
    form.DirectoryListBox1->setDirectory(tree / "one/A");
    zembra::test::registerDirectory(form, "../B", true, false);
    form.DirectoryListBox1->setDirectory(tree / "two/A");
    QCOMPARE(form.ListBox1->item(1)->text(), "Del     " + qs(tree / "one/B"));

    zembra::test::clickStart(form);

    QVERIFY(boxes.silent());
    QVERIFY(!zembra::test::exists(tree / "one/B/p1.jpg"));
    QVERIFY(zembra::test::exists(tree / "two/B/p1.jpg"));
    QCOMPARE(zembra::test::paneLines(form).constLast(),
             qs(zembra::test::deletionText(tree / "one/B/p1.jpg")));

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    zembra::test::makeTree(tree.path(), {{"two/C/p1.jpg", "p1"}});
    form.DirectoryListBox1->setDirectory(tree / "one/A");
    zembra::test::registerDirectory(form, "../C", true, false);
    QCOMPARE(form.ListBox1->item(0)->text(), "Del     " + qs(tree / "one/A/../C"));
    form.DirectoryListBox1->setDirectory(tree / "two/A");
    zembra::test::registerDirectory(form, tree / "keep", false, false);
    zembra::test::clickStart(form);
    QCOMPARE(boxes.errors, QStringList{"ﾌｧｲﾙが見つかりません.\n" + qs(tree / "one/A/../C")});
    QVERIFY(zembra::test::exists(tree / "two/C/p1.jpg"));
}

void WindowRunTest::registeringAfterARunBringsTheSetUpViewBack_data() {
    QTest::addColumn<bool>("error");
    QTest::newRow("after a completed run") << false;
    QTest::newRow("after a run an error ended") << true;
}

void WindowRunTest::registeringAfterARunBringsTheSetUpViewBack() {
    QFETCH(bool, error);
    zembra::test::TempDir tree;
    zembra::test::makeTree(tree.path(), kTree);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DialogRecorder boxes(form);
    registerTree(form, tree);
    if (error)
        zembra::test::registerDirectory(form, tree / "missing", false, false);
    zembra::test::clickStart(form);
    QCOMPARE(boxes.errors.size(), error ? 1 : 0);
    const std::string report(form.Memo1->reportBytes());
    QCOMPARE(report.empty(), error);
    const bool exportable = form.KLOG1->isEnabled();
    QCOMPARE(exportable, !error);

    // An empty path field registers nothing, so the report stays in view.
    form.Edit1->clear();
    QTest::mouseClick(form.AddButton, Qt::LeftButton);
    QVERIFY(form.Memo1->isVisible());

    // A directory registered, marked for deletion, is registered in plain sight.
    zembra::test::registerDirectory(form, tree / "C/deep", true, false);
    QVERIFY(form.ListBox1->isVisible());
    QVERIFY(form.DriveComboBox1->isVisible() && form.DirectoryListBox1->isVisible());
    QVERIFY(form.Memo1->isHidden());
    const int registered = error ? 5 : 4;
    QCOMPARE(form.ListBox1->count(), registered);
    QCOMPARE(form.ListBox1->item(registered - 1)->text(), "Del     " + qs(tree / "C/deep"));
    // The report stays for the log, which is exported as before.
    QCOMPARE(std::string(form.Memo1->reportBytes()), report);
    QCOMPARE(form.KLOG1->isEnabled(), exportable);
    QVERIFY(form.Button1->isEnabled());
    QCOMPARE(boxes.errors.size(), error ? 1 : 0);
}

void WindowRunTest::errorEndsRunWithWayBack_data() {
    QTest::addColumn<bool>("goodRunFirst");
    QTest::addColumn<bool>("missingFirst");
    QTest::addColumn<bool>("told"); // a removal option on
    QTest::addColumn<QString>("caption");
    QTest::newRow("missing first slot") << false << true << false << "ZEMBRA";
    QTest::newRow("missing after a scanned slot")
        << false << false << false << "ZEMBRA 2検索中です";
    QTest::newRow("after a completed run") << true << false << false << "ZEMBRA 3検索中です";
    // The caption as after any run, not the scan's count where the error came.
    QTest::newRow("missing after a scanned slot, an option on")
        << false << false << true << "ZEMBRA";
    QTest::newRow("after a completed run, an option on") << true << false << true << "ZEMBRA";
}

void WindowRunTest::errorEndsRunWithWayBack() {
    QFETCH(bool, goodRunFirst);
    QFETCH(bool, missingFirst);
    QFETCH(bool, told);
    QFETCH(QString, caption);
    zembra::test::TempDir tree;
    zembra::test::makeTree(tree.path(), {{"A/dup.txt", "x"}, {"A/other/dup.txt", "x"}});
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DialogRecorder boxes(form);
    zembra::test::setOptions(form, told, told);
    // A's pair would delete a file if the run got as far as the deletion pass.
    if (missingFirst)
        zembra::test::registerDirectory(form, tree / "missing", false, false);
    zembra::test::registerDirectory(form, tree / "A", !goodRunFirst, true);
    if (goodRunFirst) {
        zembra::test::clickStart(form);
        QVERIFY(form.KLOG1->isEnabled());
        zembra::test::makeTree(tree.path(), {{"A/dup2.txt", "x"}});
    }
    if (!missingFirst)
        zembra::test::registerDirectory(form, tree / "missing", false, false);

    zembra::test::clickStart(form);

    // The message as it always was, and where on a line of its own.
    QCOMPARE(boxes.errors, QStringList{"ﾌｧｲﾙが見つかりません.\n" + qs(tree / "missing")});
    QCOMPARE(form.windowTitle(), caption);
    QVERIFY(form.Memo1->isVisible());
    QVERIFY(form.Memo1->lineCount() == 0);
    QVERIFY(form.ListBox1->isHidden());
    QVERIFY(form.Button1->isEnabled());
    QVERIFY(!form.KLOG1->isEnabled());
    QVERIFY(form.Label2->isHidden());
    QVERIFY(zembra::test::exists(tree / "A/dup.txt"));
    QVERIFY(zembra::test::exists(tree / "A/other/dup.txt"));
    if (!goodRunFirst) {
        QCOMPARE(form.Label1->text(), QStringLiteral("0/0"));
        QCOMPARE(form.ProgressBar1->value(), 0);
    }

    QTest::mouseClick(form.Button1, Qt::LeftButton);
    verifySetUpState(form);
    QCOMPARE(form.windowTitle(), caption);
    QCOMPARE(boxes.errors.size(), 1);
    zembra::test::setOptions(form, false, false);
}

void WindowRunTest::inputDuringRunIsDiscardedAndCloseRefused() {
    zembra::test::TempDir tree;
    zembra::test::makeTree(tree.path(), kTree);
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DialogRecorder boxes(form);
    zembra::test::registerDirectory(form, tree / "A", false, false);

    {
        const zembra::window::RunGuard guard(form, form.dialogs,
                                             [](QObject*, QEvent*) { return false; });
        QTest::mouseClick(form.AddButton, Qt::LeftButton);
        QTest::keyClicks(form.Edit1, "typed");
        // Closing asks whether to stop, and the window stays whatever the answer.
        QVERIFY(!form.close());
        QVERIFY(form.isVisible());
        QCOMPARE(boxes.stopQuestions, 1);
    }
    // The run is over: the question went with it, and a late answer changes nothing.
    QVERIFY(boxes.questionOpen());
    boxes.answerStop(true);
    QCOMPARE(form.searchSet().DirCount, 1);
    QCOMPARE(form.Edit1->text(), qs(tree / "A"));

    // Input queued before the run reaches the window only while the run holds it: dropped.
    // The click on 閉じる asks whether to stop; いいえ, and the run goes on to its end.
    boxes.stopAnswers = {false};
    const QPoint centre = form.BitBtn1->rect().center();
    const QPoint global = form.BitBtn1->mapToGlobal(centre);
    QCoreApplication::postEvent(form.BitBtn1,
                                new QMouseEvent(QEvent::MouseButtonPress, centre, global,
                                                Qt::LeftButton, Qt::LeftButton, {}));
    QCoreApplication::postEvent(form.BitBtn1,
                                new QMouseEvent(QEvent::MouseButtonRelease, centre, global,
                                                Qt::LeftButton, Qt::NoButton, {}));
    form.StartBtnClick();
    zembra::test::waitForRunEnd(form);
    QVERIFY(form.isVisible());
    QVERIFY(form.KLOG1->isEnabled());
    QVERIFY(boxes.silent());

    QVERIFY(form.close());
}

// The strict check's read buffers are the run's largest allocations: refusing them is memory
// running out in the middle of a run.
void WindowRunTest::outOfMemoryEndsRunWithErrorBox() {
    zembra::test::TempDir tree;
    const std::string big(300 * 1024, 'x'); // read in blocks of a quarter megabyte
    zembra::test::makeTree(tree.path(), {{"A/dup.txt", big}, {"B/dup.txt", big}});
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DialogRecorder boxes(form);
    zembra::test::registerDirectory(form, tree / "A", false, false);
    zembra::test::registerDirectory(form, tree / "B", true, false);
    QTest::mouseClick(form.ChkMtd0, Qt::LeftButton);

    zembra::test::failAllocationsFrom(128 * 1024);
    zembra::test::clickStart(form);
    zembra::test::stopFailingAllocations();

    QCOMPARE(boxes.errors, QStringList{QStringLiteral("ﾒﾓﾘが足りません.")});
    QVERIFY(form.Button1->isEnabled());
    QVERIFY(!form.KLOG1->isEnabled());
    QVERIFY(zembra::test::exists(tree / "B/dup.txt"));
    QTest::mouseClick(form.Button1, Qt::LeftButton);
    verifySetUpState(form);
}

namespace {

// A display whose report sink fails with what no part of the run knows: not a standard
// exception.
class ThrowingDisplay : public zembra::ForwardingDisplay {
  public:
    using ForwardingDisplay::ForwardingDisplay;
    void appendLine(std::string_view) override { throw 42; }
};

} // namespace

// Whatever escapes a run ends it as an error does, with the box and the way back, not the
// program.
void WindowRunTest::anyFailureOfTheRunEndsItWithAnErrorBox() {
    zembra::test::TempDir tree;
    zembra::test::makeTree(tree.path(), {{"A/dup.txt", "x"}, {"B/dup.txt", "x"}});
    TForm1 form;
    DialogRecorder boxes(form);
    zembra::test::registerDirectory(form, tree / "A", false, false);
    zembra::test::registerDirectory(form, tree / "B", true, false);
    form.wrapRunDisplay = [](zembra::Display& window) {
        return std::make_unique<ThrowingDisplay>(window);
    };
    zembra::test::clickStart(form);

    QCOMPARE(boxes.errors, QStringList{QStringLiteral("I/O ｴﾗｰ (5).")});
    QVERIFY(form.Button1->isEnabled());
    QVERIFY(!form.KLOG1->isEnabled());
    QVERIFY(zembra::test::exists(tree / "B/dup.txt"));
}

// A worker with a descriptor table of its own lacks the pipe the quit handler writes to: the
// run's thread, and every worker it starts, leave SIGTERM, SIGHUP and SIGINT to the window's.
void WindowRunTest::theRunsThreadsLeaveTheQuitSignalsToTheWindow() {
    const auto blocked = [] {
        sigset_t mask;
        ::pthread_sigmask(SIG_BLOCK, nullptr, &mask);
        return sigismember(&mask, SIGTERM) == 1 && sigismember(&mask, SIGHUP) == 1 &&
               sigismember(&mask, SIGINT) == 1;
    };
    bool runBlocks = false, workerBlocks = false;
    zembra::window::RunThread thread;
    QSignalSpy finished(&thread, &QThread::finished);
    thread.startPhase([&] {
        runBlocks = blocked();
        std::thread worker([&] { workerBlocks = blocked(); });
        worker.join();
    });
    QVERIFY(finished.wait(10'000));
    QVERIFY(runBlocks);
    QVERIFY(workerBlocks);
    QVERIFY(!blocked());
}

ZEMBRA_WINDOW_TEST_MAIN(WindowRunTest)
#include "run_test.moc"
