#pragma once

// Real trees in fresh temporary directories, and a display that records what the search
// told it. Every test of the search builds its case from these.

#include "display.h"
#include "file_table.h"
#include "pair_walk.h"
#include "run.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zembra::test {

// A file to create in a test tree: its path relative to the root (parents are created), its
// contents, and the modification time in seconds since the epoch when the case cares about it.
struct FileToCreate {
    std::string path;
    std::string contents;
    std::optional<std::int64_t> mtime = std::nullopt;
};

// A fresh directory under $TMPDIR (or /tmp), removed with everything in it afterwards.
class TempDir {
  public:
    TempDir();
    // A fresh directory below `parent` instead.
    explicit TempDir(const std::string& parent);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // Physical absolute path: what the scan reports as the base of the root.
    const std::string& path() const { return path_; }
    std::string operator/(std::string_view relative) const;

  private:
    std::string path_;
};

void makeTree(const std::string& root, const std::vector<FileToCreate>& files);
// Waits until the files changed so far on the file system of `dir` have change times older
// than the grain of their time stamps, as a tree is that was not changed in the instant
// before its scan: a stat taken sooner proves nothing (stat_grain.h), and the removal pass
// leaves such files. Waits for the clock, a few milliseconds on a file system with
// nanosecond times (two seconds on one with whole seconds), never on a guess.
void settleTimes(const std::string& dir);
// Makes `depth` nested directories named `component` below `root`, through descriptors so
// that any depth works; returns the deepest one's path.
std::string makeChain(const std::string& root, int depth, const std::string& component);
// Writes `name` into the directory `depth` levels of `component` below `dir`, at any depth.
void writeFileAt(const std::string& dir, int depth, const std::string& component,
                 const std::string& name, std::string_view contents);
// Rewrites a file in place and puts its access and modification times back, as `touch -r`
// would: only the change time tells.
void rewriteKeepingMtime(const std::string& path, std::string_view contents);
void writeFile(const std::string& path, std::string_view contents,
               std::optional<std::int64_t> mtime = std::nullopt);
void appendToFile(const std::string& path, std::string_view contents);
std::string readFile(const std::string& path);
void setMtime(const std::string& path, std::int64_t seconds);
void makeDirs(const std::string& path);
void makeSymlink(const std::string& target, const std::string& link);
void makeFifo(const std::string& path);
void makeHardLink(const std::string& existing, const std::string& link);
// Binds a Unix domain socket at `path` and closes it, leaving the socket file behind.
void makeSocketFile(const std::string& path);
bool exists(const std::string& path);
bool isRegularFile(const std::string& path);
std::uint64_t inodeOf(const std::string& path);
// Bytes this process has read so far, all its threads together (read calls, cache or disk).
std::uint64_t bytesReadByThisProcess();

// Runs `body` in a forked child and returns its exit code (an exception in it gives 3).
// For cases that change what the process is (its user, its mounts, a seccomp filter):
// the test process itself stays as it was. By convention 77 means "cannot be done here".
int exitCodeInChild(const std::function<int()>& body);
inline constexpr int kCannotHere = 77;

// The entries of a directory other than "." and "..", in the order readdir gives them.
std::vector<std::string> listingOrder(const std::string& dir);

// Full paths of the regular files below `root`, in depth-first readdir order: the order
// in which a scan with subdirectories discovers them. Links and other types are skipped.
std::vector<std::string> discoveryOrder(const std::string& root, bool sub);

// The scanned table's full paths in table order.
std::vector<std::string> fullPaths(const FileTable& table);

// Scans each directory as one slot, in the order given, then puts the table in order.
struct Slot {
    std::string dir;
    bool del = false;
    bool sub = false;
};
void scanSlots(FileTable& table, const std::vector<Slot>& slots, Display& display);
void scanSlots(FileTable& table, const std::vector<Slot>& slots);

// The search and its removals as the front ends run them (searchAndRemove, run.h) over
// `slots`: the table scanned afresh and put in the mode's order. `afterScan`, when given, runs
// once the scan has ended and before anything is compared: a change the scan did not see.
PassSummary searchAndRemove(FileTable& table, const std::vector<Slot>& scanned,
                            const RunOptions& options, Display& display,
                            const std::function<void()>& afterScan = {});

// A tree whose top-level directories are scanned as slots, with subdirectories, in the
// order in which `files` first names them; `delSlots` names the slots with the delete flag.
// The table is in file-name order afterwards.
struct ScannedTree {
    explicit ScannedTree(const std::vector<FileToCreate>& files,
                         const std::vector<std::string>& delSlots = {});
    TempDir tmp;
    FileTable table;
    std::vector<Slot> registered; // its slots, in scan order

    std::string operator/(std::string_view relative) const { return tmp / relative; }
    // searchAndRemove over the tree's slots.
    PassSummary searchAndRemove(const RunOptions& options, Display& display,
                                const std::function<void()>& afterScan = {}) {
        return test::searchAndRemove(table, registered, options, display, afterScan);
    }
    // An entry's full path relative to the tree's root.
    std::string relative(int index) const;
};

// Pairs by the paths of their entries relative to a tree's root.
using PathPair = std::pair<std::string, std::string>;
std::vector<PathPair> pairPaths(const ScannedTree& tree, const std::vector<Pair>& pairs);
// The report's lines of those pairs.
std::vector<std::string> pairLines(const ScannedTree& tree, const std::vector<PathPair>& pairs);
// The pairs of a walk that compares contents, stated over them: of `files` in table order,
// every file is a base once and pairs with the first later file of equal contents. A file
// marked in `changed` (changed since the scan) pairs with nothing.
std::vector<PathPair> pairsOfEqualContents(const std::vector<FileToCreate>& files,
                                           const std::vector<bool>& changed = {});

inline std::string pairText(std::string_view a, std::string_view b) {
    return "「" + std::string(a) + "」と「" + std::string(b) + "」が同じです";
}
inline std::string deletionText(std::string_view a) {
    return "「" + std::string(a) + "」を消去しました";
}

// Records every output of the search, in separate lists and as one sequence of events
// ("found N", "scan ended", "line T", "counter K/N", "range MIN MAX", "progress N",
// "repaint"). The texts the window makes of these facts are the window tests' matter.
class RecordingDisplay : public Display {
  public:
    std::vector<int> found; // each count of files found the scan reported
    int scanEnds = 0;
    std::vector<std::string> lines, counters, events; // counters as "K/N"
    std::vector<std::pair<int, int>> ranges;
    std::vector<int> progress;
    int repaints = 0;

    // The latest value of an output; empty, or -1, when the search never set it.
    int lastFound() const { return found.empty() ? -1 : found.back(); }
    std::string lastCounter() const { return counters.empty() ? "" : counters.back(); }
    int lastProgress() const { return progress.empty() ? -1 : progress.back(); }

    void filesFound(int count) override;
    void scanEnded() override;
    void appendLine(std::string_view line) override;
    void setCounter(int k, int n) override;
    void setProgressRange(int minimum, int maximum) override;
    void setProgress(int position) override;
    void repaint() override;

    // Each planned removal that did not happen: "PATH REASON" (see skipText), in order.
    std::vector<std::string> skips;
    void removalSkipped(const FileTable& table, int entry, const RemovalSkip& why) override;
    void waitingForLock(bool waiting) override;

    // The paths of the temporary names of ended runs that the scan met, in order.
    std::vector<std::string> leftovers;
    void leftoverFound(std::string_view path) override;
};

// "Changed", "Vanished", ..., "Failed N" with N the errno; where the way back failed, "stayed
// at T" follows with T where the file is.
std::string skipText(const RemovalSkip& why);

} // namespace zembra::test
