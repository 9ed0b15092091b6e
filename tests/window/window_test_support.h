#pragma once

// What the window tests share: a private runtime directory for Qt, a recorder that
// answers the window's boxes, and the user's gestures on the real window.

#include "Unit1.h"
#include "desktop_calls.h"
#include "directory_list_box.h"
#include "drive_combo_box.h"
#include "path_field.h"
#include "qt_japanese.h"
#include "report_pane.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QStringList>
#include <QTest>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zembra::window {
class PlanDialog;
}

namespace zembra::test {

// The offscreen platform, and a runtime directory, a configuration directory and a home with
// its data directory (the trash) of the test's own, set before Qt starts; all go when the
// test ends.
class WindowTestEnvironment {
  public:
    WindowTestEnvironment();
    ~WindowTestEnvironment();
    WindowTestEnvironment(const WindowTestEnvironment&) = delete;
    WindowTestEnvironment& operator=(const WindowTestEnvironment&) = delete;

  private:
    std::string runtimeDir_;
};

// Answers the window's boxes in place of a person and records what they showed.
class DialogRecorder {
  public:
    explicit DialogRecorder(window::TForm1& form);

    QStringList messages;
    QStringList errors;
    // The names each save dialog offered, and the answers it gives in turn (nothing: the
    // user cancels).
    QStringList offered;
    std::deque<std::optional<QString>> saveAnswers;
    // The questions asked (Dialogs::ask), each answered by the next of askAnswers, or いいえ.
    QStringList questions;
    std::deque<bool> askAnswers;
    // The plan dialogs shown; each is answered by the next of planAnswers, given the dialog
    // shown and the form's table, or with やめる when none is left.
    int plans = 0;
    std::deque<std::function<void(window::PlanDialog&)>> planAnswers;
    // The stop questions asked; each is answered at once by the next of stopAnswers, or left
    // open when that is nothing or none is left: answerStop answers it later.
    int stopQuestions = 0;
    QStringList stopQuestionTexts;
    std::deque<std::optional<bool>> stopAnswers;
    void answerStop(bool yes);
    bool questionOpen() const { return static_cast<bool>(openQuestion_); }

    // What the window asked of the desktop, and whether a file manager answers on the bus.
    std::vector<window::DesktopCall> desktopCalls;
    bool fileManagerAnswers = true;

    bool silent() const { return messages.isEmpty() && errors.isEmpty() && questions.isEmpty(); }

  private:
    std::function<void(bool)> openQuestion_;
};

// The options as the user sets them in the オプション menu; the comparison by contents stays
// off unless asked for.
void setOptions(window::TForm1& form, bool confirm, bool trash, bool contents = false);

// What a person does in the plan dialog.
void pressKey(window::PlanDialog& dialog, Qt::Key key);
// Takes the tick off the file `path` (Space on its row).
void untick(window::PlanDialog& dialog, std::string_view path);

QString qs(std::string_view bytes);

// The process's current directory, physical and absolute.
std::string physicalCurrentDirectory();

// Types `path` into the path field, sets the two check boxes by clicking them, and clicks
// AddButton.
void registerDirectory(window::TForm1& form, std::string_view path, bool del, bool sub);

// Clicks Start, as a user does, and waits until the run it began has ended: a run works on a
// thread of its own. Returns at once when Start began none.
void clickStart(window::TForm1& form);
// Waits until the run under way, if any, has ended and the window shows how.
void waitForRunEnd(window::TForm1& form);
// Does `act` on the window's thread, the caller's thread (the run's, in a display probe)
// waiting meanwhile, with the window showing all that the run has told so far: a test acts as
// a user would at that moment of the run.
void actOnWindowThread(window::TForm1& form, const std::function<void()>& act);

// Clicks the check box when its state differs from `checked`.
void setChecked(QAbstractButton& box, bool checked);

// Double-clicks line `row` of a list, as a person would: press, release, double-click.
void doubleClickRow(QAbstractItemView& list, int row);

// The lines the result pane shows.
QStringList paneLines(const window::TForm1& form);

// The kept copy of the last run's report that the line under the report names; empty when it
// names none.
std::string keptReportPath(const window::TForm1& form);
// The line under the report as it tells a run's end `told` and the copy kept at `kept`.
QString endNote(const QString& told, const std::string& kept);

} // namespace zembra::test

#define ZEMBRA_WINDOW_TEST_MAIN(TestObject)                                                        \
    int main(int argc, char** argv) {                                                              \
        const zembra::test::WindowTestEnvironment environment;                                     \
        QApplication app(argc, argv);                                                              \
        zembra::window::useJapaneseForQtTexts(app);                                                \
        TestObject test;                                                                           \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
