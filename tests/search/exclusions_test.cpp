// What the user leaves out: the pattern forms, the sizes, and what a run then never looks at.

#include "exclusions.h"

#include "glob.h"
#include "io_error.h"
#include "path_match.h"
#include "run.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace zembra {
namespace {

using test::TempDir;
using Fault = Exclusions::Fault;

struct PatternCase {
    std::string pattern;
    std::string path; // below the registered directory
    bool isDir;
    bool leftOut;
};

bool leavesOut(const Exclusions& x, std::string_view path, bool isDir) {
    const std::size_t slash = path.rfind('/');
    const std::string_view dir = slash == std::string_view::npos ? "" : path.substr(0, slash);
    Exclusions::InDirectory here(x, dir);
    return here.leavesOut(path.substr(slash + 1), isDir);
}

TEST(Exclusions, EachPatternFormNamesWhatItSays) {
    const std::vector<PatternCase> cases = {
        // A name, at any depth, files and directories alike.
        {"*.tmp", "a.tmp", false, true},
        {"*.tmp", "deep/er/a.tmp", false, true},
        {"*.tmp", "a.tmp.keep", false, false},
        {"*.TMP", "a.tmp", false, false},
        {".git", ".git", false, true},
        {".git", "sub/.git", true, true},
        {"*", ".hidden", false, true},
        // A last "/": directories only.
        {".git/", ".git", true, true},
        {".git/", ".git", false, false},
        {"node_modules/", "web/app/node_modules", true, true},
        // A "/" inside: the path below the registered directory, one component per "*".
        {"build/cache", "build/cache", true, true},
        {"build/cache", "x/build/cache", true, false},
        {"src/*/gen", "src/a/gen", false, true},
        {"src/*/gen", "src/a/b/gen", false, false},
        {"/build", "build", true, true},
        {"/build", "a/build", true, false},
        // "**": any number of components; a last "/**" at least one.
        {"**/cache", "cache", true, true},
        {"**/cache", "a/b/cache", true, true},
        {"a/**/b", "a/b", false, true},
        {"a/**/b", "a/x/y/b", false, true},
        {"a/**/b", "a/x/y/c", false, false},
        {"**/cache/**", "cache/x", false, true},
        {"**/cache/**", "a/b/cache/x/y", false, true},
        {"**/cache/**", "a/cache", true, true}, // everything below it: not entered
        {"**/cache/**", "a/cache", false, false},
        {"**/cache/**", "a/cachex/y", false, false},
        {"cache/**/", "cache/x", true, true},
        {"cache/**/", "cache/x", false, false},
        {"cache/**/", "cache", true, false},
        // Several "**", each free to take any components the others leave.
        {"**/a/**/a/**/zz", "a/a/zz", false, true},
        {"**/a/**/a/**/zz", "x/a/y/z/a/zz", false, true},
        {"**/a/**/a/**/zz", "a/zz", false, false},
        {"**/a/**/a/**/zz", "a/a/zz/q", false, false},
        {"a/**/b/**", "a/b", false, false},
        {"a/**/b/**", "a/x/b/y", false, true},
        {"a/**/b/**", "a/b/b", true, true},
        {"**/a/**/b", "b/a/b/a/b", false, true},
        // fnmatch's wildcards, on characters: UTF-8 where it is, else single bytes.
        {"?", "\xC3\xA9", false, true},
        {"[\xC3\xA9]x", "\xC3\xA9x", false, true},
        {"[a-z]", "\xC3\xA9", false, false},
        {"?", "\xFF", false, true},
        {"?", "\xFF\xFE", false, false},
        {"*\xFF", "a\xFF", false, true},
        {"[[:digit:]]*", "1a", false, true},
        {"[[:digit:]]*", "a1", false, false},
        {"[!a]", "b", false, true},
        {"[^a]", "a", false, false},
        {"[]]", "]", false, true},
        {"\\*", "*", false, true},
        {"\\*", "a", false, false},
        {"[\\]]", "]", false, true},
        {"a*b*c", "aXbYbZc", false, true},
        {"a*b*c", "aXbYbZ", false, false},
    };
    for (const auto& c : cases) {
        Exclusions x;
        ASSERT_EQ(x.add(c.pattern), std::nullopt) << c.pattern;
        EXPECT_EQ(leavesOut(x, c.path, c.isDir), c.leftOut)
            << c.pattern << " on " << (c.isDir ? "directory " : "file ") << c.path;
    }
}

// A pattern of K "**/a/" and a last component that no path holds, over a path 40 deep: trying
// every way the "**" could share the components costs a power of K (K=12 would not end), the
// match here at most (pattern components + 1) x (path components + 1) steps.
TEST(Exclusions, ManyAnyDepthComponentsCostStepsInProportionToPatternTimesPath) {
    std::string path = "a";
    for (int i = 1; i < 40; ++i)
        path += "/a";
    for (int k : {1, 6, 12}) {
        SCOPED_TRACE(k);
        std::string text;
        for (int i = 0; i < k; ++i)
            text += "**/a/";
        for (const char* last : {"zz", "a"}) {
            std::vector<PatternComponent> parts;
            for (std::size_t pos = 0; pos <= (text + last).size();) {
                const std::string whole = text + last;
                const std::size_t slash = std::min(whole.find('/', pos), whole.size());
                parts.push_back(patternComponent(std::string_view(whole).substr(pos, slash - pos)));
                pos = slash + 1;
            }
            std::size_t steps = 0;
            EXPECT_EQ(componentsMatch(parts, path, &steps), std::string(last) == "a");
            EXPECT_LE(steps, (parts.size() + 1) * (40 + 1));
        }
        Exclusions x;
        ASSERT_EQ(x.add(text + "zz"), std::nullopt);
        EXPECT_FALSE(leavesOut(x, path, false));
        ASSERT_EQ(x.add(text + "a"), std::nullopt);
        EXPECT_TRUE(leavesOut(x, path, false));
    }
}

TEST(Exclusions, AMalformedPatternIsToldAndNotTaken) {
    const std::vector<std::pair<std::string, Fault>> cases = {
        {"", Fault::Empty},
        {"/", Fault::Empty},
        {"a//b", Fault::EmptyComponent},
        {"a//", Fault::EmptyComponent},
        {"./a", Fault::DotComponent},
        {"a/../b", Fault::DotComponent},
        {"..", Fault::DotComponent},
        {"[abc", Fault::UnclosedSet},
        {"a/[b/c]", Fault::UnclosedSet},
        {"[[:letter:]]", Fault::UnknownClass},
        {"[[=a=]]", Fault::UnknownClass},
        {"abc\\", Fault::TrailingBackslash},
        {"[a\\", Fault::TrailingBackslash},
        {std::string(256, 'n'), Fault::NameTooLong},
        {"a/*" + std::string(128, 'n') + "?" + std::string(127, 'n') + "*", Fault::NameTooLong},
        {"\\" + std::string(256, 'n'), Fault::NameTooLong},
        {"*.tmp\t", Fault::ControlCharacter},
        {"a\nb", Fault::ControlCharacter},
        {"a\x7f", Fault::ControlCharacter},
        {"a\xc2\x85", Fault::ControlCharacter}, // NEL, a C1 control
        {"old ", Fault::TrailingSpace},
        {"x/ ", Fault::TrailingSpace},
        {"a\\\\ ", Fault::TrailingSpace}, // the backslash is escaped, the space is not
    };
    for (const auto& [pattern, fault] : cases) {
        Exclusions x;
        EXPECT_EQ(x.add(pattern), fault) << pattern;
        EXPECT_FALSE(x.any()) << pattern;
    }
    Exclusions longest;
    EXPECT_EQ(longest.add("*" + std::string(255, 'n') + "*/[ab]" + std::string(300, 'n')),
              std::nullopt);
    // A name that ends in a space is written with the space escaped.
    Exclusions spaced;
    EXPECT_EQ(spaced.add("old\\ "), std::nullopt);
    EXPECT_TRUE(Exclusions::InDirectory(spaced, "").leavesOut("old ", false));
    EXPECT_FALSE(Exclusions::InDirectory(spaced, "").leavesOut("old", false));
    Exclusions x;
    EXPECT_EQ(x.limitSizes(10, 9), Fault::SizesCross);
    EXPECT_FALSE(x.any());
    EXPECT_EQ(x.limitSizes(10, 10), std::nullopt);
    EXPECT_TRUE(x.sizeFits(10));
    EXPECT_FALSE(x.sizeFits(9));
    EXPECT_FALSE(x.sizeFits(11));
}

TEST(Exclusions, SizesAreDigitsWithABinarySuffix) {
    const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
        {"0", 0},
        {"1023", 1023},
        {"1K", 1024},
        {"1k", 1024},
        {"2M", 2ULL << 20},
        {"3g", 3ULL << 30},
        {"18446744073709551615", ~0ULL},
        {"18446744073709551616", std::nullopt},
        {"17179869184G", std::nullopt},
        {"", std::nullopt},
        {"K", std::nullopt},
        {"1.5M", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {"1KB", std::nullopt},
        {"1 K", std::nullopt},
    };
    for (const auto& [text, size] : cases)
        EXPECT_EQ(parseSize(text), size) << text;
}

// A run over a tree whose top-level directories are the slots, all with subdirectories, the
// first marked for deletion; the table's paths relative to the tree, sorted.
struct Outcome {
    std::vector<std::string> scanned;
    std::size_t pairs = 0;
};

Outcome runWith(const TempDir& tmp, const std::vector<std::string>& slots,
                const Exclusions& exclusions) {
    SearchSet set;
    for (std::size_t i = 0; i < slots.size(); ++i)
        set.add(tmp / slots[i], i == 0, true);
    set.exclusions = exclusions;
    FileTable table;
    NullDisplay display;
    const PassSummary s = searchAndRemove(set, table, CheckMode::Strict, "", display);
    Outcome o;
    for (const std::string& p : test::fullPaths(table))
        o.scanned.push_back(p.substr(tmp.path().size() + 1));
    std::sort(o.scanned.begin(), o.scanned.end());
    o.pairs = s.pairs;
    return o;
}

Exclusions excluding(const std::vector<std::string>& patterns,
                     std::optional<std::uint64_t> least = std::nullopt,
                     std::optional<std::uint64_t> greatest = std::nullopt) {
    Exclusions x;
    for (const auto& p : patterns)
        EXPECT_EQ(x.add(p), std::nullopt) << p;
    EXPECT_EQ(x.limitSizes(least, greatest), std::nullopt);
    return x;
}

TEST(Exclusions, ARunScansOnlyWhatIsNotLeftOut) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"A/keep.txt", "k"},
                                {"A/x.tmp", "t"},
                                {"A/.git/HEAD", "h"},
                                {"A/web/node_modules/m.js", "m"},
                                {"A/web/app.js", "a"},
                                {"A/build/cache/c", "c"},
                                {"A/deep/build/cache/d", "d"},
                                {"A/n/cache/e", "e"},
                                {"A/sizes/s1023", std::string(1023, 'x')},
                                {"A/sizes/s1024", std::string(1024, 'x')},
                                {"A/sizes/s1025", std::string(1025, 'x')}});
    const std::vector<std::string> all = {"A/.git/HEAD",
                                          "A/build/cache/c",
                                          "A/deep/build/cache/d",
                                          "A/keep.txt",
                                          "A/n/cache/e",
                                          "A/sizes/s1023",
                                          "A/sizes/s1024",
                                          "A/sizes/s1025",
                                          "A/web/app.js",
                                          "A/web/node_modules/m.js",
                                          "A/x.tmp"};
    const auto without = [&all](const std::vector<std::string>& gone) {
        std::vector<std::string> kept;
        for (const auto& p : all)
            if (std::find(gone.begin(), gone.end(), p) == gone.end())
                kept.push_back(p);
        return kept;
    };
    EXPECT_EQ(runWith(tmp, {"A"}, Exclusions()).scanned, all);
    EXPECT_EQ(runWith(tmp, {"A"}, excluding({"*.tmp"})).scanned, without({"A/x.tmp"}));
    EXPECT_EQ(runWith(tmp, {"A"}, excluding({".git/", "node_modules/"})).scanned,
              without({"A/.git/HEAD", "A/web/node_modules/m.js"}));
    EXPECT_EQ(runWith(tmp, {"A"}, excluding({"build/cache"})).scanned,
              without({"A/build/cache/c"}));
    EXPECT_EQ(runWith(tmp, {"A"}, excluding({"**/cache/**"})).scanned,
              without({"A/build/cache/c", "A/deep/build/cache/d", "A/n/cache/e"}));
    EXPECT_EQ(runWith(tmp, {"A"}, excluding({}, 1024)).scanned,
              (std::vector<std::string>{"A/sizes/s1024", "A/sizes/s1025"}));
    EXPECT_EQ(runWith(tmp, {"A"}, excluding({}, 1024, 1024)).scanned,
              (std::vector<std::string>{"A/sizes/s1024"}));
    EXPECT_EQ(runWith(tmp, {"A"}, excluding({}, std::nullopt, 1)).scanned,
              without({"A/sizes/s1023", "A/sizes/s1024", "A/sizes/s1025"}));
}

// The file a pattern names is no copy: the marked one it would have paired with stays, and it
// stays itself, however the other's slot is marked.
TEST(Exclusions, AFileLeftOutIsNeitherKeptNorRemoved) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"Del/a.tmp", "same"},
                                {"Keep/a.tmp", "same"},
                                {"Del/b.bin", "other"},
                                {"Keep/old/b.bin", "other"},
                                {"Del/c", "third"},
                                {"Keep/c", "third"}});
    test::settleTimes(tmp.path());
    const Outcome o = runWith(tmp, {"Del", "Keep"}, excluding({"*.tmp", "old/"}));
    EXPECT_EQ(o.scanned, (std::vector<std::string>{"Del/b.bin", "Del/c", "Keep/c"}));
    EXPECT_EQ(o.pairs, 1u);
    // Only the copy of c, in the marked directory, goes.
    for (const char* p : {"Del/a.tmp", "Keep/a.tmp", "Del/b.bin", "Keep/old/b.bin", "Keep/c"})
        EXPECT_TRUE(test::exists(tmp / p)) << p;
    EXPECT_FALSE(test::exists(tmp / "Del/c"));
}

// What a run that ended midway left under a temporary name may be the only copy of its
// bytes: the scan tells it wherever it lies, whatever the patterns and limits leave out.
TEST(Exclusions, ALeftoverIsToldWhateverThePatternsSay) {
    TempDir tmp;
    // A process number above the kernel's largest: a run that is no longer alive.
    const std::string leftover = ".zembra-1073741823-0";
    test::makeTree(tmp.path(), {{"A/x", "x"}, {"A/" + leftover, "only copy"}});
    SearchSet set;
    set.add(tmp / "A", false, true);
    set.exclusions = excluding({".*", "x"}, 100);
    FileTable table;
    test::RecordingDisplay display;
    searchAndRemove(set, table, CheckMode::Name, "", display);
    EXPECT_EQ(display.leftovers, std::vector<std::string>{tmp / ("A/" + leftover)});
    EXPECT_EQ(table.FileCount(), 0);
}

// A run over `dir` as an ordinary user: the errno it ended with, -1 when it found anything but
// `files` files, 0 when it found them.
int runAsNobody(const std::string& dir, const std::vector<std::string>& patterns, int files) {
    return test::exitCodeInChild([&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return test::kCannotHere;
        SearchSet set;
        set.add(dir, false, true);
        set.exclusions = excluding(patterns);
        FileTable table;
        NullDisplay display;
        try {
            runSearch(set, table, CheckMode::Name, "", display);
        } catch (const EInOutError& e) {
            return e.code();
        }
        return table.FileCount() == files ? 0 : -1;
    });
}

// A directory that no ordinary user may open or list: a run that entered it would end with
// the error, so one that completes never tried. Root opens anything, so the runs are made as
// an ordinary user.
TEST(Exclusions, ADirectoryLeftOutIsNeverOpened) {
    TempDir tmp;
    test::makeTree(tmp.path(), {{"A/x", "x"}, {"A/sub/y", "y"}, {"A/locked/z", "z"}});
    for (const char* d : {"", "A", "A/sub"})
        ASSERT_EQ(::chmod((tmp / d).c_str(), 0755), 0);
    ASSERT_EQ(::chmod((tmp / "A/locked").c_str(), 0), 0);

    const int without = runAsNobody(tmp / "A", {}, 2);
    ASSERT_NE(without, test::kCannotHere) << "cannot become an ordinary user";
    EXPECT_EQ(without, EACCES);
    for (const std::string pattern : {"locked", "locked/", "/locked", "l?cked", "**/locked/**"})
        EXPECT_EQ(runAsNobody(tmp / "A", {pattern}, 2), 0) << pattern;
    ASSERT_EQ(::chmod((tmp / "A/locked").c_str(), 0755), 0);
}

} // namespace
} // namespace zembra
