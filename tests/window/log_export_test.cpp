// The log export after real runs, answered through the save dialog hook: what the file
// holds, where it goes, and what a failure shows.

#include "tree_fixture.h"
#include "window_test_support.h"

#include <QAction>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

using zembra::test::DialogRecorder;
using zembra::test::qs;
using zembra::window::TForm1;

namespace {

// Shift-JIS for "あ": not valid UTF-8, so the screen cannot show it but the file must hold it.
const std::string kSjisName = "\x82\xa0.txt";
// The byte 0xFE never occurs in UTF-8. Here it is in a directory name, so the path of the slot
// itself cannot be decoded, not just a file name below it.
const std::string kOddDir = "y\xfe";

// Slots x, y<0xFE>, 日本, other, each without subdirectories; two pairs, no deletion.
void makeReportTree(const zembra::test::TempDir& tree) {
    // Twins share both name and content, while single.txt has no partner and must not appear in
    // the report.
    zembra::test::makeTree(tree.path(), {
                                            {"x/" + kSjisName, "q"},
                                            {kOddDir + "/" + kSjisName, "q"},
                                            {"日本/写真.jpg", "same"},
                                            {"other/写真.jpg", "same"},
                                            {"other/single.txt", "1"},
                                        });
}

// Pairs come in the order in which runReportTree registers the slots, x with y<0xFE> first. Each
// line ends in CR LF, the last one too, so the expected bytes change if the slots are reordered.
std::string expectedReport(const zembra::test::TempDir& tree) {
    return zembra::test::pairText(tree / ("x/" + kSjisName), tree / (kOddDir + "/" + kSjisName)) +
           "\r\n" + zembra::test::pairText(tree / "日本/写真.jpg", tree / "other/写真.jpg") +
           "\r\n";
}

// Registers the slots as a person would: the directory whose name is not UTF-8 is opened
// in the directory list and added from the path field, the others are typed.
void runReportTree(TForm1& form, const zembra::test::TempDir& tree) {
    zembra::test::registerDirectory(form, tree / "x", false, false);
    // Lists the subdirectories of the tree, so that the odd directory has a row to double-click.
    form.DirectoryListBox1->setDirectory(tree.path());
    const QList<QListWidgetItem*> odd =
        form.DirectoryListBox1->findItems(qs(kOddDir), Qt::MatchExactly);
    // Guards odd[0] below, which needs a match, and makes sure that the name finds exactly one
    // row.
    QCOMPARE(odd.size(), 1);
    zembra::test::doubleClickRow(*form.DirectoryListBox1, form.DirectoryListBox1->row(odd[0]));
    // Compares bytes, not displayed text: the 0xFE must survive the way through the list, or the
    // wrong path would be added.
    QCOMPARE(form.DirectoryListBox1->Directory(), tree / kOddDir);
    QTest::mouseClick(form.AddButton, Qt::LeftButton);
    zembra::test::registerDirectory(form, tree / "日本", false, false);
    zembra::test::registerDirectory(form, tree / "other", false, false);
    zembra::test::clickStart(form);
    // A failing check returns from this helper only and not from the test, which is why callers
    // look at currentTestFailed() before they go on.
    QVERIFY(form.KLOG1->isEnabled());
}

// Runs zembra-run, the window-less front end, and returns its standard output.
std::string headlessReport(const char* runner, const std::vector<std::string>& args) {
    std::string command = std::string("'") + runner + "'";
    for (const std::string& a : args)
        command += " '" + a + "'";
    FILE* out = ::popen(command.c_str(), "r");
    // This text matches no report, so the comparison in the calling test fails and shows the
    // reason.
    if (out == nullptr)
        return "popen failed";
    std::string bytes;
    char buf[4096];
    // Appends the count that was read, because the buffer has no terminating zero and the report
    // holds bytes that are not valid text. A count of 0 ends the loop.
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, out)) > 0;)
        bytes.append(buf, n);
    ::pclose(out);
    return bytes;
}

} // namespace

class LogExportTest : public QObject {
    Q_OBJECT

  private slots:
    void exportWritesReportBytesExactly_data();
    void exportWritesReportBytesExactly();
    void exportEqualsHeadlessRunnerOutput();
    void reportLargerThanTheWindowTakesAtOnceArrivesWhole();
    void cancelCreatesAndChangesNothing();
    void emptyReportGivesEmptyFile();
    void secondExportOffersFirstName_data();
    void secondExportOffersFirstName();
    void missingDirectoryShowsErrorBox();
};

// exportWritesReportBytesExactly runs once for each row. The rows cover a plain name, a name
// without extension that must stay as given, and an existing file that is replaced.
void LogExportTest::exportWritesReportBytesExactly_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("existsLonger");
    QTest::newRow("new name") << "log.txt" << false;
    QTest::newRow("no extension") << "ログ" << false;
    QTest::newRow("replaces longer file") << "old.log" << true;
}

void LogExportTest::exportWritesReportBytesExactly() {
    QFETCH(QString, name);
    QFETCH(bool, existsLonger);
    zembra::test::TempDir tree, out;
    makeReportTree(tree);
    const std::string path = out / name.toStdString();
    const std::string link = out / "link";
    if (existsLonger) {
        zembra::test::writeFile(path, std::string(10000, 'z'));
        ::chmod(path.c_str(), 0640);
        zembra::test::makeHardLink(path, link);
    }
    const std::uint64_t inode = existsLonger ? zembra::test::inodeOf(path) : 0;
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    DialogRecorder boxes(form);
    // The original's export: a file of the name is replaced in place, without a question.
    zembra::test::setOptions(form, false, false);
    runReportTree(form, tree);
    if (QTest::currentTestFailed())
        return;

    boxes.saveAnswers.push_back(qs(path));
    form.KLOG1->trigger();

    QVERIFY2(boxes.silent(), qPrintable(boxes.errors.join(' ')));
    QCOMPARE(boxes.offered, QStringList{QString()});
    QCOMPARE(zembra::test::readFile(path), expectedReport(tree));
    QCOMPARE(std::string(form.Memo1->reportBytes()), expectedReport(tree));
    // The pane shows what it can: the undecodable bytes as replacement characters.
    QVERIFY(zembra::test::paneLines(form).at(0).contains(QChar::ReplacementCharacter));
    QVERIFY(zembra::test::paneLines(form).at(1).contains(QStringLiteral("日本/写真.jpg")));
    QCOMPARE(zembra::test::exists(out / (name.toStdString() + ".txt")), false);
    if (existsLonger) {
        QCOMPARE(zembra::test::inodeOf(path), inode);
        QCOMPARE(zembra::test::readFile(link), expectedReport(tree));
        struct stat st {};
        QCOMPARE(::stat(path.c_str(), &st), 0);
        QCOMPARE(st.st_mode & 07777, 0640u);
    }
}

// The window and the command-line runner have to give the same bytes for the same tree, which ties
// the export to a second front end and not just to the text built by expectedReport.
void LogExportTest::exportEqualsHeadlessRunnerOutput() {
    const char* runner = std::getenv("ZEMBRA_RUN");
    if (runner == nullptr)
        QSKIP("ZEMBRA_RUN does not name the zembra-run binary (CTest sets it)");
    zembra::test::TempDir tree, out;
    makeReportTree(tree);
    TForm1 form;
    DialogRecorder boxes(form);
    runReportTree(form, tree);
    if (QTest::currentTestFailed())
        return;
    boxes.saveAnswers.push_back(qs(out / "log"));
    form.KLOG1->trigger();

    // The directories are passed in the order in which runReportTree registers them, because the
    // order of pairs depends on it.
    const std::string headless = headlessReport(
        runner, {"--mode", "name", tree / "x", tree / kOddDir, tree / "日本", tree / "other"});
    QCOMPARE(zembra::test::readFile(out / "log"), headless);
}

// A walk finds pairs faster than the window puts lines into its pane: the run waits for the
// window after a megabyte or so, and the pane gets every line once, in order, in pieces.
void LogExportTest::reportLargerThanTheWindowTakesAtOnceArrivesWhole() {
    const char* runner = std::getenv("ZEMBRA_RUN");
    if (runner == nullptr)
        QSKIP("ZEMBRA_RUN does not name the zembra-run binary (CTest sets it)");
    zembra::test::TempDir tree, out;
    std::vector<zembra::test::FileToCreate> files;
    // Starting at 100000 keeps all numbers at six digits. Each name is 6 + 120 + 4 = 130 bytes and
    // a pair names two files, so 8000 pairs give 2,080,000 bytes of names alone. Directory paths
    // and line ends lift the report above the 2,097,152 bytes checked below.
    for (int i = 0; i < 8000; ++i) {
        const std::string name = std::to_string(100000 + i) + std::string(120, 'n') + ".txt";
        files.push_back({"a/" + name, ""});
        files.push_back({"b/" + name, ""});
    }
    zembra::test::makeTree(tree.path(), files);
    TForm1 form;
    DialogRecorder boxes(form);
    zembra::test::registerDirectory(form, tree / "a", false, false);
    zembra::test::registerDirectory(form, tree / "b", false, false);
    zembra::test::clickStart(form);
    // One line for each pair: a lost or repeated piece would change the count.
    QCOMPARE(form.Memo1->lineCount(), 8000);
    boxes.saveAnswers.push_back(qs(out / "log"));
    form.KLOG1->trigger();

    const std::string log = zembra::test::readFile(out / "log");
    // Makes sure that the report is well past the size at which the run waits for the window; a
    // smaller one would pass without testing that.
    QVERIFY(log.size() > 2 * (std::size_t{1} << 20));
    // The count cannot show lines that are swapped or damaged, so the bytes are compared with the
    // runner's output as well.
    QCOMPARE(log, headlessReport(runner, {"--mode", "name", tree / "a", tree / "b"}));
    QVERIFY(boxes.silent());
}

// The file put there beforehand lets the test see both kinds of damage: its content must stay
// "old", and the directory listing must hold no other name.
void LogExportTest::cancelCreatesAndChangesNothing() {
    zembra::test::TempDir tree, out;
    makeReportTree(tree);
    zembra::test::writeFile(out / "kept", "old");
    TForm1 form;
    DialogRecorder boxes(form);
    runReportTree(form, tree);
    if (QTest::currentTestFailed())
        return;

    form.KLOG1->trigger(); // no answer queued: the user cancels
    // Shows that the dialog was really opened; an export that did nothing at all would otherwise
    // pass.
    QCOMPARE(boxes.offered.size(), 1);
    QVERIFY(boxes.silent());
    QCOMPARE(zembra::test::readFile(out / "kept"), std::string("old"));
    QCOMPARE(zembra::test::listingOrder(out.path()), std::vector<std::string>{"kept"});
    QVERIFY(form.KLOG1->isEnabled());
}

// The two files differ in name and content, so the run finds no pair. The export is still enabled
// and makes a file of zero bytes, which the isRegularFile check tells from making no file.
void LogExportTest::emptyReportGivesEmptyFile() {
    zembra::test::TempDir tree, out;
    zembra::test::makeTree(tree.path(), {{"a/one.txt", "1"}, {"a/two.txt", "2"}});
    TForm1 form;
    DialogRecorder boxes(form);
    zembra::test::registerDirectory(form, tree / "a", false, true);
    zembra::test::clickStart(form);
    QVERIFY(form.KLOG1->isEnabled());

    boxes.saveAnswers.push_back(qs(out / "empty.log"));
    form.KLOG1->trigger();
    QVERIFY(boxes.silent());
    QVERIFY(zembra::test::isRegularFile(out / "empty.log"));
    QCOMPARE(zembra::test::readFile(out / "empty.log"), std::string());
}

void LogExportTest::secondExportOffersFirstName_data() {
    QTest::addColumn<bool>("optionsOn");
    QTest::addColumn<int>("answer"); // to the question whether to replace: -1 none asked
    QTest::newRow("options off: replaced without a question") << false << -1;
    QTest::newRow("options on, はい: replaced") << true << 1;
    QTest::newRow("options on, いいえ: left as it was") << true << 0;
}

// The second export offers the first one's name; onto the file it made, it replaces it as it
// always did, or with a removal option on, asks first.
void LogExportTest::secondExportOffersFirstName() {
    QFETCH(bool, optionsOn);
    QFETCH(int, answer);
    zembra::test::TempDir tree, out;
    makeReportTree(tree);
    TForm1 form;
    DialogRecorder boxes(form);
    zembra::test::setOptions(form, optionsOn, false);
    runReportTree(form, tree);
    if (QTest::currentTestFailed())
        return;

    boxes.saveAnswers.push_back(qs(out / "first.log"));
    form.KLOG1->trigger();
    QVERIFY(boxes.silent());
    const std::string changed = "changed meanwhile, and longer than before......";
    zembra::test::writeFile(out / "first.log", changed);
    boxes.saveAnswers.push_back(qs(out / "first.log"));
    if (answer >= 0)
        boxes.askAnswers.push_back(answer == 1);
    form.KLOG1->trigger();

    QCOMPARE(boxes.offered, (QStringList{QString(), qs(out / "first.log")}));
    QCOMPARE(boxes.questions, answer < 0 ? QStringList{}
                                         : QStringList{qs(out / "first.log") +
                                                       " は既にあります。\n置き換えますか?"});
    QCOMPARE(zembra::test::readFile(out / "first.log"),
             answer == 0 ? changed : expectedReport(tree));
    QVERIFY(boxes.messages.isEmpty() && boxes.errors.isEmpty());
}

// A failed export gives one error box, with the message and the path on separate lines, and leaves
// the window usable.
void LogExportTest::missingDirectoryShowsErrorBox() {
    zembra::test::TempDir tree, out;
    makeReportTree(tree);
    TForm1 form;
    DialogRecorder boxes(form);
    runReportTree(form, tree);
    if (QTest::currentTestFailed())
        return;

    boxes.saveAnswers.push_back(qs(out / "no/such/dir/log.txt"));
    form.KLOG1->trigger();
    QCOMPARE(boxes.errors,
             QStringList{"ﾌｧｲﾙが見つかりません.\n" + qs(out / "no/such/dir/log.txt")});
    // Checks the topmost missing directory, so not even part of the path may have been created.
    QVERIFY(!zembra::test::exists(out / "no"));

    // The window goes on: the next export, offered the failed name, succeeds.
    boxes.saveAnswers.push_back(qs(out / "log.txt"));
    form.KLOG1->trigger();
    // The name is remembered although writing to it failed.
    QCOMPARE(boxes.offered.last(), qs(out / "no/such/dir/log.txt"));
    QCOMPARE(zembra::test::readFile(out / "log.txt"), expectedReport(tree));
    // Still the one error from before, so the second export added none.
    QCOMPARE(boxes.errors.size(), 1);
}

ZEMBRA_WINDOW_TEST_MAIN(LogExportTest)
#include "log_export_test.moc"
