#pragma once

#include <QIcon>
#include <QImage>

namespace zembra::window {

// The program's icon: two overlapping pages, one the copy of the other. Drawn rather than
// shipped as a file, so the window needs nothing beside its binary; the icon files that
// are installed for the desktop's menu are drawn by the same code (zembra-icon).
QImage appIconImage(int size);

// The icon at the sizes a window manager and a task bar ask for.
QIcon appIcon();

} // namespace zembra::window
