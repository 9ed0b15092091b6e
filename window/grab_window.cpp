// zembra-grab OUTPUT.png [WINDOW-ID [X Y WIDTH HEIGHT]]: saves a picture of an X window
// (decimal or 0x hex id; 0 is the whole screen), or of a rectangle of it. Used to take the
// README's screenshot under Xvfb.

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kUsage = "usage: zembra-grab OUTPUT.png [WINDOW-ID [X Y WIDTH HEIGHT]]\n";

} // namespace

int main(int argc, char** argv) {
    // Before Qt starts, so that it needs no display.
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    QGuiApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 2 && args.size() != 3 && args.size() != 7) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    bool ok = true;
    const WId window = args.size() >= 3 ? args.at(2).toULongLong(&ok, 0) : 0;
    if (!ok) {
        std::fprintf(stderr, "zembra-grab: not a window id: %s\n", qPrintable(args.at(2)));
        return 2;
    }
    int rect[4] = {0, 0, -1, -1}; // the whole window
    for (int i = 0; i < 4 && args.size() == 7; ++i) {
        rect[i] = args.at(3 + i).toInt(&ok);
        if (!ok) {
            std::fprintf(stderr, "zembra-grab: not a number: %s\n", qPrintable(args.at(3 + i)));
            return 2;
        }
    }
    const QPixmap picture =
        QGuiApplication::primaryScreen()->grabWindow(window, rect[0], rect[1], rect[2], rect[3]);
    if (picture.isNull() || !picture.save(args.at(1), "PNG")) {
        std::fprintf(stderr, "zembra-grab: cannot grab or save %s\n", qPrintable(args.at(1)));
        return 1;
    }
    return 0;
}
