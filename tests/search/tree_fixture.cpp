/*
 * Builds real trees on disk with direct system calls, runs the scan or the whole search over them,
 * and records what a display is told. A test usually starts from a temporary directory, fills it,
 * lets the clock pass the newest change time, and only then scans, since a stat taken too soon
 * would prove nothing to the removal pass. Setup calls that fail end in an exception carrying the
 * errno text, so that a broken fixture does not look like a wrong search result. Cleanup is the
 * opposite: it removes what it can and stays silent about the rest.
 */
#include "tree_fixture.h"

#include "fs.h"
#include "grouping.h"
#include "scan.h"
#include "stat_grain.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zembra::test {

namespace {

// Reads errno itself, so call it before another failing call replaces the value.
[[noreturn]] void fail(std::string_view what, const std::string& path) {
    throw std::runtime_error(std::string(what) + " " + path + ": " + std::strerror(errno));
}

// "/t/A/x" gives "/t/A"; a bare name gives ".", the directory it is relative to.
std::string parentOf(const std::string& path) {
    auto slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

void writeAll(int fd, std::string_view bytes, const std::string& path) {
    // A write may take fewer bytes than it was offered: what was taken is cut off the front and
    // the rest offered again. An interrupted call took nothing, so it is repeated unchanged.
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("write", path);
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
}

// `flags` decides what becomes of existing contents: O_TRUNC replaces them, O_APPEND adds to them.
// Either way an existing file keeps its inode, its hard links and its mode; 0644 applies only to a
// new one.
void writeWithFlags(const std::string& path, std::string_view contents, int flags) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0644);
    if (fd < 0)
        fail("open", path);
    writeAll(fd, contents, path);
    // Some file systems report a failed write only at close, so its result counts too.
    if (::close(fd) != 0)
        fail("close", path);
}

// A directory's files come out at the place where readdir names the directory: entries b, d, a
// with x inside d give b, d/x, a.
void walk(const std::string& dir, bool sub, std::vector<std::string>& out) {
    for (const auto& name : listingOrder(dir)) {
        std::string path = dir + "/" + name;
        struct stat st {};
        // lstat does not follow links, so a link to a directory is neither entered nor able to
        // make the walk go round in circles.
        if (::lstat(path.c_str(), &st) != 0)
            fail("lstat", path);
        if (S_ISREG(st.st_mode))
            out.push_back(path);
        else if (S_ISDIR(st.st_mode) && sub)
            walk(path, sub, out);
    }
}

std::vector<std::string> entryNames(int dirFd) {
    std::vector<std::string> names;
    // closedir closes the descriptor the stream was made from, and the caller still needs dirFd.
    // The duplicate shares its read position with dirFd, so a second listing through the same
    // descriptor would start at the end; removeContents lists each descriptor it opens just once.
    int dup = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    DIR* d = dup < 0 ? nullptr : ::fdopendir(dup);
    if (d == nullptr)
        return names;
    while (const dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(d);
    return names;
}

// Removes everything below the directory, through descriptors and one directory open at a
// time, so that trees of any depth go too.
void removeContents(int rootFd) {
    // Takes over rootFd: it is closed here, on the way down or at the end, and the caller must not
    // close it again.
    int cur = rootFd;
    std::vector<std::string> down; // names from the root to `cur`
    // Without this record, a directory that cannot be removed would be entered again after each
    // return to its parent, for ever.
    std::set<ino_t> stuck;         // directories that could not be emptied
    for (;;) {
        int next = -1;
        // Deletes entries until one turns out to be a directory with contents, and enters that
        // one. The entries after it wait for the fresh listing made on return. With f, d/x and g:
        // f goes, d is entered, x goes, d is removed from above, then g goes.
        for (const auto& name : entryNames(cur)) {
            if (::unlinkat(cur, name.c_str(), 0) == 0 ||
                ::unlinkat(cur, name.c_str(), AT_REMOVEDIR) == 0)
                continue;
            // Only a real directory opens here. With O_NOFOLLOW a link that could not be unlinked
            // is not followed out of the tree.
            next = ::openat(cur, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            struct stat st {};
            if (next >= 0 && ::fstat(next, &st) == 0 && !stuck.contains(st.st_ino)) {
                down.push_back(name);
                break;
            }
            if (next >= 0)
                ::close(next);
            next = -1;
        }
        if (next >= 0) {
            ::close(cur);
            cur = next;
            continue;
        }
        // No names left means that `cur` is the root again and nothing more in it can be entered.
        if (down.empty())
            break;
        // Taken before `cur` is closed: the inode number is needed below if the directory cannot
        // be removed.
        struct stat st {};
        ::fstat(cur, &st);
        // Climbing through ".." spares keeping the parents open, so the number of descriptors does
        // not grow with the depth.
        int up = ::openat(cur, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(cur);
        if (up < 0)
            return;
        cur = up;
        // `cur` is the parent now, and the last name in `down` is the one by which the directory
        // was entered.
        if (::unlinkat(cur, down.back().c_str(), AT_REMOVEDIR) != 0)
            stuck.insert(st.st_ino);
        down.pop_back();
    }
    ::close(cur);
}

} // namespace

TempDir::TempDir()
    : TempDir([] {
          // A TMPDIR that is set but empty counts as unset.
          const char* tmp = std::getenv("TMPDIR");
          return std::string(tmp && *tmp ? tmp : "/tmp");
      }()) {}

TempDir::TempDir(const std::string& parent) {
    // mkdtemp writes the letters it chose over the X's, so afterwards `pattern` is the directory's
    // path.
    std::string pattern = parent + "/zembra-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        fail("mkdtemp", pattern);
    char resolved[PATH_MAX];
    // Links in the parent's path are resolved here because ScannedTree::relative cuts this path's
    // length off the paths the scan reports; both must have the same spelling.
    if (::realpath(pattern.c_str(), resolved) == nullptr)
        fail("realpath", pattern);
    path_ = resolved;
}

// Failures are passed over, since an exception leaving a destructor would end the test process.
TempDir::~TempDir() {
    int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0)
        removeContents(fd);
    ::rmdir(path_.c_str());
}

std::string TempDir::operator/(std::string_view relative) const {
    return path_ + "/" + std::string(relative);
}

// Each call names a single component, so no call meets the limit on path length. The returned path
// may well exceed it: 1000 levels of a ten-letter name add 11000 bytes, where Linux takes 4096 in
// one call.
std::string makeChain(const std::string& root, int depth, const std::string& component) {
    int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        fail("open", root);
    std::string path = root;
    path.reserve(root.size() + static_cast<std::size_t>(depth) * (component.size() + 1));
    for (int i = 0; i < depth; ++i) {
        // An existing level is accepted, so a second call can reuse a chain or make it deeper.
        if (::mkdirat(dir, component.c_str(), 0755) != 0 && errno != EEXIST)
            fail("mkdirat", path);
        int next =
            ::openat(dir, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(dir);
        if (next < 0)
            fail("openat", path);
        dir = next;
        path += "/" + component;
    }
    ::close(dir);
    return path;
}

void writeFileAt(const std::string& dir, int depth, const std::string& component,
                 const std::string& name, std::string_view contents) {
    int at = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The first level that does not open leaves `at` negative and ends the loop, so one check
    // below covers `dir` and every level. Depth 0 writes into `dir` itself.
    for (int i = 0; i < depth && at >= 0; ++i) {
        int next = ::openat(at, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        ::close(at);
        at = next;
    }
    if (at < 0)
        fail("open", dir);
    int fd = ::openat(at, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ::close(at);
    if (fd < 0)
        fail("openat", name);
    writeAll(fd, contents, name);
    ::close(fd);
}

void rewriteKeepingMtime(const std::string& path, std::string_view contents) {
    struct stat before {};
    if (::lstat(path.c_str(), &before) != 0)
        fail("lstat", path);
    writeWithFlags(path, contents, O_TRUNC);
    // utimensat expects the access time first, then the modification time.
    const struct timespec times[2] = {before.st_atim, before.st_mtim};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        fail("utimensat", path);
    // The change time comes from a clock that may tick only every few milliseconds: touch the
    // inode again until it shows, as it would for any rewrite a moment later.
    for (;;) {
        struct stat after {};
        if (::lstat(path.c_str(), &after) != 0)
            fail("lstat", path);
        if (after.st_ctim.tv_sec != before.st_ctim.tv_sec ||
            after.st_ctim.tv_nsec != before.st_ctim.tv_nsec)
            return;
        // Setting the mode the file already has alters nothing but the change time. The mask drops
        // the file type bits: 0100644 becomes 0644.
        if (::chmod(path.c_str(), after.st_mode & 07777) != 0)
            fail("chmod", path);
    }
}

// Files are written in the order given, so of two entries with the same path the later one's
// contents stay.
void makeTree(const std::string& root, const std::vector<FileToCreate>& files) {
    for (const auto& f : files) {
        std::string path = root + "/" + f.path;
        makeDirs(parentOf(path));
        writeFile(path, f.contents, f.mtime);
    }
}

void writeFile(const std::string& path, std::string_view contents,
               std::optional<std::int64_t> mtime) {
    writeWithFlags(path, contents, O_TRUNC);
    // Must follow the write, which sets the modification time to the present.
    if (mtime)
        setMtime(path, *mtime);
}

void appendToFile(const std::string& path, std::string_view contents) {
    writeWithFlags(path, contents, O_APPEND);
}

std::string readFile(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        fail("open", path);
    std::string out;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            fail("read", path);
        if (n == 0)
            break;
        out.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return out;
}

void setMtime(const std::string& path, std::int64_t seconds) {
    // The access time is set to the same whole second; on a link, the times are the link's own.
    struct timespec times[2] = {{static_cast<time_t>(seconds), 0},
                                {static_cast<time_t>(seconds), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
        fail("utimensat", path);
}

void makeDirs(const std::string& path) {
    std::filesystem::create_directories(path);
}

void makeSymlink(const std::string& target, const std::string& link) {
    if (::symlink(target.c_str(), link.c_str()) != 0)
        fail("symlink", link);
}

void makeFifo(const std::string& path) {
    if (::mkfifo(path.c_str(), 0644) != 0)
        fail("mkfifo", path);
}

void makeHardLink(const std::string& existing, const std::string& link) {
    if (::link(existing.c_str(), link.c_str()) != 0)
        fail("link", link);
}

void makeSocketFile(const std::string& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        fail("socket", path);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The path must fit with its closing NUL, which the copy below includes: with the 108 bytes of
    // Linux, 107 characters are the longest.
    if (path.size() >= sizeof addr.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::close(fd);
    if (rc != 0)
        fail("bind", path);
}

// A link whose target is gone exists too, because lstat looks at the link itself. Any failure of
// lstat counts as absence.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::uint64_t inodeOf(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        fail("lstat", path);
    return st.st_ino;
}

std::uint64_t bytesReadByThisProcess() {
    std::ifstream io("/proc/self/io");
    std::string key;
    std::uint64_t value = 0;
    // The file holds lines such as "rchar: 1234", read as a name and a number. Where it cannot be
    // read the result is 0.
    while (io >> key >> value)
        if (key == "rchar:")
            return value;
    return 0;
}

// Left unsorted on purpose of the order: walk, and through it discoveryOrder, passes on what
// readdir gave.
std::vector<std::string> listingOrder(const std::string& dir) {
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        fail("opendir", dir);
    std::vector<std::string> names;
    while (const dirent* e = ::readdir(d)) {
        std::string_view name = e->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(d);
    return names;
}

std::vector<std::string> discoveryOrder(const std::string& root, bool sub) {
    std::vector<std::string> out;
    walk(root, sub, out);
    return out;
}

std::vector<std::string> fullPaths(const FileTable& table) {
    std::vector<std::string> out;
    for (const auto& r : table.entries)
        out.push_back(table.FullPath(r));
    return out;
}

void settleTimes(const std::string& dir) {
    // A file made now has a change time no older than any change before it.
    const std::string probe = dir + "/.settle-" + std::to_string(::getpid());
    // Being the newest file, the probe stands for all earlier changes: once its change time is old
    // enough, theirs are too. It must lie in `dir`, as the grain belongs to the file system, and
    // it is gone before any scan can list it.
    writeFile(probe, "");
    struct stat st {};
    if (::lstat(probe.c_str(), &st) != 0)
        fail("lstat", probe);
    ::unlink(probe.c_str());
    // In nanoseconds, to match the clock: 5 s and 20 ns give 5'000'000'020.
    const std::int64_t ctime =
        static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1'000'000'000 + st.st_ctim.tv_nsec;
    while (statProvesNothing(ctime, fs::coarseClockNs()))
        fs::sleepMs(1);
}

void scanSlots(FileTable& table, const std::vector<Slot>& slots, Display& display) {
    // The wait speaks for the first slot's file system; slots on another one need a settleTimes
    // call of their own.
    if (!slots.empty())
        settleTimes(slots.front().dir);
    for (const auto& s : slots)
        ScanDir(table, {.slot = {s.dir, s.del, s.sub}, .display = display});
    // Ordering gets a display of its own, so `display` hears of the scans alone.
    byName().order(table, NullDisplay());
}

void scanSlots(FileTable& table, const std::vector<Slot>& slots) {
    NullDisplay display;
    scanSlots(table, slots, display);
}

PassSummary searchAndRemove(FileTable& table, const std::vector<Slot>& slots,
                            const RunOptions& options, Display& display,
                            const std::function<void()>& afterScan) {
    SearchSet set;
    for (const Slot& s : slots)
        set.add(s.dir, s.del, s.sub);
    if (!slots.empty())
        settleTimes(slots.front().dir);
    // Passes the display calls on and adds the action at the end of the scan. The display is told
    // first, so "scan ended" is recorded before the action's change happens.
    struct AfterScan : ForwardingDisplay {
        AfterScan(Display& next, const std::function<void()>& act)
            : ForwardingDisplay(next), act_(act) {}
        void scanEnded() override {
            ForwardingDisplay::scanEnded();
            // Calling an empty std::function would throw, and `afterScan` is empty by default.
            if (act_)
                act_();
        }
        const std::function<void()>& act_;
    } watching(display, afterScan);
    return zembra::searchAndRemove(set, table, options, "", watching);
}

ScannedTree::ScannedTree(const std::vector<FileToCreate>& files,
                         const std::vector<std::string>& delSlots) {
    makeTree(tmp.path(), files);
    for (const auto& f : files) {
        // "A/x/y" gives "A". Every path needs such a directory in front, since its first component
        // is scanned as a slot.
        std::string top = f.path.substr(0, f.path.find('/'));
        auto same = [&](const Slot& s) { return s.dir == tmp / top; };
        // A slot is registered at its first mention: A/1, B/2, A/3 give the slots A and B.
        if (std::none_of(registered.begin(), registered.end(), same)) {
            bool del = std::find(delSlots.begin(), delSlots.end(), top) != delSlots.end();
            registered.push_back({tmp / top, del, true});
        }
    }
    scanSlots(table, registered);
}

std::string ScannedTree::relative(int index) const {
    // The extra 1 drops the slash after the root: "/tmp/t/A/x" becomes "A/x". `index` is a
    // position in the table's present order.
    return table.FullPath(table[index]).substr(tmp.path().size() + 1);
}

std::vector<PathPair> pairPaths(const ScannedTree& tree, const std::vector<Pair>& pairs) {
    std::vector<PathPair> out;
    for (const auto& p : pairs)
        out.emplace_back(tree.relative(p.base), tree.relative(p.partner));
    return out;
}

std::vector<std::string> pairLines(const ScannedTree& tree, const std::vector<PathPair>& pairs) {
    std::vector<std::string> out;
    for (const auto& [a, b] : pairs)
        out.push_back(pairText(tree / a, tree / b));
    return out;
}

std::vector<PathPair> pairsOfEqualContents(const std::vector<FileToCreate>& files,
                                           const std::vector<bool>& changed) {
    // `changed` may be shorter than `files`, or empty; files beyond its end count as unchanged.
    const auto isChanged = [&changed](std::size_t i) { return i < changed.size() && changed[i]; };
    std::vector<PathPair> pairs;
    // Written as base + 1 because size() - 1 would wrap round for an empty list.
    for (std::size_t base = 0; base + 1 < files.size(); ++base) {
        // Stops at the first match, so contents x, y, x, x give the pairs (0,2) and (2,3), but not
        // (0,3). A changed base never enters this loop.
        for (std::size_t c = base + 1; c < files.size() && !isChanged(base); ++c)
            if (!isChanged(c) && files[c].contents == files[base].contents) {
                pairs.emplace_back(files[base].path, files[c].path);
                break;
            }
    }
    return pairs;
}

// Like most overrides below, fills its own list for simple checks and `events` for checks of the
// order between different outputs.
void RecordingDisplay::filesFound(int count) {
    found.push_back(count);
    events.push_back("found " + std::to_string(count));
}

void RecordingDisplay::scanEnded() {
    ++scanEnds;
    events.emplace_back("scan ended");
}

int exitCodeInChild(const std::function<int()>& body) {
    const pid_t pid = ::fork();
    if (pid < 0)
        throw std::runtime_error(std::string("fork: ") + std::strerror(errno));
    // The child leaves through _exit, so neither the caller's destructors nor exit handlers run in
    // it: a TempDir of the test stays in place for the parent, and buffered output is not written
    // twice.
    if (pid == 0) {
        // Stays 3 when `body` throws, as the assignment is then never reached.
        int code = 3;
        try {
            code = body();
        } catch (...) {
        }
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A child ended by a signal is reported as a shell would: signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

void RecordingDisplay::appendLine(std::string_view line) {
    lines.emplace_back(line);
    events.push_back("line " + std::string(line));
}

void RecordingDisplay::setCounter(int k, int n) {
    counters.push_back(std::to_string(k) + "/" + std::to_string(n));
    events.push_back("counter " + counters.back());
}

void RecordingDisplay::setProgressRange(int minimum, int maximum) {
    ranges.emplace_back(minimum, maximum);
    events.push_back("range " + std::to_string(minimum) + " " + std::to_string(maximum));
}

void RecordingDisplay::setProgress(int position) {
    progress.push_back(position);
    events.push_back("progress " + std::to_string(position));
}

void RecordingDisplay::repaint() {
    ++repaints;
    events.emplace_back("repaint");
}

void RecordingDisplay::removalSkipped(const FileTable& table, int entry, const RemovalSkip& why) {
    // The path is looked up now, while `entry` is valid; the table may be reordered later.
    skips.push_back(table.FullPath(table[entry]) + " " + skipText(why));
    events.push_back("skipped " + skips.back());
}

void RecordingDisplay::waitingForLock(bool waiting) {
    // Recorded in `events` alone; there is no separate list for it.
    events.emplace_back(waiting ? "waiting for the lock" : "no longer waiting");
}

namespace {

std::string reasonText(const RemovalSkip& why) {
    using R = RemovalSkip::Reason;
    // Without a default label, a compiler that warns of unhandled enumerators points here when
    // Reason gains one. Only NoLock and Failed carry an errno.
    switch (why.reason) {
    case R::Changed:
        return "Changed";
    case R::Vanished:
        return "Vanished";
    case R::NoKeptCopy:
        return "NoKeptCopy";
    case R::Unproven:
        return "Unproven";
    case R::NoTrash:
        return "NoTrash";
    case R::NoLock:
        return "NoLock " + std::to_string(why.error);
    case R::NotOnRecord:
        return "NotOnRecord";
    case R::GrantsDiffer:
        return "GrantsDiffer";
    case R::OutsideNames:
        return "OutsideNames";
    case R::Failed:
        return "Failed " + std::to_string(why.error);
    }
    return "?";
}

} // namespace

std::string skipText(const RemovalSkip& why) {
    const std::string reason = reasonText(why);
    // An errno of 13 and a file left at /t/x give "Failed 13 stayed at /t/x".
    return why.stayedAt.empty() ? reason : reason + " stayed at " + why.stayedAt;
}

void RecordingDisplay::leftoverFound(std::string_view path) {
    // Kept out of `events`, so leftovers do not disturb a comparison of the whole sequence.
    leftovers.emplace_back(path);
}

} // namespace zembra::test
