#pragma once

// What a worker thread may have of the process: the cores it may run on, and a descriptor
// table of its own. Threads that open and close files by the thousand on the one table the
// process shares spin on its lock; each growth of that table with a second thread alive waits
// for the kernel's grace period.

#include <cstddef>

namespace zembra::fs {

// The cores this process may run on (its affinity mask, which taskset and cgroups set), at
// least 1.
std::size_t usableCores();

// Gives the calling thread a descriptor table of its own, a copy of the process's as it is
// now: what the thread opens afterwards is its own, and must be closed by it; descriptors
// other threads open afterwards are not in it. False (errno set) when the kernel refuses;
// the thread then goes on with the shared table. Either way the thread leaves SIGINT, SIGTERM
// and SIGHUP to the threads that started it: a handler that writes to a descriptor, or a stop
// that must interrupt the starting thread's blocked write, would be lost on a worker.
bool useOwnDescriptorTable();

// On a table of the calling thread's own: closes the descriptors the copy brought with it,
// all but the standard three and `keep`, so that the thread's share of the open-file limit
// is its own and it holds on to nothing that the rest of the process closes. Best effort.
void closeCopiedDescriptors(int keep);

// Grows the calling thread's descriptor table once to hold at least `count` descriptors (not
// past the open-file limit), so that opening files later never has to grow it. Best effort.
void reserveDescriptors(std::size_t count);

} // namespace zembra::fs
