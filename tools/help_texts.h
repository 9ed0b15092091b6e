#pragma once

// zembra-run's usage and its help, in English and in Japanese.

#include <string_view>

namespace zembra::tools {

// The synopsis, for --help and after a usage error.
std::string_view usageText();
// What follows the synopsis in --help.
std::string_view helpText(bool japanese);
// Whether the locale for messages is Japanese: the first of LC_ALL, LC_MESSAGES and LANG that
// is set and not empty names the language "ja" (ja, ja_JP.UTF-8, ja.UTF-8, ja@...). Read from
// the environment alone, so that the help speaks Japanese whether or not the locale is installed.
bool messagesInJapanese();

} // namespace zembra::tools
