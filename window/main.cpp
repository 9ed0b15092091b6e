/*
 * Starts the program: answers the options that need no window, lets Qt take its own arguments,
 * refuses the rest, then sets up the application and shows the main form until the event loop
 * ends. The exit code is 0 after an answer or a normal end and 2 after an unknown argument.
 */
#include "Unit1.h"
#include "app_icon.h"
#include "decoded_text.h"
#include "qt_japanese.h"
#include "quit_signals.h"
#include "run_texts.h"
#include "version.h"

#include <QApplication>

#include <cstdio>
#include <string_view>

namespace {

constexpr const char* kUsage =
    "usage: zembra [--help | --version]\n"
    "Opens the ZEMBRA window, which finds files present more than once across up to 16\n"
    "directories and removes the copies that lie in directories marked for deletion,\n"
    "after showing them, to the desktop's trash unless told otherwise. Its options (the\n"
    "オプション menu, what a run leaves out among them) are kept in\n"
    "~/.config/zembra/zembra.conf; with a removal option on, the reports of runs\n"
    "that removed files are kept in ~/.local/state/zembra/.\n"
    "  --help     show this text and exit\n"
    "  --version  show the version and exit\n"
    "Qt's own options (-display, -platform, -style, ...) are taken as well.\n";

// Answers --help and --version before Qt starts, so that neither needs a display.
int answerWithoutWindow(int argc, char** argv) {
    // Looks through the arguments before Qt has removed its own, and the first match decides:
    // --version --help prints the version alone.
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (a == "--version") {
            // A string_view need not end in a null character, so its length is passed along.
            std::printf("zembra Ver %.*s\n", static_cast<int>(zembra::kVersion.size()),
                        zembra::kVersion.data());
            return 0;
        }
    }
    // Below zero tells main() to go on, since 0 is already an exit code.
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (const int code = answerWithoutWindow(argc, argv); code >= 0)
        return code;
    QApplication app(argc, argv);
    // Qt has taken its own options out; anything left is not ours either.
    if (argc > 1) {
        std::fprintf(stderr, "zembra: unknown argument: %s\n%s", argv[1], kUsage);
        return 2;
    }
    zembra::window::useJapaneseForQtTexts(app);
    QApplication::setApplicationName(zembra::window::decodedText(zembra::window::kAppTitle));
    QApplication::setWindowIcon(zembra::window::appIcon());
    QGuiApplication::setDesktopFileName(QStringLiteral(ZEMBRA_APP_ID));
    zembra::window::TForm1 form;
    // Declared after form, so it is destroyed first and cannot signal a form that is gone.
    const zembra::window::QuitSignals quitSignals;
    QObject::connect(&quitSignals, &zembra::window::QuitSignals::received, &form,
                     &zembra::window::TForm1::endOnSignal);
    form.show();
    app.exec();
    return 0;
}
