#pragma once

#include "io_error.h"

#include <string>

namespace zembra {

// The error box's text: the message followed by ".", then, when the error names the path
// it failed on, that path on a second line, as every message shows paths (visiblePath).
std::string errorBoxText(const EInOutError& e);

} // namespace zembra
