// Measures the plan dialog on a large plan: the real window offscreen runs over TREE (marked
// for deletion, with subdirectories, by file name), and when the plan comes it times the
// plan's and the dialog's making, its first paint, a paint scrolled to the last row, a file
// unticked, a sort by each column, each keystroke of a filter (a plain text and a pattern)
// and a directory unticked and ticked back, each with the paint that follows, then leaves it
// with やめる, so nothing is removed. Prints the plan's size, the times and the peak memory.
//
//   bench-plan-dialog TREE

#include "plan_dialog.h"
#include "Unit1.h"
#include "dialogs.h"
#include "display.h"
#include "options.h"
#include "path_field.h"
#include "plan_model.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string_view>

#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr const char* kUsage = "usage: bench-plan-dialog TREE\n";

// Draws the widget as the screen would get it.
double paintMs(QWidget& widget) {
    QElapsedTimer t;
    t.start();
    widget.grab();
    return t.nsecsElapsed() / 1e6;
}

// The resident memory now, in MB.
double residentMb() {
    long pages = 0;
    long resident = 0;
    if (std::FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * (::sysconf(_SC_PAGESIZE) / 1048576.0);
}

// Notes when the plan begins to be made, and the memory then.
class PlanClock : public zembra::ForwardingDisplay {
  public:
    PlanClock(zembra::Display& window, QElapsedTimer& clock)
        : ForwardingDisplay(window), clock_(clock) {}

    void stageBegins(zembra::Stage stage) override {
        if (stage == zembra::Stage::Plan) {
            residentBeforeMb = residentMb();
            clock_.start();
        }
        ForwardingDisplay::stageBegins(stage);
    }

    double residentBeforeMb = 0;

  private:
    QElapsedTimer& clock_;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 2 || std::string_view(argv[1]).starts_with('-')) {
        const bool help = argc == 2 && (std::string_view(argv[1]) == "--help" ||
                                        std::string_view(argv[1]) == "-h");
        std::fputs(kUsage, help ? stdout : stderr);
        return help ? 0 : 2;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    zembra::window::TForm1 form;
    {
        // For this run only: the user's settings keep what they hold.
        const QSignalBlocker unsaved(form.Option1->confirm);
        form.Option1->confirm->setChecked(true);
    }
    form.show();
    form.Edit1->setPath(argv[1]);
    form.DelFlag->setChecked(true);
    form.SubDirChk->setChecked(true);
    form.AddButton->click();

    QElapsedTimer clock;
    PlanClock* plan = nullptr;
    std::size_t groups = 0;
    std::size_t files = 0;
    form.wrapRunDisplay = [&](zembra::Display& window) {
        auto wrapped = std::make_unique<PlanClock>(window, clock);
        plan = wrapped.get();
        return wrapped;
    };
    form.dialogs.showPlan = [&](zembra::window::PlanDialog& dialog) {
        const double madeMs = clock.nsecsElapsed() / 1e6;
        const double dialogMb = residentMb() - plan->residentBeforeMb;
        const zembra::RemovalPlan shown = dialog.tickedPlan();
        groups = shown.groups.size();
        for (const auto& g : shown.groups)
            files += g.kept.size() + g.dropped.size();
        dialog.show();
        const double firstPaintMs = paintMs(*dialog.view->viewport());
        dialog.view->scrollToBottom();
        const double lastRowsMs = paintMs(*dialog.view->viewport());
        QElapsedTimer untick;
        untick.start();
        const QModelIndex last = dialog.model->index(dialog.model->rowCount() - 1,
                                                     zembra::window::PlanModel::NameColumn);
        dialog.model->setData(last, Qt::Unchecked, Qt::CheckStateRole);
        const double untickMs = untick.nsecsElapsed() / 1e6;
        std::printf(
            "plan: %zu groups, %zu files; plan and dialog made in %.0f ms (%.0f MB), first paint "
            "%.1f ms, last rows %.1f ms, a file unticked %.2f ms\n",
            groups, files, madeMs, dialogMb, firstPaintMs, lastRowsMs, untickMs);
        // Each answer as the user sees it: the change and the paint after it.
        const auto answerMs = [&](auto&& change) {
            QElapsedTimer t;
            t.start();
            change();
            dialog.view->viewport()->grab();
            return t.nsecsElapsed() / 1e6;
        };
        std::printf("sort by column:");
        for (int column : {1, 2, 3, 4, 5, 0}) {
            for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder})
                std::printf(" %d%s %.0f ms", column, order == Qt::AscendingOrder ? "+" : "-",
                            answerMs([&] { dialog.view->sortByColumn(column, order); }));
        }
        dialog.view->sortByColumn(0, Qt::AscendingOrder);
        std::printf("\n");
        const auto typeMs = [&](const QString& text) {
            double most = 0;
            for (qsizetype n = 1; n <= text.size(); ++n)
                most = std::max(most, answerMs([&] { dialog.filter->setText(text.left(n)); }));
            const int showing = dialog.model->rowCount();
            const double cleared = answerMs([&] { dialog.filter->clear(); });
            std::printf("filter \"%s\": slowest keystroke %.0f ms, %d files shown, cleared in "
                        "%.0f ms\n",
                        text.toUtf8().constData(), most, showing, cleared);
        };
        typeMs(QStringLiteral("d2_wu/"));
        typeMs(QStringLiteral("*.txt"));
        typeMs(QStringLiteral("d2*/**/a*"));
        dialog.view->setCurrentIndex(dialog.model->index(dialog.model->rowCount() / 2, 1));
        std::int64_t changed = 0;
        const double folderOffMs = answerMs(
            [&] { changed = dialog.model->tickUnder(dialog.view->currentIndex(), false); });
        const double folderOnMs =
            answerMs([&] { dialog.model->tickUnder(dialog.view->currentIndex(), true); });
        std::printf("a directory unticked (%lld files) in %.0f ms, ticked back in %.0f ms\n",
                    static_cast<long long>(changed), folderOffMs, folderOnMs);
        dialog.cancelButton->click();
    };
    // The run works on a thread of its own; the window's thread paints meanwhile.
    QEventLoop untilTheEnd;
    QObject::connect(&form, &zembra::window::TForm1::runEnded, &untilTheEnd, &QEventLoop::quit);
    form.StartBtn->click();
    if (form.running())
        untilTheEnd.exec();
    form.wrapRunDisplay = nullptr;

    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("peak RSS %.0f MB, report %s\n", usage.ru_maxrss / 1024.0,
                form.Label1->text().toUtf8().constData());
    return groups > 0 ? 0 : 1;
}
