// The real window at work, offscreen, so that it needs no display.
//
//   bench-window-repaint [--mode name|date|strict|content] [--against ZEMBRA_RUN] TREE
//
// registers TREE with subdirectories, presses Start and prints the run's length, the window's
// peak RSS (getrusage) and the longest gap between two paints of the window from Start to the
// end of the run. A timer marks the window dirty every few milliseconds, as an expose from
// the window manager would, so a paint happens whenever the run lets Qt process events. Each
// gap comes with the CPU time the window's thread had in it, and the gap in which it had the
// most is printed too: on a busy machine a thread misses paints while it waits for a core,
// and only the CPU time is work that the run did without letting the window paint. With
// --against, ZEMBRA_RUN runs the same search once untimed, to bring the tree into the cache,
// then once before the window and once after it (standard output to /dev/null; time and peak
// RSS from bench-measure), and the targets of the
// window against it are printed: time at most 1.3 times, peak RSS at most its peak plus 1.3 times
// the report's bytes, no gap between paints above 100 ms.
//
//   bench-window-repaint --jump LINES
//
// fills the window's result pane with LINES pair lines and times jumps to random places of
// the report (scroll bar moved, pane painted at once), the keys that go to its ends, and
// laying every line out again for a new width.

#include "Unit1.h"
#include "options.h"
#include "path_field.h"
#include "report_pane.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <vector>

namespace {

// The window's thread as it stood at a moment: the CPU time it had run, how often the kernel
// had switched it out, waiting (for the disk, a lock) or preempted (for another task), and the
// 512-byte blocks it had read from the disk (a cache that did not hold the tree).
struct ThreadTimes {
    double cpuMs = 0;
    long waited = 0;
    long preempted = 0;
    long blocksRead = 0;
};

ThreadTimes threadTimes() {
    timespec cpu{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    rusage usage{};
    ::getrusage(RUSAGE_THREAD, &usage);
    return {static_cast<double>(cpu.tv_sec) * 1e3 + static_cast<double>(cpu.tv_nsec) / 1e6,
            usage.ru_nvcsw, usage.ru_nivcsw, usage.ru_inblock};
}

// A paint of the window: when, what its caption and counter showed then, and its thread's
// times.
struct Paint {
    qint64 ns;
    QString shown;
    ThreadTimes thread;
};

// Notes every paint of the watched window (its widgets' paints at one moment count once).
class PaintClock : public QObject {
  public:
    PaintClock(QWidget& window, const QLabel& counter, const QElapsedTimer& clock)
        : window_(window), counter_(counter), clock_(clock) {}
    std::vector<Paint> paints;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType() ||
            static_cast<QWidget*>(watched)->window() != &window_)
            return false;
        const qint64 now = clock_.nsecsElapsed();
        if (paints.empty() || now - paints.back().ns > 1'000'000)
            paints.push_back({now, window_.windowTitle() + " " + counter_.text(), threadTimes()});
        return false;
    }

  private:
    QWidget& window_;
    const QLabel& counter_;
    const QElapsedTimer& clock_;
};

constexpr const char* kUsage =
    "usage: bench-window-repaint [--mode name|date|strict|content] [--against ZEMBRA_RUN] TREE\n"
    "       bench-window-repaint --jump LINES\n";

struct Options {
    const char* mode = "name";
    const char* tree = nullptr;
    const char* against = nullptr;
    long long jumpLines = 0;
};

bool isMode(std::string_view m) {
    return m == "name" || m == "date" || m == "strict" || m == "content";
}

// Returns an exit code when the run must not start: 0 after --help, 2 for bad arguments.
std::optional<int> parseArgs(int argc, char** argv, Options& o) {
    bool bad = false;
    for (int i = 1; i < argc && !bad; ++i) {
        const std::string_view a = argv[i];
        const bool valued = i + 1 < argc;
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--mode" && valued && isMode(argv[i + 1]))
            o.mode = argv[++i];
        else if (a == "--against" && valued)
            o.against = argv[++i];
        else if (a == "--jump" && valued)
            bad = (o.jumpLines = std::atoll(argv[++i])) <= 0;
        else if (a.starts_with("-") || o.tree != nullptr)
            bad = true;
        else
            o.tree = argv[i];
    }
    if (bad || (o.tree == nullptr) == (o.jumpLines == 0)) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return std::nullopt;
}

QString loadAverage() {
    QFile f("/proc/loadavg");
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(' ', 0, 2)
                                       : QString("unknown");
}

// What this process, all its threads, has read from the disk so far, in MiB.
double diskReadMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_inblock) / 2048.0;
}

double peakRssMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

struct ChildRun {
    double seconds = 0;
    double peakMiB = 0;
    QString status;
};

// zembra-run over the tree, its report thrown away, measured by bench-measure beside this
// program: a child of this process would inherit its peak RSS at exec.
ChildRun runHeadless(const char* program, const char* mode, const char* tree) {
    QProcess measure;
    measure.start(QCoreApplication::applicationDirPath() + "/bench-measure",
                  {"--", program, "--mode", mode, "--sub", tree});
    measure.waitForFinished(-1);
    const QStringList out = QString::fromUtf8(measure.readAllStandardOutput()).split(' ');
    ChildRun r;
    if (out.size() >= 3) {
        r.seconds = out[0].toDouble();
        r.peakMiB = out[1].toDouble() / 1024.0;
        r.status = out[2];
    } else {
        r.status = "bench-measure failed: " + measure.errorString();
    }
    return r;
}

using Gap = std::pair<Paint, Paint>;

// The gaps between paints from Start to the end of the run: the longest, and the one in which
// the window's thread ran longest. On a busy machine the two differ: a thread that waits for
// a core misses paints without working; the second is the work the run does in one piece.
struct Gaps {
    Gap longest;
    Gap busiest;
};

double cpuMsOf(const Gap& g) {
    return g.second.thread.cpuMs - g.first.thread.cpuMs;
}

Gaps gapsOf(const std::vector<Paint>& paints, const Paint& start, const Paint& end) {
    std::vector<Paint> marks{start};
    for (const Paint& p : paints)
        if (p.ns <= end.ns)
            marks.push_back(p);
    marks.push_back(end);
    Gaps g{{marks[0], marks[0]}, {marks[0], marks[0]}};
    for (std::size_t i = 1; i < marks.size(); ++i) {
        const Gap gap{marks[i - 1], marks[i]};
        if (gap.second.ns - gap.first.ns > g.longest.second.ns - g.longest.first.ns)
            g.longest = gap;
        if (cpuMsOf(gap) > cpuMsOf(g.busiest))
            g.busiest = gap;
    }
    return g;
}

double msOf(const Gap& g) {
    return static_cast<double>(g.second.ns - g.first.ns) / 1e6;
}

void printGap(const char* what, const Gap& g) {
    std::printf("%s: %.1f ms, from %.3f s (%s) to %.3f s (%s); the window's thread ran %.1f ms "
                "of it, waited %ld times, was preempted %ld times, read %ld KiB from the disk\n",
                what, msOf(g), static_cast<double>(g.first.ns) / 1e9, qPrintable(g.first.shown),
                static_cast<double>(g.second.ns) / 1e9, qPrintable(g.second.shown), cpuMsOf(g),
                g.second.thread.waited - g.first.thread.waited,
                g.second.thread.preempted - g.first.thread.preempted,
                (g.second.thread.blocksRead - g.first.thread.blocksRead) / 2);
}

struct WindowRun {
    double seconds;
    double peakMiB;
    double peakBeforeStartMiB;
    double reportMiB;
    double gapMs;
    double busiestCpuMs;
};

void printTargets(const ChildRun& before, const ChildRun& after, const ChildRun& empty,
                  const WindowRun& w) {
    const double headless = (before.seconds + after.seconds) / 2;
    const double headlessPeak = std::max(before.peakMiB, after.peakMiB);
    std::printf("zembra-run %.3f s and %.3f s (status %s), peak RSS %.1f MiB (%.1f MiB over an "
                "empty directory)\n",
                before.seconds, after.seconds, qPrintable(before.status), headlessPeak,
                empty.peakMiB);
    const double rssLimit = headlessPeak + 1.3 * w.reportMiB;
    std::printf("time: window %.2f x zembra-run (target <= 1.3) %s\n", w.seconds / headless,
                w.seconds <= 1.3 * headless ? "met" : "NOT MET");
    std::printf("peak RSS: window %.1f MiB, limit %.1f + 1.3 x %.1f = %.1f MiB %s\n", w.peakMiB,
                headlessPeak, w.reportMiB, rssLimit, w.peakMiB <= rssLimit ? "met" : "NOT MET");
    // What the run adds to each program as it stood before, which leaves out Qt's own start-up.
    const double windowAdds = w.peakMiB - w.peakBeforeStartMiB;
    const double addsLimit = headlessPeak - empty.peakMiB + 1.3 * w.reportMiB;
    std::printf("peak RSS added by the run: window %.1f MiB, limit %.1f + 1.3 x %.1f = %.1f MiB "
                "%s\n",
                windowAdds, headlessPeak - empty.peakMiB, w.reportMiB, addsLimit,
                windowAdds <= addsLimit ? "met" : "NOT MET");
    std::printf("longest gap between paints: %.1f ms (target <= 100) %s\n", w.gapMs,
                w.gapMs <= 100 ? "met" : "NOT MET");
    std::printf("most CPU time of the window's thread between two paints: %.1f ms (the run's "
                "own work in one piece; target <= 100) %s\n",
                w.busiestCpuMs, w.busiestCpuMs <= 100 ? "met" : "NOT MET");
}

int runTree(const Options& opt) {
    zembra::window::TForm1 form;
    form.show();
    QApplication::processEvents();
    form.Edit1->setPath(opt.tree);
    form.SubDirChk->setChecked(true);
    form.AddButton->click();
    const std::string_view mode = opt.mode;
    (mode == "strict" || mode == "content" ? form.ChkMtd0
     : mode == "date"                      ? form.ChkMtd3
                                           : form.ChkMtd1)
        ->setChecked(true);
    if (mode == "content") {
        // For this run only: the user's settings keep what they hold.
        const QSignalBlocker unsaved(form.Option1->contents);
        form.Option1->contents->setChecked(true);
    }
    std::optional<ChildRun> before;
    if (opt.against != nullptr) {
        runHeadless(opt.against, opt.mode, opt.tree); // untimed: the tree comes into the cache
        before = runHeadless(opt.against, opt.mode, opt.tree);
    }
    const double peakBefore = peakRssMiB();

    QElapsedTimer clock;
    PaintClock paints(form, *form.Label1, clock);
    QApplication::instance()->installEventFilter(&paints);
    QTimer expose;
    QObject::connect(&expose, &QTimer::timeout, &form, [&form] { form.update(); });
    expose.start(5);
    clock.start();
    const Paint start{0, "Start", threadTimes()};
    const double readBefore = diskReadMiB();
    // The run works on a thread of its own; the window's thread paints meanwhile.
    QEventLoop untilTheEnd;
    QObject::connect(&form, &zembra::window::TForm1::runEnded, &untilTheEnd, &QEventLoop::quit);
    form.StartBtn->click();
    if (form.running())
        untilTheEnd.exec();
    const double readInRun = diskReadMiB() - readBefore;
    const Paint end{clock.nsecsElapsed(), "the end of the run", threadTimes()};
    QApplication::instance()->removeEventFilter(&paints);

    const double seconds = static_cast<double>(end.ns) / 1e9;
    const Gaps gaps = gapsOf(paints.paints, start, end);
    const double gapMs = msOf(gaps.longest);
    const double reportMiB = static_cast<double>(form.Memo1->reportBytes().size()) / (1 << 20);
    std::printf("run %.3f s, %zu paints, longest gap between paints %.1f ms, report %s, "
                "%lld lines, %.1f MiB\n",
                seconds, paints.paints.size(), gapMs, form.Label1->text().toUtf8().constData(),
                static_cast<long long>(form.Memo1->lineCount()), reportMiB);
    std::printf("read from the disk during the run: %.1f MiB (a warm cache that holds the tree: "
                "none)\n",
                readInRun);
    printGap("the longest gap", gaps.longest);
    printGap("the most work between two paints", gaps.busiest);
    std::printf("load average at the end: %s\n", qPrintable(loadAverage()));
    std::printf("window peak RSS %.1f MiB (%.1f MiB before Start)\n", peakRssMiB(), peakBefore);
    if (before) {
        const ChildRun after = runHeadless(opt.against, opt.mode, opt.tree);
        const QTemporaryDir emptyDir;
        const ChildRun empty = runHeadless(opt.against, opt.mode, qPrintable(emptyDir.path()));
        printTargets(*before, after, empty,
                     {seconds, peakRssMiB(), peakBefore, reportMiB, gapMs, cpuMsOf(gaps.busiest)});
    }
    return 0;
}

// A pair line of about the length the trees give, some of it Japanese.
std::string pairLineNumber(long long i) {
    const std::string n = std::to_string(i);
    const std::string dir =
        "/work/trees/R/d" + std::to_string(i % 97) + "/写真" + std::to_string(i % 13) + "/f" + n;
    return "「" + dir + ".jpg」と「" + dir + "-backup/f" + n + ".jpg」が同じです";
}

double msSince(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e6;
}

// Painted at once after `step`, as a jump shows on the screen.
double timedJump(zembra::window::ReportPane& pane, const std::function<void()>& step) {
    QElapsedTimer clock;
    clock.start();
    step();
    pane.viewport()->repaint();
    return msSince(clock);
}

void sendKey(QWidget& to, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier);
    QApplication::sendEvent(&to, &press);
}

int runJumps(long long lines) {
    zembra::window::TForm1 form;
    form.show();
    zembra::window::ReportPane& pane = *form.Memo1;
    pane.show();
    QApplication::processEvents();
    QElapsedTimer clock;
    clock.start();
    for (long long i = 0; i < lines; ++i)
        pane.appendReportLine(pairLineNumber(i));
    pane.flush();
    const double fillMs = msSince(clock);
    std::printf("%lld lines, %lld rows, %.1f MiB, added in %.0f ms; peak RSS %.1f MiB\n", lines,
                static_cast<long long>(pane.rowCount()),
                static_cast<double>(pane.reportBytes().size()) / (1 << 20), fillMs, peakRssMiB());

    std::mt19937_64 random(7);
    std::vector<double> jumps;
    for (int k = 0; k < 200; ++k) {
        const int to = static_cast<int>(random() % static_cast<std::uint64_t>(pane.rowCount()));
        jumps.push_back(timedJump(pane, [&pane, to] { pane.verticalScrollBar()->setValue(to); }));
    }
    std::sort(jumps.begin(), jumps.end());
    std::printf("200 jumps to random rows: median %.2f ms, longest %.2f ms (target <= 50)\n",
                jumps[jumps.size() / 2], jumps.back());
    pane.setFocus();
    const double home = timedJump(pane, [&pane] { sendKey(pane, Qt::Key_Home); });
    const double end = timedJump(pane, [&pane] { sendKey(pane, Qt::Key_End); });
    std::printf("Ctrl+Home %.2f ms, Ctrl+End %.2f ms\n", home, end);
    const double relayout = timedJump(pane, [&pane] {
        pane.resize(pane.width() - 40, pane.height());
        QApplication::processEvents();
    });
    std::printf("a new width, every line laid out again: %.0f ms\n", relayout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    if (const std::optional<int> code = parseArgs(argc, argv, opt))
        return *code;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    return opt.jumpLines > 0 ? runJumps(opt.jumpLines) : runTree(opt);
}
