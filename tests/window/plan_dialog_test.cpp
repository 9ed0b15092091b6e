// The plan dialog as a user works with it before anything goes, on a real tree: the table
// sorted by each column, narrowed by a filter, ticked and unticked a folder or a view at a
// time (never a kept copy), a file opened or shown in its folder, a look into a file beside
// its kept copy, and the plan saved as zembra-run records it.

#include "options.h"
#include "plan_dialog.h"
#include "plan_model.h"
#include "plan_preview.h"
#include "results_export.h"
#include "tree_fixture.h"
#include "window_test_support.h"

#include <QAction>
#include <QBuffer>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>
#include <filesystem>
#include <map>

using zembra::test::DialogRecorder;
using zembra::test::qs;
using zembra::window::DesktopCall;
using zembra::window::PlanDialog;
using zembra::window::PlanModel;
using zembra::window::TForm1;
using Action = PlanDialog::Action;

namespace {

std::string pictureBytes() {
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

std::string lines(int from, int to) {
    std::string text;
    for (int i = from; i <= to; ++i)
        text += "line " + std::to_string(i) + "\n";
    return text;
}

// keep/ is searched and kept, drop/ and other/ are marked for deletion; all with their
// subdirectories. c.txt differs in size (it starts unticked); x.txt lies in marked
// directories only, so its first copy stays as the last one.
std::vector<zembra::test::FileToCreate> planTree() {
    const std::string picture = pictureBytes();
    return {
        {"keep/a.txt", "aaa", 1'500'000'000},
        {"keep/b.txt", "bbbbb", 1'500'000'100},
        {"keep/c.txt", "cc", 1'500'000'200},
        {"keep/notes.txt", lines(1, 60), 1'500'000'300},
        {"keep/pic.png", picture, 1'500'000'400},
        {"keep/\xff\xfe.txt", "not UTF-8\n", 1'500'000'500},
        {"drop/a.txt", "aaa", 1'600'000'000},
        {"drop/sub/b.txt", "bbbbb", 1'600'000'100},
        {"drop/c.txt", "ccc", 1'600'000'200},
        {"drop/sub/deep/notes.txt", lines(1, 60), 1'600'000'300},
        {"drop/pic.png", picture, 1'600'000'400},
        {"drop/\xff\xfe.txt", "not UTF-8\n", 1'600'000'500},
        {"drop/x.txt", "x", 1'600'000'600},
        {"other/a.txt", "aaa", 1'700'000'000},
        {"other/x.txt", "x", 1'700'000'600},
    };
}

struct Run {
    zembra::test::TempDir tree;
    TForm1 form;
    DialogRecorder boxes{form};

    Run() {
        zembra::test::makeTree(tree.path(), planTree());
        zembra::test::settleTimes(tree.path());
        zembra::test::setOptions(form, true, true);
        zembra::test::registerDirectory(form, tree / "keep", false, true);
        zembra::test::registerDirectory(form, tree / "drop", true, true);
        zembra::test::registerDirectory(form, tree / "other", true, true);
    }
    // Shows the plan, active as the user sees it, to `look`, then leaves it with やめる.
    void review(const std::function<void(PlanDialog&)>& look) {
        boxes.planAnswers.push_back([look](PlanDialog& dialog) {
            dialog.activateWindow();
            QTRY_COMPARE(QApplication::activeWindow(), &dialog);
            look(dialog);
        });
        zembra::test::clickStart(form);
        QCOMPARE(boxes.plans, 1);
    }
    // The file's path relative to the tree, from the row's whole path.
    QString relative(const QModelIndex& at) const {
        return at.siblingAtColumn(PlanModel::NameColumn)
            .data(Qt::ToolTipRole)
            .toString()
            .mid(qs(tree.path()).size() + 1);
    }
};

QStringList shownFiles(const Run& run, const PlanDialog& dialog) {
    QStringList files;
    for (int r = 0; r < dialog.model->rowCount(); ++r)
        files.append(run.relative(dialog.model->index(r, 0)));
    return files;
}

QString tickOf(const QModelIndex& at) {
    const QVariant tick = at.siblingAtColumn(PlanModel::NameColumn).data(Qt::CheckStateRole);
    return !tick.isValid()               ? QStringLiteral("no tick")
           : tick.toInt() == Qt::Checked ? QStringLiteral("ticked")
                                         : QStringLiteral("unticked");
}

// Every file of the plan and its tick, by its path below the tree.
std::map<QString, QString> ticks(const Run& run, const PlanDialog& dialog) {
    std::map<QString, QString> all;
    for (int r = 0; r < dialog.model->rowCount(); ++r)
        all[run.relative(dialog.model->index(r, 0))] = tickOf(dialog.model->index(r, 0));
    return all;
}

void select(const Run& run, PlanDialog& dialog, const QString& file) {
    for (int r = 0; r < dialog.model->rowCount(); ++r) {
        if (run.relative(dialog.model->index(r, 0)) == file) {
            dialog.view->setCurrentIndex(dialog.model->index(r, PlanModel::NameColumn));
            return;
        }
    }
    QFAIL(qPrintable(QStringLiteral("no row for ") + file));
}

void press(PlanDialog& dialog, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(dialog.view, key, modifiers);
}

// The records with their device and inode numbers left out: a tree made again has new ones.
std::string withoutIdentity(const std::string& records) {
    std::string out;
    for (std::size_t at = 0; at < records.size();) {
        std::size_t end = records.find('\n', at);
        end = end == std::string::npos ? records.size() : end + 1;
        std::string line = records.substr(at, end - at);
        if (const std::size_t device = line.find("\"device\":"); device != std::string::npos) {
            const std::size_t action = line.find(",\"action\":");
            line.erase(device, action - device);
        } else if (!line.empty() && line[0] >= '0' && line[0] <= '9') {
            // CSV: group,path,size,mtime,mtime_nsec,device,inode,...; no path here holds a comma.
            std::size_t comma = 0;
            for (int i = 0; i < 5; ++i)
                comma = line.find(',', comma) + 1;
            const std::size_t action = line.find(',', line.find(',', comma) + 1) + 1;
            line.erase(comma, action - comma);
        }
        out += line;
        at = end;
    }
    return out;
}

// What the JSON Schema validator finds wrong with the JSON file against zembra-run's schema.
QString schemaFaults(const std::string& path) {
    QProcess validator;
    validator.start(QStringLiteral("python3"),
                    {"-c",
                     "import json, sys, jsonschema\n"
                     "jsonschema.validate(json.load(open(sys.argv[1], 'rb')),\n"
                     "                    json.load(open(sys.argv[2], 'rb')))",
                     qs(path), qEnvironmentVariable("ZEMBRA_SCHEMA")});
    if (!validator.waitForFinished(60'000))
        return QStringLiteral("the validator did not finish");
    return validator.exitCode() == 0 ? QString()
                                     : QString::fromUtf8(validator.readAllStandardError());
}

std::string runHeadless(const QStringList& args) {
    QProcess runner;
    runner.start(qEnvironmentVariable("ZEMBRA_RUN"), args);
    runner.waitForFinished(60'000);
    return runner.readAllStandardOutput().toStdString();
}

} // namespace

class PlanDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void sortsByEachColumnBothWays();
    void filterTakesPlainTextAndPatterns();
    void ticksAFolderOrWhatIsShownNeverAKeptCopy();
    void opensAFileAndShowsItsFolder();
    void previewsTheFileBesideItsKeptCopy();
    void previewTellsAFileChangedSinceTheSearchAndReadsNothing();
    void savedPlanEqualsTheHeadlessRunnersRecords();
    void enterInTheFilterChoosesNothing();
    void savedResultsEqualTheHeadlessRunnersRecords();
    void savedResultsKeepWhatTheUserUnticked();
};

// Each column sorts its way, ties kept in the plan's order; the group column gives the plan's
// own order back. The keys go by the file system's facts, not the texts shown.
void PlanDialogTest::sortsByEachColumnBothWays() {
    Run run;
    std::map<QString, zembra::test::FileToCreate> files;
    for (const auto& f : planTree())
        files[qs(f.path)] = f;
    run.review([&](PlanDialog& dialog) {
        const QStringList planOrder = shownFiles(run, dialog);
        QCOMPARE(planOrder.size(), 15);
        QCOMPARE(planOrder.mid(0, 3), (QStringList{"keep/a.txt", "drop/a.txt", "other/a.txt"}));
        // The key of a row in each column, as a string that orders as the column should.
        const auto key = [&](int column, const QModelIndex& at) -> std::string {
            const QString file = run.relative(at);
            const std::string path = files.at(file).path;
            const std::string name = path.substr(path.rfind('/') + 1);
            const auto number = [](std::int64_t n) {
                std::string digits = std::to_string(n);
                return std::string(20 - digits.size(), '0') + digits;
            };
            switch (column) {
            case PlanModel::GroupColumn:
                return number(at.siblingAtColumn(column).data().toInt());
            case PlanModel::NameColumn:
                return name;
            case PlanModel::DirColumn:
                return path.substr(0, path.rfind('/')) + '\0' + name;
            case PlanModel::SizeColumn:
                return number(static_cast<std::int64_t>(files.at(file).contents.size()));
            case PlanModel::TimeColumn:
                return number(*files.at(file).mtime);
            default: {
                const QString tick = tickOf(at);
                return tick == "no tick" ? "0" : tick == "unticked" ? "1" : "2";
            }
            }
        };
        for (int column = 0; column < PlanModel::ColumnCount; ++column) {
            for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
                // The headers' click, and its key for the column.
                if (order == Qt::AscendingOrder)
                    dialog.view->sortByColumn(column, order);
                else
                    press(dialog, Qt::Key(Qt::Key_1 + column), Qt::ControlModifier);
                QCOMPARE(dialog.view->header()->sortIndicatorSection(), column);
                QCOMPARE(dialog.view->header()->sortIndicatorOrder(), order);
                std::vector<std::pair<std::string, int>> keys;
                for (int r = 0; r < dialog.model->rowCount(); ++r) {
                    const QModelIndex at = dialog.model->index(r, 0);
                    keys.emplace_back(key(column, at),
                                      static_cast<int>(planOrder.indexOf(run.relative(at))));
                }
                QCOMPARE(keys.size(), std::size_t(15));
                const bool sorted = std::is_sorted(keys.begin(), keys.end(), [&](auto& a, auto& b) {
                    if (a.first != b.first)
                        return order == Qt::AscendingOrder ? a.first < b.first : a.first > b.first;
                    return a.second < b.second;
                });
                QVERIFY2(sorted,
                         qPrintable(QStringLiteral("column %1, order %2: ").arg(column).arg(order) +
                                    shownFiles(run, dialog).join(' ')));
            }
        }
        press(dialog, Qt::Key_1, Qt::ControlModifier);
        QCOMPARE(shownFiles(run, dialog), planOrder);
        // The place stays on the file it was on.
        select(run, dialog, "drop/pic.png");
        dialog.view->sortByColumn(PlanModel::SizeColumn, Qt::DescendingOrder);
        QCOMPARE(run.relative(dialog.view->currentIndex()), QStringLiteral("drop/pic.png"));
    });
}

void PlanDialogTest::filterTakesPlainTextAndPatterns() {
    Run run;
    run.review([&](PlanDialog& dialog) {
        const struct {
            const char* text;
            QStringList shown;
        } cases[] = {
            // A plain text is part of the whole path, in either case.
            {"SUB/", {"drop/sub/b.txt", "drop/sub/deep/notes.txt"}},
            {"er/x", {"other/x.txt"}},
            // With a wildcard, patterns as --exclude takes them, below each registered directory.
            {"*.png", {"keep/pic.png", "drop/pic.png"}},
            {"/a.*", {"keep/a.txt", "drop/a.txt", "other/a.txt"}},
            {"sub/**", {"drop/sub/b.txt", "drop/sub/deep/notes.txt"}},
            {"de?p/", {"drop/sub/deep/notes.txt"}},
            {"sub/*.txt", {"drop/sub/b.txt"}},
            {"\\*", {}},
        };
        const QStringList all = shownFiles(run, dialog);
        for (const auto& c : cases) {
            dialog.filter->setText(QString::fromUtf8(c.text));
            QCOMPARE(shownFiles(run, dialog), c.shown);
            QVERIFY(dialog.filterNote->isHidden());
            QVERIFY(dialog.summary->text().endsWith(
                QStringLiteral("(表示中 %1 / 15 個)").arg(c.shown.size())));
        }
        // A pattern with a fault is told, and the rows stay as they were.
        dialog.filter->setText(QStringLiteral("*.png"));
        dialog.filter->setText(QStringLiteral("[a"));
        QVERIFY(dialog.filterNote->isVisible());
        QCOMPARE(dialog.filterNote->text(),
                 QStringLiteral("[ に対応する ] がありません (文字の [ は \\[ と書きます)"));
        QCOMPARE(shownFiles(run, dialog), (QStringList{"keep/pic.png", "drop/pic.png"}));
        dialog.filter->clear();
        QVERIFY(dialog.filterNote->isHidden());
        QCOMPARE(shownFiles(run, dialog), all);
        QVERIFY(!dialog.summary->text().contains(QStringLiteral("表示中")));
    });
}

// A folder unticked takes every file in it and below it, and only those; ticked back, they
// all go again. Nothing of these ever ticks a kept copy or a file of another size, so every
// group keeps what the plan keeps.
void PlanDialogTest::ticksAFolderOrWhatIsShownNeverAKeptCopy() {
    Run run;
    run.review([&](PlanDialog& dialog) {
        const std::map<QString, QString> start = ticks(run, dialog);
        QCOMPARE(start.at("drop/c.txt"), QStringLiteral("unticked")); // another size
        QCOMPARE(start.at("drop/x.txt"), QStringLiteral("no tick"));  // the last copy
        QCOMPARE(start.at("other/x.txt"), QStringLiteral("ticked"));
        const QStringList underDrop = {"drop/a.txt", "drop/sub/b.txt", "drop/sub/deep/notes.txt",
                                       "drop/pic.png", "drop/\uFFFD\uFFFD.txt"};

        // Ctrl+U from a file deep down takes that folder and below only.
        select(run, dialog, "drop/sub/b.txt");
        press(dialog, Qt::Key_U, Qt::ControlModifier);
        std::map<QString, QString> expected = start;
        expected["drop/sub/b.txt"] = expected["drop/sub/deep/notes.txt"] = "unticked";
        QCOMPARE(ticks(run, dialog), expected);

        // The context menu's action from drop/ takes all of drop/, and only drop/.
        select(run, dialog, "drop/pic.png");
        dialog.action(Action::UntickFolder)->trigger();
        for (const QString& file : underDrop)
            expected[file] = "unticked";
        QCOMPARE(ticks(run, dialog), expected);
        QCOMPARE(dialog.model->tickedCount(), 2); // other/a.txt, other/x.txt
        QCOMPARE(dialog.summary->text(), QStringLiteral("消すファイル: 2 個、合計 4 バイト"));

        // Ticked back, drop/ is as it began: the file of another size keeps no tick.
        press(dialog, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(ticks(run, dialog), start);

        // A kept copy takes no tick: not by Space, by setData, nor by a folder of its own.
        select(run, dialog, "drop/x.txt");
        press(dialog, Qt::Key_Space);
        QVERIFY(
            !dialog.model->setData(dialog.view->currentIndex(), Qt::Checked, Qt::CheckStateRole));
        press(dialog, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
        select(run, dialog, "keep/a.txt");
        press(dialog, Qt::Key_Space);
        press(dialog, Qt::Key_U, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(ticks(run, dialog), start);

        // What the filter shows, unticked and ticked: the rest stays as it is.
        dialog.filter->setText(QStringLiteral("x.txt"));
        press(dialog, Qt::Key_R, Qt::ControlModifier);
        dialog.filter->clear();
        expected = start;
        expected["other/x.txt"] = "unticked";
        QCOMPARE(ticks(run, dialog), expected);
        press(dialog, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(ticks(run, dialog), start);

        // A group at a time: Ctrl+G from any of its rows, the kept one too.
        select(run, dialog, "keep/a.txt");
        press(dialog, Qt::Key_G, Qt::ControlModifier);
        expected = start;
        expected["drop/a.txt"] = expected["other/a.txt"] = "unticked";
        QCOMPARE(ticks(run, dialog), expected);
        press(dialog, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(ticks(run, dialog), start);

        // The file of another size goes only when ticked by hand.
        select(run, dialog, "drop/c.txt");
        press(dialog, Qt::Key_Space);
        QCOMPARE(tickOf(dialog.view->currentIndex()), QStringLiteral("ticked"));
        const zembra::RemovalPlan plan = dialog.tickedPlan();
        QCOMPARE(plan.dropped().size(), std::size_t(8));
        for (const zembra::RemovalGroup& g : plan.groups)
            QVERIFY(zembra::keepsAFile(run.form.fileTable(), g));
    });
}

void PlanDialogTest::opensAFileAndShowsItsFolder() {
    Run run;
    run.review([&](PlanDialog& dialog) {
        const QByteArray dir = QByteArray::fromStdString(run.tree / "drop").toPercentEncoding("/");
        const QByteArray file = dir + "/%FF%FE.txt";
        select(run, dialog, "drop/\uFFFD\uFFFD.txt");
        press(dialog, Qt::Key_O, Qt::ControlModifier);
        press(dialog, Qt::Key_O, Qt::ControlModifier | Qt::ShiftModifier);
        // With no file manager on the bus, the folder opens instead.
        run.boxes.fileManagerAnswers = false;
        dialog.action(Action::ShowFolder)->trigger();
        const auto& calls = run.boxes.desktopCalls;
        QCOMPARE(calls.size(), std::size_t(4));
        const std::vector<std::pair<DesktopCall::Kind, QByteArray>> expected = {
            {DesktopCall::Kind::OpenUrl, "file://" + file},
            {DesktopCall::Kind::ShowItems, "file://" + file},
            {DesktopCall::Kind::ShowItems, "file://" + file},
            {DesktopCall::Kind::OpenUrl, "file://" + dir},
        };
        for (std::size_t i = 0; i < calls.size(); ++i) {
            QCOMPARE(calls[i].kind, expected[i].first);
            QCOMPARE(calls[i].url.toEncoded(), expected[i].second);
        }
        // The bytes come back whole from the URL.
        QCOMPARE(QByteArray::fromPercentEncoding(calls[0].url.toEncoded().mid(7)).toStdString(),
                 run.tree / "drop/\xff\xfe.txt");
        // The menu shows each action's key.
        QCOMPARE(dialog.action(Action::Open)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QVERIFY(dialog.action(Action::Open)->toolTip().contains(QStringLiteral("Ctrl+O")));
        QVERIFY(dialog.actionsButton->menu()->actions().contains(dialog.action(Action::Open)));
    });
}

void PlanDialogTest::previewsTheFileBesideItsKeptCopy() {
    Run run;
    run.review([&](PlanDialog& dialog) {
        QVERIFY(dialog.preview->isHidden());
        select(run, dialog, "drop/sub/deep/notes.txt");
        press(dialog, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(dialog.preview->isVisible());
        const auto* selected = dialog.preview->selected;
        const auto* kept = dialog.preview->kept;
        // The first lines of text, the rest not shown.
        QCOMPARE(selected->text->toPlainText(), QString::fromStdString(lines(1, 40)));
        QCOMPARE(kept->text->toPlainText(), QString::fromStdString(lines(1, 40)));
        QVERIFY(selected->about->text().startsWith(qs(run.tree / "drop/sub/deep/notes.txt")));
        QVERIFY(kept->about->text().startsWith(qs(run.tree / "keep/notes.txt")));
        QVERIFY(selected->about->text().contains(
            zembra::window::byteCountText(static_cast<std::int64_t>(lines(1, 60).size())) +
            QStringLiteral(" バイト")));
        QVERIFY(selected->about->text().contains(QStringLiteral("所有者 ")));

        // A picture, scaled into its pane.
        select(run, dialog, "drop/pic.png");
        QVERIFY(selected->picture->isVisible());
        QVERIFY(selected->text->isHidden());
        QVERIFY(!selected->picture->pixmap().isNull());
        QVERIFY(!kept->picture->pixmap().isNull());

        // A name that is not UTF-8: its contents read all the same.
        select(run, dialog, "drop/\uFFFD\uFFFD.txt");
        QCOMPARE(selected->text->toPlainText(), QStringLiteral("not UTF-8\n"));
        QVERIFY(selected->about->text().startsWith(qs(run.tree / "drop/\xff\xfe.txt")));

        // Off again, it reads nothing more.
        press(dialog, Qt::Key_P, Qt::ControlModifier);
        QVERIFY(dialog.preview->isHidden());
    });
}

// A file changed since the search, or another file now in its place (a FIFO would hold any
// read), is told and not read; its kept copy still shows.
void PlanDialogTest::previewTellsAFileChangedSinceTheSearchAndReadsNothing() {
    Run run;
    run.review([&](PlanDialog& dialog) {
        zembra::test::rewriteKeepingMtime(run.tree / "drop/sub/deep/notes.txt", "new words\n");
        ::unlink((run.tree / "drop/sub/b.txt").c_str());
        zembra::test::makeFifo(run.tree / "drop/sub/b.txt");
        press(dialog, Qt::Key_P, Qt::ControlModifier);
        for (const QString file : {"drop/sub/deep/notes.txt", "drop/sub/b.txt"}) {
            select(run, dialog, file);
            const auto* selected = dialog.preview->selected;
            QVERIFY(selected->about->text().endsWith(
                QStringLiteral("検索のあとで変わったファイルです。中身は読みません。")));
            QVERIFY(selected->text->isHidden());
            QVERIFY(selected->text->toPlainText().isEmpty());
            QVERIFY(dialog.preview->kept->text->isVisible());
        }
    });
}

// The plan saved from the dialog is what zembra-run --dry-run=trash writes for the same tree
// (every file ticked), byte for byte, and with a file unticked it still meets the schema.
void PlanDialogTest::savedPlanEqualsTheHeadlessRunnersRecords() {
    if (qEnvironmentVariableIsEmpty("ZEMBRA_RUN") || qEnvironmentVariableIsEmpty("ZEMBRA_SCHEMA"))
        QSKIP("ZEMBRA_RUN and ZEMBRA_SCHEMA name zembra-run and its schema (CTest sets them)");
    Run run;
    zembra::test::TempDir out;
    for (const char* name : {"plan.csv", "plan.json", "unticked.json"})
        run.boxes.saveAnswers.push_back(qs(out / name));
    run.review([&](PlanDialog& dialog) {
        select(run, dialog, "drop/c.txt");
        press(dialog, Qt::Key_Space);
        press(dialog, Qt::Key_S, Qt::ControlModifier);
        press(dialog, Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        select(run, dialog, "drop/a.txt");
        press(dialog, Qt::Key_Space);
        dialog.action(Action::SaveJson)->trigger();
    });
    QCOMPARE(run.boxes.offered, (QStringList{"zembra-plan.csv", "plan.json", "plan.json"}));
    QVERIFY(run.boxes.errors.isEmpty());
    const QStringList dirs = {"--sub", qs(run.tree / "keep"), "--del",
                              "--sub", qs(run.tree / "drop"), "--del",
                              "--sub", qs(run.tree / "other")};
    for (const QString format : {"csv", "json"}) {
        const std::string headless =
            runHeadless(QStringList{"--dry-run=trash", "--format", format} + dirs);
        QVERIFY(headless.find("would-trash") != std::string::npos);
        QCOMPARE(zembra::test::readFile(out / ("plan." + format.toStdString())), headless);
    }
    const std::string unticked = zembra::test::readFile(out / "unticked.json");
    QVERIFY(unticked.find("\"reason\":\"unticked\"") != std::string::npos);
    for (const char* name : {"plan.json", "unticked.json"})
        QCOMPARE(schemaFaults(out / name), QString());
}

// Enter in the filter takes the user to the list, never to a removal; there it is the trash
// again, as before.
void PlanDialogTest::enterInTheFilterChoosesNothing() {
    Run run;
    std::optional<zembra::RemovalAction> chosen;
    bool openAfterEnter = false;
    run.review([&](PlanDialog& dialog) {
        QObject::connect(&dialog, &QDialog::finished, &dialog, [&] { chosen = dialog.choice(); });
        press(dialog, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), dialog.filter);
        QTest::keyClicks(dialog.filter, QStringLiteral("other/"));
        QTest::keyClick(dialog.filter, Qt::Key_Return);
        openAfterEnter = dialog.isVisible();
        QCOMPARE(QApplication::focusWidget(), dialog.view);
        QTest::keyClick(dialog.view, Qt::Key_Escape);
    });
    QVERIFY(openAfterEnter);
    QCOMPARE(chosen, std::nullopt);
    QVERIFY(zembra::test::exists(run.tree / "drop/a.txt"));
}

// Without the dialog, with the trash: the window saves after the run what zembra-run --trash
// writes over the same tree (made again for each, so only devices and inodes differ); with
// both options off it offers nothing of the kind.
void PlanDialogTest::savedResultsEqualTheHeadlessRunnersRecords() {
    if (qEnvironmentVariableIsEmpty("ZEMBRA_RUN") || qEnvironmentVariableIsEmpty("ZEMBRA_SCHEMA"))
        QSKIP("ZEMBRA_RUN and ZEMBRA_SCHEMA name zembra-run and its schema (CTest sets them)");
    Run run;
    const auto makeAgain = [&] {
        for (const char* dir : {"keep", "drop", "other"})
            std::filesystem::remove_all(run.tree / dir);
        zembra::test::makeTree(run.tree.path(), planTree());
        zembra::test::settleTimes(run.tree.path());
    };
    const QStringList dirs = {"--sub", qs(run.tree / "keep"), "--del",
                              "--sub", qs(run.tree / "drop"), "--del",
                              "--sub", qs(run.tree / "other")};
    std::map<QString, std::string> headless;
    for (const QString format : {"csv", "json"}) {
        makeAgain();
        headless[format] = runHeadless(QStringList{"--trash", "--format", format} + dirs);
        QVERIFY(headless[format].find("trashed") != std::string::npos);
    }
    makeAgain();
    zembra::test::setOptions(run.form, false, true);
    zembra::test::clickStart(run.form);
    QCOMPARE(run.boxes.plans, 0);
    QVERIFY(!zembra::test::exists(run.tree / "drop/a.txt"));
    const auto* results = run.form.Results1;
    QVERIFY(results->offered());
    QCOMPARE(run.form.FILE1->actions(),
             (QList<QAction*>{run.form.KLOG1, results->csv, results->json, run.form.Exit1}));
    zembra::test::TempDir out;
    run.boxes.saveAnswers = {qs(out / "results.csv"), qs(out / "results.json")};
    results->csv->trigger();
    results->json->trigger();
    QCOMPARE(run.boxes.offered, (QStringList{"zembra-results.csv", "results.json"}));
    for (const QString format : {"csv", "json"})
        QCOMPARE(withoutIdentity(zembra::test::readFile(out / ("results." + format.toStdString()))),
                 withoutIdentity(headless[format]));
    QCOMPARE(schemaFaults(out / "results.json"), QString());

    // Both options off: hidden at once, and after a run that removes.
    zembra::test::setOptions(run.form, false, false);
    QCOMPARE(run.form.FILE1->actions(), (QList<QAction*>{run.form.KLOG1, run.form.Exit1}));
    makeAgain();
    zembra::test::clickStart(run.form);
    QVERIFY(!zembra::test::exists(run.tree / "drop/a.txt"));
    QCOMPARE(run.form.FILE1->actions(), (QList<QAction*>{run.form.KLOG1, run.form.Exit1}));
}

// After the dialog, the results record what the user unticked as kept for that reason, and
// what the choice removed as its way did it.
void PlanDialogTest::savedResultsKeepWhatTheUserUnticked() {
    if (qEnvironmentVariableIsEmpty("ZEMBRA_SCHEMA"))
        QSKIP("ZEMBRA_SCHEMA names zembra-run's schema (CTest sets it)");
    Run run;
    run.review([&](PlanDialog& dialog) {
        select(run, dialog, "drop/a.txt");
        press(dialog, Qt::Key_Space);
        press(dialog, Qt::Key_Return);
    });
    QVERIFY(zembra::test::exists(run.tree / "drop/a.txt"));
    QVERIFY(!zembra::test::exists(run.tree / "drop/sub/b.txt"));
    zembra::test::TempDir out;
    run.boxes.saveAnswers = {qs(out / "results.json")};
    run.form.Results1->json->trigger();
    const std::string json = zembra::test::readFile(out / "results.json");
    const auto record = [&](const std::string& file) {
        const std::size_t at = json.find("\"path\":\"" + (run.tree / file) + "\"");
        return at == std::string::npos ? std::string() : json.substr(at, json.find('}', at) - at);
    };
    QVERIFY(record("drop/a.txt").find("\"action\":\"kept\",\"reason\":\"unticked\"") !=
            std::string::npos);
    QVERIFY(record("drop/c.txt").find("\"reason\":\"unticked\"") != std::string::npos);
    QVERIFY(record("drop/sub/b.txt").find("\"action\":\"trashed\"") != std::string::npos);
    QVERIFY(json.find("\"removal\":\"trash\",\"dry_run\":false") != std::string::npos);
    QCOMPARE(schemaFaults(out / "results.json"), QString());
}

ZEMBRA_WINDOW_TEST_MAIN(PlanDialogTest)
#include "plan_dialog_test.moc"
