// A dropped file sharing the kept copy's extents (FIDEDUPERANGE): on a file system that can, the
// blocks are shared and the space comes back, and each file keeps its own inode, owner, mode
// and attributes; bytes that differ are never shared; a file system that cannot says so, and
// the files stay as they were.

#include "child_test.h"
#include "removal_fixture.h"
#include "shared_extents.h"
#include "tree_fixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <linux/magic.h>
#include <sys/ioctl.h>
#include <sys/statfs.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace zembra {
namespace {

using test::TempDir;
using Status = fs::Outcome::Status;

constexpr std::uint64_t kBlock = 4096;
constexpr std::uint64_t kMiB = 1 << 20;
const std::vector<std::string> kMkfsXfs = {"mkfs.xfs", "-q", "-m", "reflink=1"};

// The term i * 13 alone repeats every 256 bytes and would make all blocks alike. Adding the block
// number sets neighbours apart: block 0 starts with byte 0, block 1 with byte 1. The whole pattern
// repeats after 256 blocks, which is 1 MiB.
std::string someBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 13 + i / kBlock);
    return bytes;
}

// Where each 4 KiB block of a file lies on the device (0 for a hole), and whether the file
// system says it is shared, as FIEMAP tells after writing the file out.
struct BlockMap {
    std::vector<std::uint64_t> physical;
    std::vector<bool> shared;
};

BlockMap blockMapOf(const std::string& path) {
    constexpr unsigned kExtents = 512;
    // The ioctl writes its extent records straight after the header, so both share one buffer.
    // Extents beyond the 512th are not reported, and their blocks would stay 0 like holes.
    std::vector<unsigned char> buf(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
    auto* map = new (buf.data()) fiemap{};
    map->fm_length = FIEMAP_MAX_OFFSET;
    // Without the sync, data still waiting for delayed allocation has no place on the device to
    // report.
    map->fm_flags = FIEMAP_FLAG_SYNC;
    map->fm_extent_count = kExtents;
    fs::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    const std::uint64_t size = static_cast<std::uint64_t>(fs::statOpen(fd.get()).st_size);
    // The division drops a partial last block: a file of 4 MiB and one byte gets 1024 entries.
    BlockMap blocks{std::vector<std::uint64_t>(size / kBlock), std::vector<bool>(size / kBlock)};
    // A failed request leaves every entry 0 and unshared, which blocksSharedBetween counts as no
    // shared block.
    if (::ioctl(fd.get(), FS_IOC_FIEMAP, map) != 0)
        return blocks;
    for (unsigned e = 0; e < map->fm_mapped_extents; ++e) {
        const fiemap_extent& x = map->fm_extents[e];
        for (std::uint64_t off = 0; off < x.fe_length; off += kBlock) {
            // An extent at logical 8192 with length 8192 fills blocks 2 and 3, the second lying
            // 4096 bytes further on the device. The bounds check is needed because an extent can
            // reach past the end of the file.
            const std::uint64_t block = (x.fe_logical + off) / kBlock;
            if (block < blocks.physical.size()) {
                blocks.physical[block] = x.fe_physical + off;
                blocks.shared[block] = (x.fe_flags & FIEMAP_EXTENT_SHARED) != 0;
            }
        }
    }
    return blocks;
}

// How many of the blocks in [from, to) lie in the same place in both files, shared.
std::size_t blocksSharedBetween(const BlockMap& a, const BlockMap& b, std::uint64_t from,
                                std::uint64_t to) {
    std::size_t n = 0;
    // The test against 0 keeps two holes from counting as a common place. Neither map is checked
    // for length, so both files must reach at least to the given end.
    for (std::uint64_t i = from / kBlock; i < to / kBlock; ++i)
        n += a.physical[i] != 0 && a.physical[i] == b.physical[i] && a.shared[i] && b.shared[i];
    return n;
}

unsigned long long freeBytes(const std::string& path) {
    struct statvfs sv {};
    ::statvfs(path.c_str(), &sv);
    return static_cast<unsigned long long>(sv.f_bfree) * sv.f_frsize;
}

// The identities are a record from the time of opening. A file changed after that no longer
// matches its record, which is how the tests below make a stale pair.
struct OpenPair {
    fs::UniqueFd kept, dropped;
    FileIdentity keptId, droppedId;
};

// Both files opened read-only, as the scan verified them.
OpenPair openPair(const std::string& kept, const std::string& dropped) {
    return {fs::UniqueFd(::open(kept.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)),
            fs::UniqueFd(::open(dropped.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)),
            test::identityAt(kept), test::identityAt(dropped)};
}

// The chunk is the most that one request covers, so a smaller one splits the same file into more
// requests.
fs::SharedExtents share(const OpenPair& p, std::uint64_t chunk = fs::kShareChunk) {
    return fs::shareExtents(p.kept.get(), p.keptId, p.dropped.get(), p.droppedId, chunk);
}

// Call this inside runInChild, since it changes the mounts of the calling process. The private
// mounts come first so that the new file system does not show outside, and the image file stays
// beside the mount point, not under it.
void mountXfs(const TempDir& tmp) {
    test::enterPrivateMounts();
    test::makeDirs(tmp / "m");
    test::mountFreshImage(tmp / "image", tmp / "m", "xfs", kMkfsXfs);
}

TEST(SharedExtents, OnReflinkXfsEveryBlockIsSharedAndTheSpaceComesBack) {
    TempDir tmp;
    test::runInChild([&] {
        mountXfs(tmp);
        const std::string bytes = someBytes(4 * kMiB);
        test::makeTree(tmp / "m", {{"k", bytes}, {"d", bytes}});
        // Each file keeps what its path grants: sharing blocks joins no inodes.
        ::chmod((tmp / "m/k").c_str(), 0644);
        ::chown((tmp / "m/d").c_str(), test::kNobody, test::kNobody);
        ::chmod((tmp / "m/d").c_str(), 04600);
        ASSERT_TRUE(test::setAttribute(tmp / "m/d", "user.origin", "mail"));
        // Taken once owner, mode and attribute are all set. The mode with its set-user-ID bit was
        // set after the owner, because chown can clear that bit.
        const std::string keptGrants = test::grantsAt(tmp / "m/k");
        const std::string droppedGrants = test::grantsAt(tmp / "m/d");
        ::sync();
        // Read after a sync, so that the blocks of both copies are already allocated and missing
        // from the free count.
        const unsigned long long before = freeBytes(tmp / "m");
        OpenPair p = openPair(tmp / "m/k", tmp / "m/d");
        const fs::SharedExtents r = share(p, kMiB); // in four requests
        EXPECT_EQ(r.outcome.status, Status::Done);
        EXPECT_EQ(r.bytesShared, bytes.size());
        ::sync();
        // One copy's 4 MiB should come back; a tenth is left as slack for what the file system
        // uses itself.
        EXPECT_GE(freeBytes(tmp / "m"), before + bytes.size() * 9 / 10);
        const BlockMap k = blockMapOf(tmp / "m/k");
        const BlockMap d = blockMapOf(tmp / "m/d");
        EXPECT_EQ(blocksSharedBetween(k, d, 0, bytes.size()), bytes.size() / kBlock);
        EXPECT_EQ(test::readFile(tmp / "m/d"), bytes);
        // The identity includes the change time, so even a touched inode would show here.
        EXPECT_EQ(test::identityAt(tmp / "m/d"), p.droppedId) << "sharing changed the file";
        EXPECT_EQ(test::identityAt(tmp / "m/k"), p.keptId);
        EXPECT_EQ(test::grantsAt(tmp / "m/k"), keptGrants);
        EXPECT_EQ(test::grantsAt(tmp / "m/d"), droppedGrants);
    });
}

TEST(SharedExtents, BytesThatDifferAreNeverSharedAndTheFileCountsAsChanged) {
    TempDir tmp;
    test::runInChild([&] {
        mountXfs(tmp);
        const std::string bytes = someBytes(4 * kMiB);
        std::string edited = bytes;
        edited[2 * kMiB + kMiB / 2] ^= 1; // one byte in the third of four requests
        test::makeTree(tmp / "m", {{"k", bytes}, {"d", edited}, {"g", bytes}, {"g2", bytes}});
        OpenPair p = openPair(tmp / "m/k", tmp / "m/d");
        const fs::SharedExtents r = share(p, kMiB);
        EXPECT_EQ(r.outcome.status, Status::Changed);
        // The first two requests succeed and the third, from 2 to 3 MiB, holds the edited byte at
        // 2.5 MiB, so the count stops at 2 MiB.
        EXPECT_EQ(r.bytesShared, 2 * kMiB);
        const BlockMap k = blockMapOf(tmp / "m/k");
        const BlockMap d = blockMapOf(tmp / "m/d");
        EXPECT_EQ(blocksSharedBetween(k, d, 0, 2 * kMiB), 2 * kMiB / kBlock);
        // A request shares all of its range or nothing, so the equal half MiB before the edit
        // stays apart. The last MiB is equal as well, and its being unshared shows that no request
        // follows a mismatch.
        EXPECT_EQ(blocksSharedBetween(k, d, 2 * kMiB, 4 * kMiB), 0u);
        EXPECT_EQ(test::readFile(tmp / "m/d"), edited);

        // A file not as scanned is not touched at all.
        OpenPair grown = openPair(tmp / "m/k", tmp / "m/g");
        // The append comes after openPair, so the recorded identity is out of date when share
        // runs.
        test::appendToFile(tmp / "m/g", "+");
        EXPECT_EQ(share(grown).outcome.status, Status::Changed);
        // Here the kept file is the stale one and k takes the dropped side: a change on either
        // side must stop the sharing.
        OpenPair keptGrown = openPair(tmp / "m/g2", tmp / "m/k");
        test::appendToFile(tmp / "m/g2", "+");
        EXPECT_EQ(share(keptGrown).outcome.status, Status::Changed);
        // k still shares blocks with d, but only a place common to k and g counts here.
        EXPECT_EQ(
            blocksSharedBetween(blockMapOf(tmp / "m/k"), blockMapOf(tmp / "m/g"), 0, 4 * kMiB), 0u);
    });
}

TEST(SharedExtents, TheOwnerOfAReadOnlyFileMayShareIntoIt) {
    TempDir tmp;
    test::runInChild([&] {
        mountXfs(tmp);
        const std::string bytes = someBytes(kMiB);
        test::makeTree(tmp / "m", {{"k", bytes}, {"d", bytes}});
        for (const char* name : {"k", "d"}) {
            ::chown((tmp / "m/" + name).c_str(), test::kNobody, test::kNobody);
            ::chmod((tmp / "m/" + name).c_str(), 0444);
        }
        ::chmod(tmp.path().c_str(), 0755);
        // Root could share into any file, so privileges go before the files are opened. The kernel
        // then accepts a read-only descriptor because the caller owns the file. The temporary
        // directory was opened to others above so that this user can reach the files.
        test::becomeNobody();
        const fs::SharedExtents r = share(openPair(tmp / "m/k", tmp / "m/d"));
        EXPECT_EQ(r.outcome.status, Status::Done);
        EXPECT_EQ(r.bytesShared, bytes.size());
    });
}

TEST(SharedExtents, AFileSystemThatCannotShareSaysSoAndTheFilesStay) {
    auto expectUnsupported = [](const std::string& dir) {
        const std::string bytes = someBytes(64 * 1024);
        test::makeTree(dir, {{"k", bytes}, {"d", bytes}});
        const fs::SharedExtents r = share(openPair(dir + "/k", dir + "/d"));
        EXPECT_EQ(r.outcome.status, Status::Unsupported) << "errno " << r.outcome.error;
        EXPECT_EQ(r.bytesShared, 0u);
        EXPECT_EQ(test::readFile(dir + "/d"), bytes);
    };
    TempDir tmp;
    struct statfs sf {};
    ASSERT_EQ(::statfs(tmp.path().c_str(), &sf), 0);
    // Runs only where the temporary directory already lies on such a file system. ext2 and ext3
    // report the same magic number and cannot share extents either.
    if (sf.f_type == EXT4_SUPER_MAGIC) {
        SCOPED_TRACE("ext4");
        expectUnsupported(tmp / "ext4");
    }
    // Mounting tmpfs needs a child with its own mounts, while the check above uses the directory
    // as it is.
    test::runInChild([&] {
        SCOPED_TRACE("tmpfs");
        test::enterPrivateMounts();
        test::makeDirs(tmp / "t");
        test::mountTmpfs(tmp / "t");
        expectUnsupported(tmp / "t");
    });
}

} // namespace
} // namespace zembra
