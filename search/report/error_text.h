#pragma once

#include "io_error.h"

#include <string>
#include <string_view>

namespace zembra {

// The error box's text: the message followed by ".", then, when the error names the path
// it failed on, that path on a second line, as every message shows paths (visiblePath).
std::string errorBoxText(const EInOutError& e);
// The error box's text for a registered directory that is or lies in a trash
// (firstSlotInTrash): kInTrashMessage, then the directory on a second line.
std::string inTrashText(std::string_view path);

} // namespace zembra
