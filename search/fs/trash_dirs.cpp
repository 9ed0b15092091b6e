#include "trash_dirs.h"

#include "path_text.h"
#include "user_dirs.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/statvfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

namespace zembra::fs {

namespace {

constexpr int kWalkFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;
constexpr int kTrashFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

// A directory and the domain it is in, as one statx says.
struct DirKey {
    RenameDomain domain;
    std::uint64_t ino = 0;
    bool operator==(const DirKey&) const = default;
};

DirKey keyOf(int fd) {
    struct statx stx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_MNT_ID, &stx) != 0) {
        // A directory that neither call can stat has no key: the zero key, which no
        // directory that can be statted has.
        struct stat st {};
        if (::fstat(fd, &st) != 0)
            return {};
        return {{static_cast<std::uint64_t>(st.st_dev), 0}, static_cast<std::uint64_t>(st.st_ino)};
    }
    const std::uint64_t mount = (stx.stx_mask & STATX_MNT_ID) != 0 ? stx.stx_mnt_id : 0;
    return {{static_cast<std::uint64_t>(makedev(stx.stx_dev_major, stx.stx_dev_minor)), mount},
            stx.stx_ino};
}

// The nearest directory at or above `path` that exists, followed as the user's own path is.
UniqueFd nearestExisting(std::string path) {
    for (;;) {
        UniqueFd fd(::open(path.c_str(), kWalkFlags));
        if (fd || path == "/")
            return fd;
        path = parentOf(path);
    }
}

// The top directory of the domain that `dirFd` is in: walking up stops where ".." leaves the
// mount or the file system, or at the root.
UniqueFd topdirOf(int dirFd, const RenameDomain& domain) {
    UniqueFd cur(::openat(dirFd, ".", kWalkFlags));
    DirKey curKey = cur ? keyOf(cur.get()) : DirKey{};
    while (cur) {
        UniqueFd up(::openat(cur.get(), "..", kWalkFlags));
        if (!up)
            return up;
        const DirKey upKey = keyOf(up.get());
        if (upKey == curKey || upKey.domain != domain)
            return cur;
        cur = std::move(up);
        curKey = upKey;
    }
    return cur;
}

bool onReadOnlyFileSystem(int fd) {
    struct statvfs sv {};
    return ::fstatvfs(fd, &sv) == 0 && (sv.f_flag & ST_RDONLY) != 0;
}

// Whether a mkdirat in the directory would make the directory: the directory writable and
// searchable by the user, on a file system that takes writes, and the user's own where
// `mustOwn` (where the run makes nothing in another user's directory).
bool couldMakeIn(int dirFd, bool mustOwn, uid_t uid) {
    if (mustOwn && !ownedBy(dirFd, uid))
        return false;
    return !onReadOnlyFileSystem(dirFd) && ::faccessat(dirFd, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

bool hasStickyBit(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && (st.st_mode & S_ISVTX) != 0;
}

// ".Trash", or ".Trash-" and a user id.
bool isTopdirTrashName(const char* name) {
    if (std::strncmp(name, ".Trash", 6) != 0)
        return false;
    if (name[6] == '\0')
        return true;
    if (name[6] != '-' || name[7] == '\0')
        return false;
    for (const char* p = name + 7; *p != '\0'; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}

// Whether `name` in `parentFd` is "Trash" in the ".local/share" of a home: the home trash of
// whichever user the home is, where its $XDG_DATA_HOME is left as it comes.
bool isDefaultHomeTrash(int parentFd, const char* name) {
    if (std::strcmp(name, "Trash") != 0)
        return false;
    UniqueFd home(::openat(parentFd, "../..", kWalkFlags));
    struct stat parent {
    }, share{};
    return home && statOpenFile(parentFd, parent) &&
           ::fstatat(home.get(), ".local/share", &share, AT_SYMLINK_NOFOLLOW) == 0 &&
           share.st_dev == parent.st_dev && share.st_ino == parent.st_ino;
}

bool isTopdir(int dirFd) {
    UniqueFd up(::openat(dirFd, "..", kWalkFlags));
    if (!up)
        return false;
    const DirKey here = keyOf(dirFd);
    const DirKey above = keyOf(up.get());
    return here == above || here.domain != above.domain;
}

// Where a missing directory on the way to a trash may be made: only in a directory of the
// user's own (root with another user's $HOME, sudo -E or su -m, must not leave directories of
// its own there, which that user could then not write into), or wherever the trash's layout
// puts it.
enum class MakeIn { OwnDir, AnyDir };

// A directory on the way to a trash: there (`fd`), or, looking only, missing where it would
// be made, and with it everything below it. Neither: that way has no trash.
struct Reached {
    UniqueFd fd;
    bool toBeMade = false;
    explicit operator bool() const { return fd || toBeMade; }
};

// `path` as a directory (followed as the user's own path is), with whatever of it is missing
// made 0700, each missing part only in a directory of the user's own.
Reached pathDirs(const std::string& path, uid_t uid, Trashing how) {
    UniqueFd fd(::open(path.c_str(), kWalkFlags));
    if (fd || errno != ENOENT || path == "/")
        return {std::move(fd)};
    Reached parent = pathDirs(parentOf(path), uid, how);
    if (!parent.fd)
        return parent;
    if (how == Trashing::Look)
        return {UniqueFd(), couldMakeIn(parent.fd.get(), true, uid)};
    const std::string name = path.substr(path.find_last_of('/') + 1);
    if (ownedBy(parent.fd.get(), uid))
        ::mkdirat(parent.fd.get(), name.c_str(), 0700);
    return {UniqueFd(::openat(parent.fd.get(), name.c_str(), kWalkFlags))};
}

// The directory `name` in `parent` if it is the user's own; where it is missing, made 0700 in
// a directory `where` allows (whether it was there already shows when it is opened).
Reached ownedDir(const Reached& parent, const char* name, MakeIn where, uid_t uid, Trashing how) {
    if (!parent.fd)
        return {UniqueFd(), parent.toBeMade};
    const int parentFd = parent.fd.get();
    const bool mayMake = where == MakeIn::AnyDir || ownedBy(parentFd, uid);
    if (how == Trashing::Make && mayMake)
        ::mkdirat(parentFd, name, 0700);
    UniqueFd dir(::openat(parentFd, name, kTrashFlags));
    if (!dir)
        return {UniqueFd(), how == Trashing::Look && errno == ENOENT &&
                                couldMakeIn(parentFd, where == MakeIn::OwnDir, uid)};
    if (!ownedBy(dir.get(), uid))
        return {};
    return {std::move(dir)};
}

// The trash that `trash` is, with its files and info the user's own, made where missing, on
// a file system that takes writes.
std::optional<TrashDir> trashIn(const Reached& trash, uid_t uid, Trashing how) {
    if (!trash)
        return std::nullopt;
    if (!trash.fd)
        return TrashDir{};
    Reached files = ownedDir(trash, "files", MakeIn::AnyDir, uid, how);
    Reached info = ownedDir(trash, "info", MakeIn::AnyDir, uid, how);
    if (!files || !info)
        return std::nullopt;
    TrashDir dir{SharedDirFd(std::move(files.fd)), SharedDirFd(std::move(info.fd))};
    const int probe = dir.files ? dir.files.get() : trash.fd.get();
    if (struct statvfs sv{}; ::fstatvfs(probe, &sv) == 0) {
        if ((sv.f_flag & ST_RDONLY) != 0)
            return std::nullopt;
        if (sv.f_namemax > 0)
            dir.nameMax = sv.f_namemax;
    }
    return dir;
}

} // namespace

std::string homeTrashPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (isAbsolutePath(data))
        return childPath(data, "Trash");
    const std::string home = homeDirectory();
    return home.empty() ? std::string() : childPath(home, ".local/share/Trash");
}

RenameDomain renameDomainOf(int fd) {
    return keyOf(fd).domain;
}

TrashDirs::TrashDirs(std::string homeTrashPath)
    : homeTrash_(std::move(homeTrashPath)), uid_(::geteuid()) {}

const TrashDir* TrashDirs::trashDirFor(int dirFd) {
    const RenameDomain domain = renameDomainOf(dirFd);
    if (auto it = found_.find(domain); it != found_.end())
        return &it->second;
    if (unusable_.count(domain) != 0)
        return nullptr;
    std::optional<TrashDir> dir = trashFor(dirFd, domain, Trashing::Make);
    if (!dir) {
        unusable_.insert(domain);
        return nullptr;
    }
    return &found_.emplace(domain, std::move(*dir)).first->second;
}

bool TrashDirs::inHomeDomain(const RenameDomain& domain) {
    if (homeTrash_.empty())
        return false;
    if (!homeDomain_) {
        // Where the home trash is or will be made: its parent, or what exists of the path to it.
        UniqueFd existing = nearestExisting(parentOf(homeTrash_));
        homeDomain_ = existing ? renameDomainOf(existing.get()) : RenameDomain{};
    }
    return *homeDomain_ == domain;
}

bool TrashDirs::wouldHaveTrashFor(int dirFd) {
    const RenameDomain domain = renameDomainOf(dirFd);
    if (found_.count(domain) != 0)
        return true;
    if (unusable_.count(domain) != 0)
        return false;
    if (auto it = looked_.find(domain); it != looked_.end())
        return it->second;
    const bool serves = trashFor(dirFd, domain, Trashing::Look).has_value();
    looked_.emplace(domain, serves);
    return serves;
}

std::optional<TrashDir> TrashDirs::trashFor(int dirFd, const RenameDomain& domain, Trashing how) {
    if (inHomeDomain(domain)) {
        const Reached parent = pathDirs(parentOf(homeTrash_), uid_, how);
        const std::string name = homeTrash_.substr(homeTrash_.find_last_of('/') + 1);
        return trashIn(ownedDir(parent, name.c_str(), MakeIn::OwnDir, uid_, how), uid_, how);
    }
    UniqueFd top = topdirOf(dirFd, domain);
    if (!top)
        return std::nullopt;
    // $topdir/.Trash/$uid where the administrator made .Trash sticky, else $topdir/.Trash-$uid.
    if (UniqueFd admin(::openat(top.get(), ".Trash", kTrashFlags));
        admin && hasStickyBit(admin.get())) {
        const Reached shared{std::move(admin)};
        const std::string mine = std::to_string(uid_);
        if (auto dir =
                trashIn(ownedDir(shared, mine.c_str(), MakeIn::AnyDir, uid_, how), uid_, how))
            return dir;
    }
    const Reached topdir{std::move(top)};
    const std::string own = ".Trash-" + std::to_string(uid_);
    return trashIn(ownedDir(topdir, own.c_str(), MakeIn::AnyDir, uid_, how), uid_, how);
}

TrashDirRecognizer::TrashDirRecognizer(const std::string& homeTrashPath) {
    struct stat st {};
    if (homeTrashPath.empty() || ::lstat(homeTrashPath.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    haveHomeTrash_ = true;
    homeName_ = homeTrashPath.substr(homeTrashPath.find_last_of('/') + 1);
    homeDev_ = static_cast<std::uint64_t>(st.st_dev);
    homeIno_ = static_cast<std::uint64_t>(st.st_ino);
}

bool TrashDirRecognizer::isTrashDir(int parentFd, const char* name) const {
    if (isTopdirTrashName(name))
        return isTopdir(parentFd);
    if (isDefaultHomeTrash(parentFd, name))
        return true;
    if (!haveHomeTrash_ || homeName_ != name)
        return false;
    struct stat st {};
    return statEntry(parentFd, name, st) && static_cast<std::uint64_t>(st.st_dev) == homeDev_ &&
           static_cast<std::uint64_t>(st.st_ino) == homeIno_;
}

bool TrashDirRecognizer::holds(std::string_view physicalPath) const {
    UniqueFd dir(::open("/", kWalkFlags));
    for (std::size_t pos = 0; dir && pos < physicalPath.size();) {
        const std::size_t end = std::min(physicalPath.find('/', pos), physicalPath.size());
        const std::string name(physicalPath.substr(pos, end - pos));
        pos = end + 1;
        if (name.empty())
            continue;
        if (isTrashDir(dir.get(), name.c_str()))
            return true;
        dir = UniqueFd(::openat(dir.get(), name.c_str(), kWalkFlags | O_NOFOLLOW));
    }
    return false;
}

} // namespace zembra::fs
