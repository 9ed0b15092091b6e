// Measures how often the real window repaints while a run holds the UI thread: the longest
// gap between two paints of the window from Start to the end of the run. A timer marks the
// window dirty every few milliseconds, as an expose from the window manager would, so a
// paint happens whenever the run lets Qt process events. Offscreen by default, so it needs
// no display.
//
//   bench-window-repaint [--mode name|date|strict] TREE

#include "Unit1.h"
#include "path_field.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Notes the time of every paint of a widget of the watched window.
class PaintClock : public QObject {
  public:
    PaintClock(QWidget& window, const QElapsedTimer& clock) : window_(window), clock_(clock) {}
    std::vector<qint64> paintsNs;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == &window_)
            paintsNs.push_back(clock_.nsecsElapsed());
        return false;
    }

  private:
    QWidget& window_;
    const QElapsedTimer& clock_;
};

constexpr const char* kUsage = "usage: bench-window-repaint [--mode name|date|strict] TREE\n";

struct Options {
    const char* mode = "name";
    const char* tree = nullptr;
};

bool isMode(std::string_view m) {
    return m == "name" || m == "date" || m == "strict";
}

// Returns an exit code when the run must not start: 0 after --help, 2 for bad arguments.
std::optional<int> parseArgs(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--mode" && i + 1 < argc && isMode(argv[i + 1])) {
            o.mode = argv[++i];
        } else if (a.starts_with("-") || o.tree != nullptr) {
            o.tree = nullptr;
            break;
        } else {
            o.tree = argv[i];
        }
    }
    if (o.tree == nullptr) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    if (const std::optional<int> code = parseArgs(argc, argv, opt))
        return *code;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    QApplication app(argc, argv);
    zembra::window::TForm1 form;
    form.show();
    QApplication::processEvents();
    form.Edit1->setPath(opt.tree);
    form.SubDirChk->setChecked(true);
    form.AddButton->click();
    const std::string_view mode = opt.mode;
    (mode == "strict" ? form.ChkMtd0
     : mode == "date" ? form.ChkMtd3
                      : form.ChkMtd1)
        ->setChecked(true);

    QElapsedTimer clock;
    PaintClock paints(form, clock);
    app.installEventFilter(&paints);
    QTimer expose;
    QObject::connect(&expose, &QTimer::timeout, &form, [&form] { form.update(); });
    expose.start(5);
    clock.start();
    form.StartBtn->click();
    const qint64 endNs = clock.nsecsElapsed();
    app.removeEventFilter(&paints);

    std::vector<qint64> marks{0};
    for (qint64 t : paints.paintsNs)
        if (t <= endNs)
            marks.push_back(t);
    marks.push_back(endNs);
    qint64 longest = 0;
    for (std::size_t i = 1; i < marks.size(); ++i)
        longest = std::max(longest, marks[i] - marks[i - 1]);
    std::printf("run %.3f s, %zu paints, longest gap between paints %.1f ms, report %s\n",
                endNs / 1e9, marks.size() - 2, longest / 1e6,
                form.Label1->text().toUtf8().constData());
    return 0;
}
