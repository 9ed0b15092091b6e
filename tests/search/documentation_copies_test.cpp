// Two copies of a real documentation tree (this machine's /usr/share/doc), the backup marked,
// a few of its files edited and a few renamed: the situation a user meets, with the names
// real trees are full of (README, copyright, changelog.Debian.gz, index.html) in many
// directories with other contents.

#include "run.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace zembra {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kDocs = "/usr/share/doc";
// More files and larger ones add copying and deleting time, not cases.
constexpr std::uintmax_t kLargestCopied = std::uintmax_t{64} << 10;
constexpr std::size_t kMostCopied = 2500;

// The regular files below `root`, relative to it, sorted.
std::vector<std::string> filesBelow(const std::string& root) {
    std::vector<std::string> files;
    std::error_code ec;
    for (stdfs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
        if (!it->is_symlink(ec) && it->is_regular_file(ec))
            files.push_back(it->path().string().substr(root.size() + 1));
    std::sort(files.begin(), files.end());
    return files;
}

// Copies the readable regular files of the documentation, up to a size and a count, into
// both `a` and `b`; returns their relative paths.
std::vector<std::string> copyDocsTwice(const std::string& a, const std::string& b) {
    std::vector<std::string> copied;
    for (const std::string& f : filesBelow(kDocs)) {
        if (copied.size() == kMostCopied)
            break;
        const stdfs::path from = stdfs::path(kDocs) / f;
        std::error_code ec;
        if (stdfs::file_size(from, ec) > kLargestCopied || ec)
            continue;
        for (const std::string& root : {a, b}) {
            stdfs::create_directories((stdfs::path(root) / f).parent_path());
            if (!stdfs::copy_file(from, stdfs::path(root) / f, ec))
                throw stdfs::filesystem_error("copying the documentation", from, ec);
        }
        copied.push_back(f);
    }
    return copied;
}

// One run over both copies, the backup marked when `del`; its report lines.
std::vector<std::string> runOver(const std::string& original, const std::string& backup,
                                 CheckMode mode, bool del) {
    SearchSet set;
    set.add(original, false, true);
    set.add(backup, del, true);
    FileTable table;
    test::RecordingDisplay display;
    searchAndRemove(set, table, mode, "", display);
    return display.lines;
}

TEST(DocumentationCopies, StrictRemovesEveryIdenticalBackupFileAndContentFindsRenamedOnes) {
    test::TempDir tmp;
    const std::string original = tmp / "original", backup = tmp / "backup";
    const std::vector<std::string> files = copyDocsTwice(original, backup);
    if (files.size() < 200)
        GTEST_SKIP() << kDocs << " holds " << files.size() << " files here: too few for the case";

    // Every 97th non-empty file of the backup edited (half of them grown by a line, half
    // changed in place), every 89th of the others renamed; each edit and each new name its
    // own, so that no two of them are copies of each other.
    std::set<std::string> edited, renamed;
    for (std::size_t i = 0, k = 0; i < files.size(); ++i) {
        const std::string path = backup + "/" + files[i];
        std::string bytes = test::readFile(path);
        if (bytes.empty())
            continue;
        if (++k % 97 == 0) {
            const std::string mark = "edit " + std::to_string(k);
            if (k % 2 == 0)
                bytes += "\n" + mark + "\n";
            else // the same size, other bytes
                bytes = bytes.substr(0, bytes.size() / 2) +
                        (mark + bytes.substr(bytes.size() / 2))
                            .substr(0, bytes.size() - bytes.size() / 2);
            test::writeFile(path, bytes);
            edited.insert(files[i]);
        } else if (k % 89 == 0) {
            const std::string suffix = "." + std::to_string(k) + ".renamed";
            stdfs::rename(path, path + suffix);
            renamed.insert(files[i] + suffix);
        }
    }
    ASSERT_GE(edited.size(), 2u);
    ASSERT_GE(renamed.size(), 2u);

    // The content mode, reporting only: every renamed copy is in a pair.
    const std::vector<std::string> found = runOver(original, backup, CheckMode::Content, false);
    for (const auto& r : renamed) {
        const std::string quoted = "「" + backup + "/" + r + "」";
        EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const std::string& l) {
            return l.find(quoted) != l.npos;
        })) << r;
    }

    // The strict mode removes every backup file that is the same as its counterpart, and no
    // other: the edited and the renamed ones stay, and the original stays whole.
    runOver(original, backup, CheckMode::Strict, true);
    std::set<std::string> expected = edited;
    expected.insert(renamed.begin(), renamed.end());
    const std::vector<std::string> left = filesBelow(backup);
    EXPECT_EQ(std::set<std::string>(left.begin(), left.end()), expected);
    EXPECT_EQ(filesBelow(original), files);

    // The content mode then removes the renamed copies too; only the edited files stay.
    runOver(original, backup, CheckMode::Content, true);
    const std::vector<std::string> edits = filesBelow(backup);
    EXPECT_EQ(std::set<std::string>(edits.begin(), edits.end()), edited);
    EXPECT_EQ(filesBelow(original), files);
}

} // namespace
} // namespace zembra
