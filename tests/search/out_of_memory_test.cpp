// A run that runs out of memory ends like one that meets an I/O error, before anything is
// deleted, instead of taking the process down.

#include "alloc_failure.h"
#include "error_text.h"
#include "io_error.h"
#include "run.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace zembra {
namespace {

using test::RecordingDisplay;
using test::TempDir;

// Each value stands for one display callback in which the failure is armed, so the run meets it at
// its next allocation after that call.
enum class Stage { Scan, Walk, PairLine, Record };

// Arms the allocation failure when the run reaches the stage.
class RunsOutOfMemoryAt : public RecordingDisplay {
  public:
    explicit RunsOutOfMemoryAt(Stage stage) : stage_(stage) {}

    // The base call comes first here and in the next two overrides, so that the recording is
    // finished before allocations start to fail.
    void filesFound(int count) override {
        RecordingDisplay::filesFound(count);
        if (stage_ == Stage::Scan)
            test::failAllocationsFrom(0);
    }
    void scanEnded() override {
        RecordingDisplay::scanEnded();
        if (stage_ == Stage::Walk)
            test::failAllocationsFrom(0);
    }
    void appendLine(std::string_view line) override {
        RecordingDisplay::appendLine(line);
        if (stage_ == Stage::PairLine)
            test::failAllocationsFrom(0);
    }
    // Arms at the first commit, whichever lines it is for.
    void commitLines() override {
        if (stage_ == Stage::Record)
            test::failAllocationsFrom(0);
    }

  private:
    Stage stage_;
};

TEST(OutOfMemory, EndsTheRunWithTheMemoryErrorBeforeAnythingIsDeleted) {
    const struct {
        const char* what;
        Stage stage;
    } cases[] = {{"during the scan", Stage::Scan},
                 {"when the pair walk starts", Stage::Walk},
                 {"after the first pair line", Stage::PairLine},
                 {"before the deletions", Stage::Record}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        // Strict mode pairs equal names with equal contents, so a run left alone would remove both
        // D/x and D/y; that is what gives the check on the four files its meaning.
        test::makeTree(tmp.path(),
                       {{"K/x", "same"}, {"K/y", "same"}, {"D/x", "same"}, {"D/y", "same"}});
        SearchSet set;
        set.add(tmp / "K", false, false);
        set.add(tmp / "D", true, false);
        FileTable table;
        RunsOutOfMemoryAt display(c.stage);

        // Stays 0 when the run ends without an EInOutError, which then fails the ENOMEM check.
        int code = 0;
        // Caught by hand, because the failure is still armed when the run ends and has to be
        // lifted before the test allocates again.
        try {
            searchAndRemove(set, table, CheckMode::Strict, "", display);
        } catch (const EInOutError& e) {
            code = e.code();
        }
        // Has to come before the checks: building the paths with tmp / f needs memory.
        test::stopFailingAllocations();

        EXPECT_EQ(code, ENOMEM);
        for (const char* f : {"K/x", "K/y", "D/x", "D/y"})
            EXPECT_TRUE(test::exists(tmp / f)) << f;
        EXPECT_EQ(table.FileCount(), 0) << "the table's memory is given back";
    }
}

TEST(OutOfMemory, TheMessageFollowsTheErrorTable) {
    EXPECT_EQ(errorBoxText(EInOutError(ENOMEM)), "ﾒﾓﾘが足りません.");
}

} // namespace
} // namespace zembra
