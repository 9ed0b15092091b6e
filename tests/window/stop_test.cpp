// Stopping a run from the window: the gestures that ask, the question that holds the run
// until it is answered, and what a stop leaves at each stage the run can be in.

#include "dialogs.h"
#include "plan_dialog.h"
#include "quit_signals.h"
#include "removal_lock.h"
#include "tree_fixture.h"
#include "window_test_support.h"

#include <QAction>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>

#include <csignal>
#include <filesystem>
#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using zembra::test::DialogRecorder;
using zembra::test::qs;
using zembra::window::TForm1;

namespace {

// Where a run is when the user acts: the display call that shows it has got there.
enum class Stage { Scan, Ordering, StrictGroups, PairWalk, LockWait, Removals };

// Forwards every call to the window's display and, as the user would, acts on the window
// when the run first reaches a stage, the run waiting meanwhile.
class StageProbe : public zembra::ForwardingDisplay {
  public:
    using Steps = std::vector<std::pair<Stage, std::function<void()>>>;

    // The steps not taken yet are left in `steps` when the run ends.
    StageProbe(zembra::Display& window, TForm1& form, std::shared_ptr<Steps> steps)
        : ForwardingDisplay(window), form_(form), steps_(std::move(steps)) {}

    void filesFound(int count) override {
        ForwardingDisplay::filesFound(count);
        reached(Stage::Scan);
    }
    void scanEnded() override {
        ForwardingDisplay::scanEnded();
        reached(Stage::Ordering);
    }
    void appendLine(std::string_view line) override {
        ForwardingDisplay::appendLine(line);
        if (reviewed_)
            reached(Stage::Removals);
    }
    void setProgressRange(int minimum, int maximum) override {
        ForwardingDisplay::setProgressRange(minimum, maximum);
        // Next come the strict check's groups, then the walk.
        reached(Stage::StrictGroups);
    }
    void repaint() override {
        ForwardingDisplay::repaint();
        reached(Stage::PairWalk);
    }
    void stageBegins(zembra::Stage stage) override {
        ForwardingDisplay::stageBegins(stage);
        if (stage == zembra::Stage::Remove)
            reviewed_ = true;
    }
    void waitingForLock(bool waiting) override {
        ForwardingDisplay::waitingForLock(waiting);
        if (waiting)
            reached(Stage::LockWait);
    }

  private:
    void reached(Stage stage) {
        if (steps_->empty() || steps_->front().first != stage)
            return;
        const auto act = std::move(steps_->front().second);
        steps_->erase(steps_->begin());
        zembra::test::actOnWindowThread(form_, act);
    }

    TForm1& form_;
    std::shared_ptr<Steps> steps_;
    bool reviewed_ = false;
};

constexpr int kNames = 12;

// kNames names, each in keep/ and in the delete-marked drop/.
struct StopRun {
    zembra::test::TempDir tree;
    TForm1 form;
    DialogRecorder boxes{form};
    std::shared_ptr<StageProbe::Steps> untaken;

    StopRun() {
        std::vector<zembra::test::FileToCreate> files;
        for (int i = 0; i < kNames; ++i) {
            const std::string name = "f" + std::to_string(100 + i) + ".txt";
            files.push_back({"keep/" + name, "contents " + name});
            files.push_back({"drop/" + name, "contents " + name});
        }
        zembra::test::makeTree(tree.path(), files);
        zembra::test::settleTimes(tree.path());
        zembra::test::setOptions(form, false, false);
        // Active, as a window is that the user gives keys to.
        form.show();
        form.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        zembra::test::registerDirectory(form, tree / "keep", false, false);
        zembra::test::registerDirectory(form, tree / "drop", true, false);
    }
    // Starts the run, taking each step when the run reaches its stage.
    void startWith(StageProbe::Steps steps) {
        untaken = std::make_shared<StageProbe::Steps>(std::move(steps));
        form.wrapRunDisplay = [this](zembra::Display& window) {
            return std::make_unique<StageProbe>(window, form, untaken);
        };
        zembra::test::clickStart(form);
        form.wrapRunDisplay = nullptr;
    }
    bool everyStepTaken() const { return untaken->empty(); }
    QStringList lines() const { return zembra::test::paneLines(form); }
    int remainingDropped() const {
        int n = 0;
        for (int i = 0; i < kNames; ++i)
            n += zembra::test::exists(tree / ("drop/f" + std::to_string(100 + i) + ".txt"));
        return n;
    }
};

void pressEsc(TForm1& form) {
    QTest::keyClick(form.StartBtn, Qt::Key_Escape);
}

// The gestures that would close the window, by name.
void gesture(TForm1& form, const QString& name) {
    if (name == "Esc") {
        pressEsc(form);
    } else if (name == "close box") {
        QVERIFY(!form.close());
    } else if (name == "閉じる") {
        QTest::mouseClick(form.BitBtn1, Qt::LeftButton);
    } else if (name == "Alt+C") {
        QTest::keyClick(form.Edit1, Qt::Key_C, Qt::AltModifier);
    } else if (name == "C on a button") {
        QTest::keyClick(form.ChkMtd1, Qt::Key_C);
    } else if (name == "C in the path field") {
        QTest::keyClick(form.Edit1, Qt::Key_C);
    }
}

void verifyResultsState(const TForm1& form) {
    QVERIFY(form.isVisible());
    QVERIFY(form.Memo1->isVisible());
    QVERIFY(form.ListBox1->isHidden());
    QVERIFY(form.Button1->isEnabled());
    QVERIFY(form.KLOG1->isEnabled());
    QCOMPARE(form.windowTitle(), QStringLiteral("ZEMBRA"));
}

} // namespace

class StopTest : public QObject {
    Q_OBJECT

  private slots:
    void stopLeavesWhatWasReportedAtEachStage_data();
    void stopLeavesWhatWasReportedAtEachStage();
    void stopIsToldWithTheOptionsOn_data();
    void stopIsToldWithTheOptionsOn();
    void anOpenQuestionHoldsTheRun_data();
    void anOpenQuestionHoldsTheRun();
    void gesturesAskAndOnlyYesStops_data();
    void gesturesAskAndOnlyYesStops();
    void questionBoxTakesInputWhileTheSearchGoesOn_data();
    void questionBoxTakesInputWhileTheSearchGoesOn();
    void stopEndsTheWaitForAnotherRunsRemovals();
    void aSignalStopsTheRunKeepsTheReportAndEnds_data();
    void aSignalStopsTheRunKeepsTheReportAndEnds();
};

void StopTest::stopLeavesWhatWasReportedAtEachStage_data() {
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("strict");
    QTest::newRow("scan") << int(Stage::Scan) << false;
    QTest::newRow("ordering") << int(Stage::Ordering) << false;
    QTest::newRow("strict groups") << int(Stage::StrictGroups) << true;
    QTest::newRow("pair walk") << int(Stage::PairWalk) << false;
    QTest::newRow("pair walk, strict") << int(Stage::PairWalk) << true;
    QTest::newRow("removals") << int(Stage::Removals) << false;
}

void StopTest::stopLeavesWhatWasReportedAtEachStage() {
    QFETCH(int, stage);
    QFETCH(bool, strict);
    StopRun run;
    if (strict)
        QTest::mouseClick(run.form.ChkMtd0, Qt::LeftButton);
    run.boxes.stopAnswers = {true};
    std::string reportedAtStop;
    run.startWith({{Stage(stage), [&] {
                        pressEsc(run.form);
                        // Decided: asking again would ask for what is already under way.
                        pressEsc(run.form);
                        QVERIFY(!run.form.close());
                        reportedAtStop = run.form.Memo1->reportBytes();
                    }}});

    QVERIFY(run.everyStepTaken());
    QCOMPARE(run.boxes.stopQuestions, 1);
    QVERIFY(run.boxes.silent());
    verifyResultsState(run.form);
    // Both options off: nothing more is said than the original would.
    QVERIFY(run.form.Label2->isHidden());
    const QStringList lines = run.lines();
    if (Stage(stage) == Stage::Removals) {
        // The file in hand went and its line is on record; nothing more.
        QCOMPARE(lines.size(), kNames + 1);
        QCOMPARE(lines.constLast(), qs(zembra::test::deletionText(run.tree / "drop/f100.txt")));
        QCOMPARE(run.remainingDropped(), kNames - 1);
        return;
    }
    QCOMPARE(run.remainingDropped(), kNames);
    QCOMPARE(lines.size(), Stage(stage) == Stage::PairWalk ? 1 : 0);
    QCOMPARE(std::string(run.form.Memo1->reportBytes()), reportedAtStop);
    QCOMPARE(run.boxes.plans, 0);
}

void StopTest::stopIsToldWithTheOptionsOn_data() {
    QTest::addColumn<int>("stage");
    QTest::addColumn<bool>("strict");
    QTest::addColumn<QString>("told");
    QTest::newRow("scan") << int(Stage::Scan) << false
                          << QStringLiteral("ディレクトリーの検索中に中止しました");
    // Ordering so few files asks for no stop: the run stops, and says it stopped, in the walk.
    QTest::newRow("ordering") << int(Stage::Ordering) << false
                              << QStringLiteral("同じファイルの照合中に中止しました");
    QTest::newRow("strict groups")
        << int(Stage::StrictGroups) << true << QStringLiteral("内容の比較中に中止しました");
    QTest::newRow("pair walk") << int(Stage::PairWalk) << false
                               << QStringLiteral("同じファイルの照合中に中止しました");
    QTest::newRow("removals") << int(Stage::Removals) << false
                              << QStringLiteral("消去中に中止しました。ごみ箱へ移した: 1 個、"
                                                "残した: %1 個")
                                     .arg(kNames - 1);
}

// With a removal option on, the caption and the line under the report say where the run was
// stopped, and the log ends with that line; during the removals the question says that the
// file in hand is finished first.
void StopTest::stopIsToldWithTheOptionsOn() {
    QFETCH(int, stage);
    QFETCH(bool, strict);
    QFETCH(QString, told);
    StopRun run;
    zembra::test::setOptions(run.form, false, true);
    if (strict)
        QTest::mouseClick(run.form.ChkMtd0, Qt::LeftButton);
    run.boxes.stopAnswers = {true};
    run.startWith({{Stage(stage), [&] { pressEsc(run.form); }}});

    QVERIFY(run.everyStepTaken());
    QCOMPARE(run.boxes.stopQuestionTexts,
             QStringList{Stage(stage) == Stage::Removals ? zembra::window::kStopRemovalQuestion
                                                         : zembra::window::kStopQuestion});
    QVERIFY(run.boxes.silent());
    QCOMPARE(run.form.windowTitle(), "ZEMBRA " + told.section(QStringLiteral("。"), 0, 0));
    QVERIFY(run.form.Label2->isVisible());
    const std::string kept = zembra::test::keptReportPath(run.form);
    QCOMPARE(!kept.empty(), Stage(stage) == Stage::Removals);
    QCOMPARE(run.form.Label2->text(), zembra::test::endNote(told, kept));
    QVERIFY(run.form.KLOG1->isEnabled());
    const zembra::test::TempDir out;
    run.boxes.saveAnswers = {qs(out / "log.txt")};
    run.form.KLOG1->trigger();
    const std::string log =
        std::string(run.form.Memo1->reportBytes()) + told.toStdString() + "\r\n";
    QCOMPARE(zembra::test::readFile(out / "log.txt"), log);
    // The kept copy is the log, its stop line too.
    if (!kept.empty())
        QCOMPARE(zembra::test::readFile(kept), log);
    // Back in the set-up view the stop is no longer told.
    QTest::mouseClick(run.form.Button1, Qt::LeftButton);
    QCOMPARE(run.form.windowTitle(), QStringLiteral("ZEMBRA"));
    QVERIFY(run.form.Label2->isHidden());
    zembra::test::registerDirectory(run.form, run.tree / "keep", false, false);
    zembra::test::registerDirectory(run.form, run.tree / "drop", true, false);

    // The next run starts untold.
    run.form.wrapRunDisplay = nullptr;
    zembra::test::setOptions(run.form, false, false);
    zembra::test::clickStart(run.form);
    QVERIFY(run.form.Label2->isHidden());
    QCOMPARE(run.form.windowTitle(), QStringLiteral("ZEMBRA"));
}

void StopTest::anOpenQuestionHoldsTheRun_data() {
    QTest::addColumn<bool>("duringRemovals"); // else asked in the scan, open as the search ends
    QTest::addColumn<bool>("optionsOn");
    QTest::addColumn<bool>("yes");
    for (const bool removals : {false, true})
        for (const bool on : {false, true})
            for (const bool yes : {false, true})
                QTest::addRow("%s, options %s, %s",
                              removals ? "during the removals" : "search ends", on ? "on" : "off",
                              yes ? "はい" : "いいえ")
                    << removals << on << yes;
}

// Whatever the run reaches while the question is open, it acts on no answer not given: the
// search ends, but no plan dialog opens and no file goes (during the removals none past the
// one in hand) until it is answered; はい then stops, いいえ goes on.
void StopTest::anOpenQuestionHoldsTheRun() {
    QFETCH(bool, duringRemovals);
    QFETCH(bool, optionsOn);
    QFETCH(bool, yes);
    StopRun run;
    zembra::test::setOptions(run.form, optionsOn, optionsOn);
    run.form.dialogs.askToStop = zembra::window::platformDialogs().askToStop;
    QPointer<QMessageBox> box;
    run.boxes.planAnswers.push_back([&](zembra::window::PlanDialog& dialog) {
        QVERIFY(box == nullptr || !box->isVisible());
        QTest::mouseClick(dialog.deleteButton, Qt::LeftButton);
    });
    run.untaken = std::make_shared<StageProbe::Steps>(
        StageProbe::Steps{{duringRemovals ? Stage::Removals : Stage::Scan, [&] {
                               pressEsc(run.form);
                               box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                           }}});
    run.form.wrapRunDisplay = [&run](zembra::Display& window) {
        return std::make_unique<StageProbe>(window, run.form, run.untaken);
    };
    QTest::mouseClick(run.form.StartBtn, Qt::LeftButton);

    // During the removals the question comes with the first file's line.
    const int removedBefore = duringRemovals ? 1 : 0;
    const int plansBefore = duringRemovals && optionsOn ? 1 : 0;
    QTRY_COMPARE(run.lines().size(), kNames + removedBefore);
    // Time enough for a run that did not wait to show that it went on.
    QTest::qWait(300);
    QVERIFY(run.everyStepTaken());
    QVERIFY(box != nullptr && box->isVisible());
    QVERIFY(run.form.running());
    QCOMPARE(run.boxes.plans, plansBefore);
    QCOMPARE(run.remainingDropped(), kNames - removedBefore);
    QCOMPARE(run.lines().size(), kNames + removedBefore);
    // Nothing waits in hand for the answer: the file before the question is final.
    for (const auto& entry : std::filesystem::directory_iterator(run.tree / "drop"))
        QVERIFY2(!entry.path().filename().string().starts_with(".zembra-"), entry.path().c_str());

    box->button(yes ? QMessageBox::Yes : QMessageBox::No)->click();
    zembra::test::waitForRunEnd(run.form);
    QVERIFY(!run.form.running());
    QCOMPARE(run.boxes.plans, optionsOn && (duringRemovals || !yes) ? 1 : 0);
    QCOMPARE(run.remainingDropped(), yes ? kNames - removedBefore : 0);
    QCOMPARE(run.lines().size(), yes ? kNames + removedBefore : 2 * kNames);
    // With the options on, the caption tells the stop.
    if (optionsOn && yes)
        QVERIFY(run.form.windowTitle().endsWith(QStringLiteral("中止しました")));
    else
        verifyResultsState(run.form);
}

void StopTest::gesturesAskAndOnlyYesStops_data() {
    QTest::addColumn<QString>("gesture");
    QTest::addColumn<bool>("asks");
    QTest::addColumn<bool>("yes");
    for (const char* g : {"Esc", "close box", "閉じる", "Alt+C", "C on a button"}) {
        QTest::addRow("%s, いいえ", g) << QString::fromUtf8(g) << true << false;
        QTest::addRow("%s, いいえ then はい", g) << QString::fromUtf8(g) << true << true;
    }
    QTest::newRow("C in the path field") << "C in the path field" << false << false;
}

void StopTest::gesturesAskAndOnlyYesStops() {
    QFETCH(QString, gesture);
    QFETCH(bool, asks);
    QFETCH(bool, yes);
    StopRun run;
    run.boxes.stopAnswers = {false, true};
    run.startWith({{Stage::Scan, [&] {
                        ::gesture(run.form, gesture);
                        if (yes)
                            ::gesture(run.form, gesture);
                    }}});

    QCOMPARE(run.boxes.stopQuestions, asks ? (yes ? 2 : 1) : 0);
    QVERIFY2(run.boxes.silent(), qPrintable(run.boxes.messages.join("|")));
    verifyResultsState(run.form);
    // いいえ, or no question at all: the run went on to its end, as if nothing was asked.
    QCOMPARE(run.lines().size(), yes ? 0 : 2 * kNames);
    QCOMPARE(run.remainingDropped(), yes ? kNames : 0);
    QCOMPARE(run.form.Edit1->text(), qs(run.tree / "drop"));
}

void StopTest::questionBoxTakesInputWhileTheSearchGoesOn_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("stops");
    QTest::newRow("はい clicked") << "はい" << true;
    QTest::newRow("Enter") << "Enter" << true;
    QTest::newRow("いいえ clicked") << "いいえ" << false;
    QTest::newRow("Esc") << "Esc" << false;
}

// The real question box: asked during the scan, it is still open when the walk has begun,
// and what it is given there reaches it.
void StopTest::questionBoxTakesInputWhileTheSearchGoesOn() {
    QFETCH(QString, answer);
    QFETCH(bool, stops);
    StopRun run;
    run.form.dialogs.askToStop = zembra::window::platformDialogs().askToStop;
    QPointer<QMessageBox> box;
    const auto ask = [&] {
        pressEsc(run.form);
        box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    };
    const auto answerInTheWalk = [&] {
        QVERIFY(box != nullptr && box->isVisible());
        QCOMPARE(box->windowTitle(), QStringLiteral("ZEMBRA"));
        QCOMPARE(box->text(), QStringLiteral("検索を中止しますか?"));
        QCOMPARE(box->button(QMessageBox::Yes)->text(), QStringLiteral("はい"));
        QCOMPARE(box->button(QMessageBox::No)->text(), QStringLiteral("いいえ"));
        QCOMPARE(box->buttons().size(), 2);
        if (answer == "はい" || answer == "いいえ")
            QTest::mouseClick(box->button(answer == "はい" ? QMessageBox::Yes : QMessageBox::No),
                              Qt::LeftButton);
        else if (answer == "Enter")
            QTest::keyClick(box, Qt::Key_Return);
        else if (answer == "Esc")
            QTest::keyClick(box, Qt::Key_Escape);
        QCOMPARE(box == nullptr || box->isHidden(), !answer.isEmpty());
    };
    run.startWith({{Stage::Scan, ask}, {Stage::PairWalk, answerInTheWalk}});

    QVERIFY(run.everyStepTaken());
    // Whatever became of the question, it does not outlive the run.
    QVERIFY(box == nullptr || box->isHidden());
    verifyResultsState(run.form);
    QCOMPARE(run.lines().size(), stops ? 1 : 2 * kNames);
    QCOMPARE(run.remainingDropped(), stops ? kNames : 0);
}

// Another run's removal pass holds the machine's removal lock: this run says that it waits, and
// a stop ends the wait with nothing removed.
void StopTest::stopEndsTheWaitForAnotherRunsRemovals() {
    std::string lockPath;
    for (const char* dir : zembra::kRemovalLockDirs) {
        struct stat st {};
        if (lockPath.empty() && ::lstat(dir, &st) == 0 && S_ISDIR(st.st_mode))
            lockPath = std::string(dir) + "/" + zembra::kRemovalLockName;
    }
    const int lock = ::open(lockPath.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0)
        QSKIP(qPrintable("cannot open the removal lock " + qs(lockPath)));
    QCOMPARE(::flock(lock, LOCK_EX), 0);
    StopRun run;
    run.boxes.stopAnswers = {true};
    run.startWith({{Stage::LockWait, [&] {
                        QCOMPARE(run.form.windowTitle(),
                                 QStringLiteral("ZEMBRA 他の消去が終わるのを待っています"));
                        pressEsc(run.form);
                    }}});
    ::close(lock);

    QVERIFY(run.everyStepTaken());
    QCOMPARE(run.boxes.stopQuestions, 1);
    QVERIFY(run.boxes.silent());
    verifyResultsState(run.form);
    QCOMPARE(run.lines().size(), kNames);
    QCOMPARE(run.remainingDropped(), kNames);
}

void StopTest::aSignalStopsTheRunKeepsTheReportAndEnds_data() {
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("when"); // "removals", "plan" (open), "question" (open)
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<bool>("trash");
    QTest::newRow("SIGTERM, deleting after the plan") << SIGTERM << "removals" << true << false;
    QTest::newRow("SIGHUP, to the trash") << SIGHUP << "removals" << false << true;
    QTest::newRow("SIGINT, both options off") << SIGINT << "removals" << false << false;
    QTest::newRow("SIGTERM while the plan is open") << SIGTERM << "plan" << true << false;
    QTest::newRow("SIGTERM while a stop question holds the removals")
        << SIGTERM << "question" << false << true;
}

// A signal ends the program as はい and the close box would: the file in hand finished, no
// temporary name left, the report kept (with an option on), then the end. An open plan is left
// as やめる leaves it, an open question as はい answers it.
void StopTest::aSignalStopsTheRunKeepsTheReportAndEnds() {
    QFETCH(int, signal);
    QFETCH(QString, when);
    QFETCH(bool, confirm);
    QFETCH(bool, trash);
    StopRun run;
    zembra::test::setOptions(run.form, confirm, trash);
    const zembra::window::QuitSignals quitSignals;
    connect(&quitSignals, &zembra::window::QuitSignals::received, &run.form, &TForm1::endOnSignal);
    const auto sendSignal = [&] {
        QSignalSpy received(&quitSignals, &zembra::window::QuitSignals::received);
        QCOMPARE(::kill(::getpid(), signal), 0);
        QTRY_COMPARE(received.count(), 1);
    };
    run.boxes.planAnswers.push_back([&](zembra::window::PlanDialog& dialog) {
        if (when == "plan")
            sendSignal();
        else
            QTest::mouseClick(dialog.deleteButton, Qt::LeftButton);
    });
    run.untaken = std::make_shared<StageProbe::Steps>();
    if (when == "removals")
        run.untaken->emplace_back(Stage::Removals, sendSignal);
    QTimer asked;
    if (when == "question") {
        // The question left open holds the run before the second file; the signal comes then.
        run.untaken->emplace_back(Stage::Removals, [&] { pressEsc(run.form); });
        // However long a busy machine takes to get there, the signal comes once it is open.
        connect(&asked, &QTimer::timeout, &run.form, [&] {
            if (!run.boxes.questionOpen())
                return;
            asked.stop();
            sendSignal();
        });
        asked.start(20);
    }
    run.form.wrapRunDisplay = [&run](zembra::Display& window) {
        return std::make_unique<StageProbe>(window, run.form, run.untaken);
    };
    QTimer::singleShot(0, run.form.StartBtn,
                       [&run] { QTest::mouseClick(run.form.StartBtn, Qt::LeftButton); });
    // Should the signal not end the program, this ends the loop with another code.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(1); });
    guard.start(20'000);
    QCOMPARE(QCoreApplication::exec(), 0);

    QVERIFY(run.everyStepTaken());
    QVERIFY(!run.form.running());
    QVERIFY(run.form.isHidden());
    QCOMPARE(run.boxes.stopQuestions, when == "question" ? 1 : 0);
    const bool removedOne = when != "plan";
    QCOMPARE(run.remainingDropped(), removedOne ? kNames - 1 : kNames);
    for (const auto& entry : std::filesystem::directory_iterator(run.tree / "drop"))
        QVERIFY2(!entry.path().filename().string().starts_with(".zembra-"), entry.path().c_str());
    const std::string kept = zembra::test::keptReportPath(run.form);
    QCOMPARE(!kept.empty(), removedOne && (confirm || trash));
    // The kept copy is the log that LOGの出力 would save, the stop told at its end.
    const zembra::test::TempDir out;
    run.boxes.saveAnswers = {qs(out / "log.txt")};
    run.form.KLOG1->trigger();
    if (!kept.empty())
        QCOMPARE(zembra::test::readFile(kept), zembra::test::readFile(out / "log.txt"));
}

ZEMBRA_WINDOW_TEST_MAIN(StopTest)
#include "stop_test.moc"
