#include "listing.h"

#include "stat_grain.h"
#include "temporary_name.h"
#include "trash_dirs.h"

#include <optional>

namespace zembra {

namespace {

// Whether the file is under a temporary name; if its run is no longer alive, it is noted
// among the listing's leftovers.
bool isTemporary(const char* name, const struct stat& st, Listing& l) {
    const std::optional<pid_t> owner = fs::temporaryNameOwner(name);
    if (!owner)
        return false;
    if (fs::isOwnLeftover(*owner, st))
        l.leftovers.emplace_back(name);
    return true;
}

// Whether the exclusions pass over a file or directory of this kind. A file under a temporary
// name is no exception: a leftover is told wherever it lies, whatever the patterns say.
bool leftOut(std::optional<Exclusions::InDirectory>& here, const char* name, unsigned char type) {
    return here && (type == DT_REG || type == DT_DIR) &&
           !(type == DT_REG && name[0] == '.' && fs::temporaryNameOwner(name)) &&
           here->leavesOut(name, type == DT_DIR);
}

} // namespace

Listing readListing(fs::DirStream& stream, bool sub, Display* display,
                    const fs::TrashDirRecognizer* leaveOut, const Exclusions* exclusions,
                    std::string_view dir) {
    Listing l;
    std::optional<Exclusions::InDirectory> here;
    if (exclusions != nullptr)
        here.emplace(*exclusions, dir);
    // Before any stat: a file's later change gets a change time at least this.
    const std::int64_t observed = fs::coarseClockNs();
    while (const dirent* e = stream.next()) {
        if (display != nullptr && l.items.size() % 256 == 255)
            display->keepAlive();
        unsigned char type = e->d_type;
        if (leftOut(here, e->d_name, type))
            continue;
        struct stat st;
        if (type == DT_REG || type == DT_UNKNOWN) {
            if (!fs::statListedEntry(stream.fd(), e->d_name, st))
                continue;
            // A file that changed kind since the listing is passed over like one that went.
            const bool unknown = type == DT_UNKNOWN;
            type = S_ISREG(st.st_mode)              ? DT_REG
                   : S_ISDIR(st.st_mode) && unknown ? DT_DIR
                                                    : DT_UNKNOWN;
            if (unknown && leftOut(here, e->d_name, type))
                continue;
        }
        Listing::Item it{l.names.size(), 0, type == DT_DIR, false, 0, {}};
        if (type == DT_DIR) {
            if (!sub || (leaveOut != nullptr && leaveOut->isTrashDir(stream.fd(), e->d_name)))
                continue;
            ++l.dirs;
        } else if (type == DT_REG) {
            if (e->d_name[0] == '.' && isTemporary(e->d_name, st, l))
                continue;
            if (exclusions != nullptr &&
                !exclusions->sizeFits(static_cast<std::uint64_t>(st.st_size)))
                continue;
            it.id = fs::identityOf(st);
            it.time = fs::dosTime(st.st_mtim.tv_sec);
            it.racy = statProvesNothing(it.id.ctimeNs, observed);
        } else {
            continue;
        }
        const std::string_view name = e->d_name;
        it.nameLen = static_cast<std::uint8_t>(name.size());
        l.names.append(name);
        l.items.push_back(it);
    }
    return l;
}

} // namespace zembra
