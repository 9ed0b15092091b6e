// The freedesktop.org trash on descriptors: where a file goes, what its .trashinfo says, that
// only the scanned file goes, that a file without a usable trash stays, and the way back.

#include "child_test.h"
#include "removal_fixture.h"
#include "syscall_trap.h"
#include "trash.h"
#include "trash_dirs.h"
#include "trash_info.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <iconv.h>
#include <map>
#include <optional>
#include <pwd.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace zembra {
namespace {

using test::TempDir;
using Status = fs::Outcome::Status;

using test::ScopedEnv;

// Whether glibc's converter takes the bytes as UTF-8.
bool validUtf8(std::string_view s) {
    // Converting UTF-8 to UTF-8 changes nothing, but it makes iconv walk the whole input and stop
    // at the first sequence that is not valid.
    iconv_t cd = ::iconv_open("UTF-8", "UTF-8");
    // The output gets more room than the input can need, so a failure cannot come from a full
    // buffer (E2BIG). Its bytes are not read afterwards.
    std::string in(s), out(s.size() * 4 + 4, '\0');
    char* from = in.data();
    char* to = out.data();
    std::size_t fromLeft = in.size(), toLeft = out.size();
    // A character cut off at the end fails as well (EINVAL), not just a wrong byte in the middle
    // (EILSEQ). The name tests rely on this to notice a name shortened inside a character.
    const bool ok = ::iconv(cd, &from, &fromLeft, &to, &toLeft) != static_cast<std::size_t>(-1);
    ::iconv_close(cd);
    return ok && fromLeft == 0;
}

// gio, as a file manager would use it: a session bus of its own and a private runtime
// directory below `root`.
std::vector<std::string> gioEnvironment(const TempDir& root) {
    // The mode is set by the chmod that follows, since the runtime directory has to belong to its
    // user alone (0700).
    test::makeDirs(root / "run");
    ::chmod((root / "run").c_str(), 0700);
    // The slash binds tighter than the plus, so the path below the root is joined first and then
    // put behind the variable's name.
    return {"XDG_RUNTIME_DIR=" + root / "run", "LANG=C.UTF-8"};
}

test::ProgramRun gio(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    // The bus lives as long as this one command, so two calls share nothing but the files on disk.
    // The "--" keeps dbus-run-session from reading gio's options as its own.
    std::vector<std::string> command = {"dbus-run-session", "--", "gio", "trash"};
    command.insert(command.end(), args.begin(), args.end());
    return test::runProgram(command, env);
}

constexpr const char* kNoGio =
    "gio cannot list the trash here: it needs dbus-run-session (dbus-daemon), gio "
    "(libglib2.0-bin) and gvfsd-trash with its GIO module (gvfs)";

// A .trashinfo read back as a trash reader reads it.
struct TrashInfo {
    bool group = false;
    std::optional<std::string> path;
    std::string date;
};

// Keys are looked for after the first line, and the last one of a kind wins. A missing Path leaves
// `path` empty, and so does one with a malformed escape, because percentDecode gives nullopt for
// it; a missing date leaves an empty string.
TrashInfo readTrashInfo(const std::string& file) {
    std::istringstream lines(test::readFile(file));
    TrashInfo info;
    std::string line;
    std::getline(lines, line);
    info.group = line == "[Trash Info]";
    while (std::getline(lines, line)) {
        // Searching backwards from position 0 can match at the start only, so this is a prefix
        // test. The offsets below are the lengths of the keys: 5 for "Path=" and 13 for
        // "DeletionDate=".
        if (line.rfind("Path=", 0) == 0)
            info.path = fs::percentDecode(line.substr(5));
        else if (line.rfind("DeletionDate=", 0) == 0)
            info.date = line.substr(13);
    }
    return info;
}

// The effective user, because that is whose number the expected ".Trash-uid" names carry.
std::string ownUid() {
    return std::to_string(::geteuid());
}

// The file's identity is taken here, right before the move. A test that changes the file between
// the scan and the move must call entryAt itself and pass the older identity to moveToTrash,
// otherwise the change would go unnoticed.
fs::TrashResult trashFile(fs::Trash& trash, const std::string& path) {
    test::Entry e = test::entryAt(path);
    return trash.moveToTrash(e.dir.get(), e.name.c_str(), e.id, e.path);
}

// Whether a dry run would find a trash for the file: a look that makes nothing.
bool wouldTake(const std::string& path) {
    // The look uses a Trash of its own, so it shares no state with the one that a test then moves
    // files with.
    fs::Trash look;
    return look.wouldTake(test::entryAt(path).dir.get());
}

// What a trash directory holds: the names in files/ and in info/.
struct TrashContents {
    std::vector<std::string> files, info;
};

// A directory that does not exist counts as empty, so "nothing is left" can be checked whether or
// not the trash was ever made.
TrashContents contentsOf(const std::string& trashDir) {
    TrashContents c;
    if (test::exists(trashDir + "/files"))
        c.files = test::namesIn(trashDir + "/files");
    if (test::exists(trashDir + "/info"))
        c.info = test::namesIn(trashDir + "/info");
    return c;
}

// The pure parts: the .trashinfo text and the names a trashed file gets.

TEST(TrashInfoText, EveryPathRoundTripsThroughPercentEncoding) {
    // All byte values but 0, which cannot occur in a path. The counter is an int because a char
    // could not reach 256 and the loop would not end.
    std::string everyByte;
    for (int b = 1; b < 256; ++b)
        everyByte += static_cast<char>(b);
    const std::string paths[] = {"/plain/a.txt",           "/a b/100%/c+d",    "/new\nline\ttab\r",
                                 "/\xff\xfe\x80/not-utf8", "/日本語/ﾌｧｲﾙ.txt", "/" + everyByte};
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        const std::string encoded = fs::percentEncode(path);
        EXPECT_EQ(fs::percentDecode(encoded), path);
        // The round trip alone would also pass if a newline stayed as it is, and a raw newline
        // would end the Path line early. So the encoded text may hold nothing but unreserved
        // characters, the slash and the percent sign.
        EXPECT_EQ(encoded.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                            "0123456789-._~/%"),
                  std::string::npos);
    }
    // A percent sign with no digit, with one digit, or with something other than hex digits makes
    // the whole text undecodable; no partly decoded path comes back.
    for (const char* malformed : {"%", "%4", "a%zz", "%g0"})
        EXPECT_EQ(fs::percentDecode(malformed), std::nullopt) << malformed;
}

TEST(TrashInfoText, HoldsTheGroupThePathAndTheLocalDeletionDate) {
    // The sign in a POSIX TZ value is reversed: "JST-9" is nine hours ahead of UTC. So 22:13:20
    // UTC on the 14th becomes 07:13:20 on the 15th, which shows that both the date and the hour
    // are local.
    ScopedEnv tz("TZ", "JST-9");
    ::tzset();
    const std::time_t t = 1700000000; // 2023-11-14 22:13:20 UTC
    // The doubled slash at the front comes out as one. The two half-width kana are encoded byte by
    // byte from their UTF-8 form, three escapes for each, with upper-case digits.
    EXPECT_EQ(fs::trashInfoText("//a b/ｶﾅ.txt", t),
              "[Trash Info]\nPath=/a%20b/%EF%BD%B6%EF%BE%85.txt\n"
              "DeletionDate=2023-11-15T07:13:20\n");
}

TEST(TrashName, ClashesGetANumberAndLongNamesFitBesideTheirTrashinfo) {
    // 83 characters of three bytes make 249 bytes, so a limit counted in bytes falls inside a
    // character unless the cut steps back.
    std::string kana;
    for (int i = 0; i < 83; ++i)
        kana += "あ";
    struct Case {
        std::string name;
        int attempt;
        std::string expected;
    };
    // ".trashinfo" takes 10 of the 255 bytes, which leaves 245. With ".12" and ".txt" that is 238
    // for the stem. For the kana with ".2.txt", 239 bytes remain, which hold 79 whole characters
    // (237 bytes). The number goes before the last extension; a leading dot does not start one,
    // and an overlong extension is treated as part of the stem. Bytes that are not UTF-8 are cut
    // at the byte.
    const Case cases[] = {
        {"a.txt", 1, "a.txt"},
        {"a.txt", 2, "a.2.txt"},
        {"archive.tar.gz", 3, "archive.tar.3.gz"},
        {".bashrc", 2, ".bashrc.2"},
        {"noext", 12, "noext.12"},
        {"x.an-extension-too-long", 2, "x.an-extension-too-long.2"},
        {std::string(246, 'a') + ".txt", 1, std::string(241, 'a') + ".txt"},
        {std::string(246, 'a') + ".txt", 12, std::string(238, 'a') + ".12.txt"},
        {kana + "z", 1, kana.substr(0, 81 * 3)},
        {kana + ".txt", 2, kana.substr(0, 79 * 3) + ".2.txt"},
        {std::string(250, '\xff'), 1, std::string(245, '\xff')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.substr(0, 40) + " #" + std::to_string(c.attempt));
        const std::string name = fs::trashName(c.name, c.attempt, 255);
        EXPECT_EQ(name, c.expected);
        // The 10 is the length of ".trashinfo": both names must fit the limit of 255, and the one
        // in info/ is the longer.
        EXPECT_LE(name.size() + 10, 255u);
        // Validity is asked for only where the original had it; the name of 0xff bytes has no
        // character boundaries to keep.
        if (validUtf8(c.name)) {
            EXPECT_TRUE(validUtf8(name));
        }
    }
}

TEST(HomeTrashPath, FollowsXdgDataHomeOnlyWhenAbsoluteAndHomeElseThePasswordDatabase) {
    // getpwuid returns storage that a later lookup may overwrite, so the directory is copied into
    // a string before homeTrashPath is called.
    const passwd* pw = ::getpwuid(::geteuid());
    ASSERT_NE(pw, nullptr);
    const std::string fromDatabase = std::string(pw->pw_dir) + "/.local/share/Trash";
    struct Case {
        std::optional<std::string> home, data;
        std::string expected;
    };
    // An empty or relative XDG_DATA_HOME counts as unset and HOME decides. A relative HOME counts
    // as unset too, and then the password database decides.
    const Case cases[] = {
        {"/h", "/d", "/d/Trash"},
        {"/h", "relative/d", "/h/.local/share/Trash"},
        {"/h", "", "/h/.local/share/Trash"},
        {"/h", std::nullopt, "/h/.local/share/Trash"},
        {std::nullopt, std::nullopt, fromDatabase},
        {"relative/h", std::nullopt, fromDatabase},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.home.value_or("(unset)") + " " + c.data.value_or("(unset)"));
        ScopedEnv home("HOME", c.home);
        ScopedEnv data("XDG_DATA_HOME", c.data);
        EXPECT_EQ(fs::homeTrashPath(), c.expected);
    }
}

// The home trash: HOME and XDG_DATA_HOME point into a fresh directory on the same file system
// as the files trashed.
class HomeTrash : public ::testing::Test {
  protected:
    // Declared first because the initializers of the two variables below build their values from
    // its path.
    TempDir root;
    ScopedEnv homeEnv{"HOME", root / "home"};
    // Neither directory is made here, so a test starts without a trash unless it builds one
    // itself.
    ScopedEnv dataEnv{"XDG_DATA_HOME", root / "data"};

    std::string trashDir() const { return root / "data/Trash"; }
};

TEST_F(HomeTrash, AFileGoesToTheHomeTrashWithItsPathAndDeletionDate) {
    test::makeTree(root.path(), {{"docs/a b.txt", "contents"}});
    // The inode number tells a rename from a copy: a copied file would have the same contents
    // under another number.
    const std::uint64_t inode = test::inodeOf(root / "docs/a b.txt");
    // The look has to come before the move, since the move makes the trash directory that the next
    // line expects to be missing.
    EXPECT_TRUE(wouldTake(root / "docs/a b.txt"));
    EXPECT_FALSE(test::exists(root / "data"));
    fs::Trash trash;
    // The date in the .trashinfo has whole seconds and is written at an unknown moment during the
    // move, so it is held between one taken before and one taken after. The fields have a fixed
    // width and run from year to second, so comparing the strings compares the times.
    const std::string before = fs::deletionDate(std::time(nullptr));
    fs::TrashResult r = trashFile(trash, root / "docs/a b.txt");
    const std::string after = fs::deletionDate(std::time(nullptr));
    ASSERT_TRUE(r.outcome.done()) << static_cast<int>(r.outcome.status) << " " << r.outcome.error;
    EXPECT_EQ(r.trashed.name, "a b.txt");
    EXPECT_FALSE(test::exists(root / "docs/a b.txt"));
    EXPECT_EQ(test::inodeOf(trashDir() + "/files/a b.txt"), inode);
    const TrashInfo info = readTrashInfo(trashDir() + "/info/a b.txt.trashinfo");
    EXPECT_TRUE(info.group);
    EXPECT_EQ(info.path, root / "docs/a b.txt");
    EXPECT_LE(before, info.date);
    EXPECT_GE(after, info.date);
    for (const std::string& dir : {trashDir(), trashDir() + "/files", trashDir() + "/info"}) {
        // lstat does not follow links, so a link to a suitable directory would fail the mode
        // check. The mask 07777 also covers the set-id and sticky bits: the mode must be 0700
        // exactly.
        struct stat st {};
        ASSERT_EQ(::lstat(dir.c_str(), &st), 0) << dir;
        EXPECT_EQ(st.st_mode & 07777, 0700u) << dir;
    }
}

TEST_F(HomeTrash, WithoutXdgDataHomeTheTrashIsMadeBelowTheHome) {
    // This hides the fixture's value until the test ends. Nothing exists below the home yet, so
    // the move has to make .local, share and Trash as well.
    ScopedEnv unset("XDG_DATA_HOME", std::nullopt);
    test::makeTree(root.path(), {{"docs/f", "x"}});
    fs::Trash trash;
    ASSERT_TRUE(trashFile(trash, root / "docs/f").outcome.done());
    EXPECT_TRUE(test::isRegularFile(root / "home/.local/share/Trash/files/f"));
    EXPECT_TRUE(test::isRegularFile(root / "home/.local/share/Trash/info/f.trashinfo"));
}

TEST_F(HomeTrash, EveryNameRoundTripsAndFitsBesideItsTrashinfo) {
    std::string kana250;
    for (int i = 0; i < 83; ++i)
        kana250 += "あ";
    kana250 += "z";
    // Names of 250 bytes are legal alone but reach 260 with ".trashinfo", so they must be
    // shortened in the trash. 255 is the longest name allowed, and kana250 has 83 * 3 + 1 = 250
    // bytes, with the limit of 245 inside a character.
    const std::string names[] = {"\xff\xfe\x80.bin",
                                 "100% \n\t'q'",
                                 std::string(250, 'n'),
                                 std::string(255, 'x'),
                                 std::string(246, 'y') + ".txt",
                                 kana250};
    fs::Trash trash;
    for (const std::string& name : names) {
        SCOPED_TRACE(name.substr(0, 40));
        const std::string path = root / ("docs/" + name);
        test::makeTree(root.path(), {{"docs/" + name, name}});
        const std::uint64_t inode = test::inodeOf(path);
        fs::TrashResult r = trashFile(trash, path);
        ASSERT_TRUE(r.outcome.done()) << static_cast<int>(r.outcome.status);
        EXPECT_LE(r.trashed.name.size() + 10, 255u);
        if (validUtf8(name)) {
            EXPECT_TRUE(validUtf8(r.trashed.name));
        }
        EXPECT_EQ(test::inodeOf(trashDir() + "/files/" + r.trashed.name), inode);
        // The .trashinfo is found by the shortened name, but its Path must hold the full original,
        // or the file could not go back under its own name.
        EXPECT_EQ(readTrashInfo(trashDir() + "/info/" + r.trashed.name + ".trashinfo").path, path);
        EXPECT_FALSE(test::exists(path));
    }
}

TEST_F(HomeTrash, ClashingNamesGetNamesOfTheirOwnAndAStaleEntryIsPassedOver) {
    const std::string longName(255, 'L');
    // "r.4.txt" lies in files/ without a .trashinfo, so a free name in info/ does not prove that
    // the name is free in files/.
    test::makeTree(root.path(), {{"d1/r.txt", "1"},
                                 {"d2/r.txt", "2"},
                                 {"d3/r.txt", "3"},
                                 {"d4/r.txt", "4"},
                                 {"d1/" + longName, "long 1"},
                                 {"d2/" + longName, "long 2"},
                                 {"data/Trash/files/r.4.txt", "stale"}});
    fs::Trash trash;
    // The first file keeps its name and the next two get 2 and 3. For the fourth, number 4 is
    // taken by the stale entry, so it gets 5.
    const char* expected[] = {"r.txt", "r.2.txt", "r.3.txt", "r.5.txt"};
    for (int i = 0; i < 4; ++i) {
        const std::string path = root / ("d" + std::to_string(i + 1) + "/r.txt");
        fs::TrashResult r = trashFile(trash, path);
        ASSERT_TRUE(r.outcome.done());
        EXPECT_EQ(r.trashed.name, expected[i]);
        EXPECT_EQ(test::readFile(trashDir() + "/files/" + expected[i]), std::to_string(i + 1));
        EXPECT_EQ(readTrashInfo(trashDir() + "/info/" + expected[i] + ".trashinfo").path, path);
    }
    EXPECT_EQ(test::readFile(trashDir() + "/files/r.4.txt"), "stale");
    // A .trashinfo made while trying number 4 must be gone again, or it would describe the stale
    // file with a path that is not its own.
    EXPECT_FALSE(test::exists(trashDir() + "/info/r.4.txt.trashinfo"));
    // Shortening turns both names into the same 245 bytes, so the second needs a number, and the
    // stem has to give up more bytes to make room for it.
    fs::TrashResult first = trashFile(trash, root / ("d1/" + longName));
    fs::TrashResult second = trashFile(trash, root / ("d2/" + longName));
    ASSERT_TRUE(first.outcome.done() && second.outcome.done());
    EXPECT_NE(first.trashed.name, second.trashed.name);
    EXPECT_EQ(test::readFile(trashDir() + "/files/" + second.trashed.name), "long 2");
}

TEST_F(HomeTrash, AHomeTrashThatIsALinkOrNotOursIsNotUsedAndTheFileStays) {
    struct Case {
        const char* what;
        std::function<bool(const std::string& trash)> make; // false: cannot be made here
    };
    const std::string elsewhere = root / "elsewhere";
    test::makeDirs(elsewhere);
    // Each of these stands at the place of the home trash. The first would work if the link were
    // followed, so being a link must be enough to refuse it.
    const Case cases[] = {
        {"a link to a directory",
         [&](const std::string& t) { return ::symlink(elsewhere.c_str(), t.c_str()) == 0; }},
        {"a link to nothing",
         [&](const std::string& t) { return ::symlink("missing", t.c_str()) == 0; }},
        {"a regular file",
         [&](const std::string& t) {
             test::writeFile(t, "");
             return true;
         }},
        {"a directory of another user",
         [&](const std::string& t) {
             // Giving a directory away takes privileges. Without them chown fails and the case is
             // left out instead of testing a directory that is still our own.
             return ::mkdir(t.c_str(), 0700) == 0 && ::chown(t.c_str(), test::kNobody, 0) == 0;
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A data directory for each case keeps what one case made, even a half-made one, out of
        // the next.
        const std::string data = root / ("data" + std::to_string(++n));
        test::makeDirs(data);
        ScopedEnv env("XDG_DATA_HOME", data);
        if (!c.make(data + "/Trash")) {
            std::printf("case \"%s\" left out: it cannot be made as this user\n", c.what);
            continue;
        }
        const std::string file = root / ("docs/f" + std::to_string(n));
        test::makeTree(root.path(), {{"docs/f" + std::to_string(n), "stays"}});
        EXPECT_FALSE(wouldTake(file));
        fs::Trash trash;
        // The result is NoTrash rather than Failed: no move was tried, and the caller can tell
        // that there was nowhere to put the file.
        EXPECT_EQ(trashFile(trash, file).outcome.status, Status::NoTrash);
        EXPECT_EQ(test::readFile(file), "stays");
    }
    // The link in the first case points here, so any entry would mean that the link was followed.
    EXPECT_TRUE(test::namesIn(elsewhere).empty());
}

TEST_F(HomeTrash, OnlyTheScannedFileUnchangedGoes) {
    struct Case {
        const char* what;
        std::function<void(const std::string& path)> change;
        Status expected;
    };
    // "SCANNED" is as long as "scanned" and the time is put back, so neither size nor modification
    // time gives that rewrite away. A name that is still there but leads to something else is
    // Changed; a name that is missing is Vanished.
    const Case cases[] = {
        {"grown", [](const std::string& p) { test::appendToFile(p, "more"); }, Status::Changed},
        {"rewritten, its time put back",
         [](const std::string& p) { test::rewriteKeepingMtime(p, "SCANNED"); }, Status::Changed},
        {"replaced by a link",
         [](const std::string& p) {
             ::unlink(p.c_str());
             test::makeSymlink("elsewhere", p);
         },
         Status::Changed},
        {"gone", [](const std::string& p) { ::unlink(p.c_str()); }, Status::Vanished},
    };
    fs::Trash trash;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = root / "docs/f";
        test::makeTree(root.path(), {{"docs/f", "scanned"}});
        // The time is set before the identity is taken, so it is part of what was scanned. It lies
        // far in the past, so a later write gives a different one.
        test::setMtime(path, 1700000000);
        test::Entry e = test::entryAt(path);
        c.change(path);
        // Called directly, because trashFile would take a new identity from the changed file and
        // find nothing wrong with it.
        fs::TrashResult r = trash.moveToTrash(e.dir.get(), e.name.c_str(), e.id, e.path);
        EXPECT_EQ(r.outcome.status, c.expected);
        // Empty trash directories may remain after a refusal, but neither a file nor a .trashinfo.
        const TrashContents left = contentsOf(trashDir());
        EXPECT_TRUE(left.files.empty() && left.info.empty());
        ::unlink(path.c_str());
    }
}

TEST_F(HomeTrash, AFilePutInPlaceBetweenTheCheckAndTheMoveIsMovedBack) {
    const std::string path = root / "docs/f";
    test::makeTree(root.path(), {{"docs/f", "scanned"}});
    // The filter cannot be removed again, so it is installed in a child process and ends with it.
    test::runInChild([&] {
        // The identity is taken before the trap is set, so it is that of the scanned file and not
        // of the one swapped in.
        test::Entry e = test::entryAt(path);
        fs::Trash trash;
        // Another program puts a file of its own under the name just before the move.
        test::SyscallTrap trap(SYS_renameat2, [&] {
            ::unlink(path.c_str());
            // This runs on the trap's own thread while the thread that is moving the file waits
            // inside its system call.
            test::writeFile(path, "another program's");
        });
        fs::TrashResult r = trash.moveToTrash(e.dir.get(), e.name.c_str(), e.id, e.path);
        // Without this the test could pass with nothing swapped in, for instance if the move no
        // longer used renameat2.
        EXPECT_TRUE(trap.sprung());
        EXPECT_EQ(r.outcome.status, Status::Changed);
        EXPECT_EQ(test::readFile(path), "another program's");
        const TrashContents left = contentsOf(trashDir());
        EXPECT_TRUE(left.files.empty() && left.info.empty());
    });
}

TEST_F(HomeTrash, UndoPutsTheFileBackAndRemovesItsInfo) {
    test::makeTree(root.path(), {{"docs/back", "b"}, {"docs/taken", "t"}, {"docs/swapped", "s"}});
    fs::Trash trash;
    // The entry is kept for the whole test: its descriptor of docs/ is the target directory for
    // all three restores.
    test::Entry back = test::entryAt(root / "docs/back");
    fs::TrashResult r = trashFile(trash, back.path);
    ASSERT_TRUE(r.outcome.done());
    EXPECT_TRUE(fs::restoreFromTrash(r.trashed, back.dir.get(), "back").done());
    // The same inode number as before the trip shows that the file itself came back and not a
    // copy.
    EXPECT_EQ(test::inodeOf(back.path), back.id.ino);
    EXPECT_EQ(test::readFile(back.path), "b");
    TrashContents left = contentsOf(trashDir());
    EXPECT_TRUE(left.files.empty() && left.info.empty());

    // The name was taken meanwhile: nothing is replaced, and the file stays in the trash.
    r = trashFile(trash, root / "docs/taken");
    ASSERT_TRUE(r.outcome.done());
    test::writeFile(root / "docs/taken", "new");
    // The restore must not replace what now has the name, and EEXIST tells the caller why it
    // failed. The file and its .trashinfo both stay, so it can still be restored later.
    fs::Outcome o = fs::restoreFromTrash(r.trashed, back.dir.get(), "taken");
    EXPECT_EQ(o.status, Status::Failed);
    EXPECT_EQ(o.error, EEXIST);
    EXPECT_EQ(test::readFile(root / "docs/taken"), "new");
    EXPECT_EQ(test::readFile(trashDir() + "/files/taken"), "t");
    EXPECT_TRUE(test::exists(trashDir() + "/info/taken.trashinfo"));

    // The trash's entry is no longer the file put there: it is not moved.
    r = trashFile(trash, root / "docs/swapped");
    ASSERT_TRUE(r.outcome.done());
    ::unlink((trashDir() + "/files/swapped").c_str());
    // The new file may be given the inode number that was just freed, so that number alone does
    // not have to tell the two apart.
    test::writeFile(trashDir() + "/files/swapped", "other");
    EXPECT_EQ(fs::restoreFromTrash(r.trashed, back.dir.get(), "swapped").status, Status::Changed);
    EXPECT_FALSE(test::exists(root / "docs/swapped"));
}

// After every clash every .trashinfo still describes its own file: a .trashinfo is made only
// where none is, so the next file of a name never takes over, nor takes away, an earlier one's.
TEST_F(HomeTrash, EveryTrashinfoStillDescribesItsFileAfterClashes) {
    // "r.txt" is taken in both directories, "r.3.txt" in info/ only. Counting up past both, the
    // five files below can have the numbers 2, 4, 5, 6 and 7.
    test::makeTree(root.path(), {{"data/Trash/files/r.txt", "trashed before"},
                                 {"data/Trash/info/r.txt.trashinfo", "[Trash Info]\nPath=/r.txt\n"},
                                 {"data/Trash/info/r.3.txt.trashinfo", "[Trash Info]\nPath=/s\n"}});
    std::map<std::string, std::string> origins; // name in the trash, original path
    fs::Trash trash;
    for (int i = 1; i <= 5; ++i) {
        const std::string path = root / ("d" + std::to_string(i) + "/r.txt");
        test::makeTree(root.path(), {{"d" + std::to_string(i) + "/r.txt", std::to_string(i)}});
        fs::TrashResult r = trashFile(trash, path);
        ASSERT_TRUE(r.outcome.done());
        origins[r.trashed.name] = path;
    }
    // The map is keyed by the name in the trash, so two files given the same name would leave
    // fewer than five entries.
    ASSERT_EQ(origins.size(), 5u);
    EXPECT_EQ(origins.count("r.3.txt"), 0u) << "a name whose .trashinfo is there is not taken";
    for (const auto& [name, path] : origins) {
        SCOPED_TRACE(name);
        EXPECT_EQ(readTrashInfo(trashDir() + "/info/" + name + ".trashinfo").path, path);
        // "/r.txt" is six characters long, so the seventh from the end is the digit of the
        // directory, and that is also what the file holds: "3" for d3/r.txt.
        EXPECT_EQ(test::readFile(trashDir() + "/files/" + name), path.substr(path.size() - 7, 1));
    }
    EXPECT_EQ(readTrashInfo(trashDir() + "/info/r.txt.trashinfo").path, "/r.txt");
    EXPECT_EQ(readTrashInfo(trashDir() + "/info/r.3.txt.trashinfo").path, "/s");
    EXPECT_EQ(test::readFile(trashDir() + "/files/r.txt"), "trashed before");
}

// A run killed at any step of a move to the trash leaves every .trashinfo whole (a trash
// reader fails on an empty or cut one) and the file where it was, or in the trash with its
// .trashinfo: never in the trash without one.
TEST_F(HomeTrash, ARunKilledMidwayLeavesNoEmptyTrashinfo) {
    struct Case {
        const char* step;
        long syscall;
    };
    // The first case stops before a byte is written, the second before the written text gets its
    // final name. These are the two moments at which a .trashinfo could be left empty or missing.
    const Case cases[] = {
        {"writing the .trashinfo", SYS_write},
        {"putting the .trashinfo in place", SYS_renameat2},
    };
    const std::string path = root / "docs/f";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.step);
        test::makeTree(root.path(), {{"docs/f", "contents"}});
        // The Trash is made inside the function, so the process that is killed does the whole move
        // itself and this one holds none of its state.
        const int code = test::killedAt(c.syscall, [&] {
            fs::Trash trash;
            trashFile(trash, path);
        });
        if (code == test::kCannotHere)
            GTEST_SKIP() << "seccomp user notification is not available";
        ASSERT_EQ(code, test::kKilled);
        EXPECT_EQ(test::readFile(path), "contents");
        const TrashContents left = contentsOf(trashDir());
        // At both steps the file has not moved yet, because the .trashinfo has to be in place
        // first. The other order could leave a file in the trash with no record of its origin.
        EXPECT_TRUE(left.files.empty());
        for (const std::string& name : left.info) {
            // A killed run cannot clean up, so a file under a working name may be left in info/.
            // That is allowed, since a trash reader looks for names that end in .trashinfo.
            if (!name.ends_with(".trashinfo"))
                continue;
            const TrashInfo info = readTrashInfo(trashDir() + "/info/" + name);
            EXPECT_TRUE(info.group) << name;
            EXPECT_EQ(info.path, path) << name;
            EXPECT_FALSE(info.date.empty()) << name;
        }
        // The next case must start without a trash, or leftovers of this one would be taken for
        // its own.
        test::runProgram({"rm", "-rf", trashDir()});
    }
}

// Root with another user's HOME (sudo -E, su -m) makes nothing in it: that user could not
// write into what root made there. The home trash is then unusable, and the file stays.
TEST_F(HomeTrash, RootWithAnotherUsersHomeMakesNothingThere) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "the case is root's: run as root to make a home of another user";
    struct Case {
        const char* what;
        std::vector<std::string> dirs;   // below the home, then owned by nobody with it
        std::optional<std::string> data; // XDG_DATA_HOME below the root
    };
    const Case cases[] = {
        {"an empty home", {}, std::nullopt},
        {"a home with .local/share", {".local/share"}, std::nullopt},
        {"XDG_DATA_HOME missing in that home", {".config"}, "home/.data"},
        {"XDG_DATA_HOME there, its Trash missing", {".data"}, "home/.data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::makeTree(root.path(), {{"docs/f", "contents"}});
        test::makeDirs(root / "home");
        for (const std::string& dir : c.dirs)
            test::makeDirs(root / ("home/" + dir));
        // The owner is changed after all directories are made, so that the home and everything
        // below it belong to the other user.
        ASSERT_EQ(test::runProgram({"chown", "-R", std::to_string(test::kNobody), root / "home"})
                      .exitCode,
                  0);
        // find prints a line for each entry, so comparing this text with a second listing shows
        // anything that was made or removed in the home, at any depth.
        const std::string listing = test::runProgram({"find", root / "home"}).out;
        // A case without data unsets the variable, which hides the fixture's value; otherwise the
        // trash would go to root's own directory and HOME would not matter. Both branches are
        // spelled out as optional strings because the conditional needs one type.
        ScopedEnv data("XDG_DATA_HOME",
                       c.data ? std::optional(root / *c.data) : std::optional<std::string>());
        fs::Trash trash;

        EXPECT_FALSE(wouldTake(root / "docs/f"));
        EXPECT_EQ(trashFile(trash, root / "docs/f").outcome.status, Status::NoTrash);

        EXPECT_EQ(test::runProgram({"find", root / "home"}).out, listing);
        EXPECT_EQ(test::readFile(root / "docs/f"), "contents");
        // Removed so that the next case gets just its own directories and not those of this one.
        test::runProgram({"rm", "-rf", root / "home"});
    }
}

TEST_F(HomeTrash, AFileManagerListsAndRestoresWhatWasTrashed) {
    const std::vector<std::string> env = gioEnvironment(root);
    // A listing is tried first: a missing program or module shows as a failed exit here and skips
    // the test, while later failures count against the trash.
    if (gio({"--list"}, env).exitCode != 0)
        GTEST_SKIP() << kNoGio;
    // A byte that is not valid UTF-8 and a space: both must be escaped in the URI that gio lists,
    // as %FF and %20.
    const std::string odd = "odd\xff name.bin";
    test::makeTree(root.path(), {{"docs/plain.txt", "p"}, {"docs/" + odd, "o"}});
    fs::Trash trash;
    ASSERT_TRUE(trashFile(trash, root / "docs/plain.txt").outcome.done());
    ASSERT_TRUE(trashFile(trash, root / ("docs/" + odd)).outcome.done());
    const test::ProgramRun list = gio({"--list"}, env);
    ASSERT_EQ(list.exitCode, 0);
    // gio prints the URI, a tab and the original path. The newline is part of the search, so a
    // longer path that merely starts the same does not match.
    EXPECT_NE(list.out.find("trash:///plain.txt\t" + root / "docs/plain.txt\n"), std::string::npos)
        << list.out;
    EXPECT_NE(list.out.find("trash:///odd%FF%20name.bin\t"), std::string::npos) << list.out;
    // gio restores only names it can print: one that is not ASCII comes back under its
    // escaped text (so does a file that gio trashed itself), so the check restores plain.txt.
    EXPECT_EQ(gio({"--restore", "trash:///plain.txt"}, env).exitCode, 0);
    EXPECT_EQ(test::readFile(root / "docs/plain.txt"), "p");
    EXPECT_FALSE(test::exists(trashDir() + "/info/plain.txt.trashinfo"));
}

// Trashes at the top of another file system: tmpfs mounts in a private mount namespace of a
// child process, with the home trash on the file system of the temporary directory.

void expectTrashedTo(const fs::TrashResult& r, const std::string& trashDir,
                     const std::string& path) {
    // A failed ASSERT leaves this helper but not the test that called it, so the caller goes on
    // with its next step.
    ASSERT_TRUE(r.outcome.done()) << static_cast<int>(r.outcome.status) << " " << r.outcome.error;
    EXPECT_TRUE(test::isRegularFile(trashDir + "/files/" + r.trashed.name));
    EXPECT_EQ(readTrashInfo(trashDir + "/info/" + r.trashed.name + ".trashinfo").path, path);
    EXPECT_FALSE(test::exists(path));
}

TEST(TopdirTrash, AFileOnAnotherFileSystemGoesToATrashAtItsTop) {
    const std::string uid = ownUid();
    // mkdir's mode is reduced by the umask, so chmod sets it again exactly. The cases differ by
    // the sticky bit and the write bits for others, and these must be as given.
    auto mkdirMode = [](const std::string& path, mode_t mode) {
        ::mkdir(path.c_str(), mode);
        ::chmod(path.c_str(), mode);
    };
    struct Case {
        const char* what;
        std::function<void(const std::string& top)> prepare;
        std::string trash; // below the top; empty: no usable trash
    };
    // A .Trash is used when it is a real directory with the sticky bit and the user's directory in
    // it is the user's own; otherwise .Trash-uid is the second choice. Nothing comes after that
    // one, so if it is a link or belongs to someone else the file stays.
    const Case cases[] = {
        {"no trash yet", [](const std::string&) {}, ".Trash-" + uid},
        {".Trash with the sticky bit",
         [&](const std::string& t) { mkdirMode(t + "/.Trash", 01777); }, ".Trash/" + uid},
        {".Trash without the sticky bit",
         [&](const std::string& t) { mkdirMode(t + "/.Trash", 0777); }, ".Trash-" + uid},
        {".Trash a link to a sticky directory",
         [&](const std::string& t) {
             mkdirMode(t + "/sticky", 01777);
             test::makeSymlink(t + "/sticky", t + "/.Trash");
         },
         ".Trash-" + uid},
        {".Trash/uid of another user",
         [&](const std::string& t) {
             mkdirMode(t + "/.Trash", 01777);
             mkdirMode(t + "/.Trash/" + uid, 0700);
             ::chown((t + "/.Trash/" + uid).c_str(), test::kNobody, test::kNobody);
         },
         ".Trash-" + uid},
        {".Trash-uid a link",
         [&](const std::string& t) {
             // The target is a directory that would do by itself, so it is the link alone that
             // rules it out.
             mkdirMode(t + "/real", 0700);
             test::makeSymlink(t + "/real", t + "/.Trash-" + uid);
         },
         ""},
        {".Trash-uid of another user",
         [&](const std::string& t) {
             mkdirMode(t + "/.Trash-" + uid, 0700);
             ::chown((t + "/.Trash-" + uid).c_str(), test::kNobody, test::kNobody);
         },
         ""},
    };
    TempDir root;
    test::runInChild([&] {
        test::enterPrivateMounts();
        ScopedEnv data("XDG_DATA_HOME", root / "data");
        int n = 0;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Each case gets a file system of its own, so a trash made in one cannot serve
            // another.
            const std::string top = root / ("top" + std::to_string(++n));
            test::makeDirs(top);
            test::mountTmpfs(top);
            c.prepare(top);
            // The file lies two levels down, so a trash made beside it instead of at the top of
            // the mount would be noticed.
            test::makeTree(top, {{"sub/deeper/x", "x"}});
            // Taken after the case is prepared and before the look, so a difference in the second
            // listing can only come from the look.
            const std::string listing = test::runProgram({"find", top}).out;
            EXPECT_EQ(wouldTake(top + "/sub/deeper/x"), !c.trash.empty());
            EXPECT_EQ(test::runProgram({"find", top}).out, listing);
            fs::Trash trash;
            fs::TrashResult r = trashFile(trash, top + "/sub/deeper/x");
            if (c.trash.empty()) {
                EXPECT_EQ(r.outcome.status, Status::NoTrash);
                EXPECT_EQ(test::readFile(top + "/sub/deeper/x"), "x");
                continue;
            }
            expectTrashedTo(r, top + "/" + c.trash, top + "/sub/deeper/x");
        }
        // The home trash is on another file system, where a rename cannot reach, and it must not
        // have been made on the way either.
        EXPECT_FALSE(test::exists(root / "data/Trash"));
    });
}

// A full file system: the .trashinfo cannot be written, so the file stays where it is, told
// with the system's error, and the trash holds neither a file nor a stray .trashinfo.
TEST(TopdirTrash, OnAFullFileSystemTheFileStaysAndNothingIsLeftInTheTrash) {
    TempDir root;
    test::runInChild([&] {
        test::enterPrivateMounts();
        ScopedEnv data("XDG_DATA_HOME", root / "data");
        const std::string top = root / "top";
        const std::string trash = top + "/.Trash-" + ownUid();
        test::makeDirs(top);
        // The small limit lets the loop below fill the file system quickly.
        test::mountTmpfs(top, "size=256k");
        test::makeTree(top, {{"sub/x", "x"}});
        // The trash is made before the space is used up, so the failure comes from writing the
        // .trashinfo and not from making directories.
        test::makeDirs(trash + "/files");
        test::makeDirs(trash + "/info");
        const int filler = ::open((top + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(filler, 0);
        const std::string block(4096, 'f');
        // A last write may be cut short and still count as a success; the one after it then fails
        // and ends the loop.
        while (::write(filler, block.data(), block.size()) > 0) {
        }
        // Read before the close that follows, which could change errno.
        EXPECT_EQ(errno, ENOSPC);
        ::close(filler);

        fs::Trash trashes;
        fs::TrashResult r = trashFile(trashes, top + "/sub/x");

        EXPECT_EQ(r.outcome.status, Status::Failed);
        EXPECT_EQ(r.outcome.error, ENOSPC);
        EXPECT_EQ(test::readFile(top + "/sub/x"), "x");
        EXPECT_TRUE(test::namesIn(trash + "/files").empty());
        // Making an empty file can work where writing to it fails, so the .trashinfo that was
        // begun has to be removed again.
        EXPECT_TRUE(test::namesIn(trash + "/info").empty());
    });
}

TEST(TopdirTrash, TheTopIsThatOfTheMountTheFileIsReachedThrough) {
    TempDir root;
    test::runInChild([&] {
        test::enterPrivateMounts();
        ScopedEnv data("XDG_DATA_HOME", root / "data");
        const std::string uid = ownUid();
        // A bind mount of a subdirectory: a rename cannot leave it, so its top is its own.
        test::makeDirs(root / "fs");
        test::makeDirs(root / "bound");
        test::mountTmpfs(root / "fs");
        test::makeTree(root / "fs", {{"sub/x", "x"}, {"sub/y", "y"}});
        // After this, fs/sub and bound show the same directory through two mounts with the same
        // device number, so that number cannot tell which top belongs to a file.
        ASSERT_EQ(
            ::mount((root / "fs/sub").c_str(), (root / "bound").c_str(), nullptr, MS_BIND, nullptr),
            0);
        fs::Trash trash;
        // One Trash handles both files, so a top found for the first must not be reused for the
        // second just because the device is the same.
        expectTrashedTo(trashFile(trash, root / "bound/x"), root / ("bound/.Trash-" + uid),
                        root / "bound/x");
        expectTrashedTo(trashFile(trash, root / "fs/sub/y"), root / ("fs/.Trash-" + uid),
                        root / "fs/sub/y");
        // A mount over the file's directory hides it from paths, not from its descriptor.
        test::makeDirs(root / "under");
        test::mountTmpfs(root / "under");
        test::makeTree(root / "under", {{"d/z", "z"}});
        // The descriptor is opened before the second mount covers the place, and it keeps leading
        // to the lower file system.
        test::Entry z = test::entryAt(root / "under/d/z");
        test::mountTmpfs(root / "under");
        fs::TrashResult r = trash.moveToTrash(z.dir.get(), "z", z.id, z.path);
        ASSERT_TRUE(r.outcome.done());
        // By path this is now the upper file system. A trash here would mean that the top was
        // looked up by path and not from the descriptor.
        EXPECT_FALSE(test::exists(root / ("under/.Trash-" + uid)));
        struct stat st {};
        // The trashed file is hidden from paths as well, so it is checked through the descriptor
        // of files/ that the result carries.
        EXPECT_EQ(::fstatat(r.trashed.files.get(), r.trashed.name.c_str(), &st, 0), 0);
        EXPECT_EQ(st.st_ino, z.id.ino);
        EXPECT_NE(::fstatat(z.dir.get(), "z", &st, 0), 0);
    });
}

TEST(TopdirTrash, WithoutAUsableTrashTheFileStaysAndTheCallerIsTold) {
    TempDir root;
    test::runInChild([&] {
        test::enterPrivateMounts();
        ScopedEnv data("XDG_DATA_HOME", root / "data");
        // The second round has a complete trash already, so finding its directories is not enough:
        // it must also be possible to write to them.
        for (bool trashMadeBefore : {false, true}) {
            SCOPED_TRACE(trashMadeBefore ? "read-only, trash made before" : "read-only");
            const std::string top = root / (trashMadeBefore ? "ro2" : "ro1");
            test::makeDirs(top);
            test::mountTmpfs(top);
            test::makeTree(top, {{"x", "x"}});
            // This has to happen while the file system can still be written to.
            if (trashMadeBefore) {
                test::makeDirs(top + "/.Trash-" + ownUid() + "/files");
                test::makeDirs(top + "/.Trash-" + ownUid() + "/info");
            }
            // A remount changes the flags of an existing mount, so no source or type is given.
            ASSERT_EQ(::mount(nullptr, top.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
            fs::Trash trash;
            EXPECT_EQ(trashFile(trash, top + "/x").outcome.status, Status::NoTrash);
            EXPECT_TRUE(test::exists(top + "/x"));
        }
        // A user who may not write at the top of the file system has no trash there.
        const std::string top = root / "shared";
        test::makeDirs(top);
        // Others may not write at the top, while the directory of the file is opened to all below.
        // The file could therefore be moved out of its place, and what is missing is a place to
        // put it.
        test::mountTmpfs(top, "size=1m,mode=0755");
        test::makeTree(top, {{"open/x", "x"}});
        ::chmod((top + "/open").c_str(), 0777);
        ::chmod(root.path().c_str(), 0755);
        // This comes after the mounts and mode changes, because they need the privileges that are
        // given up here.
        test::becomeNobody();
        fs::Trash trash;
        EXPECT_EQ(trashFile(trash, top + "/open/x").outcome.status, Status::NoTrash);
        EXPECT_TRUE(test::exists(top + "/open/x"));
    });
}

// gvfs leaves the trashes of tmpfs mounts alone (a system file system to it), so this one is on
// XFS.
TEST(TopdirTrash, AFileManagerListsAndRestoresWhatWasTrashedAtATop) {
    TempDir root;
    const std::vector<std::string> env = gioEnvironment(root);
    if (gio({"--list"}, env).exitCode != 0)
        GTEST_SKIP() << kNoGio;
    test::runInChild([&] {
        test::enterPrivateMounts();
        ScopedEnv data("XDG_DATA_HOME", root / "data");
        test::makeDirs(root / "m");
        test::mountFreshImage(root / "image", root / "m", "xfs", {"mkfs.xfs", "-q"});
        test::makeTree(root / "m", {{"sub/f.txt", "f"}});
        fs::Trash trash;
        ASSERT_TRUE(trashFile(trash, root / "m/sub/f.txt").outcome.done());
        const test::ProgramRun list = gio({"--list"}, env);
        // Searching for the tab, the path and the newline together finds the one line whose
        // original path is exactly this one.
        const std::size_t at = list.out.find("\t" + root / "m/sub/f.txt\n");
        ASSERT_NE(at, std::string::npos) << list.out;
        // The URI is read from the listing instead of being built from the file name, because it
        // is gvfs that names the entries of a trash at a top. It runs from the line's start to the
        // tab; on the first line no newline comes before it, so it starts at 0.
        const std::size_t lineEnd = list.out.rfind('\n', at);
        const std::size_t start = lineEnd == std::string::npos ? 0 : lineEnd + 1;
        const std::string uri = list.out.substr(start, at - start);
        EXPECT_EQ(gio({"--restore", uri}, env).exitCode, 0);
        EXPECT_EQ(test::readFile(root / "m/sub/f.txt"), "f");
        // A restore takes the .trashinfo away with the file, so an empty info/ shows that gio
        // treated the pair as one entry.
        EXPECT_TRUE(test::namesIn(root / ("m/.Trash-" + ownUid() + "/info")).empty());
    });
}

TEST(TrashDirRecognizer, KnowsTheHomeTrashAndTheTrashesAtTheTopOfAFileSystemOnly) {
    TempDir root;
    test::runInChild([&] {
        test::enterPrivateMounts();
        const std::string top = root / "top";
        test::makeDirs(top);
        test::mountTmpfs(top);
        for (const char* dir : {".Trash", ".Trash-0", ".Trash-1000", ".Trash-", ".Trash-1x",
                                ".Trashy", "Trash", "sub/.Trash", "sub/.Trash-0"})
            test::makeDirs(top + "/" + dir);
        test::makeDirs(root / "data/Trash");
        test::makeDirs(root / "other/Trash");
        // The recognizer is told the path of the home trash. That is why data/Trash is recognized
        // and other/Trash is not, although both have the same name.
        const fs::TrashDirRecognizer recognizer(root / "data/Trash");
        struct Case {
            std::string parent;
            const char* name;
            bool trash;
        };
        // At a top, .Trash counts, and so does .Trash- followed by digits alone, whatever user the
        // number belongs to. No digits, or a letter among them, is not enough. Below sub the same
        // names are ordinary directories, because sub is not the top of a mount.
        const Case cases[] = {
            {top, ".Trash", true},
            {top, ".Trash-0", true},
            {top, ".Trash-1000", true},
            {top, ".Trash-", false},
            {top, ".Trash-1x", false},
            {top, ".Trashy", false},
            {top, "Trash", false},
            {top + "/sub", ".Trash", false},
            {top + "/sub", ".Trash-0", false},
            {root / "data", "Trash", true},
            {root / "other", "Trash", false},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.parent + "/" + c.name);
            // The question is put with a descriptor of the parent and a bare name, so the
            // recognizer has to find out from the descriptor whether the parent is a top.
            fs::UniqueFd parent(::open(c.parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            EXPECT_EQ(recognizer.isTrashDir(parent.get(), c.name), c.trash);
        }
    });
}

} // namespace
} // namespace zembra
