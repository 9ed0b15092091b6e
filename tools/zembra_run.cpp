// zembra-run: the duplicate search without the window, for scripts and benchmarks.
// Standard output carries exactly the bytes of the result pane, and is the only record of
// what was removed: the pair lines are written and checked before anything is removed, and
// each removal's line before the removal is made final.

#include "error_text.h"
#include "help_texts.h"
#include "io_error.h"
#include "report_lines.h"
#include "report_writer.h"
#include "run.h"
#include "run_names.h"
#include "script_report.h"
#include "skip_reasons.h"
#include "slots_in_trash.h"
#include "stop.h"
#include "version.h"
#include "visible_path.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using zembra::RemovalAction;
using zembra::RemovalSkip;
using zembra::tools::Removal;
using zembra::tools::removalOption;
using zembra::tools::ReportFormat;
using zembra::tools::ScriptReport;

constexpr int kExitError = 1;
constexpr int kExitUsage = 2;
constexpr int kExitSkipped = 3;

// Said once, before the first removal, where standard output is a pipe, a terminal or a device.
constexpr std::string_view kCannotSync =
    "zembra-run: 標準出力はパイプ、端末または装置なので、報告の行がディスクに書き込まれてから"
    "消去するとは約束できません (停電やクラッシュの後に消去した行がないことがあります)";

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

// The report on standard output, its lines or a report for scripts; what stays and why, and
// waits, on standard error.
class StdoutDisplay : public zembra::NullDisplay {
  public:
    StdoutDisplay(ReportFormat format, const zembra::RunOptions& run) : report_(1, stopSignal) {
        if (format != ReportFormat::Lines)
            script_.emplace(
                format, [this](std::string_view record) { report_.addRecord(record); }, run);
    }

    void appendLine(std::string_view line) override {
        if (!script_)
            report_.add(line);
    }
    void commitLines() override { report_.flush(); }
    void syncLines() override {
        if (!report_.sync() && !unsyncedTold_) {
            unsyncedTold_ = true;
            fail(kCannotSync);
        }
    }
    bool stopRequested() const override { return stopSignal.load(std::memory_order_relaxed); }
    void removing(const zembra::FileTable& table, const zembra::RemovalStep& step) override {
        if (script_)
            script_->removing(table, step);
    }
    void removalSkipped(const zembra::FileTable& table, int entry,
                        const RemovalSkip& why) override {
        const std::string reason = zembra::skipReasonText(why);
        fail(zembra::stayedLine(table, table[entry], reason));
        if (!why.stayedAt.empty())
            fail(zembra::putBackLine(table, table[entry], why.stayedAt));
        if (script_)
            script_->left(table, entry, why, reason);
    }
    void waitingForLock(bool waiting) override {
        if (waiting)
            fail("ほかの ZEMBRA の消去が終わるのを待っています");
    }
    void leftoverFound(std::string_view path) override { fail(zembra::leftoverLine(path)); }

    // What the search found, on record before anything is removed.
    void found(const zembra::FileTable& table, const zembra::SearchResult& result) {
        if (script_) {
            script_->found(table, result, *this);
            report_.flush();
        }
    }
    void completed(const zembra::FileTable& table) {
        if (script_)
            script_->end(table, ScriptReport::Ending::Completed);
        report_.flush();
    }
    // A run that a stop or an error ended: what can be written without waiting.
    void ended(const zembra::FileTable& table, ScriptReport::Ending how,
               std::string_view error = {}) noexcept {
        try {
            if (script_)
                script_->end(table, how, error);
        } catch (...) {
            // The report cannot take more; what it holds is written below as far as it can be.
        }
        report_.flushWithoutWaiting();
    }

  private:
    zembra::tools::ReportWriter report_;
    std::optional<ScriptReport> script_;
    bool unsyncedTold_ = false;
};

struct Options {
    zembra::SearchSet set;
    zembra::RunOptions run;
    ReportFormat format = ReportFormat::Lines;
    bool stats = false;
    std::string problem; // what is wrong with a command line that parses to Usage
};

enum class Parsed { Run, Help, Version, Usage, SetFull, NoDirectory };

// Links and shared extents take files known equal byte for byte.
bool removalFitsMode(RemovalAction action, zembra::CheckMode mode) {
    return !zembra::removalWay(action).needsComparedContents || zembra::comparesContents(mode);
}

// Whether the run may remove a file: a DIR is marked and the way is no dry run.
bool removes(const Options& opt) {
    const auto& marks = opt.set.DelList;
    return !opt.run.dryRun &&
           std::any_of(marks.begin(), marks.begin() + opt.set.DirCount, [](bool m) { return m; });
}

Parsed usageError(Options& opt, std::string problem) {
    opt.problem = std::move(problem);
    return Parsed::Usage;
}

std::string_view faultText(zembra::Exclusions::Fault fault) {
    using Fault = zembra::Exclusions::Fault;
    switch (fault) {
    case Fault::Empty:
        return "names nothing";
    case Fault::EmptyComponent:
        return "has an empty component (//)";
    case Fault::DotComponent:
        return "has . or .. for a component, which no path below a DIR holds";
    case Fault::UnclosedSet:
        return "has a [ without its ] (write \\[ for the character)";
    case Fault::UnknownClass:
        return "has an unknown character class";
    case Fault::TrailingBackslash:
        return "ends in a \\ with nothing after it";
    case Fault::NameTooLong:
        return "has a component that only a name longer than 255 bytes could match";
    case Fault::ControlCharacter:
        return "holds a control character (a TAB, a line end)";
    case Fault::TrailingSpace:
        return "ends in a space (write \\  for a name that ends in one)";
    case Fault::SizesCross:
        break;
    }
    return "--min-size is above --max-size";
}

// Each DIR as typed where that is absolute, and its physical path where it has one.
std::vector<std::string> directoryPaths(const zembra::SearchSet& set) {
    std::vector<std::string> paths;
    for (int i = 0; i < set.DirCount; ++i) {
        const std::string& dir = set.DirList[static_cast<std::size_t>(i)];
        if (dir.starts_with('/'))
            paths.push_back(dir);
        if (char* real = ::realpath(dir.c_str(), nullptr)) {
            paths.emplace_back(real);
            std::free(real);
        }
    }
    return paths;
}

// The value of an option that takes one, or nothing when it is the last argument.
const char* valueOf(int argc, char** argv, int& i) {
    return ++i < argc ? argv[i] : nullptr;
}

Parsed parse(int argc, char** argv, Options& opt) {
    bool del = false, sub = false, onlyDirs = false;
    std::optional<std::pair<std::string_view, Removal>> removal;
    std::optional<std::uint64_t> sizes[2]; // --min-size, --max-size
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
            const auto mode = zembra::tools::modeNamed(argv[i]);
            if (!mode)
                return usageError(opt, "unknown mode: " + zembra::visiblePath(argv[i]));
            opt.run.mode = *mode;
        } else if (a == "--exclude") {
            const char* pattern = valueOf(argc, argv, i);
            if (pattern == nullptr)
                return usageError(opt, "--exclude needs a PATTERN");
            if (const auto fault = opt.set.exclusions.add(pattern))
                return usageError(opt, "--exclude '" + zembra::visiblePath(pattern) +
                                           "': " + std::string(faultText(*fault)));
        } else if (a == "--min-size" || a == "--max-size") {
            const char* size = valueOf(argc, argv, i);
            if (size == nullptr)
                return usageError(opt, std::string(a) + " needs a size");
            auto& limit = sizes[a == "--max-size"];
            limit = zembra::parseSize(size);
            if (!limit)
                return usageError(opt, std::string(a) + " '" + zembra::visiblePath(size) +
                                           "': not a size (digits, then K, M or G if any)");
        } else if (a == "--format") {
            const char* name = valueOf(argc, argv, i);
            if (name == nullptr)
                return usageError(opt, "--format needs a value: lines, fdupes, json or csv");
            const auto format = zembra::tools::reportFormatNamed(name);
            if (!format)
                return usageError(opt, "unknown format: " + zembra::visiblePath(name));
            opt.format = *format;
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
    if (const auto named = patternNamingADirectory(opt.set.exclusions, directoryPaths(opt.set)))
        return usageError(opt, "--exclude '" +
                                   zembra::visiblePath(opt.set.exclusions.patterns()[*named]) +
                                   "': begins with the path of a DIR, but patterns are read "
                                   "below each DIR (a / first anchors there: /build)");
    if (const auto fault = opt.set.exclusions.limitSizes(sizes[0], sizes[1]))
        return usageError(opt, std::string(faultText(*fault)));
    // A flag with no DIR after it would apply to nothing: say so rather than ignore it.
    if (del || sub)
        return usageError(opt, std::string(del ? "--del" : "--sub") + " with no DIR after it");
    if (removal) {
        opt.run = zembra::RunOptions(opt.run.mode, removal->second.way, removal->second.dryRun);
        if (!removalFitsMode(opt.run.removal, opt.run.mode))
            return usageError(opt, std::string(removal->first) +
                                       " needs --mode strict or --mode content");
    }
    if (opt.format == ReportFormat::Fdupes && removes(opt))
        return usageError(opt, "--format fdupes lists the groups only, no record of what is "
                               "removed: give it with --dry-run, or with no --del");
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

// A run ended by a failure that is no I/O error of the search's: told as one with `code`.
int endedByError(StdoutDisplay& display, const zembra::FileTable& table, int code) noexcept {
    std::string text;
    try {
        text = zembra::errorBoxText(zembra::EInOutError(code));
    } catch (...) {
        text = "I/O error";
    }
    display.ended(table, ScriptReport::Ending::Error, text);
    fail(text);
    return kExitError;
}

int run(const Options& opt) {
    StdoutDisplay display(opt.format, opt.run);
    zembra::FileTable table;
    try {
        // The command line has chosen the way: nothing to review between the two phases.
        const zembra::SearchResult found = zembra::runSearch(opt.set, table, opt.run, "", display);
        display.found(table, found);
        const zembra::RemovalSummary removals =
            zembra::carryOut(table, found.plan, opt.run, display);
        display.completed(table);
        if (opt.stats)
            std::fprintf(stderr, "files=%d pairs=%zu deleted=%zu\n", table.FileCount(),
                         found.pairs.size(), removals.removed);
        return removals.skipped == 0 ? 0 : kExitSkipped;
    } catch (const zembra::RunStopped&) {
        display.ended(table, ScriptReport::Ending::Stopped);
        fail("検索を中止しました.");
        return 128 + stopSignal.load();
    } catch (const zembra::EInOutError& e) {
        // As the window's error box says it: the message, then the path on a line of its own.
        const std::string text = zembra::errorBoxText(e);
        display.ended(table, ScriptReport::Ending::Error, text);
        fail(text);
        return kExitError;
    } catch (const std::bad_alloc&) {
        return endedByError(display, table, ENOMEM);
    } catch (const std::system_error& e) {
        return endedByError(display, table, e.code().value() != 0 ? e.code().value() : EIO);
    } catch (...) {
        // Whatever else a part of the run throws (the reports for scripts, the standard
        // library) ends it as an I/O error would, the report closed, never by terminate.
        return endedByError(display, table, EIO);
    }
}

} // namespace

int main(int argc, char** argv) {
    Options opt;
    switch (parse(argc, argv, opt)) {
    case Parsed::Help:
        put(stdout, zembra::tools::usageText());
        put(stdout, zembra::tools::helpText(zembra::tools::messagesInJapanese()));
        return std::fflush(stdout) == 0 ? 0 : kExitError;
    case Parsed::Version:
        put(stdout, "zembra-run Ver ");
        put(stdout, zembra::kVersion);
        put(stdout, "\n");
        return std::fflush(stdout) == 0 ? 0 : kExitError;
    case Parsed::Usage:
        fail("zembra-run: " + opt.problem);
        put(stderr, zembra::tools::usageText());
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
        put(stderr, zembra::tools::usageText());
        return kExitUsage;
    }
    if (!standardStreamsReady()) {
        fail(zembra::errorBoxText(zembra::EInOutError(EBADF)));
        return kExitError;
    }
    takeSignals();
    return run(opt);
}
