#include "content_classes.h"

#include "io_error.h"
#include "scanned_blocks.h"
#include "scanned_file.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <random>

#define XXH_INLINE_ALL
#include <xxhash.h>

namespace zembra {

namespace {
// Each file read side by side has a block of its own.
constexpr std::size_t kSideBlock = std::size_t{64} * 1024;
constexpr std::size_t kHashBlock = std::size_t{256} * 1024;
// Bytes of small files kept from their first read, per instance: a group of thousands of
// tiny files is then read once, not once to hash and again to confirm.
constexpr std::uint32_t kKeptAtMost = std::uint32_t{2} << 20;
constexpr std::uint32_t kNotKept = UINT32_MAX;

using Hash = std::pair<std::uint64_t, std::uint64_t>;

// Calls `part` with each run of unsettled members of one hash, after putting them in order
// of their hashes (equal hashes in the order given).
template <class M, class Part> void forEachHashPart(std::vector<M*>& members, Part part) {
    std::erase_if(members, [](const M* m) { return m->settled(); });
    std::stable_sort(members.begin(), members.end(),
                     [](const M* a, const M* b) { return a->hash < b->hash; });
    for (std::size_t i = 0, j; i < members.size(); i = j) {
        for (j = i + 1; j < members.size() && members[j]->hash == members[i]->hash; ++j) {
        }
        part(std::span<M* const>(members.data() + i, j - i));
    }
}

// A hole where the file is read next hashes as the zeros it holds, without reading them;
// `zeros` has room for a block.
template <class KeepAlive>
void hashHole(XXH3_state_t& state, ScannedBlocks& read, int fd, std::span<char> zeros,
              KeepAlive keepAlive) {
    const std::uint64_t at = read.offset(), to = read.nextData(fd);
    if (to <= at)
        return;
    std::fill(zeros.begin(), zeros.end(), '\0');
    for (std::uint64_t left = to - at; left > 0;) {
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, zeros.size()));
        XXH3_128bits_update(&state, zeros.data(), n);
        left -= n;
        keepAlive();
    }
    read.skipTo(to);
}

} // namespace

// A file to sort: small, since a group may hold a hundred thousand of them.
struct ContentClasses::Member {
    int entry;
    ContentClass* out;
    Hash hash{};
    std::uint32_t keptAt = kNotKept;
    ScannedBlocks::Step step = ScannedBlocks::Step::More; // how far its first block reached

    void settle(ContentClass::Kind kind, int value) { *out = {kind, value}; }
    bool settled() const { return out->kind != ContentClass::Kind::Equal || out->value >= 0; }
};

// A member read side by side with others: its open file and how far it has been read.
struct ContentClasses::Reader {
    Member* m;
    fs::UniqueFd fd;
    char* block = nullptr;
    ScannedBlocks read{0, 0};
    ScannedBlocks::Step step = ScannedBlocks::Step::More;
    bool failed = false;

    void settle(ContentClass::Kind kind, int value) {
        m->settle(kind, value);
        fd.reset();
    }
};

ContentClasses::ContentClasses(const FileTable& table, const ReadingDirs* dirs, std::size_t width)
    : table_(table), dirs_(dirs), width_(std::max<std::size_t>(width, 2)),
      seed_(std::random_device{}()) {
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
        members.push_back({entries[i], &out[i]});
    std::vector<Member*> all;
    for (Member& m : members)
        all.push_back(&m);
    if (all.size() <= width_)
        confirm(all);
    else
        splitByFirstBlock(all);
    return out;
}

// Too many to read side by side: each file is read as far as its first block, one open at a
// time, and the files are split by a hash of it.
void ContentClasses::splitByFirstBlock(std::vector<Member*>& members) {
    kept_.clear();
    for (Member* m : members)
        hashMember(*m, Reach::FirstBlock);
    forEachHashPart(members, [this](std::span<Member* const> same) {
        const bool allKept = std::all_of(same.begin(), same.end(),
                                         [](const Member* m) { return m->keptAt != kNotKept; });
        if (same.size() == 1)
            same.front()->settle(ContentClass::Kind::Equal, classes_++);
        else if (allKept)
            classesOfKept(same);
        else if (same.front()->step == ScannedBlocks::Step::Last || same.size() <= width_)
            confirm({same.begin(), same.end()});
        else
            splitByWholeHash({same.begin(), same.end()});
    });
}

// Hashes a member's contents as far as its first block, or whole. A file that its first
// block holds whole keeps those bytes while there is room for them.
void ContentClasses::hashMember(Member& m, Reach reach) {
    const fs::UniqueFd fd = openMember(m);
    if (!fd)
        return;
    const auto size = static_cast<std::uint64_t>(table_[m.entry].Size());
    const std::size_t block = blockFor(size, reach == Reach::FirstBlock ? kFirstBlock : kHashBlock);
    if (hashBuf_.size() < block)
        hashBuf_.resize(block);
    XXH3_state_t state;
    XXH3_128bits_reset_withSeed(&state, seed_);
    try {
        // The scanned size exactly: a file that changed since is not the scanned one.
        ScannedBlocks read(size, block);
        do {
            if (reach == Reach::Whole)
                hashHole(state, read, fd.get(), {hashBuf_.data(), block}, [this] { keepAlive(); });
            m.step = readNext(read, fd.get(), hashBuf_.data());
            keepAlive();
            if (m.step == ScannedBlocks::Step::Changed)
                return m.settle(ContentClass::Kind::Elsewhere, 0);
            XXH3_128bits_update(&state, hashBuf_.data(), read.got());
        } while (m.step == ScannedBlocks::Step::More && reach == Reach::Whole);
        if (reach == Reach::FirstBlock && m.step == ScannedBlocks::Step::Last &&
            kept_.size() + read.got() <= kKeptAtMost) {
            m.keptAt = static_cast<std::uint32_t>(kept_.size());
            kept_.insert(kept_.end(), hashBuf_.data(), hashBuf_.data() + read.got());
        }
    } catch (const EInOutError&) {
        return m.settle(ContentClass::Kind::Unread, 0);
    }
    const XXH128_hash_t h = XXH3_128bits_digest(&state);
    m.hash = {h.high64, h.low64};
}

// Members of one hash whose whole contents were kept: a class for each distinct contents,
// compared byte for byte.
void ContentClasses::classesOfKept(std::span<Member* const> same) {
    const auto size = static_cast<std::size_t>(table_[same.front()->entry].Size());
    std::vector<const Member*> firsts; // the first member of each class
    for (Member* m : same) {
        const auto of = std::find_if(firsts.begin(), firsts.end(), [&](const Member* f) {
            return std::memcmp(kept_.data() + f->keptAt, kept_.data() + m->keptAt, size) == 0;
        });
        if (of == firsts.end()) {
            m->settle(ContentClass::Kind::Equal, classes_++);
            firsts.push_back(m);
        } else {
            m->settle(ContentClass::Kind::Equal, (*of)->out->value);
        }
    }
}

// Too many that agree in their first blocks: split by a hash of each whole file first.
void ContentClasses::splitByWholeHash(std::vector<Member*> members) {
    for (Member* m : members)
        hashMember(*m, Reach::Whole);
    forEachHashPart(members, [this](std::span<Member* const> same) {
        if (same.size() == 1)
            same.front()->settle(ContentClass::Kind::Equal, classes_++);
        else
            confirm({same.begin(), same.end()});
    });
}

// Opens a member as the scanned file, or settles it as something else (an empty handle).
fs::UniqueFd ContentClasses::openMember(Member& m) {
    fs::UniqueFd fd;
    try {
        fd = openScannedFile(table_, table_[m.entry], dirs_);
    } catch (const EInOutError& e) {
        m.settle(ContentClass::Kind::Error, e.code());
        return fd;
    }
    if (!fd)
        m.settle(ContentClass::Kind::Elsewhere, 0);
    return fd;
}

// Confirms members believed equal (or simply of one size) byte for byte: at most
// width_ at a time, the rest against a representative of the first batch's largest
// class, and whatever differs from it again on its own.
void ContentClasses::confirm(std::vector<Member*> members) {
    while (!members.empty()) {
        if (members.size() <= width_) {
            splitSideBySide(members);
            return;
        }
        std::vector<Member*> batch(members.begin(),
                                   members.begin() + static_cast<std::ptrdiff_t>(width_));
        std::vector<Member*> rest(members.begin() + static_cast<std::ptrdiff_t>(width_),
                                  members.end());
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
        ContentClass repOut{ContentClass::Kind::Equal, -1};
        Member repAgain{(*rep)->entry, &repOut};
        for (std::size_t at = 0; at < rest.size(); at += width_ - 1) {
            std::vector<Member*> group{&repAgain};
            const std::size_t end = std::min(rest.size(), at + width_ - 1);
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

// The next block of a file, counting those that came from the disk.
ScannedBlocks::Step ContentClasses::readNext(ScannedBlocks& read, int fd, char* buf) {
    bool waited = false;
    const ScannedBlocks::Step step = read.next(fd, buf, &waited);
    tookFromDisk_ += waited ? 1 : 0;
    return step;
}

// Reads the next block of each member still being read. A member whose read fails is left
// to the pairwise comparison, which raises the error only where a comparison from the start
// would meet it.
void ContentClasses::readNextBlocks(const std::vector<Reader*>& reading) {
    for (Reader* r : reading) {
        try {
            r->step = readNext(r->read, r->fd.get(), r->block);
            r->failed = false;
        } catch (const EInOutError&) {
            r->failed = true;
        }
    }
}

// Reads the members block by block, each into a block of its own, and splits them wherever
// their bytes or their ends differ; a part whose members all ended together is a class.
void ContentClasses::splitSideBySide(std::vector<Member*>& members) {
    const auto size = static_cast<std::uint64_t>(table_[members.front()->entry].Size());
    const std::size_t block = blockFor(
        size, size >= kBigFile && members.size() <= kBigBlocksAtMost ? kBigBlock : kSideBlock);
    if (blocks_.size() < members.size() * block)
        blocks_.resize(members.size() * block);
    std::vector<Reader> readers;
    readers.reserve(members.size());
    for (Member* m : members) {
        fs::UniqueFd fd = openMember(*m);
        if (!fd)
            continue;
        if (size > block)
            fs::adviseSequential(fd.get());
        readers.push_back({m, std::move(fd), blocks_.data() + readers.size() * block,
                           ScannedBlocks(size, block, firstBlockFor(size, block))});
    }
    if (readers.empty())
        return;
    std::vector<std::vector<Reader*>> parts(1);
    for (Reader& r : readers)
        parts.front().push_back(&r);
    while (!parts.empty()) {
        std::vector<Reader*> reading;
        for (const auto& part : parts) {
            skipSharedHole(part, [](Reader* r) { return std::pair(&r->read, r->fd.get()); });
            reading.insert(reading.end(), part.begin(), part.end());
        }
        readNextBlocks(reading);
        keepAlive();
        std::vector<std::vector<Reader*>> next;
        for (auto& part : parts) {
            std::vector<std::vector<Reader*>> split;
            for (Reader* r : part) {
                if (r->failed) {
                    r->settle(ContentClass::Kind::Unread, 0);
                    continue;
                }
                if (r->step == ScannedBlocks::Step::Changed) {
                    r->settle(ContentClass::Kind::Elsewhere, 0);
                    continue;
                }
                // Every member still read has read as far as the others.
                auto same = std::find_if(split.begin(), split.end(), [r](const auto& s) {
                    return std::memcmp(s.front()->block, r->block, r->read.got()) == 0;
                });
                if (same == split.end())
                    split.push_back({r});
                else
                    same->push_back(r);
            }
            for (auto& s : split) {
                if (s.front()->step == ScannedBlocks::Step::Last || s.size() == 1) {
                    const int cls = classes_++;
                    for (Reader* r : s)
                        r->settle(ContentClass::Kind::Equal, cls);
                } else {
                    next.push_back(std::move(s));
                }
            }
        }
        parts = std::move(next);
    }
}

} // namespace zembra
