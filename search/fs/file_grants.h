#pragma once

// What a path to a file grants whoever reaches the file through it: its owner and group, its
// mode with the setuid, setgid and sticky bits, and its extended attributes, which hold its
// ACLs (system.posix_acl_access, system.posix_acl_default), its file capabilities
// (security.capability), its security labels and its user attributes. A hard link makes two
// paths one file, so a link may only join files that already grant the same; else a path
// would grant something its owner never gave. Times, size and link count grant nothing.

#include <optional>

namespace zembra::fs {

// Whether two open files (O_PATH descriptors too) have the same owner, group and mode, and
// the same extended attributes: every name the process can list (trusted.* only with
// CAP_SYS_ADMIN), each with the same value. Nothing, with errno set, when they cannot be
// read. Never throws.
std::optional<bool> sameGrants(int a, int b);

} // namespace zembra::fs
