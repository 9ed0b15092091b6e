// The headless runner, run as a separate process the way scripts and benchmarks run it.

#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zembra {
namespace {

using test::TempDir;

struct Outcome {
    int exitCode = -1;
    std::string out, err;
};

// Runs zembra-run with `args` in the directory `cwd`, standard output and standard error
// going to files in `scratch`.
Outcome runZembra(const std::vector<std::string>& args, const std::string& cwd,
                  const TempDir& scratch) {
    const char* binary = std::getenv("ZEMBRA_RUN");
    if (binary == nullptr || *binary == '\0')
        throw std::runtime_error("ZEMBRA_RUN is not set");
    const std::string outPath = scratch / "stdout";
    const std::string errPath = scratch / "stderr";

    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary));
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    pid_t pid = 0;
    int rc = posix_spawn(&pid, binary, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error(std::string("posix_spawn ") + binary + ": " + std::strerror(rc));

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

    Outcome run(const std::vector<std::string>& args) {
        return runZembra(args, tree.path(), scratch);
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
    // Same contents, different times.
    const Case cases[] = {
        {{}, "files=2 pairs=1 deleted=0\n"},
        {{"--mode", "name"}, "files=2 pairs=1 deleted=0\n"},
        {{"--mode", "date"}, "files=2 pairs=0 deleted=0\n"},
        {{"--mode", "strict"}, "files=2 pairs=1 deleted=0\n"},
    };
    test::makeTree(tree.path(), {{"A/x", "same", 1700000000}, {"B/x", "same", 1700000100}});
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
    EXPECT_EQ(o.err, "ﾌｧｲﾙが見つかりません.\n");
    EXPECT_TRUE(test::exists(at("A/x")));
}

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

} // namespace
} // namespace zembra
