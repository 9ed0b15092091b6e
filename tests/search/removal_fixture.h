#pragma once

// Files as the removal steps get them (the verified directory open, the name, the scanned
// identity), and what a test checks of them afterwards.

#include "file_identity.h"
#include "fs.h"
#include "fs_outcome.h"
#include "link_replace.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace zembra::test {

struct Entry {
    fs::UniqueFd dir;
    std::string name;
    std::string path;
    FileIdentity id;

    fs::ScannedEntry scanned() const { return {dir.get(), name.c_str(), id}; }
};

// The file at `path` as a scan would have found it now.
Entry entryAt(const std::string& path);
FileIdentity identityAt(const std::string& path);

// Names of a directory's entries, sorted.
std::vector<std::string> namesIn(const std::string& dir);

// Sets or clears a file's immutable flag; false when the file system or the user cannot.
bool setImmutable(const std::string& path, bool on);

// The exit code of a run killed at a chosen step (see killedAt).
inline constexpr int kKilled = 99;
// Runs `body` in a forked child that ends at once (as SIGKILL would end a run) the first time
// it makes the system call `syscallNumber`, before the call is made. Returns the child's exit
// code: kKilled when it ended there, 0 when `body` returned without making that call,
// kCannotHere when the kernel offers no way to stop it there.
int killedAt(long syscallNumber, const std::function<void()>& body);
// What a path grants, as text to compare: its mode, owner and group, and each extended
// attribute with its value (ACLs and capabilities among them).
std::string grantsAt(const std::string& path);
// Sets an extended attribute of a file; false when the file system or the user cannot.
bool setAttribute(const std::string& path, const std::string& name, std::string_view value);

// An environment variable set (or unset, for nothing) for a while, then put back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name))
            old_ = old;
        set(value);
    }
    ~ScopedEnv() { set(old_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void set(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace zembra::test

namespace zembra::fs {
// How GoogleTest shows an outcome's status in a failure.
void PrintTo(Outcome::Status status, std::ostream* os);
} // namespace zembra::fs
