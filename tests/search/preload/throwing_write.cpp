// Preloaded into zembra-run by a test (LD_PRELOAD): the first write to standard output throws
// instead of writing, as a fault in the program's own code might throw at any point of a run.
// Every later write goes through.

#include <atomic>
#include <dlfcn.h>
#include <stdexcept>
#include <unistd.h>

extern "C" ssize_t write(int fd, const void* buf, size_t count) {
    using Write = ssize_t (*)(int, const void*, size_t);
    static const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    static std::atomic<bool> thrown{false};
    if (fd == 1 && !thrown.exchange(true))
        throw std::logic_error("a fault injected into the run");
    return real(fd, buf, count);
}
