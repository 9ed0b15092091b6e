// Sparse files compare by their data: a stretch that is a hole in every file compared is not
// read, a hole beside another file's data is compared as the zeros it holds, and "equal" stays
// byte equality, by pairs, side by side and by whole hashes alike. Where the file system cannot
// tell holes (SEEK_DATA refused), everything is read, with the same answers.

#include "child_test.h"
#include "content_classes.h"
#include "pair_compare.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <linux/seccomp.h>
#include <map>
#include <sys/syscall.h>
#include <unistd.h>

namespace zembra {
namespace {

using test::TempDir;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;

// What a sparse file holds: its stretches of data by offset; the rest is a hole.
using Layout = std::map<std::uint64_t, std::string>;

std::string someBytes(std::size_t size, char seed) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(seed + i * 7);
    return bytes;
}

void writeSparse(const std::string& path, std::uint64_t size, const Layout& layout) {
    fs::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    ASSERT_TRUE(fd);
    ASSERT_EQ(::ftruncate(fd.get(), static_cast<off_t>(size)), 0);
    for (const auto& [offset, bytes] : layout)
        ASSERT_EQ(::pwrite(fd.get(), bytes.data(), bytes.size(), static_cast<off_t>(offset)),
                  static_cast<ssize_t>(bytes.size()));
}

struct Case {
    const char* what;
    Layout a, b;
    bool equal;
};

// Files of `size` bytes with 64 KiB of data at the start, at 3/8 and at the end.
std::vector<Case> cases(std::uint64_t size) {
    const std::string first = someBytes(64 * 1024, 'f'), last = someBytes(64 * 1024, 'l');
    const std::string middle = someBytes(64 * 1024, 'm'), zeros(64 * 1024, '\0');
    std::string middleEdited = middle, zerosButOne = zeros;
    middleEdited[1000] ^= 1;
    zerosButOne[5000] = 1;
    const Layout outer{{0, first}, {size - last.size(), last}};
    const auto with = [&](const std::string& bytes) {
        Layout l = outer;
        l.emplace(size / 8 * 3, bytes);
        return l;
    };
    return {
        {"the same data in the same places", with(middle), with(middle), true},
        {"one data block differing in one byte", with(middle), with(middleEdited), false},
        {"data of zeros beside a hole", with(zeros), outer, true},
        {"data with one byte not zero beside a hole", with(zerosButOne), outer, false},
    };
}

// The sparse files a and b of a case, and `copies` more of each, scanned into one table.
struct Scanned {
    TempDir tmp;
    FileTable table;
    std::vector<int> ofA, ofB; // table entries
};

void scan(Scanned& s, const Case& c, std::uint64_t size, int copies) {
    test::makeDirs(s.tmp / "d");
    for (int i = 0; i <= copies; ++i) {
        writeSparse(s.tmp / ("d/a" + std::to_string(i)), size, c.a);
        writeSparse(s.tmp / ("d/b" + std::to_string(i)), size, c.b);
    }
    test::scanSlots(s.table, {{s.tmp / "d"}});
    for (int i = 0; i < s.table.FileCount(); ++i)
        (s.table.name(s.table[i]).front() == 'a' ? s.ofA : s.ofB).push_back(i);
}

// Whether every file of `a` is in one class with every file of `b`, and all of `a` in one.
bool oneClass(const std::vector<ContentClass>& classes) {
    return std::all_of(classes.begin(), classes.end(), [&](const ContentClass& c) {
        return c.kind == ContentClass::Kind::Equal && c.value == classes.front().value;
    });
}

struct Bytes {
    std::uint64_t read = 0;
    std::uint64_t inFiles = 0; // the files' sizes: what reading every hole would cost
    std::uint64_t files = 0;
};

// How the files of a case are compared: by a pair, or with `copies` more of each sorted into
// classes: side by side, or first by whole hashes where more than 64 agree in their first
// blocks.
struct Way {
    int copies;
    std::uint64_t size;
};

Bytes expectEachCaseComparedByItsBytes(std::initializer_list<Way> ways) {
    Bytes bytes;
    for (const Way way : ways) {
        SCOPED_TRACE(way.copies);
        for (const Case& c : cases(way.size)) {
            SCOPED_TRACE(c.what);
            Scanned s;
            scan(s, c, way.size, way.copies);
            std::vector<int> all = s.ofA;
            all.insert(all.end(), s.ofB.begin(), s.ofB.end());
            const std::uint64_t before = test::bytesReadByThisProcess();
            if (way.copies == 0) {
                EXPECT_EQ(PairComparer(s.table).equal(s.ofA[0], s.ofB[0], nullptr), c.equal);
            } else {
                const auto classes = ContentClasses(s.table).sort(all, nullptr);
                const auto half = classes.begin() + static_cast<std::ptrdiff_t>(s.ofA.size());
                EXPECT_TRUE(oneClass({classes.begin(), half}));
                EXPECT_TRUE(oneClass({half, classes.end()}));
                EXPECT_EQ(oneClass(classes), c.equal);
            }
            bytes.read += test::bytesReadByThisProcess() - before;
            bytes.files += static_cast<std::uint64_t>(s.table.FileCount());
            bytes.inFiles += way.size * static_cast<std::uint64_t>(s.table.FileCount());
        }
    }
    return bytes;
}

TEST(SparseFiles, CompareByTheirDataAndAHoleAsItsZeros) {
    const Bytes bytes =
        expectEachCaseComparedByItsBytes({{0, 64 * kMiB}, {1, 64 * kMiB}, {34, 8 * kMiB}});
    // Each file holds 192 KiB of data, read in blocks of up to 256 KiB.
    EXPECT_LT(bytes.read, bytes.files * 2 * kMiB) << "holes were read";
}

// Refuses lseek's SEEK_DATA and SEEK_HOLE with EINVAL, as a file system without them does.
bool refuseSeekingData() {
    constexpr unsigned kWhence = offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t);
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_lseek, 0, 4),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kWhence),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SEEK_DATA, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SEEK_HOLE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EINVAL & SECCOMP_RET_DATA)),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    return test::installSyscallFilter(filter);
}

TEST(SparseFiles, WhereHolesCannotBeToldEverythingIsReadWithTheSameAnswers) {
    const int code = test::exitCodeInChild([] {
        if (!refuseSeekingData())
            return test::kCannotHere;
        if (::lseek(0, 0, SEEK_DATA) >= 0 || errno != EINVAL)
            return 2;
        const Bytes bytes = expectEachCaseComparedByItsBytes({{0, 16 * kMiB}, {1, 16 * kMiB}});
        // The equal files are read whole, the others up to 3/8, where they differ.
        return ::testing::Test::HasFailure() ? 1 : bytes.read > bytes.inFiles / 3 ? 0 : 4;
    });
    ASSERT_NE(code, test::kCannotHere) << "no seccomp filter can be installed here";
    EXPECT_EQ(code, 0);
}

} // namespace
} // namespace zembra
