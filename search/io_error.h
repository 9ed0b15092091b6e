#pragma once

#include <exception>
#include <string>

namespace zembra {

// The one error type of the search: a failing file-system call, carrying its errno, or a
// run that ran out of memory (ENOMEM). It passes out of the search untouched; the front
// ends show its message. Making one allocates nothing, so it can be raised when memory is
// gone.
class EInOutError : public std::exception {
  public:
    explicit EInOutError(int code) noexcept;
    int code() const noexcept { return code_; }
    // The message without its full stop, as ioErrorMessage gives it.
    const char* what() const noexcept override { return message_; }

  private:
    int code_;
    char message_[96];
};

// The user-facing text for an errno value, without the trailing full stop.
std::string ioErrorMessage(int code);

// The error box's text: the message followed by ".".
std::string errorBoxText(const EInOutError& e);

} // namespace zembra
