#pragma once

// The text of a .trashinfo file and the names a trashed file gets: no file-system call.

#include <ctime>
#include <optional>
#include <string>
#include <string_view>

namespace zembra::fs {

// The path with every byte escaped as %XX except letters, digits, "-", ".", "_", "~" and "/":
// whatever its bytes (not UTF-8, "%", control bytes, a new line), it decodes to itself.
std::string percentEncode(std::string_view path);
// The bytes back; nullopt when an escape is malformed.
std::optional<std::string> percentDecode(std::string_view text);

// Local time as the DeletionDate key has it: YYYY-MM-DDThh:mm:ss.
std::string deletionDate(std::time_t when);

// The whole .trashinfo: its group, Path (the absolute path, slashes not doubled) and
// DeletionDate.
std::string trashInfoText(std::string_view originalPath, std::time_t deletedAt);

// The name a file `name` gets in the trash at the given attempt (1, 2, ...): the name itself
// first, then with ".N" before its extension ("a.2.txt"), shortened so that the name plus
// ".trashinfo" fits in `nameMax` bytes. A name that was valid UTF-8 stays valid UTF-8.
std::string trashName(std::string_view name, int attempt, std::size_t nameMax);

} // namespace zembra::fs
