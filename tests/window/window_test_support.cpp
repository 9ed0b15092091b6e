/*
 * Drives the real window in tests with no person present. The environment object points Qt and the
 * XDG directories at a temporary tree, the recorder replaces the form's dialog callbacks with ones
 * that log each call and take replies from queues, and the free functions send clicks and keys to
 * the widgets. Replies must be queued before the action that opens a box, because a callback looks
 * at its queue when it is called. A stop question is the exception: it can stay open and be
 * answered later.
 */
#include "window_test_support.h"

#include "options.h"
#include "path_field.h"
#include "plan_dialog.h"
#include "plan_model.h"
#include "report_pane.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QThread>
#include <QTreeView>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace zembra::test {

// A QT_QPA_PLATFORM that is already set is kept (overwrite is 0), while the directory variables
// are replaced in every case.
WindowTestEnvironment::WindowTestEnvironment() {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/zembra-window-test-XXXXXX";
    // mkdtemp needs a writable buffer: it replaces the X's in place, so `pattern` holds the real
    // name afterwards. The directory gets mode 0700, which Qt expects of a runtime directory.
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("cannot create a runtime directory for Qt");
    runtimeDir_ = pattern;
    ::setenv("XDG_RUNTIME_DIR", runtimeDir_.c_str(), 1);
    // Qt's file dialog and the options keep their state in the user's configuration, and
    // the trash and the kept reports are in the user's data: the tests' go here.
    ::setenv("XDG_CONFIG_HOME", (runtimeDir_ + "/config").c_str(), 1);
    ::setenv("HOME", (runtimeDir_ + "/home").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (runtimeDir_ + "/home/.local/share").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (runtimeDir_ + "/home/.local/state").c_str(), 1);
}

WindowTestEnvironment::~WindowTestEnvironment() {
    // With an error code a failed removal is not thrown; an exception leaving a destructor would
    // end the program.
    std::error_code ignored;
    std::filesystem::remove_all(runtimeDir_, ignored);
}

// The callbacks capture this recorder's address, so it must stay alive and in place for as long as
// the form may call them.
DialogRecorder::DialogRecorder(window::TForm1& form) {
    form.dialogs.message = [this](QWidget*, const QString& text) { messages.append(text); };
    form.dialogs.error = [this](QWidget*, const QString& text) { errors.append(text); };
    form.dialogs.saveFileName = [this](QWidget*, const QString& shown) -> std::optional<QString> {
        offered.append(shown);
        // A queued nullopt and an empty queue both cancel, but the first uses up its entry: with
        // {nullopt, "a"} the first dialog is cancelled, the second gets "a" and the third is
        // cancelled.
        if (saveAnswers.empty() || !saveAnswers.front().has_value()) {
            if (!saveAnswers.empty())
                saveAnswers.pop_front();
            return std::nullopt;
        }
        const QString name = *saveAnswers.front();
        saveAnswers.pop_front();
        return name;
    };
    form.dialogs.ask = [this](QWidget*, const QString& question) {
        questions.append(question);
        const bool yes = !askAnswers.empty() && askAnswers.front();
        if (!askAnswers.empty())
            askAnswers.pop_front();
        return yes;
    };
    form.dialogs.showPlan = [this](window::PlanDialog& dialog) {
        ++plans;
        dialog.show();
        if (planAnswers.empty()) {
            QTest::keyClick(&dialog, Qt::Key_Escape);
            return;
        }
        // Taken off the queue before it runs, so the answer may change planAnswers or lead to
        // another plan dialog.
        const auto answer = std::move(planAnswers.front());
        planAnswers.pop_front();
        const QPointer<window::PlanDialog> open(&dialog);
        answer(dialog);
        // An answer that failed part way leaves nothing open for the run to wait on. (One that
        // waited may have seen the run end and the dialog go with it.)
        if (open != nullptr && open->isVisible())
            open->reject();
    };
    form.dialogs.desktop = [this](const window::DesktopCall& call) {
        desktopCalls.push_back(call);
        // Clearing fileManagerAnswers fails ShowItems alone; other kinds still report success.
        return call.kind != window::DesktopCall::Kind::ShowItems || fileManagerAnswers;
    };
    form.dialogs.askToStop = [this](QWidget*, const QString& question,
                                    std::function<void(bool)> answered) -> QWidget* {
        ++stopQuestions;
        stopQuestionTexts.append(question);
        // With {true, nullopt} the first question is answered yes before this callback returns,
        // and the second is kept in openQuestion_, replacing one still open there.
        const std::optional<bool> answer = stopAnswers.empty() ? std::nullopt : stopAnswers.front();
        if (!stopAnswers.empty())
            stopAnswers.pop_front();
        if (answer)
            answered(*answer);
        else
            openQuestion_ = std::move(answered);
        return nullptr;
    };
}

// Needs an open question, as calling an empty std::function throws. The member is cleared before
// the call, so a new question raised by the callback is not lost.
void DialogRecorder::answerStop(bool yes) {
    const auto answered = std::move(openQuestion_);
    openQuestion_ = nullptr;
    answered(yes);
}

void setOptions(window::TForm1& form, bool confirm, bool trash, bool contents) {
    form.Option1->confirm->setChecked(confirm);
    form.Option1->trash->setChecked(trash);
    form.Option1->contents->setChecked(contents);
}

void pressKey(window::PlanDialog& dialog, Qt::Key key) {
    QTest::keyClick(dialog.view, key);
}

// Searches top-level rows for a tooltip equal to the whole path.
void untick(window::PlanDialog& dialog, std::string_view path) {
    const QAbstractItemModel& model = *dialog.view->model();
    for (int r = 0; r < model.rowCount(); ++r) {
        const QModelIndex file = model.index(r, window::PlanModel::NameColumn);
        if (file.data(Qt::ToolTipRole).toString() != qs(path))
            continue;
        dialog.view->setCurrentIndex(file);
        QTest::keyClick(dialog.view, Qt::Key_Space);
        return;
    }
    QFAIL(qPrintable(QStringLiteral("no row for ") + qs(path)));
}

// The length is passed because a string_view need not end in a null byte. Invalid UTF-8 becomes
// replacement characters.
QString qs(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

std::string physicalCurrentDirectory() {
    char buf[PATH_MAX];
    if (::getcwd(buf, sizeof buf) == nullptr)
        throw std::runtime_error("getcwd failed");
    return buf;
}

void setChecked(QAbstractButton& box, bool checked) {
    // A click toggles, so a box already in the wanted state must be left alone.
    if (box.isChecked() != checked)
        QTest::mouseClick(&box, Qt::LeftButton);
}

void registerDirectory(window::TForm1& form, std::string_view path, bool del, bool sub) {
    form.Edit1->setText(qs(path));
    setChecked(*form.DelFlag, del);
    setChecked(*form.SubDirChk, sub);
    QTest::mouseClick(form.AddButton, Qt::LeftButton);
}

void clickStart(window::TForm1& form) {
    QTest::mouseClick(form.StartBtn, Qt::LeftButton);
    waitForRunEnd(form);
}

void waitForRunEnd(window::TForm1& form) {
    // The spy misses signals sent before it exists; for a run already over, the wait would last
    // its full 100 seconds and fail.
    if (!form.running())
        return;
    QSignalSpy ended(&form, &window::TForm1::runEnded);
    QVERIFY(ended.wait(100'000));
}

void actOnWindowThread(window::TForm1& form, const std::function<void()>& act) {
    const auto shown = [&form, &act] {
        form.showRunProgress();
        act();
    };
    // A blocking queued call to one's own thread would deadlock, hence the direct call. From
    // another thread, the window's thread must be processing events or the caller never returns.
    if (QThread::currentThread() == form.thread())
        shown();
    else
        QMetaObject::invokeMethod(&form, shown, Qt::BlockingQueuedConnection);
}

void doubleClickRow(QAbstractItemView& list, int row) {
    // The point is in viewport coordinates, so the row must be scrolled into view.
    const QPoint at = list.visualRect(list.model()->index(row, 0)).center();
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
}

QStringList paneLines(const window::TForm1& form) {
    QStringList lines;
    for (std::int64_t i = 0; i < form.Memo1->lineCount(); ++i)
        lines.append(form.Memo1->lineText(i));
    return lines;
}

// Undoes endNote: in "X。記録: /a" the mark starts at 2 and is 4 long, so the path is read from 6.
std::string keptReportPath(const window::TForm1& form) {
    const QString note = form.Label2->text();
    const QString mark = QStringLiteral("記録: ");
    const qsizetype at = note.indexOf(mark);
    return at < 0 ? std::string() : note.mid(at + mark.size()).toStdString();
}

QString endNote(const QString& told, const std::string& kept) {
    return kept.empty() ? told : told + QStringLiteral("。記録: ") + qs(kept);
}

} // namespace zembra::test
