// The headless runner, run as a separate process the way scripts and benchmarks run it.

#include "child_test.h"
#include "fs.h"
#include "removal_fixture.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zembra {
namespace {

using test::TempDir;

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

// Where standard output goes.
enum class Stdout { File, DevFull, Closed, Descriptor };

struct RunOptions {
    Stdout stdoutTo = Stdout::File;
    // A file-size limit for the process: writes beyond it fail with EFBIG.
    std::optional<rlim_t> maxFileSize;
    int stdoutFd = -1;                 // for Stdout::Descriptor: a pipe's end, say
    std::vector<std::string> env = {}; // NAME=VALUE, added to the runner's environment
};

// The runner under test: $ZEMBRA_RUN under CTest, else the one built beside this binary.
std::string runnerBinary() {
    if (const char* binary = std::getenv("ZEMBRA_RUN"); binary != nullptr && *binary != '\0')
        return binary;
    char self[PATH_MAX];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        throw std::runtime_error("cannot find zembra-run: ZEMBRA_RUN is not set");
    std::string dir(self, static_cast<std::size_t>(n));
    return dir.substr(0, dir.rfind('/')) + "/zembra-run";
}

[[noreturn]] void execRunner(const std::string& binary, const std::vector<std::string>& args,
                             const std::string& cwd, const std::string& outPath,
                             const std::string& errPath, const RunOptions& opt) {
    std::vector<char*> argv{const_cast<char*>(binary.c_str())};
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, 2);
    if (opt.stdoutTo == Stdout::Closed) {
        ::close(1);
    } else if (opt.stdoutTo == Stdout::Descriptor) {
        ::dup2(opt.stdoutFd, 1);
    } else {
        const char* to = opt.stdoutTo == Stdout::DevFull ? "/dev/full" : outPath.c_str();
        ::dup2(::open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    }
    if (opt.maxFileSize) {
        const rlimit limit{*opt.maxFileSize, *opt.maxFileSize};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    for (const std::string& e : opt.env)
        ::putenv(const_cast<char*>(e.c_str()));
    if (::chdir(cwd.c_str()) == 0)
        ::execv(binary.c_str(), argv.data());
    ::_exit(127);
}

// A runner started and not yet waited for.
struct Started {
    pid_t pid = -1;
    std::string outPath, errPath;
};

// Starts zembra-run with `args` in the directory `cwd`, standard output and standard error
// going to files in `scratch` named after `tag`.
Started startZembra(const std::vector<std::string>& args, const std::string& cwd,
                    const TempDir& scratch, const RunOptions& opt = {},
                    const std::string& tag = "") {
    const std::string binary = runnerBinary();
    Started s{-1, scratch / ("stdout" + tag), scratch / ("stderr" + tag)};
    test::writeFile(s.outPath, "");
    test::writeFile(s.errPath, "");
    s.pid = ::fork();
    if (s.pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (s.pid == 0)
        execRunner(binary, args, cwd, s.outPath, s.errPath, opt);
    return s;
}

Outcome finishZembra(const Started& s) {
    int status = 0;
    while (::waitpid(s.pid, &status, 0) < 0 && errno == EINTR) {
    }
    Outcome o;
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = test::readFile(s.outPath);
    o.err = test::readFile(s.errPath);
    return o;
}

// The suite's other tests remove files at the same time, under the one removal lock of the
// machine: a run that had to wait for one of them says so first, which is theirs to cause and
// no part of what a test of one run looks at. The tests of the lock itself hold it in a /run
// of their own and read every line.
Outcome runZembra(const std::vector<std::string>& args, const std::string& cwd,
                  const TempDir& scratch, const RunOptions& opt = {}) {
    Outcome o = finishZembra(startZembra(args, cwd, scratch, opt));
    const std::string_view waited = "ほかの ZEMBRA の消去が終わるのを待っています\n";
    if (o.err.starts_with(waited))
        o.err.erase(0, waited.size());
    return o;
}

// Waits until `ready` holds; false after a minute, for a runner that never gets there.
bool waitUntil(const std::function<bool()>& ready) {
    for (int i = 0; i < 60'000; ++i) {
        if (ready())
            return true;
        fs::sleepMs(1);
    }
    return false;
}

// Whether the process has its own handler for `sig` (it is ready to be stopped by it).
bool catches(pid_t pid, int sig) {
    std::string status;
    try {
        status = test::readFile("/proc/" + std::to_string(pid) + "/status");
    } catch (const std::exception&) {
        return false;
    }
    const std::size_t at = status.find("SigCgt:");
    return at != std::string::npos &&
           (std::stoull(status.substr(at + 7), nullptr, 16) >> (sig - 1) & 1) != 0;
}

class ZembraRun : public ::testing::Test {
  protected:
    TempDir tree;    // the directories searched, and the runner's working directory
    TempDir scratch; // captured output, outside the searched tree

    Outcome run(const std::vector<std::string>& args, const RunOptions& opt = {}) {
        test::settleTimes(tree.path());
        return runZembra(args, tree.path(), scratch, opt);
    }
    std::string at(std::string_view relative) const { return tree / relative; }
};

TEST_F(ZembraRun, StandardOutputIsExactlyTheReportLinesEachEndingInCrLf) {
    test::makeTree(tree.path(), {{"A/x", "1"}, {"B/x", "2"}});
    auto o = run({"--del", "A", "B"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.out, test::pairText(at("A/x"), at("B/x")) + "\r\n" + test::deletionText(at("A/x")) +
                         "\r\n");
    EXPECT_EQ(o.err, "");
    EXPECT_FALSE(test::exists(at("A/x")));
    EXPECT_TRUE(test::exists(at("B/x")));
}

TEST_F(ZembraRun, FormatLinesIsTheReportAsAlways) {
    test::makeTree(tree.path(), {{"A/x", "1"}, {"B/x", "2"}});
    const auto plain = run({"--dry-run", "--del", "A", "B"});
    const auto lines = run({"--format", "lines", "--dry-run", "--del", "A", "B"});
    EXPECT_EQ(plain.out,
              test::pairText(at("A/x"), at("B/x")) + "\r\n「" + at("A/x") + "」を消去します\r\n");
    EXPECT_EQ(lines.out, plain.out);
    EXPECT_EQ(lines.exitCode, 0);
}

TEST_F(ZembraRun, StatsAddsOneLastLineOnStandardError) {
    test::makeTree(tree.path(), {{"A/x", ""}, {"A/y", ""}, {"B/x", ""}});
    auto o = run({"--stats", "--del", "A", "B"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.err, "files=3 pairs=1 deleted=1\n");
}

TEST_F(ZembraRun, DelAndSubApplyOnlyToTheDirThatFollowsThem) {
    test::makeTree(tree.path(), {{"A/x", ""}, {"A/s/y", ""}, {"B/x", ""}, {"B/s/y", ""}});
    auto o = run({"--stats", "--del", "--sub", "A", "B"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.out, test::pairText(at("A/x"), at("B/x")) + "\r\n" + test::deletionText(at("A/x")) +
                         "\r\n");
    EXPECT_EQ(o.err, "files=3 pairs=1 deleted=1\n");
    EXPECT_TRUE(test::exists(at("B/x")));
}

TEST_F(ZembraRun, TheModeOptionChoosesTheCheckAndNameIsTheDefault) {
    struct Case {
        std::vector<std::string> modeArgs;
        const char* stats;
    };
    // Same contents, different times, and a copy under another name.
    const Case cases[] = {
        {{}, "files=3 pairs=1 deleted=0\n"},
        {{"--mode", "name"}, "files=3 pairs=1 deleted=0\n"},
        {{"--mode", "date"}, "files=3 pairs=0 deleted=0\n"},
        {{"--mode", "strict"}, "files=3 pairs=1 deleted=0\n"},
        {{"--mode", "content"}, "files=3 pairs=2 deleted=0\n"},
    };
    test::makeTree(
        tree.path(),
        {{"A/x", "same", 1700000000}, {"B/x", "same", 1700000100}, {"B/y", "same", 1700000000}});
    for (const auto& c : cases) {
        std::vector<std::string> args = c.modeArgs;
        SCOPED_TRACE(args.empty() ? "no --mode" : args[1]);
        for (const char* a : {"--stats", "A", "B"})
            args.emplace_back(a);
        auto o = run(args);
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_EQ(o.err, c.stats);
    }
}

TEST_F(ZembraRun, AMissingDirPrintsTheErrorBoxTextAndExitsOne) {
    test::makeTree(tree.path(), {{"A/x", ""}, {"B/x", ""}});
    auto o = run({"--del", "A", "missing", "B"});
    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(o.err, "ﾌｧｲﾙが見つかりません.\nmissing\n");
    EXPECT_TRUE(test::exists(at("A/x")));
}

constexpr const char* kUsage =
    "usage: zembra-run [--mode name|date|strict|content] [--trash|--dry-run|--link|--reflink]\n"
    "                  [--exclude PATTERN]... [--min-size N] [--max-size N]\n"
    "                  [--format lines|fdupes|json|csv] [--stats]\n"
    "                  { [--del] [--sub] DIR }... [-- { [--del] [--sub] DIR }...]\n";

TEST_F(ZembraRun, UserErrorsPrintTheirMessageAndExitTwo) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        std::string message;
    };
    std::vector<std::string> seventeen;
    for (int i = 0; i < 17; ++i)
        seventeen.emplace_back(".");
    const Case cases[] = {
        {"no DIR", {}, "ディレクトリーが設定されていません！\n"},
        {"options but no DIR",
         {"--stats", "--mode", "strict"},
         "ディレクトリーが設定されていません！\n"},
        {"seventeen DIRs", seventeen, "ディレクトリーのセット限界です！\n"},
        {"an unknown option", {"--fast", "A"}, "zembra-run: unknown option: --fast\n"},
        {"--mode without its value",
         {"A", "--mode"},
         "zembra-run: --mode needs a value: name, date, strict or content\n"},
        {"an unknown mode", {"--mode", "bytes", "A"}, "zembra-run: unknown mode: bytes\n"},
        {"--del with no DIR after it", {"A", "--del"}, "zembra-run: --del with no DIR after it\n"},
        {"--sub with no DIR after it", {"A", "--sub"}, "zembra-run: --sub with no DIR after it\n"},
        {"an empty DIR", {"A", "--del", ""}, "zembra-run: an empty DIR\n"},
        {"an unknown short option", {"-x", "A"}, "zembra-run: unknown option: -x\n"},
        {"an option that would forge a line",
         {"-\n\x1b[2J", "A"},
         "zembra-run: unknown option: $'-\\n\\e[2J'\n"},
        {"two ways to remove",
         {"--trash", "--dry-run", "A"},
         "zembra-run: one way to remove at most: --dry-run after --trash\n"},
        {"links without the strict mode",
         {"--link", "A"},
         "zembra-run: --link needs --mode strict or --mode content\n"},
        {"shared extents in the date mode",
         {"--mode", "date", "--reflink", "A"},
         "zembra-run: --reflink needs --mode strict or --mode content\n"},
        {"--exclude without its pattern",
         {"A", "--exclude"},
         "zembra-run: --exclude needs a PATTERN\n"},
        {"an empty pattern", {"--exclude", "", "A"}, "zembra-run: --exclude '': names nothing\n"},
        {"a pattern with a [ alone",
         {"--exclude", "*.tmp", "--exclude", "[abc", "A"},
         "zembra-run: --exclude '[abc': has a [ without its ] (write \\[ for the character)\n"},
        {"a pattern that ends in a space unseen",
         {"--exclude", "old ", "A"},
         "zembra-run: --exclude 'old ': ends in a space (write \\  for a name that ends in one)\n"},
        {"a pattern of no path below a DIR",
         {"--exclude", "a/../b", "A"},
         "zembra-run: --exclude 'a/../b': has . or .. for a component, which no path below a DIR "
         "holds\n"},
        {"a component no name can match",
         {"--exclude", "keep/" + std::string(256, 'k'), "A"},
         "zembra-run: --exclude 'keep/" + std::string(256, 'k') +
             "': has a component that only a name longer than 255 bytes could match\n"},
        {"a size that is none",
         {"--min-size", "1.5M", "A"},
         "zembra-run: --min-size '1.5M': not a size (digits, then K, M or G if any)\n"},
        {"--max-size without its size",
         {"A", "--max-size"},
         "zembra-run: --max-size needs a size\n"},
        {"sizes that cross",
         {"--max-size", "1K", "--min-size", "2K", "A"},
         "zembra-run: --min-size is above --max-size\n"},
        {"--format without its value",
         {"A", "--format"},
         "zembra-run: --format needs a value: lines, fdupes, json or csv\n"},
        {"an unknown format", {"--format", "xml", "A"}, "zembra-run: unknown format: xml\n"},
        {"the groups alone for a run that removes",
         {"--format", "fdupes", "A", "--del", "B"},
         "zembra-run: --format fdupes lists the groups only, no record of what is removed: give "
         "it with --dry-run, or with no --del\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = run(c.args);
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_EQ(o.out, "");
        // A usage error says what is wrong, then how the command goes.
        const std::string_view message = c.message;
        EXPECT_EQ(o.err, message.starts_with("zembra-run: ") ? std::string(message) + kUsage
                                                             : std::string(message));
    }
    seventeen.pop_back();
    EXPECT_EQ(run(seventeen).exitCode, 0) << "sixteen DIRs are allowed";
    // A pattern typed as an absolute path of what lies in a DIR would be read below the DIR,
    // naming nothing there: refused, whichever way the DIR is given; anchoring is not.
    test::makeDirs(at("A/cache"));
    for (const std::string& dir : {std::string("A"), at("A"), at("A/")}) {
        SCOPED_TRACE(dir);
        const auto o = run({"--exclude", at("A/cache") + "/", dir});
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_EQ(o.err, "zembra-run: --exclude '" + at("A/cache") +
                             "/': begins with the path of a DIR, but patterns are read below "
                             "each DIR (a / first anchors there: /build)\n" +
                             std::string(kUsage));
    }
    EXPECT_EQ(run({"--exclude", "/cache/", "A"}).exitCode, 0);
}

// Each way of leaving out, on one tree: names, directories, paths, sizes. What is left out is
// neither paired nor removed, whatever its directory's mark.
TEST_F(ZembraRun, ExcludeAndTheSizeLimitsLeaveFilesOut) {
    test::makeTree(tree.path(), {{"A/x.tmp", "t"},
                                 {"B/x.tmp", "t"},
                                 {"A/node_modules/m.js", "m"},
                                 {"B/node_modules/m.js", "m"},
                                 {"A/build/o", "o"},
                                 {"B/build/o", "o"},
                                 {"A/small", "s"},
                                 {"B/small", "s"},
                                 {"A/big", "bigger"},
                                 {"B/big", "bigger"}});
    auto o = run({"--stats", "--mode", "strict", "--exclude", "*.tmp", "--exclude", "node_modules/",
                  "--exclude", "/build", "--min-size", "2", "--del", "--sub", "A", "--sub", "B"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.out, test::pairText(at("A/big"), at("B/big")) + "\r\n" +
                         test::deletionText(at("A/big")) + "\r\n");
    EXPECT_EQ(o.err, "files=2 pairs=1 deleted=1\n");
    for (const char* stays : {"A/x.tmp", "A/node_modules/m.js", "A/build/o", "A/small"})
        EXPECT_TRUE(test::exists(at(stays))) << stays;
    // A greatest size, in its binary unit: j is 1K, k is one byte more.
    for (const char* dir : {"A/", "B/"}) {
        test::writeFile(at(std::string(dir) + "j"), std::string(1024, 'j'));
        test::writeFile(at(std::string(dir) + "k"), std::string(1025, 'k'));
    }
    o = run({"--stats", "--max-size", "1K", "A", "B"});
    EXPECT_EQ(o.err, "files=7 pairs=3 deleted=0\n");
}

TEST_F(ZembraRun, HelpAndVersionGoToStandardOutputAndExitZero) {
    auto help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with(kUsage));
    for (const char* option : {"--del", "--trash", "--dry-run", "--link", "--reflink", "--exclude",
                               "--min-size", "--max-size", "--format", "--"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");
    auto version = run({"--version", "A"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "zembra-run Ver 0.51\n");
}

// The report is the only record of what was deleted: one that cannot be written ends the
// run before anything is deleted, and says so.
TEST_F(ZembraRun, AReportThatCannotBeWrittenEndsTheRunBeforeAnyDeletion) {
    struct Case {
        const char* what;
        Stdout to;
        const char* message;
    };
    for (const Case c : {Case{"a full disk", Stdout::DevFull, "I/O ｴﾗｰ (28).\n"},
                         Case{"a closed standard output", Stdout::Closed, "I/O ｴﾗｰ (9).\n"}}) {
        SCOPED_TRACE(c.what);
        test::makeTree(tree.path(), {{"A/x", "1"}, {"B/x", "1"}});
        auto o = run({"--del", "A", "B"}, {c.to, std::nullopt});
        EXPECT_EQ(o.exitCode, 1);
        EXPECT_EQ(o.err, c.message);
        EXPECT_TRUE(test::exists(at("A/x")));
    }
}

// Room for the pair lines, one deletion line and a part of the next: the second file is put
// back when its line cannot be written whole, the part written is cut off again, and the run
// ends there. The runner itself turns the file-size signal into a failing write.
// Any exception that a part of the run lets out, not only the engine's own errors, ends the
// run as an I/O error does: exit 1, the error told, the document closed, nothing removed.
TEST_F(ZembraRun, AnExceptionFromAnyPartOfTheRunEndsItAsAnErrorWithTheReportClosed) {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string shim(self, static_cast<std::size_t>(n));
    shim = shim.substr(0, shim.rfind('/')) + "/libzembra-throwing-write.so";
    if (!test::exists(shim))
        GTEST_SKIP() << shim << " is not built";
    test::makeTree(tree.path(), {{"K/x", "1"}, {"D/x", "1"}});
    RunOptions opt;
    opt.env = {std::string("LD_PRELOAD=") + shim};

    const auto o = run({"--format", "json", "K", "--del", "D"}, opt);

    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.err, "I/O ｴﾗｰ (5).\n");
    EXPECT_TRUE(o.out.starts_with("{\"program\":\"zembra-run\"")) << o.out;
    EXPECT_TRUE(o.out.ends_with(",\"complete\":false,\"error\":\"I/O ｴﾗｰ (5).\"}\n")) << o.out;
    EXPECT_TRUE(test::exists(at("D/x")));
}

TEST_F(ZembraRun, EachDeletionLineIsOnRecordBeforeItsFileGoes) {
    test::makeTree(
        tree.path(),
        {{"K/x", "1"}, {"K/y", "2"}, {"K/z", "3"}, {"D/x", "1"}, {"D/y", "2"}, {"D/z", "3"}});
    std::string pairs;
    for (const char* n : {"x", "y", "z"})
        pairs += test::pairText(at(std::string("K/") + n), at(std::string("D/") + n)) + "\r\n";
    const std::string first = test::deletionText(at("D/x")) + "\r\n";

    RunOptions opt;
    opt.maxFileSize = pairs.size() + first.size() + 10;
    auto o = run({"K", "--del", "D"}, opt);

    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.out, pairs + first);
    EXPECT_EQ(o.err, "I/O ｴﾗｰ (27).\n");
    EXPECT_FALSE(test::exists(at("D/x")));
    EXPECT_EQ(test::readFile(at("D/y")), "2") << "its line refused, it is back";
    EXPECT_EQ(test::listingOrder(at("D")).size(), 2u) << "nothing left under another name";
    EXPECT_TRUE(test::exists(at("D/z"))) << "no removal after a line that was refused";
}

// A pipe for the report that nobody reads: room for `capacity` bytes, `prefill` of them taken.
struct ReportPipe {
    int read = -1, write = -1;
    ReportPipe(int capacity, std::size_t prefill) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0 || ::fcntl(fds[1], F_SETPIPE_SZ, capacity) < capacity)
            throw std::runtime_error("pipe");
        read = fds[0];
        write = fds[1];
        const std::string fill(prefill, 'p');
        if (::write(write, fill.data(), fill.size()) != static_cast<ssize_t>(fill.size()))
            throw std::runtime_error("prefill");
    }
    ~ReportPipe() {
        ::close(read);
        if (write >= 0)
            ::close(write);
    }
    // Everything written into it, once every writer has gone.
    std::string drain() {
        ::close(write);
        write = -1;
        std::string all;
        char buf[4096];
        for (ssize_t n; (n = ::read(read, buf, sizeof buf)) > 0;)
            all.append(buf, static_cast<std::size_t>(n));
        return all;
    }
};

bool movedAside(const std::string& dir) {
    for (const auto& name : test::listingOrder(dir))
        if (name.starts_with(".zembra-"))
            return true;
    return false;
}

// A reader that stopped reading (a pager) holds a removal's line in a full pipe, and another
// program edits the kept copy meanwhile: the dropped file is not deleted, both contents live
// on, and the report says that the file was put back.
TEST_F(ZembraRun, AKeptCopyEditedWhileAStalledReaderHoldsTheLineKeepsBothContents) {
    constexpr int kPage = 4096;
    for (const char* mode : {"strict", "content"}) {
        SCOPED_TRACE(mode);
        const std::string root = at(mode);
        test::makeTree(root, {{"K/x", "same"}, {"D/x", "same"}});
        // A full first page; the pair line takes the second, so the removal line finds none.
        ReportPipe report(2 * kPage, kPage);
        RunOptions opt;
        opt.stdoutTo = Stdout::Descriptor;
        opt.stdoutFd = report.write;
        test::settleTimes(tree.path());
        const Started s = startZembra({"--mode", mode, root + "/K", "--del", root + "/D"},
                                      tree.path(), scratch, opt);

        const bool waiting = waitUntil([&] { return movedAside(root + "/D"); });
        test::writeFile(root + "/K/x", "edited");
        const std::string out = report.drain();
        const Outcome o = finishZembra(s);

        EXPECT_TRUE(waiting);
        EXPECT_EQ(o.exitCode, 3);
        EXPECT_EQ(test::readFile(root + "/D/x"), "same");
        EXPECT_EQ(test::readFile(root + "/K/x"), "edited");
        EXPECT_EQ(test::listingOrder(root + "/D"), std::vector<std::string>{"x"});
        EXPECT_TRUE(out.ends_with(test::deletionText(root + "/D/x") + "\r\n「" + root +
                                  "/D/x」を元に戻しました\r\n"))
            << out.substr(kPage);
        EXPECT_NE(o.err.find("「" + root + "/D/x」を残しました"), std::string::npos) << o.err;
    }
}

// The report on a disk is synced before the removals it records; a pipe cannot be, and the
// run says so once, whatever the number of removals, then removes as before.
TEST_F(ZembraRun, OutputThatCannotBeSyncedIsToldOnceBeforeTheRemovals) {
    test::makeTree(tree.path(), {{"K/x", "1"}, {"K/y", "2"}, {"D/x", "1"}, {"D/y", "2"}});
    const std::string told =
        "zembra-run: 標準出力はパイプ、端末または装置なので、報告の行がディスクに書き込まれてから"
        "消去するとは約束できません (停電やクラッシュの後に消去した行がないことがあります)\n";
    for (bool toPipe : {true, false}) {
        SCOPED_TRACE(toPipe ? "a pipe" : "a file");
        test::makeTree(tree.path(), {{"D/x", "1"}, {"D/y", "2"}});
        ReportPipe report(1 << 16, 0);
        RunOptions opt;
        if (toPipe) {
            opt.stdoutTo = Stdout::Descriptor;
            opt.stdoutFd = report.write;
        }
        const auto o = run({"K", "--del", "D"}, opt);
        EXPECT_EQ(o.exitCode, 0);
        EXPECT_EQ(o.err, toPipe ? told : "");
        EXPECT_EQ(test::listingOrder(at("D")), std::vector<std::string>{});
        const std::string out = toPipe ? report.drain() : o.out;
        EXPECT_NE(out.find(test::deletionText(at("D/y"))), std::string::npos);
    }
}

// A stop signal ends the run cleanly at each stage where it may wait: writing the pair lines
// into a pipe nobody reads, or writing a removal line there, which takes back the removal
// in hand. Exit 128 + N, a message, and no file removed without its whole line.
TEST_F(ZembraRun, AStopSignalEndsTheRunCleanlyWhereverItWaits) {
    struct Case {
        const char* what;
        int sig;
        bool pairLinesFit; // else the pair lines already cannot be written
    };
    const Case cases[] = {
        {"SIGINT at a removal line", SIGINT, true},
        {"SIGTERM at a removal line", SIGTERM, true},
        {"SIGHUP at a removal line", SIGHUP, true},
        {"SIGTERM at the pair lines", SIGTERM, false},
    };
    constexpr int kPage = 4096;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string root = at(std::to_string(&c - cases));
        test::makeTree(root, {{"K/x", "1"}, {"D/x", "1"}});
        const std::string pairs = test::pairText(root + "/K/x", root + "/D/x") + "\r\n";
        // A full first page; the pair lines take the second, so the removal line finds none.
        ReportPipe report(c.pairLinesFit ? 2 * kPage : kPage, kPage);
        RunOptions opt;
        opt.stdoutTo = Stdout::Descriptor;
        opt.stdoutFd = report.write;
        test::settleTimes(tree.path());
        const Started s =
            startZembra({root + "/K", "--del", root + "/D"}, tree.path(), scratch, opt);

        const bool ready = waitUntil(
            [&] { return c.pairLinesFit ? movedAside(root + "/D") : catches(s.pid, c.sig); });
        ::kill(s.pid, c.sig);
        const Outcome o = finishZembra(s);

        EXPECT_TRUE(ready);
        EXPECT_EQ(o.exitCode, 128 + c.sig);
        EXPECT_EQ(o.err, "検索を中止しました.\n");
        EXPECT_EQ(report.drain(), std::string(kPage, 'p') + (c.pairLinesFit ? pairs : ""));
        EXPECT_EQ(test::listingOrder(root + "/D"), std::vector<std::string>{"x"});
    }
}

// Files planned to go that stay are told on standard error, one line each with the reason,
// and the run exits 3: here a directory on a read-only mount, which root meets too.
TEST_F(ZembraRun, FilesThatStayAreToldOnStandardErrorAndTheRunExitsThree) {
    test::makeTree(tree.path(), {{"K/x", "1"}, {"K/y", "2"}, {"D/x", "1"}, {"D/y", "2"}});
    test::settleTimes(tree.path());
    test::runInChild([&] {
        test::enterPrivateMounts();
        const std::string d = at("D");
        ASSERT_EQ(::mount(d.c_str(), d.c_str(), nullptr, MS_BIND, nullptr), 0);
        ASSERT_EQ(::mount(nullptr, d.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr),
                  0);
        const Outcome o = runZembra({"K", "--del", "D"}, tree.path(), scratch);
        EXPECT_EQ(o.exitCode, 3);
        EXPECT_EQ(o.out, test::pairText(at("K/x"), at("D/x")) + "\r\n" +
                             test::pairText(at("K/y"), at("D/y")) + "\r\n");
        const std::string why = "」を残しました: 読み取り専用のファイルシステムにあります\n";
        EXPECT_EQ(o.err, "「" + at("D/x") + why + "「" + at("D/y") + why);
    });
    EXPECT_EQ(test::listingOrder(at("D")).size(), 2u);
}

// Two runs at once over the same directories, each marking the other's copies: the second to
// remove sees the first's removals in its kept-copy checks, so every content keeps a copy.
// Both are started while the test holds the lock, and let go once both say they wait.
TEST_F(ZembraRun, TwoRunsMarkingEachOthersCopiesLeaveEveryContentACopy) {
    constexpr int kContents = 2000;
    std::vector<test::FileToCreate> files;
    for (int i = 0; i < kContents; ++i)
        for (const char* dir : {"A/", "B/"})
            files.push_back({dir + std::to_string(i), "content " + std::to_string(i)});
    test::makeTree(tree.path(), files);
    test::settleTimes(tree.path());
    test::runInChild([&] {
        test::enterPrivateMounts();
        test::privateLockDirectory();
        const int lock = test::holdRemovalLock();
        const Started first = startZembra({"--del", "A", "B"}, tree.path(), scratch, {}, "1");
        const Started second = startZembra({"A", "--del", "B"}, tree.path(), scratch, {}, "2");
        const std::string waiting = "ほかの ZEMBRA の消去が終わるのを待っています\n";
        EXPECT_TRUE(waitUntil([&] {
            return test::readFile(first.errPath).starts_with(waiting) &&
                   test::readFile(second.errPath).starts_with(waiting);
        })) << "the runs did not both say that they wait";
        ::close(lock);
        const Outcome a = finishZembra(first), b = finishZembra(second);
        int lost = 0;
        for (int i = 0; i < kContents; ++i)
            lost += !test::exists(at("A/" + std::to_string(i))) &&
                    !test::exists(at("B/" + std::to_string(i)));
        EXPECT_EQ(lost, 0) << "contents that lost every copy";
        // The second to remove finds none of its kept copies, keeps its own and says so.
        EXPECT_EQ(std::min(a.exitCode, b.exitCode), 0);
        EXPECT_EQ(std::max(a.exitCode, b.exitCode), 3);
    });
}

// A run waiting for another's removals ends on a stop signal, removing nothing.
TEST_F(ZembraRun, AStopSignalEndsAWaitForTheLock) {
    test::makeTree(tree.path(), {{"K/x", "1"}, {"D/x", "1"}});
    test::settleTimes(tree.path());
    test::runInChild([&] {
        test::enterPrivateMounts();
        test::privateLockDirectory();
        const int lock = test::holdRemovalLock();
        const Started s = startZembra({"K", "--del", "D"}, tree.path(), scratch);
        EXPECT_TRUE(waitUntil(
            [&] { return test::readFile(s.errPath).find("待っています") != std::string::npos; }));
        ::kill(s.pid, SIGINT);
        const Outcome o = finishZembra(s);
        ::close(lock);
        EXPECT_EQ(o.exitCode, 128 + SIGINT);
        EXPECT_EQ(o.err, "ほかの ZEMBRA の消去が終わるのを待っています\n検索を中止しました.\n");
        EXPECT_EQ(o.out, test::pairText(at("K/x"), at("D/x")) + "\r\n");
        EXPECT_TRUE(test::exists(at("D/x")));
    });
}

TEST_F(ZembraRun, ADryRunListsExactlyWhatTheRealRunThenRemovesAndChangesNothing) {
    test::makeTree(tree.path(), {{"K/a", "1"},
                                 {"D1/a", "1"},
                                 {"D1/b", "2"},
                                 {"D2/b", "2"},
                                 {"D1/c", "3"},
                                 {"D2/c", "4"},
                                 {"K/d", "5"},
                                 {"D2/d", "5"}});
    const auto before = test::discoveryOrder(tree.path(), true);
    const std::vector<std::string> args = {"--mode", "strict", "K", "--del", "D1", "--del", "D2"};
    auto dryArgs = args;
    dryArgs.insert(dryArgs.begin(), "--dry-run");

    const Outcome dry = run(dryArgs);
    EXPECT_EQ(dry.exitCode, 0);
    EXPECT_EQ(dry.err, "");
    EXPECT_EQ(test::discoveryOrder(tree.path(), true), before);
    const Outcome real = run(args);
    EXPECT_EQ(real.exitCode, 0);

    std::string pairs;
    for (auto [a, b] : {std::pair{"K/a", "D1/a"}, {"D1/b", "D2/b"}, {"K/d", "D2/d"}})
        pairs += test::pairText(at(a), at(b)) + "\r\n";
    std::string wouldGo, gone;
    for (const char* f : {"D1/a", "D2/b", "D2/d"}) {
        wouldGo += "「" + at(f) + "」を消去します\r\n";
        gone += test::deletionText(at(f)) + "\r\n";
    }
    EXPECT_EQ(dry.out, pairs + wouldGo);
    EXPECT_EQ(real.out, pairs + gone);
}

TEST_F(ZembraRun, LinkReplacesEachDroppedCopyByALinkToTheKeptOneInTheModesOfContents) {
    struct Case {
        const char* mode;
        const char* copy; // in D, of K/x
    };
    for (const Case c : {Case{"strict", "D/x"}, Case{"content", "D/renamed"}}) {
        SCOPED_TRACE(c.mode);
        test::makeTree(tree.path(), {{"K/x", "same"}, {c.copy, "same"}, {"D/y", "other"}});
        const Outcome o = run({"--mode", c.mode, "--link", "K", "--del", "D"});
        EXPECT_EQ(o.exitCode, 0);
        // The table's order: by name, or in the content mode by size, then by name.
        const auto [first, second] = std::string(c.mode) == "strict"
                                         ? std::pair{at("K/x"), at(c.copy)}
                                         : std::pair{at(c.copy), at("K/x")};
        EXPECT_EQ(o.out, test::pairText(first, second) + "\r\n" + "「" + at(c.copy) + "」を「" +
                             at("K/x") + "」へのリンクにしました\r\n");
        EXPECT_EQ(test::inodeOf(at(c.copy)), test::inodeOf(at("K/x")));
        EXPECT_EQ(test::readFile(at("D/y")), "other");
        std::filesystem::remove_all(tree.path() + "/K");
        std::filesystem::remove_all(tree.path() + "/D");
    }
}

// The files that the removal lines of a report name, in order (each line's first path).
std::vector<std::string> namedByRemovalLines(const std::string& report) {
    std::vector<std::string> paths;
    for (std::size_t at = 0, end; (end = report.find("\r\n", at)) != std::string::npos;
         at = end + 2) {
        const std::string line = report.substr(at, end - at);
        if (line.ends_with("」が同じです"))
            continue;
        const std::size_t open = line.find("「") + std::string_view("「").size();
        paths.push_back(line.substr(open, line.find("」") - open));
    }
    return paths;
}

std::vector<std::string> pairLinesOf(const std::string& report) {
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = report.find("\r\n", at)) != std::string::npos;
         at = end + 2)
        if (report.substr(at, end - at).ends_with("」が同じです"))
            lines.push_back(report.substr(at, end - at));
    return lines;
}

// A way of removing, and its dry run.
struct Way {
    const char* name;
    std::vector<std::string> real;
    const char* dry;
    const char* dryTail; // how the dry run's line of home/docs/q ends
};

// A home with a trash of its own registered for deletion beside a kept directory, in the
// content mode: the trash's copies are never kept in place of the live ones nor removed, and
// the dry run of the way names exactly the files that the way then removes.
void dryRunNamesWhatTheWayRemoves(const Way& way, const std::string& root, const TempDir& scratch) {
    SCOPED_TRACE(way.name);
    const std::string trash = root + "/home/.local/share/Trash";
    test::makeTree(root, {{"K/q", "Q"},
                          {"K/p", "PP"},
                          {"home/docs/q", "Q"},
                          {"home/docs/r", "RRR"},
                          {"home/.local/share/Trash/files/r", "RRR"},
                          {"home/.local/share/Trash/files/p", "PP"},
                          {"home/.local/share/Trash/info/r.trashinfo", "[Trash Info]\n"},
                          {"home/.local/share/Trash/info/p.trashinfo", "[Trash Info]\n"}});
    test::settleTimes(root);
    const std::vector<std::string> args = {"--mode", "content", "K", "--del", "--sub", "home"};
    std::vector<std::string> dryArgs = {way.dry}, realArgs = way.real;
    dryArgs.insert(dryArgs.end(), args.begin(), args.end());
    realArgs.insert(realArgs.end(), args.begin(), args.end());
    const auto before = test::discoveryOrder(root, true);

    const Outcome dry = runZembra(dryArgs, root, scratch);
    EXPECT_EQ(test::discoveryOrder(root, true), before);
    const Outcome real = runZembra(realArgs, root, scratch);

    EXPECT_EQ(dry.exitCode, 0);
    EXPECT_EQ(real.exitCode, 0);
    EXPECT_EQ(dry.err, "");
    EXPECT_EQ(real.err, "");
    EXPECT_EQ(pairLinesOf(dry.out), pairLinesOf(real.out));
    EXPECT_EQ(pairLinesOf(real.out),
              std::vector<std::string>{test::pairText(root + "/K/q", root + "/home/docs/q")});
    EXPECT_EQ(namedByRemovalLines(dry.out), namedByRemovalLines(real.out));
    EXPECT_EQ(namedByRemovalLines(real.out), std::vector<std::string>{root + "/home/docs/q"});
    EXPECT_TRUE(dry.out.ends_with(way.dryTail + std::string("\r\n"))) << dry.out;
    EXPECT_EQ(test::readFile(root + "/home/docs/r"), "RRR");
    for (const char* f : {"files/r", "files/p", "info/r.trashinfo", "info/p.trashinfo"})
        EXPECT_TRUE(test::exists(trash + "/" + f)) << f;
}

TEST_F(ZembraRun, ADryRunOfEachWayNamesWhatThatWayRemovesAndNoWayTouchesATrash) {
    const test::ScopedEnv data("XDG_DATA_HOME", scratch / "data");
    const Way ways[] = {
        {"delete", {}, "--dry-run", "」を消去します"},
        {"trash", {"--trash"}, "--dry-run=trash", "」をごみ箱へ移します"},
        {"link", {"--link"}, "--dry-run=link", "」へのリンクにします"},
    };
    for (const Way& way : ways) {
        test::TempDir root;
        dryRunNamesWhatTheWayRemoves(way, root.path(), scratch);
    }
    // Shared extents where a file system can share them.
    test::runInChild([&] {
        test::enterPrivateMounts();
        test::TempDir root;
        test::makeDirs(root / "m");
        test::mountFreshImage(root / "image", root / "m", "xfs",
                              {"mkfs.xfs", "-q", "-m", "reflink=1"});
        dryRunNamesWhatTheWayRemoves(
            {"reflink", {"--reflink"}, "--dry-run=reflink", "」と共有します"}, root / "m", scratch);
    });
}

// A registered directory that is a trash or lies in one is refused before the run begins:
// what lies there is on its way out, and removing it would leave its .trashinfo behind.
TEST_F(ZembraRun, ADirInATrashIsAUsageError) {
    const test::ScopedEnv data("XDG_DATA_HOME", at("data"));
    test::makeTree(tree.path(), {{"K/x", "same"},
                                 {"data/Trash/files/x", "same"},
                                 {"data/Trash/info/x.trashinfo", "[Trash Info]\n"},
                                 {"h/.local/share/Trash/files/sub/x", "same"}});
    const auto before = test::discoveryOrder(tree.path(), true);
    for (const char* dir : {"data/Trash", "data/Trash/files", "h/.local/share/Trash",
                            "h/.local/share/Trash/files/sub"}) {
        SCOPED_TRACE(dir);
        const Outcome o = run({"K", "--del", "--sub", dir});
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, "zembra-run: DIR in a trash directory: " + at(dir) + "\n" + kUsage);
    }
    EXPECT_EQ(test::discoveryOrder(tree.path(), true), before);
    EXPECT_EQ(run({"K", "--del", "--sub", "h"}).exitCode, 0) << "a home that holds a trash";
}

TEST_F(ZembraRun, ADryRunOfAWayIsThatWayAsAChoice) {
    test::makeTree(tree.path(), {{"A/x", "1"}});
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--dry-run=link", "A"},
         "zembra-run: --dry-run=link needs --mode strict or --mode content\n"},
        {{"--mode", "date", "--dry-run=reflink", "A"},
         "zembra-run: --dry-run=reflink needs --mode strict or --mode content\n"},
        {{"--link", "--dry-run=trash", "A"},
         "zembra-run: one way to remove at most: --dry-run=trash after --link\n"},
        {{"--dry-run=bin", "A"}, "zembra-run: unknown option: --dry-run=bin\n"},
    };
    for (const auto& [args, message] : cases) {
        const Outcome o = run(args);
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_EQ(o.err, message + kUsage);
    }
}

// A link would give the path of a 0600 file the kept copy's 0644: the file stays, told, and
// its dry run says so alike rather than list a link the real run refuses.
TEST_F(ZembraRun, LinkLeavesAFileWhoseGrantsDifferFromTheKeptCopyAndExitsThree) {
    test::makeTree(tree.path(), {{"K/x", "same"}, {"D/x", "same"}});
    ::chmod(at("K/x").c_str(), 0644);
    ::chmod(at("D/x").c_str(), 0600);
    for (const char* way : {"--dry-run=link", "--link"}) {
        SCOPED_TRACE(way);
        const Outcome o = run({"--mode", "strict", way, "K", "--del", "D"});
        EXPECT_EQ(o.exitCode, 3);
        EXPECT_EQ(o.out, test::pairText(at("K/x"), at("D/x")) + "\r\n");
        EXPECT_EQ(o.err, "「" + at("D/x") +
                             "」を残しました: "
                             "残すコピーと所有者、グループ、アクセス権または拡張属性が違います\n");
        EXPECT_NE(test::inodeOf(at("D/x")), test::inodeOf(at("K/x")));
    }
}

// A marked directory registered again inside another marked one gives its files two entries of
// one path: the file goes once, with one line, in the dry run as in the run, in every mode.
TEST_F(ZembraRun, AFileReachedThroughTwoRegistrationsGoesOnce) {
    for (const std::string mode : {"name", "date", "strict", "content"}) {
        SCOPED_TRACE(mode);
        test::makeTree(tree.path(), {{mode + "/K/a", "same", 1600000000},
                                     {mode + "/D/s/a", "same", 1600000000}});
        const std::string kept = at(mode + "/K/a"), dropped = at(mode + "/D/s/a");
        const std::vector<std::string> args = {"--mode", mode,        mode + "/K", "--del",
                                               "--sub",  mode + "/D", "--del",     mode + "/D/s"};
        std::vector<std::string> dry = {"--dry-run"};
        dry.insert(dry.end(), args.begin(), args.end());
        const Outcome planned = run(dry);
        EXPECT_EQ(planned.exitCode, 0) << planned.err;
        EXPECT_EQ(planned.out,
                  test::pairText(kept, dropped) + "\r\n「" + dropped + "」を消去します\r\n");
        const Outcome o = run(args);
        EXPECT_EQ(o.exitCode, 0) << o.err;
        EXPECT_EQ(o.err, "");
        EXPECT_EQ(o.out,
                  test::pairText(kept, dropped) + "\r\n" + test::deletionText(dropped) + "\r\n");
        EXPECT_FALSE(test::exists(dropped));
        EXPECT_EQ(test::readFile(kept), "same");
    }
}

TEST_F(ZembraRun, TrashMovesTheDroppedCopiesToTheTrash) {
    test::makeTree(tree.path(), {{"K/x", "same"}, {"D/x", "same"}});
    test::makeDirs(scratch / "data");
    const test::ScopedEnv data("XDG_DATA_HOME", scratch / "data");
    const Outcome o = run({"--trash", "K", "--del", "D"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.out, test::pairText(at("K/x"), at("D/x")) + "\r\n" + "「" + at("D/x") +
                         "」をごみ箱へ移しました\r\n");
    EXPECT_EQ(test::readFile(scratch / "data/Trash/files/x"), "same");
    EXPECT_TRUE(test::exists(scratch / "data/Trash/info/x.trashinfo"));
}

// Where no trash can serve (root with another user's HOME), the trash's dry run tells the file
// as left, as the run does, and neither makes anything in that home.
TEST_F(ZembraRun, ADryRunOfTheTrashLeavesWhatTheRunCannotTrash) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the case is root's: run as root to make a home of another user";
    test::makeTree(tree.path(), {{"K/x", "same"}, {"D/x", "same"}});
    test::makeDirs(scratch / "home");
    ASSERT_EQ(::chown((scratch / "home").c_str(), test::kNobody, test::kNobody), 0);
    const test::ScopedEnv home("HOME", scratch / "home");
    const test::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    for (const char* way : {"--dry-run=trash", "--trash"}) {
        SCOPED_TRACE(way);
        const Outcome o = run({way, "K", "--del", "D"});
        EXPECT_EQ(o.exitCode, 3);
        EXPECT_EQ(o.out, test::pairText(at("K/x"), at("D/x")) + "\r\n");
        EXPECT_EQ(o.err, "「" + at("D/x") + "」を残しました: ごみ箱が使えません\n");
        EXPECT_TRUE(test::namesIn(scratch / "home").empty());
        EXPECT_EQ(test::readFile(at("D/x")), "same");
    }
}

TEST_F(ZembraRun, ADirThatBeginsWithADashFollowsTheDoubleDash) {
    test::makeTree(tree.path(), {{"-x/f", "1"}, {"B/f", "1"}});
    const Outcome o = run({"--del", "B", "--", "-x"});
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_EQ(o.out, test::pairText(at("B/f"), at("-x/f")) + "\r\n" +
                         test::deletionText(at("B/f")) + "\r\n");
}

} // namespace
} // namespace zembra
