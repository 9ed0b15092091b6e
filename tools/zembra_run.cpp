// zembra-run: the duplicate search without the window, for scripts and benchmarks.
// Standard output carries exactly the bytes of the result pane, and is the only record of
// what was deleted: it is written and checked before anything is deleted, and each deletion
// line before the next deletion.

#include "io_error.h"
#include "run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;

constexpr std::string_view kUsage =
    "usage: zembra-run [--mode name|date|strict|content] [--stats] { [--del] [--sub] DIR }...\n";

constexpr std::string_view kHelp =
    "Finds files present more than once across up to 16 directories, reports every pair,\n"
    "and deletes the duplicates that lie in directories given with --del.\n"
    "\n"
    "  --mode name     files with the same name are the same (the default)\n"
    "  --mode date     ... and the same last-write time\n"
    "  --mode strict   ... and the same size and every byte\n"
    "  --mode content  files with the same size and every byte, whatever their names\n"
    "                  (largest first; empty files never pair)\n"
    "  --stats         print files=N pairs=P deleted=D on standard error at the end\n"
    "  --del           delete the duplicates found in the DIR that follows\n"
    "  --sub           search the subdirectories of the DIR that follows too\n"
    "  --help          print this help and exit\n"
    "  --version       print the version and exit\n"
    "\n"
    "Standard output carries the report: one line per pair, then one per deletion, each\n"
    "ending in CR LF. Exit status: 0 a completed run, 1 an I/O error, too little memory or\n"
    "a report that cannot be written (nothing more is deleted then), 2 a usage error.\n";

constexpr std::string_view kVersion = "zembra-run Ver 0.51\n";

void put(std::FILE* to, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), to);
}

void fail(std::string_view message) {
    put(stderr, message);
    std::fputc('\n', stderr);
}

// The report on standard output. Lines are buffered while the pairs are found and put on
// record when the pass asks for it; a report that cannot be written ends the run there.
class StdoutDisplay : public zembra::NullDisplay {
  public:
    void appendLine(std::string_view line) override {
        if (!written(line) || !written(zembra::kLineEnd))
            error_ = errno;
    }
    void commitLines() override {
        if (std::fflush(stdout) != 0 && error_ == 0)
            error_ = errno;
        if (error_ != 0 || std::ferror(stdout))
            throw zembra::EInOutError(error_ != 0 ? error_ : EIO);
    }

  private:
    static bool written(std::string_view text) {
        return std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    }

    int error_ = 0; // the first failed write's errno
};

struct Options {
    zembra::SearchSet set;
    zembra::CheckMode mode = zembra::CheckMode::Name;
    bool stats = false;
};

enum class Parsed { Run, Help, Version, Usage, SetFull, NoDirectory };

bool parseMode(std::string_view m, zembra::CheckMode& mode) {
    if (m == "name")
        mode = zembra::CheckMode::Name;
    else if (m == "date")
        mode = zembra::CheckMode::Date;
    else if (m == "strict")
        mode = zembra::CheckMode::Strict;
    else if (m == "content")
        mode = zembra::CheckMode::Content;
    else
        return false;
    return true;
}

Parsed parse(int argc, char** argv, Options& opt) {
    bool del = false, sub = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--help")
            return Parsed::Help;
        if (a == "--version")
            return Parsed::Version;
        if (a == "--mode") {
            if (++i == argc || !parseMode(argv[i], opt.mode))
                return Parsed::Usage;
        } else if (a == "--stats") {
            opt.stats = true;
        } else if (a == "--del") {
            del = true;
        } else if (a == "--sub") {
            sub = true;
        } else if (a.starts_with("--")) {
            return Parsed::Usage;
        } else {
            if (opt.set.add(a, del, sub) == zembra::SearchSet::AddResult::SetFull)
                return Parsed::SetFull;
            del = sub = false;
        }
    }
    // A flag with no DIR after it would apply to nothing: say so rather than ignore it.
    if (del || sub)
        return Parsed::Usage;
    return opt.set.DirCount == 0 ? Parsed::NoDirectory : Parsed::Run;
}

// Standard output must be open before anything else is, or the report would go into
// whatever file took its descriptor; standard input and error get /dev/null if closed.
bool standardStreamsReady() {
    for (int fd : {0, 2}) {
        if (::fcntl(fd, F_GETFD) < 0) {
            int devNull = ::open("/dev/null", O_RDWR);
            if (devNull >= 0 && devNull != fd)
                ::close(devNull);
        }
    }
    return ::fcntl(1, F_GETFD) >= 0;
}

int run(const Options& opt) {
    static char outBuf[1 << 16];
    std::setvbuf(stdout, outBuf, _IOFBF, sizeof outBuf);
    StdoutDisplay display;
    zembra::FileTable table;
    try {
        zembra::PassSummary s = zembra::runSearch(opt.set, table, opt.mode, "", display);
        display.commitLines();
        if (opt.stats)
            std::fprintf(stderr, "files=%d pairs=%zu deleted=%zu\n", table.FileCount(), s.pairs,
                         s.deleted);
        return 0;
    } catch (const zembra::EInOutError& e) {
        std::fflush(stdout);
        // As the window's error box says it: the message, then the path on a line of its own.
        fail(zembra::errorBoxText(e));
        return kExitError;
    } catch (const std::bad_alloc&) {
        put(stderr, zembra::EInOutError(ENOMEM).what());
        put(stderr, ".\n");
        return kExitError;
    }
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    switch (parse(argc, argv, opt)) {
    case Parsed::Help:
        put(stdout, kUsage);
        put(stdout, kHelp);
        return std::fflush(stdout) == 0 ? 0 : kExitError;
    case Parsed::Version:
        put(stdout, kVersion);
        return std::fflush(stdout) == 0 ? 0 : kExitError;
    case Parsed::Usage:
        put(stderr, kUsage);
        return kExitUsage;
    case Parsed::SetFull:
        fail(zembra::kSetLimitMessage);
        return kExitUsage;
    case Parsed::NoDirectory:
        fail(zembra::kNoDirectoryMessage);
        return kExitUsage;
    case Parsed::Run:
        break;
    }
    if (!standardStreamsReady()) {
        fail(zembra::errorBoxText(zembra::EInOutError(EBADF)));
        return kExitError;
    }
    // A reader that went away is a report that cannot be written, reported as such, not a
    // signal that ends the process between a deletion and its line.
    std::signal(SIGPIPE, SIG_IGN);
    return run(opt);
}
