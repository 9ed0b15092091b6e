#pragma once

#include <exception>
#include <memory>
#include <string>
#include <string_view>

namespace zembra {

// The one error type of the search: a failing file-system call, carrying its errno and,
// where known, the path it failed on, or a run that ran out of memory (ENOMEM). It passes
// out of the search untouched; the front ends show its message. Making one never throws:
// it can be raised when memory is gone, and then goes without its path, which is the one
// part of it that needs memory of its own.
class EInOutError : public std::exception {
  public:
    explicit EInOutError(int code) noexcept;
    EInOutError(int code, std::string_view path) noexcept;

    int code() const noexcept { return code_; }
    // The message without its full stop, as ioErrorMessage gives it.
    const char* what() const noexcept override { return message_; }
    // Where the failure happened; empty when unknown.
    std::string_view path() const noexcept;
    // The same error, failed at `path` unless it already names where.
    EInOutError at(std::string_view path) const noexcept;

  private:
    int code_;
    char message_[96];
    std::shared_ptr<const std::string> path_; // shared, so that copies cannot fail
};

// Runs `step`; an EInOutError out of it that names no path leaves naming `path`.
template <class Step> decltype(auto) failingAt(std::string_view path, Step&& step) {
    try {
        return step();
    } catch (const EInOutError& e) {
        if (!e.path().empty())
            throw;
        throw e.at(path);
    }
}

// The user-facing text for an errno value, without the trailing full stop.
std::string ioErrorMessage(int code);

} // namespace zembra
