#pragma once

#include <QIcon>

namespace zembra::window {

// The program's icon: two overlapping pages, one the copy of the other. Drawn rather than
// shipped as a file, so the program stays a single binary.
QIcon appIcon();

} // namespace zembra::window
