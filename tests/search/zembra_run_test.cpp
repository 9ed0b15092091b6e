// The headless runner, run as a separate process the way scripts and benchmarks run it.

#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <stdexcept>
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
enum class Stdout { File, DevFull, Closed };

struct RunOptions {
    Stdout stdoutTo = Stdout::File;
    // A file-size limit for the process: writes beyond it fail with EFBIG.
    std::optional<rlim_t> maxFileSize;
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
    } else {
        const char* to = opt.stdoutTo == Stdout::DevFull ? "/dev/full" : outPath.c_str();
        ::dup2(::open(to, O_WRONLY | O_CREAT | O_TRUNC, 0644), 1);
    }
    if (opt.maxFileSize) {
        const rlimit limit{*opt.maxFileSize, *opt.maxFileSize};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_IGN); // stays ignored across exec: a write past the limit fails
    }
    if (::chdir(cwd.c_str()) == 0)
        ::execv(binary.c_str(), argv.data());
    ::_exit(127);
}

// Runs zembra-run with `args` in the directory `cwd`, standard output and standard error
// going to files in `scratch`.
Outcome runZembra(const std::vector<std::string>& args, const std::string& cwd,
                  const TempDir& scratch, const RunOptions& opt = {}) {
    const std::string binary = runnerBinary();
    const std::string outPath = scratch / "stdout";
    const std::string errPath = scratch / "stderr";
    test::writeFile(outPath, "");
    pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    if (pid == 0)
        execRunner(binary, args, cwd, outPath, errPath, opt);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    Outcome o;
    o.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    o.out = test::readFile(outPath);
    o.err = test::readFile(errPath);
    return o;
}

class ZembraRun : public ::testing::Test {
  protected:
    TempDir tree;    // the directories searched, and the runner's working directory
    TempDir scratch; // captured output, outside the searched tree

    Outcome run(const std::vector<std::string>& args, const RunOptions& opt = {}) {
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
    "usage: zembra-run [--mode name|date|strict|content] [--stats] { [--del] [--sub] DIR }...\n";

TEST_F(ZembraRun, UserErrorsPrintTheirMessageAndExitTwo) {
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* message;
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
        {"an unknown option", {"--fast", "A"}, kUsage},
        {"--mode without its value", {"A", "--mode"}, kUsage},
        {"--del with no DIR after it", {"A", "--del"}, kUsage},
        {"--sub with no DIR after it", {"A", "--sub"}, kUsage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto o = run(c.args);
        EXPECT_EQ(o.exitCode, 2);
        EXPECT_EQ(o.out, "");
        EXPECT_EQ(o.err, c.message);
    }
    seventeen.pop_back();
    EXPECT_EQ(run(seventeen).exitCode, 0) << "sixteen DIRs are allowed";
}

TEST_F(ZembraRun, HelpAndVersionGoToStandardOutputAndExitZero) {
    auto help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.starts_with(kUsage));
    EXPECT_NE(help.out.find("--del"), std::string::npos);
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

// Room for the pair lines and one deletion line: the second deletion line cannot be
// written, so the third file is not deleted.
TEST_F(ZembraRun, EachDeletionLineIsOnRecordBeforeTheNextDeletion) {
    test::makeTree(
        tree.path(),
        {{"K/x", "1"}, {"K/y", "2"}, {"K/z", "3"}, {"D/x", "1"}, {"D/y", "2"}, {"D/z", "3"}});
    std::string pairs;
    for (const char* n : {"x", "y", "z"})
        pairs += test::pairText(at(std::string("K/") + n), at(std::string("D/") + n)) + "\r\n";
    const std::string first = test::deletionText(at("D/x")) + "\r\n";

    RunOptions opt;
    opt.maxFileSize = pairs.size() + first.size();
    auto o = run({"K", "--del", "D"}, opt);

    EXPECT_EQ(o.exitCode, 1);
    EXPECT_EQ(o.out, pairs + first);
    EXPECT_EQ(o.err, "I/O ｴﾗｰ (27).\n");
    EXPECT_FALSE(test::exists(at("D/x")));
    EXPECT_FALSE(test::exists(at("D/y"))) << "deleted, its line refused";
    EXPECT_TRUE(test::exists(at("D/z"))) << "no deletion after a line that was refused";
}

} // namespace
} // namespace zembra
