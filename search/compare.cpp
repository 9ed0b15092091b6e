#include "compare.h"

#include "fs.h"

#include <cstring>

namespace zembra {

namespace {
// Large enough that big files stream at memory speed, small enough to stay in cache.
constexpr std::size_t kBlock = 256 * 1024;
} // namespace

ContentComparer::ContentComparer() : bufA_(kBlock), bufB_(kBlock) {}
ContentComparer::~ContentComparer() = default;

bool ContentComparer::CompareFiles(const FileTable& table, int a, int b) {
    if (a > table.FileCount() - 1 || b > table.FileCount() - 1)
        return false;
    if (table[a].Size != table[b].Size)
        return false;
    return equalContents(table.FullPath(table[a]), table.FullPath(table[b]));
}

bool ContentComparer::equalContents(const std::string& pathA, const std::string& pathB) {
    fs::UniqueFd fa = fs::openForReading(pathA);
    fs::UniqueFd fb = fs::openForReading(pathB);
    bool equal = true;
    for (;;) {
        std::size_t na = fs::readFull(fa.get(), bufA_.data(), kBlock);
        std::size_t nb = fs::readFull(fb.get(), bufB_.data(), kBlock);
        // Equal only when both end at the same offset: a file that grew or shrank since the
        // scan differs from its former twin.
        if (na != nb || std::memcmp(bufA_.data(), bufB_.data(), na) != 0) {
            equal = false;
            break;
        }
        if (na < kBlock)
            break;
    }
    fa.close();
    fb.close();
    return equal;
}

} // namespace zembra
