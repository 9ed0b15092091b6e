/*
 * Turns a comparison of two held files' grants into a skip reason, or none.
 */
#include "link_grants.h"

#include "file_grants.h"

#include <cerrno>

namespace zembra {

std::optional<RemovalSkip> linkWouldChangeGrants(const HeldFile& victim, const HeldFile& kept) {
    const std::optional<bool> same = fs::sameGrants(victim.file.get(), kept.file.get());
    // Grants that cannot be read count as a failure, never as equal.
    if (!same)
        return RemovalSkip{RemovalSkip::Reason::Failed, errno};
    if (!*same)
        return RemovalSkip{RemovalSkip::Reason::GrantsDiffer};
    return std::nullopt;
}

} // namespace zembra
