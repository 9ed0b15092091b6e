#pragma once

// What is wrong with a pattern on paths, in the window's words: one wording for the exclusion
// dialog and the plan's filter, which read patterns alike.

#include "exclusions.h"

#include <QString>

namespace zembra::window {

QString patternFaultText(Exclusions::Fault fault);

} // namespace zembra::window
