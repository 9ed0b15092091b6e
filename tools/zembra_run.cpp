// zembra-run: the duplicate search without the window, for scripts and benchmarks.
// Standard output carries exactly the bytes of the result pane, and is the only record of
// what was removed: the pair lines are written and checked before anything is removed, and
// each removal's line before the removal is made final.

#include "error_text.h"
#include "io_error.h"
#include "report_lines.h"
#include "report_writer.h"
#include "run.h"
#include "slots_in_trash.h"
#include "stop.h"
#include "visible_path.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <unistd.h>
#include <utility>

namespace {

using zembra::RemovalAction;
using zembra::RemovalSkip;

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSkipped = 3;

constexpr std::string_view kUsage =
    "usage: zembra-run [--mode name|date|strict|content] [--trash|--dry-run|--link|--reflink]\n"
    "                  [--stats] { [--del] [--sub] DIR }... [-- { [--del] [--sub] DIR }...]\n";

constexpr std::string_view kHelp =
    "Finds files present more than once across up to 16 directories, reports every pair,\n"
    "and deletes the duplicates that lie in directories given with --del.\n"
    "\n"
    "  --mode name     files with the same name are the same (the default)\n"
    "  --mode date     ... and the same last-write time\n"
    "  --mode strict   ... and the same size and every byte\n"
    "  --mode content  files with the same size and every byte, whatever their names\n"
    "                  (largest first; empty files never pair)\n"
    "  --trash         move the duplicates to the trash instead of deleting them\n"
    "  --dry-run       remove nothing: report the pairs, then each file a real run would\n"
    "                  remove as 「A」を消去します\n"
    "  --dry-run=WAY   the same for the way WAY: delete, trash (「A」をごみ箱へ移します),\n"
    "                  link or reflink\n"
    "  --link          (strict, content) replace each duplicate by a hard link to the\n"
    "                  copy kept\n"
    "  --reflink       (strict, content) let each duplicate share the extents of the\n"
    "                  copy kept\n"
    "  --stats         print files=N pairs=P deleted=D on standard error at the end\n"
    "  --del           remove the duplicates found in the DIR that follows\n"
    "  --sub           search the subdirectories of the DIR that follows too\n"
    "  --              every later argument but --del and --sub is a DIR, even one\n"
    "                  beginning with -\n"
    "  --help          print this help and exit\n"
    "  --version       print the version and exit\n"
    "\n"
    "Standard output carries the report: one line per pair, then one per file removed,\n"
    "each ending in CR LF. A file is removed only once its line is on record. Files that\n"
    "stay although planned to go (changed since the scan, no longer there, refused by the\n"
    "system) get a line each on standard error. SIGINT, SIGTERM and SIGHUP stop the run\n"
    "after the file in hand.\n"
    "\n"
    "Exit status: 0 a completed run; 1 an I/O error, too little memory or a report that\n"
    "cannot be written (nothing more is removed then); 2 a usage error; 3 a completed run\n"
    "in which some files planned to go stayed; 128+N stopped by signal N.\n";

constexpr std::string_view kVersion = "zembra-run Ver 0.51\n";

// The first of SIGINT, SIGTERM and SIGHUP received: the stop request.
std::atomic<int> stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);

void requestStop(int sig) {
    int none = 0;
    stopSignal.compare_exchange_strong(none, sig);
}

void put(std::FILE* to, std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), to);
}

void fail(std::string_view message) {
    put(stderr, message);
    std::fputc('\n', stderr);
}

// Why a file stayed, as standard error says it.
std::string skipReason(const RemovalSkip& why) {
    switch (why.reason) {
    case RemovalSkip::Reason::Changed:
        return "スキャンの後で変更されました";
    case RemovalSkip::Reason::Vanished:
        return zembra::ioErrorMessage(ENOENT);
    case RemovalSkip::Reason::NoKeptCopy:
        return "残すコピーが変更されたか、なくなりました";
    case RemovalSkip::Reason::Unproven:
        return "スキャンの直前に変更されたため、変わっていないと確かめられません";
    case RemovalSkip::Reason::NoTrash:
        return "ごみ箱が使えません";
    case RemovalSkip::Reason::NoLock:
        return "ほかの ZEMBRA と消去の順番を決めるロックファイル zembra-removal.lock "
               "(/run/lock または /tmp) が使えません: " +
               zembra::ioErrorMessage(why.error);
    case RemovalSkip::Reason::GrantsDiffer:
        return "残すコピーと所有者、グループ、アクセス権または拡張属性が違います";
    case RemovalSkip::Reason::NotOnRecord:
        return "報告の行を書き込めませんでした";
    case RemovalSkip::Reason::Failed:
        break;
    }
    switch (why.error) {
    case EXDEV:
        return "残すコピーと別のファイルシステムにあります";
    case EMLINK:
        return "リンクの数が上限に達しています";
    case EROFS:
        return "読み取り専用のファイルシステムにあります";
    case EOPNOTSUPP:
        return "ファイルシステムがこの操作に対応していません";
    default:
        return zembra::ioErrorMessage(why.error);
    }
}

// The report on standard output; what stays and why, and waits, on standard error.
class StdoutDisplay : public zembra::NullDisplay {
  public:
    StdoutDisplay() : report_(1, stopSignal) {}

    void appendLine(std::string_view line) override { report_.add(line); }
    void commitLines() override { report_.flush(); }
    bool stopRequested() const override { return stopSignal.load(std::memory_order_relaxed); }
    void removalSkipped(const zembra::FileTable& table, int entry,
                        const RemovalSkip& why) override {
        fail(zembra::stayedLine(table, table[entry], skipReason(why)));
        if (!why.stayedAt.empty())
            fail(zembra::putBackLine(table, table[entry], why.stayedAt));
    }
    void waitingForLock(bool waiting) override {
        if (waiting)
            fail("ほかの ZEMBRA の消去が終わるのを待っています");
    }
    void leftoverFound(std::string_view path) override { fail(zembra::leftoverLine(path)); }

    void flushWithoutWaiting() { report_.flushWithoutWaiting(); }

  private:
    zembra::tools::ReportWriter report_;
};

struct Options {
    zembra::SearchSet set;
    zembra::RunOptions run;
    bool stats = false;
    std::string problem; // what is wrong with a command line that parses to Usage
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

// The options that choose another way to remove than deletion, or a dry run of a way.
struct Removal {
    RemovalAction way;
    bool dryRun;
};
constexpr std::pair<std::string_view, Removal> kRemovalOptions[] = {
    {"--trash", {RemovalAction::Trash, false}},
    {"--dry-run", {RemovalAction::Delete, true}},
    {"--link", {RemovalAction::HardLink, false}},
    {"--reflink", {RemovalAction::ShareExtents, false}},
    {"--dry-run=delete", {RemovalAction::Delete, true}},
    {"--dry-run=trash", {RemovalAction::Trash, true}},
    {"--dry-run=link", {RemovalAction::HardLink, true}},
    {"--dry-run=reflink", {RemovalAction::ShareExtents, true}},
};

// The option as the table spells it, so that it outlives the argument.
std::optional<std::pair<std::string_view, Removal>> removalOption(std::string_view option) {
    for (const auto& entry : kRemovalOptions)
        if (entry.first == option)
            return entry;
    return std::nullopt;
}

// Links and shared extents take files known equal byte for byte.
bool removalFitsMode(RemovalAction action, zembra::CheckMode mode) {
    const bool needsBytes =
        action == RemovalAction::HardLink || action == RemovalAction::ShareExtents;
    return !needsBytes || zembra::comparesContents(mode);
}

Parsed usageError(Options& opt, std::string problem) {
    opt.problem = std::move(problem);
    return Parsed::Usage;
}

Parsed parse(int argc, char** argv, Options& opt) {
    bool del = false, sub = false, onlyDirs = false;
    std::optional<std::pair<std::string_view, Removal>> removal;
    for (int i = 1; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a == "--del") {
            del = true;
        } else if (a == "--sub") {
            sub = true;
        } else if (onlyDirs || !a.starts_with("-")) {
            // An empty DIR would be dropped with its flags: say so rather than ignore it.
            if (a.empty())
                return usageError(opt, "an empty DIR");
            if (opt.set.add(a, del, sub) == zembra::SearchSet::AddResult::SetFull)
                return Parsed::SetFull;
            del = sub = false;
        } else if (a == "--") {
            onlyDirs = true;
        } else if (a == "--help") {
            return Parsed::Help;
        } else if (a == "--version") {
            return Parsed::Version;
        } else if (a == "--mode") {
            if (++i == argc)
                return usageError(opt, "--mode needs a value: name, date, strict or content");
            if (!parseMode(argv[i], opt.run.mode))
                return usageError(opt, "unknown mode: " + zembra::visiblePath(argv[i]));
        } else if (a == "--stats") {
            opt.stats = true;
        } else if (auto r = removalOption(a)) {
            if (removal)
                return usageError(opt, "one way to remove at most: " + std::string(a) + " after " +
                                           std::string(removal->first));
            removal = r;
        } else {
            return usageError(opt, "unknown option: " + zembra::visiblePath(a));
        }
    }
    // A flag with no DIR after it would apply to nothing: say so rather than ignore it.
    if (del || sub)
        return usageError(opt, std::string(del ? "--del" : "--sub") + " with no DIR after it");
    if (removal) {
        opt.run = zembra::RunOptions(opt.run.mode, removal->second.way, removal->second.dryRun);
        if (!removalFitsMode(opt.run.removal, opt.run.mode))
            return usageError(opt, std::string(removal->first) +
                                       " needs --mode strict or --mode content");
    }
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

// SIGINT, SIGTERM and SIGHUP ask the run to stop; without SA_RESTART, so that a write that
// blocks returns. A second one asks again and changes nothing: the run already ends within
// 100 ms, and ending it sooner could leave a file in hand under its temporary name, out of
// the user's sight. SIGKILL stays the way to end it at once. A file-size limit makes a write fail
// (EFBIG) rather than end the process between a removal and its line; a reader that went away
// likewise (EPIPE).
void takeSignals() {
    struct sigaction stop {};
    stop.sa_handler = requestStop;
    stop.sa_flags = 0;
    sigemptyset(&stop.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        ::sigaction(sig, &stop, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

int run(const Options& opt) {
    StdoutDisplay display;
    zembra::FileTable table;
    try {
        // The command line has chosen the way: nothing to review between the two phases.
        const zembra::SearchResult found = zembra::runSearch(opt.set, table, opt.run, "", display);
        const zembra::RemovalSummary removals =
            zembra::carryOut(table, found.plan, opt.run, display);
        display.commitLines();
        if (opt.stats)
            std::fprintf(stderr, "files=%d pairs=%zu deleted=%zu\n", table.FileCount(),
                         found.pairs.size(), removals.removed);
        return removals.skipped == 0 ? 0 : kExitSkipped;
    } catch (const zembra::RunStopped&) {
        display.flushWithoutWaiting();
        fail("検索を中止しました.");
        return 128 + stopSignal.load();
    } catch (const zembra::EInOutError& e) {
        display.flushWithoutWaiting();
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
        fail("zembra-run: " + opt.problem);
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
    // What lies in a trash is never scanned, kept or removed.
    if (const auto inTrash = zembra::firstSlotInTrash(opt.set, "")) {
        fail("zembra-run: DIR in a trash directory: " + zembra::visiblePath(inTrash->path));
        put(stderr, kUsage);
        return kExitUsage;
    }
    if (!standardStreamsReady()) {
        fail(zembra::errorBoxText(zembra::EInOutError(EBADF)));
        return kExitError;
    }
    takeSignals();
    return run(opt);
}
