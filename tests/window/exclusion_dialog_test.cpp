// 「除外…」 in the オプション menu: the dialog that edits what a run leaves out, what the
// settings keep of it, and a run that leaves it out.

#include "exclusion_dialog.h"
#include "options.h"
#include "tree_fixture.h"
#include "window_test_support.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>

#include <functional>

using zembra::test::DialogRecorder;
using zembra::test::qs;
using zembra::window::ExclusionDialog;
using zembra::window::ExclusionSettings;
using zembra::window::TForm1;

namespace {

// Returned by value without a copy, since QSettings cannot be copied and C++17 builds the object
// in the caller.
QSettings userSettings() {
    return QSettings(QStringLiteral("zembra"), QStringLiteral("zembra"));
}

// The sync writes the removal out at once, so a form built afterwards starts from an empty store.
void forgetSettings() {
    QSettings settings = userSettings();
    settings.clear();
    settings.sync();
}

// Opens 「除外…」 from the menu and lets `answer` act in the dialog as a person would.
void editExclusions(TForm1& form, const std::function<void(ExclusionDialog&)>& answer) {
    // Turns true inside the hook. If the menu entry opened no dialog, none of the checks in
    // `answer` would run, and without this flag the test would still pass.
    bool shown = false;
    // The hook refers to locals of this function and stays on the form after the return, so open
    // the dialog through here again, where a fresh hook is set before the trigger.
    form.Option1->showExclusionDialog = [&](ExclusionDialog& dialog) {
        shown = true;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        answer(dialog);
        dialog.close();
    };
    // An action can be triggered even when it sits in no menu, so its place in the menu is checked
    // separately.
    QVERIFY(form.Option1->menu->actions().contains(form.Option1->exclude));
    form.Option1->exclude->trigger();
    QVERIFY(shown);
}

// Types the entries into the dialog's fields and presses OK.
void typeAndPressOk(ExclusionDialog& dialog, const QString& patterns, const QString& least,
                    const QString& greatest) {
    // Select all and delete clears entries that were loaded from the settings; otherwise the new
    // ones would be typed in among them.
    dialog.patterns->setFocus();
    dialog.patterns->selectAll();
    QTest::keyClick(dialog.patterns, Qt::Key_Delete);
    const QStringList lines = patterns.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Return goes between lines and not after the last: "*.tmp\n[abc" is typed as *.tmp,
        // Return, [abc. An empty string splits into one empty line, so nothing is typed and the
        // field stays cleared.
        if (i > 0)
            QTest::keyClick(dialog.patterns, Qt::Key_Return);
        QTest::keyClicks(dialog.patterns, lines[i]);
    }
    dialog.leastSize->setText(least);
    dialog.greatestSize->setText(greatest);
    QTest::mouseClick(dialog.okButton, Qt::LeftButton);
}

} // namespace

class ExclusionDialogTest : public QObject {
    Q_OBJECT

  private slots:
    // Qt Test calls this before each test function, so entries kept by one test do not show up in
    // the next.
    void init() { forgetSettings(); }

    void theDialogEditsTheListAndTheLimitsAndTheSettingsKeepThem();
    void aMalformedEntryIsToldInTheDialogAndNothingIsKept();
    void tabMovesOnAndAPastedTabIsNamed();
    void aRunLeavesOutWhatTheDialogSays();
    void aMalformedEntryInTheSettingsFileStopsTheStart();
    void anUnreadableSettingsFileIsToldAndStopsTheStart();
};

void ExclusionDialogTest::theDialogEditsTheListAndTheLimitsAndTheSettingsKeepThem() {
    const int fullList = TForm1().ListBox1->height();
    {
        TForm1 form;
        // Nothing left out: the window as it always was.
        QVERIFY(form.Label3->isHidden());
        QCOMPARE(form.Option1->exclude->text(), QStringLiteral("除外…"));
        editExclusions(form, [](ExclusionDialog& dialog) {
            // Nothing is left out until the user says what.
            QCOMPARE(dialog.settings(), ExclusionSettings());
            QVERIFY(dialog.okButton->isDefault());
            typeAndPressOk(dialog, QStringLiteral("*.tmp\n\nnode_modules/\n**/cache/**"),
                           QStringLiteral("1K"), QString());
            QCOMPARE(dialog.result(), int(QDialog::Accepted));
        });
        // The registrations' place says what is left out.
        QVERIFY(!form.Label3->isHidden());
        QCOMPARE(form.Label3->text(), QStringLiteral("除外: 3 個、1 KiB 以上"));
        QCOMPARE(form.ListBox1->geometry().bottom() + 1, form.Label3->geometry().top());
        QCOMPARE(form.ListBox1->height() + form.Label3->height(), fullList);
    }
    const ExclusionSettings kept{
        {QStringLiteral("*.tmp"), QStringLiteral("node_modules/"), QStringLiteral("**/cache/**")},
        QStringLiteral("1K"),
        QString()};
    TForm1 form;
    editExclusions(form, [&kept](ExclusionDialog& dialog) {
        QCOMPARE(dialog.settings(), kept);
        QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
    });
    zembra::Exclusions made;
    QCOMPARE(form.Option1->exclusions(made), std::nullopt);
    QCOMPARE(made.patterns(), (std::vector<std::string>{"*.tmp", "node_modules/", "**/cache/**"}));
    QCOMPARE(made.leastSize(), std::optional<std::uint64_t>(1024));
    QCOMPARE(made.greatestSize(), std::nullopt);

    // Emptied, nothing is left out and nothing stays in the settings.
    editExclusions(form, [](ExclusionDialog& dialog) {
        typeAndPressOk(dialog, QString(), QString(), QString());
    });
    QVERIFY(!userSettings().childGroups().contains(QStringLiteral("exclusions")));
    QCOMPARE(form.Option1->exclusions(made), std::nullopt);
    QVERIFY(!made.any());
    QVERIFY(form.Label3->isHidden());
    QCOMPARE(form.ListBox1->height(), fullList);
}

void ExclusionDialogTest::aMalformedEntryIsToldInTheDialogAndNothingIsKept() {
    struct Case {
        QString patterns, least, greatest, message;
    };
    const Case cases[] = {
        {QStringLiteral("*.tmp\n[abc"), QString(), QString(),
         QStringLiteral("「[abc」: [ に対応する ] がありません (文字の [ は \\[ と書きます)")},
        {QStringLiteral("a//b"), QString(), QString(),
         QStringLiteral("「a//b」: 空の要素 (//) があります")},
        {QString(), QStringLiteral("1.5M"), QString(),
         QStringLiteral(
             "最小サイズ「1.5M」はサイズではありません (数字の後に K、M、G が使えます)")},
        {QString(), QStringLiteral("2K"), QStringLiteral("1K"),
         QStringLiteral("最小サイズが最大サイズより大きくなっています")},
        {QStringLiteral("*.tmp \nkeep"), QString(), QString(),
         QStringLiteral("「*.tmp 」: 最後が空白です (空白で終わる名前は \\ を前に付けて書きます)")},
    };
    TForm1 form;
    for (const Case& c : cases) {
        editExclusions(form, [&c](ExclusionDialog& dialog) {
            QVERIFY(dialog.problem->isHidden());
            typeAndPressOk(dialog, c.patterns, c.least, c.greatest);
            // The dialog stays, says what is wrong and keeps what was typed.
            QVERIFY(dialog.isVisible());
            QVERIFY(dialog.problem->isVisible());
            QCOMPARE(dialog.problem->text(), c.message);
            QCOMPARE(dialog.settings().leastSize, c.least);
            QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
            QCOMPARE(dialog.result(), int(QDialog::Rejected));
        });
        QVERIFY(!userSettings().childGroups().contains(QStringLiteral("exclusions")));
    }
}

// Tab leaves the list for the next field; a TAB that comes in nonetheless (pasted) is named.
void ExclusionDialogTest::tabMovesOnAndAPastedTabIsNamed() {
    TForm1 form;
    editExclusions(form, [](ExclusionDialog& dialog) {
        dialog.patterns->setFocus();
        QTest::keyClicks(dialog.patterns, "*.tmp");
        QTest::keyClick(dialog.patterns, Qt::Key_Tab);
        QCOMPARE(dialog.patterns->toPlainText(), QStringLiteral("*.tmp"));
        QCOMPARE(QApplication::focusWidget(), dialog.leastSize);
        dialog.patterns->setPlainText(QStringLiteral("a\tb"));
        QTest::mouseClick(dialog.okButton, Qt::LeftButton);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.problem->text(),
                 QStringLiteral("「a\\tb」: タブや改行などの制御文字があります"));
        QTest::mouseClick(dialog.cancelButton, Qt::LeftButton);
    });
}

// Every file has a twin with the same content in the other directory. The pattern *.tmp covers
// x.tmp, cache/ covers the directory holding c, and the least size of 2 drops the one-byte s. The
// three-byte big is the only pair left to report.
void ExclusionDialogTest::aRunLeavesOutWhatTheDialogSays() {
    zembra::test::TempDir tree;
    zembra::test::makeTree(tree.path(), {{"A/x.tmp", "t"},
                                         {"B/x.tmp", "t"},
                                         {"A/cache/c", "c"},
                                         {"B/cache/c", "c"},
                                         {"A/big", "big"},
                                         {"B/big", "big"},
                                         {"A/s", "s"},
                                         {"B/s", "s"}});
    TForm1 form;
    DialogRecorder boxes(form);
    zembra::test::setOptions(form, false, false);
    editExclusions(form, [](ExclusionDialog& dialog) {
        typeAndPressOk(dialog, QStringLiteral("*.tmp\ncache/"), QStringLiteral("2"), QString());
    });
    zembra::test::registerDirectory(form, tree / "A", false, true);
    zembra::test::registerDirectory(form, tree / "B", false, true);
    zembra::test::clickStart(form);
    QVERIFY(boxes.silent());
    QCOMPARE(zembra::test::paneLines(form),
             QStringList{qs(zembra::test::pairText(tree / "A/big", tree / "B/big"))});
}

// A file edited by hand may hold what the dialog never takes: the run does not start
// without it, nor with it unseen.
void ExclusionDialogTest::aMalformedEntryInTheSettingsFileStopsTheStart() {
    {
        // The block ends the life of this object, which writes the values out before the form is
        // built.
        QSettings settings = userSettings();
        // Written straight to the key, past the checks of the dialog. One good entry stands beside
        // the bad one, so a single bad entry is enough to stop the start.
        settings.setValue(QStringLiteral("exclusions/patterns"),
                          QStringList{QStringLiteral("ok"), QStringLiteral("x/../y")});
    }
    TForm1 form;
    DialogRecorder boxes(form);
    zembra::test::registerDirectory(form, "/", false, false);
    zembra::test::clickStart(form);
    QCOMPARE(boxes.messages, QStringList{QStringLiteral("「x/../y」: . や .. は要素に使えません")});
    // The form is never shown here, so isVisible would be false for both widgets; isHidden tells
    // which one was hidden explicitly. The directory list is still up and the report pane is not,
    // and the empty file table shows that no walk of "/" took place.
    QVERIFY(!form.ListBox1->isHidden());
    QVERIFY(form.Memo1->isHidden());
    QCOMPARE(form.fileTable().FileCount(), 0);
}

// A settings file that cannot be read gives the window defaults the user did not choose: no
// run starts on them, and a choice that cannot be kept is told.
void ExclusionDialogTest::anUnreadableSettingsFileIsToldAndStopsTheStart() {
    const QString file = userSettings().fileName();
    QFile::remove(file);
    // A directory in the file's place: unreadable for root too.
    QVERIFY(QDir().mkpath(file));
    TForm1 form;
    DialogRecorder boxes(form);
    zembra::test::registerDirectory(form, "/", false, false);
    zembra::test::clickStart(form);
    QCOMPARE(boxes.messages, QStringList{"オプションのファイルを読めません:\n" + file +
                                         "\n読めるようにするまで、検索は始めません。"});
    QVERIFY(form.Memo1->isHidden());
    QCOMPARE(form.fileTable().FileCount(), 0);
    form.Option1->trash->toggle();
    QCOMPARE(boxes.errors, QStringList{"オプションを保存できません:\n" + file});
    QVERIFY(QDir(file).removeRecursively());
}

// The class is declared in a .cpp file, so the generated .moc has to be included here for its
// Q_OBJECT code to be built.
ZEMBRA_WINDOW_TEST_MAIN(ExclusionDialogTest)
#include "exclusion_dialog_test.moc"
