// zembra-run: the duplicate search without the window, for scripts and benchmarks.
// Standard output carries exactly the bytes of the result pane.

#include "io_error.h"
#include "run.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <unistd.h>

namespace {

constexpr int kExitUsage = 2;

// Writes each report line to standard output as the pane would hold it; the rest of the
// display has no place here.
class StdoutDisplay : public zembra::NullDisplay {
  public:
    void appendLine(std::string_view line) override {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fwrite(zembra::kLineEnd.data(), 1, zembra::kLineEnd.size(), stdout);
    }
};

struct Options {
    zembra::SearchSet set;
    zembra::CheckMode mode = zembra::CheckMode::Name;
    bool stats = false;
};

void usage() {
    std::fputs("usage: zembra-run [--mode name|date|strict] [--stats] { [--del] [--sub] DIR }...\n",
               stderr);
}

void fail(std::string_view message) {
    std::fwrite(message.data(), 1, message.size(), stderr);
    std::fputc('\n', stderr);
}

// Parses the arguments; returns an exit code when the run must not start.
int parse(int argc, char** argv, Options& opt) {
    bool del = false, sub = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--mode" && i + 1 < argc) {
            std::string_view m = argv[++i];
            if (m == "name")
                opt.mode = zembra::CheckMode::Name;
            else if (m == "date")
                opt.mode = zembra::CheckMode::Date;
            else if (m == "strict")
                opt.mode = zembra::CheckMode::Strict;
            else
                return usage(), kExitUsage;
        } else if (a == "--stats") {
            opt.stats = true;
        } else if (a == "--del") {
            del = true;
        } else if (a == "--sub") {
            sub = true;
        } else if (a.starts_with("--")) {
            return usage(), kExitUsage;
        } else {
            if (opt.set.add(a, del, sub) == zembra::SearchSet::AddResult::SetFull)
                return fail(zembra::kSetLimitMessage), kExitUsage;
            del = sub = false;
        }
    }
    if (opt.set.DirCount == 0)
        return fail(zembra::kNoDirectoryMessage), kExitUsage;
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    if (int code = parse(argc, argv, opt))
        return code;

    static char outBuf[1 << 16];
    std::setvbuf(stdout, outBuf, _IOFBF, sizeof outBuf);
    StdoutDisplay display;
    zembra::FileTable table;
    try {
        zembra::PassSummary s = zembra::runSearch(opt.set, table, opt.mode, "", display);
        std::fflush(stdout);
        if (opt.stats)
            std::fprintf(stderr, "files=%d pairs=%zu deleted=%zu\n", table.FileCount(), s.pairs,
                         s.deleted);
    } catch (const zembra::EInOutError& e) {
        std::fflush(stdout);
        fail(zembra::errorBoxText(e));
        return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
