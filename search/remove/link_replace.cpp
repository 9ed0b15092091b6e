#include "link_replace.h"

#include "fs_checks.h"
#include "temporary_name.h"

#include <cerrno>

namespace zembra::fs {

namespace {

constexpr int kTempAttempts = 64;

Outcome checkBothAsScanned(const ScannedEntry& kept, const ScannedEntry& dropped) {
    if (!entryIs(kept.dirFd, kept.name, kept.id))
        return whyNotScanned(kept.dirFd, kept.name);
    if (!entryIs(dropped.dirFd, dropped.name, dropped.id))
        return whyNotScanned(dropped.dirFd, dropped.name);
    return {};
}

// Links the kept file by name (a link there is not followed) under a free temporary name in
// the dropped file's directory. 0, or errno.
int linkBeside(const ScannedEntry& kept, const ScannedEntry& dropped, std::string& temp) {
    for (int attempt = 0; attempt < kTempAttempts; ++attempt) {
        temp = fs::temporaryName(attempt);
        if (linkEntry(kept.dirFd, kept.name, dropped.dirFd, temp.c_str()))
            return 0;
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int exchange(int dirFd, const std::string& a, const char* b) {
    return fs::exchangeEntries(dirFd, a.c_str(), b) ? 0 : errno;
}

Outcome outcomeOfFailedSwap(int error) {
    if (error == EINVAL)
        return {Outcome::Status::Unsupported, error};
    if (error == ENOENT)
        return {Outcome::Status::Vanished};
    return Outcome::failed(error);
}

} // namespace

LinkSwap& LinkSwap::operator=(LinkSwap&& o) noexcept {
    if (this != &o) {
        if (pending())
            undo();
        dir_ = std::move(o.dir_);
        name_ = std::move(o.name_);
        temp_ = std::move(o.temp_);
        dropped_ = o.dropped_;
        kept_ = o.kept_;
    }
    return *this;
}

LinkSwap::~LinkSwap() {
    if (pending())
        undo();
}

Outcome LinkSwap::commit() {
    if (!dir_)
        return Outcome::failed(EINVAL);
    // Only the dropped file is let go: whatever else stands under the name stays.
    if (!entryHolds(dir_.get(), temp_.c_str(), dropped_))
        return {Outcome::Status::Changed};
    if (!unlinkEntry(dir_.get(), temp_.c_str()))
        return Outcome::failed(errno);
    dir_.reset();
    return {};
}

Outcome LinkSwap::undo() {
    UniqueFd dir = std::move(dir_);
    if (!dir)
        return Outcome::failed(EINVAL);
    if (int e = exchange(dir.get(), temp_, name_.c_str()); e != 0)
        return Outcome::failed(e);
    // The dropped file has its name again; a link of the kept file that stays beside it
    // (the system refused to remove it) is one more name of a file that stays, and the next
    // run tells it as a leftover. One that another program changed meanwhile goes only while
    // the file has another name: then no bytes go with it.
    struct stat st;
    if (entryHolds(dir.get(), temp_.c_str(), kept_) ||
        (statEntry(dir.get(), temp_.c_str(), st) && st.st_dev == kept_.dev &&
         st.st_ino == kept_.ino && st.st_nlink > 1))
        unlinkEntry(dir.get(), temp_.c_str());
    return {};
}

Outcome swapInLink(const ScannedEntry& kept, const ScannedEntry& dropped, LinkSwap& swap) {
    if (Outcome o = checkBothAsScanned(kept, dropped); !o.done())
        return o;
    UniqueFd dir = tryDuplicate(dropped.dirFd);
    if (!dir)
        return Outcome::failed(errno);
    std::string temp;
    if (int e = linkBeside(kept, dropped, temp); e != 0)
        return e == ENOENT ? whyNotScanned(kept.dirFd, kept.name) : Outcome::failed(e);
    if (!entryHolds(dir.get(), temp.c_str(), kept.id)) {
        unlinkEntry(dir.get(), temp.c_str()); // a name of ours, to whatever it leads
        return {Outcome::Status::Changed};
    }
    if (int e = exchange(dir.get(), temp, dropped.name); e != 0) {
        unlinkEntry(dir.get(), temp.c_str());
        return outcomeOfFailedSwap(e);
    }
    struct stat st {};
    if (!statEntry(dir.get(), dropped.name, st) || !sameContents(st, kept.id) ||
        !entryHolds(dir.get(), temp.c_str(), dropped.id)) {
        // Something else was put in the dropped file's place meanwhile: it gets its name back.
        if (int e = exchange(dir.get(), temp, dropped.name); e != 0)
            return Outcome::failed(e);
        unlinkEntry(dir.get(), temp.c_str());
        return {Outcome::Status::Changed};
    }
    swap = LinkSwap();
    swap.dir_ = std::move(dir);
    swap.name_ = dropped.name;
    swap.temp_ = std::move(temp);
    swap.dropped_ = dropped.id;
    swap.kept_ = identityOf(st);
    return {};
}

Outcome replaceByLink(const ScannedEntry& kept, const ScannedEntry& dropped) {
    LinkSwap swap;
    if (Outcome o = swapInLink(kept, dropped, swap); !o.done())
        return o;
    return swap.commit();
}

} // namespace zembra::fs
