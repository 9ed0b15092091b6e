// make-tree: writes a seeded, deterministic tree of test files for the benchmarks.
//
// The same options and seed give the same directories, names, sizes, contents and modification
// times. Every random draw comes from our own generator, with no floating-point library call, so
// the tree depends neither on the standard library's distributions nor on its maths.

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using u64 = std::uint64_t;

constexpr u64 KiB = 1024;
constexpr u64 MiB = 1024 * KiB;

struct Options {
    u64 files = 10000;
    u64 dirs = 0; // 0: one directory per 40 files
    int depth = 4;
    double dupShare = 0.12;       // files in groups of same-name, byte-identical copies
    double diffShare = 0.08;      // files in groups of same-name files with other contents
    double lastByteShare = 0.5;   // of the latter: same size, only the last byte differs
    std::optional<u64> casePairs; // default: one pair per 2,000 files, at least 3
    double emptyShare = 0.01;
    double bigShare = 0.0005; // files of bigMin..bigMax, the rest are 1..smallMax
    u64 smallMax = 64 * KiB;
    u64 bigMin = 1 * MiB;
    u64 bigMax = 32 * MiB;
    u64 oneNameSize = 0; // > 0: every file is data.bin of this size, see runOneName
    u64 seed = 1;
    bool dryRun = false;
    std::string out;
};

// --- random numbers -------------------------------------------------------------------------

u64 splitmix(u64& state) {
    u64 z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

class Rng {
  public:
    explicit Rng(u64 seed) : state_(seed) {}
    u64 next() { return splitmix(state_); }
    // Uniform in [0, n) by the multiply-shift method (its tiny bias does not matter here).
    u64 below(u64 n) {
        return static_cast<u64>((static_cast<unsigned __int128>(next()) * n) >> 64);
    }
    u64 between(u64 lo, u64 hi) { return lo + below(hi - lo + 1); }
    // True with probability `p`, decided on a 2^32 grid so it stays integer-exact.
    bool chance(double p) { return (next() >> 32) < static_cast<u64>(p * 4294967296.0); }

  private:
    u64 state_;
};

// Log-uniform by octave over [lo, hi): pick a power of two in range, then a value within that
// octave. Small files dominate, as on real disks, and no floating-point function is involved.
u64 logUniform(Rng& rng, u64 lo, u64 hi) {
    lo = std::max<u64>(lo, 1);
    hi = std::max(hi, lo + 1);
    int loBit = 63 - __builtin_clzll(lo);
    int hiBit = 63 - __builtin_clzll(hi - 1);
    int bit = loBit + static_cast<int>(rng.below(static_cast<u64>(hiBit - loBit + 1)));
    u64 from = std::max(lo, u64{1} << bit);
    u64 to = std::min(hi - 1, (u64{1} << bit) * 2 - 1);
    return rng.between(from, to);
}

// --- the plan ---------------------------------------------------------------------------------

struct Dir {
    std::string path; // relative to the tree root, "" for the root itself
    int depth = 0;
};

struct FileSpec {
    std::size_t dir = 0;
    std::string name;
    u64 size = 0;
    u64 contentSeed = 0;
    std::uint16_t tailXor = 0; // flips bits of the last two bytes: same size, other contents
    std::int64_t mtime = 0;
};

struct Counts {
    u64 dupGroups = 0, dupFiles = 0;
    u64 diffGroups = 0, diffFiles = 0, lastByteFiles = 0;
    u64 casePairs = 0, bigFiles = 0, emptyFiles = 0;
};

struct Plan {
    std::vector<Dir> dirs;
    std::vector<FileSpec> files;
    Counts counts;
};

constexpr std::array<std::string_view, 24> kSyllables = {
    "ka", "ri", "mo", "ta", "ne", "su", "lo", "pi", "ve", "da", "zu", "ho",
    "an", "el", "or", "im", "qu", "st", "ba", "fe", "ni", "xo", "ya", "wu"};
constexpr std::array<std::string_view, 16> kExtensions = {
    ".txt", ".jpg", ".png",  ".pdf", ".doc",  ".c",   ".h",   ".mp3",
    ".dat", ".log", ".json", ".xml", ".html", ".bin", ".csv", ""};
// A few names carry UTF-8, including half-width katakana, since names are compared as bytes.
constexpr std::array<std::string_view, 5> kWideWords = {"写真", "資料", "ﾃﾞｰﾀ", "café", "メモ"};

std::string base36(u64 v) {
    std::string s;
    do {
        s.push_back("0123456789abcdefghijklmnopqrstuvwxyz"[v % 36]);
        v /= 36;
    } while (v != 0);
    std::reverse(s.begin(), s.end());
    return s;
}

// Lower-case only, and unique through the serial number, so a letter-case variant of one name
// never meets another name of the tree.
std::string makeName(Rng& rng, u64 serial) {
    std::string name;
    if (rng.chance(0.02)) {
        name = kWideWords[rng.below(kWideWords.size())];
    } else {
        for (u64 n = rng.between(2, 4); n > 0; --n) {
            name += kSyllables[rng.below(kSyllables.size())];
        }
    }
    name += rng.chance(0.5) ? "_" : "-";
    name += base36(serial);
    name += kExtensions[rng.below(kExtensions.size())];
    return name;
}

// Fan-out b with b + b^2 + ... + b^depth >= dirs, so the directories fill `depth` levels.
double fanOut(u64 dirs, int depth) {
    double b = 1.0;
    auto total = [depth](double f) {
        double sum = 0, level = 1;
        for (int d = 0; d < depth; ++d) {
            sum += (level *= f);
        }
        return sum;
    };
    while (total(b) < static_cast<double>(dirs)) {
        b += 0.05;
    }
    return b;
}

// Breadth-first: each directory above the last level gets about `b` subdirectories (half to
// one and a half times), until the count is reached.
std::vector<Dir> planDirs(Rng& rng, u64 count, int depth) {
    std::vector<Dir> dirs{Dir{}};
    double b = fanOut(count, depth);
    u64 lo = std::max<u64>(1, static_cast<u64>(b * 0.5));
    u64 hi = std::max<u64>(lo, static_cast<u64>(b * 1.5 + 0.5));
    std::size_t parent = 0;
    while (dirs.size() <= count) {
        if (parent == dirs.size()) {
            parent = rng.below(dirs.size()); // only when the levels ran out early
        }
        if (dirs[parent].depth >= depth) {
            ++parent;
            continue;
        }
        for (u64 n = rng.between(lo, hi); n > 0 && dirs.size() <= count; --n) {
            Dir child;
            std::string_view sep = dirs[parent].path.empty() ? "" : "/";
            child.path = dirs[parent].path + std::string(sep) + "d" + base36(dirs.size()) + "_" +
                         std::string(kSyllables[rng.below(kSyllables.size())]);
            child.depth = dirs[parent].depth + 1;
            dirs.push_back(std::move(child));
        }
        ++parent;
    }
    return dirs;
}

// Picks directories with uneven weights, so some hold many files and some few.
class DirPicker {
  public:
    DirPicker(Rng& rng, std::size_t count) {
        u64 sum = 0;
        for (std::size_t i = 0; i < count; ++i) {
            sum += rng.between(30, 170);
            cumulative_.push_back(sum);
        }
    }
    std::size_t pick(Rng& rng) const {
        u64 r = rng.below(cumulative_.back());
        return static_cast<std::size_t>(
            std::upper_bound(cumulative_.begin(), cumulative_.end(), r) - cumulative_.begin());
    }
    // Distinct from every directory in `taken`; callers keep groups no larger than the tree.
    std::size_t pickOther(Rng& rng, const std::vector<std::size_t>& taken) const {
        auto isTaken = [&taken](std::size_t d) {
            return std::find(taken.begin(), taken.end(), d) != taken.end();
        };
        std::size_t d = pick(rng);
        for (int tries = 0; tries < 64 && isTaken(d); ++tries) {
            d = pick(rng);
        }
        while (isTaken(d)) {
            d = (d + 1) % cumulative_.size();
        }
        return d;
    }

  private:
    std::vector<u64> cumulative_;
};

struct Planner {
    const Options& opt;
    Rng rng;
    DirPicker picker;
    Plan plan;
    u64 serial = 0;

    Planner(const Options& o, std::vector<Dir> dirs)
        : opt(o), rng(o.seed ^ 0x5eedf11e5ULL), picker(rng, dirs.size()) {
        plan.dirs = std::move(dirs);
    }

    u64 drawSize(u64 min) {
        u64 size = 0;
        if (opt.bigShare > 0 && rng.chance(opt.bigShare)) {
            size = logUniform(rng, opt.bigMin, opt.bigMax);
        } else if (!rng.chance(opt.emptyShare)) {
            size = logUniform(rng, 1, opt.smallMax);
        }
        return std::max(size, min);
    }
    // 2010-01-01 plus up to about 14 years, on even seconds.
    std::int64_t drawTime() {
        return 1262304000 + static_cast<std::int64_t>(rng.below(220000000)) * 2;
    }

    FileSpec fresh(std::string name, u64 minSize) {
        FileSpec f;
        f.name = std::move(name);
        f.size = drawSize(minSize);
        f.contentSeed = rng.next();
        f.mtime = drawTime();
        return f;
    }

    u64 groupSize(double pTwo, u64 left) {
        u64 n = rng.chance(pTwo) ? 2 : rng.between(3, rng.chance(0.7) ? 3 : 6);
        return std::min({n, left, static_cast<u64>(plan.dirs.size())});
    }

    void place(std::vector<FileSpec> group) {
        std::vector<std::size_t> taken;
        for (FileSpec& f : group) {
            f.dir = picker.pickOther(rng, taken);
            taken.push_back(f.dir);
            plan.files.push_back(std::move(f));
        }
    }

    // Copies keep the original's time three times in four, as a copy that keeps times would.
    void addDupGroup(u64 n) {
        FileSpec first = fresh(makeName(rng, serial++), 0);
        std::vector<FileSpec> group(n, first);
        for (std::size_t i = 1; i < group.size(); ++i) {
            if (!rng.chance(0.75)) {
                group[i].mtime = drawTime();
            }
        }
        plan.counts.dupGroups++;
        plan.counts.dupFiles += n;
        place(std::move(group));
    }

    void addDiffGroup(u64 n) {
        std::string name = makeName(rng, serial++);
        FileSpec first = fresh(name, 1);
        std::vector<FileSpec> group{first};
        for (u64 i = 1; i < n; ++i) {
            if (rng.chance(opt.lastByteShare)) {
                FileSpec f = first;
                f.tailXor = static_cast<std::uint16_t>(i);
                f.mtime = drawTime();
                group.push_back(std::move(f));
                plan.counts.lastByteFiles++;
            } else {
                group.push_back(fresh(name, 0));
            }
        }
        plan.counts.diffGroups++;
        plan.counts.diffFiles += n;
        place(std::move(group));
    }

    // Same contents, names equal but for letter case: the byte order keeps them apart.
    void addCasePair() {
        FileSpec lower = fresh(makeName(rng, serial++), 0);
        FileSpec upper = lower;
        for (char& c : upper.name) {
            if (c >= 'a' && c <= 'z' && rng.chance(0.5)) {
                c = static_cast<char>(c - 'a' + 'A');
            }
        }
        if (upper.name == lower.name) {
            upper.name[0] =
                static_cast<char>(std::toupper(static_cast<unsigned char>(upper.name[0])));
        }
        if (upper.name == lower.name) { // a name with no Latin letter up front
            upper.name = "X" + upper.name;
            lower.name = "x" + lower.name;
        }
        plan.counts.casePairs++;
        lower.dir = picker.pick(rng);
        upper.dir = rng.chance(0.5) ? lower.dir : picker.pick(rng);
        plan.files.push_back(std::move(lower));
        plan.files.push_back(std::move(upper));
    }

    // One same-name group as large as the tree: every file is data.bin, of one size, alone in its
    // directory, and differs from all others in its last two bytes only. Comparing such a group
    // pair by pair reads each file once per other file; this preset shows whether a run does.
    Plan runOneName() {
        FileSpec base;
        base.name = "data.bin";
        base.size = opt.oneNameSize;
        base.contentSeed = rng.next();
        for (u64 i = 0; i < opt.files; ++i) {
            FileSpec f = base;
            f.dir = static_cast<std::size_t>(i + 1); // below the root, one each
            f.tailXor = static_cast<std::uint16_t>(i);
            f.mtime = drawTime();
            plan.files.push_back(std::move(f));
        }
        plan.counts.diffGroups = 1;
        plan.counts.diffFiles = opt.files;
        return finish();
    }

    Plan run() {
        if (opt.oneNameSize > 0) {
            return runOneName();
        }
        u64 total = opt.files;
        u64 pairs = opt.casePairs.value_or(std::max<u64>(3, total / 2000));
        pairs = std::min(pairs, total / 2);
        for (u64 i = 0; i < pairs; ++i) {
            addCasePair();
        }
        auto room = [&] { return total - std::min<u64>(total, plan.files.size()); };
        u64 dupTarget =
            std::min(room(), static_cast<u64>(opt.dupShare * static_cast<double>(total)));
        for (u64 made = 0; made + 2 <= dupTarget;) {
            u64 n = groupSize(0.7, dupTarget - made);
            addDupGroup(n);
            made += n;
        }
        u64 diffTarget =
            std::min(room(), static_cast<u64>(opt.diffShare * static_cast<double>(total)));
        for (u64 made = 0; made + 2 <= diffTarget;) {
            u64 n = groupSize(0.8, diffTarget - made);
            addDiffGroup(n);
            made += n;
        }
        while (room() > 0) {
            FileSpec f = fresh(makeName(rng, serial++), 0);
            f.dir = picker.pick(rng);
            plan.files.push_back(std::move(f));
        }
        return finish();
    }

    Plan finish() {
        // Written directory by directory; within one, in plan order.
        std::stable_sort(plan.files.begin(), plan.files.end(),
                         [](const FileSpec& a, const FileSpec& b) { return a.dir < b.dir; });
        for (const FileSpec& f : plan.files) {
            plan.counts.bigFiles += f.size >= opt.bigMin ? 1 : 0;
            plan.counts.emptyFiles += f.size == 0 ? 1 : 0;
        }
        return std::move(plan);
    }
};

// --- writing ----------------------------------------------------------------------------------

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Contents come from a fast generator, continued across the chunks of one file, so a file of
// any size is written from one reused buffer.
class Writer {
  public:
    explicit Writer(std::size_t chunk) : buffer_(chunk / 8) {}

    void write(int dirFd, const FileSpec& f, const std::string& where) {
        int fd = ::openat(dirFd, f.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) {
            fail("create " + where + "/" + f.name);
        }
        u64 state = f.contentSeed;
        u64 left = f.size;
        while (left > 0) {
            std::size_t n = static_cast<std::size_t>(std::min<u64>(left, chunkBytes()));
            fill(state, n);
            auto* bytes = reinterpret_cast<unsigned char*>(buffer_.data());
            flipTail(f, f.size - left, bytes, n);
            writeAll(fd, bytes, n, where + "/" + f.name);
            left -= n;
        }
        std::array<timespec, 2> times{timespec{f.mtime, 0}, timespec{f.mtime, 0}};
        if (::futimens(fd, times.data()) != 0) {
            fail("set time of " + where + "/" + f.name);
        }
        ::close(fd);
    }

  private:
    std::size_t chunkBytes() const { return buffer_.size() * 8; }

    // The last two bytes may straddle two chunks; each chunk flips those it holds.
    static void flipTail(const FileSpec& f, u64 offset, unsigned char* bytes, std::size_t n) {
        for (u64 k = 0; k < 2 && k < f.size; ++k) {
            u64 at = f.size - 1 - k;
            if (at >= offset && at < offset + n) {
                bytes[at - offset] ^= static_cast<unsigned char>(f.tailXor >> (8 * k));
            }
        }
    }

    void fill(u64& state, std::size_t n) {
        std::size_t words = (n + 7) / 8;
        for (std::size_t i = 0; i < words; ++i) {
            buffer_[i] = splitmix(state);
        }
    }
    static void writeAll(int fd, const unsigned char* p, std::size_t n, const std::string& path) {
        while (n > 0) {
            ssize_t w = ::write(fd, p, n);
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                fail("write " + path);
            }
            p += w;
            n -= static_cast<std::size_t>(w);
        }
    }

    std::vector<u64> buffer_;
};

// An existing directory is used only when empty: a tree mixed with an older one would not be
// the tree its seed describes.
void makeRoot(const std::string& out) {
    std::error_code ec;
    std::filesystem::create_directories(out, ec);
    if (ec) {
        throw std::runtime_error("create " + out + ": " + ec.message());
    }
    DIR* dir = ::opendir(out.c_str());
    if (dir == nullptr) {
        fail("open " + out);
    }
    bool empty = true;
    while (const dirent* e = ::readdir(dir)) {
        std::string_view name = e->d_name;
        empty = empty && (name == "." || name == "..");
    }
    ::closedir(dir);
    if (!empty) {
        errno = ENOTEMPTY;
        fail(out);
    }
}

void writeTree(const Plan& plan, const std::string& out, Writer& writer) {
    makeRoot(out);
    for (std::size_t i = 1; i < plan.dirs.size(); ++i) {
        std::string path = out + "/" + plan.dirs[i].path;
        if (::mkdir(path.c_str(), 0755) != 0) {
            fail("create " + path);
        }
    }
    auto next = plan.files.begin();
    for (std::size_t d = 0; d < plan.dirs.size(); ++d) {
        std::string where = out + (plan.dirs[d].path.empty() ? "" : "/" + plan.dirs[d].path);
        int dirFd = ::open(where.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd < 0) {
            fail("open " + where);
        }
        for (; next != plan.files.end() && next->dir == d; ++next) {
            writer.write(dirFd, *next, where);
        }
        ::close(dirFd);
    }
}

// --- command line -----------------------------------------------------------------------------

void applyPreset(Options& o, std::string_view name) {
    if (name == "S") {
        o.files = 10000;
        o.depth = 4;
    } else if (name == "M") {
        o.files = 100000;
        o.depth = 5;
    } else if (name == "B") {
        // A few hundred large files, about 2 GB, most of them in same-name same-size pairs.
        o.files = 220;
        o.dirs = 8;
        o.depth = 2;
        o.bigShare = 1.0;
        o.emptyShare = 0;
        o.dupShare = 0.35;
        o.diffShare = 0.4;
        o.lastByteShare = 0.8;
        o.casePairs = 2;
    } else if (name == "L") {
        o.files = 1000000;
        o.depth = 6;
        o.bigShare = 0;
        o.smallMax = 8 * KiB;
    } else if (name == "R") {
        // Mostly same-name copies of small files: a report of a pair line for every other
        // file or so (some 35 MB), the size that the window must keep up with.
        o.files = 400000;
        o.dupShare = 0.9;
        o.diffShare = 0.05;
        o.smallMax = 2 * KiB;
        o.seed = 7;
    } else if (name == "XL") {
        // A whole disk: five million small files (and the usual one in 2,000 of 1-32 MiB,
        // 25 GB in all) in 125,000 directories, through which the window must keep painting.
        o.files = 5000000;
        o.smallMax = 2 * KiB;
        o.seed = 5;
    } else if (name == "Q") {
        o.files = 2000;
        o.depth = 3;
        o.oneNameSize = 16 * KiB;
    } else {
        throw std::runtime_error("unknown preset '" + std::string(name) +
                                 "' (S, M, B, L, Q, R, XL)");
    }
}

u64 parseSize(std::string_view text) {
    std::size_t used = 0;
    std::string s(text);
    u64 v = std::stoull(s, &used);
    std::string_view unit = text.substr(used);
    if (unit == "K" || unit == "k") {
        return v * KiB;
    }
    if (unit == "M" || unit == "m") {
        return v * MiB;
    }
    if (!unit.empty()) {
        throw std::runtime_error("bad size '" + s + "'");
    }
    return v;
}

constexpr std::string_view kUsage = R"(usage: make-tree [--preset S|M|B|L|Q|R|XL] [options] DIR
Writes a deterministic tree of test files into DIR (created; an existing DIR must be empty).
  --preset S|M|B|L|Q|R|XL
                     S 10k files; M 100k files (~1 GB); B ~220 files of 1-32 MiB (~2 GB,
                     mostly same-name same-size pairs); L 1M small files (0-8 KiB);
                     Q 2,000 files, all data.bin of 16 KiB (--one-name 16K);
                     R 400k files below 2 KiB, 90 % same-name copies (a 35 MB report);
                     XL 5M files below 2 KiB (and ~2,500 of 1-32 MiB) in 125,000 directories
                     (25 GB, 5.1M inodes; --files 5000000 --small-max 2K --seed 5)
  --files N          number of files (default 10000)
  --dirs N           number of directories below DIR (default files/40)
  --depth N          directory levels below DIR (default 4)
  --dup-share F      share of files in same-name byte-identical groups (default 0.12)
  --diff-share F     share of files in same-name groups with other contents (default 0.08)
  --last-byte F      of those, share with equal size differing in the last byte (default 0.5)
  --case-pairs N     pairs of names differing only in letter case (default files/2000, >= 3)
  --empty-share F    share of empty files (default 0.01)
  --big-share F      share of files of big-min..big-max (default 0.0005)
  --small-max SIZE   small files are 1 byte to below SIZE (default 64K; sizes take K or M)
  --big-min SIZE     big files are big-min to below big-max (default 1M)
  --big-max SIZE     (default 32M)
  --one-name SIZE    every file is data.bin of SIZE bytes, one per directory (--dirs is raised
                     to --files), all equal but for their last two bytes; at most 65536 files
  --seed N           (default 1)
  --dry-run          plan the tree and print its summary, write nothing
Sizes are log-uniform by octave: most files are small, as on real disks.
)";

using Setter = void (*)(Options&, const std::string&);

struct OptionSetter {
    std::string_view name;
    Setter set;
};

constexpr std::array<OptionSetter, 15> kSetters = {{
    {"--files", [](Options& o, const std::string& v) { o.files = std::stoull(v); }},
    {"--dirs", [](Options& o, const std::string& v) { o.dirs = std::stoull(v); }},
    {"--depth", [](Options& o, const std::string& v) { o.depth = std::stoi(v); }},
    {"--dup-share", [](Options& o, const std::string& v) { o.dupShare = std::stod(v); }},
    {"--diff-share", [](Options& o, const std::string& v) { o.diffShare = std::stod(v); }},
    {"--last-byte", [](Options& o, const std::string& v) { o.lastByteShare = std::stod(v); }},
    {"--case-pairs", [](Options& o, const std::string& v) { o.casePairs = std::stoull(v); }},
    {"--empty-share", [](Options& o, const std::string& v) { o.emptyShare = std::stod(v); }},
    {"--big-share", [](Options& o, const std::string& v) { o.bigShare = std::stod(v); }},
    {"--small-max", [](Options& o, const std::string& v) { o.smallMax = parseSize(v); }},
    {"--big-min", [](Options& o, const std::string& v) { o.bigMin = parseSize(v); }},
    {"--big-max", [](Options& o, const std::string& v) { o.bigMax = parseSize(v); }},
    {"--one-name", [](Options& o, const std::string& v) { o.oneNameSize = parseSize(v); }},
    {"--seed", [](Options& o, const std::string& v) { o.seed = std::stoull(v); }},
    {"--preset", [](Options&, const std::string&) {}}, // applied first, see parseArgs
}};

void setOption(Options& o, std::string_view name, const std::string& value) {
    for (const OptionSetter& s : kSetters) {
        if (s.name != name) {
            continue;
        }
        try {
            s.set(o, value);
        } catch (const std::logic_error&) { // what std::stoull and friends throw
            throw std::runtime_error("bad value '" + value + "' for " + std::string(name));
        }
        return;
    }
    throw std::runtime_error("unknown option " + std::string(name));
}

// Two tail bytes tell apart at most 65,536 files, and need a file of two bytes at least.
void checkOneName(Options& o) {
    if (o.oneNameSize < 2 || o.files > 65536) {
        throw std::runtime_error(
            "--one-name needs a SIZE of 2 bytes or more and at most 65536 files");
    }
    o.dirs = std::max(o.dirs, o.files);
}

void finishOptions(Options& o) {
    if (o.out.empty()) {
        throw std::runtime_error("no DIR given");
    }
    if (o.dirs == 0) {
        o.dirs = std::max<u64>(1, o.files / 40);
    }
    o.depth = std::max(o.depth, 1);
    o.bigMax = std::max(o.bigMax, o.bigMin + 1);
    o.smallMax = std::max<u64>(o.smallMax, 2);
    if (o.oneNameSize > 0) {
        checkOneName(o);
    }
}

// The preset goes first wherever it stands, so that the other options refine it.
Options parseArgs(int argc, char** argv) {
    Options o;
    std::vector<std::string_view> args(argv + 1, argv + argc);
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
        if (args[i] == "--preset") {
            applyPreset(o, args[i + 1]);
        }
    }
    for (std::size_t i = 0; i < args.size(); ++i) {
        std::string_view a = args[i];
        if (a == "-h" || a == "--help") {
            std::fputs(kUsage.data(), stdout);
            std::exit(0);
        }
        if (a == "--dry-run") {
            o.dryRun = true;
        } else if (!a.starts_with("--")) {
            if (!o.out.empty()) {
                throw std::runtime_error("more than one DIR");
            }
            o.out = std::string(a);
        } else if (i + 1 < args.size()) {
            setOption(o, a, std::string(args[++i]));
        } else {
            throw std::runtime_error(std::string(a) + " needs a value");
        }
    }
    finishOptions(o);
    return o;
}

double mib(u64 bytes) {
    return static_cast<double>(bytes) / static_cast<double>(MiB);
}

void printGroups(const Counts& c) {
    std::printf("  identical    %llu files in %llu same-name groups\n",
                static_cast<unsigned long long>(c.dupFiles),
                static_cast<unsigned long long>(c.dupGroups));
    std::printf("  differing    %llu files in %llu same-name groups, %llu of them differing only "
                "in the last byte\n",
                static_cast<unsigned long long>(c.diffFiles),
                static_cast<unsigned long long>(c.diffGroups),
                static_cast<unsigned long long>(c.lastByteFiles));
    std::printf("  letter case  %llu pairs of names differing only in case\n",
                static_cast<unsigned long long>(c.casePairs));
}

void printSummary(const Options& o, const Plan& plan, u64 bytes, double seconds) {
    const Counts& c = plan.counts;
    int deepest = 0;
    for (const Dir& d : plan.dirs) {
        deepest = std::max(deepest, d.depth);
    }
    std::printf("make-tree: %s (seed %llu)\n", o.out.c_str(),
                static_cast<unsigned long long>(o.seed));
    std::printf("  files        %zu in %zu directories (%.1f files per directory, %d levels)\n",
                plan.files.size(), plan.dirs.size(),
                static_cast<double>(plan.files.size()) / static_cast<double>(plan.dirs.size()),
                deepest);
    std::printf("  bytes        %llu (%.1f MiB); %llu files of %.0f MiB or more, %llu empty\n",
                static_cast<unsigned long long>(bytes), mib(bytes),
                static_cast<unsigned long long>(c.bigFiles), mib(o.bigMin),
                static_cast<unsigned long long>(c.emptyFiles));
    if (o.oneNameSize > 0) {
        std::printf("  one name     %zu files named data.bin of %llu bytes, one per directory, "
                    "all different in the last two bytes only\n",
                    plan.files.size(), static_cast<unsigned long long>(o.oneNameSize));
    } else {
        printGroups(c);
    }
    std::printf("  %s in   %.2f s (%.0f files/s, %.0f MiB/s)\n", o.dryRun ? "planned" : "written",
                seconds, static_cast<double>(plan.files.size()) / seconds, mib(bytes) / seconds);
}

} // namespace

int main(int argc, char** argv) {
    try {
        Options opt = parseArgs(argc, argv);
        auto start = std::chrono::steady_clock::now();
        Rng dirRng(opt.seed);
        Planner planner(opt, planDirs(dirRng, opt.dirs, opt.depth));
        Plan plan = planner.run();
        u64 bytes = 0;
        for (const FileSpec& f : plan.files) {
            bytes += f.size;
        }
        if (!opt.dryRun) {
            Writer writer(1 * MiB);
            writeTree(plan, opt.out, writer);
        }
        double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        printSummary(opt, plan, bytes, seconds);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make-tree: %s (--help lists the options)\n", e.what());
        return 2;
    }
}
