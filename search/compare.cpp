#include "compare.h"

#include "digest.h"
#include "fs.h"

#include <cstring>

namespace zembra {

namespace {
// Large enough that big files stream at memory speed, small enough to stay in cache.
constexpr std::size_t kBlock = std::size_t{256} * 1024;
} // namespace

ContentComparer::ContentComparer(const FileTable& table)
    : table_(table), bufA_(kBlock), bufB_(kBlock) {}
ContentComparer::~ContentComparer() = default;

bool ContentComparer::CompareFiles(int a, int b) {
    const FileTable& table = table_;
    if (a > table.FileCount() - 1 || b > table.FileCount() - 1)
        return false;
    if (table[a].Size != table[b].Size)
        return false;
    auto known = [&](int i) { return digests_.contains(i); };
    if (known(a) && known(b) && digests_[a] != digests_[b])
        return false;
    // A file already seen to differ from a twin belongs to a name with several versions:
    // one whole read for its digest settles it against all of them.
    if ((differed_.contains(a) || differed_.contains(b)) && digestOf(a) != digestOf(b))
        return false;

    Digest da, db;
    bool hashing = !known(a) && !known(b) && hasSeveralTwins(a);
    Reading r = equalContents(table.FullPath(table[a]), table.FullPath(table[b]),
                              hashing ? &da : nullptr, hashing ? &db : nullptr);
    if (hashing && r.bothWhole) {
        digests_[a] = da.value();
        digests_[b] = db.value();
    }
    if (!r.equal) {
        differed_.insert(a);
        differed_.insert(b);
    }
    return r.equal;
}

ContentComparer::Reading ContentComparer::equalContents(const std::string& pathA,
                                                        const std::string& pathB, Digest* da,
                                                        Digest* db) {
    fs::UniqueFd fa = fs::openForReading(pathA);
    fs::UniqueFd fb = fs::openForReading(pathB);
    Reading r;
    for (;;) {
        std::size_t na = fs::readFull(fa.get(), bufA_.data(), kBlock);
        std::size_t nb = fs::readFull(fb.get(), bufB_.data(), kBlock);
        if (da != nullptr) {
            da->update(bufA_.data(), na);
            db->update(bufB_.data(), nb);
        }
        // Equal only when both end at the same offset: a file that grew or shrank since the
        // scan differs from its former twin.
        r.bothWhole = na < kBlock && nb < kBlock;
        if (na != nb || std::memcmp(bufA_.data(), bufB_.data(), na) != 0) {
            r.equal = false;
            break;
        }
        if (r.bothWhole)
            break;
    }
    fa.close();
    fb.close();
    return r;
}

std::uint64_t ContentComparer::digestOf(int i) {
    const FileTable& table = table_;
    if (auto it = digests_.find(i); it != digests_.end())
        return it->second;
    fs::UniqueFd fd = fs::openForReading(table.FullPath(table[i]));
    Digest d;
    for (;;) {
        std::size_t n = fs::readFull(fd.get(), bufA_.data(), kBlock);
        d.update(bufA_.data(), n);
        if (n < kBlock)
            break;
    }
    fd.close();
    return digests_[i] = d.value();
}

bool ContentComparer::hasSeveralTwins(int i) {
    const FileTable& table = table_;
    if (i < runStart_ || i >= runEnd_) {
        const std::string_view name = table.name(table[i]);
        runStart_ = runEnd_ = i;
        while (runStart_ > 0 && table.name(table[runStart_ - 1]) == name)
            --runStart_;
        while (runEnd_ < table.FileCount() && table.name(table[runEnd_]) == name)
            ++runEnd_;
        runSizes_.clear();
        for (int j = runStart_; j < runEnd_; ++j)
            ++runSizes_[table[j].Size];
    }
    return runSizes_[table[i].Size] > 2;
}

} // namespace zembra
