#pragma once

// What the window asks of the desktop: a file opened with the program the desktop gives its
// kind, or shown selected in the file manager. Both go through one function, so that a test
// sees the call instead of a program starting.

#include <QUrl>

#include <functional>
#include <string_view>

namespace zembra::window {

struct DesktopCall {
    enum class Kind {
        OpenUrl,   // QDesktopServices::openUrl
        ShowItems, // org.freedesktop.FileManager1.ShowItems over the session bus
    };
    Kind kind;
    QUrl url;
};
// Makes the call; false when it was refused or no one answered it.
using DesktopCaller = std::function<bool(const DesktopCall&)>;

// The real calls.
bool callDesktop(const DesktopCall& call);

// The file: URL of a path, whatever its bytes: they are percent-encoded as they are, so that
// a name that is not UTF-8 still names its file.
QUrl fileUrl(std::string_view path);

// Opens the file at `path` with the desktop's program for it.
bool openFile(const DesktopCaller& call, std::string_view path);
// Shows the file at `path` in its folder: selected by the file manager that answers on the
// bus, else its folder opened by the desktop's program for folders.
bool showInFolder(const DesktopCaller& call, std::string_view path);

} // namespace zembra::window
