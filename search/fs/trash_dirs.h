#pragma once

// Where the user's trash directories are, laid out as desktops on freedesktop.org expect them: the
// home trash for files of its file system, otherwise a trash at the top of the file's own file
// system.

#include "fs.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace zembra::fs {

// $XDG_DATA_HOME/Trash when that variable holds an absolute path, else
// ~/.local/share/Trash with the home from $HOME (when absolute) or the password database.
// Empty when no home can be found.
std::string homeTrashPath();

// A rename can move a file only within one mount of one file system (and one btrfs
// subvolume, which has a device number of its own): the pair names that domain.
struct RenameDomain {
    std::uint64_t dev = 0;
    std::uint64_t mount = 0; // the kernel's mount id; 0 where the kernel does not say
    auto operator<=>(const RenameDomain&) const = default;
};
RenameDomain renameDomainOf(int fd);

// A directory descriptor that a trash directory shares with every file trashed into it: the
// file needs it to be put back, and has it without a system call, which could fail once the
// file has moved.
class SharedDirFd {
  public:
    SharedDirFd() = default;
    explicit SharedDirFd(UniqueFd fd) : fd_(std::make_shared<const UniqueFd>(std::move(fd))) {}
    int get() const { return fd_ ? fd_->get() : -1; }
    explicit operator bool() const { return fd_ && *fd_; }

  private:
    std::shared_ptr<const UniqueFd> fd_;
};

// An open trash directory: the two directories a desktop's trash holds, the files and their info.
struct TrashDir {
    SharedDirFd files;
    SharedDirFd info;
    std::size_t nameMax = 255; // the longest name its file system takes
};

// Finding a trash to move files to makes what is missing of it; a dry run only looks, and the
// same rules decide whether the trash would serve.
enum class Trashing { Look, Make };

// The trash directory that a file of a given directory goes to, found or made on first need
// and remembered per rename domain:
// - the home trash when the directory is in the home trash's domain; refused when the home
//   trash is a link or not owned by the user, and never made, nor any missing directory on
//   the way to it, in a directory that is not the user's own (root with another user's
//   $HOME makes nothing there);
// - else, at the top of the directory's domain ($topdir), $topdir/.Trash/$uid when
//   $topdir/.Trash is a real directory with the sticky bit and $uid below it is a real
//   directory owned by the user (made 0700 when missing);
// - else $topdir/.Trash-$uid, a real directory owned by the user (made 0700 when missing).
class TrashDirs {
  public:
    explicit TrashDirs(std::string homeTrashPath);
    // nullptr when the directory's file system has no trash this user may use.
    const TrashDir* trashDirFor(int dirFd);
    // Whether trashDirFor would find or make a trash for the directory, found by looking
    // only: nothing is made. For a dry run, which must list only what the run would do.
    bool wouldHaveTrashFor(int dirFd);

  private:
    bool inHomeDomain(const RenameDomain& domain);
    // The trash for the directory, made where missing (Make); looking only (Look), a trash
    // that would serve, without descriptors for what is still to be made. Nothing where the
    // file system has no trash this user may use.
    std::optional<TrashDir> trashFor(int dirFd, const RenameDomain& domain, Trashing how);

    std::string homeTrash_;
    uid_t uid_;
    std::optional<RenameDomain> homeDomain_;
    std::map<RenameDomain, TrashDir> found_;
    std::set<RenameDomain> unusable_;
    std::map<RenameDomain, bool> looked_; // what wouldHaveTrashFor found
};

// Tells a scan which directories are trash directories, so that no run pairs the files
// already in a trash, keeps one of them in place of a real copy or removes one: the user's
// home trash, ".local/share/Trash" in any home (another user's home trash), and a ".Trash" or
// ".Trash-N" (any user's) at the top of a file system. Cheap for every other name: no system
// call. Safe to use from several threads.
class TrashDirRecognizer {
  public:
    explicit TrashDirRecognizer(const std::string& homeTrashPath = fs::homeTrashPath());
    // Whether the directory entry `name` of the open directory `parentFd` is a trash
    // directory.
    bool isTrashDir(int parentFd, const char* name) const;
    // Whether the directory at the physical path (no link in it) is a trash directory or lies
    // inside one. False where the path cannot be followed: the scan then says why.
    bool holds(std::string_view physicalPath) const;

  private:
    std::string homeName_;
    bool haveHomeTrash_ = false;
    std::uint64_t homeDev_ = 0;
    std::uint64_t homeIno_ = 0;
};

} // namespace zembra::fs
