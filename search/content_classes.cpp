#include "content_classes.h"

#include "io_error.h"
#include "scanned_blocks.h"
#include "scanned_file.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <random>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace zembra {

namespace {
// Each file read side by side has a block of its own.
constexpr std::size_t kSideBlock = std::size_t{64} * 1024;
constexpr std::size_t kHashBlock = std::size_t{256} * 1024;

using Hash = std::pair<std::uint64_t, std::uint64_t>;
} // namespace

struct ContentClasses::Member {
    int entry;
    ContentClass* out;
    fs::UniqueFd fd;
    char* block = nullptr;
    ScannedBlocks read{0, 0};
    ScannedBlocks::Step step = ScannedBlocks::Step::More;
    bool failed = false;
    Hash hash{};

    void settle(ContentClass::Kind kind, int value) {
        *out = {kind, value};
        fd.reset();
    }
    bool settled() const { return out->kind != ContentClass::Kind::Equal || out->value >= 0; }
};

ContentClasses::ContentClasses(const FileTable& table)
    : table_(table), seed_(std::random_device{}()) {
    // A seed of the run's own: nobody can prepare files that collide in advance. A collision
    // would cost reading time, never a wrong answer, since every class is confirmed.
    seed_ = seed_ << 32 | std::random_device{}();
}

ContentClasses::~ContentClasses() = default;

std::vector<ContentClass> ContentClasses::sort(const std::vector<int>& entries, Display* display) {
    display_ = display;
    std::vector<ContentClass> out(entries.size(), {ContentClass::Kind::Equal, -1});
    std::vector<Member> members;
    members.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        members.push_back({entries[i], &out[i], {}});
    std::vector<Member*> all;
    for (Member& m : members)
        all.push_back(&m);
    if (all.size() <= kSideBySide) {
        confirm(all);
        return out;
    }
    // Too many to read side by side: split by hash first, one file open at a time.
    std::map<Hash, std::vector<Member*>> byHash;
    for (Member* m : all) {
        hashInto(*m);
        if (!m->settled())
            byHash[m->hash].push_back(m);
    }
    for (auto& [hash, same] : byHash) {
        if (same.size() == 1)
            same.front()->settle(ContentClass::Kind::Equal, classes_++);
        else
            confirm(same);
    }
    return out;
}

void ContentClasses::hashInto(Member& m) {
    if (!openMember(m))
        return;
    const std::size_t block =
        blockFor(static_cast<std::uint64_t>(table_[m.entry].Size), kHashBlock);
    if (hashBuf_.size() < block)
        hashBuf_.resize(block);
    XXH3_state_t state;
    XXH3_128bits_reset_withSeed(&state, seed_);
    try {
        // The scanned size exactly: a file that changed since is not the scanned one.
        ScannedBlocks read(static_cast<std::uint64_t>(table_[m.entry].Size), block);
        for (;;) {
            const ScannedBlocks::Step step = read.next(m.fd.get(), hashBuf_.data());
            keepAlive();
            if (step == ScannedBlocks::Step::Changed)
                return m.settle(ContentClass::Kind::Elsewhere, 0);
            XXH3_128bits_update(&state, hashBuf_.data(), read.got());
            if (step == ScannedBlocks::Step::Last)
                break;
        }
    } catch (const EInOutError&) {
        return m.settle(ContentClass::Kind::Unread, 0);
    }
    const XXH128_hash_t h = XXH3_128bits_digest(&state);
    m.hash = {h.high64, h.low64};
    m.fd.reset();
}

// Opens a member as the scanned file, or settles it as something else.
bool ContentClasses::openMember(Member& m) {
    try {
        m.fd = openScannedFile(table_, table_[m.entry]);
    } catch (const EInOutError& e) {
        m.settle(ContentClass::Kind::Error, e.code());
        return false;
    }
    if (!m.fd) {
        m.settle(ContentClass::Kind::Elsewhere, 0);
        return false;
    }
    return true;
}

// Confirms members believed equal (or simply of one size) byte for byte: at most
// kSideBySide at a time, the rest against a representative of the first batch's largest
// class, and whatever differs from it again on its own.
void ContentClasses::confirm(std::vector<Member*> members) {
    while (!members.empty()) {
        if (members.size() <= kSideBySide) {
            splitSideBySide(members);
            return;
        }
        std::vector<Member*> batch(members.begin(), members.begin() + kSideBySide);
        std::vector<Member*> rest(members.begin() + kSideBySide, members.end());
        splitSideBySide(batch);
        // The batch's members are settled; find one with a class to stand for it.
        const auto rep = std::find_if(batch.begin(), batch.end(), [](const Member* m) {
            return m->out->kind == ContentClass::Kind::Equal;
        });
        if (rep == batch.end()) {
            members = std::move(rest);
            continue;
        }
        const int repClass = (*rep)->out->value;
        std::vector<Member*> differ;
        Member repAgain{(*rep)->entry, nullptr, {}};
        ContentClass repOut{ContentClass::Kind::Equal, -1};
        repAgain.out = &repOut;
        for (std::size_t at = 0; at < rest.size(); at += kSideBySide - 1) {
            std::vector<Member*> group{&repAgain};
            const std::size_t end = std::min(rest.size(), at + kSideBySide - 1);
            group.insert(group.end(), rest.begin() + static_cast<std::ptrdiff_t>(at),
                         rest.begin() + static_cast<std::ptrdiff_t>(end));
            repOut = {ContentClass::Kind::Equal, -1};
            splitSideBySide(group);
            for (std::size_t i = 1; i < group.size(); ++i) {
                Member* m = group[i];
                if (m->out->kind != ContentClass::Kind::Equal)
                    continue;
                if (repOut.kind == ContentClass::Kind::Equal && m->out->value == repOut.value)
                    m->out->value = repClass;
                else
                    differ.push_back(m); // sorted again, with the others that differ
            }
        }
        for (Member* m : differ)
            m->out->value = -1;
        members = std::move(differ);
    }
}

namespace {

// Big files are read side by side in larger blocks: fewer calls for the same bytes.
constexpr std::uint64_t kBigFile = std::uint64_t{4} << 20;
constexpr std::size_t kBigBlock = std::size_t{256} << 10;
constexpr std::size_t kBigBlocksAtMost = 16;

} // namespace

// Reads the next block of each member still being read. A member whose read fails is left
// to the pairwise comparison, which raises the error only where a comparison from the start
// would meet it.
void ContentClasses::readNextBlocks(const std::vector<Member*>& reading) {
    for (Member* m : reading) {
        try {
            m->step = m->read.next(m->fd.get(), m->block);
            m->failed = false;
        } catch (const EInOutError&) {
            m->failed = true;
        }
    }
}

// Reads the members block by block, each into a block of its own, and splits them wherever
// their bytes or their ends differ; a part whose members all ended together is a class.
void ContentClasses::splitSideBySide(std::vector<Member*>& members) {
    const auto size = static_cast<std::uint64_t>(table_[members.front()->entry].Size);
    const std::size_t block = blockFor(
        size, size >= kBigFile && members.size() <= kBigBlocksAtMost ? kBigBlock : kSideBlock);
    if (blocks_.size() < members.size() * block)
        blocks_.resize(members.size() * block);
    std::vector<Member*> open;
    for (Member* m : members) {
        if (!openMember(*m))
            continue;
        if (size > block)
            ::posix_fadvise(m->fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
        m->block = blocks_.data() + open.size() * block;
        m->read = ScannedBlocks(size, block);
        open.push_back(m);
    }
    if (open.empty())
        return;
    std::vector<std::vector<Member*>> parts{open};
    while (!parts.empty()) {
        std::vector<Member*> reading;
        for (const auto& part : parts)
            reading.insert(reading.end(), part.begin(), part.end());
        readNextBlocks(reading);
        keepAlive();
        std::vector<std::vector<Member*>> next;
        for (auto& part : parts) {
            std::vector<std::vector<Member*>> split;
            for (Member* m : part) {
                if (m->failed) {
                    m->settle(ContentClass::Kind::Unread, 0);
                    continue;
                }
                if (m->step == ScannedBlocks::Step::Changed) {
                    m->settle(ContentClass::Kind::Elsewhere, 0);
                    continue;
                }
                // Every member still read has read as far as the others.
                auto same = std::find_if(split.begin(), split.end(), [m](const auto& s) {
                    return std::memcmp(s.front()->block, m->block, m->read.got()) == 0;
                });
                if (same == split.end())
                    split.push_back({m});
                else
                    same->push_back(m);
            }
            for (auto& s : split) {
                if (s.front()->step == ScannedBlocks::Step::Last || s.size() == 1) {
                    const int cls = classes_++;
                    for (Member* m : s)
                        m->settle(ContentClass::Kind::Equal, cls);
                } else {
                    next.push_back(std::move(s));
                }
            }
        }
        parts = std::move(next);
    }
}

} // namespace zembra
