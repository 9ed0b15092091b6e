#pragma once

#include "removal.h"

#include <string>
#include <string_view>

namespace zembra {

// Why a planned removal did not happen, in words: the one wording of each reason, for
// zembra-run's standard error (「A」を残しました: reason) and the window's message after a
// run (reason: N 個) alike. A refusal by the system says what it refused where that is plain
// (another file system, a read-only one), else the error table's message.
std::string skipReasonText(const RemovalSkip& why);

// The reason's name in the reports for scripts: changed, vanished, no-kept-copy, ...
std::string_view skipReasonName(RemovalSkip::Reason reason);

} // namespace zembra
