#include "compare.h"

#include "fs.h"
#include "io_error.h"
#include "scanned_file.h"

#include <algorithm>
#include <cstring>

namespace zembra {

namespace {
// Large enough that big files stream at memory speed, small enough to stay in cache.
constexpr std::size_t kBlock = std::size_t{256} * 1024;
// Twins read side by side: each has a block of its own, so their number is bounded.
constexpr std::size_t kTwinBlock = std::size_t{64} * 1024;
constexpr std::size_t kMaxTwins = 64;
} // namespace

ContentComparer::ContentComparer(const FileTable& table)
    : table_(table), bufA_(kBlock), bufB_(kBlock) {}
ContentComparer::~ContentComparer() = default;

bool ContentComparer::CompareFiles(int a, int b) {
    if (a > table_.FileCount() - 1 || b > table_.FileCount() - 1)
        return false;
    if (table_[a].Size != table_[b].Size)
        return false;
    if (!sorted_.contains(a)) {
        std::vector<int> twins = twinsAhead(a);
        // Two files are best compared as a pair: the comparison stops at the first difference.
        if (twins.size() > 2)
            sortOutTwins(twins);
    }
    auto sa = sorted_.find(a), sb = sorted_.find(b);
    if (sa != sorted_.end() && sb != sorted_.end() && sa->second.batch == sb->second.batch)
        return sa->second.cls == sb->second.cls;
    return equalContents(a, b);
}

bool ContentComparer::equalContents(int a, int b) {
    // A path that no longer leads to the scanned file equals nothing.
    fs::UniqueFd fa = openScannedFile(table_, table_[a]);
    if (!fa)
        return false;
    fs::UniqueFd fb = openScannedFile(table_, table_[b]);
    if (!fb)
        return false;
    const bool equal = equalBytes(fa.get(), fb.get(), static_cast<std::uint64_t>(table_[a].Size));
    fa.close();
    fb.close();
    return equal;
}

bool ContentComparer::equalBytes(int fa, int fb, std::uint64_t size) {
    // Reads no further than the scanned size and one byte beyond it: equal only when both
    // files end exactly there, so a file that grew or shrank since differs from its twin,
    // and one that keeps growing cannot hold the run.
    for (std::uint64_t left = size;;) {
        const std::size_t want = left < kBlock ? static_cast<std::size_t>(left) + 1 : kBlock;
        const std::size_t na = fs::readFull(fa, bufA_.data(), want);
        const std::size_t nb = fs::readFull(fb, bufB_.data(), want);
        if (na != nb || std::memcmp(bufA_.data(), bufB_.data(), na) != 0)
            return false;
        if (left < kBlock)
            return na == left;
        if (na < want)
            return false;
        left -= na;
    }
}

// The base and the entries after it with its name and size that are not sorted yet.
std::vector<int> ContentComparer::twinsAhead(int base) const {
    std::vector<int> twins{base};
    const std::string_view name = table_.name(table_[base]);
    for (int j = base + 1; j < table_.FileCount() && twins.size() < kMaxTwins; ++j) {
        if (table_.name(table_[j]) != name)
            break;
        if (table_[j].Size == table_[base].Size && !sorted_.contains(j))
            twins.push_back(j);
    }
    return twins;
}

namespace {

struct Twin {
    int entry;
    fs::UniqueFd fd;
    char* block;
    std::size_t got = 0;
};

// Splits a group of twins by the next block of each: same length and same bytes stay
// together. A twin that cannot be read leaves the group; the pairwise comparison, if the
// walk ever asks for it, reports the error then.
std::vector<std::vector<Twin*>> splitByNextBlock(const std::vector<Twin*>& group) {
    std::vector<std::vector<Twin*>> parts;
    for (Twin* t : group) {
        try {
            t->got = fs::readFull(t->fd.get(), t->block, kTwinBlock);
        } catch (const EInOutError&) {
            continue;
        }
        auto same = [t](const std::vector<Twin*>& part) {
            const Twin* r = part.front();
            return r->got == t->got && std::memcmp(r->block, t->block, t->got) == 0;
        };
        auto part = std::find_if(parts.begin(), parts.end(), same);
        if (part == parts.end())
            parts.push_back({t});
        else
            part->push_back(t);
    }
    return parts;
}

} // namespace

void ContentComparer::sortOutTwins(const std::vector<int>& entries) {
    std::vector<char> blocks(entries.size() * kTwinBlock);
    std::vector<Twin> twins;
    twins.reserve(entries.size());
    for (int e : entries) {
        try {
            fs::UniqueFd fd = openScannedFile(table_, table_[e]);
            if (fd)
                twins.push_back({e, std::move(fd), blocks.data() + twins.size() * kTwinBlock});
        } catch (const EInOutError&) {
            // Left unsorted: the pairwise comparison reports it if the walk needs the file.
        }
    }
    const int batch = batches_++;
    std::vector<std::vector<Twin*>> open{{}};
    for (Twin& t : twins)
        open.front().push_back(&t);
    // Read the group block by block; a part that is alone or at its end is a settled class.
    while (!open.empty()) {
        std::vector<std::vector<Twin*>> next;
        for (const auto& group : open) {
            for (auto& part : splitByNextBlock(group)) {
                if (part.size() > 1 && part.front()->got == kTwinBlock) {
                    next.push_back(std::move(part));
                    continue;
                }
                const int cls = classes_++;
                for (Twin* t : part)
                    sorted_[t->entry] = {batch, cls};
            }
        }
        open = std::move(next);
    }
}

} // namespace zembra
