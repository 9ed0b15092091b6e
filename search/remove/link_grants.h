#pragma once

#include "removal.h"
#include "scanned_file.h"

#include <optional>

namespace zembra {

// Why a hard link to the kept copy may not take the victim's place: the kept copy grants
// something else than the victim did (file_grants.h), or their grants cannot be read. Nothing
// when the link changes no path's grants. Compares the held files themselves, never a name.
std::optional<RemovalSkip> linkWouldChangeGrants(const HeldFile& victim, const HeldFile& kept);

} // namespace zembra
